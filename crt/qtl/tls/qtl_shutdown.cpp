// Kill with a blinding delay, error blinding and orderly shutdown.
#include <cerrno>
#include <ctime>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "utils/qtl_random.h"

namespace {

const uint64_t kNanosPerSecond = 1000000000ULL;

// Splits the count because tv_nsec must stay below one second: 2500000000 becomes 2 seconds and
// 500000000 nanoseconds.
int SleepThrough(uint64_t nanoseconds) {
  struct timespec rest;
  rest.tv_sec = static_cast<time_t>(nanoseconds / kNanosPerSecond);
  rest.tv_nsec = static_cast<long>(nanoseconds % kNanosPerSecond);
  // nanosleep writes the unslept time back into rest, so a signal resumes the wait instead of
  // cutting it short or starting it over.
  while (nanosleep(&rest, &rest) != 0) {
    QTL_ENSURE(errno == EINTR, QTL_ERR_SAFETY);
  }
  return 0;
}

}  // namespace

int qtl_connection_set_blinding(qtl_connection* conn, int blinding) {
  QTL_ENSURE_REF(conn);
  conn->blinding = blinding;
  return 0;
}

int qtl_connection_kill(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Set before the steps that can fail, so the connection counts as closed even if drawing the
  // delay or starting the timer fails.
  conn->closed = 1;
  uint64_t random = 0;
  QTL_TRY(qtl_public_random(static_cast<int64_t>(QTL_BLINDING_RANGE_NS), &random));
  conn->delay = QTL_BLINDING_MIN_NS + random;
  // The delay runs from this restart; qtl_connection_get_delay and qtl_shutdown compare it with
  // the time elapsed on the same timer.
  QTL_TRY(qtl_timer_start(conn->config, &conn->write_timer));
  // With other blinding settings this returns at once, and the remaining wait can be read from
  // qtl_connection_get_delay.
  if (conn->blinding == QTL_BUILT_IN_BLINDING) QTL_TRY(SleepThrough(conn->delay));
  return 0;
}

qtl_result qtl_connection_apply_error_blinding(qtl_connection** conn) {
  QTL_ENSURE_REF_RES(conn);
  if (*conn == nullptr) return QTL_RESULT_OK;
  const int32_t error = qtl_errno;
  const int type = qtl_error_get_type(error);
  if (type == QTL_ERR_T_OK || type == QTL_ERR_T_BLOCKED) return QTL_RESULT_OK;
  // These errors close the connection without drawing a delay.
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
  // An unreadable timer reports the longest possible wait, since 0 would mean that the delay is
  // over.
  if (qtl_timer_elapsed(conn->config, &conn->write_timer, &elapsed) < 0) return UINT64_MAX;
  return elapsed >= conn->delay ? 0 : conn->delay - elapsed;
}

int qtl_shutdown(qtl_connection* conn, int* blocked) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(blocked);
  *blocked = QTL_NOT_BLOCKED;
  if (conn->send_cb == nullptr && conn->recv_cb == nullptr) return 0;
  uint64_t elapsed = 0;
  QTL_TRY(qtl_timer_elapsed(conn->config, &conn->write_timer, &elapsed));
  // Nothing is sent until the delay has passed; a connection with delay 0 goes straight on.
  QTL_ENSURE(elapsed >= conn->delay, QTL_ERR_SHUTDOWN_PAUSED);

  QTL_TRY(qtl_queue_writer_close_alert_warning(conn));
  // Our alert is flushed before the wait for the peer's; a failed flush returns here with the
  // unread input still in place.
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
