// LargeInteger: representation, construction, comparison, narrowing and text.
#include "TypedDataWrapper/LargeInteger.h"

#include <cstring>

#include "LargeIntegerInternal.h"
#include "TalvikAbort.h"

namespace Talvik {
namespace Support {

using namespace LargeIntegerImpl;

// Constant-initialised, so they are ready before any dynamic initialiser runs.
#define TALVIK_LARGE_INTEGER_POWERS
#include "LargeIntegerTables.inc"
#undef TALVIK_LARGE_INTEGER_POWERS

namespace {

// The class's source name in argument errors, whichever of its files throws.
const char* const FILE_NAME = "TypedDataWrapper/LargeInteger";

// The largest power of ten that fits one word, so decimal text is handled nine digits at a time.
const uint32_t TEN_TO_NINE = 1000000000u;

// Decimal digits of one word.
void CountUInt32Digits(unsigned int in_value, int& out_count)
{
    // Zero has no set bit to look up, yet it is written as one digit.
    if (0 == in_value) {
        out_count = 1;
        return;
    }
    // The bit length gives the longest digit count possible, which is one too many when the value
    // lies below the power of ten with that many digits. For 999 (10 bits, up to 1023) the table
    // gives 4, and 1000 > 999 brings it to 3.
    out_count = s_maxDigits[BitLength(in_value)];
    if (out_count > 1 && LargeInteger::s_powersOfTen[out_count - 2] > in_value)
        --out_count;
    TALVIK_ASSERT(out_count != 0);
}

// The value of 1 to 9 digits, read left to right (the caller has checked
// them); any other length gives 0.
uint32_t FastStringToInt(const char* in_text, int in_length)
{
    uint32_t value = 0;
    // The length picks the entry point and the cases fall through to the last digit. "407" enters
    // at case 3 and builds 4, 40, 407.
    switch (in_length) {
    case 9: value = value * 10 + static_cast<uint32_t>(*in_text++ - '0'); [[fallthrough]];
    case 8: value = value * 10 + static_cast<uint32_t>(*in_text++ - '0'); [[fallthrough]];
    case 7: value = value * 10 + static_cast<uint32_t>(*in_text++ - '0'); [[fallthrough]];
    case 6: value = value * 10 + static_cast<uint32_t>(*in_text++ - '0'); [[fallthrough]];
    case 5: value = value * 10 + static_cast<uint32_t>(*in_text++ - '0'); [[fallthrough]];
    case 4: value = value * 10 + static_cast<uint32_t>(*in_text++ - '0'); [[fallthrough]];
    case 3: value = value * 10 + static_cast<uint32_t>(*in_text++ - '0'); [[fallthrough]];
    case 2: value = value * 10 + static_cast<uint32_t>(*in_text++ - '0'); [[fallthrough]];
    case 1: value = value * 10 + static_cast<uint32_t>(*in_text - '0'); break;
    default: break;
    }
    return value;
}

// Groups of nine digits (most significant first) into words: Horner's rule in
// base 10^9 over the words in use. False when the value reaches 2^448.
// One loop for every group count rather than an unrolled branch per count
// with the powers of 10^9 as word constants: the words are the same (the
// GMP comparison checks them), and fifteen branches of hand-written
// constants would hide a wrong word where this loop has none to get wrong;
// the unrolled form is worth taking only where a benchmark shows the gain.
bool RadixTwoConversion(const uint32_t* in_groups, int in_groupCount, uint32_t* out_words,
                        unsigned short& out_count)
{
    unsigned short count = 0;
    for (int g = 0; g < in_groupCount; ++g) {
        uint64_t carry = in_groups[g];
        for (unsigned short i = 0; i < count; ++i) {
            // The carry stays below 10^9, so the largest sum is 2^32 * 10^9 - 1 and fits 64 bits.
            // Groups 4 and 294967296 give 4294967296, which leaves word 0 at 0 and carries 1 into
            // a new word.
            const uint64_t t = static_cast<uint64_t>(out_words[i]) * TEN_TO_NINE + carry;
            out_words[i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        // A word is added only for a non-zero carry. Leading zero groups therefore add none, and
        // the count comes out normalised.
        if (carry) {
            // Refused before the write, which would otherwise land past the end of the array.
            if (count == LargeInteger::WORD_ARRAY_SIZE)
                return false;
            out_words[count++] = static_cast<uint32_t>(carry);
        }
    }
    out_count = count;
    return true;
}

}  // namespace

// Zero is held as a count of 0 with every word cleared. The words above the count must stay zero,
// because the comparisons, narrowing and arithmetic read some of them without looking at the
// count.
LargeInteger::LargeInteger() : m_words{}, m_wordCount(0) {}

LargeInteger::LargeInteger(const unsigned char& in_value) : LargeInteger()
{
    *this = static_cast<unsigned int>(in_value);
}

LargeInteger::LargeInteger(const unsigned short& in_value) : LargeInteger()
{
    *this = static_cast<unsigned int>(in_value);
}

LargeInteger::LargeInteger(const unsigned int& in_value) : LargeInteger()
{
    *this = in_value;
}

LargeInteger::LargeInteger(const unsigned long long& in_value) : LargeInteger()
{
    *this = in_value;
}

// The caller must supply a full array of WORD_ARRAY_SIZE words, least significant first, since
// there is no count to limit the copy.
LargeInteger::LargeInteger(const unsigned int* in_words) : m_words{}, m_wordCount(0)
{
    memcpy(m_words, in_words, sizeof(m_words));
    // The top words supplied may be zero, so the count has to be found from the contents.
    Normalize();
}

LargeInteger::LargeInteger(const unsigned int* in_words, unsigned short in_wordCount)
    : m_words{}, m_wordCount(0)
{
    TALVIK_ASSERT(in_wordCount <= WORD_ARRAY_SIZE);
    // With a count of 0 the pointer is not read. A shorter input leaves the upper words at the
    // zeros set by the initialiser.
    if (in_wordCount)
        memcpy(m_words, in_words, in_wordCount * sizeof(uint32_t));
    Normalize();
}

// The text must be decimal digits without a sign or point. An empty text raises an argument error,
// while a negative length gives zero.
LargeInteger::LargeInteger(const char* in_text, int in_length) : LargeInteger()
{
    FromString(in_text, in_length);
}

LargeInteger::LargeInteger(const std::string& in_text) : LargeInteger()
{
    FromString(in_text.data(), static_cast<int>(in_text.size()));
}

LargeInteger& LargeInteger::Copy(const LargeInteger& in_other)
{
    *this = in_other;
    return *this;
}

LargeInteger& LargeInteger::operator=(const unsigned int& in_value)
{
    // Clears the upper words of the earlier value, which setting the count alone would leave
    // behind.
    Clear();
    m_words[0] = in_value;
    m_wordCount = in_value ? 1 : 0;
    return *this;
}

LargeInteger& LargeInteger::operator=(const unsigned long long& in_value)
{
    Clear();
    m_words[0] = static_cast<uint32_t>(in_value);
    m_words[1] = static_cast<uint32_t>(in_value >> 32);
    // The count follows the highest non-zero word: 2^32 is stored as words 0 and 1 with count 2,
    // although its low word is zero.
    m_wordCount = m_words[1] ? 2 : (m_words[0] ? 1 : 0);
    return *this;
}

// Only the magnitude is kept, so -5 is stored as 5 and the caller has to remember the sign.
LargeInteger& LargeInteger::operator=(const int& in_value)
{
    // Negated as unsigned, because negating the smallest int would overflow. -2147483648 becomes
    // 2147483648.
    const unsigned int magnitude =
        in_value < 0 ? 0u - static_cast<unsigned int>(in_value) : static_cast<unsigned int>(in_value);
    return *this = magnitude;
}

LargeInteger& LargeInteger::operator=(const long long& in_value)
{
    // The same unsigned negation in 64 bits, so -2^63 becomes 2^63.
    const unsigned long long magnitude =
        in_value < 0 ? 0ull - static_cast<unsigned long long>(in_value)
                     : static_cast<unsigned long long>(in_value);
    return *this = magnitude;
}

void LargeInteger::Clear()
{
    memset(m_words, 0, sizeof(m_words));
    m_wordCount = 0;
}

void LargeInteger::Normalize()
{
    // Scans down from the top of the array and ignores the old count, so it works after a raw copy
    // of words. If all words are zero the count is 0.
    unsigned short count = WORD_ARRAY_SIZE;
    while (count > 0 && 0 == m_words[count - 1])
        --count;
    m_wordCount = count;
}

int LargeInteger::Compare(const LargeInteger& in_other) const
{
    // Top words are non-zero in normalised values, so more words means a larger value. A count
    // left too high would give a wrong order here.
    if (m_wordCount != in_other.m_wordCount)
        return m_wordCount < in_other.m_wordCount ? -1 : 1;
    for (int i = m_wordCount - 1; i >= 0; --i) {
        if (m_words[i] != in_other.m_words[i])
            return m_words[i] < in_other.m_words[i] ? -1 : 1;
    }
    return 0;
}

namespace {

// Three-way comparison with a native value.
int CompareWith(const LargeInteger& in_left, unsigned long long in_right)
{
    // Three or more words means at least 2^64, above any native value.
    if (in_left.GetWordCount() > 2)
        return 1;
    const uint32_t* words = in_left.GetWords();
    // Word 1 is zero for a value of one word or none, so no case by count is needed.
    const unsigned long long left =
        (static_cast<unsigned long long>(words[1]) << 32) | words[0];
    return left < in_right ? -1 : (left > in_right ? 1 : 0);
}

int CompareWith(const LargeInteger& in_left, long long in_right)
{
    // The stored value has no sign, so it is above every negative number. Without this test the
    // cast below would turn -1 into 2^64 - 1.
    if (in_right < 0)
        return 1;
    return CompareWith(in_left, static_cast<unsigned long long>(in_right));
}

}  // namespace

// Builds the six operators for one operand type from a three-way result. EXPR is pasted into each
// body, where it may use in_other and *this.
#define TALVIK_DEFINE_COMPARISONS(T, EXPR)                                                 \
    bool LargeInteger::operator<(T in_other) const { return (EXPR) < 0; }                \
    bool LargeInteger::operator>(T in_other) const { return (EXPR) > 0; }                \
    bool LargeInteger::operator<=(T in_other) const { return (EXPR) <= 0; }              \
    bool LargeInteger::operator>=(T in_other) const { return (EXPR) >= 0; }              \
    bool LargeInteger::operator==(T in_other) const { return (EXPR) == 0; }              \
    bool LargeInteger::operator!=(T in_other) const { return (EXPR) != 0; }
// The 32-bit operands are widened by a cast that keeps their signedness, which selects the
// matching CompareWith. A negative int thus reaches the signed form.
TALVIK_DEFINE_COMPARISONS(const LargeInteger&, Compare(in_other))
TALVIK_DEFINE_COMPARISONS(const unsigned int&,
                          CompareWith(*this, static_cast<unsigned long long>(in_other)))
TALVIK_DEFINE_COMPARISONS(const int&, CompareWith(*this, static_cast<long long>(in_other)))
TALVIK_DEFINE_COMPARISONS(const unsigned long long&, CompareWith(*this, in_other))
TALVIK_DEFINE_COMPARISONS(const long long&, CompareWith(*this, in_other))
#undef TALVIK_DEFINE_COMPARISONS

unsigned short LargeInteger::DigitCount() const
{
    // Agrees with ToString, which writes zero as "0".
    if (0 == m_wordCount)
        return 1;
    // The words below the top one count in full, so 2^32 has 32 + 1 = 33 bits. As in
    // CountUInt32Digits, the table's digit count is then lowered by one if the value is below the
    // matching power of ten.
    const int bits = 32 * (m_wordCount - 1) + BitLength(m_words[m_wordCount - 1]);
    unsigned short count = s_maxDigits[bits];
    if (count > 1 && *this < s_powersOfTen[count - 2])
        --count;
    return count;
}

std::vector<uint32_t> LargeInteger::GetWordArray() const
{
    // Only the words in use are returned, so zero gives an empty vector.
    return std::vector<uint32_t>(m_words, m_words + m_wordCount);
}

// io_size is in bytes: the room on entry, the amount copied on return. The result is true when the
// value was cut, and the words lost are then the most significant ones.
bool LargeInteger::CopyTo(uint32_t* out_words, unsigned long long& io_size) const
{
    const unsigned long long needed = 4ull * m_wordCount;
    const unsigned long long copied = io_size < needed ? io_size : needed;
    memcpy(out_words, m_words, static_cast<size_t>(copied));
    // Decided before io_size is overwritten with the copied amount.
    const bool cut = io_size < needed;
    io_size = copied;
    return cut;
}

namespace {

// The low 64 bits.
unsigned long long Low64(const LargeInteger& in_value)
{
    // Words from the third up are dropped, so callers must check the word count themselves.
    const uint32_t* words = in_value.GetWords();
    return (static_cast<unsigned long long>(words[1]) << 32) | words[0];
}

template <typename S>
S NarrowSigned(const LargeInteger& in_value, bool in_negative, bool& out_overflow)
{
    typedef typename std::make_unsigned<S>::type U;
    // The magnitude of the type's lowest value, 128 for int8_t. It is allowed only with a negative
    // sign; the highest positive value is one less.
    const U limit = static_cast<U>(U(1) << (sizeof(S) * 8 - 1));
    const unsigned short maxWords = sizeof(S) > 4 ? 2 : 1;
    // Set first so that both early returns report overflow along with a 0.
    out_overflow = true;
    if (in_value.GetWordCount() > maxWords)
        return 0;
    const unsigned long long value = Low64(in_value);
    if (value > limit || (value == limit && !in_negative))
        return 0;
    out_overflow = false;
    const U magnitude = static_cast<U>(value);
    // Negation is done in the unsigned type, so the lowest value needs no special case: for
    // int8_t, 128 gives 0 - 128 = 128 modulo 256, which reads as -128.
    return in_negative ? static_cast<S>(static_cast<U>(U(0) - magnitude)) : static_cast<S>(magnitude);
}

template <typename U>
U NarrowUnsigned(const LargeInteger& in_value, bool& out_overflow)
{
    const unsigned short maxWords = sizeof(U) > 4 ? 2 : 1;
    const unsigned long long value = Low64(in_value);
    // The word count must be tested too, as 2^64 has low bits of 0 and would seem to fit. Unlike
    // the signed form, an overflow still returns the low bits: 300 as uint8_t gives 44.
    out_overflow = in_value.GetWordCount() > maxWords ||
                   value > static_cast<unsigned long long>(static_cast<U>(~U(0)));
    return static_cast<U>(value);
}

}  // namespace

// The object holds a magnitude only, so the signed getters take the sign from the caller.
int8_t LargeInteger::GetInt8(bool in_negative, bool& out_overflow) const
{
    return NarrowSigned<int8_t>(*this, in_negative, out_overflow);
}

int16_t LargeInteger::GetInt16(bool in_negative, bool& out_overflow) const
{
    return NarrowSigned<int16_t>(*this, in_negative, out_overflow);
}

int32_t LargeInteger::GetInt32(bool in_negative, bool& out_overflow) const
{
    return NarrowSigned<int32_t>(*this, in_negative, out_overflow);
}

int64_t LargeInteger::GetInt64(bool in_negative, bool& out_overflow) const
{
    return NarrowSigned<int64_t>(*this, in_negative, out_overflow);
}

uint8_t LargeInteger::GetUInt8(bool& out_overflow) const
{
    return NarrowUnsigned<uint8_t>(*this, out_overflow);
}

uint16_t LargeInteger::GetUInt16(bool& out_overflow) const
{
    return NarrowUnsigned<uint16_t>(*this, out_overflow);
}

uint32_t LargeInteger::GetUInt32(bool& out_overflow) const
{
    return NarrowUnsigned<uint32_t>(*this, out_overflow);
}

uint64_t LargeInteger::GetUInt64(bool& out_overflow) const
{
    return NarrowUnsigned<uint64_t>(*this, out_overflow);
}

void LargeInteger::GetAsSqlStructArr(unsigned char (&out_bytes)[16], unsigned char& out_precision,
                                     bool& out_overflow) const
{
    // More than four words cannot fit 16 bytes. The bytes and the precision are left as they were.
    if (m_wordCount > 4) {
        out_overflow = true;
        return;
    }
    out_overflow = false;
    memset(out_bytes, 0, sizeof(out_bytes));
    for (unsigned short i = 0; i < m_wordCount; ++i) {
        // Shifting the bytes out puts the least significant first whatever the byte order of the
        // machine.
        for (int b = 0; b < 4; ++b)
            out_bytes[4 * i + b] = static_cast<unsigned char>(m_words[i] >> (8 * b));
    }
    const unsigned short digits = DigitCount();
    out_precision = static_cast<unsigned char>(digits);
    // Four words can hold 39 digits, so the digit count needs its own test. The bytes and
    // precision are already written when this overflow is reported.
    if (digits > 38)
        out_overflow = true;
}

// Writes the digits with a point before the last in_fracDigitCount of them, ends with a NUL and
// returns the length without it. The buffer must hold the digits or the fraction count, whichever
// is larger, plus two characters.
int LargeInteger::ToString(char* out_text, int in_fracDigitCount) const
{
    // Zero is "0" for any fraction count, without a point.
    if (0 == m_wordCount) {
        out_text[0] = '0';
        out_text[1] = '\0';
        return 1;
    }
    // Groups of nine digits, least significant first.
    uint32_t groups[15];
    // Fifteen groups hold 135 digits, the length of the largest fourteen-word value.
    int groupCount = 0;
    // The repeated division by 10^9 destroys its input, so it runs on a copy.
    uint32_t words[WORD_ARRAY_SIZE];
    memcpy(words, m_words, sizeof(words));
    int count = m_wordCount;
    while (count > 0) {
        uint64_t remainder = 0;
        for (int i = count - 1; i >= 0; --i) {
            const uint64_t t = (remainder << 32) | words[i];
            // The remainder is below 10^9, so each quotient fits one word.
            words[i] = static_cast<uint32_t>(t / TEN_TO_NINE);
            remainder = t % TEN_TO_NINE;
        }
        groups[groupCount++] = static_cast<uint32_t>(remainder);
        // Dropping emptied top words shortens the next pass and finally ends the loop.
        while (count > 0 && 0 == words[count - 1])
            --count;
    }
    char digits[136];
    char* out = digits;
    int topLength = 0;
    // Only the top group is written without leading zeros.
    CountUInt32Digits(groups[groupCount - 1], topLength);
    NumberConverter::ConvertUInt32ToString(groups[groupCount - 1],
                                           static_cast<unsigned short>(topLength + 1), out);
    out += topLength;
    for (int g = groupCount - 2; g >= 0; --g) {
        uint32_t value = groups[g];
        // Lower groups keep all nine digits. 10^9 splits into groups 1 and 0, and the second must
        // give "000000000".
        for (int i = 8; i >= 0; --i) {
            out[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        out += 9;
    }
    const int n = static_cast<int>(out - digits);
    if (in_fracDigitCount <= 0) {
        memcpy(out_text, digits, n);
        out_text[n] = '\0';
        return n;
    }
    // 12345 with 2 fraction digits has 3 whole digits and gives "123.45".
    if (in_fracDigitCount < n) {
        const int whole = n - in_fracDigitCount;
        memcpy(out_text, digits, whole);
        out_text[whole] = '.';
        memcpy(out_text + whole + 1, digits + whole, in_fracDigitCount);
        out_text[n + 1] = '\0';
        return n + 1;
    }
    // No whole digits remain, and no 0 is put before the point. 5 with 3 fraction digits takes two
    // fill zeros and gives ".005".
    out_text[0] = '.';
    const int zeros = in_fracDigitCount - n;
    memset(out_text + 1, '0', zeros);
    memcpy(out_text + 1 + zeros, digits, n);
    out_text[in_fracDigitCount + 1] = '\0';
    return in_fracDigitCount + 1;
}

void LargeInteger::Validate() const
{
    if (m_wordCount > WORD_ARRAY_SIZE)
        TALVIK_THROW(SupportException(SupportError(SI_ERR_INVALID_NUMERIC)));
}

void LargeInteger::FromString(const char* in_text, int in_length)
{
    if (0 == in_length)
        LARGE_INTEGER_THROW_ARG_PARAM("FromString");
    if (in_length < 0) {
        Clear();
        return;
    }
    // All characters are checked before any conversion, since FastStringToInt subtracts '0'
    // without looking. A bad one raises the error with the object unchanged.
    for (int i = 0; i < in_length; ++i) {
        if (!NumberConverter::s_isDigitLookupTable[static_cast<unsigned char>(in_text[i])])
            LARGE_INTEGER_THROW_ARG_PARAM("FromString");
    }
    // Rounds up to whole groups. The limit counts characters, leading zeros included: 135 make 15
    // groups, 136 make 16.
    const int groupCount = (in_length + 8) / 9;
    if (groupCount > 15)
        TALVIK_ABORT("Invalid length: %u", static_cast<unsigned int>(groupCount));
    // The leftmost group takes what the groups of nine on its right leave.
    uint32_t groups[15];
    // For 11 digits there are two groups and the first takes 11 - 9 = 2, so "12345678901" splits
    // into 12 and 345678901.
    const int first = in_length - 9 * (groupCount - 1);
    groups[0] = FastStringToInt(in_text, first);
    for (int g = 1; g < groupCount; ++g)
        groups[g] = FastStringToInt(in_text + first + 9 * (g - 1), 9);
    uint32_t words[WORD_ARRAY_SIZE] = {};
    unsigned short count = 0;
    // The group limit alone is not enough, because 135 nines exceed 2^448. The conversion fills
    // local words, so an overflow leaves the old value in place.
    if (!RadixTwoConversion(groups, groupCount, words, count))
        LARGE_INTEGER_THROW_OVERFLOW("RadixTwoConversion");
    // The whole array is copied, so the zeros above the new count replace any older words.
    memcpy(m_words, words, sizeof(m_words));
    m_wordCount = count;
}

}  // namespace Support
}  // namespace Talvik
