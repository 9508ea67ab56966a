// Sockets on a test loop over loopback TCP (IPv4 and IPv6) and Unix-domain
// paths, with plain POSIX sockets as independent peers for the edge cases.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IoTestSupport.h"
#include "SocketTestSupport.h"
#include "zyl/common/mutex.h"
#include "zyl/io/socket.h"

using io_test::CloseRawPair;
using io_test::ConnectAndWait;
using io_test::ConnectResult;
using io_test::Latch;
using io_test::MakeRawPair;
using io_test::RawPair;
using io_test::RecordConnect;
using io_test::RunOnLoop;
using io_test::Loopback;
using io_test::RawConnect;
using io_test::RawListener;
using io_test::StreamOptions;

namespace {

const size_t kTransfer = 1024 * 1024;
const size_t kChunk = 64 * 1024;

void ShrinkSendBuffer(int fd) {
  int size = 8192;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
}

// One end of a transfer: sends kTransfer bytes in kChunk writes and reads
// until the other end's kTransfer bytes arrived.
struct Peer;
struct WriteTag {
  Peer* peer;
  size_t index;
};

struct Peer {
  zyl_socket* socket = nullptr;
  std::vector<uint8_t> out;
  std::vector<uint8_t> received;
  std::vector<WriteTag> tags;
  std::vector<size_t> completed_indexes;
  std::vector<size_t> completed_bytes;
  std::vector<int> errors;
  Latch done;
  bool counted = false;

  explicit Peer(uint8_t seed) : out(kTransfer), tags(kTransfer / kChunk) {
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + seed);
  }
  void CheckDone() {
    if (!counted && received.size() == kTransfer && completed_indexes.size() == tags.size()) {
      counted = true;
      done.CountDown();
    }
  }
};

void OnWritten(zyl_socket*, int error, size_t bytes, void* user_data) {
  auto* tag = static_cast<WriteTag*>(user_data);
  tag->peer->completed_indexes.push_back(tag->index);
  tag->peer->completed_bytes.push_back(bytes);
  if (error != 0) tag->peer->errors.push_back(error);
  tag->peer->CheckDone();
}

void OnReadable(zyl_socket* socket, int error, void* user_data) {
  auto* peer = static_cast<Peer*>(user_data);
  if (error != 0 && error != ZYL_IO_SOCKET_CLOSED) peer->errors.push_back(error);
  uint8_t storage[16384];
  for (;;) {
    zyl_byte_buf buf = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
    size_t amount = 0;
    if (zyl_socket_read(socket, &buf, &amount) != 0) {
      if (zyl_last_error() != ZYL_IO_READ_WOULD_BLOCK && zyl_last_error() != ZYL_IO_SOCKET_CLOSED) {
        peer->errors.push_back(zyl_last_error());
      }
      break;
    }
    peer->received.insert(peer->received.end(), storage, storage + amount);
  }
  peer->CheckDone();
}

void StartWrites(Peer* peer) {
  ASSERT_EQ(0, zyl_socket_subscribe_to_readable_events(peer->socket, OnReadable, peer));
  for (size_t i = 0; i < peer->tags.size(); ++i) {
    peer->tags[i] = {peer, i};
    zyl_byte_cursor cursor = zyl_byte_cursor_from_array(peer->out.data() + i * kChunk, kChunk);
    ASSERT_EQ(0, zyl_socket_write(peer->socket, &cursor, OnWritten, &peer->tags[i]));
  }
}

class SocketTest : public io_test::LoopTest {
 protected:

  // A listener on the endpoint (port 0 picks one); the endpoint gets the port.
  void Listen(zyl_socket* listener, int domain, zyl_socket_endpoint* endpoint, int backlog = 16) {
    zyl_socket_options options = StreamOptions(domain);
    ASSERT_EQ(0, zyl_socket_init(listener, zyl_default_allocator(), &options));
    ASSERT_EQ(0, zyl_socket_bind(listener, endpoint));
    ASSERT_EQ(0, zyl_socket_listen(listener, backlog));
    if (domain != ZYL_SOCKET_LOCAL) endpoint->port = io_test::BoundPort(listener->io_handle.data.fd);
  }

