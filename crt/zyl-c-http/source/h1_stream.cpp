// HTTP/1.1 streams: client requests, server request handlers, responses,
// chunks and window updates handed from any thread to the channel thread,
// and completion.
#include <stdint.h>

#include "zyl/common/allocator.h"
#include "zyl/common/common.h"
#include "zyl/http/private/h1_connection.h"

namespace {

// Implements the stream object that sits between user code and an HTTP/1.1 connection. User calls
// change synced_data under the connection's lock and schedule a task, which moves the changes into
// thread_data, where the encoder and the read side use them without the lock. A client stream is
// created first and activated later, while a server stream starts active and then gets one
// response. zyl_h1_stream_complete ends both kinds: it fails leftover chunks, reports to the user
// and drops the connection's reference.
constexpr zyl_log_subject_t kConn = ZYL_LS_HTTP_CONNECTION;
constexpr zyl_log_subject_t kStream = ZYL_LS_HTTP_STREAM;

void* Id(const void* p) { return const_cast<void*>(p); }
// This cast and the one in Of rely on base being the first member, so that a pointer to the base
// also points to the whole object.
zyl_h1_connection* ConnOf(zyl_h1_stream* s) { return reinterpret_cast<zyl_h1_connection*>(s->base.owning_connection); }
zyl_h1_stream* Of(zyl_http_stream* s) { return reinterpret_cast<zyl_h1_stream*>(s); }

// Adds a reference that zyl_http_stream_release gives back. Holders are the user, the connection
// until completion, and a scheduled task.
void Acquire(zyl_h1_stream* s) { zyl_atomic_fetch_add(&s->base.refcount, 1); }

// Pops each chunk before completing it, because completion frees the node. Call it without the
// lock, since the callbacks may enter stream functions that take it.
void CompleteChunks(zyl_h1_stream* s, zyl_linked_list* list, int error_code) {
  while (!zyl_linked_list_empty(list)) {
    zyl_h1_chunk* chunk = ZYL_CONTAINER_OF(zyl_linked_list_pop_front(list), zyl_h1_chunk, node);
    zyl_h1_chunk_complete_and_destroy(chunk, &s->base, error_code);
  }
}

void s_stream_destroy(zyl_http_stream* stream) {
  zyl_h1_stream* s = Of(stream);
  zyl_h1_encoder_message_clean_up(&s->encoder_message);
  zyl_byte_buf_clean_up(&s->incoming_storage_buf);
  zyl_mem_release(s->base.alloc, s);
}

// Takes over what other threads queued, then acts on it after unlocking. With another status than
// ZYL_TASK_STATUS_RUN_READY it just releases the reference from ScheduleTask, and queued chunks
// are left for zyl_h1_stream_complete.
void s_stream_cross_thread_work_task(zyl_channel_task*, void* arg, zyl_task_status status) {
  zyl_h1_stream* s = static_cast<zyl_h1_stream*>(arg);
  if (status == ZYL_TASK_STATUS_RUN_READY) {
    zyl_h1_connection* c = ConnOf(s);
    ZYL_LOGF_TRACE(kStream, "id=%p: Running stream cross-thread work task.", Id(s));
    zyl_h1_connection_lock_synced_data(c);
    // Cleared in the same locked section that takes the data. A change made after the unlock then
    // schedules a new task; clearing the flag later could leave such a change with no task to pick
    // it up.
    s->synced_data.is_cross_thread_work_task_scheduled = false;
    const bool moved_chunks = !zyl_linked_list_empty(&s->synced_data.pending_chunk_list);
    zyl_linked_list_move_all_back(&s->thread_data.pending_chunk_list, &s->synced_data.pending_chunk_list);
    const uint64_t window_update = s->synced_data.pending_window_update;
    s->synced_data.pending_window_update = 0;
    const bool active = s->synced_data.api_state == ZYL_H1_STREAM_API_STATE_ACTIVE;
    const bool has_response = s->synced_data.has_outgoing_response;
    zyl_h1_connection_unlock_synced_data(c);
    bool new_response = false;
    // The synced flag stays true once set. Comparing it with the thread_data copy makes the
    // response count as new in one run only.
    if (has_response && !s->thread_data.has_outgoing_response) {
      s->thread_data.has_outgoing_response = true;
      new_response = true;
    }
    if ((moved_chunks || new_response) && active) {
      zyl_h1_connection_try_write_outgoing_stream(c);
    }
    // The sum saturates, so a huge increment gives the largest window instead of wrapping to a
    // small one. It has to come before reading resumes below, which would otherwise work with the
    // old window.
    s->thread_data.stream_window = s->thread_data.stream_window > UINT64_MAX - window_update
                                       ? UINT64_MAX
                                       : s->thread_data.stream_window + window_update;
    if (window_update != 0 && active) {
      zyl_h1_connection_try_process_read_messages(c);
    }
  }
  // Must stay last, as it may drop the final reference and free s together with the task embedded
  // in it.
  zyl_http_stream_release(&s->base);
}

// Called with the lock held; true when the caller must schedule the task.
bool MarkTaskScheduled(zyl_h1_stream* s) {
  if (s->synced_data.is_cross_thread_work_task_scheduled) {
    ZYL_LOGF_TRACE(kStream, "id=%p: Stream cross-thread work task was already scheduled.", Id(s));
    return false;
  }
  s->synced_data.is_cross_thread_work_task_scheduled = true;
  return true;
}

// Call it only after MarkTaskScheduled returned true, as the stream has a single task object. The
// reference comes first because the task may run and release it before this function returns.
void ScheduleTask(zyl_h1_stream* s) {
  ZYL_LOGF_TRACE(kStream, "id=%p: Scheduling stream cross-thread work task.", Id(s));
  Acquire(s);
  zyl_channel_schedule_task_now(s->base.owning_connection->channel_slot->channel, &s->cross_thread_work_task);
}

// The chunk is built before locking, which keeps the locked part down to state tests and a list
// append. On failure it is destroyed without on_complete, so the error return is the caller's sole
// notice.
int s_stream_write_chunk(zyl_http_stream* stream, const zyl_http1_chunk_options* options) {
  zyl_h1_stream* s = Of(stream);
  if (options->chunk_data == nullptr && options->chunk_data_size > 0) {
    ZYL_LOGF_ERROR(kStream, "id=%p: Chunk data cannot be NULL if data size is non-zero", Id(s));
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  zyl_h1_chunk* chunk = zyl_h1_chunk_new(s->base.alloc, options);
  if (chunk == nullptr) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(kStream, "id=%p: Failed to initialize streamed chunk, error %d (%s).", Id(s), err,
                   zyl_error_name(err));
    return ZYL_OP_ERR;
  }
  zyl_h1_connection* c = ConnOf(s);
  int err = ZYL_ERROR_SUCCESS;
  bool schedule = false;
  zyl_h1_connection_lock_synced_data(c);
  // The state is tested first, so an unactivated stream reports that and not a missing header. On
  // a server stream using_chunked_encoding is false until a chunked response is accepted, and
  // chunks written earlier fail with ZYL_ERROR_INVALID_STATE.
  if (s->synced_data.api_state == ZYL_H1_STREAM_API_STATE_INIT) {
    err = ZYL_ERROR_HTTP_STREAM_NOT_ACTIVATED;
  } else if (s->synced_data.api_state == ZYL_H1_STREAM_API_STATE_COMPLETE) {
    err = ZYL_ERROR_HTTP_STREAM_HAS_COMPLETED;
  } else if (!s->synced_data.using_chunked_encoding) {
    err = ZYL_ERROR_INVALID_STATE;
  } else {
    zyl_linked_list_push_back(&s->synced_data.pending_chunk_list, &chunk->node);
    schedule = MarkTaskScheduled(s);
  }
  zyl_h1_connection_unlock_synced_data(c);
  if (err != ZYL_ERROR_SUCCESS) {
    if (err == ZYL_ERROR_INVALID_STATE) {
      ZYL_LOGF_ERROR(kStream, "id=%p: Cannot write chunks without 'transfer-encoding: chunked' header.", Id(s));
    }
    ZYL_LOGF_ERROR(kStream, "id=%p: Failed to add chunk, error %d (%s)", Id(s), err, zyl_error_name(err));
    zyl_h1_chunk_destroy(chunk);
    return zyl_raise_error(err);
  }
  ZYL_LOGF_TRACE(kStream, "id=%p: Adding chunk with size %llu to stream", Id(s),
                 static_cast<unsigned long long>(options->chunk_data_size));
  if (schedule) {
    ScheduleTask(s);
  }
  return ZYL_OP_SUCCESS;
}

// Adds to a pending total, not to the window itself, which belongs to the channel thread. Calls of
// 10 and 20 made before the task runs arrive as one update of 30.
void s_stream_update_window(zyl_http_stream* stream, size_t increment_size) {
  zyl_h1_stream* s = Of(stream);
  if (increment_size == 0 || !s->base.owning_connection->stream_manual_window_management) {
    return;
  }
  zyl_h1_connection* c = ConnOf(s);
  zyl_h1_connection_lock_synced_data(c);
  s->synced_data.pending_window_update = s->synced_data.pending_window_update > UINT64_MAX - increment_size
                                             ? UINT64_MAX
                                             : s->synced_data.pending_window_update + increment_size;
  // Before activation the update is kept but no task is scheduled; a later run takes it along. The
  // order of the operands matters, as MarkTaskScheduled sets the flag, and a set flag with no task
  // behind it would block later scheduling.
  const bool schedule = s->synced_data.api_state == ZYL_H1_STREAM_API_STATE_ACTIVE && MarkTaskScheduled(s);
  zyl_h1_connection_unlock_synced_data(c);
  if (schedule) {
    ScheduleTask(s);
  }
}

const zyl_http_stream_vtable s_h1_stream_vtable = {
    s_stream_destroy, s_stream_update_window, zyl_h1_stream_activate, s_stream_write_chunk, nullptr, nullptr, nullptr};

// Common setup for both kinds of stream. The zeroed memory matters: id 0 means not yet activated,
// and a null client_data marks a server stream in zyl_h1_stream_complete. The first reference is
// the user's.
zyl_h1_stream* NewStream(zyl_http_connection* connection, void* user_data) {
  auto* s = static_cast<zyl_h1_stream*>(zyl_mem_calloc(connection->alloc, 1, sizeof(zyl_h1_stream)));
  if (s == nullptr) {
    return nullptr;
  }
  s->base.vtable = &s_h1_stream_vtable;
  s->base.alloc = connection->alloc;
  s->base.owning_connection = connection;
  s->base.user_data = user_data;
  zyl_atomic_init_int(&s->base.refcount, 1);
  zyl_channel_task_init(&s->cross_thread_work_task, s_stream_cross_thread_work_task, s,
                        "http1_stream_cross_thread_work");
  // Two lists form one queue. Write calls append to synced_data under the lock, the encoder reads
  // thread_data, and the stream's task moves chunks across in order.
  zyl_linked_list_init(&s->thread_data.pending_chunk_list);
  zyl_linked_list_init(&s->synced_data.pending_chunk_list);
  s->thread_data.stream_window = reinterpret_cast<zyl_h1_connection*>(connection)->initial_stream_window_size;
  return s;
}

}  // namespace

