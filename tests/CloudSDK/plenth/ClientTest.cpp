// The cluster service's client against the HTTPS fake on loopback, whose
// svc_plenth.py module checks every signature, header and form body before it
// answers the three login calls.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "HttpFakes.h"
#include "SdkFixture.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/RetryStrategy.h"
#include "core/internal/HostTable.h"
#include "plenth/PlenthClient.h"

namespace {

using Zyl::Plenth::PlenthClient;
using Zyl::Plenth::PlenthErrors;
namespace Model = Zyl::Plenth::Model;

// The fake's account with two clusters and one profile, and one with neither.
const char kOwner[] = "AKIDCLUSTEROWNER";
const char kStranger[] = "AKIDSTRANGER";
const char kSecret[] = "cluster/secret+key";
const char kVersion[] = "Version=2012-12-01";

class PlenthCalls : public sdk_test::StartedSdk {
 protected:
  void SetUp() override {
    sdk_test::StartedSdk::SetUp();
    ASSERT_TRUE(sdk_test::TestCerts().ok);
    env.Set("PLENTH_FAKE_CLUSTER_SIGNING_NAME", Zyl::Plenth::SERVICE_NAME);
    const std::string dir = plenth_test::MakeTempDir("secrets");
    sdk_test::WriteFile(dir + "/secrets.json", std::string("{\"") + kOwner + "\": \"" + kSecret + "\", \"" +
                                                   kStranger + "\": \"" + kSecret + "\"}");
    ASSERT_TRUE(
        fake.Start("127.0.0.1", true, false, false, "--sigv4-secrets " + dir + "/secrets.json --service plenth"));
  }
  void TearDown() override {
    Zyl::Internal::RestoreHostTable();
    sdk_test::StartedSdk::TearDown();
  }

  Zyl::Client::ClientConfiguration Config(const std::string& endpointOverride) const {
    Zyl::Client::ClientConfiguration config;
    config.region = "test-region-1";
    config.caFile = sdk_test::TestCerts().ca;
    config.connectTimeoutMs = 60000;
    config.requestTimeoutMs = 60000;
    config.retryStrategy = std::make_shared<Zyl::Client::DefaultRetryStrategy>(0);
    config.endpointOverride = endpointOverride;
    return config;
  }
  Zyl::Client::ClientConfiguration Config() const { return Config(fake.Url("")); }

  static std::shared_ptr<Zyl::Auth::ZYLCredentialsProvider> Keys(const char* keyId, const char* secret = kSecret) {
    return std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(
        Zyl::Auth::ZYLCredentials(keyId, secret, "cluster-session-token"));
  }

  static std::string Header(const sdk_test::Recorded& r, const std::string& name) {
    std::smatch m;
    std::regex re("(^|\r\n)" + name + ": ([^\r]*)\r\n", std::regex::icase);
    return std::regex_search(r.headers, m, re) ? m[2].str() : std::string("<absent>");
  }

