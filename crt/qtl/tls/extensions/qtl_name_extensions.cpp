// server_name, max_fragment_length, ALPN and signature_algorithms.
#include <cstring>

#include "stuffer/qtl_stuffer.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_signature_algorithms.h"
#include "utils/qtl_result.h"

namespace {

constexpr uint8_t kHostNameType = 0;
constexpr uint8_t kMaxMflCode = 4;
constexpr uint16_t mfl_code_to_length[kMaxMflCode + 1] = {QTL_DEFAULT_FRAGMENT_LENGTH, 512, 1024, 2048, 4096};
// The smallest ALPN list: one length byte and a name of two characters.
constexpr uint16_t kMinAlpnListLength = 3;

int qtl_client_server_name_send(qtl_connection* conn, qtl_stuffer* out) {
  const uint16_t len = static_cast<uint16_t>(strnlen(conn->server_name, QTL_MAX_SERVER_NAME));
  QTL_TRY(qtl_stuffer_write_uint16(out, static_cast<uint16_t>(len + 3)));
  QTL_TRY(qtl_stuffer_write_uint8(out, kHostNameType));
  QTL_TRY(qtl_stuffer_write_uint16(out, len));
  return qtl_stuffer_write_bytes(out, reinterpret_cast<const uint8_t*>(conn->server_name), len);
}

// A malformed name is not used; it is never an error.
int qtl_client_server_name_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  if (conn->server_name[0] != '\0') return 0;
  uint16_t list_len = 0;
  uint8_t type = 0;
  uint16_t name_len = 0;
  if (qtl_stuffer_read_uint16(in, &list_len) != 0 || list_len > qtl_stuffer_data_available(in)) return 0;
  if (qtl_stuffer_read_uint8(in, &type) != 0 || type != kHostNameType) return 0;
  if (qtl_stuffer_read_uint16(in, &name_len) != 0) return 0;
  if (name_len > QTL_MAX_SERVER_NAME || name_len > qtl_stuffer_data_available(in)) return 0;
  const uint8_t* name = static_cast<const uint8_t*>(qtl_stuffer_raw_read(in, name_len));
  if (name == nullptr && name_len > 0) return 0;
  memset(conn->server_name, 0, sizeof(conn->server_name));
  if (name_len > 0) memcpy(conn->server_name, name, name_len);
  return 0;
}

bool qtl_client_server_name_should_send(qtl_connection* conn) { return conn->server_name[0] != '\0'; }

int qtl_server_name_send(qtl_connection*, qtl_stuffer*) { return 0; }  // empty body

// A resumed session does not acknowledge the name.
bool qtl_server_name_should_send(qtl_connection* conn) {
  const uint32_t type = conn->handshake.handshake_type;
  return conn->server_name_used && ((type & FULL_HANDSHAKE) || !(type & NEGOTIATED));
}

int qtl_server_name_recv(qtl_connection* conn, qtl_stuffer*) {
  conn->server_name_used = 1;
  return 0;
}

bool qtl_client_max_frag_len_should_send(qtl_connection* conn) {
  return conn->config != nullptr && conn->config->max_fragment_length_code != 0;
}

int qtl_client_max_frag_len_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_stuffer_write_uint8(out, conn->config->max_fragment_length_code);
}

int qtl_client_max_frag_len_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn->config);
  if (!conn->config->accept_max_fragment_length) return 0;
  uint8_t code = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &code));
  if (code > kMaxMflCode) return 0;
  conn->negotiated_mfl_code = code;
  return qtl_connection_set_max_fragment_length(conn, mfl_code_to_length[code]);
}

bool qtl_max_fragment_length_should_send(qtl_connection* conn) { return conn->negotiated_mfl_code != 0; }

int qtl_max_fragment_length_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_stuffer_write_uint8(out, conn->negotiated_mfl_code);
}

