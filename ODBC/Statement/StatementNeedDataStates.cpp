// The data-at-execution states S8 to S10 and the refusing states S11 and S12.
#include <sql.h>
#include <sqlext.h>

#include "AppDescriptor.h"
#include "ErrorException.h"
#include "IResult.h"
#include "IStatement.h"
#include "ImplParamDescriptor.h"
#include "ImplRowDescriptor.h"
#include "QueryExecutor.h"
#include "QueryManager.h"
#include "Statement.h"
#include "StatementStates.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using Support::CriticalSectionLock;
using Support::ErrorException;
using Support::talvik_wstring;

namespace {

const char* const ND = "StatementStateNeedData";

// Does not return: true selects the error for an attribute that cannot be set now, false the
// function sequence error. The callers only decide which of the two applies; the attribute is
// refused either way.
[[noreturn]] void RefuseAttribute(bool in_cantBeSetNow)
{
    if (in_cantBeSetNow)
        TALVIK_THROW(ErrorException(Support::DIAG_ATTR_CANT_BE_SET_NOW, Support::ODBC_ERROR,
                                    talvik_wstring("AttrCantBeSetNow"), -1, -1));
    TALVIK_THROW(ErrorException(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                                talvik_wstring("FuncSeqErr"), -1, -1));
}

// A missing query manager goes to the abort macro and not to an ErrorException, because a
// statement waiting for parameter data is taken to have one. The executor is borrowed from the
// manager.
QueryExecutor& ExecutorOf(Statement& in_statement)
{
    QueryManager* manager = in_statement.GetQueryManager();
    if (!manager)
        TALVIK_ABORT("Assertion Failed: %s", "m_queryManager");
    return *manager->GetQueryExecutor();
}

}  // namespace

// The refusals of S8 to S12's bases, each logging its entrance first (the
// asynchronous states refuse EndTransaction without logging it).
#define PLENTH_REFUSE(CLASS, FUNCTION) \
    {                                  \
        LogEntrance(#CLASS, FUNCTION); \
        ThrowFunctionSequenceError();  \
    }
// Writes the out-of-class definitions of the refusing overrides for one class. EndTransaction's
// body is the one part passed in, since the two bases differ there. A function added to this list
// is defined for both bases at once, so both have to declare it.
#define PLENTH_STATEMENT_REFUSED_DEFINE(CLASS, END_TRANSACTION_BODY)                               \
    void CLASS::SQLBindCol(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)                \
        PLENTH_REFUSE(CLASS, "SQLBindCol")                                                         \
    void CLASS::SQLBindParameter(SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,    \
                                 SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)                          \
        PLENTH_REFUSE(CLASS, "SQLBindParameter")                                                   \
    StatementState* CLASS::SQLCloseCursor() PLENTH_REFUSE(CLASS, "SQLCloseCursor")                 \
    StatementStateResult CLASS::SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER,          \
                                                 SQLSMALLINT, SQLSMALLINT*, SQLLEN*)                \
        PLENTH_REFUSE(CLASS, "SQLColAttributeW")                                                   \
    void CLASS::SQLDescribeColW(SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*, \
                                SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)                              \
        PLENTH_REFUSE(CLASS, "SQLDescribeColW")                                                    \
    StatementStateResult CLASS::EndTransaction(SQLSMALLINT, bool) END_TRANSACTION_BODY             \
    StatementStateResult CLASS::SQLExecDirectW(SQLWCHAR*, SQLINTEGER)                             \
        PLENTH_REFUSE(CLASS, "SQLExecDirectW")                                                     \
    StatementStateResult CLASS::SQLExecute() PLENTH_REFUSE(CLASS, "SQLExecute")                    \
    StatementStateResult CLASS::SQLFetch() PLENTH_REFUSE(CLASS, "SQLFetch")                        \
    StatementStateResult CLASS::SQLFetchScroll(SQLSMALLINT, SQLLEN)                               \
        PLENTH_REFUSE(CLASS, "SQLFetchScroll")                                                     \
    StatementState* CLASS::SQLFreeStmt(SQLUSMALLINT) PLENTH_REFUSE(CLASS, "SQLFreeStmt")           \
    StatementStateResult CLASS::SQLGetData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) \
        PLENTH_REFUSE(CLASS, "SQLGetData")                                                         \
    StatementStateResult CLASS::SQLMoreResults() PLENTH_REFUSE(CLASS, "SQLMoreResults")            \
    void CLASS::SQLNumParams(SQLSMALLINT*) PLENTH_REFUSE(CLASS, "SQLNumParams")                    \
    void CLASS::SQLNumResultCols(SQLSMALLINT*) PLENTH_REFUSE(CLASS, "SQLNumResultCols")            \
    StatementStateResult CLASS::SQLPrepareW(SQLWCHAR*, SQLINTEGER)                                \
        PLENTH_REFUSE(CLASS, "SQLPrepareW")                                                        \
    void CLASS::SQLRowCount(SQLLEN*) PLENTH_REFUSE(CLASS, "SQLRowCount")                           \
    void CLASS::SQLSetCursorNameW(SQLWCHAR*, SQLSMALLINT) PLENTH_REFUSE(CLASS, "SQLSetCursorNameW") \
    StatementStateResult CLASS::SQLSetPos(SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT)              \
        PLENTH_REFUSE(CLASS, "SQLSetPos")                                                          \
    StatementStateResult CLASS::ExecuteCatalogFunction(CatalogFunctionId,                         \
                                                       const std::vector<Support::Variant>&)      \
        PLENTH_REFUSE(CLASS, "ExecuteCatalogFunction")

