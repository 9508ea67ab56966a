// The client base and its request loop against the scripted HTTPS fake,
// which checks every signature with tests/peers/cloud/sigv4.py.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <thread>

#include "CapturingLog.h"
#include "HttpFakes.h"
#include "SdkFixture.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthSignerProvider.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/ZYLClient.h"
#include "core/client/ZYLErrorMarshaller.h"
#include "core/http/HttpClient.h"
#include "core/http/HttpClientFactory.h"
#include "core/http/HttpResponse.h"
#include "core/utils/stream/ResponseStream.h"
#include "core/net/SimpleUDP.h"

namespace {

using Zyl::Client::CoreError;
using Zyl::Client::CoreErrors;
using Zyl::Http::HttpMethod;

// The client signs with these, and StartService gives the fake the same key and secret to check
// the signatures against.
const char kKeyId[] = "AKIDSERVICE";
const char kSecret[] = "service/secret+key";
const char kToken[] = "session-token-value";

// Fixed delay, a fixed number of retries, only retryable errors.
class CountingRetryStrategy : public Zyl::Client::RetryStrategy {
 public:
  CountingRetryStrategy(int32_t maxRetries, int32_t delayMs) : m_maxRetries(maxRetries), m_delayMs(delayMs) {}
  bool ShouldRetry(const CoreError& error, int32_t attemptedRetries) const override {
    // The counter starts at 0 for the first retry, so a limit of 3 allows counters 0 to 2 and four
    // requests in all. A limit of 0 sends the call once.
    return error.ShouldRetry() && attemptedRetries < m_maxRetries;
  }
  int32_t CalculateDelayBeforeNextRetry(const CoreError&, int32_t) const override { return m_delayMs; }
  int32_t GetMaxAttempts() const override { return m_maxRetries + 1; }

 private:
  int32_t m_maxRetries, m_delayMs;
};

class TestRequest : public Zyl::OrvaneWebServiceRequest {
 public:
  explicit TestRequest(std::string body = "", std::string contentType = "application/x-www-form-urlencoded")
      : m_body(std::move(body)), m_contentType(std::move(contentType)) {}
  std::shared_ptr<std::iostream> GetBody() const override {
    // No body is a null pointer and not an empty stream; the client then decides from the method
    // whether to state a length of 0.
    if (m_body.empty()) return nullptr;
    // Each call makes a new stream, so a reader that has used up one body leaves the next one
    // whole.
    auto s = std::make_shared<std::stringstream>();
    *s << m_body;
    return s;
  }
  Zyl::Http::HeaderValueCollection GetHeaders() const override { return {{"content-type", m_contentType}}; }
  const char* GetServiceRequestName() const override { return "TestCall"; }

 private:
  std::string m_body, m_contentType;
};

class ServiceCalls : public sdk_test::StartedSdk {
 protected:
  // The error format must fit the marshaller that the test gives its client. A secret other than
  // the default makes the fake refuse every signature the client sends.
  void StartService(const std::string& errorFormat, const std::string& secret = kSecret) {
    const std::string dir = plenth_test::MakeTempDir("secrets");
    sdk_test::WriteFile(dir + "/secrets.json", std::string("{\"") + kKeyId + "\": \"" + secret + "\"}");
    ASSERT_TRUE(fake.Start("127.0.0.1", true, false, true,
                           "--sigv4-secrets " + dir + "/secrets.json --error-format " + errorFormat));
    fake.SetScript("{}");
  }

  Zyl::Client::ClientConfiguration Config(int32_t maxRetries = 3, int32_t delayMs = 1) {
    Zyl::Client::ClientConfiguration config;
    config.region = "test-region-1";
    config.caFile = sdk_test::TestCerts().ca;
    // A minute is far more than a local reply needs. Shorter limits could add timeouts on a busy
    // machine, and with them retries that upset the exact request counts of the tests.
    config.connectTimeoutMs = 60000;
    config.requestTimeoutMs = 60000;
    config.retryStrategy = std::make_shared<CountingRetryStrategy>(maxRetries, delayMs);
    return config;
  }

  std::shared_ptr<Zyl::Client::ZYLAuthV4Signer> Signer() {
    auto creds = std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(
        Zyl::Auth::ZYLCredentials(kKeyId, kSecret, kToken));
    // The signer's region is fixed here and does not follow the client's configuration. The region
    // test relies on this: its client is set to zyl-global, yet the first signature names
    // test-region-1.
    return std::make_shared<Zyl::Client::ZYLAuthV4Signer>(creds, "svc", "test-region-1");
  }