int qtl_max_fragment_length_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  uint8_t code = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &code));
  QTL_ENSURE(code == conn->config->max_fragment_length_code, QTL_ERR_MAX_FRAG_LEN_MISMATCH);
  conn->negotiated_mfl_code = code;
  return qtl_connection_set_max_fragment_length(conn, conn->max_outgoing_fragment_length);
}

qtl_blob* ProtocolList(qtl_connection* conn) {
  qtl_blob* list = nullptr;
  if (qtl_connection_get_protocol_preferences(conn, &list) != 0) return nullptr;
  return list;
}

bool qtl_client_alpn_should_send(qtl_connection* conn) {
  const qtl_blob* list = ProtocolList(conn);
  return list != nullptr && list->size > 0;
}

int qtl_client_alpn_send(qtl_connection* conn, qtl_stuffer* out) {
  qtl_blob* list = ProtocolList(conn);
  QTL_ENSURE_REF(list);
  QTL_ENSURE(list->size <= UINT16_MAX, QTL_ERR_SAFETY);
  QTL_TRY(qtl_stuffer_write_uint16(out, static_cast<uint16_t>(list->size)));
  return qtl_stuffer_write_bytes(out, list->data, list->size);
}

// Next name of a wire-form list; false at its end.
int NextProtocol(qtl_stuffer* list, qtl_blob* name, bool* more) {
  *more = qtl_stuffer_data_available(list) > 0;
  if (!*more) return 0;
  uint8_t len = 0;
  QTL_TRY(qtl_stuffer_read_uint8(list, &len));
  QTL_ENSURE(len > 0 && len <= qtl_stuffer_data_available(list), QTL_ERR_BAD_MESSAGE);
  return qtl_blob_init(name, static_cast<uint8_t*>(qtl_stuffer_raw_read(list, len)), len);
}

int ListHas(const qtl_blob* list, const qtl_blob* wanted, bool* found) {
  *found = false;
  qtl_stuffer walk{};
  QTL_TRY(qtl_stuffer_init_ro_from_string(&walk, list->data, list->size));
  for (;;) {
    qtl_blob name{};
    bool more = false;
    QTL_TRY(NextProtocol(&walk, &name, &more));
    if (!more) return 0;
    if (name.size == wanted->size && memcmp(name.data, wanted->data, name.size) == 0) {
      *found = true;
      return 0;
    }
  }
}

void SetProtocol(qtl_connection* conn, const uint8_t* name, uint8_t len) {
  memset(conn->application_protocol, 0, sizeof(conn->application_protocol));
  memcpy(conn->application_protocol, name, len);
}

// The server's order decides.
int qtl_client_alpn_recv(qtl_connection* conn, qtl_stuffer* in) {
  qtl_blob* ours = ProtocolList(conn);
  if (ours == nullptr || ours->size == 0) return 0;
  uint16_t len = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &len));
  if (len > qtl_stuffer_data_available(in) || len < kMinAlpnListLength) return 0;
  qtl_blob theirs{};
  QTL_TRY(qtl_blob_init(&theirs, static_cast<uint8_t*>(qtl_stuffer_raw_read(in, len)), len));
  qtl_stuffer walk{};
  QTL_TRY(qtl_stuffer_init_ro_from_string(&walk, ours->data, ours->size));
  for (;;) {
    qtl_blob name{};
    bool more = false;
    QTL_TRY(NextProtocol(&walk, &name, &more));
    if (!more) return 0;
    bool found = false;
    QTL_TRY(ListHas(&theirs, &name, &found));
    if (found) {
      SetProtocol(conn, name.data, static_cast<uint8_t>(name.size));
      return 0;
    }
  }
}

bool qtl_alpn_should_send(qtl_connection* conn) { return conn->application_protocol[0] != '\0'; }

int qtl_alpn_send(qtl_connection* conn, qtl_stuffer* out) {
  const uint8_t len = static_cast<uint8_t>(strnlen(conn->application_protocol, QTL_MAX_SERVER_NAME));
  QTL_TRY(qtl_stuffer_write_uint16(out, static_cast<uint16_t>(len + 1)));
  QTL_TRY(qtl_stuffer_write_uint8(out, len));
  return qtl_stuffer_write_bytes(out, reinterpret_cast<const uint8_t*>(conn->application_protocol), len);
}

