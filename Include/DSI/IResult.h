// One result of an execution: a row set or a count of affected rows. The
// statement layer reads cells through the 64-bit RetrieveData and row counts
// through the 64-bit GetRowCount; their default bodies rest on the 32-bit
// forms. The slot order is fixed.
#pragma once
#include <cstdint>
#include <set>
#include <vector>
#include "DSIExecutionTypes.h"

namespace Talvik {
namespace Support {
class SqlData;
}  // namespace Support
namespace DSI {

class ExecutedSQLInfo;
class IBulkProcessor;
class IColumns;

class IResult {
public:
    virtual ~IResult() {}

    // Returns the rows fetched (0 at the end).
    virtual uint32_t BulkFetch(uint32_t in_rowCount,
                               const std::vector<IBulkProcessor*>& in_processors) = 0;
    virtual void CloseCursor() = 0;
    virtual void SetDataNeeded(uint16_t in_column, bool in_dataNeeded) = 0;
    virtual bool GetDataNeeded(uint16_t in_column) = 0;

    // Writes the piece of the cell that begins at in_offset and holds at most
    // in_maxSize bytes (-1: all the rest); true when the value continues
    // beyond it. The default ends the process.
    virtual bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                              int32_t in_maxSize);
    // -4 (SQL_NO_TOTAL) when the value continues, 0 for NULL, else the length
    // written. A result that holds the value may give the bytes left from
    // in_offset on instead of -4 (the piece written included); the output
    // road then counts the rest without reading ahead. An offset beyond 32
    // bits is the number-cast error.
    virtual int64_t RetrieveData(uint16_t in_column, Support::SqlData& io_data, uint64_t in_offset,
                                 int32_t in_maxSize);

    virtual void MarkCell(uint16_t in_column) = 0;
    virtual DSIResultType GetResultType() = 0;
    virtual bool HasRowCount() = 0;
    // 0xFFFFFFFF means unknown. The default throws.
    virtual uint32_t GetRowCount();
    // False when there is no count or it is unknown (out_count untouched).
    virtual bool GetRowCount(uint64_t& out_count);
    // Borrowed; null for a row count.
    virtual IColumns* GetSelectColumns() = 0;
    virtual bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) = 0;
    virtual void SetCursorType(DSICursorType in_cursorType) = 0;
    virtual void SetFetchRowsetSize(uint32_t in_rowsetSize) = 0;
    // True when a row became current.
    virtual bool Move(DSIDirection in_direction, int32_t in_offset) = 0;
    virtual const ExecutedSQLInfo& GetExecutedSQLInfo() const;
};

}  // namespace DSI
}  // namespace Talvik