  template <typename Client, typename Marshaller>
  std::unique_ptr<Client> MakeClient(const Zyl::Client::ClientConfiguration& config,
                                     std::shared_ptr<Zyl::Client::ZYLAuthV4Signer> signer = nullptr) {
    // A test passes its own signer when it wants to read the clock offset that the client sets on
    // it.
    if (!signer) signer = Signer();
    return std::unique_ptr<Client>(new Client(config, signer, std::make_shared<Marshaller>()));
  }

  // One call of POST / on the fake. A wait of two minutes or more is ended by
  // switching request processing off, which fails the call.
  Zyl::Client::XmlReplyOutcome CallWatched(Zyl::Client::ZYLXMLClient& client) {
    // Written by the calling thread and read by the watchdog, hence atomic.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 1200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!done) client.DisableRequestProcessing();
    });
    auto outcome = client.MakeRequest(Zyl::Http::URI(fake.Url("/")), TestRequest("x=1"));
    // Must come before the join: the watchdog looks at the flag every 100 ms, and without it the
    // join would last the full two minutes and the client would be switched off.
    done = true;
    watchdog.join();
    return outcome;
  }

  // Finds a header in the raw text of a recorded request, in any case of letters. The name must
  // begin a line, so a search for date does not hit x-vrz-date. It goes into the pattern
  // unescaped, so it may hold no characters special to a regex. A missing header gives a marker
  // text, which no comparison with an expected value can mistake for an empty header.
  static std::string Header(const sdk_test::Recorded& r, const std::string& name) {
    std::smatch m;
    std::regex re("(^|\r\n)" + name + ": ([^\r]*)\r\n", std::regex::icase);
    return std::regex_search(r.headers, m, re) ? m[2].str() : std::string("<absent>");
  }
};

TEST_F(ServiceCalls, XmlCallIsSignedAndTagged) {
  StartService("xml");
  fake.SetScript(R"({"POST /call": [{"status": 200, "body": "<CallResponse><Result>7</Result></CallResponse>"}]})");
  auto client = MakeClient<Zyl::Client::ZYLXMLClient, Zyl::Client::XmlErrorMarshaller>(Config());
  auto outcome = client->MakeRequest(Zyl::Http::URI(fake.Url("/call")), TestRequest("Action=Call&Version=1"));
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  EXPECT_EQ("CallResponse", outcome.GetResultRef().GetPayload().GetRootElement().GetName());
  const auto records = fake.Records();
  ASSERT_EQ(1u, records.size());
  // The pattern is that of a random UUID in capitals: the third group begins with the version 4,
  // the fourth with 8, 9, A or B.
  EXPECT_TRUE(std::regex_match(Header(records[0], "vrz-sdk-invocation-id"),
                               std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
  // The first attempt sends neither ttl nor max; both appear from the second one on.
  EXPECT_EQ("attempt=1", Header(records[0], "vrz-sdk-request"));
  // The length of the form text: 11 for the action, 1 for the ampersand and 9 for the version.
  EXPECT_EQ("21", Header(records[0], "content-length"));
  EXPECT_EQ(kToken, Header(records[0], "x-vrz-security-token"));
}

TEST_F(ServiceCalls, JsonCallAndBodylessPost) {
  StartService("json");
  fake.SetScript(R"({"POST /": [{"status": 200, "body": "{\"Answer\": 42}"}]})");
  auto client = MakeClient<Zyl::Client::ZYLJsonClient, Zyl::Client::JsonErrorMarshaller>(Config());
  auto outcome = client->MakeRequest(Zyl::Http::URI(fake.Url("/")), TestRequest("", "application/json"));
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  EXPECT_EQ(42, outcome.GetResultRef().GetPayload().View().GetInteger("Answer"));
  const auto records = fake.Records();
  ASSERT_EQ(1u, records.size());
  // A POST without a body still states its length, as 0.
  EXPECT_EQ("0", Header(records[0], "content-length"));
}

TEST_F(ServiceCalls, RetriesKeepTheInvocationIdAndCountAttempts) {
  StartService("xml");
  // The strategy retries only errors marked retryable, so the throttling reply, the bare 503 and
  // the cut connection must each come back with that mark for the call to reach the fourth reply.
  fake.SetScript(R"({"POST /": [
      {"status": 400, "body": "<ErrorResponse><Error><Code>Throttling</Code><Message>slow</Message></Error></ErrorResponse>"},
      {"status": 503},
      {"cut": true},
      {"status": 200, "body": "<Ok/>"}]})");
  auto client = MakeClient<Zyl::Client::ZYLXMLClient, Zyl::Client::XmlErrorMarshaller>(Config(5));
  auto outcome = client->MakeRequest(Zyl::Http::URI(fake.Url("/")), TestRequest("Action=A"));
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  const auto records = fake.Records();
  ASSERT_EQ(4u, records.size());
  const std::string id = Header(records[0], "vrz-sdk-invocation-id");
  // The max of 6 is the five retries of the strategy plus the first attempt.
  const std::regex withTtl("ttl=\\d{8}T\\d{6}Z; attempt=(\\d); max=6");
  // Starts at the second record, since the first carries no ttl. The record at index i is attempt
  // i + 1.
  for (size_t i = 1; i < records.size(); ++i) {
    EXPECT_EQ(id, Header(records[i], "vrz-sdk-invocation-id"));
    std::smatch m;
    const std::string info = Header(records[i], "vrz-sdk-request");
    // The server's "date" gives the ttl; a cut connection has none and keeps the earlier one.
    ASSERT_TRUE(std::regex_match(info, m, withTtl)) << info;
    EXPECT_EQ(std::to_string(i + 1), m[1].str());
  }
}

