// Correctly rounded decimal text to double, independent of the process locale.
#pragma once

#include <cstddef>

// Converts the NUL-terminated decimal text `in_text` to the nearest double
// (ties to even), whatever the locale and the floating-point rounding mode.
//
// Syntax: leading blanks (space, TAB, LF, VT, FF, CR), at most one sign, a
// significand of digits with at most one "." (either side may be empty, not
// both) and an optional exponent ("e"/"E", optional sign, digits). There are
// no "inf", "nan" or hexadecimal forms. An exponent beyond 19999 in magnitude
// counts as 19999.
//
// Overflow gives infinity and underflow zero, both of the written sign; errno
// is left unchanged. Text without a number gives +0.0 with *out_end at the
// start of the text. When out_end is not null it receives the first character
// after the number. Safe to call from any number of threads.
double talvik_strtod(const char* in_text, char** out_end);

// The short road for the common counted text: when all in_length bytes are a
// sign (optional) and up to 19 digits with at most one "." (22 digits after
// it at most) whose digits, read as an integer, are exact in a double, and
// the rounding is to nearest, writes the value talvik_strtod reads from the
// same text to *out_value and returns true. Otherwise returns false and
// writes nothing: the caller then takes the general reader.
bool talvik_strtod_plain(const char* in_text, size_t in_length, double* out_value);
