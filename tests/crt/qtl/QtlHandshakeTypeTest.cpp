// The real handshake type, its flag setters, session ids and the server's
// chains for the client's server name.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "QtlTlsTestSupport.h"
#include "tls/qtl_auth_selection.h"
#include "tls/qtl_certificate.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_type_selection.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_session_state.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_map.h"

namespace {

// Owns one configuration with a test session cache attached and at most one connection. A call to
// Conn frees the connection before it, so a pointer kept from an earlier call is dangling
// afterwards.
class QtlHandshakeType : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr);
    ASSERT_TRUE(cache_.Attach(config_));
  }
  // The connection goes first because it was given config_ by Conn. A test such as WildcardForm
  // makes no connection, hence the null check.
  void TearDown() override {
    if (conn_ != nullptr) qtl_connection_free(conn_);
    qtl_config_free(config_);
  }
  // Replaces the fixture's connection with a new one of the given mode, version and client
  // authentication. The checks are EXPECT and not ASSERT because gtest's ASSERT macros return
  // without a value and so need a void function.
  qtl_connection* Conn(qtl_mode mode, uint8_t version, qtl_cert_auth_type auth) {
    if (conn_ != nullptr) qtl_connection_free(conn_);
    conn_ = qtl_connection_new(mode);
    EXPECT_NE(conn_, nullptr);
    EXPECT_EQ(qtl_connection_set_config(conn_, config_), 0);
    EXPECT_EQ(qtl_connection_set_client_auth_type(conn_, auth), 0);
    // No hello messages are exchanged in these tests, so the negotiated version is written
    // straight into the connection. It must be set before the handshake type is computed, as the
    // TLS 1.2 and TLS 1.3 tests expect different flags from the same call.
    conn_->actual_protocol_version = version;
    return conn_;
  }
  // Stores the chains under a name in the configuration's map.
  void AddName(const std::string& name, qtl_cert_chain_and_key* rsa, qtl_cert_chain_and_key* ecdsa) {
    // The braces null the slots of the remaining key types, so a name offers just the chains
    // passed in, and a null argument means that the name has no chain of that type.
    qtl_auth_method_cert_chains record{};
    record.certs[QTL_PKEY_TYPE_RSA] = rsa;
    record.certs[QTL_PKEY_TYPE_ECDSA] = ecdsa;
    // The key is the bytes of the name without a terminator. The blob takes a mutable pointer,
    // which is why the const is cast away.
    qtl_blob key{}, value{};
    ASSERT_EQ(qtl_blob_init(&key, reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
                            static_cast<uint32_t>(name.size())),
              0);
    ASSERT_EQ(qtl_blob_init(&value, reinterpret_cast<uint8_t*>(&record), sizeof(record)), 0);
    // Unlock, add, complete is the order for one more entry. The map is completed again after each
    // name, so the next call has to unlock it first.
    ASSERT_FALSE(qtl_failed(qtl_map_unlock(config_->cert_map_by_name)));
    ASSERT_FALSE(qtl_failed(qtl_map_add(config_->cert_map_by_name, &key, &value)));
    ASSERT_FALSE(qtl_failed(qtl_map_complete(config_->cert_map_by_name)));
  }

  qtl_config* config_ = nullptr;
  qtl_connection* conn_ = nullptr;
  qtl_test::TestSessionCache cache_;
};

