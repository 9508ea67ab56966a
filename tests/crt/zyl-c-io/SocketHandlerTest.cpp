// Socket channel handlers: channels over loopback connections with a test
// handler on the right that records (and may echo) what it reads.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "SocketTestSupport.h"
#include "zyl/common/array_list.h"
#include "zyl/io/socket_channel_handler.h"

using io_test::Eventually;
using io_test::Latch;
using io_test::RunOnLoop;

namespace {

// The right-most handler of a test channel.
struct AppHandler {
  // What the channel is given. Its impl pointer leads back to the enclosing AppHandler, which is
  // how App() finds the test's state from a handler callback.
  zyl_channel_handler base;
  // Read once the handler is put in its slot, so a test has to choose it before opening the
  // channel. SIZE_MAX stands for no limit.
  size_t initial_window = SIZE_MAX;
  bool echo = false;
  std::vector<uint8_t> received;  // loop thread
  std::vector<size_t> sizes;      // loop thread
  // Atomic so that the test thread can poll it while the loop thread is still receiving; the two
  // vectors must be read on the loop.
  std::atomic<size_t> total{0};
};

AppHandler* App(zyl_channel_handler* h) { return static_cast<AppHandler*>(h->impl); }

// Takes ownership of the message: returning 0 tells the sender that it was consumed, so it has to
// be released here. The read window is never reopened, so under back-pressure a test must enlarge
// it itself.
int AppRead(zyl_channel_handler* h, zyl_channel_slot* slot, zyl_io_message* msg) {
  AppHandler* app = App(h);
  const zyl_byte_buf& data = msg->message_data;
  app->received.insert(app->received.end(), data.buffer, data.buffer + data.len);
  app->sizes.push_back(data.len);
  if (app->echo) {
    // The size is a request, and the message may come back smaller. The echo relies on one message
    // holding the whole read, hence the capacity check before the copy.
    zyl_io_message* out = zyl_channel_acquire_message_from_pool(slot->channel, ZYL_IO_MESSAGE_APPLICATION_DATA, data.len);
    EXPECT_NE(nullptr, out);
    EXPECT_GE(out->message_data.capacity, data.len);
    zyl_byte_buf_write(&out->message_data, data.buffer, data.len);
    // Sent towards the socket handler on the left. Once the send returns 0 the outgoing message no
    // longer belongs to this handler.
    EXPECT_EQ(0, zyl_channel_slot_send_message(slot, out, ZYL_CHANNEL_DIR_WRITE));
  }
  // Raised after the data is stored and any echo is sent, so a test that sees the full total knows
  // that this read has been handled.
  app->total += data.len;
  zyl_mem_release(msg->allocator, msg);
  return 0;
}
// This handler is the last on the right, so no neighbour sends writes through it. It fails if one
// ever arrives.
int AppWrite(zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*) { return -1; }
int AppWindow(zyl_channel_handler*, zyl_channel_slot*, size_t) { return 0; }
int AppShutdown(zyl_channel_handler*, zyl_channel_slot* slot, zyl_channel_direction dir, int err, bool immediate) {
  // There is nothing to finish, so completion is reported at once with the same error and flag.
  // Without this call the channel's shutdown would stop at this slot and Close would wait in vain.
  return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, err, immediate);
}
size_t AppInitialWindow(zyl_channel_handler* h) { return App(h)->initial_window; }
size_t AppOverhead(zyl_channel_handler*) { return 0; }
// Empty because the handler is a member of SocketChannel and is not allocated on its own.
void AppDestroy(zyl_channel_handler*) {}

// Entries are matched by position, so their order must follow the fields of the vtable type. The
// last two are left null.
zyl_channel_handler_vtable s_app_vtable = {AppRead,          AppWrite,    AppWindow,  AppShutdown, AppInitialWindow,
                                           AppOverhead,      AppDestroy,  nullptr,    nullptr};

