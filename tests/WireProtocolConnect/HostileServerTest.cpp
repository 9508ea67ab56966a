// What a hostile server or proxy sends: error replies before start-up, odd answers to the
// writable check, proxy status lines, silent proxies, notices around an error, and cancel
// requests that outlive their connection. Against the fake backend and the hostile proxy
// of tests/peers/.
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <string>

#include "ConnectTestUtil.h"
#include "FakeBackend.h"
#include "WireInternal.h"

using plenth_test::FakeBackend;
using plenth_test::HostileProxy;
using wiretest::Conn;
using wiretest::Connect;

namespace {

using Clock = std::chrono::steady_clock;

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The cancel request the fake backend's key data (pid 4242, key 777) asks for.
std::string CancelPacket() {
  const unsigned char p[16] = {0, 0, 0, 16, 0x04, 0xd2, 0x16, 0x2e, 0, 0, 0x10, 0x92, 0, 0, 0x03, 0x09};
  return std::string(reinterpret_cast<const char*>(p), sizeof p);
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(WireHostileServer, ErrorReplyBeforeStartup) {
  // Where TLS is required the server's text is neither shown nor kept; elsewhere it is
  // read as the server's error. A text without end is cut off in every mode.
  struct {
    const char* scenario;
    const char* sslmode;
    const char* error;  // exact, or a part when prefixed with '~'
    const char* sqlstate;
  } cases[] = {
      {"tls_request_error", "require", "server sent an error response during SSL exchange\n", ""},
      {"tls_request_error", "verify-ca", "server sent an error response during SSL exchange\n", ""},
      {"tls_request_error", "verify-full", "server sent an error response during SSL exchange\n", ""},
      {"tls_request_error", "prefer", "~visit http://attacker.example/", "28P01"},
      {"tls_request_error_flood", "require", "server sent an error response during SSL exchange\n", ""},
      {"tls_request_error_flood", "verify-full", "server sent an error response during SSL exchange\n", ""},
      {"tls_request_error_flood", "prefer", "error message from server during startup is longer than 8192 bytes\n", ""},
      {"tls_request_error_flood", "disable", "error message from server during startup is longer than 8192 bytes\n",
       ""},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(std::string(k.scenario) + " sslmode=" + k.sslmode);
    FakeBackend fb;
    ASSERT_TRUE(fb.Start(k.scenario));
    Conn c = Connect(fb.ConnInfo(std::string("sslmode=") + k.sslmode));
    ASSERT_EQ(CONN_BAD, PQstatus(c.get()));
    std::string err = PQerrorMessage(c.get());
    if (k.error[0] == '~')
      EXPECT_NE(std::string::npos, err.find(k.error + 1)) << err;
    else
      EXPECT_EQ(k.error, err);
    EXPECT_STREQ(k.sqlstate, PQsqlState(c.get()));
    if (k.sslmode[0] == 'r' || k.sslmode[0] == 'v') {
      EXPECT_EQ(0, c->inEnd) << "the server's bytes were kept";
    }
    // The flood never made the client take more than a few buffers' worth.
    EXPECT_LT(c->inBufSize, 1 << 20);
  }
}

TEST(WireHostileServer, WritableCheckNeedsOneRowOfOneField) {
  struct {
    const char* scenario;
    ConnStatusType status;
  } cases[] = {
      {"writable_reply_zero_fields", CONN_BAD},
      {"writable_reply_two_fields", CONN_BAD},
      {"writable_reply_two_rows", CONN_BAD},
      {"writable_reply_off", CONN_OK},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.scenario);
    FakeBackend fb;
    ASSERT_TRUE(fb.Start(k.scenario));
    Conn c = Connect(fb.ConnInfo("target_session_attrs=read-write"));
    EXPECT_EQ(k.status, PQstatus(c.get())) << PQerrorMessage(c.get());
    if (k.status == CONN_BAD) {
      EXPECT_EQ("test \"SHOW transaction_read_only\" failed on server \"127.0.0.1:" + std::to_string(fb.Port()) +
                    "\"\n",
                std::string(PQerrorMessage(c.get())));
    }
  }
}

TEST(WireHostileServer, NoticesKeepTheErrorsSqlstate) {
  FakeBackend fb;
  ASSERT_TRUE(fb.Start("startup_error_then_notice"));
  Conn c = Connect(fb.ConnInfo());
  ASSERT_EQ(CONN_BAD, PQstatus(c.get()));
  EXPECT_NE(std::string::npos, std::string(PQerrorMessage(c.get())).find("sorry, too many clients already"));
  EXPECT_STREQ("53300", PQsqlState(c.get()));
}

TEST(WireHostileServer, CancelAfterFinish) {
  // The cancel object carries what it needs: sent after the connection is freed, directly
  // and through the proxy, it still reaches the server with the session's key.
  for (bool viaProxy : {false, true}) {
    SCOPED_TRACE(viaProxy ? "through the proxy" : "direct");
    FakeBackend fb;
    ASSERT_TRUE(fb.Start("session_then_cancel"));
    HostileProxy proxy;
    std::string extra;
    if (viaProxy) {
      ASSERT_TRUE(proxy.Start("tunnel", fb.Port()));
      extra = proxy.ConnInfo();
    }
    Conn c = Connect(fb.ConnInfo(extra));
    ASSERT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());
    pg_cancel* cancel = PQgetCancel(c.get());
    ASSERT_NE(nullptr, cancel);
    c.reset();
    char err[256] = "";
    EXPECT_EQ(1, PQcancel(cancel, err, sizeof err)) << err;
    PQfreeCancel(cancel);
    fb.Stop();
    EXPECT_TRUE(EndsWith(fb.Received(), CancelPacket())) << Hex(fb.Received());
    if (viaProxy) {
      std::string head = "CONNECT 127.0.0.1:" + std::to_string(fb.Port()) + " HTTP/1.1\r\n\r\n";
      EXPECT_EQ(head + head, proxy.Received());
    }
  }
}