  // The one request the fake recorded since the last call.
  sdk_test::Recorded OnlyRecord() const {
    const auto records = fake.Records();
    EXPECT_EQ(1u, records.size());
    fake.ClearRecords();
    return records.empty() ? sdk_test::Recorded{} : records.back();
  }
};

TEST_F(PlenthCalls, GetClusterCredentialsAsTheLoginFillsIt) {
  PlenthClient client(Keys(kOwner), Config());
  struct Case {
    bool autoCreate;
    int32_t duration;  // 0: not set, as the login leaves it
    std::vector<std::string> groups;
    std::string body;
    std::string user;
    int64_t lifetime;
  } const cases[] = {
      {false, 0, {"g 1", "a,b"},
       "Action=GetClusterCredentials&DbUser=ann%20o%27neil&DbName=dev&ClusterIdentifier=alpha-cluster&"
       "AutoCreate=false&DbGroups.member.1=g%201&DbGroups.member.2=a%2Cb&Version=2012-12-01",
       "IAM:ann o'neil", 900},
      {true, 3600, {},
       "Action=GetClusterCredentials&DbUser=ann%20o%27neil&DbName=dev&ClusterIdentifier=alpha-cluster&"
       "DurationSeconds=3600&AutoCreate=true&Version=2012-12-01",
       "IAMA:ann o'neil", 3600},
  };
  for (const Case& c : cases) {
    Model::GetClusterCredentialsRequest request;
    request.SetClusterIdentifier("alpha-cluster");
    request.SetDbUser("ann o'neil");
    request.SetDbName("dev");
    request.SetAutoCreate(c.autoCreate);
    if (c.duration != 0) request.SetDurationSeconds(c.duration);
    if (!c.groups.empty()) request.SetDbGroups(c.groups);
    const auto outcome = client.GetClusterCredentials(request);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetExceptionName() << ": "
                                     << outcome.GetErrorRef().GetMessage();
    const Model::GetClusterCredentialsResult& result = outcome.GetResultRef();
    EXPECT_EQ(c.user, result.GetDbUser());
    // Blanks, quotes and the entities of the reply come back as the service wrote them.
    EXPECT_EQ("  tmp<&>alpha-cluster:ann o'neil\"'  ", result.GetDbPassword());
    EXPECT_TRUE(std::regex_match(result.GetResponseMetadata().GetRequestId(), std::regex("fake-plenth-\\d+")));

    const sdk_test::Recorded sent = OnlyRecord();
    EXPECT_EQ("POST", sent.method);
    EXPECT_EQ("/", sent.path);
    EXPECT_EQ(c.body, sent.body);
    EXPECT_EQ("application/x-www-form-urlencoded", Header(sent, "content-type"));
    EXPECT_EQ("2012-12-01", Header(sent, "x-vrz-api-version"));
    EXPECT_NE(std::string::npos, Header(sent, "authorization").find("/test-region-1/plenth/zyl4_request"));
    // The fake dates the expiry from the signing time; the reply's milliseconds are dropped.
    const Zyl::Utils::DateTime signedAt(Header(sent, "x-vrz-date"), Zyl::Utils::DateFormat::ISO_8601Basic);
    ASSERT_TRUE(signedAt.WasParseSuccessful());
    ASSERT_TRUE(result.GetExpiration().WasParseSuccessful());
    EXPECT_EQ((signedAt.Seconds() + c.lifetime) * 1000, result.GetExpiration().Millis());
  }
}

TEST_F(PlenthCalls, DescribeClustersGivesEveryClusterWithItsEndpoint) {
  PlenthClient client(Keys(kOwner), Config());
  const auto all = client.DescribeClusters(Model::DescribeClustersRequest());
  ASSERT_TRUE(all.Succeeded()) << all.GetErrorRef().GetMessage();
  EXPECT_EQ(std::string("Action=DescribeClusters&") + kVersion, OnlyRecord().body);
  const std::vector<Model::Cluster>& clusters = all.GetResultRef().GetClusters();
  ASSERT_EQ(2u, clusters.size());
  EXPECT_EQ("alpha-cluster", clusters[0].GetClusterIdentifier());
  EXPECT_EQ("alpha-cluster.c1x2.test-region-1.example", clusters[0].GetEndpoint().GetAddress());
  EXPECT_EQ(5439, clusters[0].GetEndpoint().GetPort());
  EXPECT_EQ(2, clusters[0].GetNumberOfNodes());
  EXPECT_EQ(Zyl::Utils::DateTime("2026-01-02T03:04:05Z", Zyl::Utils::DateFormat::ISO_8601).Millis(),
            clusters[0].GetClusterCreateTime().Millis());
  ASSERT_EQ(1u, clusters[0].GetTags().size());
  EXPECT_EQ("etl", clusters[0].GetTags()[0].GetValue());
  EXPECT_EQ("beta-cluster", clusters[1].GetClusterIdentifier());
  EXPECT_EQ("beta-cluster.c1x2.test-region-1.example", clusters[1].GetEndpoint().GetAddress());
  EXPECT_EQ(5440, clusters[1].GetEndpoint().GetPort());
  EXPECT_EQ("sales", clusters[1].GetDBName());

  Model::DescribeClustersRequest one;
  one.SetClusterIdentifier("beta-cluster");
  const auto beta = client.DescribeClusters(one);
  ASSERT_TRUE(beta.Succeeded()) << beta.GetErrorRef().GetMessage();
  EXPECT_EQ(std::string("Action=DescribeClusters&ClusterIdentifier=beta-cluster&") + kVersion, OnlyRecord().body);
  ASSERT_EQ(1u, beta.GetResultRef().GetClusters().size());
  EXPECT_EQ(5440, beta.GetResultRef().GetClusters()[0].GetEndpoint().GetPort());

  PlenthClient stranger(Keys(kStranger), Config());
  const auto none = stranger.DescribeClusters(Model::DescribeClustersRequest());
  ASSERT_TRUE(none.Succeeded()) << none.GetErrorRef().GetMessage();
  EXPECT_TRUE(none.GetResultRef().GetClusters().empty());
}

TEST_F(PlenthCalls, DescribeAuthenticationProfilesGivesOneOrNone) {
  PlenthClient owner(Keys(kOwner), Config());
  Model::DescribeAuthenticationProfilesRequest named;
  named.SetAuthenticationProfileName("etl-profile");
  const auto one = owner.DescribeAuthenticationProfiles(named);
  ASSERT_TRUE(one.Succeeded()) << one.GetErrorRef().GetMessage();
  EXPECT_EQ(std::string("Action=DescribeAuthenticationProfiles&AuthenticationProfileName=etl-profile&") + kVersion,
            OnlyRecord().body);
  const auto& profiles = one.GetResultRef().GetAuthenticationProfiles();
  ASSERT_EQ(1u, profiles.size());
  EXPECT_EQ("etl-profile", profiles[0].GetAuthenticationProfileName());
  // Sent as "&quot;" and "&amp;", read as plain JSON text.
  EXPECT_EQ(R"({"DbUser": "etl", "DbGroups": "a & b", "AutoCreate": "true"})",
            profiles[0].GetAuthenticationProfileContent());

  PlenthClient stranger(Keys(kStranger), Config());
  const auto none = stranger.DescribeAuthenticationProfiles(Model::DescribeAuthenticationProfilesRequest());
  ASSERT_TRUE(none.Succeeded()) << none.GetErrorRef().GetMessage();
  EXPECT_EQ(std::string("Action=DescribeAuthenticationProfiles&") + kVersion, OnlyRecord().body);
  EXPECT_TRUE(none.GetResultRef().GetAuthenticationProfiles().empty());

  // An unknown name is the service's error; the failed outcome's list is empty.
  named.SetAuthenticationProfileName("no-such-profile");
  const auto missing = owner.DescribeAuthenticationProfiles(named);
  ASSERT_FALSE(missing.Succeeded());
  EXPECT_EQ("AuthenticationProfileNotFoundFault", missing.GetErrorRef().GetExceptionName());
  EXPECT_TRUE(missing.GetResultRef().GetAuthenticationProfiles().empty());
}

TEST_F(PlenthCalls, UnknownClusterFailsWithTheServiceErrorAndDefaultResults) {
  PlenthClient client(Keys(kOwner), Config());
  Model::GetClusterCredentialsRequest request;
  request.SetClusterIdentifier("nope");
  request.SetDbUser("ann");
  request.SetDbName("dev");
  request.SetAutoCreate(false);
  const auto outcome = client.GetClusterCredentials(request);
  ASSERT_FALSE(outcome.Succeeded());
  const Zyl::Plenth::PlenthError& error = outcome.GetErrorRef();
  EXPECT_EQ(PlenthErrors::UNKNOWN, error.GetErrorType());
  EXPECT_EQ("ClusterNotFound", error.GetExceptionName());
  EXPECT_NE(std::string::npos, error.GetMessage().find("Cluster nope not found.")) << error.GetMessage();
  EXPECT_EQ(Zyl::Http::HttpResponseCode::NOT_FOUND, error.GetResponseCode());
  EXPECT_TRUE(std::regex_match(error.GetRequestId(), std::regex("fake-plenth-\\d+")));
  EXPECT_FALSE(error.ShouldRetry());
  OnlyRecord();
  const Model::GetClusterCredentialsResult& result = outcome.GetResultRef();
  EXPECT_EQ("", result.GetDbUser());
  EXPECT_EQ("", result.GetDbPassword());
  EXPECT_EQ(0, result.GetExpiration().Millis());
  EXPECT_EQ("", result.GetResponseMetadata().GetRequestId());

  Model::DescribeClustersRequest describe;
  describe.SetClusterIdentifier("nope");
  const auto described = client.DescribeClusters(describe);
  ASSERT_FALSE(described.Succeeded());
  EXPECT_EQ("ClusterNotFound", described.GetErrorRef().GetExceptionName());
  EXPECT_TRUE(described.GetResultRef().GetClusters().empty());
}

// What the fake refuses reaches the caller as the service's error, so the
// calls above passed its checks.
TEST_F(PlenthCalls, RefusedRequestsComeBackAsErrors) {
  struct Case {
    const char* what;
    const char* secret;
    bool withUser;
    int32_t duration;
    std::vector<std::string> groups;
    PlenthErrors type;
    const char* name;
  } const cases[] = {
      {"wrong secret", "not/the+secret", true, 0, {}, PlenthErrors::SIGNATURE_DOES_NOT_MATCH, "SignatureDoesNotMatch"},
      {"no user", kSecret, false, 0, {}, PlenthErrors::MISSING_PARAMETER, "MissingParameter"},
      {"too short", kSecret, true, 899, {}, PlenthErrors::INVALID_PARAMETER_VALUE, "InvalidParameterValue"},
      {"empty group", kSecret, true, 0, {"g1", ""}, PlenthErrors::INVALID_PARAMETER_VALUE, "InvalidParameterValue"},
  };
  for (const Case& c : cases) {
    PlenthClient client(Keys(kOwner, c.secret), Config());
    Model::GetClusterCredentialsRequest request;
    request.SetClusterIdentifier("alpha-cluster");
    if (c.withUser) request.SetDbUser("ann");
    if (c.duration != 0) request.SetDurationSeconds(c.duration);
    if (!c.groups.empty()) request.SetDbGroups(c.groups);
    const auto outcome = client.GetClusterCredentials(request);
    ASSERT_FALSE(outcome.Succeeded()) << c.what;
    EXPECT_EQ(c.type, outcome.GetErrorRef().GetErrorType()) << c.what;
    EXPECT_EQ(c.name, outcome.GetErrorRef().GetExceptionName()) << c.what;
    EXPECT_EQ("", outcome.GetResultRef().GetDbPassword()) << c.what;
    fake.ClearRecords();
  }
}

// A hand-written body, signed as the client signs, for the fake's own checks.
class RawRequest : public Zyl::OrvaneSerializableWebServiceRequest {
 public:
  RawRequest(std::string body, std::string contentType) : m_body(std::move(body)), m_type(std::move(contentType)) {}
  std::string SerializePayload() const override { return m_body; }
  Zyl::HeaderValueCollection GetHeaders() const override {
    return {{"content-type", m_type}, {"x-vrz-api-version", "2012-12-01"}};
  }
  const char* GetServiceRequestName() const override { return "Raw"; }

