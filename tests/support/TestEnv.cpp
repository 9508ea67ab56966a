#include "TestEnv.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef PLENTH_PEERS_DIR
#error "PLENTH_PEERS_DIR must name tests/peers"
#endif

namespace plenth_test {
namespace {

std::string g_scratch;

std::string ShellQuote(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'') r += "'\\''";
    else r += c;
  }
  return r + "'";
}

}  // namespace

const std::string& ScratchDir() {
  if (g_scratch.empty()) {
    std::string root;
    if (const char* r = std::getenv("PLENTH_TEST_TMPROOT")) root = r;
    if (root.empty()) root = "/tmp";
    ::mkdir(root.c_str(), 0755);
    std::string templ = root + "/t.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed under " + root);
    g_scratch = buf.data();
  }
  return g_scratch;
}

std::string MakeTempDir(const std::string& prefix) {
  static std::atomic<int> counter{0};
  std::string d = ScratchDir() + "/" + prefix + std::to_string(counter++);
  ::mkdir(d.c_str(), 0755);
  return d;
}

int RunCommand(const std::string& cmd, std::string* out) {
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> buf;
  std::string text;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
  int st = ::pclose(p);
  if (out) *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

PgServer::~PgServer() { Stop(); }

bool PgServer::Start(const std::string& extraConf, const std::string& extraHba) {
  Stop();
  // The server runs as the postgres user, which must reach its folder: keep it
  // under the system's temporary folder, never below a private build tree.
  char templ[] = "/tmp/plenth-pg.XXXXXX";
  if (!::mkdtemp(templ)) {
    m_error = "mkdtemp failed in /tmp";
    return false;
  }
  m_dir = templ;
  std::string cmd = "PGPEER_EXTRA_CONF=" + ShellQuote(extraConf) +
                    " PGPEER_EXTRA_HBA=" + ShellQuote(extraHba) + " " +
                    ShellQuote(std::string(PLENTH_PEERS_DIR) + "/pgserver.sh") + " start " +
                    ShellQuote(m_dir + "/srv") + " 2>&1";
  std::string out;
  if (RunCommand(cmd, &out) != 0) {
    m_error = out;
    return false;
  }
  std::ifstream env(m_dir + "/srv/env");
  std::string line;
  while (std::getline(env, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    if (k == "PGPEER_PORT") m_port = std::atoi(v.c_str());
    else if (k == "PGPEER_HOST") m_host = v;
    else if (k == "PGPEER_SOCKDIR") m_sockDir = v;
    else if (k == "PGPEER_CERTS") m_certDir = v;
  }
  if (m_port == 0) {
    m_error = "no port in the peer's env file: " + out;
    return false;
  }
  return true;
}

void PgServer::Stop() {
  if (m_dir.empty()) return;
  RunCommand(ShellQuote(std::string(PLENTH_PEERS_DIR) + "/pgserver.sh") + " stop " +
             ShellQuote(m_dir + "/srv") + " >/dev/null 2>&1");
  if (!std::getenv("PLENTH_KEEP_TMP"))
    RunCommand("rm -rf " + ShellQuote(m_dir));
  m_dir.clear();
  m_port = 0;
}

int PgServer::Pid() const {
  std::ifstream f(m_dir + "/srv/data/postmaster.pid");
  int pid = 0;
  f >> pid;
  return pid;
}

int PgServer::Psql(const std::string& sql, std::string* out) const {
  std::string runas = ::getuid() == 0 ? "runuser -u postgres -- " : "";
  std::string cmd = runas + "psql -X -q -A -t -v ON_ERROR_STOP=1 -h " + ShellQuote(m_sockDir) +
                    " -p " + std::to_string(m_port) + " -U postgres -d postgres -c " +
                    ShellQuote(sql) + " 2>&1";
  return RunCommand(cmd, out);
}

std::string PgServer::ConnInfo(const std::string& user, const std::string& extra) const {
  std::string s = "host=" + m_host + " port=" + std::to_string(m_port) + " user=" + user +
                  " dbname=postgres";
  if (!extra.empty()) s += " " + extra;
  return s;
}

namespace {
PgServer* g_shared = nullptr;
}  // namespace

PgServer& SharedPgServer() {
  static PgServer* s = [] {
    auto* srv = new PgServer();
    if (!srv->Start()) ADD_FAILURE() << "PostgreSQL peer did not start:\n" << srv->Error();
    g_shared = srv;
    return srv;
  }();
  return *s;
}

namespace {

// Points every per-user and per-host location into the scratch folder and
// removes the folder (and stops the shared server) when the program ends.
class HermeticEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string& d = ScratchDir();
    std::string home = d + "/home", tmp = d + "/tmp", odbc = d + "/odbc";
    ::mkdir(home.c_str(), 0755);
    ::mkdir(tmp.c_str(), 0755);
    ::mkdir(odbc.c_str(), 0755);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("ODBCSYSINI", odbc.c_str(), 1);
    ::setenv("ODBCINI", (odbc + "/odbc.ini").c_str(), 1);
    ::setenv("TALVIKINI", (d + "/talvik.ini").c_str(), 1);
    for (const char* v : {"PGHOST", "PGPORT", "PGUSER", "PGPASSWORD", "PGDATABASE", "PGSERVICE",
                          "PGSERVICEFILE", "PGPASSFILE", "PGSSLMODE", "TR4CE", "STEP",
                          "TALVIK_APP_ANSI_ENCODING", "OPENSSLWRAPPER_LIB_NAME"})
      ::unsetenv(v);
  }
  void TearDown() override {
    if (g_shared) g_shared->Stop();
    if (!g_scratch.empty() && !std::getenv("PLENTH_KEEP_TMP"))
      RunCommand("rm -rf " + ShellQuote(g_scratch));
  }
};

}  // namespace
}  // namespace plenth_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new plenth_test::HermeticEnvironment);
  return RUN_ALL_TESTS();
}
