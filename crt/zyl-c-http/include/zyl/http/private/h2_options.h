// HTTP/2 settings and connection options. The connect options carry the
// options record; this header holds them until the connect path declares
// them beside its own options, and then only includes that header.
#pragma once

#include "zyl/http/connection.h"
#include "zyl/http/private/connection_impl.h"

enum zyl_http2_settings_id {
  ZYL_HTTP2_SETTINGS_BEGIN_RANGE = 0x1,
  ZYL_HTTP2_SETTINGS_HEADER_TABLE_SIZE = 0x1,
  ZYL_HTTP2_SETTINGS_ENABLE_PUSH = 0x2,
  ZYL_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS = 0x3,
  ZYL_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE = 0x4,
  ZYL_HTTP2_SETTINGS_MAX_FRAME_SIZE = 0x5,
  ZYL_HTTP2_SETTINGS_MAX_HEADER_LIST_SIZE = 0x6,
  ZYL_HTTP2_SETTINGS_END_RANGE,
};

struct zyl_http2_setting {
  enum zyl_http2_settings_id id;
  uint32_t value;
};

typedef void(zyl_http2_on_goaway_received_fn)(struct zyl_http_connection* http2_connection, uint32_t last_stream_id,
                                              uint32_t http2_error_code, struct zyl_byte_cursor debug_data,
                                              void* user_data);
typedef void(zyl_http2_on_remote_settings_change_fn)(struct zyl_http_connection* http2_connection,
                                                     const struct zyl_http2_setting* settings_array,
                                                     size_t num_settings, void* user_data);

struct zyl_http2_connection_options {
  const struct zyl_http2_setting* initial_settings_array;
  size_t num_initial_settings;
  zyl_http2_on_change_settings_complete_fn* on_initial_settings_completed;
  size_t max_closed_streams;  // 0: 32
  zyl_http2_on_goaway_received_fn* on_goaway_received;
  zyl_http2_on_remote_settings_change_fn* on_remote_settings_change;
};
