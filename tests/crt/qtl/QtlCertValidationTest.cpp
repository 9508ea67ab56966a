// Certificate chains and keys, the trust store and the validator of a
// peer's chain and stapled OCSP response, over a PKI made with openssl.
#include <gtest/gtest.h>

#include <openssl/ocsp.h>
#include <openssl/x509.h>

#include <cstring>

#include "QtlTlsTestSupport.h"
#include "tls/qtl_handshake_calls.h"

namespace {

using qtl_test::DerCertificates;
using qtl_test::FixedClock;
using qtl_test::ReadBytes;
using qtl_test::ReadText;
using qtl_test::WireChain;

const uint64_t kNs = 1000000000ULL;

// A failed load is recorded as a test failure, but the object is still returned, so the caller
// owns it and has to free it in either case.
qtl_cert_chain_and_key* LoadChain(const std::string& chain_pem, const std::string& key_pem) {
  qtl_cert_chain_and_key* ck = qtl_cert_chain_and_key_new();
  EXPECT_NE(ck, nullptr);
  EXPECT_EQ(qtl_cert_chain_and_key_load_pem(ck, chain_pem.c_str(), key_pem.c_str()), 0) << qtl_strerror_name(qtl_errno);
  return ck;
}

TEST(QtlCertChain, LoadsChainsOfEveryKeyType) {
  qtl_test::InitTls();
  const std::string chain = ReadText("leaf.pem") + ReadText("inter.pem") + ReadText("root.pem");
  qtl_cert_chain_and_key* ck = LoadChain(chain, ReadText("leaf.key"));
  uint32_t n = 0;
  ASSERT_EQ(qtl_cert_chain_get_length(ck, &n), 0);
  EXPECT_EQ(n, 3u);
  uint32_t expected_size = 0;
  // Each certificate counts with the 3-byte length that precedes it on the wire, so a 900-byte
  // certificate adds 903 to chain_size.
  for (const auto& der : DerCertificates(chain)) expected_size += static_cast<uint32_t>(der.size()) + 3;
  EXPECT_EQ(ck->cert_chain->chain_size, expected_size);
  EXPECT_EQ(qtl_cert_chain_and_key_get_pkey_type(ck), QTL_PKEY_TYPE_RSA);
  qtl_cert* cert = nullptr;
  // Indexes run from 0 to 2 here, so asking for 3, the length itself, is already past the end.
  EXPECT_QTL_ERROR(qtl_cert_chain_get_cert(ck, &cert, 3), QTL_ERR_NO_CERT_FOUND);
  ASSERT_EQ(qtl_cert_chain_get_cert(ck, &cert, 2), 0);
  const uint8_t* der = nullptr;
  uint32_t der_len = 0;
  ASSERT_EQ(qtl_cert_get_der(cert, &der, &der_len), 0);
  // Index 2 is the root because the PEM blocks keep the order in which they were joined above.
  EXPECT_EQ(std::vector<uint8_t>(der, der + der_len), DerCertificates(ReadText("root.pem"))[0]);
  EXPECT_EQ(qtl_cert_chain_and_key_free(ck), 0);

  struct {
    const char* name;
    qtl_pkey_type type;
  } types[] = {{"leafpss", QTL_PKEY_TYPE_RSA_PSS}, {"leafec", QTL_PKEY_TYPE_ECDSA}};
  for (const auto& t : types) {
    qtl_cert_chain_and_key* c = LoadChain(ReadText(std::string(t.name) + ".pem"), ReadText(std::string(t.name) + ".key"));
    EXPECT_EQ(qtl_cert_chain_and_key_get_pkey_type(c), t.type) << t.name;
    if (t.type == QTL_PKEY_TYPE_ECDSA) {
      // The curve is recorded on the certificate itself during loading, as an OpenSSL NID.
      EXPECT_EQ(c->cert_chain->head->ec_curve_nid, NID_X9_62_prime256v1);
    }
    qtl_cert_chain_and_key_free(c);
  }
}

TEST(QtlCertChain, RefusesBadInput) {
  qtl_test::InitTls();
  // The last two rows pair a sound certificate with another certificate's key, so parsing alone
  // can't catch them; the key has to be compared with the certificate.
  struct {
    std::string chain;
    std::string key;
    qtl_error error;
  } cases[] = {
      {ReadText("leaf.pem") + "trailing words", ReadText("leaf.key"), QTL_ERR_INVALID_PEM},
      {"no certificate at all", ReadText("leaf.key"), QTL_ERR_NO_CERTIFICATE_IN_PEM},
      {ReadText("leaf.pem"), ReadText("leafec.key"), QTL_ERR_KEY_MISMATCH},
      {ReadText("leaf.pem"), ReadText("wild.key"), QTL_ERR_KEY_MISMATCH},
  };
  for (const auto& c : cases) {
    qtl_cert_chain_and_key* ck = qtl_cert_chain_and_key_new();
    EXPECT_QTL_ERROR(qtl_cert_chain_and_key_load_pem(ck, c.chain.c_str(), c.key.c_str()), c.error);
    // An object whose load failed part way must still be freed, and freeing it has to succeed.
    EXPECT_EQ(qtl_cert_chain_and_key_free(ck), 0);
  }
  // A chain without its key loads for verification-only use.
  std::string pem = ReadText("leaf.pem");
  // The loader takes a non-const pointer and a length, hence the local, writable string instead of
  // a literal or a temporary.
  qtl_cert_chain_and_key* pub = qtl_cert_chain_and_key_new();
  EXPECT_QTL_OK(qtl_cert_chain_and_key_load_public_pem_bytes(pub, reinterpret_cast<uint8_t*>(&pem[0]),
                                                             static_cast<uint32_t>(pem.size())));
  qtl_cert_chain_and_key_free(pub);
}

TEST(QtlCertChain, NamesAreLowerCasedAndMatchedWithoutWildcards) {
  qtl_test::InitTls();
  // A wildcard is compared as plain text: wild matches the name "*.example.com" but not
  // a.example.com. The validator's host check differs, as HostNames accepts a.example.com for the
  // same certificate.
  struct {
    const char* cert;
    const char* name;
    int expected;
  } cases[] = {{"leaf", "www.example.com", 1}, {"leaf", "WWW.EXAMPLE.com", 1}, {"leaf", "localhost", 1},
               {"leaf", "example.com", 0},      {"dnscn", "cn.example.com", 0},  {"dnscn", "other.example.com", 1},
               {"cnonly", "cnonly.example.com", 1}, {"wild", "a.example.com", 0}, {"wild", "*.example.com", 1}};
  for (const auto& c : cases) {
    qtl_cert_chain_and_key* ck = LoadChain(ReadText(std::string(c.cert) + ".pem"), ReadText(std::string(c.cert) + ".key"));
    // The blob borrows the string literal through a const_cast, so the matcher has to lower-case a
    // copy; writing into the literal would be undefined behaviour.
    qtl_blob name{reinterpret_cast<uint8_t*>(const_cast<char*>(c.name)), static_cast<uint32_t>(strlen(c.name)), 0, 0};
    EXPECT_EQ(qtl_cert_chain_and_key_matches_dns_name(ck, &name), c.expected) << c.cert << " " << c.name;
    qtl_cert_chain_and_key_free(ck);
  }
  qtl_cert_chain_and_key* ck = LoadChain(ReadText("leaf.pem"), ReadText("leaf.key"));
  void* e = nullptr;
  // Looks at the stored form, not just at the match result: names are kept in lower case, so a
  // lookup only has to fold the name it is given. The entry is read before the chain that holds it
  // is freed.
  ASSERT_FALSE(qtl_failed(qtl_array_get(ck->san_names, 1, &e)));
  const qtl_blob* stored = static_cast<const qtl_blob*>(e);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stored->data), stored->size), "www.example.com");
  qtl_cert_chain_and_key_free(ck);
}

