// Whether a session may be cached, and early data as the record paths see
// it: the checks before application data moves, the byte count and the size
// queries.
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "tls/qtl_tls13_handshake.h"

namespace {

// The state after EndOfEarlyData was sent or received.
const uint8_t kEndOfEarlyData = 5;

// Early-data records are being read or written: the handshake is still
// running and the early phase is on.
bool InEarlyDataIo(qtl_connection* conn) {
  // The handshake state machine parks at APPLICATION_DATA once it is finished, so from then on
  // nothing counts as early data, whatever the early-data state says.
  if (qtl_conn_get_current_message_type(conn) == APPLICATION_DATA) return false;
  if (conn->early_data_expected) return true;
  // A client sends before it knows the server's answer, so for it the phase begins at REQUESTED; a
  // server needs ACCEPTED. The end state still counts, which makes the validators below refuse
  // data between EndOfEarlyData and the end of the handshake instead of letting it through as
  // ordinary data.
  if (conn->mode == QTL_CLIENT && conn->early_data_state == EARLY_DATA_REQUESTED) return true;
  return conn->early_data_state == EARLY_DATA_ACCEPTED || conn->early_data_state == kEndOfEarlyData;
}

}  // namespace

int qtl_allowed_to_cache_connection(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  if (qtl_connection_is_client_auth_enabled(conn) > 0) return 0;
  return conn->config->session_cache_enabled ? 1 : 0;
}

// After a rejection the client's early records may still be arriving, and the server holds no keys
// chosen for them. This tells the record layer when a failed decryption may be such a record:
// server only, application-data type only, and only until the handshake ends.
bool qtl_early_data_is_trial_decryption_allowed(qtl_connection* conn, uint8_t record_type) {
  return conn != nullptr && conn->mode == QTL_SERVER && conn->early_data_state == EARLY_DATA_REJECTED &&
         record_type == QTL_TLS_APPLICATION_DATA && qtl_conn_get_current_message_type(conn) != APPLICATION_DATA;
}

int qtl_early_data_get_server_max_size(qtl_connection* conn, uint32_t* max_early_data_size) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(max_early_data_size);
  QTL_ENSURE_REF(conn->config);
  // A separate flag marks the override because 0 is a legal limit: a connection set to 0 keeps 0
  // even when its configuration allows 16384.
  if (conn->server_max_early_data_size_overridden) {
    *max_early_data_size = conn->server_max_early_data_size;
    return 0;
  }
  *max_early_data_size = conn->config->server_max_early_data_size;
  return 0;
}

int qtl_connection_set_server_max_early_data_size(qtl_connection* conn, uint32_t max_early_data_size) {
  QTL_ENSURE_REF(conn);
  conn->server_max_early_data_size = max_early_data_size;
  conn->server_max_early_data_size_overridden = 1;
  return 0;
}

int qtl_connection_get_max_early_data_size(qtl_connection* conn, uint32_t* max_early_data_size) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(max_early_data_size);
  QTL_ENSURE_REF(conn->config);
  *max_early_data_size = 0;
  uint32_t server_max = 0;
  QTL_TRY(qtl_early_data_get_server_max_size(conn, &server_max));
  uint32_t count = 0;
  QTL_TRY(qtl_array_num_elements(&conn->psk_params.psk_list, &count));
  // Without PSKs a client has no limit to go by and gets 0. A server gets its own limit until
  // negotiation is done, since the client's PSKs may still arrive.
  if (count == 0) {
    if (conn->mode == QTL_SERVER && !qtl_handshake_type_check_flag(conn, NEGOTIATED)) {
      *max_early_data_size = server_max;
    }
    return 0;
  }
  void* element = nullptr;
  QTL_TRY(qtl_array_get(&conn->psk_params.psk_list, 0, &element));
  const qtl_psk* first = static_cast<const qtl_psk*>(element);
  QTL_ENSURE_REF(first);
  *max_early_data_size = first->early_data_config.max_early_data_size;
  // Only a resumption PSK on a server is capped by the server's current limit: a PSK carrying
  // 16384 under a limit of 1000 yields 1000. Other PSKs keep their configured value.
  if (conn->mode == QTL_SERVER && first->type == QTL_PSK_TYPE_RESUMPTION && server_max < *max_early_data_size) {
    *max_early_data_size = server_max;
  }
  return 0;
}

