// The extension records, one constant per extension and direction.
#pragma once

#include "tls/qtl_extension_type.h"

// Gives handshake code one place to find the extension records and the functions that work on a
// single extension. A record ties a type number to its send, receive, should-send and missing
// handlers, while the plain functions let a caller run or measure one extension by itself. The
// extern declarations also matter where the records are defined: a const object at namespace scope
// is private to its source file in C++ unless an extern declaration comes first, so the defining
// file has to include this header.
extern const qtl_extension_type qtl_client_supported_versions_extension;
extern const qtl_extension_type qtl_server_supported_versions_extension;
// The server's cookie comes first in the exchange: it goes out in a HelloRetryRequest, and the
// client returns it unchanged in its second ClientHello.
extern const qtl_extension_type qtl_server_cookie_extension;
extern const qtl_extension_type qtl_client_cookie_extension;
extern const qtl_extension_type qtl_client_server_name_extension;
extern const qtl_extension_type qtl_server_server_name_extension;
extern const qtl_extension_type qtl_client_max_frag_len_extension;
extern const qtl_extension_type qtl_server_max_fragment_length_extension;
extern const qtl_extension_type qtl_client_signature_algorithms_extension;
extern const qtl_extension_type qtl_server_signature_algorithms_extension;
extern const qtl_extension_type qtl_client_alpn_extension;
extern const qtl_extension_type qtl_server_alpn_extension;
extern const qtl_extension_type qtl_client_supported_groups_extension;
extern const qtl_extension_type qtl_client_ec_point_format_extension;
extern const qtl_extension_type qtl_server_ec_point_format_extension;
extern const qtl_extension_type qtl_client_status_request_extension;
extern const qtl_extension_type qtl_server_status_request_extension;
// TLS 1.3 carries the OCSP response inside the Certificate message, whereas the older server reply
// is an empty extension with the response following in a CertificateStatus message, hence a record
// of its own.
extern const qtl_extension_type qtl_tls13_server_status_request_extension;
extern const qtl_extension_type qtl_client_sct_list_extension;
extern const qtl_extension_type qtl_server_sct_list_extension;
extern const qtl_extension_type qtl_client_ems_extension;
extern const qtl_extension_type qtl_server_ems_extension;
extern const qtl_extension_type qtl_client_renegotiation_info_extension;
extern const qtl_extension_type qtl_server_renegotiation_info_extension;
extern const qtl_extension_type qtl_client_key_share_extension;
extern const qtl_extension_type qtl_server_key_share_extension;
extern const qtl_extension_type qtl_client_session_ticket_extension;
extern const qtl_extension_type qtl_server_session_ticket_extension;
// TLS 1.3 wants pre_shared_key last in the ClientHello, since its binders cover the hello before
// them; the order of these declarations sets no sending order.
extern const qtl_extension_type qtl_client_psk_extension;
extern const qtl_extension_type qtl_server_psk_extension;
extern const qtl_extension_type qtl_psk_key_exchange_modes_extension;
extern const qtl_extension_type qtl_client_early_data_indication_extension;
extern const qtl_extension_type qtl_server_early_data_indication_extension;
// Unlike the other two early_data records, whose bodies are empty, this one carries a four-byte
// size.
extern const qtl_extension_type qtl_nst_early_data_indication_extension;
extern const qtl_extension_type qtl_quic_transport_parameters_extension;
extern const qtl_extension_type qtl_client_pq_kem_extension;

bool qtl_extension_should_send_if_ecc_enabled(qtl_connection* conn);
int qtl_ec_point_format_send(qtl_connection* conn, qtl_stuffer* out);

int qtl_connection_get_minimum_supported_version(qtl_connection* conn, uint8_t* min_version);

