// Sending and receiving over socketpairs: bulk transfer under every record
// algorithm, the retry contract, dynamic sizing, the TLS 1.0 split, CBC
// records against a reference built with Python and the openssl command, and
// the refusal of tampered records with kill and blinding delay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/provider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "QtlRecordTestSupport.h"
#include "TestEnv.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qtl_test::FromHex;
using qtl_test::Hex;

struct Sock {
  int fd;
};

// Hands over at most one byte per call. An empty non-blocking socket makes read return -1 with
// errno set, which goes back to the record layer unchanged.
int OneByteRecv(void* ctx, uint8_t* buf, uint32_t len) {
  if (len == 0) return 0;
  return static_cast<int>(read(static_cast<Sock*>(ctx)->fd, buf, 1));
}

// Owns the config, connections and sockets of a test. Time on the config's clock stands still
// unless a test adds to clock_.now_ns, which makes delays and timeouts exact.
class QtlRecordIo : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr);
    ASSERT_EQ(qtl_config_set_monotonic_clock(config_, qtl_test::FixedClock::Read, &clock_), 0);
  }
  void TearDown() override {
    // Connections go first, because they were given both the descriptors and the config that are
    // released after them.
    for (qtl_connection* c : conns_) qtl_connection_free(c);
    for (int fd : fds_) close(fd);
    qtl_config_free(config_);
  }
  // Uses EXPECT because the ASSERT macros can't be used in a function that returns a value. The
  // fixture frees the connection, so tests must not. An fd of -1 leaves it without a socket, for
  // tests that move records by hand.
  qtl_connection* New(qtl_mode mode, int fd) {
    qtl_connection* c = qtl_connection_new(mode);
    EXPECT_NE(c, nullptr);
    conns_.push_back(c);
    EXPECT_EQ(qtl_connection_set_config(c, config_), 0);
    // With self-service blinding a refused record doesn't put the test to sleep.
    EXPECT_EQ(qtl_connection_set_blinding(c, QTL_SELF_SERVICE_BLINDING), 0);
    if (fd >= 0) {
      EXPECT_EQ(qtl_connection_set_fd(c, fd), 0);
    }
    return c;
  }
  // A client on fds[0] and a server on fds[1] of a non-blocking socketpair
  // with small buffers, sharing keys of alg at version.
  void Pair(const qtl_cipher_suite* suite, const qtl_record_algorithm* alg, uint8_t version, qtl_connection** client,
            qtl_connection** server, int* fds = nullptr) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    for (int fd : pair) {
      // Stored before the checks that may return early, so TearDown still closes them. The
      // client's end goes in first and the server's last, which tests that index fds_ depend on.
      fds_.push_back(fd);
      ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
      // Less than one full record of 16384 bytes, so large sends block in the middle of a record
      // and the retry path gets used.
      int small = 8192;
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    }
    if (fds != nullptr) {
      fds[0] = pair[0];
      fds[1] = pair[1];
    }
    // Both ends receive the same two key sets, one per direction. The seeds differ, so an end that
    // mixed up the directions would fail to open records.
    const qtl_test::DirectionKeys ck = qtl_test::KeysFor(alg, 11), sk = qtl_test::KeysFor(alg, 12);
    *client = New(QTL_CLIENT, pair[0]);
    *server = New(QTL_SERVER, pair[1]);
    ASSERT_EQ(qtl_test::InstallKeys(*client, suite, alg, version, ck, sk), 0) << qtl_strerror_name(qtl_errno);
    ASSERT_EQ(qtl_test::InstallKeys(*server, suite, alg, version, ck, sk), 0) << qtl_strerror_name(qtl_errno);
  }
  void Gcm12(qtl_connection** c, qtl_connection** s, int* fds = nullptr) {
    Pair(&qtl_ecdhe_rsa_with_aes_128_gcm_sha256, &qtl_record_alg_aes128_gcm, QTL_TLS12, c, s, fds);
  }
  void Tls13(qtl_connection** c, qtl_connection** s, int* fds = nullptr) {
    Pair(&qtl_tls13_aes_128_gcm_sha256, &qtl_tls13_record_alg_aes128_gcm, QTL_TLS13, c, s, fds);
    // TLS 1.3 derives the next traffic keys from these secrets, so both ends must hold the same
    // pair.
    for (qtl_connection* x : {*c, *s}) {
      memcpy(x->secure.client_app_secret, qtl_test::Pattern(32, 21).data(), 32);
      memcpy(x->secure.server_app_secret, qtl_test::Pattern(32, 22).data(), 32);
    }
  }
  // Moves a and b's data both ways, chunk bytes per send call, until all
  // has arrived; fails the test on any error other than blocking.
  void Exchange(qtl_connection* a, qtl_connection* b, const Bytes& ab, const Bytes& ba, size_t chunk) {
    // What one end still has to send and what it has received so far; sides[0].in is compared with
    // ba, as it is b that sends to a.
    struct Side {
      qtl_connection* conn;
      const Bytes* out;
      size_t sent;
      Bytes in;
    } sides[2] = {{a, &ab, 0, {}}, {b, &ba, 0, {}}};
    Bytes buf(20000);
    // Counts rounds in a row without progress. After 1000 the loop gives up and the comparisons at
    // the end fail, instead of a test that hangs.
    int idle = 0;
    while (idle < 1000 && (sides[0].in.size() < ba.size() || sides[1].in.size() < ab.size() ||
                           sides[0].sent < ab.size() || sides[1].sent < ba.size())) {
      bool progress = false;
      for (Side& s : sides) {
        if (s.sent < s.out->size()) {
          int blocked = 0;
          const size_t n = std::min(chunk, s.out->size() - s.sent);
          // When this blocks, sent stays as it was, so the next round offers the same bytes with
          // the same length, as a retry has to.
          const ssize_t w = qtl_send(s.conn, s.out->data() + s.sent, static_cast<ssize_t>(n), &blocked);
          if (w > 0) {
            s.sent += static_cast<size_t>(w);
            progress = true;
          } else {
            ASSERT_EQ(qtl_errno, QTL_ERR_IO_BLOCKED) << qtl_strerror_name(qtl_errno);
          }
        }
      }
      for (Side& s : sides) {
        int blocked = 0;
        const ssize_t r = qtl_recv(s.conn, buf.data(), static_cast<ssize_t>(buf.size()), &blocked);
        if (r > 0) {
          s.in.insert(s.in.end(), buf.begin(), buf.begin() + r);
          progress = true;
        } else {
          // Neither end closes during an exchange, so a result of 0 is a failure as well.
          ASSERT_LT(r, 0) << "end of stream";
          ASSERT_EQ(qtl_errno, QTL_ERR_IO_BLOCKED) << qtl_strerror_name(qtl_errno);
        }
      }
      idle = progress ? 0 : idle + 1;
    }
    EXPECT_EQ(sides[1].in, ab);
    EXPECT_EQ(sides[0].in, ba);
  }
  // Record lengths in raw bytes read from fd.
  static std::vector<uint16_t> RecordLengths(int fd) {
    // The descriptor is non-blocking, so reading stops when the socket is empty; the records must
    // have been sent before. They are taken off the wire and the peer connection never sees them.
    Bytes raw(200000);
    ssize_t n = 0, r;
    while ((r = read(fd, raw.data() + n, raw.size() - n)) > 0) n += r;
    std::vector<uint16_t> lengths;
    // Steps from header to header. Bytes 3 and 4 hold the fragment length, so 05 87 is 5 * 256 +
    // 135 = 1415, and the next header starts 5 + 1415 bytes on. The lengths returned leave out the
    // header.
    for (ssize_t i = 0; i + 5 <= n;) {
      const uint16_t len = static_cast<uint16_t>((raw[i + 3] << 8) | raw[i + 4]);
      lengths.push_back(len);
      i += 5 + len;
    }
    return lengths;
  }
  // Sends until the socket is full; the count of bytes accepted.
  static size_t Drain(int fd) {
    // Reads and throws away what waits on the non-blocking fd, until nothing is left, and returns
    // how many bytes that was. This makes room for the sender, but the peer connection has lost
    // those records.
    uint8_t buf[4096];
    size_t total = 0;
    ssize_t r;
    while ((r = read(fd, buf, sizeof(buf))) > 0) total += static_cast<size_t>(r);
    return total;
  }

  qtl_config* config_ = nullptr;
  qtl_test::FixedClock clock_{1000};
  std::vector<qtl_connection*> conns_;
  std::vector<int> fds_;
};

