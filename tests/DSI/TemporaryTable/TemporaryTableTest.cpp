// Temporary tables: the cursor, writing and reading cells, long values through
// the long-data table, and whole tables that swap under a small memory limit.
#include <sql.h>
#include <sqlext.h>

#include <random>

#include "CellIO.h"
#include "DSIException.h"
#include "LongDataTables.h"
#include "SupportException.h"
#include "SwapDevice.h"
#include "SwapManager.h"

namespace {

using namespace Talvik;
using DSI::TemporaryTable;
using rowstorage::Col;
using rowstorage::Holder;
using temptest::KeyOf;

using temptest::ErrorKey;

// Fixture for tests on a single table. MakePlain builds the columns and the table and fills it
// through AppendPlain; the tests then drive the cursor and read cells back. Each plain row carries
// its number twice, as an integer and as text, so the data alone tells which row the cursor stands
// on.
class TemporaryTableTest : public temptest::TempTableTest {
protected:
    // A table of one INTEGER and one VARCHAR column with rows 0 to n-1.
    TemporaryTable* MakePlain(uint32_t in_rows, bool in_compressed = false, uint32_t in_hint = 400)
    {
        m_columns = rowstorage::MakeColumns({{SQL_INTEGER}, {SQL_VARCHAR, 20}});
        Support::AutoPtr<DSI::TemporaryTableInfo> info(new DSI::TemporaryTableInfo(m_columns.Get()));
        m_table.reset(DSI::TemporaryTableFactory::MakeNewTemporaryTable(
            m_context, info, 256, in_compressed, new temptest::LruAssistant(), in_hint, 1));
        for (uint32_t r = 0; r < in_rows; ++r)
            AppendPlain(r);
        return m_table.get();
    }
    // in_row sets what is written, not where: the row goes to the end of the table. After
    // CloseCursor, AppendPlain(100) makes row 0 with the integer 100 and the text r100. Both
    // writes depend on the AppendRow before them, because only the row just appended takes data.
    void AppendPlain(uint32_t in_row)
    {
        m_table->AppendRow();
        const int32_t n = int32_t(in_row);
        const std::string bytes((const char*)&n, 4);
        Write(*m_table, 0, {SQL_INTEGER}, &bytes);
        const std::string text = "r" + std::to_string(in_row);
        Write(*m_table, 1, {SQL_VARCHAR, 20}, &text);
    }
    int64_t Current() { return CurrentInt(*m_table); }