// The comma inside PLENTH_REFUSE is enclosed by its own parentheses, so this still counts as one
// macro argument. The class name is already substituted when #CLASS turns it into text, so the log
// shows the base's name for a refused call.
PLENTH_STATEMENT_REFUSED_DEFINE(StatementStateNeedData,
                                PLENTH_REFUSE(StatementStateNeedData, "EndTransaction"))
PLENTH_STATEMENT_REFUSED_DEFINE(StatementStateAsync, { ThrowFunctionSequenceError(); })

#define PLENTH_STATEMENT_REFUSED_GET_ATTR_DEFINE(CLASS)                   \
    void CLASS::SQLGetStmtAttrW(SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*) \
        PLENTH_REFUSE(CLASS, "SQLGetStmtAttrW")
PLENTH_STATEMENT_REFUSED_GET_ATTR_DEFINE(StatementState8)
PLENTH_STATEMENT_REFUSED_GET_ATTR_DEFINE(StatementState9)
PLENTH_STATEMENT_REFUSED_GET_ATTR_DEFINE(StatementState10)
PLENTH_STATEMENT_REFUSED_GET_ATTR_DEFINE(StatementState11)
PLENTH_STATEMENT_REFUSED_GET_ATTR_DEFINE(StatementState12)
#undef PLENTH_STATEMENT_REFUSED_GET_ATTR_DEFINE
#undef PLENTH_STATEMENT_REFUSED_DEFINE
#undef PLENTH_REFUSE

void StatementStateNeedData::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER, SQLINTEGER)
{
    LogEntrance(ND, "SQLSetStmtAttrW");
    // Both conditions are needed for the cannot-be-set-now error. After a direct execution the
    // prepared flag has been cleared by DoExecDirect, so the same special attribute then gives the
    // function sequence error.
    RefuseAttribute(Statement::IsSpecialAttrToSetOnStmt(in_attribute) &&
                    m_statement->GetPreparedBySQLPrepare());
}

// Distinguishes two cancels. While a cancelable function is being canceled, the driver is told and
// null leaves the state as it is; otherwise the wait for data itself is given up and the statement
// goes back to where it came from.
StatementState* StatementStateNeedData::SQLCancel()
{
    LogEntrance(ND, "SQLCancel");
    if (m_statement->IsCancelingCancelableFunction()) {
        m_statement->GetDSIStatement()->OnCancel();
        return nullptr;
    }
    // Without a query manager there is no operation to cancel, but the state is left all the same.
    if (QueryManager* manager = m_statement->GetQueryManager())
        manager->CancelOperation(m_statement->IsCancelingCancelableFunction());
    return MakeNewLeaveNeedDataState();
}