// The algorithm is kept apart from the suite, because most cases here pair it with a suite of
// another cipher; InstallKeys is given both.
struct AlgCase {
  const qtl_cipher_suite* suite;
  const qtl_record_algorithm* alg;
  uint8_t version;
};

// Each record algorithm at each version it may protect.
std::vector<AlgCase> AllAlgorithms() {
  std::vector<AlgCase> out;
  const qtl_record_algorithm* sslv3[] = {&qtl_record_alg_aes128_sslv3_sha, &qtl_record_alg_aes256_sslv3_sha,
                                         &qtl_record_alg_3des_sslv3_sha, &qtl_record_alg_rc4_sslv3_sha,
                                         &qtl_record_alg_rc4_sslv3_md5};
  // These are tried at TLS 1.0, 1.1 and 1.2, which differ in how CBC records get their IV.
  const qtl_record_algorithm* tls[] = {&qtl_record_alg_aes128_sha, &qtl_record_alg_aes256_sha,
                                       &qtl_record_alg_3des_sha, &qtl_record_alg_rc4_sha,
                                       &qtl_record_alg_rc4_md5, &qtl_record_alg_aes128_sha_composite,
                                       &qtl_record_alg_aes256_sha_composite};
  const qtl_record_algorithm* tls12[] = {
      &qtl_record_alg_aes128_sha256,          &qtl_record_alg_aes256_sha256,   &qtl_record_alg_aes256_sha384,
      &qtl_record_alg_aes128_sha256_composite, &qtl_record_alg_aes256_sha256_composite,
      &qtl_record_alg_aes128_gcm,             &qtl_record_alg_aes256_gcm,      &qtl_record_alg_chacha20_poly1305};
  const qtl_record_algorithm* tls13[] = {&qtl_tls13_record_alg_aes128_gcm, &qtl_tls13_record_alg_aes256_gcm,
                                         &qtl_tls13_record_alg_chacha20_poly1305};
  // AEAD and composite algorithms have no separate HMAC, so the cipher alone decides; the others
  // need both to be present, which leaves out RC4 when the legacy provider is missing.
  auto available = [](const qtl_record_algorithm* a) {
    return a->cipher->is_available() && (a->hmac_alg == QTL_HMAC_NONE || qtl_hmac_is_available(a->hmac_alg));
  };
  for (auto* a : sslv3) {
    if (available(a)) out.push_back({&qtl_rsa_with_aes_128_cbc_sha, a, QTL_SSLV3});
  }
  for (auto* a : tls) {
    for (uint8_t v : {QTL_TLS10, QTL_TLS11, QTL_TLS12}) {
      if (available(a)) out.push_back({&qtl_rsa_with_aes_128_cbc_sha, a, v});
    }
  }
  for (auto* a : tls12) {
    if (available(a)) out.push_back({&qtl_rsa_with_aes_128_cbc_sha, a, QTL_TLS12});
  }
  for (auto* a : tls13) {
    if (available(a)) out.push_back({&qtl_tls13_aes_128_gcm_sha256, a, QTL_TLS13});
  }
  return out;
}