    Support::AutoPtr<DSI::DSIResultSetColumns> m_columns;
    std::unique_ptr<TemporaryTable> m_table;
};

TEST_F(TemporaryTableTest, CursorMoves)
{
    // With no row to stand on, moves answer false and reading raises an error. The row number
    // after MoveNext is 4294967295, which is 0 - 1 in 32 unsigned bits, and MovePrior from there
    // raises an error instead of answering false.
    MakePlain(0);
    EXPECT_FALSE(m_table->Move(DSI::DSI_DIR_NEXT, 0));
    EXPECT_EQ("CannotAccessDataWithCursor", ErrorKey([&] {
                  Holder h(SQL_INTEGER);
                  m_table->RetrieveData(0, h.data.Get(), 0, -1);
              }));
    EXPECT_FALSE(m_table->MoveNext(1));
    EXPECT_EQ(4294967295u, m_table->GetCurrentRow());
    EXPECT_EQ("SwapInvalidRowNum", ErrorKey([&] { m_table->MovePrior(1); }));

    // The first NEXT lands on row 0. A move that runs off either end answers false but still
    // leaves the cursor on the nearest row: the fourth NEXT stays on row 2, -5 from row 1 stops at
    // row 0, and absolute 3 stops at row 2.
    MakePlain(3);
    EXPECT_TRUE(m_table->Move(DSI::DSI_DIR_NEXT, 0));
    EXPECT_EQ(0, Current());
    EXPECT_TRUE(m_table->Move(DSI::DSI_DIR_NEXT, 0));
    EXPECT_EQ(1, Current());
    EXPECT_TRUE(m_table->Move(DSI::DSI_DIR_NEXT, 0));
    EXPECT_FALSE(m_table->Move(DSI::DSI_DIR_NEXT, 0));
    EXPECT_EQ(2, Current());
    EXPECT_TRUE(m_table->Move(DSI::DSI_DIR_PRIOR, 0));
    EXPECT_EQ(1, Current());
    EXPECT_FALSE(m_table->Move(DSI::DSI_DIR_RELATIVE, -5));
    EXPECT_EQ(0, Current());
    EXPECT_FALSE(m_table->Move(DSI::DSI_DIR_ABSOLUTE, 3));
    EXPECT_EQ(2, Current());
    EXPECT_TRUE(m_table->Move(DSI::DSI_DIR_ABSOLUTE, 0));
    EXPECT_EQ(0, Current());
    EXPECT_TRUE(m_table->Move(DSI::DSI_DIR_LAST, 0));
    EXPECT_EQ(2, Current());
    EXPECT_TRUE(m_table->Move(DSI::DSI_DIR_FIRST, 0));
    EXPECT_EQ(0, Current());
    // These raise an error and are not clamped. A negative absolute row is thus treated
    // differently from a relative move past the start, which stops at row 0. INT32_MIN has no
    // positive counterpart in 32 bits, so it cannot be turned into a count of steps back.
    for (auto bad : {std::make_pair(DSI::DSI_DIR_ABSOLUTE, -1),
                     std::make_pair(DSI::DSI_DIR_BOOKMARK, 0), std::make_pair(DSI::DSIDirection(0), 0),
                     std::make_pair(DSI::DSIDirection(7), 0),
                     std::make_pair(DSI::DSI_DIR_RELATIVE, INT32_MIN)})
        EXPECT_EQ("TempTableTraverseDirNotSupported",
                  ErrorKey([&] { m_table->Move(bad.first, bad.second); }));
    EXPECT_EQ("TempTableTraverseDirNotSupported", ErrorKey([&] { m_table->MoveNext(-1); }));

    // A relative first move by n lands on row n - 1; by 0 it fetches row 0 and answers false.
    m_table->CloseCursor();
    EXPECT_EQ(0u, m_table->Size());
    for (uint32_t r = 0; r < 3; ++r)
        AppendPlain(r);
    // CloseCursor empties the table and must also forget this move. After the refill the cursor
    // counts as never moved, so relative 1 lands on row 0 and not on row 1.
    m_table->Move(DSI::DSI_DIR_FIRST, 0);
    m_table->CloseCursor();
    for (uint32_t r = 0; r < 3; ++r)
        AppendPlain(r);
    EXPECT_TRUE(m_table->Move(DSI::DSI_DIR_RELATIVE, 1));
    EXPECT_EQ(0, Current());
    m_table->CloseCursor();
    EXPECT_EQ("CannotAccessDataWithCursor", ErrorKey([&] {
                  Holder h(SQL_INTEGER);
                  m_table->RetrieveData(0, h.data.Get(), 0, -1);
              }));
    for (uint32_t r = 0; r < 3; ++r)
        AppendPlain(r);
    EXPECT_FALSE(m_table->Move(DSI::DSI_DIR_RELATIVE, 0));
    EXPECT_EQ(0, Current());
}

TEST_F(TemporaryTableTest, WritingOnlyIntoTheRowJustAppended)
{
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        MakePlain(50, compressed, 200);
        const std::string text = "changed";
        Holder h(SQL_VARCHAR, 20);
        h.data->SetLength(7);
        memcpy(h.data->GetBuffer(), "changed", 7);
        // Moving the cursor turns the table from writing to reading. WriteData then raises an
        // error even though row 3 exists and is current, until another AppendRow.
        ASSERT_TRUE(m_table->Move(DSI::DSI_DIR_ABSOLUTE, 3));
        EXPECT_EQ("CannotAccessDataWithCursor", ErrorKey([&] { m_table->WriteData(1, h.data.Get(), 0); }));
        // Appending after reading opens the row for writing again.
        m_table->AppendRow();
        // False is the answer of a write that succeeded. For this ordinary column an offset other
        // than 0 is an invalid argument, whereas a long column lets such a piece pass without
        // effect. Column 2 is one beyond the two columns.
        EXPECT_FALSE(m_table->WriteData(1, h.data.Get(), 0));
        EXPECT_EQ("InvalidArgument", ErrorKey([&] { m_table->WriteData(1, h.data.Get(), 1); }));
        EXPECT_EQ("InvalidArgument", ErrorKey([&] { m_table->WriteData(2, h.data.Get(), 0); }));
        ASSERT_TRUE(m_table->Move(DSI::DSI_DIR_LAST, 0));
        EXPECT_EQ("changed", ReadCell(*m_table, 1, {SQL_VARCHAR, 20}, -1));
        EXPECT_EQ("InvalidArgument", ErrorKey([&] { ReadCell(*m_table, 2, {SQL_VARCHAR, 20}, -1); }));
        EXPECT_EQ("FuncNotSupported", ErrorKey([&] { m_table->BulkFetch(1, {}); }));
        uint64_t count = 0;
        EXPECT_TRUE(m_table->GetRowCount(count));
        EXPECT_EQ(51u, count);
        EXPECT_EQ(DSI::RESULT_SET, m_table->GetResultType());
    }
}

