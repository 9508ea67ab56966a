// The negotiate loop over a socketpair: two connections with recording
// handlers, and one connection fed crafted records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "QtlRecordTestSupport.h"
#include "QtlTlsTestSupport.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What one side's handlers write and saw.
struct Peer {
  // A message with no entry here gets an 8-byte body from Handler.
  std::map<uint32_t, uint32_t> sizes;              // body size per message written
  // The bodies come without the message header. ChangeCipherSpec is listed too, although it never
  // enters the transcript.
  std::vector<std::pair<uint32_t, Bytes>> read;    // messages read, with their bodies
  // Handler stores this in the connection at SERVER_HELLO, so both peers of one handshake need the
  // same value to follow the same message sequence.
  uint32_t negotiated_type = NEGOTIATED | FULL_HANDSHAKE;
  int pause_at = -1;                               // message whose handler pauses once
  Bytes transcript;                                // every handshake message written or read
};

// The pattern depends on the message number, so a body delivered for the wrong message does not
// match. Writer and test both compute it here, which lets the test check contents without keeping
// a copy of what was sent.
Bytes Body(uint32_t message, uint32_t size) { return qtl_test::Pattern(size, message + 1); }

// Stands in for the real handlers of both modes. It compares the current state's writer with the
// connection's mode: on a match it fills handshake.io with a body, otherwise it records the body
// that arrived. It never deals with headers; the negotiate loop adds and strips them.
int Handler(qtl_connection* conn) {
  Peer* peer = static_cast<Peer*>(qtl_connection_get_ctx(conn));
  const uint32_t message = qtl_conn_get_current_message_type(conn);
  const qtl_handshake_state_row* state = qtl_handshake_current_state(conn);
  const bool writer = state->writer == (conn->mode == QTL_CLIENT ? 'C' : 'S');
  if (writer) {
    if (peer->pause_at == static_cast<int>(message)) {
      // Cleared before the bail, so the next qtl_negotiate call runs this handler again and gets
      // past this point. Left set, the message would pause on each retry.
      peer->pause_at = -1;
      QTL_BAIL(QTL_ERR_ASYNC_BLOCKED);
    }
    if (state->record_type == QTL_TLS_CHANGE_CIPHER_SPEC) return qtl_stuffer_write_uint8(&conn->handshake.io, 1);
    const uint32_t size = peer->sizes.count(message) ? peer->sizes[message] : 8;
    const Bytes body = Body(message, size);
    QTL_TRY(qtl_stuffer_write_bytes(&conn->handshake.io, body.data(), size));
  } else {
    const uint32_t n = qtl_stuffer_data_available(&conn->handshake.io);
    // Copies from the read cursor without moving it, so what is recorded is the part of the buffer
    // not yet consumed.
    const uint8_t* p = conn->handshake.io.blob.data + conn->handshake.io.read_cursor;
    peer->read.emplace_back(message, Bytes(p, p + n));
  }
  // Runs after writing on the server and after reading on the client. From here on both sides look
  // up their next message in the row of the negotiated type.
  if (message == SERVER_HELLO) conn->handshake.handshake_type = peer->negotiated_type;
  return 0;
}

std::string Sha256(const Bytes& b) {
  uint8_t d[32];
  SHA256(b.data(), b.size(), d);
  return qtl_test::Hex(d, 32);
}

// Digests a copy of the running hash, because taking a digest ends a hash state. The handshake
// must be able to go on hashing afterwards: CraftedRecords calls this twice on one connection and
// expects the second digest to cover the later messages as well.
std::string TranscriptDigest(qtl_connection* conn) {
  qtl_hash_state running{}, copy{};
  uint8_t out[32];
  EXPECT_EQ(qtl_handshake_get_hash_state(conn, QTL_HASH_SHA256, &running), 0);
  EXPECT_EQ(qtl_hash_new(&copy), 0);
  EXPECT_EQ(qtl_hash_init(&copy, QTL_HASH_SHA256), 0);
  EXPECT_EQ(qtl_hash_copy(&copy, &running), 0);
  EXPECT_EQ(qtl_hash_digest(&copy, out, 32), 0);
  qtl_hash_free(&copy);
  return qtl_test::Hex(out, 32);
}