TEST_F(QtlRecordIo, EveryAlgorithmMovesDataBothWays) {
  // RC4, the stream cipher, lives in libcrypto's legacy provider.
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // Once a provider is loaded explicitly, libcrypto no longer loads the default one by itself, so
  // it is loaded by hand; without it the ordinary ciphers would be gone. Both pointers are static,
  // so this happens once per process.
  static OSSL_PROVIDER* fallback = OSSL_PROVIDER_load(nullptr, "default");
  ASSERT_NE(fallback, nullptr);
  const std::vector<AlgCase> algs = AllAlgorithms();
  // The full list has 37 cases. Without RC4 it loses 8 and without the composite ciphers 8 more,
  // which leaves 21.
  ASSERT_GE(algs.size(), 20u);
  bool kinds[4] = {false, false, false, false};
  for (const AlgCase& k : algs) kinds[k.alg->cipher->type] = true;
  // Composite ciphers depend on the machine, so their absence is no failure.
  EXPECT_TRUE(kinds[QTL_CBC] && kinds[QTL_AEAD]);
  if (legacy != nullptr) {
    EXPECT_TRUE(kinds[QTL_STREAM]);
  }
  // A megabyte is 64 full records each way, while the 3000-byte data below goes out as 3000
  // records of one byte.
  const Bytes mb_a = qtl_test::Pattern(1 << 20, 1), mb_b = qtl_test::Pattern(1 << 20, 2);
  const Bytes small_a = qtl_test::Pattern(3000, 3), small_b = qtl_test::Pattern(3000, 4);
  for (const AlgCase& k : algs) {
    SCOPED_TRACE(std::string(k.suite->name) + " version " + std::to_string(k.version) + " cipher type " +
                 std::to_string(k.alg->cipher->type));
    qtl_connection *c = nullptr, *s = nullptr;
    Pair(k.suite, k.alg, k.version, &c, &s);
    Exchange(c, s, mb_a, mb_b, 16384);
    Exchange(c, s, small_a, small_b, 1);
    // A receive callback that hands over one byte at a time.
    Sock sock{fds_[fds_.size() - 1]};
    // Only the server's way of receiving changes. The last descriptor in fds_ is its socket, and
    // the keys and sequence numbers run on from the two exchanges before.
    ASSERT_EQ(qtl_connection_set_recv_cb(s, OneByteRecv), 0);
    ASSERT_EQ(qtl_connection_set_recv_ctx(s, &sock), 0);
    Exchange(c, s, small_a, small_b, 700);
    // A failed ASSERT in Pair or Exchange returns from that helper only, so the loop has to look
    // for it and stop.
    if (HasFatalFailure()) return;
  }
}

// 1 MB both ways in 1-byte writes: a record per byte.
TEST_F(QtlRecordIo, OneByteWritesOfAMegabyte) {
  // Each byte costs 30 on the wire: a 5-byte header, 8 of explicit nonce, the byte and a 16-byte
  // tag. The 1048576 records also carry the sequence number into its third byte from the end.
  qtl_connection *c = nullptr, *s = nullptr;
  Gcm12(&c, &s);
  Exchange(c, s, qtl_test::Pattern(1 << 20, 5), qtl_test::Pattern(1 << 20, 6), 1);
}

