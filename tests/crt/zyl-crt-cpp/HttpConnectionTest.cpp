// The wrapper's HTTP client connection and streams against Python's
// http.server on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "QtlDouble.h"
#include "Tinyproxy.h"
#include "zyl/common/error.h"
#include "zyl/common/thread.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/http/HttpConnection.h"
#include "zyl/crt/io/Bootstrap.h"
#include "zyl/crt/io/EventLoopGroup.h"
#include "zyl/crt/io/HostResolver.h"
#include "zyl/crt/io/TlsOptions.h"
#include "zyl/http/http.h"
#include "zyl/http/private/connection_impl.h"
#include "zyl/http/proxy_strategy.h"
#include "zyl/io/channel_bootstrap.h"
#include "zyl/io/stream.h"

using namespace Zyl::Crt;
using namespace Zyl::Crt::Http;
using crt_cpp_test::Tinyproxy;

namespace {

// Long enough never to be reached unless something is lost.
constexpr std::chrono::seconds kLost(60);

struct CountingAllocator {
  zyl_allocator base;
  std::atomic<int> live{0};

  CountingAllocator() {
    base = {};
    base.mem_acquire = [](zyl_allocator* allocator, size_t size) -> void* {
      ++static_cast<CountingAllocator*>(allocator->impl)->live;
      return zyl_mem_acquire(zyl_default_allocator(), size);
    };
    base.mem_release = [](zyl_allocator* allocator, void* ptr) {
      --static_cast<CountingAllocator*>(allocator->impl)->live;
      zyl_mem_release(zyl_default_allocator(), ptr);
    };
    base.impl = this;
  }
};

struct RecordingLogger {
  zyl_logger base;
  std::vector<std::pair<zyl_log_subject_t, std::string>> lines;
};

int RecordLog(zyl_logger* logger, zyl_log_level, zyl_log_subject_t subject, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  static_cast<RecordingLogger*>(logger->p_impl)->lines.emplace_back(subject, text);
  return 0;
}

const zyl_logger_vtable s_recording_vtable = {RecordLog, [](zyl_logger*, zyl_log_subject_t) { return ZYL_LL_ERROR; },
                                              [](zyl_logger*) {}, nullptr};

std::string Str(const ByteCursor& cursor) {
  return cursor.len == 0 ? std::string() : std::string(reinterpret_cast<const char*>(cursor.ptr), cursor.len);
}

class HttpConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_double::Reset();
    handle_ = new ApiHandle();
    group_ = std::make_unique<Io::EventLoopGroup>(static_cast<uint16_t>(1));
    resolver_ = std::make_unique<Io::DefaultHostResolver>(*group_, 8, 30);
    bootstrap_ = std::make_unique<Io::ClientBootstrap>(*group_, *resolver_);
    bootstrap_->EnableBlockingShutdown();
  }
  void TearDown() override {
    StopRuntime();
    delete handle_;
    g_allocator = DefaultAllocator();
    if (server_pid_ > 0) kill(server_pid_, SIGTERM);
    if (server_ != nullptr) pclose(server_);
  }
  // Joins every runtime thread: whatever the runtime still had to report has
  // been reported after this.
  void StopRuntime() {
    bootstrap_.reset();
    resolver_.reset();
    group_.reset();
    zyl_thread_join_all_managed();
  }

  uint16_t StartServer() {
    server_ = popen("exec python3 " CRT_CPP_HTTP_PEER " 2>/dev/null", "r");
    EXPECT_NE(nullptr, server_);
    int port = 0;
    EXPECT_EQ(2, fscanf(server_, "%d %d", &port, &server_pid_));
    return static_cast<uint16_t>(port);
  }

  HttpClientConnectionOptions Options(uint16_t port) {
    HttpClientConnectionOptions options;
    options.Bootstrap = bootstrap_.get();
    options.HostName = "127.0.0.1";
    options.Port = port;
    options.OnConnectionSetupCallback = [this](const std::shared_ptr<HttpClientConnection>& connection, int error) {
      ++setups_;
      setup_error_ = error;
      connection_ = connection;
      setup_done_.set_value();
    };
    options.OnConnectionShutdownCallback = [this](HttpClientConnection&, int error) {
      shutdown_error_ = error;
      if (++shutdowns_ == 1) shutdown_done_.set_value();
    };
    return options;
  }

  struct Fetched {
    int setupError = -1;
    int status = 0;
    std::string body;
    std::string via;  // what a proxy adds to the response
    int shutdowns = 0;
  };
  // One connection with its own callbacks: a GET of path, then Close.
  Fetched FetchOnce(HttpClientConnectionOptions options, const char* path) {
    Fetched out;
    std::promise<std::shared_ptr<HttpClientConnection>> setUp;
    std::promise<void> shutDown;
    std::atomic<int> shutdowns{0};
    options.OnConnectionSetupCallback = [&](const std::shared_ptr<HttpClientConnection>& connection, int error) {
      out.setupError = error;
      setUp.set_value(connection);
    };
    options.OnConnectionShutdownCallback = [&](HttpClientConnection&, int) {
      if (++shutdowns == 1) shutDown.set_value();
    };
    if (!HttpClientConnection::CreateConnection(options, nullptr)) {
      ADD_FAILURE() << "no attempt: " << LastError();
      return out;
    }
    auto connectionFuture = setUp.get_future();
    if (connectionFuture.wait_for(kLost) != std::future_status::ready) {
      ADD_FAILURE() << "no set-up";
      return out;
    }
    std::shared_ptr<HttpClientConnection> connection = connectionFuture.get();
    if (connection == nullptr) return out;
    HttpRequest request;
    request.SetMethod(ByteCursorFromCString("GET"));
    request.SetPath(ByteCursorFromCString(path));
    request.AddHeader(
        {ByteCursorFromCString("Host"), ByteCursorFromCString("127.0.0.1"), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE});
    std::promise<void> complete;
    HttpRequestOptions requestOptions;
    requestOptions.Request = &request;
    requestOptions.OnIncomingHeaders = [&](HttpStream&, zyl_http_header_block, const HttpHeader* headers,
                                           size_t count) {
      for (size_t i = 0; i < count; ++i) {
        if (Str(headers[i].name) == "Via") out.via = Str(headers[i].value);
      }
    };
    requestOptions.OnIncomingBody = [&](HttpStream&, const ByteCursor& data) { out.body += Str(data); };
    requestOptions.OnStreamComplete = [&](HttpStream& stream, int) {
      out.status = stream.GetResponseStatusCode();
      complete.set_value();
    };
    auto stream = connection->NewClientStream(requestOptions);
    EXPECT_NE(nullptr, stream);
    if (stream != nullptr && stream->Activate()) {
      EXPECT_EQ(std::future_status::ready, complete.get_future().wait_for(kLost));
    }
    stream.reset();
    connection->Close();
    EXPECT_EQ(std::future_status::ready, shutDown.get_future().wait_for(kLost));
    connection.reset();
    out.shutdowns = shutdowns.load();
    return out;
  }

  ApiHandle* handle_ = nullptr;
  std::unique_ptr<Io::EventLoopGroup> group_;
  std::unique_ptr<Io::DefaultHostResolver> resolver_;
  std::unique_ptr<Io::ClientBootstrap> bootstrap_;
  FILE* server_ = nullptr;
  int server_pid_ = 0;

  std::shared_ptr<HttpClientConnection> connection_;
  std::atomic<int> setups_{0};
  std::atomic<int> shutdowns_{0};
  int setup_error_ = -1;
  int shutdown_error_ = -1;
  std::promise<void> setup_done_;
  std::promise<void> shutdown_done_;
};

