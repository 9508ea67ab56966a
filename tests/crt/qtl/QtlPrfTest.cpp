// SSLv3 to TLS 1.2 key derivation against Python's hmac and hashlib
// following RFC 6101, 2246, 5246 and 7627.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "QtlTlsTestSupport.h"
#include "TestEnv.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_prf.h"

namespace {

using qtl_test::Hex;
using qtl_test::Pattern;
using Bytes = std::vector<uint8_t>;

// Independent reference code for the derivations. In prf10 the halves share the middle byte of an
// odd-length secret: 47 bytes give half = 24, so MD5 takes bytes 0 to 23 and SHA-1 takes 23 to 46.
// ssl3_prf prefixes its rounds with "A", "BB", "CCC" and so on, each yielding 16 bytes, so a
// 48-byte master secret takes three rounds. ssl3_finished joins an MD5 and a SHA-1 digest into 36
// bytes.
const char kPrelude[] = R"PY(
import hashlib, hmac
def p_hash(h, secret, seed, n):
    out, a = b'', hmac.new(secret, seed, h).digest()
    while len(out) < n:
        out += hmac.new(secret, a + seed, h).digest()
        a = hmac.new(secret, a, h).digest()
    return out[:n]
def prf10(secret, label, seed, n):
    half = (len(secret) + 1) // 2
    a = p_hash('md5', secret[:half], label + seed, n)
    b = p_hash('sha1', secret[len(secret) - half:], label + seed, n)
    return bytes(x ^ y for x, y in zip(a, b))
def prf12(h, secret, label, seed, n):
    return p_hash(h, secret, label + seed, n)
def ssl3_prf(secret, seed, n):
    out, i = b'', 0
    while len(out) < n:
        i += 1
        inner = hashlib.sha1(bytes([64 + i]) * i + secret + seed).digest()
        out += hashlib.md5(secret + inner).digest()
    return out[:n]
def ssl3_finished(transcript, sender, master):
    out = b''
    for h, pad in (('md5', 48), ('sha1', 40)):
        inner = hashlib.new(h, transcript + sender + master + b'\x36' * pad).digest()
        out += hashlib.new(h, master + b'\x5c' * pad + inner).digest()
    return out
def H(h, data):
    return hashlib.new(h, data).digest()
def x(s):
    return bytes.fromhex(s)
)PY";

// Runs the expressions in one script, each printing a line of hex, so result i belongs to
// expression i.
std::vector<std::string> Python(const std::vector<std::string>& exprs) {
  const std::string dir = plenth_test::MakeTempDir("qtl-prf");
  std::ostringstream py;
  py << kPrelude;
  for (const std::string& e : exprs) py << "print((" << e << ").hex())\n";
  // The temporary stream is closed at the end of this statement, so the script is fully written
  // before python3 reads it.
  std::ofstream(dir + "/prf.py") << py.str();
  std::string out;
  EXPECT_EQ(plenth_test::RunCommand("python3 " + dir + "/prf.py", &out), 0);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(lines.size(), exprs.size()) << out;
  // The checks above don't stop the function. Padding to the expected size keeps the callers'
  // py[i] in range after a failed run, so they report a mismatch against an empty string.
  lines.resize(exprs.size());
  return lines;
}

// Produces Python source, not data: the text calls the prelude's x(), which turns the hex back
// into bytes.
std::string X(const Bytes& b) { return "x('" + Hex(b.data(), b.size()) + "')"; }

// The blob refers to the vector's own storage, so the vector must outlive it and must not be
// resized while it is in use.
qtl_blob Blob(Bytes& b) {
  qtl_blob out{};
  qtl_blob_init(&out, b.data(), static_cast<uint32_t>(b.size()));
  return out;
}

