/*
 * Converts column segments of many rows at once into the application's bound arrays, leaving the
 * length and indicator buffers as a row-by-row fetch would. Process places a segment behind the
 * rows already done, ConvertRows runs the bulk converter and steps over rows that throw, and
 * ProcessConvertedLengths settles lengths, indicators and NULL errors. m_rowNumber, shared by
 * reference with the listener, names the row for messages and must be right whenever one is
 * posted. Reset starts a new set of rows and drops truncation warnings not yet collected with
 * DrainCachedWarnings.
 */
#include "SqlToCBulkConverterWrapper.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <climits>
#include <set>

#include "DataWarningOrError.h"
#include "ErrorException.h"
#include "ISqlToCBulkConverterFactory.h"
#include "OutputDataSourceAdaptor.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace ODBC {

namespace {

using Support::AbstractColumnSegment;
using Support::ConversionResult;

// The key of the shared code's string-truncation result.
const Support::talvik_wstring g_truncationWarningKey("StrRightTrunc");

// in_stride is in bytes whatever T is: 3 rows at a stride of 24 move the address by 72. A stride
// of 0 gives the same element for every row.
template <typename T>
T* Advance(T* in_base, uint32_t in_rows, int in_stride)
{
    // Wrapping arithmetic, as for the per-row elements: the addresses are the
    // application's.
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(in_base) +
                                static_cast<uintptr_t>(in_rows) *
                                    static_cast<uintptr_t>(in_stride));
}

bool IsCacheableTruncation(const ConversionResult& in_result)
{
    // The address test settles the case of the shared constant; the field test below catches an
    // equal result built separately. A preformatted result is kept out, so it is posted in full
    // rather than reduced to a row number.
    if (&in_result == &ConversionResult::MAKE_STRING_TRUNCATION())
        return true;
    return !in_result.m_isPreformatted &&
           in_result.m_conversionState == Support::CONV_STRING_TRUNCATION &&
           in_result.m_componentId == Support::SUPPORT_ERROR && in_result.m_msgKey == g_truncationWarningKey;
}

// A stride or length the converter's int arguments cannot hold refuses the
// bulk path.
int CheckedStride(SQLLEN in_value)
{
    if (in_value < 0 || in_value > INT_MAX)
        TALVIK_THROW(Support::InvalidArgumentException(
            Support::SupportError(Support::SI_ERR_INVALID_ARG),
            std::vector<Support::talvik_wstring>{
                Support::talvik_wstring("SqlToCBulkConverterWrapper"),
                Support::talvik_wstring("stride")}));
    return static_cast<int>(in_value);
}

}  // namespace

// To be called only from inside a catch handler: the bare throw needs an exception in flight and
// ends the program without one. The result is false only for a DataWarningOrError that is not an
// error; ConvertRows uses it to choose between OnError and OnWarning.
bool PostCurrentCellException(DiagManager& in_diagMgr, int32_t in_row, uint16_t in_column)
{
    try {
        throw;
    } catch (DataWarningOrError& e) {
        e.SetRowNumber(in_row, true);
        e.SetColumnNumber(in_column, true);
        in_diagMgr.PostDataWarningOrError(e);
        return e.IsError();
    } catch (...) {
        Support::ErrorException error =
            Support::ErrorException::GetCurrentExceptionAsErrorException();
        error.SetRowNumber(in_row, true);
        error.SetColumnNumber(in_column, true);
        in_diagMgr.PostError(error);
        return true;
    }
}

SqlToCBulkConverterWrapper::DiagnosticListener::DiagnosticListener(uint16_t in_columnIndex,
                                                                   uint32_t& in_rowNumber,
                                                                   DiagManager& in_diagMgr)
    : MultiRowsConversionListener(in_columnIndex, in_rowNumber, in_diagMgr),
      m_truncation(&ConversionResult::MAKE_STRING_TRUNCATION())
{
}

SqlToCBulkConverterWrapper::DiagnosticListener::~DiagnosticListener() {}

void SqlToCBulkConverterWrapper::DiagnosticListener::Post(const ConversionResult& in_result)
{
    // A truncation is remembered as a bare row number, so no message is built here for each cut
    // cell. The number is taken now because the counter moves on with the conversion.
    if (&in_result == m_truncation || IsCacheableTruncation(in_result)) {
        m_truncatedRows.push_back(GetRowNumberSource());
        OnWarning();
        return;
    }
    MultiRowsConversionListener::Post(in_result);
}

