// Every statement function in every state S1 to S12, as one table: the
// return code, the SQLSTATE of a refusal, the next state, and what the
// connection counts (open cursors, statements in need-data).
#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <sstream>

#include "StatementFixture.h"
#include "TraceCapture.h"

namespace odbctest {
namespace {

using Talvik::ODBC::StatementState11;
using Talvik::ODBC::StatementState12;

// Each test takes a statement through the same path: InState() builds the starting state, a table
// entry makes one call, and Outcome() turns the return code and the resulting state into text that
// can be compared with the table. InState() uses real calls for S1 to S10, so a broken transition
// shows up there first.
class StatementStateTableTest : public StatementTest {
protected:
    // Brings a new statement into the named state.
    Statement* InState(const std::string& in_state)
    {
        Statement* statement = NewStatement();
        // Drops the leading S, so "S10" gives 10. A number outside 1 to 12 matches no case and
        // leaves the statement new; the check at the end of the method then reports it.
        const int number = std::stoi(in_state.substr(1));
        switch (number) {
        case 1:
            break;
        case 2:
            // S2 is prepared without a result set, S3 with one, so the statement text alone
            // decides between them. The INSERT has a parameter and needs it bound; the SELECT has
            // none.
            BindInteger(*statement);
            EXPECT_EQ(SQL_SUCCESS, Prepare(*statement, "INSERT"));
            break;
        case 3:
            EXPECT_EQ(SQL_SUCCESS, Prepare(*statement, "SELECT"));
            break;
        case 4:
            BindInteger(*statement);
            EXPECT_EQ(SQL_SUCCESS, ExecDirect(*statement, "INSERT"));
            break;
        // The three cursor states share the execution and differ in the fetch that follows.
        // Exactly one of the two conditions below can hold, so S7 is reached straight from S5 and
        // not by way of S6.
        case 5:
        case 6:
        case 7:
            EXPECT_EQ(SQL_SUCCESS, ExecDirect(*statement, "SELECT"));
            if (number == 6) {
                EXPECT_EQ(SQL_SUCCESS, statement->SQLFetch());
            }
            if (number == 7) {
                SQLULEN rows = 0;
                // One status element is enough for a rowset of one row. A larger rowset size on
                // the statement would need a larger array here and in the table's SQLExtendedFetch
                // entry.
                SQLUSMALLINT status[1];
                EXPECT_EQ(SQL_SUCCESS, statement->SQLExtendedFetch(SQL_FETCH_NEXT, 0, &rows, status));
            }
            break;
        // The need-data states build on each other: S8 stops after the execution, S9 also asks for
        // the parameter, and S10 goes through both steps and then sends a first piece.
        case 8:
        case 9:
        case 10: {
            // The bound parameter asks for its value at execution.
            BindAtExecution(*statement);
            EXPECT_EQ(SQL_NEED_DATA, ExecDirect(*statement, "INSERT NEEDDATA"));
            SQLPOINTER token = nullptr;
            if (number >= 9) {
                EXPECT_EQ(SQL_NEED_DATA, statement->SQLParamData(&token));
                // SQLParamData hands back the pointer given at binding, by which an application
                // knows which parameter is wanted.
                EXPECT_EQ(static_cast<SQLPOINTER>(m_atExecution), token);
            }
            if (number == 10) {
                char piece[] = "ab";
                EXPECT_EQ(SQL_SUCCESS, statement->SQLPutData(piece, 2));
            }
            break;
        }
        // S11 and S12 are set by hand, with no asynchronous operation behind them. No call in the
        // table leads out of them, so a test must put the statement back into S1 itself before
        // freeing it.
        case 11:
            statement->TransitionState(new StatementState11(statement));
            break;
        case 12:
            statement->TransitionState(new StatementState12(statement));
            break;
        }
        // EXPECT and not ASSERT, because a fatal googletest assertion can't be used in a method
        // that returns a value. A wrong state is reported and the test goes on with the statement
        // as it is.
        EXPECT_EQ(in_state, StateName(*statement));
        return statement;
    }

