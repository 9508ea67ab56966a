// C-to-SQL functors against PostgreSQL 15: the text made from C timestamps
// equals the server's to_char of the same value, and ISO date texts into
// DATE agree with ::date on validity and fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "CToSqlShim.h"
#include "TestEnv.h"
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CDateTimeToSqlFunctor.h"
#include "TypedDataWrapper/TDWDate.h"

namespace functor_test {
namespace {

std::vector<std::string> ServerLines(const std::string& in_setup, const std::string& in_select,
                                     const std::vector<std::string>& in_texts)
{
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    EXPECT_TRUE(server.Running()) << server.Error();
    std::string sql = in_setup + "SELECT " + in_select + " FROM unnest(ARRAY[";
    for (size_t i = 0; i < in_texts.size(); ++i)
        sql += (i ? ",'" : "'") + in_texts[i] + "'";
    sql += "]::text[]) WITH ORDINALITY AS t(x, n) ORDER BY n;";
    std::string out;
    EXPECT_EQ(0, server.Psql(sql, &out)) << out.substr(0, 400);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            lines.push_back(line);
    }
    EXPECT_EQ(in_texts.size(), lines.size()) << out.substr(0, 400);
    return lines;
}

TEST(CToSqlServerOracle, TimestampTextEqualsToChar)
{
    std::mt19937 random(77);
    std::vector<std::string> ours;
    for (int i = 0; i < 400; ++i) {
        SQL_TIMESTAMP_STRUCT ts;
        ts.year = static_cast<SQLSMALLINT>(1 + random() % 9999);
        ts.month = static_cast<SQLUSMALLINT>(1 + random() % 12);
        ts.day = static_cast<SQLUSMALLINT>(1 + random() % 28);
        ts.hour = static_cast<SQLUSMALLINT>(random() % 24);
        ts.minute = static_cast<SQLUSMALLINT>(random() % 60);
        ts.second = static_cast<SQLUSMALLINT>(random() % 60);
        ts.fraction = static_cast<SQLUINTEGER>((random() % 1000000) * 1000);
        CToSqlFunctor<TDW_C_TYPE_TIMESTAMP, TDW_SQL_VARCHAR> f;
        f.m_fractionalPrecision = 6;
        f.m_keepZeroFraction = true;
        f.m_targetLength = 27;
        char text[27];
        const std::string source(reinterpret_cast<const char*>(&ts), sizeof(ts));
        const CToSqlOutcome o = CallCToSql(f, source, 27, text);
        ASSERT_EQ("-", o.posts);
        ours.emplace_back(text, o.sqlLength);
    }
    const std::vector<std::string> server =
        ServerLines("", "to_char(x::timestamp, 'YYYY-MM-DD HH24:MI:SS.US')", ours);
    ASSERT_EQ(ours.size(), server.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(server[i], ours[i]);
}

TEST(CToSqlServerOracle, IsoDatesAgreeWithDateCast)
{
    std::mt19937 random(78);
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) {
        char text[32];
        std::snprintf(text, sizeof(text), "%04u-%02u-%02u", 1 + static_cast<unsigned>(random() % 9999),
                      1 + static_cast<unsigned>(random() % 12),
                      1 + static_cast<unsigned>(random() % 31));
        texts.push_back(text);
    }
    const char* probe =
        "CREATE FUNCTION pg_temp.probe(t text) RETURNS text LANGUAGE plpgsql AS $$ "
        "BEGIN RETURN to_char(t::date, 'YYYY-MM-DD'); "
        "EXCEPTION WHEN others THEN RETURN 'invalid'; END $$;";
    const std::vector<std::string> server = ServerLines(probe, "pg_temp.probe(x)", texts);
    ASSERT_EQ(texts.size(), server.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        CToSqlFunctor<TDW_C_CHAR, TDW_SQL_TYPE_DATE> f;
        TDWDate date;
        const CToSqlOutcome o = CallCToSql(f, texts[i], 6, &date);
        std::string ours = "invalid";
        if (o.posts == "-") {
            char text[32];
            std::snprintf(text, sizeof(text), "%04d-%02u-%02u", date.Year, date.Month, date.Day);
            ours = text;
        } else {
            EXPECT_EQ("22018", o.posts) << texts[i];
        }
        EXPECT_EQ(server[i], ours) << texts[i];
    }
}

}  // namespace
}  // namespace functor_test