void SqlToCBulkConverterWrapper::DiagnosticListener::Reset()
{
    m_truncatedRows.clear();
    MultiRowsConversionListener::Reset();
}

// Appends to io_cells, so one list can gather several columns, and clears its own rows, so a
// second call adds none of them again.
void SqlToCBulkConverterWrapper::DiagnosticListener::DrainCachedWarnings(
    std::vector<DiagManager::CellCoordinate>& io_cells)
{
    for (uint32_t row : m_truncatedRows)
        io_cells.emplace_back(static_cast<int32_t>(row), GetColumnNumber());
    m_truncatedRows.clear();
}

SqlToCBulkConverterWrapper::SqlToCBulkConverterWrapper(
    uint16_t in_columnIndex, const Support::SqlTypeMetadata& in_sqlMetadata,
    const Support::SqlCTypeMetadata& in_cMetadata, void* in_data, SQLLEN in_elementLength,
    SQLLEN in_dataStride, SQLLEN* in_lengths, SQLLEN* in_indicators, SQLLEN in_lengthStride,
    DiagManager& in_diagMgr, Support::TypeConversionInfo& in_typeConversionInfo,
    const DSI::ISqlToCBulkConverterFactory& in_factory)
    : m_columnIndex(in_columnIndex),
      m_data(nullptr),
      m_elementLength(0),
      m_dataStride(0),
      m_lengths(nullptr),
      m_indicators(nullptr),
      m_lengthStride(0),
      m_rowNumber(1),
      m_rowsDone(0),
      m_diagMgr(in_diagMgr),
      m_listener(in_columnIndex, m_rowNumber, in_diagMgr)
{
    m_converter = in_factory.Create(in_sqlMetadata, in_cMetadata, in_diagMgr);
    // A converter with length markers of its own is not used: the lengths
    // would need a translation of their own.
    if (m_converter.IsNull() || !m_converter->UsesODBCConventionsForOutputLengths())
        TALVIK_THROW(Support::InvalidTypeConversionException(
            Support::SupportError(Support::SI_ERR_DATA_CONV_ALG_NOT_SUPPORTED),
            std::vector<Support::talvik_wstring>{
                in_typeConversionInfo.GetNameStringForTypeMetadata(in_sqlMetadata),
                in_typeConversionInfo.GetNameStringForTypeMetadata(in_cMetadata)}));
    SetBuffers(in_data, in_elementLength, in_dataStride, in_lengths, in_indicators,
               in_lengthStride);
}

SqlToCBulkConverterWrapper::~SqlToCBulkConverterWrapper() {}

void SqlToCBulkConverterWrapper::SetBuffers(void* in_data, SQLLEN in_elementLength,
                                            SQLLEN in_dataStride, SQLLEN* in_lengths,
                                            SQLLEN* in_indicators, SQLLEN in_lengthStride)
{
    // Both strides are checked before a member changes, so a refused stride leaves the earlier
    // buffers set.
    const int dataStride = CheckedStride(in_dataStride);
    const int lengthStride = CheckedStride(in_lengthStride);
    m_data = static_cast<char*>(in_data);
    m_elementLength = ClampCapacity(static_cast<int64_t>(in_elementLength));
    m_dataStride = dataStride;
    m_lengths = in_lengths;
    m_indicators = in_indicators;
    m_lengthStride = lengthStride;
}

void SqlToCBulkConverterWrapper::Reset(void* in_data, SQLLEN in_elementLength, SQLLEN in_dataStride,
                                       SQLLEN* in_lengths, SQLLEN* in_indicators,
                                       SQLLEN in_lengthStride)
{
    // Row numbers for messages start at 1, while m_rowsDone counts from 0 for addressing. Both
    // must go back together, or messages would name other rows than the cells written.
    m_rowNumber = 1;
    m_rowsDone = 0;
    m_listener.Reset();
    SetBuffers(in_data, in_elementLength, in_dataStride, in_lengths, in_indicators,
               in_lengthStride);
}

