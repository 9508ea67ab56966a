// NewSessionTicket (TLS 1.2 and 1.3), the ticket's pre-shared key, and the
// pre_shared_key, psk_key_exchange_modes, early_data, QUIC transport
// parameters and PQ KEM extensions on crafted messages, with real tickets,
// sessions and binders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "QtlHelloTestSupport.h"
#include "QtlTlsTestSupport.h"
#include "crypto/qtl_pq_crypto.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_early_data.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_type_selection.h"
#include "tls/qtl_kem_preferences.h"
#include "tls/qtl_new_session_ticket.h"
#include "tls/qtl_record.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_tls13_handshake.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes out of the blob, so a value taken here stays as it was when a later call writes
// the same blob again. The ticket loop relies on this when it stores session_secret after each
// ticket. A blob of size 0 gives an empty vector.
Bytes Blob(const qtl_blob& b) { return Bytes(b.data, b.data + b.size); }

// Reads two digits at a time, so "7df2" becomes 7D F2. The loop also tests the second digit of the
// pair, which stops it at the terminating zero and drops an odd last digit instead of reading past
// the end.
Bytes Hex(const char* hex) {
  Bytes out;
  for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  }
  return out;
}

// RFC 8448 section 3: the resumption master secret of the simple 1-RTT
// handshake, and (section 4) the PSK its ticket with nonce 00 00 stands for.
// The nonce 00 01 and the SHA-384 value are HKDF-Expand-Label(secret,
// "tls13 resumption", nonce, hash length) computed with Python's hmac.
const char* kRfc8448Rms = "7df235f2031d2a051287d02b0241b0bfdaf86cc856231f2d5aba46c434ec196c";
const char* kRfc8448Psk = "4ecd0eb6ec3b4d87f5d6028f922ca4c5851a277fd41311c9e62d2c9492e1c4f3";
const char* kNonce1Psk = "87972546ecafeb087896e380842a1eb764b9b8796595e0b5da169f4fea4ea672";
// Secret 00 01 .. 2f, nonce 00 02, SHA-384.
const char* kSha384Nonce2Psk =
    "4bda81c404f03eacb98e7b3b14efa5575998da015c47af5534fe4298b13e16fb6c6652303b1a25e19a8f53ec7cee5b66";

// Clock readings and ticket key lifetimes are in nanoseconds. The unsigned 64-bit type matters in
// products such as 7200 * kSecond, about 7.2e12, which do not fit in 32 bits.
constexpr uint64_t kSecond = 1000000000ULL;

// Records what the session ticket callback is given and plays the application's verdict. The
// configuration gets the address of the instance as its context, so the instance has to stay alive
// while connections of that configuration receive tickets. With result 0 the session is accepted;
// the tests set -1 to refuse it.
struct TicketCallback {
  int calls = 0;
  Bytes session;
  uint32_t lifetime = 0;
  int result = 0;
  static int Cb(qtl_connection*, void* ctx, qtl_session_ticket* ticket) {
    auto* self = static_cast<TicketCallback*>(ctx);
    ++self->calls;
    // The bytes are copied, because the tests compare them after the callback has returned.
    self->session.assign(ticket->ticket_data.data, ticket->ticket_data.data + ticket->ticket_data.size);
    self->lifetime = ticket->session_lifetime;
    return self->result;
  }
};

class QtlResumption : public ::testing::Test {
 protected:
  // Prepares one configuration for the connections a test makes. Ticket crypto keys and ticket
  // settings are left to the tests, since several of them check what happens without them.
  void SetUp() override {
    qtl_test::InitTls();
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr);
    // The configuration gets a pointer to clock_, so a test moves time for its connections by
    // assigning clock_.now_ns.
    ASSERT_EQ(qtl_config_set_wall_clock(config_, qtl_test::FixedClock::Read, &clock_), 0);
    ASSERT_EQ(qtl_stuffer_growable_alloc(&io_, 64), 0);
  }
  // Releases the connections before the configuration they were given, so none of them is left
  // pointing at a freed configuration.
  void TearDown() override {
    qtl_stuffer_free(&io_);
    for (qtl_connection* c : conns_) qtl_connection_free(c);
    qtl_config_free(config_);
  }
  // Makes a connection that looks negotiated without running a handshake: version and cipher suite
  // are written straight into the fields the ticket and extension code reads. The fixture owns the
  // result through conns_, so tests can call this in loops and drop the pointer. The checks are
  // EXPECT, as ASSERT cannot be used in a function that returns a value.
  qtl_connection* Conn(qtl_mode mode, uint8_t version = QTL_TLS13,
                       qtl_cipher_suite* suite = &qtl_tls13_aes_128_gcm_sha256) {
    qtl_connection* c = qtl_connection_new(mode);
    EXPECT_NE(c, nullptr);
    conns_.push_back(c);
    EXPECT_EQ(qtl_connection_set_config(c, config_), 0);
    EXPECT_EQ(qtl_connection_set_cipher_preferences(c, "default_tls13"), 0);
    c->actual_protocol_version = version;
    c->secure.cipher_suite = suite;
    return c;
  }
  // Appends a PSK in place and returns the element inside the connection's own list. Tests compare
  // that address with chosen_psk and change fields such as ticket_issue_time through it, which a
  // copy would not allow.
  static qtl_psk* AddPsk(qtl_connection* c, const std::string& identity, qtl_psk_type type = QTL_PSK_TYPE_EXTERNAL,
                         qtl_hmac_algorithm alg = QTL_HMAC_SHA256) {
    void* e = nullptr;
    EXPECT_QTL_OK(qtl_array_pushback(&c->psk_params.psk_list, &e));
    auto* psk = static_cast<qtl_psk*>(e);
    EXPECT_QTL_OK(qtl_psk_init(psk, type));
    psk->hmac_alg = alg;
    EXPECT_EQ(qtl_alloc(&psk->identity, static_cast<uint32_t>(identity.size())), 0);
    memcpy(psk->identity.data, identity.data(), identity.size());
    // The secret is derived from the identity, so two PSKs with the same identity have the same
    // key and different identities have different keys. "alpha" gets "key of alpha".
    const std::string secret = "key of " + identity;
    EXPECT_EQ(qtl_psk_set_secret(psk, reinterpret_cast<const uint8_t*>(secret.data()),
                                 static_cast<uint16_t>(secret.size())), 0);
    // The type of the whole list follows the latest call. After an external PSK and then a
    // resumption PSK the list counts as resumption.
    c->psk_params.type = type;
    return psk;
  }
  // Loads the shared buffer io_ and returns it. The next In or Sent call wipes the same buffer, so
  // output has to be copied, usually with Written, before either is called again. In({}) yields an
  // empty buffer, which the tests use both as an empty message and as a place to write to.
  qtl_stuffer* In(const Bytes& bytes) {
    EXPECT_EQ(qtl_stuffer_wipe(&io_), 0);
    // An empty vector may have a null data pointer, so nothing is written for it.
    if (!bytes.empty()) {
      EXPECT_EQ(qtl_stuffer_write_bytes(&io_, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    }
    return &io_;
  }
  // Calls the extension's send function directly, so the result is the bare extension body without
  // the type and length that qtl_extension_send puts in front.
  Bytes Sent(const qtl_extension_type& ext, qtl_connection* c) {
    EXPECT_EQ(qtl_stuffer_wipe(&io_), 0);
    EXPECT_QTL_OK(ext.send(c, &io_));
    return Bytes(io_.blob.data, io_.blob.data + io_.write_cursor);
  }
  // Takes the bytes from the start of the buffer up to the write cursor, whatever has been read
  // from it meanwhile.
  static Bytes Written(const qtl_stuffer& s) { return Bytes(s.blob.data, s.blob.data + s.write_cursor); }
  // Sets the bit that says an extension has arrived, without parsing one. The bit field is indexed
  // by the library's own id and not by the IANA number: id 10 would be byte 1, bit 2.
  static void MarkReceived(qtl_connection* c, uint16_t iana) {
    const qtl_extension_type_id id = qtl_extension_iana_value_to_id(iana);
    c->extension_requests_received[id / 8] |= static_cast<uint8_t>(1u << (id % 8));
  }
  // The counterpart for extensions this side has sent, with the same id to byte and bit mapping.
  static void MarkSent(qtl_connection* c, uint16_t iana) {
    const qtl_extension_type_id id = qtl_extension_iana_value_to_id(iana);
    c->extension_requests_sent[id / 8] |= static_cast<uint8_t>(1u << (id % 8));
  }
  // A ticket key introduced at second 1, current for two hours.
  void AddTicketKey() {
    uint8_t material[32];
    memset(material, 0x6B, sizeof(material));
    // With the clock at second 1000 the key is 999 seconds old, well within these 7200 seconds, so
    // it can still seal tickets.
    config_->ticket_encrypt_decrypt_lifetime_ns = 7200 * kSecond;
    ASSERT_EQ(qtl_config_add_ticket_crypto_key(config_, reinterpret_cast<const uint8_t*>("key"), 3, material, 32,
                                               1), 0);
  }
  // Overwrites the first secret.size() bytes of the connection's secret and leaves the rest alone.
  // The caller passes as many bytes as the suite's hash has, 32 for SHA-256.
  static void SetResumptionSecret(qtl_connection* c, const Bytes& secret) {
    memcpy(c->resumption_master_secret, secret.data(), secret.size());
  }

  qtl_config* config_ = nullptr;
  // Owns the connections made by Conn until TearDown.
  std::vector<qtl_connection*> conns_;
  // One buffer for both input and output; In and Sent wipe it before use.
  qtl_stuffer io_{};
  // Starts at second 1000 instead of 0, which leaves room to place key introductions and ticket
  // issue times in the past without going below zero.
  qtl_test::FixedClock clock_{1000 * kSecond};
};

// ---- the ticket's pre-shared key ------------------------------------------

TEST_F(QtlResumption, SessionSecretIsTheResumptionExpansionOfTheNonce) {
  qtl_connection* c = Conn(QTL_CLIENT);
  SetResumptionSecret(c, Hex(kRfc8448Rms));
  struct Case {
    Bytes nonce;
    const char* psk;
  };
  for (const Case& k : {Case{{0, 0}, kRfc8448Psk}, Case{{0, 1}, kNonce1Psk}}) {
    // The blob is a view of the vector and owns nothing; the cast is needed because its data
    // pointer is not const.
    qtl_blob nonce{const_cast<uint8_t*>(k.nonce.data()), static_cast<uint32_t>(k.nonce.size()), 0, 0};
    // The second round writes into a blob that already holds the key of the first nonce, so the
    // comparison also shows that the new key replaces the old one.
    ASSERT_EQ(qtl_generate_session_secret(c, &nonce, &c->session_secret), 0) << qtl_strerror_name(qtl_errno);
    EXPECT_EQ(Blob(c->session_secret), Hex(k.psk));
  }
  // SHA-384 suites give a 48-byte key.
  qtl_connection* c384 = Conn(QTL_CLIENT, QTL_TLS13, &qtl_tls13_aes_256_gcm_sha384);
  // Fills the secret with 00 to 2F, the 48 bytes a SHA-384 suite uses and the input from which
  // kSha384Nonce2Psk was computed.
  for (uint8_t i = 0; i < 48; ++i) c384->resumption_master_secret[i] = i;
  uint8_t n2[] = {0, 2};
  qtl_blob nonce{n2, 2, 0, 0};
  ASSERT_EQ(qtl_generate_session_secret(c384, &nonce, &c384->session_secret), 0);
  EXPECT_EQ(Blob(c384->session_secret), Hex(kSha384Nonce2Psk));

  // One null argument at a time, with the others valid, so that each of the three checks is
  // exercised by itself.
  EXPECT_QTL_ERROR(qtl_generate_session_secret(c, nullptr, &c->session_secret), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_generate_session_secret(nullptr, &nonce, &c->session_secret), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_generate_session_secret(c, &nonce, nullptr), QTL_ERR_NULL);
}

// ---- TLS 1.3 NewSessionTicket ----------------------------------------------

TEST_F(QtlResumption, Tls13TicketLifetimeIsCapped) {
  struct Case {
    uint64_t session_s, encrypt_decrypt_s, decrypt_s;
    uint32_t expected;
  };
  // The written lifetime is the smallest of three values: one week, the session lifetime, and the
  // sum of the two key lifetimes. In the first row these are 604800, 2592000 and 1728000, so the
  // week wins; in the last row the keys give 100 + 200 = 300.
  const Case cases[] = {
      {30 * 86400, 10 * 86400, 10 * 86400, 604800},  // a week at most
      {3600, 10 * 86400, 10 * 86400, 3600},          // the session's lifetime
      {30 * 86400, 100, 200, 300},                   // the keys' lifetime
  };
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 1), 0);
  // A key introduced 50 s ago: current under every lifetime below.
  uint8_t material[32];
  memset(material, 0x6B, sizeof(material));
  ASSERT_EQ(qtl_config_add_ticket_crypto_key(config_, reinterpret_cast<const uint8_t*>("key"), 3, material, 32,
                                             clock_.now_ns / kSecond - 50), 0);
  for (const Case& k : cases) {
    ASSERT_EQ(qtl_config_set_session_state_lifetime(config_, k.session_s), 0);
    // The lifetimes change while the key stays the same, so the ticket writer has to work from the
    // current configuration for every ticket. At 50 seconds old the key is inside even the
    // shortest encrypting period of 100 seconds.
    config_->ticket_encrypt_decrypt_lifetime_ns = k.encrypt_decrypt_s * kSecond;
    config_->ticket_decrypt_lifetime_ns = k.decrypt_s * kSecond;
    qtl_connection* s = Conn(QTL_SERVER);
    qtl_stuffer* out = In({});
    ASSERT_FALSE(qtl_failed(qtl_tls13_server_nst_write(s, out))) << qtl_strerror_name(qtl_errno);
    const Bytes m = Written(*out);
    ASSERT_GE(m.size(), 8u);
    // The lifetime follows the 4-byte handshake header, most significant byte first. 604800 is 00
    // 09 3A 80.
    EXPECT_EQ(static_cast<uint32_t>(m[4] << 24 | m[5] << 16 | m[6] << 8 | m[7]), k.expected) << k.session_s;
  }
}

