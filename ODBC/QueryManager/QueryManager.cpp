/*
 * Serves a statement's fetches and column reads through at most one forward-only cursor, opened
 * over whatever result the derived manager reports as current. One derived manager gets its
 * results from a query executor, the other holds a single catalog result. The first fetch opens
 * the cursor on demand, while GetData and GetCursorRow need it open already. Closing hands the
 * cursor to the statement's bulk processor cache, and the next opening takes it back from there.
 */
#include "QueryManager.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "AttributeData.h"
#include "BulkProcessorCache.h"
#include "CatalogQueryManager.h"
#include "DSIDriverSingleton.h"
#include "ForwardOnlyCursor.h"
#include "IDriver.h"
#include "IQueryExecutor.h"
#include "IResult.h"
#include "IStatement.h"
#include "ImplRowDescriptor.h"
#include "ODBCInternalException.h"
#include "SQLQueryManager.h"
#include "Statement.h"
#include "StatementAttributes.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;

namespace {

// Data-store driver property 12 is 1 when SQLGetData has every extension.
const DSI::DSIDriverPropertyKey GETDATA_EXTENSIONS_PROPERTY = 12;

}  // namespace

QueryManager::QueryManager(Statement& in_statement)
    : m_cursor(nullptr), m_statement(in_statement), m_rowsetSize(1)
{
    // Starting from the data store's own value means the first fetch sets the property only if its
    // rowset size differs.
    Support::AttributeData* size =
        in_statement.GetDSIStatement()->GetProperty(DSI::DSI_STMT_ROWSET_SIZE);
    m_rowsetSize = size->GetUIntNativeValue();
}

// Both derived destructors have closed the cursor by now, while the result it was opened on still
// existed, so the pointer is normally null here and the delete does nothing.
QueryManager::~QueryManager() { delete m_cursor; }

void QueryManager::InitializeCursor()
{
    // A null result is thrown as an error rather than aborted on, because an application can cause
    // it by fetching after a failed execution or past the last result.
    DSI::IResult* result = GetCurrentResult();
    if (!result)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("NoMoreDataToFetch")));
    StatementAttributes& attributes = *m_statement.GetAttributes();
    SQLULEN cursorType = 0;
    SQLULEN useBookmarks = 0;
    attributes.GetUIntNatives(SQL_ATTR_CURSOR_TYPE, cursorType, SQL_ATTR_USE_BOOKMARKS, useBookmarks);
    if (cursorType != SQL_CURSOR_FORWARD_ONLY)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidCursorType")));
    DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver();
    // Without a driver or the property, the extensions count as incomplete: a value of 1 passes
    // false as the cursor's last argument, while 0 or a missing property passes true.
    Support::AttributeData* extensions =
        driver ? driver->GetProperty(GETDATA_EXTENSIONS_PROPERTY) : nullptr;
    const bool allExtensions = extensions && extensions->GetInt32Value() == 1;
    const bool variableBookmarks = useBookmarks == SQL_UB_VARIABLE;
    if (m_cursor)
        TALVIK_ABORT("Assertion Failed: %s", "!m_cursor");
    // The statement's last cursor serves again, with what it holds that does
    // not depend on the result: a statement that runs many small results
    // then keeps the cursor's vectors and buffers instead of allocating them
    // per result. Renew starts every per-result state anew (position,
    // bindings state, row limit, bulk and SQLGetData state), so the cursor
    // behaves as a new one.
    BulkProcessorCache* keeper = m_statement.GetBulkProcessorCache();
    std::unique_ptr<Cursor> spare = keeper ? keeper->TakeSpareCursor() : nullptr;
    if (spare) {
        // Renew runs while the unique_ptr still owns the cursor: if it throws, the spare is
        // destroyed and m_cursor stays null, so a later call can open one again.
        spare->Renew(result, &m_statement.GetDiagManager(), variableBookmarks, !allExtensions);
        m_cursor = spare.release();
        return;
    }
    m_cursor = new ForwardOnlyCursor(m_statement, result, &m_statement.GetDiagManager(),
                                     variableBookmarks, !allExtensions);
}

SQLRETURN QueryManager::FetchRowset(SQLSMALLINT in_orientation, SQLLEN in_offset,
                                    SQLULEN in_rowsetSize, SQLUSMALLINT* out_rowStatus,
                                    SQLULEN* out_rowsFetched)
{
    AppDescriptor& ard = *m_statement.GetARD();
    if (!m_cursor)
        InitializeCursor();
    // The data store hears of the size only when it changes: with 1 cached, a fetch of 100 rows
    // sets the property, and further fetches of 100 skip this block.
    if (in_rowsetSize != m_rowsetSize) {
        DSI::IStatement& statement = *m_statement.GetDSIStatement();
        Support::AttributeData* value =
            Support::AttributeData::MakeNewUIntNativeAttributeData(in_rowsetSize);
        Support::AttributeData* similar = nullptr;
        try {
            // The data store may answer with a value of its own to use instead; null means the
            // requested one stands. Until SetProperty receives the pointer this function owns it,
            // hence the deletes on the throwing and the replacing path.
            similar = statement.GetNewSimilarValue(DSI::DSI_STMT_ROWSET_SIZE, value);
        } catch (...) {
            delete value;
            throw;
        }
        if (similar) {
            delete value;
            value = similar;
        }
        m_rowsetSize = in_rowsetSize;
        statement.SetProperty(DSI::DSI_STMT_ROWSET_SIZE, value);
    }
    // The cursor counts offsets in 32 bits; it only moves forward, so a
    // larger offset is clamped rather than wrapped.
    const int64_t wide = in_offset;
    // For example, an offset of 3000000000 becomes 2147483647, where a bare cast to 32 bits would
    // typically give -1294967296 and turn a forward move into a backward one.
    const int64_t offset =
        wide > std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
        : wide < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                     : wide;
    return m_cursor->FetchRowset(in_orientation, static_cast<int32_t>(offset), in_rowsetSize, ard,
                                 out_rowStatus, out_rowsFetched);
}

