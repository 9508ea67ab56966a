// The query layer against a real PostgreSQL 15 peer (trust authentication).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "TestEnv.h"
#include "WireTestUtil.h"

using namespace plenth_test;

namespace {

// Google Test builds a new fixture for each test, so a test has its own connection and no prepared
// statement, temp table or open transaction carries over from another. Only the server is shared.
class WireServer : public ::testing::Test {
 protected:
  // The assertions here are fatal: when the server or the connection is missing, Google Test skips
  // the test body, so bodies use conn without checking it again.
  void SetUp() override {
    PgServer& srv = SharedPgServer();
    ASSERT_TRUE(srv.Running()) << srv.Error();
    conn.reset(Connect());
    ASSERT_EQ(PQstatus(conn.get()), CONN_OK) << PQerrorMessage(conn.get());
  }
  // Hands out a raw connection that the caller must own; SetUp and TerminatedBackend both put it
  // straight into a ConnPtr.
  static pg_conn* Connect() {
    return PQconnectdb(SharedPgServer().ConnInfo("trust_user", "sslmode=disable").c_str());
  }
  ResultPtr Exec(const char* sql) { return ResultPtr(PQexec(conn.get(), sql)); }
  ConnPtr conn;
};

TEST_F(WireServer, SimpleQueryCellsAndMetadata) {
  ResultPtr r = Exec("select 42::int4 as a, 'x'::text as b, null::text as c, ''::text as d");
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(r.get());
  ASSERT_EQ(PQntuples(r.get()), 1);
  ASSERT_EQ(PQnfields(r.get()), 4);
  EXPECT_STREQ(PQfname(r.get(), 0), "a");
  // The type numbers follow from the casts in the query: 23 is int4, with a fixed size of 4 bytes,
  // and 25 is text.
  EXPECT_EQ(PQftype(r.get(), 0), 23u);
  EXPECT_EQ(PQfsize(r.get(), 0), 4);
  EXPECT_EQ(PQftype(r.get(), 1), 25u);
  EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "42");
  EXPECT_EQ(PQgetisnull(r.get(), 0, 2), 1);
  // A null cell and an empty cell both show "" as their value, so only the length tells them
  // apart: -1 for null, 0 for empty.
  pg_cell nullCell = PQgetCell(r.get(), 0, 2);
  EXPECT_EQ(nullCell.length, -1);
  EXPECT_STREQ(nullCell.value, "");
  pg_cell empty = PQgetCell(r.get(), 0, 3);
  EXPECT_EQ(empty.length, 0);
  EXPECT_STREQ(empty.value, "");
  EXPECT_EQ(PQgetisnull(r.get(), 0, 3), 0);
  // The first index is the row and the second the column, so [0][1] is the text cell b.
  pg_cell** rows = PQgetRowIter(r.get());
  EXPECT_STREQ(rows[0][1].value, "x");
  EXPECT_STREQ(PQcmdStatus(r.get()), "SELECT 1");
  EXPECT_STREQ(PQcmdTuples(r.get()), "1");
  // Without the extension every column counts as nullable and has no extended names.
  EXPECT_EQ(PQfnullable(r.get(), 0), 1);
  EXPECT_EQ(PQfschemaname(r.get(), 0), nullptr);
  EXPECT_STREQ(PQextendedProtocolVersion(conn.get()), "0");
  // PostgreSQL numbers its versions as major times 10000 plus minor, so 15.0 is 150000 and any
  // later minor release passes too.
  EXPECT_GE(PQserverVersion(conn.get()), 150000);
  EXPECT_STREQ(PQparameterStatus(conn.get(), "client_encoding"), "UTF8");
  EXPECT_EQ(PQclientEncoding(conn.get()), PG_UTF8);
}

