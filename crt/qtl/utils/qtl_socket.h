// Socket transport of a connection that was handed descriptors: the read
// and write callbacks and the TCP tuning around records.
#pragma once

#include <cstdint>

struct qtl_connection;

struct qtl_socket_read_io_context {
  int32_t fd;
  unsigned tcp_quickack_set : 1;
  unsigned original_rcvlowat_is_set : 1;
  int32_t original_rcvlowat_val;
};

struct qtl_socket_write_io_context {
  int32_t fd;
  unsigned original_cork_is_set : 1;
  int32_t original_cork_val;
};

int qtl_socket_read(void* io_context, uint8_t* buf, uint32_t len);
int qtl_socket_write(void* io_context, const uint8_t* buf, uint32_t len);
int qtl_socket_read_snapshot(qtl_connection* conn);
int qtl_socket_write_snapshot(qtl_connection* conn);
int qtl_socket_read_restore(qtl_connection* conn);
int qtl_socket_write_restore(qtl_connection* conn);
int qtl_socket_was_corked(qtl_connection* conn);
int qtl_socket_write_cork(qtl_connection* conn);
int qtl_socket_write_uncork(qtl_connection* conn);
int qtl_socket_quickack(qtl_connection* conn);
int qtl_socket_set_read_size(qtl_connection* conn, int size);
int qtl_socket_is_ipv6(int fd, uint8_t* ipv6);
