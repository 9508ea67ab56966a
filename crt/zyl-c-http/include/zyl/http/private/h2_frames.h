// HTTP/2 vocabulary (frame types, flags, error codes, settings), the
// outgoing frame records that a connection queues, and the frame encoder.
#pragma once

#include "zyl/common/linked_list.h"
#include "zyl/http/private/h2_options.h"
#include "zyl/http/private/hpack.h"

// Gives both directions of an HTTP/2 connection one wire vocabulary and turns outgoing frames into
// bytes. Frames other than DATA are objects: a constructor builds one, the connection links it
// into a queue by its node, and the encoder runs it through its vtable until it reports
// completion. DATA has no such object; its encoding function reads the body stream straight into
// the output and works on both flow-control windows through pointers. The encoder's HPACK context
// lasts from frame to frame, so header blocks must be sent in the order they were encoded.
struct zyl_input_stream;

enum zyl_h2_frame_type {
  ZYL_H2_FRAME_T_DATA = 0x00,
  ZYL_H2_FRAME_T_HEADERS = 0x01,
  ZYL_H2_FRAME_T_PRIORITY = 0x02,
  ZYL_H2_FRAME_T_RST_STREAM = 0x03,
  ZYL_H2_FRAME_T_SETTINGS = 0x04,
  ZYL_H2_FRAME_T_PUSH_PROMISE = 0x05,
  ZYL_H2_FRAME_T_PING = 0x06,
  ZYL_H2_FRAME_T_GOAWAY = 0x07,
  ZYL_H2_FRAME_T_WINDOW_UPDATE = 0x08,
  ZYL_H2_FRAME_T_CONTINUATION = 0x09,
  ZYL_H2_FRAME_T_UNKNOWN,
  ZYL_H2_FRAME_TYPE_COUNT,
};

enum zyl_h2_frame_flag {
  // Shares its bit with END_STREAM: a flag has meaning only together with the frame type. 0x01 is
  // ACK on SETTINGS and PING but END_STREAM on DATA and HEADERS, so look at the type first.
  ZYL_H2_FRAME_F_ACK = 0x01,
  ZYL_H2_FRAME_F_END_STREAM = 0x01,
  ZYL_H2_FRAME_F_END_HEADERS = 0x04,
  ZYL_H2_FRAME_F_PADDED = 0x08,
  ZYL_H2_FRAME_F_PRIORITY = 0x20,
};

enum zyl_http2_error_code {
  ZYL_HTTP2_ERR_NO_ERROR = 0x00,
  ZYL_HTTP2_ERR_PROTOCOL_ERROR = 0x01,
  ZYL_HTTP2_ERR_INTERNAL_ERROR = 0x02,
  ZYL_HTTP2_ERR_FLOW_CONTROL_ERROR = 0x03,
  ZYL_HTTP2_ERR_SETTINGS_TIMEOUT = 0x04,
  ZYL_HTTP2_ERR_STREAM_CLOSED = 0x05,
  ZYL_HTTP2_ERR_FRAME_SIZE_ERROR = 0x06,
  ZYL_HTTP2_ERR_REFUSED_STREAM = 0x07,
  ZYL_HTTP2_ERR_CANCEL = 0x08,
  ZYL_HTTP2_ERR_COMPRESSION_ERROR = 0x09,
  ZYL_HTTP2_ERR_CONNECT_ERROR = 0x0A,
  ZYL_HTTP2_ERR_ENHANCE_YOUR_CALM = 0x0B,
  ZYL_HTTP2_ERR_INADEQUATE_SECURITY = 0x0C,
  ZYL_HTTP2_ERR_HTTP_1_1_REQUIRED = 0x0D,
  ZYL_HTTP2_ERR_COUNT,
};

// Three bytes of payload length, one of type, one of flags and four of stream id.
#define ZYL_H2_FRAME_PREFIX_SIZE 9
#define ZYL_H2_WINDOW_UPDATE_MAX INT32_MAX
#define ZYL_H2_STREAM_ID_MAX INT32_MAX
// The largest number the 24-bit length field can hold, 2^24 - 1.
#define ZYL_H2_PAYLOAD_MAX 16777215u
#define ZYL_H2_SETTINGS_COUNT 7

extern const uint32_t zyl_h2_settings_bounds[ZYL_H2_SETTINGS_COUNT][2];
extern const uint32_t zyl_h2_settings_initial[ZYL_H2_SETTINGS_COUNT];
extern const struct zyl_byte_cursor zyl_h2_connection_preface_client_string;

// Pairs the code meant for the peer, in RST_STREAM or GOAWAY, with the library's own error code
// for local callers. Both are 0 on success.
struct zyl_h2err {
  uint32_t h2_code;
  int zyl_code;
};

