// The HTTP CONNECT proxy hop through a real proxy (Debian's tinyproxy) and a silent one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "TestEnv.h"
#include "ConnectTestUtil.h"

using wiretest::Child;
using wiretest::FreePort;

using plenth_test::PgServer;
using plenth_test::SharedPgServer;
using wiretest::Conn;
using wiretest::Connect;
using wiretest::Scalar;

namespace {

// Drives logins, queries and cancel requests through an HTTP proxy and checks the error text when
// the proxy refuses or stays silent. The fixture finds tinyproxy, writes a configuration that
// demands a login and allows tunnels to the test server's port alone, and starts it on a free
// port. Tests then append the proxy settings to an ordinary connection string. Without tinyproxy
// the fixture's tests are skipped, while the silent-proxy test, which stands outside the fixture,
// still runs.
std::string TinyproxyPath() {
  std::string out;
  if (plenth_test::RunCommand("command -v tinyproxy", &out) != 0) return "";
  return out.substr(0, out.find('\n'));
}

// GoogleTest builds a new fixture object for each test, so each one starts its own proxy on its
// own port; only the database server is shared.
class WireProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    srv = &SharedPgServer();
    ASSERT_TRUE(srv->Running());
    std::string bin = TinyproxyPath();
    // A skip in SetUp also keeps the test body from running, so no test sees port 0.
    if (bin.empty()) GTEST_SKIP() << "tinyproxy is not installed (scripts/deps.sh installs it)";
    std::string dir = plenth_test::MakeTempDir("proxy");
    std::string conf = dir + "/tinyproxy.conf";
    // Only root can switch to another user, so these lines are left out for everyone else.
    std::string user = getuid() == 0 ? "User nobody\nGroup nogroup\n" : "";
    ASSERT_TRUE(proxy.StartOnFreePort(
        [&](int p) {
          // Written anew for each port tried, so the file and the port always agree. ConnectPort
          // limits tunnels to the test server, which a later test uses to get a refusal for port
          // 1.
          wiretest::WriteFile(conf, "Port " + std::to_string(p) + "\nListen 127.0.0.1\nTimeout 60\n" + user +
                                        "MaxClients 20\nLogLevel Critical\nBasicAuth plenth secret-pw\n"
                                        "ConnectPort " + std::to_string(srv->Port()) + "\nAllow 127.0.0.1\n",
                              0644);
          // With -d tinyproxy stays in the foreground, so the process started here is the proxy
          // itself and not a parent that exits at once.
          return bin + " -d -c " + conf + " >/dev/null 2>&1";
        },
        &port))
        << "tinyproxy did not start";
  }
  // The result has no leading space, so the caller must put one before it. The credentials are
  // passed on as given, already in base64.
  std::string Via(const std::string& credentials) const {
    return "proxyhost=127.0.0.1 proxyport=" + std::to_string(port) + " proxycredentials=" + credentials;
  }
  PgServer* srv = nullptr;
  int port = 0;
  Child proxy;
};

// base64("plenth:secret-pw")
const char kGoodCredentials[] = "cGkzwmRvJlQnD8EdkV6thc==";

