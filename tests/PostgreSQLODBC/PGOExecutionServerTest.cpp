// Sends, results, the turn across threads, transaction commands and cancel of
// the server session against PostgreSQL behind the start-up gateway.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ClientTestUtil.h"
#include "GatewayUtil.h"
#include "PGOClient.h"
#include "PGOParameterTexts.h"
#include "PGOResultSetInterface.h"
#include "StepHarness.h"
#include "StepUtilities.h"
#include "TestEnv.h"
#include "WaitBound.h"

using namespace Talvik::PostgreSQLODBC;
using clienttest::ExpectError;
using clienttest::Settings;

namespace {

// Reads what the session hands over at once: the first value, the row count
// and a description's parameter types.
struct RecordingResultSet : IPGOResultSet {
    RecordingResultSet(pg_result* in_result, bool in_describe, int in_number)
        : describe(in_describe), executionNumber(in_number)
    {
        status = PQresultStatus(in_result);
        if (PQntuples(in_result) > 0 && PQnfields(in_result) > 0)
            value = PQgetvalue(in_result, 0, 0);
        tuples = PQcmdTuples(in_result);
        for (int i = 0; i < PQnparams(in_result); ++i)
            paramOids.push_back(PQparamtype(in_result, i));
    }
    void AddRowCount(uint64_t in_rowCount) override { added += in_rowCount; }
    bool GetRowCount(uint64_t& io_rowCount) override
    {
        if (tuples.empty())
            return false;
        io_rowCount = std::strtoull(tuples.c_str(), nullptr, 10);
        return true;
    }
    int GetInputParamNum() override { return static_cast<int>(paramOids.size()); }
    Oid GetParamOid(int in_index) override { return paramOids.at(in_index); }

    bool describe;
    int executionNumber;
    ExecStatusType status;
    std::string value;
    std::string tuples;
    std::vector<Oid> paramOids;
    uint64_t added = 0;
};

struct RecordingFactory : IPGOResultSetFactory {
    IPGOResultSet* CreatePGOResultSet(PGOClient&, pg_result* in_result, Talvik::Support::ILogger*,
                                      bool in_describe, bool, int in_executionNumber,
                                      uint32_t) override
    {
        RecordingResultSet* set = new RecordingResultSet(in_result, in_describe, in_executionNumber);
        // A description is the result set's own.
        if (in_describe)
            PQclear(in_result);
        return set;
    }
};

RecordingResultSet* Recorded(IPGOResultSet* in_set) { return static_cast<RecordingResultSet*>(in_set); }

class PGOExecutionServerTest : public clienttest::GatewayTest {
protected:

    void SetUp() override
    {
        m_settings = Settings("127.0.0.1", s_port, "scram_user", "scram_user_pw");
    }
    std::unique_ptr<PGOClient> Open()
    {
        std::unique_ptr<PGOClient> client(new PGOClient(m_settings, nullptr, nullptr));
        client->SetResultSetFactory(&m_factory);
        return client;
    }
    // The single value of the next result, read under the execution number.
    static std::string NextValue(PGOClient& in_client, int in_number)
    {
        std::unique_ptr<IPGOResultSet> set(in_client.GetNextResult(in_number));
        return set ? Recorded(set.get())->value : "<none>";
    }

    PGOSettings m_settings;
    RecordingFactory m_factory;
};

}  // namespace

TEST_F(PGOExecutionServerTest, PreparedTextsTravelUnchanged)
{
    auto client = Open();
    std::unique_ptr<IPGOResultSet> description(
        client->Prepare("SELECT $1::text || '|' || $2::text", {"", ""}, "s1", 1));
    ASSERT_TRUE(description);
    EXPECT_TRUE(Recorded(description.get())->describe);
    EXPECT_EQ((std::vector<Oid>{25, 25}), Recorded(description.get())->paramOids);
    // Every text as it is: a lone backslash too.
    struct Case {
        std::string first, second, expected;
    };
    const std::vector<Case> cases = {{"\\", "x", "\\|x"},
                                     {"\\\\", "O'Brien", "\\\\|O'Brien"},
                                     {"a\\", "\\b", "a\\|\\b"},
                                     {"$1", "'; SELECT 1; --", "$1|'; SELECT 1; --"},
                                     {"", "gr\xc3\xbcn", "|gr\xc3\xbcn"}};
    for (const Case& c : cases) {
        client->ExecutePrepared({c.first, c.second}, "s1", 1);
        EXPECT_EQ(c.expected, NextValue(*client, 1)) << c.first;
        EXPECT_EQ("<none>", NextValue(*client, 1));
    }
    EXPECT_EQ(1, client->ClosePreparedStatement("s1", 1));
    client->FinishExecution(1);
    // Without texts the statement is prepared and not described.
    EXPECT_EQ(nullptr, client->Prepare("SELECT 1", std::vector<std::string>(), "s2", 2));
    client->FinishExecution(2);
}

