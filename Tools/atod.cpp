// Decimal text to numbers.
#include "atod.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Covers exponents -307 through 308, which OneE maps to indexes 0 through 615.
const double _OneE[616] = {
#include "atod_powers.inc"
};

// No range check here: callers must keep in_exponent within -307..308. Scale does so by testing
// its ranges before each lookup.
inline double OneE(int in_exponent) { return _OneE[in_exponent + 307]; }

// 10^19 is the largest power of ten that fits in 64 bits, so the table ends there.
constexpr uint64_t TenPower[20] = {1ull,
                               10ull,
                               100ull,
                               1000ull,
                               10000ull,
                               100000ull,
                               1000000ull,
                               10000000ull,
                               100000000ull,
                               1000000000ull,
                               10000000000ull,
                               100000000000ull,
                               1000000000000ull,
                               10000000000000ull,
                               100000000000000ull,
                               1000000000000000ull,
                               10000000000000000ull,
                               100000000000000000ull,
                               1000000000000000000ull,
                               10000000000000000000ull};

// DigitsN[b]: the largest k for which every number of b bits times 10^k fits in
// 64 bits (built at compile time).
struct DigitsTable {
    // Indexed by bit count. Entry 0 stays 0, so a zero significand is multiplied by TenPower[0],
    // which is 1.
    unsigned char n[65];
    constexpr DigitsTable() : n()
    {
        for (int b = 1; b <= 64; ++b) {
            // Shifting a 64-bit value by 64 is undefined, hence the separate case for b == 64.
            uint64_t maxValue = b == 64 ? ~0ull : (1ull << b) - 1;
            int k = 0;
            // Dividing the 64-bit maximum avoids overflowing the test itself. For b = 4 the
            // largest value is 15: 15 x 10^18 fits and 15 x 10^19 does not, so k is 18. The k < 19
            // bound keeps TenPower[k + 1] inside the table.
            while (k < 19 && maxValue <= ~0ull / TenPower[k + 1])
                ++k;
            n[b] = (unsigned char)k;
        }
    }
};
constexpr DigitsTable DigitsN;
static_assert(DigitsN.n[0] == 0 && DigitsN.n[1] == 19 && DigitsN.n[2] == 18 && DigitsN.n[4] == 18 &&
                  DigitsN.n[5] == 17 && DigitsN.n[60] == 1 && DigitsN.n[61] == 0 && DigitsN.n[64] == 0,
              "DigitsN");

// Position of the highest set bit, counted from 1: 0 gives 0, and 10 (binary 1010) gives 4.
int BitCount(uint64_t in_value)
{
    int bits = 0;
    while (in_value) {
        ++bits;
        in_value >>= 1;
    }
    return bits;
}

const uint64_t APPEND_LIMIT = 1844674407370955160ull;  // 10 x this + 9 still fits
const uint64_t SCALE_LIMIT = 1844674407370955161ull;   // 10 x this still fits

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies at most in_max bytes of a counted text into out (NUL-terminated).
const char* Bounded(const char* in_text, unsigned int in_length, unsigned int in_max, char* out)
{
    // out needs in_max + 1 bytes for the terminator. Since the copy starts at the first input
    // byte, offsets in it are also offsets in the caller's text.
    unsigned int n = in_length < in_max ? in_length : in_max;
    memcpy(out, in_text, n);
    out[n] = '\0';
    return out;
}

// Blanks and control characters, then an optional sign.
const char* FrontEnd(const char* p, bool* out_negative)
{
    // The lower bound of 1 makes the scan stop at the terminating NUL.
    while ((unsigned char)*p >= 1 && (unsigned char)*p <= 32)
        ++p;
    *out_negative = false;
    // One sign at most is taken; in "+-5" the '-' is left for the caller, which finds no digit
    // there.
    if (*p == '+' || *p == '-') {
        *out_negative = *p == '-';
        ++p;
    }
    return p;
}

