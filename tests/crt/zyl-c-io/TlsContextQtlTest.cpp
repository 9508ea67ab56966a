// TLS contexts over the real TLS library: its policy table holds every
// policy the options can name, and it takes real certificates, keys and
// trust anchors (made with the openssl command) and refuses broken ones.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "IoTestSupport.h"
#include "zyl/io/io.h"
#include "zyl/io/tls_channel_handler.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TlsContextQtlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(io_test::TempDir());
    const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
                            "-subj /CN=localhost -keyout " + *dir_ + "/key.pem -out " + *dir_ +
                            "/cert.pem >/dev/null 2>&1";
    ASSERT_EQ(0, system(cmd.c_str()));
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override {
    zyl_io_library_init(zyl_default_allocator());
    zyl_tls_ctx_options_init_default_client(&options_, zyl_default_allocator());
  }
  void TearDown() override {
    zyl_tls_ctx_options_clean_up(&options_);
    zyl_io_library_clean_up();
  }
  // Whether a context of the options is made; a refusal must be err.
  bool Makes(bool server = false, int err = 0) {
    zyl_reset_error();
    zyl_tls_ctx* ctx = server ? zyl_tls_server_ctx_new(zyl_default_allocator(), &options_)
                              : zyl_tls_client_ctx_new(zyl_default_allocator(), &options_);
    if (ctx == nullptr) {
      EXPECT_EQ(err, zyl_last_error()) << zyl_error_name(zyl_last_error());
      return false;
    }
    zyl_tls_ctx_release(ctx);
    return true;
  }
  static std::string* dir_;
  zyl_tls_ctx_options options_;
};

std::string* TlsContextQtlTest::dir_ = nullptr;

TEST_F(TlsContextQtlTest, EveryVersionAndPreferenceHasItsPolicy) {
  EXPECT_TRUE(Makes());  // with the system trust store, once: loading it is slow under the sanitizers
  options_.verify_peer = false;
  // Each version's policy, then each preference's over one version (a
  // configuration is costly to make here).
  const int versions[] = {ZYL_IO_SSLv3, ZYL_IO_TLSv1, ZYL_IO_TLSv1_1, ZYL_IO_TLSv1_2, ZYL_IO_TLSv1_3,
                          ZYL_IO_TLS_VER_SYS_DEFAULTS};
  for (int version : versions) {
    options_.minimum_tls_version = static_cast<zyl_tls_versions>(version);
    EXPECT_TRUE(Makes()) << version;
  }
  options_.minimum_tls_version = ZYL_IO_TLSv1_2;
  for (int pref = 1; pref <= 5; ++pref) {
    options_.cipher_pref = static_cast<zyl_tls_cipher_pref>(pref);
    EXPECT_TRUE(Makes()) << pref;
  }
  options_.cipher_pref = static_cast<zyl_tls_cipher_pref>(6);
  EXPECT_FALSE(Makes(false, ZYL_IO_TLS_CIPHER_PREF_UNSUPPORTED));
}

TEST_F(TlsContextQtlTest, AlpnAndFragmentLengths) {
  options_.verify_peer = false;
  ASSERT_EQ(0, zyl_tls_ctx_options_set_alpn_list(&options_, "h2;http/1.1;a;b"));
  for (size_t size : {512, 1024, 2048, 4096, 16384}) {
    options_.max_fragment_size = size;
    EXPECT_TRUE(Makes()) << size;
  }
  ASSERT_EQ(0, zyl_tls_ctx_options_set_alpn_list(&options_, "h2;http/1.1;a;b;c"));
  EXPECT_FALSE(Makes(false, ZYL_IO_TLS_CTX_ERROR));
}

TEST_F(TlsContextQtlTest, RealCertificatesKeysAndTrustAnchors) {
  zyl_tls_ctx_options_clean_up(&options_);
  const std::string cert = *dir_ + "/cert.pem";
  const std::string key = *dir_ + "/key.pem";
  ASSERT_EQ(0, zyl_tls_ctx_options_init_default_server_from_path(&options_, zyl_default_allocator(), cert.c_str(),
                                                                 key.c_str()));
  EXPECT_TRUE(Makes(true));
  options_.verify_peer = true;  // mutual TLS
  ASSERT_EQ(0, zyl_tls_ctx_options_override_default_trust_store_from_path(&options_, nullptr, cert.c_str()));
  EXPECT_TRUE(Makes(true));
  zyl_tls_ctx_options_clean_up(&options_);

  // A key block that holds no key.
  const std::string cert_text = ReadAll(cert);
  const std::string broken_key = "-----BEGIN PRIVATE KEY-----\nQUJD\n-----END PRIVATE KEY-----\n";
  zyl_byte_cursor c = zyl_byte_cursor_from_array(cert_text.data(), cert_text.size());
  zyl_byte_cursor k = zyl_byte_cursor_from_array(broken_key.data(), broken_key.size());
  ASSERT_EQ(0, zyl_tls_ctx_options_init_client_mtls(&options_, zyl_default_allocator(), &c, &k));
  EXPECT_FALSE(Makes(false, ZYL_IO_TLS_CTX_ERROR));
  zyl_tls_ctx_options_clean_up(&options_);

  // A trust anchor block that holds no certificate.
  zyl_tls_ctx_options_init_default_client(&options_, zyl_default_allocator());
  const std::string broken_ca = "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n";
  zyl_byte_cursor ca = zyl_byte_cursor_from_array(broken_ca.data(), broken_ca.size());
  ASSERT_EQ(0, zyl_tls_ctx_options_override_default_trust_store(&options_, &ca));
  EXPECT_FALSE(Makes(false, ZYL_IO_TLS_CTX_ERROR));
}

}  // namespace
