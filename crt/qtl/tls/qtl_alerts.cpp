// Alerts, KeyUpdate, the record limit, key-log lines and the handshake
// messages that arrive or are due after the handshake.
#include <cstring>

#include "crypto/qtl_record_algorithm.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "tls/qtl_tls13_handshake.h"

namespace {

// Reads conn without a null check, so callers must have made one.
bool IsQuic(const qtl_connection* conn) {
  return conn->quic_enabled || (conn->config != nullptr && conn->config->quic_enabled);
}

// An alert already waiting in the queue wins and the new one is dropped; under QUIC nothing is
// queued. Both cases return 0, so the result does not tell a caller whether anything was written.
int QueueAlert(qtl_connection* conn, qtl_stuffer* queue, uint8_t level, uint8_t description) {
  if (qtl_stuffer_data_available(queue) > 0 || IsQuic(conn)) return 0;
  QTL_TRY(qtl_stuffer_write_uint8(queue, level));
  return qtl_stuffer_write_uint8(queue, description);
}

// Indexed directly by secret_type, so the order must follow the values of the secret type
// constants. The space closing each label separates it from the client random.
const char* const kTls13Labels[] = {"CLIENT_EARLY_TRAFFIC_SECRET ", "CLIENT_HANDSHAKE_TRAFFIC_SECRET ",
                                    "SERVER_HANDSHAKE_TRAFFIC_SECRET ", "CLIENT_TRAFFIC_SECRET_0 ",
                                    "SERVER_TRAFFIC_SECRET_0 "};
const char kTls12Label[] = "CLIENT_RANDOM ";

// Builds one key-log line in a stuffer of exactly its length and hands it
// to the application's callback.
qtl_result LogLine(qtl_connection* conn, const char* label, const uint8_t* secret, uint32_t secret_size) {
  const uint32_t label_len = static_cast<uint32_t>(strlen(label));
  // Each byte becomes two hex digits, and the 1 is the space between random and secret. For the
  // TLS 1.2 label and a 48-byte secret: 14 + 64 + 1 + 96 = 175.
  const uint32_t len = label_len + 2 * QTL_TLS_RANDOM_DATA_LEN + 1 + 2 * secret_size;
  QTL_ENSURE_RES(len <= UINT8_MAX, QTL_ERR_SAFETY);
  qtl_stuffer line{};
  QTL_TRY_RES(qtl_stuffer_alloc(&line, len));
  // The chain stops at the first failed write, and the callback then never sees a partial line.
  const bool ok = qtl_stuffer_write_bytes(&line, reinterpret_cast<const uint8_t*>(label), label_len) == 0 &&
                  !qtl_failed(qtl_key_log_hex_encode(&line, conn->secure.client_random, QTL_TLS_RANDOM_DATA_LEN)) &&
                  qtl_stuffer_write_uint8(&line, ' ') == 0 &&
                  !qtl_failed(qtl_key_log_hex_encode(&line, secret, secret_size));
  // The line has no newline or terminating zero; the length marks its end. It is freed right after
  // the call, so the callback must copy whatever it wants to keep.
  if (ok) conn->config->key_log_cb(conn->config->key_log_ctx, conn, line.blob.data, line.write_cursor);
  // Saved before the free, which could overwrite the error that the caller needs to see.
  const int32_t error = qtl_errno;
  qtl_stuffer_free(&line);
  if (!ok) {
    qtl_errno = error;
    return QTL_RESULT_ERROR;
  }
  return QTL_RESULT_OK;
}

}  // namespace

