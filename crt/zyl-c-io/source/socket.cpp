// POSIX sockets: connect with time-out, bind, listen and the accept loop,
// reads, queued writes with their completion task, and close.
#include "zyl/io/socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "zyl/common/linked_list.h"
#include "zyl/common/mutex.h"
#include "zyl/common/ref_count.h"
#include "zyl/common/string.h"
#include "zyl/common/task_scheduler.h"

namespace {

// Shared by the pending connect and its task. The task frees it once scheduled, whatever the
// outcome, so the event handler and close merely detach the socket and leave the memory alone.
struct SocketConnectArgs {
  zyl_task task;
  zyl_allocator* allocator;
  zyl_socket* socket;  // null once the outcome is known or the socket was closed
};

// The platform half of a socket, reached through socket->impl. It is reference counted apart from
// the zyl_socket, because a callback may clean up the socket while a handler here is still using
// this part.
struct PosixSocket {
  // Requests with bytes left to send, in the order they were written.
  zyl_linked_list write_queue;
  // Requests that are finished or failed, waiting for their callbacks to be run.
  zyl_linked_list written_queue;
  // Embedded, so there is one task per socket and it must not be scheduled twice;
  // written_task_scheduled guards that.
  zyl_task written_task;
  SocketConnectArgs* connect_args;
  zyl_ref_count internal_refcount;
  zyl_allocator* allocator;
  bool written_task_scheduled;
  // True while the descriptor is registered with the event loop. Handlers read it again after a
  // callback to learn whether the socket was closed in the meantime.
  bool currently_subscribed;
  // Read before each accept, so that a stop from inside the accept callback ends the loop.
  bool continue_accept;
  // Points at a local variable of ReportAccept while an accept callback runs, and is null
  // otherwise.
  bool* close_happened;
};

// One queued write. The cursor shrinks as bytes go out, so original_buffer_len - cursor_cpy.len is
// the number sent so far.
struct WriteRequest {
  // Copies the pointer and length, not the bytes. The caller's buffer must stay valid until
  // written_fn runs.
  zyl_byte_cursor cursor_cpy;
  zyl_socket_on_write_completed_fn* written_fn;
  void* write_user_data;
  zyl_linked_list_node node;
  size_t original_buffer_len;
  int error_code;
};

PosixSocket* Part(zyl_socket* socket) { return static_cast<PosixSocket*>(socket->impl); }
void* Id(zyl_socket* socket) { return static_cast<void*>(socket); }

// Runs when the last reference goes. It uses the allocator stored in the part, since the
// zyl_socket may already be zeroed or freed.
void FreePart(void* arg) {
  auto* part = static_cast<PosixSocket*>(arg);
  zyl_mem_release(part->allocator, part);
}

// Any value other than IPv6 or local becomes AF_INET.
int ConvertDomain(zyl_socket_domain domain) {
  switch (domain) {
    case ZYL_SOCKET_IPV6:
      return AF_INET6;
    case ZYL_SOCKET_LOCAL:
      return AF_UNIX;
    default:
      return AF_INET;
  }
}

int ConvertType(zyl_socket_type type) { return type == ZYL_SOCKET_DGRAM ? SOCK_DGRAM : SOCK_STREAM; }

// Adds each flag to those already set rather than replacing them. Non-blocking mode is what lets
// connect, accept, send and read return at once on the event-loop thread; close-on-exec keeps the
// descriptor out of programs started with exec.
void SetNonBlockingCloexec(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags != -1) {
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  const int fd_flags = fcntl(fd, F_GETFD, 0);
  if (fd_flags != -1) {
    fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC);
  }
}

// Shared by init and accept: the platform part over a descriptor (or a new one when fd < 0).
int InitOverDescriptor(zyl_socket* socket, zyl_allocator* alloc, const zyl_socket_options* options, int fd) {
  // Everything starts from zero, so a failed init leaves impl null and zyl_socket_clean_up then
  // has nothing to do.
  memset(socket, 0, sizeof(*socket));
  auto* part = static_cast<PosixSocket*>(zyl_mem_calloc(alloc, 1, sizeof(PosixSocket)));
  // A descriptor passed in is not closed on this path and remains the caller's. AcceptEvent closes
  // it itself.
  if (part == nullptr) {
    socket->io_handle.data.fd = -1;
    return ZYL_OP_ERR;
  }
  socket->allocator = alloc;
  socket->io_handle.data.fd = -1;
  socket->state = ZYL_SOCKET_INIT;
  // Must be set before zyl_socket_set_options, which refuses options whose domain or type differ
  // from those stored in the socket.
  socket->options = *options;
  if (fd < 0) {
    fd = ::socket(ConvertDomain(options->domain), ConvertType(options->type), 0);
    // Saved at once, because the calls that follow may change errno.
    const int error_no = errno;
    if (fd == -1) {
      zyl_mem_release(alloc, part);
      return zyl_raise_error(zyl_socket_translate_errno(error_no));
    }
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: initializing with domain %d and type %d", Id(socket), fd,
                 static_cast<int>(options->domain), static_cast<int>(options->type));
  SetNonBlockingCloexec(fd);
  socket->io_handle.data.fd = fd;
  socket->io_handle.additional_data = nullptr;
  socket->impl = part;
  // The result is not checked: domain and type match by construction, and the single setsockopt
  // failures are logged and passed over.
  zyl_socket_set_options(socket, options);
  zyl_linked_list_init(&part->write_queue);
  zyl_linked_list_init(&part->written_queue);
  part->written_task_scheduled = false;
  part->currently_subscribed = false;
  part->continue_accept = false;
  // The first reference belongs to the zyl_socket and is dropped by zyl_socket_clean_up.
  zyl_ref_count_init(&part->internal_refcount, part, FreePart);
  part->allocator = alloc;
  part->connect_args = nullptr;
  part->close_happened = nullptr;
  return ZYL_OP_SUCCESS;
}

// Storage large and aligned enough for each address family, so one variable serves them all.
union SockAddr {
  sockaddr_in v4;
  sockaddr_in6 v6;
  sockaddr_un un;
  sockaddr_storage storage;
};

// The address of an endpoint for connect and bind; the endpoint text is NUL-terminated.
int BuildAddress(zyl_socket* socket, const zyl_socket_endpoint* endpoint, SockAddr* address, socklen_t* length) {
  memset(address, 0, sizeof(*address));
  // Stays 1 for local sockets, where there is no text to parse, so the check after the switch
  // passes.
  int pton = 1;
  int error_no = 0;
  switch (socket->options.domain) {
    case ZYL_SOCKET_IPV4:
      pton = inet_pton(AF_INET, endpoint->address, &address->v4.sin_addr);
      error_no = errno;
      address->v4.sin_family = AF_INET;
      // Ports are held in host order in the endpoint and in network order in the address: on a
      // little-endian machine 80 (0x0050) is stored as 0x5000.
      address->v4.sin_port = htons(endpoint->port);
      *length = sizeof(sockaddr_in);
      break;
    case ZYL_SOCKET_IPV6:
      pton = inet_pton(AF_INET6, endpoint->address, &address->v6.sin6_addr);
      error_no = errno;
      address->v6.sin6_family = AF_INET6;
      address->v6.sin6_port = htons(endpoint->port);
      *length = sizeof(sockaddr_in6);
      break;
    case ZYL_SOCKET_LOCAL:
      address->un.sun_family = AF_UNIX;
      strncpy(address->un.sun_path, endpoint->address, sizeof(address->un.sun_path));
      *length = sizeof(sockaddr_un);
      break;
    default:
      return zyl_raise_error(ZYL_IO_SOCKET_UNSUPPORTED_ADDRESS_FAMILY);
  }
  if (pton != 1) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: failed to parse address %s:%d.", Id(socket),
                   socket->io_handle.data.fd, endpoint->address, static_cast<int>(endpoint->port));
    // inet_pton returns 0 for text that is not an address of the family and -1, with errno set,
    // for a family it does not know. Host names are not resolved here, so "localhost" ends as an
    // invalid address.
    return zyl_raise_error(pton == 0 ? ZYL_IO_SOCKET_INVALID_ADDRESS : zyl_socket_translate_errno(error_no));
  }
  return ZYL_OP_SUCCESS;
}

