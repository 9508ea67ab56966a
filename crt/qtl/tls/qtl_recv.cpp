// Receiving: whole records read through the receive callback and opened,
// application data handed to the caller, alerts and post-handshake messages
// handled on the way, and the peer's close_notify during shutdown.
#include <cerrno>
#include <cstring>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"

namespace {

bool IsQuic(const qtl_connection* conn) {
  return conn->quic_enabled || (conn->config != nullptr && conn->config->quic_enabled);
}

int WipeInput(qtl_connection* conn) {
  QTL_TRY(qtl_stuffer_wipe(&conn->header_in));
  QTL_TRY(qtl_stuffer_wipe(&conn->in));
  conn->in_status = QTL_ENCRYPTED;
  return 0;
}

// Reads until the stuffer holds length unread bytes.
int ReadIn(qtl_connection* conn, qtl_stuffer* output, uint32_t length) {
  while (qtl_stuffer_data_available(output) < length) {
    const uint32_t missing = length - qtl_stuffer_data_available(output);
    errno = 0;
    const int r = conn->recv_cb == nullptr ? -1 : qtl_connection_recv_stuffer(output, conn, missing);
    if (r == 0) {
      conn->closed = 1;
      QTL_BAIL(QTL_ERR_CLOSED);
    }
    if (r < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) QTL_BAIL(QTL_ERR_IO_BLOCKED);
      QTL_BAIL(QTL_ERR_IO);
    }
    conn->wire_bytes_in += static_cast<uint32_t>(r);
  }
  return 0;
}

int Blinded(qtl_connection* conn) {
  qtl_connection* blind = conn;
  qtl_result_ignore(qtl_connection_apply_error_blinding(&blind));
  return -1;
}

int ReadFullRecord(qtl_connection* conn, uint8_t* record_type, int* is_sslv2) {
  *is_sslv2 = 0;
  // A decrypted application-data record is still being consumed.
  if (conn->in_status == QTL_PLAINTEXT) {
    *record_type = QTL_TLS_APPLICATION_DATA;
    return 0;
  }
  QTL_TRY(qtl_stuffer_resize_if_empty(&conn->in, QTL_TLS_RECORD_INPUT_SIZE));
  QTL_TRY(ReadIn(conn, &conn->header_in, QTL_TLS_RECORD_HEADER_LENGTH));

  uint16_t fragment_length = 0;
  uint8_t* first = conn->header_in.blob.data;
  QTL_ENSURE_REF(first);
  if (first[0] & 0x80) {
    first[0] &= 0x7F;
    *is_sslv2 = 1;
    if (qtl_sslv2_record_header_parse(conn, record_type, &conn->client_protocol_version, &fragment_length) < 0) {
      return Blinded(conn);
    }
  } else if (qtl_record_header_parse(conn, record_type, &fragment_length) < 0) {
    return Blinded(conn);
  }
  QTL_TRY(ReadIn(conn, &conn->in, fragment_length));
  if (*is_sslv2) return 0;

  if (qtl_record_parse(conn) < 0) {
    if (qtl_early_data_is_trial_decryption_allowed(conn, *record_type)) QTL_BAIL(QTL_ERR_EARLY_DATA_TRIAL_DECRYPT);
    return Blinded(conn);
  }
  if (conn->actual_protocol_version == QTL_TLS13 && *record_type == QTL_TLS_APPLICATION_DATA) {
    if (qtl_tls13_parse_record_type(&conn->in, record_type) < 0) return Blinded(conn);
  }
  return 0;
}

void EvictSession(qtl_connection* conn) {
  if (conn->session_id_len == 0 || conn->config == nullptr || conn->config->cache_delete_cb == nullptr) return;
  if (qtl_allowed_to_cache_connection(conn) <= 0) return;
  conn->config->cache_delete_cb(conn, conn->config->cache_delete_ctx, conn->session_id, conn->session_id_len);
}

}  // namespace

qtl_result qtl_read_in_bytes(qtl_connection* conn, qtl_stuffer* output, uint32_t length) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(output);
  return ReadIn(conn, output, length) < 0 ? QTL_RESULT_ERROR : QTL_RESULT_OK;
}

int qtl_read_full_record(qtl_connection* conn, uint8_t* record_type, int* is_sslv2) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(record_type);
  QTL_ENSURE_REF(is_sslv2);
  return ReadFullRecord(conn, record_type, is_sslv2);
}