TEST(QtlCertChain, SendsTheCertificateList) {
  qtl_test::InitTls();
  const std::string chain = ReadText("leaf.pem") + ReadText("inter.pem");
  qtl_cert_chain_and_key* ck = LoadChain(chain, ReadText("leaf.key"));
  qtl_connection* conn = qtl_connection_new(QTL_SERVER);
  ASSERT_NE(conn, nullptr);
  const auto ders = DerCertificates(chain);
  for (uint8_t version : {QTL_TLS12, QTL_TLS13}) {
    // Set by hand, as no handshake runs here; the version decides whether entries get extension
    // blocks.
    conn->actual_protocol_version = version;
    qtl_stuffer out{};
    ASSERT_EQ(qtl_stuffer_growable_alloc(&out, 0), 0);
    ASSERT_EQ(qtl_send_cert_chain(conn, &out, ck), 0) << qtl_strerror_name(qtl_errno);
    // The expected list is built by hand: a 3-byte length and the DER for each certificate, plus,
    // for TLS 1.3, a 2-byte extension length of zero. The list's own 3-byte length is left out and
    // checked separately.
    std::vector<uint8_t> body;
    for (const auto& der : ders) {
      auto one = WireChain({der});
      body.insert(body.end(), one.begin(), one.end());
      if (version == QTL_TLS13) body.insert(body.end(), {0, 0});
    }
    ASSERT_EQ(qtl_stuffer_data_available(&out), body.size() + 3);
    const uint8_t* p = out.blob.data;
    // The list length is a 24-bit big-endian number that doesn't count its own three bytes: 0, 7,
    // 8 would mean 7 * 256 + 8 = 1800.
    EXPECT_EQ((p[0] << 16) | (p[1] << 8) | p[2], static_cast<int>(body.size()));
    EXPECT_EQ(std::vector<uint8_t>(p + 3, p + 3 + body.size()), body);
    qtl_stuffer_free(&out);
  }
  qtl_stuffer empty{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&empty, 0), 0);
  EXPECT_EQ(qtl_send_empty_cert_chain(&empty), 0);
  // An empty list is just the 3-byte length, with no entry after it.
  EXPECT_EQ(qtl_stuffer_data_available(&empty), 3u);
  qtl_stuffer_free(&empty);
  qtl_connection_free(conn);
  qtl_cert_chain_and_key_free(ck);
}