TEST_F(WireServer, SeveralStatementsGiveOneResultEach) {
  // Three statements in one text give three results, and the fourth call returns the null that
  // marks the end of the whole command.
  ASSERT_EQ(PQsendQuery(conn.get(), "select 1; select 2, 3; create temp table tt(x int)"), 1);
  ResultPtr r1(PQgetResult(conn.get()));
  ResultPtr r2(PQgetResult(conn.get()));
  ResultPtr r3(PQgetResult(conn.get()));
  ResultPtr r4(PQgetResult(conn.get()));
  ASSERT_EQ(PQresultStatus(r1.get()), PGRES_TUPLES_OK);
  ASSERT_EQ(PQresultStatus(r2.get()), PGRES_TUPLES_OK);
  EXPECT_EQ(PQnfields(r2.get()), 2);
  EXPECT_EQ(PQresultStatus(r3.get()), PGRES_COMMAND_OK);
  EXPECT_STREQ(PQcmdStatus(r3.get()), "CREATE TABLE");
  // CREATE TABLE has no row count in its tag, so the count is an empty string and not null; a tag
  // of "SELECT 1" gives "1".
  EXPECT_STREQ(PQcmdTuples(r3.get()), "");
  EXPECT_EQ(r4, nullptr);
  // PQexec keeps the last result.
  ResultPtr last = Exec("select 1; select 'last'");
  EXPECT_STREQ(PQgetvalue(last.get(), 0, 0), "last");
}

TEST_F(WireServer, EmptyQuery) {
  ASSERT_EQ(PQsendQuery(conn.get(), ""), 1);
  ResultPtr r(PQgetResult(conn.get()));
  // An empty text still gets one result, with a status of its own, and then the closing null like
  // any other command.
  EXPECT_EQ(PQresultStatus(r.get()), PGRES_EMPTY_QUERY);
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
}

TEST_F(WireServer, SecondRequestWhileBusyIsRefused) {
  ASSERT_EQ(PQsendQuery(conn.get(), "select 1"), 1);
  // The refusal must leave the running command alone: its result "1" still arrives below, followed
  // by the null.
  EXPECT_EQ(PQsendQuery(conn.get(), "select 2"), 0);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "another command is already in progress\n");
  ResultPtr r(PQgetResult(conn.get()));
  EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "1");
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
}

TEST_F(WireServer, ParametersPreparedDescribeAndClose) {
  // A null pointer in the array is sent as SQL null, not as an empty string, so "$2::text is null"
  // yields "t", while "2" gives 2 + 3 = 5.
  const char* values[2] = {"2", nullptr};
  ResultPtr r(PQexecParams(conn.get(), "select $1::int + 3, $2::text is null", 2, nullptr, values, nullptr,
                           nullptr, 0));
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(r.get());
  EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "5");
  EXPECT_STREQ(PQgetvalue(r.get(), 0, 1), "t");

  // Declares $1 as text (25), the type that the describe below must report back.
  Oid types[1] = {25};
  ResultPtr p(PQprepare(conn.get(), "s1", "select $1 || 'x' as r", 1, types));
  ASSERT_EQ(PQresultStatus(p.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(p.get());
  const char* a[1] = {"a"};
  ResultPtr e(PQexecPrepared(conn.get(), "s1", 1, a, nullptr, nullptr, 0));
  ASSERT_EQ(PQresultStatus(e.get()), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(e.get(), 0, 0), "ax");

  // Describing does not run the statement: the status is PGRES_COMMAND_OK and there are no rows,
  // yet the column names and parameter types can be read.
  ResultPtr d(PQdescribePrepared(conn.get(), "s1"));
  ASSERT_EQ(PQresultStatus(d.get()), PGRES_COMMAND_OK);
  EXPECT_EQ(PQnparams(d.get()), 1);
  EXPECT_EQ(PQparamtype(d.get(), 0), 25u);
  // There is one parameter, so index 1 is past the end and gives type 0 instead of failing.
  EXPECT_EQ(PQparamtype(d.get(), 1), 0u);
  ASSERT_EQ(PQnfields(d.get()), 1);
  EXPECT_STREQ(PQfname(d.get(), 0), "r");

  EXPECT_EQ(PQclosePrepared(conn.get(), "s1"), 1);
  // The name is unknown to the server once closed, so this execution fails with 26000, and the
  // same code can be read from the result and from the connection.
  ResultPtr gone(PQexecPrepared(conn.get(), "s1", 1, a, nullptr, nullptr, 0));
  EXPECT_EQ(PQresultStatus(gone.get()), PGRES_FATAL_ERROR);
  EXPECT_STREQ(PQresultErrorField(gone.get(), PG_DIAG_SQLSTATE), "26000");
  EXPECT_STREQ(PQsqlState(conn.get()), "26000");

  // A binary parameter needs its length.
  int formats[1] = {1};
  // The lengths argument is null while the format asks for binary, so the call returns 0 before a
  // command starts; the plain query after it shows that the connection is still usable.
  EXPECT_EQ(PQsendQueryParams(conn.get(), "select $1", 1, nullptr, a, nullptr, formats, 0), 0);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "length must be given for binary parameter\n");
  ResultPtr still = Exec("select 1");
  EXPECT_EQ(PQresultStatus(still.get()), PGRES_TUPLES_OK);
}