TEST_F(ServiceCalls, ErrorsWithoutBody) {
  StartService("xml");
  // With no retries each status is met by one request, and its error is the outcome of the call.
  auto client = MakeClient<Zyl::Client::ZYLXMLClient, Zyl::Client::XmlErrorMarshaller>(Config(0));
  struct Case {
    int status;
    CoreErrors type;
    bool retryable;
  };
  // Without a body only the status is left to judge by: 403 and 404 get a type of their own, the
  // 5xx codes stay unknown but may be retried, and 418 is unknown and final.
  for (const Case& c : {Case{403, CoreErrors::ACCESS_DENIED, false}, Case{404, CoreErrors::RESOURCE_NOT_FOUND, false},
                        Case{503, CoreErrors::UNKNOWN, true}, Case{500, CoreErrors::UNKNOWN, true},
                        Case{418, CoreErrors::UNKNOWN, false}}) {
    fake.SetScript("{\"POST /\": [{\"status\": " + std::to_string(c.status) + "}], \"_n\": " +
                   std::to_string(c.status) + "}");
    auto outcome = client->MakeRequest(Zyl::Http::URI(fake.Url("/")), TestRequest("x=1"));
    ASSERT_FALSE(outcome.Succeeded());
    EXPECT_EQ(c.type, outcome.GetErrorRef().GetErrorType()) << c.status;
    EXPECT_EQ("No response body.", outcome.GetErrorRef().GetMessage());
    EXPECT_EQ(c.retryable, outcome.GetErrorRef().ShouldRetry()) << c.status;
    EXPECT_EQ(c.status, static_cast<int>(outcome.GetErrorRef().GetResponseCode()));
  }
}

TEST_F(ServiceCalls, MalformedBodies) {
  StartService("xml");
  fake.SetScript(R"({"POST /": [{"status": 200, "body": "<a><b></a>"}], "GET /": [{"status": 200, "body": "{\"a\": "}]})");
  auto xml = MakeClient<Zyl::Client::ZYLXMLClient, Zyl::Client::XmlErrorMarshaller>(Config());
  auto bad = xml->MakeRequest(Zyl::Http::URI(fake.Url("/")), TestRequest("x=1"));
  ASSERT_FALSE(bad.Succeeded());
  EXPECT_EQ(CoreErrors::UNKNOWN, bad.GetErrorRef().GetErrorType());
  EXPECT_EQ("Xml Parse Error", bad.GetErrorRef().GetExceptionName());
  // A broken document under status 200 is final, although the strategy would still allow three
  // retries.
  EXPECT_FALSE(bad.GetErrorRef().ShouldRetry());

  auto json = MakeClient<Zyl::Client::ZYLJsonClient, Zyl::Client::JsonErrorMarshaller>(Config());
  auto partial = json->MakeRequest(Zyl::Http::URI(fake.Url("/")), TestRequest("", "application/json"),
                                   HttpMethod::GET);
  // The request form of the JSON client reports success even when the text does not parse, so
  // callers must ask the payload. The URI form below turns the same kind of reply into an error.
  ASSERT_TRUE(partial.Succeeded());
  EXPECT_FALSE(partial.GetResultRef().GetPayload().WasParseSuccessful());
  auto uriForm = json->MakeRequest(Zyl::Http::URI(fake.Url("/")), HttpMethod::GET, "SignatureV4", "Get");
  ASSERT_FALSE(uriForm.Succeeded());
  EXPECT_EQ("Json Parser Error", uriForm.GetErrorRef().GetExceptionName());
}

