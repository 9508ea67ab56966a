// The negotiate loop: one message at a time, written in records of the
// largest allowed fragment or assembled from the records that carry it,
// with change-cipher-spec, alert, SSLv2 and early application-data records
// handled on the way.
#include <cerrno>
#include <cstring>
#include <mutex>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_socket.h"

namespace {

// Drives the handshake by comparing the writer of the current state row with our own letter and
// then sending or receiving one message. Outgoing messages are built in conn->handshake.io and cut
// into records; incoming ones are collected there from conn->in, checked against the current row
// and passed to its handler. Each finished message enters the transcript, may trigger TLS 1.3 key
// derivation and then advances message_number, in that order. Calls may stop at any blocking point
// and resume, because progress lives in the buffers, message_number and the paused flag.
char OurLetter(const qtl_connection* conn) { return conn->mode == QTL_CLIENT ? 'C' : 'S'; }

// False also at the final row, whose writer 'B' matches neither side.
bool WeAreWriter(qtl_connection* conn) { return qtl_handshake_current_state(conn)->writer == OurLetter(conn); }

// Readable handshake type names, per protocol family.
const char* const tls12_handshake_type_names[] = {
    "NEGOTIATED|", "FULL_HANDSHAKE|", "CLIENT_AUTH|", "NO_CLIENT_CERT|", "TLS12_PERFECT_FORWARD_SECRECY|",
    "OCSP_STATUS|", "WITH_SESSION_TICKET|",
};
const char* const tls13_handshake_type_names[] = {
    "NEGOTIATED|", "FULL_HANDSHAKE|", "CLIENT_AUTH|", "NO_CLIENT_CERT|", "HELLO_RETRY_REQUEST|",
    "MIDDLEBOX_COMPAT|", "WITH_EARLY_DATA|", "EARLY_CLIENT_CCS|",
};

// All eight TLS 1.3 names joined, the last "|" becoming the NUL.
const size_t kMaxNameLen = 123;
// Indexed by the low byte of the handshake type. Static storage starts zeroed, so an empty string
// marks an entry not yet built.
char tls12_names[256][kMaxNameLen];
char tls13_names[256][kMaxNameLen];
// The cache is shared by every connection; two threads may fill one entry
// at once.
std::mutex names_lock;

bool IsBlocked(int32_t error) { return qtl_error_get_type(error) == QTL_ERR_T_BLOCKED; }

int RunHandler(qtl_connection* conn, uint32_t message) {
  qtl_handshake_handler handler = qtl_handshake_state_handler(conn, message);
  QTL_ENSURE(handler != nullptr, QTL_ERR_UNIMPLEMENTED);
  return handler(conn);
}

// Drops the current record and marks the input as encrypted again, so that the next read starts
// with a fresh record header.
int WipeRecord(qtl_connection* conn) {
  QTL_TRY(qtl_stuffer_wipe(&conn->header_in));
  QTL_TRY(qtl_stuffer_wipe(&conn->in));
  conn->in_status = QTL_ENCRYPTED;
  return 0;
}

bool IsQuic(const qtl_connection* conn) {
  return conn->quic_enabled || (conn->config != nullptr && conn->config->quic_enabled);
}

// A session whose handshake failed must not be resumed.
void DeleteFromCache(qtl_connection* conn) {
  if (conn->session_id_len == 0 || qtl_allowed_to_cache_connection(conn) <= 0) return;
  if (conn->config->cache_delete_cb == nullptr) return;
  conn->config->cache_delete_cb(conn, conn->config->cache_delete_ctx, conn->session_id, conn->session_id_len);
}

// Applies error blinding and reports failure whatever the blinding returns. It gets the address of
// the local pointer, so a change to that pointer does not reach the caller.
int FailRead(qtl_connection* conn) {
  qtl_result_ignore(qtl_connection_apply_error_blinding(&conn));
  return -1;
}

// Sends the current message, resuming where an earlier call blocked. A used buffer means the
// message is already built, so its handler does not run twice.
int HandshakeWriteIo(qtl_connection* conn) {
  const qtl_handshake_state_row* state = qtl_handshake_current_state(conn);
  const uint8_t record_type = state->record_type;
  qtl_stuffer* io = &conn->handshake.io;
  // A message whose sending blocked is sent on, not built again.
  if (io->high_water_mark == 0) {
    // ChangeCipherSpec has its own record type and carries no handshake header.
    if (record_type == QTL_TLS_HANDSHAKE) QTL_TRY(qtl_handshake_write_header(io, state->message_type));
    QTL_TRY(RunHandler(conn, qtl_conn_get_current_message_type(conn)));
    if (record_type == QTL_TLS_HANDSHAKE) QTL_TRY(qtl_handshake_finish_header(io));
  }
  while (qtl_stuffer_data_available(io) > 0) {
    uint16_t max_payload = 0;
    QTL_TRY(qtl_record_max_write_payload_size(conn, &max_payload));
    const uint32_t available = qtl_stuffer_data_available(io);
    // A 40000-byte message with a 16384-byte limit goes out as 16384, 16384 and 7232 bytes.
    const uint32_t n = available < max_payload ? available : max_payload;
    uint8_t* data = static_cast<uint8_t*>(qtl_stuffer_raw_read(io, n));
    QTL_ENSURE_REF(data);
    qtl_blob fragment{};
    QTL_TRY(qtl_blob_init(&fragment, data, n));
    if (IsQuic(conn)) {
      QTL_TRY(qtl_quic_write_handshake_message(conn, &fragment));
    } else {
      QTL_TRY(qtl_record_write(conn, record_type, &fragment));
    }
    // Hashed before the flush: if the flush blocks, the read cursor is already past this fragment,
    // so the next call neither sends nor hashes it again. ChangeCipherSpec is not part of the
    // transcript.
    if (record_type == QTL_TLS_HANDSHAKE) QTL_TRY(qtl_conn_update_handshake_hashes(conn, &fragment));
    int blocked = QTL_NOT_BLOCKED;
    QTL_TRY(qtl_flush(conn, &blocked));
  }
  QTL_TRY(qtl_stuffer_wipe(&conn->out));
  QTL_TRY(qtl_stuffer_wipe(io));
  // The secrets depend on the transcript including this message and on the current message number,
  // so this stands between the hashing and the advance.
  QTL_TRY(qtl_tls13_handle_secrets(conn));
  return qtl_advance_message(conn);
}

int ReadSslv2ClientHello(qtl_connection* conn, uint8_t record_type) {
  QTL_ENSURE(record_type == QTL_SSLV2_CLIENT_HELLO, QTL_ERR_BAD_MESSAGE);
  QTL_ENSURE(qtl_conn_get_current_message_type(conn) == CLIENT_HELLO, QTL_ERR_BAD_MESSAGE);
  // The transcript takes the last three header bytes, then the body.
  qtl_blob part{};
  // An SSLv2 header here is five bytes: a two-byte length, the message type and a two-byte
  // version. The length is left out of the transcript, hence offset 2 and size 3.
  QTL_TRY(qtl_blob_init(&part, conn->header_in.blob.data + 2, 3));
  QTL_TRY(qtl_conn_update_handshake_hashes(conn, &part));
  const uint32_t body = qtl_stuffer_data_available(&conn->in);
  QTL_TRY(qtl_blob_init(&part, conn->in.blob.data + conn->in.read_cursor, body));
  QTL_TRY(qtl_conn_update_handshake_hashes(conn, &part));
  QTL_TRY(qtl_stuffer_copy(&conn->in, &conn->handshake.io, body));
  conn->client_hello_version = QTL_SSLV2;
  // The result is kept until both buffers are wiped, so a failed hello leaves no bytes behind.
  const int rc = RunHandler(conn, CLIENT_HELLO);
  QTL_TRY(qtl_stuffer_wipe(&conn->handshake.io));
  QTL_TRY(WipeRecord(conn));
  if (rc < 0) return FailRead(conn);
  conn->in_status = QTL_ENCRYPTED;
  return qtl_advance_message(conn);
}

int ReadChangeCipherSpec(qtl_connection* conn) {
  const bool tls13_over_tcp = conn->actual_protocol_version == QTL_TLS13 && !IsQuic(conn);
  // A TLS 1.3 peer in middlebox-compatibility mode may send its CCS anywhere.
  if (!tls13_over_tcp) {
    QTL_ENSURE(qtl_handshake_current_state(conn)->record_type == QTL_TLS_CHANGE_CIPHER_SPEC && !WeAreWriter(conn),
               QTL_ERR_BAD_MESSAGE);
  }
  QTL_ENSURE(qtl_stuffer_data_available(&conn->in) == 1, QTL_ERR_BAD_MESSAGE);
  QTL_TRY(qtl_stuffer_copy(&conn->in, &conn->handshake.io, 1));
  // The handler is looked up by the peer's message id and not by the current row, because in TLS
  // 1.3 the state machine may stand at another message.
  const uint32_t peer_ccs = conn->mode == QTL_CLIENT ? SERVER_CHANGE_CIPHER_SPEC : CLIENT_CHANGE_CIPHER_SPEC;
  const int rc = RunHandler(conn, peer_ccs);
  QTL_TRY(qtl_stuffer_wipe(&conn->handshake.io));
  QTL_TRY(WipeRecord(conn));
  QTL_TRY(rc);
  const qtl_handshake_state_row* state = qtl_handshake_current_state(conn);
  // Only an expected ChangeCipherSpec moves the handshake on; one that arrives at another point is
  // consumed without changing message_number.
  if (state->record_type == QTL_TLS_CHANGE_CIPHER_SPEC && state->writer != OurLetter(conn)) {
    return qtl_advance_message(conn);
  }
  return 0;
}

// Moves bytes of the record into the handshake buffer until one message is
// whole; 1 when it is, 0 when more records are needed.
int AssembleMessage(qtl_connection* conn, uint8_t* message_type) {
  qtl_stuffer* io = &conn->handshake.io;
  // A message with a 100-byte body may arrive in records of 2, 60 and 42 bytes. The first leaves 2
  // bytes here; the second completes the header and adds 58 body bytes, and the rewind makes 62
  // available again; the third finds the header, adds the missing 42 and returns 1.
  const uint32_t have = qtl_stuffer_data_available(io);
  if (have < QTL_TLS_HANDSHAKE_HEADER_LENGTH) {
    const uint32_t missing = QTL_TLS_HANDSHAKE_HEADER_LENGTH - have;
    if (qtl_stuffer_data_available(&conn->in) < missing) {
      QTL_TRY(qtl_stuffer_copy(&conn->in, io, qtl_stuffer_data_available(&conn->in)));
      QTL_TRY(WipeRecord(conn));
      return 0;
    }
    QTL_TRY(qtl_stuffer_copy(&conn->in, io, missing));
  }
  uint32_t length = 0;
  QTL_TRY(qtl_handshake_parse_header(conn, message_type, &length));
  // A 24-bit length can announce almost 16 MiB, so it is limited before the body is collected.
  QTL_ENSURE(length <= QTL_MAXIMUM_HANDSHAKE_MESSAGE_LENGTH, QTL_ERR_BAD_MESSAGE);
  // This cannot wrap, because the copies below never take more than the message still lacks.
  const uint32_t missing_body = length - qtl_stuffer_data_available(io);
  const uint32_t in_record = qtl_stuffer_data_available(&conn->in);
  // Bytes beyond this message stay in conn->in for the next pass of the caller's loop.
  QTL_TRY(qtl_stuffer_copy(&conn->in, io, missing_body < in_record ? missing_body : in_record));
  if (qtl_stuffer_data_available(io) < length) {
    // The header is parsed again when the next record arrives.
    QTL_TRY(qtl_stuffer_reread(io));
    QTL_TRY(WipeRecord(conn));
    return 0;
  }
  return 1;
}

int ReadHandshakeRecord(qtl_connection* conn, uint8_t record_type) {
  // TLS does not allow empty handshake fragments.
  QTL_ENSURE(qtl_stuffer_data_available(&conn->in) > 0, QTL_ERR_BAD_MESSAGE);
  while (qtl_stuffer_data_available(&conn->in) > 0) {
    // Handshake bytes after the last handshake message.
    QTL_ENSURE(qtl_handshake_current_state(conn)->record_type != QTL_TLS_APPLICATION_DATA, QTL_ERR_BAD_MESSAGE);
    uint8_t message_type = 0;
    const int whole = AssembleMessage(conn, &message_type);
    QTL_TRY(whole);
    if (whole == 0) return 0;

    if (conn->mode == QTL_CLIENT) {
      qtl_cert_auth_type auth = QTL_CERT_AUTH_NONE;
      QTL_TRY(qtl_connection_get_client_auth_type(conn, &auth));
      // With optional client authentication, the server's CertificateRequest is what tells the
      // client to take part. The flag must be set before the row is compared below, since the
      // handshake type selects the expected message sequence.
      if (auth == QTL_CERT_AUTH_OPTIONAL && message_type == QTL_TLS_CERT_REQ) {
        QTL_ENSURE(qtl_handshake_type_check_flag(conn, FULL_HANDSHAKE), QTL_ERR_HANDSHAKE_STATE);
        QTL_TRY(qtl_handshake_type_set_flag(conn, CLIENT_AUTH));
      }
      // A server may leave the certificate status out.
      if (qtl_handshake_current_state(conn)->message_type == QTL_TLS_SERVER_CERT_STATUS &&
          message_type != QTL_TLS_SERVER_CERT_STATUS) {
        // Clearing the flag selects the sequence without the status message, so the same
        // message_number can now match what the server really sent.
        QTL_TRY(qtl_handshake_type_unset_tls12_flag(conn, OCSP_STATUS));
      }
    }
    // Handled ahead of the row checks because a HelloRequest has no place in the expected
    // sequence. It is wiped without entering the transcript or advancing the handshake.
    if (message_type == QTL_TLS_HELLO_REQUEST) {
      QTL_TRY(qtl_client_hello_request_recv(conn));
      QTL_TRY(qtl_stuffer_wipe(&conn->handshake.io));
      continue;
    }
    // Looked up only here, as the flag changes above may have replaced the expected row.
    const qtl_handshake_state_row* state = qtl_handshake_current_state(conn);
    QTL_ENSURE(record_type == state->record_type, QTL_ERR_BAD_MESSAGE);
    QTL_ENSURE(message_type == state->message_type, QTL_ERR_BAD_MESSAGE);
    QTL_ENSURE(!WeAreWriter(conn), QTL_ERR_BAD_MESSAGE);
    // On failure the message stays in the handshake buffer, so qtl_negotiate can run a handler
    // again that blocked on an asynchronous operation.
    if (RunHandler(conn, qtl_conn_get_current_message_type(conn)) < 0) return FailRead(conn);
    QTL_TRY(qtl_finish_read(conn));
  }
  return WipeRecord(conn);
}

}  // namespace

