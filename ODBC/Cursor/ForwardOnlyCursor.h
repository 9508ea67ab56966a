// ForwardOnlyCursor: the cursor over every data-store result set. It fetches
// one rowset per call, moving the result only forward, applies the row limit
// and the ARD's bind offset and bind type, converts the rows one by one, and
// posts the string truncations of a rowset together once it is complete.
#pragma once

#include <vector>

#include "Cursor.h"
#include "DiagManager.h"

namespace Talvik {
namespace ODBC {

class ForwardOnlyCursor : public Cursor {
public:
    ForwardOnlyCursor(ICursorStatement& in_statement, DSI::IResult* in_result,
                      DiagManager* in_diagMgr, bool in_useVariableBookmarks,
                      bool in_restrictGetData);
    ~ForwardOnlyCursor() override;

    // The first row of the current rowset (1-based); 24000 when not on a rowset.
    uint64_t GetCurrentRow() override;

protected:
    SQLRETURN DoFetchRowset(int16_t in_orientation, int32_t in_offset, SQLULEN in_rowsetSize,
                            AppDescriptor& in_ard, SQLUSMALLINT* out_rowStatuses,
                            SQLULEN* out_rowsFetched) override;
    // HY109 on a rowset of 2 rows or more, then the cursor's checks.
    void CheckForGetDataErrors(uint16_t in_column) override;
    void OnTruncation(uint32_t in_row, uint16_t in_column) override;
    void FlushTruncationWarnings() override;

    // Skips rows for an orientation other than SQL_FETCH_NEXT; HY106 with the
    // strict orientation of this driver or for anything that moves backwards.
    void PositionForEmulatedFetchOrientation(int16_t in_orientation, int32_t in_offset);

private:
    static const size_t TRUNCATION_CACHE_SIZE = 100;

    std::vector<DiagManager::CellCoordinate> m_truncatedCells;
    uint64_t m_currentRow;
    uint64_t m_rowLimit;
    uint32_t m_rowsetRowCount;
    bool m_rowLimitFromSemantics;
    bool m_strictOrientation;
};

}  // namespace ODBC
}  // namespace Talvik