  void TransferBothWays(int domain, const char* address) {
    zyl_socket_endpoint endpoint = {};
    snprintf(endpoint.address, sizeof(endpoint.address), "%s", address);
    zyl_socket listener;
    Listen(&listener, domain, &endpoint);
    EXPECT_EQ(ZYL_SOCKET_LISTENING, listener.state);

    Peer server(1), client(2);
    struct AcceptCtx {
      zyl_event_loop* loop;
      Peer* server;
      int error = -1;
    } ctx{loop_, &server};
    ASSERT_EQ(0, zyl_socket_start_accept(
                     &listener, loop_,
                     [](zyl_socket*, int error, zyl_socket* in, void* ud) {
                       auto* c = static_cast<AcceptCtx*>(ud);
                       c->error = error;
                       if (in == nullptr) return;
                       c->server->socket = in;
                       ShrinkSendBuffer(in->io_handle.data.fd);
                       ASSERT_EQ(0, zyl_socket_assign_to_event_loop(in, c->loop));
                       StartWrites(c->server);
                     },
                     &ctx));

    zyl_socket client_socket;
    client.socket = &client_socket;
    zyl_socket_options options = StreamOptions(domain);
    ASSERT_EQ(0, zyl_socket_init(&client_socket, zyl_default_allocator(), &options));
    ShrinkSendBuffer(client_socket.io_handle.data.fd);
    int connect_error = -1;
    struct ConnectCtx {
      Peer* client;
      int* error;
    } cctx{&client, &connect_error};
    RunOnLoop(loop_, [&] {
      ASSERT_EQ(0, zyl_socket_connect(
                       &client_socket, &endpoint, loop_,
                       [](zyl_socket*, int error, void* ud) {
                         auto* c = static_cast<ConnectCtx*>(ud);
                         *c->error = error;
                         if (error == 0) StartWrites(c->client);
                       },
                       &cctx));
    });
    ASSERT_TRUE(client.done.Wait());
    ASSERT_TRUE(server.done.Wait());
    RunOnLoop(loop_, [&] {
      EXPECT_EQ(0, connect_error);
      EXPECT_EQ(0, ctx.error);
      for (Peer* p : {&client, &server}) {
        EXPECT_TRUE(p->errors.empty());
        std::vector<size_t> in_order(p->tags.size());
        for (size_t i = 0; i < in_order.size(); ++i) in_order[i] = i;
        EXPECT_EQ(in_order, p->completed_indexes);
        EXPECT_EQ(std::vector<size_t>(p->tags.size(), kChunk), p->completed_bytes);
      }
      EXPECT_TRUE(client.received == server.out);
      EXPECT_TRUE(server.received == client.out);
      EXPECT_EQ(ZYL_SOCKET_CONNECTED_READ | ZYL_SOCKET_CONNECTED_WRITE, client_socket.state);
      if (domain != ZYL_SOCKET_LOCAL) {
        EXPECT_EQ(client_socket.local_endpoint.port, server.socket->remote_endpoint.port);
        EXPECT_STREQ(address, server.socket->remote_endpoint.address);
      }
      zyl_socket_clean_up(&client_socket);
      zyl_socket_clean_up(server.socket);
      zyl_mem_release(zyl_default_allocator(), server.socket);
      zyl_socket_clean_up(&listener);
    });
  }

};

