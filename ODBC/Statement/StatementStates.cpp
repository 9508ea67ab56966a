// The ordinary states S1 to S7.
#include "StatementStates.h"

#include <sql.h>
#include <sqlext.h>

#include <limits>
#include <optional>

#include "AppDescriptor.h"
#include "AttributeData.h"
#include "Connection.h"
#include "DSIConnPropertyKey.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIDriverSingleton.h"
#include "Environment.h"
#include "EnvironmentAttributes.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "IDataEngine.h"
#include "IDriver.h"
#include "ILogger.h"
#include "IResult.h"
#include "IStatement.h"
#include "ImplParamDescriptor.h"
#include "ImplRowDescriptor.h"
#include "ODBCInternalException.h"
#include "QueryManager.h"
#include "Statement.h"
#include "StatementAttributes.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"

namespace Talvik {
namespace ODBC {

using Support::CriticalSectionLock;
using Support::ErrorException;
using Support::talvik_wstring;

namespace {

// The query manager's end of its results at a close (the cursor closed
// first when in_closeCursor). The application's close of a statement whose
// engine holds the session reads what the query still sends: it runs with
// the cancel section open, so that SQLCancel ends that read. Every other
// end (nothing of the query on the wire, a transaction's end, SQLCancel's
// own close, a fetch's) runs as it is.
void EndResults(Statement& io_statement, QueryManager& io_manager, bool in_closeCursor)
{
    // During an application close, the engine is asked whether it holds the session. A missing
    // engine or one without the session falls through to the plain close below, and the return
    // here keeps the results from being ended twice.
    if (io_statement.IsApplicationClose()) {
        DSI::IDataEngine* engine = io_statement.GetDataEngine();
        if (engine && engine->HoldsSession()) {
            io_statement.EndResultsWithCancelOpen(io_manager, in_closeCursor);
            return;
        }
    }
    // The cursor is closed before the manager is told that its results are done. In S4 there is no
    // cursor, so its SQL_CLOSE passes false and goes straight to the notification.
    if (in_closeCursor)
        io_manager.CloseCursor();
    io_manager.NotifyDoneWithResults();
}

// The file name and namespace handed to the log calls below, next to the class and function names.
const char* const FILE_NAME = "Statement/StatementStates.cpp";
const char* const NS = "Talvik::ODBC";

// Data-store driver property 36, bit 0: SQLExecute of a prepared statement
// picks S4 or S5 from the actual result.
const DSI::DSIDriverPropertyKey RESULT_DECIDES_STATE_PROPERTY = 36;

// Tests bit 0 alone, so a property value of 3 (binary 11) answers true and 2 (binary 10) answers
// false. Without a driver, or without the property, the answer is false and ExecutePrepared goes
// by the prepared description.
bool ResultDecidesState()
{
    DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver();
    Support::AttributeData* value =
        driver ? driver->GetProperty(RESULT_DECIDES_STATE_PROPERTY) : nullptr;
    return value && (value->GetUInt32Value() & 1) != 0;
}

// Looks at the result the query manager stands on now, not at what the prepared text promised. No
// manager, no current result and a row count all answer false, so a caller may ask this after any
// execution without checking first.
bool HasResultSet(Statement& in_statement)
{
    QueryManager* manager = in_statement.GetQueryManager();
    DSI::IResult* result = manager ? manager->GetCurrentResult() : nullptr;
    return result && result->GetResultType() == DSI::RESULT_SET;
}

// The property must be exactly 1. If it is absent or has another value, an open cursor may not be
// replaced by a new execution, prepare or catalog call unless MayAbandonCursor finds its own flag
// set.
bool AllowsCursorAbandonment(Statement& in_statement)
{
    Support::AttributeData* value = in_statement.GetConnection()->GetDSIConnection()->GetProperty(
        DSI::DSI_CONN_ALLOW_CURSOR_ABANDONMENT);
    return value && value->GetUInt32Value() == 1;
}

// SQL_CB_DELETE, SQL_CB_CLOSE or SQL_CB_PRESERVE for the completion type;
// any other completion type is refused.
uint16_t CursorBehavior(Statement& in_statement, SQLSMALLINT in_completionType)
{
    // The type is checked first because the choice below treats whatever is not SQL_COMMIT as a
    // rollback.
    if (in_completionType != SQL_COMMIT && in_completionType != SQL_ROLLBACK)
        StatementState::Refuse(Support::DIAG_GENERAL_ERROR, "InvalidTransType");
    Support::AttributeData* value = in_statement.GetConnection()->GetInfo(
        in_completionType == SQL_COMMIT ? SQL_CURSOR_COMMIT_BEHAVIOR : SQL_CURSOR_ROLLBACK_BEHAVIOR);
    // When the connection has no value for the behaviour, SQL_CB_CLOSE is assumed: cursors are
    // closed at the transaction's end, while prepared statements stay prepared.
    return value ? value->GetUInt16Value() : SQL_CB_CLOSE;
}

// Guards the fetch methods against a return code they have no transition for. Another code, such
// as SQL_NEED_DATA, aborts the process instead of being passed to the application, so a new code
// from FetchRowset has to be added here first.
void CheckFetchCode(SQLRETURN in_code)
{
    if (!(SQL_SUCCESS == in_code || SQL_SUCCESS_WITH_INFO == in_code || SQL_NO_DATA == in_code ||
          SQL_ERROR == in_code))
        TALVIK_ABORT("Assertion Failed: %s",
                     "(SQL_SUCCESS == rc) || (SQL_SUCCESS_WITH_INFO == rc) || (SQL_NO_DATA == rc) "
                     "|| (SQL_ERROR == rc)");
}

// The prepared state (S2 or S3) by the prepared statement's description:
// after SQLPrepare, and whenever its results are closed or walked to the end,
// whichever result the statement was on. ODBC's table takes S4 back to S2,
// as if every result of a statement were of its prepared kind; a prepared
// batch mixes them ("select ...; insert ..." ends on a row count), and an
// application that describes its prepared statement again must get what it
// got right after SQLPrepare, not 07005 for its SELECT. So the end of the
// results (SQLMoreResults), SQL_CLOSE in S4 and a transaction's end in S4
// choose by the prepared description. (A cursor's close keeps S3: entering
// it describes the prepared text again, columns or none.)
StatementState* PreparedStateFor(Statement* in_statement)
{
    // Building a state acts on the statement: the constructor shared by S2 and S3 sets the
    // prepared flag and fills the IRD from the query manager's prepare metadata. So call this once
    // the old results have been ended, and install the state it returns.
    QueryManager* manager = in_statement->GetQueryManager();
    // Metadata means that the prepared text yields columns, hence S3. No metadata, or no query
    // manager at all, gives S2.
    if (manager && manager->GetPrepareMetadata())
        return new (in_statement) StatementState3(in_statement);
    return new (in_statement) StatementState2(in_statement);
}

// The state after SQLExecDirectW returned in_code; SQL_ERROR goes to S1 when
// in_errorToAllocated, else keeps the state.
StatementState* AfterExecDirect(Statement* in_statement, SQLRETURN in_code,
                                bool in_errorToAllocated)
{
    // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO and SQL_NO_DATA share the default branch, where the
    // actual result decides. A SELECT goes to S5. An UPDATE that leaves a row count goes to S4,
    // even when it touched no rows and returned SQL_NO_DATA.
    switch (in_code) {
    case SQL_NEED_DATA:
        return new (in_statement) StatementState8(in_statement, NEED_DATA_FROM_EXEC_DIRECT);
    case SQL_ERROR:
        // A null state tells the caller to keep the one it has. S1 asks for that, since it is
        // already there; the later states pass true, because the failed text has taken the place
        // of what they held.
        return in_errorToAllocated ? new (in_statement) StatementState1(in_statement) : nullptr;
    default:
        // The S5 constructor throws when there is no current result, so this test has to come
        // before it is built.
        if (HasResultSet(*in_statement))
            return new (in_statement) StatementState5(in_statement);
        return new (in_statement) StatementState4(in_statement);
    }
}

// SQLMoreResults in S4 (in_fromCursor false) and in S5 to S7.
StatementStateResult MoreResults(Statement* in_statement, bool in_fromCursor)
{
    // The transaction is begun before the results are touched. If that fails, the statement stays
    // in its state with its results unread, and the application may call again.
    if (!in_statement->GetConnection()->BeginTransactionInCall(*in_statement,
                                                                in_statement->GetOutsideTransaction()))
        return StatementStateResult(nullptr, SQL_ERROR);
    // This check stands outside the try block below, so a statement without a query manager
    // reports an internal error to the caller and does not move to the failed-results state.
    QueryManager* manager = in_statement->GetQueryManager();
    if (!manager)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidQueryMgr")));
    // The state of a statement whose results have all been walked: S2 or S3
    // by its prepared description, from S4 and from a cursor alike (see
    // PreparedStateFor).
    auto endOfResults = [&]() -> StatementState* {
        // Kept in a lambda so that the state is built just at the end of the results. Building it
        // earlier would already change the statement: the S1 constructor, for one, drops the query
        // manager that is still being walked.
        if (in_statement->GetPreparedBySQLPrepare())
            return PreparedStateFor(in_statement);
        return new (in_statement) StatementState1(in_statement);
    };
    DSI::IResult* result = nullptr;
    try {
        // False means that no result is left. The diagnostics are told before the next state is
        // built, and the application gets SQL_NO_DATA together with the move back to S1, S2 or S3.
        if (!manager->MoveToNextResult()) {
            in_statement->GetDiagManager().OnNoResult();
            return StatementStateResult(endOfResults(), SQL_NO_DATA);
        }
        result = manager->GetCurrentResult();
        // Thrown inside the try block on purpose: a successful move without a result is handled
        // like a failed later statement, with its error posted and its results ended.
        if (!result)
            TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidStmtResultType")));
        // The IRD must describe the new result before the application can ask about its columns;
        // otherwise SQLDescribeColW would still answer for the previous result of the batch.
        in_statement->GetIRD()->PopulateRecords(result->GetSelectColumns());
    } catch (...) {
        // A later statement failed: the execution ends with its error. The
        // driver managers keep their cursor state after a failed
        // SQLMoreResults and pass on only SQLCloseCursor, SQLFreeStmt and
        // SQLMoreResults: the statement stays in a cursor state with nothing
        // to read, so that closing it works and it can run again.
        try {
            // Logging has its own try block so that a failure to log cannot replace the error
            // being handled. Once the inner handler ends, the current exception is again the one
            // from the batch, which the next call turns into a diagnostic.
            ErrorException::LogCurrentException(in_statement->GetLog(), FILE_NAME, NS,
                                                in_fromCursor ? "StatementStateCursor"
                                                              : "StatementStateExecuted",
                                                "SQLMoreResults", __LINE__);
        } catch (...) {
        }
        // Has to run inside this handler, since it takes the error from the exception in flight.
        // It comes before the clean-up, so the application's error is recorded even if closing the
        // results throws.
        in_statement->GetDiagManager().PostError(ErrorException::GetCurrentExceptionAsErrorException());
        manager->CloseCursor();
        manager->NotifyDoneWithResults();
        return StatementStateResult(new (in_statement) StatementStateResultsFailed(in_statement), SQL_ERROR);
    }
    in_statement->GetDiagManager().OnNewResult(*result);
    // A batch "select; insert; select" walks S5, S4, S5. The next call then finds nothing and
    // returns SQL_NO_DATA, which takes a prepared statement to S3 when its prepare described
    // columns, and a directly executed one to S1.
    switch (result->GetResultType()) {
    case DSI::ROW_COUNT:
        // From S4 a further row count needs no new state. From a cursor the statement must leave
        // the cursor states, as a row count has no rows to fetch.
        return StatementStateResult(in_fromCursor ? new (in_statement) StatementState4(in_statement) : nullptr,
                                    SQL_SUCCESS);
    case DSI::RESULT_SET:
        // A new S5 is built even when the statement comes from a cursor state, because its
        // constructor initializes the cursor on the new result and puts the statement before the
        // first row.
        return StatementStateResult(new (in_statement) StatementState5(in_statement), SQL_SUCCESS);
    default:
        // This is past the try block, so a result of another type is thrown to the caller and the
        // statement keeps the state it had.
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidStmtResultType")));
    }
}

// The state after an execution could not be built (no result for the cursor):
// the statement keeps its state, without the execution's query manager.
[[noreturn]] void LogDropQueryManagerAndRethrow(Statement* in_statement, const char* in_class)
{
    // Call this from a catch block only: the bare throw at the end passes on the exception being
    // handled, and without one it would terminate the process. The inner try block keeps a logging
    // failure from taking its place.
    try {
        ErrorException::LogCurrentException(in_statement->GetLog(), FILE_NAME, NS, in_class,
                                            "SQLExecDirectW", __LINE__);
    } catch (...) {
    }
    // Dropped before the rethrow. The caller keeps its old state object, which must not go on
    // working with the results of an execution it has no state for.
    in_statement->ReplaceQueryManager(nullptr);
    throw;
}

}  // namespace

// S1.

StatementStateAllocated::StatementStateAllocated(Statement* in_statement)
    : StatementState(in_statement)
{
    // Entering S1 is itself the clean-up: the prepared flag is cleared and the query manager
    // dropped with its results. Transitions to S1 elsewhere rely on this, so no S1 object may be
    // built while the results are still needed.
    in_statement->SetPreparedBySQLPrepare(false);
    in_statement->ReplaceQueryManager(nullptr);
}

StatementStateResult StatementStateAllocated::SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT,
                                                               SQLPOINTER, SQLSMALLINT,
                                                               SQLSMALLINT*, SQLLEN*)
{
    // Nothing is prepared or executed in S1, so there are no columns to ask about and the call is
    // refused as out of sequence (HY010). SQLDescribeColW, SQLNumResultCols and SQLNumParams
    // follow the same rule.
    LogEntrance("StatementStateAllocated", "SQLColAttributeW");
    ThrowFunctionSequenceError();
}

void StatementStateAllocated::SQLDescribeColW(SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                              SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)
{
    LogEntrance("StatementStateAllocated", "SQLDescribeColW");
    ThrowFunctionSequenceError();
}

StatementStateResult StatementStateAllocated::EndTransaction(SQLSMALLINT, bool)
{
    LogEntrance("StatementStateAllocated", "EndTransaction");
    // With no cursor and no prepared text there is nothing that a commit or rollback could close
    // or delete, so the completion type is not looked at.
    return StatementStateResult(nullptr, SQL_SUCCESS);
}

StatementStateResult StatementStateAllocated::SQLExecDirectW(SQLWCHAR* in_text,
                                                             SQLINTEGER in_length)
{
    LogEntrance("StatementStateAllocated", "SQLExecDirectW");
    try {
        // The execution and the choice of the next state share one try block here. In S1 both
        // failures end alike: the query manager is dropped, the error goes to the caller and the
        // statement stays allocated.
        const SQLRETURN code = DoExecDirect(in_text, in_length);
        return StatementStateResult(AfterExecDirect(m_statement, code, false), code);
    } catch (...) {
        LogDropQueryManagerAndRethrow(m_statement, "StatementStateAllocated");
    }
}

StatementStateResult StatementStateAllocated::SQLExecute()
{
    LogEntrance("StatementStateAllocated", "SQLExecute");
    // There is no prepared text to run: SQLPrepareW has to succeed first and move the statement to
    // S2 or S3.
    ThrowFunctionSequenceError();
}

// The fetch and row-number refusals of the two bases that have executed
// nothing.
#define PLENTH_STATEMENT_NOT_EXECUTED_DEFINE(CLASS)                                          \
    StatementStateResult CLASS::SQLFetch()                                                  \
    {                                                                                       \
        LogEntrance(#CLASS, "SQLFetch");                                                    \
        ThrowFunctionSequenceError();                                                       \
    }                                                                                       \
    StatementStateResult CLASS::SQLFetchScroll(SQLSMALLINT, SQLLEN)                         \
    {                                                                                       \
        LogEntrance(#CLASS, "SQLFetchScroll");                                              \
        ThrowFunctionSequenceError();                                                       \
    }                                                                                       \
    StatementStateResult CLASS::SQLGetData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN,   \
                                           SQLLEN*)                                         \
    {                                                                                       \
        LogEntrance(#CLASS, "SQLGetData");                                                  \
        ThrowFunctionSequenceError();                                                       \
    }                                                                                       \
    void CLASS::SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value,             \
                                SQLINTEGER in_bufferLength, SQLINTEGER* out_length)         \
    {                                                                                       \
        GetStmtAttrWithoutRow(#CLASS, in_attribute, out_value, in_bufferLength, out_length); \
    }                                                                                       \
    StatementStateResult CLASS::SQLMoreResults()                                            \
    {                                                                                       \
        LogEntrance(#CLASS, "SQLMoreResults");                                              \
        return StatementStateResult(nullptr, SQL_NO_DATA);                                  \
    }                                                                                       \
    void CLASS::SQLRowCount(SQLLEN*)                                                        \
    {                                                                                       \
        LogEntrance(#CLASS, "SQLRowCount");                                                 \
        ThrowFunctionSequenceError();                                                       \
    }                                                                                       \
    StatementStateResult CLASS::SQLSetPos(SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT)        \
    {                                                                                       \
        LogEntrance(#CLASS, "SQLSetPos");                                                   \
        ThrowFunctionSequenceError();                                                       \
    }

// The two bases share these bodies, and the macro's argument also supplies the class name for the
// log. SQLMoreResults is the exception among them: it answers SQL_NO_DATA, as a statement without
// results has no next one, where the fetches, SQLRowCount and SQLSetPos are sequence errors.
PLENTH_STATEMENT_NOT_EXECUTED_DEFINE(StatementStateAllocated)
PLENTH_STATEMENT_NOT_EXECUTED_DEFINE(StatementStatePrepared)
#undef PLENTH_STATEMENT_NOT_EXECUTED_DEFINE

void StatementStateAllocated::SQLNumParams(SQLSMALLINT*)
{
    // Parameters are counted from a prepared text, and S1 has none.
    LogEntrance("StatementStateAllocated", "SQLNumParams");
    ThrowFunctionSequenceError();
}

void StatementStateAllocated::SQLNumResultCols(SQLSMALLINT*)
{
    LogEntrance("StatementStateAllocated", "SQLNumResultCols");
    ThrowFunctionSequenceError();
}

StatementStateResult StatementStateAllocated::ExecuteCatalogFunction(
    CatalogFunctionId in_id, const std::vector<Support::Variant>& in_arguments)
{
    LogEntrance("StatementStateAllocated", "ExecuteCatalogFunction");
    // A failure is thrown from here straight to the caller. The statement stays in S1, so no
    // fallback state is needed, unlike in the later states.
    DoExecuteCatalogFunction(in_id, in_arguments);
    // A catalog function answers with a result set, so S5 follows without asking HasResultSet.
    // Should there be no current result, the S5 constructor throws.
    return StatementStateResult(new (m_statement) StatementState5(m_statement), SQL_SUCCESS);
}

StatementStateResult StatementState1::SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_length)
{
    LogEntrance("StatementState1", "SQLPrepareW");
    // The base class does the preparing; this override adds the transition. It returns the base's
    // own result on SQL_ERROR, so no prepared state is built over a failed prepare.
    const StatementStateResult prepared = StatementState::SQLPrepareW(in_text, in_length);
    if (prepared.m_returnCode == SQL_ERROR)
        return prepared;
    // The return code is passed on as it came, so a prepare that ended with SQL_SUCCESS_WITH_INFO
    // still shows its warnings to the application.
    return StatementStateResult(PreparedStateFor(m_statement), prepared.m_returnCode);
}

// S2 and S3.

StatementStatePrepared::StatementStatePrepared(Statement* in_statement)
    : StatementState(in_statement)
{
    // The flag outlives this state. S4 and the cursor states read it to decide whether SQLExecute
    // may run again and whether a close leads back to a prepared state or to S1.
    in_statement->SetPreparedBySQLPrepare(true);
    // Back from its results, the prepared query describes its columns again,
    // whichever result (a row count among them) the statement was on.
    QueryManager* manager = in_statement->GetQueryManager();
    // A prepared text without columns has no metadata, and null is then passed on, so the IRD does
    // not keep describing the columns of an earlier result.
    in_statement->GetIRD()->PopulateRecords(manager ? manager->GetPrepareMetadata() : nullptr);
}

void StatementStatePrepared::SQLDescribeParam(SQLUSMALLINT in_number, SQLSMALLINT* out_dataType,
                                              SQLULEN* out_size, SQLSMALLINT* out_digits,
                                              SQLSMALLINT* out_nullable)
{
    LogEntrance("StatementStatePrepared", "SQLDescribeParam");
    ImplParamDescriptor& ipd = *m_statement->GetIPD();
    // One lock covers all the reads, so the type, size, digits and nullability returned belong to
    // the same parameter definition even if another thread changes the descriptor meanwhile.
    CriticalSectionLock lock(ipd.GetCriticalSection());
    int16_t type = 0;
    // The type is read even when the application did not ask for it, because it decides below
    // which descriptor fields hold the size and the digits.
    ipd.GetField(nullptr, in_number, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr, false);
    if (out_nullable)
        ipd.GetField(nullptr, in_number, SQL_DESC_NULLABLE, out_nullable, 0, nullptr, false);
    // The out pointers are optional: a null one just means that the application does not want that
    // value, and the others are still filled.
    if (out_dataType)
        *out_dataType = type;
    const Support::SqlDataTypeUtilities& types =
        *m_statement->GetConnection()->GetDSIConnection()->GetSqlDataTypeUtilities();
    if (out_size) {
        DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver();
        Support::AttributeData* property =
            driver ? driver->GetProperty(DSI::DSI_DRIVER_DESCRIBE_APPROX_NUMERIC_PRECISION) : nullptr;
        // For approximate numeric types the size is the precision when the driver property is
        // absent or 1. A SQL_DOUBLE parameter with precision 15 then reports 15. With another
        // property value, as for the other types, the descriptor's length is reported.
        if (types.IsApproximateNumericType(type) && (!property || property->GetUInt32Value() == 1)) {
            // SQL_DESC_PRECISION is a 16-bit field and out_size is wider, so it is read into a
            // local first. SQL_NO_TOTAL is negative and would turn into a huge number when cast to
            // SQLULEN; it is reported as 0, meaning unknown.
            int16_t precision = 0;
            ipd.GetField(nullptr, in_number, SQL_DESC_PRECISION, &precision, 0, nullptr, false);
            *out_size = precision == SQL_NO_TOTAL ? 0 : static_cast<SQLULEN>(precision);
        } else {
            // SQL_DESC_LENGTH is already a SQLULEN, so the descriptor can write it straight into
            // the application's variable.
            ipd.GetField(nullptr, in_number, SQL_DESC_LENGTH, out_size, 0, nullptr, false);
        }
    }
    if (out_digits) {
        // Types with a seconds part keep their fractional digits in the precision, exact numerics
        // keep theirs in the scale, and the rest report 0. A SQL_INTERVAL_SECOND with precision 6
        // gives 6, and a DECIMAL(10,2) gives 2.
        if (types.IsTimeType(type) || type == SQL_INTERVAL_SECOND ||
            type == SQL_INTERVAL_DAY_TO_SECOND || type == SQL_INTERVAL_HOUR_TO_SECOND ||
            type == SQL_INTERVAL_MINUTE_TO_SECOND)
            ipd.GetField(nullptr, in_number, SQL_DESC_PRECISION, out_digits, 0, nullptr, false);
        else if (types.IsExactNumericType(type))
            ipd.GetField(nullptr, in_number, SQL_DESC_SCALE, out_digits, 0, nullptr, false);
        else
            *out_digits = 0;
    }
}

StatementStateResult StatementStatePrepared::EndTransaction(SQLSMALLINT in_completionType, bool)
{
    LogEntrance("StatementStatePrepared", "EndTransaction");
    // SQL_CB_DELETE also deletes prepared statements, so the statement falls back to S1 and has to
    // be prepared again. Close and preserve change nothing here, since no cursor is open in S2 or
    // S3.
    if (CursorBehavior(*m_statement, in_completionType) == SQL_CB_DELETE)
        return StatementStateResult(new (m_statement) StatementState1(m_statement), SQL_SUCCESS);
    return StatementStateResult(nullptr, SQL_SUCCESS);
}

StatementStateResult StatementStatePrepared::SQLExecDirectW(SQLWCHAR* in_text,
                                                            SQLINTEGER in_length)
{
    LogEntrance("StatementStatePrepared", "SQLExecDirectW");
    SQLRETURN code;
    // Two try blocks keep two failures apart. If the execution itself throws, its error is posted
    // and the statement goes to S1, as the earlier prepared text is given up.
    try {
        code = DoExecDirect(in_text, in_length);
    } catch (...) {
        PostCurrentException("StatementStatePrepared", "SQLExecDirectW", -1);
        return StatementStateResult(new (m_statement) StatementState1(m_statement), SQL_ERROR);
    }
    // Here the execution has succeeded, but its next state could not be built. The state is kept,
    // the query manager is dropped and the exception goes on to the caller.
    try {
        return StatementStateResult(AfterExecDirect(m_statement, code, true), code);
    } catch (...) {
        LogDropQueryManagerAndRethrow(m_statement, "StatementStatePrepared");
    }
}

StatementStateResult StatementStatePrepared::SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_length)
{
    LogEntrance("StatementStatePrepared", "SQLPrepareW");
    try {
        const StatementStateResult prepared = StatementState::SQLPrepareW(in_text, in_length);
        // An error that the base reports by return code, not by exception, leaves the statement in
        // its present prepared state.
        if (prepared.m_returnCode == SQL_ERROR)
            return prepared;
        return StatementStateResult(PreparedStateFor(m_statement), prepared.m_returnCode);
    } catch (const ErrorException& error) {
        // A null text pointer or an invalid length is a mistake in the call's arguments, so it is
        // thrown on and the statement keeps its state. Other ErrorExceptions mean that the prepare
        // failed, and they lead to S1 with the error posted.
        if (error.GetStateKey() == Support::DIAG_INVALID_NULL_PTR ||
            error.GetStateKey() == Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH)
            throw;
        PostCurrentException("StatementStatePrepared", "SQLPrepareW", -1);
        return StatementStateResult(new (m_statement) StatementState1(m_statement), SQL_ERROR);
    }
}

void StatementStatePrepared::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value,
                                             SQLINTEGER in_length)
{
    // Certain attributes have to be set before the statement is prepared. The same test guards S4
    // and the cursor states, but there the error is an invalid cursor state, while here it says
    // that the attribute cannot be set now.
    if (Statement::IsSpecialAttrToSetOnStmt(in_attribute)) {
        LogEntrance("StatementStatePrepared", "SQLSetStmtAttrW");
        Refuse(Support::DIAG_ATTR_CANT_BE_SET_NOW, "AttrCantBeSetNow");
    }
    // Attributes outside that group are handled by the base in this state as in others.
    StatementState::SQLSetStmtAttrW(in_attribute, in_value, in_length);
}

StatementStateResult StatementStatePrepared::ExecuteCatalogFunction(
    CatalogFunctionId in_id, const std::vector<Support::Variant>& in_arguments)
{
    LogEntrance("StatementStatePrepared", "ExecuteCatalogFunction");
    // The catalog call replaces the prepared query, so a failure cannot lead back to S2 or S3: the
    // error is posted and the statement goes to S1. The same try block covers the building of S5.
    try {
        DoExecuteCatalogFunction(in_id, in_arguments);
        return StatementStateResult(new (m_statement) StatementState5(m_statement), SQL_SUCCESS);
    } catch (...) {
        PostCurrentException("StatementStatePrepared", "ExecuteCatalogFunction",
                             Support::DIAG_MEM_ALLOC_ERR);
        return StatementStateResult(new (m_statement) StatementState1(m_statement), SQL_ERROR);
    }
}

// The common end of SQLExecute in S2 and S3, which differ in in_hasColumns alone. There is no try
// block here: an exception from the execution leaves the statement prepared.
StatementStateResult StatementStatePrepared::ExecutePrepared(bool in_hasColumns)
{
    const SQLRETURN code = DoExecute();
    switch (code) {
    // Some parameters are still to be supplied at execution time. S8 is told that SQLExecute began
    // this, as opposed to SQLExecDirectW in AfterExecDirect.
    case SQL_NEED_DATA:
        return StatementStateResult(new (m_statement) StatementState8(m_statement, NEED_DATA_FROM_EXECUTE), code);
    // The statement ran but affected nothing, such as a searched DELETE that matched no row. It
    // counts as executed, without a cursor.
    case SQL_NO_DATA:
        return StatementStateResult(new (m_statement) StatementState4(m_statement), code);
    case SQL_ERROR:
        // The prepared text survives a failed execution here, so the application may correct its
        // parameters and call SQLExecute again. Over an open cursor the same code leads to S1
        // instead.
        return StatementStateResult(nullptr, code);
    default:
        break;
    }
    // By default the prepared description picks the state. With the driver property set, the
    // actual result overrides it both ways: a text prepared without columns that returns rows goes
    // to S5, and one prepared with columns that ends on a row count goes to S4.
    bool toCursor = in_hasColumns;
    if (ResultDecidesState())
        toCursor = HasResultSet(*m_statement);
    if (toCursor)
        return StatementStateResult(new (m_statement) StatementState5(m_statement), code);
    return StatementStateResult(new (m_statement) StatementState4(m_statement), code);
}

StatementStateResult StatementState2::SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT in_field,
                                                       SQLPOINTER, SQLSMALLINT,
                                                       SQLSMALLINT* out_stringLength,
                                                       SQLLEN* out_numericAttr)
{
    LogEntrance("StatementState2", "SQLColAttributeW");
    // A text without columns can still say how many it has, so SQL_DESC_COUNT is answered and
    // other fields are refused with 07005. Refuse does not return, so the line below runs for the
    // count alone.
    if (in_field != SQL_DESC_COUNT)
        Refuse(Support::DIAG_PREPD_STMT_NOT_CURSOR_SPEC, "PreparedStmtNotCursorSpec");
    return DoColAttributeOnlyCount(in_field, out_stringLength, out_numericAttr);
}

void StatementState2::SQLDescribeColW(SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                      SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)
{
    LogEntrance("StatementState2", "SQLDescribeColW");
    Refuse(Support::DIAG_PREPD_STMT_NOT_CURSOR_SPEC, "PreparedStmtNotCursorSpec");
}

StatementStateResult StatementState2::SQLExecute()
{
    LogEntrance("StatementState2", "SQLExecute");
    // False: S2 stands for a prepared text without columns, so S4 is expected unless the actual
    // result decides.
    return ExecutePrepared(false);
}

StatementStateResult StatementState3::SQLColAttributeW(SQLUSMALLINT in_column,
                                                       SQLUSMALLINT in_field,
                                                       SQLPOINTER out_charAttr,
                                                       SQLSMALLINT in_bufferLength,
                                                       SQLSMALLINT* out_stringLength,
                                                       SQLLEN* out_numericAttr)
{
    LogEntrance("StatementState3", "SQLColAttributeW");
    // In S3 the IRD was filled from the prepare metadata, so the columns can be described before
    // the statement has been executed.
    return DoColAttributeAllFields(in_column, in_field, out_charAttr, in_bufferLength,
                                   out_stringLength, out_numericAttr);
}

StatementStateResult StatementState3::SQLExecute()
{
    LogEntrance("StatementState3", "SQLExecute");
    // True: S3 stands for a prepared text with columns, so a cursor is expected after the
    // execution.
    return ExecutePrepared(true);
}

// S4.

StatementStateResult StatementStateExecuted::SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT in_field,
                                                              SQLPOINTER, SQLSMALLINT,
                                                              SQLSMALLINT* out_stringLength,
                                                              SQLLEN* out_numericAttr)
{
    LogEntrance("StatementStateExecuted", "SQLColAttributeW");
    // The present result is a row count, so the rule of S2 holds here too: the column count may be
    // asked for, other fields may not.
    if (in_field != SQL_DESC_COUNT)
        Refuse(Support::DIAG_PREPD_STMT_NOT_CURSOR_SPEC, "PreparedStmtNotCursorSpec");
    return DoColAttributeOnlyCount(in_field, out_stringLength, out_numericAttr);
}

void StatementStateExecuted::SQLDescribeColW(SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                             SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)
{
    LogEntrance("StatementStateExecuted", "SQLDescribeColW");
    // 07005, not 24000: ODBC's SQLDescribeCol reference gives 07005 to a
    // statement that "did not return a result set", which is what S4 holds,
    // and no cursor is open whose state could be wrong. SQLColAttribute
    // answers 07005 here as well, so an application probing either gets one
    // answer.
    Refuse(Support::DIAG_PREPD_STMT_NOT_CURSOR_SPEC, "PreparedStmtNotCursorSpec");
}

StatementStateResult StatementStateExecuted::EndTransaction(SQLSMALLINT in_completionType,
                                                            bool in_flag)
{
    LogEntrance("StatementStateExecuted", "EndTransaction");
    switch (CursorBehavior(*m_statement, in_completionType)) {
    // The prepared text goes as well, whether or not SQLPrepareW made it: the S1 constructor
    // clears the flag and drops the query manager.
    case SQL_CB_DELETE:
        return StatementStateResult(new (m_statement) StatementState1(m_statement), SQL_SUCCESS);
    case SQL_CB_CLOSE:
        // With in_flag set, the statement stays in S4 with its remaining results, and a later
        // SQLMoreResults can still reach them. Otherwise they are given up below.
        if (!in_flag) {
            if (m_statement->GetPreparedBySQLPrepare()) {
                // The prepared statement stays; the results still to come go.
                // S2 or S3 by its prepared description (see PreparedStateFor).
                if (QueryManager* manager = m_statement->GetQueryManager())
                    manager->NotifyDoneWithResults();
                // The query manager is kept on this path, since its prepare metadata decides
                // between S2 and S3 and fills the IRD again.
                return StatementStateResult(PreparedStateFor(m_statement), SQL_SUCCESS);
            }
            // For a directly executed statement no separate notification is sent; entering S1
            // drops the query manager together with its results.
            return StatementStateResult(new (m_statement) StatementState1(m_statement), SQL_SUCCESS);
        }
        break;
    default:
        break;
    }
    // Reached for a behaviour that preserves cursors, and for SQL_CB_CLOSE with in_flag set.
    return StatementStateResult(nullptr, SQL_SUCCESS);
}

StatementState* StatementStateExecuted::SQLCancel()
{
    LogEntrance("StatementStateExecuted", "SQLCancel");
    // When a cancelable call is running, the cancel is meant for that call, so it goes to the base
    // and the state is left to the call itself. Closing the results here would pull them away from
    // under it.
    if (m_statement->IsCancelingCancelableFunction())
        return StatementState::SQLCancel();
    // With no call running, both driver managers apply SQLCancel as
    // SQLFreeStmt(SQL_CLOSE) here too: the later results of the execution
    // still to come would otherwise keep the connection's turn.
    return SQLFreeStmt(SQL_CLOSE);
}

StatementState* StatementStateExecuted::SQLFreeStmt(SQLUSMALLINT in_option)
{
    // Options such as SQL_UNBIND and SQL_RESET_PARAMS concern bindings and not results, so the
    // base handles them and the executed state stays.
    if (in_option != SQL_CLOSE)
        return StatementState::SQLFreeStmt(in_option);
    LogEntrance("StatementStateExecuted", "SQLFreeStmt");
    // The results are ended before the next state is chosen. False is passed, as a statement in S4
    // has no open cursor to close.
    if (QueryManager* manager = m_statement->GetQueryManager())
        EndResults(*m_statement, *manager, false);
    // S2 or S3 by the prepared description (see PreparedStateFor).
    if (m_statement->GetPreparedBySQLPrepare())
        return PreparedStateFor(m_statement);
    return new (m_statement) StatementState1(m_statement);
}

StatementStateResult StatementStateExecuted::SQLGetData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER,
                                                        SQLLEN, SQLLEN*)
{
    LogEntrance("StatementStateExecuted", "SQLGetData");
    // A row count has no row to read from. As the statement has been executed, this is an invalid
    // cursor state (24000) and not the sequence error given before an execution.
    ThrowInvalidCursorState();
}