// The magnitude as atobig reads it; *out_end is where reading stopped.
uint64_t ReadBig(const char* in_text, bool* out_negative, const char** out_end)
{
    const char* p = FrontEnd(in_text, out_negative);
    // Leading zeros are skipped before counting, so they don't use up the 20 digits.
    while (*p == '0')
        ++p;
    uint64_t value = 0;
    int digits = 0;
    while (IsDigit(*p) && digits < 20) {
        // A 20th digit is taken only when any digit would fit. Otherwise reading stops with that
        // digit unread, and atobigs recognises overflow by it.
        if (digits == 19 && value > APPEND_LIMIT)
            break;
        value = value * 10 + (uint64_t)(*p - '0');
        ++digits;
        ++p;
    }
    *out_end = p;
    return value;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The x87 flags of the caller, given back when the extended-precision steps
// below changed them: the exports' floating-point guard keeps only the SSE
// register, in which all the rest of the driver computes (EntryFrame.h).
class X87FlagsKept {
public:
    // Saves the status word on entry; the destructor compares against it.
    X87FlagsKept() { __asm__ volatile("fnstsw %0" : "=a"(m_status)); }
    ~X87FlagsKept()
    {
        unsigned short status;
        __asm__ volatile("fnstsw %0" : "=a"(status));
        // The six flags, the stack fault and the summary bit.
        if (0 == ((status ^ m_status) & 0xff))
            return;
        // The environment stored and loaded whole; the store masks every
        // exception until the load restores the control word.
        unsigned short environment[14];
        // x87 has no instruction that loads the status word alone, so it is changed inside the
        // stored environment. Element 2 holds it; only its low byte is replaced, leaving the
        // condition codes and stack top current.
        __asm__ volatile("fnstenv %0" : "=m"(environment));
        environment[2] = static_cast<unsigned short>((environment[2] & ~0xff) | (m_status & 0xff));
        __asm__ volatile("fldenv %0" : : "m"(environment));
    }

private:
    X87FlagsKept(const X87FlagsKept&) = delete;
    X87FlagsKept& operator=(const X87FlagsKept&) = delete;
    unsigned short m_status;
};
#else
// Lets Scale declare the same local on other targets, where nothing is saved.
struct X87FlagsKept {
    X87FlagsKept() {}
};
#endif

// Scaled product in extended precision (step 10 of the conversion).
double Scale(double in_value, int in_exponent)
{
    // Declared first so that its destructor runs after the return value has been computed and
    // narrowed to double.
    const X87FlagsKept x87Flags;
    typedef long double ext;
    // in_value is below 1.9e19, so at 10^-345 or less the product is under half the smallest
    // subnormal double, about 4.9e-324.
    if (in_exponent < -344)
        return 0.0;
    // These exponents lie below the table, so the power is split: -320 becomes 1e-40 times
    // OneE(-280).
    if (in_exponent <= -308)
        return (double)((ext)in_value * (ext)1e-40 * (ext)OneE(in_exponent + 40));
    // Below 1.9e19 x 10^287 the product cannot exceed DBL_MAX, so no overflow test is needed.
    if (in_exponent <= 287)
        return (double)((ext)in_value * (ext)OneE(in_exponent));
    if (in_exponent <= 308) {
        ext product = (ext)in_value * (ext)OneE(in_exponent);
        // The comparison is made before narrowing, while the wider type can still hold a product
        // above DBL_MAX.
        if (product <= (ext)DBL_MAX)
            return (double)product;
        const ext edge = (ext)1.7976931348623155e288;
        // A product over DBL_MAX is judged again at 10^-20 of its size: within a relative 2^-52 of
        // edge it becomes DBL_MAX, otherwise infinity.
        ext reduced = (ext)in_value * (ext)OneE(in_exponent - 20);
        if (fabsl(reduced - edge) < edge * (ext)ldexp(1.0, -52))
            return DBL_MAX;
        return HUGE_VAL;
    }
    return HUGE_VAL;
}

}  // namespace

