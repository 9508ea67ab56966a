/*
 * Gives the I/O tests control over time, threads and sockets. Loops can run on a clock that moves
 * only when a test stores a new value, or on the real one through the fixture, which starts a loop
 * before each test and destroys it afterwards. Work for a loop's thread is wrapped in a task on
 * the caller's stack, and a latch holds the caller until it has run. The socket helpers use plain
 * POSIX calls, so the library's own sockets can be tested against an independent peer.
 */
#include "IoTestSupport.h"

#include <gtest/gtest.h>

#include "zyl/common/mutex.h"

namespace io_test {

// Atomic because a test may store the time on its own thread while a loop's thread reads it.
std::atomic<uint64_t> g_fake_now{0};

int FakeClock(uint64_t* now) {
  *now = g_fake_now.load();
  return 0;
}

namespace {
// Lives on the stack of RunOnLoop, which waits on the latch before it returns, so the task needs
// no allocation.
struct OnLoopCall {
  zyl_task task;
  const std::function<void()>* fn;
  Latch done;
};
// The count-down has to come last: it lets RunOnLoop return, which ends the life of call. The
// status is ignored, so fn also runs for a cancelled task.
void RunOnLoopTask(zyl_task*, void* arg, zyl_task_status) {
  auto* call = static_cast<OnLoopCall*>(arg);
  (*call->fn)();
  call->done.CountDown();
}
}  // namespace

// Must not be called on the loop's own thread, which would then wait for a task that only it can
// run.
void RunOnLoop(zyl_event_loop* loop, const std::function<void()>& fn) {
  OnLoopCall call;
  call.fn = &fn;
  zyl_task_init(&call.task, RunOnLoopTask, &call, "test_run_on_loop");
  zyl_event_loop_schedule_task_now(loop, &call.task);
  ASSERT_TRUE(call.done.Wait());
}

void LoopTest::SetUp() {
  loop_ = zyl_event_loop_new_default(zyl_default_allocator(), zyl_high_res_clock_get_ticks);
  ASSERT_NE(nullptr, loop_);
  ASSERT_EQ(0, zyl_event_loop_run(loop_));
}

void LoopTest::TearDown() { zyl_event_loop_destroy(loop_); }

}  // namespace io_test

#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "zyl/io/socket.h"

namespace io_test {

zyl_socket_options StreamOptions(int domain, uint32_t connect_timeout_ms) {
  zyl_socket_options options = {};
  options.type = ZYL_SOCKET_STREAM;
  options.domain = static_cast<zyl_socket_domain>(domain);
  options.connect_timeout_ms = connect_timeout_ms;
  return options;
}

uint16_t BoundPort(int fd) {
  sockaddr_storage address = {};
  socklen_t length = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

bool HaveIpv6Loopback() {
  const int fd = socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 address = {};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  // The port is left at 0, so the kernel picks a free one and a busy port cannot make the bind
  // fail.
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

std::string TempDir() {
  const char* base = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X characters, so it
  // needs the string's own writable buffer.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zylio.XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) return "";
  return pattern;
}

// *port is only written: the bind asks for port 0, and BoundPort then reads back the kernel's
// choice. The caller closes the descriptor.
int RawListener(uint16_t* port, int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  EXPECT_EQ(0, listen(fd, backlog));
  *port = BoundPort(fd);
  return fd;
}

int RawConnect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  return fd;
}

zyl_socket_endpoint Loopback(uint16_t port) {
  zyl_socket_endpoint endpoint = {};
  snprintf(endpoint.address, sizeof(endpoint.address), "127.0.0.1");
  endpoint.port = port;
  return endpoint;
}

// pred runs on the calling thread, so what it reads from a loop's thread needs its own
// synchronisation. A last check follows the final sleep.
bool Eventually(const std::function<bool()>& pred) {
  for (int i = 0; i < 30000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

}  // namespace io_test