TEST_F(QtlResumption, Tls13TicketsCarryNoncesAndDistinctKeysAndAreReadBack) {
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 1), 0);
  ASSERT_EQ(qtl_config_set_session_state_lifetime(config_, 7200), 0);
  config_->ticket_encrypt_decrypt_lifetime_ns = 7200 * kSecond;
  config_->server_max_early_data_size = 16384;
  TicketCallback cb;
  config_->session_ticket_cb = TicketCallback::Cb;
  config_->session_ticket_ctx = &cb;
  AddTicketKey();

  qtl_connection* s = Conn(QTL_SERVER);
  qtl_connection* c = Conn(QTL_CLIENT);
  // Both ends get the same resumption secret, so the client can derive the ticket's key by itself
  // from the nonce in the message. The key is not sent in the clear.
  SetResumptionSecret(s, Hex(kRfc8448Rms));
  SetResumptionSecret(c, Hex(kRfc8448Rms));
  std::vector<Bytes> keys;
  for (uint16_t n = 0; n < 3; ++n) {
    qtl_stuffer* out = In({});
    ASSERT_FALSE(qtl_failed(qtl_tls13_server_nst_write(s, out))) << qtl_strerror_name(qtl_errno);
    const Bytes m = Written(*out);
    // The nonce is the count of tickets sent before this one, so after the ticket with nonce n the
    // counter stands at n + 1.
    EXPECT_EQ(s->tickets_sent, n + 1);
    // type 4, u24 length, lifetime, age add, nonce, ticket, extensions.
    const uint32_t age_add = s->ticket_age_add;
    // The ticket: key name, IV, the sealed 64-byte server state, tag.
    constexpr size_t kTicket = 16 + 12 + 64 + 16;
    // Offsets in the message: type at 0, length at 1 to 3, lifetime at 4 to 7 (00 00 1C 20 is
    // 7200), age add at 8 to 11, nonce length at 12, nonce at 13 and 14, ticket length at 15 and
    // 16. The ticket therefore starts at 17 and is 16 + 12 + 64 + 16 = 108 bytes long.
    Bytes expected = {4, 0, 0, 0, 0, 0, 0x1c, 0x20, static_cast<uint8_t>(age_add >> 24),
                      static_cast<uint8_t>(age_add >> 16), static_cast<uint8_t>(age_add >> 8),
                      static_cast<uint8_t>(age_add), 2, 0, static_cast<uint8_t>(n), 0, kTicket};
    // An extension block of 8 bytes holding early_data (type 42) with a 4-byte body: 00 00 40 00
    // is 16384, the server's configured maximum.
    const Bytes extensions = {0, 8, 0, 42, 0, 4, 0, 0, 0x40, 0};
    ASSERT_EQ(m.size(), expected.size() + kTicket + extensions.size());
    const Bytes ticket(m.begin() + 17, m.begin() + 17 + kTicket);
    expected.insert(expected.end(), ticket.begin(), ticket.end());
    expected.insert(expected.end(), extensions.begin(), extensions.end());
    // The length leaves out the 4-byte header: 17 + 108 + 10 = 135 bytes in total, so 131. It fits
    // in the last of the three length bytes.
    expected[3] = static_cast<uint8_t>(expected.size() - 4);
    EXPECT_EQ(m, expected) << n;
    // The ticket starts with the name of the key that sealed it, so a server can find that key
    // again. The three letters are followed by zero padding in the 16-byte name field.
    EXPECT_EQ(Bytes(ticket.begin(), ticket.begin() + 4), (Bytes{'k', 'e', 'y', 0}));
    // Kept as a copy, because the next ticket overwrites session_secret on the server connection.
    keys.push_back(Blob(s->session_secret));

    // The client reads the body and derives the same key.
    qtl_stuffer body{};
    // The receipt function expects the message body, so the view starts behind the 4-byte header.
    // It points into m, which has to outlive it.
    qtl_blob view{const_cast<uint8_t*>(m.data()) + 4, static_cast<uint32_t>(m.size() - 4), 0, 0};
    ASSERT_EQ(qtl_stuffer_init(&body, &view), 0);
    // A buffer set up over existing bytes counts as empty. Moving the write cursor to the end
    // makes the bytes readable.
    ASSERT_EQ(qtl_stuffer_skip_write(&body, view.size), 0);
    ASSERT_EQ(qtl_tls13_server_nst_recv(c, &body), 0) << qtl_strerror_name(qtl_errno);
    EXPECT_EQ(Blob(c->session_secret), keys.back());
    EXPECT_EQ(c->ticket_age_add, age_add);
    EXPECT_EQ(c->ticket_lifetime_hint, 7200u);
    EXPECT_EQ(Blob(c->client_ticket), ticket);
    EXPECT_EQ(c->server_max_early_data_size, 16384u);
    // The client's session for the application: the ticket form, then the
    // client state.
    EXPECT_EQ(static_cast<int>(cb.session.size()), qtl_connection_get_session_length(c));
    // The serialized session starts with the form byte 1 and a two-byte ticket length, 00 6C for
    // 108, so the ticket itself begins at offset 3.
    EXPECT_EQ(Bytes(cb.session.begin(), cb.session.begin() + 3), (Bytes{1, 0, kTicket}));
    EXPECT_EQ(Bytes(cb.session.begin() + 3, cb.session.begin() + 3 + kTicket), ticket);

    // A server opens the ticket into the resumption PSK of that key.
    qtl_connection* opener = Conn(QTL_SERVER);
    // Opening works on a copy, so the bytes in ticket stay intact for the identity comparison
    // below.
    Bytes sealed = ticket;
    qtl_blob sealed_blob{sealed.data(), static_cast<uint32_t>(sealed.size()), 0, 0};
    qtl_stuffer from{};
    ASSERT_EQ(qtl_stuffer_init(&from, &sealed_blob), 0);
    ASSERT_EQ(qtl_stuffer_skip_write(&from, sealed_blob.size), 0);
    ASSERT_EQ(qtl_decrypt_session_ticket(opener, &from), 0) << qtl_strerror_name(qtl_errno);
    // The opener is a fresh connection in each round, so its list holds just the PSK made from
    // this ticket.
    ASSERT_EQ(opener->psk_params.psk_list.len, 1u);
    void* e = nullptr;
    ASSERT_FALSE(qtl_failed(qtl_array_get(&opener->psk_params.psk_list, 0, &e)));
    const qtl_psk* opened = static_cast<qtl_psk*>(e);
    EXPECT_EQ(Blob(opened->identity), ticket);
    EXPECT_EQ(Blob(opened->secret), keys.back());
    EXPECT_EQ(opened->ticket_age_add, age_add);
    EXPECT_EQ(opened->early_data_config.max_early_data_size, 16384u);
  }
  EXPECT_EQ(keys[0], Hex(kRfc8448Psk));
  EXPECT_EQ(keys[1], Hex(kNonce1Psk));
  EXPECT_NE(keys[2], keys[0]);
  EXPECT_NE(keys[2], keys[1]);
  EXPECT_EQ(cb.calls, 3);
  EXPECT_EQ(cb.lifetime, 7200u);

  // Without early data on the server the ticket carries no extension, and a
  // client reading it sets its server maximum to 0.
  config_->server_max_early_data_size = 0;
  qtl_stuffer* out = In({});
  ASSERT_FALSE(qtl_failed(qtl_tls13_server_nst_write(s, out))) << qtl_strerror_name(qtl_errno);
  const Bytes m = Written(*out);
  EXPECT_EQ(Bytes(m.end() - 2, m.end()), (Bytes{0, 0}));
  qtl_stuffer body{};
  qtl_blob view{const_cast<uint8_t*>(m.data()) + 4, static_cast<uint32_t>(m.size() - 4), 0, 0};
  ASSERT_EQ(qtl_stuffer_init(&body, &view), 0);
  ASSERT_EQ(qtl_stuffer_skip_write(&body, view.size), 0);
  ASSERT_EQ(qtl_tls13_server_nst_recv(c, &body), 0);
  // The client still held 16384 from the earlier tickets, so 0 here shows that a ticket without
  // the extension clears the old value.
  EXPECT_EQ(c->server_max_early_data_size, 0u);

  // The last u16 nonce cannot be issued.
  s->tickets_sent = UINT16_MAX;
  EXPECT_QTL_ERROR(qtl_tls13_server_nst_write(s, In({})), QTL_ERR_INTEGER_OVERFLOW);
}

