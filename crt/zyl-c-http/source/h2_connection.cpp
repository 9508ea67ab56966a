// The HTTP/2 connection: creation and installation, cross-thread work, the
// outgoing frame queue and its writer, settings, pings, GOAWAY and shutdown.
// The handling of received frames is in h2_connection_read.cpp.
#include "zyl/http/private/h2_connection.h"

#include <string.h>

#include "zyl/io/channel.h"

namespace {

constexpr auto kLs = ZYL_LS_HTTP_CONNECTION;
// Marks that no GOAWAY has been sent or received. Last-stream ids in HTTP/2 are 31 bits wide, so a
// value with bit 31 set can't be mistaken for a real one. GetGoaway tests for it.
constexpr uint32_t kNoGoaway = 0x80000000u;
// EncodeData stops once less room than this is left in the message. With a capacity of 100 and 83
// bytes used, 17 are left, so the rest waits for the next message.
constexpr size_t kMinMessageSpaceForData = 18;
constexpr size_t kDefaultMaxClosedStreams = 32;

// The fmt argument is joined to the id prefix at compile time, so it must be a string literal, and
// the macro needs at least one argument after it.
#define CONN_LOGF(level, c, fmt, ...) ZYL_LOGF_##level(kLs, "id=%p: " fmt, static_cast<void*>(c), __VA_ARGS__)
// Passes the text through %s, so it may be a run-time string, as in Hand, and a percent sign
// inside it isn't read as a conversion.
#define CONN_LOG(level, c, text) CONN_LOGF(level, c, "%s", text)

const char* ErrName() { return zyl_error_name(zyl_last_error()); }

}  // namespace

// A GOAWAY asked for on some thread and waiting for the channel thread. The debug bytes sit
// directly behind the struct in the same allocation and debug_data points at them, so one release
// frees both and the struct must not be moved or copied alone.
struct zyl_h2_pending_goaway {
  bool allow_more_streams;
  uint32_t http2_error;
  struct zyl_byte_cursor debug_data;
  struct zyl_linked_list_node node;
};


