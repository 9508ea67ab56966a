/*
 * Chooses the handshake a connection runs and finds the certificate chains that fit the client's
 * server name. The choice splits on the version: TLS 1.3 keeps a few earlier flags and adds to
 * them, while older versions start afresh, try a ticket, then the session cache, and otherwise run
 * a full handshake. The result is a set of bits in conn->handshake.handshake_type. The setter for
 * a missing client certificate adds to the same bits and must run after the choice, which would
 * erase its flag. The name search stands apart and stores its matches in conn->handshake_params.
 */
#include "tls/qtl_handshake_type_selection.h"

#include <cstring>

#include "tls/qtl_connection.h"
#include "tls/qtl_extension_type.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_tls13.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_map.h"
#include "utils/qtl_random.h"

namespace {

// Flags that may be set before the type is chosen and must outlive it. A second choice after a
// retry drops the rest and works them out again.
constexpr uint32_t kTls13KeptFlags = HELLO_RETRY_REQUEST | MIDDLEBOX_COMPAT | EARLY_CLIENT_CCS;
constexpr uint16_t kExtendedMasterSecretIana = 23;

qtl_cert_auth_type ClientAuthType(qtl_connection* conn) {
  qtl_cert_auth_type type = QTL_CERT_AUTH_NONE;
  if (qtl_connection_get_client_auth_type(conn, &type) != 0) return QTL_CERT_AUTH_NONE;
  return type;
}

// A client asks for a certificate only when it must have one; a server
// whenever it wants one.
bool WantsClientAuth(qtl_connection* conn) {
  const qtl_cert_auth_type type = ClientAuthType(conn);
  // With optional authentication a server gets true and a client false.
  return conn->mode == QTL_CLIENT ? type == QTL_CERT_AUTH_REQUIRED : type != QTL_CERT_AUTH_NONE;
}

// The bitmap is indexed by the library's own extension id, not by the IANA number. Id 10, for
// example, is bit 2 of byte 1. An extension without such an id counts as not received.
bool ReceivedExtension(const qtl_connection* conn, uint16_t iana) {
  qtl_extension_type_id id = 0;
  if (qtl_extension_supported_iana_value_to_id(iana, &id) != 0) return false;
  return (conn->extension_requests_received[id / 8] >> (id % 8)) & 1;
}

int SetTls13Type(qtl_connection* conn) {
  uint32_t& type = conn->handshake.handshake_type;
  type &= kTls13KeptFlags;
  type |= NEGOTIATED;
  // Without a chosen PSK the server has to prove itself by certificate, hence the full handshake.
  // This must come before the client authentication test, which reads the flag: a PSK handshake
  // asks for no certificate.
  if (conn->psk_params.chosen_psk == nullptr) type |= FULL_HANDSHAKE;
  if (conn->early_data_state == EARLY_DATA_ACCEPTED) type |= WITH_EARLY_DATA;
  if ((type & FULL_HANDSHAKE) && WantsClientAuth(conn)) type |= CLIENT_AUTH;
  if (qtl_is_middlebox_compat_enabled(conn)) type |= MIDDLEBOX_COMPAT;
  return 0;
}

// Only adds bits, so NEGOTIATED and WITH_SESSION_TICKET set by the caller stay in place.
int SetFullTls12Type(qtl_connection* conn) {
  uint32_t& type = conn->handshake.handshake_type;
  type |= FULL_HANDSHAKE;
  if (WantsClientAuth(conn)) type |= CLIENT_AUTH;
  bool ephemeral = false;
  if (conn->secure.cipher_suite != nullptr && conn->secure.cipher_suite->key_exchange_alg != nullptr) {
    QTL_TRY(qtl_kex_is_ephemeral(conn->secure.cipher_suite->key_exchange_alg, &ephemeral));
  }
  if (ephemeral) type |= TLS12_PERFECT_FORWARD_SECRECY;
  const bool ocsp_requested = conn->status_type == QTL_STATUS_REQUEST_OCSP;
  if (conn->mode == QTL_CLIENT) {
    if (ocsp_requested) type |= OCSP_STATUS;
  } else {
    const qtl_cert_chain_and_key* chain = conn->handshake_params.our_chain_and_key;
    // A server needs a stored OCSP response to send. Without one the flag stays off even if the
    // client asked, while a client goes by its status type alone.
    if (ocsp_requested && chain != nullptr && chain->ocsp_status.size > 0) type |= OCSP_STATUS;
  }
  return 0;
}

int SetTls12Type(qtl_connection* conn) {
  uint32_t& type = conn->handshake.handshake_type;
  // An assignment, not an OR, so a repeated call starts clean.
  type = NEGOTIATED;
  // No resumption carries client authentication: a ticket's state holds no
  // client certificate, so resuming one would admit a client that never
  // showed the certificate this server requires. Such a server runs the full
  // handshake, for tickets as the session cache already does
  // (qtl_allowed_to_cache_connection), and issues no ticket it would refuse.
  const bool may_resume = conn->mode == QTL_CLIENT || ClientAuthType(conn) == QTL_CERT_AUTH_NONE;
  bool skip_cache = false;
  if (may_resume && conn->config != nullptr && conn->config->session_tickets_enabled) {
    if (conn->session_ticket_status == 1) {
      // A ticket that decrypts ends the choice here. The type stays without FULL_HANDSHAKE, which
      // makes it the abbreviated handshake.
      if (qtl_decrypt_session_ticket(conn, &conn->client_ticket_to_decrypt) == 0) return 0;
      // Reached only when the ticket was not accepted. If extended master secret is marked as
      // negotiated but this ClientHello lacks the extension, the handshake ends instead of falling
      // back to a full one.
      if (conn->ems_negotiated && !ReceivedExtension(conn, kExtendedMasterSecretIana)) {
        QTL_BAIL(QTL_ERR_MISSING_EXTENSION);
      }
      // The ticket was of no use, so the client is promised a new one, provided there is a key to
      // encrypt it with. Status 2 is also what the branch below takes as a ticket to be issued.
      if (qtl_config_is_encrypt_decrypt_key_available(conn->config) == 1) {
        conn->session_ticket_status = 2;
        type |= WITH_SESSION_TICKET;
      }
      // A client that offered a ticket is not looked up in the cache as well. It goes on to a new
      // session id and a full handshake.
      skip_cache = true;
    } else if (conn->session_ticket_status == 2) {
      type |= WITH_SESSION_TICKET;
    }
  }
  if (conn->mode == QTL_CLIENT) {
    if (conn->client_session_resumed) return 0;
    return SetFullTls12Type(conn);
  }
  if (!skip_cache && may_resume && qtl_allowed_to_cache_connection(conn) > 0) {
    if (qtl_resume_from_cache(conn) == 0) return 0;
    // A blocked cache lookup is passed up so that the caller can try again, and the choice then
    // runs from the top. Other cache errors count as a miss.
    if (qtl_error_get_type(qtl_errno) == QTL_ERR_T_BLOCKED) return -1;
  }
  // A full handshake needs a fresh id, because in TLS 1.2 echoing the client's id would tell it
  // that the session was resumed.
  QTL_TRY(qtl_generate_new_client_session_id(conn));
  return SetFullTls12Type(conn);
}

}  // namespace

