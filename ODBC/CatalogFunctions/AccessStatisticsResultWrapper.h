// AccessStatisticsResultWrapper: a SQLStatistics result whose ASC_OR_DESC
// column (the tenth) always reads NULL; everything else is the wrapped result's.
#pragma once

#include "AutoPtr.h"
#include "IResult.h"

namespace Talvik {
namespace ODBC {

class AccessStatisticsResultWrapper : public DSI::IResult {
public:
    explicit AccessStatisticsResultWrapper(Support::AutoPtr<DSI::IResult> in_result);
    ~AccessStatisticsResultWrapper() override;

    uint32_t BulkFetch(uint32_t in_rowCount,
                       const std::vector<DSI::IBulkProcessor*>& in_processors) override;
    void CloseCursor() override;
    void SetDataNeeded(uint16_t in_column, bool in_dataNeeded) override;
    bool GetDataNeeded(uint16_t in_column) override;
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;
    int64_t RetrieveData(uint16_t in_column, Support::SqlData& io_data, uint64_t in_offset,
                         int32_t in_maxSize) override;
    void MarkCell(uint16_t in_column) override;
    DSI::DSIResultType GetResultType() override;
    bool HasRowCount() override;
    uint32_t GetRowCount() override;
    bool GetRowCount(uint64_t& out_count) override;
    DSI::IColumns* GetSelectColumns() override;
    bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override;
    void SetCursorType(DSI::DSICursorType in_cursorType) override;
    void SetFetchRowsetSize(uint32_t in_rowsetSize) override;
    bool Move(DSI::DSIDirection in_direction, int32_t in_offset) override;
    const DSI::ExecutedSQLInfo& GetExecutedSQLInfo() const override;

    // The zero-based index of ASC_OR_DESC.
    static const uint16_t ASC_OR_DESC_COLUMN = 9;

private:
    DSI::IResult* m_result;  // owned
};

}  // namespace ODBC
}  // namespace Talvik