// Gives each test a client connection with fixed randoms. No handshake is run: the tests write
// version, suite and secrets straight into the connection and call the derivation functions
// directly.
class QtlPrf : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    conn_ = qtl_connection_new(QTL_CLIENT);
    ASSERT_NE(conn_, nullptr);
    memcpy(conn_->secure.client_random, client_random_.data(), 32);
    memcpy(conn_->secure.server_random, server_random_.data(), 32);
  }
  void TearDown() override { qtl_connection_free(conn_); }

  // Stores the suite's address, so the suite must live as long as the connection uses it. Tests
  // that pass a local copy switch back to a global suite before they end, because TearDown frees
  // the connection after their locals are gone.
  void Use(uint8_t version, qtl_cipher_suite* suite) {
    conn_->actual_protocol_version = version;
    conn_->secure.cipher_suite = suite;
  }
  std::string Master() { return Hex(conn_->secure.master_secret, 48); }
  // Copies exactly 48 bytes, so the argument must hold at least that many.
  void SetMaster(const Bytes& m) { memcpy(conn_->secure.master_secret, m.data(), 48); }
  // Adds bytes to the running handshake hashes. The cast is there only because a blob takes a
  // non-const pointer.
  int Feed(const Bytes& bytes) {
    qtl_blob b{};
    qtl_blob_init(&b, const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return qtl_conn_update_handshake_hashes(conn_, &b);
  }

  qtl_connection* conn_ = nullptr;
  Bytes client_random_ = Pattern(32, 11), server_random_ = Pattern(32, 12);
  // Must stay below the two byte vectors, since members are initialised in declaration order. The
  // order is client random first, as the master secret needs; key expansion reverses it.
  std::string randoms_ = X(client_random_) + " + " + X(server_random_);
};