// Looks for the terminator within ZYL_ADDRESS_MAX_LEN bytes, so that the later string functions
// cannot run past the field. The callers return a plain ZYL_OP_ERR on failure.
bool EndpointTerminated(const zyl_socket_endpoint* endpoint) {
  size_t length = 0;
  return zyl_secure_strlen(endpoint->address, ZYL_ADDRESS_MAX_LEN, &length) == ZYL_OP_SUCCESS;
}

// The text and port of an IPv4 or IPv6 socket address into endpoint (other
// families: port 0, text untouched); false when the text could not be made.
bool FillEndpoint(const uint8_t* address, zyl_socket_endpoint* endpoint) {
  const auto* generic = reinterpret_cast<const sockaddr*>(address);
  const void* in_address = nullptr;
  uint16_t port = 0;
  if (generic->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    in_address = &v4->sin_addr;
    port = ntohs(v4->sin_port);
  } else if (generic->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    in_address = &v6->sin6_addr;
    port = ntohs(v6->sin6_port);
  }
  endpoint->port = port;
  return in_address == nullptr ||
         inet_ntop(generic->sa_family, in_address, endpoint->address, sizeof(endpoint->address)) != nullptr;
}

// ---- connect ----

void SocketIoEvent(zyl_event_loop* loop, zyl_io_handle* handle, int events, void* user_data);

// Reports a failed connect or accept to whichever callback is registered, the connect callback
// first. The callback may free the socket, so callers must not touch it afterwards.
void ConnectionFailure(zyl_socket* socket, int error_code) {
  socket->state = ZYL_SOCKET_ERROR;
  ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: connection failure", Id(socket), socket->io_handle.data.fd);
  if (socket->connection_result_fn != nullptr) {
    socket->connection_result_fn(socket, error_code, socket->connect_accept_user_data);
  } else if (socket->accept_result_fn != nullptr) {
    socket->accept_result_fn(socket, error_code, nullptr, socket->connect_accept_user_data);
  }
}

// A pending error that reads as none (or cannot be read) still fails the
// socket: the connect and readable callbacks take an error code of 0 for
// success, so a failure handed on with 0 would read as a working socket.
int PendingErrorOrNotConnected(zyl_socket* socket) {
  // Reading SO_ERROR also clears it. A second call for the same failure would therefore read 0 and
  // give ZYL_IO_SOCKET_NOT_CONNECTED.
  const int error = zyl_socket_get_error(socket);
  return error == 0 || error == ZYL_OP_ERR ? ZYL_IO_SOCKET_NOT_CONNECTED : error;
}

// Completes a connect, both from the event handler and from the immediate-success task. It drops
// the connect subscription, asks the kernel whether the connect truly worked, fills in the local
// endpoint and subscribes again with SocketIoEvent. The result callback comes last, once the
// socket is ready for reads and writes.
void ConnectionSuccess(zyl_socket* socket) {
  PosixSocket* part = Part(socket);
  // Still false when connect succeeded immediately, as that path never subscribed.
  if (part->currently_subscribed) {
    zyl_event_loop_unsubscribe_from_io_events(socket->event_loop, &socket->io_handle);
    part->currently_subscribed = false;
  }
  zyl_event_loop* loop = socket->event_loop;
  // zyl_socket_assign_to_event_loop refuses a socket that already has a loop, so the field is
  // cleared and the loop kept in a local variable.
  socket->event_loop = nullptr;
  const int fd = socket->io_handle.data.fd;

  int connect_result = 0;
  socklen_t result_length = sizeof(connect_result);
  // A writable event says that the connect has ended, not that it succeeded. SO_ERROR holds the
  // outcome: 0 for success, or for instance ECONNREFUSED.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &connect_result, &result_length) < 0) {
    const int error_no = errno;
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: failed to determine connection error %d", Id(socket), fd,
                   error_no);
    const int error = zyl_socket_translate_errno(error_no);
    zyl_raise_error(error);
    ConnectionFailure(socket, error);
    return;
  }
  if (connect_result != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: connection error %d", Id(socket), fd, connect_result);
    const int error = zyl_socket_translate_errno(connect_result);
    zyl_raise_error(error);
    ConnectionFailure(socket, error);
    return;
  }
  ZYL_LOGF_INFO(ZYL_LS_IO_SOCKET, "id=%p fd=%d: connection success", Id(socket), fd);

  uint8_t address[128];
  socklen_t address_length = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(address), &address_length) != 0) {
    const int error_no = errno;
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: getsockname() failed with error %d", Id(socket), fd, error_no);
    const int error = zyl_socket_translate_errno(error_no);
    zyl_raise_error(error);
    ConnectionFailure(socket, error);
    return;
  }
  // A missing local address text is logged and does not fail the connection.
  if (!FillEndpoint(address, &socket->local_endpoint)) {
    ZYL_LOGF_WARN(ZYL_LS_IO_SOCKET, "id=%p fd=%d: determining local endpoint failed", Id(socket), fd);
  }

  // Set before the assignment, so the socket already counts as connected when the first event
  // arrives.
  socket->state = ZYL_SOCKET_CONNECTED_READ | ZYL_SOCKET_CONNECTED_WRITE;
  if (zyl_socket_assign_to_event_loop(socket, loop) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: assignment to event loop %p failed with error %d", Id(socket), fd,
                   static_cast<void*>(loop), zyl_last_error());
    ConnectionFailure(socket, zyl_last_error());
    return;
  }
  socket->connection_result_fn(socket, ZYL_ERROR_SUCCESS, socket->connect_accept_user_data);
}

// Waits for the end of a pending connect. Each path that settles the outcome clears both links
// between the socket and args first, so the timeout task that fires later finds no socket and just
// frees args.
void ConnectEvent(zyl_event_loop*, zyl_io_handle* handle, int events, void* user_data) {
  auto* args = static_cast<SocketConnectArgs*>(user_data);
  ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "fd=%d: connection activity handler triggered ", handle->data.fd);
  // The outcome was already settled, or the socket was closed, before this event was delivered.
  if (args->socket == nullptr) {
    return;
  }
  zyl_socket* socket = args->socket;
  // Closed and error outrank writable: a refused connect can raise several of these flags
  // together, and it has to be handled as a failure.
  if (!(events & ZYL_IO_EVENT_TYPE_CLOSED) && !(events & ZYL_IO_EVENT_TYPE_ERROR) &&
      (events & (ZYL_IO_EVENT_TYPE_READABLE | ZYL_IO_EVENT_TYPE_WRITABLE))) {
    args->socket = nullptr;
    Part(socket)->connect_args = nullptr;
    ConnectionSuccess(socket);
    return;
  }
  const int error = PendingErrorOrNotConnected(socket);
  // The connect is still under way, so the links stay in place and the next event or the timeout
  // decides.
  if (error == ZYL_IO_READ_WOULD_BLOCK) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: spurious event, waiting for another notification.", Id(socket),
                   handle->data.fd);
    return;
  }
  args->socket = nullptr;
  Part(socket)->connect_args = nullptr;
  zyl_raise_error(error);
  ConnectionFailure(socket, error);
}