TEST_F(PGOExecutionServerTest, ServerErrorFreesTheTurnAndTheSessionStaysUsable)
{
    auto client = Open();
    ExpectError([&] { client->Prepare("SELEC 1", {"x"}, "bad", 3); }, "PGOExecuteError", "42601",
                "[SQLState 42601] ");
    // The turn is free: the same thread takes it with another number at once.
    client->CheckForValidExecutionNumber(4);
    client->ExecutePrepared(std::vector<std::string>(), "missing", 4);
    ExpectError([&] { client->GetNextResult(4); }, "PGOExecuteError", "26000", "[SQLState 26000] ");
    client->CheckForValidExecutionNumber(5);
    std::unique_ptr<IPGOResultSet> set(client->ExecuteDirect("SELECT 42", 5, false));
    ASSERT_TRUE(set);
    EXPECT_EQ("42", Recorded(set.get())->value);
    EXPECT_EQ("<none>", NextValue(*client, 5));
    client->FinishExecution(5);
}

TEST_F(PGOExecutionServerTest, DiscardFlagAndRowCounts)
{
    auto client = Open();
    // A failure with the discard flag (or without it) gives null and no error.
    EXPECT_EQ(nullptr, client->ExecuteDirect("SELECT 1/0", 1, true));
    EXPECT_EQ(nullptr, client->ExecuteDirect("SELECT 1/0", 1, false));
    EXPECT_EQ(nullptr, client->ExecuteDirect("SELECT 1; SELECT 2", 1, true));
    std::unique_ptr<IPGOResultSet> first(
        client->ExecuteDirect("SELECT 1 UNION SELECT 2; SELECT generate_series(1, 5)", 1, false));
    ASSERT_TRUE(first);
    uint64_t count = 0;
    first->GetRowCount(count);
    EXPECT_EQ(2u, count);
    client->AddNextResultRowCount(first.get(), 1);
    EXPECT_EQ(5u, Recorded(first.get())->added);
    client->AddNextResultRowCount(first.get(), 1);  // no result left: nothing added
    EXPECT_EQ(5u, Recorded(first.get())->added);
    client->FinishExecution(1);
}

TEST_F(PGOExecutionServerTest, TurnGivenBackWithResultsLeftIsDrainedByItsNumber)
{
    auto client = Open();
    // Read to the end: nothing is left, the drain of the given-back number
    // finds nothing to do.
    std::unique_ptr<IPGOResultSet> whole(client->ExecuteDirect("SELECT 1", 1, false));
    ASSERT_TRUE(whole);
    EXPECT_EQ("<none>", NextValue(*client, 1));
    client->FinishExecution(1);
    client->DiscardPendingResults(1);
    // Given back with a later result still on the wire: the drain reads it,
    // so the next number's command is the next one answered.
    std::unique_ptr<IPGOResultSet> first(
        client->ExecuteDirect("SELECT 'first'; SELECT 'left'", 2, false));
    ASSERT_TRUE(first);
    EXPECT_EQ("first", Recorded(first.get())->value);
    client->FinishExecution(2);
    client->DiscardPendingResults(2);
    std::unique_ptr<IPGOResultSet> next(client->ExecuteDirect("SELECT 'next'", 3, false));
    ASSERT_TRUE(next);
    EXPECT_EQ("next", Recorded(next.get())->value);
    EXPECT_EQ("<none>", NextValue(*client, 3));
    client->FinishExecution(3);
}

