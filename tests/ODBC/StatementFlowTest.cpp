// Transactions, cancel, data at execution and the query managers, driven
// through the statement operations over the scripted data store.
#include <sql.h>
#include <sqlext.h>

#include "AttributeData.h"
#include "CatalogQueryManager.h"
#include "DSIConnPropertyKey.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "StatementFixture.h"

namespace odbctest {
namespace {

using Talvik::Support::AttributeData;

// Runs statements through whole call sequences and checks return codes, SQLSTATEs, statement
// states and what reached the store. A test shapes g_script or g_store first, then calls the
// statement or the connection, and finally compares counters such as begins, executions and
// executor cancels. Connection state 5 stands for statements without a transaction, 6 for an open
// one. Script changes come before the prepare or execution they are meant for, and the records are
// read right after the failing call, because the next operation on the statement replaces them.
class StatementFlowTest : public StatementTest {
protected:
    // Writes the property on the DSI connection under the ODBC one. It takes effect at the next
    // EndTran, so a test can change the behavior between two transactions of one connection.
    void SetBehavior(Talvik::DSI::DSIConnPropertyKey in_key, uint16_t in_behavior)
    {
        m_connection->GetDSIConnection()->SetProperty(
            in_key, AttributeData::MakeNewUInt16AttributeData(in_behavior));
    }
    // Ends the transaction on the connection handle, so its outcome reaches the statements of the
    // connection together and not just the one that began the transaction.
    SQLRETURN EndTran(SQLSMALLINT in_completionType)
    {
        return m_connection->SQLEndTran(SQL_HANDLE_DBC, in_completionType);
    }
};

// The override makes the application an ODBC 2 one, which changes what SQLCancel answers for an
// open cursor; the ODBC 3 twin of that test runs on StatementFlowTest.
class Odbc2StatementTest : public StatementTest {
protected:
    SQLINTEGER OdbcVersion() const override { return SQL_OV_ODBC2; }
};

// A catalog result that says when it is destroyed.
class WatchedResult : public ScriptedResultSet {
public:
    // The flag is kept by reference and written in the destructor, so it has to be declared
    // outside the scope in which the result dies.
    WatchedResult(Talvik::DSI::IConnection& io_connection, const ScriptedResult& in_script,
                  bool& out_deleted)
        : ScriptedResultSet(io_connection, in_script), m_deleted(out_deleted)
    {
    }
    ~WatchedResult() override { m_deleted = true; }

private:
    bool& m_deleted;
};

// A catalog manager holds its one result from construction to destruction:
// no executor, no parameters, no next result, and a closed cursor keeps the
// result for the next fetch.
TEST_F(StatementFlowTest, CatalogManagerKeepsItsOneResultUntilItGoes)
{
    Statement* statement = NewStatement();
    bool deleted = false;
    // The pointer goes to the manager below, which deletes the result. The test keeps it for
    // comparison and must not delete it or use it after the inner scope.
    WatchedResult* result =
        new WatchedResult(*m_connection->GetDSIConnection(), g_script.catalogResult, deleted);
    {
        // The braces around the manager end its life before the last check, which is what lets the
        // test see the result destroyed with it.
        Talvik::ODBC::CatalogQueryManager manager(result, *statement);
        EXPECT_EQ(result, manager.GetCurrentResult());
        EXPECT_EQ(0, manager.GetNumParams());
        // False means there is nothing to move to. The current result must stay in place, unlike a
        // batch, where moving on gives up the old one.
        EXPECT_FALSE(manager.MoveToNextResult());
        EXPECT_EQ(result, manager.GetCurrentResult());
        try {
            manager.GetQueryExecutor();
            ADD_FAILURE() << "a catalog manager handed out an executor";
        } catch (const Talvik::Support::ErrorException& error) {
            EXPECT_EQ("NoQueryExecutor", error.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8));
            EXPECT_EQ(Talvik::Support::DIAG_GENERAL_ERROR, error.GetStateKey());
        }
        // A cancel in a call or between calls changes nothing.
        manager.CancelOperation(true);
        manager.CancelOperation(false);
        // Being done with the results must not release the result either: the fetch right below
        // still needs it.
        manager.NotifyDoneWithResults();

        SQLULEN fetched = 0;
        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, &fetched));
        EXPECT_EQ(1u, fetched);
        EXPECT_TRUE(manager.HasCursor());
        manager.CloseCursor();
        EXPECT_FALSE(manager.HasCursor());
        EXPECT_FALSE(deleted);
        EXPECT_EQ(result, manager.GetCurrentResult());
        // The next fetch opens a cursor over the same result, which moves on.
        ASSERT_EQ(SQL_SUCCESS, manager.FetchRowset(SQL_FETCH_NEXT, 0, 1, nullptr, &fetched));
        // Row 2, not 1: the first fetch read row 1, and closing the cursor did not rewind the
        // result.
        EXPECT_EQ(2u, result->GetRow());
        // The death test runs the call in a child process, so the manager here lives on and is
        // destroyed normally at the end of the scope.
        EXPECT_DEATH(manager.GetPrepareMetadata(), "Should never be called!");
    }
    EXPECT_TRUE(deleted);
}

