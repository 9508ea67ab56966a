// Client-side monitoring: the datagrams of real calls, caught on a loopback
// UDP socket, and the metric-name tables.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "HttpFakes.h"
#include "SdkFixture.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/ZYLClient.h"
#include "core/client/ZYLErrorMarshaller.h"
#include "core/json/JsonSerializer.h"
#include "core/monitoring/DefaultMonitoring.h"
#include "core/monitoring/MonitoringManager.h"
#include "core/net/SimpleUDP.h"

namespace {

using Zyl::Monitoring::HttpClientMetricsType;

// Allows three attempts for a retryable error: ShouldRetry is true for n = 0 and n = 1 and false
// for n = 2. GetMaxAttempts has to state the same total.
class FlatRetries : public Zyl::Client::RetryStrategy {
 public:
  bool ShouldRetry(const Zyl::Client::CoreError& e, int32_t n) const override { return e.ShouldRetry() && n < 2; }
  int32_t CalculateDelayBeforeNextRetry(const Zyl::Client::CoreError&, int32_t) const override { return 1; }
  int32_t GetMaxAttempts() const override { return 3; }
};

// The smallest request that can be sent and signed. Its name "Ping" is what the datagrams show as
// Api.
class TinyRequest : public Zyl::OrvaneWebServiceRequest {
 public:
  // Builds a new stream per call, so no read position is shared between callers.
  std::shared_ptr<std::iostream> GetBody() const override { return std::make_shared<std::stringstream>("x=1"); }
  Zyl::Http::HeaderValueCollection GetHeaders() const override { return {{"content-type", "text/plain"}}; }
  const char* GetServiceRequestName() const override { return "Ping"; }
};

// A receiving socket on a free loopback port.
struct Agent {
  Zyl::Net::SimpleUDP udp{true, 0, 1 << 20, true};
  uint16_t port = 0;
  // With wanted at 0 the system picks a free port, which is only known after the bind, so it is
  // read back with getsockname. The result arrives in network byte order.
  bool Bind(uint16_t wanted = 0) {
    if (udp.BindToLocalHost(wanted) != 0) return false;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(udp.GetUnderlyingSocket(), reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return true;
  }
  // Returns the waiting datagrams, one string each, in the order received. The loop stops at the
  // first result of 0 or less, so it relies on ReceiveData returning when nothing is queued.
  std::vector<std::string> Drain() {
    std::vector<std::string> out;
    // Larger than any UDP payload over IPv4, so a datagram cannot be cut short.
    uint8_t buf[65536];
    for (int n; (n = udp.ReceiveData(buf, sizeof buf)) > 0;) out.emplace_back(reinterpret_cast<char*>(buf), n);
    return out;
  }
};

// Lists the member names in the order they were written, which a parsed JsonValue is not asked for
// here. {"Type":"ApiCall","Api":"Ping"} gives Type, Api.
std::vector<std::string> Keys(const std::string& compact) {
  std::vector<std::string> keys;
  // A name must directly follow a brace or comma and be directly followed by a colon, so this
  // works on compact JSON without spaces. String values are skipped because a colon precedes them.
  std::regex re("[{,]\"([A-Za-z0-9]+)\":");
  for (auto it = std::sregex_iterator(compact.begin(), compact.end(), re); it != std::sregex_iterator(); ++it)
    keys.push_back((*it)[1].str());
  return keys;
}

// The fixed members in order, then whichever HTTP client metrics the
// transfer recorded, in their fixed order.
void ExpectAttemptMembers(const std::vector<std::string>& fixed, const std::string& datagram) {
  static const std::vector<std::string> metrics = {"AcquireConnectionLatency", "ConnectionReused", "ConnectLatency",
                                                   "DestinationIp", "DnsLatency", "RequestLatency",
                                                   "SslLatency", "TcpLatency"};
  const std::vector<std::string> keys = Keys(datagram);
  // Guards the iterator arithmetic below. A failed ASSERT leaves just this helper, and the calling
  // test goes on.
  ASSERT_GE(keys.size(), fixed.size()) << datagram;
  EXPECT_EQ(fixed, std::vector<std::string>(keys.begin(), keys.begin() + fixed.size())) << datagram;
  // The search starts after the last metric found, which enforces both order and uniqueness. After
  // ConnectLatency (index 2) next is 3, so a later ConnectionReused (index 1) or a second
  // ConnectLatency is not found.
  size_t next = 0;
  for (size_t i = fixed.size(); i < keys.size(); ++i) {
    auto at = std::find(metrics.begin() + next, metrics.end(), keys[i]);
    ASSERT_NE(metrics.end(), at) << keys[i] << " out of place in " << datagram;
    next = at - metrics.begin() + 1;
  }
}

// Starts the SDK with monitoring pointed at a local socket. Settings are picked up when the SDK
// starts, so a test that changes them must call Restart() before Call().
class Monitored : public sdk_test::StartedSdk {
 protected:
  void PrepareEnvironment() override {
    // Must come first, as the port number is exported to the SDK a few lines below.
    ASSERT_TRUE(agent.Bind());
    // Upper case on purpose: the switch is recognised regardless of case.
    env.Set("ZYL_CSM_ENABLED", "TRUE");
    env.Set("ZYL_CSM_PORT", std::to_string(agent.port));
    env.Set("ZYL_CSM_HOST", "127.0.0.1");
    // Longer than the 256 characters that a datagram carries, so OneAttemptSuccess can check the
    // cut.
    env.Set("ZYL_CSM_CLIENT_ID", std::string(300, 'c'));
  }