TEST_F(TemporaryTableTest, RefilledAfterCloseCursorHoldsOnlyTheNewRows)
{
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        MakePlain(5, compressed, 4096);
        m_table->CloseCursor();
        // The new rows carry 100 to 102 where the old ones carried 0 to 4, so a leftover row would
        // show by its value. They are also fewer: the last NEXT must fail after the third row and
        // not run on into old rows 3 and 4.
        for (uint32_t r = 100; r < 103; ++r)
            AppendPlain(r);
        EXPECT_EQ(3u, m_table->Size());
        for (int64_t r = 100; r < 103; ++r) {
            ASSERT_TRUE(m_table->Move(DSI::DSI_DIR_NEXT, 0));
            EXPECT_EQ(r, Current());
            EXPECT_EQ("r" + std::to_string(r), ReadCell(*m_table, 1, {SQL_VARCHAR, 20}, -1));
        }
        EXPECT_FALSE(m_table->Move(DSI::DSI_DIR_NEXT, 0));
    }
}

TEST_F(TemporaryTableTest, LastAppendFilledBlockAndTheFactory)
{
    MakePlain(0);
    // Computed from the same inputs MakePlain uses: its columns, no bookmark column, 256, a hint
    // of 400 and the uncompressed form. If MakePlain's defaults change, these arguments must
    // follow, or the expected block border will be in the wrong place.
    const uint32_t perBlock =
        DSI::RowBlockProperties(m_columns.Get(), nullptr, 256, 400, false).GetRowsPerBlock();
    ASSERT_GT(perBlock, 1u);
    // Appends one row fewer than a block holds. With 10 rows per block, rows 0 to 8 leave the
    // block open, the tenth append completes it, and the one after starts a new block and answers
    // false again. With one row per block this loop would not run at all, hence the check before
    // it.
    for (uint32_t r = 0; r + 1 < perBlock; ++r) {
        AppendPlain(r);
        EXPECT_FALSE(m_table->LastAppendFilledBlock());
    }
    AppendPlain(perBlock);
    EXPECT_TRUE(m_table->LastAppendFilledBlock());
    AppendPlain(perBlock + 1);
    EXPECT_FALSE(m_table->LastAppendFilledBlock());

    Support::AutoPtr<DSI::TemporaryTableInfo> info(new DSI::TemporaryTableInfo(m_columns.Get()));
    EXPECT_EQ("InvalidArgument", ErrorKey([&] {
                  DSI::TemporaryTableFactory::MakeNewTemporaryTable(m_context, info, 256, false,
                                                                    nullptr, 400, 1);
              }));
    // The factory takes the info over even when it refuses the missing assistant, so the caller's
    // pointer is empty afterwards.
    EXPECT_TRUE(info.IsNull());
}

