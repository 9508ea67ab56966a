// Runs the Python peers of tests/peers/: the scripted fake backend (fake_backend.py,
// one scenario for one connection) and the hostile HTTP proxy (hostile_proxy.py).
#pragma once

#include <string>
#include <vector>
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

// The hostile proxy in front of a target port on 127.0.0.1; ended by its pid.
class HostileProxy {
 public:
  HostileProxy() = default;
  ~HostileProxy();
  HostileProxy(const HostileProxy&) = delete;
  HostileProxy& operator=(const HostileProxy&) = delete;

  // modes: one per accepted connection, comma-separated, the last repeating ("tunnel",
  // "reply:HEX", "silent", "blackhole"; see the script).
  bool Start(const std::string& modes, int targetPort);
  int Port() const { return m_port; }
  // The conninfo options that lead through the proxy.
  std::string ConnInfo() const;
  // Every request head the proxy received.
  std::string Received() const;

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  std::string m_dir;
};

}  // namespace plenth_test