// Validates and encodes the request at once, so a bad one fails here and not at activation. The
// connection does not have the stream in its lists until zyl_h1_stream_activate.
struct zyl_h1_stream* zyl_h1_stream_new_request(struct zyl_http_connection* client_connection,
                                                const struct zyl_http_make_request_options* options) {
  zyl_h1_connection* c = reinterpret_cast<zyl_h1_connection*>(client_connection);
  zyl_h1_stream* s = NewStream(client_connection, options->user_data);
  if (s == nullptr) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(kConn, "id=%p: Cannot create request stream, error %d (%s)", Id(c), err, zyl_error_name(err));
    return nullptr;
  }
  s->base.on_incoming_headers = options->on_response_headers;
  s->base.on_incoming_header_block_done = options->on_response_header_block_done;
  s->base.on_incoming_body = options->on_response_body;
  s->base.on_complete = options->on_complete;
  s->base.client_data = &s->base.client_or_server_data.client;
  s->base.client_data->response_status = -1;
  int err = ZYL_ERROR_SUCCESS;
  // The transform may alter the request, so it runs before the head is rendered from it. If it
  // fails, nothing is encoded.
  if (client_connection->proxy_request_transform != nullptr &&
      client_connection->proxy_request_transform(options->request, client_connection->user_data)) {
    err = zyl_last_error();
  } else if (zyl_h1_encoder_message_init_from_request(&s->encoder_message, s->base.alloc, options->request,
                                                      &s->thread_data.pending_chunk_list)) {
    err = zyl_last_error();
  } else {
    s->is_final_stream = s->encoder_message.has_connection_close_header;
    s->synced_data.using_chunked_encoding = s->encoder_message.has_chunked_encoding_header;
    zyl_h1_connection_lock_synced_data(c);
    // An early refusal only. The code can change after the unlock, so zyl_h1_stream_activate
    // checks it again.
    err = c->synced_data.new_stream_error_code;
    zyl_h1_connection_unlock_synced_data(c);
  }
  if (err != ZYL_ERROR_SUCCESS) {
    ZYL_LOGF_ERROR(kConn, "id=%p: Cannot create request stream, error %d (%s)", Id(c), err, zyl_error_name(err));
    // Destroyed directly, since no one else holds the stream yet. err was saved before the
    // clean-up and is raised after it, so the caller sees the original cause.
    s_stream_destroy(&s->base);
    zyl_raise_error(err);
    return nullptr;
  }
  zyl_byte_cursor method = {};
  zyl_byte_cursor path = {};
  zyl_http_message_get_request_method(options->request, &method);
  zyl_http_message_get_request_path(options->request, &path);
  s->base.request_method = zyl_http_str_to_method(method);
  // The query may carry presigned credentials; only the path is logged.
  zyl_byte_cursor logged_path = path;
  // The cut drops the question mark too, and the log shows a mask instead: /a?b=1 becomes
  // /a?*****.
  for (size_t i = 0; i < path.len; ++i) {
    if (path.ptr[i] == '?') {
      logged_path.len = i;
      break;
    }
  }
  const zyl_byte_cursor version = zyl_http_version_to_str(ZYL_HTTP_VERSION_1_1);
  ZYL_LOGF_DEBUG(kStream, "id=%p: Created client request on connection=%p: %.*s %.*s%s %.*s", Id(s), Id(c),
                 static_cast<int>(method.len), reinterpret_cast<const char*>(method.ptr),
                 static_cast<int>(logged_path.len), reinterpret_cast<const char*>(logged_path.ptr),
                 logged_path.len < path.len ? "?*****" : "", static_cast<int>(version.len),
                 reinterpret_cast<const char*>(version.ptr));
  return s;
}

