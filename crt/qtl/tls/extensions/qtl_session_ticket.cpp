// session_ticket (TLS 1.2): the client's ticket or an empty request, and the
// server's promise of a new ticket.
#include "stuffer/qtl_stuffer.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake_type_selection.h"
#include "utils/qtl_result.h"

namespace {

// Ticket status: 1 decrypt the client's ticket, 2 issue a new one.
constexpr int32_t kDecryptTicket = 1;
constexpr int32_t kNewTicket = 2;

// A connection without a configuration counts as having tickets off, so callers may use
// conn->config once this has returned true.
bool TicketsOn(const qtl_connection* conn) { return conn->config != nullptr && conn->config->session_tickets_enabled; }

// Not while the ClientHello carries pre_shared_key (after a retry that may
// leave out every PSK, the ticket extension is sent again).
bool qtl_client_session_ticket_should_send(qtl_connection* conn) {
  return TicketsOn(conn) && !qtl_client_psk_should_send(conn);
}

int qtl_client_session_ticket_send(qtl_connection* conn, qtl_stuffer* out) {
  // An empty body is a valid message here: it tells the server that the client has no ticket but
  // would take one.
  if (conn->client_ticket.size == 0) return 0;
  return qtl_stuffer_write(out, &conn->client_ticket);
}

int qtl_client_session_ticket_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  // Tickets in this extension belong to TLS 1.2 and below. The test reads actual_protocol_version,
  // so the version must be settled before this runs; otherwise the ticket is judged against a
  // stale value.
  if (!TicketsOn(conn) || conn->actual_protocol_version >= QTL_TLS13) return 0;
  // With client authentication on, the extension is ignored: no ticket is decrypted and no new one
  // is promised.
  if (qtl_connection_is_client_auth_enabled(conn) > 0) return 0;
  const uint32_t size = qtl_stuffer_data_available(in);
  // The exact size is the only test made here of whether the body can be a ticket; its content is
  // judged when it is decrypted.
  if (size == QTL_TLS12_TICKET_SIZE_IN_BYTES) {
    // Wiped first, so that the stuffer holds this ticket alone and no bytes from an earlier
    // ClientHello.
    QTL_TRY(qtl_stuffer_wipe(&conn->client_ticket_to_decrypt));
    QTL_TRY(qtl_stuffer_copy(in, &conn->client_ticket_to_decrypt, size));
    conn->session_ticket_status = kDecryptTicket;
    return 0;
  }
  // Reached for a body of any other size, including the empty request. Without a usable ticket key
  // the status stays unchanged, so qtl_session_ticket_should_send makes no promise on account of
  // this message.
  if (qtl_config_is_encrypt_decrypt_key_available(conn->config) == 1) conn->session_ticket_status = kNewTicket;
  return 0;
}

bool qtl_session_ticket_should_send(qtl_connection* conn) {
  return TicketsOn(conn) && conn->session_ticket_status == kNewTicket &&
         qtl_connection_get_protocol_version(conn) < QTL_TLS13;
}

// The server's extension has no body to read; its presence alone tells the client that a new
// ticket will follow.
int qtl_session_ticket_recv(qtl_connection* conn, qtl_stuffer*) {
  conn->session_ticket_status = kNewTicket;
  return 0;
}

}  // namespace

const qtl_extension_type qtl_client_session_ticket_extension = {
    35, 0, 0, qtl_client_session_ticket_send, qtl_client_session_ticket_recv, qtl_client_session_ticket_should_send,
    qtl_extension_noop_if_missing};
const qtl_extension_type qtl_server_session_ticket_extension = {
    35, 1, 0, qtl_extension_send_noop, qtl_session_ticket_recv, qtl_session_ticket_should_send,
    qtl_extension_noop_if_missing};

// The size is the bare header, two bytes of type and two of length, because the promise has an
// empty body. It uses the same test as the send, so that the two agree.
int qtl_server_session_ticket_ext_size(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return qtl_session_ticket_should_send(conn) ? 4 : 0;
}
int qtl_extensions_client_session_ticket_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_client_session_ticket_extension, conn, out);
}
int qtl_recv_client_session_ticket_ext(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_session_ticket_extension, conn, in);
}
int qtl_send_server_session_ticket_ext(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_server_session_ticket_extension, conn, out);
}
int qtl_recv_server_session_ticket_ext(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_server_session_ticket_extension, conn, in);
}
