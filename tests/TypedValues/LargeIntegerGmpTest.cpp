// LargeInteger against GMP: random operands of 0 to 14 words, biased to the
// boundary words, through every operator and operand width. A result must
// equal GMP's, or be the documented error exactly when the true result does
// not fit (2^448 or more, negative, division by zero); every result must be
// normalised.
#include <gmp.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "ValueTestUtil.h"

using namespace Talvik::Support;
using namespace value_test;

namespace {

// Owns one GMP integer from construction to destruction, so a check that returns early releases it
// too.
class Mpz {
public:
    Mpz() { mpz_init(m_value); }
    explicit Mpz(const LargeInteger& in_value)
    {
        mpz_init(m_value);
        // The -1 says that the least significant word comes first, and the zeros after the word
        // size mean native byte order and no unused bits. A value without words imports as 0.
        mpz_import(m_value, in_value.GetWordCount(), -1, sizeof(uint32_t), 0, 0,
                   in_value.GetWords());
    }
    explicit Mpz(unsigned long long in_value)
    {
        mpz_init(m_value);
        // The number is split into 32-bit words because GMP's own setter takes an unsigned long,
        // which has only 32 bits on some platforms.
        const uint32_t words[2] = {static_cast<uint32_t>(in_value),
                                   static_cast<uint32_t>(in_value >> 32)};
        mpz_import(m_value, 2, -1, sizeof(uint32_t), 0, 0, words);
    }
    // A copied mpz_t would point to the same storage as the original, and both destructors would
    // free it.
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    ~Mpz() { mpz_clear(m_value); }
    mpz_ptr get() { return m_value; }
    mpz_srcptr get() const { return m_value; }

private:
    mpz_t m_value;
};

// Words with the values where carries, borrows and trial digits go wrong.
class Operands {
public:
    explicit Operands(uint64_t in_seed) : m_random(in_seed) {}

    LargeInteger Large()
    {
        const int count = static_cast<int>(m_random() % 15);
        unsigned int words[14] = {};
        for (int i = 0; i < count; ++i)
            words[i] = Word();
        // The top word must not be zero, or the operand would be shorter than the drawn count. The
        // replacement lies between 1 and 0xFFFFFFFE. A count of 0 gives the value zero.
        if (count > 0 && 0 == words[count - 1])
            words[count - 1] = 1 + static_cast<unsigned int>(m_random() % 0xFFFFFFFEu);
        return LargeInteger(words, static_cast<unsigned short>(count));
    }

    uint32_t Word()
    {
        static const uint32_t kBoundary[] = {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u,
                                             0xFFFFFFFEu, 0xFFFFFFFFu, 1000000000u};
        // About half of the words come from the table and the rest are uniformly random. A uniform
        // draw alone would almost never produce a boundary word.
        if (m_random() % 2)
            return kBoundary[m_random() % (sizeof kBoundary / sizeof kBoundary[0])];
        return static_cast<uint32_t>(m_random());
    }

    uint64_t Word64() { return (static_cast<uint64_t>(Word()) << 32) | Word(); }

    // A divisor sharing the dividend's top words now and then, so that the
    // trial digits sit at their limits.
    LargeInteger Near(const LargeInteger& in_value)
    {
        // Two times out of three, and for values of fewer than two words, the divisor is
        // independent of the dividend.
        if (in_value.GetWordCount() < 2 || m_random() % 3)
            return Large();
        // At least one word is left. With 5 words and a drop of 2, words 2 to 4 become the
        // divisor, and its lowest word is then replaced, so it is close to the dividend's top part
        // without matching it. When a single word is left the replacement may make the whole value
        // zero, which callers must expect.
        const int drop = static_cast<int>(m_random() % in_value.GetWordCount());
        const int count = in_value.GetWordCount() - drop;
        unsigned int words[14] = {};
        for (int i = 0; i < count; ++i)
            words[i] = in_value.GetWords()[i + drop];
        words[0] = Word();
        return LargeInteger(words, static_cast<unsigned short>(count));
    }

