// The HTTP/2 connection (a channel handler at the application end of a
// channel) and its streams. Protocol work runs on the channel's thread; other
// threads touch only the synced data and hand work over through cross-thread
// tasks.
#pragma once

#include "zyl/common/cache.h"
#include "zyl/common/hash_table.h"
#include "zyl/common/mutex.h"
#include "zyl/http/private/h2_decoder.h"
#include "zyl/http/private/request_response_impl.h"

// Holds the state of an HTTP/2 connection and its streams, split by who may touch it: thread_data
// belongs to the channel thread, synced_data to whoever holds the lock inside it. Other threads
// leave streams, frames, settings, pings and window updates in synced_data, and a cross-thread
// task brings them over. Bytes read pass through the decoder, whose events reach the streams by
// the zyl_h2_stream_on_decoder functions. Outgoing frames and body data leave through the one
// frame encoder, and DATA is held to both the stream's and the connection's window.
enum zyl_h2_stream_state {
  ZYL_H2_STREAM_STATE_IDLE,
  ZYL_H2_STREAM_STATE_RESERVED_LOCAL,
  ZYL_H2_STREAM_STATE_RESERVED_REMOTE,
  ZYL_H2_STREAM_STATE_OPEN,
  ZYL_H2_STREAM_STATE_HALF_CLOSED_LOCAL,
  ZYL_H2_STREAM_STATE_HALF_CLOSED_REMOTE,
  ZYL_H2_STREAM_STATE_CLOSED,
  ZYL_H2_STREAM_STATE_COUNT,
};

// The stream's life as its user sees it, kept apart from the protocol state above because calls
// from other threads have to test it under the stream's lock, while the protocol state stays on
// the channel thread.
enum zyl_h2_stream_api_state {
  ZYL_H2_STREAM_API_STATE_INIT,
  ZYL_H2_STREAM_API_STATE_ACTIVE,
  ZYL_H2_STREAM_API_STATE_COMPLETE,
};

// How a stream closed matters for frames that arrive late: after an RST_STREAM we sent, the peer
// may still have frames in flight that are no fault of its own, whereas after its own RST_STREAM
// it should send nothing more than PRIORITY.
enum zyl_h2_stream_closed_when {
  ZYL_H2_STREAM_CLOSED_UNKNOWN,
  ZYL_H2_STREAM_CLOSED_WHEN_BOTH_SIDES_END_STREAM,
  ZYL_H2_STREAM_CLOSED_WHEN_RST_STREAM_RECEIVED,
  ZYL_H2_STREAM_CLOSED_WHEN_RST_STREAM_SENT,
};

// What is left to do after an attempt to write DATA. The two stalled values differ in what ends
// the wait: more bytes from the body source, or more room in a flow-control window.
enum zyl_h2_stream_body_state {
  ZYL_H2_STREAM_BODY_STATE_NONE,  // complete: no more DATA
  ZYL_H2_STREAM_BODY_STATE_ONGOING,
  ZYL_H2_STREAM_BODY_STATE_ONGOING_BODY_STALLED,
  ZYL_H2_STREAM_BODY_STATE_ONGOING_WINDOW_STALLED,
};

// The peer's window must pass this for DATA to be written.
#define ZYL_H2_MIN_WINDOW_SIZE 256

struct zyl_h2_connection;

// Our SETTINGS waiting for the peer's ACK, and our PINGs waiting for theirs.
struct zyl_h2_pending_settings {
  struct zyl_http2_setting* settings_array;
  size_t num_settings;
  struct zyl_linked_list_node node;
  void* user_data;
  zyl_http2_on_change_settings_complete_fn* on_completed;
};

struct zyl_h2_pending_ping {
  // The peer's ACK carries the same eight bytes back, which is how an answer is matched to the
  // ping that asked for it.
  uint8_t opaque_data[8];
  uint64_t started_time;
  struct zyl_linked_list_node node;
  void* user_data;
  zyl_http2_on_ping_complete_fn* on_completed;
};

struct zyl_h2_stream {
  struct zyl_http_stream base;
  struct zyl_linked_list_node node;
  struct zyl_channel_task cross_thread_work_task;
  struct {
    enum zyl_h2_stream_state state;
    // Signed because the peer may lower its initial window size after data has gone out. With
    // 65535 granted and 60000 sent, 5535 remain; a new initial size of 10000 moves the window by
    // -55535, to -50000, and DATA must wait until updates lift it past ZYL_H2_MIN_WINDOW_SIZE.
    int32_t window_size_peer;
    // 64 bits wide, so adding an int32_t change to a window already at 2147483647 does not
    // overflow.
    int64_t window_size_self;
    struct zyl_http_message* outgoing_message;
    bool received_main_headers;
  } thread_data;
  struct {
    struct zyl_mutex lock;
    // Set while the task is on its way, so that later callers only add their work under the lock;
    // the same task object must not be scheduled twice.
    bool is_cross_thread_work_task_scheduled;
    size_t window_update_size;
    uint32_t reset_error_code;
    bool reset_called;
    enum zyl_h2_stream_api_state api_state;
  } synced_data;
  // Wider than the 32-bit code on the wire, so that "none" is a value no code can take; 0 would
  // not do, being the real code ZYL_HTTP2_ERR_NO_ERROR.
  uint64_t sent_reset_error_code;      // all bits set: none
  uint64_t received_reset_error_code;  // all bits set: none
};

