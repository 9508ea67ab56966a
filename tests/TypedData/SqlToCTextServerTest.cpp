// Text that PostgreSQL 15 prints (intervalstyle sql_standard), held as SQL
// VARCHAR and WVARCHAR values, through the character-source SQL-to-C
// converters, against the fields the server reports for the same values.
// (Subnormal doubles are left out: the text reader flushes them to zero.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "SqlToCConverterKit.h"
#include "TestEnv.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"

using namespace Talvik::Support;
using namespace tdw_test;

namespace {

// Asks the server for values as text together with their fields, converts the text and compares
// the C value with those fields. Rows runs a query and splits its output; the tests pass the first
// column to Both and read the expected results from the others. Both calls Convert for a narrow
// and a wide source and requires the same SQLSTATE and the same leading bytes from each. A tweak,
// where given, adjusts the target's metadata before the converter is built.
class SqlToCTextServerTest : public ::testing::Test {
protected:
    // The rows of a query, each split at '|'.
    std::vector<std::vector<std::string>> Rows(const std::string& in_select)
    {
        plenth_test::PgServer& server = plenth_test::SharedPgServer();
        std::vector<std::vector<std::string>> rows;
        if (!server.Running()) {
            // ASSERT cannot be used in a function that returns a value, so the failure is recorded
            // and an empty list returned; the caller's loop then does nothing.
            ADD_FAILURE() << server.Error();
            return rows;
        }
        std::string out;
        // The setting is sent along with the query because it applies only to the session that
        // runs it.
        EXPECT_EQ(server.Psql("SET intervalstyle = sql_standard; " + in_select, &out), 0) << out;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty())
                continue;
            std::vector<std::string> fields;
            size_t start = 0;
            // Each bar ends one field and the rest of the line is the last, so "a||b" gives three
            // fields, the middle one empty. A value that itself holds a bar would be split too, so
            // queries must not select one.
            for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
                fields.push_back(line.substr(start, bar - start));
            fields.push_back(line.substr(start));
            rows.push_back(fields);
        }
        // Without this check a query with no rows would let a test pass having compared nothing.
        EXPECT_FALSE(rows.empty()) << in_select;
        return rows;
    }

    // The text as a VARCHAR (wide: a UTF-16LE WVARCHAR) converted into the
    // C type; returns the SQLSTATE ("" for none) and the bytes in out_bytes.
    std::string Convert(const std::string& in_text, bool in_wide, int in_target,
                        const std::function<void(SqlCTypeMetadata&)>& in_tweak, std::string& out_bytes)
    {
        Source source = m_env.MakeSource(in_wide ? 43 : 40);
        std::string bytes;
        // A zero byte after each character makes UTF-16LE only for ASCII, which is all these
        // queries print: "1" becomes 31 00.
        for (char c : in_text) {
            bytes += c;
            if (in_wide)
                bytes += '\0';
        }
        source.SetBytes(bytes);
        Target target(m_env.m_cMeta, in_target, 64);
        // The tweak must run before the builder is called, since the builder is handed this
        // metadata.
        in_tweak(target.Meta());
        AutoPtr<ISqlToCConverter> converter =
            m_table.At(source.meta->GetTDWType(), in_target)(*source.meta, target.Meta(), nullptr);
        AutoPtr<ConversionResult> r(converter->Convert(*source.data, target.data));
        // The whole buffer is copied whatever length was converted; Both then looks at the first
        // sizeof(T) bytes, so T must not be larger than 64 bytes.
        out_bytes.assign(reinterpret_cast<const char*>(target.Bytes()), 64);
        return CheckedState(r.Get());
    }

    // Both widths: the same state and the same C value.
    template <typename T>
    T Both(const std::string& in_text, int in_target, const std::string& in_state,
           const std::function<void(SqlCTypeMetadata&)>& in_tweak = [](SqlCTypeMetadata&) {})
    {
        std::string narrow, wide;
        EXPECT_EQ(Convert(in_text, false, in_target, in_tweak, narrow), in_state) << in_text;
        EXPECT_EQ(Convert(in_text, true, in_target, in_tweak, wide), in_state) << in_text;
        // This holds for expected errors as well: both widths must leave the same bytes in the
        // target.
        EXPECT_EQ(narrow.substr(0, sizeof(T)), wide.substr(0, sizeof(T))) << in_text;
        T value;
        // T must be trivially copyable. Copying avoids reading a T through a character buffer that
        // may not be aligned for it.
        std::memcpy(&value, narrow.data(), sizeof value);
        return value;
    }

    ConverterEnvironment m_env;
    FilledSqlToCTable m_table;
};

