// HTTP/2 request streams: activation, the HEADERS and DATA they send, the
// frames they receive, and the user's window updates and resets.
#include <inttypes.h>

#include "zyl/http/private/connection_impl.h"
#include "zyl/http/private/h2_connection.h"
#include "zyl/http/private/strutil.h"
#include "zyl/io/channel.h"
#include "zyl/io/stream.h"

namespace {

constexpr auto kLs = ZYL_LS_HTTP_STREAM;
// HTTP/2 error codes are 32-bit and 0 is the valid NO_ERROR, so "nothing recorded" needs a value
// outside that range. Even a received code of 0xffffffff stays distinct from this one.
constexpr uint64_t kNoCode = UINT64_MAX;

// The format needs at least one argument after it, which is why STREAM_LOG passes its text through
// "%s"; that also keeps a percent sign in the text from being read as a conversion. The stream
// argument is expanded several times, so pass a plain variable and not an expression with side
// effects.
#define STREAM_LOGF(level, s, fmt, ...)                                                                   \
  ZYL_LOGF_##level(kLs, "id=%u connection=%p state=%s: " fmt, (s)->base.id,                              \
                   static_cast<void*>((s)->base.owning_connection),                                       \
                   zyl_h2_stream_state_to_str((s)->thread_data.state), __VA_ARGS__)
#define STREAM_LOG(level, s, text) STREAM_LOGF(level, s, "%s", text)

// Indexed directly by the state enum, so the names must stay in the enum's order, as must the rows
// of the two tables below.
const char* kStateNames[] = {"IDLE", "RESERVED_LOCAL", "RESERVED_REMOTE", "OPEN", "HALF_CLOSED_LOCAL",
                             "HALF_CLOSED_REMOTE", "CLOSED"};

// Frames each state may receive, by frame type (DATA to CONTINUATION).
constexpr uint16_t Bit(zyl_h2_frame_type t) { return static_cast<uint16_t>(1u << t); }
// Rows for a stream this side opened as a client. A zero row refuses every frame type.
// HALF_CLOSED_LOCAL accepts the same frames as OPEN, because having finished our request says
// nothing about how much of the response is still to come.
const uint16_t s_client_state_allows_frame_type[ZYL_H2_STREAM_STATE_COUNT] = {
    0,
    0,
    Bit(ZYL_H2_FRAME_T_HEADERS) | Bit(ZYL_H2_FRAME_T_RST_STREAM),
    Bit(ZYL_H2_FRAME_T_DATA) | Bit(ZYL_H2_FRAME_T_HEADERS) | Bit(ZYL_H2_FRAME_T_RST_STREAM) |
        Bit(ZYL_H2_FRAME_T_PUSH_PROMISE) | Bit(ZYL_H2_FRAME_T_WINDOW_UPDATE),
    Bit(ZYL_H2_FRAME_T_DATA) | Bit(ZYL_H2_FRAME_T_HEADERS) | Bit(ZYL_H2_FRAME_T_RST_STREAM) |
        Bit(ZYL_H2_FRAME_T_PUSH_PROMISE) | Bit(ZYL_H2_FRAME_T_WINDOW_UPDATE),
    Bit(ZYL_H2_FRAME_T_RST_STREAM) | Bit(ZYL_H2_FRAME_T_WINDOW_UPDATE),
    0,
};
// Rows for a stream served to a peer. It differs from the client table in that IDLE accepts
// HEADERS, since that is how a request arrives, and in that PUSH_PROMISE appears in no row, since
// clients cannot push.
const uint16_t s_server_state_allows_frame_type[ZYL_H2_STREAM_STATE_COUNT] = {
    Bit(ZYL_H2_FRAME_T_HEADERS),
    Bit(ZYL_H2_FRAME_T_RST_STREAM) | Bit(ZYL_H2_FRAME_T_WINDOW_UPDATE),
    0,
    Bit(ZYL_H2_FRAME_T_DATA) | Bit(ZYL_H2_FRAME_T_HEADERS) | Bit(ZYL_H2_FRAME_T_RST_STREAM) |
        Bit(ZYL_H2_FRAME_T_WINDOW_UPDATE),
    Bit(ZYL_H2_FRAME_T_DATA) | Bit(ZYL_H2_FRAME_T_HEADERS) | Bit(ZYL_H2_FRAME_T_RST_STREAM) |
        Bit(ZYL_H2_FRAME_T_WINDOW_UPDATE),
    Bit(ZYL_H2_FRAME_T_RST_STREAM) | Bit(ZYL_H2_FRAME_T_WINDOW_UPDATE),
    0,
};

// The cast works because the generic connection is the first member of the HTTP/2 one; keep it
// there. The same layout rule lets the stream functions cast zyl_http_stream to zyl_h2_stream.
zyl_h2_connection* Conn(zyl_h2_stream* s) { return reinterpret_cast<zyl_h2_connection*>(s->base.owning_connection); }
const char* ErrName() { return zyl_error_name(zyl_last_error()); }

void LockStream(zyl_h2_stream* s) { zyl_mutex_lock(&s->synced_data.lock); }
void UnlockStream(zyl_h2_stream* s) { zyl_mutex_unlock(&s->synced_data.lock); }

// Picks the table by role, then tests the frame's bit in the row of the current state. It changes
// nothing itself: the caller decides whether a refusal resets the stream or is handed back to the
// decoder.
zyl_h2err CheckStateAllows(zyl_h2_stream* s, zyl_h2_frame_type type) {
  const uint16_t* table =
      s->base.server_data != nullptr ? s_server_state_allows_frame_type : s_client_state_allows_frame_type;
  if (table[s->thread_data.state] & Bit(type)) {
    return ZYL_H2ERR_SUCCESS;
  }
  STREAM_LOGF(ERROR, s, "Malformed message, cannot receive %s frame in %s state", zyl_h2_frame_type_to_str(type),
              zyl_h2_stream_state_to_str(s->thread_data.state));
  // A peer that already ended its side, or a stream that is gone, gives STREAM_CLOSED; other
  // states give PROTOCOL_ERROR. For example, DATA in HALF_CLOSED_REMOTE yields STREAM_CLOSED,
  // while DATA on a client's RESERVED_REMOTE stream yields PROTOCOL_ERROR.
  const zyl_h2_stream_state st = s->thread_data.state;
  return zyl_h2err_from_h2_code(st == ZYL_H2_STREAM_STATE_HALF_CLOSED_REMOTE || st == ZYL_H2_STREAM_STATE_CLOSED
                                    ? ZYL_HTTP2_ERR_STREAM_CLOSED
                                    : ZYL_HTTP2_ERR_PROTOCOL_ERROR);
}