// Runs the TLS 1.3 computation over mode, client authentication, PSK and early data, and compares
// the whole mask, so a flag too many fails as well as one missing.
TEST_F(QtlHandshakeType, Tls13KeepsOnlyTheFlagsThatShapedMessages) {
  qtl_psk psk{};
  struct Case {
    qtl_mode mode;
    qtl_cert_auth_type auth;
    bool psk, early_accepted, quic;
    // The handshake type held before the call and the one wanted after it. A non-zero start shows
    // which flags outlive a recomputation and which are worked out afresh.
    uint32_t before, expected;
  };
  const Case cases[] = {
      // Resumed with early data: no client authentication even when configured.
      {QTL_SERVER, QTL_CERT_AUTH_REQUIRED, true, true, false, 0, NEGOTIATED | WITH_EARLY_DATA | MIDDLEBOX_COMPAT},
      {QTL_SERVER, QTL_CERT_AUTH_OPTIONAL, false, false, false, 0,
       NEGOTIATED | FULL_HANDSHAKE | CLIENT_AUTH | MIDDLEBOX_COMPAT},
      // An optional client learns of the request when it comes.
      {QTL_CLIENT, QTL_CERT_AUTH_OPTIONAL, false, false, false, 0, NEGOTIATED | FULL_HANDSHAKE | MIDDLEBOX_COMPAT},
      {QTL_CLIENT, QTL_CERT_AUTH_REQUIRED, false, false, false, 0,
       NEGOTIATED | FULL_HANDSHAKE | CLIENT_AUTH | MIDDLEBOX_COMPAT},
      // Recomputed after a HelloRetryRequest, over QUIC.
      {QTL_SERVER, QTL_CERT_AUTH_NONE, true, false, true,
       HELLO_RETRY_REQUEST | MIDDLEBOX_COMPAT | FULL_HANDSHAKE | CLIENT_AUTH | NO_CLIENT_CERT | WITH_EARLY_DATA,
       NEGOTIATED | HELLO_RETRY_REQUEST | MIDDLEBOX_COMPAT},
  };
  // In the last case the chosen PSK removes FULL_HANDSHAKE, the early data that was not accepted
  // removes WITH_EARLY_DATA, and authentication NONE removes both client certificate flags.
  // HELLO_RETRY_REQUEST and MIDDLEBOX_COMPAT remain from the earlier value, the latter even with
  // QUIC enabled.
  for (const Case& c : cases) {
    qtl_connection* conn = Conn(c.mode, QTL_TLS13, c.auth);
    // What matters here is whether a PSK was chosen: a zeroed one is enough to make the handshake
    // a resumption without FULL_HANDSHAKE.
    conn->psk_params.chosen_psk = c.psk ? &psk : nullptr;
    conn->early_data_state = c.early_accepted ? EARLY_DATA_ACCEPTED : EARLY_DATA_NOT_REQUESTED;
    conn->quic_enabled = c.quic;
    conn->handshake.handshake_type = c.before;
    EXPECT_QTL_OK(qtl_conn_set_handshake_type(conn));
    EXPECT_EQ(conn->handshake.handshake_type, c.expected) << "mode " << c.mode << " auth " << c.auth;
    // The PSK is a local of this test, so it is unhooked before the next Conn or TearDown frees
    // the connection.
    conn->psk_params.chosen_psk = nullptr;
  }
}

