// Decimal text to numbers without the C library (no locale, no allocation).
#pragma once

#include <cstdint>

// Each takes an optional length: on entry the length of the text (which then
// need not be NUL-terminated), on return the characters consumed. With a null
// pointer the text is read up to its NUL.

// Text to double. The returned length is the characters consumed when the
// number ends in a digit (or a point after a digit), else (unsigned)-1; a
// length of 0 returns 0 and leaves it. At most 1279 characters are read.
// The result is the double every caller stores: the product with the power of
// ten is formed in x87 extended precision and rounded to double once, as the
// store of an extended return value would round it.
double atod(const char* in_text, unsigned int* io_length);

// Text to a 64-bit integer: optional blanks, sign and at most 20 digits (the
// magnitude must fit in 64 bits); the result is negated for "-".
int64_t atobig(const char* in_text, unsigned int* io_length);
// atobig, saturated when the digits went on past what was read.
int64_t atobigs(const char* in_text, unsigned int* io_length);
// atobig, clamped to -2147483647 .. 2147483647.
int32_t atoint(const char* in_text, unsigned int* io_length);
