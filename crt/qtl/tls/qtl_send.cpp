// Sending: the output buffer and pending alerts pushed through the send
// callback, and application data split into records with dynamic sizing, the
// TLS 1.0 one-byte split and the retry contract of blocked calls.
#include <cerrno>

#include "crypto/qtl_record_algorithm.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"

namespace {

// dynamic_record_timeout_threshold is multiplied by this before it is compared with the nanosecond
// write timer.
const uint64_t kNanosPerSecond = 1000000000ULL;

bool IsQuic(const qtl_connection* conn) {
  return conn->quic_enabled || (conn->config != nullptr && conn->config->quic_enabled);
}

// Writes a queued alert as one record and resets its queue.
int WriteAlert(qtl_connection* conn, qtl_stuffer* queue) {
  // The blob points straight into the queue's storage, so the record has to be written before the
  // queue is rewritten. Flush calls this only when exactly QTL_ALERT_LENGTH bytes are queued.
  qtl_blob alert{queue->blob.data + queue->read_cursor, QTL_ALERT_LENGTH, 0, 0};
  QTL_TRY(qtl_record_write(conn, QTL_TLS_ALERT, &alert));
  QTL_TRY(qtl_stuffer_rewrite(queue));
  // Only closing is set here. Flush turns it into closed once the output buffer has drained, so
  // the alert itself still goes out.
  conn->closing = 1;
  return 0;
}

// Alternates between draining conn->out and turning one queued alert into a record there, until
// neither has anything left. On failure *blocked stays QTL_BLOCKED_ON_WRITE and unsent bytes stay
// in conn->out for the next call.
int Flush(qtl_connection* conn, int* blocked) {
  *blocked = QTL_BLOCKED_ON_WRITE;
  for (;;) {
    while (qtl_stuffer_data_available(&conn->out) > 0) {
      // Cleared so that an EAGAIN left by an earlier call is not taken for a blocked callback.
      errno = 0;
      const int w = qtl_connection_send_stuffer(&conn->out, conn, qtl_stuffer_data_available(&conn->out));
      if (w < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) QTL_BAIL(QTL_ERR_IO_BLOCKED);
        QTL_BAIL(QTL_ERR_IO);
      }
      conn->wire_bytes_out += static_cast<uint32_t>(w);
    }
    if (conn->closing) conn->closed = 1;
    QTL_TRY(qtl_stuffer_rewrite(&conn->out));
    // The reader's alert goes before the writer's.
    if (qtl_stuffer_data_available(&conn->reader_alert_out) == QTL_ALERT_LENGTH) {
      QTL_TRY(WriteAlert(conn, &conn->reader_alert_out));
      continue;
    }
    if (qtl_stuffer_data_available(&conn->writer_alert_out) == QTL_ALERT_LENGTH) {
      QTL_TRY(WriteAlert(conn, &conn->writer_alert_out));
      continue;
    }
    break;
  }
  *blocked = QTL_NOT_BLOCKED;
  return 0;
}

}  // namespace

int qtl_flush(qtl_connection* conn, int* blocked) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(blocked);
  return Flush(conn, blocked);
}

