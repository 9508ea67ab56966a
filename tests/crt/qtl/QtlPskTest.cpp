// Pre-shared keys: the PSK objects and list, choosing an offered identity,
// binders (RFC 8448's resumed 0-RTT handshake), the negotiated identity and
// keying-material validity, and a PSK handshake whose binder does not verify.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QtlHelloTestSupport.h"
#include "QtlTlsTestSupport.h"
#include "crypto/qtl_tls13_key_schedule.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_psk.h"
#include "tls/qtl_resumption_calls.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kSecond = 1000000000ULL;

Bytes Blob(const qtl_blob& b) { return Bytes(b.data, b.data + b.size); }

Bytes Hex(const char* hex) {
  Bytes out;
  for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  }
  return out;
}

qtl_blob View(Bytes& b) { return qtl_blob{b.data(), static_cast<uint32_t>(b.size()), 0, 0}; }

// RFC 8448 section 4 (resumed 0-RTT): the ticket's PSK, the early secret,
// the "res binder" key, the hash of the ClientHello up to its binders and
// the binder sent.
const char* kPsk = "4ecd0eb6ec3b4d87f5d6028f922ca4c5851a277fd41311c9e62d2c9492e1c4f3";
const char* kEarlySecret = "9b2188e9b2fc6d64d71dc329900e20bb41915000f678aa839cbb797cb7d8332c";
const char* kResBinderKey = "69fe131a3bbad5d63c64eebcc30e395b9d8107726a13d074e389dbc8a4e47256";
const char* kBinderHash = "63224b2e4573f2d3454ca84b9d009a04f6be9e05711a8396473aefa01e924a14";
const char* kBinder = "3add4fb2d8fdf822a0ca3cf7678ef5e88dae990141c5924d57bb6fa31b9e5f9d";

class QtlPsk : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr);
    ASSERT_EQ(qtl_config_set_wall_clock(config_, qtl_test::FixedClock::Read, &clock_), 0);
    ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 0), 0);
  }
  void TearDown() override {
    for (qtl_psk* p : psks_) qtl_psk_free(&p);
    for (qtl_connection* c : conns_) qtl_connection_free(c);
    qtl_config_free(config_);
  }
  qtl_connection* Conn(qtl_mode mode) {
    qtl_connection* c = qtl_connection_new(mode);
    EXPECT_NE(c, nullptr);
    conns_.push_back(c);
    EXPECT_EQ(qtl_connection_set_config(c, config_), 0);
    c->actual_protocol_version = QTL_TLS13;
    c->secure.cipher_suite = &qtl_tls13_aes_128_gcm_sha256;
    return c;
  }
  qtl_psk* Psk(const std::string& identity, qtl_psk_type type = QTL_PSK_TYPE_EXTERNAL, int hmac = QTL_PSK_HMAC_SHA256,
               const Bytes& secret = Bytes(32, 7)) {
    qtl_psk* p = qtl_external_psk_new();
    EXPECT_NE(p, nullptr);
    psks_.push_back(p);
    p->type = type;
    EXPECT_EQ(qtl_psk_set_identity(p, reinterpret_cast<const uint8_t*>(identity.data()),
                                   static_cast<uint16_t>(identity.size())), 0);
    EXPECT_EQ(qtl_psk_set_secret(p, secret.data(), static_cast<uint16_t>(secret.size())), 0);
    EXPECT_EQ(qtl_psk_set_hmac(p, hmac), 0);
    return p;
  }
  static qtl_psk* Listed(qtl_connection* c, uint32_t i) {
    void* e = nullptr;
    EXPECT_QTL_OK(qtl_array_get(&c->psk_params.psk_list, i, &e));
    return static_cast<qtl_psk*>(e);
  }

  qtl_config* config_ = nullptr;
  std::vector<qtl_connection*> conns_;
  std::vector<qtl_psk*> psks_;
  qtl_test::FixedClock clock_{1000 * kSecond};
};

