// The hellos against OpenSSL's and GnuTLS's command-line peers on loopback:
// our ClientHello answered by s_server and gnutls-serv (ServerHello,
// HelloRetryRequest and the encrypted EncryptedExtensions read up to the
// certificate), a relay that strips supported_versions to provoke the
// downgrade marker, and our server answering s_client and gnutls-cli, whose
// debug output shows what our ServerHello chose.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QtlHelloTestSupport.h"
#include "TestPort.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_hellos.h"
#include "utils/qtl_array.h"

namespace {

using qtl_test::Bytes;
using qtl_test::PkiPath;

// The shell's `command -v` exits with 0 when the name resolves to something runnable, so the tests
// can skip rather than fail on a machine without the peer. `name` goes into the shell line as it
// is, so it has to be a plain program name.
bool HaveTool(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The zeroed sin_port asks the kernel for a free port, so runs in parallel do not collide. The
// socket is already listening on return, which lets a client be started right after without a
// retry loop. On failure the result is -1 and `*port` is left as it was.
int ListenLoopback(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  // bind() leaves `addr` with port 0. The number the kernel picked has to be read back, and
  // arrives in network byte order.
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

// A port for a peer program to listen on (TestPort.h).
uint16_t FreePort() { return static_cast<uint16_t>(plenth_test_port()); }

// A single attempt, with `port` in host byte order. A refused connection closes the socket and
// gives -1, so each retry in ConnectWhenListening starts from a fresh socket.
int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
  close(fd);
  return -1;
}

// A peer program with its output in a file; killed and reaped on scope exit.
class Peer {
 public:
  // Returns as soon as the child is forked, so a program that could not be started does not show
  // here: the child ends with 127, which callers notice as a port that does not open or as
  // Exited() turning true. Output and error stream share one file, and standard input is /dev/null
  // so that the program cannot wait on the terminal.
  Peer(const std::vector<std::string>& argv, const std::string& output) : output_(output) {
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      // execvp wants a null-terminated array of mutable pointers. They point into the child's own
      // copy of `argv`, which lasts until the new program replaces the process.
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      // Reached only if execvp failed. `_exit` skips the exit handlers and stdio buffers copied
      // from the test process, which would otherwise run or be written twice.
      _exit(127);
    }
  }
  ~Peer() { Stop(); }
  // Setting pid_ to -1 after reaping makes a second call do nothing, so the destructor may follow
  // Stop, Wait or Exited. The guard matters because the number of a reaped process can be reused,
  // and kill() with -1 would signal every process it is allowed to.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Waits for the program to end by itself (a client after our server hung
  // up); one that is still there after two minutes is stopped and fails the test.
  void Wait() {
    if (pid_ <= 0) return;
    for (int i = 0; i < 1200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      usleep(100 * 1000);
    }
    ADD_FAILURE() << "peer program did not end";
    Stop();
  }
  // Whether the program has ended (reaped here).
  bool Exited() {
    // With WNOHANG waitpid gives 0 while the program runs, so only a result equal to pid_ counts
    // as ended. The answer stays true from then on, and a later Wait or Stop returns at once.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ <= 0;
  }
  // Reads the file anew at each call. While the program runs this gives what it has written so
  // far, which suits failure messages; for a complete text call Wait first.
  std::string Output() const {
    std::ifstream in(output_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  pid_t pid_ = -1;
  std::string output_;
};

// Connects once the server listens (bounded: the peer may never come up).
int ConnectWhenListening(uint16_t port) {
  // Up to 200 tries 50 ms apart, about ten seconds of waiting. The connection that succeeds is
  // itself handed back and not closed as a probe, so the server sees the handshake on its first
  // accepted connection.
  for (int i = 0; i < 200; ++i) {
    const int fd = Connect(port);
    if (fd >= 0) return fd;
    usleep(50 * 1000);
  }
  return -1;
}

// The process id keeps test processes running side by side out of each other's files. Within one
// process the same name gives the same path, so a later case of a loop overwrites the output of
// the one before.
std::string Scratch(const std::string& name) {
  const char* root = std::getenv("PLENTH_TEST_TMPROOT");
  return std::string(root != nullptr ? root : "/tmp") + "/qtl-peers-" + std::to_string(getpid()) + "-" + name;
}

// Runs our client against a peer server. A test builds the command line with SServer or
// GnutlsServ, starts it as a Peer, connects, and lets RunClient drive the handshake up to a chosen
// message; the checks then read the state left in `client_`.
class QtlHelloPeers : public qtl_test::HelloFixture {
 protected:
  void SetUp() override {
    HelloFixture::SetUp();
    leaf_ = PkiPath("leaf.pem");
    key_ = PkiPath("leaf.key");
    chain_ = PkiPath("inter.pem");
    // Writing to a socket whose peer has gone would otherwise end the whole test process; ignored,
    // the signal becomes an ordinary write error that the handshake can report.
    signal(SIGPIPE, SIG_IGN);
  }
  // Our client on a connected socket, run to `until`.
  int32_t RunClient(const char* policy, int fd, qtl_message_type until, const char* server_name = nullptr) {
    // Each call replaces `client_`, so the checks of one case must come before the next run. On
    // the blocking sockets of the tests one negotiate call goes all the way to `until` or to an
    // error, and the result is 0 or the qtl_errno of the step that failed.
    client_ = New(QTL_CLIENT, policy, fd);
    fds_.push_back(fd);
    if (server_name != nullptr && qtl_set_server_name(client_, server_name) != 0) {
      return qtl_errno;
    }
    int blocked = 0;
    if (qtl_failed(qtl_negotiate_until_message(client_, &blocked, until))) return qtl_errno;
    return 0;
  }
  // With `name_ack` the server takes kServerName (on a second context with
  // the same certificate) and so acknowledges it.
  std::vector<std::string> SServer(uint16_t port, std::vector<std::string> extra, bool name_ack = false) {
    // `extra` goes last, after the options common to the tests, so a case adds its versions,
    // groups, ciphers or ALPN there.
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                     "-cert", leaf_, "-key", key_, "-cert_chain", chain_, "-quiet"};
    if (name_ack) argv.insert(argv.end(), {"-servername", kServerName, "-cert2", leaf_, "-key2", key_});
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  std::vector<std::string> GnutlsServ(uint16_t port, const std::string& priority) {
    return {"gnutls-serv", "--port", std::to_string(port), "--x509certfile", PkiPath("leafchain.pem"),
            "--x509keyfile", key_, "--priority", priority, "--alpn", "h2"};
  }

  // The client offers ALPN ("http/1.1", "h2") and 2048-byte fragments.
  void SendAlpnAndMfl() {
    // The settings sit in the client's config and not in a connection, so one call before a loop
    // covers its cases. "h2" is offered second on purpose: a peer set to "h2" that answers with it
    // shows that the client took the server's choice and not simply its own first entry.
    ASSERT_EQ(qtl_config_send_max_fragment_length(client_config_, static_cast<qtl_max_frag_len>(3)), 0);
    const char* protocols[] = {"http/1.1", "h2"};
    ASSERT_EQ(qtl_config_set_protocol_preferences(client_config_, protocols, 2), 0);
  }
  // What a peer's EncryptedExtensions answer to SendAlpnAndMfl and a server
  // name: the client has left the message behind, so it was opened with the
  // handshake keys and its records processed.
  // `alpn` null: the protocol is not checked.
  void ExpectEncryptedExtensionsProcessed(const char* alpn, bool name_ack, bool mfl) {
    // The name is compared both ways, so an acknowledgement that was not expected fails as well.
    // With `mfl` false the fragment length is left unchecked.
    EXPECT_EQ(qtl_conn_get_current_message_type(client_), SERVER_CERT);
    if (alpn != nullptr) {
      EXPECT_STREQ(qtl_get_application_protocol(client_), alpn);
    }
    EXPECT_EQ(static_cast<bool>(client_->server_name_used), name_ack);
    if (mfl) {
      EXPECT_EQ(client_->negotiated_mfl_code, 3);
    }
  }

  static constexpr const char* kServerName = "localhost";
  std::string leaf_, key_, chain_;
};

// Gives 0 while no curve has been negotiated, which matches none of the group ids the tests
// compare with, so a missing key exchange shows as a plain mismatch.
uint16_t Group(qtl_connection* conn) {
  const qtl_ecc_named_curve* curve = conn->kex_params.server_ecc_params.negotiated_curve;
  return curve != nullptr ? curve->iana_id : 0;
}

// `suite` and `group` are in s_server's spelling and go on its command line; `iana` and `group_id`
// are the wire values the client must end up with. The suite is kept as two bytes in wire order so
// that memcmp works whatever the byte order of the host.
struct Tls13Case {
  const char* suite;
  const char* group;
  uint8_t iana[2];
  uint16_t group_id;
};

// A TLS 1.3 suite does not fix the key exchange, so suites and groups are paired freely. Each
// suite comes twice with different groups, and the rows with group 29 go through without a retry
// while 23, 24 and 25 need one.
const Tls13Case kTls13Cases[] = {
    {"TLS_AES_128_GCM_SHA256", "X25519", {0x13, 0x01}, 29},
    {"TLS_AES_256_GCM_SHA384", "P-256", {0x13, 0x02}, 23},
    {"TLS_CHACHA20_POLY1305_SHA256", "P-384", {0x13, 0x03}, 24},
    {"TLS_AES_128_GCM_SHA256", "P-521", {0x13, 0x01}, 25},
    {"TLS_AES_256_GCM_SHA384", "X25519", {0x13, 0x02}, 29},
    {"TLS_CHACHA20_POLY1305_SHA256", "P-521", {0x13, 0x03}, 25},
};

TEST_F(QtlHelloPeers, OurClientAgainstOpensslServerTls13) {
  if (!HaveTool("openssl")) GTEST_SKIP() << "no openssl command";
  SendAlpnAndMfl();
  for (const Tls13Case& c : kTls13Cases) {
    // s_server acknowledges a name only on its second context, which has no
    // ALPN list: ALPN is checked without the name, the name without ALPN.
    for (const bool name_ack : {false, true}) {
      SCOPED_TRACE(std::string(c.suite) + " " + c.group + (name_ack ? " name" : " alpn"));
      // Each of the twelve runs has its own server on its own port; the Peer stops at the end of
      // the loop body, so no server outlives its case.
      const uint16_t port = FreePort();
      Peer server(SServer(port, {"-tls1_3", "-ciphersuites", c.suite, "-groups", c.group, "-alpn", "h2"}, name_ack),
                  Scratch("s_server.out"));
      const int fd = ConnectWhenListening(port);
      ASSERT_GE(fd, 0);
      // The target is SERVER_CERT and not ENCRYPTED_EXTENSIONS because reaching the later message
      // proves that the earlier one was decrypted and processed, not merely that it was due next.
      ASSERT_EQ(RunClient("test_all", fd, SERVER_CERT, kServerName), 0)
          << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN") << server.Output();
      ExpectEncryptedExtensionsProcessed(name_ack ? nullptr : "h2", name_ack, true);
      EXPECT_EQ(client_->actual_protocol_version, QTL_TLS13);
      EXPECT_EQ(0, memcmp(client_->secure.cipher_suite->iana_value, c.iana, 2));
      EXPECT_EQ(Group(client_), c.group_id);
      // Our first share is x25519: any other group costs a retry.
      EXPECT_EQ(qtl_is_hello_retry_handshake(client_), c.group_id != 29);
      EXPECT_NE(FinishedKeys(client_), Bytes(2 * QTL_TLS_FINISHED_LEN, 0));
    }
  }
}

// The server is limited to P-384, which is not the group of our first share, so the exchange has
// to pass through a HelloRetryRequest.
TEST_F(QtlHelloPeers, StatelessOpensslServerCookieIsEchoed) {
  if (!HaveTool("openssl")) GTEST_SKIP() << "no openssl command";
  const uint16_t port = FreePort();
  Peer server(SServer(port, {"-tls1_3", "-stateless", "-groups", "P-384", "-trace"}), Scratch("stateless.out"));
  const int fd = ConnectWhenListening(port);
  ASSERT_GE(fd, 0);
  // Without the cookie back the server would not answer the second ClientHello.
  ASSERT_EQ(RunClient("test_all", fd, SERVER_CERT), 0)
      << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN") << server.Output();
  EXPECT_EQ(qtl_conn_get_current_message_type(client_), SERVER_CERT);
  EXPECT_TRUE(qtl_is_hello_retry_handshake(client_));
  EXPECT_EQ(Group(client_), 24);
  // In the server's trace: a cookie in the retry comes back in the second
  // ClientHello.
  const std::string trace = server.Output();
  // The trace shows a retry as a ServerHello too, so the first match is the retry and the next
  // ClientHello is our second one. If there is no ServerHello, `retry` is npos, the search from
  // there also gives npos, and the one assertion below covers both cases.
  const size_t retry = trace.find("ServerHello");
  const size_t second = trace.find("ClientHello", retry);
  ASSERT_NE(second, std::string::npos) << trace;
  if (trace.substr(retry, second - retry).find("cookie(44)") == std::string::npos) {
    // gnutls-serv's retry carries no cookie either (key_share and
    // supported_versions only), so no peer here can stand in.
    GTEST_SKIP() << "this s_server sends no cookie in its HelloRetryRequest";
  }
  // Searching from `second` keeps the cookie in the server's own retry from satisfying the check.
  EXPECT_NE(trace.find("cookie(44)", second), std::string::npos) << trace;
  EXPECT_GT(qtl_extensions_cookie_size(client_), 6);
}

TEST_F(QtlHelloPeers, OurClientAgainstOpensslServerTls12) {
  if (!HaveTool("openssl")) GTEST_SKIP() << "no openssl command";
  struct Case {
    const char* cipher;
    uint8_t iana[2];
  };
  // The rows cover ECDHE and plain RSA key exchange, and both AEAD and CBC ciphers. The bytes are
  // the suite's wire value: ECDHE-RSA-AES128-GCM-SHA256 must leave 0xC0, 0x2F in the client.
  const Case cases[] = {
      {"ECDHE-RSA-AES128-GCM-SHA256", {0xC0, 0x2F}},
      {"ECDHE-RSA-AES256-GCM-SHA384", {0xC0, 0x30}},
      {"ECDHE-RSA-CHACHA20-POLY1305", {0xCC, 0xA8}},
      {"ECDHE-RSA-AES128-SHA", {0xC0, 0x13}},
      {"AES128-GCM-SHA256", {0x00, 0x9C}},
      {"AES256-SHA256", {0x00, 0x3D}},
  };
  // Tickets are turned on because each case below expects WITH_SESSION_TICKET in the handshake
  // type.
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(client_config_, 1), 0);
  ASSERT_EQ(qtl_config_send_max_fragment_length(client_config_, static_cast<qtl_max_frag_len>(3)), 0);
  const char* protocols[] = {"http/1.1", "h2"};
  ASSERT_EQ(qtl_config_set_protocol_preferences(client_config_, protocols, 2), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cipher);
    const uint16_t port = FreePort();
    Peer server(SServer(port, {"-tls1_2", "-cipher", c.cipher, "-alpn", "h2"}), Scratch("s_server12.out"));
    const int fd = ConnectWhenListening(port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(RunClient("test_all", fd, SERVER_CERT), 0)
        << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN") << server.Output();
    // The ServerHello's answers: ALPN and the fragment length.
    EXPECT_STREQ(qtl_get_application_protocol(client_), "h2");
    EXPECT_EQ(client_->negotiated_mfl_code, 3);
    EXPECT_EQ(client_->actual_protocol_version, QTL_TLS12);
    EXPECT_EQ(0, memcmp(client_->secure.cipher_suite->iana_value, c.iana, 2));
    EXPECT_TRUE(client_->ems_negotiated);
    EXPECT_TRUE(client_->secure_renegotiation);
    EXPECT_TRUE(qtl_handshake_type_check_tls12_flag(client_, WITH_SESSION_TICKET));
  }
}

TEST_F(QtlHelloPeers, OurClientAgainstGnutlsServer) {
  if (!HaveTool("gnutls-serv")) GTEST_SKIP() << "no gnutls-serv command";
  struct Case {
    const char* priority;
    uint8_t version;
    uint16_t group;
    bool retry;
  };
  // The priority string removes all versions or groups and adds back one, so the server has no
  // choice left. Any group but X25519 means a retry. The group and retry of the TLS 1.2 row are
  // not compared, since those checks run for TLS 1.3 only.
  const Case cases[] = {
      {"NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-X25519", QTL_TLS13, 29, false},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-SECP256R1", QTL_TLS13, 23, true},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-SECP384R1", QTL_TLS13, 24, true},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-SECP521R1", QTL_TLS13, 25, true},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.2", QTL_TLS12, 0, false},
  };
  SendAlpnAndMfl();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    const uint16_t port = FreePort();
    Peer server(GnutlsServ(port, c.priority), Scratch("gnutls-serv.out"));
    const int fd = ConnectWhenListening(port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(RunClient("test_all", fd, SERVER_CERT, kServerName), 0)
        << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN") << server.Output();
    EXPECT_EQ(client_->actual_protocol_version, c.version);
    if (c.version == QTL_TLS13) {
      // gnutls-serv does not acknowledge the name.
      ExpectEncryptedExtensionsProcessed("h2", false, true);
      EXPECT_EQ(Group(client_), c.group);
      EXPECT_EQ(qtl_is_hello_retry_handshake(client_), c.retry);
    }
  }
}