TEST_F(QtlResumption, Tls13TicketReceiptChecks) {
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 1), 0);
  TicketCallback cb;
  config_->session_ticket_cb = TicketCallback::Cb;
  config_->session_ticket_ctx = &cb;
  // lifetime, age add 1, nonce 00, ticket 2 bytes, no extensions
  auto body = [](uint32_t lifetime, uint16_t ticket_len) {
    // body(60, 2) gives 00 00 00 3C, 00 00 00 01, 01 00, 00 02, 33 33, 00 00: lifetime, age add,
    // nonce with its length, ticket length, ticket, and an empty extension list.
    Bytes b = {static_cast<uint8_t>(lifetime >> 24), static_cast<uint8_t>(lifetime >> 16),
               static_cast<uint8_t>(lifetime >> 8), static_cast<uint8_t>(lifetime), 0, 0, 0, 1, 1, 0,
               static_cast<uint8_t>(ticket_len >> 8), static_cast<uint8_t>(ticket_len)};
    for (uint16_t i = 0; i < ticket_len; ++i) b.push_back(0x33);
    b.push_back(0);
    b.push_back(0);
    return b;
  };
  struct Case {
    const char* name;
    qtl_mode mode;
    uint8_t version;
    Bytes in;
    // A positive value is the exact error expected; -1 accepts whatever error is reported.
    int error;  // 0: accepted
    // Separate from error, since a message can be accepted and still leave nothing behind, as with
    // lifetime 0.
    bool kept;
  };
  // A week is the longest lifetime a client accepts, and the first two rows sit on either side of
  // that limit. In the row whose ticket runs past the end the nonce is empty and the ticket claims
  // 9 bytes with one left.
  const Case cases[] = {
      {"a week", QTL_CLIENT, QTL_TLS13, body(604800, 2), 0, true},
      {"a week and a second", QTL_CLIENT, QTL_TLS13, body(604801, 2), QTL_ERR_BAD_MESSAGE, false},
      {"lifetime 0 is ignored", QTL_CLIENT, QTL_TLS13, body(0, 2), 0, false},
      {"empty ticket", QTL_CLIENT, QTL_TLS13, body(60, 0), QTL_ERR_SAFETY, false},
      {"ticket past the end", QTL_CLIENT, QTL_TLS13, Bytes{0, 0, 0, 60, 0, 0, 0, 1, 0, 0, 9, 1}, -1, false},
      {"received by a server", QTL_SERVER, QTL_TLS13, body(60, 2), QTL_ERR_BAD_MESSAGE, false},
      {"on TLS 1.2", QTL_CLIENT, QTL_TLS12, body(60, 2), QTL_ERR_BAD_MESSAGE, false},
  };
  for (const Case& k : cases) {
    // The callback record is shared by the cases, so its count starts again for each connection.
    cb.calls = 0;
    qtl_connection* c = Conn(k.mode, k.version);
    if (k.error == 0) {
      EXPECT_QTL_OK(qtl_tls13_server_nst_recv(c, In(k.in))) << k.name;
    } else if (k.error < 0) {
      EXPECT_NE(qtl_tls13_server_nst_recv(c, In(k.in)), 0) << k.name;
    } else {
      SCOPED_TRACE(k.name);
      EXPECT_QTL_ERROR(qtl_tls13_server_nst_recv(c, In(k.in)), k.error);
    }
    // Ticket and callback go together: a message that is refused or ignored neither stores a
    // ticket nor reports a session to the application.
    EXPECT_EQ(c->client_ticket.size, k.kept ? 2u : 0u) << k.name;
    EXPECT_EQ(cb.calls, k.kept ? 1 : 0) << k.name;
  }
  // A callback that refuses the session fails the message.
  cb.result = -1;
  EXPECT_NE(qtl_tls13_server_nst_recv(Conn(QTL_CLIENT), In(body(60, 2))), 0);
  // With tickets off the message is ignored.
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 0), 0);
  // Clears the refusal left by the check above as well as the call count, so the test below looks
  // at the effect of the switch alone.
  cb = TicketCallback{};
  qtl_connection* c = Conn(QTL_CLIENT);
  EXPECT_QTL_OK(qtl_tls13_server_nst_recv(c, In(body(60, 2))));
  EXPECT_EQ(c->client_ticket.size, 0u);
  EXPECT_EQ(cb.calls, 0);
}

// Records leaving the server: captured from the send callback.
struct Wire {
  Bytes bytes;
  // Reports the full length as sent, so a write neither blocks nor stops half way and the captured
  // bytes are complete records.
  static int Send(void* ctx, const uint8_t* buf, uint32_t len) {
    auto* w = static_cast<Wire*>(ctx);
    w->bytes.insert(w->bytes.end(), buf, buf + len);
    return static_cast<int>(len);
  }
};

TEST_F(QtlResumption, Tls13TicketsDueAreSentAsHandshakeRecords) {
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 1), 0);
  ASSERT_EQ(qtl_config_set_session_state_lifetime(config_, 7200), 0);
  AddTicketKey();
  qtl_connection* s = Conn(QTL_SERVER);
  Wire wire;
  ASSERT_EQ(qtl_connection_set_send_cb(s, Wire::Send), 0);
  ASSERT_EQ(qtl_connection_set_send_ctx(s, &wire), 0);
  s->server_protocol_version = QTL_TLS13;
  // This is the total number of tickets the connection should have sent, not the number still to
  // go. After two have left, the same value 2 means nothing is due, as the second send below
  // shows.
  s->tickets_to_send = 2;
  // Starts at a value that is not QTL_NOT_BLOCKED, so the check below proves the call has written
  // it.
  int blocked = -1;
  ASSERT_EQ(qtl_tls13_server_nst_send(s, &blocked), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(blocked, QTL_NOT_BLOCKED);
  EXPECT_EQ(s->tickets_sent, 2);
  // The message buffer is given back once the tickets are out.
  EXPECT_EQ(s->handshake.io.blob.size, 0u);
  // Two plaintext records (the stand-in keys are the initial null ones):
  // type 22, TLS 1.2 on the wire, one NewSessionTicket each with nonces 0, 1.
  ASSERT_GT(wire.bytes.size(), 10u);
  size_t at = 0;
  // Walks the records by their 5-byte headers; bytes 3 and 4 hold the payload length. Inside the
  // payload the low nonce byte is at offset 14: 4 for the header, 4 for the lifetime, 4 for the
  // age add, 1 for the nonce length and 1 for the high nonce byte.
  for (uint8_t nonce = 0; nonce < 2; ++nonce) {
    ASSERT_LT(at + 5, wire.bytes.size());
    EXPECT_EQ(wire.bytes[at], QTL_TLS_HANDSHAKE);
    const size_t len = static_cast<size_t>(wire.bytes[at + 3] << 8 | wire.bytes[at + 4]);
    EXPECT_EQ(wire.bytes[at + 5], 4);
    EXPECT_EQ(wire.bytes[at + 5 + 14], nonce);
    at += 5 + len;
  }
  // Landing exactly on the end shows that the two records are all that was written.
  EXPECT_EQ(at, wire.bytes.size());
  // A client's post-handshake reader hands both to the ticket receipt; it
  // keeps the second ticket and the key of nonce 1.
  qtl_connection* c = Conn(QTL_CLIENT);
  // The server's session_secret now holds the key of its latest ticket, the one with nonce 1,
  // which is the one the client ends up with.
  const Bytes server_key = Blob(s->session_secret);
  at = 0;
  while (at < wire.bytes.size()) {
    const size_t len = static_cast<size_t>(wire.bytes[at + 3] << 8 | wire.bytes[at + 4]);
    // The record headers are left out and the two messages are placed back to back, so a single
    // call of the post-handshake reader has to split them by their own lengths.
    ASSERT_EQ(qtl_stuffer_write_bytes(&c->in, wire.bytes.data() + at + 5, static_cast<uint32_t>(len)), 0);
    at += 5 + len;
  }
  ASSERT_EQ(qtl_post_handshake_recv(c), 0) << qtl_strerror_name(qtl_errno);
  // The sealed state is 61 bytes here, against 64 in the test that configures an early data
  // maximum, which makes the ticket 105 bytes long.
  EXPECT_EQ(c->client_ticket.size, 16u + 12 + 61 + 16);
  EXPECT_EQ(Blob(c->session_secret), server_key);
  EXPECT_EQ(c->ticket_age_add, s->ticket_age_add);
  // Nothing more is due.
  wire.bytes.clear();
  ASSERT_EQ(qtl_tls13_server_nst_send(s, &blocked), 0);
  EXPECT_TRUE(wire.bytes.empty());

  // Keying material of the resumed session within a second of its end
  // stops further tickets, without an error.
  s->tickets_to_send = 5;
  qtl_psk* resumed = AddPsk(s, "resumed", QTL_PSK_TYPE_RESUMPTION);
  // Exactly one second of validity left is already too little. The check further down adds a
  // single nanosecond to get past this limit.
  resumed->keying_material_expiration = clock_.now_ns + kSecond;
  s->psk_params.chosen_psk = resumed;
  ASSERT_EQ(qtl_tls13_server_nst_send(s, &blocked), 0);
  // The target is lowered from 5 to the 2 already sent, so later calls do not find the same three
  // tickets due again.
  EXPECT_EQ(s->tickets_to_send, 2);
  EXPECT_TRUE(wire.bytes.empty());
  // A ticket that cannot be sealed is skipped silently.
  resumed->keying_material_expiration = clock_.now_ns + kSecond + 1;
  // The key is 999 seconds old, and an encrypting period of one second leaves no key that may seal
  // a new ticket.
  config_->ticket_encrypt_decrypt_lifetime_ns = kSecond;  // the key is decrypt-only now
  s->tickets_to_send = 3;
  ASSERT_EQ(qtl_tls13_server_nst_send(s, &blocked), 0);
  EXPECT_EQ(s->tickets_sent, 2);
  EXPECT_TRUE(wire.bytes.empty());
  // Fewer due than sent is a broken count.
  s->tickets_to_send = 1;
  EXPECT_QTL_ERROR(qtl_tls13_server_nst_send(s, &blocked), QTL_ERR_INTEGER_OVERFLOW);
  // Clients, TLS 1.2 and tickets off send nothing.
  config_->ticket_encrypt_decrypt_lifetime_ns = 7200 * kSecond;
  qtl_connection* client = Conn(QTL_CLIENT);
  client->tickets_to_send = 1;
  EXPECT_EQ(qtl_tls13_server_nst_send(client, &blocked), 0);
  EXPECT_EQ(client->tickets_sent, 0);
  qtl_connection* tls12 = Conn(QTL_SERVER, QTL_TLS12);
  tls12->tickets_to_send = 1;
  EXPECT_EQ(qtl_tls13_server_nst_send(tls12, &blocked), 0);
  EXPECT_EQ(tls12->tickets_sent, 0);
}

// ---- TLS 1.2 NewSessionTicket ----------------------------------------------