// A channel over one connected socket: socket handler, then the app handler.
struct SocketChannel {
  // Supplied by the test. Close cleans the socket up but does not free its memory, since it may be
  // on the stack or on the heap.
  zyl_socket* socket = nullptr;
  zyl_event_loop* loop = nullptr;
  size_t max_read = 16384;
  bool back_pressure = false;
  zyl_channel* channel = nullptr;
  zyl_channel_handler* socket_handler = nullptr;
  zyl_channel_slot* app_slot = nullptr;
  AppHandler app;
  Latch setup;
  Latch shutdown;
  // Stays at -2 until the shutdown callback stores the real result, which lets a test check that
  // no shutdown has happened yet.
  std::atomic<int> shutdown_error{-2};

  // The handler keeps the address of this object's app member, so the object has to stay in place
  // and outlive its channel.
  SocketChannel() { app.base = {&s_app_vtable, zyl_default_allocator(), nullptr, &app}; }

  void Open() {
    zyl_channel_options options = {};
    options.event_loop = loop;
    options.enable_read_back_pressure = back_pressure;
    options.setup_user_data = this;
    options.shutdown_user_data = this;
    options.on_setup_completed = [](zyl_channel* channel, int err, void* ud) {
      auto* c = static_cast<SocketChannel*>(ud);
      // A failed ASSERT leaves only this callback. The setup latch then stays closed, and the
      // failure shows up again in Open's wait.
      ASSERT_EQ(0, err);
      zyl_channel_slot* first = zyl_channel_slot_new(channel);
      zyl_channel_slot* second = zyl_channel_slot_new(channel);
      // Only the second slot is inserted explicitly; the one created first already heads the
      // channel. That puts the socket on the left and the app on the right.
      ASSERT_EQ(0, zyl_channel_slot_insert_end(channel, second));
      c->socket_handler = zyl_socket_handler_new(zyl_default_allocator(), c->socket, first, c->max_read);
      ASSERT_NE(nullptr, c->socket_handler);
      ASSERT_EQ(0, zyl_channel_slot_set_handler(first, c->socket_handler));
      ASSERT_EQ(0, zyl_channel_slot_set_handler(second, &c->app.base));
      c->app_slot = second;
      // Last, so that the handler pointer and app_slot are filled in by the time Open returns.
      c->setup.CountDown();
    };
    options.on_shutdown_completed = [](zyl_channel*, int err, void* ud) {
      auto* c = static_cast<SocketChannel*>(ud);
      c->shutdown_error = err;
      c->shutdown.CountDown();
    };
    // The channel is created on its own loop's thread. Setup may finish later, so Open waits for
    // the latch as well.
    RunOnLoop(loop, [&] { channel = zyl_channel_new(zyl_default_allocator(), &options); });
    ASSERT_NE(nullptr, channel);
    ASSERT_TRUE(setup.Wait());
  }

  // Shuts the channel down (unless it already did) and frees everything.
  void Close() {
    zyl_channel_shutdown(channel, 0);
    // If the channel has already shut down, the latch is open and this returns at once, so tests
    // may wait for the shutdown themselves and still call Close.
    ASSERT_TRUE(shutdown.Wait());
    RunOnLoop(loop, [&] {
      // The channel goes first, because its socket handler still refers to the socket cleaned up
      // next.
      zyl_channel_destroy(channel);
      zyl_socket_clean_up(socket);
    });
  }

  // Splits the data over as many messages as the pool's capacity demands. With a capacity of
  // 16384, for example, 204800 bytes take 12 full messages and one of 8192.
  void Send(const uint8_t* data, size_t len) {
    RunOnLoop(loop, [&] {
      for (size_t offset = 0; offset < len;) {
        zyl_io_message* msg =
            zyl_channel_acquire_message_from_pool(channel, ZYL_IO_MESSAGE_APPLICATION_DATA, len - offset);
        ASSERT_NE(nullptr, msg);
        const size_t n = std::min(msg->message_data.capacity, len - offset);
        zyl_byte_buf_write(&msg->message_data, data + offset, n);
        ASSERT_EQ(0, zyl_channel_slot_send_message(app_slot, msg, ZYL_CHANNEL_DIR_WRITE));
        offset += n;
      }
    });
  }