void StatementStateExecuted::SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value,
                                             SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    // S4 is never on a row, so the shared variant for states without a current row answers here.
    GetStmtAttrWithoutRow("StatementStateExecuted", in_attribute, out_value, in_bufferLength,
                          out_length);
}

StatementStateResult StatementStateExecuted::SQLMoreResults()
{
    LogEntrance("StatementStateExecuted", "SQLMoreResults");
    // False tells MoreResults that a following row count can keep this S4 object, where a cursor
    // state would have to be left.
    return MoreResults(m_statement, false);
}

void StatementStateExecuted::SQLSetCursorNameW(SQLWCHAR*, SQLSMALLINT)
{
    LogEntrance("StatementStateExecuted", "SQLSetCursorNameW");
    // The cursor name has to be set before the execution; both S4 and the cursor states refuse it.
    ThrowInvalidCursorState();
}

StatementStateResult StatementStateExecuted::SQLSetPos(SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT)
{
    LogEntrance("StatementStateExecuted", "SQLSetPos");
    ThrowInvalidCursorState();
}

void StatementStateExecuted::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value,
                                             SQLINTEGER in_length)
{
    // These attributes shape the cursor and come too late once the statement has run. The others
    // go to the base below.
    if (Statement::IsSpecialAttrToSetOnStmt(in_attribute)) {
        LogEntrance("StatementStateExecuted", "SQLSetStmtAttrW");
        ThrowInvalidCursorState();
    }
    StatementState::SQLSetStmtAttrW(in_attribute, in_value, in_length);
}

