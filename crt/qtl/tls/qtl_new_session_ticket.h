// NewSessionTicket: the TLS 1.2 handshake message, the TLS 1.3 post-handshake
// tickets and the pre-shared key a TLS 1.3 ticket stands for.
#pragma once

#include <cstdint>

#include "stuffer/qtl_stuffer.h"
#include "utils/qtl_blob.h"
#include "utils/qtl_result.h"

struct qtl_connection;

#define QTL_TLS13_NST_RESERVED_SIZE 79

// TLS 1.2 state-machine handlers (server writes, client reads).
int qtl_server_nst_send(qtl_connection* conn);
int qtl_server_nst_recv(qtl_connection* conn);
// One whole TLS 1.3 NewSessionTicket message, handshake header included.
qtl_result qtl_tls13_server_nst_write(qtl_connection* conn, qtl_stuffer* output);
// The ticket's pre-shared key: HKDF-Expand-Label(resumption master secret,
// "resumption", nonce, hash length).
int qtl_generate_session_secret(qtl_connection* conn, const qtl_blob* nonce, qtl_blob* output);
