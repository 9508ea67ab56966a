// Result sets by fetch mode over PostgreSQL 15 (behind the start-up gateway):
// rows walked whole, copied, streamed one by one and fetched in cursor
// blocks, row limits, later results, cancel and cursor close; the statements
// the session sends are read from its trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "IColumn.h"
#include "IColumns.h"
#include "PGOParametericResultT.h"
#include "PGOResults.h"
#include "ResultSetTestUtil.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::DSI::DSI_DIR_NEXT;

namespace {

// What the session sends while it is recorded.
class Trace {
public:
    explicit Trace(pg_conn* in_conn) : m_conn(in_conn), m_file(open_memstream(&m_buffer, &m_size))
    {
        PQtrace(m_conn, m_file);
    }
    ~Trace()
    {
        Stop();
        free(m_buffer);
    }
    std::string Stop()
    {
        if (m_file) {
            PQuntrace(m_conn);
            fclose(m_file);
            m_file = nullptr;
            m_text.assign(m_buffer, m_size);
        }
        return m_text;
    }
    // How often the text was sent as a whole query message.
    size_t Count(const std::string& in_sql)
    {
        const std::string text = Stop();
        const std::string needle = "To backend> \"" + in_sql + "\"\n";
        size_t count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++count;
        return count;
    }

private:
    pg_conn* m_conn;
    char* m_buffer = nullptr;
    size_t m_size = 0;
    FILE* m_file;
    std::string m_text;
};

class PGOFetchModeServerTest : public clienttest::ResultSetServerTest {
protected:
    std::unique_ptr<PGOClient> Open() { return ResultSetServerTest::Open(m_factory); }
    // The call raises the server's error in_state.
    template <class Call>
    static void ExpectServerError(Call in_call, const char* in_state, const char* in_silently)
    {
        try {
            in_call();
            ADD_FAILURE() << in_silently;
        } catch (const Talvik::Support::ErrorException& e) {
            ASSERT_TRUE(e.HasCustomState());
            EXPECT_EQ(in_state, std::string(e.GetCustomState().c_str()));
        }
    }
    // Autocommit off, the application's transaction begun.
    std::unique_ptr<PGOClient> OpenManualCommit()
    {
        std::unique_ptr<PGOClient> client = Open();
        client->SetAutocommit(false);
        client->BeginApplicationTransaction();
        return client;
    }

    PGOResultSet* Start(PGOClient& in_client, PGOResults& io_results, const std::string& in_sql,
                        int in_number)
    {
        return clienttest::StartResults(in_client, io_results, in_sql, in_number);
    }
    // What the executor does when the statement's cursor is closed: a stream
    // still running is cancelled, the rest drained, the turn given back.
    static void CloseStatement(PGOClient& in_client, PGOResults& io_results, int in_number)
    {
        io_results.CancelStreaming();
        in_client.DiscardPendingResults(in_number);
        in_client.FinishExecution(in_number);
    }
    // The whole text of a character cell of the current row; "NULL" for NULL.
    static std::string Cell(PGOResultSet& in_set, uint16_t in_column)
    {
        Talvik::Support::SqlDataFactory factory;
        std::unique_ptr<Talvik::Support::SqlData> data(factory.CreateNewSqlData(
            in_set.GetSelectColumns()->GetColumn(in_column)->GetMetadata()));
        in_set.RetrieveData(in_column, data.get(), 0, -1);
        if (data->IsNull())
            return "NULL";
        return std::string(static_cast<const char*>(data->GetBuffer()), data->GetLength());
    }
    // Moves until the end; the cells of column 0 row by row.
    static std::vector<std::string> Walk(PGOResultSet& in_set)
    {
        std::vector<std::string> cells;
        while (in_set.Move(DSI_DIR_NEXT, 0))
            cells.push_back(Cell(in_set, 0));
        return cells;
    }
    static std::vector<std::string> Numbers(int in_from, int in_to)
    {
        return clienttest::NumberTexts(in_from, in_to);
    }
    // True when another execution can take the turn at once (a turn held by
    // this thread refuses it).
    bool TurnIsFree(PGOClient& in_client)
    {
        try {
            in_client.CheckForValidExecutionNumber(++m_number);
        } catch (const Talvik::Support::ErrorException&) {
            return false;
        }
        in_client.FinishExecution(m_number);
        return true;
    }
    std::string Scalar(PGOClient& in_client, const std::string& in_sql)
    {
        pg_result* result = PQexec(in_client.GetPGConn(), in_sql.c_str());
        const std::string value = PQntuples(result) ? PQgetvalue(result, 0, 0) : "";
        PQclear(result);
        return value;
    }