// Fires at the connect deadline, or with another status when the loop drops its tasks. If args
// still has a socket, nothing else has settled the connect, so it is closed and reported as
// failed. In either case this is where args is freed.
void TimeoutTask(zyl_task* task, void* arg, zyl_task_status status) {
  ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "task_id=%p: timeout task triggered, evaluating timeouts.",
                 static_cast<void*>(task));
  auto* args = static_cast<SocketConnectArgs*>(arg);
  if (args->socket != nullptr) {
    zyl_socket* socket = args->socket;
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: timed out, shutting down.", Id(socket), socket->io_handle.data.fd);
    socket->state = ZYL_SOCKET_TIMEDOUT;
    int error = ZYL_IO_SOCKET_TIMEOUT;
    // A normal run unsubscribes. Any other status is treated as the loop shutting down: the event
    // resources are freed directly and the caller is told so instead of being told of a time-out.
    if (status == ZYL_TASK_STATUS_RUN_READY) {
      zyl_event_loop_unsubscribe_from_io_events(socket->event_loop, &socket->io_handle);
    } else {
      error = ZYL_IO_EVENT_LOOP_SHUTDOWN;
      zyl_event_loop_free_io_event_resources(socket->event_loop, &socket->io_handle);
      socket->io_handle.additional_data = nullptr;
    }
    // With no loop set, the close below skips its thread check and its own unsubscribe, both of
    // which have been dealt with here.
    socket->event_loop = nullptr;
    Part(socket)->currently_subscribed = false;
    zyl_raise_error(error);
    zyl_socket_close(socket);  // clears args->socket
    // Comes after the close, so the state ends as ZYL_SOCKET_ERROR and the callback sees a socket
    // whose descriptor is gone.
    ConnectionFailure(socket, error);
  }
  // Uses the allocator kept in args, because the callback may have freed the socket.
  zyl_mem_release(args->allocator, args);
}

// Takes the place of TimeoutTask when connect succeeds at once. Running it as a task means the
// result callback is not called from inside zyl_socket_connect, where the caller may not be ready
// for it.
void RunConnectSuccess(zyl_task*, void* arg, zyl_task_status status) {
  auto* args = static_cast<SocketConnectArgs*>(arg);
  // Null when the socket was closed between the connect call and this task, in which case just the
  // memory is left to free.
  if (args->socket != nullptr) {
    zyl_socket* socket = args->socket;
    Part(socket)->connect_args = nullptr;
    args->socket = nullptr;
    if (status == ZYL_TASK_STATUS_RUN_READY) {
      ConnectionSuccess(socket);
    } else {
      zyl_raise_error(ZYL_IO_SOCKET_CONNECT_ABORTED);
      socket->event_loop = nullptr;
      ConnectionFailure(socket, ZYL_IO_SOCKET_CONNECT_ABORTED);
    }
  }
  zyl_mem_release(args->allocator, args);
}

// ---- accept ----

// Hands an accept outcome to the callback; true when the callback closed the listener.
bool ReportAccept(zyl_socket* listener, int error, zyl_socket* new_socket) {
  PosixSocket* part = Part(listener);
  bool closed = false;
  part->close_happened = &closed;
  listener->accept_result_fn(listener, error, new_socket, listener->connect_accept_user_data);
  if (closed) {
    return true;  // the part may be gone
  }
  // Removed again so that a later close does not write through a pointer to a dead stack variable.
  part->close_happened = nullptr;
  return false;
}

// Accepts until the queue is empty, the callback stops or closes the listener, or accept fails.
// With three connections waiting, one event leads to three callbacks and a fourth accept that
// returns EAGAIN.
void AcceptEvent(zyl_event_loop*, zyl_io_handle* handle, int events, void* user_data) {
  auto* socket = static_cast<zyl_socket*>(user_data);
  PosixSocket* part = Part(socket);
  ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: listening event received", Id(socket), handle->data.fd);
  if (!part->continue_accept || !(events & ZYL_IO_EVENT_TYPE_READABLE)) {
    return;
  }
  // Checked anew after each callback, which may have called zyl_socket_stop_accept.
  while (part->continue_accept) {
    uint8_t address[128];
    socklen_t address_length = sizeof(address);
    const int in_fd = accept(handle->data.fd, reinterpret_cast<sockaddr*>(address), &address_length);
    if (in_fd == -1) {
      const int error_no = errno;
      if (error_no == EAGAIN || error_no == EWOULDBLOCK) {
        // The queue is drained, which is the normal way out.
        break;
      }
      // Linux reports a connection that died in the backlog (and an
      // interrupted call) from accept itself; accept(2) says to retry: that
      // connection is gone, the next may be fine.
      if (error_no == ECONNABORTED || error_no == EPROTO || error_no == EINTR) {
        continue;
      }
      // accept's own errno, not SO_ERROR: a listening socket's pending error
      // reads 0 here, which would report the failure as success. And the
      // listener is not failed into ERROR: it stays LISTENING so that
      // stop_accept and a close from another thread still work, and the next
      // readable event resumes accepting.
      const int error = zyl_socket_translate_errno(error_no);
      zyl_raise_error(error);
      if (ReportAccept(socket, error, nullptr)) {
        return;
      }
      break;
    }
    ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: incoming connection", Id(socket), handle->data.fd);
    auto* new_sock = static_cast<zyl_socket*>(zyl_mem_acquire(socket->allocator, sizeof(zyl_socket)));
    if (new_sock == nullptr || InitOverDescriptor(new_sock, socket->allocator, &socket->options, in_fd) != 0) {
      // Read before the close and release below, which could replace the last error.
      const int error = zyl_last_error();
      close(in_fd);
      if (new_sock != nullptr) {
        zyl_mem_release(socket->allocator, new_sock);
      }
      // Reported straight to the accept callback, as above: the listener stays LISTENING.
      if (ReportAccept(socket, error, nullptr)) {
        return;
      }
      // One connection is lost, but the others in the queue still get their turn.
      continue;
    }
    // The new socket takes the listener's local endpoint as it was given to bind; the actual
    // address is not asked of the kernel.
    new_sock->local_endpoint = socket->local_endpoint;
    new_sock->state = ZYL_SOCKET_CONNECTED_READ | ZYL_SOCKET_CONNECTED_WRITE;
    const sa_family_t family = reinterpret_cast<const sockaddr*>(address)->sa_family;
    if (family == AF_UNIX) {
      // A connecting local socket usually has no path of its own, so the listener's path stands in
      // for the remote address.
      new_sock->remote_endpoint = socket->local_endpoint;
      new_sock->remote_endpoint.port = 0;
      new_sock->options.domain = ZYL_SOCKET_LOCAL;
    } else {
      if (!FillEndpoint(address, &new_sock->remote_endpoint)) {
        ZYL_LOGF_WARN(ZYL_LS_IO_SOCKET, "id=%p fd=%d:. Failed to determine remote address.", Id(socket),
                      handle->data.fd);
      }
      // Taken from the peer's address rather than from the listener's options.
      new_sock->options.domain = family == AF_INET6 ? ZYL_SOCKET_IPV6 : ZYL_SOCKET_IPV4;
    }
    ZYL_LOGF_INFO(ZYL_LS_IO_SOCKET, "id=%p fd=%d: connected to %s:%d, incoming fd %d", Id(new_sock),
                  new_sock->io_handle.data.fd, new_sock->remote_endpoint.address,
                  static_cast<int>(new_sock->remote_endpoint.port), in_fd);
    SetNonBlockingCloexec(in_fd);

    // Ownership of new_sock passes to the callback; nothing here frees it. It has no event loop
    // yet, so the receiver must assign one before it can read or write.
    if (ReportAccept(socket, ZYL_ERROR_SUCCESS, new_sock)) {
      return;  // the callback closed the listener
    }
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET,
                 "id=%p fd=%d: finished processing incoming connections, waiting on event-loop notification",
                 Id(socket), handle->data.fd);
}

// ---- writes ----