TEST_F(HttpConnectionTest, GetGivesStatusAndBodyAndCloseReportsShutdownOnce) {
  CountingAllocator counting;
  const uint16_t port = StartServer();
  ASSERT_TRUE(HttpClientConnection::CreateConnection(Options(port), &counting.base));
  ASSERT_EQ(std::future_status::ready, setup_done_.get_future().wait_for(kLost));
  ASSERT_EQ(0, setup_error_);
  ASSERT_NE(nullptr, connection_);
  EXPECT_TRUE(connection_->IsOpen());
  EXPECT_EQ(ZYL_HTTP_VERSION_1_1, connection_->GetVersion());

  auto request = std::make_unique<HttpRequest>(&counting.base);
  request->SetMethod(ByteCursorFromCString("GET"));
  request->SetPath(ByteCursorFromCString("/greeting?x=1"));
  request->AddHeader(
      {ByteCursorFromCString("Host"), ByteCursorFromCString("127.0.0.1"), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE});

  std::string body;
  std::vector<std::string> headerNames;
  int blocksDone = 0;
  int completeError = -1;
  std::promise<void> complete;
  HttpRequestOptions requestOptions;
  requestOptions.Request = request.get();
  requestOptions.OnIncomingHeaders = [&](HttpStream&, zyl_http_header_block, const HttpHeader* headers, size_t count) {
    for (size_t i = 0; i < count; ++i) headerNames.push_back(Str(headers[i].name));
  };
  requestOptions.OnIncomingHeadersBlockDone = [&](HttpStream&, zyl_http_header_block) { ++blocksDone; };
  requestOptions.OnIncomingBody = [&](HttpStream&, const ByteCursor& data) { body += Str(data); };
  requestOptions.OnStreamComplete = [&](HttpStream&, int error) {
    completeError = error;
    complete.set_value();
  };
  int status = 0;
  {
    auto stream = connection_->NewClientStream(requestOptions);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(-1, stream->GetResponseStatusCode());
    EXPECT_EQ(connection_.get(), &stream->GetConnection());
    ASSERT_TRUE(stream->Activate());
    ASSERT_EQ(std::future_status::ready, complete.get_future().wait_for(kLost));
    status = stream->GetResponseStatusCode();
  }
  EXPECT_EQ(0, completeError);
  EXPECT_EQ(200, status);
  EXPECT_EQ("hello from /greeting?x=1", body);
  EXPECT_EQ(1, blocksDone);
  EXPECT_NE(headerNames.end(), std::find(headerNames.begin(), headerNames.end(), "Content-Length"));

  connection_->Close();
  ASSERT_EQ(std::future_status::ready, shutdown_done_.get_future().wait_for(kLost));
  EXPECT_FALSE(connection_->IsOpen());
  connection_.reset();
  request.reset();
  StopRuntime();
  EXPECT_EQ(1, setups_.load());
  EXPECT_EQ(1, shutdowns_.load());
  EXPECT_EQ(0, shutdown_error_);
  EXPECT_EQ(0, counting.live.load());
}

