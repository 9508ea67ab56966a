// Checks the finite-field DH wrappers against OpenSSL, both for key agreement and for the groups
// they must refuse. The suite setup has the openssl command line write three groups into a shared
// temporary directory, and the tests load them from there as DER. One test carries a group through
// a server message, a client answer and the derived secrets, then compares with pkeyutl. The other
// feeds damaged or weak groups and expects a specific error for each. The macro has to precede the
// OpenSSL headers, because they read it when they declare the deprecated DH functions.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "QtlTestSupport.h"
#include "TestEnv.h"
#include "crypto/qtl_dh.h"

namespace {

// A file that cannot be opened gives an empty vector and no error, so a caller has to check for
// emptiness itself.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QtlDhTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, since generating groups is slow. The commands are chained with
  // &&, so the first failure gives a nonzero status and stops the setup.
  static void SetUpTestSuite() {
    dir_ = new std::string(plenth_test::MakeTempDir("dh"));
    // RFC 7919's ffdhe2048, a 2048-bit group that is not a safe prime, and a
    // 1024-bit group, as PKCS#3 DER.
    ASSERT_EQ(plenth_test::RunCommand("cd " + *dir_ +
                                      " && openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe2048 -out ff.pem"
                                      " && openssl dhparam -in ff.pem -outform DER -out ff.der"
                                      " && openssl dhparam -dsaparam -outform DER -out unsafe.der 2048 2>/dev/null"
                                      " && openssl dhparam -dsaparam -outform DER -out small.der 1024 2>/dev/null"),
              0);
  }
  void SetUp() override { qtl_test::InitQtl(); }
  static std::vector<uint8_t> Der(const char* name) { return ReadFile(*dir_ + "/" + name); }
  // openssl writes the -dsaparam groups as X9.42 (p, g, q): keep p and g.
  static std::vector<uint8_t> Pkcs3FromX942(const char* name) {
    // The decoder moves the pointer it is given past the bytes it consumed, so it gets the
    // separate variable c and x942 keeps its own start.
    std::vector<uint8_t> x942 = Der(name);
    const unsigned char* c = x942.data();
    DH* x = d2i_DHxparams(nullptr, &c, static_cast<long>(x942.size()));
    EXPECT_NE(x, nullptr);
    if (x == nullptr) return {};
    const BIGNUM* p = nullptr;
    const BIGNUM* g = nullptr;
    // p and g are borrowed from x here, while DH_set0_pqg takes ownership of what it receives.
    // Without the BN_dup copies both DH objects would free the same numbers.
    DH_get0_pqg(x, &p, nullptr, &g);
    DH* plain = DH_new();
    DH_set0_pqg(plain, BN_dup(p), nullptr, BN_dup(g));
    unsigned char* out = nullptr;
    // With out null, i2d_DHparams allocates the buffer itself, hence the OPENSSL_free once the
    // bytes are in the vector.
    const int n = i2d_DHparams(plain, &out);
    std::vector<uint8_t> v(out, out + n);
    OPENSSL_free(out);
    DH_free(plain);
    DH_free(x);
    return v;
  }
  static std::string* dir_;
};
std::string* QtlDhTest::dir_ = nullptr;

