// The certificate, key-exchange, CertificateVerify, ChangeCipherSpec and
// Finished handlers on crafted message bodies: what each accepts and the
// error each refusal carries; and the library's TLS 1.3 switches.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QtlTlsTestSupport.h"
#include "crypto/qtl_tls13_key_schedule.h"
#include "tls/qtl_certificate.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_messages.h"
#include "tls/qtl_signature_scheme.h"
#include "tls/qtl_tls13.h"
#include "utils/qtl_safety.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qtl_test::DerCertificates;
using qtl_test::ReadText;

// Big-endian three-byte length, as TLS puts before certificate lists: 300 gives {0, 1, 44}. Bits
// above the low 24 are dropped.
Bytes U24(size_t n) { return {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}; }
// Joins the parts in the order given, so a message body can be written field by field with its
// lengths in front.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Fixture of the handler tests. Each test gets a fresh config that trusts the test root and holds
// the RSA leaf chain. Conn makes connections on that config, Load and Run put a body into
// handshake.io for a handler, and Written reads back what a sender left there. No records or
// network are involved.
class QtlMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    // Set again for each test, because Tls13Switches turns this process-wide flag off for a while
    // and disabling TLS 1.3 is refused without it.
    ASSERT_EQ(qtl_in_unit_test_set(true), 0);
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr);
    ASSERT_EQ(qtl_config_add_pem_to_trust_store(config_, ReadText("root.pem").c_str()), 0);
    // The leaf comes first and its issuer after it, the order in which a chain is sent.
    const std::string chain = ReadText("leaf.pem") + ReadText("inter.pem");
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(config_, chain.c_str(), ReadText("leaf.key").c_str()), 0);
    // Borrowed from config_. Tests lend it to connections as our_chain_and_key and never free it
    // themselves.
    chain_ = qtl_config_get_single_default_cert(config_);
    ASSERT_NE(chain_, nullptr);
  }
  void TearDown() override {
    // Connections go before the config that Conn gave them.
    for (qtl_connection* c : conns_) qtl_connection_free(c);
    qtl_config_free(config_);
  }
  // Makes a connection that looks as if its hellos were already exchanged. The checks are EXPECT,
  // not ASSERT, because ASSERT needs a function that returns void.
  qtl_connection* Conn(qtl_mode mode, uint8_t version, qtl_cipher_suite* suite) {
    qtl_connection* c = qtl_connection_new(mode);
    EXPECT_NE(c, nullptr);
    // Recorded before the setup calls, so TearDown frees the connection even when one of them
    // fails.
    conns_.push_back(c);
    EXPECT_EQ(qtl_connection_set_config(c, config_), 0);
    EXPECT_EQ(qtl_connection_set_cipher_preferences(c, "test_all"), 0);
    if (mode == QTL_CLIENT) {
      EXPECT_EQ(qtl_set_server_name(c, "localhost"), 0);
    }
    // Written straight into the connection in place of a negotiation, and last, after the config
    // and preferences. Tests that put in another config afterwards assign the version again.
    c->actual_protocol_version = version;
    c->secure.cipher_suite = suite;
    return c;
  }
  // Replaces the contents of handshake.io. Without the wipe, bytes left unread by an earlier
  // handler would come in front of the new body. An ASSERT that fails here ends only this helper,
  // not the calling test.
  static void Load(qtl_connection* c, const Bytes& body) {
    ASSERT_EQ(qtl_stuffer_wipe(&c->handshake.io), 0);
    ASSERT_EQ(qtl_stuffer_write_bytes(&c->handshake.io, body.data(), static_cast<uint32_t>(body.size())), 0);
  }
  // Copies the bytes between the read and write cursors without moving either, so the result stays
  // valid after the buffer is wiped or reused.
  static Bytes Written(qtl_connection* c) {
    const qtl_stuffer& io = c->handshake.io;
    return Bytes(io.blob.data + io.read_cursor, io.blob.data + io.write_cursor);
  }
  // The error of a handler on a body, or 0.
  static int32_t Run(int (*handler)(qtl_connection*), qtl_connection* c, const Bytes& body) {
    Load(c, body);
    // Cleared so that the code returned belongs to this call and not to an earlier failure on the
    // same thread.
    qtl_errno = QTL_ERR_OK;
    return handler(c) == 0 ? 0 : qtl_errno;
  }
  // The public key of the leaf certificate, as a peer keeps it.
  static void SetKey(qtl_pkey* key, const char* pem) {
    // Takes the first certificate of the file only. The local vector backs the blob, so it has to
    // live until parsing is over.
    Bytes der = DerCertificates(ReadText(pem))[0];
    qtl_blob blob{};
    ASSERT_EQ(qtl_blob_init(&blob, der.data(), static_cast<uint32_t>(der.size())), 0);
    // The parser finds the key type and the setup call below uses it, so the order is zero, parse,
    // set up.
    qtl_pkey_type type = QTL_PKEY_TYPE_UNKNOWN;
    ASSERT_EQ(qtl_pkey_zero_init(key), 0);
    ASSERT_EQ(qtl_asn1der_to_public_key_and_type(key, &type, &blob), 0);
    ASSERT_EQ(qtl_pkey_setup_for_type(key, type), 0);
  }
  static void SetServerKey(qtl_connection* c, const char* pem) { SetKey(&c->handshake_params.server_public_key, pem); }
  // Feeds raw text to the running handshake hashes in place of real messages. Signer and verifier
  // agree only if both were given the same bytes, so this comes before the handler that signs or
  // checks.
  static void AddToTranscript(qtl_connection* c, const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    qtl_blob data{};
    ASSERT_EQ(qtl_blob_init(&data, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    ASSERT_EQ(qtl_conn_update_handshake_hashes(c, &data), 0);
  }

  // Shared by the connections from Conn; a switch set on it in the middle of a test affects what
  // those connections send afterwards.
  qtl_config* config_ = nullptr;
  qtl_cert_chain_and_key* chain_ = nullptr;
  // Owns the connections. A test that frees one itself must first take it out of here, or TearDown
  // frees it a second time.
  std::vector<qtl_connection*> conns_;
};

TEST_F(QtlMessages, Tls13Switches) {
  // The accepted suites are checked at both ends, 0x1301 and 0x1305, and just outside them at
  // 0x1300 and 0x1306. The last row swaps the two bytes of the prefix, so a check that looks at
  // one byte alone would show.
  const struct {
    uint8_t iana[2];
    bool valid;
  } ciphers[] = {{{0x13, 0x01}, true}, {{0x13, 0x05}, true}, {{0x13, 0x00}, false},
                 {{0x13, 0x06}, false}, {{0x00, 0x13}, false}};
  for (const auto& c : ciphers) EXPECT_EQ(qtl_is_valid_tls13_cipher(c.iana), c.valid) << int(c.iana[1]);

  qtl_connection* conn = Conn(QTL_CLIENT, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256);
  // Compatibility mode needs TLS 1.3 and no QUIC. Each condition is broken on its own, which is
  // why quic_enabled goes back to 0 before the version changes.
  EXPECT_TRUE(qtl_is_middlebox_compat_enabled(conn));
  conn->quic_enabled = 1;
  EXPECT_FALSE(qtl_is_middlebox_compat_enabled(conn));
  conn->quic_enabled = 0;
  conn->actual_protocol_version = QTL_TLS12;
  EXPECT_FALSE(qtl_is_middlebox_compat_enabled(conn));

  ASSERT_EQ(qtl_enable_tls13(), 0);
  // Outside unit tests both disable and reset are refused. The two expectations after them show
  // that the refused calls changed nothing: TLS 1.3 is still the default and the highest version.
  ASSERT_EQ(qtl_in_unit_test_set(false), 0);
  EXPECT_EQ(qtl_disable_tls13(), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_NOT_IN_UNIT_TEST);
  EXPECT_EQ(qtl_reset_tls13(), -1);
  EXPECT_TRUE(qtl_use_default_tls13_config());
  EXPECT_EQ(qtl_highest_protocol_version, QTL_TLS13);
  // With the flag back on the same disable call succeeds, and the highest version falls to TLS
  // 1.2.
  ASSERT_EQ(qtl_in_unit_test_set(true), 0);
  ASSERT_EQ(qtl_disable_tls13(), 0);
  EXPECT_FALSE(qtl_use_default_tls13_config());
  EXPECT_EQ(qtl_highest_protocol_version, QTL_TLS12);
  // The setting is global, so it is put back here; otherwise tests that run later in this process
  // would start with TLS 1.3 off.
  ASSERT_EQ(qtl_reset_tls13(), 0);
  EXPECT_EQ(qtl_highest_protocol_version, QTL_TLS13);
}

// The signed content is 64 spaces, the 33-character context string, a zero byte and the transcript
// hash: 64 + 33 + 1 + 32 = 130 bytes with SHA-256.
TEST_F(QtlMessages, Tls13CertificateVerifyContentIsPrefixContextAndRunningTranscript) {
  qtl_connection* conn = Conn(QTL_SERVER, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256);
  uint8_t abc[] = {'a', 'b', 'c'};
  qtl_blob data{};
  ASSERT_EQ(qtl_blob_init(&data, abc, 3), 0);
  ASSERT_EQ(qtl_conn_update_handshake_hashes(conn, &data), 0);
  uint8_t sha[32];
  unsigned sha_len = 0;
  // The expected hash comes directly from OpenSSL over the same three bytes, independent of the
  // library's own transcript code.
  ASSERT_EQ(EVP_Digest(abc, 3, sha, &sha_len, EVP_sha256(), nullptr), 1);
  for (int round = 0; round < 2; ++round) {  // the transcript itself is not consumed
    qtl_stuffer content{};
    ASSERT_EQ(qtl_tls13_generate_unsigned_cert_verify_content(conn, &content, 0), 0);
    const Bytes got(content.blob.data, content.blob.data + content.write_cursor);
    // The generator allocates the stuffer's memory in each round, so it is released here, after
    // the bytes were copied to got.
    qtl_stuffer_free(&content);
    ASSERT_EQ(got.size(), 130u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 64), Bytes(64, 0x20));
    // The explicit length 34 takes in the literal's terminating zero, which is the separator byte
    // between context string and hash.
    EXPECT_EQ(std::string(got.begin() + 64, got.begin() + 98), std::string("TLS 1.3, server CertificateVerify", 34));
    EXPECT_EQ(Bytes(got.begin() + 98, got.end()), Bytes(sha, sha + 32));
  }
}