void WrittenTask(zyl_task*, void* arg, zyl_task_status) {
  auto* socket = static_cast<zyl_socket*>(arg);
  PosixSocket* part = Part(socket);
  // Cleared before the callbacks, so that a write made by one of them can schedule the next run.
  part->written_task_scheduled = false;
  // A callback may clean up the socket, and this reference keeps the part and its queues alive
  // until the loop has finished.
  zyl_ref_count_acquire(&part->internal_refcount);
  if (!zyl_linked_list_empty(&part->written_queue)) {
    // Requests added by the callbacks land behind this node and wait for the next run. Without the
    // limit, a callback that writes each time could hold the event loop here.
    zyl_linked_list_node* stop_after = zyl_linked_list_back(&part->written_queue);
    while (!zyl_linked_list_empty(&part->written_queue)) {
      zyl_linked_list_node* node = zyl_linked_list_pop_front(&part->written_queue);
      auto* request = ZYL_CONTAINER_OF(node, WriteRequest, node);
      // For a 10000-byte request that failed after 4000 bytes, the cursor holds 6000, so 10000 -
      // 6000 = 4000 is reported along with the error.
      const size_t written = request->original_buffer_len - request->cursor_cpy.len;
      request->written_fn(socket, request->error_code, written, request->write_user_data);
      zyl_mem_release(part->allocator, request);
      if (node == stop_after) {
        break;
      }
    }
  }
  zyl_ref_count_release(&part->internal_refcount);
}

// Sends from the front of the queue until it is empty, the kernel's buffer is full or an error
// occurs. parent_request is the request just queued by zyl_socket_write, or null from the event
// loop. The return value speaks for that request alone: older ones learn of a failure through
// their callbacks.
int ProcessWriteRequests(zyl_socket* socket, WriteRequest* parent_request) {
  PosixSocket* part = Part(socket);
  const int fd = socket->io_handle.data.fd;
  if (parent_request != nullptr) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: processing write requests, called from zyl_socket_write",
                   Id(socket), fd);
  } else {
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: processing write requests, invoked by the event-loop",
                   Id(socket), fd);
  }
  bool purge = false;
  int error = 0;
  bool parent_failed = false;
  bool moved = false;
  while (!zyl_linked_list_empty(&part->write_queue)) {
    auto* request = ZYL_CONTAINER_OF(zyl_linked_list_front(&part->write_queue), WriteRequest, node);
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: dequeued write request of size %llu, remaining to write %llu",
                   Id(socket), fd, static_cast<unsigned long long>(request->original_buffer_len),
                   static_cast<unsigned long long>(request->cursor_cpy.len));
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE signal, which
    // would end the process by default.
    const ssize_t written = send(fd, request->cursor_cpy.ptr, request->cursor_cpy.len, MSG_NOSIGNAL);
    // Kept before logging, which may change errno.
    const int error_no = errno;
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: send written size %d", Id(socket), fd, static_cast<int>(written));
    if (written < 0) {
      if (error_no == EAGAIN || error_no == EWOULDBLOCK) {
        ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: returned would block", Id(socket), fd);
        // The request stays at the front with its cursor at the first unsent byte, and a writable
        // event picks it up again. This counts as success for the caller.
        break;
      }
      if (error_no == EPIPE) {
        ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: already closed before write", Id(socket), fd);
        error = ZYL_IO_SOCKET_CLOSED;
      } else {
        ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: write error with error code %d", Id(socket), fd, error_no);
        error = zyl_socket_translate_errno(error_no);
      }
      zyl_raise_error(error);
      // After a hard error no later send can be expected to work, so the whole queue is failed
      // below.
      purge = true;
      break;
    }
    const size_t sent = static_cast<size_t>(written);
    // After sending 4000 of 10000 bytes the cursor covers the remaining 6000, and the loop tries
    // again with those.
    zyl_byte_cursor_advance(&request->cursor_cpy, sent);
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: remaining write request to write %llu", Id(socket), fd,
                   static_cast<unsigned long long>(request->cursor_cpy.len));
    if (request->cursor_cpy.len == 0) {
      ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: write request completed", Id(socket), fd);
      // Must be unlinked before it is pushed to the other queue, as a request has a single list
      // node.
      zyl_linked_list_remove(&request->node);
      request->error_code = ZYL_ERROR_SUCCESS;
      zyl_linked_list_push_back(&part->written_queue, &request->node);
      moved = true;
    }
  }
  if (purge) {
    while (!zyl_linked_list_empty(&part->write_queue)) {
      auto* request = ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&part->write_queue), WriteRequest, node);
      // This request is freed without a callback, because its failure goes back as the return
      // value of zyl_socket_write. Doing both would report it twice.
      if (request == parent_request) {
        parent_failed = true;
        zyl_mem_release(socket->allocator, request);
      } else {
        request->error_code = error;
        zyl_linked_list_push_back(&part->written_queue, &request->node);
        moved = true;
      }
    }
  }
  // One run of the task serves every finished request, so a run that is already scheduled is
  // enough.
  if (moved && !part->written_task_scheduled) {
    part->written_task_scheduled = true;
    zyl_task_init(&part->written_task, WrittenTask, socket, "socket_written_task");
    zyl_event_loop_schedule_task_now(socket->event_loop, &part->written_task);
  }
  if (parent_failed) {
    return zyl_raise_error(error);
  }
  return ZYL_OP_SUCCESS;
}

// Handles events for a connected socket. Hang-up and close come first, then errors, then readable,
// then writable. Errors are passed to the readable callback, as there is no separate error
// callback.
void SocketIoEvent(zyl_event_loop*, zyl_io_handle* handle, int events, void* user_data) {
  auto* socket = static_cast<zyl_socket*>(user_data);
  PosixSocket* part = Part(socket);
  // A callback may close and clean the record up; the part stays alive until we are done.
  zyl_ref_count_acquire(&part->internal_refcount);
  // Copied because the callbacks may close the socket and clear the handle.
  const int fd = handle->data.fd;
  if (events & (ZYL_IO_EVENT_TYPE_REMOTE_HANG_UP | ZYL_IO_EVENT_TYPE_CLOSED)) {
    zyl_raise_error(ZYL_IO_SOCKET_CLOSED);
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: closed remotely", Id(socket), fd);
    if (socket->readable_fn != nullptr) {
      socket->readable_fn(socket, ZYL_IO_SOCKET_CLOSED, socket->readable_user_data);
    }
  } else if (part->currently_subscribed) {
    if (events & ZYL_IO_EVENT_TYPE_ERROR) {
      const int error = PendingErrorOrNotConnected(socket);
      zyl_raise_error(error);
      ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: error event occurred", Id(socket), fd);
      if (socket->readable_fn != nullptr) {
        socket->readable_fn(socket, error, socket->readable_user_data);
      }
    } else {
      bool go_on = true;
      if (events & ZYL_IO_EVENT_TYPE_READABLE) {
        ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: is readable", Id(socket), fd);
        if (socket->readable_fn != nullptr) {
          socket->readable_fn(socket, ZYL_ERROR_SUCCESS, socket->readable_user_data);
        }
        // The callback may have closed the socket and even freed it. The flag lives in the part,
        // which the reference above keeps alive, so it can be read where the socket itself cannot.
        go_on = part->currently_subscribed;
      }
      if (go_on && (events & ZYL_IO_EVENT_TYPE_WRITABLE)) {
        ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: is writable", Id(socket), fd);
        ProcessWriteRequests(socket, nullptr);
      }
    }
  }
  zyl_ref_count_release(&part->internal_refcount);
}

// ---- cross-thread operations ----

struct CrossThreadCall {
  zyl_task task;
  zyl_mutex mutex;
  zyl_condition_variable signal;
  zyl_socket* socket;
  // 0 for success, otherwise the error code seen on the loop thread.
  int ret_code;
  // The wait condition, guarded by the mutex, so an early wake-up of the waiter does no harm.
  bool invoked;
};

bool CallInvoked(void* arg) { return static_cast<CrossThreadCall*>(arg)->invoked; }