int qtl_alpn_recv(qtl_connection* conn, qtl_stuffer* in) {
  uint16_t len = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &len));
  if (len > qtl_stuffer_data_available(in) || len < kMinAlpnListLength) return 0;
  uint8_t name_len = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &name_len));
  const uint8_t* name = static_cast<const uint8_t*>(qtl_stuffer_raw_read(in, name_len));
  QTL_ENSURE_REF(name);
  SetProtocol(conn, name, name_len);
  return 0;
}

bool qtl_client_signature_algorithms_should_send(qtl_connection* conn) {
  return qtl_connection_get_protocol_version(conn) >= QTL_TLS12;
}

int qtl_client_signature_algorithms_recv(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_recv_supported_sig_scheme_list(in, &conn->handshake_params.client_sig_hash_algs);
}

int qtl_signature_algorithms_recv(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_recv_supported_sig_scheme_list(in, &conn->handshake_params.server_sig_hash_algs);
}

}  // namespace

const qtl_extension_type qtl_client_server_name_extension = {
    0, 0, 0, qtl_client_server_name_send, qtl_client_server_name_recv, qtl_client_server_name_should_send,
    qtl_extension_noop_if_missing};
const qtl_extension_type qtl_server_server_name_extension = {
    0, 1, 0, qtl_server_name_send, qtl_server_name_recv, qtl_server_name_should_send, qtl_extension_noop_if_missing};
const qtl_extension_type qtl_client_max_frag_len_extension = {
    1, 0, 0, qtl_client_max_frag_len_send, qtl_client_max_frag_len_recv, qtl_client_max_frag_len_should_send,
    qtl_extension_noop_if_missing};
const qtl_extension_type qtl_server_max_fragment_length_extension = {
    1, 1, 0, qtl_max_fragment_length_send, qtl_max_fragment_length_recv, qtl_max_fragment_length_should_send,
    qtl_extension_noop_if_missing};
const qtl_extension_type qtl_client_signature_algorithms_extension = {
    13, 0, 0, qtl_send_supported_sig_scheme_list, qtl_client_signature_algorithms_recv,
    qtl_client_signature_algorithms_should_send, qtl_extension_noop_if_missing};
const qtl_extension_type qtl_server_signature_algorithms_extension = {
    13, 0, 0, qtl_send_supported_sig_scheme_list, qtl_signature_algorithms_recv, qtl_extension_always_send,
    qtl_extension_error_if_missing};
const qtl_extension_type qtl_client_alpn_extension = {
    16, 0, 0, qtl_client_alpn_send, qtl_client_alpn_recv, qtl_client_alpn_should_send, qtl_extension_noop_if_missing};
const qtl_extension_type qtl_server_alpn_extension = {
    16, 1, 0, qtl_alpn_send, qtl_alpn_recv, qtl_alpn_should_send, qtl_extension_noop_if_missing};

int qtl_extensions_client_signature_algorithms_size(qtl_connection* conn) {
  const int size = qtl_supported_sig_scheme_list_size(conn);
  QTL_TRY(size);
  return size + 6;
}

int qtl_extensions_client_server_name_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_client_server_name_extension, conn, out);
}
int qtl_parse_client_hello_server_name(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_server_name_extension, conn, in);
}
int qtl_extensions_client_alpn_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_client_alpn_extension, conn, out);
}
int qtl_recv_client_alpn(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_alpn_extension, conn, in);
}
int qtl_extensions_client_max_frag_len_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_client_max_frag_len_extension, conn, out);
}
int qtl_recv_client_max_frag_len(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_max_frag_len_extension, conn, in);
}
int qtl_extensions_client_signature_algorithms_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_client_signature_algorithms_extension, conn, out);
}
int qtl_extensions_client_signature_algorithms_recv(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_signature_algorithms_extension, conn, in);
}