StatementStateResult StatementStateExecuted::ExecuteCatalogFunction(
    CatalogFunctionId in_id, const std::vector<Support::Variant>& in_arguments)
{
    LogEntrance("StatementStateExecuted", "ExecuteCatalogFunction");
    // As in the prepared states, the catalog call takes the place of the earlier execution. A
    // failure therefore posts its error and leaves the statement allocated, with no return to the
    // old results.
    try {
        DoExecuteCatalogFunction(in_id, in_arguments);
        return StatementStateResult(new (m_statement) StatementState5(m_statement), SQL_SUCCESS);
    } catch (...) {
        PostCurrentException("StatementStateExecuted", "ExecuteCatalogFunction",
                             Support::DIAG_MEM_ALLOC_ERR);
        return StatementStateResult(new (m_statement) StatementState1(m_statement), SQL_ERROR);
    }
}

StatementStateResult StatementState4::SQLExecDirectW(SQLWCHAR* in_text, SQLINTEGER in_length)
{
    LogEntrance("StatementState4", "SQLExecDirectW");
    SQLRETURN code;
    // The failure of the execution and the failure to build its state are kept apart as in S2 and
    // S3: the first posts its error and goes to S1, the second keeps S4 without a query manager
    // and rethrows.
    try {
        code = DoExecDirect(in_text, in_length);
    } catch (...) {
        PostCurrentException("StatementState4", "SQLExecDirectW", -1);
        return StatementStateResult(new (m_statement) StatementState1(m_statement), SQL_ERROR);
    }
    try {
        return StatementStateResult(AfterExecDirect(m_statement, code, true), code);
    } catch (...) {
        LogDropQueryManagerAndRethrow(m_statement, "StatementState4");
    }
}

