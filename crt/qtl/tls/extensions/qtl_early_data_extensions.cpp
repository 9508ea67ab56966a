// early_data: the client's request in ClientHello, the server's acceptance in
// EncryptedExtensions and the maximum early-data size in a TLS 1.3
// NewSessionTicket.
#include <cstring>

#include "stuffer/qtl_stuffer.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_cipher_preferences.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_tls13.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_result.h"

namespace {

// Negotiates early data by moving the connection's early-data state. The client asks if its first
// PSK permits it, and both ends enter EARLY_DATA_REQUESTED, the client on sending and the server
// on receiving. The server replies if its state has become EARLY_DATA_ACCEPTED; the reply moves
// the client to that state, and its absence turns the request into a rejection. Separately, a
// session ticket carries the server's size limit. The three records at the end bind these
// functions to their messages.
constexpr uint16_t kEarlyData = 42;

// Early data belongs to the first PSK offered, as TLS 1.3 derives its key from that one, so the
// others are not looked at. Null means an empty list or a failed lookup.
const qtl_psk* FirstPsk(qtl_connection* conn) {
  void* element = nullptr;
  if (conn->psk_params.psk_list.len == 0 ||
      qtl_result_is_error(qtl_array_get(&conn->psk_params.psk_list, 0, &element))) {
    return nullptr;
  }
  return static_cast<const qtl_psk*>(element);
}

// Whether the protocol list (u8 length and name, repeated) holds the name.
// As in the validity check of early data, one trailing zero of the PSK's
// name is not part of it: an application sets the name with its zero, a
// ticket stores it without, and both must find the offered protocol.
bool ListHolds(const qtl_blob* list, const qtl_blob* name) {
  uint32_t size = name->size;
  if (size > 0 && name->data[size - 1] == 0) --size;
  uint32_t at = 0;
  while (at < list->size) {
    const uint8_t len = list->data[at++];
    // The index is at most list->size here, so the subtraction cannot wrap; an entry that claims
    // more bytes than are left ends the search without a match. For the name h2 stored with its
    // zero, size drops from 3 to 2 and an entry of length 2 holding h2 matches.
    if (list->size - at < len) return false;
    if (len == size && memcmp(list->data + at, name->data, len) == 0) return true;
    at += len;
  }
  return false;
}

// Each failed check records its error and answers false.
int CheckFirstPsk(qtl_connection* conn) {
  const qtl_psk* psk = FirstPsk(conn);
  QTL_ENSURE_REF(psk);
  const qtl_early_data_config& early = psk->early_data_config;
  QTL_ENSURE(early.max_early_data_size > 0, QTL_ERR_SAFETY);
  const uint8_t version = qtl_connection_get_protocol_version(conn);
  // The connection's version may be above the one stored with the PSK but not below it, and TLS
  // 1.3 is the floor in either case.
  QTL_ENSURE(version >= early.protocol_version && version >= QTL_TLS13, QTL_ERR_SAFETY);
  const qtl_cipher_preferences* preferences = nullptr;
  QTL_TRY(qtl_connection_get_cipher_preferences(conn, &preferences));
  QTL_ENSURE_REF(preferences);
  bool found = false;
  for (uint8_t i = 0; i < preferences->count && !found; ++i) found = preferences->suites[i] == early.cipher_suite;
  QTL_ENSURE(found, QTL_ERR_SAFETY);
  if (early.application_protocol.size > 0) {
    qtl_blob* protocols = nullptr;
    QTL_TRY(qtl_connection_get_protocol_preferences(conn, &protocols));
    QTL_ENSURE_REF(protocols);
    QTL_ENSURE(ListHolds(protocols, &early.application_protocol), QTL_ERR_SAFETY);
  }
  return 0;
}

bool qtl_client_early_data_indication_should_send(qtl_connection* conn) {
  // The null test has to come first, as the PSK check reads conn at once.
  if (conn == nullptr || CheckFirstPsk(conn) != 0) return false;
  return conn->early_data_expected && !qtl_is_hello_retry_handshake(conn) && qtl_client_psk_should_send(conn);
}

// Called by the client when it sends the request and by the server when it receives it, so both
// take the same handshake path. In compatibility mode a client offering early data sends its
// ChangeCipherSpec right after the first ClientHello, and the second flag records that.
int SetMiddleboxFlags(qtl_connection* conn) {
  if (!qtl_is_middlebox_compat_enabled(conn)) return 0;
  QTL_TRY(qtl_handshake_type_set_tls13_flag(conn, MIDDLEBOX_COMPAT));
  QTL_TRY(qtl_handshake_type_set_tls13_flag(conn, EARLY_CLIENT_CCS));
  return 0;
}

int qtl_client_early_data_indication_send(qtl_connection* conn, qtl_stuffer*) {
  QTL_ENSURE_REF(conn);
  QTL_TRY(SetMiddleboxFlags(conn));
  return qtl_connection_set_early_data_state(conn, EARLY_DATA_REQUESTED);
}

int qtl_client_early_data_indiction_recv(qtl_connection* conn, qtl_stuffer*) {
  QTL_ENSURE_REF(conn);
  // Never in the ClientHello that answers a HelloRetryRequest.
  QTL_ENSURE(conn->handshake.message_number == 0, QTL_ERR_UNSUPPORTED_EXTENSION);
  QTL_TRY(SetMiddleboxFlags(conn));
  return qtl_connection_set_early_data_state(conn, EARLY_DATA_REQUESTED);
}

int qtl_client_early_data_indication_is_missing(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // The second ClientHello after a HelloRetryRequest has no early_data even if the first did; a
  // rejection already recorded must survive its absence.
  if (conn->early_data_state == EARLY_DATA_REJECTED) return 0;
  return qtl_connection_set_early_data_state(conn, EARLY_DATA_NOT_REQUESTED);
}

bool qtl_server_early_data_indication_should_send(qtl_connection* conn) {
  return conn != nullptr && conn->early_data_state == EARLY_DATA_ACCEPTED;
}

// The server's acceptance has an empty body.
int qtl_server_early_data_indication_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send_noop(conn, out);
}