TEST_F(ServiceCalls, EmptySuccessBodiesReadAsCode200) {
  StartService("xml");
  fake.SetScript(R"({"POST /": [{"status": 204}, {"status": 204}], "GET /": [{"status": 202, "body": "<a><b></a>"}]})");
  auto xml = MakeClient<Zyl::Client::ZYLXMLClient, Zyl::Client::XmlErrorMarshaller>(Config());
  auto document = xml->MakeRequest(Zyl::Http::URI(fake.Url("/")), TestRequest("x=1"));
  ASSERT_TRUE(document.Succeeded()) << document.GetErrorRef().GetMessage();
  // The reply's 204 does not reach the caller; an empty success comes back as 200 from both
  // clients.
  EXPECT_EQ(200, static_cast<int>(document.GetResultRef().GetResponseCode()));
  auto json = MakeClient<Zyl::Client::ZYLJsonClient, Zyl::Client::JsonErrorMarshaller>(Config());
  auto value = json->MakeRequest(Zyl::Http::URI(fake.Url("/")), TestRequest("x=1"));
  ASSERT_TRUE(value.Succeeded()) << value.GetErrorRef().GetMessage();
  EXPECT_EQ(200, static_cast<int>(value.GetResultRef().GetResponseCode()));

  // The URI form hands an unparsable document on, with the reply's own code.
  auto unparsed = xml->MakeRequest(Zyl::Http::URI(fake.Url("/")), HttpMethod::GET, "SignatureV4", "Get");
  ASSERT_TRUE(unparsed.Succeeded()) << unparsed.GetErrorRef().GetMessage();
  EXPECT_FALSE(unparsed.GetResultRef().GetPayload().WasParseSuccessful());
  EXPECT_EQ(202, static_cast<int>(unparsed.GetResultRef().GetResponseCode()));
}

TEST_F(ServiceCalls, WrongSecretIsRefusedByTheService) {
  // The fake computes the signature with a secret that differs from the client's, so the two
  // cannot agree.
  StartService("json", "another secret");
  fake.SetScript(R"({"POST /": [{"status": 200, "body": "{}"}]})");
  auto client = MakeClient<Zyl::Client::ZYLJsonClient, Zyl::Client::JsonErrorMarshaller>(Config(0));
  auto outcome = client->MakeRequest(Zyl::Http::URI(fake.Url("/")), TestRequest("{}", "application/json"));
  ASSERT_FALSE(outcome.Succeeded());
  EXPECT_EQ(CoreErrors::SIGNATURE_DOES_NOT_MATCH, outcome.GetErrorRef().GetErrorType());
  EXPECT_EQ(403, static_cast<int>(outcome.GetErrorRef().GetResponseCode()));
}

TEST_F(ServiceCalls, ServerClockTenMinutesAheadIsCorrectedWithoutSleeping) {
  StartService("xml");
  // The offset is in seconds: 600 here is the 600000 ms that the signer must have learned by the
  // end.
  fake.SetScript(R"({"_clock_offset": 600, "POST /": [{"status": 200, "body": "<Ok/>"}]})");
  // A sleep would last an hour and fail the watched call.
  auto signer = Signer();
  auto client = MakeClient<Zyl::Client::ZYLXMLClient, Zyl::Client::XmlErrorMarshaller>(Config(2, 3600000), signer);
  auto outcome = CallWatched(*client);
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  // The first request is refused for its time, the second is signed with the corrected clock and
  // passes.
  EXPECT_EQ(2u, fake.Records().size());
  // The tolerance leaves room for a server date in whole seconds and for the time the reply takes.
  EXPECT_NEAR(600000, signer->GetClockSkewOffset().count(), 5000);
}

TEST_F(ServiceCalls, WithoutSkewAdjustmentTheLoopSleepsAndGivesUp) {
  StartService("xml");
  fake.SetScript(R"({"_clock_offset": -600, "POST /": [{"status": 200, "body": "<Ok/>"}]})");
  auto config = Config(2, 1);
  // With the correction off, each attempt is signed with the same wrong clock. The error is still
  // retryable, so the strategy's two retries are spent: three requests with two waits between
  // them.
  config.enableClockSkewAdjustment = false;
  auto signer = Signer();
  auto client = MakeClient<Zyl::Client::ZYLXMLClient, Zyl::Client::XmlErrorMarshaller>(config, signer);
  // Captures at Trace level, so that the search below for the secret and the token covers the
  // detailed lines too.
  sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Trace);
  auto outcome = client->MakeRequest(Zyl::Http::URI(fake.Url("/")), TestRequest("x=1"));
  ASSERT_FALSE(outcome.Succeeded());
  EXPECT_EQ(CoreErrors::REQUEST_TIME_TOO_SKEWED, outcome.GetErrorRef().GetErrorType());
  EXPECT_EQ(3u, fake.Records().size());
  EXPECT_EQ(0, signer->GetClockSkewOffset().count());
  EXPECT_EQ(2u, capture.log->Count("Request failed, now waiting 1 ms before attempting again."));
  for (const std::string& line : capture.log->Lines()) {
    EXPECT_EQ(std::string::npos, line.find(kSecret)) << line;
    EXPECT_EQ(std::string::npos, line.find(kToken)) << line;
  }
}