TEST_F(QtlPrf, MasterSecretsPerVersion) {
  // The 48-byte secret splits into two halves of 24 bytes, while the 47-byte one makes the halves
  // overlap by one byte in the TLS 1.0 and 1.1 PRF.
  Bytes even = Pattern(48, 1), odd = Pattern(47, 2);
  const std::vector<std::string> py = Python({
      "prf10(" + X(even) + ", b'master secret', " + randoms_ + ", 48)",
      "prf10(" + X(odd) + ", b'master secret', " + randoms_ + ", 48)",
      "prf12('sha256', " + X(even) + ", b'master secret', " + randoms_ + ", 48)",
      "prf12('sha384', " + X(even) + ", b'master secret', " + randoms_ + ", 48)",
      "ssl3_prf(" + X(even) + ", " + randoms_ + ", 48)",
  });
  qtl_blob e = Blob(even), o = Blob(odd);
  Use(QTL_TLS10, &qtl_rsa_with_aes_128_cbc_sha);
  ASSERT_EQ(qtl_tls_prf_master_secret(conn_, &e), 0);
  EXPECT_EQ(Master(), py[0]);
  Use(QTL_TLS11, &qtl_rsa_with_aes_128_cbc_sha);
  ASSERT_EQ(qtl_tls_prf_master_secret(conn_, &o), 0);
  EXPECT_EQ(Master(), py[1]);
  Use(QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  ASSERT_EQ(qtl_tls_prf_master_secret(conn_, &e), 0);
  EXPECT_EQ(Master(), py[2]);
  // Same version and secret as the previous case; only the suite changes, which moves the PRF from
  // SHA-256 to SHA-384.
  Use(QTL_TLS12, &qtl_ecdhe_rsa_with_aes_256_gcm_sha384);
  ASSERT_EQ(qtl_tls_prf_master_secret(conn_, &e), 0);
  EXPECT_EQ(Master(), py[3]);
  Use(QTL_SSLV3, &qtl_rsa_with_aes_128_cbc_sha);
  ASSERT_EQ(qtl_tls_prf_master_secret(conn_, &e), 0);
  EXPECT_EQ(Master(), py[4]);

  // A derivation needs its first seed and working space.
  qtl_blob out{};
  qtl_blob_init(&out, conn_->secure.master_secret, 48);
  EXPECT_QTL_ERROR(qtl_prf(conn_, &e, &e, nullptr, nullptr, nullptr, &out), QTL_ERR_PRF_INVALID_SEED);
  EXPECT_QTL_ERROR(qtl_tls_prf_extended_master_secret(conn_, &e, nullptr, nullptr), QTL_ERR_PRF_INVALID_SEED);
  // This connection has already derived secrets, so a further qtl_prf_new is expected to be
  // refused.
  EXPECT_QTL_ERROR(qtl_prf_new(conn_), QTL_ERR_SAFETY);
}

TEST_F(QtlPrf, ExtendedAndHybridMasterSecrets) {
  Bytes pms = Pattern(48, 3), earlier = Pattern(300, 4), body = Pattern(70, 5);
  // The ClientKeyExchange as a client builds it: header placeholder and body.
  Bytes cke = {16, 0, 0, 70};
  // The message is 74 bytes: type 16, the three-byte length 70, then the body. The expected hashes
  // cover the header too.
  cke.insert(cke.end(), body.begin(), body.end());
  const std::vector<std::string> py = Python({
      "prf12('sha256', " + X(pms) + ", b'extended master secret', H('sha256', " + X(earlier) + " + " + X(cke) +
          "), 48)",
      "prf10(" + X(pms) + ", b'extended master secret', H('md5', " + X(earlier) + " + " + X(cke) + ") + H('sha1', " +
          X(earlier) + " + " + X(cke) + "), 48)",
      "prf12('sha384', " + X(pms) + ", b'hybrid master secret', " + randoms_ + " + " + X(cke) + ", 48)",
  });
  qtl_blob p = Blob(pms);

  // Puts the message in the handshake buffer as if it had just been written. No body length is
  // passed, yet the expected hash includes 0, 0, 70, so the derivation has to account for the
  // finished header. A failed ASSERT here leaves only the lambda, not the test.
  auto build_cke = [&]() {
    ASSERT_EQ(qtl_stuffer_wipe(&conn_->handshake.io), 0);
    ASSERT_EQ(qtl_handshake_write_header(&conn_->handshake.io, 16), 0);
    ASSERT_EQ(qtl_stuffer_write_bytes(&conn_->handshake.io, body.data(), 70), 0);
  };
  conn_->ems_negotiated = 1;
  conn_->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE;
  conn_->handshake.message_number = 3;  // SERVER_HELLO_DONE
  Use(QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  // With the extended secret negotiated, the calculation is refused at message 3 and accepted at
  // message 4, because the hash has to end with the ClientKeyExchange.
  EXPECT_QTL_ERROR(qtl_prf_calculate_master_secret(conn_, &p), QTL_ERR_SAFETY);
  conn_->handshake.message_number = 4;  // CLIENT_KEY
  // Which hashes are required depends on version and suite, so this call follows Use and comes
  // before the bytes are fed.
  ASSERT_EQ(qtl_conn_update_required_handshake_hashes(conn_), 0);
  ASSERT_EQ(Feed(earlier), 0);
  build_cke();
  ASSERT_EQ(qtl_prf_calculate_master_secret(conn_, &p), 0);
  EXPECT_EQ(Master(), py[0]);

  // Restarts the transcript. Without the wipe, the earlier bytes would be counted twice in the TLS
  // 1.0 hashes, which join MD5 and SHA-1 instead of using SHA-256.
  ASSERT_EQ(qtl_handshake_hashes_wipe(conn_->handshake.hashes).value, 0);
  Use(QTL_TLS10, &qtl_rsa_with_aes_128_cbc_sha);
  ASSERT_EQ(qtl_conn_update_required_handshake_hashes(conn_), 0);
  ASSERT_EQ(Feed(earlier), 0);
  build_cke();
  ASSERT_EQ(qtl_prf_calculate_master_secret(conn_, &p), 0);
  EXPECT_EQ(Master(), py[1]);

  Use(QTL_TLS12, &qtl_ecdhe_kyber_rsa_with_aes_256_gcm_sha384);
  // The hybrid derivation uses the client key message itself as seed, after the two randoms, and
  // fails until that message is set.
  EXPECT_QTL_ERROR(qtl_hybrid_prf_master_secret(conn_, &p), QTL_ERR_NULL);
  conn_->kex_client_key_message = Blob(cke);
  ASSERT_EQ(qtl_hybrid_prf_master_secret(conn_, &p), 0);
  EXPECT_EQ(Master(), py[2]);
}

TEST_F(QtlPrf, FinishedVerifyData) {
  Bytes master = Pattern(48, 6), transcript = Pattern(500, 7);
  const std::string t = X(transcript), m = X(master);
  const std::vector<std::string> py = Python({
      "prf12('sha256', " + m + ", b'client finished', H('sha256', " + t + "), 12)",
      "prf12('sha384', " + m + ", b'server finished', H('sha384', " + t + "), 12)",
      "prf10(" + m + ", b'client finished', H('md5', " + t + ") + H('sha1', " + t + "), 12)",
      "ssl3_finished(" + t + ", b'CLNT', " + m + ")",
      "ssl3_finished(" + t + ", b'SRVR', " + m + ")",
  });
  SetMaster(master);
  // Keeping every hash lets one Feed serve all the versions and suites below. It also means that
  // each Finished calculation must leave the running hashes intact for the next.
  ASSERT_EQ(qtl_handshake_require_all_hashes(&conn_->handshake), 0);
  ASSERT_EQ(Feed(transcript), 0);
  Use(QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  ASSERT_EQ(qtl_prf_client_finished(conn_), 0);
  EXPECT_EQ(Hex(conn_->handshake.client_finished, 12), py[0]);
  Use(QTL_TLS12, &qtl_ecdhe_rsa_with_aes_256_gcm_sha384);
  ASSERT_EQ(qtl_prf_server_finished(conn_), 0);
  EXPECT_EQ(Hex(conn_->handshake.server_finished, 12), py[1]);
  Use(QTL_TLS11, &qtl_rsa_with_aes_128_cbc_sha);
  ASSERT_EQ(qtl_prf_client_finished(conn_), 0);
  EXPECT_EQ(Hex(conn_->handshake.client_finished, 12), py[2]);
  Use(QTL_SSLV3, &qtl_rsa_with_aes_128_cbc_sha);
  ASSERT_EQ(qtl_prf_client_finished(conn_), 0);
  // SSLv3 verify data is 36 bytes, 16 from MD5 and 20 from SHA-1, where the TLS versions here use
  // 12.
  EXPECT_EQ(Hex(conn_->handshake.client_finished, 36), py[3]);
  ASSERT_EQ(qtl_prf_server_finished(conn_), 0);
  EXPECT_EQ(Hex(conn_->handshake.server_finished, 36), py[4]);

  // A copy, so that changing the PRF algorithm doesn't alter the shared suite.
  qtl_cipher_suite sha512 = qtl_ecdhe_rsa_with_aes_256_gcm_sha384;
  sha512.prf_alg = QTL_HMAC_SHA512;
  Use(QTL_TLS12, &sha512);
  EXPECT_QTL_ERROR(qtl_prf_client_finished(conn_), QTL_ERR_PRF_INVALID_ALGORITHM);
  // The copy is about to go out of scope, so the connection must stop pointing at it.
  Use(QTL_TLS12, &qtl_ecdhe_rsa_with_aes_256_gcm_sha384);
}

// MAC of "abc" under a record MAC state, to see which key it holds.
std::string MacOf(qtl_hmac_state* state) {
  uint8_t out[QTL_MAX_DIGEST_LEN];
  // Resetting drops any data hashed so far but keeps the key, so the result depends only on the
  // key and "abc".
  EXPECT_EQ(qtl_hmac_reset(state), 0);
  EXPECT_EQ(qtl_hmac_update(state, "abc", 3), 0);
  EXPECT_EQ(qtl_hmac_digest(state, out, state->digest_size), 0);
  return Hex(out, state->digest_size);
}

TEST_F(QtlPrf, KeyExpansion) {
  Bytes master = Pattern(48, 8);
  // Key expansion seeds with the server random first. The 160 bytes exceed the longest layout used
  // here, 104 bytes, and a shorter request yields a prefix of the same stream, so one reference
  // string serves several suites.
  const std::string kb = "prf12('sha256', " + X(master) + ", b'key expansion', " + X(server_random_) + " + " +
                         X(client_random_) + ", 160)";
  const std::string kb10 =
      "prf10(" + X(master) + ", b'key expansion', " + X(server_random_) + " + " + X(client_random_) + ", 160)";
  const std::vector<std::string> py = Python({
      kb,
      kb10,
      "hmac.new((" + kb10 + ")[0:20], b'abc', 'sha1').digest()",
      "hmac.new((" + kb10 + ")[20:40], b'abc', 'sha1').digest()",
  });
  SetMaster(master);

  // AES-GCM in TLS 1.2: no MAC keys, two 16-byte keys, 4-byte implicit IVs.
  Use(QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  ASSERT_EQ(qtl_prf_key_expansion(conn_), 0);
  // Offsets count hex digits, two per byte. The two 16-byte keys fill digits 0 to 63, so the
  // client IV starts at 64 and the server IV at 72.
  EXPECT_EQ(Hex(conn_->secure.client_implicit_iv, 4), py[0].substr(64, 8));
  EXPECT_EQ(Hex(conn_->secure.server_implicit_iv, 4), py[0].substr(72, 8));

  // CBC in TLS 1.0: MAC keys, keys, then the IVs (AES 16 bytes, 3DES 8); in
  // TLS 1.1 the IVs stay untouched.
  memset(conn_->secure.client_implicit_iv, 0, 16);
  // Clearing the IVs left by the GCM case makes a stray write in TLS 1.1 visible.
  memset(conn_->secure.server_implicit_iv, 0, 16);
  Use(QTL_TLS11, &qtl_rsa_with_aes_128_cbc_sha);
  ASSERT_EQ(qtl_prf_key_expansion(conn_), 0);
  EXPECT_EQ(Hex(conn_->secure.client_implicit_iv, 16), std::string(32, '0'));
  Use(QTL_TLS10, &qtl_rsa_with_aes_128_cbc_sha);
  ASSERT_EQ(qtl_prf_key_expansion(conn_), 0);
  // Two 20-byte MAC keys and two 16-byte keys take 72 bytes, so the client IV starts at digit 144
  // and the server IV 32 digits later.
  EXPECT_EQ(Hex(conn_->secure.client_implicit_iv, 16), py[1].substr(144, 32));
  EXPECT_EQ(Hex(conn_->secure.server_implicit_iv, 16), py[1].substr(176, 32));
  Use(QTL_TLS10, &qtl_rsa_with_3des_ede_cbc_sha);
  ASSERT_EQ(qtl_prf_key_expansion(conn_), 0);
  // 3DES keys are 24 bytes, so 40 + 48 = 88 bytes come first and the IVs start at digit 176, 16
  // digits each.
  EXPECT_EQ(Hex(conn_->secure.client_implicit_iv, 8), py[1].substr(176, 16));
  EXPECT_EQ(Hex(conn_->secure.server_implicit_iv, 8), py[1].substr(192, 16));
  // The MAC keys open the key block: bytes 0 to 19 for the client, 20 to 39 for the server.
  EXPECT_EQ(MacOf(&conn_->secure.client_record_mac), py[2]);
  EXPECT_EQ(MacOf(&conn_->secure.server_record_mac), py[3]);

  // Again a local copy, here marked unavailable, and the connection is pointed back at the global
  // suite afterwards.
  qtl_cipher_suite off = qtl_rsa_with_aes_128_cbc_sha;
  off.available = 0;
  Use(QTL_TLS10, &off);
  EXPECT_QTL_ERROR(qtl_prf_key_expansion(conn_), QTL_ERR_PRF_INVALID_ALGORITHM);
  Use(QTL_TLS10, &qtl_rsa_with_aes_128_cbc_sha);
}

TEST(QtlPHash, BothImplementationsAgree) {
  qtl_test::InitTls();
  Bytes secret = Pattern(37, 9), label = Pattern(13, 10), seed = Pattern(64, 11);
  qtl_blob s = Blob(secret), l = Blob(label), a = Blob(seed);
  const qtl_hmac_algorithm algs[] = {QTL_HMAC_MD5,    QTL_HMAC_SHA1,   QTL_HMAC_SHA224,    QTL_HMAC_SHA256,
                                     QTL_HMAC_SHA384, QTL_HMAC_SHA512};
  std::vector<std::string> exprs;
  // Must stay in the same order as algs, because index i picks the algorithm, its name and its
  // expected output.
  const char* names[] = {"md5", "sha1", "sha224", "sha256", "sha384", "sha512"};
  for (const char* n : names) {
    // Label and seed are joined here, while qtl_p_hash takes them as separate blobs. The 100 bytes
    // test both endings: SHA-1 fills them exactly with five 20-byte blocks, whereas MD5 needs
    // seven blocks and drops the last 12 bytes.
    exprs.push_back("p_hash('" + std::string(n) + "', " + X(secret) + ", " + X(label) + " + " + X(seed) + ", 100)");
  }
  const std::vector<std::string> py = Python(exprs);
  for (size_t i = 0; i < sizeof(algs) / sizeof(algs[0]); ++i) {
    std::string got[2];
    const qtl_p_hash_hmac* impls[2] = {&qtl_hmac, &qtl_evp_hmac};
    for (int k = 0; k < 2; ++k) {
      qtl_prf_working_space ws{};
      // The working space carries the choice of implementation, so it is set before qtl_p_hash
      // runs. Each pass uses a fresh space, allocated and freed through the same table.
      ws.p_hash_hmac_impl = impls[k];
      ASSERT_EQ(impls[k]->alloc(&ws), 0);
      uint8_t out[100] = {0};
      qtl_blob o{};
      qtl_blob_init(&o, out, sizeof(out));
      ASSERT_EQ(qtl_p_hash(&ws, algs[i], &s, &l, &a, nullptr, nullptr, &o), 0) << qtl_strerror_name(qtl_errno);
      ASSERT_EQ(impls[k]->free(&ws), 0);
      got[k] = Hex(out, sizeof(out));
    }
    EXPECT_EQ(got[0], py[i]) << "own HMAC, algorithm " << algs[i];
    EXPECT_EQ(got[1], py[i]) << "libcrypto HMAC, algorithm " << algs[i];
  }
  qtl_prf_working_space ws{};
  ASSERT_EQ(qtl_evp_hmac.alloc(&ws), 0);
  EXPECT_QTL_ERROR(qtl_evp_hmac.init(&ws, QTL_HMAC_NONE, &s), QTL_ERR_P_HASH_INVALID_ALGORITHM);
  // No init has succeeded on this space, so there is nothing to clean up and an error is expected.
  // Freeing twice is likewise reported as an error.
  EXPECT_QTL_ERROR(qtl_evp_hmac.cleanup(&ws), QTL_ERR_NULL);
  ASSERT_EQ(qtl_evp_hmac.free(&ws), 0);
  EXPECT_QTL_ERROR(qtl_evp_hmac.free(&ws), QTL_ERR_NULL);
  // FIPS mode must select the libcrypto implementation, any other mode the library's own.
  EXPECT_EQ(qtl_get_hmac_implementation(), qtl_is_in_fips_mode() ? &qtl_evp_hmac : &qtl_hmac);
}

// A new HMAC working state has no algorithm and an empty key: it can be reset,
// cleaned up and wiped before any key is given, and a later key works as usual.
TEST(QtlPrfHmacTable, NewStateCanBeResetBeforeItsFirstKey) {
  qtl_test::InitTls();
  qtl_prf_working_space ws{};
  ws.p_hash_hmac_impl = &qtl_hmac;
  ASSERT_EQ(qtl_hmac.alloc(&ws), 0);
  // Allocation alone must leave a defined state, since reset and cleanup are called before any
  // init.
  EXPECT_EQ(ws.p_hash.hmac.alg, QTL_HMAC_NONE);
  EXPECT_EQ(qtl_hmac.reset(&ws), 0);
  EXPECT_EQ(qtl_hmac.cleanup(&ws), 0);

  Bytes key = Pattern(32, 5);
  qtl_blob k = Blob(key);
  const std::vector<std::string> py = Python({"hmac.new(" + X(key) + ", b'abc', 'sha256').digest()"});
  // The digest matching Python's shows that the early reset and cleanup left nothing behind that
  // affects a real key.
  ASSERT_EQ(qtl_hmac.init(&ws, QTL_HMAC_SHA256, &k), 0);
  ASSERT_EQ(qtl_hmac.update(&ws, "abc", 3), 0);
  uint8_t digest[32];
  ASSERT_EQ(qtl_hmac.final(&ws, digest, sizeof(digest)), 0);
  EXPECT_EQ(Hex(digest, sizeof(digest)), py[0]);
  EXPECT_EQ(qtl_hmac.free(&ws), 0);
}

}  // namespace