// Closes the stream from our side. h2_code goes to the peer in the frame, while zyl_code is what
// the connection gets as the local result of the stream. A failed return means that the frame
// could not be made or that the connection could not process the close, and the state is CLOSED
// even then. Do not hold the stream lock here, because completing the API state takes it.
zyl_h2err s_send_rst_and_close_stream(zyl_h2_stream* s, uint32_t h2_code, int zyl_code) {
  s->thread_data.state = ZYL_H2_STREAM_STATE_CLOSED;
  zyl_h2_stream_complete_api_state(s);
  STREAM_LOGF(DEBUG, s, "Sending RST_STREAM with error code %s (0x%x). State -> CLOSED",
              zyl_http2_error_code_to_str(h2_code), h2_code);
  zyl_h2_frame* frame = zyl_h2_frame_new_rst_stream(s->base.alloc, s->base.id, h2_code);
  if (frame == nullptr) {
    STREAM_LOGF(ERROR, s, "Error creating RST_STREAM frame, %s", ErrName());
    return zyl_h2err_from_last_error();
  }
  zyl_h2_connection_enqueue_outgoing_frame(Conn(s), frame);
  // Recorded before the connection is told of the close, so that code reached from that call can
  // already read the sent code.
  s->sent_reset_error_code = h2_code;
  if (zyl_h2_connection_on_stream_closed(Conn(s), s, ZYL_H2_STREAM_CLOSED_WHEN_RST_STREAM_SENT, zyl_code)) {
    return zyl_h2err_from_last_error();
  }
  return ZYL_H2ERR_SUCCESS;
}

// A stream error: reset this stream only and let the decoder go on.
zyl_h2err StreamError(zyl_h2_stream* s, zyl_h2err err) {
  return s_send_rst_and_close_stream(s, err.h2_code, ZYL_ERROR_HTTP_PROTOCOL_ERROR);
}

void ReleaseRef(zyl_h2_stream* s) { zyl_http_stream_release(&s->base); }

// Runs on the channel's thread and applies what user threads left in synced_data. ScheduleTask
// took a reference for it, so each way out has to release exactly one.
void s_stream_cross_thread_work_task(zyl_channel_task* /*task*/, void* arg, zyl_task_status status) {
  auto* s = static_cast<zyl_h2_stream*>(arg);
  // The channel is going away and the task was cancelled: nothing can be sent any more, but the
  // reference still has to be given back.
  if (status != ZYL_TASK_STATUS_RUN_READY) {
    ReleaseRef(s);
    return;
  }
  zyl_h2_connection* c = Conn(s);
  if (s->thread_data.state == ZYL_H2_STREAM_STATE_CLOSED) {
    STREAM_LOG(TRACE, s, "Stream closed before cross thread work task runs, ignoring everything was sent by user.");
  } else {
    // The requests are copied out and the scheduled flag is cleared under one lock. A user call
    // that got in earlier is part of this batch, and one that comes later sees the flag down and
    // schedules a new task, so no request falls between the two.
    LockStream(s);
    const bool reset_called = s->synced_data.reset_called;
    const uint32_t reset_code = s->synced_data.reset_error_code;
    const size_t window_update = s->synced_data.window_update_size;
    s->synced_data.is_cross_thread_work_task_scheduled = false;
    // Taken by this run, so the next batch starts from zero. reset_called is left set on purpose
    // of the rule that a stream is reset once: later calls return early when they see it.
    s->synced_data.window_update_size = 0;
    UnlockStream(s);
    if (window_update > 0) {
      // After the peer's END_STREAM no more DATA will come, so a WINDOW_UPDATE would be useless
      // and none is sent; the local count is still raised.
      if (s->thread_data.state != ZYL_H2_STREAM_STATE_HALF_CLOSED_REMOTE) {
        // The cast loses nothing, because s_stream_update_window keeps the pending sum at or below
        // ZYL_H2_WINDOW_UPDATE_MAX.
        zyl_h2_frame* frame =
            zyl_h2_frame_new_window_update(s->base.alloc, s->base.id, static_cast<uint32_t>(window_update));
        if (frame == nullptr) {
          STREAM_LOGF(ERROR, s, "Failed to create WINDOW_UPDATE frame on connection, error %s", ErrName());
          zyl_h2_connection_shutdown_due_to_write_err(c, zyl_last_error());
        } else {
          zyl_h2_connection_enqueue_outgoing_frame(c, frame);
        }
      }
      s->thread_data.window_size_self += static_cast<int64_t>(window_update);
    }
    // Handled after the window update, because the reset closes the stream and no WINDOW_UPDATE
    // should follow it.
    if (reset_called) {
      // A server in HALF_CLOSED_LOCAL has already sent its whole response, so cutting off the rest
      // of the request counts as success. In the other cases the stream finishes with
      // ZYL_ERROR_HTTP_RST_STREAM_SENT.
      const int code = (s->base.server_data != nullptr &&
                        s->thread_data.state == ZYL_H2_STREAM_STATE_HALF_CLOSED_LOCAL)
                           ? 0
                           : ZYL_ERROR_HTTP_RST_STREAM_SENT;
      if (zyl_h2err_failed(s_send_rst_and_close_stream(s, reset_code, code))) {
        zyl_h2_connection_shutdown_due_to_write_err(c, zyl_last_error());
      }
    }
  }
  // The frames above were merely queued; this call tries to get them written.
  zyl_h2_try_write_outgoing_frames(c);
  // Must stay last: this may drop the final reference and destroy the stream, after which s is
  // invalid.
  ReleaseRef(s);
}

