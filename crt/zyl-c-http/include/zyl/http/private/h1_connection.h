// The HTTP/1.1 connection (a channel handler with one encoder and one
// decoder) and its streams, served strictly in order.
#pragma once

#include "zyl/common/linked_list.h"
#include "zyl/common/mutex.h"
#include "zyl/http/private/connection_impl.h"
#include "zyl/http/private/h1_decoder.h"
#include "zyl/http/private/h1_encoder.h"
#include "zyl/http/private/request_response_impl.h"
#include "zyl/http/statistics.h"

struct zyl_http1_connection_options {
  // Bytes buffered before the read window closes, with manual window
  // management; 0 picks a size from the fragment and stream window sizes.
  size_t read_buffer_capacity;
  // Longest line, and longest start line with headers, the decoder accepts;
  // 0 takes the decoder's defaults (1 MiB and 8 MiB).
  size_t max_line_size;
  size_t max_head_size;
};

enum zyl_h1_stream_api_state {
  ZYL_H1_STREAM_API_STATE_INIT = 0,
  ZYL_H1_STREAM_API_STATE_ACTIVE = 1,
  ZYL_H1_STREAM_API_STATE_COMPLETE = 2,
};

struct zyl_h1_stream {
  struct zyl_http_stream base;
  struct zyl_linked_list_node node;
  struct zyl_channel_task cross_thread_work_task;
  struct zyl_h1_encoder_message encoder_message;
  bool is_outgoing_message_done;
  bool is_incoming_message_done;
  bool is_incoming_head_done;
  bool is_final_stream;
  struct zyl_byte_buf incoming_storage_buf;
  struct {
    struct zyl_linked_list pending_chunk_list;
    uint64_t stream_window;
    bool has_outgoing_response;
  } thread_data;
  struct {
    struct zyl_linked_list pending_chunk_list;
    enum zyl_h1_stream_api_state api_state;
    uint64_t pending_window_update;
    bool is_cross_thread_work_task_scheduled;
    bool has_outgoing_response;
    bool using_chunked_encoding;
  } synced_data;
};

struct zyl_h1_connection {
  struct zyl_http_connection base;
  size_t initial_stream_window_size;
  // Over TLS only the peer's closing alert ends a response that runs until
  // the close; a bare TCP close there may be a cut.
  bool is_using_tls;
  struct zyl_channel_task outgoing_stream_task;
  struct zyl_channel_task cross_thread_work_task;
  struct {
    struct zyl_linked_list stream_list;
    struct zyl_h1_stream* outgoing_stream;
    struct zyl_h1_stream* incoming_stream;
    struct zyl_h1_decoder* incoming_stream_decoder;
    struct zyl_h1_encoder encoder;
    struct zyl_linked_list read_buffer_messages;
    size_t read_buffer_pending_bytes;
    size_t read_buffer_capacity;
    size_t connection_window;
    size_t recent_window_increments;
    struct zyl_crt_statistics_http1_channel stats;
    uint64_t outgoing_stream_timestamp_ns;
    uint64_t incoming_stream_timestamp_ns;
    bool is_reading_stopped;
    bool is_writing_stopped;
    bool has_switched_protocols;
    bool can_create_request_handler_stream;
    bool is_outgoing_stream_task_active;
    bool is_processing_read_messages;
  } thread_data;
  struct {
    struct zyl_mutex lock;
    struct zyl_linked_list new_client_stream_list;
    int new_stream_error_code;
    bool is_cross_thread_work_task_scheduled;
    bool is_open;
    bool is_close_requested;  // by zyl_http_connection_close
  } synced_data;
};

struct zyl_h1_window_stats {
  size_t connection_window;
  size_t recent_window_increments;
  size_t buffer_capacity;
  size_t buffer_pending_bytes;
  uint64_t stream_window;
  bool has_incoming_stream;
};

struct zyl_http_connection* zyl_http_connection_new_http1_1_client(
    struct zyl_allocator* allocator, bool manual_window_management, size_t initial_window_size,
    const struct zyl_http1_connection_options* http1_options);
struct zyl_http_connection* zyl_http_connection_new_http1_1_server(
    struct zyl_allocator* allocator, bool manual_window_management, size_t initial_window_size,
    const struct zyl_http1_connection_options* http1_options);

void zyl_h1_connection_lock_synced_data(struct zyl_h1_connection* connection);
void zyl_h1_connection_unlock_synced_data(struct zyl_h1_connection* connection);
void zyl_h1_connection_try_write_outgoing_stream(struct zyl_h1_connection* connection);
void zyl_h1_connection_try_process_read_messages(struct zyl_h1_connection* connection);
struct zyl_crt_statistics_http1_channel* zyl_h1_connection_get_statistics(struct zyl_http_connection* connection);
struct zyl_h1_window_stats zyl_h1_connection_window_stats(struct zyl_http_connection* connection);
// Whether the connection can leave HTTP now (exactly one stream); switches when it can.
int zyl_h1_connection_switch_protocols(struct zyl_h1_connection* connection);
// Shuts down on a fatal error (0 becomes ZYL_ERROR_UNKNOWN).
void zyl_h1_connection_shutdown_due_to_error(struct zyl_h1_connection* connection, int error_code);

// The stream side (h1_stream.cpp).
struct zyl_h1_stream* zyl_h1_stream_new_request(struct zyl_http_connection* client_connection,
                                                const struct zyl_http_make_request_options* options);
struct zyl_h1_stream* zyl_h1_stream_new_request_handler(const struct zyl_http_request_handler_options* options);
int zyl_h1_stream_activate(struct zyl_http_stream* stream);
int zyl_h1_stream_send_response(struct zyl_h1_stream* stream, struct zyl_http_message* response);
// Completes the stream once, on the channel thread. The stream's completion
// takes the library's prefix, not a file-local s_ name: the connection's
// own file calls it, and the HTTP/2 connection's completion bears that name.
void zyl_h1_stream_complete(struct zyl_h1_stream* stream, int error_code);
