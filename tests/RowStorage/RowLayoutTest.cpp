// Row layout: cell geometry, block geometry, qualified names, writing,
// validating and piecewise reading of cells.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "DSIException.h"
#include "ErrorException.h"
#include "RowProperties.h"
#include "RowStorageFixture.h"
#include "SupportException.h"

namespace {

using namespace rowstorage;
using namespace Talvik;
using DSI::RowBlockProperties;

// Checks the arithmetic and the cell access of RowBlockProperties on plain memory, without a row
// block. The constructor turns a column list into offsets, widths and block sizes; WriteData then
// stores a cell in a row, Validate checks the row, RetrieveData finds the cell's bytes, and
// WriteSqlData passes a value on to a data holder, in pieces if asked. Failures are told apart by
// the exception's message key, not its text.
std::string Key(const Support::ErrorException& e)
{
    return e.GetMessageKeyOrText().GetAsAnsiString(Support::ENC_UTF_8);
}

// The message key of the DSIException in_call throws, or "" when it throws none.
template <class F>
std::string ThrownKey(F in_call)
{
    // Only a DSIException is turned into a key; other exceptions pass through and fail the test.
    try {
        in_call();
    } catch (const DSI::DSIException& e) {
        return Key(e);
    }
    return "";
}

TEST(RowLayout, UncompressedCellsLieAtAlignedOffsets)
{
    auto cols = MakeColumns({{SQL_INTEGER}, {SQL_VARCHAR, 10}, {SQL_BIT}});
    RowBlockProperties layout(cols.Get(), nullptr, 256, 1000, false);
    const auto& cells = layout.GetColumnProperties();
    ASSERT_EQ(3u, cells.size());
    // A cell is a 4-byte indicator, a 4-byte length for variable types, and the value. INTEGER
    // takes 8 bytes, VARCHAR(10) takes 18 and ends at 26, so BIT starts at the next multiple of
    // four, 28, and ends at 33; the row is rounded up to 36.
    EXPECT_EQ(0u, cells[0].m_offset);
    EXPECT_EQ(8u, cells[1].m_offset);
    EXPECT_EQ(28u, cells[2].m_offset);
    EXPECT_EQ(8u, cells[0].m_width);
    EXPECT_EQ(18u, cells[1].m_width);
    EXPECT_EQ(5u, cells[2].m_width);
    EXPECT_FALSE(cells[0].m_hasLength);
    EXPECT_TRUE(cells[1].m_hasLength);
    EXPECT_EQ(36u, layout.GetMaxRowSize());
    // 1000 / 36 gives 27 whole rows, and 27 * 36 is the 972 bytes expected next.
    EXPECT_EQ(27u, layout.GetRowsPerBlock());
    EXPECT_EQ(972u, layout.GetMaxBlockSize());
    EXPECT_EQ(1084u, layout.GetTotalBlockSize());

    // A row is wider than the 20 bytes asked for, so the block grows to hold one row.
    RowBlockProperties small(cols.Get(), nullptr, 256, 20, false);
    EXPECT_EQ(1u, small.GetRowsPerBlock());
    EXPECT_EQ(36u, small.GetMaxBlockSize());
    EXPECT_EQ(148u, small.GetTotalBlockSize());

    // With compression the widths are those of the values alone, 4 + 10 + 1 = 15, and offsets are
    // unused. The block size stays as asked, and the number of rows is 0 because the encoder, not
    // the layout, decides it.
    RowBlockProperties packed(cols.Get(), nullptr, 256, 1000, true);
    EXPECT_EQ(15u, packed.GetMaxRowSize());
    EXPECT_EQ(4u, packed.GetColumnProperties()[0].m_width);
    EXPECT_EQ(10u, packed.GetColumnProperties()[1].m_width);
    EXPECT_EQ(0u, packed.GetColumnProperties()[1].m_offset);
    EXPECT_EQ(1000u, packed.GetMaxBlockSize());
    EXPECT_EQ(1112u, packed.GetTotalBlockSize());
    EXPECT_EQ(0u, packed.GetRowsPerBlock());
}

TEST(RowLayout, CellWidthsByType)
{
    // Width is 4 bytes plus the value for BIGINT (12) and DOUBLE (12), and 8 plus the value for
    // character types. Ten wide characters take 20 bytes in UTF-16 and 40 in UTF-32, giving 28 and
    // 48; VARCHAR counts bytes, so its encoding does not change the 18.
    struct Case {
        Col col;
        uint32_t cell;
    } cases[] = {{{SQL_LONGVARBINARY}, 264},
                 {{SQL_NUMERIC, 0}, 72},
                 {{SQL_TYPE_TIME}, 16},
                 {{SQL_GUID}, 24},
                 {{SQL_BIGINT}, 12},
                 {{SQL_INTERVAL_DAY_TO_SECOND}, 28},
                 {{SQL_INTERVAL_YEAR}, 12},
                 {{SQL_VARCHAR, 10, false, Support::ENC_UTF_16LE}, 18},
                 {{SQL_WVARCHAR, 10, false, Support::ENC_UTF_16LE}, 28},
                 {{SQL_WVARCHAR, 10, false, Support::ENC_UTF_32LE}, 48},
                 {{SQL_DOUBLE}, 12}};
    for (const Case& c : cases) {
        auto cols = MakeColumns({c.col});
        RowBlockProperties layout(cols.Get(), nullptr, 256, 4096, false);
        EXPECT_EQ(c.cell, layout.GetColumnProperties()[0].m_width) << c.col.sqlType;
    }
}

TEST(RowLayout, RefusesCellsBeyondThirtyTwoBits)
{
    // The value alone still fits: 1073741823 * 4 is 4294967292. The 8 bytes for indicator and
    // length bring it to 4294967300, which would wrap round to 4 in 32 bits.
    auto cols = MakeColumns({{SQL_WVARCHAR, 1073741823, false, Support::ENC_UTF_32LE}});
    try {
        RowBlockProperties layout(cols.Get(), nullptr, 256, 4096, false);
        FAIL() << "no exception";
    } catch (const DSI::DSIException& e) {
        EXPECT_EQ("DSIMemAllocErr", Key(e));
    }
}

TEST(RowLayout, QualifiedNamesQuoteEveryPresentPart)
{
    Support::AutoPtr<DSI::DSIResultSetColumns> cols(new DSI::DSIResultSetColumns(true));
    DSI::DSIResultSetColumn* col = MakeColumn({SQL_INTEGER}, "na\"me");
    // With a catalog present, the missing schema keeps its place as two adjacent dots. The second
    // column has neither, so its name starts at the table without leading dots. A quote inside a
    // name is doubled.
    col->GetColumnMetadata()->m_catalogName = Support::talvik_wstring("cat");
    col->GetColumnMetadata()->m_schemaName = Support::talvik_wstring();
    col->GetColumnMetadata()->m_tableName = Support::talvik_wstring("t");
    cols->AddColumn(col);
    DSI::DSIResultSetColumn* bare = MakeColumn({SQL_INTEGER}, "x");
    bare->GetColumnMetadata()->m_catalogName = Support::talvik_wstring();
    bare->GetColumnMetadata()->m_schemaName = Support::talvik_wstring();
    bare->GetColumnMetadata()->m_tableName = Support::talvik_wstring("tab");
    cols->AddColumn(bare);
    RowBlockProperties layout(cols.Get(), nullptr, 256, 4096, false);
    EXPECT_EQ("\"cat\"..\"t\".\"na\"\"me\"",
              layout.GetQualifiedColumnName(0).GetAsAnsiString(Support::ENC_UTF_8));
    EXPECT_EQ("\"tab\".\"x\"", layout.GetQualifiedColumnName(1).GetAsAnsiString(Support::ENC_UTF_8));
}

TEST(RowLayout, WritesUpToTheCapacityAndValidates)
{
    auto cols = MakeColumns({{SQL_VARCHAR, 10}, {SQL_INTEGER}});
    RowBlockProperties layout(cols.Get(), nullptr, 256, 4096, false);
    std::vector<unsigned char> row(layout.GetMaxRowSize(), 0);
    // Ten bytes fill the cell exactly; one more must be refused, below.
    layout.WriteData(0, "0123456789", 10, row.data());
    int32_t v = 42;
    layout.WriteData(1, &v, 4, row.data());
    layout.Validate(row.data());
    uint32_t len = 0;
    const unsigned char* p = layout.RetrieveData(0, row.data(), len);
    EXPECT_EQ("0123456789", std::string((const char*)p, len));
    try {
        layout.WriteData(0, "0123456789A", 11, row.data());
        FAIL();
    } catch (const DSI::DSIException& e) {
        EXPECT_EQ("TempTableCellOverflow", Key(e));
        ASSERT_EQ(3u, e.GetMessageParams().size());
        // The parameters after the first are the capacity and the length that was tried.
        EXPECT_EQ("10", e.GetMessageParams()[1].GetAsAnsiString(Support::ENC_UTF_8));
        EXPECT_EQ("11", e.GetMessageParams()[2].GetAsAnsiString(Support::ENC_UTF_8));
    }
    // The indicator is set, the old value kept.
    p = layout.RetrieveData(0, row.data(), len);
    EXPECT_EQ("0123456789", std::string((const char*)p, len));

    layout.WriteData(0, nullptr, 0, row.data());
    EXPECT_EQ(nullptr, layout.RetrieveData(0, row.data(), len));
    // Length word one above the capacity, then an indicator of 2.
    uint32_t bad = 11;
    // The length word lies 4 bytes into the first cell. The cell is NULL at this point, yet its
    // length is checked all the same; 10, the capacity itself, passes.
    memcpy(row.data() + 4, &bad, 4);
    const auto validate = [&] { layout.Validate(row.data()); };
    EXPECT_EQ("InvalidTemporaryTableData", ThrownKey(validate));
    bad = 10;
    memcpy(row.data() + 4, &bad, 4);
    layout.Validate(row.data());
    // The INTEGER cell starts at byte 20, since the VARCHAR cell's 18 bytes are rounded up. Its
    // indicator may only be 0 or 1.
    row[layout.GetColumnProperties()[1].m_offset] = 2;
    EXPECT_EQ("InvalidTemporaryTableData", ThrownKey(validate));
    EXPECT_EQ("SwapInvalidColumnNum", ThrownKey([&] { layout.WriteData(2, &v, 4, row.data()); }));
}

TEST(RowLayout, ReadsValuesInPieces)
{
    auto cols = MakeColumns({{SQL_VARCHAR, 10}, {SQL_INTEGER}});
    RowBlockProperties layout(cols.Get(), nullptr, 256, 4096, false);
    Holder h(SQL_VARCHAR, 10);
    const char* text = "abcdefghij";
    struct Case {
        int32_t offset, max;
        bool more;
        // The result is true while bytes remain after the piece: 4 + 4 leaves two, so true; from 8
        // only "ij" is left, so false. An offset equal to the length gives an empty piece, not an
        // error, and a maximum of -1 means no limit.
        const char* got;
    } cases[] = {{0, 4, true, "abcd"}, {4, 4, true, "efgh"}, {8, 4, false, "ij"},
                 {10, 4, false, ""},   {0, -1, false, "abcdefghij"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.more, layout.WriteSqlData(0, text, 10, *h.data, c.offset, c.max));
        EXPECT_EQ(c.got, h.Bytes());
    }
    // One past the end, 11, is refused, as is a negative offset.
    EXPECT_THROW(layout.WriteSqlData(0, text, 10, *h.data, 11, 4), Support::InvalidArgumentException);
    EXPECT_THROW(layout.WriteSqlData(0, text, 10, *h.data, -1, 4), Support::InvalidArgumentException);
    // A fixed-length value comes whole whatever the offset.
    Holder n(SQL_INTEGER);
    int32_t v = 77;
    // Offset 2 and maximum 1 are both ignored here.
    EXPECT_FALSE(layout.WriteSqlData(1, &v, 4, *n.data, 2, 1));
    EXPECT_EQ(77, *(int32_t*)n.data->GetBuffer());
    EXPECT_FALSE(layout.WriteSqlData(1, nullptr, 0, *n.data, 0, -1));
    EXPECT_TRUE(n.data->IsNull());
    // An attached holder points at the cell.
    Holder a(SQL_VARCHAR, 10, Support::TDW_BUFFER_ATTACHED);
    // No bytes are copied, so the cell must stay in memory as long as the holder is in use. Five
    // of ten bytes are passed by then, hence more to come.
    EXPECT_TRUE(layout.WriteSqlData(0, text, 10, *a.data, 2, 3));
    EXPECT_EQ(text + 2, a.data->GetBuffer());
    EXPECT_EQ(3u, a.data->GetLength());
}

TEST(RowLayout, CopiesOwnTheirColumnsAndKeepTheExtraColumnLast)
{
    auto cols = MakeColumns({{SQL_INTEGER}, {SQL_VARCHAR, 5}});
    Support::AutoPtr<DSI::DSIResultSetColumn> extra(MakeColumn({SQL_BIGINT}, "bookmark"));
    Support::AutoPtr<RowBlockProperties> layout(
        new RowBlockProperties(cols.Get(), extra.Get(), 256, 4096, false));
    EXPECT_EQ(3u, layout->GetColumnCount());
    EXPECT_EQ(2u, layout->GetExtraColumnIndex());
    // The caller's columns are released before the layout is copied, so the layout must already
    // hold its own.
    cols = Support::AutoPtr<DSI::DSIResultSetColumns>();
    extra = Support::AutoPtr<DSI::DSIResultSetColumn>();
    RowBlockProperties copy(*layout);
    auto other = MakeColumns({{SQL_BIT}});
    // The target starts with one column and compression on, so a member the assignment failed to
    // replace would show.
    RowBlockProperties assigned(other.Get(), nullptr, 256, 64, true);
    assigned = *layout;
    // With the source gone too, the checks below would hit freed memory if either copy still
    // pointed into it.
    layout = Support::AutoPtr<RowBlockProperties>();
    for (const RowBlockProperties* p : {&copy, &assigned}) {
        EXPECT_EQ(3u, p->GetColumnCount());
        EXPECT_TRUE(p->HasExtraColumn());
        EXPECT_EQ(2u, p->GetExtraColumnIndex());
        EXPECT_EQ("\"\".\"\".\"\".\"bookmark\"",
                  p->GetQualifiedColumnName(2).GetAsAnsiString(Support::ENC_UTF_8));
        EXPECT_EQ(12u, p->GetColumnProperties()[2].m_width);
        EXPECT_FALSE(p->IsUsingCompression());
    }
}

TEST(RowLayoutDeathTest, NeedsColumns)
{
    // EXPECT_DEATH runs the statement in a child process and matches its error output against a
    // regular expression, hence the escaped parentheses in the second case. A null list and an
    // empty one must both stop the program.
    EXPECT_DEATH(RowBlockProperties(nullptr, nullptr, 256, 4096, false), "in_columns");
    Support::AutoPtr<DSI::DSIResultSetColumns> none(new DSI::DSIResultSetColumns(true));
    EXPECT_DEATH(RowBlockProperties(none.Get(), nullptr, 256, 4096, false),
                 "in_columns->GetColumnCount\\(\\) > 0");
}

}  // namespace