// Runs op on the socket's loop and waits for it; the result is op's.
int RunOnSocketLoop(zyl_socket* socket, zyl_task_fn* task_fn, const char* tag) {
  CrossThreadCall call;
  memset(&call, 0, sizeof(call));
  zyl_mutex_init(&call.mutex);
  zyl_condition_variable_init(&call.signal);
  call.socket = socket;
  zyl_task_init(&call.task, task_fn, &call, tag);
  // Locked before scheduling. The task needs the same mutex, so it cannot finish and signal until
  // this thread is waiting.
  zyl_mutex_lock(&call.mutex);
  zyl_event_loop_schedule_task_now(socket->event_loop, &call.task);
  zyl_condition_variable_wait_pred(&call.signal, &call.mutex, CallInvoked, &call);
  zyl_mutex_unlock(&call.mutex);
  const int ret_code = call.ret_code;
  zyl_condition_variable_clean_up(&call.signal);
  zyl_mutex_clean_up(&call.mutex);
  if (ret_code != 0) {
    // Raised again here so that the calling thread, not just the loop thread, has the error as its
    // last error.
    return zyl_raise_error(ret_code);
  }
  return ZYL_OP_SUCCESS;
}

// Expects the mutex to be held and releases it. Notifying before the unlock matters: the waiter
// cannot return and destroy the call record until the mutex is free, so nothing here touches dead
// memory.
void FinishCrossThreadCall(CrossThreadCall* call, int result) {
  call->ret_code = result == ZYL_OP_SUCCESS ? 0 : zyl_last_error();
  call->invoked = true;
  zyl_condition_variable_notify_one(&call->signal);
  zyl_mutex_unlock(&call->mutex);
}

void StopAcceptTask(zyl_task*, void* arg, zyl_task_status) {
  auto* call = static_cast<CrossThreadCall*>(arg);
  zyl_mutex_lock(&call->mutex);
  // Now on the loop's thread, so zyl_socket_stop_accept takes its direct path instead of
  // scheduling again.
  FinishCrossThreadCall(call, zyl_socket_stop_accept(call->socket));
}

void CloseTask(zyl_task*, void* arg, zyl_task_status) {
  auto* call = static_cast<CrossThreadCall*>(arg);
  zyl_mutex_lock(&call->mutex);
  // As with stop, the nested close finds itself on the loop's thread and does the work directly.
  FinishCrossThreadCall(call, zyl_socket_close(call->socket));
}

}  // namespace

// Maps errno values to library error codes. Every branch returns an error, so a caller that has
// seen a failure cannot end up with success. Values not listed, such as ECONNRESET, become
// ZYL_IO_SOCKET_NOT_CONNECTED.
int zyl_socket_translate_errno(int error_no) {
  switch (error_no) {
    case ECONNREFUSED:
      return ZYL_IO_SOCKET_CONNECTION_REFUSED;
    case ETIMEDOUT:
      return ZYL_IO_SOCKET_TIMEOUT;
    case EHOSTUNREACH:
    case ENETUNREACH:
      return ZYL_IO_SOCKET_NO_ROUTE_TO_HOST;
    case EADDRNOTAVAIL:
      return ZYL_IO_SOCKET_INVALID_ADDRESS;
    case ENETDOWN:
      return ZYL_IO_SOCKET_NETWORK_DOWN;
    case ECONNABORTED:
      return ZYL_IO_SOCKET_CONNECT_ABORTED;
    case EADDRINUSE:
      return ZYL_IO_SOCKET_ADDRESS_IN_USE;
    case ENOBUFS:
    case ENOMEM:
      return ZYL_ERROR_OOM;
    case EAGAIN:
      return ZYL_IO_READ_WOULD_BLOCK;
    case EMFILE:
    case ENFILE:
      return ZYL_ERROR_MAX_FDS_EXCEEDED;
    case ENOENT:
    case EINVAL:
      return ZYL_ERROR_FILE_INVALID_PATH;
    case EAFNOSUPPORT:
      return ZYL_IO_SOCKET_UNSUPPORTED_ADDRESS_FAMILY;
    case EACCES:
      return ZYL_ERROR_NO_PERMISSION;
    default:
      return ZYL_IO_SOCKET_NOT_CONNECTED;
  }
}

// The -1 asks for a new descriptor. On failure the socket is left with descriptor -1 and no
// platform part.
int zyl_socket_init(struct zyl_socket* socket, struct zyl_allocator* alloc, const struct zyl_socket_options* options) {
  ZYL_PRECONDITION(options != nullptr);
  return InitOverDescriptor(socket, alloc, options, -1);
}

// Closes the socket if needed, drops its reference on the platform part and clears the record. A
// second call finds impl null and returns. The memory of the zyl_socket itself stays with the
// caller.
void zyl_socket_clean_up(struct zyl_socket* socket) {
  if (socket->impl == nullptr) {
    return;
  }
  // Kept for the log line below, since close sets the field to -1.
  const int fd = socket->io_handle.data.fd;
  if (zyl_socket_is_open(socket)) {
    ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: is still open, closing...", Id(socket), fd);
    zyl_socket_close(socket);
  }
  PosixSocket* part = Part(socket);
  // A count above 0 means that a handler further up the stack still holds the part; its own
  // release then frees it.
  if (zyl_ref_count_release(&part->internal_refcount) != 0) {
    ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: is still pending io letting it dangle and cleaning up later.",
                   Id(socket), fd);
  }
  // Clears the callbacks and the impl pointer, so the socket cannot reach a part it no longer
  // owns.
  memset(socket, 0, sizeof(*socket));
  socket->io_handle.data.fd = -1;
}

// Starts a non-blocking connect. It can end in three ways: success at once, which is reported
// through a task; pending, which is settled by ConnectEvent or TimeoutTask; or failure, which is
// returned directly without calling on_connection_result.
int zyl_socket_connect(struct zyl_socket* socket, const struct zyl_socket_endpoint* remote_endpoint,
                       struct zyl_event_loop* event_loop, zyl_socket_on_connection_result_fn* on_connection_result,
                       void* user_data) {
  const int fd = socket->io_handle.data.fd;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: beginning connect.", Id(socket), fd);
  if (socket->event_loop != nullptr) {
    return zyl_raise_error(ZYL_IO_EVENT_LOOP_ALREADY_ASSIGNED);
  }
  if (socket->options.type != ZYL_SOCKET_DGRAM) {
    if (socket->state != ZYL_SOCKET_INIT) {
      return zyl_raise_error(ZYL_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
    }
  } else if (socket->state != ZYL_SOCKET_INIT && socket->state != ZYL_SOCKET_CONNECTED_READ) {
    return zyl_raise_error(ZYL_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
  }
  if (!EndpointTerminated(remote_endpoint)) {
    return ZYL_OP_ERR;
  }
  SockAddr address;
  socklen_t address_length = 0;
  if (BuildAddress(socket, remote_endpoint, &address, &address_length) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: connecting to endpoint %s:%d.", Id(socket), fd,
                 remote_endpoint->address, static_cast<int>(remote_endpoint->port));
  PosixSocket* part = Part(socket);
  socket->state = ZYL_SOCKET_CONNECTING;
  socket->remote_endpoint = *remote_endpoint;
  socket->connect_accept_user_data = user_data;
  socket->connection_result_fn = on_connection_result;
  auto* args = static_cast<SocketConnectArgs*>(zyl_mem_calloc(socket->allocator, 1, sizeof(SocketConnectArgs)));
  if (args == nullptr) {
    return ZYL_OP_ERR;
  }
  args->socket = socket;
  args->allocator = socket->allocator;
  // Set up as the timeout task; the immediate-success path swaps the function before scheduling.
  zyl_task_init(&args->task, TimeoutTask, args, "socket_connect_timeout");
  // Lets zyl_socket_close find args and detach the socket from it while the connect is pending.
  part->connect_args = args;

  const int result = connect(fd, reinterpret_cast<sockaddr*>(&address), address_length);
  const int error_no = errno;
  socket->event_loop = event_loop;
  if (result == 0) {
    ZYL_LOGF_INFO(ZYL_LS_IO_SOCKET, "id=%p fd=%d: connected immediately, not scheduling timeout.", Id(socket), fd);
    // Changing the function is possible here because the task has not been scheduled yet.
    args->task.fn = RunConnectSuccess;
    zyl_event_loop_schedule_task_now(event_loop, &args->task);
    return ZYL_OP_SUCCESS;
  }
  // The usual answer for a non-blocking connect: the handshake goes on in the background.
  if (error_no == EINPROGRESS || error_no == EALREADY) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET,
                   "id=%p fd=%d: connection pending waiting on event-loop notification or timeout.", Id(socket), fd);
    // Set before subscribing, because the loop may deliver the event on its own thread before the
    // call returns.
    part->currently_subscribed = true;
    if (zyl_event_loop_subscribe_to_io_events(event_loop, &socket->io_handle, ZYL_IO_EVENT_TYPE_WRITABLE,
                                              ConnectEvent, args) != ZYL_OP_SUCCESS) {
      ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: failed to register with event-loop %p.", Id(socket), fd,
                     static_cast<void*>(event_loop));
      // The task was not scheduled on this path, so args has to be freed here.
      part->currently_subscribed = false;
      socket->event_loop = nullptr;
      zyl_mem_release(socket->allocator, args);
      part->connect_args = nullptr;
      return ZYL_OP_ERR;
    }
    uint64_t timeout = 0;
    zyl_event_loop_current_clock_time(event_loop, &timeout);
    // Milliseconds to nanoseconds, as an absolute time on the loop's clock: 3000 ms adds
    // 3000000000. The cast makes this a 64-bit product; 5000 ms gives 5000000000, which no longer
    // fits in 32 bits.
    timeout += static_cast<uint64_t>(socket->options.connect_timeout_ms) * 1000000ULL;
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: scheduling timeout task for %llu.", Id(socket), fd,
                   static_cast<unsigned long long>(timeout));
    // Scheduled even if the connect has already ended on the loop's thread. ConnectEvent does not
    // free args, so the task is still valid, and its run releases the memory.
    zyl_event_loop_schedule_task_future(event_loop, &args->task, timeout);
    return ZYL_OP_SUCCESS;
  }
  ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: connect failed with error code %d.", Id(socket), fd, error_no);
  zyl_raise_error(zyl_socket_translate_errno(error_no));
  socket->event_loop = nullptr;
  part->currently_subscribed = false;
  zyl_mem_release(socket->allocator, args);
  part->connect_args = nullptr;
  return ZYL_OP_ERR;
}