// Names a region for every error, as a service that redirects would.
class RegionNamingMarshaller : public Zyl::Client::XmlErrorMarshaller {
 public:
  std::string ExtractRegion(const CoreError&) const override { return "test-region-2"; }
};

TEST_F(ServiceCalls, GlobalClientRetriesOnceInTheRegionAnErrorNames) {
  StartService("xml");
  const std::string denied =
      R"({"status": 403, "body": "<ErrorResponse><Error><Code>AccessDenied</Code><Message>m</Message></Error></ErrorResponse>"})";
  struct Case {
    const char* what;
    const char* region;
    std::string replies;
    bool succeeds;
    size_t attempts;
  } cases[] = {
      // The strategy allows no retry and an hour's wait: only a region retry gets the second attempt.
      {"new region", "zyl-global", denied + R"(, {"status": 200, "body": "<Ok/>"})", true, 2},
      {"same region again", "zyl-global", denied + ", " + denied + R"(, {"status": 200, "body": "<Ok/>"})", false, 2},
      {"not a redirect code", "zyl-global", R"({"status": 500}, {"status": 200, "body": "<Ok/>"})", false, 1},
      {"regional client", "test-region-1", denied + R"(, {"status": 200, "body": "<Ok/>"})", false, 1},
  };
  // The second case shows the limit of the region retry: the second denial names the region just
  // used, so the call ends there although a third reply would succeed. The last case shows that a
  // client with a region of its own does not follow the error at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Consecutive scripts differ, so each case starts at its first reply.
    fake.SetScript(R"({"POST /": [)" + c.replies + "]}");
    fake.ClearRecords();
    auto config = Config(0, 3600000);
    config.region = c.region;
    std::unique_ptr<Zyl::Client::ZYLXMLClient> client(
        new Zyl::Client::ZYLXMLClient(config, Signer(), std::make_shared<RegionNamingMarshaller>()));
    auto outcome = CallWatched(*client);
    EXPECT_EQ(c.succeeds, outcome.Succeeded());
    const auto records = fake.Records();
    ASSERT_EQ(c.attempts, records.size());
    // The region is part of the scope in the authorization header, so the header tells which
    // region each attempt was signed for.
    EXPECT_NE(std::string::npos, Header(records[0], "authorization").find("/test-region-1/svc/"));
    if (records.size() > 1) {
      EXPECT_NE(std::string::npos, Header(records[1], "authorization").find("/test-region-2/svc/"));
    }
  }
}

TEST_F(ServiceCalls, InvalidHostsFailBeforeSending) {
  // No fake is started, as these calls must fail before anything is sent.
  auto client = MakeClient<Zyl::Client::ZYLXMLClient, Zyl::Client::XmlErrorMarshaller>(Config());
  // A label that begins with a hyphen, one of 64 characters where 63 is the limit, and one with an
  // underscore.
  for (const std::string& host : std::vector<std::string>{"-a.example", std::string(64, 'a') + ".example", "a_b.example"}) {
    auto outcome = client->MakeRequest(Zyl::Http::URI("https://" + host + "/"), TestRequest("x=1"));
    ASSERT_FALSE(outcome.Succeeded());
    EXPECT_EQ(CoreErrors::VALIDATION, outcome.GetErrorRef().GetErrorType()) << host;
    EXPECT_EQ("Invalid DNS Label found in URI host", outcome.GetErrorRef().GetMessage());
  }
  // The check lets an empty label between two dots pass.
  EXPECT_TRUE(Zyl::Utils::IsValidHost("a..b"));
  EXPECT_TRUE(Zyl::Utils::IsValidHost(std::string(63, 'a') + ".example"));
}

