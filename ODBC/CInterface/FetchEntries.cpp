// The exports that walk and read a statement's results: SQLFetch,
// SQLFetchScroll, SQLGetData, SQLSetPos, SQLMoreResults, and the data-type
// catalog SQLGetTypeInfo in both forms (no text, so one task class). Fetch,
// FetchScroll and GetTypeInfo may run on the pool; the other three always
// complete before they return.
#include <sql.h>
#include <sqlext.h>

#include "SQLFetchScrollTask.h"
#include "SQLFetchTask.h"
#include "SQLGetDataTask.h"
#include "SQLGetTypeInfoTask.h"
#include "SQLMoreResultsTask.h"
#include "SQLSetPosTask.h"
#include "StatementEntryTask.h"

using namespace Talvik::ODBC;

// Turns each fetch-side call into a task request: the arguments go into the task class's
// TaskParameters, and DispatchStatementTask receives them with the export's name and the raw
// handle. Its return code goes back unchanged, and no argument is checked or altered on the way.
// The parameter block is a local of the export, so a task that outlives the call needs its own
// copy of it.
TALVIK_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle)
{
    SQLFetchTask::TaskParameters p{};
    return DispatchStatementTask<SQLFetchTask>("SQLFetch", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation,
                                               SQLLEN FetchOffset)
{
    // Braces reject a narrowing conversion, so a TaskParameters field too small for the SQLLEN
    // offset would stop the build instead of cutting the value.
    SQLFetchScrollTask::TaskParameters p{FetchOrientation, FetchOffset};
    return DispatchStatementTask<SQLFetchScrollTask>("SQLFetchScroll", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT Col_or_Param_Num,
                                           SQLSMALLINT TargetType, SQLPOINTER TargetValuePtr, SQLLEN BufferLength,
                                           SQLLEN* StrLen_or_IndPtr)
{
    // The values fill the fields by position, so this order must match the struct. Both output
    // pointers are the application's own.
    SQLGetDataTask::TaskParameters p{Col_or_Param_Num, TargetType, TargetValuePtr, BufferLength, StrLen_or_IndPtr};
    return DispatchStatementTask<SQLGetDataTask>("SQLGetData", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSetPos(SQLHSTMT StatementHandle, SQLSETPOSIROW RowNumber, SQLUSMALLINT Operation,
                                          SQLUSMALLINT LockType)
{
    SQLSetPosTask::TaskParameters p{RowNumber, Operation, LockType};
    return DispatchStatementTask<SQLSetPosTask>("SQLSetPos", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT StatementHandle)
{
    SQLMoreResultsTask::TaskParameters p{};
    return DispatchStatementTask<SQLMoreResultsTask>("SQLMoreResults", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT DataType)
{
    SQLGetTypeInfoTask::TaskParameters p{DataType};
    return DispatchStatementTask<SQLGetTypeInfoTask>("SQLGetTypeInfo", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT StatementHandle, SQLSMALLINT DataType)
{
    // Only the name passed to the dispatcher differs from the plain form.
    SQLGetTypeInfoTask::TaskParameters p{DataType};
    return DispatchStatementTask<SQLGetTypeInfoTask>("SQLGetTypeInfoW", StatementHandle, p);
}