TEST_F(StatementFlowTest, PrepareBeginsTheTransactionAndItsEndAppliesTheCursorBehavior)
{
    // With autocommit off a transaction has to be started explicitly, and the prepare is the first
    // call that needs one. With autocommit on, the begin count would stay 0.
    m_connection->SetAutocommitEnabled(false);
    Statement* prepared = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, Prepare(*prepared, "SELECT"));
    EXPECT_EQ(1, g_store.begins.load());
    EXPECT_EQ(6, ConnectionState());
    ASSERT_EQ(SQL_SUCCESS, prepared->SQLExecute());
    ASSERT_EQ(SQL_SUCCESS, prepared->SQLFetch());
    // A second statement joins the open transaction with a cursor but no prepared query, so the
    // commit can be seen to treat the two differently.
    Statement* direct = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*direct, "SELECT"));
    EXPECT_TRUE(m_connection->HasOpenCursors());

    // SQL_CB_CLOSE: the cursors close; the prepared statement stays prepared.
    ASSERT_EQ(SQL_SUCCESS, EndTran(SQL_COMMIT));
    EXPECT_EQ(1, g_store.commits.load());
    // S3 is prepared with a result set, which is where a SELECT goes back to when its cursor
    // closes. The direct execution has no prepared query to go back to, hence S1.
    EXPECT_EQ("S3", StateName(*prepared));
    EXPECT_EQ("S1", StateName(*direct));
    EXPECT_FALSE(m_connection->HasOpenCursors());
    // The statements still exist, so the connection falls back from 6 to 5 and no further.
    EXPECT_EQ(5, ConnectionState());

    // SQL_CB_PRESERVE keeps the cursor open.
    SetBehavior(Talvik::DSI::DSI_CONN_CURSOR_ROLLBACK_BEHAVIOR, SQL_CB_PRESERVE);
    // The commit ended the first transaction, so this prepare begins another. Without it the
    // rollback below would have nothing to roll back.
    ASSERT_EQ(SQL_SUCCESS, Prepare(*prepared, "SELECT"));
    ASSERT_EQ(SQL_SUCCESS, prepared->SQLExecute());
    ASSERT_EQ(SQL_SUCCESS, EndTran(SQL_ROLLBACK));
    EXPECT_EQ(1, g_store.rollbacks.load());
    // S5 is an open cursor with no row fetched yet. Under the close behavior the same statement
    // would be in S3 here.
    EXPECT_EQ("S5", StateName(*prepared));
    EXPECT_TRUE(m_connection->HasOpenCursors());

    // SQL_CB_DELETE: every statement returns to S1.
    SetBehavior(Talvik::DSI::DSI_CONN_CURSOR_COMMIT_BEHAVIOR, SQL_CB_DELETE);
    // The preserved cursor is closed first, which leaves this statement merely prepared. The
    // commit below then shows that the delete behavior takes away a prepared query as well as a
    // cursor.
    ASSERT_EQ(SQL_SUCCESS, prepared->SQLCloseCursor());
    // This statement starts the transaction, yet the commit also resets the other one, which did
    // nothing in it.
    ASSERT_EQ(SQL_SUCCESS, Prepare(*direct, "INSERT"));
    EXPECT_EQ(6, ConnectionState());
    ASSERT_EQ(SQL_SUCCESS, EndTran(SQL_COMMIT));
    EXPECT_EQ("S1", StateName(*prepared));
    EXPECT_EQ("S1", StateName(*direct));
    EXPECT_EQ(5, ConnectionState());
}