// Needs a fresh socket. An address that cannot be parsed leaves the state unchanged, while a
// failed bind call moves it to ZYL_SOCKET_ERROR.
int zyl_socket_bind(struct zyl_socket* socket, const struct zyl_socket_endpoint* local_endpoint) {
  const int fd = socket->io_handle.data.fd;
  if (socket->state != ZYL_SOCKET_INIT) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: invalid state for bind operation.", Id(socket), fd);
    return zyl_raise_error(ZYL_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
  }
  if (!EndpointTerminated(local_endpoint)) {
    return ZYL_OP_ERR;
  }
  socket->local_endpoint = *local_endpoint;
  ZYL_LOGF_INFO(ZYL_LS_IO_SOCKET, "id=%p fd=%d: binding to %s:%d.", Id(socket), fd, local_endpoint->address,
                static_cast<int>(local_endpoint->port));
  SockAddr address;
  socklen_t address_length = 0;
  if (BuildAddress(socket, local_endpoint, &address, &address_length) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), address_length) != 0) {
    const int error_no = errno;
    socket->state = ZYL_SOCKET_ERROR;
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: bind failed with error code %d", Id(socket), fd, error_no);
    return zyl_raise_error(zyl_socket_translate_errno(error_no));
  }
  // A stream socket still has to listen. A datagram socket can receive as soon as it is bound, so
  // it goes straight to the readable state.
  socket->state = socket->options.type == ZYL_SOCKET_STREAM ? ZYL_SOCKET_BOUND : ZYL_SOCKET_CONNECTED_READ;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: successfully bound", Id(socket), fd);
  return ZYL_OP_SUCCESS;
}

// Moves a bound socket to LISTENING. Connections can queue in the kernel from now on, but none is
// accepted until zyl_socket_start_accept.
int zyl_socket_listen(struct zyl_socket* socket, int backlog_size) {
  const int fd = socket->io_handle.data.fd;
  if (socket->state != ZYL_SOCKET_BOUND) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: invalid state for listen operation. You must call bind first.",
                   Id(socket), fd);
    return zyl_raise_error(ZYL_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
  }
  if (listen(fd, backlog_size) != 0) {
    const int error_no = errno;
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: listen failed with error code %d", Id(socket), fd, error_no);
    socket->state = ZYL_SOCKET_ERROR;
    return zyl_raise_error(zyl_socket_translate_errno(error_no));
  }
  ZYL_LOGF_INFO(ZYL_LS_IO_SOCKET, "id=%p fd=%d: successfully listening", Id(socket), fd);
  socket->state = ZYL_SOCKET_LISTENING;
  return ZYL_OP_SUCCESS;
}

// Subscribes a listening socket to readable events, each of which runs AcceptEvent. A socket that
// was stopped can be started again, since stopping clears the loop and leaves the state at
// LISTENING.
int zyl_socket_start_accept(struct zyl_socket* socket, struct zyl_event_loop* accept_loop,
                            zyl_socket_on_accept_result_fn* on_accept_result, void* user_data) {
  ZYL_PRECONDITION(accept_loop != nullptr && on_accept_result != nullptr);
  const int fd = socket->io_handle.data.fd;
  if (socket->event_loop != nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: is already assigned to event-loop %p.", Id(socket), fd,
                   static_cast<void*>(socket->event_loop));
    return zyl_raise_error(ZYL_IO_EVENT_LOOP_ALREADY_ASSIGNED);
  }
  if (socket->state != ZYL_SOCKET_LISTENING) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET,
                   "id=%p fd=%d: invalid state for start_accept operation. You must call listen first.", Id(socket),
                   fd);
    return zyl_raise_error(ZYL_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
  }
  PosixSocket* part = Part(socket);
  socket->event_loop = accept_loop;
  socket->accept_result_fn = on_accept_result;
  socket->connect_accept_user_data = user_data;
  // Both flags are set before subscribing: AcceptEvent can run on the loop's thread straight away
  // and would ignore the event if continue_accept were still false.
  part->continue_accept = true;
  part->currently_subscribed = true;
  if (zyl_event_loop_subscribe_to_io_events(accept_loop, &socket->io_handle, ZYL_IO_EVENT_TYPE_READABLE, AcceptEvent,
                                            socket) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: failed to subscribe to event-loop %p.", Id(socket), fd,
                   static_cast<void*>(accept_loop));
    // Undoes the assignment, so the caller may try again with this or another loop.
    part->continue_accept = false;
    part->currently_subscribed = false;
    socket->event_loop = nullptr;
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Callable from any thread; off the loop's thread it blocks until the loop has done the work. The
// listener stays open, and stopping one that is not accepting returns success without effect.
int zyl_socket_stop_accept(struct zyl_socket* socket) {
  const int fd = socket->io_handle.data.fd;
  if (socket->state != ZYL_SOCKET_LISTENING) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: is not in a listening state, can't stop_accept.", Id(socket), fd);
    return zyl_raise_error(ZYL_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
  }
  ZYL_LOGF_INFO(ZYL_LS_IO_SOCKET, "id=%p fd=%d: stopping accepting new connections", Id(socket), fd);
  if (socket->event_loop != nullptr && !zyl_event_loop_thread_is_callers_thread(socket->event_loop)) {
    ZYL_LOGF_INFO(ZYL_LS_IO_SOCKET,
                  "id=%p fd=%d: stopping accepting new connections from a different thread than the socket is "
                  "running from. Blocking until it shuts down.",
                  Id(socket), fd);
    const int result = RunOnSocketLoop(socket, StopAcceptTask, "socket_stop_accept");
    ZYL_LOGF_INFO(ZYL_LS_IO_SOCKET, "id=%p fd=%d: stop accept task finished running.", Id(socket), fd);
    return result;
  }
  PosixSocket* part = Part(socket);
  int result = ZYL_OP_SUCCESS;
  // The flags and the loop are cleared even if unsubscribing fails; the failure is still returned.
  if (part->currently_subscribed) {
    result = zyl_event_loop_unsubscribe_from_io_events(socket->event_loop, &socket->io_handle);
    part->currently_subscribed = false;
    part->continue_accept = false;
    socket->event_loop = nullptr;
  }
  return result;
}