TEST_F(QtlPsk, Rfc8448ResumedBinder) {
  qtl_psk* psk = Psk("ticket", QTL_PSK_TYPE_RESUMPTION, QTL_PSK_HMAC_SHA256, Hex(kPsk));
  Bytes hash = Hex(kBinderHash);
  Bytes binder(32);
  qtl_blob hash_blob = View(hash);
  qtl_blob binder_blob = View(binder);
  ASSERT_EQ(qtl_psk_calculate_binder(psk, &hash_blob, &binder_blob), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(binder, Hex(kBinder));
  // The early secret stays with the key for the rest of the handshake.
  EXPECT_EQ(Blob(psk->early_secret), Hex(kEarlySecret));
  qtl_tls13_keys keys{};
  ASSERT_EQ(qtl_tls13_keys_init(&keys, QTL_HMAC_SHA256), 0);
  ASSERT_EQ(qtl_tls13_derive_binder_key(&keys, QTL_PSK_TYPE_RESUMPTION, &psk->secret), 0);
  EXPECT_EQ(Blob(keys.derive_secret), Hex(kResBinderKey));
  ASSERT_EQ(qtl_tls13_keys_free(&keys), 0);

  // The same secret as an external key uses the "ext binder" label.
  qtl_psk* external = Psk("ext", QTL_PSK_TYPE_EXTERNAL, QTL_PSK_HMAC_SHA256, Hex(kPsk));
  ASSERT_EQ(qtl_psk_calculate_binder(external, &hash_blob, &binder_blob), 0);
  EXPECT_NE(binder, Hex(kBinder));
  // Sizes other than the digest size are refused.
  Bytes short_binder(31);
  qtl_blob short_blob = View(short_binder);
  EXPECT_QTL_ERROR(qtl_psk_calculate_binder(psk, &hash_blob, &short_blob), QTL_ERR_SAFETY);
  qtl_psk* sha384 = Psk("384", QTL_PSK_TYPE_EXTERNAL, QTL_PSK_HMAC_SHA384);
  EXPECT_QTL_ERROR(qtl_psk_calculate_binder(sha384, &hash_blob, &binder_blob), QTL_ERR_SAFETY);
}

TEST_F(QtlPsk, ObjectsAndSetters) {
  qtl_psk* psk = Psk("id");
  EXPECT_EQ(psk->hmac_alg, QTL_HMAC_SHA256);
  const uint8_t byte = 1;
  EXPECT_QTL_ERROR(qtl_psk_set_identity(psk, &byte, 0), QTL_ERR_INVALID_ARGUMENT);
  EXPECT_QTL_ERROR(qtl_psk_set_secret(psk, &byte, 0), QTL_ERR_INVALID_ARGUMENT);
  EXPECT_QTL_ERROR(qtl_psk_set_identity(psk, nullptr, 1), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_psk_set_hmac(psk, 2), QTL_ERR_HMAC_INVALID_ALGORITHM);
  ASSERT_EQ(qtl_psk_set_hmac(psk, QTL_PSK_HMAC_SHA384), 0);
  EXPECT_EQ(psk->hmac_alg, QTL_HMAC_SHA384);
  // A shorter identity replaces the longer one.
  const uint8_t x = 'x';
  ASSERT_EQ(qtl_psk_set_identity(psk, &x, 1), 0);
  EXPECT_EQ(Blob(psk->identity), Bytes{'x'});

  // A clone owns its bytes.
  qtl_psk copy{};
  ASSERT_EQ(qtl_alloc(&psk->early_data_config.application_protocol, 2), 0);
  ASSERT_FALSE(qtl_failed(qtl_psk_clone(&copy, psk)));
  EXPECT_NE(copy.identity.data, psk->identity.data);
  EXPECT_NE(copy.early_data_config.application_protocol.data, psk->early_data_config.application_protocol.data);
  EXPECT_EQ(Blob(copy.secret), Blob(psk->secret));
  EXPECT_FALSE(qtl_failed(qtl_psk_wipe(&copy)));
  EXPECT_FALSE(qtl_failed(qtl_psk_clone(&copy, nullptr)));
  qtl_psk* none = nullptr;
  EXPECT_EQ(qtl_psk_free(&none), 0);
  qtl_offered_psk* offered = qtl_offered_psk_new();
  ASSERT_NE(offered, nullptr);
  EXPECT_QTL_ERROR(qtl_offered_psk_get_identity(offered, nullptr, nullptr), QTL_ERR_NULL);
  EXPECT_EQ(qtl_offered_psk_free(&offered), 0);
  EXPECT_EQ(offered, nullptr);
}

TEST_F(QtlPsk, AppendingToTheList) {
  qtl_connection* c = Conn(QTL_CLIENT);
  qtl_psk* first = Psk("abc");
  ASSERT_EQ(qtl_connection_append_psk(c, first), 0);
  // The list keeps its own copy.
  EXPECT_NE(Listed(c, 0)->identity.data, first->identity.data);
  qtl_psk* duplicate = Psk("abc", QTL_PSK_TYPE_EXTERNAL, QTL_PSK_HMAC_SHA384);
  EXPECT_QTL_ERROR(qtl_connection_append_psk(c, duplicate), QTL_ERR_DUPLICATE_PSK_IDENTITIES);
  EXPECT_EQ(c->psk_params.psk_list.len, 1u);
  EXPECT_EQ(Listed(c, 0)->hmac_alg, QTL_HMAC_SHA256);
  // A prefix or an extension of an identity is another identity.
  ASSERT_EQ(qtl_connection_append_psk(c, Psk("abcd")), 0);
  ASSERT_EQ(qtl_connection_append_psk(c, Psk("ab")), 0);
  EXPECT_QTL_ERROR(qtl_connection_append_psk(c, Psk("r", QTL_PSK_TYPE_RESUMPTION)), QTL_ERR_PSK_MODE);
  EXPECT_QTL_ERROR(qtl_connection_set_psk_mode(c, QTL_PSK_MODE_RESUMPTION), QTL_ERR_PSK_MODE);
  EXPECT_QTL_ERROR(qtl_connection_set_psk_mode(c, 2), QTL_ERR_INVALID_ARGUMENT);
  uint32_t size = 0;
  ASSERT_FALSE(qtl_failed(qtl_psk_parameters_offered_psks_size(&c->psk_params, &size)));
  EXPECT_EQ(size, 4u + (7 + 3 + 32) + (7 + 4 + 32) + (7 + 2 + 32));

  // On an empty list the kind simply changes, and the connection's own mode
  // then holds over the configuration's.
  qtl_connection* empty = Conn(QTL_CLIENT);
  ASSERT_EQ(qtl_connection_set_psk_mode(empty, QTL_PSK_MODE_EXTERNAL), 0);
  EXPECT_EQ(empty->psk_params.type, QTL_PSK_TYPE_EXTERNAL);
  EXPECT_TRUE(empty->psk_mode_overridden);
  ASSERT_EQ(qtl_connection_append_psk(empty, Psk("r", QTL_PSK_TYPE_RESUMPTION)), 0);
  EXPECT_EQ(empty->psk_params.type, QTL_PSK_TYPE_RESUMPTION);
  ASSERT_EQ(qtl_config_set_psk_mode(config_, QTL_PSK_MODE_EXTERNAL), 0);
  EXPECT_EQ(config_->psk_mode, QTL_PSK_MODE_EXTERNAL);
}

TEST_F(QtlPsk, OfferedPsksFitTheExtension) {
  // One key: 4 + 7 + identity + 32 may reach 65,531, so the extension with
  // its header fits 65,535 bytes. Servers have no such limit.
  struct Case {
    qtl_mode mode;
    uint16_t identity;
    bool accepted;
  };
  for (const Case& k : {Case{QTL_CLIENT, 65488, true}, Case{QTL_CLIENT, 65489, false},
                        Case{QTL_SERVER, 65489, true}}) {
    qtl_connection* c = Conn(k.mode);
    qtl_psk* psk = Psk(std::string(k.identity, 'i'));
    if (k.accepted) {
      EXPECT_EQ(qtl_connection_append_psk(c, psk), 0) << k.identity;
    } else {
      EXPECT_QTL_ERROR(qtl_connection_append_psk(c, psk), QTL_ERR_OFFERED_PSKS_TOO_LONG);
      EXPECT_EQ(c->psk_params.psk_list.len, 0u);
    }
  }
  // A second key counts with the first: 4 + 43 + 65,448 + 40 is 65,531.
  for (const Case& k : {Case{QTL_CLIENT, 65448, true}, Case{QTL_CLIENT, 65449, false}}) {
    qtl_connection* c = Conn(k.mode);
    ASSERT_EQ(qtl_connection_append_psk(c, Psk(std::string(k.identity, 'a'))), 0);
    if (k.accepted) {
      EXPECT_EQ(qtl_connection_append_psk(c, Psk("b")), 0) << k.identity;
    } else {
      EXPECT_QTL_ERROR(qtl_connection_append_psk(c, Psk("b")), QTL_ERR_OFFERED_PSKS_TOO_LONG);
    }
  }
}

TEST_F(QtlPsk, ChoosingAnOfferedIdentity) {
  ASSERT_EQ(qtl_config_set_session_state_lifetime(config_, 10), 0);
  qtl_connection* s = Conn(QTL_SERVER);
  qtl_psk* ticket = Psk("abc", QTL_PSK_TYPE_RESUMPTION);
  ticket->ticket_age_add = 1000;
  ASSERT_EQ(qtl_connection_append_psk(s, ticket), 0);
  ASSERT_EQ(qtl_connection_append_psk(s, Psk("abcd", QTL_PSK_TYPE_RESUMPTION)), 0);
  qtl_offered_psk_list list{};
  list.conn = s;
  struct Case {
    const char* identity;
    uint32_t obfuscated_age;
    int error;  // 0: chosen
    uint32_t chosen;
  };
  const Case cases[] = {
      {"abc", 1000 + 9999, 0, 0},                           // 9,999 ms old
      {"abcd", 0, 0, 1},                                     // no age add: 0 ms
      {"abc", 1000 + 10000, QTL_ERR_INVALID_SESSION_TICKET, 0},  // exactly the lifetime
      {"abc", 999, QTL_ERR_INVALID_SESSION_TICKET, 0},           // wraps to a huge age
      {"ab", 1000, QTL_ERR_NULL, 0},                             // a prefix
      {"abcde", 1000, QTL_ERR_NULL, 0},                          // longer
  };
  for (const Case& k : cases) {
    s->psk_params.chosen_psk = nullptr;
    qtl_offered_psk offered{};
    offered.identity = qtl_blob{reinterpret_cast<uint8_t*>(const_cast<char*>(k.identity)),
                                static_cast<uint32_t>(strlen(k.identity)), 0, 0};
    offered.obfuscated_ticket_age = k.obfuscated_age;
    offered.wire_index = 3;
    if (k.error == 0) {
      ASSERT_EQ(qtl_offered_psk_list_choose_psk(&list, &offered), 0) << k.identity;
      EXPECT_EQ(s->psk_params.chosen_psk, Listed(s, k.chosen)) << k.identity;
      EXPECT_EQ(s->psk_params.chosen_psk_wire_index, 3);
    } else {
      EXPECT_QTL_ERROR(qtl_offered_psk_list_choose_psk(&list, &offered), k.error);
      EXPECT_EQ(s->psk_params.chosen_psk, nullptr) << k.identity;
    }
  }
  // Null clears the choice.
  s->psk_params.chosen_psk = Listed(s, 0);
  ASSERT_EQ(qtl_offered_psk_list_choose_psk(&list, nullptr), 0);
  EXPECT_EQ(s->psk_params.chosen_psk, nullptr);

  // With tickets on, a resumption identity is opened as a ticket first; one
  // that does not open is not chosen.
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 1), 0);
  qtl_offered_psk offered{};
  offered.identity = qtl_blob{reinterpret_cast<uint8_t*>(const_cast<char*>("abc")), 3, 0, 0};
  offered.obfuscated_ticket_age = 1000;
  EXPECT_QTL_ERROR(qtl_offered_psk_list_choose_psk(&list, &offered), QTL_ERR_DECRYPT);

  // External keys have no age.
  qtl_connection* e = Conn(QTL_SERVER);
  ASSERT_EQ(qtl_connection_append_psk(e, Psk("abc")), 0);
  list.conn = e;
  offered.obfuscated_ticket_age = 0xFFFFFFFF;
  ASSERT_EQ(qtl_offered_psk_list_choose_psk(&list, &offered), 0);
  EXPECT_EQ(e->psk_params.chosen_psk, Listed(e, 0));
}

