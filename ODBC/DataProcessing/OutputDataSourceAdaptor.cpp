/*
 * Hands a converter the value of a result cell or an output parameter as a data holder, and keeps
 * count of the bytes still to come. A result cell is fetched piece by piece from the data store,
 * while a parameter is handed out whole, once. Both keep the remaining count and the retrieved
 * flag in the base, and Reset must restore these before each new value. Peeking depends on them
 * too, so it gives nothing before a retrieval.
 */
#include "OutputDataSourceAdaptor.h"

#include <sql.h>
#include <sqlext.h>

#include "IColumn.h"
#include "IColumns.h"
#include "IResult.h"
#include "ODBCInternalException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"

namespace Talvik {
namespace ODBC {

OutputDataSourceAdaptor::OutputDataSourceAdaptor(Support::SqlData* in_data, uint16_t in_number)
    : m_data(in_data),
      m_metadata(in_data ? in_data->GetMetadata() : nullptr),
      m_number(in_number),
      m_dataRemaining(OUTPUT_NO_TOTAL),
      m_retrieved(false)
{
}

OutputDataSourceAdaptor::~OutputDataSourceAdaptor() {}

Support::SqlTypeMetadata& ResultSetAdaptor::ColumnMetadata(DSI::IResult& in_result,
                                                         uint16_t in_column)
{
    DSI::IColumns* columns = in_result.GetSelectColumns();
    TALVIK_ASSERT(columns);
    TALVIK_ASSERT(in_column >= 1 && in_column <= columns->GetColumnCount());
    // Columns count from 1 in ODBC but from 0 here: column 1 is index 0.
    Support::SqlTypeMetadata* metadata = columns->GetColumn(in_column - 1)->GetMetadata();
    TALVIK_ASSERT(metadata);
    return *metadata;
}

ResultSetAdaptor::ResultSetAdaptor(Support::SqlDataFactory& in_dataFactory,
                                   DSI::IResult& in_result, uint16_t in_column)
    : OutputDataSourceAdaptor(nullptr, in_column),
      m_dataFactory(in_dataFactory),
      m_ownedData(in_dataFactory.CreateNewSqlData(ColumnMetadata(in_result, in_column))),
      m_result(in_result),
      m_columnIndex(static_cast<uint16_t>(in_column - 1))
{
    // The base was constructed with null because the owned holder did not exist yet; its pointers
    // are filled in here.
    m_data = m_ownedData.Get();
    m_metadata = m_data->GetMetadata();
}

ResultSetAdaptor::~ResultSetAdaptor() {}

Support::SqlData* ResultSetAdaptor::GetData(int64_t in_offset, int32_t in_maxSize)
{
    // The holder is reused for every retrieval, so a NULL mark from an earlier cell has to be
    // cleared first.
    m_data->SetNull(false);
    const uint64_t offset = in_offset < 0 ? 0 : static_cast<uint64_t>(in_offset);
    m_dataRemaining = m_result.RetrieveData(m_columnIndex, *m_data, offset, in_maxSize);
    TALVIK_ASSERT((SQL_NO_TOTAL == m_dataRemaining) ||
                  ((m_dataRemaining >= 0) &&
                   (m_data->IsNull() || (m_data->GetLength() <= m_dataRemaining))));
    // RetrieveData counts from the offset and includes this piece. For 250 bytes read at offset
    // 100 with a limit of 100 it returns 150, and 50 remain. An unknown total stays SQL_NO_TOTAL.
    if (SQL_NO_TOTAL != m_dataRemaining && !m_data->IsNull())
        m_dataRemaining -= static_cast<int64_t>(m_data->GetLength());
    m_retrieved = true;
    return m_data;
}

void ResultSetAdaptor::ResetSqlData(Support::SqlData*)
{
    TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidSrcData")));
}

Support::SqlData* ResultSetAdaptor::PeekWholeValue()
{
    if (!m_retrieved || m_dataRemaining < 0 || m_data->IsNull())
        return nullptr;
    if (m_peekData.IsNull())
        m_peekData = m_dataFactory.CreateNewSqlData(*m_metadata);
    m_peekData->SetNull(false);
    // Asks the result directly, not through GetData, so the remaining count and the current piece
    // stay untouched.
    const int64_t length = m_result.RetrieveData(m_columnIndex, *m_peekData, 0, -1);
    // Only a complete value counts: an unknown total (-4) or a holder shorter than the reported
    // length gives null.
    if (m_peekData->IsNull() || length != static_cast<int64_t>(m_peekData->GetLength()))
        return nullptr;
    return m_peekData.Get();
}

OutputParamAdaptor::OutputParamAdaptor(Support::SqlData* in_data, uint16_t in_parameter)
    : OutputDataSourceAdaptor(in_data, in_parameter)
{
}

OutputParamAdaptor::~OutputParamAdaptor() {}

Support::SqlData* OutputParamAdaptor::GetData(int64_t, int32_t)
{
    if (m_retrieved)
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("NoMoreDataToGet")));
    // Offset and size are ignored: everything is delivered at once, so nothing remains.
    m_retrieved = true;
    m_dataRemaining = 0;
    return m_data;
}

Support::SqlData* OutputParamAdaptor::PeekWholeValue()
{
    return m_retrieved && m_data && !m_data->IsNull() ? m_data : nullptr;
}

void OutputParamAdaptor::ResetSqlData(Support::SqlData* in_data)
{
    // Leaves the retrieved flag alone; without a Reset, GetData still refuses the new value.
    m_data = in_data;
    m_metadata = in_data ? in_data->GetMetadata() : nullptr;
}

}  // namespace ODBC
}  // namespace Talvik
