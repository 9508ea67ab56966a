// The row-list temporary table through a test-derived class: both writer
// modes, the cursor moves, blocks, pieces, emptying and refilling, appending
// after reading, long values through a long-data table, and the memory file
// used under swap-file encryption.
#include <dirent.h>
#include <sys/stat.h>

#include "CellIO.h"
#include "DSIException.h"
#include "LongDataTables.h"
#include "SupportException.h"
#include "TableInRowlist.h"

namespace {

using namespace Talvik;
using temptest::ErrorKey;

const Col INT_COL = {SQL_INTEGER};
const Col TEXT_COL = {SQL_VARCHAR, 2000};

// Supplies the two source hooks of the table, with counters that show whether they ran, and opens
// the descriptor and the current row to the tests.
class ListTable : public DSI::TableInRowlist {
public:
    using TableInRowlist::TableInRowlist;

    // Answers NULL with no more data to come. The long-value test expects this never to be called,
    // because its values come out of the long-data table.
    bool RetrieveDataFromSource(uint16_t, Support::SqlData* io_data, int32_t, int32_t) override
    {
        ++m_sourceCalls;
        io_data->SetNull(true);
        return false;
    }
    void WriteDataToCacheFromSource(uint16_t in_column, uint16_t in_sourceColumn,
                                    Support::SqlData* in_data, uint32_t in_offset) override
    {
        // Counted before the early return, so the counter covers each call, including those that
        // store nothing.
        ++m_cacheWrites;
        // A value is stored whole on its first piece, so a later piece has nothing to add; without
        // a long-data table there is nowhere to store it.
        if (in_offset != 0 || m_info->m_longDataTable.IsNull())
            return;
        // The bytes wait in m_pending before WriteAllData is called; m_scratch is the buffer
        // handed to that call.
        Cache().m_pending.assign(static_cast<const char*>(in_data->GetBuffer()), in_data->GetLength());
        Cache().WriteAllData(in_column, in_sourceColumn, m_scratch.data.Get());
    }
    // An unchecked cast: the caller must have made sure that a long-data table is attached and
    // that it is a CacheTable.
    temptest::CacheTable& Cache() { return static_cast<temptest::CacheTable&>(*m_info->m_longDataTable); }
    int Fd() const { return GetMappedFileDescriptor(); }
    uint64_t CurrentRow() const { return m_currentRow; }

    int m_sourceCalls = 0;
    int m_cacheWrites = 0;
    Holder m_scratch{SQL_LONGVARCHAR};
};

class TableInRowlistTest : public temptest::TempTableTest {
protected:
    // Builds a table without a long-data table over the given columns. InitializeColumns gets the
    // column numbers 0 to n - 1 in order and runs before any row is appended.
    ListTable& Make(uint32_t in_blockSize, bool in_callerBuffers, std::vector<Col> in_cols = {INT_COL, TEXT_COL})
    {
        m_cols = in_cols;
        m_columns = rowstorage::MakeColumns(in_cols);
        Support::AutoPtr<DSI::TemporaryTableInfo> info(new DSI::TemporaryTableInfo(m_columns.Get()));
        m_table.reset(new ListTable(info, in_blockSize, in_callerBuffers));
        std::vector<uint16_t> list;
        for (size_t c = 0; c < in_cols.size(); ++c)
            list.push_back(uint16_t(c));
        m_table->InitializeColumns(list);
        return *m_table;
    }
    // Row r: r as INTEGER and "r<r>" (NULL for every fifth row) as text.
    void Append(uint32_t in_row, bool in_writeText = true)
    {
        m_table->AppendRow();
        const int32_t n = int32_t(in_row);
        const std::string bytes((const char*)&n, 4);
        // The holder is passed for the mode in which the table reads the caller's buffers at
        // RowDone; the local strings here and below do not all live that long.
        Write(*m_table, 0, INT_COL, &bytes, &m_intHolder);
        // A text column left unwritten must read back as NULL, just like one written as NULL; the
        // two cases reach the table by different paths.
        if (in_writeText) {
            const std::string text = "r" + std::to_string(in_row);
            Write(*m_table, 1, TEXT_COL, in_row % 5 == 4 ? nullptr : &text, &m_textHolder);
        }
        m_table->RowDone();
    }
    int32_t Current() { return CurrentInt(*m_table); }