TEST_F(StatementFlowTest, FailedTransactionStartFailsThePrepareAndKeepsTheQuery)
{
    Statement* statement = NewStatement();
    // Prepared while autocommit is still on, so no transaction start is needed and the scripted
    // failure cannot hit this call.
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "SELECT"));
    m_connection->SetAutocommitEnabled(false);
    g_store.failBegin = true;
    EXPECT_EQ(SQL_ERROR, Prepare(*statement, "INSERT"));
    EXPECT_EQ("HY000", States(*statement));
    // A SELECT leaves S3 and an INSERT would leave S2, so S3 shows that the old query was kept.
    // The transaction must therefore be started before the old query is given up.
    EXPECT_EQ("S3", StateName(*statement));
    SQLSMALLINT columns = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLNumResultCols(&columns));
    // The one column belongs to the SELECT, so its metadata is still usable and not just its state
    // name.
    EXPECT_EQ(1, columns);
}

TEST_F(StatementFlowTest, CloseCursorReturnsToThePreparedStateOrToS1)
{
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "SELECT"));
    ASSERT_EQ(SQL_SUCCESS, statement->SQLExecute());
    ASSERT_EQ(SQL_SUCCESS, statement->SQLCloseCursor());
    EXPECT_EQ("S3", StateName(*statement));
    SQLSMALLINT columns = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLNumResultCols(&columns));
    EXPECT_EQ(1, columns);
    EXPECT_EQ(SQL_SUCCESS, statement->SQLExecute());
    EXPECT_EQ("S5", StateName(*statement));
    // Two executions with one close between them make one reset: the executor is reused for the
    // second run, not created again.
    EXPECT_EQ(1, g_script.executorResets);

    ASSERT_EQ(SQL_SUCCESS, statement->SQLCloseCursor());
    // The direct execution replaces the prepared query. From here on closing the cursor leads to
    // S1, and there is nothing left for SQLExecute to run.
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statement, "SELECT"));
    ASSERT_EQ(SQL_SUCCESS, statement->SQLCloseCursor());
    EXPECT_EQ("S1", StateName(*statement));
    EXPECT_EQ(SQL_ERROR, statement->SQLExecute());
    EXPECT_EQ("HY010", States(*statement));
}

TEST_F(StatementFlowTest, FetchPastTheEndRefusesGetData)
{
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statement, "SELECT"));
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLFetch());
    ASSERT_EQ(SQL_SUCCESS, statement->SQLGetData(1, SQL_C_SLONG, &value, 4, &indicator));
    EXPECT_EQ(1, value);
    SQLULEN row = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLGetStmtAttrW(SQL_ATTR_ROW_NUMBER, &row, 0, nullptr));
    // The row number counts from 1, so the first fetched row is 1.
    EXPECT_EQ(1u, row);
    ASSERT_EQ(SQL_SUCCESS, statement->SQLFetch());
    // The scripted SELECT has two rows. The third fetch runs off the end and returns SQL_NO_DATA,
    // which is no error and leaves the cursor open.
    EXPECT_EQ(SQL_NO_DATA, statement->SQLFetch());
    // There is no current row after the end, so the value cannot be read again although the same
    // call worked on row 1.
    EXPECT_EQ(SQL_ERROR, statement->SQLGetData(1, SQL_C_SLONG, &value, 4, &indicator));
    EXPECT_EQ("24000", States(*statement));
    EXPECT_EQ(SQL_ERROR, statement->SQLSetPos(1, SQL_POSITION, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ("HY109", States(*statement));
    // Neither refused call closes the cursor or moves the state: the statement stays in S6 until
    // the application closes it.
    EXPECT_EQ("S6", StateName(*statement));
}

TEST_F(StatementFlowTest, MoreResultsClosesTheCursorAndMovesOn)
{
    ScriptedResult rows;
    rows.isResultSet = true;
    rows.rows = 1;
    rows.columns = {SQL_INTEGER, SQL_INTEGER};
    ScriptedResult count;
    count.rowCount = 4;
    ScriptedQuery batch;
    // A result set, a row count and a result set again, so that the moves below go from S6 to S4,
    // from S4 to S5 and then past the end.
    batch.results = {rows, count, rows};
    g_script.queries["BATCH"] = batch;
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statement, "BATCH"));
    ASSERT_EQ(SQL_SUCCESS, statement->SQLFetch());
    // The move is made with a fetched row still current, and the open cursor has to be closed as
    // part of it.
    ASSERT_EQ(SQL_SUCCESS, statement->SQLMoreResults());
    EXPECT_EQ("S4", StateName(*statement));
    EXPECT_FALSE(m_connection->HasOpenCursors());
    SQLLEN rowCount = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLRowCount(&rowCount));
    EXPECT_EQ(4, rowCount);
    // The count also goes into the diagnostic header, where the application can read it without
    // SQLRowCount. The two must agree.
    EXPECT_EQ(4, statement->GetDiagManager().GetHeader().m_rowCount);
    ASSERT_EQ(SQL_SUCCESS, statement->SQLMoreResults());
    EXPECT_EQ("S5", StateName(*statement));
    SQLSMALLINT columns = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLNumResultCols(&columns));
    EXPECT_EQ(2, columns);
    // Past the last result the statement is back in S1 because it was executed directly, and the
    // cursor of the third result is closed on the way.
    EXPECT_EQ(SQL_NO_DATA, statement->SQLMoreResults());
    EXPECT_EQ("S1", StateName(*statement));
    EXPECT_FALSE(m_connection->HasOpenCursors());
}