int zyl_h1_stream_activate(struct zyl_http_stream* stream) {
  zyl_h1_stream* s = Of(stream);
  zyl_h1_connection* c = ConnOf(s);
  zyl_h1_connection_lock_synced_data(c);
  // A nonzero id means the stream is already active, so a repeated call succeeds without linking
  // the node a second time.
  if (s->base.id != 0) {
    zyl_h1_connection_unlock_synced_data(c);
    return ZYL_OP_SUCCESS;
  }
  const int err = c->synced_data.new_stream_error_code;
  if (err != ZYL_ERROR_SUCCESS) {
    zyl_h1_connection_unlock_synced_data(c);
    ZYL_LOGF_ERROR(kConn,
                   "id=%p: Failed to activate the stream id=%p, new streams are not allowed now. error %d (%s)", Id(c),
                   Id(s), err, zyl_error_name(err));
    return zyl_raise_error(err);
  }
  // This is the last step that can fail, so a refused stream uses up no id. Staying under the lock
  // from here to the list append keeps ids and list order in step.
  const uint32_t id = zyl_http_connection_get_next_stream_id(&c->base);
  if (id == 0) {
    zyl_h1_connection_unlock_synced_data(c);
    return ZYL_OP_ERR;
  }
  s->base.id = id;
  s->synced_data.api_state = ZYL_H1_STREAM_API_STATE_ACTIVE;
  zyl_linked_list_push_back(&c->synced_data.new_client_stream_list, &s->node);
  Acquire(s);  // the connection's, until completion
  const bool already = c->synced_data.is_cross_thread_work_task_scheduled;
  c->synced_data.is_cross_thread_work_task_scheduled = true;
  zyl_h1_connection_unlock_synced_data(c);
  if (already) {
    ZYL_LOGF_TRACE(kConn, "id=%p: Connection cross-thread work task was already scheduled", Id(c));
  } else {
    ZYL_LOGF_TRACE(kConn, "id=%p: Scheduling connection cross-thread work task.", Id(c));
    zyl_channel_schedule_task_now(c->base.channel_slot->channel, &c->cross_thread_work_task);
  }
  return ZYL_OP_SUCCESS;
}

