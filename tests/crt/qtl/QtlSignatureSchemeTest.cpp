// Signature scheme negotiation: defaults, choice from the peer's list,
// validation of the peer's scheme and the scheme list on the wire.
#include <gtest/gtest.h>

#include <vector>

#include "QtlTlsTestSupport.h"
#include "tls/qtl_certificate.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_security_policies.h"
#include "tls/qtl_signature_algorithms.h"

namespace {

using Bytes = std::vector<uint8_t>;

const qtl_signature_scheme* const mixed_schemes[] = {&qtl_rsa_pss_rsae_sha256, &qtl_ecdsa_secp256r1_sha256,
                                                     &qtl_ecdsa_sha256,        &qtl_rsa_pkcs1_sha256,
                                                     &qtl_rsa_pss_pss_sha256,  &qtl_rsa_pkcs1_sha384};
const qtl_signature_preferences mixed_prefs = {6, mixed_schemes};

class QtlSignatureScheme : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    conn_ = qtl_connection_new(QTL_SERVER);
    ASSERT_NE(conn_, nullptr);
    policy_ = {QTL_TLS10, nullptr, nullptr, &mixed_prefs, nullptr, nullptr};
    conn_->security_policy_override = &policy_;
    ASSERT_EQ(qtl_stuffer_growable_alloc(&io_, 64), 0);
    rsa_cert_.pkey_type = QTL_PKEY_TYPE_RSA;
    ec_cert_.pkey_type = QTL_PKEY_TYPE_ECDSA;
    ec_cert_.ec_curve_nid = static_cast<uint16_t>(qtl_ecc_curve_secp256r1.libcrypto_nid);
    rsa_chain_.head = &rsa_cert_;
    ec_chain_.head = &ec_cert_;
    rsa_.cert_chain = &rsa_chain_;
    rsa_.private_key = &key_;
    ec_.cert_chain = &ec_chain_;
    ec_.private_key = &key_;
  }
  void TearDown() override {
    qtl_stuffer_free(&io_);
    qtl_connection_free(conn_);
  }
  // The version, the suite and the chains the server holds.
  void Use(uint8_t version, qtl_cipher_suite* suite, bool rsa, bool ecdsa) {
    conn_->actual_protocol_version = version;
    conn_->secure.cipher_suite = suite;
    conn_->handshake_params.exact_sni_match_exists = 1;
    conn_->handshake_params.exact_sni_matches[QTL_PKEY_TYPE_RSA] = rsa ? &rsa_ : nullptr;
    conn_->handshake_params.exact_sni_matches[QTL_PKEY_TYPE_ECDSA] = ecdsa ? &ec_ : nullptr;
  }
  qtl_stuffer* Input(const Bytes& bytes) {
    EXPECT_EQ(qtl_stuffer_wipe(&io_), 0);
    if (!bytes.empty()) {
      EXPECT_EQ(qtl_stuffer_write_bytes(&io_, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    }
    return &io_;
  }
  static qtl_sig_scheme_list List(std::initializer_list<uint16_t> values) {
    qtl_sig_scheme_list list{};
    for (uint16_t v : values) list.iana_list[list.len++] = v;
    return list;
  }

  qtl_connection* conn_ = nullptr;
  qtl_security_policy policy_{};
  qtl_stuffer io_{};
  qtl_cert rsa_cert_{}, ec_cert_{};
  qtl_cert_chain rsa_chain_{}, ec_chain_{};
  qtl_pkey key_{};
  qtl_cert_chain_and_key rsa_{}, ec_{};
};

TEST_F(QtlSignatureScheme, DefaultsWhenNoListCame) {
  struct Case {
    uint8_t version;
    qtl_cipher_suite* suite;
    int signer;
    qtl_pkey_type client_cert;
    const qtl_signature_scheme* expected;
  };
  const bool fips = qtl_is_in_fips_mode();
  const Case cases[] = {
      {QTL_TLS11, &qtl_rsa_with_aes_128_cbc_sha, QTL_SERVER, QTL_PKEY_TYPE_RSA,
       fips ? &qtl_rsa_pkcs1_sha1 : &qtl_rsa_pkcs1_md5_sha1},
      {QTL_TLS12, &qtl_rsa_with_aes_128_cbc_sha, QTL_SERVER, QTL_PKEY_TYPE_RSA, &qtl_rsa_pkcs1_sha1},
      {QTL_TLS10, &qtl_ecdhe_ecdsa_with_aes_128_cbc_sha, QTL_SERVER, QTL_PKEY_TYPE_RSA, &qtl_ecdsa_sha1},
      // The client signs with its certificate's key, whatever the suite.
      {QTL_TLS11, &qtl_ecdhe_ecdsa_with_aes_128_cbc_sha, QTL_CLIENT, QTL_PKEY_TYPE_RSA, &qtl_rsa_pkcs1_md5_sha1},
      {QTL_TLS12, &qtl_rsa_with_aes_128_cbc_sha, QTL_CLIENT, QTL_PKEY_TYPE_ECDSA, &qtl_ecdsa_sha1},
  };
  for (const Case& c : cases) {
    Use(c.version, c.suite, true, true);
    conn_->handshake_params.client_cert_pkey_type = c.client_cert;
    const qtl_signature_scheme* out = nullptr;
    EXPECT_QTL_OK(qtl_choose_default_sig_scheme(conn_, &out, c.signer));
    EXPECT_EQ(out, c.expected) << int(c.version) << " signer " << c.signer;
  }
  conn_->secure.cipher_suite = nullptr;
  const qtl_signature_scheme* out = nullptr;
  EXPECT_QTL_ERROR(qtl_choose_default_sig_scheme(conn_, &out, QTL_SERVER), QTL_ERR_NULL);
}

TEST_F(QtlSignatureScheme, ChoiceFollowsOurOrderAmongThePeersSchemes) {
  struct Case {
    uint8_t version;
    qtl_cipher_suite* suite;
    bool rsa, ecdsa;
    qtl_sig_scheme_list peer;
    const qtl_signature_scheme* expected;
  };
  const Case cases[] = {
      // An ECDSA server and an RSA-only list: the ECDSA default, no failure.
      {QTL_TLS12, &qtl_ecdhe_ecdsa_with_aes_128_cbc_sha, false, true, List({0x0401, 0x0804}), &qtl_ecdsa_sha1},
      {QTL_TLS12, &qtl_ecdhe_ecdsa_with_aes_128_cbc_sha, false, true, List({0x0401, 0x0403}), &qtl_ecdsa_sha256},
      // The peer's order does not matter, ours does.
      {QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_cbc_sha, true, false, List({0x0501, 0x0401, 0x0804}),
       qtl_is_rsa_pss_signing_supported() ? &qtl_rsa_pss_rsae_sha256 : &qtl_rsa_pkcs1_sha256},
      // TLS 1.3 takes the curve-bound scheme of the same value.
      {QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256, false, true, List({0x0403}), &qtl_ecdsa_secp256r1_sha256},
      // An empty list keeps the TLS 1.3 default (first acceptable preference).
      {QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256, false, true, List({}), &qtl_ecdsa_secp256r1_sha256},
  };
  for (const Case& c : cases) {
    Use(c.version, c.suite, c.rsa, c.ecdsa);
    const qtl_signature_scheme* out = nullptr;
    EXPECT_QTL_OK(qtl_choose_sig_scheme_from_peer_preference_list(conn_, &c.peer, &out));
    EXPECT_EQ(out, c.expected) << int(c.version) << " first peer value " << c.peer.iana_list[0];
  }
  // TLS 1.3 without a chain fitting any preference.
  Use(QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256, false, false);
  const qtl_signature_scheme* out = nullptr;
  EXPECT_QTL_ERROR(qtl_choose_sig_scheme_from_peer_preference_list(conn_, nullptr, &out),
                   QTL_ERR_INVALID_SIGNATURE_SCHEME);
  EXPECT_QTL_ERROR(qtl_choose_sig_scheme_from_peer_preference_list(conn_, nullptr, nullptr), QTL_ERR_NULL);
}

TEST_F(QtlSignatureScheme, ValidatesThePeersScheme) {
  struct Case {
    uint8_t version;
    uint16_t value;
    const qtl_signature_scheme* expected;  // null: refused
  };
  const Case cases[] = {
      {QTL_TLS12, 0x0401, &qtl_rsa_pkcs1_sha256},
      {QTL_TLS12, 0x0403, &qtl_ecdsa_sha256},
      {QTL_TLS13, 0x0403, &qtl_ecdsa_secp256r1_sha256},
      // Not in our preferences but the client's default below TLS 1.3.
      {QTL_TLS12, 0x0201, &qtl_rsa_pkcs1_sha1},
      {QTL_TLS13, 0x0201, nullptr},
      // RSA PKCS#1 ends at TLS 1.2.
      {QTL_TLS13, 0x0401, nullptr},
      {QTL_TLS12, 0x0603, nullptr},
  };
  for (const Case& c : cases) {
    Use(c.version, &qtl_ecdhe_rsa_with_aes_128_cbc_sha, true, true);
    conn_->handshake_params.client_cert_pkey_type = QTL_PKEY_TYPE_RSA;
    const qtl_signature_scheme* out = nullptr;
    qtl_stuffer* in = Input({static_cast<uint8_t>(c.value >> 8), static_cast<uint8_t>(c.value)});
    if (c.expected != nullptr) {
      EXPECT_QTL_OK(qtl_get_and_validate_negotiated_signature_scheme(conn_, in, &out));
      EXPECT_EQ(out, c.expected) << std::hex << c.value;
    } else {
      EXPECT_QTL_ERROR(qtl_get_and_validate_negotiated_signature_scheme(conn_, in, &out),
                       QTL_ERR_INVALID_SIGNATURE_SCHEME);
    }
  }
}

TEST_F(QtlSignatureScheme, SentListHoldsTheSchemesValidToOffer) {
  // TLS 1.3 still offers RSA PKCS#1 (offering ignores the upper bound);
  // TLS 1.2 drops the TLS 1.3-only curve scheme.
  const bool pss = qtl_is_rsa_pss_signing_supported();
  const bool pss_certs = qtl_is_rsa_pss_certs_supported();
  struct Case {
    uint8_t version;
    Bytes expected;
  };
  Bytes tls13, tls12;
  if (pss) tls13 = {0x08, 0x04};
  tls13.insert(tls13.end(), {0x04, 0x03, 0x04, 0x03, 0x04, 0x01});
  tls12 = tls13;
  tls12.erase(tls12.begin() + (pss ? 2 : 0), tls12.begin() + (pss ? 4 : 2));
  for (Bytes* b : {&tls13, &tls12}) {
    if (pss_certs) b->insert(b->end(), {0x08, 0x09});
    b->insert(b->end(), {0x05, 0x01});
    b->insert(b->begin(), {0, static_cast<uint8_t>(b->size())});
  }
  for (const Case& c : {Case{QTL_TLS13, tls13}, Case{QTL_TLS12, tls12}}) {
    conn_->actual_protocol_version = c.version;
    ASSERT_EQ(qtl_stuffer_wipe(&io_), 0);
    EXPECT_QTL_OK(qtl_send_supported_sig_scheme_list(conn_, &io_));
    EXPECT_EQ(Bytes(io_.blob.data, io_.blob.data + io_.write_cursor), c.expected) << int(c.version);
    EXPECT_EQ(qtl_supported_sig_scheme_list_size(conn_), static_cast<int>(c.expected.size()) - 2);
  }
  policy_.signature_preferences = nullptr;
  EXPECT_QTL_ERROR(qtl_send_supported_sig_scheme_list(conn_, &io_), QTL_ERR_NULL);
}

TEST_F(QtlSignatureScheme, ReceivedListLengths) {
  const qtl_sig_scheme_list before = List({0x0401});
  Bytes full = {0, 128};
  for (int i = 0; i < 64; i++) full.insert(full.end(), {0x04, static_cast<uint8_t>(i)});
  Bytes too_many = {0, 130};
  too_many.resize(132, 0x01);
  struct Case {
    Bytes in;
    int result;  // 0, or the error
    uint8_t len;
    uint32_t left;
  };
  const Case cases[] = {
      {{0, 4, 0x08, 0x04, 0x04, 0x03}, 0, 2, 0},
      {full, 0, 64, 0},
      {too_many, QTL_ERR_TOO_MANY_SIGNATURE_SCHEMES, 1, 130},
      // An odd length is skipped; a length past the data is left unread.
      {{0, 3, 1, 2, 3, 0xAA}, 0, 1, 1},
      {{0, 8, 0x04, 0x01}, 0, 1, 2},
      {{0}, QTL_ERR_STUFFER_OUT_OF_DATA, 1, 1},
  };
  for (const Case& c : cases) {
    qtl_sig_scheme_list list = before;
    qtl_stuffer* in = Input(c.in);
    if (c.result == 0) {
      EXPECT_QTL_OK(qtl_recv_supported_sig_scheme_list(in, &list));
    } else {
      EXPECT_QTL_ERROR(qtl_recv_supported_sig_scheme_list(in, &list), c.result);
    }
    EXPECT_EQ(list.len, c.len) << c.in.size();
    EXPECT_EQ(qtl_stuffer_data_available(in), c.left) << c.in.size();
  }
  qtl_sig_scheme_list list{};
  ASSERT_EQ(qtl_recv_supported_sig_scheme_list(Input(full), &list), 0);
  EXPECT_EQ(list.iana_list[0], 0x0400);
  EXPECT_EQ(list.iana_list[63], 0x043F);
}

}  // namespace