// Issues one real ticket, then replays it as the client's ticket and as the cache entry. Each case
// checks four results together: the flags, whether the master secret came back, how often the
// cache was asked, and whether the session id was replaced.
TEST_F(QtlHandshakeType, Tls12TicketsCacheAndFullHandshakes) {
  // One ticket key introduced an hour ago: current while the encrypt-decrypt
  // lifetime exceeds an hour, decrypt-only below that.
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 1), 0);
  uint8_t material[32];
  memset(material, 7, sizeof(material));
  // Ticket keys are introduced at a time in seconds, while the lifetimes in the configuration are
  // in nanoseconds.
  const uint64_t now_s = static_cast<uint64_t>(time(nullptr));
  ASSERT_EQ(qtl_config_add_ticket_crypto_key(config_, reinterpret_cast<const uint8_t*>("k"), 1, material, 32,
                                             now_s - 3600), 0);
  // Kept so that a case can return to the configured lifetime after another has shortened it. It
  // has to exceed 3600 seconds for the key to count as current.
  const uint64_t current = config_->ticket_encrypt_decrypt_lifetime_ns;
  std::vector<uint8_t> ticket;
  {
    // The issuer lives only until the next call to Conn, so the ticket's bytes are copied into a
    // vector inside this block.
    qtl_connection* issuer = Conn(QTL_SERVER, QTL_TLS12, QTL_CERT_AUTH_NONE);
    issuer->secure.cipher_suite = &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
    // 0x4D marks the master secret. Finding it in another connection later proves that the session
    // was restored from the ticket or the cache.
    memset(issuer->secure.master_secret, 0x4D, QTL_TLS_SECRET_LEN);
    qtl_stuffer out{};
    ASSERT_EQ(qtl_stuffer_growable_alloc(&out, 128), 0);
    ASSERT_EQ(qtl_encrypt_session_ticket(issuer, &out), 0) << qtl_strerror_name(qtl_errno);
    ticket.assign(out.blob.data, out.blob.data + out.write_cursor);
    qtl_stuffer_free(&out);
    // The cases below rely on this size: they write exactly 105 bytes into the connection and
    // alter the byte at offset 60.
    ASSERT_EQ(ticket.size(), 105u);
  }
  struct Case {
    const char* name;
    qtl_mode mode;
    qtl_cert_auth_type auth;
    // In the server cases without client authentication, 1 makes the call try the ticket, while 0
    // and 2 lead to one cache lookup.
    int ticket_status;
    // When false, one bit of the ticket is flipped before it is handed to the connection.
    bool valid_ticket;
    bool cached;  // the cache holds the session under the client's id
    // key_available false shortens the lifetime until the key can decrypt but not encrypt.
    // resumed_client is what a client is told about its session; the server cases leave it false.
    bool key_available, resumed_client;
    uint32_t expected;
    bool secret_restored;
    int lookups;
    // Whether the id left in the connection differs from the one the client sent. A TLS 1.2 server
    // that echoes the client's id signals resumption, so a full handshake on the server needs
    // another id.
    bool new_session_id;
  };
  // The suite in these cases uses ECDHE, which brings the forward secrecy flag into a full
  // handshake. A resumed one has no key exchange and carries NEGOTIATED alone.
  const uint32_t full = NEGOTIATED | FULL_HANDSHAKE | TLS12_PERFECT_FORWARD_SECRECY;
  const Case cases[] = {
      {"ticket resumes", QTL_SERVER, QTL_CERT_AUTH_NONE, 1, true, false, true, false, NEGOTIATED, true, 0, false},
      // Under a decrypt-only key, with no current key to issue a new one.
      {"ticket under an old key", QTL_SERVER, QTL_CERT_AUTH_NONE, 1, true, false, false, false, NEGOTIATED, true, 0,
       false},
      // A ticket that fails to decrypt: a new one, and no cache lookup.
      {"bad ticket", QTL_SERVER, QTL_CERT_AUTH_NONE, 1, false, true, true, false, full | WITH_SESSION_TICKET, false, 0,
       true},
      {"bad ticket, no key", QTL_SERVER, QTL_CERT_AUTH_NONE, 1, false, true, false, false, full, false, 0, true},
      {"cache resumes", QTL_SERVER, QTL_CERT_AUTH_NONE, 0, true, true, true, false, NEGOTIATED, true, 1, false},
      {"cache misses", QTL_SERVER, QTL_CERT_AUTH_NONE, 2, true, false, true, false, full | WITH_SESSION_TICKET, false,
       1, true},
      // Client authentication on: never resumed, the ticket left unopened (a
      // ticket holds no client certificate; resuming would skip the request).
      {"client auth", QTL_SERVER, QTL_CERT_AUTH_OPTIONAL, 1, true, true, true, false, full | CLIENT_AUTH, false, 0,
       true},
      {"resumed client", QTL_CLIENT, QTL_CERT_AUTH_REQUIRED, 0, true, true, false, true, NEGOTIATED, false, 0, false},
      {"full client", QTL_CLIENT, QTL_CERT_AUTH_REQUIRED, 0, true, true, false, false, full | CLIENT_AUTH, false, 0,
       false},
  };
  const std::string client_id(32, 'I');
  for (const Case& c : cases) {
    // The cache belongs to the fixture and outlives the connections, so an entry or a count from
    // the previous case would spoil this one.
    cache_.entries.clear();
    cache_.lookups = 0;
    // A cache entry has the form of a TLS 1.2 ticket.
    if (c.cached) cache_.entries[client_id] = ticket;
    // 1800 seconds in nanoseconds. The key is 3600 seconds old, so with this lifetime it is past
    // its encrypting stage and no new ticket can be issued.
    config_->ticket_encrypt_decrypt_lifetime_ns = c.key_available ? current : 1800 * 1000000000ull;
    qtl_connection* conn = Conn(c.mode, QTL_TLS12, c.auth);
    conn->secure.cipher_suite = &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
    conn->session_ticket_status = c.ticket_status;
    conn->client_session_resumed = c.resumed_client;
    // Stale flags are planted on purpose. OCSP_STATUS must be gone in each result, and CLIENT_AUTH
    // may return only where the case's authentication setting asks for it.
    conn->handshake.handshake_type = CLIENT_AUTH | OCSP_STATUS;
    memcpy(conn->session_id, client_id.data(), 32);
    conn->session_id_len = 32;
    // A copy is altered, so that the intact ticket remains for the cases after this one.
    std::vector<uint8_t> sent = ticket;
    if (!c.valid_ticket) sent[60] ^= 1;
    ASSERT_EQ(qtl_stuffer_wipe(&conn->client_ticket_to_decrypt), 0);
    ASSERT_EQ(qtl_stuffer_write_bytes(&conn->client_ticket_to_decrypt, sent.data(), 105), 0);
    EXPECT_QTL_OK(qtl_conn_set_handshake_type(conn)) << c.name;
    EXPECT_EQ(conn->handshake.handshake_type, c.expected) << c.name;
    // The connection is new in each case, so the marker can only have come from a decrypted ticket
    // or cache entry. The client cases expect no marker, as this call does not open a ticket for
    // them.
    EXPECT_EQ(conn->secure.master_secret[0] == 0x4D, c.secret_restored) << c.name;
    EXPECT_EQ(cache_.lookups, c.lookups) << c.name;
    EXPECT_EQ(conn->session_id_len, 32) << c.name;
    EXPECT_EQ(memcmp(conn->session_id, client_id.data(), 32) != 0, c.new_session_id) << c.name;
  }
  config_->ticket_encrypt_decrypt_lifetime_ns = current;
}