int qtl_connection_get_remaining_early_data_size(qtl_connection* conn, uint32_t* allowed_early_data_size) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(allowed_early_data_size);
  *allowed_early_data_size = 0;
  switch (conn->early_data_state) {
    case EARLY_DATA_UNKNOWN:
    case EARLY_DATA_REQUESTED:
    case EARLY_DATA_ACCEPTED: {
      uint32_t max = 0;
      QTL_TRY(qtl_connection_get_max_early_data_size(conn, &max));
      // Keeps the unsigned subtraction below from wrapping. With a limit of 1000 and 300 bytes
      // counted, 700 remain.
      QTL_ENSURE(conn->early_data_bytes <= max, QTL_ERR_MAX_EARLY_DATA_SIZE);
      *allowed_early_data_size = static_cast<uint32_t>(max - conn->early_data_bytes);
      return 0;
    }
    default:
      return 0;
  }
}

qtl_result qtl_early_data_record_bytes(qtl_connection* conn, ssize_t data_len) {
  QTL_ENSURE_REF_RES(conn);
  if (data_len < 0 || !InEarlyDataIo(conn)) return QTL_RESULT_OK;
  const uint64_t add = static_cast<uint64_t>(data_len);
  // Saturates rather than wraps, so the count stays above every 32-bit limit and later checks keep
  // failing.
  if (UINT64_MAX - conn->early_data_bytes < add) {
    conn->early_data_bytes = UINT64_MAX;
    QTL_BAIL_RES(QTL_ERR_INTEGER_OVERFLOW);
  }
  // The count is raised before the limit is checked and is not rolled back. With a limit of 100,
  // 90 counted and 20 more, it stays at 110 and the call fails, as do later queries for the
  // remaining size.
  conn->early_data_bytes += add;
  uint32_t max = 0;
  QTL_TRY_RES(qtl_connection_get_max_early_data_size(conn, &max));
  QTL_ENSURE_RES(conn->early_data_bytes <= max, QTL_ERR_MAX_EARLY_DATA_SIZE);
  return QTL_RESULT_OK;
}

qtl_result qtl_early_data_validate_send(qtl_connection* conn, uint32_t bytes_to_send) {
  QTL_ENSURE_REF_RES(conn);
  if (!InEarlyDataIo(conn)) return QTL_RESULT_OK;
  QTL_ENSURE_RES(conn->early_data_expected, QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  QTL_ENSURE_RES(conn->mode == QTL_CLIENT, QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  QTL_ENSURE_RES(conn->early_data_state == EARLY_DATA_REQUESTED ||
                     conn->early_data_state == EARLY_DATA_ACCEPTED,
                 QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  uint32_t remaining = 0;
  QTL_TRY_RES(qtl_connection_get_remaining_early_data_size(conn, &remaining));
  QTL_ENSURE_RES(bytes_to_send <= remaining, QTL_ERR_MAX_EARLY_DATA_SIZE);
  return QTL_RESULT_OK;
}

qtl_result qtl_early_data_validate_recv(qtl_connection* conn) {
  QTL_ENSURE_REF_RES(conn);
  if (!InEarlyDataIo(conn)) return QTL_RESULT_OK;
  QTL_ENSURE_RES(conn->early_data_expected, QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  QTL_ENSURE_RES(conn->mode == QTL_SERVER, QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  QTL_ENSURE_RES(conn->early_data_state == EARLY_DATA_ACCEPTED, QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  // While a server reads early data, its state machine is waiting for EndOfEarlyData; in any other
  // handshake state the data is refused.
  QTL_ENSURE_RES(qtl_conn_get_current_message_type(conn) == END_OF_EARLY_DATA, QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  return QTL_RESULT_OK;
}
