// The wrapper's HTTP client connection and streams against Python's
// http.server on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "QtlDouble.h"
#include "zyl/common/error.h"
#include "zyl/common/thread.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/http/HttpConnection.h"
#include "zyl/crt/io/Bootstrap.h"
#include "zyl/crt/io/EventLoopGroup.h"
#include "zyl/crt/io/HostResolver.h"
#include "zyl/crt/io/TlsOptions.h"
#include "zyl/http/http.h"

using namespace Zyl::Crt;
using namespace Zyl::Crt::Http;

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
  requestOptions.onIncomingHeaders = [&](HttpStream&, zyl_http_header_block, const HttpHeader* headers, size_t count) {
    for (size_t i = 0; i < count; ++i) headerNames.push_back(Str(headers[i].name));
  };
  requestOptions.onIncomingHeadersBlockDone = [&](HttpStream&, zyl_http_header_block) { ++blocksDone; };
  requestOptions.onIncomingBody = [&](HttpStream&, const ByteCursor& data) { body += Str(data); };
  requestOptions.onStreamComplete = [&](HttpStream&, int error) {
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
  requestOptions.onIncomingHeaders = [&](HttpStream&, zyl_http_header_block, const HttpHeader*, size_t) {
    events = true;
  };
  requestOptions.onStreamComplete = [&](HttpStream&, int) { events = true; };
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

}  // namespace
