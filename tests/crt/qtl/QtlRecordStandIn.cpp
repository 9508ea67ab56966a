#include "QtlRecordStandIn.h"

#include <cerrno>
#include <cstring>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake_type_selection.h"
#include "tls/qtl_record_calls.h"

namespace qtl_test {
RecordLog& Records() {
  static RecordLog log;
  return log;
}
}  // namespace qtl_test

namespace {

const uint32_t kMaxRecordBody = 16384 + 2048;

int IoError() {
  if (errno == EAGAIN || errno == EWOULDBLOCK) QTL_BAIL(QTL_ERR_IO_BLOCKED);
  QTL_BAIL(QTL_ERR_IO);
}

// Reads until the stuffer holds `want` bytes.
int ReadUpTo(qtl_connection* conn, qtl_stuffer* s, uint32_t want) {
  while (qtl_stuffer_data_available(s) < want) {
    const uint32_t missing = want - qtl_stuffer_data_available(s);
    errno = 0;
    const int r = qtl_connection_recv_stuffer(s, conn, missing);
    if (r < 0) return IoError();
    if (r == 0) QTL_BAIL(QTL_ERR_CLOSED);
  }
  return 0;
}

}  // namespace

int qtl_flush(qtl_connection* conn, int* blocked) {
  *blocked = QTL_BLOCKED_ON_WRITE;
  while (qtl_stuffer_data_available(&conn->out) > 0) {
    errno = 0;
    if (qtl_connection_send_stuffer(&conn->out, conn, qtl_stuffer_data_available(&conn->out)) < 0) return IoError();
  }
  QTL_TRY(qtl_stuffer_rewrite(&conn->out));
  *blocked = QTL_NOT_BLOCKED;
  return 0;
}

int qtl_read_full_record(qtl_connection* conn, uint8_t* record_type, int* is_sslv2) {
  *is_sslv2 = 0;
  QTL_TRY(ReadUpTo(conn, &conn->header_in, QTL_TLS_RECORD_HEADER_LENGTH));
  const uint8_t* h = conn->header_in.blob.data;
  if (h[0] & 0x80) {
    // SSLv2 form: a 15-bit length that counts the message type and version.
    const uint32_t length = ((uint32_t(h[0] & 0x7F) << 8) | h[1]);
    QTL_ENSURE(length >= 3, QTL_ERR_BAD_MESSAGE);
    QTL_TRY(ReadUpTo(conn, &conn->in, length - 3));
    *record_type = h[2];
    *is_sslv2 = 1;
    return 0;
  }
  const uint32_t length = (uint32_t(h[3]) << 8) | h[4];
  QTL_ENSURE(length <= kMaxRecordBody, QTL_ERR_BAD_MESSAGE);
  QTL_TRY(ReadUpTo(conn, &conn->in, length));
  *record_type = h[0];
  return 0;
}

int qtl_record_write(qtl_connection* conn, uint8_t content_type, qtl_blob* in) {
  const uint8_t header[5] = {content_type, 3, 3, uint8_t(in->size >> 8), uint8_t(in->size)};
  QTL_TRY(qtl_stuffer_write_bytes(&conn->out, header, sizeof(header)));
  return qtl_stuffer_write_bytes(&conn->out, in->data, in->size);
}

qtl_result qtl_record_max_write_payload_size(qtl_connection* conn, uint16_t* max_fragment_size) {
  *max_fragment_size = conn->max_outgoing_fragment_length < 16384 ? conn->max_outgoing_fragment_length : 16384;
  QTL_ENSURE_RES(*max_fragment_size > 0, QTL_ERR_FRAGMENT_LENGTH_TOO_SMALL);
  return QTL_RESULT_OK;
}

int qtl_process_alert_fragment(qtl_connection* conn) {
  while (qtl_stuffer_data_available(&conn->in) > 0) {
    uint8_t b = 0;
    QTL_TRY(qtl_stuffer_read_uint8(&conn->in, &b));
    qtl_test::Records().alerts.push_back(b);
  }
  const std::vector<uint8_t>& a = qtl_test::Records().alerts;
  if (a.size() >= 2 && a[a.size() - 2] == 2) QTL_BAIL(QTL_ERR_ALERT);
  return 0;
}

int qtl_queue_reader_unsupported_protocol_version_alert(qtl_connection*) {
  ++qtl_test::Records().protocol_version_alerts;
  return 0;
}

int qtl_post_handshake_send(qtl_connection*, int* blocked) {
  ++qtl_test::Records().post_handshake_sends;
  *blocked = QTL_NOT_BLOCKED;
  return 0;
}

qtl_result qtl_connection_apply_error_blinding(qtl_connection** conn) {
  if (conn != nullptr && *conn != nullptr) ++qtl_test::Records().blinded;
  return QTL_RESULT_OK;
}

int qtl_allowed_to_cache_connection(qtl_connection*) { return 1; }

int qtl_decrypt_session_ticket(qtl_connection*, qtl_stuffer*) {
  ++qtl_test::Records().ticket_decrypts;
  const int result = qtl_test::Records().ticket_decrypt_result;
  if (result != 0) QTL_BAIL(result);
  return 0;
}

int qtl_config_is_encrypt_decrypt_key_available(qtl_config*) { return qtl_test::Records().encrypt_decrypt_key ? 1 : 0; }

int qtl_resume_from_cache(qtl_connection*) {
  ++qtl_test::Records().cache_lookups;
  const int result = qtl_test::Records().cache_result;
  if (result != 0) QTL_BAIL(result);
  return 0;
}

qtl_result qtl_early_data_record_bytes(qtl_connection*, ssize_t) { return QTL_RESULT_OK; }
qtl_result qtl_early_data_validate_recv(qtl_connection*) { return QTL_RESULT_OK; }

qtl_result qtl_quic_read_handshake_message(qtl_connection*, uint8_t*) { QTL_BAIL_RES(QTL_ERR_UNIMPLEMENTED); }
qtl_result qtl_quic_write_handshake_message(qtl_connection*, qtl_blob*) { QTL_BAIL_RES(QTL_ERR_UNIMPLEMENTED); }