// Call this without the stream lock, and only after raising the scheduled flag from false to true,
// since there is a single task object per stream. That object lives inside the stream, hence the
// extra reference, which keeps the memory alive until the task has run or been cancelled.
void ScheduleTask(zyl_h2_stream* s) {
  STREAM_LOG(TRACE, s, "Scheduling stream cross-thread work task");
  zyl_atomic_fetch_add(&s->base.refcount, 1);
  zyl_channel_schedule_task_now(s->base.owning_connection->channel_slot->channel, &s->cross_thread_work_task);
}

// Reached through the vtable. It undoes what zyl_h2_stream_new_request set up: the mutex, the
// reference on the request message and the memory itself.
void s_stream_destroy(zyl_http_stream* stream) {
  auto* s = reinterpret_cast<zyl_h2_stream*>(stream);
  STREAM_LOG(DEBUG, s, "Destroying stream");
  zyl_mutex_clean_up(&s->synced_data.lock);
  zyl_http_message_release(s->thread_data.outgoing_message);
  zyl_mem_release(s->base.alloc, s);
}

// Adds to a pending total and leaves the sending to the cross-thread task, so several calls can
// share a frame: 1000 and then 500 before the task runs give one WINDOW_UPDATE of 1500. There is
// no return value; refusals are visible through the log and, for errors, the raised error. An
// increment of 0 is ignored, as HTTP/2 forbids a zero WINDOW_UPDATE.
void s_stream_update_window(zyl_http_stream* stream, size_t increment) {
  auto* s = reinterpret_cast<zyl_h2_stream*>(stream);
  if (increment == 0) {
    return;
  }
  // Without manual management zyl_h2_stream_on_decoder_data_begin gives the window back by itself,
  // so a user update on top would grant the same bytes twice.
  if (!s->base.owning_connection->stream_manual_window_management) {
    STREAM_LOG(WARN, s, "Manual window management is off, update window operations are not supported.");
    return;
  }
  LockStream(s);
  // INIT alone is refused, since before activation there is no stream id to put in a frame. A call
  // after COMPLETE is accepted here, and the task then drops it on finding the stream CLOSED.
  if (s->synced_data.api_state == ZYL_H2_STREAM_API_STATE_INIT) {
    UnlockStream(s);
    STREAM_LOG(ERROR, s, "Stream update window failed. Stream is in initialized state, please activate the stream first.");
    zyl_raise_error(ZYL_ERROR_INVALID_STATE);
    return;
  }
  const size_t sum = s->synced_data.window_update_size + increment;
  // The first test catches size_t wrap-around, as a wrapped sum is smaller than either operand.
  // The second keeps the batch within one frame: 2147483000 pending plus 1000 makes 2147484000,
  // above 2147483647, so the call is refused and the pending total stays 2147483000.
  if (sum < increment || sum > ZYL_H2_WINDOW_UPDATE_MAX) {
    UnlockStream(s);
    if (sum < increment) zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    STREAM_LOGF(ERROR, s,
                "The increment size is too big for HTTP/2 protocol, max flow-control window size is 2147483647. We "
                "got %zu, which will cause the flow-control window to exceed the maximum",
                increment);
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return;
  }
  s->synced_data.window_update_size = sum;
  // Whoever turns the flag from false to true schedules the task, after unlocking. Other callers
  // just leave their data for the run that is already on its way.
  const bool was_scheduled = s->synced_data.is_cross_thread_work_task_scheduled;
  s->synced_data.is_cross_thread_work_task_scheduled = true;
  UnlockStream(s);
  if (!was_scheduled) {
    ScheduleTask(s);
  }
}

// Stores the code and lets the cross-thread task send the RST_STREAM, so success means that the
// reset was accepted, not that it was sent.
int s_stream_reset_stream(zyl_http_stream* stream, uint32_t http2_error) {
  auto* s = reinterpret_cast<zyl_h2_stream*>(stream);
  LockStream(s);
  if (s->synced_data.api_state == ZYL_H2_STREAM_API_STATE_INIT) {
    UnlockStream(s);
    STREAM_LOG(ERROR, s, "Reset stream failed. Stream is in initialized state, please activate the stream first.");
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  // The first code wins. A repeated call succeeds without replacing it, so callers may reset again
  // without checking first.
  if (s->synced_data.reset_called) {
    UnlockStream(s);
    STREAM_LOG(DEBUG, s, "Reset stream ignored. Reset stream has been called already.");
    return ZYL_OP_SUCCESS;
  }
  s->synced_data.reset_called = true;
  s->synced_data.reset_error_code = http2_error;
  const bool was_scheduled = s->synced_data.is_cross_thread_work_task_scheduled;
  s->synced_data.is_cross_thread_work_task_scheduled = true;
  UnlockStream(s);
  if (!was_scheduled) {
    ScheduleTask(s);
  }
  return ZYL_OP_SUCCESS;
}

// Shared by both getters: fails with ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE, leaving out untouched,
// until a reset has been recorded in that direction. A recorded 0 is a real NO_ERROR and succeeds.
int GetCode(uint64_t recorded, uint32_t* out) {
  if (recorded == kNoCode) {
    return zyl_raise_error(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE);
  }
  *out = static_cast<uint32_t>(recorded);
  return ZYL_OP_SUCCESS;
}

int s_stream_get_received_error_code(zyl_http_stream* stream, uint32_t* out) {
  return GetCode(reinterpret_cast<zyl_h2_stream*>(stream)->received_reset_error_code, out);
}

int s_stream_get_sent_error_code(zyl_http_stream* stream, uint32_t* out) {
  return GetCode(reinterpret_cast<zyl_h2_stream*>(stream)->sent_reset_error_code, out);
}

// The entries are matched by position, so their order must follow the vtable's declaration,
// including the slot left null.
const zyl_http_stream_vtable s_h2_stream_vtable = {
    s_stream_destroy,      s_stream_update_window,           zyl_h2_stream_activate,       nullptr,
    s_stream_reset_stream, s_stream_get_received_error_code, s_stream_get_sent_error_code,
};

}  // namespace

// The cast to unsigned turns a negative value into a large one, so a single comparison guards both
// ends of the name table.
const char* zyl_h2_stream_state_to_str(enum zyl_h2_stream_state state) {
  return static_cast<unsigned>(state) < ZYL_H2_STREAM_STATE_COUNT ? kStateNames[state] : "*** UNKNOWN ***";
}

