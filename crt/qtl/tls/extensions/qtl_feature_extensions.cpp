// status_request, signed_certificate_timestamp, extended_master_secret and
// renegotiation_info.
#include "stuffer/qtl_stuffer.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_certificate.h"
#include "tls/qtl_connection.h"
#include "utils/qtl_result.h"

namespace {

// Decides, writes and reads the bodies of four TLS extensions, and ties each set of handlers
// together in a constant qtl_extension_type record. State lives on the connection: reading a
// client's request sets a field such as status_type or ct_level_requested, and the server's
// should-send predicates later test it together with the chosen certificate chain. The request
// therefore has to be read, and the chain chosen, before the server's answer is built. The
// functions after the records pass a record to the shared routines, call a status handler
// directly, or report an extension's size.
constexpr uint8_t kStatusTypeOcsp = 1;
// A status type byte and two empty two-byte lists, 1 + 2 + 2 = 5, make the shortest well-formed
// request, and exactly what the send handler writes.
constexpr uint32_t kClientStatusRequestMin = 5;

const qtl_cert_chain_and_key* ChosenChain(const qtl_connection* conn) { return conn->handshake_params.our_chain_and_key; }

// The send handler dereferences conn->config without a check, so it relies on the null test here.
bool qtl_client_status_request_should_send(qtl_connection* conn) {
  return conn->config != nullptr && conn->config->status_request_type != QTL_STATUS_REQUEST_NONE;
}

int qtl_client_status_request_send(qtl_connection* conn, qtl_stuffer* out) {
  QTL_TRY(qtl_stuffer_write_uint8(out, static_cast<uint8_t>(conn->config->status_request_type)));
  QTL_TRY(qtl_stuffer_write_uint16(out, 0));  // responder ids
  return qtl_stuffer_write_uint16(out, 0);    // request extensions
}

int qtl_client_status_request_recv(qtl_connection* conn, qtl_stuffer* in) {
  // A body below five bytes is ignored and not treated as an error, so status_type stays as it
  // was.
  if (qtl_stuffer_data_available(in) < kClientStatusRequestMin) return 0;
  uint8_t type = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &type));
  if (type == kStatusTypeOcsp) conn->status_type = QTL_STATUS_REQUEST_OCSP;
  return 0;
}

// The client must have asked, and the chosen chain must hold a non-empty OCSP response. The mode
// test matters because status_type is also set on a client, by the receive handlers below.
bool qtl_server_status_request_should_send(qtl_connection* conn) {
  const qtl_cert_chain_and_key* chain = ChosenChain(conn);
  return conn->mode == QTL_SERVER && conn->status_type == QTL_STATUS_REQUEST_OCSP && chain != nullptr &&
         chain->ocsp_status.size > 0;
}

// The TLS 1.3 Certificate entry carries the status under the same conditions.
bool qtl_tls13_server_status_request_should_send(qtl_connection* conn) {
  return qtl_server_status_request_should_send(conn);
}

// The body is not read: in this form the extension is only an acknowledgement, and the status
// itself arrives through CertificateStatusRecv.
int qtl_server_status_request_recv(qtl_connection* conn, qtl_stuffer*) {
  conn->status_type = QTL_STATUS_REQUEST_OCSP;
  return 0;
}

// The TLS 1.3 Certificate entry's status, also the CertificateStatus body.
int CertificateStatusSend(qtl_connection* conn, qtl_stuffer* out) {
  QTL_ENSURE_REF(conn);
  const qtl_cert_chain_and_key* chain = ChosenChain(conn);
  QTL_ENSURE_REF(chain);
  QTL_TRY(qtl_stuffer_write_uint8(out, kStatusTypeOcsp));
  // The wire form is type, three-byte length, response: 300 bytes of OCSP data go out as 01 00 01
  // 2C and then the data, 304 bytes in all.
  QTL_TRY(qtl_stuffer_write_uint24(out, chain->ocsp_status.size));
  return qtl_stuffer_write_bytes(out, chain->ocsp_status.data, chain->ocsp_status.size);
}

