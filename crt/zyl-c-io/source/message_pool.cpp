// Block pools and the message pool. A message block is the message record,
// its private allocator (whose release returns the block to the pool), then
// the data bytes.
#include "zyl/io/message_pool.h"

#include <string.h>

#include "zyl/io/io.h"

namespace {

// The message has to stay the first member: its address is then also the address of the block,
// which lets release hand the message pointer straight back to the pool.
struct MessageWrapper {
  zyl_io_message message;
  zyl_allocator msg_allocator;
  // Marks where the data begins. The real length comes from the pool's segment size, not from this
  // array bound.
  uint8_t buffer_start[1];
};

// The bytes in front of the data. sizeof(MessageWrapper) would also count the one-byte array and
// any padding after it.
const size_t kHeaderSize = offsetof(MessageWrapper, buffer_start);

// A message's allocator exists to be released through, so every acquire yields null.
void* MessageAcquireNone(zyl_allocator*, size_t) { return nullptr; }

// Finds the pool through impl, which zyl_message_pool_acquire sets to the message pool.
void MessageReleaseToPool(zyl_allocator* allocator, void* ptr) {
  zyl_message_pool_release(static_cast<zyl_message_pool*>(allocator->impl), static_cast<zyl_io_message*>(ptr));
}

}  // namespace

