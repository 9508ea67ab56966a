#include "FakeBackend.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "TestEnv.h"

namespace plenth_test {

FakeBackend::~FakeBackend() { Stop(); }

bool FakeBackend::Start(const std::string& scenario) {
  Stop();
  m_dir = MakeTempDir("fake");
  std::string portFile = m_dir + "/port";
  std::string record = m_dir + "/received";
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execlp("python3", "python3", PLENTH_FAKE_BACKEND, "--scenario", scenario.c_str(), "--port-file",
           portFile.c_str(), "--record", record.c_str(), "--timeout", "20", static_cast<char*>(nullptr));
    _exit(127);
  }
  m_pid = pid;
  for (int i = 0; i < 500; i++) {
    std::ifstream f(portFile);
    int port = 0;
    if (f >> port && port > 0) {
      m_port = port;
      return true;
    }
    int st;
    if (waitpid(m_pid, &st, WNOHANG) == m_pid) {
      m_pid = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void FakeBackend::Stop() {
  if (m_pid <= 0) return;
  for (int i = 0; i < 300; i++) {
    int st;
    if (waitpid(m_pid, &st, WNOHANG) == m_pid) {
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(m_pid, SIGKILL);
  int st;
  waitpid(m_pid, &st, 0);
  m_pid = -1;
}

std::string FakeBackend::ConnInfo(const std::string& extra) const {
  return "host=127.0.0.1 port=" + std::to_string(m_port) + " user=fake dbname=fake sslmode=disable " + extra;
}

std::string FakeBackend::Received() const {
  std::ifstream f(m_dir + "/received", std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace plenth_test