TEST(QtlCertChain, X509Extensions) {
  qtl_test::InitTls();
  qtl_cert_chain_and_key* ck = LoadChain(ReadText("ext.pem"), ReadText("ext.key"));
  qtl_cert* leaf = ck->cert_chain->head;
  uint32_t len = 0;
  // The extension is looked up by its object identifier, given as terminated dotted text and not
  // as DER.
  const uint8_t* bc = reinterpret_cast<const uint8_t*>("2.5.29.19");
  ASSERT_EQ(qtl_cert_get_x509_extension_value_length(leaf, bc, &len), 0);
  EXPECT_EQ(len, 2u);  // SEQUENCE {} : CA false is the default and left out
  uint8_t value[64];
  // Goes in as the room in value and comes back as the length written. One byte is too little for
  // the two-byte value, and cap is set again before each later call because it carries results
  // too.
  uint32_t cap = 1;
  bool critical = false;
  EXPECT_QTL_ERROR(qtl_cert_get_x509_extension_value(leaf, bc, value, &cap, &critical), QTL_ERR_INSUFFICIENT_MEM_SIZE);
  cap = sizeof(value);
  ASSERT_EQ(qtl_cert_get_x509_extension_value(leaf, bc, value, &cap, &critical), 0);
  EXPECT_TRUE(critical);
  // The bytes are the raw extension value: tag 0x30 for a SEQUENCE, then length 0.
  EXPECT_EQ(qtl_test::Hex(value, cap), "3000");
  EXPECT_QTL_ERROR(qtl_cert_get_x509_extension_value_length(leaf, reinterpret_cast<const uint8_t*>("1.2.3.9"), &len),
                   QTL_ERR_X509_EXTENSION_VALUE_NOT_FOUND);
  cap = sizeof(value);
  ASSERT_EQ(qtl_cert_get_x509_extension_value(leaf, reinterpret_cast<const uint8_t*>("1.2.3.4.5.6.7"), value, &cap,
                                              &critical),
            0);
  EXPECT_FALSE(critical);
  uint32_t utf8_len = 0;
  // Takes the DER value read just before, with cap now holding its length. The result counts only
  // the text, without the DER tag and length bytes: 9 for "hello ext".
  ASSERT_EQ(qtl_cert_get_utf8_string_from_extension_data_length(value, cap, &utf8_len), 0);
  EXPECT_EQ(utf8_len, 9u);
  uint8_t text[16];
  // Four bytes can't hold the nine of the text, and the call must refuse instead of cutting it
  // short.
  uint32_t text_len = 4;
  EXPECT_QTL_ERROR(qtl_cert_get_utf8_string_from_extension_data(value, cap, text, &text_len),
                   QTL_ERR_INSUFFICIENT_MEM_SIZE);
  text_len = sizeof(text);
  ASSERT_EQ(qtl_cert_get_utf8_string_from_extension_data(value, cap, text, &text_len), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), text_len), "hello ext");
  // Well-formed DER of another type: 0x30 is a SEQUENCE, not a UTF8String. With length 0 there is
  // no tag to look at, and the error is about the argument rather than the type.
  const uint8_t not_utf8[] = {0x30, 0x00};
  EXPECT_QTL_ERROR(qtl_cert_get_utf8_string_from_extension_data_length(not_utf8, 2, &utf8_len),
                   QTL_ERR_INVALID_X509_EXTENSION_TYPE);
  EXPECT_QTL_ERROR(qtl_cert_get_utf8_string_from_extension_data_length(not_utf8, 0, &utf8_len), QTL_ERR_SAFETY);
  qtl_cert_chain_and_key_free(ck);
}

