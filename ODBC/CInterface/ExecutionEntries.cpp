// The preparation and execution exports: SQLPrepare, SQLExecDirect (both
// forms), SQLExecute and the data-at-execution pair SQLParamData and
// SQLPutData. Executions go through the statement's connection, which may
// begin a transaction; the others go to the statement. Only SQLExecute and
// SQLExecDirect may run on the pool, and a pool task takes its own wide copy
// of the text before the first call returns.
#include <sql.h>
#include <sqlext.h>

#include "SQLExecDirectTask.h"
#include "SQLExecuteTask.h"
#include "SQLParamDataTask.h"
#include "SQLPrepareTask.h"
#include "SQLPutDataTask.h"
#include "StatementEntryTask.h"

using namespace Talvik::ODBC;

TALVIK_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR* StatementText, SQLINTEGER TextLength)
{
    SQLPrepareTask<false>::TaskParameters p{StatementText, TextLength};
    return DispatchStatementTask<SQLPrepareTask<false>>("SQLPrepare", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT StatementHandle, SQLWCHAR* StatementText, SQLINTEGER TextLength)
{
    SQLPrepareTask<true>::TaskParameters p{StatementText, TextLength};
    return DispatchStatementTask<SQLPrepareTask<true>>("SQLPrepareW", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR* StatementText,
                                              SQLINTEGER TextLength)
{
    SQLExecDirectTask<false>::TaskParameters p{StatementText, TextLength};
    return DispatchStatementTask<SQLExecDirectTask<false>>("SQLExecDirect", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT StatementHandle, SQLWCHAR* StatementText,
                                               SQLINTEGER TextLength)
{
    SQLExecDirectTask<true>::TaskParameters p{StatementText, TextLength};
    return DispatchStatementTask<SQLExecDirectTask<true>>("SQLExecDirectW", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle)
{
    SQLExecuteTask::TaskParameters p{};
    return DispatchStatementTask<SQLExecuteTask>("SQLExecute", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLParamData(SQLHSTMT StatementHandle, SQLPOINTER* ValuePtrPtr)
{
    SQLParamDataTask::TaskParameters p{ValuePtrPtr};
    return DispatchStatementTask<SQLParamDataTask>("SQLParamData", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLPutData(SQLHSTMT StatementHandle, SQLPOINTER DataPtr, SQLLEN StrLen_or_Ind)
{
    SQLPutDataTask::TaskParameters p{DataPtr, StrLen_or_Ind};
    return DispatchStatementTask<SQLPutDataTask>("SQLPutData", StatementHandle, p);
}