  // Makes one signed call against the scripted fake and returns what reached the agent. The
  // outcome of the call is ignored, since the tests judge it by its datagrams.
  std::vector<std::string> Call(const std::string& script) {
    if (fake.Port() == 0) StartFake();
    fake.SetScript(script);
    Zyl::Client::ClientConfiguration config;
    config.region = "test-region-1";
    // Generous timeouts keep a slow machine from turning a scripted answer into an extra failed
    // attempt, which would change the number of datagrams.
    config.connectTimeoutMs = 60000;
    config.requestTimeoutMs = 60000;
    config.retryStrategy = std::make_shared<FlatRetries>();
    auto creds = std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(
        Zyl::Auth::ZYLCredentials("AKIDMON", "secret-mon", "token-mon"));
    auto signer = std::make_shared<Zyl::Client::ZYLAuthV4Signer>(creds, "svc", "test-region-1");
    Zyl::Client::ZYLXMLClient client(config, signer, std::make_shared<Zyl::Client::XmlErrorMarshaller>());
    // Becomes the Service member of the datagrams.
    client.SetServiceClientName("MonSvc");
    client.MakeRequest(Zyl::Http::URI(FakeBase() + "/"), TinyRequest());
    return agent.Drain();
  }

  Agent agent;
};

TEST_F(Monitored, OneAttemptSuccess) {
  auto datagrams = Call(R"({"POST /": [{"status": 200, "body": "<Ok/>"}]})");
  // One datagram for the attempt and one for the call as a whole, in that order.
  ASSERT_EQ(2u, datagrams.size());
  ExpectAttemptMembers({"Type", "Service", "Api", "ClientId", "Timestamp", "Version", "UserAgent", "Fqdn",
                        "AttemptLatency", "Region", "AccessKey", "HttpStatusCode"},
                       datagrams[0]);
  EXPECT_EQ((std::vector<std::string>{"Type", "Service", "Api", "ClientId", "Timestamp", "Version", "UserAgent",
                                      "AttemptCount", "Latency", "MaxRetriesExceeded", "Region",
                                      "FinalHttpStatusCode"}),
            Keys(datagrams[1]));
  Zyl::Utils::Json::JsonValue attempt(datagrams[0]), call(datagrams[1]);
  EXPECT_EQ("ApiCallAttempt", attempt.View().GetString("Type"));
  EXPECT_EQ("MonSvc", attempt.View().GetString("Service"));
  EXPECT_EQ("Ping", attempt.View().GetString("Api"));
  EXPECT_EQ(std::string(256, 'c'), attempt.View().GetString("ClientId"));
  // The host alone, although the request went to a URL with a port.
  EXPECT_EQ("127.0.0.1", attempt.View().GetString("Fqdn"));
  EXPECT_EQ("AKIDMON", attempt.View().GetString("AccessKey"));
  EXPECT_EQ(200, attempt.View().GetInteger("HttpStatusCode"));
  EXPECT_EQ("ApiCall", call.View().GetString("Type"));
  EXPECT_EQ(std::string(256, 'c'), call.View().GetString("ClientId"));
  EXPECT_EQ(1, call.View().GetInteger("AttemptCount"));
  EXPECT_EQ(0, call.View().GetInteger("MaxRetriesExceeded"));
  EXPECT_EQ(200, call.View().GetInteger("FinalHttpStatusCode"));
  // The access key id is reported, but the session token of the same credentials must not appear
  // in either datagram.
  for (const auto& d : datagrams) EXPECT_EQ(std::string::npos, d.find("token-mon")) << d;
}

TEST_F(Monitored, ThreeFailedAttempts) {
  auto datagrams = Call(R"({"POST /": [{"status": 500, "headers": [["x-vrz-request-id", "rid-7"]],
      "body": "<ErrorResponse><Error><Code>InternalFailure</Code><Message>broken</Message></Error></ErrorResponse>"}]})");
  // Three attempts plus the closing call datagram. The one scripted 500 answers all three.
  ASSERT_EQ(4u, datagrams.size());
  for (int i = 0; i < 3; ++i) {
    Zyl::Utils::Json::JsonValue attempt(datagrams[i]);
    ExpectAttemptMembers({"Type", "Service", "Api", "ClientId", "Timestamp", "Version", "UserAgent", "Fqdn",
                          "AttemptLatency", "Region", "AccessKey", "XVrzRequestId", "ZylException",
                          "ZylExceptionMessage", "HttpStatusCode"},
                         datagrams[i]);
    EXPECT_EQ("InternalFailure", attempt.View().GetString("ZylException"));
    EXPECT_EQ("broken", attempt.View().GetString("ZylExceptionMessage"));
    EXPECT_EQ("rid-7", attempt.View().GetString("XVrzRequestId"));
    EXPECT_EQ(500, attempt.View().GetInteger("HttpStatusCode"));
    EXPECT_EQ(std::string::npos, datagrams[i].find("SessionToken"));
  }
  Zyl::Utils::Json::JsonValue call(datagrams[3]);
  EXPECT_EQ(3, call.View().GetInteger("AttemptCount"));
  // Set to 1 because the last error was still retryable when FlatRetries ran out of attempts; a
  // call that succeeds reports 0.
  EXPECT_EQ(1, call.View().GetInteger("MaxRetriesExceeded"));
  EXPECT_EQ("InternalFailure", call.View().GetString("FinalZylException"));
  EXPECT_EQ(500, call.View().GetInteger("FinalHttpStatusCode"));
}

