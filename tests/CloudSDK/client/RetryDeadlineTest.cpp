// The request loops of the service client and of the resource client under a
// login deadline read on a clock that the test moves: no attempt starts once
// the deadline has passed, whatever the retry strategy would still allow.
// Each request notes whether the deadline had passed when it came in, so the
// verdict does not depend on how long the machine takes for anything.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ScriptedHttpFactory.h"
#include "SdkFixture.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/RetryStrategy.h"
#include "core/client/ZYLClient.h"
#include "core/client/ZYLErrorMarshaller.h"
#include "core/http/HttpClient.h"
#include "core/http/standard/StandardHttpResponse.h"
#include "core/internal/ZYLHttpResourceClient.h"
#include "core/utils/threading/Deadline.h"

namespace {

namespace Deadline = Zyl::Utils::Threading::Deadline;
using Zyl::Client::CoreError;
using Zyl::Client::CoreErrors;

// The steady clock moved on by what the test added.
std::atomic<int64_t> g_skewMs{0};
Deadline::Clock::time_point SkewedNow() { return Deadline::Clock::now() + std::chrono::milliseconds(g_skewMs.load()); }

// The peer: every request fails with a retryable network error until the
// set number of failures is spent, then answers 200 with the body; each
// request moves the clock on by the set amount after it is noted.
struct Peer {
  std::mutex lock;
  std::vector<bool> expiredAtRequest;
  int failures = 0;
  int64_t skewPerRequestMs = 0;
  std::string body;
  std::atomic<int32_t> delayMs{0};
};
Peer g_peer;

class ScriptedHttpClient : public Zyl::Http::HttpClient {
 public:
  std::shared_ptr<Zyl::Http::HttpResponse> MakeRequest(const std::shared_ptr<Zyl::Http::HttpRequest>& request,
                                                       Zyl::Utils::RateLimits::RateLimiterInterface*,
                                                       Zyl::Utils::RateLimits::RateLimiterInterface*) const override {
    auto response = std::make_shared<Zyl::Http::Standard::StandardHttpResponse>(request);
    std::lock_guard<std::mutex> guard(g_peer.lock);
    g_peer.expiredAtRequest.push_back(Deadline::Expired());
    g_skewMs += g_peer.skewPerRequestMs;
    if (g_peer.failures > 0) {
      --g_peer.failures;
      response->SetClientErrorType(CoreErrors::NETWORK_CONNECTION);
      response->SetClientErrorMessage("refused");
      return response;
    }
    response->SetResponseCode(Zyl::Http::HttpResponseCode::OK);
    response->GetResponseBody() << g_peer.body;
    return response;
  }
};

// Ten retries, each after the peer's delay.
class PatientRetries : public Zyl::Client::RetryStrategy {
 public:
  bool ShouldRetry(const CoreError& error, int32_t attemptedRetries) const override {
    return error.ShouldRetry() && attemptedRetries < 10;
  }
  int32_t CalculateDelayBeforeNextRetry(const CoreError&, int32_t) const override { return g_peer.delayMs.load(); }
  int32_t GetMaxAttempts() const override { return 11; }
};

class CallRequest : public Zyl::OrvaneWebServiceRequest {
 public:
  std::shared_ptr<std::iostream> GetBody() const override { return nullptr; }
  Zyl::Http::HeaderValueCollection GetHeaders() const override { return {}; }
  const char* GetServiceRequestName() const override { return "Call"; }
};

const int64_t kDeadlineMs = 60000;

struct Case {
  const char* what;
  int64_t skewBeforeMs;  // the clock's move between the deadline's start and the call
  int failures;
  int64_t skewPerRequestMs;
  int32_t delayMs;  // before each retry
  size_t requests;
  bool succeeds;
};

// The same cases for both loops. The sleeps are real (a minute unless the
// deadline cuts them to the 50 ms left, or 1 ms), all else is the moved clock.
const Case kCases[] = {
    {"the deadline passed before the call", kDeadlineMs + 1000, 100, 0, 60000, 0, false},
    {"the deadline passes during an attempt", 0, 100, kDeadlineMs + 1000, 60000, 1, false},
    {"the deadline cuts the sleep short", 0, 100, kDeadlineMs - 50, 60000, 1, false},
    {"retries within the deadline", 0, 2, 1000, 1, 3, true},
};

class RetryDeadline : public sdk_test::StartedSdk {
 protected:
  void PrepareEnvironment() override {
    options.httpClientFactoryCreator = [] {
      return std::make_shared<sdk_test::ScriptedHttpFactory<ScriptedHttpClient>>();
    };
    Deadline::SetClock(SkewedNow);
  }
  void TearDown() override {
    Deadline::SetClock(nullptr);
    sdk_test::StartedSdk::TearDown();
  }
  static void Script(const Case& c, const std::string& body) {
    std::lock_guard<std::mutex> guard(g_peer.lock);
    g_peer.expiredAtRequest.clear();
    g_peer.failures = c.failures;
    g_peer.skewPerRequestMs = c.skewPerRequestMs;
    g_peer.body = body;
    g_peer.delayMs = c.delayMs;
    g_skewMs = 0;
  }
  static void CheckRequests(const Case& c) {
    std::lock_guard<std::mutex> guard(g_peer.lock);
    EXPECT_EQ(c.requests, g_peer.expiredAtRequest.size());
    for (size_t i = 0; i < g_peer.expiredAtRequest.size(); ++i) {
      EXPECT_FALSE(g_peer.expiredAtRequest[i]) << "request " << i + 1 << " started after the deadline";
    }
  }
};

TEST_F(RetryDeadline, ServiceClientStartsNoAttemptAfterTheDeadline) {
  Zyl::Client::ClientConfiguration config;
  config.region = "test-region-1";
  config.retryStrategy = std::make_shared<PatientRetries>();
  auto credentials =
      std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(Zyl::Auth::ZYLCredentials("AKIDRETRY", "retry-secret"));
  Zyl::Client::ZYLXMLClient client(config,
                                   std::make_shared<Zyl::Client::ZYLAuthV4Signer>(credentials, "svc", "test-region-1"),
                                   std::make_shared<Zyl::Client::XmlErrorMarshaller>());
  client.SetServiceClientName("Svc");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Script(c, "<Ok/>");
    const Zyl::Utils::Threading::ScopedDeadline deadline(kDeadlineMs);
    g_skewMs += c.skewBeforeMs;
    const auto outcome = client.MakeRequest(Zyl::Http::URI("https://svc.example:8443/"), CallRequest());
    CheckRequests(c);
    EXPECT_EQ(c.succeeds, outcome.Succeeded());
    if (c.succeeds) {
      EXPECT_EQ("", Deadline::ExpiredStep());
      continue;
    }
    EXPECT_EQ("Svc Call at svc.example:8443", Deadline::ExpiredStep());
    if (c.requests == 0) {
      EXPECT_EQ(CoreErrors::REQUEST_TIMEOUT, outcome.GetErrorRef().GetErrorType());
      EXPECT_EQ("The login timeout expired before the request to svc.example was sent",
                outcome.GetErrorRef().GetMessage());
    } else {
      // What the last attempt answered.
      EXPECT_EQ(CoreErrors::NETWORK_CONNECTION, outcome.GetErrorRef().GetErrorType());
    }
  }
}

TEST_F(RetryDeadline, ResourceClientStartsNoAttemptAfterTheDeadline) {
  Zyl::Client::ClientConfiguration config = PatientResourceConfig();
  config.retryStrategy = std::make_shared<PatientRetries>();
  const Zyl::Internal::ZYLHttpResourceClient client(config, "NodexMetadataClient");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Script(c, "the resource");
    const Zyl::Utils::Threading::ScopedDeadline deadline(kDeadlineMs);
    g_skewMs += c.skewBeforeMs;
    const auto result = client.GetResourceWithZYLWebServiceResult("http://169.254.169.254", "/latest/x", nullptr);
    CheckRequests(c);
    EXPECT_EQ(c.succeeds ? "the resource" : "", result.GetPayload());
    EXPECT_EQ(c.succeeds ? "" : "the instance metadata service at 169.254.169.254:80", Deadline::ExpiredStep());
  }
}

}  // namespace
