// Serialized session state in both forms with the wall clock under test
// control, the weighted choice of the ticket key, and the ticket counts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QtlTlsTestSupport.h"
#include "tls/qtl_certificate.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_type_selection.h"
#include "tls/qtl_psk.h"
#include "tls/qtl_record.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_session_state.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The clock counts nanoseconds, while ticket keys take their introduction time in whole seconds,
// so tests divide now_ns by this constant before adding a key and multiply by it to move the
// clock.
constexpr uint64_t kSecond = 1000000000ULL;

// The tests share one configuration, with session tickets on, whose wall clock is the clock_
// member. A test writes a state or ticket, moves clock_.now_ns by hand and reads the bytes back on
// another connection, so ages are exact to the nanosecond and no test waits.
class QtlSessionState : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr);
    // The configuration gets the address of clock_, not a reading of it, so a later write to
    // clock_.now_ns takes effect on the next time check.
    ASSERT_EQ(qtl_config_set_wall_clock(config_, qtl_test::FixedClock::Read, &clock_), 0);
    ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 1), 0);
  }
  // Connections go first because they were attached to config_ in Conn; the configuration has to
  // outlive them.
  void TearDown() override {
    for (qtl_connection* c : conns_) qtl_connection_free(c);
    qtl_config_free(config_);
  }
  // Sets the version and suite directly on the connection, which stands in for a handshake. The
  // fixture keeps the pointer in conns_ and frees it in TearDown, so a test must not free the
  // result itself.
  qtl_connection* Conn(qtl_mode mode, uint8_t version, qtl_cipher_suite* suite) {
    qtl_connection* c = qtl_connection_new(mode);
    EXPECT_NE(c, nullptr);
    conns_.push_back(c);
    EXPECT_EQ(qtl_connection_set_config(c, config_), 0);
    c->actual_protocol_version = version;
    c->secure.cipher_suite = suite;
    return c;
  }
  // The state a connection writes now.
  Bytes Serialized(qtl_connection* c) {
    // 64 is a starting size, not a limit: the TLS 1.2 state takes 61 bytes, but the early data
    // test writes 77 and makes the buffer grow.
    qtl_stuffer out{};
    EXPECT_EQ(qtl_stuffer_growable_alloc(&out, 64), 0);
    EXPECT_FALSE(qtl_failed(qtl_serialize_resumption_state(c, &out))) << qtl_strerror_name(qtl_errno);
    // The copy ends at write_cursor, as the allocation may be larger than what was written, and it
    // has to be made before the stuffer is freed.
    Bytes bytes(out.blob.data, out.blob.data + out.write_cursor);
    qtl_stuffer_free(&out);
    return bytes;
  }
  // Reads a state into a connection; 0 or the error raised.
  static int Read(qtl_connection* c, Bytes state, const char* identity = "ticket") {
    // The blob points into the by-value copy of the state, which stays alive until this function
    // returns. The caller's bytes remain untouched and can be read again on another connection.
    qtl_blob blob{state.data(), static_cast<uint32_t>(state.size()), 0, 0};
    qtl_stuffer in{};
    EXPECT_EQ(qtl_stuffer_init(&in, &blob), 0);
    // Moving the write cursor marks the bytes already in the blob as written; without it the
    // stuffer would have nothing to read.
    EXPECT_EQ(qtl_stuffer_skip_write(&in, blob.size), 0);
    // The identity is the ticket under which a TLS 1.3 state becomes a PSK. A null identity
    // reaches the reader as a null blob pointer, which the TLS 1.2 client case accepts and the TLS
    // 1.3 case expects to fail with QTL_ERR_NULL.
    qtl_blob id{reinterpret_cast<uint8_t*>(const_cast<char*>(identity)),
                identity != nullptr ? static_cast<uint32_t>(strlen(identity)) : 0, 0, 0};
    // Cleared so that the value returned after a failure comes from this call and not from an
    // earlier one that was expected to fail.
    qtl_errno = 0;
    return qtl_failed(qtl_deserialize_resumption_state(c, identity != nullptr ? &id : nullptr, &in)) ? qtl_errno : 0;
  }
  // Returns a pointer into the connection's own PSK list, valid while that list and connection
  // live; it is not to be freed by the test.
  static qtl_psk* First(qtl_connection* c) {
    void* e = nullptr;
    EXPECT_FALSE(qtl_failed(qtl_array_get(&c->psk_params.psk_list, 0, &e)));
    return static_cast<qtl_psk*>(e);
  }

  qtl_config* config_ = nullptr;
  std::vector<qtl_connection*> conns_;
  // Starts at one million seconds, which leaves room to step back by hours, as the key tests do,
  // without the unsigned time wrapping below zero.
  qtl_test::FixedClock clock_{1000000 * kSecond};
};

