// Alerts, close_notify and shutdown, KeyUpdate and the record limit,
// post-handshake messages and key-log lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "QtlRecordTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives the record and alert code of a TLS library without running a handshake: traffic keys,
// versions and handshake state are written straight into the connections. Pair joins a client and
// a server over a local socket pair for tests that need the wire, while others put bytes into a
// lone connection's input buffer and call the handlers directly. The connections made by New share
// one config and a fixed clock, so a config field changed by a test acts on connections that
// already exist. TearDown releases whatever New and Pair recorded.
class QtlAlert : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr);
    // The config keeps the address of clock_, which is a fixture member and so outlives the config
    // freed in TearDown.
    ASSERT_EQ(qtl_config_set_monotonic_clock(config_, qtl_test::FixedClock::Read, &clock_), 0);
  }
  void TearDown() override {
    // Connections go first because they still refer to config_, which is freed last.
    for (qtl_connection* c : conns_) qtl_connection_free(c);
    for (int fd : fds_) close(fd);
    qtl_config_free(config_);
  }
  // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function that returns
  // void. The default fd of -1 leaves the connection without a socket, for tests that call the
  // handlers directly.
  qtl_connection* New(qtl_mode mode, int fd = -1) {
    qtl_connection* c = qtl_connection_new(mode);
    EXPECT_NE(c, nullptr);
    // Recorded before the set-up calls, so TearDown frees the connection even when one of them
    // fails.
    conns_.push_back(c);
    EXPECT_EQ(qtl_connection_set_config(c, config_), 0);
    // Errors leave a delay to be read with qtl_connection_get_delay, which PostHandshakeMessages
    // checks.
    EXPECT_EQ(qtl_connection_set_blinding(c, QTL_SELF_SERVICE_BLINDING), 0);
    if (fd >= 0) {
      EXPECT_EQ(qtl_connection_set_fd(c, fd), 0);
    }
    return c;
  }
  // The connections come back through pointers because the ASSERTs need a void function.
  void Pair(const qtl_cipher_suite* suite, const qtl_record_algorithm* alg, uint8_t version, qtl_connection** client,
            qtl_connection** server) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    for (int fd : pair) {
      // The order is relied on: for the first pair of a test, fds_[0] is the client's end and
      // fds_[1] the server's.
      fds_.push_back(fd);
      // One thread plays both peers, so a blocking read with nothing to read would hang the test.
      // Non-blocking sockets turn that into a "blocked" result the tests can check.
      ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    }
    // Each direction has its own keys, and both ends receive the same two sets, so what one side
    // writes the other can decrypt.
    const qtl_test::DirectionKeys ck = qtl_test::KeysFor(alg, 41), sk = qtl_test::KeysFor(alg, 42);
    *client = New(QTL_CLIENT, pair[0]);
    *server = New(QTL_SERVER, pair[1]);
    ASSERT_EQ(qtl_test::InstallKeys(*client, suite, alg, version, ck, sk), 0) << qtl_strerror_name(qtl_errno);
    ASSERT_EQ(qtl_test::InstallKeys(*server, suite, alg, version, ck, sk), 0) << qtl_strerror_name(qtl_errno);
  }
  void Tls12(qtl_connection** c, qtl_connection** s) {
    Pair(&qtl_ecdhe_rsa_with_aes_128_gcm_sha256, &qtl_record_alg_aes128_gcm, QTL_TLS12, c, s);
  }
  void Tls13(qtl_connection** c, qtl_connection** s) {
    Pair(&qtl_tls13_aes_128_gcm_sha256, &qtl_tls13_record_alg_aes128_gcm, QTL_TLS13, c, s);
    // A KeyUpdate derives the next keys from the current traffic secret. Both ends must hold the
    // same secrets, or they could not read each other after the first update.
    for (qtl_connection* x : {*c, *s}) {
      memcpy(x->secure.client_app_secret, qtl_test::Pattern(32, 21).data(), 32);
      memcpy(x->secure.server_app_secret, qtl_test::Pattern(32, 22).data(), 32);
    }
  }
  // Puts plaintext alert bytes in the record buffer and processes them.
  int Alert(qtl_connection* c, const Bytes& bytes) {
    // Each call sees only its own bytes. Half an alert left by an earlier call therefore has to be
    // kept by the connection itself, not by this buffer.
    EXPECT_EQ(qtl_stuffer_wipe(&c->in), 0);
    EXPECT_EQ(qtl_stuffer_write_bytes(&c->in, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    return qtl_process_alert_fragment(c);
  }
  // Writes one record of a chosen content type below qtl_send, which lets a test send handshake
  // messages at any time.
  int Send(qtl_connection* c, uint8_t type, const Bytes& payload) {
    qtl_blob b{const_cast<uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size()), 0, 0};
    QTL_TRY(qtl_record_write(c, type, &b));
    int blocked = 0;
    return qtl_flush(c, &blocked);
  }

  qtl_config* config_ = nullptr;
  qtl_test::FixedClock clock_{1000};
  std::vector<qtl_connection*> conns_;
  std::vector<int> fds_;
};