TEST_F(SocketTest, OneMebibyteEachWayOverIpv4Ipv6AndLocal) {
  TransferBothWays(ZYL_SOCKET_IPV4, "127.0.0.1");
  if (io_test::HaveIpv6Loopback()) TransferBothWays(ZYL_SOCKET_IPV6, "::1");
  const std::string dir = io_test::TempDir();
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/s.sock";
  TransferBothWays(ZYL_SOCKET_LOCAL, path.c_str());
  unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST_F(SocketTest, ConnectFailuresRefusedAndTimedOut) {
  uint16_t port = io_test::FreePort();  // nothing listens there
  zyl_socket refused;
  ConnectResult r1;
  EXPECT_EQ(ZYL_IO_SOCKET_CONNECTION_REFUSED, ConnectAndWait(loop_, &refused, port, 10000, &r1));
  EXPECT_EQ(ZYL_SOCKET_ERROR, refused.state);
  RunOnLoop(loop_, [&] { zyl_socket_clean_up(&refused); });

  // A listener whose accept queue is full drops new handshakes.
  const int full = RawListener(&port, 0);
  std::vector<int> fillers;
  fillers.push_back(RawConnect(port));
  for (int i = 0; i < 2; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    fillers.push_back(fd);
  }
  zyl_socket timed_out;
  ConnectResult r2;
  EXPECT_EQ(ZYL_IO_SOCKET_TIMEOUT, ConnectAndWait(loop_, &timed_out, port, 300, &r2));
  EXPECT_EQ(1, r2.calls.load());
  EXPECT_TRUE(r2.on_loop.load());
  RunOnLoop(loop_, [&] {
    EXPECT_FALSE(zyl_socket_is_open(&timed_out));
    EXPECT_EQ(ZYL_SOCKET_ERROR, timed_out.state);
    zyl_socket_clean_up(&timed_out);
  });
  for (int fd : fillers) close(fd);
  close(full);
}

// The loop going away under a pending connect cancels its time-out task,
// which frees the loop's I/O state for the descriptor and reports
// ZYL_IO_EVENT_LOOP_SHUTDOWN at once instead of waiting out the time-out.
TEST_F(SocketTest, PendingConnectEndsWithItsLoop) {
  uint16_t port = 0;
  const int full = RawListener(&port, 0);  // a full accept queue drops handshakes
  std::vector<int> fillers;
  fillers.push_back(RawConnect(port));
  for (int i = 0; i < 2; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    zyl_socket_endpoint target = Loopback(port);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, target.address, &address.sin_addr);
    address.sin_port = htons(port);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    fillers.push_back(fd);
  }
  zyl_socket pending;
  zyl_socket_options options = StreamOptions(ZYL_SOCKET_IPV4, 600000);
  ASSERT_EQ(0, zyl_socket_init(&pending, zyl_default_allocator(), &options));
  ConnectResult r;
  r.loop = loop_;
  zyl_socket_endpoint endpoint = Loopback(port);
  int result = -1;
  RunOnLoop(loop_, [&] { result = zyl_socket_connect(&pending, &endpoint, loop_, RecordConnect, &r); });
  ASSERT_EQ(0, result);
  EXPECT_EQ(ZYL_SOCKET_CONNECTING, pending.state);
  zyl_event_loop_destroy(loop_);
  loop_ = nullptr;
  EXPECT_EQ(1, r.calls.load());
  EXPECT_EQ(ZYL_IO_EVENT_LOOP_SHUTDOWN, r.error);
  EXPECT_FALSE(zyl_socket_is_open(&pending));
  EXPECT_EQ(ZYL_SOCKET_ERROR, pending.state);
  zyl_socket_clean_up(&pending);
  for (int fd : fillers) close(fd);
  close(full);
}

