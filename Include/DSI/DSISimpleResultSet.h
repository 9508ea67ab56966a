// DSISimpleResultSet: the base of forward-only row sets. It keeps the cursor
// position and the data-needed flags; the driver moves to the next row, reads
// cells, closes the cursor, describes the columns and may fetch in bulk.
#pragma once
#include <cstdint>
#include <vector>
#include "IResult.h"

namespace Talvik {
namespace DSI {

class DSISimpleResultSet : public IResult {
public:
    DSISimpleResultSet();
    ~DSISimpleResultSet() override;

    // Moves to the next row and fetches up to in_rowCount rows from there;
    // the current row is then the last one fetched.
    uint32_t BulkFetch(uint32_t in_rowCount, const std::vector<IBulkProcessor*>& in_processors) override;
    void CloseCursor() override;
    void SetDataNeeded(uint16_t in_column, bool in_dataNeeded) override;
    bool GetDataNeeded(uint16_t in_column) override;
    using IResult::RetrieveData;
    void MarkCell(uint16_t in_column) override;
    DSIResultType GetResultType() override;
    bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override;
    // Only DSI_FORWARD_ONLY.
    void SetCursorType(DSICursorType in_cursorType) override;
    void SetFetchRowsetSize(uint32_t in_rowsetSize) override;
    // Only DSI_DIR_NEXT; the offset is ignored.
    bool Move(DSIDirection in_direction, int32_t in_offset) override;

protected:
    virtual void DoCloseCursor() = 0;
    // The base throws "FuncNotSupported".
    virtual uint32_t DoBulkFetch(uint32_t in_rowCount, const std::vector<IBulkProcessor*>& in_processors);
    // True when a row is there.
    virtual bool MoveToNextRow() = 0;

    // Zero-based; meaningful once started.
    int32_t GetCurrentRow() const { return m_currentRow; }
    bool HasStarted() const { return m_hasStarted; }

private:
    void Advance();

    bool m_hasStarted;
    int32_t m_currentRow;

protected:
    std::vector<unsigned char> m_dataNeededColumns;
};

// A result with a count of affected rows and no rows: every cursor or data
// operation fails.
class DSIRowCountResult : public IResult {
public:
    DSIRowCountResult();
    ~DSIRowCountResult() override;

    uint32_t BulkFetch(uint32_t in_rowCount, const std::vector<IBulkProcessor*>& in_processors) override;
    void CloseCursor() override;
    void SetDataNeeded(uint16_t in_column, bool in_dataNeeded) override;
    bool GetDataNeeded(uint16_t in_column) override;
    using IResult::RetrieveData;
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;
    void MarkCell(uint16_t in_column) override;
    DSIResultType GetResultType() override;
    IColumns* GetSelectColumns() override;
    bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override;
    void SetCursorType(DSICursorType in_cursorType) override;
    void SetFetchRowsetSize(uint32_t in_rowsetSize) override;
    bool Move(DSIDirection in_direction, int32_t in_offset) override;
};

// A row-count result that holds the count given to it.
class DSISimpleRowCountResult : public DSIRowCountResult {
public:
    // 0xFFFFFFFF means unknown.
    explicit DSISimpleRowCountResult(uint32_t in_rowCount);
    DSISimpleRowCountResult(uint64_t in_rowCount, bool in_hasRowCount);
    ~DSISimpleRowCountResult() override;

    bool HasRowCount() override;
    using DSIRowCountResult::GetRowCount;
    bool GetRowCount(uint64_t& out_count) override;

    virtual void SetRowCount(uint32_t in_rowCount);
    virtual void SetRowCount(uint64_t in_rowCount, bool in_hasRowCount);

private:
    uint64_t m_rowCount;
    bool m_hasRowCount;
};

}  // namespace DSI
}  // namespace Talvik
