// The wrapper's HTTP client connection over the TLS library itself against
// Python's HTTPS file server on loopback (TLS 1.3 and 1.2), with the
// certificates of tests/crt/qtl/make_pki.sh (openssl-made).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "IoTestSupport.h"
#include "QtlTlsTestSupport.h"
#include "Tinyproxy.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/http_function_table.h"
#include "zyl/common/error.h"
#include "zyl/common/thread.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/auth/Credentials.h"
#include "zyl/crt/http/HttpConnection.h"
#include "zyl/crt/io/Bootstrap.h"
#include "zyl/crt/io/EventLoopGroup.h"
#include "zyl/crt/io/HostResolver.h"
#include "zyl/crt/io/TlsOptions.h"
#include "zyl/io/tls_channel_handler.h"

using namespace Zyl::Crt;
using namespace Zyl::Crt::Http;
using qtl_test::PkiPath;

namespace {

// Long enough never to be reached unless something is lost; a failed
// handshake is reported only after the TLS library's blinding delay (10 to
// 30 seconds).
constexpr std::chrono::seconds kLost(120);

// Copies the bytes into an owned string, because the cursor merely points at memory that belongs
// to someone else. The length decides where the text ends, so no terminator is needed, and an
// empty cursor is answered before its pointer, which may be null, reaches the string constructor.
std::string Str(const ByteCursor& cursor) {
  return cursor.len == 0 ? std::string() : std::string(reinterpret_cast<const char*>(cursor.ptr), cursor.len);
}

// Probes with a plain TCP connect and closes at once, so the server sees a connection that ends
// before any handshake. The descriptor is closed on both outcomes, since this runs again and again
// while a server starts.
bool Listening(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

// https_file_server.py on a free port, killed and reaped on scope exit.
class HttpsServer {
 public:
  // Blocks until the server accepts a connection or three attempts are used up, so callers must
  // check listening() before they use port(). A fresh port is chosen for each attempt, because
  // another process can take the free one before python binds it.
  HttpsServer(const std::string& chain, const char* version, const std::string& folder) {
    for (int attempt = 0; attempt < 3 && !listening_; ++attempt) {
      port_ = io_test::FreePort();
      const std::string port = std::to_string(port_);
      const std::string key = PkiPath("leaf.key");
      // The array and the strings it points into are built before the fork, so that the child has
      // nothing left to allocate.
      const char* argv[] = {"python3", HTTPS_FILE_SERVER, port.c_str(), chain.c_str(), key.c_str(),
                            version,   folder.c_str(),    nullptr};
      // The child of this threaded process makes only async-signal-safe calls.
      const int null = open("/dev/null", O_RDWR);
      pid_ = fork();
      if (pid_ == 0) {
        // Asks the kernel to end the server when the thread that forked it goes away, so an
        // aborted test leaves no process behind on the port.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], const_cast<char* const*>(argv));
        // Reached only when execvp fails. _exit skips the exit handlers and the stdio flush of the
        // copied test process; the parent sees an early exit and tries the next port.
        _exit(127);
      }
      close(null);
      // Up once a probe connects; another port when it exits first.
      listening_ = io_test::Eventually([&] { return Exited() || Listening(port_); }) && !Exited();
    }
  }
  // A child that Exited has already reaped left pid_ at -1 and must be skipped here: kill with -1
  // would signal every process the user may signal, not one server.
  ~HttpsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool listening() const { return listening_; }
  uint16_t port() const { return port_; }

 private:
  // Reaps the child without blocking and remembers that as -1, so later calls answer from pid_ and
  // do not wait twice for one process. A failed fork also leaves -1 and therefore counts as
  // exited.
  bool Exited() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ < 0;
  }
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool listening_ = false;
};

// Outcome of one GET. Both numbers start at -1, so an exchange that did not complete differs from
// error 0 and from any HTTP status.
struct Exchange {
  int status = -1;
  int error = -1;
  std::string body;
};

class HttpsQtlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves handle_ null, which is how TearDown knows that there is nothing to take apart.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl not installed";
    // Writing to a socket whose peer has closed should come back as an error, not end the test
    // process by signal.
    signal(SIGPIPE, SIG_IGN);
    // The process id keeps test processes running side by side from overwriting each other's
    // chain. The leaf goes first and its issuer after it, the order in which a TLS server presents
    // them; a client that holds just the root needs the intermediate to link the two.
    chain_ = qtl_test::Pki() + "/../crt-cpp-leaf-chain-" + std::to_string(getpid()) + ".pem";
    std::ofstream(chain_) << qtl_test::ReadText("leaf.pem") << qtl_test::ReadText("inter.pem");
    docroot_ = io_test::TempDir();
    std::ofstream(docroot_ + "/page.html") << kPage;
    // Made before the group, resolver and bootstrap and deleted after them, so that all three live
    // within the handle's lifetime.
    handle_ = new ApiHandle();
    group_ = std::make_unique<Io::EventLoopGroup>(static_cast<uint16_t>(1));
    resolver_ = std::make_unique<Io::DefaultHostResolver>(*group_, 8, 30);
    bootstrap_ = std::make_unique<Io::ClientBootstrap>(*group_, *resolver_);
    // Makes the bootstrap's destructor wait for its shut-down callback, so TearDown does not move
    // on to the resolver and the group while a connection still holds the bootstrap.
    bootstrap_->EnableBlockingShutdown();
  }
  void TearDown() override {
    if (handle_ == nullptr) return;  // skipped
    // Reverse order of creation: the bootstrap was built on the resolver and the group, and the
    // resolver on the group.
    bootstrap_.reset();
    resolver_.reset();
    group_.reset();
    delete handle_;
    g_allocator = DefaultAllocator();
    unlink(chain_.c_str());
    unlink((docroot_ + "/page.html").c_str());
    // rmdir removes empty folders only, hence the unlink of the page before it.
    rmdir(docroot_.c_str());
  }

  // A client context that trusts the test root, or the system's store.
  Io::TlsConnectionOptions ClientTls(bool trustTestRoot) {
    auto contextOptions = Io::TlsContextOptions::InitDefaultClient();
    EXPECT_TRUE(contextOptions);
    if (trustTestRoot) {
      EXPECT_TRUE(contextOptions.OverrideDefaultTrustStore(nullptr, PkiPath("root.pem").c_str()));
    }
    Io::TlsContext context(contextOptions, Io::TlsMode::CLIENT);
    EXPECT_TRUE(context) << context.GetInitializationError();
    Io::TlsConnectionOptions tls = context.NewConnectionOptions();
    ByteCursor serverName = ByteCursorFromCString("localhost");
    EXPECT_TRUE(tls.SetServerName(serverName));
    // The options hold their own reference to the context, so the local context may end here.
    return tls;
  }

  // The callbacks capture the fixture and run on the event-loop thread. One call serves one
  // connection, because set-up and shut-down fulfil promises that accept a value once.
  HttpClientConnectionOptions Options(uint16_t port, Io::TlsConnectionOptions tls) {
    HttpClientConnectionOptions options;
    options.Bootstrap = bootstrap_.get();
    options.HostName = "127.0.0.1";
    options.Port = port;
    options.TlsOptions = std::move(tls);
    // The results are stored before the promise is fulfilled; that order is what lets the test
    // thread read setup_error_ and connection_ without a lock after its wait.
    options.OnConnectionSetupCallback = [this](const std::shared_ptr<HttpClientConnection>& connection, int error) {
      ++setups_;
      setup_error_ = error;
      connection_ = connection;
      setup_done_.set_value();
    };
    options.OnConnectionShutdownCallback = [this](HttpClientConnection&, int) {
      // Just the first report fulfils the promise, since a second set_value would throw on the
      // event-loop thread. The counter still rises, so a repeated report shows up as a failed
      // expectation in the test.
      if (++shutdowns_ == 1) shutdown_done_.set_value();
    };
    return options;
  }

  // Sends one GET over connection_ and blocks until its stream completes, so a second call reuses
  // the same connection. The callbacks fill the result on the event-loop thread, and the promise
  // orders those writes before the return.
  Exchange Get(const char* path) {
    Exchange out;
    HttpRequest request;
    request.SetMethod(ByteCursorFromCString("GET"));
    request.SetPath(ByteCursorFromCString(path));
    request.AddHeader(
        {ByteCursorFromCString("Host"), ByteCursorFromCString("localhost"), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE});
    std::promise<void> complete;
    HttpRequestOptions requestOptions;
    requestOptions.Request = &request;
    // Nothing to keep here: the status is read from the stream on completion.
    requestOptions.OnIncomingHeaders = [](HttpStream&, zyl_http_header_block, const HttpHeader*, size_t) {};
    // A body can arrive in several pieces, so each one is appended, and copied while the cursor is
    // still valid.
    requestOptions.OnIncomingBody = [&](HttpStream&, const ByteCursor& data) { out.body += Str(data); };
    requestOptions.OnStreamComplete = [&](HttpStream& stream, int error) {
      out.status = stream.GetResponseStatusCode();
      out.error = error;
      complete.set_value();
    };
    auto stream = connection_->NewClientStream(requestOptions);
    EXPECT_NE(nullptr, stream);
    // A new stream sends nothing until it is activated. Without a stream or an activation there is
    // no completion to wait for, so the untouched -1 values go back and the caller's checks fail.
    if (stream == nullptr || !stream->Activate()) return out;
    EXPECT_EQ(std::future_status::ready, complete.get_future().wait_for(kLost));
    return out;
  }

  // SetUp writes this to the served folder and the GET test compares the body with it byte by
  // byte, final newline included.
  static constexpr const char* kPage = "<p>served to the wrapper over qtl</p>\n";
  std::string chain_;
  std::string docroot_;
  ApiHandle* handle_ = nullptr;
  std::unique_ptr<Io::EventLoopGroup> group_;
  std::unique_ptr<Io::DefaultHostResolver> resolver_;
  std::unique_ptr<Io::ClientBootstrap> bootstrap_;
  std::shared_ptr<HttpClientConnection> connection_;
  // The counters are atomic because the event-loop thread raises them while the test thread may
  // read them. setup_error_ is a plain int and may be read only after the wait on setup_done_.
  std::atomic<int> setups_{0};
  std::atomic<int> shutdowns_{0};
  int setup_error_ = -1;
  std::promise<void> setup_done_;
  std::promise<void> shutdown_done_;
};