// Gathers alerts from the record in conn->in, which may end halfway through one. The odd byte
// waits in alert_in, and a return of 0 can therefore mean "not complete yet".
int qtl_process_alert_fragment(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(qtl_stuffer_data_available(&conn->in) > 0, QTL_ERR_BAD_MESSAGE);
  // A close_notify or a fatal alert is left in alert_in after it is handled, so any alert data
  // that arrives later fails here.
  QTL_ENSURE(qtl_stuffer_data_available(&conn->alert_in) != QTL_ALERT_LENGTH, QTL_ERR_ALERT_PRESENT);
  QTL_ENSURE(!IsQuic(conn), QTL_ERR_BAD_MESSAGE);

  while (qtl_stuffer_data_available(&conn->in) > 0) {
    // Take only what completes the current alert. With one byte held over and three in the record,
    // this takes 1, and if that alert is ignored, 2 on the next round.
    uint32_t take = qtl_stuffer_data_available(&conn->alert_in) == 1 ? 1 : QTL_ALERT_LENGTH;
    if (take > qtl_stuffer_data_available(&conn->in)) take = qtl_stuffer_data_available(&conn->in);
    QTL_TRY(qtl_stuffer_copy(&conn->in, &conn->alert_in, take));
    if (qtl_stuffer_data_available(&conn->alert_in) < QTL_ALERT_LENGTH) return 0;

    // Both bytes are read in place; the cursor does not move, so the alert still counts as
    // present.
    const uint8_t level = conn->alert_in.blob.data[conn->alert_in.read_cursor];
    const uint8_t description = conn->alert_in.blob.data[conn->alert_in.read_cursor + 1];
    // An orderly close is not an error, whatever the level says. It returns before the cache
    // deletion below, so the session stays available for resumption.
    if (description == QTL_TLS_ALERT_CLOSE_NOTIFY) {
      conn->closed = 1;
      conn->close_notify_received = 1;
      return 0;
    }
    bool ignored = false;
    // In TLS 1.3 the level plays no part: only user_canceled is ignored. Earlier versions ignore
    // any alert of level warning, but only if the configuration asks for it.
    if (conn->actual_protocol_version == QTL_TLS13) {
      ignored = description == QTL_TLS_ALERT_USER_CANCELED;
    } else {
      ignored = level == QTL_TLS_ALERT_WARNING && conn->config->alert_behavior == QTL_ALERT_IGNORE_WARNINGS;
    }
    // An ignored alert is dropped and the alerts behind it in the record
    // are still read, so that a close_notify or fatal alert is not lost.
    if (ignored) {
      QTL_TRY(qtl_stuffer_wipe(&conn->alert_in));
      continue;
    }
    // An alert that ends the connection also removes its session from the cache, so that it is not
    // resumed later. This needs a session id, permission to cache and a delete callback.
    if (conn->session_id_len > 0 && qtl_allowed_to_cache_connection(conn) > 0 &&
        conn->config->cache_delete_cb != nullptr) {
      conn->config->cache_delete_cb(conn, conn->config->cache_delete_ctx, conn->session_id, conn->session_id_len);
    }
    conn->closed = 1;
    QTL_BAIL(QTL_ERR_ALERT);
  }
  return 0;
}

int qtl_queue_writer_close_alert_warning(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  if (conn->close_notify_queued) return 0;
  // Repeats the tests in QueueAlert, because that function also returns 0 when it writes nothing.
  // Without them the flag below would be set for a close_notify that was never queued, and no
  // later call would try again.
  if (qtl_stuffer_data_available(&conn->writer_alert_out) > 0 || IsQuic(conn)) return 0;
  QTL_TRY(QueueAlert(conn, &conn->writer_alert_out, QTL_TLS_ALERT_WARNING, QTL_TLS_ALERT_CLOSE_NOTIFY));
  conn->close_notify_queued = 1;
  return 0;
}

int qtl_queue_reader_unsupported_protocol_version_alert(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Reader alerts have a queue of their own, so a waiting close_notify in writer_alert_out does
  // not hold this one back.
  return QueueAlert(conn, &conn->reader_alert_out, QTL_TLS_ALERT_FATAL, QTL_TLS_ALERT_PROTOCOL_VERSION);
}

int qtl_queue_reader_handshake_failure_alert(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return QueueAlert(conn, &conn->reader_alert_out, QTL_TLS_ALERT_FATAL, QTL_TLS_ALERT_HANDSHAKE_FAILURE);
}

