// Result sets over PostgreSQL 15 results (behind the start-up gateway): column
// typing by OID and settings, descriptions and row counts.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "ClientTestUtil.h"
#include "IColumn.h"
#include "IColumns.h"
#include "PGOClient.h"
#include "PGOResultSet.h"
#include "PGOResults.h"
#include "RecordingWarningListener.h"
#include "ResultSetTestUtil.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::PostgreSQLODBC;
using clienttest::Settings;
using clienttest::U8;
using Talvik::Support::talvik_wstring;

namespace {

// Only the typing and the counts are under test: no rows are read.
struct TypedResult : PGOResultSet {
    using PGOResultSet::PGOResultSet;
    using PGOResultSet::RetrieveData;
    // Declaring this overload hides the base's others of the same name, which is why the
    // using-declaration above brings them back. Returning false reports that no data is left, and
    // the target is not written.
    bool RetrieveData(uint16_t, Talvik::Support::SqlData*, int32_t, int32_t) override
    {
        return false;
    }
    // With no rows read there is nothing to close.
    void DoCloseCursor() override {}
};

// This is how the client comes to build TypedResult objects: it gets the factory when it is
// opened, and the sets it returns can therefore be cast down to PGOResultSet in the tests.
struct TypedFactory : IPGOResultSetFactory {
    IPGOResultSet* CreatePGOResultSet(PGOClient& in_client, pg_result* in_result,
                                      Talvik::Support::ILogger* in_logger, bool in_describe,
                                      bool in_odbc3, int in_executionNumber,
                                      uint32_t in_maxRows) override
    {
        // The new object is handed out as a raw pointer, so whoever receives it must own it: Run
        // puts it into a unique_ptr, other tests give it to a PGOResults list.
        return new TypedResult(in_client, in_result, in_logger, in_describe, in_odbc3,
                               in_executionNumber, in_maxRows);
    }
};

// One column reduced to what the typing tests compare; the same struct serves for the expected and
// the actual side.
struct Column {
    int sqlType;
    int length;  // character types: the length; numeric: precision*100+scale; else -1
    std::string typeName;
};

// Typing tests change m_settings first and then call ExpectColumns, which opens a session of its
// own under those settings. Execution numbers come from m_number, which is raised before each use
// so that no number serves two executions.
class PGOResultSetServerTest : public clienttest::ResultSetServerTest {
protected:
    // The name hides the base's Open, so the call has to be qualified to reach it.
    std::unique_ptr<PGOClient> Open() { return ResultSetServerTest::Open(m_factory); }
    // The first result set of the text, typed under the current settings.
    std::unique_ptr<PGOResultSet> Run(PGOClient& in_client, const std::string& in_sql)
    {
        // The unique_ptr takes the set at once, so it is released even if finishing the execution
        // throws.
        std::unique_ptr<IPGOResultSet> set(in_client.ExecuteDirect(in_sql, ++m_number, false));
        // Gives the turn back; without it the next execution on this client, which comes under a
        // new number, would find the turn still taken.
        in_client.FinishExecution(m_number);
        // Ownership passes through release() to the new pointer, so the set is deleted once. A
        // null set stays null through the cast, which is why callers check the result before using
        // it.
        return std::unique_ptr<PGOResultSet>(static_cast<PGOResultSet*>(set.release()));
    }
    // Besides building the Column, this checks two things in passing: that the two places holding
    // a character length agree, and which buffer ownership the type has.
    static Column Describe(Talvik::DSI::IColumn& in_column)
    {
        Talvik::Support::SqlTypeMetadata& m = *in_column.GetMetadata();
        // Stays -1 for types whose length is not compared, such as bytea, int4 or the date types.
        int length = -1;
        switch (m.GetSqlType()) {
        case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR:
        case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
            length = static_cast<int>(m.GetLengthOrIntervalPrecision());
            // The length is kept both in the type metadata and in the column metadata; this
            // catches a change made to just one of them.
            EXPECT_EQ(static_cast<uint32_t>(length), in_column.GetColumnMetadata()->m_columnLength);
            EXPECT_EQ(Talvik::Support::TDW_BUFFER_ATTACHED, m.GetBufferOwnership());
            break;
        case SQL_NUMERIC:
            // Packs both values into one int: numeric(10,2) gives 10 * 100 + 2 = 1002, and an
            // undeclared numeric, typed as precision 28 and scale 6, gives 2806. It can be read
            // back as long as the scale stays under 100.
            length = m.GetPrecision() * 100 + m.GetScale();
            break;
        default:
            // Binary columns arrive here too, so bytea is expected to own its buffer, unlike the
            // character types above.
            EXPECT_EQ(Talvik::Support::TDW_BUFFER_OWNED, m.GetBufferOwnership());
            break;
        }
        return {m.GetSqlType(), length, U8(m.GetTypeName())};
    }
    // Returns void because the ASSERT macros leave the function with a plain return; a failed
    // ASSERT ends this helper but not the test that called it.
    void ExpectColumns(const std::string& in_sql, const std::vector<Column>& in_expected)
    {
        auto client = Open();
        // Declared after the client, so the set is destroyed before the session it was read from.
        auto set = Run(*client, in_sql);
        ASSERT_TRUE(set);
        Talvik::DSI::IColumns* columns = set->GetSelectColumns();
        // This must be an ASSERT: the loop below uses the column number as an index into
        // in_expected, which would run past its end if the server sent more columns.
        ASSERT_EQ(in_expected.size(), columns->GetColumnCount());
        for (uint16_t i = 0; i < columns->GetColumnCount(); ++i) {
            const Column got = Describe(*columns->GetColumn(i));
            SCOPED_TRACE(in_sql + " column " + std::to_string(i) + " " + got.typeName);
            EXPECT_EQ(in_expected[i].sqlType, got.sqlType);
            EXPECT_EQ(in_expected[i].length, got.length);
            EXPECT_EQ(in_expected[i].typeName, got.typeName);
        }
    }

