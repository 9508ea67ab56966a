/*
 * Presents a metadata source as a forward-only result set, with filters applied row by row. The
 * result takes over the source, output columns and filters; Move advances the source until a row
 * passes CheckRow, and RetrieveData then reads cells from that row. Column numbers run through the
 * standard columns first and continue into the source's custom columns. Columns marked as derived
 * are not read from the source but go to GetDerivedMetadata, where the two subclasses differ: one
 * refuses, the other answers null.
 */
#include "FilteredMetadataResult.h"

#include "DSIException.h"
#include "DSIMetadataFilter.h"
#include "DSIMetadataSource.h"
#include "DSIOutputMetadataColumn.h"
#include "DSITypeUtilities.h"
#include "Exceptions/FuncNotSupported.h"
#include "ILogger.h"
#include "NumberConverter.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "trace.h"

namespace Talvik {
namespace DSI {

using Support::AutoPtr;
using Support::talvik_wstring;

namespace {

// Marked noreturn, which lets functions that return a value end with this call and no return
// statement after it.
[[noreturn]] void ThrowBadColumn(int32_t in_column)
{
    TALVIK_THROW(BadColumnException(talvik_wstring(L"InvalidColumnNum"),
                                    ParamVector(1, Support::NumberConverter::ConvertInt32ToWString(in_column))));
}

[[noreturn]] void ThrowKey(const wchar_t* in_key)
{
    TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring(in_key)));
}

}  // namespace

// DSIMetadataColumns -----------------------------------------------------------

DSIMetadataColumns::DSIMetadataColumns(const std::vector<DSIOutputMetadataColumn*>& in_columns,
                                       const Support::AutoVector<DSICustomMetadataColumn>& in_customColumns)
    : m_columns(in_columns), m_customColumns(in_customColumns)
{
}

DSIMetadataColumns::~DSIMetadataColumns() {}

// With 18 standard and 2 custom columns, number 19 gives custom index 1 and number 20 throws. The
// subtraction cannot wrap, since it is reached only when the number is at least the count of
// standard columns.
IColumn* DSIMetadataColumns::GetColumn(uint16_t in_columnNum) const
{
    if (in_columnNum < m_columns.size())
        return m_columns[in_columnNum];
    const size_t custom = in_columnNum - m_columns.size();
    if (custom < m_customColumns.size())
        return m_customColumns[custom];
    ThrowBadColumn(in_columnNum);
}

uint16_t DSIMetadataColumns::GetColumnCount() const
{
    return static_cast<uint16_t>(m_columns.size() + m_customColumns.size());
}

void DSIMetadataColumns::LogColumns(Support::ILogger* in_log) const
{
    TALVIK_ASSERT(in_log);
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, "Client/FilteredMetadataResult.cpp", "Talvik::DSI",
                                 "DSIMetadataColumns", "LogColumns");
    for (const DSIOutputMetadataColumn* column : m_columns)
        column->LogColumn(in_log);
    for (const DSICustomMetadataColumn* column : m_customColumns)
        column->LogColumn(in_log);
}

// FilteredMetadataResult ---------------------------------------------------------

FilteredMetadataResult::FilteredMetadataResult(DSIMetadataSource* in_source,
                                               std::vector<DSIOutputMetadataColumn*>& io_columns,
                                               std::vector<DSIMetadataFilter*>& io_filters,
                                               Support::ILogger* in_log, bool in_isFilteringPerformed)
    : m_rawData(in_source), m_log(in_log), m_isSqlStatistics(false),
      m_isFilteringPerformed(in_isFilteringPerformed)
{
    // Runs in the constructor body, so if it throws the destructor of this class will not run.
    // Initialize therefore has to clean up after itself.
    Initialize(io_columns, io_filters);
}

FilteredMetadataResult::FilteredMetadataResult(AutoPtr<DSIMetadataSource> in_source,
                                               std::vector<DSIOutputMetadataColumn*>& io_columns,
                                               std::vector<DSIMetadataFilter*>& io_filters,
                                               Support::ILogger* in_log, bool in_isFilteringPerformed)
    : m_rawData(std::move(in_source)), m_log(in_log), m_isSqlStatistics(false),
      m_isFilteringPerformed(in_isFilteringPerformed)
{
    Initialize(io_columns, io_filters);
}

