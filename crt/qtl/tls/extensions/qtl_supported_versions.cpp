// supported_versions and cookie.
#include "stuffer/qtl_stuffer.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_security_policies.h"
#include "utils/qtl_result.h"

// The lower bound comes from the security policy. min_version is written only on success, so
// callers must not read it after an error.
int qtl_connection_get_minimum_supported_version(qtl_connection* conn, uint8_t* min_version) {
  QTL_ENSURE_REF(min_version);
  const qtl_security_policy* policy = nullptr;
  QTL_TRY(qtl_connection_get_security_policy(conn, &policy));
  QTL_ENSURE_REF(policy);
  *min_version = policy->minimum_protocol_version;
  return 0;
}

namespace {

int qtl_client_supported_versions_send(qtl_connection* conn, qtl_stuffer* out) {
  uint8_t minimum = 0;
  QTL_TRY(qtl_connection_get_minimum_supported_version(conn, &minimum));
  const uint8_t highest = conn->client_protocol_version;
  // Keeps the count below positive. It also means that a client whose highest version is under the
  // policy's minimum fails here and sends no empty list.
  QTL_ENSURE(highest >= minimum, QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED);
  // One length byte, then two bytes per version. With highest 34 and minimum 32 this writes 6,
  // followed by 3,4 then 3,3 then 3,2.
  QTL_TRY(qtl_stuffer_write_uint8(out, static_cast<uint8_t>((highest - minimum + 1) * 2)));
  // Runs from the highest version down, so the client's preferred version comes first. The counter
  // is an int and can step below the minimum without wrapping.
  for (int v = highest; v >= minimum; --v) {
    QTL_TRY(qtl_stuffer_write_uint8(out, static_cast<uint8_t>(v / 10)));
    QTL_TRY(qtl_stuffer_write_uint8(out, static_cast<uint8_t>(v % 10)));
  }
  return 0;
}

// Server side: works out the client's highest version and the one to use, both from the list. The
// two fields are reset before the loop, so a failure leaves them changed.
int ClientParse(qtl_connection* conn, qtl_stuffer* in) {
  const uint8_t highest = conn->server_protocol_version;
  uint8_t minimum = 0;
  QTL_TRY(qtl_connection_get_minimum_supported_version(conn, &minimum));
  uint8_t length = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &length));
  // The list must fill the rest of the extension exactly, and an even length lets the loop read
  // whole pairs.
  QTL_ENSURE(length == qtl_stuffer_data_available(in) && length % 2 == 0, QTL_ERR_BAD_MESSAGE);
  // Both maxima start from the unknown version; the comparisons in the loop rely on its ranking
  // below 30, the lowest value a pair can give.
  conn->client_protocol_version = qtl_unknown_protocol_version;
  conn->actual_protocol_version = qtl_unknown_protocol_version;
  for (uint8_t i = 0; i < length; i += 2) {
    uint8_t wire[2] = {0, 0};
    QTL_TRY(qtl_stuffer_read_bytes(in, wire, 2));
    // Pairs outside 3,0 to 3,4 are skipped and not refused, so a client may list versions that
    // this code does not know.
    if (wire[0] != 3 || wire[1] > 4) continue;
    const uint8_t v = static_cast<uint8_t>(30 + wire[1]);
    // The first maximum takes any known version, the second only those within our own range. For a
    // client offering 34 and 33 to a server limited to 32 to 33, client_protocol_version becomes
    // 34 and actual_protocol_version 33. The order of the list does not matter.
    if (v > conn->client_protocol_version) conn->client_protocol_version = v;
    if (v <= highest && v >= minimum && v > conn->actual_protocol_version) conn->actual_protocol_version = v;
  }
  // Still unknown means that no offered version lies in our range.
  QTL_ENSURE(conn->actual_protocol_version != qtl_unknown_protocol_version, QTL_ERR_BAD_MESSAGE);
  return 0;
}

int qtl_client_supported_versions_recv(qtl_connection* conn, qtl_stuffer* in) {
  // Below TLS 1.3 the extension is ignored, and the versions already on the connection stand.
  if (qtl_connection_get_protocol_version(conn) < QTL_TLS13) return 0;
  if (ClientParse(conn, in) == 0) return 0;
  // Whatever made the parse fail, the peer is sent a protocol_version alert and the caller gets
  // QTL_ERR_BAD_MESSAGE.
  QTL_TRY(qtl_queue_reader_unsupported_protocol_version_alert(conn));
  QTL_BAIL(QTL_ERR_BAD_MESSAGE);
}

// Sends the single chosen version as two decimal digits, without a length byte: 34 goes out as 3
// and 4.
int qtl_server_supported_versions_send(qtl_connection* conn, qtl_stuffer* out) {
  QTL_TRY(qtl_stuffer_write_uint8(out, static_cast<uint8_t>(conn->server_protocol_version / 10)));
  return qtl_stuffer_write_uint8(out, static_cast<uint8_t>(conn->server_protocol_version % 10));
}

// Client side: takes the server's one choice and checks it against what this client could have
// offered. Only server_protocol_version is set, and only after each check has passed.
int ServerParse(qtl_connection* conn, qtl_stuffer* in) {
  uint8_t minimum = 0;
  QTL_TRY(qtl_connection_get_minimum_supported_version(conn, &minimum));
  const uint8_t highest = conn->client_protocol_version;
  QTL_ENSURE(highest >= minimum, QTL_ERR_BAD_MESSAGE);
  uint8_t wire[2] = {0, 0};
  QTL_TRY(qtl_stuffer_read_bytes(in, wire, 2));
  const int v = wire[0] * 10 + wire[1];
  // Compared as an int, before the cast to one byte can cut anything off. The pair 3,3 gives 33
  // and fails, since this extension may not choose a version below TLS 1.3.
  QTL_ENSURE(v >= QTL_TLS13 && v <= highest && v >= minimum, QTL_ERR_BAD_MESSAGE);
  conn->server_protocol_version = static_cast<uint8_t>(v);
  return 0;
}