// The peer reads nothing for a while: sends block, are retried with the same
// data, and every byte arrives exactly once.
TEST_F(QtlRecordIo, StalledPeerAndRetries) {
  qtl_connection *c = nullptr, *s = nullptr;
  Gcm12(&c, &s);
  const Bytes data = qtl_test::Pattern(300000, 9);
  size_t sent = 0;
  // Both counts must end above 0; otherwise the sockets took everything at once and the test has
  // not reached the cases it is for.
  int blocks = 0, partial = 0;
  Bytes got, buf(70000);
  while (got.size() < data.size()) {
    // The peer reads only every fourth round.
    for (int round = 0; round < 4 && sent < data.size(); ++round) {
      int blocked = 0;
      const size_t n = std::min<size_t>(50000, data.size() - sent);
      const ssize_t w = qtl_send(c, data.data() + sent, static_cast<ssize_t>(n), &blocked);
      // sent is not moved, so the next round starts at the same place with the same length. Some
      // of these bytes may already be in records, and sending others instead would break the
      // stream.
      if (w < 0) {
        ASSERT_EQ(qtl_errno, QTL_ERR_IO_BLOCKED);
        EXPECT_EQ(blocked, QTL_BLOCKED_ON_WRITE);
        ++blocks;
        break;
      }
      // A short count is a success: the bytes counted are taken and the rest is offered in the
      // next call.
      if (static_cast<size_t>(w) < n) ++partial;
      sent += static_cast<size_t>(w);
    }
    int blocked = 0;
    ssize_t r;
    // Reads until the call fails; the assertion after the loop makes sure that this was an empty
    // socket and not a bad record.
    while ((r = qtl_recv(s, buf.data(), static_cast<ssize_t>(buf.size()), &blocked)) > 0) {
      got.insert(got.end(), buf.begin(), buf.begin() + r);
    }
    ASSERT_EQ(qtl_errno, QTL_ERR_IO_BLOCKED);
  }
  EXPECT_GT(blocks, 0);
  EXPECT_GT(partial, 0);
  EXPECT_EQ(got, data);

  // A retry that passes less than was already taken into records.
  int blocked = 0;
  const Bytes more = qtl_test::Pattern(100000, 10);
  ssize_t w;
  // Offers the whole buffer again and again until a call blocks, which leaves a send begun but not
  // reported as done.
  while ((w = qtl_send(c, more.data(), static_cast<ssize_t>(more.size()), &blocked)) > 0) {
  }
  ASSERT_EQ(qtl_errno, QTL_ERR_IO_BLOCKED);
  // Makes room in the socket, so that the next call fails because of its length and not because it
  // blocks.
  Drain(fds_[1]);
  // 10 bytes are fewer than the blocked call had already put into records, so this can't be the
  // same send continued.
  EXPECT_QTL_ERROR(qtl_send(c, more.data(), 10, &blocked), QTL_ERR_SEND_SIZE);

  // An offset at the end of the data sends nothing.
  qtl_connection *c2 = nullptr, *s2 = nullptr;
  // A new pair is needed: c is in the middle of a send, and the drained records are missing for s.
  Gcm12(&c2, &s2);
  // 15 bytes in two pieces. Offset 15 is the end and sends nothing, 16 is past it and an error.
  // Offset 12 skips the first piece and 2 bytes of the second, so the 3 bytes sent start at
  // more[2].
  struct iovec iov[2] = {{const_cast<uint8_t*>(more.data()), 10}, {const_cast<uint8_t*>(more.data()), 5}};
  EXPECT_EQ(qtl_sendv_with_offset(c2, iov, 2, 15, &blocked), 0);
  EXPECT_EQ(qtl_sendv_with_offset(c2, iov, 2, 12, &blocked), 3);
  EXPECT_QTL_ERROR(qtl_sendv_with_offset(c2, iov, 2, 16, &blocked), QTL_ERR_SEND_SIZE);
  EXPECT_EQ(qtl_recv(s2, buf.data(), 100, &blocked), 3);
  EXPECT_EQ(0, memcmp(buf.data(), more.data() + 2, 3));
}