// One state is written once and then read at different ages and on differently set up connections,
// so each case changes a single condition against the same 61 bytes.
TEST_F(QtlSessionState, Tls12StateAndItsLifetime) {
  ASSERT_EQ(qtl_config_set_session_state_lifetime(config_, 3600), 0);
  qtl_connection* writer = Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  memset(writer->secure.master_secret, 0x4D, QTL_TLS_SECRET_LEN);
  writer->ems_negotiated = 1;
  const Bytes state = Serialized(writer);
  // The 61 bytes are format 1, version 1, suite 2, issue time 8, master secret 48 and the extended
  // master secret flag 1.
  ASSERT_EQ(state.size(), 61u);
  EXPECT_EQ(Bytes(state.begin(), state.begin() + 4), (Bytes{1, QTL_TLS12, 0xC0, 0x2F}));
  EXPECT_EQ(state.back(), 1);

  struct Case {
    const char* name;
    int64_t age_ns;  // negative: issued in the future
    uint8_t version;
    bool ems;
    int error;
  };
  // Signed, because one case uses a negative age. Adding -1 to the unsigned written_at converts it
  // modulo 2^64 and gives the nanosecond before the issue time, as intended.
  const int64_t lifetime = 3600 * static_cast<int64_t>(kSecond);
  const Case cases[] = {
      {"exactly the lifetime", lifetime, QTL_TLS12, true, 0},
      {"one nanosecond over", lifetime + 1, QTL_TLS12, true, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE},
      {"issued in the future", -1, QTL_TLS12, true, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE},
      {"another version", 0, QTL_TLS11, true, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE},
      {"ems differs", 0, QTL_TLS12, false, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE},
  };
  const uint64_t written_at = clock_.now_ns;
  for (const Case& k : cases) {
    clock_.now_ns = written_at + k.age_ns;
    // A new connection for each case, since a successful read overwrites the secret and would let
    // a later case pass on leftovers.
    qtl_connection* s = Conn(QTL_SERVER, k.version, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
    s->ems_negotiated = k.ems;
    EXPECT_EQ(Read(s, state), k.error) << k.name << ": " << qtl_strerror_name(qtl_errno);
    if (k.error == 0) {
      // Index 47 is the last byte of the 48-byte secret, so a match here also rules out a copy
      // that stops short.
      EXPECT_EQ(s->secure.master_secret[47], 0x4D) << k.name;
    }
  }
  // RFC 7627: a state without EMS on an EMS connection turns the flag off.
  qtl_connection* s = Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  // Only the last byte, the flag, is changed; the clock goes back to the issue time so that age
  // cannot be the reason for the error.
  Bytes no_ems = state;
  no_ems.back() = 0;
  s->ems_negotiated = 1;
  clock_.now_ns = written_at;
  EXPECT_EQ(Read(s, no_ems), QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  EXPECT_FALSE(s->ems_negotiated);
  // Another suite; a cut state.
  EXPECT_EQ(Read(Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_256_gcm_sha384), state),
            QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  // Dropping two bytes leaves 59: 12 bytes of header and 47 of the 48 secret bytes, so the reader
  // runs dry within the secret. Dropping just one would leave the flagless 60-byte form, which is
  // read below.
  EXPECT_EQ(Read(Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256), Bytes(state.begin(),
                                                                                               state.end() - 2)),
            QTL_ERR_STUFFER_OUT_OF_DATA);
  // A client takes version, suite and secret; 60 bytes leave its EMS flag.
  qtl_connection* c = Conn(QTL_CLIENT, QTL_TLS13, &qtl_null_cipher_suite);
  ASSERT_EQ(qtl_connection_set_cipher_preferences(c, "default"), 0);
  c->ems_negotiated = 1;
  // The client starts at TLS 1.3 with the null suite, so the version and suite checked next can
  // come only from the state. The flag was set to 1 beforehand and must survive, since the 60
  // bytes carry none.
  EXPECT_EQ(Read(c, Bytes(state.begin(), state.end() - 1), nullptr), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(c->actual_protocol_version, QTL_TLS12);
  EXPECT_EQ(c->secure.cipher_suite, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  EXPECT_TRUE(c->ems_negotiated);
  // Unknown formats.
  EXPECT_EQ(Read(s, {3, 0}), QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
}

// A TLS 1.3 state is bounded by a week of age and, separately, by the expiration of its keying
// material. The cases vary the age first, then the second part edits the stored expiration to tell
// the two limits apart.
TEST_F(QtlSessionState, Tls13StateAndTheWeekBound) {
  qtl_connection* writer = Conn(QTL_SERVER, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256);
  ASSERT_EQ(qtl_realloc(&writer->session_secret, 32), 0);
  memset(writer->session_secret.data, 0x53, 32);
  writer->ticket_age_add = 0x01020304;
  // Thirty days is longer than the week, so in the table below the age of the ticket decides and
  // the keying material never does.
  ASSERT_EQ(qtl_connection_set_server_keying_material_lifetime(writer, 30 * 86400), 0);
  const Bytes state = Serialized(writer);
  // format, version, suite, time, age add, secret, expiration, early data 0
  ASSERT_EQ(state.size(), 1 + 1 + 2 + 8 + 4 + 1 + 32 + 8 + 4u);
  EXPECT_EQ(Bytes(state.begin(), state.begin() + 4), (Bytes{2, QTL_TLS13, 0x13, 0x01}));

  struct Case {
    const char* name;
    int64_t age_s;
    int error;
  };
  const Case cases[] = {
      {"a week", 604800, 0},
      {"a week and a second", 604801, QTL_ERR_INVALID_SESSION_TICKET},
      {"issued in the future", -1, QTL_ERR_INVALID_SESSION_TICKET},
  };
  const uint64_t written_at = clock_.now_ns;
  for (const Case& k : cases) {
    // The age is multiplied as a signed number, so -1 becomes minus one second and the sum lands
    // one second before the issue time.
    clock_.now_ns = written_at + k.age_s * static_cast<int64_t>(kSecond);
    qtl_connection* s = Conn(QTL_SERVER, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256);
    EXPECT_EQ(Read(s, state), k.error) << k.name << ": " << qtl_strerror_name(qtl_errno);
    // A refused state gives no PSK to look at, so the checks below apply to the accepted case
    // alone.
    if (k.error != 0) continue;
    // One resumption PSK whose identity is the ticket.
    ASSERT_EQ(s->psk_params.psk_list.len, 1u);
    qtl_psk* psk = First(s);
    EXPECT_EQ(psk->type, QTL_PSK_TYPE_RESUMPTION);
    EXPECT_EQ(Bytes(psk->identity.data, psk->identity.data + psk->identity.size),
              (Bytes{'t', 'i', 'c', 'k', 'e', 't'}));
    EXPECT_EQ(Bytes(psk->secret.data, psk->secret.data + psk->secret.size), Bytes(32, 0x53));
    EXPECT_EQ(psk->ticket_age_add, 0x01020304u);
    // The issue time is the one stored in the state, not the time of reading, which is a week
    // later here. The expiration likewise counts from the time of writing.
    EXPECT_EQ(psk->ticket_issue_time, written_at);
    EXPECT_EQ(psk->keying_material_expiration, written_at + 30 * 86400 * kSecond);
    EXPECT_EQ(psk->hmac_alg, QTL_HMAC_SHA256);
  }
  // Keying material past its expiration; a state without its identity; a
  // connection holding external keys.
  clock_.now_ns = written_at + 30 * 86400 * kSecond;
  Bytes short_lived = state;
  // At thirty days both limits are reached, and the expected error is that of the ticket's age. To
  // see the other error the clock is moved back within the week and the expiration is shortened
  // instead.
  EXPECT_EQ(Read(Conn(QTL_SERVER, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256), short_lived),
            QTL_ERR_INVALID_SESSION_TICKET);
  clock_.now_ns = written_at + 100 * kSecond;
  // The last 12 bytes are the 8-byte expiration and the 4-byte early data size, so with 61 bytes
  // the expiration occupies 49 to 56. It is stored high byte first, which makes byte 56, size - 5,
  // the lowest one.
  for (int i = 0; i < 8; ++i) short_lived[state.size() - 12 + i] = 0;
  short_lived[state.size() - 5] = 50;  // expires 50 ns after the epoch
  EXPECT_EQ(Read(Conn(QTL_SERVER, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256), short_lived),
            QTL_ERR_KEYING_MATERIAL_EXPIRED);
  // Under TLS 1.3 the identity is required, because the PSK is found by it; the state itself is
  // the valid one, and its age is 100 seconds.
  EXPECT_EQ(Read(Conn(QTL_SERVER, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256), state, nullptr), QTL_ERR_NULL);
  qtl_connection* external = Conn(QTL_SERVER, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256);
  // The mode is set and an external key appended before the read, so the resumption PSK would be
  // mixed with external ones; the read has to fail with QTL_ERR_PSK_MODE.
  ASSERT_EQ(qtl_connection_set_psk_mode(external, QTL_PSK_MODE_EXTERNAL), 0);
  qtl_psk* key = qtl_external_psk_new();
  ASSERT_EQ(qtl_psk_set_identity(key, reinterpret_cast<const uint8_t*>("x"), 1), 0);
  ASSERT_EQ(qtl_connection_append_psk(external, key), 0);
  qtl_psk_free(&key);
  EXPECT_EQ(Read(external, state), QTL_ERR_PSK_MODE);
  // A secret longer than 48 bytes is refused.
  Bytes long_secret = state;
  // Offset 16 is the secret's length byte: 1 + 1 + 2 + 8 + 4 bytes come before it. The value 49 is
  // one above the 48 bytes of a SHA-384 secret.
  long_secret[16] = 49;
  EXPECT_EQ(Read(Conn(QTL_SERVER, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256), long_secret), QTL_ERR_SAFETY);
}

// A client writes a state with early data settings and a second client reads it, which must move
// the limit, protocol and context into the PSK. A nonzero limit adds these fields after the 4-byte
// size; with 0 the state ends there.
TEST_F(QtlSessionState, Tls13EarlyDataSettingsTravelWithTheState) {
  qtl_connection* writer = Conn(QTL_CLIENT, QTL_TLS13, &qtl_tls13_aes_256_gcm_sha384);
  ASSERT_EQ(qtl_realloc(&writer->session_secret, 48), 0);
  memset(writer->session_secret.data, 1, 48);
  ASSERT_EQ(qtl_connection_set_server_max_early_data_size(writer, 16384), 0);
  strcpy(writer->application_protocol, "h2");
  ASSERT_EQ(qtl_realloc(&writer->server_early_data_context, 3), 0);
  memcpy(writer->server_early_data_context.data, "ctx", 3);
  const Bytes state = Serialized(writer);
  // No expiration in the client form; then 16384, "h2", "ctx".
  ASSERT_EQ(state.size(), 1 + 1 + 2 + 8 + 4 + 1 + 48 + 4 + 1 + 2 + 2 + 3u);

  qtl_connection* c = Conn(QTL_CLIENT, QTL_TLS13, &qtl_tls13_aes_256_gcm_sha384);
  // Gives the reading client a ticket beforehand, so that the check for size 0 at the end proves
  // the read released it rather than finding it empty from the start.
  ASSERT_EQ(qtl_realloc(&c->client_ticket, 4), 0);
  EXPECT_EQ(Read(c, state), 0) << qtl_strerror_name(qtl_errno);
  const qtl_psk* psk = First(c);
  // The hash follows the suite, SHA-384 here against SHA-256 in the previous test, and agrees with
  // the 48-byte secret.
  EXPECT_EQ(psk->hmac_alg, QTL_HMAC_SHA384);
  EXPECT_EQ(psk->early_data_config.max_early_data_size, 16384u);
  EXPECT_EQ(psk->early_data_config.cipher_suite, &qtl_tls13_aes_256_gcm_sha384);
  const qtl_blob& alpn = psk->early_data_config.application_protocol;
  EXPECT_EQ(Bytes(alpn.data, alpn.data + alpn.size), (Bytes{'h', '2'}));
  const qtl_blob& context = psk->early_data_config.context;
  EXPECT_EQ(Bytes(context.data, context.data + context.size), (Bytes{'c', 't', 'x'}));
  // The ticket now travels as the PSK identity only.
  EXPECT_EQ(c->client_ticket.size, 0u);
}

// A key's weight rises with its age up to the middle of the two-hour encrypting period and falls
// again towards the end. The clock stands still during the draws, so the weights stay fixed and
// the counts can be checked against wide bounds.
TEST_F(QtlSessionState, WeightedChoiceOfTheTicketKey) {
  const uint64_t now_s = clock_.now_ns / kSecond;
  uint8_t material_a[32], material_b[32], material_c[32];
  memset(material_a, 'a', 32);
  memset(material_b, 'b', 32);
  memset(material_c, 'c', 32);
  // No key yet, then one introduced exactly now: not yet valid.
  EXPECT_EQ(qtl_get_ticket_encrypt_decrypt_key(config_), nullptr);
  EXPECT_EQ(qtl_errno, QTL_ERR_NO_TICKET_ENCRYPT_DECRYPT_KEY);
  ASSERT_EQ(qtl_config_add_ticket_crypto_key(config_, reinterpret_cast<const uint8_t*>("now"), 3, material_c, 32,
                                             now_s), 0);
  EXPECT_EQ(qtl_get_ticket_encrypt_decrypt_key(config_), nullptr);
  EXPECT_EQ(qtl_errno, QTL_ERR_NO_TICKET_ENCRYPT_DECRYPT_KEY);

  // A minute-old key and one at the middle of its two-hour period: weights
  // 60 and 3,600, so the second wins about 98.4% of draws.
  ASSERT_EQ(qtl_config_add_ticket_crypto_key(config_, reinterpret_cast<const uint8_t*>("young"), 5, material_a, 32,
                                             now_s - 60), 0);
  ASSERT_EQ(qtl_config_add_ticket_crypto_key(config_, reinterpret_cast<const uint8_t*>("middle"), 6, material_b, 32,
                                             now_s - 3600), 0);
  // With weights 60 and 3,600 the young key is expected in about 164 of 10,000 draws. The bounds
  // below, above 50 and under 350, lie so far from that mean that chance will hardly break them.
  int young = 0, middle = 0;
  for (int i = 0; i < 10000; ++i) {
    const qtl_ticket_key* key = qtl_get_ticket_encrypt_decrypt_key(config_);
    ASSERT_NE(key, nullptr) << qtl_strerror_name(qtl_errno);
    if (memcmp(key->key_name, "young", 5) == 0) ++young;
    if (memcmp(key->key_name, "middle", 6) == 0) ++middle;
  }
  // The two counts must make up all the draws, which shows that the key introduced exactly now is
  // never chosen while the clock stands still.
  EXPECT_EQ(young + middle, 10000);
  EXPECT_GT(young, 50);
  EXPECT_GT(middle, 9650);
  // Near the end of its period a key fades: 59 minutes on, the middle key
  // weighs 60 s against 3,600 s (young) and 3,540 s (the key from "now").
  clock_.now_ns += 3540 * kSecond;
  // The weights now add up to 60 + 3,600 + 3,540 = 7,200, so the middle key is expected in about 8
  // of 1,000 draws; 50 leaves ample margin.
  middle = 0;
  for (int i = 0; i < 1000; ++i) {
    const qtl_ticket_key* key = qtl_get_ticket_encrypt_decrypt_key(config_);
    ASSERT_NE(key, nullptr);
    if (memcmp(key->key_name, "middle", 6) == 0) ++middle;
  }
  EXPECT_LT(middle, 50);
  const uint8_t none[] = {0};
  // With a count of 0 there are no weights to draw from, and the call reports an error instead of
  // an index. The one-element array exists because C++ has no empty array to pass.
  EXPECT_EQ(qtl_compute_weight_of_encrypt_decrypt_keys(config_, none, 0, clock_.now_ns), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_ENCRYPT_DECRYPT_KEY_SELECTION_FAILED);
}

// Tickets sealed under the configuration's keys: keys by state, a ticket
// under a decrypt-only key, an expired key, a tampered ticket.
TEST_F(QtlSessionState, TicketsAndTheirKeys) {
  const uint64_t now_s = clock_.now_ns / kSecond;
  // The lambda returns void, which the fatal assertion inside needs. A failure there leaves the
  // lambda but not the test body.
  auto add_key = [&](const char* name, char fill, uint64_t intro_s) {
    uint8_t material[32];
    memset(material, fill, sizeof(material));
    ASSERT_EQ(qtl_config_add_ticket_crypto_key(config_, reinterpret_cast<const uint8_t*>(name), strlen(name),
                                               material, 32, intro_s), 0);
  };
  // Seals the issuer's state at the current clock, so the caller picks the key by moving the clock
  // before the call. Non-fatal checks are used because a fatal one cannot appear in a function
  // that returns a value.
  auto seal = [&](qtl_connection* issuer) {
    qtl_stuffer out{};
    EXPECT_EQ(qtl_stuffer_growable_alloc(&out, 128), 0);
    EXPECT_EQ(qtl_encrypt_session_ticket(issuer, &out), 0) << qtl_strerror_name(qtl_errno);
    Bytes bytes(out.blob.data, out.blob.data + out.write_cursor);
    qtl_stuffer_free(&out);
    return bytes;
  };
  // Takes the ticket by value, so the stuffer works on a private copy and early_ticket can be
  // opened again later however the call treats its input.
  auto open = [&](qtl_connection* opener, Bytes ticket) {
    qtl_blob blob{ticket.data(), static_cast<uint32_t>(ticket.size()), 0, 0};
    qtl_stuffer in{};
    EXPECT_EQ(qtl_stuffer_init(&in, &blob), 0);
    EXPECT_EQ(qtl_stuffer_skip_write(&in, blob.size), 0);
    qtl_errno = 0;
    return qtl_decrypt_session_ticket(opener, &in) == 0 ? 0 : qtl_errno;
  };
  qtl_connection* issuer = Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  memset(issuer->secure.master_secret, 0x4D, QTL_TLS_SECRET_LEN);
  EXPECT_EQ(qtl_config_is_encrypt_decrypt_key_available(config_), 0);
  EXPECT_QTL_ERROR(qtl_encrypt_session_ticket(issuer, nullptr), QTL_ERR_NULL);
  // E = 2 h, D = 13 h: "old" is decrypt-only, "cur" is current.
  add_key("old", 'o', now_s - 3 * 3600);
  // The only key is three hours old, past the two hours in which it may seal, so sealing fails
  // even though the key can still open tickets.
  qtl_stuffer none{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&none, 16), 0);
  EXPECT_QTL_ERROR(qtl_encrypt_session_ticket(issuer, &none), QTL_ERR_NO_TICKET_ENCRYPT_DECRYPT_KEY);
  qtl_stuffer_free(&none);
  // Sealed two hours earlier, while the key was current.
  clock_.now_ns -= 2 * 3600 * kSecond;
  const Bytes early_ticket = seal(issuer);
  clock_.now_ns += 2 * 3600 * kSecond;
  // The 105 bytes are the key name 16, the IV 12, the state 61 and the tag 16. The name comes
  // first in clear, padded to 16 bytes, which is how the server finds the key.
  ASSERT_EQ(early_ticket.size(), 105u);
  EXPECT_EQ(Bytes(early_ticket.begin(), early_ticket.begin() + 3), (Bytes{'o', 'l', 'd'}));

  // Under a decrypt-only key with no current key: resumes, no new ticket.
  qtl_connection* s = Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  EXPECT_EQ(open(s, early_ticket), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(s->secure.master_secret[10], 0x4D);
  // The status is checked again after a current key is added. The pair shows that resuming and
  // issuing a replacement are separate decisions, the second depending on a key that can seal.
  EXPECT_NE(s->session_ticket_status, 2);
  // With a current key as well: resumes and a new ticket is due.
  add_key("cur", 'c', now_s - 60);
  EXPECT_EQ(qtl_config_is_encrypt_decrypt_key_available(config_), 1);
  s = Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  EXPECT_EQ(open(s, early_ticket), 0);
  EXPECT_EQ(s->session_ticket_status, 2);
  EXPECT_TRUE(qtl_handshake_type_check_tls12_flag(s, WITH_SESSION_TICKET));
  // New tickets use the current key.
  const Bytes fresh = seal(issuer);
  EXPECT_EQ(Bytes(fresh.begin(), fresh.begin() + 3), (Bytes{'c', 'u', 'r'}));
  // A tampered byte of the state, the tag or the key name.
  for (size_t at : {size_t{40}, size_t{104}, size_t{0}}) {
    // Byte 40 lies in the sealed state (28 to 88), 104 is the last byte of the tag and 0 belongs
    // to the key name. A new copy per round keeps it to one changed bit.
    Bytes bad = fresh;
    bad[at] ^= 1;
    EXPECT_NE(open(Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256), bad), 0) << at;
  }
  // 44 bytes are just name, IV and tag, 16 + 12 + 16, which leaves nothing for a state.
  EXPECT_EQ(open(Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256), Bytes(44, 0)), QTL_ERR_DECRYPT);
  // Past E + D the old key is expired: not found, and gone afterwards.
  clock_.now_ns += 12 * 3600 * kSecond;
  // The old key is now exactly 3 + 12 = 15 hours old, the sum of both periods, yet the set still
  // holds two keys: passing time alone removes nothing. The failed lookup below drops it, while
  // the other key, 12 hours and a minute old, stays.
  uint32_t keys = 0;
  ASSERT_FALSE(qtl_failed(qtl_set_len(config_->ticket_keys, &keys)));
  EXPECT_EQ(keys, 2u);
  EXPECT_EQ(open(Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256), early_ticket),
            QTL_ERR_KEY_USED_IN_SESSION_TICKET_NOT_FOUND);
  ASSERT_FALSE(qtl_failed(qtl_set_len(config_->ticket_keys, &keys)));
  EXPECT_EQ(keys, 1u);
}

// The client's session blob and its length in the ticket and id forms.
TEST_F(QtlSessionState, ClientSessionBlob) {
  // A blob is a form byte, then either an id with a 1-byte length (form 0) or a ticket with a
  // 2-byte length (form 1), then the serialized state. The test saves both forms, restores them on
  // new clients and ends with malformed input.
  qtl_connection* c = Conn(QTL_CLIENT, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  uint8_t buffer[256] = {0};
  // With neither id nor ticket there is nothing to resume, and both calls answer 0 rather than an
  // error.
  EXPECT_EQ(qtl_connection_get_session_length(c), 0);
  EXPECT_EQ(qtl_connection_get_session(c, buffer, sizeof(buffer)), 0);
  c->session_id_len = 32;
  memset(c->session_id, 0x1D, 32);
  ASSERT_EQ(qtl_connection_get_session_length(c), 32 + 63);
  // The id form needs 1 + 1 + 32 + 61 = 95 bytes, so 94 is the largest size that has to be
  // refused.
  EXPECT_EQ(qtl_connection_get_session(c, buffer, 94), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_SERIALIZED_SESSION_STATE_TOO_LONG);
  ASSERT_EQ(qtl_connection_get_session(c, buffer, sizeof(buffer)), 95);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0, 32, 0x1D}));
  EXPECT_EQ(buffer[34], 1);  // the TLS 1.2 state follows
  // The id is still set, so this shows that a ticket, once held, takes precedence. Freeing it
  // further down brings the id form back.
  ASSERT_EQ(qtl_realloc(&c->client_ticket, 5), 0);
  memset(c->client_ticket.data, 0x7C, 5);
  ASSERT_EQ(qtl_connection_get_session(c, buffer, sizeof(buffer)), 3 + 5 + 61);
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{1, 0, 5, 0x7C}));
  // The id form restores on a new client: id, version, suite and secret.
  c->secure.master_secret[5] = 0x5E;
  c->ems_negotiated = 1;
  ASSERT_EQ(qtl_free(&c->client_ticket), 0);
  ASSERT_EQ(qtl_connection_get_session(c, buffer, sizeof(buffer)), 95);
  // Version and suite differ from the saved ones, so the values checked after the restore must
  // have come from the blob.
  qtl_connection* restored = Conn(QTL_CLIENT, QTL_TLS13, &qtl_null_cipher_suite);
  ASSERT_EQ(qtl_connection_set_cipher_preferences(restored, "default"), 0);
  ASSERT_EQ(qtl_connection_set_session(restored, buffer, 95), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(restored->session_id_len, 32);
  EXPECT_EQ(restored->session_id[31], 0x1D);
  EXPECT_EQ(restored->actual_protocol_version, QTL_TLS12);
  EXPECT_EQ(restored->secure.cipher_suite, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  EXPECT_EQ(restored->secure.master_secret[5], 0x5E);
  EXPECT_TRUE(restored->ems_negotiated);

  // TLS 1.3 without a ticket has nothing to save.
  qtl_connection* c13 = Conn(QTL_CLIENT, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256);
  c13->session_id_len = 32;
  EXPECT_EQ(qtl_connection_get_session_length(c13), 0);
  // The size is 53 although no session secret has been allocated yet, so the 32 bytes for it come
  // from the suite's hash. The 21 fixed bytes are 1 + 1 + 2 + 8 + 4 + 1 and the 4-byte early data
  // size, with no expiration on a client.
  uint32_t size = 0;
  ASSERT_EQ(qtl_connection_get_session_state_size(c13, &size), 0);
  EXPECT_EQ(size, 21u + 32);
  // With a ticket it saves the ticket form; restored, the ticket becomes the
  // PSK identity and leaves the client-ticket field.
  ASSERT_EQ(qtl_realloc(&c13->client_ticket, 7), 0);
  memset(c13->client_ticket.data, 0x7C, 7);
  ASSERT_EQ(qtl_realloc(&c13->session_secret, 32), 0);
  memset(c13->session_secret.data, 0x33, 32);
  const int length = qtl_connection_get_session(c13, buffer, sizeof(buffer));
  ASSERT_EQ(length, 3 + 7 + 53);
  qtl_connection* resumer = Conn(QTL_CLIENT, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256);
  ASSERT_EQ(qtl_connection_set_session(resumer, buffer, static_cast<size_t>(length)), 0)
      << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(resumer->client_ticket.size, 0u);
  ASSERT_EQ(resumer->psk_params.psk_list.len, 1u);
  const qtl_psk* psk = First(resumer);
  EXPECT_EQ(Bytes(psk->identity.data, psk->identity.data + psk->identity.size), Bytes(7, 0x7C));
  EXPECT_EQ(Bytes(psk->secret.data, psk->secret.data + psk->secret.size), Bytes(32, 0x33));

  // Malformed blobs.
  struct Case {
    const char* name;
    Bytes blob;
  };
  // Filled up to the full length that a 33-byte id would call for, so the blob is not too short
  // and the id length itself is what gets refused.
  Bytes long_id = {0, 33};
  long_id.resize(2 + 33 + 61, 1);
  const Case cases[] = {
      {"33-byte id", long_id}, {"id of 0", {0, 0, 1}}, {"cut id", {0, 4, 1, 2}},
      {"form 2", {2, 0, 1, 1}}, {"empty ticket", {1, 0, 0, 1}}, {"cut ticket", {1, 0, 9, 1}},
  };
  // The length fields are checked before use: a ticket that claims 9 bytes with one present must
  // give the session state error, not a bare out-of-data one.
  for (const Case& k : cases) {
    qtl_connection* fresh = Conn(QTL_CLIENT, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256);
    EXPECT_QTL_ERROR(qtl_connection_set_session(fresh, k.blob.data(), k.blob.size()),
                     QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  }
}

TEST_F(QtlSessionState, TicketCountsAndAccessors) {
  qtl_connection* s = Conn(QTL_SERVER, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256);
  // The counter holds 16 bits: 65,400 + 135 reaches exactly 65,535, whereas adding 200 would wrap.
  // The refused call must leave the old count in place.
  s->tickets_to_send = 65400;
  EXPECT_EQ(qtl_connection_add_new_tickets_to_send(s, 135), 0);
  EXPECT_EQ(s->tickets_to_send, 65535);
  s->tickets_to_send = 65400;
  EXPECT_EQ(qtl_connection_add_new_tickets_to_send(s, 200), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_INTEGER_OVERFLOW);
  EXPECT_EQ(s->tickets_to_send, 65400);
  s->tickets_sent = 3;
  uint16_t sent = 0;
  ASSERT_EQ(qtl_connection_get_tickets_sent(s, &sent), 0);
  EXPECT_EQ(sent, 3);
  EXPECT_EQ(qtl_connection_get_tickets_sent(Conn(QTL_CLIENT, QTL_TLS13, nullptr), &sent), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_CLIENT_MODE);
  // Tickets are turned off first, so that the last check proves that setting the initial count
  // turns them on again. The lifetime hint further down relies on this.
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(config_, 0), 0);
  ASSERT_EQ(qtl_config_set_initial_ticket_count(config_, 4), 0);
  EXPECT_EQ(config_->initial_tickets_to_send, 4);
  EXPECT_TRUE(config_->session_tickets_enabled);

  uint8_t data[] = {9, 8, 7};
  qtl_session_ticket ticket{{data, 3, 0, 0}, 7200};
  size_t length = 0;
  uint32_t lifetime = 0;
  uint8_t buffer[3] = {0};
  ASSERT_EQ(qtl_session_ticket_get_data_len(&ticket, &length), 0);
  EXPECT_EQ(length, 3u);
  ASSERT_EQ(qtl_session_ticket_get_lifetime(&ticket, &lifetime), 0);
  EXPECT_EQ(lifetime, 7200u);
  // A buffer one byte short of the 3-byte ticket is refused outright instead of receiving a cut
  // ticket.
  EXPECT_EQ(qtl_session_ticket_get_data(&ticket, 2, buffer), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_SERIALIZED_SESSION_STATE_TOO_LONG);
  ASSERT_EQ(qtl_session_ticket_get_data(&ticket, 3, buffer), 0);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{9, 8, 7}));

  // The lifetime hint needs tickets on and a ticket held.
  qtl_connection* c = Conn(QTL_CLIENT, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  c->ticket_lifetime_hint = 5400;
  EXPECT_EQ(qtl_connection_get_session_ticket_lifetime_hint(c), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_SESSION_TICKET_NOT_SUPPORTED);
  ASSERT_EQ(qtl_realloc(&c->client_ticket, 1), 0);
  EXPECT_EQ(qtl_connection_get_session_ticket_lifetime_hint(c), 5400);
  // Stapling: the TLS 1.2 flag; at TLS 1.3 the request, and on a server a
  // response to staple.
  EXPECT_EQ(qtl_connection_is_ocsp_stapled(nullptr), -1);
  EXPECT_EQ(qtl_connection_is_ocsp_stapled(c), 0);
  ASSERT_FALSE(qtl_failed(qtl_handshake_type_set_tls12_flag(c, OCSP_STATUS)));
  EXPECT_EQ(qtl_connection_is_ocsp_stapled(c), 1);
  qtl_connection* c13 = Conn(QTL_CLIENT, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256);
  c13->status_type = QTL_STATUS_REQUEST_OCSP;
  EXPECT_EQ(qtl_connection_is_ocsp_stapled(c13), 1);
  qtl_connection* s13 = Conn(QTL_SERVER, QTL_TLS13, &qtl_tls13_aes_128_gcm_sha256);
  s13->status_type = QTL_STATUS_REQUEST_OCSP;
  // The chain lives on the stack and the connection merely points to it, so the pointer is cleared
  // after use: TearDown frees the connection once this variable is gone.
  qtl_cert_chain_and_key chain{};
  s13->handshake_params.our_chain_and_key = &chain;
  EXPECT_EQ(qtl_connection_is_ocsp_stapled(s13), 0);
  uint8_t response[1] = {1};
  ASSERT_EQ(qtl_blob_init(&chain.ocsp_status, response, 1), 0);
  EXPECT_EQ(qtl_connection_is_ocsp_stapled(s13), 1);
  s13->handshake_params.our_chain_and_key = nullptr;

  // Resumed: negotiated without a full handshake; at TLS 1.3 only with a
  // resumption PSK.
  EXPECT_EQ(qtl_connection_is_session_resumed(nullptr), 0);
  EXPECT_EQ(qtl_connection_is_session_resumed(s), 0);
  ASSERT_FALSE(qtl_failed(qtl_handshake_type_set_flag(s, NEGOTIATED)));
  EXPECT_EQ(qtl_connection_is_session_resumed(s), 1);
  s->psk_params.type = QTL_PSK_TYPE_EXTERNAL;
  EXPECT_EQ(qtl_connection_is_session_resumed(s), 0);
  ASSERT_FALSE(qtl_failed(qtl_handshake_type_set_flag(s, FULL_HANDSHAKE)));
  // Put back to the resumption type so that the full handshake flag is the sole reason for the 0
  // that follows.
  s->psk_params.type = QTL_PSK_TYPE_RESUMPTION;
  EXPECT_EQ(qtl_connection_is_session_resumed(s), 0);
}

}  // namespace