int qtl_conn_set_handshake_type(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  if (conn->actual_protocol_version >= QTL_TLS13) return SetTls13Type(conn);
  return SetTls12Type(conn);
}

int qtl_conn_set_handshake_no_client_cert(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Only optional authentication lets a client go without a certificate. If one is required, the
  // empty answer fails here as a bad message.
  QTL_ENSURE(ClientAuthType(conn) == QTL_CERT_AUTH_OPTIONAL, QTL_ERR_BAD_MESSAGE);
  conn->handshake.handshake_type |= NO_CLIENT_CERT;
  return 0;
}

int qtl_set_hello_retry_required(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(conn->actual_protocol_version == QTL_TLS13, QTL_ERR_INVALID_HELLO_RETRY);
  conn->handshake.handshake_type |= HELLO_RETRY_REQUEST;
  // TLS 1.3 allows no early data after a retry, so a pending request is turned down at once.
  if (conn->early_data_state == EARLY_DATA_REQUESTED) {
    QTL_TRY(qtl_connection_set_early_data_state(conn, EARLY_DATA_REJECTED));
  }
  return 0;
}

int qtl_generate_new_client_session_id(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // For a client this is a successful no-op that leaves its session id alone.
  if (conn->mode != QTL_SERVER) return 0;
  qtl_blob id{};
  QTL_TRY(qtl_blob_init(&id, conn->session_id, QTL_TLS_SESSION_ID_MAX_LEN));
  QTL_TRY(qtl_get_public_random_data(&id));
  conn->session_id_len = QTL_TLS_SESSION_ID_MAX_LEN;
  return 0;
}

