/*
 * Moves forward through a data-store result and fills the application's bound arrays one rowset at
 * a time. DoFetchRowset settles the position, row limit and bind offset, then tries FetchBulk,
 * which hands the result converters for whole columns; when that returns false, the same rowset is
 * fetched row by row through the base class's converters. Both roads update m_location,
 * m_currentRow and m_rowsetRowCount, from which the next fetch works out where it starts. Bulk
 * processors can outlive a cursor in the statement's cache and are matched again by
 * BulkProcessorKey. Start needs the base class to hold the result already.
 */
#include "ForwardOnlyCursor.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <typeinfo>

#include "AppDescriptor.h"
#include "AppDescriptorRecord.h"
#include "AttributeData.h"
#include "DSIStmtPropertyKey.h"
#include "IConnection.h"
#include "ILogger.h"
#include "IResult.h"
#include "ISqlToCBulkConverterFactory.h"
#include "IStatement.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "SqlToCBulkConverterWrapper.h"
#include "TalvikAbort.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace ODBC {

namespace {

const char FILE_NAME[] = "Cursor/ForwardOnlyCursor.cpp";
const char NAMESPACE[] = "Talvik::ODBC";
const char CLASS_NAME[] = "ForwardOnlyCursor";
const char OdbcErrFetchTypeNotSupported[] = "FetchTypeNotSupported";

// PositionForEmulatedFetchOrientation relies on this never returning: its refusing branches have
// no return of their own and would otherwise run on into the skip arithmetic.
[[noreturn]] void ThrowFetchTypeNotSupported()
{
    TALVIK_THROW(Support::ErrorException(Support::DIAG_FETCH_TYPE_OUT_OF_RANGE, Support::ODBC_ERROR,
                                         Support::talvik_wstring(OdbcErrFetchTypeNotSupported), -1, -1));
}

// Marks the zero-based entries from in_from up to but not including in_to. The status array is
// optional, and an empty range writes nothing: with a rowset of 10 that got 4 rows, (4, 10) marks
// entries 4 to 9.
void MarkNoRows(SQLUSMALLINT* out_rowStatuses, SQLULEN in_from, SQLULEN in_to)
{
    if (!out_rowStatuses)
        return;
    for (SQLULEN i = in_from; i < in_to; ++i)
        out_rowStatuses[i] = SQL_ROW_NOROW;
}

// Captures by value the properties by which a kept processor is judged fit for a column. Buffer
// addresses and strides are left out on purpose, because Reset supplies them anew for each rowset.
// A field added here must be compared in operator== too, or columns that differ only in it would
// share a processor.
BulkProcessorKey MakeBulkProcessorKey(uint16_t in_columnIndex,
                                      const Support::SqlTypeMetadata& in_sql,
                                      const Support::SqlCTypeMetadata& in_c,
                                      const DiagManager& in_diagMgr,
                                      const DSI::ISqlToCBulkConverterFactory& in_factory)
{
    BulkProcessorKey key;
    // Only the address of the type_info is kept; the object lives until the program ends, so a key
    // in the cache cannot dangle through it.
    key.m_sqlClass = &typeid(in_sql);
    key.m_cClass = &typeid(in_c);
    // The conversion flags a converter asks come from the metadata's factory.
    key.m_sqlFactory = in_sql.GetFactory();
    key.m_factory = &in_factory;
    key.m_diagMgr = &in_diagMgr;
    key.m_sqlLength = in_sql.GetLengthOrIntervalPrecision();
    key.m_sqlOctetLength = in_sql.GetOctetLength();
    key.m_sqlColumnSize = in_sql.GetStoredColumnSize();
    key.m_sqlRadix = in_sql.GetRadix();
    key.m_cLength = in_c.GetLengthOrIntervalPrecision();
    key.m_cOctetLength = in_c.GetOctetLength();
    key.m_cFixedCapacity = in_c.GetFixedCapacity();
    key.m_sqlTdwType = static_cast<int32_t>(in_sql.GetTDWType());
    key.m_cTdwType = static_cast<int32_t>(in_c.GetTDWType());
    key.m_sqlEncoding = static_cast<int32_t>(in_sql.GetEncoding());
    key.m_cEncoding = static_cast<int32_t>(in_c.GetEncoding());
    key.m_columnIndex = in_columnIndex;
    key.m_sqlType = in_sql.GetSqlType();
    key.m_sqlDataSourceType = in_sql.GetDataSourceType();
    key.m_sqlIntervalCode = in_sql.GetIntervalCode();
    key.m_sqlPrecision = in_sql.GetPrecision();
    key.m_sqlScale = in_sql.GetScale();
    key.m_cSqlCType = in_c.GetSqlCType();
    key.m_cPrecision = in_c.GetPrecision();
    key.m_cScale = in_c.GetScale();
    key.m_sqlUnsigned = in_sql.IsUnsigned();
    key.m_sqlWide = in_sql.IsWideType();
    key.m_sqlFixedPrecScale = in_sql.IsFixedPrecScale();
    key.m_cFixedLength = in_c.IsFixedLength();
    return key;
}

}  // namespace

