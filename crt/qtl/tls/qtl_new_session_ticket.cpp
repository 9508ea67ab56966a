/*
 * Issues and accepts session tickets for TLS 1.2 and TLS 1.3. A server encrypts its session state
 * into a ticket and sends it with a lifetime; a client stores the ticket on the connection and
 * then offers the serialized session to the application's callback. In TLS 1.3 both sides also
 * derive a secret for each ticket from the resumption master secret and the ticket's nonce, so
 * those keys must exist first. The server's nonce is the connection's count of tickets sent, which
 * rises only once a ticket is complete.
 */
#include "tls/qtl_new_session_ticket.h"

#include <algorithm>

#include "tls/qtl_connection.h"
#include "tls/qtl_extension_list.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_random.h"

namespace {

constexpr int32_t kNewTicket = 2;
constexpr uint64_t kOneSecondNs = 1000000000ULL;
constexpr uint8_t kNewSessionTicket = 4;

bool TicketsOn(const qtl_connection* conn) { return conn->config != nullptr && conn->config->session_tickets_enabled; }

// Seconds a ticket key can decrypt: the encrypt-decrypt and the decrypt-only
// periods together.
uint64_t KeyLifetimeSeconds(const qtl_config* config) {
  // The periods are added before dividing, so their fractions count together: 1.6 s and 0.6 s give
  // 2, not 1.
  return (config->ticket_encrypt_decrypt_lifetime_ns + config->ticket_decrypt_lifetime_ns) / kOneSecondNs;
}

// Hands the serialized session to the application's session-ticket callback.
int CallTicketCallback(qtl_connection* conn) {
  qtl_config* config = conn->config;
  // Without a callback the ticket is still kept on the connection.
  if (config->session_ticket_cb == nullptr) return 0;
  const int length = qtl_connection_get_session_length(conn);
  QTL_ENSURE(length >= 0, QTL_ERR_SAFETY);
  qtl_blob session{};
  QTL_TRY(qtl_alloc(&session, static_cast<uint32_t>(length)));
  int rc = qtl_connection_get_session(conn, session.data, session.size);
  if (rc >= 0) {
    qtl_session_ticket ticket{};
    // The ticket shares the buffer freed below, so the callback must copy whatever it wants to
    // keep.
    ticket.ticket_data = session;
    ticket.session_lifetime = conn->ticket_lifetime_hint;
    rc = config->session_ticket_cb(conn, config->session_ticket_ctx, &ticket);
    // A negative result from the application aborts the handler as cancelled, while a failed
    // serialization keeps its own error.
    if (rc < 0) QTL_RAISE(QTL_ERR_CANCELLED);
  }
  QTL_TRY(qtl_free(&session));
  return rc < 0 ? -1 : 0;
}

}  // namespace

int qtl_server_nst_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  qtl_stuffer* out = &conn->handshake.io;
  if (!conn->config->session_tickets_enabled) {
    // A zero lifetime and a zero length form an empty ticket, which the client side takes as no
    // ticket at all.
    QTL_TRY(qtl_stuffer_write_uint32(out, 0));
    return qtl_stuffer_write_uint16(out, 0);
  }
  QTL_ENSURE(conn->session_ticket_status == kNewTicket, QTL_ERR_SENDING_NST);
  // A hint beyond u32 seconds is capped rather than wrapped to a short one.
  const uint64_t hint = KeyLifetimeSeconds(conn->config);
  QTL_TRY(qtl_stuffer_write_uint32(out, static_cast<uint32_t>(std::min<uint64_t>(hint, UINT32_MAX))));
  // The size is written ahead of the ticket, so qtl_encrypt_session_ticket has to produce exactly
  // this many bytes.
  QTL_TRY(qtl_stuffer_write_uint16(out, QTL_TLS12_TICKET_SIZE_IN_BYTES));
  QTL_TRY(qtl_encrypt_session_ticket(conn, out));
  // The count is a u16: it stops rather than wraps to 0.
  QTL_ENSURE(conn->tickets_sent < UINT16_MAX, QTL_ERR_INTEGER_OVERFLOW);
  conn->tickets_sent++;
  return 0;
}

int qtl_server_nst_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  qtl_stuffer* in = &conn->handshake.io;
  QTL_TRY(qtl_stuffer_read_uint32(in, &conn->ticket_lifetime_hint));
  uint16_t length = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &length));
  // An empty ticket leaves an earlier client_ticket in place and does not call the application.
  if (length == 0) return 0;
  QTL_TRY(qtl_realloc(&conn->client_ticket, length));
  QTL_TRY(qtl_stuffer_read_bytes(in, conn->client_ticket.data, length));
  return CallTicketCallback(conn);
}

