// Header lists, request and response messages, and the stream (one
// request-response exchange on a connection) through its public operations.
#pragma once

#include "zyl/common/array_list.h"
#include "zyl/common/atomics.h"
#include "zyl/http/http.h"

struct zyl_http_connection;
struct zyl_http_headers;
struct zyl_http_message;
struct zyl_http_stream;
struct zyl_input_stream;
struct zyl_http1_chunk_options;

// How the HPACK encoder may index a header: 0 freely, 1 not into its table,
// 2 never, and intermediaries are told so.
enum zyl_http_header_compression {
  ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE = 0,
  ZYL_HTTP_HEADER_COMPRESSION_NO_CACHE = 1,
  ZYL_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE = 2,
};

struct zyl_http_header {
  struct zyl_byte_cursor name;
  struct zyl_byte_cursor value;
  enum zyl_http_header_compression compression;
};

enum zyl_http_header_block {
  ZYL_HTTP_HEADER_BLOCK_MAIN = 0,
  ZYL_HTTP_HEADER_BLOCK_INFORMATIONAL = 1,
  ZYL_HTTP_HEADER_BLOCK_TRAILING = 2,
};

typedef int(zyl_http_on_incoming_headers_fn)(struct zyl_http_stream* stream, enum zyl_http_header_block header_block,
                                             const struct zyl_http_header* header_array, size_t num_headers,
                                             void* user_data);
typedef int(zyl_http_on_incoming_header_block_done_fn)(struct zyl_http_stream* stream,
                                                       enum zyl_http_header_block header_block, void* user_data);
typedef int(zyl_http_on_incoming_body_fn)(struct zyl_http_stream* stream, const struct zyl_byte_cursor* data,
                                          void* user_data);
typedef int(zyl_http_on_incoming_request_done_fn)(struct zyl_http_stream* stream, void* user_data);
typedef void(zyl_http_on_stream_complete_fn)(struct zyl_http_stream* stream, int error_code, void* user_data);

struct zyl_http_make_request_options {
  size_t self_size;  // non-zero: the caller's sign that it filled the record
  struct zyl_http_message* request;
  void* user_data;
  zyl_http_on_incoming_headers_fn* on_response_headers;
  zyl_http_on_incoming_header_block_done_fn* on_response_header_block_done;
  zyl_http_on_incoming_body_fn* on_response_body;
  zyl_http_on_stream_complete_fn* on_complete;
};
#define zyl_http_client_request_options zyl_http_make_request_options

struct zyl_http_request_handler_options {
  size_t self_size;
  struct zyl_http_connection* server_connection;
  void* user_data;
  zyl_http_on_incoming_headers_fn* on_request_headers;
  zyl_http_on_incoming_header_block_done_fn* on_request_header_block_done;
  zyl_http_on_incoming_body_fn* on_request_body;
  zyl_http_on_incoming_request_done_fn* on_request_done;
  zyl_http_on_stream_complete_fn* on_complete;
};
#define zyl_http_server_request_options zyl_http_request_handler_options

// Header lists: reference-counted, each header owns one block holding its
// name followed by its value. Names may repeat; order is kept.
struct zyl_http_headers* zyl_http_headers_new(struct zyl_allocator* allocator);
struct zyl_http_headers* zyl_http_headers_acquire(struct zyl_http_headers* headers);
void zyl_http_headers_release(struct zyl_http_headers* headers);
int zyl_http_headers_add_header(struct zyl_http_headers* headers, const struct zyl_http_header* header);
int zyl_http_headers_add(struct zyl_http_headers* headers, struct zyl_byte_cursor name, struct zyl_byte_cursor value);
// All or nothing: a failing add removes what this call added.
int zyl_http_headers_add_array(struct zyl_http_headers* headers, const struct zyl_http_header* array, size_t count);
// Appends, then removes every earlier header of the same name (any case).
int zyl_http_headers_set(struct zyl_http_headers* headers, struct zyl_byte_cursor name, struct zyl_byte_cursor value);
size_t zyl_http_headers_count(const struct zyl_http_headers* headers);
int zyl_http_headers_get_index(const struct zyl_http_headers* headers, size_t index,
                               struct zyl_http_header* out_header);
int zyl_http_headers_get(const struct zyl_http_headers* headers, struct zyl_byte_cursor name,
                         struct zyl_byte_cursor* out_value);
bool zyl_http_headers_has(const struct zyl_http_headers* headers, struct zyl_byte_cursor name);
int zyl_http_headers_erase(struct zyl_http_headers* headers, struct zyl_byte_cursor name);
int zyl_http_headers_erase_value(struct zyl_http_headers* headers, struct zyl_byte_cursor name,
                                 struct zyl_byte_cursor value);
int zyl_http_headers_erase_index(struct zyl_http_headers* headers, size_t index);
void zyl_http_headers_clear(struct zyl_http_headers* headers);
bool zyl_http_header_name_eq(struct zyl_byte_cursor name_a, struct zyl_byte_cursor name_b);

