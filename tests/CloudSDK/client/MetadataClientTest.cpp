// The resource client's fetch loop and the instance metadata client against
// the scripted fake: token exchange, fall-back, roles, region and endpoints.
#include <gtest/gtest.h>

#include <sstream>

#include "CapturingLog.h"
#include "SdkFixture.h"
#include "core/http/HttpClientFactory.h"
#include "core/http/HttpRequest.h"
#include "core/internal/HostTable.h"
#include "core/internal/ZYLHttpResourceClient.h"
#include "core/utils/stream/ResponseStream.h"

namespace {

using sdk_test::HasHeaderLine;
using sdk_test::HasHeaderName;
using sdk_test::Recorded;
using Zyl::Http::HttpResponseCode;
using Zyl::Internal::NodexMetadataClient;

const char kToken[] = "/latest/api/token";
const char kList[] = "/latest/meta-data/iam/security-credentials";
const char kZone[] = "/latest/meta-data/placement/availability-zone";
// The quotes stay backslash-escaped because Script pastes this text inside a JSON string, where a
// bare quote would end the body early. Doc() gives the same text as the client receives it.
const char kDoc[] =
    R"({\"AccessKeyId\": \"AKIDMETA\", \"SecretAccessKey\": \"meta-secret-XYZ\", \"Token\": \"meta-session-QRS\"})";

// Keeps one client for the whole test, so whether that client still asks for a token carries over
// from one read to the next, and several tests depend on this. A test that needs the initial state
// builds a second client.
class SdkMetadataClient : public sdk_test::StartedSdk {
 protected:
  void SetUp() override {
    StartedSdk::SetUp();
    StartFake();
    // The fake has to be running before this line, because its base address becomes the client's
    // endpoint.
    client = std::make_shared<NodexMetadataClient>(PatientResourceConfig(), FakeBase().c_str());
  }
  // Routes: a token answer, a role list answer and role-a's document.
  void Script(const std::string& token, const std::string& list, const std::string& extra = "") {
    // token and list are JSON answer objects, and extra is zero or more further routes written as
    // JSON members. A route whose answers are used up repeats its last one, which is why a single
    // scripted refusal can serve two PUTs.
    fake.SetScript("{\"PUT " + std::string(kToken) + "\": [" + token + "], \"GET " + kList + "\": [" + list +
                   "], \"GET " + kList + "/role-a\": [{\"status\": 200, \"body\": \"" + kDoc + "\"}]" +
                   (extra.empty() ? "" : ", " + extra) + "}");
    // Requests() and fake.Records() therefore count from the latest Script call, while client
    // state from earlier reads remains.
    fake.ClearRecords();
  }
  std::vector<std::string> Requests() const {
    std::vector<std::string> calls;
    for (const Recorded& r : fake.Records()) calls.push_back(r.method + " " + r.path);
    return calls;
  }
  // Undoes the JSON escaping of kDoc by dropping the backslashes. This works because kDoc has no
  // backslash that belongs to a value.
  std::string Doc() const {
    std::string doc = kDoc;
    std::string out;
    for (size_t i = 0; i < doc.size(); ++i) {
      if (doc[i] == '\\') continue;
      out += doc[i];
    }
    return out;
  }
  std::shared_ptr<NodexMetadataClient> client;
};

using Calls = std::vector<std::string>;

TEST_F(SdkMetadataClient, TokenModeReadsTheFirstRoleWithTheToken) {
  // The token body is padded on purpose: " tok-1\n" has to be trimmed to "tok-1" before it can go
  // into a header. Of the two listed roles only role-a has a scripted document, so taking any
  // other line would not return Doc().
  Script(R"({"status": 200, "body": " tok-1\n"})", R"({"status": 200, "body": "role-a\nrole-b\n"})");
  sdk_test::ScopedCapture capture;
  EXPECT_EQ(Doc(), client->GetDefaultCredentialsSecurely());
  auto records = fake.Records();
  ASSERT_EQ((Calls{"PUT /latest/api/token", "GET /latest/meta-data/iam/security-credentials",
                   "GET /latest/meta-data/iam/security-credentials/role-a"}),
            Requests());
  EXPECT_TRUE(HasHeaderLine(records[0].headers, "x-zyl-nodex-metadata-token-ttl-seconds: 21600"));
  // The exchange request states the lifetime it wants but has no token to show yet; the two GETs
  // that follow carry the token instead.
  EXPECT_FALSE(HasHeaderName(records[0].headers, "x-zyl-nodex-metadata-token"));
  for (const Recorded& r : records) {
    EXPECT_TRUE(HasHeaderLine(r.headers, "user-agent: " + Zyl::Client::ComputeUserAgentString())) << r.headers;
  }
  // The index runs over the list request and the role request. The ASSERT_EQ above has already
  // fixed the count at three, so records[2] exists.
  for (size_t i = 1; i < 3; ++i) EXPECT_TRUE(HasHeaderLine(records[i].headers, "x-zyl-nodex-metadata-token: tok-1"));
  // Each read in token mode asks for a fresh token.
  EXPECT_EQ(Doc(), client->GetDefaultCredentials());
  // The records were not cleared in between, so two reads of three requests each make six.
  EXPECT_EQ(6u, fake.Records().size());
  // Neither the token nor the keys of the document reach the log.
  for (const std::string& line : capture.log->Lines()) {
    for (const char* secret : {"tok-1", "meta-secret-XYZ", "meta-session-QRS"}) {
      EXPECT_EQ(std::string::npos, line.find(secret)) << line;
    }
  }
}

// Separates two kinds of 400. One with a body is a real answer and ends the read, while one
// without a body counts as a failed exchange and leads to the token-less path.
TEST_F(SdkMetadataClient, TokenRefusals) {
  // 400 with a body: nothing, and the next read asks for a token again.
  Script(R"({"status": 400, "body": "bad"})", R"({"status": 200, "body": "role-a"})");
  // The list route would have answered 200, so the empty result together with a lone PUT shows
  // that the read stopped at the refused token.
  EXPECT_EQ("", client->GetDefaultCredentialsSecurely());
  EXPECT_EQ((Calls{"PUT /latest/api/token"}), Requests());
  EXPECT_EQ("", client->GetDefaultCredentials());
  EXPECT_EQ((Calls{"PUT /latest/api/token", "PUT /latest/api/token"}), Requests());

  // 400 without a body reads as a failed exchange (-1), tried twice: fall-back.
  Script(R"({"status": 400})", R"({"status": 200, "body": "role-a"})");
  // Still the same client: the refusals above left it in token mode, so it begins with the
  // exchange again before it gives up on tokens.
  EXPECT_EQ(Doc(), client->GetDefaultCredentialsSecurely());
  EXPECT_EQ((Calls{"PUT /latest/api/token", "PUT /latest/api/token", "GET /latest/meta-data/iam/security-credentials",
                   "GET /latest/meta-data/iam/security-credentials/role-a"}),
            Requests());
  for (const Recorded& r : fake.Records()) {
    // The header must be missing altogether on the fall-back path, not merely empty. The PUTs are
    // left out here because this check concerns reads.
    if (r.method == "GET") {
      EXPECT_FALSE(HasHeaderName(r.headers, "x-zyl-nodex-metadata-token")) << r.headers;
    }
  }
  // Fallen back: no token request any more.
  fake.ClearRecords();
  EXPECT_EQ(Doc(), client->GetDefaultCredentialsSecurely());
  // Two requests are the role list and role-a's document. A renewed exchange would add at least a
  // third.
  EXPECT_EQ(2u, fake.Records().size());
}

TEST_F(SdkMetadataClient, BlankTokenFallsBackAndUnauthorizedListRequiresTheTokenAgain) {
  // The token answer is a 200, but nothing is left of " \n\t" after trimming, so it counts as no
  // token.
  Script(R"({"status": 200, "body": " \n\t"})", R"({"status": 401, "body": "denied"})");
  EXPECT_EQ("", client->GetDefaultCredentialsSecurely());
  // There is one PUT because the exchange itself succeeded and was not retried. The 401 has a
  // body, so the list is not retried either and no role is requested.
  EXPECT_EQ((Calls{"PUT /latest/api/token", "GET /latest/meta-data/iam/security-credentials"}), Requests());
  // The 401 with a body set the flag again: the next read starts with a token.
  Script(R"({"status": 200, "body": "tok-2"})", R"({"status": 200, "body": "role-a\n"})");
  EXPECT_EQ(Doc(), client->GetDefaultCredentials());
  // Uses the same client on purpose, as the flag set by the 401 lives in it. Checking the first
  // request is enough: a client still fallen back would begin with the list GET.
  EXPECT_EQ("PUT /latest/api/token", Requests().front());

  // 401 without a body is a failed exchange (-1): tried twice, flag stays clear.
  auto fresh = std::make_shared<NodexMetadataClient>(PatientResourceConfig(), FakeBase().c_str());
  // The 500 on the token route makes the new client fall back, so that the 401 without a body is
  // met in token-less mode.
  Script(R"({"status": 500, "body": "down"})", R"({"status": 401})");
  EXPECT_EQ("", fresh->GetDefaultCredentialsSecurely());
  // Drops the requests of the fall-back itself, so the next check sees a read that starts in the
  // fallen-back state.
  fake.ClearRecords();
  EXPECT_EQ("", fresh->GetDefaultCredentials());
  // The two GETs are one failed request and its retry. No PUT comes first, which shows that this
  // 401 did not switch token mode back on.
  EXPECT_EQ((Calls{"GET /latest/meta-data/iam/security-credentials", "GET /latest/meta-data/iam/security-credentials"}),
            Requests());
}

TEST_F(SdkMetadataClient, FetchLoopStatusesAndRetries) {
  fake.SetScript(R"({"GET /nocontent": [{"status": 202, "body": "x"}],
                     "GET /missing": [{"status": 404}],
                     "GET /gone": [{"status": 404, "body": "gone"}],
                     "GET /cut": [{"cut": true}, {"status": 200, "body": "second"}],
                     "POST /post": [{"status": 503}, {"status": 200, "body": "taken"}]})");
  const std::string base = FakeBase();
  // A 202 keeps its code but its body "x" is not handed on as payload.
  auto r204 = client->GetResourceWithZYLWebServiceResult(base.c_str(), "/nocontent", nullptr);
  EXPECT_EQ("", r204.GetPayload());
  EXPECT_EQ(HttpResponseCode(202), r204.GetResponseCode());
  // A 404 without a body is tried twice and then reported as REQUEST_NOT_MADE, so the caller never
  // sees the 404 itself.
  auto r404 = client->GetResourceWithZYLWebServiceResult(base.c_str(), "/missing", nullptr);
  EXPECT_EQ(HttpResponseCode::REQUEST_NOT_MADE, r404.GetResponseCode());
  // With a body the 404 is a genuine answer: one request, and the code is kept. The empty string
  // passed here, where the other calls pass nullptr, matters for the header check below.
  auto gone = client->GetResourceWithZYLWebServiceResult(base.c_str(), "/gone", "");
  EXPECT_EQ(HttpResponseCode::NOT_FOUND, gone.GetResponseCode());
  EXPECT_EQ("second", client->GetResource(base.c_str(), "/cut", nullptr));
  EXPECT_EQ((Calls{"GET /nocontent", "GET /missing", "GET /missing", "GET /gone", "GET /cut", "GET /cut"}), Requests());
  auto records = fake.Records();
  EXPECT_FALSE(HasHeaderName(records[0].headers, "authorization"));
  // Index 3 is the /gone request, after one for /nocontent and two for /missing. An empty token
  // still produces an authorization header; a null one produces none.
  EXPECT_TRUE(HasHeaderName(records[3].headers, "authorization"));