// The long-data edge list of the temporary table.
TEST_F(TemporaryTableTest, LongValuesThroughTheLongDataTable)
{
    const std::vector<Col> cols = {{SQL_INTEGER}, {SQL_LONGVARCHAR}};
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        temptest::LongDataSetup setup(m_context, cols, 8192, 1, compressed);
        temptest::MainTable& table = *setup.table;
        std::string thousand(1000, 'q');
        // The alphabet repeats every 26 bytes, so a piece from a wrong offset is likely to show:
        // offset 300 starts with o (300 % 26 = 14) and offset 200 with s (200 % 26 = 18).
        for (size_t i = 0; i < thousand.size(); ++i)
            thousand[i] = char('a' + i % 26);
        const std::string hundred(100, 'h');
        table.AppendRow();
        Write(table, 1, cols[1], &thousand);
        table.AppendRow();
        Write(table, 1, cols[1], &hundred);
        table.AppendRow();
        Write(table, 1, cols[1], nullptr);
        // A piece at a non-zero offset leaves the row alone.
        Holder piece(SQL_LONGVARCHAR);
        piece.data->SetLength(3);
        memcpy(piece.data->GetBuffer(), "xyz", 3);
        // The row is the one just written as NULL. The last read of the loop body still finds NULL
        // there, which shows that the piece was dropped although the call raised no error.
        EXPECT_FALSE(table.WriteData(1, piece.data.Get(), 5));

        ASSERT_TRUE(table.Move(DSI::DSI_DIR_FIRST, 0));
        Holder h(SQL_LONGVARCHAR);
        // True says that more of the value follows. The offsets run 0, 300, 200, so a read has to
        // work after a skip forward and after a step back, not only in sequence.
        EXPECT_TRUE(table.RetrieveData(1, h.data.Get(), 0, 100));
        EXPECT_EQ(thousand.substr(0, 100), h.Bytes());
        EXPECT_TRUE(table.RetrieveData(1, h.data.Get(), 300, 100));
        EXPECT_EQ(thousand.substr(300, 100), h.Bytes());
        EXPECT_TRUE(table.RetrieveData(1, h.data.Get(), 200, 100));
        EXPECT_EQ(thousand.substr(200, 100), h.Bytes());
        // The sizes lie on both sides of 256 and meet the end of the value differently: 100
        // divides 1000 evenly, while 7 leaves a last piece of 6 bytes and 300 one of 100.
        for (int32_t p : {1, 7, 100, 255, 256, 257, 300, -1})
            EXPECT_EQ(thousand, ReadCell(table, 1, cols[1], p)) << p;
        // Reading at or beyond the end of the value.
        EXPECT_FALSE(table.RetrieveData(1, h.data.Get(), 1000, -1));
        // An offset equal to the length is allowed and gives an empty piece with nothing to
        // follow; one byte further is an invalid argument.
        EXPECT_EQ(0u, h.data->GetLength());
        EXPECT_EQ("InvalidArgument", ErrorKey([&] { table.RetrieveData(1, h.data.Get(), 1001, -1); }));

        ASSERT_TRUE(table.Move(DSI::DSI_DIR_NEXT, 0));
        EXPECT_FALSE(table.RetrieveData(1, h.data.Get(), 0, -1));
        EXPECT_EQ(hundred, h.Bytes());
        for (int32_t p : {1, 99, 100, 101, 300})
            EXPECT_EQ(hundred, ReadCell(table, 1, cols[1], p)) << p;
        ASSERT_TRUE(table.Move(DSI::DSI_DIR_NEXT, 0));
        EXPECT_EQ("<NULL>", ReadCell(table, 1, cols[1], -1));
    }
}

TEST_F(TemporaryTableTest, LongColumnWithoutBookmarkDataReadsNull)
{
    m_columns = rowstorage::MakeColumns({{SQL_LONGVARCHAR}});
    Support::AutoPtr<DSI::TemporaryTableInfo> info(new DSI::TemporaryTableInfo(m_columns.Get()));
    info->m_isLongColumn = {1};
    m_table.reset(new TemporaryTable(m_context, info, 256, 4096, 1, new temptest::LruAssistant(), false));
    const std::string hundred(100, 'h');
    m_table->AppendRow();
    Write(*m_table, 0, {SQL_LONGVARCHAR}, &hundred);
    ASSERT_TRUE(m_table->Move(DSI::DSI_DIR_FIRST, 0));
    Holder h(SQL_LONGVARCHAR);
    // Reading the whole value gives NULL here although 100 bytes were written, while a read
    // limited to 10 bytes returns the first ten and true, since more remain. Both use the same
    // holder, so the null flag is cleared in between.
    EXPECT_FALSE(m_table->RetrieveData(0, h.data.Get(), 0, -1));
    EXPECT_TRUE(h.data->IsNull());
    h.data->SetNull(false);
    EXPECT_TRUE(m_table->RetrieveData(0, h.data.Get(), 0, 10));
    EXPECT_EQ(std::string(10, 'h'), h.Bytes());
}