TEST_F(QtlResumption, Tls12TicketSendAndReceive) {
  qtl_connection* s = Conn(QTL_SERVER, QTL_TLS12);
  // Tickets off: lifetime 0 and an empty ticket.
  ASSERT_EQ(qtl_server_nst_send(s), 0);
  // A TLS 1.2 message body is a 4-byte lifetime and a 2-byte ticket length. It is written even
  // with tickets off, with zeros in both.
  EXPECT_EQ(Written(s->handshake.io), (Bytes{0, 0, 0, 0, 0, 0}));

  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 1), 0);
  config_->ticket_encrypt_decrypt_lifetime_ns = 3600 * kSecond;
  // The half second checks rounding: 3600 + 1800.5 seconds is sent as 5400, which is 0x1518.
  config_->ticket_decrypt_lifetime_ns = 1800 * kSecond + kSecond / 2;
  uint8_t material[32];
  memset(material, 0x6B, sizeof(material));
  ASSERT_EQ(qtl_config_add_ticket_crypto_key(config_, reinterpret_cast<const uint8_t*>("key"), 3, material, 32, 1), 0);
  // A new connection, because the handshake buffer of the first still holds the 6 bytes of the
  // empty message.
  s = Conn(QTL_SERVER, QTL_TLS12);
  // Tickets are on and a key exists, but this connection has not been marked to send one, so the
  // call is refused.
  EXPECT_QTL_ERROR(qtl_server_nst_send(s), QTL_ERR_SENDING_NST);
  // The same connection goes on after the refused call. The exact size check below therefore also
  // shows that the refusal left no bytes in its buffer.
  s->session_ticket_status = 2;
  ASSERT_EQ(qtl_server_nst_send(s), 0) << qtl_strerror_name(qtl_errno);
  Bytes expected = {0, 0, 0x15, 0x18, 0, 105};  // 5400 s, 105 bytes
  const Bytes written = Written(s->handshake.io);
  ASSERT_EQ(written.size(), 6u + 105);
  const Bytes ticket(written.begin() + 6, written.end());
  expected.insert(expected.end(), ticket.begin(), ticket.end());
  EXPECT_EQ(written, expected);
  EXPECT_EQ(Bytes(ticket.begin(), ticket.begin() + 4), (Bytes{'k', 'e', 'y', 0}));
  EXPECT_EQ(s->tickets_sent, 1);

  // The client keeps hint and ticket and hands the session over.
  TicketCallback cb;
  config_->session_ticket_cb = TicketCallback::Cb;
  config_->session_ticket_ctx = &cb;
  qtl_connection* c = Conn(QTL_CLIENT, QTL_TLS12);
  // The client reads the server's bytes unchanged. No 4-byte handshake header is involved, as both
  // functions work on the body in handshake.io.
  ASSERT_EQ(qtl_stuffer_write_bytes(&c->handshake.io, expected.data(), static_cast<uint32_t>(expected.size())), 0);
  ASSERT_EQ(qtl_server_nst_recv(c), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(c->ticket_lifetime_hint, 5400u);
  EXPECT_EQ(Blob(c->client_ticket), ticket);
  EXPECT_EQ(cb.calls, 1);
  // Ticket form, the ticket, the 61-byte state.
  ASSERT_EQ(cb.session.size(), 3u + 105 + 61);
  EXPECT_EQ(Bytes(cb.session.begin(), cb.session.begin() + 3), (Bytes{1, 0, 105}));
  EXPECT_EQ(Bytes(cb.session.begin() + 3, cb.session.begin() + 108), ticket);
  EXPECT_EQ(cb.lifetime, 5400u);

  // A zero length means no ticket (and no callback).
  qtl_connection* none = Conn(QTL_CLIENT, QTL_TLS12);
  // Lifetime 256 with a ticket length of 0. The client keeps the hint all the same, but stores no
  // ticket.
  const Bytes empty = {0, 0, 1, 0, 0, 0};
  ASSERT_EQ(qtl_stuffer_write_bytes(&none->handshake.io, empty.data(), 6), 0);
  ASSERT_EQ(qtl_server_nst_recv(none), 0);
  EXPECT_EQ(none->ticket_lifetime_hint, 256u);
  EXPECT_EQ(none->client_ticket.size, 0u);
  // Still 1 from the first client; the count would be 2 had the empty ticket been reported.
  EXPECT_EQ(cb.calls, 1);
  // A short ticket or a refusing callback fails.
  qtl_connection* short_ticket = Conn(QTL_CLIENT, QTL_TLS12);
  // The length field promises 105 bytes and two follow.
  const Bytes cut = {0, 0, 1, 0, 0, 105, 1, 2};
  ASSERT_EQ(qtl_stuffer_write_bytes(&short_ticket->handshake.io, cut.data(), 8), 0);
  EXPECT_NE(qtl_server_nst_recv(short_ticket), 0);
  cb.result = -1;
  qtl_connection* refused = Conn(QTL_CLIENT, QTL_TLS12);
  ASSERT_EQ(qtl_stuffer_write_bytes(&refused->handshake.io, expected.data(), static_cast<uint32_t>(expected.size())), 0);
  EXPECT_NE(qtl_server_nst_recv(refused), 0);
}

TEST_F(QtlResumption, Tls12TicketRowIsHandled) {
  // The tests above call the two functions directly. This checks that the handshake state machine
  // reaches the same functions, the sender on the server and the receiver on the client.
  EXPECT_EQ(state_machine[SERVER_NEW_SESSION_TICKET].handler[QTL_SERVER], qtl_server_nst_send);
  EXPECT_EQ(state_machine[SERVER_NEW_SESSION_TICKET].handler[QTL_CLIENT], qtl_server_nst_recv);
}

// ---- pre_shared_key and psk_key_exchange_modes: client --------------------

TEST_F(QtlResumption, ClientOffersEveryPskWithAgesAndRoomForBinders) {
  qtl_connection* c = Conn(QTL_CLIENT);
  // Without a PSK neither extension goes out. The two are tested as a pair throughout, since a PSK
  // offer needs the key exchange modes with it.
  EXPECT_FALSE(qtl_client_psk_extension.should_send(c));
  EXPECT_FALSE(qtl_psk_key_exchange_modes_extension.should_send(c));
  AddPsk(c, "ext", QTL_PSK_TYPE_EXTERNAL, QTL_HMAC_SHA256);
  qtl_psk* ticket = AddPsk(c, "tk", QTL_PSK_TYPE_RESUMPTION, QTL_HMAC_SHA384);
  // Issued 1.5 s ago with the largest age add: (1500 + 2^32 - 1) mod 2^32.
  ticket->ticket_issue_time = clock_.now_ns - 1500 * 1000000ULL;
  ticket->ticket_age_add = UINT32_MAX;
  EXPECT_TRUE(qtl_client_psk_extension.should_send(c));
  EXPECT_TRUE(qtl_psk_key_exchange_modes_extension.should_send(c));

  ASSERT_EQ(qtl_stuffer_wipe(&io_), 0);
  // Sent through the general function and not through Sent, because the type and length in front
  // of the body are part of this check.
  ASSERT_EQ(qtl_extension_send(&qtl_client_psk_extension, c, &io_), 0) << qtl_strerror_name(qtl_errno);
  const Bytes m = Written(io_);
  // The list length 17 is (2 + 3 + 4) for "ext" plus (2 + 2 + 4) for "tk". The external key has an
  // age of 0.
  const Bytes identities = {0, 17, 0, 3, 'e', 'x', 't', 0, 0, 0, 0, 0, 2, 't', 'k', 0, 0, 0x05, 0xDB};
  // Two bytes of list length, then one length byte and the binder for each PSK: 1 + 32 for SHA-256
  // and 1 + 48 for SHA-384, 84 in all. This room has to be counted before the binders exist,
  // because the binders cover the length fields in front of them.
  const uint16_t binders = 2 + 33 + 49;
  EXPECT_EQ(c->psk_params.binder_list_size, binders);
  // Type, length covering the binders not yet written, the identities.
  ASSERT_EQ(m.size(), 4 + identities.size() + binders);
  EXPECT_EQ(Bytes(m.begin(), m.begin() + 4), (Bytes{0, 41, 0, static_cast<uint8_t>(identities.size() + binders)}));
  EXPECT_EQ(Bytes(m.begin() + 4, m.begin() + 4 + identities.size()), identities);
  // One mode in the list, and that mode is psk_dhe_ke (1). A PSK without a key share is not
  // offered.
  EXPECT_EQ(Sent(qtl_psk_key_exchange_modes_extension, c), (Bytes{1, 1}));

  // A clock before the issue time, or an age beyond 32 bits, is refused.
  ticket->ticket_issue_time = clock_.now_ns + 1;
  EXPECT_QTL_ERROR(qtl_client_psk_extension.send(c, In({})), QTL_ERR_SAFETY);
  // With the issue time at second 1 the age is 2^32 + 1000 milliseconds, just too large for the
  // 32-bit field.
  clock_.now_ns = (uint64_t{1} << 32) * 1000000ULL + 2 * kSecond;
  ticket->ticket_issue_time = kSecond;
  EXPECT_QTL_ERROR(qtl_client_psk_extension.send(c, In({})), QTL_ERR_SAFETY);
}

TEST_F(QtlResumption, AfterHelloRetryTheSelectedIdentityIndexesThePsksActuallySent) {
  qtl_connection* c = Conn(QTL_CLIENT);
  // The hashes alternate between SHA-384 and SHA-256, so that after the retry the position in the
  // local list and the position on the wire differ for both remaining PSKs.
  AddPsk(c, "A", QTL_PSK_TYPE_EXTERNAL, QTL_HMAC_SHA384);
  qtl_psk* b = AddPsk(c, "B", QTL_PSK_TYPE_EXTERNAL, QTL_HMAC_SHA256);
  qtl_psk* cc = AddPsk(c, "C", QTL_PSK_TYPE_EXTERNAL, QTL_HMAC_SHA384);
  qtl_psk* d = AddPsk(c, "D", QTL_PSK_TYPE_EXTERNAL, QTL_HMAC_SHA256);
  // Marks key_share as received, which the receipt of the server's answer insists on; the last
  // part of this test shows the refusal without it.
  MarkReceived(c, 51);
  MarkSent(c, 41);

  // First ClientHello: all four; index 2 is C.
  EXPECT_QTL_OK(qtl_server_psk_extension.recv(c, In({0, 2})));
  EXPECT_EQ(c->psk_params.chosen_psk, cc);
  EXPECT_EQ(c->psk_params.psk_ke_mode, QTL_PSK_DHE_KE);

  // The retry chose a SHA-256 suite: only B and D go out again.
  ASSERT_FALSE(qtl_failed(qtl_handshake_type_set_tls13_flag(c, HELLO_RETRY_REQUEST))) << qtl_strerror_name(qtl_errno);
  ASSERT_EQ(qtl_stuffer_wipe(&io_), 0);
  ASSERT_EQ(qtl_client_psk_extension.send(c, &io_), 0);
  // Two identities of one byte each: 2 * (2 + 1 + 4) = 14. B and D keep their relative order.
  EXPECT_EQ(Bytes(io_.blob.data, io_.blob.data + 16), (Bytes{0, 14, 0, 1, 'B', 0, 0, 0, 0, 0, 1, 'D', 0, 0, 0, 0}));
  EXPECT_EQ(c->psk_params.binder_list_size, 2 + 33 + 33);
  struct Case {
    uint16_t selected;
    qtl_psk* chosen;  // nullptr: refused
  };
  // Index 0 now means B and 1 means D. Index 2 would be C in the full list, but C was not sent
  // again, so it has to be refused; accepting it would pick a key the server was not offered.
  for (const Case& k : {Case{0, b}, Case{1, d}, Case{2, nullptr}, Case{3, nullptr}}) {
    // Cleared before each case, so a choice left from the previous one cannot be taken for a
    // result.
    c->psk_params.chosen_psk = nullptr;
    const Bytes in = {0, static_cast<uint8_t>(k.selected)};
    if (k.chosen != nullptr) {
      EXPECT_QTL_OK(qtl_server_psk_extension.recv(c, In(in))) << k.selected;
      EXPECT_EQ(c->psk_params.chosen_psk, k.chosen) << k.selected;
      EXPECT_EQ(c->psk_params.chosen_psk_wire_index, k.selected);
    } else {
      EXPECT_QTL_ERROR(qtl_server_psk_extension.recv(c, In(in)), QTL_ERR_INVALID_ARGUMENT);
      EXPECT_EQ(c->psk_params.chosen_psk, nullptr);
    }
  }
  // A suite no PSK matches: nothing is offered.
  c->secure.cipher_suite = &qtl_tls13_aes_256_gcm_sha384;
  qtl_connection* only256 = Conn(QTL_CLIENT, QTL_TLS13, &qtl_tls13_aes_256_gcm_sha384);
  AddPsk(only256, "B", QTL_PSK_TYPE_EXTERNAL, QTL_HMAC_SHA256);
  ASSERT_FALSE(qtl_failed(qtl_handshake_type_set_tls13_flag(only256, HELLO_RETRY_REQUEST))) << qtl_strerror_name(qtl_errno);
  // The connection does have a PSK, but its SHA-256 does not match the SHA-384 suite the retry
  // settled on. An extension with an empty identity list would be malformed, so both extensions
  // stay away.
  EXPECT_FALSE(qtl_client_psk_extension.should_send(only256));
  EXPECT_FALSE(qtl_psk_key_exchange_modes_extension.should_send(only256));

  // The server's answer needs its key_share first.
  qtl_connection* no_share = Conn(QTL_CLIENT);
  AddPsk(no_share, "A");
  EXPECT_QTL_ERROR(qtl_server_psk_extension.recv(no_share, In({0, 0})), QTL_ERR_MISSING_EXTENSION);
  EXPECT_QTL_ERROR(qtl_server_psk_extension.recv(nullptr, In({0, 0})), QTL_ERR_NULL);
}