int CertificateStatusRecv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  uint8_t type = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &type));
  if (type != kStatusTypeOcsp) return 0;
  conn->status_type = QTL_STATUS_REQUEST_OCSP;
  uint32_t len = 0;
  QTL_TRY(qtl_stuffer_read_uint24(in, &len));
  // The length comes from the peer, so it is checked against the bytes present before it sizes the
  // allocation.
  QTL_ENSURE(len <= qtl_stuffer_data_available(in), QTL_ERR_SAFETY);
  QTL_TRY(qtl_realloc(&conn->status_response, len));
  QTL_TRY(qtl_stuffer_read_bytes(in, conn->status_response.data, len));
  // The response is already stored on the connection when it is validated, so a failure leaves it
  // there. Any result but QTL_CERT_OK becomes the same QTL_ERR_CERT_UNTRUSTED.
  const int result = qtl_x509_validator_validate_cert_stapled_ocsp_response(
      &conn->x509_validator, conn, conn->status_response.data, conn->status_response.size);
  QTL_ENSURE(result == QTL_CERT_OK, QTL_ERR_CERT_UNTRUSTED);
  return 0;
}

bool qtl_client_sct_list_should_send(qtl_connection* conn) {
  return conn->config != nullptr && conn->config->ct_support_level != QTL_CT_SUPPORT_NONE;
}

int qtl_client_sct_list_recv(qtl_connection* conn, qtl_stuffer*) {
  conn->ct_level_requested = QTL_CT_SUPPORT_REQUEST;
  return 0;
}

bool qtl_server_sct_list_should_send(qtl_connection* conn) {
  const qtl_cert_chain_and_key* chain = ChosenChain(conn);
  return conn->mode == QTL_SERVER && conn->ct_level_requested == QTL_CT_SUPPORT_REQUEST && chain != nullptr &&
         chain->sct_list.size > 0;
}

int qtl_server_sct_list_send(qtl_connection* conn, qtl_stuffer* out) {
  const qtl_cert_chain_and_key* chain = ChosenChain(conn);
  QTL_ENSURE_REF(chain);
  // The list is written exactly as stored, with no length added, so sct_list must already hold the
  // complete extension body.
  return qtl_stuffer_write_bytes(out, chain->sct_list.data, chain->sct_list.size);
}

int qtl_server_sct_list_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  const uint32_t len = qtl_stuffer_data_available(in);
  // Releasing the old response first means a repeated extension does not leak it, and an empty one
  // leaves no list from before.
  QTL_TRY(qtl_free(&conn->ct_response));
  if (len == 0) return 0;
  QTL_TRY(qtl_alloc(&conn->ct_response, len));
  return qtl_stuffer_read_bytes(in, conn->ct_response.data, len);
}

// A resumed ticket's session decides; a fresh one always asks.
bool qtl_client_ems_should_send(qtl_connection* conn) { return conn->client_ticket.size == 0 || conn->ems_negotiated; }

int qtl_client_ems_recv(qtl_connection* conn, qtl_stuffer*) {
  conn->ems_negotiated = 1;
  return 0;
}

// The client takes the server's answer the same way.
int qtl_server_ems_recv(qtl_connection* conn, qtl_stuffer* in) { return qtl_client_ems_recv(conn, in); }

bool qtl_server_ems_should_send(qtl_connection* conn) { return conn->actual_protocol_version < QTL_TLS13; }

// Runs when the server's answer is absent. If ems_negotiated is already set by then, as with a
// resumed session that used the extension, the handshake fails; with the flag clear it goes on.
int qtl_server_ems_if_missing(qtl_connection* conn) {
  QTL_ENSURE(!conn->ems_negotiated, QTL_ERR_MISSING_EXTENSION);
  return 0;
}

// Only the initial handshake's empty renegotiated_connection is accepted.
int qtl_renegotiation_info_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  uint8_t len = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &len));
  // The body is a length byte and the verify data it counts. A lone 00 passes; 01 followed by a
  // byte fails, and so does 00 with anything after it. The flag is set only once this check has
  // passed.
  QTL_ENSURE(len == 0 && qtl_stuffer_data_available(in) == 0, QTL_ERR_NON_EMPTY_RENEGOTIATION_INFO);
  conn->secure_renegotiation = 1;
  return 0;
}

// The server reads the client's the same way.
int qtl_client_renegotiation_recv(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_renegotiation_info_recv(conn, in);
}