    // A member of the fixture, so it outlives the clients, which are locals of the tests and of
    // ExpectColumns.
    TypedFactory m_factory;
};

}  // namespace

// A bool as text needs 5 characters for "false" and stays a narrow type even with Unicode on.
// Under these settings varchar(300) becomes a long type, while varchar(20) and the undeclared
// varchar, which takes 255, do not. A name holds 63 bytes, one less than the server's 64-byte
// field, and "char" is reported as a bpchar of length 1.
TEST_F(PGOResultSetServerTest, TypingWithUnicodeLongTextAndBoolsAsChar)
{
    m_settings.m_useUnicode = true;
    m_settings.m_textAsLongVarchar = true;
    m_settings.m_boolsAsChar = true;
    ExpectColumns("SELECT 'a'::text, true, 'x'::varchar(300), 'y'::varchar(20), 'z'::varchar,"
                  " 'c'::char(10), 'n'::name, '{}'::json, '(1,2)'::point, 'x'::\"char\"",
                  {{SQL_WLONGVARCHAR, 8190, "text"},
                   {SQL_VARCHAR, 5, "bool"},
                   {SQL_WLONGVARCHAR, 300, "varchar"},
                   {SQL_WVARCHAR, 20, "varchar"},
                   {SQL_WVARCHAR, 255, "varchar"},
                   {SQL_WCHAR, 10, "bpchar"},
                   {SQL_WVARCHAR, 63, "name"},
                   {SQL_WVARCHAR, 255, "json"},
                   {SQL_WVARCHAR, 255, "point"},
                   {SQL_WCHAR, 1, "bpchar"}});
}

