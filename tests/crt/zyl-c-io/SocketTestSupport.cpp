#include "SocketTestSupport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace io_test {

void RecordConnect(zyl_socket*, int error, void* ud) {
  auto* r = static_cast<ConnectResult*>(ud);
  r->on_loop = zyl_event_loop_thread_is_callers_thread(r->loop);
  r->error = error;
  ++r->calls;
  r->latch.CountDown();
}

int ConnectAndWait(zyl_event_loop* loop, zyl_socket* socket, uint16_t port, uint32_t timeout_ms, ConnectResult* r) {
  zyl_socket_options options = StreamOptions(ZYL_SOCKET_IPV4, timeout_ms);
  EXPECT_EQ(0, zyl_socket_init(socket, zyl_default_allocator(), &options));
  r->loop = loop;
  zyl_socket_endpoint endpoint = Loopback(port);
  int result = 0;
  int raised = 0;
  RunOnLoop(loop, [&] {
    result = zyl_socket_connect(socket, &endpoint, loop, RecordConnect, r);
    raised = zyl_last_error();
  });
  if (result != 0) return raised;
  EXPECT_TRUE(r->latch.Wait());
  return r->error;
}

void MakeRawPair(zyl_event_loop* loop, RawPair* pair) {
  uint16_t port = 0;
  pair->listener_fd = RawListener(&port);
  ConnectResult r;
  ASSERT_EQ(0, ConnectAndWait(loop, &pair->socket, port, 10000, &r));
  pair->peer_fd = accept(pair->listener_fd, nullptr, nullptr);
  ASSERT_GE(pair->peer_fd, 0);
}

void CloseRawPair(zyl_event_loop* loop, RawPair* pair) {
  RunOnLoop(loop, [&] { zyl_socket_clean_up(&pair->socket); });
  if (pair->peer_fd >= 0) close(pair->peer_fd);
  if (pair->listener_fd >= 0) close(pair->listener_fd);
}

}  // namespace io_test
