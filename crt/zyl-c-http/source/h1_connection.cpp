// The HTTP/1.1 connection: read buffer and windows, the decoder callbacks,
// the write loop, protocol switches, statistics and shutdown.
#include "zyl/http/private/h1_connection.h"

#include <stdint.h>

#include "zyl/common/allocator.h"
#include "zyl/common/array_list.h"
#include "zyl/common/common.h"
#include "zyl/io/io.h"
#include "zyl/io/message_pool.h"

namespace {

// Runs one HTTP/1.1 connection, client or server, as a handler in a channel. Incoming messages are
// queued and fed step by step to the decoder, whose callbacks act on the current incoming stream;
// outgoing streams pass through the encoder in a loop that each finished write starts again.
// Fields in thread_data are used without a lock, while synced_data is guarded by its mutex. A
// fatal error stops both directions and shuts the channel down, and the write-direction shutdown
// then completes the streams that are left.
constexpr zyl_log_subject_t kConn = ZYL_LS_HTTP_CONNECTION;
constexpr zyl_log_subject_t kStream = ZYL_LS_HTTP_STREAM;

// The cast works only while base sits at the very start of zyl_h1_connection.
zyl_h1_connection* Of(zyl_http_connection* c) { return reinterpret_cast<zyl_h1_connection*>(c); }
zyl_h1_connection* OfHandler(zyl_channel_handler* h) { return static_cast<zyl_h1_connection*>(h->impl); }
// Valid only for a node that is embedded in a stream; the list's end marker must not be passed.
zyl_h1_stream* OfNode(zyl_linked_list_node* n) { return ZYL_CONTAINER_OF(n, zyl_h1_stream, node); }
void* Id(const void* p) { return const_cast<void*>(p); }

// Both fields change under one lock, so a reader cannot see the connection closed while new
// streams still look allowed. An earlier error code is overwritten.
void StopNewStreams(zyl_h1_connection* c, int error_code) {
  zyl_h1_connection_lock_synced_data(c);
  c->synced_data.is_open = false;
  c->synced_data.new_stream_error_code = error_code;
  zyl_h1_connection_unlock_synced_data(c);
}

void ShutdownChannel(zyl_h1_connection* c, int error_code) {
  ZYL_LOGF_INFO(kConn, "id=%p: Shutting down connection with error code %d (%s).", Id(c), error_code,
                zyl_error_name(error_code));
  zyl_channel_shutdown(c->base.channel_slot->channel, error_code);
}

// Needs an installed channel slot, since the time comes from the channel's clock.
uint64_t Now(zyl_h1_connection* c) {
  uint64_t now = 0;
  zyl_channel_current_clock_time(c->base.channel_slot->channel, &now);
  return now;
}

// Unsigned subtraction would wrap if the clock had not advanced, so that case gives 0. Fractions
// are dropped: 2500000 ns counts as 2 ms.
uint64_t ElapsedMs(uint64_t from_ns, uint64_t to_ns) { return to_ns > from_ns ? (to_ns - from_ns) / 1000000 : 0; }

// ---- incoming side -------------------------------------------------------

void s_client_update_incoming_stream_ptr(zyl_h1_connection* c) {
  // HTTP/1.1 responses arrive in request order, so the stream at the front of the list owns the
  // next response bytes. Once reading has stopped there is no incoming stream.
  zyl_h1_stream* desired = nullptr;
  if (!c->thread_data.is_reading_stopped && !zyl_linked_list_empty(&c->thread_data.stream_list)) {
    desired = OfNode(zyl_linked_list_front(&c->thread_data.stream_list));
  }
  // Returning here leaves the timestamp alone, so the waiting time of an unchanged stream keeps
  // running.
  if (desired == c->thread_data.incoming_stream) {
    return;
  }
  ZYL_LOGF_TRACE(kConn, "id=%p: Current incoming stream is now %p.", Id(c), Id(desired));
  const uint64_t now = Now(c);
  // The old stream's waiting time is booked before the timestamp is reused for the new one.
  if (c->thread_data.incoming_stream != nullptr) {
    c->thread_data.stats.pending_incoming_stream_ms += ElapsedMs(c->thread_data.incoming_stream_timestamp_ns, now);
  }
  if (desired != nullptr) {
    c->thread_data.incoming_stream_timestamp_ns = now;
  }
  c->thread_data.incoming_stream = desired;
}

// Ends a header block for both OnBody and OnDone. Only the main block sets is_incoming_head_done;
// after an informational block the flag stays clear, because the same stream still expects its
// real head.
int s_mark_head_done(zyl_h1_connection* c, zyl_h1_stream* s) {
  const zyl_http_header_block block = zyl_h1_decoder_get_header_block(c->thread_data.incoming_stream_decoder);
  if (block == ZYL_HTTP_HEADER_BLOCK_MAIN) {
    ZYL_LOGF_TRACE(kConn, "id=%p: Main header block done.", Id(s));
    s->is_incoming_head_done = true;
  } else {
    ZYL_LOGF_TRACE(kConn, "id=%p: Informational header block done.", Id(s));
    // The switch happens before the user's callback, so the callback already runs on a switched
    // connection. client_data is null on a server stream, which rules this path out there.
    if (s->base.client_data != nullptr && s->base.client_data->response_status == 101 &&
        zyl_h1_connection_switch_protocols(c)) {
      return ZYL_OP_ERR;
    }
  }
  if (s->base.on_incoming_header_block_done != nullptr &&
      s->base.on_incoming_header_block_done(&s->base, block, s->base.user_data)) {
    const int err = zyl_last_error();
    ZYL_LOGF_TRACE(kConn, "id=%p: Incoming-header-block-done callback raised error %d (%s).", Id(s), err,
                   zyl_error_name(err));
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

int OnRequest(zyl_http_method method, const zyl_byte_cursor* method_str, const zyl_byte_cursor* uri, void* ud) {
  zyl_h1_connection* c = static_cast<zyl_h1_connection*>(ud);
  zyl_h1_stream* s = c->thread_data.incoming_stream;
  // The buffer is sized exactly for method and URI together, so the two writes below fit without
  // growing it.
  if (zyl_byte_buf_init(&s->incoming_storage_buf, s->base.alloc, method_str->len + uri->len)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(kConn, "id=%p: Failed to process new incoming request, error %d (%s).", Id(c), err,
                   zyl_error_name(err));
    return ZYL_OP_ERR;
  }
  zyl_byte_buf_write_from_whole_cursor(&s->incoming_storage_buf, *method_str);
  zyl_byte_buf_write_from_whole_cursor(&s->incoming_storage_buf, *uri);
  // The cursors point into the stream's own storage, not the decoder's input, so the buffer must
  // not be reallocated while they are in use. For GET and /a it holds 5 bytes, with the path
  // starting at offset 3.
  s->base.server_data->request_method_str = zyl_byte_cursor_from_array(s->incoming_storage_buf.buffer, method_str->len);
  s->base.server_data->request_path =
      zyl_byte_cursor_from_array(s->incoming_storage_buf.buffer + method_str->len, uri->len);
  s->base.request_method = method;
  // The query may carry presigned credentials; only the path is logged.
  size_t path_len = 0;
  // For /a?x=1 the loop stops at 2 and the log shows /a?*****. Without a query the whole URI is
  // logged.
  while (path_len < uri->len && uri->ptr[path_len] != '?') {
    ++path_len;
  }
  ZYL_LOGF_TRACE(kStream, "id=%p: Incoming request: method=%.*s uri=%.*s%s", Id(s), static_cast<int>(method_str->len),
                 reinterpret_cast<const char*>(method_str->ptr), static_cast<int>(path_len),
                 reinterpret_cast<const char*>(uri->ptr), path_len < uri->len ? "?*****" : "");
  return ZYL_OP_SUCCESS;
}

int OnResponse(int status_code, void* ud) {
  zyl_h1_connection* c = static_cast<zyl_h1_connection*>(ud);
  zyl_h1_stream* s = c->thread_data.incoming_stream;
  // The status is read again later: 101 triggers the protocol switch and 200 matters for CONNECT.
  // A final response overwrites the status of an informational one.
  s->base.client_data->response_status = status_code;
  ZYL_LOGF_TRACE(kStream, "id=%p: Incoming response status: %d (%s).", Id(s), status_code,
                 zyl_http_status_text(status_code));
  return ZYL_OP_SUCCESS;
}

// Values of headers that carry credentials are never logged.
bool IsSecretHeader(zyl_byte_cursor name) {
  static const char* const kSecret[] = {"Authorization",        "Proxy-Authorization",
                                        "Cookie",               "Set-Cookie",
                                        "X-Vrz-Security-Token", "x-zyl-nodex-metadata-token",
                                        "x-zyl-nodex-metadata-token-ttl-seconds"};
  // Names are compared whole and without regard to case, so a header that merely contains one of
  // these names is logged in full.
  for (const char* secret : kSecret) {
    if (zyl_array_eq_c_str_ignore_case(name.ptr, name.len, secret)) {
      return true;
    }
  }
  return false;
}

int OnHeader(const zyl_h1_decoded_header* header, void* ud) {
  zyl_h1_connection* c = static_cast<zyl_h1_connection*>(ud);
  zyl_h1_stream* s = c->thread_data.incoming_stream;
  const bool secret = IsSecretHeader(header->name_data);
  // The precision 5 matches the five asterisks printed in place of a secret value.
  ZYL_LOGF_TRACE(kStream, "id=%p: Incoming header: %.*s: %.*s", Id(s), static_cast<int>(header->name_data.len),
                 reinterpret_cast<const char*>(header->name_data.ptr),
                 secret ? 5 : static_cast<int>(header->value_data.len),
                 secret ? "*****" : reinterpret_cast<const char*>(header->value_data.ptr));
  if (header->name == ZYL_HTTP_HEADER_CONNECTION &&
      zyl_array_eq_c_str_ignore_case(header->value_data.ptr, header->value_data.len, "close")) {
    // A 200 answer to CONNECT opens a tunnel, so a close header there does not mark the stream as
    // the last one.
    const bool connect_ok = s->base.client_data != nullptr && s->base.request_method == ZYL_HTTP_METHOD_CONNECT &&
                            s->base.client_data->response_status == 200;
    if (!connect_ok) {
      ZYL_LOGF_TRACE(kStream,
                     "id=%p: Received 'Connection: close' header. This will be the final stream on this connection.",
                     Id(s));
      // The flag takes effect once this message is finished: OnDone then stops reading, and
      // UpdateOutgoingStream stops writing.
      s->is_final_stream = true;
      zyl_h1_connection_lock_synced_data(c);
      // Only new streams are refused. is_open stays true because the current stream still has to
      // finish.
      c->synced_data.new_stream_error_code = ZYL_ERROR_HTTP_CONNECTION_CLOSED;
      zyl_h1_connection_unlock_synced_data(c);
    }
  }
  if (s->base.on_incoming_headers != nullptr) {
    // The header is built on the stack and passed on alone, so the callback must not keep a
    // pointer to it.
    const zyl_http_header h = {header->name_data, header->value_data, ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
    if (s->base.on_incoming_headers(&s->base, zyl_h1_decoder_get_header_block(c->thread_data.incoming_stream_decoder),
                                    &h, 1, s->base.user_data)) {
      const int err = zyl_last_error();
      ZYL_LOGF_TRACE(kStream, "id=%p: Incoming header callback raised error %d (%s).", Id(s), err,
                     zyl_error_name(err));
      return ZYL_OP_ERR;
    }
  }
  return ZYL_OP_SUCCESS;
}

int OnBody(const zyl_byte_cursor* data, bool /*finished*/, void* ud) {
  zyl_h1_connection* c = static_cast<zyl_h1_connection*>(ud);
  zyl_h1_stream* s = c->thread_data.incoming_stream;
  // The first body data proves that the headers are over, so the head-done callback comes before
  // any body callback.
  if (!s->is_incoming_head_done && s_mark_head_done(c, s)) {
    return ZYL_OP_ERR;
  }
  // Empty data still gets this far so that the head can be marked done, but the user's callback is
  // not bothered with it.
  if (data->len == 0) {
    return ZYL_OP_SUCCESS;
  }
  ZYL_LOGF_TRACE(kConn, "id=%p: Incoming body: %zu bytes received.", Id(s), data->len);
  if (c->base.stream_manual_window_management) {
    // ProcessOne never offers the decoder more bytes than the stream's window, so this check fails
    // only if the accounting has gone wrong.
    if (data->len > s->thread_data.stream_window) {
      ZYL_LOGF_ERROR(kConn, "id=%p: Internal error. Data exceeds HTTP-stream's window.", Id(s));
      return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
    }
    // Only body bytes are charged. Header bytes are limited by the window in ProcessOne but do not
    // use it up.
    s->thread_data.stream_window -= data->len;
    if (s->thread_data.stream_window == 0) {
      ZYL_LOGF_DEBUG(kConn,
                     "id=%p: Flow-control window has reached 0. No more data can be received until window is updated.",
                     Id(s));
    }
  }
  if (s->base.on_incoming_body != nullptr && s->base.on_incoming_body(&s->base, data, s->base.user_data)) {
    const int err = zyl_last_error();
    ZYL_LOGF_TRACE(kConn, "id=%p: Incoming body callback raised error %d (%s).", Id(s), err, zyl_error_name(err));
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Handles the end of a decoded message, including an informational one. A stream is completed by
// whichever direction finishes second: here if the outgoing side is already done, otherwise in
// UpdateOutgoingStream.
int OnDone(void* ud) {
  zyl_h1_connection* c = static_cast<zyl_h1_connection*>(ud);
  zyl_h1_stream* s = c->thread_data.incoming_stream;
  const zyl_http_header_block block = zyl_h1_decoder_get_header_block(c->thread_data.incoming_stream_decoder);
  // A message without a body never went through OnBody, so its head is closed here.
  if (!s->is_incoming_head_done && s_mark_head_done(c, s)) {
    return ZYL_OP_ERR;
  }
  // An informational response is not the answer itself. The stream stays current and waits for the
  // next header block.
  if (block == ZYL_HTTP_HEADER_BLOCK_INFORMATIONAL) {
    s->is_incoming_head_done = false;
    return ZYL_OP_SUCCESS;
  }
  s->is_incoming_message_done = true;
  if (s->is_final_stream) {
    ZYL_LOGF_TRACE(kConn, "id=%p: Done reading final stream, no further streams will be read.", Id(c));
    // Reading stops before the incoming stream is chosen again below, so a client is left with
    // none and later bytes are rejected by ProcessOne.
    c->thread_data.is_reading_stopped = true;
    StopNewStreams(c, ZYL_ERROR_HTTP_CONNECTION_CLOSED);
  }
  if (c->base.client_data != nullptr) {
    if (s->is_outgoing_message_done) {
      zyl_h1_stream_complete(s, ZYL_ERROR_SUCCESS);
    }
    // This must follow the completion, which unlinks the stream; before it, the finished stream
    // would still be at the front of the list.
    s_client_update_incoming_stream_ptr(c);
  } else {
    // The server's callback runs while the stream is still alive, before the possible completion
    // below.
    if (s->base.server_data->on_request_done != nullptr &&
        s->base.server_data->on_request_done(&s->base, s->base.user_data)) {
      const int err = zyl_last_error();
      ZYL_LOGF_TRACE(kConn, "id=%p: Incoming request done callback raised error %d (%s).", Id(s), err,
                     zyl_error_name(err));
      return ZYL_OP_ERR;
    }
    if (s->is_outgoing_message_done) {
      zyl_h1_stream_complete(s, ZYL_ERROR_SUCCESS);
    }
    c->thread_data.stats.pending_incoming_stream_ms += ElapsedMs(c->thread_data.incoming_stream_timestamp_ns, Now(c));
    // With no incoming stream, the next bytes make ProcessOne ask the user for a new request
    // handler stream.
    c->thread_data.incoming_stream = nullptr;
  }
  return ZYL_OP_SUCCESS;
}

// The list must not be empty; callers check that first.
zyl_io_message* FrontMessage(zyl_h1_connection* c) {
  return ZYL_CONTAINER_OF(zyl_linked_list_front(&c->thread_data.read_buffer_messages), zyl_io_message,
                          queueing_handle);
}

// Does not touch read_buffer_pending_bytes, so the caller has to account for the bytes itself.
void FreeMessage(zyl_io_message* m) {
  zyl_linked_list_remove(&m->queueing_handle);
  zyl_mem_release(m->allocator, m);
}

// One step over the switched-protocol data; false stops processing.
bool ProcessSwitched(zyl_h1_connection* c) {
  zyl_channel_slot* slot = c->base.channel_slot;
  // Without a handler to the right nobody can take the data, so the connection is closed, not left
  // to buffer it.
  if (slot->adj_right == nullptr || slot->adj_right->handler == nullptr) {
    ZYL_LOGF_ERROR(kConn,
                   "id=%p: Connection has switched protocols, but no handler is installed to deal with this data.",
                   Id(c));
    zyl_h1_connection_shutdown_due_to_error(c, ZYL_ERROR_HTTP_SWITCHED_PROTOCOLS);
    return false;
  }
  const size_t window = zyl_channel_slot_downstream_read_window(slot);
  // The message stays queued. HandlerIncrementWindow starts processing again when the downstream
  // handler opens its window.
  if (window == 0) {
    ZYL_LOGF_TRACE(kConn, "id=%p: Downstream window is 0, cannot send switched-protocol message now.", Id(c));
    return false;
  }
  zyl_io_message* m = FrontMessage(c);
  // copy_mark counts the bytes already consumed, for instance by the decoder before the switch.
  const size_t unprocessed = m->message_data.len - m->copy_mark;
  const size_t n = window < unprocessed ? window : unprocessed;
  zyl_io_message* out = nullptr;
  // An untouched message that fits the window is passed on without a copy. Otherwise a part is
  // copied: with 100 bytes, 30 consumed and a window of 50, 50 bytes go out, copy_mark becomes 80
  // and 20 bytes remain.
  if (m->copy_mark == 0 && n == unprocessed) {
    ZYL_LOGF_TRACE(kConn, "id=%p: Sending full switched-protocol message of size %zu to downstream handler.", Id(c),
                   n);
    zyl_linked_list_remove(&m->queueing_handle);
    out = m;
  } else {
    out = zyl_channel_acquire_message_from_pool(slot->channel, ZYL_IO_MESSAGE_APPLICATION_DATA, n);
    if (out == nullptr) {
      zyl_h1_connection_shutdown_due_to_error(c, zyl_last_error());
      return false;
    }
    zyl_byte_buf_write(&out->message_data, m->message_data.buffer + m->copy_mark, n);
    m->copy_mark += n;
    ZYL_LOGF_TRACE(kConn, "id=%p: Sending %zu bytes switched-protocol message to downstream handler, %zu bytes remain.",
                   Id(c), n, m->message_data.len - m->copy_mark);
    if (m->copy_mark == m->message_data.len) {
      FreeMessage(m);
    }
  }
  c->thread_data.read_buffer_pending_bytes -= n;
  if (zyl_channel_slot_send_message(slot, out, ZYL_CHANNEL_DIR_READ)) {
    const int err = zyl_last_error();
    // A failed send leaves the message with this side, so it has to be released here.
    zyl_mem_release(out->allocator, out);
    ZYL_LOGF_ERROR(kConn, "id=%p: Failed to send message in read direction, error %d (%s).", Id(c), err,
                   zyl_error_name(err));
    zyl_h1_connection_shutdown_due_to_error(c, err);
    return false;
  }
  return true;
}

// The response's body runs until the connection closes: its head is done,
// and no other response can follow it on this connection.
int ReadUntilClose(zyl_h1_connection* c, zyl_h1_stream* s) {
  // The head is closed as soon as this kind of body is recognised, so the user hears of it even if
  // no body byte has arrived yet.
  if (!s->is_incoming_head_done && s_mark_head_done(c, s)) {
    return ZYL_OP_ERR;
  }
  // ProcessOne gets here after each decoding step while the decoder is in this mode; the flag
  // keeps the log line and the lock to the first time.
  if (!s->is_final_stream) {
    ZYL_LOGF_TRACE(kStream,
                   "id=%p: Response has neither a length nor chunked coding, its body ends when the connection "
                   "closes. This will be the final stream on this connection.",
                   Id(s));
    s->is_final_stream = true;
    zyl_h1_connection_lock_synced_data(c);
    c->synced_data.new_stream_error_code = ZYL_ERROR_HTTP_CONNECTION_CLOSED;
    zyl_h1_connection_unlock_synced_data(c);
  }
  return ZYL_OP_SUCCESS;
}

// At the read-direction shutdown: the peer's clean close ends a response
// that runs until the close, once all of it has reached the stream. Any
// other close leaves it incomplete, and the stream fails with the
// shutdown's error.
void FinishBodyAtClose(zyl_h1_connection* c, int error_code) {
  zyl_h1_stream* s = c->thread_data.incoming_stream;
  zyl_h1_decoder* decoder = c->thread_data.incoming_stream_decoder;
  // Applies only to a client with a current response that is still being read as HTTP and whose
  // end is marked by the close alone.
  if (c->base.client_data == nullptr || s == nullptr || c->thread_data.is_reading_stopped ||
      c->thread_data.has_switched_protocols || !zyl_h1_decoder_is_reading_until_close(decoder)) {
    return;
  }
  zyl_h1_connection_lock_synced_data(c);
  // A local close also shuts the channel down with ZYL_ERROR_SUCCESS, so the error code alone does
  // not show which side ended the connection.
  const bool closed_here = c->synced_data.is_close_requested;
  zyl_h1_connection_unlock_synced_data(c);
  // With TLS, a clean end is a shutdown without error that was not requested here. Without TLS, it
  // is the socket reporting that it was closed.
  const bool clean = c->is_using_tls ? error_code == ZYL_ERROR_SUCCESS && !closed_here
                                     : error_code == ZYL_IO_SOCKET_CLOSED;
  // Bytes may still be buffered because the stream's window was used up. The body is then not
  // fully delivered and must not be reported as complete.
  if (!clean || c->thread_data.read_buffer_pending_bytes != 0) {
    ZYL_LOGF_DEBUG(kStream,
                   "id=%p: Connection closed with error code %d (%s) and %zu bytes undelivered, the response body "
                   "is incomplete.",
                   Id(s), error_code, zyl_error_name(error_code), c->thread_data.read_buffer_pending_bytes);
    return;
  }
  ZYL_LOGF_TRACE(kStream, "id=%p: Peer closed the connection, which ends the response body.", Id(s));
  if (zyl_h1_decoder_finish_at_close(decoder)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(kConn, "id=%p: Message processing failed, error %d (%s). Closing connection.", Id(c), err,
                   zyl_error_name(err));
    zyl_h1_connection_shutdown_due_to_error(c, err);
  }
}

// One decoding step; false stops processing.
bool ProcessOne(zyl_h1_connection* c) {
  if (c->thread_data.is_reading_stopped) {
    ZYL_LOGF_ERROR(kConn, "id=%p: Cannot process message because connection is shutting down.", Id(c));
    zyl_h1_connection_shutdown_due_to_error(c, ZYL_ERROR_HTTP_CONNECTION_CLOSED);
    return false;
  }
  // Checked before the incoming stream, because bytes that follow a switch belong to the
  // downstream handler and not to the decoder.
  if (c->thread_data.has_switched_protocols) {
    return ProcessSwitched(c);
  }
  if (c->thread_data.incoming_stream == nullptr) {
    // Bytes that arrive at a client with no request waiting cannot be matched to anything, so the
    // connection is closed.
    if (c->base.client_data != nullptr) {
      ZYL_LOGF_ERROR(kConn,
                     "id=%p: Cannot process message because no requests are currently awaiting response, closing "
                     "connection.",
                     Id(c));
      zyl_h1_connection_shutdown_due_to_error(c, ZYL_ERROR_INVALID_STATE);
      return false;
    }
    // The flag is true only while the callback runs, which limits the creation of a request
    // handler stream to that time.
    c->thread_data.can_create_request_handler_stream = true;
    if (c->base.server_data->on_incoming_request != nullptr) {
      c->base.server_data->on_incoming_request(&c->base, c->base.user_data);
    }
    c->thread_data.can_create_request_handler_stream = false;
    // The callback's success is judged by whether incoming_stream was set, not by a return value.
    if (c->thread_data.incoming_stream == nullptr) {
      const int err = zyl_last_error();
      ZYL_LOGF_ERROR(kConn,
                     "id=%p: Incoming request callback failed to provide a new stream, last error %d (%s). Closing "
                     "connection.",
                     Id(c), err, zyl_error_name(err));
      zyl_h1_connection_shutdown_due_to_error(c, err);
      return false;
    }
    c->thread_data.incoming_stream_timestamp_ns = Now(c);
  }
  zyl_h1_stream* s = c->thread_data.incoming_stream;
  // This pauses without an error: the bytes stay buffered and processing resumes when something
  // calls zyl_h1_connection_try_process_read_messages again.
  if (s->thread_data.stream_window == 0) {
    ZYL_LOGF_TRACE(kConn, "id=%p: HTTP-stream's window is 0, cannot process message now.", Id(c));
    return false;
  }
  zyl_io_message* m = FrontMessage(c);
  zyl_byte_cursor data = zyl_byte_cursor_from_array(m->message_data.buffer + m->copy_mark,
                                                    m->message_data.len - m->copy_mark);
  // Cutting the input to the window ensures that no step delivers more body than the stream can
  // take. With 500 bytes unread and a window of 200, 200 are offered.
  if (data.len > s->thread_data.stream_window) {
    data.len = static_cast<size_t>(s->thread_data.stream_window);
  }
  const size_t offered = data.len;
  zyl_h1_decoder* decoder = c->thread_data.incoming_stream_decoder;
  zyl_h1_decoder_set_logging_id(decoder, s);
  // Set for each step because one decoder serves all streams in turn. A response to HEAD has no
  // body even if its headers announce one.
  zyl_h1_decoder_set_body_headers_ignored(decoder, s->base.request_method == ZYL_HTTP_METHOD_HEAD);
  zyl_h1_decoder_set_response_to_connect(decoder, s->base.request_method == ZYL_HTTP_METHOD_CONNECT);
  // The mode is looked at only after a successful decode, since the headers just read may have set
  // it.
  if (zyl_h1_decode(decoder, &data) || (zyl_h1_decoder_is_reading_until_close(decoder) && ReadUntilClose(c, s))) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(kConn, "id=%p: Message processing failed, error %d (%s). Closing connection.", Id(c), err,
                   zyl_error_name(err));
    zyl_h1_connection_shutdown_due_to_error(c, err);
    return false;
  }
  // The decoder moves data forward past what it consumed. With 200 bytes offered and 60 left over,
  // 140 were used; the rest is offered again in the next step.
  const size_t used = offered - data.len;
  m->copy_mark += used;
  c->thread_data.read_buffer_pending_bytes -= used;
  ZYL_LOGF_TRACE(kConn, "id=%p: Decoded %zu bytes of message, %zu bytes remain.", Id(c), used,
                 m->message_data.len - m->copy_mark);
  if (m->copy_mark == m->message_data.len) {
    FreeMessage(m);
  }
  return true;
}

// Raises the read window to the wanted size and never lowers it. Bytes received shrink the window
// in s_handler_process_read_message, and this opens it again.
void UpdateConnectionWindow(zyl_h1_connection* c) {
  if (c->thread_data.is_reading_stopped) {
    return;
  }
  size_t desired = 0;
  if (c->thread_data.has_switched_protocols) {
    zyl_channel_slot* right = c->base.channel_slot->adj_right;
    if (right == nullptr || right->handler == nullptr) {
      return;
    }
    // After a switch the channel should send only as much as the downstream handler can take.
    desired = zyl_channel_slot_downstream_read_window(c->base.channel_slot);
  } else if (c->base.stream_manual_window_management) {
    // Only free buffer space is offered. With a capacity of 1000 and 300 bytes pending the target
    // is 700, so a window of 500 grows by 200. If pending exceeds capacity, the target is 0.
    desired = c->thread_data.read_buffer_capacity > c->thread_data.read_buffer_pending_bytes
                  ? c->thread_data.read_buffer_capacity - c->thread_data.read_buffer_pending_bytes
                  : 0;
    ZYL_LOGF_TRACE(kConn, "id=%p: Window stats: connection=%zu+%zu stream=%llu buffer=%zu/%zu", Id(c),
                   c->thread_data.connection_window, desired > c->thread_data.connection_window
                                                          ? desired - c->thread_data.connection_window
                                                          : size_t{0},
                   c->thread_data.incoming_stream != nullptr
                       ? static_cast<unsigned long long>(c->thread_data.incoming_stream->thread_data.stream_window)
                       : 0ULL,
                   c->thread_data.read_buffer_pending_bytes, c->thread_data.read_buffer_capacity);
  } else {
    // Without manual window management the window is refilled to this maximum every time, so the
    // reader is not held back.
    desired = UINT32_MAX;
  }
  if (c->thread_data.connection_window >= desired) {
    return;
  }
  const size_t increment = desired - c->thread_data.connection_window;
  // Recorded before the slot is told, so a message delivered during that call already passes the
  // size check on arrival.
  c->thread_data.connection_window = desired;
  // The sum stops at SIZE_MAX instead of wrapping. zyl_h1_connection_window_stats reads it and
  // sets it back to 0.
  c->thread_data.recent_window_increments = c->thread_data.recent_window_increments > SIZE_MAX - increment
                                                ? SIZE_MAX
                                                : c->thread_data.recent_window_increments + increment;
  if (zyl_channel_slot_increment_read_window(c->base.channel_slot, increment)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(kConn, "id=%p: Failed to increment read window, error %d (%s). Closing connection.", Id(c), err,
                   zyl_error_name(err));
    zyl_h1_connection_shutdown_due_to_error(c, err);
  }
}

// ---- outgoing side -------------------------------------------------------

void ScheduleOutgoingTask(zyl_h1_connection* c) {
  // One task object is used again and again, so it must not be scheduled while it is already
  // pending; is_outgoing_stream_task_active sees to that.
  zyl_channel_schedule_task_now(c->base.channel_slot->channel, &c->outgoing_stream_task);
}

// Keeps the write loop going: the next message is encoded only after this one has been written, so
// the loop has one message under way at a time.
void OnWriteComplete(zyl_channel* /*channel*/, zyl_io_message* /*message*/, int err, void* ud) {
  zyl_h1_connection* c = static_cast<zyl_h1_connection*>(ud);
  if (err != ZYL_ERROR_SUCCESS) {
    ZYL_LOGF_TRACE(kConn, "id=%p: Message did not write to network, error %d (%s)", Id(c), err, zyl_error_name(err));
    zyl_h1_connection_shutdown_due_to_error(c, err);
    return;
  }
  ZYL_LOGF_TRACE(kConn, "id=%p: Message finished writing to network. Rescheduling outgoing stream task.", Id(c));
  ScheduleOutgoingTask(c);
}

// Picks the stream to write; null when there is none.
zyl_h1_stream* UpdateOutgoingStream(zyl_h1_connection* c) {
  zyl_h1_stream* current = c->thread_data.outgoing_stream;
  if (current != nullptr) {
    if (zyl_h1_encoder_is_message_in_progress(&c->thread_data.encoder)) {
      return current;
    }
    // The encoder has no message in progress any more, so the whole outgoing message of this
    // stream has been encoded.
    current->is_outgoing_message_done = true;
    if (current->is_final_stream) {
      ZYL_LOGF_TRACE(kConn, "id=%p: Done sending final stream, no further streams will be sent.", Id(c));
      c->thread_data.is_writing_stopped = true;
      StopNewStreams(c, ZYL_ERROR_HTTP_CONNECTION_CLOSED);
    }
    // The other half of the rule in OnDone: if the incoming message ended first, the stream is
    // completed here.
    if (current->is_incoming_message_done) {
      zyl_h1_stream_complete(current, ZYL_ERROR_SUCCESS);
    }
  }
  zyl_h1_stream* next = nullptr;
  if (!c->thread_data.is_writing_stopped) {
    for (zyl_linked_list_node* n = zyl_linked_list_begin(&c->thread_data.stream_list);
         n != zyl_linked_list_end(&c->thread_data.stream_list); n = zyl_linked_list_next(n)) {
      zyl_h1_stream* s = OfNode(n);
      // A stream that was fully sent can stay in the list while it waits for its incoming message,
      // so it is skipped.
      if (s->is_outgoing_message_done) {
        continue;
      }
      if (c->base.server_data != nullptr && !s->thread_data.has_outgoing_response) {
        break;  // responses go out in request order
      }
      next = s;
      break;
    }
  }
  if (next != current) {
    ZYL_LOGF_TRACE(kConn, "id=%p: Current outgoing stream is now %p.", Id(c), Id(next));
    const uint64_t now = Now(c);
    if (current != nullptr) {
      c->thread_data.stats.pending_outgoing_stream_ms += ElapsedMs(c->thread_data.outgoing_stream_timestamp_ns, now);
    }
    c->thread_data.outgoing_stream_timestamp_ns = now;
    c->thread_data.outgoing_stream = next;
    // If encoding cannot start, the connection is shut down and outgoing_stream is cleared, so the
    // caller finds nothing to write.
    if (next != nullptr && zyl_h1_encoder_start_message(&c->thread_data.encoder, &next->encoder_message, &next->base)) {
      zyl_h1_connection_shutdown_due_to_error(c, zyl_last_error());
      c->thread_data.outgoing_stream = nullptr;
      return nullptr;
    }
    // New requests in the list are noticed here too. On an idle client, the waiting time for the
    // response starts when its request starts going out.
    if (c->base.client_data != nullptr) {
      s_client_update_incoming_stream_ptr(c);
    }
  }
  return c->thread_data.outgoing_stream;
}

// Runs one round of the write loop. While a task is scheduled or a write is under way,
// is_outgoing_stream_task_active stays true; each exit here that ends the loop clears it, so that
// zyl_h1_connection_try_write_outgoing_stream can start it again.
void s_write_outgoing_stream(zyl_h1_connection* c, bool first_run) {
  if (c->thread_data.is_writing_stopped || c->thread_data.has_switched_protocols) {
    c->thread_data.is_outgoing_stream_task_active = false;
    return;
  }
  zyl_h1_stream* s = UpdateOutgoingStream(c);
  // Asked only after the stream was picked, since picking may start a new message in the encoder.
  const bool waiting_for_chunks = zyl_h1_encoder_is_waiting_for_chunks(&c->thread_data.encoder);
  if (s == nullptr || waiting_for_chunks) {
    if (!first_run) {
      ZYL_LOGF_TRACE(kConn, "id=%p: Outgoing stream task stopped. outgoing_stream=%p waiting_for_chunks:%d", Id(c),
                     Id(s), waiting_for_chunks ? 1 : 0);
    }
    c->thread_data.is_outgoing_stream_task_active = false;
    return;
  }
  if (first_run) {
    ZYL_LOGF_TRACE(kConn, "id=%p: Outgoing stream task has begun.", Id(c));
  }
  zyl_io_message* m = zyl_channel_slot_acquire_max_message_for_write(c->base.channel_slot);
  if (m == nullptr) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(kConn, "id=%p: Failed to acquire message from pool, error %d (%s). Closing connection.", Id(c), err,
                   zyl_error_name(err));
    c->thread_data.is_outgoing_stream_task_active = false;
    zyl_h1_connection_shutdown_due_to_error(c, err);
    return;
  }
  // Set before sending, because the completion callback is what schedules the next round.
  m->on_completion = OnWriteComplete;
  m->user_data = c;
  if (zyl_h1_encoder_process(&c->thread_data.encoder, &m->message_data)) {
    const int err = zyl_last_error();
    // The message has not been handed over yet, so it is released here.
    zyl_mem_release(m->allocator, m);
    c->thread_data.is_outgoing_stream_task_active = false;
    zyl_h1_connection_shutdown_due_to_error(c, err);
    return;
  }
  if (m->message_data.len == 0) {
    ZYL_LOGF_WARN(kConn, "id=%p: Current outgoing stream %p sent no data, will try again next tick.", Id(c), Id(s));
    // An empty message is not sent, so no completion would follow; the task has to be scheduled by
    // hand to keep the loop alive.
    zyl_mem_release(m->allocator, m);
    // A task scheduled now from inside a task runs on the loop's next tick (the scheduler swaps its list
    // before running it), so the retry never spins inside one tick.
    ScheduleOutgoingTask(c);
    return;
  }
  ZYL_LOGF_TRACE(kConn, "id=%p: Outgoing stream task is sending message of size %zu.", Id(c), m->message_data.len);
  if (zyl_channel_slot_send_message(c->base.channel_slot, m, ZYL_CHANNEL_DIR_WRITE)) {
    const int err = zyl_last_error();
    // After a successful send the message belongs to the channel; after a failed one it is still
    // owned here.
    zyl_mem_release(m->allocator, m);
    ZYL_LOGF_ERROR(kConn, "id=%p: Failed to send message in write direction, error %d (%s). Closing connection.",
                   Id(c), err, zyl_error_name(err));
    c->thread_data.is_outgoing_stream_task_active = false;
    zyl_h1_connection_shutdown_due_to_error(c, err);
  }
}

void s_outgoing_stream_task(zyl_channel_task*, void* arg, zyl_task_status status) {
  if (status != ZYL_TASK_STATUS_RUN_READY) {
    return;
  }
  s_write_outgoing_stream(static_cast<zyl_h1_connection*>(arg), false);
}

void s_cross_thread_work_task(zyl_channel_task*, void* arg, zyl_task_status status) {
  // A cancelled task must not touch the connection, so it returns before arg is used.
  if (status != ZYL_TASK_STATUS_RUN_READY) {
    return;
  }
  zyl_h1_connection* c = static_cast<zyl_h1_connection*>(arg);
  ZYL_LOGF_TRACE(kConn, "id=%p: Running connection cross-thread work task.", Id(c));
  zyl_h1_connection_lock_synced_data(c);
  // Cleared under the same lock that empties the list, so a stream added later finds the flag
  // false and knows that a new task is needed.
  c->synced_data.is_cross_thread_work_task_scheduled = false;
  const bool moved = !zyl_linked_list_empty(&c->synced_data.new_client_stream_list);
  // Appending keeps the streams in the order in which they were queued, which is also the order of
  // the requests on the wire.
  zyl_linked_list_move_all_back(&c->thread_data.stream_list, &c->synced_data.new_client_stream_list);
  zyl_h1_connection_unlock_synced_data(c);
  // Writing starts after the lock is released, because the write path can take it again in
  // StopNewStreams.
  if (moved) {
    zyl_h1_connection_try_write_outgoing_stream(c);
  }
}

// ---- channel handler -----------------------------------------------------

int s_handler_process_read_message(zyl_channel_handler* h, zyl_channel_slot*, zyl_io_message* m) {
  zyl_h1_connection* c = OfHandler(h);
  const size_t size = m->message_data.len;
  ZYL_LOGF_TRACE(kConn, "id=%p: Incoming message of size %zu.", Id(c), size);
  // The sender may not go beyond the window granted to it. Nothing has been queued at this point,
  // so the message is left with the caller.
  if (size > c->thread_data.connection_window) {
    ZYL_LOGF_ERROR(kConn, "id=%p: Internal error. Message exceeds connection's window.", Id(c));
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  c->thread_data.connection_window -= size;
  // From here on copy_mark counts consumed bytes, so it has to start at 0.
  m->copy_mark = 0;
  zyl_linked_list_push_back(&c->thread_data.read_buffer_messages, &m->queueing_handle);
  c->thread_data.read_buffer_pending_bytes += size;
  zyl_h1_connection_try_process_read_messages(c);
  // The queue owns the message now. Processing errors are reported by shutting down the channel,
  // not by the return value.
  return ZYL_OP_SUCCESS;
}

// Passes on writes from a downstream handler, which are accepted only after a protocol switch. Any
// failure drops the message and shuts the connection down.
int HandlerProcessWrite(zyl_channel_handler* h, zyl_channel_slot* slot, zyl_io_message* m) {
  zyl_h1_connection* c = OfHandler(h);
  int err = ZYL_ERROR_SUCCESS;
  if (c->thread_data.is_writing_stopped) {
    err = ZYL_ERROR_HTTP_CONNECTION_CLOSED;
  } else if (!c->thread_data.has_switched_protocols) {
    err = ZYL_ERROR_INVALID_STATE;
  } else if (zyl_channel_slot_send_message(slot, m, ZYL_CHANNEL_DIR_WRITE)) {
    err = zyl_last_error();
  }
  if (err == ZYL_ERROR_SUCCESS) {
    return ZYL_OP_SUCCESS;
  }
  ZYL_LOGF_ERROR(kConn, "id=%p: Destroying write message without passing it along, error %d (%s)", Id(c), err,
                 zyl_error_name(err));
  // The sender learns of the failure before the release, since the callback is given the message
  // itself.
  if (m->on_completion != nullptr) {
    m->on_completion(slot->channel, m, err, m->user_data);
  }
  zyl_mem_release(m->allocator, m);
  zyl_h1_connection_shutdown_due_to_error(c, err);
  // Success is returned even after a failure because the message is already released; an error
  // would tell the caller that it still owns it.
  return ZYL_OP_SUCCESS;
}

int HandlerIncrementWindow(zyl_channel_handler* h, zyl_channel_slot*, size_t size) {
  zyl_h1_connection* c = OfHandler(h);
  if (!c->thread_data.has_switched_protocols) {
    ZYL_LOGF_ERROR(kConn, "id=%p: HTTP connection cannot have a downstream handler without first switching protocols",
                   Id(c));
    zyl_h1_connection_shutdown_due_to_error(c, ZYL_ERROR_INVALID_STATE);
    return ZYL_OP_SUCCESS;
  }
  ZYL_LOGF_TRACE(kConn, "id=%p: Handler in read direction incremented read window by %zu. Sending queued messages, if "
                 "any.", Id(c), size);
  // The size is only logged. ProcessSwitched asks the slot for the current downstream window and
  // sends what fits.
  zyl_h1_connection_try_process_read_messages(c);
  return ZYL_OP_SUCCESS;
}

int s_handler_shutdown(zyl_channel_handler* h, zyl_channel_slot* slot, zyl_channel_direction dir, int error_code,
                       bool free_scarce_resources_immediately) {
  zyl_h1_connection* c = OfHandler(h);
  ZYL_LOGF_TRACE(kConn, "id=%p: Channel shutting down in %s direction with error code %d (%s).", Id(c),
                 dir == ZYL_CHANNEL_DIR_READ ? "read" : "write", error_code, zyl_error_name(error_code));
  if (dir == ZYL_CHANNEL_DIR_READ) {
    // Has to come before is_reading_stopped is set, because the function does nothing once that
    // flag is true.
    FinishBodyAtClose(c, error_code);
    c->thread_data.is_reading_stopped = true;
    StopNewStreams(c, ZYL_ERROR_HTTP_CONNECTION_CLOSED);
  } else {
    c->thread_data.is_writing_stopped = true;
    StopNewStreams(c, ZYL_ERROR_HTTP_CONNECTION_CLOSED);
    // Streams cut off by a normal shutdown with code 0 still get an error, so they cannot be
    // mistaken for completed ones.
    const int stream_error = error_code != 0 ? error_code : ZYL_ERROR_HTTP_CONNECTION_CLOSED;
    // The loop ends because completion unlinks the stream at the front.
    while (!zyl_linked_list_empty(&c->thread_data.stream_list)) {
      zyl_h1_stream_complete(OfNode(zyl_linked_list_front(&c->thread_data.stream_list)), stream_error);
    }
    zyl_h1_connection_lock_synced_data(c);
    // Streams that the cross-thread task has not yet picked up are moved out under the lock and
    // completed outside it, so their completion does not run with the lock held.
    zyl_linked_list pending;
    zyl_linked_list_init(&pending);
    zyl_linked_list_move_all_back(&pending, &c->synced_data.new_client_stream_list);
    zyl_h1_connection_unlock_synced_data(c);
    // Completion unlinks the stream from whatever list holds it.
    while (!zyl_linked_list_empty(&pending)) {
      zyl_h1_stream_complete(OfNode(zyl_linked_list_front(&pending)), stream_error);
    }
    // The completed streams may be gone, and s_gather_statistics would follow these pointers.
    c->thread_data.outgoing_stream = nullptr;
    c->thread_data.incoming_stream = nullptr;
  }
  return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, free_scarce_resources_immediately);
}

// The channel starts with the same window that the size check on arriving messages uses.
size_t HandlerInitialWindow(zyl_channel_handler* h) { return OfHandler(h)->thread_data.connection_window; }

size_t HandlerOverhead(zyl_channel_handler*) { return 0; }

void s_handler_destroy(zyl_channel_handler* h) {
  zyl_h1_connection* c = OfHandler(h);
  ZYL_LOGF_TRACE(kConn, "id=%p: Destroying connection.", Id(c));
  // Messages that were never fully processed are still owned by the connection and are freed with
  // it.
  while (!zyl_linked_list_empty(&c->thread_data.read_buffer_messages)) {
    FreeMessage(FrontMessage(c));
  }
  zyl_h1_decoder_destroy(c->thread_data.incoming_stream_decoder);
  zyl_h1_encoder_clean_up(&c->thread_data.encoder);
  zyl_mutex_clean_up(&c->synced_data.lock);
  // The handler is embedded in the connection, so h is invalid from here on.
  zyl_mem_release(c->base.alloc, c);
}

void s_reset_statistics(zyl_channel_handler* h) {
  zyl_crt_statistics_http1_channel_reset(&OfHandler(h)->thread_data.stats);
}

// Adds the time of streams that are still running to the statistics, so a long transfer shows up
// before it ends.
void s_gather_statistics(zyl_channel_handler* h, zyl_array_list* stats) {
  zyl_h1_connection* c = OfHandler(h);
  const uint64_t now = Now(c);
  if (c->thread_data.outgoing_stream != nullptr) {
    c->thread_data.stats.pending_outgoing_stream_ms += ElapsedMs(c->thread_data.outgoing_stream_timestamp_ns, now);
    // Moving the timestamp keeps time from being counted twice. A stream sampled after 1000 ms and
    // finished at 1400 ms adds 1000 and then 400.
    c->thread_data.outgoing_stream_timestamp_ns = now;
    c->thread_data.stats.current_outgoing_stream_id = c->thread_data.outgoing_stream->base.id;
  }
  if (c->thread_data.incoming_stream != nullptr) {
    c->thread_data.stats.pending_incoming_stream_ms += ElapsedMs(c->thread_data.incoming_stream_timestamp_ns, now);
    c->thread_data.incoming_stream_timestamp_ns = now;
    c->thread_data.stats.current_incoming_stream_id = c->thread_data.incoming_stream->base.id;
  }
  // The list takes a pointer to the live counters, not a copy, so a later reset changes what the
  // receiver sees.
  void* record = &c->thread_data.stats;
  zyl_array_list_push_back(stats, &record);
}

void OnHandlerInstalled(zyl_channel_handler* h, zyl_channel_slot* slot) {
  zyl_h1_connection* c = OfHandler(h);
  // Shutdown, clock and window calls all go through this slot, so they must not be used before the
  // handler is installed.
  c->base.channel_slot = slot;
  // The channel outlives the users' references; the last release lets it go.
  zyl_channel_acquire_hold(slot->channel);
}

zyl_http_stream* s_make_request(zyl_http_connection* connection, const zyl_http_make_request_options* options) {
  zyl_h1_stream* s = zyl_h1_stream_new_request(connection, options);
  // The check keeps a failed creation from being turned into an address computed from a null
  // pointer.
  return s != nullptr ? &s->base : nullptr;
}

zyl_http_stream* s_new_server_request_handler_stream(const zyl_http_request_handler_options* options) {
  zyl_h1_stream* s = zyl_h1_stream_new_request_handler(options);
  return s != nullptr ? &s->base : nullptr;
}

int s_stream_send_response(zyl_http_stream* stream, zyl_http_message* response) {
  return zyl_h1_stream_send_response(reinterpret_cast<zyl_h1_stream*>(stream), response);
}

void s_connection_close(zyl_http_connection* connection) {
  zyl_h1_connection* c = Of(connection);
  zyl_h1_connection_lock_synced_data(c);
  // Set before the shutdown starts, so that FinishBodyAtClose does not take a local close for the
  // end of the peer's response.
  c->synced_data.is_close_requested = true;
  zyl_h1_connection_unlock_synced_data(c);
  StopNewStreams(c, ZYL_ERROR_HTTP_CONNECTION_CLOSED);
  ShutdownChannel(c, ZYL_ERROR_SUCCESS);
}

// The lock is needed even for reading, hence the cast away from const.
bool IsOpen(const zyl_http_connection* connection) {
  zyl_h1_connection* c = Of(const_cast<zyl_http_connection*>(connection));
  zyl_h1_connection_lock_synced_data(c);
  const bool open = c->synced_data.is_open;
  zyl_h1_connection_unlock_synced_data(c);
  return open;
}

// Can be false while IsOpen is still true: a close header or a protocol switch refuses new streams
// but leaves the connection open.
bool NewRequestsAllowed(const zyl_http_connection* connection) {
  zyl_h1_connection* c = Of(const_cast<zyl_http_connection*>(connection));
  zyl_h1_connection_lock_synced_data(c);
  const bool allowed = c->synced_data.new_stream_error_code == 0;
  zyl_h1_connection_unlock_synced_data(c);
  return allowed;
}

// Entries are matched by position, so the null ones must stay in place to keep the others in their
// slots.
zyl_http_connection_vtable s_h1_connection_vtable = {
    {s_handler_process_read_message, HandlerProcessWrite, HandlerIncrementWindow, s_handler_shutdown,
     HandlerInitialWindow, HandlerOverhead, s_handler_destroy, s_reset_statistics, s_gather_statistics},
    OnHandlerInstalled,
    s_make_request,
    s_new_server_request_handler_stream,
    s_stream_send_response,
    s_connection_close,
    IsOpen,
    NewRequestsAllowed,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

zyl_http_connection* NewConnection(zyl_allocator* allocator, bool manual_window_management, size_t initial_window_size,
                                   const zyl_http1_connection_options* options, bool server) {
  // The zeroed memory is relied on: flags start false, current streams start null and
  // new_stream_error_code starts at 0, which allows new streams.
  auto* c = static_cast<zyl_h1_connection*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_h1_connection)));
  if (c == nullptr) {
    return nullptr;
  }
  c->base.vtable = &s_h1_connection_vtable;
  c->base.channel_handler.vtable = &s_h1_connection_vtable.channel_handler_vtable;
  c->base.channel_handler.alloc = allocator;
  c->base.channel_handler.impl = c;
  c->base.alloc = allocator;
  c->base.http_version = ZYL_HTTP_VERSION_1_1;
  zyl_atomic_init_int(&c->base.refcount, 1);
  // Clients start at an odd id and servers at an even one. No stream gets id 0, which the
  // throughput monitor reads as no stream.
  c->base.next_stream_id = server ? 2 : 1;
  c->base.stream_manual_window_management = manual_window_management;
  // Only one of server_data and client_data is set, and the rest of the code tells the role by
  // which one is not null.
  if (server) {
    c->base.server_data = &c->base.client_or_server_data.server;
  } else {
    c->base.client_data = &c->base.client_or_server_data;
  }
  // Without manual management OnBody never reduces the stream's window, so this value does not run
  // out.
  c->initial_stream_window_size = manual_window_management ? initial_window_size : UINT32_MAX;
  size_t capacity = UINT32_MAX;
  if (manual_window_management) {
    if (options != nullptr && options->read_buffer_capacity != 0) {
      capacity = options->read_buffer_capacity;
    } else {
      // The default is the larger of four fragments, capped at 256 KiB, and the initial window,
      // capped at 1 MiB. With 16 KiB fragments and a 100 KiB window, that is 100 KiB, since four
      // fragments make only 64 KiB.
      size_t fragments = 4 * g_zyl_channel_max_fragment_size;
      if (fragments > 256 * 1024) fragments = 256 * 1024;
      size_t window = initial_window_size < 1024 * 1024 ? initial_window_size : 1024 * 1024;
      capacity = fragments > window ? fragments : window;
    }
  }
  c->thread_data.read_buffer_capacity = capacity;
  // The buffer starts empty, so the whole capacity can be offered to the peer.
  c->thread_data.connection_window = capacity;
  zyl_h1_encoder_init(&c->thread_data.encoder, allocator);
  zyl_channel_task_init(&c->outgoing_stream_task, s_outgoing_stream_task, c, "http1_connection_outgoing_stream");
  zyl_channel_task_init(&c->cross_thread_work_task, s_cross_thread_work_task, c, "http1_connection_cross_thread_work");
  zyl_linked_list_init(&c->thread_data.stream_list);
  zyl_linked_list_init(&c->thread_data.read_buffer_messages);
  zyl_linked_list_init(&c->synced_data.new_client_stream_list);
  zyl_crt_statistics_http1_channel_init(&c->thread_data.stats);
  if (zyl_mutex_init(&c->synced_data.lock)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(kConn, "static: Failed to initialize mutex, error %d (%s).", err, zyl_error_name(err));
    zyl_mem_release(allocator, c);
    return nullptr;
  }
  zyl_h1_decoder_params params = {};
  params.alloc = allocator;
  params.scratch_space_initial_size = 256;
  params.is_decoding_requests = server;
  params.user_data = c;
  params.vtable = {OnHeader, OnBody, OnRequest, OnResponse, OnDone};
  if (options != nullptr) {
    // Without options both limits stay at 0 from the initialisation above.
    params.max_line_size = options->max_line_size;
    params.max_head_size = options->max_head_size;
  }
  c->thread_data.incoming_stream_decoder = zyl_h1_decoder_new(&params);
  if (c->thread_data.incoming_stream_decoder == nullptr) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(kConn, "static: Failed to create decoder, error %d (%s).", err, zyl_error_name(err));
    // The mutex already exists at this point, so it is cleaned up before the memory goes.
    zyl_mutex_clean_up(&c->synced_data.lock);
    zyl_mem_release(allocator, c);
    return nullptr;
  }
  // No lock is needed here, because the caller has not received the pointer yet.
  c->synced_data.is_open = true;
  return &c->base;
}

}  // namespace