TEST_F(Monitored, NamelessErrorGivesSdkMessage) {
  auto datagrams = Call(R"({"POST /": [{"status": 404}]})");
  // The 404 is not retried, so there is one attempt and its call.
  ASSERT_EQ(2u, datagrams.size());
  Zyl::Utils::Json::JsonValue attempt(datagrams[0]);
  // Without a body there is no service error code to report, so the message moves to the
  // SdkException member and ZylException is left out.
  EXPECT_EQ("No response body.", attempt.View().GetString("SdkExceptionMessage"));
  EXPECT_FALSE(attempt.View().ValueExists("ZylException"));
  Zyl::Utils::Json::JsonValue call(datagrams[1]);
  EXPECT_EQ("No response body.", call.View().GetString("FinalSdkExceptionMessage"));
}

TEST_F(Monitored, OffSendsNothing) {
  env.Set("ZYL_CSM_ENABLED", "false");
  // Needed for the new value to take effect, because the fixture has already started the SDK with
  // monitoring on.
  Restart();
  EXPECT_TRUE(Call(R"({"POST /": [{"status": 200, "body": "<Ok/>"}]})").empty());
}

TEST_F(Monitored, PortIsCutToSixteenBits) {
  Agent high;
  // The port that 70000 turns into: 70000 - 65536 = 4464. It is fixed by the arithmetic, so the
  // test is skipped when another process holds it.
  if (!high.Bind(4464)) GTEST_SKIP() << "port 4464 is taken";
  env.Set("ZYL_CSM_PORT", "70000");
  Restart();
  Call(R"({"POST /": [{"status": 200, "body": "<Ok/>"}]})");
  EXPECT_EQ(2u, high.Drain().size());
  // The fixture's own socket stays silent, which shows that the restart replaced the old port.
  EXPECT_TRUE(agent.Drain().empty());
}

