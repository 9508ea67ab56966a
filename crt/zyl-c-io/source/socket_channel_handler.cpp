// The socket channel handler: the read loop with its per-tick limit and
// re-read task, write completions, the two-phase shutdown and statistics.
#include "zyl/io/socket_channel_handler.h"

#include <string.h>

#include "zyl/common/array_list.h"
#include "zyl/io/message_pool.h"

namespace {

// Moves bytes between a socket and the channel slot it sits in: readable events end in DoRead,
// which fills pool messages and sends them up the channel, while write messages go to the socket
// and are freed in OnWriteCompleted. DoRead stops at the smaller of the downstream window and
// max_read_size, and ReadTask, queued after a full tick or a window increment, picks up the rest.
// Both users of read_task_storage treat a non-null task_fn as a read already queued. Once Shutdown
// sets shutdown_in_progress, reading stops, and the write direction finishes later in CloseTask.
struct SocketHandler {
  zyl_socket* socket;
  zyl_channel_slot* slot;
  size_t max_read_size;
  zyl_channel_task read_task_storage;
  zyl_channel_task shutdown_task_storage;
  zyl_crt_statistics_socket stats;
  // Kept for CloseTask, whose single argument is the handler.
  int shutdown_err_code;
  // Set by Shutdown for either direction and not cleared again.
  bool shutdown_in_progress;
};

SocketHandler* Of(zyl_channel_handler* handler) { return static_cast<SocketHandler*>(handler->impl); }
void* Id(zyl_channel_handler* handler) { return static_cast<void*>(handler); }

void ReadTask(zyl_channel_task* task, void* arg, zyl_task_status status);

// Returns true when the window or the per-tick limit stopped the read, so
// that bytes may still wait in the socket.
bool DoRead(zyl_channel_handler* handler) {
  SocketHandler* h = Of(handler);
  const size_t downstream_window = zyl_channel_slot_downstream_read_window(h->slot);
  // With a window of 20000 and a max_read_size of 16384 the tick may read 16384 bytes; with a
  // window of 4096 it may read 4096.
  const size_t max_to_read = downstream_window < h->max_read_size ? downstream_window : h->max_read_size;
  ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET_HANDLER, "id=%p: invoking read. Downstream window %llu, max_to_read %llu",
                 Id(handler), static_cast<unsigned long long>(downstream_window),
                 static_cast<unsigned long long>(max_to_read));
  // A closed window is not an error. Nothing is queued here, because IncrementReadWindow starts
  // the next read.
  if (max_to_read == 0) {
    return true;
  }
  size_t total_read = 0;
  size_t read = 0;
  // Sending a message runs other handlers, which may start a shutdown, so the flag is tested again
  // before each read.
  while (total_read < max_to_read && !h->shutdown_in_progress) {
    const size_t iter_max_read = max_to_read - total_read;
    zyl_io_message* message = zyl_channel_acquire_message_from_pool(h->slot->channel, ZYL_IO_MESSAGE_APPLICATION_DATA,
                                                                    iter_max_read);
    if (message == nullptr) {
      break;
    }
    if (zyl_socket_read(h->socket, &message->message_data, &read) != ZYL_OP_SUCCESS) {
      // The message has not been handed on yet, so it must be released here. The same holds when
      // the send below fails; after a successful send it must not be touched.
      zyl_mem_release(message->allocator, message);
      break;
    }
    total_read += read;
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET_HANDLER, "id=%p: read %llu from socket", Id(handler),
                   static_cast<unsigned long long>(read));
    if (zyl_channel_slot_send_message(h->slot, message, ZYL_CHANNEL_DIR_READ) != ZYL_OP_SUCCESS) {
      zyl_mem_release(message->allocator, message);
      break;
    }
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET_HANDLER, "id=%p: total read on this tick %llu", Id(handler),
                 static_cast<unsigned long long>(total_read));
  h->stats.bytes_read += total_read;

  // Falling short means that the loop broke early, and the last error tells why. Would-block is
  // the normal end of the data; another error, such as a closed socket or a failed send, shuts the
  // channel down.
  if (total_read < max_to_read) {
    const int last_error = zyl_last_error();
    if (last_error != ZYL_IO_READ_WOULD_BLOCK && !h->shutdown_in_progress) {
      zyl_channel_shutdown(h->slot->channel, last_error);
    }
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET_HANDLER,
                   "id=%p: out of data to read on socket. Waiting on event-loop notification.", Id(handler));
    return false;
  }
  // Equality with max_read_size singles out the tick limit. If a window of 4096 was the smaller
  // limit, no task is queued, since the next window increment does that. The task_fn test keeps a
  // task that is already queued from being initialised again.
  if (!h->shutdown_in_progress && total_read == h->max_read_size && h->read_task_storage.task_fn == nullptr) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET_HANDLER,
                   "id=%p: more data is pending read, but we've exceeded the max read on this tick. Scheduling a "
                   "task to read on next tick.",
                   Id(handler));
    zyl_channel_task_init(&h->read_task_storage, ReadTask, handler, "socket_handler_re_read");
    zyl_channel_schedule_task_now(h->slot->channel, &h->read_task_storage);
  }
  return true;
}

