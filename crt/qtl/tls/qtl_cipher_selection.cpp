// The handshake's two choices of a cipher suite: the server's from the
// client's offered list, and the client's check of the server's choice.
#include <cstring>

#include "tls/qtl_auth_selection.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake_calls.h"

namespace {

// TLS_FALLBACK_SCSV, a marker and not a real suite: a client adds it when it retries with a lower
// version than its best.
const uint8_t kFallbackScsv[] = {0x56, 0x00};
// TLS_EMPTY_RENEGOTIATION_INFO_SCSV, by which a client signals secure renegotiation without
// sending the extension.
const uint8_t kEmptyRenegotiationScsv[] = {0x00, 0xFF};

// The entry of the client's list with these two bytes (the last two of a
// three-byte SSLv2 entry), or null.
const uint8_t* FindOffered(const uint8_t* wire, uint32_t count, uint8_t width, const uint8_t iana[2]) {
  for (uint32_t i = 0; i < count; ++i) {
    // Skips to the last two bytes of an entry. With width 3, entry 1 starts at 3 and its value at
    // 3 + (3 - 2) = 4; with width 2 nothing is skipped.
    const uint8_t* entry = wire + static_cast<size_t>(i) * width + (width - QTL_TLS_CIPHER_SUITE_LEN);
    if (memcmp(entry, iana, QTL_TLS_CIPHER_SUITE_LEN) == 0) return entry;
  }
  return nullptr;
}

// A pre-shared key is bound to one hash, so it restricts the suites to those with the same hash.
// Without a chosen key any suite passes.
bool PskHashMatches(const qtl_connection* conn, const qtl_cipher_suite* suite) {
  const qtl_psk* psk = conn->psk_params.chosen_psk;
  return psk == nullptr || psk->hmac_alg == suite->prf_alg;
}

// Walks the server's own preference list and takes the first suite that the client offered and
// that passes each test, so the client's order has no effect.
int qtl_set_cipher_as_server(qtl_connection* conn, const uint8_t* wire, uint32_t count, uint8_t width) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(wire != nullptr || count == 0, QTL_ERR_NULL);
  // A client that marks its hello as a fallback although the server supports a higher version was
  // probably pushed down by interference, so the connection is closed.
  if (conn->client_protocol_version < conn->server_protocol_version &&
      FindOffered(wire, count, width, kFallbackScsv) != nullptr) {
    conn->closed = 1;
    QTL_BAIL(QTL_ERR_FALLBACK_DETECTED);
  }
  if (FindOffered(wire, count, width, kEmptyRenegotiationScsv) != nullptr) conn->secure_renegotiation = 1;

  const qtl_security_policy* policy = nullptr;
  QTL_TRY(qtl_connection_get_security_policy(conn, &policy));
  const qtl_cipher_preferences* prefs = policy->cipher_preferences;
  QTL_ENSURE_REF(prefs);
  QTL_ENSURE(prefs->count > 0, QTL_ERR_CIPHER_NOT_SUPPORTED);

  const bool tls13 = conn->actual_protocol_version >= QTL_TLS13;
  qtl_cipher_suite* fallback = nullptr;
  for (uint8_t i = 0; i < prefs->count; ++i) {
    qtl_cipher_suite* suite = prefs->suites[i];
    if (suite == nullptr || FindOffered(wire, count, width, suite->iana_value) == nullptr) continue;
    // TLS 1.3 suites and older ones are not interchangeable in either direction, so both sides of
    // the comparison must agree.
    if ((suite->minimum_required_tls_version >= QTL_TLS13) != tls13) continue;
    // The swap comes before the availability test because the SSLv3 variant has its own available
    // flag and record algorithm.
    if (conn->client_protocol_version == QTL_SSLV3 && suite->sslv3_cipher_suite != nullptr) {
      suite = suite->sslv3_cipher_suite;
    }
    if (!suite->available) continue;
    if (qtl_is_cipher_suite_valid_for_auth(conn, suite) != 0) continue;
    // TLS 1.3 suites name no key exchange, so these checks apply to older versions only. An error
    // while asking whether the exchange is supported ends the selection, whereas a failure to
    // configure it merely moves on to the next suite.
    if (!tls13) {
      bool supported = false;
      QTL_TRY(qtl_kex_supported(suite, conn, &supported));
      if (!supported) continue;
      if (qtl_failed(qtl_configure_kex(suite, conn))) continue;
    }
    if (!PskHashMatches(conn, suite)) continue;
    if (conn->actual_protocol_version >= suite->minimum_required_tls_version) {
      conn->secure.cipher_suite = suite;
      return 0;
    }
    // Remembers the first otherwise suitable suite whose minimum version is above the negotiated
    // one. At TLS 1.1 (32), a suite with minimum 33 is kept here while the search goes on for one
    // with a minimum of 32 or less, which wins if found.
    if (fallback == nullptr) fallback = suite;
  }
  QTL_ENSURE(fallback != nullptr, QTL_ERR_CIPHER_NOT_SUPPORTED);
  conn->secure.cipher_suite = fallback;
  return 0;
}

}  // namespace

int qtl_set_cipher_as_tls_server(qtl_connection* conn, const uint8_t* wire, uint32_t count) {
  return qtl_set_cipher_as_server(conn, wire, count, QTL_TLS_CIPHER_SUITE_LEN);
}

int qtl_set_cipher_as_sslv2_server(qtl_connection* conn, const uint8_t* wire, uint32_t count) {
  return qtl_set_cipher_as_server(conn, wire, count, QTL_SSLV2_CIPHER_SUITE_LEN);
}

int qtl_set_cipher_as_client(qtl_connection* conn, const uint8_t wire[QTL_TLS_CIPHER_SUITE_LEN]) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(wire);
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  const qtl_security_policy* policy = nullptr;
  QTL_TRY(qtl_connection_get_security_policy(conn, &policy));
  QTL_ENSURE_REF(policy);
  const qtl_cipher_preferences* prefs = policy->cipher_preferences;
  QTL_ENSURE_REF(prefs);
  qtl_cipher_suite* suite = nullptr;
  // Only suites in the client's own policy are searched, so a server cannot impose one the client
  // would not have offered.
  for (uint8_t i = 0; i < prefs->count && suite == nullptr; ++i) {
    if (prefs->suites[i] != nullptr && memcmp(prefs->suites[i]->iana_value, wire, QTL_TLS_CIPHER_SUITE_LEN) == 0) {
      suite = prefs->suites[i];
    }
  }
  QTL_ENSURE(suite != nullptr && suite->available, QTL_ERR_CIPHER_NOT_SUPPORTED);
  QTL_ENSURE(PskHashMatches(conn, suite), QTL_ERR_CIPHER_NOT_SUPPORTED);
  // After a HelloRetryRequest, the ServerHello must repeat the suite the retry named. That suite
  // is already stored, so there is nothing to update.
  if (qtl_is_hello_retry_handshake(conn) && !qtl_is_hello_retry_message(conn)) {
    QTL_ENSURE(conn->secure.cipher_suite == suite, QTL_ERR_CIPHER_NOT_SUPPORTED);
    return 0;
  }
  if (conn->actual_protocol_version == QTL_SSLV3) {
    // Start-up gives each table suite a variant or a pointer to itself, so null here means the
    // suites were not prepared.
    QTL_ENSURE_REF(suite->sslv3_cipher_suite);
    suite = suite->sslv3_cipher_suite;
  }
  conn->secure.cipher_suite = suite;
  return 0;
}