// Reading stops at the first character that is not a digit, so "59.000000" gives 59; text without
// a leading number gives 0.
long long Int(const std::string& in_text) { return std::strtoll(in_text.c_str(), nullptr, 10); }

TEST_F(SqlToCTextServerTest, IntegersAtTheirLimits)
{
    for (const auto& row : Rows("SELECT v::text, v / 1000000000, v % 1000000000, "
                                "(v BETWEEN -2147483648 AND 2147483647)::int FROM (VALUES "
                                "('-9223372036854775808'::int8), (9223372036854775807), (-2147483649), "
                                "(-2147483648), (2147483647), (2147483648), (0), (-1), (32767), (-32768)) t(v)")) {
        ASSERT_EQ(row.size(), 4u);
        // Division truncates toward zero and the remainder takes the sign of v, so the parts add
        // up again without overflow: the lowest int8 is -9223372036 * 1000000000 - 854775808.
        const int64_t expected = Int(row[1]) * 1000000000 + Int(row[2]);
        EXPECT_EQ(Both<int64_t>(row[0], 8, ""), expected);
        const bool inRange = row[3] == "1";
        // 2147483647 must convert, while 2147483648 must answer 22003; in that case the value is
        // not compared.
        const int32_t slong = Both<int32_t>(row[0], 13, inRange ? "" : "22003");
        if (inRange) {
            EXPECT_EQ(slong, expected);
        }
    }
}

TEST_F(SqlToCTextServerTest, FloatsAreTheServersBits)
{
    for (const auto& row : Rows("SELECT v::text, encode(float8send(v), 'hex') FROM (VALUES (0.1::float8), "
                                "(1e300), (-2.2250738585072014e-308), (123456.789), "
                                "(1.7976931348623157e308), (-0.0), (3.141592653589793)) t(v)")) {
        ASSERT_EQ(row.size(), 2u);
        // float8send gives the eight bytes with the highest first, so the hex text reads as the
        // integer with the same bits: 0.1 is 3fb999999999999a. Comparing bits demands an exact
        // result, where == would also accept 0 for -0.
        const uint64_t bits = std::strtoull(row[1].c_str(), nullptr, 16);
        const double value = Both<double>(row[0], 17, "");
        uint64_t got;
        std::memcpy(&got, &value, 8);
        EXPECT_EQ(got, bits) << row[0];
    }
}

TEST_F(SqlToCTextServerTest, NumericsAtScaleTwo)
{
    const auto numeric = [](SqlCTypeMetadata& m) {
        m.SetPrecision(38);
        m.SetScale(2);
    };
    // The expected magnitude is the value times 100 with the rest cut off, not rounded: -123.456
    // gives 12345 and 0.005 gives 0. Both lose digits, so the fourth column is 1 and the state
    // must be 01S07.
    for (const auto& row : Rows("SELECT v::text, trunc(abs(v) * 100)::text, (v < 0)::int, "
                                "(v * 100 <> trunc(v * 100))::int FROM (VALUES (0.005::numeric), (-123.456), "
                                "(999999999999999.99), (-0.01), (42), (1e10), (-7.5)) t(v)")) {
        ASSERT_EQ(row.size(), 4u);
        const SQL_NUMERIC_STRUCT value = Both<SQL_NUMERIC_STRUCT>(row[0], 4, row[3] == "1" ? "01S07" : "", numeric);
        uint64_t magnitude = 0;
        // val holds the magnitude with the lowest byte first, so this read relies on a
        // little-endian host. The largest magnitude here, 99999999999999999, fits in the first
        // eight bytes.
        std::memcpy(&magnitude, value.val, 8);
        EXPECT_EQ(magnitude, std::strtoull(row[1].c_str(), nullptr, 10)) << row[0];
        // In SQL_NUMERIC_STRUCT a sign of 1 means positive and 0 negative, the reverse of the
        // query's column.
        EXPECT_EQ(value.sign, row[2] == "1" ? 0 : 1) << row[0];
        EXPECT_EQ(value.scale, 2);
    }
}