int qtl_server_early_data_indication_recv(qtl_connection* conn, qtl_stuffer*) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(qtl_early_data_is_valid_for_connection(conn), QTL_ERR_EARLY_DATA_NOT_ALLOWED);
  QTL_TRY(qtl_connection_set_early_data_state(conn, EARLY_DATA_ACCEPTED));
  // The client learns of the acceptance in EncryptedExtensions, so its handshake path gets the
  // flag at this point and not when it asked.
  QTL_TRY(qtl_handshake_type_set_tls13_flag(conn, WITH_EARLY_DATA));
  return 0;
}

int qtl_server_early_data_indication_is_missing(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // An open request turns into a rejection; a client that did not ask keeps its state.
  if (conn->early_data_state != EARLY_DATA_REQUESTED) return 0;
  return qtl_connection_set_early_data_state(conn, EARLY_DATA_REJECTED);
}

bool qtl_nst_early_data_indication_should_send(qtl_connection* conn) {
  uint32_t size = 0;
  // A limit of 0 is left unsent, and the receiver records 0 when the extension is absent, so both
  // ends agree.
  return conn != nullptr && qtl_early_data_get_server_max_size(conn, &size) == 0 && size > 0;
}

int qtl_nst_early_data_indication_send(qtl_connection* conn, qtl_stuffer* out) {
  uint32_t size = 0;
  QTL_TRY(qtl_early_data_get_server_max_size(conn, &size));
  return qtl_stuffer_write_uint32(out, size);
}

int qtl_nst_early_data_indiction_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  uint32_t size = 0;
  QTL_TRY(qtl_stuffer_read_uint32(in, &size));
  return qtl_connection_set_server_max_early_data_size(conn, size);
}

int qtl_nst_early_data_indication_missing(qtl_connection* conn) {
  return qtl_connection_set_server_max_early_data_size(conn, 0);
}

}  // namespace

// The initialisers are positional, so their order must follow the fields of qtl_extension_type.
// All three records share type 42, as the message they travel in tells them apart.
const qtl_extension_type qtl_client_early_data_indication_extension = {
    kEarlyData, 0, 0, qtl_client_early_data_indication_send, qtl_client_early_data_indiction_recv,
    qtl_client_early_data_indication_should_send, qtl_client_early_data_indication_is_missing};
const qtl_extension_type qtl_server_early_data_indication_extension = {
    kEarlyData, 1, 0, qtl_server_early_data_indication_send, qtl_server_early_data_indication_recv,
    qtl_server_early_data_indication_should_send, qtl_server_early_data_indication_is_missing};
const qtl_extension_type qtl_nst_early_data_indication_extension = {
    kEarlyData, 0, 0, qtl_nst_early_data_indication_send, qtl_nst_early_data_indiction_recv,
    qtl_nst_early_data_indication_should_send, qtl_nst_early_data_indication_missing};
