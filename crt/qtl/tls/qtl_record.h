// The record layer: writing and opening records, sending and receiving
// application data, alerts, KeyUpdate, the key log, post-handshake messages,
// kill, error blinding and shutdown, and the early-data checks of the record
// paths. The calls the handshake makes are declared in qtl_record_calls.h.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>

#include "tls/qtl_record_calls.h"
#include "utils/qtl_blob.h"
#include "utils/qtl_result.h"

// The declarations below pass these types by pointer, so their definitions are not needed here.
struct qtl_connection;
struct qtl_stuffer;
struct qtl_hmac_state;
struct qtl_session_key;
struct qtl_cipher_suite;

#define QTL_TLS_MAX_PAYLOAD 16384
#define QTL_TLS_MAX_RECORD_LEN 17413
// Equals 5 header bytes plus 16640, the ceiling that qtl_tls13_aead_aad_init puts on ciphertext
// and tag together.
#define QTL_TLS13_MAX_RECORD_LEN 16645
// Bounds content, type byte and zero padding together, before the padding is stripped. With a full
// 16384-byte payload, 17 bytes remain for the other two.
#define QTL_TLS13_MAX_INNER_PLAINTEXT 16401
// 8 bytes of sequence number, 1 of content type, 2 of version and 2 of length, in that order.
#define QTL_TLS_AAD_LEN 13
// The additional data has the layout of the record header: type, two version bytes and two length
// bytes.
#define QTL_TLS13_AAD_LEN 5
#define QTL_TLS_SEQUENCE_NUMBER_LEN 8
#define QTL_TLS_RECORD_INPUT_SIZE 16384

#define QTL_TLS_ALERT_WARNING 1
#define QTL_TLS_ALERT_FATAL 2
#define QTL_TLS_ALERT_CLOSE_NOTIFY 0
#define QTL_TLS_ALERT_HANDSHAKE_FAILURE 40
#define QTL_TLS_ALERT_PROTOCOL_VERSION 70
#define QTL_TLS_ALERT_USER_CANCELED 90

#define QTL_TLS_KEY_UPDATE 24
// A 4-byte handshake header followed by the single byte that says whether the peer must update
// too.
#define QTL_KEY_UPDATE_LENGTH 5
#define QTL_KEY_UPDATE_NOT_REQUESTED 0
#define QTL_KEY_UPDATE_REQUESTED 1

// Blinding delay: 10 s plus a random amount below 20 s, in nanoseconds.
#define QTL_BLINDING_MIN_NS 10000000000ULL
#define QTL_BLINDING_RANGE_NS 20000000000ULL

// Size rules.
qtl_result qtl_record_max_write_size(qtl_connection* conn, uint16_t max_fragment_size, uint16_t* max_record_size);
qtl_result qtl_record_min_write_payload_size(qtl_connection* conn, uint16_t* payload_size);
int qtl_record_write_protocol_version(qtl_connection* conn);

// Writing one record; returns the payload bytes taken.
int qtl_record_writev(qtl_connection* conn, uint8_t content_type, const struct iovec* in, int in_count, size_t offs,
                      size_t to_write);

// Reading: headers, the openers, the AADs and the TLS 1.3 inner type.
int qtl_record_header_parse(qtl_connection* conn, uint8_t* content_type, uint16_t* fragment_length);
// Unlike qtl_record_header_parse, this leaves header_in read past its five bytes. The length it
// returns no longer counts the three bytes that were already read with the header.
int qtl_sslv2_record_header_parse(qtl_connection* conn, uint8_t* record_type, uint8_t* client_protocol_version,
                                  uint16_t* fragment_length);
// Expects the five header bytes in header_in and the whole fragment in conn->in. On success
// conn->in holds just the plaintext and in_status is QTL_PLAINTEXT.
int qtl_record_parse(qtl_connection* conn);
// The four openers share one signature so that qtl_record_parse can hand each the same state.
// Sequence numbers are advanced in place, so opening the same record twice does not work.
int qtl_record_parse_aead(const qtl_cipher_suite* suite, qtl_connection* conn, uint8_t content_type,
                          uint16_t encrypted_length, uint8_t* implicit_iv, qtl_hmac_state* mac,
                          uint8_t* sequence_number, qtl_session_key* session_key);
// Writes to implicit_iv: it receives the explicit IV of the record or, up to TLS 1.0, the last
// ciphertext block for the next record.
int qtl_record_parse_cbc(const qtl_cipher_suite* suite, qtl_connection* conn, uint8_t content_type,
                         uint16_t encrypted_length, uint8_t* implicit_iv, qtl_hmac_state* mac,
                         uint8_t* sequence_number, qtl_session_key* session_key);