int zyl_socket_set_options(struct zyl_socket* socket, const struct zyl_socket_options* options) {
  // Domain and type were fixed when the descriptor was created and cannot be changed afterwards.
  if (socket->options.domain != options->domain || socket->options.type != options->type) {
    return zyl_raise_error(ZYL_IO_SOCKET_INVALID_OPTIONS);
  }
  const int fd = socket->io_handle.data.fd;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET,
                 "id=%p fd=%d: setting socket options to: keep-alive %d, keep-alive timeout %d, keep-alive "
                 "interval %d, keep-alive probe count %d.",
                 Id(socket), fd, static_cast<int>(options->keepalive), static_cast<int>(options->keep_alive_timeout_sec),
                 static_cast<int>(options->keep_alive_interval_sec),
                 static_cast<int>(options->keep_alive_max_failed_probes));
  socket->options = *options;
  int on = 1;
  // Lets a listener bind its port again while old connections from an earlier run are still in
  // TIME_WAIT. Like the other options it is a best effort: a failure is logged, not returned.
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
    ZYL_LOGF_WARN(ZYL_LS_IO_SOCKET, "id=%p fd=%d: setsockopt() for SO_REUSEADDR failed with errno %d.", Id(socket), fd,
                  errno);
  }
  // The settings below concern TCP, so datagram and local sockets are finished here.
  if (options->type != ZYL_SOCKET_STREAM || options->domain == ZYL_SOCKET_LOCAL) {
    return ZYL_OP_SUCCESS;
  }
  if (options->keepalive && setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0) {
    ZYL_LOGF_WARN(ZYL_LS_IO_SOCKET, "id=%p fd=%d: setsockopt() for enabling SO_KEEPALIVE failed with errno %d.",
                  Id(socket), fd, errno);
  }
  if (options->keep_alive_interval_sec != 0 && options->keep_alive_timeout_sec != 0) {
    int idle = options->keep_alive_interval_sec;
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)) != 0) {
      ZYL_LOGF_WARN(ZYL_LS_IO_SOCKET, "id=%p fd=%d: setsockopt() for enabling TCP_KEEPIDLE for TCP failed with errno %d.",
                    Id(socket), fd, errno);
    }
    int interval = options->keep_alive_timeout_sec;
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval)) != 0) {
      ZYL_LOGF_WARN(ZYL_LS_IO_SOCKET,
                    "id=%p fd=%d: setsockopt() for enabling TCP_KEEPINTVL for TCP failed with errno %d.", Id(socket),
                    fd, errno);
    }
  }
  // With 0 the system's own probe count stays in force.
  if (options->keep_alive_max_failed_probes != 0) {
    int probes = options->keep_alive_max_failed_probes;
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof(probes)) != 0) {
      ZYL_LOGF_WARN(ZYL_LS_IO_SOCKET, "id=%p fd=%d: setsockopt() for enabling TCP_KEEPCNT for TCP failed with errno %d.",
                    Id(socket), fd, errno);
    }
  }
  return ZYL_OP_SUCCESS;
}

// Shuts one direction and keeps the descriptor open. Any direction other than read is taken as
// write.
int zyl_socket_shutdown_dir(struct zyl_socket* socket, enum zyl_channel_direction dir) {
  const int fd = socket->io_handle.data.fd;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: shutting down in direction %d", Id(socket), fd,
                 static_cast<int>(dir));
  const int how = dir == ZYL_CHANNEL_DIR_READ ? SHUT_RD : SHUT_WR;
  if (shutdown(fd, how) != 0) {
    return zyl_raise_error(zyl_socket_translate_errno(errno));
  }
  // Removes one bit and keeps the other: after the read side is shut, reads are refused while
  // writes are still accepted.
  socket->state &= dir == ZYL_CHANNEL_DIR_READ ? ~ZYL_SOCKET_CONNECTED_READ : ~ZYL_SOCKET_CONNECTED_WRITE;
  return ZYL_OP_SUCCESS;
}

// Unsubscribes, detaches a pending connect, closes the descriptor and reports every outstanding
// write. Closing again is harmless and returns success. From another thread just a listening
// socket may be closed while it has a loop; others get an illegal-state error.
int zyl_socket_close(struct zyl_socket* socket) {
  PosixSocket* part = Part(socket);
  const int fd = socket->io_handle.data.fd;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: closing", Id(socket), fd);
  // Kept because the field is cleared below, by stop_accept or here, and the written task still
  // needs the loop for its cancellation.
  zyl_event_loop* loop = socket->event_loop;
  if (loop != nullptr) {
    if (!zyl_event_loop_thread_is_callers_thread(loop)) {
      ZYL_LOGF_INFO(ZYL_LS_IO_SOCKET,
                    "id=%p fd=%d: closing from a different thread than the socket is running from. Blocking until "
                    "it closes down.",
                    Id(socket), fd);
      if (socket->state != ZYL_SOCKET_LISTENING) {
        return zyl_raise_error(ZYL_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
      }
      const int result = RunOnSocketLoop(socket, CloseTask, "socket_close");
      ZYL_LOGF_INFO(ZYL_LS_IO_SOCKET, "id=%p fd=%d: close task completed.", Id(socket), fd);
      return result;
    }
    if (part->currently_subscribed) {
      if (socket->state & ZYL_SOCKET_LISTENING) {
        zyl_socket_stop_accept(socket);
      } else if (zyl_event_loop_unsubscribe_from_io_events(loop, &socket->io_handle) != ZYL_OP_SUCCESS) {
        // The descriptor stays open if the loop still holds it; closing it would leave a
        // registration for a number the system may reuse.
        return ZYL_OP_ERR;
      }
      part->currently_subscribed = false;
      socket->event_loop = nullptr;
    }
  }
  // Tells ReportAccept, further up the stack, that its listener is closed.
  if (part->close_happened != nullptr) {
    *part->close_happened = true;
  }
  // The connect task frees args when it runs. Without this it would use a socket that may be gone
  // by then.
  if (part->connect_args != nullptr) {
    part->connect_args->socket = nullptr;
    part->connect_args = nullptr;
  }
  if (zyl_socket_is_open(socket)) {
    close(fd);
    // Descriptor and state change before the callbacks run, so a callback that closes again finds
    // nothing open and one that writes is refused.
    socket->io_handle.data.fd = -1;
    socket->state = ZYL_SOCKET_CLOSED;
    // A run left pending would later use this socket, which its owner may free as soon as close
    // has returned.
    if (part->written_task_scheduled) {
      zyl_event_loop_cancel_task(loop, &part->written_task);
    }
    // Finished requests are reported before those still waiting, which keeps the order in which
    // they were written. They carry the result they already had.
    while (!zyl_linked_list_empty(&part->written_queue)) {
      auto* request = ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&part->written_queue), WriteRequest, node);
      const size_t written = request->original_buffer_len - request->cursor_cpy.len;
      request->written_fn(socket, request->error_code, written, request->write_user_data);
      zyl_mem_release(socket->allocator, request);
    }
    while (!zyl_linked_list_empty(&part->write_queue)) {
      auto* request = ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&part->write_queue), WriteRequest, node);
      const size_t written = request->original_buffer_len - request->cursor_cpy.len;
      // Requests that were cut short get ZYL_IO_SOCKET_CLOSED and the bytes sent so far: 4000 for
      // a 10000-byte write with 6000 left. These callbacks run directly inside close, not from a
      // task.
      request->written_fn(socket, ZYL_IO_SOCKET_CLOSED, written, request->write_user_data);
      zyl_mem_release(socket->allocator, request);
    }
  }
  return ZYL_OP_SUCCESS;
}

