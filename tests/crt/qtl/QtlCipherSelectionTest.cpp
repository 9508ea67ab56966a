// The server's and the client's choice of a cipher suite, over a test
// policy whose suites use recording key-exchange records.
#include <gtest/gtest.h>

#include <cstring>

#include "QtlTlsTestSupport.h"
#include "tls/qtl_handshake.h"

namespace {

struct KexScript {
  bool supported = true;
  bool fail_check = false;
  bool fail_configure = false;
  int configured = 0;
} g_kex;

qtl_result Supported(const qtl_cipher_suite*, qtl_connection*, bool* is_supported) {
  if (g_kex.fail_check) QTL_BAIL_RES(QTL_ERR_SAFETY);
  *is_supported = g_kex.supported;
  return QTL_RESULT_OK;
}

qtl_result Configure(const qtl_cipher_suite*, qtl_connection*) {
  ++g_kex.configured;
  if (g_kex.fail_configure) QTL_BAIL_RES(QTL_ERR_SAFETY);
  return QTL_RESULT_OK;
}

const qtl_kex kTestKex = {true, {nullptr, nullptr}, Supported, Configure, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr};

qtl_cipher_suite TestSuite(const qtl_cipher_suite& real) {
  qtl_cipher_suite s = real;
  s.available = 1;
  if (s.minimum_required_tls_version < QTL_TLS13) s.key_exchange_alg = &kTestKex;
  s.sslv3_cipher_suite = nullptr;
  return s;
}

qtl_cipher_suite s_rsa_gcm = TestSuite(qtl_ecdhe_rsa_with_aes_128_gcm_sha256);        // C0 2F, TLS 1.2
qtl_cipher_suite s_rsa_gcm384 = TestSuite(qtl_ecdhe_rsa_with_aes_256_gcm_sha384);     // C0 30, TLS 1.2
qtl_cipher_suite s_ecdsa_gcm = TestSuite(qtl_ecdhe_ecdsa_with_aes_128_gcm_sha256);    // C0 2B, TLS 1.2
qtl_cipher_suite s_rsa_cbc = TestSuite(qtl_ecdhe_rsa_with_aes_128_cbc_sha);           // C0 13, SSLv3
qtl_cipher_suite s_tls13 = TestSuite(qtl_tls13_aes_128_gcm_sha256);                   // 13 01
qtl_cipher_suite s_tls13_384 = TestSuite(qtl_tls13_aes_256_gcm_sha384);               // 13 02

qtl_cipher_suite* const kOrder[] = {&s_ecdsa_gcm, &s_rsa_gcm384, &s_rsa_gcm, &s_rsa_cbc, &s_tls13, &s_tls13_384};
const qtl_cipher_preferences kPrefs = {6, kOrder};
const qtl_security_policy kPolicy = {QTL_SSLV3, &kPrefs, nullptr, nullptr, nullptr, nullptr};

class QtlCipherSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    g_kex = KexScript{};
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr);
    rsa_ = qtl_cert_chain_and_key_new();
    ASSERT_EQ(qtl_cert_chain_and_key_load_pem(rsa_, qtl_test::ReadText("leaf.pem").c_str(),
                                              qtl_test::ReadText("leaf.key").c_str()),
              0);
    ASSERT_EQ(qtl_config_add_cert_chain_and_key_to_store(config_, rsa_), 0);
    server_ = qtl_connection_new(QTL_SERVER);
    ASSERT_NE(server_, nullptr);
    ASSERT_EQ(qtl_connection_set_config(server_, config_), 0);
    server_->security_policy_override = &kPolicy;
    server_->actual_protocol_version = QTL_TLS12;
    server_->client_protocol_version = QTL_TLS12;
    server_->server_protocol_version = QTL_TLS13;
  }
  void TearDown() override {
    qtl_connection_free(server_);
    qtl_config_free(config_);
    qtl_cert_chain_and_key_free(rsa_);
  }
  int Choose(std::vector<uint8_t> offered) {
    return qtl_set_cipher_as_tls_server(server_, offered.data(), static_cast<uint32_t>(offered.size() / 2));
  }
  const uint8_t* Chosen() { return server_->secure.cipher_suite->iana_value; }

  qtl_config* config_ = nullptr;
  qtl_cert_chain_and_key* rsa_ = nullptr;
  qtl_connection* server_ = nullptr;
};