// A client connection bound to a configuration that trusts the test root.
class QtlValidator : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    // The certificates start at the moment the PKI is made, which can be
    // well after the fixture was built on a loaded machine.
    qtl_test::Pki();
    // Time stands still at this value unless a test moves it. The configuration gets the address
    // of clock_, so a new now_ns takes effect without setting the clock again.
    clock_.now_ns = static_cast<uint64_t>(time(nullptr)) * kNs;
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr);
    // Clears whatever a new configuration trusts, so that root.pem is the only anchor and results
    // don't depend on the machine.
    ASSERT_EQ(qtl_config_wipe_trust_store(config_), 0);
    ASSERT_EQ(qtl_config_add_pem_to_trust_store(config_, ReadText("root.pem").c_str()), 0);
    ASSERT_EQ(qtl_config_set_wall_clock(config_, FixedClock::Read, &clock_), 0);
  }
  // The connection goes first because it was given config_ and may still refer to it.
  void TearDown() override {
    if (conn_ != nullptr) {
      EXPECT_EQ(qtl_connection_free(conn_), 0);
    }
    EXPECT_EQ(qtl_config_free(config_), 0);
  }
  // Replaces the connection, since a validator accepts a chain only once and each case needs a
  // fresh one. The configuration is shared by all of them and keeps earlier changes. A null
  // server_name leaves the name unset. The assertions here end only this helper, not the test that
  // calls it.
  void Connect(const char* server_name, uint8_t version = QTL_TLS12) {
    if (conn_ != nullptr) qtl_connection_free(conn_);
    conn_ = qtl_connection_new(QTL_CLIENT);
    ASSERT_NE(conn_, nullptr);
    if (server_name != nullptr) {
      ASSERT_EQ(qtl_set_server_name(conn_, server_name), 0);
    }
    ASSERT_EQ(qtl_connection_set_config(conn_, config_), 0) << qtl_strerror_name(qtl_errno);
    conn_->actual_protocol_version = version;
  }
  // Needs Connect first. The bytes are taken by value because the validator gets a writable
  // pointer, and qtl_errno is cleared so that a reported name belongs to this call. The key is
  // freed whether or not validation succeeded, and type_out is filled in both cases.
  int Validate(std::vector<uint8_t> wire, qtl_pkey_type* type_out = nullptr) {
    qtl_pkey key{};
    qtl_pkey_zero_init(&key);
    qtl_pkey_type type = QTL_PKEY_TYPE_UNKNOWN;
    qtl_errno = 0;
    int rc = qtl_x509_validator_validate_cert_chain(&conn_->x509_validator, conn_, wire.data(),
                                                    static_cast<uint32_t>(wire.size()), &type, &key);
    if (type_out != nullptr) *type_out = type;
    qtl_pkey_free(&key);
    return rc;
  }
  // Joins the named certificates in sending order, leaf first. The entries have no extension
  // blocks, so the result suits TLS 1.2; the TLS 1.3 test builds its own bytes.
  std::vector<uint8_t> Wire(const std::vector<std::string>& names) {
    std::string pem;
    for (const auto& n : names) pem += ReadText(n + ".pem");
    return WireChain(DerCertificates(pem));
  }

  FixedClock clock_{0};
  qtl_config* config_ = nullptr;
  qtl_connection* conn_ = nullptr;
};