    PGOResultSetFactory m_factory;
};

}  // namespace

TEST_F(PGOFetchModeServerTest, WholeResultWithRowLimitReadsLaterResultsUnderTheLimit)
{
    auto client = Open();
    client->SetMaxRows(10);
    const int number = ++m_number;
    PGOResults results(number);
    PGOResultSet* set = Start(*client, results,
                              "SELECT x::text FROM generate_series(1, 100) x;"
                              " SELECT y::text FROM generate_series(1, 20) y",
                              number);
    client->SetMaxRows(0);
    ASSERT_TRUE(set);
    EXPECT_EQ(Numbers(1, 10), Walk(*set));
    // The later result waits in the list, made under the same limit; the
    // client's limit is back at 0.
    EXPECT_EQ(0u, client->GetMaxRows());
    EXPECT_FALSE(set->Move(DSI_DIR_NEXT, 0));
    EXPECT_FALSE(TurnIsFree(*client));
    ASSERT_TRUE(results.Next());
    auto* second = static_cast<PGOResultSet*>(results.GetCurrentResult());
    EXPECT_EQ(Numbers(1, 10), Walk(*second));
    EXPECT_FALSE(results.Next());
    EXPECT_TRUE(TurnIsFree(*client));
}

TEST_F(PGOFetchModeServerTest, WholeResultWithoutLimitEndsAndFinishesTheExecution)
{
    auto client = Open();
    const int number = ++m_number;
    PGOResults results(number);
    PGOResultSet* set = Start(*client, results,
                              "SELECT CASE WHEN x = 2 THEN NULL ELSE x::text END"
                              " FROM generate_series(1, 3) x; CREATE TEMP TABLE fm_t (a int)",
                              number);
    ASSERT_TRUE(set);
    EXPECT_EQ((std::vector<std::string>{"1", "NULL", "3"}), Walk(*set));
    // Only a row count followed: it is listed and the turn is given back.
    EXPECT_EQ(2u, results.GetResultsCount());
    EXPECT_TRUE(TurnIsFree(*client));
    EXPECT_FALSE(set->Move(DSI_DIR_NEXT, 0));
    EXPECT_EQ(2u, results.GetResultsCount());
    Talvik::Support::SqlDataFactory factory;
    std::unique_ptr<Talvik::Support::SqlData> data(
        factory.CreateNewSqlData(set->GetSelectColumns()->GetColumn(0)->GetMetadata()));
    EXPECT_THROW(set->RetrieveData(0, data.get(), 0, -1), Talvik::Support::ErrorException);
    EXPECT_THROW(set->RetrieveData(1, data.get(), 0, -1), Talvik::Support::ErrorException);
}

TEST_F(PGOFetchModeServerTest, CopiedRowsOutliveTheServerResultAndNeverReadOn)
{
    m_settings.m_useMultipleStatements = true;
    auto client = Open();
    const int number = ++m_number;
    PGOResults results(number);
    PGOResultSet* set = Start(*client, results, "SELECT 'a' UNION ALL SELECT NULL UNION ALL SELECT 'c'; SELECT 1", number);
    ASSERT_TRUE(set);
    // The next server result replaces (frees) the one the rows came from.
    std::unique_ptr<IPGOResultSet> next(client->GetNextResult(number));
    ASSERT_TRUE(next);
    EXPECT_EQ((std::vector<std::string>{"a", "NULL", "c"}), Walk(*set));
    EXPECT_EQ(1u, results.GetResultsCount());
    // Its last row taken and nothing left on the wire, the statement gives
    // the turn back.
    EXPECT_TRUE(TurnIsFree(*client));

    // A limit of 2 stops the copied rows.
    client->SetMaxRows(2);
    const int limited = ++m_number;
    PGOResults second(limited);
    PGOResultSet* two = Start(*client, second, "SELECT generate_series(1, 5)::text", limited);
    client->SetMaxRows(0);
    ASSERT_TRUE(two);
    EXPECT_EQ(Numbers(1, 2), Walk(*two));
    client->FinishExecution(limited);
}

