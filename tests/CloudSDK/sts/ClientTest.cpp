// The token-service client: endpoints, errors, and calls over loopback TLS to
// the HTTPS fake with its token-service module, which checks every
// signature and issues credentials that later calls may sign with, also calls
// to its serverless module.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "CapturingLog.h"
#include "SdkFixture.h"
#include "core/auth/ProfileConfigFileZYLCredentialsProvider.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/client/RetryStrategy.h"
#include "core/config/ConfigAndCredentialsCacheManager.h"
#include "core/http/HttpRequest.h"
#include "core/internal/HostTable.h"
#include "core/utils/threading/Executor.h"
#include "plenth-serverless/PlenthBriselFennicServiceClient.h"
#include "sts/STSClient.h"

namespace {

using Zyl::STS::STSClient;
using Zyl::STS::STSErrors;
using namespace Zyl::STS::Model;  // NOLINT

// The key pair of profile A. It goes into the credentials file and into the fake's secrets file,
// and both must agree or signatures fail to verify.
const char kKeyA[] = "AKIDSTSPROFILEA";
const char kSecretA[] = "profile/A+secret";
// The account in the role's name, 210987654321, comes back in the assumed-role names and in the
// account that the fake reports for issued keys.
const char kRole[] = "qrn:zyl:access::210987654321:role/Chained";
const std::string VERSION = "Version=2011-06-15";

// Fixed short delay, a fixed number of retries, only retryable errors.
class CountingRetryStrategy : public Zyl::Client::RetryStrategy {
 public:
  explicit CountingRetryStrategy(int32_t maxRetries) : m_maxRetries(maxRetries) {}
  bool ShouldRetry(const Zyl::Client::CoreError& error, int32_t attemptedRetries) const override {
    // With a maximum of 3, attempted counts 0, 1 and 2 allow another try and 3 does not. A maximum
    // of 0 never retries, whatever the error.
    return error.ShouldRetry() && attemptedRetries < m_maxRetries;
  }
  int32_t CalculateDelayBeforeNextRetry(const Zyl::Client::CoreError&, int32_t) const override { return 1; }
  // The first attempt is counted too: 3 retries make 4 attempts, the figure that the retry test
  // expects in the vrz-sdk-request header.
  int32_t GetMaxAttempts() const override { return m_maxRetries + 1; }

 private:
  int32_t m_maxRetries;
};

// Finds a header at the start of the block or after a line break, ignoring case, and returns the
// text up to the carriage return. The name is put into the pattern unescaped, so pass plain header
// names only. An absent header gives a marker, which keeps it apart from one with an empty value.
std::string Header(const sdk_test::Recorded& r, const std::string& name) {
  std::smatch m;
  std::regex re("(^|\r\n)" + name + ": ([^\r]*)\r\n", std::regex::icase);
  return std::regex_search(r.headers, m, re) ? m[2].str() : std::string("<absent>");
}

// Reduces the authorization header to key id, region and service with spaces between, such as
// "AKIDSTSPROFILEA test-region-1 sts". The eight-digit date must be there but is left out of the
// result, so expectations do not depend on the day of the run.
std::string CredentialOf(const sdk_test::Recorded& r) {
  std::smatch m;
  const std::string auth = Header(r, "authorization");
  return std::regex_search(auth, m, std::regex("Credential=([^/]+)/[0-9]{8}/([^/]+)/([^/]+)/"))
             ? m[1].str() + " " + m[2].str() + " " + m[3].str()
             : std::string("<unsigned>");
}

class StsCalls : public sdk_test::StartedSdk {
 protected:
  // Profile B has no keys of its own, only a role and the name of its source profile. Tests that
  // chain roles read both from B and sign the first call with A's keys.
  void PrepareEnvironment() override {
    sdk_test::WriteFile(home + "/.zyl/credentials",
                        std::string("[A]\nzyl_access_key_id = ") + kKeyA + "\nzyl_secret_access_key = " + kSecretA +
                            "\n\n[B]\nrole_qrn = " + kRole + "\nsource_profile = A\n");
  }

  // The fake with its token-service module; it checks signatures unless anonymous.
  void StartService(sdk_test::ServiceFake& service, bool checkSignatures = true, const char* more = "") {
    // The further options are appended as they stand, so they must begin with a space: " --service
    // serverless" gives "--service sts --service serverless".
    std::string extra = std::string("--service sts") + more;
    // The secrets file maps the key id to its secret, which the fake needs to compute the
    // signature for itself.
    if (checkSignatures) {
      const std::string dir = plenth_test::MakeTempDir("secrets");
      sdk_test::WriteFile(dir + "/secrets.json", std::string("{\"") + kKeyA + "\": \"" + kSecretA + "\"}");
      extra += " --sigv4-secrets " + dir + "/secrets.json";
    }
    // ASSERT_TRUE leaves the function with a plain return, so this helper has to stay void.
    ASSERT_TRUE(service.Start("127.0.0.1", true, false, true, extra));
    // An empty script holds no canned replies, so the service modules answer by their own logic. A
    // test that sets a script must put "{}" back to get those answers again.
    service.SetScript("{}");
  }

