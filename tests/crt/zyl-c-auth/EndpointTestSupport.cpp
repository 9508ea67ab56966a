// Helpers of the network provider tests (see EndpointTestSupport.h).
#include "EndpointTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "QtlTlsTestSupport.h"
#include "zyl/common/allocator.h"
#include "zyl/io/tls_channel_handler.h"

namespace auth_test {

// Starts a scripted endpoint as a child process, collects its output, and turns the providers'
// callbacks into results a test can wait for. The child prints its port and process id first; a
// reader thread then stores each further line under a mutex, and the query methods work on copies
// of that list. Because lines arrive late, the checks poll before they judge. Fetched and
// ShutdownProbe record their values first and open a latch last. The remaining helpers write
// certificate chains and build client TLS contexts.
FakeProcess::~FakeProcess() {
  // The order matters: ending the child closes its output, which makes fgets return null and lets
  // the reader finish. Only then may pclose take the stream away and collect the child. The test
  // for a positive id avoids kill(0), which would signal the whole process group.
  if (pid_ > 0) kill(pid_, SIGTERM);
  if (reader_.joinable()) reader_.join();
  if (out_ != nullptr) pclose(out_);
}

uint16_t FakeProcess::Start(const std::string& script_and_args) {
  // The fake ends with this process even when a test crashes.
  static const bool have_setpriv = std::system("command -v setpriv >/dev/null 2>&1") == 0;
  // exec replaces the shell that popen starts, so the death signal is set on the fake itself and
  // pclose waits for the fake, not for a shell in between.
  const std::string command =
      std::string(have_setpriv ? "exec setpriv --pdeathsig TERM python3 " : "exec python3 ") + script_and_args;
  out_ = popen(command.c_str(), "r");
  if (out_ == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return 0;
  }
  int port = 0;
  // popen does not reveal a process id, so the fake reports its own. On failure no reader is
  // started, and the 0 returned is no usable port.
  if (fscanf(out_, "%d %d", &port, &pid_) != 2) {
    ADD_FAILURE() << "fake did not start: " << command;
    return 0;
  }
  port_ = static_cast<uint16_t>(port);
  // Started only after the fscanf above, so one thread at a time reads the stream.
  reader_ = std::thread([this] {
    char line[16384];
    while (fgets(line, sizeof(line), out_) != nullptr) {
      std::lock_guard<std::mutex> lock(mutex_);
      // fscanf leaves the newline after the process id unread. The first fgets therefore yields
      // just "\n", n is 0 and nothing is stored.
      const size_t n = strcspn(line, "\n");
      if (n > 0) lines_.emplace_back(line, n);
    }
  });
  return port_;
}

std::vector<std::string> FakeProcess::Lines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

int FakeProcess::Count(const std::string& line) {
  int n = 0;
  for (const std::string& l : Lines()) n += l == line;
  return n;
}

// Waits for at least n matches, then demands exactly n. With n = 1, a second identical line
// already logged makes it false, while a missing one costs the full polling time.
bool FakeProcess::Sees(const std::string& line, int n) {
  io_test::Eventually([&] { return Count(line) >= n; });
  return Count(line) == n;
}

bool FakeProcess::SeesStarting(const std::string& prefix, size_t n) {
  io_test::Eventually([&] { return Starting(prefix).size() >= n; });
  return Starting(prefix).size() == n;
}

std::vector<std::string> FakeProcess::Starting(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& l : Lines()) {
    if (l.compare(0, prefix.size(), prefix) == 0) found.push_back(l);
  }
  return found;
}

// Polls because the close line may come after the client is done. It also holds when no connection
// was made.
bool FakeProcess::AllClosed() {
  return io_test::Eventually([&] { return Count("open") == Count("close"); });
}