TEST_F(QtlAlert, AlertFragments) {
  struct Case {
    const char* name;
    uint8_t version;
    qtl_alert_behavior behavior;
    std::vector<Bytes> records;
    int32_t error;  // of the last record
    bool closed;
  };
  // An alert is a level byte, 1 for warning or 2 for fatal, followed by a description byte. The
  // ignore setting has effect only in the TLS 1.2 rows: under TLS 1.3 the warning 112 fails even
  // with it, while user_canceled passes even without it.
  const Case cases[] = {
      {"split over two records", QTL_TLS12, QTL_ALERT_FAIL_ON_WARNINGS, {{2}, {40}}, QTL_ERR_ALERT, true},
      {"close_notify", QTL_TLS12, QTL_ALERT_FAIL_ON_WARNINGS, {{1, 0}}, 0, true},
      {"fatal close_notify", QTL_TLS13, QTL_ALERT_FAIL_ON_WARNINGS, {{2, 0}}, 0, true},
      {"TLS 1.2 warning fails", QTL_TLS12, QTL_ALERT_FAIL_ON_WARNINGS, {{1, 112}}, QTL_ERR_ALERT, true},
      {"TLS 1.2 warning ignored", QTL_TLS12, QTL_ALERT_IGNORE_WARNINGS, {{1, 112}}, 0, false},
      // The alert behind an ignored one is still processed: stopping after the
      // ignored warning would drop the peer's fatal alert or close_notify that
      // shares its record, and the connection would go on as if none came.
      {"warning then fatal", QTL_TLS12, QTL_ALERT_IGNORE_WARNINGS, {{1, 112, 2, 40}}, QTL_ERR_ALERT, true},
      {"warning then close_notify", QTL_TLS12, QTL_ALERT_IGNORE_WARNINGS, {{1, 112, 1, 0}}, 0, true},
      {"TLS 1.3 user_canceled ignored", QTL_TLS13, QTL_ALERT_FAIL_ON_WARNINGS, {{1, 90}}, 0, false},
      {"TLS 1.3 warning fails", QTL_TLS13, QTL_ALERT_IGNORE_WARNINGS, {{1, 112}}, QTL_ERR_ALERT, true},
      {"TLS 1.3 user_canceled then fatal", QTL_TLS13, QTL_ALERT_IGNORE_WARNINGS, {{1, 90}, {2, 40}},
       QTL_ERR_ALERT, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    qtl_connection* c = New(QTL_CLIENT);
    c->actual_protocol_version = k.version;
    config_->alert_behavior = k.behavior;
    // All records but the last must be accepted. In the split case {2} is taken without error, and
    // {40} then completes the alert.
    for (size_t i = 0; i + 1 < k.records.size(); ++i) EXPECT_QTL_OK(Alert(c, k.records[i]));
    if (k.error != 0) {
      EXPECT_QTL_ERROR(Alert(c, k.records.back()), k.error);
      // The last byte fed is the description that must be reported: for {1, 112, 2, 40} that is
      // 40, not the ignored 112.
      EXPECT_EQ(qtl_connection_get_alert(c), k.records.back().back());
    } else {
      EXPECT_QTL_OK(Alert(c, k.records.back()));
    }
    EXPECT_EQ(c->closed != 0, k.closed);
  }
  qtl_connection* c = New(QTL_CLIENT);
  // An empty fragment is refused but leaves nothing half read, since the next two bytes are still
  // taken as one whole alert.
  EXPECT_QTL_ERROR(Alert(c, {}), QTL_ERR_BAD_MESSAGE);
  EXPECT_QTL_ERROR(Alert(c, {2, 40}), QTL_ERR_ALERT);
  // The connection holds one received alert, so another after it is an error of its own.
  EXPECT_QTL_ERROR(Alert(c, {2, 40}), QTL_ERR_ALERT_PRESENT);
}

TEST_F(QtlAlert, QueuedAlertsGoOutAndClose) {
  qtl_connection *c = nullptr, *s = nullptr;
  Tls12(&c, &s);
  EXPECT_QTL_OK(qtl_queue_writer_close_alert_warning(c));
  EXPECT_TRUE(c->close_notify_queued);
  // Empties the buffer while the queued flag stays set. If the second call wrote another alert it
  // would show up as available data, so the flag is what prevents a duplicate.
  ASSERT_EQ(qtl_stuffer_rewrite(&c->writer_alert_out), 0);
  EXPECT_QTL_OK(qtl_queue_writer_close_alert_warning(c));
  EXPECT_EQ(qtl_stuffer_data_available(&c->writer_alert_out), 0u);  // queued once only

  // A fatal alert queued by the reader leaves with the next send, which
  // then finds the connection closed.
  EXPECT_QTL_OK(qtl_queue_reader_handshake_failure_alert(c));
  EXPECT_QTL_OK(qtl_queue_reader_unsupported_protocol_version_alert(c));  // one at a time
  int blocked = 0;
  uint8_t byte = 'x';
  EXPECT_QTL_ERROR(qtl_send(c, &byte, 1, &blocked), QTL_ERR_CLOSED);
  uint8_t buf[10];
  EXPECT_QTL_ERROR(qtl_recv(s, buf, sizeof(buf), &blocked), QTL_ERR_ALERT);
  // 40 is the handshake failure queued first; the version alert queued after it was accepted
  // without error but did not replace it.
  EXPECT_EQ(qtl_connection_get_alert(s), 40);
  EXPECT_TRUE(s->closed);
}

TEST_F(QtlAlert, CloseNotifyBothWays) {
  qtl_connection *c = nullptr, *s = nullptr;
  Tls12(&c, &s);
  int blocked = 0;
  const Bytes unread = qtl_test::Pattern(100, 3);
  ASSERT_EQ(qtl_send(s, unread.data(), 100, &blocked), 100);
  uint8_t buf[10];
  // Takes 10 of the 100 bytes, which leaves 90 decrypted but unread when the shutdown begins.
  ASSERT_EQ(qtl_recv(c, buf, 10, &blocked), 10);

  // The client's shutdown drops the unread data, sends close_notify and
  // waits for the server's.
  EXPECT_QTL_ERROR(qtl_shutdown(c, &blocked), QTL_ERR_IO_BLOCKED);
  EXPECT_EQ(blocked, QTL_BLOCKED_ON_READ);
  EXPECT_QTL_ERROR(qtl_shutdown(c, &blocked), QTL_ERR_IO_BLOCKED);  // close_notify sent once
  // A received close_notify reads as end of stream, a return of 0, and not as an error.
  EXPECT_EQ(qtl_recv(s, buf, 10, &blocked), 0);
  EXPECT_TRUE(s->close_notify_received);
  EXPECT_EQ(blocked, QTL_NOT_BLOCKED);
  // The server answers; having the client's alert, it does not wait.
  EXPECT_QTL_OK(qtl_shutdown(s, &blocked));
  EXPECT_QTL_OK(qtl_shutdown(c, &blocked));
  EXPECT_EQ(blocked, QTL_NOT_BLOCKED);
  EXPECT_TRUE(c->close_notify_received);
  // Calling shutdown again after both alerts have passed succeeds and has nothing left to do.
  EXPECT_QTL_OK(qtl_shutdown(c, &blocked));
  // Exactly one alert record each way: nothing else waits in the sockets.
  EXPECT_EQ(read(fds_[0], buf, sizeof(buf)), -1);
  // This is the server's end, so a second close_notify from the client's repeated shutdown calls
  // would appear here. A return of -1 means nothing is waiting, whereas 0 would mean a closed
  // peer.
  EXPECT_EQ(read(fds_[1], buf, sizeof(buf)), -1);

  // TLS 1.3: the alert travels encrypted as type 23 and is found inside.
  qtl_connection *c13 = nullptr, *s13 = nullptr;
  Tls13(&c13, &s13);
  EXPECT_QTL_ERROR(qtl_shutdown(c13, &blocked), QTL_ERR_IO_BLOCKED);
  EXPECT_EQ(qtl_recv(s13, buf, 10, &blocked), 0);
  EXPECT_TRUE(s13->close_notify_received);
  EXPECT_QTL_OK(qtl_shutdown(s13, &blocked));
  EXPECT_QTL_OK(qtl_shutdown(c13, &blocked));

  // Application data while waiting for close_notify.
  qtl_connection *c2 = nullptr, *s2 = nullptr;
  Tls12(&c2, &s2);
  ASSERT_EQ(Send(s2, QTL_TLS_APPLICATION_DATA, {1}), 0);
  // Unlike the leftover bytes above, which had already been received and were dropped, a new data
  // record that arrives in place of close_notify fails the shutdown.
  EXPECT_QTL_ERROR(qtl_shutdown(c2, &blocked), QTL_ERR_SHUTDOWN_RECORD_TYPE);
}

TEST_F(QtlAlert, KeyUpdateRequestAnsweredOnce) {
  qtl_connection *c = nullptr, *s = nullptr;
  Tls13(&c, &s);
  // The client asks for an update and moves its own keys.
  ASSERT_EQ(Send(c, QTL_TLS_HANDSHAKE, {24, 0, 0, 1, 1}), 0);
  // Must follow the KeyUpdate, which the server can read only under the old keys. Reading it moves
  // the server's copy of the client's keys, and both sides then agree for the data below.
  ASSERT_EQ(qtl_update_application_traffic_keys(c, QTL_CLIENT, QTL_SENDING), 0);
  int blocked = 0;
  const Bytes data = qtl_test::Pattern(20, 1);
  ASSERT_EQ(qtl_send(c, data.data(), 20, &blocked), 20);
  uint8_t buf[100];
  // One receive gets past the KeyUpdate and returns only the 20 data bytes behind it.
  ASSERT_EQ(qtl_recv(s, buf, sizeof(buf), &blocked), 20) << qtl_strerror_name(qtl_errno);
  EXPECT_TRUE(s->key_update_pending);

  // The server's next send carries one KeyUpdate (request 0) first.
  for (int i = 0; i < 3; ++i) {
    // Only the first pass sends a KeyUpdate. The sequence number then counts data records under
    // the new keys: 1, 2 and 3 after the three passes. Another KeyUpdate would start it again from
    // 0.
    ASSERT_EQ(qtl_send(s, data.data(), 20, &blocked), 20);
    ASSERT_EQ(qtl_recv(c, buf, sizeof(buf), &blocked), 20) << qtl_strerror_name(qtl_errno);
    EXPECT_FALSE(s->key_update_pending);
    EXPECT_FALSE(c->key_update_pending);  // update_not_requested: no reply
    // New keys start at sequence number 0: the KeyUpdate went under the old.
    EXPECT_EQ(s->secure.server_sequence_number[7], i + 1);
  }
  // One data record under the new keys and nothing since: the server's answer did not make the
  // client send a KeyUpdate of its own.
  EXPECT_EQ(c->secure.client_sequence_number[7], 1);

  // Refused forms.
  qtl_stuffer body{};
  uint8_t two = 2;
  qtl_blob b{&two, 1, 0, 0};
  ASSERT_EQ(qtl_stuffer_init(&body, &b), 0);
  // The byte is already in the memory behind the stuffer, so only the write position has to move
  // for it to count as content.
  ASSERT_EQ(qtl_stuffer_skip_write(&body, 1), 0);
  EXPECT_QTL_ERROR(qtl_key_update_recv(s, &body), QTL_ERR_BAD_MESSAGE);
  s->actual_protocol_version = QTL_TLS12;
  ASSERT_EQ(qtl_stuffer_reread(&body), 0);
  EXPECT_QTL_ERROR(qtl_key_update_recv(s, &body), QTL_ERR_BAD_MESSAGE);
  uint8_t msg[5];
  qtl_blob m{msg, 5, 0, 0};
  EXPECT_QTL_OK(qtl_key_update_write(&m));
  // Type 24 (hex 18), a three-byte length of 1, and a request byte of 0, which asks the peer for
  // no update in return.
  EXPECT_EQ(qtl_test::Hex(msg, 5), "1800000100");
}

TEST_F(QtlAlert, RecordLimitTriggersKeyUpdate) {
  qtl_connection *c = nullptr, *s = nullptr;
  Tls13(&c, &s);
  // 23,726,564 records were written; one more reaches the limit.
  const uint64_t preset = 23726564;
  // Sequence numbers are big-endian, so index 7 takes the lowest byte: 23,726,564 is hex 016A09E4,
  // which puts E4 at index 7 and 01 at index 4. Both ends get the same value because it enters the
  // nonce, and a mismatch would make decryption fail.
  for (int i = 0; i < 8; ++i) {
    c->secure.client_sequence_number[7 - i] = static_cast<uint8_t>(preset >> (8 * i));
    s->secure.client_sequence_number[7 - i] = static_cast<uint8_t>(preset >> (8 * i));
  }
  int blocked = 0;
  const Bytes data = qtl_test::Pattern(10, 1);
  uint8_t buf[100];
  ASSERT_EQ(qtl_send(c, data.data(), 10, &blocked), 10);
  // The first send uses sequence number 23,726,564 and still goes out without an update. The
  // second send finds the count one higher and has to change keys first.
  EXPECT_FALSE(c->key_update_pending);
  ASSERT_EQ(qtl_recv(s, buf, sizeof(buf), &blocked), 10);
  ASSERT_EQ(qtl_send(c, data.data(), 10, &blocked), 10);
  // The KeyUpdate went out as record 23,726,565; the data under new keys.
  uint64_t seq = 0;
  qtl_blob sb{c->secure.client_sequence_number, 8, 0, 0};
  ASSERT_EQ(qtl_sequence_number_to_uint64(&sb, &seq), 0);
  // The count restarted at 0 with the new keys, and the data is the one record written under them.
  EXPECT_EQ(seq, 1u);
  ASSERT_EQ(qtl_recv(s, buf, sizeof(buf), &blocked), 10) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(0, memcmp(buf, data.data(), 10));

  qtl_blob at{c->secure.client_sequence_number, 8, 0, 0};
  // Sets the count to 2^64 - 1, where adding one in 64 bits would wrap to 0 and look far below any
  // limit.
  memset(c->secure.client_sequence_number, 0xFF, 8);
  c->secure.cipher_suite = qtl_test::SuiteWith(&qtl_ecdhe_rsa_with_aes_128_gcm_sha256, &qtl_record_alg_aes128_gcm);
  // Cleared so that the flag seen afterwards can only come from the check itself.
  c->key_update_pending = 0;
  EXPECT_QTL_OK(qtl_check_record_limit(c, &at));
  EXPECT_TRUE(c->key_update_pending);  // the largest count passes 2^64 - 1 too
}

TEST_F(QtlAlert, PostHandshakeMessages) {
  qtl_connection *c = nullptr, *s = nullptr;
  Tls13(&c, &s);
  // Places handshake bytes directly in the input buffer, which skips the record layer, and returns
  // the handler's result.
  auto feed = [](qtl_connection* conn, const Bytes& bytes) {
    EXPECT_EQ(qtl_stuffer_wipe(&conn->in), 0);
    EXPECT_EQ(qtl_stuffer_write_bytes(&conn->in, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    return qtl_post_handshake_recv(conn);
  };
  // A ticket then a KeyUpdate: both, in order; unknown types are skipped.
  const uint8_t before = c->secure.server_implicit_iv[0];
  // Four messages, each a type byte and a three-byte length before its body: a ticket with 2
  // bytes, unknown type 25 with 1, unknown type 200 with none, and a KeyUpdate with 1.
  EXPECT_QTL_OK(feed(c, {4, 0, 0, 2, 9, 9, 25, 0, 0, 1, 7, 200, 0, 0, 0, 24, 0, 0, 1, 0}));
  EXPECT_EQ(c->client_ticket.size, 0u);  // tickets are off: the ticket is read past, not kept
  // The changed IV shows that the KeyUpdate, last in the buffer, was reached and acted on after
  // the three messages before it.
  EXPECT_NE(c->secure.server_implicit_iv[0], before);
  // Type 20 is Finished, which belongs to the handshake, so it is refused instead of being skipped
  // like an unknown type.
  EXPECT_QTL_ERROR(feed(c, {20, 0, 0, 1, 0}), QTL_ERR_BAD_MESSAGE);
  // The header announces 2 bytes but only 1 follows, so a truncated message is an error.
  EXPECT_QTL_ERROR(feed(c, {24, 0, 0, 2, 0}), QTL_ERR_NULL);
  // An empty buffer is accepted here, whereas the alert handler refuses one.
  EXPECT_QTL_OK(feed(c, {}));
  // HelloRequest: ignored by a TLS 1.2 client, refused elsewhere.
  c->actual_protocol_version = QTL_TLS12;
  EXPECT_QTL_OK(feed(c, {0, 0, 0, 0}));
  s->actual_protocol_version = QTL_TLS12;
  EXPECT_QTL_ERROR(feed(s, {0, 0, 0, 0}), QTL_ERR_BAD_MESSAGE);
  c->actual_protocol_version = QTL_TLS13;
  EXPECT_QTL_ERROR(feed(c, {0, 0, 0, 0}), QTL_ERR_BAD_MESSAGE);

  // Over the wire, a refused message fails the receive and kills.
  qtl_connection *c2 = nullptr, *s2 = nullptr;
  Tls12(&c2, &s2);
  ASSERT_EQ(Send(s2, QTL_TLS_HANDSHAKE, {20, 0, 0, 1, 0}), 0);
  uint8_t buf[10];
  int blocked = 0;
  EXPECT_QTL_ERROR(qtl_recv(c2, buf, sizeof(buf), &blocked), QTL_ERR_BAD_MESSAGE);
  EXPECT_GT(qtl_connection_get_delay(c2), 0u);
}

// Collects key-log lines. The callback gets a pointer and a length, so it builds each string from
// both and does not rely on a terminator.
struct KeyLog {
  std::vector<std::string> lines;
  static int Cb(void* ctx, qtl_connection*, uint8_t* line, size_t len) {
    static_cast<KeyLog*>(ctx)->lines.emplace_back(reinterpret_cast<char*>(line), len);
    return 0;
  }
};

TEST_F(QtlAlert, KeyLogLines) {
  qtl_connection* c = New(QTL_CLIENT);
  memcpy(c->secure.client_random, qtl_test::Pattern(32, 1).data(), 32);
  memcpy(c->secure.master_secret, qtl_test::Pattern(48, 2).data(), 48);
  const std::string random = qtl_test::Hex(c->secure.client_random, 32);
  Bytes secret = qtl_test::Pattern(32, 3);
  qtl_blob sb{secret.data(), 32, 0, 0};
  // Nothing is logged without a callback of the application's.
  EXPECT_QTL_OK(qtl_key_log_tls12_secret(c));
  EXPECT_QTL_OK(qtl_key_log_tls13_secret(c, &sb, 3));

  KeyLog log;
  ASSERT_EQ(qtl_config_set_key_log_cb(config_, KeyLog::Cb, &log), 0);
  EXPECT_QTL_OK(qtl_key_log_tls12_secret(c));
  EXPECT_QTL_OK(qtl_key_log_tls13_secret(c, &sb, 3));
  // Succeeds without writing a line, which is why four calls give three lines below.
  EXPECT_QTL_OK(qtl_key_log_tls13_secret(c, &sb, 7));  // not a traffic secret
  EXPECT_QTL_OK(qtl_key_log_tls13_secret(c, &sb, 1));
  ASSERT_EQ(log.lines.size(), 3u);
  // 14 characters of label with its space, 64 hex digits of client random, a space, and 96 hex
  // digits for the 48-byte secret make 175.
  EXPECT_EQ(log.lines[0].size(), 175u);
  EXPECT_EQ(log.lines[0], "CLIENT_RANDOM " + random + " " + qtl_test::Hex(c->secure.master_secret, 48));
  // 24 characters of label with its space, 64 of client random, a space and 64 of secret make 153.
  EXPECT_EQ(log.lines[1].size(), 153u);
  EXPECT_EQ(log.lines[1], "CLIENT_TRAFFIC_SECRET_0 " + random + " " + qtl_test::Hex(secret.data(), 32));
  EXPECT_EQ(log.lines[2].compare(0, 32, "CLIENT_HANDSHAKE_TRAFFIC_SECRET "), 0);
  EXPECT_QTL_ERROR(qtl_key_log_tls13_secret(c, nullptr, 3), QTL_ERR_NULL);
}

TEST_F(QtlAlert, EarlyDataChecksAndSizes) {
  // Maximum sizes: the server's without PSKs, a resumption PSK's capped by it.
  qtl_connection* server = New(QTL_SERVER);
  // Starts at 1 so that the 0 expected below must have been written by the call.
  uint32_t max = 1;
  config_->server_max_early_data_size = 0;
  EXPECT_QTL_OK(qtl_connection_get_max_early_data_size(server, &max));
  EXPECT_EQ(max, 0u);
  config_->server_max_early_data_size = 1000;
  EXPECT_QTL_OK(qtl_connection_get_max_early_data_size(server, &max));
  EXPECT_EQ(max, 1000u);
  // A limit set on the connection takes precedence over the 1000 in the config.
  EXPECT_QTL_OK(qtl_connection_set_server_max_early_data_size(server, 4096));
  void* element = nullptr;
  ASSERT_FALSE(qtl_failed(qtl_array_pushback(&server->psk_params.psk_list, &element)));
  qtl_psk* psk = static_cast<qtl_psk*>(element);
  ASSERT_FALSE(qtl_failed(qtl_psk_init(psk, QTL_PSK_TYPE_RESUMPTION)));
  psk->early_data_config.max_early_data_size = 16384;
  EXPECT_QTL_OK(qtl_connection_get_max_early_data_size(server, &max));
  // The resumption PSK allows 16384, but the server's own limit of 4096 is smaller and wins.
  // Switching the same PSK to external lifts that cap.
  EXPECT_EQ(max, 4096u);
  psk->type = QTL_PSK_TYPE_EXTERNAL;
  EXPECT_QTL_OK(qtl_connection_get_max_early_data_size(server, &max));
  EXPECT_EQ(max, 16384u);
  // Back to resumption, so the limit is 4096 again; the byte counts below depend on it.
  psk->type = QTL_PSK_TYPE_RESUMPTION;

  // Receiving: only a server that accepted, inside its early-data call,
  // while the EndOfEarlyData message is awaited; counted against the limit.
  server->actual_protocol_version = QTL_TLS13;
  // The handshake type and message number together select the message the connection is waiting
  // for, so setting both places it mid-handshake without any traffic.
  server->handshake.handshake_type = NEGOTIATED | WITH_EARLY_DATA;
  server->handshake.message_number = 4;  // END_OF_EARLY_DATA
  server->early_data_state = EARLY_DATA_ACCEPTED;
  EXPECT_QTL_ERROR(qtl_early_data_validate_recv(server), QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  server->early_data_expected = 1;
  EXPECT_QTL_OK(qtl_early_data_validate_recv(server));
  EXPECT_QTL_ERROR(qtl_early_data_validate_send(server, 1), QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  EXPECT_QTL_OK(qtl_early_data_record_bytes(server, 4000));
  uint32_t remaining = 0;
  EXPECT_QTL_OK(qtl_connection_get_remaining_early_data_size(server, &remaining));
  // 4096 less the 4000 recorded leaves 96, so recording 97 more must fail.
  EXPECT_EQ(remaining, 96u);
  EXPECT_QTL_ERROR(qtl_early_data_record_bytes(server, 97), QTL_ERR_MAX_EARLY_DATA_SIZE);
  server->early_data_bytes = UINT64_MAX - 1;
  EXPECT_QTL_ERROR(qtl_early_data_record_bytes(server, 2), QTL_ERR_INTEGER_OVERFLOW);
  // On overflow the counter stays at its maximum. Wrapping to 0 would make the whole allowance
  // available again.
  EXPECT_EQ(server->early_data_bytes, UINT64_MAX);

  // Trial decryption: a server that rejected early data, application data,
  // handshake still running.
  server->early_data_state = EARLY_DATA_REJECTED;
  EXPECT_TRUE(qtl_early_data_is_trial_decryption_allowed(server, QTL_TLS_APPLICATION_DATA));
  EXPECT_FALSE(qtl_early_data_is_trial_decryption_allowed(server, QTL_TLS_HANDSHAKE));
  server->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE;
  server->handshake.message_number = 7;  // the handshake is over
  // Confirms that message 7 of this handshake type is the application data state, which the checks
  // below rely on.
  EXPECT_STREQ(qtl_connection_get_last_message_name(server), "APPLICATION_DATA");
  EXPECT_FALSE(qtl_early_data_is_trial_decryption_allowed(server, QTL_TLS_APPLICATION_DATA));
  // A finished handshake counts nothing and checks nothing.
  server->early_data_bytes = 0;
  // 1,048,576 bytes is far beyond the 4096 limit, yet it passes because the limit applies only
  // while the handshake runs.
  EXPECT_QTL_OK(qtl_early_data_record_bytes(server, 1 << 20));
  EXPECT_EQ(server->early_data_bytes, 0u);
  EXPECT_QTL_OK(qtl_early_data_validate_recv(server));

  // Sending: a client that requested early data, inside its call, within
  // the remaining allowance.
  qtl_connection* client = New(QTL_CLIENT);
  ASSERT_FALSE(qtl_failed(qtl_array_pushback(&client->psk_params.psk_list, &element)));
  ASSERT_FALSE(qtl_failed(qtl_psk_init(static_cast<qtl_psk*>(element), QTL_PSK_TYPE_EXTERNAL)));
  // The client's allowance comes from its PSK. The limit is inclusive: 60 bytes pass and 61 do
  // not.
  static_cast<qtl_psk*>(element)->early_data_config.max_early_data_size = 60;
  client->early_data_state = EARLY_DATA_REQUESTED;
  EXPECT_QTL_ERROR(qtl_early_data_validate_send(client, 10), QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  client->early_data_expected = 1;
  EXPECT_QTL_OK(qtl_early_data_validate_send(client, 60));
  EXPECT_QTL_ERROR(qtl_early_data_validate_send(client, 61), QTL_ERR_MAX_EARLY_DATA_SIZE);
  EXPECT_QTL_ERROR(qtl_early_data_validate_recv(client), QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  EXPECT_QTL_ERROR(qtl_early_data_get_server_max_size(nullptr, &max), QTL_ERR_NULL);
}

// Caching needs the config switch on and no client authentication; even optional authentication
// turns it off. A null connection gives an error rather than a plain "no".
TEST_F(QtlAlert, SessionCaching) {
  qtl_connection* c = New(QTL_SERVER);
  config_->session_cache_enabled = 0;
  EXPECT_EQ(qtl_allowed_to_cache_connection(c), 0);
  config_->session_cache_enabled = 1;
  EXPECT_EQ(qtl_allowed_to_cache_connection(c), 1);
  ASSERT_EQ(qtl_connection_set_client_auth_type(c, QTL_CERT_AUTH_OPTIONAL), 0);
  EXPECT_EQ(qtl_allowed_to_cache_connection(c), 0);
  EXPECT_QTL_ERROR(qtl_allowed_to_cache_connection(nullptr), QTL_ERR_NULL);
}

}  // namespace