namespace {

// The cast holds only while base is the first member of zyl_h2_connection. s_connection_new hands
// out &c->base, and this turns it back.
zyl_h2_connection* Of(zyl_http_connection* c) { return reinterpret_cast<zyl_h2_connection*>(c); }
zyl_h2_connection* OfHandler(zyl_channel_handler* h) { return static_cast<zyl_h2_connection*>(h->impl); }
// These helpers step back from an embedded list node to the object around it. They must be given a
// real node: the end marker of an empty list would yield a pointer to nothing valid, which is why
// callers test for empty first.
zyl_h2_stream* StreamOfNode(zyl_linked_list_node* n) { return ZYL_CONTAINER_OF(n, zyl_h2_stream, node); }
zyl_h2_frame* FrameOfNode(zyl_linked_list_node* n) { return ZYL_CONTAINER_OF(n, zyl_h2_frame, node); }
zyl_h2_pending_settings* SettingsOfNode(zyl_linked_list_node* n) {
  return ZYL_CONTAINER_OF(n, zyl_h2_pending_settings, node);
}
zyl_h2_pending_ping* PingOfNode(zyl_linked_list_node* n) { return ZYL_CONTAINER_OF(n, zyl_h2_pending_ping, node); }
zyl_h2_pending_goaway* GoawayOfNode(zyl_linked_list_node* n) {
  return ZYL_CONTAINER_OF(n, zyl_h2_pending_goaway, node);
}

// Sets both flags under one hold of the lock, so no other thread can see one changed without the
// other. is_open gates the work handed over by Hand, while new_stream_error_code gates new
// requests. The lock is taken here, so the caller must not hold it.
void MarkClosed(zyl_h2_connection* c, int new_stream_error) {
  zyl_h2_connection_lock(c);
  c->synced_data.new_stream_error_code = new_stream_error;
  c->synced_data.is_open = false;
  zyl_h2_connection_unlock(c);
}

// Copies the settings into the same block as the struct, so the caller's array may go away as soon
// as this returns. Returns null when the allocation fails. The result belongs to the caller until
// it is put on a list, and zyl_h2_pending_settings_destroy frees it in one step.
zyl_h2_pending_settings* NewPendingSettings(zyl_allocator* alloc, const zyl_http2_setting* settings, size_t count,
                                            zyl_http2_on_change_settings_complete_fn* on_completed, void* user_data) {
  auto* p = static_cast<zyl_h2_pending_settings*>(
      zyl_mem_calloc(alloc, 1, sizeof(zyl_h2_pending_settings) + count * sizeof(zyl_http2_setting)));
  if (p == nullptr) {
    return nullptr;
  }
  // p + 1 is the first byte after the struct, where the extra count * sizeof(zyl_http2_setting)
  // bytes begin.
  p->settings_array = reinterpret_cast<zyl_http2_setting*>(p + 1);
  // The count test keeps memcpy from being called with a null source, which is what an empty
  // settings list may bring.
  if (count > 0) memcpy(p->settings_array, settings, count * sizeof(zyl_http2_setting));
  p->num_settings = count;
  p->on_completed = on_completed;
  p->user_data = user_data;
  return p;
}

void s_write_outgoing_frames(zyl_h2_connection* c, bool first_try);
void s_finish_shutdown(zyl_h2_connection* c);

// Drives the writer: the next message is built once the previous one has finished writing, so this
// writer has one message in flight at a time. is_outgoing_frames_task_active stays set throughout,
// which keeps zyl_h2_try_write_outgoing_frames from scheduling or running a second round.
void s_on_channel_write_complete(zyl_channel* /*channel*/, zyl_io_message* /*message*/, int err_code, void* user_data) {
  auto* c = static_cast<zyl_h2_connection*>(user_data);
  if (err_code) {
    CONN_LOGF(ERROR, c, "Message did not write to network, error %s", zyl_error_name(err_code));
    zyl_h2_connection_shutdown_due_to_write_err(c, err_code);
    return;
  }
  CONN_LOG(TRACE, c, "Message finished writing to network. Rescheduling outgoing frame task");
  zyl_channel_schedule_task_now(c->base.channel_slot->channel, &c->outgoing_frames_task);
}

void s_outgoing_frames_task(zyl_channel_task* /*task*/, void* arg, zyl_task_status status) {
  // Any other status means the task is not being run normally, and then the connection is not
  // touched.
  if (status != ZYL_TASK_STATUS_RUN_READY) {
    return;
  }
  s_write_outgoing_frames(static_cast<zyl_h2_connection*>(arg), false);
}

// Control frames first, then one DATA frame per stream per turn.
int EncodeData(zyl_h2_connection* c, zyl_io_message* msg) {
  zyl_byte_buf* out = &msg->message_data;
  // Streams whose body has nothing to give right now are parked here. Put straight back on
  // outgoing_streams_list, they would be popped again at once, and the loop could spin without
  // filling the message.
  zyl_linked_list stalled;
  zyl_linked_list_init(&stalled);
  int error = 0;
  bool invalid_status = false;
  while (!zyl_linked_list_empty(&c->thread_data.outgoing_streams_list)) {
    // This window is shared by all streams, so the loop ends instead of trying the next stream.
    // The streams stay on the list, and may_write_data in s_write_outgoing_frames keeps them from
    // being tried again until the window has grown.
    if (c->thread_data.window_size_peer <= ZYL_H2_MIN_WINDOW_SIZE) {
      CONN_LOGF(DEBUG, c,
                "Peer connection's flow-control window is too small now %zu. Connection will stop sending DATA until "
                "WINDOW_UPDATE is received.",
                c->thread_data.window_size_peer);
      break;
    }
    if (out->capacity - out->len < kMinMessageSpaceForData) {
      CONN_LOG(TRACE, c, "Outgoing frames task filled message, and has more frames to send later");
      break;
    }
    zyl_h2_stream* s = StreamOfNode(zyl_linked_list_pop_front(&c->thread_data.outgoing_streams_list));
    // The stream's own list node is unlinked now; completion may free it.
    s->node.next = s->node.prev = nullptr;
    // Copied before encoding, as the stream must not be relied on once its last frame has been
    // encoded.
    const uint32_t id = s->base.id;
    zyl_h2_stream_body_state state = ZYL_H2_STREAM_BODY_STATE_NONE;
    if (zyl_h2_stream_encode_data_frame(s, &c->encoder, out, &state)) {
      error = zyl_last_error();
      CONN_LOGF(ERROR, c, "Connection error while encoding DATA on stream %u, %s", id, zyl_error_name(error));
      break;
    }
    switch (state) {
      // Nothing more to send for now. The stream stays off every list here, and s must not be used
      // after this point.
      case ZYL_H2_STREAM_BODY_STATE_NONE:
        break;
      case ZYL_H2_STREAM_BODY_STATE_ONGOING:
        // Going to the back gives round-robin order. With streams 1, 3 and 5 queued, the frames go
        // out as 1, 3, 5, 1 and so on until the message is full.
        zyl_linked_list_push_back(&c->thread_data.outgoing_streams_list, &s->node);
        break;
      case ZYL_H2_STREAM_BODY_STATE_ONGOING_BODY_STALLED:
        zyl_linked_list_push_back(&stalled, &s->node);
        break;
      case ZYL_H2_STREAM_BODY_STATE_ONGOING_WINDOW_STALLED:
        ZYL_LOGF_DEBUG(ZYL_LS_HTTP_STREAM,
                       "id=%u connection=%p state=%s: Peer stream's flow-control window is too small. Data frames on "
                       "this stream will not be sent until WINDOW_UPDATE. ",
                       id, static_cast<void*>(c), zyl_h2_stream_state_to_str(s->thread_data.state));
        // Only this stream's own window is used up, so the others carry on. It moves to a list
        // that the writer doesn't look at, and something must move it back once the window grows.
        zyl_linked_list_push_back(&c->thread_data.stalled_window_streams_list, &s->node);
        break;
      default:
        CONN_LOG(ERROR, c, "Data encode status is invalid.");
        invalid_status = true;
        break;
    }
    if (invalid_status) break;
  }
  // Runs on the error paths too, so parked streams aren't lost from the lists. They land behind
  // the streams still queued and are tried again in a later round.
  zyl_linked_list_move_all_back(&c->thread_data.outgoing_streams_list, &stalled);
  if (error) {
    // The code was saved when the encode call failed and is raised again here, since logging and
    // list work came in between.
    return zyl_raise_error(error);
  }
  if (invalid_status) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  return ZYL_OP_SUCCESS;
}

// One round of the writer: fills a single message with queued control frames, then DATA, and sends
// it. It must run on the channel thread with is_outgoing_frames_task_active set. It ends by
// sending and waiting for the completion callback, by rescheduling itself, by going idle and
// clearing the flag, or by shutting the connection down. first_try affects logging only.
void s_write_outgoing_frames(zyl_h2_connection* c, bool first_try) {
  auto& t = c->thread_data;
  if (t.is_writing_stopped) {
    return;
  }
  const bool has_control = !zyl_linked_list_empty(&t.outgoing_frames_queue);
  const bool has_data = !zyl_linked_list_empty(&t.outgoing_streams_list);
  // DATA is held back once the write side is shutting down, so that long bodies can't delay the
  // GOAWAY. Control frames are still written in that state.
  const bool may_write_data =
      t.window_size_peer > ZYL_H2_MIN_WINDOW_SIZE && !t.channel_shutdown_waiting_for_goaway_to_be_written;
  if (!has_control && !(has_data && may_write_data)) {
    if (!first_try) {
      CONN_LOGF(TRACE, c, "Outgoing frames task stopped. has_control_frames:%d has_data_frames:%d "
                "may_write_data_frames:%d", has_control, has_data, may_write_data);
    }
    // Idle: the next zyl_h2_try_write_outgoing_frames may start a new round. Without clearing the
    // flag here, frames queued later would stay unsent.
    t.is_outgoing_frames_task_active = false;
    // The control queue is empty and earlier messages have completed, so the GOAWAY is out and the
    // delayed write shutdown can finish.
    if (t.channel_shutdown_waiting_for_goaway_to_be_written) {
      s_finish_shutdown(c);
    }
    return;
  }
  if (first_try) {
    CONN_LOG(TRACE, c, "Starting outgoing frames task");
  }
  zyl_io_message* msg = zyl_channel_slot_acquire_max_message_for_write(c->base.channel_slot);
  if (msg == nullptr) {
    CONN_LOG(ERROR, c, "Failed to acquire message from pool, closing connection.");
    zyl_h2_connection_shutdown_due_to_write_err(c, zyl_last_error());
    return;
  }
  // Set before sending, because the callback is what continues the loop. It gets the connection
  // through user_data.
  msg->on_completion = s_on_channel_write_complete;
  msg->user_data = c;
  CONN_LOGF(TRACE, c, "Outgoing frames task acquired message with %zu bytes available",
            msg->message_data.capacity - msg->message_data.len);
  bool frames_filled = false;
  while (!zyl_linked_list_empty(&t.outgoing_frames_queue)) {
    zyl_h2_frame* frame = FrameOfNode(zyl_linked_list_front(&t.outgoing_frames_queue));
    // Remembered even when the round ends with the frame half encoded.
    // zyl_h2_connection_enqueue_outgoing_frame then won't put a high-priority frame in front of it
    // and break up its bytes.
    t.current_outgoing_frame = frame;
    bool complete = false;
    if (zyl_h2_encode_frame(&c->encoder, frame, &msg->message_data, &complete)) {
      CONN_LOGF(ERROR, c, "Error encoding frame: type=%s stream=%u error=%s", zyl_h2_frame_type_to_str(frame->type),
                frame->stream_id, ErrName());
      goto error;
    }
    if (!complete) {
      // A frame that doesn't fit even in an empty message would never fit, so waiting for the next
      // one would loop forever. If something was written before it, the frame simply stays at the
      // front and goes on in the next message.
      if (msg->message_data.len == 0) {
        CONN_LOGF(ERROR, c, "Message is too small for encoder. frame-type=%s stream=%u available-space=%zu",
                  zyl_h2_frame_type_to_str(frame->type), frame->stream_id, msg->message_data.capacity);
        zyl_raise_error(ZYL_ERROR_INVALID_STATE);
        goto error;
      }
      CONN_LOG(TRACE, c, "Outgoing frames task filled message, and has more frames to send later");
      // Also keeps DATA out of this message. A control frame may be half encoded, and HTTP/2
      // allows no other frame between the pieces of a header block.
      frames_filled = true;
      break;
    }
    // Unlinked before it is destroyed, since the node lives inside the frame.
    zyl_linked_list_remove(&frame->node);
    zyl_h2_frame_destroy(frame);
    t.current_outgoing_frame = nullptr;
  }
  if (!frames_filled && may_write_data && EncodeData(c, msg)) {
    goto error;
  }
  if (msg->message_data.len > 0) {
    CONN_LOGF(TRACE, c, "Outgoing frames task sending message of size %zu", msg->message_data.len);
    if (zyl_channel_slot_send_message(c->base.channel_slot, msg, ZYL_CHANNEL_DIR_WRITE)) {
      CONN_LOGF(ERROR, c, "Failed to send channel message: %s. Closing connection.", ErrName());
      goto error;
    }
    // The message now belongs to the channel and must not be touched. The active flag stays set
    // until s_on_channel_write_complete starts the next round.
    return;
  }
  // Reached when there was work but no bytes came of it, for instance when each queued stream had
  // its body stalled. No write completion will arrive to continue the loop, so the task is
  // scheduled directly and the active flag stays set.
  CONN_LOG(WARN, c, "Outgoing frames task sent no data, will try again next tick.");
  zyl_mem_release(msg->allocator, msg);
  zyl_channel_schedule_task_now(c->base.channel_slot->channel, &c->outgoing_frames_task);
  return;
error:
  // Saved before the message is released, which could change the last error. The message is still
  // owned here on each path to this label, including a failed send.
  const int err = zyl_last_error();
  zyl_mem_release(msg->allocator, msg);
  zyl_h2_connection_shutdown_due_to_write_err(c, err);
}

// Ends the streams in the active map with the same error. The entry is deleted before the stream
// is completed, because completion drops a reference and the map must not keep a pointer to a
// stream that may be gone.
void CompleteAllStreams(zyl_h2_connection* c, int error_code) {
  for (zyl_hash_iter it = zyl_hash_iter_begin(&c->thread_data.active_streams_map); !zyl_hash_iter_done(&it);) {
    auto* s = static_cast<zyl_h2_stream*>(it.element.value);
    zyl_hash_iter_delete(&it, false);
    zyl_hash_iter_next(&it);
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_STREAM, "id=%u connection=%p state=%s: Stream completed with error %d (%s).",
                   s->base.id, static_cast<void*>(c), zyl_h2_stream_state_to_str(s->thread_data.state), error_code,
                   zyl_error_name(error_code));
    zyl_h2_connection_stream_complete(c, s, error_code);
  }
}

