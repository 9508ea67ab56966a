// The HTTP/1.1 decoder: a push parser of requests (server side) or responses
// (client side) that reports the start line, headers, body and end of each
// message through callbacks.
#pragma once

#include "zyl/http/request_response.h"

// The peer decides how long a line or a head is: without a bound one that
// never sends CRLF grows the scratch buffer until memory runs out. The
// bounds sit far above any real head (header lines of hundreds of KiB pass).
#define ZYL_H1_DECODER_DEFAULT_MAX_LINE_SIZE (1024 * 1024)
#define ZYL_H1_DECODER_DEFAULT_MAX_HEAD_SIZE (8 * 1024 * 1024)

enum zyl_h1_transfer_coding {
  ZYL_HTTP_TRANSFER_ENCODING_CHUNKED = 1,
  ZYL_HTTP_TRANSFER_ENCODING_GZIP = 2,
  ZYL_HTTP_TRANSFER_ENCODING_DEFLATE = 4,
  ZYL_HTTP_TRANSFER_ENCODING_DEPRECATED_COMPRESS = 8,
};

struct zyl_h1_decoded_header {
  enum zyl_http_header_name name;  // 0 when not in the table
  struct zyl_byte_cursor name_data;
  struct zyl_byte_cursor value_data;  // trimmed of spaces and tabs
  struct zyl_byte_cursor data;        // the whole line without CRLF
};

struct zyl_h1_decoder_vtable {
  int (*on_header)(const struct zyl_h1_decoded_header* header, void* user_data);
  int (*on_body)(const struct zyl_byte_cursor* data, bool finished, void* user_data);
  int (*on_request)(enum zyl_http_method method_enum, const struct zyl_byte_cursor* method_str,
                    const struct zyl_byte_cursor* uri, void* user_data);
  int (*on_response)(int status_code, void* user_data);
  int (*on_done)(void* user_data);
};

struct zyl_h1_decoder_params {
  struct zyl_allocator* alloc;
  size_t scratch_space_initial_size;
  bool is_decoding_requests;
  void* user_data;
  struct zyl_h1_decoder_vtable vtable;
  // 0 takes the defaults above. A longer line, or a longer start line with
  // its headers, is a protocol error.
  size_t max_line_size;
  size_t max_head_size;
};

struct zyl_h1_decoder;

struct zyl_h1_decoder* zyl_h1_decoder_new(const struct zyl_h1_decoder_params* params);
void zyl_h1_decoder_destroy(struct zyl_h1_decoder* decoder);
// Consumes bytes until the cursor is empty or one message is complete; on
// -1 the cursor is as it was on entry.
int zyl_h1_decode(struct zyl_h1_decoder* decoder, struct zyl_byte_cursor* data);
// The response being decoded has neither a length nor chunked coding: its
// body is every byte until the connection closes.
bool zyl_h1_decoder_is_reading_until_close(const struct zyl_h1_decoder* decoder);
// The peer closed the connection cleanly: completes such a body (on body with
// finished set, then on done) and readies the decoder for a new message.
// Raises ZYL_ERROR_INVALID_STATE when no such body is being read, for the
// close then cuts a message short.
int zyl_h1_decoder_finish_at_close(struct zyl_h1_decoder* decoder);

int zyl_h1_decoder_get_encoding_flags(const struct zyl_h1_decoder* decoder);
uint64_t zyl_h1_decoder_get_content_length(const struct zyl_h1_decoder* decoder);
bool zyl_h1_decoder_get_body_headers_ignored(const struct zyl_h1_decoder* decoder);
enum zyl_http_header_block zyl_h1_decoder_get_header_block(const struct zyl_h1_decoder* decoder);
void zyl_h1_decoder_set_logging_id(struct zyl_h1_decoder* decoder, const void* id);
// The response belongs to a HEAD request; a 304 already seen stays.
void zyl_h1_decoder_set_body_headers_ignored(struct zyl_h1_decoder* decoder, bool body_headers_ignored);
// The response answers a CONNECT request: a 2xx ends with its head.
void zyl_h1_decoder_set_response_to_connect(struct zyl_h1_decoder* decoder, bool response_to_connect);