TEST_F(PGOExecutionServerTest, SingleRowMode)
{
    m_settings.m_singleRowMode = true;
    auto client = Open();
    EXPECT_EQ(nullptr, client->Prepare("SELECT generate_series(1, 3)", std::vector<std::string>(), "rows", 1));
    client->ExecutePrepared(std::vector<std::string>(), "rows", 1);
    pg_result* row = nullptr;
    for (const char* expected : {"1", "2", "3"}) {
        ASSERT_TRUE(client->MoveToNextRow(row, 1));
        ASSERT_NE(nullptr, row);
        EXPECT_STREQ(expected, PQgetvalue(row, 0, 0));
    }
    EXPECT_FALSE(client->MoveToNextRow(row, 1));
    EXPECT_EQ(nullptr, row);
    pg_result* untouched = reinterpret_cast<pg_result*>(&row);
    EXPECT_FALSE(client->MoveToNextRow(untouched, 1));
    EXPECT_EQ(reinterpret_cast<pg_result*>(&row), untouched);
    client->FinishExecution(1);
}

TEST_F(PGOExecutionServerTest, TransactionCommands)
{
    auto client = Open();
    client->ExecuteTransaction("BEGIN;");
    client->ExecuteTransaction("CREATE TEMP TABLE tx(a int);");
    client->ExecuteTransaction("ROLLBACK;");
    ExpectError([&] { client->ExecuteTransaction("ROLLBAK;"); }, "PGOExecuteError", "42601",
                "[SQLState 42601] ");
    ExpectError([&] { client->ExecuteTransaction("SELECT * FROM tx;"); }, "PGOExecuteError",
                "42P01", "[SQLState 42P01] ");
    client->CheckForValidExecutionNumber(9);  // the turn is free
    client->FinishExecution(9);

    // On another thread a command waits for the holder, whose results stay
    // its own.
    client->ExecuteTransaction("BEGIN;");
    client->CheckForValidExecutionNumber(1);
    std::unique_ptr<IPGOResultSet> set(client->ExecuteDirect("SELECT 7; SELECT 8", 1, false));
    std::atomic<bool> committed(false);
    std::thread other([&] {
        client->ExecuteTransaction("COMMIT;");
        committed = true;
    });
    EXPECT_EQ("7", Recorded(set.get())->value);
    EXPECT_EQ("8", NextValue(*client, 1));
    EXPECT_FALSE(committed.load());
    EXPECT_EQ("<none>", NextValue(*client, 1));
    client->FinishExecution(1);
    other.join();
    EXPECT_TRUE(committed.load());
}