// Expected entries pair with the select list by position, so a column added to one must be added
// at the same place in the other. Types without a declared length get a fixed one: macaddr needs
// 17 characters, six pairs of hex digits and five colons. An array has no type of its own here and
// is read as text under its catalog name, "_int4".
TEST_F(PGOResultSetServerTest, TypingOfEveryFamilyWithPlainSettings)
{
    ExpectColumns(
        "SELECT 'a'::text, true, '\\x01'::bytea, 1::int8, 1::int2, 1::int4, 1::oid, '1'::xid,"
        " '10.0.0.0/8'::cidr, '1.2.3.4'::inet, 1::float4, 1::float8, now()::timestamp, now(),"
        " 1::money, '08:00:2b:01:02:03'::macaddr, 'c'::char(10), 'c'::bpchar, now()::date,"
        " now()::time, '1 day'::interval, now()::timetz, 1::numeric, 1::numeric(10,2),"
        " gen_random_uuid(), '{1}'::int4[]",
        {{SQL_VARCHAR, 255, "text"},
         {SQL_BIT, -1, "bool"},
         {SQL_VARBINARY, -1, "bytea"},
         {SQL_BIGINT, -1, "int8"},
         {SQL_SMALLINT, -1, "int2"},
         {SQL_INTEGER, -1, "int4"},
         {SQL_INTEGER, -1, "oid"},
         {SQL_INTEGER, -1, "xid"},
         {SQL_VARCHAR, 50, "cidr"},
         {SQL_VARCHAR, 50, "inet"},
         {SQL_REAL, -1, "float4"},
         {SQL_FLOAT, -1, "float8"},
         {SQL_TYPE_TIMESTAMP, -1, "timestamp"},
         {SQL_TYPE_TIMESTAMP, -1, "timestamptz"},
         {SQL_DECIMAL, -1, "money"},
         {SQL_VARCHAR, 17, "macaddr"},
         {SQL_CHAR, 10, "bpchar"},
         {SQL_CHAR, 255, "bpchar"},
         {SQL_TYPE_DATE, -1, "date"},
         {SQL_TYPE_TIME, -1, "time"},
         {SQL_VARCHAR, 32, "interval"},
         {SQL_TYPE_TIME, -1, "timetz"},
         {SQL_NUMERIC, 2806, "numeric"},
         {SQL_NUMERIC, 1002, "numeric"},
         {SQL_GUID, -1, "uuid"},
         {SQL_VARCHAR, 255, "_int4"}});
}

// With ODBC 2 behaviour the date and time types must be reported under the older codes SQL_DATE,
// SQL_TIME and SQL_TIMESTAMP, since the SQL_TYPE_ forms came with ODBC 3. The timetz setting takes
// precedence: that column becomes a varchar and gets no time code at all.
TEST_F(PGOResultSetServerTest, SettingsAndOdbc2CodesChangeTheTypes)
{
    m_settings.m_byteaAsLongVarBinary = true;
    m_settings.m_timetzAsVarchar = true;
    m_settings.m_textAsLongVarchar = false;
    m_settings.m_odbc3 = false;
    ExpectColumns("SELECT '\\x01'::bytea, now()::timetz, now()::date, now()::time, now(), 'a'::text",
                  {{SQL_LONGVARBINARY, -1, "bytea"},
                   {SQL_VARCHAR, 255, "timetz"},
                   {SQL_DATE, -1, "date"},
                   {SQL_TIME, -1, "time"},
                   {SQL_TIMESTAMP, -1, "timestamptz"},
                   {SQL_VARCHAR, 255, "text"}});
}

// The server assigns an enum's OID when the type is created, so it cannot be matched against a
// fixed list of OIDs. Such a column falls back to character data named "unknown" and follows the
// Unicode and length settings.
TEST_F(PGOResultSetServerTest, UserEnumIsUnknownCharacterData)
{
    auto client = Open();
    // The type is a permanent one, because ExpectColumns looks at it from another session; a run
    // that broke off earlier may have left it behind, hence the drop first.
    Exec(*client, "DROP TYPE IF EXISTS rs_mood");
    Exec(*client, "CREATE TYPE rs_mood AS ENUM ('ok')");
    ExpectColumns("SELECT 'ok'::rs_mood", {{SQL_VARCHAR, 255, "unknown"}});
    m_settings.m_useUnicode = true;
    // Replaces the 255 of the check before as the length of character data that declares none.
    m_settings.m_maxVarchar = 10;
    ExpectColumns("SELECT 'ok'::rs_mood", {{SQL_WVARCHAR, 10, "unknown"}});
    Exec(*client, "DROP TYPE rs_mood");
}