TEST_F(PGOFetchModeServerTest, SingleRowLimitDropsTheRestBeforeTheLaterResults)
{
    m_settings.m_singleRowMode = true;
    auto client = Open();
    client->SetMaxRows(2);
    const int number = ++m_number;
    PGOResults results(number);
    PGOResultSet* set = Start(*client, results,
                              "SELECT generate_series(1, 5)::text; SELECT 'after'", number);
    client->SetMaxRows(0);
    ASSERT_TRUE(set);
    EXPECT_EQ(Numbers(1, 2), Walk(*set));
    EXPECT_FALSE(set->Move(DSI_DIR_NEXT, 0));
    ASSERT_TRUE(results.Next());
    auto* second = static_cast<PGOResultSet*>(results.GetCurrentResult());
    EXPECT_EQ((std::vector<std::string>{"after"}), Walk(*second));
    EXPECT_TRUE(TurnIsFree(*client));
    // The session is in step: the next query reads its own rows.
    EXPECT_EQ("7", Scalar(*client, "SELECT 7"));
}

TEST_F(PGOFetchModeServerTest, SingleRowLimitKeepsTheTurnWhileRowsPastItAreDue)
{
    m_settings.m_singleRowMode = true;
    auto client = Open();
    client->SetMaxRows(2);
    const int number = ++m_number;
    PGOResults results(number);
    // Rows past the limit: the first fill the server's send buffer, the last
    // one sleeps for half a minute.
    PGOResultSet* set = Start(*client, results,
                              "SELECT x::text, repeat('x', 20000),"
                              " pg_sleep(CASE WHEN x = 5 THEN 30 ELSE 0 END)"
                              " FROM generate_series(1, 5) x",
                              number);
    client->SetMaxRows(0);
    ASSERT_TRUE(set);
    ASSERT_TRUE(set->Move(DSI_DIR_NEXT, 0));
    ASSERT_TRUE(set->Move(DSI_DIR_NEXT, 0));
    // The last row the limit lets through is taken, but the server still
    // owes rows: the statement keeps the turn, and its row stays readable.
    EXPECT_FALSE(TurnIsFree(*client));
    EXPECT_EQ("2", Cell(*set, 0));
    // Closing the cursor leaves the rows to the statement's close, which
    // cancels them.
    set->CloseCursor();
    EXPECT_FALSE(TurnIsFree(*client));
    CloseStatement(*client, results, number);
    EXPECT_FALSE(set->Move(DSI_DIR_NEXT, 0));
    EXPECT_TRUE(TurnIsFree(*client));
    // The session is in step: the next query reads its own rows.
    EXPECT_EQ("8", Scalar(*client, "SELECT 8"));
}

TEST_F(PGOFetchModeServerTest, ClosingAnUnfinishedSingleRowResultCancelsTheQuery)
{
    m_settings.m_singleRowMode = true;
    auto client = Open();
    const int number = ++m_number;
    PGOResults results(number);
    // The first rows fill the server's send buffer, so they arrive while the
    // third one sleeps for half a minute.
    PGOResultSet* set = Start(*client, results,
                              "SELECT x::text, repeat('x', 20000),"
                              " pg_sleep(CASE WHEN x = 3 THEN 30 ELSE 0 END)"
                              " FROM generate_series(1, 3) x",
                              number);
    ASSERT_TRUE(set);
    ASSERT_TRUE(set->Move(DSI_DIR_NEXT, 0));
    EXPECT_EQ("1", Cell(*set, 0));
    set->CloseCursor();
    CloseStatement(*client, results, number);
    EXPECT_STREQ("57014", PQsqlState(client->GetPGConn()));
    EXPECT_FALSE(set->Move(DSI_DIR_NEXT, 0));
    EXPECT_TRUE(TurnIsFree(*client));
    EXPECT_EQ("8", Scalar(*client, "SELECT 8"));
}

