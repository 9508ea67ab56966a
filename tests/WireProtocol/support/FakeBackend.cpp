/*
 * Runs Python scripts as child processes for the tests: one answers as a backend by a named
 * scenario, the other is a proxy in front of a target port. Both Start methods share StartScript,
 * which launches the child and learns its port from a file. The pid and port kept from it serve
 * the later calls, so ConnInfo makes sense only after Start has returned true.
 */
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

namespace {

// Runs python3 with args (the script's --port-file is portFile) and waits until the
// script has written its port.
bool StartScript(const std::vector<std::string>& args, const std::string& portFile, pid_t* pidOut, int* portOut) {
  // The entries point into args, and execvp needs the closing null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("python3"));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execvp("python3", argv.data());
    // Reached only if python3 could not be run; _exit avoids running the parent's exit handlers in
    // the child.
    _exit(127);
  }
  *pidOut = pid;
  // Python starts slowly on a loaded machine: wait as long as the script lives.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream f(portFile);
    int port = 0;
    // A missing or still empty file fails to parse, and the loop tries again.
    if (f >> port && port > 0) {
      *portOut = port;
      return true;
    }
    int st;
    // The child has ended and is now reaped, so its pid is cleared and never signalled later.
    if (waitpid(pid, &st, WNOHANG) == pid) {
      *pidOut = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // On a timeout the pid stays set, so the owner can still end the child.
  return false;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

FakeBackend::~FakeBackend() { Stop(); }

bool FakeBackend::Start(const std::string& scenario) {
  // Ends an earlier script first, as its pid is about to be overwritten.
  Stop();
  m_dir = MakeTempDir("fake");
  std::string portFile = m_dir + "/port";
  return StartScript({PLENTH_FAKE_BACKEND, "--scenario", scenario, "--port-file", portFile, "--record",
                      m_dir + "/received", "--timeout", "20"},
                     portFile, &m_pid, &m_port);
}

void FakeBackend::Stop() {
  if (m_pid <= 0) return;
  // The script ends once its connection closes; a loaded machine may take a while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    int st;
    if (waitpid(m_pid, &st, WNOHANG) == m_pid) {
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(m_pid, SIGKILL);
  int st;
  // Reaps the killed child so that no zombie remains.
  waitpid(m_pid, &st, 0);
  m_pid = -1;
}

std::string FakeBackend::ConnInfo(const std::string& extra) const {
  return "host=127.0.0.1 port=" + std::to_string(m_port) + " user=fake dbname=fake sslmode=disable " + extra;
}

std::string FakeBackend::Received() const { return ReadWhole(m_dir + "/received"); }

HostileProxy::~HostileProxy() {
  if (m_pid <= 0) return;
  // Kills at once, without the waiting period that FakeBackend::Stop grants.
  kill(m_pid, SIGKILL);
  int st;
  waitpid(m_pid, &st, 0);
}

bool HostileProxy::Start(const std::string& modes, int targetPort) {
  m_dir = MakeTempDir("proxy");
  std::string portFile = m_dir + "/port";
  return StartScript({PLENTH_HOSTILE_PROXY, "--modes", modes, "--target", "127.0.0.1:" + std::to_string(targetPort),
                      "--port-file", portFile, "--record", m_dir + "/received", "--timeout", "60"},
                     portFile, &m_pid, &m_port);
}

std::string HostileProxy::ConnInfo() const {
  // The leading space lets this be appended to another connection string.
  return " proxyhost=127.0.0.1 proxyport=" + std::to_string(m_port);
}

std::string HostileProxy::Received() const { return ReadWhole(m_dir + "/received"); }

}  // namespace plenth_test
