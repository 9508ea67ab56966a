// Kyber-512 (round 3, round 2, 90s round 2) and the TLS 1.2 KEM records:
// ring arithmetic, round trips at each size, the choice of a KEM and the
// wire forms.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "QtlTlsTestSupport.h"
#include "TestEnv.h"
#include "crypto/qtl_kyber.h"
#include "crypto/qtl_pq_crypto.h"
#include "tls/qtl_kem_preferences.h"
#include "tls/qtl_kex.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(QtlKyber, NttMultipliesInTheRing) {
  // Schoolbook product in Z_q[X]/(X^256 + 1) against the NTT-domain product.
  int16_t a[256], b[256], want[256] = {0};
  const Bytes pa = qtl_test::Pattern(512, 1), pb = qtl_test::Pattern(512, 2);
  for (int i = 0; i < 256; ++i) {
    // Two pattern bytes form a little-endian 16-bit number, reduced to 0..3328: bytes 0x01, 0x02
    // give 0x0201 = 513.
    a[i] = static_cast<int16_t>((pa[2 * i] | (pa[2 * i + 1] << 8)) % 3329);
    b[i] = static_cast<int16_t>((pb[2 * i] | (pb[2 * i + 1] << 8)) % 3329);
  }
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 256; ++j) {
      const int k = i + j;
      // The product can reach 3328 * 3328 = 11075584, far beyond int16_t, so it is formed in 32
      // bits and reduced before it is stored.
      const int32_t p = int32_t(a[i]) * b[j] % 3329;
      // In this ring X^256 equals -1, so terms past the end wrap around with the sign changed: i =
      // 200 and j = 100 give k = 300, which is subtracted from want[44].
      int32_t v = k < 256 ? want[k] + p : want[k - 256] - p;
      v %= 3329;
      // The C++ remainder keeps the sign of the dividend, so -5 stays -5 and has to be lifted to
      // 3324.
      if (v < 0) v += 3329;
      want[k < 256 ? k : k - 256] = static_cast<int16_t>(v);
    }
  }
  int16_t na[256], nb[256], prod[256];
  // The transforms work in place, so copies are used and a stays intact for the last comparison.
  memcpy(na, a, sizeof(a));
  memcpy(nb, b, sizeof(b));
  qtl_kyber_ntt(na);
  qtl_kyber_ntt(nb);
  qtl_kyber_basemul(prod, na, nb);
  qtl_kyber_invntt(prod);
  // memcmp demands the same representative, not just congruence, so the inverse transform must
  // deliver coefficients in 0..3328.
  EXPECT_EQ(memcmp(prod, want, sizeof(want)), 0);
  // The inverse must also undo the forward transform on its own, without a multiplication in
  // between.
  qtl_kyber_invntt(na);
  EXPECT_EQ(memcmp(na, a, sizeof(a)), 0);
}