// m_needDataSource records where the wait for data began and so decides the state to go back to.
// For example, a wait begun by a direct execution ends in StatementState1, because no prepared
// statement is kept from it. The new state is only built here; the caller hands it on.
StatementState* StatementStateNeedData::MakeNewLeaveNeedDataState() const
{
    switch (m_needDataSource) {
    case NEED_DATA_FROM_EXEC_DIRECT:
        return new (m_statement) StatementState1(m_statement);
    // The statement was prepared before it was executed and stays so. In ODBC's state tables S3 is
    // prepared with a possible result set and S2 prepared without one, hence the look at the
    // prepare metadata.
    case NEED_DATA_FROM_EXECUTE: {
        QueryManager* manager = m_statement->GetQueryManager();
        if (manager && manager->GetPrepareMetadata())
            return new (m_statement) StatementState3(m_statement);
        return new (m_statement) StatementState2(m_statement);
    }
    // In ODBC's state tables S5 to S7 have an open cursor, so these three sources return to their
    // own state and the cursor outlives the abandoned operation.
    case NEED_DATA_FROM_S7:
        return new (m_statement) StatementState7(m_statement);
    case NEED_DATA_FROM_S5:
        return new (m_statement) StatementState5(m_statement);
    case NEED_DATA_FROM_S6:
        return new (m_statement) StatementState6(m_statement);
    }
    // Reached by a value outside the cases above. The switch has no default, which lets a compiler
    // point out an enumerator added without a case here.
    TALVIK_ABORT("Invalid need data source %d", static_cast<int>(m_needDataSource));
}

// Common failure path of SQLParamData and SQLPutData below. Call it from a catch block, since it
// reports the exception being handled instead of taking one as an argument.
StatementStateResult StatementStateNeedData::FailNeedData(const char* in_class,
                                                          const char* in_function)
{
    // Posted before the clean-up, while the caller's exception is still the current one. In the
    // handler further down the current exception is the one thrown by the clean-up.
    PostCurrentException(in_class, in_function, Support::DIAG_MEM_ALLOC_ERR);
    // The cancel has its own handler so that a failure in it is posted as well and a state is
    // still returned. Otherwise the second exception would escape from the caller's catch block.
    try {
        ExecutorOf(*m_statement).CancelExecute(false);
    } catch (...) {
        PostCurrentException(in_class, in_function, Support::DIAG_MEM_ALLOC_ERR);
    }
    return StatementStateResult(MakeNewLeaveNeedDataState(), SQL_ERROR);
}

// Hands out the pointer for the first value to be supplied and moves on to StatementState9, which
// takes the data. A null out_value just drops the pointer; the new state and SQL_NEED_DATA are
// returned all the same.
StatementStateResult StatementState8::SQLParamData(SQLPOINTER* out_value)
{
    LogEntrance("StatementState8", "SQLParamData");
    try {
        bool needMoreData = true;
        void* data = ExecutorOf(*m_statement).GetNextNeedDataPtr(needMoreData);
        // This state exists because at least one value is missing, so an executor that needs none
        // is a broken invariant and not an application error.
        if (!needMoreData)
            TALVIK_ABORT("Assertion Failed: %s", "needMoreData");
        if (out_value)
            *out_value = data;
        // The source is passed from state to state, so that the end of the sequence, or its
        // failure, still knows where it began.
        return StatementStateResult(new (m_statement) StatementState9(m_statement, m_needDataSource),
                                    SQL_NEED_DATA);
    } catch (...) {
        return FailNeedData("StatementState8", "SQLParamData");
    }
}

// Takes the first piece of a value. Success moves to StatementState10, where further pieces or
// SQLParamData may follow; a throw ends the whole operation and not just this parameter.
StatementStateResult StatementState9::SQLPutData(SQLPOINTER in_data, SQLLEN in_length)
{
    LogEntrance("StatementState9", "SQLPutData");
    try {
        ExecutorOf(*m_statement).PutData(in_data, in_length);
        return StatementStateResult(new (m_statement) StatementState10(m_statement, m_needDataSource),
                                    SQL_SUCCESS);
    } catch (...) {
        return FailNeedData("StatementState9", "SQLPutData");
    }
}