// Every field must agree. A needless mismatch costs only the making of a new processor, while a
// wrong match would convert with another column's settings.
bool BulkProcessorKey::operator==(const BulkProcessorKey& in_other) const
{
    return m_sqlClass == in_other.m_sqlClass && m_cClass == in_other.m_cClass &&
           m_sqlFactory == in_other.m_sqlFactory && m_factory == in_other.m_factory &&
           m_diagMgr == in_other.m_diagMgr && m_sqlLength == in_other.m_sqlLength &&
           m_sqlOctetLength == in_other.m_sqlOctetLength &&
           m_sqlColumnSize == in_other.m_sqlColumnSize && m_sqlRadix == in_other.m_sqlRadix &&
           m_cLength == in_other.m_cLength && m_cOctetLength == in_other.m_cOctetLength &&
           m_cFixedCapacity == in_other.m_cFixedCapacity &&
           m_sqlTdwType == in_other.m_sqlTdwType && m_cTdwType == in_other.m_cTdwType &&
           m_sqlEncoding == in_other.m_sqlEncoding && m_cEncoding == in_other.m_cEncoding &&
           m_columnIndex == in_other.m_columnIndex && m_sqlType == in_other.m_sqlType &&
           m_sqlDataSourceType == in_other.m_sqlDataSourceType &&
           m_sqlIntervalCode == in_other.m_sqlIntervalCode &&
           m_sqlPrecision == in_other.m_sqlPrecision && m_sqlScale == in_other.m_sqlScale &&
           m_cSqlCType == in_other.m_cSqlCType && m_cPrecision == in_other.m_cPrecision &&
           m_cScale == in_other.m_cScale && m_sqlUnsigned == in_other.m_sqlUnsigned &&
           m_sqlWide == in_other.m_sqlWide && m_sqlFixedPrecScale == in_other.m_sqlFixedPrecScale &&
           m_cFixedLength == in_other.m_cFixedLength;
}

ForwardOnlyCursor::ForwardOnlyCursor(ICursorStatement& in_statement, DSI::IResult* in_result,
                                     DiagManager* in_diagMgr, bool in_useVariableBookmarks,
                                     bool in_restrictGetData)
    : Cursor(in_statement, in_result, in_diagMgr, in_useVariableBookmarks, in_restrictGetData),
      m_bulkCache(in_statement.GetBulkProcessorCache())
{
    Start();
}

// Puts the cursor before the first row. The constructor and Renew share it, and both call it after
// the base class has taken the result, since it uses m_result and m_connection.
void ForwardOnlyCursor::Start()
{
    m_truncatedCellCount = 0;
    m_currentRow = 0;
    // One, although no rowset exists yet: each fetch advances m_currentRow by the previous
    // rowset's count, so 0 + 1 makes the first rowset start at row 1, and the last row passed
    // works out as 0 + 1 - 1 = 0.
    m_rowsetRowCount = 1;
    m_blockRowset = false;
    m_onLastRowset = false;
    m_rowLimitFromSemantics = false;
    m_bulkActive = false;
    m_bulkProcessorsStale = true;
    m_rowConvertersStale = false;
    DSI::ODBCSemantics& semantics = DriverSemantics();
    m_strictOrientation = semantics.StrictFowardOnlyCursorOrientation(*m_connection);
    m_result->SetCursorType(DSI::DSI_FORWARD_ONLY);
    DSI::IStatement& statement = *m_statement.GetDSIStatement();
    m_rowLimit = statement.GetProperty(DSI::DSI_STMT_MAX_ROWS)->GetUIntNativeValue();
    const uint64_t limit = semantics.GetRowLimit(statement);
    // Zero means no limit on either side, and the smaller of two real limits wins. With 100 from
    // the statement and 50 from the semantics the limit is 50 and the flag is set; with 50 from
    // both, the statement's stands, the flag stays false and OnRowLimitReached is not called.
    if (limit != 0 && (m_rowLimit == 0 || limit < m_rowLimit)) {
        m_rowLimit = limit;
        m_rowLimitFromSemantics = true;
    }
}