// The AES-256 CTR_DRBG the published known-answer tests draw their
// randomness from (no derivation function, no personalisation).
struct KatDrbg {
  // The whole generator state is these 48 bytes, a 32-byte AES key and a 16-byte counter.
  uint8_t key[32] = {0}, v[16] = {0};
  void Block(uint8_t out[16]) {
    // Adds one to v as a 128-bit big-endian number before it is encrypted. The loop goes on to the
    // next higher byte only while the current one wraps to zero: an ending of 00 FF becomes 01 00.
    for (int i = 15; i >= 0 && ++v[i] == 0; --i) {
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // The input is exactly one AES block, so this call already gives the full 16 bytes and no
    // final call is needed.
    EVP_EncryptUpdate(ctx, out, &n, v, 16);
    EVP_CIPHER_CTX_free(ctx);
  }
  // Replaces key and counter with three fresh blocks, 32 + 16 bytes, mixed with provided when
  // there is any. A non-null provided must point to 48 bytes.
  void Update(const uint8_t* provided) {
    uint8_t temp[48];
    for (int i = 0; i < 3; ++i) Block(temp + 16 * i);
    if (provided != nullptr) {
      for (int i = 0; i < 48; ++i) temp[i] ^= provided[i];
    }
    // The key changes only after all three blocks have been made under the old one; replacing it
    // earlier would change the stream.
    memcpy(key, temp, 32);
    memcpy(v, temp + 32, 16);
  }
  // Starts over from an all-zero state, so nothing drawn earlier matters. The seed must hold 48
  // bytes, that is 96 hex digits.
  void Seed(const Bytes& seed) {
    memset(key, 0, sizeof(key));
    memset(v, 0, sizeof(v));
    Update(seed.data());
  }
  // Unused bytes of the last block are dropped and the state is renewed after each call: 20 bytes
  // take two blocks and discard 12. Two requests for 32 bytes therefore give other output than one
  // for 64, so the library must ask in the same portions as the reference did.
  void Generate(uint8_t* out, uint32_t len) {
    while (len > 0) {
      uint8_t block[16];
      Block(block);
      const uint32_t n = len < 16 ? len : 16;
      memcpy(out, block, n);
      out += n;
      len -= n;
    }
    Update(nullptr);
  }
} g_kat_drbg;

// Fits the generator to the library's callback, which passes no context; that is why the generator
// is a global.
qtl_result KatRandom(uint8_t* buffer, uint32_t len) {
  g_kat_drbg.Generate(buffer, len);
  return QTL_RESULT_OK;
}

std::string Sha256Hex(const uint8_t* p, size_t n) {
  uint8_t d[32];
  SHA256(p, n, d);
  return qtl_test::Hex(d, 32);
}

TEST(QtlKyber, Round3KnownAnswers) {
  // The first entries of the round-3 Kyber512 known-answer file
  // (PQCkemKAT_1632.rsp, which the npm package crystals-kyber 5.1.0 ships):
  // the seed, digests of the public key, secret key and ciphertext, and the
  // secret. Round 2 and 90s round 2 have no such test, nor a cross-check like
  // the one below: that package is a round-3 build in both its published
  // versions (3.2.3 ships only the Kyber768 file, 5.1.0 the round-3 files of
  // the three sizes), with no 90s variant, so it holds neither vectors nor
  // code for the round-2 forms. Those two only round-trip (RoundTripsOverTheWire).
  struct Kat {
    const char* seed;
    const char* pk;
    const char* sk;
    const char* ct;
    // The secret itself in hex, unlike the three fields above, which are SHA-256 digests.
    const char* ss;
  };
  const Kat kats[] = {
      {"061550234D158C5EC95595FE04EF7A25767F2E24CC2BC479D09D86DC9ABCFDE7056A8C266F9EF97ED08541DBD2E1FFA1",
       "45036b5e07b7c20f15e7bd36bc76861ea74d966327edfd5baa29565016af1a14",
       "d1c230464a3011b6a2118760ae1297246485a8f24dcd96b3c1bb6e4fc1b2d2da",
       "3cc825c6eb6411b9f2b61baf24a3e55f11f88cba21fd9e03d556547c6f35963e",
       "0a6925676f24b22c286f4c81a4224cec506c9b257d480e02e3b49f44caa3237f"},
      {"D81C4D8D734FCBFBEADE3D3F8A039FAA2A2C9957E835AD55B22E75BF57BB556AC81ADDE6AEEB4A5A875C3BFCADFA958F",
       "b8c4050eb737641a00876786f99111a4155d814f28bf4f36037ca0ffe7f4e603",
       "bc4fef593175433b346f8dd7d55519ffa2a0afd88fba392a88d59aca518ba539",
       "1aa04b50eefb58843a71cc0c3556ecce9a23ad97e308f72f3ba1f4f6d046700f",
       "ced6ec70083226b02057b7f47e40943320b3d10dd4ad07efe0f007ec8c06b3af"},
  };
  qtl_test::InitTls();
  ASSERT_EQ(qtl_in_unit_test_set(true), 0);
  // From here on the library's random bytes come from the seeded generator, until the default is
  // put back at the end of the test.
  ASSERT_TRUE(qtl_result_is_ok(qtl_set_rand_bytes_callback_for_testing(KatRandom)));
  for (const Kat& k : kats) {
    // Each entry has its own seed, so entries do not depend on one another.
    g_kat_drbg.Seed(qtl_test::FromHex(k.seed));
    uint8_t pk[800], sk[1632], ct[768], ss[32], ss2[32];
    // Key generation and then encapsulation draw from one stream. Swapping them, or an extra draw
    // in between, would change the results that follow.
    ASSERT_EQ(qtl_kyber512r3_keypair(pk, sk), 0);
    ASSERT_EQ(qtl_kyber512r3_enc(ct, ss, pk), 0);
    ASSERT_EQ(qtl_kyber512r3_dec(ss2, ct, sk), 0);
    EXPECT_EQ(Sha256Hex(pk, sizeof(pk)), k.pk);
    EXPECT_EQ(Sha256Hex(sk, sizeof(sk)), k.sk);
    EXPECT_EQ(Sha256Hex(ct, sizeof(ct)), k.ct);
    EXPECT_EQ(qtl_test::Hex(ss, 32), k.ss);
    // The decapsulated secret is held to the published value as well, not merely to the
    // encapsulated one.
    EXPECT_EQ(qtl_test::Hex(ss2, 32), k.ss);
  }
  // Without this, later tests in the same process would go on drawing the predictable stream.
  ASSERT_TRUE(qtl_result_is_ok(qtl_set_rand_bytes_callback_for_testing(qtl_get_random_bytes_default)));
}

class QtlKem : public ::testing::Test {
 protected:
  void SetUp() override { qtl_test::InitTls(); }
};

TEST_F(QtlKem, RoundTripsOverTheWire) {
  for (const qtl_kem_algorithm* kem : {&qtl_kyber_512_r3, &qtl_kyber_512_r2, &qtl_kyber_512_90s_r2}) {
    SCOPED_TRACE(kem->name);
    qtl_kem_params server{}, client{};
    // Each side has its own record and they share only the KEM description; everything else has to
    // travel through the stuffer.
    server.kem = client.kem = kem;
    qtl_stuffer wire{};
    ASSERT_EQ(qtl_stuffer_growable_alloc(&wire, 0), 0);
    ASSERT_EQ(qtl_kem_send_public_key(&wire, &server), 0) << qtl_strerror_name(qtl_errno);
    // Once sent, the public key is released, while the private key stays because the server needs
    // it for the ciphertext.
    EXPECT_EQ(server.public_key.data, nullptr);
    EXPECT_EQ(server.private_key.size, kem->private_key_length);
    // On the wire a 2-byte length comes before the key; the ciphertext below has the same form.
    EXPECT_EQ(qtl_stuffer_data_available(&wire), 2u + kem->public_key_length);
    ASSERT_EQ(qtl_kem_recv_public_key(&wire, &client), 0);
    // Emptying the buffer makes the ciphertext start at offset 0, which the copy into sent relies
    // on.
    ASSERT_EQ(qtl_stuffer_wipe(&wire), 0);
    ASSERT_EQ(qtl_kem_send_ciphertext(&wire, &client), 0);
    EXPECT_EQ(qtl_stuffer_data_available(&wire), 2u + kem->ciphertext_length);
    Bytes sent(wire.blob.data, wire.blob.data + wire.write_cursor);
    ASSERT_EQ(qtl_kem_recv_ciphertext(&wire, &server), 0);
    ASSERT_EQ(server.shared_secret.size, 32u);
    ASSERT_EQ(client.shared_secret.size, 32u);
    EXPECT_EQ(memcmp(server.shared_secret.data, client.shared_secret.data, 32), 0);

    // A changed ciphertext decapsulates to another secret, not a failure.
    Bytes changed = sent;
    // Index 10 lies behind the 2-byte length, so one bit of the ciphertext proper changes and the
    // message stays well formed.
    changed[10] ^= 1;
    qtl_stuffer in{};
    qtl_blob b{};
    ASSERT_EQ(qtl_blob_init(&b, changed.data(), static_cast<uint32_t>(changed.size())), 0);
    ASSERT_EQ(qtl_stuffer_init(&in, &b), 0);
    // The stuffer wraps bytes that are already there. Moving the write cursor past them marks them
    // as readable.
    ASSERT_EQ(qtl_stuffer_skip_write(&in, b.size), 0);
    // Copied out first because the next call puts its own result in the same shared_secret.
    Bytes before(server.shared_secret.data, server.shared_secret.data + 32);
    ASSERT_EQ(qtl_kem_recv_ciphertext(&in, &server), 0);
    EXPECT_NE(Bytes(server.shared_secret.data, server.shared_secret.data + 32), before);

    // Length fields one off are refused before any byte is taken.
    for (int delta : {-1, 1}) {
      Bytes bad = sent;
      const uint16_t len = static_cast<uint16_t>(kem->ciphertext_length + delta);
      // The length is big-endian. For a ciphertext of 768 bytes the two wrong values are 767,
      // bytes 02 FF, and 769, bytes 03 01.
      bad[0] = static_cast<uint8_t>(len >> 8);
      bad[1] = static_cast<uint8_t>(len);
      ASSERT_EQ(qtl_blob_init(&b, bad.data(), static_cast<uint32_t>(bad.size())), 0);
      ASSERT_EQ(qtl_stuffer_init(&in, &b), 0);
      ASSERT_EQ(qtl_stuffer_skip_write(&in, b.size), 0);
      EXPECT_QTL_ERROR(qtl_kem_recv_ciphertext(&in, &server), QTL_ERR_BAD_MESSAGE);
      EXPECT_EQ(in.read_cursor, 2u);
      const uint16_t pk_len = static_cast<uint16_t>(kem->public_key_length + delta);
      bad[0] = static_cast<uint8_t>(pk_len >> 8);
      bad[1] = static_cast<uint8_t>(pk_len);
      // Returns the read cursor to the start so that the same buffer can serve as a public key
      // message. Its body is still a ciphertext, which does not matter as the length alone must
      // cause the refusal.
      ASSERT_EQ(qtl_stuffer_reread(&in), 0);
      EXPECT_QTL_ERROR(qtl_kem_recv_public_key(&in, &client), QTL_ERR_BAD_MESSAGE);
      EXPECT_EQ(in.read_cursor, 2u);
    }
    ASSERT_EQ(qtl_stuffer_free(&wire), 0);
    ASSERT_EQ(qtl_kem_free(&server), 0);
    ASSERT_EQ(qtl_kem_free(&client), 0);
  }
  // Operations check their buffers; BIKE and SIKE have none.
  qtl_kem_params p{};
  p.kem = &qtl_kyber_512_r3;
  EXPECT_QTL_ERROR(qtl_kem_generate_keypair(&p), QTL_ERR_NULL);
  p.kem = &qtl_sike_p434_r3;
  EXPECT_QTL_ERROR(qtl_kem_generate_keypair(&p), QTL_ERR_NULL);
  EXPECT_EQ(qtl_kem_free(nullptr), 0);
}

TEST_F(QtlKem, ChoiceAndMapping) {
  const uint8_t kyber_suite[] = {0xFF, 0x0C}, bike_suite[] = {0xFF, 0x04}, plain[] = {0xC0, 0x2F};
  const qtl_kem_algorithm* const ours[] = {&qtl_kyber_512_r3, &qtl_kyber_512_r2};
  const qtl_kem_algorithm* chosen = nullptr;
  // Identifiers are 2-byte big-endian values, here 24 and 23. Round 3 is 28, as the lookup below
  // shows, so the peer does not offer our first choice.
  uint8_t ids[] = {0, 24, 0, 23};
  qtl_blob peer{};
  ASSERT_EQ(qtl_blob_init(&peer, ids, sizeof(ids)), 0);
  ASSERT_EQ(qtl_choose_kem_with_peer_pref_list(kyber_suite, &peer, ours, 2, &chosen), 0);
  // Our list ranks round 3 first, but the peer names only round 2 of the two, so the choice falls
  // to the second entry.
  EXPECT_EQ(chosen, &qtl_kyber_512_r2);
  // The suite has to agree as well: neither KEM in our list belongs to the BIKE suite.
  EXPECT_QTL_ERROR(qtl_choose_kem_with_peer_pref_list(bike_suite, &peer, ours, 2, &chosen), QTL_ERR_KEM_UNSUPPORTED_PARAMS);
  EXPECT_QTL_ERROR(qtl_choose_kem_with_peer_pref_list(kyber_suite, &peer, ours, 0, &chosen),
                   QTL_ERR_KEM_UNSUPPORTED_PARAMS);
  // With no list from the peer, the first of our KEMs that fits the suite wins.
  ASSERT_EQ(qtl_choose_kem_without_peer_pref_list(kyber_suite, ours, 2, &chosen), 0);
  EXPECT_EQ(chosen, &qtl_kyber_512_r3);
  EXPECT_QTL_ERROR(qtl_choose_kem_without_peer_pref_list(plain, ours, 2, &chosen), QTL_ERR_KEM_UNSUPPORTED_PARAMS);
  // KEMs without code are never chosen, even when both sides name them.
  const qtl_kem_algorithm* const bike[] = {&qtl_bike1_l1_r2};
  uint8_t bike_ids[] = {0, 13};
  ASSERT_EQ(qtl_blob_init(&peer, bike_ids, sizeof(bike_ids)), 0);
  EXPECT_QTL_ERROR(qtl_choose_kem_with_peer_pref_list(bike_suite, &peer, bike, 1, &chosen),
                   QTL_ERR_KEM_UNSUPPORTED_PARAMS);

  const qtl_kem_algorithm* kem = nullptr;
  ASSERT_EQ(qtl_get_kem_from_extension_id(28, &kem), 0);
  EXPECT_EQ(kem, &qtl_kyber_512_r3);
  EXPECT_QTL_ERROR(qtl_get_kem_from_extension_id(2, &kem), QTL_ERR_KEM_UNSUPPORTED_PARAMS);
  const qtl_iana_to_kem* mapping = nullptr;
  ASSERT_EQ(qtl_cipher_suite_to_kem(kyber_suite, &mapping), 0);
  EXPECT_EQ(mapping->kem_count, 3);
  EXPECT_QTL_ERROR(qtl_cipher_suite_to_kem(plain, &mapping), QTL_ERR_KEM_UNSUPPORTED_PARAMS);

  // Inclusion goes one way: the hybrid exchange contains ECDHE, but ECDHE does not contain the
  // hybrid.
  EXPECT_TRUE(qtl_kex_includes(&qtl_hybrid_ecdhe_kem, &qtl_ecdhe));
  EXPECT_FALSE(qtl_kex_includes(&qtl_ecdhe, &qtl_hybrid_ecdhe_kem));
}

TEST_F(QtlKem, SupportedChecksAndConfiguration) {
  const qtl_kem_algorithm* const kems[] = {&qtl_kyber_512_r3, &qtl_kyber_512_r2};
  const qtl_kem_preferences prefs = {2, kems, 0, nullptr};
  qtl_connection* conn = qtl_connection_new(QTL_SERVER);
  ASSERT_NE(conn, nullptr);
  const qtl_security_policy* base = nullptr;
  ASSERT_EQ(qtl_connection_get_security_policy(conn, &base), 0);
  // A changed copy of the connection's own policy, so only the KEM preferences differ. The
  // connection merely points to this local, and the pointer is cleared before the connection is
  // freed.
  qtl_security_policy policy = *base;
  policy.kem_preferences = &prefs;
  conn->security_policy_override = &policy;

  // Client list of Kyber ids only: the Kyber suite is usable, BIKE's not.
  uint8_t ids[] = {0, 24, 0, 23};
  ASSERT_EQ(qtl_blob_init(&conn->client_pq_kem_extension, ids, sizeof(ids)), 0);
  bool supported = false;
  // Set by hand because no handshake runs here; the ECDHE half of the hybrid suites looks at it.
  conn->kex_params.server_ecc_params.negotiated_curve = &qtl_ecc_curve_secp256r1;
  EXPECT_QTL_OK(qtl_kex_supported(&qtl_ecdhe_kyber_rsa_with_aes_256_gcm_sha384, conn, &supported));
  // Compared with the build's own answer, so the test holds whether post-quantum code is enabled
  // or not.
  EXPECT_EQ(supported, qtl_pq_is_enabled());
  // An unusable suite is not an error for this query: the call succeeds and the answer is false.
  // Configuring the same suite does fail, as shown below.
  EXPECT_QTL_OK(qtl_kex_supported(&qtl_ecdhe_bike_rsa_with_aes_256_gcm_sha384, conn, &supported));
  EXPECT_FALSE(supported);
  if (qtl_pq_is_enabled()) {
    EXPECT_QTL_OK(qtl_configure_kex(&qtl_ecdhe_kyber_rsa_with_aes_256_gcm_sha384, conn));
    // The client's identifiers rule out round 3, so round 2 is configured although we prefer the
    // other.
    EXPECT_EQ(conn->kex_params.kem_params.kem, &qtl_kyber_512_r2);
    EXPECT_QTL_ERROR(qtl_configure_kex(&qtl_ecdhe_bike_rsa_with_aes_256_gcm_sha384, conn),
                     QTL_ERR_KEM_UNSUPPORTED_PARAMS);
    // Without the client's extension our first fitting KEM.
    conn->client_pq_kem_extension = qtl_blob{};
    EXPECT_QTL_OK(qtl_configure_kex(&qtl_ecdhe_kyber_rsa_with_aes_256_gcm_sha384, conn));
    EXPECT_EQ(conn->kex_params.kem_params.kem, &qtl_kyber_512_r3);
  } else {
    EXPECT_QTL_ERROR(qtl_configure_kex(&qtl_ecdhe_kyber_rsa_with_aes_256_gcm_sha384, conn), QTL_ERR_PQ_DISABLED);
  }
  // The ECDHE half needs a negotiated curve.
  conn->kex_params.server_ecc_params.negotiated_curve = nullptr;
  EXPECT_QTL_OK(qtl_kex_supported(&qtl_ecdhe_kyber_rsa_with_aes_256_gcm_sha384, conn, &supported));
  EXPECT_FALSE(supported);
  // Nothing in this test gives the connection DH parameters, and the DHE suite is reported as
  // unsupported.
  EXPECT_QTL_OK(qtl_kex_supported(&qtl_dhe_rsa_with_aes_128_gcm_sha256, conn, &supported));
  EXPECT_FALSE(supported);
  EXPECT_QTL_OK(qtl_configure_kex(&qtl_rsa_with_aes_128_gcm_sha256, conn));
  // The override points to a local of this test, so it is detached before the connection is torn
  // down.
  conn->security_policy_override = nullptr;
  qtl_connection_free(conn);
}

}  // namespace