class DeclareFetchTest : public PGOFetchModeServerTest {
protected:
    // Declares the cursor, inside a transaction of its own unless the
    // session has one, and returns the result of its first block, as the
    // executor leaves it.
    PGOResultSet* Declare(PGOClient& in_client, PGOResults& io_results, const std::string& in_query,
                          int in_number)
    {
        in_client.SetDeclareFetch(true, in_number);
        in_client.SetCursorName(m_cursor, in_number);
        if (in_client.BeginOwnTransaction(in_number))
            in_client.ExecuteDirect("begin;", in_number, true);
        // Sent as the driver sends a declaration: a begin still due goes in
        // front of it.
        in_client.ExecuteDirect("declare \"fm\"\"c\" cursor with hold for " + in_query, PGOClient::ParameterSources(),
                                in_number);
        in_client.DiscardPendingResults(in_number);
        return Start(in_client, io_results, "fetch 100 in \"fm\"\"c\"", in_number);
    }
    void SetUp() override
    {
        PGOFetchModeServerTest::SetUp();
        m_settings.m_cacheSize = 100;
    }
    const std::string m_cursor = "fm\"c";
};

TEST_F(DeclareFetchTest, BlocksOfTheCacheSizeThenCloseWithCommit)
{
    struct Case {
        int rows;
        size_t fetches;  // "fetch" statements after the first block
    };
    for (const Case& c : {Case{250, 2}, Case{200, 2}, Case{100, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.rows);
        auto client = Open();
        const int number = ++m_number;
        PGOResults results(number);
        PGOResultSet* set = Declare(*client, results,
                                    "SELECT generate_series(1, " + std::to_string(c.rows) + ")::text",
                                    number);
        ASSERT_TRUE(set);
        Trace trace(client->GetPGConn());
        EXPECT_EQ(Numbers(1, c.rows), Walk(*set));
        // Closed once: a second close sends nothing.
        set->CloseCursor();
        EXPECT_EQ(c.fetches, trace.Count("fetch 100 in \"fm\"\"c\""));
        EXPECT_EQ(1u, trace.Count("close \"fm\"\"c\";commit;"));
        EXPECT_EQ(PQTRANS_IDLE, PQtransactionStatus(client->GetPGConn()));
        EXPECT_EQ("0", Scalar(*client, "SELECT count(*) FROM pg_cursors"));
        EXPECT_TRUE(TurnIsFree(*client));
        EXPECT_FALSE(set->Move(DSI_DIR_NEXT, 0));
    }
}

TEST_F(DeclareFetchTest, RowLimitAndEarlyCloseEndTheCursor)
{
    auto client = Open();
    client->SetMaxRows(150);
    const int number = ++m_number;
    PGOResults results(number);
    PGOResultSet* set = Declare(*client, results, "SELECT generate_series(1, 300)::text", number);
    client->SetMaxRows(0);
    ASSERT_TRUE(set);
    Trace trace(client->GetPGConn());
    EXPECT_EQ(Numbers(1, 150), Walk(*set));
    EXPECT_EQ(1u, trace.Count("close \"fm\"\"c\";commit;"));
    EXPECT_EQ(PQTRANS_IDLE, PQtransactionStatus(client->GetPGConn()));

    // Inside the application's transaction the close leaves it open.
    client->SetAutocommit(false);
    client->BeginApplicationTransaction();
    const int again = ++m_number;
    PGOResults second(again);
    PGOResultSet* early = Declare(*client, second, "SELECT generate_series(1, 300)::text", again);
    ASSERT_TRUE(early);
    ASSERT_TRUE(early->Move(DSI_DIR_NEXT, 0));
    Trace closing(client->GetPGConn());
    early->CloseCursor();
    early->CloseCursor();
    EXPECT_EQ(1u, closing.Count("close \"fm\"\"c\";"));
    EXPECT_EQ(PQTRANS_INTRANS, PQtransactionStatus(client->GetPGConn()));
    EXPECT_EQ(PGOClient::TransactionState::APPLICATION, client->GetTransactionState());
    client->EndApplicationTransaction(false);
    EXPECT_EQ(PQTRANS_IDLE, PQtransactionStatus(client->GetPGConn()));
    EXPECT_EQ(PGOClient::TransactionState::NONE, client->GetTransactionState());
}

TEST_F(DeclareFetchTest, AFailingBlockFetchRaisesTheServerErrorAfterEndingTheTransaction)
{
    auto client = Open();
    const int number = ++m_number;
    PGOResults results(number);
    PGOResultSet* set =
        Declare(*client, results, "SELECT (1 / (x - 150))::text FROM generate_series(1, 300) x", number);
    ASSERT_TRUE(set);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(set->Move(DSI_DIR_NEXT, 0));
    Trace trace(client->GetPGConn());
    ExpectServerError([&] { set->Move(DSI_DIR_NEXT, 0); }, "22012", "the failed fetch ended the rows silently");
    // The aborted block is ended with the driver's rollback text.
    EXPECT_EQ(1u, trace.Count("ROLLBACK;"));
    EXPECT_EQ(PQTRANS_IDLE, PQtransactionStatus(client->GetPGConn()));
    EXPECT_TRUE(TurnIsFree(*client));
    EXPECT_FALSE(set->Move(DSI_DIR_NEXT, 0));
}

TEST_F(DeclareFetchTest, ClosingADescriptionSendsNothing)
{
    auto client = Open();
    const int number = ++m_number;
    client->SetDeclareFetch(true, number);
    client->SetCursorName(m_cursor, number);
    std::unique_ptr<IPGOResultSet> description(
        client->Prepare("SELECT $1::int4 AS a", {""}, "fm_describe", number));
    ASSERT_TRUE(description);
    Trace trace(client->GetPGConn());
    static_cast<PGOResultSet*>(description.get())->CloseCursor();
    EXPECT_EQ(std::string::npos, trace.Stop().find("close")) << trace.Stop();
    EXPECT_TRUE(TurnIsFree(*client));
}

// A rollback for the cursor's holder (SQLEndTran acting for it inside the
// application's transaction, which the rollback would drop the cursor with)
// reads the cursor's rest ahead in its blocks, sixteen fetches to a round
// trip, and closes it: the cursor then gives every row in order and sends
// nothing more.
TEST_F(DeclareFetchTest, ARollbackForTheHolderReadsTheRestAheadFirst)
{
    struct Case {
        int rows;
        int walked;    // before the rollback
        size_t trips;  // of sixteen fetches
    };
    for (const Case& c : {Case{250, 1, 1}, Case{250, 100, 1}, Case{200, 150, 1}, Case{100, 100, 1},
                          Case{50, 10, 1}, Case{1700, 1, 2}, Case{3300, 1, 3}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.walked) + " walked");
        auto client = OpenManualCommit();
        const int number = ++m_number;
        PGOResults results(number);
        PGOResultSet* set =
            Declare(*client, results, "SELECT generate_series(1, " + std::to_string(c.rows) + ")::text", number);
        ASSERT_TRUE(set);
        std::vector<std::string> cells;
        for (int i = 0; i < c.walked; ++i) {
            ASSERT_TRUE(set->Move(DSI_DIR_NEXT, 0));
            cells.push_back(Cell(*set, 0));
        }
        std::string fetches;
        for (int i = 0; i < 16; ++i)
            fetches += "fetch 100 in \"fm\"\"c\";";
        Trace trace(client->GetPGConn());
        client->ActForHolder(true);
        client->EndApplicationTransaction(false);
        client->ActForHolder(false);
        EXPECT_EQ(PGOClient::TransactionState::NONE, client->GetTransactionState());
        EXPECT_EQ(c.trips, trace.Count(fetches));
        EXPECT_EQ(1u, trace.Count("close \"fm\"\"c\";"));
        EXPECT_EQ(1u, trace.Count("ROLLBACK;"));
        Trace walking(client->GetPGConn());
        const std::vector<std::string> rest = Walk(*set);
        cells.insert(cells.end(), rest.begin(), rest.end());
        EXPECT_EQ(Numbers(1, c.rows), cells);
        set->CloseCursor();
        EXPECT_EQ(std::string::npos, walking.Stop().find("To backend>")) << walking.Stop();
        EXPECT_TRUE(TurnIsFree(*client));
        EXPECT_EQ("0", Scalar(*client, "SELECT count(*) FROM pg_cursors"));
    }
}