// The binder list a client writes: one binder per offered key, in list
// order, each over the same partial ClientHello; after a HelloRetryRequest
// with a SHA-384 suite only the SHA-384 key gets one.
TEST_F(QtlPsk, BinderListAndRetry) {
  qtl_connection* c = Conn(QTL_CLIENT);
  ASSERT_EQ(qtl_connection_append_psk(c, Psk("a")), 0);
  ASSERT_EQ(qtl_connection_append_psk(c, Psk("b", QTL_PSK_TYPE_EXTERNAL, QTL_PSK_HMAC_SHA384)), 0);
  ASSERT_EQ(qtl_connection_append_psk(c, Psk("c", QTL_PSK_TYPE_EXTERNAL, QTL_PSK_HMAC_SHA256, Bytes(32, 9))), 0);
  Bytes hello = {1, 0, 0, 9, 'p', 'a', 'r', 't', 'i', 'a', 'l'};
  qtl_blob partial = View(hello);
  auto expected = [&](uint32_t i) {
    qtl_psk* psk = Listed(c, i);
    uint8_t size = 0;
    EXPECT_EQ(qtl_hmac_digest_size(psk->hmac_alg, &size), 0);
    Bytes hash(size), binder(size);
    qtl_blob h = View(hash), b = View(binder);
    EXPECT_EQ(qtl_psk_calculate_binder_hash(c, psk->hmac_alg, &partial, &h), 0);
    EXPECT_EQ(qtl_psk_calculate_binder(psk, &h, &b), 0);
    Bytes out = {size};
    out.insert(out.end(), binder.begin(), binder.end());
    return out;
  };
  auto written = [&] {
    qtl_stuffer out{};
    EXPECT_EQ(qtl_stuffer_growable_alloc(&out, 16), 0);
    EXPECT_FALSE(qtl_failed(qtl_psk_write_binder_list(c, &partial, &out))) << qtl_strerror_name(qtl_errno);
    Bytes bytes(out.blob.data, out.blob.data + out.write_cursor);
    qtl_stuffer_free(&out);
    return bytes;
  };
  Bytes all = {0, 33 + 49 + 33};
  for (uint32_t i = 0; i < 3; ++i) {
    const Bytes one = expected(i);
    all.insert(all.end(), one.begin(), one.end());
  }
  EXPECT_EQ(written(), all);
  // Keys a and c share the hash but not the secret: their binders differ.
  EXPECT_NE(expected(0), expected(2));

  c->secure.cipher_suite = &qtl_tls13_aes_256_gcm_sha384;
  ASSERT_FALSE(qtl_failed(qtl_handshake_type_set_tls13_flag(c, HELLO_RETRY_REQUEST)));
  Bytes retry = {0, 49};
  const Bytes b = expected(1);
  retry.insert(retry.end(), b.begin(), b.end());
  EXPECT_EQ(written(), retry);

  // Nothing to finish without binder room.
  c->psk_params.binder_list_size = 0;
  EXPECT_FALSE(qtl_failed(qtl_finish_psk_extension(c)));
}