// An execution sent behind a running one answers only after PQstartBehind;
// until then nothing else may be sent. Behind a failure inside a
// transaction block it is refused without running.
TEST_F(WireServer, ExecutionSentBehindTheRunningOne) {
  // With an int4 parameter the statement does integer division: 10 / 2 gives "5", 10 / 5 gives
  // "2", and 0 raises a division error.
  Oid types[1] = {23};
  ResultPtr p(PQprepare(conn.get(), "behind", "select 10 / $1", 1, types));
  ASSERT_EQ(PQresultStatus(p.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(p.get());
  const char* two[1] = {"2"};
  const char* five[1] = {"5"};
  const char* zero[1] = {"0"};
  // Nothing is running yet, so there is no execution to go behind and the call is refused.
  EXPECT_EQ(PQsendQueryPreparedBehind(conn.get(), "behind", 1, two, nullptr, nullptr, 0), 0);
  ASSERT_EQ(PQsendQueryPrepared(conn.get(), "behind", 1, two, nullptr, nullptr, 0), 1);
  ASSERT_EQ(PQsendQueryPreparedBehind(conn.get(), "behind", 1, five, nullptr, nullptr, 0), 1)
      << PQerrorMessage(conn.get());
  ResultPtr first(PQgetResult(conn.get()));
  ASSERT_EQ(PQresultStatus(first.get()), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(first.get(), 0, 0), "5");
  // This null ends only the first execution. The second is still waiting, which is why the plain
  // query after it is refused although the transaction status is already idle.
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
  EXPECT_EQ(PQsendQuery(conn.get(), "select 1"), 0);
  EXPECT_EQ(PQtransactionStatus(conn.get()), PQTRANS_IDLE);
  // Makes the waiting execution the current one, so that PQgetResult delivers its rows; a second
  // call below returns 0 because nothing is left behind.
  ASSERT_EQ(PQstartBehind(conn.get()), 1);
  ResultPtr second(PQgetResult(conn.get()));
  ASSERT_EQ(PQresultStatus(second.get()), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(second.get(), 0, 0), "2");
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
  EXPECT_EQ(PQstartBehind(conn.get()), 0);

  // The open block matters: a failure inside it aborts the transaction, and the server then
  // rejects whatever follows until the rollback.
  ResultPtr begin = Exec("begin");
  ASSERT_EQ(PQsendQueryPrepared(conn.get(), "behind", 1, zero, nullptr, nullptr, 0), 1);
  ASSERT_EQ(PQsendQueryPreparedBehind(conn.get(), "behind", 1, five, nullptr, nullptr, 0), 1);
  ResultPtr failed(PQgetResult(conn.get()));
  // 22012 is division by zero, from 10 / 0. The execution behind it would have given "2" but gets
  // 25P02, the code for an aborted transaction.
  EXPECT_STREQ(PQresultErrorField(failed.get(), PG_DIAG_SQLSTATE), "22012");
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
  EXPECT_EQ(PQtransactionStatus(conn.get()), PQTRANS_INERROR);
  ASSERT_EQ(PQstartBehind(conn.get()), 1);
  ResultPtr refused(PQgetResult(conn.get()));
  EXPECT_STREQ(PQresultErrorField(refused.get(), PG_DIAG_SQLSTATE), "25P02");
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
  ResultPtr rollback = Exec("rollback");
  EXPECT_EQ(PQresultStatus(rollback.get()), PGRES_COMMAND_OK);
}

TEST_F(WireServer, ErrorTextWithCursorAndTransactionStatus) {
  ResultPtr r = Exec("select nosuchcolumn");
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR);
  EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE), "42703");
  std::string msg = PQresultErrorMessage(r.get());
  EXPECT_NE(msg.find("ERROR:  column \"nosuchcolumn\" does not exist\nLINE 1: select nosuchcolumn\n"
                     "               ^\n"),
            std::string::npos)
      << msg;
  EXPECT_EQ(msg, PQerrorMessage(conn.get()));

  ResultPtr b = Exec("begin");
  EXPECT_EQ(PQtransactionStatus(conn.get()), PQTRANS_INTRANS);
  // Inside the block the failed division moves the status from in-transaction to in-error, and
  // only the rollback brings it back to idle.
  ResultPtr f = Exec("select 1/0");
  EXPECT_EQ(PQtransactionStatus(conn.get()), PQTRANS_INERROR);
  ResultPtr rb = Exec("rollback");
  EXPECT_EQ(PQtransactionStatus(conn.get()), PQTRANS_IDLE);
}

