// The text PostgreSQL writes for numeric, float8, int2/int4/int8 and uuid
// values, read through the wire client by the text-to-number and
// text-to-GUID converters: the results equal what the server holds.
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "SqlToSqlKit.h"
#include "TestEnv.h"
#include "TypedDataWrapper/Conversions/SqlToSqlCharBinaryConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlTextNumberConverters.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "WireTestUtil.h"

namespace sqltosql_test {
namespace {

using plenth_test::ConnPtr;
using plenth_test::ResultPtr;

class SqlToSqlServerTest : public SqlToSqlFixture {
protected:
    void SetUp() override
    {
        plenth_test::PgServer& server = plenth_test::SharedPgServer();
        ASSERT_TRUE(server.Running()) << server.Error();
        m_conn.reset(PQconnectdb(server.ConnInfo("trust_user", "sslmode=disable").c_str()));
        ASSERT_EQ(PQstatus(m_conn.get()), CONN_OK) << PQerrorMessage(m_conn.get());
    }

    // Every row of the last statement of in_sql, cell by cell.
    std::vector<std::vector<std::string>> Rows(const std::string& in_sql)
    {
        ResultPtr result(PQexec(m_conn.get(), in_sql.c_str()));
        std::vector<std::vector<std::string>> rows;
        EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK)
            << PQresultErrorMessage(result.get());
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            rows.emplace_back();
            for (int col = 0; col < PQnfields(result.get()); ++col)
                rows.back().emplace_back(PQgetvalue(result.get(), row, col),
                                         PQgetlength(result.get(), row, col));
        }
        return rows;
    }

    // A text value as the converters read it: narrow, or UTF-16 for odd rows.
    Value TextValue(const std::string& in_text, bool in_wide)
    {
        Value v = in_wide ? Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_16LE) : Make(TDW_SQL_VARCHAR);
        v.SetBytes(in_wide ? Widen(in_text, ENC_UTF_16LE) : in_text);
        return v;
    }

    static std::string Array(const std::vector<std::string>& in_items, const char* in_type)
    {
        std::string sql = "ARRAY[";
        for (size_t i = 0; i < in_items.size(); ++i)
            sql += (i ? ",'" : "'") + in_items[i] + "'";
        return sql + "]::" + in_type + "[]";
    }

    std::mt19937_64 m_random{63};
    ConnPtr m_conn;
};

TEST_F(SqlToSqlServerTest, NumericTextIsTruncatedAsTheServerTruncates)
{
    std::vector<std::string> values;
    std::vector<std::string> scales;
    std::vector<std::string> precisions;
    for (int i = 0; i < 400; ++i) {
        const int digits = 1 + static_cast<int>(m_random() % 38);
        std::string text;
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + m_random() % 10);
        const int point = static_cast<int>(m_random() % (digits + 1));
        if (point > 0 && point < digits)
            text.insert(static_cast<size_t>(point), ".");
        if (m_random() % 2)
            text = "-" + text;
        const int scale = static_cast<int>(m_random() % 12);
        const int precision = std::max(scale, 1) + static_cast<int>(m_random() % (39 - std::max(scale, 1)));
        values.push_back(text);
        scales.push_back(std::to_string(scale));
        precisions.push_back(std::to_string(precision));
    }
    const auto rows = Rows("SELECT x::text, trunc(x, s)::text, x <> trunc(x, s) FROM unnest(" +
                           Array(values, "numeric") + ", " + Array(scales, "int") +
                           ") WITH ORDINALITY AS t(x, s, n) ORDER BY n");
    ASSERT_EQ(values.size(), rows.size());
    CharToExactNumCvt<char*> narrow;
    CharToExactNumCvt<wchar_t*> wide;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& held = rows[i][0];
        const std::string& truncated = rows[i][1];
        const int16_t scale = static_cast<int16_t>(std::stoi(scales[i]));
        const int16_t precision = static_cast<int16_t>(std::stoi(precisions[i]));
        SCOPED_TRACE(held + " as NUMERIC(" + precisions[i] + "," + scales[i] + ")");
        // The digits before the point of the truncated value decide the fit.
        std::string integral = truncated.substr(truncated[0] == '-' ? 1 : 0);
        integral = integral.substr(0, integral.find('.'));
        integral.erase(0, integral.find_first_not_of('0'));
        const bool fits = static_cast<int>(integral.size()) <= precision - scale;
        const bool cut = rows[i][2] == "t";
        Value source = TextValue(held, i % 2 == 1);
        Value target = Make(TDW_SQL_NUMERIC, precision, scale);
        ISqlToSqlConverter& cvt = i % 2 == 1 ? static_cast<ISqlToSqlConverter&>(wide) : narrow;
        const std::string result = Take(cvt.Convert(*source.data, *target.data));
        const bool negative = held[0] == '-';
        if (!fits) {
            EXPECT_EQ(negative ? BELOW : ABOVE, result);
            continue;
        }
        EXPECT_EQ(cut ? (negative ? CUT_UP : CUT_DOWN) : OK, result);
        EXPECT_EQ(truncated, target.As<TDWExactNumericType>().ToString(true));
        // DECIMAL holds the same digits without the precision test.
        Value decimal = Make(TDW_SQL_DECIMAL, 38, scale);
        Take(cvt.Convert(*source.data, *decimal.data));
        EXPECT_EQ(truncated, decimal.As<TDWExactNumericType>().ToString(true));
    }
}