struct zyl_http_connection* zyl_http_connection_new_http1_1_client(
    struct zyl_allocator* allocator, bool manual_window_management, size_t initial_window_size,
    const struct zyl_http1_connection_options* http1_options) {
  return NewConnection(allocator, manual_window_management, initial_window_size, http1_options, false);
}

struct zyl_http_connection* zyl_http_connection_new_http1_1_server(
    struct zyl_allocator* allocator, bool manual_window_management, size_t initial_window_size,
    const struct zyl_http1_connection_options* http1_options) {
  return NewConnection(allocator, manual_window_management, initial_window_size, http1_options, true);
}

void zyl_h1_connection_lock_synced_data(struct zyl_h1_connection* connection) {
  // A failed lock ends the process, as going on would mean using shared state unprotected.
  ZYL_FATAL_ASSERT(zyl_mutex_lock(&connection->synced_data.lock) == ZYL_OP_SUCCESS);
}

void zyl_h1_connection_unlock_synced_data(struct zyl_h1_connection* connection) {
  ZYL_FATAL_ASSERT(zyl_mutex_unlock(&connection->synced_data.lock) == ZYL_OP_SUCCESS);
}

void zyl_h1_connection_shutdown_due_to_error(struct zyl_h1_connection* connection, int error_code) {
  // Callers pass on zyl_last_error(), which may be 0. Replacing it keeps a failure from looking
  // like a normal shutdown.
  if (error_code == ZYL_ERROR_SUCCESS) {
    error_code = ZYL_ERROR_UNKNOWN;
  }
  // These flags are written without the lock, so the call belongs on the thread that runs the
  // channel handler. Open streams are not completed here but in s_handler_shutdown.
  connection->thread_data.is_reading_stopped = true;
  connection->thread_data.is_writing_stopped = true;
  StopNewStreams(connection, ZYL_ERROR_HTTP_CONNECTION_CLOSED);
  ShutdownChannel(connection, error_code);
}

