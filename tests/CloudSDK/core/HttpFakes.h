// The peers of the curl client tests: certificates made with the openssl
// command, the Python service fake of tests/peers/cloud and tinyproxy.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestEnv.h"
#include "TestFiles.h"
#include "core/json/JsonSerializer.h"

namespace sdk_test {

struct Certs {
  std::string dir;
  std::string ca;       // signs the server certificate
  std::string caDir;    // ca, hashed for CURLOPT_CAPATH
  std::string otherCa;  // trusts nothing the fakes show
  std::string cert;     // localhost, 127.0.0.1 and 127.0.0.2
  std::string key;
  bool ok = false;
};

inline const Certs& TestCerts() {
  static Certs certs = [] {
    Certs c;
    c.dir = plenth_test::MakeTempDir("certs");
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string cmd =
        "cd " + c.dir + " && openssl req -x509" + ec + "-keyout ca.key -out ca.pem -days 2 -subj /CN=plenth-test-ca" +
        " && openssl req -x509" + ec + "-keyout other.key -out other.pem -days 2 -subj /CN=plenth-other-ca" +
        " && openssl req" + ec + "-keyout srv.key -out srv.csr -subj /CN=localhost" +
        " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:127.0.0.2\\n' > srv.ext" +
        " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2" +
        " -extfile srv.ext && mkdir capath && cp ca.pem capath/ && openssl rehash capath";
    std::string out;
    c.ok = plenth_test::RunCommand(cmd + " >/dev/null 2>&1", &out) == 0;
    c.ca = c.dir + "/ca.pem";
    c.caDir = c.dir + "/capath";
    c.otherCa = c.dir + "/other.pem";
    c.cert = c.dir + "/srv.pem";
    c.key = c.dir + "/srv.key";
    return c;
  }();
  return certs;
}

// A child process ended (SIGTERM, then reaped) when the object goes.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }
  bool Spawn(const std::string& cmd) {
    m_pid = fork();
    if (m_pid == 0) {
      execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return m_pid > 0;
  }
  bool Alive() {
    if (m_pid <= 0) return false;
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = -1;
    return m_pid > 0;
  }
  void Stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
  }

 private:
  pid_t m_pid = -1;
};

// Waits as long as the child lives for a file to appear.
inline bool WaitForFile(Child& child, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    if (access(path.c_str(), F_OK) == 0) return true;
    if (!child.Alive()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct Recorded {
  std::string method;
  std::string path;
  std::string headers;  // "Name: value\r\n" lines as they arrived
  std::string body;
};

class ServiceFake {
 public:
  // host 127.0.0.1 or 127.0.0.2; tls with the test certificate; silent
  // accepts and never answers; scripted reads the routes SetScript writes.
  bool Start(const std::string& host, bool tls, bool silent = false, bool scripted = false) {
    m_host = host;
    m_tls = tls;
    m_dir = plenth_test::MakeTempDir("fake");
    m_record = m_dir + "/record.jsonl";
    std::string cmd = "python3 " PLENTH_PEERS_DIR "/cloud/https_fake.py --host " + host + " --port-file " + m_dir +
                      "/port --record " + m_record;
    if (scripted) cmd += " --script " + m_dir + "/script.json";
    if (tls) cmd += " --cert " + TestCerts().cert + " --key " + TestCerts().key;
    if (silent) cmd += " --silent";
    if (!m_child.Spawn(cmd) || !WaitForFile(m_child, m_dir + "/port")) return false;
    m_port = std::stoi(ReadFile(m_dir + "/port"));
    return true;
  }
  int Port() const { return m_port; }
  std::string Url(const std::string& path, const std::string& host = "") const {
    return std::string(m_tls ? "https" : "http") + "://" + (host.empty() ? m_host : host) + ":" +
           std::to_string(m_port) + path;
  }
  // Replaces the route table (JSON text, see https_fake.py) in one step.
  void SetScript(const std::string& json) const {
    WriteFile(m_dir + "/script.tmp", json);
    std::rename((m_dir + "/script.tmp").c_str(), (m_dir + "/script.json").c_str());
  }
  // Forgets the requests recorded so far.
  void ClearRecords() const { WriteFile(m_record, ""); }
  std::vector<Recorded> Records() const {
    std::vector<Recorded> out;
    std::istringstream lines(ReadFile(m_record));
    std::string line;
    while (std::getline(lines, line)) {
      Zyl::Utils::Json::JsonValue v(line);
      Zyl::Utils::Json::JsonView view = v.View();
      out.push_back({view.GetString("method"), view.GetString("path"), view.GetString("headers"),
                     view.GetString("body")});
    }
    return out;
  }

 private:
  Child m_child;
  std::string m_host;
  std::string m_dir;
  std::string m_record;
  bool m_tls = false;
  int m_port = 0;
};

// Whether a "Name: value" line arrived, the name without regard to case.
inline bool HasHeaderLine(const std::string& headers, const std::string& line) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower("\r\n" + headers).find(lower("\r\n" + line + "\r\n")) != std::string::npos;
}

inline bool HasHeaderName(const std::string& headers, const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower("\r\n" + headers).find(lower("\r\n" + name + ":")) != std::string::npos;
}

}  // namespace sdk_test