// Runs once in plain text and once with TLS inside the tunnel, as the cancel request has to get
// through the proxy in both cases.
TEST_F(WireProxy, LoginQueryAndCancelThroughTheProxy) {
  for (const char* mode : {"disable", "require"}) {
    Conn c = Connect(srv->ConnInfo("scram_user", "password=scram_user_pw sslmode=" + std::string(mode) + " " +
                                                     Via(kGoodCredentials)));
    ASSERT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());
    EXPECT_EQ("scram_user", Scalar(c.get(), "select current_user"));
    // The server sees the proxy's connection.
    EXPECT_EQ(std::string(mode) == "require", PQsslInUse(c.get()) != 0);

    pg_cancel* cancel = PQgetCancel(c.get());
    // Returns without waiting for the result, which leaves this connection busy and the test free
    // to cancel.
    ASSERT_EQ(1, PQsendQuery(c.get(), "select pg_sleep(300)"));
    // A second, direct connection does the watching, because the first can run nothing else while
    // it sleeps.
    Conn mon = Connect(srv->ConnInfo("postgres", "sslmode=disable"));
    // A cancel that arrives before the query has started would have no effect, hence the wait for
    // this backend to show the sleep as active.
    std::string q = "select count(*) from pg_stat_activity where pid = " + std::to_string(PQbackendPID(c.get())) +
                    " and state = 'active' and query like 'select pg_sleep%'";
    // Until the sleep runs (two minutes at most, which no busy machine needs).
    for (int i = 0; i < 12000 && Scalar(mon.get(), q) != "1"; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    char err[256] = "";
    // A 1 means only that the request was sent. That it worked shows in the query's result, which
    // must carry 57014, the SQLSTATE for a cancelled query.
    EXPECT_EQ(1, PQcancel(cancel, err, sizeof err)) << err;
    pg_result* r = PQgetResult(c.get());
    EXPECT_STREQ("57014", PQresultErrorField(r, PG_DIAG_SQLSTATE));
    PQclear(r);
    while ((r = PQgetResult(c.get())) != nullptr) PQclear(r);
    PQfreeCancel(cancel);
  }
}

TEST_F(WireProxy, RefusedAuthenticationMovesOn) {
  // Two host entries through the proxy without credentials (no authorization line is
  // sent): each gets the 407 and the attempt moves on to the next.
  std::string ci = "host=127.0.0.1,127.0.0.1 port=" + std::to_string(srv->Port()) +
                   " user=trust_user dbname=postgres sslmode=disable proxyhost=127.0.0.1 proxyport=" +
                   std::to_string(port);
  Conn c = Connect(ci);
  ASSERT_EQ(CONN_BAD, PQstatus(c.get()));
  // The text has no newline at its end, so two refusals run together; finding it exactly twice
  // proves that both host entries were tried.
  std::string one = "Proxy returned error: HTTP/1.0 407 Proxy Authentication Required";
  EXPECT_EQ(one + one, std::string(PQerrorMessage(c.get())));
  // Wrong credentials: tinyproxy answers 401; the credentials never reach the error text.
  Conn wrong = Connect(srv->ConnInfo("trust_user", "sslmode=disable " + Via("d3Jvbmc6d3Jvbmc=")));
  ASSERT_EQ(CONN_BAD, PQstatus(wrong.get()));
  std::string msg = PQerrorMessage(wrong.get());
  EXPECT_EQ("Proxy returned error: HTTP/1.0 401 Unauthorized", msg);
  // The next host entry after a refusal is still tried: a good one behind the bad.
  Conn next = Connect("host=127.0.0.1,127.0.0.1 port=1," + std::to_string(srv->Port()) +
                      " user=trust_user dbname=postgres sslmode=disable " + Via(kGoodCredentials));
  // The proxy refuses port 1, which is not its ConnectPort, so a good connection can only come
  // from the second entry.
  EXPECT_EQ(CONN_OK, PQstatus(next.get())) << PQerrorMessage(next.get());
}

TEST(WireProxySilent, SilentProxyHitsTheConnectTimeout) {
  PgServer& srv = SharedPgServer();
  int port = 0;
  Child silent;
  ASSERT_TRUE(wiretest::StartSilentServer(&silent, &port));
  auto start = std::chrono::steady_clock::now();
  Conn c = Connect(srv.ConnInfo("trust_user", "sslmode=disable connect_timeout=1 proxyhost=127.0.0.1 proxyport=" +
                                                  std::to_string(port)));
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(CONN_BAD, PQstatus(c.get()));
  // The receive is what failed, so the TCP connection had been made and the time ran out while
  // waiting for the proxy's reply.
  EXPECT_EQ("timeout expired\ncould not receive data from proxy server.", std::string(PQerrorMessage(c.get())));
  EXPECT_LT(took, std::chrono::seconds(61));  // the silent proxy never answers
  // Catches an attempt that fails early for another reason; the 100 ms below the one-second
  // timeout are slack.
  EXPECT_GE(took, std::chrono::milliseconds(900));
}

}  // namespace