TEST_F(HttpConnectionTest, DroppedWrapperGetsNoShutdownCallbackAndItsRecordIsFreed) {
  CountingAllocator counting;
  const uint16_t port = StartServer();
  ASSERT_TRUE(HttpClientConnection::CreateConnection(Options(port), &counting.base));
  ASSERT_EQ(std::future_status::ready, setup_done_.get_future().wait_for(kLost));
  ASSERT_NE(nullptr, connection_);

  // A stream that is never activated delivers nothing and is released.
  auto request = std::make_unique<HttpRequest>(&counting.base);
  request->SetMethod(ByteCursorFromCString("GET"));
  request->SetPath(ByteCursorFromCString("/"));
  bool events = false;
  HttpRequestOptions requestOptions;
  requestOptions.Request = request.get();
  requestOptions.OnIncomingHeaders = [&](HttpStream&, zyl_http_header_block, const HttpHeader*, size_t) {
    events = true;
  };
  requestOptions.OnStreamComplete = [&](HttpStream&, int) { events = true; };
  auto stream = connection_->NewClientStream(requestOptions);
  ASSERT_NE(nullptr, stream);
  EXPECT_EQ(-1, stream->GetResponseStatusCode());
  stream.reset();
  request.reset();

  // Dropping the last owner closes the connection.
  connection_.reset();
  StopRuntime();
  EXPECT_FALSE(events);
  EXPECT_EQ(1, setups_.load());
  EXPECT_EQ(0, shutdowns_.load());
  EXPECT_EQ(0, counting.live.load());
}