// Distinct values of every kind per row and column; null for NULL.
struct Reference {
    static const std::vector<Col>& Columns()
    {
        static const std::vector<Col> cols = {{SQL_INTEGER},      {SQL_DOUBLE},     {SQL_VARCHAR, 30},
                                              {SQL_VARBINARY, 16}, {SQL_LONGVARCHAR}, {SQL_BIGINT},
                                              {SQL_TYPE_DATE},    {SQL_LONGVARBINARY}};
        return cols;
    }
    // The value depends on row and column alone, so a check recomputes it and no copy of the rows
    // is kept. On false, meaning NULL, out_value still holds whatever it held before; callers must
    // look at the result first.
    static bool Value(uint64_t in_row, size_t in_col, std::string& out_value)
    {
        // Gives each column one NULL in every eleven rows, and a row at most one NULL. Row 1
        // column 3 is such a cell: 7 + 9 = 16, and 16 % 11 = 5.
        if ((in_row * 7 + in_col * 3) % 11 == 5)
            return false;
        const uint64_t seed = in_row * 2654435761u + in_col * 40503u;
        switch (in_col) {
        case 0: {
            const int32_t v = int32_t(in_row);
            out_value.assign((const char*)&v, 4);
            return true;
        }
        case 1: {
            const double v = double(in_row) / 3.0;
            out_value.assign((const char*)&v, 8);
            return true;
        }
        case 5: {
            // Works out to in_row * 1654435754 + 202515, which exceeds 32 bits from row 3 on, so a
            // value cut to four bytes would be noticed.
            const int64_t v = int64_t(seed) - int64_t(in_row) * 1000000007;
            out_value.assign((const char*)&v, 8);
            return true;
        }
        case 6: {
            const uint16_t d[3] = {uint16_t(1900 + in_row % 200), uint16_t(1 + in_row % 12),
                                   uint16_t(1 + in_row % 28)};
            out_value.assign((const char*)d, 6);
            return true;
        }
        default: break;
        }
        size_t length = seed % 31;
        if (in_col == 3)
            length = seed % 17;
        // Long values have 257 to 756 bytes. Row 1 column 4 has the seed 2654597773, so its length
        // is 257 + 273 = 530.
        if ((in_col == 4 || in_col == 7) && in_row % 97 == 1)
            length = 257 + seed % 500;
        // Must follow the long case, which it overrides: row 195 meets both conditions (195 = 2 *
        // 97 + 1 = 15 * 13) and ends up empty. An empty value is not a NULL.
        if (in_row % 13 == 0)
            length = 0;
        out_value.assign(length, '\0');
        for (size_t i = 0; i < length; ++i)
            out_value[i] = char(in_col == 3 || in_col == 7 ? (seed >> (i % 24)) + i : 'A' + (seed + i) % 26);
        // The scratch-file test searches for this mark and the next one, so the spellings must
        // agree. The length conditions guarantee room for the 12 and 14 bytes, and replacing keeps
        // the length as it was.
        if (in_col == 2 && length > 12)
            out_value.replace(0, 12, "Zebra-Quokka");
        if (in_col == 4 && length > 256)
            out_value.replace(length - 14, 14, "LongNarwhal-77");
        return true;
    }
};

// One holder per column, made once: making type metadata is slow.
std::vector<std::unique_ptr<Holder>>& Holders()
{
    static std::vector<std::unique_ptr<Holder>> holders;
    if (holders.empty())
        for (const Col& c : Reference::Columns())
            holders.emplace_back(new Holder(c.sqlType, c.size));
    return holders;
}

