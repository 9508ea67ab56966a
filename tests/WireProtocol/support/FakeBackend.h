// Runs tests/peers/fake_backend.py with one scenario for one connection.
#pragma once

#include <string>
#include <sys/types.h>

namespace plenth_test {

class FakeBackend {
 public:
  FakeBackend() = default;
  ~FakeBackend();
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  // Starts the script; false when it did not come up.
  bool Start(const std::string& scenario);
  // Waits for the script to end (it serves one connection), killing it after a while.
  void Stop();
  int Port() const { return m_port; }
  // A conninfo string that reaches the fake backend.
  std::string ConnInfo(const std::string& extra = "") const;
  // Every byte the backend received so far.
  std::string Received() const;

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  std::string m_dir;
};

}  // namespace plenth_test
