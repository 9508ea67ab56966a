// The server-text bulk converters on PostgreSQL 15's own text (behind the
// start-up gateway): every cell converts as the row-by-row values convert
// it, and dates, timestamps and money agree with the server's own fields.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "BulkFromTextKit.h"
#include "ClientTestUtil.h"
#include "GatewayUtil.h"
#include "PGOClient.h"
#include "ConnectTestUtil.h"

using namespace fromtext_test;

namespace {

// The checks are plain member functions that one TEST_F runs in turn, so they share the client
// made in SetUp and its server session. A SET made by one check stays in force for those after it.
class BulkFromTextServerTest : public clienttest::GatewayTest {
protected:
    void SetUp() override
    {
        m_settings = clienttest::Settings("127.0.0.1", s_port, "scram_user", "scram_user_pw");
        m_client.reset(new Talvik::PostgreSQLODBC::PGOClient(m_settings, nullptr, nullptr));
    }

    // The rows of a query, as the server's text (a NULL cell reads "").
    std::vector<std::vector<std::string>> Rows(const std::string& in_sql)
    {
        pg_result* r = PQexec(m_client->GetPGConn(), in_sql.c_str());
        std::vector<std::vector<std::string>> rows;
        // A failed query is recorded but does not stop the test. Its result has no tuples, so the
        // caller gets an empty list and has to check for that itself, by size or by count.
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r) << in_sql;
        for (int i = 0; i < PQntuples(r); ++i) {
            rows.emplace_back();
            for (int j = 0; j < PQnfields(r); ++j)
                rows.back().push_back(PQgetvalue(r, i, j));
        }
        // PQgetvalue points into the result, so it may be freed only after the cells have been
        // copied into strings.
        PQclear(r);
        return rows;
    }
    // Rows expects a result with tuples, which a SET alone does not give. PQexec returns the
    // result of the last command in the string, so the added SELECT 1 satisfies that check.
    void Exec(const std::string& in_sql) { Rows(in_sql + "; SELECT 1"); }

    void NumbersTimesAndGuidsAsRowByRow();
    void DatesAndTimestampsCarryTheServersFields();
    void MoneyReadsTheServersAmount();

    Talvik::PostgreSQLODBC::PGOSettings m_settings;
    // Built from m_settings and declared after it, so it is destroyed first.
    std::unique_ptr<Talvik::PostgreSQLODBC::PGOClient> m_client;
    FromTextWorld w;
};

void BulkFromTextServerTest::NumbersTimesAndGuidsAsRowByRow()
{
    tdw_test::FilledSqlToCTable table;
    // Each query yields one column of server text, and sql is the type code handed to the
    // comparison. The values sit at the ends of each type's range and just past narrower ones:
    // 40000 does not fit 16 signed bits, -129 does not fit 8, and 16777217 is the first whole
    // number that a 4-byte float cannot hold.
    struct Column {
        int sql;
        const char* query;
    } columns[] = {
        {53, "SELECT unnest('{-32768,32767,0,-1,255}'::int2[])"},
        {55, "SELECT unnest('{-2147483648,2147483647,0,40000,-129}'::int4[])"},
        {57, "SELECT unnest('{-9223372036854775808,9223372036854775807,4294967296}'::int8[])"},
        {56, "SELECT unnest('{0,4294967295,2147483648,65535}'::oid[])"},
        {59, "SELECT unnest('{3.4028235e38,-3.4028235e38,1.17549435e-38,1e-45,NaN,Infinity,"
             "-Infinity,0.1,-0}'::float4[])"},
        {61, "SELECT unnest('{1.7976931348623157e308,-1.7976931348623157e308,5e-324,"
             "2.2250738585072014e-308,NaN,Infinity,-Infinity,0.1,-0,16777217}'::float8[])"},
        {49, "SELECT v::numeric(38,0) FROM unnest('{99999999999999999999999999999999999999,"
             "-1,0,2147483648}'::numeric[]) v"},
        {49, "SELECT v::numeric(38,10) FROM unnest('{1234567890123456789012345678.0123456789,"
             "-0.5,0.0000000001}'::numeric[]) v"},
        {49, "SELECT unnest('{NaN,Infinity,-Infinity,1e-30,123.45}'::numeric[])"},
        {63, "SELECT unnest('{00:00:00,23:59:59.999999,24:00:00,12:34:56.5}'::time[])"},
        {63, "SELECT unnest('{12:34:56+05:30,00:00:00-08,23:59:59.1+00}'::timetz[])"},
        {78, "SELECT unnest('{6ba7b810-9dad-11d1-80b4-00c04fd430c8,"
             "00000000-0000-0000-0000-000000000000}'::uuid[]) UNION ALL "
             "SELECT gen_random_uuid()"},
    };
    int compared = 0;
    for (const Column& col : columns) {
        SCOPED_TRACE(col.query);
        const auto rows = Rows(col.query);
        ASSERT_FALSE(rows.empty());
        for (const auto& row : rows)
            compared += CompareWithRowByRow(w, table, col.sql, row[0].c_str());
    }
    // The queries give 58 cells, so more than 1000 means over 17 comparisons a cell on average. It
    // keeps the test from passing when the helper compares little or nothing.
    EXPECT_GT(compared, 1000);
}