StatementStateResult StatementState4::SQLExecute()
{
    LogEntrance("StatementState4", "SQLExecute");
    // S4 is also reached by SQLExecDirectW, which leaves no prepared text to run again. For
    // "insert ..." sent directly, SQLExecute is a sequence error; after SQLPrepareW and SQLExecute
    // it may be repeated as often as needed.
    if (!m_statement->GetPreparedBySQLPrepare())
        ThrowFunctionSequenceError();
    // There is no try block around this: an exception leaves the statement in S4, still prepared.
    // The driver property is not asked either, as the actual result decides in this state.
    const SQLRETURN code = DoExecute();
    if (code == SQL_NEED_DATA)
        return StatementStateResult(new (m_statement) StatementState8(m_statement, NEED_DATA_FROM_EXECUTE), code);
    // A new execution that opens a result set opens its cursor, as from S2
    // or S3: staying in S4 would leave its rows unreadable.
    if ((code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO) && HasResultSet(*m_statement))
        return StatementStateResult(new (m_statement) StatementState5(m_statement), code);
    // A row count, SQL_NO_DATA and SQL_ERROR all keep S4, so after an error the prepared statement
    // can be executed once more.
    return StatementStateResult(nullptr, code);
}

StatementStateResult StatementState4::SQLExtendedFetch(SQLUSMALLINT, SQLLEN, SQLULEN*,
                                                       SQLUSMALLINT*)
{
    LogEntrance("StatementState4", "SQLExtendedFetch");
    // The three fetch functions are refused alike in S4: the statement has run, but its present
    // result opened no cursor.
    ThrowInvalidCursorState();
}

