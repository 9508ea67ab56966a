#include "AccessStatisticsResultWrapper.h"

#include "TypedDataWrapper/SqlData.h"

namespace Talvik {
namespace ODBC {

AccessStatisticsResultWrapper::AccessStatisticsResultWrapper(Support::AutoPtr<DSI::IResult> in_result)
    : m_result(in_result.Detach())
{
}

AccessStatisticsResultWrapper::~AccessStatisticsResultWrapper() { delete m_result; }

uint32_t AccessStatisticsResultWrapper::BulkFetch(
    uint32_t in_rowCount, const std::vector<DSI::IBulkProcessor*>& in_processors)
{
    return m_result->BulkFetch(in_rowCount, in_processors);
}

void AccessStatisticsResultWrapper::CloseCursor() { m_result->CloseCursor(); }

void AccessStatisticsResultWrapper::SetDataNeeded(uint16_t in_column, bool in_dataNeeded)
{
    m_result->SetDataNeeded(in_column, in_dataNeeded);
}

bool AccessStatisticsResultWrapper::GetDataNeeded(uint16_t in_column)
{
    return m_result->GetDataNeeded(in_column);
}

bool AccessStatisticsResultWrapper::RetrieveData(uint16_t in_column, Support::SqlData* io_data,
                                                 int32_t in_offset, int32_t in_maxSize)
{
    if (in_column == ASC_OR_DESC_COLUMN) {
        io_data->SetNull(true);
        return false;
    }
    return m_result->RetrieveData(in_column, io_data, in_offset, in_maxSize);
}

int64_t AccessStatisticsResultWrapper::RetrieveData(uint16_t in_column, Support::SqlData& io_data,
                                                    uint64_t in_offset, int32_t in_maxSize)
{
    if (in_column == ASC_OR_DESC_COLUMN) {
        io_data.SetNull(true);
        return 0;
    }
    return m_result->RetrieveData(in_column, io_data, in_offset, in_maxSize);
}

void AccessStatisticsResultWrapper::MarkCell(uint16_t in_column) { m_result->MarkCell(in_column); }

DSI::DSIResultType AccessStatisticsResultWrapper::GetResultType() { return m_result->GetResultType(); }

bool AccessStatisticsResultWrapper::HasRowCount() { return m_result->HasRowCount(); }

uint32_t AccessStatisticsResultWrapper::GetRowCount() { return m_result->GetRowCount(); }

bool AccessStatisticsResultWrapper::GetRowCount(uint64_t& out_count)
{
    return m_result->GetRowCount(out_count);
}

DSI::IColumns* AccessStatisticsResultWrapper::GetSelectColumns() { return m_result->GetSelectColumns(); }

bool AccessStatisticsResultWrapper::IsBulkFetchSupported(std::set<uint32_t>& in_columns)
{
    return m_result->IsBulkFetchSupported(in_columns);
}

void AccessStatisticsResultWrapper::SetCursorType(DSI::DSICursorType in_cursorType)
{
    m_result->SetCursorType(in_cursorType);
}

void AccessStatisticsResultWrapper::SetFetchRowsetSize(uint32_t in_rowsetSize)
{
    m_result->SetFetchRowsetSize(in_rowsetSize);
}

bool AccessStatisticsResultWrapper::Move(DSI::DSIDirection in_direction, int32_t in_offset)
{
    return m_result->Move(in_direction, in_offset);
}

const DSI::ExecutedSQLInfo& AccessStatisticsResultWrapper::GetExecutedSQLInfo() const
{
    return m_result->GetExecutedSQLInfo();
}

}  // namespace ODBC
}  // namespace Talvik
