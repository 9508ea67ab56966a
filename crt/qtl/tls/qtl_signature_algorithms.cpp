/*
 * Decides which signature schemes a connection offers, which one it signs with and whether the one
 * the peer used is acceptable. Each decision walks the connection's signature preferences in order
 * and filters them by protocol version and library support; choosing a scheme to sign with also
 * tests it against our own certificate and cipher suite. A received list is stored by the parser
 * and later matched by the chooser, which starts from a default and replaces it when a shared
 * scheme is found. The negotiated protocol version must be settled before choosing or validating,
 * and the server's default and the scheme choice also need the cipher suite.
 */
#include "tls/qtl_signature_algorithms.h"

#include "tls/qtl_auth_selection.h"
#include "tls/qtl_certificate.h"
#include "crypto/qtl_hash.h"
#include "tls/qtl_connection.h"

namespace {

// Checks the minimum version but not the maximum, so a scheme can be offered here and still be
// refused by ValidToAccept. The two PSS kinds depend on separate library features, hence two
// tests.
bool ValidToOffer(const qtl_connection* conn, const qtl_signature_scheme* scheme) {
  if (conn->actual_protocol_version < scheme->minimum_protocol_version) return false;
  if (scheme->sig_alg == QTL_SIGNATURE_RSA_PSS_RSAE && !qtl_is_rsa_pss_signing_supported()) return false;
  if (scheme->sig_alg == QTL_SIGNATURE_RSA_PSS_PSS && !qtl_is_rsa_pss_certs_supported()) return false;
  return true;
}

bool ValidToAccept(const qtl_connection* conn, const qtl_signature_scheme* scheme) {
  if (!ValidToOffer(conn, scheme)) return false;
  // A maximum of 0 means that the scheme has no upper version limit.
  return scheme->maximum_protocol_version == 0 || scheme->maximum_protocol_version >= conn->actual_protocol_version;
}

// Whether the scheme fits our certificate and the suite's authentication.
bool FitsAuth(qtl_connection* conn, const qtl_signature_scheme* scheme) {
  return qtl_is_sig_scheme_valid_for_auth(conn, scheme) == 0;
}

int Preferences(qtl_connection* conn, const qtl_signature_preferences** prefs) {
  *prefs = nullptr;
  // Turns a failed lookup and a null result into the same error, so callers can use prefs without
  // a check of their own.
  if (qtl_connection_get_signature_preferences(conn, prefs) != 0 || *prefs == nullptr) QTL_BAIL(QTL_ERR_NULL);
  return 0;
}

}  // namespace

// Gives the scheme assumed when none was negotiated. The signer matters because a client's
// authentication method comes from its certificate's key type, a server's from the cipher suite,
// so whichever applies must be set beforehand.
int qtl_choose_default_sig_scheme(qtl_connection* conn, const qtl_signature_scheme** out, int signer) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(out);
  qtl_authentication_method method = QTL_AUTHENTICATION_RSA;
  if (signer == QTL_CLIENT) {
    QTL_TRY(qtl_get_auth_method_for_cert_type(conn->handshake_params.client_cert_pkey_type, &method));
  } else {
    QTL_ENSURE_REF(conn->secure.cipher_suite);
    method = conn->secure.cipher_suite->auth_method;
  }
  // Tested before the version, so ECDSA gets its SHA-1 scheme at every version.
  if (method == QTL_AUTHENTICATION_ECDSA) {
    *out = &qtl_ecdsa_sha1;
  } else if (conn->actual_protocol_version <= QTL_TLS11 && (!qtl_is_in_fips_mode() || signer == QTL_CLIENT)) {
    *out = &qtl_rsa_pkcs1_md5_sha1;
  } else {
    *out = &qtl_rsa_pkcs1_sha1;
  }
  return 0;
}

// Takes the first preference that suits both the version and our own credentials, and fails if
// none does; there is no fixed fallback scheme.
int qtl_tls13_default_sig_scheme(qtl_connection* conn, const qtl_signature_scheme** out) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(out);
  const qtl_signature_preferences* prefs = nullptr;
  QTL_TRY(Preferences(conn, &prefs));
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  for (uint8_t i = 0; i < prefs->count; i++) {
    const qtl_signature_scheme* scheme = prefs->signature_schemes[i];
    if (ValidToAccept(conn, scheme) && FitsAuth(conn, scheme)) {
      *out = scheme;
      return 0;
    }
  }
  QTL_BAIL(QTL_ERR_INVALID_SIGNATURE_SCHEME);
}