// Takes the contents of the caller's vectors by swapping, after which this object owns the columns
// and filters and must delete them.
void FilteredMetadataResult::Initialize(std::vector<DSIOutputMetadataColumn*>& io_columns,
                                        std::vector<DSIMetadataFilter*>& io_filters)
{
    // Checked before the try block, so with no source the caller's vectors keep their contents and
    // stay the caller's to free.
    if (m_rawData.IsNull())
        ThrowKey(L"MetadataSourceNotFound");
    try {
        // Done before the swap, while the filters are still in the caller's vector. If the source
        // throws here, nothing has been taken yet and the caller still owns both lists. When
        // filtering is off, the source is not told about the filters at all.
        if (m_isFilteringPerformed)
            m_rawData->PassdownFilters(io_filters);
        m_columns.swap(io_columns);
        m_filters.swap(io_filters);
        // The result is made to log to the statement's log; the filters' own
        // trace lines are what it has to say there (the result itself defines
        // no line of its own), so a trace shows what a catalog call matched.
        if (m_log) {
            for (const DSIMetadataFilter* filter : m_filters)
                filter->LogFilter(m_log);
        }
        // These raw pointers have no owner until they are pushed into m_customColumns, so a
        // failure halfway through the call must delete those already added.
        std::vector<DSICustomMetadataColumn*> custom;
        try {
            m_rawData->GetCustomColumns(custom);
        } catch (...) {
            for (DSICustomMetadataColumn* column : custom)
                delete column;
            throw;
        }
        m_customColumns.reserve(custom.size());
        for (DSICustomMetadataColumn* column : custom)
            m_customColumns.push_back(column);
        // Built last, because it presents the two lists filled above.
        m_selectColumns.Attach(new DSIMetadataColumns(m_columns, m_customColumns));
    } catch (...) {
        TALVIK_TRACE(1, "Rethrowing current exception");
        // What the result took is freed once; the caller's vectors are empty
        // when the failure came after taking them.
        DeleteTaken();
        m_rawData.Reset();
        throw;
    }
}

// Clears the lists after deleting their elements, so a second call finds nothing to free. The
// column view goes first, as it was built over the columns deleted below.
void FilteredMetadataResult::DeleteTaken()
{
    m_selectColumns.Reset();
    for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it)
        delete *it;
    m_filters.clear();
    for (auto it = m_columns.rbegin(); it != m_columns.rend(); ++it)
        delete *it;
    m_columns.clear();
}

FilteredMetadataResult::~FilteredMetadataResult()
{
    DeleteTaken();
    m_rawData.Reset();
    m_customColumns.DeleteClear();
}

// Always throws, in keeping with IsBulkFetchSupported, which always answers false; rows are read
// one at a time through Move and RetrieveData.
uint32_t FilteredMetadataResult::BulkFetch(uint32_t, const std::vector<IBulkProcessor*>&)
{
    ThrowFuncNotSupported();
}

void FilteredMetadataResult::CloseCursor()
{
    m_rawData->CloseCursor();
}

// The flags grow on demand. Setting column 4 on an empty list makes it five long, with columns 0
// to 3 reading as not needed.
void FilteredMetadataResult::SetDataNeeded(uint16_t in_column, bool in_dataNeeded)
{
    if (m_dataNeeded.size() < static_cast<size_t>(in_column) + 1)
        m_dataNeeded.resize(static_cast<size_t>(in_column) + 1, 0);
    m_dataNeeded[in_column] = in_dataNeeded ? 1 : 0;
}

// A column that was never set, including one past the end of the list, counts as not needed.
bool FilteredMetadataResult::GetDataNeeded(uint16_t in_column)
{
    return in_column < m_dataNeeded.size() && m_dataNeeded[in_column] != 0;
}

// Reads one cell of the row the source is on, so a successful Move has to come first. Offset and
// size limit are passed on to the source for standard and custom columns.
bool FilteredMetadataResult::RetrieveData(uint16_t in_column, Support::SqlData* io_data,
                                          int32_t in_offset, int32_t in_maxSize)
{
    TALVIK_ASSERT(m_rawData);
    // Tested before the column lists, so in this mode the column is null whatever the source
    // holds.
    if (m_isSqlStatistics && in_column == 9) {
        io_data->SetNull(true);
        return false;
    }
    if (in_column < m_columns.size()) {
        const DSIOutputMetadataColumn& column = *m_columns[in_column];
        // A column without a derived id is fetched by its tag, not by its position, so the output
        // order may differ from the source's.
        if (column.m_derivedId == DSI_NOT_DERIVED)
            return m_rawData->GetMetadata(column.m_tag, io_data, in_offset, in_maxSize);
        return GetDerivedMetadata(column.m_derivedId, io_data, in_offset, in_maxSize);
    }
    const size_t custom = in_column - m_columns.size();
    if (custom < m_customColumns.size()) {
        return m_rawData->GetCustomMetadata(m_customColumns[custom]->GetCustomMetadataColumnTag(),
                                            io_data, in_offset, in_maxSize);
    }
    ThrowBadColumn(in_column);
}

void FilteredMetadataResult::MarkCell(uint16_t)
{
    ThrowKey(L"CellmarkingNotSupported");
}

DSIResultType FilteredMetadataResult::GetResultType()
{
    return RESULT_SET;
}

// Asks for the count and drops it, so the two methods cannot disagree.
bool FilteredMetadataResult::HasRowCount()
{
    uint64_t count = 0;
    return GetRowCount(count);
}

// The return value says whether the count is known. Callers must test it before using out_count,
// which is left untouched in the filtered case and holds the source's unknown marker in the other.
bool FilteredMetadataResult::GetRowCount(uint64_t& out_count)
{
    // The source's count would include rows that CheckRow rejects. With filtering off, Move lets
    // each row through, so the count is usable even if filters are present.
    if (m_isFilteringPerformed && !m_filters.empty())
        return false;
    // Unknown is all bits set in the source's own width (0xFFFFFFFF on i386).
    const uintptr_t count = m_rawData->GetRowCount();
    out_count = static_cast<uint64_t>(count);
    return count != DSIMetadataSource::UNKNOWN_ROW_COUNT;
}