// In a transaction that had already failed the rest cannot be read before
// the rollback drops it: the rows of the current block still come, then the
// fetch that needs the lost rows answers 24000, the cursor closed.
TEST_F(DeclareFetchTest, ARestTheRollbackDroppedUnreadAnswersInvalidCursorState)
{
    auto client = OpenManualCommit();
    const int number = ++m_number;
    PGOResults results(number);
    PGOResultSet* set = Declare(*client, results, "SELECT generate_series(1, 250)::text", number);
    ASSERT_TRUE(set);
    ASSERT_TRUE(set->Move(DSI_DIR_NEXT, 0));
    client->ActForHolder(true);
    EXPECT_THROW(client->ExecuteTransaction("SELECT 1 / 0"), Talvik::Support::ErrorException);
    EXPECT_EQ(PGOClient::TransactionState::FAILED, client->GetTransactionState());
    client->EndApplicationTransaction(false);
    client->ActForHolder(false);
    EXPECT_EQ(PQTRANS_IDLE, PQtransactionStatus(client->GetPGConn()));
    for (int i = 2; i <= 100; ++i) {
        ASSERT_TRUE(set->Move(DSI_DIR_NEXT, 0));
        EXPECT_EQ(std::to_string(i), Cell(*set, 0));
    }
    try {
        set->Move(DSI_DIR_NEXT, 0);
        ADD_FAILURE() << "the lost rows ended the cursor silently";
    } catch (const Talvik::Support::ErrorException& e) {
        EXPECT_EQ(Talvik::Support::DIAG_INVALID_CURSOR_STATE, e.GetStateKey());
        EXPECT_EQ("PGOCursorLostInRollback", e.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8));
    }
    EXPECT_TRUE(TurnIsFree(*client));
    EXPECT_FALSE(set->Move(DSI_DIR_NEXT, 0));
    EXPECT_EQ("0", Scalar(*client, "SELECT count(*) FROM pg_cursors"));
}