enum zyl_h2_stream_state zyl_h2_stream_get_state(const struct zyl_h2_stream* stream) {
  return stream->thread_data.state;
}

// Mirrors the close into synced_data, where user threads can see it under the lock;
// thread_data.state has no lock of its own. It takes the stream lock itself, so callers must not
// hold it.
void zyl_h2_stream_complete_api_state(struct zyl_h2_stream* stream) {
  LockStream(stream);
  stream->synced_data.api_state = ZYL_H2_STREAM_API_STATE_COMPLETE;
  UnlockStream(stream);
}

// Creates the stream in IDLE with no id; nothing reaches the connection's lists until activation.
// The caller gets the single initial reference. Returns null if the allocation or the mutex fails.
struct zyl_h2_stream* zyl_h2_stream_new_request(struct zyl_http_connection* client_connection,
                                                const struct zyl_http_make_request_options* options) {
  // Zeroed memory matters here: id 0 is what marks a stream as not yet activated, and the pending
  // flags and sizes start out clear.
  auto* s = static_cast<zyl_h2_stream*>(zyl_mem_calloc(client_connection->alloc, 1, sizeof(zyl_h2_stream)));
  if (s == nullptr) {
    return nullptr;
  }
  s->base.vtable = &s_h2_stream_vtable;
  s->base.alloc = client_connection->alloc;
  s->base.owning_connection = client_connection;
  s->base.user_data = options->user_data;
  s->base.on_incoming_headers = options->on_response_headers;
  s->base.on_incoming_header_block_done = options->on_response_header_block_done;
  s->base.on_incoming_body = options->on_response_body;
  s->base.on_complete = options->on_complete;
  s->base.client_data = &s->base.client_or_server_data.client;
  // -1 stands for "no status received yet"; the first :status header replaces it.
  s->base.client_data->response_status = -1;
  zyl_atomic_init_int(&s->base.refcount, 1);
  s->thread_data.state = ZYL_H2_STREAM_STATE_IDLE;
  s->synced_data.api_state = ZYL_H2_STREAM_API_STATE_INIT;
  // These need an explicit value because the zero left by calloc would read as a recorded
  // NO_ERROR.
  s->sent_reset_error_code = kNoCode;
  s->received_reset_error_code = kNoCode;
  // The stream keeps its own reference, since the request's headers and body are read well after
  // this call returns.
  s->thread_data.outgoing_message = zyl_http_message_acquire(options->request);
  if (zyl_mutex_init(&s->synced_data.lock)) {
    const int err = zyl_last_error();
    STREAM_LOGF(ERROR, s, "Mutex init error %d (%s).", err, zyl_error_name(err));
    // Undone by hand instead of through s_stream_destroy, which would clean up a mutex that was
    // never initialised.
    zyl_http_message_release(s->thread_data.outgoing_message);
    zyl_mem_release(s->base.alloc, s);
    return nullptr;
  }
  zyl_channel_task_init(&s->cross_thread_work_task, s_stream_cross_thread_work_task, s,
                        "HTTP/2 stream cross-thread work");
  return s;
}

// Gives the stream its id and queues it for the connection's own cross-thread task, which does the
// work on the channel's thread. May be called from user threads. On failure the stream stays in
// INIT with id 0.
int zyl_h2_stream_activate(struct zyl_http_stream* stream) {
  auto* s = reinterpret_cast<zyl_h2_stream*>(stream);
  zyl_h2_connection* c = Conn(s);
  // The stream lock is taken before the connection lock. Code that needs both must keep this
  // order, or two threads could block each other.
  LockStream(s);
  zyl_h2_connection_lock(c);
  // An id means that the stream was activated before. Returning success makes a repeated call
  // harmless and keeps the node from being put in the list twice.
  if (s->base.id != 0) {
    zyl_h2_connection_unlock(c);
    UnlockStream(s);
    return ZYL_OP_SUCCESS;
  }
  // Read under the same connection lock as the push below, so the ban on new streams cannot come
  // into force between the check and the queueing.
  const int new_stream_error = c->synced_data.new_stream_error_code;
  if (new_stream_error != 0) {
    zyl_h2_connection_unlock(c);
    UnlockStream(s);
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION,
                   "id=%p: Failed to activate the stream id=%p, new streams are not allowed now. error %d (%s)",
                   static_cast<void*>(c), static_cast<void*>(s), new_stream_error, zyl_error_name(new_stream_error));
    return zyl_raise_error(new_stream_error);
  }
  // Drawing the id and joining the list under one lock keeps the list in id order, which matters
  // because HTTP/2 requires new streams to open with rising ids. If two threads draw 5 and 7, then
  // 5 is also queued first.
  const uint32_t id = zyl_http_connection_get_next_stream_id(&c->base);
  if (id == 0) {
    zyl_h2_connection_unlock(c);
    UnlockStream(s);
    return ZYL_OP_ERR;
  }
  s->base.id = id;
  // The connection's reference is taken before the stream is handed over: a
  // cross-thread task already scheduled may take the stream and complete it
  // (dropping that reference) as soon as the locks are released.
  zyl_atomic_fetch_add(&s->base.refcount, 1);
  zyl_linked_list_push_back(&c->synced_data.pending_stream_list, &s->node);
  const bool was_scheduled = c->synced_data.is_cross_thread_work_task_scheduled;
  c->synced_data.is_cross_thread_work_task_scheduled = true;
  // Set while the stream lock is still held, so a user thread that sees ACTIVE also finds the id
  // assigned and the stream queued.
  s->synced_data.api_state = ZYL_H2_STREAM_API_STATE_ACTIVE;
  zyl_h2_connection_unlock(c);
  UnlockStream(s);
  if (!was_scheduled) {
    zyl_h2_connection_schedule_cross_thread_work(c);
  }
  return ZYL_OP_SUCCESS;
}

