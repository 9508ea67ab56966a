// tinyproxy as a test peer of the wrapper's connection tests.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "IoTestSupport.h"

namespace crt_cpp_test {

// tinyproxy in the foreground on a free loopback port, its config in a fresh
// folder; with basic auth it wants user "user", password "secret".
class Tinyproxy {
 public:
  static bool Available() { return access("/usr/bin/tinyproxy", X_OK) == 0 || access("/usr/sbin/tinyproxy", X_OK) == 0; }
  explicit Tinyproxy(bool basicAuth) {
    port_ = io_test::FreePort();
    dir_ = io_test::TempDir();
    conf_ = dir_ + "/tinyproxy.conf";
    FILE* f = fopen(conf_.c_str(), "w");
    fprintf(f, "Port %u\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\nLogLevel Critical\n",
            static_cast<unsigned>(port_));
    if (basicAuth) fprintf(f, "BasicAuth user secret\n");
    fclose(f);
    // The child of this threaded process makes only async-signal-safe calls.
    const int null = open("/dev/null", O_WRONLY);
    const char* conf = conf_.c_str();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(null, 1);
      dup2(null, 2);
      execlp("tinyproxy", "tinyproxy", "-d", "-c", conf, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(null);
    ready_ = io_test::Eventually([this] {
      if (io_test::Exited(&pid_)) return true;
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port_);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
      close(fd);
      return up;
    }) && !io_test::Exited(&pid_);
  }
  ~Tinyproxy() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    unlink(conf_.c_str());
    rmdir(dir_.c_str());
  }
  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }

 private:
  uint16_t port_ = 0;
  std::string dir_;
  std::string conf_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace crt_cpp_test