ssize_t qtl_recv_impl(qtl_connection* conn, void* buf, ssize_t size, int* blocked) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(blocked);
  QTL_ENSURE(buf != nullptr || size == 0, QTL_ERR_NULL);
  if (conn->closed) {
    // The out status is written on every return, end of stream included.
    *blocked = QTL_NOT_BLOCKED;
    return 0;
  }
  *blocked = QTL_BLOCKED_ON_READ;
  QTL_ENSURE(!IsQuic(conn), QTL_ERR_UNSUPPORTED_WITH_QUIC);
  QTL_TRY(qtl_early_data_validate_recv(conn));

  ssize_t delivered = 0;
  uint8_t* out = static_cast<uint8_t*>(buf);
  while (size > 0 && !conn->closed) {
    uint8_t record_type = 0;
    int is_sslv2 = 0;
    if (qtl_read_full_record(conn, &record_type, &is_sslv2) < 0) {
      const int32_t error = qtl_errno;
      if (error == QTL_ERR_CLOSED) {
        *blocked = QTL_NOT_BLOCKED;
        return 0;
      }
      if (error != QTL_ERR_IO_BLOCKED) EvictSession(conn);
      qtl_errno = error;
      return -1;
    }
    QTL_ENSURE(!is_sslv2, QTL_ERR_BAD_MESSAGE);

    if (record_type != QTL_TLS_APPLICATION_DATA) {
      int rc = 0;
      if (record_type == QTL_TLS_ALERT) {
        rc = qtl_process_alert_fragment(conn);
        // A reply queued by the alert layer goes out now. After a failed
        // alert its own error is returned as it stands: a flush would
        // replace it (and the blocked status) with the flush's.
        if (rc == 0) rc = qtl_flush(conn, blocked);
      } else if (record_type == QTL_TLS_HANDSHAKE) {
        rc = qtl_post_handshake_recv(conn);
        if (rc < 0) {
          const int32_t error = qtl_errno;
          Blinded(conn);
          qtl_errno = error;
        }
      }
      const int32_t error = qtl_errno;
      QTL_TRY(WipeInput(conn));
      if (rc < 0) {
        qtl_errno = error;
        return -1;
      }
      continue;
    }

    const uint32_t available = qtl_stuffer_data_available(&conn->in);
    const uint32_t n = static_cast<uint64_t>(size) < available ? static_cast<uint32_t>(size) : available;
    if (n > 0) {
      qtl_blob dest{out, n, 0, 0};
      QTL_TRY(qtl_stuffer_erase_and_read(&conn->in, &dest));
    }
    if (qtl_stuffer_data_available(&conn->in) == 0) QTL_TRY(WipeInput(conn));
    delivered += n;
    out += n;
    size -= n;
    if (delivered > 0) break;
  }
  if (qtl_stuffer_data_available(&conn->in) == 0) *blocked = QTL_NOT_BLOCKED;
  QTL_TRY(qtl_early_data_record_bytes(conn, delivered));
  return delivered;
}

ssize_t qtl_recv(qtl_connection* conn, void* buf, ssize_t size, int* blocked) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(!conn->recv_in_use, QTL_ERR_REENTRANCY);
  conn->recv_in_use = 1;
  qtl_connection* blind = conn;
  const ssize_t rc = qtl_recv_impl(conn, buf, size, blocked);
  // A record that failed to open has already killed the connection; a
  // second kill would restart (and, blinding in the library, sleep) again.
  if (rc >= 0 || conn->delay != 0) blind = nullptr;
  const int32_t error = qtl_errno;
  qtl_result_ignore(qtl_connection_apply_error_blinding(&blind));
  if (rc < 0) qtl_errno = error;
  conn->recv_in_use = 0;
  return rc;
}

uint32_t qtl_peek(qtl_connection* conn) {
  // Only decrypted bytes count: while a record is still arriving the input
  // buffer holds part of its ciphertext, which a caller cannot read, and
  // counting it would make the caller ask for data that is not there.
  if (conn == nullptr || conn->in_status != QTL_PLAINTEXT) return 0;
  return qtl_stuffer_data_available(&conn->in);
}

int qtl_recv_close_notify(qtl_connection* conn, int* blocked) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(blocked);
  *blocked = QTL_BLOCKED_ON_READ;
  QTL_ENSURE(conn->in_status != QTL_PLAINTEXT, QTL_ERR_SHUTDOWN_RECORD_TYPE);
  uint8_t record_type = 0;
  int is_sslv2 = 0;
  QTL_TRY(qtl_read_full_record(conn, &record_type, &is_sslv2));
  QTL_ENSURE(!is_sslv2, QTL_ERR_BAD_MESSAGE);
  QTL_ENSURE(record_type == QTL_TLS_ALERT, QTL_ERR_SHUTDOWN_RECORD_TYPE);
  const int rc = qtl_process_alert_fragment(conn);
  const int32_t error = qtl_errno;
  QTL_TRY(WipeInput(conn));
  if (rc < 0) {
    qtl_errno = error;
    return -1;
  }
  *blocked = QTL_NOT_BLOCKED;
  return 0;
}
