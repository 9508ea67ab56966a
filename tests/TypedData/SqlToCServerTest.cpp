// The C CHAR text of dates, times, timestamps and GUIDs, made by the SQL-to-C
// converters, against PostgreSQL 15: each text is accepted as a literal of
// its type and equals the value the server builds from the same fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "SqlToCConverterKit.h"
#include "TestEnv.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

using namespace Talvik::Support;
using namespace tdw_test;

namespace {

// Builds SQL values from random or limit fields, converts each to C CHAR text and lets PostgreSQL
// compare that text with the value made from the same fields. Text runs one value through the
// converter table; the tests gather the results as rows of two SQL expressions, and ExpectAllEqual
// sends a whole batch in one query, so the server decides equality. The generator has a fixed
// seed, and gtest makes a new fixture for each test, so every run of a test draws the same values;
// adding or moving a draw changes all that follow it.
class SqlToCServerTest : public ::testing::Test {
protected:
    // The C CHAR text of the source's value.
    std::string Text(Source& io_source)
    {
        Target target(m_env.m_cMeta, 0, 64);
        // The cell is looked up by the type in the source's own metadata. The builder also reads
        // that metadata here, so a precision must be set before Text is called.
        AutoPtr<ISqlToCConverter> c = m_table.At(io_source.meta->GetTDWType(), TDW_C_CHAR)(
            *io_source.meta, target.Meta(), nullptr);
        AutoPtr<ConversionResult> r(c->Convert(*io_source.data, target.data));
        EXPECT_EQ(CheckedState(r.Get()), "");
        // The string is cut at the length the converter reports, not at a terminator, so a wrong
        // length also shows up as a wrong literal.
        return std::string(reinterpret_cast<const char*>(target.Bytes()),
                           static_cast<size_t>(target.data.GetConvertedLength()));
    }

    // Runs "SELECT count(*), count(*) FILTER (WHERE a = b) FROM (VALUES rows)
    // v(a, b)" and expects every row equal.
    void ExpectAllEqual(const std::string& in_rows, int in_count)
    {
        plenth_test::PgServer& server = plenth_test::SharedPgServer();
        // A failed ASSERT leaves only this helper; the calling test goes on to its next batch.
        ASSERT_TRUE(server.Running()) << server.Error();
        std::string out;
        // The first count shows that no row was lost, the second that each one matched: 400 good
        // rows print "400 400". A NULL comparison is not counted as equal. One text the server
        // cannot read as a literal fails the whole statement, and the start of its message is then
        // shown.
        ASSERT_EQ(server.Psql("SELECT count(*) || ' ' || count(*) FILTER (WHERE a = b) FROM (VALUES " +
                                  in_rows + ") v(a, b)",
                              &out),
                  0)
            << out.substr(0, 600);
        // Only the first output line counts, cut at CR or LF so that either line ending works.
        EXPECT_EQ(out.substr(0, out.find_first_of("\r\n")),
                  std::to_string(in_count) + " " + std::to_string(in_count));
    }

