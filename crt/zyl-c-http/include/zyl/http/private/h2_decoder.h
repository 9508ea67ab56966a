// The HTTP/2 frame decoder: bytes in, one callback per frame event, header
// field and piece of body data. Resumable at any byte; keeps no stream state.
#pragma once

#include "zyl/common/array_list.h"
#include "zyl/http/private/h2_frames.h"

struct zyl_h2_decoder_vtable {
  struct zyl_h2err (*on_headers_begin)(uint32_t stream_id, void* userdata);
  struct zyl_h2err (*on_headers_i)(uint32_t stream_id, const struct zyl_http_header* header,
                                   enum zyl_http_header_name name_enum, enum zyl_http_header_block block_type,
                                   void* userdata);
  struct zyl_h2err (*on_headers_end)(uint32_t stream_id, bool malformed, enum zyl_http_header_block block_type,
                                     void* userdata);
  struct zyl_h2err (*on_push_promise_begin)(uint32_t stream_id, uint32_t promised_stream_id, void* userdata);
  struct zyl_h2err (*on_push_promise_i)(uint32_t stream_id, const struct zyl_http_header* header,
                                        enum zyl_http_header_name name_enum, void* userdata);
  struct zyl_h2err (*on_push_promise_end)(uint32_t stream_id, bool malformed, void* userdata);
  struct zyl_h2err (*on_data_begin)(uint32_t stream_id, uint32_t payload_len, bool end_stream, void* userdata);
  struct zyl_h2err (*on_data_i)(uint32_t stream_id, struct zyl_byte_cursor data, void* userdata);
  struct zyl_h2err (*on_data_end)(uint32_t stream_id, void* userdata);
  struct zyl_h2err (*on_end_stream)(uint32_t stream_id, void* userdata);
  struct zyl_h2err (*on_rst_stream)(uint32_t stream_id, uint32_t error_code, void* userdata);
  struct zyl_h2err (*on_ping_ack)(uint8_t opaque_data[8], void* userdata);
  struct zyl_h2err (*on_ping)(uint8_t opaque_data[8], void* userdata);
  struct zyl_h2err (*on_settings_ack)(void* userdata);
  struct zyl_h2err (*on_settings)(const struct zyl_http2_setting* settings_array, size_t num_settings,
                                  void* userdata);
  struct zyl_h2err (*on_goaway)(uint32_t last_stream, uint32_t error_code, struct zyl_byte_cursor debug_data,
                                void* userdata);
  struct zyl_h2err (*on_window_update)(uint32_t stream_id, uint32_t window_size_increment, void* userdata);
};

struct zyl_h2_decoder_params {
  struct zyl_allocator* alloc;
  const struct zyl_h2_decoder_vtable* vtable;
  void* userdata;
  const void* logging_id;
  bool is_server;
  bool skip_connection_preface;
};

struct zyl_h2_decoder;

struct zyl_h2_decoder* zyl_h2_decoder_new(struct zyl_h2_decoder_params* params);
void zyl_h2_decoder_destroy(struct zyl_h2_decoder* decoder);
// Consumes all of `data` unless it fails; never call again after a failure.
struct zyl_h2err zyl_h2_decode(struct zyl_h2_decoder* decoder, struct zyl_byte_cursor* data);

void zyl_h2_decoder_set_setting_header_table_size(struct zyl_h2_decoder* decoder, uint32_t data);
void zyl_h2_decoder_set_setting_enable_push(struct zyl_h2_decoder* decoder, uint32_t data);
void zyl_h2_decoder_set_setting_max_frame_size(struct zyl_h2_decoder* decoder, uint32_t data);
// The bound on a decoded header block (RFC 7541 section 4.1 sizes): our
// SETTINGS_MAX_HEADER_LIST_SIZE once acknowledged, else 8 MiB. A block or a
// string literal beyond it fails with ENHANCE_YOUR_CALM. Without it a peer
// could grow the HPACK scratch, the cookie buffer and the pseudo-header
// copies without end, one CONTINUATION frame after another.
void zyl_h2_decoder_set_setting_max_header_list_size(struct zyl_h2_decoder* decoder, uint32_t data);

#define ZYL_H2_DEFAULT_MAX_HEADER_LIST_SIZE (8u * 1024u * 1024u)