double atod(const char* in_text, unsigned int* io_length)
{
    char local[1280];
    const char* text = in_text;
    if (io_length) {
        // Returns before looking at the text; *io_length stays 0, unlike the (unsigned int)-1
        // reported for malformed input.
        if (*io_length == 0)
            return 0.0;
        text = Bounded(in_text, *io_length, 1279, local);
    }
    bool negative = false;
    const char* p = FrontEnd(text, &negative);
    bool sawDigit = false;
    while (*p == '0') {
        ++p;
        sawDigit = true;
    }
    uint64_t s = 0;
    int e = 0;
    bool rounded = false;
    // Keeps the value equal to s x 10^e, up to rounding: "1.25" gives s = 125 and e = -2. Once s
    // passes APPEND_LIMIT, further digits are dropped; a dropped integer digit raises e, a dropped
    // fraction digit leaves it alone.
    auto takeDigit = [&](int d, bool fraction) {
        if (s <= APPEND_LIMIT) {
            s = s * 10 + (uint64_t)d;
            if (fraction)
                --e;
        } else {
            // Only the first dropped digit decides the rounding. The increment cannot overflow, as
            // s is at most 10 x APPEND_LIMIT + 9.
            if (!rounded) {
                rounded = true;
                if (d >= 5)
                    ++s;
            }
            if (!fraction)
                ++e;
        }
    };
    while (IsDigit(*p)) {
        takeDigit(*p - '0', false);
        sawDigit = true;
        ++p;
    }
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) {
            takeDigit(*p - '0', true);
            sawDigit = true;
            ++p;
        }
    }
    // A number needs a digit before the exponent, and digits in the exponent.
    bool valid = sawDigit;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool expNegative = false;
        if (*p == '+' || *p == '-') {
            expNegative = *p == '-';
            ++p;
        }
        int exponent = 0;
        bool expDigits = false;
        // The bound keeps exponent at 3089 or less, so it cannot overflow; digits after that point
        // stay unread and uncounted.
        while (IsDigit(*p) && exponent <= 308) {
            exponent = exponent * 10 + (*p - '0');
            expDigits = true;
            ++p;
        }
        valid = valid && expDigits;
        e += expNegative ? -exponent : exponent;
    }
    // Moves as much of a positive exponent as possible into the integer, where multiplication is
    // exact.
    if (e > 0 && s <= SCALE_LIMIT) {
        int k = DigitsN.n[BitCount(s)];
        if (k > e)
            k = e;
        s *= TenPower[k];
        e -= k;
        // DigitsN assumes the largest number of that bit length, so a smaller one may have room
        // for another factor. With s = 16 and e = 18, k is 17, giving 1.6e18, and this step
        // reaches 1.6e19 with e = 0.
        if (s <= SCALE_LIMIT && e > 0) {
            s *= 10;
            --e;
        }
    }
    // With the top bit set, a cast to int64_t would turn negative, so s is halved first and
    // doubled afterwards.
    volatile double d;
    if (s >> 63)
        d = (double)(int64_t)(s >> 1) * 2.0;
    else
        d = (double)(int64_t)s;
    double result = d;
    // Zero must skip Scale, which would turn "0e999" into infinity.
    if (result != 0.0 && e != 0)
        result = Scale(result, e);
    if (negative)
        result = -result;
    // The value is returned even for malformed text: "1e" yields 1.0 with length (unsigned int)-1.
    if (io_length)
        *io_length = valid ? (unsigned int)(p - text) : (unsigned int)-1;
    return result;
}

int64_t atobig(const char* in_text, unsigned int* io_length)
{
    char local[32];
    const char* text = in_text;
    if (io_length) {
        if (*io_length == 0)
            return 0;
        // At most 31 characters are examined, leading blanks and zeros included.
        text = Bounded(in_text, *io_length, 31, local);
    }
    bool negative;
    const char* end;
    uint64_t value = ReadBig(text, &negative, &end);
    if (io_length)
        *io_length = (unsigned int)(end - text);
    // Negating while unsigned avoids signed overflow; the result is taken modulo 2^64.
    return (int64_t)(negative ? 0 - value : value);
}

int64_t atobigs(const char* in_text, unsigned int* io_length)
{
    unsigned int length = io_length ? *io_length : (unsigned int)strlen(in_text);
    unsigned int consumed = length;
    // Passing &consumed even when io_length is null reveals where reading stopped.
    int64_t value = atobig(in_text, &consumed);
    if (io_length)
        *io_length = consumed;
    // A digit left over means the number was cut short, so the result saturates: twenty nines stop
    // after nineteen and give INT64_MAX. The length test comes first to keep the lookup inside the
    // text.
    if (consumed < length && IsDigit(in_text[consumed])) {
        bool negative;
        // Run again only for the sign, which atobig does not return separately.
        FrontEnd(in_text, &negative);
        return negative ? INT64_MIN : INT64_MAX;
    }
    return value;
}

int32_t atoint(const char* in_text, unsigned int* io_length)
{
    char local[32];
    const char* text = in_text;
    if (io_length) {
        if (*io_length == 0)
            return 0;
        text = Bounded(in_text, *io_length, 31, local);
    }
    bool negative;
    const char* end;
    uint64_t magnitude = ReadBig(text, &negative, &end);
    if (io_length)
        *io_length = (unsigned int)(end - text);
    // Clamping before the cast keeps the negation in range. The limits are symmetric:
    // "-3000000000" gives -2147483647, and INT32_MIN is never returned.
    if (magnitude > 2147483647u)
        return negative ? -2147483647 : 2147483647;
    return negative ? -(int32_t)magnitude : (int32_t)magnitude;
}