void ReadTask(zyl_channel_task* task, void* arg, zyl_task_status status) {
  // Cleared before DoRead runs, because DoRead queues the next read only when task_fn is null. A
  // cancelled task clears it too, but reads nothing.
  task->task_fn = nullptr;
  task->arg = nullptr;
  if (status == ZYL_TASK_STATUS_RUN_READY) {
    DoRead(static_cast<zyl_channel_handler*>(arg));
  }
}

void OnReadable(zyl_socket*, int error_code, void* user_data) {
  auto* handler = static_cast<zyl_channel_handler*>(user_data);
  SocketHandler* h = Of(handler);
  ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET_HANDLER, "id=%p: socket is now readable", Id(handler));
  // Data that arrived before a close still goes up first. After the peer's
  // close, what a limit left unread is read by the re-read task or the next
  // window increment, and the read that reaches the end shuts the channel
  // down: shutting it down now would drop those bytes.
  const bool limited = DoRead(handler);
  // The flag test avoids asking for a second shutdown when the read has already led to one.
  if (error_code != 0 && !h->shutdown_in_progress && !(error_code == ZYL_IO_SOCKET_CLOSED && limited)) {
    zyl_channel_shutdown(h->slot->channel, error_code);
  }
}

int ProcessReadMessage(zyl_channel_handler* handler, zyl_channel_slot*, zyl_io_message*) {
  ZYL_LOGF_FATAL(ZYL_LS_IO_SOCKET_HANDLER,
                 "id=%p: process_read_message called on socket handler. This should never happen", Id(handler));
  return zyl_raise_error(ZYL_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT);
}

void OnWriteCompleted(zyl_socket* socket, int error_code, size_t bytes_written, void* user_data) {
  auto* message = static_cast<zyl_io_message*>(user_data);
  // Saved first, because the shutdown at the end needs the channel after the message is freed.
  zyl_channel* channel = message->owning_channel;
  ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET_HANDLER, "static: write of size %llu, completed on channel %p",
                 static_cast<unsigned long long>(bytes_written), static_cast<void*>(channel));
  if (message->on_completion != nullptr) {
    message->on_completion(channel, message, error_code, message->user_data);
  }
  // A write can complete with no socket or handler left to credit; its bytes then go uncounted.
  if (socket != nullptr && socket->handler != nullptr) {
    Of(socket->handler)->stats.bytes_written += bytes_written;
  }
  zyl_mem_release(message->allocator, message);
  if (error_code != 0) {
    zyl_channel_shutdown(channel, error_code);
  }
}

// The message travels as user data to OnWriteCompleted, which frees it. When the socket is closed,
// it is neither handed over nor freed here.
int ProcessWriteMessage(zyl_channel_handler* handler, zyl_channel_slot*, zyl_io_message* message) {
  SocketHandler* h = Of(handler);
  ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET_HANDLER, "id=%p: writing message of size %llu", Id(handler),
                 static_cast<unsigned long long>(message->message_data.len));
  if (!zyl_socket_is_open(h->socket)) {
    return zyl_raise_error(ZYL_IO_SOCKET_CLOSED);
  }
  zyl_byte_cursor cursor = zyl_byte_cursor_from_buf(&message->message_data);
  return zyl_socket_write(h->socket, &cursor, OnWriteCompleted, message);
}

// The size is ignored, because DoRead asks the slot for the current window. Reading from a task
// keeps a handler that opens its window while handling a message from re-entering DoRead, and
// several increments before the task runs share one read.
int IncrementReadWindow(zyl_channel_handler* handler, zyl_channel_slot*, size_t) {
  SocketHandler* h = Of(handler);
  if (!h->shutdown_in_progress && h->read_task_storage.task_fn == nullptr) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET_HANDLER,
                   "id=%p: increment read window message received, scheduling task for another read operation.",
                   Id(handler));
    zyl_channel_task_init(&h->read_task_storage, ReadTask, handler, "socket_handler_read_on_window_increment");
    zyl_channel_schedule_task_now(h->slot->channel, &h->read_task_storage);
  }
  return ZYL_OP_SUCCESS;
}

