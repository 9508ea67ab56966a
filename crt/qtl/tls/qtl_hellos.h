// The hello messages: ClientHello (both forms), ServerHello,
// HelloRetryRequest and EncryptedExtensions, and the application's view of
// a received ClientHello.
#pragma once

#include <cstdint>

// The functions below take these types by pointer only, so the header stays free of their
// definitions.
struct qtl_connection;
struct qtl_client_hello;
struct qtl_stuffer;

// ClientHello.
int qtl_client_hello_send(qtl_connection* conn);
int qtl_establish_session(qtl_connection* conn);
int qtl_client_hello_recv(qtl_connection* conn);
int qtl_process_client_hello(qtl_connection* conn);
// The SSLv2 form lays out its fields differently from a TLS ClientHello, so it has a reader of its
// own.
int qtl_sslv2_client_hello_recv(qtl_connection* conn);
int qtl_collect_client_hello(qtl_connection* conn, qtl_stuffer* source);
bool qtl_is_tls_12_self_downgrade_required(qtl_connection* conn);

// The received ClientHello, once its callback ran.
qtl_client_hello* qtl_connection_get_client_hello(qtl_connection* conn);
int qtl_client_hello_cb_done(qtl_connection* conn);
// The 64-bit signed result has room for any 32-bit length as well as a negative error.
int64_t qtl_client_hello_get_raw_message_length(qtl_client_hello* ch);
int64_t qtl_client_hello_get_raw_message(qtl_client_hello* ch, uint8_t* out, uint32_t max_length);
int64_t qtl_client_hello_get_cipher_suites_length(qtl_client_hello* ch);
int64_t qtl_client_hello_get_cipher_suites(qtl_client_hello* ch, uint8_t* out, uint32_t max_length);
int64_t qtl_client_hello_get_extensions_length(qtl_client_hello* ch);
int64_t qtl_client_hello_get_extensions(qtl_client_hello* ch, uint8_t* out, uint32_t max_length);
int64_t qtl_client_hello_get_extension_length(qtl_client_hello* ch, uint16_t extension_type);
int64_t qtl_client_hello_get_extension_by_id(qtl_client_hello* ch, uint16_t extension_type, uint8_t* out,
                                             uint32_t max_length);
// Unlike the getters above, the session id getters give the length through a pointer and use the
// return value for status only.
int qtl_client_hello_get_session_id_length(qtl_client_hello* ch, uint32_t* out_length);
int qtl_client_hello_get_session_id(qtl_client_hello* ch, uint8_t* out, uint32_t* out_length, uint32_t max_length);

// ServerHello and HelloRetryRequest.
int qtl_server_hello_send(qtl_connection* conn);
int qtl_server_hello_write_message(qtl_connection* conn);
int qtl_server_hello_retry_send(qtl_connection* conn);
int qtl_server_hello_recv(qtl_connection* conn);
int qtl_server_hello_retry_recv(qtl_connection* conn);

// EncryptedExtensions.
int qtl_encrypted_extensions_send(qtl_connection* conn);
int qtl_encrypted_extensions_recv(qtl_connection* conn);

// In TLS 1.3 a HelloRetryRequest has the form of a ServerHello with this fixed random, so
// comparing the 32 bytes tells the two apart.
extern const uint8_t hello_retry_req_random[32];
// A TLS 1.3 server that settles for TLS 1.2 puts such a marker in the last 8 of the 32 random
// bytes, offsets 24 to 31, where a TLS 1.3 client looks for it.
extern const uint8_t tls12_downgrade_protection_bytes[8];
// The same marker for TLS 1.1 and older.
extern const uint8_t tls11_downgrade_protection_bytes[8];
