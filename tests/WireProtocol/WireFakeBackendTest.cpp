// The parser against the scripted fake backend: the extension level report, the
// extended row description, parameter reports and malformed messages.
#include <gtest/gtest.h>

#include <string>

#include "FakeBackend.h"
#include "WireTestUtil.h"

using namespace plenth_test;

namespace {

// Each test names a scenario, has a scripted backend play it, and connects through the library's
// ordinary entry points, so start-up, reading and parsing all run for real. Open has to come
// first; after it the tests issue requests and check results, notices or the bytes the backend
// received. The fixture owns both ends and takes the client down before the backend. A derived
// fixture runs one body over a list of malformed answers, whose rows say whether the connection
// survives.
class WireFake : public ::testing::Test {
 protected:
  // Returns void because the fatal assertions require it; failure is reported through the test
  // framework.
  void Open(const std::string& scenario) {
    ASSERT_TRUE(fake.Start(scenario)) << scenario;
    // Owned before the status check, so even a failed connection can supply its message and is
    // released by TearDown.
    conn.reset(PQconnectdb(fake.ConnInfo().c_str()));
    ASSERT_EQ(PQstatus(conn.get()), CONN_OK) << PQerrorMessage(conn.get());
  }
  // Also runs after a test that has already finished its connection and stopped the backend, so
  // both steps must accept being repeated.
  void TearDown() override {
    conn.reset();
    fake.Stop();
  }
  FakeBackend fake;
  ConnPtr conn;
};

TEST_F(WireFake, ExtendedRowDescriptionAtLevelOne) {
  Open("extended_rowdesc");
  EXPECT_STREQ(PQextendedProtocolVersion(conn.get()), "1");
  ResultPtr r(PQexec(conn.get(), "select"));
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(r.get());
  ASSERT_EQ(PQnfields(r.get()), 2);
  // The label in the result and the name in the base table are separate fields, here "id" and
  // "id_base".
  EXPECT_STREQ(PQfname(r.get(), 0), "id");
  EXPECT_STREQ(PQfschemaname(r.get(), 0), "public");
  EXPECT_STREQ(PQftablename(r.get(), 0), "t1");
  EXPECT_STREQ(PQfcolumnname(r.get(), 0), "id_base");
  EXPECT_STREQ(PQfcatalogname(r.get(), 0), "dev");
  EXPECT_EQ(PQftable(r.get(), 0), 16384u);
  EXPECT_EQ(PQftablecol(r.get(), 0), 1);
  // Flags 0x1111: all four.
  EXPECT_EQ(PQfnullable(r.get(), 0), 0);
  // A set bit reads as 1 for these three but as 0 for nullable, because that bit says NOT NULL.
  EXPECT_EQ(PQfincrementable(r.get(), 0), 1);
  EXPECT_EQ(PQfreadonly(r.get(), 0), 1);
  EXPECT_EQ(PQfsearchable(r.get(), 0), 1);
  // Flags 0x0001: only NOT NULL; empty names stay non-null.
  EXPECT_EQ(PQfnullable(r.get(), 1), 0);
  EXPECT_EQ(PQfincrementable(r.get(), 1), 0);
  EXPECT_EQ(PQfreadonly(r.get(), 1), 0);
  EXPECT_EQ(PQfsearchable(r.get(), 1), 0);
  ASSERT_NE(PQfschemaname(r.get(), 1), nullptr);
  EXPECT_STREQ(PQfschemaname(r.get(), 1), "");
  EXPECT_STREQ(PQfcatalogname(r.get(), 1), "");
  // Out of range: null and 0, with a notice.
  EXPECT_EQ(PQfschemaname(r.get(), 2), nullptr);
  // 0 is also a real answer for a NOT NULL column, so a caller cannot detect a bad index from the
  // value alone.
  EXPECT_EQ(PQfnullable(r.get(), 2), 0);
  ASSERT_EQ(PQntuples(r.get()), 2);
  EXPECT_STREQ(PQgetvalue(r.get(), 0, 1), "one");
  EXPECT_EQ(PQgetisnull(r.get(), 1, 1), 1);

  // The start-up packet and the query text as the backend received them.
  std::string got = fake.Received();
  // The explicit length of 24 keeps the embedded NULs; a plain C string would stop after "user"
  // and match far too easily.
  EXPECT_NE(got.find(std::string("user\0fake\0database\0fake\0", 24)), std::string::npos);
  EXPECT_NE(got.find(Msg('Q', Z("select"))), std::string::npos);
}

struct MalformedCase {
  // Becomes the test's name as well, so it must be unique and hold only letters, digits and
  // underscores.
  const char* scenario;
  const char* message;
  // True where the parser cannot tell where the next message starts; it decides both the final
  // status and whether a second error result follows.
  bool connectionLost;
};

class WireFakeMalformed : public WireFake, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(WireFakeMalformed, GivesTheExactText) {
  const MalformedCase& c = GetParam();
  Open(c.scenario);
  ResultPtr r(PQexec(conn.get(), "select"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR);
  EXPECT_STREQ(PQresultErrorMessage(r.get()), c.message);
  EXPECT_EQ(PQstatus(conn.get()), c.connectionLost ? CONN_BAD : CONN_OK);
  // The request ends: at most one more (connection) error result, then null.
  ResultPtr more(PQgetResult(conn.get()));
  if (more) {
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
  }
  // The extra result appears exactly when the connection is lost; after a mere content error the
  // request ends at once.
  EXPECT_EQ(more != nullptr, c.connectionLost);
}

// Bad content within a known length can be skipped, so those rows keep the connection. The length
// field counts its own four bytes, which makes 3 impossible and leaves no next message to find.
INSTANTIATE_TEST_SUITE_P(
    Cases, WireFakeMalformed,
    ::testing::Values(
        MalformedCase{"level0_extended_fields", "extraneous data in \"T\" message\n", false},
        MalformedCase{"level1_plain_rowdesc_alone", "insufficient data in extended \"T\" message\n", false},
        MalformedCase{"level1_plain_rowdesc_followed", "extraneous data in \"T\" message\n", false},
        MalformedCase{"field_count_mismatch", "unexpected field count in \"D\" message\n", false},
        MalformedCase{"bad_length_q", "lost synchronization with server: got message type \"Q\", length 40000\n",
                      true},
        MalformedCase{"length_three", "lost synchronization with server: got message type \"C\", length 3\n",
                      true},
        // A complete but internally short message never makes the parser wait.
        MalformedCase{"short_error", "lost synchronization with server: got message type \"E\", length 28\n",
                      true}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.scenario); });

TEST_F(WireFake, LongDataRowIsAccepted) {
  Open("big_datarow");
  ResultPtr r(PQexec(conn.get(), "select"));
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(r.get());
  // The message around a 40000-byte value is longer than the 40000 refused for type "Q" above: the
  // accepted size depends on the message type.
  EXPECT_EQ(PQgetlength(r.get(), 0, 0), 40000);
}

TEST_F(WireFake, ReportsNotificationsAndIdleMessages) {
  Open("reports");
  EXPECT_EQ(PQserverVersion(conn.get()), 90600);
  EXPECT_STREQ(PQparameterStatus(conn.get(), "app_setting"), "first");
  NoticeSink sink;
  // Installed after connecting and before the command, so the sink collects the notice sent during
  // the command and the later idle error.
  PQsetNoticeReceiver(conn.get(), NoticeSink::Receive, &sink);
  ResultPtr r(PQexec(conn.get(), "listen chan"));
  EXPECT_EQ(PQresultStatus(r.get()), PGRES_COMMAND_OK);
  // The value reported at start-up is gone after the command, so a later report can remove a
  // setting and not just replace it.
  EXPECT_EQ(PQparameterStatus(conn.get(), "app_setting"), nullptr);
  // The number follows a new version report within the same session: 90600 stands for 9.6.0, and
  // from 10 on there are two parts, so 100001 is 10.1.
  EXPECT_EQ(PQserverVersion(conn.get()), 100001);
  EXPECT_EQ(PQtransactionStatus(conn.get()), PQTRANS_UNKNOWN);
  pg_notify* n = PQnotifies(conn.get());
  ASSERT_NE(n, nullptr);
  EXPECT_STREQ(n->channel, "chan");
  EXPECT_STREQ(n->payload, "payload");
  EXPECT_EQ(n->backendPid, 99);
  // One call releases the record together with its channel and payload strings.
  PQfreemem(n);
  // The error sent while idle arrives as a notice once input is read.
  for (int i = 0; i < 100 && sink.messages.size() < 2; i++) {
    // Arrival time is unknown, so the loop waits, reads, and calls PQnotifies, which parses what
    // was read. The bound of 100 rounds stops it from hanging if the message never comes.
    pqWait(1, 0, conn.get());
    PQconsumeInput(conn.get());
    PQnotifies(conn.get());
  }
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages[0], "NOTICE:  busy notice\n");
  EXPECT_EQ(sink.messages[1], "FATAL:  terminating connection\n");
}