TEST_F(QtlResumption, PskModesReceipt) {
  struct Case {
    Bytes in;
    bool dhe;
  };
  // The server looks for mode 1 anywhere in the list and skips values it does not know, such as 7.
  // A list without it, an empty list, or a length of 5 with one byte behind it is accepted as a
  // message but leaves no usable mode.
  const Case cases[] = {
      {{1, 1}, true},  {{2, 0, 1}, true},  {{3, 7, 0, 1}, true}, {{1, 0}, false},
      {{0}, false},    {{5, 1}, false},    {{2, 9, 8}, false},
  };
  for (const Case& k : cases) {
    qtl_connection* s = Conn(QTL_SERVER);
    EXPECT_QTL_OK(qtl_psk_key_exchange_modes_extension.recv(s, In(k.in)));
    EXPECT_EQ(s->psk_params.psk_ke_mode == QTL_PSK_DHE_KE, k.dhe) << int(k.in[0]);
  }
  EXPECT_QTL_ERROR(qtl_psk_key_exchange_modes_extension.recv(nullptr, In({1, 1})), QTL_ERR_NULL);
}

// ---- pre_shared_key: server ------------------------------------------------

struct Offer {
  std::vector<std::pair<std::string, uint32_t>> identities;
  // Raw binder values without their length bytes. Their number need not match that of the
  // identities, which the framing test uses to build broken lists.
  std::vector<Bytes> binders;
};

// Builds the extension body: a 2-byte list length, the identities with length and age, another
// 2-byte list length, and the binders with a 1-byte length. For "alpha" and a 32-byte binder that
// is 2 + 11 + 2 + 33 = 48 bytes. The contents are not checked, so bad offers can be built too.
Bytes PskBody(const Offer& o) {
  Bytes ids, binders;
  for (const auto& id : o.identities) {
    ids.push_back(static_cast<uint8_t>(id.first.size() >> 8));
    ids.push_back(static_cast<uint8_t>(id.first.size()));
    ids.insert(ids.end(), id.first.begin(), id.first.end());
    for (int shift = 24; shift >= 0; shift -= 8) ids.push_back(static_cast<uint8_t>(id.second >> shift));
  }
  for (const Bytes& b : o.binders) {
    binders.push_back(static_cast<uint8_t>(b.size()));
    binders.insert(binders.end(), b.begin(), b.end());
  }
  Bytes out = {static_cast<uint8_t>(ids.size() >> 8), static_cast<uint8_t>(ids.size())};
  out.insert(out.end(), ids.begin(), ids.end());
  out.push_back(static_cast<uint8_t>(binders.size() >> 8));
  out.push_back(static_cast<uint8_t>(binders.size()));
  out.insert(out.end(), binders.begin(), binders.end());
  return out;
}

class QtlServerPsk : public QtlResumption {
 protected:
  // Puts a ClientHello (header, a stand-in body start, then the extension
  // block) into the handshake buffer, parses its block as the ClientHello
  // reader does and receives psk_key_exchange_modes (when listed) before
  // pre_shared_key, as the ClientHello list orders them.
  int Receive(qtl_connection* s, const std::vector<std::pair<uint16_t, Bytes>>& extensions, bool key_share = true) {
    Bytes block;
    for (const auto& e : extensions) {
      block.push_back(static_cast<uint8_t>(e.first >> 8));
      block.push_back(static_cast<uint8_t>(e.first));
      block.push_back(static_cast<uint8_t>(e.second.size() >> 8));
      block.push_back(static_cast<uint8_t>(e.second.size()));
      block.insert(block.end(), e.second.begin(), e.second.end());
    }
    // The extension block's length field is at offset 9: 4 bytes of header, 2 of version and the 3
    // letters. This is the number of bytes skipped below before the block is parsed.
    hello_ = {1, 0, 0, 0, 3, 3, 'r', 'n', 'd', static_cast<uint8_t>(block.size() >> 8),
              static_cast<uint8_t>(block.size())};
    hello_.insert(hello_.end(), block.begin(), block.end());
    hello_[3] = static_cast<uint8_t>(hello_.size() - 4);
    EXPECT_EQ(qtl_stuffer_wipe(&s->handshake.io), 0);
    EXPECT_EQ(qtl_stuffer_write_bytes(&s->handshake.io, hello_.data(), static_cast<uint32_t>(hello_.size())), 0);
    // A copy of the buffer structure shares the bytes but has cursors of its own. Parsing through
    // it leaves the read position of the connection's handshake buffer where it was.
    qtl_stuffer in = s->handshake.io;
    EXPECT_EQ(qtl_stuffer_skip_read(&in, 9), 0);
    EXPECT_EQ(qtl_extension_list_parse(&in, &s->client_hello.extensions), 0) << qtl_strerror_name(qtl_errno);
    // Processing gets a copy, so the list stored in the connection's client_hello stays as parsed.
    qtl_parsed_extensions_list copy = s->client_hello.extensions;
    // No key_share extension is built; its received bit is all that is set. The bit stays on the
    // connection, so a later call with key_share false does not take it back.
    if (key_share) MarkReceived(s, 51);
    // The modes have to come first, because the server decides on the PSK by the mode they leave
    // in psk_ke_mode.
    EXPECT_EQ(qtl_extension_process(&qtl_psk_key_exchange_modes_extension, s, &copy), 0);
    return qtl_extension_process(&qtl_client_psk_extension, s, &copy);
  }
  // The real binder of a key over the ClientHello these extensions make
  // (binder values do not change what the binders cover).
  Bytes BinderOf(qtl_connection* s, qtl_psk* psk, const std::vector<std::pair<uint16_t, Bytes>>& extensions,
                 const Offer& o) {
    // Called to fill hello_ and the handshake buffer. The result is ignored, as the binder in the
    // offer is still a filler at this point. The false keeps the key_share bit unset, which the
    // "no key_share" case depends on.
    Receive(s, extensions, false);
    const Bytes partial = PartialHello(o);
    qtl_blob partial_blob{const_cast<uint8_t*>(partial.data()), static_cast<uint32_t>(partial.size()), 0, 0};
    uint8_t size = 0;
    EXPECT_EQ(qtl_hmac_digest_size(psk->hmac_alg, &size), 0);
    Bytes hash(size), binder(size);
    qtl_blob hash_blob{hash.data(), size, 0, 0};
    qtl_blob binder_blob{binder.data(), size, 0, 0};
    // The steps are a hash over the partial ClientHello and then a MAC of that hash under a key
    // derived from the PSK. A change to either the message or the PSK gives a different binder.
    EXPECT_EQ(qtl_psk_calculate_binder_hash(s, psk->hmac_alg, &partial_blob, &hash_blob), 0);
    EXPECT_EQ(qtl_psk_calculate_binder(psk, &hash_blob, &binder_blob), 0);
    return binder;
  }
  // The ClientHello up to its binder list.
  Bytes PartialHello(const Offer& o) const {
    // Rebuilds the body to find it in the message, so the offer has to be the same one that went
    // into the extensions, filler binders included.
    const Bytes body = PskBody(o);
    const auto at = std::search(hello_.begin(), hello_.end(), body.begin(), body.end());
    EXPECT_NE(at, hello_.end());
    // Keeps the identity list with its 2-byte length and cuts before the length of the binder
    // list. For the 48-byte "alpha" body 2 + 11 = 13 bytes stay and 35 go.
    return Bytes(hello_.begin(), at + 2 + (body[0] << 8 | body[1]));
  }
  // The ClientHello built by the latest Receive call. PartialHello reads it, so Receive has to run
  // first.
  Bytes hello_;
};

// The psk_key_exchange_modes extension (type 45) with a list of one mode, psk_dhe_ke.
const std::pair<uint16_t, Bytes> kDheModes = {45, {1, 1}};

TEST_F(QtlServerPsk, LocalOrderChoosesAndOnlyThatBinderIsChecked) {
  qtl_connection* s = Conn(QTL_SERVER);
  // The server lists alpha before beta while the client offers beta first. The choice of alpha at
  // wire index 1 can therefore only come from the server's order.
  qtl_psk* a = AddPsk(s, "alpha");
  AddPsk(s, "beta");
  // Beta's binder is garbage: only alpha's, the chosen one, is checked.
  Offer offer = {{{"beta", 0}, {"alpha", 0}}, {Bytes(32, 0xB1), Bytes(32, 0xA1)}};
  // The lambda captures offer by reference, so each call builds the extensions from its current
  // binders. The call after the next assignment picks up the real binder.
  const auto extensions = [&] { return std::vector<std::pair<uint16_t, Bytes>>{{43, {2, 3, 4}}, kDheModes,
                                                                               {41, PskBody(offer)}}; };
  offer.binders[1] = BinderOf(s, a, extensions(), offer);
  ASSERT_EQ(Receive(s, extensions()), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(s->psk_params.chosen_psk, a);
  EXPECT_EQ(s->psk_params.chosen_psk_wire_index, 1);
  // The server's answer names that position.
  EXPECT_TRUE(qtl_server_psk_extension.should_send(s));
  EXPECT_EQ(Sent(qtl_server_psk_extension, s), (Bytes{0, 1}));

  // A wrong binder for the chosen key fails the handshake; so does one
  // byte more or less of the ClientHello it covers.
  Offer wrong = offer;
  // Flips a single bit in the last byte of alpha's binder; everything the binder covers stays the
  // same.
  wrong.binders[1][31] ^= 1;
  EXPECT_NE(Receive(s, {{43, {2, 3, 4}}, kDheModes, {41, PskBody(wrong)}}), 0);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_MESSAGE);
  EXPECT_NE(Receive(s, {{43, {2, 3, 4, 5}}, kDheModes, {41, PskBody(offer)}}), 0);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_MESSAGE);
}