// Allocates every segment up front and keeps the free ones on a stack. The count must not be 0.
// There is no lock, so callers must keep a pool to one thread at a time.
int zyl_memory_pool_init(struct zyl_memory_pool* mempool, struct zyl_allocator* alloc, uint16_t ideal_segment_count,
                         size_t segment_size) {
  mempool->alloc = alloc;
  mempool->ideal_segment_count = ideal_segment_count;
  mempool->segment_size = segment_size;
  if (ideal_segment_count == 0) {
    zyl_fatal_assert("item_count > 0", __FILE__, __LINE__);
  }
  mempool->data_ptr = zyl_mem_calloc(alloc, ideal_segment_count, sizeof(void*));
  if (mempool->data_ptr == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_array_list_init_static(&mempool->stack, mempool->data_ptr, ideal_segment_count, sizeof(void*));
  for (uint16_t i = 0; i < ideal_segment_count; ++i) {
    void* block = zyl_mem_acquire(alloc, segment_size);
    if (block == nullptr) {
      // Gives back the segments pushed so far and the stack's storage.
      zyl_memory_pool_clean_up(mempool);
      return ZYL_OP_ERR;
    }
    zyl_array_list_push_back(&mempool->stack, &block);
  }
  return ZYL_OP_SUCCESS;
}

// Frees the segments lying on the stack. Those still handed out are not tracked, so they must come
// back first.
void zyl_memory_pool_clean_up(struct zyl_memory_pool* mempool) {
  void* block = nullptr;
  while (zyl_array_list_length(&mempool->stack) > 0) {
    zyl_array_list_back(&mempool->stack, &block);
    zyl_array_list_pop_back(&mempool->stack);
    zyl_mem_release(mempool->alloc, block);
  }
  zyl_array_list_clean_up(&mempool->stack);
  zyl_mem_release(mempool->alloc, mempool->data_ptr);
  mempool->data_ptr = nullptr;
}

// Takes the most recently returned segment, or allocates a fresh one of the same size when the
// stack is empty. Null means that allocation failed.
void* zyl_memory_pool_acquire(struct zyl_memory_pool* mempool) {
  if (zyl_array_list_length(&mempool->stack) > 0) {
    void* block = nullptr;
    zyl_array_list_back(&mempool->stack, &block);
    zyl_array_list_pop_back(&mempool->stack);
    return block;
  }
  return zyl_mem_acquire(mempool->alloc, mempool->segment_size);
}

void zyl_memory_pool_release(struct zyl_memory_pool* mempool, void* to_release) {
  // The stack's storage is fixed at ideal_segment_count entries, so a surplus segment is freed:
  // with a count of 4 and 6 segments out, the last 2 returned go to the allocator.
  if (zyl_array_list_length(&mempool->stack) >= mempool->ideal_segment_count) {
    zyl_mem_release(mempool->alloc, to_release);
    return;
  }
  zyl_array_list_push_back(&mempool->stack, &to_release);
}

int zyl_message_pool_init(struct zyl_message_pool* msg_pool, struct zyl_allocator* alloc,
                          struct zyl_message_pool_creation_args* args) {
  msg_pool->alloc = alloc;
  if (zyl_memory_pool_init(&msg_pool->application_data_pool, alloc, args->application_data_msg_count,
                           args->application_data_msg_data_size + kHeaderSize) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (zyl_memory_pool_init(&msg_pool->small_block_pool, alloc, args->small_block_msg_count,
                           args->small_block_msg_data_size + kHeaderSize) != ZYL_OP_SUCCESS) {
    // The first pool is complete by now and would leak without this.
    zyl_memory_pool_clean_up(&msg_pool->application_data_pool);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

void zyl_message_pool_clean_up(struct zyl_message_pool* msg_pool) {
  zyl_memory_pool_clean_up(&msg_pool->application_data_pool);
  zyl_memory_pool_clean_up(&msg_pool->small_block_pool);
  memset(msg_pool, 0, sizeof(*msg_pool));
}

// Picks the pool by size_hint and caps the capacity at what a block holds. With data sizes of 128
// and 16384, a hint of 500 gives an application block with capacity 500, and a hint of 20000 gives
// 16384, so callers must check the capacity they received.
struct zyl_io_message* zyl_message_pool_acquire(struct zyl_message_pool* msg_pool,
                                                enum zyl_io_message_type message_type, size_t size_hint) {
  if (message_type != ZYL_IO_MESSAGE_APPLICATION_DATA) {
    zyl_raise_error(ZYL_IO_CHANNEL_UNKNOWN_MESSAGE_TYPE);
    return nullptr;
  }
  const size_t small_max = msg_pool->small_block_pool.segment_size - kHeaderSize;
  zyl_memory_pool* pool = size_hint > small_max ? &msg_pool->application_data_pool : &msg_pool->small_block_pool;
  const size_t max_size = pool->segment_size - kHeaderSize;
  auto* wrapper = static_cast<MessageWrapper*>(zyl_memory_pool_acquire(pool));
  if (wrapper == nullptr) {
    return nullptr;
  }
  zyl_io_message* message = &wrapper->message;
  // Blocks are reused, so the fields of the previous message must go.
  memset(message, 0, sizeof(*message));
  message->message_type = ZYL_IO_MESSAGE_APPLICATION_DATA;
  message->message_data.buffer = wrapper->buffer_start;
  message->message_data.len = 0;
  message->message_data.capacity = size_hint < max_size ? size_hint : max_size;
  memset(&wrapper->msg_allocator, 0, sizeof(wrapper->msg_allocator));
  wrapper->msg_allocator.mem_acquire = MessageAcquireNone;
  wrapper->msg_allocator.mem_release = MessageReleaseToPool;
  wrapper->msg_allocator.impl = msg_pool;
  message->allocator = &wrapper->msg_allocator;
  return message;
}

void zyl_message_pool_release(struct zyl_message_pool* msg_pool, struct zyl_io_message* message) {
  if (message->message_type != ZYL_IO_MESSAGE_APPLICATION_DATA) {
    zyl_raise_error(ZYL_IO_CHANNEL_UNKNOWN_MESSAGE_TYPE);
    return;
  }
  // Wipe what was used so one connection's data does not linger for another.
  memset(message->message_data.buffer, 0, message->message_data.len);
  message->allocator = nullptr;
  // The pool is worked out again from the capacity, so a holder must leave that field unchanged.
  const size_t small_max = msg_pool->small_block_pool.segment_size - kHeaderSize;
  zyl_memory_pool* pool =
      message->message_data.capacity > small_max ? &msg_pool->application_data_pool : &msg_pool->small_block_pool;
  zyl_memory_pool_release(pool, message);
}

int zyl_crt_statistics_socket_init(struct zyl_crt_statistics_socket* stats) {
  memset(stats, 0, sizeof(*stats));
  stats->category = ZYL_CRT_STAT_CAT_SOCKET;
  return ZYL_OP_SUCCESS;
}

void zyl_crt_statistics_socket_cleanup(struct zyl_crt_statistics_socket*) {}

// Clears the counters and keeps the category, so the record can go on being used.
void zyl_crt_statistics_socket_reset(struct zyl_crt_statistics_socket* stats) {
  stats->bytes_read = 0;
  stats->bytes_written = 0;
}

int zyl_crt_statistics_tls_init(struct zyl_crt_statistics_tls* stats) {
  memset(stats, 0, sizeof(*stats));
  stats->category = ZYL_CRT_STAT_CAT_TLS;
  stats->handshake_status = ZYL_TLS_NEGOTIATION_STATUS_NONE;
  return ZYL_OP_SUCCESS;
}

void zyl_crt_statistics_tls_cleanup(struct zyl_crt_statistics_tls*) {}

// Nothing is cleared, so the handshake status outlasts a reset.
void zyl_crt_statistics_tls_reset(struct zyl_crt_statistics_tls*) {}
