// Cancel requests, reset and close against the real PostgreSQL 15 peer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "TestEnv.h"
#include "ConnectTestUtil.h"

using plenth_test::PgServer;
using plenth_test::SharedPgServer;
using wiretest::Conn;
using wiretest::Connect;
using wiretest::Scalar;

namespace {

// Waits until the backend of pid runs pg_sleep, polling from a connection of its own.
bool WaitForSleep(const PgServer& srv, int pid) {
  // A separate connection is needed because the watched one is busy with its sleep.
  Conn mon = Connect(srv.ConnInfo("postgres", "sslmode=disable"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    // The view keeps the text of a backend's last query after it has finished, so state = 'active'
    // is what shows that the sleep is running now. The pattern is case-sensitive and must match
    // how the tests write the query.
    std::string q = "select count(*) from pg_stat_activity where pid = " + std::to_string(pid) +
                    " and state = 'active' and query like 'select pg_sleep%'";
    if (Scalar(mon.get(), q) == "1") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(WireCancel, CancelFromAnotherThreadEndsTheQuery) {
  PgServer& srv = SharedPgServer();
  for (const char* mode : {"disable", "require"}) {
    Conn c = Connect(srv.ConnInfo("scram_user", std::string("password=scram_user_pw sslmode=") + mode));
    ASSERT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());
    // Taken before the thread starts: PQcancel works from this object, so the thread does not
    // touch the connection while PQexec is using it. The pid is read early for the same reason.
    pg_cancel* cancel = PQgetCancel(c.get());
    ASSERT_NE(nullptr, cancel);
    int pid = PQbackendPID(c.get());
    // Stays -1 if the sleep was never seen, which sets that case apart from a PQcancel that
    // returned 0.
    int sent = -1;
    char errbuf[256] = "";
    std::thread t([&] {
      if (WaitForSleep(srv, pid)) sent = PQcancel(cancel, errbuf, sizeof errbuf);
    });
    // A sleep that ran out would answer success: 57014 alone shows the
    // cancel, however long the machine took to send it. The sleep outlasts
    // the monitor's two minutes.
    pg_result* r = PQexec(c.get(), "select pg_sleep(300)");
    // Must come before sent and errbuf are read, as the other thread writes both.
    t.join();
    EXPECT_EQ(1, sent) << errbuf;
    EXPECT_EQ(PGRES_FATAL_ERROR, PQresultStatus(r));
    EXPECT_STREQ("57014", PQresultErrorField(r, PG_DIAG_SQLSTATE)) << "the sleep was not cancelled";
    PQclear(r);
    PQfreeCancel(cancel);
    // Also shows that the cancel hit just the one query and did not end the session.
    EXPECT_EQ("1", Scalar(c.get(), "select 1"));  // the connection goes on
  }
}

TEST(WireCancel, ErrorsResetAndFinish) {
  char buf[64];
  EXPECT_EQ(0, PQcancel(nullptr, buf, sizeof buf));
  EXPECT_STREQ("PQcancel() -- no cancel object supplied", buf);
  // Room for nine characters and the terminating zero, so the message is cut after "PQcancel(".
  char small[10];
  EXPECT_EQ(0, PQcancel(nullptr, small, sizeof small));
  EXPECT_STREQ("PQcancel(", small);

  PgServer& srv = SharedPgServer();
  Conn c = Connect(srv.ConnInfo("trust_user", "sslmode=require"));
  ASSERT_EQ(CONN_OK, PQstatus(c.get()));
  // A reset opens a new session with its own backend; the old pid is kept to show that it changed
  // and to watch the old backend go.
  int before = PQbackendPID(c.get());
  PQreset(c.get());
  ASSERT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());
  EXPECT_NE(before, PQbackendPID(c.get()));
  EXPECT_TRUE(PQsslInUse(c.get()));
  EXPECT_EQ("1", Scalar(c.get(), "select 1"));
  // The old backend saw Terminate and went away.
  Conn mon = Connect(srv.ConnInfo("postgres", "sslmode=disable"));
  // Polled for up to two minutes, which no busy machine needs.
  std::string gone;
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < patience) {
    // A backend leaves the view some time after its client has closed, so a single look could
    // still find it.
    gone = Scalar(mon.get(), "select count(*) from pg_stat_activity where pid = " + std::to_string(before));
    if (gone == "0") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ("0", gone);

  EXPECT_EQ(1, PQresetStart(c.get()));
  // The state to assume before the first PQresetPoll call. The loop polls on a short timer instead
  // of waiting for the socket.
  PostgresPollingStatusType st = POLL_WRITING;
  const auto resetPatience = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (st != POLL_OK && st != POLL_FAILED && std::chrono::steady_clock::now() < resetPatience) {
    st = PQresetPoll(c.get());
    if (st != POLL_OK && st != POLL_FAILED) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(POLL_OK, st) << PQerrorMessage(c.get());
  EXPECT_EQ(0, PQsetClientEncoding(c.get(), "UTF8"));
  EXPECT_EQ(0, PQsetClientEncoding(c.get(), "latin1"));
  EXPECT_EQ("LATIN1", Scalar(c.get(), "show client_encoding"));
  // The name contains a quote that would end an SQL string early, and the next one is 101
  // characters long. Both must be refused, and the encoding checked afterwards must still be
  // LATIN1.
  EXPECT_EQ(-1, PQsetClientEncoding(c.get(), "UTF8'; select 1; --"));
  EXPECT_EQ(-1, PQsetClientEncoding(c.get(), std::string(101, 'a').c_str()));
  EXPECT_EQ(-1, PQsetClientEncoding(c.get(), "no_such_encoding"));
  EXPECT_EQ("LATIN1", Scalar(c.get(), "show client_encoding"));

  // Without a socket: the options failed, no attempt was made.
  Conn bad = Connect("host=127.0.0.1 port=1 sslmode=bogus");
  EXPECT_EQ(nullptr, PQgetCancel(bad.get()));
  EXPECT_EQ(0, PQrequestCancel(bad.get()));
  EXPECT_STREQ("PQrequestCancel() -- connection is not open\n", PQerrorMessage(bad.get()));
  EXPECT_EQ(-1, PQsetClientEncoding(bad.get(), "UTF8"));
  EXPECT_EQ(-1, PQclientEncoding(bad.get()));
  EXPECT_EQ(0, PQserverVersion(bad.get()));
  EXPECT_EQ(0, PQprotocolVersion(bad.get()));

  // Null connection accessors.
  EXPECT_STREQ("connection pointer is NULL\n", PQerrorMessage(nullptr));
  EXPECT_STREQ("HY000", PQsqlState(nullptr));
  EXPECT_EQ(CONN_BAD, PQstatus(nullptr));
  EXPECT_EQ(-1, PQsocket(nullptr));
  EXPECT_EQ(nullptr, PQhost(nullptr));
  PQfinish(nullptr);
}

TEST(WireCancel, RequestCancelOnOwnConnection) {
  PgServer& srv = SharedPgServer();
  Conn c = Connect(srv.ConnInfo("trust_user", "sslmode=disable"));
  ASSERT_EQ(CONN_OK, PQstatus(c.get()));
  // PQsendQuery returns without waiting for the result, so this same thread can watch for the
  // sleep and then cancel it.
  ASSERT_EQ(1, PQsendQuery(c.get(), "select pg_sleep(300)"));
  ASSERT_TRUE(WaitForSleep(srv, PQbackendPID(c.get())));
  EXPECT_EQ(1, PQrequestCancel(c.get()));
  // Blocks until the cancelled query answers. The remaining results are then read until null,
  // which is what makes the connection idle again.
  pg_result* r = PQgetResult(c.get());
  EXPECT_STREQ("57014", PQresultErrorField(r, PG_DIAG_SQLSTATE));
  PQclear(r);
  while ((r = PQgetResult(c.get())) != nullptr) PQclear(r);
}

}  // namespace
