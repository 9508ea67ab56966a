// Peer programs of the interoperability tests: loopback sockets, free
// ports, scratch files and a child process with its output in a file.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestPort.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qtl_test {
namespace peers {

inline bool HaveTool(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

inline sockaddr_in Loopback(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

inline int ListenLoopback(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

// A port for a peer program to listen on (TestPort.h).
inline uint16_t FreePort() { return static_cast<uint16_t>(plenth_test_port()); }

inline std::string Scratch(const std::string& name) {
  const char* root = std::getenv("PLENTH_TEST_TMPROOT");
  return std::string(root != nullptr ? root : "/tmp") + "/qtl-full-" + std::to_string(getpid()) + "-" + name;
}

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A peer program with its output in a file and its input from a file or a
// pipe the test writes to; killed and reaped on scope exit.
class PeerProcess {
 public:
  PeerProcess(const std::vector<std::string>& argv, const std::string& output, const std::string& input = "")
      : output_(output) {
    int pipe_fds[2] = {-1, -1};
    if (input.empty() && pipe(pipe_fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = input.empty() ? pipe_fds[0] : open(input.c_str(), O_RDONLY);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      if (input.empty()) close(pipe_fds[1]);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    if (input.empty()) {
      close(pipe_fds[0]);
      stdin_ = pipe_fds[1];
    }
  }
  ~PeerProcess() { Stop(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Writes to the program's standard input (when no input file was given).
  bool Type(const std::string& text) {
    return stdin_ >= 0 && write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  void CloseInput() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }
  void Stop() {
    CloseInput();
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Waits for the program to end by itself; after two minutes it is stopped
  // and the test fails.
  void Wait() {
    for (int i = 0; pid_ > 0 && i < 1200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      if (pid_ > 0) usleep(100 * 1000);
    }
    if (pid_ > 0) {
      ADD_FAILURE() << "peer program did not end";
      Stop();
    }
  }
  // Waits until the output holds `text` `times` times (two minutes at most).
  bool WaitForOutput(const std::string& text, int times = 1) {
    for (int i = 0; i < 1200; ++i) {
      const std::string out = Output();
      int found = 0;
      for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++found;
      if (found >= times) return true;
      usleep(100 * 1000);
    }
    return false;
  }
  std::string Output() const { return FileText(output_); }
  // Whether the program has ended (reaped here; Wait and Stop then return at once).
  bool Exited() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ <= 0;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string output_;
};

// A peer program reading its input from a file (end of input at once by default).
class Peer : public PeerProcess {
 public:
  Peer(const std::vector<std::string>& argv, const std::string& output, const std::string& input = "/dev/null")
      : PeerProcess(argv, output, input) {}
};

// Reads and writes on a socket to a peer program give up after two minutes:
// a last resort only, as the peer's end closes when it exits.
inline void BoundSocket(int fd) {
  timeval limit{120, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

// Connects once the peer program listens on `port`; -1 as soon as the program
// has ended without listening (or after two minutes, the last resort; ten
// seconds when the program is not given).
inline int ConnectWhenListening(uint16_t port, PeerProcess* peer = nullptr) {
  for (int i = 0; i < (peer != nullptr ? 12000 : 1000); ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      BoundSocket(fd);
      return fd;
    }
    close(fd);
    if (peer != nullptr && peer->Exited()) return -1;
    usleep(10 * 1000);
  }
  return -1;
}

// The connection the peer program makes to `listener`; -1 as soon as the
// program has ended without connecting (or after two minutes, the last resort).
inline int AcceptFrom(int listener, PeerProcess& peer) {
  for (int i = 0; i < 1200; ++i) {
    pollfd ready{listener, POLLIN, 0};
    // A program that connected and ended at once still left its connection.
    const bool exited = peer.Exited();
    if (poll(&ready, 1, exited ? 0 : 100) == 1) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0) BoundSocket(fd);
      return fd;
    }
    if (exited) return -1;
  }
  return -1;
}

// Waits for a program to write its port into a file.
inline uint16_t ReadPortFile(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(path);
    int port = 0;
    if (in >> port && port > 0) return static_cast<uint16_t>(port);
    usleep(50 * 1000);
  }
  return 0;
}

// The standard output of a shell command.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

// The names in a listing of suites ("A:B" or one a line).
inline std::set<std::string> SuiteNames(const std::string& listing) {
  std::set<std::string> out;
  std::string name;
  for (const char ch : listing + "\n") {
    if (ch == ':' || ch == '\n' || ch == ' ' || ch == '\t') {
      if (!name.empty()) out.insert(name);
      name.clear();
    } else {
      name += ch;
    }
  }
  return out;
}

// The suites the openssl command offers (under the test's OPENSSL_CONF) for
// `version` ("-tls1_2" or "-tls1_3") from a cipher list or TLS 1.3 suite list.
inline std::set<std::string> OpensslSuites(const std::string& version, const std::string& list) {
  const std::string which = version == "-tls1_3" ? " -ciphersuites '" + list + "'" : " '" + list + "'";
  return SuiteNames(CommandOutput("openssl ciphers -s " + version + which + " 2>/dev/null"));
}

// Whether the openssl command takes the groups `groups` ("X25519:P-256"):
// s_client sets them before it connects, and the port here is bound but never
// listened on, so the connection is refused at once.
inline bool OpensslHasGroups(const std::string& groups) {
  uint16_t port = 0;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof(addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return false;
  }
  port = ntohs(addr.sin_port);
  const std::string out = CommandOutput("openssl s_client -connect 127.0.0.1:" + std::to_string(port) + " -groups '" +
                                        groups + "' </dev/null 2>&1");
  close(fd);
  return out.find("-groups") == std::string::npos && out.find("cannot be set") == std::string::npos;
}

// Why the openssl command cannot run with the suite and groups its arguments
// ask for (-tls1_2 or -tls1_3 with -cipher, -ciphersuites, -groups), or "".
inline std::string OpensslLacks(const std::vector<std::string>& args) {
  auto value = [&](const char* flag) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == flag) return args[i + 1];
    }
    return std::string();
  };
  const bool tls13 = std::find(args.begin(), args.end(), "-tls1_3") != args.end();
  const std::string list = tls13 ? value("-ciphersuites") : value("-cipher");
  if (!list.empty()) {
    const std::set<std::string> offered = OpensslSuites(tls13 ? "-tls1_3" : "-tls1_2", list);
    const bool one = list.find_first_of(":@!+") == std::string::npos;
    if (offered.empty() || (one && offered.count(list) == 0)) return "openssl offers no suite of " + list;
  }
  const std::string groups = value("-groups");
  if (!groups.empty() && !OpensslHasGroups(groups)) return "openssl has not the groups " + groups;
  return "";
}

// Whether gnutls-cli (under the test's GNUTLS_SYSTEM_PRIORITY_FILE) lists a
// suite for `priority`.
inline bool GnutlsOffersSuites(const std::string& priority) {
  const std::string listing = CommandOutput("gnutls-cli --list --priority '" + priority + "' 2>/dev/null");
  for (const std::string& name : SuiteNames(listing)) {
    if (name.compare(0, 4, "TLS_") == 0) return true;
  }
  return false;
}

// A row of a table the peer cannot run: said on the test's output, not failed.
inline void DropRow(const std::string& row, const std::string& why) {
  std::printf("[  DROPPED ] %s: %s\n", row.c_str(), why.c_str());
  std::fflush(stdout);
}

}  // namespace peers
}  // namespace qtl_test
