// Cells of the current row into the driver's SQL values, over PostgreSQL 15
// (behind the start-up gateway) and over the fake backend for the service's
// own types: pieces of text, bools, bytea in its forms, values kept as text,
// infinities and money.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "CustomDataTypes/PGOFactories.h"
#include "DSCharBaseDataType.h"
#include "ErrorException.h"
#include "FakeBackend.h"
#include "IColumn.h"
#include "IColumns.h"
#include "PGOParametericResultT.h"
#include "ResultSetTestUtil.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWDate.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::DSI::DSI_DIR_NEXT;
using Talvik::Support::SqlData;

namespace {

// A piece read from an offset: its bytes (a character-backed value: its text)
// and whether more remains.
struct Piece {
    std::string bytes;
    bool more;
    bool operator==(const Piece& o) const { return bytes == o.bytes && more == o.more; }
};

std::ostream& operator<<(std::ostream& io_out, const Piece& in_piece)
{
    return io_out << '"' << in_piece.bytes << '"' << (in_piece.more ? " +more" : "");
}

class PGOCellServerTest : public clienttest::ResultSetServerTest {
protected:
    // The single row of the text, moved onto.
    std::unique_ptr<PGOResultSet> Row(PGOClient& in_client, const std::string& in_sql)
    {
        std::unique_ptr<IPGOResultSet> set(in_client.ExecuteDirect(in_sql, ++m_number, false));
        std::unique_ptr<PGOResultSet> rows(static_cast<PGOResultSet*>(set.release()));
        EXPECT_TRUE(rows) << PQerrorMessage(in_client.GetPGConn());
        if (rows) {
            EXPECT_TRUE(rows->Move(DSI_DIR_NEXT, 0));
        }
        return rows;
    }
    // A value of the column's type as the driver's data factory makes it.
    std::unique_ptr<SqlData> Value(PGOResultSet& in_set, uint16_t in_column)
    {
        return std::unique_ptr<SqlData>(
            m_values.CreateNewSqlData(in_set.GetSelectColumns()->GetColumn(in_column)->GetMetadata()));
    }
    Piece Read(PGOResultSet& in_set, uint16_t in_column, int32_t in_offset = 0, int32_t in_max = -1)
    {
        std::unique_ptr<SqlData> value = Value(in_set, in_column);
        const bool more = in_set.RetrieveData(in_column, value.get(), in_offset, in_max);
        return Taken(*value, more);
    }
    static Piece Taken(SqlData& in_value, bool in_more)
    {
        if (in_value.IsNull())
            return {"NULL", in_more};
        if (auto* text = dynamic_cast<Talvik::DriverSupport::DSCharBaseDataType*>(&in_value)) {
            // A bit written as a value reads back as its text.
            text->RefreshCharBuffer();
            return {std::string(text->GetCharBuffer(), text->GetCharLength()), in_more};
        }
        return {std::string(static_cast<const char*>(in_value.GetBuffer()), in_value.GetLength()), in_more};
    }

    PGOResultSetFactory m_factory;
    PGOSqlDataFactory m_values;
};

}  // namespace

