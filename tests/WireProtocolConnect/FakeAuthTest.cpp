// Authentication requests and start-up answers a stock server does not send, against
// the scripted fake backend.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ConnectTestUtil.h"
#include "FakeBackend.h"
#include "WireTestUtil.h"

using plenth_test::FakeBackend;
using wiretest::Conn;
using wiretest::Connect;

namespace {

struct Outcome {
  ConnStatusType status;
  std::string error;
  std::string received;
};

Outcome RunFake(const std::string& scenario, const std::string& extra) {
  FakeBackend fb;
  if (!fb.Start(scenario)) return {CONN_BAD, "fake backend did not start", ""};
  Conn c = Connect(fb.ConnInfo("user=u dbname=d " + extra));
  Outcome o{PQstatus(c.get()), PQerrorMessage(c.get()), ""};
  c.reset();
  fb.Stop();
  o.received = fb.Received();
  return o;
}

TEST(WireFakeAuth, Codes13And14AndUnsupported) {
  struct {
    const char* scenario;
    const char* extra;
    ConnStatusType status;
    const char* error;  // exact text, or a part of it when prefixed with '~'
  } cases[] = {
      {"auth_sha256", "password=secret13", CONN_OK, ""},
      {"auth_sha256", "password=wrong", CONN_BAD, "~password authentication failed for user \"u\""},
      {"auth_sha256", "", CONN_BAD, "fe_sendauth: no password supplied\n"},
      {"auth_sha256_scrypt", "password=secret13", CONN_BAD, "fe_sendauth: error sending password authentication\n"},
      {"auth_sha256_argon2", "password=secret13", CONN_BAD, "fe_sendauth: error sending password authentication\n"},
      {"auth_idp", "aad_token=token-14-abc", CONN_OK, ""},
      {"auth_idp", "aad_token=other", CONN_BAD, "~identity token rejected"},
      {"auth_idp", "", CONN_BAD, "fe_sendauth: no AzureAD token supplied\n"},
      {"auth_code_1", "", CONN_BAD, "Kerberos 4 authentication not supported\n"},
      {"auth_code_2", "", CONN_BAD, "Kerberos 5 authentication not supported\n"},
      {"auth_code_4", "", CONN_BAD, "Crypt authentication not supported\n"},
      {"auth_code_6", "", CONN_BAD, "SCM_CRED authentication method not supported\n"},
      {"auth_code_7", "", CONN_BAD, "GSSAPI authentication not supported\n"},
      {"auth_code_9", "", CONN_BAD, "SSPI authentication not supported\n"},
      {"auth_code_99", "", CONN_BAD, "authentication method 99 not supported\n"},
  };
  for (auto& k : cases) {
    Outcome o = RunFake(k.scenario, std::string("sslmode=disable ") + k.extra);
    EXPECT_EQ(k.status, o.status) << k.scenario << " " << k.extra << ": " << o.error;
    if (k.error[0] == '~')
      EXPECT_NE(std::string::npos, o.error.find(k.error + 1)) << k.scenario << ": " << o.error;
    else
      EXPECT_EQ(k.error, o.error) << k.scenario << " " << k.extra;
  }
  // The digest message: type 'd', length 60, whatever the salt and nonce lengths.
  Outcome o = RunFake("auth_sha256", "sslmode=disable password=secret13");
  size_t d = o.received.find(std::string("d\0\0\0\x3c\0\0\0\x20", 9));
  ASSERT_NE(std::string::npos, d);
  EXPECT_EQ(std::string("\0\0\0\x10", 4), o.received.substr(d + 5 + 4 + 32, 4));
  // The token message: 'i' and the token string; the token never in the error text.
  o = RunFake("auth_idp", "sslmode=disable aad_token=token-14-abc");
  EXPECT_NE(std::string::npos, o.received.find(std::string("i\0\0\0\x11token-14-abc\0", 18)));
}

TEST(WireFakeAuth, ScramMisbehaviour) {
  struct {
    const char* scenario;
    ConnStatusType status;
    const char* error;
  } cases[] = {
      {"scram_good", CONN_OK, ""},
      {"scram_nonce_mismatch", CONN_BAD, "invalid SCRAM response (nonce mismatch)\n"},
      {"scram_bad_iterations", CONN_BAD, "malformed SCRAM message (invalid iteration count)\n"},
      {"scram_bad_signature", CONN_BAD, "incorrect server signature\n"},
      {"scram_skipped_final", CONN_BAD, "server accepted the login before completing the SCRAM exchange\n"},
      {"scram_server_error", CONN_BAD, "error received from server in SCRAM exchange: invalid-proof\n"},
      {"scram_plus_only", CONN_BAD, "server offered SCRAM-SHA-256-PLUS authentication over a non-SSL connection\n"},
      {"scram_unknown_mechanism", CONN_BAD, "none of the server's SASL authentication mechanisms are supported\n"},
  };
  for (auto& k : cases) {
    Outcome o = RunFake(k.scenario, "sslmode=disable password=scram-pw");
    EXPECT_EQ(k.status, o.status) << k.scenario << ": " << o.error;
    EXPECT_EQ(k.error, o.error) << k.scenario;
  }
  // Without TLS the client asks for no channel binding: "n,,n=,r=" and 24 nonce characters.
  Outcome o = RunFake("scram_good", "sslmode=disable password=scram-pw");
  size_t p = o.received.find(std::string("SCRAM-SHA-256\0\0\0\0\x20n,,n=,r=", 24));
  EXPECT_NE(std::string::npos, p);
  EXPECT_NE(std::string::npos, o.received.find("c=biws,r="));
  Outcome wrong = RunFake("scram_good", "sslmode=disable password=nope");
  EXPECT_NE(std::string::npos, wrong.error.find("password authentication failed")) << wrong.error;
  // Past SASLprep's 1024 bytes the password goes as it stands: the server refuses it.
  Outcome longPassword = RunFake("scram_good", "sslmode=disable password=" + std::string(10000, 'p'));
  EXPECT_EQ(CONN_BAD, longPassword.status);
  EXPECT_NE(std::string::npos, longPassword.error.find("password authentication failed")) << longPassword.error;
}

// 2^31-1 rounds take half an hour; the connect deadline ends them. The bound is
// loose on purpose: without the deadline the connect runs for many minutes.
TEST(WireFakeAuth, ConnectTimeoutBoundsTheScramRounds) {
  FakeBackend fb;
  ASSERT_TRUE(fb.Start("scram_huge_iterations"));
  const auto start = std::chrono::steady_clock::now();
  Conn c = Connect(fb.ConnInfo("user=u dbname=d sslmode=disable password=scram-pw connect_timeout=1"));
  const double seconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() /
      1000.0;
  EXPECT_EQ(CONN_BAD, PQstatus(c.get()));
  EXPECT_STREQ("timeout expired\n", PQerrorMessage(c.get()));
  EXPECT_LT(seconds, 60.0);
  RecordProperty("seconds", std::to_string(seconds));
  std::printf("connect with 2^31-1 rounds and connect_timeout=1 ended after %.2f s\n", seconds);
  c.reset();
  fb.Stop();
}

TEST(WireFakeAuth, AnswersToTheTlsRequest) {
  struct {
    const char* scenario;
    const char* extra;
    const char* error;
  } cases[] = {
      {"ssl_answer_error", "sslmode=prefer", "~no TLS for you"},
      {"ssl_answer_garbage", "sslmode=prefer", "received invalid response to SSL negotiation: X\n"},
      {"ssl_answer_s_with_data", "sslmode=require", "received unencrypted data after SSL response\n"},
  };
  for (auto& k : cases) {
    Outcome o = RunFake(k.scenario, k.extra);
    EXPECT_EQ(CONN_BAD, o.status) << k.scenario;
    if (k.error[0] == '~')
      EXPECT_NE(std::string::npos, o.error.find(k.error + 1)) << k.scenario << ": " << o.error;
    else
      EXPECT_EQ(k.error, o.error) << k.scenario;
  }
  // A server answering "N": require fails, prefer sends the start-up in the clear on the same socket.
  Outcome req = RunFake("record_startup", "sslmode=require");
  EXPECT_EQ(CONN_BAD, req.status);
  EXPECT_EQ("Cannot enable SSL for the connection when connecting to a server that has not enabled SSL.\n", req.error);
  Outcome pref = RunFake("record_startup", "sslmode=prefer");
  EXPECT_EQ(CONN_OK, pref.status) << pref.error;
  EXPECT_EQ(0u, pref.received.find(std::string("\0\0\0\x08\x04\xd2\x16\x2f\0\0\0\x1b\0\x03\0\0", 16)));
}

TEST(WireFakeAuth, ProtocolTwoFallbackHappensOnce) {
  // An old-style error to the 3.0 start-up: one retry with 2.0, whose error ends it.
  Outcome o = RunFake("startup_error_v2", "sslmode=disable");
  EXPECT_EQ(CONN_BAD, o.status);
  EXPECT_EQ("FATAL:  unsupported frontend protocol\n\nFATAL:  no 2.0 either\n", o.error);
  std::string v2 = std::string("\0\0\x01\x28\0\x02\0\0", 8);  // length 296, version 2.0
  size_t at = o.received.find(v2);
  ASSERT_NE(std::string::npos, at);
  EXPECT_EQ(std::string::npos, o.received.find(v2, at + 1));
}

TEST(WireFakeAuth, ProtocolTwoErrorGetsAllowRetryWithTls) {
  // Under 2.0 too, "allow" answers a refused plain start-up with one attempt over TLS.
  Outcome o = RunFake("startup_error_v2_allow", "sslmode=allow");
  EXPECT_EQ(CONN_BAD, o.status);
  EXPECT_EQ("FATAL:  unsupported frontend protocol\n\nFATAL:  no plain connections\nFATAL:  still refused\n",
            o.error);
  std::string v2 = std::string("\0\0\x01\x28\0\x02\0\0", 8);
  std::string sslRequest = std::string("\0\0\0\x08\x04\xd2\x16\x2f", 8);
  size_t first = o.received.find(v2);
  ASSERT_NE(std::string::npos, first);
  size_t tls = o.received.find(sslRequest, first);
  ASSERT_NE(std::string::npos, tls);
  EXPECT_NE(std::string::npos, o.received.find(v2, tls));
  EXPECT_EQ(std::string::npos, o.received.find(sslRequest, tls + 1));
}

TEST(WireFakeAuth, StartupMessage) {
  plenth_test::ScopedEnv clean({{"PGDATESTYLE", nullptr}, {"PGTZ", nullptr}, {"PGGEQO", nullptr}});
  // user u, database d and nothing else: 27 bytes.
  Outcome o = RunFake("record_startup", "sslmode=disable");
  ASSERT_EQ(CONN_OK, o.status) << o.error;
  EXPECT_EQ(0u, o.received.find(std::string("\0\0\0\x1b\0\x03\0\0user\0u\0database\0d\0\0", 27)));
  // The service's parameters, in order, each only when non-empty; an empty application_name sends none.
  o = RunFake("record_startup",
          "sslmode=disable options='' client_protocol_version=2 driver_version=1.4.52 os_version=Linux "
          "plugin_name=none idp_type='' provider_name=prov application_name='' fallback_application_name=fb "
          "client_encoding=UTF8");
  ASSERT_EQ(CONN_OK, o.status) << o.error;
  std::string want = std::string("user\0u\0database\0d\0client_protocol_version\0" "2\0driver_version\0" "1.4.52\0"
                                 "os_version\0Linux\0plugin_name\0none\0provider_name\0prov\0",
                                 119);
  EXPECT_NE(std::string::npos, o.received.find(want)) << o.received;
  EXPECT_NE(std::string::npos, o.received.find(std::string("client_encoding\0UTF8\0\0", 22)));
  EXPECT_EQ(std::string::npos, o.received.find("application_name"));

  // The environment options follow, in the table's order; "default" in any letter case sends none.
  plenth_test::ScopedEnv env({{"PGDATESTYLE", "ISO, MDY"}, {"PGTZ", "DEFAULT"}, {"PGGEQO", "on"}});
  o = RunFake("record_startup", "sslmode=disable client_encoding=UTF8");
  ASSERT_EQ(CONN_OK, o.status) << o.error;
  const char tail[] = "client_encoding\0UTF8\0datestyle\0ISO, MDY\0geqo\0on\0";
  EXPECT_NE(std::string::npos, o.received.find(std::string(tail, sizeof tail))) << o.received;
  EXPECT_EQ(std::string::npos, o.received.find("timezone"));
}

// A far connect_timeout is a long wait, not an overflow: on i386 a 32-bit deadline
// wrapped and the attempt timed out at once; text out of int range is clamped.
TEST(WireFakeAuth, FarConnectTimeoutDoesNotEndTheAttempt) {
  for (const char* timeout : {"400000000", "2147483647", "99999999999"}) {
    Outcome o = RunFake("record_startup", std::string("sslmode=disable connect_timeout=") + timeout);
    EXPECT_EQ(CONN_OK, o.status) << timeout << ": " << o.error;
  }
}

}  // namespace