// session_ticket stays out exactly while pre_shared_key goes in: after a
// retry that leaves every PSK out, the ticket extension is sent again.
TEST_F(QtlPsk, SessionTicketOnlyWithoutPreSharedKey) {
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 1), 0);
  qtl_connection* c = Conn(QTL_CLIENT);
  EXPECT_TRUE(qtl_client_session_ticket_extension.should_send(c));
  ASSERT_EQ(qtl_connection_append_psk(c, Psk("a", QTL_PSK_TYPE_EXTERNAL, QTL_PSK_HMAC_SHA384)), 0);
  EXPECT_TRUE(qtl_client_psk_should_send(c));
  EXPECT_FALSE(qtl_client_session_ticket_extension.should_send(c));
  // The server chose a SHA-256 suite: the SHA-384 key is not offered again.
  ASSERT_FALSE(qtl_failed(qtl_handshake_type_set_tls13_flag(c, HELLO_RETRY_REQUEST)));
  EXPECT_FALSE(qtl_client_psk_should_send(c));
  EXPECT_TRUE(qtl_client_session_ticket_extension.should_send(c));
}

TEST_F(QtlPsk, VerifyingABinder) {
  qtl_connection* s = Conn(QTL_SERVER);
  qtl_psk* psk = Psk("a");
  Bytes hello = {1, 0, 0, 3, 'a', 'b', 'c'};
  qtl_blob partial = View(hello);
  Bytes hash(32), binder(32);
  qtl_blob h = View(hash), b = View(binder);
  ASSERT_EQ(qtl_psk_calculate_binder_hash(s, psk->hmac_alg, &partial, &h), 0);
  ASSERT_EQ(qtl_psk_calculate_binder(psk, &h, &b), 0);
  EXPECT_EQ(qtl_psk_verify_binder(s, psk, &partial, &b), 0) << qtl_strerror_name(qtl_errno);
  Bytes wrong = binder;
  wrong[0] ^= 0x80;
  qtl_blob w = View(wrong);
  EXPECT_QTL_ERROR(qtl_psk_verify_binder(s, psk, &partial, &w), QTL_ERR_BAD_MESSAGE);
  Bytes other_hello = {1, 0, 0, 3, 'a', 'b', 'd'};
  qtl_blob other = View(other_hello);
  EXPECT_QTL_ERROR(qtl_psk_verify_binder(s, psk, &other, &b), QTL_ERR_BAD_MESSAGE);
  Bytes short_binder(31);
  qtl_blob sb = View(short_binder);
  EXPECT_QTL_ERROR(qtl_psk_verify_binder(s, psk, &partial, &sb), QTL_ERR_SAFETY);
}

