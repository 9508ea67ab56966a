// The read side of the HTTP/2 connection: received messages, matching frames
// to streams, connection-level flow control, SETTINGS, PING, GOAWAY and
// WINDOW_UPDATE.
#include <string.h>

#include "zyl/http/private/h2_connection.h"
#include "zyl/io/channel.h"

namespace {

constexpr auto kLs = ZYL_LS_HTTP_CONNECTION;

// The level is pasted into the macro name, so it has to be a literal word such as ERROR. At least
// one argument must follow fmt, which is why CONN_LOG passes fixed text through "%s"; a percent
// sign in that text is then printed as it stands.
#define CONN_LOGF(level, c, fmt, ...) ZYL_LOGF_##level(kLs, "id=%p: " fmt, static_cast<void*>(c), __VA_ARGS__)
#define CONN_LOG(level, c, text) CONN_LOGF(level, c, "%s", text)

const char* ErrName() { return zyl_error_name(zyl_last_error()); }
zyl_h2_connection* Of(void* ud) { return static_cast<zyl_h2_connection*>(ud); }
// Stores the stream ID in the pointer value itself, so ID 5 becomes the address 5 and no key needs
// allocating. The result must never be dereferenced.
void* Key(uint32_t id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }
zyl_h2err H2(zyl_http2_error_code code) { return zyl_h2err_from_h2_code(code); }

// Decides what happens to a frame from its stream ID, with three outcomes. Success with a stream
// in *out means deliver it, success with null means drop the frame quietly, and a failure is a
// connection error that ends in GOAWAY and shutdown. Callers therefore have to test both the
// result and the pointer.
zyl_h2err s_get_active_stream_for_incoming_frame(zyl_h2_connection* c, uint32_t id, zyl_h2_frame_type type,
                                                 zyl_h2_stream** out) {
  *out = nullptr;
  auto& t = c->thread_data;
  zyl_hash_element* elem = nullptr;
  // Active streams are looked up first, so a stream still in the map keeps receiving frames even
  // after a GOAWAY was sent.
  zyl_hash_table_find(&t.active_streams_map, Key(id), &elem);
  if (elem != nullptr) {
    *out = static_cast<zyl_h2_stream*>(elem->value);
    return ZYL_H2ERR_SUCCESS;
  }
  const char* name = zyl_h2_frame_type_to_str(type);
  // Client-initiated streams have odd IDs in HTTP/2, so this holds only on a client connection. It
  // picks which counter tells an unopened stream from a closed one.
  const bool ours = c->base.client_data != nullptr && (id % 2) == 1;
  if (ours) {
    // IDs from next_stream_id upwards have not been used yet. With next_stream_id at 5, a frame on
    // stream 3 goes on to the closed-stream checks, while one on stream 5 is a protocol error.
    if (id >= c->base.next_stream_id) {
      CONN_LOGF(ERROR, c, "Illegal to receive %s frame on stream id=%u state=IDLE", name, id);
      return H2(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
    }
  } else {
    if (id > t.latest_peer_initiated_stream_id) {
      CONN_LOGF(ERROR, c, "Illegal to receive %s frame on stream id=%u state=IDLE", name, id);
      return H2(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
    }
    // The peer may have opened streams above our announced limit before it saw our GOAWAY, so
    // their frames are dropped rather than treated as errors.
    if (id > t.goaway_sent_last_stream_id) {
      CONN_LOGF(TRACE, c, "Ignoring %s frame on stream id=%u because GOAWAY sent with last-stream-id=%u", name, id,
                t.goaway_sent_last_stream_id);
      return ZYL_H2ERR_SUCCESS;
    }
  }
  // From here on the ID was used or skipped earlier and is no longer active. The cache holds the
  // way it closed, stored directly in the pointer value.
  void* value = nullptr;
  if (zyl_cache_find(t.closed_streams, Key(id), &value)) {
    return zyl_h2err_from_last_error();
  }
  const auto closed = static_cast<zyl_h2_stream_closed_when>(reinterpret_cast<uintptr_t>(value));
  // HTTP/2 allows PRIORITY on a closed stream, so it is accepted before the reason for closing
  // matters.
  if (type == ZYL_H2_FRAME_T_PRIORITY) {
    return ZYL_H2ERR_SUCCESS;
  }
  switch (closed) {
    case ZYL_H2_STREAM_CLOSED_UNKNOWN:
      CONN_LOGF(ERROR, c,
                "Illegal to receive %s frame on stream id=%u, no memory of closed stream (ID skipped, or removed from "
                "cache)",
                name, id);
      return H2(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
    // Only the stream is at fault here: the peer gets a RST_STREAM with STREAM_CLOSED, and success
    // with a null stream keeps the connection running.
    case ZYL_H2_STREAM_CLOSED_WHEN_RST_STREAM_RECEIVED: {
      CONN_LOGF(ERROR, c, "Illegal to receive %s frame on stream id=%u after RST_STREAM has been received", name, id);
      zyl_h2_frame* rst = zyl_h2_frame_new_rst_stream(c->base.alloc, id, ZYL_HTTP2_ERR_STREAM_CLOSED);
      if (rst == nullptr) {
        CONN_LOGF(ERROR, c, "Error creating RST_STREAM frame, %s", ErrName());
        return zyl_h2err_from_last_error();
      }
      zyl_h2_connection_enqueue_outgoing_frame(c, rst);
      return ZYL_H2ERR_SUCCESS;
    }
    // The peer may have sent this frame before our RST_STREAM reached it, so it is no error.
    case ZYL_H2_STREAM_CLOSED_WHEN_RST_STREAM_SENT:
      CONN_LOGF(TRACE, c, "Ignoring %s frame on stream id=%u because RST_STREAM was recently sent.", name, id);
      return ZYL_H2ERR_SUCCESS;
    case ZYL_H2_STREAM_CLOSED_WHEN_BOTH_SIDES_END_STREAM:
      // These two types can still be in flight when both sides have finished. Any other type
      // breaks the peer's own END_STREAM and fails the whole connection.
      if (type == ZYL_H2_FRAME_T_WINDOW_UPDATE || type == ZYL_H2_FRAME_T_RST_STREAM) {
        CONN_LOGF(TRACE, c, "Ignoring %s frame on stream id=%u because END_STREAM flag was recently sent.", name, id);
        return ZYL_H2ERR_SUCCESS;
      }
      CONN_LOGF(ERROR, c, "Illegal to receive %s frame on stream id=%u after END_STREAM has been received.", name, id);
      return H2(ZYL_HTTP2_ERR_STREAM_CLOSED);
    default:
      CONN_LOGF(ERROR, c, "Invalid state fo cached closed stream, stream id=%u", id);
      return zyl_h2err_from_zyl_code(ZYL_ERROR_INVALID_STATE);
  }
}

// Header blocks are handled on client connections only; a server connection fails with
// UNIMPLEMENTED before any stream is looked up.
zyl_h2err s_decoder_on_headers_begin(uint32_t id, void* ud) {
  zyl_h2_connection* c = Of(ud);
  if (c->base.server_data != nullptr) {
    return zyl_h2err_from_zyl_code(ZYL_ERROR_UNIMPLEMENTED);
  }
  zyl_h2_stream* s = nullptr;
  zyl_h2err err = s_get_active_stream_for_incoming_frame(c, id, ZYL_H2_FRAME_T_HEADERS, &s);
  if (zyl_h2err_failed(err) || s == nullptr) return err;
  return zyl_h2_stream_on_decoder_headers_begin(s);
}

// The stream is looked up again for each header field instead of being remembered from the start
// of the block. If it leaves the active map midway, the remaining fields follow the closed-stream
// rules and no stale pointer is used.
zyl_h2err s_decoder_on_headers_i(uint32_t id, const zyl_http_header* header, zyl_http_header_name name,
                                 zyl_http_header_block block, void* ud) {
  zyl_h2_stream* s = nullptr;
  zyl_h2err err = s_get_active_stream_for_incoming_frame(Of(ud), id, ZYL_H2_FRAME_T_HEADERS, &s);
  if (zyl_h2err_failed(err) || s == nullptr) return err;
  return zyl_h2_stream_on_decoder_headers_i(s, header, name, block);
}

zyl_h2err s_decoder_on_headers_end(uint32_t id, bool malformed, zyl_http_header_block block, void* ud) {
  zyl_h2_stream* s = nullptr;
  zyl_h2err err = s_get_active_stream_for_incoming_frame(Of(ud), id, ZYL_H2_FRAME_T_HEADERS, &s);
  if (zyl_h2err_failed(err) || s == nullptr) return err;
  return zyl_h2_stream_on_decoder_headers_end(s, malformed, block);
}

zyl_h2err s_decoder_on_push_promise(uint32_t id, uint32_t promised, void* ud) {
  zyl_h2_connection* c = Of(ud);
  auto& t = c->thread_data;
  // Promised IDs must strictly increase. After stream 4, a promise of 4 or 2 is refused and 6 is
  // accepted.
  if (promised <= t.latest_peer_initiated_stream_id) {
    CONN_LOGF(ERROR, c, "Newly promised stream ID %u must be higher than previously established ID %u", promised,
              t.latest_peer_initiated_stream_id);
    return H2(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  // Recorded before the parent stream is looked up, so the promised ID counts as established even
  // if the promise itself is then dropped. Later frames on it are not mistaken for frames on an
  // idle stream.
  t.latest_peer_initiated_stream_id = promised;
  zyl_h2_stream* s = nullptr;
  zyl_h2err err = s_get_active_stream_for_incoming_frame(c, id, ZYL_H2_FRAME_T_PUSH_PROMISE, &s);
  if (zyl_h2err_failed(err) || s == nullptr) return err;
  return zyl_h2_stream_on_decoder_push_promise(s, promised);
}

// Charges the payload to the connection window, passes the start of the frame to its stream, then
// gives the window back if that is automatic. With a window of 65535 and a payload of 16384, it
// falls to 49151 and returns to 65535 once the WINDOW_UPDATE is queued.
zyl_h2err s_decoder_on_data_begin(uint32_t id, uint32_t payload_len, bool end_stream, void* ud) {
  zyl_h2_connection* c = Of(ud);
  auto& t = c->thread_data;
  // Checked before the subtraction, because the window is unsigned and would wrap to a huge value.
  if (payload_len > t.window_size_self) {
    zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    CONN_LOGF(ERROR, c, "DATA length %u exceeds flow-control window %zu", payload_len, t.window_size_self);
    return H2(ZYL_HTTP2_ERR_FLOW_CONTROL_ERROR);
  }
  // The connection window covers DATA on all streams, so the charge comes before the lookup and
  // also applies when the frame is dropped.
  t.window_size_self -= payload_len;
  zyl_h2_stream* s = nullptr;
  zyl_h2err err = s_get_active_stream_for_incoming_frame(c, id, ZYL_H2_FRAME_T_DATA, &s);
  if (zyl_h2err_failed(err)) return err;
  if (s != nullptr) {
    err = zyl_h2_stream_on_decoder_data_begin(s, payload_len, end_stream);
    if (zyl_h2err_failed(err)) return err;
  }
  // Runs for dropped frames too; otherwise each of them would shrink the connection window for
  // good. Empty payloads are left out because a WINDOW_UPDATE with an increment of 0 is a protocol
  // error.
  if (!c->base.stream_manual_window_management && payload_len > 0) {
    // Stream ID 0 addresses the connection as a whole, not a single stream.
    zyl_h2_frame* frame = zyl_h2_frame_new_window_update(c->base.alloc, 0, payload_len);
    if (frame == nullptr) {
      CONN_LOGF(ERROR, c, "WINDOW_UPDATE frame on connection failed to be sent, error %s", ErrName());
      return zyl_h2err_from_last_error();
    }
    zyl_h2_connection_enqueue_outgoing_frame(c, frame);
    // Raised only after the frame is queued, so the local count never grants more than the peer is
    // going to be told.
    t.window_size_self += payload_len;
  }
  return ZYL_H2ERR_SUCCESS;
}

zyl_h2err s_decoder_on_data_i(uint32_t id, zyl_byte_cursor data, void* ud) {
  zyl_h2_stream* s = nullptr;
  zyl_h2err err = s_get_active_stream_for_incoming_frame(Of(ud), id, ZYL_H2_FRAME_T_DATA, &s);
  if (zyl_h2err_failed(err) || s == nullptr) return err;
  return zyl_h2_stream_on_decoder_data_i(s, data);
}

// Reads the active map directly instead of using the shared lookup. A stream that is already gone
// then counts as success, where the closed-stream rules could turn it into a connection error.
zyl_h2err s_decoder_on_end_stream(uint32_t id, void* ud) {
  zyl_h2_connection* c = Of(ud);
  zyl_hash_element* elem = nullptr;
  zyl_hash_table_find(&c->thread_data.active_streams_map, Key(id), &elem);
  if (elem == nullptr) return ZYL_H2ERR_SUCCESS;
  return zyl_h2_stream_on_decoder_end_stream(static_cast<zyl_h2_stream*>(elem->value));
}

zyl_h2err s_decoder_on_rst_stream(uint32_t id, uint32_t code, void* ud) {
  zyl_h2_stream* s = nullptr;
  zyl_h2err err = s_get_active_stream_for_incoming_frame(Of(ud), id, ZYL_H2_FRAME_T_RST_STREAM, &s);
  if (zyl_h2err_failed(err) || s == nullptr) return err;
  return zyl_h2_stream_on_decoder_rst_stream(s, code);
}

// A stalled stream whose window reopened goes back to sending.
void ResumeIfStalled(zyl_h2_connection* c, zyl_h2_stream* s) {
  auto& t = c->thread_data;
  // The stalled list is searched because the stream may not be in it, for example when it has
  // nothing waiting to be sent. In that case nothing is moved. The cost grows with the number of
  // stalled streams.
  for (zyl_linked_list_node* n = zyl_linked_list_begin(&t.stalled_window_streams_list);
       n != zyl_linked_list_end(&t.stalled_window_streams_list); n = zyl_linked_list_next(n)) {
    if (n == &s->node) {
      ZYL_LOGF_DEBUG(ZYL_LS_HTTP_STREAM,
                     "id=%u connection=%p state=%s: Peer stream's flow-control window is resumed from 0 or negative to "
                     "%u Stream will resume sending data.",
                     s->base.id, static_cast<void*>(c), zyl_h2_stream_state_to_str(s->thread_data.state),
                     static_cast<uint32_t>(s->thread_data.window_size_peer));
      // A node can be linked into one list at a time, so it is removed before it is appended. The
      // loop must stop here as well, since the node's next pointer now belongs to the outgoing
      // list.
      zyl_linked_list_remove(&s->node);
      zyl_linked_list_push_back(&t.outgoing_streams_list, &s->node);
      return;
    }
  }
}

// Stream ID 0 grows the connection's sending window; any other ID grows that stream's window and
// may put the stream back among the senders. The checks below for a zero increment and for the
// maximum cover the connection window only, while a stream's increment is passed to the stream.
zyl_h2err s_decoder_on_window_update(uint32_t id, uint32_t increment, void* ud) {
  zyl_h2_connection* c = Of(ud);
  auto& t = c->thread_data;
  if (id != 0) {
    zyl_h2_stream* s = nullptr;
    zyl_h2err err = s_get_active_stream_for_incoming_frame(c, id, ZYL_H2_FRAME_T_WINDOW_UPDATE, &s);
    if (zyl_h2err_failed(err) || s == nullptr) return err;
    bool resumed = false;
    err = zyl_h2_stream_on_decoder_window_update(s, increment, &resumed);
    if (zyl_h2err_failed(err)) return err;
    if (resumed) ResumeIfStalled(c, s);
    return ZYL_H2ERR_SUCCESS;
  }
  if (increment == 0) {
    CONN_LOG(ERROR, c, "Window update frame with 0 increment size");
    return H2(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  // Tested before the addition, so a refused update leaves the window unchanged. If the window is
  // 10 below the maximum, an increment of 10 is accepted and 11 is refused.
  if (t.window_size_peer + increment > ZYL_H2_WINDOW_UPDATE_MAX) {
    CONN_LOG(ERROR, c, "Window update frame causes the connection flow-control window exceeding the maximum size");
    return H2(ZYL_HTTP2_ERR_FLOW_CONTROL_ERROR);
  }
  // This branch only logs. Sending picks up again through the write attempt at the end of
  // zyl_h2_connection_process_read_message.
  if (t.window_size_peer <= ZYL_H2_MIN_WINDOW_SIZE) {
    CONN_LOGF(DEBUG, c,
              "Peer connection's flow-control window is resumed from too small to %u. Connection will resume sending "
              "DATA.",
              increment);
  }
  t.window_size_peer += increment;
  return ZYL_H2ERR_SUCCESS;
}

// The ACK carries the same eight bytes back, which lets the peer match it to its PING.
zyl_h2err s_decoder_on_ping(uint8_t data[8], void* ud) {
  zyl_h2_connection* c = Of(ud);
  zyl_h2_frame* ack = zyl_h2_frame_new_ping(c->base.alloc, true, data);
  if (ack == nullptr) {
    CONN_LOGF(ERROR, c, "Ping ACK frame failed to be sent, error %s", ErrName());
    return zyl_h2err_from_last_error();
  }
  zyl_h2_connection_enqueue_outgoing_frame(c, ack);
  return ZYL_H2ERR_SUCCESS;
}

// ACKs are matched to our own PINGs in the order of the queue, so the oldest pending one is taken
// and its bytes must agree. An ACK with nothing pending is a protocol error.
zyl_h2err s_decoder_on_ping_ack(uint8_t data[8], void* ud) {
  zyl_h2_connection* c = Of(ud);
  auto& t = c->thread_data;
  if (zyl_linked_list_empty(&t.pending_ping_queue)) {
    CONN_LOG(ERROR, c, "Received extraneous PING ACK.");
    return H2(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  // Once popped, the entry belongs to this function, and each path below has to destroy it exactly
  // once.
  auto* p = ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&t.pending_ping_queue), zyl_h2_pending_ping, node);
  zyl_h2err err = ZYL_H2ERR_SUCCESS;
  uint64_t now = 0;
  if (memcmp(p->opaque_data, data, 8) != 0) {
    CONN_LOG(ERROR, c, "Received PING ACK with mismatched opaque-data.");
    err = H2(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  } else if (zyl_high_res_clock_get_ticks(&now)) {
    CONN_LOGF(ERROR, c, "Failed getting the time stamp when PING ACK received, error %s", ErrName());
    err = zyl_h2err_from_last_error();
  } else if (now < p->started_time) {
    // A clock reading earlier than the start would make the unsigned subtraction below wrap into
    // an enormous round trip time.
    zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    CONN_LOGF(ERROR, c, "Overflow from time stamp when PING ACK received, error %s", ErrName());
    err = zyl_h2err_from_last_error();
  }
  if (zyl_h2err_failed(err)) {
    // The callback hears of the failure with a round trip time of 0. It runs before the entry is
    // destroyed because the callback and its user data are stored there.
    if (p->on_completed) p->on_completed(&c->base, 0, err.zyl_code, p->user_data);
    zyl_h2_pending_ping_destroy(c->base.alloc, p);
    return err;
  }
  // Measured in nanoseconds, as the division for the log shows: 2500000 is printed as 2.5 ms. The
  // callback gets the undivided value.
  const uint64_t rtt = now - p->started_time;
  CONN_LOGF(TRACE, c, "Round trip time is %lf ms, approximately", static_cast<double>(rtt) / 1000000);
  if (p->on_completed) p->on_completed(&c->base, rtt, 0, p->user_data);
  zyl_h2_pending_ping_destroy(c->base.alloc, p);
  return ZYL_H2ERR_SUCCESS;
}

// Applies a change of SETTINGS_INITIAL_WINDOW_SIZE to every active stream.
bool ChangeStreamWindows(zyl_h2_connection* c, int32_t delta, bool self) {
  // Stops at the first stream that cannot take the change and returns false. Streams already
  // visited keep their new window, so callers treat false as fatal to the connection.
  for (zyl_hash_iter it = zyl_hash_iter_begin(&c->thread_data.active_streams_map); !zyl_hash_iter_done(&it);
       zyl_hash_iter_next(&it)) {
    auto* s = static_cast<zyl_h2_stream*>(it.element.value);
    // Read before the change, so that the test below can tell whether the window rose past the
    // minimum.
    const int32_t before = s->thread_data.window_size_peer;
    if (zyl_h2err_failed(zyl_h2_stream_window_size_change(s, delta, self))) {
      return false;
    }
    // Only the peer's window limits our sending, so a change to our own setting never resumes a
    // stream. A stream that was above the minimum already is not looked for either.
    if (!self && before <= ZYL_H2_MIN_WINDOW_SIZE && s->thread_data.window_size_peer > ZYL_H2_MIN_WINDOW_SIZE) {
      ResumeIfStalled(c, s);
    }
  }
  return true;
}

// Queues the ACK, applies each setting that differs from the stored value, then reports just those
// to the user. If the ACK cannot be created, no setting is touched.
zyl_h2err s_decoder_on_settings(const zyl_http2_setting* settings, size_t count, void* ud) {
  zyl_h2_connection* c = Of(ud);
  auto& t = c->thread_data;
  CONN_LOG(TRACE, c, "Setting frame processing ends");
  zyl_h2_frame* ack = zyl_h2_frame_new_settings(c->base.alloc, nullptr, 0, true);
  if (ack == nullptr) {
    CONN_LOGF(ERROR, c, "Settings ACK frame failed to be sent, error %s", ErrName());
    return zyl_h2err_from_last_error();
  }
  zyl_h2_connection_enqueue_outgoing_frame(c, ack);
  zyl_http2_setting* changed = nullptr;
  if (count > 0) {
    // Sized for the case where every entry differs; num_changed counts the slots really filled. An
    // empty SETTINGS frame skips the allocation and still reaches the callback, with a count of 0.
    changed = static_cast<zyl_http2_setting*>(zyl_mem_calloc(c->base.alloc, count, sizeof(zyl_http2_setting)));
    if (changed == nullptr) return zyl_h2err_from_last_error();
  }
  size_t num_changed = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t id = settings[i].id;
    const uint32_t value = settings[i].value;
    // Entries are applied in order against the current value. A repeat of the same value is
    // skipped, while a second, different value is applied on top of the first and reported
    // separately.
    if (t.settings_peer[id] == value) continue;
    switch (id) {
      case ZYL_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE: {
        // Streams are adjusted by the difference, since part of their window may be used up. Going
        // from 65535 to 16384 gives -49151, which can push a stream's window below zero. The
        // 64-bit subtraction keeps the sign that unsigned arithmetic would lose.
        const int32_t delta = static_cast<int32_t>(static_cast<int64_t>(value) - t.settings_peer[id]);
        if (!ChangeStreamWindows(c, delta, false)) {
          CONN_LOG(ERROR, c,
                   "Connection error, change to SETTINGS_INITIAL_WINDOW_SIZE caused a stream's flow-control window to "
                   "exceed the maximum size");
          zyl_mem_release(c->base.alloc, changed);
          return H2(ZYL_HTTP2_ERR_FLOW_CONTROL_ERROR);
        }
        break;
      }
      case ZYL_HTTP2_SETTINGS_MAX_FRAME_SIZE:
        zyl_h2_frame_encoder_set_setting_max_frame_size(&c->encoder, value);
        break;
      case ZYL_HTTP2_SETTINGS_HEADER_TABLE_SIZE:
        zyl_h2_frame_encoder_set_setting_header_table_size(&c->encoder, value);
        break;
      default:
        break;
    }
    // Stored after the switch because the window delta needs the old value.
    t.settings_peer[id] = value;
    changed[num_changed++] = settings[i];
  }
  if (c->on_remote_settings_change) {
    // The array is released soon after this call, so a callback that wants to keep the settings
    // has to copy them.
    c->on_remote_settings_change(&c->base, changed, num_changed, c->base.user_data);
  }
  zyl_h2_connection_copy_settings_to_synced(c);
  zyl_mem_release(c->base.alloc, changed);
  return ZYL_H2ERR_SUCCESS;
}

// Our own settings take effect here, not when they are sent, because until the ACK arrives the
// peer may still be acting on the old values. ACKs carry no identifier, so each one settles the
// oldest pending SETTINGS.
zyl_h2err s_decoder_on_settings_ack(void* ud) {
  zyl_h2_connection* c = Of(ud);
  auto& t = c->thread_data;
  if (zyl_linked_list_empty(&t.pending_settings_queue)) {
    CONN_LOG(ERROR, c, "Received a malicious extra SETTINGS acknowledgment");
    return H2(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  auto* p = ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&t.pending_settings_queue), zyl_h2_pending_settings, node);
  for (size_t i = 0; i < p->num_settings; ++i) {
    const uint32_t id = p->settings_array[i].id;
    const uint32_t value = p->settings_array[i].value;
    // The range test must come first because id indexes settings_self. The end of the range is
    // exclusive.
    if (id < ZYL_HTTP2_SETTINGS_BEGIN_RANGE || id >= ZYL_HTTP2_SETTINGS_END_RANGE || t.settings_self[id] == value) {
      continue;
    }
    switch (id) {
      case ZYL_HTTP2_SETTINGS_HEADER_TABLE_SIZE:
        zyl_h2_decoder_set_setting_header_table_size(c->decoder, value);
        break;
      case ZYL_HTTP2_SETTINGS_ENABLE_PUSH:
        zyl_h2_decoder_set_setting_enable_push(c->decoder, value);
        break;
      case ZYL_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE: {
        const int32_t delta = static_cast<int32_t>(static_cast<int64_t>(value) - t.settings_self[id]);
        // Passing true changes the windows for data we receive; the peer's SETTINGS change the
        // ones for data we send.
        if (!ChangeStreamWindows(c, delta, true)) {
          CONN_LOG(ERROR, c,
                   "Connection error, change to SETTINGS_INITIAL_WINDOW_SIZE from internal caused a stream's "
                   "flow-control window to exceed the maximum size");
          zyl_h2err err = H2(ZYL_HTTP2_ERR_FLOW_CONTROL_ERROR);
          // This early exit reports the failure and destroys the popped entry itself, since the
          // code after the loop is not reached.
          if (p->on_completed) p->on_completed(&c->base, err.zyl_code, p->user_data);
          zyl_h2_pending_settings_destroy(c->base.alloc, p);
          return err;
        }
        break;
      }
      case ZYL_HTTP2_SETTINGS_MAX_FRAME_SIZE:
        zyl_h2_decoder_set_setting_max_frame_size(c->decoder, value);
        break;
      case ZYL_HTTP2_SETTINGS_MAX_HEADER_LIST_SIZE:
        // The decoder bounds a header block (a peer could otherwise grow it
        // without end); once acknowledged, the bound is the one we announced.
        zyl_h2_decoder_set_setting_max_header_list_size(c->decoder, value);
        break;
      default:
        break;
    }
    t.settings_self[id] = value;
  }
  // Copied before the callback, so that a getter called from it or after it
  // sees the acknowledged values.
  zyl_h2_connection_copy_settings_to_synced(c);
  if (p->on_completed) p->on_completed(&c->base, 0, p->user_data);
  zyl_h2_pending_settings_destroy(c->base.alloc, p);
  return ZYL_H2ERR_SUCCESS;
}

// Records the peer's limit, completes the streams above it with GOAWAY_RECEIVED so that they can
// be retried on another connection, then tells the user.
zyl_h2err s_decoder_on_goaway(uint32_t last_stream, uint32_t error_code, zyl_byte_cursor debug_data, void* ud) {
  zyl_h2_connection* c = Of(ud);
  auto& t = c->thread_data;
  // A later GOAWAY may repeat or lower the limit but not raise it. After 7, a limit of 5 is fine;
  // a further 7 is then a protocol error, because streams above 5 were already given up.
  if (last_stream > t.goaway_received_last_stream_id) {
    CONN_LOGF(ERROR, c, "Received GOAWAY with invalid last-stream-id=%u, must not exceed previous last-stream-id=%u",
              last_stream, t.goaway_received_last_stream_id);
    return H2(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  // The three fields change under one lock, so code that reads them under it cannot see the new
  // error code with an old stream limit. The thread_data copy is written outside the lock.
  zyl_h2_connection_lock(c);
  c->synced_data.new_stream_error_code = ZYL_ERROR_HTTP_GOAWAY_RECEIVED;
  c->synced_data.goaway_received_last_stream_id = last_stream;
  c->synced_data.goaway_received_http2_error_code = error_code;
  zyl_h2_connection_unlock(c);
  t.goaway_received_last_stream_id = last_stream;
  CONN_LOGF(DEBUG, c, "Received GOAWAY error-code=%s(0x%x) last-stream-id=%u", zyl_http2_error_code_to_str(error_code),
            error_code, last_stream);
  // The loop header has no step; the iterator advances at the end of the body, after a possible
  // deletion.
  for (zyl_hash_iter it = zyl_hash_iter_begin(&t.active_streams_map); !zyl_hash_iter_done(&it);) {
    auto* s = static_cast<zyl_h2_stream*>(it.element.value);
    if (s->base.id > last_stream) {
      ZYL_LOGF_DEBUG(ZYL_LS_HTTP_STREAM, "id=%u connection=%p state=%s: %s", s->base.id, static_cast<void*>(c),
                     zyl_h2_stream_state_to_str(s->thread_data.state),
                     "stream ID is higher than GOAWAY last stream ID, please retry this stream on a new connection.");
      // Removed through the iterator, which keeps the iteration valid, and before completion, so
      // the stream is out of the map by the time it is completed.
      zyl_hash_iter_delete(&it, false);
      zyl_h2_connection_stream_complete(c, s, ZYL_ERROR_HTTP_GOAWAY_RECEIVED);
    }
    zyl_hash_iter_next(&it);
  }
  // Called without the lock held and after the affected streams have been completed.
  if (c->on_goaway_received) {
    c->on_goaway_received(&c->base, last_stream, error_code, debug_data, c->base.user_data);
  }
  return ZYL_H2ERR_SUCCESS;
}

}  // namespace

// The entries are positional, so their order must match the fields of zyl_h2_decoder_vtable. Null
// entries mark events this connection does not handle.
const struct zyl_h2_decoder_vtable s_h2_decoder_vtable = {
    s_decoder_on_headers_begin,
    s_decoder_on_headers_i,
    s_decoder_on_headers_end,
    s_decoder_on_push_promise,
    nullptr,
    nullptr,
    s_decoder_on_data_begin,
    s_decoder_on_data_i,
    nullptr,
    s_decoder_on_end_stream,
    s_decoder_on_rst_stream,
    s_decoder_on_ping_ack,
    s_decoder_on_ping,
    s_decoder_on_settings_ack,
    s_decoder_on_settings,
    s_decoder_on_goaway,
    s_decoder_on_window_update,
};

// Decodes one message, which drives the callbacks above, and turns any error they return into
// GOAWAY and channel shutdown. It returns success even then, because the failure is reported
// through the shutdown and the message has been consumed.
int zyl_h2_connection_process_read_message(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                                           struct zyl_io_message* message) {
  auto* c = static_cast<zyl_h2_connection*>(handler->impl);
  CONN_LOGF(TRACE, c, "Begin processing message of size %zu.", message->message_data.len);
  zyl_h2err err = ZYL_H2ERR_SUCCESS;
  // Later messages are dropped undecoded. Since err stays successful, the shutdown steps below do
  // not run a second time.
  if (c->thread_data.is_reading_stopped) {
    CONN_LOG(ERROR, c, "Cannot process message because connection is shutting down.");
  } else {
    const size_t size = message->message_data.len;
    zyl_byte_cursor data = zyl_byte_cursor_from_buf(&message->message_data);
    err = zyl_h2_decode(c->decoder, &data);
    if (zyl_h2err_success(err)) {
      // The window is reopened by the full message size only after decoding succeeded, so a failed
      // connection does not invite more data.
      if (zyl_channel_slot_increment_read_window(slot, size)) {
        const int e = zyl_last_error();
        CONN_LOGF(ERROR, c, "Incrementing read window failed, error %d (%s). Closing connection", e,
                  zyl_error_name(e));
        err = zyl_h2err_from_zyl_code(e);
      }
    } else {
      CONN_LOGF(ERROR, c, "Failure while receiving frames, %s. Sending GOAWAY %s(0x%x) and closing connection",
                zyl_error_name(err.zyl_code), zyl_http2_error_code_to_str(err.h2_code), err.h2_code);
    }
    if (zyl_h2err_failed(err)) {
      // GOAWAY is queued and a write attempted before the channel shuts down, which gives the peer
      // a chance to learn the reason.
      zyl_h2_connection_send_goaway(c, err.h2_code, false, nullptr);
      zyl_h2_try_write_outgoing_frames(c);
      c->thread_data.is_reading_stopped = true;
      // Marks the connection closed and sets the error for new streams in one step, before the
      // shutdown begins.
      zyl_h2_connection_lock(c);
      c->synced_data.new_stream_error_code = ZYL_ERROR_HTTP_CONNECTION_CLOSED;
      c->synced_data.is_open = false;
      zyl_h2_connection_unlock(c);
      CONN_LOGF(INFO, c, "Shutting down connection with error code %d (%s).", err.zyl_code,
                zyl_error_name(err.zyl_code));
      zyl_channel_shutdown(slot->channel, err.zyl_code);
    }
  }
  // Reached on all paths, so the message is freed exactly once whether it was decoded, refused or
  // dropped.
  zyl_mem_release(message->allocator, message);
  // Sends what the callbacks only queued, such as SETTINGS and PING ACKs, WINDOW_UPDATE and
  // RST_STREAM, and lets resumed streams continue.
  zyl_h2_try_write_outgoing_frames(c);
  return ZYL_OP_SUCCESS;
}