TEST_F(ServiceCalls, DisablingProcessingEndsTheWaitAndTheCall) {
  StartService("xml");
  fake.SetScript(R"({"POST /": [{"status": 500, "body": "<Error><Code>InternalFailure</Code><Message>m</Message></Error>"}]})");
  auto client = MakeClient<Zyl::Client::ZYLXMLClient, Zyl::Client::XmlErrorMarshaller>(Config(5, 3600000));
  // Waits for the first request to arrive, so the switch cannot fall before the call has sent
  // anything. It may still fall just before the wait begins, so a wait that starts after the
  // switch has to end as well.
  std::thread canceller([&] {
    while (fake.Records().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client->DisableRequestProcessing();
  });
  // Every wait would last an hour: only the switch can end the call.
  auto outcome = client->MakeRequest(Zyl::Http::URI(fake.Url("/")), TestRequest("x=1"));
  // The thread uses the client by reference and must be finished before the client goes away.
  canceller.join();
  EXPECT_FALSE(outcome.Succeeded());
  client->EnableRequestProcessing();
}

// A signer whose clock stands still at a chosen instant.
class FixedClockSigner : public Zyl::Client::ZYLAuthV4Signer {
 public:
  // Anonymous credentials are enough, since the test sends no request.
  FixedClockSigner(int64_t millis)
      : ZYLAuthV4Signer(std::make_shared<Zyl::Auth::AnonymousZYLCredentialsProvider>(), "svc", "r"), m_at(millis) {}
  // The server's date is compared with this time. A clock that stands still makes the difference
  // exact to the millisecond, which a real one could not.
  Zyl::Utils::DateTime GetSigningTimestamp() const override { return Zyl::Utils::DateTime(m_at); }

 private:
  int64_t m_at;
};

TEST_F(ServiceCalls, SkewThresholdIsFourMinutes) {
  const int64_t server = 1767225600000;  // 2026-01-01T00:00:00Z
  const std::string serverDate = "20260101T000000Z";
  struct Case {
    int64_t signerAt;
    bool adjusted;
  };
  // The limit of 240000 ms is inclusive and holds in both directions: 239999 on either side leaves
  // the clock alone, 240000 moves it.
  for (const Case& c : {Case{server - 239999, false}, Case{server - 240000, true}, Case{server + 239999, false},
                        Case{server + 240000, true}}) {
    auto signer = std::make_shared<FixedClockSigner>(c.signerAt);
    auto client = std::unique_ptr<Zyl::Client::ZYLXMLClient>(
        new Zyl::Client::ZYLXMLClient(Config(), signer, std::make_shared<Zyl::Client::XmlErrorMarshaller>()));
    // Built as not retryable, so a retryable error after the call can only come from the
    // adjustment.
    CoreError error(CoreErrors::SIGNATURE_DOES_NOT_MATCH, "SignatureDoesNotMatch", "m", false);
    // The two dates disagree on purpose. The service's own header has to win: the date of 2001 is
    // decades away from the signer's clock and would make every case adjust.
    error.SetResponseHeaders({{"x-vrz-date", serverDate}, {"date", "Mon, 01 Jan 2001 00:00:00 GMT"}});
    Zyl::Client::HttpReplyOutcome outcome(error);
    EXPECT_EQ(c.adjusted, client->AdjustClockSkew(outcome, "SignatureV4")) << c.signerAt - server;
    // The outcome is changed in place: the error becomes retryable but keeps its name and its
    // headers.
    EXPECT_EQ(c.adjusted, outcome.GetErrorRef().ShouldRetry());
    EXPECT_EQ("SignatureDoesNotMatch", outcome.GetErrorRef().GetExceptionName());
    if (c.adjusted) {
      EXPECT_EQ(serverDate, outcome.GetErrorRef().GetResponseHeaders().at("x-vrz-date"));
      EXPECT_NE(0, signer->GetClockSkewOffset().count());
    }
    // With a signer name the client does not know there is no clock to correct, so the answer is
    // false even for an error that was adjusted just before.
    EXPECT_FALSE(client->AdjustClockSkew(outcome, "NoSuchSigner"));
  }
}

TEST(RequestInfoText, Forms) {
  // The ttl and max stay out of the text until they are set; the time is written in the compact
  // UTC form.
  Zyl::Client::RequestInfo info;
  EXPECT_EQ("attempt=1", info.ToString());
  info.attempt = 3;
  info.max = 4;
  info.ttl = Zyl::Utils::DateTime(int64_t{1767225600000});
  EXPECT_EQ("ttl=20260101T000000Z; attempt=3; max=4", info.ToString());
}

}  // namespace