    std::vector<Col> m_cols;
    Support::AutoPtr<DSI::DSIResultSetColumns> m_columns;
    std::unique_ptr<ListTable> m_table;
    // Caller buffers must stay unchanged until RowDone: one holder per column.
    Holder m_intHolder{SQL_INTEGER};
    Holder m_textHolder{SQL_VARCHAR, 2000};
};

TEST_F(TableInRowlistTest, NewTableAndCursorMoves)
{
    Make(1 << 20, false);
    EXPECT_FALSE(m_table->Move(DSI::DSI_DIR_NEXT, 0));
    // Starts at 9 so that the check for 0 shows that GetRowCount really sets it.
    uint64_t count = 9;
    EXPECT_TRUE(m_table->GetRowCount(count));
    EXPECT_EQ(0u, count);
    // A new table already has its open block, which does not count as non-empty.
    EXPECT_EQ(1u, m_table->GetBlockCount());
    EXPECT_EQ(0u, m_table->GetNonEmptyBlockCount());
    // No move has succeeded yet, so there is no row to read from.
    EXPECT_EQ("CannotAccessDataWithCursor", ErrorKey([&] {
                  Holder h(SQL_INTEGER);
                  m_table->RetrieveData(0, h.data.Get(), 0, -1);
              }));
    EXPECT_EQ("FuncNotSupported", ErrorKey([&] { m_table->BulkFetch(1, {}); }));

    for (uint32_t r = 0; r < 3; ++r)
        Append(r);
    // Closes the open block, which makes its rows readable. The flag then reports a closed block
    // although three rows are far from filling it.
    m_table->FlushDataBlock();
    EXPECT_TRUE(m_table->LastAppendFilledBlock());
    m_table->CloseCursor();  // empties: refill below
    EXPECT_EQ(0u, m_table->Size());
    for (uint32_t r = 0; r < 3; ++r)
        Append(r);
    m_table->FlushDataBlock();
    EXPECT_EQ(3u, m_table->Size());

    // The steps run in sequence, each starting from where the one before left the cursor. Offsets
    // count from 0, so with three rows ABSOLUTE 3 is already past the end. INT32_MIN checks that a
    // large negative offset does not wrap round to a valid row, and direction 7 is not a known
    // one.
    struct Step {
        DSI::DSIDirection direction;
        int32_t offset;
        bool ok;
        int32_t row;
    } steps[] = {
        {DSI::DSI_DIR_NEXT, 0, true, 0},      {DSI::DSI_DIR_NEXT, 0, true, 1},
        {DSI::DSI_DIR_NEXT, 0, true, 2},      {DSI::DSI_DIR_NEXT, 0, false, 2},
        {DSI::DSI_DIR_PRIOR, 0, true, 1},     {DSI::DSI_DIR_RELATIVE, -5, false, 1},
        {DSI::DSI_DIR_ABSOLUTE, -1, false, 1}, {DSI::DSI_DIR_ABSOLUTE, 3, false, 1},
        {DSI::DSI_DIR_ABSOLUTE, 1, true, 1},  {DSI::DSI_DIR_LAST, 0, true, 2},
        {DSI::DSI_DIR_FIRST, 0, true, 0},     {DSI::DSI_DIR_RELATIVE, 2, true, 2},
        {DSI::DSI_DIR_RELATIVE, INT32_MIN, false, 2}, {DSI::DSIDirection(7), 0, false, 0},
        {DSI::DSI_DIR_BOOKMARK, 0, false, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.ok, m_table->Move(s.direction, s.offset)) << s.direction << " " << s.offset;
        // A refused step has its row skipped, so the row listed for it in the table is not
        // checked.
        if (s.ok) {
            EXPECT_EQ(s.row, Current()) << s.direction << " " << s.offset;
        }
    }
    // Refused moves leave the current row where the rules put it.
    EXPECT_FALSE(m_table->Move(DSI::DSI_DIR_ABSOLUTE, 3));
    EXPECT_EQ(2u, m_table->CurrentRow());
    EXPECT_FALSE(m_table->Move(DSI::DSI_DIR_ABSOLUTE, -1));
    EXPECT_EQ(0u, m_table->CurrentRow());

    // As the first move, RELATIVE 0 fetches nothing and RELATIVE 1 lands on row 0.
    m_table->CloseCursor();
    for (uint32_t r = 0; r < 3; ++r)
        Append(r);
    m_table->FlushDataBlock();
    EXPECT_FALSE(m_table->Move(DSI::DSI_DIR_RELATIVE, 0));
    EXPECT_EQ(0u, m_table->CurrentRow());
    // Reset empties the table as CloseCursor does. The new rows hold 10 to 12, so a row left over
    // from before would show up as 0 instead of 10.
    m_table->Reset();
    for (uint32_t r = 0; r < 3; ++r)
        Append(r + 10);
    m_table->FlushDataBlock();
    EXPECT_TRUE(m_table->Move(DSI::DSI_DIR_RELATIVE, 1));
    EXPECT_EQ(10, Current());
}

TEST_F(TableInRowlistTest, BothWriterModesManyBlocksAndNulls)
{
    for (const bool callerBuffers : {false, true}) {
        Make(4096, callerBuffers);
        uint32_t filled = 0;
        for (uint32_t r = 0; r < 3000; ++r) {
            // Rows with r % 7 == 3 leave the text column unwritten; Append itself writes NULL for
            // rows with r % 5 == 4.
            Append(r, r % 7 != 3);
            filled += m_table->LastAppendFilledBlock() ? 1 : 0;
        }
        m_table->FlushDataBlock();
        EXPECT_GT(filled, 10u);
        EXPECT_EQ(3000u, m_table->Size());
        // The flush closes the last block with rows in it and leaves one empty open block behind,
        // hence the difference of one.
        EXPECT_EQ(m_table->GetBlockCount() - 1, m_table->GetNonEmptyBlockCount());
        // Jumps back and forth between blocks and covers the ways to a NULL: rows 3, 17 and 2999
        // have the text unwritten (2999 % 7 is 3), rows 4 and 1234 have it written as NULL, and
        // rows 0 and 1500 carry text.
        for (const uint32_t r : {0u, 2999u, 1234u, 3u, 4u, 1500u, 17u}) {
            ASSERT_TRUE(m_table->Move(DSI::DSI_DIR_ABSOLUTE, int32_t(r)));
            EXPECT_EQ(int32_t(r), Current());
            const std::string text = ReadCell(*m_table, 1, TEXT_COL, -1);
            const bool isNull = r % 7 == 3 || r % 5 == 4;
            EXPECT_EQ(isNull ? "<NULL>" : "r" + std::to_string(r), text) << r << " " << callerBuffers;
        }
        // Block by block: every row once, in order.
        uint32_t next = 0;
        for (uint64_t b = 0; b < m_table->GetBlockCount(); ++b) {
            // Returns the number of rows in the block, which is 0 for the empty open block at the
            // end; -1 is kept for a block number past the last.
            const int32_t rows = m_table->MoveToBlock(b);
            ASSERT_GE(rows, 0);
            next += uint32_t(rows);
        }
        EXPECT_EQ(3000u, next);
        EXPECT_EQ(-1, m_table->MoveToBlock(m_table->GetBlockCount()));
    }
}

TEST_F(TableInRowlistTest, BlockClosesWhenItsSizeReachesTheBlockSize)
{
    Make(1 << 20, true, {TEXT_COL});
    const std::string value(1000, 'v');
    uint32_t rows = 0;
    for (;;) {
        m_table->AppendRow();
        // Starting a row never closes a block here; that happens in RowDone, after the size has
        // grown.
        EXPECT_FALSE(m_table->LastAppendFilledBlock());
        Write(*m_table, 0, TEXT_COL, &value, &m_textHolder);
        ++rows;
        if (m_table->RowDone())
            break;
        // Ends the loop should the block never close.
        ASSERT_LT(rows, 2000u);
    }
    EXPECT_TRUE(m_table->LastAppendFilledBlock());
    // 8 header bytes, then 1,008-byte images and 4 bytes of end table each:
    // 8 + 1,012 * 1,037 is the first size at or past 1 MiB.
    EXPECT_EQ(1037u, rows);
    // The closed block and the open one that follows it. The next AppendRow clears the flag, so it
    // has to be read before another row is started.
    EXPECT_EQ(2u, m_table->GetBlockCount());
    m_table->AppendRow();
    EXPECT_FALSE(m_table->LastAppendFilledBlock());
}

TEST_F(TableInRowlistTest, PiecesOffsetsAndColumnChecks)
{
    Make(1 << 20, false);
    m_table->AppendRow();
    const int32_t n = 77;
    const std::string bytes((const char*)&n, 4);
    // No holder is passed: this table does not use the caller's buffers, so the value need not
    // stay in place until RowDone.
    Write(*m_table, 0, INT_COL, &bytes);
    const std::string text = "0123456789";
    Write(*m_table, 1, TEXT_COL, &text);
    // The inner catch turns the exception into a DSIException that carries its name as key,
    // because ErrorKey reports just ErrorException and what derives from it. Column 2 is one past
    // the last.
    EXPECT_EQ("InvalidArgumentException", ErrorKey([&] {
                  try {
                      Write(*m_table, 2, INT_COL, &bytes);
                  } catch (const Support::InvalidArgumentException&) {
                      throw DSI::DSIException(Support::talvik_wstring("InvalidArgumentException"));
                  }
              }));
    Holder h(SQL_VARCHAR, 2000);
    // A write has to start at offset 0. The refused writes leave the row usable: it is finished
    // below and both values are read back.
    EXPECT_THROW(m_table->WriteData(1, h.data.Get(), 3), Support::InvalidArgumentException);
    m_table->RowDone();
    m_table->FlushDataBlock();
    ASSERT_TRUE(m_table->Move(DSI::DSI_DIR_NEXT, 0));

    // The result says whether more of the value remains. Three bytes from offset 4 leave "789", so
    // it is true; three from offset 7 reach the end at 10, so it is false.
    EXPECT_TRUE(m_table->RetrieveData(1, h.data.Get(), 4, 3));
    EXPECT_EQ("456", h.Bytes());
    EXPECT_FALSE(m_table->RetrieveData(1, h.data.Get(), 7, 3));
    EXPECT_EQ("789", h.Bytes());
    // An offset equal to the length is allowed and gives an empty piece; 11 lies past the end and
    // throws.
    EXPECT_FALSE(m_table->RetrieveData(1, h.data.Get(), 10, -1));
    EXPECT_EQ("", h.Bytes());
    EXPECT_THROW(m_table->RetrieveData(1, h.data.Get(), 11, -1), Support::InvalidArgumentException);
    EXPECT_THROW(m_table->RetrieveData(2, h.data.Get(), 0, -1), Support::InvalidArgumentException);
    Holder i(SQL_INTEGER);
    // A fixed-size value ignores offset and limit: the four bytes come back whole even from offset
    // 4 with a limit of 1.
    for (const int32_t offset : {0, 2, 4}) {
        EXPECT_FALSE(m_table->RetrieveData(0, i.data.Get(), offset, 1));
        EXPECT_EQ(bytes, i.Bytes());
    }
}

TEST_F(TableInRowlistTest, AppendingAfterReadingAClosedBlock)
{
    Make(4096, false);
    for (uint32_t r = 0; r < 1000; ++r)
        Append(r);
    // With more than two blocks, row 5 lies in a closed block and can be read without a flush,
    // while the last block is still open for appending.
    ASSERT_GT(m_table->GetBlockCount(), 2u);
    ASSERT_TRUE(m_table->Move(DSI::DSI_DIR_ABSOLUTE, 5));
    EXPECT_EQ(5, Current());
    // The open block is mapped again and the reader forgets what it decoded.
    for (uint32_t r = 1000; r < 2000; ++r)
        Append(r);
    m_table->FlushDataBlock();
    EXPECT_EQ(2000u, m_table->Size());
    // Rows 999 and 1000 stand on either side of the interruption, and row 5 is read a second time
    // to show that it can be decoded afresh.
    for (const int32_t r : {5, 999, 1000, 1999}) {
        ASSERT_TRUE(m_table->Move(DSI::DSI_DIR_ABSOLUTE, r));
        EXPECT_EQ(r, Current());
    }
}

TEST_F(TableInRowlistTest, LongValuesThroughTheLongDataTable)
{
    // Set up by hand because Make builds an info without a long-data table. The info has to be
    // complete before the ListTable is constructed from it.
    const std::vector<Col> cols = {INT_COL, {SQL_LONGVARCHAR}};
    m_cols = cols;
    m_columns = rowstorage::MakeColumns(cols);
    Support::AutoPtr<DSI::LongDataCacheInfo> cacheInfo = DSI::LongDataCacheTable::Prepare(m_columns.Get());
    Support::AutoPtr<DSI::TemporaryTableInfo> cacheTableInfo(
        new DSI::TemporaryTableInfo(cacheInfo->m_cacheColumns.Get()));
    auto* cache = new temptest::CacheTable(m_context, cacheInfo, cacheTableInfo, 8192,
                                           new temptest::LruAssistant(), false);
    Support::AutoPtr<DSI::TemporaryTableInfo> info(new DSI::TemporaryTableInfo(m_columns.Get()));
    // From here on the info holds the cache table; the raw pointer is not deleted in this test.
    info->m_longDataTable.Attach(cache);
    // One flag per column: column 0 stays in the row, column 1 is long.
    info->m_isLongColumn = {0, 1};
    DSI::DSIResultSetColumn* bookmark = rowstorage::MakeColumn({SQL_BINARY, 8}, "bm");
    info->m_bookmarkColumn.Attach(bookmark);
    // Has to agree with the size of 8 given to the bookmark column above.
    info->m_bookmarkSize = 8;
    Support::SqlDataFactory factory;
    info->m_bookmarkData = factory.CreateNewSqlData(*bookmark->GetMetadata());
    m_table.reset(new ListTable(info, 8192, false));
    m_table->InitializeColumns({0, 1});

    std::vector<std::string> values;
    for (uint32_t r = 0; r < 40; ++r) {
        // Every third value is long and grows with its row: row 0 has 300 characters, row 39 has
        // 39 * 97 + 300 = 4,083. The rest stay short, but pass through the same long column.
        values.push_back(r % 3 == 0 ? std::string(r * 97 + 300, char('a' + r % 26)) : "short" + std::to_string(r));
        m_table->AppendRow();
        const int32_t n = int32_t(r);
        const std::string bytes((const char*)&n, 4);
        Write(*m_table, 0, INT_COL, &bytes);
        Write(*m_table, 1, {SQL_LONGVARCHAR}, &values.back());
        m_table->RowDone();
    }
    m_table->FlushDataBlock();
    // One call per row, for the short values as well as the long ones.
    EXPECT_EQ(40, m_table->m_cacheWrites);
    for (const uint32_t r : {0u, 1u, 3u, 39u, 12u}) {
        ASSERT_TRUE(m_table->Move(DSI::DSI_DIR_ABSOLUTE, int32_t(r)));
        // Read with a limit of 100 and then in one go. The 300 characters of row 0 end exactly on
        // a multiple of the limit, where a wrong answer about remaining data would show.
        EXPECT_EQ(values[r], ReadCell(*m_table, 1, {SQL_LONGVARCHAR}, 100)) << r;
        EXPECT_EQ(values[r], ReadCell(*m_table, 1, {SQL_LONGVARCHAR}, -1)) << r;
    }
    EXPECT_EQ(0, m_table->m_sourceCalls);
    Holder h(SQL_LONGVARCHAR);
    // A negative offset is refused for a long column too.
    EXPECT_THROW(m_table->RetrieveData(1, h.data.Get(), -1, 10), Support::InvalidArgumentException);
}

// Looks for the text in the regular files directly inside the folder; subfolders are not searched.
// A folder that cannot be opened counts as holding nothing.
bool FolderHolds(const std::string& in_dir, const std::string& in_text)
{
    DIR* d = opendir(in_dir.c_str());
    if (!d)
        return false;
    bool found = false;
    while (struct dirent* e = readdir(d)) {
        const std::string path = in_dir + "/" + e->d_name;
        struct stat st;
        // Also skips the "." and ".." entries, which are directories.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Each file is read whole before the search, so a match cannot be split between two reads.
        const swaptest::Bytes bytes = swaptest::Slurp(path);
        found = found || std::string(bytes.begin(), bytes.end()).find(in_text) != std::string::npos;
    }
    closedir(d);
    return found;
}

TEST_F(TableInRowlistTest, EncryptedSwapUsesAMemoryFile)
{
    for (const bool encrypt : {true, false}) {
        // Set before Make, so that the table is created under the wanted setting.
        Encrypt(encrypt);
        Make(4096, false);
        for (uint32_t r = 0; r < 200; ++r)
            Append(r);
        m_table->FlushDataBlock();
        char link[256] = {0};
        const std::string fdPath = "/proc/self/fd/" + std::to_string(m_table->Fd());
        // readlink adds no terminating zero; the zeroed array and the length of one less than its
        // size supply it.
        ASSERT_GT(readlink(fdPath.c_str(), link, sizeof link - 1), 0);
        // Linux shows a memory file as a link that starts with "/memfd:", which tells it from a
        // file in a folder.
        EXPECT_EQ(encrypt, std::string(link).find("/memfd:") == 0) << link;
        // The rows are in the mapped file either way; with encryption no file
        // in the swap folder or TMPDIR holds them.
        const swaptest::Bytes mapped = swaptest::Slurp(fdPath);
        EXPECT_NE(std::string::npos, std::string(mapped.begin(), mapped.end()).find("r123"));
        const char* tmp = getenv("TMPDIR");
        if (encrypt) {
            // Row 123 is a fit marker: 123 % 5 is 3, so its text is written and not NULL.
            EXPECT_FALSE(FolderHolds(m_dir, "r123"));
            if (tmp) {
                EXPECT_FALSE(FolderHolds(tmp, "r123"));
            }
        }
        m_table.reset();
    }
}

}  // namespace
