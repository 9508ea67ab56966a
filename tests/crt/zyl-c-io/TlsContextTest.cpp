// TLS context options, contexts and connection options over the qtl double.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "QtlDouble.h"
#include "zyl/common/string.h"
#include "zyl/io/io.h"
#include "zyl/io/tls_channel_handler.h"

namespace {

const char kPem[] = "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n";
const char kKey[] = "-----BEGIN PRIVATE KEY-----\nREVG\n-----END PRIVATE KEY-----\n";

class TlsContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_double::Reset();
    zyl_io_library_init(zyl_default_allocator());
    zyl_tls_ctx_options_init_default_client(&options_, zyl_default_allocator());
  }
  void TearDown() override {
    zyl_tls_ctx_options_clean_up(&options_);
    EXPECT_EQ(0, qtl_double::ConfigsAlive());
    zyl_io_library_clean_up();
  }
  // A context that must fail with the given error, leaving nothing behind.
  void ExpectRefused(int error, bool server = false) {
    zyl_reset_error();
    zyl_tls_ctx* ctx = server ? zyl_tls_server_ctx_new(zyl_default_allocator(), &options_)
                              : zyl_tls_client_ctx_new(zyl_default_allocator(), &options_);
    EXPECT_EQ(nullptr, ctx);
    EXPECT_EQ(error, zyl_last_error());
    zyl_tls_ctx_release(ctx);
    EXPECT_EQ(0, qtl_double::ConfigsAlive());
  }
  qtl_double::ConfigRecord Made(bool server = false) {
    zyl_tls_ctx* ctx = server ? zyl_tls_server_ctx_new(zyl_default_allocator(), &options_)
                              : zyl_tls_client_ctx_new(zyl_default_allocator(), &options_);
    EXPECT_NE(nullptr, ctx) << zyl_error_name(zyl_last_error());
    qtl_double::ConfigRecord record = qtl_double::LastConfig();
    zyl_tls_ctx_release(ctx);
    return record;
  }
  static void SetBuf(zyl_byte_buf* buf, const std::string& bytes) {
    zyl_byte_cursor cursor = zyl_byte_cursor_from_array(bytes.data(), bytes.size());
    ASSERT_EQ(0, zyl_byte_buf_init_copy_from_cursor(buf, zyl_default_allocator(), cursor));
  }
  zyl_tls_ctx_options options_;
};

TEST_F(TlsContextTest, DefaultClientVerifiesWithTheSystemTrustStore) {
  EXPECT_EQ(ZYL_IO_TLS_VER_SYS_DEFAULTS, options_.minimum_tls_version);
  EXPECT_EQ(16384u, options_.max_fragment_size);
  EXPECT_TRUE(options_.verify_peer);
  const qtl_double::ConfigRecord r = Made();
  EXPECT_EQ(std::vector<std::string>{"ZYL-CRT-SDK-TLSv1.0"}, r.policies);
  EXPECT_TRUE(r.wall_clock);
  EXPECT_TRUE(r.monotonic_clock);
  EXPECT_TRUE(r.ocsp_checked);
  EXPECT_EQ(1, r.status_request_type);
  EXPECT_FALSE(r.trust_store_wiped);
  EXPECT_EQ(zyl_tls_default_ca_file() ? zyl_tls_default_ca_file() : "", r.ca_file);
  EXPECT_EQ(zyl_tls_default_ca_dir() ? zyl_tls_default_ca_dir() : "", r.ca_dir);
  EXPECT_FALSE(r.x509_disabled);
  EXPECT_EQ(0, r.client_auth_type);
  EXPECT_EQ(0, r.max_fragment_code);  // 16384 asks for nothing
}

