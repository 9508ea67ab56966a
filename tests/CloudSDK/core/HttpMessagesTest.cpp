// Requests, replies, name tables, the runtime request conversion, the client
// factory slot, the request-processing switch, the SIGPIPE handler, the
// transfer callbacks and the handle pool.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <csignal>
#include <sstream>
#include <thread>

#include "CapturingLog.h"
#include "ThreadState.h"
#include "core/RuntimeServices.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/CoreErrors.h"
#include "core/http/HttpClient.h"
#include "core/http/HttpClientFactory.h"
#include "core/http/curl/CurlCallbacks.h"
#include "core/http/curl/CurlHandleContainer.h"
#include "core/http/curl/CurlHttpClient.h"
#include "core/http/standard/StandardHttpRequest.h"
#include "core/http/standard/StandardHttpResponse.h"
#include "core/utils/ratelimiter/RateLimiterInterface.h"
#include "core/utils/DateTime.h"
#include "core/utils/stream/ResponseStream.h"
#include "core/utils/threading/Deadline.h"

using namespace Zyl::Http;
using Zyl::Http::Standard::StandardHttpRequest;
using Zyl::Http::Standard::StandardHttpResponse;
using Zyl::Utils::Logging::LogLevel;

namespace {

std::shared_ptr<StandardHttpRequest> Request(const char* uri, HttpMethod method = HttpMethod::GET) {
  auto request = std::make_shared<StandardHttpRequest>(URI(uri), method);
  request->SetResponseStreamFactory(Zyl::Utils::Stream::DefaultResponseStreamFactoryMethod);
  return request;
}

TEST(SdkHttpRequest, HostHeaderHeadersAndSize) {
  EXPECT_EQ("srv", Request("https://srv/a")->GetHeaderValue("host"));
  EXPECT_EQ("srv:8080", Request("http://srv:8080/")->GetHeaderValue("host"));
  EXPECT_EQ("srv:443", Request("http://srv:443")->GetHeaderValue("host"));

  auto request = Request("https://srv/a");
  request->SetHeaderValue("Content-Type", "  text/xml\t");
  EXPECT_TRUE(request->HasHeader("CONTENT-TYPE"));
  EXPECT_EQ("text/xml", request->GetHeaderValue("Content-Type"));
  request->SetHeaderValue(ZYL_SECURITY_TOKEN, "tok");
  EXPECT_TRUE(request->HasHeader(ZYL_SECURITY_TOKEN));
  EXPECT_EQ("tok", request->GetHeaderValue(ZYL_SECURITY_TOKEN));
  EXPECT_EQ(1u, request->GetHeaders().count("x-vrz-security-token"));
  EXPECT_EQ("", request->GetHeaderValue("absent"));
  request->DeleteHeader("absent");
  request->DeleteHeader(ZYL_SECURITY_TOKEN);
  request->DeleteHeader("Content-Type");
  request->SetHeaderValue(std::string("content-length"), "10");
  request->AddContentBody(std::make_shared<std::stringstream>("a body that is not counted"));
  EXPECT_EQ(4 + 3 + 14 + 2, request->GetSize());
  request->DeleteHeader("HOST");
  EXPECT_FALSE(request->HasHeader("host"));

  request->AddRequestMetric("DnsLatency", 5);
  request->AddRequestMetric("DnsLatency", 9);
  EXPECT_EQ(5, request->GetRequestMetrics().at("DnsLatency"));
  request->SetRequestMetrics({});
  EXPECT_TRUE(request->GetRequestMetrics().empty());
}

TEST(SdkHttpResponse, HeadersStayAsReceivedAndClientErrorsRaiseTheFlag) {
  auto request = Request("https://srv/a");
  StandardHttpResponse response(request);
  EXPECT_EQ(HttpResponseCode::REQUEST_NOT_MADE, response.GetResponseCode());
  EXPECT_FALSE(response.HasClientError());
  response.AddHeader("X-Trace", " a ");
  EXPECT_TRUE(response.HasHeader("x-TRACE"));
  EXPECT_EQ(" a ", response.GetHeader("X-Trace"));
  EXPECT_EQ("", response.GetHeader("absent"));
  response.SetContentType("text/plain");
  EXPECT_EQ("text/plain", response.GetContentType());
  response.SetClientErrorType(Zyl::Client::CoreErrors::USER_CANCELLED);
  EXPECT_TRUE(response.HasClientError());
  EXPECT_EQ(Zyl::Client::CoreErrors::USER_CANCELLED, response.GetClientErrorType());
  response.GetResponseBody() << "body";
  Zyl::Utils::Stream::ResponseStream taken(std::move(response.SwapResponseStreamOwnership()));
  std::stringstream copy;
  copy << taken.GetUnderlyingStream()->rdbuf();
  EXPECT_EQ("body", copy.str());
  EXPECT_EQ(&*request, &response.GetOriginatingRequest());
}

TEST(SdkHttpNames, MethodAndSchemeTables) {
  EXPECT_STREQ("PATCH", HttpMethodMapper::GetNameForHttpMethod(HttpMethod::PATCH));
  EXPECT_STREQ("DELETE", HttpMethodMapper::GetNameForHttpMethod(HttpMethod::DELETE));
  EXPECT_STREQ("GET", HttpMethodMapper::GetNameForHttpMethod(static_cast<HttpMethod>(7)));
  EXPECT_EQ(Scheme::HTTP, SchemeMapper::FromString(" HTTP "));
  EXPECT_EQ(Scheme::HTTPS, SchemeMapper::FromString("ftp"));
  EXPECT_EQ(Scheme::HTTPS, SchemeMapper::FromString(""));
  EXPECT_STREQ("http", SchemeMapper::ToString(static_cast<Scheme>(5)));
}

// Records what the SDK hands the runtime for a request.
class RecordingRuntime : public Zyl::RuntimeServices {
 public:
  Zyl::Crt::ApiHandle* CreateApiHandle(zyl_allocator*) override { return nullptr; }
  void DestroyApiHandle(Zyl::Crt::ApiHandle*) override {}
  zyl_allocator* GetRuntimeAllocator() override { return nullptr; }
  std::shared_ptr<Zyl::Crt::Io::ClientBootstrap> CreateDefaultClientBootstrap(zyl_allocator*, uint16_t, size_t,
                                                                              size_t) override {
    return nullptr;
  }
  std::shared_ptr<Zyl::Crt::Io::TlsConnectionOptions> CreateDefaultTlsConnectionOptions(zyl_allocator*) override {
    return nullptr;
  }
  std::shared_ptr<Zyl::Crt::Http::HttpRequest> CreateHttpRequest(
      zyl_allocator*, const std::shared_ptr<std::iostream>& body,
      const std::vector<std::pair<std::string, std::string>>& headers, const std::string& path,
      const std::string& method) override {
    lastBody = body;
    lastHeaders = headers;
    lastPath = path;
    lastMethod = method;
    return nullptr;
  }
  std::shared_ptr<std::iostream> lastBody;
  std::vector<std::pair<std::string, std::string>> lastHeaders;
  std::string lastPath;
  std::string lastMethod;
};

TEST(SdkHttpRequest, RuntimeRequestCarriesTheWholeAddress) {
  RecordingRuntime runtime;
  Zyl::SetRuntimeServices(&runtime);
  struct Row {
    const char* uri;
    HttpMethod method;
    const char* path;
    const char* methodText;
  } rows[] = {
      {"https://srv:8443/a/b?x=1", HttpMethod::PUT, "https://srv:8443/a/b?x=1", "PUT"},
      {"http://srv", HttpMethod::GET, "http://srv", "GET"},
      {"http://srv/", HttpMethod::GET, "http://srv", "GET"},
      {"https://srv:443/q", HttpMethod::POST, "https://srv/q", "POST"},
      {"https://srv/a b/c", HttpMethod::GET, "https://srv/a%20b/c", "GET"},
  };
  for (const Row& r : rows) {
    auto request = Request(r.uri, r.method);
    request->SetHeaderValue("b-header", "2");
    request->ToCrtHttpRequest();
    EXPECT_EQ(r.path, runtime.lastPath) << r.uri;
    EXPECT_EQ(r.methodText, runtime.lastMethod) << r.uri;
    ASSERT_EQ(2u, runtime.lastHeaders.size());
    EXPECT_EQ("b-header", runtime.lastHeaders[0].first);
    EXPECT_EQ("host", runtime.lastHeaders[1].first);
    EXPECT_EQ(nullptr, runtime.lastBody);
  }
  Zyl::SetRuntimeServices(nullptr);
  EXPECT_EQ(nullptr, Request("http://srv")->ToCrtHttpRequest());
}

class CountingFactory : public HttpClientFactory {
 public:
  std::shared_ptr<HttpClient> CreateHttpClient(const Zyl::Client::ClientConfiguration&) const override {
    return nullptr;
  }
  std::shared_ptr<HttpRequest> CreateHttpRequest(const std::string&, HttpMethod,
                                                 const Zyl::ResponseStreamFactory&) const override {
    return nullptr;
  }
  std::shared_ptr<HttpRequest> CreateHttpRequest(const URI& uri, HttpMethod method,
                                                 const Zyl::ResponseStreamFactory&) const override {
    return std::make_shared<StandardHttpRequest>(uri, method);
  }
  void InitStaticState() override { ++inits; }
  void CleanupStaticState() override { ++cleanups; }
  int inits = 0;
  int cleanups = 0;
};

TEST(SdkHttpFactory, SlotStartUpAndReplacement) {
  SetInitCleanupCurlFlag(false);
  EXPECT_EQ(nullptr, CreateHttpRequest(std::string("http://h/"), HttpMethod::GET, nullptr));
  CleanupHttp();
  auto counting = std::make_shared<CountingFactory>();
  SetHttpClientFactory(counting);
  EXPECT_EQ(0, counting->inits);
  InitHttp();
  InitHttp();
  EXPECT_EQ(2, counting->inits);
  EXPECT_NE(nullptr, CreateHttpRequest(URI("http://h/"), HttpMethod::GET, nullptr));
  SetHttpClientFactory(nullptr);
  EXPECT_EQ(1, counting->cleanups);
  InitHttp();
  auto request = CreateHttpRequest(std::string("https://h:1/p?q=1"), HttpMethod::HEAD,
                                   Zyl::Utils::Stream::DefaultResponseStreamFactoryMethod);
  ASSERT_NE(nullptr, request);
  EXPECT_EQ("h:1", request->GetHeaderValue("host"));
  EXPECT_EQ(HttpMethod::HEAD, request->GetMethod());
  EXPECT_TRUE(static_cast<bool>(request->GetResponseStreamFactory()));
  EXPECT_NE(nullptr, std::dynamic_pointer_cast<CurlHttpClient>(CreateHttpClient(Zyl::Client::ClientConfiguration())));
  CleanupHttp();
  EXPECT_EQ(nullptr, CreateHttpClient(Zyl::Client::ClientConfiguration()));
}

TEST(SdkHttpClient, RetrySleepEndsWhenProcessingIsSwitchedOff) {
  CurlHttpClient client{Zyl::Client::ClientConfiguration()};
  client.RetryRequestSleep(0);
  std::atomic<long> sleeper{0};
  std::thread t([&] {
    sleeper = sdk_test::CurrentTid();
    client.RetryRequestSleep(600000);
  });
  while (sleeper == 0) std::this_thread::yield();
  sdk_test::WaitUntilSleeping(sleeper);
  client.DisableRequestProcessing();
  t.join();
  EXPECT_FALSE(client.IsRequestProcessingEnabled());
  client.EnableRequestProcessing();
  EXPECT_TRUE(client.IsRequestProcessingEnabled());

  auto request = Request("http://h/");
  EXPECT_TRUE(client.ContinueRequest(*request));
  request->SetContinueRequestHandle([](const HttpRequest*) { return false; });
  EXPECT_FALSE(client.ContinueRequest(*request));
}

TEST(SdkHttpClient, SwallowedSignalsAreLoggedByTheNextRequest) {
  sdk_test::ScopedCapture capture(LogLevel::Error);
  LogAndSwallowHandler(SIGPIPE);
  LogAndSwallowHandler(2);
  EXPECT_EQ(0u, capture.log->Count("SIGNAL"));
  LogSwallowedSignals();
  EXPECT_EQ(1u, capture.log->CountTagged("HttpClientFactory", "] Received a SIGPIPE error"));
  EXPECT_EQ(1u, capture.log->CountTagged("HttpClientFactory", "] Unhandled system SIGNAL error2"));
  LogSwallowedSignals();
  EXPECT_EQ(1u, capture.log->Count("SIGNAL error2"));

  // Installed by the default factory only when asked, and kept at clean-up.
  SetInitCleanupCurlFlag(false);
  struct sigaction now {};
  InitHttp();
  CleanupHttp();
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_NE(reinterpret_cast<void*>(&LogAndSwallowHandler), reinterpret_cast<void*>(now.sa_handler));
  SetInstallSigPipeHandlerFlag(true);
  InitHttp();
  CleanupHttp();
  SetInstallSigPipeHandlerFlag(false);
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(reinterpret_cast<void*>(&LogAndSwallowHandler), reinterpret_cast<void*>(now.sa_handler));
  signal(SIGPIPE, SIG_DFL);
}

class PayingLimiter : public Zyl::Utils::RateLimits::RateLimiterInterface {
 public:
  DelayType ApplyCost(int64_t) override { return DelayType(0); }
  void ApplyAndPayForCost(int64_t cost) override { paid += cost; }
  int64_t paid = 0;
};

TEST(SdkCurlCallbacks, HeaderLinesBodyPiecesAndTheSwitch) {
  CurlHttpClient client{Zyl::Client::ClientConfiguration()};
  auto request = Request("http://h/");
  int64_t handled = 0;
  request->SetDataReceivedEventHandler([&](const HttpRequest*, HttpResponse*, long long n) { handled += n; });
  StandardHttpResponse response(request);
  PayingLimiter limiter;
  CurlWriteCallbackContext ctx{&client, request.get(), &response, &limiter, 0};

  struct Line {
    std::string text;
    const char* name;
    const char* value;
  } lines[] = {{"Content-Type: text/xml\r\n", "content-type", "text/xml"},
               {"Date: Mon, 01 Jan 2024 10:00:00 GMT\r\n", "date", "Mon, 01 Jan 2024 10:00:00 GMT"},
               {"X-Empty:\r\n", "x-empty", ""},
               {"HTTP/1.1 200 OK\r\n", nullptr, nullptr},
               {"\r\n", nullptr, nullptr}};
  for (Line& l : lines) {
    EXPECT_EQ(l.text.size(), WriteHeader(&l.text[0], 1, l.text.size(), &ctx)) << l.text;
    if (l.name != nullptr) {
      EXPECT_EQ(l.value, response.GetHeader(l.name)) << l.text;
    }
  }
  EXPECT_EQ(3u, response.GetHeaders().size());

  std::string piece(100, 'x');
  EXPECT_EQ(100u, WriteData(&piece[0], 1, 100, &ctx));
  EXPECT_EQ(100, limiter.paid);
  EXPECT_EQ(100, handled);
  EXPECT_EQ(100, ctx.m_numBytesResponseReceived);
  EXPECT_EQ(0u, WriteData(nullptr, 1, 100, &ctx));
  client.DisableRequestProcessing();
  EXPECT_EQ(0u, WriteData(&piece[0], 1, 100, &ctx));
  EXPECT_EQ(100, ctx.m_numBytesResponseReceived);
  EXPECT_EQ(std::string(100, 'x'), std::string(std::istreambuf_iterator<char>(response.GetResponseBody()), {}));
}

TEST(SdkCurlCallbacks, ReadAndSeekTheBody) {
  CurlHttpClient client{Zyl::Client::ClientConfiguration()};
  auto request = Request("http://h/", HttpMethod::PUT);
  int64_t sent = 0;
  request->SetDataSentEventHandler([&](const HttpRequest*, long long n) { sent += n; });
  PayingLimiter limiter;
  CurlReadCallbackContext ctx{&client, nullptr, &limiter, request.get()};
  char buf[16];
  EXPECT_EQ(0u, ReadBody(buf, 1, sizeof buf, &ctx));
  EXPECT_EQ(0u, ReadBody(buf, 1, sizeof buf, nullptr));

  auto body = std::make_shared<std::stringstream>("0123456789");
  request->AddContentBody(body);
  EXPECT_EQ(10u, ReadBody(buf, 1, sizeof buf, &ctx));
  EXPECT_EQ(0u, ReadBody(buf, 1, sizeof buf, &ctx));
  EXPECT_EQ(10, sent);
  EXPECT_EQ(10, limiter.paid);
  EXPECT_EQ(CURL_SEEKFUNC_FAIL, SeekBody(&ctx, 0, 7));
  EXPECT_EQ(CURL_SEEKFUNC_OK, SeekBody(&ctx, 0, SEEK_SET));
  EXPECT_EQ(4u, ReadBody(buf, 1, 4, &ctx));
  EXPECT_EQ("0123", std::string(buf, 4));
  EXPECT_EQ(CURL_SEEKFUNC_OK, SeekBody(&ctx, -2, SEEK_END));
  EXPECT_EQ(2u, ReadBody(buf, 1, sizeof buf, &ctx));
  EXPECT_EQ("89", std::string(buf, 2));
  EXPECT_EQ(CURL_SEEKFUNC_FAIL, SeekBody(nullptr, 0, SEEK_SET));

  // An event stream with nothing buffered yet pauses and calls no handler.
  auto events = std::make_shared<std::stringstream>();
  request->AddContentBody(events);
  request->SetEventStreamRequest(true);
  sent = 0;
  EXPECT_EQ(static_cast<size_t>(CURL_READFUNC_PAUSE), ReadBody(buf, 1, sizeof buf, &ctx));
  EXPECT_EQ(0, sent);

  client.DisableRequestProcessing();
  EXPECT_EQ(static_cast<size_t>(CURL_READFUNC_ABORT), ReadBody(buf, 1, sizeof buf, &ctx));
  EXPECT_EQ(CURL_SEEKFUNC_FAIL, SeekBody(&ctx, 0, SEEK_SET));
}

TEST(SdkCurlCallbacks, DebugLinesShowTextAndReceivedHeadersOnly) {
  sdk_test::ScopedCapture capture(LogLevel::Debug);
  std::string in = "Content-Length: 8\r\n";
  std::string out(120, 's');
  CurlDebugCallback(nullptr, CURLINFO_HEADER_IN, &in[0], in.size(), nullptr);
  CurlDebugCallback(nullptr, CURLINFO_HEADER_OUT, &out[0], out.size(), nullptr);
  EXPECT_EQ(1u, capture.log->CountTagged("CURL", "] (HeaderIn) Content-Length: 8\r\n"));
  EXPECT_EQ(1u, capture.log->CountTagged("CURL", "] (HeaderOut) 120bytes"));
  EXPECT_EQ(0u, capture.log->Count("sss"));
  EXPECT_STREQ("SSLDataOut", CurlInfoTypeToString(6));
  EXPECT_STREQ("Unknown", CurlInfoTypeToString(9));
}

// The stall check counts from the last change of the bytes moved either way,
// however fast the transfer went before; the login deadline ends a transfer
// whatever moves. Times are set back on the watch itself, so nothing waits.
TEST(SdkCurlCallbacks, TransferWatchStallsFromTheLastByteAndStopsAtTheDeadline) {
  const int64_t hourAgo = Zyl::Utils::DateTime::CurrentTimeMillis() - 3600000;
  CurlTransferWatch watch{nullptr, 1000, 0, hourAgo, false, false};
  // A 64 KiB upload just moved: the stall time starts again.
  EXPECT_EQ(0, CurlTransferWatchCallback(&watch, 0, 0, 65536, 65536));
  EXPECT_FALSE(watch.m_stalled);
  EXPECT_EQ(65536, watch.m_lastBytes);
  // Nothing moved in either direction for the time-out: a stall.
  watch.m_lastChangeMs = hourAgo;
  EXPECT_NE(0, CurlTransferWatchCallback(&watch, 100, 0, 65536, 65536));
  EXPECT_TRUE(watch.m_stalled);
  // A received byte counts as much as a sent one; no stall check without a time-out.
  watch = CurlTransferWatch{nullptr, 1000, 65536, hourAgo, false, false};
  EXPECT_EQ(0, CurlTransferWatchCallback(&watch, 100, 1, 65536, 65536));
  watch = CurlTransferWatch{nullptr, 0, 65536, hourAgo, false, false};
  EXPECT_EQ(0, CurlTransferWatchCallback(&watch, 100, 0, 65536, 65536));
  EXPECT_FALSE(watch.m_stalled);
  {
    const Zyl::Utils::Threading::ScopedDeadline deadline(1);
    while (!Zyl::Utils::Threading::Deadline::Expired()) std::this_thread::yield();
    watch = CurlTransferWatch{nullptr, 0, 0, hourAgo, false, false};
    EXPECT_NE(0, CurlTransferWatchCallback(&watch, 100, 50, 0, 0));
    EXPECT_TRUE(watch.m_deadlineHit);
    EXPECT_FALSE(watch.m_stalled);
  }
}

TEST(SdkCurlHandlePool, GrowsGeometricallyReusesAndReplaces) {
  CurlHandleContainer pool(25);
  CURL* first = pool.AcquireCurlHandle();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(2u, pool.GetPoolSize());
  CURL* second = pool.AcquireCurlHandle();
  CURL* third = pool.AcquireCurlHandle();
  EXPECT_EQ(6u, pool.GetPoolSize());
  pool.ReleaseCurlHandle(third);
  EXPECT_EQ(third, pool.AcquireCurlHandle());
  pool.DestroyCurlHandle(second);
  EXPECT_EQ(6u, pool.GetPoolSize());
  pool.ReleaseCurlHandle(nullptr);
  pool.DestroyCurlHandle(nullptr);
  pool.ReleaseCurlHandle(first);
  pool.ReleaseCurlHandle(third);

  CurlHandleContainer five(5);
  std::vector<CURL*> lent;
  for (int i = 0; i < 3; ++i) lent.push_back(five.AcquireCurlHandle());
  EXPECT_EQ(5u, five.GetPoolSize());
  for (CURL* h : lent) five.ReleaseCurlHandle(h);

  CurlHandleContainer none(0);
  EXPECT_EQ(nullptr, none.AcquireCurlHandle());
}

TEST(SdkCurlHandlePool, LowSpeedTimeInWholeSeconds) {
  // A negative time is taken as unsigned: -1 ms is 4294967295 ms.
  const struct {
    int32_t ms;
    long seconds;
  } cases[] = {{0, 0}, {1, 1}, {500, 1}, {999, 1}, {1000, 1}, {2999, 2}, {3000, 3}, {-1, 4294967L}};
  for (const auto& c : cases) EXPECT_EQ(c.seconds, CurlHandleContainer::LowSpeedTimeSeconds(c.ms)) << c.ms;
}

TEST(SdkCurlHandlePool, AtMaximumACallerWaitsForTheHandleBack) {
  sdk_test::ScopedCapture capture(LogLevel::Info);
  CurlHandleContainer pool(1);
  CURL* only = pool.AcquireCurlHandle();
  EXPECT_EQ(1u, pool.GetPoolSize());
  CURL* got = nullptr;
  std::atomic<long> waiter{0};
  std::thread t([&] {
    waiter = sdk_test::CurrentTid();
    got = pool.AcquireCurlHandle();
  });
  while (waiter == 0) std::this_thread::yield();
  sdk_test::WaitUntilSleeping(waiter);
  pool.ReleaseCurlHandle(only);
  t.join();
  EXPECT_EQ(only, got);
  EXPECT_EQ(1u, capture.log->Count("Pool cannot be grown any further, already at max size."));
  pool.ReleaseCurlHandle(got);
}

}  // namespace