TEST_F(QtlValidator, ValidChainsOfEveryKeyType) {
  struct {
    const char* leaf;
    qtl_pkey_type type;
  } cases[] = {{"leaf", QTL_PKEY_TYPE_RSA}, {"leafpss", QTL_PKEY_TYPE_RSA_PSS}, {"leafec", QTL_PKEY_TYPE_ECDSA}};
  for (const auto& c : cases) {
    Connect("localhost");
    qtl_pkey_type type = QTL_PKEY_TYPE_UNKNOWN;
    EXPECT_EQ(Validate(Wire({c.leaf, "inter"}), &type), 0) << c.leaf << " " << qtl_strerror_name(qtl_errno);
    EXPECT_EQ(type, c.type);
    EXPECT_TRUE(qtl_x509_validator_is_cert_chain_validated(&conn_->x509_validator));
    // A second validation is refused.
    EXPECT_QTL_ERROR(Validate(Wire({c.leaf, "inter"})), QTL_ERR_INVALID_CERT_STATE);
  }
  // The verified chain runs up to the anchor.
  qtl_cert_chain_and_key* peer = qtl_cert_chain_and_key_new();
  // Reads from the last connection of the loop, whose validated chain outlived the refused second
  // attempt. Two certificates were sent, but three come back because the root was added from the
  // trust store.
  ASSERT_EQ(qtl_connection_get_peer_cert_chain(conn_, peer), 0);
  uint32_t n = 0;
  qtl_cert_chain_get_length(peer, &n);
  EXPECT_EQ(n, 3u);
  // The target must be empty, and it still holds the chain from the first call.
  EXPECT_QTL_ERROR(qtl_connection_get_peer_cert_chain(conn_, peer), QTL_ERR_INVALID_ARGUMENT);
  qtl_cert_chain_and_key_free(peer);
}

TEST_F(QtlValidator, Tls13EntriesCarryExtensionBlocks) {
  Connect("localhost", QTL_TLS13);
  auto certs = DerCertificates(ReadText("leaf.pem") + ReadText("inter.pem"));
  std::vector<uint8_t> wire;
  for (const auto& c : certs) {
    auto one = WireChain({c});
    wire.insert(wire.end(), one.begin(), one.end());
    // A zero 2-byte length after each certificate is an empty extension block, which TLS 1.3
    // requires even when there is nothing to say.
    wire.insert(wire.end(), {0, 0});
  }
  EXPECT_EQ(Validate(wire), 0) << qtl_strerror_name(qtl_errno);
  // The first entry's block is processed: an SCT list there that we never
  // asked for is refused.
  wire.clear();
  for (size_t i = 0; i < certs.size(); i++) {
    auto one = WireChain({certs[i]});
    wire.insert(wire.end(), one.begin(), one.end());
    if (i == 0) {
      wire.insert(wire.end(), {0, 6, 0, 18, 0, 2, 0, 0});
    } else {
      wire.insert(wire.end(), {0, 0});
    }
  }
  EXPECT_NE(Validate(wire), 0);
}