// Three separate scenes, each on its own connection: a cache that answers late, a lost extended
// master secret extension, and OCSP stapling.
TEST_F(QtlHandshakeType, Tls12BlockedCacheRetriesAndMissingEms) {
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 1), 0);
  uint8_t material[32];
  memset(material, 9, sizeof(material));
  // Introduced a minute ago, so the key is still current and can seal the cache entry as well as
  // issue tickets.
  ASSERT_EQ(qtl_config_add_ticket_crypto_key(config_, reinterpret_cast<const uint8_t*>("c"), 1, material, 32,
                                             static_cast<uint64_t>(time(nullptr)) - 60), 0);
  // The cache answers later (-2): the handshake waits, then resumes.
  qtl_connection* conn = Conn(QTL_SERVER, QTL_TLS12, QTL_CERT_AUTH_NONE);
  // A suite with plain RSA key exchange, so the full handshakes expected further down have no
  // TLS12_PERFECT_FORWARD_SECRECY flag.
  conn->secure.cipher_suite = &qtl_rsa_with_aes_128_gcm_sha256;
  memset(conn->secure.master_secret, 0x4D, QTL_TLS_SECRET_LEN);
  // The id must equal the key under which the entry is stored below, 32 times the letter C, or the
  // lookup would miss.
  memset(conn->session_id, 'C', 32);
  conn->session_id_len = 32;
  qtl_stuffer entry{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&entry, 128), 0);
  ASSERT_EQ(qtl_encrypt_session_cache(conn, &entry), 0) << qtl_strerror_name(qtl_errno);
  cache_.entries[std::string(32, 'C')].assign(entry.blob.data, entry.blob.data + entry.write_cursor);
  qtl_stuffer_free(&entry);
  // The secret is cleared once the entry is sealed. Otherwise its presence after the resumption
  // would prove nothing.
  memset(conn->secure.master_secret, 0, QTL_TLS_SECRET_LEN);
  cache_.retrieve_answer = -2;
  // The blocked call must leave the connection fit for a second try, since the same connection is
  // passed again once the answer is ready.
  EXPECT_QTL_ERROR(qtl_conn_set_handshake_type(conn), QTL_ERR_ASYNC_BLOCKED);
  cache_.retrieve_answer = 0;
  EXPECT_QTL_OK(qtl_conn_set_handshake_type(conn));
  EXPECT_EQ(conn->handshake.handshake_type, static_cast<uint32_t>(NEGOTIATED));
  // Index 47 is the last byte of the 48-byte master secret, so the secret came back to its full
  // length.
  EXPECT_EQ(conn->secure.master_secret[47], 0x4D);
  // Emptied so that the scenes below cannot resume from this entry.
  cache_.entries.clear();

  // A session that used the extended master secret, its ticket undecryptable
  // and the extension missing from this ClientHello.
  conn = Conn(QTL_SERVER, QTL_TLS12, QTL_CERT_AUTH_NONE);
  conn->secure.cipher_suite = &qtl_rsa_with_aes_128_gcm_sha256;
  // Status 1 announces a ticket, but nothing was written to client_ticket_to_decrypt, so
  // decryption fails and the call turns to a full handshake.
  conn->session_ticket_status = 1;
  conn->ems_negotiated = 1;
  EXPECT_QTL_ERROR(qtl_conn_set_handshake_type(conn), QTL_ERR_MISSING_EXTENSION);
  qtl_extension_type_id ems = 0;
  // 23 is the registered number of the extended master secret extension. The received extensions
  // are tracked by an internal id, so the number has to be translated first.
  ASSERT_EQ(qtl_extension_supported_iana_value_to_id(23, &ems), 0);
  // One bit for each id: an id of 10, for example, is bit 2 of byte 1. Setting it makes the
  // connection look as if the ClientHello had carried the extension.
  conn->extension_requests_received[ems / 8] |= static_cast<uint8_t>(1 << (ems % 8));
  EXPECT_QTL_OK(qtl_conn_set_handshake_type(conn));
  // A current key: the full handshake issues a new ticket.
  EXPECT_EQ(conn->handshake.handshake_type, static_cast<uint32_t>(NEGOTIATED | FULL_HANDSHAKE | WITH_SESSION_TICKET));

  // OCSP: a server staples only with a response to staple.
  qtl_cert_chain_and_key chain{};
  uint8_t response[1] = {1};
  conn = Conn(QTL_SERVER, QTL_TLS12, QTL_CERT_AUTH_NONE);
  conn->status_type = QTL_STATUS_REQUEST_OCSP;
  conn->secure.cipher_suite = &qtl_rsa_with_aes_128_gcm_sha256;
  conn->handshake_params.our_chain_and_key = &chain;
  EXPECT_QTL_OK(qtl_conn_set_handshake_type(conn));
  EXPECT_FALSE(conn->handshake.handshake_type & OCSP_STATUS);
  // Same connection, and only the chain has changed: with one byte of response present the
  // recomputed type gains OCSP_STATUS.
  ASSERT_EQ(qtl_blob_init(&chain.ocsp_status, response, 1), 0);
  EXPECT_QTL_OK(qtl_conn_set_handshake_type(conn));
  EXPECT_EQ(conn->handshake.handshake_type, static_cast<uint32_t>(NEGOTIATED | FULL_HANDSHAKE | OCSP_STATUS));
}

