// Connections through HTTP proxies: tinyproxy on loopback in front of
// Python's http.server, a recording proxy that shows the request lines it
// gets, and a scripted proxy that replays 407 sequences. The environment's
// proxy choice is read through a replaced channel opener.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestSupport.h"
#include "QtlDouble.h"
#include "SocketTestSupport.h"
#include "zyl/common/string.h"
#include "zyl/http/connection_manager.h"
#include "zyl/http/private/connection_impl.h"
#include "zyl/http/proxy.h"
#include "zyl/http/proxy_strategy.h"
#include "zyl/io/channel_bootstrap.h"
#include "zyl/io/tls_channel_handler.h"

using io_test::Eventually;
using io_test::Latch;

namespace {

// A Python peer: the first line holds its port and pid, later lines are kept.
class Peer {
 public:
  explicit Peer(const std::string& command) {
    file_ = popen(("exec python3 " + command).c_str(), "r");
    if (file_ == nullptr || fscanf(file_, "%d %d", &port_, &pid_) != 2) return;
    reader_ = std::thread([this] {
      char line[1024];
      while (fgets(line, sizeof(line), file_) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty()) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(text);
      }
    });
  }
  ~Peer() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (reader_.joinable()) reader_.join();
    if (file_ != nullptr) pclose(file_);
  }
  uint16_t port() const { return static_cast<uint16_t>(port_); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  FILE* file_ = nullptr;
  int port_ = 0;
  int pid_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

bool Connectable(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

// tinyproxy in the foreground with a config in a fresh folder.
class Tinyproxy {
 public:
  static bool Available() { return access("/usr/sbin/tinyproxy", X_OK) == 0 || access("/usr/bin/tinyproxy", X_OK) == 0; }
  Tinyproxy(uint16_t port, bool basic_auth) : port_(port) {
    char dir[] = "/tmp/zyl-tinyproxy-XXXXXX";
    dir_ = mkdtemp(dir);
    const std::string conf = dir_ + "/tinyproxy.conf";
    FILE* f = fopen(conf.c_str(), "w");
    fprintf(f, "Port %u\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\nLogLevel Critical\n",
            static_cast<unsigned>(port));
    if (basic_auth) fprintf(f, "BasicAuth user secret\n");
    fclose(f);
    pid_ = fork();
    if (pid_ == 0) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execlp("tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ready_ = Eventually([this] { return io_test::Exited(&pid_) || Connectable(port_); }) && !io_test::Exited(&pid_);
  }
  ~Tinyproxy() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    unlink((dir_ + "/tinyproxy.conf").c_str());
    rmdir(dir_.c_str());
  }
  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }

 private:
  uint16_t port_;
  std::string dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

struct Response {
  int status = 0;
  std::string body;
  int error = -1;
  Latch done;
};

class ProxyTest : public http_test::RuntimeTest {
 protected:
  void TearDown() override {
    Disconnect();
    zyl_http_connection_set_system_vtable(nullptr);
    http_test::RuntimeTest::TearDown();
  }

  zyl_http_client_connection_options Options(uint16_t port) {
    zyl_http_client_connection_options options = {};
    options.self_size = sizeof(options);
    options.allocator = zyl_default_allocator();
    options.bootstrap = client_bootstrap_;
    options.host_name = zyl_byte_cursor_from_c_str("127.0.0.1");
    options.port = port;
    options.socket_options = &socket_options_;
    options.user_data = this;
    options.on_setup = [](zyl_http_connection* connection, int error, void* ud) {
      auto* t = static_cast<ProxyTest*>(ud);
      t->connection_ = connection;
      t->setup_error_ = error;
      ++t->setups_;
      t->setup_->CountDown();
    };
    options.on_shutdown = [](zyl_http_connection*, int, void* ud) {
      auto* t = static_cast<ProxyTest*>(ud);
      ++t->shutdowns_;
      t->shutdown_->CountDown();
    };
    return options;
  }

  // Connects and waits for on_setup; the error it reported.
  int Connect(const zyl_http_client_connection_options& options) {
    EXPECT_EQ(0, zyl_http_client_connect(&options));
    EXPECT_TRUE(setup_->Wait());
    return setup_error_;
  }

  void Disconnect() {
    if (connection_ == nullptr) return;
    zyl_http_connection_release(connection_);
    connection_ = nullptr;
    EXPECT_TRUE(shutdown_->Wait());
  }

  std::unique_ptr<Response> Request(const char* method, const char* path, const char* host = "127.0.0.1") {
    std::unique_ptr<Response> response(new Response());
    zyl_http_message* request = zyl_http_message_new_request(zyl_default_allocator());
    zyl_http_message_set_request_method(request, zyl_byte_cursor_from_c_str(method));
    zyl_http_message_set_request_path(request, zyl_byte_cursor_from_c_str(path));
    zyl_http_header header = {zyl_byte_cursor_from_c_str("Host"), zyl_byte_cursor_from_c_str(host),
                              ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
    zyl_http_message_add_header(request, header);
    zyl_http_make_request_options options = {};
    options.self_size = sizeof(options);
    options.request = request;
    options.user_data = response.get();
    options.on_response_header_block_done = [](zyl_http_stream* s, zyl_http_header_block, void* ud) {
      zyl_http_stream_get_incoming_response_status(s, &static_cast<Response*>(ud)->status);
      return 0;
    };
    options.on_response_body = [](zyl_http_stream*, const zyl_byte_cursor* data, void* ud) {
      static_cast<Response*>(ud)->body.append(reinterpret_cast<const char*>(data->ptr), data->len);
      return 0;
    };
    options.on_complete = [](zyl_http_stream*, int error, void* ud) {
      static_cast<Response*>(ud)->error = error;
      static_cast<Response*>(ud)->done.CountDown();
    };
    zyl_http_stream* stream = zyl_http_connection_make_request(connection_, &options);
    EXPECT_NE(nullptr, stream);
    if (stream != nullptr) {
      EXPECT_EQ(0, zyl_http_stream_activate(stream));
      EXPECT_TRUE(response->done.Wait());
      zyl_http_stream_release(stream);
    }
    zyl_http_message_release(request);
    return response;
  }

  zyl_http_connection* connection_ = nullptr;
  std::atomic<int> setup_error_{-1};
  std::atomic<int> setups_{0};
  std::atomic<int> shutdowns_{0};
  std::unique_ptr<Latch> setup_{new Latch(1)};
  std::unique_ptr<Latch> shutdown_{new Latch(1)};
};

#define REQUIRE_TINYPROXY()                                                              \
  if (!Tinyproxy::Available()) {                                                         \
    GTEST_SKIP() << "tinyproxy is not installed (Debian package tinyproxy, scripts/deps.sh)"; \
  }

zyl_http_proxy_options ProxyAt(zyl_http_proxy_connection_type type, uint16_t port) {
  zyl_http_proxy_options proxy = {};
  proxy.connection_type = type;
  proxy.host = zyl_byte_cursor_from_c_str("127.0.0.1");
  proxy.port = port;
  return proxy;
}

TEST_F(ProxyTest, ForwardedGetAndTunnelThroughTinyproxy) {
  REQUIRE_TINYPROXY();
  Peer origin(POOL_ORIGIN_SERVER);
  Tinyproxy tinyproxy(FreePort(), false);
  ASSERT_TRUE(tinyproxy.ready());
  for (zyl_http_proxy_connection_type type : {ZYL_HPCT_HTTP_FORWARD, ZYL_HPCT_HTTP_TUNNEL, ZYL_HPCT_HTTP_LEGACY}) {
    SCOPED_TRACE(type);
    zyl_http_proxy_options proxy = ProxyAt(type, tinyproxy.port());
    zyl_http_client_connection_options options = Options(origin.port());
    options.proxy_options = &proxy;
    setup_.reset(new Latch(1));
    shutdown_.reset(new Latch(1));
    ASSERT_EQ(0, Connect(options));
    ASSERT_NE(nullptr, connection_);
    std::unique_ptr<Response> r = Request("GET", "/");
    EXPECT_EQ(0, r->error);
    EXPECT_EQ(200, r->status);
    EXPECT_EQ("ok", r->body);
    if (type == ZYL_HPCT_HTTP_TUNNEL) {
      // The tunnel carries the next one too (tinyproxy closes forwarded
      // connections after each answer).
      r = Request("GET", "/");
      EXPECT_EQ("ok", r->body);
    }
    Disconnect();
  }
  EXPECT_EQ(3, setups_.load());
  EXPECT_EQ(3, shutdowns_.load());
}

TEST_F(ProxyTest, TinyproxyBasicAuth) {
  REQUIRE_TINYPROXY();
  Peer origin(POOL_ORIGIN_SERVER);
  Tinyproxy tinyproxy(FreePort(), true);
  ASSERT_TRUE(tinyproxy.ready());
  logger_.reset(new http_test::CapturingLogger());
  zyl_http_proxy_options proxy = ProxyAt(ZYL_HPCT_HTTP_TUNNEL, tinyproxy.port());
  zyl_http_client_connection_options options = Options(origin.port());
  options.proxy_options = &proxy;
  // Without credentials: 407, and the attempt fails.
  EXPECT_EQ(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, Connect(options));
  EXPECT_EQ(nullptr, connection_);
  EXPECT_TRUE(logger_->Has("Proxy CONNECT request failed with status code 407"));
  EXPECT_EQ(0, shutdowns_.load());

  setup_.reset(new Latch(1));
  proxy.auth_type = ZYL_HPAT_BASIC;
  proxy.auth_username = zyl_byte_cursor_from_c_str("user");
  proxy.auth_password = zyl_byte_cursor_from_c_str("secret");
  ASSERT_EQ(0, Connect(options));
  std::unique_ptr<Response> r = Request("GET", "/");
  EXPECT_EQ(200, r->status);
  EXPECT_EQ("ok", r->body);
  Disconnect();
  EXPECT_FALSE(logger_->Has("secret"));
  EXPECT_FALSE(logger_->Has("dXNlcjpzZWNyZXQ"));  // base64 of user:secret
}

TEST_F(ProxyTest, RecordingProxySeesAbsoluteUris) {
  Peer proxy_peer(std::string(PROXY_PEER) + " record");
  struct Case {
    const char* host;
    uint16_t port;
    const char* method;
    const char* path;
    const char* line;
  } cases[] = {
      {"h", 8080, "GET", "/a?b=1", "GET http://h:8080/a?b=1 HTTP/1.1"},
      {"h", 0, "GET", "/a?b=1", "GET http://h/a?b=1 HTTP/1.1"},
      {"h", 8080, "OPTIONS", "*", "OPTIONS http://h:8080 HTTP/1.1"},
      {"h", 8080, "options", "*", "options http://h:8080 HTTP/1.1"},
      {"h", 8080, "GET", "/", "GET http://h:8080/ HTTP/1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    zyl_http_proxy_options proxy = ProxyAt(ZYL_HPCT_HTTP_FORWARD, proxy_peer.port());
    zyl_http_client_connection_options options = Options(c.port);
    options.host_name = zyl_byte_cursor_from_c_str(c.host);
    options.proxy_options = &proxy;
    setup_.reset(new Latch(1));
    shutdown_.reset(new Latch(1));
    ASSERT_EQ(0, Connect(options));
    std::unique_ptr<Response> r = Request(c.method, c.path, c.host);
    EXPECT_EQ(200, r->status);
    EXPECT_EQ(c.line, r->body);
    Disconnect();
  }
}

// The environment's proxy, seen through the channel opener: which host and
// port a connect asks for.
struct OpenerRecord {
  static std::string host;
  static uint16_t port;
  static int Open(zyl_socket_channel_bootstrap_options* options) {
    host = options->host_name;
    port = options->port;
    return zyl_raise_error(ZYL_ERROR_UNKNOWN);
  }
};
std::string OpenerRecord::host;
uint16_t OpenerRecord::port = 0;

TEST_F(ProxyTest, EnvironmentChoosesTheProxyByScheme) {
  static const zyl_http_connection_system_vtable kOpener = {OpenerRecord::Open};
  zyl_http_connection_set_system_vtable(&kOpener);
  const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"};
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> env;
    bool tls;
    uint16_t expected_port;
  } cases[] = {
      {"only HTTP_PROXY, TLS to the origin: direct", {{"HTTP_PROXY", "http://127.0.0.1:3001"}}, true, 443},
      {"HTTP_PROXY, plain origin", {{"HTTP_PROXY", "http://127.0.0.1:3001"}}, false, 3001},
      {"http_proxy before HTTP_PROXY",
       {{"http_proxy", "http://127.0.0.1:3002"}, {"HTTP_PROXY", "http://127.0.0.1:3001"}},
       false,
       3002},
      {"HTTPS_PROXY with TLS", {{"HTTPS_PROXY", "http://127.0.0.1:3003"}}, true, 3003},
      {"https_proxy before HTTPS_PROXY",
       {{"https_proxy", "http://127.0.0.1:3004"}, {"HTTPS_PROXY", "http://127.0.0.1:3003"}},
       true,
       3004},
      {"nothing set", {}, false, 443},
  };
  zyl_tls_connection_options tls = {};
  zyl_proxy_env_var_settings settings = {ZYL_HPEV_ENABLE, ZYL_HPCT_HTTP_LEGACY, nullptr};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* n : names) unsetenv(n);
    for (const auto& e : c.env) setenv(e.first, e.second, 1);
    zyl_http_client_connection_options options = Options(443);
    options.tls_options = c.tls ? &tls : nullptr;
    options.proxy_ev_settings = &settings;
    OpenerRecord::port = 0;
    EXPECT_EQ(-1, zyl_http_client_connect(&options));
    EXPECT_EQ(c.expected_port, OpenerRecord::port);
    EXPECT_EQ("127.0.0.1", OpenerRecord::host);
  }
  for (const char* n : names) unsetenv(n);
  // A forward type with TLS to the origin is refused.
  setenv("HTTPS_PROXY", "http://127.0.0.1:3003", 1);
  settings.connection_type = ZYL_HPCT_HTTP_FORWARD;
  zyl_http_client_connection_options options = Options(443);
  options.tls_options = &tls;
  options.proxy_ev_settings = &settings;
  EXPECT_EQ(-1, zyl_http_client_connect(&options));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  unsetenv("HTTPS_PROXY");
}

// An https proxy from the environment gets a default TLS context whose peer
// check only a set, non-false ZYL_PROXY_NO_VERIFY_PEER turns off.
TEST_F(ProxyTest, NoVerifyPeerFollowsTheSecurityFlagRule) {
  static const zyl_http_connection_system_vtable kOpener = {OpenerRecord::Open};
  zyl_http_connection_set_system_vtable(&kOpener);
  setenv("http_proxy", "https://127.0.0.1:3005", 1);
  struct Case {
    const char* value;  // null: unset
    bool check_off;
  } cases[] = {{nullptr, false}, {"", false},   {"0", false},    {"false", false}, {"No", false},
               {"off", false},   {"1", true},   {"yes", true},   {"anything", true}};
  zyl_proxy_env_var_settings settings = {ZYL_HPEV_ENABLE, ZYL_HPCT_HTTP_LEGACY, nullptr};
  logger_.reset(new http_test::CapturingLogger());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    if (c.value != nullptr) {
      setenv("ZYL_PROXY_NO_VERIFY_PEER", c.value, 1);
    } else {
      unsetenv("ZYL_PROXY_NO_VERIFY_PEER");
    }
    qtl_double::Reset();
    zyl_http_client_connection_options options = Options(80);
    options.proxy_ev_settings = &settings;
    OpenerRecord::port = 0;
    EXPECT_EQ(-1, zyl_http_client_connect(&options));
    EXPECT_EQ(3005, OpenerRecord::port);
    EXPECT_EQ(c.check_off, qtl_double::LastConfig().x509_disabled);
  }
  EXPECT_TRUE(logger_->Has("ZYL_PROXY_NO_VERIFY_PEER is set"));
  unsetenv("ZYL_PROXY_NO_VERIFY_PEER");
  unsetenv("http_proxy");
}

