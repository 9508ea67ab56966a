// Test-output helpers: results in the Test Anything Protocol with a plan,
// one "ok"/"not ok" line per test, skips, to-do blocks, "# " diagnostics and
// a summary when the process exits.
#pragma once

#include <cstdarg>
#include <cstdio>

// tap_flags bits.
enum { TAP_EXIT_ON_FAILURE = 1, TAP_DEBUG = 2 };

// Comparison kinds of _gen_result.
enum {
    TAP_TRUE = 0,      // the left integer is non-zero
    TAP_INT = 1,       // equal 64-bit integers
    TAP_STR = 2,       // equal strings
    TAP_CMP = 3,       // the caller's comparison returns 0
    TAP_STRN = 4,      // the first n characters are equal
    TAP_CONTAINS = 5,  // the right string occurs in the left one
};

// One compared value: an integer, a string or a pointer for TAP_CMP.
struct tap_value {
    long long i;
    const char* s;
    const void* p;
};
typedef int (*tap_compare_fn)(const void* in_left, const void* in_right);
// Text of a TAP_CMP value for the failure lines.
typedef const char* (*tap_text_fn)(const void* in_value);

void tap_init(FILE* in_stream);
void tap_plan(int in_count, int in_flags, FILE* in_stream);
void plan_tests(int in_count);
int plan_no_plan();
void plan_skip_all(const char* in_reason);

// Reports one test; 1 when it passed. in_n is the count of TAP_STRN.
int _gen_result(int in_kind, tap_value in_left, tap_value in_right, unsigned int in_n,
                tap_compare_fn in_compare, tap_text_fn in_text, const char* in_function,
                const char* in_file, unsigned int in_line, const char* in_nameFormat, ...)
    __attribute__((format(printf, 10, 11)));

int diag(const char* in_format, ...) __attribute__((format(printf, 1, 2)));
int _diag(const char* in_format, ...) __attribute__((format(printf, 1, 2)));
void skip(unsigned int in_count, const char* in_reasonFormat, ...)
    __attribute__((format(printf, 2, 3)));
void todo_start(const char* in_format, ...) __attribute__((format(printf, 1, 2)));
void todo_end();
int exit_status();

const char* tap_get_test_case_name();
// The text is borrowed, not copied.
void tap_set_test_case_name(const char* in_name);

// Formats into a new heap buffer (free it); the length, or negative.
int my_vasprintf(char** out_text, const char* in_format, va_list in_args)
    __attribute__((format(printf, 2, 0)));
void do_cleanup();
void tap_debug_sig_handler(int in_signal);