TEST_F(HttpConnectionTest, UninitialisedTlsOptionsAreRefusedWithoutCallbacks) {
  RecordingLogger logger{};
  logger.base = {&s_recording_vtable, nullptr, &logger};
  zyl_logger_set(&logger.base);
  auto options = Options(1);
  options.TlsOptions = Io::TlsConnectionOptions();
  zyl_reset_error();
  EXPECT_FALSE(HttpClientConnection::CreateConnection(options, nullptr));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, LastError());
  zyl_logger_set(nullptr);
  StopRuntime();
  EXPECT_EQ(0, setups_.load());
  EXPECT_EQ(0, shutdowns_.load());
  ASSERT_EQ(1u, logger.lines.size());
  EXPECT_EQ(static_cast<zyl_log_subject_t>(ZYL_LS_HTTP_GENERAL), logger.lines[0].first);
  EXPECT_EQ("Cannot create HttpClientConnection: connectionOptions contains invalid TlsOptions.",
            logger.lines[0].second);
}

TEST_F(HttpConnectionTest, RefusedConnectionReportsSetUpFailureOnce) {
  // A port nothing listens on: bind one and close it again.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  CountingAllocator counting;
  ASSERT_TRUE(HttpClientConnection::CreateConnection(Options(ntohs(addr.sin_port)), &counting.base));
  ASSERT_EQ(std::future_status::ready, setup_done_.get_future().wait_for(kLost));
  StopRuntime();
  EXPECT_NE(0, setup_error_);
  EXPECT_EQ(nullptr, connection_);
  EXPECT_EQ(1, setups_.load());
  EXPECT_EQ(0, shutdowns_.load());
  EXPECT_EQ(0, counting.live.load());
}

// The runtime's own HTTP server over the qtl double's TLS: each GET is
// answered 200 with "GET <path>".
class TlsServer {
 public:
  TlsServer(Io::EventLoopGroup& group, const zyl_tls_connection_options* tls) {
    bootstrap_ = zyl_server_bootstrap_new(zyl_default_allocator(), group.GetUnderlyingHandle());
    port_ = io_test::FreePort();
    endpoint_ = io_test::Loopback(port_);
    zyl_http_server_options options = {};
    options.self_size = sizeof(options);
    options.allocator = zyl_default_allocator();
    options.bootstrap = bootstrap_;
    options.endpoint = &endpoint_;
    options.socket_options = &socket_options_.GetImpl();
    options.tls_options = tls;
    options.server_user_data = this;
    options.on_incoming_connection = [](zyl_http_server*, zyl_http_connection* connection, int, void*) {
      if (connection == nullptr) return;
      zyl_http_server_connection_options server = {};
      server.self_size = sizeof(server);
      server.on_incoming_request = OnIncomingRequest;
      server.on_shutdown = [](zyl_http_connection* c, int, void*) { zyl_http_connection_release(c); };
      zyl_http_connection_configure_server(connection, &server);
    };
    options.on_destroy_complete = [](void* ud) { static_cast<TlsServer*>(ud)->destroyed_.set_value(); };
    server_ = zyl_http_server_new(&options);
  }
  ~TlsServer() {
    if (server_ != nullptr) {
      zyl_http_server_release(server_);
      destroyed_.get_future().wait();
    }
    zyl_server_bootstrap_release(bootstrap_);
  }
  bool ok() const { return server_ != nullptr; }
  uint16_t port() const { return port_; }

 private:
  struct Exchange {
    zyl_http_stream* stream = nullptr;
    std::string text;
    zyl_input_stream* body = nullptr;
    zyl_http_message* response = nullptr;
  };