// Dates and timestamps, BC and fractions of 0 to 6 digits included, carry
// the server's own fields; infinities are refused as the row's error.
void BulkFromTextServerTest::DatesAndTimestampsCarryTheServersFields()
{
    Exec("SET TimeZone = 'UTC'");
    // The server sends both the text and the fields it extracts from the same value, so the
    // expected numbers do not come from a second parser in the test. A BC year is extracted as
    // negative: 0044-03-15 BC gives -44, which the signed year field can hold.
    const auto dates = Rows(
        "SELECT d::text, extract(year from d)::int, extract(month from d)::int, "
        "extract(day from d)::int FROM unnest('{2024-03-15,0044-03-15 BC,0001-01-01,"
        "9999-12-31,4713-01-01 BC,2000-02-29}'::date[]) d");
    AutoPtr<ISqlToCBulkConverter> date = w.Make(TDW_SQL_TYPE_DATE, TDW_C_TYPE_DATE);
    for (const auto& r : dates) {
        SCOPED_TRACE(r[0]);
        // Six bytes is the size of SQL_DATE_STRUCT, three 16-bit fields. Each date is run as a
        // segment of one row.
        const Outcome out = RunSegment(*date, {r[0].c_str()}, 6);
        ASSERT_EQ(out.thrownAtRow, -1) << out.thrownKey;
        SQL_DATE_STRUCT d{static_cast<SQLSMALLINT>(std::stoi(r[1])),
                          static_cast<SQLUSMALLINT>(std::stoi(r[2])),
                          static_cast<SQLUSMALLINT>(std::stoi(r[3]))};
        EXPECT_EQ(out.Bytes(0, 6), BytesOf(d));
    }
    Binding micro;
    // The fraction field counts nanoseconds, nine digits, so the six digits the server can print
    // are never cut and no row should post a warning.
    micro.precision = 9;
    AutoPtr<ISqlToCBulkConverter> stamp =
        w.Make(TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP, micro);
    int checked = 0;
    // The signs in these zone names are inverted: Etc/GMT+8 is eight hours behind UTC and
    // Etc/GMT-5 five ahead. The text of a timestamptz ends in such an offset, and the converter
    // must keep the local fields as printed, since extract also answers in the session's zone.
    for (const char* zone : {"UTC", "Etc/GMT+8", "Etc/GMT-5"}) {
        Exec(std::string("SET TimeZone = '") + zone + "'");
        for (int p = 0; p <= 6; ++p) {
            for (const char* type : {"timestamp", "timestamptz"}) {
                const std::string cast = std::string(type) + "(" + std::to_string(p) + ")";
                // The cast rounds before the text is made, which can carry through all fields:
                // 23:59:59.999999 on 0044-03-15 BC becomes midnight of the 16th at precision 0.
                // The text and the extracted fields both come from the rounded value.
                const auto rows = Rows(
                    "SELECT t::text, extract(year from t)::int, extract(month from t)::int, "
                    "extract(day from t)::int, extract(hour from t)::int, "
                    "extract(minute from t)::int, extract(microseconds from t)::bigint FROM "
                    "(SELECT v::" + cast + " t FROM unnest('{2024-03-15 12:34:56.123456,"
                    "0044-03-15 23:59:59.999999 BC,1999-12-31 00:00:00,"
                    "2000-01-01 00:00:00.5}'::timestamp[]) v) s");
                for (const auto& r : rows) {
                    SCOPED_TRACE(r[0]);
                    const Outcome out = RunSegment(*stamp, {r[0].c_str()}, 16);
                    ASSERT_EQ(out.thrownAtRow, -1) << out.thrownKey;
                    // The server's microseconds field includes the seconds: 56.123456 arrives as
                    // 56123456, which splits into second 56 and fraction 123456000 nanoseconds.
                    const long long us = std::stoll(r[6]);
                    SQL_TIMESTAMP_STRUCT t;
                    std::memset(&t, 0, sizeof t);
                    t.year = static_cast<SQLSMALLINT>(std::stoi(r[1]));
                    t.month = static_cast<SQLUSMALLINT>(std::stoi(r[2]));
                    t.day = static_cast<SQLUSMALLINT>(std::stoi(r[3]));
                    t.hour = static_cast<SQLUSMALLINT>(std::stoi(r[4]));
                    t.minute = static_cast<SQLUSMALLINT>(std::stoi(r[5]));
                    t.second = static_cast<SQLUSMALLINT>(us / 1000000);
                    t.fraction = static_cast<SQLUINTEGER>(us % 1000000 * 1000);
                    EXPECT_EQ(out.Bytes(0, 16), BytesOf(t));
                    EXPECT_TRUE(out.posts.empty());
                    ++checked;
                }
            }
        }
    }
    // Three zones, seven precisions, two types and four values make 168. An empty result would
    // skip the inner loop without a failure, and this count catches that.
    EXPECT_EQ(checked, 3 * 7 * 2 * 4);
    const auto infinite =
        Rows("SELECT 'infinity'::date::text, '-infinity'::timestamp::text, "
             "'infinity'::timestamptz::text");
    ASSERT_EQ(infinite.size(), 1u);
    const Outcome d = RunSegment(*date, {infinite[0][0].c_str()}, 6);
    EXPECT_EQ(d.thrownKey, "InvalidDateFormat");
    // Columns 1 and 2 are the timestamp and the timestamptz text, and the same converter has to
    // refuse both. Each segment has one row, so the error is reported at row 0.
    for (int i = 1; i <= 2; ++i) {
        const Outcome t = RunSegment(*stamp, {infinite[0][i].c_str()}, 16);
        EXPECT_EQ(t.thrownKey, "InvalidTimestampFormat");
        EXPECT_EQ(t.thrownAtRow, 0);
    }
}