// A rest that fails at the end: the rollback's read keeps the blocks
// before the failing one, and the cursor raises the failure after them with
// nothing more sent, as with no end; a commit (the application's, or the
// one of the cursor's own transaction when autocommit goes off) fails as the
// server runs the cursor to its end, and closes it: after its block the
// cursor answers 24000 in the driver's words, not the server's missing
// cursor.
TEST_F(DeclareFetchTest, ARestFailingAtTheEndRaisesItsFailureOrTheClosedCursorAfterTheBlock)
{
    enum End { ROLLBACK, COMMIT, AUTOCOMMIT_OFF };
    for (const End end : {ROLLBACK, COMMIT, AUTOCOMMIT_OFF}) {
        SCOPED_TRACE(end == ROLLBACK ? "rollback" : end == COMMIT ? "commit" : "autocommit off");
        const bool commit = end != ROLLBACK;
        auto client = end == AUTOCOMMIT_OFF ? Open() : OpenManualCommit();
        const int number = ++m_number;
        PGOResults results(number);
        PGOResultSet* set =
            Declare(*client, results, "SELECT (10000 / (x - 250))::text FROM generate_series(1, 400) x", number);
        ASSERT_TRUE(set);
        ASSERT_TRUE(set->Move(DSI_DIR_NEXT, 0));
        client->ActForHolder(true);
        if (end == ROLLBACK)
            client->EndApplicationTransaction(false);
        else
            ExpectServerError(
                [&] {
                    if (end == COMMIT)
                        client->EndApplicationTransaction(true);
                    else
                        client->SetAutocommit(false);
                },
                "22012", "the commit of the failing cursor succeeded");
        client->ActForHolder(false);
        EXPECT_EQ(PGOClient::TransactionState::NONE, client->GetTransactionState());
        Trace trace(client->GetPGConn());
        for (int x = 2; x <= (commit ? 100 : 200); ++x) {
            ASSERT_TRUE(set->Move(DSI_DIR_NEXT, 0));
            EXPECT_EQ(std::to_string(10000 / (x - 250)), Cell(*set, 0));
        }
        if (!commit) {
            ExpectServerError([&] { set->Move(DSI_DIR_NEXT, 0); }, "22012", "the cursor ended silently");
        } else {
            try {
                set->Move(DSI_DIR_NEXT, 0);
                ADD_FAILURE() << "the closed cursor ended silently";
            } catch (const Talvik::Support::ErrorException& e) {
                EXPECT_EQ(Talvik::Support::DIAG_INVALID_CURSOR_STATE, e.GetStateKey());
                EXPECT_EQ("PGOCursorClosedByCommit",
                          e.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8));
            }
        }
        EXPECT_EQ(std::string::npos, trace.Stop().find("To backend>")) << trace.Stop();
        EXPECT_TRUE(TurnIsFree(*client));
        EXPECT_FALSE(set->Move(DSI_DIR_NEXT, 0));
        EXPECT_EQ("0", Scalar(*client, "SELECT count(*) FROM pg_cursors"));
    }
}