int qtl_client_hello_request_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Renegotiation is not offered: a client below TLS 1.3 ignores the request.
  QTL_ENSURE(conn->mode == QTL_CLIENT && conn->actual_protocol_version < QTL_TLS13, QTL_ERR_BAD_MESSAGE);
  return 0;
}

int qtl_handshake_read_io(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  uint8_t record_type = 0;
  int is_sslv2 = 0;
  // QUIC carries handshake messages without TLS records, so there is no record type to read and
  // the handshake type is assumed.
  if (IsQuic(conn)) {
    record_type = QTL_TLS_HANDSHAKE;
    uint8_t message_type = 0;
    QTL_TRY(qtl_quic_read_handshake_message(conn, &message_type));
  } else if (qtl_failed(qtl_read_full_record(conn, &record_type, &is_sslv2))) {
    if (qtl_errno != QTL_ERR_EARLY_DATA_TRIAL_DECRYPT) return -1;
    // Rejected early data: count it against the limit and drop it.
    QTL_TRY(qtl_stuffer_reread(&conn->in));
    QTL_TRY(qtl_early_data_record_bytes(conn, qtl_stuffer_data_available(&conn->in)));
    return WipeRecord(conn);
  }
  if (is_sslv2) return ReadSslv2ClientHello(conn, record_type);
  if (record_type == QTL_TLS_APPLICATION_DATA) {
    QTL_ENSURE(conn->early_data_expected, QTL_ERR_BAD_MESSAGE);
    QTL_TRY(qtl_early_data_validate_recv(conn));
    // Reported as blocked with the record left in place, not wiped: the handshake stops until the
    // application has dealt with the early data.
    QTL_BAIL(QTL_ERR_EARLY_DATA_BLOCKED);
  }
  if (record_type == QTL_TLS_CHANGE_CIPHER_SPEC) return ReadChangeCipherSpec(conn);
  if (record_type != QTL_TLS_HANDSHAKE) {
    // Alerts are processed; a record of another unknown type is dropped without an error.
    if (record_type == QTL_TLS_ALERT) QTL_TRY(qtl_process_alert_fragment(conn));
    return WipeRecord(conn);
  }
  return ReadHandshakeRecord(conn, record_type);
}