uint32_t SqlToCBulkConverterWrapper::Process(const AbstractColumnSegment& in_segment)
{
    if (in_segment.m_rowCount == 0)
        return 0;
    const uint32_t first = m_rowNumber;
    // The converter writes ODBC lengths (SQL_NULL_DATA for NULL) straight
    // into a length array that is also the indicator array or has none;
    // otherwise into scratch, from which the two arrays are filled as the
    // per-row path fills them.
    SQLLEN* lengths;
    int lengthStride;
    const bool direct = m_lengths && (!m_indicators || m_indicators == m_lengths);
    m_failedRows.clear();
    if (direct) {
        lengths = Advance(m_lengths, m_rowsDone, m_lengthStride);
        lengthStride = m_lengthStride;
        // The converter writes into the application's own slots here, so their old values are
        // saved first; after the conversion the slots of failed rows are put back.
        if (m_savedSlots.size() < in_segment.m_rowCount)
            m_savedSlots.resize(in_segment.m_rowCount);
        const SQLLEN* slot = lengths;
        for (uint32_t i = 0; i < in_segment.m_rowCount; ++i) {
            m_savedSlots[i] = *slot;
            slot = Advance(slot, 1, lengthStride);
        }
    } else {
        if (m_scratchLengths.size() < in_segment.m_rowCount)
            m_scratchLengths.resize(in_segment.m_rowCount, 0);
        lengths = m_scratchLengths.data();
        lengthStride = static_cast<int>(sizeof(SQLLEN));
    }
    char* data = m_data ? Advance(m_data, m_rowsDone, m_dataStride) : nullptr;
    const uint32_t rows = ConvertRows(in_segment, data, lengths, lengthStride);
    // Cells that posted an error fail their row as those that threw.
    const std::set<uint32_t>& errors = m_listener.GetErrorRows();
    // Turns the listener's row numbers into indexes within this segment: with first = 101, an
    // error in row 105 becomes 4. Starting at lower_bound skips rows of earlier segments and keeps
    // the unsigned difference from wrapping.
    for (std::set<uint32_t>::const_iterator row = errors.lower_bound(first);
         row != errors.end() && *row - first < rows; ++row)
        m_failedRows.push_back(*row - first);
    // Rows come from two lists, ConvertRows and the listener, and may appear in both. The loops
    // over the lengths follow this list with a single iterator, so it must be ascending and
    // without duplicates.
    std::sort(m_failedRows.begin(), m_failedRows.end());
    m_failedRows.erase(std::unique(m_failedRows.begin(), m_failedRows.end()), m_failedRows.end());
    ProcessConvertedLengths(lengths, lengthStride, first, rows);
    if (direct)
        for (uint32_t row : m_failedRows)
            *Advance(lengths, row, lengthStride) = m_savedSlots[row];
    // Moved only now, because ProcessConvertedLengths finds the segment's place in the
    // application's arrays by m_rowsDone.
    m_rowsDone += rows;
    return rows;
}

// Calls the converter on what is left of the segment, starting again behind each row that throws.
// The result counts the rows dealt with, failed ones included, and the indexes put in m_failedRows
// count from the start of in_segment.
uint32_t SqlToCBulkConverterWrapper::ConvertRows(const AbstractColumnSegment& in_segment,
                                                 char* out_data, SQLLEN* out_lengths,
                                                 int in_lengthStride)
{
    const uint32_t total = in_segment.m_rowCount;
    const bool resumable = in_segment.m_kind == Support::COLSEG_STRIDED ||
                           in_segment.m_kind == Support::COLSEG_DATA_LENGTH;
    AbstractColumnSegment rest = in_segment;
    uint32_t done = 0;
    while (done < total) {
        const uint32_t start = m_rowNumber;
        try {
            const int n = m_converter->Convert(
                rest, out_data ? Advance(out_data, done, m_dataStride) : nullptr, m_elementLength,
                m_dataStride, Advance(out_lengths, done, in_lengthStride), in_lengthStride,
                m_listener);
            // A negative count is taken as no rows and one beyond the slice is cut to it, so the
            // loops over the lengths stay within the segment.
            const uint32_t converted = n < 0 ? 0u : static_cast<uint32_t>(n);
            return done + (converted < rest.m_rowCount ? converted : rest.m_rowCount);
        } catch (...) {
            // The walk stopped on the failing row: the rows before it are
            // complete and the counter names it.
            const uint32_t failed = m_rowNumber - start;
            // A counter outside the slice does not name a row to resume behind, and other segment
            // kinds are not sliced here; in both cases the exception goes on to the caller.
            if (!resumable || failed >= rest.m_rowCount)
                throw;
            if (PostCurrentCellException(m_diagMgr, static_cast<int32_t>(m_rowNumber),
                                         static_cast<uint16_t>(m_columnIndex + 1)))
                m_listener.OnError();
            else
                m_listener.OnWarning();
            // In a 10-row segment starting at row 1, a throw at row 4 gives failed = 3: index 3 is
            // noted, done becomes 4 and the counter 5. A second throw at row 8 gives 8 - 5 = 3
            // again, noted as 4 + 3 = 7.
            ++m_rowNumber;
            m_failedRows.push_back(done + failed);
            done += failed + 1;
            // Cut from in_segment, not from rest, since done counts from the segment's start.
            rest = Support::SliceColumnSegment(in_segment, done);
        }
    }
    return done;
}

