/*
 * Drives TLS 1.3 early data on both ends of a connection: what a PSK permits, whether an offer is
 * taken, and how the bytes move during the handshake. Two connection fields carry the control:
 * early_data_state, advanced here through one checked setter, and early_data_expected, set while
 * the application is inside an early-data call. The send and receive calls run qtl_negotiate and
 * exchange application data when it stops for early data. An application callback may leave the
 * decision open, and the connection then stays blocked until accept or reject is called.
 */
#include "tls/qtl_early_data.h"

#include <cstring>

#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_hellos.h"
#include "tls/qtl_psk.h"
#include "tls/qtl_record.h"
#include "tls/qtl_record_calls.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_tls13_handshake.h"

namespace {

// Copies the bytes into the blob, so the caller keeps ownership of its own buffer. A null pointer
// is accepted only with size 0, and that check runs before the realloc, so a refused call leaves
// the old contents in place.
int SetBlob(qtl_blob* to, const uint8_t* bytes, uint32_t size) {
  QTL_ENSURE(bytes != nullptr || size == 0, QTL_ERR_NULL);
  QTL_TRY(qtl_realloc(to, size));
  if (size > 0) memcpy(to->data, bytes, size);
  return 0;
}

// Whether the chosen PSK's early data belongs to the negotiated protocol.
// A ticket stores the name without its terminating zero, a PSK set by the
// application may hold one: a single trailing zero is ignored. Any other
// single byte names a protocol, so it does not match a handshake that
// negotiated none (early data bound to a protocol goes only with it).
bool ProtocolMatches(const qtl_connection* conn, const qtl_blob* psk_protocol) {
  uint32_t size = psk_protocol->size;
  if (size > 0 && psk_protocol->data[size - 1] == 0) --size;
  const size_t negotiated = strnlen(conn->application_protocol, sizeof(conn->application_protocol));
  // For example, a stored "h2" plus its zero has size 3, shrinks to 2 and matches a negotiated
  // "h2". When both names are empty the size test short-circuits, so memcmp is not given a blob
  // that may have no data.
  return size == negotiated && (size == 0 || memcmp(psk_protocol->data, conn->application_protocol, size) == 0);
}

}  // namespace

// Moves the state strictly forward: unknown to requested or not requested, requested to accepted
// or rejected, accepted to end. Going from rejected (4) to accepted (3) fails, because entry 3 of
// the table demands requested (1).
int qtl_connection_set_early_data_state(qtl_connection* conn, uint8_t state) {
  QTL_ENSURE_REF(conn);
  // Indexed by the new state: the one state it may follow.
  static const uint8_t valid_previous_states[] = {EARLY_DATA_UNKNOWN,   EARLY_DATA_UNKNOWN,
                                                  EARLY_DATA_UNKNOWN,   EARLY_DATA_REQUESTED,
                                                  EARLY_DATA_REQUESTED, EARLY_DATA_ACCEPTED};
  // Repeating the current state succeeds, so a step that runs again after a blocked handshake does
  // no harm.
  if (conn->early_data_state == state) return 0;
  // The range check must come before the table lookup, which it keeps in bounds. It also rules out
  // a return to unknown.
  QTL_ENSURE(state > EARLY_DATA_UNKNOWN && state <= QTL_EARLY_DATA_END, QTL_ERR_INVALID_EARLY_DATA_STATE);
  QTL_ENSURE(valid_previous_states[state] == conn->early_data_state, QTL_ERR_INVALID_EARLY_DATA_STATE);
  conn->early_data_state = state;
  return 0;
}

// Needs the PSK, protocol version, cipher suite and application protocol to be settled first,
// since it compares the PSK's early-data settings with them. A connection without a chosen PSK
// counts as not valid.
bool qtl_early_data_is_valid_for_connection(qtl_connection* conn) {
  if (conn == nullptr || conn->psk_params.chosen_psk == nullptr) {
    QTL_RAISE(QTL_ERR_NULL);
    return false;
  }
  const qtl_psk* psk = conn->psk_params.chosen_psk;
  const qtl_early_data_config* early = &psk->early_data_config;
  // TLS 1.3 encrypts early data under the first PSK the client offers, so a match at any other
  // index cannot decrypt it. A maximum size of 0 means the PSK carries no early data.
  const bool valid = conn->psk_params.chosen_psk_wire_index == 0 && early->max_early_data_size > 0 &&
                     early->protocol_version == conn->actual_protocol_version &&
                     early->cipher_suite == conn->secure.cipher_suite &&
                     ProtocolMatches(conn, &early->application_protocol);
  if (!valid) QTL_RAISE(QTL_ERR_SAFETY);
  return valid;
}

int qtl_config_set_server_max_early_data_size(qtl_config* config, uint32_t max_early_data_size) {
  QTL_ENSURE_REF(config);
  config->server_max_early_data_size = max_early_data_size;
  return 0;
}

