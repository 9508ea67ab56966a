// The real handshake type once the hellos fixed version and suite, its flag
// setters, session ids, and the server's chains for the client's name.
#pragma once

#include "crypto/qtl_pkey.h"
#include "stuffer/qtl_stuffer.h"

struct qtl_connection;
struct qtl_config;

int qtl_conn_set_handshake_type(qtl_connection* conn);
int qtl_conn_set_handshake_no_client_cert(qtl_connection* conn);
int qtl_set_hello_retry_required(qtl_connection* conn);
int qtl_generate_new_client_session_id(qtl_connection* conn);
int qtl_conn_find_name_matching_certs(qtl_connection* conn);
int qtl_create_wildcard_hostname(qtl_stuffer* hostname, qtl_stuffer* output);

// Resumption by ticket and by session cache; the session code defines them.
// The ticket decryption resumes the connection from conn->client_ticket_to_decrypt.
int qtl_decrypt_session_ticket(qtl_connection* conn, qtl_stuffer* from);
int qtl_config_is_encrypt_decrypt_key_available(qtl_config* config);
int qtl_resume_from_cache(qtl_connection* conn);
