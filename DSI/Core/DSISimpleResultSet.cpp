#include "DSISimpleResultSet.h"

#include "DSIException.h"
#include "IColumns.h"
#include "NumberConverter.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"
#include "Exceptions/FuncNotSupported.h"

namespace Talvik {
namespace DSI {

using Support::talvik_wstring;

namespace {

[[noreturn]] void ThrowKeyWithNumber(const wchar_t* in_key, int32_t in_number)
{
    TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring(in_key),
                              ParamVector(1, Support::NumberConverter::ConvertInt32ToWString(in_number))));
}

[[noreturn]] void ThrowCellMarking()
{
    TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring(L"CellmarkingNotSupported")));
}

[[noreturn]] void ThrowRowCountOperation()
{
    TALVIK_THROW(DSIException(
        Support::DIAG_GENERAL_ERROR,
        talvik_wstring(L"CannotPerformCursorOrDataRetrievalOperationOnRowCountResult")));
}

}  // namespace

DSISimpleResultSet::DSISimpleResultSet() : m_hasStarted(false), m_currentRow(0)
{
}

DSISimpleResultSet::~DSISimpleResultSet()
{
}

void DSISimpleResultSet::Advance()
{
    if (m_hasStarted) {
        ++m_currentRow;
    } else {
        m_hasStarted = true;
        m_currentRow = 0;
    }
}

uint32_t DSISimpleResultSet::BulkFetch(uint32_t in_rowCount,
                                       const std::vector<IBulkProcessor*>& in_processors)
{
    Advance();
    const uint32_t fetched = DoBulkFetch(in_rowCount, in_processors);
    if (fetched != 0)
        m_currentRow += static_cast<int32_t>(fetched - 1);
    return fetched;
}

void DSISimpleResultSet::CloseCursor()
{
    m_hasStarted = false;
    m_currentRow = 0;
    DoCloseCursor();
}

void DSISimpleResultSet::SetDataNeeded(uint16_t in_column, bool in_dataNeeded)
{
    if (in_column >= m_dataNeededColumns.size()) {
        IColumns* columns = GetSelectColumns();
        m_dataNeededColumns.resize(columns ? columns->GetColumnCount() : 0, 0);
    }
    if (!(m_dataNeededColumns.size() > in_column))
        TALVIK_ABORT("Assertion Failed: %s", "m_dataNeededColumns.size() > in_column");
    m_dataNeededColumns[in_column] = in_dataNeeded ? 1 : 0;
}

bool DSISimpleResultSet::GetDataNeeded(uint16_t in_column)
{
    return in_column < m_dataNeededColumns.size() && m_dataNeededColumns[in_column] != 0;
}

void DSISimpleResultSet::MarkCell(uint16_t)
{
    ThrowCellMarking();
}

DSIResultType DSISimpleResultSet::GetResultType()
{
    return RESULT_SET;
}

bool DSISimpleResultSet::IsBulkFetchSupported(std::set<uint32_t>&)
{
    return false;
}

void DSISimpleResultSet::SetCursorType(DSICursorType in_cursorType)
{
    if (DSI_FORWARD_ONLY != in_cursorType)
        ThrowKeyWithNumber(L"CursorTypeNotSupported", in_cursorType);
}

void DSISimpleResultSet::SetFetchRowsetSize(uint32_t)
{
}

bool DSISimpleResultSet::Move(DSIDirection in_direction, int32_t)
{
    if (DSI_DIR_NEXT != in_direction)
        ThrowKeyWithNumber(L"ResultSetTraverseDirNotSupported", in_direction);
    Advance();
    return MoveToNextRow();
}

uint32_t DSISimpleResultSet::DoBulkFetch(uint32_t, const std::vector<IBulkProcessor*>&)
{
    ThrowFuncNotSupported();
}

DSIRowCountResult::DSIRowCountResult()
{
}

DSIRowCountResult::~DSIRowCountResult()
{
}

uint32_t DSIRowCountResult::BulkFetch(uint32_t, const std::vector<IBulkProcessor*>&)
{
    ThrowFuncNotSupported();
}

void DSIRowCountResult::CloseCursor()
{
    ThrowRowCountOperation();
}

void DSIRowCountResult::SetDataNeeded(uint16_t, bool)
{
    ThrowRowCountOperation();
}

bool DSIRowCountResult::GetDataNeeded(uint16_t)
{
    ThrowRowCountOperation();
}

bool DSIRowCountResult::RetrieveData(uint16_t, Support::SqlData*, int32_t, int32_t)
{
    ThrowRowCountOperation();
}

void DSIRowCountResult::MarkCell(uint16_t)
{
    ThrowCellMarking();
}

DSIResultType DSIRowCountResult::GetResultType()
{
    return ROW_COUNT;
}

IColumns* DSIRowCountResult::GetSelectColumns()
{
    return nullptr;
}

bool DSIRowCountResult::IsBulkFetchSupported(std::set<uint32_t>&)
{
    return false;
}

void DSIRowCountResult::SetCursorType(DSICursorType)
{
    ThrowRowCountOperation();
}

void DSIRowCountResult::SetFetchRowsetSize(uint32_t)
{
    ThrowRowCountOperation();
}

bool DSIRowCountResult::Move(DSIDirection, int32_t)
{
    ThrowRowCountOperation();
}

DSISimpleRowCountResult::DSISimpleRowCountResult(uint32_t in_rowCount)
    : m_rowCount(0), m_hasRowCount(false)
{
    SetRowCount(in_rowCount);
}

DSISimpleRowCountResult::DSISimpleRowCountResult(uint64_t in_rowCount, bool in_hasRowCount)
    : m_rowCount(in_rowCount), m_hasRowCount(in_hasRowCount)
{
}

DSISimpleRowCountResult::~DSISimpleRowCountResult()
{
}

bool DSISimpleRowCountResult::HasRowCount()
{
    return m_hasRowCount;
}

bool DSISimpleRowCountResult::GetRowCount(uint64_t& out_count)
{
    if (!m_hasRowCount)
        return false;
    out_count = m_rowCount;
    return true;
}

void DSISimpleRowCountResult::SetRowCount(uint32_t in_rowCount)
{
    SetRowCount(static_cast<uint64_t>(in_rowCount), 0xFFFFFFFFu != in_rowCount);
}

void DSISimpleRowCountResult::SetRowCount(uint64_t in_rowCount, bool in_hasRowCount)
{
    m_rowCount = in_rowCount;
    m_hasRowCount = in_hasRowCount;
}

}  // namespace DSI
}  // namespace Talvik