TEST_F(QtlDhTest, ClientAndServerAgreeWithOpenssl) {
  std::vector<uint8_t> der = Der("ff.der");
  ASSERT_FALSE(der.empty());
  qtl_blob pkcs3{der.data(), static_cast<uint32_t>(der.size()), 0, 0};
  qtl_dh_params config{};
  ASSERT_EQ(qtl_pkcs3_to_dh_params(&config, &pkcs3), 0) << qtl_strerror_name(qtl_errno);

  // Server: copy the group, new key, ServerDHParams.
  qtl_dh_params server{};
  // config stays a bare group without a key, so that later steps can duplicate it for further
  // peers in the same group.
  ASSERT_EQ(qtl_dh_params_copy(&config, &server), 0);
  ASSERT_EQ(qtl_dh_generate_ephemeral_key(&server), 0);
  qtl_stuffer ske{};
  // Eight bytes cannot hold the message, which has more than 256 for p alone, so writing also
  // exercises the growth of the stuffer.
  ASSERT_EQ(qtl_stuffer_growable_alloc(&ske, 8), 0);
  qtl_blob written{};
  ASSERT_EQ(qtl_dh_params_to_p_g_Ys(&server, &ske, &written), 0);
  const BIGNUM* ys = nullptr;
  // ys is borrowed from server.dh and is used again in the search loop below, so server must not
  // be freed before that.
  DH_get0_key(server.dh, &ys, nullptr);
  // 256 bytes of p, one of g, the public key without leading zeros, and three two-byte lengths.
  // With a full 256-byte Ys this makes 519.
  EXPECT_EQ(written.size, 256u + 1u + static_cast<uint32_t>(BN_num_bytes(ys)) + 6u);
  // Offset 258 is just past p's two-byte length and its 256 bytes: there follow g's length 0001
  // and its value 02.
  EXPECT_EQ(qtl_test::Hex(written.data + 258, 3), "000102");

  // Client: rebuild from p, g and Ys.
  uint16_t len = 0;
  qtl_blob p{}, g{}, Ys{};
  // The three blobs point into ske's buffer and own nothing, so ske has to outlive them and they
  // are not passed to qtl_free.
  for (qtl_blob* b : {&p, &g, &Ys}) {
    ASSERT_EQ(qtl_stuffer_read_uint16(&ske, &len), 0);
    b->data = ske.blob.data + ske.read_cursor;
    b->size = len;
    ASSERT_EQ(qtl_stuffer_skip_read(&ske, len), 0);
  }
  qtl_dh_params client_view{};
  ASSERT_EQ(qtl_dh_p_g_Ys_to_dh_params(&client_view, &p, &g, &Ys), 0);
  qtl_stuffer cke{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&cke, 8), 0);
  qtl_blob client_secret{}, server_secret{};
  // The client call writes its public key into cke and the server call reads it back from there,
  // so the two cannot be swapped.
  ASSERT_EQ(qtl_dh_compute_shared_secret_as_client(&client_view, &cke, &client_secret), 0) << qtl_strerror_name(qtl_errno);
  ASSERT_EQ(qtl_dh_compute_shared_secret_as_server(&server, &cke, &server_secret), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(qtl_test::Hex(client_secret.data, client_secret.size), qtl_test::Hex(server_secret.data, server_secret.size));

  // openssl pkeyutl -derive with the server's key and a test-side peer key.
  DH* peer = DHparams_dup(config.dh);
  ASSERT_EQ(DH_generate_key(peer), 1);
  EVP_PKEY* own_key = EVP_PKEY_new();
  EVP_PKEY* peer_key = EVP_PKEY_new();
  // The set1 calls take their own references: server.dh and peer are still freed separately at the
  // end.
  ASSERT_EQ(EVP_PKEY_set1_DH(own_key, server.dh), 1);
  ASSERT_EQ(EVP_PKEY_set1_DH(peer_key, peer), 1);
  FILE* f = fopen((*dir_ + "/own.pem").c_str(), "w");
  ASSERT_EQ(PEM_write_PrivateKey(f, own_key, nullptr, nullptr, 0, nullptr, nullptr), 1);
  // Closing flushes the key to disk before the openssl command opens the file.
  fclose(f);
  f = fopen((*dir_ + "/peer.pem").c_str(), "w");
  ASSERT_EQ(PEM_write_PUBKEY(f, peer_key), 1);
  fclose(f);
  std::string out;
  ASSERT_EQ(plenth_test::RunCommand("openssl pkeyutl -derive -inkey " + *dir_ + "/own.pem -peerkey " + *dir_ +
                                        "/peer.pem | od -An -v -tx1 | tr -d ' \\n'",
                                    &out),
            0);
  const BIGNUM* peer_pub = nullptr;
  DH_get0_key(peer, &peer_pub, nullptr);
  // Builds the client's message by hand: a two-byte big-endian length, then the number. A 256-byte
  // key starts with 01 00.
  std::vector<uint8_t> yc(2 + BN_num_bytes(peer_pub));
  yc[0] = static_cast<uint8_t>((yc.size() - 2) >> 8);
  yc[1] = static_cast<uint8_t>(yc.size() - 2);
  BN_bn2bin(peer_pub, yc.data() + 2);
  qtl_stuffer in{};
  ASSERT_EQ(qtl_stuffer_init_ro_from_string(&in, yc.data(), static_cast<uint32_t>(yc.size())), 0);
  qtl_blob ours{};
  ASSERT_EQ(qtl_dh_compute_shared_secret_as_server(&server, &in, &ours), 0);
  EXPECT_EQ(qtl_test::Hex(ours.data, ours.size), out);

  // A secret with one leading zero byte comes out one byte shorter than p
  // (the keys are random: a second zero byte would make it two shorter).
  bool found = false;
  // About one secret in 257 has exactly one leading zero byte, so 3000 tries miss with a chance
  // below one in 100,000.
  for (int i = 0; i < 3000 && !found; ++i) {
    DH* c = DHparams_dup(config.dh);
    ASSERT_EQ(DH_generate_key(c), 1);
    uint8_t s[256];
    // The padded variant keeps leading zeros, which makes them visible here. The second byte must
    // be nonzero so that the expected length is exactly 255.
    if (DH_compute_key_padded(s, ys, c) == 256 && s[0] == 0 && s[1] != 0) {
      found = true;
      const BIGNUM* cp = nullptr;
      DH_get0_key(c, &cp, nullptr);
      std::vector<uint8_t> msg(2 + BN_num_bytes(cp));
      msg[0] = static_cast<uint8_t>((msg.size() - 2) >> 8);
      msg[1] = static_cast<uint8_t>(msg.size() - 2);
      BN_bn2bin(cp, msg.data() + 2);
      ASSERT_EQ(qtl_stuffer_init_ro_from_string(&in, msg.data(), static_cast<uint32_t>(msg.size())), 0);
      qtl_blob short_secret{};
      ASSERT_EQ(qtl_dh_compute_shared_secret_as_server(&server, &in, &short_secret), 0);
      EXPECT_EQ(short_secret.size, 255u);
      qtl_free(&short_secret);
    }
    DH_free(c);
  }
  EXPECT_TRUE(found);

  // Fewer bytes than announced.
  uint8_t truncated[] = {0x01, 0x00, 0x05};
  ASSERT_EQ(qtl_stuffer_init_ro_from_string(&in, truncated, sizeof(truncated)), 0);
  EXPECT_QTL_ERROR(qtl_dh_compute_shared_secret_as_server(&server, &in, &ours), QTL_ERR_NULL);
  uint8_t one_byte[] = {0x01};
  ASSERT_EQ(qtl_stuffer_init_ro_from_string(&in, one_byte, 1), 0);
  EXPECT_QTL_ERROR(qtl_dh_compute_shared_secret_as_server(&server, &in, &ours), QTL_ERR_STUFFER_OUT_OF_DATA);

  qtl_free(&ours);
  EVP_PKEY_free(own_key);
  EVP_PKEY_free(peer_key);
  DH_free(peer);
  for (qtl_blob* b : {&client_secret, &server_secret}) qtl_free(b);
  for (qtl_dh_params* d : {&config, &server, &client_view}) EXPECT_EQ(qtl_dh_params_free(d), 0);
  qtl_stuffer_free(&ske);
  qtl_stuffer_free(&cke);
}

