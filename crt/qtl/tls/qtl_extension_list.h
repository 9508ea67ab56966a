// Extension blocks: the per-message lists of extension records, writing a
// block, parsing a received block into one slot per supported extension and
// processing the slots in list order.
#pragma once

#include <cstdint>

#include "tls/qtl_extension_type.h"
#include "utils/qtl_blob.h"

struct qtl_connection;
struct qtl_stuffer;

enum qtl_extension_list_id {
  QTL_EXTENSION_LIST_CLIENT_HELLO = 0,
  QTL_EXTENSION_LIST_HELLO_RETRY_REQUEST,
  QTL_EXTENSION_LIST_TLS12_SERVER_HELLO,
  QTL_EXTENSION_LIST_TLS13_SERVER_HELLO,
  QTL_EXTENSION_LIST_ENCRYPTED_EXTENSIONS,
  QTL_EXTENSION_LIST_CERT_REQ,
  QTL_EXTENSION_LIST_CERTIFICATE,
  QTL_EXTENSION_LIST_NST,
  QTL_EXTENSION_LIST_EMPTY,
  QTL_EXTENSION_LIST_IDS_COUNT,
};

struct qtl_extension_type_list {
  const qtl_extension_type* const* extension_types;
  uint8_t count;
};

// A received extension; the body points into the message (a non-null data
// pointer means present, also for an empty body).
struct qtl_parsed_extension {
  uint16_t extension_type;
  qtl_blob extension;
  uint16_t wire_index;
};

struct qtl_parsed_extensions_list {
  qtl_parsed_extension parsed_extensions[QTL_SUPPORTED_EXTENSIONS_COUNT];
  qtl_blob raw;
  uint16_t count;
};

int qtl_extension_type_list_get(uint8_t list_id, const qtl_extension_type_list** out);

int qtl_extension_list_send(qtl_extension_list_id list_id, qtl_connection* conn, qtl_stuffer* out);
int qtl_extension_list_parse(qtl_stuffer* in, qtl_parsed_extensions_list* parsed);
int qtl_extension_list_process(qtl_extension_list_id list_id, qtl_connection* conn, qtl_parsed_extensions_list* parsed);
int qtl_extension_process(const qtl_extension_type* type, qtl_connection* conn,
                          qtl_parsed_extensions_list* parsed);
int qtl_extension_list_recv(qtl_extension_list_id list_id, qtl_connection* conn, qtl_stuffer* in);

// The ServerHello and HelloRetryRequest block.
int qtl_server_extensions_send(qtl_connection* conn, qtl_stuffer* out);
int qtl_server_extensions_recv(qtl_connection* conn, qtl_stuffer* in);