int qtl_connection_set_server_early_data_context(qtl_connection* conn, const uint8_t* context, uint16_t length) {
  QTL_ENSURE_REF(conn);
  return SetBlob(&conn->server_early_data_context, context, length);
}

// The PSK's hmac_alg must already be set when this is called, and nothing in the PSK changes
// unless both the suite lookup and the hash check succeed.
int qtl_psk_configure_early_data(qtl_psk* psk, uint32_t max_early_data_size, uint8_t cipher_suite_first_byte,
                                 uint8_t cipher_suite_second_byte) {
  QTL_ENSURE_REF(psk);
  const uint8_t iana[QTL_TLS_CIPHER_SUITE_LEN] = {cipher_suite_first_byte, cipher_suite_second_byte};
  qtl_cipher_suite* suite = nullptr;
  QTL_TRY(qtl_cipher_suite_from_iana(iana, &suite));
  QTL_ENSURE_REF(suite);
  // A TLS 1.3 PSK is tied to one hash. Bytes 0x13, 0x01 name TLS_AES_128_GCM_SHA256, which
  // therefore suits a SHA-256 PSK but not a SHA-384 one.
  QTL_ENSURE(suite->prf_alg == psk->hmac_alg, QTL_ERR_INVALID_ARGUMENT);
  psk->early_data_config.max_early_data_size = max_early_data_size;
  psk->early_data_config.protocol_version = QTL_TLS13;
  psk->early_data_config.cipher_suite = suite;
  return 0;
}

int qtl_psk_set_application_protocol(qtl_psk* psk, const uint8_t* application_protocol, uint8_t size) {
  QTL_ENSURE_REF(psk);
  return SetBlob(&psk->early_data_config.application_protocol, application_protocol, size);
}

int qtl_psk_set_early_data_context(qtl_psk* psk, const uint8_t* context, uint16_t size) {
  QTL_ENSURE_REF(psk);
  return SetBlob(&psk->early_data_config.context, context, size);
}

// Releases the two blobs the config owns but not the struct itself, which lives inside its PSK.
int qtl_early_data_config_free(qtl_early_data_config* config) {
  if (config == nullptr) return 0;
  QTL_TRY(qtl_free(&config->application_protocol));
  return qtl_free(&config->context);
}

// The protocol name and context are deep copies, so source and copy each own their blobs and are
// freed separately. The cipher suite is shared by pointer.
int qtl_early_data_config_clone(qtl_psk* psk, const qtl_early_data_config* config) {
  QTL_ENSURE_REF(psk);
  QTL_ENSURE_REF(config);
  qtl_early_data_config* to = &psk->early_data_config;
  to->max_early_data_size = config->max_early_data_size;
  to->protocol_version = config->protocol_version;
  to->cipher_suite = config->cipher_suite;
  QTL_TRY(SetBlob(&to->application_protocol, config->application_protocol.data, config->application_protocol.size));
  return SetBlob(&to->context, config->context.data, config->context.size);
}

int qtl_connection_get_early_data_status(qtl_connection* conn, qtl_early_data_status* status) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(status);
  // Requested still reports OK, so OK alone does not tell the caller that the peer has accepted.
  switch (conn->early_data_state) {
    case EARLY_DATA_UNKNOWN:
    case EARLY_DATA_REQUESTED:
    case EARLY_DATA_ACCEPTED: *status = QTL_EARLY_DATA_STATUS_OK; return 0;
    case EARLY_DATA_NOT_REQUESTED: *status = QTL_EARLY_DATA_STATUS_NOT_REQUESTED; return 0;
    case EARLY_DATA_REJECTED: *status = QTL_EARLY_DATA_STATUS_REJECTED; return 0;
    case QTL_EARLY_DATA_END: *status = QTL_EARLY_DATA_STATUS_END; return 0;
    default: QTL_BAIL(QTL_ERR_INVALID_EARLY_DATA_STATE);
  }
}

int qtl_config_set_early_data_cb(qtl_config* config, qtl_early_data_cb callback) {
  QTL_ENSURE_REF(config);
  config->early_data_cb = callback;
  return 0;
}

int qtl_connection_set_early_data_expected(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  conn->early_data_expected = 1;
  return 0;
}

int qtl_connection_set_end_of_early_data(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  conn->early_data_expected = 0;
  return 0;
}

// The context comes from the chosen PSK, so this works only after PSK selection.
int qtl_offered_early_data_get_context_length(qtl_offered_early_data* early_data, uint16_t* length) {
  QTL_ENSURE_REF(early_data);
  QTL_ENSURE_REF(length);
  QTL_ENSURE_REF(early_data->conn);
  const qtl_psk* psk = early_data->conn->psk_params.chosen_psk;
  QTL_ENSURE_REF(psk);
  *length = static_cast<uint16_t>(psk->early_data_config.context.size);
  return 0;
}