StatementStateResult StatementState4::SQLFetch()
{
    LogEntrance("StatementState4", "SQLFetch");
    ThrowInvalidCursorState();
}

StatementStateResult StatementState4::SQLFetchScroll(SQLSMALLINT, SQLLEN)
{
    LogEntrance("StatementState4", "SQLFetchScroll");
    ThrowInvalidCursorState();
}

StatementStateResult StatementState4::SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_length)
{
    LogEntrance("StatementState4", "SQLPrepareW");
    // Catches everything, including a null text or a bad length, which the prepared states pass
    // on. So an exception from the prepare takes S4 to S1, while an SQL_ERROR given as a return
    // code keeps it.
    try {
        const StatementStateResult prepared = StatementState::SQLPrepareW(in_text, in_length);
        if (prepared.m_returnCode == SQL_ERROR)
            return prepared;
        return StatementStateResult(PreparedStateFor(m_statement), prepared.m_returnCode);
    } catch (...) {
        PostCurrentException("StatementState4", "SQLPrepareW", -1);
        return StatementStateResult(new (m_statement) StatementState1(m_statement), SQL_ERROR);
    }
}

// S5 to S7.

StatementState* StatementStateCursor::SQLCancel()
{
    LogEntrance("StatementStateCursor", "SQLCancel");
    // As in S4, a cancel during a running call is meant for that call, and the cursor must stay
    // until the call has ended.
    if (m_statement->IsCancelingCancelableFunction())
        return StatementState::SQLCancel();
    // The environment is needed for the ODBC version the application asked for. An open cursor
    // without an environment or a version cannot be handled sensibly, so both checks abort.
    Environment* environment = m_statement->GetConnection()->GetParentEnvironment();
    if (!environment)
        TALVIK_ABORT("Assertion Failed: %s", "environment");
    Support::AttributeData* version =
        environment->GetAttributes()->GetAttribute(SQL_ATTR_ODBC_VERSION);
    if (!version)
        TALVIK_ABORT("Assertion Failed: %s", "attrData");
    // With no call running, both driver managers apply SQLCancel as
    // SQLFreeStmt(SQL_CLOSE) and leave their cursor state: a cursor kept open
    // here would hold the connection with no call left that they pass on to
    // close it. ODBC 3 applications get the close without the warning.
    if (version->GetInt32Value() != SQL_OV_ODBC2)
        return CloseCursorState();
    m_statement->GetDiagManager().PostWarning(Support::DIAG_CANCEL_TREATED_AS_CLOSE,
                                              Support::ODBC_ERROR,
                                              talvik_wstring("CancelTreatedAsCloseWarn"), -1, -1);
    return CloseCursorState();
}