TEST_F(StatementFlowTest, RowsetSizeIsSetOnTheDataStoreOnlyWhenItChanges)
{
    // 1 + 7 + 7 + 3 rows: every fetch below finds a full rowset.
    g_script.queries["SELECT"].results[0].rows = 18;
    g_script.rowsetSubstitute[0] = 7;
    // The store is scripted to take 6 when asked for 7. Other sizes pass unchanged, as the 3 below
    // shows.
    g_script.rowsetSubstitute[1] = 6;
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statement, "SELECT"));
    ASSERT_EQ(SQL_SUCCESS, statement->SQLFetch());
    // The first fetch uses a rowset of one row, the size the store starts with, so nothing is
    // sent.
    EXPECT_TRUE(g_script.rowsetSizesSet.empty());
    SQLULEN size = 7;
    statement->GetARD()->SetHeaderField(SQL_DESC_ARRAY_SIZE, &size);
    ASSERT_EQ(SQL_SUCCESS, statement->SQLFetch());
    ASSERT_EQ(SQL_SUCCESS, statement->SQLFetch());
    // Two fetches of 7 give one entry. The new size must be compared with the 7 last asked for and
    // not with the 6 the store took, or the second fetch would send it again and give {6, 6}.
    EXPECT_EQ((std::vector<uintptr_t>{6}), g_script.rowsetSizesSet);
    size = 3;
    statement->GetARD()->SetHeaderField(SQL_DESC_ARRAY_SIZE, &size);
    ASSERT_EQ(SQL_SUCCESS, statement->SQLFetch());
    EXPECT_EQ((std::vector<uintptr_t>{6, 3}), g_script.rowsetSizesSet);
}

TEST_F(StatementFlowTest, OnlyForwardOnlyCursorsAreMade)
{
    Statement* statement = NewStatement();
    BindInteger(*statement);
    // The attribute store keeps forward-only in place of any other type...
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, statement->SQLSetStmtAttrW(
                               SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0));
    EXPECT_EQ("01S02", States(*statement));
    // 99 is no cursor type, so a get that wrote nothing would show.
    SQLULEN type = 99;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLGetStmtAttrW(SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr));
    EXPECT_EQ(static_cast<SQLULEN>(SQL_CURSOR_FORWARD_ONLY), type);
    // ... and an execution refuses any other one the store might hold.
    WriteStoredValue(*statement, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
    // An INSERT returns no rows and opens no cursor, so the stored type does not matter here. The
    // SELECT below needs a cursor and fails.
    EXPECT_EQ(SQL_SUCCESS, ExecDirect(*statement, "INSERT"));
    EXPECT_EQ("S4", StateName(*statement));
    ASSERT_EQ(SQL_SUCCESS, statement->SQLFreeStmt(SQL_CLOSE));
    EXPECT_EQ(SQL_ERROR, ExecDirect(*statement, "SELECT"));
    EXPECT_EQ("HY000", States(*statement));
    EXPECT_EQ("S1", StateName(*statement));
    // The refusal comes after the query was prepared, so the query manager has to be dropped
    // again, or S1 would go with a leftover query.
    EXPECT_EQ(nullptr, statement->GetQueryManager());
}

