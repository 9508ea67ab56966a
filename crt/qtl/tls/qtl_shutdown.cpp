// Kill with a blinding delay, error blinding, orderly shutdown, whether a
// session may be cached, and the early-data checks of the record paths.
#include <ctime>

#include <cerrno>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_random.h"

namespace {

const uint64_t kNanosPerSecond = 1000000000ULL;

int SleepThrough(uint64_t nanoseconds) {
  struct timespec rest;
  rest.tv_sec = static_cast<time_t>(nanoseconds / kNanosPerSecond);
  rest.tv_nsec = static_cast<long>(nanoseconds % kNanosPerSecond);
  while (nanosleep(&rest, &rest) != 0) {
    QTL_ENSURE(errno == EINTR, QTL_ERR_SAFETY);
  }
  return 0;
}

// Early-data records are being read or written: the handshake is still
// running and the early phase is on.
bool InEarlyDataIo(qtl_connection* conn) {
  if (qtl_conn_get_current_message_type(conn) == APPLICATION_DATA) return false;
  if (conn->early_data_expected) return true;
  if (conn->mode == QTL_CLIENT && conn->early_data_state == QTL_EARLY_DATA_REQUESTED) return true;
  return conn->early_data_state == QTL_EARLY_DATA_ACCEPTED || conn->early_data_state == 5;
}

}  // namespace

int qtl_connection_set_blinding(qtl_connection* conn, int blinding) {
  QTL_ENSURE_REF(conn);
  conn->blinding = blinding;
  return 0;
}

int qtl_connection_kill(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  conn->closed = 1;
  uint64_t random = 0;
  QTL_TRY(qtl_public_random(static_cast<int64_t>(QTL_BLINDING_RANGE_NS), &random));
  conn->delay = QTL_BLINDING_MIN_NS + random;
  QTL_TRY(qtl_timer_start(conn->config, &conn->write_timer));
  if (conn->blinding == QTL_BUILT_IN_BLINDING) QTL_TRY(SleepThrough(conn->delay));
  return 0;
}

qtl_result qtl_connection_apply_error_blinding(qtl_connection** conn) {
  QTL_ENSURE_REF_RES(conn);
  if (*conn == nullptr) return QTL_RESULT_OK;
  const int32_t error = qtl_errno;
  const int type = qtl_error_get_type(error);
  if (type == QTL_ERR_T_OK || type == QTL_ERR_T_BLOCKED) return QTL_RESULT_OK;
  if (error == QTL_ERR_CANCELLED || error == QTL_ERR_CIPHER_NOT_SUPPORTED ||
      error == QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED) {
    (*conn)->closed = 1;
    return QTL_RESULT_OK;
  }
  QTL_TRY_RES(qtl_connection_kill(*conn));
  // The caller reports the error that brought it here.
  qtl_errno = error;
  return QTL_RESULT_OK;
}

uint64_t qtl_connection_get_delay(qtl_connection* conn) {
  if (conn == nullptr || conn->delay == 0) return 0;
  uint64_t elapsed = 0;
  if (qtl_timer_elapsed(conn->config, &conn->write_timer, &elapsed) < 0) return UINT64_MAX;
  return elapsed >= conn->delay ? 0 : conn->delay - elapsed;
}

int qtl_shutdown(qtl_connection* conn, int* blocked) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(blocked);
  *blocked = QTL_NOT_BLOCKED;
  if (conn->send == nullptr && conn->recv == nullptr) return 0;
  uint64_t elapsed = 0;
  QTL_TRY(qtl_timer_elapsed(conn->config, &conn->write_timer, &elapsed));
  QTL_ENSURE(elapsed >= conn->delay, QTL_ERR_SHUTDOWN_PAUSED);

  QTL_TRY(qtl_queue_writer_close_alert_warning(conn));
  QTL_TRY(qtl_flush(conn, blocked));

  // Unread application data is dropped.
  if (conn->in_status == QTL_PLAINTEXT) {
    QTL_TRY(qtl_stuffer_wipe(&conn->header_in));
    QTL_TRY(qtl_stuffer_wipe(&conn->in));
    conn->in_status = QTL_ENCRYPTED;
  }
  if (!conn->close_notify_received) QTL_TRY(qtl_recv_close_notify(conn, blocked));
  *blocked = QTL_NOT_BLOCKED;
  return 0;
}

int qtl_allowed_to_cache_connection(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  if (qtl_connection_is_client_auth_enabled(conn) > 0) return 0;
  return conn->config->session_cache_enabled ? 1 : 0;
}

bool qtl_early_data_is_trial_decryption_allowed(qtl_connection* conn, uint8_t record_type) {
  return conn != nullptr && conn->mode == QTL_SERVER && conn->early_data_state == QTL_EARLY_DATA_REJECTED &&
         record_type == QTL_TLS_APPLICATION_DATA && qtl_conn_get_current_message_type(conn) != APPLICATION_DATA;
}

int qtl_early_data_get_server_max_size(qtl_connection* conn, uint32_t* max_early_data_size) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(max_early_data_size);
  if (conn->server_max_early_data_size_overridden) {
    *max_early_data_size = conn->server_max_early_data_size;
    return 0;
  }
  QTL_ENSURE_REF(conn->config);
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
    case QTL_EARLY_DATA_UNKNOWN:
    case QTL_EARLY_DATA_REQUESTED:
    case QTL_EARLY_DATA_ACCEPTED: {
      uint32_t max = 0;
      QTL_TRY(qtl_connection_get_max_early_data_size(conn, &max));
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
  if (UINT64_MAX - conn->early_data_bytes < add) {
    conn->early_data_bytes = UINT64_MAX;
    QTL_BAIL_RES(QTL_ERR_INTEGER_OVERFLOW);
  }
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
  QTL_ENSURE_RES(conn->early_data_state == QTL_EARLY_DATA_REQUESTED ||
                     conn->early_data_state == QTL_EARLY_DATA_ACCEPTED,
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
  QTL_ENSURE_RES(conn->early_data_state == QTL_EARLY_DATA_ACCEPTED, QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  QTL_ENSURE_RES(qtl_conn_get_current_message_type(conn) == END_OF_EARLY_DATA, QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  return QTL_RESULT_OK;
}