TEST_F(QtlDhTest, RefusedGroups) {
  std::vector<uint8_t> small = Pkcs3FromX942("small.der"), unsafe = Pkcs3FromX942("unsafe.der"), der = Der("ff.der");
  // One params object serves all the refused groups, which also checks that freeing succeeds after
  // a failed load and leaves it reusable.
  qtl_dh_params params{};
  qtl_blob b{small.data(), static_cast<uint32_t>(small.size()), 0, 0};
  EXPECT_QTL_ERROR(qtl_pkcs3_to_dh_params(&params, &b), QTL_ERR_DH_PARAMS_CREATE);
  EXPECT_EQ(qtl_dh_params_free(&params), 0);

  b = qtl_blob{unsafe.data(), static_cast<uint32_t>(unsafe.size()), 0, 0};
  EXPECT_QTL_ERROR(qtl_pkcs3_to_dh_params(&params, &b), QTL_ERR_DH_PARAMETER_CHECK);
  EXPECT_EQ(qtl_dh_params_free(&params), 0);

  // The DER still decodes, but one byte is left over after it, and that alone must refuse the
  // input. The byte is removed again below because der is reused.
  der.push_back(0);
  b = qtl_blob{der.data(), static_cast<uint32_t>(der.size()), 0, 0};
  EXPECT_QTL_ERROR(qtl_pkcs3_to_dh_params(&params, &b), QTL_ERR_INVALID_PKCS3);
  EXPECT_EQ(params.dh, nullptr);
  EXPECT_EQ(qtl_dh_params_free(&params), 0);
  der.pop_back();

  // A sequence header announcing three content bytes with only one present.
  uint8_t garbage[] = {0x30, 0x03, 0x02};
  b = qtl_blob{garbage, sizeof(garbage), 0, 0};
  EXPECT_QTL_ERROR(qtl_pkcs3_to_dh_params(&params, &b), QTL_ERR_NULL);

  // Received numbers: a 1024-bit p, Ys = 0, g = 0.
  b = qtl_blob{der.data(), static_cast<uint32_t>(der.size()), 0, 0};
  ASSERT_EQ(qtl_pkcs3_to_dh_params(&params, &b), 0);
  const BIGNUM* bp = nullptr;
  DH_get0_pqg(params.dh, &bp, nullptr, nullptr);
  // A 2048-bit p fills exactly 256 bytes, so no padding is needed.
  std::vector<uint8_t> p(256);
  BN_bn2bin(bp, p.data());
  uint8_t two = 2, zero = 0, ys = 5;
  struct {
    uint32_t p_size;
    uint8_t* g;
    uint8_t* ys;
  } cases[] = {{128, &two, &ys}, {256, &two, &zero}, {256, &zero, &ys}};
  for (auto& c : cases) {
    qtl_dh_params rx{};
    qtl_blob pb{p.data(), c.p_size, 0, 0}, gb{c.g, 1, 0, 0}, yb{c.ys, 1, 0, 0};
    EXPECT_QTL_ERROR(qtl_dh_p_g_Ys_to_dh_params(&rx, &pb, &gb, &yb), QTL_ERR_DH_PARAMS_CREATE);
    EXPECT_EQ(qtl_dh_params_free(&rx), 0);
  }
  EXPECT_QTL_ERROR(qtl_dh_params_free(nullptr), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_dh_params_copy(&params, nullptr), QTL_ERR_NULL);
  EXPECT_EQ(qtl_dh_params_free(&params), 0);
}

}  // namespace