// Last step of the write shutdown: stops the writer, fails whatever is still waiting, and reports
// to the channel. Runs on the channel thread, either directly from s_handler_shutdown or later,
// when the writer goes idle or hits an error.
void s_finish_shutdown(zyl_h2_connection* c) {
  CONN_LOG(TRACE, c, "Finishing HTTP/2 handler shutdown");
  auto& t = c->thread_data;
  // Cleared first, so that a write error raised by anything below doesn't come back into this
  // function through zyl_h2_connection_shutdown_due_to_write_err.
  t.channel_shutdown_waiting_for_goaway_to_be_written = false;
  t.is_writing_stopped = true;
  zyl_linked_list pending_streams, pending_frames, pending_settings, pending_pings;
  zyl_linked_list_init(&pending_streams);
  zyl_linked_list_init(&pending_frames);
  zyl_linked_list_init(&pending_settings);
  zyl_linked_list_init(&pending_pings);
  // The shared lists are moved to local ones under the lock and worked through after it is
  // released. User callbacks below may call connection functions that take the same lock. With
  // is_open false, Hand adds nothing more to the emptied lists.
  zyl_h2_connection_lock(c);
  c->synced_data.new_stream_error_code = ZYL_ERROR_HTTP_CONNECTION_CLOSED;
  c->synced_data.is_open = false;
  zyl_linked_list_swap_contents(&pending_streams, &c->synced_data.pending_stream_list);
  zyl_linked_list_swap_contents(&pending_frames, &c->synced_data.pending_frame_list);
  zyl_linked_list_swap_contents(&pending_settings, &c->synced_data.pending_settings_list);
  zyl_linked_list_swap_contents(&pending_pings, &c->synced_data.pending_ping_list);
  zyl_h2_connection_unlock(c);
  CompleteAllStreams(c, ZYL_ERROR_HTTP_CONNECTION_CLOSED);
  // There is no pop here, but the loop still ends: zyl_h2_connection_stream_complete unlinks a
  // stream whose node is on a list.
  while (!zyl_linked_list_empty(&pending_streams)) {
    zyl_h2_stream* s = StreamOfNode(zyl_linked_list_front(&pending_streams));
    zyl_h2_connection_stream_complete(c, s, ZYL_ERROR_HTTP_CONNECTION_CLOSED);
  }
  while (!zyl_linked_list_empty(&pending_frames)) {
    zyl_h2_frame_destroy(FrameOfNode(zyl_linked_list_pop_front(&pending_frames)));
  }
  // Joins the settings not yet picked up by the cross-thread task with those already sent and
  // awaiting an acknowledgement, so one loop tells both kinds that the connection closed.
  zyl_linked_list_move_all_back(&pending_settings, &t.pending_settings_queue);
  while (!zyl_linked_list_empty(&pending_settings)) {
    zyl_h2_pending_settings* p = SettingsOfNode(zyl_linked_list_pop_front(&pending_settings));
    if (p->on_completed) p->on_completed(&c->base, ZYL_ERROR_HTTP_CONNECTION_CLOSED, p->user_data);
    zyl_h2_pending_settings_destroy(c->base.alloc, p);
  }
  zyl_linked_list_move_all_back(&pending_pings, &t.pending_ping_queue);
  while (!zyl_linked_list_empty(&pending_pings)) {
    zyl_h2_pending_ping* p = PingOfNode(zyl_linked_list_pop_front(&pending_pings));
    // The round-trip time is given as 0, as no answer came. The callback has to look at the error
    // code first.
    if (p->on_completed) p->on_completed(&c->base, 0, ZYL_ERROR_HTTP_CONNECTION_CLOSED, p->user_data);
    zyl_h2_pending_ping_destroy(c->base.alloc, p);
  }
  // Reported last, after the callbacks have run. The error code and the immediate flag were stored
  // by s_handler_shutdown, as this may run well after that call.
  zyl_channel_slot_on_handler_shutdown_complete(c->base.channel_slot, ZYL_CHANNEL_DIR_WRITE,
                                                t.channel_shutdown_error_code, t.channel_shutdown_immediately);
}

// Channel-thread side of the hand-over. It empties the shared lists in one locked step, then works
// on the local lists without the lock, which keeps the lock short and lets stream callbacks call
// into the connection.
void s_cross_thread_work_task(zyl_channel_task* /*task*/, void* arg, zyl_task_status status) {
  if (status != ZYL_TASK_STATUS_RUN_READY) {
    return;
  }
  auto* c = static_cast<zyl_h2_connection*>(arg);
  auto& t = c->thread_data;
  zyl_linked_list streams, frames, settings, pings, goaways;
  zyl_linked_list_init(&streams);
  zyl_linked_list_init(&frames);
  zyl_linked_list_init(&settings);
  zyl_linked_list_init(&pings);
  zyl_linked_list_init(&goaways);
  zyl_h2_connection_lock(c);
  // Cleared in the same locked step that empties the lists. Work added afterwards finds the flag
  // false and schedules a new run, while work added before is in the lists taken here, so nothing
  // is left behind.
  c->synced_data.is_cross_thread_work_task_scheduled = false;
  zyl_linked_list_swap_contents(&streams, &c->synced_data.pending_stream_list);
  zyl_linked_list_swap_contents(&frames, &c->synced_data.pending_frame_list);
  zyl_linked_list_swap_contents(&settings, &c->synced_data.pending_settings_list);
  zyl_linked_list_swap_contents(&pings, &c->synced_data.pending_ping_list);
  zyl_linked_list_swap_contents(&goaways, &c->synced_data.pending_goaway_list);
  const int new_stream_error = c->synced_data.new_stream_error_code;
  const size_t window_update = c->synced_data.window_update_size;
  // Taken and reset together, so an increment is applied to window_size_self once.
  c->synced_data.window_update_size = 0;
  zyl_h2_connection_unlock(c);

  while (!zyl_linked_list_empty(&frames)) {
    zyl_h2_connection_enqueue_outgoing_frame(c, FrameOfNode(zyl_linked_list_pop_front(&frames)));
  }
  // Unsigned addition that stops at the top instead of wrapping. If the sum comes out below the
  // old window it has wrapped, and SIZE_MAX is used.
  t.window_size_self = t.window_size_self + window_update < t.window_size_self ? SIZE_MAX
                                                                                : t.window_size_self + window_update;
  while (!zyl_linked_list_empty(&streams)) {
    zyl_h2_stream* s = StreamOfNode(zyl_linked_list_front(&streams));
    // Unlinked by hand and the pointers cleared, because zyl_h2_connection_stream_complete takes a
    // non-null node.next as a sign that the stream is on a list.
    zyl_linked_list_remove(&s->node);
    s->node.next = s->node.prev = nullptr;
    // The connection may have closed or stopped taking streams after the request was made and
    // before this task ran. Such streams are completed with the stored error and don't reach the
    // map.
    if (new_stream_error) {
      ZYL_LOGF_ERROR(ZYL_LS_HTTP_STREAM, "id=%u connection=%p state=%s: Failed activating stream, error %d (%s)",
                     s->base.id, static_cast<void*>(c), zyl_h2_stream_state_to_str(s->thread_data.state),
                     new_stream_error, zyl_error_name(new_stream_error));
      zyl_h2_connection_stream_complete(c, s, new_stream_error);
      continue;
    }
    // The peer sets this limit. If it is 100 and 100 streams are active, the next one fails at
    // once; it isn't kept back until another stream ends.
    if (zyl_hash_table_get_entry_count(&t.active_streams_map) >=
        t.settings_peer[ZYL_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS]) {
      ZYL_LOGF_ERROR(ZYL_LS_HTTP_STREAM, "id=%u connection=%p state=%s: %s", s->base.id, static_cast<void*>(c),
                     zyl_h2_stream_state_to_str(s->thread_data.state),
                     "Failed activating stream, max concurrent streams are reached");
      zyl_h2_connection_stream_complete(c, s, ZYL_ERROR_HTTP_STREAM_IDS_EXHAUSTED);
      continue;
    }
    if (zyl_hash_table_put(&t.active_streams_map, reinterpret_cast<void*>(static_cast<uintptr_t>(s->base.id)), s,
                           nullptr)) {
      ZYL_LOGF_ERROR(ZYL_LS_HTTP_STREAM, "id=%u connection=%p state=%s: %s", s->base.id, static_cast<void*>(c),
                     zyl_h2_stream_state_to_str(s->thread_data.state), "Failed inserting stream into map");
      zyl_h2_connection_stream_complete(c, s, zyl_last_error());
      continue;
    }
    bool has_data = false;
    if (zyl_h2_stream_on_activated(s, &has_data)) {
      // Taken out of the map before it is completed. Otherwise CompleteAllStreams would later find
      // it there and complete it a second time.
      zyl_hash_table_remove(&t.active_streams_map, reinterpret_cast<void*>(static_cast<uintptr_t>(s->base.id)),
                            nullptr, nullptr);
      zyl_h2_connection_stream_complete(c, s, zyl_last_error());
      continue;
    }
    // Streams without a body to send stay off the writer's list. Those with one are reached by the
    // zyl_h2_try_write_outgoing_frames call at the end.
    if (has_data) {
      zyl_linked_list_push_back(&t.outgoing_streams_list, &s->node);
    }
  }
  // Appended in the order they were handed over, which is also the order of their frames. A
  // SETTINGS acknowledgement doesn't say what it answers, so order is the means of matching the
  // two.
  zyl_linked_list_move_all_back(&t.pending_settings_queue, &settings);
  zyl_linked_list_move_all_back(&t.pending_ping_queue, &pings);
  while (!zyl_linked_list_empty(&goaways)) {
    zyl_h2_pending_goaway* g = GoawayOfNode(zyl_linked_list_pop_front(&goaways));
    zyl_h2_connection_send_goaway(c, g->http2_error, g->allow_more_streams, &g->debug_data);
    zyl_mem_release(c->base.alloc, g);
  }
  // One start of the writer covers all that was queued above: frames, stream data and GOAWAYs.
  zyl_h2_try_write_outgoing_frames(c);
}