SQLRETURN QueryManager::GetData(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER out_value,
                                SQLLEN in_bufferLength, SQLLEN* out_lengthOrIndicator)
{
    if (!m_cursor)
        TALVIK_ABORT("Assertion Failed: %s", "m_cursor");
    // The cursor ends a column whose pieces are all read with NoDataException.
    try {
        // False becomes SQL_ERROR; exceptions other than NoDataException pass through to the
        // caller.
        if (!m_cursor->GetData(*m_statement.GetARD(), in_column, in_cType, out_value,
                               in_bufferLength, out_lengthOrIndicator))
            return SQL_ERROR;
    } catch (const NoDataException&) {
        return SQL_NO_DATA;
    }
    return SQL_SUCCESS;
}

uint64_t QueryManager::GetCursorRow()
{
    if (!m_cursor)
        TALVIK_ABORT("Assertion Failed: %s", "m_cursor");
    return m_cursor->GetCurrentRow();
}

bool QueryManager::IsCursorOnValidRow() const
{
    // Unlike GetCursorRow, this may be asked before the first fetch: no cursor simply answers
    // false.
    return m_cursor && Cursor::ON_ROWSET == m_cursor->GetLocation();
}

void QueryManager::CloseCursor()
{
    m_statement.GetIRD()->Reset();
    std::unique_ptr<Cursor> cursor(m_cursor);
    // Cleared before Retire, so that the member never points to a cursor that is retired or, if
    // Retire throws, destroyed. InitializeCursor also insists on null here. Without a cache, the
    // local unique_ptr destroys the cursor on return.
    m_cursor = nullptr;
    if (!cursor)
        return;
    // Retired rather than destroyed, for the next result (see InitializeCursor).
    BulkProcessorCache* keeper = m_statement.GetBulkProcessorCache();
    if (keeper) {
        cursor->Retire();
        keeper->KeepSpareCursor(std::move(cursor));
    }
}

// The executor prepares the text while it is constructed, so a failed prepare throws from here and
// no manager comes into being.
SQLQueryManager::SQLQueryManager(QueryExecutor::Mode in_mode, DSI::IDataEngine& in_engine,
                                 const talvik_wstring& in_sql, Statement& in_statement)
    : QueryManager(in_statement), m_queryExecutor(in_mode, in_engine, in_sql, in_statement)
{
}

// The executor goes after, as a member.
SQLQueryManager::~SQLQueryManager() { CloseCursor(); }

void SQLQueryManager::NotifyDoneWithResults() { m_queryExecutor.GetDSIQueryExecutor()->Reset(); }

void SQLQueryManager::CancelDoneWithResults() { m_queryExecutor.GetDSIQueryExecutor()->CancelReset(); }

DSI::IResult* SQLQueryManager::GetCurrentResult() { return m_queryExecutor.GetCurrentResult(); }

bool SQLQueryManager::MoveToNextResult()
{
    // The cursor must go before the executor leaves the result it was opened on. CloseCursor
    // resets the IRD even without a cursor, so the check leaves the IRD untouched when none is
    // open.
    if (HasCursor())
        CloseCursor();
    return m_queryExecutor.MoveToNextResult();
}

bool SQLQueryManager::IsStreamingRows()
{
    return m_queryExecutor.GetDSIQueryExecutor()->IsStreamingRows();
}

uint16_t SQLQueryManager::GetNumParams() { return m_queryExecutor.GetDSIQueryExecutor()->GetNumParams(); }

DSI::IColumns* SQLQueryManager::GetPrepareMetadata()
{
    return m_queryExecutor.GetDSIQueryExecutor()->GetPrepareMetadata();
}

void SQLQueryManager::DoCancelOperation(bool in_isInCall)
{
    m_queryExecutor.CancelExecute(in_isInCall);
}

CatalogQueryManager::CatalogQueryManager(DSI::IResult* in_result, Statement& in_statement)
    : QueryManager(in_statement), m_result(in_result)
{
}

CatalogQueryManager::~CatalogQueryManager()
{
    // The cursor was given a pointer to this result, so it is retired before the result, which
    // this manager owns, is deleted.
    CloseCursor();
    delete m_result;
}

QueryExecutor* CatalogQueryManager::GetQueryExecutor()
{
    // Throws instead of answering null, so callers can use the returned pointer unchecked but must
    // expect the exception on a catalog result.
    TALVIK_THROW(ODBCInternalException(talvik_wstring("NoQueryExecutor")));
}

DSI::IColumns* CatalogQueryManager::GetPrepareMetadata()
{
    TALVIK_ABORT("%s", "Should never be called!");
}

}  // namespace ODBC
}  // namespace Talvik