void zyl_h1_connection_try_write_outgoing_stream(struct zyl_h1_connection* connection) {
  // A running loop looks for the next stream by itself when the current one is finished, so a
  // second start is unnecessary.
  if (connection->thread_data.is_outgoing_stream_task_active) {
    return;
  }
  connection->thread_data.is_outgoing_stream_task_active = true;
  s_write_outgoing_stream(connection, true);
}

void zyl_h1_connection_try_process_read_messages(struct zyl_h1_connection* connection) {
  zyl_h1_connection* c = connection;
  // Callbacks run during processing can lead back here. The outer loop is still working through
  // the queue, so the nested call returns at once.
  if (c->thread_data.is_processing_read_messages) {
    return;
  }
  c->thread_data.is_processing_read_messages = true;
  bool ok = true;
  while (!zyl_linked_list_empty(&c->thread_data.read_buffer_messages)) {
    const bool before_stopped = c->thread_data.is_reading_stopped;
    if (!ProcessOne(c)) {
      // ProcessOne also returns false when a window is merely full. Only a stopped connection
      // suppresses the window update below.
      ok = !before_stopped && !c->thread_data.is_reading_stopped;
      break;
    }
  }
  // Cleared before the window is raised, so a message that arrives because of the larger window
  // can be processed.
  c->thread_data.is_processing_read_messages = false;
  if (ok) {
    UpdateConnectionWindow(c);
  }
}