  static void OnIncomingRequest(zyl_http_connection* connection, void*) {
    auto* exchange = new Exchange();
    zyl_http_request_handler_options options = {};
    options.self_size = sizeof(options);
    options.server_connection = connection;
    options.user_data = exchange;
    options.on_request_done = [](zyl_http_stream* stream, void* ud) {
      auto* e = static_cast<Exchange*>(ud);
      zyl_byte_cursor method = {};
      zyl_byte_cursor path = {};
      zyl_http_stream_get_incoming_request_method(stream, &method);
      zyl_http_stream_get_incoming_request_uri(stream, &path);
      e->text = Str(method) + " " + Str(path);
      e->response = zyl_http_message_new_response(zyl_default_allocator());
      zyl_http_message_set_response_status(e->response, 200);
      const std::string length = std::to_string(e->text.size());
      zyl_http_message_add_header(e->response, {ByteCursorFromCString("Content-Length"),
                                                zyl_byte_cursor_from_array(length.data(), length.size()),
                                                ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE});
      zyl_byte_cursor cursor = zyl_byte_cursor_from_array(e->text.data(), e->text.size());
      e->body = zyl_input_stream_new_from_cursor(zyl_default_allocator(), &cursor);
      zyl_http_message_set_body_stream(e->response, e->body);
      zyl_http_stream_send_response(stream, e->response);
      return 0;
    };
    options.on_complete = [](zyl_http_stream* stream, int, void* ud) {
      auto* e = static_cast<Exchange*>(ud);
      zyl_http_stream_release(stream);
      zyl_http_message_release(e->response);
      zyl_input_stream_destroy(e->body);
      delete e;
    };
    exchange->stream = zyl_http_stream_new_server_request_handler(&options);
    if (exchange->stream == nullptr) delete exchange;
  }

  zyl_server_bootstrap* bootstrap_ = nullptr;
  zyl_http_server* server_ = nullptr;
  zyl_socket_endpoint endpoint_ = {};
  uint16_t port_ = 0;
  Io::SocketOptions socket_options_;
  std::promise<void> destroyed_;
};

TEST_F(HttpConnectionTest, GetOverTlsGivesStatusAndBodyAndCloseReportsShutdownOnce) {
  auto contextOptions = Io::TlsContextOptions::InitDefaultClient();
  Io::TlsContext context(contextOptions, Io::TlsMode::CLIENT);
  ASSERT_TRUE(context);
  Io::TlsConnectionOptions serverTls = context.NewConnectionOptions();
  ASSERT_TRUE(serverTls);
  int status = 0;
  std::string body;
  {
    TlsServer server(*group_, serverTls.GetUnderlyingHandle());
    ASSERT_TRUE(server.ok());
    auto options = Options(server.port());
    options.TlsOptions = context.NewConnectionOptions();
    ByteCursor serverName = ByteCursorFromCString("localhost");
    ASSERT_TRUE(options.TlsOptions->SetServerName(serverName));
    ASSERT_TRUE(HttpClientConnection::CreateConnection(options, nullptr));
    ASSERT_EQ(std::future_status::ready, setup_done_.get_future().wait_for(kLost));
    ASSERT_EQ(0, setup_error_);
    ASSERT_NE(nullptr, connection_);

    HttpRequest request;
    request.SetMethod(ByteCursorFromCString("GET"));
    request.SetPath(ByteCursorFromCString("/tls"));
    request.AddHeader(
        {ByteCursorFromCString("Host"), ByteCursorFromCString("localhost"), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE});
    std::promise<int> complete;
    HttpRequestOptions requestOptions;
    requestOptions.Request = &request;
    requestOptions.OnIncomingHeaders = [](HttpStream&, zyl_http_header_block, const HttpHeader*, size_t) {};
    requestOptions.OnIncomingBody = [&](HttpStream&, const ByteCursor& data) { body += Str(data); };
    requestOptions.OnStreamComplete = [&](HttpStream& stream, int error) {
      status = stream.GetResponseStatusCode();
      complete.set_value(error);
    };
    auto stream = connection_->NewClientStream(requestOptions);
    ASSERT_NE(nullptr, stream);
    ASSERT_TRUE(stream->Activate());
    auto result = complete.get_future();
    ASSERT_EQ(std::future_status::ready, result.wait_for(kLost));
    EXPECT_EQ(0, result.get());
    stream.reset();

    connection_->Close();
    ASSERT_EQ(std::future_status::ready, shutdown_done_.get_future().wait_for(kLost));
    connection_.reset();
  }
  StopRuntime();
  EXPECT_EQ(200, status);
  EXPECT_EQ("GET /tls", body);
  EXPECT_EQ(1, setups_.load());
  EXPECT_EQ(1, shutdowns_.load());
  // Both ends went through TLS, the client naming the server.
  const auto connections = qtl_double::Connections();
  ASSERT_EQ(2u, connections.size());
  EXPECT_TRUE(std::any_of(connections.begin(), connections.end(),
                          [](const qtl_double::ConnectionRecord& c) { return c.server_name == "localhost"; }));
}