struct zyl_h1_stream* zyl_h1_stream_new_request_handler(const struct zyl_http_request_handler_options* options) {
  zyl_h1_connection* c = reinterpret_cast<zyl_h1_connection*>(options->server_connection);
  // The thread test comes first because the flag after it is thread_data, which is read without
  // the lock.
  if (!zyl_channel_thread_is_callers_thread(c->base.channel_slot->channel) ||
      !c->thread_data.can_create_request_handler_stream) {
    ZYL_LOGF_ERROR(kConn,
                   "id=%p: zyl_http_stream_new_server_request_handler() can only be called during incoming request "
                   "callback.",
                   Id(c));
    zyl_raise_error(ZYL_ERROR_INVALID_STATE);
    return nullptr;
  }
  zyl_h1_stream* s = NewStream(&c->base, options->user_data);
  uint32_t id = 0;
  if (s == nullptr || (id = zyl_http_connection_get_next_stream_id(&c->base)) == 0) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(kConn, "id=%p: Failed to create request handler stream, error %d (%s).", Id(c), err,
                   zyl_error_name(err));
    if (s != nullptr) {
      s_stream_destroy(&s->base);
    }
    return nullptr;
  }
  s->base.id = id;
  s->base.on_incoming_headers = options->on_request_headers;
  s->base.on_incoming_header_block_done = options->on_request_header_block_done;
  s->base.on_incoming_body = options->on_request_body;
  s->base.on_complete = options->on_complete;
  s->base.server_data = &s->base.client_or_server_data.server;
  s->base.server_data->on_request_done = options->on_request_done;
  s->synced_data.api_state = ZYL_H1_STREAM_API_STATE_ACTIVE;
  zyl_atomic_store_int(&s->base.refcount, 2);  // the user's and the connection's
  // One permission is good for one stream; another call in the same callback fails at the check
  // above.
  c->thread_data.can_create_request_handler_stream = false;
  c->thread_data.incoming_stream = s;
  zyl_linked_list_push_back(&c->thread_data.stream_list, &s->node);
  // Taken after the last step that can fail, so the error path has no connection reference to give
  // back.
  zyl_http_connection_acquire(&c->base);
  ZYL_LOGF_TRACE(kConn, "id=%p: Created request handler stream on server connection=%p", Id(s), Id(c));
  return s;
}