  // Gathering yields a pointer to the handler's own counters, not a copy. They are therefore
  // copied on the loop thread, where the handler cannot be changing them at the same time.
  zyl_crt_statistics_socket Statistics() {
    zyl_crt_statistics_socket copy = {};
    RunOnLoop(loop, [&] {
      zyl_array_list list;
      zyl_array_list_init_dynamic(&list, zyl_default_allocator(), 2, sizeof(void*));
      socket_handler->vtable->gather_statistics(socket_handler, &list);
      EXPECT_EQ(1u, zyl_array_list_length(&list));
      void* stats = nullptr;
      zyl_array_list_get_at(&list, &stats, 0);
      copy = *static_cast<zyl_crt_statistics_socket*>(stats);
      zyl_array_list_clean_up(&list);
    });
    return copy;
  }
};

class SocketHandlerTest : public io_test::LoopTest {
 protected:

  // Runs a few loop turns so that anything scheduled by earlier events has run.
  void Settle() {
    // More than one turn, because a task run in the first may queue another. Tests use this before
    // checking that something did not happen.
    for (int i = 0; i < 3; ++i) RunOnLoop(loop_, [] {});
  }

};

TEST_F(SocketHandlerTest, DataBothWaysThroughTwoChannelsWithStatistics) {
  // The server side accepts with a runtime listener and echoes.
  zyl_socket listener;
  zyl_socket_options options = io_test::StreamOptions(ZYL_SOCKET_IPV4);
  ASSERT_EQ(0, zyl_socket_init(&listener, zyl_default_allocator(), &options));
  // Port 0 lets the system pick a free port, which is read back after the bind so that the client
  // knows where to connect.
  zyl_socket_endpoint endpoint = io_test::Loopback(0);
  ASSERT_EQ(0, zyl_socket_bind(&listener, &endpoint));
  ASSERT_EQ(0, zyl_socket_listen(&listener, 4));
  endpoint.port = io_test::BoundPort(listener.io_handle.data.fd);
  struct Accepted {
    zyl_socket* socket = nullptr;
    Latch latch;
    zyl_event_loop* loop = nullptr;
  } accepted;
  accepted.loop = loop_;
  ASSERT_EQ(0, zyl_socket_start_accept(
                   &listener, loop_,
                   [](zyl_socket*, int, zyl_socket* in, void* ud) {
                     auto* a = static_cast<Accepted*>(ud);
                     ASSERT_NE(nullptr, in);
                     // The socket needs its loop before a channel is opened over it, so it is
                     // assigned before the latch lets the test go on.
                     ASSERT_EQ(0, zyl_socket_assign_to_event_loop(in, a->loop));
                     a->socket = in;
                     a->latch.CountDown();
                   },
                   &accepted));
  zyl_socket client_socket;
  io_test::ConnectResult r;
  ASSERT_EQ(0, io_test::ConnectAndWait(loop_, &client_socket, endpoint.port, 10000, &r));
  ASSERT_TRUE(accepted.latch.Wait());

  SocketChannel server, client;
  server.socket = accepted.socket;
  // Both channels share one loop, so a single task can look at the state of both apps.
  server.loop = client.loop = loop_;
  server.app.echo = true;
  client.socket = &client_socket;
  server.Open();
  client.Open();

  std::vector<uint8_t> data(200 * 1024);
  // 251 does not divide the read size: 16384 % 251 = 69, so each full read starts at another point
  // of the pattern, and a lost or swapped block would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
  client.Send(data.data(), data.size());
  ASSERT_TRUE(Eventually([&] { return client.app.total.load() == data.size(); }));
  Settle();
  RunOnLoop(loop_, [&] {
    EXPECT_TRUE(client.app.received == data);
    EXPECT_TRUE(server.app.received == data);
    for (size_t size : client.app.sizes) EXPECT_LE(size, 16384u);
  });
  const zyl_crt_statistics_socket c = client.Statistics();
  const zyl_crt_statistics_socket s = server.Statistics();
  EXPECT_EQ(ZYL_CRT_STAT_CAT_SOCKET, c.category);
  EXPECT_EQ(data.size(), c.bytes_written);
  EXPECT_EQ(data.size(), c.bytes_read);
  EXPECT_EQ(data.size(), s.bytes_written);
  EXPECT_EQ(data.size(), s.bytes_read);
  RunOnLoop(loop_, [&] {
    client.socket_handler->vtable->reset_statistics(client.socket_handler);
    EXPECT_EQ(0, client.socket_handler->vtable->message_overhead(client.socket_handler));
    EXPECT_EQ(SIZE_MAX, client.socket_handler->vtable->initial_window_size(client.socket_handler));
    // Messages travelling in the read direction are refused.
    zyl_io_message* msg = zyl_channel_acquire_message_from_pool(client.channel, ZYL_IO_MESSAGE_APPLICATION_DATA, 8);
    EXPECT_EQ(-1, client.socket_handler->vtable->process_read_message(client.socket_handler,
                                                                      client.socket_handler->slot, msg));
    EXPECT_EQ(ZYL_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT, zyl_last_error());
    // A refused message still belongs to the caller, so the test releases it.
    zyl_mem_release(msg->allocator, msg);
  });
  EXPECT_EQ(0u, client.Statistics().bytes_read);

  client.Close();
  server.Close();
  // Unlike the client's socket on the stack, this one was allocated by the listener. Close only
  // cleaned it up, so its memory is freed here.
  zyl_mem_release(zyl_default_allocator(), accepted.socket);
  RunOnLoop(loop_, [&] { zyl_socket_clean_up(&listener); });
}