// Builds a new header list and leaves the request as it was. A request that lacks pseudo-headers
// gets them from its method, path and Host: "GET /a" with Host "shop" over TLS becomes :method
// GET, :scheme https, :authority shop, :path /a, followed by the ordinary headers. The caller
// releases the result; null means failure with everything cleaned up.
struct zyl_http_headers* zyl_h2_create_headers_from_request(struct zyl_http_message* request,
                                                            struct zyl_allocator* allocator, bool is_using_tls) {
  zyl_http_headers* out = zyl_http_headers_new(allocator);
  if (out == nullptr) {
    return nullptr;
  }
  const zyl_http_headers* in = zyl_http_message_get_const_headers(request);
  const size_t count = zyl_http_headers_count(in);
  zyl_byte_buf lower;
  if (zyl_byte_buf_init(&lower, allocator, 256)) {
    zyl_http_headers_release(out);
    return nullptr;
  }
  zyl_http_header first = {};
  // HTTP/2 puts pseudo-headers ahead of all others, so a colon at the start of the first name is
  // enough to tell that the message is already in HTTP/2 form.
  bool already_h2 = count > 0 && zyl_http_headers_get_index(in, 0, &first) == ZYL_OP_SUCCESS && first.name.len > 0 &&
                    first.name.ptr[0] == ':';
  if (!already_h2) {
    zyl_byte_cursor method = {};
    if (zyl_http_message_get_request_method(request, &method)) {
      zyl_raise_error(ZYL_ERROR_HTTP_INVALID_METHOD);
      goto error;
    }
    if (zyl_http_headers_add(out, zyl_byte_cursor_from_c_str(":method"), method)) goto error;
    // A cleartext (prior-knowledge) connection names its scheme "http": a
    // server that builds URLs or routes by scheme must not see "https" there.
    if (zyl_http_headers_add(out, zyl_byte_cursor_from_c_str(":scheme"),
                             zyl_byte_cursor_from_c_str(is_using_tls ? "https" : "http"))) {
      goto error;
    }
    zyl_byte_cursor host = {};
    // A missing Host is not an error: the first test fails and :authority is simply left out. Only
    // a failed add leads to the error exit.
    if (zyl_http_headers_get(in, zyl_byte_cursor_from_c_str("host"), &host) == ZYL_OP_SUCCESS &&
        zyl_http_headers_add(out, zyl_byte_cursor_from_c_str(":authority"), host)) {
      goto error;
    }
    zyl_byte_cursor path = {};
    if (zyl_http_message_get_request_path(request, &path)) {
      zyl_raise_error(ZYL_ERROR_HTTP_INVALID_PATH);
      goto error;
    }
    if (zyl_http_headers_add(out, zyl_byte_cursor_from_c_str(":path"), path)) goto error;
  }
  for (size_t i = 0; i < count; ++i) {
    zyl_http_header h = {};
    zyl_http_headers_get_index(in, i, &h);
    // One buffer serves all names. The cursor is made after the append, which may move the
    // storage, and it holds only until the next round overwrites the buffer.
    lower.len = 0;
    if (zyl_byte_buf_append_dynamic(&lower, &h.name)) goto error;
    for (size_t k = 0; k < lower.len; ++k) lower.buffer[k] = zyl_lookup_table_to_lower_get()[lower.buffer[k]];
    zyl_byte_cursor lower_name = zyl_byte_cursor_from_buf(&lower);
    const zyl_http_header_name name = zyl_http_lowercase_str_to_header_name(lower_name);
    // Dropped because :authority carries this value in HTTP/2. This also applies to messages that
    // came with their own pseudo-headers.
    if (name == ZYL_HTTP_HEADER_HOST) {
      continue;
    }
    // Splits "a=1; b=2" into two cookie headers, "a=1" and "b=2", with the blank after the
    // semicolon trimmed. Separate pieces let header compression reuse the ones that did not change
    // between requests. A cookie marked with another compression mode is passed on whole.
    if (name == ZYL_HTTP_HEADER_COOKIE && h.compression == ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE) {
      zyl_byte_cursor piece = {};
      while (zyl_byte_cursor_next_split(&h.value, ';', &piece)) {
        zyl_http_header cookie = {lower_name, zyl_strutil_trim_http_whitespace(piece), h.compression};
        if (zyl_http_headers_add_header(out, &cookie)) goto error;
      }
      continue;
    }
    zyl_http_header copy = {lower_name, h.value, h.compression};
    if (zyl_http_headers_add_header(out, &copy)) goto error;
  }
  zyl_byte_buf_clean_up(&lower);
  return out;
error:
  zyl_byte_buf_clean_up(&lower);
  zyl_http_headers_release(out);
  return nullptr;
}

// Moves the stream out of IDLE by queueing its HEADERS. Both failure returns come before the state
// or the windows are touched, so a failed call leaves the stream in IDLE. The output flag is
// written only on success and tells whether DATA is to follow.
int zyl_h2_stream_on_activated(struct zyl_h2_stream* stream, bool* out_has_outgoing_data) {
  zyl_h2_stream* s = stream;
  zyl_h2_connection* c = Conn(s);
  zyl_http_message* msg = s->thread_data.outgoing_message;
  zyl_http_headers* headers = zyl_h2_create_headers_from_request(msg, s->base.alloc, c->is_using_tls);
  if (headers == nullptr) {
    STREAM_LOGF(ERROR, s, "Failed to create HTTP/2 style headers from request %s", ErrName());
    return ZYL_OP_ERR;
  }
  const bool has_body = zyl_http_message_get_body_stream(msg) != nullptr;
  // END_STREAM goes on the HEADERS frame when there is no body, so no empty DATA frame is needed
  // to end the request.
  zyl_h2_frame* frame = zyl_h2_frame_new_headers(s->base.alloc, s->base.id, headers, !has_body, 0, nullptr);
  zyl_http_headers_release(headers);
  if (frame == nullptr) {
    STREAM_LOGF(ERROR, s, "Failed to create HEADERS frame: %s", ErrName());
    return ZYL_OP_ERR;
  }
  // Both windows start from the settings in force now, not when the stream was created, since
  // settings may change while it waits. The peer's setting limits what we send, and ours limits
  // what we accept.
  s->thread_data.window_size_peer =
      static_cast<int32_t>(c->thread_data.settings_peer[ZYL_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE]);
  s->thread_data.window_size_self = c->thread_data.settings_self[ZYL_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE];
  if (has_body) {
    s->thread_data.state = ZYL_H2_STREAM_STATE_OPEN;
    STREAM_LOG(TRACE, s, "Sending HEADERS. State -> OPEN");
  } else {
    s->thread_data.state = ZYL_H2_STREAM_STATE_HALF_CLOSED_LOCAL;
    STREAM_LOG(TRACE, s, "Sending HEADERS with END_STREAM. State -> HALF_CLOSED_LOCAL");
  }
  *out_has_outgoing_data = has_body;
  zyl_h2_connection_enqueue_outgoing_frame(c, frame);
  return ZYL_OP_SUCCESS;
}