  // A retried POST sends its whole body again.
  fake.ClearRecords();
  auto post = Zyl::Http::CreateHttpRequest(base + "/post", Zyl::Http::HttpMethod::POST,
                                           Zyl::Utils::Stream::DefaultResponseStreamFactoryMethod);
  // The body is a stream that the first attempt reads to its end, so the retry has to rewind it or
  // it would send nothing.
  post->AddContentBody(std::make_shared<std::stringstream>("form=body&x=1"));
  // Set by hand for this prebuilt request; it must equal the length of "form=body&x=1", which is
  // 13 bytes. Change both together.
  post->SetHeaderValue("content-length", "13");
  auto posted = client->GetResourceWithZYLWebServiceResult(post);
  EXPECT_EQ("taken", posted.GetPayload());
  records = fake.Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("form=body&x=1", records[0].body);
  EXPECT_EQ("form=body&x=1", records[1].body);
}

TEST_F(SdkMetadataClient, RegionIsAskedOnceWithTheStoredToken) {
  // The two 404s have no body, so the first region call uses up both as a try and its retry. The
  // second call gets the 200.
  fake.SetScript(R"({"GET /latest/meta-data/placement/availability-zone":
                       [{"status": 404}, {"status": 404}, {"status": 200, "body": " ab-cd-12x \n"}]})");
  // Token required, none issued yet: the header goes out empty. The first
  // zone read fails twice and stores nothing.
  EXPECT_EQ("", client->GetCurrentRegion());
  EXPECT_EQ("ab-cd-12", client->GetCurrentRegion());
  // Answered from the stored region: two failed requests, one successful and none for this call
  // give the three records below.
  EXPECT_EQ("ab-cd-12", client->GetCurrentRegion());
  auto records = fake.Records();
  ASSERT_EQ(3u, records.size());
  for (const Recorded& r : records) EXPECT_TRUE(HasHeaderLine(r.headers, "x-zyl-nodex-metadata-token: ")) << r.headers;

  struct Zone {
    const char* zone;
    const char* region;
  } zones[] = {{"us-west-2a", "us-west-2"}, {"ab-cd-12x", "ab-cd-12"}, {"nodigits", "nodigits"},
               {"a1b2", "a1"},              {"12", "12"},             {"", ""}};
  // The region ends after the first run of digits: "ab-cd-12x" gives "ab-cd-12", and "a1b2" gives
  // "a1" rather than "a1b2". A zone without digits comes back unchanged, and an empty one stays
  // empty.
  for (const Zone& z : zones) EXPECT_EQ(z.region, Zyl::Internal::RegionFromAvailabilityZone(z.zone)) << z.zone;
}

