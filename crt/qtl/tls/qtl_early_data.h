// Early data: its settings on configurations, connections and PSKs, and the
// status an application reads.
#pragma once

#include <cstdint>

struct qtl_config;
struct qtl_connection;
struct qtl_psk;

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
int qtl_connection_get_early_data_status(qtl_connection* conn, qtl_early_data_status* status);
