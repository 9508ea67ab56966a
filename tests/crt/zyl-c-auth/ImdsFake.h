// The instance-metadata fake (tests/peers/cloud/imds_fake.py) as a child
// process whose event lines the test reads.
#pragma once

#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "IoTestSupport.h"

namespace auth_test {

// The metadata fake as a child process; collects its event lines.
class ImdsFake {
 public:
  uint16_t Start(const char* mode) {
    const std::string command = std::string("exec python3 " IMDS_FAKE " ") + mode;
    out_ = popen(command.c_str(), "r");
    EXPECT_NE(nullptr, out_);
    int port = 0;
    EXPECT_EQ(2, fscanf(out_, "%d %d", &port, &pid_));
    reader_ = std::thread([this] {
      char line[512];
      while (fgets(line, sizeof(line), out_) != nullptr) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(line, strcspn(line, "\n"));
      }
    });
    return static_cast<uint16_t>(port);
  }
  ~ImdsFake() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (reader_.joinable()) reader_.join();
    if (out_ != nullptr) pclose(out_);
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Lines are written before the fake answers, but read here on their own
  // thread: waits until n have arrived, then tells whether there are exactly n.
  bool Sees(const std::string& line, int n) {
    io_test::Eventually([&] { return Count(line) >= n; });
    return Count(line) == n;
  }
  int Count(const std::string& line) {
    int n = 0;
    for (const std::string& l : Lines()) n += l == line;
    return n;
  }

 private:
  FILE* out_ = nullptr;
  int pid_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace auth_test