// The first alias is quoted to keep its capital letter and its umlaut; the second is plain ASCII.
// Together they show names being kept as sent and then uppercased.
TEST_F(PGOResultSetServerTest, NamesCatalogNullabilityAndOidsAtLevelZero)
{
    auto client = Open();
    auto set = Run(*client, "SELECT 1 AS \"Grün\", 'x'::varchar(7) AS low");
    ASSERT_TRUE(set);
    Talvik::DSI::IColumns* columns = set->GetSelectColumns();
    ASSERT_EQ(2u, columns->GetColumnCount());
    for (uint16_t i = 0; i < 2; ++i) {
        Talvik::DSI::DSIColumnMetadata& m = *columns->GetColumn(i)->GetColumnMetadata();
        // The catalog is the name of the database the session is connected to; it is known even
        // though an expression has no table or schema.
        EXPECT_EQ("postgres", U8(m.m_catalogName));
        // Expressions: nothing known of their nulls or base columns.
        EXPECT_EQ(Talvik::DSI::DSI_NULLABLE_UNKNOWN, m.m_nullable);
        EXPECT_EQ("", U8(columns->GetColumn(i)->GetBaseName()));
        EXPECT_EQ(Talvik::DSI::DSI_READWRITE_UNKNOWN, m.m_updatable);
        EXPECT_FALSE(m.m_unnamed);
        EXPECT_EQ("", U8(m.m_schemaName));
        EXPECT_EQ(U8(m.m_name), U8(m.m_label));
    }
    EXPECT_EQ("Grün", U8(columns->GetColumn(0)->GetColumnMetadata()->m_name));
    // 23 is the OID of int4 and 1043 that of varchar; the declared length of 7 is not part of the
    // OID.
    EXPECT_EQ((std::vector<uint32_t>{23, 1043}), set->GetColumnOids());
    // Changes the label as well as the name; one column is checked for each below.
    set->ConvertColumnNamesToUpperCase();
    // The umlaut has to be raised too, which an uppercase step for ASCII letters alone would leave
    // as it is.
    EXPECT_EQ("GRÜN", U8(columns->GetColumn(0)->GetColumnMetadata()->m_label));
    EXPECT_EQ("LOW", U8(columns->GetColumn(1)->GetColumnMetadata()->m_name));
    // The data source type still carries the server's OID, beside the ODBC type derived from it.
    EXPECT_EQ(23, columns->GetColumn(0)->GetMetadata()->GetDataSourceType());
}

// Counts are held to the largest signed 32-bit value, 2147483647, although they are passed as
// 64-bit numbers. The first half adds to a known count, the second starts from an unknown one.
TEST_F(PGOResultSetServerTest, RowCountsOfQueriesAndCommands)
{
    auto client = Open();
    auto rows = Run(*client, "SELECT generate_series(1, 3)");
    ASSERT_TRUE(rows);
    uint64_t count = 0;
    EXPECT_TRUE(rows->GetRowCount(count));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(Talvik::DSI::RESULT_SET, rows->GetResultType());
    EXPECT_FALSE(rows->HasLongBinaryColumn());
    // Sums saturate; once saturated the count stays.
    rows->AddRowCount(2147483647u - 647u - 3u);
    EXPECT_TRUE(rows->GetRowCount(count));
    // 2147483647 - 647 - 3 = 2147482997 was added to the 3 rows of the query, which gives
    // 2147483000, still below the limit.
    EXPECT_EQ(2147483000u, count);
    rows->AddRowCount(1000);
    rows->GetRowCount(count);
    // 2147483000 + 1000 would be 2147484000, so the sum is cut to the limit.
    EXPECT_EQ(2147483647u, count);
    // A plain 64-bit addition of this value would wrap round and lower the count by one to
    // 2147483646.
    rows->AddRowCount(~0ull);
    rows->GetRowCount(count);
    EXPECT_EQ(2147483647u, count);

    // "begin" has no count: unknown reads as all bits set, then takes what is added.
    pg_result* raw = PQexec(client->GetPGConn(), "BEGIN");
    {
        // Built straight from the libpq result, without an execution of the client. The inner
        // block ends the set's life before PQclear frees the result it was given; the test owns
        // that result.
        TypedResult begin(*client, raw, nullptr, false, true, 0, 0);
        EXPECT_EQ(Talvik::DSI::ROW_COUNT, begin.GetResultType());
        EXPECT_FALSE(begin.HasRowCount());
        // False is returned, yet count is still written, so a caller that ignores the return value
        // sees the unknown value and not a stale one.
        EXPECT_FALSE(begin.GetRowCount(count));
        EXPECT_EQ(~0ull, count);
        // The 5 replaces the unknown count. Added to all bits set it would wrap round to 4.
        begin.AddRowCount(5);
        EXPECT_TRUE(begin.GetRowCount(count));
        EXPECT_EQ(5u, count);
        begin.AddRowCount(~0ull);  // an unknown count added saturates
        begin.GetRowCount(count);
        EXPECT_EQ(2147483647u, count);
    }
    PQclear(raw);
    // CREATE TABLE AS returns no columns, so it is a row count, but its command tag carries the
    // number of rows stored, here 4.
    raw = PQexec(client->GetPGConn(), "CREATE TEMP TABLE rs_t AS SELECT generate_series(1, 4) AS a");
    {
        TypedResult command(*client, raw, nullptr, false, true, 0, 0);
        EXPECT_EQ(Talvik::DSI::ROW_COUNT, command.GetResultType());
        EXPECT_TRUE(command.GetRowCount(count));
        EXPECT_EQ(4u, count);
    }
    PQclear(raw);
    // Ends the transaction that BEGIN opened, and with it goes the temporary table.
    PQclear(PQexec(client->GetPGConn(), "ROLLBACK"));
}