// Single-extension entry points: each sends or receives one record.
int qtl_extensions_client_server_name_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_parse_client_hello_server_name(qtl_connection* conn, qtl_stuffer* in);
int qtl_extensions_client_alpn_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_recv_client_alpn(qtl_connection* conn, qtl_stuffer* in);
int qtl_extensions_client_max_frag_len_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_recv_client_max_frag_len(qtl_connection* conn, qtl_stuffer* in);
int qtl_extensions_client_status_request_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_recv_client_status_request(qtl_connection* conn, qtl_stuffer* in);
int qtl_extensions_client_sct_list_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_recv_client_sct_list(qtl_connection* conn, qtl_stuffer* in);
int qtl_extensions_client_signature_algorithms_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_extensions_client_signature_algorithms_recv(qtl_connection* conn, qtl_stuffer* in);
int qtl_recv_client_renegotiation_info(qtl_connection* conn, qtl_stuffer* in);
int qtl_recv_client_ec_point_formats(qtl_connection* conn, qtl_stuffer* in);
int qtl_recv_client_supported_groups(qtl_connection* conn, qtl_stuffer* in);
int qtl_send_server_renegotiation_info_ext(qtl_connection* conn, qtl_stuffer* out);
int qtl_recv_server_renegotiation_info_ext(qtl_connection* conn, qtl_stuffer* in);
int qtl_server_extensions_status_request_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_recv_server_status_request(qtl_connection* conn, qtl_stuffer* in);
int qtl_extensions_client_supported_versions_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_extensions_client_supported_versions_recv(qtl_connection* conn, qtl_stuffer* in);
int qtl_extensions_server_supported_versions_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_extensions_server_supported_versions_recv(qtl_connection* conn, qtl_stuffer* in);
int qtl_extensions_cookie_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_extensions_cookie_recv(qtl_connection* conn, qtl_stuffer* in);
// Bytes the extension adds to a message, type and length included.
int qtl_extensions_client_supported_versions_size(qtl_connection* conn);
// In a ServerHello this extension takes 6 bytes: 2 for the type, 2 for the length and 2 for the
// chosen version.
int qtl_extensions_server_supported_versions_size(qtl_connection* conn);
// A cookie has its own two-byte length inside the extension, so 16 bytes of cookie make 2 + 2 + 2
// + 16 = 22.
int qtl_extensions_cookie_size(qtl_connection* conn);
int qtl_extensions_client_signature_algorithms_size(qtl_connection* conn);
int qtl_server_ecc_point_format_extension_size(qtl_connection* conn);
int qtl_server_extensions_status_request_send_size(qtl_connection* conn);
// The stapled OCSP response: TLS 1.3 Certificate entry and CertificateStatus body.
int qtl_server_certificate_status_send(qtl_connection* conn, qtl_stuffer* out);
// In both places the response follows a status type byte and a 24-bit length, so 1000 bytes of
// OCSP response take 1004.
int qtl_server_certificate_status_recv(qtl_connection* conn, qtl_stuffer* in);
int qtl_server_renegotiation_info_ext_size(qtl_connection* conn);
// Sends the client's supported_groups, then its ec_point_formats.
int qtl_extensions_client_supported_groups_send(qtl_connection* conn, qtl_stuffer* out);

// key_share: the EC share entry (curve id, u16 size, point) and the bare
// share (u16 size, point), each making the key pair when there is none yet;
// the server's choice among the received shares.
struct qtl_ecc_evp_params;
// With X25519 the entry is 2 + 2 + 32 = 36 bytes and the bare share 34. Since a missing key pair
// is made on the way, params can change during the send.
int qtl_ecdhe_parameters_send(qtl_ecc_evp_params* params, qtl_stuffer* out);
int qtl_ecdhe_send_public_key(qtl_ecc_evp_params* params, qtl_stuffer* out);
// Needs the client's shares, so it comes after they are received and before the server's own share
// is written.
int qtl_extensions_server_key_share_select(qtl_connection* conn);
int qtl_extensions_client_key_share_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_extensions_client_key_share_recv(qtl_connection* conn, qtl_stuffer* in);
int qtl_extensions_server_key_share_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_extensions_server_key_share_recv(qtl_connection* conn, qtl_stuffer* in);
// A ServerHello with an X25519 share needs 2 + 2 + 36 = 40 bytes; a HelloRetryRequest names the
// group without a key, which makes 2 + 2 + 2 = 6.
int qtl_extensions_server_key_share_send_size(qtl_connection* conn);
// The client's list has a two-byte length before its entries, so one X25519 share comes to 2 + 2 +
// 2 + 36 = 42.
int qtl_extensions_client_key_share_size(qtl_connection* conn);

// session_ticket.
int qtl_server_session_ticket_ext_size(qtl_connection* conn);
// An empty body asks for a ticket; a client that wants to resume puts its ticket there instead.
int qtl_extensions_client_session_ticket_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_recv_client_session_ticket_ext(qtl_connection* conn, qtl_stuffer* in);
// The server's reply has an empty body: it announces a ticket, which follows in a NewSessionTicket
// message.
int qtl_send_server_session_ticket_ext(qtl_connection* conn, qtl_stuffer* out);
int qtl_recv_server_session_ticket_ext(qtl_connection* conn, qtl_stuffer* in);

// pre_shared_key: whether the client offers PSKs (also the condition of
// psk_key_exchange_modes and early_data).
bool qtl_client_psk_should_send(qtl_connection* conn);
// QUIC: the connection's own switch, else its configuration's.
bool qtl_connection_is_quic_enabled(const qtl_connection* conn);
int qtl_extensions_client_pq_kem_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_recv_pq_kem_extension(qtl_connection* conn, qtl_stuffer* in);
