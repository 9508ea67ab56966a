// Number sources against PostgreSQL 15: generated numeric values (up to 38
// digits, scales -5 to 30) into SQL_C_CHAR and UTF-16 SQL_C_WCHAR with the
// leading zero kept equal the server's x::text, and a cut text is its
// prefix; integers of every width equal the server's text of the number.
#include <gtest/gtest.h>

#include <random>

#include "../Conversions/ServerQuery.h"
#include "FunctorTestKit.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

using namespace functor_test;

namespace {

struct Generated {
    std::string literal;  // the server's input: digits and an exponent
    TDWExactNumericType value;
};

std::vector<Generated> NumericValues(std::mt19937& io_random, size_t in_count)
{
    std::vector<Generated> values;
    while (values.size() < in_count) {
        const size_t digits = 1 + io_random() % 38;
        const bool negative = io_random() % 2 == 0;
        // Leading and trailing zeros now and then, and zero itself at some
        // scales.
        const bool zero = io_random() % 25 == 0;
        std::string text;
        for (size_t i = 0; i < digits; ++i)
            text += static_cast<char>(zero ? '0' : '0' + io_random() % 10);
        const int scale = static_cast<int>(io_random() % 36) - 5;
        // The magnitude held as it is, trailing zeros included.
        const LargeInteger magnitude(text.data(), static_cast<int>(text.size()));
        const TDWExactNumericType value(magnitude.GetWords(), magnitude.GetWordCount(), scale,
                                        static_cast<short>(negative ? -1 : 1));
        values.push_back({(negative ? "-" : "") + text + "e" + std::to_string(-scale), value});
    }
    return values;
}

// The text of one value through NUMERIC into SQL_C_CHAR or SQL_C_WCHAR with
// a buffer of in_length bytes (UTF-16: two per character), narrowed back.
std::string Text(TDWType in_target, const TDWExactNumericType& in_value, int32_t in_length,
                 std::string& out_posts)
{
    FunctorConfig config;
    config.keepLeadingZero = true;
    config.targetEncoding = ENC_UTF_16LE;
    GuardedBuffer buffer(static_cast<size_t>(in_length));
    RecordingListener listener;
    int32_t length = in_length;
    FindPair(TDW_SQL_NUMERIC, in_target)(config, &in_value, 0, buffer.Data(), length, listener);
    EXPECT_TRUE(buffer.Intact());
    out_posts = listener.Joined();
    if (out_posts.find("22003") != std::string::npos)
        return "";
    std::string text;
    const int32_t unit = in_target == TDW_C_WCHAR ? 2 : 1;
    for (int32_t at = 0; at < length; at += unit)
        text += static_cast<char>(buffer.Data()[at]);
    EXPECT_EQ(0, buffer.Data()[length]);
    return text;
}

}  // namespace

TEST(NumberServerOracleTest, ExactTextIsTheServersText)
{
    std::mt19937 random(5150);
    const std::vector<Generated> values = NumericValues(random, 1500);
    std::vector<std::string> literals;
    for (const Generated& g : values)
        literals.push_back(g.literal);
    const std::vector<std::string> server = conv_test::ServerValues(literals, "x::numeric::text");
    ASSERT_EQ(values.size(), server.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& want = server[i];
        SCOPED_TRACE(literals[i] + " -> " + want);
        for (TDWType target : {TDW_C_CHAR, TDW_C_WCHAR}) {
            const int32_t unit = target == TDW_C_WCHAR ? 2 : 1;
            std::string posts;
            EXPECT_EQ(want, Text(target, values[i].value, 100 * unit, posts));
            EXPECT_EQ("-", posts);
            // A cut text is a prefix of the server's, cut only in the fraction
            // (a leading zero before the point may go, never a digit of the
            // whole part); a value below 1 may keep only its sign, or nothing.
            const size_t point = want.find('.');
            const size_t whole = point == std::string::npos ? want.size() : point;
            const bool zero = values[i].value.IsZero();
            const bool belowOne = !zero && want.compare(want[0] == '-' ? 1 : 0, 2, "0.") == 0;
            const size_t required = belowOne ? whole - 1 : whole;
            const size_t room = random() % (want.size() + 1);
            const std::string cut =
                Text(target, values[i].value, static_cast<int32_t>(room + 1) * unit, posts);
            // The characters a cut keeps: the room, less one when the room ends
            // right after the sign and the whole digits (so a kept leading 0 of
            // a value below 1 keeps its point). A zero keeps its point.
            const size_t kept = !zero && room == required + 1 ? room - 1 : room;
            if (room >= want.size()) {
                EXPECT_EQ(want, cut);
                EXPECT_EQ("-", posts);
            } else if (room < required ||
                       (!belowOne && want.find_first_of("0123456789") >= kept)) {
                EXPECT_EQ("22003/2", posts) << room;
            } else {
                EXPECT_EQ("01004", posts) << room;
                EXPECT_EQ(want.substr(0, kept), cut) << room;
            }
        }
    }
}

namespace {

template <typename T>
std::vector<T> IntegerValues(std::mt19937_64& io_random)
{
    std::vector<T> values = {std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), 0};
    while (values.size() < 200)
        values.push_back(static_cast<T>(io_random() >> (io_random() % 64)));
    return values;
}

template <TDWType S, typename T>
void CheckIntegerText(std::mt19937_64& io_random)
{
    const std::vector<T> values = IntegerValues<T>(io_random);
    // The server reads each number with leading zeros and a plus sign.
    std::vector<std::string> literals;
    for (T v : values) {
        const std::string digits = std::to_string(v);
        literals.push_back(v < 0 ? "-00" + digits.substr(1) : "+00" + digits);
    }
    const std::vector<std::string> server = conv_test::ServerValues(literals, "x::numeric::text");
    ASSERT_EQ(values.size(), server.size());
    for (size_t i = 0; i < values.size(); ++i) {
        for (TDWType target : {TDW_C_CHAR, TDW_C_WCHAR}) {
            FunctorConfig config;
            config.targetLength = 64;
            char buffer[64];
            RecordingListener listener;
            int32_t length = 64;
            FindPair(S, target)(config, &values[i], 0, buffer, length, listener);
            EXPECT_EQ("-", listener.Joined());
            std::string text;
            const int32_t unit = target == TDW_C_WCHAR ? 2 : 1;
            for (int32_t at = 0; at < length; at += unit)
                text += buffer[at];
            EXPECT_EQ(server[i], text) << S << " " << literals[i];
        }
    }
}

}  // namespace

TEST(NumberServerOracleTest, IntegerTextIsTheServersText)
{
    std::mt19937_64 random(6160);
    CheckIntegerText<TDW_SQL_STINYINT, signed char>(random);
    CheckIntegerText<TDW_SQL_UTINYINT, unsigned char>(random);
    CheckIntegerText<TDW_SQL_SSMALLINT, short>(random);
    CheckIntegerText<TDW_SQL_USMALLINT, unsigned short>(random);
    CheckIntegerText<TDW_SQL_SINTEGER, int>(random);
    CheckIntegerText<TDW_SQL_UINTEGER, unsigned int>(random);
    CheckIntegerText<TDW_SQL_SBIGINT, long long>(random);
    CheckIntegerText<TDW_SQL_UBIGINT, unsigned long long>(random);
}
