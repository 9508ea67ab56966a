// Fast number formatting. The fast range uses integer arithmetic only; the
// printf fallback runs under the C locale so that the point is always '.'.
#include "modp_numtoa.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "NumberConverter.h"

namespace Talvik {
namespace Support {

namespace {

const double s_pow10[16] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
const double s_negPow10[16] = {1,    1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                               1e-8, 1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};

// Upper bound of the fast path, 2^31 - 1.
const double s_fastMax = 2147483647.0;

// Every fallback buffer holds at least this many bytes.
const size_t s_fallbackSize = 25;

locale_t GetCLocale()
{
    static const locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return s_cLocale;
}

// printf of one double with a precision, independent of the process locale.
int FormatInCLocale(char* out_buffer, const char* in_format, int in_precision, double in_value)
{
    locale_t cLocale = GetCLocale();
    locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
    int n = snprintf(out_buffer, s_fallbackSize, in_format, in_precision, in_value);
    if (cLocale)
        uselocale(previous);
    if (n < 0) {
        out_buffer[0] = '\0';
        return 0;
    }
    return n < static_cast<int>(s_fallbackSize) ? n : static_cast<int>(s_fallbackSize) - 1;
}

// Digits of v from the least significant end, then reversed in place.
template <typename U>
char* WriteUnsignedDigits(U in_value, char* out_buffer)
{
    char* p = out_buffer;
    do {
        *p++ = static_cast<char>('0' + in_value % 10);
        in_value /= 10;
    } while (in_value != 0);
    for (char *b = out_buffer, *e = p - 1; b < e; ++b, --e) {
        char c = *b;
        *b = *e;
        *e = c;
    }
    return p;
}

// Writes exactly in_digits digits of in_value, leading zeros kept.
char* WriteFixedDigits(uint64_t in_value, unsigned int in_digits, char* out_buffer)
{
    for (unsigned int i = in_digits; i > 0; --i) {
        out_buffer[i - 1] = static_cast<char>('0' + in_value % 10);
        in_value /= 10;
    }
    return out_buffer + in_digits;
}

// Splits a (not negative, at most s_fastMax) into a whole part and a rounded
// fraction of in_fractionDigits digits. Rounding: up above one half, and at
// exactly one half when the fraction is zero or odd. Returns false when the
// carry made the fraction vanish into the whole part.
bool SplitRounded(double in_magnitude, unsigned int in_fractionDigits, uint64_t& out_whole,
                  uint64_t& out_fraction)
{
    out_whole = static_cast<uint64_t>(in_magnitude);
    double scale = s_pow10[in_fractionDigits];
    double t = (in_magnitude - static_cast<double>(out_whole)) * scale;
    out_fraction = static_cast<uint64_t>(t);
    double r = t - static_cast<double>(out_fraction);
    if (r > 0.5 || (r == 0.5 && (out_fraction == 0 || (out_fraction & 1)))) {
        ++out_fraction;
        if (static_cast<double>(out_fraction) >= scale) {
            ++out_whole;
            out_fraction = 0;
            return false;
        }
    }
    return true;
}

// Fixed text of a value in the fast range: sign, whole digits and, when
// in_keepZeros or the fraction is not zero, the point and the fraction.
int WriteFixed(bool in_negative, double in_magnitude, unsigned int in_fractionDigits,
               bool in_keepZeros, char* out_buffer)
{
    uint64_t whole;
    uint64_t fraction;
    bool kept = SplitRounded(in_magnitude, in_fractionDigits, whole, fraction);
    char* p = out_buffer;
    if (in_negative)
        *p++ = '-';
    p = WriteUnsignedDigits(whole, p);
    if (in_fractionDigits > 0 && (in_keepZeros || (kept && fraction != 0))) {
        *p++ = '.';
        p = WriteFixedDigits(fraction, in_fractionDigits, p);
        if (!in_keepZeros) {
            while (p[-1] == '0')
                --p;
        }
    }
    *p = '\0';
    return static_cast<int>(p - out_buffer);
}

unsigned int ClampPrecision(int in_precision)
{
    if (in_precision < 0)
        return 0;
    return in_precision > 15 ? 15u : static_cast<unsigned int>(in_precision);
}

bool OutsideFastRange(double in_magnitude, unsigned int in_precision)
{
    return !(in_magnitude <= s_fastMax) || in_magnitude < s_negPow10[in_precision];
}

// Text of 10^-p <= a < 1 with p significant digits after the leading zeros,
// in fixed form while that is no longer than the longest exponent form
// (sign, p digits, point, "e-" and three digits), otherwise in printf's
// exponent form. The leading zeros are not charged to the budget: charging
// them would cut a small value's own digits (1.234e-14 would read
// "0.000000000000012", 1.23456789e-10 "0.000000000123457"), and the text
// must keep the p significant digits the budget grants: it is also the text
// a double parameter sends to the server (the character-backed DOUBLE value,
// the double-to-text conversion), where 1.9e-15 charged its 14 zeros would
// be stored as 2e-15. Within that budget
// only: a value that needs more digits reads back rounded to p of them
// (0.30000000000000004 is written "0.3").
int WriteBelowOne(bool in_negative, double in_magnitude, unsigned int in_precision,
                  char* out_buffer)
{
    unsigned int zeros = 0;
    while (zeros + 1 < in_precision && in_magnitude < s_negPow10[zeros + 1])
        ++zeros;
    // a * 10^(p + zeros) lies in [10^(p-1), 10^p); both factors are exact.
    double t = in_magnitude * s_pow10[zeros] * s_pow10[in_precision];
    uint64_t digits = static_cast<uint64_t>(t);
    double r = t - static_cast<double>(digits);
    if (r > 0.5 || (r == 0.5 && (digits == 0 || (digits & 1))))
        ++digits;
    const uint64_t limit = static_cast<uint64_t>(s_pow10[in_precision]);
    if (zeros == 0 && digits >= limit) {
        char* p = out_buffer;
        if (in_negative)
            *p++ = '-';
        *p++ = '1';
        *p = '\0';
        return static_cast<int>(p - out_buffer);
    }
    if (digits == 0) {
        out_buffer[0] = '0';
        out_buffer[1] = '\0';
        return 1;
    }
    unsigned int fractionDigits = zeros + in_precision;
    unsigned int trailing = 0;
    for (; digits % 10 == 0; digits /= 10)
        ++trailing;
    const unsigned int length = (in_negative ? 1u : 0u) + 2u + fractionDigits - trailing;
    if (length > in_precision + 7) {
        double value = in_negative ? -in_magnitude : in_magnitude;
        return FormatInCLocale(out_buffer, "%.*g", static_cast<int>(in_precision), value);
    }
    char* p = out_buffer;
    if (in_negative)
        *p++ = '-';
    *p++ = '0';
    *p++ = '.';
    p = WriteFixedDigits(digits, fractionDigits - trailing, p);
    *p = '\0';
    return static_cast<int>(p - out_buffer);
}

}  // namespace

void modp_itoa10(int32_t in_value, char* out_buffer)
{
    uint32_t magnitude = static_cast<uint32_t>(in_value);
    if (in_value < 0) {
        *out_buffer++ = '-';
        magnitude = 0u - magnitude;
    }
    *WriteUnsignedDigits(magnitude, out_buffer) = '\0';
}

void modp_uitoa10(uint32_t in_value, char* out_buffer)
{
    *WriteUnsignedDigits(in_value, out_buffer) = '\0';
}

void modp_litoa10(int64_t in_value, char* out_buffer)
{
    uint64_t magnitude = static_cast<uint64_t>(in_value);
    if (in_value < 0) {
        *out_buffer++ = '-';
        magnitude = 0u - magnitude;
    }
    *WriteUnsignedDigits(magnitude, out_buffer) = '\0';
}

void modp_ulitoa10(uint64_t in_value, char* out_buffer)
{
    *WriteUnsignedDigits(in_value, out_buffer) = '\0';
}

int modp_dtoa(double in_value, char* out_buffer, int in_precision)
{
    unsigned int precision = ClampPrecision(in_precision);
    bool negative = in_value < 0;
    double magnitude = negative ? -in_value : in_value;
    if (in_value == 0)
        return WriteFixed(false, 0.0, precision, true, out_buffer);
    if (OutsideFastRange(magnitude, precision))
        return FormatInCLocale(out_buffer, "%.*e", static_cast<int>(precision), in_value);
    return WriteFixed(negative, magnitude, precision, true, out_buffer);
}

int modp_dtoa2(double in_value, char* out_buffer, int in_precision)
{
    unsigned int precision = ClampPrecision(in_precision);
    bool negative = in_value < 0;
    double magnitude = negative ? -in_value : in_value;
    if (in_value == 0)
        return WriteFixed(false, 0.0, precision, false, out_buffer);
    if (OutsideFastRange(magnitude, precision))
        return FormatInCLocale(out_buffer, "%.*g", static_cast<int>(precision), in_value);
    return WriteFixed(negative, magnitude, precision, false, out_buffer);
}

int modp_dtoa3(double in_value, char* out_buffer, unsigned short in_precision)
{
    unsigned int precision = in_precision > 15 ? 15u : in_precision;

    // Either zero is written as positive zero: "0", never "-0".
    if (in_value == 0)
        return FormatInCLocale(out_buffer, "%.*g", static_cast<int>(precision), 0.0);

    bool negative = in_value < 0;
    double magnitude = negative ? -in_value : in_value;
    if (OutsideFastRange(magnitude, precision))
        return FormatInCLocale(out_buffer, "%.*g", static_cast<int>(precision), in_value);

    // The budget counts the integer digits and the digits after the point;
    // below 1 it counts the significant digits after the leading zeros, so
    // that no digit of a small value is lost (see WriteBelowOne).
    uint64_t whole = static_cast<uint64_t>(magnitude);
    if (whole == 0)
        return WriteBelowOne(negative, magnitude, precision, out_buffer);
    unsigned int k = NumberConverter::GetNumberOfDigits(whole);
    unsigned int fractionDigits = k > precision ? 0u : precision - k;
    return WriteFixed(negative, magnitude, fractionDigits, false, out_buffer);
}

}  // namespace Support
}  // namespace Talvik
