// Full handshakes against OpenSSL's and GnuTLS's command-line peers on
// loopback: our client against s_server (its -rev mode answers each line
// reversed) and gnutls-serv, our server against s_client and gnutls-cli, for
// TLS 1.3 and TLS 1.2 suites, each key exchange, RSA and ECDSA chains, client
// authentication and OCSP stapling; asynchronous signing and decryption with
// s_client; a Python client's RSA premaster of the wrong version; and the
// failures an untrusted chain and a damaged Finished bring. The matrix over
// every suite of the named policies is QtlPolicyPeersTest.cpp.
#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QtlHelloTestSupport.h"
#include "QtlPeerProcess.h"
#include "tls/qtl_async_pkey.h"
#include "tls/qtl_record.h"

namespace {

using qtl_test::PkiPath;
using qtl_test::ReadUpTo;
using qtl_test::SendAll;
using qtl_test::ReadText;
using namespace qtl_test::peers;  // NOLINT

// Runs whole TLS handshakes between the library and peer processes on loopback, then compares what
// was negotiated with a table row and passes a short line of data. The fixture holds the client
// side: SetUp builds client_config_ around the test root, SServer spells out the s_server command,
// and Connect opens the socket, creates client_ and negotiates. Tests of the server side listen
// first, start the peer client and accept it, with a configuration made afresh for the row. Tests
// built on the peer script read back text reports through PeerReport. Throughout, a configuration
// must be complete before the connection that uses it negotiates.
class QtlFullPeers : public qtl_test::HelloFixture {
 protected:
  // The openssl check comes before the base SetUp, so a skipped test builds nothing here.
  // GTEST_SKIP returns from this function and googletest then leaves out the test body.
  void SetUp() override {
    if (!HaveTool("openssl")) GTEST_SKIP() << "openssl not installed";
    HelloFixture::SetUp();
    qtl_test::InstallCcsRows(nullptr);
    // A peer process may exit while our side still writes to its socket. With the default action
    // SIGPIPE would end the whole test binary; ignored, the write fails with an error that the
    // test can report. The setting holds for the process, not just for this test.
    signal(SIGPIPE, SIG_IGN);
    // The base fixture's client configuration is replaced by a new one to which root.pem is added.
    // This is done before a client connection exists, so nothing still refers to the freed one.
    qtl_config_free(client_config_);
    client_config_ = qtl_config_new();
    ASSERT_NE(client_config_, nullptr);
    ASSERT_EQ(qtl_config_add_pem_to_trust_store(client_config_, ReadText("root.pem").c_str()), 0);
  }
  void GiveClientCert() {
    // The order matters: TLS sends the end-entity certificate first and its issuer after it, and
    // the key given with the chain is the one of leafec.pem.
    const std::string chain = ReadText("leafec.pem") + ReadText("inter.pem");
    // The chain goes into client_config_, so this has to run after that configuration was last
    // replaced and before Connect negotiates with it.
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(client_config_, chain.c_str(), ReadText("leafec.key").c_str()), 0);
  }
  // `cert` is a base name: "leaf" gives leaf.pem and leaf.key. The server also sends inter.pem,
  // because the client's store is given just the root and needs the intermediate to build the
  // path. `extra` goes at the end and carries what differs between rows, such as the version flag
  // and the cipher.
  std::vector<std::string> SServer(uint16_t port, const std::string& cert, std::vector<std::string> extra) {
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                     "-cert", PkiPath(cert + ".pem"), "-key", PkiPath(cert + ".key"),
                                     "-cert_chain", PkiPath("inter.pem"), "-rev", "-quiet"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  // Our client on a new connection to `port` (where `peer` listens), through
  // the whole handshake.
  int32_t Connect(const char* policy, uint16_t port, PeerProcess* peer = nullptr) {
    const int fd = ConnectWhenListening(port, peer);
    // A failed TCP connection comes back as an error code too, so a caller that compares with 0 or
    // with a certain error sees a mismatch instead of a handshake on a bad descriptor.
    if (fd < 0) return QTL_ERR_IO;
    fds_.push_back(fd);
    client_ = New(QTL_CLIENT, policy, fd);
    if (qtl_set_server_name(client_, "localhost") != 0) return qtl_errno;
    int blocked = 0;
    // The result is 0 or the error code itself, which lets a test expect one particular failure.
    // There is no retry loop: a negotiation that stops as blocked is reported as a failure as
    // well.
    return qtl_negotiate(client_, &blocked) == 0 ? 0 : qtl_errno;
  }
};

// One handshake of our client with s_server. `args` restrict the server, `policy` sets what our
// client offers, and `version` and `cipher` are the outcome expected from the two.
struct ServerCase {
  // More than a label: the test looks for "HelloRetry" in it to decide whether a retry is
  // expected, so rewording a name can change what is checked.
  const char* name;
  const char* cert;
  std::vector<std::string> args;
  const char* policy;
  int version;
  // The name as the library reports it: the standard's name for TLS 1.3 suites, the OpenSSL style
  // for TLS 1.2 ones.
  const char* cipher;
};

TEST_F(QtlFullPeers, OurClientCompletesWithSServerAndDataGoesBothWays) {
  const std::string dh = PkiPath("dh.pem");
  // Most rows allow the server a single suite, which makes the expected cipher the one possible
  // result. The TLS 1.3 rows without -ciphersuites leave the choice to negotiation, so their
  // expected cipher also depends on what our client's policy prefers. Policies differ by row
  // because DHE, RSA key transport and CBC are tested under other policies than the default ones.
  const std::vector<ServerCase> cases = {
      {"tls13 x25519 aes128 rsa", "leaf", {"-tls1_3", "-ciphersuites", "TLS_AES_128_GCM_SHA256", "-groups", "X25519"},
       "default_tls13", QTL_TLS13, "TLS_AES_128_GCM_SHA256"},
      {"tls13 x25519 aes128 ecdsa", "leafec",
       {"-tls1_3", "-ciphersuites", "TLS_AES_128_GCM_SHA256", "-groups", "X25519"}, "default_tls13", QTL_TLS13,
       "TLS_AES_128_GCM_SHA256"},
      {"tls13 p-256 aes256 rsa-pss, HelloRetryRequest", "leafpss",
       {"-tls1_3", "-ciphersuites", "TLS_AES_256_GCM_SHA384", "-groups", "P-256"}, "default_tls13", QTL_TLS13,
       "TLS_AES_256_GCM_SHA384"},
      {"tls13 p-384 after a HelloRetryRequest", "leaf", {"-tls1_3", "-groups", "P-384"}, "default_tls13", QTL_TLS13,
       "TLS_AES_128_GCM_SHA256"},
      {"tls12 ecdhe-rsa", "leaf", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, "default", QTL_TLS12,
       "ECDHE-RSA-AES128-GCM-SHA256"},
      {"tls12 ecdhe-ecdsa", "leafec", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"}, "default_tls13",
       QTL_TLS12, "ECDHE-ECDSA-AES128-GCM-SHA256"},
      {"tls13 ecdsa p-384 chain", "leafec384", {"-tls1_3"}, "default_tls13", QTL_TLS13, "TLS_AES_128_GCM_SHA256"},
      {"tls12 ecdhe-ecdsa p-384 chain", "leafec384", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-GCM-SHA384"},
       "default_tls13", QTL_TLS12, "ECDHE-ECDSA-AES256-GCM-SHA384"},
      {"tls12 dhe ffdhe2048", "leaf", {"-tls1_2", "-cipher", "DHE-RSA-AES128-GCM-SHA256", "-dhparam", dh},
       "20150214", QTL_TLS12, "DHE-RSA-AES128-GCM-SHA256"},
      {"tls12 rsa key transport", "leaf", {"-tls1_2", "-cipher", "AES128-GCM-SHA256"}, "test_all_rsa_kex", QTL_TLS12,
       "AES128-GCM-SHA256"},
      {"tls12 cbc sha256", "leaf", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA256"}, "test_all", QTL_TLS12,
       "ECDHE-RSA-AES128-SHA256"},
  };
  for (const ServerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty string means the installed openssl supports what the row asks for. Otherwise the
    // text is the reason handed to DropRow, and the loop goes on with the next row instead of
    // failing on a build without that feature.
    const std::string lacks = OpensslLacks(c.args);
    if (!lacks.empty()) {
      DropRow(c.name, lacks);
      continue;
    }
    const uint16_t port = FreePort();
    Peer server(SServer(port, c.cert, c.args), Scratch("s_server.out"));
    // A failed handshake ends the whole test, later rows included, since the checks below would
    // have no finished connection to look at. The server's output is added because the cause is
    // often visible only there.
    ASSERT_EQ(Connect(c.policy, port, &server), 0) << qtl_strerror_name(qtl_errno) << " " << server.Output();
    EXPECT_EQ(qtl_connection_get_actual_protocol_version(client_), c.version);
    EXPECT_STREQ(qtl_connection_get_cipher(client_), c.cipher);
    // The expectation is read from the row's name: "tls13 p-384 after a HelloRetryRequest"
    // contains "HelloRetry" and so expects 1, while "tls13 x25519 aes128 rsa" expects 0. This
    // shows that the retry rows really took the longer path.
    EXPECT_EQ(qtl_is_hello_retry_handshake(client_), std::string(c.name).find("HelloRetry") != std::string::npos);
    if (std::string(c.cert) == "leafec384" && c.version == QTL_TLS13) {
      // TLS 1.3 ties a P-384 key to SHA-384 (5 in the public numbering).
      uint8_t digest = 0;
      EXPECT_EQ(qtl_connection_get_selected_digest_algorithm(client_, &digest), 0);
      EXPECT_EQ(digest, 5);
    }
    // The newline is needed: s_server in -rev mode answers once it has a full line. The nine
    // characters come back reversed with the newline still last, ten bytes in all, which is the
    // count read below.
    ASSERT_TRUE(SendAll(client_, "hello qtl\n"));
    EXPECT_EQ(ReadUpTo(client_, 10), "ltq olleh\n");
  }
}

TEST_F(QtlFullPeers, OurClientCompletesWithGnutlsServ) {
  if (!HaveTool("gnutls-serv")) GTEST_SKIP() << "gnutls-serv not installed";
  // The shared start of the TLS 1.2 priorities removes all key exchanges and ends in a colon, so
  // that a row adds just its own: tls12 + "+ECDHE-RSA" leaves ECDHE-RSA as the sole key exchange.
  const std::string tls12 = "NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM:-KX-ALL:";
  const struct {
    const char* name;
    const char* cert;
    std::string priority;
    const char* policy;
    int version;
    // nullptr means the suite isn't checked. The TLS 1.3 ECDSA row uses it, as its priority string
    // doesn't narrow the ciphers.
    const char* cipher;
  } cases[] = {
      {"tls13 rsa", "leaf", "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:-GROUP-ALL:+GROUP-X25519",
       "default_tls13", QTL_TLS13, "TLS_AES_128_GCM_SHA256"},
      {"tls13 ecdsa", "leafec", "NORMAL:-VERS-ALL:+VERS-TLS1.3", "default_tls13", QTL_TLS13, nullptr},
      {"tls12 ecdhe-rsa", "leaf", tls12 + "+ECDHE-RSA", "default_tls13", QTL_TLS12, "ECDHE-RSA-AES128-GCM-SHA256"},
      {"tls12 ecdhe-ecdsa", "leafec", tls12 + "+ECDHE-ECDSA", "default_tls13", QTL_TLS12,
       "ECDHE-ECDSA-AES128-GCM-SHA256"},
      {"tls12 dhe ffdhe2048", "leaf", tls12 + "+DHE-RSA:-GROUP-ALL:+GROUP-FFDHE2048", "20150214", QTL_TLS12,
       "DHE-RSA-AES128-GCM-SHA256"},
      {"tls12 rsa key transport", "leaf", tls12 + "+RSA", "test_all_rsa_kex", QTL_TLS12, "AES128-GCM-SHA256"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Guards against a gnutls build or system policy under which the priority string yields no
    // suite; the row is dropped with that reason, as gnutls-serv could not complete it.
    if (!GnutlsOffersSuites(c.priority)) {
      DropRow(c.name, "gnutls offers no suite for " + c.priority);
      continue;
    }
    const uint16_t port = FreePort();
    const std::string chain = Scratch(std::string(c.cert) + "chain.pem");
    // gnutls-serv is given one certificate file, so leaf and intermediate are joined, leaf first.
    // The stream is a temporary that is destroyed at the end of this statement; the file is
    // therefore flushed and closed before the server starts and reads it.
    std::ofstream(chain) << ReadText(std::string(c.cert) + ".pem") << ReadText("inter.pem");
    Peer server({"gnutls-serv", "--port", std::to_string(port), "--x509certfile", chain, "--x509keyfile",
                 PkiPath(std::string(c.cert) + ".key"), "--dhparams", PkiPath("dh.pem"), "--echo",
                 "--disable-client-cert", "--priority",
                 c.priority},
                Scratch("gnutls-serv.out"));
    ASSERT_EQ(Connect(c.policy, port, &server), 0) << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN")
                                           << " " << qtl_connection_get_last_message_name(client_) << " "
                                           << server.Output();
    EXPECT_EQ(qtl_connection_get_actual_protocol_version(client_), c.version);
    if (c.cipher != nullptr) {
      EXPECT_STREQ(qtl_connection_get_cipher(client_), c.cipher);
    }
    // With --echo the server sends the line back unchanged, unlike s_server's -rev, so the same
    // eight bytes are expected.
    ASSERT_TRUE(SendAll(client_, "echo me\n"));
    EXPECT_EQ(ReadUpTo(client_, 8), "echo me\n");
  }
}

TEST_F(QtlFullPeers, ClientAuthenticationAndStapledOcsp) {
  struct AuthCase {
    const char* name;
    // In s_server -Verify demands a client certificate, while -verify only asks for one and
    // accepts a client that has none. The rows rely on that difference.
    std::vector<std::string> args;
    // Used three times: it sets the client's authentication type, decides whether a chain is
    // loaded, and gives the expected answer to whether a certificate was used.
    bool client_cert;
    bool ocsp;
  };
  const std::string root = PkiPath("root.pem");
  const std::string ocsp = PkiPath("ocsp_good.der");
  const std::vector<AuthCase> cases = {
      {"tls13 client auth required", {"-tls1_3", "-Verify", "3", "-CAfile", root}, true, false},
      {"tls12 client auth required", {"-tls1_2", "-Verify", "3", "-CAfile", root}, true, false},
      {"tls13 client auth optional, no chain", {"-tls1_3", "-verify", "3", "-CAfile", root}, false, false},
      {"tls12 client auth optional, no chain", {"-tls1_2", "-verify", "3", "-CAfile", root}, false, false},
      {"tls12 ocsp in CertificateStatus", {"-tls1_2", "-status_file", ocsp}, false, true},
      {"tls13 ocsp in Certificate", {"-tls1_3", "-status_file", ocsp}, false, true},
  };
  for (const AuthCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows start from a new configuration, otherwise the client chain or the OCSP request of an
    // earlier row would carry over. The connection that used the old one was freed at the end of
    // the previous pass.
    qtl_config_free(client_config_);
    client_config_ = qtl_config_new();
    ASSERT_EQ(qtl_config_add_pem_to_trust_store(client_config_, ReadText("root.pem").c_str()), 0);
    // QTL_CERT_AUTH_OPTIONAL lets the handshake finish both when the server asks and we hold no
    // chain, and in the OCSP rows, where the server doesn't ask at all.
    ASSERT_EQ(qtl_config_set_client_auth_type(client_config_, c.client_cert ? QTL_CERT_AUTH_REQUIRED
                                                                            : QTL_CERT_AUTH_OPTIONAL),
              0);
    if (c.client_cert) GiveClientCert();
    if (c.ocsp) {
      // A server may staple a response only when the client has sent the status_request extension,
      // so without this call the OCSP rows would receive nothing.
      ASSERT_EQ(qtl_config_set_status_request_type(client_config_, QTL_STATUS_REQUEST_OCSP), 0);
    }
    const uint16_t port = FreePort();
    Peer server(SServer(port, "leaf", c.args), Scratch("s_server.out"));
    ASSERT_EQ(Connect("default_tls13", port, &server), 0) << qtl_strerror_name(qtl_errno) << " " << server.Output();
    EXPECT_EQ(qtl_connection_client_cert_used(client_), c.client_cert ? 1 : 0);
    uint32_t ocsp_length = 0;
    const uint8_t* response = qtl_connection_get_ocsp_response(client_, &ocsp_length);
    if (c.ocsp) {
      const std::vector<uint8_t> expected = qtl_test::ReadBytes("ocsp_good.der");
      // Must be fatal: the next line builds a vector from this pointer. The comparison covers all
      // bytes, so a shortened or altered response fails as well as a missing one.
      ASSERT_NE(response, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(response, response + ocsp_length), expected);
    }
    ASSERT_TRUE(SendAll(client_, "abc\n"));
    EXPECT_EQ(ReadUpTo(client_, 4), "cba\n");
    // Wait for the server so that the next case gets its own configuration.
    conns_.pop_back();
    // The connection's entry was taken off conns_ just before, and client_ is cleared just after,
    // so no pointer to the freed object stays in the fixture.
    qtl_connection_free(client_);
    client_ = nullptr;
  }
}

TEST_F(QtlFullPeers, UntrustedChainFailsTheClient) {
  const uint16_t port = FreePort();
  Peer server(SServer(port, "strangerleaf", {"-tls1_3"}), Scratch("s_server.out"));
  // The server presents strangerleaf, for which the client's root gives no trusted path. The exact
  // error is compared, so a failure for another reason, such as no connection, doesn't pass for a
  // rejected chain.
  EXPECT_EQ(Connect("default_tls13", port, &server), QTL_ERR_CERT_UNTRUSTED) << server.Output();
  EXPECT_NE(qtl_conn_get_current_message_type(client_), APPLICATION_DATA);
}

TEST_F(QtlFullPeers, RelayDamagingAFinishedRecordFailsTheHandshake) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 not installed";
  struct RelayCase {
    const char* name;
    const char* version_flag;
    // The side whose Finished the relay alters. When it is the server's, our client finds the
    // damage itself and reports a decryption error; when it is the client's, s_server finds it and
    // our client learns of it through an alert.
    const char* flip;
    int32_t error;
    int alert;  // the peer's alert read back, or -1
  };
  const RelayCase cases[] = {
      {"tls12 server Finished", "-tls1_2", "server", QTL_ERR_DECRYPT, -1},
      {"tls12 client Finished", "-tls1_2", "client", QTL_ERR_ALERT, 20},
      {"tls13 client Finished", "-tls1_3", "client", QTL_ERR_ALERT, 20},
  };
  for (const RelayCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t port = FreePort();
    Peer server(SServer(port, "leaf", {c.version_flag}), Scratch("s_server.out"));
    // Once a probe connects, s_server listens (and drops the probe).
    const int probe = ConnectWhenListening(port, &server);
    ASSERT_GE(probe, 0) << server.Output();
    close(probe);
    const std::string port_file = Scratch(std::string("relay.port.") + c.flip + c.version_flag);
    // A port file left from an earlier run could be read before the new relay has written its own,
    // and the client would then connect to the wrong port.
    unlink(port_file.c_str());
    Peer relay({"python3", std::string(QTL_TEST_DIR) + "/tls_relay.py", "--port-file", port_file, "--target",
                std::to_string(port), "--flip", c.flip, "--timeout", "30"},
               Scratch("relay.out"));
    const uint16_t relay_port = ReadPortFile(port_file);
    ASSERT_NE(relay_port, 0);
    // The client goes to the relay's port, not to s_server's, since the relay must see the records
    // in order to damage one.
    int32_t error = Connect("default_tls13", relay_port, &relay);
    if (error == 0) {
      // A TLS 1.3 client is through after its Finished: the server's answer
      // comes with the first read.
      char buf[16];
      int blocked = 0;
      EXPECT_LT(qtl_recv(client_, buf, sizeof(buf), &blocked), 0);
      error = qtl_errno;
      EXPECT_EQ(qtl_connection_get_actual_protocol_version(client_), QTL_TLS13);
    } else {
      // When Connect itself reports the failure, the state machine must not have moved on to
      // application data.
      EXPECT_NE(qtl_conn_get_current_message_type(client_), APPLICATION_DATA);
    }
    EXPECT_EQ(error, c.error) << qtl_strerror_name(error) << " " << server.Output();
    // -1 marks the row in which our own client detects the damage, so there is no peer alert to
    // compare.
    if (c.alert >= 0) {
      EXPECT_EQ(qtl_connection_get_alert(client_), c.alert);
    }
  }
}

// The report qtl_peer printed for its connection number `index`, key by key.
std::map<std::string, std::string> PeerReport(const std::string& out, int index = 0) {
  std::map<std::string, std::string> report;
  std::istringstream in(out);
  std::string line;
  bool in_block = false;
  while (std::getline(in, line)) {
    // The peer's "listening" line belongs to no connection, so it neither opens a block nor enters
    // the report.
    if (line.rfind("listening ", 0) == 0) continue;
    if (line.empty()) {
      // An empty line ends a block. The decrement runs only when a block was open, so repeated
      // empty lines count once. With index 1, the end of the first block finds 1, lowers it to 0
      // and clears the report; the end of the second finds 0 and stops with that block kept. A
      // block that runs to the end of the text without an empty line is returned as it stands.
      if (in_block && index-- == 0) break;
      in_block = false;
      report.clear();
      continue;
    }
    in_block = true;
    // The key runs to the first space and the value is the rest, spaces included. A line without a
    // space is a key with an empty value.
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    // A key seen again (an error after the handshake) keeps the later value.
    report[key] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return report;
}

// Runs the command through the shell and returns its standard output. The exit status is not
// looked at: callers judge by the text, and an empty text becomes port 0 under atoi, which their
// assertions reject. A trailing newline is kept.
std::string RunText(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buf[256];
  while (fgets(buf, sizeof(buf), pipe) != nullptr) text += buf;
  pclose(pipe);
  return text;
}

// Our server as the command-line peer (started by tls_peers.sh), s_client
// through the relay: a damaged client Finished fails our server before it
// completes; when our own Finished is damaged, s_client's alert is read back.
TEST_F(QtlFullPeers, OurServerPeerBehindARelayFailsOnADamagedFinished) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 not installed";
  // Set in the test's own environment, which the processes started later inherit, so the script
  // finds the peer program and the certificates.
  setenv("QTL_PEER", QTL_PEER_PATH, 1);
  setenv("TLS_PEERS_PKI", qtl_test::Pki().c_str(), 1);
  // The quotes keep a script path with spaces as one shell word.
  const std::string script = std::string("bash '") + TLS_PEERS_SCRIPT + "'";
  struct RelayCase {
    const char* name;
    const char* version_flag;
    const char* flip;
    // The exact word of the report, "ok" or "failed".
    const char* handshake;  // what our server's report says of it
    const char* error;
    const char* alert;  // the alert read back, or nullptr
  };
  const RelayCase cases[] = {
      {"tls13 client Finished", "-tls1_3", "client", "failed", "QTL_ERR_DECRYPT", nullptr},
      {"tls12 client Finished", "-tls1_2", "client", "failed", "QTL_ERR_DECRYPT", nullptr},
      // A TLS 1.2 server is through once its Finished is out; the alert comes
      // with the first read.
      {"tls12 server Finished", "-tls1_2", "server", "ok", "QTL_ERR_ALERT", "20"},
  };
  for (const RelayCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Scratch(std::string("qtl_peer.") + c.flip + c.version_flag);
    // The script's start command prints the server's port. atoi ignores the newline after it and
    // turns an error text into 0, which the assertion below catches.
    const std::string port_text = RunText(script + " start qtl '" + dir + "' --echo");
    const int port = std::atoi(port_text.c_str());
    ASSERT_GT(port, 0) << port_text;
    const std::string port_file = dir + "/relay.port";
    unlink(port_file.c_str());
    Peer relay({"python3", std::string(QTL_TEST_DIR) + "/tls_relay.py", "--port-file", port_file, "--target",
                std::to_string(port), "--flip", c.flip, "--timeout", "30"},
               dir + "/relay.out");
    const uint16_t relay_port = ReadPortFile(port_file);
    ASSERT_NE(relay_port, 0);
    Peer client({"bash", TLS_PEERS_SCRIPT, "client", "openssl", std::to_string(relay_port), c.version_flag},
                dir + "/s_client.out");
    // The order counts: s_client has to end before the server is stopped, and the server has to be
    // stopped before its output is read, or the report might still lack lines about the failure.
    client.Wait();
    RunText(script + " stop '" + dir + "'");
    const std::map<std::string, std::string> report = PeerReport(FileText(dir + "/out"));
    // A missing key is compared as an empty string, because at() would throw and end the test
    // without showing the output.
    EXPECT_EQ(report.count("handshake") ? report.at("handshake") : "", c.handshake) << FileText(dir + "/out");
    EXPECT_EQ(report.count("error") ? report.at("error") : "", c.error) << FileText(dir + "/out");
    if (std::string(c.handshake) == "failed") {
      EXPECT_NE(report.count("last_message") ? report.at("last_message") : "", "APPLICATION_DATA");
    }
    // A row without an expected alert demands that the report has none: both sides are then the
    // empty string.
    EXPECT_EQ(report.count("alert") ? report.at("alert") : "", c.alert != nullptr ? c.alert : "")
        << FileText(dir + "/out");
  }
}

// "(missing)" keeps an absent key apart from one with an empty value, and a comparison with it
// fails with a readable text instead of an exception.
std::string Value(const std::map<std::string, std::string>& report, const std::string& key) {
  auto it = report.find(key);
  return it == report.end() ? "(missing)" : it->second;
}

// The command-line client stopped at a message: the server's Certificate is
// next, so EncryptedExtensions was opened and its ALPN choice taken.
TEST_F(QtlFullPeers, PeerStopsAtTheServerCertificateWithAlpnTaken) {
  setenv("QTL_PEER", QTL_PEER_PATH, 1);
  setenv("TLS_PEERS_PKI", qtl_test::Pki().c_str(), 1);
  const std::string script = std::string("bash '") + TLS_PEERS_SCRIPT + "'";
  const std::string dir = Scratch("stop-at");
  // The server accepts h2 alone, while the client below offers http/1.1 first. A result of h2
  // therefore has to come from the server's answer and not from the head of the client's own list.
  const std::string port = RunText(script + " start openssl '" + dir + "' -www -tls1_3 -alpn h2");
  ASSERT_GT(std::atoi(port.c_str()), 0) << port;
  // Turning the port into a number and back removes the newline that RunText keeps; inside a shell
  // command it would end the command before the options.
  const std::string out = RunText(script + " client qtl " + std::to_string(std::atoi(port.c_str())) +
                                  " --alpn http/1.1,h2 --stop-at SERVER_CERT");
  RunText(script + " stop '" + dir + "'");
  const auto report = PeerReport(out);
  // Stopping at the requested message counts as success in the report, and last_message shows how
  // far the connection got.
  EXPECT_EQ(Value(report, "handshake"), "ok") << out;
  EXPECT_EQ(Value(report, "last_message"), "SERVER_CERT") << out;
  EXPECT_EQ(Value(report, "alpn"), "h2") << out;
  EXPECT_EQ(Value(report, "version"), "TLS1.3") << out;
}

// Session files of the command-line peer: our client stores the ticket
// s_server gave and resumes with it; our server's ticket, stored by s_client
// (-sess_out), resumes in a second connection (-sess_in).
TEST_F(QtlFullPeers, PeerSessionFilesResumeWithOpenSsl) {
  setenv("QTL_PEER", QTL_PEER_PATH, 1);
  setenv("TLS_PEERS_PKI", qtl_test::Pki().c_str(), 1);
  const std::string script = std::string("bash '") + TLS_PEERS_SCRIPT + "'";
  const struct {
    const char* name;
    const char* s_flag;
    const char* policy;
  } cases[] = {{"tls13", "-tls1_3", "default_tls13"}, {"tls12", "-tls1_2", "default"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Scratch(std::string("sessions.") + c.name);
    const std::string session = dir + "/session.bin";
    const std::string port = RunText(script + " start openssl '" + dir + "/s_server' -www " + c.s_flag);
    ASSERT_GT(std::atoi(port.c_str()), 0) << port;
    // The doubled backslashes reach the peer as a backslash and an n, since the shell leaves
    // single-quoted text alone. Reading to the end matters for the ticket: in TLS 1.3 it arrives
    // after the handshake, so a client that left at once might have no session to store.
    const std::string client = script + " client qtl " + std::to_string(std::atoi(port.c_str())) + " --policy " +
                               c.policy + " --tickets --send 'GET / HTTP/1.0\\n\\n' --read eof ";
    // The two runs must stay in this order and use the same running server: the first writes the
    // session file, and the second presents a ticket which that s_server process issued.
    const std::string first = RunText(client + "--sess-out '" + session + "'");
    const std::string second = RunText(client + "--sess-in '" + session + "'");
    RunText(script + " stop '" + dir + "/s_server'");
    // Looping over addresses lets the body tell the runs apart: `out == &first` expects "0" for
    // resumed, the second run "1".
    for (const std::string* out : {&first, &second}) {
      const auto report = PeerReport(*out);
      EXPECT_EQ(Value(report, "handshake"), "ok") << *out;
      // The fifth character of the name gives the version: '3' in "tls13", '2' in "tls12".
      EXPECT_EQ(Value(report, "version"), c.name[4] == '3' ? "TLS1.3" : "TLS1.2") << *out;
      EXPECT_EQ(Value(report, "resumed"), out == &first ? "0" : "1") << *out;
      EXPECT_NE(out->find("data HTTP/1.0 200 ok"), std::string::npos) << *out;
    }
    // The value has to start with a positive number. If the key is absent, atoi turns "(missing)"
    // into 0 and the check fails.
    EXPECT_GT(std::atoi(Value(PeerReport(first), "session").c_str()), 0) << first;

    // One server process takes both connections, so the ticket it issues in the first can be
    // accepted in the second, and its output holds two reports for PeerReport to pick by index.
    const std::string port2 = RunText(script + " start qtl '" + dir + "/qtl' --tickets --count 2 --send 'hi\\n'");
    ASSERT_GT(std::atoi(port2.c_str()), 0) << port2;
    const std::string openssl_session = dir + "/s_client.pem";
    // The order is part of the test: -sess_out writes the session file that -sess_in reads in the
    // next pass.
    for (const char* flag : {"-sess_out", "-sess_in"}) {
      Peer s_client({"bash", TLS_PEERS_SCRIPT, "client", "openssl", std::to_string(std::atoi(port2.c_str())),
                     c.s_flag, "-ign_eof", flag, openssl_session},
                    dir + "/s_client.out");
      // The first s_client has to finish before the second starts, otherwise the session file
      // might not be complete.
      s_client.Wait();
      const std::string out = s_client.Output();
      EXPECT_NE(out.find("\nhi\n"), std::string::npos) << out;
      // s_client prints "Reused," for a resumed session, so the word must be absent in the first
      // pass and present in the second.
      EXPECT_EQ(out.find("Reused,") != std::string::npos, std::string(flag) == "-sess_in") << out;
    }
    RunText(script + " stop '" + dir + "/qtl'");
    const std::string reports = FileText(dir + "/qtl/out");
    EXPECT_EQ(Value(PeerReport(reports, 0), "resumed"), "0") << reports;
    EXPECT_EQ(Value(PeerReport(reports, 1), "resumed"), "1") << reports;
    EXPECT_EQ(Value(PeerReport(reports, 1), "handshake"), "ok") << reports;
  }
}

// A Python client (standard library only, AES-128-CBC-SHA) puts a version
// into its RSA premaster: the right one completes, a wrong one is noticed
// only at its Finished (the premaster is replaced, the keys differ).
TEST_F(QtlFullPeers, PythonRsaPremasterWithTheWrongVersionFailsOnlyAtItsFinished) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 not installed";
  const struct {
    const char* name;
    // The two version bytes in hexadecimal that the client puts at the head of its premaster
    // secret. The server compares them with the version offered in the ClientHello.
    const char* premaster_version;
    bool completes;
  } cases[] = {{"premaster version of the ClientHello", "0303", true},
               {"premaster version TLS 1.1", "0302", false},
               {"premaster version SSLv3", "0300", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The configuration is given a pointer to a clock that lives for one pass of the loop, so the
    // next pass needs a new configuration with its own clock.
    qtl_config_free(server_config_);
    server_config_ = qtl_config_new();
    ASSERT_NE(server_config_, nullptr);
    const std::string chain = ReadText("leaf.pem") + ReadText("inter.pem");
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(server_config_, chain.c_str(), ReadText("leaf.key").c_str()), 0);
    // The blinding pause after a failure ends on this clock, moved on below.
    qtl_test::FixedClock clock{1000000000ull};
    ASSERT_EQ(qtl_config_set_monotonic_clock(server_config_, qtl_test::FixedClock::Read, &clock), 0);
    uint16_t port = 0;
    // The socket listens before the client process starts, so the client can't arrive too early
    // and no waiting or probing is needed.
    const int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    Peer client({"python3", std::string(QTL_TEST_DIR) + "/rsa_premaster_client.py", "--port", std::to_string(port),
                 "--premaster-version", c.premaster_version},
                Scratch("rsa_premaster_client.out"));
    const int fd = AcceptFrom(listener, client);
    close(listener);
    ASSERT_GE(fd, 0) << client.Output();
    fds_.push_back(fd);
    qtl_connection* server = New(QTL_SERVER, "test_all_rsa_kex", fd);
    int blocked = 0;
    const int result = qtl_negotiate(server, &blocked);
    // Saved at once, because the library calls that follow may set qtl_errno again before the
    // checks read it.
    const int32_t error = qtl_errno;
    // After a failure the closing alert goes out once the blinding pause is
    // over (the client has gone by then and the shutdown's read fails).
    EXPECT_EQ(qtl_connection_get_delay(server) > 0, !c.completes);
    // Moves the fake clock 31 seconds on, so the pause counts as over without the test having to
    // wait for it.
    clock.now_ns += 31ull * 1000 * 1000 * 1000;
    qtl_shutdown(server, &blocked);
    // Ends both directions of the socket, so a client still reading sees the end of the stream and
    // the wait below can return.
    shutdown(fd, SHUT_RDWR);
    client.Wait();
    const std::string out = client.Output();
    EXPECT_STREQ(qtl_connection_get_cipher(server), "AES128-SHA");
    // Expected in all rows, the wrong versions included: the client got as far as sending its
    // Finished, so the server did not break off visibly at the ClientKeyExchange.
    EXPECT_NE(out.find("server-hello-done\nsent-finished\n"), std::string::npos) << out;
    if (c.completes) {
      EXPECT_EQ(result, 0) << qtl_strerror_name(error) << " at " << qtl_connection_get_last_message_name(server);
      EXPECT_NE(out.find("server-finished"), std::string::npos) << out;
      EXPECT_EQ(server->handshake.rsa_failed, 0u);
    } else {
      EXPECT_NE(result, 0);
      EXPECT_EQ(error, QTL_ERR_BAD_MESSAGE) << qtl_strerror_name(error);
      // The ClientKeyExchange passed; the client's Finished failed.
      EXPECT_EQ(qtl_conn_get_current_message_type(server), CLIENT_FINISHED);
      // The server did note the bad premaster internally, although the peer saw nothing of it
      // until its Finished was refused.
      EXPECT_EQ(server->handshake.rsa_failed, 1u);
      EXPECT_EQ(out.find("server-finished"), std::string::npos) << out;
      // No Finished of the server, only its close_notify after the pause.
      EXPECT_NE(out.find("sent-finished\nalert 1 0\n"), std::string::npos) << out;
    }
  }
}

// The application's side of asynchronous key operations with real peers:
// the callback keeps the operation and the handshake blocks; the test either
// performs it with the library's key, or, as an external signer would, takes
// the input, runs the key operation with libcrypto itself and hands back the
// output.
qtl_async_pkey_op* g_async_op = nullptr;
// The callback has no parameter for user data, hence the global. Returning 0 with the operation
// still undone accepts it for later, and qtl_negotiate then reports QTL_ERR_ASYNC_BLOCKED.
int KeepAsyncOp(qtl_connection*, qtl_async_pkey_op* op) {
  g_async_op = op;
  return 0;
}

// The key operation outside the library: RSA PKCS#1 decryption or an ECDSA
// signature over the digest.
std::vector<uint8_t> ExternalKeyOp(qtl_async_pkey_op* op, const std::string& key_pem) {
  qtl_async_pkey_op_type type{};
  uint32_t size = 0;
  // The size has to be asked first, since the buffer for the input is made from it. An empty
  // result stands for failure throughout this function, and the caller asserts that it isn't
  // empty.
  if (qtl_async_pkey_op_get_op_type(op, &type) != 0 || qtl_async_pkey_op_get_input_size(op, &size) != 0) return {};
  std::vector<uint8_t> input(size);
  if (qtl_async_pkey_op_get_input(op, input.data(), size) != 0) return {};
  // The BIO reads the PEM text in place and doesn't copy it, so key_pem must stay alive until the
  // key has been parsed.
  BIO* bio = BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  std::vector<uint8_t> out(1024);
  // Goes in as the capacity of `out` and comes back as the number of bytes written.
  size_t out_len = out.size();
  // The && chains stop at the first step that fails. For signing no digest is set on the context:
  // the input is already a hash and must be signed as it is, not hashed again.
  const bool ok = type == QTL_ASYNC_DECRYPT
                      ? EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                            EVP_PKEY_decrypt(ctx, out.data(), &out_len, input.data(), input.size()) == 1
                      : EVP_PKEY_sign_init(ctx) == 1 &&
                            EVP_PKEY_sign(ctx, out.data(), &out_len, input.data(), input.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  // Cuts the buffer to the bytes produced, or to nothing on failure, so the handshake is never
  // handed the unused rest.
  out.resize(ok ? out_len : 0);
  return out;
}

TEST_F(QtlFullPeers, AsynchronousSigningAndDecryptionCompleteWithSClient) {
  struct AsyncCase {
    const char* name;
    const char* cert;
    std::vector<std::string> args;
    // The kind of operation the handshake must ask for: a signature where the server signs, a
    // decryption where the client sends an RSA-encrypted premaster.
    qtl_async_pkey_op_type op;
    // true takes the way of an external signer through ExternalKeyOp; false lets the library
    // perform the operation with the private key of the selected certificate.
    bool external;
  };
  const std::vector<AsyncCase> cases = {
      {"tls13 rsa CertificateVerify", "leaf", {"-tls1_3"}, QTL_ASYNC_SIGN, false},
      {"tls13 rsa-pss CertificateVerify", "leafpss", {"-tls1_3"}, QTL_ASYNC_SIGN, false},
      {"tls13 ecdsa CertificateVerify, external signer", "leafec", {"-tls1_3"}, QTL_ASYNC_SIGN, true},
      {"tls12 rsa-pss ServerKeyExchange", "leafpss", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"},
       QTL_ASYNC_SIGN, false},
      {"tls12 ecdsa ServerKeyExchange, external signer", "leafec",
       {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"}, QTL_ASYNC_SIGN, true},
      {"tls12 dhe ServerKeyExchange", "leaf", {"-tls1_2", "-cipher", "DHE-RSA-AES128-GCM-SHA256"}, QTL_ASYNC_SIGN,
       false},
      {"tls12 rsa premaster, external decryption", "leaf", {"-tls1_2", "-cipher", "AES128-GCM-SHA256"},
       QTL_ASYNC_DECRYPT, true},
  };
  const std::string input = Scratch("async.in");
  std::ofstream(input) << "ping\n";
  for (const AsyncCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string lacks = OpensslLacks(c.args);
    if (!lacks.empty()) {
      DropRow(c.name, lacks);
      continue;
    }
    qtl_config* config = qtl_config_new();
    ASSERT_NE(config, nullptr);
    const std::string cert = c.cert;
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(config, (ReadText(cert + ".pem") + ReadText("inter.pem")).c_str(),
                                                ReadText(cert + ".key").c_str()),
              0);
    // Given in all rows for simplicity of the loop, but it is the DHE row that needs the
    // parameters.
    ASSERT_EQ(qtl_config_add_dhparams(config, ReadText("dh.pem").c_str()), 0);
    ASSERT_EQ(qtl_config_set_async_pkey_callback(config, KeepAsyncOp), 0);
    uint16_t port = 0;
    const int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    // -verify_return_error makes s_client give up on a bad chain instead of going on, and -brief
    // prints the verification result searched for below. -ign_eof keeps it running after its input
    // file ends, so it is still there to receive the answer.
    std::vector<std::string> argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
                                     "-CAfile", PkiPath("root.pem"), "-verify_return_error", "-servername",
                                     "localhost", "-brief", "-ign_eof"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Peer client(argv, Scratch("async-s_client.out"), input);
    const int fd = AcceptFrom(listener, client);
    close(listener);
    ASSERT_GE(fd, 0) << "the peer client never connected: " << client.Output();
    qtl_connection* server = qtl_connection_new(QTL_SERVER);
    ASSERT_EQ(qtl_connection_set_config(server, config), 0);
    ASSERT_EQ(qtl_connection_set_blinding(server, QTL_SELF_SERVICE_BLINDING), 0);
    ASSERT_EQ(qtl_connection_set_cipher_preferences(server, "test_all"), 0);
    ASSERT_EQ(qtl_connection_set_fd(server, fd), 0);
    int blocked = 0;
    int ops = 0;
    int result = -1;
    // Negotiation is repeated only while it stops for a key operation; any other error leaves the
    // loop with a result other than 0. The usual course is one blocked call, one operation, then a
    // call that returns 0. The limit of four keeps a handshake that asks again and again from
    // looping forever.
    while ((result = qtl_negotiate(server, &blocked)) != 0 && qtl_errno == QTL_ERR_ASYNC_BLOCKED && ops < 4) {
      ASSERT_NE(g_async_op, nullptr);
      qtl_async_pkey_op* op = g_async_op;
      // Cleared so that the assertion above proves, in the next pass, that the callback ran again
      // and this isn't the operation already freed.
      g_async_op = nullptr;
      ++ops;
      qtl_async_pkey_op_type type{};
      ASSERT_EQ(qtl_async_pkey_op_get_op_type(op, &type), 0);
      EXPECT_EQ(type, c.op);
      if (c.external) {
        const std::vector<uint8_t> out = ExternalKeyOp(op, ReadText(cert + ".key"));
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(qtl_async_pkey_op_set_output(op, out.data(), static_cast<uint32_t>(out.size())), 0);
      } else {
        ASSERT_EQ(qtl_async_pkey_op_perform(op, qtl_connection_get_selected_cert(server)->private_key), 0);
      }
      // Order: the output must exist before it is applied, and the operation is freed after that.
      // The handshake itself moves on in the next qtl_negotiate call.
      ASSERT_EQ(qtl_async_pkey_op_apply(op, server), 0) << qtl_strerror_name(qtl_errno);
      ASSERT_EQ(qtl_async_pkey_op_free(op), 0);
    }
    EXPECT_EQ(result, 0) << qtl_strerror_name(qtl_errno) << " " << client.Output();
    // A full handshake here needs the certificate's key exactly once, either to sign or to
    // decrypt.
    EXPECT_EQ(ops, 1);
    if (result == 0) {
      EXPECT_EQ(ReadUpTo(server, 5), "ping\n");
      EXPECT_TRUE(SendAll(server, "pong\n"));
      qtl_shutdown(server, &blocked);
    }
    // Must come before the wait: under -ign_eof s_client stays until the connection ends, so
    // waiting with the socket open could hang.
    close(fd);
    client.Wait();
    const std::string out = client.Output();
    EXPECT_NE(out.find("Verification: OK"), std::string::npos) << out;
    EXPECT_NE(out.find("pong"), std::string::npos) << out;
    // The connection goes first, as it was set up to use this configuration.
    qtl_connection_free(server);
    qtl_config_free(config);
  }
}

// One handshake of s_client with our server: `args` are the client's options, `cert` is the base
// name of our server's chain and key, and `version` is the protocol expected. Our policy is the
// same in all rows, so the client's flags steer the result.
struct ClientCase {
  const char* name;
  std::vector<std::string> args;
  const char* cert;
  int version;
};

TEST_F(QtlFullPeers, OurServerCompletesWithSClient) {
  const std::vector<std::string> client_chain = {"-cert", PkiPath("leafec.pem"), "-key", PkiPath("leafec.key"),
                                                 "-cert_chain", PkiPath("inter.pem")};
  // Puts the version flag in front of the client's certificate options, so both authentication
  // rows present the same chain.
  auto with_chain = [&](const char* version) {
    std::vector<std::string> args = {version};
    args.insert(args.end(), client_chain.begin(), client_chain.end());
    return args;
  };
  const std::vector<ClientCase> cases = {
      {"tls13 rsa", {"-tls1_3", "-groups", "X25519"}, "leaf", QTL_TLS13},
      {"tls13 ecdsa", {"-tls1_3"}, "leafec", QTL_TLS13},
      {"tls12 ecdhe-rsa", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, "leaf", QTL_TLS12},
      {"tls12 ecdhe-ecdsa", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"}, "leafec", QTL_TLS12},
      {"tls13 ecdsa p-384 chain", {"-tls1_3"}, "leafec384", QTL_TLS13},
      {"tls12 ecdhe-ecdsa p-384 chain", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-GCM-SHA384"}, "leafec384",
       QTL_TLS12},
      {"tls13 client auth", with_chain("-tls1_3"), "leaf", QTL_TLS13},
      {"tls12 client auth", with_chain("-tls1_2"), "leaf", QTL_TLS12},
  };
  const std::string input = Scratch("s_client.in");
  std::ofstream(input) << "ping\n";
  for (const ClientCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string lacks = OpensslLacks(c.args);
    if (!lacks.empty()) {
      DropRow(c.name, lacks);
      continue;
    }
    qtl_config* config = qtl_config_new();
    ASSERT_NE(config, nullptr);
    const std::string chain = ReadText(std::string(c.cert) + ".pem") + ReadText("inter.pem");
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(config, chain.c_str(), ReadText(std::string(c.cert) + ".key").c_str()),
              0);
    // Taken from the row's name, as in "tls12 client auth"; a renamed row would silently run
    // without client authentication.
    const bool client_auth = std::string(c.name).find("client auth") != std::string::npos;
    if (client_auth) {
      // The server needs the root just for these rows, to verify the chain the client presents.
      // QTL_CERT_AUTH_REQUIRED makes a client without one fail.
      ASSERT_EQ(qtl_config_add_pem_to_trust_store(config, ReadText("root.pem").c_str()), 0);
      ASSERT_EQ(qtl_config_set_client_auth_type(config, QTL_CERT_AUTH_REQUIRED), 0);
    }
    uint16_t port = 0;
    const int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    std::vector<std::string> argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
                                     "-CAfile", PkiPath("root.pem"), "-verify_return_error", "-servername",
                                     "localhost", "-brief", "-ign_eof"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Peer client(argv, Scratch("s_client.out"), input);
    const int fd = AcceptFrom(listener, client);
    close(listener);
    ASSERT_GE(fd, 0) << "the peer client never connected: " << client.Output();
    qtl_connection* server = qtl_connection_new(QTL_SERVER);
    ASSERT_EQ(qtl_connection_set_config(server, config), 0);
    ASSERT_EQ(qtl_connection_set_blinding(server, QTL_SELF_SERVICE_BLINDING), 0);
    ASSERT_EQ(qtl_connection_set_cipher_preferences(server, "default_tls13"), 0);
    ASSERT_EQ(qtl_connection_set_fd(server, fd), 0);
    int blocked = 0;
    EXPECT_EQ(qtl_negotiate(server, &blocked), 0) << qtl_strerror_name(qtl_errno) << " " << client.Output();
    EXPECT_EQ(qtl_connection_get_actual_protocol_version(server), c.version);
    EXPECT_EQ(ReadUpTo(server, 5), "ping\n");
    EXPECT_TRUE(SendAll(server, "pong\n"));
    qtl_shutdown(server, &blocked);
    close(fd);
    client.Wait();
    const std::string out = client.Output();
    EXPECT_NE(out.find("Verification: OK"), std::string::npos) << out;
    EXPECT_NE(out.find("pong"), std::string::npos) << out;
    if (std::string(c.cert) == "leafec384") {
      EXPECT_NE(out.find("Signature type: ECDSA"), std::string::npos) << out;
      // The hash is checked for TLS 1.3 alone: there the signature scheme binds a P-384 key to
      // SHA-384, while TLS 1.2 negotiates the hash apart from the curve.
      if (c.version == QTL_TLS13) {
        EXPECT_NE(out.find("Hash used: SHA384"), std::string::npos) << out;
      }
    }
    if (client_auth) {
      uint8_t* der = nullptr;
      uint32_t der_length = 0;
      EXPECT_EQ(qtl_connection_get_client_cert_chain(server, &der, &der_length), 0);
      // A length above 0 shows that the client's chain arrived and was kept, beyond the handshake
      // merely having completed.
      EXPECT_GT(der_length, 0u);
    }
    qtl_connection_free(server);
    qtl_config_free(config);
  }
}

TEST_F(QtlFullPeers, OurServerCompletesWithGnutlsCli) {
  if (!HaveTool("gnutls-cli")) GTEST_SKIP() << "gnutls-cli not installed";
  const struct {
    const char* name;
    // A gnutls priority string that fixes the version and, for TLS 1.2, leaves one key exchange.
    // It must suit the key type of `cert`: ECDHE-ECDSA goes with leafec.
    const char* priority;
    const char* cert;
    int version;
  } cases[] = {
      {"tls13 rsa", "NORMAL:-VERS-ALL:+VERS-TLS1.3", "leaf", QTL_TLS13},
      {"tls13 ecdsa", "NORMAL:-VERS-ALL:+VERS-TLS1.3", "leafec", QTL_TLS13},
      {"tls12 ecdhe-rsa", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+ECDHE-RSA", "leaf", QTL_TLS12},
      {"tls12 ecdhe-ecdsa", "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+ECDHE-ECDSA", "leafec", QTL_TLS12},
  };
  const std::string input = Scratch("gnutls-cli.in");
  std::ofstream(input) << "ping\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qtl_config* config = qtl_config_new();
    ASSERT_NE(config, nullptr);
    const std::string chain = ReadText(std::string(c.cert) + ".pem") + ReadText("inter.pem");
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(config, chain.c_str(), ReadText(std::string(c.cert) + ".key").c_str()),
              0);
    uint16_t port = 0;
    const int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    // The client connects to the numeric address but sends and verifies the name "localhost", so
    // the certificate is checked against that name and not against the address.
    Peer client({"gnutls-cli", "--port", std::to_string(port), "--x509cafile", PkiPath("root.pem"), "--priority",
                 c.priority, "--verify-hostname", "localhost", "--sni-hostname", "localhost", "127.0.0.1"},
                Scratch("gnutls-cli.out"), input);
    const int fd = AcceptFrom(listener, client);
    close(listener);
    ASSERT_GE(fd, 0) << "the peer client never connected: " << client.Output();
    qtl_connection* server = qtl_connection_new(QTL_SERVER);
    ASSERT_EQ(qtl_connection_set_config(server, config), 0);
    ASSERT_EQ(qtl_connection_set_blinding(server, QTL_SELF_SERVICE_BLINDING), 0);
    ASSERT_EQ(qtl_connection_set_cipher_preferences(server, "default_tls13"), 0);
    ASSERT_EQ(qtl_connection_set_fd(server, fd), 0);
    int blocked = 0;
    EXPECT_EQ(qtl_negotiate(server, &blocked), 0) << qtl_strerror_name(qtl_errno) << " " << client.Output();
    EXPECT_EQ(qtl_connection_get_actual_protocol_version(server), c.version);
    EXPECT_EQ(ReadUpTo(server, 5), "ping\n");
    EXPECT_TRUE(SendAll(server, "pong\n"));
    // The closing alert is sent while the socket is still open; the socket is then closed and the
    // client awaited, so its output is complete when it is searched.
    qtl_shutdown(server, &blocked);
    close(fd);
    client.Wait();
    const std::string out = client.Output();
    EXPECT_NE(out.find("Handshake was completed"), std::string::npos) << out;
    // The leading newline asks for the answer at the start of a line of its own in gnutls-cli's
    // output.
    EXPECT_NE(out.find("\npong"), std::string::npos) << out;
    qtl_connection_free(server);
    qtl_config_free(config);
  }
}

}  // namespace
