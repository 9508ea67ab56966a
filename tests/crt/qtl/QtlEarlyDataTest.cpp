// Early data: the state machine, whether the chosen PSK allows the early
// data, the PSK's early-data settings and the status an application reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QtlTlsTestSupport.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_early_data.h"
#include "tls/qtl_psk.h"
#include "tls/qtl_record.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_tls13_handshake.h"

namespace {

// Owns one configuration and the connections made from it. Tests change connection fields directly
// to reach states that would otherwise take a handshake.
class QtlEarlyData : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr);
  }
  void TearDown() override {
    // Connections go first because they still point to the configuration.
    for (qtl_connection* c : conns_) qtl_connection_free(c);
    qtl_config_free(config_);
  }
  // Returns a connection that looks as if TLS 1.3 and the AES-128 suite had already been
  // negotiated. The fixture frees it, so tests must not.
  qtl_connection* Conn(qtl_mode mode) {
    qtl_connection* c = qtl_connection_new(mode);
    EXPECT_NE(c, nullptr);
    conns_.push_back(c);
    EXPECT_EQ(qtl_connection_set_config(c, config_), 0);
    c->actual_protocol_version = QTL_TLS13;
    c->secure.cipher_suite = &qtl_tls13_aes_128_gcm_sha256;
    return c;
  }
  // A resumption PSK allowing 16,384 bytes of TLS_AES_128_GCM_SHA256 early
  // data, listed and chosen at the given wire index.
  static qtl_psk* Chosen(qtl_connection* c, uint16_t wire_index = 0) {
    qtl_psk* psk = qtl_external_psk_new();
    EXPECT_NE(psk, nullptr);
    // The constructor makes an external PSK. The type is changed by hand so that the rules for
    // resumption PSKs apply.
    psk->type = QTL_PSK_TYPE_RESUMPTION;
    EXPECT_EQ(qtl_psk_set_identity(psk, reinterpret_cast<const uint8_t*>("t"), 1), 0);
    EXPECT_EQ(qtl_psk_configure_early_data(psk, 16384, 0x13, 0x01), 0);
    EXPECT_EQ(qtl_connection_append_psk(c, psk), 0);
    // The local PSK is freed right after the append, so the list has to hold its own copy, and
    // chosen_psk must point to that copy and not to psk.
    qtl_psk_free(&psk);
    void* e = nullptr;
    // Index len - 1 is the entry just appended, also when the connection already had others.
    EXPECT_FALSE(qtl_failed(qtl_array_get(&c->psk_params.psk_list, c->psk_params.psk_list.len - 1, &e)));
    c->psk_params.chosen_psk = static_cast<qtl_psk*>(e);
    c->psk_params.chosen_psk_wire_index = wire_index;
    return c->psk_params.chosen_psk;
  }

  qtl_config* config_ = nullptr;
  std::vector<qtl_connection*> conns_;
};