// The session's transaction after each event agrees with the server's own
// status, and an end is sent only for a transaction the application has.
TEST_F(PGOExecutionServerTest, TransactionStateFollowsEveryEvent)
{
    typedef PGOClient::TransactionState State;
    // DECLARE: a cursor declared as the executor declares one, its turn
    // kept; CLOSE: that cursor closed, its turn given back; CATALOG: a
    // prepared catalog statement (the text is its query) run to its end.
    enum Kind { AUTOCOMMIT_ON, AUTOCOMMIT_OFF, BEGIN, COMMIT, ROLLBACK, TEXT, DECLARE, CLOSE, CATALOG };
    struct Step {
        Kind kind;
        const char* text;
        State state;
        PGTransactionStatusType server;
    };
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Sequence> sequences = {
        {"a text that ends the transaction, autocommit off",
         {{AUTOCOMMIT_OFF, "", State::NONE, PQTRANS_IDLE},
          {BEGIN, "", State::DUE, PQTRANS_IDLE},
          {BEGIN, "", State::DUE, PQTRANS_IDLE},
          {TEXT, "commit", State::DUE, PQTRANS_IDLE},
          {TEXT, "select 1; rollback", State::DUE, PQTRANS_IDLE},
          {TEXT, "select 1", State::APPLICATION, PQTRANS_INTRANS},
          {ROLLBACK, "", State::NONE, PQTRANS_IDLE},
          {ROLLBACK, "", State::NONE, PQTRANS_IDLE},
          {BEGIN, "", State::DUE, PQTRANS_IDLE},
          {COMMIT, "", State::NONE, PQTRANS_IDLE},
          {COMMIT, "", State::NONE, PQTRANS_IDLE}}},
        {"the application's own block, autocommit on",
         {{TEXT, "begin", State::APPLICATION, PQTRANS_INTRANS},
          {TEXT, "select 1/0", State::FAILED, PQTRANS_INERROR},
          {TEXT, "rollback", State::NONE, PQTRANS_IDLE},
          {TEXT, "select 1", State::NONE, PQTRANS_IDLE}}},
        {"a savepoint after a failure, autocommit off",
         {{AUTOCOMMIT_OFF, "", State::NONE, PQTRANS_IDLE},
          {BEGIN, "", State::DUE, PQTRANS_IDLE},
          {TEXT, "savepoint s", State::APPLICATION, PQTRANS_INTRANS},
          {TEXT, "select 1/0", State::FAILED, PQTRANS_INERROR},
          {TEXT, "rollback to savepoint s", State::APPLICATION, PQTRANS_INTRANS},
          {COMMIT, "", State::NONE, PQTRANS_IDLE}}},
        {"a failed transaction committed, autocommit off",
         {{AUTOCOMMIT_OFF, "", State::NONE, PQTRANS_IDLE},
          {BEGIN, "", State::DUE, PQTRANS_IDLE},
          {TEXT, "select 1/0", State::FAILED, PQTRANS_INERROR},
          {COMMIT, "", State::NONE, PQTRANS_IDLE},
          {AUTOCOMMIT_ON, "", State::NONE, PQTRANS_IDLE}}},
        {"the text's block kept over autocommit switched off",
         {{TEXT, "begin", State::APPLICATION, PQTRANS_INTRANS},
          {AUTOCOMMIT_OFF, "", State::APPLICATION, PQTRANS_INTRANS},
          {COMMIT, "", State::NONE, PQTRANS_IDLE}}},
        {"a cursor's own block committed at the switch",
         {{DECLARE, "", State::CURSOR, PQTRANS_INTRANS},
          {AUTOCOMMIT_OFF, "", State::NONE, PQTRANS_IDLE},
          {CLOSE, "", State::NONE, PQTRANS_IDLE},
          {BEGIN, "", State::DUE, PQTRANS_IDLE},
          {COMMIT, "", State::NONE, PQTRANS_IDLE}}},
        {"catalog queries, autocommit off",
         {{AUTOCOMMIT_OFF, "", State::NONE, PQTRANS_IDLE},
          {BEGIN, "", State::DUE, PQTRANS_IDLE},
          {CATALOG, "select relname from pg_class where relname = $1", State::DUE, PQTRANS_IDLE},
          {TEXT, "select 1", State::APPLICATION, PQTRANS_INTRANS},
          {CATALOG, "select relname from pg_class where relname = $1", State::APPLICATION, PQTRANS_INTRANS},
          {ROLLBACK, "", State::NONE, PQTRANS_IDLE}}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        auto client = Open();
        const uint64_t notices = client->GetNoticeCount();
        int number = 0;
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE(std::string("step ") + std::to_string(number) + " " + step.text);
            switch (step.kind) {
            case AUTOCOMMIT_ON:
            case AUTOCOMMIT_OFF:
                // As the connection's switch does: for the holder of a
                // cursor whose turn is kept.
                client->ActForHolder(true);
                client->SetAutocommit(step.kind == AUTOCOMMIT_ON);
                client->ActForHolder(false);
                break;
            case DECLARE:
                client->CheckForValidExecutionNumber(++number);
                ASSERT_TRUE(client->BeginOwnTransaction(number));
                client->ExecuteDirect("begin;declare c cursor with hold for select g from generate_series(1, 9) g",
                                      number, true);
                break;
            case CLOSE:
                client->EndOwnTransaction(number, "close c;");
                client->FinishExecution(number);
                break;
            case CATALOG: {
                client->CheckForValidExecutionNumber(++number);
                const std::string name = "catalog" + std::to_string(number);
                const std::vector<std::string> texts(1, "pg_class");
                delete client->Prepare(step.text, texts, name, number);
                client->ExecutePrepared(texts, name, number);
                while (IPGOResultSet* set = client->GetNextResult(number))
                    delete set;
                client->FinishExecution(number);
                break;
            }
            case BEGIN:
                client->BeginApplicationTransaction();
                break;
            case COMMIT:
            case ROLLBACK:
                // The server answers the commit of a failed transaction
                // with a rollback.
                try {
                    client->EndApplicationTransaction(step.kind == COMMIT);
                } catch (const Talvik::Support::ErrorException& e) {
                    EXPECT_EQ(Talvik::Support::DIAG_TRANSACTION_ROLLED_BACK, e.GetStateKey());
                }
                break;
            case TEXT:
                // Sent as an application's statement is: a due begin goes
                // in front of it.
                client->CheckForValidExecutionNumber(++number);
                try {
                    client->ExecuteDirect(step.text, PGOClient::ParameterSources(), number);
                    while (IPGOResultSet* set = client->GetNextResult(number))
                        delete set;
                } catch (const Talvik::Support::ErrorException&) {
                    // A failing text's error; the state below is the check.
                }
                client->FinishExecution(number);
                break;
            }
            EXPECT_EQ(step.state, client->GetTransactionState());
            EXPECT_EQ(step.server, PQtransactionStatus(client->GetPGConn()));
            // The one answer of the connection's calls: a due transaction
            // is nothing open.
            EXPECT_EQ(step.state == State::NONE || step.state == State::DUE,
                      client->GetOpenTransaction() == PGOClient::OpenTransaction::NOTHING);
        }
        // No end went out without a transaction to end ("there is no
        // transaction in progress").
        EXPECT_EQ(notices, client->GetNoticeCount());
    }
}