TEST_F(WireFake, PrepareDescribeAndCloseOnTheWire) {
  Open("describe_close");
  Oid types[1] = {23};
  ResultPtr p(PQprepare(conn.get(), "st", "select $1", 1, types));
  ASSERT_EQ(PQresultStatus(p.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(p.get());
  ResultPtr d(PQdescribePrepared(conn.get(), "st"));
  ASSERT_EQ(PQresultStatus(d.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(d.get());
  // The scripted answer decides this, not the statement text, which has a single parameter. Type
  // 25 is text, and the 23 sent above is int4.
  EXPECT_EQ(PQnparams(d.get()), 2);
  EXPECT_EQ(PQparamtype(d.get(), 1), 25u);
  ASSERT_EQ(PQnfields(d.get()), 2);
  EXPECT_STREQ(PQfschemaname(d.get(), 0), "public");
  EXPECT_EQ(PQclosePrepared(conn.get(), "st"), 1);
  // Release leaves the holder empty, so TearDown does not finish the connection twice. Finishing
  // now lets the closing X message be among the bytes read below.
  PQfinish(conn.release());
  fake.Stop();
  std::string got = fake.Received();
  std::string sync = Msg('S', "");
  // Joining the sync message to each request checks that it follows directly, not just that it
  // occurs somewhere.
  EXPECT_NE(got.find(Msg('P', Z("st") + Z("select $1") + I16(1) + I32(23)) + sync), std::string::npos);
  EXPECT_NE(got.find(Msg('D', "S" + Z("st")) + sync), std::string::npos);
  EXPECT_NE(got.find(Msg('C', "S" + Z("st")) + sync), std::string::npos);
  EXPECT_NE(got.find(Msg('X', "")), std::string::npos);
}

TEST_F(WireFake, ConsecutiveErrorsMergeAndCloseFailureReachesOnlyTheErrorMessage) {
  Open("errors_and_close_failure");
  ResultPtr r(PQexec(conn.get(), "select"));
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR);
  EXPECT_STREQ(PQresultErrorMessage(r.get()), "ERROR:  first\nERROR:  second\n");
  EXPECT_STREQ(PQerrorMessage(conn.get()), "ERROR:  first\nERROR:  second\n");
  EXPECT_STREQ(PQsqlState(conn.get()), "42001");
  // 1 does not mean that the statement was closed: the server's refusal shows only in the SQLSTATE
  // and the message, which replaces the two earlier errors.
  EXPECT_EQ(PQclosePrepared(conn.get(), "nope"), 1);
  EXPECT_STREQ(PQsqlState(conn.get()), "26000");
  EXPECT_STREQ(PQerrorMessage(conn.get()), "ERROR:  prepared statement \"nope\" does not exist\n");
  EXPECT_EQ(PQtransactionStatus(conn.get()), PQTRANS_IDLE);
}

// The answer of an execution sent behind arrives with the running one's, in one
// read: it stays in the buffer, unparsed, until PQstartBehind makes it current.
TEST_F(WireFake, AnswerSentBehindWaitsInTheBufferForPQstartBehind) {
  Open("sent_behind");
  ASSERT_EQ(PQsendQueryPrepared(conn.get(), "st", 0, nullptr, nullptr, nullptr, 0), 1);
  ASSERT_EQ(PQsendQueryPreparedBehind(conn.get(), "st", 0, nullptr, nullptr, nullptr, 0), 1)
      << PQerrorMessage(conn.get());
  ResultPtr first(PQgetResult(conn.get()));
  ASSERT_EQ(PQresultStatus(first.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(first.get());
  EXPECT_STREQ(PQgetvalue(first.get(), 0, 0), "5");
  // Null ends the first request even though more bytes are waiting; without that boundary the rows
  // of the two executions would run together.
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
  // The second answer is read already and kept.
  ASSERT_GT(conn->inEnd, conn->inStart);
  ASSERT_EQ(PQstartBehind(conn.get()), 1);
  ResultPtr second(PQgetResult(conn.get()));
  ASSERT_EQ(PQresultStatus(second.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(second.get());
  EXPECT_STREQ(PQgetvalue(second.get(), 0, 0), "2");
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
  // Nothing is queued any more, so there is no request to make current.
  EXPECT_EQ(PQstartBehind(conn.get()), 0);
}

}  // namespace