TEST_F(HttpsQtlTest, GetOverTls13AndTls12GivesStatusAndBodyAndCloseReportsShutdownOnce) {
  for (const char* version : {"1.3", "1.2"}) {
    SCOPED_TRACE(version);
    // A promise gives out one future and takes one value, so both are replaced for the second TLS
    // version. The counters restart as well, or the second pass would read 2 where 1 is expected.
    setup_done_ = std::promise<void>();
    shutdown_done_ = std::promise<void>();
    setups_ = 0;
    shutdowns_ = 0;
    // Scoped to the loop body: the server for 1.3 is killed and reaped before the one for 1.2
    // starts.
    HttpsServer server(chain_, version, docroot_);
    ASSERT_TRUE(server.listening());
    // True means no more than that the attempt has started; its outcome arrives through the set-up
    // callback, awaited next.
    ASSERT_TRUE(HttpClientConnection::CreateConnection(Options(server.port(), ClientTls(true)), nullptr));
    ASSERT_EQ(std::future_status::ready, setup_done_.get_future().wait_for(kLost));
    ASSERT_EQ(0, setup_error_) << zyl_error_name(setup_error_);
    ASSERT_NE(nullptr, connection_);
    EXPECT_EQ(ZYL_HTTP_VERSION_1_1, connection_->GetVersion());
    // Two exchanges on the one connection.
    Exchange page = Get("/page.html");
    EXPECT_EQ(0, page.error) << zyl_error_name(page.error);
    EXPECT_EQ(200, page.status);
    EXPECT_EQ(kPage, page.body);
    // A missing page is a complete HTTP exchange: the error stays 0 and the status alone carries
    // the 404.
    Exchange missing = Get("/none");
    EXPECT_EQ(0, missing.error);
    EXPECT_EQ(404, missing.status);
    connection_->Close();
    // Close starts the shut-down and the callback marks its end, so the state and the counts are
    // checked after this wait.
    ASSERT_EQ(std::future_status::ready, shutdown_done_.get_future().wait_for(kLost));
    EXPECT_FALSE(connection_->IsOpen());
    connection_.reset();
    EXPECT_EQ(1, setups_.load());
    EXPECT_EQ(1, shutdowns_.load());
  }
}