 private:
  std::string m_body, m_type;
};

TEST_F(PlenthCalls, TheFakeRefusesBodiesTheServiceWouldRefuse) {
  auto signer = std::make_shared<Zyl::Client::ZYLAuthV4Signer>(Keys(kOwner), Zyl::Plenth::SERVICE_NAME,
                                                               "test-region-1");
  Zyl::Client::ZYLXMLClient raw(Config(), signer, std::make_shared<Zyl::Client::PlenthErrorMarshaller>());
  const std::string form = "application/x-www-form-urlencoded";
  const std::string good = "Action=DescribeClusters&ClusterIdentifier=alpha-cluster&Version=2012-12-01";
  struct Case {
    std::string body;
    std::string type;
    const char* code;  // empty: answered
  } const cases[] = {
      {good, form, ""},
      {good, "text/plain", "MalformedQueryString"},
      {"Action=DescribeClusters&ClusterIdentifier=alpha cluster&Version=2012-12-01", form, "MalformedQueryString"},
      {"Action=DescribeClusters&ClusterIdentifier=%61lpha-cluster&Version=2012-12-01", form, "MalformedQueryString"},
      {"Action=DescribeClusters&ClusterIdentifier=a%2cb&Version=2012-12-01", form, "MalformedQueryString"},
      {"Action=DescribeClusters&Marker=1&Marker=2&Version=2012-12-01", form, "MalformedQueryString"},
      {"ClusterIdentifier=alpha-cluster&Action=DescribeClusters&Version=2012-12-01", form, "MissingAction"},
      {"Action=DescribeClusters&Version=2012-12-01&ClusterIdentifier=alpha-cluster", form, "MalformedQueryString"},
      {"Action=DescribeClusters&Version=2011-01-01", form, "MalformedQueryString"},
      {"Action=DescribeClusters&ClusterIdentifer=alpha-cluster&Version=2012-12-01", form, "InvalidQueryParameter"},
      {"Action=DescribeClusters&TagKeys.member.1=a&TagKeys.member.3=b&Version=2012-12-01", form,
       "MalformedQueryString"},
      {"Action=DescribeClusters&MaxRecords=5&Version=2012-12-01", form, "InvalidParameterValue"},
      {"Action=GetClusterCredentials&DbUser=ann&ClusterIdentifier=alpha-cluster&AutoCreate=True&"
       "Version=2012-12-01", form, "InvalidParameterValue"},
      {"Action=DeleteCluster&ClusterIdentifier=alpha-cluster&Version=2012-12-01", form, "InvalidAction"},
  };
  for (const Case& c : cases) {
    const auto outcome = raw.MakeRequest(Zyl::Http::URI(fake.Url("/")), RawRequest(c.body, c.type));
    if (*c.code == '\0') {
      EXPECT_TRUE(outcome.Succeeded()) << c.body << ": " << outcome.GetErrorRef().GetMessage();
    } else {
      ASSERT_FALSE(outcome.Succeeded()) << c.body;
      EXPECT_EQ(c.code, outcome.GetErrorRef().GetExceptionName()) << c.body;
      EXPECT_EQ(Zyl::Http::HttpResponseCode::BAD_REQUEST, outcome.GetErrorRef().GetResponseCode()) << c.body;
    }
  }
}

TEST_F(PlenthCalls, EndpointFromTheRegionOrTheOverride) {
  // Without an override the host comes from the region over the host table;
  // the table's testing authority routes it to the fake.
  Zyl::Internal::HostTable table = Zyl::Internal::GetHostTable();
  table.regionalAuthorityForTesting = "127.0.0.1:" + std::to_string(fake.Port());
  Zyl::Internal::SetHostTableForTesting(table);
  Zyl::Client::ClientConfiguration global = Config("");
  global.region = "zyl-global";
  PlenthClient regional(Keys(kOwner), global);
  EXPECT_STREQ("Plenth", regional.GetServiceClientName());
  ASSERT_TRUE(regional.DescribeClusters(Model::DescribeClustersRequest()).Succeeded());
  EXPECT_NE(std::string::npos, Header(OnlyRecord(), "authorization").find("/us-east-1/plenth/zyl4_request"));

  // An override without a scheme takes the configured one.
  PlenthClient bare(Keys(kOwner), Config("127.0.0.1:" + std::to_string(fake.Port())));
  EXPECT_TRUE(bare.DescribeClusters(Model::DescribeClustersRequest()).Succeeded());
  OnlyRecord();

  // A scheme of its own is kept: plain HTTP to the TLS fake fails.
  PlenthClient plain(Keys(kOwner), Config("http://127.0.0.1:" + std::to_string(fake.Port())));
  const auto refused = plain.DescribeClusters(Model::DescribeClustersRequest());
  EXPECT_FALSE(refused.Succeeded());
  EXPECT_EQ(PlenthErrors::NETWORK_CONNECTION, refused.GetErrorRef().GetErrorType());

  // A later override applies to the calls that follow.
  plain.OverrideEndpoint(fake.Url(""));
  EXPECT_TRUE(plain.DescribeClusters(Model::DescribeClustersRequest()).Succeeded());
}

TEST_F(PlenthCalls, EveryConstructorSignsWithItsCredentials) {
  PlenthClient fromRecord(Zyl::Auth::ZYLCredentials(kStranger, kSecret, ""), Config());
  EXPECT_TRUE(fromRecord.DescribeClusters(Model::DescribeClustersRequest()).Succeeded());
  EXPECT_NE(std::string::npos, Header(OnlyRecord(), "authorization").find(std::string("Credential=") + kStranger));

  env.Set("ZYL_ACCESS_KEY_ID", kOwner);
  env.Set("ZYL_SECRET_ACCESS_KEY", kSecret);
  PlenthClient fromChain(Config());
  const auto outcome = fromChain.DescribeClusters(Model::DescribeClustersRequest());
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  EXPECT_EQ(2u, outcome.GetResultRef().GetClusters().size());
  EXPECT_NE(std::string::npos, Header(OnlyRecord(), "authorization").find(std::string("Credential=") + kOwner));
}

TEST(PlenthEndpoint, ForRegion) {
  Zyl::Internal::HostTable table = Zyl::Internal::GetHostTable();
  table.partitionDomain = "cloud.test";
  table.furtherDomainLabel = "cn";
  table.dualStackLabel = "ds";
  table.isoPartitionDomain = "iso.test";
  table.isobPartitionDomain = "isob.test";
  table.regionalAuthorityForTesting.clear();
  Zyl::Internal::SetHostTableForTesting(table);
  struct Case {
    const char* region;
    bool dualStack;
    const char* host;
  } const cases[] = {
      {"test-region-1", false, "plenth.test-region-1.cloud.test"},
      {"zyl-global", false, "plenth.us-east-1.cloud.test"},
      {"cn-north-1", true, "plenth.ds.cn-north-1.cloud.test.cn"},
      {"us-iso-east-1", false, "plenth.us-iso-east-1.iso.test"},
      {"us-isob-east-1", true, "plenth.ds.us-isob-east-1.isob.test"},
      {"cn-northwest-1", false, "plenth.cn-northwest-1.cloud.test.cn"},
      {"fips-us-east-1", false, "plenth.fips-us-east-1.cloud.test"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.host, Zyl::Plenth::PlenthEndpoint::ForRegion(c.region, c.dualStack));
  Zyl::Internal::RestoreHostTable();
}

}  // namespace