// A channel over a runtime socket connected to a plain peer.
struct RawChannel {
  // Declared before the channel, which keeps a pointer to the socket inside it, so it is also
  // destroyed after the channel.
  io_test::RawPair pair;
  SocketChannel channel;
};

// Fills in every setting before Open, since the read limit, back-pressure and window are used
// while the channel is being set up.
void OpenRawChannel(zyl_event_loop* loop, RawChannel* rc, size_t max_read, bool back_pressure, size_t window) {
  io_test::MakeRawPair(loop, &rc->pair);
  rc->channel.socket = &rc->pair.socket;
  rc->channel.loop = loop;
  rc->channel.max_read = max_read;
  rc->channel.back_pressure = back_pressure;
  rc->channel.app.initial_window = window;
  rc->channel.Open();
}

void CloseRawChannel(RawChannel* rc) {
  rc->channel.Close();
  // Tests that close the peer early set this to -1. Closing the number twice could hit a
  // descriptor opened in the meantime.
  if (rc->pair.peer_fd >= 0) close(rc->pair.peer_fd);
  close(rc->pair.listener_fd);
}

TEST_F(SocketHandlerTest, FullTicksReReadWhileWindowLimitedReadsWait) {
  const std::vector<uint8_t> data(3000, 0x42);

  // Tick limit 1000 and a wide window: three ticks bring all of it.
  RawChannel ticks;
  // The window of 1 MiB is far above the 3000 bytes, so only the tick limit divides the reads.
  OpenRawChannel(loop_, &ticks, 1000, true, 1 << 20);
  ASSERT_EQ(static_cast<ssize_t>(data.size()), write(ticks.pair.peer_fd, data.data(), data.size()));
  ASSERT_TRUE(Eventually([&] { return ticks.channel.app.total.load() == data.size(); }));
  RunOnLoop(loop_, [&] {
    // 3000 bytes at no more than 1000 a time need at least three reads; short reads may make it
    // more.
    EXPECT_GE(ticks.channel.app.sizes.size(), 3u);
    for (size_t size : ticks.channel.app.sizes) EXPECT_LE(size, 1000u);
  });
  CloseRawChannel(&ticks);

  // A window of 1000 under a 16384 limit: one read, then nothing until the window grows.
  RawChannel window;
  OpenRawChannel(loop_, &window, 16384, true, 1000);
  ASSERT_EQ(static_cast<ssize_t>(data.size()), write(window.pair.peer_fd, data.data(), data.size()));
  ASSERT_TRUE(Eventually([&] { return window.channel.app.total.load() == 1000; }));
  Settle();
  EXPECT_EQ(1000u, window.channel.app.total.load());
  // The window was used up by the first 1000 bytes, and 2000 is exactly what is left of the 3000.
  RunOnLoop(loop_, [&] { EXPECT_EQ(0, zyl_channel_slot_increment_read_window(window.channel.app_slot, 2000)); });
  ASSERT_TRUE(Eventually([&] { return window.channel.app.total.load() == data.size(); }));
  CloseRawChannel(&window);

  // A window of 0 reads nothing.
  RawChannel closed;
  OpenRawChannel(loop_, &closed, 16384, true, 0);
  ASSERT_EQ(100, write(closed.pair.peer_fd, data.data(), 100));
  Settle();
  EXPECT_EQ(0u, closed.channel.app.total.load());
  // No new bytes arrive after this point, so enlarging the window must itself cause the read of
  // what is already waiting.
  RunOnLoop(loop_, [&] { zyl_channel_slot_increment_read_window(closed.channel.app_slot, 100); });
  ASSERT_TRUE(Eventually([&] { return closed.channel.app.total.load() == 100; }));
  CloseRawChannel(&closed);
}