TEST_F(HttpsQtlTest, ServerOutsideTheTrustStoreFailsTheSetUp) {
  HttpsServer server(chain_, "1.3", docroot_);
  ASSERT_TRUE(server.listening());
  // The system's store does not hold the test root: the handshake fails, and
  // set-up reports it once the blinding delay is over.
  ASSERT_TRUE(HttpClientConnection::CreateConnection(Options(server.port(), ClientTls(false)), nullptr));
  ASSERT_EQ(std::future_status::ready, setup_done_.get_future().wait_for(kLost));
  // Only failure as such is required, not a particular code.
  EXPECT_NE(0, setup_error_);
  EXPECT_EQ(nullptr, connection_);
  // Whatever the runtime still had to report has been reported after this.
  bootstrap_.reset();
  resolver_.reset();
  group_.reset();
  // Waits for the runtime's managed threads to end, so a late callback would already be counted
  // when the checks below run. TearDown then resets pointers that are null, which does nothing.
  zyl_thread_join_all_managed();
  EXPECT_EQ(1, setups_.load());
  // No connection was ever handed out, so there is no shut-down to report.
  EXPECT_EQ(0, shutdowns_.load());
}

// creds_endpoint_fake.py as a device endpoint over TLS that wants a client
// certificate under the test root; reads its port and event lines.
class DeviceEndpoint {
 public:
  explicit DeviceEndpoint(const std::string& chain) {
    // With exec, python takes the place of the shell that popen starts, so pclose waits for the
    // endpoint itself.
    const std::string command = std::string("exec python3 " CREDS_ENDPOINT_FAKE " device --cert ") + chain +
                                " --key " + PkiPath("leaf.key") + " --client-ca " + PkiPath("root.pem");
    out_ = popen(command.c_str(), "r");
    int port = 0;
    // Blocks until the first output line, which must hold port and pid: "40123 877" gives port_
    // 40123 and pid_ 877. On anything else port_ stays 0, which the test checks.
    if (out_ != nullptr && fscanf(out_, "%d %d", &port, &pid_) == 2) port_ = static_cast<uint16_t>(port);
    // Started after the fscanf above, so the two do not compete for the first line.
    reader_ = std::thread([this] {
      char line[1024];
      while (out_ != nullptr && fgets(line, sizeof(line), out_) != nullptr) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Drops the newline. What fscanf left of the port line is read first; if that is a bare
        // newline, it becomes an empty entry that matches no non-empty prefix.
        lines_.emplace_back(line, strcspn(line, "\n"));
      }
    });
  }
  ~DeviceEndpoint() {
    // The order matters: the signal ends the process and with it the pipe, fgets then returns null
    // and the reader finishes, and only then may the stream be closed. Joining first would wait
    // for output that has no end.
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (reader_.joinable()) reader_.join();
    if (out_ != nullptr) pclose(out_);
  }
  uint16_t port() const { return port_; }
  // Waits until a line starting with prefix has arrived.
  bool Saw(const std::string& prefix) {
    // Polls, because the reader thread may store the line some time after the client has its
    // answer. A line shorter than the prefix compares unequal.
    return io_test::Eventually([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const std::string& l : lines_) {
        if (l.compare(0, prefix.size(), prefix) == 0) return true;
      }
      return false;
    });
  }

 private:
  FILE* out_ = nullptr;
  int pid_ = 0;
  uint16_t port_ = 0;
  // Stays empty until the constructor's body, when the mutex and the vector below already exist
  // for the thread to use.
  std::thread reader_;
  // Guards lines_, which the reader thread appends to while Saw walks it.
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(HttpsQtlTest, X509FactoryFetchesTheRoleAliasCredentialsWithTheClientCertificate) {
  DeviceEndpoint endpoint(chain_);
  ASSERT_NE(0, endpoint.port());
  // Sends the provider's calls to the local endpoint, although the configuration below names a
  // host without a port. The setting is process-wide, so the end of the test replaces it.
  ASSERT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_X509, ByteCursorFromCString("127.0.0.1"),
                                              endpoint.port()));
  // The device sends its certificate with the intermediate.
  const std::string deviceChain = qtl_test::Pki() + "/../crt-cpp-leafec-chain-" + std::to_string(getpid()) + ".pem";
  // The endpoint is given just the root as client authority, so it needs the intermediate to link
  // the device certificate to it.
  std::ofstream(deviceChain) << qtl_test::ReadText("leafec.pem") << qtl_test::ReadText("inter.pem");
  {
    auto contextOptions =
        Io::TlsContextOptions::InitClientWithMtls(deviceChain.c_str(), PkiPath("leafec.key").c_str());
    ASSERT_TRUE(contextOptions);
    ASSERT_TRUE(contextOptions.OverrideDefaultTrustStore(nullptr, PkiPath("root.pem").c_str()));
    Io::TlsContext context(contextOptions, Io::TlsMode::CLIENT);
    ASSERT_TRUE(context);
    Auth::CredentialsProviderX509Config config;
    config.Bootstrap = bootstrap_.get();
    config.TlsOptions = context.NewConnectionOptions();
    config.ThingName = "thing-1";
    config.RoleAlias = "r1";
    config.Endpoint = "localhost";
    // One request through a new provider: the error and the credentials.
    struct Got {
      int error = -1;
      std::string id;
      std::string token;
    };
    auto fetch = [](const Auth::CredentialsProviderX509Config& x509) {
      Got got;
      auto provider = Auth::CredentialsProvider::CreateCredentialsProviderX509(x509);
      EXPECT_NE(nullptr, provider);
      if (provider == nullptr) return got;
      std::promise<void> resolved;
      EXPECT_TRUE(provider->GetCredentials([&](std::shared_ptr<Auth::Credentials> credentials, int error) {
        got.error = error;
        // A failed fetch may pass no credentials, so the strings stay empty. The values are copied
        // inside the callback because the cursors point into the credentials object.
        if (credentials != nullptr && *credentials) {
          got.id = Str(credentials->GetAccessKeyId());
          got.token = Str(credentials->GetSessionToken());
        }
        resolved.set_value();
      }));
      EXPECT_EQ(std::future_status::ready, resolved.get_future().wait_for(kLost));
      return got;
    };
    Got direct = fetch(config);
    EXPECT_EQ(0, direct.error) << zyl_error_name(direct.error);
    EXPECT_EQ("FAKECONTAINERACCESS", direct.id);
    EXPECT_EQ("fakeSessionToken-endpoint-abcdef", direct.token);
    // The prefix covers path and header, so it proves that both the role alias and the thing name
    // reached the endpoint.
    EXPECT_TRUE(endpoint.Saw("GET /role-aliases/r1/credentials | x-vrzn-iot-thingname: thing-1 | "));

    // Through a tunnel of a proxy that wants basic auth: refused without the
    // names, answered with them.
    if (crt_cpp_test::Tinyproxy::Available()) {
      crt_cpp_test::Tinyproxy proxy(true);
      ASSERT_TRUE(proxy.ready());
      // Works on a copy, so the direct configuration stays free of a proxy for the checks further
      // down.
      Auth::CredentialsProviderX509Config viaProxy = config;
      viaProxy.ProxyOptions = Http::HttpClientConnectionProxyOptions();
      viaProxy.ProxyOptions->HostName = "127.0.0.1";
      viaProxy.ProxyOptions->Port = proxy.port();
      // In a tunnel the proxy passes bytes on and TLS runs between client and endpoint, so the
      // client certificate still reaches the endpoint.
      viaProxy.ProxyOptions->ProxyConnectionType = ZYL_HPCT_HTTP_TUNNEL;
      Got refused = fetch(viaProxy);
      EXPECT_EQ(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, refused.error) << zyl_error_name(refused.error);
      EXPECT_EQ("", refused.id);
      viaProxy.ProxyOptions->AuthType = Http::ProxyAuthenticationType::Basic;
      viaProxy.ProxyOptions->BasicAuthUsername = "user";
      viaProxy.ProxyOptions->BasicAuthPassword = "secret";
      Got tunnelled = fetch(viaProxy);
      EXPECT_EQ(0, tunnelled.error) << zyl_error_name(tunnelled.error);
      EXPECT_EQ("FAKECONTAINERACCESS", tunnelled.id);
    }

    // Without TLS options, a thing name or a role alias there is no provider.
    for (int missing = 0; missing < 3; ++missing) {
      SCOPED_TRACE(missing);
      // Starts from the complete configuration on each pass and takes one field away, so a refusal
      // can be put down to that field. It shows at creation, as a null provider, not later through
      // the callback.
      Auth::CredentialsProviderX509Config incomplete = config;
      if (missing == 0) incomplete.TlsOptions = Io::TlsConnectionOptions();
      if (missing == 1) incomplete.ThingName.clear();
      if (missing == 2) incomplete.RoleAlias.clear();
      EXPECT_EQ(nullptr, Auth::CredentialsProvider::CreateCredentialsProviderX509(incomplete));
    }
  }
  zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_X509, zyl_byte_cursor{}, 0);
  unlink(deviceChain.c_str());
}

}  // namespace
