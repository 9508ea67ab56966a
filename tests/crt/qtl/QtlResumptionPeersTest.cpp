// Resumed handshakes against OpenSSL's command-line peers on loopback: our
// client resuming with s_server (TLS 1.2 by session id and by ticket, TLS 1.3
// by each of several tickets, an external PSK), our server resuming
// s_client's saved sessions (-sess_out, -sess_in); and KeyUpdate both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QtlHelloTestSupport.h"
#include "QtlPeerProcess.h"
#include "tls/qtl_early_data.h"
#include "tls/qtl_psk.h"
#include "tls/qtl_record.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_session_state.h"

namespace {

using qtl_test::Bytes;
using qtl_test::peers::PeerProcess;
using qtl_test::PkiPath;
using qtl_test::ReadUpTo;
using qtl_test::SendAll;
using qtl_test::ReadText;
using qtl_test::peers::Scratch;

// Every session blob the client's ticket callback hands over.
struct TicketLog {
  // Kept in order of arrival: tests use the index as the sending order and back() as the newest
  // session.
  std::vector<Bytes> sessions;
  // Static so that it fits the C callback; ctx carries the log. The length is asked for first and
  // the blob is copied into a buffer of that size. A failure in either call returns -1 and stores
  // nothing.
  static int Keep(qtl_connection*, void* ctx, qtl_session_ticket* ticket) {
    size_t len = 0;
    if (qtl_session_ticket_get_data_len(ticket, &len) != 0) return -1;
    Bytes data(len);
    if (qtl_session_ticket_get_data(ticket, data.size(), data.data()) != 0) return -1;
    static_cast<TicketLog*>(ctx)->sessions.push_back(data);
    return 0;
  }
};

// The PSK identity and secret our client offers from a saved TLS 1.3 session.
struct OfferedPsk {
  Bytes identity, secret;
};

// Copies the first PSK in the connection's list, so the bytes outlive the wipe that follows the
// handshake. A missing entry fails the expectation and yields empty vectors.
OfferedPsk FirstPsk(qtl_connection* conn) {
  void* element = nullptr;
  EXPECT_FALSE(qtl_failed(qtl_array_get(&conn->psk_params.psk_list, 0, &element)));
  const qtl_psk* psk = static_cast<qtl_psk*>(element);
  if (psk == nullptr) return {};
  return {Bytes(psk->identity.data, psk->identity.data + psk->identity.size),
          Bytes(psk->secret.data, psk->secret.data + psk->secret.size)};
}

// Holds one client at a time in client_. A test that connects more than once calls Done before the
// next Connect, because Connect overwrites client_.
class QtlResumptionPeers : public qtl_test::HelloFixture {
 protected:
  void SetUp() override {
    if (!qtl_test::peers::HaveTool("openssl")) GTEST_SKIP() << "openssl not installed";
    HelloFixture::SetUp();
    qtl_test::InstallCcsRows(nullptr);
    // Writing to a peer that has already closed would otherwise raise SIGPIPE and end the whole
    // test process; ignored, it comes back as a write error.
    signal(SIGPIPE, SIG_IGN);
    // The base fixture's client config is replaced by one that trusts the test root and logs
    // tickets. tickets_ is a fixture member, so the pointer given to the callback stays valid
    // throughout the test.
    qtl_config_free(client_config_);
    client_config_ = qtl_config_new();
    ASSERT_NE(client_config_, nullptr);
    ASSERT_EQ(qtl_config_add_pem_to_trust_store(client_config_, ReadText("root.pem").c_str()), 0);
    ASSERT_EQ(qtl_config_set_session_ticket_cb(client_config_, TicketLog::Keep, &tickets_), 0);
  }
  // With reverse set, s_server sends each line back reversed, which is what Echo expects. Without
  // it the server is interactive: received data is printed, and its input takes text and the k and
  // K commands, which -quiet would turn off.
  std::vector<std::string> SServer(uint16_t port, std::vector<std::string> extra, bool reverse = true) {
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                     "-cert", PkiPath("leaf.pem"), "-key", PkiPath("leaf.key"),
                                     "-cert_chain", PkiPath("inter.pem")};
    if (reverse) {
      argv.push_back("-rev");
      argv.push_back("-quiet");
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  // Our client on a new connection through the whole handshake, resuming
  // `session` when one is given; 0 or the error.
  int32_t Connect(const char* policy, uint16_t port, const Bytes* session = nullptr, OfferedPsk* offered = nullptr) {
    const int fd = qtl_test::peers::ConnectWhenListening(port);
    if (fd < 0) return QTL_ERR_IO;
    fds_.push_back(fd);
    client_ = New(QTL_CLIENT, policy, fd);
    if (qtl_set_server_name(client_, "localhost") != 0) return qtl_errno;
    // The session has to be set before qtl_negotiate, since the ClientHello is what offers it to
    // the server.
    if (session != nullptr && qtl_connection_set_session(client_, session->data(), session->size()) != 0) {
      return qtl_errno;
    }
    // The key's secret is wiped once the handshake is through.
    if (offered != nullptr) *offered = FirstPsk(client_);
    int blocked = 0;
    // A single call must complete the handshake; a blocked result would be returned as an error
    // like any other.
    return qtl_negotiate(client_, &blocked) == 0 ? 0 : qtl_errno;
  }
  // Returns an empty vector when there is no session or reading it fails, so callers check for
  // empty before looking at the first byte. The buffer is cut to the bytes really written.
  static Bytes SessionOf(qtl_connection* conn) {
    Bytes out(static_cast<size_t>(qtl_connection_get_session_length(conn)));
    const int written = out.empty() ? 0 : qtl_connection_get_session(conn, out.data(), out.size());
    EXPECT_GE(written, 0) << qtl_strerror_name(qtl_errno);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
  }
  // Echo through s_server -rev.
  void Echo(qtl_connection* conn) {
    // s_server reverses the text but keeps the newline last, so "resume\n" comes back as
    // "emuser\n", again 7 bytes.
    ASSERT_TRUE(SendAll(conn, "resume\n"));
    EXPECT_EQ(ReadUpTo(conn, 7), "emuser\n");
  }
  // pop_back drops the last entry of conns_, so client_ must be the newest connection there.
  // Taking it off the list before the free leaves no dangling pointer behind. The shutdown result
  // is not checked, and the socket stays in fds_.
  void Done() {
    int blocked = 0;
    qtl_shutdown(client_, &blocked);
    conns_.pop_back();
    qtl_connection_free(client_);
    client_ = nullptr;
  }

  // A server configuration with our chain, one current ticket key and the
  // session-ID cache.
  qtl_config* ServerConfig(bool tickets) {
    // The caller frees the result. A test that wants resumption must use the same config for both
    // connections, as it ties together the ticket key and the session cache.
    qtl_config* config = qtl_config_new();
    EXPECT_NE(config, nullptr);
    const std::string chain = ReadText("leaf.pem") + ReadText("inter.pem");
    EXPECT_EQ(qtl_config_add_cert_chain_and_key(config, chain.c_str(), ReadText("leaf.key").c_str()), 0);
    EXPECT_TRUE(server_cache_.Attach(config));
    EXPECT_EQ(qtl_config_set_session_tickets_onoff(config, tickets ? 1 : 0), 0);
    uint8_t material[32];
    memset(material, 0x5A, sizeof(material));
    // The introduction time lies 60 seconds in the past, so the key is already in use when the
    // first handshake starts. It is added even when tickets are off.
    EXPECT_EQ(qtl_config_add_ticket_crypto_key(config, reinterpret_cast<const uint8_t*>("peers"), 5, material, 32,
                                               static_cast<uint64_t>(time(nullptr)) - 60),
              0)
        << qtl_strerror_name(qtl_errno);
    return config;
  }
  // Our server answers one s_client run: reads "ping", writes "pong".
  // Whether the handshake resumed, or -1.
  int ServeSClient(qtl_config* config, std::vector<std::string> args, std::string* client_output) {
    uint16_t port = 0;
    // The listener exists before s_client starts, so the peer has a port to connect to from its
    // first attempt.
    const int listener = qtl_test::peers::ListenLoopback(&port);
    EXPECT_GE(listener, 0);
    // -ign_eof keeps s_client running after its input file ends, so it can still receive "pong".
    // -verify_return_error makes a certificate problem end the handshake instead of only being
    // printed.
    std::vector<std::string> argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
                                     "-CAfile", PkiPath("root.pem"), "-verify_return_error", "-servername",
                                     "localhost", "-ign_eof"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string input = Scratch("s_client.in");
    // The temporary stream is destroyed at the end of this statement, which flushes "ping" to the
    // file before the process that reads it starts.
    std::ofstream(input) << "ping\n";
    PeerProcess client(argv, Scratch("s_client.out"), input);
    const int fd = qtl_test::peers::AcceptFrom(listener, client);
    close(listener);
    EXPECT_GE(fd, 0) << "the peer client never connected: " << client.Output();
    qtl_connection* server = qtl_connection_new(QTL_SERVER);
    EXPECT_EQ(qtl_connection_set_config(server, config), 0);
    EXPECT_EQ(qtl_connection_set_blinding(server, QTL_SELF_SERVICE_BLINDING), 0);
    EXPECT_EQ(qtl_connection_set_cipher_preferences(server, "default_tls13"), 0);
    EXPECT_EQ(qtl_connection_set_fd(server, fd), 0);
    int blocked = 0;
    // Stays -1 when the handshake fails, which callers can tell apart from 0 (full handshake) and
    // 1 (resumed).
    int resumed = -1;
    if (qtl_negotiate(server, &blocked) == 0) {
      resumed = qtl_connection_is_session_resumed(server);
      EXPECT_EQ(ReadUpTo(server, 5), "ping\n");
      EXPECT_TRUE(SendAll(server, "pong\n"));
      qtl_shutdown(server, &blocked);
    } else {
      ADD_FAILURE() << qtl_strerror_name(qtl_errno) << " " << client.Output();
    }
    // The socket is closed before waiting: with -ign_eof the peer runs until the connection ends,
    // so waiting first could hang. Its output is collected after it has exited and is then
    // complete.
    close(fd);
    client.Wait();
    *client_output = client.Output();
    qtl_connection_free(server);
    return resumed;
  }

  // Grows over all connections of a test unless the test clears it.
  TicketLog tickets_;
  // Counts stores and lookups as well; reset it between cases when exact counts matter.
  qtl_test::TestSessionCache server_cache_;
};

// Each case connects twice to the same s_server process, because the cached sessions and the
// ticket keys live in that process. The last part does the reverse and changes the process between
// the two connections.
TEST_F(QtlResumptionPeers, OurClientResumesTls12WithSServerBySessionIdAndTicket) {
  struct Case {
    const char* name;
    bool tickets;
    std::vector<std::string> args;
    size_t blob_first;  // 0: session-id form, 1: ticket form
  };
  const std::vector<Case> cases = {
      {"session id", false, {"-tls1_2", "-no_ticket", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, 0},
      {"ticket", true, {"-tls1_2", "-cipher", "ECDHE-RSA-AES256-GCM-SHA384"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The switch is on the shared client config and must be set before Connect builds the
    // connection. It decides which form of session the client ends up with.
    ASSERT_EQ(qtl_config_set_session_tickets_onoff(client_config_, c.tickets ? 1 : 0), 0);
    const uint16_t port = qtl_test::peers::FreePort();
    PeerProcess server(SServer(port, c.args), Scratch("s_server.out"), "/dev/null");
    ASSERT_EQ(Connect("default", port), 0) << qtl_strerror_name(qtl_errno) << " " << server.Output();
    EXPECT_EQ(qtl_connection_is_session_resumed(client_), 0);
    Echo(client_);
    const Bytes session = SessionOf(client_);
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(session[0], c.blob_first);
    // Copied into a string because Done frees the connection, and the resumed handshake must
    // arrive at the same cipher.
    const std::string cipher = qtl_connection_get_cipher(client_);
    Done();

    ASSERT_EQ(Connect("default", port, &session), 0) << qtl_strerror_name(qtl_errno) << " " << server.Output();
    EXPECT_EQ(qtl_connection_is_session_resumed(client_), 1);
    EXPECT_EQ(qtl_connection_get_cipher(client_), cipher);
    Echo(client_);
    Done();
  }
  // A session the server does not know: a full handshake.
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(client_config_, 0), 0);
  const uint16_t port = qtl_test::peers::FreePort();
  PeerProcess first(SServer(port, {"-tls1_2", "-no_ticket"}), Scratch("s_server.out"), "/dev/null");
  ASSERT_EQ(Connect("default", port), 0);
  const Bytes session = SessionOf(client_);
  Done();
  // Frees the port for the second server, which is a new process with an empty session cache. The
  // saved session id means nothing to it.
  first.Stop();
  PeerProcess second(SServer(port, {"-tls1_2", "-no_ticket"}), Scratch("s_server2.out"), "/dev/null");
  ASSERT_EQ(Connect("default", port, &session), 0) << qtl_strerror_name(qtl_errno);
  // An unknown session must not be an error: the handshake succeeds in full form, and the echo
  // below shows that the connection works.
  EXPECT_EQ(qtl_connection_is_session_resumed(client_), 0);
  Echo(client_);
}

// Runs s_client twice per case against one config. The first run saves its session to a file, the
// second presents it, and both sides are checked: our own resumed flag and the "New" or "Reused"
// line printed by s_client.
TEST_F(QtlResumptionPeers, OurServerResumesSClientSessions) {
  struct Case {
    const char* name;
    bool tickets;
    std::vector<std::string> args;
    const char* version;
  };
  const std::vector<Case> cases = {
      {"tls12 session id", false, {"-tls1_2", "-no_ticket"}, "TLSv1.2"},
      {"tls12 ticket", true, {"-tls1_2"}, "TLSv1.2"},
      {"tls13 ticket", true, {"-tls1_3"}, "TLSv1.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new cache for each case, so that the store count below is for this case alone.
    server_cache_ = qtl_test::TestSessionCache{};
    qtl_config* config = ServerConfig(c.tickets);
    const std::string sess = Scratch("sess.pem");
    // Removes the file of an earlier case, so a run that saves nothing cannot pass on an old
    // session.
    unlink(sess.c_str());
    std::vector<std::string> out_args = c.args;
    out_args.insert(out_args.end(), {"-sess_out", sess});
    std::string output;
    EXPECT_EQ(ServeSClient(config, out_args, &output), 0);
    EXPECT_NE(output.find(std::string("New, ") + c.version), std::string::npos) << output;
    EXPECT_NE(output.find("pong"), std::string::npos) << output;
    // Without tickets the server has to keep the session itself, so one full handshake makes one
    // store. With tickets the client carries the state, and the cache counts are not checked.
    if (!c.tickets) {
      EXPECT_EQ(server_cache_.stores, 1);
    }

    std::vector<std::string> in_args = c.args;
    in_args.insert(in_args.end(), {"-sess_in", sess});
    EXPECT_EQ(ServeSClient(config, in_args, &output), 1);
    EXPECT_NE(output.find(std::string("Reused, ") + c.version), std::string::npos) << output;
    EXPECT_NE(output.find("pong"), std::string::npos) << output;
    if (!c.tickets) {
      EXPECT_GE(server_cache_.lookups, 1);
    }
    qtl_config_free(config);
  }
}

TEST_F(QtlResumptionPeers, OurClientResumesWithGnutlsServ) {
  // SetUp checks for openssl only, so this test looks for its second tool itself.
  if (!qtl_test::peers::HaveTool("gnutls-serv")) GTEST_SKIP() << "gnutls-serv not installed";
  const std::string chain = Scratch("gnutls-chain.pem");
  // gnutls-serv gets its chain as one file, with the leaf certificate first and its issuer after
  // it.
  std::ofstream(chain) << ReadText("leaf.pem") << ReadText("inter.pem");
  struct Case {
    const char* name;
    bool tickets;
    std::string priority;
    int version;
    const char* policy;
  };
  const std::vector<Case> cases = {
      {"tls12 session id", false, "NORMAL:-VERS-ALL:+VERS-TLS1.2:%NO_TICKETS", QTL_TLS12, "default_tls13"},
      // A client offering TLS 1.3 that holds a TLS 1.2 ticket.
      {"tls12 ticket", true, "NORMAL:-VERS-ALL:+VERS-TLS1.2", QTL_TLS12, "default_tls13"},
      {"tls12 ticket, tls12 client", true, "NORMAL:-VERS-ALL:+VERS-TLS1.2", QTL_TLS12, "default"},
      {"tls13 ticket", true, "NORMAL:-VERS-ALL:+VERS-TLS1.3", QTL_TLS13, "default_tls13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(qtl_config_set_session_tickets_onoff(client_config_, c.tickets ? 1 : 0), 0);
    // Drops the tickets of the previous server process, so that back() below belongs to this one.
    tickets_.sessions.clear();
    const uint16_t port = qtl_test::peers::FreePort();
    PeerProcess server({"gnutls-serv", "--port", std::to_string(port), "--x509certfile", chain, "--x509keyfile",
                        PkiPath("leaf.key"), "--echo", "--disable-client-cert", "--priority", c.priority},
                       Scratch("gnutls-serv.out"), "/dev/null");
    ASSERT_EQ(Connect(c.policy, port), 0) << qtl_strerror_name(qtl_errno) << " " << server.Output();
    EXPECT_EQ(qtl_connection_get_actual_protocol_version(client_), c.version);
    // --echo returns the text unchanged, so the reversing Echo helper does not fit. The read also
    // gives the client a chance to process TLS 1.3 tickets, which arrive after the handshake,
    // before a session is picked.
    ASSERT_TRUE(SendAll(client_, "echo\n"));
    EXPECT_EQ(ReadUpTo(client_, 5), "echo\n");
    // In TLS 1.3 the newest ticket from the callback is used. For TLS 1.2, or if no ticket was
    // logged, the session is read from the connection, which must happen before Done frees it.
    const Bytes session = c.version == QTL_TLS13 && !tickets_.sessions.empty() ? tickets_.sessions.back()
                                                                                : SessionOf(client_);
    ASSERT_FALSE(session.empty());
    Done();
    ASSERT_EQ(Connect(c.policy, port, &session), 0) << qtl_strerror_name(qtl_errno) << " " << qtl_connection_get_last_message_name(client_) << " " << qtl_strerror_debug(qtl_errno, "EN");
    EXPECT_EQ(qtl_connection_is_session_resumed(client_), 1);
    ASSERT_TRUE(SendAll(client_, "again\n"));
    EXPECT_EQ(ReadUpTo(client_, 6), "again\n");
    Done();
  }
}

TEST_F(QtlResumptionPeers, OurClientResumesTls13WithEachOfThreeTickets) {
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(client_config_, 1), 0);
  const uint16_t port = qtl_test::peers::FreePort();
  PeerProcess server(SServer(port, {"-tls1_3", "-num_tickets", "3"}), Scratch("s_server.out"), "/dev/null");
  ASSERT_EQ(Connect("default_tls13", port), 0) << qtl_strerror_name(qtl_errno) << " " << server.Output();
  // The tickets come after the handshake, with the first answer.
  Echo(client_);
  // Exactly the number asked for with -num_tickets; the callback ran once for each.
  ASSERT_EQ(tickets_.sessions.size(), 3u);
  Done();

  // Nonces 0, 1 and 2: three identities and three distinct resumption PSKs.
  std::vector<OfferedPsk> psks;
  // A copy, since resumed connections add tickets of their own to the log while the loop runs.
  // Iterating over the log itself would move the loop's end.
  const std::vector<Bytes> first_three = tickets_.sessions;
  for (size_t i = 0; i < first_three.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes session = first_three[i];
    EXPECT_EQ(session[0], 1);  // the ticket form
    OfferedPsk offered;
    // The offered PSK is captured before the handshake, while its secret still exists, for the
    // comparison after the loop.
    ASSERT_EQ(Connect("default_tls13", port, &session, &offered), 0) << qtl_strerror_name(qtl_errno) << " "
                                                                     << server.Output();
    psks.push_back(offered);
    EXPECT_EQ(qtl_connection_is_session_resumed(client_), 1);
    // The server names the accepted PSK by its position in the client's offer; 0 is the first.
    EXPECT_EQ(client_->psk_params.chosen_psk_wire_index, 0);
    Echo(client_);
    Done();
  }
  // Compares each pair once: (0,1), (0,2) and (1,2). The check for an empty secret comes first, as
  // two missing secrets would otherwise only show up as equal ones.
  for (size_t i = 0; i < psks.size(); ++i) {
    ASSERT_FALSE(psks[i].secret.empty());
    for (size_t j = i + 1; j < psks.size(); ++j) {
      EXPECT_NE(psks[i].identity, psks[j].identity) << i << " " << j;
      EXPECT_NE(psks[i].secret, psks[j].secret) << i << " " << j;
    }
  }
  // A resumed session brings tickets of its own: those resume as well.
  ASSERT_GT(tickets_.sessions.size(), 3u);
  // Taken by value, because the connection made from it can append to the vector and move its
  // elements.
  const Bytes again = tickets_.sessions.back();
  ASSERT_EQ(Connect("default_tls13", port, &again), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(qtl_connection_is_session_resumed(client_), 1);
  Echo(client_);
}

// s_server runs with -nocert, so the handshake can succeed only through the PSK. Its single suite
// uses SHA-256, the hash set on our PSK; in TLS 1.3 a PSK can be used only with a suite of the
// same hash.
TEST_F(QtlResumptionPeers, OurClientWithAnExternalPskAgainstSServer) {
  const std::string key_hex = "a0b1c2d3e4f5061728394a5b6c7d8e9f00112233445566778899aabbccddeeff";
  const uint16_t port = qtl_test::peers::FreePort();
  PeerProcess server(SServer(port, {"-tls1_3", "-nocert", "-psk_identity", "plenth-client", "-psk", key_hex,
                                    "-ciphersuites", "TLS_AES_128_GCM_SHA256"}),
                     Scratch("s_server.out"), "/dev/null");
  const int fd = qtl_test::peers::ConnectWhenListening(port);
  ASSERT_GE(fd, 0);
  fds_.push_back(fd);
  // Connect is not used here, because the PSK has to be appended between creating the connection
  // and negotiating.
  client_ = New(QTL_CLIENT, "default_tls13", fd);
  // The 64 hex digits become 32 bytes; s_server gets the same key as text.
  const Bytes secret = qtl_test::FromHex(key_hex);
  qtl_psk* psk = qtl_external_psk_new();
  ASSERT_NE(psk, nullptr);
  ASSERT_EQ(qtl_psk_set_identity(psk, reinterpret_cast<const uint8_t*>("plenth-client"), 13), 0);
  ASSERT_EQ(qtl_psk_set_secret(psk, secret.data(), static_cast<uint16_t>(secret.size())), 0);
  ASSERT_EQ(qtl_psk_set_hmac(psk, QTL_PSK_HMAC_SHA256), 0);
  ASSERT_EQ(qtl_connection_append_psk(client_, psk), 0) << qtl_strerror_name(qtl_errno);
  // Our PSK object is freed before the handshake, so the test relies on the connection keeping
  // what it needs from the append.
  qtl_psk_free(&psk);
  int blocked = 0;
  ASSERT_EQ(qtl_negotiate(client_, &blocked), 0) << qtl_strerror_name(qtl_errno) << " " << server.Output();
  EXPECT_EQ(qtl_connection_get_actual_protocol_version(client_), QTL_TLS13);
  // Authenticated by the key alone: no certificate, and not a resumption.
  EXPECT_FALSE(qtl_handshake_type_check_flag(client_, FULL_HANDSHAKE));
  // An external PSK skips the certificate messages as resumption does, but there was no earlier
  // session, so the resumed flag stays 0.
  EXPECT_EQ(qtl_connection_is_session_resumed(client_), 0);
  uint16_t length = 0;
  ASSERT_EQ(qtl_connection_get_negotiated_psk_identity_length(client_, &length), 0);
  EXPECT_EQ(length, 13);
  Echo(client_);
  Done();

  // A wrong key fails the server's binder check.
  const int fd2 = qtl_test::peers::ConnectWhenListening(port);
  ASSERT_GE(fd2, 0);
  fds_.push_back(fd2);
  qtl_connection* wrong = New(QTL_CLIENT, "default_tls13", fd2);
  Bytes other = secret;
  // Flips one bit, turning the first byte from a0 into a1. The identity is unchanged, so the
  // server finds its key and fails only on the binder.
  other[0] ^= 1;
  psk = qtl_external_psk_new();
  ASSERT_EQ(qtl_psk_set_identity(psk, reinterpret_cast<const uint8_t*>("plenth-client"), 13), 0);
  ASSERT_EQ(qtl_psk_set_secret(psk, other.data(), static_cast<uint16_t>(other.size())), 0);
  ASSERT_EQ(qtl_connection_append_psk(wrong, psk), 0);
  qtl_psk_free(&psk);
  EXPECT_NE(qtl_negotiate(wrong, &blocked), 0);
  // The error must be an alert received from the server, which shows that the peer refused the
  // handshake and not our own side.
  EXPECT_EQ(qtl_errno, QTL_ERR_ALERT) << qtl_strerror_name(qtl_errno);
}

// Records written under the current key: a KeyUpdate starts again at 0.
uint64_t Sequence(const uint8_t bytes[8]) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}

// KeyUpdate: the peer's `k` (an update) and `K` (an update it asks us to
// answer) typed on its input, data after each, and our answer read by it.
TEST_F(QtlResumptionPeers, KeyUpdatesBothWaysWithSServer) {
  const uint16_t port = qtl_test::peers::FreePort();
  // s_server reports the update through buffered standard output.
  std::vector<std::string> argv = SServer(port, {"-tls1_3"}, false);
  // stdbuf -oL makes the output line-buffered, so WaitForOutput can see a line while the server is
  // still running.
  argv.insert(argv.begin(), {"stdbuf", "-oL"});
  PeerProcess server(argv, Scratch("s_server-ku.out"));
  ASSERT_EQ(Connect("default_tls13", port), 0) << qtl_strerror_name(qtl_errno) << " " << server.Output();
  // Besides proving the connection, this uses up record number 0 of the client's first application
  // key. Without it the counter would also read 1 after the first "k" step, and the check at the
  // end of the loop could not tell the cases apart.
  ASSERT_TRUE(SendAll(client_, "first\n"));
  ASSERT_TRUE(server.WaitForOutput("first\n"));
  const struct {
    const char* command;
    const char* data;
    const char* answer;
  } steps[] = {{"k\n", "one\n", "after one\n"}, {"K\n", "two\n", "after two\n"}, {"K\n", "three\n", "after three\n"}};
  int updates = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    ASSERT_TRUE(server.Type(step.command));
    // The output keeps the lines of earlier steps, so the expected count rises with each update;
    // otherwise an old line would satisfy the wait at once.
    ASSERT_TRUE(server.WaitForOutput("SSL_do_handshake -> 1", ++updates)) << server.Output();
    ASSERT_TRUE(server.Type(step.data));
    // The KeyUpdate comes ahead of the data in the stream, so reading the data also processes the
    // update. This must precede our answer, or the request would not have been seen yet.
    EXPECT_EQ(ReadUpTo(client_, strlen(step.data)), step.data) << qtl_strerror_name(qtl_errno);
    // After a request our next record goes under a new key of our own.
    ASSERT_TRUE(SendAll(client_, step.answer));
    ASSERT_TRUE(server.WaitForOutput(step.answer)) << server.Output();
    // After "K" our sending key is replaced and the counter restarts, so the answer is record 0
    // and the counter reads 1. After "k" only the peer's key changes: "first" and "after one"
    // leave the counter at 2.
    EXPECT_EQ(Sequence(client_->secure.client_sequence_number) == 1, step.command[0] == 'K');
  }
}

TEST_F(QtlResumptionPeers, KeyUpdatesBothWaysWithSClient) {
  qtl_config* config = ServerConfig(false);
  uint16_t port = 0;
  const int listener = qtl_test::peers::ListenLoopback(&port);
  ASSERT_GE(listener, 0);
  // No -ign_eof or -quiet here, as either would stop s_client from taking k and K as commands.
  PeerProcess client({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-CAfile",
                      PkiPath("root.pem"), "-servername", "localhost", "-tls1_3"},
                     Scratch("s_client-ku.out"));
  const int fd = qtl_test::peers::AcceptFrom(listener, client);
  close(listener);
  ASSERT_GE(fd, 0) << "the peer client never connected: " << client.Output();
  fds_.push_back(fd);
  qtl_connection* server = qtl_connection_new(QTL_SERVER);
  // Registered at once, so the fixture still has the connection if an assertion ends the test
  // early; it is taken off again before the free at the end.
  conns_.push_back(server);
  ASSERT_EQ(qtl_connection_set_config(server, config), 0);
  ASSERT_EQ(qtl_connection_set_blinding(server, QTL_SELF_SERVICE_BLINDING), 0);
  ASSERT_EQ(qtl_connection_set_cipher_preferences(server, "default_tls13"), 0);
  ASSERT_EQ(qtl_connection_set_fd(server, fd), 0);
  int blocked = 0;
  ASSERT_EQ(qtl_negotiate(server, &blocked), 0) << qtl_strerror_name(qtl_errno) << " " << client.Output();
  // Uses the server key's first record number, as "first" does for the client in the test above,
  // so a counter of 1 later on means a new key.
  ASSERT_TRUE(SendAll(server, "hello\n"));
  ASSERT_TRUE(client.WaitForOutput("hello\n")) << client.Output();
  const struct {
    const char* command;
    const char* data;
    const char* answer;
  } steps[] = {{"k\n", "one\n", "after one\n"}, {"K\n", "two\n", "after two\n"}};
  int updates = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    ASSERT_TRUE(client.Type(step.command));
    ASSERT_TRUE(client.WaitForOutput("KEYUPDATE", ++updates)) << client.Output();
    ASSERT_TRUE(client.Type(step.data));
    EXPECT_EQ(ReadUpTo(server, strlen(step.data)), step.data) << qtl_strerror_name(qtl_errno);
    ASSERT_TRUE(SendAll(server, step.answer));
    ASSERT_TRUE(client.WaitForOutput(step.answer)) << client.Output();
    // The same check from the other end: we are the server, so our sending counter is the
    // server's. "K" gives 1, while "k" lets the old count run on.
    EXPECT_EQ(Sequence(server->secure.server_sequence_number) == 1, step.command[0] == 'K');
  }
  qtl_shutdown(server, &blocked);
  client.Stop();
  conns_.pop_back();
  qtl_connection_free(server);
  qtl_config_free(config);
}

// 0-RTT with s_client -early_data against our server: accepted while our
// server is inside qtl_recv_early_data, rejected when it only negotiates.
TEST_F(QtlResumptionPeers, SClientEarlyDataToOurServer) {
  const std::string early = Scratch("early.txt");
  std::ofstream(early) << "zero-rtt ping\n";
  for (bool accepting : {true, false}) {
    SCOPED_TRACE(accepting ? "accepted" : "rejected");
    qtl_config* config = ServerConfig(true);
    // The limit travels in the tickets the server issues, so it has to be set before the run that
    // saves the session. s_client prints it back as "Max Early Data: 1024".
    ASSERT_EQ(qtl_config_set_server_max_early_data_size(config, 1024), 0);
    const std::string sess = Scratch("sess0rtt.pem");
    unlink(sess.c_str());
    std::string output;
    EXPECT_EQ(ServeSClient(config, {"-tls1_3", "-sess_out", sess}, &output), 0);
    EXPECT_NE(output.find("Max Early Data: 1024"), std::string::npos) << output;

    uint16_t port = 0;
    const int listener = qtl_test::peers::ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    const std::string input = Scratch("s_client0.in");
    std::ofstream(input) << "ping\n";
    // Started by hand instead of through ServeSClient, because that helper goes straight to
    // qtl_negotiate and has no place for reading early data. The early file is sent with the
    // ClientHello, the ordinary input after the handshake.
    PeerProcess client({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-CAfile",
                        PkiPath("root.pem"), "-servername", "localhost", "-ign_eof", "-tls1_3", "-sess_in", sess,
                        "-early_data", early},
                       Scratch("s_client0.out"), input);
    const int fd = qtl_test::peers::AcceptFrom(listener, client);
    close(listener);
    ASSERT_GE(fd, 0) << "the peer client never connected: " << client.Output();
    qtl_connection* server = qtl_connection_new(QTL_SERVER);
    ASSERT_EQ(qtl_connection_set_config(server, config), 0);
    ASSERT_EQ(qtl_connection_set_blinding(server, QTL_SELF_SERVICE_BLINDING), 0);
    ASSERT_EQ(qtl_connection_set_cipher_preferences(server, "default_tls13"), 0);
    ASSERT_EQ(qtl_connection_set_fd(server, fd), 0);
    int blocked = 0;
    std::string received;
    if (accepting) {
      uint8_t buf[256];
      ssize_t n = 0;
      int rc = -1;
      // A return of 0 means the early data has ended. Until then a blocked result is expected and
      // the call is repeated, at most 20 times so that a stuck peer cannot loop forever.
      for (int i = 0; i < 20 && rc != 0; ++i) {
        rc = qtl_recv_early_data(server, buf, sizeof(buf), &n, &blocked);
        // Appended before rc is looked at, since a call can deliver bytes and still report that it
        // is blocked.
        received.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        if (rc != 0) {
          ASSERT_EQ(qtl_errno, QTL_ERR_IO_BLOCKED) << qtl_strerror_name(qtl_errno);
        }
      }
    }
    // Needed in both rounds: qtl_recv_early_data stops at the end of the early data, and the rest
    // of the handshake is completed here.
    ASSERT_EQ(qtl_negotiate(server, &blocked), 0) << qtl_strerror_name(qtl_errno) << " " << client.Output();
    // Refusing early data does not refuse the PSK, so the session counts as resumed in the
    // rejected round too.
    EXPECT_EQ(qtl_connection_is_session_resumed(server), 1);
    qtl_early_data_status status = QTL_EARLY_DATA_STATUS_OK;
    ASSERT_EQ(qtl_connection_get_early_data_status(server, &status), 0);
    EXPECT_EQ(status, accepting ? QTL_EARLY_DATA_STATUS_END : QTL_EARLY_DATA_STATUS_REJECTED);
    EXPECT_EQ(received, accepting ? "zero-rtt ping\n" : "");
    EXPECT_EQ(ReadUpTo(server, 5), "ping\n");
    EXPECT_TRUE(SendAll(server, "pong\n"));
    qtl_shutdown(server, &blocked);
    // As in ServeSClient, the socket must be closed before the wait, because -ign_eof keeps the
    // peer alive until then.
    close(fd);
    client.Wait();
    output = client.Output();
    EXPECT_NE(output.find(accepting ? "Early data was accepted" : "Early data was rejected"), std::string::npos)
        << output;
    EXPECT_NE(output.find("pong"), std::string::npos) << output;
    qtl_connection_free(server);
    qtl_config_free(config);
  }
}

// 0-RTT from our client to s_server -early_data: accepted (and cut to the
// server's limit), and rejected by a server that cannot open the ticket.
TEST_F(QtlResumptionPeers, OurClientEarlyDataToSServer) {
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(client_config_, 1), 0);
  const uint16_t port = qtl_test::peers::FreePort();
  std::vector<std::string> argv = SServer(port, {"-tls1_3", "-early_data", "-max_early_data", "16"}, false);
  argv.insert(argv.begin(), {"stdbuf", "-oL"});
  // Held by pointer so that the process can be replaced halfway through the test.
  auto server = std::make_unique<PeerProcess>(argv, Scratch("s_server0.out"));
  ASSERT_EQ(Connect("default_tls13", port), 0) << qtl_strerror_name(qtl_errno) << " " << server->Output();
  ASSERT_TRUE(SendAll(client_, "first\n"));
  ASSERT_TRUE(server->WaitForOutput("first\n"));
  ASSERT_TRUE(server->Type("answer\n"));
  // Tickets arrive after the handshake, ahead of this answer, so reading it lets the callback log
  // them before the check below.
  EXPECT_EQ(ReadUpTo(client_, 7), "answer\n");
  ASSERT_FALSE(tickets_.sessions.empty());
  // One saved session serves both rounds; what differs is whether the server can still open its
  // ticket.
  const Bytes session = tickets_.sessions.back();
  Done();

  for (bool same_server : {true, false}) {
    SCOPED_TRACE(same_server ? "accepted" : "rejected");
    if (!same_server) {
      // A new process has new ticket keys.
      server.reset();
      // The old process is gone before the new one starts on the same port. Assigning without the
      // reset would start the second server while the first still held the port. The separate
      // output file keeps the first round's early data out of the second round's search.
      server = std::make_unique<PeerProcess>(argv, Scratch("s_server1.out"));
    }
    const int fd = qtl_test::peers::ConnectWhenListening(port);
    ASSERT_GE(fd, 0);
    fds_.push_back(fd);
    client_ = New(QTL_CLIENT, "default_tls13", fd);
    ASSERT_EQ(qtl_set_server_name(client_, "localhost"), 0);
    ASSERT_EQ(qtl_connection_set_session(client_, session.data(), session.size()), 0);
    const std::string early = "early data over the sixteen byte limit\n";
    ssize_t sent = 0;
    int blocked = 0;
    // Without waiting for the server's answer: the early data goes out
    // right behind the ClientHello, cut to the ticket's limit.
    ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    ASSERT_EQ(qtl_send_early_data(client_, reinterpret_cast<const uint8_t*>(early.data()),
                                  static_cast<ssize_t>(early.size()), &sent, &blocked),
              0)
        << qtl_strerror_name(qtl_errno);
    // A rejecting server that answers before the client looks sees nothing.
    if (same_server) {
      // The text has 39 bytes, the ticket allows 16, so what goes out is "early data over " with
      // its trailing space.
      EXPECT_EQ(sent, 16);
    } else {
      EXPECT_LE(sent, 16);
    }
    // Back to blocking mode, because qtl_negotiate is called once and has to finish the handshake
    // in that call.
    ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK), 0);
    ASSERT_EQ(qtl_negotiate(client_, &blocked), 0) << qtl_strerror_name(qtl_errno) << " " << server->Output();
    qtl_early_data_status status = QTL_EARLY_DATA_STATUS_OK;
    ASSERT_EQ(qtl_connection_get_early_data_status(client_, &status), 0);
    EXPECT_EQ(status, same_server ? QTL_EARLY_DATA_STATUS_END : QTL_EARLY_DATA_STATUS_REJECTED);
    // Unlike the rejection in the test above, here the ticket itself cannot be opened, so the
    // server falls back to a full handshake and the session is not resumed.
    EXPECT_EQ(qtl_connection_is_session_resumed(client_), same_server ? 1 : 0);
    ASSERT_TRUE(SendAll(client_, "late\n"));
    ASSERT_TRUE(server->WaitForOutput("late\n")) << server->Output();
    const std::string out = server->Output();
    // Waiting for "late" first means the server has handled everything sent before it, so missing
    // early data was really dropped and is not just delayed.
    EXPECT_EQ(out.find(early.substr(0, 16)) != std::string::npos, same_server) << out;
    Done();
  }
}

}  // namespace
