// The long-data table of a temporary table: one row per row of the main
// table, one column per long column of the result, each cell holding the
// cache bookmark of that row's whole value. A row bookmark is the row number
// (64 bits, host order). RetrieveDataFromSource stays for a derived class.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "IBookmarkable.h"
#include "LongDataCache.h"
#include "TemporaryTable.h"

namespace Talvik {
namespace DSI {

class LongDataCacheTable : public TemporaryTable, public IBookmarkable, public LongDataCache {
public:
    // The description of a cache table for the result's long columns.
    static Support::AutoPtr<LongDataCacheInfo> Prepare(IColumns* in_columns);

    LongDataCacheTable(const IMemoryContext& in_memoryContext,
                       Support::AutoPtr<LongDataCacheInfo>& in_cacheInfo,
                       Support::AutoPtr<TemporaryTableInfo>& in_info, uint32_t in_hintBlockSize,
                       ISwapAssistant* in_swapAssistant, bool in_useCompression);
    LongDataCacheTable(const IMemoryContext& in_memoryContext, IConnection& in_connection,
                       Support::AutoPtr<LongDataCacheInfo>& in_cacheInfo,
                       Support::AutoPtr<TemporaryTableInfo>& in_info, uint32_t in_hintBlockSize,
                       ISwapAssistant* in_swapAssistant, bool in_useCompression);
    ~LongDataCacheTable() override;

    // Both bases name the same hook; the derived class supplies it once.
    bool RetrieveDataFromSource(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                                int32_t in_maxSize) override = 0;

    uint16_t GetMappedColumn(uint16_t in_resultColumn) const;
    // Stores the value and puts its cache bookmark into the current row.
    bool WriteAllData(uint16_t in_resultColumn, uint16_t in_sourceColumn, Support::SqlData* in_data);
    // Reads with the main table's column numbers.
    bool RetrieveData(uint16_t in_resultColumn, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;
    using TemporaryTable::RetrieveData;
    // Goes to the row a main table's row bookmark names and reads there;
    // "InvalidTemporaryTableData" for a NULL or short bookmark or one naming no row.
    bool RetrieveByRowBookmark(Support::SqlData& in_bookmark, uint16_t in_resultColumn,
                               Support::SqlData* io_data, int32_t in_offset, int32_t in_maxSize);

    uint16_t GetBookmarkSize() override { return 8; }
    void GetBookmark(unsigned char* out_bookmark) override;
    // Any row below the count, by its whole 64-bit number.
    bool GotoBookmark(const unsigned char* in_bookmark) override;

private:
    Support::AutoPtr<LongDataCacheInfo> m_cacheInfo;
};

}  // namespace DSI
}  // namespace Talvik