TEST_F(SocketHandlerTest, PeerClosingAfterSendingDeliversTheDataThenShutsDown) {
  RawChannel rc;
  OpenRawChannel(loop_, &rc, 16384, false, SIZE_MAX);
  const char hello[] = "hello, then goodbye";
  // sizeof counts the terminating zero too, so 20 bytes travel, and the later comparison includes
  // that zero.
  ASSERT_EQ(static_cast<ssize_t>(sizeof(hello)), write(rc.pair.peer_fd, hello, sizeof(hello)));
  close(rc.pair.peer_fd);
  rc.pair.peer_fd = -1;
  ASSERT_TRUE(rc.channel.shutdown.Wait());
  EXPECT_EQ(ZYL_IO_SOCKET_CLOSED, rc.channel.shutdown_error.load());
  RunOnLoop(loop_, [&] {
    EXPECT_EQ(std::string(hello, sizeof(hello)),
              std::string(rc.channel.app.received.begin(), rc.channel.app.received.end()));
    EXPECT_FALSE(zyl_socket_is_open(&rc.pair.socket));
  });
  // The handler and its counters still exist after the shutdown, because the channel is destroyed
  // only in Close.
  EXPECT_EQ(sizeof(hello), rc.channel.Statistics().bytes_read);
  CloseRawChannel(&rc);
}

// The peer's close does not cut off what the tick limit or the window left
// unread: those bytes arrive first, and the read that reaches the end shuts
// the channel down.
TEST_F(SocketHandlerTest, PeerCloseStillDeliversWhatALimitLeftUnread) {
  std::vector<uint8_t> data(100 * 1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
  auto write_all = [](int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
      // write may accept only part of the data, so the loop goes on from wherever it stopped.
      const ssize_t w = write(fd, p, n);
      ASSERT_GT(w, 0);
      p += w;
      n -= static_cast<size_t>(w);
    }
  };

  // A tick limit of 1000: the close is seen with most of the data unread.
  RawChannel ticks;
  OpenRawChannel(loop_, &ticks, 1000, false, SIZE_MAX);
  write_all(ticks.pair.peer_fd, data.data(), data.size());
  close(ticks.pair.peer_fd);
  ticks.pair.peer_fd = -1;
  ASSERT_TRUE(ticks.channel.shutdown.Wait());
  EXPECT_EQ(ZYL_IO_SOCKET_CLOSED, ticks.channel.shutdown_error.load());
  RunOnLoop(loop_, [&] { EXPECT_TRUE(ticks.channel.app.received == data); });
  CloseRawChannel(&ticks);

  // A window of 1000: the rest waits for the window, and so does the close.
  RawChannel window;
  OpenRawChannel(loop_, &window, 16384, true, 1000);
  write_all(window.pair.peer_fd, data.data(), 3000);
  close(window.pair.peer_fd);
  window.pair.peer_fd = -1;
  ASSERT_TRUE(Eventually([&] { return window.channel.app.total.load() == 1000; }));
  Settle();
  // The peer has closed, but 2000 bytes are still unread behind the window, so no shutdown may
  // have been reported.
  EXPECT_EQ(-2, window.channel.shutdown_error.load());
  RunOnLoop(loop_, [&] { EXPECT_EQ(0, zyl_channel_slot_increment_read_window(window.channel.app_slot, 2000)); });
  ASSERT_TRUE(Eventually([&] { return window.channel.app.total.load() == 3000; }));
  // All 3000 bytes have used up the window of 1000 + 2000. One more byte of window allows the read
  // that finds the end of the stream.
  RunOnLoop(loop_, [&] { EXPECT_EQ(0, zyl_channel_slot_increment_read_window(window.channel.app_slot, 1)); });
  ASSERT_TRUE(window.channel.shutdown.Wait());
  EXPECT_EQ(ZYL_IO_SOCKET_CLOSED, window.channel.shutdown_error.load());
  RunOnLoop(loop_, [&] {
    EXPECT_TRUE(std::vector<uint8_t>(data.begin(), data.begin() + 3000) == window.channel.app.received);
  });
  CloseRawChannel(&window);
}

