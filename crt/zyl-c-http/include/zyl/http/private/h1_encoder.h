// The HTTP/1.1 encoder: a message's head prepared once, then a state machine
// that fills outgoing buffers with the head and the fixed-length or chunked
// body.
#pragma once

#include "zyl/common/linked_list.h"
#include "zyl/http/request_response.h"

// Turns one HTTP/1.1 message at a time into bytes. An init function fills a message record from a
// request or a response, starting it hands the record to the encoder, and repeated process calls
// then fill whichever buffer the caller passes. The body comes from an input stream of known
// length or from a list of chunks, where the encoder may run out and have to wait. Its place is
// kept in the encoder between calls, so a message can span many buffers.
struct zyl_h1_chunk {
  struct zyl_allocator* allocator;
  struct zyl_input_stream* data;
  // Chunked coding announces the size in hexadecimal ahead of the data, so 26 bytes are written as
  // 1a; size 0 marks the last chunk.
  uint64_t data_size;
  zyl_http1_stream_write_chunk_complete_fn* on_complete;
  void* user_data;
  struct zyl_linked_list_node node;
  struct zyl_byte_buf chunk_line;  // in the same allocation
};

struct zyl_h1_encoder_message {
  struct zyl_byte_buf outgoing_head_buf;
  struct zyl_input_stream* body;
  // A pointer to a list kept elsewhere, not a copy, so chunks linked in after init are still seen;
  // the list must outlive the encoding.
  struct zyl_linked_list* pending_chunk_list;
  uint64_t content_length;
  bool has_connection_close_header;
  bool has_chunked_encoding_header;
};

enum zyl_h1_encoder_state {
  ZYL_H1_ENCODER_STATE_INIT,
  ZYL_H1_ENCODER_STATE_HEAD,
  ZYL_H1_ENCODER_STATE_UNCHUNKED_BODY,
  ZYL_H1_ENCODER_STATE_CHUNK_NEXT,
  ZYL_H1_ENCODER_STATE_CHUNK_LINE,
  ZYL_H1_ENCODER_STATE_CHUNK_BODY,
  ZYL_H1_ENCODER_STATE_CHUNK_END,
  ZYL_H1_ENCODER_STATE_CHUNK_TRAILER,
  ZYL_H1_ENCODER_STATE_DONE,
};

struct zyl_h1_encoder {
  struct zyl_allocator* allocator;
  enum zyl_h1_encoder_state state;
  struct zyl_h1_encoder_message* message;
  uint64_t progress_bytes;
  struct zyl_h1_chunk* current_chunk;
  size_t chunk_count;
  const struct zyl_http_stream* current_stream;  // only for log lines
};

int zyl_h1_encoder_message_init_from_request(struct zyl_h1_encoder_message* message, struct zyl_allocator* allocator,
                                             const struct zyl_http_message* request,
                                             struct zyl_linked_list* pending_chunk_list);
int zyl_h1_encoder_message_init_from_response(struct zyl_h1_encoder_message* message,
                                              struct zyl_allocator* allocator,
                                              const struct zyl_http_message* response, bool body_headers_ignored,
                                              struct zyl_linked_list* pending_chunk_list);
void zyl_h1_encoder_message_clean_up(struct zyl_h1_encoder_message* message);

void zyl_h1_encoder_init(struct zyl_h1_encoder* encoder, struct zyl_allocator* allocator);
void zyl_h1_encoder_clean_up(struct zyl_h1_encoder* encoder);
int zyl_h1_encoder_start_message(struct zyl_h1_encoder* encoder, struct zyl_h1_encoder_message* message,
                                 struct zyl_http_stream* stream);
// 0 when progress was made or the encoder waits for data; -1 with the error raised.
int zyl_h1_encoder_process(struct zyl_h1_encoder* encoder, struct zyl_byte_buf* out_buf);
bool zyl_h1_encoder_is_message_in_progress(const struct zyl_h1_encoder* encoder);
// Tells a wait for chunks from progress, which the 0 returned by zyl_h1_encoder_process does not.
bool zyl_h1_encoder_is_waiting_for_chunks(const struct zyl_h1_encoder* encoder);

struct zyl_h1_chunk* zyl_h1_chunk_new(struct zyl_allocator* allocator, const struct zyl_http1_chunk_options* options);
void zyl_h1_chunk_destroy(struct zyl_h1_chunk* chunk);
// Frees the chunk, then calls its completion callback.
void zyl_h1_chunk_complete_and_destroy(struct zyl_h1_chunk* chunk, struct zyl_http_stream* stream, int error_code);