// A buffer that is too small gives an error and no partial copy; ask for the length first. The
// buffer pointer must be non-null even when the stored context is empty.
int qtl_offered_early_data_get_context(qtl_offered_early_data* early_data, uint8_t* context, uint16_t max_length) {
  QTL_ENSURE_REF(early_data);
  QTL_ENSURE_REF(context);
  QTL_ENSURE_REF(early_data->conn);
  const qtl_psk* psk = early_data->conn->psk_params.chosen_psk;
  QTL_ENSURE_REF(psk);
  const qtl_blob& stored = psk->early_data_config.context;
  QTL_ENSURE(stored.size <= max_length, QTL_ERR_INSUFFICIENT_MEM_SIZE);
  if (stored.size > 0) memcpy(context, stored.data, stored.size);
  return 0;
}

int qtl_offered_early_data_reject(qtl_offered_early_data* early_data) {
  QTL_ENSURE_REF(early_data);
  QTL_ENSURE_REF(early_data->conn);
  return qtl_connection_set_early_data_state(early_data->conn, EARLY_DATA_REJECTED);
}

// The decision is final: the state setter lets it be repeated but not reversed. It may be made
// inside the callback or later, through the same object.
int qtl_offered_early_data_accept(qtl_offered_early_data* early_data) {
  QTL_ENSURE_REF(early_data);
  QTL_ENSURE_REF(early_data->conn);
  return qtl_connection_set_early_data_state(early_data->conn, EARLY_DATA_ACCEPTED);
}

// Acts only while the state is requested, so calling it again after a decision does nothing. A
// client with a valid PSK stays in requested here, while an invalid one is rejected on either
// side.
int qtl_early_data_accept_or_reject(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  if (conn->early_data_state != EARLY_DATA_REQUESTED) return 0;
  // The application has not decided yet.
  QTL_ENSURE(conn->offered_early_data.conn == nullptr, QTL_ERR_ASYNC_BLOCKED);
  if (qtl_early_data_is_valid_for_connection(conn)) {
    if (conn->mode == QTL_CLIENT) return 0;
    // A server outside an early-data receive call has nobody to take the data, so it falls through
    // to the rejection below.
    if (conn->early_data_expected) {
      QTL_ENSURE_REF(conn->config);
      if (conn->config->early_data_cb == nullptr) {
        return qtl_connection_set_early_data_state(conn, EARLY_DATA_ACCEPTED);
      }
      // Set before the callback so that accept and reject can reach the connection. If the
      // callback returns undecided, the pointer stays set, and later calls stop at the pending
      // check above instead of invoking the callback twice.
      conn->offered_early_data.conn = conn;
      const int rc = conn->config->early_data_cb(conn, &conn->offered_early_data);
      QTL_ENSURE(rc >= 0, QTL_ERR_CANCELLED);
      QTL_ENSURE(conn->early_data_state != EARLY_DATA_REQUESTED, QTL_ERR_ASYNC_BLOCKED);
      return 0;
    }
  }
  return qtl_connection_set_early_data_state(conn, EARLY_DATA_REJECTED);
}

int qtl_end_of_early_data_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Ending now would close the early-data phase while the application is still sending.
  if (conn->early_data_expected) {
    // Written once the application's early-data call has returned.
    QTL_TRY(qtl_stuffer_wipe(&conn->handshake.io));
    QTL_BAIL(QTL_ERR_EARLY_DATA_BLOCKED);
  }
  return qtl_connection_set_early_data_state(conn, QTL_EARLY_DATA_END);
}

int qtl_end_of_early_data_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // QUIC does not use the EndOfEarlyData message, so receiving one there is a protocol error.
  QTL_ENSURE(!qtl_connection_is_quic_enabled(conn), QTL_ERR_BAD_MESSAGE);
  return qtl_connection_set_early_data_state(conn, QTL_EARLY_DATA_END);
}

