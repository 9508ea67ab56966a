// Helpers of the I/O tests: a clock the test moves, a latch with a generous
// bound, and running a function on a loop's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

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

}  // namespace io_test