TEST_F(PGOResultSetServerTest, DescriptionOfAStatementWithoutColumnsIsACountlessRowCount)
{
    auto client = Open();
    // Preparing returns a description, not rows: columns and parameter types are known, a row
    // count is not.
    std::unique_ptr<IPGOResultSet> typed(
        client->Prepare("SELECT $1::int4 AS a, $2::text", {"", ""}, "rs_sel", ++m_number));
    client->FinishExecution(m_number);
    ASSERT_TRUE(typed);
    auto* set = static_cast<PGOResultSet*>(typed.get());
    EXPECT_EQ(2, set->GetInputParamNum());
    // Indexes start at 0 while markers start at 1, so index 0 is $1. OID 23 is int4 and 25 is
    // text, as the casts in the statement ask.
    EXPECT_EQ(23u, set->GetParamOid(0));
    EXPECT_EQ(25u, set->GetParamOid(1));
    EXPECT_EQ(2u, set->GetSelectColumns()->GetColumnCount());
    EXPECT_FALSE(set->HasRowCount());
    // PostgreSQL accepts a SELECT with an empty column list. With no columns to describe, the set
    // counts as a row-count result, though nothing has run that could supply the count.
    std::unique_ptr<IPGOResultSet> none(
        client->Prepare("SELECT FROM pg_class WHERE relname = $1", {"x"}, "rs_none", ++m_number));
    client->FinishExecution(m_number);
    ASSERT_TRUE(none);
    auto* noColumns = static_cast<PGOResultSet*>(none.get());
    EXPECT_EQ(Talvik::DSI::ROW_COUNT, noColumns->GetResultType());
    EXPECT_FALSE(noColumns->HasRowCount());
}

