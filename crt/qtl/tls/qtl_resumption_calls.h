// The calls of session resumption, pre-shared keys and early data that the
// NewSessionTicket messages and the PSK and early_data extensions make. The
// resumption code defines them; this header is the one place they are
// declared. The offered-PSK cursor is defined with the PSK extensions.
#pragma once

#include <cstdint>

#include "stuffer/qtl_stuffer.h"
#include "utils/qtl_blob.h"
#include "utils/qtl_result.h"

struct qtl_connection;
struct qtl_psk;

// What the session-ticket callback receives: the serialized session and its
// lifetime in seconds.
struct qtl_session_ticket {
  qtl_blob ticket_data;
  uint32_t session_lifetime;
};

// The server's cursor over the identities of a received pre_shared_key
// extension (each entry: u16 identity length, identity, u32 obfuscated age).
struct qtl_offered_psk_list {
  qtl_connection* conn;
  qtl_stuffer wire_data;
  uint16_t wire_index;
};

// One offered identity; the identity points into the received message.
struct qtl_offered_psk {
  qtl_blob identity;
  uint16_t wire_index;
  uint32_t obfuscated_ticket_age;
};

bool qtl_offered_psk_list_has_next(qtl_offered_psk_list* list);
// Reads one entry, failing with the reason of the step that failed.
int qtl_offered_psk_list_read_next(qtl_offered_psk_list* list, qtl_offered_psk* psk);
// The next entry; a malformed one is a bad message.
int qtl_offered_psk_list_next(qtl_offered_psk_list* list, qtl_offered_psk* psk);
int qtl_offered_psk_list_reread(qtl_offered_psk_list* list);
// Chooses the connection's PSK matching the offered one (decrypting it as a
// ticket first when it is one); NULL clears the choice. 0 when chosen.
int qtl_offered_psk_list_choose_psk(qtl_offered_psk_list* list, qtl_offered_psk* psk);
int qtl_psk_verify_binder(qtl_connection* conn, qtl_psk* psk, const qtl_blob* partial_client_hello,
                          qtl_blob* binder_to_verify);
// Writes the binders of the pre_shared_key extension once the whole
// ClientHello is in the handshake buffer.
qtl_result qtl_finish_psk_extension(qtl_connection* conn);
qtl_result qtl_psk_validate_keying_material(qtl_connection* conn);

// Seals the session state into a ticket written to the output.
int qtl_encrypt_session_ticket(qtl_connection* conn, qtl_stuffer* to);
// The serialized session: its length, and the bytes written (or -1).
int qtl_connection_get_session_length(qtl_connection* conn);
int qtl_connection_get_session(qtl_connection* conn, uint8_t* session, size_t max_length);
int qtl_connection_get_session_state_size(qtl_connection* conn, uint32_t* state_size);

// Early data: the checked state change and whether the chosen PSK allows
// the early data the client sent.
int qtl_connection_set_early_data_state(qtl_connection* conn, uint8_t state);
bool qtl_early_data_is_valid_for_connection(qtl_connection* conn);