StatementState* StatementStateCursor::SQLCloseCursor()
{
    LogEntrance("StatementStateCursor", "SQLCloseCursor");
    return CloseCursorState();
}

StatementStateResult StatementStateCursor::SQLColAttributeW(SQLUSMALLINT in_column,
                                                            SQLUSMALLINT in_field,
                                                            SQLPOINTER out_charAttr,
                                                            SQLSMALLINT in_bufferLength,
                                                            SQLSMALLINT* out_stringLength,
                                                            SQLLEN* out_numericAttr)
{
    LogEntrance("StatementStateCursor", "SQLColAttributeW");
    // The IRD describes the present result, so all fields can be asked for, before the first fetch
    // as well as after it.
    return DoColAttributeAllFields(in_column, in_field, out_charAttr, in_bufferLength,
                                   out_stringLength, out_numericAttr);
}

StatementStateResult StatementStateCursor::EndTransaction(SQLSMALLINT in_completionType,
                                                          bool in_flag)
{
    LogEntrance("StatementStateCursor", "EndTransaction");
    const uint16_t behavior = CursorBehavior(*m_statement, in_completionType);
    // Preserved cursors keep their position and rows, so this returns before the query manager is
    // touched.
    if (behavior == SQL_CB_PRESERVE)
        return StatementStateResult(nullptr, SQL_SUCCESS);
    QueryManager* manager = m_statement->GetQueryManager();
    if (manager)
        manager->CloseCursor();
    // For delete and close alike the cursor has been closed above. Delete then drops the prepared
    // text too.
    if (behavior == SQL_CB_DELETE)
        return StatementStateResult(new (m_statement) StatementState1(m_statement), SQL_SUCCESS);
    // The cursor is gone but the results behind it are kept, so the statement counts as executed
    // and SQLMoreResults can go on from S4.
    if (in_flag)
        return StatementStateResult(new (m_statement) StatementState4(m_statement), SQL_SUCCESS);
    // As SQLCloseCursor: the results still to come are dropped with the cursor.
    // unixODBC leaves its cursor state as well, iODBC keeps it.
    if (manager)
        manager->NotifyDoneWithResults();
    // The query manager stays for a prepared statement, as S3 describes its columns from it. The
    // dropped-cursor form of S3 or S1 is used because a driver manager may still believe that the
    // cursor is open.
    if (m_statement->GetPreparedBySQLPrepare())
        return StatementStateResult(new (m_statement) StatementStateCursorDropped<StatementState3>(m_statement),
                                    SQL_SUCCESS);
    return StatementStateResult(new (m_statement) StatementStateCursorDropped<StatementState1>(m_statement),
                                SQL_SUCCESS);
}

bool StatementStateCursor::MayAbandonCursor() const
{
    // Two ways to a yes: the connection property permits it in general, or RefuseOverCursor has
    // already refused one call on this cursor and marked it, so that the next one goes through.
    return m_abandonable || AllowsCursorAbandonment(*m_statement);
}

void StatementStateCursor::CheckCursorAbandonment() const
{
    // The throwing form of the check, for SQLExecDirectW. SQLExecute, SQLPrepareW and the catalog
    // functions return through RefuseOverCursor instead, because their refusal can also change the
    // state.
    if (!MayAbandonCursor())
        ThrowInvalidCursorState();
}

// For use inside a catch block only, since both the log entry and the posted diagnostic are taken
// from the exception being handled. The execution's leftovers are dropped, the error is posted,
// and S1 is returned with SQL_ERROR.
StatementStateResult StatementStateCursor::FailToAllocated(const char* in_function)
{
    try {
        ErrorException::LogCurrentException(m_statement->GetLog(), FILE_NAME, NS,
                                            "StatementStateCursor", in_function, __LINE__);
    } catch (...) {
    }
    m_statement->ReplaceQueryManager(nullptr);
    m_statement->GetDiagManager().PostError(ErrorException::GetCurrentExceptionAsErrorException());
    return StatementStateResult(new (m_statement) StatementState1(m_statement), SQL_ERROR);
}

StatementStateResult StatementStateCursor::SQLExecDirectW(SQLWCHAR* in_text, SQLINTEGER in_length)
{
    LogEntrance("StatementStateCursor", "SQLExecDirectW");
    // Stands before the try block on purpose. Inside it, the refusal would be caught and
    // FailToAllocated would throw away the very cursor that the refusal is meant to protect.
    CheckCursorAbandonment();
    try {
        const SQLRETURN code = DoExecDirect(in_text, in_length);
        return StatementStateResult(
            AfterExecDirect(m_statement, code, true), code);
    } catch (...) {
        return FailToAllocated("SQLExecDirectW");
    }
}

StatementStateResult StatementStateCursor::SQLExecute()
{
    LogEntrance("StatementStateCursor", "SQLExecute");
    // The sequence error comes before the cursor check: without a prepared text the call cannot
    // work, whether or not the cursor may be abandoned.
    if (!m_statement->GetPreparedBySQLPrepare())
        return RefuseOverCursor(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
    if (!MayAbandonCursor())
        return RefuseOverCursor(Support::DIAG_INVALID_CURSOR_STATE, "InvalidCursorState");
    // From here on the open cursor is given up, so any exception ends in S1 with no way back to
    // the old rows.
    try {
        // The new execution replaces the open cursor's results.
        if (QueryManager* manager = m_statement->GetQueryManager())
            manager->CloseCursor();
        const SQLRETURN code = DoExecute();
        switch (code) {
        // Unlike in S2, S3 and S4, an error here does not keep the state: the old cursor is
        // already closed. The query manager is dropped and the statement has to be prepared again.
        case SQL_ERROR:
            m_statement->ReplaceQueryManager(nullptr);
            return StatementStateResult(new (m_statement) StatementState1(m_statement), code);
        case SQL_NEED_DATA:
            return StatementStateResult(new (m_statement) StatementState8(m_statement, NEED_DATA_FROM_EXECUTE),
                                        code);
        case SQL_NO_DATA:
            return StatementStateResult(new (m_statement) StatementState4(m_statement), code);
        default:
            // The actual result decides, whatever the prepare described: a batch that now starts
            // with a row count goes to S4, and one that starts with a SELECT goes to a new S5.
            if (HasResultSet(*m_statement))
                return StatementStateResult(new (m_statement) StatementState5(m_statement), code);
            return StatementStateResult(new (m_statement) StatementState4(m_statement), code);
        }
    } catch (...) {
        return FailToAllocated("SQLExecute");
    }
}

StatementState* StatementStateCursor::SQLFreeStmt(SQLUSMALLINT in_option)
{
    if (in_option != SQL_CLOSE)
        return StatementState::SQLFreeStmt(in_option);
    LogEntrance("StatementStateCursor", "SQLFreeStmt");
    return CloseCursorState();
}

StatementStateResult StatementStateCursor::SQLGetData(SQLUSMALLINT in_column, SQLSMALLINT in_cType,
                                                      SQLPOINTER out_value, SQLLEN in_bufferLength,
                                                      SQLLEN* out_indicator)
{
    LogEntrance("StatementStateCursor", "SQLGetData");
    // Set by the last fetch. After a fetch that ended in SQL_NO_DATA or an error there is no row
    // to read, so the call is an invalid cursor state.
    if (!m_canRetrieveData)
        ThrowInvalidCursorState();
    const SQLRETURN code = m_statement->GetQueryManager()->GetData(
        in_column, in_cType, out_value, in_bufferLength, out_indicator);
    // Reading a column does not move the cursor, so the state is kept and the code of the read is
    // passed on.
    return StatementStateResult(nullptr, code);
}

void StatementStateCursor::SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value,
                                           SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    // The row number is the one attribute that depends on the cursor. The base answers for the
    // others.
    if (in_attribute != SQL_ATTR_ROW_NUMBER) {
        StatementState::SQLGetStmtAttrW(in_attribute, out_value, in_bufferLength, out_length);
        return;
    }
    LogEntrance("StatementStateCursor", "SQLGetStmtAttrW");
    uint64_t row = m_statement->GetQueryManager()->GetCursorRow();
    // The row is counted in 64 bits, but SQLULEN has 32 on a 32-bit build. There row 4294967296
    // does not fit and is reported as 0, ODBC's answer for an unknown row, rather than as a
    // truncated number.
    if (row > static_cast<uint64_t>(std::numeric_limits<SQLULEN>::max())) {
        TALVIK_LOG_WARNING(m_statement->GetLog(), FILE_NAME, NS, "StatementStateCursor",
                           "SQLGetStmtAttrW",
                           "Current row number (%llu) couldn't fit into SQLULEN. Returning 0 "
                           "instead.",
                           static_cast<unsigned long long>(row));
        row = 0;
    }
    Support::AttributeData* value =
        Support::AttributeData::MakeNewUIntNativeAttributeData(static_cast<uintptr_t>(row));
    // The attribute object belongs to this method, and ExtractAttrData can throw, so it is deleted
    // both in the handler and on the normal path.
    try {
        Attributes::ExtractAttrData(&m_statement->GetDiagManager(), *value, in_bufferLength,
                                    out_value, out_length);
    } catch (...) {
        delete value;
        throw;
    }
    delete value;
}