TEST_F(TlsContextTest, VersionsAndPreferencesPickTheirPolicies) {
  const struct {
    int version;
    int pref;
    std::vector<std::string> policies;
  } cases[] = {
      {ZYL_IO_SSLv3, 0, {"ZYL-CRT-SDK-SSLv3.0"}},
      {ZYL_IO_TLSv1, 0, {"ZYL-CRT-SDK-TLSv1.0"}},
      {ZYL_IO_TLSv1_1, 0, {"ZYL-CRT-SDK-TLSv1.1"}},
      {ZYL_IO_TLSv1_2, 0, {"ZYL-CRT-SDK-TLSv1.2"}},
      {ZYL_IO_TLSv1_3, 0, {"ZYL-CRT-SDK-TLSv1.3"}},
      {ZYL_IO_TLS_VER_SYS_DEFAULTS, 0, {"ZYL-CRT-SDK-TLSv1.0"}},
      {77, 0, {"ZYL-CRT-SDK-TLSv1.0"}},
      {ZYL_IO_TLSv1_2, 1, {"ZYL-CRT-SDK-TLSv1.2", "KEYVO-PQ-TLS-1-0-2019-06"}},
      {ZYL_IO_TLSv1_2, 2, {"ZYL-CRT-SDK-TLSv1.2", "PQ-SIKE-TEST-TLS-1-0-2019-11"}},
      {ZYL_IO_TLSv1_2, 3, {"ZYL-CRT-SDK-TLSv1.2", "KEYVO-PQ-TLS-1-0-2020-02"}},
      {ZYL_IO_TLSv1_2, 4, {"ZYL-CRT-SDK-TLSv1.2", "PQ-SIKE-TEST-TLS-1-0-2020-02"}},
      {ZYL_IO_TLSv1_2, 5, {"ZYL-CRT-SDK-TLSv1.2", "KEYVO-PQ-TLS-1-0-2020-07"}},
  };
  for (const auto& c : cases) {
    options_.minimum_tls_version = static_cast<zyl_tls_versions>(c.version);
    options_.cipher_pref = static_cast<zyl_tls_cipher_pref>(c.pref);
    EXPECT_EQ(c.policies, Made().policies) << c.version << "/" << c.pref;
  }
  EXPECT_TRUE(zyl_tls_is_cipher_pref_supported(static_cast<zyl_tls_cipher_pref>(5)));
  EXPECT_FALSE(zyl_tls_is_cipher_pref_supported(static_cast<zyl_tls_cipher_pref>(6)));
  EXPECT_TRUE(zyl_tls_is_alpn_available());
}

TEST_F(TlsContextTest, UnsupportedPreferenceIsRefusedBeforeAnyQtlCall) {
  options_.cipher_pref = static_cast<zyl_tls_cipher_pref>(6);
  ExpectRefused(ZYL_IO_TLS_CIPHER_PREF_UNSUPPORTED);
  EXPECT_TRUE(qtl_double::LastConfig().policies.empty());  // no configuration was made
}

TEST_F(TlsContextTest, PoliciesQtlRefusesFailTheContext) {
  qtl_double::TheScript().refused_policies = {"ZYL-CRT-SDK-TLSv1.3", "KEYVO-PQ-TLS-1-0-2020-07"};
  options_.minimum_tls_version = ZYL_IO_TLSv1_3;
  ExpectRefused(ZYL_IO_TLS_VERSION_UNSUPPORTED);
  options_.minimum_tls_version = ZYL_IO_TLSv1_2;
  options_.cipher_pref = ZYL_IO_TLS_CIPHER_PREF_KMS_PQ_TLSv1_0_2020_07;
  ExpectRefused(ZYL_IO_TLS_CIPHER_PREF_UNSUPPORTED);
}

TEST_F(TlsContextTest, FailedQtlInitFailsContextsUntilTheNextStartUp) {
  zyl_io_library_clean_up();
  qtl_double::TheScript().init_fails = true;
  zyl_io_library_init(zyl_default_allocator());
  ExpectRefused(ZYL_IO_TLS_CTX_ERROR);
  ExpectRefused(ZYL_IO_TLS_CTX_ERROR, true);
  zyl_io_library_clean_up();
  qtl_double::TheScript().init_fails = false;
  zyl_io_library_init(zyl_default_allocator());
  Made();
}

TEST_F(TlsContextTest, CertificateAndKeyMustBeAsciiText) {
  const std::string bom8 = "\xEF\xBB\xBF";
  const struct {
    std::string cert;
    bool accepted;
  } cases[] = {
      {kPem, true},
      {bom8 + kPem, true},
      {"\xFF\xFE" + std::string(kPem), false},
      {"\xFE\xFF" + std::string(kPem), false},
      {std::string("\xFF\xFE\0\0", 4) + kPem, false},
      {std::string("-----BEGIN CERTIFICATE-----\n\xC3\xA9\n-----END CERTIFICATE-----\n"), false},
  };
  for (const auto& c : cases) {
    zyl_tls_ctx_options_clean_up(&options_);
    zyl_tls_ctx_options_init_default_client(&options_, zyl_default_allocator());
    SetBuf(&options_.certificate, c.cert);
    SetBuf(&options_.private_key, kKey);
    if (c.accepted) {
      const qtl_double::ConfigRecord r = Made();
      EXPECT_EQ(c.cert, r.cert);
      EXPECT_EQ(kKey, r.key);
      EXPECT_EQ(1, r.client_auth_type);  // a client with a certificate
    } else {
      ExpectRefused(ZYL_IO_FILE_VALIDATION_FAILURE);
    }
  }
  zyl_tls_ctx_options_clean_up(&options_);
  zyl_tls_ctx_options_init_default_client(&options_, zyl_default_allocator());
  SetBuf(&options_.certificate, kPem);
  SetBuf(&options_.private_key, "\xFF\xFE" + std::string(kKey));
  ExpectRefused(ZYL_IO_FILE_VALIDATION_FAILURE);
  qtl_double::TheScript().add_cert_fails = true;
  zyl_tls_ctx_options_clean_up(&options_);
  zyl_tls_ctx_options_init_default_client(&options_, zyl_default_allocator());
  SetBuf(&options_.certificate, kPem);
  SetBuf(&options_.private_key, kKey);
  ExpectRefused(ZYL_IO_TLS_CTX_ERROR);
}