// Calls the setters directly on a TLS 1.3 server, then on a TLS 1.2 server where they are refused,
// and ends with session ids on both sides.
TEST_F(QtlHandshakeType, FlagSettersAndSessionIds) {
  qtl_connection* conn = Conn(QTL_SERVER, QTL_TLS13, QTL_CERT_AUTH_OPTIONAL);
  // Allowed because client authentication is optional. The TLS 1.2 connection below requires a
  // certificate, and the same call fails there with a bad message error.
  EXPECT_QTL_OK(qtl_conn_set_handshake_no_client_cert(conn));
  EXPECT_TRUE(conn->handshake.handshake_type & NO_CLIENT_CERT);
  // Set first so that the side effect shows: asking for a retry must also turn requested early
  // data into rejected early data.
  conn->early_data_state = EARLY_DATA_REQUESTED;
  EXPECT_QTL_OK(qtl_set_hello_retry_required(conn));
  EXPECT_TRUE(conn->handshake.handshake_type & HELLO_RETRY_REQUEST);
  EXPECT_EQ(conn->early_data_state, EARLY_DATA_REJECTED);
  EXPECT_QTL_ERROR(qtl_set_hello_retry_required(nullptr), QTL_ERR_NULL);

  conn = Conn(QTL_SERVER, QTL_TLS12, QTL_CERT_AUTH_REQUIRED);
  EXPECT_QTL_ERROR(qtl_conn_set_handshake_no_client_cert(conn), QTL_ERR_BAD_MESSAGE);
  // HelloRetryRequest exists only from TLS 1.3 on, so a TLS 1.2 connection refuses the flag.
  EXPECT_QTL_ERROR(qtl_set_hello_retry_required(conn), QTL_ERR_INVALID_HELLO_RETRY);
  EXPECT_QTL_OK(qtl_generate_new_client_session_id(conn));
  EXPECT_EQ(conn->session_id_len, 32);
  uint8_t first[32];
  memcpy(first, conn->session_id, 32);
  // A second call must replace the id and not keep the first. Two equal random ids of 32 bytes are
  // not a practical possibility.
  EXPECT_QTL_OK(qtl_generate_new_client_session_id(conn));
  EXPECT_NE(memcmp(first, conn->session_id, 32), 0);

  conn = Conn(QTL_CLIENT, QTL_TLS12, QTL_CERT_AUTH_NONE);
  // On a client the call succeeds but makes no id, so the length stays 0.
  EXPECT_QTL_OK(qtl_generate_new_client_session_id(conn));
  EXPECT_EQ(conn->session_id_len, 0);
}