TEST_F(SqlToCTextServerTest, DatesTimesAndTimestamps)
{
    // Steps of 3671 days, about ten years, run from year 1 to year 996, so every year is printed
    // with leading zeros.
    for (const auto& row : Rows("SELECT d::text, extract(year from d), extract(month from d), extract(day from d) "
                                "FROM (SELECT date '0001-01-01' + i * 3671 d FROM generate_series(0, 99) i) t")) {
        ASSERT_EQ(row.size(), 4u);
        const SQL_DATE_STRUCT d = Both<SQL_DATE_STRUCT>(row[0], 18, "");
        EXPECT_EQ(d.year, Int(row[1]));
        EXPECT_EQ(d.month, Int(row[2]));
        EXPECT_EQ(d.day, Int(row[3]));
    }
    // The step is 433 seconds, so the last time is 11:54:27 and none wraps past midnight. Seconds
    // are whole, which makes the cast to int exact.
    for (const auto& row : Rows("SELECT t::text, extract(hour from t), extract(minute from t), "
                                "extract(second from t)::int FROM (SELECT time '00:00:00' + i * interval "
                                "'7 min 13 s' t FROM generate_series(0, 99) i) x")) {
        ASSERT_EQ(row.size(), 4u);
        const SQL_TIME_STRUCT t = Both<SQL_TIME_STRUCT>(row[0], 19, "");
        EXPECT_EQ(t.hour, Int(row[1]));
        EXPECT_EQ(t.minute, Int(row[2]));
        EXPECT_EQ(t.second, Int(row[3]));
    }
    const auto micro = [](SqlCTypeMetadata& m) { m.SetPrecision(6); };
    // Seconds are truncated because a cast would round 59.999999 up to 60. The microseconds field
    // includes the seconds, so the remainder isolates the fraction: 59999999 % 1000000 = 999999,
    // compared below as 999999000 nanoseconds.
    for (const auto& row : Rows("SELECT s::text, extract(year from s), extract(month from s), extract(day from s), "
                                "extract(hour from s), extract(minute from s), trunc(extract(second from s)), "
                                "extract(microseconds from s)::bigint % 1000000 FROM (SELECT timestamp "
                                "'1999-12-31 23:59:59.999999' + i * interval '1 day 3 h 7 min 11.123457 s' s "
                                "FROM generate_series(0, 99) i) x")) {
        ASSERT_EQ(row.size(), 8u);
        const SQL_TIMESTAMP_STRUCT s = Both<SQL_TIMESTAMP_STRUCT>(row[0], 20, "", micro);
        EXPECT_EQ(s.year, Int(row[1]));
        EXPECT_EQ(s.month, Int(row[2]));
        EXPECT_EQ(s.day, Int(row[3]));
        EXPECT_EQ(s.hour, Int(row[4]));
        EXPECT_EQ(s.minute, Int(row[5]));
        EXPECT_EQ(s.second, Int(row[6]));
        EXPECT_EQ(s.fraction, static_cast<SQLUINTEGER>(Int(row[7]) * 1000)) << row[0];
    }
}

TEST_F(SqlToCTextServerTest, Guids)
{
    for (const auto& row : Rows("SELECT u::text, replace(u::text, '-', '') FROM (SELECT gen_random_uuid() u "
                                "FROM generate_series(1, 50)) t")) {
        ASSERT_EQ(row.size(), 2u);
        const SQLGUID g = Both<SQLGUID>(row[0], 34, "");
        // Without dashes the 32 digits split into 8, 4 and 4 for the numeric fields and then eight
        // pairs from position 16; the last pair starts at 16 + 14 = 30.
        const std::string& hex = row[1];
        EXPECT_EQ(g.Data1, std::strtoul(hex.substr(0, 8).c_str(), nullptr, 16));
        EXPECT_EQ(g.Data2, std::strtoul(hex.substr(8, 4).c_str(), nullptr, 16));
        EXPECT_EQ(g.Data3, std::strtoul(hex.substr(12, 4).c_str(), nullptr, 16));
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(g.Data4[i], std::strtoul(hex.substr(16 + 2 * i, 2).c_str(), nullptr, 16));
    }
}