// A blocked call returns -1 or a partial count, while current_user_data_consumed remembers bytes
// already sealed into records but not yet reported. The caller must offer those bytes again; they
// are skipped, not encrypted twice.
ssize_t qtl_sendv_with_offset_impl(qtl_connection* conn, const struct iovec* bufs, ssize_t count, ssize_t offs,
                                   int* blocked) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(blocked);
  QTL_ENSURE(bufs != nullptr || count == 0, QTL_ERR_NULL);
  QTL_ENSURE(count >= 0 && offs >= 0, QTL_ERR_SEND_SIZE);
  QTL_ENSURE(!conn->closed, QTL_ERR_CLOSED);
  QTL_ENSURE(!IsQuic(conn), QTL_ERR_UNSUPPORTED_WITH_QUIC);

  QTL_TRY(Flush(conn, blocked));
  // A queued alert that just went out closes the connection for sending.
  QTL_ENSURE(!conn->closed, QTL_ERR_CLOSED);
  // Bytes an earlier blocked call took into records have now been sent.
  ssize_t sent = conn->current_user_data_consumed;

  *blocked = QTL_BLOCKED_ON_WRITE;
  uint16_t max_payload = 0;
  QTL_TRY(qtl_record_max_write_payload_size(conn, &max_payload));
  qtl_crypto_parameters* p = conn->mode == QTL_CLIENT ? conn->client : conn->server;
  QTL_ENSURE_REF(p);
  QTL_ENSURE_REF(p->cipher_suite);
  QTL_ENSURE_REF(p->cipher_suite->record_alg);
  const qtl_cipher* cipher = p->cipher_suite->record_alg->cipher;
  QTL_ENSURE_REF(cipher);

  // Whole iovecs before the offset are dropped.
  while (count > 0 && static_cast<size_t>(offs) >= bufs->iov_len) {
    // With lengths 10 and 20 and an offset of 15, the first buffer goes and the offset becomes 5
    // within the second.
    offs -= static_cast<ssize_t>(bufs->iov_len);
    ++bufs;
    --count;
  }
  ssize_t total = 0;
  for (ssize_t i = 0; i < count; ++i) {
    QTL_ENSURE(bufs[i].iov_len <= static_cast<size_t>(SSIZE_MAX - total), QTL_ERR_INTEGER_OVERFLOW);
    total += static_cast<ssize_t>(bufs[i].iov_len);
  }
  total -= offs;
  // A retry may not offer less than is already in records. An offset past the end of the data
  // makes total negative and also fails here.
  QTL_ENSURE(total >= conn->current_user_data_consumed, QTL_ERR_SEND_SIZE);
  // The early-data limits count in 32 bits; a larger call cannot be counted.
  QTL_ENSURE(static_cast<uint64_t>(total) <= UINT32_MAX, QTL_ERR_SEND_SIZE);
  QTL_TRY(qtl_early_data_validate_send(conn, static_cast<uint32_t>(total)));

  if (conn->dynamic_record_timeout_threshold > 0) {
    uint64_t elapsed = 0;
    QTL_TRY(qtl_timer_elapsed(conn->config, &conn->write_timer, &elapsed));
    // After an idle gap longer than the threshold the byte count restarts, so records are small
    // again until dynamic_record_resize_threshold bytes have gone out.
    if (elapsed - conn->last_write_elapsed > conn->dynamic_record_timeout_threshold * kNanosPerSecond) {
      conn->active_application_bytes_consumed = 0;
    }
    conn->last_write_elapsed = elapsed;
  }

  bool split_done = false;
  while (conn->current_user_data_consumed < total) {
    ssize_t n = total - conn->current_user_data_consumed;
    if (n > max_payload) n = max_payload;
    if (conn->active_application_bytes_consumed < conn->dynamic_record_resize_threshold) {
      uint16_t min_payload = 0;
      QTL_TRY(qtl_record_min_write_payload_size(conn, &min_payload));
      if (n > min_payload) n = min_payload;
    }
    // TLS 1.0 and SSLv3 clients send one byte first under CBC (the 1/n-1
    // split against chosen-IV attacks).
    if (conn->actual_protocol_version <= QTL_TLS10 && cipher->type == QTL_CBC && conn->mode == QTL_CLIENT &&
        n > 1 && !split_done) {
      n = 1;
      split_done = true;
    }
    QTL_TRY(qtl_stuffer_rewrite(&conn->out));
    // Pending post-handshake messages go ahead of the next data record. The call may change
    // *blocked, hence the reassignment after it.
    QTL_TRY(qtl_post_handshake_send(conn, blocked));
    *blocked = QTL_BLOCKED_ON_WRITE;
    QTL_TRY(qtl_record_writev(conn, QTL_TLS_APPLICATION_DATA, bufs, static_cast<int>(count),
                              static_cast<size_t>(conn->current_user_data_consumed + offs), static_cast<size_t>(n)));
    // Counted before the flush because the record is already sealed; if the flush blocks, a retry
    // must continue after these bytes.
    conn->current_user_data_consumed += n;
    conn->active_application_bytes_consumed += static_cast<uint64_t>(n);
    if (Flush(conn, blocked) < 0) {
      // Take 100 bytes in records of 40. The first call blocks on record one and returns -1 with
      // 40 consumed. The retry flushes it, seals record two, blocks and returns 40, leaving 40
      // consumed. The caller then offers the last 60, of which the first 40 are skipped.
      if (qtl_errno == QTL_ERR_IO_BLOCKED && sent > 0) {
        conn->current_user_data_consumed -= sent;
        return sent;
      }
      return -1;
    }
    sent = conn->current_user_data_consumed;
  }
  conn->current_user_data_consumed = 0;
  *blocked = QTL_NOT_BLOCKED;
  QTL_TRY(qtl_early_data_record_bytes(conn, total));
  return total;
}

ssize_t qtl_sendv_with_offset(qtl_connection* conn, const struct iovec* bufs, ssize_t count, ssize_t offs,
                              int* blocked) {
  QTL_ENSURE_REF(conn);
  // Refuses a nested send, for example one made from inside the send callback. The work sits in a
  // separate function so that each of its early returns still passes the reset below.
  QTL_ENSURE(!conn->send_in_use, QTL_ERR_REENTRANCY);
  conn->send_in_use = 1;
  const ssize_t rc = qtl_sendv_with_offset_impl(conn, bufs, count, offs, blocked);
  conn->send_in_use = 0;
  return rc;
}

ssize_t qtl_sendv(qtl_connection* conn, const struct iovec* bufs, ssize_t count, int* blocked) {
  return qtl_sendv_with_offset(conn, bufs, count, 0, blocked);
}

ssize_t qtl_send(qtl_connection* conn, const void* buf, ssize_t size, int* blocked) {
  QTL_ENSURE(buf != nullptr || size == 0, QTL_ERR_NULL);
  QTL_ENSURE(size >= 0, QTL_ERR_SEND_SIZE);
  struct iovec iov;
  iov.iov_base = const_cast<void*>(buf);
  iov.iov_len = static_cast<size_t>(size);
  return qtl_sendv_with_offset(conn, &iov, 1, 0, blocked);
}
