#include "TestEnv.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

namespace {

const char kPgRoot[] = "/tmp";
const char kPgPrefix[] = "plenth-pg.";

// The start time of a process (clock ticks after boot), or "" when there is no
// such process or it is a zombie: with the pid it names one process for good.
std::string ProcessStartTime(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(f, stat)) return "";
  std::string::size_type paren = stat.rfind(')');
  if (paren == std::string::npos) return "";
  std::istringstream fields(stat.substr(paren + 1));
  std::string field, state;
  fields >> state;  // field 3
  if (state == "Z" || state == "X") return "";
  for (int i = 4; i <= 22 && (fields >> field); ++i) {
  }
  return field;
}

// "pid starttime" of this process, the mark of a peer folder's owner.
std::string OwnerMark() {
  const long pid = static_cast<long>(::getpid());
  return std::to_string(pid) + " " + ProcessStartTime(pid);
}

bool OwnerAlive(const std::string& mark) {
  std::istringstream in(mark);
  long pid = 0;
  std::string start;
  if (!(in >> pid >> start) || pid <= 0) return false;
  return ProcessStartTime(pid) == start;
}

// Whether the start script of the folder's server still runs: an owner that
// died while it ran leaves it working, and the folder is swept once it is done.
bool StarterRunning(const std::string& dir) {
  const std::string srv = dir + "/srv";
  // The script itself, or the shell that is about to run it.
  const std::string shellForm = "pgserver.sh' start " + ShellQuote(srv);
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool running = false;
  while (struct dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    std::ifstream f(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(f, arg, '\0');) args.push_back(arg);
    for (size_t i = 0; i < args.size() && !running; ++i)
      running = (i >= 1 && i + 1 < args.size() && args[i] == "start" && args[i + 1] == srv &&
                 args[i - 1].find("pgserver.sh") != std::string::npos) ||
                args[i].find(shellForm) != std::string::npos;
    if (running) break;
  }
  ::closedir(proc);
  return running;
}

void StopPeerFolder(const std::string& dir) {
  RunCommand(ShellQuote(std::string(PLENTH_PEERS_DIR) + "/pgserver.sh") + " stop " +
             ShellQuote(dir + "/srv") + " >/dev/null 2>&1");
}

}  // namespace

int StopOrphanedPgServers() {
  int stopped = 0;
  DIR* root = ::opendir(kPgRoot);
  if (!root) return 0;
  std::vector<std::string> candidates;
  while (struct dirent* e = ::readdir(root))
    if (std::strncmp(e->d_name, kPgPrefix, sizeof(kPgPrefix) - 1) == 0)
      candidates.push_back(std::string(kPgRoot) + "/" + e->d_name);
  ::closedir(root);
  for (const std::string& dir : candidates) {
    // Only folders this fixture made (they hold its owner file) and this user owns.
    const std::string ownerFile = dir + "/owner";
    int fd = ::open(ownerFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // The lock keeps two sweeping processes off one folder.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode) ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    char buf[128];
    ssize_t n = ::read(fd, buf, sizeof(buf) - 1);
    std::string mark(buf, n > 0 ? static_cast<size_t>(n) : 0);
    if (!OwnerAlive(mark) && ::access(ownerFile.c_str(), F_OK) == 0 && !StarterRunning(dir)) {
      StopPeerFolder(dir);
      RunCommand("rm -rf " + ShellQuote(dir));
      ++stopped;
    }
    ::close(fd);
  }
  return stopped;
}

PgServer::~PgServer() { Stop(); }

bool PgServer::Start(const std::string& extraConf, const std::string& extraHba) {
  Stop();
  // Servers of test processes that ended without stopping them.
  StopOrphanedPgServers();
  // The server runs as the postgres user, which must reach its folder: keep it
  // under the system's temporary folder, never below a private build tree.
  std::string templ = std::string(kPgRoot) + "/" + kPgPrefix + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) {
    m_error = "mkdtemp failed in /tmp";
    return false;
  }
  m_dir = buf.data();
  {
    // Renamed into place whole, so that a sweep never reads a half-written mark.
    std::ofstream owner(m_dir + "/owner.new");
    owner << OwnerMark() << "\n";
  }
  ::rename((m_dir + "/owner.new").c_str(), (m_dir + "/owner").c_str());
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
  StopPeerFolder(m_dir);
  if (!std::getenv("PLENTH_KEEP_TMP"))
    RunCommand("rm -rf " + ShellQuote(m_dir));
  else
    ::unlink((m_dir + "/owner").c_str());  // kept for reading, no longer swept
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
    // The cloud SDK never asks an instance metadata service off the machine;
    // its tests point it at their fakes.
    ::setenv("ZYL_NODEX_METADATA_DISABLED", "true", 1);
    for (const char* v : {"ZYL_NODEX_METADATA_SERVICE_ENDPOINT", "ZYL_NODEX_METADATA_SERVICE_ENDPOINT_MODE",
                          "ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", "ZYL_CONTAINER_CREDENTIALS_FULL_URI",
                          "ZYL_DEFAULT_REGION", "ZYL_REGION", "ZYL_RETRY_MODE", "ZYL_MAX_ATTEMPTS"})
      ::unsetenv(v);
  }
  void TearDown() override {
    if (g_shared) g_shared->Stop();
    StopOrphanedPgServers();
    if (!g_scratch.empty() && !std::getenv("PLENTH_KEEP_TMP"))
      RunCommand("rm -rf " + ShellQuote(g_scratch));
  }
};

}  // namespace
}  // namespace plenth_test

int main(int argc, char** argv) {
  // The machine's system-wide settings differ between machines: this program and
  // every peer it starts (openssl, gnutls, curl, Python's ssl, PostgreSQL) run under
  // the tests' own TLS policy files, locale and time zone instead. A case that
  // depends on another value sets it itself. Kept in step with cmake/TestHelpers.cmake.
  ::setenv("OPENSSL_CONF", PLENTH_PEERS_DIR "/tls-policy/openssl.cnf", 1);
  ::setenv("GNUTLS_SYSTEM_PRIORITY_FILE", PLENTH_PEERS_DIR "/tls-policy/gnutls.config", 1);
  ::setenv("LANG", "C.UTF-8", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::unsetenv("LANGUAGE");
  ::setenv("TZ", "UTC", 1);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new plenth_test::HermeticEnvironment);
  return RUN_ALL_TESTS();
}