void Fetched::On(zyl_credentials* credentials, int error_code, void* user_data) {
  auto* f = static_cast<Fetched*>(user_data);
  f->error = error_code;
  if (credentials != nullptr) {
    f->has_credentials = true;
    auto str = [](zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); };
    f->access_key_id = str(zyl_credentials_get_access_key_id(credentials));
    f->secret_access_key = str(zyl_credentials_get_secret_access_key(credentials));
    f->session_token = str(zyl_credentials_get_session_token(credentials));
    f->expiration = zyl_credentials_get_expiration_timepoint_seconds(credentials);
  }
  // The fields are filled before the latch opens, so a test that returns from Wait can read them
  // without a lock.
  ++f->calls;
  f->done.CountDown();
}

// An ASSERT that fails here ends only this function, so callers still reach their own checks.
void Fetch(zyl_credentials_provider* provider, Fetched* out) {
  ASSERT_EQ(0, zyl_credentials_provider_get_credentials(provider, Fetched::On, out));
  ASSERT_TRUE(out->done.Wait());
  EXPECT_EQ(1, out->calls.load());
}

// Hands out the probe's own address, so the probe must stay in place until the callback has run.
zyl_credentials_provider_shutdown_options ShutdownProbe::Options() { return {ShutdownProbe::On, this}; }

void ShutdownProbe::On(void* user_data) {
  auto* probe = static_cast<ShutdownProbe*>(user_data);
  ++probe->calls;
  probe->gone.CountDown();
}

namespace {

// Chain files of this process, removed at its end.
struct ChainFiles {
  std::vector<std::string> paths;
  ~ChainFiles() {
    for (const std::string& p : paths) unlink(p.c_str());
  }
};

// Puts the leaf first and the intermediate after it, the order TLS expects in a chain file. The
// process id in the name keeps test processes running side by side from overwriting or deleting
// each other's files.
std::string WriteChain(const std::string& leaf) {
  static ChainFiles files;
  const std::string path =
      qtl_test::Pki() + "/../auth-" + leaf + "-chain-" + std::to_string(getpid()) + ".pem";
  // The unnamed stream is closed at the end of this statement, so the file is complete before its
  // path is handed out.
  std::ofstream(path) << qtl_test::ReadText(leaf + ".pem") << qtl_test::ReadText("inter.pem");
  files.paths.push_back(path);
  return path;
}

}  // namespace

std::string ServerChainPath() {
  // The static writes the file once per process, however often the path is asked for.
  static const std::string path = WriteChain("leaf");
  return path;
}

std::string ServerKeyPath() { return qtl_test::PkiPath("leaf.key"); }

std::string RootPath() { return qtl_test::PkiPath("root.pem"); }

std::string FakeScript() { return CREDS_ENDPOINT_FAKE; }

// The caller owns the returned context and must release it; null means that setting it up failed.
// The two flags are independent: one decides which servers the client accepts, the other whether
// it can identify itself.
zyl_tls_ctx* TestClientContext(bool trust_test_root, bool with_certificate) {
  static const std::string device_chain = WriteChain("leafec");
  zyl_tls_ctx_options options;
  if (with_certificate) {
    if (zyl_tls_ctx_options_init_client_mtls_from_path(&options, zyl_default_allocator(), device_chain.c_str(),
                                                       qtl_test::PkiPath("leafec.key").c_str()) != 0) {
      return nullptr;
    }
  } else {
    zyl_tls_ctx_options_init_default_client(&options, zyl_default_allocator());
  }
  if (trust_test_root &&
      zyl_tls_ctx_options_override_default_trust_store_from_path(&options, nullptr, RootPath().c_str()) != 0) {
    zyl_tls_ctx_options_clean_up(&options);
    return nullptr;
  }
  zyl_tls_ctx* ctx = zyl_tls_client_ctx_new(zyl_default_allocator(), &options);
  // The options are cleaned up whether or not the context was created, so both outcomes share one
  // exit.
  zyl_tls_ctx_options_clean_up(&options);
  return ctx;
}

}  // namespace auth_test