StatementStateResult StatementStateCursor::SQLMoreResults()
{
    LogEntrance("StatementStateCursor", "SQLMoreResults");
    // True: a following row count must leave the cursor states for S4.
    return MoreResults(m_statement, true);
}

StatementStateResult StatementStateCursor::SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_length)
{
    LogEntrance("StatementStateCursor", "SQLPrepareW");
    // A refusal returns SQL_ERROR through RefuseOverCursor and does not throw, so the state it
    // chooses can be installed.
    if (!MayAbandonCursor())
        return RefuseOverCursor(Support::DIAG_INVALID_CURSOR_STATE, "InvalidCursorState");
    try {
        const StatementStateResult prepared = StatementState::SQLPrepareW(in_text, in_length);
        // An error given as a return code passes on the base's result; an exception goes to
        // FailToAllocated and ends in S1.
        if (prepared.m_returnCode == SQL_ERROR)
            return prepared;
        return StatementStateResult(PreparedStateFor(m_statement), prepared.m_returnCode);
    } catch (...) {
        return FailToAllocated("SQLPrepareW");
    }
}

void StatementStateCursor::SQLSetCursorNameW(SQLWCHAR*, SQLSMALLINT)
{
    LogEntrance("StatementStateCursor", "SQLSetCursorNameW");
    ThrowInvalidCursorState();
}

StatementStateResult StatementStateCursor::SQLSetPos(SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT)
{
    LogEntrance("StatementStateCursor", "SQLSetPos");
    // The cursors handled here are forward-only, so another cursor type at this point is an
    // internal error and not a mistake of the application.
    if (m_statement->GetAttributes()->GetUIntNative(SQL_ATTR_CURSOR_TYPE) !=
        SQL_CURSOR_FORWARD_ONLY)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidCursorType")));
    // The call is refused either way with the same diagnostic state; the row test picks the
    // message, which tells an unsupported operation on a row from a cursor that is on no row.
    if (m_statement->GetQueryManager()->IsCursorOnValidRow())
        Refuse(Support::DIAG_INVALID_CURSOR_POS, "InvalidForwardSetPosOper");
    Refuse(Support::DIAG_INVALID_CURSOR_POS, "InvalidCursorPos");
}

void StatementStateCursor::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value,
                                           SQLINTEGER in_length)
{
    if (Statement::IsSpecialAttrToSetOnStmt(in_attribute)) {
        LogEntrance("StatementStateCursor", "SQLSetStmtAttrW");
        ThrowInvalidCursorState();
    }
    StatementState::SQLSetStmtAttrW(in_attribute, in_value, in_length);
}

StatementStateResult StatementStateCursor::ExecuteCatalogFunction(
    CatalogFunctionId in_id, const std::vector<Support::Variant>& in_arguments)
{
    LogEntrance("StatementStateCursor", "ExecuteCatalogFunction");
    // The catalog result would replace the open cursor, so the rule is the one for SQLExecute and
    // SQLPrepareW.
    if (!MayAbandonCursor())
        return RefuseOverCursor(Support::DIAG_INVALID_CURSOR_STATE, "InvalidCursorState");
    try {
        DoExecuteCatalogFunction(in_id, in_arguments);
        return StatementStateResult(new (m_statement) StatementState5(m_statement), SQL_SUCCESS);
    } catch (...) {
        return FailToAllocated("ExecuteCatalogFunction");
    }
}

SQLRETURN StatementStateCursor::DoFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset)
{
    // Cleared first, so that a fetch that throws leaves SQLGetData refused and not reading from a
    // row that is no longer current.
    m_canRetrieveData = false;
    QueryManager* manager = m_statement->GetQueryManager();
    if (!manager)
        TALVIK_ABORT("Assertion Failed: %s", "queryManager");
    AppDescriptor& ard = *m_statement->GetARD();
    ImplRowDescriptor& ird = *m_statement->GetIRD();
    // The ARD stays locked until the method returns, so the application's bindings cannot change
    // in another thread while FetchRowset works with them. The lock sits in an optional because
    // EnterDescriptorSection fills it in.
    std::optional<CriticalSectionLock> lock;
    EnterDescriptorSection(lock, ard.GetCriticalSection(), *m_statement);
    // The three header fields read straight, each descriptor's lock taken once.
    const SQLULEN arraySize = ard.GetHeader().m_arraySize;
    SQLUSMALLINT* rowStatus = nullptr;
    SQLULEN* rowsFetched = nullptr;
    {
        // The IRD is locked inside this block alone, long enough to copy the two pointers, and is
        // free again during the fetch. It is taken after the ARD; other code that needs both
        // should keep that order.
        std::optional<CriticalSectionLock> irdLock;
        EnterDescriptorSection(irdLock, ird.GetCriticalSection(), *m_statement);
        rowStatus = ird.GetHeader().m_arrayStatusPtr;
        rowsFetched = ird.GetHeader().m_rowsProcessedPtr;
    }
    const SQLRETURN code =
        manager->FetchRowset(in_orientation, in_offset, arraySize, rowStatus, rowsFetched);
    // Rows were delivered with these two codes, so SQLGetData may follow. SQL_NO_DATA and
    // SQL_ERROR leave it refused.
    m_canRetrieveData = code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO;
    return code;
}

SQLRETURN StatementStateCursor::DoExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset,
                                                SQLULEN* out_rowCount, SQLUSMALLINT* out_rowStatus)
{
    m_canRetrieveData = false;
    QueryManager* manager = m_statement->GetQueryManager();
    if (!manager)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidQueryMgr")));
    // SQLExtendedFetch takes its rowset size from the SQL_ROWSET_SIZE attribute and its count and
    // status pointers from the call, where DoFetchScroll reads all three from the descriptors. The
    // two sizes are independent: SQL_ROWSET_SIZE may be 10 while the ARD's array size is 1.
    const SQLULEN rowsetSize = m_statement->GetAttributes()->GetUIntNative(SQL_ROWSET_SIZE);
    AppDescriptor& ard = *m_statement->GetARD();
    std::optional<CriticalSectionLock> lock;
    EnterDescriptorSection(lock, ard.GetCriticalSection(), *m_statement);
    // The count goes into a local because the application may pass a null out_rowCount. It is
    // copied out for every return code, but not when the fetch throws.
    SQLULEN rowsFetched = 0;
    const SQLRETURN code = manager->FetchRowset(static_cast<SQLSMALLINT>(in_orientation), in_offset,
                                                rowsetSize, out_rowStatus, &rowsFetched);
    if (out_rowCount)
        *out_rowCount = rowsFetched;
    m_canRetrieveData = code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO;
    return code;
}

StatementState* StatementStateCursor::CloseCursorState(bool in_closable)
{
    // The cursor is closed and its results ended before the state is replaced, because the S3 or
    // S1 constructor works on the query manager that this leaves behind.
    if (QueryManager* manager = m_statement->GetQueryManager())
        EndResults(*m_statement, *manager, true);
    // A prepared statement keeps its query manager, from which S3 describes the columns again.
    // Without a prepared text nothing in it is needed any more, and it is dropped.
    if (m_statement->GetPreparedBySQLPrepare()) {
        // Attribute values that were changed for the life of the cursor go back to the saved ones,
        // on both paths, before the statement can be executed again.
        m_statement->GetAttributes()->RevertToSavedSettings();
        // RefuseOverCursor asks for this form: the failed call has closed the cursor, yet the
        // application may not know and may still send a close.
        if (in_closable)
            return new (m_statement) StatementStateCursorDropped<StatementState3>(m_statement);
        return new (m_statement) StatementState3(m_statement);
    }
    m_statement->ReplaceQueryManager(nullptr);
    m_statement->GetAttributes()->RevertToSavedSettings();
    if (in_closable)
        return new (m_statement) StatementStateCursorDropped<StatementState1>(m_statement);
    return new (m_statement) StatementState1(m_statement);
}