TEST_F(ProxyTest, OptionsValidation) {
  zyl_tls_connection_options tls = {};
  zyl_http_proxy_options forward = ProxyAt(ZYL_HPCT_HTTP_FORWARD, 1);
  zyl_http_client_connection_options options = Options(443);
  EXPECT_EQ(-1, zyl_http_options_validate_proxy_configuration(&options));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  options.proxy_options = &forward;
  EXPECT_EQ(0, zyl_http_options_validate_proxy_configuration(&options));
  options.tls_options = &tls;
  EXPECT_EQ(-1, zyl_http_options_validate_proxy_configuration(&options));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  zyl_http_proxy_options tunnel = ProxyAt(ZYL_HPCT_HTTP_TUNNEL, 1);
  tunnel.proxy_strategy = zyl_http_proxy_strategy_new_forwarding_identity(zyl_default_allocator());
  options.proxy_options = &tunnel;
  EXPECT_EQ(-1, zyl_http_options_validate_proxy_configuration(&options));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  zyl_http_proxy_strategy_release(tunnel.proxy_strategy);

  // Raw channels need a tunnel and TLS to the origin.
  logger_.reset(new http_test::CapturingLogger());
  zyl_socket_channel_bootstrap_options channel = {};
  channel.bootstrap = client_bootstrap_;
  channel.host_name = "127.0.0.1";
  channel.port = 443;
  channel.socket_options = &socket_options_;
  EXPECT_EQ(-1, zyl_http_proxy_new_socket_channel(&channel, &forward));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  EXPECT_TRUE(logger_->Has("requires a tunneling proxy configuration"));
  EXPECT_EQ(-1, zyl_http_proxy_new_socket_channel(&channel, &tunnel));
  EXPECT_TRUE(logger_->Has("requires tls to the endpoint"));

  // Legacy configs from proxy options are refused; the tunnelling one is not.
  zyl_http_proxy_options legacy = ProxyAt(ZYL_HPCT_HTTP_LEGACY, 1);
  EXPECT_EQ(nullptr, zyl_http_proxy_config_new_from_proxy_options(zyl_default_allocator(), &legacy));
  zyl_http_proxy_config* config = zyl_http_proxy_config_new_tunneling_from_proxy_options(zyl_default_allocator(), &legacy);
  ASSERT_NE(nullptr, config);
  EXPECT_EQ(ZYL_HPCT_HTTP_TUNNEL, config->connection_type);
  EXPECT_EQ(ZYL_HPCT_HTTP_TUNNEL, config->proxy_strategy->proxy_connection_type);
  zyl_http_proxy_config* clone = zyl_http_proxy_config_new_clone(zyl_default_allocator(), config);
  ASSERT_NE(nullptr, clone);
  EXPECT_EQ(1u, clone->port);
  zyl_http_proxy_config_destroy(clone);
  zyl_http_proxy_config_destroy(config);
}