struct zyl_h2_connection {
  struct zyl_http_connection base;
  zyl_http2_on_goaway_received_fn* on_goaway_received;
  zyl_http2_on_remote_settings_change_fn* on_remote_settings_change;
  struct zyl_channel_task cross_thread_work_task;
  struct zyl_channel_task outgoing_frames_task;
  struct zyl_h2_decoder* decoder;
  struct zyl_h2_frame_encoder encoder;
  bool is_using_tls;  // ":scheme" is "https" with TLS, "http" on prior knowledge in the clear
  struct {
    bool is_reading_stopped;
    bool is_writing_stopped;
    bool is_outgoing_frames_task_active;
    uint32_t settings_peer[ZYL_H2_SETTINGS_COUNT];
    uint32_t settings_self[ZYL_H2_SETTINGS_COUNT];
    // A SETTINGS ACK names no frame, but the peer must acknowledge in the order it received them,
    // so each ACK belongs to the oldest entry. Keep the queue in sending order.
    struct zyl_linked_list pending_settings_queue;
    struct zyl_linked_list pending_ping_queue;
    uint32_t latest_peer_initiated_stream_id;
    struct zyl_hash_table active_streams_map;
    struct zyl_linked_list outgoing_streams_list;
    // Streams with body data but too little window, kept out of outgoing_streams_list so that
    // writing does not keep coming back to streams that cannot send.
    struct zyl_linked_list stalled_window_streams_list;
    struct zyl_linked_list outgoing_frames_queue;
    struct zyl_cache* closed_streams;
    // Unsigned, unlike a stream's window: SETTINGS never change the connection window, so it
    // cannot be pushed below zero.
    size_t window_size_peer;
    size_t window_size_self;
    uint32_t goaway_received_last_stream_id;
    uint32_t goaway_sent_last_stream_id;
    // A frame that did not fit in one buffer goes on in the next. No other frame may come between
    // a HEADERS frame and its CONTINUATION frames, so this one has to finish first.
    struct zyl_h2_frame* current_outgoing_frame;
    struct zyl_h2_pending_settings* init_pending_settings;
    int channel_shutdown_error_code;
    bool channel_shutdown_immediately;
    bool channel_shutdown_waiting_for_goaway_to_be_written;
  } thread_data;
  struct {
    struct zyl_mutex lock;
    struct zyl_linked_list pending_stream_list;
    struct zyl_linked_list pending_frame_list;
    struct zyl_linked_list pending_settings_list;
    struct zyl_linked_list pending_ping_list;
    struct zyl_linked_list pending_goaway_list;
    bool is_cross_thread_work_task_scheduled;
    size_t window_update_size;
    bool is_open;
    int new_stream_error_code;
    // One past the largest stream id, 2147483647, so the marker cannot be mistaken for a real
    // value; 0 is no substitute, for a GOAWAY may name 0 when no stream was processed.
    uint32_t goaway_sent_last_stream_id;  // 2147483648: none sent yet
    uint32_t goaway_sent_http2_error_code;
    uint32_t goaway_received_last_stream_id;  // 2147483648: none received yet
    uint32_t goaway_received_http2_error_code;
    // Copies for threads that may not read thread_data. A change to the settings there shows here
    // only after zyl_h2_connection_copy_settings_to_synced.
    uint32_t settings_peer[ZYL_H2_SETTINGS_COUNT];
    uint32_t settings_self[ZYL_H2_SETTINGS_COUNT];
  } synced_data;
};

// Connection constructors; the connect path calls them for the version
// choice. `is_using_tls`, beyond the options, picks the ":scheme" of
// requests: a prior-knowledge connection in the clear must not name "https".
struct zyl_http_connection* zyl_http_connection_new_http2_client(struct zyl_allocator* allocator,
                                                                 bool manual_window_management,
                                                                 const struct zyl_http2_connection_options* options,
                                                                 bool is_using_tls);
struct zyl_http_connection* zyl_http_connection_new_http2_server(struct zyl_allocator* allocator,
                                                                 bool manual_window_management,
                                                                 const struct zyl_http2_connection_options* options,
                                                                 bool is_using_tls);