// Completes a message whose handler succeeded. The handler ran first, so it saw a transcript
// without its own message, which checks such as Finished rely on.
int qtl_finish_read(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_stuffer* io = &conn->handshake.io;
  QTL_TRY(qtl_stuffer_reread(io));
  uint8_t message_type = 0;
  uint32_t length = 0;
  QTL_TRY(qtl_handshake_parse_header(conn, &message_type, &length));
  QTL_ENSURE_REF(io->blob.data);
  qtl_blob message{};
  // Starts at the buffer's first byte, since the transcript covers the four header bytes as well
  // as the body.
  QTL_TRY(qtl_blob_init(&message, io->blob.data, length + QTL_TLS_HANDSHAKE_HEADER_LENGTH));
  QTL_TRY(qtl_conn_update_handshake_hashes(conn, &message));
  QTL_TRY(qtl_stuffer_wipe(io));
  QTL_TRY(qtl_tls13_handle_secrets(conn));
  return qtl_advance_message(conn);
}

// Steps to the next message and, with managed corking, adapts the socket when the direction
// changes. The previous writer must be read before message_number moves.
int qtl_advance_message(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  const char previous_writer = qtl_handshake_current_state(conn)->writer;
  const char us = OurLetter(conn);
  conn->handshake.message_number++;
  // The peer's optional TLS 1.3 CCS is never waited for.
  if (conn->actual_protocol_version == QTL_TLS13) {
    const qtl_handshake_state_row* state = qtl_handshake_current_state(conn);
    if (state->record_type == QTL_TLS_CHANGE_CIPHER_SPEC && state->writer != us) conn->handshake.message_number++;
  }
  QTL_TRY(qtl_socket_quickack(conn));
  if (!conn->corked_io || qtl_socket_was_corked(conn)) return 0;
  const char writer = qtl_handshake_current_state(conn)->writer;
  if (writer == previous_writer) return 0;
  if (!qtl_connection_is_managed_corked(conn)) return 0;
  // Corking gathers our consecutive messages into fewer packets. When the turn passes to the peer,
  // or to 'B' at the end, uncorking pushes them out; otherwise the peer could wait for data still
  // held back.
  return writer == us ? qtl_socket_write_cork(conn) : qtl_socket_write_uncork(conn);
}

