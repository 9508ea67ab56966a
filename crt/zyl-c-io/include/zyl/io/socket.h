// Non-blocking sockets over the POSIX calls: TCP and UDP over IPv4 and IPv6,
// and Unix-domain stream sockets, driven by one event loop each.
#pragma once

#include "zyl/common/byte_buf.h"
#include "zyl/io/channel.h"
#include "zyl/io/event_loop.h"

enum zyl_socket_type {
  ZYL_SOCKET_STREAM = 0,  // TCP or local stream
  ZYL_SOCKET_DGRAM = 1,   // UDP
};

enum zyl_socket_domain {
  ZYL_SOCKET_IPV4 = 0,
  ZYL_SOCKET_IPV6 = 1,
  ZYL_SOCKET_LOCAL = 2,
};

#define ZYL_ADDRESS_MAX_LEN 108

struct zyl_socket_endpoint {
  char address[ZYL_ADDRESS_MAX_LEN];  // NUL-terminated text or Unix-domain path
  uint16_t port;                      // host order
};

struct zyl_socket_options {
  enum zyl_socket_type type;
  enum zyl_socket_domain domain;
  uint32_t connect_timeout_ms;
  uint16_t keep_alive_interval_sec;       // TCP_KEEPIDLE
  uint16_t keep_alive_timeout_sec;        // TCP_KEEPINTVL
  uint16_t keep_alive_max_failed_probes;  // TCP_KEEPCNT
  bool keepalive;
};

// Socket states; the two connected bits may be set together.
enum zyl_socket_state {
  ZYL_SOCKET_INIT = 0x01,
  ZYL_SOCKET_CONNECTING = 0x02,
  ZYL_SOCKET_CONNECTED_READ = 0x04,
  ZYL_SOCKET_CONNECTED_WRITE = 0x08,
  ZYL_SOCKET_BOUND = 0x10,
  ZYL_SOCKET_LISTENING = 0x20,
  ZYL_SOCKET_TIMEDOUT = 0x40,
  ZYL_SOCKET_ERROR = 0x80,
  ZYL_SOCKET_CLOSED = 0x81,
};

struct zyl_socket;

typedef void(zyl_socket_on_connection_result_fn)(struct zyl_socket* socket, int error_code, void* user_data);
// The new socket is heap-allocated from the listener's allocator and belongs to the callee.
typedef void(zyl_socket_on_accept_result_fn)(struct zyl_socket* socket, int error_code,
                                             struct zyl_socket* new_socket, void* user_data);
typedef void(zyl_socket_on_readable_fn)(struct zyl_socket* socket, int error_code, void* user_data);
typedef void(zyl_socket_on_write_completed_fn)(struct zyl_socket* socket, int error_code, size_t bytes_written,
                                               void* user_data);

struct zyl_socket {
  struct zyl_allocator* allocator;
  struct zyl_socket_endpoint local_endpoint;
  struct zyl_socket_endpoint remote_endpoint;
  struct zyl_socket_options options;
  struct zyl_io_handle io_handle;
  struct zyl_event_loop* event_loop;
  struct zyl_channel_handler* handler;
  int state;
  zyl_socket_on_readable_fn* readable_fn;
  void* readable_user_data;
  zyl_socket_on_connection_result_fn* connection_result_fn;
  zyl_socket_on_accept_result_fn* accept_result_fn;
  void* connect_accept_user_data;
  void* impl;
};

int zyl_socket_init(struct zyl_socket* socket, struct zyl_allocator* alloc, const struct zyl_socket_options* options);
void zyl_socket_clean_up(struct zyl_socket* socket);
int zyl_socket_connect(struct zyl_socket* socket, const struct zyl_socket_endpoint* remote_endpoint,
                       struct zyl_event_loop* event_loop, zyl_socket_on_connection_result_fn* on_connection_result,
                       void* user_data);
int zyl_socket_bind(struct zyl_socket* socket, const struct zyl_socket_endpoint* local_endpoint);
int zyl_socket_listen(struct zyl_socket* socket, int backlog_size);
int zyl_socket_start_accept(struct zyl_socket* socket, struct zyl_event_loop* accept_loop,
                            zyl_socket_on_accept_result_fn* on_accept_result, void* user_data);
int zyl_socket_stop_accept(struct zyl_socket* socket);
int zyl_socket_set_options(struct zyl_socket* socket, const struct zyl_socket_options* options);
int zyl_socket_shutdown_dir(struct zyl_socket* socket, enum zyl_channel_direction dir);
int zyl_socket_close(struct zyl_socket* socket);
int zyl_socket_assign_to_event_loop(struct zyl_socket* socket, struct zyl_event_loop* event_loop);
struct zyl_event_loop* zyl_socket_get_event_loop(struct zyl_socket* socket);
int zyl_socket_subscribe_to_readable_events(struct zyl_socket* socket, zyl_socket_on_readable_fn* on_readable,
                                            void* user_data);
int zyl_socket_read(struct zyl_socket* socket, struct zyl_byte_buf* buffer, size_t* amount_read);
// The bytes are sent from where they lie and must stay valid until the completion.
int zyl_socket_write(struct zyl_socket* socket, const struct zyl_byte_cursor* cursor,
                     zyl_socket_on_write_completed_fn* written_fn, void* user_data);
// The pending socket error, translated (returned, not raised); -1 if it cannot be read.
int zyl_socket_get_error(struct zyl_socket* socket);
bool zyl_socket_is_open(struct zyl_socket* socket);

// The runtime error for a socket call's errno.
int zyl_socket_translate_errno(int error_no);