// Encodes into a local message first and moves it into the stream only if the state allows. A
// second response therefore cannot overwrite one that is being sent.
int zyl_h1_stream_send_response(struct zyl_h1_stream* stream, struct zyl_http_message* response) {
  zyl_h1_stream* s = stream;
  zyl_h1_connection* c = ConnOf(s);
  zyl_h1_encoder_message message = {};
  int err = ZYL_ERROR_SUCCESS;
  bool schedule = false;
  if (zyl_h1_encoder_message_init_from_response(&message, s->base.alloc, response,
                                                s->base.request_method == ZYL_HTTP_METHOD_HEAD,
                                                &s->thread_data.pending_chunk_list)) {
    err = zyl_last_error();
  } else {
    zyl_h1_connection_lock_synced_data(c);
    if (s->synced_data.api_state == ZYL_H1_STREAM_API_STATE_COMPLETE) {
      err = ZYL_ERROR_HTTP_STREAM_HAS_COMPLETED;
    } else if (s->synced_data.has_outgoing_response) {
      ZYL_LOGF_ERROR(kStream, "id=%p: Response already created on the stream", Id(s));
      err = ZYL_ERROR_INVALID_STATE;
    } else {
      s->synced_data.has_outgoing_response = true;
      // The struct copy hands the head buffer to the stream, so the local must not be cleaned up
      // on this path. The task reads has_outgoing_response under the same lock and thus finds the
      // message complete.
      s->encoder_message = message;
      if (message.has_connection_close_header) {
        s->is_final_stream = true;
        c->synced_data.new_stream_error_code = ZYL_ERROR_HTTP_CONNECTION_CLOSED;
      }
      s->synced_data.using_chunked_encoding = message.has_chunked_encoding_header;
      schedule = MarkTaskScheduled(s);
    }
    zyl_h1_connection_unlock_synced_data(c);
  }
  if (err != ZYL_ERROR_SUCCESS) {
    ZYL_LOGF_ERROR(kStream, "id=%p: Sending response on the stream failed, error %d (%s)", Id(s), err,
                   zyl_error_name(err));
    zyl_h1_encoder_message_clean_up(&message);
    return zyl_raise_error(err);
  }
  ZYL_LOGF_DEBUG(kStream, "id=%p: Created response on connection=%p: ", Id(s), Id(c));
  if (schedule) {
    ScheduleTask(s);
  }
  return ZYL_OP_SUCCESS;
}

