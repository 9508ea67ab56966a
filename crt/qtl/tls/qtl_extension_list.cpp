/*
 * Writes and reads whole extension blocks. Sending walks the list for the message and lets each
 * extension decide whether to appear. Receiving takes two passes: parsing sorts the bodies into
 * slots by internal id, then processing walks the list and hands each slot to its receive or
 * missing handler. The slots point into the input's memory, so that memory must stay in place
 * until processing ends.
 */
#include "tls/qtl_extension_list.h"

#include <new>

#include "stuffer/qtl_stuffer.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake_calls.h"
#include "utils/qtl_result.h"

int qtl_extension_list_send(qtl_extension_list_id list_id, qtl_connection* conn, qtl_stuffer* out) {
  const qtl_extension_type_list* list = nullptr;
  QTL_TRY(qtl_extension_type_list_get(list_id, &list));
  qtl_stuffer_reservation length{};
  QTL_TRY(qtl_stuffer_reserve_uint16(out, &length));
  for (uint8_t i = 0; i < list->count; ++i) QTL_TRY(qtl_extension_send(list->extension_types[i], conn, out));
  return qtl_stuffer_write_vector_size(&length);
}

int qtl_extension_list_parse(qtl_stuffer* in, qtl_parsed_extensions_list* parsed) {
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(parsed);
  *parsed = qtl_parsed_extensions_list{};

  uint16_t total = 0;
  // Fewer than two bytes left means the message carries no block; total stays 0 and the result is
  // an empty list.
  if (qtl_stuffer_data_available(in) >= 2) QTL_TRY(qtl_stuffer_read_uint16(in, &total));
  uint8_t* block = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, total));
  QTL_ENSURE(block != nullptr, QTL_ERR_BAD_MESSAGE);
  parsed->raw = qtl_blob{block, total, 0, 0};

  uint32_t at = 0;
  while (at < total) {
    // at never exceeds total, so the subtraction cannot wrap, as a sum compared with total might.
    // Bytes 00 2b 00 02 03 04 give type 43 and size 2, and move at from 0 to 4 to 6.
    QTL_ENSURE(total - at >= 4, QTL_ERR_BAD_MESSAGE);
    const uint16_t type = static_cast<uint16_t>(block[at] << 8 | block[at + 1]);
    const uint16_t size = static_cast<uint16_t>(block[at + 2] << 8 | block[at + 3]);
    at += 4;
    QTL_ENSURE(total - at >= size, QTL_ERR_BAD_MESSAGE);
    uint8_t* body = block + at;
    at += size;

    const qtl_extension_type_id id = qtl_extension_iana_value_to_id(type);
    // The unsupported id lies one past the last slot, so it must be skipped before it is used as
    // an index.
    if (id == qtl_unsupported_extension) continue;
    qtl_parsed_extension* slot = &parsed->parsed_extensions[id];
    // An empty body still has a non-null pointer, so a repeated extension is caught even when its
    // first copy was empty.
    QTL_ENSURE(slot->extension.data == nullptr, QTL_ERR_DUPLICATE_EXTENSION);
    slot->extension_type = type;
    slot->extension = qtl_blob{body, size, 0, 0};
    slot->wire_index = parsed->count++;
  }
  return 0;
}

int qtl_extension_process(const qtl_extension_type* type, qtl_connection* conn,
                          qtl_parsed_extensions_list* parsed) {
  QTL_ENSURE_REF(parsed);
  QTL_ENSURE_REF(type);
  qtl_extension_type_id id = 0;
  QTL_TRY(qtl_extension_supported_iana_value_to_id(type->iana_value, &id));
  qtl_parsed_extension* slot = &parsed->parsed_extensions[id];

  int result = 0;
  if (slot->extension.data != nullptr) {
    if (slot->extension_type != type->iana_value) {
      QTL_RAISE(QTL_ERR_INVALID_PARSED_EXTENSIONS);
      result = -1;
    } else {
      qtl_stuffer body{};
      result = qtl_stuffer_init(&body, &slot->extension);
      // A freshly initialised stuffer has nothing to read; moving the write cursor to the end
      // makes the body's bytes available.
      if (result == 0) result = qtl_stuffer_skip_write(&body, slot->extension.size);
      if (result == 0) result = qtl_extension_recv(type, conn, &body);
    }
  } else {
    result = qtl_extension_is_missing(type, conn);
  }
  // Cleared whatever the outcome, so nothing is processed twice.
  *slot = qtl_parsed_extension{};
  return result;
}

// Handlers run in list order, not in the order the peer sent, so an extension that depends on
// another's result must come later in the list. The first failure stops the walk.
int qtl_extension_list_process(qtl_extension_list_id list_id, qtl_connection* conn, qtl_parsed_extensions_list* parsed) {
  QTL_ENSURE_REF(parsed);
  const qtl_extension_type_list* list = nullptr;
  QTL_TRY(qtl_extension_type_list_get(list_id, &list));
  for (uint8_t i = 0; i < list->count; ++i) QTL_TRY(qtl_extension_process(list->extension_types[i], conn, parsed));
  return 0;
}

int qtl_extension_list_recv(qtl_extension_list_id list_id, qtl_connection* conn, qtl_stuffer* in) {
  qtl_parsed_extensions_list parsed{};
  QTL_TRY(qtl_extension_list_parse(in, &parsed));
  return qtl_extension_list_process(list_id, conn, &parsed);
}

namespace {

qtl_extension_list_id ServerHelloList(qtl_connection* conn, uint8_t version) {
  // Tested before the version, because a retry request is itself a TLS 1.3 message and would
  // otherwise get the ServerHello list.
  if (qtl_is_hello_retry_message(conn)) return QTL_EXTENSION_LIST_HELLO_RETRY_REQUEST;
  return version >= QTL_TLS13 ? QTL_EXTENSION_LIST_TLS13_SERVER_HELLO : QTL_EXTENSION_LIST_TLS12_SERVER_HELLO;
}

}  // namespace

int qtl_server_extensions_send(qtl_connection* conn, qtl_stuffer* out) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(out);
  const uint32_t start = out->write_cursor;
  QTL_TRY(qtl_extension_list_send(ServerHelloList(conn, conn->actual_protocol_version), conn, out));
  // A block with no extension leaves the ServerHello without one.
  if (out->write_cursor - start == 2) QTL_TRY(qtl_stuffer_wipe_n(out, 2));
  return 0;
}

int qtl_server_extensions_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  qtl_parsed_extensions_list parsed{};
  QTL_TRY(qtl_extension_list_parse(in, &parsed));
  // supported_versions first: it sets the server's protocol version.
  QTL_TRY(qtl_extension_process(&qtl_server_supported_versions_extension, conn, &parsed));
  // The list is picked only now, since the step above may have changed server_protocol_version.
  // That step also cleared its slot, so a list naming supported_versions again would treat it as
  // missing.
  return qtl_extension_list_process(ServerHelloList(conn, conn->server_protocol_version), conn, &parsed);
}

qtl_parsed_extensions_list* qtl_parsed_extensions_list_new() {
  auto* list = new (std::nothrow) qtl_parsed_extensions_list{};
  if (list == nullptr) QTL_RAISE(QTL_ERR_ALLOC);
  return list;
}

int qtl_parsed_extensions_list_free(qtl_parsed_extensions_list* list) {
  delete list;
  return 0;
}