// Puts three records on the wire, of 100, 0 and 50 bytes, and then takes them apart with reads of
// various sizes.
TEST_F(QtlRecordIo, ReceiveEdgeCases) {
  qtl_connection *c = nullptr, *s = nullptr;
  Gcm12(&c, &s);
  int blocked = 0;
  const Bytes first = qtl_test::Pattern(100, 1), second = qtl_test::Pattern(50, 2);
  ASSERT_EQ(qtl_send(c, first.data(), 100, &blocked), 100);
  ASSERT_EQ(qtl_send(c, nullptr, 0, &blocked), 0);  // nothing to write
  // An empty application-data record between the two.
  ASSERT_EQ(qtl_stuffer_rewrite(&c->out), 0);
  qtl_blob empty{nullptr, 0, 0, 0};
  // Written at the record layer, because qtl_send with no data makes no record, as the line above
  // it shows.
  ASSERT_EQ(qtl_record_write(c, QTL_TLS_APPLICATION_DATA, &empty), 0);
  ASSERT_EQ(qtl_flush(c, &blocked), 0);
  ASSERT_EQ(qtl_send(c, second.data(), 50, &blocked), 50);

  uint8_t buf[200];
  // Here 0 means that nothing was asked for, not end of stream; the waiting record is left in
  // place.
  EXPECT_EQ(qtl_recv(s, buf, 0, &blocked), 0);
  // A buffer smaller than the record; the rest waits in the record buffer.
  EXPECT_EQ(qtl_recv(s, buf, 30, &blocked), 30);
  // The call succeeded, yet it reports a block on read as long as part of the record, here 70
  // bytes, has not been fetched.
  EXPECT_EQ(blocked, QTL_BLOCKED_ON_READ);
  EXPECT_EQ(qtl_peek(s), 70u);
  // Kept to show that the remaining 70 bytes come from memory: the count of bytes taken from the
  // wire must not move.
  const uint64_t wire_in = s->wire_bytes_in;
  // One call returns bytes of one record only.
  EXPECT_EQ(qtl_recv(s, buf + 30, 200, &blocked), 70);
  EXPECT_EQ(s->wire_bytes_in, wire_in);
  EXPECT_EQ(blocked, QTL_NOT_BLOCKED);
  EXPECT_EQ(Bytes(buf, buf + 100), first);
  // The empty record delivers nothing; the next one's bytes come back.
  EXPECT_EQ(qtl_recv(s, buf, 200, &blocked), 50);
  EXPECT_EQ(Bytes(buf, buf + 50), second);
  // An empty socket is a temporary error; the connection stays open, as the end of stream below
  // still has to be seen.
  EXPECT_QTL_ERROR(qtl_recv(s, buf, 200, &blocked), QTL_ERR_IO_BLOCKED);

  // End of stream: 0, and the connection is closed.
  close(fds_[0]);
  // Taken out of the list so that TearDown doesn't close the same number a second time.
  fds_.erase(fds_.begin());
  EXPECT_EQ(qtl_recv(s, buf, 200, &blocked), 0);
  EXPECT_TRUE(s->closed);
  // End of stream closes the connection but isn't punished like a bad record, so there is no
  // delay.
  EXPECT_EQ(qtl_connection_get_delay(s), 0u);
}

struct Deletes {
  int count = 0;
  // Static, so that it fits a plain function pointer; the object to count in arrives as ctx. The
  // size of 32 is the session id length the test sets by hand.
  static int Cb(qtl_connection*, void* ctx, const void*, uint64_t size) {
    EXPECT_EQ(size, 32u);
    ++static_cast<Deletes*>(ctx)->count;
    return 0;
  }
};

