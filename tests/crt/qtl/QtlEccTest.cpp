/*
 * Checks the ECDHE wrappers on four curves against OpenSSL, a published X25519 vector and
 * malformed input. The parameterised test takes one curve through a TLS 1.2 exchange, then through
 * a direct derivation from two key pairs, and compares the latter with pkeyutl. The remaining
 * tests cover parameters and points that must be refused, and how a curve is picked from a
 * client's list. Results are compared as hex strings, so a mismatch prints both values.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>

#include "QtlTestSupport.h"
#include "TestEnv.h"
#include "crypto/qtl_ecc_evp.h"

namespace {

using qtl_test::FromHex;

// Writes the private key or just the public half, as priv says. A failed ASSERT leaves only this
// helper: the caller runs on with the failure recorded.
void WritePem(EVP_PKEY* key, const std::string& path, bool priv) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(priv ? PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) : PEM_write_PUBKEY(f, key), 1);
  fclose(f);
}

// The parameter is a pointer to one of the library's own curve objects, so a negotiated curve can
// be checked by comparing addresses.
class QtlEccTest : public ::testing::TestWithParam<const qtl_ecc_named_curve*> {
 protected:
  void SetUp() override { qtl_test::InitQtl(); }
};

// TLS 1.2 both ways and TLS 1.3 key shares agree with each other and with
// `openssl pkeyutl -derive` over the same keys.
TEST_P(QtlEccTest, BothSidesAgreeWithOpenssl) {
  const qtl_ecc_named_curve* curve = GetParam();
  qtl_ecc_evp_params server{curve, nullptr};
  ASSERT_EQ(qtl_ecc_evp_generate_ephemeral_key(&server), 0) << qtl_strerror_name(qtl_errno);

  qtl_stuffer ske{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&ske, 16), 0);
  qtl_blob written{};
  // The return value is the number of bytes written: curve type (1), curve id (2), point length
  // (1) and the point. For P-256 that is 65 + 4 = 69.
  ASSERT_EQ(qtl_ecc_evp_write_params(&server, &ske, &written), curve->share_size + 4);

  // Client: read the server's parameters, answer with its own point.
  qtl_blob signed_data{};
  qtl_ecdhe_raw_server_params raw{};
  // Reading only splits the message into fields. The parse step below looks up the curve and turns
  // the point into a key.
  ASSERT_EQ(qtl_ecc_evp_read_params(&ske, &signed_data, &raw), 0);
  EXPECT_EQ(signed_data.size, written.size);
  qtl_ecc_evp_params client_view{};
  ASSERT_EQ(qtl_ecc_evp_parse_params(&raw, &client_view), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(client_view.negotiated_curve, curve);
  qtl_stuffer cke{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&cke, 16), 0);
  qtl_blob client_secret{}, server_secret{};
  ASSERT_EQ(qtl_ecc_evp_compute_shared_secret_as_client(&client_view, &cke, &client_secret), 0);
  // One length byte plus the client's point, 66 bytes for P-256. This has to be checked before the
  // server call, which consumes the message.
  EXPECT_EQ(qtl_stuffer_data_available(&cke), curve->share_size + 1u);
  ASSERT_EQ(qtl_ecc_evp_compute_shared_secret_as_server(&server, &cke, &server_secret), 0)
      << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(qtl_test::Hex(client_secret.data, client_secret.size), qtl_test::Hex(server_secret.data, server_secret.size));
  // The secret has the byte length of the field: 521 bits round up to 66 bytes for id 25, 384 bits
  // give 48 for id 24, and the other two curves give 32.
  EXPECT_EQ(server_secret.size, curve->iana_id == 25 ? 66u : curve->iana_id == 24 ? 48u : 32u);

  // Key shares, and the same secret from openssl's command line.
  qtl_ecc_evp_params peer{curve, nullptr};
  ASSERT_EQ(qtl_ecc_evp_generate_ephemeral_key(&peer), 0);
  qtl_blob a{}, b{};
  // Each call uses the private key of its first argument and the public key of its second, so
  // swapping them must give the same secret.
  ASSERT_EQ(qtl_ecc_evp_compute_shared_secret_from_params(&server, &peer, &a), 0);
  ASSERT_EQ(qtl_ecc_evp_compute_shared_secret_from_params(&peer, &server, &b), 0);
  EXPECT_EQ(qtl_test::Hex(a.data, a.size), qtl_test::Hex(b.data, b.size));
  const std::string dir = plenth_test::MakeTempDir("ecdhe");
  // The private key is written for our side and the public key alone for the peer, as pkeyutl
  // expects.
  WritePem(server.evp_pkey, dir + "/own.pem", true);
  WritePem(peer.evp_pkey, dir + "/peer.pem", false);
  std::string out;
  ASSERT_EQ(plenth_test::RunCommand("openssl pkeyutl -derive -inkey " + dir + "/own.pem -peerkey " + dir +
                                        "/peer.pem | od -An -v -tx1 | tr -d ' \\n'",
                                    &out),
            0);
  EXPECT_EQ(out, qtl_test::Hex(a.data, a.size));

  // A second key into full params is refused; after free it is allowed.
  EXPECT_QTL_ERROR(qtl_ecc_evp_generate_ephemeral_key(&server), QTL_ERR_ECDHE_GEN_KEY);
  EXPECT_EQ(qtl_ecc_evp_params_free(&server), 0);
  // The free clears the key but leaves the curve set, which is why the next generate call works
  // without choosing a curve again.
  EXPECT_EQ(server.evp_pkey, nullptr);
  EXPECT_QTL_OK(qtl_ecc_evp_generate_ephemeral_key(&server));

  for (qtl_blob* s : {&a, &b, &client_secret, &server_secret}) qtl_free(s);
  for (qtl_ecc_evp_params* p : {&server, &peer, &client_view}) qtl_ecc_evp_params_free(p);
  qtl_stuffer_free(&ske);
  qtl_stuffer_free(&cke);
}

// The lambda uses the curve's name as the test's suffix, so names have to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Curves, QtlEccTest,
                         ::testing::Values(&qtl_ecc_curve_secp256r1, &qtl_ecc_curve_secp384r1, &qtl_ecc_curve_x25519,
                                           &qtl_ecc_curve_secp521r1),
                         [](const ::testing::TestParamInfo<const qtl_ecc_named_curve*>& i) { return std::string(i.param->name); });

TEST(QtlEcc, Rfc7748X25519Vector) {
  qtl_test::InitQtl();
  // The scalar is given before clamping: X25519 itself turns the first byte a5 into a0 and the
  // last byte c4 into 44. A fixed answer also catches errors that two agreeing sides would share.
  std::vector<uint8_t> scalar = FromHex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4");
  std::vector<uint8_t> u = FromHex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c");
  qtl_ecc_evp_params own{&qtl_ecc_curve_x25519,
                         EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, scalar.data(), scalar.size())};
  ASSERT_NE(own.evp_pkey, nullptr);
  // The curve has to be set beforehand, because a bare point carries no curve id.
  qtl_ecc_evp_params peer{&qtl_ecc_curve_x25519, nullptr};
  qtl_blob point{u.data(), 32, 0, 0};
  ASSERT_EQ(qtl_ecc_evp_parse_params_point(&point, &peer), 0);
  qtl_blob secret{};
  ASSERT_EQ(qtl_ecc_evp_compute_shared_secret_from_params(&own, &peer, &secret), 0);
  EXPECT_EQ(qtl_test::Hex(secret.data, secret.size), "c3d89ff37636754fb20b47e211fff5dc8f71966b81e11e294310588b2e537259");
  qtl_free(&secret);
  // Also releases the raw private key made above, which own has held since its initialisation.
  qtl_ecc_evp_params_free(&own);
  qtl_ecc_evp_params_free(&peer);
}

TEST(QtlEcc, RefusedParametersAndPoints) {
  qtl_test::InitQtl();
  // Curve type 1 (explicit prime) is not a named curve.
  uint8_t explicit_curve[] = {1, 0, 23, 1, 4};
  qtl_stuffer in{};
  ASSERT_EQ(qtl_stuffer_init_ro_from_string(&in, explicit_curve, sizeof(explicit_curve)), 0);
  qtl_blob signed_data{};
  qtl_ecdhe_raw_server_params raw{};
  EXPECT_QTL_ERROR(qtl_ecc_evp_read_params(&in, &signed_data, &raw), QTL_ERR_BAD_MESSAGE);
  // Short input.
  uint8_t short_point[] = {3, 0, 23, 65, 4, 1};
  ASSERT_EQ(qtl_stuffer_init_ro_from_string(&in, short_point, sizeof(short_point)), 0);
  EXPECT_QTL_ERROR(qtl_ecc_evp_read_params(&in, &signed_data, &raw), QTL_ERR_NULL);

  // x448 (30) and unknown ids.
  for (uint16_t id : {30, 0x1234}) {
    uint8_t p[] = {3, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 1, 9};
    ASSERT_EQ(qtl_stuffer_init_ro_from_string(&in, p, sizeof(p)), 0);
    // Reading succeeds because it does not judge the id. An unsupported curve is refused only when
    // the fields are parsed.
    ASSERT_EQ(qtl_ecc_evp_read_params(&in, &signed_data, &raw), 0);
    qtl_ecc_evp_params params{};
    EXPECT_QTL_ERROR(qtl_ecc_evp_parse_params(&raw, &params), QTL_ERR_ECDHE_UNSUPPORTED_CURVE);
  }

  // A compressed P-256 point, and one off the curve.
  qtl_ecc_evp_params own{&qtl_ecc_curve_secp256r1, nullptr};
  ASSERT_EQ(qtl_ecc_evp_generate_ephemeral_key(&own), 0);
  unsigned char* enc = nullptr;
  const size_t len = EVP_PKEY_get1_encoded_public_key(own.evp_pkey, &enc);
  // Uncompressed form: the byte 04, then 32 bytes each of X and Y. The buffer is allocated by
  // OpenSSL, so it is copied and freed there.
  ASSERT_EQ(len, 65u);
  std::vector<uint8_t> good(enc, enc + len);
  OPENSSL_free(enc);
  std::vector<uint8_t> compressed(good.begin(), good.begin() + 33);
  // The prefix is 2 for an even Y and 3 for an odd one, so a Y ending in 57 hex gives 3. The
  // encoding is thus correct and is refused for its form alone.
  compressed[0] = static_cast<uint8_t>(2 + (good[64] & 1));
  qtl_ecc_evp_params peer{&qtl_ecc_curve_secp256r1, nullptr};
  qtl_blob cb{compressed.data(), 33, 0, 0};
  EXPECT_QTL_ERROR(qtl_ecc_evp_parse_params_point(&cb, &peer), QTL_ERR_ECDHE_SERIALIZING);
  std::vector<uint8_t> off = good;
  // Flipping Y's lowest bit moves the point off the curve, since for a given X only Y and p - Y
  // fit the equation.
  off[64] ^= 1;
  qtl_blob ob{off.data(), 65, 0, 0};
  qtl_blob secret{};
  qtl_errno = 0;
  // The bad point may be refused while parsing or only when deriving. Both are accepted, each with
  // its own error, as long as no secret comes out.
  const bool parsed = !qtl_failed(qtl_ecc_evp_parse_params_point(&ob, &peer));
  if (parsed) {
    EXPECT_QTL_ERROR(qtl_ecc_evp_compute_shared_secret_from_params(&own, &peer, &secret), QTL_ERR_ECDHE_SHARED_SECRET);
  } else {
    EXPECT_STREQ(qtl_strerror_name(qtl_errno), qtl_strerror_name(QTL_ERR_ECDHE_SERIALIZING));
  }
  EXPECT_EQ(secret.data, nullptr);
  qtl_ecc_evp_params_free(&peer);

  // Own P-256 against peer P-384.
  qtl_ecc_evp_params p384{&qtl_ecc_curve_secp384r1, nullptr};
  ASSERT_EQ(qtl_ecc_evp_generate_ephemeral_key(&p384), 0);
  EXPECT_QTL_ERROR(qtl_ecc_evp_compute_shared_secret_from_params(&own, &p384, &secret), QTL_ERR_ECDHE_UNSUPPORTED_CURVE);
  qtl_ecc_evp_params_free(&own);
  qtl_ecc_evp_params_free(&p384);

  // A negative point size.
  ASSERT_EQ(qtl_stuffer_init_ro_from_string(&in, short_point, sizeof(short_point)), 0);
  EXPECT_QTL_ERROR(qtl_ecc_evp_read_params_point(&in, -1, &cb), QTL_ERR_SAFETY);
}

// The client's order does not count: 29 before 23 still gives P-256. The cases together show the
// preference P-256, X25519, then P-521.
TEST(QtlEcc, LibraryOrderChoosesTheCurve) {
  qtl_test::InitQtl();
  struct {
    std::vector<uint8_t> ids;
    const qtl_ecc_named_curve* want;
  } cases[] = {
      {{0, 29, 0, 23}, &qtl_ecc_curve_secp256r1},
      {{0, 25, 0, 29}, &qtl_ecc_curve_x25519},
      {{0, 25}, &qtl_ecc_curve_secp521r1},
      {{}, nullptr},
      {{0, 30, 0, 99}, nullptr},
  };
  for (auto& c : cases) {
    // The empty list is passed as null with size 0 and must end in the ordinary unsupported-curve
    // error, just like a list of unsupported ids.
    qtl_blob ids{c.ids.empty() ? nullptr : c.ids.data(), static_cast<uint32_t>(c.ids.size()), 0, 0};
    const qtl_ecc_named_curve* found = nullptr;
    if (c.want) {
      ASSERT_EQ(qtl_ecc_evp_find_supported_curve(&ids, &found), 0);
      EXPECT_EQ(found, c.want);
    } else {
      EXPECT_QTL_ERROR(qtl_ecc_evp_find_supported_curve(&ids, &found), QTL_ERR_ECDHE_UNSUPPORTED_CURVE);
    }
  }
}

}  // namespace