// unixODBC passes SQLExecute, SQLPrepare and the catalog functions on in S5
// and, when they fail, takes the statement for one without a cursor: it
// refuses SQLCloseCursor and SQLFetch itself and passes on the next
// execution, prepare and SQLMoreResults. A cursor kept as it was would refuse
// every later execution and, where its rows still stream from the server,
// block the connection with nothing but SQLFreeStmt(SQL_CLOSE) to end it.
// So where only the cursor's own rows are still to come, the cursor is
// closed (unixODBC lets no fetch reach them); elsewhere the cursor and the
// results to come stay, as they may hold later results of a batch (iODBC
// keeps its cursor state, and SQLMoreResults still reaches them), and the
// next execution or prepare replaces them.
// (SQLExecDirect is refused as before: both driver managers keep their
// cursor state after it fails.)
StatementStateResult StatementStateCursor::RefuseOverCursor(Support::DiagState in_state,
                                                            const char* in_key)
{
    // Posted and not thrown, because an exception could not hand back a new state. The error is
    // recorded before the cursor is closed.
    m_statement->GetDiagManager().PostError(
        ErrorException(in_state, Support::ODBC_ERROR, talvik_wstring(in_key), -1, -1));
    QueryManager* manager = m_statement->GetQueryManager();
    // Rows still streaming would block the connection, so the cursor is closed at once, and the
    // call still fails.
    if (manager && manager->IsStreamingRows())
        return StatementStateResult(CloseCursorState(true), SQL_ERROR);
    // A first SQLExecute on such a cursor fails with 24000 and leaves it readable. The second
    // finds this flag through MayAbandonCursor, closes the cursor and runs.
    m_abandonable = true;
    return StatementStateResult(nullptr, SQL_ERROR);
}

StatementState5::StatementState5(Statement* in_statement) : StatementStateCursor(in_statement, true)
{
    // Checked before the cursor is initialized. The callers build S5 right after an execution and
    // depend on this exception to learn that there is no result: S1 to S4 then drop the query
    // manager or go to S1, and the cursor states use FailToAllocated.
    QueryManager* manager = in_statement->GetQueryManager();
    if (!manager || !manager->GetCurrentResult())
        TALVIK_THROW(ODBCInternalException(talvik_wstring("NoAvailableResultSet")));
    // Each S5 object starts the cursor anew, so S5 must not be built again for a cursor that is
    // already being read.
    manager->InitializeCursor();
}

StatementStateResult StatementState5::SQLExtendedFetch(SQLUSMALLINT in_orientation,
                                                       SQLLEN in_offset, SQLULEN* out_rowCount,
                                                       SQLUSMALLINT* out_rowStatus)
{
    LogEntrance("StatementState5", "SQLExtendedFetch");
    // An exception leaves the statement in S5. A return code, even SQL_NO_DATA or SQL_ERROR, moves
    // it to S7, where SQLFetch and SQLFetchScroll are refused until the cursor is closed.
    const SQLRETURN code = DoExtendedFetch(in_orientation, in_offset, out_rowCount, out_rowStatus);
    // The fetch set m_canRetrieveData on this object, so the value is handed to the new state;
    // otherwise SQLGetData there could not know whether there is a row.
    return StatementStateResult(new (m_statement) StatementState7(m_statement, m_canRetrieveData), code);
}

StatementStateResult StatementState5::SQLFetch()
{
    LogEntrance("StatementState5", "SQLFetch");
    // SQLFetch is SQLFetchScroll to the next rowset; the offset has no meaning for SQL_FETCH_NEXT
    // and is 0.
    const SQLRETURN code = DoFetchScroll(SQL_FETCH_NEXT, 0);
    CheckFetchCode(code);
    return StatementStateResult(new (m_statement) StatementState6(m_statement, m_canRetrieveData), code);
}

StatementStateResult StatementState5::SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset)
{
    LogEntrance("StatementState5", "SQLFetchScroll");
    const SQLRETURN code = DoFetchScroll(in_orientation, in_offset);
    // The code is checked before the move to S6. The move itself does not depend on it: a first
    // fetch from an empty result returns SQL_NO_DATA and still leaves S5.
    CheckFetchCode(code);
    return StatementStateResult(new (m_statement) StatementState6(m_statement, m_canRetrieveData), code);
}

StatementStateResult StatementState5::SQLGetData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN,
                                                 SQLLEN*)
{
    LogEntrance("StatementState5", "SQLGetData");
    // The cursor is open but stands before the first row; a fetch has to come first.
    ThrowInvalidCursorState();
}

void StatementState5::SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value,
                                      SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    // Not yet on a row.
    GetStmtAttrWithoutRow("StatementState5", in_attribute, out_value, in_bufferLength,
                          out_length);
}

StatementStateResult StatementState5::SQLSetPos(SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT)
{
    LogEntrance("StatementState5", "SQLSetPos");
    // Without a fetched rowset there is no row to position on.
    ThrowInvalidCursorState();
}

StatementStateResult StatementState6::SQLFetch()
{
    LogEntrance("StatementState6", "SQLFetch");
    const SQLRETURN code = DoFetchScroll(SQL_FETCH_NEXT, 0);
    CheckFetchCode(code);
    // The statement is already in S6, so its object is kept, and DoFetchScroll has updated
    // m_canRetrieveData in place.
    return StatementStateResult(nullptr, code);
}

StatementStateResult StatementState6::SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset)
{
    LogEntrance("StatementState6", "SQLFetchScroll");
    const SQLRETURN code = DoFetchScroll(in_orientation, in_offset);
    CheckFetchCode(code);
    return StatementStateResult(nullptr, code);
}

StatementStateResult StatementState7::SQLExtendedFetch(SQLUSMALLINT in_orientation,
                                                       SQLLEN in_offset, SQLULEN* out_rowCount,
                                                       SQLUSMALLINT* out_rowStatus)
{
    LogEntrance("StatementState7", "SQLExtendedFetch");
    // The counterpart of the fetches in S6: the same state object serves one rowset after another.
    const SQLRETURN code = DoExtendedFetch(in_orientation, in_offset, out_rowCount, out_rowStatus);
    CheckFetchCode(code);
    return StatementStateResult(nullptr, code);
}

StatementStateResult StatementState7::SQLFetch()
{
    LogEntrance("StatementState7", "SQLFetch");
    // ODBC does not allow SQLFetch or SQLFetchScroll on a cursor that is being read with
    // SQLExtendedFetch, so both are sequence errors here until the cursor is closed.
    ThrowFunctionSequenceError();
}

StatementStateResult StatementState7::SQLFetchScroll(SQLSMALLINT, SQLLEN)
{
    LogEntrance("StatementState7", "SQLFetchScroll");
    ThrowFunctionSequenceError();
}

// After a failed later result.

#define PLENTH_RESULTS_FAILED "StatementStateResultsFailed"

StatementStateResult StatementStateResultsFailed::SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT,
                                                                   SQLPOINTER, SQLSMALLINT,
                                                                   SQLSMALLINT*, SQLLEN*)
{
    // The failed result left no columns, rows or row count, so the calls that ask for them are
    // refused as out of sequence. Closing is what remains useful, and this state leaves it to the
    // cursor base.
    LogEntrance(PLENTH_RESULTS_FAILED, "SQLColAttributeW");
    ThrowFunctionSequenceError();
}

void StatementStateResultsFailed::SQLDescribeColW(SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                                  SQLSMALLINT*, SQLSMALLINT*, SQLULEN*,
                                                  SQLSMALLINT*, SQLSMALLINT*)
{
    LogEntrance(PLENTH_RESULTS_FAILED, "SQLDescribeColW");
    ThrowFunctionSequenceError();
}

StatementStateResult StatementStateResultsFailed::SQLExtendedFetch(SQLUSMALLINT, SQLLEN, SQLULEN*,
                                                                   SQLUSMALLINT*)
{
    LogEntrance(PLENTH_RESULTS_FAILED, "SQLExtendedFetch");
    ThrowFunctionSequenceError();
}

StatementStateResult StatementStateResultsFailed::SQLFetch()
{
    LogEntrance(PLENTH_RESULTS_FAILED, "SQLFetch");
    ThrowFunctionSequenceError();
}

StatementStateResult StatementStateResultsFailed::SQLFetchScroll(SQLSMALLINT, SQLLEN)
{
    LogEntrance(PLENTH_RESULTS_FAILED, "SQLFetchScroll");
    ThrowFunctionSequenceError();
}

StatementStateResult StatementStateResultsFailed::SQLMoreResults()
{
    LogEntrance(PLENTH_RESULTS_FAILED, "SQLMoreResults");
    // Nothing follows the failed result: the end of the results.
    m_statement->GetDiagManager().OnNoResult();
    return StatementStateResult(CloseCursorState(), SQL_NO_DATA);
}

void StatementStateResultsFailed::SQLNumResultCols(SQLSMALLINT*)
{
    LogEntrance(PLENTH_RESULTS_FAILED, "SQLNumResultCols");
    ThrowFunctionSequenceError();
}

void StatementStateResultsFailed::SQLRowCount(SQLLEN*)
{
    // No count is taken over from an earlier result of the batch, which would otherwise look like
    // the count of the statement that failed.
    LogEntrance(PLENTH_RESULTS_FAILED, "SQLRowCount");
    ThrowFunctionSequenceError();
}

#undef PLENTH_RESULTS_FAILED

}  // namespace ODBC
}  // namespace Talvik