    ConverterEnvironment m_env;
    FilledSqlToCTable m_table;
    std::mt19937 m_rng{20261217};
};

TEST_F(SqlToCServerTest, DatesTimesAndTimestampsAreLiteralsOfTheirValue)
{
    const int N = 400;
    Source date = m_env.MakeSource(62);
    Source time = m_env.MakeSource(63);
    Source stamp = m_env.MakeSource(64);
    time.meta->SetPrecision(6);
    stamp.meta->SetPrecision(6);
    std::ostringstream dates, times, stamps;
    for (int i = 0; i < N; ++i) {
        const int y = 1 + static_cast<int>(m_rng() % 9999), mo = 1 + static_cast<int>(m_rng() % 12);
        // Days stop at 28, which exists in every month, so any year and month drawn make a valid
        // date.
        const int d = 1 + static_cast<int>(m_rng() % 28), h = static_cast<int>(m_rng() % 24);
        const int mi = static_cast<int>(m_rng() % 60), s = static_cast<int>(m_rng() % 60);
        // Every fourth row has no fraction, so whole seconds are covered too; those rows take one
        // draw fewer.
        const int us = (i % 4 == 0) ? 0 : static_cast<int>(m_rng() % 1000000);
        date.As<TDWDate>() = TDWDate(static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d));
        // The fraction field is in nanoseconds: 42 microseconds become 42000.
        time.As<TDWTime>() = TDWTime(static_cast<uint16_t>(h), static_cast<uint16_t>(mi),
                                     static_cast<uint16_t>(s), static_cast<uint32_t>(us) * 1000u);
        stamp.As<TDWTimestamp>() =
            TDWTimestamp(static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d),
                         static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(s),
                         static_cast<uint32_t>(us) * 1000u);
        char seconds[32];
        // The zero padding keeps the place value: 5 s and 42 us give 5.000042, where plain digits
        // would give 5.42.
        std::snprintf(seconds, sizeof seconds, "%d.%06d", s, us);
        const char* sep = i ? "," : "";
        // The left side is the converter's text, the right side is built from integers, so the
        // expected value never passes through date parsing.
        dates << sep << "('" << Text(date) << "'::date, make_date(" << y << "," << mo << "," << d << "))";
        times << sep << "('" << Text(time) << "'::time, make_time(" << h << "," << mi << "," << seconds
              << "))";
        stamps << sep << "('" << Text(stamp) << "'::timestamp, make_timestamp(" << y << "," << mo << ","
               << d << "," << h << "," << mi << "," << seconds << "))";
    }
    ExpectAllEqual(dates.str(), N);
    ExpectAllEqual(times.str(), N);
    ExpectAllEqual(stamps.str(), N);
}

TEST_F(SqlToCServerTest, GuidsAreLiteralsOfTheirValue)
{
    const int N = 400;
    Source guid = m_env.MakeSource(78);
    std::ostringstream rows;
    for (int i = 0; i < N; ++i) {
        unsigned char tail[8];
        for (unsigned char& b : tail)
            b = static_cast<unsigned char>(m_rng());
        const uint32_t d1 = m_rng();
        const uint16_t d2 = static_cast<uint16_t>(m_rng()), d3 = static_cast<uint16_t>(m_rng());
        guid.As<TDWGuid>() = TDWGuid(d1, d2, d3, tail);
        char original[40];
        // The first three fields are printed as numbers and the tail byte by byte, so a text with
        // swapped bytes in any field would differ. The 36 characters and the terminator fit in 40.
        std::snprintf(original, sizeof original, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                      d1, d2, d3, tail[0], tail[1], tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
        rows << (i ? "," : "") << "('" << Text(guid) << "'::uuid, '" << original << "'::uuid)";
    }
    ExpectAllEqual(rows.str(), N);
}

}  // namespace

namespace {

// Decimal digits as little-endian 32-bit words.
std::vector<unsigned int> Words(const std::string& in_digits)
{
    // Starting with one zero word means an empty string still yields a valid zero.
    std::vector<unsigned int> words(1, 0);
    for (char c : in_digits) {
        uint64_t carry = static_cast<uint64_t>(c - '0');
        for (unsigned int& w : words) {
            // Each digit multiplies the whole number by 10 and adds itself, lowest word first. The
            // product fits in 64 bits and the carry is at most 9. For "4294967296" the last step
            // is 429496729 * 10 + 6 = 2^32, which leaves word 0 and carry 1, so the result is {0,
            // 1}.
            const uint64_t v = static_cast<uint64_t>(w) * 10 + carry;
            w = static_cast<unsigned int>(v);
            carry = v >> 32;
        }
        if (carry)
            words.push_back(static_cast<unsigned int>(carry));
    }
    return words;
}

}  // namespace