TEST(WireHostileServer, ProxyStatusLines) {
  // Refused: each reply is the answer to one connection attempt, in this order.
  const char* refused[][2] = {
      {"XXXXXXXXX2xx not http\r\n\r\n", "Proxy returned error: XXXXXXXXX2xx not http"},
      {"HTTP/1.1 2000 OK\r\n\r\n", "Proxy returned error: HTTP/1.1 2000 OK"},
      {"HTTP/2.0 200 OK\r\n\r\n", "Proxy returned error: HTTP/2.0 200 OK"},
      {"HTTP/1.1 20x OK\r\n\r\n", "Proxy returned error: HTTP/1.1 20x OK"},
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n",
       "Proxy returned error: HTTP/1.1 407 Proxy Authentication Required"},
  };
  std::string modes;
  for (auto& r : refused) modes += "reply:" + Hex(r[0]) + ",";
  modes += "hugeheader";  // a 2xx status line and a header of 100 KiB
  HostileProxy proxy;
  ASSERT_TRUE(proxy.Start(modes, wiretest::FreePort()));
  std::string via = "host=127.0.0.1 port=5432 user=u dbname=d sslmode=disable" + proxy.ConnInfo();
  for (auto& r : refused) {
    Conn c = Connect(via);
    EXPECT_EQ(CONN_BAD, PQstatus(c.get()));
    EXPECT_EQ(r[1], std::string(PQerrorMessage(c.get())));
  }
  Conn huge = Connect(via);
  EXPECT_EQ(CONN_BAD, PQstatus(huge.get()));
  EXPECT_EQ("Proxy reply header longer than 4096 bytes: HTTP/1.1 200 OK", std::string(PQerrorMessage(huge.get())));

  // Accepted: the tunnel opens and the session runs through it.
  for (const char* reply : {"HTTP/1.0 200 OK\r\n\r\n", "HTTP/1.1 204\r\nVia: hostile\r\n\r\n"}) {
    SCOPED_TRACE(reply);
    FakeBackend fb;
    ASSERT_TRUE(fb.Start("session"));
    HostileProxy tunnel;
    ASSERT_TRUE(tunnel.Start("reply:" + Hex(reply), fb.Port()));
    Conn c = Connect(fb.ConnInfo(tunnel.ConnInfo()));
    EXPECT_EQ(CONN_OK, PQstatus(c.get())) << PQerrorMessage(c.get());
  }
}