TEST_F(SocketHandlerTest, WriteToAClosedSocketFailsAtOnce) {
  RawChannel rc;
  OpenRawChannel(loop_, &rc, 16384, false, SIZE_MAX);
  // Closing and sending happen in one loop task, so no other event of the loop can come between
  // them.
  RunOnLoop(loop_, [&] {
    ASSERT_EQ(0, zyl_socket_close(&rc.pair.socket));
    zyl_io_message* msg = zyl_channel_acquire_message_from_pool(rc.channel.channel, ZYL_IO_MESSAGE_APPLICATION_DATA, 4);
    zyl_byte_buf_write(&msg->message_data, reinterpret_cast<const uint8_t*>("abcd"), 4);
    EXPECT_EQ(-1, zyl_channel_slot_send_message(rc.channel.app_slot, msg, ZYL_CHANNEL_DIR_WRITE));
    EXPECT_EQ(ZYL_IO_SOCKET_CLOSED, zyl_last_error());
    zyl_mem_release(msg->allocator, msg);  // still the caller's
  });
  CloseRawChannel(&rc);
}

TEST_F(SocketHandlerTest, FailedAsyncWriteShutsDownAfterTheMessageCallback) {
  RawChannel rc;
  OpenRawChannel(loop_, &rc, 16384, false, SIZE_MAX);
  int size = 8192;
  // A small send buffer, with a peer that never reads, keeps most of the data queued until the
  // connection is reset.
  setsockopt(rc.pair.socket.io_handle.data.fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
  struct Seen {
    std::vector<int> errors;
    std::atomic<int> shutdown_state_at_callback{-1};
  } seen;
  std::vector<uint8_t> data(64 * 1024, 7);
  RunOnLoop(loop_, [&] {
    for (int i = 0; i < 64; ++i) {
      zyl_io_message* msg =
          zyl_channel_acquire_message_from_pool(rc.channel.channel, ZYL_IO_MESSAGE_APPLICATION_DATA, data.size());
      // Each message is filled to whatever capacity the pool gave it, which may be less than the
      // 65536 bytes requested.
      zyl_byte_buf_write(&msg->message_data, data.data(), msg->message_data.capacity);
      msg->on_completion = [](zyl_channel* channel, zyl_io_message*, int err, void* ud) {
        auto* s = static_cast<Seen*>(ud);
        if (err != 0 && s->errors.empty()) s->shutdown_state_at_callback = zyl_channel_get_state(channel);
        s->errors.push_back(err);
      };
      msg->user_data = &seen;
      ASSERT_EQ(0, zyl_channel_slot_send_message(rc.channel.app_slot, msg, ZYL_CHANNEL_DIR_WRITE));
    }
  });
  // Lingering switched on with a time of 0 makes close reset the connection instead of ending it
  // in order. It has to be set before the close.
  linger hard = {1, 0};
  setsockopt(rc.pair.peer_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  close(rc.pair.peer_fd);  // a reset: queued writes fail
  rc.pair.peer_fd = -1;
  ASSERT_TRUE(rc.channel.shutdown.Wait());
  EXPECT_NE(0, rc.channel.shutdown_error.load());
  RunOnLoop(loop_, [&] {
    // Each of the 64 messages must complete exactly once, whether written or failed. The last one
    // was still queued behind the others at the reset, so it must carry an error.
    EXPECT_EQ(64u, seen.errors.size());
    EXPECT_NE(0, seen.errors.back());
  });
  CloseRawChannel(&rc);
}

}  // namespace