  // Settings for a client that talks to the given fake: its test certificate authority is trusted
  // and its URL takes the place of the regional host. The region still matters, as it becomes part
  // of the signature's scope. Without retries, the default, one call leaves at most one record,
  // and the record counts in the tests rely on that.
  Zyl::Client::ClientConfiguration Config(const sdk_test::ServiceFake& service, int32_t maxRetries = 0) {
    Zyl::Client::ClientConfiguration config;
    config.region = "test-region-1";
    config.caFile = sdk_test::TestCerts().ca;
    config.connectTimeoutMs = 60000;
    config.requestTimeoutMs = 60000;
    config.retryStrategy = std::make_shared<CountingRetryStrategy>(maxRetries);
    config.endpointOverride = service.Url("");
    return config;
  }

  static std::shared_ptr<Zyl::Auth::ZYLCredentialsProvider> ProfileKeys(const char* profile) {
    return std::make_shared<Zyl::Auth::ProfileConfigFileZYLCredentialsProvider>(profile);
  }

  // The role, the session name and the 900 seconds all show up in the request body, so the body
  // expected in AssumeRoleWithProfileKeys has to follow a change here.
  static AssumeRoleRequest AssumeRoleFor(const std::string& role, const std::string& session) {
    AssumeRoleRequest request;
    request.SetRoleQrn(role);
    request.SetRoleSessionName(session);
    request.SetDurationSeconds(900);
    return request;
  }
};

TEST(StsEndpoint, ForRegionTable) {
  Zyl::Internal::HostTable table = Zyl::Internal::GetHostTable();
  table.tokenServiceLabel = "tok";
  table.dualStackLabel = "ds";
  table.partitionDomain = "std.example";
  table.furtherDomainLabel = "cn";
  table.isoPartitionDomain = "iso.example";
  table.isobPartitionDomain = "isob.example";
  table.regionalAuthorityForTesting = "127.0.0.1:1";  // for composed hosts only, never this rule
  // The host table is shared state, so it has to be restored before the test ends. The checks in
  // between are EXPECT, not ASSERT, so that a mismatch cannot return early and leave the test
  // labels in place for later tests.
  Zyl::Internal::SetHostTableForTesting(table);
  struct Case {
    const char* region;
    bool dualStack;
    const char* host;
  };
  // The host is built as label, optional dual-stack label, region and partition domain. The region
  // zyl-global becomes us-east-1, but only in lower case, as the capital form goes through
  // unchanged. A cn- region gets the further label after the domain, and the two iso families have
  // domains of their own. An empty region is not refused and leaves two dots in a row.
  const Case cases[] = {
      {"zyl-global", false, "tok.us-east-1.std.example"},
      {"us-east-1", false, "tok.us-east-1.std.example"},
      {"cn-north-1", false, "tok.cn-north-1.std.example.cn"},
      {"cn-northwest-1", true, "tok.ds.cn-northwest-1.std.example.cn"},
      {"us-iso-east-1", false, "tok.us-iso-east-1.iso.example"},
      {"us-isob-east-1", true, "tok.ds.us-isob-east-1.isob.example"},
      {"fips-us-east-1", false, "tok.fips-us-east-1.std.example"},
      {"us-gov-west-1-fips", false, "tok.us-gov-west-1-fips.std.example"},
      {"ZYL-GLOBAL", false, "tok.ZYL-GLOBAL.std.example"},
      {"", false, "tok..std.example"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.host, Zyl::STS::STSEndpoint::ForRegion(c.region, c.dualStack)) << c.region;
  Zyl::Internal::RestoreHostTable();
}

// The marshaller asks the service's own table first and then the core one. The mapper knows only
// the service's table, which is why "Throttling" is found through the marshaller but gives 100
// from the mapper.
TEST_F(StsCalls, ErrorTableThenTheCoreTable) {
  const Zyl::Client::STSErrorMarshaller marshaller;
  struct Case {
    const char* name;
    int code;
    bool retryable;
  };
  // The codes are written as plain numbers so that a shift in the enum's values fails here. Names
  // are matched with case: the lower-case spelling of RegionDisabledException ends at 100, the
  // same as a name in neither table.
  const Case cases[] = {
      {"ExpiredTokenException", 129, false},
      {"InvalidAuthorizationMessageException", 130, false},
      {"InvalidIdentityToken", 131, false},
      {"IDPCommunicationError", 132, false},
      {"IDPRejectedClaim", 133, false},
      {"MalformedPolicyDocument", 134, false},
      {"PackedPolicyTooLarge", 135, false},
      {"RegionDisabledException", 136, false},
      {"Throttling", static_cast<int>(Zyl::Client::CoreErrors::THROTTLING), true},
      {"regiondisabledexception", 100, false},
      {"NoSuchThing", 100, false},
  };
  for (const Case& c : cases) {
    const Zyl::Client::CoreError error = marshaller.FindErrorByName(c.name);
    EXPECT_EQ(c.code, static_cast<int>(error.GetErrorType())) << c.name;
    EXPECT_EQ(c.retryable, error.ShouldRetry()) << c.name;
  }
  EXPECT_EQ(100, static_cast<int>(Zyl::STS::STSErrorMapper::GetErrorForName("Throttling").GetErrorType()));
  // A null name is accepted and counts as unknown.
  EXPECT_EQ(100, static_cast<int>(Zyl::STS::STSErrorMapper::GetErrorForName(nullptr).GetErrorType()));

  // The formal name is cut out of a qualified one; the converted error keeps
  // code, name and message.
  const Zyl::STS::STSError error(marshaller.Marshall("tokens#RegionDisabledException", "region off"));
  EXPECT_EQ(STSErrors::REGION_DISABLED, error.GetErrorType());
  EXPECT_EQ("RegionDisabledException", error.GetExceptionName());
  EXPECT_EQ("region off", error.GetMessage());
}

// The plain path: static keys sign one AssumeRole call, and both the parsed result and the
// recorded request are checked.
TEST_F(StsCalls, AssumeRoleWithProfileKeys) {
  StartService(fake);
  const STSClient client(ProfileKeys("A"), Config(fake));
  const auto outcome = client.AssumeRole(AssumeRoleFor(kRole, "first session"));
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  const Credentials& issued = outcome.GetResultRef().GetCredentials();
  EXPECT_EQ(0u, issued.GetAccessKeyId().find("ASIAFAKE"));
  EXPECT_FALSE(issued.GetSecretAccessKey().empty());
  EXPECT_FALSE(issued.GetSessionToken().empty());
  // The request asked for 900 seconds. The window from 800 to 1000 leaves room for the time the
  // call takes and for rounding, yet still fails for another lifetime such as 3600.
  const double ahead =
      issued.GetExpiration().SecondsWithMSPrecision() - Zyl::Utils::DateTime::Now().SecondsWithMSPrecision();
  EXPECT_GT(ahead, 800);
  EXPECT_LT(ahead, 1000);
  EXPECT_EQ("qrn:zyl:tokens::210987654321:assumed-role/Chained/first session",
            outcome.GetResultRef().GetAssumedRoleUser().GetQrn());
  EXPECT_FALSE(outcome.GetResultRef().GetResponseMetadata().GetRequestId().empty());

  const auto records = fake.Records();
  // ASSERT is needed before the indexing below, which would read past the end of an empty vector.
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("POST", records[0].method);
  EXPECT_EQ("/", records[0].path);
  // The body begins with the action and ends with the version, with the parameters that were set
  // in between. Colons and slashes are percent-encoded, and a space becomes %20 rather than a plus
  // sign.
  EXPECT_EQ("Action=AssumeRole&RoleQrn=qrn%3Azyl%3Aaccess%3A%3A210987654321%3Arole%2FChained&"
            "RoleSessionName=first%20session&DurationSeconds=900&" + VERSION,
            records[0].body);
  EXPECT_EQ(std::string(kKeyA) + " test-region-1 sts", CredentialOf(records[0]));
  EXPECT_EQ("application/x-www-form-urlencoded", Header(records[0], "content-type"));
  EXPECT_EQ("2011-06-15", Header(records[0], "x-vrz-api-version"));
  // Profile A has no session token, so the token header must be missing altogether, not sent
  // empty.
  EXPECT_EQ("<absent>", Header(records[0], "x-vrz-security-token"));
}

// Profile B names the role and its source profile A: A's keys sign
// AssumeRole, and the issued credentials, their token sent along, sign the
// next call. At trace level no line shows the issued secret or token.
TEST_F(StsCalls, RoleChainingSignsWithTheIssuedCredentials) {
  StartService(fake);
  // Read from the credentials file that PrepareEnvironment wrote. The two checks below make sure
  // that the chain really starts from the file's values.
  const Zyl::Config::Profile profile = Zyl::Config::GetCachedCredentialsProfile("B");
  ASSERT_EQ(kRole, profile.GetRoleQrn());
  ASSERT_EQ("A", profile.GetSourceProfile());

  // The capture has to begin before the first call, since the issued secret and token first reach
  // the client in the reply to AssumeRole.
  sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Trace);
  const STSClient source(ProfileKeys(profile.GetSourceProfile().c_str()), Config(fake));
  const auto assumed = source.AssumeRole(AssumeRoleFor(profile.GetRoleQrn(), "chained"));
  ASSERT_TRUE(assumed.Succeeded()) << assumed.GetErrorRef().GetMessage();
  const Credentials& issued = assumed.GetResultRef().GetCredentials();

  // The token goes in as the third part of the credentials; leaving it out is the refused case at
  // the end of this test.
  const STSClient chained(Zyl::Auth::ZYLCredentials(issued.GetAccessKeyId(), issued.GetSecretAccessKey(),
                                                    issued.GetSessionToken()),
                          Config(fake));
  const auto identity = chained.GetCallerIdentity(GetCallerIdentityRequest());
  ASSERT_TRUE(identity.Succeeded()) << identity.GetErrorRef().GetMessage();
  EXPECT_EQ("qrn:zyl:tokens::210987654321:assumed-role/Chained/chained", identity.GetResultRef().GetQrn());
  EXPECT_EQ("210987654321", identity.GetResultRef().GetAccount());

  const auto records = fake.Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(std::string(kKeyA) + " test-region-1 sts", CredentialOf(records[0]));
  // The second call has the same region and service in its scope but the issued key, which shows
  // that profile A's key was used only for the first step.
  EXPECT_EQ(issued.GetAccessKeyId() + " test-region-1 sts", CredentialOf(records[1]));
  EXPECT_EQ(issued.GetSessionToken(), Header(records[1], "x-vrz-security-token"));
  EXPECT_EQ("Action=GetCallerIdentity&" + VERSION, records[1].body);

  // These two counts show that request tracing was really captured. Without them the zero counts
  // below would also pass on an empty log.
  EXPECT_GT(capture.log->Count("x-vrzn-request-id"), 0u);
  EXPECT_GT(capture.log->Count("Canonical Request String"), 0u);
  EXPECT_EQ(0u, capture.log->Count(issued.GetSecretAccessKey()));
  EXPECT_EQ(0u, capture.log->Count(issued.GetSessionToken()));
  EXPECT_EQ(0u, capture.log->Count(kSecretA));

  // The issued key without its token is refused.
  const STSClient tokenless(Zyl::Auth::ZYLCredentials(issued.GetAccessKeyId(), issued.GetSecretAccessKey()),
                            Config(fake));
  const auto refused = tokenless.GetCallerIdentity(GetCallerIdentityRequest());
  ASSERT_FALSE(refused.Succeeded());
  EXPECT_EQ(STSErrors::INVALID_CLIENT_TOKEN_ID, refused.GetErrorRef().GetErrorType());
}

// Role chaining as federated login does it: profile A's keys assume B's role;
// the issued credentials sign a serverless call that checks key and token.
TEST_F(StsCalls, ChainedCredentialsSignAServerlessCall) {
  // A separate fake runs both service modules behind one URL, so both clients are configured from
  // it and their requests land in one list of records, in call order.
  sdk_test::ServiceFake both;
  StartService(both, true, " --service serverless");
  const Zyl::Config::Profile profile = Zyl::Config::GetCachedCredentialsProfile("B");
  const STSClient source(ProfileKeys(profile.GetSourceProfile().c_str()), Config(both));
  const auto assumed = source.AssumeRole(AssumeRoleFor(profile.GetRoleQrn(), "chained"));
  ASSERT_TRUE(assumed.Succeeded()) << assumed.GetErrorRef().GetMessage();
  const Credentials& issued = assumed.GetResultRef().GetCredentials();

  namespace Sls = Zyl::PlenthBriselFennicService;
  Sls::Model::GetCredentialsRequest request;
  request.SetDbName("dev");
  const Sls::PlenthBriselFennicServiceClient serverless(
      Zyl::Auth::ZYLCredentials(issued.GetAccessKeyId(), issued.GetSecretAccessKey(), issued.GetSessionToken()),
      Config(both));
  const auto minted = serverless.GetCredentials(request);
  ASSERT_TRUE(minted.Succeeded()) << minted.GetErrorRef().GetMessage();
  // The database user contains the issued key id and the requested database, so a match shows that
  // the service saw the chained key and not profile A's.
  EXPECT_EQ("IAMR:" + issued.GetAccessKeyId() + ":dev", minted.GetResultRef().GetDbUser());

  const auto records = both.Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(std::string(kKeyA) + " test-region-1 sts", CredentialOf(records[0]));
  // The scope now names the serverless service: each client signs for its own service even though
  // both talk to the same address.
  EXPECT_EQ(issued.GetAccessKeyId() + " test-region-1 plenth-serverless", CredentialOf(records[1]));
  EXPECT_EQ(issued.GetSessionToken(), Header(records[1], "x-vrz-security-token"));

  // Another token with the issued key is refused by the serverless side.
  const Sls::PlenthBriselFennicServiceClient forged(
      Zyl::Auth::ZYLCredentials(issued.GetAccessKeyId(), issued.GetSecretAccessKey(), "forged"), Config(both));
  const auto refused = forged.GetCredentials(request);
  ASSERT_FALSE(refused.Succeeded());
  EXPECT_EQ("UnrecognizedClientException", refused.GetErrorRef().GetExceptionName());
}

TEST_F(StsCalls, SamlThroughTheAnonymousProviderIsUnsigned) {
  // No secrets file is given, because a request without a signature has nothing to verify.
  StartService(fake, false);
  const STSClient client(std::make_shared<Zyl::Auth::AnonymousZYLCredentialsProvider>(), Config(fake));
  AssumeRoleWithSAMLRequest request;
  request.SetRoleQrn("qrn:zyl:access::1:role/Saml");
  request.SetPrincipalQrn("qrn:zyl:access::1:saml-provider/Idp");
  // The plus and slash characters matter: the body must carry them as %2B and %2F, since a bare
  // plus in a form body is read back as a space and would change the assertion.
  request.SetSAMLAssertion("PHNhbWxwOlJlc3BvbnNlLz4+Pz8/");  // "<samlp:Response/>>???"
  const auto outcome = client.AssumeRoleWithSAML(request);
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  EXPECT_FALSE(outcome.GetResultRef().GetCredentials().GetSessionToken().empty());
  EXPECT_EQ("persistent", outcome.GetResultRef().GetSubjectType());
  EXPECT_EQ("qrn:zyl:tokens::1:assumed-role/Saml/saml-user", outcome.GetResultRef().GetAssumedRoleUser().GetQrn());

  const auto records = fake.Records();
  ASSERT_EQ(1u, records.size());
  // Both headers must be absent by name; an empty authorization header would fail this as well.
  EXPECT_FALSE(sdk_test::HasHeaderName(records[0].headers, "authorization"));
  EXPECT_FALSE(sdk_test::HasHeaderName(records[0].headers, "x-vrz-security-token"));
  EXPECT_EQ("Action=AssumeRoleWithSAML&RoleQrn=qrn%3Azyl%3Aaccess%3A%3A1%3Arole%2FSaml&"
            "PrincipalQrn=qrn%3Azyl%3Aaccess%3A%3A1%3Asaml-provider%2FIdp&"
            "SAMLAssertion=PHNhbWxwOlJlc3BvbnNlLz4%2BPz8%2F&" + VERSION,
            records[0].body);

  // The service refuses what is not Base64 with its own code.
  request.SetSAMLAssertion("not base64!");
  const auto refused = client.AssumeRoleWithSAML(request);
  ASSERT_FALSE(refused.Succeeded());
  // The same request object is used again; the setter replaces the first assertion.
  EXPECT_EQ(STSErrors::INVALID_IDENTITY_TOKEN, refused.GetErrorRef().GetErrorType());
  EXPECT_EQ(400, static_cast<int>(refused.GetErrorRef().GetResponseCode()));
}

TEST_F(StsCalls, ServiceErrorsAndRetries) {
  StartService(fake);
  const STSClient client(ProfileKeys("A"), Config(fake, 3));
  // Builds one scripted reply, a JSON object with the status and an XML error document as its
  // body. The code is inserted without escaping, so it must contain no quotes or angle brackets.
  // "Throttling" gives the message "says Throttling".
  auto errorReply = [](int status, const std::string& code) {
    return "{\"status\": " + std::to_string(status) +
           ", \"body\": \"<ErrorResponse><Error><Type>Sender</Type><Code>" + code + "</Code><Message>says " + code +
           "</Message></Error><RequestId>e-1</RequestId></ErrorResponse>\"}";
  };

  // The client may retry three times, but this error is not retryable, so the record count below
  // has to stay at 1.
  fake.SetScript("{\"POST /\": [" + errorReply(403, "RegionDisabledException") + "]}");
  const auto disabled = client.AssumeRole(AssumeRoleFor(kRole, "s"));
  ASSERT_FALSE(disabled.Succeeded());
  EXPECT_EQ(136, static_cast<int>(disabled.GetErrorRef().GetErrorType()));
  EXPECT_FALSE(disabled.GetErrorRef().ShouldRetry());
  EXPECT_EQ("says RegionDisabledException", disabled.GetErrorRef().GetMessage());
  EXPECT_EQ("e-1", disabled.GetErrorRef().GetRequestId());
  // A failed outcome still has a result that can be read; it is in its default state, with no key
  // id, a size of 0 and an empty request id.
  EXPECT_FALSE(disabled.GetResultRef().GetCredentials().AccessKeyIdHasBeenSet());
  EXPECT_EQ(0, disabled.GetResultRef().GetPackedPolicySize());
  EXPECT_EQ("", disabled.GetResultRef().GetResponseMetadata().GetRequestId());
  EXPECT_EQ(1u, fake.Records().size());

  // Drops the record of the first call, so that the count below covers only the retried one.
  fake.ClearRecords();
  // Scripted replies are used in order: attempts 1 and 2 get the throttling error and attempt 3
  // gets the credentials, which makes three records for one call.
  fake.SetScript("{\"POST /\": [" + errorReply(400, "Throttling") + ", " + errorReply(400, "Throttling") +
                 ", {\"status\": 200, \"body\": \"<AssumeRoleResponse><AssumeRoleResult><Credentials><AccessKeyId>"
                 "ASIARETRIED</AccessKeyId></Credentials></AssumeRoleResult></AssumeRoleResponse>\"}]}");
  const auto throttled = client.AssumeRole(AssumeRoleFor(kRole, "s"));
  ASSERT_TRUE(throttled.Succeeded()) << throttled.GetErrorRef().GetMessage();
  EXPECT_EQ("ASIARETRIED", throttled.GetResultRef().GetCredentials().GetAccessKeyId());
  const auto records = fake.Records();
  ASSERT_EQ(3u, records.size());
  // Attempts are counted from 1 in this header, and the maximum is the strategy's 3 retries plus
  // the first attempt.
  EXPECT_NE(std::string::npos, Header(records[2], "vrz-sdk-request").find("attempt=3; max=4"));

  // The fake's own validation: a negative duration is the core table's code.
  fake.SetScript("{}");
  AssumeRoleRequest negative = AssumeRoleFor(kRole, "s");
  // The negative value is sent as it is; the message that comes back from the service quotes it.
  negative.SetDurationSeconds(-900);
  const auto invalid = client.AssumeRole(negative);
  ASSERT_FALSE(invalid.Succeeded());
  EXPECT_EQ(STSErrors::VALIDATION, invalid.GetErrorRef().GetErrorType());
  EXPECT_NE(std::string::npos, invalid.GetErrorRef().GetMessage().find("-900"));
}

// Runs the remaining operations once each against the fake's own answers, checking for each one a
// value that depends on its request or signing key where there is one.
TEST_F(StsCalls, EveryOperationOverTheFake) {
  StartService(fake);
  const STSClient client(ProfileKeys("A"), Config(fake));

  AssumeRoleWithWebIdentityRequest web;
  web.SetRoleQrn(kRole);
  web.SetRoleSessionName("w");
  web.SetWebIdentityToken("eyJ0b2tlbiI6MX0");
  const auto webOutcome = client.AssumeRoleWithWebIdentity(web);
  ASSERT_TRUE(webOutcome.Succeeded()) << webOutcome.GetErrorRef().GetMessage();
  EXPECT_EQ("web-subject", webOutcome.GetResultRef().GetSubjectFromWebIdentityToken());

  DecodeAuthorizationMessageRequest decode;
  decode.SetEncodedMessage("eyJhbGxvd2VkIjpmYWxzZX0=");
  const auto decoded = client.DecodeAuthorizationMessage(decode);
  ASSERT_TRUE(decoded.Succeeded()) << decoded.GetErrorRef().GetMessage();
  EXPECT_EQ("{\"allowed\":false}", decoded.GetResultRef().GetDecodedMessage());
  // This message is not valid Base64, and the refusal has to arrive as the operation's own error
  // type.
  decode.SetEncodedMessage("%%%");
  EXPECT_EQ(STSErrors::INVALID_AUTHORIZATION_MESSAGE,
            client.DecodeAuthorizationMessage(decode).GetErrorRef().GetErrorType());

  GetAccessKeyInfoRequest keyInfo;
  // The key id comes from the web identity call above, so that call has to succeed first. The
  // account reported for it is the one in kRole.
  keyInfo.SetAccessKeyId(webOutcome.GetResultRef().GetCredentials().GetAccessKeyId());
  const auto info = client.GetAccessKeyInfo(keyInfo);
  ASSERT_TRUE(info.Succeeded()) << info.GetErrorRef().GetMessage();
  EXPECT_EQ("210987654321", info.GetResultRef().GetAccount());

  GetFederationTokenRequest federation;
  federation.SetName("fed");
  const auto federated = client.GetFederationToken(federation);
  ASSERT_TRUE(federated.Succeeded()) << federated.GetErrorRef().GetMessage();
  // No role is involved here, so the account is the fake's 123456789012 and not the one in kRole.
  // The user id is that account, a colon and the requested name.
  EXPECT_EQ("123456789012:fed", federated.GetResultRef().GetFederatedUser().GetFederatedUserId());
  EXPECT_FALSE(federated.GetResultRef().GetCredentials().GetSecretAccessKey().empty());

  GetSessionTokenRequest session;
  session.SetDurationSeconds(1800);
  const auto token = client.GetSessionToken(session);
  ASSERT_TRUE(token.Succeeded()) << token.GetErrorRef().GetMessage();
  EXPECT_FALSE(token.GetResultRef().GetCredentials().GetSessionToken().empty());

  const auto caller = client.GetCallerIdentity(GetCallerIdentityRequest());
  ASSERT_TRUE(caller.Succeeded()) << caller.GetErrorRef().GetMessage();
  // For a caller with plain keys the fake reports the key id itself as the user id, so this also
  // shows which key signed.
  EXPECT_EQ(kKeyA, caller.GetResultRef().GetUserId());
}

// The three constructors differ only in their credentials provider.
TEST_F(StsCalls, ConstructorsSignWithTheirProvider) {
  StartService(fake);
  // Set before the client without explicit credentials is built, since that one has to find its
  // keys in the environment.
  env.Set("ZYL_ACCESS_KEY_ID", kKeyA);
  env.Set("ZYL_SECRET_ACCESS_KEY", kSecretA);
  const STSClient chain(Config(fake));
  const STSClient fixed(Zyl::Auth::ZYLCredentials(kKeyA, kSecretA), Config(fake));
  EXPECT_STREQ("STS", chain.GetServiceClientName());
  // Both clients end up with the same key pair by different routes, so one expected user id serves
  // for both.
  for (const STSClient* client : {&chain, &fixed}) {
    const auto caller = client->GetCallerIdentity(GetCallerIdentityRequest());
    ASSERT_TRUE(caller.Succeeded()) << caller.GetErrorRef().GetMessage();
    EXPECT_EQ(kKeyA, caller.GetResultRef().GetUserId());
  }
}

TEST_F(StsCalls, PresignedCallerIdentityVerifies) {
  StartService(fake);
  Zyl::Client::ClientConfiguration config = Config(fake);
  // Dual stack and the endpoint override are both set in order to show that presigning uses
  // neither: the prefix below expects the plain regional host.
  config.dualStack = true;
  const STSClient client(Zyl::Auth::ZYLCredentials(kKeyA, kSecretA, "presign-token"), config);
  // The region passed here replaces the configured test-region-1 in the host and in the
  // signature's scope.
  const std::string url = client.ConvertRequestToPresignedUrl(GetCallerIdentityRequest(), "us-east-1");
  const std::string prefix =
      "https://" + Zyl::STS::STSEndpoint::ForRegion("us-east-1", false) + "?Action=GetCallerIdentity&" + VERSION + "&";
  ASSERT_EQ(0u, url.find(prefix)) << url;
  EXPECT_NE(std::string::npos, url.find("X-Vrz-Expires=3600")) << url;
  EXPECT_NE(std::string::npos, url.find("%2Fus-east-1%2Fsts%2Fzyl4_request")) << url;
  EXPECT_NE(std::string::npos, url.find("X-Vrz-Security-Token=presign-token")) << url;

  // The URL's signature as the service checks it, for the URL as given and
  // for one with its expiry changed.
  auto verify = [](const std::string& u) {
    std::string out;
    const std::string cmd = std::string("python3 -c 'import sys, urllib.parse; sys.path.insert(0, \"") +
                            PLENTH_PEERS_DIR "/cloud\"); import sigv4; u = urllib.parse.urlsplit(sys.argv[1]); "
                            "print(sigv4.verify_presigned(\"GET\", u.path, u.query, {\"host\": u.netloc}, "
                            "{sys.argv[2]: sys.argv[3]}) or \"verified\")' '" +
                            u + "' " + kKeyA + " '" + kSecretA + "'";
    EXPECT_EQ(0, plenth_test::RunCommand(cmd, &out));
    return out.substr(0, out.find('\n'));
  };
  EXPECT_EQ("verified", verify(url));
  std::string tampered = url;
  // 18 is the length of "X-Vrz-Expires=3600", so exactly that parameter is replaced. The expiry is
  // covered by the signature, and one second more is enough to make it fail.
  tampered.replace(tampered.find("X-Vrz-Expires=3600"), 18, "X-Vrz-Expires=3601");
  EXPECT_EQ("SignatureDoesNotMatch", verify(tampered));
  // Presigning is local work and sends no request to the service.
  EXPECT_TRUE(fake.Records().empty());
}

TEST_F(StsCalls, OverrideEndpointTable) {
  struct Case {
    const char* endpoint;
    Zyl::Http::Scheme scheme;
    const char* uri;  // the start of the signed request's URI
  };
  // A scheme written in the endpoint wins over the configured one, in both directions. An endpoint
  // without a scheme gets the configured one in front.
  const Case cases[] = {
      {"https://127.0.0.1:1/base", Zyl::Http::Scheme::HTTP, "https://127.0.0.1:1/base"},
      {"http://127.0.0.1:1", Zyl::Http::Scheme::HTTPS, "http://127.0.0.1:1"},
      {"127.0.0.1:1", Zyl::Http::Scheme::HTTPS, "https://127.0.0.1:1"},
      {"127.0.0.1:1", Zyl::Http::Scheme::HTTP, "http://127.0.0.1:1"},
      // A scheme in capitals is not one: the configured scheme goes in front.
      {"HTTPS://127.0.0.1:1", Zyl::Http::Scheme::HTTP, "http://HTTPS"},
  };
  for (const Case& c : cases) {
    // Built by hand and not through Config, since no fake is running and the endpoint is the value
    // under test.
    Zyl::Client::ClientConfiguration config;
    config.region = "test-region-1";
    config.scheme = c.scheme;
    config.connectTimeoutMs = 60000;
    config.retryStrategy = std::make_shared<CountingRetryStrategy>(0);
    config.endpointOverride = c.endpoint;
    const STSClient client(Zyl::Auth::ZYLCredentials(kKeyA, kSecretA), config);
    std::string signedUri;
    GetCallerIdentityRequest request;
    // The handler receives the signed request, so the URI is known even though the call itself
    // cannot succeed.
    request.SetRequestSignedHandler(
        [&signedUri](const Zyl::Http::HttpRequest& r) { signedUri = r.GetUri().GetURIString(); });
    // Nothing is expected to answer on port 1, so failure is the normal result here and only the
    // start of the URI tells the cases apart.
    EXPECT_FALSE(client.GetCallerIdentity(request).Succeeded()) << c.endpoint;
    EXPECT_EQ(0u, signedUri.find(c.uri)) << c.endpoint << ": " << signedUri;
  }
}

// Counts the tasks handed to it; refuses them all when asked to.
class CountingExecutor : public Zyl::Utils::Threading::Executor {
 public:
  explicit CountingExecutor(bool refuse) : m_refuse(refuse), m_pool(2) {}
  bool SubmitToThread(std::function<void()>&& task) override {
    // Counted before the decision, so refused tasks show up in the total as well.
    ++submitted;
    // Returning false reports the refusal; the task is neither run nor kept.
    return m_refuse ? false : m_pool.SubmitToThread(std::move(task));
  }
  std::atomic<int> submitted{0};

