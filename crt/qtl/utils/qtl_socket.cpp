/*
 * Reads and writes a connection's records through plain descriptors and tunes the TCP socket
 * around them. The callbacks receive their context directly, while the other connection functions
 * fetch it from the connection's recv_io_ctx or send_io_ctx. A snapshot saves the socket's own
 * low-water mark or cork setting, the tuning calls change it, and a restore puts it back.
 * Snapshots must therefore come before the first change. Flags in the contexts record what was
 * saved and whether quick acknowledgement is on.
 */
#include "utils/qtl_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tls/qtl_connection.h"

namespace {

// The cast is unchecked: recv_io_ctx must point to this socket context and not to one belonging to
// a caller's own callback.
qtl_socket_read_io_context* ReadCtx(qtl_connection* conn) {
  return static_cast<qtl_socket_read_io_context*>(conn->recv_io_ctx);
}

qtl_socket_write_io_context* WriteCtx(qtl_connection* conn) {
  return static_cast<qtl_socket_write_io_context*>(conn->send_io_ctx);
}

}  // namespace

// Returns what read returns: a byte count, 0 at end of stream, or -1 with errno set. A negative
// descriptor sets errno to EBADF as read would, so callers can inspect errno in both cases.
int qtl_socket_read(void* io_context, uint8_t* buf, uint32_t len) {
  QTL_ENSURE_REF(io_context);
  QTL_ENSURE_REF(buf);
  qtl_socket_read_io_context* ctx = static_cast<qtl_socket_read_io_context*>(io_context);
  if (ctx->fd < 0) {
    errno = EBADF;
    QTL_BAIL(QTL_ERR_BAD_FD);
  }
  // The kernel turns quick acknowledgement off after a read.
  ctx->tcp_quickack_set = 0;
  return static_cast<int>(read(ctx->fd, buf, len));
}

// May write fewer than len bytes, as write does; the caller has to send the rest.
int qtl_socket_write(void* io_context, const uint8_t* buf, uint32_t len) {
  QTL_ENSURE_REF(io_context);
  QTL_ENSURE_REF(buf);
  qtl_socket_write_io_context* ctx = static_cast<qtl_socket_write_io_context*>(io_context);
  if (ctx->fd < 0) {
    errno = EBADF;
    QTL_BAIL(QTL_ERR_BAD_FD);
  }
  return static_cast<int>(write(ctx->fd, buf, len));
}

// Saves the receive low-water mark that qtl_socket_set_read_size later overwrites. Calling it
// again after such a change would save the changed value.
int qtl_socket_read_snapshot(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_socket_read_io_context* ctx = ReadCtx(conn);
  QTL_ENSURE_REF(ctx);
  socklen_t len = sizeof(ctx->original_rcvlowat_val);
  getsockopt(ctx->fd, SOL_SOCKET, SO_RCVLOWAT, &ctx->original_rcvlowat_val, &len);
  // getsockopt reports the option's size through len, and the saved field is four bytes wide.
  QTL_ENSURE(len == sizeof(int32_t), QTL_ERR_SAFETY);
  ctx->original_rcvlowat_is_set = 1;
  return 0;
}

int qtl_socket_write_snapshot(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_socket_write_io_context* ctx = WriteCtx(conn);
  QTL_ENSURE_REF(ctx);
  socklen_t len = sizeof(ctx->original_cork_val);
  getsockopt(ctx->fd, IPPROTO_TCP, TCP_CORK, &ctx->original_cork_val, &len);
  QTL_ENSURE(len == sizeof(int32_t), QTL_ERR_SAFETY);
  ctx->original_cork_is_set = 1;
  return 0;
}

// Does nothing without a snapshot. Clearing the flag makes a second restore a no-op, so it cannot
// overwrite a setting made afterwards.
int qtl_socket_read_restore(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_socket_read_io_context* ctx = ReadCtx(conn);
  QTL_ENSURE_REF(ctx);
  if (!ctx->original_rcvlowat_is_set) return 0;
  setsockopt(ctx->fd, SOL_SOCKET, SO_RCVLOWAT, &ctx->original_rcvlowat_val, sizeof(ctx->original_rcvlowat_val));
  ctx->original_rcvlowat_is_set = 0;
  return 0;
}

int qtl_socket_write_restore(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_socket_write_io_context* ctx = WriteCtx(conn);
  QTL_ENSURE_REF(ctx);
  if (!ctx->original_cork_is_set) return 0;
  setsockopt(ctx->fd, IPPROTO_TCP, TCP_CORK, &ctx->original_cork_val, sizeof(ctx->original_cork_val));
  ctx->original_cork_is_set = 0;
  return 0;
}

// Reports the value saved by qtl_socket_write_snapshot, not the present state, so corking or
// uncorking here does not alter the answer. Connections whose sending is not managed here give 0
// before the context is cast.
int qtl_socket_was_corked(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  if (!conn->managed_send_io || conn->send_cb == nullptr) return 0;
  qtl_socket_write_io_context* ctx = WriteCtx(conn);
  QTL_ENSURE_REF(ctx);
  return ctx->original_cork_val;
}

namespace {
// While corked, the kernel holds back partial segments; setting 0 sends what is waiting. A refusal
// by the kernel does not change the return value.
int SetCork(qtl_connection* conn, int value) {
  QTL_ENSURE_REF(conn);
  qtl_socket_write_io_context* ctx = WriteCtx(conn);
  QTL_ENSURE_REF(ctx);
  setsockopt(ctx->fd, IPPROTO_TCP, TCP_CORK, &value, sizeof(value));
  return 0;
}
}  // namespace

int qtl_socket_write_cork(qtl_connection* conn) { return SetCork(conn, 1); }

int qtl_socket_write_uncork(qtl_connection* conn) { return SetCork(conn, 0); }

int qtl_socket_quickack(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  if (!conn->managed_recv_io) return 0;
  qtl_socket_read_io_context* ctx = ReadCtx(conn);
  QTL_ENSURE_REF(ctx);
  // Skips the system call while the option is still on; qtl_socket_read clears this flag, so the
  // next call after a read sets it again.
  if (ctx->tcp_quickack_set) return 0;
  int value = 1;
  // The flag is set on success alone, so a refused request is tried again next time.
  if (setsockopt(ctx->fd, IPPROTO_TCP, TCP_QUICKACK, &value, sizeof(value)) == 0) ctx->tcp_quickack_set = 1;
  return 0;
}

// Sets how many bytes must be waiting before the socket counts as readable, which saves wake-ups
// for partial records.
int qtl_socket_set_read_size(qtl_connection* conn, int size) {
  QTL_ENSURE_REF(conn);
  qtl_socket_read_io_context* ctx = ReadCtx(conn);
  QTL_ENSURE_REF(ctx);
  setsockopt(ctx->fd, SOL_SOCKET, SO_RCVLOWAT, &size, sizeof(size));
  return 0;
}

// Judges by the peer's address family, so the socket must be connected. On failure it returns -1
// and leaves *ipv6 unchanged.
int qtl_socket_is_ipv6(int fd, uint8_t* ipv6) {
  QTL_ENSURE_REF(ipv6);
  uint8_t buf[128];
  socklen_t len = sizeof(buf);
  if (getpeername(fd, reinterpret_cast<sockaddr*>(buf), &len) < 0) return -1;
  *ipv6 = reinterpret_cast<sockaddr*>(buf)->sa_family == AF_INET6 ? 1 : 0;
  return 0;
}