TEST_F(SqlToSqlServerTest, Float8TextReadsBackBitForBit)
{
    std::vector<std::string> values = {"NaN", "Infinity", "-Infinity", "0", "-0",
                                       "4.9406564584124654e-324", "2.2250738585072009e-308",
                                       "2.2250738585072014e-308", "1.7976931348623157e308",
                                       "-1.5e-310", "0.1", "123456789012345678"};
    for (int i = 0; i < 300; ++i) {
        uint64_t bits = m_random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", d);
            values.push_back(text);
        }
    }
    const auto rows = Rows("SELECT x::text, encode(float8send(x), 'hex') FROM unnest(" +
                           Array(values, "float8") + ") WITH ORDINALITY AS t(x, n) ORDER BY n");
    ASSERT_EQ(values.size(), rows.size());
    CharToApproxNumCvt<double> narrow;
    WCharToApproxNumCvt<double> wide;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i][0]);
        Value source = TextValue(rows[i][0], i % 2 == 1);
        Value target = Make(TDW_SQL_DOUBLE);
        ISqlToSqlConverter& cvt = i % 2 == 1 ? static_cast<ISqlToSqlConverter&>(wide) : narrow;
        EXPECT_EQ(OK, Take(cvt.Convert(*source.data, *target.data)));
        uint64_t bits;
        std::memcpy(&bits, target.data->GetBuffer(), sizeof bits);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
        if (rows[i][0] == "NaN")
            EXPECT_TRUE(std::isnan(target.As<double>()));
        else
            EXPECT_EQ(rows[i][1], hex);
    }
}

TEST_F(SqlToSqlServerTest, IntegerTextOverflowsWhereTheServerCastOverflows)
{
    const char* function =
        "CREATE FUNCTION pg_temp.try_int(x text, t text) RETURNS text LANGUAGE plpgsql AS $$ "
        "BEGIN IF t = 'int2' THEN RETURN x::int2::text; ELSIF t = 'int4' THEN RETURN "
        "x::int4::text; ELSE RETURN x::int8::text; END IF; EXCEPTION WHEN "
        "numeric_value_out_of_range THEN RETURN 'overflow'; END $$";
    ResultPtr created(PQexec(m_conn.get(), function));
    ASSERT_EQ(PQresultStatus(created.get()), PGRES_COMMAND_OK)
        << PQresultErrorMessage(created.get());
    std::vector<std::string> values = {"-32769", "-32768", "32767", "32768", "-2147483649",
                                       "-2147483648", "2147483647", "2147483648",
                                       "-9223372036854775809", "-9223372036854775808",
                                       "9223372036854775807", "9223372036854775808", "0", "-0"};
    for (int i = 0; i < 60; ++i) {
        const int bitsWide = 1 + static_cast<int>(m_random() % 64);
        const unsigned long long magnitude = m_random() >> (64 - bitsWide);
        values.push_back((m_random() % 2 ? "-" : "") + std::to_string(magnitude));
    }
    const auto rows = Rows("SELECT x, pg_temp.try_int(x, 'int2'), pg_temp.try_int(x, 'int4'), "
                           "pg_temp.try_int(x, 'int8') FROM unnest(" + Array(values, "text") +
                           ") WITH ORDINALITY AS t(x, n) ORDER BY n");
    ASSERT_EQ(values.size(), rows.size());
    CharToNumCvt<short> int2;
    CharToNumCvt<int> int4;
    WCharToNumCvt<long long> int8;
    const TDWType types[] = {TDW_SQL_SSMALLINT, TDW_SQL_SINTEGER, TDW_SQL_SBIGINT};
    ISqlToSqlConverter* cvts[] = {&int2, &int4, &int8};
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(rows[i][0] + " as " + std::to_string(types[k]));
            Value source = TextValue(rows[i][0], k == 2);
            Value target = Make(types[k]);
            const std::string result = Take(cvts[k]->Convert(*source.data, *target.data));
            const std::string& server = rows[i][1 + k];
            if (server == "overflow") {
                EXPECT_EQ(rows[i][0][0] == '-' ? BELOW : ABOVE, result);
            } else {
                EXPECT_EQ(OK, result);
                EXPECT_EQ(server, Render(target));
            }
        }
    }
}

TEST_F(SqlToSqlServerTest, UuidTextIsTheGuidTheServerHolds)
{
    const auto rows = Rows("SELECT u::text, upper(u::text), '{' || u::text || '}' FROM "
                           "(SELECT gen_random_uuid() AS u FROM generate_series(1, 200)) s");
    ASSERT_EQ(200u, rows.size());
    CharToGuidCvt<char*> narrow;
    CharToGuidCvt<wchar_t*> wide;
    GuidToCharCvt<char*> back;
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int form = 0; form < 3; ++form) {
            SCOPED_TRACE(rows[i][form]);
            const bool isWide = form == 1;
            Value source = TextValue(rows[i][form == 2 ? 2 : form], isWide);
            Value guid = Make(TDW_SQL_GUID);
            ISqlToSqlConverter& cvt = isWide ? static_cast<ISqlToSqlConverter&>(wide) : narrow;
            EXPECT_EQ(OK, Take(cvt.Convert(*source.data, *guid.data)));
            EXPECT_TRUE(guid.As<TDWGuid>().IsValid());
            Value text = Make(TDW_SQL_VARCHAR);
            EXPECT_EQ(OK, Take(back.Convert(*guid.data, *text.data)));
            EXPECT_EQ(rows[i][1], text.Bytes());
        }
    }
}

}  // namespace
}  // namespace sqltosql_test