// Picks the scheme we sign with. Our preference order decides, not the peer's: with preferences A,
// B, C that all pass the filters and a peer list of C, B, the result is B.
int qtl_choose_sig_scheme_from_peer_preference_list(qtl_connection* conn, const qtl_sig_scheme_list* peer_list,
                                                    const qtl_signature_scheme** out) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(out);
  const qtl_signature_scheme* chosen = nullptr;
  if (conn->actual_protocol_version < QTL_TLS13) {
    // We are the signer here, so our own mode is passed.
    QTL_TRY(qtl_choose_default_sig_scheme(conn, &chosen, conn->mode));
  } else {
    // Uses the same filters as the loop below, so a failure here also means that no entry of the
    // peer's list could have matched.
    QTL_TRY(qtl_tls13_default_sig_scheme(conn, &chosen));
  }
  // With a null or empty list, or one without a shared scheme, the default stays chosen and the
  // call still succeeds.
  if (peer_list != nullptr && peer_list->len > 0) {
    const qtl_signature_preferences* prefs = nullptr;
    QTL_TRY(Preferences(conn, &prefs));
    QTL_ENSURE_REF(conn->secure.cipher_suite);
    bool matched = false;
    for (uint8_t i = 0; i < prefs->count && !matched; i++) {
      const qtl_signature_scheme* scheme = prefs->signature_schemes[i];
      if (!ValidToAccept(conn, scheme) || !FitsAuth(conn, scheme)) continue;
      // The second bound keeps the index inside the 64-entry array, because len is a uint8_t and
      // can hold up to 255.
      for (uint8_t j = 0; j < peer_list->len && j < QTL_MAX_PEER_SIG_SCHEMES; j++) {
        if (peer_list->iana_list[j] == scheme->iana_value) {
          chosen = scheme;
          matched = true;
          break;
        }
      }
    }
  }
  *out = chosen;
  return 0;
}

// Reads the scheme the peer names and looks it up among our preferences. FitsAuth is left out
// because it tests our certificate, while this signature is the peer's.
int qtl_get_and_validate_negotiated_signature_scheme(qtl_connection* conn, qtl_stuffer* in,
                                                     const qtl_signature_scheme** out) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(out);
  uint16_t iana = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &iana));
  const qtl_signature_preferences* prefs = nullptr;
  QTL_TRY(Preferences(conn, &prefs));
  for (uint8_t i = 0; i < prefs->count; i++) {
    const qtl_signature_scheme* scheme = prefs->signature_schemes[i];
    if (scheme->iana_value == iana && ValidToAccept(conn, scheme)) {
      *out = scheme;
      return 0;
    }
  }
  // Before TLS 1.3 the peer may also use the default scheme even if our preferences don't list it.
  // The default is worked out for the peer's role, the opposite of ours.
  if (conn->actual_protocol_version < QTL_TLS13) {
    const qtl_signature_scheme* fallback = nullptr;
    const int peer = conn->mode == QTL_CLIENT ? QTL_SERVER : QTL_CLIENT;
    if (qtl_choose_default_sig_scheme(conn, &fallback, peer) == 0 && fallback->iana_value == iana &&
        ValidToAccept(conn, fallback)) {
      *out = fallback;
      return 0;
    }
  }
  QTL_BAIL(QTL_ERR_INVALID_SIGNATURE_SCHEME);
}

int qtl_supported_sig_schemes_count(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  const qtl_signature_preferences* prefs = nullptr;
  QTL_TRY(Preferences(conn, &prefs));
  int count = 0;
  for (uint8_t i = 0; i < prefs->count; i++) {
    if (ValidToOffer(conn, prefs->signature_schemes[i])) count++;
  }
  return count;
}

// Size in bytes of the scheme values alone, without the length prefix: three schemes give 6.
int qtl_supported_sig_scheme_list_size(qtl_connection* conn) {
  const int count = qtl_supported_sig_schemes_count(conn);
  QTL_TRY(count);
  return 2 * count;
}

int qtl_send_supported_sig_scheme_list(qtl_connection* conn, qtl_stuffer* out) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(out);
  const qtl_signature_preferences* prefs = nullptr;
  QTL_TRY(Preferences(conn, &prefs));
  // The prefix is written before the values, so the count behind it and the loop below must apply
  // the same ValidToOffer filter. With five preferences of which one is filtered out, the prefix
  // is 8 and four values follow.
  const int size = qtl_supported_sig_scheme_list_size(conn);
  QTL_TRY(size);
  QTL_TRY(qtl_stuffer_write_uint16(out, static_cast<uint16_t>(size)));
  for (uint8_t i = 0; i < prefs->count; i++) {
    const qtl_signature_scheme* scheme = prefs->signature_schemes[i];
    if (ValidToOffer(conn, scheme)) QTL_TRY(qtl_stuffer_write_uint16(out, scheme->iana_value));
  }
  return 0;
}

int qtl_recv_supported_sig_scheme_list(qtl_stuffer* in, qtl_sig_scheme_list* list) {
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(list);
  uint16_t length = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &length));
  // A list longer than the data or of odd length is ignored, not an error.
  if (length > qtl_stuffer_data_available(in)) return 0;
  // The odd bytes are still consumed, which leaves the stuffer positioned after the list.
  if (length % 2 != 0) return qtl_stuffer_skip_read(in, length);
  // The limit is 128 bytes, or 64 schemes, which keeps the writes below inside iana_list.
  QTL_ENSURE(length <= 2 * QTL_MAX_PEER_SIG_SCHEMES, QTL_ERR_TOO_MANY_SIGNATURE_SCHEMES);
  // Reset after the checks, so an ignored list leaves the caller's earlier contents in place.
  list->len = 0;
  for (uint16_t i = 0; i < length / 2; i++) {
    QTL_TRY(qtl_stuffer_read_uint16(in, &list->iana_list[list->len]));
    // Raised after each successful read, so len counts just the entries filled in, even if a later
    // read fails.
    list->len++;
  }
  return 0;
}