// Money under lc_monetary C reads the amount that the server's own numeric
// cast gives.
void BulkFromTextServerTest::MoneyReadsTheServersAmount()
{
    // Fixes the form of the money text, such as $1,234.56, whatever locale the server was started
    // with.
    Exec("SET lc_monetary = 'C'");
    const auto rows =
        Rows("SELECT m::text, m::numeric::text FROM unnest('{1234.56,-1234.56,0.01,-0.5,0,"
             "-92233720368547758.08,92233720368547758.07}'::money[]) m");
    // The last two values are the ends of the money range, a 64-bit count of cents.
    ASSERT_EQ(rows.size(), 7u);
    Binding money;
    // This is the only difference between the two bindings, so the same target type is reached
    // once from money text and once from plain numeric text.
    money.dataSourceType = 790;
    Binding plain;
    for (int c : {TDW_C_DOUBLE, TDW_C_NUMERIC, TDW_C_SBIGINT}) {
        AutoPtr<ISqlToCBulkConverter> fromMoney = w.Make(TDW_SQL_DECIMAL, c, money);
        AutoPtr<ISqlToCBulkConverter> fromNumeric = w.Make(TDW_SQL_DECIMAL, c, plain);
        for (const auto& r : rows) {
            SCOPED_TRACE(r[0] + " " + std::to_string(c));
            const Outcome m = RunSegment(*fromMoney, {r[0].c_str()}, 32);
            const Outcome n = RunSegment(*fromNumeric, {r[1].c_str()}, 32);
            ASSERT_EQ(m.thrownAtRow, -1) << m.thrownKey;
            EXPECT_EQ(m.slots[0], n.slots[0]);
            // slots[0] holds the length of the converted value, so just the bytes that belong to
            // it are compared and not the rest of the 32-byte cell.
            EXPECT_EQ(m.Bytes(0, static_cast<size_t>(m.slots[0])),
                      n.Bytes(0, static_cast<size_t>(n.slots[0])));
            // Targets that cannot hold the cents, such as TDW_C_SBIGINT for 1234.56, must post as
            // many records from money as from numeric. The number of posts is compared, not their
            // content.
            ASSERT_EQ(m.posts.size(), n.posts.size());
        }
    }
}

// One server start for the three (a server start outweighs the checks).
TEST_F(BulkFromTextServerTest, CellsOfTheServersText)
{
    {
        // The trace lasts until the end of its block, so it labels the failures of one check only.
        // A failed ASSERT inside a check returns from that member function alone, and the checks
        // after it still run.
        SCOPED_TRACE("numbers, times and GUIDs as row by row");
        NumbersTimesAndGuidsAsRowByRow();
    }
    {
        SCOPED_TRACE("dates and timestamps");
        DatesAndTimestampsCarryTheServersFields();
    }
    {
        SCOPED_TRACE("money");
        MoneyReadsTheServersAmount();
    }
}

}  // namespace
