// The calls of the record layer, alerts, early data and QUIC that the
// handshake's negotiate loop makes. The record layer defines them; this
// header is the one place they are declared.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "utils/qtl_blob.h"
#include "utils/qtl_result.h"

struct qtl_connection;

// Why a call returned without finishing.
enum qtl_blocked_status {
  QTL_NOT_BLOCKED = 0,
  QTL_BLOCKED_ON_READ = 1,
  QTL_BLOCKED_ON_WRITE = 2,
  QTL_BLOCKED_ON_APPLICATION_INPUT = 3,
  QTL_BLOCKED_ON_EARLY_DATA = 4,
};

// Sends the output buffer and queued alerts; sets blocked itself.
int qtl_flush(qtl_connection* conn, int* blocked);
// One record into the record buffer, opened; its content type and whether
// it came in SSLv2 form.
int qtl_read_full_record(qtl_connection* conn, uint8_t* record_type, int* is_sslv2);
// Protects one record of the given type and appends it to the output buffer.
int qtl_record_write(qtl_connection* conn, uint8_t content_type, qtl_blob* in);
qtl_result qtl_record_max_write_payload_size(qtl_connection* conn, uint16_t* max_fragment_size);
int qtl_process_alert_fragment(qtl_connection* conn);
// Queues a protocol_version alert for the reader to send.
int qtl_queue_reader_unsupported_protocol_version_alert(qtl_connection* conn);
int qtl_post_handshake_send(qtl_connection* conn, int* blocked);
qtl_result qtl_connection_apply_error_blinding(qtl_connection** conn);
int qtl_allowed_to_cache_connection(qtl_connection* conn);

qtl_result qtl_early_data_record_bytes(qtl_connection* conn, ssize_t data_len);
qtl_result qtl_early_data_validate_recv(qtl_connection* conn);

qtl_result qtl_quic_read_handshake_message(qtl_connection* conn, uint8_t* message_type);
qtl_result qtl_quic_write_handshake_message(qtl_connection* conn, qtl_blob* in);