TEST_F(QtlEarlyData, StateTransitions) {
  // Short names keep the transition table readable. The uint8_t base lets them sit in the same
  // columns as 6, which is no valid state.
  enum : uint8_t { U = EARLY_DATA_UNKNOWN, RQ = EARLY_DATA_REQUESTED, NR = EARLY_DATA_NOT_REQUESTED,
                   A = EARLY_DATA_ACCEPTED, RJ = EARLY_DATA_REJECTED, E = QTL_EARLY_DATA_END };
  struct Case {
    uint8_t from, to;
    bool allowed;
  };
  // Covers the forward steps, repeats of the same state, and refused moves: backwards, out of a
  // final answer, or past a step. REQUESTED to END is refused, for example, because ACCEPTED has
  // to come between them.
  const Case cases[] = {
      {U, RQ, true}, {U, NR, true},  {RQ, A, true},   {RQ, RJ, true}, {A, E, true},  {RQ, RQ, true},
      {E, E, true},  {NR, A, false}, {U, A, false},   {RJ, A, false}, {A, RJ, false}, {RQ, E, false},
      {RQ, U, false}, {U, 6, false}, {NR, RQ, false},
  };
  qtl_connection* c = Conn(QTL_CLIENT);
  for (const Case& k : cases) {
    // Written directly, bypassing the check, so that each case starts from its own state whatever
    // the previous one left.
    c->early_data_state = k.from;
    if (k.allowed) {
      EXPECT_EQ(qtl_connection_set_early_data_state(c, k.to), 0) << int(k.from) << "->" << int(k.to);
      EXPECT_EQ(c->early_data_state, k.to);
    } else {
      EXPECT_QTL_ERROR(qtl_connection_set_early_data_state(c, k.to), QTL_ERR_INVALID_EARLY_DATA_STATE);
      // A refused transition must leave the old state in place.
      EXPECT_EQ(c->early_data_state, k.from) << int(k.from) << "->" << int(k.to);
    }
  }
  EXPECT_QTL_ERROR(qtl_connection_set_early_data_state(nullptr, RQ), QTL_ERR_NULL);

  // Indexed by the numeric state, so the order must follow the enum. States 0 and 1, where nothing
  // is decided yet, read as OK, and so does acceptance at 3.
  const qtl_early_data_status expected[] = {QTL_EARLY_DATA_STATUS_OK, QTL_EARLY_DATA_STATUS_OK,
                                            QTL_EARLY_DATA_STATUS_NOT_REQUESTED, QTL_EARLY_DATA_STATUS_OK,
                                            QTL_EARLY_DATA_STATUS_REJECTED, QTL_EARLY_DATA_STATUS_END};
  for (uint8_t state = 0; state <= 5; ++state) {
    c->early_data_state = state;
    qtl_early_data_status status{};
    ASSERT_EQ(qtl_connection_get_early_data_status(c, &status), 0);
    EXPECT_EQ(status, expected[state]) << int(state);
  }
  // One past the last state. The setter would refuse it, so it is stored directly to reach the
  // getter's own range check.
  c->early_data_state = 6;
  qtl_early_data_status status{};
  EXPECT_QTL_ERROR(qtl_connection_get_early_data_status(c, &status), QTL_ERR_INVALID_EARLY_DATA_STATE);
}

TEST_F(QtlEarlyData, ValidityForTheConnection) {
  // The ticket stores the name without a terminating zero, an application
  // may set one: one trailing zero is ignored, anything else must match.
  struct Case {
    const char* name;
    // A std::string with an explicit length, because the zero bytes under test would end a plain C
    // string: std::string("h2\0", 3) keeps all three bytes.
    std::string psk_protocol;  // as stored
    const char* negotiated;
    // Position of the chosen PSK in the client's offer. TLS 1.3 ties early data to the first one,
    // so index 1 is invalid even when everything else matches.
    uint16_t wire_index;
    bool other_suite;
    bool valid;
  };
  const Case cases[] = {
      {"no ALPN anywhere", "", "", 0, false, true},
      {"ticket form", "h2", "h2", 0, false, true},
      {"with its zero", std::string("h2\0", 3), "h2", 0, false, true},
      {"two zeros", std::string("h2\0\0", 4), "h2", 0, false, false},
      {"PSK has one, none negotiated", "h2", "", 0, false, false},
      // A lone zero is an empty name; any other single byte is a protocol of
      // its own and does not go with a handshake that negotiated none.
      {"a lone zero, none negotiated", std::string("\0", 1), "", 0, false, true},
      {"one byte, none negotiated", "h", "", 0, false, false},
      {"another protocol", "h2", "http/1.1", 0, false, false},
      {"a prefix", "h", "h2", 0, false, false},
      {"none in the PSK, one negotiated", "", "h2", 0, false, false},
      {"second PSK offered", "", "", 1, false, false},
      {"another suite", "", "", 0, true, false},
  };
  for (const Case& k : cases) {
    // A fresh connection per case keeps one case's PSK and protocol out of the next.
    qtl_connection* c = Conn(QTL_SERVER);
    qtl_psk* psk = Chosen(c, k.wire_index);
    ASSERT_EQ(qtl_psk_set_application_protocol(psk, reinterpret_cast<const uint8_t*>(k.psk_protocol.data()),
                                               static_cast<uint8_t>(k.psk_protocol.size())), 0);
    // An empty string is how the connection shows that no protocol was negotiated.
    strcpy(c->application_protocol, k.negotiated);
    // The PSK was configured for the AES-128 suite. Both suites use SHA-256, so this case differs
    // in the suite and not in the hash.
    if (k.other_suite) c->secure.cipher_suite = &qtl_tls13_chacha20_poly1305_sha256;
    // The function returns only a bool and leaves the reason in qtl_errno. Clearing it first
    // proves that the code checked below comes from this call.
    qtl_errno = 0;
    EXPECT_EQ(qtl_early_data_is_valid_for_connection(c), k.valid) << k.name;
    if (!k.valid) {
      EXPECT_EQ(qtl_errno, QTL_ERR_SAFETY) << k.name;
    }
  }
  // No size, another version, no chosen PSK.
  qtl_connection* c = Conn(QTL_SERVER);
  qtl_psk* psk = Chosen(c);
  psk->early_data_config.max_early_data_size = 0;
  EXPECT_FALSE(qtl_early_data_is_valid_for_connection(c));
  // A nonzero size is put back so that the version is the only mismatch in the next check.
  psk->early_data_config.max_early_data_size = 1;
  c->actual_protocol_version = QTL_TLS12;
  EXPECT_FALSE(qtl_early_data_is_valid_for_connection(c));
  // The version is still TLS 1.2 here, so QTL_ERR_NULL also shows that a missing PSK is reported
  // ahead of the version mismatch.
  c->psk_params.chosen_psk = nullptr;
  qtl_errno = 0;
  EXPECT_FALSE(qtl_early_data_is_valid_for_connection(c));
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
}

