// LargeInteger: addition, subtraction, multiplication, division, remainder.
// The routines work on word arrays (least significant first) with the count of
// used words; the outputs may be the left operand itself for Add and Subtract.
#include <cstring>

#include "LargeIntegerInternal.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/LargeInteger.h"
#include "trace.h"

namespace Talvik {
namespace Support {

namespace {

// The class's source name in argument errors, whichever of its files throws.
const char* const FILE_NAME = "TypedDataWrapper/LargeInteger";

const int MAX_WORDS = LargeInteger::WORD_ARRAY_SIZE;

inline unsigned short Normalized(const uint32_t* in_words, int in_count)
{
    while (in_count > 0 && 0 == in_words[in_count - 1])
        --in_count;
    return static_cast<unsigned short>(in_count);
}

// Copies the words of a value into an output that may be distinct from it.
inline void CopyWords(uint32_t* out_words, unsigned short& out_count, const uint32_t* in_words,
                      unsigned short in_count)
{
    if (out_words != in_words)
        memcpy(out_words, in_words, in_count * sizeof(uint32_t));
    out_count = in_count;
}

// Passes a carry into the words from in_index upward; returns false when it
// leaves the top of a fourteen-word value.
inline bool RippleCarry(uint32_t* io_words, unsigned short& io_count, int in_index)
{
    for (int i = in_index; i < io_count; ++i) {
        if (io_words[i] != 0xFFFFFFFFu) {
            ++io_words[i];
            return true;
        }
        io_words[i] = 0;
    }
    if (io_count == MAX_WORDS)
        return false;
    io_words[io_count++] = 1;
    return true;
}

// Takes a borrow out of the words from in_index upward (the value is known to
// be large enough); the count follows the highest non-zero word.
inline void RippleBorrow(uint32_t* io_words, unsigned short& io_count, int in_index)
{
    for (int i = in_index; i < io_count; ++i) {
        if (io_words[i] != 0) {
            --io_words[i];
            break;
        }
        io_words[i] = 0xFFFFFFFFu;
    }
    io_count = Normalized(io_words, io_count);
}

// Takes the value from the two low words as one 64-bit quantity (the value
// is known to be large enough); a borrow out of them runs through the words
// above, and the count is normalised.
inline void SubtractFromLowWords(uint32_t* io_words, unsigned short& io_count, uint64_t in_value)
{
    const uint64_t low = (static_cast<uint64_t>(io_words[1]) << 32) | io_words[0];
    const uint64_t difference = low - in_value;
    io_words[0] = static_cast<uint32_t>(difference);
    io_words[1] = static_cast<uint32_t>(difference >> 32);
    if (difference > low)
        RippleBorrow(io_words, io_count, 2);
    io_count = Normalized(io_words, io_count);
}

void Add(uint32_t* out_words, unsigned short& out_count, const uint32_t* in_words,
         unsigned short in_count, const uint32_t* in_other, unsigned short in_otherCount)
{
    if (0 == in_otherCount) {
        CopyWords(out_words, out_count, in_words, in_count);
        return;
    }
    if (0 == in_count) {
        CopyWords(out_words, out_count, in_other, in_otherCount);
        return;
    }
    const int n = in_count > in_otherCount ? in_count : in_otherCount;
    // The words above each operand's count are zero (normalised values).
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t sum = static_cast<uint64_t>(in_words[i]) + in_other[i] + carry;
        out_words[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
    if (carry) {
        if (n == MAX_WORDS)
            LARGE_INTEGER_THROW_OVERFLOW("Add");
        out_words[n] = 1;
        out_count = static_cast<unsigned short>(n + 1);
    } else {
        out_count = static_cast<unsigned short>(n);
    }
}

void Add(uint32_t* out_words, unsigned short& out_count, const uint32_t* in_words,
         unsigned short in_count, uint32_t in_value)
{
    if (0 == in_count) {
        out_words[0] = in_value;
        out_count = in_value ? 1 : 0;
        return;
    }
    CopyWords(out_words, out_count, in_words, in_count);
    if (0 == in_value)
        return;
    const uint64_t sum = static_cast<uint64_t>(out_words[0]) + in_value;
    out_words[0] = static_cast<uint32_t>(sum);
    if ((sum >> 32) && !RippleCarry(out_words, out_count, 1))
        LARGE_INTEGER_THROW_OVERFLOW("Add");
}

// The two low words (word 1 zero for a one-word value) take the value in one
// 64-bit step.
void Add(uint32_t* out_words, unsigned short& out_count, const uint32_t* in_words,
         unsigned short in_count, uint64_t in_value)
{
    if (0 == in_value) {
        CopyWords(out_words, out_count, in_words, in_count);
        return;
    }
    CopyWords(out_words, out_count, in_words, in_count);
    const uint64_t low = (static_cast<uint64_t>(out_words[1]) << 32) | out_words[0];
    const uint64_t sum = low + in_value;
    out_words[0] = static_cast<uint32_t>(sum);
    out_words[1] = static_cast<uint32_t>(sum >> 32);
    if (out_count < 2)
        out_count = 2;
    if (sum < low && !RippleCarry(out_words, out_count, 2))
        LARGE_INTEGER_THROW_OVERFLOW("Add");
    out_count = Normalized(out_words, out_count);
}

void Subtract(uint32_t* out_words, unsigned short& out_count, const uint32_t* in_words,
              unsigned short in_count, const uint32_t* in_other, unsigned short in_otherCount)
{
    if (in_count < in_otherCount)
        LARGE_INTEGER_THROW_ARG_PARAM("Subtract");
    if (0 == in_otherCount) {
        CopyWords(out_words, out_count, in_words, in_count);
        return;
    }
    if (in_count == in_otherCount) {
        // Decided from the top before anything is written, rather than by the
        // borrow left at the end: the same error, and the in-place form keeps
        // its value (one of the values its failure may leave).
        for (int i = in_count - 1; i >= 0; --i) {
            if (in_words[i] != in_other[i]) {
                if (in_words[i] < in_other[i])
                    LARGE_INTEGER_THROW_ARG_PARAM("Subtract");
                break;
            }
        }
    }
    int64_t borrow = 0;
    for (int i = 0; i < in_otherCount; ++i) {
        const int64_t d = static_cast<int64_t>(in_words[i]) - in_other[i] - borrow;
        out_words[i] = static_cast<uint32_t>(d);
        borrow = d < 0 ? 1 : 0;
    }
    if (out_words != in_words) {
        for (int i = in_otherCount; i < in_count; ++i)
            out_words[i] = in_words[i];
    }
    out_count = in_count;
    if (borrow)
        RippleBorrow(out_words, out_count, in_otherCount);
    out_count = Normalized(out_words, out_count);
}

void Subtract(uint32_t* out_words, unsigned short& out_count, const uint32_t* in_words,
              unsigned short in_count, uint32_t in_value)
{
    // Only a value of at most one word can be smaller (word 0 is 0 for zero).
    if (in_count <= 1 && in_words[0] < in_value)
        LARGE_INTEGER_THROW_ARG_PARAM("Subtract");
    CopyWords(out_words, out_count, in_words, in_count);
    if (0 == in_value)
        return;
    if (1 == in_count) {
        out_words[0] -= in_value;
        out_count = out_words[0] ? 1 : 0;
        return;
    }
    SubtractFromLowWords(out_words, out_count, in_value);
}

void Subtract(uint32_t* out_words, unsigned short& out_count, const uint32_t* in_words,
              unsigned short in_count, uint64_t in_value)
{
    if (in_count <= 2) {
        const uint64_t low = (static_cast<uint64_t>(in_words[1]) << 32) | in_words[0];
        if (low < in_value)
            LARGE_INTEGER_THROW_ARG_PARAM("Subtract");
    }
    CopyWords(out_words, out_count, in_words, in_count);
    if (0 == in_value)
        return;
    SubtractFromLowWords(out_words, out_count, in_value);
}

// out must not be either operand: the product is built up in it.
void Multiply(uint32_t* out_words, unsigned short& out_count, const uint32_t* in_words,
              unsigned short in_count, uint32_t in_value)
{
    if (0 == in_count || 0 == in_value) {
        out_count = 0;
        return;
    }
    uint64_t carry = 0;
    for (int i = 0; i < in_count; ++i) {
        const uint64_t p = static_cast<uint64_t>(in_words[i]) * in_value + carry;
        out_words[i] = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
    out_count = in_count;
    if (carry) {
        if (in_count == MAX_WORDS)
            LARGE_INTEGER_THROW_OVERFLOW("Multiply");
        out_words[in_count] = static_cast<uint32_t>(carry);
        out_count = static_cast<unsigned short>(in_count + 1);
    }
}

// Row by row: row i is in_words[i] * in_other * 2^(32 i), added to the sum of
// the rows before it. A row that passes the fourteenth word overflows as
// "Multiply", a sum that does as "Add", at the first row where either shows.
void Multiply(uint32_t* out_words, unsigned short& out_count, const uint32_t* in_words,
              unsigned short in_count, const uint32_t* in_other, unsigned short in_otherCount)
{
    if (0 == in_count || 0 == in_otherCount) {
        out_count = 0;
        return;
    }
    if (1 == in_count && 1 == in_words[0]) {
        CopyWords(out_words, out_count, in_other, in_otherCount);
        return;
    }
    // One row only: the 32-bit form gives the same words and the same
    // "Multiply" (a single row never overflows in the summing). A one-word
    // right operand does not qualify: its rows are the left operand's words.
    if (1 == in_count) {
        Multiply(out_words, out_count, in_other, in_otherCount, in_words[0]);
        return;
    }
    if (1 == in_otherCount && 1 == in_other[0]) {
        CopyWords(out_words, out_count, in_words, in_count);
        return;
    }
    int lowest = 0;
    while (0 == in_other[lowest])
        ++lowest;
    uint32_t sum[MAX_WORDS] = {};
    for (int i = 0; i < in_count; ++i) {
        if (0 == in_words[i])
            continue;
        uint32_t row[MAX_WORDS] = {};
        uint64_t carry = 0;
        for (int j = lowest; j < in_otherCount; ++j) {
            const uint64_t p = static_cast<uint64_t>(in_words[i]) * in_other[j] + carry;
            if (i + j >= MAX_WORDS) {
                if (p)
                    LARGE_INTEGER_THROW_OVERFLOW("Multiply");
                continue;
            }
            row[i + j] = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
        if (carry) {
            if (i + in_otherCount >= MAX_WORDS)
                LARGE_INTEGER_THROW_OVERFLOW("Multiply");
            row[i + in_otherCount] = static_cast<uint32_t>(carry);
        }
        uint64_t sumCarry = 0;
        for (int k = i + lowest; k < MAX_WORDS; ++k) {
            const uint64_t t = static_cast<uint64_t>(sum[k]) + row[k] + sumCarry;
            sum[k] = static_cast<uint32_t>(t);
            sumCarry = t >> 32;
        }
        if (sumCarry)
            LARGE_INTEGER_THROW_OVERFLOW("Add");
    }
    memcpy(out_words, sum, sizeof(sum));
    out_count = Normalized(out_words, MAX_WORDS);
}

// Long division by one word from the top word down; returns the remainder.
// out may be the dividend itself; null out skips the quotient.
uint32_t DivideByWord(uint32_t* out_words, unsigned short* out_count, const uint32_t* in_words,
                      unsigned short in_count, uint32_t in_divisor)
{
    uint64_t remainder = 0;
    for (int i = in_count - 1; i >= 0; --i) {
        const uint64_t t = (remainder << 32) | in_words[i];
        if (out_words)
            out_words[i] = static_cast<uint32_t>(t / in_divisor);
        remainder = t % in_divisor;
    }
    if (out_words)
        *out_count = Normalized(out_words, in_count);
    return static_cast<uint32_t>(remainder);
}

// Knuth's algorithm D on 32-bit digits: u (m words) divided by v (n words,
// top word non-zero). Writes m - n + 1 quotient words into q and, when r is
// not null, n remainder words.
void KnuthsDivision(uint32_t* q, uint32_t* r, const uint32_t* u, const uint32_t* v, int m, int n)
{
    if (static_cast<unsigned int>(m) > static_cast<unsigned int>(MAX_WORDS))
        TALVIK_ABORT("Invalid dividend length: %i", m);
    if (static_cast<unsigned int>(n) > static_cast<unsigned int>(MAX_WORDS))
        TALVIK_ABORT("Invalid divisor length: %i", n);
    if (m < n || n <= 0 || 0 == v[n - 1]) {
        if (talvik_trace_mode.load(std::memory_order_relaxed)) {
            talvik_trace(1, __func__, __FILE__, __LINE__,
                         "in_dividendLen=%d in_divisorLen=%d in_divisor[%d - 1]=%u", m, n, n,
                         n > 0 ? v[n - 1] : 0xFFFFFFFFu);
        }
        TALVIK_THROW(InvalidArgumentException(
            SupportError(SI_ERR_INVALID_ARG),
            std::vector<talvik_wstring>{talvik_wstring(FILE_NAME),
                                        NumberConverter::ConvertInt32ToWString(__LINE__)}));
    }
    const uint64_t base = 1ull << 32;
    if (1 == n) {
        uint64_t k = 0;
        for (int j = m - 1; j >= 0; --j) {
            const uint64_t t = (k << 32) | u[j];
            q[j] = static_cast<uint32_t>(t / v[0]);
            k = t % v[0];
        }
        if (r)
            r[0] = static_cast<uint32_t>(k);
        return;
    }
    const int s = __builtin_clz(v[n - 1]);
    uint32_t vn[MAX_WORDS];
    uint32_t un[MAX_WORDS + 1];
    // A shift by 32 would be undefined; with s = 0 the carried bits are 0.
    for (int i = n - 1; i > 0; --i)
        vn[i] = (v[i] << s) | (s ? v[i - 1] >> (32 - s) : 0);
    vn[0] = v[0] << s;
    un[m] = s ? u[m - 1] >> (32 - s) : 0;
    for (int i = m - 1; i > 0; --i)
        un[i] = (u[i] << s) | (s ? u[i - 1] >> (32 - s) : 0);
    un[0] = u[0] << s;

    for (int j = m - n; j >= 0; --j) {
        const uint64_t top = (static_cast<uint64_t>(un[j + n]) << 32) | un[j + n - 1];
        uint64_t qhat = top / vn[n - 1];
        uint64_t rhat = top % vn[n - 1];
        while (qhat >= base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
            --qhat;
            rhat += vn[n - 1];
            if (rhat >= base)
                break;
        }
        int64_t k = 0;
        int64_t t;
        for (int i = 0; i < n; ++i) {
            const uint64_t p = qhat * vn[i];
            t = static_cast<int64_t>(un[i + j]) - k - static_cast<int64_t>(p & 0xFFFFFFFFu);
            un[i + j] = static_cast<uint32_t>(t);
            k = static_cast<int64_t>(p >> 32) - (t >> 32);
        }
        t = static_cast<int64_t>(un[j + n]) - k;
        un[j + n] = static_cast<uint32_t>(t);
        q[j] = static_cast<uint32_t>(qhat);
        if (t < 0) {
            --q[j];
            uint64_t carry = 0;
            for (int i = 0; i < n; ++i) {
                const uint64_t sum = static_cast<uint64_t>(un[i + j]) + vn[i] + carry;
                un[i + j] = static_cast<uint32_t>(sum);
                carry = sum >> 32;
            }
            un[j + n] = static_cast<uint32_t>(un[j + n] + carry);
        }
    }
    if (r) {
        for (int i = 0; i < n - 1; ++i)
            r[i] = (un[i] >> s) | (s ? un[i + 1] << (32 - s) : 0);
        r[n - 1] = un[n - 1] >> s;
    }
}

// The low two words as one 64-bit value (the words above the count are zero).
inline uint64_t Low64(const uint32_t* in_words)
{
    return (static_cast<uint64_t>(in_words[1]) << 32) | in_words[0];
}

// -1, 0 or 1 for two values of equal count.
int CompareEqualLength(const uint32_t* in_a, const uint32_t* in_b, int in_count)
{
    for (int i = in_count - 1; i >= 0; --i) {
        if (in_a[i] != in_b[i])
            return in_a[i] < in_b[i] ? -1 : 1;
    }
    return 0;
}

// Quotient into a zeroed output (or in place for a one-word divisor).
// One word-array form serves all three divisor widths: a 32-bit or 64-bit
// divisor comes as its one or two words (Words64). Quotient and remainder are
// unique, so results and errors are those of a form per width, and the
// short cuts (one machine division, a one-word divisor) stay.
void Divide(uint32_t* out_words, unsigned short& out_count, const uint32_t* in_words,
            unsigned short in_count, const uint32_t* in_divisor, unsigned short in_divisorCount)
{
    if (0 == in_divisorCount)
        LARGE_INTEGER_THROW_ARG_PARAM("Divide");
    if (in_count < in_divisorCount) {
        out_count = 0;
        return;
    }
    if (in_count <= 2) {
        // A dividend of one or two words: one machine division.
        const uint64_t quotient = Low64(in_words) / Low64(in_divisor);
        out_words[0] = static_cast<uint32_t>(quotient);
        out_words[1] = static_cast<uint32_t>(quotient >> 32);
        out_count = Normalized(out_words, 2);
        return;
    }
    if (1 == in_divisorCount) {
        if (1 == in_divisor[0]) {
            CopyWords(out_words, out_count, in_words, in_count);
            return;
        }
        DivideByWord(out_words, &out_count, in_words, in_count, in_divisor[0]);
        return;
    }
    if (in_count == in_divisorCount) {
        const int order = CompareEqualLength(in_words, in_divisor, in_count);
        if (order <= 0) {
            memset(out_words, 0, in_count * sizeof(uint32_t));
            out_words[0] = order == 0 ? 1 : 0;
            out_count = order == 0 ? 1 : 0;
            return;
        }
    }
    uint32_t quotient[MAX_WORDS] = {};
    KnuthsDivision(quotient, nullptr, in_words, in_divisor, in_count, in_divisorCount);
    memcpy(out_words, quotient, sizeof(quotient));
    out_count = Normalized(out_words, in_count);
}

void Modulus(uint32_t* out_words, unsigned short& out_count, const uint32_t* in_words,
             unsigned short in_count, const uint32_t* in_divisor, unsigned short in_divisorCount)
{
    if (0 == in_divisorCount)
        LARGE_INTEGER_THROW_ARG_PARAM("Modulus");
    if (in_count < in_divisorCount) {
        CopyWords(out_words, out_count, in_words, in_count);
        return;
    }
    if (in_count <= 2) {
        const uint64_t remainder = Low64(in_words) % Low64(in_divisor);
        memset(out_words, 0, MAX_WORDS * sizeof(uint32_t));
        out_words[0] = static_cast<uint32_t>(remainder);
        out_words[1] = static_cast<uint32_t>(remainder >> 32);
        out_count = Normalized(out_words, 2);
        return;
    }
    if (1 == in_divisorCount) {
        const uint32_t remainder =
            1 == in_divisor[0] ? 0 : DivideByWord(nullptr, nullptr, in_words, in_count, in_divisor[0]);
        memset(out_words, 0, MAX_WORDS * sizeof(uint32_t));
        out_words[0] = remainder;
        out_count = remainder ? 1 : 0;
        return;
    }
    if (in_count == in_divisorCount) {
        const int order = CompareEqualLength(in_words, in_divisor, in_count);
        if (order < 0) {
            CopyWords(out_words, out_count, in_words, in_count);
            return;
        }
        if (order == 0) {
            memset(out_words, 0, MAX_WORDS * sizeof(uint32_t));
            out_count = 0;
            return;
        }
    }
    uint32_t quotient[MAX_WORDS - 1];
    uint32_t remainder[MAX_WORDS] = {};
    KnuthsDivision(quotient, remainder, in_words, in_divisor, in_count, in_divisorCount);
    memcpy(out_words, remainder, sizeof(remainder));
    out_count = Normalized(out_words, in_divisorCount);
}

// The words of a 64-bit operand, with the count a LargeInteger of it has.
struct Words64 {
    explicit Words64(uint64_t in_value)
        : words{static_cast<uint32_t>(in_value), static_cast<uint32_t>(in_value >> 32)},
          count(static_cast<unsigned short>(words[1] ? 2 : (words[0] ? 1 : 0)))
    {
    }
    uint32_t words[2];
    unsigned short count;
};

}  // namespace

// The const operators work into fresh words and leave both operands as they
// were. operator+= and operator-= work in place: after an overflow of +=, or
// a negative difference of -= that shows only at the end of an equal-length
// subtraction, the object holds an unspecified value, to be assigned to or
// destroyed only. operator-= is left unchanged when the negative result shows
// first: a right operand of more words, or of 32 or 64 bits. operator*=
// copies the finished product in, so a failure leaves it unchanged.
#define LI_RESULT_OF(CALL)          \
    LargeInteger result;            \
    uint32_t words[MAX_WORDS] = {}; \
    unsigned short count = 0;       \
    CALL;                           \
    result = LargeInteger(words, count)

LargeInteger LargeInteger::operator+(const LargeInteger& in_other) const
{
    LI_RESULT_OF(Add(words, count, m_words, m_wordCount, in_other.m_words, in_other.m_wordCount));
    return result;
}

LargeInteger LargeInteger::operator+(const unsigned int& in_other) const
{
    LI_RESULT_OF(Add(words, count, m_words, m_wordCount, static_cast<uint32_t>(in_other)));
    return result;
}

LargeInteger LargeInteger::operator+(const unsigned long long& in_other) const
{
    LI_RESULT_OF(Add(words, count, m_words, m_wordCount, static_cast<uint64_t>(in_other)));
    return result;
}

LargeInteger& LargeInteger::operator+=(const LargeInteger& in_other)
{
    Add(m_words, m_wordCount, m_words, m_wordCount, in_other.m_words, in_other.m_wordCount);
    return *this;
}

LargeInteger& LargeInteger::operator+=(const unsigned int& in_other)
{
    Add(m_words, m_wordCount, m_words, m_wordCount, static_cast<uint32_t>(in_other));
    return *this;
}

LargeInteger& LargeInteger::operator+=(const unsigned long long& in_other)
{
    Add(m_words, m_wordCount, m_words, m_wordCount, static_cast<uint64_t>(in_other));
    return *this;
}

LargeInteger LargeInteger::operator-(const LargeInteger& in_other) const
{
    LI_RESULT_OF(
        Subtract(words, count, m_words, m_wordCount, in_other.m_words, in_other.m_wordCount));
    return result;
}

LargeInteger LargeInteger::operator-(const unsigned int& in_other) const
{
    LI_RESULT_OF(Subtract(words, count, m_words, m_wordCount, static_cast<uint32_t>(in_other)));
    return result;
}

LargeInteger LargeInteger::operator-(const unsigned long long& in_other) const
{
    LI_RESULT_OF(Subtract(words, count, m_words, m_wordCount, static_cast<uint64_t>(in_other)));
    return result;
}

LargeInteger& LargeInteger::operator-=(const LargeInteger& in_other)
{
    Subtract(m_words, m_wordCount, m_words, m_wordCount, in_other.m_words, in_other.m_wordCount);
    return *this;
}

LargeInteger& LargeInteger::operator-=(const unsigned int& in_other)
{
    Subtract(m_words, m_wordCount, m_words, m_wordCount, static_cast<uint32_t>(in_other));
    return *this;
}

LargeInteger& LargeInteger::operator-=(const unsigned long long& in_other)
{
    Subtract(m_words, m_wordCount, m_words, m_wordCount, static_cast<uint64_t>(in_other));
    return *this;
}

LargeInteger LargeInteger::operator*(const LargeInteger& in_other) const
{
    LI_RESULT_OF(
        Multiply(words, count, m_words, m_wordCount, in_other.m_words, in_other.m_wordCount));
    return result;
}

LargeInteger LargeInteger::operator*(const unsigned int& in_other) const
{
    LI_RESULT_OF(Multiply(words, count, m_words, m_wordCount, static_cast<uint32_t>(in_other)));
    return result;
}

LargeInteger LargeInteger::operator*(const unsigned long long& in_other) const
{
    const Words64 other(in_other);
    LI_RESULT_OF(Multiply(words, count, m_words, m_wordCount, other.words, other.count));
    return result;
}

LargeInteger& LargeInteger::operator*=(const LargeInteger& in_other)
{
    return *this = *this * in_other;
}

LargeInteger& LargeInteger::operator*=(const unsigned int& in_other)
{
    return *this = *this * in_other;
}

LargeInteger& LargeInteger::operator*=(const unsigned long long& in_other)
{
    return *this = *this * in_other;
}

LargeInteger LargeInteger::operator/(const LargeInteger& in_other) const
{
    LI_RESULT_OF(
        Divide(words, count, m_words, m_wordCount, in_other.m_words, in_other.m_wordCount));
    return result;
}

LargeInteger LargeInteger::operator/(const unsigned int& in_other) const
{
    const Words64 other(in_other);
    LI_RESULT_OF(Divide(words, count, m_words, m_wordCount, other.words, other.count));
    return result;
}

LargeInteger LargeInteger::operator/(const unsigned long long& in_other) const
{
    const Words64 other(in_other);
    LI_RESULT_OF(Divide(words, count, m_words, m_wordCount, other.words, other.count));
    return result;
}

LargeInteger& LargeInteger::operator/=(const LargeInteger& in_other)
{
    return *this = *this / in_other;
}

LargeInteger& LargeInteger::operator/=(const unsigned int& in_other)
{
    if (0 == in_other)
        LARGE_INTEGER_THROW_ARG_PARAM("Divide");
    if (in_other != 1)
        DivideByWord(m_words, &m_wordCount, m_words, m_wordCount, in_other);
    return *this;
}

LargeInteger& LargeInteger::operator/=(const unsigned long long& in_other)
{
    return *this = *this / in_other;
}

LargeInteger LargeInteger::operator%(const LargeInteger& in_other) const
{
    LI_RESULT_OF(
        Modulus(words, count, m_words, m_wordCount, in_other.m_words, in_other.m_wordCount));
    return result;
}

LargeInteger LargeInteger::operator%(const unsigned int& in_other) const
{
    const Words64 other(in_other);
    LI_RESULT_OF(Modulus(words, count, m_words, m_wordCount, other.words, other.count));
    return result;
}

LargeInteger LargeInteger::operator%(const unsigned long long& in_other) const
{
    const Words64 other(in_other);
    LI_RESULT_OF(Modulus(words, count, m_words, m_wordCount, other.words, other.count));
    return result;
}

LargeInteger& LargeInteger::operator%=(const LargeInteger& in_other)
{
    return *this = *this % in_other;
}

LargeInteger& LargeInteger::operator%=(const unsigned int& in_other)
{
    return *this = *this % in_other;
}

LargeInteger& LargeInteger::operator%=(const unsigned long long& in_other)
{
    return *this = *this % in_other;
}

#undef LI_RESULT_OF

}  // namespace Support
}  // namespace Talvik
