/*
 * Runs queries, child processes and files for the connect tests. A child is started on a port
 * picked beforehand and counts as ready once a loopback connection succeeds; its pid then decides
 * whether another port is worth trying and whether the destructor has something to end.
 */
#include "ConnectTestUtil.h"

#include "TestPort.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <fstream>

namespace wiretest {

std::string Scalar(pg_conn* c, const std::string& sql) {
  pg_result* r = PQexec(c, sql.c_str());
  std::string out;
  // A null result also lands in the error branch, where the connection's message is used. A query
  // that succeeds with no row or several gives "<error: >" with no text.
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
    out = PQgetvalue(r, 0, 0);
  else
    out = std::string("<error: ") + (r ? PQresultErrorMessage(r) : PQerrorMessage(c)) + ">";
  PQclear(r);
  return out;
}

namespace {

// Probes with a real connection, so the child sees one client that leaves at once.
bool Listening(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

}  // namespace

int FreePort() { return plenth_test_port(); }

bool Child::Start(const std::string& cmd, int port) {
  m_pid = fork();
  if (m_pid == 0) {
    // "exec" replaces the shell, so m_pid is the program itself and SIGTERM reaches it.
    execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // A loaded machine starts programs slowly: wait as long as the child lives.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    // An exited child first: another process listening on its port is not it.
    if (m_pid < 0 || waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      // The child is already reaped; -1 keeps the destructor off a reused pid and lets
      // StartOnFreePort try again.
      m_pid = -1;
      return false;
    }
    if (Listening(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Child::StartOnFreePort(const std::function<std::string(int)>& cmd, int* port) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    *port = FreePort();
    if (Start(cmd(*port), *port)) return true;
    if (m_pid > 0) return false;  // alive but never listening: another port will not help
  }
  return false;
}

Child::~Child() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
}

bool StartSilentServer(Child* child, int* port) {
  return child->StartOnFreePort(
      [](int p) {
        return "python3 -c 'import socket\ns=socket.socket()\ns.setsockopt(socket.SOL_SOCKET,"
               "socket.SO_REUSEADDR,1)\ns.bind((\"127.0.0.1\"," + std::to_string(p) +
               "))\ns.listen(5)\nc=[]\nwhile True: c.append(s.accept())'";
      },
      port);
}

void WriteFile(const std::string& path, const std::string& text, int mode) {
  // The stream closes at the end of this statement, so the text is written before the mode
  // changes.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), mode_t(mode));
}

}  // namespace wiretest