TEST_F(QtlPsk, NegotiatedIdentityAndKeyingMaterial) {
  qtl_connection* c = Conn(QTL_SERVER);
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  uint16_t length = 99;
  ASSERT_EQ(qtl_connection_get_negotiated_psk_identity_length(c, &length), 0);
  EXPECT_EQ(length, 0);
  ASSERT_EQ(qtl_connection_get_negotiated_psk_identity(c, buffer, sizeof(buffer)), 0);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_FALSE(qtl_failed(qtl_psk_validate_keying_material(c)));

  ASSERT_EQ(qtl_connection_append_psk(c, Psk("four", QTL_PSK_TYPE_RESUMPTION)), 0);
  c->psk_params.chosen_psk = Listed(c, 0);
  ASSERT_EQ(qtl_connection_get_negotiated_psk_identity_length(c, &length), 0);
  EXPECT_EQ(length, 4);
  ASSERT_EQ(qtl_connection_get_negotiated_psk_identity(c, buffer, 4), 0);
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{'f', 'o', 'u', 'r'}));
  EXPECT_QTL_ERROR(qtl_connection_get_negotiated_psk_identity(c, buffer, 3), QTL_ERR_INSUFFICIENT_MEM_SIZE);

  // Resumption material must outlive now by more than a second.
  struct Case {
    uint64_t expiration;
    bool valid;
  };
  for (const Case& k : {Case{clock_.now_ns + kSecond + 1, true}, Case{clock_.now_ns + kSecond, false},
                        Case{clock_.now_ns, false}}) {
    Listed(c, 0)->keying_material_expiration = k.expiration;
    if (k.valid) {
      EXPECT_FALSE(qtl_failed(qtl_psk_validate_keying_material(c)));
    } else {
      EXPECT_QTL_ERROR(qtl_psk_validate_keying_material(c), QTL_ERR_KEYING_MATERIAL_EXPIRED);
    }
  }
  // External keys never expire.
  Listed(c, 0)->type = QTL_PSK_TYPE_EXTERNAL;
  EXPECT_FALSE(qtl_failed(qtl_psk_validate_keying_material(c)));
}

// Our client and server with the same identity but different secrets: the
// server's binder check fails the handshake.
class QtlPskMismatch : public qtl_test::HelloFixture {};

TEST_F(QtlPskMismatch, AWrongSecretFailsTheBinder) {
  Pair("default_tls13", "default_tls13");
  auto add = [](qtl_connection* c, const char* secret) {
    qtl_psk* psk = qtl_external_psk_new();
    ASSERT_NE(psk, nullptr);
    ASSERT_EQ(qtl_psk_set_identity(psk, reinterpret_cast<const uint8_t*>("alpha"), 5), 0);
    ASSERT_EQ(qtl_psk_set_secret(psk, reinterpret_cast<const uint8_t*>(secret), strlen(secret)), 0);
    ASSERT_EQ(qtl_connection_append_psk(c, psk), 0);
    ASSERT_EQ(qtl_psk_free(&psk), 0);
  };
  add(client_, "client secret");
  add(server_, "server secret");
  EXPECT_NE(Pump(ENCRYPTED_EXTENSIONS), 0);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_MESSAGE) << qtl_strerror_name(qtl_errno);
}

}  // namespace
