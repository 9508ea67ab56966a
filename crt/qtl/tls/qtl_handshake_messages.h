// The handlers of the certificate, key-exchange, CertificateVerify,
// ChangeCipherSpec and Finished messages, and the per-method key-exchange
// steps behind qtl_kex.
#pragma once

#include <cstdint>

#include "crypto/qtl_ecc_evp.h"
#include "utils/qtl_blob.h"

// Pointers to these three types are all this header needs, so forward declarations do. The
// key-exchange structs below hold their members by value and need the full definitions that the
// includes bring in.
struct qtl_connection;
struct qtl_stuffer;
struct qtl_signature_scheme;

// TLS 1.3 CertificateVerify.
extern const uint8_t QTL_CERT_VERIFY_PREFIX[64];
// TLS 1.3 signs the 64 prefix bytes, then the 33-character context string with its zero separator,
// 34 bytes together, then the transcript hash. With a 32-byte hash that makes 64 + 34 + 32 = 130
// bytes.
extern const uint8_t QTL_SERVER_CERT_VERIFY_CONTEXT[34];
// Both contexts have the same length but different text, so a signature made by one side does not
// verify as the other side's.
extern const uint8_t QTL_CLIENT_CERT_VERIFY_CONTEXT[34];
int qtl_tls13_cert_verify_send(qtl_connection* conn);
int qtl_tls13_cert_verify_recv(qtl_connection* conn);
// Signer: 0 the server, 1 the client.
int qtl_tls13_generate_unsigned_cert_verify_content(qtl_connection* conn, qtl_stuffer* unsigned_content, int signer);
int qtl_tls13_write_cert_verify_signature(qtl_connection* conn, const qtl_signature_scheme* scheme);
int qtl_tls13_write_signature(qtl_connection* conn, qtl_blob* signature);
int qtl_tls13_cert_read_and_verify_signature(qtl_connection* conn, const qtl_signature_scheme* scheme);

// Server Certificate, CertificateStatus, ServerHelloDone.
int qtl_server_cert_send(qtl_connection* conn);
int qtl_server_cert_recv(qtl_connection* conn);
int qtl_server_status_send(qtl_connection* conn);
int qtl_server_status_recv(qtl_connection* conn);
int qtl_server_done_send(qtl_connection* conn);
int qtl_server_done_recv(qtl_connection* conn);

// CertificateRequest, client Certificate, TLS 1.2 CertificateVerify.
extern const uint8_t qtl_cert_type_preference_list[2];
// One entry longer than the list above. The bounds are part of the extern types, so sizeof gives
// the right count in a file that sees only this header.
extern const uint8_t qtl_cert_type_preference_list_legacy_dss[3];
int qtl_cert_req_send(qtl_connection* conn);
int qtl_tls13_cert_req_send(qtl_connection* conn);
int qtl_cert_req_recv(qtl_connection* conn);
int qtl_tls13_cert_req_recv(qtl_connection* conn);
int qtl_client_cert_send(qtl_connection* conn);
int qtl_client_cert_recv(qtl_connection* conn);
int qtl_client_cert_verify_send(qtl_connection* conn);
// Takes the signature as an argument, so this step can run after the signing has ended, apart from
// the call that started it.
int qtl_client_cert_verify_send_complete(qtl_connection* conn, qtl_blob* signature);
int qtl_client_cert_verify_recv(qtl_connection* conn);

// ServerKeyExchange: what a client read before the signature was checked.
struct qtl_dhe_raw_server_points {
  qtl_blob p;
  qtl_blob g;
  qtl_blob Ys;
};
struct qtl_kem_raw_server_params {
  qtl_blob kem_name;
  qtl_blob raw_public_key;
};
// A struct and not a union, so one read can fill more than one member, as a method that combines
// two exchanges needs.
struct qtl_kex_raw_server_data {
  qtl_ecdhe_raw_server_params ecdhe_data;
  qtl_dhe_raw_server_points dhe_data;
  qtl_kem_raw_server_params kem_data;
};