// Fills the name map, lets the connection look up its server name, and then asks for a chain by
// key type. The lookup leaves its result in the connection, so it has to come before
// qtl_get_compatible_cert_chain_and_key.
TEST_F(QtlHandshakeType, ServerNameFindsExactThenWildcardChains) {
  // The chains stay empty because the test compares nothing but their addresses.
  qtl_cert_chain_and_key exact_ec{}, wild_rsa{}, default_rsa{};
  AddName("db.plenth.example", nullptr, &exact_ec);
  AddName("*.plenth.example", &wild_rsa, nullptr);
  // A lookup that went on stripping labels would reach the shorter wildcards, and the wildcard
  // flag checked below would then be set for a name with too many labels.
  AddName("*.example", &default_rsa, nullptr);
  config_->default_certs.certs[QTL_PKEY_TYPE_RSA] = &default_rsa;
  struct Case {
    const char* name;
    bool exact, wildcard;
    qtl_cert_chain_and_key* rsa;
  };
  // The map holds lower case names, so the mixed case in the first two rows checks that case is
  // ignored. The second becomes *.plenth.example; a.b.plenth.example becomes *.b.plenth.example,
  // which is absent, and falls back to the default chain.
  const Case cases[] = {
      // An exact match with only an ECDSA chain has no RSA chain to give.
      {"DB.Plenth.Example", true, false, nullptr},
      {"Wh.PLENTH.example", false, true, &wild_rsa},
      // Only the first label is replaced.
      {"a.b.plenth.example", false, false, &default_rsa},
      {"localhost", false, false, &default_rsa},
      {"", false, false, &default_rsa},
  };
  for (const Case& c : cases) {
    qtl_connection* conn = Conn(QTL_SERVER, QTL_TLS12, QTL_CERT_AUTH_NONE);
    snprintf(conn->server_name, sizeof(conn->server_name), "%s", c.name);
    EXPECT_QTL_OK(qtl_conn_find_name_matching_certs(conn));
    EXPECT_EQ(conn->handshake_params.exact_sni_match_exists, c.exact) << c.name;
    EXPECT_EQ(conn->handshake_params.wildcard_sni_match_exists, c.wildcard) << c.name;
    EXPECT_EQ(conn->server_name_used, c.exact || c.wildcard) << c.name;
    // For the exact match the answer is null, although a wildcard chain and a default chain of
    // type RSA both exist: an exact match ends the search even when it lacks the wanted type.
    EXPECT_EQ(qtl_get_compatible_cert_chain_and_key(conn, QTL_PKEY_TYPE_RSA), c.rsa) << c.name;
    if (c.exact) {
      EXPECT_EQ(qtl_get_compatible_cert_chain_and_key(conn, QTL_PKEY_TYPE_ECDSA), &exact_ec);
    }
  }
  qtl_connection* conn = Conn(QTL_SERVER, QTL_TLS12, QTL_CERT_AUTH_NONE);
  // The longest name, starting with ".": its wildcard form takes all 256 bytes.
  memset(conn->server_name, 'a', sizeof(conn->server_name));
  conn->server_name[0] = '.';
  conn->server_name[255] = '\0';
  EXPECT_QTL_OK(qtl_conn_find_name_matching_certs(conn));
  EXPECT_EQ(conn->handshake_params.wildcard_sni_match_exists, 0);
  conn = Conn(QTL_SERVER, QTL_TLS12, QTL_CERT_AUTH_NONE);
  // Fills the whole array, so no terminator is left inside it. The lookup has to refuse such a
  // name and not read on past the array.
  memset(conn->server_name, 'a', sizeof(conn->server_name));
  EXPECT_QTL_ERROR(qtl_conn_find_name_matching_certs(conn), QTL_ERR_SAFETY);
}