// Writes DATA into output and reports through body_state how to go on: NONE means that this stream
// has nothing more to send, whether finished or reset. ZYL_OP_ERR is returned only when the
// connection fails to process a normal close; a body that cannot be encoded costs just this
// stream.
int zyl_h2_stream_encode_data_frame(struct zyl_h2_stream* stream, struct zyl_h2_frame_encoder* encoder,
                                    struct zyl_byte_buf* output, enum zyl_h2_stream_body_state* body_state) {
  zyl_h2_stream* s = stream;
  zyl_h2_connection* c = Conn(s);
  // Waits for the peer once the window is down to the minimum, instead of sending tiny frames.
  // zyl_h2_stream_on_decoder_window_update compares with the same constant, and the two must agree
  // or a stalled stream would not be resumed.
  if (s->thread_data.window_size_peer <= ZYL_H2_MIN_WINDOW_SIZE) {
    *body_state = ZYL_H2_STREAM_BODY_STATE_ONGOING_WINDOW_STALLED;
    return ZYL_OP_SUCCESS;
  }
  *body_state = ZYL_H2_STREAM_BODY_STATE_NONE;
  bool complete = false;
  bool stalled = false;
  zyl_input_stream* body = zyl_http_message_get_body_stream(s->thread_data.outgoing_message);
  // Both windows go in by pointer because DATA counts against the stream and the connection alike.
  // The stream's window is looked at again below for that reason.
  if (zyl_h2_encode_data_frame(encoder, s->base.id, body, true, 0, &s->thread_data.window_size_peer,
                               &c->thread_data.window_size_peer, output, &complete, &stalled)) {
    STREAM_LOGF(ERROR, s, "Error encoding stream DATA, %s", ErrName());
    // The body's error becomes the local result of the stream while the peer sees INTERNAL_ERROR.
    // Success is returned afterwards so that the other streams carry on.
    if (zyl_h2err_failed(s_send_rst_and_close_stream(s, ZYL_HTTP2_ERR_INTERNAL_ERROR, zyl_last_error()))) {
      zyl_h2_connection_shutdown_due_to_write_err(c, zyl_last_error());
    }
    return ZYL_OP_SUCCESS;
  }
  if (complete) {
    // The peer ended its side first, as when a response is complete before the upload is, so our
    // END_STREAM closes the stream. Otherwise the response is still open and just our half closes;
    // zyl_h2_stream_on_decoder_end_stream then does the final step.
    if (s->thread_data.state == ZYL_H2_STREAM_STATE_HALF_CLOSED_REMOTE) {
      s->thread_data.state = ZYL_H2_STREAM_STATE_CLOSED;
      STREAM_LOG(TRACE, s, "Sent END_STREAM. State -> CLOSED");
      zyl_h2_stream_complete_api_state(s);
      if (zyl_h2_connection_on_stream_closed(c, s, ZYL_H2_STREAM_CLOSED_WHEN_BOTH_SIDES_END_STREAM, 0)) {
        return ZYL_OP_ERR;
      }
    } else {
      s->thread_data.state = ZYL_H2_STREAM_STATE_HALF_CLOSED_LOCAL;
      STREAM_LOG(TRACE, s, "Sent END_STREAM. State -> HALF_CLOSED_LOCAL");
    }
    return ZYL_OP_SUCCESS;
  }
  *body_state = stalled ? ZYL_H2_STREAM_BODY_STATE_ONGOING_BODY_STALLED : ZYL_H2_STREAM_BODY_STATE_ONGOING;
  // A used-up window outranks a stalled body: even if the body has data again, nothing can be sent
  // before the peer's WINDOW_UPDATE.
  if (s->thread_data.window_size_peer <= ZYL_H2_MIN_WINDOW_SIZE) {
    *body_state = ZYL_H2_STREAM_BODY_STATE_ONGOING_WINDOW_STALLED;
  }
  return ZYL_OP_SUCCESS;
}

// Applies a signed change to one of the two windows; a negative one may take it below zero, which
// HTTP/2 allows. The sum is made in 64 bits so it cannot wrap: 2147483647 plus 1 gives 2147483648,
// which is over the limit and returns FLOW_CONTROL_ERROR with the window unchanged.
struct zyl_h2err zyl_h2_stream_window_size_change(struct zyl_h2_stream* stream, int32_t size_changed, bool self) {
  if (self) {
    const int64_t next = stream->thread_data.window_size_self + size_changed;
    if (next > ZYL_H2_WINDOW_UPDATE_MAX) return zyl_h2err_from_h2_code(ZYL_HTTP2_ERR_FLOW_CONTROL_ERROR);
    stream->thread_data.window_size_self = next;
  } else {
    const int64_t next = static_cast<int64_t>(stream->thread_data.window_size_peer) + size_changed;
    if (next > ZYL_H2_WINDOW_UPDATE_MAX) return zyl_h2err_from_h2_code(ZYL_HTTP2_ERR_FLOW_CONTROL_ERROR);
    stream->thread_data.window_size_peer = static_cast<int32_t>(next);
  }
  return ZYL_H2ERR_SUCCESS;
}

// Checks the state before any header of the block is handled; it does not change the state on
// success.
struct zyl_h2err zyl_h2_stream_on_decoder_headers_begin(struct zyl_h2_stream* stream) {
  zyl_h2err err = CheckStateAllows(stream, ZYL_H2_FRAME_T_HEADERS);
  return zyl_h2err_failed(err) ? StreamError(stream, err) : ZYL_H2ERR_SUCCESS;
}

