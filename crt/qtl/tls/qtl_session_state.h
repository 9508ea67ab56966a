// Serialized session state (the TLS 1.2 and TLS 1.3 forms), the choice of
// the ticket key to encrypt with, and the TLS 1.3 ticket counts.
#pragma once

#include <cstdint>

#include "stuffer/qtl_stuffer.h"
#include "tls/qtl_config.h"
#include "utils/qtl_blob.h"
#include "utils/qtl_result.h"

struct qtl_connection;
struct qtl_session_ticket;
struct qtl_ticket_key;

enum { QTL_SERIALIZED_FORMAT_TLS12 = 1, QTL_SERIALIZED_FORMAT_TLS13 = 2 };
#define QTL_TLS12_STATE_SIZE 61
#define QTL_TLS13_MAX_TICKET_AGE_SEC 604800ull

qtl_result qtl_serialize_resumption_state(qtl_connection* conn, qtl_stuffer* out);
// psk_identity: the ticket, for a TLS 1.3 state; null allows TLS 1.2 only.
qtl_result qtl_deserialize_resumption_state(qtl_connection* conn, const qtl_blob* psk_identity, qtl_stuffer* in);
qtl_result qtl_tls12_deserialize_resumption_state(qtl_connection* conn, qtl_stuffer* in);
qtl_result qtl_tls12_client_deserialize_session_state(qtl_connection* conn, qtl_stuffer* in);

// Ticket keys for encryption: the index of the key a weighted draw picks
// among the candidates (indexes into the configuration's key set), and the
// key to seal a new ticket with.
int qtl_compute_weight_of_encrypt_decrypt_keys(qtl_config* config, const uint8_t* key_indexes, uint8_t count,
                                               uint64_t now);
qtl_ticket_key* qtl_get_ticket_encrypt_decrypt_key(qtl_config* config);

// The server's session-ID cache (TLS 1.2): 105-byte entries sealed like a
// ticket, under the connection's session id.
int qtl_encrypt_session_cache(qtl_connection* conn, qtl_stuffer* to);
int qtl_decrypt_session_cache(qtl_connection* conn, qtl_stuffer* from);
qtl_result qtl_store_to_cache(qtl_connection* conn);

// TLS 1.3 tickets.
int qtl_config_set_initial_ticket_count(qtl_config* config, uint8_t count);
// A client hands every ticket it receives, as a ready-to-save session blob,
// to the callback.
int qtl_config_set_session_ticket_cb(qtl_config* config, qtl_session_ticket_fn callback, void* ctx);
int qtl_connection_add_new_tickets_to_send(qtl_connection* conn, uint8_t count);
int qtl_connection_get_tickets_sent(qtl_connection* conn, uint16_t* count);
int qtl_connection_set_server_keying_material_lifetime(qtl_connection* conn, uint32_t lifetime_in_secs);
int qtl_connection_is_session_resumed(qtl_connection* conn);
// The received ticket's lifetime hint in seconds, or -1.
int qtl_connection_get_session_ticket_lifetime_hint(qtl_connection* conn);
int qtl_connection_is_ocsp_stapled(qtl_connection* conn);
int qtl_session_ticket_get_data_len(qtl_session_ticket* ticket, size_t* data_len);
int qtl_session_ticket_get_data(qtl_session_ticket* ticket, size_t max_data_len, uint8_t* data);
int qtl_session_ticket_get_lifetime(qtl_session_ticket* ticket, uint32_t* session_lifetime);

// The client restores a session blob saved from qtl_connection_get_session.
int qtl_connection_set_session(qtl_connection* conn, const uint8_t* session, size_t length);
