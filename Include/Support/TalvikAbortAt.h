// Stops whose record names a module's fixed source (and, where the module has
// one, its fixed line) instead of this build's file path, so the record reads
// the same whatever tree the code is compiled from.
#pragma once

#include "TalvikAbort.h"

#define TALVIK_ABORT_AT(in_file, in_line, ...)                                             \
    do {                                                                                   \
        try {                                                                              \
            ::talvik_abort(__func__, in_file, in_line, __VA_ARGS__);                       \
        } catch (...) {                                                                    \
            ::talvik_abort(__func__, in_file, in_line,                                     \
                           "Exception occurred while calling talvik_abort(): %s",          \
                           ::talvik_getCurrentExceptionMessageNoFail(nullptr));            \
        }                                                                                  \
    } while (0)

#define TALVIK_ASSERT_AT(cond, in_file, in_line)                                           \
    do {                                                                                   \
        if (!(cond))                                                                       \
            TALVIK_ABORT_AT(in_file, in_line, "Assertion Failed: %s", #cond);              \
    } while (0)

// Stops with "Assertion Failed: <in_text>": the condition as the module states
// it where this code spells the same test in other terms.
#define TALVIK_ASSERT_AS(cond, in_text)                                                    \
    do {                                                                                   \
        if (!(cond))                                                                       \
            TALVIK_ABORT_AT(__FILE__, __LINE__, "Assertion Failed: %s", in_text);          \
    } while (0)