// Without the extended description a column's origin is read from the
// catalog when first asked for, once per table of the session.
TEST_F(PGOResultSetServerTest, ColumnOriginsAreReadWhenAskedOncePerTable)
{
    // The temporary table exists in this session alone, so both queries have to run on the same
    // client.
    auto client = Open();
    Exec(*client, "CREATE TEMP TABLE rs_origin (k serial PRIMARY KEY, v int4 NOT NULL, w text)");
    // The generation serves as a counter of catalog lookups: comparing it before and after shows
    // whether a call went to the server.
    const uint64_t before = client->GetColumnMetadataGeneration();
    auto first = Run(*client, "SELECT w AS ww, k FROM rs_origin");
    ASSERT_TRUE(first);
    // Typing and reading names ask the catalog nothing.
    Talvik::DSI::IColumns& columns = *first->GetSelectColumns();
    Talvik::Support::talvik_wstring name;
    columns.GetColumn(0)->GetName(name);
    EXPECT_EQ("ww", U8(name));
    EXPECT_EQ(before, client->GetColumnMetadataGeneration());
    // The first question about the column's origin; this is where the lookup happens.
    EXPECT_EQ(Talvik::DSI::DSI_NULLABLE, columns.GetColumn(0)->IsNullable());
    // The alias "ww" is the column's name, while the base name is the one in the table.
    EXPECT_EQ("w", U8(columns.GetColumn(0)->GetBaseName()));
    EXPECT_EQ(Talvik::DSI::DSI_NO_NULLS, columns.GetColumn(1)->IsNullable());
    // Column k is a serial, which makes it auto-unique, and being the primary key it cannot hold
    // nulls.
    EXPECT_TRUE(columns.GetColumn(1)->IsAutoUnique());
    columns.GetColumn(1)->GetTableName(name);
    EXPECT_EQ("rs_origin", U8(name));
    const uint64_t looked = client->GetColumnMetadataGeneration();
    // Several questions about two columns cost one lookup, because the answer for the table is
    // kept.
    EXPECT_EQ(before + 1, looked);
    // Another statement over the same table is typed from what is known.
    auto second = Run(*client, "SELECT v FROM rs_origin");
    ASSERT_TRUE(second);
    // Column v was not in the first query. That it is known without a further lookup shows that
    // the whole table was read, not just the selected columns.
    EXPECT_EQ(Talvik::DSI::DSI_NO_NULLS, second->GetSelectColumns()->GetColumn(0)->IsNullable());
    EXPECT_EQ(looked, client->GetColumnMetadataGeneration());
}

TEST_F(PGOResultSetServerTest, SecondStatementErrorIsDeferredWithItsSqlState)
{
    auto client = Open();
    // The list and the execution must use the same number, since it is the one under which the
    // list reads further results.
    const int number = ++m_number;
    PGOResults results(number);
    results.SetClient(client.get());
    // Both statements go out in one text. The first result is complete before the division fails,
    // so the call itself succeeds and the error has to wait for the next result.
    IPGOResultSet* first = client->ExecuteDirect("SELECT 1; SELECT 1/0", number, false);
    ASSERT_TRUE(first);
    auto* set = static_cast<PGOResultSet*>(first);
    // The list takes the set over, so the test does not delete it; "set" is just a borrowed
    // pointer from here on.
    results.AddResult(static_cast<Talvik::DSI::IResult*>(set));
    // Must come before NextResultSet, which puts the results it reads into this list.
    set->SetOwningResults(&results);
    set->NextResultSet();
    // The first result reads normally; the next one raises the server's error.
    EXPECT_EQ(Talvik::DSI::RESULT_SET, results.GetCurrentResult()->GetResultType());
    ASSERT_TRUE(results.Next());
    // Asked twice to show that throwing does not use the error up: the result keeps it and raises
    // it again.
    for (int i = 0; i < 2; ++i) {
        try {
            results.GetCurrentResult()->GetResultType();
            ADD_FAILURE() << "no deferred error";
        } catch (const Talvik::Support::ErrorException& e) {
            ASSERT_TRUE(e.HasCustomState());
            // 22012 is the server's SQLSTATE for division by zero; it is passed on as a custom
            // state instead of a general one.
            EXPECT_EQ("22012", std::string(e.GetCustomState().c_str()));
        }
    }
    uint64_t count = 0;
    // The other questions raise the error as well, so it surfaces whichever one a caller asks
    // first.
    EXPECT_THROW(results.GetCurrentResult()->GetRowCount(count), Talvik::Support::ErrorException);
    EXPECT_THROW(results.GetCurrentResult()->GetSelectColumns(), Talvik::Support::ErrorException);
    // The execution was finished: another number takes the turn at once.
    client->CheckForValidExecutionNumber(++m_number);
    client->FinishExecution(m_number);
}