TEST_F(QtlValidator, RefusedChains) {
  struct Case {
    const char* what;
    const char* server_name;
    std::vector<uint8_t> wire;
    uint64_t clock_s;
  };
  const uint64_t now = static_cast<uint64_t>(time(nullptr));
  // The malformed inputs each break another step of reading an entry: a length of 0, three bytes
  // that aren't a certificate, two bytes where a length needs three, and a length of 9 * 256 =
  // 2304 followed by a single byte.
  std::vector<uint8_t> zero_entry = {0, 0, 0};
  std::vector<uint8_t> garbage = {0, 0, 3, 1, 2, 3};
  std::vector<uint8_t> short_len = {0, 1};
  std::vector<uint8_t> too_long = {0, 9, 0, 1};
  // Whatever the cause, from a wrong date to a broken length, the validator reports the same
  // QTL_ERR_CERT_UNTRUSTED, so the error alone doesn't tell the rows apart.
  Case cases[] = {
      {"expired", "localhost", Wire({"leaf", "inter"}), now + 20ULL * 365 * 86400},
      {"not yet valid", "localhost", Wire({"leaf", "inter"}), 946684800},
      {"wrong host", "nothere.test", Wire({"leaf", "inter"}), now},
      {"unknown CA", "localhost", Wire({"strangerleaf", "stranger"}), now},
      {"eight certificates", "localhost",
       Wire({"deepleaf", "deep6", "deep5", "deep4", "deep3", "deep2", "deep1", "root"}), now},
      {"outside name constraints", "bad.other.test", Wire({"ncbad", "nc"}), now},
      {"entry of length 0", "localhost", zero_entry, now},
      {"not DER", "localhost", garbage, now},
      {"short length", "localhost", short_len, now},
      {"length past the end", "localhost", too_long, now},
      {"empty", "localhost", {}, now},
  };
  for (auto& c : cases) {
    // Set for each row, so that the shifted dates of the first two don't reach the others.
    clock_.now_ns = c.clock_s * kNs;
    Connect(c.server_name);
    EXPECT_QTL_ERROR(Validate(c.wire), QTL_ERR_CERT_UNTRUSTED);
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(qtl_x509_validator_is_cert_chain_validated(&conn_->x509_validator)) << c.what;
  }
  // Inside the constraints the same intermediate is fine; seven certificates
  // are within the default depth.
  clock_.now_ns = now * kNs;
  Connect("ok.allowed.test");
  EXPECT_EQ(Validate(Wire({"ncgood", "nc"})), 0) << qtl_strerror_name(qtl_errno);
  Connect("localhost");
  EXPECT_EQ(Validate(Wire({"deepleaf", "deep6", "deep5", "deep4", "deep3", "deep2", "deep1"})), 0)
      << qtl_strerror_name(qtl_errno);
  // A configured depth of 3 refuses the usual chain with its root sent along.
  ASSERT_EQ(qtl_config_set_max_cert_chain_depth(config_, 2), 0);
  Connect("localhost");
  EXPECT_QTL_ERROR(Validate(Wire({"leaf", "inter", "root"})), QTL_ERR_CERT_UNTRUSTED);
}

TEST_F(QtlValidator, HostNames) {
  struct {
    const char* cert;
    const char* server_name;
    bool ok;
  } cases[] = {
      {"leaf", "localhost", true},          {"leaf", "WWW.example.com", true},  {"leaf", "127.0.0.1", true},
      {"leaf", "127.0.0.2", false},         {"wild", "a.example.com", true},    {"wild", "a.b.example.com", false},
      {"wild", "example.com", false},       {"dnscn", "cn.example.com", false}, {"dnscn", "other.example.com", true},
      {"uri", "uri.example.com", true},     {"cnonly", "cnonly.example.com", true}, {"ipv6", "::1", true},
      {"ipv6", "v6", false},
  };
  for (const auto& c : cases) {
    Connect(c.server_name);
    const int rc = Validate(Wire({c.cert, "inter"}));
    EXPECT_EQ(rc == 0, c.ok) << c.cert << " for " << c.server_name << ": " << qtl_strerror_name(qtl_errno);
  }
  // Without a server name nothing matches.
  Connect(nullptr);
  EXPECT_QTL_ERROR(Validate(Wire({"leaf", "inter"})), QTL_ERR_CERT_UNTRUSTED);
}

