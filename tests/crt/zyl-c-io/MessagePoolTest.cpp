// Memory and message pools, and the statistics records.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "TestAllocator.h"
#include "zyl/io/io.h"
#include "zyl/io/message_pool.h"

using crt_test::FailingAllocator;

namespace {

// Four blocks of 16384 bytes for application data and four small ones of 128 bytes.
zyl_message_pool_creation_args ChannelArgs() { return {16384, 4, 128, 4}; }

// A hint of up to 128 is served by a small block, and 129 already takes a large one. The capacity
// shows the hint and not the block size, so 129 gives 129, while 100000 is cut to the 16384 that a
// large block holds.
TEST(MessagePool, BlockChoiceByHint) {
  FailingAllocator alloc;
  zyl_message_pool pool;
  zyl_message_pool_creation_args args = ChannelArgs();
  ASSERT_EQ(0, zyl_message_pool_init(&pool, &alloc.base, &args));
  // Taken after init has filled both pools, so any later rise would mean that an acquire went past
  // them.
  const size_t preallocated = alloc.acquires;
  struct Case {
    size_t hint;
    size_t capacity;
  } cases[] = {{0, 0}, {128, 128}, {129, 129}, {100000, 16384}};
  for (const Case& c : cases) {
    zyl_io_message* msg = zyl_message_pool_acquire(&pool, ZYL_IO_MESSAGE_APPLICATION_DATA, c.hint);
    ASSERT_NE(nullptr, msg) << c.hint;
    EXPECT_EQ(c.capacity, msg->message_data.capacity) << c.hint;
    EXPECT_EQ(0u, msg->message_data.len);
    ASSERT_NE(nullptr, msg->allocator);
    // Release through the message's own allocator, as handlers do.
    memset(msg->message_data.buffer, 0xAB, msg->message_data.capacity);
    msg->message_data.len = msg->message_data.capacity;
    // The pointer and length are copied out first, because the message header is part of what the
    // release gives back.
    uint8_t* data = msg->message_data.buffer;
    const size_t used = msg->message_data.len;
    zyl_mem_release(msg->allocator, msg);
    // The block went back to its pool and was not freed, so its bytes can still be read. They must
    // be zero, or one connection's data would stay in memory for the next user.
    for (size_t i = 0; i < used; ++i) ASSERT_EQ(0, data[i]) << "hint " << c.hint << " byte " << i;
  }
  EXPECT_EQ(preallocated, alloc.acquires);  // every block came from the pools
  EXPECT_EQ(nullptr, zyl_message_pool_acquire(&pool, static_cast<zyl_io_message_type>(1), 10));
  EXPECT_EQ(ZYL_IO_CHANNEL_UNKNOWN_MESSAGE_TYPE, zyl_last_error());
  zyl_message_pool_clean_up(&pool);
  EXPECT_EQ(0u, alloc.live);
}

TEST(MessagePool, PoolsKeepAtMostTheirIdealCount) {
  FailingAllocator alloc;
  zyl_message_pool pool;
  zyl_message_pool_creation_args args = ChannelArgs();
  ASSERT_EQ(0, zyl_message_pool_init(&pool, &alloc.base, &args));
  // The number of live blocks with both pools full, which is the level each round below has to
  // return to.
  const size_t live_idle = alloc.live;
  std::vector<zyl_io_message*> small;
  for (int i = 0; i < 5; ++i) small.push_back(zyl_message_pool_acquire(&pool, ZYL_IO_MESSAGE_APPLICATION_DATA, 10));
  EXPECT_EQ(live_idle + 1, alloc.live);  // the fifth is a new block
  for (auto* m : small) zyl_message_pool_release(&pool, m);
  EXPECT_EQ(live_idle, alloc.live);  // four kept, the fifth freed
  EXPECT_EQ(4u, zyl_array_list_length(&pool.small_block_pool.stack));

  std::vector<zyl_io_message*> big;
  // A hint of 16384 is above the small size, so this round puts the same rule to the application
  // data pool.
  for (int i = 0; i < 5; ++i) big.push_back(zyl_message_pool_acquire(&pool, ZYL_IO_MESSAGE_APPLICATION_DATA, 16384));
  for (auto* m : big) zyl_message_pool_release(&pool, m);
  EXPECT_EQ(live_idle, alloc.live);
  EXPECT_EQ(4u, zyl_array_list_length(&pool.application_data_pool.stack));
  zyl_message_pool_clean_up(&pool);
  EXPECT_EQ(0u, alloc.live);
}

// Init has to fail for each n from 1 to 10 and leave nothing live. No clean-up is called here, so
// init itself must give back whatever it had acquired before the failure.
TEST(MessagePool, InitFailuresFreeEverything) {
  for (size_t n = 1; n <= 10; ++n) {
    FailingAllocator alloc(n);
    zyl_message_pool pool;
    zyl_message_pool_creation_args args = ChannelArgs();
    EXPECT_EQ(-1, zyl_message_pool_init(&pool, &alloc.base, &args)) << n;
    EXPECT_EQ(0u, alloc.live) << n;
  }
}

TEST(StatisticsRecords, InitAndReset) {
  zyl_crt_statistics_socket socket;
  // Filling the record with 0xFF first means a field that init forgets shows up, where zeroed
  // memory would hide it.
  memset(&socket, 0xFF, sizeof(socket));
  ASSERT_EQ(0, zyl_crt_statistics_socket_init(&socket));
  // The category is a fixed number in the record, 256 for sockets and 257 for TLS, by which a
  // reader can tell the two apart.
  EXPECT_EQ(256u, socket.category);
  socket.bytes_read = 5;
  socket.bytes_written = 6;
  zyl_crt_statistics_socket_reset(&socket);
  EXPECT_EQ(0u, socket.bytes_read);
  EXPECT_EQ(0u, socket.bytes_written);
  zyl_crt_statistics_tls tls;
  memset(&tls, 0xFF, sizeof(tls));
  ASSERT_EQ(0, zyl_crt_statistics_tls_init(&tls));
  EXPECT_EQ(257u, tls.category);
  EXPECT_EQ(ZYL_TLS_NEGOTIATION_STATUS_NONE, tls.handshake_status);
  tls.handshake_start_ns = 9;
  zyl_crt_statistics_tls_reset(&tls);  // TLS counters survive reporting intervals
  EXPECT_EQ(9u, tls.handshake_start_ns);
}

}  // namespace