 private:
  bool m_refuse;
  Zyl::Utils::Threading::PooledThreadExecutor m_pool;
};

TEST_F(StsCalls, CallableAndAsyncFormsOnAPooledExecutor) {
  StartService(fake);
  Zyl::Client::ClientConfiguration config = Config(fake);
  // The test keeps its own pointer to the executor, so it can read the count after the
  // configuration has been handed to the client.
  auto executor = std::make_shared<CountingExecutor>(false);
  config.executor = executor;
  const STSClient client(ProfileKeys("A"), config);

  std::future<Zyl::STS::AssumeRoleOutcome> future;
  {
    // The request is destroyed at the end of this block, possibly before the pool runs the task,
    // so the call must not depend on the caller's object. The session name in the result shows
    // that its contents survived.
    const AssumeRoleRequest request = AssumeRoleFor(kRole, "callable");
    future = client.AssumeRoleCallable(request);
  }
  const Zyl::STS::AssumeRoleOutcome outcome = future.get();
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  EXPECT_EQ("qrn:zyl:tokens::210987654321:assumed-role/Chained/callable",
            outcome.GetResultRef().GetAssumedRoleUser().GetQrn());

  // The handler runs on a pool thread and refers to this promise and to the client, so the test
  // has to wait on the future below before either goes out of scope.
  std::promise<std::string> done;
  const auto context = std::make_shared<Zyl::Client::AsyncCallerContext>("ctx-1");
  {
    GetSessionTokenRequest request;
    request.SetDurationSeconds(900);
    client.GetSessionTokenAsync(
        request,
        [&](const STSClient* from, const GetSessionTokenRequest& r, const Zyl::STS::GetSessionTokenOutcome& o,
            const std::shared_ptr<const Zyl::Client::AsyncCallerContext>& c) {
          // Packs four facts into one string: the client passed back is the calling one, the
          // request kept its 900 seconds, the outcome is good and the caller's context arrived.
          done.set_value(std::string(from == &client ? "client " : "other ") + std::to_string(r.GetDurationSeconds()) +
                         " " + (o.Succeeded() ? "ok " : "failed ") + (c ? c->GetUUID() : "none"));
        },
        context);
  }
  EXPECT_EQ("client 900 ok ctx-1", done.get_future().get());
  // One task for the Callable form and one for the Async form.
  EXPECT_EQ(2, executor->submitted.load());

  // An empty handler submits nothing.
  client.GetCallerIdentityAsync(GetCallerIdentityRequest(), nullptr);
  EXPECT_EQ(2, executor->submitted.load());
  EXPECT_EQ(2u, fake.Records().size());

  // A refused Callable task is a broken promise; a refused Async task never
  // calls its handler.
  Zyl::Client::ClientConfiguration refusing = Config(fake);
  auto refuser = std::make_shared<CountingExecutor>(true);
  refusing.executor = refuser;
  const STSClient refused(ProfileKeys("A"), refusing);
  // The refused task is destroyed without running, and its promise with it, so the future reports
  // an error and does not wait forever.
  auto lost = refused.GetCallerIdentityCallable(GetCallerIdentityRequest());
  try {
    lost.get();
    // Reached only if get() returns normally, which would mean that an outcome was made up for a
    // task that never ran.
    ADD_FAILURE() << "a refused task gave an outcome";
  } catch (const std::future_error& e) {
    EXPECT_EQ(std::future_errc::broken_promise, e.code());
  }
  // A plain bool is enough, because a refused task never reaches another thread.
  bool called = false;
  refused.GetCallerIdentityAsync(GetCallerIdentityRequest(),
                                 [&called](const STSClient*, const GetCallerIdentityRequest&,
                                           const Zyl::STS::GetCallerIdentityOutcome&,
                                           const std::shared_ptr<const Zyl::Client::AsyncCallerContext>&) {
                                   called = true;
                                 });
  // Both submissions were attempted and counted, while the unchanged record count below shows that
  // neither request went out.
  EXPECT_EQ(2, refuser->submitted.load());
  EXPECT_FALSE(called);
  EXPECT_EQ(2u, fake.Records().size());
}

}  // namespace