namespace {

// The server cache holds the same sealed form as a ticket, filed under the session id. The test
// stores one entry, then replays it with the callback's answer, its length or its key name
// altered.
TEST_F(QtlSessionState, SessionIdCacheStoresAndResumes) {
  qtl_test::TestSessionCache cache;
  ASSERT_TRUE(cache.Attach(config_));
  uint8_t material[32];
  memset(material, 3, sizeof(material));
  // Introduced a minute ago, because a key introduced exactly now cannot seal yet and the store
  // would find no key.
  ASSERT_EQ(qtl_config_add_ticket_crypto_key(config_, reinterpret_cast<const uint8_t*>("cache"), 5, material, 32,
                                             clock_.now_ns / kSecond - 60), 0);
  qtl_connection* issuer = Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  memset(issuer->secure.master_secret, 0x6B, QTL_TLS_SECRET_LEN);
  issuer->session_id_len = 0;
  EXPECT_QTL_ERROR(qtl_store_to_cache(issuer), QTL_ERR_SESSION_ID_TOO_SHORT);
  issuer->session_id_len = 33;
  EXPECT_QTL_ERROR(qtl_store_to_cache(issuer), QTL_ERR_SESSION_ID_TOO_LONG);
  EXPECT_EQ(cache.stores, 0);
  memset(issuer->session_id, 'S', 32);
  issuer->session_id_len = 32;
  EXPECT_QTL_OK(qtl_store_to_cache(issuer));
  ASSERT_EQ(cache.stores, 1);
  EXPECT_EQ(cache.last_ttl, 21600u);
  // Kept as the good entry; the rounds below alter copies of it. At 105 bytes it has the layout of
  // a TLS 1.2 ticket, starting with the key name.
  const Bytes entry = cache.entries[std::string(32, 'S')];
  ASSERT_EQ(entry.size(), 105u);
  EXPECT_EQ(Bytes(entry.begin(), entry.begin() + 5), (Bytes{'c', 'a', 'c', 'h', 'e'}));

  struct Case {
    const char* name;
    uint8_t id_len;
    int answer;      // the callback's result
    bool short_answer;
    bool unknown_key;
    int error;
  };
  // The short answer is one byte under the 105 of an entry and is refused by size. The unknown key
  // case flips a bit in the name, so the entry has the right length and fails at the key lookup.
  const Case cases[] = {
      {"hit", 32, 0, false, false, 0},
      {"no id", 0, 0, false, false, QTL_ERR_SESSION_ID_TOO_SHORT},
      {"33-byte id", 33, 0, false, false, QTL_ERR_SESSION_ID_TOO_LONG},
      {"answers later", 32, -2, false, false, QTL_ERR_ASYNC_BLOCKED},
      // Any other negative answer still raises an error of its own, so the
      // caller never reads a stale error number as the reason.
      {"fails", 32, -1, false, false, QTL_ERR_FAILED_CACHE_RETRIEVAL},
      {"104 bytes", 32, 0, true, false, QTL_ERR_SIZE_MISMATCH},
      {"key gone", 32, 0, false, true, QTL_ERR_KEY_USED_IN_SESSION_TICKET_NOT_FOUND},
  };
  for (const Case& c : cases) {
    cache.retrieve_answer = c.answer;
    cache.short_answer = c.short_answer;
    // Starts from the good entry each time and is stored again below, so a name changed in one
    // case does not carry over to the next.
    Bytes stored = entry;
    if (c.unknown_key) stored[0] ^= 1;
    cache.entries[std::string(32, 'S')] = stored;
    qtl_connection* s = Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
    memset(s->session_id, 'S', 32);
    s->session_id_len = c.id_len;
    // Lookups are compared as a difference because the counter runs across cases. An id outside 1
    // to 32 bytes must be refused before the callback is asked, so the difference is 0 there and 1
    // otherwise.
    const int lookups = cache.lookups;
    qtl_errno = 0;
    const int rc = qtl_resume_from_cache(s);
    EXPECT_EQ(rc == 0 ? 0 : qtl_errno, c.error) << c.name << ": " << qtl_strerror_name(qtl_errno);
    EXPECT_EQ(cache.lookups - lookups, c.id_len >= 1 && c.id_len <= 32 ? 1 : 0) << c.name;
    // Compares two conditions: the secret must arrive on success and must stay absent on any of
    // the failures.
    EXPECT_EQ(s->secure.master_secret[0] == 0x6B, c.error == 0) << c.name;
  }
  // A damaged entry fails to open.
  cache.retrieve_answer = 0;
  cache.short_answer = false;
  Bytes damaged = entry;
  // Byte 40 lies beyond the 28 bytes of name and IV, so the key is still found and the failure
  // comes from authentication, unlike the changed name above.
  damaged[40] ^= 1;
  cache.entries[std::string(32, 'S')] = damaged;
  qtl_connection* s = Conn(QTL_SERVER, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  memset(s->session_id, 'S', 32);
  s->session_id_len = 32;
  EXPECT_NE(qtl_resume_from_cache(s), 0);
  EXPECT_EQ(qtl_errno, QTL_ERR_DECRYPT) << qtl_strerror_name(qtl_errno);
}

}  // namespace