// For streams, on the channel thread.
void zyl_h2_connection_enqueue_outgoing_frame(struct zyl_h2_connection* connection, struct zyl_h2_frame* frame);
void zyl_h2_try_write_outgoing_frames(struct zyl_h2_connection* connection);
void zyl_h2_connection_shutdown_due_to_write_err(struct zyl_h2_connection* connection, int error_code);
int zyl_h2_connection_on_stream_closed(struct zyl_h2_connection* connection, struct zyl_h2_stream* stream,
                                       enum zyl_h2_stream_closed_when closed_when, int error_code);
int zyl_h2_connection_send_rst_and_close_reserved_stream(struct zyl_h2_connection* connection, uint32_t stream_id,
                                                         uint32_t h2_error_code);
int zyl_h2_connection_lock(struct zyl_h2_connection* connection);
int zyl_h2_connection_unlock(struct zyl_h2_connection* connection);
void zyl_h2_connection_schedule_cross_thread_work(struct zyl_h2_connection* connection);

// Shared by the write and read sides of the connection.
extern const struct zyl_h2_decoder_vtable s_h2_decoder_vtable;
int zyl_h2_connection_process_read_message(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                                           struct zyl_io_message* message);
void zyl_h2_connection_send_goaway(struct zyl_h2_connection* connection, uint32_t h2_error_code,
                                   bool allow_more_streams, const struct zyl_byte_cursor* optional_debug_data);
void zyl_h2_connection_stream_complete(struct zyl_h2_connection* connection, struct zyl_h2_stream* stream,
                                       int error_code);
void zyl_h2_connection_copy_settings_to_synced(struct zyl_h2_connection* connection);
void zyl_h2_pending_settings_destroy(struct zyl_allocator* alloc, struct zyl_h2_pending_settings* pending);
void zyl_h2_pending_ping_destroy(struct zyl_allocator* alloc, struct zyl_h2_pending_ping* pending);

// Streams.
const char* zyl_h2_stream_state_to_str(enum zyl_h2_stream_state state);
struct zyl_h2_stream* zyl_h2_stream_new_request(struct zyl_http_connection* client_connection,
                                                const struct zyl_http_make_request_options* options);
int zyl_h2_stream_activate(struct zyl_http_stream* stream);
enum zyl_h2_stream_state zyl_h2_stream_get_state(const struct zyl_h2_stream* stream);
int zyl_h2_stream_on_activated(struct zyl_h2_stream* stream, bool* out_has_outgoing_data);
int zyl_h2_stream_encode_data_frame(struct zyl_h2_stream* stream, struct zyl_h2_frame_encoder* encoder,
                                    struct zyl_byte_buf* output, enum zyl_h2_stream_body_state* body_state);
// `self` picks the window that moves, window_size_self or window_size_peer. The change is signed
// because a new initial window size can shrink a window as well as grow it.
struct zyl_h2err zyl_h2_stream_window_size_change(struct zyl_h2_stream* stream, int32_t size_changed, bool self);
struct zyl_http_headers* zyl_h2_create_headers_from_request(struct zyl_http_message* request,
                                                            struct zyl_allocator* allocator, bool is_using_tls);
void zyl_h2_stream_complete_api_state(struct zyl_h2_stream* stream);

struct zyl_h2err zyl_h2_stream_on_decoder_headers_begin(struct zyl_h2_stream* stream);
struct zyl_h2err zyl_h2_stream_on_decoder_headers_i(struct zyl_h2_stream* stream, const struct zyl_http_header* header,
                                                    enum zyl_http_header_name name_enum,
                                                    enum zyl_http_header_block block_type);
struct zyl_h2err zyl_h2_stream_on_decoder_headers_end(struct zyl_h2_stream* stream, bool malformed,
                                                      enum zyl_http_header_block block_type);
struct zyl_h2err zyl_h2_stream_on_decoder_push_promise(struct zyl_h2_stream* stream, uint32_t promised_stream_id);
struct zyl_h2err zyl_h2_stream_on_decoder_data_begin(struct zyl_h2_stream* stream, uint32_t payload_len,
                                                     bool end_stream);
struct zyl_h2err zyl_h2_stream_on_decoder_data_i(struct zyl_h2_stream* stream, struct zyl_byte_cursor data);
// `window_resume` reports whether the increment lets a stalled stream send again, so the
// connection knows to take it up for writing.
struct zyl_h2err zyl_h2_stream_on_decoder_window_update(struct zyl_h2_stream* stream, uint32_t window_size_increment,
                                                        bool* window_resume);
// Either HEADERS or DATA can carry END_STREAM, so the end is an event of its own rather than part
// of the data callbacks.
struct zyl_h2err zyl_h2_stream_on_decoder_end_stream(struct zyl_h2_stream* stream);
struct zyl_h2err zyl_h2_stream_on_decoder_rst_stream(struct zyl_h2_stream* stream, uint32_t h2_error_code);