int qtl_generate_session_secret(qtl_connection* conn, const qtl_blob* nonce, qtl_blob* output) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(nonce);
  QTL_ENSURE_REF(output);
  qtl_tls13_keys keys{};
  int rc = qtl_tls13_keys_from_conn(&keys, conn);
  if (rc == 0) rc = qtl_realloc(output, keys.size);
  if (rc == 0) {
    qtl_blob resumption{};
    // Only as many bytes of the stored secret as the hash produces are used.
    rc = qtl_blob_init(&resumption, conn->resumption_master_secret, keys.size);
    if (rc == 0 && qtl_result_is_error(qtl_tls13_derive_session_ticket_secret(&keys, &resumption, nonce, output))) {
      rc = -1;
    }
  }
  // Reached on failure as well, so the key state is released on each path.
  qtl_tls13_keys_free(&keys);
  return rc;
}

qtl_result qtl_tls13_server_nst_write(qtl_connection* conn, qtl_stuffer* output) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(conn->config);
  QTL_ENSURE_REF_RES(output);
  const qtl_config* config = conn->config;
  // The count is the next ticket's nonce; the last u16 value cannot be used.
  QTL_ENSURE_RES(conn->tickets_sent < UINT16_MAX, QTL_ERR_INTEGER_OVERFLOW);

  QTL_TRY_RES(qtl_stuffer_write_uint8(output, kNewSessionTicket));
  qtl_stuffer_reservation length{};
  // The body length is not known yet; the reserved three bytes are filled in at the end.
  QTL_TRY_RES(qtl_stuffer_reserve_uint24(output, &length));

  // The ticket lives no longer than the session state, one week or the key that decrypts it. With
  // limits of 54000, 604800 and 50000 seconds it gets 50000. The week also makes the cast to 32
  // bits lossless.
  uint64_t lifetime = std::min<uint64_t>(config->session_state_lifetime_ns / kOneSecondNs, QTL_ONE_WEEK_IN_SEC);
  lifetime = std::min(lifetime, KeyLifetimeSeconds(config));
  QTL_TRY_RES(qtl_stuffer_write_uint32(output, static_cast<uint32_t>(lifetime)));

  uint8_t age_add[4] = {0};
  qtl_blob age_add_blob{};
  QTL_TRY_RES(qtl_blob_init(&age_add_blob, age_add, sizeof(age_add)));
  QTL_TRY_RES(qtl_get_private_random_data(&age_add_blob));
  // Kept on the connection as the same big-endian number that goes on the wire: bytes 1, 2, 3, 4
  // give 0x01020304.
  conn->ticket_age_add = static_cast<uint32_t>(age_add[0]) << 24 | static_cast<uint32_t>(age_add[1]) << 16 |
                         static_cast<uint32_t>(age_add[2]) << 8 | age_add[3];
  QTL_TRY_RES(qtl_stuffer_write_uint32(output, conn->ticket_age_add));

  // Big-endian count: ticket number 258 has the nonce bytes 1 and 2. No two tickets of a
  // connection share a nonce, hence none share a secret.
  uint8_t nonce_bytes[2] = {static_cast<uint8_t>(conn->tickets_sent >> 8), static_cast<uint8_t>(conn->tickets_sent)};
  qtl_blob nonce{};
  QTL_TRY_RES(qtl_blob_init(&nonce, nonce_bytes, sizeof(nonce_bytes)));
  QTL_TRY_RES(qtl_stuffer_write_uint8(output, sizeof(nonce_bytes)));
  QTL_TRY_RES(qtl_stuffer_write(output, &nonce));
  // Stays ahead of the encryption, which takes its input from the connection.
  QTL_TRY_RES(qtl_generate_session_secret(conn, &nonce, &conn->session_secret));

  qtl_stuffer_reservation ticket_length{};
  QTL_TRY_RES(qtl_stuffer_reserve_uint16(output, &ticket_length));
  QTL_TRY_RES(qtl_encrypt_session_ticket(conn, output));
  QTL_TRY_RES(qtl_stuffer_write_vector_size(&ticket_length));

  QTL_TRY_RES(qtl_extension_list_send(QTL_EXTENSION_LIST_NST, conn, output));
  QTL_TRY_RES(qtl_stuffer_write_vector_size(&length));
  // Last on purpose: a ticket that failed midway leaves the count, and with it the nonce, to the
  // next attempt.
  conn->tickets_sent++;
  return QTL_RESULT_OK;
}

