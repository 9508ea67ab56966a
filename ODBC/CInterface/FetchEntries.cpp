// The exports that walk and read a statement's results: SQLFetch,
// SQLFetchScroll, SQLGetData, SQLSetPos, SQLMoreResults, and the data-type
// catalog SQLGetTypeInfo in both forms (no text, so one task class). Fetch,
// FetchScroll and GetTypeInfo may run on the pool; the other three always
// complete before they return.
#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "AsyncConfig.h"
#include "CatalogFunctionId.h"
#include "Connection.h"
#include "Statement.h"
#include "StatementEntryTask.h"
#include "Variant.h"

namespace Talvik {
namespace ODBC {

namespace {

// The export records, fields in argument order. The offset, the buffer
// length, the indicator and the row number keep the driver manager's types
// (SQLLEN, SQLSETPOSIROW), which are pointer-sized on this platform.
struct SQLFetchParameters {
};
struct SQLFetchScrollParameters {
    SQLSMALLINT m_fetchOrientation;
    SQLLEN m_fetchOffset;
};
struct SQLGetDataParameters {
    SQLUSMALLINT m_columnNumber;
    SQLSMALLINT m_targetType;
    SQLPOINTER m_targetValue;
    SQLLEN m_bufferLength;
    SQLLEN* m_strLenOrInd;
};
struct SQLSetPosParameters {
    SQLSETPOSIROW m_rowNumber;
    SQLUSMALLINT m_operation;
    SQLUSMALLINT m_lockType;
};
struct SQLMoreResultsParameters {
};
// The data type asked for (SQL_ALL_TYPES for every one).
struct SQLGetTypeInfoParameters {
    SQLSMALLINT m_dataType;
};

class SQLFetchTask : public StatementTask<SQLFetchTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLFetchTask, SQL_API_SQLFETCH, AsyncConfig::SLOT_FETCH, SQLFetchParameters)
    static constexpr const char* TASK_NAME = "SQLFetchTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters&)
    {
        return io_statement.SQLFetch();
    }
};

class SQLFetchScrollTask : public StatementTask<SQLFetchScrollTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLFetchScrollTask, SQL_API_SQLFETCHSCROLL, AsyncConfig::SLOT_FETCH_SCROLL, SQLFetchScrollParameters)
    static constexpr const char* TASK_NAME = "SQLFetchScrollTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLFetchScroll(in_p.m_fetchOrientation, in_p.m_fetchOffset);
    }
};

class SQLGetDataTask : public StatementTask<SQLGetDataTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLGetDataTask, SQL_API_SQLGETDATA, AsyncConfig::SLOT_GET_DATA, SQLGetDataParameters)
    static constexpr const char* TASK_NAME = "SQLGetDataTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLGetData(in_p.m_columnNumber, in_p.m_targetType, in_p.m_targetValue,
                                       in_p.m_bufferLength, in_p.m_strLenOrInd);
    }
};

class SQLSetPosTask : public StatementTask<SQLSetPosTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLSetPosTask, SQL_API_SQLSETPOS, AsyncConfig::SLOT_SET_POS, SQLSetPosParameters)
    static constexpr const char* TASK_NAME = "SQLSetPosTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLSetPos(in_p.m_rowNumber, in_p.m_operation, in_p.m_lockType);
    }
};

class SQLMoreResultsTask : public StatementTask<SQLMoreResultsTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLMoreResultsTask, SQL_API_SQLMORERESULTS, AsyncConfig::SLOT_MORE_RESULTS, SQLMoreResultsParameters)
    static constexpr const char* TASK_NAME = "SQLMoreResultsTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters&)
    {
        return io_statement.SQLMoreResults();
    }
};

// The connection's catalog runner with one argument: the data type.
class SQLGetTypeInfoTask : public StatementTask<SQLGetTypeInfoTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLGetTypeInfoTask, SQL_API_SQLGETTYPEINFO, AsyncConfig::SLOT_GET_TYPE_INFO, SQLGetTypeInfoParameters)
    static constexpr const char* TASK_NAME = "SQLGetTypeInfoTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        const std::vector<Support::Variant> arguments{Support::Variant(static_cast<short>(in_p.m_dataType))};
        return io_statement.GetConnection()->ExecuteCatalogFunction(&io_statement, CATALOG_TYPE_INFO, arguments);
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik

using namespace Talvik::ODBC;

TALVIK_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle)
{
    SQLFetchTask::TaskParameters p{};
    return DispatchStatementTask<SQLFetchTask>("SQLFetch", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation,
                                               SQLLEN FetchOffset)
{
    SQLFetchScrollTask::TaskParameters p{FetchOrientation, FetchOffset};
    return DispatchStatementTask<SQLFetchScrollTask>("SQLFetchScroll", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT Col_or_Param_Num,
                                           SQLSMALLINT TargetType, SQLPOINTER TargetValuePtr, SQLLEN BufferLength,
                                           SQLLEN* StrLen_or_IndPtr)
{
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
    SQLGetTypeInfoTask::TaskParameters p{DataType};
    return DispatchStatementTask<SQLGetTypeInfoTask>("SQLGetTypeInfoW", StatementHandle, p);
}