// Any thread: hands the work over, or fails when the connection is closed.
int Hand(zyl_h2_connection* c, const char* closed_message, zyl_linked_list* list, zyl_linked_list_node* node,
         zyl_linked_list_node* frame_node = nullptr) {
  zyl_h2_connection_lock(c);
  // Checked under the same lock that guards the lists. After s_finish_shutdown has emptied them
  // under that lock, no late entry can slip in. On failure nothing has been linked, so the caller
  // still owns its objects and must free them.
  if (!c->synced_data.is_open) {
    zyl_h2_connection_unlock(c);
    CONN_LOG(ERROR, c, closed_message);
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  // The frame and its pending record go in under one lock hold. Two threads sending settings at
  // once therefore get the same order in both lists.
  if (frame_node != nullptr) zyl_linked_list_push_back(&c->synced_data.pending_frame_list, frame_node);
  if (list != nullptr) zyl_linked_list_push_back(list, node);
  // Only the caller that turns the flag from false to true schedules the task. The same task
  // object is used each time, so it must not be scheduled again while it is still waiting.
  const bool was_scheduled = c->synced_data.is_cross_thread_work_task_scheduled;
  c->synced_data.is_cross_thread_work_task_scheduled = true;
  zyl_h2_connection_unlock(c);
  if (!was_scheduled) {
    zyl_h2_connection_schedule_cross_thread_work(c);
  }
  return ZYL_OP_SUCCESS;
}

// Channel handler slots.
int s_handler_process_write_message(zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*) {
  return zyl_raise_error(ZYL_ERROR_UNIMPLEMENTED);
}

int s_handler_increment_read_window(zyl_channel_handler*, zyl_channel_slot*, size_t) {
  return zyl_raise_error(ZYL_ERROR_UNIMPLEMENTED);
}

// The channel calls this once for each direction. Reading stops at once and a final GOAWAY is
// queued. Writing may finish later, so that the GOAWAY can still get out.
int s_handler_shutdown(zyl_channel_handler* h, zyl_channel_slot* slot, zyl_channel_direction dir, int error_code,
                       bool free_scarce_resources_immediately) {
  zyl_h2_connection* c = OfHandler(h);
  CONN_LOGF(TRACE, c, "Channel shutting down in %s direction with error code %d (%s).",
            dir == ZYL_CHANNEL_DIR_READ ? "read" : "write", error_code, zyl_error_name(error_code));
  auto& t = c->thread_data;
  if (dir == ZYL_CHANNEL_DIR_READ) {
    t.is_reading_stopped = true;
    zyl_linked_list goaways;
    zyl_linked_list_init(&goaways);
    zyl_h2_connection_lock(c);
    c->synced_data.new_stream_error_code = ZYL_ERROR_HTTP_CONNECTION_CLOSED;
    c->synced_data.is_open = false;
    // Closing and collecting the waiting GOAWAYs happen in one locked step. They are sent from
    // here because the user's error code and debug data should go out ahead of the final one.
    zyl_linked_list_swap_contents(&goaways, &c->synced_data.pending_goaway_list);
    zyl_h2_connection_unlock(c);
    while (!zyl_linked_list_empty(&goaways)) {
      zyl_h2_pending_goaway* g = GoawayOfNode(zyl_linked_list_pop_front(&goaways));
      zyl_h2_connection_send_goaway(c, g->http2_error, g->allow_more_streams, &g->debug_data);
      zyl_mem_release(c->base.alloc, g);
    }
    zyl_h2_try_write_outgoing_frames(c);
    // Still at the maximum means that no GOAWAY was sent, or only one that allowed more streams.
    // The peer then still needs one naming the last stream taken. A non-zero error code is sent as
    // an internal error, zero as no error.
    if (t.goaway_sent_last_stream_id == ZYL_H2_STREAM_ID_MAX) {
      zyl_h2_connection_send_goaway(c, error_code ? ZYL_HTTP2_ERR_INTERNAL_ERROR : ZYL_HTTP2_ERR_NO_ERROR, false,
                                    nullptr);
      zyl_h2_try_write_outgoing_frames(c);
    }
    return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, free_scarce_resources_immediately);
  }
  // Kept for s_finish_shutdown, which may run long after this call has returned.
  t.channel_shutdown_error_code = error_code;
  t.channel_shutdown_immediately = free_scarce_resources_immediately;
  t.channel_shutdown_waiting_for_goaway_to_be_written = true;
  // Finishes now if the channel can't wait, if writing has already stopped, or if the writer is
  // idle and nothing is pending. Otherwise the active writer sees the waiting flag when its
  // control queue is empty and finishes then.
  if (free_scarce_resources_immediately || t.is_writing_stopped || !t.is_outgoing_frames_task_active) {
    s_finish_shutdown(c);
  } else {
    CONN_LOG(TRACE, c, "HTTP/2 handler will finish shutdown once GOAWAY frame is written");
  }
  return ZYL_OP_SUCCESS;
}

size_t s_handler_initial_window_size(zyl_channel_handler*) { return SIZE_MAX; }
size_t s_handler_message_overhead(zyl_channel_handler*) { return ZYL_H2_FRAME_PREFIX_SIZE; }

// Frees the connection itself. Pending settings and pings aren't freed here, as s_finish_shutdown
// empties those lists. It also serves as clean-up for a failed s_connection_new, after the mutex
// has been set up.
void s_handler_destroy(zyl_channel_handler* h) {
  zyl_h2_connection* c = OfHandler(h);
  CONN_LOG(TRACE, c, "Destroying connection");
  // Frames can be left over when writing stopped early. A half-encoded frame is among them, since
  // it is unlinked only once complete.
  while (!zyl_linked_list_empty(&c->thread_data.outgoing_frames_queue)) {
    zyl_h2_frame_destroy(FrameOfNode(zyl_linked_list_pop_front(&c->thread_data.outgoing_frames_queue)));
  }
  zyl_h2_pending_settings_destroy(c->base.alloc, c->thread_data.init_pending_settings);
  zyl_h2_decoder_destroy(c->decoder);
  zyl_h2_frame_encoder_clean_up(&c->encoder);
  zyl_hash_table_clean_up(&c->thread_data.active_streams_map);
  zyl_cache_destroy(c->thread_data.closed_streams);
  zyl_mutex_clean_up(&c->synced_data.lock);
  zyl_mem_release(c->base.alloc, c);
}