StatementStateResult StatementState10::SQLPutData(SQLPOINTER in_data, SQLLEN in_length)
{
    LogEntrance("StatementState10", "SQLPutData");
    try {
        ExecutorOf(*m_statement).PutData(in_data, in_length);
        // A further piece of the same value needs no new state. A value sent in three pieces goes
        // from StatementState9 to StatementState10 with the first and stays there for the other
        // two.
        return StatementStateResult(nullptr, SQL_SUCCESS);
    } catch (...) {
        return FailNeedData("StatementState10", "SQLPutData");
    }
}

// Closes the current value. If another one is needed it returns to StatementState9 with that
// value's pointer; if not, it finishes what the data was for, which depends on the source.
StatementStateResult StatementState10::SQLParamData(SQLPOINTER* out_value)
{
    LogEntrance("StatementState10", "SQLParamData");
    try {
        QueryExecutor& executor = ExecutorOf(*m_statement);
        SQLRETURN code;
        {
            // The APD's section is entered before the IPD's, the order SQLBindParameter and
            // InternalExecute use too. The opposite order could deadlock with them.
            CriticalSectionLock apdLock(m_statement->GetAPD()->GetCriticalSection());
            CriticalSectionLock ipdLock(m_statement->GetIPD()->GetCriticalSection());
            bool needMoreData = true;
            void* data = executor.GetNextNeedDataPtr(needMoreData);
            if (needMoreData) {
                if (out_value)
                    *out_value = data;
                return StatementStateResult(new (m_statement) StatementState9(m_statement, m_needDataSource),
                                            SQL_NEED_DATA);
            }
            // For the cursor sources the work is over here: the earlier state comes back with
            // SQL_SUCCESS and no execution is completed. The two execution sources leave the
            // switch and go on below.
            switch (m_needDataSource) {
            case NEED_DATA_FROM_S7:
                return StatementStateResult(new (m_statement) StatementState7(m_statement), SQL_SUCCESS);
            case NEED_DATA_FROM_S5:
                return StatementStateResult(new (m_statement) StatementState5(m_statement), SQL_SUCCESS);
            case NEED_DATA_FROM_S6:
                return StatementStateResult(new (m_statement) StatementState6(m_statement), SQL_SUCCESS);
            case NEED_DATA_FROM_EXEC_DIRECT:
            case NEED_DATA_FROM_EXECUTE:
                break;
            default:
                TALVIK_ABORT("Invalid need data source %d", static_cast<int>(m_needDataSource));
            }
            // Only the execution's own records are reported.
            m_statement->GetDiagManager().Clear();
            code = executor.CompleteExecution();
            if (code != SQL_ERROR) {
                DSI::IResult* result = m_statement->GetQueryManager()->GetCurrentResult();
                // Refills the IRD from the new result, so that column descriptions match what was
                // just executed; with no result it is given no columns.
                m_statement->GetIRD()->PopulateRecords(result ? result->GetSelectColumns()
                                                              : nullptr);
                // A result set means an open cursor and so StatementState5; another kind of
                // result, or none, gives StatementState4. The code is passed on, so
                // SQL_SUCCESS_WITH_INFO still reaches the application.
                if (result && result->GetResultType() == DSI::RESULT_SET)
                    return StatementStateResult(new (m_statement) StatementState5(m_statement), code);
                return StatementStateResult(new (m_statement) StatementState4(m_statement), code);
            }
        }
        // Reached for SQL_ERROR, after both descriptor sections have been left. No exception is
        // being handled at this point, so FailNeedData, which posts the current one, does not fit
        // here.
        executor.CancelExecute(false);
        return StatementStateResult(MakeNewLeaveNeedDataState(), SQL_ERROR);
    } catch (...) {
        return FailNeedData("StatementState10", "SQLParamData");
    }
}

void StatementStateAsync::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER, SQLINTEGER)
{
    LogEntrance("StatementStateAsync", "SQLSetStmtAttrW");
    // How the statement was prepared does not matter here, unlike in the need-data states: the
    // kind of attribute alone picks the error.
    RefuseAttribute(Statement::IsSpecialAttrToSetOnStmt(in_attribute));
}

}  // namespace ODBC
}  // namespace Talvik