// Past its rows, a result reads the execution's later results into its list:
// row counts only end the execution; a later row result waits in the list
// and the execution goes on.
TEST_F(PGOResultSetServerTest, LaterResultsEndTheExecutionOnlyWithoutAnotherRowResult)
{
    auto client = Open();
    struct Case {
        const char* sql;
        // Results expected in the list after NextResultSet, the first one included.
        size_t results;
        // Whether the execution still has its turn. Both cases list 3 results, so this is what
        // tells them apart: in the second, reading stops at SELECT 2 and the result of DROP is
        // still to come.
        bool stillHolds;
    } cases[] = {
        {"SELECT 1; CREATE TEMP TABLE nr (a int); DROP TABLE nr", 3, false},
        {"SELECT 1; CREATE TEMP TABLE nr (a int); SELECT 2; DROP TABLE nr", 3, true},
    };
    // Both cases run in one session; the first drops nr, so the second can create it again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const int number = ++m_number;
        PGOResults results(number);
        results.SetClient(client.get());
        IPGOResultSet* first = client->ExecuteDirect(c.sql, number, false);
        ASSERT_TRUE(first);
        auto* set = static_cast<PGOResultSet*>(first);
        results.AddResult(static_cast<Talvik::DSI::IResult*>(set));
        set->SetOwningResults(&results);
        set->NextResultSet();
        EXPECT_EQ(c.results, results.GetResultsCount());
        EXPECT_EQ(c.stillHolds, client->HoldsTurn(number));
        // The second case leaves a result unread; the list is emptied and the execution finished
        // before the next number is used.
        results.Clear();
        client->FinishExecution(number);
    }
}

// Unlike the tests above, the set is not told its list and NextResultSet is not called: here it is
// Next on the list that fetches the later results as it moves.
TEST_F(PGOResultSetServerTest, ResultListMovesAndGivesTheTurnBack)
{
    auto client = Open();
    const int number = ++m_number;
    PGOResults results(number);
    results.SetClient(client.get());
    IPGOResultSet* first =
        client->ExecuteDirect("SELECT 1; CREATE TEMP TABLE rl (a int); SELECT 2", number, false);
    ASSERT_TRUE(first);
    results.AddResult(static_cast<Talvik::DSI::IResult*>(static_cast<PGOResultSet*>(first)));
    // A row-count result gives the turn back at once, so the later row result
    // is read under the same number again.
    ASSERT_TRUE(results.Next());
    EXPECT_EQ(Talvik::DSI::ROW_COUNT, results.GetCurrentResult()->GetResultType());
    ASSERT_TRUE(results.Next());
    EXPECT_EQ(Talvik::DSI::RESULT_SET, results.GetCurrentResult()->GetResultType());
    // At the end Next returns false, and the results passed on the way stay in the list, as the
    // count of 3 shows.
    EXPECT_FALSE(results.Next());
    EXPECT_EQ(3u, results.GetResultsCount());
    // A new number is accepted before the list is cleared, so it was reading to the end that gave
    // the turn back, not Clear.
    client->CheckForValidExecutionNumber(++m_number);
    client->FinishExecution(m_number);
    results.Clear();
    EXPECT_EQ(0u, results.GetResultsCount());

    PGOResults never(1);
    never.Clear();  // no client: only the list is emptied
    EXPECT_FALSE(never.Next());
}

TEST_F(PGOResultSetServerTest, NoticesBecome01000Warnings)
{
    tdw_test::RecordingWarningListener listener;  // outlives the session
    auto client = Open();
    // Takes the place of the session's notice processor, so it must come before the statement that
    // raises the notice. The listener travels as the untyped argument that libpq hands back with
    // each notice.
    PQsetNoticeProcessor(client->GetPGConn(), &AutoNotificationProcessor::PostLibPQWarning,
                         &listener);
    // RAISE works only inside PL/pgSQL, hence the DO block. The two escaped bytes are the UTF-8
    // form of the umlaut; the "n" after them is no hex digit, so it does not run into the escape.
    Exec(*client, "DO $$BEGIN RAISE NOTICE 'gr\xc3\xbcn'; END$$");
    ASSERT_EQ(1u, listener.posts.size());
    EXPECT_FALSE(listener.posts[0].isError);
    EXPECT_EQ(Talvik::Support::DIAG_GENERAL_WARNING, listener.posts[0].state);
    // Searched for instead of compared, because libpq puts the severity in front of the message
    // and ends it with a line break.
    EXPECT_NE(std::string::npos, listener.posts[0].key.find("gr\xc3\xbcn")) << listener.posts[0].key;
    // -1 marks a warning that belongs to no particular row.
    EXPECT_EQ(-1, listener.posts[0].row);
}