HttpClientConnectionProxyOptions ProxyAt(uint16_t port, zyl_http_proxy_connection_type type) {
  HttpClientConnectionProxyOptions proxy;
  proxy.HostName = "127.0.0.1";
  proxy.Port = port;
  proxy.ProxyConnectionType = type;
  return proxy;
}

TEST_F(HttpConnectionTest, RawProxyOptionsBorrowTheSettings) {
  auto contextOptions = Io::TlsContextOptions::InitDefaultClient();
  Io::TlsContext context(contextOptions, Io::TlsMode::CLIENT);
  ASSERT_TRUE(context);
  HttpClientConnectionProxyOptions defaults;
  zyl_http_proxy_options raw;
  memset(&raw, 0xab, sizeof(raw));
  defaults.InitializeRawProxyOptions(raw);
  EXPECT_EQ(ZYL_HPCT_HTTP_LEGACY, raw.connection_type);
  EXPECT_EQ(0u, raw.host.len);
  EXPECT_EQ(0, raw.port);
  EXPECT_EQ(nullptr, raw.tls_options);
  EXPECT_EQ(nullptr, raw.proxy_strategy);
  EXPECT_EQ(ZYL_HPAT_NONE, raw.auth_type);

  HttpClientConnectionProxyOptions proxy = ProxyAt(3128, ZYL_HPCT_HTTP_TUNNEL);
  proxy.HostName.push_back('\0');
  proxy.HostName += "ignored";
  proxy.TlsOptions = context.NewConnectionOptions();
  proxy.ProxyStrategy = std::make_shared<HttpProxyStrategy>(zyl_http_proxy_strategy_new_tunneling_one_time_identity(
      zyl_default_allocator()));
  ASSERT_NE(nullptr, proxy.ProxyStrategy->GetUnderlyingHandle());
  proxy.BasicAuthUsername = "user";
  proxy.BasicAuthPassword = "secret";
  // Without basic auth the names stay out, set or not.
  proxy.InitializeRawProxyOptions(raw);
  EXPECT_EQ(ZYL_HPCT_HTTP_TUNNEL, raw.connection_type);
  EXPECT_EQ("127.0.0.1", Str(raw.host));
  EXPECT_EQ(3128, raw.port);
  EXPECT_EQ(proxy.TlsOptions->GetUnderlyingHandle(), raw.tls_options);
  EXPECT_EQ(proxy.ProxyStrategy->GetUnderlyingHandle(), raw.proxy_strategy);
  EXPECT_EQ(ZYL_HPAT_NONE, raw.auth_type);
  EXPECT_EQ(0u, raw.auth_username.len);
  EXPECT_EQ(0u, raw.auth_password.len);
  proxy.AuthType = ProxyAuthenticationType::Basic;
  proxy.InitializeRawProxyOptions(raw);
  EXPECT_EQ(ZYL_HPAT_BASIC, raw.auth_type);
  EXPECT_EQ("user", Str(raw.auth_username));
  EXPECT_EQ("secret", Str(raw.auth_password));

  // Connection options copied with their proxy keep its context.
  HttpClientConnectionOptions options = Options(1);
  options.ProxyOptions = proxy;
  HttpClientConnectionOptions copy = options;
  options.ProxyOptions.reset();
  ASSERT_TRUE(copy.ProxyOptions && copy.ProxyOptions->TlsOptions);
  EXPECT_TRUE(*copy.ProxyOptions->TlsOptions);
  EXPECT_EQ(proxy.ProxyStrategy, copy.ProxyOptions->ProxyStrategy);
}

