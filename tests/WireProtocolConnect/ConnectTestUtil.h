// Helpers of the wire client's connect tests.
#pragma once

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

// A free TCP port on the loopback address.
int FreePort();

// A child process (through /bin/sh) started by the test and ended by its pid.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();
  // Starts cmd and waits until something listens on 127.0.0.1:port.
  bool Start(const std::string& cmd, int port);

 private:
  int m_pid = -1;
};

// A TCP listener on 127.0.0.1:port that accepts and never answers (a Child).
bool StartSilentServer(Child* child, int port);

// Writes a file with the given mode.
void WriteFile(const std::string& path, const std::string& text, int mode = 0600);

}  // namespace wiretest
