// Helpers of the wire client's connect tests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "WireClient.h"

namespace wiretest {

struct ConnCloser {
  void operator()(pg_conn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<pg_conn, ConnCloser>;

inline Conn Connect(const std::string& conninfo) { return Conn(PQconnectdb(conninfo.c_str())); }

// The single value of a one-row query, or "<error: ...>".
std::string Scalar(pg_conn* c, const std::string& sql);

// A loopback port for a child or listener to bind later (TestPort.h): reserved across
// test processes, outside the kernel's ephemeral range.
int FreePort();

// A child process (through /bin/sh) started by the test and ended by its pid.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();
  // Starts cmd and waits until something listens on 127.0.0.1:port; false when the
  // child exits first.
  bool Start(const std::string& cmd, int port);
  // Starts cmd(port) on a FreePort() (in *port); when the child exits before it
  // listens (its port taken meanwhile), once more on another port.
  bool StartOnFreePort(const std::function<std::string(int)>& cmd, int* port);

 private:
  int m_pid = -1;
};

// A TCP listener on 127.0.0.1 that accepts and never answers (a Child); its port in *port.
bool StartSilentServer(Child* child, int* port);

// Writes a file with the given mode.
void WriteFile(const std::string& path, const std::string& text, int mode = 0600);

}  // namespace wiretest