// Without an indicator array a NULL becomes an error; with one array for both uses the converter
// has already stored the final values; a separate indicator array is filled here from the scratch
// lengths. m_failedRows must be sorted by now.
void SqlToCBulkConverterWrapper::ProcessConvertedLengths(SQLLEN* io_lengths, int in_lengthStride,
                                                         uint32_t in_first, uint32_t in_rowCount)
{
    if (!m_indicators) {
        // A NULL with nowhere to say so is the row's 22002.
        EmitNullValueErrors(io_lengths, in_lengthStride, in_first, in_rowCount);
        return;
    }
    if (m_indicators == m_lengths)
        return;
    // A separate indicator, with or without a length array, departs from the
    // bulk wrapper's own length table (length 0 beside a NULL's indicator; an
    // indicator-only column holding the length) and is filled as the
    // row-by-row converters fill it: ODBC gives a separate indicator only
    // SQL_NULL_DATA or 0 and leaves the length buffer unwritten for a NULL,
    // and a cell fetched in bulk leaves the same buffers as row by row.
    SQLLEN* indicator = Advance(m_indicators, m_rowsDone, m_lengthStride);
    SQLLEN* length = m_lengths ? Advance(m_lengths, m_rowsDone, m_lengthStride) : nullptr;
    const SQLLEN* converted = io_lengths;
    std::vector<uint32_t>::const_iterator failed = m_failedRows.begin();
    for (uint32_t i = 0; i < in_rowCount; ++i) {
        if (failed != m_failedRows.end() && *failed == i) {
            // A cell that threw leaves both arrays alone.
            ++failed;
        } else if (*converted == SQL_NULL_DATA) {
            *indicator = SQL_NULL_DATA;
        } else {
            *indicator = 0;
            if (length)
                *length = *converted;
        }
        // The pointers move on for failed rows too, so that the three arrays stay in step; length
        // stays null when there is no length array.
        converted = Advance(converted, 1, in_lengthStride);
        indicator = Advance(indicator, 1, m_lengthStride);
        if (length)
            length = Advance(length, 1, m_lengthStride);
    }
}

void SqlToCBulkConverterWrapper::EmitNullValueErrors(const SQLLEN* in_lengths, int in_lengthStride,
                                                     uint32_t in_first, uint32_t in_rowCount)
{
    // The listener reads the row from m_rowNumber, which the conversion has already moved on, so
    // the counter is wound back for this walk and restored at the end. With in_first = 101, a NULL
    // at index 4 is posted for row 105.
    const uint32_t next = m_rowNumber;
    m_rowNumber = in_first;
    const SQLLEN* length = in_lengths;
    // A failed row's slot holds whatever its converter stored before failing.
    std::vector<uint32_t>::const_iterator failed = m_failedRows.begin();
    for (uint32_t i = 0; i < in_rowCount; ++i) {
        if (failed != m_failedRows.end() && *failed == i)
            ++failed;
        else if (*length == SQL_NULL_DATA)
            m_listener.Post(ConversionResult::MAKE_INDICATOR_VAR_NOT_SUPPLIED());
        ++m_rowNumber;
        length = Advance(length, 1, in_lengthStride);
    }
    m_rowNumber = next;
}

}  // namespace ODBC
}  // namespace Talvik
