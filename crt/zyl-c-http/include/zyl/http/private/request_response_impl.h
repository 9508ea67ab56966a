// The stream base record and its operations table; the HTTP/1.1 and HTTP/2
// stream records begin with it.
#pragma once

#include "zyl/http/request_response.h"

struct zyl_http_stream_vtable {
  void (*destroy)(struct zyl_http_stream* stream);
  void (*update_window)(struct zyl_http_stream* stream, size_t increment_size);
  int (*activate)(struct zyl_http_stream* stream);
  // The protocol-only slots; empty where the protocol lacks the operation.
  int (*http1_write_chunk)(struct zyl_http_stream* http1_stream, const struct zyl_http1_chunk_options* options);
  int (*http2_reset_stream)(struct zyl_http_stream* http2_stream, uint32_t http2_error);
  int (*http2_get_received_error_code)(struct zyl_http_stream* http2_stream, uint32_t* http2_error);
  int (*http2_get_sent_error_code)(struct zyl_http_stream* http2_stream, uint32_t* http2_error);
};

struct zyl_http_stream_client_data {
  int response_status;  // -1 until received
};

struct zyl_http_stream_server_data {
  struct zyl_byte_cursor request_method_str;
  struct zyl_byte_cursor request_path;
  zyl_http_on_incoming_request_done_fn* on_request_done;
};

struct zyl_http_stream {
  const struct zyl_http_stream_vtable* vtable;
  struct zyl_allocator* alloc;
  struct zyl_http_connection* owning_connection;  // one reference held
  uint32_t id;
  void* user_data;
  zyl_http_on_incoming_headers_fn* on_incoming_headers;
  zyl_http_on_incoming_header_block_done_fn* on_incoming_header_block_done;
  zyl_http_on_incoming_body_fn* on_incoming_body;
  zyl_http_on_stream_complete_fn* on_complete;
  struct zyl_atomic_var refcount;
  enum zyl_http_method request_method;
  union {
    struct zyl_http_stream_client_data client;
    struct zyl_http_stream_server_data server;
  } client_or_server_data;
  struct zyl_http_stream_client_data* client_data;  // non-null exactly on client streams
  struct zyl_http_stream_server_data* server_data;  // non-null exactly on server streams
};
