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
// after the number. When memory for the big integers of a long or extreme
// input cannot be had, the result is +0.0 with errno ENOMEM and *out_end at
// the start of the text. Safe to call from any number of threads.
double talvik_strtod(const char* in_text, char** out_end);

// The same syntax and outcomes as talvik_strtod, but the float nearest to the
// decimal value (ties to even), rounded once from the text: rounding the
// nearest double again would round twice.
float talvik_strtof(const char* in_text, char** out_end);

// The short road for the common counted text: when all in_length bytes are a
// sign (optional), up to 19 significant digits with at most one "." and an
// optional exponent of at most four digits, and the value can be had without
// big integers, writes the value talvik_strtod reads from the same text to
// *out_value and returns true. Otherwise returns false and writes nothing:
// the caller then takes the general reader.
bool talvik_strtod_plain(const char* in_text, size_t in_length, double* out_value);

// The companion conversion from a double to decimal digits. Returns the
// digits without trailing zeros, NUL-terminated, with *out_decpt the position
// of the decimal point (value = 0.digits * 10^*out_decpt), *out_sign 1 when
// the sign bit is set, and *out_rve (when not null) at the terminating NUL.
// Zero gives "0" with position 1; an infinity "Infinity" and NaN "NaN", both
// with position 9999. Modes:
//   0  the shortest digits that read back as in_value (to nearest);
//   1  as 0, but a text on the edge of the rounding interval is not taken;
//   2  max(1, in_ndigits) significant digits, correctly rounded;
//   3  digits through in_ndigits places after the point (may be negative;
//      no digits and position -in_ndigits when the value rounds to zero);
//   4, 5  as 2 and 3, stopping early where mode 0 would;
//   6 to 9  as 2 to 5; any other mode is 0.
// The string goes back with freedtoa, on the thread that made it (its record
// returns to that thread's free list). Nothing in the driver calls these.
char* talvik_unused_function(double in_value, int in_mode, int in_ndigits, int* out_decpt,
                             int* out_sign, char** out_rve);
void freedtoa(char* in_digits);