// TLS 1.3 has no renegotiation, so the answer is limited to older versions, and to connections
// where secure_renegotiation was set, for instance by reading the client's extension.
bool qtl_renegotiation_info_should_send(qtl_connection* conn) {
  return conn->secure_renegotiation && qtl_connection_get_protocol_version(conn) < QTL_TLS13;
}

int qtl_renegotiation_info_send(qtl_connection*, qtl_stuffer* out) { return qtl_stuffer_write_uint8(out, 0); }

}  // namespace

const qtl_extension_type qtl_client_status_request_extension = {
    5, 0, 0, qtl_client_status_request_send, qtl_client_status_request_recv, qtl_client_status_request_should_send,
    qtl_extension_noop_if_missing};
// Sends an empty body; the response itself goes out separately through
// qtl_server_certificate_status_send.
const qtl_extension_type qtl_server_status_request_extension = {
    5, 1, 0, qtl_extension_send_noop, qtl_server_status_request_recv, qtl_server_status_request_should_send,
    qtl_extension_noop_if_missing};
// Same number and conditions as the record above, but here the body carries the whole status.
const qtl_extension_type qtl_tls13_server_status_request_extension = {
    5, 1, 0, CertificateStatusSend, CertificateStatusRecv, qtl_tls13_server_status_request_should_send,
    qtl_extension_noop_if_missing};
const qtl_extension_type qtl_client_sct_list_extension = {
    18, 0, 0, qtl_extension_send_noop, qtl_client_sct_list_recv, qtl_client_sct_list_should_send,
    qtl_extension_noop_if_missing};
const qtl_extension_type qtl_server_sct_list_extension = {
    18, 1, 0, qtl_server_sct_list_send, qtl_server_sct_list_recv, qtl_server_sct_list_should_send,
    qtl_extension_noop_if_missing};
const qtl_extension_type qtl_client_ems_extension = {
    23, 0, 0, qtl_extension_send_noop, qtl_client_ems_recv, qtl_client_ems_should_send, qtl_extension_noop_if_missing};
const qtl_extension_type qtl_server_ems_extension = {
    23, 1, 0, qtl_extension_send_noop, qtl_server_ems_recv, qtl_server_ems_should_send, qtl_server_ems_if_missing};
const qtl_extension_type qtl_client_renegotiation_info_extension = {
    65281, 0, 0, qtl_extension_send_unimplemented, qtl_client_renegotiation_recv, qtl_extension_never_send,
    qtl_extension_noop_if_missing};
const qtl_extension_type qtl_server_renegotiation_info_extension = {
    65281, 0, 0, qtl_renegotiation_info_send, qtl_renegotiation_info_recv, qtl_renegotiation_info_should_send,
    qtl_extension_noop_if_missing};

int qtl_server_certificate_status_send(qtl_connection* conn, qtl_stuffer* out) {
  return CertificateStatusSend(conn, out);
}

int qtl_server_certificate_status_recv(qtl_connection* conn, qtl_stuffer* in) {
  return CertificateStatusRecv(conn, in);
}

int qtl_server_extensions_status_request_send_size(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Type and length take two bytes each and the body is empty: 2 + 2 = 4.
  return qtl_server_status_request_should_send(conn) ? 4 : 0;
}

int qtl_server_renegotiation_info_ext_size(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Four header bytes and the single zero length byte make 5.
  return qtl_renegotiation_info_should_send(conn) ? 5 : 0;
}

int qtl_extensions_client_status_request_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_client_status_request_extension, conn, out);
}
int qtl_recv_client_status_request(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_status_request_extension, conn, in);
}
int qtl_extensions_client_sct_list_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_client_sct_list_extension, conn, out);
}
int qtl_recv_client_sct_list(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_sct_list_extension, conn, in);
}
int qtl_recv_client_renegotiation_info(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_renegotiation_info_extension, conn, in);
}
int qtl_send_server_renegotiation_info_ext(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_server_renegotiation_info_extension, conn, out);
}
int qtl_recv_server_renegotiation_info_ext(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_server_renegotiation_info_extension, conn, in);
}
int qtl_server_extensions_status_request_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_server_status_request_extension, conn, out);
}
int qtl_recv_server_status_request(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_server_status_request_extension, conn, in);
}