TEST_F(SdkMetadataClient, EndpointChoiceAndTheProcessWideClient) {
  Zyl::Internal::HostTable table = Zyl::Internal::GetHostTable();
  EXPECT_EQ(0u, table.metadataIpv4Endpoint.find("http://"));
  // The IPv6 endpoint ends with its bracketed address, so no port or path follows it.
  EXPECT_EQ(']', table.metadataIpv6Endpoint.back());
  struct Mode {
    const char* mode;
    std::string endpoint;
  } modes[] = {{"", table.metadataIpv4Endpoint},   {"IPv4", table.metadataIpv4Endpoint},
               {"IPV6", table.metadataIpv6Endpoint}, {"ipv6", table.metadataIpv6Endpoint},
               {"ipv6 ", ""},                        {"v6", ""}};
  // The mode is compared without regard to case but is not trimmed, so "ipv6 " is refused. An
  // empty mode means IPv4.
  for (const Mode& m : modes) {
    sdk_test::ScopedEnv scoped;
    scoped.Set("ZYL_NODEX_METADATA_SERVICE_ENDPOINT_MODE", m.mode);
    sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Error);
    EXPECT_EQ(m.endpoint, Zyl::Internal::ComputeNodexMetadataEndpoint()) << m.mode;
    const std::string refused = "ZYL_NODEX_METADATA_SERVICE_ENDPOINT_MODE can only be set to ipv4 or ipv6, received: ";
    // Ties the two outcomes together: a refused mode gives an empty endpoint and exactly one error
    // line quoting the value, and an accepted mode logs no such line.
    EXPECT_EQ(m.endpoint.empty() ? 1u : 0u, capture.log->Count(refused + m.mode));
  }
  // An explicit endpoint wins before the mode is looked at, hence the bogus mode beside it. Both
  // variables stay set, because the clients created further down take their endpoint from them.
  env.Set("ZYL_NODEX_METADATA_SERVICE_ENDPOINT", "http://127.0.0.1:1");
  env.Set("ZYL_NODEX_METADATA_SERVICE_ENDPOINT_MODE", "bogus");
  EXPECT_EQ("http://127.0.0.1:1", Zyl::Internal::ComputeNodexMetadataEndpoint());

  // Started with the SDK; a second start keeps the first client.
  auto first = Zyl::Internal::GetNodexMetadataClient();
  ASSERT_NE(nullptr, first);
  Zyl::Internal::InitNodexMetadataClient();
  EXPECT_EQ(first, Zyl::Internal::GetNodexMetadataClient());
  Zyl::Internal::CleanupNodexMetadataClient();
  EXPECT_EQ(nullptr, Zyl::Internal::GetNodexMetadataClient());
  Zyl::Internal::InitNodexMetadataClient();
  EXPECT_EQ("http://127.0.0.1:1", Zyl::Internal::GetNodexMetadataClient()->GetEndpoint());
  // The comparison is reliable because first still owns the old client, so a new one cannot have
  // been allocated at the same address.
  EXPECT_NE(first, Zyl::Internal::GetNodexMetadataClient());
  // Shut-down releases it; a holder keeps its share.
  auto held = Zyl::Internal::GetNodexMetadataClient();
  Zyl::ShutdownAPI(options);
  EXPECT_EQ(nullptr, Zyl::Internal::GetNodexMetadataClient());
  // Reads through the held share after shut-down, when the process-wide pointer is already null.
  EXPECT_EQ("http://127.0.0.1:1", held->GetEndpoint());
  Zyl::InitAPI(options);
  EXPECT_NE(nullptr, Zyl::Internal::GetNodexMetadataClient());
}

}  // namespace