// Runs until the application-data row or the message set in end_of_messages, which is not
// processed itself. On -1, blocked tells what the caller must wait for before calling again, if
// the error is a blocking one.
int qtl_negotiate(qtl_connection* conn, int* blocked) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(blocked);
  while (qtl_handshake_current_state(conn)->writer != 'B' &&
         qtl_conn_get_current_message_type(conn) != conn->handshake.end_of_messages) {
    errno = 0;
    // Cleared because the failure paths below classify the error from qtl_errno, where an old code
    // could mislead them.
    qtl_errno = QTL_ERR_OK;
    // Output left over from a blocked call goes out before new work starts.
    QTL_TRY(qtl_flush(conn, blocked));

    if (conn->handshake.paused) {
      // Retry the message whose asynchronous operation paused it.
      *blocked = QTL_BLOCKED_ON_APPLICATION_INPUT;
      qtl_errno = QTL_ERR_OK;
      const int rc = RunHandler(conn, qtl_conn_get_current_message_type(conn));
      // Still waiting: paused stays set, so the next call comes back to this handler.
      if (rc < 0 && IsBlocked(qtl_errno)) return -1;
      conn->handshake.paused = 0;
      const bool writer = WeAreWriter(conn);
      if (!writer) QTL_TRY(WipeRecord(conn));
      if (writer) {
        QTL_TRY(rc);
        if (qtl_handshake_current_state(conn)->record_type == QTL_TLS_HANDSHAKE) {
          // The first attempt blocked before the length could be filled in. HandshakeWriteIo below
          // then finds the buffer in use and only sends it.
          QTL_TRY(qtl_handshake_finish_header(&conn->handshake.io));
        }
      } else {
        if (rc < 0) {
          DeleteFromCache(conn);
          return FailRead(conn);
        }
        QTL_TRY(qtl_finish_read(conn));
        // A new pass, not the read or write step of this one: the message just
        // read may be the last of the handshake or the one asked to stop at,
        // and going on here would read or write past it.
        continue;
      }
    }

    if (WeAreWriter(conn)) {
      *blocked = QTL_BLOCKED_ON_WRITE;
      if (HandshakeWriteIo(conn) < 0) {
        const int32_t error = qtl_errno;
        if (!IsBlocked(error)) {
          // The peer may have said why in an alert.
          const int saved_errno = errno;
          const char* saved_debug = qtl_debug_str;
          // A failed write often means the peer closed after sending an alert, so one read is
          // tried. Unless it yields an alert, the write's own error is restored.
          if (qtl_handshake_read_io(conn) < 0 && qtl_errno == QTL_ERR_ALERT) return -1;
          errno = saved_errno;
          qtl_errno = error;
          qtl_debug_str = saved_debug;
          return -1;
        }
        if (error == QTL_ERR_ASYNC_BLOCKED) {
          *blocked = QTL_BLOCKED_ON_APPLICATION_INPUT;
          conn->handshake.paused = 1;
        } else if (error == QTL_ERR_EARLY_DATA_BLOCKED) {
          *blocked = QTL_BLOCKED_ON_EARLY_DATA;
        }
        return -1;
      }
    } else {
      *blocked = QTL_BLOCKED_ON_READ;
      if (qtl_handshake_read_io(conn) < 0) {
        const int32_t error = qtl_errno;
        // A blocked read is no failure, so the cached session is kept for the retry.
        if (!IsBlocked(error)) DeleteFromCache(conn);
        if (error == QTL_ERR_ASYNC_BLOCKED) {
          *blocked = QTL_BLOCKED_ON_APPLICATION_INPUT;
          // Makes the next call rerun the handler instead of reading another record.
          conn->handshake.paused = 1;
        } else if (error == QTL_ERR_EARLY_DATA_BLOCKED) {
          *blocked = QTL_BLOCKED_ON_EARLY_DATA;
        }
        qtl_errno = error;
        return -1;
      }
    }

    if (qtl_handshake_current_state(conn)->writer == 'B') {
      QTL_TRY(qtl_post_handshake_send(conn, blocked));
      // The handshake buffer is no longer needed at this stage, so its memory is given back.
      QTL_TRY(qtl_stuffer_resize(&conn->handshake.io, 0));
    }
  }
  *blocked = QTL_NOT_BLOCKED;
  return 0;
}