ForwardOnlyCursor::~ForwardOnlyCursor()
{
    // The list holds plain pointers into m_bulkProcessors, so it is emptied before the processors
    // are handed on or deleted.
    m_bulkProcessorList.clear();
    // The processors serve the statement's next result where their keys still
    // match, instead of being deleted here (BulkProcessorCache says what that
    // saves).
    if (m_bulkCache && !m_bulkProcessors.empty())
        m_bulkCache->Replace(m_bulkProcessorKeys, m_bulkProcessors);
    m_bulkProcessors.clear();
}

// Hands over the processors as the destructor does, then lets the base class drop the result. The
// vectors are left empty, so a later destructor has nothing to hand over a second time.
void ForwardOnlyCursor::Retire()
{
    m_bulkProcessorList.clear();
    if (m_bulkCache && !m_bulkProcessors.empty())
        m_bulkCache->Replace(m_bulkProcessorKeys, m_bulkProcessors);
    m_bulkProcessorKeys.clear();
    m_bulkProcessors.clear();
    Cursor::Retire();
}

void ForwardOnlyCursor::Renew(DSI::IResult* in_result, DiagManager* in_diagMgr,
                              bool in_useVariableBookmarks, bool in_restrictGetData)
{
    Cursor::Renew(in_result, in_diagMgr, in_useVariableBookmarks, in_restrictGetData);
    // The base class holds the new result by now. If Start fails, retiring again keeps the promise
    // that after an exception the cursor holds no result.
    try {
        Start();
    } catch (...) {
        Cursor::Retire();
        throw;
    }
}

uint64_t ForwardOnlyCursor::GetCurrentRow()
{
    // A short last rowset is where the cursor stands: ODBC's SQL_ATTR_ROW_NUMBER
    // is 24000 only before the first rowset and after the end.
    if (m_location != ON_ROWSET && !m_onLastRowset)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_CURSOR_STATE, Support::ODBC_ERROR,
                                             Support::talvik_wstring("InvalidCursorPos"), -1, -1));
    // The one-based number, within the whole result, of the first row in the current rowset, not
    // of the last row read.
    return m_currentRow;
}

void ForwardOnlyCursor::CheckForGetDataErrors(uint16_t in_column)
{
    // Without SQL_GD_BLOCK, ODBC's SQLGetData reference gives HY109 on a
    // forward-only block cursor, however many rows its rowset holds.
    if (m_blockRowset)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_CURSOR_POS, Support::ODBC_ERROR,
                                             Support::talvik_wstring("InvalidCursorPos"), 0,
                                             in_column));
    Cursor::CheckForGetDataErrors(in_column);
}

void ForwardOnlyCursor::OnTruncation(uint32_t in_row, uint16_t in_column)
{
    // The array has a fixed size, so a full one is posted before the next cell is stored; the
    // index below therefore stays within bounds however many cells a rowset truncates.
    if (m_truncatedCellCount >= TRUNCATION_CACHE_SIZE)
        PostTruncationWarnings();
    m_truncatedCells[m_truncatedCellCount++] =
        DiagManager::CellCoordinate(static_cast<int32_t>(in_row), in_column);
}

void ForwardOnlyCursor::PostTruncationWarnings()
{
    m_diagMgr->PostCachedTruncationWarnings(std::vector<DiagManager::CellCoordinate>(
        m_truncatedCells, m_truncatedCells + m_truncatedCellCount));
    // Without this reset the next flush would post the same cells again.
    m_truncatedCellCount = 0;
}