// The status is ignored on purpose of completion: a cancelled task must report too, or the write
// direction would never be reported as shut down.
void CloseTask(zyl_channel_task* task, void* arg, zyl_task_status) {
  (void)task;
  auto* handler = static_cast<zyl_channel_handler*>(arg);
  SocketHandler* h = Of(handler);
  zyl_channel_slot_on_handler_shutdown_complete(h->slot, ZYL_CHANNEL_DIR_WRITE, h->shutdown_err_code, false);
}

int Shutdown(zyl_channel_handler* handler, zyl_channel_slot* slot, zyl_channel_direction dir, int error_code,
             bool free_scarce_resources_immediately) {
  SocketHandler* h = Of(handler);
  h->shutdown_in_progress = true;
  if (dir == ZYL_CHANNEL_DIR_READ) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET_HANDLER, "id=%p: shutting down read direction with error_code %d", Id(handler),
                   error_code);
    // Otherwise the socket stays open through the read phase, so writes can still go out until the
    // write direction is shut down.
    if (free_scarce_resources_immediately && zyl_socket_is_open(h->socket)) {
      if (zyl_socket_close(h->socket) != ZYL_OP_SUCCESS) {
        return ZYL_OP_ERR;
      }
    }
    return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, free_scarce_resources_immediately);
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET_HANDLER, "id=%p: shutting down write direction with error_code %d", Id(handler),
                 error_code);
  // The read phase may have closed the socket already.
  if (zyl_socket_is_open(h->socket)) {
    zyl_socket_close(h->socket);
  }
  // Completing from a task lets the socket's pending write callbacks run first.
  h->shutdown_err_code = error_code;
  // This task has its own storage because a read task may still be queued at this point.
  zyl_channel_task_init(&h->shutdown_task_storage, CloseTask, handler, "socket_handler_close");
  zyl_channel_schedule_task_now(slot->channel, &h->shutdown_task_storage);
  return ZYL_OP_SUCCESS;
}

size_t InitialWindowSize(zyl_channel_handler*) { return SIZE_MAX; }
size_t MessageOverhead(zyl_channel_handler*) { return 0; }

// The handler and its impl come from one zyl_mem_acquire_many call, so this one release covers
// both. The socket is not closed here.
void Destroy(zyl_channel_handler* handler) {
  SocketHandler* h = Of(handler);
  zyl_crt_statistics_socket_cleanup(&h->stats);
  zyl_mem_release(handler->alloc, handler);
}

void ResetStatistics(zyl_channel_handler* handler) { zyl_crt_statistics_socket_reset(&Of(handler)->stats); }

void GatherStatistics(zyl_channel_handler* handler, zyl_array_list* stats_list) {
  // The list receives the address of the live counters, so the entry is usable only while this
  // handler exists.
  void* stats = &Of(handler)->stats;
  zyl_array_list_push_back(stats_list, &stats);
}

zyl_channel_handler_vtable s_vtable = {ProcessReadMessage, ProcessWriteMessage, IncrementReadWindow,
                                       Shutdown,           InitialWindowSize,   MessageOverhead,
                                       Destroy,            ResetStatistics,     GatherStatistics};

}  // namespace

struct zyl_channel_handler* zyl_socket_handler_new(struct zyl_allocator* allocator, struct zyl_socket* socket,
                                                    struct zyl_channel_slot* slot, size_t max_read_size) {
  ZYL_PRECONDITION(socket != nullptr && slot != nullptr);
  zyl_channel_handler* handler = nullptr;
  SocketHandler* impl = nullptr;
  if (zyl_mem_acquire_many(allocator, 2, &handler, sizeof(zyl_channel_handler), &impl, sizeof(SocketHandler)) ==
      nullptr) {
    return nullptr;
  }
  // Zeroing leaves task_fn null, which the read paths take as no read queued.
  memset(impl, 0, sizeof(*impl));
  impl->socket = socket;
  impl->slot = slot;
  impl->max_read_size = max_read_size;
  impl->shutdown_in_progress = false;
  if (zyl_crt_statistics_socket_init(&impl->stats) != ZYL_OP_SUCCESS) {
    zyl_mem_release(allocator, handler);
    return nullptr;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET_HANDLER, "id=%p: Socket handler created with max_read_size of %llu",
                 static_cast<void*>(handler), static_cast<unsigned long long>(max_read_size));
  handler->alloc = allocator;
  handler->impl = impl;
  handler->vtable = &s_vtable;
  handler->slot = slot;
  // Subscribing comes after the fields are set, since OnReadable reaches its state through
  // handler->impl.
  if (zyl_socket_subscribe_to_readable_events(socket, OnReadable, handler) != ZYL_OP_SUCCESS) {
    zyl_crt_statistics_socket_cleanup(&impl->stats);
    zyl_mem_release(allocator, handler);
    return nullptr;
  }
  // Lets OnWriteCompleted find the statistics from the socket alone.
  socket->handler = handler;
  return handler;
}