int qtl_server_key_send(qtl_connection* conn);
int qtl_server_key_send_write_signature(qtl_connection* conn, qtl_blob* signature);
int qtl_server_key_recv(qtl_connection* conn);
// The send steps share one signature, so a single function pointer type can stand for whichever
// method the suite uses. A change to one signature has to be made to all of them.
int qtl_ecdhe_server_key_send(qtl_connection* conn, qtl_blob* data_to_sign);
int qtl_dhe_server_key_send(qtl_connection* conn, qtl_blob* data_to_sign);
int qtl_kem_server_key_send(qtl_connection* conn, qtl_blob* data_to_sign);
int qtl_hybrid_server_key_send(qtl_connection* conn, qtl_blob* data_to_sign);
// The read steps get data_to_verify for the signature check and raw for the fields that are parsed
// later.
int qtl_ecdhe_server_key_recv_read_data(qtl_connection* conn, qtl_blob* data_to_verify, qtl_kex_raw_server_data* raw);
int qtl_dhe_server_key_recv_read_data(qtl_connection* conn, qtl_blob* data_to_verify, qtl_kex_raw_server_data* raw);
int qtl_kem_server_key_recv_read_data(qtl_connection* conn, qtl_blob* data_to_verify, qtl_kex_raw_server_data* raw);
int qtl_hybrid_server_key_recv_read_data(qtl_connection* conn, qtl_blob* data_to_verify, qtl_kex_raw_server_data* raw);
// The parse steps get no message bytes except through raw, so they must be given the struct that
// the matching read step filled. Keeping them apart from the read lets the signature check come in
// between.
int qtl_ecdhe_server_key_recv_parse_data(qtl_connection* conn, qtl_kex_raw_server_data* raw);
int qtl_dhe_server_key_recv_parse_data(qtl_connection* conn, qtl_kex_raw_server_data* raw);
int qtl_kem_server_key_recv_parse_data(qtl_connection* conn, qtl_kex_raw_server_data* raw);
int qtl_hybrid_server_key_recv_parse_data(qtl_connection* conn, qtl_kex_raw_server_data* raw);

// ClientKeyExchange.
int qtl_client_key_send(qtl_connection* conn);
int qtl_client_key_recv(qtl_connection* conn);
int qtl_rsa_client_key_send(qtl_connection* conn, qtl_blob* shared_key);
int qtl_rsa_client_key_recv(qtl_connection* conn, qtl_blob* shared_key);
// A failed decryption comes in as a flag and not as an error return, so the handshake can still
// reach this step. TLS wants a server to go on with a random premaster secret then, so that the
// failure shows only at the Finished message.
int qtl_rsa_client_key_recv_complete(qtl_connection* conn, bool rsa_failed, qtl_blob* decrypted);
int qtl_dhe_client_key_send(qtl_connection* conn, qtl_blob* shared_key);
int qtl_dhe_client_key_recv(qtl_connection* conn, qtl_blob* shared_key);
int qtl_ecdhe_client_key_send(qtl_connection* conn, qtl_blob* shared_key);
int qtl_ecdhe_client_key_recv(qtl_connection* conn, qtl_blob* shared_key);
int qtl_kem_client_key_send(qtl_connection* conn, qtl_blob* shared_key);
int qtl_kem_client_key_recv(qtl_connection* conn, qtl_blob* shared_key);
int qtl_hybrid_client_key_send(qtl_connection* conn, qtl_blob* shared_key);
int qtl_hybrid_client_key_recv(qtl_connection* conn, qtl_blob* shared_key);

// ChangeCipherSpec and Finished.
int qtl_ccs_send(qtl_connection* conn);
int qtl_client_ccs_recv(qtl_connection* conn);
int qtl_server_ccs_recv(qtl_connection* conn);
int qtl_basic_ccs_recv(qtl_connection* conn);
// Finished covers the transcript so far, so whichever side sends second also covers the first
// one's Finished. In TLS 1.2 the client goes first in a full handshake and the server in a resumed
// one.
int qtl_client_finished_send(qtl_connection* conn);
int qtl_client_finished_recv(qtl_connection* conn);
int qtl_server_finished_send(qtl_connection* conn);
int qtl_server_finished_recv(qtl_connection* conn);
// TLS 1.3 has its own handlers because its verify data is an HMAC as long as the suite's hash, 32
// or 48 bytes, where TLS 1.2 normally sends 12 bytes from the PRF. The server's Finished comes
// first here.
int qtl_tls13_client_finished_send(qtl_connection* conn);
int qtl_tls13_client_finished_recv(qtl_connection* conn);
int qtl_tls13_server_finished_send(qtl_connection* conn);
int qtl_tls13_server_finished_recv(qtl_connection* conn);