// Ties the connection to its slot and sends the opening bytes. HTTP/2 wants the client's preface
// string first and a SETTINGS frame directly after it, so the preface goes out as its own message
// before anything is put in the frame queue.
void s_handler_installed(zyl_channel_handler* h, zyl_channel_slot* slot) {
  zyl_h2_connection* c = OfHandler(h);
  c->base.channel_slot = slot;
  // The channel must outlive the connection's use of it, as tasks and user calls reach it through
  // channel_slot.
  zyl_channel_acquire_hold(slot->channel);
  auto& t = c->thread_data;
  // client_data is set only on the client side, so a server skips the preface and starts with its
  // SETTINGS.
  if (c->base.client_data != nullptr) {
    const zyl_byte_cursor preface = zyl_h2_connection_preface_client_string;
    zyl_io_message* msg = zyl_channel_acquire_message_from_pool(slot->channel, ZYL_IO_MESSAGE_APPLICATION_DATA,
                                                                preface.len);
    bool ok = msg != nullptr;
    if (ok && !zyl_byte_buf_write_from_whole_cursor(&msg->message_data, preface)) {
      zyl_raise_error(ZYL_ERROR_INVALID_STATE);
      ok = false;
    }
    if (ok && zyl_channel_slot_send_message(slot, msg, ZYL_CHANNEL_DIR_WRITE)) {
      ok = false;
    }
    if (!ok) {
      const int err = zyl_last_error();
      // A message that could not be sent is still owned here.
      if (msg != nullptr) zyl_mem_release(msg->allocator, msg);
      CONN_LOGF(ERROR, c, "Failed to send client connection preface string, %s", zyl_error_name(err));
      zyl_h2_connection_shutdown_due_to_write_err(c, err);
      return;
    }
  }
  zyl_h2_pending_settings* init = t.init_pending_settings;
  // Ownership moves to the queue, and clearing the pointer keeps s_handler_destroy from freeing
  // the record a second time.
  t.init_pending_settings = nullptr;
  // The record was made in s_connection_new with a null user_data. The connection's own value is
  // filled in here, before the callback can run.
  init->user_data = c->base.user_data;
  zyl_linked_list_push_back(&t.pending_settings_queue, &init->node);
  zyl_h2_frame* frame = zyl_h2_frame_new_settings(c->base.alloc, init->settings_array, init->num_settings, false);
  if (frame == nullptr) {
    const int err = zyl_last_error();
    CONN_LOGF(ERROR, c, "Failed to create the initial settings frame, error %s", zyl_error_name(err));
    // Taken off the queue again, because no frame was sent and no acknowledgement will come for
    // it.
    zyl_linked_list_remove(&init->node);
    zyl_h2_pending_settings_destroy(c->base.alloc, init);
    zyl_h2_connection_shutdown_due_to_write_err(c, err);
    return;
  }
  zyl_h2_connection_enqueue_outgoing_frame(c, frame);
  zyl_h2_try_write_outgoing_frames(c);
}

// Creates the stream object but doesn't start it; the stream is activated later through the
// cross-thread task. Returns null with the last error set when creation fails or the connection
// takes no new streams.
zyl_http_stream* s_connection_make_request(zyl_http_connection* connection,
                                           const zyl_http_make_request_options* options) {
  zyl_h2_connection* c = Of(connection);
  zyl_h2_stream* s = zyl_h2_stream_new_request(connection, options);
  if (s == nullptr) {
    const int err = zyl_last_error();
    CONN_LOGF(ERROR, c, "Failed to create stream, error %d (%s)", err, zyl_error_name(err));
    return nullptr;
  }
  zyl_h2_connection_lock(c);
  // An early answer for the caller. The connection can still close after the unlock, so
  // s_cross_thread_work_task checks the same code again before activating the stream.
  const int new_stream_error = c->synced_data.new_stream_error_code;
  zyl_h2_connection_unlock(c);
  if (new_stream_error) {
    zyl_raise_error(new_stream_error);
    CONN_LOGF(ERROR, c, "Cannot create request stream, error %d (%s)", new_stream_error,
              zyl_error_name(new_stream_error));
    s->base.vtable->destroy(&s->base);
    return nullptr;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_HTTP_STREAM, "id=%u connection=%p state=%s: %s", s->base.id, static_cast<void*>(c),
                 zyl_h2_stream_state_to_str(s->thread_data.state), "Created HTTP/2 request stream");
  return &s->base;
}

// Marks the connection closed before asking the channel to shut down, so calls from other threads
// are refused from this moment and not only when the shutdown reaches the handler.
void s_connection_close(zyl_http_connection* connection) {
  zyl_h2_connection* c = Of(connection);
  MarkClosed(c, ZYL_ERROR_HTTP_CONNECTION_CLOSED);
  CONN_LOGF(INFO, c, "Shutting down connection with error code %d (%s).", 0, zyl_error_name(0));
  zyl_channel_shutdown(c->base.channel_slot->channel, 0);
}

bool s_connection_is_open(const zyl_http_connection* connection) {
  zyl_h2_connection* c = Of(const_cast<zyl_http_connection*>(connection));
  zyl_h2_connection_lock(c);
  const bool open = c->synced_data.is_open;
  zyl_h2_connection_unlock(c);
  return open;
}

// Not the same as being open: new streams can be refused through new_stream_error_code while
// existing ones are still being served.
bool s_connection_new_requests_allowed(const zyl_http_connection* connection) {
  zyl_h2_connection* c = Of(const_cast<zyl_http_connection*>(connection));
  zyl_h2_connection_lock(c);
  const bool allowed = c->synced_data.new_stream_error_code == 0;
  zyl_h2_connection_unlock(c);
  return allowed;
}

// Queues a WINDOW_UPDATE for stream 0, which in HTTP/2 means the whole connection, and adds the
// increment to the amount the channel thread will apply. Returns nothing, so a closed connection
// or a too large increment shows up only in the log and the last error.
void s_connection_update_window(zyl_http_connection* connection, uint32_t increment) {
  zyl_h2_connection* c = Of(connection);
  // HTTP/2 forbids a WINDOW_UPDATE with a zero increment, so nothing is sent.
  if (increment == 0) {
    return;
  }
  if (!c->base.stream_manual_window_management) {
    CONN_LOG(WARN, c, "Manual window management is off, update window operations are not supported.");
    return;
  }
  zyl_h2_frame* frame = zyl_h2_frame_new_window_update(c->base.alloc, 0, increment);
  if (frame == nullptr) {
    CONN_LOGF(ERROR, c, "Failed to create WINDOW_UPDATE frame on connection, error %s", ErrName());
    return;
  }
  zyl_h2_connection_lock(c);
  if (!c->synced_data.is_open) {
    zyl_h2_connection_unlock(c);
    CONN_LOG(ERROR, c, "Failed to update connection window, connection is closed or closing.");
    zyl_h2_frame_destroy(frame);
    zyl_raise_error(ZYL_ERROR_INVALID_STATE);
    return;
  }
  // Adds up the increments that the cross-thread task hasn't picked up yet. Two calls of
  // 2000000000 before it runs would give 4000000000, over the limit of 2147483647, so the second
  // is refused and the first stays as it was. The first test catches a sum that wrapped.
  const size_t sum = c->synced_data.window_update_size + increment;
  if (sum < increment || sum > ZYL_H2_WINDOW_UPDATE_MAX) {
    zyl_h2_connection_unlock(c);
    CONN_LOGF(ERROR, c,
              "The increment size is too big for HTTP/2 protocol, max flow-control window size is 2147483647. We "
              "got %zu, which will cause the flow-control window to exceed the maximum",
              static_cast<size_t>(increment));
    zyl_h2_frame_destroy(frame);
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return;
  }
  // The sum and its frame are handed over under the one lock: a close between
  // the two would leak the frame and count an increment never sent.
  c->synced_data.window_update_size = sum;
  zyl_linked_list_push_back(&c->synced_data.pending_frame_list, &frame->node);
  const bool was_scheduled = c->synced_data.is_cross_thread_work_task_scheduled;
  c->synced_data.is_cross_thread_work_task_scheduled = true;
  zyl_h2_connection_unlock(c);
  if (!was_scheduled) {
    zyl_h2_connection_schedule_cross_thread_work(c);
  }
}

