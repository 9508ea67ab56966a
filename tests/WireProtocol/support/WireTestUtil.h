// Small helpers shared by the wire tests.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WireInternal.h"

namespace plenth_test {

struct ConnCloser {
  void operator()(pg_conn* c) const { PQfinish(c); }
};
struct ResultCloser {
  void operator()(pg_result* r) const { PQclear(r); }
};
using ConnPtr = std::unique_ptr<pg_conn, ConnCloser>;
using ResultPtr = std::unique_ptr<pg_result, ResultCloser>;

// Collects the texts of notices delivered through a connection's receiver.
struct NoticeSink {
  std::vector<std::string> messages;
  static void Receive(void* arg, const pg_result* res) {
    static_cast<NoticeSink*>(arg)->messages.push_back(PQresultErrorMessage(res));
  }
};

// Builds one backend message: type byte, length, body.
inline std::string Msg(char type, const std::string& body) {
  std::string m(1, type);
  uint32_t len = static_cast<uint32_t>(body.size() + 4);
  m += static_cast<char>(len >> 24);
  m += static_cast<char>(len >> 16);
  m += static_cast<char>(len >> 8);
  m += static_cast<char>(len);
  return m + body;
}
inline std::string I16(int v) {
  return std::string{static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}
inline std::string I32(int v) {
  uint32_t u = static_cast<uint32_t>(v);
  return std::string{static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                     static_cast<char>(u)};
}
inline std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

// A fast-path argument passed by value.
inline pg_fn_arg IntArg(int value) {
  pg_fn_arg a;
  a.length = 4;
  a.isInteger = 1;
  a.value.integer = value;
  return a;
}

// Puts bytes into a connection's input buffer as if they had been received.
inline void Feed(pg_conn* conn, const std::string& bytes) {
  pqCheckInBufferSpace(static_cast<size_t>(conn->inEnd) + bytes.size(), conn);
  memcpy(conn->inBuffer + conn->inEnd, bytes.data(), bytes.size());
  conn->inEnd += static_cast<int>(bytes.size());
}

// Sets (a null value: unsets) environment variables for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& v : vars) {
      const char* old = getenv(v.first);
      m_saved.push_back({v.first, old ? std::string(old) : std::string(), old != nullptr});
      if (v.second)
        setenv(v.first, v.second, 1);
      else
        unsetenv(v.first);
    }
  }
  ~ScopedEnv() {
    for (const auto& s : m_saved) {
      if (s.had)
        setenv(s.name.c_str(), s.value.c_str(), 1);
      else
        unsetenv(s.name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::vector<Saved> m_saved;
};

// A connection record in the OK state without a socket, ready for parser tests.
inline ConnPtr ParserConn() {
  pg_conn* c = pqMakeEmptyConn();
  c->status = CONN_OK;
  c->protocolVersion = PG_PROTOCOL(3, 0);
  c->asyncStatus = PGASYNC_BUSY;
  c->queryClass = PGQUERY_SIMPLE;
  c->server_protocol_version = strdup("0");
  return ConnPtr(c);
}

}  // namespace plenth_test