namespace {

class PresignedUrls : public ServiceCalls {};

class ActionRequest : public TestRequest {
 public:
  // Adds to the caller's URI before it is signed, so the parameter is covered by the signature.
  void PutToPresignedUrl(Zyl::Http::URI& uri) const override { uri.AddQueryStringParameter("Action", "Go"); }
};

TEST_F(PresignedUrls, UrlsPassTheServiceAsGets) {
  StartService("xml");
  fake.SetScript(R"({"GET /obj": [{"status": 200, "body": "<Ok/>"}]})");
  auto client = MakeClient<Zyl::Client::ZYLXMLClient, Zyl::Client::XmlErrorMarshaller>(Config(0));
  // Fetches a URL with a plain HTTP client that has no signer, so whatever the service needs to
  // accept the request must be in the URL itself.
  auto get = [&](const std::string& url) {
    Zyl::Client::ClientConfiguration config = Config(0);
    auto http = Zyl::Http::CreateHttpClient(config);
    auto request = Zyl::Http::CreateHttpRequest(Zyl::Http::URI(url), HttpMethod::GET,
                                                Zyl::Utils::Stream::DefaultResponseStreamFactoryMethod);
    return static_cast<int>(http->MakeRequest(request)->GetResponseCode());
  };

  Zyl::Http::URI uri1(fake.Url("/obj"));
  const std::string url1 = client->GeneratePresignedUrl(uri1, HttpMethod::GET, 900);
  EXPECT_NE(std::string::npos, url1.find("X-Vrz-Expires=900"));
  EXPECT_NE(std::string::npos, url1.find("X-Vrz-Algorithm=ZYL4-HMAC-SHA256"));
  // The signature comes last, as the 64 hex digits of a SHA-256 value.
  EXPECT_TRUE(std::regex_search(url1, std::regex("&X-Vrz-Signature=[0-9a-f]{64}$"))) << url1;
  EXPECT_EQ(200, get(url1));

  Zyl::Http::URI uri2(fake.Url("/obj"));
  const std::string url2 = client->GeneratePresignedUrl(uri2, HttpMethod::GET, {{"X-Custom-Mixed", "v"}}, 60);
  // The extra header's name is put in lower case and joined to host by an encoded semicolon.
  // Whoever fetches the URL must send that header as well, which the helper above does not do, so
  // this URL is only inspected.
  EXPECT_NE(std::string::npos, url2.find("X-Vrz-SignedHeaders=host%3Bx-custom-mixed")) << url2;

  Zyl::Http::URI uri7(fake.Url("/obj"));
  EXPECT_EQ("", client->GeneratePresignedUrl(uri7, HttpMethod::GET, "r", "s", "NullSigner", 60));
  EXPECT_EQ("", client->GeneratePresignedUrl(uri7, HttpMethod::GET, "r", "s", "NoSuchSigner", 60));

  Zyl::Http::URI uri11(fake.Url("/obj"));
  const std::string url11 =
      client->GeneratePresignedUrl(ActionRequest(), uri11, HttpMethod::GET, {{"b", "1"}}, 300);
  EXPECT_NE(std::string::npos, url11.find("?Action=Go&X-Vrz-Algorithm=")) << url11;
  // In this form the map holds query parameters and not headers. They stand ahead of the
  // signature, which covers them.
  EXPECT_NE(std::string::npos, url11.find("&b=1&X-Vrz-Signature=")) << url11;
  // Only the request's own parameter is left on the caller's URI; the signing parameters go into
  // the returned text alone.
  EXPECT_EQ("?Action=Go", uri11.GetQueryString());
  EXPECT_EQ(200, get(url11));

  // A tampered URL is refused by the service.
  std::string tampered = url1;
  // Replaces the 17 characters of the parameter with as many others. One second more of validity
  // is enough to break the signature.
  tampered.replace(tampered.find("X-Vrz-Expires=900"), 17, "X-Vrz-Expires=901");
  EXPECT_EQ(403, get(tampered));
  // A find result of 0 means that the text begins this way: port 443 is dropped as the default of
  // https, while 8443 is kept.
  EXPECT_EQ(0u, Zyl::Http::URI("https://h.example:443/x").GetURIString().find("https://h.example/x"));
  EXPECT_EQ(0u, Zyl::Http::URI("https://h.example:8443/x").GetURIString().find("https://h.example:8443/x"));
}

}  // namespace

namespace {

// Exposes the request building of the base.
class BuildingClient : public Zyl::Client::ZYLXMLClient {
 public:
  using ZYLXMLClient::ZYLXMLClient;
  using ZYLXMLClient::AddContentBodyToRequest;
  using ZYLXMLClient::BuildHttpRequest;
  using ZYLXMLClient::GetUserAgent;
};

class StreamingRequest : public TestRequest {
 public:
  // The chunked flag answers both IsStreaming and IsChunked, so the two cannot differ in these
  // tests.
  StreamingRequest(std::string body, bool md5, bool chunked) : TestRequest(std::move(body)), m_md5(md5), m_chunked(chunked) {}
  bool ShouldComputeContentMd5() const override { return m_md5; }
  bool IsStreaming() const override { return m_chunked; }
  bool IsChunked() const override { return m_chunked; }

