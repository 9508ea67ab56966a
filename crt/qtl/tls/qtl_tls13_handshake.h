// The TLS 1.3 key schedule as the handshake moves it: secrets per message and
// side, record keys, the (EC)DHE and hybrid shared secrets, finished MACs and
// KeyUpdate.
#pragma once

#include <cstdint>

#include "crypto/qtl_tls13_key_schedule.h"
#include "utils/qtl_blob.h"

struct qtl_connection;

enum qtl_early_data_state {
  EARLY_DATA_UNKNOWN = 0,
  EARLY_DATA_REQUESTED = 1,
  EARLY_DATA_NOT_REQUESTED = 2,
  EARLY_DATA_ACCEPTED = 3,
  EARLY_DATA_REJECTED = 4,
  // END_OF_EARLY_DATA names the handshake message already.
  QTL_EARLY_DATA_END = 5,
};

// Secret types of the secret callback and the key log.
enum qtl_secret_type {
  QTL_CLIENT_EARLY_TRAFFIC_SECRET = 0,
  QTL_CLIENT_HANDSHAKE_TRAFFIC_SECRET = 1,
  QTL_SERVER_HANDSHAKE_TRAFFIC_SECRET = 2,
  QTL_CLIENT_APPLICATION_TRAFFIC_SECRET = 3,
  QTL_SERVER_APPLICATION_TRAFFIC_SECRET = 4,
};

enum qtl_key_update_direction { QTL_SENDING = 0, QTL_RECEIVING = 1 };

int qtl_tls13_handle_secrets(qtl_connection* conn);
int qtl_tls13_client_handle_secrets(qtl_connection* conn);
int qtl_tls13_keys_from_conn(qtl_tls13_keys* keys, qtl_connection* conn);
int qtl_tls13_handle_early_secret(qtl_connection* conn);
int qtl_tls13_handle_early_traffic_secret(qtl_connection* conn);
int qtl_tls13_handle_handshake_master_secret(qtl_connection* conn);
int qtl_tls13_handle_handshake_traffic_secret(qtl_connection* conn, int side);
int qtl_tls13_handle_master_secret(qtl_connection* conn);
int qtl_tls13_handle_application_secret(qtl_connection* conn, int side);
int qtl_tls13_handle_resumption_master_secret(qtl_connection* conn);
int qtl_tls13_compute_ecc_shared_secret(qtl_connection* conn, qtl_blob* shared_secret);
int qtl_tls13_compute_pq_hybrid_shared_secret(qtl_connection* conn, qtl_blob* shared_secret);
int qtl_tls13_compute_shared_secret(qtl_connection* conn, qtl_blob* shared_secret);
int qtl_tls13_mac_verify(qtl_tls13_keys* keys, const qtl_blob* finished_verify, const qtl_blob* wire_verify);
int qtl_update_application_traffic_keys(qtl_connection* conn, int side, int direction);