// Both signatures are made by the leaf's key over an empty transcript, so between them only the
// context string differs. That shows the receiver binds a signature to the side that sent it.
TEST_F(QtlMessages, Tls13CertificateVerifyChecksSignatureContextAndLength) {
  qtl_cipher_suite* suite = &qtl_tls13_aes_128_gcm_sha256;
  // The server's signature and one over the client's context by the same key.
  qtl_connection* server = Conn(QTL_SERVER, QTL_TLS13, suite);
  server->handshake_params.our_chain_and_key = chain_;
  server->handshake_params.conn_sig_scheme = &qtl_rsa_pss_rsae_sha256;
  // A null connection is refused by the return value alone; the error code stays as it was.
  qtl_errno = QTL_ERR_OK;
  EXPECT_EQ(qtl_tls13_cert_verify_send(nullptr), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_OK);
  ASSERT_EQ(qtl_tls13_cert_verify_send(server), 0);
  const Bytes good = Written(server);
  // A client connection that signs with the server's key. The signature is valid in itself, but it
  // covers the client context string, so a client expecting the server's must refuse it.
  qtl_connection* impostor = Conn(QTL_CLIENT, QTL_TLS13, suite);
  impostor->handshake_params.our_chain_and_key = chain_;
  impostor->handshake_params.client_cert_sig_scheme = &qtl_rsa_pss_rsae_sha256;
  ASSERT_EQ(qtl_tls13_cert_verify_send(impostor), 0);
  const Bytes client_context = Written(impostor);
  // Scheme, signature length, and the 256-byte signature of a 2048-bit RSA key.
  ASSERT_EQ(good.size(), 2u + 2u + 256u);

  // The third row announces 0x0100 = 256 signature bytes and brings three. The last row keeps the
  // length and signature and changes the scheme alone, so the refusal is about the scheme and
  // comes with its own error.
  const struct {
    const char* name;
    Bytes body;
    int32_t error;
  } cases[] = {
      {"server signature", good, 0},
      {"client context", client_context, QTL_ERR_VERIFY_SIGNATURE},
      {"length beyond the message", {0x08, 0x04, 0x01, 0x00, 1, 2, 3}, QTL_ERR_BAD_MESSAGE},
      {"scheme not offered", Cat({{0x08, 0x08}, Bytes(good.begin() + 2, good.end())}),
       QTL_ERR_INVALID_SIGNATURE_SCHEME},
  };
  for (const auto& c : cases) {
    // A new client for each case, so that a failed check leaves no state for the next one.
    qtl_connection* client = Conn(QTL_CLIENT, QTL_TLS13, suite);
    SetServerKey(client, "leaf.pem");
    const int32_t error = Run(qtl_tls13_cert_verify_recv, client, c.body);
    EXPECT_EQ(error, c.error) << c.name << " " << qtl_strerror_name(error);
  }
}

