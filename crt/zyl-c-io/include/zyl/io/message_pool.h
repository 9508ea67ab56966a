// Fixed-size block pools and the per-loop message pool that channels share,
// so that steady-state I/O allocates nothing; the socket and TLS statistics
// records.
#pragma once

#include "zyl/common/array_list.h"
#include "zyl/common/byte_buf.h"
#include "zyl/common/linked_list.h"

// Declares two layers of pooling and the records that report socket and TLS activity. A memory
// pool deals in raw segments of one size, and a message pool combines two of them to hand out
// messages with their buffers. A message is acquired with a type and a size hint, travels through
// a channel, and goes back to the pool it came from. The pools hold no lock or atomic, so each
// belongs to one thread at a time.
struct zyl_channel;
struct zyl_io_message;

enum zyl_io_message_type : int {
  ZYL_IO_MESSAGE_APPLICATION_DATA = 0,
};

typedef void(zyl_channel_on_message_write_completed_fn)(struct zyl_channel* channel, struct zyl_io_message* message,
                                                       int err_code, void* user_data);

struct zyl_io_message {
  struct zyl_allocator* allocator;  // the pool's release path; null once released
  struct zyl_byte_buf message_data;
  enum zyl_io_message_type message_type;
  int32_t message_tag;
  size_t copy_mark;
  struct zyl_channel* owning_channel;
  zyl_channel_on_message_write_completed_fn* on_completion;
  void* user_data;
  // Embedded, so a handler can queue a message without allocating; a message can therefore be in
  // only one such list at a time.
  struct zyl_linked_list_node queueing_handle;
};

struct zyl_memory_pool {
  struct zyl_allocator* alloc;
  struct zyl_array_list stack;
  uint16_t ideal_segment_count;
  size_t segment_size;
  void* data_ptr;
};

struct zyl_message_pool {
  struct zyl_allocator* alloc;
  struct zyl_memory_pool application_data_pool;
  struct zyl_memory_pool small_block_pool;
};

struct zyl_message_pool_creation_args {
  size_t application_data_msg_data_size;
  // Eight bits wide, so at most 255: a count of 256 would be stored as 0. The memory pool itself
  // takes 16 bits.
  uint8_t application_data_msg_count;
  size_t small_block_msg_data_size;
  uint8_t small_block_msg_count;
};

int zyl_memory_pool_init(struct zyl_memory_pool* mempool, struct zyl_allocator* alloc, uint16_t ideal_segment_count,
                         size_t segment_size);
void zyl_memory_pool_clean_up(struct zyl_memory_pool* mempool);
void* zyl_memory_pool_acquire(struct zyl_memory_pool* mempool);
// The pointer carries no size or owner, so hand a segment back once, and to the pool that gave it
// out.
void zyl_memory_pool_release(struct zyl_memory_pool* mempool, void* to_release);

int zyl_message_pool_init(struct zyl_message_pool* msg_pool, struct zyl_allocator* alloc,
                          struct zyl_message_pool_creation_args* args);
void zyl_message_pool_clean_up(struct zyl_message_pool* msg_pool);
struct zyl_io_message* zyl_message_pool_acquire(struct zyl_message_pool* msg_pool,
                                                enum zyl_io_message_type message_type, size_t size_hint);
void zyl_message_pool_release(struct zyl_message_pool* msg_pool, struct zyl_io_message* message);

enum zyl_crt_io_statistics_category {
  ZYL_CRT_STAT_CAT_SOCKET = 256,
  ZYL_CRT_STAT_CAT_TLS = 257,
};

enum zyl_tls_negotiation_status {
  ZYL_TLS_NEGOTIATION_STATUS_NONE = 0,
  ZYL_TLS_NEGOTIATION_STATUS_ONGOING,
  ZYL_TLS_NEGOTIATION_STATUS_SUCCESS,
  ZYL_TLS_NEGOTIATION_STATUS_FAILURE,
};

// Category comes first here and in the TLS record, so a reader of a mixed list can look at it
// before choosing the type to cast to.
struct zyl_crt_statistics_socket {
  uint32_t category;
  uint64_t bytes_read;
  uint64_t bytes_written;
};

struct zyl_crt_statistics_tls {
  uint32_t category;
  uint64_t handshake_start_ns;
  // Subtract the start from this only once the handshake has ended: 1000 and 51000 give 50000 ns,
  // but an end still at 0 would wrap, as both are unsigned.
  uint64_t handshake_end_ns;
  enum zyl_tls_negotiation_status handshake_status;
};

int zyl_crt_statistics_socket_init(struct zyl_crt_statistics_socket* stats);
void zyl_crt_statistics_socket_cleanup(struct zyl_crt_statistics_socket* stats);
void zyl_crt_statistics_socket_reset(struct zyl_crt_statistics_socket* stats);
int zyl_crt_statistics_tls_init(struct zyl_crt_statistics_tls* stats);
void zyl_crt_statistics_tls_cleanup(struct zyl_crt_statistics_tls* stats);
void zyl_crt_statistics_tls_reset(struct zyl_crt_statistics_tls* stats);