// Emulates the relative and absolute orientations that lead forward past the current rowset, by
// stepping over the rows between. The row before the wanted one becomes the current one-row
// rowset, so that the normal fetch then begins at the target. Strict semantics and targets at or
// before the rowset's last row are refused.
void ForwardOnlyCursor::PositionForEmulatedFetchOrientation(int16_t in_orientation,
                                                            int32_t in_offset)
{
    if (m_strictOrientation)
        ThrowFetchTypeNotSupported();
    uint64_t skip = 0;
    // With the current rowset on rows 11 to 20, last is 20. Relative 12 gives a skip of 12 - 10 =
    // 2 and absolute 23 gives 23 - 20 - 1 = 2: both pass over rows 21 and 22 and let the fetch
    // start at row 23.
    const uint64_t last = m_currentRow + m_rowsetRowCount - 1;
    if (in_orientation == SQL_FETCH_RELATIVE && in_offset >= 1 &&
        static_cast<uint64_t>(in_offset) >= m_rowsetRowCount) {
        skip = static_cast<uint64_t>(in_offset) - m_rowsetRowCount;
    } else if (in_orientation == SQL_FETCH_ABSOLUTE && in_offset >= 1 &&
               static_cast<uint64_t>(in_offset) > last) {
        skip = static_cast<uint64_t>(in_offset) - last - 1;
    } else {
        ThrowFetchTypeNotSupported();
    }
    if (skip == 0 || m_location == AFTER_RESULT_SET)
        return;
    // The first step is taken apart from the loop because it leaves the whole old rowset:
    // m_currentRow jumps by that rowset's count, from 11 to 21 in the example, and the loop adds
    // one for each further row.
    const bool moved = m_result->Move(DSI::DSI_DIR_NEXT, 0);
    m_currentRow += m_rowsetRowCount;
    m_rowsetRowCount = 1;
    if (!moved) {
        m_location = AFTER_RESULT_SET;
        return;
    }
    m_location = ON_ROWSET;
    for (uint64_t i = 1; i < skip; ++i) {
        if (!m_result->Move(DSI::DSI_DIR_NEXT, 0)) {
            m_location = AFTER_RESULT_SET;
            return;
        }
        ++m_currentRow;
    }
}