// The error's line quotes the command just sent, whatever was sent before it:
// a longer text, one too long to keep room for, or one sent with parameters.
TEST_F(WireServer, ErrorTextQuotesTheCommandJustSent) {
  const std::string padding(70000, ' ');
  const std::string longText = "select nosuch_long" + padding;
  const std::string padded = "select 1" + padding;
  struct Step {
    std::string text;
    // Chooses the way of sending: PQexecParams with one value, or plain PQexec.
    bool withParams;
    const char* line;  // null: the command succeeds
  } steps[] = {
      {longText, false, "LINE 1: select nosuch_long"},
      {"select nosuch_a", false, "LINE 1: select nosuch_a\n"},
      {padded, false, nullptr},
      {"select nosuch_b + $1::int", true, "LINE 1: select nosuch_b + $1::int\n"},
      {"select $1::int", true, nullptr},
      {"select nosuch_c", false, "LINE 1: select nosuch_c\n"},
  };
  for (const Step& step : steps) {
    const char* values[] = {"1"};
    ResultPtr r(step.withParams
                    ? PQexecParams(conn.get(), step.text.c_str(), 1, nullptr, values, nullptr, nullptr, 0)
                    : PQexec(conn.get(), step.text.c_str()));
    if (!step.line) {
      // Only the first 30 characters go into the failure message, since the text may be over 70000
      // long.
      EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << step.text.substr(0, 30);
      continue;
    }
    ASSERT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR) << step.text.substr(0, 30);
    const std::string msg = PQresultErrorMessage(r.get());
    EXPECT_NE(msg.find(step.line), std::string::npos) << msg.substr(0, 200);
  }
}

TEST_F(WireServer, NoticesReachTheReceiver) {
  NoticeSink sink;
  PQsetNoticeReceiver(conn.get(), NoticeSink::Receive, &sink);
  // The block returns no rows, so its status is PGRES_COMMAND_OK; the notice reaches the sink
  // separately, with % replaced by 7.
  ResultPtr r = Exec("do $$ begin raise notice 'hello %', 7; end $$");
  EXPECT_EQ(PQresultStatus(r.get()), PGRES_COMMAND_OK);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], "NOTICE:  hello 7\n");
}