// The adaptive strategy against the scripted proxy.
zyl_string* KerberosToken(void*, int* error) {
  *error = 0;
  return zyl_string_new_from_c_str(zyl_default_allocator(), "kerberos-token");
}
zyl_string* NtlmCredential(void*, int* error) {
  *error = 0;
  return zyl_string_new_from_c_str(zyl_default_allocator(), "credential-token");
}
zyl_string* NtlmResponse(void*, const zyl_byte_cursor* challenge, int* error) {
  *error = 0;
  std::string text = "response-to-" + std::string(reinterpret_cast<const char*>(challenge->ptr), challenge->len);
  return zyl_string_new_from_c_str(zyl_default_allocator(), text.c_str());
}

TEST_F(ProxyTest, AdaptiveStrategyWalksThrough407s) {
  Peer proxy_peer(std::string(PROXY_PEER) + " adaptive");
  zyl_http_proxy_strategy_tunneling_kerberos_options kerberos = {KerberosToken, nullptr};
  zyl_http_proxy_strategy_tunneling_ntlm_options ntlm = {NtlmCredential, NtlmResponse, nullptr};
  zyl_http_proxy_strategy_tunneling_adaptive_options adaptive = {&kerberos, &ntlm};
  zyl_http_proxy_strategy* strategy = zyl_http_proxy_strategy_new_tunneling_adaptive(zyl_default_allocator(), &adaptive);
  ASSERT_NE(nullptr, strategy);
  zyl_http_proxy_options proxy = ProxyAt(ZYL_HPCT_HTTP_TUNNEL, proxy_peer.port());
  proxy.proxy_strategy = strategy;
  zyl_http_client_connection_options options = Options(8443);
  options.host_name = zyl_byte_cursor_from_c_str("origin.test");
  options.proxy_options = &proxy;
  ASSERT_EQ(0, Connect(options));
  zyl_http_proxy_strategy_release(strategy);
  ASSERT_NE(nullptr, connection_);
  std::unique_ptr<Response> r = Request("GET", "/");
  EXPECT_EQ(200, r->status);
  EXPECT_EQ("tunnel", r->body);
  EXPECT_EQ(1, setups_.load());
  const std::vector<std::string> expected = {
      "REQ 1 CONNECT origin.test:8443 HTTP/1.1 | ",
      "REQ 2 CONNECT origin.test:8443 HTTP/1.1 | Negotiate kerberos-token",
      "REQ 3 CONNECT origin.test:8443 HTTP/1.1 | NTLM credential-token",
      "REQ 3 CONNECT origin.test:8443 HTTP/1.1 | NTLM response-to-NTLM challenge-3",
      "REQ 3 GET / HTTP/1.1 | ",
  };
  EXPECT_TRUE(Eventually([&] { return proxy_peer.Lines().size() >= expected.size(); }));
  EXPECT_EQ(expected, proxy_peer.Lines());
  Disconnect();
  EXPECT_EQ(1, shutdowns_.load());
}

