/*
 * Handles the bare handshake messages of connections that run without TLS records, and holds the
 * switches and values such a connection needs. Reading splits a message in two: the header lands
 * in handshake.io and the body in conn->in. Writing puts a message into conn->out without a record
 * header or encryption.
 */
#include "tls/qtl_quic.h"

#include <cstring>

#include "tls/qtl_config.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "tls/qtl_record_calls.h"

int qtl_config_enable_quic(qtl_config* config) {
  QTL_ENSURE_REF(config);
  config->quic_enabled = 1;
  return 0;
}

int qtl_connection_enable_quic(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  conn->quic_enabled = 1;
  return 0;
}

// The old blob is freed before the new one is allocated, so an allocation failure does not bring
// the former parameters back. Passing length 0 clears them, and data may then be null.
int qtl_connection_set_quic_transport_parameters(qtl_connection* conn, const uint8_t* data, uint16_t length) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(data != nullptr || length == 0, QTL_ERR_NULL);
  QTL_TRY(qtl_free(&conn->our_quic_transport_parameters));
  if (length == 0) return 0;
  QTL_TRY(qtl_alloc(&conn->our_quic_transport_parameters, length));
  memcpy(conn->our_quic_transport_parameters.data, data, length);
  return 0;
}

int qtl_connection_get_quic_transport_parameters(qtl_connection* conn, const uint8_t** data, uint16_t* length) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(data);
  QTL_ENSURE_REF(length);
  *data = conn->peer_quic_transport_parameters.data;
  *length = static_cast<uint16_t>(conn->peer_quic_transport_parameters.size);
  return 0;
}

// The callback is required, but context may be null, since it is stored without a check.
int qtl_connection_set_secret_callback(qtl_connection* conn, qtl_secret_cb callback, void* context) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(callback);
  conn->secret_cb = callback;
  conn->secret_cb_ctx = context;
  return 0;
}

qtl_result qtl_quic_read_handshake_message(qtl_connection* conn, uint8_t* message_type) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(message_type);
  QTL_TRY_RES(qtl_stuffer_resize_if_empty(&conn->in, QTL_EXPECTED_QUIC_MESSAGE_SIZE));
  // The header goes to the handshake buffer and is parsed again by the
  // handshake reader; the body goes to the record buffer. A blocked read
  // keeps what came and goes on with the next call.
  QTL_TRY_RES(qtl_read_in_bytes(conn, &conn->handshake.io, QTL_TLS_HANDSHAKE_HEADER_LENGTH));
  uint32_t length = 0;
  QTL_TRY_RES(qtl_handshake_parse_header(conn, message_type, &length));
  QTL_TRY_RES(qtl_stuffer_reread(&conn->handshake.io));
  // The length field of a handshake header has 24 bits and can claim up to 16777215 bytes.
  // Anything above 65535 is refused before conn->in is asked to take the body.
  QTL_ENSURE_RES(length <= UINT16_MAX, QTL_ERR_BAD_MESSAGE);
  QTL_TRY_RES(qtl_read_in_bytes(conn, &conn->in, length));
  return QTL_RESULT_OK;
}

qtl_result qtl_quic_write_handshake_message(qtl_connection* conn, qtl_blob* in) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(in);
  QTL_TRY_RES(qtl_stuffer_resize_if_empty(&conn->out, QTL_EXPECTED_QUIC_MESSAGE_SIZE));
  QTL_TRY_RES(qtl_stuffer_write(&conn->out, in));
  return QTL_RESULT_OK;
}