TEST(WireHostileServer, ProxyHopHoldsTheConnectTimeout) {
  // A proxy port that never completes the TCP handshake: the attempt ends at the deadline
  // and names the proxy.
  HostileProxy blackhole;
  ASSERT_TRUE(blackhole.Start("blackhole", wiretest::FreePort()));
  auto start = Clock::now();
  Conn c = Connect("host=127.0.0.1 port=5432 user=u dbname=d sslmode=disable connect_timeout=3" +
                   blackhole.ConnInfo());
  auto took = Clock::now() - start;
  ASSERT_EQ(CONN_BAD, PQstatus(c.get()));
  EXPECT_EQ("could not connect to proxy server: timeout expired\n\tIs the proxy running on host \"127.0.0.1\" and "
            "accepting\n\tTCP/IP connections on port " +
                std::to_string(blackhole.Port()) + "?\n",
            std::string(PQerrorMessage(c.get())));
  // "timeout expired" shows the deadline; the upper bound, the timeout plus a minute,
  // leaves room for any busy machine. Without the deadline this took minutes.
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  EXPECT_LT(took, std::chrono::seconds(63));

  // A cancel request through a proxy that reads the CONNECT and never answers.
  FakeBackend fb;
  ASSERT_TRUE(fb.Start("session"));
  HostileProxy proxy;
  ASSERT_TRUE(proxy.Start("tunnel,silent", fb.Port()));
  Conn session = Connect(fb.ConnInfo("connect_timeout=2" + proxy.ConnInfo()));
  ASSERT_EQ(CONN_OK, PQstatus(session.get())) << PQerrorMessage(session.get());
  pg_cancel* cancel = PQgetCancel(session.get());
  ASSERT_NE(nullptr, cancel);
  char err[256] = "";
  start = Clock::now();
  EXPECT_EQ(0, PQcancel(cancel, err, sizeof err));
  took = Clock::now() - start;
  PQfreeCancel(cancel);
  // One line: the prefix and the system's text for the wait that timed out.
  EXPECT_EQ("PQcancel() -- connect() failed: " + std::string(strerror(ETIMEDOUT)) + "\n", std::string(err));
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(62));  // the silent proxy never answers
}

TEST(WireHostileServer, CancelThroughARefusingProxyGivesTheSystemText) {
  // The session's tunnel opens; the cancel's CONNECT is refused with a 407, and then a
  // reply header past the buffer. Neither is a failing system call: the text is the
  // system's for the refusal and for the oversized message, never the proxy's own.
  FakeBackend fb;
  ASSERT_TRUE(fb.Start("session"));
  HostileProxy proxy;
  ASSERT_TRUE(proxy.Start("tunnel,reply:" + Hex("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n") +
                              ",hugeheader",
                          fb.Port()));
  Conn session = Connect(fb.ConnInfo("connect_timeout=5" + proxy.ConnInfo()));
  ASSERT_EQ(CONN_OK, PQstatus(session.get())) << PQerrorMessage(session.get());
  pg_cancel* cancel = PQgetCancel(session.get());
  ASSERT_NE(nullptr, cancel);
  const std::string prefix = "PQcancel() -- connect() failed: ";
  for (int e : {ECONNREFUSED, EMSGSIZE}) {
    char err[256] = "";
    EXPECT_EQ(0, PQcancel(cancel, err, sizeof err));
    EXPECT_EQ(prefix + strerror(e) + "\n", std::string(err));
  }
  PQfreeCancel(cancel);
}

}  // namespace

namespace {

TEST(WireHostileServer, CancelFailureTextFitsTheCallersBuffer) {
  // A cancel to a server that has gone: the connect is refused. The system's text
  // is cut so that the newline always ends the message, and left out when fewer
  // than two bytes remain after the prefix.
  FakeBackend fb;
  ASSERT_TRUE(fb.Start("session"));
  Conn session = Connect(fb.ConnInfo("connect_timeout=5"));
  ASSERT_EQ(CONN_OK, PQstatus(session.get())) << PQerrorMessage(session.get());
  pg_cancel* cancel = PQgetCancel(session.get());
  ASSERT_NE(nullptr, cancel);
  session.reset();  // the cancel object keeps its own copy of the address
  fb.Stop();

  const std::string prefix = "PQcancel() -- connect() failed: ";
  const std::string reason = strerror(ECONNREFUSED);
  const struct {
    size_t size;
    std::string expected;
  } cases[] = {
      {256, prefix + reason + "\n"},
      {prefix.size() + 2 + 6, prefix + reason.substr(0, 6) + "\n"},
      {prefix.size() + 2, prefix + "\n"},
      {prefix.size() + 1, prefix},
      {11, prefix.substr(0, 10)},
  };
  for (const auto& row : cases) {
    std::string buf(row.size, 'x');
    EXPECT_EQ(0, PQcancel(cancel, &buf[0], int(row.size))) << row.size;
    EXPECT_STREQ(row.expected.c_str(), buf.c_str()) << row.size;
  }
  PQfreeCancel(cancel);
}

}  // namespace
