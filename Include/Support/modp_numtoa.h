// Fast number formatting into caller buffers. Every member writes a
// NUL-terminated text; the decimal point is always '.'.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {

// Decimal digits, '-' in front of a negative value. The buffer holds at least
// 12 (32-bit) or 21 (64-bit) bytes.
void modp_itoa10(int32_t in_value, char* out_buffer);
void modp_uitoa10(uint32_t in_value, char* out_buffer);
void modp_litoa10(int64_t in_value, char* out_buffer);
void modp_ulitoa10(uint64_t in_value, char* out_buffer);

// Fixed notation with exactly in_precision digits after the point (0 to 15,
// clamped); "%e" for magnitudes outside the fast range. Returns the length.
int modp_dtoa(double in_value, char* out_buffer, int in_precision);

// As modp_dtoa without trailing zeros of the fraction and without a point when
// the fraction is zero; "%.*g" outside the fast range. Returns the length.
int modp_dtoa2(double in_value, char* out_buffer, int in_precision);

// The digit-budget form: at most in_precision (<= 15) digits counting the
// integer digits and the digits after the point; below 1 the digits after the
// leading zeros of the fraction, in fixed form while that is no longer than
// the exponent form, else with "%.*g". Magnitudes above 2^31 - 1 or below
// 10^-precision are written with "%.*g". The value must not be NaN and the
// buffer must hold at least 25 bytes. Returns the length.
int modp_dtoa3(double in_value, char* out_buffer, unsigned short in_precision);

}  // namespace Support
}  // namespace Talvik