TEST_F(Monitored, ProfileKeysAndEnvironmentOverride) {
  // Clears what PrepareEnvironment set, so that the profile is the source of the settings. The
  // profile names no host, so the arrival of datagrams also shows that the default host reaches
  // this loopback socket.
  for (const char* v : {"ZYL_CSM_ENABLED", "ZYL_CSM_PORT", "ZYL_CSM_HOST", "ZYL_CSM_CLIENT_ID"}) env.Unset(v);
  sdk_test::WriteFile(home + "/.zyl/config", "[default]\ncsm_enabled = true\ncsm_port = " +
                                                 std::to_string(agent.port) + "\ncsm_client_id = from-profile\n");
  Restart();
  auto datagrams = Call(R"({"POST /": [{"status": 200, "body": "<Ok/>"}]})");
  ASSERT_EQ(2u, datagrams.size());
  EXPECT_EQ("from-profile", Zyl::Utils::Json::JsonValue(datagrams[0]).View().GetString("ClientId"));
  // The profile still says true; the environment overrules it.
  env.Set("ZYL_CSM_ENABLED", "false");
  Restart();
  EXPECT_TRUE(Call(R"({"POST /": [{"status": 200, "body": "<Ok/>"}]})").empty());
}

TEST(MonitoringNames, Tables) {
  // A value outside the enumerators must fall through to "Unknown".
  EXPECT_STREQ("Unknown", Zyl::Monitoring::GetHttpClientMetricNameByType(static_cast<HttpClientMetricsType>(42)));
  EXPECT_STREQ("SslLatency", Zyl::Monitoring::GetHttpClientMetricNameByType(HttpClientMetricsType::SslLatency));
  EXPECT_EQ(HttpClientMetricsType::DnsLatency, Zyl::Monitoring::GetHttpClientMetricTypeByName("DnsLatency"));
  // Names are matched exactly, including case.
  EXPECT_EQ(HttpClientMetricsType::Unknown, Zyl::Monitoring::GetHttpClientMetricTypeByName("dnslatency"));
}

TEST(MonitoringDispatch, NoMonitorsNoContexts) {
  Zyl::Monitoring::CleanupMonitoring();
  // Starts from a cleaned-up state with an empty list, so no monitor is there to supply a context
  // and the result is an empty vector rather than one holding nulls.
  Zyl::Monitoring::InitMonitoring({});
  EXPECT_TRUE(Zyl::Monitoring::OnRequestStarted("s", "a", nullptr).empty());
  Zyl::Monitoring::CleanupMonitoring();
}

}  // namespace