TEST_F(TlsContextTest, MutualTlsFromMemoryAndPathsSanitisesThePem) {
  zyl_tls_ctx_options_clean_up(&options_);
  const std::string noisy = std::string("Bag Attributes\n") + kPem + "trailing\n";
  zyl_byte_cursor cert = zyl_byte_cursor_from_array(noisy.data(), noisy.size());
  zyl_byte_cursor key = zyl_byte_cursor_from_c_str(kKey);
  ASSERT_EQ(0, zyl_tls_ctx_options_init_client_mtls(&options_, zyl_default_allocator(), &cert, &key));
  EXPECT_EQ(kPem, std::string(reinterpret_cast<char*>(options_.certificate.buffer), options_.certificate.len));
  zyl_tls_ctx_options_clean_up(&options_);

  zyl_byte_cursor junk = zyl_byte_cursor_from_c_str("no pem here");
  EXPECT_EQ(-1, zyl_tls_ctx_options_init_client_mtls(&options_, zyl_default_allocator(), &cert, &junk));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  EXPECT_EQ(nullptr, options_.certificate.allocator);  // cleaned up

  const std::string dir = io_test::TempDir();
  const std::string cert_path = dir + "/cert.pem";
  const std::string key_path = dir + "/key.pem";
  FILE* f = fopen(cert_path.c_str(), "wb");
  fputs(noisy.c_str(), f);
  fclose(f);
  f = fopen(key_path.c_str(), "wb");
  fputs(kKey, f);
  fclose(f);
  ASSERT_EQ(0, zyl_tls_ctx_options_init_default_server_from_path(&options_, zyl_default_allocator(),
                                                                 cert_path.c_str(), key_path.c_str()));
  EXPECT_FALSE(options_.verify_peer);
  qtl_double::ConfigRecord r = Made(true);
  EXPECT_EQ(kPem, r.cert);
  EXPECT_EQ(0, r.client_auth_type);  // a server without verify peer asks for no client certificate
  EXPECT_FALSE(r.x509_disabled);

  options_.verify_peer = true;  // mutual TLS on the server side
  r = Made(true);
  EXPECT_EQ(1, r.client_auth_type);
  zyl_tls_ctx_options_clean_up(&options_);

  EXPECT_EQ(-1, zyl_tls_ctx_options_init_client_mtls_from_path(&options_, zyl_default_allocator(),
                                                               (dir + "/missing.pem").c_str(), key_path.c_str()));
  EXPECT_EQ(ZYL_ERROR_FILE_INVALID_PATH, zyl_last_error());
  zyl_tls_ctx_options_init_default_client(&options_, zyl_default_allocator());
}

TEST_F(TlsContextTest, TrustStoreOverrideOnceOnly) {
  zyl_byte_cursor ca = zyl_byte_cursor_from_c_str(kPem);
  ASSERT_EQ(0, zyl_tls_ctx_options_override_default_trust_store(&options_, &ca));
  zyl_byte_cursor other = zyl_byte_cursor_from_c_str(kKey);
  EXPECT_EQ(-1, zyl_tls_ctx_options_override_default_trust_store(&options_, &other));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  EXPECT_EQ(-1, zyl_tls_ctx_options_override_default_trust_store_from_path(&options_, nullptr, "/nonexistent"));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  ASSERT_EQ(0, zyl_tls_ctx_options_override_default_trust_store_from_path(&options_, "/ca/dir", nullptr));
  EXPECT_EQ(-1, zyl_tls_ctx_options_override_default_trust_store_from_path(&options_, "/other", nullptr));
  EXPECT_STREQ("/ca/dir", zyl_string_c_str(options_.ca_path));
  const qtl_double::ConfigRecord r = Made();
  EXPECT_TRUE(r.trust_store_wiped);
  EXPECT_EQ("/ca/dir", r.ca_dir);
  EXPECT_EQ("", r.ca_file);
  EXPECT_EQ(std::vector<std::string>{kPem}, r.trusted_pems);  // the first override stays

  // A bad CA file stores nothing.
  zyl_tls_ctx_options_clean_up(&options_);
  zyl_tls_ctx_options_init_default_client(&options_, zyl_default_allocator());
  const std::string bad = io_test::TempDir() + "/bad.pem";
  FILE* f = fopen(bad.c_str(), "wb");
  fputs("not pem", f);
  fclose(f);
  EXPECT_EQ(-1, zyl_tls_ctx_options_override_default_trust_store_from_path(&options_, "/ca/dir", bad.c_str()));
  EXPECT_EQ(nullptr, options_.ca_path);
  EXPECT_EQ(nullptr, options_.ca_file.allocator);
}