struct zyl_crt_statistics_http1_channel* zyl_h1_connection_get_statistics(struct zyl_http_connection* connection) {
  return &Of(connection)->thread_data.stats;
}

struct zyl_h1_window_stats zyl_h1_connection_window_stats(struct zyl_http_connection* connection) {
  zyl_h1_connection* c = Of(connection);
  zyl_h1_window_stats stats = {};
  stats.connection_window = c->thread_data.connection_window;
  stats.recent_window_increments = c->thread_data.recent_window_increments;
  // Each call reports only the increments since the previous call.
  c->thread_data.recent_window_increments = 0;
  stats.buffer_capacity = c->thread_data.read_buffer_capacity;
  stats.buffer_pending_bytes = c->thread_data.read_buffer_pending_bytes;
  stats.has_incoming_stream = c->thread_data.incoming_stream != nullptr;
  // Without an incoming stream the window is reported as 0, so has_incoming_stream is needed to
  // tell that from a full window.
  stats.stream_window = stats.has_incoming_stream ? c->thread_data.incoming_stream->thread_data.stream_window : 0;
  return stats;
}

int zyl_h1_connection_switch_protocols(struct zyl_h1_connection* connection) {
  zyl_h1_connection* c = connection;
  zyl_linked_list_node* first = zyl_linked_list_begin(&c->thread_data.stream_list);
  // Any other stream in the list could no longer be served as HTTP after the switch, so only a
  // lone stream may switch.
  const bool exactly_one = first != zyl_linked_list_end(&c->thread_data.stream_list) &&
                           zyl_linked_list_next(first) == zyl_linked_list_end(&c->thread_data.stream_list);
  if (!exactly_one) {
    ZYL_LOGF_ERROR(kConn, "id=%p: Cannot switch protocols while further streams are pending, closing connection.",
                   Id(c));
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  ZYL_LOGF_TRACE(kConn,
                 "id=%p: Connection has switched protocols, another channel handler must be installed to deal with "
                 "further data.",
                 Id(c));
  // From now on ProcessOne passes bytes downstream, the HTTP write loop stops, and
  // HandlerProcessWrite accepts messages.
  c->thread_data.has_switched_protocols = true;
  zyl_h1_connection_lock_synced_data(c);
  c->synced_data.new_stream_error_code = ZYL_ERROR_HTTP_SWITCHED_PROTOCOLS;
  zyl_h1_connection_unlock_synced_data(c);
  return ZYL_OP_SUCCESS;
}