// Runs the same checks with and without the signature scheme field, which a CertificateVerify
// carries from TLS 1.2 on.
TEST_F(QtlMessages, ClientCertificateVerifyChecksTheTranscript) {
  qtl_cipher_suite* suite = &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
  for (const uint8_t version : {QTL_TLS12, QTL_TLS11}) {
    qtl_connection* client = Conn(QTL_CLIENT, version, suite);
    client->handshake_params.our_chain_and_key = chain_;
    client->handshake_params.client_cert_sig_scheme = &qtl_rsa_pkcs1_sha256;
    AddToTranscript(client, "hello certificate");
    ASSERT_EQ(qtl_client_cert_verify_send(client), 0) << qtl_strerror_name(qtl_errno);
    const Bytes good = Written(client);
    // Offset of the signature length: 2 after the scheme on TLS 1.2, 0 on TLS 1.1. The whole body
    // is therefore 260 or 258 bytes.
    const size_t scheme = version == QTL_TLS12 ? 2 : 0;
    ASSERT_EQ(good.size(), scheme + 2 + 256);
    Bytes flipped = good;
    flipped.back() ^= 1;
    Bytes long_length = good;
    // Changes the high byte of the length from 0x01 to 0x02, so 512 bytes are announced where 256
    // follow.
    long_length[scheme] = 0x02;
    Bytes unoffered = good;
    // TLS 1.1 has no scheme to change, so there this copy stays equal to the good body and the
    // case that uses it is skipped by tls12_only.
    if (version == QTL_TLS12) unoffered[0] = 0x08, unoffered[1] = 0x08;

    // The bodies are references to the vectors above, so the table must stay in the same scope. An
    // overlong length gives QTL_ERR_NULL here, while the TLS 1.3 handler reports the same fault as
    // QTL_ERR_BAD_MESSAGE.
    const struct {
      const char* name;
      const Bytes& body;
      const char* transcript;
      int32_t error;
      bool tls12_only;
    } cases[] = {
        {"as signed", good, "hello certificate", 0, false},
        {"other transcript", good, "hello certificatf", QTL_ERR_VERIFY_SIGNATURE, false},
        {"signature byte flipped", flipped, "hello certificate", QTL_ERR_VERIFY_SIGNATURE, false},
        {"length beyond the message", long_length, "hello certificate", QTL_ERR_NULL, false},
        {"scheme not offered", unoffered, "hello certificate", QTL_ERR_INVALID_SIGNATURE_SCHEME, true},
    };
    for (const auto& c : cases) {
      if (c.tls12_only && version != QTL_TLS12) continue;
      qtl_connection* server = Conn(QTL_SERVER, version, suite);
      // The client signed with the fixture's chain, so the server is given the key of that leaf as
      // if it had already read the client's Certificate.
      SetKey(&server->handshake_params.client_public_key, "leaf.pem");
      AddToTranscript(server, c.transcript);
      const int32_t error = Run(qtl_client_cert_verify_recv, server, c.body);
      EXPECT_EQ(error, c.error) << c.name << " " << int(version) << " " << qtl_strerror_name(error);
    }
  }
}

// Checks the order of refusals around a server's Certificate: lengths, then key type against the
// suite, then trust.
TEST_F(QtlMessages, ServerCertificateAndHelloDone) {
  // These hold the certificates with their own lengths but without the length of the whole list,
  // which each case adds and can thus get wrong on purpose.
  const Bytes rsa = qtl_test::WireChain(DerCertificates(ReadText("leaf.pem") + ReadText("inter.pem")));
  const Bytes ecdsa = qtl_test::WireChain(DerCertificates(ReadText("leafec.pem") + ReadText("inter.pem")));
  const Bytes stranger = qtl_test::WireChain(DerCertificates(ReadText("strangerleaf.pem")));
  qtl_cipher_suite* rsa_suite = &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
  // Lists of 0, 1 and 2 bytes cannot hold even the three-byte length of one certificate. The
  // overlong list announces one byte more than follows. The TLS 1.3 body starts with a one-byte
  // request context, which a server's Certificate must leave empty.
  const struct {
    const char* name;
    uint8_t version;
    Bytes body;
    int32_t error;
  } cases[] = {
      {"tls12 rsa chain", QTL_TLS12, Cat({U24(rsa.size()), rsa}), 0},
      {"list of 0 bytes", QTL_TLS12, {0, 0, 0}, QTL_ERR_BAD_MESSAGE},
      {"list of 1 byte", QTL_TLS12, {0, 0, 1, 0}, QTL_ERR_BAD_MESSAGE},
      {"list of 2 bytes", QTL_TLS12, {0, 0, 2, 0, 0}, QTL_ERR_BAD_MESSAGE},
      {"list longer than the message", QTL_TLS12, Cat({U24(rsa.size() + 1), rsa}), QTL_ERR_BAD_MESSAGE},
      {"ecdsa chain for an rsa suite", QTL_TLS12, Cat({U24(ecdsa.size()), ecdsa}), QTL_ERR_CERT_TYPE_UNSUPPORTED},
      {"untrusted chain", QTL_TLS12, Cat({U24(stranger.size()), stranger}), QTL_ERR_CERT_UNTRUSTED},
      {"tls13 request context", QTL_TLS13, Cat({{1, 0}, U24(rsa.size()), rsa}), QTL_ERR_BAD_MESSAGE},
  };
  for (const auto& c : cases) {
    qtl_connection* client = Conn(QTL_CLIENT, c.version, c.version == QTL_TLS13 ? &qtl_tls13_aes_128_gcm_sha256
                                                                                : rsa_suite);
    const int32_t error = Run(qtl_server_cert_recv, client, c.body);
    EXPECT_EQ(error, c.error) << c.name << " " << qtl_strerror_name(error);
    // The server's public key is kept only if the whole message was accepted; after a refusal the
    // connection holds none.
    EXPECT_EQ(client->handshake_params.server_public_key.pkey != nullptr, c.error == 0) << c.name;
  }
  // ServerHelloDone has no body, so an empty one passes and a single extra byte is an error.
  qtl_connection* client = Conn(QTL_CLIENT, QTL_TLS12, rsa_suite);
  EXPECT_EQ(Run(qtl_server_done_recv, client, {}), 0);
  EXPECT_EQ(Run(qtl_server_done_recv, client, {0}), QTL_ERR_BAD_MESSAGE);
}