TEST_F(ProxyTest, RefusedConnectFailsTheAttempt) {
  Peer proxy_peer(std::string(PROXY_PEER) + " refuse");
  zyl_http_proxy_options proxy = ProxyAt(ZYL_HPCT_HTTP_TUNNEL, proxy_peer.port());
  zyl_http_client_connection_options options = Options(443);
  options.host_name = zyl_byte_cursor_from_c_str("h");
  options.proxy_options = &proxy;
  EXPECT_EQ(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, Connect(options));
  EXPECT_EQ(nullptr, connection_);
  EXPECT_TRUE(Eventually([&] { return !proxy_peer.Lines().empty(); }));
  EXPECT_EQ("REQ 1 CONNECT h:443 HTTP/1.1 | ", proxy_peer.Lines().at(0));
  EXPECT_EQ(1, setups_.load());
  EXPECT_EQ(0, shutdowns_.load());
}

// A proxy URL with credentials in the environment gives forwarded requests
// the basic header, which tinyproxy checks.
TEST_F(ProxyTest, EnvironmentProxyWithCredentialsThroughTinyproxy) {
  REQUIRE_TINYPROXY();
  Peer origin(POOL_ORIGIN_SERVER);
  Tinyproxy tinyproxy(FreePort(), true);
  ASSERT_TRUE(tinyproxy.ready());
  logger_.reset(new http_test::CapturingLogger());
  const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(tinyproxy.port());
  setenv("http_proxy", url.c_str(), 1);
  zyl_proxy_env_var_settings settings = {ZYL_HPEV_ENABLE, ZYL_HPCT_HTTP_LEGACY, nullptr};
  zyl_http_client_connection_options options = Options(origin.port());
  options.proxy_ev_settings = &settings;
  const int error = Connect(options);
  unsetenv("http_proxy");
  ASSERT_EQ(0, error);
  std::unique_ptr<Response> r = Request("GET", "/");
  EXPECT_EQ(200, r->status);
  EXPECT_EQ("ok", r->body);
  Disconnect();
  EXPECT_FALSE(logger_->Has("secret"));
}

