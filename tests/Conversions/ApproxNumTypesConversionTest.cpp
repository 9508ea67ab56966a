/*
 * Checks how float and double values become integers, narrow text and wide text, with the stress
 * on range limits, lost fractions, NaN, infinities and short buffers. The helpers run one
 * conversion with a fresh recording listener and hand back what it posted, so a test compares the
 * post and the written target together. The text helper also fills its buffer with a marker to see
 * where writing stopped. The wide test calls the converter directly, because lengths there are
 * counted in bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ConversionTestSupport.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"

using namespace Talvik::Support;
using namespace conv_test;

namespace {

// The source type is deduced from the argument, so 2147483648.0f tests the float conversion and
// 2147483648.0 the double one. The target is a reference so that a test can see whether a refused
// value left it alone.
template <typename S, typename T>
std::string ToInt(S in_source, T& io_target)
{
    RecordingConversionListener listener;
    ApproxNumTypesConversion::ConvertToInt<S, T>(in_source, io_target, &listener);
    return listener.Only();
}

// Result of one text conversion: the characters found in the buffer, the length the converter
// reported, which can exceed them after a cut, and the post.
struct Text {
    std::string text;
    int32_t length;
    std::string post;
};

// The capacity must stay below 64, since the byte right after it is inspected at the end.
template <TDWType S, bool C, typename V>
Text ToChar(V in_value, int32_t in_capacity)
{
    RecordingConversionListener listener;
    char buffer[64];
    std::memset(buffer, '#', sizeof(buffer));
    // The length goes in as the capacity and comes back as the length of the text.
    int32_t length = in_capacity;
    ApproxNumTypesConversion::ConvertToChar<S, C>(&in_value, 0, buffer, length, &listener);
    Text t{"", length, listener.Only()};
    // Terminated text ends at the first zero byte, other text at the first marker left over. A
    // refused conversion leaves only markers, so both ways give an empty string.
    const char* end = static_cast<const char*>(std::memchr(buffer, C ? '\0' : '#', sizeof(buffer)));
    t.text.assign(buffer, end ? static_cast<size_t>(end - buffer) : 0);
    // The first byte beyond the capacity must still be the marker, which catches a terminator
    // written one too far.
    EXPECT_EQ('#', buffer[in_capacity]);
    return t;
}

}  // namespace

TEST(ApproxToIntTest, EdgeCases)
{
    signed char sc = 0;
    // The range is checked before the fraction is dropped: 127.5 would truncate to 127, yet it is
    // refused as above the range.
    EXPECT_EQ(ABOVE, ToInt(127.5, sc));
    EXPECT_EQ(NONE, ToInt(127.0, sc));
    // Truncation goes toward zero. The argument is 1 when the result is below the source (126.7 to
    // 126) and 0 when it is above it (-126.7 to -126).
    EXPECT_EQ(FractTrunc(1), ToInt(126.7, sc));
    EXPECT_EQ(126, sc);
    EXPECT_EQ(FractTrunc(0), ToInt(-126.7, sc));
    EXPECT_EQ(-126, sc);
    EXPECT_EQ(BELOW, ToInt(-128.5, sc));
    unsigned char uc = 5;
    // Any negative amount is below an unsigned range, even -0.5, but negative zero equals zero and
    // is stored as 0 over the earlier 5.
    EXPECT_EQ(BELOW, ToInt(-0.5, uc));
    EXPECT_EQ(NONE, ToInt(-0.0, uc));
    EXPECT_EQ(0, uc);
    int i = 0;
    EXPECT_EQ(ABOVE, ToInt(2147483648.0f, i));
    EXPECT_EQ(NONE, ToInt(2147483647.0, i));
    EXPECT_EQ(BELOW, ToInt(-2147483649.0, i));
    EXPECT_EQ(NONE, ToInt(-2147483648.0f, i));
    unsigned int u = 0;
    EXPECT_EQ(ABOVE, ToInt(4294967296.0, u));
    EXPECT_EQ(NONE, ToInt(4294967295.0, u));
    long long ll = 0;
    // The largest long long has no exact double; the nearest one is 2^63, already out of range.
    // The largest double that fits is 2^63 - 1024, used below.
    EXPECT_EQ(ABOVE, ToInt(9223372036854775808.0, ll));
    EXPECT_EQ(NONE, ToInt(-9223372036854775808.0, ll));
    EXPECT_EQ(std::numeric_limits<long long>::min(), ll);
    EXPECT_EQ(NONE, ToInt(9223372036854774784.0, ll));
    unsigned long long ull = 0;
    EXPECT_EQ(ABOVE, ToInt(18446744073709551616.0, ull));
    // This is 2^64 - 2048, the largest double below the unsigned limit.
    EXPECT_EQ(NONE, ToInt(18446744073709549568.0, ull));
    // NaN and infinities are refused and the target kept.
    i = 77;
    EXPECT_EQ(UNKNOWN_RANGE, ToInt(std::numeric_limits<double>::quiet_NaN(), i));
    EXPECT_EQ(ABOVE, ToInt(HUGE_VALF, i));
    EXPECT_EQ(BELOW, ToInt(-HUGE_VAL, i));
    EXPECT_EQ(77, i);
}

TEST(ApproxToCharTest, EdgeCases)
{
    // Exponents have at least three digits, and the reported length of 6 leaves out the
    // terminator.
    EXPECT_EQ("1e+015", (ToChar<TDW_SQL_DOUBLE, true>(1e15, 30).text));
    EXPECT_EQ(6, (ToChar<TDW_SQL_DOUBLE, true>(1e15, 30).length));
    // Doubles are written with 15 significant digits, which hides the binary error in 0.1 + 0.2;
    // the REAL case below has 7.
    EXPECT_EQ("0.3", (ToChar<TDW_SQL_DOUBLE, true>(0.1 + 0.2, 30).text));
    EXPECT_EQ("0.333333333333333", (ToChar<TDW_SQL_FLOAT, true>(1.0 / 3, 30).text));
    EXPECT_EQ("0.3333333", (ToChar<TDW_SQL_REAL, true>(1.0f / 3, 30).text));
    EXPECT_EQ("1.5e-020", (ToChar<TDW_C_DOUBLE, false>(1.5e-20, 30).text.substr(0, 8)));
    EXPECT_EQ("-42", (ToChar<TDW_SQL_DOUBLE, true>(-42.0, 30).text));

    // Five bytes hold four characters and the terminator, so "123.456" is cut to "123." while the
    // length still reports the full 7.
    const Text cut = ToChar<TDW_SQL_DOUBLE, true>(123.456, 5);
    EXPECT_EQ("123.", cut.text);
    EXPECT_EQ(7, cut.length);
    EXPECT_EQ(FractTrunc(1), cut.post);
    EXPECT_EQ(FractTrunc(0), (ToChar<TDW_SQL_DOUBLE, true>(-123.456, 6).post));
    // Two characters and a terminator cannot hold the integer part 123, so the value is refused
    // instead of cut.
    EXPECT_EQ(UNKNOWN_RANGE, (ToChar<TDW_SQL_DOUBLE, true>(123.456, 3).post));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(UNKNOWN_RANGE, (ToChar<TDW_SQL_DOUBLE, true>(nan, 3).post));
    EXPECT_EQ("NaN", (ToChar<TDW_SQL_DOUBLE, true>(nan, 4).text));
    EXPECT_EQ("-INFINITY", (ToChar<TDW_SQL_REAL, true>(-HUGE_VALF, 20).text));
    // Without a terminator the eight letters fill a capacity of eight exactly.
    EXPECT_EQ("INFINITY", (ToChar<TDW_C_DOUBLE, false>(HUGE_VAL, 8).text.substr(0, 8)));
}

// Exponent text is written whole or refused with 22003: a cut mantissa
// would be another number.
TEST(ApproxToCharTest, ExponentIsNeverCut)
{
    EXPECT_EQ(UNKNOWN_RANGE, (ToChar<TDW_C_DOUBLE, false>(1e20, 3).post));
    EXPECT_EQ("1e+020", (ToChar<TDW_C_DOUBLE, false>(1e20, 6).text.substr(0, 6)));
    // The text has 11 characters, so 12 bytes are the least that hold it with its terminator; 11
    // are refused.
    const Text whole = ToChar<TDW_SQL_DOUBLE, true>(1.2345e20, 12);
    EXPECT_EQ("1.2345e+020", whole.text);
    EXPECT_EQ("", whole.post);
    EXPECT_EQ(11, whole.length);
    EXPECT_EQ(UNKNOWN_RANGE, (ToChar<TDW_SQL_DOUBLE, true>(1.2345e20, 11).post));
    EXPECT_EQ(UNKNOWN_RANGE, (ToChar<TDW_SQL_DOUBLE, true>(1.2345e20, 8).post));
    EXPECT_EQ(UNKNOWN_RANGE, (ToChar<TDW_SQL_DOUBLE, true>(-1.2345e20, 9).post));
    // "-1.2345e-020" has 12 characters, so capacities 0 to 12 are refused and 13 is the first that
    // works.
    for (int32_t c = 0; c < 14; ++c) {
        const Text t = ToChar<TDW_SQL_DOUBLE, true>(-1.2345e-20, c);
        if (c < 13) {
            EXPECT_EQ(UNKNOWN_RANGE, t.post) << c;
            continue;
        }
        EXPECT_EQ("-1.2345e-020", t.text);
    }
}

TEST(ApproxToWCharTest, UnitsAndCuts)
{
    RecordingConversionListener listener;
    char16_t buffer[32];
    const double value = 123.456;
    // Capacity and length are in bytes here: 64 bytes are 32 UTF-16 units.
    int32_t length = 64;
    ApproxNumTypesConversion::ConvertToWChar<TDW_SQL_DOUBLE, true>(&value, 0, buffer, length,
                                                                   ENC_UTF_16LE, &listener);
    EXPECT_TRUE(listener.Empty());
    EXPECT_EQ(14, length);
    EXPECT_EQ(u"123.456", std::u16string(buffer));
    // Ten bytes hold four units and a terminator. After the cut the length is the 8 bytes of
    // "123.", unlike the narrow conversion, which reports the full length.
    length = 10;
    ApproxNumTypesConversion::ConvertToWChar<TDW_SQL_DOUBLE, true>(&value, 0, buffer, length,
                                                                   ENC_UTF_16LE, &listener);
    EXPECT_EQ(FractTrunc(1), listener.Only());
    EXPECT_EQ(8, length);
    EXPECT_EQ(u"123.", std::u16string(buffer));
    const float single = 1.5f;
    // With no buffer and no capacity the call still reports the size needed: three characters of
    // four bytes each.
    length = 0;
    ApproxNumTypesConversion::ConvertToWChar<TDW_C_FLOAT, false>(&single, 0, nullptr, length,
                                                                 ENC_UTF_32LE, &listener);
    EXPECT_EQ(12, length);
}