int qtl_key_update_write(qtl_blob* out) {
  QTL_ENSURE_REF(out);
  QTL_ENSURE(out->size >= QTL_KEY_UPDATE_LENGTH, QTL_ERR_SAFETY);
  QTL_ENSURE_REF(out->data);
  // One type byte, a three-byte length of 1 and a one-byte body. The body asks for no update in
  // return, so two peers do not keep triggering each other.
  const uint8_t message[QTL_KEY_UPDATE_LENGTH] = {QTL_TLS_KEY_UPDATE, 0, 0, 1, QTL_KEY_UPDATE_NOT_REQUESTED};
  memcpy(out->data, message, sizeof(message));
  return 0;
}

int qtl_check_record_limit(qtl_connection* conn, qtl_blob* sequence_number) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(sequence_number);
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  QTL_ENSURE_REF(conn->secure.cipher_suite->record_alg);
  uint64_t value = 0;
  QTL_TRY(qtl_sequence_number_to_uint64(sequence_number, &value));
  const uint64_t limit = conn->secure.cipher_suite->record_alg->encryption_limit;
  // Only ever sets the flag. With a limit of 100, a sequence number of 99 leaves it alone and 100
  // sets it; qtl_key_update_send clears it after the update is written.
  if (value >= limit) conn->key_update_pending = 1;
  return 0;
}

int qtl_key_update_recv(qtl_connection* conn, qtl_stuffer* request) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(request);
  QTL_ENSURE(conn->actual_protocol_version >= QTL_TLS13, QTL_ERR_BAD_MESSAGE);
  QTL_ENSURE(!IsQuic(conn), QTL_ERR_BAD_MESSAGE);
  uint8_t requested = 0;
  QTL_TRY(qtl_stuffer_read_uint8(request, &requested));
  QTL_ENSURE(requested <= QTL_KEY_UPDATE_REQUESTED, QTL_ERR_BAD_MESSAGE);
  // A peer that asks for an update gets one from the next qtl_key_update_send. The plain
  // assignment can clear a flag set for the record limit, but that send checks the limit again.
  conn->key_update_pending = requested == QTL_KEY_UPDATE_REQUESTED;
  // Records we receive are protected with the peer's sending keys, so those are the ones to move
  // forward.
  const int peer = conn->mode == QTL_CLIENT ? QTL_SERVER : QTL_CLIENT;
  return qtl_update_application_traffic_keys(conn, peer, QTL_RECEIVING);
}

int qtl_key_update_send(qtl_connection* conn, int* blocked) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(blocked);
  // The limit concerns records we send, so the sequence number is that of our own side.
  uint8_t* seq =
      conn->mode == QTL_CLIENT ? conn->secure.client_sequence_number : conn->secure.server_sequence_number;
  qtl_blob sequence_number{seq, QTL_TLS_SEQUENCE_NUMBER_LEN, 0, 0};
  QTL_TRY(qtl_check_record_limit(conn, &sequence_number));
  // With nothing due, this returns without flushing and leaves blocked untouched.
  if (!conn->key_update_pending) return 0;

  uint8_t message[QTL_KEY_UPDATE_LENGTH];
  qtl_blob update{message, sizeof(message), 0, 0};
  QTL_TRY(qtl_key_update_write(&update));
  // The order matters: the KeyUpdate itself must go out under the old keys, since the peer changes
  // its receiving keys only after reading it.
  QTL_TRY(qtl_record_write(conn, QTL_TLS_HANDSHAKE, &update));
  QTL_TRY(qtl_update_application_traffic_keys(conn, conn->mode, QTL_SENDING));
  // Cleared before the flush, so a flush that blocks does not leave this update marked as still to
  // be written.
  conn->key_update_pending = 0;
  return qtl_flush(conn, blocked);
}