TEST_F(QtlMessages, CertificateStatusIsWrittenOnlyWhenAskedAndStapled) {
  const Bytes ocsp = qtl_test::ReadBytes("ocsp_good.der");
  for (bool asked : {false, true}) {
    for (bool stapled : {false, true}) {
      // A chain of its own in each round, because the OCSP response is stored on the chain. On the
      // shared chain_ it would still be there in the rounds that must have none.
      qtl_cert_chain_and_key* chain = qtl_cert_chain_and_key_new();
      ASSERT_EQ(qtl_cert_chain_and_key_load_pem(chain, (ReadText("leaf.pem") + ReadText("inter.pem")).c_str(),
                                                ReadText("leaf.key").c_str()),
                0);
      if (stapled) {
        ASSERT_EQ(qtl_cert_chain_and_key_set_ocsp_data(chain, ocsp.data(), ocsp.size()), 0);
      }
      qtl_connection* server = Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
      server->handshake_params.our_chain_and_key = chain;
      server->status_type = asked ? QTL_STATUS_REQUEST_OCSP : QTL_STATUS_REQUEST_NONE;
      // Sending succeeds in all four combinations. When the client did not ask or nothing is
      // stapled, the handler simply writes no bytes.
      ASSERT_EQ(qtl_server_status_send(server), 0);
      const Bytes body = Written(server);
      if (asked && stapled) {
        // status_type 1, u24 length, the response.
        EXPECT_EQ(body, Cat({{1}, U24(ocsp.size()), ocsp}));
      } else {
        EXPECT_TRUE(body.empty()) << asked << stapled;
      }
      // Cleared before the chain is freed, since the connection lives on until TearDown and must
      // not keep a pointer to freed memory.
      server->handshake_params.our_chain_and_key = nullptr;
      qtl_cert_chain_and_key_free(chain);
    }
  }
}

