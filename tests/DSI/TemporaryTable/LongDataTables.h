// A main temporary table with a long-data table, as a builder would set them
// up: the cache table pulls each long value from the main table's pending
// value in pieces, and the main table keeps each row's cache-table bookmark
// in its bookmark column.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "IColumns.h"
#include "LongDataCacheTable.h"
#include "RowBlock.h"
#include "RowStorageFixture.h"
#include "TemporaryTable.h"
#include "TempTableFixture.h"

namespace temptest {

// Plays both the cache and its data source. m_pending must hold the whole value before a write
// starts, because the callback takes every piece from there.
class CacheTable : public Talvik::DSI::LongDataCacheTable {
public:
    using LongDataCacheTable::LongDataCacheTable;

    // Pieces of m_pending, of the size asked, or the scripted sizes when given.
    bool RetrieveDataFromSource(uint16_t, Talvik::Support::SqlData* io_data, int32_t in_offset,
                                int32_t in_maxSize) override
    {
        // The offset must not lie past the end of m_pending, or this unsigned subtraction wraps to
        // a huge size.
        size_t n = m_pending.size() - size_t(in_offset);
        if (!m_script.empty()) {
            // A scripted size overrides in_maxSize and is not cut to what is left, so the script
            // must not add up to more than m_pending holds.
            n = m_script.front();
            m_script.pop_front();
        } else if (in_maxSize >= 0) {
            n = std::min(n, size_t(in_maxSize));
        }
        io_data->SetLength(uint32_t(n));
        if (n)
            memcpy(io_data->GetBuffer(), m_pending.data() + in_offset, n);
        // Reports more as long as script entries remain, and compares with the length after the
        // last one. For 250 bytes and the script 100, 100, 50 the answers are true, true and, as
        // 200 + 50 is not below 250, false.
        return m_script.empty() ? size_t(in_offset) + n < m_pending.size() : true;
    }

    Talvik::Support::IFile& File() { return *m_file; }
    Talvik::DSI::SwapManager& Swap() { return *m_swapManager; }
    // Moves the position without writing anything, so a test can start close to the 32-bit limit.
    void SetWritePosition(uint32_t in_position) { m_writePosition = in_position; }
    uint32_t GetWritePosition() const { return m_writePosition; }

    std::string m_pending;
    std::deque<size_t> m_script;
};

class MainTable : public Talvik::DSI::TemporaryTable {
public:
    using TemporaryTable::TemporaryTable;

    void AppendRow() override
    {
        // The base call goes first: the bookmark below is written through m_currentBlock, which
        // must already stand on the new row, and it names whichever row the cache table is on at
        // that moment.
        TemporaryTable::AppendRow();
        unsigned char bookmark[8];
        Cache().GetBookmark(bookmark);
        m_currentBlock->WriteData(m_info->m_bookmarkColumnIndex, bookmark, 8);
    }
    void WriteDataToCacheFromSource(uint16_t in_column, uint16_t in_sourceColumn,
                                    Talvik::Support::SqlData* in_data, uint32_t in_offset) override
    {
        // Only a write at offset 0 is taken, with the whole value in in_data. A call with another
        // offset leaves the cache as it is.
        if (in_offset != 0)
            return;
        // Filled before WriteAllData, which pulls from it. The pieces travel in m_scratch, so
        // in_data is not overwritten.
        Cache().m_pending.assign(static_cast<const char*>(in_data->GetBuffer()), in_data->GetLength());
        Cache().WriteAllData(in_column, in_sourceColumn, m_scratch.data.Get());
    }

    // The cast holds only because LongDataSetup attaches a CacheTable here.
    CacheTable& Cache() { return static_cast<CacheTable&>(*m_info->m_longDataTable); }
    Talvik::DSI::SwapManager& Swap() { return *m_swapManager; }

    rowstorage::Holder m_scratch{-1 /* SQL_LONGVARCHAR */};
};

// Columns, long-column flags and both tables.
struct LongDataSetup {
    // Declared before the table so that it is destroyed after it, since the table's info is built
    // on a plain pointer to these columns.
    Talvik::Support::AutoPtr<Talvik::DSI::DSIResultSetColumns> columns;
    std::unique_ptr<MainTable> table;

    LongDataSetup(const mmtest::TestContext& in_context, const std::vector<rowstorage::Col>& in_cols,
                  uint32_t in_hint, uint32_t in_minimum, bool in_compressed)
    {
        using namespace Talvik;
        columns = rowstorage::MakeColumns(in_cols);
        Support::AutoPtr<DSI::LongDataCacheInfo> cacheInfo = DSI::LongDataCacheTable::Prepare(columns.Get());
        Support::AutoPtr<DSI::TemporaryTableInfo> cacheTableInfo(
            new DSI::TemporaryTableInfo(cacheInfo->m_cacheColumns.Get()));
        CacheTable* cache = new CacheTable(in_context, cacheInfo, cacheTableInfo, in_hint,
                                           new LruAssistant(), in_compressed);
        Support::AutoPtr<DSI::TemporaryTableInfo> info(new DSI::TemporaryTableInfo(columns.Get()));
        info->m_longDataTable.Attach(cache);
        for (size_t c = 0; c < in_cols.size(); ++c)
            info->m_isLongColumn.push_back(
                columns->GetColumn(uint16_t(c))->GetMetadata()->IsLOBType() ? 1 : 0);
        DSI::DSIResultSetColumn* bookmark = rowstorage::MakeColumn({-2 /* SQL_BINARY */, 8}, "bm");
        info->m_bookmarkColumn.Attach(bookmark);
        // The bookmark column comes right after the data columns: with three of them, at 0 to 2,
        // its index is 3. The size of 8 has to agree with the bytes that MainTable::AppendRow
        // writes.
        info->m_bookmarkColumnIndex = uint16_t(in_cols.size());
        info->m_bookmarkSize = 8;
        Support::SqlDataFactory factory;
        info->m_bookmarkData = factory.CreateNewSqlData(*bookmark->GetMetadata());
        table.reset(new MainTable(in_context, info, 256, in_hint, in_minimum, new LruAssistant(),
                                  in_compressed));
    }
};

}  // namespace temptest