struct zyl_h2err zyl_h2err_from_h2_code(enum zyl_http2_error_code h2_error_code);
struct zyl_h2err zyl_h2err_from_zyl_code(int zyl_error_code);
struct zyl_h2err zyl_h2err_from_last_error(void);
bool zyl_h2err_success(struct zyl_h2err err);
bool zyl_h2err_failed(struct zyl_h2err err);
#define ZYL_H2ERR_SUCCESS (zyl_h2err{0, 0})

const char* zyl_h2_frame_type_to_str(enum zyl_h2_frame_type type);
const char* zyl_http2_error_code_to_str(uint32_t h2_error_code);
int zyl_h2_validate_stream_id(uint32_t stream_id);

struct zyl_h2_frame;
struct zyl_h2_frame_encoder;

struct zyl_h2_frame_vtable {
  void (*destroy)(struct zyl_h2_frame* frame);
  // May stop before the frame is whole when `output` runs out of room; `complete` then stays
  // false, and the same frame has to be passed again with more space.
  int (*encode)(struct zyl_h2_frame* frame, struct zyl_h2_frame_encoder* encoder, struct zyl_byte_buf* output,
                bool* complete);
};

struct zyl_h2_frame {
  const struct zyl_h2_frame_vtable* vtable;
  struct zyl_allocator* alloc;
  struct zyl_linked_list_node node;
  enum zyl_h2_frame_type type;
  uint32_t stream_id;
  bool high_priority;
};

struct zyl_h2_frame_priority_settings {
  uint32_t stream_dependency;
  bool stream_dependency_exclusive;
  uint8_t weight;
};

struct zyl_h2_frame* zyl_h2_frame_new_headers(struct zyl_allocator* allocator, uint32_t stream_id,
                                              struct zyl_http_headers* headers, bool end_stream, uint8_t pad_length,
                                              const struct zyl_h2_frame_priority_settings* optional_priority);
struct zyl_h2_frame* zyl_h2_frame_new_push_promise(struct zyl_allocator* allocator, uint32_t stream_id,
                                                   uint32_t promised_stream_id, struct zyl_http_headers* headers,
                                                   uint8_t pad_length);
struct zyl_h2_frame* zyl_h2_frame_new_priority(struct zyl_allocator* allocator, uint32_t stream_id,
                                               const struct zyl_h2_frame_priority_settings* priority);
struct zyl_h2_frame* zyl_h2_frame_new_rst_stream(struct zyl_allocator* allocator, uint32_t stream_id,
                                                 uint32_t error_code);
struct zyl_h2_frame* zyl_h2_frame_new_settings(struct zyl_allocator* allocator,
                                               const struct zyl_http2_setting* settings_array, size_t num_settings,
                                               bool ack);
struct zyl_h2_frame* zyl_h2_frame_new_ping(struct zyl_allocator* allocator, bool ack, const uint8_t opaque_data[8]);
struct zyl_h2_frame* zyl_h2_frame_new_goaway(struct zyl_allocator* allocator, uint32_t last_stream_id,
                                             uint32_t error_code, struct zyl_byte_cursor debug_data);
struct zyl_h2_frame* zyl_h2_frame_new_window_update(struct zyl_allocator* allocator, uint32_t stream_id,
                                                    uint32_t window_size_increment);
void zyl_h2_frame_destroy(struct zyl_h2_frame* frame);

struct zyl_h2_frame_encoder {
  struct zyl_allocator* allocator;
  const void* logging_id;
  struct zyl_hpack_context* hpack;
  // The frame that is only partly written, remembered between calls so that encoding resumes with
  // it and not with another.
  struct zyl_h2_frame* current_frame;
  struct {
    uint32_t max_frame_size;
  } settings;
  // A failure can leave the HPACK table out of step with the peer's, after which later header
  // blocks would decode wrongly, so an error ends the use of this encoder.
  bool has_errored;
};

int zyl_h2_frame_encoder_init(struct zyl_h2_frame_encoder* encoder, struct zyl_allocator* allocator,
                              const void* logging_id);
void zyl_h2_frame_encoder_clean_up(struct zyl_h2_frame_encoder* encoder);
int zyl_h2_encode_frame(struct zyl_h2_frame_encoder* encoder, struct zyl_h2_frame* frame, struct zyl_byte_buf* output,
                        bool* frame_complete);
// Padding counts against both windows, as does the byte that holds its length: 100 bytes of body
// with a pad_length of 10 use up 111. `body_stalled` tells a source with nothing to give for now
// from one that has ended, which `body_complete` reports.
int zyl_h2_encode_data_frame(struct zyl_h2_frame_encoder* encoder, uint32_t stream_id,
                             struct zyl_input_stream* body_stream, bool body_ends_stream, uint8_t pad_length,
                             int32_t* stream_window_size_peer, size_t* connection_window_size_peer,
                             struct zyl_byte_buf* output, bool* body_complete, bool* body_stalled);
void zyl_h2_frame_encoder_set_setting_header_table_size(struct zyl_h2_frame_encoder* encoder, uint32_t data);
void zyl_h2_frame_encoder_set_setting_max_frame_size(struct zyl_h2_frame_encoder* encoder, uint32_t data);