TEST_F(QtlServerPsk, PlacementModesAndShareAreRequired) {
  const Offer offer = {{{"alpha", 0}}, {Bytes(32, 1)}};
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, Bytes>> extensions;
    bool key_share;
    int error;  // 0: accepted
    bool chosen;
  };
  // An extension the server knows may not follow pre_shared_key, while an unknown type behind it
  // does not fail the handshake. Missing modes or a missing key share are errors. An offer of
  // psk_ke alone is not: the server just goes on without a PSK.
  const Case cases[] = {
      {"last", {{43, {2, 3, 4}}, kDheModes, {41, PskBody(offer)}}, true, 0, true},
      {"followed by supported_versions", {kDheModes, {41, PskBody(offer)}, {43, {2, 3, 4}}}, true,
       QTL_ERR_UNSUPPORTED_EXTENSION, false},
      {"followed by an unknown type", {kDheModes, {41, PskBody(offer)}, {0xFAFA, {}}}, true, 0, true},
      {"no modes", {{41, PskBody(offer)}}, true, QTL_ERR_MISSING_EXTENSION, false},
      {"psk_ke only", {{45, {1, 0}}, {41, PskBody(offer)}}, true, 0, false},
      {"no key_share", {kDheModes, {41, PskBody(offer)}}, false, QTL_ERR_MISSING_EXTENSION, false},
  };
  // Taken by value, since the loop replaces the PSK body with one that has a real binder.
  for (Case k : cases) {
    qtl_connection* s = Conn(QTL_SERVER);
    qtl_psk* alpha = AddPsk(s, "alpha");
    for (auto& e : k.extensions) {
      if (e.first != 41) continue;
      Offer signed_offer = offer;
      // Every case gets a binder that is right for its own extension order, so a failure comes
      // from the condition being tested and not from the binder.
      signed_offer.binders[0] = BinderOf(s, alpha, k.extensions, offer);
      e.second = PskBody(signed_offer);
    }
    const int rc = Receive(s, k.extensions, k.key_share);
    if (k.error == 0) {
      EXPECT_EQ(rc, 0) << k.name << ": " << qtl_strerror_name(qtl_errno);
    } else {
      EXPECT_NE(rc, 0) << k.name;
      EXPECT_EQ(qtl_errno, k.error) << k.name << ": " << qtl_strerror_name(qtl_errno);
    }
    EXPECT_EQ(s->psk_params.chosen_psk != nullptr, k.chosen) << k.name;
  }
}

TEST_F(QtlServerPsk, NoAcceptablePskMeansAFullHandshake) {
  // Three tickets that do not open, then one that does: the server tries
  // only three. Third, the good one is opened and chosen, and its (wrong)
  // binder fails the handshake.
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 1), 0);
  AddTicketKey();
  qtl_connection* issuer = Conn(QTL_SERVER);
  // Gives the issuer a key to seal without writing a NewSessionTicket first.
  ASSERT_EQ(qtl_realloc(&issuer->session_secret, 32), 0);
  memset(issuer->session_secret.data, 0x11, 32);
  issuer->ticket_age_add = 0;
  qtl_stuffer* sealed = In({});
  ASSERT_EQ(qtl_encrypt_session_ticket(issuer, sealed), 0) << qtl_strerror_name(qtl_errno);
  // The length is passed explicitly because a sealed ticket can contain zero bytes. The copy is
  // also needed before io_ is used again.
  const std::string good(reinterpret_cast<const char*>(sealed->blob.data), sealed->write_cursor);
  qtl_connection* s = Conn(QTL_SERVER);
  // The good ticket is fourth, behind the three that are tried. With no PSK chosen its wrong
  // binder is not looked at, so the message is accepted.
  const Offer tickets = {{{"t1", 5}, {"t2", 5}, {"t3", 5}, {good, 5}}, {Bytes(32, 1), Bytes(32, 2), Bytes(32, 3),
                                                                          Bytes(32, 4)}};
  EXPECT_EQ(Receive(s, {kDheModes, {41, PskBody(tickets)}}), 0);
  EXPECT_EQ(s->psk_params.chosen_psk, nullptr);
  EXPECT_FALSE(qtl_server_psk_extension.should_send(s));
  qtl_connection* third = Conn(QTL_SERVER);
  const Offer good_third = {{{"t1", 5}, {"t2", 5}, {good, 5}}, {Bytes(32, 1), Bytes(32, 2), Bytes(32, 3)}};
  EXPECT_NE(Receive(third, {kDheModes, {41, PskBody(good_third)}}), 0);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_MESSAGE) << qtl_strerror_name(qtl_errno) << " " << qtl_debug_str;
  ASSERT_NE(third->psk_params.chosen_psk, nullptr);
  // The good ticket was opened at the last position still tried, and the failed handshake above
  // comes from its binder.
  EXPECT_EQ(third->psk_params.chosen_psk_wire_index, 2);
  // The cases below are about external keys, so tickets are switched off again.
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 0), 0);

  // Unknown external identities, a cut identity list or a zero-length
  // identity: no PSK either.
  struct Case {
    const char* name;
    Bytes body;
  };
  Bytes cut = PskBody({{{"alpha", 0}}, {Bytes(32, 1)}});
  // Raises the identity list length from 11 to 200, far past the end of the 48-byte body.
  cut[1] = 200;
  const Case cases[] = {
      {"unknown", PskBody({{{"gamma", 0}}, {Bytes(32, 1)}})},
      {"cut", cut},
      {"zero-length identity", PskBody({{{"", 0}}, {Bytes(32, 1)}})},
  };
  for (const Case& k : cases) {
    qtl_connection* e = Conn(QTL_SERVER);
    AddPsk(e, "alpha");
    EXPECT_EQ(Receive(e, {kDheModes, {41, k.body}}), 0) << k.name;
    EXPECT_EQ(e->psk_params.chosen_psk, nullptr) << k.name;
  }
}

TEST_F(QtlServerPsk, BinderListFraming) {
  struct Case {
    const char* name;
    Offer offer;
    int error;
  };
  // Alpha is at wire index 1 in these offers, so the server has to walk past the first binder to
  // reach its own. The list may be empty, may end after the first entry, or may hold 20 bytes
  // where SHA-256 needs 32.
  const Case cases[] = {
      {"empty binder list", {{{"x", 0}, {"alpha", 0}}, {}}, QTL_ERR_BAD_MESSAGE},
      {"ends before the chosen index", {{{"x", 0}, {"alpha", 0}}, {Bytes(32, 1)}}, QTL_ERR_BAD_MESSAGE},
      {"second binder of the wrong size", {{{"x", 0}, {"alpha", 0}}, {Bytes(32, 1), Bytes(20, 2)}}, QTL_ERR_SAFETY},
  };
  for (const Case& k : cases) {
    qtl_connection* s = Conn(QTL_SERVER);
    AddPsk(s, "alpha");
    const int rc = Receive(s, {kDheModes, {41, PskBody(k.offer)}});
    EXPECT_NE(rc, 0) << k.name;
    EXPECT_EQ(qtl_errno, k.error) << k.name << ": " << qtl_strerror_name(qtl_errno);
  }
  // A binder list longer than what follows the identities.
  qtl_connection* s = Conn(QTL_SERVER);
  AddPsk(s, "alpha");
  Bytes body = PskBody({{{"alpha", 0}}, {Bytes(32, 1)}});
  // The body ends with the 2-byte list length, one length byte and 32 binder bytes, 35 in all. The
  // byte changed is the high one of the list length, turning 00 21 into 01 21.
  body[body.size() - 35] = 1;  // binder list length 256 + 33
  EXPECT_NE(Receive(s, {kDheModes, {41, body}}), 0);
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
}

// A PSK selection callback that walks the whole offer, notes the identities in wire order and
// chooses the entry at position pick. A nonzero result is returned before a choice is made. The
// configuration holds its address as the context.
struct Selector {
  int calls = 0;
  int result = 0;
  uint16_t pick = 0;
  std::vector<std::string> seen;
  static int Cb(qtl_connection*, void* ctx, qtl_offered_psk_list* list) {
    auto* self = static_cast<Selector*>(ctx);
    ++self->calls;
    // Stays empty if no entry has the wanted index.
    qtl_offered_psk chosen{};
    while (qtl_offered_psk_list_has_next(list)) {
      qtl_offered_psk psk{};
      if (qtl_offered_psk_list_next(list, &psk) != 0) return -1;
      self->seen.emplace_back(reinterpret_cast<const char*>(psk.identity.data), psk.identity.size);
      if (psk.wire_index == self->pick) chosen = psk;
    }
    if (self->result != 0) return self->result;
    return qtl_offered_psk_list_choose_psk(list, &chosen);
  }
};