TEST_F(QtlValidator, ValidationOffReadsSevenAndValidatesNothing) {
  ASSERT_EQ(qtl_config_disable_x509_verification(config_), 0);
  Connect("localhost");
  EXPECT_EQ(Validate(Wire({"deepleaf", "deep6", "deep5", "deep4", "deep3", "deep2", "deep1", "root"})), 0)
      << qtl_strerror_name(qtl_errno);
  // Eight certificates were sent and the call succeeded, but only the first seven were kept; the
  // surplus one is dropped instead of failing the call as it does with verification on.
  EXPECT_EQ(sk_X509_num(conn_->x509_validator.cert_chain_from_wire), 7);
  // Success here doesn't mean validated: the state never leaves its initial value, which is why
  // the peer's chain is refused just below.
  EXPECT_EQ(conn_->x509_validator.state, QTL_X509_INIT);
  qtl_cert_chain_and_key* peer = qtl_cert_chain_and_key_new();
  EXPECT_QTL_ERROR(qtl_connection_get_peer_cert_chain(conn_, peer), QTL_ERR_CERT_NOT_VALIDATED);
  qtl_cert_chain_and_key_free(peer);
  // One byte can't be an OCSP response, yet with verification off the call returns 0 and moves the
  // state on. QTL_X509_OCSP_VALIDATED therefore doesn't prove by itself that a response was
  // checked.
  const uint8_t junk[] = {1};
  EXPECT_EQ(qtl_x509_validator_validate_cert_stapled_ocsp_response(&conn_->x509_validator, conn_, junk, 1), 0);
  EXPECT_EQ(conn_->x509_validator.state, QTL_X509_OCSP_VALIDATED);
}

TEST_F(QtlValidator, StoreWithoutCertificatesRefusesEverything) {
  ASSERT_EQ(qtl_config_wipe_trust_store(config_), 0);
  Connect("localhost");
  EXPECT_QTL_ERROR(Validate({}), QTL_ERR_CERT_UNTRUSTED);
}

TEST_F(QtlValidator, IntermediateInACaFileAnchors) {
  ASSERT_EQ(qtl_config_wipe_trust_store(config_), 0);
  // Loading from a file also accepts chains that end at a trusted intermediate, so the leaf alone
  // validates although the store has no root.
  ASSERT_EQ(qtl_config_set_verification_ca_location(config_, qtl_test::PkiPath("inter.pem").c_str(), nullptr), 0);
  Connect("localhost");
  EXPECT_EQ(Validate(Wire({"leaf"})), 0) << qtl_strerror_name(qtl_errno);
  // Without partial chains (PEM added to an empty store) the same fails.
  ASSERT_EQ(qtl_config_wipe_trust_store(config_), 0);
  ASSERT_EQ(qtl_config_add_pem_to_trust_store(config_, ReadText("inter.pem").c_str()), 0);
  Connect("localhost");
  EXPECT_QTL_ERROR(Validate(Wire({"leaf"})), QTL_ERR_CERT_UNTRUSTED);
  // A CA directory with the root anchors the full chain.
  ASSERT_EQ(qtl_config_wipe_trust_store(config_), 0);
  // Either argument may be null: the first call gave only a file, this one only a directory.
  ASSERT_EQ(qtl_config_set_verification_ca_location(config_, nullptr, qtl_test::PkiPath("cadir").c_str()), 0);
  Connect("localhost");
  EXPECT_EQ(Validate(Wire({"leaf", "inter"})), 0) << qtl_strerror_name(qtl_errno);
}