TEST_F(PGOExecutionServerTest, CancelEndsARunningStatement)
{
    auto client = Open();
    // Delivered with no statement running.
    EXPECT_EQ(1, client->Cancel());
    EXPECT_EQ(nullptr, client->Prepare("SELECT pg_sleep(30)", std::vector<std::string>(), "sleep", 1));
    std::atomic<bool> done(false);
    std::thread canceller([&] {
        // Sent again until the statement has ended: a request that comes
        // before the statement starts is harmless.
        while (!done) {
            EXPECT_EQ(1, client->Cancel());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    client->ExecutePrepared(std::vector<std::string>(), "sleep", 1);
    ExpectError([&] { client->GetNextResult(1); }, "PGOExecuteError", "57014", "[SQLState 57014] ");
    done = true;
    canceller.join();
    client->CheckForValidExecutionNumber(2);
    std::unique_ptr<IPGOResultSet> set(client->ExecuteDirect("SELECT 'alive'", 2, false));
    ASSERT_TRUE(set);
    EXPECT_EQ("alive", Recorded(set.get())->value);
    client->FinishExecution(2);
}

// SQLCancel of a call whose command is on the wire: the waiting call's own
// thread sends the request again while SQLCancel's thread has not sent it
// yet, and the server's 57014 answers that resend. The call answers HY008
// all the same, decided while SQLCancel's thread is still held before its
// send; a mark set only by SQLCancel's own send would come too late.
TEST_F(PGOExecutionServerTest, CanceledCallAnswersHY008WhenTheResendIsAnswered)
{
    struct Call : Talvik::Support::WaitBound {
        uint32_t WaitTimeoutSeconds() override { return 0; }
    } call;
    auto client = Open();
    steptest::EnableSteps();
    using Talvik::Support::StepUtilities;
    steptest::StepThread waiter("W"), canceller("C");
    std::string answer = "none";
    std::thread w([&] {
        waiter.Attach();
        Talvik::Support::WaitBound::Scope scope(call);
        try {
            client->BeginCommand(1, call);
            client->ExecuteDirect("SELECT pg_sleep(60)", PGOClient::ParameterSources(), 1);
            StepUtilities::SendStepMessage("sent");
            delete client->GetNextResult(1);
            answer = "success";
        } catch (const Talvik::Support::ErrorException& e) {
            answer = e.HasCustomState() ? std::string(e.GetCustomState().c_str())
                                        : std::string(Talvik::Support::SQLState::GetStateText(e.GetStateKey()));
        }
    });
    int sent = -1;
    std::thread c([&] {
        canceller.Attach();
        StepUtilities::SendStepMessage("cancel_begins");
        if (call.Cancel())
            sent = client->CancelOwnCommand(1, true, &call);
    });
    struct Join {
        std::thread& w;
        std::thread& c;
        steptest::StepThread& waiter;
        steptest::StepThread& canceller;
        ~Join()
        {
            waiter.Release();
            canceller.Release();
            if (w.joinable())
                w.join();
            if (c.joinable())
                c.join();
        }
    } join{w, c, waiter, canceller};

    // SQLCancel once the command is on the wire.
    ASSERT_TRUE(canceller.HoldAt("cancel_begins"));
    ASSERT_TRUE(waiter.HoldAt("sent"));
    waiter.Go();
    canceller.Go();
    // The request is published as unanswered; it has not gone yet.
    ASSERT_TRUE(canceller.HoldAt("cancel_send"));
    // The waiting call's tick sends it again from its own thread.
    ASSERT_TRUE(waiter.HoldAt("cancel_resend"));
    waiter.Go();
    // The server's 57014 came and the call's failure gives the turn back,
    // which waits for SQLCancel's request: its answer is decided by now.
    ASSERT_TRUE(waiter.HoldAt("turn_waits_for_cancel"));
    waiter.Release();
    canceller.Release();
    w.join();
    c.join();
    EXPECT_EQ("HY008", answer);
    EXPECT_EQ(1, sent);
    // The session goes on for the next number.
    std::unique_ptr<IPGOResultSet> set(client->ExecuteDirect("SELECT 'alive'", 2, false));
    ASSERT_TRUE(set);
    EXPECT_EQ("alive", Recorded(set.get())->value);
    client->FinishExecution(2);
}

TEST_F(PGOExecutionServerTest, ColumnMetadataOfTheStatementsTables)
{
    auto client = Open();
    client->ExecuteTransaction("CREATE TEMP TABLE cm_a(x int NOT NULL, y text);");
    client->ExecuteTransaction("CREATE TEMP TABLE cm_b(z int);");
    client->ExecuteTransaction("CREATE TEMP TABLE cm_c(w int NOT NULL);");
    auto oid = [&](const char* in_table) {
        return static_cast<uint32_t>(std::stoul(
            wiretest::Scalar(client->GetPGConn(), std::string("SELECT '") + in_table +
                                                      "'::regclass::oid")));
    };
    const uint32_t a = oid("cm_a"), b = oid("cm_b"), c = oid("cm_c");
    auto described = [&](uint32_t in_table, int in_column) {
        Talvik::DSI::DSIColumnMetadata column;
        column.m_tableName = Talvik::Support::talvik_wstring("untouched");
        client->UpdateColumnMetadata(in_table, in_column, column);
        return clienttest::U8(column.m_tableName) + "/" + std::to_string(column.m_nullable);
    };

    const std::string twoTables = "SELECT cm_a.x, cm_a.y, cm_b.z, 1 FROM cm_a, cm_b";
    client->BuildColumnMetadataMap(twoTables, "cm1", 1);
    EXPECT_TRUE(client->HasAllColumnMetadataCached({a, b}));
    EXPECT_EQ("cm_a/0", described(a, 1));
    EXPECT_EQ("cm_a/1", described(a, 2));
    EXPECT_EQ("untouched/2", described(a, 3));
    EXPECT_EQ("cm_b/1", described(b, 1));
    EXPECT_EQ("untouched/2", described(0, 1));
    EXPECT_EQ("untouched/2", described(a, 0));
    // Not all cached before: the statement was closed again.
    client->ExecutePrepared(std::vector<std::string>(), "cm1", 1);
    ExpectError([&] { client->GetNextResult(1); }, "PGOExecuteError", "26000", "[SQLState 26000] ");

    // All cached: the statement stays prepared for the next Prepare.
    client->BuildColumnMetadataMap(twoTables, "cm2", 2);
    EXPECT_EQ(nullptr, client->Prepare(twoTables, std::vector<std::string>(), "cm2", 2));
    client->ExecutePrepared(std::vector<std::string>(), "cm2", 2);
    std::unique_ptr<IPGOResultSet> rows(client->GetNextResult(2));
    ASSERT_TRUE(rows);
    EXPECT_EQ(PGRES_TUPLES_OK, Recorded(rows.get())->status);
    EXPECT_EQ("<none>", NextValue(*client, 2));
    client->FinishExecution(2);

    // A statement over another table replaces the whole cache.
    client->BuildColumnMetadataMap("SELECT w FROM cm_c", "cm3", 3);
    EXPECT_TRUE(client->HasAllColumnMetadataCached({c}));
    EXPECT_FALSE(client->HasAllColumnMetadataCached({a}));
    EXPECT_EQ("untouched/2", described(a, 1));
    EXPECT_EQ("cm_c/0", described(c, 1));
    // A statement that does not prepare changes nothing and raises nothing.
    client->BuildColumnMetadataMap("SELEC w", "cm4", 3);
    EXPECT_EQ("cm_c/0", described(c, 1));
    client->FinishExecution(3);
}

// Parameter texts made by the rules of each ODBC type read back exactly when
// sent with their OIDs.
TEST_F(PGOExecutionServerTest, ParameterTextsReadBackExactly)
{
    auto client = Open();
    std::string everyByte;
    std::string hex;
    for (int b = 0; b < 256; ++b) {
        everyByte.push_back(static_cast<char>(b));
        static const char digits[] = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    const struct {
        int16_t type;
        std::string input;
        const char* select;
        std::string expected;
    } cases[] = {
        {SQL_VARCHAR, "O'Brien", "SELECT $1::text", "O'Brien"},
        {SQL_VARCHAR, "\\", "SELECT $1::text", "\\"},
        {SQL_NUMERIC, "-12.340", "SELECT $1::text", "-12.340"},
        {SQL_TYPE_DATE, " {d '2024-01-31'} ", "SELECT $1::text", "2024-01-31"},
        {SQL_TYPE_TIME, "{t '10:11:12'}", "SELECT $1::text", "10:11:12"},
        {SQL_TYPE_TIMESTAMP, "{ts '2024-01-31 10:11:12.5'}", "SELECT $1::text",
         "2024-01-31 10:11:12.5"},
        {SQL_BIT, std::string("\x02", 1), "SELECT $1::text", "true"},
        {SQL_BIT, std::string("\0", 1), "SELECT $1::text", "false"},
        {SQL_BIGINT, "-9223372036854775808", "SELECT $1::text", "-9223372036854775808"},
        {SQL_GUID, "6F9619FF-8B86-D011-B42D-00C04FC964FF", "SELECT $1::text",
         "6f9619ff-8b86-d011-b42d-00c04fc964ff"},
        {SQL_VARBINARY, everyByte, "SELECT encode($1::bytea, 'hex')", hex},
    };
    for (const auto& c : cases) {
        std::string text;
        bool isNull = false;
        ASSERT_TRUE(Impl::ParameterText(c.type, c.input.data(), c.input.size(), false, text, isNull));
        const Oid oid = Impl::ParameterOid(c.type, 0, -1, true);
        const char* values[] = {isNull ? nullptr : text.c_str()};
        // Binary values go as their bytes in the binary format.
        const int lengths[] = {static_cast<int>(text.size())};
        const int formats[] = {Impl::SendsBytes(c.type, false) ? 1 : 0};
        pg_result* r = PQexecParams(client->GetPGConn(), c.select, 1, &oid, values, lengths,
                                    formats, 0);
        ASSERT_EQ(PGRES_TUPLES_OK, PQresultStatus(r)) << PQresultErrorMessage(r) << " " << c.type;
        EXPECT_EQ(c.expected, std::string(PQgetvalue(r, 0, 0))) << c.type << " " << text;
        PQclear(r);
    }
    // A NULL goes as a null value with OID 0.
    const Oid none = 0;
    const char* nullValue[] = {nullptr};
    pg_result* r = PQexecParams(client->GetPGConn(), "SELECT $1::int4 IS NULL", 1, &none,
                                nullValue, nullptr, nullptr, 0);
    EXPECT_STREQ("t", PQgetvalue(r, 0, 0));
    PQclear(r);
}
