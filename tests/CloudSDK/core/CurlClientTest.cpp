// The curl client on the wire, against the Python service fake over TLS.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "CapturingLog.h"
#include "HttpFakes.h"
#include "TestPort.h"
#include "ThreadState.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/CoreErrors.h"
#include "core/http/HttpResponse.h"
#include "core/http/curl/CurlHttpClient.h"
#include "core/http/standard/StandardHttpRequest.h"
#include "core/utils/stream/ResponseStream.h"
#include "core/utils/threading/Deadline.h"

using namespace Zyl::Http;
using Zyl::Client::ClientConfiguration;
using Zyl::Client::CoreErrors;
using Zyl::Utils::Logging::LogLevel;
using sdk_test::HasHeaderLine;
using sdk_test::HasHeaderName;

namespace {

std::shared_ptr<HttpRequest> Request(const std::string& url, HttpMethod method = HttpMethod::GET) {
  auto request = std::make_shared<Standard::StandardHttpRequest>(URI(url), method);
  request->SetResponseStreamFactory(Zyl::Utils::Stream::DefaultResponseStreamFactoryMethod);
  return request;
}

std::string Body(const std::shared_ptr<HttpResponse>& response) {
  std::stringstream s;
  s << response->GetResponseBody().rdbuf();
  return s.str();
}

std::string CurlMessage(int code) {
  return "curlCode: " + std::to_string(code) + ", " + curl_easy_strerror(static_cast<CURLcode>(code));
}

int UnusedPort() { return plenth_test_port(); }

class CurlClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CurlHttpClient::InitGlobalState(); }
  void SetUp() override {
    ASSERT_TRUE(sdk_test::TestCerts().ok) << "openssl could not make the test certificates";
    ASSERT_TRUE(fake.Start("127.0.0.1", true));
  }
  // Time-outs a busy machine cannot reach; the time-out test sets its own.
  ClientConfiguration Config() const {
    ClientConfiguration config;
    config.caFile = sdk_test::TestCerts().ca;
    config.connectTimeoutMs = 60000;
    config.requestTimeoutMs = 60000;
    return config;
  }
  sdk_test::ServiceFake fake;
};

TEST_F(CurlClient, EachMethodSendsItsHeadersAndBodyWithoutLibcurlsOwn) {
  CurlHttpClient client(Config());
  struct Row {
    HttpMethod method;
    const char* contentLength;     // null: no header
    const char* transferEncoding;  // null: no header
    const char* body;              // null: no body stream
    const char* wireMethod;
    const char* wireBody;
  } rows[] = {
      {HttpMethod::GET, nullptr, nullptr, nullptr, "GET", ""},
      {HttpMethod::POST, "0", nullptr, nullptr, "POST", ""},
      {HttpMethod::POST, "25", nullptr, "0123456789012345678901234", "POST", "0123456789012345678901234"},
      {HttpMethod::PUT, "3", nullptr, "put", "PUT", "put"},
      {HttpMethod::PUT, nullptr, "chunked", "chunked-put", "PUT", "chunked-put"},
      {HttpMethod::PUT, nullptr, nullptr, nullptr, "PUT", ""},
      {HttpMethod::DELETE, nullptr, nullptr, nullptr, "DELETE", ""},
      {HttpMethod::HEAD, nullptr, nullptr, nullptr, "HEAD", ""},
      {HttpMethod::PATCH, "5", nullptr, "patch", "PATCH", "patch"},
      {HttpMethod::PATCH, nullptr, nullptr, nullptr, "PATCH", ""},
  };
  size_t n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.wireMethod + std::string(" ") + std::to_string(n));
    auto request = Request(fake.Url("/echo/" + std::to_string(n)), r.method);
    request->SetHeaderValue(VRZ_TARGET_HEADER, "Svc.Op");
    if (r.contentLength != nullptr) request->SetHeaderValue(CONTENT_LENGTH_HEADER, r.contentLength);
    if (r.transferEncoding != nullptr) request->SetHeaderValue(TRANSFER_ENCODING_HEADER, r.transferEncoding);
    if (r.body != nullptr) request->AddContentBody(std::make_shared<std::stringstream>(r.body));
    auto response = client.MakeRequest(request);
    EXPECT_FALSE(response->HasClientError()) << response->GetClientErrorMessage();
    EXPECT_EQ(HttpResponseCode::OK, response->GetResponseCode());
    if (r.method != HttpMethod::HEAD) {
      EXPECT_EQ(std::string("ok:") + r.wireMethod + ":" + r.wireBody, Body(response));
      EXPECT_EQ("text/plain", response->GetContentType());
    }
    EXPECT_EQ("127.0.0.1", request->GetResolvedRemoteHost());
    for (const char* metric : {"RequestLatency", "DnsLatency", "ConnectLatency", "SslLatency"}) {
      EXPECT_EQ(1u, request->GetRequestMetrics().count(metric)) << metric;
    }
    auto records = fake.Records();
    ASSERT_EQ(n + 1, records.size());
    const sdk_test::Recorded& got = records.back();
    EXPECT_EQ(r.wireMethod, got.method);
    EXPECT_EQ(r.wireBody, got.body);
    EXPECT_TRUE(HasHeaderLine(got.headers, "x-vrz-target: Svc.Op")) << got.headers;
    EXPECT_TRUE(HasHeaderLine(got.headers, "host: 127.0.0.1:" + std::to_string(fake.Port()))) << got.headers;
    EXPECT_FALSE(HasHeaderName(got.headers, "content-type")) << got.headers;
    EXPECT_EQ(r.transferEncoding != nullptr, HasHeaderName(got.headers, "transfer-encoding")) << got.headers;
    EXPECT_EQ(r.contentLength != nullptr, HasHeaderName(got.headers, "content-length")) << got.headers;
    ++n;
  }
  // A second call on the same request keeps the first call's metrics.
  auto request = Request(fake.Url("/echo"));
  client.MakeRequest(request);
  const auto first = request->GetRequestMetrics();
  client.MakeRequest(request);
  EXPECT_EQ(first, request->GetRequestMetrics());
  EXPECT_EQ(2u, client.GetHandleContainer().GetPoolSize());
}