TEST_F(SqlToCTextServerTest, Intervals)
{
    // The leading field needs more than two digits here: days reach 121 and years 143. Six
    // fractional digits keep the server's microseconds.
    const auto nine = [](SqlCTypeMetadata& m) {
        m.SetLengthOrIntervalPrecision(9);
        m.SetPrecision(6);
    };
    // The server puts the sign on each field, while the C struct holds magnitudes and one sign,
    // hence abs and the separate comparison with zero.
    for (const auto& row : Rows("SELECT v::text, abs(extract(day from v)), abs(extract(hour from v)), "
                                "abs(extract(minute from v)), abs(trunc(extract(second from v))), "
                                "abs(extract(microseconds from v)::bigint % 1000000), (v < interval '0')::int "
                                "FROM (SELECT s * (interval '1 day 02:03:04.5' + i * interval '3 days 17 min "
                                "11.000013 s') v FROM generate_series(0, 40) i, (VALUES (1), (-1)) k(s)) t")) {
        ASSERT_EQ(row.size(), 7u);
        const SQL_INTERVAL_STRUCT v = Both<SQL_INTERVAL_STRUCT>(row[0], 24, "", nine);
        EXPECT_EQ(v.interval_type, SQL_IS_DAY_TO_SECOND);
        EXPECT_EQ(v.interval_sign, row[6] == "1" ? SQL_TRUE : SQL_FALSE) << row[0];
        EXPECT_EQ(v.intval.day_second.day, Int(row[1])) << row[0];
        EXPECT_EQ(v.intval.day_second.hour, Int(row[2])) << row[0];
        EXPECT_EQ(v.intval.day_second.minute, Int(row[3])) << row[0];
        EXPECT_EQ(v.intval.day_second.second, Int(row[4])) << row[0];
        // An interval's fraction counts in units of the seconds precision, here microseconds, so
        // 4.5 s gives 500000 with no factor of 1000 as for timestamps.
        EXPECT_EQ(v.intval.day_second.fraction, Int(row[5])) << row[0];
    }
    // Hours, minutes and seconds all equal i, at most 40, so nothing carries into the next field.
    // Starting at 1 leaves out the zero interval, which this style prints as a bare 0.
    for (const auto& row : Rows("SELECT v::text, abs(extract(hour from v)), abs(extract(minute from v)), "
                                "abs(extract(second from v))::int, (v < interval '0')::int FROM (SELECT s * i * "
                                "interval '1 h 1 min 1 s' v FROM generate_series(1, 40) i, (VALUES (1), (-1)) "
                                "k(s)) t")) {
        ASSERT_EQ(row.size(), 5u);
        const SQL_INTERVAL_STRUCT v = Both<SQL_INTERVAL_STRUCT>(row[0], 27, "", nine);
        EXPECT_EQ(v.interval_sign, row[4] == "1" ? SQL_TRUE : SQL_FALSE) << row[0];
        EXPECT_EQ(v.intval.day_second.hour, Int(row[1])) << row[0];
        EXPECT_EQ(v.intval.day_second.minute, Int(row[2])) << row[0];
        EXPECT_EQ(v.intval.day_second.second, Int(row[3])) << row[0];
    }
    // The step is 43 months, so months carry into years: i = 2 gives 86 months, or 7 years 2
    // months, and i = 40 gives 143 years 4 months.
    for (const auto& row : Rows("SELECT v::text, abs(extract(year from v)), abs(extract(month from v)), "
                                "(v < interval '0')::int FROM (SELECT s * i * interval '3 years 7 months' v FROM "
                                "generate_series(1, 40) i, (VALUES (1), (-1)) k(s)) t")) {
        ASSERT_EQ(row.size(), 4u);
        const SQL_INTERVAL_STRUCT v = Both<SQL_INTERVAL_STRUCT>(row[0], 33, "", nine);
        EXPECT_EQ(v.interval_type, SQL_IS_YEAR_TO_MONTH);
        EXPECT_EQ(v.interval_sign, row[3] == "1" ? SQL_TRUE : SQL_FALSE) << row[0];
        EXPECT_EQ(v.intval.year_month.year, Int(row[1])) << row[0];
        EXPECT_EQ(v.intval.year_month.month, Int(row[2])) << row[0];
    }
}

}  // namespace