TEST_F(StatementFlowTest, ExecDirectThatFailsLeavesNoQuery)
{
    // The one set fails: the execution answers SQL_ERROR rather than throwing.
    g_script.queries["INSERT"].failingValue = "7";
    g_script.queries["INSERT"].resultsKind = 0;
    Statement* statement = NewStatement();
    BindInteger(*statement);
    // Starting from a prepared SELECT shows that the failed direct execution gives up the old
    // query too: the statement ends in S1 and not in S3.
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "SELECT"));
    EXPECT_EQ(SQL_ERROR, ExecDirect(*statement, "INSERT"));
    EXPECT_EQ("HY000", States(*statement));
    // The text must name the failing set, since HY000 alone does not tell the application which
    // one it was.
    EXPECT_NE(std::string::npos, Texts(*statement).find("set 1 failed")) << Texts(*statement);
    EXPECT_EQ("S1", StateName(*statement));
    EXPECT_EQ(nullptr, statement->GetQueryManager());
    // In S1 the failure keeps S1.
    EXPECT_EQ(SQL_ERROR, ExecDirect(*statement, "INSERT"));
    EXPECT_EQ("S1", StateName(*statement));
}

TEST_F(StatementFlowTest, CancelLeavesTheDataAtExecutionSequence)
{
    // A copy of the scripted SELECT with one text parameter added. No other query here both waits
    // for data and returns a result set, which the S3 case needs.
    ScriptedQuery selectNeedData = g_script.queries["SELECT"];
    selectNeedData.params = 1;
    selectNeedData.paramTypes = {SQL_VARCHAR};
    g_script.queries["SELECT NEEDDATA"] = selectNeedData;
    // The state after the cancel depends on what is left: nothing after a direct execution (S1), a
    // prepared query without a result set (S2) or with one (S3).
    struct Case {
        bool prepare;
        const char* sql;
        const char* leave;
    } cases[] = {
        {false, "INSERT NEEDDATA", "S1"},
        {true, "INSERT NEEDDATA", "S2"},
        {true, "SELECT NEEDDATA", "S3"},
    };
    for (const Case& c : cases) {
        Statement* statement = NewStatement();
        BindAtExecution(*statement);
        if (c.prepare) {
            ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, c.sql));
            ASSERT_EQ(SQL_NEED_DATA, statement->SQLExecute());
        } else {
            ASSERT_EQ(SQL_NEED_DATA, ExecDirect(*statement, c.sql));
        }
        // The first SQLParamData call selects the parameter and leads to S9, where data is
        // expected. A null token pointer is accepted.
        ASSERT_EQ(SQL_NEED_DATA, statement->SQLParamData(nullptr));
        EXPECT_EQ("S9", StateName(*statement));
        // The open sequence is counted once. The cancel must take it back to 0, or the next case
        // would start with one too many.
        EXPECT_EQ(1u, NeedDataCount());
        EXPECT_EQ(SQL_SUCCESS, statement->SQLCancel());
        EXPECT_EQ(c.leave, StateName(*statement)) << c.sql;
        EXPECT_EQ(0u, NeedDataCount());
    }
    // Three cases with one cancel each. The zero below shows that a canceled sequence never ran
    // its query.
    EXPECT_EQ(3, g_script.executorCancels);
    EXPECT_EQ(0, g_script.executions);
}