TEST_F(CurlClient, TransportFailuresBecomeClientErrors) {
  CurlHttpClient client(Config());
  auto mismatch = client.MakeRequest(Request(fake.Url("/mismatch")));
  EXPECT_EQ(HttpResponseCode::OK, mismatch->GetResponseCode());
  EXPECT_TRUE(mismatch->HasClientError());
  EXPECT_EQ(CoreErrors::NETWORK_CONNECTION, mismatch->GetClientErrorType());
  EXPECT_EQ("Response body length doesn't match the content-length header.", mismatch->GetClientErrorMessage());
  EXPECT_EQ(2u, client.GetHandleContainer().GetPoolSize());

  auto refused = client.MakeRequest(Request("https://127.0.0.1:" + std::to_string(UnusedPort()) + "/"));
  EXPECT_EQ(HttpResponseCode::REQUEST_NOT_MADE, refused->GetResponseCode());
  EXPECT_EQ(CoreErrors::NETWORK_CONNECTION, refused->GetClientErrorType());
  EXPECT_EQ(CurlMessage(7), refused->GetClientErrorMessage());
  // The failed handle was replaced: the pool keeps its size and serves on.
  EXPECT_EQ(2u, client.GetHandleContainer().GetPoolSize());
  EXPECT_EQ(HttpResponseCode::OK, client.MakeRequest(Request(fake.Url("/echo")))->GetResponseCode());

  CurlHttpClient none([this] {
    ClientConfiguration c = Config();
    c.maxConnections = 0;
    return c;
  }());
  auto noHandle = none.MakeRequest(Request(fake.Url("/echo")));
  EXPECT_EQ(CoreErrors::NETWORK_CONNECTION, noHandle->GetClientErrorType());
  EXPECT_EQ("No curl handle available", noHandle->GetClientErrorMessage());
}