// Handles one decoded header. Informational blocks may come before the main one, the main block
// comes once, and trailers come after it; received_main_headers enforces this order. Violations
// reset the stream, whereas a failing user callback is returned to the decoder as an error.
struct zyl_h2err zyl_h2_stream_on_decoder_headers_i(struct zyl_h2_stream* stream, const struct zyl_http_header* header,
                                                    enum zyl_http_header_name name_enum,
                                                    enum zyl_http_header_block block_type) {
  zyl_h2_stream* s = stream;
  zyl_h2err err = CheckStateAllows(s, ZYL_H2_FRAME_T_HEADERS);
  if (zyl_h2err_failed(err)) return StreamError(s, err);
  if (block_type == ZYL_HTTP_HEADER_BLOCK_TRAILING) {
    if (!s->thread_data.received_main_headers) {
      STREAM_LOG(ERROR, s, "Malformed headers lack required pseudo-header fields.");
      return StreamError(s, zyl_h2err_from_h2_code(ZYL_HTTP2_ERR_PROTOCOL_ERROR));
    }
  } else if (s->thread_data.received_main_headers) {
    STREAM_LOG(ERROR, s, block_type == ZYL_HTTP_HEADER_BLOCK_MAIN
                             ? "Malformed message, received second set of headers"
                             : "Malformed message, received informational (1xx) response after main response");
    return StreamError(s, zyl_h2err_from_h2_code(ZYL_HTTP2_ERR_PROTOCOL_ERROR));
  }
  if (s->base.server_data != nullptr) {
    return zyl_h2err_from_zyl_code(ZYL_ERROR_UNIMPLEMENTED);
  }
  if (name_enum == ZYL_HTTP_HEADER_STATUS) {
    // Stored before the user's callback runs, so the callback can already query it. A later block
    // overwrites it: 100 from an informational response gives way to the final 200.
    uint64_t status = 0;
    zyl_strutil_read_unsigned_num(header->value, &status);
    s->base.client_data->response_status = static_cast<int>(status);
  }
  if (s->base.on_incoming_headers != nullptr &&
      s->base.on_incoming_headers(&s->base, block_type, header, 1, s->base.user_data)) {
    STREAM_LOGF(ERROR, s, "Incoming header callback raised error, %s", ErrName());
    return zyl_h2err_from_last_error();
  }
  return ZYL_H2ERR_SUCCESS;
}

// Closes a header block and tells the user. A malformed block resets the stream before the done
// callback, so the user never sees that block reported as finished.
struct zyl_h2err zyl_h2_stream_on_decoder_headers_end(struct zyl_h2_stream* stream, bool malformed,
                                                      enum zyl_http_header_block block_type) {
  zyl_h2_stream* s = stream;
  zyl_h2err err = CheckStateAllows(s, ZYL_H2_FRAME_T_HEADERS);
  if (zyl_h2err_failed(err)) return StreamError(s, err);
  if (malformed) {
    STREAM_LOG(ERROR, s, "Headers are malformed");
    return StreamError(s, zyl_h2err_from_h2_code(ZYL_HTTP2_ERR_PROTOCOL_ERROR));
  }
  if (block_type == ZYL_HTTP_HEADER_BLOCK_INFORMATIONAL) {
    STREAM_LOG(TRACE, s, "Informational 1xx header-block done.");
  } else if (block_type == ZYL_HTTP_HEADER_BLOCK_MAIN) {
    STREAM_LOG(TRACE, s, "Main header-block done.");
    // Set here and not at the first header, because otherwise the second header of the same main
    // block would be taken for a second set of headers.
    s->thread_data.received_main_headers = true;
  } else {
    STREAM_LOG(TRACE, s, "Trailing 1xx header-block done.");
  }
  if (s->base.on_incoming_header_block_done != nullptr &&
      s->base.on_incoming_header_block_done(&s->base, block_type, s->base.user_data)) {
    STREAM_LOGF(ERROR, s, "Incoming-header-block-done callback raised error, %s", ErrName());
    return zyl_h2err_from_last_error();
  }
  return ZYL_H2ERR_SUCCESS;
}

// The promise arrives on an existing stream, which stays as it is; the reset with REFUSED_STREAM
// goes to the promised id.
struct zyl_h2err zyl_h2_stream_on_decoder_push_promise(struct zyl_h2_stream* stream, uint32_t promised_stream_id) {
  zyl_h2_stream* s = stream;
  zyl_h2err err = CheckStateAllows(s, ZYL_H2_FRAME_T_PUSH_PROMISE);
  if (zyl_h2err_failed(err)) return StreamError(s, err);
  STREAM_LOG(DEBUG, s, "Automatically rejecting promised stream, PUSH_PROMISE is not fully supported");
  if (zyl_h2_connection_send_rst_and_close_reserved_stream(Conn(s), promised_stream_id,
                                                           ZYL_HTTP2_ERR_REFUSED_STREAM)) {
    return zyl_h2err_from_last_error();
  }
  return ZYL_H2ERR_SUCCESS;
}

// Charges the whole payload to our window before any of its bytes are delivered. With a window of
// 65535, a payload of 16384 leaves 49151.
struct zyl_h2err zyl_h2_stream_on_decoder_data_begin(struct zyl_h2_stream* stream, uint32_t payload_len,
                                                     bool end_stream) {
  zyl_h2_stream* s = stream;
  zyl_h2err err = CheckStateAllows(s, ZYL_H2_FRAME_T_DATA);
  if (zyl_h2err_failed(err)) return StreamError(s, err);
  if (!s->thread_data.received_main_headers) {
    STREAM_LOG(ERROR, s, "Malformed message, received DATA before main HEADERS");
    return StreamError(s, zyl_h2err_from_h2_code(ZYL_HTTP2_ERR_PROTOCOL_ERROR));
  }
  // A payload exactly as large as the window is accepted. The comparison is signed 64-bit, so a
  // negative window refuses any payload, even an empty one.
  if (static_cast<int64_t>(payload_len) > s->thread_data.window_size_self) {
    STREAM_LOGF(ERROR, s, "DATA length=%u exceeds flow-control window=%lli", payload_len,
                static_cast<long long>(s->thread_data.window_size_self));
    return StreamError(s, zyl_h2err_from_h2_code(ZYL_HTTP2_ERR_FLOW_CONTROL_ERROR));
  }
  s->thread_data.window_size_self -= payload_len;
  // In automatic mode the bytes are granted back at once: 49151 returns to 65535 in the example
  // above. In manual mode the window stays down until the user updates it. After END_STREAM no
  // more DATA follows, so no update is worth sending.
  if (!end_stream && payload_len > 0 && !s->base.owning_connection->stream_manual_window_management) {
    zyl_h2_frame* frame = zyl_h2_frame_new_window_update(s->base.alloc, s->base.id, payload_len);
    if (frame == nullptr) {
      STREAM_LOGF(ERROR, s, "WINDOW_UPDATE frame on stream failed to be sent, error %s", ErrName());
      return zyl_h2err_from_last_error();
    }
    zyl_h2_connection_enqueue_outgoing_frame(Conn(s), frame);
    s->thread_data.window_size_self += payload_len;
  }
  return ZYL_H2ERR_SUCCESS;
}