// Reads one whole record from a blocking socket.
bool ReadRecord(int fd, Bytes* record) {
  // A record starts with five bytes: type, two of version, two of length. read() may return less
  // than asked, hence the loops. Nothing past the record is consumed, so what follows stays in the
  // socket. End of stream or an error gives false, with `record` possibly half filled.
  record->assign(5, 0);
  size_t got = 0;
  while (got < 5) {
    const ssize_t n = read(fd, record->data() + got, 5 - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  // The length is big-endian and does not count the header: bytes 0x02 0x05 mean 517, so the
  // buffer grows to 522. `got` is still 5 and the second loop carries on right behind the header.
  const size_t length = (size_t((*record)[3]) << 8) | (*record)[4];
  record->resize(5 + length);
  while (got < 5 + length) {
    const ssize_t n = read(fd, record->data() + got, 5 + length - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Our ClientHello record without its supported_versions extension.
Bytes StripSupportedVersions(const Bytes& record) {
  // The record must hold one whole ClientHello that has an extension block; the walk below relies
  // on the lengths inside it. The 9 is 5 bytes of record header and 4 of handshake header.
  Bytes body(record.begin() + 9, record.end());  // after record and handshake headers
  // Steps over version and random, then session id (one length byte), cipher suites (two) and
  // compression methods (one), to land on the length of the extension block. With a 32-byte
  // session id, four suites and one compression method `at` goes 34, 67, 77, 79.
  size_t at = 2 + 32;
  at += 1 + body[at];
  at += 2 + ((size_t(body[at]) << 8) | body[at + 1]);
  at += 1 + body[at];
  const size_t block_start = at;
  const size_t block_len = (size_t(body[at]) << 8) | body[at + 1];
  Bytes kept;
  // Each extension is two bytes of type, two of length and the body. `p` advances by 4 + len
  // whether or not the entry is copied, so the others keep their order and content.
  for (size_t p = at + 2; p < at + 2 + block_len;) {
    const uint16_t type = static_cast<uint16_t>(body[p] << 8 | body[p + 1]);
    const size_t len = (size_t(body[p + 2]) << 8) | body[p + 3];
    if (type != 43) kept.insert(kept.end(), body.begin() + p, body.begin() + p + 4 + len);
    p += 4 + len;
  }
  Bytes out(body.begin(), body.begin() + block_start);
  out.push_back(static_cast<uint8_t>(kept.size() >> 8));
  out.push_back(static_cast<uint8_t>(kept.size()));
  out.insert(out.end(), kept.begin(), kept.end());
  // Every length that covered the removed bytes is written anew, or the server would wait for data
  // that does not come. For an `out` of 300 bytes the handshake length is 0, 1, 44 and the record
  // length, 304 with the 4-byte header, is 1, 48.
  Bytes message = {1, uint8_t(out.size() >> 16), uint8_t(out.size() >> 8), uint8_t(out.size())};
  message.insert(message.end(), out.begin(), out.end());
  Bytes result = {record[0], record[1], record[2], uint8_t(message.size() >> 8), uint8_t(message.size())};
  result.insert(result.end(), message.begin(), message.end());
  return result;
}

TEST_F(QtlHelloPeers, RelayStrippingSupportedVersionsShowsTheDowngradeMarker) {
  if (!HaveTool("openssl")) GTEST_SKIP() << "no openssl command";
  const uint16_t port = FreePort();
  // No version option, so the server is able to speak TLS 1.3. Not seeing supported_versions it
  // has to settle for TLS 1.2, and a TLS 1.3 server doing so marks the end of its random; a client
  // that did offer TLS 1.3 must then refuse.
  Peer server(SServer(port, {}), Scratch("downgrade.out"));
  const int upstream = ConnectWhenListening(port);
  ASSERT_GE(upstream, 0);
  fds_.push_back(upstream);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  fds_.push_back(pair[1]);
  // One thread plays both client and relay. With its end non-blocking, the client returns
  // QTL_ERR_IO_BLOCKED once its hello is out, which gives the test the turn to edit and forward
  // it. `pair[1]` stays blocking, as ReadRecord needs.
  ASSERT_EQ(fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK), 0);
  client_ = New(QTL_CLIENT, "test_all", pair[0]);
  fds_.push_back(pair[0]);
  int blocked = 0;
  EXPECT_TRUE(qtl_failed(qtl_negotiate_until_message(client_, &blocked, ENCRYPTED_EXTENSIONS)));
  ASSERT_EQ(qtl_errno, QTL_ERR_IO_BLOCKED);

  Bytes hello;
  ASSERT_TRUE(ReadRecord(pair[1], &hello));
  const Bytes stripped = StripSupportedVersions(hello);
  ASSERT_EQ(write(upstream, stripped.data(), stripped.size()), static_cast<ssize_t>(stripped.size()));
  Bytes answer;
  ASSERT_TRUE(ReadRecord(upstream, &answer)) << server.Output();
  // An alert instead would mean that the server rejected the edited hello, and the error expected
  // below would then have another cause.
  ASSERT_EQ(answer[0], QTL_TLS_HANDSHAKE);
  ASSERT_EQ(write(pair[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  EXPECT_TRUE(qtl_failed(qtl_negotiate_until_message(client_, &blocked, ENCRYPTED_EXTENSIONS)));
  EXPECT_EQ(qtl_errno, QTL_ERR_PROTOCOL_DOWNGRADE_DETECTED) << qtl_strerror_name(qtl_errno);
  // The connection is killed; the blinding wait is left to us.
  EXPECT_GT(qtl_connection_get_delay(client_), 0u);
}

// Our server on a listening socket, answering one peer client up to `until`.
class QtlHelloPeerClients : public QtlHelloPeers {
 protected:
  // Accepts one connection and runs the server up to `until`, returning 0 or the error. `server_`
  // is replaced by each call and stays for the checks afterwards.
  int32_t Serve(int listener, const char* policy, qtl_message_type until, Peer& client) {
    // The client's connection; none once it has ended without connecting
    // (two minutes at most, the last resort).
    bool came = false;
    // The client's end is sampled before the poll, not after: one that connected and quit at once
    // still has its connection queued, and the last poll, with no timeout, finds it. In the other
    // order a connection made between the two steps would be missed.
    for (int i = 0; i < 1200 && !came; ++i) {
      pollfd ready{listener, POLLIN, 0};
      const bool exited = client.Exited();
      came = poll(&ready, 1, exited ? 0 : 100) == 1;
      if (exited) break;
    }
    if (!came) return QTL_ERR_IO;
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return QTL_ERR_IO;
    timeval limit{120, 0};  // reads end when the client exits; this is the last resort
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    fds_.push_back(fd);
    server_ = New(QTL_SERVER, policy, fd);
    int blocked = 0;
    const int32_t rc = qtl_failed(qtl_negotiate_until_message(server_, &blocked, until)) ? qtl_errno : 0;
    // Ending the connection in both directions makes the client see the end of the stream and
    // exit, which the tests' following Wait() depends on.
    shutdown(fd, SHUT_RDWR);
    return rc;
  }
  void AddWildcardChain() {
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(server_config_, qtl_test::ReadText("wild.pem").c_str(),
                                                qtl_test::ReadText("wild.key").c_str()),
              0);
  }
  // The first DNS name of the chain our server picked.
  std::string ChosenChainName() {
    // Gives an empty string when no chain was chosen or it has no names, which fails the
    // comparison with the expected name. The blob carries its size, so the string is built from
    // both and not up to a terminator.
    const qtl_cert_chain_and_key* chain = server_->handshake_params.our_chain_and_key;
    if (chain == nullptr || chain->san_names == nullptr) return "";
    void* e = nullptr;
    if (qtl_failed(qtl_array_get(chain->san_names, 0, &e))) return "";
    const qtl_blob* name = static_cast<const qtl_blob*>(e);
    return std::string(reinterpret_cast<const char*>(name->data), name->size);
  }
};

// `which` counts from 0, and a retry counts as a ServerHello: after a retry 0 is the
// HelloRetryRequest and 1 the real answer. The block runs to the next blank line or the end of the
// text, and the result is empty if there are fewer such messages.
std::string ServerHelloTrace(const std::string& trace, int which) {
  size_t at = 0;
  for (int i = 0; i <= which; ++i) {
    at = trace.find("ServerHello, Length=", at == 0 ? 0 : at + 1);
    if (at == std::string::npos) return "";
  }
  const size_t end = trace.find("\n\n", at);
  return trace.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST_F(QtlHelloPeerClients, OpensslClientReadsOurServerHello) {
  if (!HaveTool("openssl")) GTEST_SKIP() << "no openssl command";
  AddWildcardChain();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* policy;
    const char* server_name;
    std::vector<std::string> expected;  // in the (last) ServerHello of the trace
    bool retry;
    const char* chain;  // first DNS name of the chain chosen
  };
  // The first client lists ChaCha20 ahead of AES-128, so AES-128 in the answer shows that the
  // server's order decides. In the retry row the client's first group is X25519, yet the answer
  // must be P-256. foo.example.com has to pick the *.example.com chain, while nomatch.test fits
  // neither chain and falls back to the localhost one.
  const Case cases[] = {
      {"suite by server preference",
       {"-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256", "-groups", "X25519:P-256"},
       "default_tls13", "localhost", {"TLS_AES_128_GCM_SHA256", "ecdh_x25519", "TLS 1.3 (772)"}, false, "localhost"},
      {"retry when no share fits", {"-groups", "X25519:P-256"}, "KEYVO-FIPS-TLS-1-2-2021-08", "localhost",
       {"secp256r1 (P-256) (23)", "key_exchange"}, true, "localhost"},
      {"wildcard name", {}, "default_tls13", "foo.example.com", {"TLS 1.3 (772)"}, false, "*.example.com"},
      {"default chain", {}, "default_tls13", "nomatch.test", {"TLS 1.3 (772)"}, false, "localhost"},
      {"TLS 1.2", {"-tls1_2"}, "default_tls13", "localhost",
       {"server_version=0x303", "ec_point_formats", "extended_master_secret", "renegotiate"}, false, "localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint16_t port = 0;
    const int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    fds_.push_back(listener);
    const std::string trace = Scratch("s_client.trace");
    std::vector<std::string> argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
                                     "-trace", "-msgfile", trace, "-servername", c.server_name};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Peer client(argv, Scratch("s_client.out"));
    const bool tls12 = c.args.size() == 1 && c.args[0] == "-tls1_2";
    ASSERT_EQ(Serve(listener, c.policy, SERVER_CERT, client), 0)
        << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN") << " " << client.Output();
    // The trace is read only after s_client has ended, when the file is complete.
    client.Wait();
    std::ifstream in(trace);
    std::stringstream ss;
    ss << in.rdbuf();
    // s_client opened our EncryptedExtensions with the handshake keys.
    if (!tls12) {
      EXPECT_NE(ss.str().find("EncryptedExtensions"), std::string::npos) << ss.str();
    }
    const std::string hello = ServerHelloTrace(ss.str(), c.retry ? 1 : 0);
    for (const std::string& e : c.expected) EXPECT_NE(hello.find(e), std::string::npos) << e << "\n" << hello;
    if (c.retry) {
      EXPECT_NE(ServerHelloTrace(ss.str(), 0).find("E59A6111BE1D8C021E65B891C2A211167ABB8C5E079E09E2C8A8339C"),
                std::string::npos);
      EXPECT_TRUE(qtl_is_hello_retry_handshake(server_));
    }
    EXPECT_EQ(ChosenChainName(), c.chain);
    // The application sees the client's message with the random zeroed.
    qtl_client_hello* ch = qtl_connection_get_client_hello(server_);
    ASSERT_NE(ch, nullptr);
    Bytes raw(static_cast<size_t>(qtl_client_hello_get_raw_message_length(ch)));
    // The message begins with 2 bytes of version and 32 of random, so more than 34 bytes are
    // needed for the range below to be valid.
    ASSERT_GT(raw.size(), 34u);
    ASSERT_EQ(qtl_client_hello_get_raw_message(ch, raw.data(), static_cast<uint32_t>(raw.size())),
              static_cast<int64_t>(raw.size()));
    EXPECT_EQ(Bytes(raw.begin() + 2, raw.begin() + 34), Bytes(32, 0));
    // The zeroing concerns the copy given to the application; the connection keeps the real
    // random, which the key derivation still needs.
    EXPECT_NE(Bytes(server_->secure.client_random, server_->secure.client_random + 32), Bytes(32, 0));
  }
}

TEST_F(QtlHelloPeerClients, ChainAndSchemeFollowTheClientsSignatureAlgorithms) {
  if (!HaveTool("openssl")) GTEST_SKIP() << "no openssl command";
  for (const char* name : {"leafec", "leafpss"}) {
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(server_config_, qtl_test::ReadText(std::string(name) + ".pem").c_str(),
                                                qtl_test::ReadText(std::string(name) + ".key").c_str()),
              0);
  }
  struct Case {
    const char* sigalgs;
    int key_type;
    uint16_t scheme;
  };
  const Case cases[] = {
      {"ecdsa_secp256r1_sha256", EVP_PKEY_EC, 0x0403},
      {"rsa_pss_pss_sha256", EVP_PKEY_RSA_PSS, 0x0809},
      {"rsa_pss_rsae_sha256", EVP_PKEY_RSA, 0x0804},
  };
  // All rows ask for the same name, so the signature algorithm alone decides between the chains.
  // Both 0x0804 and 0x0809 are RSA-PSS with SHA-256, the first for an ordinary RSA key and the
  // second for a key restricted to PSS, hence the check of key type and scheme together.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sigalgs);
    uint16_t port = 0;
    const int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    fds_.push_back(listener);
    Peer client({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-servername", "localhost",
                 "-sigalgs", c.sigalgs},
                Scratch("s_client_sig.out"));
    ASSERT_EQ(Serve(listener, "default_tls13", ENCRYPTED_EXTENSIONS, client), 0)
        << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN") << " " << client.Output();
    client.Wait();
    const qtl_cert_chain_and_key* chain = server_->handshake_params.our_chain_and_key;
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(EVP_PKEY_get_base_id(chain->private_key->pkey), c.key_type);
    ASSERT_NE(server_->handshake_params.conn_sig_scheme, nullptr);
    EXPECT_EQ(server_->handshake_params.conn_sig_scheme->iana_value, c.scheme);
  }
}

TEST_F(QtlHelloPeerClients, GnutlsClientReadsOurServerHello) {
  if (!HaveTool("gnutls-cli")) GTEST_SKIP() << "no gnutls-cli command";
  struct Case {
    const char* priority;
    const char* policy;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"NORMAL:-VERS-ALL:+VERS-TLS1.3", "default_tls13",
       {"Selected cipher suite: GNUTLS_AES_128_GCM_SHA256", "Selected group X25519"}},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-SECP384R1:+GROUP-X25519", "KEYVO-FIPS-TLS-1-2-2021-08",
       {"Selected group SECP384R1"}},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.2", "default_tls13", {"Selected cipher suite: GNUTLS_ECDHE_RSA_AES_128_GCM"}},
  };
  SendAlpnAndMfl();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    uint16_t port = 0;
    const int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    fds_.push_back(listener);
    Peer client({"gnutls-cli", "--port", std::to_string(port), "127.0.0.1", "--insecure", "-d", "4", "--priority",
                 c.priority},
                Scratch("gnutls-cli.out"));
    // TLS 1.2 has no EncryptedExtensions message, so a server told to run until it would not stop
    // there; SERVER_CERT is the message after the ServerHello in that version.
    const bool tls12 = std::string(c.priority).find("TLS1.2") != std::string::npos;
    ASSERT_EQ(Serve(listener, c.policy, tls12 ? SERVER_CERT : ENCRYPTED_EXTENSIONS, client), 0)
        << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN") << " " << client.Output();
    client.Wait();
    const std::string out = client.Output();
    for (const std::string& e : c.expected) EXPECT_NE(out.find(e), std::string::npos) << e;
  }
}

}  // namespace