qtl_result qtl_negotiate_until_message(qtl_connection* conn, int* blocked, qtl_message_type end_message) {
  QTL_ENSURE_REF_RES(conn);
  conn->handshake.end_of_messages = end_message;
  const int rc = qtl_negotiate(conn, blocked);
  // Restored after failures too, so that a later plain qtl_negotiate runs to the end of the
  // handshake.
  conn->handshake.end_of_messages = APPLICATION_DATA;
  return rc < 0 ? QTL_RESULT_ERROR : QTL_RESULT_OK;
}

const char* qtl_connection_get_handshake_type_name(qtl_connection* conn) {
  QTL_ENSURE_REF_PTR(conn);
  const uint32_t type = conn->handshake.handshake_type & 0xFF;
  if (type == 0) return "INITIAL";
  const bool tls12 = qtl_connection_get_protocol_version(conn) < QTL_TLS13;
  const char* const* names = tls12 ? tls12_handshake_type_names : tls13_handshake_type_names;
  // TLS 1.2 has no name for bit 0x80, so that bit adds nothing to the text.
  const size_t name_count = tls12 ? 7 : 8;
  char* entry = tls12 ? tls12_names[type] : tls13_names[type];

  std::lock_guard<std::mutex> guard(names_lock);
  // An entry is built once and then reused. The returned pointer refers to static storage, so it
  // outlives the connection and must not be freed.
  if (entry[0] != '\0') return entry;
  char* p = entry;
  char* const end = entry + kMaxNameLen;
  for (size_t bit = 0; bit < name_count; ++bit) {
    if ((type & (1u << bit)) == 0) continue;
    // Each call continues at the end of the previous name: type 0x03 gives
    // "NEGOTIATED|FULL_HANDSHAKE|", and the last bar is removed below.
    p = qtl_strcpy(p, end, names[bit]);
  }
  // Drop the last "|" (the bound already left it out of the longest name).
  if (p > entry && *(p - 1) == '|') *(p - 1) = '\0';
  return entry;
}