// Fetches the next rowset by the bulk road or row by row and returns the ODBC code. A short last
// rowset already sets AFTER_RESULT_SET, so the following call answers SQL_NO_DATA without touching
// the result again.
SQLRETURN ForwardOnlyCursor::DoFetchRowset(int16_t in_orientation, int32_t in_offset,
                                           SQLULEN in_rowsetSize, AppDescriptor& in_ard,
                                           SQLUSMALLINT* out_rowStatuses,
                                           SQLULEN* out_rowsFetched)
{
    m_blockRowset = in_rowsetSize >= 2;
    if (in_orientation != SQL_FETCH_NEXT)
        PositionForEmulatedFetchOrientation(in_orientation, in_offset);
    // Cleared only after positioning, which may throw: a refused orientation leaves a short last
    // rowset current, and GetCurrentRow still answers for it.
    m_onLastRowset = false;

    SQLULEN rowsetSize = in_rowsetSize;
    if (m_location == AFTER_RESULT_SET) {
        if (out_rowsFetched)
            *out_rowsFetched = 0;
        MarkNoRows(out_rowStatuses, 0, rowsetSize);
        return SQL_NO_DATA;
    }
    // CheckBoundColumns reports a change only once, so it is noted in m_bulkProcessorsStale, which
    // lasts until processors have been prepared for the new bindings.
    const bool changed = CheckBoundColumns(in_ard);
    if (changed)
        m_bulkProcessorsStale = true;

    if (m_rowLimit != 0) {
        if (m_location == BEFORE_RESULT_SET) {
            rowsetSize = static_cast<SQLULEN>(std::min<uint64_t>(rowsetSize, m_rowLimit));
        } else {
            // With a limit of 25 and rowsets of 10, the third fetch finds last = 20 and is cut to
            // 5 rows; the fourth finds last = 25 and ends the result here, even if the data store
            // has more rows.
            const uint64_t last = m_currentRow + m_rowsetRowCount - 1;
            if (last >= m_rowLimit) {
                m_location = AFTER_RESULT_SET;
                if (m_rowLimitFromSemantics)
                    DriverSemantics().OnRowLimitReached(*m_statement.GetDSIStatement());
                // As after the end: ODBC defines the rows-fetched count with
                // SQL_NO_DATA as 0, and a count kept from the last rowset
                // would have a program read that rowset again.
                if (out_rowsFetched)
                    *out_rowsFetched = 0;
                MarkNoRows(out_rowStatuses, 0, rowsetSize);
                return SQL_NO_DATA;
            }
            rowsetSize = static_cast<SQLULEN>(std::min<uint64_t>(rowsetSize, m_rowLimit - last));
        }
        // Entries past the limit's cut hold no row, as past a short rowset: a
        // status left from the last rowset would report a row that is not there.
        MarkNoRows(out_rowStatuses, rowsetSize, in_rowsetSize);
    }
    if (rowsetSize != m_rowsetRowCount)
        m_result->SetFetchRowsetSize(static_cast<uint32_t>(std::min<SQLULEN>(rowsetSize, UINT32_MAX)));

    // The application gives a pointer to the offset, not the offset itself, and may change the
    // value between fetches without binding again. It is therefore read afresh for each rowset,
    // and the records are put back to row 1 of the arrays.
    const SQLLEN* bindOffsetPtr = in_ard.GetHeader().m_bindOffsetPtr;
    in_ard.SetBindOffset(bindOffsetPtr ? *bindOffsetPtr : 0);
    for (uint16_t i = 1; i <= m_highestBoundRecord; ++i)
        if (m_recordCaches[i].m_record)
            m_recordCaches[i].m_record->SetOffset(1);

    // With SQL_RD_OFF the fetch only positions the cursor: the rows are
    // passed over, as ODBC defines it, and no bound buffer is written. The
    // attribute may change between fetches, so it is read for each one.
    const Support::AttributeData* retrieveData =
        m_statement.GetDSIStatement()->GetProperty(DSI::DSI_STMT_RETRIEVE_DATA);
    const bool retrieve = !retrieveData || retrieveData->GetUIntNativeValue() != SQL_RD_OFF;
    if (!retrieve && m_bulkActive) {
        m_bulkActive = false;
        m_bulkProcessorsStale = true;
    }

    SQLRETURN bulkResult = SQL_ERROR;
    // FetchBulk returns false only before it has asked the result for rows, so the loop below can
    // fetch this same rowset from its first row.
    if (retrieve && FetchBulk(in_ard, rowsetSize, out_rowStatuses, out_rowsFetched, bulkResult)) {
        if (changed) {
            // The bulk road took the new bindings: the per-row converters of
            // changed columns are dropped, to be made when that road runs again.
            for (RecordCache& entry : m_recordCaches) {
                if (!entry.m_dirty)
                    continue;
                entry.m_multipart.Reset();
                entry.m_fixedWidth.Reset();
                entry.m_dirty = false;
            }
            // The next check may report no change, so this flag is what makes the next row-by-row
            // fetch call CreateConverters.
            m_rowConvertersStale = true;
        }
        return bulkResult;
    }

    // Passed-over rows leave the converters as they are: changed bindings
    // stay marked until a fetch converts again.
    if (retrieve) {
        if (changed || m_rowConvertersStale)
            CreateConverters();
        m_rowConvertersStale = false;
    }
    m_truncatedCellCount = 0;

    SQLULEN missing = 0;
    SQLULEN errorRows = 0;
    bool warningRows = false;
    for (SQLULEN f = 1; f <= rowsetSize; ++f) {
        TALVIK_ASSERT(AFTER_RESULT_SET != m_location);
        if (!m_result->Move(DSI::DSI_DIR_NEXT, 0)) {
            m_location = AFTER_RESULT_SET;
            ForwardOnlyCursor::FlushTruncationWarnings();
            if (f == 1) {
                if (out_rowsFetched)
                    *out_rowsFetched = 0;
                return SQL_NO_DATA;
            }
            // With a rowset of 10 and 4 rows left, Move fails at f = 5: entries 4 to 9 are marked,
            // missing is 6 and 4 rows count as fetched. m_onLastRowset keeps those rows current
            // although the location is already past the end.
            MarkNoRows(out_rowStatuses, f - 1, rowsetSize);
            missing = rowsetSize - f + 1;
            m_onLastRowset = true;
            break;
        }
        TALVIK_ASSERT(f <= UINT32_MAX);
        const SQLUSMALLINT status = retrieve ? FetchRow(static_cast<uint32_t>(f)) : SQL_ROW_SUCCESS;
        if (status == SQL_ROW_ERROR)
            ++errorRows;
        else if (status == SQL_ROW_SUCCESS_WITH_INFO)
            warningRows = true;
        else if (status != SQL_ROW_SUCCESS)
            TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidRowStatus")));
        if (out_rowStatuses)
            out_rowStatuses[f - 1] = status;
    }
    ForwardOnlyCursor::FlushTruncationWarnings();
    const SQLULEN fetched = rowsetSize - missing;
    if (out_rowsFetched)
        *out_rowsFetched = fetched;
    if (m_location != AFTER_RESULT_SET)
        m_location = ON_ROWSET;
    // The old count must be added before it is replaced: after rows 1 to 10, m_currentRow goes
    // from 1 to 11, whatever number of rows this fetch brought.
    m_currentRow += m_rowsetRowCount;
    m_rowsetRowCount = static_cast<uint32_t>(std::min<SQLULEN>(fetched, UINT32_MAX));

    // Errors are weighed against the rows fetched, not those asked for: 4 failed rows in a short
    // rowset of 4 give SQL_ERROR, while 3 out of 10 give SQL_SUCCESS_WITH_INFO.
    if (errorRows > 0)
        return errorRows == fetched ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
    return warningRows ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Brings one processor per bound column to this rowset's buffers. When the processors are stale
// they are taken from the cache or made; otherwise the existing ones are only reset, as the bind
// offset or the bind type may differ. False sends the caller to the row-by-row road.
bool ForwardOnlyCursor::PrepareBulkProcessors(AppDescriptor& in_ard)
{
    const SQLLEN bindOffset = in_ard.GetBindOffset();
    const uint32_t bindType = in_ard.GetBindType();
    try {
        DSI::ISqlToCBulkConverterFactory* factory =
            m_bulkProcessorsStale ? m_connection->GetSqlToCBulkConverterFactory() : nullptr;
        if (m_bulkProcessorsStale) {
            m_bulkProcessorList.clear();
            // The processors made so far are kept for the columns whose key still matches.
            if (m_bulkCache && !m_bulkProcessors.empty())
                m_bulkCache->Replace(m_bulkProcessorKeys, m_bulkProcessors);
            m_bulkProcessorKeys.clear();
            m_bulkProcessors.clear();
            m_bulkProcessorKeys.reserve(m_highestBoundRecord);
            m_bulkProcessors.reserve(m_highestBoundRecord);
            m_bulkProcessorList.reserve(m_highestBoundRecord);
        }
        // Counts bound columns only, and so indexes the three parallel vectors, while i is the
        // one-based column number. With columns 1 and 3 bound, column 3 has next = 1 and its type
        // information at index 2.
        size_t next = 0;
        for (uint16_t i = 1; i <= m_highestBoundRecord; ++i) {
            const RecordCache& entry = m_recordCaches[i];
            if (!entry.m_cData)
                continue;
            AppDescriptorRecord& record = *entry.m_record;
            // SQL_C_DEFAULT takes the encoding of the column's default C type,
            // as row by row does: C CHAR text of a narrow column is the
            // application's character encoding, never the wide one.
            record.OverrideEncodingIfNeeded(*m_columnTypeInfos[i - 1].m_metadata);
            const Support::SqlCTypeMetadata& cMeta = *entry.m_cData->GetMetadata();
            // The bound arrays of the rowset's first row.
            char* data = static_cast<char*>(record.GetDataPtr());
            if (!data)
                TALVIK_ABORT("Assertion Failed: %s", "NULL != dataPtr");
            // The offset is in bytes, hence the char pointer arithmetic, and applies to all three
            // arrays. Null length and indicator pointers are left null, since adding the offset
            // would turn them into addresses that look bound.
            data += bindOffset;
            SQLLEN* lengths = record.GetOctetLengthPtr();
            SQLLEN* indicators = record.GetIndicatorPtr();
            if (lengths)
                lengths = reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(lengths) + bindOffset);
            if (indicators)
                indicators =
                    reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(indicators) + bindOffset);
            const SQLLEN elementLength =
                cMeta.IsFixedLength()               ? static_cast<SQLLEN>(cMeta.GetFixedCapacity())
                : record.GetDefaultElementSize() > 0 ? record.GetDefaultElementSize()
                                                     : static_cast<SQLLEN>(cMeta.GetOctetLength());
            // Bound by column, values lie one element apart; bound by row, the bind type is the
            // size of the application's row structure and spaces values and lengths alike. A
            // 4-byte element has a stride of 4 by column, but 32 in a 32-byte structure.
            const SQLLEN dataStride = bindType != SQL_BIND_BY_COLUMN ? static_cast<SQLLEN>(bindType)
                                                                     : elementLength;
            const SQLLEN lengthStride = bindType != SQL_BIND_BY_COLUMN
                                            ? static_cast<SQLLEN>(bindType)
                                            // SQLLEN arrays: 8 bytes apart on 64-bit platforms.
                                            : static_cast<SQLLEN>(sizeof(SQLLEN));
            if (factory) {
                const Support::SqlTypeMetadata& sqlMeta = *m_columnTypeInfos[i - 1].m_metadata;
                const BulkProcessorKey key = MakeBulkProcessorKey(
                    static_cast<uint16_t>(i - 1), sqlMeta, cMeta, *m_diagMgr, *factory);
                std::unique_ptr<SqlToCBulkConverterWrapper> kept =
                    m_bulkCache ? m_bulkCache->Take(key, next) : nullptr;
                if (kept) {
                    kept->Reset(data, elementLength, dataStride, lengths, indicators,
                                lengthStride);
                    m_bulkProcessors.push_back(std::move(kept));
                } else {
                    m_bulkProcessors.emplace_back(new SqlToCBulkConverterWrapper(
                        static_cast<uint16_t>(i - 1), sqlMeta, cMeta, data, elementLength,
                        dataStride, lengths, indicators, lengthStride, *m_diagMgr,
                        *m_typeConversionInfo, *factory));
                }
                m_bulkProcessorKeys.push_back(key);
                m_bulkProcessorList.push_back(m_bulkProcessors.back().get());
            } else {
                // Nothing was rebuilt, so the processor at this position still belongs to the same
                // column and needs only the new addresses and strides.
                TALVIK_ASSERT(next < m_bulkProcessors.size());
                m_bulkProcessors[next]->Reset(data, elementLength, dataStride, lengths,
                                              indicators, lengthStride);
            }
            ++next;
        }
        TALVIK_ASSERT(next == m_bulkProcessors.size());
    } catch (...) {
        // A failure here is not an error of the fetch, as no row has been read yet. The half-built
        // vectors are dropped together, so that no pointer outlives its processor, and the stale
        // flag makes the next attempt start from nothing.
        m_bulkProcessorList.clear();
        m_bulkProcessorKeys.clear();
        m_bulkProcessors.clear();
        m_bulkActive = false;
        m_bulkProcessorsStale = true;
        bool failed = false;
        char* text = talvik_getCurrentExceptionMessageNoFail(&failed);
        TALVIK_LOG_WARNING(m_statement.GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME,
                           "PrepareBulkProcessors", "Fetching row by row: %s", text);
        // The message text belongs to this code and is released with free, except when getting it
        // failed.
        if (!failed)
            std::free(text);
        return false;
    }
    m_bulkProcessorsStale = false;
    return true;
}

