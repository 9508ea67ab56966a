// Helpers of the I/O tests: a clock the test moves, a latch with a generous
// bound, and running a function on a loop's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "TestPort.h"

#include "zyl/common/task_scheduler.h"
#include "zyl/io/event_loop.h"

namespace io_test {

// The test's clock: loops created with it see only the time the test sets.
extern std::atomic<uint64_t> g_fake_now;
int FakeClock(uint64_t* now);

class Latch {
 public:
  explicit Latch(int count = 1) : count_(count) {}
  void CountDown() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--count_ <= 0) cv_.notify_all();
  }
  // True when the count reached zero within 30 seconds.
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [this] { return count_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_;
};

// Runs fn on the loop's thread and waits for it.
void RunOnLoop(zyl_event_loop* loop, const std::function<void()>& fn);

// A fixture with one running loop on the high-resolution clock.
class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  zyl_event_loop* loop_ = nullptr;
};

}  // namespace io_test

struct zyl_socket_options;
struct zyl_socket_endpoint;

namespace io_test {

// Stream options of a domain with the given connect time-out.
zyl_socket_options StreamOptions(int domain, uint32_t connect_timeout_ms = 10000);
// The port a descriptor is bound to (host order).
uint16_t BoundPort(int fd);
// True when this host can bind a TCP socket to ::1.
bool HaveIpv6Loopback();
// A fresh private folder for Unix-domain paths.
std::string TempDir();
// A port for a child or listener to bind later (TestPort.h).
inline uint16_t FreePort() { return static_cast<uint16_t>(plenth_test_port()); }
// Whether the child *pid has exited (reaped, *pid then -1); polled before a port is
// trusted, since another process may listen on the port of a child that died.
inline bool Exited(pid_t* pid) {
  if (*pid > 0 && waitpid(*pid, nullptr, WNOHANG) == *pid) *pid = -1;
  return *pid <= 0;
}
// A plain POSIX listener on 127.0.0.1 (port 0 picks one); returns the fd.
int RawListener(uint16_t* port, int backlog = 16);
// A blocking plain POSIX connection to 127.0.0.1:port.
int RawConnect(uint16_t port);
zyl_socket_endpoint Loopback(uint16_t port);
// Waits up to 30 s for pred to hold, polling.
bool Eventually(const std::function<bool()>& pred);

}  // namespace io_test