TEST_F(CurlClient, CertificateTrust) {
  ClientConfiguration other = Config();
  other.caFile = sdk_test::TestCerts().otherCa;
  auto untrusted = CurlHttpClient(other).MakeRequest(Request(fake.Url("/echo")));
  EXPECT_EQ(CurlMessage(CURLE_PEER_FAILED_VERIFICATION), untrusted->GetClientErrorMessage());

  EXPECT_EQ(HttpResponseCode::OK, CurlHttpClient(Config()).MakeRequest(Request(fake.Url("/echo")))->GetResponseCode());

  ClientConfiguration byPath = Config();
  byPath.caPath = sdk_test::TestCerts().caDir;
  byPath.caFile.clear();
  EXPECT_EQ(HttpResponseCode::OK, CurlHttpClient(byPath).MakeRequest(Request(fake.Url("/echo")))->GetResponseCode());

  ClientConfiguration off = other;
  off.verifySSL = false;
  EXPECT_EQ(HttpResponseCode::OK, CurlHttpClient(off).MakeRequest(Request(fake.Url("/echo")))->GetResponseCode());
  // The name is checked too: the certificate does not name 127.0.0.3.
  sdk_test::ServiceFake wrongName;
  ASSERT_TRUE(wrongName.Start("127.0.0.3", true));
  EXPECT_EQ(CurlMessage(CURLE_PEER_FAILED_VERIFICATION),
            CurlHttpClient(Config()).MakeRequest(Request(wrongName.Url("/echo")))->GetClientErrorMessage());
}

TEST_F(CurlClient, ContinuationHandlerAndTheSwitchStopTransfers) {
  CurlHttpClient client(Config());
  // Says no only at the check after the transfer: the handle goes back.
  auto request = Request(fake.Url("/echo"));
  bool received = false;
  request->SetDataReceivedEventHandler([&](const HttpRequest*, HttpResponse*, long long) { received = true; });
  request->SetContinueRequestHandle([&](const HttpRequest*) { return !received; });
  auto cancelled = client.MakeRequest(request);
  EXPECT_EQ(CoreErrors::USER_CANCELLED, cancelled->GetClientErrorType());
  EXPECT_EQ("Request cancelled by user's continuation handler", cancelled->GetClientErrorMessage());
  EXPECT_EQ(HttpResponseCode::REQUEST_NOT_MADE, cancelled->GetResponseCode());
  EXPECT_EQ(2u, client.GetHandleContainer().GetPoolSize());

  // Switched off from the body callback of a dripping reply, with a retry
  // sleep waiting on another thread.
  std::atomic<long> sleeper{0};
  std::thread t([&] {
    sleeper = sdk_test::CurrentTid();
    client.RetryRequestSleep(600000);
  });
  while (sleeper == 0) std::this_thread::yield();
  sdk_test::WaitUntilSleeping(sleeper);
  auto drip = Request(fake.Url("/drip"));
  drip->SetDataReceivedEventHandler(
      [&](const HttpRequest*, HttpResponse*, long long) { client.DisableRequestProcessing(); });
  auto stopped = client.MakeRequest(drip);
  t.join();
  EXPECT_EQ(CoreErrors::NETWORK_CONNECTION, stopped->GetClientErrorType());
  EXPECT_EQ(CurlMessage(CURLE_WRITE_ERROR), stopped->GetClientErrorMessage());
  EXPECT_EQ("drip", Body(stopped));
}

TEST_F(CurlClient, ConnectAndLowSpeedTimeOuts) {
  sdk_test::ServiceFake silent;
  ASSERT_TRUE(silent.Start("127.0.0.1", true, true));
  ClientConfiguration config = Config();
  config.connectTimeoutMs = 1000;
  auto start = std::chrono::steady_clock::now();
  auto handshake = CurlHttpClient(config).MakeRequest(Request(silent.Url("/")));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(CurlMessage(CURLE_OPERATION_TIMEDOUT), handshake->GetClientErrorMessage());

  config.connectTimeoutMs = 60000;
  config.requestTimeoutMs = 1000;
  auto stalled = CurlHttpClient(config).MakeRequest(Request(fake.Url("/stall")));
  EXPECT_EQ(CurlMessage(CURLE_OPERATION_TIMEDOUT), stalled->GetClientErrorMessage());
  EXPECT_EQ("abcd", Body(stalled));
}

// libcurl averages its speed over seconds, so a sent body kept a silent
// transfer "moving" long past the request time-out; the stall counts from
// the last byte either way (the watch's own test in HttpMessagesTest shows
// the rule without a clock). Here the stall ends the transfer, long before
// the fake's two minutes of silence would.
TEST_F(CurlClient, RequestTimeOutCountsFromTheLastByteAfterAnUpload) {
  ClientConfiguration config = Config();
  config.requestTimeoutMs = 1000;
  const std::string sent(64 * 1024, 'u');
  auto post = Request(fake.Url("/stall"), HttpMethod::POST);
  post->AddContentBody(std::make_shared<std::stringstream>(sent));
  post->SetHeaderValue(CONTENT_LENGTH_HEADER, std::to_string(sent.size()));
  const auto start = std::chrono::steady_clock::now();
  auto stalled = CurlHttpClient(config).MakeRequest(post);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(CurlMessage(CURLE_OPERATION_TIMEDOUT), stalled->GetClientErrorMessage());
  EXPECT_EQ(CoreErrors::NETWORK_CONNECTION, stalled->GetClientErrorType());
}

