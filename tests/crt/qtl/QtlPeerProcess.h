// Peer programs of the interoperability tests: loopback sockets, free
// ports, scratch files and a child process with its output in a file.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestPort.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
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

inline int ConnectWhenListening(uint16_t port) {
  // The peer program binds its port a moment after it starts.
  for (int i = 0; i < 1000; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
    close(fd);
    usleep(10 * 1000);
  }
  return -1;
}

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

}  // namespace peers
}  // namespace qtl_test