// Messages: a request (method, path) or a response (status), a shared header
// list and a body stream that the caller keeps alive.
struct zyl_http_message* zyl_http_message_new_request(struct zyl_allocator* allocator);
struct zyl_http_message* zyl_http_message_new_request_with_headers(struct zyl_allocator* allocator,
                                                                    struct zyl_http_headers* existing_headers);
struct zyl_http_message* zyl_http_message_new_response(struct zyl_allocator* allocator);
struct zyl_http_message* zyl_http_message_acquire(struct zyl_http_message* message);
void zyl_http_message_release(struct zyl_http_message* message);
void zyl_http_message_destroy(struct zyl_http_message* message);
bool zyl_http_message_is_request(const struct zyl_http_message* message);
bool zyl_http_message_is_response(const struct zyl_http_message* message);
int zyl_http_message_set_request_method(struct zyl_http_message* request_message, struct zyl_byte_cursor method);
int zyl_http_message_get_request_method(const struct zyl_http_message* request_message,
                                        struct zyl_byte_cursor* out_method);
int zyl_http_message_set_request_path(struct zyl_http_message* request_message, struct zyl_byte_cursor path);
int zyl_http_message_get_request_path(const struct zyl_http_message* request_message,
                                      struct zyl_byte_cursor* out_path);
int zyl_http_message_set_response_status(struct zyl_http_message* response_message, int status_code);
int zyl_http_message_get_response_status(const struct zyl_http_message* response_message, int* out_status_code);
void zyl_http_message_set_body_stream(struct zyl_http_message* message, struct zyl_input_stream* body_stream);
struct zyl_input_stream* zyl_http_message_get_body_stream(const struct zyl_http_message* message);
struct zyl_http_headers* zyl_http_message_get_headers(const struct zyl_http_message* message);
const struct zyl_http_headers* zyl_http_message_get_const_headers(const struct zyl_http_message* message);
int zyl_http_message_add_header(struct zyl_http_message* message, struct zyl_http_header header);
int zyl_http_message_add_header_array(struct zyl_http_message* message, const struct zyl_http_header* headers,
                                      size_t num_headers);
int zyl_http_message_erase_header(struct zyl_http_message* message, size_t index);
size_t zyl_http_message_get_header_count(const struct zyl_http_message* message);
int zyl_http_message_get_header(const struct zyl_http_message* message, struct zyl_http_header* out_header,
                                size_t index);

// Streams: created inactive; nothing is sent before activation.
struct zyl_http_stream* zyl_http_connection_make_request(struct zyl_http_connection* client_connection,
                                                         const struct zyl_http_make_request_options* options);
struct zyl_http_stream* zyl_http_stream_new_server_request_handler(
    const struct zyl_http_request_handler_options* options);
int zyl_http_stream_activate(struct zyl_http_stream* stream);
int zyl_http_stream_send_response(struct zyl_http_stream* stream, struct zyl_http_message* response);
void zyl_http_stream_release(struct zyl_http_stream* stream);
struct zyl_http_connection* zyl_http_stream_get_connection(const struct zyl_http_stream* stream);
uint32_t zyl_http_stream_get_id(const struct zyl_http_stream* stream);
int zyl_http_stream_get_incoming_response_status(const struct zyl_http_stream* stream, int* out_status);
int zyl_http_stream_get_incoming_request_method(const struct zyl_http_stream* stream,
                                                struct zyl_byte_cursor* out_method);
int zyl_http_stream_get_incoming_request_uri(const struct zyl_http_stream* stream, struct zyl_byte_cursor* out_uri);
void zyl_http_stream_update_window(struct zyl_http_stream* stream, size_t increment_size);
int zyl_http1_stream_write_chunk(struct zyl_http_stream* http1_stream, const struct zyl_http1_chunk_options* options);
int zyl_http2_stream_reset(struct zyl_http_stream* http2_stream, uint32_t http2_error);
int zyl_http2_stream_get_received_reset_error_code(struct zyl_http_stream* http2_stream, uint32_t* out_http2_error);
int zyl_http2_stream_get_sent_reset_error_code(struct zyl_http_stream* http2_stream, uint32_t* out_http2_error);

// One chunk of an HTTP/1.1 chunked body; a chunk of size 0 ends the body.
struct zyl_http1_chunk_extension {
  struct zyl_byte_cursor key;
  struct zyl_byte_cursor value;
};

typedef void(zyl_http1_stream_write_chunk_complete_fn)(struct zyl_http_stream* stream, int error_code,
                                                       void* user_data);

struct zyl_http1_chunk_options {
  struct zyl_input_stream* chunk_data;  // may be null only when the size is 0
  uint64_t chunk_data_size;
  struct zyl_http1_chunk_extension* extensions;
  size_t num_extensions;
  zyl_http1_stream_write_chunk_complete_fn* on_complete;
  void* user_data;
};