// Takes just the digest size from mac; the MAC computation itself is left to the cipher's own
// calls.
int qtl_record_parse_composite(const qtl_cipher_suite* suite, qtl_connection* conn, uint8_t content_type,
                               uint16_t encrypted_length, uint8_t* implicit_iv, qtl_hmac_state* mac,
                               uint8_t* sequence_number, qtl_session_key* session_key);
// Uses neither content_type nor implicit_iv; the type reaches the MAC through the stored header.
int qtl_record_parse_stream(const qtl_cipher_suite* suite, qtl_connection* conn, uint8_t content_type,
                            uint16_t encrypted_length, uint8_t* implicit_iv, qtl_hmac_state* mac,
                            uint8_t* sequence_number, qtl_session_key* session_key);
// Run this on decrypted content: it removes the padding and the type byte from the end of the
// stuffer, so a second call would eat into the data.
int qtl_tls13_parse_record_type(qtl_stuffer* stuffer, uint8_t* record_type);
// ad must come with at least 13 bytes of storage, and record_length is the plaintext length
// without the tag.
qtl_result qtl_aead_aad_init(const qtl_connection* conn, const uint8_t* sequence_number, uint8_t content_type,
                             uint16_t record_length, qtl_blob* ad);
// Takes record_length without the tag and adds tag_length itself; adding the tag beforehand would
// count it twice.
qtl_result qtl_tls13_aead_aad_init(uint16_t record_length, uint8_t tag_length, qtl_blob* ad);
// hmac must already have taken in the sequence number and header. Bad MAC and bad padding end in
// the same error.
int qtl_verify_cbc(qtl_connection* conn, qtl_hmac_state* hmac, qtl_blob* decrypted);

// Receiving.
qtl_result qtl_read_in_bytes(qtl_connection* conn, qtl_stuffer* output, uint32_t length);
ssize_t qtl_recv(qtl_connection* conn, void* buf, ssize_t size, int* blocked);
ssize_t qtl_recv_impl(qtl_connection* conn, void* buf, ssize_t size, int* blocked);
uint32_t qtl_peek(qtl_connection* conn);
int qtl_recv_close_notify(qtl_connection* conn, int* blocked);

// Sending.
ssize_t qtl_sendv_with_offset(qtl_connection* conn, const struct iovec* bufs, ssize_t count, ssize_t offs,
                              int* blocked);
ssize_t qtl_sendv_with_offset_impl(qtl_connection* conn, const struct iovec* bufs, ssize_t count, ssize_t offs,
                                   int* blocked);
ssize_t qtl_sendv(qtl_connection* conn, const struct iovec* bufs, ssize_t count, int* blocked);
ssize_t qtl_send(qtl_connection* conn, const void* buf, ssize_t size, int* blocked);

// Post-handshake messages.
int qtl_post_handshake_recv(qtl_connection* conn);

// Alerts.
int qtl_queue_writer_close_alert_warning(qtl_connection* conn);
int qtl_queue_reader_handshake_failure_alert(qtl_connection* conn);

// KeyUpdate and the record limit.
int qtl_key_update_recv(qtl_connection* conn, qtl_stuffer* request);
int qtl_key_update_send(qtl_connection* conn, int* blocked);
int qtl_key_update_write(qtl_blob* out);
int qtl_check_record_limit(qtl_connection* conn, qtl_blob* sequence_number);

// Key log lines for an application-installed callback.
qtl_result qtl_key_log_tls13_secret(qtl_connection* conn, const qtl_blob* secret, int secret_type);
qtl_result qtl_key_log_tls12_secret(qtl_connection* conn);
qtl_result qtl_key_log_hex_encode(qtl_stuffer* output, const uint8_t* bytes, uint32_t len);

// Kill, error blinding and shutdown.
int qtl_connection_set_blinding(qtl_connection* conn, int blinding);
int qtl_connection_kill(qtl_connection* conn);
uint64_t qtl_connection_get_delay(qtl_connection* conn);
int qtl_shutdown(qtl_connection* conn, int* blocked);

// Early data as the record paths see it, and its size queries.
bool qtl_early_data_is_trial_decryption_allowed(qtl_connection* conn, uint8_t record_type);
qtl_result qtl_early_data_validate_send(qtl_connection* conn, uint32_t bytes_to_send);
int qtl_early_data_get_server_max_size(qtl_connection* conn, uint32_t* max_early_data_size);
int qtl_connection_set_server_max_early_data_size(qtl_connection* conn, uint32_t max_early_data_size);
int qtl_connection_get_max_early_data_size(qtl_connection* conn, uint32_t* max_early_data_size);
int qtl_connection_get_remaining_early_data_size(qtl_connection* conn, uint32_t* allowed_early_data_size);