// The calling thread's deadline ends a wait that the configured time-outs
// (a minute) would not, names the step, and stops later requests unsent.
TEST_F(CurlClient, DeadlineEndsEveryWaitAndNamesTheStep) {
  namespace Threading = Zyl::Utils::Threading;
  sdk_test::ServiceFake silent;
  ASSERT_TRUE(silent.Start("127.0.0.1", true, true));
  CurlHttpClient client(Config());
  {
    const Threading::ScopedDeadline deadline(1000);
    const Threading::ScopedDeadlineStep step("the silent peer");
    const auto start = std::chrono::steady_clock::now();
    auto handshake = client.MakeRequest(Request(silent.Url("/")));
    EXPECT_EQ(CoreErrors::REQUEST_TIMEOUT, handshake->GetClientErrorType());
    EXPECT_EQ("The login timeout expired waiting for 127.0.0.1", handshake->GetClientErrorMessage());
    EXPECT_EQ("the silent peer", Threading::Deadline::ExpiredStep());
    {
      const Threading::ScopedDeadlineStep later("the echo");
      auto late = client.MakeRequest(Request(fake.Url("/echo")));
      EXPECT_EQ(CoreErrors::REQUEST_TIMEOUT, late->GetClientErrorType());
      EXPECT_EQ("the silent peer", Threading::Deadline::ExpiredStep());  // the first step that ran out
    }
    client.RetryRequestSleep(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(fake.Records().empty());
  }
  EXPECT_FALSE(Threading::Deadline::IsSet());
  EXPECT_EQ("", Threading::Deadline::ExpiredStep());
  EXPECT_EQ(60000, Threading::Deadline::Bound(60000));
  auto unbounded = client.MakeRequest(Request(fake.Url("/echo")));
  EXPECT_EQ(HttpResponseCode::OK, unbounded->GetResponseCode());
}

// When both of libcurl's time-outs come from the deadline, libcurl's
// time-out is the deadline's expiry even though the deadline's own clock (here
// held still, as a busy machine's rounding and clocks may leave it a moment
// short) has not reached it: the step is named and no later request is sent.
TEST_F(CurlClient, ATimeOutSetByTheDeadlineIsItsExpiryBeforeItsClockGetsThere) {
  namespace Threading = Zyl::Utils::Threading;
  static Threading::Deadline::Clock::time_point s_held;
  s_held = Threading::Deadline::Clock::now();
  struct HeldClock {
    HeldClock() { Threading::Deadline::SetClock([] { return s_held; }); }
    ~HeldClock() { Threading::Deadline::SetClock(nullptr); }
  } held;
  sdk_test::ServiceFake silent;
  ASSERT_TRUE(silent.Start("127.0.0.1", true, true));
  CurlHttpClient client(Config());
  const Threading::ScopedDeadline deadline(1000);
  const Threading::ScopedDeadlineStep step("the silent peer");
  auto handshake = client.MakeRequest(Request(silent.Url("/")));
  EXPECT_EQ(CoreErrors::REQUEST_TIMEOUT, handshake->GetClientErrorType());
  EXPECT_EQ("The login timeout expired waiting for 127.0.0.1", handshake->GetClientErrorMessage());
  EXPECT_EQ("the silent peer", Threading::Deadline::ExpiredStep());
  EXPECT_TRUE(Threading::Deadline::Expired());
  auto late = client.MakeRequest(Request(fake.Url("/echo")));
  EXPECT_EQ(CoreErrors::REQUEST_TIMEOUT, late->GetClientErrorType());
  EXPECT_TRUE(fake.Records().empty());
}

TEST_F(CurlClient, RedirectsNeverCarryCredentialsAway) {
  sdk_test::ServiceFake plain;
  ASSERT_TRUE(plain.Start("127.0.0.1", false));
  sdk_test::ServiceFake otherHost;
  ASSERT_TRUE(otherHost.Start("127.0.0.2", true));
  auto redirect = [&](const std::string& to, const char* code = "302") {
    char* escaped = curl_easy_escape(nullptr, to.c_str(), 0);
    std::string url = fake.Url(std::string("/redirect?code=") + code + "&to=" + escaped);
    curl_free(escaped);
    return url;
  };
  auto signedRequest = [](const std::string& url) {
    auto request = Request(url);
    request->SetHeaderValue(AUTHORIZATION_HEADER, "secret-authorization");
    request->SetHeaderValue(ZYL_SECURITY_TOKEN, "secret-token");
    return request;
  };
  CurlHttpClient client(Config());

  auto same = client.MakeRequest(signedRequest(redirect(fake.Url("/echo/final"))));
  EXPECT_EQ(HttpResponseCode::OK, same->GetResponseCode());
  EXPECT_EQ("ok:GET:", Body(same));
  auto records = fake.Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("/echo/final", records[1].path);
  EXPECT_TRUE(HasHeaderLine(records[1].headers, "x-vrz-security-token: secret-token"));

  // A 307 repeats the request with its body.
  auto post = signedRequest(redirect(fake.Url("/echo/posted"), "307"));
  post->SetMethod(HttpMethod::POST);
  post->SetHeaderValue(CONTENT_LENGTH_HEADER, "4");
  post->AddContentBody(std::make_shared<std::stringstream>("data"));
  EXPECT_EQ("ok:POST:data", Body(client.MakeRequest(post)));

  auto toOther = client.MakeRequest(signedRequest(redirect(otherHost.Url("/echo"))));
  EXPECT_EQ(HttpResponseCode::FOUND, toOther->GetResponseCode());
  EXPECT_FALSE(toOther->HasClientError());
  EXPECT_EQ("moved", Body(toOther));
  EXPECT_TRUE(otherHost.Records().empty());

  // Without credentials another https host is fine, plain http never.
  EXPECT_EQ(HttpResponseCode::OK, client.MakeRequest(Request(redirect(otherHost.Url("/echo"))))->GetResponseCode());
  EXPECT_EQ(1u, otherHost.Records().size());
  EXPECT_EQ(HttpResponseCode::FOUND, client.MakeRequest(Request(redirect(plain.Url("/echo"))))->GetResponseCode());
  EXPECT_TRUE(plain.Records().empty());
  EXPECT_EQ(HttpResponseCode::OK,
            client.MakeRequest(signedRequest(redirect(fake.Url("/echo"), "301")))->GetResponseCode());

  // A loop stops after five hops, with the last redirect as the reply.
  const size_t before = fake.Records().size();
  EXPECT_EQ(HttpResponseCode::FOUND, client.MakeRequest(Request(fake.Url("/loop")))->GetResponseCode());
  EXPECT_EQ(before + 1 + CurlHttpClient::MAX_REDIRECTS, fake.Records().size());

  ClientConfiguration global = Config();
  global.region = "zyl-global";
  const size_t seen = fake.Records().size();
  EXPECT_EQ(HttpResponseCode::FOUND,
            CurlHttpClient(global).MakeRequest(Request(redirect(fake.Url("/echo"))))->GetResponseCode());
  EXPECT_EQ(seen + 1, fake.Records().size());
}

TEST_F(CurlClient, SixteenThreadsShareFourHandles) {
  ClientConfiguration config = Config();
  config.maxConnections = 4;
  CurlHttpClient client(config);
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        auto response = client.MakeRequest(Request(fake.Url("/echo/" + std::to_string(t))));
        if (response->GetResponseCode() == HttpResponseCode::OK && Body(response) == "ok:GET:") ++answered;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(800, answered.load());
  EXPECT_EQ(4u, client.GetHandleContainer().GetPoolSize());
}

}  // namespace