// The manager's connections go through its proxy.
TEST_F(ProxyTest, ManagerConnectsThroughATunnel) {
  REQUIRE_TINYPROXY();
  Peer origin(POOL_ORIGIN_SERVER);
  Tinyproxy tinyproxy(FreePort(), true);
  ASSERT_TRUE(tinyproxy.ready());
  zyl_http_proxy_options proxy = ProxyAt(ZYL_HPCT_HTTP_TUNNEL, tinyproxy.port());
  proxy.auth_type = ZYL_HPAT_BASIC;
  proxy.auth_username = zyl_byte_cursor_from_c_str("user");
  proxy.auth_password = zyl_byte_cursor_from_c_str("secret");
  Latch gone(1);
  zyl_http_connection_manager_options options = {};
  options.bootstrap = client_bootstrap_;
  options.socket_options = &socket_options_;
  options.host = zyl_byte_cursor_from_c_str("127.0.0.1");
  options.port = origin.port();
  options.proxy_options = &proxy;
  options.max_connections = 1;
  options.shutdown_complete_user_data = &gone;
  options.shutdown_complete_callback = [](void* ud) { static_cast<Latch*>(ud)->CountDown(); };
  zyl_http_connection_manager* manager = zyl_http_connection_manager_new(zyl_default_allocator(), &options);
  ASSERT_NE(nullptr, manager);
  struct Got {
    Latch latch;
    std::atomic<zyl_http_connection*> connection{nullptr};
    int error = -1;
  } got;
  // On every way out the connection goes back and the manager is released:
  // a failed assertion must not leave it, and with it the loop, alive.
  struct Ending {
    zyl_http_connection** fixture_connection;
    zyl_http_connection_manager* manager;
    Got* got;
    Latch* gone;
    ~Ending() {
      *fixture_connection = nullptr;  // the manager's, not the fixture's to release
      zyl_http_connection_manager_release(manager);  // fails an acquisition still waiting
      EXPECT_TRUE(got->latch.Wait());
      if (got->connection.load() != nullptr) {
        EXPECT_EQ(0, zyl_http_connection_manager_release_connection(manager, got->connection));
      }
      EXPECT_TRUE(gone->Wait());
    }
  } ending{&connection_, manager, &got, &gone};
  zyl_http_connection_manager_acquire_connection(
      manager,
      [](zyl_http_connection* c, int e, void* ud) {
        static_cast<Got*>(ud)->connection = c;
        static_cast<Got*>(ud)->error = e;
        static_cast<Got*>(ud)->latch.CountDown();
      },
      &got);
  ASSERT_TRUE(got.latch.Wait());
  ASSERT_EQ(0, got.error);
  connection_ = got.connection;
  std::unique_ptr<Response> r = Request("GET", "/");
  connection_ = nullptr;
  EXPECT_EQ("ok", r->body);
}

}  // namespace