// This-update of a response, in seconds since the epoch.
uint64_t ThisUpdate(const std::vector<uint8_t>& der) {
  // A separate pointer, because d2i_OCSP_RESPONSE moves it past the bytes it has read.
  const unsigned char* p = der.data();
  OCSP_RESPONSE* resp = d2i_OCSP_RESPONSE(nullptr, &p, static_cast<long>(der.size()));
  // get1 hands over a reference that must be freed, while the get0 results below are borrowed from
  // basic. The time is therefore converted before anything is freed.
  OCSP_BASICRESP* basic = OCSP_response_get1_basic(resp);
  OCSP_SINGLERESP* single = OCSP_resp_get0(basic, 0);
  ASN1_GENERALIZEDTIME* thisupd = nullptr;
  OCSP_single_get0_status(single, nullptr, nullptr, &thisupd, nullptr);
  struct tm tm {};
  ASN1_TIME_to_tm(thisupd, &tm);
  OCSP_BASICRESP_free(basic);
  OCSP_RESPONSE_free(resp);
  // timegm reads the fields as UTC; mktime would shift them by the local zone.
  return static_cast<uint64_t>(timegm(&tm));
}

TEST_F(QtlValidator, StapledOcspResponses) {
  const auto good = ReadBytes("ocsp_good.der");
  const uint64_t issued = ThisUpdate(good);
  // Offsets count from this-update. ocsp_nonext.der is accepted at 3000 seconds and expired at
  // 3700, so its age limit lies between the two, while ocsp_good.der has expired after two days.
  // leaf.pem is not an OCSP response at all and gives QTL_CERT_ERR_INVALID, unlike a well-formed
  // response that isn't trusted.
  struct {
    const char* file;
    int64_t offset_s;
    int expected;
  } cases[] = {
      {"ocsp_good.der", 600, QTL_CERT_OK},
      {"ocsp_revoked.der", 600, QTL_CERT_ERR_REVOKED},
      {"ocsp_good.der", 2 * 86400, QTL_CERT_ERR_EXPIRED},
      {"ocsp_nonext.der", 3000, QTL_CERT_OK},
      {"ocsp_nonext.der", 3700, QTL_CERT_ERR_EXPIRED},
      {"ocsp_untrusted.der", 600, QTL_CERT_ERR_UNTRUSTED},
      {"leaf.pem", 600, QTL_CERT_ERR_INVALID},
  };
  for (const auto& c : cases) {
    // Set before Validate, so the chain is checked at the shifted time as well and has to be valid
    // then too.
    clock_.now_ns = static_cast<uint64_t>(static_cast<int64_t>(issued) + c.offset_s) * kNs;
    Connect("localhost");
    ASSERT_EQ(qtl_config_set_check_stapled_ocsp_response(config_, 1), 0);
    auto response = ReadBytes(c.file);
    // A response can only be judged against a validated chain, so it is refused before one exists.
    // The refusal leaves the validator usable, as the chain is accepted right after.
    EXPECT_QTL_ERROR(qtl_x509_validator_validate_cert_stapled_ocsp_response(&conn_->x509_validator, conn_,
                                                                            response.data(),
                                                                            static_cast<uint32_t>(response.size())),
                     QTL_ERR_INVALID_CERT_STATE);
    ASSERT_EQ(Validate(Wire({"leaf", "inter"})), 0) << qtl_strerror_name(qtl_errno);
    // The return value is the verdict itself, so a test for zero or nonzero would lose the reason
    // for a refusal.
    EXPECT_EQ(qtl_x509_validator_validate_cert_stapled_ocsp_response(&conn_->x509_validator, conn_, response.data(),
                                                                     static_cast<uint32_t>(response.size())),
              c.expected)
        << c.file << " at +" << c.offset_s;
    // Only an accepted response moves the state on; each of the other verdicts leaves it short of
    // QTL_X509_OCSP_VALIDATED.
    EXPECT_EQ(conn_->x509_validator.state == QTL_X509_OCSP_VALIDATED, c.expected == QTL_CERT_OK);
  }
}

}  // namespace
