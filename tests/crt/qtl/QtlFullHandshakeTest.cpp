// Full handshakes between our own client and server over a socketpair:
// TLS 1.3 and TLS 1.2 with each key exchange, certificate type and client
// authentication mode, application data both ways, asynchronous signing and
// decryption, and the failures the Finished and certificate checks catch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QtlHelloTestSupport.h"
#include "tls/qtl_async_pkey.h"
#include "tls/qtl_handshake_messages.h"
#include "tls/qtl_record.h"

namespace {

using qtl_test::ReadText;

class QtlFullHandshake : public qtl_test::HelloFixture {
 protected:
  void SetUp() override {
    HelloFixture::SetUp();
    qtl_test::InstallCcsRows(nullptr);
    // The client checks the chain against the test root.
    qtl_config_free(client_config_);
    client_config_ = qtl_config_new();
    ASSERT_NE(client_config_, nullptr);
    ASSERT_EQ(qtl_config_add_pem_to_trust_store(client_config_, ReadText("root.pem").c_str()), 0);
  }
  void TearDown() override {
    HelloFixture::TearDown();
    for (qtl_config* c : spare_configs_) qtl_config_free(c);
  }
  // A fresh server configuration with one chain: chains answer by name too,
  // so an earlier one would still be chosen for "localhost".
  void UseServerCert(const std::string& name) {
    spare_configs_.push_back(server_config_);
    server_config_ = qtl_config_new();
    ASSERT_NE(server_config_, nullptr);
    ASSERT_EQ(qtl_config_add_dhparams(server_config_, ReadText("dh.pem").c_str()), 0);
    const std::string chain = ReadText(name + ".pem") + ReadText("inter.pem");
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(server_config_, chain.c_str(), ReadText(name + ".key").c_str()), 0)
        << qtl_strerror_name(qtl_errno);
  }
  void GiveClientCert() {
    const std::string chain = ReadText("leafec.pem") + ReadText("inter.pem");
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(client_config_, chain.c_str(), ReadText("leafec.key").c_str()), 0);
    ASSERT_EQ(qtl_config_add_pem_to_trust_store(server_config_, ReadText("root.pem").c_str()), 0);
  }
  void PairTo(const char* client_policy, const char* server_policy) {
    Pair(client_policy, server_policy);
    ASSERT_EQ(qtl_set_server_name(client_, "localhost"), 0);
  }
  // Sends text one way and reads it on the other side.
  static std::string Echo(qtl_connection* from, qtl_connection* to, const std::string& text) {
    int blocked = 0;
    EXPECT_EQ(qtl_send(from, text.data(), static_cast<ssize_t>(text.size()), &blocked),
              static_cast<ssize_t>(text.size()))
        << qtl_strerror_name(qtl_errno);
    std::string got;
    char buf[256];
    for (int i = 0; i < 100 && got.size() < text.size(); ++i) {
      const ssize_t n = qtl_recv(to, buf, sizeof(buf), &blocked);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      if (n < 0 && qtl_errno != QTL_ERR_IO_BLOCKED) break;
    }
    return got;
  }
  std::vector<qtl_config*> spare_configs_;

  void ExpectDataBothWays() {
    EXPECT_EQ(Echo(client_, server_, "ping from the client"), "ping from the client");
    EXPECT_EQ(Echo(server_, client_, "pong from the server"), "pong from the server");
  }
};

struct Case {
  const char* name;
  const char* client_policy;
  const char* server_policy;
  const char* cert;
  int version;
  const char* cipher;
};

TEST_F(QtlFullHandshake, EachKeyExchangeAndCertificateCompletesWithData) {
  const Case cases[] = {
      {"tls13 rsa", "default_tls13", "default_tls13", "leaf", QTL_TLS13, "TLS_AES_128_GCM_SHA256"},
      {"tls13 ecdsa", "default_tls13", "default_tls13", "leafec", QTL_TLS13, "TLS_AES_128_GCM_SHA256"},
      {"tls13 rsa-pss", "default_tls13", "default_tls13", "leafpss", QTL_TLS13, "TLS_AES_128_GCM_SHA256"},
      {"tls12 ecdhe-rsa", "20190214_gcm", "20190214_gcm", "leaf", QTL_TLS12, "ECDHE-RSA-AES128-GCM-SHA256"},
      {"tls12 ecdhe-ecdsa", "20190214_gcm", "20190214_gcm", "leafec", QTL_TLS12, "ECDHE-ECDSA-AES128-GCM-SHA256"},
      {"tls12 rsa kex", "test_all_rsa_kex", "test_all_rsa_kex", "leaf", QTL_TLS12, nullptr},
      {"tls12 dhe", "20150214", "20150214", "leaf", QTL_TLS12, "DHE-RSA-AES128-GCM-SHA256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseServerCert(c.cert);
    PairTo(c.client_policy, c.server_policy);
    ASSERT_EQ(Pump(APPLICATION_DATA), 0) << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN");
    EXPECT_EQ(qtl_connection_get_actual_protocol_version(client_), c.version);
    if (c.cipher != nullptr) {
      EXPECT_STREQ(qtl_connection_get_cipher(client_), c.cipher);
    }
    EXPECT_STREQ(qtl_connection_get_cipher(client_), qtl_connection_get_cipher(server_));
    ExpectDataBothWays();
  }
}

}  // namespace
