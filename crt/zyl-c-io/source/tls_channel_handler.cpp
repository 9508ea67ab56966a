// The TLS channel handler over one qtl connection (handshake with time-out,
// ciphertext queue, windows widened for record overhead, delayed closing
// alert, statistics) and the one-shot ALPN handler.
#include <errno.h>
#include <string.h>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_init.h"
#include "tls/qtl_record.h"
#include "tls/qtl_record_calls.h"
#include "utils/qtl_errors.h"
#include "zyl/common/array_list.h"
#include "zyl/common/string.h"
#include "zyl/common/thread.h"
#include "zyl/io/io.h"
#include "zyl/io/tls_channel_handler.h"

namespace {

// An estimate of a handshake's size, so the socket feeds it without waiting
// for the application to open the window.
constexpr size_t kInitialWindowSize = 7168;
// An estimate of one record's header, MAC and padding.
constexpr size_t kMessageOverhead = 53;
// The most plaintext one TLS record carries; IncrementReadWindow divides by it to estimate how
// many records a window will need.
constexpr size_t kMaxRecordSize = 16384;

// The state of one TLS connection in a channel. The generic handler is embedded and its impl
// points back here, so both share one allocation and one lifetime.
struct TlsHandler {
  zyl_channel_handler handler;
  zyl_tls_channel_handler_shared shared;
  // Owned by this struct: Destroy frees it, as do the failure paths of NewHandler.
  qtl_connection* connection;
  zyl_channel_slot* slot;
  // Ciphertext messages in arrival order that RecvCallback has not fully consumed. The queue owns
  // them, and each message's copy_mark records how far it has been read.
  zyl_linked_list input_queue;
  zyl_byte_buf protocol;
  zyl_byte_buf server_name;
  // The completion callback of the write in progress, parked here by ProcessWriteMessage until
  // SendCallback moves it to an outgoing message.
  zyl_channel_on_message_write_completed_fn* latest_message_on_completion;
  void* latest_message_completion_user_data;
  // One task object shared by NegotiationTask and ReadTask. The read paths schedule it only while
  // node.next is null, which keeps a pending task from being initialised again.
  zyl_channel_task sequential_task;
  zyl_tls_on_negotiation_result_fn* on_negotiation_result;
  zyl_tls_on_data_read_fn* on_data_read;
  zyl_tls_on_error_fn* on_error;
  void* user_data;
  bool advertise_alpn_message;
  // Gates application data: until it is set, incoming messages drive the handshake and writes are
  // refused.
  bool negotiation_finished;
  // What Shutdown saves for DelayedShutdownTask, which finishes the write direction later with the
  // same slot and error.
  struct {
    zyl_channel_task task;
    zyl_channel_slot* slot;
    int error;
  } delayed_shutdown;
};

TlsHandler* Of(zyl_channel_handler* handler) { return static_cast<TlsHandler*>(handler->impl); }
void* Id(zyl_channel_handler* handler) { return static_cast<void*>(handler); }

// The comparison is made against SIZE_MAX - b so that the test itself cannot wrap; a sum that
// would overflow is clamped to SIZE_MAX.
size_t AddSaturating(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }
uint64_t AddSaturating64(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

void ReleaseMessage(zyl_io_message* message) { zyl_mem_release(message->allocator, message); }

// Feeds ciphertext to qtl from the queue instead of a socket. With queued messages of 10 and 20
// bytes and a 16-byte request, the first is copied whole and released, and the second gives 6
// bytes and returns to the front with copy_mark at 6.
int RecvCallback(void* io_context, uint8_t* buf, uint32_t len) {
  TlsHandler* h = static_cast<TlsHandler*>(io_context);
  size_t written = 0;
  while (!zyl_linked_list_empty(&h->input_queue) && written < len) {
    zyl_linked_list_node* node = zyl_linked_list_pop_front(&h->input_queue);
    zyl_io_message* message = ZYL_CONTAINER_OF(node, zyl_io_message, queueing_handle);
    const size_t remaining_message = message->message_data.len - message->copy_mark;
    const size_t remaining_buf = len - written;
    const size_t to_write = remaining_message < remaining_buf ? remaining_message : remaining_buf;
    memcpy(buf + written, message->message_data.buffer + message->copy_mark, to_write);
    written += to_write;
    message->copy_mark += to_write;
    if (message->copy_mark == message->message_data.len) {
      ReleaseMessage(message);
    } else {
      // It goes back to the front, not the back, because the ciphertext must reach qtl in order.
      zyl_linked_list_push_front(&h->input_queue, &message->queueing_handle);
    }
  }
  if (written > 0) {
    return static_cast<int>(written);
  }
  // An empty queue is reported as a would-block condition, since zero from a receive call would
  // conventionally mean end of stream.
  errno = EAGAIN;
  return -1;
}

// Wraps the ciphertext qtl produces in channel messages and sends them toward the socket. If a
// message fails midway the callback returns -1, even though earlier chunks have already been
// passed on.
int SendCallback(void* io_context, const uint8_t* buf, uint32_t len) {
  TlsHandler* h = static_cast<TlsHandler*>(io_context);
  size_t processed = 0;
  while (processed < len) {
    // Room is left in each message for handlers nearer the socket. With 20000 bytes to send, an
    // overhead of 100 and a message capacity of 16384, the first message takes 16284 bytes and the
    // next pass handles the remaining 3716.
    const size_t overhead = zyl_channel_slot_upstream_message_overhead(h->slot);
    const size_t left = len - processed;
    zyl_io_message* message = zyl_channel_acquire_message_from_pool(h->slot->channel, ZYL_IO_MESSAGE_APPLICATION_DATA,
                                                                    AddSaturating(left, overhead));
    // A capacity no larger than the overhead would leave no room for data: the subtraction below
    // would wrap or give zero, and a zero-byte chunk would make no progress.
    if (message == nullptr || message->message_data.capacity <= overhead) {
      if (message != nullptr) {
        ReleaseMessage(message);
      }
      errno = ENOMEM;
      return -1;
    }
    const size_t available = message->message_data.capacity - overhead;
    const size_t to_write = available < left ? available : left;
    zyl_byte_cursor chunk = zyl_byte_cursor_from_array(buf + processed, to_write);
    if (zyl_byte_buf_append(&message->message_data, &chunk) != ZYL_OP_SUCCESS) {
      ReleaseMessage(message);
      return -1;
    }
    processed += message->message_data.len;
    // The completion belongs to the message that carries the last byte.
    if (processed == len) {
      message->on_completion = h->latest_message_on_completion;
      message->user_data = h->latest_message_completion_user_data;
      // Cleared once handed over, so that later output with no application write behind it, such
      // as a closing alert, does not fire the same completion again.
      h->latest_message_on_completion = nullptr;
      h->latest_message_completion_user_data = nullptr;
    }
    if (zyl_channel_slot_send_message(h->slot, message, ZYL_CHANNEL_DIR_WRITE) != ZYL_OP_SUCCESS) {
      // A message that could not be sent still belongs to this function, so it is released here.
      ReleaseMessage(message);
      errno = EPIPE;
      return -1;
    }
  }
  if (processed > 0) {
    return static_cast<int>(processed);
  }
  errno = EAGAIN;
  return -1;
}

const char* QtlMessage(int error) { return qtl_strerror(error, "EN"); }
const char* QtlDebug(int error) { return qtl_strerror_debug(error, "EN"); }

// Advances the handshake as far as the queued input allows. ZYL_OP_SUCCESS means only that it has
// not failed: it may be finished or waiting for more bytes, so callers must check
// negotiation_finished.
int DriveNegotiation(zyl_channel_handler* handler) {
  TlsHandler* h = Of(handler);
  // Called on each pass, but only the first one starts the clock and the time-out.
  zyl_on_drive_tls_negotiation(&h->shared);
  int blocked = QTL_NOT_BLOCKED;
  do {
    const int rc = qtl_negotiate(h->connection, &blocked);
    // Saved at once, because later library calls may overwrite the thread's qtl_errno.
    const int qtl_error = qtl_errno;
    if (rc == 0) {
      h->negotiation_finished = true;
      const char* protocol = qtl_get_application_protocol(h->connection);
      if (protocol != nullptr) {
        ZYL_LOGF_DEBUG(ZYL_LS_IO_TLS, "id=%p: Alpn protocol negotiated as %s", Id(handler), protocol);
        h->protocol = zyl_byte_buf_from_c_str(protocol);
      }
      const char* server_name = qtl_get_server_name(h->connection);
      if (server_name != nullptr) {
        ZYL_LOGF_DEBUG(ZYL_LS_IO_TLS, "id=%p: Remote server name is %s", Id(handler), server_name);
        h->server_name = zyl_byte_buf_from_c_str(server_name);
      }
      // The protocol is announced to the handler on the right before the completion is recorded
      // and the user callback runs. Without a right neighbour, the option or a negotiated
      // protocol, nothing is sent.
      if (h->slot->adj_right != nullptr && h->advertise_alpn_message && h->protocol.len > 0) {
        zyl_io_message* message = zyl_channel_acquire_message_from_pool(
            h->slot->channel, ZYL_IO_MESSAGE_APPLICATION_DATA, sizeof(zyl_tls_negotiated_protocol_message));
        if (message == nullptr) {
          zyl_channel_shutdown(h->slot->channel, zyl_last_error());
          // The shutdown has already been requested with the real error. Returning a failure would
          // make ProcessReadMessage request another one as a negotiation failure.
          return ZYL_OP_SUCCESS;
        }
        message->message_tag = ZYL_TLS_NEGOTIATED_PROTOCOL_MESSAGE;
        // The payload is the buffer structure itself, not the protocol text;
        // AlpnProcessReadMessage copies the same structure back out.
        zyl_tls_negotiated_protocol_message protocol_message = {h->protocol};
        memcpy(message->message_data.buffer, &protocol_message, sizeof(protocol_message));
        message->message_data.len = sizeof(protocol_message);
        if (zyl_channel_slot_send_message(h->slot, message, ZYL_CHANNEL_DIR_READ) != ZYL_OP_SUCCESS) {
          ReleaseMessage(message);
          zyl_channel_shutdown(h->slot->channel, zyl_last_error());
          return ZYL_OP_SUCCESS;
        }
      }
      // Recorded before the callback, so the callback sees a final status and a time-out that
      // fires later finds nothing to do.
      zyl_on_tls_negotiation_completed(&h->shared, ZYL_ERROR_SUCCESS);
      if (h->on_negotiation_result != nullptr) {
        h->on_negotiation_result(handler, h->slot, ZYL_ERROR_SUCCESS, h->user_data);
      }
      return ZYL_OP_SUCCESS;
    }
    const int error_type = qtl_error_get_type(qtl_error);
    // A blocked error only means that qtl needs more input or output room; any other type ends the
    // handshake.
    if (error_type != QTL_ERR_T_BLOCKED) {
      ZYL_LOGF_WARN(ZYL_LS_IO_TLS, "id=%p: negotiation failed with error %s (%s)", Id(handler),
                    QtlMessage(qtl_error), QtlDebug(qtl_error));
      if (error_type == QTL_ERR_T_ALERT) {
        ZYL_LOGF_DEBUG(ZYL_LS_IO_TLS, "id=%p: Alert code %d", Id(handler),
                       qtl_connection_get_alert(h->connection));
      }
      h->negotiation_finished = false;
      zyl_raise_error(ZYL_IO_TLS_ERROR_NEGOTIATION_FAILURE);
      zyl_on_tls_negotiation_completed(&h->shared, ZYL_IO_TLS_ERROR_NEGOTIATION_FAILURE);
      if (h->on_negotiation_result != nullptr) {
        h->on_negotiation_result(handler, h->slot, ZYL_IO_TLS_ERROR_NEGOTIATION_FAILURE, h->user_data);
      }
      return ZYL_OP_ERR;
    }
  } while (blocked == QTL_NOT_BLOCKED);
  return ZYL_OP_SUCCESS;
}

// Runs the first handshake step on the channel's thread when negotiation was requested from
// another one. The outcome is reported through on_negotiation_result, as there is no caller left
// to take a return value.
void NegotiationTask(zyl_channel_task* task, void* arg, zyl_task_status status) {
  task->task_fn = nullptr;
  task->arg = nullptr;
  if (status == ZYL_TASK_STATUS_RUN_READY) {
    DriveNegotiation(static_cast<zyl_channel_handler*>(arg));
  }
}

// Declared early because ProcessReadMessage schedules this task, and the task in turn calls
// ProcessReadMessage.
void ReadTask(zyl_channel_task* task, void* arg, zyl_task_status status);

// Handles ciphertext from the socket, or with a null message retries what is already queued.
// Before the handshake ends it only drives negotiation; afterwards it decrypts as much as the
// right neighbour's window admits.
int ProcessReadMessage(zyl_channel_handler* handler, zyl_channel_slot* slot, zyl_io_message* message) {
  TlsHandler* h = Of(handler);
  if (message != nullptr) {
    // From here the queue owns the message, and RecvCallback or FreeQueuedInput releases it. That
    // is why every later path returns success, including those that shut the channel down.
    zyl_linked_list_push_back(&h->input_queue, &message->queueing_handle);
    if (!h->negotiation_finished) {
      // Read before negotiating, because RecvCallback may release the message during the
      // handshake.
      const size_t message_len = message->message_data.len;
      if (DriveNegotiation(handler) == ZYL_OP_SUCCESS) {
        // The handshake consumed these bytes; let the socket keep feeding it.
        zyl_channel_slot_increment_read_window(slot, message_len);
        // Application data can share a flight with the last handshake
        // message; read it once the handlers to the right are in place.
        if (h->negotiation_finished && h->sequential_task.node.next == nullptr) {
          zyl_channel_task_init(&h->sequential_task, ReadTask, handler, "qtl_channel_handler_read_after_negotiation");
          zyl_channel_schedule_task_now(slot->channel, &h->sequential_task);
        }
      } else {
        zyl_channel_shutdown(slot->channel, ZYL_IO_TLS_ERROR_NEGOTIATION_FAILURE);
      }
      return ZYL_OP_SUCCESS;
    }
  }
  // With no handler to the right there is no window to respect, so the limit is effectively
  // removed and on_data_read is the one consumer.
  const size_t downstream_window =
      slot->adj_right != nullptr ? zyl_channel_slot_downstream_read_window(slot) : SIZE_MAX;
  ZYL_LOGF_TRACE(ZYL_LS_IO_TLS, "id=%p: Downstream window %llu", Id(handler),
                 static_cast<unsigned long long>(downstream_window));
  size_t processed = 0;
  int blocked = QTL_NOT_BLOCKED;
  // Stops when the window is used up or qtl reports it is blocked. Ciphertext beyond the window
  // stays queued until IncrementReadWindow schedules another read.
  while (processed < downstream_window && blocked == QTL_NOT_BLOCKED) {
    // The request never exceeds the remaining window, and the message may be smaller than asked.
    // With a window of 20000 and 16384 bytes read on the first pass, the second asks for 3616.
    zyl_io_message* outgoing = zyl_channel_acquire_message_from_pool(slot->channel, ZYL_IO_MESSAGE_APPLICATION_DATA,
                                                                     downstream_window - processed);
    if (outgoing == nullptr) {
      // The incoming message is queued and so ours: failing here would have
      // the socket handler free it a second time.
      zyl_channel_shutdown(slot->channel, ZYL_ERROR_OOM);
      return ZYL_OP_SUCCESS;
    }
    const ssize_t read = qtl_recv(h->connection, outgoing->message_data.buffer,
                                  static_cast<ssize_t>(outgoing->message_data.capacity), &blocked);
    ZYL_LOGF_TRACE(ZYL_LS_IO_TLS, "id=%p: Bytes read %lld", Id(handler), static_cast<long long>(read));
    // Zero means the peer has ended the TLS stream, so the channel is shut down without an error.
    if (read == 0) {
      ZYL_LOGF_DEBUG(ZYL_LS_IO_TLS, "id=%p: Alert code %d", Id(handler), qtl_connection_get_alert(h->connection));
      ReleaseMessage(outgoing);
      zyl_channel_shutdown(slot->channel, ZYL_ERROR_SUCCESS);
      return ZYL_OP_SUCCESS;
    }
    // Nothing was decrypted, so the unused message is returned. The continue tests blocked again,
    // which ends the loop when qtl is waiting for the rest of a record.
    if (read < 0) {
      ReleaseMessage(outgoing);
      continue;
    }
    processed += static_cast<size_t>(read);
    outgoing->message_data.len = static_cast<size_t>(read);
    // The callback sees the plaintext before the next handler does. The message is then released
    // or passed on, so the callback must not keep pointers into it.
    if (h->on_data_read != nullptr) {
      h->on_data_read(handler, slot, &outgoing->message_data, h->user_data);
    }
    if (slot->adj_right == nullptr) {
      ReleaseMessage(outgoing);
    } else if (zyl_channel_slot_send_message(slot, outgoing, ZYL_CHANNEL_DIR_READ) != ZYL_OP_SUCCESS) {
      ReleaseMessage(outgoing);
      zyl_channel_shutdown(slot->channel, zyl_last_error());
      return ZYL_OP_SUCCESS;
    }
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_TLS, "id=%p: Remaining window for this event-loop tick: %llu", Id(handler),
                 static_cast<unsigned long long>(downstream_window - processed));
  return ZYL_OP_SUCCESS;
}

// Encrypts one application message; the ciphertext leaves through SendCallback during qtl_send.
// The plaintext message is released only on success, so after an error it still belongs to the
// caller.
int ProcessWriteMessage(zyl_channel_handler* handler, zyl_channel_slot*, zyl_io_message* message) {
  TlsHandler* h = Of(handler);
  if (!h->negotiation_finished) {
    return zyl_raise_error(ZYL_IO_TLS_ERROR_NOT_NEGOTIATED);
  }
  // The caller's completion must follow the encrypted bytes, not this plaintext message, which is
  // released as soon as it has been encrypted. It must be stored before qtl_send, because
  // SendCallback runs inside that call.
  h->latest_message_on_completion = message->on_completion;
  h->latest_message_completion_user_data = message->user_data;
  int blocked = QTL_NOT_BLOCKED;
  const ssize_t written = qtl_send(h->connection, message->message_data.buffer,
                                   static_cast<ssize_t>(message->message_data.len), &blocked);
  ZYL_LOGF_TRACE(ZYL_LS_IO_TLS, "id=%p: Bytes written: %llu", Id(handler), static_cast<unsigned long long>(written));
  // Compared as signed values, so a negative result counts as a failure just like a partial write.
  if (written < static_cast<ssize_t>(message->message_data.len)) {
    return zyl_raise_error(ZYL_IO_TLS_ERROR_WRITE_FAILURE);
  }
  ReleaseMessage(message);
  return ZYL_OP_SUCCESS;
}

// Passes a null message, so only ciphertext already queued or held by qtl is processed. A
// cancelled task skips the read.
void ReadTask(zyl_channel_task* task, void* arg, zyl_task_status status) {
  task->task_fn = nullptr;
  task->arg = nullptr;
  if (status == ZYL_TASK_STATUS_RUN_READY) {
    auto* handler = static_cast<zyl_channel_handler*>(arg);
    ProcessReadMessage(handler, Of(handler)->slot, nullptr);
  }
}

// Turns room for plaintext on the right into room for ciphertext on the left. The size argument is
// only logged; the calculation uses the current downstream window.
int IncrementReadWindow(zyl_channel_handler* handler, zyl_channel_slot* slot, size_t size) {
  TlsHandler* h = Of(handler);
  ZYL_LOGF_TRACE(ZYL_LS_IO_TLS, "id=%p: Increment read window message received %llu", Id(handler),
                 static_cast<unsigned long long>(size));
  const size_t downstream_size = zyl_channel_slot_downstream_read_window(slot);
  // Rounds up to whole records. A downstream window of 40000 needs 3 records, adding 3 * 53 = 159
  // bytes for a target of 40159; if the slot's window is 30000, it grows by 10159.
  const size_t likely_records = downstream_size / kMaxRecordSize + (downstream_size % kMaxRecordSize != 0 ? 1 : 0);
  const size_t offset = likely_records > SIZE_MAX / kMessageOverhead ? SIZE_MAX : likely_records * kMessageOverhead;
  const size_t desired = AddSaturating(downstream_size, offset);
  // The window is only ever widened here; a target at or below the current size changes nothing
  // and keeps the subtraction from wrapping.
  if (desired > slot->window_size) {
    const size_t update = desired - slot->window_size;
    ZYL_LOGF_TRACE(ZYL_LS_IO_TLS, "id=%p: Propagating read window increment of size %llu", Id(handler),
                   static_cast<unsigned long long>(update));
    zyl_channel_slot_increment_read_window(slot, update);
  }
  // TLS needs whole records: ciphertext already queued must be tried again
  // even when the socket has nothing new.
  if (h->negotiation_finished && h->sequential_task.node.next == nullptr) {
    zyl_channel_task_init(&h->sequential_task, ReadTask, handler, "qtl_channel_handler_read_on_window_increment");
    zyl_channel_schedule_task_now(slot->channel, &h->sequential_task);
  }
  return ZYL_OP_SUCCESS;
}

// Sends the closing alert once the delay has passed. Completion is reported even if the task was
// cancelled, because Shutdown returned without reporting it and the channel would otherwise keep
// waiting.
void DelayedShutdownTask(zyl_channel_task*, void* arg, zyl_task_status status) {
  auto* handler = static_cast<zyl_channel_handler*>(arg);
  TlsHandler* h = Of(handler);
  if (status == ZYL_TASK_STATUS_RUN_READY) {
    ZYL_LOGF_DEBUG(ZYL_LS_IO_TLS, "id=%p: Delayed shut down in write direction", Id(handler));
    int blocked = QTL_NOT_BLOCKED;
    qtl_shutdown(h->connection, &blocked);
  }
  // The abort flag is false because Shutdown schedules this task only for a shutdown that is not
  // immediate.
  zyl_channel_slot_on_handler_shutdown_complete(h->delayed_shutdown.slot, ZYL_CHANNEL_DIR_WRITE,
                                                h->delayed_shutdown.error, false);
}

// Releases partly read messages as well as untouched ones. Both the read shutdown and Destroy call
// it; a second call finds the list empty.
void FreeQueuedInput(TlsHandler* h) {
  while (!zyl_linked_list_empty(&h->input_queue)) {
    zyl_linked_list_node* node = zyl_linked_list_pop_front(&h->input_queue);
    ReleaseMessage(ZYL_CONTAINER_OF(node, zyl_io_message, queueing_handle));
  }
}

// Closes one direction. An orderly write shutdown is finished later by DelayedShutdownTask; the
// other cases report completion before returning.
int Shutdown(zyl_channel_handler* handler, zyl_channel_slot* slot, zyl_channel_direction dir, int error_code,
             bool abort_immediately) {
  TlsHandler* h = Of(handler);
  if (dir == ZYL_CHANNEL_DIR_WRITE) {
    // A closed socket cannot carry the closing alert.
    if (!abort_immediately && error_code != ZYL_IO_SOCKET_CLOSED) {
      ZYL_LOGF_DEBUG(ZYL_LS_IO_TLS, "id=%p: Scheduling delayed write direction shutdown", Id(handler));
      h->delayed_shutdown.slot = slot;
      h->delayed_shutdown.error = error_code;
      uint64_t now = 0;
      // If the clock cannot be read there is no time to schedule for, so control falls through and
      // the shutdown completes at once without the alert.
      if (zyl_channel_current_clock_time(slot->channel, &now) == ZYL_OP_SUCCESS) {
        // The delay is added to the clock time without conversion, so both must be in nanoseconds;
        // the sum saturates rather than wrapping into the past.
        const uint64_t run_at = AddSaturating64(now, qtl_connection_get_delay(h->connection));
        zyl_channel_schedule_task_future(slot->channel, &h->delayed_shutdown.task, run_at);
        return ZYL_OP_SUCCESS;
      }
    }
  } else {
    ZYL_LOGF_DEBUG(ZYL_LS_IO_TLS, "id=%p: Shutting down read direction with error code %d", Id(handler), error_code);
    // Ciphertext still queued is dropped, since nothing will be read after this point.
    FreeQueuedInput(h);
  }
  return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, abort_immediately);
}

size_t InitialWindowSize(zyl_channel_handler*) { return kInitialWindowSize; }
size_t MessageOverhead(zyl_channel_handler*) { return kMessageOverhead; }

// The handler is embedded in the TlsHandler, so the last release frees both and must come after
// everything that uses either.
void Destroy(zyl_channel_handler* handler) {
  TlsHandler* h = Of(handler);
  zyl_tls_channel_handler_shared_clean_up(&h->shared);
  FreeQueuedInput(h);
  qtl_connection_free(h->connection);
  zyl_mem_release(handler->alloc, h);
}

void ResetStatistics(zyl_channel_handler* handler) { zyl_crt_statistics_tls_reset(&Of(handler)->shared.stats); }

// Appends a pointer to the live counters, not a snapshot. The list must therefore hold
// pointer-sized elements, and an entry is valid only while this handler exists.
void GatherStatistics(zyl_channel_handler* handler, zyl_array_list* stats) {
  void* stats_base = &Of(handler)->shared.stats;
  zyl_array_list_push_back(stats, &stats_base);
}

// Initialised by position, so the order must match the fields of zyl_channel_handler_vtable.
zyl_channel_handler_vtable s_tls_vtable = {
    ProcessReadMessage, ProcessWriteMessage, IncrementReadWindow, Shutdown,        InitialWindowSize,
    MessageOverhead,    Destroy,             ResetStatistics,     GatherStatistics,
};

// qtl keeps per-thread state; each event-loop thread frees its own once.
// The loops keep a pointer to the marker, which every loop shares.
const int s_tls_thread_local_key = 0;
// The key is the address of s_tls_thread_local_key, not its value, and RegisterThreadCleanUp looks
// the marker up by that same address.
zyl_event_loop_local_object s_tls_thread_marker = {&s_tls_thread_local_key, nullptr, nullptr};

void QtlThreadCleanUp(void*) { qtl_cleanup(); }

// The first TLS handler on a loop stores the marker and registers the exit callback; later ones
// find the marker and stop. The callback attaches to the calling thread, so handlers should be
// created on their channel's own thread.
int RegisterThreadCleanUp(zyl_channel* channel) {
  zyl_event_loop_local_object existing;
  if (zyl_channel_fetch_local_object(channel, &s_tls_thread_local_key, &existing) == ZYL_OP_SUCCESS) {
    return ZYL_OP_SUCCESS;
  }
  // The marker is stored first, so a failure here leaves no exit callback registered.
  if (zyl_channel_put_local_object(channel, &s_tls_thread_marker) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // Only threads the runtime launched take exit callbacks; event loops run
  // on such threads.
  zyl_thread_current_at_exit(QtlThreadCleanUp, nullptr);
  return ZYL_OP_SUCCESS;
}

// Applies the options to a fresh connection. It frees nothing on failure; NewHandler does that and
// raises ZYL_IO_TLS_CTX_ERROR over whatever error was set here.
int ConfigureConnection(zyl_channel_handler* handler, zyl_tls_connection_options* options) {
  TlsHandler* h = Of(handler);
  if (options->server_name != nullptr && qtl_set_server_name(h->connection, zyl_string_c_str(options->server_name))) {
    return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
  }
  qtl_connection_set_recv_cb(h->connection, RecvCallback);
  // Both callbacks receive the TlsHandler as their context and cast it straight back, so this must
  // be h and not the generic handler pointer.
  qtl_connection_set_recv_ctx(h->connection, h);
  qtl_connection_set_send_cb(h->connection, SendCallback);
  qtl_connection_set_send_ctx(h->connection, h);
  // The handler waits out the blinding delay itself (see Shutdown).
  qtl_connection_set_blinding(h->connection, QTL_SELF_SERVICE_BLINDING);
  if (options->alpn_list != nullptr) {
    ZYL_LOGF_DEBUG(ZYL_LS_IO_TLS, "id=%p: Setting ALPN list %s", Id(handler), zyl_string_c_str(options->alpn_list));
    char names[ZYL_TLS_MAX_ALPN_NAMES][ZYL_TLS_MAX_ALPN_NAME_SIZE];
    const int count = zyl_tls_parse_alpn_list(options->alpn_list, names);
    if (count < 0) {
      return ZYL_OP_ERR;
    }
    const char* protocols[ZYL_TLS_MAX_ALPN_NAMES];
    for (int i = 0; i < count; ++i) {
      // The entries only point into names, so that array must stay in scope until the preferences
      // have been set.
      protocols[i] = names[i];
    }
    if (qtl_connection_set_protocol_preferences(h->connection, protocols, count) != 0) {
      return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
    }
  }
  if (qtl_connection_set_config(h->connection, options->ctx->config) != 0) {
    const int qtl_error = qtl_errno;
    ZYL_LOGF_WARN(ZYL_LS_IO_TLS, "id=%p: configuration error %s (%s)", Id(handler), QtlMessage(qtl_error),
                  QtlDebug(qtl_error));
    return zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
  }
  return ZYL_OP_SUCCESS;
}

// Shared by the client and server constructors, which differ only in mode. On failure it returns
// null after freeing what it made, but the slot stays with the caller.
zyl_channel_handler* NewHandler(zyl_allocator* allocator, zyl_tls_connection_options* options,
                                zyl_channel_slot* slot, qtl_mode mode) {
  // Zeroed memory matters: it makes sequential_task look unscheduled and leaves the protocol and
  // server name empty until the handshake fills them.
  TlsHandler* h = static_cast<TlsHandler*>(zyl_mem_calloc(allocator, 1, sizeof(TlsHandler)));
  if (h == nullptr) {
    return nullptr;
  }
  h->connection = qtl_connection_new(mode);
  if (h->connection == nullptr) {
    zyl_mem_release(allocator, h);
    return nullptr;
  }
  zyl_channel_handler* handler = &h->handler;
  zyl_tls_channel_handler_shared_init(&h->shared, handler, options);
  handler->vtable = &s_tls_vtable;
  handler->alloc = allocator;
  handler->slot = slot;
  // Must be set before ConfigureConnection, which reaches the TlsHandler through impl.
  handler->impl = h;
  h->slot = slot;
  h->on_negotiation_result = options->on_negotiation_result;
  h->on_data_read = options->on_data_read;
  h->on_error = options->on_error;
  h->user_data = options->user_data;
  h->advertise_alpn_message = options->advertise_alpn_message;
  zyl_linked_list_init(&h->input_queue);
  h->negotiation_finished = false;
  if (ConfigureConnection(handler, options) != ZYL_OP_SUCCESS) {
    zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
    qtl_connection_free(h->connection);
    zyl_mem_release(allocator, h);
    return nullptr;
  }
  zyl_channel_task_init(&h->delayed_shutdown.task, DelayedShutdownTask, handler, "qtl_delayed_shutdown");
  // The last step that can fail, so a failed construction does not leave the thread marker behind
  // on its own account.
  if (RegisterThreadCleanUp(slot->channel) != ZYL_OP_SUCCESS) {
    qtl_connection_free(h->connection);
    zyl_mem_release(allocator, h);
    return nullptr;
  }
  return handler;
}

// Ends a handshake that is still running at its deadline. The task is not cancelled when
// negotiation finishes, so it may fire afterwards and then finds a status other than ongoing.
void TimeoutTask(zyl_channel_task*, void* arg, zyl_task_status status) {
  auto* shared = static_cast<zyl_tls_channel_handler_shared*>(arg);
  // The task status is tested first, so a cancelled task returns without reading shared, which
  // lives inside the handler.
  if (status != ZYL_TASK_STATUS_RUN_READY || shared->stats.handshake_status != ZYL_TLS_NEGOTIATION_STATUS_ONGOING) {
    return;
  }
  zyl_channel_shutdown(shared->handler->slot->channel, ZYL_IO_TLS_NEGOTIATION_TIMEOUT);
}

// ---- ALPN handler ----

struct AlpnHandler {
  // Chooses the handler for the negotiated protocol and receives the new slot; returning null
  // rejects the protocol.
  zyl_tls_on_protocol_negotiated* on_protocol_negotiated;
  void* user_data;
};

// Replaces this handler with the one chosen for the protocol. Each error return leaves the message
// unreleased, so it still belongs to the caller; only the successful path releases it.
int AlpnProcessReadMessage(zyl_channel_handler* handler, zyl_channel_slot* slot, zyl_io_message* message) {
  // The tag and length are both checked before the copy, so ordinary data or a short message is
  // refused instead of being read as a buffer structure.
  if (message->message_tag != ZYL_TLS_NEGOTIATED_PROTOCOL_MESSAGE ||
      message->message_data.len < sizeof(zyl_tls_negotiated_protocol_message)) {
    return zyl_raise_error(ZYL_IO_MISSING_ALPN_MESSAGE);
  }
  auto* alpn = static_cast<AlpnHandler*>(handler->impl);
  zyl_tls_negotiated_protocol_message protocol_message;
  memcpy(&protocol_message, message->message_data.buffer, sizeof(protocol_message));
  // The slot is created first because the callback takes it as an argument.
  zyl_channel_slot* new_slot = zyl_channel_slot_new(slot->channel);
  if (new_slot == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_channel_handler* new_handler =
      alpn->on_protocol_negotiated(new_slot, &protocol_message.protocol, alpn->user_data);
  if (new_handler == nullptr) {
    // The new slot has not joined the channel yet, so it must be released by hand.
    zyl_mem_release(new_slot->alloc, new_slot);
    return zyl_raise_error(ZYL_IO_UNHANDLED_ALPN_PROTOCOL_MESSAGE);
  }
  // The message is handled once the new handler is in place; the replaced
  // slot and this handler are gone after the replace.
  zyl_channel_slot_replace(slot, new_slot);
  zyl_channel_slot_set_handler(new_slot, new_handler);
  ReleaseMessage(message);
  return ZYL_OP_SUCCESS;
}

// This handler holds no queued data and has no closing message, so either direction completes at
// once.
int AlpnShutdown(zyl_channel_handler*, zyl_channel_slot* slot, zyl_channel_direction dir, int error_code,
                 bool abort_immediately) {
  return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, error_code, abort_immediately);
}

// Just enough for the one message that DriveNegotiation sends to the right.
size_t AlpnInitialWindowSize(zyl_channel_handler*) { return sizeof(zyl_tls_negotiated_protocol_message); }
size_t AlpnMessageOverhead(zyl_channel_handler*) { return 0; }

// Unlike the TLS handler, this one uses two allocations, so both are released here. The allocator
// is read first because it is stored in the memory being freed.
void AlpnDestroy(zyl_channel_handler* handler) {
  zyl_allocator* alloc = handler->alloc;
  zyl_mem_release(alloc, handler->impl);
  zyl_mem_release(alloc, handler);
}

// The null entries are write, window increment and the two statistics calls; this handler does not
// implement them and stays only until the protocol message arrives.
zyl_channel_handler_vtable s_alpn_vtable = {
    AlpnProcessReadMessage, nullptr, nullptr, AlpnShutdown, AlpnInitialWindowSize, AlpnMessageOverhead,
    AlpnDestroy,            nullptr, nullptr,
};

}  // namespace

// ---- Shared time-out and statistics ----

void zyl_tls_channel_handler_shared_init(struct zyl_tls_channel_handler_shared* tls_handler_shared,
                                         struct zyl_channel_handler* handler,
                                         struct zyl_tls_connection_options* options) {
  tls_handler_shared->handler = handler;
  tls_handler_shared->tls_timeout_ms = options->timeout_ms;
  zyl_crt_statistics_tls_init(&tls_handler_shared->stats);
  // The task's argument points at this structure, so it must not move once initialised.
  zyl_channel_task_init(&tls_handler_shared->timeout_task, TimeoutTask, tls_handler_shared, "tls_timeout");
}

void zyl_tls_channel_handler_shared_clean_up(struct zyl_tls_channel_handler_shared* tls_handler_shared) {
  // The time-out task is left to find a finished status.
  (void)tls_handler_shared;
}

// Acts only on the change from no handshake to an ongoing one, so repeated calls neither restart
// the clock nor schedule the time-out twice.
void zyl_on_drive_tls_negotiation(struct zyl_tls_channel_handler_shared* tls_handler_shared) {
  if (tls_handler_shared->stats.handshake_status != ZYL_TLS_NEGOTIATION_STATUS_NONE) {
    return;
  }
  tls_handler_shared->stats.handshake_status = ZYL_TLS_NEGOTIATION_STATUS_ONGOING;
  zyl_channel* channel = tls_handler_shared->handler->slot->channel;
  uint64_t now = 0;
  zyl_channel_current_clock_time(channel, &now);
  tls_handler_shared->stats.handshake_start_ns = now;
  // A time-out of zero means no limit: the task is never scheduled.
  if (tls_handler_shared->tls_timeout_ms > 0) {
    // Widened before multiplying, since even 10000 ms becomes 10000000000 ns, which does not fit
    // in 32 bits.
    const uint64_t timeout_ns = static_cast<uint64_t>(tls_handler_shared->tls_timeout_ms) * 1000000ULL;
    zyl_channel_schedule_task_future(channel, &tls_handler_shared->timeout_task, AddSaturating64(now, timeout_ns));
  }
}

// Leaving the ongoing state is also what disarms TimeoutTask, so both outcomes must pass through
// here.
void zyl_on_tls_negotiation_completed(struct zyl_tls_channel_handler_shared* tls_handler_shared, int error_code) {
  tls_handler_shared->stats.handshake_status =
      error_code == 0 ? ZYL_TLS_NEGOTIATION_STATUS_SUCCESS : ZYL_TLS_NEGOTIATION_STATUS_FAILURE;
  uint64_t now = 0;
  zyl_channel_current_clock_time(tls_handler_shared->handler->slot->channel, &now);
  tls_handler_shared->stats.handshake_end_ns = now;
}

// ---- Handlers ----

struct zyl_channel_handler* zyl_tls_client_handler_new(struct zyl_allocator* allocator,
                                                        struct zyl_tls_connection_options* options,
                                                        struct zyl_channel_slot* slot) {
  return NewHandler(allocator, options, slot, QTL_CLIENT);
}

struct zyl_channel_handler* zyl_tls_server_handler_new(struct zyl_allocator* allocator,
                                                        struct zyl_tls_connection_options* options,
                                                        struct zyl_channel_slot* slot) {
  return NewHandler(allocator, options, slot, QTL_SERVER);
}

// On the channel's thread the first step runs at once and its failure is returned. From any other
// thread success means only that the step was queued, and the result arrives through
// on_negotiation_result.
int zyl_tls_client_handler_start_negotiation(struct zyl_channel_handler* handler) {
  TlsHandler* h = Of(handler);
  ZYL_LOGF_TRACE(ZYL_LS_IO_TLS, "id=%p: Kicking off TLS negotiation.", Id(handler));
  if (zyl_channel_thread_is_callers_thread(h->slot->channel)) {
    return DriveNegotiation(handler);
  }
  // The shared task can be used here because ReadTask is scheduled only after negotiation has
  // finished.
  zyl_channel_task_init(&h->sequential_task, NegotiationTask, handler, "qtl_channel_handler_negotiation");
  zyl_channel_schedule_task_now(h->slot->channel, &h->sequential_task);
  return ZYL_OP_SUCCESS;
}

// Empty until the handshake completes, and still empty afterwards if no protocol was negotiated.
struct zyl_byte_buf zyl_tls_handler_protocol(struct zyl_channel_handler* handler) { return Of(handler)->protocol; }

struct zyl_byte_buf zyl_tls_handler_server_name(struct zyl_channel_handler* handler) {
  return Of(handler)->server_name;
}

// Inserts a client TLS handler to the right of the given slot and starts the handshake. A null
// slot aborts the program rather than returning an error.
int zyl_channel_setup_client_tls(struct zyl_channel_slot* right_of_slot,
                                 struct zyl_tls_connection_options* tls_options) {
  ZYL_FATAL_ASSERT(right_of_slot != NULL);
  zyl_channel* channel = right_of_slot->channel;
  zyl_channel_slot* tls_slot = zyl_channel_slot_new(channel);
  if (tls_slot == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_channel_handler* handler = zyl_tls_client_handler_new(right_of_slot->alloc, tls_options, tls_slot);
  if (handler == nullptr) {
    zyl_mem_release(tls_slot->alloc, tls_slot);
    return ZYL_OP_ERR;
  }
  // If insertion fails the channel does not hold the slot, so the handler and slot are both undone
  // here.
  if (zyl_channel_slot_insert_right(right_of_slot, tls_slot) != ZYL_OP_SUCCESS) {
    zyl_channel_handler_destroy(handler);
    zyl_mem_release(tls_slot->alloc, tls_slot);
    return ZYL_OP_ERR;
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL, "id=%p: Setting up client TLS with handler %p on slot %p",
                 static_cast<void*>(channel), static_cast<void*>(handler), static_cast<void*>(tls_slot));
  if (zyl_channel_slot_set_handler(tls_slot, handler) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // An immediate handshake failure is returned to the caller, but the slot and handler remain
  // installed in the channel.
  return zyl_tls_client_handler_start_negotiation(handler);
}

// Builds the handler and its state as two allocations, matching the two releases in AlpnDestroy.
// If the second fails the first is released, so the caller gets a complete handler or null.
struct zyl_channel_handler* zyl_tls_alpn_handler_new(struct zyl_allocator* allocator,
                                                      zyl_tls_on_protocol_negotiated* on_protocol_negotiated,
                                                      void* user_data) {
  auto* handler = static_cast<zyl_channel_handler*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_channel_handler)));
  if (handler == nullptr) {
    return nullptr;
  }
  auto* alpn = static_cast<AlpnHandler*>(zyl_mem_calloc(allocator, 1, sizeof(AlpnHandler)));
  if (alpn == nullptr) {
    zyl_mem_release(allocator, handler);
    return nullptr;
  }
  alpn->on_protocol_negotiated = on_protocol_negotiated;
  alpn->user_data = user_data;
  handler->vtable = &s_alpn_vtable;
  handler->alloc = allocator;
  handler->impl = alpn;
  return handler;
}