// Puts the four-byte handshake header before the body: the type, then the length as 24 bits, high
// byte first. A 65536-byte body after type 11 starts with 11, 1, 0, 0.
Bytes Message(uint8_t type, const Bytes& body) {
  Bytes m = {type, uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

// Puts the five-byte record header before the body. The length has 16 bits, so a body must stay
// below 65536 bytes; two bytes in a type 22 record give 22, 3, 3, 0, 2 and then the bytes.
Bytes Record(uint8_t type, const Bytes& body) {
  Bytes r = {type, 3, 3, uint8_t(body.size() >> 8), uint8_t(body.size())};
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// Handlers are set per message and mode, not per connection, so the whole process shares them.
// SetUp installs Handler everywhere and TearDown takes it out again. Connections and sockets made
// through New and Fed belong to the fixture, which frees them after the test body.
class QtlNegotiate : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    ASSERT_EQ(qtl_in_unit_test_set(true), 0);
    for (int m = 0; m < QTL_MESSAGE_TYPE_COUNT; ++m) {
      for (int mode = 0; mode < 2; ++mode) {
        ASSERT_FALSE(qtl_failed(qtl_handshake_set_test_handler(static_cast<qtl_message_type>(m), mode, Handler)));
      }
    }
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    for (int fd : fds_) {
      // One thread drives both ends in turn, so a read or write that cannot go on must return as
      // blocked instead of waiting for the other side.
      ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
      int small = 4096;
      // Keeps the send buffer far below the 64 KB certificate message, so that the server has to
      // stop in the middle of writing it.
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    }
  }
  void TearDown() override {
    for (qtl_connection* c : conns_) qtl_connection_free(c);
    for (int m = 0; m < QTL_MESSAGE_TYPE_COUNT; ++m) {
      for (int mode = 0; mode < 2; ++mode) {
        // A null handler puts the built-in one back, so later tests in this process do not run
        // into Handler.
        qtl_result_ignore(qtl_handshake_set_test_handler(static_cast<qtl_message_type>(m), mode, nullptr));
      }
    }
    for (int fd : fds_) close(fd);
    for (int fd : extra_fds_) close(fd);
  }
  // Builds a connection that looks as if version and cipher suite were already agreed, since
  // Handler does not parse the hello messages that would settle them. The peer is kept as the
  // connection's context, where Handler finds it, so it must live as long as the connection is
  // negotiated.
  qtl_connection* New(qtl_mode mode, int fd, Peer* peer, uint8_t version = QTL_TLS12) {
    qtl_connection* c = qtl_connection_new(mode);
    EXPECT_NE(c, nullptr);
    conns_.push_back(c);
    EXPECT_EQ(qtl_connection_set_fd(c, fd), 0);
    EXPECT_EQ(qtl_connection_set_ctx(c, peer), 0);
    EXPECT_EQ(qtl_connection_set_blinding(c, QTL_SELF_SERVICE_BLINDING), 0);
    c->actual_protocol_version = version;
    c->server_protocol_version = version;  // as a ServerHello settles it
    c->secure.cipher_suite = version == QTL_TLS13 ? &qtl_tls13_aes_128_gcm_sha256 : &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
    EXPECT_EQ(qtl_conn_update_required_handshake_hashes(c), 0);
    return c;
  }
  // A connection whose peer already sent wire over a fresh socketpair.
  qtl_connection* Fed(Peer* peer, const Bytes& wire, uint8_t version = QTL_TLS12, qtl_mode mode = QTL_CLIENT) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    fcntl(pair[0], F_SETFL, O_NONBLOCK);
    // The far end stays open until TearDown. Once the connection has used up the wire bytes it
    // therefore sees a blocked read, not an end of stream, and this is why accepted input shows up
    // as QTL_ERR_IO_BLOCKED in the tests.
    extra_fds_.insert(extra_fds_.end(), {pair[0], pair[1]});
    EXPECT_EQ(write(pair[1], wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
    return New(mode, pair[0], peer, version);
  }
  // Application-data records need keys: the reader gets those that the
  // writer of AppData used.
  void Keyed(qtl_connection* c, uint8_t version) {
    const bool tls13 = version == QTL_TLS13;
    const qtl_cipher_suite* suite = tls13 ? &qtl_tls13_aes_128_gcm_sha256 : &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
    const qtl_record_algorithm* alg = tls13 ? &qtl_tls13_record_alg_aes128_gcm : &qtl_record_alg_aes128_gcm;
    // The assertion leaves only this helper, so a caller carries on after a failure here. Writer
    // and reader pass the same two key sets in the same order; the mode of the connection tells
    // them apart.
    ASSERT_EQ(qtl_test::InstallKeys(c, suite, alg, version, qtl_test::KeysFor(alg, 1), qtl_test::KeysFor(alg, 2)), 0);
  }
  Bytes AppData(uint8_t version, qtl_mode reader, const Bytes& payload) {
    // The writer takes the opposite mode of the reader, so that its sending keys are the reader's
    // receiving keys. It lives just long enough to protect one payload, and its output is taken as
    // raw bytes.
    qtl_connection* w = qtl_connection_new(reader == QTL_CLIENT ? QTL_SERVER : QTL_CLIENT);
    Keyed(w, version);
    qtl_blob b{const_cast<uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size()), 0, 0};
    EXPECT_EQ(qtl_record_write(w, QTL_TLS_APPLICATION_DATA, &b), static_cast<int>(payload.size()));
    Bytes r = qtl_test::TakeOutput(w);
    qtl_connection_free(w);
    return r;
  }
  // Delivers to the connection on fds_[0]. The socket does not block, so a record too large for
  // its buffer would be written short and fail the assertion.
  void Send(const Bytes& b) { ASSERT_EQ(write(fds_[1], b.data(), b.size()), static_cast<ssize_t>(b.size())); }

  int fds_[2] = {-1, -1};
  std::vector<int> extra_fds_;
  std::vector<qtl_connection*> conns_;
};

TEST_F(QtlNegotiate, FullHandshakeOverSocketpair) {
  Peer server_peer, client_peer;
  server_peer.sizes[SERVER_CERT] = 65536;  // the largest message allowed
  client_peer.pause_at = CLIENT_KEY;
  qtl_connection* client = New(QTL_CLIENT, fds_[0], &client_peer);
  qtl_connection* server = New(QTL_SERVER, fds_[1], &server_peer);

  // The client stops before the certificate; the server's large message
  // blocks on the small socket buffer meanwhile.
  int blocked = -1;
  // The client writes its ClientHello and then waits for an answer. The server reads it, writes
  // the ServerHello and gets stuck inside the certificate. The client's second call can then take
  // the ServerHello and stop with the certificate next.
  EXPECT_QTL_ERROR(qtl_negotiate_until_message(client, &blocked, SERVER_CERT), QTL_ERR_IO_BLOCKED);
  EXPECT_EQ(blocked, QTL_BLOCKED_ON_READ);
  EXPECT_QTL_ERROR(qtl_negotiate(server, &blocked), QTL_ERR_IO_BLOCKED);
  EXPECT_EQ(blocked, QTL_BLOCKED_ON_WRITE);
  EXPECT_QTL_OK(qtl_negotiate_until_message(client, &blocked, SERVER_CERT));
  EXPECT_EQ(blocked, QTL_NOT_BLOCKED);
  EXPECT_STREQ(qtl_connection_get_last_message_name(client), "SERVER_CERT");
  // The stopping point holds for one call only, so the plain qtl_negotiate below runs through to
  // the end.
  EXPECT_EQ(client->handshake.end_of_messages, APPLICATION_DATA);

  int rounds = 0, write_blocks = 0, pauses = 0;
  bool client_done = false, server_done = false;
  // The two sides take turns until both are done. The bound of 1000 rounds turns a handshake that
  // stops making progress into a failed assertion instead of an endless loop.
  while (!(client_done && server_done) && rounds++ < 1000) {
    if (!client_done) {
      client_done = qtl_negotiate(client, &blocked) == 0;
      if (!client_done && blocked == QTL_BLOCKED_ON_APPLICATION_INPUT) {
        EXPECT_STREQ(qtl_strerror_name(qtl_errno), "QTL_ERR_ASYNC_BLOCKED");
        EXPECT_TRUE(client->handshake.paused);
        ++pauses;
      }
      if (!client_done && blocked != QTL_BLOCKED_ON_APPLICATION_INPUT) {
        EXPECT_STREQ(qtl_strerror_name(qtl_errno), "QTL_ERR_IO_BLOCKED");
      }
    }
    if (!server_done) {
      server_done = qtl_negotiate(server, &blocked) == 0;
      if (!server_done && blocked == QTL_BLOCKED_ON_WRITE) ++write_blocks;
    }
  }
  ASSERT_TRUE(client_done && server_done);
  EXPECT_EQ(pauses, 1);
  // The block seen before the loop is not counted, so this asks for at least one more while the
  // rest of the certificate drains.
  EXPECT_GE(write_blocks, 1);

  const std::vector<uint32_t> client_read = {SERVER_HELLO, SERVER_CERT, SERVER_HELLO_DONE, SERVER_CHANGE_CIPHER_SPEC,
                                             SERVER_FINISHED};
  const std::vector<uint32_t> server_read = {CLIENT_HELLO, CLIENT_KEY, CLIENT_CHANGE_CIPHER_SPEC, CLIENT_FINISHED};
  ASSERT_EQ(client_peer.read.size(), client_read.size());
  ASSERT_EQ(server_peer.read.size(), server_read.size());
  for (size_t i = 0; i < client_read.size(); ++i) EXPECT_EQ(client_peer.read[i].first, client_read[i]);
  for (size_t i = 0; i < server_read.size(); ++i) EXPECT_EQ(server_peer.read[i].first, server_read[i]);
  EXPECT_EQ(client_peer.read[1].second, Body(SERVER_CERT, 65536));
  EXPECT_EQ(client_peer.read[3].second, Bytes{1});

  // Both transcripts hold each handshake message once; CCS records none.
  Bytes transcript;
  // Each pair joins the library's message number, which seeds the body, with the type byte that
  // goes on the wire. The client's Finished comes before the server's, as in a full TLS 1.2
  // handshake.
  const std::pair<uint32_t, uint8_t> order[] = {{CLIENT_HELLO, 1}, {SERVER_HELLO, 2}, {SERVER_CERT, 11},
                                                {SERVER_HELLO_DONE, 14}, {CLIENT_KEY, 16}, {CLIENT_FINISHED, 20},
                                                {SERVER_FINISHED, 20}};
  for (const auto& m : order) {
    // The 8 matches Handler's default size; the certificate is the one message given a size of its
    // own.
    const Bytes msg = Message(m.second, Body(m.first, m.first == SERVER_CERT ? 65536 : 8));
    transcript.insert(transcript.end(), msg.begin(), msg.end());
  }
  EXPECT_EQ(TranscriptDigest(client), Sha256(transcript));
  EXPECT_EQ(TranscriptDigest(server), Sha256(transcript));

  // The handshake buffer is released once the handshake is complete.
  EXPECT_EQ(client->handshake.io.blob.size, 0u);
  // A finished handshake returns at once.
  blocked = -1;
  EXPECT_EQ(qtl_negotiate(client, &blocked), 0);
  EXPECT_EQ(blocked, QTL_NOT_BLOCKED);
  EXPECT_STREQ(qtl_connection_get_last_message_name(client), "APPLICATION_DATA");
}

TEST_F(QtlNegotiate, CraftedRecords) {
  Peer peer;
  qtl_connection* client = New(QTL_CLIENT, fds_[0], &peer);
  // Type and number are set by hand so the test can begin in mid-sequence, with no ClientHello
  // written. Handler stores the same type again at the ServerHello.
  client->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE;
  client->handshake.message_number = 1;  // the ServerHello is next
  int blocked = 0;

  // A ServerHello in three records, the first split inside the header.
  const Bytes sh = Message(2, {0xAA, 0xBB});
  // The message is 2, 0, 0, 2, 0xAA, 0xBB. This record carries the type and one length byte, so
  // the body size is still unknown and the loop has to keep the two bytes until more arrive.
  Send(Record(22, {sh[0], sh[1]}));
  EXPECT_QTL_ERROR(qtl_negotiate_until_message(client, &blocked, SERVER_CERT), QTL_ERR_IO_BLOCKED);
  Send(Record(22, {sh[2], sh[3]}));
  Send(Record(22, {sh[4], sh[5]}));
  EXPECT_QTL_OK(qtl_negotiate_until_message(client, &blocked, SERVER_CERT));
  ASSERT_EQ(peer.read.size(), 1u);
  EXPECT_EQ(peer.read[0].second, (Bytes{0xAA, 0xBB}));
  // Record boundaries leave no trace in the transcript: the digest is that of the six message
  // bytes in one piece.
  EXPECT_EQ(TranscriptDigest(client), Sha256(sh));

  // Certificate, a HelloRequest and ServerHelloDone in one record: both
  // messages handled in order, the request dropped.
  Bytes record;
  for (const Bytes& m : {Message(11, {1, 2, 3}), Message(0, {}), Message(14, {})}) {
    record.insert(record.end(), m.begin(), m.end());
  }
  Send(Record(22, record));
  // CLIENT_KEY is the client's own to write, so stopping there handles what was received without
  // sending anything. The record holds 7 + 4 + 4 = 15 bytes.
  EXPECT_QTL_OK(qtl_negotiate_until_message(client, &blocked, CLIENT_KEY));
  ASSERT_EQ(peer.read.size(), 3u);
  EXPECT_EQ(peer.read[1].first, uint32_t(SERVER_CERT));
  EXPECT_EQ(peer.read[2].first, uint32_t(SERVER_HELLO_DONE));
  // The HelloRequest is left out of the expected hash, so dropping it also means not hashing it.
  Bytes all = sh;
  for (const Bytes& m : {Message(11, {1, 2, 3}), Message(14, {})}) all.insert(all.end(), m.begin(), m.end());
  EXPECT_EQ(TranscriptDigest(client), Sha256(all));
}

TEST_F(QtlNegotiate, ReadMessagesSwitchTheSequence) {
  struct Case {
    const char* name;
    uint32_t type;
    int message_number;
    qtl_cert_auth_type auth;
    uint8_t message;
    uint32_t type_after;
    int32_t error;
  };
  const Case cases[] = {
      // An optional CertificateRequest switches to the client-auth row.
      {"certificate request", NEGOTIATED | FULL_HANDSHAKE, 3, QTL_CERT_AUTH_OPTIONAL, 13,
       NEGOTIATED | FULL_HANDSHAKE | CLIENT_AUTH, 0},
      {"request in an abbreviated handshake", NEGOTIATED, 2, QTL_CERT_AUTH_OPTIONAL, 13, NEGOTIATED,
       QTL_ERR_HANDSHAKE_STATE},
      // A ServerKeyExchange where the status was expected drops the status.
      {"no certificate status", NEGOTIATED | FULL_HANDSHAKE | TLS12_PERFECT_FORWARD_SECRECY | OCSP_STATUS, 3,
       QTL_CERT_AUTH_NONE, 12, NEGOTIATED | FULL_HANDSHAKE | TLS12_PERFECT_FORWARD_SECRECY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer;
    qtl_connection* client = Fed(&peer, Record(22, Message(c.message, {})));
    ASSERT_EQ(qtl_connection_set_client_auth_type(client, c.auth), 0);
    client->handshake.handshake_type = c.type;
    client->handshake.message_number = c.message_number;
    int blocked = 0;
    // An error of 0 in the table stands for an accepted message: the connection goes on to the
    // next one, finds the socket empty and blocks.
    EXPECT_QTL_ERROR(qtl_negotiate(client, &blocked), c.error == 0 ? QTL_ERR_IO_BLOCKED : c.error);
    EXPECT_EQ(client->handshake.handshake_type, c.type_after);
    if (c.error == 0) {
      ASSERT_EQ(peer.read.size(), 1u);
      // The position moves by one within the new row, for example from 3 to 4, so the message was
      // handled at the place where a different one had been expected.
      EXPECT_EQ(client->handshake.message_number, c.message_number + 1);
    }
  }
}

TEST_F(QtlNegotiate, Sslv2ClientHello) {
  // Length 0x0D counts type, version and the 10-byte body.
  const Bytes body = qtl_test::Pattern(10, 5);
  Bytes wire = {0x80, 0x0D, 1, 3, 1};
  wire.insert(wire.end(), body.begin(), body.end());
  Peer peer;
  qtl_connection* server = Fed(&peer, wire, QTL_TLS12, QTL_SERVER);
  int blocked = 0;
  EXPECT_QTL_OK(qtl_negotiate_until_message(server, &blocked, SERVER_HELLO));
  // The form of the record decides this value; the version bytes inside the message are 3, 1.
  EXPECT_EQ(server->client_hello_version, QTL_SSLV2);
  ASSERT_EQ(peer.read.size(), 1u);
  EXPECT_EQ(peer.read[0].second, body);
  // The transcript holds type, version and body, not the length.
  Bytes hashed = {1, 3, 1};
  hashed.insert(hashed.end(), body.begin(), body.end());
  EXPECT_EQ(TranscriptDigest(server), Sha256(hashed));

  // Only a ClientHello may come in that form.
  Peer other;
  // The same bytes that were accepted above are refused here, purely because of the position in
  // the handshake.
  qtl_connection* late = Fed(&other, wire, QTL_TLS12, QTL_SERVER);
  late->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE;
  late->handshake.message_number = 4;  // CLIENT_KEY
  EXPECT_QTL_ERROR(qtl_negotiate(late, &blocked), QTL_ERR_BAD_MESSAGE);
}

int FailingHandler(qtl_connection*) { QTL_BAIL(QTL_ERR_SAFETY); }

TEST_F(QtlNegotiate, FailedWriteReportsThePeersAlertAndEarlyDataBlocks) {
  // The replacement is shared by the process, so Handler is put back once the loop is over.
  ASSERT_FALSE(qtl_failed(qtl_handshake_set_test_handler(CLIENT_KEY, QTL_CLIENT, FailingHandler)));
  for (bool alert : {true, false}) {
    SCOPED_TRACE(alert ? "alert waiting" : "nothing to read");
    Peer peer;
    qtl_connection* client = Fed(&peer, alert ? Record(21, {2, 40}) : Bytes{});
    client->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE;
    client->handshake.message_number = 4;  // CLIENT_KEY, ours to write
    int blocked = 0;
    // After a failed write the loop looks for an alert from the peer and reports that in place of
    // its own error. With nothing to read, the handler's error comes through unchanged.
    EXPECT_QTL_ERROR(qtl_negotiate(client, &blocked), alert ? QTL_ERR_ALERT : QTL_ERR_SAFETY);
  }
  ASSERT_FALSE(qtl_failed(qtl_handshake_set_test_handler(CLIENT_KEY, QTL_CLIENT, Handler)));

  // Application data while early data is expected: the caller reads it.
  Peer peer;
  // The record is protected with the keys that Keyed installs on the server in the next line;
  // without them the server could not tell what it contains.
  qtl_connection* server = Fed(&peer, AppData(QTL_TLS13, QTL_SERVER, {1, 2, 3}), QTL_TLS13, QTL_SERVER);
  Keyed(server, QTL_TLS13);
  server->early_data_expected = 1;
  server->early_data_state = EARLY_DATA_ACCEPTED;
  server->handshake.handshake_type = NEGOTIATED | WITH_EARLY_DATA;
  server->handshake.message_number = 4;  // END_OF_EARLY_DATA, the client's
  int blocked = 0;
  EXPECT_QTL_ERROR(qtl_negotiate(server, &blocked), QTL_ERR_EARLY_DATA_BLOCKED);
  EXPECT_EQ(blocked, QTL_BLOCKED_ON_EARLY_DATA);
}

TEST_F(QtlNegotiate, RefusedRecords) {
  struct Case {
    const char* name;
    uint8_t version;
    uint32_t type;
    // Also the position expected afterwards. Accepted input does not advance it either: an
    // announced body is still awaited, and a TLS 1.3 ChangeCipherSpec is passed over.
    int message_number;
    Bytes wire;
    int32_t error;  // 0: accepted, the connection waits for more
    // Separates two refusals of application data. With keys the record decrypts and is then
    // refused for its type; without keys it already fails in decryption.
    bool keyed = false;
    bool built_in = false;  // the row keeps its built-in handler
  };
  // Just the header is sent, so the limit is applied to the announced length before any body
  // arrives: 1, 0, 0 is still allowed and 1, 0, 1 is refused.
  const Bytes big_header = {2, 0x01, 0x00, 0x00};  // 65,536 bytes announced
  const Bytes too_big = {2, 0x01, 0x00, 0x01};     // 65,537
  const Case cases[] = {
      {"65536 bytes", QTL_TLS12, 0x03, 1, Record(22, big_header), 0},
      {"65537 bytes", QTL_TLS12, 0x03, 1, Record(22, too_big), QTL_ERR_BAD_MESSAGE},
      {"empty handshake record", QTL_TLS12, 0x03, 1, Record(22, {}), QTL_ERR_BAD_MESSAGE},
      {"wrong message type", QTL_TLS12, 0x03, 1, Record(22, Message(11, {})), QTL_ERR_BAD_MESSAGE},
      {"TLS 1.2 CCS out of place", QTL_TLS12, 0x03, 2, Record(20, {1}), QTL_ERR_BAD_MESSAGE},
      {"two-byte CCS", QTL_TLS12, 0x01, 2, Record(20, {1, 1}), QTL_ERR_BAD_MESSAGE},
      {"TLS 1.3 CCS anywhere", QTL_TLS13, 0x03, 2, Record(20, {1}), 0},
      {"TLS 1.3 two-byte CCS", QTL_TLS13, 0x03, 2, Record(20, {1, 1}), QTL_ERR_BAD_MESSAGE},
      {"TLS 1.3 HelloRequest", QTL_TLS13, 0x03, 2, Record(22, Message(0, {})), QTL_ERR_BAD_MESSAGE},
      {"application data", QTL_TLS12, 0x03, 1, AppData(QTL_TLS12, QTL_CLIENT, {1, 2}), QTL_ERR_BAD_MESSAGE, true},
      {"application data in the clear", QTL_TLS12, 0x03, 1, Record(23, {1, 2}), QTL_ERR_DECRYPT},
      // The built-in Certificate handler finds no list length.
      {"built-in handler refuses the message", QTL_TLS12, 0x03, 2, Record(22, Message(11, {})),
       QTL_ERR_STUFFER_OUT_OF_DATA, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer;
    qtl_connection* client = Fed(&peer, c.wire, c.version);
    if (c.keyed) Keyed(client, c.version);
    client->handshake.handshake_type = c.type;
    client->handshake.message_number = c.message_number;
    if (c.built_in) {
      // Takes out the test handler for this message, so the empty Certificate reaches the real
      // parser.
      ASSERT_FALSE(qtl_failed(qtl_handshake_set_test_handler(SERVER_CERT, QTL_CLIENT, nullptr)));
    }
    int blocked = 0;
    EXPECT_QTL_ERROR(qtl_negotiate(client, &blocked), c.error == 0 ? QTL_ERR_IO_BLOCKED : c.error);
    EXPECT_EQ(client->handshake.message_number, c.message_number);
    // Done on each pass, whether or not the row changed the handler, so that no row depends on the
    // one before it.
    ASSERT_FALSE(qtl_failed(qtl_handshake_set_test_handler(SERVER_CERT, QTL_CLIENT, Handler)));
  }
  EXPECT_QTL_ERROR(qtl_negotiate(nullptr, nullptr), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_negotiate_until_message(nullptr, nullptr, SERVER_CERT), QTL_ERR_NULL);
}

}  // namespace