int qtl_tls13_server_nst_send(qtl_connection* conn, int* blocked) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(blocked);
  if (conn->mode != QTL_SERVER || conn->actual_protocol_version < QTL_TLS13 || !TicketsOn(conn)) return 0;
  qtl_stuffer* io = &conn->handshake.io;
  // Nothing is left to send, so the handshake buffer's memory is released.
  if (conn->tickets_sent == conn->tickets_to_send) return qtl_stuffer_resize(io, 0);
  // A key whose keying material runs out must not be extended by tickets.
  if (qtl_result_is_error(qtl_psk_validate_keying_material(conn))) {
    // Lowering the target ends ticket sending for later calls too, unless more are requested.
    conn->tickets_to_send = conn->tickets_sent;
    return 0;
  }
  QTL_ENSURE(conn->tickets_to_send > conn->tickets_sent, QTL_ERR_INTEGER_OVERFLOW);

  uint32_t state_size = 0;
  QTL_TRY(qtl_connection_get_session_state_size(conn, &state_size));
  // Room for the state plus the fixed overhead: a state of 200 bytes needs 279.
  const uint32_t needed = state_size + QTL_TLS13_NST_RESERVED_SIZE;
  if (io->blob.size < needed) QTL_TRY(qtl_stuffer_resize(io, needed));

  while (conn->tickets_sent < conn->tickets_to_send) {
    // A ticket that cannot be built is skipped, not reported.
    if (qtl_result_is_error(qtl_tls13_server_nst_write(conn, io))) break;
    // Takes the whole message out of the buffer, which held nothing else unread.
    const uint32_t n = qtl_stuffer_data_available(io);
    uint8_t* bytes = static_cast<uint8_t*>(qtl_stuffer_raw_read(io, n));
    QTL_ENSURE_REF(bytes);
    qtl_blob message{};
    QTL_TRY(qtl_blob_init(&message, bytes, n));
    QTL_TRY(qtl_record_write(conn, QTL_TLS_HANDSHAKE, &message));
    // If the flush blocks, this returns with the ticket already counted, so the next call goes on
    // with the following one.
    QTL_TRY(qtl_flush(conn, blocked));
    QTL_TRY(qtl_stuffer_wipe(io));
  }
  return qtl_stuffer_resize(io, 0);
}

int qtl_tls13_server_nst_recv(qtl_connection* conn, qtl_stuffer* input) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(input);
  QTL_ENSURE_REF(conn->config);
  QTL_ENSURE(conn->actual_protocol_version >= QTL_TLS13 && conn->mode == QTL_CLIENT, QTL_ERR_BAD_MESSAGE);
  if (!conn->config->session_tickets_enabled) return 0;

  uint32_t lifetime = 0;
  QTL_TRY(qtl_stuffer_read_uint32(input, &lifetime));
  QTL_ENSURE(lifetime <= QTL_ONE_WEEK_IN_SEC, QTL_ERR_BAD_MESSAGE);
  // A zero lifetime means the ticket is not to be used; it is dropped before any connection state
  // changes.
  if (lifetime == 0) return 0;
  conn->ticket_lifetime_hint = lifetime;

  QTL_TRY(qtl_stuffer_read_uint32(input, &conn->ticket_age_add));
  uint8_t nonce_length = 0;
  QTL_TRY(qtl_stuffer_read_uint8(input, &nonce_length));
  uint8_t* nonce_bytes = static_cast<uint8_t*>(qtl_stuffer_raw_read(input, nonce_length));
  // An empty nonce is valid, and its read may yield a null pointer.
  QTL_ENSURE(nonce_bytes != nullptr || nonce_length == 0, QTL_ERR_NULL);
  qtl_blob nonce{};
  QTL_TRY(qtl_blob_init(&nonce, nonce_bytes, nonce_length));
  QTL_TRY(qtl_generate_session_secret(conn, &nonce, &conn->session_secret));

  uint16_t ticket_length = 0;
  QTL_TRY(qtl_stuffer_read_uint16(input, &ticket_length));
  QTL_ENSURE(ticket_length > 0, QTL_ERR_SAFETY);
  QTL_ENSURE(qtl_stuffer_data_available(input) >= ticket_length, QTL_ERR_STUFFER_OUT_OF_DATA);
  QTL_TRY(qtl_realloc(&conn->client_ticket, ticket_length));
  QTL_TRY(qtl_stuffer_read_bytes(input, conn->client_ticket.data, ticket_length));
  // Extensions are processed before the callback, so the session it receives reflects the complete
  // message.
  QTL_TRY(qtl_extension_list_recv(QTL_EXTENSION_LIST_NST, conn, input));
  return CallTicketCallback(conn);
}