TEST_F(StatementFlowTest, RefusedPieceEndsTheSequence)
{
    // An integer given at execution comes in one piece only.
    Statement* statement = NewStatement();
    // The binding keeps the address and the indicator is read at execution, so this variable has
    // to live until the SQLExecDirect call.
    SQLLEN atExecution = SQL_LEN_DATA_AT_EXEC(0);
    ASSERT_EQ(SQL_SUCCESS, statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                                       0, &m_integer, 0, &atExecution));
    ASSERT_EQ(SQL_NEED_DATA, ExecDirect(*statement, "INSERT"));
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, statement->SQLParamData(&token));
    // The token is the bound value pointer, which is how an application tells which parameter is
    // being asked for.
    EXPECT_EQ(static_cast<SQLPOINTER>(&m_integer), token);
    SQLINTEGER piece = 1;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLPutData(&piece, 4));
    // The second piece does not merely fail: it ends the whole sequence, so the integer already
    // accepted is dropped and nothing is executed.
    EXPECT_EQ(SQL_ERROR, statement->SQLPutData(&piece, 4));
    EXPECT_EQ("HY019", States(*statement));
    EXPECT_EQ("S1", StateName(*statement));
    EXPECT_EQ(0u, NeedDataCount());
    // With the sequence gone there is no parameter to ask for, so the call is out of order
    // (HY010).
    EXPECT_EQ(SQL_ERROR, statement->SQLParamData(&token));
    EXPECT_EQ("HY010", States(*statement));
    EXPECT_EQ(0, g_script.executions);
}

TEST_F(StatementFlowTest, CursorAttributeInNeedDataDependsOnHowTheQueryCame)
{
    Statement* statement = NewStatement();
    // The bound parameter's size holds: the prepare leaves the IPD alone.
    ASSERT_EQ(SQL_SUCCESS, statement->SQLSetStmtAttrW(SQL_ATTR_ENABLE_AUTO_IPD,
                                                      reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0));
    BindAtExecution(*statement);
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "INSERT NEEDDATA"));
    ASSERT_EQ(SQL_NEED_DATA, statement->SQLExecute());
    // Two refusals with different states: the cursor type cannot be set now because the query is
    // prepared, while the timeout is simply out of sequence. Both leave the sequence intact, as it
    // is completed below.
    EXPECT_EQ(SQL_ERROR, statement->SQLSetStmtAttrW(SQL_ATTR_CURSOR_TYPE, nullptr, 0));
    EXPECT_EQ("HY011", States(*statement));
    EXPECT_EQ(SQL_ERROR, statement->SQLSetStmtAttrW(SQL_ATTR_QUERY_TIMEOUT, nullptr, 0));
    EXPECT_EQ("HY010", States(*statement));
    // Completing the sequence after SQLExecute ends in S4.
    ASSERT_EQ(SQL_NEED_DATA, statement->SQLParamData(nullptr));
    char piece[] = "abc";
    // The length 3 leaves out the terminating null of the array, so the store receives exactly
    // "abc".
    ASSERT_EQ(SQL_SUCCESS, statement->SQLPutData(piece, 3)) << Texts(*statement);
    // No parameter is left to ask for, so this call runs the query and returns the result of the
    // execution.
    EXPECT_EQ(SQL_SUCCESS, statement->SQLParamData(nullptr));
    EXPECT_EQ("S4", StateName(*statement));
    EXPECT_EQ(1, g_script.executions);
    EXPECT_EQ("abc", g_script.pushedBytes);
}

TEST_F(StatementFlowTest, CatalogResultHasNoParametersAndNoFurtherResult)
{
    Statement* statement = NewStatement();
    const std::vector<Talvik::Support::Variant> arguments(1);
    ASSERT_EQ(SQL_SUCCESS, statement->ExecuteCatalogFunction(Talvik::ODBC::CATALOG_TYPE_INFO,
                                                              arguments));
    EXPECT_EQ("S5", StateName(*statement));
    // The 9 is overwritten with 0, so the call did answer for a catalog result, which has no
    // parameters.
    SQLSMALLINT count = 9;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLNumParams(&count));
    EXPECT_EQ(0, count);
    ASSERT_EQ(SQL_SUCCESS, statement->SQLNumResultCols(&count));
    EXPECT_EQ(1, count);
    // The one result is used up, and since a catalog call leaves no prepared query the statement
    // goes to S1.
    EXPECT_EQ(SQL_NO_DATA, statement->SQLMoreResults());
    EXPECT_EQ("S1", StateName(*statement));
    EXPECT_EQ((std::vector<int>{Talvik::DSI::DSI_META_TYPE_INFO}), g_script.catalogTables);
}