// Hands the bytes to the user. The callback receives the address of a local cursor, so it must not
// keep that pointer after returning. A failing callback is returned to the decoder and does not
// reset the stream here.
struct zyl_h2err zyl_h2_stream_on_decoder_data_i(struct zyl_h2_stream* stream, struct zyl_byte_cursor data) {
  zyl_h2_stream* s = stream;
  if (s->base.on_incoming_body != nullptr && s->base.on_incoming_body(&s->base, &data, s->base.user_data)) {
    STREAM_LOGF(ERROR, s, "Incoming body callback raised error, %s", ErrName());
    return zyl_h2err_from_last_error();
  }
  return ZYL_H2ERR_SUCCESS;
}

// Raises the window for our DATA. The increment is a 31-bit value in HTTP/2, so it fits the cast
// to int32_t below.
struct zyl_h2err zyl_h2_stream_on_decoder_window_update(struct zyl_h2_stream* stream, uint32_t window_size_increment,
                                                        bool* window_resume) {
  zyl_h2_stream* s = stream;
  *window_resume = false;
  zyl_h2err err = CheckStateAllows(s, ZYL_H2_FRAME_T_WINDOW_UPDATE);
  if (zyl_h2err_failed(err)) return StreamError(s, err);
  if (window_size_increment == 0) {
    STREAM_LOG(ERROR, s, "Window update frame with 0 increment size");
    return StreamError(s, zyl_h2err_from_h2_code(ZYL_HTTP2_ERR_PROTOCOL_ERROR));
  }
  // Kept so the end can tell a real crossing: window_resume is true only if the window was at or
  // under the minimum and is now above it. A stream that still had room was not stalled on its
  // window and needs no waking.
  const int32_t before = s->thread_data.window_size_peer;
  err = zyl_h2_stream_window_size_change(s, static_cast<int32_t>(window_size_increment), false);
  if (zyl_h2err_failed(err)) {
    STREAM_LOG(ERROR, s, "Window update frame causes the stream flow-control window to exceed the maximum size");
    return StreamError(s, err);
  }
  *window_resume = before <= ZYL_H2_MIN_WINDOW_SIZE && s->thread_data.window_size_peer > ZYL_H2_MIN_WINDOW_SIZE;
  return ZYL_H2ERR_SUCCESS;
}

// There is no check against the state tables, because END_STREAM is a flag on a frame and not a
// frame type. From HALF_CLOSED_LOCAL both sides are done and the stream closes; otherwise our own
// DATA may go on in HALF_CLOSED_REMOTE.
struct zyl_h2err zyl_h2_stream_on_decoder_end_stream(struct zyl_h2_stream* stream) {
  zyl_h2_stream* s = stream;
  if (s->thread_data.state == ZYL_H2_STREAM_STATE_HALF_CLOSED_LOCAL) {
    s->thread_data.state = ZYL_H2_STREAM_STATE_CLOSED;
    STREAM_LOG(TRACE, s, "Received END_STREAM. State -> CLOSED");
    zyl_h2_stream_complete_api_state(s);
    if (zyl_h2_connection_on_stream_closed(Conn(s), s, ZYL_H2_STREAM_CLOSED_WHEN_BOTH_SIDES_END_STREAM, 0)) {
      return zyl_h2err_from_last_error();
    }
  } else {
    s->thread_data.state = ZYL_H2_STREAM_STATE_HALF_CLOSED_REMOTE;
    STREAM_LOG(TRACE, s, "Received END_STREAM. State -> HALF_CLOSED_REMOTE");
  }
  return ZYL_H2ERR_SUCCESS;
}

struct zyl_h2err zyl_h2_stream_on_decoder_rst_stream(struct zyl_h2_stream* stream, uint32_t h2_error_code) {
  zyl_h2_stream* s = stream;
  zyl_h2err err = CheckStateAllows(s, ZYL_H2_FRAME_T_RST_STREAM);
  // Returned directly instead of through StreamError, so a RST_STREAM in a wrong state is not
  // answered with another reset.
  if (zyl_h2err_failed(err)) return err;
  int code = ZYL_ERROR_HTTP_RST_STREAM_RECEIVED;
  // A server may send its full response and then use NO_ERROR to stop an upload it does not need.
  // The client already has everything, so the stream completes with 0. The test must come before
  // the state is overwritten below.
  if (s->base.client_data != nullptr && s->thread_data.state == ZYL_H2_STREAM_STATE_HALF_CLOSED_REMOTE &&
      h2_error_code == ZYL_HTTP2_ERR_NO_ERROR) {
    code = 0;
  } else {
    STREAM_LOGF(ERROR, s, "Peer terminated stream with HTTP/2 RST_STREAM frame, error-code=0x%x(%s)", h2_error_code,
                zyl_http2_error_code_to_str(h2_error_code));
  }
  s->thread_data.state = ZYL_H2_STREAM_STATE_CLOSED;
  zyl_h2_stream_complete_api_state(s);
  // Stored before the connection handles the close, so the received code is available to whatever
  // runs from there.
  s->received_reset_error_code = h2_error_code;
  STREAM_LOGF(TRACE, s, "Received RST_STREAM code=0x%x(%s). State -> CLOSED", h2_error_code,
              zyl_http2_error_code_to_str(h2_error_code));
  if (zyl_h2_connection_on_stream_closed(Conn(s), s, ZYL_H2_STREAM_CLOSED_WHEN_RST_STREAM_RECEIVED, code)) {
    return zyl_h2err_from_last_error();
  }
  return ZYL_H2ERR_SUCCESS;
}