// Used for a socket that has finished connecting and by receivers of accepted sockets. A socket
// can be given one loop at a time, and it has to be the loop on whose thread reads and writes are
// then made.
int zyl_socket_assign_to_event_loop(struct zyl_socket* socket, struct zyl_event_loop* event_loop) {
  if (socket->event_loop != nullptr) {
    return zyl_raise_error(ZYL_IO_EVENT_LOOP_ALREADY_ASSIGNED);
  }
  const int fd = socket->io_handle.data.fd;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_SOCKET, "id=%p fd=%d: assigning to event loop %p", Id(socket), fd,
                 static_cast<void*>(event_loop));
  PosixSocket* part = Part(socket);
  socket->event_loop = event_loop;
  // SocketIoEvent ignores most events while this is false, so it is set before the subscription
  // can deliver any.
  part->currently_subscribed = true;
  if (zyl_event_loop_subscribe_to_io_events(event_loop, &socket->io_handle,
                                            ZYL_IO_EVENT_TYPE_READABLE | ZYL_IO_EVENT_TYPE_WRITABLE, SocketIoEvent,
                                            socket) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: assigning to event loop %p failed with error %d", Id(socket), fd,
                   static_cast<void*>(event_loop), zyl_last_error());
    part->currently_subscribed = false;
    socket->event_loop = nullptr;
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

struct zyl_event_loop* zyl_socket_get_event_loop(struct zyl_socket* socket) { return socket->event_loop; }

// Stores a callback; SocketIoEvent calls it for data, errors and closure alike, so the callback
// must look at its error code. One callback can be set, and a second call is refused.
int zyl_socket_subscribe_to_readable_events(struct zyl_socket* socket, zyl_socket_on_readable_fn* on_readable,
                                            void* user_data) {
  const int fd = socket->io_handle.data.fd;
  ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, " id=%p fd=%d: subscribing to readable events", Id(socket), fd);
  if (!(socket->state & ZYL_SOCKET_CONNECTED_READ) || socket->state == ZYL_SOCKET_CLOSED) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: can't subscribe to readable events since the socket is not connected",
                   Id(socket), fd);
    return zyl_raise_error(ZYL_IO_SOCKET_NOT_CONNECTED);
  }
  if (socket->readable_fn != nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: can't subscribe to readable events since it is already subscribed",
                   Id(socket), fd);
    return zyl_raise_error(ZYL_ERROR_IO_ALREADY_SUBSCRIBED);
  }
  socket->readable_fn = on_readable;
  socket->readable_user_data = user_data;
  return ZYL_OP_SUCCESS;
}

// Appends to the buffer after its current length, so len must not exceed capacity. One call makes
// one read; callers that want everything repeat it until ZYL_IO_READ_WOULD_BLOCK. On an error
// other than closure by the peer, amount_read is left untouched.
int zyl_socket_read(struct zyl_socket* socket, struct zyl_byte_buf* buffer, size_t* amount_read) {
  const int fd = socket->io_handle.data.fd;
  if (socket->event_loop == nullptr || !zyl_event_loop_thread_is_callers_thread(socket->event_loop)) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: cannot read from a different thread than event loop %p",
                   Id(socket), fd, static_cast<void*>(socket->event_loop));
    return zyl_raise_error(ZYL_ERROR_IO_EVENT_LOOP_THREAD_ONLY);
  }
  if (!(socket->state & ZYL_SOCKET_CONNECTED_READ) || socket->state == ZYL_SOCKET_CLOSED) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: cannot read because it is not connected", Id(socket), fd);
    return zyl_raise_error(ZYL_IO_SOCKET_NOT_CONNECTED);
  }
  const size_t space = buffer->capacity - buffer->len;
  const ssize_t read_val = read(fd, buffer->buffer + buffer->len, space);
  const int error_no = errno;
  ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: read of %d", Id(socket), fd, static_cast<int>(read_val));
  if (read_val > 0) {
    *amount_read = static_cast<size_t>(read_val);
    buffer->len += *amount_read;
    return ZYL_OP_SUCCESS;
  }
  if (read_val == 0) {
    ZYL_LOGF_INFO(ZYL_LS_IO_SOCKET, "id=%p fd=%d: zero read, socket is closed", Id(socket), fd);
    *amount_read = 0;
    // A read of 0 bytes means end of stream when there was room for data. With capacity 4096 and
    // len 4096 the space is 0, the kernel also returns 0, and that says nothing about the peer, so
    // it counts as success.
    if (space > 0) {
      return zyl_raise_error(ZYL_IO_SOCKET_CLOSED);
    }
    return ZYL_OP_SUCCESS;
  }
  if (error_no == EAGAIN || error_no == EWOULDBLOCK) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_SOCKET, "id=%p fd=%d: read would block", Id(socket), fd);
    return zyl_raise_error(ZYL_IO_READ_WOULD_BLOCK);
  }
  if (error_no == EPIPE) {
    ZYL_LOGF_INFO(ZYL_LS_IO_SOCKET, "id=%p fd=%d: socket is closed.", Id(socket), fd);
    return zyl_raise_error(ZYL_IO_SOCKET_CLOSED);
  }
  if (error_no == ETIMEDOUT) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: socket timed out.", Id(socket), fd);
    return zyl_raise_error(ZYL_IO_SOCKET_TIMEOUT);
  }
  ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: read failed with error: %s", Id(socket), fd, strerror(error_no));
  return zyl_raise_error(ZYL_ERROR_SYS_CALL_FAILURE);
}

// Queues the data and tries to send it at once. Success means accepted, not sent: the outcome
// comes later through written_fn. When an error is returned, written_fn is not called for this
// request.
int zyl_socket_write(struct zyl_socket* socket, const struct zyl_byte_cursor* cursor,
                     zyl_socket_on_write_completed_fn* written_fn, void* user_data) {
  ZYL_PRECONDITION(written_fn != nullptr);
  if (socket->event_loop == nullptr || !zyl_event_loop_thread_is_callers_thread(socket->event_loop)) {
    return zyl_raise_error(ZYL_ERROR_IO_EVENT_LOOP_THREAD_ONLY);
  }
  if (!(socket->state & ZYL_SOCKET_CONNECTED_WRITE) || socket->state == ZYL_SOCKET_CLOSED) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_SOCKET, "id=%p fd=%d: cannot write to because it is not connected", Id(socket),
                   socket->io_handle.data.fd);
    return zyl_raise_error(ZYL_IO_SOCKET_NOT_CONNECTED);
  }
  auto* request = static_cast<WriteRequest*>(zyl_mem_calloc(socket->allocator, 1, sizeof(WriteRequest)));
  if (request == nullptr) {
    return ZYL_OP_ERR;
  }
  request->cursor_cpy = *cursor;
  request->written_fn = written_fn;
  request->write_user_data = user_data;
  request->original_buffer_len = cursor->len;
  // Goes behind older requests even if the socket could take data now, so bytes leave in the order
  // of the calls.
  zyl_linked_list_push_back(&Part(socket)->write_queue, &request->node);
  // May free the request on failure, so it must not be used after this call.
  return ProcessWriteRequests(socket, request);
}

// Three kinds of result: ZYL_OP_SUCCESS when nothing is pending, ZYL_OP_ERR when the query itself
// failed, and otherwise the translated error code. The query resets the pending error in the
// kernel.
int zyl_socket_get_error(struct zyl_socket* socket) {
  int connect_result = 0;
  socklen_t result_length = sizeof(connect_result);
  if (getsockopt(socket->io_handle.data.fd, SOL_SOCKET, SO_ERROR, &connect_result, &result_length) < 0) {
    return ZYL_OP_ERR;
  }
  if (connect_result != 0) {
    return zyl_socket_translate_errno(connect_result);
  }
  return ZYL_OP_SUCCESS;
}

// Close stores -1 as the descriptor, and a failed init leaves the same value, so both count as not
// open.
bool zyl_socket_is_open(struct zyl_socket* socket) { return socket->io_handle.data.fd >= 0; }