TEST_F(QtlMessages, CertificateRequestForms) {
  // Bodies are a count and that many certificate types, then on TLS 1.2 a two-byte length with
  // schemes, then a two-byte length with authorities. In {2, 1, 64, 0, 2, 0x04, 0x01, 0, 0} that
  // is types 1 (RSA) and 64 (ECDSA), one scheme 0x0401 and no authorities. The TLS 1.3 row starts
  // with a request context of one byte, 7, which is refused.
  const struct {
    const char* name;
    uint8_t version;
    Bytes body;
    int32_t error;
  } cases[] = {
      {"dss only", QTL_TLS11, {1, 2, 0, 0}, QTL_ERR_CERT_TYPE_UNSUPPORTED},
      {"no types", QTL_TLS11, {0, 0, 0}, QTL_ERR_CERT_TYPE_UNSUPPORTED},
      {"ecdsa then rsa", QTL_TLS11, {2, 64, 1, 0, 0}, 0},
      {"authorities skipped", QTL_TLS11, {1, 1, 0, 5, 'a', 'b', 'c', 'd', 'e'}, 0},
      {"tls12 with schemes", QTL_TLS12, {2, 1, 64, 0, 2, 0x04, 0x01, 0, 0}, 0},
      {"tls13 request context", QTL_TLS13, {1, 7, 0, 0}, QTL_ERR_BAD_MESSAGE},
  };
  for (const auto& c : cases) {
    qtl_cipher_suite* suite =
        c.version == QTL_TLS13 ? &qtl_tls13_aes_128_gcm_sha256 : &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
    qtl_connection* client = Conn(QTL_CLIENT, c.version, suite);
    const int32_t error = Run(c.version == QTL_TLS13 ? qtl_tls13_cert_req_recv : qtl_cert_req_recv, client, c.body);
    EXPECT_EQ(error, c.error) << c.name << " " << qtl_strerror_name(error);
    // An accepted request is read to its end. This matters for the authorities, which are not used
    // but still have to be consumed.
    if (error == 0) {
      EXPECT_EQ(qtl_stuffer_data_available(&client->handshake.io), 0u) << c.name;
    }
  }
  // What the server asks for: two types (three with the DSS switch), its
  // schemes on TLS 1.2, no authorities.
  qtl_connection* server = Conn(QTL_SERVER, QTL_TLS11, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  ASSERT_EQ(qtl_cert_req_send(server), 0);
  EXPECT_EQ(Written(server), (Bytes{2, 1, 64, 0, 0}));
  // The switch sits on the shared config, so the first server had to send before it. SetUp makes a
  // new config for each test, so it does not reach other tests.
  ASSERT_EQ(qtl_config_enable_cert_req_dss_legacy_compat(config_), 0);
  qtl_connection* dss = Conn(QTL_SERVER, QTL_TLS11, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  ASSERT_EQ(qtl_cert_req_send(dss), 0);
  EXPECT_EQ(Written(dss), (Bytes{3, 1, 2, 64, 0, 0}));
}

// A TLS 1.2 client whose only certificate is ECDSA, asked by a server whose
// list holds no scheme that certificate can sign with (or no scheme at all),
// falls back to the ECDSA default, not to an RSA scheme.
TEST_F(QtlMessages, ClientDefaultSchemeFollowsItsCertificateKeyType) {
  qtl_config* ec = qtl_config_new();
  ASSERT_NE(ec, nullptr);
  ASSERT_EQ(qtl_config_add_cert_chain_and_key(ec, (ReadText("leafec.pem") + ReadText("inter.pem")).c_str(),
                                              ReadText("leafec.key").c_str()),
            0);
  // The first body offers only 0x0401, RSA with SHA-256, and the second has a scheme list of
  // length 0. Neither gives the ECDSA key something to sign with.
  const Bytes bodies[] = {{1, 64, 0, 2, 0x04, 0x01, 0, 0}, {1, 64, 0, 0, 0, 0}};
  for (const Bytes& body : bodies) {
    qtl_connection* client = Conn(QTL_CLIENT, QTL_TLS12, &qtl_ecdhe_ecdsa_with_aes_128_gcm_sha256);
    // Replaces the fixture's RSA config with the ECDSA one, after which version and suite are
    // assigned again.
    ASSERT_EQ(qtl_connection_set_config(client, ec), 0);
    client->actual_protocol_version = QTL_TLS12;
    client->secure.cipher_suite = &qtl_ecdhe_ecdsa_with_aes_128_gcm_sha256;
    ASSERT_EQ(Run(qtl_cert_req_recv, client, body), 0) << qtl_strerror_name(qtl_errno);
    EXPECT_EQ(client->handshake_params.client_cert_pkey_type, QTL_PKEY_TYPE_ECDSA);
    // SHA-1 with ECDSA is what TLS 1.2 prescribes for an ECDSA key when no scheme was agreed.
    EXPECT_EQ(client->handshake_params.client_cert_sig_scheme, &qtl_ecdsa_sha1);
    EXPECT_NE(client->handshake_params.our_chain_and_key, nullptr);
  }
  qtl_config_free(ec);
}

TEST_F(QtlMessages, ClientWithoutCertificateAnswersWithAnEmptyList) {
  // A config without a certificate chain, so the client has nothing to choose when asked.
  qtl_config* bare = qtl_config_new();
  ASSERT_NE(bare, nullptr);
  ASSERT_EQ(qtl_config_set_client_auth_type(bare, QTL_CERT_AUTH_OPTIONAL), 0);
  qtl_connection* client = Conn(QTL_CLIENT, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  ASSERT_EQ(qtl_connection_set_config(client, bare), 0);
  client->actual_protocol_version = QTL_TLS12;
  // Not having a certificate is no error when the request is read; it shows up as a null chain and
  // then as the empty list below.
  ASSERT_EQ(Run(qtl_cert_req_recv, client, {1, 1, 0, 2, 0x04, 0x01, 0, 0}), 0);
  EXPECT_EQ(client->handshake_params.our_chain_and_key, nullptr);
  // The buffer still belongs to the request just read; wiped, it holds nothing but the client's
  // answer.
  ASSERT_EQ(qtl_stuffer_wipe(&client->handshake.io), 0);
  ASSERT_EQ(qtl_client_cert_send(client), 0);
  // Three zero bytes are a list length of 0. Sending it also sets NO_CLIENT_CERT in the handshake
  // type, which records that no client certificate was sent.
  EXPECT_EQ(Written(client), (Bytes{0, 0, 0}));
  EXPECT_TRUE(qtl_handshake_type_check_flag(client, NO_CLIENT_CERT));
  // The server accepts the empty list only when authentication is optional.
  qtl_connection* server = Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  ASSERT_EQ(qtl_connection_set_client_auth_type(server, QTL_CERT_AUTH_REQUIRED), 0);
  EXPECT_EQ(Run(qtl_client_cert_recv, server, {0, 0, 0}), QTL_ERR_BAD_MESSAGE);
  ASSERT_EQ(qtl_connection_set_client_auth_type(server, QTL_CERT_AUTH_OPTIONAL), 0);
  EXPECT_EQ(Run(qtl_client_cert_recv, server, {0, 0, 0}), 0);
  // The client uses bare, so it has to go before that config does. Both connections leave conns_
  // first so that TearDown does not free them again.
  for (qtl_connection* c : {client, server}) {
    conns_.erase(std::find(conns_.begin(), conns_.end(), c));
    qtl_connection_free(c);
  }
  qtl_config_free(bare);
}

TEST_F(QtlMessages, ServerKeyExchangeSignatureChecks) {
  qtl_cipher_suite* suite = &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
  qtl_connection* server = Conn(QTL_SERVER, QTL_TLS12, suite);
  server->handshake_params.our_chain_and_key = chain_;
  server->handshake_params.conn_sig_scheme = &qtl_rsa_pkcs1_sha256;
  // X25519 has a fixed 32-byte public key, which makes the offsets used below constant.
  server->kex_params.server_ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
  // The signature covers both randoms along with the parameters, so they are filled with known,
  // different values that the clients below can copy.
  for (int i = 0; i < 32; ++i) {
    server->secure.client_random[i] = static_cast<uint8_t>(i);
    server->secure.server_random[i] = static_cast<uint8_t>(0x80 + i);
  }
  ASSERT_EQ(qtl_server_key_send(server), 0) << qtl_strerror_name(qtl_errno);
  const Bytes good = Written(server);
  // Curve type, curve, point length and point, scheme, signature length.
  ASSERT_GT(good.size(), 4u + 32u + 4u);
  // Curve type 1, curve 2, point length 1 and point 32 make 36 bytes. The scheme is then at 36 and
  // 37, the signature length at 38 and 39, and the signature starts at 40.
  const size_t params = 4 + 32;
  Bytes flipped = good;
  flipped.back() ^= 1;
  // An unchanged copy: in this case the body is good and the client's server_random is altered
  // instead.
  Bytes wrong_random = good;
  // Keeps the first 38 bytes, parameters and scheme, and ends with a signature length of 0.
  Bytes empty_signature(good.begin(), good.begin() + params + 2);
  empty_signature.insert(empty_signature.end(), {0, 0});
  Bytes long_length = good;
  // Turns the length 0x0100 into 0x0200, 512 bytes where 256 follow.
  long_length[params + 2] = 0x02;
  Bytes unoffered = good;
  unoffered[params] = 0x08;
  unoffered[params + 1] = 0x08;
  // A signature that does not verify is reported here as QTL_ERR_BAD_MESSAGE, unlike in the
  // CertificateVerify handlers, which give QTL_ERR_VERIFY_SIGNATURE.
  const struct {
    const char* name;
    const Bytes& body;
    bool same_randoms;
    int32_t error;
  } cases[] = {
      {"as signed", good, true, 0},
      {"signature byte flipped", flipped, true, QTL_ERR_BAD_MESSAGE},
      {"other randoms", wrong_random, false, QTL_ERR_BAD_MESSAGE},
      {"empty signature", empty_signature, true, QTL_ERR_SAFETY},
      {"length beyond the message", long_length, true, QTL_ERR_NULL},
      {"scheme not offered", unoffered, true, QTL_ERR_INVALID_SIGNATURE_SCHEME},
  };
  for (const auto& c : cases) {
    qtl_connection* client = Conn(QTL_CLIENT, QTL_TLS12, suite);
    SetServerKey(client, "leaf.pem");
    // The client needs the same randoms as the signer, or even the unaltered body would fail. The
    // case with other randoms changes a single bit afterwards.
    memcpy(client->secure.client_random, server->secure.client_random, 32);
    memcpy(client->secure.server_random, server->secure.server_random, 32);
    if (!c.same_randoms) client->secure.server_random[0] ^= 1;
    const int32_t error = Run(qtl_server_key_recv, client, c.body);
    EXPECT_EQ(error, c.error) << c.name << " " << qtl_strerror_name(error);
    // Parameters are taken only once the signature verified.
    EXPECT_EQ(client->kex_params.server_ecc_params.negotiated_curve != nullptr, c.error == 0) << c.name;
  }
}

TEST_F(QtlMessages, HybridKeyExchangeParametersAndSharedSecret) {
  qtl_cipher_suite* suite = &qtl_ecdhe_kyber_rsa_with_aes_256_gcm_sha384;
  qtl_connection* server = Conn(QTL_SERVER, QTL_TLS12, suite);
  // Replaces the preferences set by Conn with a policy for hybrid suites; the clients below are
  // given the same one.
  ASSERT_EQ(qtl_connection_set_cipher_preferences(server, "PQ-TLS-1-0-2020-12"), 0);
  server->handshake_params.our_chain_and_key = chain_;
  server->handshake_params.conn_sig_scheme = &qtl_rsa_pkcs1_sha256;
  server->kex_params.server_ecc_params.negotiated_curve = &qtl_ecc_curve_secp256r1;
  server->kex_params.kem_params.kem = &qtl_kyber_512_r2;
  ASSERT_EQ(qtl_server_key_send(server), 0) << qtl_strerror_name(qtl_errno);
  const Bytes signed_body = Written(server);
  // Each part starts with four bytes. For ECDHE these are curve type, curve and point length
  // before a 65-byte uncompressed P-256 point; for the KEM they are its id and the key length,
  // both two bytes, before the public key.
  const size_t ecdhe = 4 + 65;
  const size_t kem = 4 + qtl_kyber_512_r2.public_key_length;
  ASSERT_GT(signed_body.size(), ecdhe + kem);
  const Bytes ecdhe_params(signed_body.begin(), signed_body.begin() + ecdhe);
  const Bytes kem_key(signed_body.begin() + ecdhe + 4, signed_body.begin() + ecdhe + kem);
  // Builds the KEM header from the length of the key it is given. The body with the short key is
  // thus consistent in itself, and its refusal comes from comparing with the length the KEM
  // requires, not from running out of bytes.
  auto kem_part = [](uint16_t id, const Bytes& key) {
    return Bytes{uint8_t(id >> 8), uint8_t(id), uint8_t(key.size() >> 8), uint8_t(key.size())};
  };
  const Bytes short_key(kem_key.begin(), kem_key.end() - 1);
  const struct {
    const char* name;
    Bytes body;
    int32_t error;
  } cases[] = {
      {"as sent", Cat({ecdhe_params, kem_part(qtl_kyber_512_r2.kem_extension_id, kem_key), kem_key}), 0},
      {"key one byte short", Cat({ecdhe_params, kem_part(qtl_kyber_512_r2.kem_extension_id, short_key), short_key}),
       QTL_ERR_BAD_MESSAGE},
      {"kem not for this suite", Cat({ecdhe_params, kem_part(qtl_bike1_l1_r1.kem_extension_id, kem_key), kem_key}),
       QTL_ERR_KEM_UNSUPPORTED_PARAMS},
  };
  // Readers and appliers as the handler runs them once the signature held.
  for (const auto& c : cases) {
    qtl_connection* client = Conn(QTL_CLIENT, QTL_TLS12, suite);
    ASSERT_EQ(qtl_connection_set_cipher_preferences(client, "PQ-TLS-1-0-2020-12"), 0);
    Load(client, c.body);
    qtl_blob data_to_verify{};
    qtl_kex_raw_server_data raw{};
    // Reading succeeds for all three bodies, since it only splits the message. A wrong key length
    // or KEM is found by the parse step.
    ASSERT_EQ(qtl_hybrid_server_key_recv_read_data(client, &data_to_verify, &raw), 0) << c.name;
    // These bodies end before the signature, so the data to verify is the whole body, ECDHE and
    // KEM parts together.
    EXPECT_EQ(data_to_verify.size, c.body.size()) << c.name;
    qtl_errno = QTL_ERR_OK;
    const int32_t error = qtl_hybrid_server_key_recv_parse_data(client, &raw) == 0 ? 0 : qtl_errno;
    EXPECT_EQ(error, c.error) << c.name << " " << qtl_strerror_name(error);
  }

  // The whole message through the client's handler, then both sides' shares.
  qtl_connection* client = Conn(QTL_CLIENT, QTL_TLS12, suite);
  ASSERT_EQ(qtl_connection_set_cipher_preferences(client, "PQ-TLS-1-0-2020-12"), 0);
  SetServerKey(client, "leaf.pem");
  memcpy(client->secure.client_random, server->secure.client_random, 32);
  memcpy(client->secure.server_random, server->secure.server_random, 32);
  ASSERT_EQ(Run(qtl_server_key_recv, client, signed_body), 0);
  EXPECT_EQ(client->kex_params.kem_params.kem, &qtl_kyber_512_r2);
  // Drops the server's message so that the client's own message can be read back alone.
  ASSERT_EQ(qtl_stuffer_wipe(&client->handshake.io), 0);
  qtl_blob client_secret{};
  ASSERT_EQ(qtl_hybrid_client_key_send(client, &client_secret), 0) << qtl_strerror_name(qtl_errno);
  const Bytes message = Written(client);
  // Point length 1 and point 65, then ciphertext length 2 and the KEM ciphertext.
  EXPECT_EQ(message.size(), 1u + 65u + 2u + qtl_kyber_512_r2.ciphertext_length);
  // Both sides keep the complete ClientKeyExchange, with its length fields, as
  // kex_client_key_message.
  EXPECT_EQ(client->kex_client_key_message.size, message.size());
  // This has to be the connection that sent the parameters, as it holds the private halves that
  // match them.
  Load(server, message);
  qtl_blob server_secret{};
  ASSERT_EQ(qtl_hybrid_client_key_recv(server, &server_secret), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(server->kex_client_key_message.size, message.size());
  // ECDHE secret (32 bytes on P-256) then the KEM's.
  ASSERT_EQ(client_secret.size, 32u + qtl_kyber_512_r2.shared_secret_key_length);
  EXPECT_EQ(Bytes(client_secret.data, client_secret.data + client_secret.size),
            Bytes(server_secret.data, server_secret.data + server_secret.size));
  // The secrets were allocated for the caller, so the test frees them and not the connections.
  qtl_free(&client_secret);
  qtl_free(&server_secret);
}

TEST_F(QtlMessages, RsaPremasterFailuresShowOnlyAtTheClientFinished) {
  // A wrong version or a failed decryption returns success and only sets rsa_failed. The version
  // bytes are compared with the client's hello version, except after an SSLv2 hello, where the
  // announced client_protocol_version counts: {3, 1} passes there and fails for a TLS 1.2 hello. A
  // plaintext of the wrong size is an error at once and leaves the flag alone.
  const struct {
    const char* name;
    uint8_t hello_version;
    uint8_t client_version;
    uint8_t premaster[2];
    bool decrypt_failed;
    uint32_t size;
    int32_t error;
    bool rsa_failed;
  } cases[] = {
      {"right version", QTL_TLS12, QTL_TLS12, {3, 3}, false, 48, 0, false},
      {"wrong version", QTL_TLS12, QTL_TLS12, {3, 1}, false, 48, 0, true},
      {"decryption failed", QTL_TLS12, QTL_TLS12, {3, 3}, true, 48, 0, true},
      {"sslv2 hello announces tls1.0", QTL_SSLV2, QTL_TLS10, {3, 1}, false, 48, 0, false},
      {"short plaintext", QTL_TLS12, QTL_TLS12, {3, 3}, false, 47, QTL_ERR_SIZE_MISMATCH, false},
  };
  for (const auto& c : cases) {
    qtl_connection* server = Conn(QTL_SERVER, QTL_TLS12, &qtl_rsa_with_aes_128_gcm_sha256);
    server->client_hello_version = c.hello_version;
    server->client_protocol_version = c.client_version;
    // The two version bytes are followed by 46 zeros. The blob over it takes c.size bytes, so 47
    // cuts off the last one.
    uint8_t plain[48] = {c.premaster[0], c.premaster[1]};
    qtl_blob blob{};
    ASSERT_EQ(qtl_blob_init(&blob, plain, c.size), 0);
    qtl_errno = QTL_ERR_OK;
    const int32_t error = qtl_rsa_client_key_recv_complete(server, c.decrypt_failed, &blob) == 0 ? 0 : qtl_errno;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(server->handshake.rsa_failed, c.rsa_failed ? 1u : 0u) << c.name;
    // A Finished whose bytes match still fails after a failed check.
    memset(server->handshake.client_finished, 0x5a, 12);
    EXPECT_EQ(Run(qtl_client_finished_recv, server, Bytes(12, 0x5a)), c.rsa_failed ? QTL_ERR_BAD_MESSAGE : 0)
        << c.name;
  }
  // Length prefixes of the encrypted premaster.
  qtl_connection* server = Conn(QTL_SERVER, QTL_TLS12, &qtl_rsa_with_aes_128_gcm_sha256);
  server->handshake_params.our_chain_and_key = chain_;
  qtl_blob shared{};
  // The prefix announces 256 bytes of ciphertext and three follow.
  Load(server, {0x01, 0x00, 1, 2, 3});
  EXPECT_EQ(qtl_rsa_client_key_recv(server, &shared), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_MESSAGE);
  // A ciphertext of length 0 is refused as well, with a different error.
  Load(server, {0x00, 0x00});
  EXPECT_EQ(qtl_rsa_client_key_recv(server, &shared), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_SAFETY);
  // SSLv3 carries the ciphertext without a prefix, later versions with one;
  // the server reads it back to the client's premaster.
  for (uint8_t version : {QTL_SSLV3, QTL_TLS12}) {
    qtl_connection* client = Conn(QTL_CLIENT, version, &qtl_rsa_with_aes_128_gcm_sha256);
    client->client_hello_version = version;
    SetServerKey(client, "leaf.pem");
    qtl_blob secret{};
    ASSERT_EQ(qtl_rsa_client_key_send(client, &secret), 0) << qtl_strerror_name(qtl_errno);
    const Bytes body = Written(client);
    // 256 bytes of RSA-2048 ciphertext, plus the two-byte length on TLS 1.2.
    EXPECT_EQ(body.size(), version == QTL_SSLV3 ? 256u : 258u);
    EXPECT_EQ(client->secure.rsa_premaster_secret[0], 3);
    // The last decimal digit of the version constant is the protocol's minor number, 3 for TLS
    // 1.2, and the major number is 3 in both rounds.
    EXPECT_EQ(client->secure.rsa_premaster_secret[1], version % 10);
    qtl_connection* peer = Conn(QTL_SERVER, version, &qtl_rsa_with_aes_128_gcm_sha256);
    // The premaster's version bytes are checked against this field, so it has to match what the
    // client sent.
    peer->client_hello_version = version;
    peer->handshake_params.our_chain_and_key = chain_;
    Load(peer, body);
    qtl_blob received{};
    ASSERT_EQ(qtl_rsa_client_key_recv(peer, &received), 0);
    // The return value cannot show a failed decryption, which also counts as success, so the flag
    // is checked too.
    EXPECT_EQ(peer->handshake.rsa_failed, 0u);
    EXPECT_EQ(0, memcmp(peer->secure.rsa_premaster_secret, client->secure.rsa_premaster_secret, 48));
  }
}

TEST_F(QtlMessages, ChangeCipherSpecAndFinished) {
  // CCS byte.
  qtl_connection* conn = Conn(QTL_CLIENT, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256);
  EXPECT_EQ(Run(qtl_basic_ccs_recv, conn, {1}), 0);
  EXPECT_EQ(Run(qtl_basic_ccs_recv, conn, {2}), QTL_ERR_BAD_MESSAGE);
  qtl_connection* tls12 = Conn(QTL_CLIENT, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  EXPECT_EQ(Run(qtl_server_ccs_recv, tls12, {2}), QTL_ERR_BAD_MESSAGE);
  // Alert bytes that came in pieces before the peer's CCS are dropped.
  ASSERT_EQ(qtl_stuffer_write_uint8(&tls12->alert_in, 2), 0);
  EXPECT_EQ(Run(qtl_server_ccs_recv, tls12, {1}), 0);
  EXPECT_EQ(qtl_stuffer_data_available(&tls12->alert_in), 0u);
  // An accepted ChangeCipherSpec moves the client to the negotiated parameters for what the server
  // sends next.
  EXPECT_EQ(tls12->server, &tls12->secure);

  // SSLv3 verify data: all 36 bytes count.
  qtl_connection* ssl = Conn(QTL_CLIENT, QTL_SSLV3, &qtl_rsa_with_aes_128_gcm_sha256);
  memset(ssl->handshake.server_finished, 0x11, 36);
  Bytes verify(36, 0x11);
  EXPECT_EQ(Run(qtl_server_finished_recv, ssl, verify), 0);
  // Changing the last of the 36 bytes shows that the comparison runs to the end and does not stop
  // at the 12 bytes of later versions.
  verify[35] ^= 1;
  EXPECT_EQ(Run(qtl_server_finished_recv, ssl, verify), QTL_ERR_BAD_MESSAGE);
  EXPECT_EQ(Run(qtl_server_finished_recv, ssl, Bytes(12, 0x11)), QTL_ERR_NULL);

  // TLS 1.3 with SHA-384: the server's MAC, and the length and byte checks.
  // The MAC is HMAC-SHA384 under the finished key (48 bytes 0x42) of the
  // transcript's hash, computed outside with OpenSSL's tools:
  //   printf '%s' "$transcript" | openssl dgst -sha384 -binary > th
  //   openssl mac -digest SHA384 -macopt hexkey:4242...42 -in th HMAC
  const std::string transcript = "ClientHello ServerHello EncryptedExtensions Certificate CertificateVerify";
  const char kExpectedMac[] =
      "b05725e9afe68645b51b95f07e1184e0f40f8483a8455e1d908e14bc196135ee50364b826b504fb39cf607f48967ce2d";
  qtl_connection* server = Conn(QTL_SERVER, QTL_TLS13, &qtl_tls13_aes_256_gcm_sha384);
  // In TLS 1.3 this field holds the key for the MAC, 48 bytes for SHA-384, and not the expected
  // verify data as in the older versions above.
  memset(server->handshake.server_finished, 0x42, 48);
  // Must precede the send, since the MAC is taken over the transcript hash as it stands at that
  // moment.
  AddToTranscript(server, transcript);
  ASSERT_EQ(qtl_tls13_server_finished_send(server), 0);
  const Bytes mac = Written(server);
  ASSERT_EQ(mac.size(), 48u);
  EXPECT_EQ(qtl_test::Hex(mac.data(), mac.size()), kExpectedMac);
  Bytes wrong = mac;
  wrong[0] ^= 1;
  // The first row feeds the server's own MAC to a client with the same key and transcript. A MAC
  // one byte short and an empty body are both refused, but with different errors.
  const struct {
    const char* name;
    Bytes body;
    int32_t error;
  } cases[] = {
      {"server MAC", mac, 0},
      {"47 bytes", Bytes(mac.begin(), mac.end() - 1), QTL_ERR_SAFETY},
      {"48 wrong bytes", wrong, QTL_ERR_BAD_MESSAGE},
      {"empty", {}, QTL_ERR_BAD_MESSAGE},
  };
  for (const auto& c : cases) {
    qtl_connection* client = Conn(QTL_CLIENT, QTL_TLS13, &qtl_tls13_aes_256_gcm_sha384);
    memset(client->handshake.server_finished, 0x42, 48);
    AddToTranscript(client, transcript);
    EXPECT_EQ(Run(qtl_tls13_server_finished_recv, client, c.body), c.error) << c.name;
  }
  // Another transcript, another MAC: the one sent no longer passes.
  qtl_connection* other = Conn(QTL_CLIENT, QTL_TLS13, &qtl_tls13_aes_256_gcm_sha384);
  // The same key as before, so the one extra character in the transcript is what makes the MAC
  // differ.
  memset(other->handshake.server_finished, 0x42, 48);
  AddToTranscript(other, transcript + ".");
  EXPECT_EQ(Run(qtl_tls13_server_finished_recv, other, mac), QTL_ERR_BAD_MESSAGE);
  // The TLS 1.3 handler refuses a TLS 1.2 connection, whatever the body.
  qtl_connection* old = Conn(QTL_CLIENT, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  EXPECT_EQ(Run(qtl_tls13_server_finished_recv, old, mac), QTL_ERR_SAFETY);
}

// A transcript that stands for the trace's messages through CertificateVerify:
// a copy of it digests to the trace's transcript hash. The state it is copied
// into keeps its own contexts, which qtl_hash_free releases as usual.
const uint8_t kTraceTranscriptHash[32] = {
    0xed, 0xb7, 0x72, 0x5f, 0xa7, 0xa3, 0x47, 0x3b, 0x03, 0x1e, 0xc8, 0xef, 0x65, 0xa2, 0x48, 0x54,
    0x93, 0x90, 0x01, 0x38, 0xa2, 0xb9, 0x12, 0x91, 0x40, 0x7d, 0x79, 0x51, 0xa0, 0x61, 0x10, 0xed};
// Answers with the fixed hash whatever was hashed before. Another algorithm or output size fails,
// so a caller that asks for the wrong hash cannot pass by accident.
int TraceDigest(qtl_hash_state* state, void* out, uint32_t size) {
  if (state->alg != QTL_HASH_SHA256 || size != sizeof(kTraceTranscriptHash)) return -1;
  memcpy(out, kTraceTranscriptHash, size);
  return 0;
}
// Declared ahead because the table below names this function and the function points back to the
// table.
int TraceCopy(qtl_hash_state* to, qtl_hash_state* from);
// Only digest and copy are filled in, which is all the Finished MAC needs from a transcript. The
// other entries are null, so a state with this table cannot be used for other hash operations.
const qtl_hash kTraceTranscript = {nullptr, nullptr, nullptr, nullptr, TraceDigest, TraceCopy, nullptr, nullptr};
int TraceCopy(qtl_hash_state* to, qtl_hash_state* from) {
  // Points the copy at the table as well, so that digesting the copy also ends in TraceDigest.
  to->hash_impl = &kTraceTranscript;
  to->alg = from->alg;
  return 0;
}

// RFC 8448's simple 1-RTT trace (section 3): the server's finished key from
// its handshake traffic secret, and its Finished verify data, the HMAC under
// that key of the transcript hash through CertificateVerify, computed by the
// Finished MAC itself. The values chain from the trace's handshake secret (the
// key schedule test's) and were checked again with
//   openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt mode:EXPAND_ONLY
//     -kdfopt hexkey:<secret> -kdfopt hexinfo:00200e746c7331332066696e697368656400 HKDF
//   openssl mac -digest SHA256 -macopt hexkey:<finished key> -in <hash> HMAC
TEST_F(QtlMessages, Tls13FinishedOfTheSimpleOneRttTrace) {
  Bytes secret = qtl_test::FromHex("b6718aec4baa835f692d371ec253a095c1ca29ddc245f6ae7c9eab0384ac8ddc");
  qtl_tls13_keys keys{};
  // The HMAC chosen here fixes the hash for both steps below: deriving the finished key and
  // computing the MAC.
  ASSERT_EQ(qtl_tls13_keys_init(&keys, QTL_HMAC_SHA256), 0);
  uint8_t key_bytes[32] = {0}, verify_bytes[32] = {0};
  qtl_blob secret_blob = qtl_test::BlobOf(secret);
  qtl_blob key{}, verify{};
  ASSERT_EQ(qtl_blob_init(&key, key_bytes, sizeof(key_bytes)), 0);
  ASSERT_EQ(qtl_blob_init(&verify, verify_bytes, sizeof(verify_bytes)), 0);
  // Checked on its own before it is used as the MAC key, so a mismatch shows which of the two
  // steps is wrong.
  ASSERT_EQ(qtl_tls13_derive_finished_key(&keys, &secret_blob, &key), 0);
  EXPECT_EQ(qtl_test::Hex(key_bytes, 32), "008d3b66f816ea559f96b537e885c31fc068bf492c652f01f288a1d8cdc19fc8");
  // Set up by hand without initialising a hash; the table and the algorithm are all that TraceCopy
  // and TraceDigest look at.
  qtl_hash_state transcript{};
  transcript.hash_impl = &kTraceTranscript;
  transcript.alg = QTL_HASH_SHA256;
  ASSERT_EQ(qtl_tls13_calculate_finished_mac(&keys, &key, &transcript, &verify), 0);
  EXPECT_EQ(qtl_test::Hex(verify_bytes, 32), "9b9b141d906337fbd2cbdce71df4deda4ab42c309572cb7fffee5454b78f0718");
  EXPECT_EQ(qtl_tls13_keys_free(&keys), 0);
}

}  // namespace