namespace {

bool Listening(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// tinyproxy on loopback, with or without Basic authentication, logging every
// request it takes.
class Tinyproxy {
 public:
  Tinyproxy() = default;
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;
  ~Tinyproxy() {
    m_child.Stop();
    if (!m_dir.empty()) plenth_test::RunCommand("rm -rf '" + m_dir + "'");
  }
  bool Start(int connectPort, bool withAuth) {
    std::string bin;
    if (plenth_test::RunCommand("command -v tinyproxy", &bin) != 0) return false;
    bin = bin.substr(0, bin.find('\n'));
    // Run as root, tinyproxy drops to nobody, who cannot reach the scratch
    // folder: its log goes into a folder of its own under /tmp.
    char dir[] = "/tmp/plenth-tinyproxy-XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    m_dir = dir;
    chmod(m_dir.c_str(), 0777);
    m_port = UnusedPort();
    std::string conf = "Port " + std::to_string(m_port) + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 40\n" +
                       "LogFile \"" + m_dir + "/tinyproxy.log\"\nLogLevel Connect\nConnectPort " +
                       std::to_string(connectPort) + "\nAllow 127.0.0.1\n";
    if (getuid() == 0) conf += "User nobody\nGroup nogroup\n";
    if (withAuth) conf += "BasicAuth plenth secret-pw\n";
    sdk_test::WriteFile(m_dir + "/tinyproxy.conf", conf);
    if (!m_child.Spawn(bin + " -d -c " + m_dir + "/tinyproxy.conf >/dev/null 2>&1")) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!m_child.Alive()) return false;  // first: another process may hold its port
      if (Listening(m_port)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  int Port() const { return m_port; }
  std::string Log() const { return sdk_test::ReadFile(m_dir + "/tinyproxy.log"); }
  // Requests it logged for that target.
  size_t Connects(const std::string& target) const {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find("CONNECT " + target); at != std::string::npos;
         at = log.find("CONNECT " + target, at + 1)) {
      ++n;
    }
    return n;
  }

 private:
  sdk_test::Child m_child;
  std::string m_dir;
  int m_port = 0;
};

class CurlClientProxy : public CurlClient {
 protected:
  ClientConfiguration Proxied(const Tinyproxy& proxy) const {
    ClientConfiguration config = Config();
    config.proxyHost = "127.0.0.1";
    config.proxyPort = static_cast<uint32_t>(proxy.Port());
    return config;
  }
};

TEST_F(CurlClientProxy, HttpsThroughConnectAndBypassedHosts) {
  Tinyproxy open;
  if (!open.Start(fake.Port(), false)) GTEST_SKIP() << "tinyproxy is not installed (scripts/deps.sh installs it)";
  const std::string target = "127.0.0.1:" + std::to_string(fake.Port());
  ClientConfiguration config = Proxied(open);
  EXPECT_EQ(HttpResponseCode::OK, CurlHttpClient(config).MakeRequest(Request(fake.Url("/echo")))->GetResponseCode());
  EXPECT_EQ(1u, open.Connects(target)) << open.Log();

  Zyl::Utils::Array<std::string> bypass(2);
  bypass[0] = "example.invalid";
  bypass[1] = "localhost";
  config.nonProxyHosts = bypass;
  EXPECT_EQ(HttpResponseCode::OK,
            CurlHttpClient(config).MakeRequest(Request(fake.Url("/echo", "localhost")))->GetResponseCode());
  EXPECT_EQ(0u, open.Connects("localhost"));
  EXPECT_EQ(2u, fake.Records().size());
}

TEST_F(CurlClientProxy, BasicAuthenticationAndNoSecretInTheTraceLog) {
  Tinyproxy guarded;
  if (!guarded.Start(fake.Port(), true)) GTEST_SKIP() << "tinyproxy is not installed (scripts/deps.sh installs it)";
  ClientConfiguration config = Proxied(guarded);
  auto refused = CurlHttpClient(config).MakeRequest(Request(fake.Url("/echo")));
  EXPECT_TRUE(refused->HasClientError());
  EXPECT_TRUE(fake.Records().empty());

  sdk_test::ScopedCapture capture(LogLevel::Trace);
  config.proxyUserName = "plenth";
  config.proxyPassword = "secret-pw";
  auto request = Request(fake.Url("/echo"));
  request->SetHeaderValue(AUTHORIZATION_HEADER, "secret-authorization");
  request->SetHeaderValue(ZYL_SECURITY_TOKEN, "secret-token");
  auto response = CurlHttpClient(config).MakeRequest(request);
  EXPECT_EQ(HttpResponseCode::OK, response->GetResponseCode()) << response->GetClientErrorMessage();
  auto records = fake.Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_TRUE(HasHeaderLine(records[0].headers, "x-vrz-security-token: secret-token"));
  EXPECT_EQ(0u, capture.log->Count("secret"));
  EXPECT_EQ(1u, capture.log->CountTagged("CurlHttpClient", "] x-vrz-security-token: "));
  EXPECT_EQ(1u, capture.log->CountTagged("CurlHttpClient", "] authorization: "));
  EXPECT_LT(0u, capture.log->Count("(HeaderOut)"));
}

}  // namespace
