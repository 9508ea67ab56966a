// QUIC mode (RFC 9001): the handshake without the record layer. QUIC carries
// the bare handshake messages and takes every traffic secret through the
// secret callback; the transport parameters ride in an extension.
#pragma once

#include <cstdint>

#include "tls/qtl_connection.h"

// The largest buffer a QUIC handshake message is first read or written into.
#define QTL_EXPECTED_QUIC_MESSAGE_SIZE 8087

int qtl_config_enable_quic(qtl_config* config);
int qtl_connection_enable_quic(qtl_connection* conn);
// Our own transport parameters, copied; the peer's, as received (no copy).
int qtl_connection_set_quic_transport_parameters(qtl_connection* conn, const uint8_t* data, uint16_t length);
int qtl_connection_get_quic_transport_parameters(qtl_connection* conn, const uint8_t** data, uint16_t* length);
int qtl_connection_set_secret_callback(qtl_connection* conn, qtl_secret_cb callback, void* context);