// The connection hands executions and catalog calls to its state: before
// there are statements nothing runs (SQL_INVALID_HANDLE without a record, or
// HY010 for a catalog call); with statements the statement runs in its
// transaction.
TEST_F(StatementFlowTest, ExecutionsAndCatalogCallsAreStateOperations)
{
    using namespace Talvik::ODBC;
    // The casts pin down which class serves which state, as the class decides whether an execution
    // runs or is refused.
    EXPECT_TRUE(dynamic_cast<ConnectionStateAllocated*>(ConnectionState::GetState(2)));
    for (int n : {3, 4})
        EXPECT_TRUE(dynamic_cast<ConnectionStateConnected*>(ConnectionState::GetState(n))) << n;
    for (int n : {5, 6})
        EXPECT_TRUE(dynamic_cast<ConnectionStateStatement*>(ConnectionState::GetState(n))) << n;
    // State 4 must not be a statement state by inheritance either, or it would run executions.
    EXPECT_FALSE(dynamic_cast<ConnectionStateStatement*>(ConnectionState::GetState(4)));

    Statement* statement = NewStatement();
    std::vector<SQLWCHAR> select = WText("SELECT");
    const std::vector<Talvik::Support::Variant> arguments(1);
    // The states are called directly while the connection itself is in 5, so the refusal comes
    // from the state object and not from the connection.
    for (int n : {2, 3, 4}) {
        SCOPED_TRACE(n);
        Talvik::ODBC::ConnectionState* state = Talvik::ODBC::ConnectionState::GetState(n);
        EXPECT_EQ(SQL_INVALID_HANDLE, state->SQLExecute(*m_connection, *statement));
        EXPECT_EQ(SQL_INVALID_HANDLE,
                  state->SQLExecDirectW(*m_connection, *statement, select.data(), SQL_NTS));
        try {
            state->ExecuteCatalogFunction(*m_connection, *statement, CATALOG_TYPE_INFO, arguments);
            ADD_FAILURE() << "a catalog call ran without statements";
        } catch (const Talvik::Support::ErrorException& error) {
            EXPECT_EQ("FuncSeqErr", error.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8));
        }
    }
    EXPECT_EQ(0, g_script.executions);
    EXPECT_TRUE(g_script.catalogTables.empty());
    // The refused calls leave no trace on the statement: no state change and no record.
    EXPECT_EQ("S1", StateName(*statement));
    EXPECT_EQ("", States(*statement));

    // Through the connection, in C5 and then, without autocommit, in C6.
    EXPECT_EQ(5, ConnectionState());
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLExecDirectW(statement, select.data(), SQL_NTS));
    EXPECT_EQ(1, g_script.executions);
    ASSERT_EQ(SQL_SUCCESS, statement->SQLCloseCursor());
    m_connection->SetAutocommitEnabled(false);
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "SELECT"));
    EXPECT_EQ(6, ConnectionState());
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLExecute(statement));
    EXPECT_EQ(2, g_script.executions);
    // The cursor is closed first, so the catalog call starts from a prepared statement and not
    // from an open cursor.
    ASSERT_EQ(SQL_SUCCESS, statement->SQLCloseCursor());
    EXPECT_EQ(SQL_SUCCESS,
              m_connection->ExecuteCatalogFunction(statement, CATALOG_TYPE_INFO, arguments));
    EXPECT_EQ((std::vector<int>{Talvik::DSI::DSI_META_TYPE_INFO}), g_script.catalogTables);
}

TEST_F(Odbc2StatementTest, CancelOfAnOpenCursorClosesItForOdbc2Applications)
{
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statement, "SELECT"));
    // The cancel works like closing the cursor, and 01S05 tells the application so. Hence success
    // with info and not plain success.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, statement->SQLCancel());
    EXPECT_EQ("01S05", States(*statement));
    EXPECT_EQ("S1", StateName(*statement));
    EXPECT_FALSE(m_connection->HasOpenCursors());
}

// The driver managers leave their cursor state on SQLCancel with no call
// running; the cursor closes with them, without the ODBC 2 warning.
TEST_F(StatementFlowTest, CancelOfAnOpenCursorClosesItForOdbc3Applications)
{
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statement, "SELECT"));
    // The same steps as for ODBC 2, but plain success and no record; the end state is the same.
    EXPECT_EQ(SQL_SUCCESS, statement->SQLCancel());
    EXPECT_EQ("", States(*statement));
    EXPECT_EQ("S1", StateName(*statement));
    EXPECT_FALSE(m_connection->HasOpenCursors());
}

}  // namespace
}  // namespace odbctest
