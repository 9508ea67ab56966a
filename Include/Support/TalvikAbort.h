// The fatal stop for broken internal invariants, and the assertion macros.
#pragma once

#include <string>

// Writes "talvik_abort() called from <function>() at <file>:<line> for reason:
// <reason>" to the trace (level 1) and to standard error, the call stack to
// both, flushes every stream and calls abort(). A null function is written as
// "<UNKNOWN>" without the parentheses.
[[noreturn]] void talvik_abort(const char* in_function, const char* in_file, int in_line,
                               const char* in_format, ...) __attribute__((format(printf, 4, 5)));

// Older forms: they first write their deprecation note, then stop as the main
// form with no function name.
[[noreturn]] void talvik_abort(const char* in_file, int in_line, const char* in_format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void talvik_abort(const char* in_file, int in_line, const std::string& in_reason);

// Text of the exception being handled (call only inside a catch block), in a
// block from the C heap that the caller frees with free(). Never throws: on a
// failure it returns one of two static texts (not to be freed) and sets
// *out_failed to true when out_failed is given.
char* talvik_getCurrentExceptionMessageNoFail(bool* out_failed);

// The system's text for an errno value.
std::string talvik_strerror(int in_errno);

// Every stop of the object-oriented code goes through TALVIK_ABORT, so that an
// exception thrown while the stop is under way (for example while its arguments
// are built) ends in a second stop naming it.
#define TALVIK_ABORT(...)                                                                  \
    do {                                                                                   \
        try {                                                                              \
            ::talvik_abort(__func__, __FILE__, __LINE__, __VA_ARGS__);                     \
        } catch (...) {                                                                    \
            ::talvik_abort(__func__, __FILE__, __LINE__,                                   \
                           "Exception occurred while calling talvik_abort(): %s",          \
                           ::talvik_getCurrentExceptionMessageNoFail(nullptr));            \
        }                                                                                  \
    } while (0)

// Stops with "Assertion Failed: <condition as written>" when the condition is false.
#define TALVIK_ASSERT(cond)                                                                \
    do {                                                                                   \
        if (!(cond))                                                                       \
            TALVIK_ABORT("Assertion Failed: %s", #cond);                                   \
    } while (0)

// Stops with "Invalid enum value <value>".
#define TALVIK_INVALID_ENUM(value) TALVIK_ABORT("Invalid enum value %ld", static_cast<long>(value))