int qtl_server_supported_versions_recv(qtl_connection* conn, qtl_stuffer* in) {
  if (qtl_connection_get_protocol_version(conn) < QTL_TLS13) return 0;
  if (ServerParse(conn, in) == 0) return 0;
  // Unlike the server's side, a failed parse queues no alert here; the caller only gets the error.
  QTL_BAIL(QTL_ERR_BAD_MESSAGE);
}

// A stored cookie is the whole condition, so a connection that never received or set one sends
// nothing.
bool qtl_cookie_should_send(qtl_connection* conn) { return qtl_stuffer_data_available(&conn->cookie_stuffer) > 0; }

int qtl_cookie_send(qtl_connection* conn, qtl_stuffer* out) {
  const uint32_t size = qtl_stuffer_data_available(&conn->cookie_stuffer);
  // The cookie's length goes out in two bytes, and a larger size would be cut short by the cast.
  QTL_ENSURE(size <= UINT16_MAX, QTL_ERR_SIZE_MISMATCH);
  QTL_TRY(qtl_stuffer_write_uint16(out, static_cast<uint16_t>(size)));
  // Copies from the read cursor without moving it, so the cookie stays available to
  // qtl_cookie_should_send and to a later send.
  return qtl_stuffer_write_bytes(out, conn->cookie_stuffer.blob.data + conn->cookie_stuffer.read_cursor, size);
}

int qtl_cookie_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  uint16_t size = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &size));
  // The cookie must fill the extension exactly; both missing and trailing bytes are refused.
  QTL_ENSURE(size == qtl_stuffer_data_available(in), QTL_ERR_BAD_MESSAGE);
  // An earlier cookie is wiped before the resize, so the stuffer ends up holding only the new one.
  QTL_TRY(qtl_stuffer_wipe(&conn->cookie_stuffer));
  QTL_TRY(qtl_stuffer_resize(&conn->cookie_stuffer, size));
  return qtl_stuffer_copy(in, &conn->cookie_stuffer, size);
}

}  // namespace

const qtl_extension_type qtl_client_supported_versions_extension = {
    43, 0, 0, qtl_client_supported_versions_send, qtl_client_supported_versions_recv,
    qtl_extension_send_if_tls13_connection, qtl_extension_noop_if_missing};
const qtl_extension_type qtl_server_supported_versions_extension = {
    43, 1, 0, qtl_server_supported_versions_send, qtl_server_supported_versions_recv,
    qtl_extension_send_if_tls13_connection, qtl_extension_noop_if_missing};
const qtl_extension_type qtl_server_cookie_extension = {
    44, 0, QTL_TLS13, qtl_cookie_send, qtl_cookie_recv, qtl_cookie_should_send, qtl_extension_noop_if_missing};
// The client echoes a HelloRetryRequest's cookie in its second ClientHello, as
// RFC 8446 (4.2.2) requires: a stateless server answers the second ClientHello
// only when its cookie comes back.
const qtl_extension_type qtl_client_cookie_extension = {
    44, 1, QTL_TLS13, qtl_cookie_send, qtl_extension_recv_noop, qtl_cookie_should_send, qtl_extension_noop_if_missing};

int qtl_extensions_client_supported_versions_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_client_supported_versions_extension, conn, out);
}
int qtl_extensions_client_supported_versions_recv(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_supported_versions_extension, conn, in);
}
int qtl_extensions_server_supported_versions_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_server_supported_versions_extension, conn, out);
}
int qtl_extensions_server_supported_versions_recv(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_server_supported_versions_extension, conn, in);
}
// Both cookie wrappers use the server's record, whose receive function stores the cookie; the
// client's echo record ignores anything received.
int qtl_extensions_cookie_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_server_cookie_extension, conn, out);
}
int qtl_extensions_cookie_recv(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_server_cookie_extension, conn, in);
}

int qtl_extensions_client_supported_versions_size(qtl_connection* conn) {
  uint8_t minimum = 0;
  if (conn == nullptr || qtl_connection_get_minimum_supported_version(conn, &minimum) != 0) return -1;
  // The 5 is two bytes of type, two of extension length and one of list length. Versions 33 to 34
  // give 2 * 2 + 5 = 9. This must stay in step with qtl_client_supported_versions_send.
  return (conn->client_protocol_version - minimum + 1) * 2 + 5;
}
// Four bytes of header and the two version bytes.
int qtl_extensions_server_supported_versions_size(qtl_connection*) { return 6; }
int qtl_extensions_cookie_size(qtl_connection* conn) {
  // The read cursor goes back to the start first, so the size covers the whole cookie even if part
  // of it had been read. This changes the stuffer, although the function only reports a size.
  if (conn == nullptr || qtl_stuffer_reread(&conn->cookie_stuffer) != 0) return -1;
  const uint32_t size = qtl_stuffer_data_available(&conn->cookie_stuffer);
  // The 6 is four bytes of extension header and the cookie's own two-byte length. No cookie means
  // no extension, so the size is 0 and not 6.
  return size == 0 ? 0 : static_cast<int>(size) + 6;
}