// Must run on the channel thread, since it touches thread_data and the stream's list node without
// the lock. Chunks are settled before on_complete, and the reference goes last.
void zyl_h1_stream_complete(struct zyl_h1_stream* stream, int error_code) {
  zyl_h1_stream* s = stream;
  zyl_h1_connection* c = ConnOf(s);
  // A CONNECT answered with 200 turns the connection into a tunnel. This precedes the report
  // because a failed switch replaces success with an error. The client_data test guards the read
  // of response_status.
  if (error_code == ZYL_ERROR_SUCCESS && s->base.client_data != nullptr &&
      s->base.request_method == ZYL_HTTP_METHOD_CONNECT && s->base.client_data->response_status == 200 &&
      zyl_h1_connection_switch_protocols(c)) {
    error_code = ZYL_ERROR_HTTP_PROTOCOL_SWITCH_FAILURE;
    zyl_h1_connection_shutdown_due_to_error(c, error_code);
  }
  zyl_linked_list_remove(&s->node);
  if (error_code != ZYL_ERROR_SUCCESS) {
    ZYL_LOGF_DEBUG(kStream, "id=%p: Stream completed with error code %d (%s).", Id(s), error_code,
                   zyl_error_name(error_code));
  } else if (s->base.client_data != nullptr) {
    ZYL_LOGF_DEBUG(kStream, "id=%p: Client request complete, response status: %d (%s).", Id(s),
                   s->base.client_data->response_status, zyl_http_status_text(s->base.client_data->response_status));
  } else {
    ZYL_LOGF_DEBUG(kStream, "id=%p: Server response to %.*s request complete.", Id(s),
                   static_cast<int>(s->base.server_data->request_method_str.len),
                   reinterpret_cast<const char*>(s->base.server_data->request_method_str.ptr));
  }
  if (s->is_final_stream) {
    ZYL_LOGF_TRACE(kConn, "id=%p: Closing connection due to completion of final stream.", Id(c));
    zyl_http_connection_close(&c->base);
  }
  zyl_h1_connection_lock_synced_data(c);
  // Set in the same locked section that empties the synced list. From then on s_stream_write_chunk
  // refuses chunks, so none can land in a list that is no longer drained.
  s->synced_data.api_state = ZYL_H1_STREAM_API_STATE_COMPLETE;
  zyl_linked_list_move_all_back(&s->thread_data.pending_chunk_list, &s->synced_data.pending_chunk_list);
  zyl_h1_connection_unlock_synced_data(c);
  // Runs without the lock, as a callback may write to the stream again and would need it. Chunks
  // not fully sent get this error even when the stream itself ends in success.
  CompleteChunks(s, &s->thread_data.pending_chunk_list, ZYL_ERROR_HTTP_STREAM_HAS_COMPLETED);
  if (s->base.on_complete != nullptr) {
    s->base.on_complete(&s->base, error_code, s->base.user_data);
  }
  // Gives back the connection's reference, which kept s alive even if the user released theirs
  // inside on_complete.
  zyl_http_stream_release(&s->base);
}