void FillReference(temptest::MainTable& io_table, uint64_t in_rows)
{
    const auto& cols = Reference::Columns();
    std::string value;
    for (uint64_t r = 0; r < in_rows; ++r) {
        io_table.AppendRow();
        for (size_t c = 0; c < cols.size(); ++c) {
            const bool present = Reference::Value(r, c, value);
            // For a NULL cell, value still holds an earlier cell's bytes, so the null pointer has
            // to say that there is nothing to store.
            Write(io_table, uint16_t(c), cols[c], present ? &value : nullptr, Holders()[c].get());
        }
    }
}

// The cursor must already stand on in_row. A failed ASSERT_EQ returns from this function only, so
// callers ask HasFatalFailure to stop at the first bad cell.
void CheckRow(temptest::MainTable& io_table, uint64_t in_row, std::mt19937& io_random, bool in_pieces)
{
    const auto& cols = Reference::Columns();
    std::string value;
    for (size_t c = 0; c < cols.size(); ++c) {
        const bool present = Reference::Value(in_row, c, value);
        const bool variable = c == 2 || c == 3 || c == 4 || c == 7;
        // A size from 1 to 300 is drawn only for variable-length columns and only when pieces are
        // wanted; -1 reads the cell whole. Passes without pieces leave the generator untouched.
        const int32_t piece = in_pieces && variable ? int32_t(1 + io_random() % 300) : -1;
        const std::string got = ReadCell(io_table, uint16_t(c), cols[c], piece, Holders()[c].get());
        ASSERT_EQ(present ? value : "<NULL>", got) << "row " << in_row << " column " << c << " piece " << piece;
    }
}

class WholeTableTest : public TemporaryTableTest,
                       public ::testing::WithParamInterface<std::tuple<uint16_t, bool>> {};