#define EXPECT_CHOSEN(a, b)           \
  do {                                \
    EXPECT_EQ(Chosen()[0], a);        \
    EXPECT_EQ(Chosen()[1], b);        \
  } while (0)

TEST_F(QtlCipherSelection, ServerOrderAuthenticationAndVersions) {
  // The server's order decides; the ECDSA suite needs an ECDSA chain.
  ASSERT_EQ(Choose({0xC0, 0x2F, 0xC0, 0x2B, 0xC0, 0x30}), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_CHOSEN(0xC0, 0x30);
  EXPECT_GE(g_kex.configured, 1);

  // At TLS 1.3 only TLS 1.3 suites, whatever the order of either list.
  server_->actual_protocol_version = QTL_TLS13;
  ASSERT_EQ(Choose({0xC0, 0x2F, 0x13, 0x02, 0x13, 0x01}), 0);
  EXPECT_CHOSEN(0x13, 0x01);
  server_->actual_protocol_version = QTL_TLS12;
  EXPECT_QTL_ERROR(Choose({0x13, 0x01}), QTL_ERR_CIPHER_NOT_SUPPORTED);

  // A TLS 1.1 connection offered only GCM suites gets the first through the
  // fallback; a later suite that fits the version wins over the fallback.
  server_->actual_protocol_version = QTL_TLS11;
  ASSERT_EQ(Choose({0xC0, 0x2F, 0xC0, 0x30}), 0);
  EXPECT_CHOSEN(0xC0, 0x30);
  ASSERT_EQ(Choose({0xC0, 0x2F, 0xC0, 0x13, 0xC0, 0x30}), 0);
  EXPECT_CHOSEN(0xC0, 0x13);

  // SSLv2-format entries: only their last two bytes count.
  server_->actual_protocol_version = QTL_TLS12;
  const uint8_t sslv2[] = {0x00, 0xC0, 0x2F, 0x07, 0x00, 0xC0};
  ASSERT_EQ(qtl_set_cipher_as_sslv2_server(server_, sslv2, 2), 0);
  EXPECT_CHOSEN(0xC0, 0x2F);
}

TEST_F(QtlCipherSelection, ScsvsKeyExchangeAndPskHash) {
  // Fallback marker on a downgraded connection.
  server_->client_protocol_version = QTL_TLS12;
  EXPECT_QTL_ERROR(Choose({0xC0, 0x2F, 0x56, 0x00}), QTL_ERR_FALLBACK_DETECTED);
  EXPECT_EQ(server_->closed, 1);
  server_->closed = 0;
  server_->client_protocol_version = QTL_TLS13;
  EXPECT_EQ(Choose({0xC0, 0x2F, 0x56, 0x00}), 0);

  // The renegotiation marker counts even when no suite is found.
  server_->secure_renegotiation = 0;
  EXPECT_QTL_ERROR(Choose({0x00, 0xFF, 0x12, 0x34}), QTL_ERR_CIPHER_NOT_SUPPORTED);
  EXPECT_EQ(server_->secure_renegotiation, 1u);

  // A key exchange that cannot serve skips the suite; one that fails its
  // check ends the choice; a failed configuration skips.
  g_kex.supported = false;
  EXPECT_QTL_ERROR(Choose({0xC0, 0x2F}), QTL_ERR_CIPHER_NOT_SUPPORTED);
  g_kex = KexScript{};
  g_kex.fail_check = true;
  EXPECT_QTL_ERROR(Choose({0xC0, 0x2F}), QTL_ERR_SAFETY);
  g_kex = KexScript{};
  g_kex.fail_configure = true;
  EXPECT_QTL_ERROR(Choose({0xC0, 0x2F}), QTL_ERR_CIPHER_NOT_SUPPORTED);
  g_kex = KexScript{};

  // A chosen pre-shared key keeps only suites of its hash.
  qtl_psk psk{};
  ASSERT_FALSE(qtl_failed(qtl_psk_init(&psk, QTL_PSK_TYPE_EXTERNAL)));
  psk.hmac_alg = QTL_HMAC_SHA256;
  server_->psk_params.chosen_psk = &psk;
  ASSERT_EQ(Choose({0xC0, 0x30, 0xC0, 0x2F}), 0);
  EXPECT_CHOSEN(0xC0, 0x2F);
  psk.hmac_alg = QTL_HMAC_SHA384;
  server_->actual_protocol_version = QTL_TLS13;
  ASSERT_EQ(Choose({0x13, 0x01, 0x13, 0x02}), 0);
  EXPECT_CHOSEN(0x13, 0x02);
  server_->psk_params.chosen_psk = nullptr;

  // Unavailable suites are never chosen.
  s_tls13.available = 0;
  EXPECT_QTL_ERROR(Choose({0x13, 0x01}), QTL_ERR_CIPHER_NOT_SUPPORTED);
  s_tls13.available = 1;
}

TEST_F(QtlCipherSelection, ClientAcceptsOnlyWhatItCouldOffer) {
  qtl_connection* client = qtl_connection_new(QTL_CLIENT);
  ASSERT_NE(client, nullptr);
  client->security_policy_override = &kPolicy;
  client->actual_protocol_version = QTL_TLS12;
  const uint8_t outside[] = {0x00, 0x9C};  // in the table, not in the policy
  EXPECT_QTL_ERROR(qtl_set_cipher_as_client(client, outside), QTL_ERR_CIPHER_NOT_SUPPORTED);
  const uint8_t gcm[] = {0xC0, 0x2F};
  ASSERT_EQ(qtl_set_cipher_as_client(client, gcm), 0);
  EXPECT_EQ(client->secure.cipher_suite, &s_rsa_gcm);

  // After a HelloRetryRequest the ServerHello must keep the retry's suite.
  client->actual_protocol_version = QTL_TLS13;
  const uint8_t t13[] = {0x13, 0x01}, t13_384[] = {0x13, 0x02};
  ASSERT_EQ(qtl_set_cipher_as_client(client, t13), 0);
  client->handshake.handshake_type = NEGOTIATED | HELLO_RETRY_REQUEST;
  client->handshake.message_number = 3;  // the second ServerHello
  EXPECT_QTL_ERROR(qtl_set_cipher_as_client(client, t13_384), QTL_ERR_CIPHER_NOT_SUPPORTED);
  EXPECT_EQ(client->secure.cipher_suite, &s_tls13);
  EXPECT_EQ(qtl_set_cipher_as_client(client, t13), 0);
  client->handshake.message_number = 1;  // the HelloRetryRequest itself
  EXPECT_EQ(qtl_set_cipher_as_client(client, t13_384), 0);
  EXPECT_EQ(client->secure.cipher_suite, &s_tls13_384);
  client->handshake.handshake_type = 0;
  client->handshake.message_number = 0;
  client->actual_protocol_version = QTL_TLS12;
  const uint8_t other[] = {0xC0, 0x30};

  qtl_psk psk{};
  ASSERT_FALSE(qtl_failed(qtl_psk_init(&psk, QTL_PSK_TYPE_EXTERNAL)));
  client->psk_params.chosen_psk = &psk;
  EXPECT_QTL_ERROR(qtl_set_cipher_as_client(client, other), QTL_ERR_CIPHER_NOT_SUPPORTED);
  client->psk_params.chosen_psk = nullptr;
  qtl_connection_free(client);
}

TEST(QtlCipherSuites, LookupByIana) {
  qtl_test::InitTls();
  qtl_cipher_suite* suite = nullptr;
  const uint8_t first[] = {0x00, 0x04}, last[] = {0xFF, 0x0C}, none[] = {0x00, 0x00};
  EXPECT_QTL_OK(qtl_cipher_suite_from_iana(first, &suite));
  EXPECT_EQ(suite, &qtl_rsa_with_rc4_128_md5);
  EXPECT_QTL_OK(qtl_cipher_suite_from_iana(last, &suite));
  EXPECT_EQ(suite, &qtl_ecdhe_kyber_rsa_with_aes_256_gcm_sha384);
  EXPECT_QTL_ERROR(qtl_cipher_suite_from_iana(none, &suite), QTL_ERR_CIPHER_NOT_SUPPORTED);
}

}  // namespace
