// ForwardOnlyCursor: the cursor over every data-store result set. It fetches
// one rowset per call, moving the result only forward, applies the row limit
// and the ARD's bind offset and bind type, converts the rows column by column
// in bulk when the result supports it (else one by one), and posts the string
// truncations of a rowset together once it is complete.
#pragma once

#include <memory>
#include <vector>

#include "BulkProcessorCache.h"
#include "Cursor.h"
#include "DiagManager.h"

namespace Talvik {
namespace DSI {
class IBulkProcessor;
}  // namespace DSI
namespace ODBC {

class ForwardOnlyCursor : public Cursor {
public:
    ForwardOnlyCursor(ICursorStatement& in_statement, DSI::IResult* in_result,
                      DiagManager* in_diagMgr, bool in_useVariableBookmarks,
                      bool in_restrictGetData);
    ~ForwardOnlyCursor() override;

    // The first row of the current rowset (1-based); 24000 when not on a rowset.
    uint64_t GetCurrentRow() override;

    // Also hands the bulk processors to the statement's cache, as the
    // destructor does.
    void Retire() override;
    void Renew(DSI::IResult* in_result, DiagManager* in_diagMgr, bool in_useVariableBookmarks,
               bool in_restrictGetData) override;

protected:
    SQLRETURN DoFetchRowset(int16_t in_orientation, int32_t in_offset, SQLULEN in_rowsetSize,
                            AppDescriptor& in_ard, SQLUSMALLINT* out_rowStatuses,
                            SQLULEN* out_rowsFetched) override;
    // HY109 on a rowset of 2 rows or more, then the cursor's checks.
    void CheckForGetDataErrors(uint16_t in_column) override;
    void OnTruncation(uint32_t in_row, uint16_t in_column) override;
    // Inline: every rowset ends with it, and most record nothing.
    void FlushTruncationWarnings() override
    {
        if (0 != m_truncatedCellCount)
            PostTruncationWarnings();
    }

    // Skips rows for an orientation other than SQL_FETCH_NEXT; HY106 with the
    // strict orientation of this driver or for anything that moves backwards.
    void PositionForEmulatedFetchOrientation(int16_t in_orientation, int32_t in_offset);
    // Fetches the rowset through one bulk processor per bound column; false
    // when the per-row path must fetch it (a rowset below 2 rows, a result
    // without bulk support for the bound columns, or a pair without a bulk
    // converter).
    bool FetchBulk(AppDescriptor& in_ard, SQLULEN in_rowsetSize, SQLUSMALLINT* out_rowStatuses,
                   SQLULEN* out_rowsFetched, SQLRETURN& out_result);

private:
    // The position, row limit, orientation rule, cursor type and bulk state
    // of a new result.
    void Start();
    // (Re)makes the processors or re-points them at this rowset's buffers;
    // false after logging a failure, with none left.
    bool PrepareBulkProcessors(AppDescriptor& in_ard);

    // Posts the recorded truncations and empties the record.
    void PostTruncationWarnings();

    static const size_t TRUNCATION_CACHE_SIZE = 100;

    DiagManager::CellCoordinate m_truncatedCells[TRUNCATION_CACHE_SIZE];
    // Used entries of m_truncatedCells.
    uint32_t m_truncatedCellCount = 0;
    uint64_t m_currentRow;
    uint64_t m_rowLimit;
    uint32_t m_rowsetRowCount;
    // The last fetch asked for a rowset of 2 rows or more (a block cursor).
    bool m_blockRowset;
    // The last fetch gave rows and met the end of the result: the cursor
    // stands on that short rowset although nothing follows it.
    bool m_onLastRowset;
    bool m_rowLimitFromSemantics;
    bool m_strictOrientation;
    // One processor per column with C data, in column order; the raw
    // pointers are what the result is handed.
    std::vector<std::unique_ptr<SqlToCBulkConverterWrapper>> m_bulkProcessors;
    std::vector<DSI::IBulkProcessor*> m_bulkProcessorList;
    // What each processor's converter was made from, beside it.
    std::vector<BulkProcessorKey> m_bulkProcessorKeys;
    // The statement's, when it keeps processors between results.
    BulkProcessorCache* m_bulkCache;
    bool m_bulkActive;
    bool m_bulkProcessorsStale;
    // The bindings changed while the bulk path fetched: the per-row
    // converters must be made before the per-row path runs again.
    bool m_rowConvertersStale;
};

}  // namespace ODBC
}  // namespace Talvik
