// The handshake engine: message ids and state tables, the negotiate loop,
// handshake headers, the transcript hashes and the handshake type flags.
#pragma once

#include <cstdint>

#include "crypto/qtl_hash.h"
#include "stuffer/qtl_stuffer.h"
#include "tls/qtl_handshake_calls.h"
#include "utils/qtl_result.h"

struct qtl_handshake;

enum qtl_message_type {
  CLIENT_HELLO = 0,
  SERVER_HELLO,
  SERVER_CERT,
  SERVER_NEW_SESSION_TICKET,
  SERVER_CERT_STATUS,
  SERVER_KEY,
  SERVER_CERT_REQ,
  SERVER_HELLO_DONE,
  CLIENT_CERT,
  CLIENT_KEY,
  CLIENT_CERT_VERIFY,
  CLIENT_CHANGE_CIPHER_SPEC,
  CLIENT_FINISHED,
  SERVER_CHANGE_CIPHER_SPEC,
  SERVER_FINISHED,
  ENCRYPTED_EXTENSIONS,
  SERVER_CERT_VERIFY,
  HELLO_RETRY_MSG,
  END_OF_EARLY_DATA,
  APPLICATION_DATA,
  QTL_MESSAGE_TYPE_COUNT
};

// Handshake type flags; bits 0x10 to 0x40 mean one thing in TLS 1.2 and
// another in TLS 1.3.
enum {
  INITIAL = 0x00,
  NEGOTIATED = 0x01,
  FULL_HANDSHAKE = 0x02,
  CLIENT_AUTH = 0x04,
  NO_CLIENT_CERT = 0x08,
  TLS12_PERFECT_FORWARD_SECRECY = 0x10,
  OCSP_STATUS = 0x20,
  WITH_SESSION_TICKET = 0x40,
  HELLO_RETRY_REQUEST = 0x10,
  MIDDLEBOX_COMPAT = 0x20,
  WITH_EARLY_DATA = 0x40,
  EARLY_CLIENT_CCS = 0x80,
};

// TLS record content types and handshake message types on the wire.
#define QTL_TLS_CHANGE_CIPHER_SPEC 20
#define QTL_TLS_ALERT 21
#define QTL_TLS_HANDSHAKE 22
#define QTL_TLS_APPLICATION_DATA 23
#define QTL_SSLV2_CLIENT_HELLO 1
#define QTL_TLS_HELLO_REQUEST 0
#define QTL_TLS_CERT_REQ 13
#define QTL_TLS_SERVER_CERT_STATUS 22
#define QTL_TLS_MESSAGE_HASH 254
#define QTL_TLS_HANDSHAKE_HEADER_LENGTH 4
#define QTL_MAXIMUM_HANDSHAKE_MESSAGE_LENGTH 65536
#define QTL_MAX_HANDSHAKE_MESSAGES 32

typedef int (*qtl_handshake_handler)(qtl_connection* conn);

struct qtl_handshake_state_row {
  uint8_t record_type;
  uint8_t message_type;
  char writer;
  // Index 0: the server's handler, 1: the client's.
  qtl_handshake_handler handler[2];
};

extern const char* const message_names[QTL_MESSAGE_TYPE_COUNT];
extern const qtl_handshake_state_row state_machine[QTL_MESSAGE_TYPE_COUNT];
extern const qtl_handshake_state_row tls13_state_machine[QTL_MESSAGE_TYPE_COUNT];
extern const uint32_t (&handshakes)[256][QTL_MAX_HANDSHAKE_MESSAGES];
extern const uint32_t (&tls13_handshakes)[256][QTL_MAX_HANDSHAKE_MESSAGES];

// The tables of the connection's protocol, its current row and the handler
// of a message for the connection's mode.
const qtl_handshake_state_row* qtl_handshake_state_table(const qtl_connection* conn);
const qtl_handshake_state_row* qtl_handshake_current_state(qtl_connection* conn);
qtl_handshake_handler qtl_handshake_state_handler(qtl_connection* conn, uint32_t message);

// The negotiate loop.
int qtl_negotiate(qtl_connection* conn, int* blocked);
qtl_result qtl_negotiate_until_message(qtl_connection* conn, int* blocked, qtl_message_type end_message);
const char* qtl_connection_get_last_message_name(qtl_connection* conn);
qtl_result qtl_handshake_validate(const qtl_handshake* handshake);
int qtl_always_fail_send(qtl_connection* conn);
int qtl_always_fail_recv(qtl_connection* conn);
int qtl_handshake_read_io(qtl_connection* conn);
int qtl_finish_read(qtl_connection* conn);
int qtl_advance_message(qtl_connection* conn);
// A HelloRequest: a client below TLS 1.3 ignores it.
int qtl_client_hello_request_recv(qtl_connection* conn);
// Under unit tests only: replaces the handler of one row for one mode in
// both protocol tables (NULL restores the built-in one).
qtl_result qtl_handshake_set_test_handler(qtl_message_type message, int mode, qtl_handshake_handler handler);

// Handshake headers.
int qtl_handshake_write_header(qtl_stuffer* out, uint8_t message_type);
int qtl_handshake_finish_header(qtl_stuffer* out);
int qtl_handshake_parse_header(qtl_connection* conn, uint8_t* message_type, uint32_t* length);

// Transcript hashes.
struct qtl_handshake_hashes {
  qtl_hash_state md5;
  qtl_hash_state sha1;
  qtl_hash_state sha224;
  qtl_hash_state sha256;
  qtl_hash_state sha384;
  qtl_hash_state sha512;
  qtl_hash_state md5_sha1;
  qtl_hash_state server_hello_copy;
  qtl_hash_state server_finished_copy;
  qtl_hash_state hash_workspace;
};

// The running transcript state of hash algorithm 1 to 7; null for others.
inline qtl_hash_state* qtl_handshake_transcript_state(qtl_handshake_hashes* hashes, qtl_hash_algorithm alg) {
  if (hashes == nullptr || alg < QTL_HASH_MD5 || alg > QTL_HASH_MD5_SHA1) return nullptr;
  return &hashes->md5 + (alg - 1);
}

int qtl_handshake_reset_hash_state(qtl_connection* conn, qtl_hash_algorithm alg);
int qtl_handshake_get_hash_state(qtl_connection* conn, qtl_hash_algorithm alg, qtl_hash_state* hash_state);
bool qtl_handshake_is_hash_required(const qtl_handshake* handshake, qtl_hash_algorithm alg);
int qtl_conn_update_required_handshake_hashes(qtl_connection* conn);
int qtl_conn_update_handshake_hashes(qtl_connection* conn, const qtl_blob* data);
int qtl_tls13_conn_copy_hash(qtl_connection* conn, qtl_hash_state* hash_state);
int qtl_server_hello_retry_recreate_transcript(qtl_connection* conn);

// Handshake type flags and names.
qtl_result qtl_handshake_type_set_flag(qtl_connection* conn, uint32_t flag);
qtl_result qtl_handshake_type_set_tls12_flag(qtl_connection* conn, uint32_t flag);
qtl_result qtl_handshake_type_unset_tls12_flag(qtl_connection* conn, uint32_t flag);
bool qtl_handshake_type_check_tls12_flag(qtl_connection* conn, uint32_t flag);
qtl_result qtl_handshake_type_set_tls13_flag(qtl_connection* conn, uint32_t flag);
bool qtl_handshake_type_check_tls13_flag(qtl_connection* conn, uint32_t flag);
qtl_result qtl_handshake_type_reset(qtl_connection* conn);
const char* qtl_connection_get_handshake_type_name(qtl_connection* conn);