// Replaces everything before the first dot with a star. A name without a dot has no wildcard form
// and yields an empty output, not an error.
TEST_F(QtlHandshakeType, WildcardForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"a.b.c", "*.b.c"}, {"host", ""}, {".lead", "*.lead"}, {"end.", "*."}, {"", ""}};
  for (const auto& c : cases) {
    uint8_t in_data[64] = {0}, out_data[64] = {0};
    memcpy(in_data, c.first.data(), c.first.size());
    qtl_blob in_blob{}, out_blob{};
    qtl_stuffer in{}, out{};
    ASSERT_EQ(qtl_blob_init(&in_blob, in_data, sizeof(in_data)), 0);
    ASSERT_EQ(qtl_blob_init(&out_blob, out_data, sizeof(out_data)), 0);
    ASSERT_EQ(qtl_stuffer_init(&in, &in_blob), 0);
    ASSERT_EQ(qtl_stuffer_init(&out, &out_blob), 0);
    // The name is already in the buffer, so only the write cursor is moved. Without this the
    // stuffer would look empty, as the cursor and not the 64-byte blob tells how long the name is.
    ASSERT_EQ(qtl_stuffer_skip_write(&in, static_cast<uint32_t>(c.first.size())), 0);
    EXPECT_QTL_OK(qtl_create_wildcard_hostname(&in, &out));
    // The length comes from the output's write cursor, so stray bytes written beyond the result
    // would not be hidden by a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out_data), out.write_cursor), c.second) << c.first;
  }
}

}  // namespace