TEST_F(HttpConnectionTest, ProxyWithUninitialisedTlsOptionsIsRefusedWithoutCallbacks) {
  RecordingLogger logger{};
  logger.base = {&s_recording_vtable, nullptr, &logger};
  zyl_logger_set(&logger.base);
  auto options = Options(1);
  options.ProxyOptions = ProxyAt(2, ZYL_HPCT_HTTP_TUNNEL);
  options.ProxyOptions->TlsOptions = Io::TlsConnectionOptions();
  zyl_reset_error();
  EXPECT_FALSE(HttpClientConnection::CreateConnection(options, nullptr));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, LastError());
  zyl_logger_set(nullptr);
  StopRuntime();
  EXPECT_EQ(0, setups_.load());
  EXPECT_EQ(0, shutdowns_.load());
  ASSERT_EQ(1u, logger.lines.size());
  EXPECT_EQ(static_cast<zyl_log_subject_t>(ZYL_LS_HTTP_GENERAL), logger.lines[0].first);
  EXPECT_EQ("Cannot create HttpClientConnection: connectionOptions has ProxyOptions that contain invalid TlsOptions.",
            logger.lines[0].second);
}

TEST_F(HttpConnectionTest, GetThroughTinyproxyForwardedTunnelledAndWithBasicAuth) {
  if (!Tinyproxy::Available()) GTEST_SKIP() << "tinyproxy is not installed (Debian package tinyproxy, scripts/deps.sh)";
  const uint16_t origin = StartServer();
  {
    Tinyproxy open(false);
    ASSERT_TRUE(open.ready());
    for (zyl_http_proxy_connection_type type : {ZYL_HPCT_HTTP_FORWARD, ZYL_HPCT_HTTP_TUNNEL}) {
      SCOPED_TRACE(type);
      auto options = Options(origin);
      options.ProxyOptions = ProxyAt(open.port(), type);
      Fetched got = FetchOnce(options, "/via-proxy");
      EXPECT_EQ(0, got.setupError);
      EXPECT_EQ(200, got.status);
      EXPECT_EQ("hello from /via-proxy", got.body);
      // Only a forwarded exchange passes through the proxy's HTTP code.
      EXPECT_EQ(type == ZYL_HPCT_HTTP_FORWARD, got.via.find("tinyproxy") != std::string::npos) << got.via;
      EXPECT_EQ(1, got.shutdowns);
    }
  }
  Tinyproxy guarded(true);
  ASSERT_TRUE(guarded.ready());
  // No credentials: the proxy answers the CONNECT with 407 and set-up fails.
  auto options = Options(origin);
  options.ProxyOptions = ProxyAt(guarded.port(), ZYL_HPCT_HTTP_TUNNEL);
  Fetched refused = FetchOnce(options, "/");
  EXPECT_EQ(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, refused.setupError);
  EXPECT_EQ(0, refused.shutdowns);

  // Basic auth from the user name and password, then from a strategy.
  options.ProxyOptions->AuthType = ProxyAuthenticationType::Basic;
  options.ProxyOptions->BasicAuthUsername = "user";
  options.ProxyOptions->BasicAuthPassword = "secret";
  Fetched basic = FetchOnce(options, "/basic");
  EXPECT_EQ(0, basic.setupError);
  EXPECT_EQ("hello from /basic", basic.body);

  zyl_http_proxy_strategy_basic_auth_options strategyOptions = {};
  strategyOptions.proxy_connection_type = ZYL_HPCT_HTTP_TUNNEL;
  strategyOptions.user_name = ByteCursorFromCString("user");
  strategyOptions.password = ByteCursorFromCString("secret");
  options.ProxyOptions = ProxyAt(guarded.port(), ZYL_HPCT_HTTP_TUNNEL);
  options.ProxyOptions->ProxyStrategy = std::make_shared<HttpProxyStrategy>(
      zyl_http_proxy_strategy_new_basic_auth(zyl_default_allocator(), &strategyOptions));
  ASSERT_NE(nullptr, options.ProxyOptions->ProxyStrategy->GetUnderlyingHandle());
  Fetched strategy = FetchOnce(options, "/strategy");
  EXPECT_EQ(0, strategy.setupError);
  EXPECT_EQ("hello from /strategy", strategy.body);
  options.ProxyOptions.reset();
  StopRuntime();
}

}  // namespace
