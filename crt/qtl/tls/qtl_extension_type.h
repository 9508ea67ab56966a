// The extensions the library knows by IANA value, their internal ids, and the
// record that describes how one extension is sent, received and missed.
#pragma once

#include <cstdint>

struct qtl_connection;
struct qtl_stuffer;

typedef uint8_t qtl_extension_type_id;

#define QTL_SUPPORTED_EXTENSIONS_COUNT 19
#define QTL_MAX_INDEXED_EXTENSION_IANA 60

extern const uint16_t qtl_supported_extensions[QTL_SUPPORTED_EXTENSIONS_COUNT];
extern const qtl_extension_type_id qtl_unsupported_extension;

struct qtl_extension_type {
  uint16_t iana_value;
  // An answer to the peer's extension: sent only after its request arrived,
  // accepted only after ours went out.
  unsigned is_response : 1;
  // Lowest protocol version that uses it (0 = any).
  uint16_t minimum_version;
  int (*send)(qtl_connection* conn, qtl_stuffer* out);
  int (*recv)(qtl_connection* conn, qtl_stuffer* in);
  bool (*should_send)(qtl_connection* conn);
  int (*if_missing)(qtl_connection* conn);
};

int qtl_extension_type_init();
qtl_extension_type_id qtl_extension_iana_value_to_id(uint16_t iana_value);
int qtl_extension_supported_iana_value_to_id(uint16_t iana_value, qtl_extension_type_id* internal_id);

int qtl_extension_send(const qtl_extension_type* type, qtl_connection* conn, qtl_stuffer* out);
int qtl_extension_recv(const qtl_extension_type* type, qtl_connection* conn, qtl_stuffer* in);
int qtl_extension_is_missing(const qtl_extension_type* type, qtl_connection* conn);

// Operations shared by the extension records.
int qtl_extension_send_noop(qtl_connection* conn, qtl_stuffer* out);
int qtl_extension_recv_noop(qtl_connection* conn, qtl_stuffer* in);
int qtl_extension_send_unimplemented(qtl_connection* conn, qtl_stuffer* out);
int qtl_extension_recv_unimplemented(qtl_connection* conn, qtl_stuffer* in);
bool qtl_extension_always_send(qtl_connection* conn);
bool qtl_extension_never_send(qtl_connection* conn);
bool qtl_extension_send_if_tls13_connection(qtl_connection* conn);
int qtl_extension_error_if_missing(qtl_connection* conn);
int qtl_extension_noop_if_missing(qtl_connection* conn);
