// Early data: its settings on configurations, connections and PSKs, and the
// status an application reads.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "tls/qtl_config.h"

struct qtl_psk;
struct qtl_early_data_config;

enum qtl_early_data_status {
  QTL_EARLY_DATA_STATUS_OK = 0,
  QTL_EARLY_DATA_STATUS_NOT_REQUESTED = 1,
  QTL_EARLY_DATA_STATUS_REJECTED = 2,
  QTL_EARLY_DATA_STATUS_END = 3
};

int qtl_config_set_server_max_early_data_size(qtl_config* config, uint32_t max_early_data_size);
int qtl_connection_set_server_early_data_context(qtl_connection* conn, const uint8_t* context, uint16_t length);
int qtl_psk_configure_early_data(qtl_psk* psk, uint32_t max_early_data_size, uint8_t cipher_suite_first_byte,
                                 uint8_t cipher_suite_second_byte);
int qtl_psk_set_application_protocol(qtl_psk* psk, const uint8_t* application_protocol, uint8_t size);
int qtl_psk_set_early_data_context(qtl_psk* psk, const uint8_t* context, uint16_t size);
// A PSK's early-data settings: freeing their buffers, and copying them into
// a PSK's own buffers.
int qtl_early_data_config_free(qtl_early_data_config* config);
int qtl_early_data_config_clone(qtl_psk* psk, const qtl_early_data_config* config);
int qtl_connection_get_early_data_status(qtl_connection* conn, qtl_early_data_status* status);

// The server's decision: a callback on the configuration, or none (accept
// whenever the application is inside qtl_recv_early_data and the data is
// valid). The callback may decide later through the offered object.
int qtl_config_set_early_data_cb(qtl_config* config, qtl_early_data_cb callback);
int qtl_offered_early_data_get_context_length(qtl_offered_early_data* early_data, uint16_t* length);
int qtl_offered_early_data_get_context(qtl_offered_early_data* early_data, uint8_t* context, uint16_t max_length);
int qtl_offered_early_data_reject(qtl_offered_early_data* early_data);
int qtl_offered_early_data_accept(qtl_offered_early_data* early_data);

// Handshake side: the decision after the ClientHello (server) or the
// ServerHello (client), the early-data-expected flag, EndOfEarlyData.
int qtl_early_data_accept_or_reject(qtl_connection* conn);
int qtl_connection_set_early_data_expected(qtl_connection* conn);
int qtl_connection_set_end_of_early_data(qtl_connection* conn);
int qtl_end_of_early_data_send(qtl_connection* conn);
int qtl_end_of_early_data_recv(qtl_connection* conn);

// The application's early data: a client sends while the handshake is under
// way, a server receives it. Both report the bytes moved.
int qtl_send_early_data(qtl_connection* conn, const uint8_t* data, ssize_t length, ssize_t* sent, int* blocked);
int qtl_recv_early_data(qtl_connection* conn, uint8_t* data, ssize_t max_data_len, ssize_t* data_received,
                        int* blocked);