// A wait for the server's answer ticks while nothing comes; the tick may cancel
// the command it waits for (the driver resends an unanswered cancel so), and the
// wait then reads the server's cancel like any answer.
TEST_F(WireServer, AWaitWithoutInputTicksAndATickMayCancel) {
  struct Ticks {
    pg_conn* conn;
    int count = 0;
    bool cancel = false;
  } ticks{conn.get()};
  // The callback is a plain function pointer and cannot capture, so its state travels through the
  // void pointer; ticks must outlive every wait made on this connection.
  PQsetWaitTick(
      conn.get(),
      [](void* arg) {
        Ticks* t = static_cast<Ticks*>(arg);
        ++t->count;
        // On every tick: a request that came before the command began is dropped.
        if (t->cancel) {
          pg_cancel* cancel = PQgetCancel(t->conn);
          char error[256] = {0};
          // PQcancel sends its request over a connection of its own, so it can be called while
          // conn is still waiting for the answer.
          PQcancel(cancel, error, sizeof error);
          PQfreeCancel(cancel);
        }
      },
      &ticks, 20);
  ResultPtr slept = Exec("select pg_sleep(0.3)");
  EXPECT_EQ(PQresultStatus(slept.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(slept.get());
  // The number of ticks depends on timing, so only a lower bound is checked.
  EXPECT_GE(ticks.count, 1);
  ticks.count = 0;
  ticks.cancel = true;
  // The sleep would last 30 seconds; the cancel from a tick ends it early, and the server reports
  // 57014, query canceled.
  ResultPtr canceled = Exec("select pg_sleep(30)");
  EXPECT_EQ(PQresultStatus(canceled.get()), PGRES_FATAL_ERROR);
  EXPECT_STREQ(PQresultErrorField(canceled.get(), PG_DIAG_SQLSTATE), "57014");
}

TEST_F(WireServer, SingleRowMode) {
  ASSERT_EQ(PQsendQuery(conn.get(), "select g, 'v' || g from generate_series(1,3) g"), 1);
  // The mode can be chosen only after sending and before the first result is read; once rows are
  // coming, the call in the loop returns 0.
  ASSERT_EQ(PQsetSingleRowMode(conn.get()), 1);
  for (int i = 1; i <= 3; i++) {
    ResultPtr r(PQgetResult(conn.get()));
    ASSERT_EQ(PQresultStatus(r.get()), PGRES_SINGLE_TUPLE);
    ASSERT_EQ(PQntuples(r.get()), 1);
    EXPECT_EQ(std::stoi(PQgetvalue(r.get(), 0, 0)), i);
    // Copies carry non-null (empty) extended names.
    EXPECT_STREQ(PQfschemaname(r.get(), 0), "");
    EXPECT_EQ(PQsetSingleRowMode(conn.get()), 0);
  }
  // After the last row comes a result with no rows and PGRES_TUPLES_OK, which tells a complete set
  // from one cut off by an error; the null follows it.
  ResultPtr fin(PQgetResult(conn.get()));
  EXPECT_EQ(PQresultStatus(fin.get()), PGRES_TUPLES_OK);
  EXPECT_EQ(PQntuples(fin.get()), 0);
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
}

TEST_F(WireServer, RowsDroppedToTheCommandsEnd) {
  // No command is running, so there is nothing to drop.
  EXPECT_EQ(PQdropRows(conn.get()), 0);
  // Without single-row mode the rows come in one result.
  ASSERT_EQ(PQsendQuery(conn.get(), "select 1"), 1);
  EXPECT_EQ(PQdropRows(conn.get()), 0);
  ResultPtr whole(PQgetResult(conn.get()));
  EXPECT_EQ(PQntuples(whole.get()), 1);
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
  ASSERT_EQ(PQsendQuery(conn.get(), "select g from generate_series(1,1000) g; select 7"), 1);
  ASSERT_EQ(PQsetSingleRowMode(conn.get()), 1);
  ResultPtr first(PQgetResult(conn.get()));
  ASSERT_EQ(PQresultStatus(first.get()), PGRES_SINGLE_TUPLE);
  // One row has been read by now. The drop covers the remaining 999 and also the row of the second
  // statement, while both tags still report the full counts, 1000 and 1.
  ASSERT_EQ(PQdropRows(conn.get()), 1);
  // Every statement of the text closes with its own result, with no row.
  for (const char* tag : {"SELECT 1000", "SELECT 1"}) {
    ResultPtr end(PQgetResult(conn.get()));
    ASSERT_EQ(PQresultStatus(end.get()), PGRES_TUPLES_OK) << tag;
    EXPECT_EQ(PQntuples(end.get()), 0);
    EXPECT_STREQ(PQcmdStatus(end.get()), tag);
  }
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
  // The next command's rows come again.
  ResultPtr next = Exec("select 8");
  ASSERT_EQ(PQntuples(next.get()), 1);
  EXPECT_STREQ(PQgetvalue(next.get(), 0, 0), "8");
}

TEST_F(WireServer, LongRowsAndManyRows) {
  ResultPtr r = Exec("select repeat('x', 100000), g from generate_series(1, 20000) g");
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK);
  ASSERT_EQ(PQntuples(r.get()), 20000);
  // Checks the last row, behind about 2,000,000,000 bytes of cell text in the same result.
  EXPECT_EQ(PQgetlength(r.get(), 19999, 0), 100000);
  EXPECT_STREQ(PQgetvalue(r.get(), 19999, 1), "20000");
  // A long statement text goes out in 8192-byte pieces as it is framed.
  std::string big = "select '" + std::string(50000, 'y') + "'";
  // The statement is 50009 characters long, so it needs more than six pieces of 8192; the returned
  // length shows that none was lost.
  ResultPtr b = Exec(big.c_str());
  ASSERT_EQ(PQresultStatus(b.get()), PGRES_TUPLES_OK);
  EXPECT_EQ(PQgetlength(b.get(), 0, 0), 50000);
}

TEST_F(WireServer, TerminatedBackend) {
  ConnPtr killer(Connect());
  ASSERT_EQ(PQstatus(killer.get()), CONN_OK);
  // The process ID picks out the backend that serves conn, and a second connection ends it from
  // outside.
  std::string sql = "select pg_terminate_backend(" + std::to_string(PQbackendPID(conn.get())) + ")";
  ResultPtr k(PQexec(killer.get(), sql.c_str()));
  ASSERT_EQ(PQresultStatus(k.get()), PGRES_TUPLES_OK);
  // Give the server a moment to close the socket.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ResultPtr r = Exec("select 1");
  // Even on a dead connection PQexec gives a result, which carries the error text.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR);
  std::string msg = PQresultErrorMessage(r.get());
  // Which text appears depends on whether the server's last message was read before the socket was
  // found closed.
  EXPECT_TRUE(msg.find("terminating connection") != std::string::npos ||
              msg.find("server closed the connection unexpectedly") != std::string::npos)
      << msg;
  EXPECT_EQ(PQstatus(conn.get()), CONN_BAD);
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
  // The connection is already marked bad, so the send is refused at once with its own message.
  EXPECT_EQ(PQsendQuery(conn.get(), "select 1"), 0);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "no connection to the server\n");
}

