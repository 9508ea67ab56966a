// Whether another thread of this process sleeps: the tests use it to know a
// worker has reached its only wait point, without timing.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace sdk_test {

inline long CurrentTid() { return syscall(SYS_gettid); }

inline bool ThreadSleeps(long tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string stat = ss.str();
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

inline void WaitUntilSleeping(long tid) {
  while (!ThreadSleeps(tid)) std::this_thread::yield();
}

}  // namespace sdk_test