qtl_result qtl_key_log_hex_encode(qtl_stuffer* output, const uint8_t* bytes, uint32_t len) {
  QTL_ENSURE_REF_RES(output);
  QTL_ENSURE_REF_RES(bytes);
  static const char kHex[] = "0123456789abcdef";
  for (uint32_t i = 0; i < len; ++i) {
    // High half first: the byte 0xA7 becomes the characters a and 7.
    QTL_TRY_RES(qtl_stuffer_write_uint8(output, static_cast<uint8_t>(kHex[bytes[i] >> 4])));
    QTL_TRY_RES(qtl_stuffer_write_uint8(output, static_cast<uint8_t>(kHex[bytes[i] & 0x0F])));
  }
  return QTL_RESULT_OK;
}

qtl_result qtl_key_log_tls13_secret(qtl_connection* conn, const qtl_blob* secret, int secret_type) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(conn->config);
  QTL_ENSURE_REF_RES(secret);
  if (conn->config->key_log_cb == nullptr) return QTL_RESULT_OK;
  // Types without a label are skipped with success, so callers can pass any secret. The check also
  // keeps the index within kTls13Labels.
  if (secret_type < QTL_CLIENT_EARLY_TRAFFIC_SECRET || secret_type > QTL_SERVER_APPLICATION_TRAFFIC_SECRET) {
    return QTL_RESULT_OK;
  }
  QTL_ENSURE_REF_RES(secret->data);
  QTL_ENSURE_RES(secret->size <= QTL_TLS_SECRET_LEN, QTL_ERR_SAFETY);
  return LogLine(conn, kTls13Labels[secret_type], secret->data, secret->size);
}

qtl_result qtl_key_log_tls12_secret(qtl_connection* conn) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(conn->config);
  if (conn->config->key_log_cb == nullptr) return QTL_RESULT_OK;
  return LogLine(conn, kTls12Label, conn->secure.master_secret, QTL_TLS_SECRET_LEN);
}

int qtl_post_handshake_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_stuffer* in = &conn->in;
  // One record may carry several messages, so the loop runs until the input is used up.
  while (qtl_stuffer_data_available(in) > 0) {
    uint8_t type = 0;
    uint32_t length = 0;
    QTL_TRY(qtl_stuffer_read_uint8(in, &type));
    QTL_TRY(qtl_stuffer_read_uint24(in, &length));
    // The length comes from the peer and can be as large as 24 bits allow, so it is checked
    // against the data at hand before the body is taken.
    QTL_ENSURE(qtl_stuffer_data_available(in) >= length, QTL_ERR_NULL);
    uint8_t* body = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, length));
    // A null body is accepted for an empty message, such as a HelloRequest.
    QTL_ENSURE(body != nullptr || length == 0, QTL_ERR_NULL);
    // The handler sees exactly the body.
    qtl_blob body_blob{body, length, 0, 0};
    qtl_stuffer message{};
    QTL_TRY(qtl_stuffer_init(&message, &body_blob));
    // Moves the write cursor over bytes that are already there; without it the stuffer would look
    // empty to the handler.
    QTL_TRY(qtl_stuffer_skip_write(&message, length));
    switch (type) {
      case 0:
        QTL_TRY(qtl_client_hello_request_recv(conn));
        break;
      case 4:
        QTL_TRY(qtl_tls13_server_nst_recv(conn, &message));
        break;
      case QTL_TLS_KEY_UPDATE:
        QTL_TRY(qtl_key_update_recv(conn, &message));
        break;
      // These types are an error at this point, whereas types not listed are skipped; their body
      // has already been read past.
      case 1: case 2: case 5: case 8: case 11: case 12: case 13: case 14: case 15: case 16: case 20: case 22:
        QTL_BAIL(QTL_ERR_BAD_MESSAGE);
      default:
        break;
    }
  }
  return 0;
}

int qtl_post_handshake_send(qtl_connection* conn, int* blocked) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(blocked);
  // The key update goes first, so tickets sent afterwards are written under the new keys.
  QTL_TRY(qtl_key_update_send(conn, blocked));
  QTL_TRY(qtl_tls13_server_nst_send(conn, blocked));
  return 0;
}