TEST_F(SocketTest, ImmediateLocalConnectCallsBackLaterFromTheLoop) {
  const std::string dir = io_test::TempDir();
  const std::string path = dir + "/i.sock";
  zyl_socket_endpoint endpoint = {};
  snprintf(endpoint.address, sizeof(endpoint.address), "%s", path.c_str());
  zyl_socket listener;
  Listen(&listener, ZYL_SOCKET_LOCAL, &endpoint);

  zyl_socket client;
  zyl_socket_options options = StreamOptions(ZYL_SOCKET_LOCAL, 1);
  ASSERT_EQ(0, zyl_socket_init(&client, zyl_default_allocator(), &options));
  ConnectResult r;
  r.loop = loop_;
  RunOnLoop(loop_, [&] {
    ASSERT_EQ(0, zyl_socket_connect(&client, &endpoint, loop_, RecordConnect, &r));
    EXPECT_EQ(0, r.calls.load());  // never from within connect
  });
  ASSERT_TRUE(r.latch.Wait());
  EXPECT_EQ(0, r.error.load());
  EXPECT_TRUE(r.on_loop.load());
  // A 1 ms time-out would have failed a connect that waited for it.
  RunOnLoop(loop_, [] {});
  EXPECT_EQ(1, r.calls.load());
  RunOnLoop(loop_, [&] {
    EXPECT_EQ(ZYL_SOCKET_CONNECTED_READ | ZYL_SOCKET_CONNECTED_WRITE, client.state);
    zyl_socket_clean_up(&client);
    zyl_socket_clean_up(&listener);
  });
  unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST_F(SocketTest, ZeroReadsAndReadsOffTheLoop) {
  RawPair pair;
  MakeRawPair(loop_, &pair);
  uint8_t storage[8];
  zyl_byte_buf full = zyl_byte_buf_from_array(storage, sizeof(storage));  // len == capacity
  zyl_byte_buf space = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
  size_t amount = 99;
  EXPECT_EQ(-1, zyl_socket_read(&pair.socket, &space, &amount));
  EXPECT_EQ(ZYL_ERROR_IO_EVENT_LOOP_THREAD_ONLY, zyl_last_error());
  RunOnLoop(loop_, [&] {
    EXPECT_EQ(-1, zyl_socket_read(&pair.socket, &space, &amount));
    EXPECT_EQ(ZYL_IO_READ_WOULD_BLOCK, zyl_last_error());
  });
  shutdown(pair.peer_fd, SHUT_WR);
  RunOnLoop(loop_, [&] {
    amount = 99;
    EXPECT_EQ(0, zyl_socket_read(&pair.socket, &full, &amount));
    EXPECT_EQ(0u, amount);
    EXPECT_EQ(-1, zyl_socket_read(&pair.socket, &space, &amount));
    EXPECT_EQ(ZYL_IO_SOCKET_CLOSED, zyl_last_error());
    EXPECT_EQ(0u, amount);
  });
  CloseRawPair(loop_, &pair);
}

struct Completion {
  size_t index;
  int error;
  size_t bytes;
};

// Queues count writes of kChunk bytes from data; completions go into seen.
struct QueuedWrites {
  struct Tag {
    std::vector<Completion>* seen;
    size_t index;
  };
  std::vector<Completion> seen;
  std::vector<Tag> tags;

  static void Record(zyl_socket*, int error, size_t bytes, void* ud) {
    auto* t = static_cast<Tag*>(ud);
    t->seen->push_back({t->index, error, bytes});
  }
  // On the loop thread.
  void Queue(zyl_socket* socket, const std::vector<uint8_t>& data, size_t count) {
    tags.resize(count + 1);
    for (size_t i = 0; i < count; ++i) {
      tags[i] = {&seen, i};
      zyl_byte_cursor cursor = zyl_byte_cursor_from_array(data.data() + i * kChunk, kChunk);
      ASSERT_EQ(0, zyl_socket_write(socket, &cursor, Record, &tags[i]));
    }
  }
};

TEST_F(SocketTest, CloseWithQueuedWritesCompletesEveryRequestBeforeReturning) {
  RawPair pair;
  MakeRawPair(loop_, &pair);
  ShrinkSendBuffer(pair.socket.io_handle.data.fd);
  const size_t kRequests = 64;
  std::vector<uint8_t> data(kRequests * kChunk, 0x5a);
  QueuedWrites writes;
  std::vector<Completion>& seen = writes.seen;
  RunOnLoop(loop_, [&] {
    writes.Queue(&pair.socket, data, kRequests);
    EXPECT_TRUE(seen.empty());  // completions come later, never from within write
    ASSERT_EQ(0, zyl_socket_close(&pair.socket));
    ASSERT_EQ(kRequests, seen.size());
    size_t finished = 0;
    for (size_t i = 0; i < kRequests; ++i) {
      EXPECT_EQ(i, seen[i].index);
      if (seen[i].error == 0) {
        EXPECT_EQ(i, finished) << "finished requests come first";
        EXPECT_EQ(kChunk, seen[i].bytes);
        ++finished;
      } else {
        EXPECT_EQ(ZYL_IO_SOCKET_CLOSED, seen[i].error);
        EXPECT_LE(seen[i].bytes, kChunk);
        if (i > finished) {
          EXPECT_EQ(0u, seen[i].bytes);
        }
      }
    }
    EXPECT_LT(finished, kRequests);  // the peer never read: some could not go out
    EXPECT_EQ(ZYL_SOCKET_CLOSED, pair.socket.state);
  });
  CloseRawPair(loop_, &pair);
}

TEST_F(SocketTest, FailedSendFailsItsOwnRequestAndCompletesTheQueuedOnes) {
  RawPair pair;
  MakeRawPair(loop_, &pair);
  ShrinkSendBuffer(pair.socket.io_handle.data.fd);
  const size_t kRequests = 64;
  std::vector<uint8_t> data(kRequests * kChunk, 0x11);
  QueuedWrites writes;
  std::vector<Completion>& seen = writes.seen;
  RunOnLoop(loop_, [&] { writes.Queue(&pair.socket, data, kRequests); });
  // The peer resets the connection without reading.
  linger hard = {1, 0};
  setsockopt(pair.peer_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  close(pair.peer_fd);
  pair.peer_fd = -1;
  pollfd watch = {pair.socket.io_handle.data.fd, POLLOUT, 0};
  ASSERT_EQ(1, poll(&watch, 1, 30000));
  ASSERT_NE(0, watch.revents & (POLLERR | POLLHUP));

  size_t before = 0;
  RunOnLoop(loop_, [&] {
    before = seen.size();
    writes.tags[kRequests] = {&seen, kRequests};
    zyl_byte_cursor cursor = zyl_byte_cursor_from_array(data.data(), 16);
    EXPECT_EQ(-1, zyl_socket_write(&pair.socket, &cursor, QueuedWrites::Record, &writes.tags[kRequests]));
    EXPECT_TRUE(zyl_last_error() == ZYL_IO_SOCKET_CLOSED || zyl_last_error() == ZYL_IO_SOCKET_NOT_CONNECTED)
        << zyl_last_error();
  });
  RunOnLoop(loop_, [] {});  // the written task has run
  RunOnLoop(loop_, [&] {
    ASSERT_EQ(kRequests, seen.size());
    size_t failed = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(i, seen[i].index);
      if (seen[i].error != 0) ++failed;
    }
    EXPECT_GT(failed, 0u);
    EXPECT_GE(seen.size(), before);
  });
  close(pair.listener_fd);
  pair.listener_fd = -1;
  RunOnLoop(loop_, [&] { zyl_socket_clean_up(&pair.socket); });
}

TEST_F(SocketTest, CrossThreadCloseOnlyForListeners) {
  RawPair pair;
  MakeRawPair(loop_, &pair);
  EXPECT_EQ(-1, zyl_socket_close(&pair.socket));
  EXPECT_EQ(ZYL_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE, zyl_last_error());
  EXPECT_TRUE(zyl_socket_is_open(&pair.socket));
  CloseRawPair(loop_, &pair);

  zyl_socket_endpoint endpoint = Loopback(0);
  zyl_socket listener;
  Listen(&listener, ZYL_SOCKET_IPV4, &endpoint);
  ASSERT_EQ(0, zyl_socket_start_accept(
                   &listener, loop_, [](zyl_socket*, int, zyl_socket*, void*) {}, nullptr));
  EXPECT_EQ(-1, zyl_socket_start_accept(
                    &listener, loop_, [](zyl_socket*, int, zyl_socket*, void*) {}, nullptr));
  EXPECT_EQ(ZYL_IO_EVENT_LOOP_ALREADY_ASSIGNED, zyl_last_error());
  EXPECT_EQ(0, zyl_socket_close(&listener));  // blocks until done on the loop
  EXPECT_FALSE(zyl_socket_is_open(&listener));
  EXPECT_EQ(nullptr, zyl_socket_get_event_loop(&listener));
  zyl_socket_clean_up(&listener);

  // Stop-accept from another thread also runs on the loop.
  endpoint = Loopback(0);
  Listen(&listener, ZYL_SOCKET_IPV4, &endpoint);
  ASSERT_EQ(0, zyl_socket_start_accept(
                   &listener, loop_, [](zyl_socket*, int, zyl_socket*, void*) {}, nullptr));
  EXPECT_EQ(0, zyl_socket_stop_accept(&listener));
  EXPECT_EQ(nullptr, zyl_socket_get_event_loop(&listener));
  zyl_socket_clean_up(&listener);
}

TEST_F(SocketTest, AcceptCallbackClosingItsListenerEndsTheLoop) {
  zyl_socket_endpoint endpoint = Loopback(0);
  zyl_socket listener;
  Listen(&listener, ZYL_SOCKET_IPV4, &endpoint);
  // Two connections wait before the listener is watched.
  const int a = RawConnect(endpoint.port);
  const int b = RawConnect(endpoint.port);
  struct Ctx {
    std::atomic<int> calls{0};
    Latch latch;
  } ctx;
  ASSERT_EQ(0, zyl_socket_start_accept(
                   &listener, loop_,
                   [](zyl_socket* l, int, zyl_socket* in, void* ud) {
                     auto* c = static_cast<Ctx*>(ud);
                     ++c->calls;
                     if (in != nullptr) {
                       zyl_socket_clean_up(in);
                       zyl_mem_release(zyl_default_allocator(), in);
                     }
                     zyl_socket_clean_up(l);  // closes and ends the record
                     c->latch.CountDown();
                   },
                   &ctx));
  ASSERT_TRUE(ctx.latch.Wait());
  RunOnLoop(loop_, [] {});
  EXPECT_EQ(1, ctx.calls.load());
  close(a);
  close(b);
}

TEST_F(SocketTest, OptionsBindListenAndAddressChecks) {
  zyl_socket tcp;
  zyl_socket_options options = StreamOptions(ZYL_SOCKET_IPV4);
  options.keepalive = true;
  options.keep_alive_interval_sec = 7;
  options.keep_alive_timeout_sec = 3;
  options.keep_alive_max_failed_probes = 4;
  ASSERT_EQ(0, zyl_socket_init(&tcp, zyl_default_allocator(), &options));
  int value = 0;
  socklen_t length = sizeof(value);
  getsockopt(tcp.io_handle.data.fd, SOL_SOCKET, SO_KEEPALIVE, &value, &length);
  EXPECT_EQ(1, value);
  getsockopt(tcp.io_handle.data.fd, IPPROTO_TCP, TCP_KEEPIDLE, &value, &length);
  EXPECT_EQ(7, value);
  getsockopt(tcp.io_handle.data.fd, IPPROTO_TCP, TCP_KEEPINTVL, &value, &length);
  EXPECT_EQ(3, value);
  getsockopt(tcp.io_handle.data.fd, IPPROTO_TCP, TCP_KEEPCNT, &value, &length);
  EXPECT_EQ(4, value);
  EXPECT_NE(0, fcntl(tcp.io_handle.data.fd, F_GETFL) & O_NONBLOCK);
  EXPECT_NE(0, fcntl(tcp.io_handle.data.fd, F_GETFD) & FD_CLOEXEC);

  // Another type or domain is refused.
  zyl_socket_options other = options;
  other.type = ZYL_SOCKET_DGRAM;
  EXPECT_EQ(-1, zyl_socket_set_options(&tcp, &other));
  EXPECT_EQ(ZYL_IO_SOCKET_INVALID_OPTIONS, zyl_last_error());
  other = options;
  other.domain = ZYL_SOCKET_IPV6;
  EXPECT_EQ(-1, zyl_socket_set_options(&tcp, &other));
  EXPECT_EQ(ZYL_IO_SOCKET_INVALID_OPTIONS, zyl_last_error());

  // Listen before bind, and an endpoint without a NUL within 108 bytes.
  EXPECT_EQ(-1, zyl_socket_listen(&tcp, 4));
  EXPECT_EQ(ZYL_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE, zyl_last_error());
  zyl_socket_endpoint unterminated;
  memset(unterminated.address, '1', sizeof(unterminated.address));
  unterminated.port = 0;
  EXPECT_EQ(-1, zyl_socket_bind(&tcp, &unterminated));
  EXPECT_EQ(ZYL_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED, zyl_last_error());
  EXPECT_EQ(ZYL_SOCKET_INIT, tcp.state);
  EXPECT_EQ(-1, zyl_socket_connect(&tcp, &unterminated, loop_, RecordConnect, nullptr));
  EXPECT_EQ(ZYL_SOCKET_INIT, tcp.state);
  zyl_socket_endpoint bad = {};
  snprintf(bad.address, sizeof(bad.address), "not-an-address");
  EXPECT_EQ(-1, zyl_socket_bind(&tcp, &bad));
  EXPECT_EQ(ZYL_IO_SOCKET_INVALID_ADDRESS, zyl_last_error());
  zyl_socket_clean_up(&tcp);

  // Keep-alive is never applied to datagram or local sockets; a bound UDP socket reads.
  for (int i = 0; i < 2; ++i) {
    zyl_socket s;
    zyl_socket_options o = options;
    if (i == 0) {
      o.type = ZYL_SOCKET_DGRAM;
    } else {
      o.domain = ZYL_SOCKET_LOCAL;
    }
    ASSERT_EQ(0, zyl_socket_init(&s, zyl_default_allocator(), &o));
    value = 5;
    getsockopt(s.io_handle.data.fd, SOL_SOCKET, SO_KEEPALIVE, &value, &length);
    EXPECT_EQ(0, value);
    if (i == 0) {
      zyl_socket_endpoint any = Loopback(0);
      ASSERT_EQ(0, zyl_socket_bind(&s, &any));
      EXPECT_EQ(ZYL_SOCKET_CONNECTED_READ, s.state);
    }
    zyl_socket_clean_up(&s);
  }

  // Binding a port in use fails with ADDRESS_IN_USE and leaves ERROR.
  uint16_t port = 0;
  const int taken = RawListener(&port);
  zyl_socket clash;
  options = StreamOptions(ZYL_SOCKET_IPV4);
  ASSERT_EQ(0, zyl_socket_init(&clash, zyl_default_allocator(), &options));
  zyl_socket_endpoint endpoint = Loopback(port);
  EXPECT_EQ(-1, zyl_socket_bind(&clash, &endpoint));
  EXPECT_EQ(ZYL_IO_SOCKET_ADDRESS_IN_USE, zyl_last_error());
  EXPECT_EQ(ZYL_SOCKET_ERROR, clash.state);
  zyl_socket_clean_up(&clash);
  close(taken);
}

TEST_F(SocketTest, ShutdownByDirectionClearsOneBit) {
  RawPair pair;
  MakeRawPair(loop_, &pair);
  RunOnLoop(loop_, [&] {
    EXPECT_EQ(0, zyl_socket_shutdown_dir(&pair.socket, ZYL_CHANNEL_DIR_WRITE));
    EXPECT_EQ(ZYL_SOCKET_CONNECTED_READ, pair.socket.state);
    std::vector<uint8_t> data(4, 1);
    zyl_byte_cursor cursor = zyl_byte_cursor_from_array(data.data(), data.size());
    EXPECT_EQ(-1, zyl_socket_write(
                      &pair.socket, &cursor, [](zyl_socket*, int, size_t, void*) {}, nullptr));
    EXPECT_EQ(ZYL_IO_SOCKET_NOT_CONNECTED, zyl_last_error());
  });
  char byte = 0;
  EXPECT_EQ(0, read(pair.peer_fd, &byte, 1));  // the peer sees the end of the stream
  CloseRawPair(loop_, &pair);
}

TEST(SocketErrorTest, SystemErrorTranslation) {
  const struct {
    int error_no;
    int expected;
  } cases[] = {
      {ECONNREFUSED, ZYL_IO_SOCKET_CONNECTION_REFUSED}, {ETIMEDOUT, ZYL_IO_SOCKET_TIMEOUT},
      {EHOSTUNREACH, ZYL_IO_SOCKET_NO_ROUTE_TO_HOST},   {ENETUNREACH, ZYL_IO_SOCKET_NO_ROUTE_TO_HOST},
      {EADDRNOTAVAIL, ZYL_IO_SOCKET_INVALID_ADDRESS},   {ENETDOWN, ZYL_IO_SOCKET_NETWORK_DOWN},
      {ECONNABORTED, ZYL_IO_SOCKET_CONNECT_ABORTED},    {EADDRINUSE, ZYL_IO_SOCKET_ADDRESS_IN_USE},
      {ENOBUFS, ZYL_ERROR_OOM},                         {ENOMEM, ZYL_ERROR_OOM},
      {EAGAIN, ZYL_IO_READ_WOULD_BLOCK},                {EMFILE, ZYL_ERROR_MAX_FDS_EXCEEDED},
      {ENFILE, ZYL_ERROR_MAX_FDS_EXCEEDED},             {ENOENT, ZYL_ERROR_FILE_INVALID_PATH},
      {EINVAL, ZYL_ERROR_FILE_INVALID_PATH},            {EAFNOSUPPORT, ZYL_IO_SOCKET_UNSUPPORTED_ADDRESS_FAMILY},
      {EACCES, ZYL_ERROR_NO_PERMISSION},                {EIO, ZYL_IO_SOCKET_NOT_CONNECTED},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, zyl_socket_translate_errno(c.error_no)) << c.error_no;
}

// In a child with few descriptors: accept fails with MAX_FDS_EXCEEDED, the
// listener stays LISTENING and takes the waiting connections once there is room.
void AcceptUnderFdLimit() {
  zyl_event_loop* loop = zyl_event_loop_new_default(zyl_default_allocator(), zyl_high_res_clock_get_ticks);
  if (loop == nullptr || zyl_event_loop_run(loop) != 0) _exit(2);
  zyl_socket listener;
  zyl_socket_options options = StreamOptions(ZYL_SOCKET_IPV4);
  zyl_socket_endpoint endpoint = Loopback(0);
  if (zyl_socket_init(&listener, zyl_default_allocator(), &options) != 0 || zyl_socket_bind(&listener, &endpoint) ||
      zyl_socket_listen(&listener, 16) != 0) {
    _exit(3);
  }
  endpoint.port = io_test::BoundPort(listener.io_handle.data.fd);
  const int c1 = socket(AF_INET, SOCK_STREAM, 0);
  const int c2 = socket(AF_INET, SOCK_STREAM, 0);
  // Use up every descriptor below a low limit.
  const int probe = open("/dev/null", O_RDONLY);
  rlimit limit = {static_cast<rlim_t>(probe) + 16, static_cast<rlim_t>(probe) + 16};
  close(probe);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(4);
  std::vector<int> spare;
  for (;;) {
    const int fd = open("/dev/null", O_RDONLY);
    if (fd < 0) break;
    spare.push_back(fd);
  }
  if (spare.size() < 2) _exit(5);
  struct Ctx {
    zyl_mutex lock;
    std::vector<int> errors;
    int accepted = 0;
    int state_after_error = 0;
  } ctx;
  zyl_mutex_init(&ctx.lock);
  if (zyl_socket_start_accept(
          &listener, loop,
          [](zyl_socket* l, int error, zyl_socket* in, void* ud) {
            auto* c = static_cast<Ctx*>(ud);
            zyl_mutex_lock(&c->lock);
            if (in != nullptr) {
              ++c->accepted;
              zyl_socket_clean_up(in);
              zyl_mem_release(zyl_default_allocator(), in);
            } else {
              c->errors.push_back(error);
              c->state_after_error = l->state;
            }
            zyl_mutex_unlock(&c->lock);
          },
          &ctx) != 0) {
    _exit(6);
  }
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(endpoint.port);
  if (connect(c1, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) _exit(7);
  auto errors_seen = [&] {
    zyl_mutex_lock(&ctx.lock);
    const bool seen = !ctx.errors.empty();
    zyl_mutex_unlock(&ctx.lock);
    return seen;
  };
  if (!io_test::Eventually(errors_seen)) _exit(8);
  zyl_mutex_lock(&ctx.lock);
  const int first_error = ctx.errors[0];
  const int state = ctx.state_after_error;
  zyl_mutex_unlock(&ctx.lock);
  if (first_error != ZYL_ERROR_MAX_FDS_EXCEEDED) _exit(9);
  if (state != ZYL_SOCKET_LISTENING) _exit(10);
  for (int fd : spare) close(fd);
  if (connect(c2, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) _exit(11);
  auto both_accepted = [&] {
    zyl_mutex_lock(&ctx.lock);
    const bool done = ctx.accepted == 2;
    zyl_mutex_unlock(&ctx.lock);
    return done;
  };
  if (!io_test::Eventually(both_accepted)) _exit(12);
  _exit(0);
}

TEST(SocketFdLimitTest, AcceptReportsMaxFdsAndKeepsListening) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AcceptUnderFdLimit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