// The result keeps ownership; the pointer is valid only as long as this object.
IColumns* FilteredMetadataResult::GetSelectColumns()
{
    return m_selectColumns.Get();
}

bool FilteredMetadataResult::IsBulkFetchSupported(std::set<uint32_t>&)
{
    return false;
}

// Forward-only is the one type accepted, and asking for it changes nothing.
void FilteredMetadataResult::SetCursorType(DSICursorType in_cursorType)
{
    if (in_cursorType != DSI_FORWARD_ONLY) {
        TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring(L"CursorTypeNotSupported"),
                                  ParamVector(1, Support::NumberConverter::ConvertInt32ToWString(in_cursorType))));
    }
}

void FilteredMetadataResult::SetFetchRowsetSize(uint32_t) {}

// Loads the value each filter tests into that filter's own data object and then evaluates it. The
// filters are joined by AND: the first one that fails ends the check, and an empty list lets the
// row pass.
bool FilteredMetadataResult::CheckRow()
{
    for (const DSIMetadataFilter* filter : m_filters) {
        // The whole value is read from offset 0, because a filter given only part of it could
        // decide wrongly.
        m_rawData->GetMetadata(filter->GetTag(), filter->GetSqlData(), 0, RETRIEVE_ALL_DATA);
        if (!filter->Filter())
            return false;
    }
    return true;
}

// Repeats the same move while rows are rejected, and stops at the first row that passes or when
// the source cannot move. The result is therefore false only when the source ran out, not because
// a row was filtered away.
bool FilteredMetadataResult::Move(DSIDirection in_direction, int32_t in_offset)
{
    if (!m_isFilteringPerformed)
        return m_rawData->Move(in_direction, in_offset);
    bool moved = false;
    while ((moved = m_rawData->Move(in_direction, in_offset)) && !CheckRow()) {
    }
    return moved;
}

// Knows only the null id, which makes the cell null; another id is treated as an invalid
// enumerator. Subclasses replace this to give their own answer.
bool FilteredMetadataResult::GetDerivedMetadata(DSIDerivedMetadataColumnID in_id,
                                                Support::SqlData* io_data, intptr_t, intptr_t)
{
    if (in_id != DSI_DERIVED_NULL)
        TALVIK_INVALID_ENUM(in_id);
    io_data->SetNull(true);
    return false;
}

// The two kinds of derived-column answers --------------------------------------

BasicFilteredMetadataResult::BasicFilteredMetadataResult(
    DSIMetadataSource* in_source, std::vector<DSIOutputMetadataColumn*>& io_columns,
    std::vector<DSIMetadataFilter*>& io_filters, Support::ILogger* in_log, bool in_isFilteringPerformed)
    : FilteredMetadataResult(in_source, io_columns, io_filters, in_log, in_isFilteringPerformed)
{
}

BasicFilteredMetadataResult::BasicFilteredMetadataResult(
    AutoPtr<DSIMetadataSource> in_source, std::vector<DSIOutputMetadataColumn*>& io_columns,
    std::vector<DSIMetadataFilter*>& io_filters, Support::ILogger* in_log, bool in_isFilteringPerformed)
    : FilteredMetadataResult(std::move(in_source), io_columns, io_filters, in_log,
                             in_isFilteringPerformed)
{
}

BasicFilteredMetadataResult::~BasicFilteredMetadataResult() {}

// A basic result supports no derived columns, so reading one is an error even for the null id that
// the base class accepts.
bool BasicFilteredMetadataResult::GetDerivedMetadata(DSIDerivedMetadataColumnID, Support::SqlData*,
                                                     intptr_t, intptr_t)
{
    ThrowKey(L"CannotGetDerivedDataOnBasicResult");
}

// Passes true for filtering, so this kind hands its filters to the source and also checks them on
// each row.
NullColumnsMetadataResult::NullColumnsMetadataResult(DSIMetadataSource* in_source,
                                                     std::vector<DSIOutputMetadataColumn*>& io_columns,
                                                     std::vector<DSIMetadataFilter*>& io_filters,
                                                     Support::ILogger* in_log)
    : FilteredMetadataResult(in_source, io_columns, io_filters, in_log, true)
{
}

NullColumnsMetadataResult::~NullColumnsMetadataResult() {}

// Differs from the base version only in how an unexpected id fails: it throws a general error with
// a message key.
bool NullColumnsMetadataResult::GetDerivedMetadata(DSIDerivedMetadataColumnID in_id,
                                                   Support::SqlData* io_data, intptr_t, intptr_t)
{
    if (in_id != DSI_DERIVED_NULL)
        ThrowKey(L"InvalidDerivedColumnID");
    io_data->SetNull(true);
    return false;
}

}  // namespace DSI
}  // namespace Talvik