TEST_F(QtlServerPsk, SelectionCallbackChooses) {
  Selector selector;
  ASSERT_EQ(qtl_config_set_psk_selection_callback(config_, Selector::Cb, &selector), 0);
  qtl_connection* s = Conn(QTL_SERVER);
  AddPsk(s, "alpha");
  qtl_psk* beta = AddPsk(s, "beta");
  Offer offer = {{{"alpha", 0}, {"beta", 0}}, {Bytes(32, 1), Bytes(32, 2)}};
  // Set before the binder is computed, because BinderOf runs a full receipt that already calls the
  // callback.
  selector.pick = 1;
  offer.binders[1] = BinderOf(s, beta, {kDheModes, {41, PskBody(offer)}}, offer);
  // Drops the identities noted during BinderOf; otherwise the list below would hold each of them
  // twice.
  selector.seen.clear();
  ASSERT_EQ(Receive(s, {kDheModes, {41, PskBody(offer)}}), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(selector.seen, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(s->psk_params.chosen_psk, beta);
  // A failing callback means no PSK, not a failed handshake.
  selector.result = -1;
  qtl_connection* t = Conn(QTL_SERVER);
  AddPsk(t, "alpha");
  EXPECT_EQ(Receive(t, {kDheModes, {41, PskBody(offer)}}), 0);
  EXPECT_EQ(t->psk_params.chosen_psk, nullptr);
}

TEST_F(QtlResumption, OfferedPskCursor) {
  qtl_connection* s = Conn(QTL_SERVER);
  // The cursor reports ticket ages for resumption lists; the external case further down reads the
  // same bytes and gets 0.
  s->psk_params.type = QTL_PSK_TYPE_RESUMPTION;
  // Two entries: "ab" with age 00 00 01 00, which is 256, and "c" with the largest age. They take
  // 8 and 7 bytes.
  Bytes wire = {0, 2, 'a', 'b', 0, 0, 1, 0, 0, 1, 'c', 0xFF, 0xFF, 0xFF, 0xFF};
  qtl_blob blob{wire.data(), static_cast<uint32_t>(wire.size()), 0, 0};
  qtl_offered_psk_list list{};
  list.conn = s;
  ASSERT_EQ(qtl_stuffer_init(&list.wire_data, &blob), 0);
  ASSERT_EQ(qtl_stuffer_skip_write(&list.wire_data, blob.size), 0);
  qtl_offered_psk psk{};
  // The second pass has to give the same values, which shows that a reread resets the wire index
  // along with the read position.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(qtl_offered_psk_list_next(&list, &psk), 0);
    EXPECT_EQ(Blob(psk.identity), (Bytes{'a', 'b'}));
    EXPECT_EQ(psk.obfuscated_ticket_age, 256u);
    EXPECT_EQ(psk.wire_index, 0);
    ASSERT_EQ(qtl_offered_psk_list_next(&list, &psk), 0);
    EXPECT_EQ(psk.obfuscated_ticket_age, UINT32_MAX);
    EXPECT_EQ(psk.wire_index, 1);
    EXPECT_FALSE(qtl_offered_psk_list_has_next(&list));
    // Reading past the last entry is reported as out of data, so a caller can tell the normal end
    // from a malformed list.
    EXPECT_QTL_ERROR(qtl_offered_psk_list_next(&list, &psk), QTL_ERR_STUFFER_OUT_OF_DATA);
    ASSERT_EQ(qtl_offered_psk_list_reread(&list), 0);
  }
  // External keys carry no age.
  s->psk_params.type = QTL_PSK_TYPE_EXTERNAL;
  ASSERT_EQ(qtl_offered_psk_list_next(&list, &psk), 0);
  EXPECT_EQ(psk.obfuscated_ticket_age, 0u);
  // A cut entry is a bad message.
  wire.resize(13);
  blob.size = 13;
  ASSERT_EQ(qtl_stuffer_init(&list.wire_data, &blob), 0);
  ASSERT_EQ(qtl_stuffer_skip_write(&list.wire_data, 13), 0);
  // Setting up the buffer again does not touch the index, which is at 1 after the read above.
  list.wire_index = 0;
  ASSERT_EQ(qtl_offered_psk_list_next(&list, &psk), 0);
  EXPECT_QTL_ERROR(qtl_offered_psk_list_next(&list, &psk), QTL_ERR_BAD_MESSAGE);
  EXPECT_FALSE(qtl_offered_psk_list_has_next(nullptr));
}

// Reading an entry names the step that failed; the cursor reports every such
// failure as a bad message.
TEST_F(QtlResumption, OfferedPskReadFailures) {
  qtl_connection* s = Conn(QTL_SERVER);
  s->psk_params.type = QTL_PSK_TYPE_RESUMPTION;
  struct Case {
    const char* name;
    Bytes wire;
    uint16_t wire_index;
    int read_error;
  };
  // The last row is well formed. It fails because the index cannot go beyond 65535 after the
  // entry, while the other two fail on the bytes themselves.
  const Case cases[] = {
      {"empty identity", {0, 0, 0, 0, 0, 1}, 0, QTL_ERR_SAFETY},
      {"cut identity", {0, 3, 'a', 'b'}, 0, QTL_ERR_NULL},
      {"wire index at its limit", {0, 1, 'a', 0, 0, 0, 1}, UINT16_MAX, QTL_ERR_INTEGER_OVERFLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes wire = c.wire;
    qtl_blob blob{wire.data(), static_cast<uint32_t>(wire.size()), 0, 0};
    qtl_offered_psk_list list{};
    list.conn = s;
    ASSERT_EQ(qtl_stuffer_init(&list.wire_data, &blob), 0);
    ASSERT_EQ(qtl_stuffer_skip_write(&list.wire_data, blob.size), 0);
    list.wire_index = c.wire_index;
    qtl_offered_psk psk{};
    EXPECT_QTL_ERROR(qtl_offered_psk_list_read_next(&list, &psk), c.read_error);
    // The failed read may have consumed part of the entry, so the cursor goes back to the start.
    // The reread also sets the index to 0, which is why it is assigned again afterwards.
    ASSERT_EQ(qtl_offered_psk_list_reread(&list), 0);
    list.wire_index = c.wire_index;
    EXPECT_QTL_ERROR(qtl_offered_psk_list_next(&list, &psk), QTL_ERR_BAD_MESSAGE);
  }
  // A list without a connection is refused, as the reader needs the connection's PSK type to know
  // what the age means.
  qtl_offered_psk psk{};
  qtl_offered_psk_list connless{};
  EXPECT_QTL_ERROR(qtl_offered_psk_list_read_next(&connless, &psk), QTL_ERR_NULL);
}

// ---- early_data --------------------------------------------------------------

TEST_F(QtlResumption, ClientRequestsEarlyDataOnlyWhenTheFirstPskAllowsIt) {
  struct Case {
    const char* name;
    uint32_t first_max, second_max;
    bool expected_flag, hello_retry, suite_listed;
    const char* psk_protocol;  // nullptr: none
    bool sends;
  };
  // Early data is tied to the first PSK offered: a second one that allows 16384 bytes does not
  // help when the first allows none. The remaining rows each break one other condition and leave
  // the rest as in the first row.
  const Case cases[] = {
      {"allowed", 16384, 0, true, false, true, nullptr, true},
      {"first PSK allows none", 0, 16384, true, false, true, nullptr, false},
      {"application sends none", 16384, 0, false, false, true, nullptr, false},
      {"after a retry", 16384, 0, true, true, true, nullptr, false},
      {"suite not offered", 16384, 0, true, false, false, nullptr, false},
      {"protocol offered", 16384, 0, true, false, true, "h2", true},
      {"protocol not offered", 16384, 0, true, false, true, "h3", false},
  };
  for (const Case& k : cases) {
    qtl_connection* c = Conn(QTL_CLIENT);
    const char* protocols[] = {"http/1.1", "h2"};
    ASSERT_EQ(qtl_connection_set_protocol_preferences(c, protocols, 2), 0);
    qtl_psk* first = AddPsk(c, "one");
    first->early_data_config.max_early_data_size = k.first_max;
    first->early_data_config.protocol_version = QTL_TLS13;
    // The RC4 suite is not in the "default_tls13" preferences of the connection, so it serves as a
    // suite the client does not offer.
    first->early_data_config.cipher_suite =
        k.suite_listed ? &qtl_tls13_aes_128_gcm_sha256 : &qtl_rsa_with_rc4_128_md5;
    if (k.psk_protocol != nullptr) {
      // The protocol names in the table are two characters long and are stored here without a
      // terminating zero, unlike in the block after the loop.
      ASSERT_EQ(qtl_alloc(&first->early_data_config.application_protocol, 2), 0);
      memcpy(first->early_data_config.application_protocol.data, k.psk_protocol, 2);
    }
    qtl_psk* second = AddPsk(c, "two");
    second->early_data_config = first->early_data_config;
    // The assignment above copies the pointer to the first PSK's protocol as well. Clearing it
    // leaves that memory with one owner, so it is not released twice when the connection is freed.
    second->early_data_config.application_protocol = qtl_blob{};
    second->early_data_config.max_early_data_size = k.second_max;
    c->early_data_expected = k.expected_flag;
    if (k.hello_retry) {
      ASSERT_FALSE(qtl_failed(qtl_handshake_type_set_tls13_flag(c, HELLO_RETRY_REQUEST)));
    }
    EXPECT_EQ(qtl_client_early_data_indication_extension.should_send(c), k.sends) << k.name;
  }
  // A PSK's protocol set with its terminating zero (the form the early-data
  // validity check asks of an application) still names the offered "h2".
  {
    qtl_connection* c = Conn(QTL_CLIENT);
    const char* protocols[] = {"http/1.1", "h2"};
    ASSERT_EQ(qtl_connection_set_protocol_preferences(c, protocols, 2), 0);
    qtl_psk* psk = AddPsk(c, "one");
    psk->early_data_config.max_early_data_size = 16384;
    psk->early_data_config.protocol_version = QTL_TLS13;
    psk->early_data_config.cipher_suite = &qtl_tls13_aes_128_gcm_sha256;
    // The length 3 includes the terminating zero.
    ASSERT_EQ(qtl_psk_set_application_protocol(psk, reinterpret_cast<const uint8_t*>("h2\0"), 3), 0);
    c->early_data_expected = true;
    EXPECT_TRUE(qtl_client_early_data_indication_extension.should_send(c));
    ASSERT_EQ(qtl_psk_set_application_protocol(psk, reinterpret_cast<const uint8_t*>("h3\0"), 3), 0);
    EXPECT_FALSE(qtl_client_early_data_indication_extension.should_send(c));
  }
  // Sending moves the state to requested and, over TCP, asks for the
  // compatibility change_cipher_spec before the early data.
  qtl_connection* c = Conn(QTL_CLIENT);
  // The extension is a bare signal with an empty body in the ClientHello; its effect is in the
  // connection state checked next.
  EXPECT_EQ(Sent(qtl_client_early_data_indication_extension, c), Bytes{});
  EXPECT_EQ(c->early_data_state, EARLY_DATA_REQUESTED);
  EXPECT_TRUE(qtl_handshake_type_check_tls13_flag(c, MIDDLEBOX_COMPAT));
  EXPECT_TRUE(qtl_handshake_type_check_tls13_flag(c, EARLY_CLIENT_CCS));
  qtl_connection* quic = Conn(QTL_CLIENT);
  // QUIC does not use change_cipher_spec, so the same send must not ask for one.
  quic->quic_enabled = 1;
  EXPECT_EQ(Sent(qtl_client_early_data_indication_extension, quic), Bytes{});
  EXPECT_FALSE(qtl_handshake_type_check_tls13_flag(quic, EARLY_CLIENT_CCS));
}

TEST_F(QtlResumption, EarlyDataStatesOnBothSides) {
  // Server: a request in the first ClientHello, refused in the retried one.
  qtl_connection* s = Conn(QTL_SERVER);
  // The request is recorded on receipt; whether it is accepted is decided later, once a PSK has
  // been chosen.
  EXPECT_QTL_OK(qtl_client_early_data_indication_extension.recv(s, In({})));
  EXPECT_EQ(s->early_data_state, EARLY_DATA_REQUESTED);
  EXPECT_TRUE(qtl_handshake_type_check_tls13_flag(s, EARLY_CLIENT_CCS));
  // Requested early data without pre_shared_key is refused.
  EXPECT_QTL_ERROR(qtl_client_psk_extension.if_missing(s), QTL_ERR_UNSUPPORTED_EXTENSION);
  qtl_connection* retried = Conn(QTL_SERVER);
  // Places the connection past the first ClientHello, where a client that was asked to retry may
  // not request early data again.
  retried->handshake.message_number = 2;
  EXPECT_QTL_ERROR(qtl_client_early_data_indication_extension.recv(retried, In({})), QTL_ERR_UNSUPPORTED_EXTENSION);
  // Missing: unknown becomes not requested; rejected stays.
  qtl_connection* plain = Conn(QTL_SERVER);
  EXPECT_QTL_OK(qtl_client_early_data_indication_extension.if_missing(plain));
  EXPECT_EQ(plain->early_data_state, EARLY_DATA_NOT_REQUESTED);
  // A missing pre_shared_key is fine here, because this client did not request early data.
  EXPECT_QTL_OK(qtl_client_psk_extension.if_missing(plain));
  qtl_connection* rejected = Conn(QTL_SERVER);
  rejected->early_data_state = EARLY_DATA_REJECTED;
  EXPECT_QTL_OK(qtl_client_early_data_indication_extension.if_missing(rejected));
  EXPECT_EQ(rejected->early_data_state, EARLY_DATA_REJECTED);
  // The acceptance goes out only when accepted.
  EXPECT_FALSE(qtl_server_early_data_indication_extension.should_send(s));
  s->early_data_state = EARLY_DATA_ACCEPTED;
  EXPECT_TRUE(qtl_server_early_data_indication_extension.should_send(s));

  // Client: EncryptedExtensions with the acceptance, if the PSK fits.
  auto with_early_data_psk = [&](qtl_connection* conn) {
    qtl_psk* psk = AddPsk(conn, "first", QTL_PSK_TYPE_RESUMPTION);
    EXPECT_EQ(qtl_psk_configure_early_data(psk, 100, 0x13, 0x01), 0);
    conn->psk_params.chosen_psk = psk;
    conn->psk_params.chosen_psk_wire_index = 0;
  };
  qtl_connection* c = Conn(QTL_CLIENT);
  with_early_data_psk(c);
  c->early_data_state = EARLY_DATA_REQUESTED;
  EXPECT_QTL_OK(qtl_server_early_data_indication_extension.recv(c, In({})));
  EXPECT_EQ(c->early_data_state, EARLY_DATA_ACCEPTED);
  EXPECT_TRUE(qtl_handshake_type_check_tls13_flag(c, WITH_EARLY_DATA));
  // Without a PSK that allows early data the acceptance is refused.
  qtl_connection* misfit = Conn(QTL_CLIENT);
  misfit->early_data_state = EARLY_DATA_REQUESTED;
  EXPECT_QTL_ERROR(qtl_server_early_data_indication_extension.recv(misfit, In({})), QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  // ... and without it: requested turns into rejected, other states stay.
  EXPECT_QTL_OK(qtl_server_early_data_indication_extension.if_missing(misfit));
  EXPECT_EQ(misfit->early_data_state, EARLY_DATA_REJECTED);
  qtl_connection* never = Conn(QTL_CLIENT);
  never->early_data_state = EARLY_DATA_NOT_REQUESTED;
  EXPECT_QTL_OK(qtl_server_early_data_indication_extension.if_missing(never));
  EXPECT_EQ(never->early_data_state, EARLY_DATA_NOT_REQUESTED);
  EXPECT_QTL_ERROR(qtl_server_early_data_indication_extension.if_missing(nullptr), QTL_ERR_NULL);
  // A state change the state machine refuses is reported.
  qtl_connection* accepted = Conn(QTL_CLIENT);
  accepted->early_data_state = EARLY_DATA_NOT_REQUESTED;
  with_early_data_psk(accepted);
  EXPECT_QTL_ERROR(qtl_server_early_data_indication_extension.recv(accepted, In({})),
                   QTL_ERR_INVALID_EARLY_DATA_STATE);
}

TEST_F(QtlResumption, NewSessionTicketEarlyDataSize) {
  qtl_connection* c = Conn(QTL_CLIENT);
  EXPECT_QTL_OK(qtl_nst_early_data_indication_extension.recv(c, In({0, 0, 0x40, 0})));
  EXPECT_EQ(c->server_max_early_data_size, 16384u);
  // The maximum belongs to the latest ticket, so a ticket without the extension must not keep the
  // value of an earlier one.
  EXPECT_QTL_OK(qtl_nst_early_data_indication_extension.if_missing(c));
  EXPECT_EQ(c->server_max_early_data_size, 0u);
  // The body is a 4-byte number, and two bytes are not enough.
  EXPECT_NE(qtl_nst_early_data_indication_extension.recv(c, In({0, 1})), 0);
  EXPECT_QTL_ERROR(qtl_nst_early_data_indication_extension.recv(nullptr, In({0, 0, 0, 1})), QTL_ERR_NULL);
  qtl_connection* s = Conn(QTL_SERVER);
  EXPECT_FALSE(qtl_nst_early_data_indication_extension.should_send(s));
  // 300 is 01 2C. A configured maximum of 0 means the extension is left out of the ticket.
  config_->server_max_early_data_size = 300;
  EXPECT_TRUE(qtl_nst_early_data_indication_extension.should_send(s));
  EXPECT_EQ(Sent(qtl_nst_early_data_indication_extension, s), (Bytes{0, 0, 1, 0x2C}));
}

// ---- QUIC transport parameters and PQ KEM parameters ----------------------

TEST_F(QtlResumption, QuicTransportParameters) {
  qtl_connection* plain = Conn(QTL_SERVER);
  EXPECT_FALSE(qtl_quic_transport_parameters_extension.should_send(plain));
  // Without QUIC the extension is refused when it arrives and not missed when it is absent. With
  // QUIC enabled it is the other way round.
  EXPECT_QTL_ERROR(qtl_quic_transport_parameters_extension.recv(plain, In({1, 2})), QTL_ERR_UNSUPPORTED_EXTENSION);
  EXPECT_QTL_OK(qtl_quic_transport_parameters_extension.if_missing(plain));

  qtl_connection* s = Conn(QTL_SERVER);
  s->quic_enabled = 1;
  EXPECT_TRUE(qtl_quic_transport_parameters_extension.should_send(s));
  EXPECT_QTL_ERROR(qtl_quic_transport_parameters_extension.if_missing(s), QTL_ERR_MISSING_EXTENSION);
  // With no parameters set on this side the extension still goes out, with an empty body.
  EXPECT_EQ(Sent(qtl_quic_transport_parameters_extension, s), Bytes{});
  EXPECT_QTL_OK(qtl_quic_transport_parameters_extension.recv(s, In({})));
  EXPECT_EQ(s->peer_quic_transport_parameters.size, 0u);
  // Replaces the empty value stored by the receipt before. The bytes are kept as they came,
  // without being interpreted.
  EXPECT_QTL_OK(qtl_quic_transport_parameters_extension.recv(s, In({0x01, 0x02, 0x40, 0x64})));
  EXPECT_EQ(Blob(s->peer_quic_transport_parameters), (Bytes{0x01, 0x02, 0x40, 0x64}));
  ASSERT_EQ(qtl_alloc(&s->our_quic_transport_parameters, 3), 0);
  memcpy(s->our_quic_transport_parameters.data, "\x05\x06\x07", 3);
  EXPECT_EQ(Sent(qtl_quic_transport_parameters_extension, s), (Bytes{5, 6, 7}));

  // Through the configuration, too.
  config_->quic_enabled = 1;
  qtl_connection* c = Conn(QTL_CLIENT);
  EXPECT_TRUE(qtl_connection_is_quic_enabled(c));
  EXPECT_QTL_ERROR(qtl_quic_transport_parameters_extension.if_missing(c), QTL_ERR_MISSING_EXTENSION);
  EXPECT_FALSE(qtl_connection_is_quic_enabled(nullptr));
}

TEST_F(QtlResumption, PqKemParameters) {
  qtl_connection* c = Conn(QTL_CLIENT, QTL_TLS12);
  // The preferences set by Conn contain no post-quantum key exchange, so there is nothing to
  // announce until the policy is changed below.
  EXPECT_FALSE(qtl_client_pq_kem_extension.should_send(c));
  ASSERT_EQ(qtl_connection_set_cipher_preferences(c, "PQ-TLS-1-0-2021-05-18"), 0);
  // Whether the extension goes out also depends on the build and the machine, so it is compared
  // with qtl_pq_is_enabled and not with true. The body is built below in either case.
  EXPECT_EQ(qtl_client_pq_kem_extension.should_send(c), qtl_pq_is_enabled());
  const Bytes body = Sent(qtl_client_pq_kem_extension, c);
  const qtl_kem_preferences& prefs = qtl_kem_preferences_pq_tls_1_0_2021_05;
  // The length prefix counts two bytes per KEM: seven give 14, and 16 with the prefix itself. The
  // ids follow in the order of the preference list.
  Bytes expected = {0, static_cast<uint8_t>(2 * prefs.kem_count)};
  for (uint8_t i = 0; i < prefs.kem_count; ++i) {
    expected.push_back(static_cast<uint8_t>(prefs.kems[i]->kem_extension_id >> 8));
    expected.push_back(static_cast<uint8_t>(prefs.kems[i]->kem_extension_id));
  }
  EXPECT_EQ(body, expected);
  EXPECT_EQ(body.size(), 16u);  // seven KEMs

  struct Case {
    Bytes in;
    Bytes kept;  // empty: ignored
  };
  // A malformed list does not fail the handshake; the server acts as if the extension had not been
  // sent. A good list is stored without its length prefix.
  const Case cases[] = {
      {{0, 4, 0, 28, 0, 23}, {0, 28, 0, 23}},
      {{0, 3, 0, 28, 0}, {}},  // odd
      {{0, 6, 0, 28}, {}},     // beyond the body
      {{0, 0}, {}},
  };
  for (const Case& k : cases) {
    qtl_connection* s = Conn(QTL_SERVER, QTL_TLS12);
    EXPECT_QTL_OK(qtl_client_pq_kem_extension.recv(s, In(k.in)));
    // Without post-quantum support even a valid list is not stored.
    if (k.kept.empty() || !qtl_pq_is_enabled()) {
      EXPECT_EQ(s->client_pq_kem_extension.size, 0u);
    } else {
      EXPECT_EQ(Blob(s->client_pq_kem_extension), k.kept);
    }
  }
}

TEST_F(QtlResumption, ClientHelloListEndsWithPreSharedKey) {
  const qtl_extension_type_list* list = nullptr;
  ASSERT_EQ(qtl_extension_type_list_get(QTL_EXTENSION_LIST_CLIENT_HELLO, &list), 0);
  // The count is fixed here because index 18 is checked as the last entry. A new ClientHello
  // extension has to go in front of pre_shared_key, since TLS 1.3 requires that one to be last and
  // its binders cover what precedes it; the two numbers then change with it.
  ASSERT_EQ(list->count, 19);
  EXPECT_EQ(list->extension_types[18], &qtl_client_psk_extension);
  ASSERT_EQ(qtl_extension_type_list_get(QTL_EXTENSION_LIST_NST, &list), 0);
  ASSERT_EQ(list->count, 1);
  EXPECT_EQ(list->extension_types[0], &qtl_nst_early_data_indication_extension);
}

// Our client and server through the real hello lists: the client's external
// PSKs go out last in its ClientHello, the server picks by its own order and
// answers in its ServerHello, and both key schedules start from that PSK.
class QtlPskHello : public qtl_test::HelloFixture {};

TEST_F(QtlPskHello, ExternalPskIsOfferedChosenAndAnswered) {
  Pair("default_tls13", "default_tls13");
  for (qtl_connection* c : {client_, server_}) c->psk_params.type = QTL_PSK_TYPE_EXTERNAL;
  // Builds a PSK, appends it and frees it at once, so the connection has to hold its own copy of
  // identity and secret for the handshake below to work. A failed ASSERT leaves the lambda but not
  // the test.
  auto add = [](qtl_connection* c, const char* identity, const char* secret) {
    qtl_psk* psk = qtl_external_psk_new();
    ASSERT_NE(psk, nullptr);
    ASSERT_EQ(qtl_psk_set_identity(psk, reinterpret_cast<const uint8_t*>(identity), strlen(identity)), 0);
    ASSERT_EQ(qtl_psk_set_secret(psk, reinterpret_cast<const uint8_t*>(secret), strlen(secret)), 0);
    ASSERT_EQ(qtl_connection_append_psk(c, psk), 0) << qtl_strerror_name(qtl_errno);
    ASSERT_EQ(qtl_psk_free(&psk), 0);
  };
  // Goes out first but is unknown to the server. The server therefore answers with wire index 1,
  // and the client has to map that back to the second entry of its own list.
  add(client_, "beta", "other secret");
  add(client_, "alpha", "shared secret");
  add(server_, "alpha", "shared secret");
  // Runs both sides until the encrypted extensions, by which point the binder has been checked and
  // the server's choice has reached the client.
  ASSERT_EQ(Pump(ENCRYPTED_EXTENSIONS), 0) << qtl_strerror_name(qtl_errno) << " " << qtl_debug_str;
  ASSERT_NE(server_->psk_params.chosen_psk, nullptr);
  EXPECT_EQ(Blob(server_->psk_params.chosen_psk->identity), (Bytes{'a', 'l', 'p', 'h', 'a'}));
  EXPECT_EQ(server_->psk_params.chosen_psk_wire_index, 1);
  EXPECT_EQ(server_->psk_params.psk_ke_mode, QTL_PSK_DHE_KE);
  void* second = nullptr;
  ASSERT_FALSE(qtl_failed(qtl_array_get(&client_->psk_params.psk_list, 1, &second)));
  // The same element and not just an equal one: chosen_psk points into the client's list.
  EXPECT_EQ(client_->psk_params.chosen_psk, second);
  EXPECT_EQ(client_->psk_params.psk_ke_mode, QTL_PSK_DHE_KE);
  // No certificate follows a PSK handshake.
  EXPECT_FALSE(qtl_handshake_type_check_flag(client_, FULL_HANDSHAKE));
  // The Finished keys depend on the PSK and on the key exchange, so equal keys show that both
  // sides started from the same secret.
  EXPECT_EQ(FinishedKeys(client_), FinishedKeys(server_));
}

}  // namespace