TEST_F(SqlToCServerTest, NumberTextIsALiteralOfTheValue)
{
    std::ostringstream exact, approx, real;
    int exactCount = 0;
    auto addExact = [&](const std::string& in_text, const std::string& in_original) {
        // The cast binds tighter than the minus, so -128::numeric is -(128::numeric), the same
        // value. Numeric equality ignores trailing zeros, so 1.50 matches 1.5.
        exact << (exactCount++ ? "," : "") << "('" << in_text << "'::numeric, " << in_original << "::numeric)";
    };
    // The integer limits of every width.
    auto integer = [&](int in_type, auto in_value) {
        Source s = m_env.MakeSource(in_type);
        // The type of the argument selects the storage that is written, so the casts at the calls
        // below must match the SQL type number.
        s.As<decltype(in_value)>() = in_value;
        addExact(Text(s), std::to_string(+in_value));
    };
    for (int sign : {0, 1}) {
        integer(51, static_cast<int8_t>(sign ? INT8_MIN : INT8_MAX));
        integer(52, static_cast<uint8_t>(sign ? 0 : UINT8_MAX));
        integer(53, static_cast<int16_t>(sign ? INT16_MIN : INT16_MAX));
        integer(54, static_cast<uint16_t>(sign ? 0 : UINT16_MAX));
        integer(55, static_cast<int32_t>(sign ? INT32_MIN : INT32_MAX));
        integer(56, static_cast<uint32_t>(sign ? 0u : UINT32_MAX));
        integer(57, static_cast<int64_t>(sign ? INT64_MIN : INT64_MAX));
        integer(58, static_cast<uint64_t>(sign ? 0 : UINT64_MAX));
    }
    // NUMERIC values of up to 38 digits at scales 0 to 38.
    Source numeric = m_env.MakeSource(49);
    for (int i = 0; i < 300; ++i) {
        const int digits = 1 + static_cast<int>(m_rng() % 38);
        // The scale never exceeds the digit count, and the first digit is never 0, so the value
        // has exactly the drawn number of digits and is never a negative zero.
        const int scale = static_cast<int>(m_rng() % (digits + 1));
        std::string d;
        for (int k = 0; k < digits; ++k)
            d += static_cast<char>('0' + (k == 0 ? 1 + m_rng() % 9 : m_rng() % 10));
        const bool negative = m_rng() % 2;
        const std::vector<unsigned int> w = Words(d);
        numeric.As<TDWExactNumericType>() = TDWExactNumericType(
            w.data(), static_cast<unsigned short>(w.size()), scale, static_cast<short>(negative ? -1 : 1));
        std::string original = d;
        // "12345" becomes "123.45" at scale 2, ".12345" at scale 5 and "12345." at scale 0; the
        // server reads all three forms.
        original.insert(original.size() - static_cast<size_t>(scale), ".");
        addExact(Text(numeric), (negative ? "-" : "") + original);
    }
    // Doubles and reals of as many significant digits as their text keeps:
    // 15 and 7, fewer below 1 where the text has 15 and 7 decimals.
    Source dbl = m_env.MakeSource(61);
    Source flt = m_env.MakeSource(59);
    auto number = [&](int in_digits) {
        const int exponent = static_cast<int>(m_rng() % 61) - 30;
        int significant = in_digits;
        // With 15 digits and exponent -3, 13 significant digits remain, the last at decimal place
        // 3 + 12 = 15. At exponent -15 a single digit is left. Smaller exponents keep the full
        // count.
        if (exponent < 0 && exponent >= -in_digits)
            significant = in_digits + exponent + 1;
        std::string t = m_rng() % 2 ? "-" : "";
        t += static_cast<char>('1' + m_rng() % 9);
        t += '.';
        for (int k = 1; k < significant; ++k)
            t += static_cast<char>('0' + m_rng() % 10);
        return t + "e" + std::to_string(exponent);
    };
    for (int i = 0; i < 300; ++i) {
        const std::string d = number(15);
        dbl.As<double>() = std::strtod(d.c_str(), nullptr);
        approx << (i ? "," : "") << "('" << Text(dbl) << "'::float8, '" << d << "'::float8)";
        const std::string f = number(7);
        // The float is parsed directly, since going through double could round twice and miss the
        // server's float4.
        flt.As<float>() = std::strtof(f.c_str(), nullptr);
        real << (i ? "," : "") << "('" << Text(flt) << "'::float4, '" << f << "'::float4)";
    }
    // The count is 316: two limits for eight integer types and 300 random numerics.
    ExpectAllEqual(exact.str(), exactCount);
    ExpectAllEqual(approx.str(), 300);
    ExpectAllEqual(real.str(), 300);
}
