// The calls into the TLS handshake that the connection, configuration and
// certificate code make. The handshake defines them; this header is the one
// place they are declared.
#pragma once

#include <cstdint>

#include "stuffer/qtl_stuffer.h"
#include "utils/qtl_result.h"

struct qtl_connection;
struct qtl_handshake_hashes;
struct qtl_prf_working_space;
struct qtl_client_hello;

// Extension blocks of the handshake messages.
#include "tls/qtl_extension_list.h"

// The parsed list of one certificate entry, created and freed by the handshake.
qtl_parsed_extensions_list* qtl_parsed_extensions_list_new();
int qtl_parsed_extensions_list_free(qtl_parsed_extensions_list* list);
// Processes the client hello's server-name extension into conn->server_name.
int qtl_client_hello_process_server_name(qtl_connection* conn);

struct qtl_handshake;
qtl_result qtl_handshake_hashes_new(qtl_handshake_hashes** hashes);
qtl_result qtl_handshake_hashes_wipe(qtl_handshake_hashes* hashes);
qtl_result qtl_handshake_hashes_free(qtl_handshake_hashes** hashes);
int qtl_handshake_require_all_hashes(qtl_handshake* handshake);

qtl_result qtl_prf_new(qtl_connection* conn);
qtl_result qtl_prf_wipe(qtl_connection* conn);
qtl_result qtl_prf_free(qtl_connection* conn);

// 19 (application data) once the handshake is over.
int qtl_conn_get_current_message_type(qtl_connection* conn);
bool qtl_handshake_type_check_flag(qtl_connection* conn, uint32_t flag);

int qtl_client_hello_free(qtl_client_hello* client_hello);

// Whether this handshake had a HelloRetryRequest, and whether the message
// being handled is that HelloRetryRequest.
bool qtl_is_hello_retry_handshake(qtl_connection* conn);
bool qtl_is_hello_retry_message(qtl_connection* conn);

// Post-handshake NewSessionTicket: a TLS 1.3 client stores a received
// ticket; a server sends the tickets still due.
int qtl_tls13_server_nst_recv(qtl_connection* conn, qtl_stuffer* input);
int qtl_tls13_server_nst_send(qtl_connection* conn, int* blocked);