namespace {

bool IsBlocking(int32_t error) { return qtl_error_get_type(error) == QTL_ERR_T_BLOCKED; }

// A failed query counts as no allowance left, which makes the callers stop. It can overwrite
// qtl_errno.
uint32_t Remaining(qtl_connection* conn) {
  uint32_t remaining = 0;
  if (qtl_connection_get_remaining_early_data_size(conn, &remaining) != 0) return 0;
  return remaining;
}

int qtl_send_early_data_impl(qtl_connection* conn, const uint8_t* data, ssize_t length, ssize_t* sent, int* blocked) {
  QTL_ENSURE(conn->mode == QTL_CLIENT, QTL_ERR_SERVER_MODE);
  QTL_ENSURE(!qtl_is_tls_12_self_downgrade_required(conn), QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED);
  QTL_ENSURE_REF(sent);
  QTL_ENSURE_REF(blocked);
  QTL_ENSURE(length >= 0 && (data != nullptr || length == 0), QTL_ERR_NULL);
  *sent = 0;
  *blocked = QTL_NOT_BLOCKED;
  if (Remaining(conn) == 0) return 0;
  int negotiate_blocked = QTL_NOT_BLOCKED;
  if (qtl_negotiate(conn, &negotiate_blocked) != 0) {
    const int32_t error = qtl_errno;
    if (!IsBlocking(error)) return -1;
    // Waiting for early data or for the server's reply still leaves room to send; being blocked on
    // anything else does not.
    if (negotiate_blocked != QTL_BLOCKED_ON_EARLY_DATA && negotiate_blocked != QTL_BLOCKED_ON_READ) return -1;
  }
  // Read again because negotiating may have changed the allowance, for instance through a
  // rejection. With length 1000 and 600 remaining, 600 bytes are sent.
  const uint32_t remaining = Remaining(conn);
  const ssize_t to_send = length < static_cast<ssize_t>(remaining) ? length : static_cast<ssize_t>(remaining);
  if (to_send > 0) {
    int send_blocked = QTL_NOT_BLOCKED;
    const ssize_t written = qtl_send(conn, data, to_send, &send_blocked);
    if (written < 0) {
      *blocked = send_blocked;
      return -1;
    }
    *sent = written;
  }
  // This error can follow a successful write, so sent may be above zero although the call fails.
  // The caller has to skip those bytes before trying again.
  if (negotiate_blocked == QTL_BLOCKED_ON_READ && Remaining(conn) > 0) {
    *blocked = QTL_BLOCKED_ON_READ;
    QTL_BAIL(QTL_ERR_IO_BLOCKED);
  }
  return 0;
}

int qtl_recv_early_data_impl(qtl_connection* conn, uint8_t* data, ssize_t capacity, ssize_t* received, int* blocked) {
  QTL_ENSURE_REF(received);
  QTL_ENSURE_REF(blocked);
  QTL_ENSURE(capacity >= 0 && (data != nullptr || capacity == 0), QTL_ERR_NULL);
  QTL_ENSURE(conn->mode == QTL_SERVER, QTL_ERR_CLIENT_MODE);
  *received = 0;
  *blocked = QTL_NOT_BLOCKED;
  if (Remaining(conn) == 0) return 0;
  // Alternates between handshake and reads, appending each read. With capacity 100, a first read
  // of 60 leaves 40 for the next, stored at offset 60. Bytes already counted in received stay
  // valid when a later step fails.
  while (qtl_negotiate(conn, blocked) != 0) {
    const int32_t error = qtl_errno;
    if (!IsBlocking(error)) return -1;
    if (*blocked == QTL_BLOCKED_ON_EARLY_DATA) {
      // A full buffer while the handshake still waits for early data ends the call with this
      // error.
      QTL_ENSURE(*received < capacity, QTL_ERR_INSUFFICIENT_MEM_SIZE);
      int recv_blocked = QTL_NOT_BLOCKED;
      const ssize_t n = qtl_recv(conn, data + *received, capacity - *received, &recv_blocked);
      if (n < 0) {
        *blocked = recv_blocked;
        return -1;
      }
      *received += n;
      continue;
    }
    // The handshake is waiting for something else. With no allowance left the early-data phase is
    // over, so this counts as success and the caller continues with the normal handshake.
    if (Remaining(conn) == 0) {
      *blocked = QTL_NOT_BLOCKED;
      return 0;
    }
    // Restores the negotiation's error, which the allowance query may have replaced.
    qtl_errno = error;
    return -1;
  }
  return 0;
}

}  // namespace

int qtl_send_early_data(qtl_connection* conn, const uint8_t* data, ssize_t length, ssize_t* sent, int* blocked) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(conn->mode == QTL_CLIENT, QTL_ERR_SERVER_MODE);
  QTL_ENSURE(!qtl_is_tls_12_self_downgrade_required(conn), QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED);
  // Set only after the checks, so a refused call leaves the flag alone. Keeping the work in a
  // separate function means its early returns cannot skip the reset below.
  conn->early_data_expected = 1;
  const int rc = qtl_send_early_data_impl(conn, data, length, sent, blocked);
  conn->early_data_expected = 0;
  return rc;
}

int qtl_recv_early_data(qtl_connection* conn, uint8_t* data, ssize_t max_data_len, ssize_t* data_received,
                        int* blocked) {
  QTL_ENSURE_REF(conn);
  // While set, this lets the server accept the offer during negotiation. It is cleared on success
  // and failure alike, so a handshake continued outside this call does not take early data.
  conn->early_data_expected = 1;
  const int rc = qtl_recv_early_data_impl(conn, data, max_data_len, data_received, blocked);
  conn->early_data_expected = 0;
  return rc;
}