TEST_F(PGOCellServerTest, TextPiecesBoolsAndBytea)
{
    auto client = Open(m_factory);
    Exec(*client, "SET bytea_output = 'hex'");
    auto row = Row(*client, "SELECT 'hello world'::text, true, false, '\\x414243'::bytea, NULL::text");
    ASSERT_TRUE(row);
    struct Case {
        uint16_t column;
        int32_t offset, max;
        Piece piece;
    };
    const std::vector<Case> cases = {
        {0, 0, 5, {"hello", true}},  {0, 5, 5, {" worl", true}}, {0, 10, 5, {"d", false}},
        {0, 3, -1, {"lo world", false}}, {0, 11, 5, {"", false}}, {0, 40, -1, {"", false}},
        {0, 2, 0, {"", true}},
        {1, 0, -1, {"1", false}},    {2, 0, -1, {"0", false}},
        {3, 0, -1, {"ABC", false}},  {3, 1, 1, {"B", true}},     {3, 2, 5, {"C", false}},
        {3, 3, -1, {"", false}},     {4, 0, -1, {"NULL", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " from " << c.offset << " max " << c.max);
        EXPECT_EQ(c.piece, Read(*row, c.column, c.offset, c.max));
        // The 64-bit form: the same piece; for more, the bytes from the offset
        // on (of the text, of the hex bytea's decoded value); 0 for NULL,
        // else its length.
        std::unique_ptr<SqlData> value = Value(*row, c.column);
        const int64_t total = row->RetrieveData(c.column, *value, static_cast<uint64_t>(c.offset), c.max);
        const int64_t more = (c.column == 3 ? 3 : 11) - c.offset;
        EXPECT_EQ(c.piece.more ? more : value->IsNull() ? 0 : static_cast<int64_t>(value->GetLength()), total);
        EXPECT_EQ(c.piece, Taken(*value, total == -4 || total > static_cast<int64_t>(value->GetLength())));
    }
    // Offsets past 2^31-1 are number-cast errors.
    std::unique_ptr<SqlData> wide = Value(*row, 0);
    for (uint64_t offset : {uint64_t(2147483648u), uint64_t(1) << 32})
        EXPECT_THROW(row->RetrieveData(0, *wide, offset, -1), Talvik::Support::ErrorException) << offset;
    client->DiscardPendingResults(m_number);
    client->FinishExecution(m_number);

    // Escape form: an offset counts decoded bytes.
    Exec(*client, "SET bytea_output = 'escape'");
    auto escaped = Row(*client, "SELECT '\\x615c0141'::bytea");
    ASSERT_TRUE(escaped);
    EXPECT_EQ((Piece{"a\\\x01" "A", false}), Read(*escaped, 0));
    EXPECT_EQ((Piece{"\\\x01", true}), Read(*escaped, 0, 1, 2));
    EXPECT_EQ((Piece{"A", false}), Read(*escaped, 0, 3, 1));
    EXPECT_EQ((Piece{"", false}), Read(*escaped, 0, 4, 1));
    EXPECT_EQ((Piece{"", true}), Read(*escaped, 0, 1, 0));
    // The 64-bit form counts the decoded bytes from the offset on for more,
    // whatever width each byte takes in the text.
    std::unique_ptr<SqlData> piece = Value(*escaped, 0);
    EXPECT_EQ(3, escaped->RetrieveData(0, *piece, 1, 2));
    EXPECT_EQ(4, escaped->RetrieveData(0, *piece, 0, 1));
    EXPECT_EQ(3, escaped->RetrieveData(0, *piece, 1, 0));
    EXPECT_EQ(1, escaped->RetrieveData(0, *piece, 3, 1));
    client->DiscardPendingResults(m_number);
    client->FinishExecution(m_number);

    m_settings.m_boolsAsChar = true;
    auto chars = Row(*client, "SELECT true, false");
    ASSERT_TRUE(chars);
    EXPECT_EQ((Piece{"1", false}), Read(*chars, 0));
    EXPECT_EQ((Piece{"0", false}), Read(*chars, 1));
    client->DiscardPendingResults(m_number);
    client->FinishExecution(m_number);
}

TEST_F(PGOCellServerTest, NumbersDatesAndMoneyKeepTheirText)
{
    auto client = Open(m_factory);
    Exec(*client, "SET lc_monetary = 'C'");
    const std::string sql =
        "SELECT 42::int4, '-12.5'::numeric, 'infinity'::date, '-infinity'::date,"
        " 'infinity'::timestamp, '-infinity'::timestamp, '2021-07-04'::date,"
        " '0044-03-15 BC'::date, '1234.56'::money, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid";
    auto row = Row(*client, sql);
    ASSERT_TRUE(row);
    const std::vector<std::string> texts = {
        "42", "-12.5", "9999-12-31", "9999-01-01 BC", "9999-12-31 23:59:59",
        "9999-01-01 00:00:00 BC", "2021-07-04", "0044-03-15 BC", "1234.56",
        "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"};
    for (uint16_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ((Piece{texts[i], false}), Read(*row, i, 7, 1)) << "column " << i;
    // The replacement texts parse like any other.
    std::unique_ptr<SqlData> date = Value(*row, 3);
    row->RetrieveData(3, date.get(), 0, -1);
    const auto* parsed = static_cast<const Talvik::Support::TDWDate*>(date->GetBuffer());
    EXPECT_EQ(-9999, parsed->Year);
    EXPECT_EQ(1, parsed->Month);
    std::unique_ptr<SqlData> money = Value(*row, 8);
    row->RetrieveData(8, money.get(), 0, -1);
    EXPECT_EQ("1234.56",
              static_cast<Talvik::Support::TDWExactNumericType*>(money->GetBuffer())->ToString(true));
    client->DiscardPendingResults(m_number);
    client->FinishExecution(m_number);

    // Money: the same plain decimal text every time the cell is read.
    auto decimal = Row(*client, "SELECT '-1234.56'::money");
    ASSERT_TRUE(decimal);
    EXPECT_EQ((Piece{"-1234.56", false}), Read(*decimal, 0));
    EXPECT_EQ((Piece{"-1234.56", false}), Read(*decimal, 0));
    client->DiscardPendingResults(m_number);
    client->FinishExecution(m_number);

    // Copied rows are rewritten the same way.
    m_settings.m_useMultipleStatements = true;
    // The copies lie back to back: a shortened cell leaves its neighbours whole.
    auto copied = Row(*client, "SELECT '$7.10'::money, NULL::money, ''::text, 'after'::text");
    ASSERT_TRUE(copied);
    EXPECT_EQ((Piece{"7.10", false}), Read(*copied, 0));
    EXPECT_EQ((Piece{"7.10", false}), Read(*copied, 0));
    EXPECT_EQ((Piece{"NULL", false}), Read(*copied, 1));
    EXPECT_EQ((Piece{"", false}), Read(*copied, 2));
    EXPECT_EQ((Piece{"after", false}), Read(*copied, 3));
    client->DiscardPendingResults(m_number);
    client->FinishExecution(m_number);
}

TEST_F(PGOCellServerTest, TheServicesOwnTypesFromTheFakeBackend)
{
    for (bool boolsAsChar : {false, true}) {
        SCOPED_TRACE(boolsAsChar);
        plenth_test::FakeBackend fake;
        ASSERT_TRUE(fake.Start("result_cells"));
        m_settings = clienttest::Settings("127.0.0.1", fake.Port(), "u", "p");
        m_settings.m_maxVarchar = 255;
        m_settings.m_boolsAsChar = boolsAsChar;
        auto client = Open(m_factory);
        auto row = Row(*client, "SELECT cells");
        ASSERT_TRUE(row);
        // The service's types, and the alias OID typed by its full value.
        const std::vector<int> types = {SQL_LONGVARBINARY, SQL_LONGVARBINARY, SQL_LONGVARBINARY,
                                        SQL_LONGVARCHAR,   boolsAsChar ? SQL_VARCHAR : SQL_BIT,
                                        SQL_VARCHAR,       SQL_VARBINARY};
        const std::vector<std::string> names = {"geometry", "geometry", "varbyte", "super",
                                                "bool",     "unknown",  "bytea"};
        for (uint16_t i = 0; i < types.size(); ++i) {
            Talvik::Support::SqlTypeMetadata& m = *row->GetSelectColumns()->GetColumn(i)->GetMetadata();
            EXPECT_EQ(types[i], m.GetSqlType()) << i;
            EXPECT_EQ(names[i], clienttest::U8(m.GetTypeName())) << i;
        }
        EXPECT_EQ(65552u, row->GetColumnOids()[5]);
        EXPECT_TRUE(row->HasLongBinaryColumn());
        // Binary-format geometry is escape form, text-format geometry plain hex.
        EXPECT_EQ((Piece{"\x01\\A\x02", false}), Read(*row, 0));
        EXPECT_EQ((Piece{"\\A", true}), Read(*row, 0, 1, 2));
        EXPECT_EQ((Piece{"\x01\x02\xff", false}), Read(*row, 1));
        EXPECT_EQ((Piece{"\x02\xff", false}), Read(*row, 1, 1, -1));
        EXPECT_EQ((Piece{"AB", false}), Read(*row, 2));
        EXPECT_EQ((Piece{"{\"a\":1}", false}), Read(*row, 3));
        // A bool "1" is no true bit; as characters it is "1".
        EXPECT_EQ((Piece{boolsAsChar ? "1" : "0", false}), Read(*row, 4));
        // An OID that is 16 modulo 65536 is no bool.
        EXPECT_EQ((Piece{"t", false}), Read(*row, 5));
        EXPECT_EQ((Piece{"\\Ax", false}), Read(*row, 6));
        EXPECT_EQ((Piece{"x", false}), Read(*row, 6, 2, 5));
    }
}

TEST_F(PGOCellServerTest, ExtendedRowDescriptionsNameTheBaseColumns)
{
    plenth_test::FakeBackend fake;
    ASSERT_TRUE(fake.Start("result_extended"));
    m_settings = clienttest::Settings("127.0.0.1", fake.Port(), "u", "p");
    auto client = Open(m_factory);
    auto row = Row(*client, "SELECT ext");
    ASSERT_TRUE(row);
    Talvik::DSI::IColumns* columns = row->GetSelectColumns();
    ASSERT_EQ(2u, columns->GetColumnCount());
    struct Expected {
        const char *schema, *table, *base, *catalog;
        Talvik::DSI::DSINullable nullable;
        bool autoUnique;
    };
    const Expected expected[] = {{"public", "t1", "id_base", "dev", Talvik::DSI::DSI_NO_NULLS, true},
                                 {"s2", "t2", "label_base", "dev2", Talvik::DSI::DSI_NULLABLE, false}};
    for (uint16_t i = 0; i < 2; ++i) {
        const Talvik::DSI::DSIColumnMetadata& m = *columns->GetColumn(i)->GetColumnMetadata();
        EXPECT_EQ(expected[i].schema, clienttest::U8(m.m_schemaName));
        EXPECT_EQ(expected[i].table, clienttest::U8(m.m_tableName));
        EXPECT_EQ(expected[i].base, clienttest::U8(m.m_baseColumnName));
        EXPECT_EQ(expected[i].catalog, clienttest::U8(m.m_catalogName));
        EXPECT_EQ(expected[i].nullable, m.m_nullable);
        EXPECT_EQ(expected[i].autoUnique, m.m_autoUnique);
    }
    EXPECT_EQ((Piece{"one", false}), Read(*row, 1));
}