// Queues a SETTINGS frame together with a record of the change. The record waits for the peer's
// acknowledgement, and on_completed runs from it. If this returns an error, nothing was queued and
// the callback won't run.
int s_connection_change_settings(zyl_http_connection* connection, const zyl_http2_setting* settings, size_t count,
                                 zyl_http2_on_change_settings_complete_fn* on_completed, void* user_data) {
  zyl_h2_connection* c = Of(connection);
  if (settings == nullptr && count != 0) {
    CONN_LOG(ERROR, c, "Settings_array is NULL and num_settings is not zero.");
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  zyl_h2_pending_settings* p = NewPendingSettings(c->base.alloc, settings, count, on_completed, user_data);
  if (p == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_h2_frame* frame = zyl_h2_frame_new_settings(c->base.alloc, settings, count, false);
  if (frame == nullptr) {
    CONN_LOGF(ERROR, c, "Failed to create settings frame, error %s", ErrName());
    zyl_h2_pending_settings_destroy(c->base.alloc, p);
    return ZYL_OP_ERR;
  }
  // The record and the frame are linked together or not at all, so on failure both are still owned
  // here.
  if (Hand(c, "Failed to change settings, connection is closed or closing.", &c->synced_data.pending_settings_list,
           &p->node, &frame->node)) {
    zyl_h2_frame_destroy(frame);
    zyl_h2_pending_settings_destroy(c->base.alloc, p);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Queues a PING and a record holding the start time, from which the round trip can be worked out.
// If this returns an error, on_completed won't be called.
int s_connection_send_ping(zyl_http_connection* connection, const zyl_byte_cursor* optional_opaque_data,
                           zyl_http2_on_ping_complete_fn* on_completed, void* user_data) {
  zyl_h2_connection* c = Of(connection);
  if (optional_opaque_data != nullptr && optional_opaque_data->len != 8) {
    CONN_LOG(ERROR, c, "Only 8 bytes opaque data supported for PING in HTTP/2");
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  uint64_t now = 0;
  if (zyl_high_res_clock_get_ticks(&now)) {
    CONN_LOGF(ERROR, c, "Failed getting the time stamp to start PING, error %s", ErrName());
    return ZYL_OP_ERR;
  }
  auto* p = static_cast<zyl_h2_pending_ping*>(zyl_mem_calloc(c->base.alloc, 1, sizeof(zyl_h2_pending_ping)));
  if (p == nullptr) {
    return ZYL_OP_ERR;
  }
  // Without data from the caller, the eight bytes stay zero from the calloc. The record keeps its
  // own copy, so the caller's cursor needn't outlive the call.
  if (optional_opaque_data != nullptr) memcpy(p->opaque_data, optional_opaque_data->ptr, 8);
  p->started_time = now;
  p->on_completed = on_completed;
  p->user_data = user_data;
  zyl_h2_frame* frame = zyl_h2_frame_new_ping(c->base.alloc, false, p->opaque_data);
  if (frame == nullptr) {
    CONN_LOGF(ERROR, c, "Failed to create PING frame, error %s", ErrName());
    zyl_h2_pending_ping_destroy(c->base.alloc, p);
    return ZYL_OP_ERR;
  }
  if (Hand(c, "Failed to send ping, connection is closed or closing.", &c->synced_data.pending_ping_list, &p->node,
           &frame->node)) {
    zyl_h2_frame_destroy(frame);
    zyl_h2_pending_ping_destroy(c->base.alloc, p);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Copies the debug data behind the record and leaves building the frame to the channel thread,
// because the last stream id to put in it is known there, in thread_data. Failures are not
// reported to the caller.
void s_connection_send_goaway(zyl_http_connection* connection, uint32_t http2_error, bool allow_more_streams,
                              const zyl_byte_cursor* optional_debug_data) {
  zyl_h2_connection* c = Of(connection);
  const size_t debug_len = optional_debug_data != nullptr ? optional_debug_data->len : 0;
  auto* g = static_cast<zyl_h2_pending_goaway*>(zyl_mem_calloc(c->base.alloc, 1, sizeof(zyl_h2_pending_goaway) + debug_len));
  if (g == nullptr) {
    return;
  }
  g->allow_more_streams = allow_more_streams;
  g->http2_error = http2_error;
  if (debug_len > 0) {
    memcpy(g + 1, optional_debug_data->ptr, debug_len);
  }
  g->debug_data = zyl_byte_cursor_from_array(g + 1, debug_len);
  if (http2_error != 0 && allow_more_streams) {
    CONN_LOGF(DEBUG, c, "Send goaway with allow more streams on and non-zero error code %s(0x%x)",
              zyl_http2_error_code_to_str(http2_error), http2_error);
  }
  // No frame is passed, unlike for settings and pings: zyl_h2_connection_send_goaway builds it
  // when the record is taken from the list.
  if (Hand(c, "Failed to send goaway, connection is closed or closing.", &c->synced_data.pending_goaway_list,
           &g->node)) {
    zyl_mem_release(c->base.alloc, g);
  }
}

// Shared end of the two getters. It gets copies made under the lock, so the id and the code belong
// to the same GOAWAY. The outputs are left untouched when there is none.
int GetGoaway(zyl_h2_connection* c, uint32_t last, uint32_t code, const char* none, uint32_t* out_error,
              uint32_t* out_last) {
  if (last == kNoGoaway) {
    CONN_LOG(ERROR, c, none);
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  *out_error = code;
  *out_last = last;
  return ZYL_OP_SUCCESS;
}

int s_connection_get_sent_goaway(zyl_http_connection* connection, uint32_t* out_error, uint32_t* out_last) {
  zyl_h2_connection* c = Of(connection);
  zyl_h2_connection_lock(c);
  const uint32_t last = c->synced_data.goaway_sent_last_stream_id;
  const uint32_t code = c->synced_data.goaway_sent_http2_error_code;
  zyl_h2_connection_unlock(c);
  return GetGoaway(c, last, code, "No GOAWAY has been sent so far.", out_error, out_last);
}

int s_connection_get_received_goaway(zyl_http_connection* connection, uint32_t* out_error, uint32_t* out_last) {
  zyl_h2_connection* c = Of(connection);
  zyl_h2_connection_lock(c);
  const uint32_t last = c->synced_data.goaway_received_last_stream_id;
  const uint32_t code = c->synced_data.goaway_received_http2_error_code;
  zyl_h2_connection_unlock(c);
  return GetGoaway(c, last, code, "No GOAWAY has been received so far.", out_error, out_last);
}

// The source is indexed by setting id, while the output starts at 0, so id 3 is read from
// values[3] and written to out[2]. The caller's array must have room for each id in the range. The
// lock keeps a change of settings from being seen half done.
void CopySettings(zyl_h2_connection* c, const uint32_t* values, zyl_http2_setting* out) {
  zyl_h2_connection_lock(c);
  for (int id = ZYL_HTTP2_SETTINGS_BEGIN_RANGE; id < ZYL_HTTP2_SETTINGS_END_RANGE; ++id) {
    out[id - 1].id = static_cast<zyl_http2_settings_id>(id);
    out[id - 1].value = values[id];
  }
  zyl_h2_connection_unlock(c);
}

void s_connection_get_local_settings(const zyl_http_connection* connection, zyl_http2_setting* out) {
  zyl_h2_connection* c = Of(const_cast<zyl_http_connection*>(connection));
  // Only the address is formed here without the lock. The values are read inside CopySettings,
  // which takes it.
  CopySettings(c, c->synced_data.settings_self, out);
}

void s_connection_get_remote_settings(const zyl_http_connection* connection, zyl_http2_setting* out) {
  zyl_h2_connection* c = Of(const_cast<zyl_http_connection*>(connection));
  CopySettings(c, c->synced_data.settings_peer, out);
}

// The channel handler's table is nested at the front, so one object serves both the channel and
// the HTTP connection interface. The entries are positional and must stay in the order of the
// struct's fields.
zyl_http_connection_vtable s_h2_connection_vtable = {
    {zyl_h2_connection_process_read_message, s_handler_process_write_message, s_handler_increment_read_window,
     s_handler_shutdown, s_handler_initial_window_size, s_handler_message_overhead, s_handler_destroy, nullptr,
     nullptr},
    s_handler_installed,
    s_connection_make_request,
    nullptr,
    nullptr,
    s_connection_close,
    s_connection_is_open,
    s_connection_new_requests_allowed,
    s_connection_update_window,
    s_connection_change_settings,
    s_connection_send_ping,
    s_connection_send_goaway,
    s_connection_get_sent_goaway,
    s_connection_get_received_goaway,
    s_connection_get_local_settings,
    s_connection_get_remote_settings,
};

// Builds a client or server connection with one reference. The handler isn't in a channel yet, so
// nothing is sent until s_handler_installed runs. Returns null with the last error set on failure.
zyl_http_connection* s_connection_new(zyl_allocator* alloc, bool manual_window_management,
                                      const zyl_http2_connection_options* options, bool is_server, bool is_using_tls) {
  zyl_http2_connection_options none = {};
  // A zeroed local stands in for missing options. That works because the fields are read only
  // during this call and no pointer to the struct is kept.
  if (options == nullptr) options = &none;
  auto* c = static_cast<zyl_h2_connection*>(zyl_mem_calloc(alloc, 1, sizeof(zyl_h2_connection)));
  if (c == nullptr) {
    return nullptr;
  }
  c->base.vtable = &s_h2_connection_vtable;
  c->base.channel_handler.vtable = &s_h2_connection_vtable.channel_handler_vtable;
  c->base.channel_handler.alloc = alloc;
  c->base.channel_handler.impl = c;
  c->base.alloc = alloc;
  c->base.http_version = ZYL_HTTP_VERSION_2;
  // HTTP/2 gives odd stream ids to the client and even ones to the server, so the two sides can't
  // pick the same id.
  c->base.next_stream_id = is_server ? 2 : 1;
  zyl_atomic_init_int(&c->base.refcount, 1);
  c->base.stream_manual_window_management = manual_window_management;
  // One of the two pointers is set and the other stays null from the calloc. Code elsewhere tests
  // client_data to tell which side this is.
  if (is_server) {
    c->base.server_data = &c->base.client_or_server_data.server;
  } else {
    c->base.client_data = &c->base.client_or_server_data;
  }
  c->is_using_tls = is_using_tls;
  c->on_goaway_received = options->on_goaway_received;
  c->on_remote_settings_change = options->on_remote_settings_change;
  zyl_channel_task_init(&c->cross_thread_work_task, s_cross_thread_work_task, c, "HTTP/2 cross-thread work");
  zyl_channel_task_init(&c->outgoing_frames_task, s_outgoing_frames_task, c, "HTTP/2 outgoing frames");
  auto& t = c->thread_data;
  zyl_linked_list_init(&t.pending_settings_queue);
  zyl_linked_list_init(&t.pending_ping_queue);
  zyl_linked_list_init(&t.outgoing_streams_list);
  zyl_linked_list_init(&t.stalled_window_streams_list);
  zyl_linked_list_init(&t.outgoing_frames_queue);
  auto& sd = c->synced_data;
  zyl_linked_list_init(&sd.pending_stream_list);
  zyl_linked_list_init(&sd.pending_frame_list);
  zyl_linked_list_init(&sd.pending_settings_list);
  zyl_linked_list_init(&sd.pending_ping_list);
  zyl_linked_list_init(&sd.pending_goaway_list);
  // The thread-side value starts at the maximum so that the first real GOAWAY is lower. The shared
  // copies start at kNoGoaway instead, since the maximum is itself a valid id to have sent, as
  // with allow_more_streams.
  t.goaway_received_last_stream_id = ZYL_H2_STREAM_ID_MAX;
  t.goaway_sent_last_stream_id = ZYL_H2_STREAM_ID_MAX;
  sd.goaway_sent_last_stream_id = kNoGoaway;
  sd.goaway_received_last_stream_id = kNoGoaway;
  sd.is_open = true;
  // Both copies start from the protocol defaults. Code on the channel thread uses thread_data
  // without a lock, and the synced_data copy is for getters on other threads.
  memcpy(t.settings_peer, zyl_h2_settings_initial, sizeof(t.settings_peer));
  memcpy(t.settings_self, zyl_h2_settings_initial, sizeof(t.settings_self));
  memcpy(sd.settings_peer, zyl_h2_settings_initial, sizeof(sd.settings_peer));
  memcpy(sd.settings_self, zyl_h2_settings_initial, sizeof(sd.settings_self));
  // HTTP/2 starts the connection window at 65535 whatever the settings say. Only WINDOW_UPDATE
  // frames for stream 0 enlarge it.
  t.window_size_peer = 65535;
  t.window_size_self = 65535;
  int err = 0;
  if (zyl_mutex_init(&sd.lock)) {
    err = zyl_last_error();
    CONN_LOGF(ERROR, c, "Mutex init error %d (%s).", err, zyl_error_name(err));
    // Releases the memory directly instead of going to failed, because s_handler_destroy would
    // clean up a mutex that was never set up.
    zyl_mem_release(alloc, c);
    zyl_raise_error(err);
    return nullptr;
  }
  // Stream ids serve as the keys, stored as pointer values. There are no destroy callbacks, so
  // removing an entry doesn't release the stream; that is up to zyl_h2_connection_stream_complete.
  if (zyl_hash_table_init(&t.active_streams_map, alloc, 8, zyl_hash_ptr, zyl_ptr_eq, nullptr, nullptr)) {
    err = zyl_last_error();
    CONN_LOGF(ERROR, c, "Hashtable init error %d (%s).", err, zyl_error_name(err));
    goto failed;
  }
  // Maps the id of a closed stream to how it was closed, both held as plain pointer values with
  // nothing to free. A max_closed_streams of 0 means the default of 32.
  t.closed_streams = zyl_cache_new_fifo(alloc, zyl_hash_ptr, zyl_ptr_eq, nullptr, nullptr,
                                        options->max_closed_streams ? options->max_closed_streams
                                                                    : kDefaultMaxClosedStreams);
  if (t.closed_streams == nullptr) {
    err = zyl_last_error();
    CONN_LOGF(ERROR, c, "FIFO cache init error %d (%s).", err, zyl_error_name(err));
    goto failed;
  }
  {
    zyl_h2_decoder_params params = {alloc, &s_h2_decoder_vtable, c, c, is_server, false};
    c->decoder = zyl_h2_decoder_new(&params);
  }
  if (c->decoder == nullptr) {
    err = zyl_last_error();
    CONN_LOGF(ERROR, c, "Decoder init error %d (%s)", err, zyl_error_name(err));
    goto failed;
  }
  if (zyl_h2_frame_encoder_init(&c->encoder, alloc, c)) {
    err = zyl_last_error();
    CONN_LOGF(ERROR, c, "Encoder init error %d (%s)", err, zyl_error_name(err));
    goto failed;
  }
  t.init_pending_settings = NewPendingSettings(alloc, options->initial_settings_array, options->num_initial_settings,
                                               options->on_initial_settings_completed, nullptr);
  if (t.init_pending_settings == nullptr) {
    err = zyl_last_error();
    goto failed;
  }
  return &c->base;
failed:
  s_handler_destroy(&c->base.channel_handler);
  // Raised again after the clean-up, which could have changed the last error.
  zyl_raise_error(err);
  return nullptr;
}

}  // namespace

void zyl_h2_pending_settings_destroy(struct zyl_allocator* alloc, struct zyl_h2_pending_settings* pending) {
  if (pending != nullptr) zyl_mem_release(alloc, pending);
}

void zyl_h2_pending_ping_destroy(struct zyl_allocator* alloc, struct zyl_h2_pending_ping* pending) {
  if (pending != nullptr) zyl_mem_release(alloc, pending);
}

int zyl_h2_connection_lock(struct zyl_h2_connection* connection) {
  return zyl_mutex_lock(&connection->synced_data.lock);
}

int zyl_h2_connection_unlock(struct zyl_h2_connection* connection) {
  return zyl_mutex_unlock(&connection->synced_data.lock);
}

// Callers set is_cross_thread_work_task_scheduled under the lock first and call this after
// unlocking. The connection must already be installed, as channel_slot is used.
void zyl_h2_connection_schedule_cross_thread_work(struct zyl_h2_connection* connection) {
  CONN_LOG(TRACE, connection, "Scheduling cross-thread work task");
  zyl_channel_schedule_task_now(connection->base.channel_slot->channel, &connection->cross_thread_work_task);
}

// Publishes the channel thread's settings to the copy that other threads read. To be called on the
// channel thread, without the lock, after thread_data has changed.
void zyl_h2_connection_copy_settings_to_synced(struct zyl_h2_connection* connection) {
  zyl_h2_connection_lock(connection);
  memcpy(connection->synced_data.settings_peer, connection->thread_data.settings_peer,
         sizeof(connection->synced_data.settings_peer));
  memcpy(connection->synced_data.settings_self, connection->thread_data.settings_self,
         sizeof(connection->synced_data.settings_self));
  zyl_h2_connection_unlock(connection);
}

struct zyl_http_connection* zyl_http_connection_new_http2_client(struct zyl_allocator* allocator,
                                                                 bool manual_window_management,
                                                                 const struct zyl_http2_connection_options* options,
                                                                 bool is_using_tls) {
  return s_connection_new(allocator, manual_window_management, options, false, is_using_tls);
}

struct zyl_http_connection* zyl_http_connection_new_http2_server(struct zyl_allocator* allocator,
                                                                 bool manual_window_management,
                                                                 const struct zyl_http2_connection_options* options,
                                                                 bool is_using_tls) {
  return s_connection_new(allocator, manual_window_management, options, true, is_using_tls);
}

// Takes over the frame and links it into the writer's queue without starting the writer, so
// callers follow up with zyl_h2_try_write_outgoing_frames. It uses thread_data without a lock and
// belongs on the channel thread.
void zyl_h2_connection_enqueue_outgoing_frame(struct zyl_h2_connection* connection, struct zyl_h2_frame* frame) {
  auto& t = connection->thread_data;
  if (frame->high_priority) {
    // Behind the frame being encoded and earlier high-priority frames.
    for (zyl_linked_list_node* n = zyl_linked_list_begin(&t.outgoing_frames_queue);
         n != zyl_linked_list_end(&t.outgoing_frames_queue); n = zyl_linked_list_next(n)) {
      zyl_h2_frame* queued = FrameOfNode(n);
      // Say the queue holds a half-encoded normal frame, a high-priority one and a normal one. A
      // new high-priority frame passes the first two and goes in front of the third. If no such
      // place exists, it goes to the end.
      if (queued != t.current_outgoing_frame && !queued->high_priority) {
        zyl_linked_list_insert_before(n, &frame->node);
        return;
      }
    }
  }
  zyl_linked_list_push_back(&t.outgoing_frames_queue, &frame->node);
}

// Starts the writer if it is idle and does nothing if it is running, since a running writer will
// come to the new frames by itself. The first round runs inside this call, so the connection may
// already be shutting down when it returns.
void zyl_h2_try_write_outgoing_frames(struct zyl_h2_connection* connection) {
  if (connection->thread_data.is_outgoing_frames_task_active) {
    return;
  }
  connection->thread_data.is_outgoing_frames_task_active = true;
  s_write_outgoing_frames(connection, true);
}

// Handles any failure that makes further writing impossible. Runs on the channel thread without
// the lock held, because MarkClosed takes it.
void zyl_h2_connection_shutdown_due_to_write_err(struct zyl_h2_connection* connection, int error_code) {
  // The channel is already shutting down and is waiting for this handler. The GOAWAY can no longer
  // be written, so the shutdown is finished now; otherwise the channel would go on waiting.
  if (connection->thread_data.channel_shutdown_waiting_for_goaway_to_be_written) {
    s_finish_shutdown(connection);
    return;
  }
  // Stops later rounds from encoding more frames behind the failed one, and lets
  // s_handler_shutdown finish without waiting for the writer.
  connection->thread_data.is_writing_stopped = true;
  MarkClosed(connection, ZYL_ERROR_HTTP_CONNECTION_CLOSED);
  CONN_LOGF(INFO, connection, "Shutting down connection with error code %d (%s).", error_code,
            zyl_error_name(error_code));
  zyl_channel_shutdown(connection->base.channel_slot->channel, error_code);
}

// Ends a stream for the user: unlinks it, closes its API state, runs on_complete and drops a
// reference. The caller must have removed it from active_streams_map and must not use it
// afterwards unless it holds a reference of its own. The lock must not be held, as the callback
// may call into the connection.
void zyl_h2_connection_stream_complete(struct zyl_h2_connection* connection, struct zyl_h2_stream* stream,
                                       int error_code) {
  (void)connection;
  // A stream sits on one list at most through this node. Null pointers mean it is on none, so code
  // that pops a stream has to clear them.
  if (stream->node.next != nullptr) {
    zyl_linked_list_remove(&stream->node);
    stream->node.next = stream->node.prev = nullptr;
  }
  zyl_h2_stream_complete_api_state(stream);
  if (stream->base.on_complete != nullptr) {
    stream->base.on_complete(&stream->base, error_code, stream->base.user_data);
  }
  zyl_http_stream_release(&stream->base);
}

// Closes an active stream in a fixed order: out of the map, completed, then its id remembered in
// closed_streams. That way a frame arriving late can still be told from one for an unknown stream.
int zyl_h2_connection_on_stream_closed(struct zyl_h2_connection* connection, struct zyl_h2_stream* stream,
                                       enum zyl_h2_stream_closed_when closed_when, int error_code) {
  zyl_h2_stream* s = stream;
  // Copied now, because the id is needed for the cache after the stream may have been freed.
  const uint32_t id = s->base.id;
  if (error_code) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_STREAM, "id=%u connection=%p state=%s: Stream completed with error %d (%s).", id,
                   static_cast<void*>(connection), zyl_h2_stream_state_to_str(s->thread_data.state), error_code,
                   zyl_error_name(error_code));
  } else if (s->base.client_data != nullptr) {
    const int status = s->base.client_data->response_status;
    ZYL_LOGF_DEBUG(ZYL_LS_HTTP_STREAM, "id=%u connection=%p state=%s: Client stream complete, response status %d (%s)",
                   id, static_cast<void*>(connection), zyl_h2_stream_state_to_str(s->thread_data.state), status,
                   zyl_http_status_text(status));
  } else {
    ZYL_LOGF_DEBUG(ZYL_LS_HTTP_STREAM, "id=%u connection=%p state=%s: Server stream complete", id,
                   static_cast<void*>(connection), zyl_h2_stream_state_to_str(s->thread_data.state));
  }
  zyl_hash_table_remove(&connection->thread_data.active_streams_map, reinterpret_cast<void*>(static_cast<uintptr_t>(id)),
                        nullptr, nullptr);
  zyl_h2_connection_stream_complete(connection, s, error_code);
  if (zyl_cache_put(connection->thread_data.closed_streams, reinterpret_cast<void*>(static_cast<uintptr_t>(id)),
                    reinterpret_cast<void*>(static_cast<uintptr_t>(closed_when)))) {
    CONN_LOG(ERROR, connection, "Failed inserting ID into cache of recently closed streams");
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// For a stream id that has no stream object. Only the frame and the cache entry are needed, so the
// map is not touched. The caller has to start the writer.
int zyl_h2_connection_send_rst_and_close_reserved_stream(struct zyl_h2_connection* connection, uint32_t stream_id,
                                                         uint32_t h2_error_code) {
  zyl_h2_frame* frame = zyl_h2_frame_new_rst_stream(connection->base.alloc, stream_id, h2_error_code);
  if (frame == nullptr) {
    CONN_LOGF(ERROR, connection, "Error creating RST_STREAM frame, %s", ErrName());
    return ZYL_OP_ERR;
  }
  zyl_h2_connection_enqueue_outgoing_frame(connection, frame);
  if (zyl_cache_put(connection->thread_data.closed_streams, reinterpret_cast<void*>(static_cast<uintptr_t>(stream_id)),
                    reinterpret_cast<void*>(static_cast<uintptr_t>(ZYL_H2_STREAM_CLOSED_WHEN_RST_STREAM_SENT)))) {
    CONN_LOG(ERROR, connection, "Failed inserting ID into cache of recently closed streams");
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Builds and queues a GOAWAY and records it as sent. The caller starts the writer afterwards. Runs
// on the channel thread without the lock, which is taken below.
void zyl_h2_connection_send_goaway(struct zyl_h2_connection* connection, uint32_t h2_error_code,
                                   bool allow_more_streams, const struct zyl_byte_cursor* optional_debug_data) {
  zyl_h2_connection* c = connection;
  auto& t = c->thread_data;
  uint32_t last = ZYL_H2_STREAM_ID_MAX;
  if (!allow_more_streams) {
    // The last stream id may go down from one GOAWAY to the next but not up. If 5 was sent and the
    // peer has since opened 9, the new frame says 5 again. With nothing sent and 9 the latest, it
    // says 9.
    last = t.goaway_sent_last_stream_id < t.latest_peer_initiated_stream_id ? t.goaway_sent_last_stream_id
                                                                            : t.latest_peer_initiated_stream_id;
  }
  // Can be true only with allow_more_streams, where last is the maximum. After a GOAWAY with a
  // lower id, telling the peer that more streams are welcome would contradict it, so the call is
  // dropped.
  if (t.goaway_sent_last_stream_id < last) {
    ZYL_LOGF_DEBUG(kLs, "id=%p: %s", static_cast<void*>(c),
                   "GOAWAY frame with lower last stream id has been sent, ignoring sending graceful shutdown warning.");
    return;
  }
  zyl_byte_cursor debug = optional_debug_data != nullptr ? *optional_debug_data : zyl_byte_cursor{};
  zyl_h2_frame* frame = zyl_h2_frame_new_goaway(c->base.alloc, last, h2_error_code, debug);
  if (frame == nullptr) {
    CONN_LOGF(ERROR, c, "Error creating GOAWAY frame, %s", ErrName());
    zyl_h2_connection_shutdown_due_to_write_err(c, zyl_last_error());
    return;
  }
  t.goaway_sent_last_stream_id = last;
  zyl_h2_connection_lock(c);
  // The shared copy is what s_connection_get_sent_goaway reads. It changes when the frame is
  // queued, which may be before the bytes have left.
  c->synced_data.goaway_sent_last_stream_id = last;
  c->synced_data.goaway_sent_http2_error_code = h2_error_code;
  zyl_h2_connection_unlock(c);
  zyl_h2_connection_enqueue_outgoing_frame(c, frame);
}