// Fetches a rowset of two or more rows through the column processors. True means the rowset is
// answered in full, with out_result as the return code, and that includes the end of the result.
bool ForwardOnlyCursor::FetchBulk(AppDescriptor& in_ard, SQLULEN in_rowsetSize,
                                  SQLUSMALLINT* out_rowStatuses, SQLULEN* out_rowsFetched,
                                  SQLRETURN& out_result)
{
    if (in_rowsetSize < 2) {
        if (m_bulkActive) {
            m_bulkActive = false;
            m_bulkProcessorsStale = true;
        }
        return false;
    }
    // The result's own row counts are 32-bit.
    if (in_rowsetSize > UINT32_MAX)
        return false;
    const uint32_t rowsetSize = static_cast<uint32_t>(in_rowsetSize);
    // The result is asked for bulk support only when the bulk road starts or the bindings changed;
    // while both flags hold, later rowsets go straight to the processors.
    if (!m_bulkActive || m_bulkProcessorsStale) {
        // No bulk converter serves a refused column: its NULL cells are
        // answered row by row, as a rowset of one row answers them.
        for (uint16_t i = 1; i <= m_highestBoundRecord; ++i) {
            if (m_recordCaches[i].m_cData && m_recordCaches[i].m_refused) {
                m_bulkActive = false;
                m_bulkProcessorsStale = true;
                return false;
            }
        }
        std::set<uint32_t> ownColumns;
        std::set<uint32_t>& columns = m_bulkCache ? m_bulkCache->GetColumns() : ownColumns;
        // The set kept from the last result is built again only when the bound columns differ.
        std::set<uint32_t>::const_iterator kept = columns.begin();
        bool same = true;
        for (uint16_t i = 1; i <= m_highestBoundRecord && same; ++i) {
            if (!m_recordCaches[i].m_cData)
                continue;
            // The set is sorted and the columns are visited in rising order, so one pass compares
            // them. If the set holds 0 and 2 but only column 1 is bound now, the loop ends with 2
            // left over, and the test after it has the set rebuilt.
            same = kept != columns.end() && *kept == static_cast<uint32_t>(i - 1);
            if (same)
                ++kept;
        }
        if (!same || kept != columns.end()) {
            columns.clear();
            for (uint16_t i = 1; i <= m_highestBoundRecord; ++i)
                if (m_recordCaches[i].m_cData)
                    columns.insert(static_cast<uint32_t>(i - 1));
        }
        if (columns.empty() || !m_result->IsBulkFetchSupported(columns)) {
            m_bulkActive = false;
            m_bulkProcessorsStale = true;
            return false;
        }
        m_bulkActive = true;
    }
    if (!PrepareBulkProcessors(in_ard))
        return false;

    uint32_t fetched = 0;
    // One call may bring fewer rows than asked for. For a rowset of 100, calls bringing 60 and 40
    // fill it, while 60 followed by 0 means that the result has ended.
    while (fetched < rowsetSize) {
        const uint32_t n = m_result->BulkFetch(rowsetSize - fetched, m_bulkProcessorList);
        if (n == 0)
            break;
        fetched += n;
        if (fetched > rowsetSize)
            TALVIK_ABORT("Assertion Failed: %s", "numberFetchedRows <= in_rowsetSize");
    }
    // The records stand after the rows written, as the per-row path leaves them.
    for (uint16_t i = 1; i <= m_highestBoundRecord; ++i)
        if (m_recordCaches[i].m_cData)
            m_recordCaches[i].m_record->SetOffset(static_cast<SQLULEN>(fetched) + 1);

    if (out_rowsFetched)
        *out_rowsFetched = fetched;
    m_location = ON_ROWSET;
    m_currentRow += m_rowsetRowCount;
    m_rowsetRowCount = fetched;

    if (fetched == 0) {
        m_location = AFTER_RESULT_SET;
        out_result = SQL_NO_DATA;
        MarkNoRows(out_rowStatuses, 0, rowsetSize);
        return true;
    }
    if (fetched < rowsetSize) {
        m_location = AFTER_RESULT_SET;
        m_onLastRowset = true;
    }
    uint32_t errorRows = 0;
    bool withInfo = false;
    std::vector<DiagManager::CellCoordinate> truncated;
    // Combines the columns' outcomes into one status per row, numbered from 1 within the rowset.
    // An error settles the row at once; a warning does not, because a later column may still hold
    // an error for it.
    for (uint32_t row = 1; row <= fetched; ++row) {
        SQLUSMALLINT status = SQL_ROW_SUCCESS;
        for (const std::unique_ptr<SqlToCBulkConverterWrapper>& processor : m_bulkProcessors) {
            const SqlToCBulkConverterWrapper::DiagnosticListener& listener =
                processor->GetListener();
            if (listener.GetErrorRows().count(row)) {
                status = SQL_ROW_ERROR;
                break;
            }
            if (listener.GetWarningRows().count(row))
                status = SQL_ROW_SUCCESS_WITH_INFO;
        }
        if (status == SQL_ROW_ERROR)
            ++errorRows;
        else if (status == SQL_ROW_SUCCESS_WITH_INFO)
            withInfo = true;
        if (out_rowStatuses)
            out_rowStatuses[row - 1] = status;
    }
    for (const std::unique_ptr<SqlToCBulkConverterWrapper>& processor : m_bulkProcessors) {
        // Row numbers outside the rowset would be a converter's fault.
        const SqlToCBulkConverterWrapper::DiagnosticListener& listener = processor->GetListener();
        if (!listener.GetErrorRows().empty() && *listener.GetErrorRows().begin() < 1)
            TALVIK_ABORT("Assertion Failed: %s", "*errorIter >= 1");
        if (!listener.GetWarningRows().empty() && *listener.GetWarningRows().begin() < 1)
            TALVIK_ABORT("Assertion Failed: %s", "*warningIter >= 1");
        // The truncated cells of all columns are gathered first and posted in one call after the
        // loop.
        processor->GetListener().DrainCachedWarnings(truncated);
    }
    if (!truncated.empty())
        m_diagMgr->PostCachedTruncationWarnings(truncated);
    MarkNoRows(out_rowStatuses, fetched, rowsetSize);
    if (errorRows == fetched)
        out_result = SQL_ERROR;
    else
        out_result = errorRows > 0 || withInfo ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    return true;
}

}  // namespace ODBC
}  // namespace Talvik