// Tampered records are refused, the connection is killed, the session
// leaves the cache and the delay runs on the configuration's clock.
TEST_F(QtlRecordIo, TamperedRecordsKillTheConnection) {
  Deletes deletes;
  config_->cache_delete_cb = Deletes::Cb;
  config_->cache_delete_ctx = &deletes;
  // The delete callback is expected to run only with the session cache switched on and a session
  // id present.
  config_->session_cache_enabled = 1;
  struct Case {
    const char* name;
    const qtl_cipher_suite* suite;
    const qtl_record_algorithm* alg;
    uint8_t version;
    // Counted from 1, so 1 is the last byte.
    int flip;  // byte from the end of the record
    // 0 marks the case in which either of two errors is accepted.
    int32_t error;
  };
  // In the CBC records 40 bytes of payload, 20 of MAC and 4 of padding make 64, behind a 16-byte
  // IV. A change in the last ciphertext byte scrambles the whole final block, so the padding
  // length read from it can be anything. That is why the fourth case has no single expected error.
  const Case cases[] = {
      {"flipped GCM tag", &qtl_ecdhe_rsa_with_aes_128_gcm_sha256, &qtl_record_alg_aes128_gcm, QTL_TLS12, 1,
       QTL_ERR_DECRYPT},
      {"flipped TLS 1.3 tag", &qtl_tls13_aes_128_gcm_sha256, &qtl_tls13_record_alg_aes128_gcm, QTL_TLS13, 3,
       QTL_ERR_DECRYPT},
      {"bad CBC MAC", &qtl_rsa_with_aes_128_cbc_sha, &qtl_record_alg_aes128_sha, QTL_TLS12, 20, QTL_ERR_BAD_MESSAGE},
      {"bad CBC padding", &qtl_rsa_with_aes_128_cbc_sha, &qtl_record_alg_aes128_sha, QTL_TLS12, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int fds[2];
    qtl_connection *c = nullptr, *s = nullptr;
    Pair(k.suite, k.alg, k.version, &c, &s, fds);
    // No handshake has run, so the id length is set by hand to give the server a session that can
    // be deleted.
    s->session_id_len = 32;
    Bytes payload = qtl_test::Pattern(40, 1);
    qtl_blob b{payload.data(), 40, 0, 0};
    ASSERT_EQ(qtl_record_write(c, QTL_TLS_APPLICATION_DATA, &b), 40);
    // The record is taken from the client's output buffer before it reaches the socket, so that
    // one bit can be changed on the way.
    Bytes rec = qtl_test::TakeOutput(c);
    rec[rec.size() - k.flip] ^= 0x01;
    ASSERT_EQ(write(fds[0], rec.data(), rec.size()), static_cast<ssize_t>(rec.size()));
    const int before = deletes.count;
    uint8_t buf[100];
    int blocked = 0;
    // Cleared so that an error left from an earlier case can't pass for this one.
    qtl_errno = 0;
    EXPECT_LT(qtl_recv(s, buf, sizeof(buf), &blocked), 0);
    // A bad padding byte may also show as an overflow of the payload.
    if (k.error != 0) {
      EXPECT_STREQ(qtl_strerror_name(qtl_errno), qtl_strerror_name(k.error));
    } else {
      EXPECT_TRUE(qtl_errno == QTL_ERR_BAD_MESSAGE || qtl_errno == QTL_ERR_INTEGER_OVERFLOW)
          << qtl_strerror_name(qtl_errno);
    }
    // Exactly one deletion per refused record.
    EXPECT_EQ(deletes.count, before + 1);
    EXPECT_TRUE(s->closed);
    const uint64_t delay = qtl_connection_get_delay(s);
    EXPECT_GE(delay, 10000000000ULL);
    EXPECT_LT(delay, 30000000000ULL);
    // Shutdown waits for the delay; the delay falls as the clock moves.
    EXPECT_QTL_ERROR(qtl_shutdown(s, &blocked), QTL_ERR_SHUTDOWN_PAUSED);
    // The test clock moves 5 seconds and the delay must fall by exactly that much.
    clock_.now_ns += 5000000000ULL;
    EXPECT_EQ(qtl_connection_get_delay(s), delay - 5000000000ULL);
    // 35 seconds in all, more than the longest delay of under 30, so it must be used up and read
    // 0, not wrap below zero.
    clock_.now_ns += 30000000000ULL;
    EXPECT_EQ(qtl_connection_get_delay(s), 0u);
    // Closed: nothing more is received or sent.
    EXPECT_EQ(qtl_recv(s, buf, sizeof(buf), &blocked), 0);
    // The end of the delay does not reopen the connection.
    EXPECT_QTL_ERROR(qtl_send(s, buf, 1, &blocked), QTL_ERR_CLOSED);
  }
  // Blocking and end of stream leave the cache alone.
  qtl_connection *c = nullptr, *s = nullptr;
  int fds[2];
  Gcm12(&c, &s, fds);
  s->session_id_len = 32;
  const int before = deletes.count;
  uint8_t buf[10];
  int blocked = 0;
  EXPECT_QTL_ERROR(qtl_recv(s, buf, sizeof(buf), &blocked), QTL_ERR_IO_BLOCKED);
  EXPECT_FALSE(s->closed);
  EXPECT_EQ(qtl_connection_get_delay(s), 0u);
  // Ends the client's sending direction, which the server sees as end of stream, and leaves the
  // descriptor open for TearDown to close.
  shutdown(fds[0], SHUT_WR);
  EXPECT_EQ(qtl_recv(s, buf, sizeof(buf), &blocked), 0);
  EXPECT_EQ(deletes.count, before);
}

TEST_F(QtlRecordIo, ErrorBlinding) {
  qtl_connection* c = New(QTL_CLIENT, -1);
  struct Case {
    int32_t error;
    bool closed;
    bool delay;
  };
  // Three outcomes: some errors close at once without a delay, a bad message closes and delays,
  // and a blocked call changes nothing, since it will be tried again.
  const Case cases[] = {{QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED, true, false},
                        {QTL_ERR_CANCELLED, true, false},
                        {QTL_ERR_BAD_MESSAGE, true, true},
                        {QTL_ERR_IO_BLOCKED, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(qtl_strerror_name(k.error));
    // Clears the closed flag and the delay of the previous case. The blinding mode is set again
    // afterwards, so that no case depends on what the wipe leaves of it.
    ASSERT_EQ(qtl_connection_wipe(c), 0);
    ASSERT_EQ(qtl_connection_set_blinding(c, QTL_SELF_SERVICE_BLINDING), 0);
    // The function decides from the global qtl_errno, so each error can be tried without causing
    // it. The value must still be there afterwards for the caller to read.
    qtl_errno = k.error;
    qtl_connection* p = c;
    EXPECT_QTL_OK(qtl_connection_apply_error_blinding(&p));
    EXPECT_EQ(qtl_errno, k.error);
    EXPECT_EQ(c->closed != 0, k.closed);
    EXPECT_EQ(qtl_connection_get_delay(c) > 0, k.delay);
  }
  // A null connection behind a valid pointer is accepted, a null pointer to the connection is not.
  qtl_connection* none = nullptr;
  EXPECT_QTL_OK(qtl_connection_apply_error_blinding(&none));
  EXPECT_QTL_ERROR(qtl_connection_apply_error_blinding(nullptr), QTL_ERR_NULL);
  // A wiped connection shuts down at once.
  int blocked = 0;
  EXPECT_QTL_OK(qtl_shutdown(c, &blocked));
}

// With blinding left to the library, the failing call itself sleeps
// through the delay: at least 10 seconds.
TEST_F(QtlRecordIo, BuiltInBlindingSleepsInTheFailingCall) {
  qtl_connection *c = nullptr, *s = nullptr;
  int fds[2];
  Gcm12(&c, &s, fds);
  // Replaces the self-service mode that the fixture sets, for the receiving side only.
  ASSERT_EQ(qtl_connection_set_blinding(s, QTL_BUILT_IN_BLINDING), 0);
  // A correct header, application data of TLS 1.2 with length 30, and 30 bytes after it. That is
  // more than the 24 a GCM record adds, so the record gets as far as decryption and fails there.
  const uint8_t garbage[] = {23, 3, 3, 0, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
  ASSERT_EQ(write(fds[0], garbage, sizeof(garbage)), static_cast<ssize_t>(sizeof(garbage)));
  uint8_t buf[64];
  int blocked = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_QTL_ERROR(qtl_recv(s, buf, sizeof(buf), &blocked), QTL_ERR_DECRYPT);
  // Measured with the real clock, since the config's clock does not move by itself. This test
  // therefore takes 10 seconds or more.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(s->closed);
}

TEST_F(QtlRecordIo, DynamicRecordSizing) {
  qtl_connection *c = nullptr, *s = nullptr;
  int fds[2];
  Gcm12(&c, &s, fds);
  // With large buffers one call can take all 20000 bytes, so the record lengths don't depend on
  // when the socket is full.
  int big = 1 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
  ASSERT_EQ(qtl_connection_prefer_throughput(c), 0);
  // Records stay small until 1000 bytes have gone out, and become small again after 1 second of
  // idling. The first small record of 1391 bytes already passes the threshold.
  ASSERT_EQ(qtl_connection_set_dynamic_record_threshold(c, 1000, 1), 0);
  const Bytes data = qtl_test::Pattern(20000, 5);
  int blocked = 0;
  // 1391 + 16384 + 2225 = 20000; the 24 added to each length are the explicit nonce and the tag.
  ASSERT_EQ(qtl_send(c, data.data(), 20000, &blocked), 20000);
  // 1391 bytes (1415 less 24 of overhead) first, then full records.
  EXPECT_EQ(RecordLengths(fds[1]), (std::vector<uint16_t>{1391 + 24, 16384 + 24, 2225 + 24}));
  // The clock has not moved since the last send, so the 2000 bytes go out as one record.
  ASSERT_EQ(qtl_send(c, data.data(), 2000, &blocked), 2000);
  EXPECT_EQ(RecordLengths(fds[1]), (std::vector<uint16_t>{2000 + 24}));
  // Idle longer than the timeout: small records again.
  clock_.now_ns += 2000000000ULL;
  // Two seconds exceed the timeout, so counting starts afresh: 1391 and the remaining 609.
  ASSERT_EQ(qtl_send(c, data.data(), 2000, &blocked), 2000);
  EXPECT_EQ(RecordLengths(fds[1]), (std::vector<uint16_t>{1391 + 24, 609 + 24}));
}

TEST_F(QtlRecordIo, Tls10ClientSplitsTheFirstByte) {
  // The same data is sent from each side in turn, to show that the server does not split. The
  // lengths are read at the opposite end of the pair.
  for (qtl_mode sender : {QTL_CLIENT, QTL_SERVER}) {
    qtl_connection *c = nullptr, *s = nullptr;
    int fds[2];
    Pair(&qtl_rsa_with_aes_128_cbc_sha, &qtl_record_alg_aes128_sha, QTL_TLS10, &c, &s, fds);
    const Bytes data = qtl_test::Pattern(100, 5);
    int blocked = 0;
    ASSERT_EQ(qtl_send(sender == QTL_CLIENT ? c : s, data.data(), 100, &blocked), 100);
    const std::vector<uint16_t> lengths = RecordLengths(fds[sender == QTL_CLIENT ? 1 : 0]);
    // 1 + 20 + 1 padded to 32; 99 + 21 to 128; 100 + 21 to 128.
    if (sender == QTL_CLIENT) {
      EXPECT_EQ(lengths, (std::vector<uint16_t>{32, 128}));
    } else {
      EXPECT_EQ(lengths, (std::vector<uint16_t>{128}));
    }
  }
}

// CBC records built by Python's hmac over `openssl enc -nopad` open here,
// and ours open there.
const char kCbcReference[] = R"PY(
import hmac, hashlib, subprocess, sys
mode, key, mac_key, iv, seq, ctype, data = sys.argv[1:8]
key, mac_key, iv, data = (bytes.fromhex(x) for x in (key, mac_key, iv, data))
seq, ctype = int(seq), int(ctype)
def enc(plain):
    args = ['openssl', 'enc', '-aes-128-cbc', '-K', key.hex(), '-iv', iv.hex(), '-nopad']
    return subprocess.run(args, input=plain, capture_output=True, check=True).stdout
if mode == 'seal':
    mac = hmac.new(mac_key, seq.to_bytes(8, 'big') + bytes([ctype, 3, 3]) + len(data).to_bytes(2, 'big') + data,
                   hashlib.sha1).digest()
    body = data + mac
    pad = 15 - len(body) % 16
    body += bytes([pad] * (pad + 1))
    frag = iv + enc(body)
    print((bytes([ctype, 3, 3]) + len(frag).to_bytes(2, 'big') + frag).hex())
else:
    frag = data[5:]
    args = ['openssl', 'enc', '-d', '-aes-128-cbc', '-K', key.hex(), '-iv', frag[:16].hex(), '-nopad']
    plain = subprocess.run(args, input=frag[16:], capture_output=True, check=True).stdout
    pad = plain[-1]
    assert all(b == pad for b in plain[-pad - 1:]), 'padding'
    body, mac = plain[:-pad - 1 - 20], plain[-pad - 1 - 20:-pad - 1]
    want = hmac.new(mac_key, seq.to_bytes(8, 'big') + bytes([ctype, 3, 3]) + len(body).to_bytes(2, 'big') + body,
                    hashlib.sha1).digest()
    assert hmac.compare_digest(mac, want), 'mac'
    print(body.hex())
)PY";

// Each size is checked in both directions: the script seals and the server opens, then the client
// seals and the script opens. Both use the client's keys, because these are records from client to
// server.
TEST_F(QtlRecordIo, CbcRecordsAgreeWithReference) {
  const std::string dir = plenth_test::MakeTempDir("cbcref");
  // The temporary stream closes at the end of the statement, so the script is complete before
  // Python starts.
  std::ofstream(dir + "/cbc.py") << kCbcReference;
  const qtl_record_algorithm* alg = &qtl_record_alg_aes128_sha;
  const qtl_test::DirectionKeys ck = qtl_test::KeysFor(alg, 31), sk = qtl_test::KeysFor(alg, 32);
  qtl_connection* c = New(QTL_CLIENT, -1);
  qtl_connection* s = New(QTL_SERVER, -1);
  ASSERT_EQ(qtl_test::InstallKeys(c, &qtl_rsa_with_aes_128_cbc_sha, alg, QTL_TLS12, ck, sk), 0);
  ASSERT_EQ(qtl_test::InstallKeys(s, &qtl_rsa_with_aes_128_cbc_sha, alg, QTL_TLS12, ck, sk), 0);
  // The sizes exercise the padding. With 20 bytes of MAC, 11 gives 31, so the length byte alone
  // fills the block; 300 gives 320, already whole, so 16 bytes are added. 0 tests a record of MAC
  // and padding only.
  for (size_t size : {0u, 11u, 15u, 16u, 300u}) {
    SCOPED_TRACE(size);
    const Bytes data = qtl_test::Pattern(size, static_cast<uint32_t>(size));
    // The sequence number goes into the MAC, so the script must use the one the server expects
    // next. Its last byte is enough, as only five records are read.
    const std::string common = " " + Hex(ck.key.data(), 16) + " " + Hex(ck.mac.data(), 20) + " " +
                               Hex(qtl_test::Pattern(16, static_cast<uint32_t>(size + 7)).data(), 16) + " " +
                               std::to_string(s->secure.client_sequence_number[7]) + " 23 ";
    std::string out;
    // Empty data is passed as a quoted empty argument; without the quotes the script would get six
    // arguments where it unpacks seven.
    ASSERT_EQ(plenth_test::RunCommand("python3 " + dir + "/cbc.py seal" + common + (size ? Hex(data.data(), size) : "''"),
                                      &out),
              0);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    ASSERT_EQ(qtl_test::FeedRecord(s, FromHex(out)), 0);
    ASSERT_EQ(qtl_record_parse(s), 0) << qtl_strerror_name(qtl_errno);
    EXPECT_EQ(qtl_test::InputPlaintext(s), data);

    qtl_blob b{const_cast<uint8_t*>(data.data()), static_cast<uint32_t>(size), 0, 0};
    // Read before the write, which moves the number on; the script needs the value the record was
    // sealed with.
    const std::string seq = std::to_string(c->secure.client_sequence_number[7]);
    ASSERT_EQ(qtl_record_write(c, QTL_TLS_APPLICATION_DATA, &b), static_cast<int>(size));
    const Bytes ours = qtl_test::TakeOutput(c);
    // The 00 in place of the IV is not used when opening: the script takes the IV from the first
    // 16 bytes of the fragment. It checks padding and MAC itself and ends with an error if either
    // is wrong, so a bad record shows in the exit status.
    ASSERT_EQ(plenth_test::RunCommand("python3 " + dir + "/cbc.py open " + Hex(ck.key.data(), 16) + " " +
                                          Hex(ck.mac.data(), 20) + " 00 " + seq + " 23 " + Hex(ours.data(), ours.size()),
                                      &out),
              0);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    EXPECT_EQ(out, Hex(data.data(), size));
  }
}

}  // namespace