namespace {

// Both directions against the npm registry's round-3 build under node; runs
// when QTL_KYBER_NODE_MODULES names a node_modules folder holding
// crystals-kyber (npm install crystals-kyber), else skips.
TEST(QtlKyber, AgreesWithNpmRound3Build) {
  const char* modules = std::getenv("QTL_KYBER_NODE_MODULES");
  if (modules == nullptr) GTEST_SKIP() << "QTL_KYBER_NODE_MODULES not set";
  qtl_test::InitTls();
  // The script follows in double quotes, which lets the JavaScript use single quotes inside the
  // shell command.
  const std::string node = std::string("NODE_PATH='") + modules + "' node -e ";
  auto hex = [](const uint8_t* p, size_t n) { return qtl_test::Hex(p, n); };

  // Theirs generates, we encapsulate, theirs decapsulates.
  std::string out;
  const std::string gen =
      "\"const k=require('crystals-kyber');const h=b=>Buffer.from(b).toString('hex');"
      "const [pk,sk]=k.KeyGen512();console.log(h(pk));console.log(h(sk));\"";
  ASSERT_EQ(plenth_test::RunCommand(node + gen, &out), 0);
  std::istringstream lines(out);
  std::string pk_hex, sk_hex;
  // The script prints the public key and the secret key on separate lines. The secret key is kept
  // as hex, since it only goes back to node.
  lines >> pk_hex >> sk_hex;
  Bytes pk = qtl_test::FromHex(pk_hex);
  // Encapsulation takes a bare pointer without a length, so a short key must stop the test before
  // it is read.
  ASSERT_EQ(pk.size(), 800u);
  uint8_t ct[768], ss[32];
  ASSERT_EQ(qtl_kyber512r3_enc(ct, ss, pk.data()), 0);
  const std::string dec = "\"const k=require('crystals-kyber');const b=s=>Uint8Array.from(Buffer.from(s,'hex'));"
                          "console.log(Buffer.from(k.Decrypt512(b('" +
                          hex(ct, sizeof(ct)) + "'),b('" + sk_hex + "'))).toString('hex'));\"";
  ASSERT_EQ(plenth_test::RunCommand(node + dec, &out), 0);
  // 32 bytes are 64 hex digits; the cut removes the newline that console.log adds.
  EXPECT_EQ(out.substr(0, 64), hex(ss, 32));

  // We generate, theirs encapsulates, we decapsulate.
  uint8_t our_pk[800], our_sk[1632], ss2[32];
  ASSERT_EQ(qtl_kyber512r3_keypair(our_pk, our_sk), 0);
  const std::string enc = "\"const k=require('crystals-kyber');const h=b=>Buffer.from(b).toString('hex');"
                          "const [c,s]=k.Encrypt512(Uint8Array.from(Buffer.from('" +
                          hex(our_pk, sizeof(our_pk)) + "','hex')));console.log(h(c));console.log(h(s));\"";
  ASSERT_EQ(plenth_test::RunCommand(node + enc, &out), 0);
  std::istringstream enc_lines(out);
  std::string ct_hex, ss_hex;
  enc_lines >> ct_hex >> ss_hex;
  Bytes their_ct = qtl_test::FromHex(ct_hex);
  // As with the public key above, decapsulation is told no length, so the size is settled first.
  ASSERT_EQ(their_ct.size(), 768u);
  ASSERT_EQ(qtl_kyber512r3_dec(ss2, their_ct.data(), our_sk), 0);
  EXPECT_EQ(hex(ss2, 32), ss_hex);
}

}  // namespace