TEST_F(QtlEarlyData, PskSettingsAndLimits) {
  qtl_psk* psk = qtl_external_psk_new();
  ASSERT_NE(psk, nullptr);
  // The suite's hash must be the PSK's.
  EXPECT_QTL_ERROR(qtl_psk_configure_early_data(psk, 10, 0x13, 0x02), QTL_ERR_INVALID_ARGUMENT);
  // 0x1399 names no known suite. Just the failure is checked, not its code.
  EXPECT_NE(qtl_psk_configure_early_data(psk, 10, 0x13, 0x99), 0);
  // 0x1303 is accepted where 0x1302 was not: its hash is SHA-256, like that of the new PSK, while
  // 0x1302 uses SHA-384.
  ASSERT_EQ(qtl_psk_configure_early_data(psk, 10, 0x13, 0x03), 0);
  EXPECT_EQ(psk->early_data_config.cipher_suite, &qtl_tls13_chacha20_poly1305_sha256);
  EXPECT_EQ(psk->early_data_config.protocol_version, QTL_TLS13);
  EXPECT_QTL_ERROR(qtl_psk_set_early_data_context(psk, nullptr, 1), QTL_ERR_NULL);
  ASSERT_EQ(qtl_psk_set_early_data_context(psk, reinterpret_cast<const uint8_t*>("ctx"), 3), 0);
  EXPECT_EQ(psk->early_data_config.context.size, 3u);
  // Null with size 0 is valid and clears the context, whereas null with a nonzero size is an
  // error.
  ASSERT_EQ(qtl_psk_set_early_data_context(psk, nullptr, 0), 0);
  EXPECT_EQ(psk->early_data_config.context.size, 0u);
  qtl_psk_free(&psk);

  // The server's maximum limits a resumption PSK's.
  ASSERT_EQ(qtl_config_set_server_max_early_data_size(config_, 4096), 0);
  qtl_connection* s = Conn(QTL_SERVER);
  uint32_t max = 0;
  ASSERT_EQ(qtl_connection_get_max_early_data_size(s, &max), 0);
  // With no PSK chosen, the server's maximum is returned unchanged.
  EXPECT_EQ(max, 4096u);
  Chosen(s);
  ASSERT_EQ(qtl_connection_get_max_early_data_size(s, &max), 0);
  // The PSK allows 16,384 bytes and the server 4096, and the smaller of the two wins.
  EXPECT_EQ(max, 4096u);
  ASSERT_EQ(qtl_connection_set_server_early_data_context(s, reinterpret_cast<const uint8_t*>("app"), 3), 0);
  EXPECT_EQ(s->server_early_data_context.size, 3u);
  EXPECT_QTL_ERROR(qtl_connection_set_server_early_data_context(s, nullptr, 2), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_config_set_server_max_early_data_size(nullptr, 1), QTL_ERR_NULL);

  // The connection's own maximum overrides the configuration's; a connection
  // without a configuration has no maximum, overridden or not.
  ASSERT_EQ(qtl_connection_set_server_max_early_data_size(s, 100), 0);
  uint32_t server_max = 0;
  ASSERT_EQ(qtl_early_data_get_server_max_size(s, &server_max), 0);
  EXPECT_EQ(server_max, 100u);
  qtl_config* kept = s->config;
  s->config = nullptr;
  EXPECT_QTL_ERROR(qtl_early_data_get_server_max_size(s, &server_max), QTL_ERR_NULL);
  // Restored so that the teardown frees the connection with its configuration in place.
  s->config = kept;
}

}  // namespace