TEST_F(TlsContextTest, OcspStaplingOnlyUsageErrorsAreTolerated) {
  qtl_double::TheScript().ocsp_error_type = 7;
  const qtl_double::ConfigRecord r = Made();
  EXPECT_FALSE(r.ocsp_checked);
  EXPECT_EQ(0, r.status_request_type);
  qtl_double::TheScript().ocsp_error_type = 5;
  ExpectRefused(ZYL_IO_TLS_CTX_ERROR);
}

TEST_F(TlsContextTest, VerifyPeerOffDisablesValidationOnClientsOnly) {
  zyl_tls_ctx_options_set_verify_peer(&options_, false);
  qtl_double::ConfigRecord r = Made();
  EXPECT_TRUE(r.x509_disabled);
  EXPECT_FALSE(r.ocsp_checked);
  r = Made(true);
  EXPECT_FALSE(r.x509_disabled);
  EXPECT_EQ(0, r.client_auth_type);
}

TEST_F(TlsContextTest, AlpnListsAndFragmentSizes) {
  const std::string long_name(128, 'a');
  const struct {
    std::string list;
    std::vector<std::string> names;  // empty: refused
  } cases[] = {
      {"h2", {"h2"}},
      {"h2;http/1.1", {"h2", "http/1.1"}},
      {"a;b;c;d", {"a", "b", "c", "d"}},
      {std::string(127, 'a'), {std::string(127, 'a')}},
      {"a;b;c;d;e", {}},
      {"", {}},
      {"h2;;http/1.1", {}},
      {"h2;", {}},
      {long_name, {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(0, zyl_tls_ctx_options_set_alpn_list(&options_, c.list.c_str()));
    if (c.names.empty()) {
      ExpectRefused(ZYL_IO_TLS_CTX_ERROR);
    } else {
      EXPECT_EQ(c.names, Made().protocols) << c.list;
    }
  }
  zyl_string_destroy(options_.alpn_list);
  options_.alpn_list = nullptr;
  const struct {
    size_t size;
    int code;
  } sizes[] = {{512, 1}, {1024, 2}, {2048, 3}, {4096, 4}, {16384, 0}, {1000, 0}};
  for (const auto& s : sizes) {
    options_.max_fragment_size = s.size;
    EXPECT_EQ(s.code, Made().max_fragment_code) << s.size;
  }
}

TEST_F(TlsContextTest, ConnectionOptionsCopiesAreIndependentAndHoldReferences) {
  zyl_tls_ctx* ctx = zyl_tls_client_ctx_new(zyl_default_allocator(), &options_);
  ASSERT_NE(nullptr, ctx);
  zyl_tls_connection_options a;
  zyl_tls_connection_options_init_from_ctx(&a, ctx);
  EXPECT_EQ(10000u, a.timeout_ms);
  zyl_byte_cursor name = zyl_byte_cursor_from_c_str("localhost");
  ASSERT_EQ(0, zyl_tls_connection_options_set_server_name(&a, zyl_default_allocator(), &name));
  ASSERT_EQ(0, zyl_tls_connection_options_set_alpn_list(&a, zyl_default_allocator(), "h2"));
  ASSERT_EQ(0, zyl_tls_connection_options_set_alpn_list(&a, zyl_default_allocator(), "h2;http/1.1"));
  zyl_tls_connection_options b;
  ASSERT_EQ(0, zyl_tls_connection_options_copy(&b, &a));
  EXPECT_NE(a.server_name, b.server_name);
  EXPECT_NE(a.alpn_list, b.alpn_list);
  EXPECT_STREQ("h2;http/1.1", zyl_string_c_str(b.alpn_list));
  EXPECT_EQ(ctx, b.ctx);
  zyl_tls_ctx_release(ctx);  // the creator's reference
  zyl_tls_connection_options_clean_up(&a);
  EXPECT_EQ(1, qtl_double::ConfigsAlive());  // b still holds the context
  EXPECT_STREQ("localhost", zyl_string_c_str(b.server_name));
  zyl_tls_connection_options_clean_up(&b);
  EXPECT_EQ(0, qtl_double::ConfigsAlive());
}

}  // namespace