TEST_P(WholeTableTest, SwapsUnderASmallLimitAndReadsBackEveryCell)
{
    const uint64_t rows = 200000;
    const uint32_t hint = 16384;
    const uint16_t strategy = std::get<0>(GetParam());
    const bool compressed = std::get<1>(GetParam());
    {
        {
            // Room for each table's reservation and one more block of the larger.
            auto cols = rowstorage::MakeColumns(Reference::Columns());
            auto cacheInfo = DSI::LongDataCacheTable::Prepare(cols.Get());
            Support::AutoPtr<DSI::DSIResultSetColumn> bookmark(rowstorage::MakeColumn({SQL_BINARY, 8}));
            const uint64_t mainBlock =
                DSI::RowBlockProperties(cols.Get(), bookmark.Get(), 256, hint, compressed)
                    .GetTotalBlockSize();
            const uint64_t cacheBlock =
                DSI::RowBlockProperties(cacheInfo->m_cacheColumns.Get(), nullptr, 256, hint, compressed)
                    .GetTotalBlockSize();
            // The compressed form reserves two blocks per table, the plain form one. If the blocks
            // took 16000 and 12000 bytes, the plain limit would be 28000 + 16000 = 44000 and the
            // compressed one 56000 + 16000 = 72000.
            const uint64_t reserved = (compressed ? 2 : 1) * (mainBlock + cacheBlock);
            const uint32_t limit = uint32_t(reserved + std::max(mainBlock, cacheBlock));
            Install(limit, 100, strategy);
            {
                temptest::LongDataSetup setup(m_context, Reference::Columns(), hint, 1, compressed);
                temptest::MainTable& table = *setup.table;
                FillReference(table, rows);
                ASSERT_NE(nullptr, table.Swap().GetSwapDevice());
                ASSERT_NE(nullptr, table.Cache().Swap().GetSwapDevice());
                // In the compressed form one more block per table is in use than
                // GetOwnedBlockCount reports. With it added, the memory still available and all
                // blocks in use must make up the limit to the byte.
                const uint64_t owned = table.Swap().GetOwnedBlockCount() + (compressed ? 1 : 0);
                const uint64_t cacheOwned = table.Cache().Swap().GetOwnedBlockCount() + (compressed ? 1 : 0);
                EXPECT_EQ(limit - owned * mainBlock - cacheOwned * cacheBlock, m_manager->AvailableMemory());

                std::mt19937 random(strategy * 2 + compressed);
                uint64_t r = 0;
                while (table.Move(DSI::DSI_DIR_NEXT, 0)) {
                    ASSERT_EQ(r, table.GetCurrentRow());
                    CheckRow(table, r++, random, false);
                    if (HasFatalFailure())
                        return;
                }
                EXPECT_EQ(rows, r);
                ASSERT_TRUE(table.Move(DSI::DSI_DIR_LAST, 0));
                // The condition compares before it decrements, so the body sees rows - 1 down to 0
                // although r is unsigned. Each position is checked but only every fifth row is
                // read, and the step back must fail just at row 0.
                for (r = rows; r-- > 0;) {
                    ASSERT_EQ(r, table.GetCurrentRow());
                    if (r % 5 == 0)
                        CheckRow(table, r, random, false);
                    if (HasFatalFailure())
                        return;
                    EXPECT_EQ(r > 0, table.Move(DSI::DSI_DIR_PRIOR, 0));
                }
                for (int i = 0; i < 3000; ++i) {
                    const uint64_t target = random() % rows;
                    if (i % 2) {
                        ASSERT_TRUE(table.Move(DSI::DSI_DIR_ABSOLUTE, int32_t(target)));
                    } else {
                        // The target may lie before the current row, so the difference is taken in
                        // signed 64 bits; with 200000 rows it fits the int32_t that Move gets.
                        const int64_t delta = int64_t(target) - int64_t(table.GetCurrentRow());
                        ASSERT_TRUE(table.Move(DSI::DSI_DIR_RELATIVE, int32_t(delta)));
                    }
                    ASSERT_EQ(target, table.GetCurrentRow());
                    CheckRow(table, target, random, true);
                    if (HasFatalFailure())
                        return;
                }
                EXPECT_GT(Support::SwapFile::GetUsedSwapDiskSize(), 0u);
            }
            // The inner block has ended and destroyed the setup, so both tables must have given
            // back all memory and swap space. Moving this check inside the block would make it
            // fail.
            EXPECT_EQ(limit, m_manager->AvailableMemory());
            EXPECT_EQ(0u, Support::SwapFile::GetUsedSwapDiskSize());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StrategiesAndBlockForms, WholeTableTest,
                         ::testing::Combine(::testing::Values(uint16_t(2), uint16_t(3)),
                                            ::testing::Bool()));

TEST_F(TemporaryTableTest, MemoryOnlyStrategyEndsInDSIMemAllocErr)
{
    // The integers and doubles of 200000 rows alone take about 2.4 million bytes, more than the
    // 1048576 allowed, so filling must fail partway without a swap device having been made.
    Install(1u << 20, 100, 1);
    temptest::LongDataSetup setup(m_context, Reference::Columns(), 16384, 1, false);
    EXPECT_EQ("DSIMemAllocErr", ErrorKey([&] { FillReference(*setup.table, 200000); }));
    EXPECT_EQ(nullptr, setup.table->Swap().GetSwapDevice());
}

TEST_F(TemporaryTableTest, EncryptedScratchFilesHoldNoRowText)
{
    for (bool encrypted : {false, true})
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "encrypted " << encrypted << " compressed " << compressed);
            Encrypt(encrypted);
            Install(400000, 100, 2);
            temptest::LongDataSetup setup(m_context, Reference::Columns(), 8192, 1, compressed);
            FillReference(*setup.table, 6000);
            // The cast gives null both for another kind of device and for none at all, so one
            // check covers both cases.
            DSI::DiskSwapDevice* device =
                dynamic_cast<DSI::DiskSwapDevice*>(setup.table->Swap().GetSwapDevice());
            ASSERT_NE(nullptr, device);
            const std::string rows = temptest::StoredBytes(device->GetFile());
            const std::string values = temptest::StoredBytes(setup.table->Cache().File());
            // An empty file contains no marks either, so without these checks the encrypted case
            // could pass with nothing written.
            ASSERT_FALSE(rows.empty());
            ASSERT_FALSE(values.empty());
            // Compressed images code their texts; plain rows and values lie as written.
            if (!compressed) {
                EXPECT_EQ(!encrypted, rows.find("Zebra-Quokka") != std::string::npos);
            }
            EXPECT_EQ(!encrypted, values.find("LongNarwhal-77") != std::string::npos);
            if (encrypted) {
                EXPECT_EQ(std::string::npos, rows.find("Zebra-Quokka"));
            }
        }
}

}  // namespace