    // "code", "code>Sn" or "E:SQLSTATE" (SQL_ERROR, the state kept).
    std::string Outcome(Statement& io_statement, const std::string& in_before, SQLRETURN in_code)
    {
        std::ostringstream out;
        // The state is read here, after the call: callers pass the call's return code as an
        // argument, and arguments are evaluated before this body runs.
        const std::string after = StateName(io_statement);
        // An error that moved the state after all gives "E:HY010>S1", for example, which equals no
        // refusal in the table, so the move can't go unnoticed.
        if (in_code == SQL_ERROR) {
            out << "E:" << States(io_statement);
            if (after != in_before)
                out << ">" << after;
            return out.str();
        }
        // The code is written as a number: SQL_SUCCESS is 0, SQL_NEED_DATA 99 and SQL_NO_DATA 100.
        // SQLParamData in S8 therefore gives "99>S9", and SQLMoreResults in S1 gives "100".
        out << in_code;
        if (after != in_before)
            out << ">" << after;
        return out.str();
    }
};

// One row of the table. The name is more than a label for failures: the last test picks its rows
// by comparing it.
struct Function {
    const char* name;
    std::function<SQLRETURN(Statement&)> call;
    // The outcome in S1 to S12.
    const char* outcomes[12];
};

// The binding calls store these addresses in the statement, which may use them after the lambda
// has returned. Static storage keeps them valid; locals would not be.
SQLINTEGER g_value = 0;
SQLLEN g_indicator = 0;
char g_piece[] = "cd";

std::vector<Function> Functions()
{
    // The two common refusals: HY010 is a function sequence error, 24000 an invalid cursor state.
    // String literals live for the whole program, so the returned rows may keep the pointers.
    const char* F = "E:HY010";
    const char* C = "E:24000";
    return {
        {"SQLBindCol",
         [](Statement& s) { return s.SQLBindCol(1, SQL_C_SLONG, &g_value, 4, &g_indicator); },
         {"0", "0", "0", "0", "0", "0", "0", F, F, F, F, F}},
        {"SQLBindParameter",
         [](Statement& s) {
             return s.SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER, 0, 0,
                                       &g_value, 0, &g_indicator);
         },
         {"0", "0", "0", "0", "0", "0", "0", F, F, F, F, F}},
        // S4 to S7 with no call running close as SQLFreeStmt(SQL_CLOSE) does,
        // for ODBC 3 applications too: both driver managers take SQLCancel so
        // there, and a statement left open would keep the connection's turn.
        {"SQLCancel", [](Statement& s) { return s.SQLCancel(); },
         {"0", "0", "0", "0>S1", "0>S1", "0>S1", "0>S1", "0>S1", "0>S1", "0>S1", "0", "0"}},
        {"SQLCloseCursor", [](Statement& s) { return s.SQLCloseCursor(); },
         {C, C, C, C, "0>S1", "0>S1", "0>S1", F, F, F, F, F}},
        {"SQLColAttribute",
         [](Statement& s) {
             // The column count belongs to the whole result and not to one column, which is why S2
             // and S4 succeed although an INSERT has no column 1.
             SQLLEN count = 0;
             return s.SQLColAttributeW(1, SQL_DESC_COUNT, nullptr, 0, nullptr, &count);
         },
         {F, "0", "0", "0", "0", "0", "0", F, F, F, F, F}},
        {"SQLDescribeCol",
         [](Statement& s) {
             SQLSMALLINT type = 0;
             return s.SQLDescribeColW(1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr);
         },
         // S4: 07005, as ODBC's SQLDescribeCol reference gives a statement
         // that returned no result set (and SQLColAttribute answers here),
         // rather than the state table's 24000.
         {F, "E:07005", "0", "E:07005", "0", "0", "0", F, F, F, F, F}},
        {"SQLDescribeParam",
         [](Statement& s) {
             // InState() prepares S2 with a one-parameter INSERT and S3 with a SELECT without
             // parameters, so parameter 1 exists in S2 and is an invalid index (07009) in S3.
             SQLSMALLINT type = 0;
             return s.SQLDescribeParam(1, &type, nullptr, nullptr, nullptr);
         },
         {F, "0", "E:07009", F, F, F, F, F, F, F, F, F}},
        {"EndTransaction", [](Statement& s) { return s.EndTransaction(SQL_COMMIT, false); },
         {"0", "0", "0", "0>S1", "0>S1", "0>S1", "0>S1", F, F, F, F, F}},
        {"SQLExecDirect", [](Statement& s) { return ExecDirect(s, "SELECT"); },
         {"0>S5", "0>S5", "0>S5", "0>S5", C, C, C, F, F, F, F, F}},
        {"SQLExecute", [](Statement& s) { return s.SQLExecute(); },
         {F, "0>S4", "0>S5", F, F, F, F, F, F, F, F, F}},
        {"SQLExtendedFetch",
         [](Statement& s) {
             // S6 and S7 exclude each other's fetch functions: a cursor begun with SQLFetch
             // refuses this call, and one begun with this call refuses SQLFetch. In S7 this is the
             // second fetch, so the SELECT must return at least two rows for the outcome to be 0
             // and not 100.
             SQLULEN rows = 0;
             SQLUSMALLINT status[1];
             return s.SQLExtendedFetch(SQL_FETCH_NEXT, 0, &rows, status);
         },
         {F, F, F, C, "0>S7", F, "0", F, F, F, F, F}},
        {"SQLFetch", [](Statement& s) { return s.SQLFetch(); },
         {F, F, F, C, "0>S6", "0", F, F, F, F, F, F}},
        {"SQLFetchScroll", [](Statement& s) { return s.SQLFetchScroll(SQL_FETCH_NEXT, 0); },
         {F, F, F, C, "0>S6", "0", F, F, F, F, F, F}},
        {"SQLFreeStmt(SQL_CLOSE)", [](Statement& s) { return s.SQLFreeStmt(SQL_CLOSE); },
         {"0", "0", "0", "0>S1", "0>S1", "0>S1", "0>S1", F, F, F, F, F}},
        {"SQLFreeStmt(SQL_UNBIND)", [](Statement& s) { return s.SQLFreeStmt(SQL_UNBIND); },
         {"0", "0", "0", "0", "0", "0", "0", F, F, F, F, F}},
        {"SQLGetCursorName",
         [](Statement& s) {
             // The length passed below counts characters, not bytes. The name can be read in all
             // twelve states, even while data is needed or an operation is running.
             SQLWCHAR name[32];
             return s.SQLGetCursorNameW(name, 32, nullptr);
         },
         {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
        {"SQLGetData",
         [](Statement& s) { return s.SQLGetData(1, SQL_C_SLONG, &g_value, 4, &g_indicator); },
         {F, F, F, C, C, "0", "0", F, F, F, F, F}},
        {"SQLGetStmtAttr(ROW_NUMBER)",
         [](Statement& s) {
             // The row number needs a current row, so it is there after a fetch (S6, S7) and
             // refused with 24000 before one.
             SQLULEN row = 0;
             return s.SQLGetStmtAttrW(SQL_ATTR_ROW_NUMBER, &row, 0, nullptr);
         },
         {C, C, C, C, C, "0", "0", F, F, F, F, F}},
        {"SQLGetStmtAttr(QUERY_TIMEOUT)",
         [](Statement& s) {
             SQLULEN timeout = 0;
             return s.SQLGetStmtAttrW(SQL_ATTR_QUERY_TIMEOUT, &timeout, 0, nullptr);
         },
         {"0", "0", "0", "0", "0", "0", "0", F, F, F, F, F}},
        {"SQLMoreResults", [](Statement& s) { return s.SQLMoreResults(); },
         {"100", "100", "100", "100>S1", "100>S1", "100>S1", "100>S1", F, F, F, F, F}},
        {"SQLNumParams",
         [](Statement& s) {
             SQLSMALLINT count = 0;
             return s.SQLNumParams(&count);
         },
         {F, "0", "0", "0", "0", "0", "0", F, F, F, F, F}},
        {"SQLNumResultCols",
         [](Statement& s) {
             // Having no result set is no error here: S2 and S4 succeed as well, unlike in
             // SQLDescribeCol.
             SQLSMALLINT count = 0;
             return s.SQLNumResultCols(&count);
         },
         {F, "0", "0", "0", "0", "0", "0", F, F, F, F, F}},
        {"SQLParamData",
         [](Statement& s) {
             // S8 moves on to the parameter and answers 99. S9 refuses, as no data has been sent
             // for it yet. In S10 the only parameter is complete, so the INSERT runs and ends in
             // S4.
             SQLPOINTER token = nullptr;
             return s.SQLParamData(&token);
         },
         {F, F, F, F, F, F, F, "99>S9", F, "0>S4", F, F}},
        {"SQLPrepare", [](Statement& s) { return Prepare(s, "SELECT"); },
         {"0>S3", "0>S3", "0", "0>S3", C, C, C, F, F, F, F, F}},
        // A piece of the text parameter; in S10 it follows the first.
        {"SQLPutData",
         [](Statement& s) { return s.SQLPutData(g_piece, 2); },
         {F, F, F, F, F, F, F, F, "0>S10", "0", F, F}},
        {"SQLRowCount",
         [](Statement& s) {
             SQLLEN count = 0;
             return s.SQLRowCount(&count);
         },
         {F, F, F, "0", "0", "0", "0", F, F, F, F, F}},
        {"SQLSetCursorName",
         [](Statement& s) {
             // SQL_NTS makes the driver look for the terminator, so the text must carry one. The
             // vector has to outlive the call.
             std::vector<SQLWCHAR> name = WText("mine");
             return s.SQLSetCursorNameW(name.data(), SQL_NTS);
         },
         {"0", "0", "0", C, C, C, C, F, F, F, F, F}},
        {"SQLSetPos", [](Statement& s) { return s.SQLSetPos(1, SQL_POSITION, SQL_LOCK_NO_CHANGE); },
         {F, F, F, C, C, "E:HY109", "E:HY109", F, F, F, F, F}},
        {"SQLSetStmtAttr(CURSOR_TYPE)",
         [](Statement& s) {
             // An integer attribute travels in the pointer argument itself, not behind it. The
             // refusals depend on the attribute and not on the value: HY011 once prepared, 24000
             // once executed.
             return s.SQLSetStmtAttrW(SQL_ATTR_CURSOR_TYPE,
                                      reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
         },
         {"0", "E:HY011", "E:HY011", C, C, C, C, F, F, F, "E:HY011", "E:HY011"}},
        {"SQLSetStmtAttr(QUERY_TIMEOUT)",
         [](Statement& s) {
             return s.SQLSetStmtAttrW(SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
         },
         {"0", "0", "0", "0", "0", "0", "0", F, F, F, F, F}},
        {"SQLTables",
         [](Statement& s) {
             // Four default-constructed arguments, for catalog, schema, table and type. A catalog
             // function counts as an execution: it opens a cursor in S5 and is refused while one
             // is open.
             const std::vector<Talvik::Support::Variant> arguments(4);
             return s.ExecuteCatalogFunction(Talvik::ODBC::CATALOG_TABLES, arguments);
         },
         {"0>S5", "0>S5", "0>S5", "0>S5", C, C, C, F, F, F, F, F}},
    };
}

TEST_F(StatementStateTableTest, EveryFunctionInEveryState)
{
    // In the order of Function::outcomes, so that one index serves both arrays.
    const char* const states[] = {"S1", "S2", "S3", "S4", "S5", "S6",
                                  "S7", "S8", "S9", "S10", "S11", "S12"};
    for (const Function& function : Functions()) {
        for (int index = 0; index < 12; ++index) {
            const std::string before = states[index];
            // A new statement for every pair, so that no call sees bindings, attributes or cursors
            // left by the one before.
            Statement* statement = InState(before);
            const SQLRETURN code = function.call(*statement);
            EXPECT_EQ(function.outcomes[index], Outcome(*statement, before, code))
                << function.name << " in " << before;
            const std::string after = StateName(*statement);
            // The expected counts follow from the state after the call. SQLCancel in S5 ends in
            // S1, so no cursor may remain; SQLParamData in S10 ends in S4, so the need-data count
            // must be back at 0.
            const bool cursor = after == "S5" || after == "S6" || after == "S7";
            const bool needData = after == "S8" || after == "S9" || after == "S10";
            EXPECT_EQ(cursor, m_connection->HasOpenCursors()) << function.name << " in " << before;
            EXPECT_EQ(needData ? 1u : 0u, NeedDataCount()) << function.name << " in " << before;
            if (after == "S11" || after == "S12")
                statement->TransitionState(new Talvik::ODBC::StatementState1(statement));
            FreeStatement(statement);
            // Takes the freed statement off the fixture's list. This works because InState() makes
            // one statement and nothing is created in between, so the last entry is the one just
            // freed.
            m_statements.pop_back();
            // Freeing must undo what the state had counted. A count left behind would also spoil
            // the checks of the next pair.
            EXPECT_FALSE(m_connection->HasOpenCursors());
            EXPECT_EQ(0u, NeedDataCount());
        }
    }
}

// With the trace on, every refusal of the need-data and the asynchronous
// states traces its throw with the call stack, once.
TEST_F(StatementStateTableTest, EveryRefusalTracesItsThrow)
{
    const char* const states[] = {"S8", "S9", "S10", "S11", "S12"};
    int refusals = 0;
    for (const Function& function : Functions()) {
        for (int index = 0; index < 5; ++index) {
            // Column 7 + index matches states[index]: 0 is S8 and 4 is S12. The std::string makes
            // this a comparison of text and not of pointers. Successes and other refusals, such as
            // HY011 in S11, are passed over.
            if (std::string("E:HY010") != function.outcomes[7 + index])
                continue;
            const std::string before = states[index];
            Statement* statement = InState(before);
            std::string text;
            {
                // The capture begins after InState(), so that the set-up adds nothing to the text,
                // and the text is read before the capture ends with this block.
                plenth_test::TraceCapture trace;
                EXPECT_EQ(SQL_ERROR, function.call(*statement));
                text = trace.Text();
            }
            // If nothing is found, npos + 1 wraps to 0 and the next search finds nothing either;
            // the first check and the stack trace check are then the ones that fail.
            const size_t throwing = text.find("Throwing: ");
            EXPECT_NE(std::string::npos, throwing) << function.name << " in " << before << ":\n" << text;
            EXPECT_EQ(std::string::npos, text.find("Throwing: ", throwing + 1))
                << function.name << " in " << before << ":\n" << text;
            EXPECT_NE(std::string::npos, text.find("Current stack trace:", throwing))
                << function.name << " in " << before;
            ++refusals;
            if (before == "S11" || before == "S12")
                statement->TransitionState(new Talvik::ODBC::StatementState1(statement));
            FreeStatement(statement);
            m_statements.pop_back();
        }
    }
    // Without this the test would pass with nothing checked if no row matched the refusal's text.
    EXPECT_LT(0, refusals);
}

// After a call that a driver manager may take for the cursor's end: a
// refused SQLExecute, SQLPrepare or catalog function keeps the cursor (its
// rows are all on the client here) and lets the next execution through; the
// end of a transaction closes it, and one SQLCloseCursor still succeeds. A
// refused SQLExecDirect changes nothing.
TEST_F(StatementStateTableTest, ACallADriverManagerTakesForTheCursorsEndLeavesItRecoverable)
{
    for (const Function& function : Functions()) {
        const std::string name = function.name;
        // Rows are chosen by the table's names. A row renamed there would be skipped here without
        // a failure, so both places must change together.
        const bool refused = name == "SQLExecute" || name == "SQLPrepare" || name == "SQLTables";
        if (!refused && name != "EndTransaction" && name != "SQLExecDirect")
            continue;
        Statement* statement = InState("S5");
        // The return code is left to the table test; what counts here is what the statement can
        // still do afterwards.
        function.call(*statement);
        if (name == "EndTransaction") {
            EXPECT_EQ("S1", StateName(*statement));
            EXPECT_FALSE(m_connection->HasOpenCursors());
            // A new statement in S1 refuses SQLCloseCursor with 24000. After the transaction
            // closed a cursor, one such call is accepted, and the second is refused as usual.
            EXPECT_EQ(SQL_SUCCESS, statement->SQLCloseCursor());
            EXPECT_EQ("E:24000", Outcome(*statement, "S1", statement->SQLCloseCursor()));
            EXPECT_EQ("0>S5", Outcome(*statement, "S1", ExecDirect(*statement, "SELECT")));
        } else {
            EXPECT_EQ("S5", StateName(*statement)) << name;
            EXPECT_TRUE(m_connection->HasOpenCursors()) << name;
            // "0" without ">S5" means that the execution succeeded and the statement is in S5
            // again. After a refused SQLExecDirect no such allowance exists, and the open cursor
            // still gives 24000.
            EXPECT_EQ(refused ? "0" : "E:24000", Outcome(*statement, "S5", ExecDirect(*statement, "SELECT")))
                << name;
            EXPECT_EQ("0>S1", Outcome(*statement, "S5", statement->SQLCloseCursor())) << name;
        }
        // Closes the cursor that the last execution of the transaction branch opened; in the other
        // branch the statement is already in S1 and the call has nothing to do.
        EXPECT_EQ(SQL_SUCCESS, statement->SQLFreeStmt(SQL_CLOSE));
        FreeStatement(statement);
        m_statements.pop_back();
    }
}

}  // namespace
}  // namespace odbctest