TEST_F(WireServer, CommandLineTool) {
  // The connection string holds spaces and is therefore quoted for the shell; stderr is merged so
  // that error text lands in the same output.
  std::string cmd = std::string(PLENTH_WIRE_CLI) + " '" + SharedPgServer().ConnInfo("trust_user", "sslmode=disable") +
                    "' \"select 1 as a, null::text as b\" \"select 'x'\" 2>&1";
  std::string out;
  EXPECT_EQ(RunCommand(cmd, &out), 0) << out;
  // The tool prints a header line, tab-separated cells with null as \N, and the command tag in
  // parentheses for each query.
  EXPECT_EQ(out, "a\tb\n1\t\\N\n(SELECT 1)\n?column?\nx\n(SELECT 1)\n");
  cmd = std::string(PLENTH_WIRE_CLI) + " --single-row '" + SharedPgServer().ConnInfo("trust_user", "sslmode=disable") +
        "' 'select g from generate_series(1,2) g' 'select nosuch' 2>&1";
  EXPECT_EQ(RunCommand(cmd, &out), 1);
  // Only the beginning is compared, because the error goes on with lines that quote the query. In
  // single-row mode the header still appears once, not once per row.
  EXPECT_EQ(out.rfind("g\n1\n2\n(SELECT 2)\nERROR:  column \"nosuch\" does not exist\n", 0), 0u) << out;
}

}  // namespace