 private:
  bool m_md5, m_chunked;
};

TEST_F(ServiceCalls, RequestBodiesAndTheirHeaders) {
  BuildingClient client(Config(), Signer(), std::make_shared<Zyl::Client::XmlErrorMarshaller>());
  // Each case needs a new request, because headers already set change what the client adds.
  auto fresh = [](HttpMethod method) {
    return Zyl::Http::CreateHttpRequest(Zyl::Http::URI("https://h.example/"), method,
                                        Zyl::Utils::Stream::DefaultResponseStreamFactoryMethod);
  };
  auto body = [](const std::string& text) {
    auto s = std::make_shared<std::stringstream>();
    *s << text;
    return s;
  };

  auto get = fresh(HttpMethod::GET);
  // A length left over from elsewhere is removed when a GET has no body, while the PUT below gets
  // a length of 0.
  get->SetHeaderValue("content-length", "5");
  client.AddContentBodyToRequest(get, nullptr);
  EXPECT_FALSE(get->HasHeader("content-length"));
  auto put = fresh(HttpMethod::PUT);
  client.AddContentBodyToRequest(put, nullptr);
  EXPECT_EQ("0", put->GetHeaderValue("content-length"));

  auto sized = fresh(HttpMethod::POST);
  client.AddContentBodyToRequest(sized, body("hello world"));
  EXPECT_EQ("11", sized->GetHeaderValue("content-length"));
  auto kept = fresh(HttpMethod::POST);
  // A length set by the caller is kept, even though 99 does not match the 11 bytes of the body.
  kept->SetHeaderValue("content-length", "99");
  client.AddContentBodyToRequest(kept, body("hello world"));
  EXPECT_EQ("99", kept->GetHeaderValue("content-length"));

  auto chunked = fresh(HttpMethod::POST);
  // A chunked body goes out with a transfer encoding and no length. The next case shows that a
  // length set beforehand wins over chunking, so the two headers do not appear together.
  client.BuildHttpRequest(StreamingRequest("abc", false, true), chunked);
  EXPECT_EQ("chunked", chunked->GetHeaderValue("transfer-encoding"));
  EXPECT_FALSE(chunked->HasHeader("content-length"));
  auto chunkedSized = fresh(HttpMethod::POST);
  chunkedSized->SetHeaderValue("content-length", "3");
  client.AddContentBodyToRequest(chunkedSized, body("abc"), false, true);
  EXPECT_EQ("3", chunkedSized->GetHeaderValue("content-length"));
  EXPECT_FALSE(chunkedSized->HasHeader("transfer-encoding"));

  // RFC 1864: Base64 of the MD5 digest; the read position stays where it was.
  auto md5 = fresh(HttpMethod::POST);
  auto md5Body = body("hello world");
  // Starting at 3 shows that the digest covers the whole body: the expected value is that of the
  // full text, not of what follows the third character.
  md5Body->seekg(3);
  client.AddContentBodyToRequest(md5, md5Body, true);
  EXPECT_EQ("XrY7u+Ae7tCTyyK7j1rNww==", md5->GetHeaderValue("content-md5"));
  EXPECT_EQ(0, static_cast<int>(md5Body->tellg())) << "content-length computing rewinds first";
  auto ownMd5 = fresh(HttpMethod::POST);
  // A digest set by the caller is kept, even when the client is asked to compute one.
  ownMd5->SetHeaderValue("content-md5", "mine");
  client.AddContentBodyToRequest(ownMd5, body("x"), true);
  EXPECT_EQ("mine", ownMd5->GetHeaderValue("content-md5"));

  EXPECT_EQ(Zyl::Client::ComputeUserAgentString(), client.GetUserAgent());
  auto config = Config();
  config.userAgent = "custom-agent/2";
  BuildingClient custom(config, Signer(), std::make_shared<Zyl::Client::XmlErrorMarshaller>());
  // The name of the service client is stored but does not alter a user agent taken from the
  // configuration.
  custom.SetServiceClientName("Other");
  EXPECT_EQ("custom-agent/2", custom.GetUserAgent());
  EXPECT_STREQ("Other", custom.GetServiceClientName());
}

}  // namespace

namespace {

TEST_F(ServiceCalls, UnparsedReplyHandsOverTheBody) {
  StartService("json");
  // The text is no JSON on purpose: a JSON client must still hand it over, since this call does
  // not parse, and with the reply's own code of 202.
  fake.SetScript(R"({"POST /raw": [{"status": 202, "body": "not <json> at all"}]})");
  auto client = MakeClient<Zyl::Client::ZYLJsonClient, Zyl::Client::JsonErrorMarshaller>(Config());
  auto outcome = client->MakeRequestWithUnparsedResponse(Zyl::Http::URI(fake.Url("/raw")), TestRequest("{}"));
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  EXPECT_EQ(202, static_cast<int>(outcome.GetResultRef().GetResponseCode()));
  std::ostringstream text;
  // The stream is reached through the outcome's payload and is not freed here, so it is read while
  // the outcome still lives.
  std::iostream* body = outcome.GetResultRef().GetPayload().GetUnderlyingStream();
  ASSERT_NE(nullptr, body);
  text << body->rdbuf();
  EXPECT_EQ("not <json> at all", text.str());
}

}  // namespace