    std::mt19937_64& Random() { return m_random; }

private:
    std::mt19937_64 m_random;
};

// The order matters: the values index the table of names below, and the random test loops from ADD
// to MODULUS.
enum Op { ADD, SUBTRACT, MULTIPLY, DIVIDE, MODULUS };
const char* const kOpNames[] = {"+", "-", "*", "/", "%"};

// The exact result, or false when the operation must fail.
bool Expected(Op in_op, const Mpz& in_a, const Mpz& in_b, Mpz& out_result)
{
    switch (in_op) {
    case ADD: mpz_add(out_result.get(), in_a.get(), in_b.get()); break;
    case SUBTRACT: mpz_sub(out_result.get(), in_a.get(), in_b.get()); break;
    case MULTIPLY: mpz_mul(out_result.get(), in_a.get(), in_b.get()); break;
    case DIVIDE:
    case MODULUS:
        // This must come before the division, since GMP itself stops the program on a zero
        // divisor.
        if (0 == mpz_sgn(in_b.get()))
            return false;
        if (DIVIDE == in_op)
            mpz_tdiv_q(out_result.get(), in_a.get(), in_b.get());
        else
            mpz_tdiv_r(out_result.get(), in_a.get(), in_b.get());
        break;
    }
    // The largest value has 14 words of 32 bits, hence 448 bits. A negative result can come from
    // subtraction alone, because the operands are never negative.
    return mpz_sgn(out_result.get()) >= 0 && mpz_sizeinbase(out_result.get(), 2) <= 448;
}

// The message key each failing operation documents.
const char* ErrorKey(Op in_op)
{
    // Sums and products fail by growing too large. A difference below zero and a zero divisor
    // count as bad arguments instead.
    return ADD == in_op || MULTIPLY == in_op ? "TDWNumericArithmeticError" : "InvalidArgumentParam";
}

// The right operand keeps its own type, so LargeInteger and the 32-bit and 64-bit integers each
// reach the operator for that width.
template <typename R>
LargeInteger Apply(Op in_op, const LargeInteger& in_a, const R& in_b, bool in_compound)
{
    if (in_compound) {
        // Compound operators change their left side, so they work on a copy and the caller's
        // operand stays intact.
        LargeInteger x(in_a);
        switch (in_op) {
        case ADD: x += in_b; break;
        case SUBTRACT: x -= in_b; break;
        case MULTIPLY: x *= in_b; break;
        case DIVIDE: x /= in_b; break;
        case MODULUS: x %= in_b; break;
        }
        return x;
    }
    switch (in_op) {
    case ADD: return in_a + in_b;
    case SUBTRACT: return in_a - in_b;
    case MULTIPLY: return in_a * in_b;
    case DIVIDE: return in_a / in_b;
    case MODULUS: return in_a % in_b;
    }
    return LargeInteger();
}

template <typename R>
::testing::AssertionResult Check(Op in_op, const LargeInteger& in_a, const R& in_b, const Mpz& in_mb,
                                 bool in_compound)
{
    // The expected result is worked out first, so the code below knows whether an error is the
    // right outcome.
    const Mpz ma(in_a);
    Mpz expected;
    const bool fits = Expected(in_op, ma, in_mb, expected);
    // With a null buffer GMP allocates the text, and the caller has to free it.
    char* bText = mpz_get_str(nullptr, 10, in_mb.get());
    const std::string what = Str(in_a) + " " + kOpNames[in_op] + " " + bText +
                             (in_compound ? " (compound)" : "");
    free(bText);
    try {
        const LargeInteger result = Apply(in_op, in_a, in_b, in_compound);
        if (!fits)
            return ::testing::AssertionFailure() << what << ": no error";
        // This has to be checked on the result itself: importing it into GMP drops leading zero
        // words, so the comparison below would not notice them.
        if (!IsNormalised(result))
            return ::testing::AssertionFailure() << what << ": " << IsNormalised(result).message();
        const Mpz got(result);
        if (mpz_cmp(got.get(), expected.get()) != 0)
            return ::testing::AssertionFailure() << what << ": got " << Str(result);
    } catch (const ErrorException& e) {
        if (fits)
            return ::testing::AssertionFailure() << what << ": unexpected " << tdw_test::U8(e.ToString());
        // An error that was due must also carry the right key, so a failure for some other reason
        // does not pass.
        if (tdw_test::U8(e.GetMessageKeyOrText()) != ErrorKey(in_op))
            return ::testing::AssertionFailure() << what << ": key " << tdw_test::U8(e.GetMessageKeyOrText());
    }
    return ::testing::AssertionSuccess();
}

TEST(LargeIntegerGmp, RandomOperandsAgree)
{
    // The fixed seed repeats the same operands on each run, and the messages name seed and round
    // to find a failing case again.
    const uint64_t seed = 20261217;
    Operands operands(seed);
    const int rounds = 20000;
    for (int round = 0; round < rounds; ++round) {
        const LargeInteger a = operands.Large();
        const LargeInteger b = (round % 2) ? operands.Near(a) : operands.Large();
        const uint32_t b32 = operands.Word();
        const unsigned long long b64 = operands.Word64();
        const Mpz mb(b);
        const Mpz mb32(static_cast<unsigned long long>(b32));
        const Mpz mb64(static_cast<unsigned long long>(b64));
        for (int op = ADD; op <= MODULUS; ++op) {
            // The form changes every two rounds and the kind of divisor every round, so four
            // consecutive rounds cover all four combinations of near or independent divisor and
            // plain or compound operator.
            const bool compound = (round / 2) % 2;
            const Op o = static_cast<Op>(op);
            ASSERT_TRUE(Check(o, a, b, mb, compound)) << "seed " << seed << " round " << round;
            ASSERT_TRUE(Check(o, a, b32, mb32, compound)) << "round " << round;
            ASSERT_TRUE(Check(o, a, b64, mb64, compound)) << "round " << round;
        }
    }
}

// Products and quotients whose operands fill the whole range, so that every
// divisor length meets every dividend length.
TEST(LargeIntegerGmp, QuotientTimesDivisorPlusRemainder)
{
    Operands operands(7);
    for (int round = 0; round < 20000; ++round) {
        const LargeInteger a = operands.Large();
        const LargeInteger b = operands.Near(a);
        // Both Large and Near can produce zero, which has no quotient.
        if (b.IsZero())
            continue;
        const LargeInteger q = a / b;
        const LargeInteger r = a % b;
        // A remainder below the divisor together with the identity in the next line fixes quotient
        // and remainder uniquely. Rebuilding the dividend cannot overflow, as it ends at a itself.
        ASSERT_TRUE(r < b);
        ASSERT_EQ(q * b + r, a) << Str(a) << " / " << Str(b);
        // The text goes back to the same value, and GMP prints it alike.
        const Mpz ma(a);
        char* text = mpz_get_str(nullptr, 10, ma.get());
        ASSERT_EQ(Str(a), text);
        free(text);
        ASSERT_EQ(Dec(Str(a)), a);
    }
}

// Digit text of every length from 1 to 135 (each count of nine-digit groups,
// each length of the leftmost group), leading zeros, runs of nines and zeros,
// and values beside 2^448: the words GMP reads from the same text, or the
// overflow error, with the previous value kept, exactly when it is 2^448 or
// more.
TEST(LargeIntegerGmp, DigitTextAgrees)
{
    std::mt19937_64 random(448);
    Mpz limit;
    mpz_ui_pow_ui(limit.get(), 2, 448);
    char* limitText = mpz_get_str(nullptr, 10, limit.get());
    const std::string twoTo448(limitText);
    free(limitText);
    std::vector<std::string> texts;
    for (int length = 1; length <= 135; ++length) {
        for (int round = 0; round < 40; ++round) {
            std::string text(length, '0');
            const int kind = round % 4;
            for (char& c : text) {
                const int digit = static_cast<int>(random() % 10);
                // Kind 1 turns the digits 0 to 6 into nines, so about eight in ten are nines. Kind
                // 2 turns them into zeros in the same way, and the other kinds stay uniform.
                c = static_cast<char>('0' + (kind == 1 ? (digit < 7 ? 9 : digit)
                                             : kind == 2 ? (digit < 7 ? 0 : digit) : digit));
            }
            // A random stretch at the front is replaced by a run of zeros whose length is drawn
            // separately, so the text can shrink or grow. That is why it is cut back to 135 below.
            if (kind == 3 && length > 1)
                text.replace(0, random() % length, std::string(random() % length, '0'));
            texts.push_back(text.substr(0, 135));
        }
        texts.push_back(std::string(length, '9'));
        // All zeros but for a final 1: the value is 1 at any length, so leading groups of zeros
        // must not add words.
        texts.push_back(std::string(length - 1, '0') + "1");
    }
    // 2^448 - 1, 2^448 and 2^448 + 1, and the 135-digit texts around them.
    Mpz near;
    for (int delta = -2; delta <= 2; ++delta) {
        mpz_set(near.get(), limit.get());
        // The GMP calls take an unsigned amount, so the sign of the offset decides between
        // subtracting and adding.
        if (delta < 0)
            mpz_sub_ui(near.get(), near.get(), static_cast<unsigned long>(-delta));
        else
            mpz_add_ui(near.get(), near.get(), static_cast<unsigned long>(delta));
        char* text = mpz_get_str(nullptr, 10, near.get());
        texts.push_back(text);
        free(text);
    }
    // 2^448 has 135 digits. Its first 134 behind a zero also make 135 characters, but with about a
    // tenth of the value, so this text must be accepted: the length alone does not decide.
    texts.push_back("0" + twoTo448.substr(0, 134));

    // A nonzero value of several words, so that a failed parse that had already overwritten part
    // of it would show in the final comparison.
    const LargeInteger previous = Pow2(100) + 7u;
    for (const std::string& text : texts) {
        Mpz expected;
        ASSERT_EQ(0, mpz_set_str(expected.get(), text.c_str(), 10)) << text;
        const bool fits = mpz_sizeinbase(expected.get(), 2) <= 448;
        LargeInteger value = previous;
        try {
            value.FromString(text.data(), static_cast<int>(text.size()));
            ASSERT_TRUE(fits) << text << ": no error";
            ASSERT_TRUE(IsNormalised(value)) << text;
            const Mpz got(value);
            ASSERT_EQ(0, mpz_cmp(got.get(), expected.get())) << text << ": got " << Str(value);
        } catch (const SupportException& e) {
            ASSERT_FALSE(fits) << text << ": " << tdw_test::U8(e.ToString());
            ASSERT_EQ("TDWNumericArithmeticError", tdw_test::U8(e.GetMessageKeyOrText()));
            ASSERT_EQ(previous, value) << text;
        }
    }
}

}  // namespace