int qtl_create_wildcard_hostname(qtl_stuffer* hostname, qtl_stuffer* output) {
  QTL_ENSURE_REF(hostname);
  QTL_ENSURE_REF(output);
  const uint32_t len = qtl_stuffer_data_available(hostname);
  const uint8_t* name = hostname->blob.data + hostname->read_cursor;
  const void* dot = len > 0 ? memchr(name, '.', len) : nullptr;
  if (dot == nullptr) return 0;
  const uint32_t offset = static_cast<uint32_t>(static_cast<const uint8_t*>(dot) - name);
  QTL_TRY(qtl_stuffer_write_uint8(output, '*'));
  return qtl_stuffer_write_bytes(output, name + offset, len - offset);
}

namespace {

// Copies the chains stored under the name; whether there were any.
int LookUpName(qtl_connection* conn, uint8_t* name, uint32_t len, qtl_cert_chain_and_key** matches, bool* found) {
  *found = false;
  // A missing map or an empty name is no error, just not found. This also covers the empty
  // wildcard of a name without a dot.
  if (conn->config == nullptr || conn->config->cert_map_by_name == nullptr || len == 0) return 0;
  qtl_blob key{};
  QTL_TRY(qtl_blob_init(&key, name, len));
  qtl_blob value{};
  QTL_TRY(qtl_map_lookup(conn->config->cert_map_by_name, &key, &value, found));
  if (!*found) return 0;
  // The map holds plain bytes, so the size is checked before they are read as a record.
  QTL_ENSURE(value.data != nullptr && value.size == sizeof(qtl_auth_method_cert_chains), QTL_ERR_SAFETY);
  qtl_auth_method_cert_chains record{};
  memcpy(&record, value.data, sizeof(record));
  // Copies pointers only; the chains themselves are shared and not duplicated.
  for (int i = 0; i < QTL_PKEY_TYPE_SENTINEL; i++) matches[i] = record.certs[i];
  return 0;
}

}  // namespace

int qtl_conn_find_name_matching_certs(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  const size_t len = strnlen(conn->server_name, sizeof(conn->server_name));
  if (len == 0) return 0;
  QTL_ENSURE(len <= QTL_MAX_SERVER_NAME, QTL_ERR_SAFETY);
  uint8_t lower[QTL_MAX_SERVER_NAME + 1] = {0};
  // Works on a copy, so conn->server_name keeps the client's spelling. The lookup finds only names
  // stored in lower case.
  memcpy(lower, conn->server_name, len);
  qtl_blob lower_blob{};
  QTL_TRY(qtl_blob_init(&lower_blob, lower, static_cast<uint32_t>(len)));
  QTL_TRY(qtl_blob_char_to_lower(&lower_blob));

  qtl_handshake_parameters& params = conn->handshake_params;
  bool found = false;
  QTL_TRY(LookUpName(conn, lower, static_cast<uint32_t>(len), params.exact_sni_matches, &found));
  if (found) params.exact_sni_match_exists = 1;

  // The wildcard is tried only without an exact match, so the exact one takes precedence.
  if (!params.exact_sni_match_exists) {
    uint8_t wildcard[QTL_MAX_SERVER_NAME + 1] = {0};
    qtl_stuffer name_in{};
    qtl_stuffer wildcard_out{};
    QTL_TRY(qtl_stuffer_init(&name_in, &lower_blob));
    // The name is already in the buffer; this only moves the write cursor so that its bytes count
    // as available to read.
    QTL_TRY(qtl_stuffer_skip_write(&name_in, static_cast<uint32_t>(len)));
    qtl_blob wildcard_blob{};
    // All 256 bytes: "*" before a name that starts with "." makes it one
    // longer than the longest name.
    QTL_TRY(qtl_blob_init(&wildcard_blob, wildcard, sizeof(wildcard)));
    QTL_TRY(qtl_stuffer_init(&wildcard_out, &wildcard_blob));
    QTL_TRY(qtl_create_wildcard_hostname(&name_in, &wildcard_out));
    const uint32_t wildcard_len = qtl_stuffer_data_available(&wildcard_out);
    QTL_TRY(LookUpName(conn, wildcard, wildcard_len, params.wildcard_sni_matches, &found));
    if (found) params.wildcard_sni_match_exists = 1;
  }
  // Keeps an earlier true, so a later search without a match does not clear it.
  conn->server_name_used =
      conn->server_name_used || params.exact_sni_match_exists || params.wildcard_sni_match_exists;
  return 0;
}
