// The credential process, web-identity and single-sign-on providers and their
// clients: shell scripts, token and cache files, and the HTTPS fake.
#include <gtest/gtest.h>

#include "CapturingLog.h"
#include "SdkFixture.h"
#include "core/auth/ProcessCredentialsProvider.h"
#include "core/auth/TokenCredentialsProviders.h"
#include "core/client/RetryStrategy.h"
#include "core/config/ConfigAndCredentialsCacheManager.h"
#include "core/internal/CredentialsClients.h"
#include "core/internal/HostTable.h"
#include "core/internal/MaskSecrets.h"

namespace {

using sdk_test::HasHeaderLine;
using Zyl::Auth::ProcessCredentialsProvider;
using Zyl::Auth::SSOCredentialsProvider;
using Zyl::Auth::STSAssumeRoleWebIdentityCredentialsProvider;
using Zyl::Auth::ZYLCredentials;
using Zyl::Internal::SSOCredentialsClient;
using Zyl::Internal::STSCredentialsClient;
using Zyl::Utils::DateFormat;
using Zyl::Utils::DateTime;

class SdkTokenProviders : public sdk_test::StartedSdk {
 protected:
  void TearDown() override {
    Zyl::Internal::RestoreHostTable();
    StartedSdk::TearDown();
  }
  // A config file, read by a restarted SDK.
  void Config(const std::string& text) {
    sdk_test::WriteFile(home + "/.zyl/config", text);
    Restart();
  }
  // A shell script printing text (stdout) and err (stderr), counting its runs.
  std::string Script(const std::string& name, const std::string& out, const std::string& err = "") {
    const std::string path = home + "/" + name + ".sh";
    sdk_test::WriteFile(home + "/" + name + ".out", out);
    sdk_test::WriteFile(path, "echo run >> " + home + "/" + name + ".runs\ncat " + home + "/" + name + ".out\n" +
                                  (err.empty() ? "" : "echo '" + err + "' >&2\n"));
    return "sh " + path;
  }
  size_t Runs(const std::string& name) {
    const std::string runs = sdk_test::ReadFile(home + "/" + name + ".runs");
    return static_cast<size_t>(std::count(runs.begin(), runs.end(), '\n'));
  }
  // The HTTPS fake as every regional host, and a configuration trusting it.
  Zyl::Client::ClientConfiguration TlsFakeConfig() {
    EXPECT_TRUE(sdk_test::TestCerts().ok);
    EXPECT_TRUE(fake.Start("127.0.0.1", true, false, true));
    fake.SetScript("{}");
    Zyl::Internal::HostTable table = Zyl::Internal::GetHostTable();
    table.regionalAuthorityForTesting = "127.0.0.1:" + std::to_string(fake.Port());
    table.regionalCaFileForTesting = sdk_test::TestCerts().ca;
    Zyl::Internal::SetHostTableForTesting(table);
    Zyl::Client::ClientConfiguration config;
    config.caFile = sdk_test::TestCerts().ca;
    config.region = "us-west-2";
    config.retryStrategy = std::make_shared<Zyl::Client::DefaultRetryStrategy>(1, 0);
    return config;
  }
};

const char kProcessDoc[] =
    R"({"Version": 1, "AccessKeyId": "AKIDPROC", "SecretAccessKey": "proc-secret-1", "SessionToken": "proc-tok-2"%s})";

std::string ProcessDoc(const std::string& extra) {
  std::string doc = kProcessDoc;
  doc.replace(doc.find("%s"), 2, extra);
  return doc;
}

TEST_F(SdkTokenProviders, ProcessOutputCases) {
  sdk_test::ScopedCapture capture;
  struct Case {
    std::string out;
    std::string err;
    bool credentials;
    bool expired;
    const char* logged;
  } cases[] = {
      {ProcessDoc(""), "", true, false, nullptr},
      {ProcessDoc(R"(, "Expiration": "2999-01-02T03:04:05Z")"), "", true, false, nullptr},
      {ProcessDoc(R"(, "Expiration": "soon")"), "", true, true,
       "Failed to parse credential's expiration value as an ISO 8601 Date. Credentials will be marked expired."},
      {R"({"AccessKeyId": "A", "SecretAccessKey": "proc-secret-1"})", "", false, false,
       "Encountered an unsupported process credentials payload version:(none)"},
      {R"({"Version": 2, "AccessKeyId": "A", "SecretAccessKey": "proc-secret-1"})", "", false, false,
       "Encountered an unsupported process credentials payload version:2"},
      {R"({"Version": "1", "AccessKeyId": "A", "SecretAccessKey": "proc-secret-1"})", "", false, false,
       "Encountered an unsupported process credentials payload version:\"1\""},
      {ProcessDoc(""), "warning: cache stale", false, false, "Failed to load credential from running: "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out + " / " + c.err);
    const std::string name = "p" + std::to_string(n++);
    const std::string command = Script(name, c.out, c.err);
    const ZYLCredentials creds = Zyl::Auth::GetCredentialsFromProcess(command);
    EXPECT_EQ(c.credentials ? "AKIDPROC" : "", creds.GetZYLAccessKeyId());
    if (c.credentials) {
      EXPECT_EQ("proc-secret-1", creds.GetZYLSecretKey());
      EXPECT_EQ("proc-tok-2", creds.GetSessionToken());
      EXPECT_EQ(c.expired, creds.IsExpired());
    }
    if (c.logged != nullptr) {
      EXPECT_EQ(1u, capture.log->Count(c.logged));
    }
  }
  // The merged error stream made the output unreadable; the line shows it
  // without the keys.
  EXPECT_EQ(1u, capture.log->Count("\"SecretAccessKey\": \"*****\", \"SessionToken\": \"*****\""));
  EXPECT_EQ(1u, capture.log->Count("warning: cache stale"));
  for (const std::string& line : capture.log->Lines()) {
    EXPECT_EQ(std::string::npos, line.find("proc-secret-1")) << line;
    EXPECT_EQ(std::string::npos, line.find("proc-tok-2")) << line;
  }
}

TEST_F(SdkTokenProviders, ProcessProviderRunsAgainOnlyWhenEmptyOrExpired) {
  const std::string forever = Script("forever", ProcessDoc(""));
  const std::string broken = Script("broken", ProcessDoc(R"(, "Expiration": "soon")"));
  const std::string bad = Script("bad", "{}");
  Config("[default]\ncredential_process = " + forever + "\n[profile broken]\ncredential_process = " + broken +
         "\n[profile bad]\ncredential_process = " + bad + "\n[profile none]\nregion = x\n");
  ProcessCredentialsProvider byDefault;
  ProcessCredentialsProvider expiring("broken");
  ProcessCredentialsProvider failing("bad");
  ProcessCredentialsProvider none("none");
  sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Info);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ("AKIDPROC", byDefault.GetZYLCredentials().GetZYLAccessKeyId());
    EXPECT_EQ("AKIDPROC", expiring.GetZYLCredentials().GetZYLAccessKeyId());
    EXPECT_TRUE(failing.GetZYLCredentials().IsEmpty());
    EXPECT_TRUE(none.GetZYLCredentials().IsEmpty());
  }
  EXPECT_EQ(1u, Runs("forever"));
  EXPECT_EQ(3u, Runs("broken"));
  EXPECT_EQ(3u, Runs("bad"));
  EXPECT_EQ(3u, capture.log->CountTagged("ProcessCredentialsProvider",
                                         "Failed to find credential process's profile: none"));
}

TEST(SdkMaskSecrets, SecretMembersAreMasked) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"SecretAccessKey": "abc", "AccessKeyId": "id"})", R"({"SecretAccessKey": "*****", "AccessKeyId": "id"})"},
      {R"({"sessionToken":"a\"b", "x": 1})", R"({"sessionToken":"*****", "x": 1})"},
      {"accessToken = raw,rest", "accessToken = *****,rest"},
      {R"({"SessionToken": "unterminated)", R"({"SessionToken": "*****)"},
      {"no secrets here", "no secrets here"},
      {"SecretAccessKey", "SecretAccessKey"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, Zyl::Internal::MaskSecretValues(c.in)) << c.in;
}

TEST_F(SdkTokenProviders, WebIdentitySettings) {
  const std::string tokenFile = home + "/web-token";
  Config("[default]\nrole_qrn = qrn:profile-role\nweb_identity_token_file = " + home +
         "/profile-token\nrole_session_name = profile-session\n[profile other]\nregion = eu-p-1\n");
  {
    // Role without token file: all three come from the profile.
    env.Set("ZYL_ROLE_QRN", "qrn:env-role");
    env.Set("ZYL_ROLE_SESSION_NAME", "env-session");
    STSAssumeRoleWebIdentityCredentialsProvider p;
    EXPECT_TRUE(p.IsInitialized());
    EXPECT_EQ("qrn:profile-role", p.GetRoleQrn());
    EXPECT_EQ(home + "/profile-token", p.GetTokenFile());
    EXPECT_EQ("profile-session", p.GetSessionName());
  }
  {
    // All three in the environment, no region anywhere: us-east-1.
    env.Set("ZYL_WEB_IDENTITY_TOKEN_FILE", tokenFile);
    STSAssumeRoleWebIdentityCredentialsProvider p;
    EXPECT_EQ("qrn:env-role", p.GetRoleQrn());
    EXPECT_EQ(tokenFile, p.GetTokenFile());
    EXPECT_EQ("env-session", p.GetSessionName());
    EXPECT_NE(std::string::npos, p.GetEndpoint().find(".us-east-1.")) << p.GetEndpoint();
    EXPECT_EQ(0u, p.GetEndpoint().find("https://"));
  }
  {
    env.Unset("ZYL_ROLE_SESSION_NAME");
    env.Set("ZYL_DEFAULT_REGION", "ap-q-2");
    Config("[default]\nregion = x\n");
    STSAssumeRoleWebIdentityCredentialsProvider a;
    STSAssumeRoleWebIdentityCredentialsProvider b;
    EXPECT_EQ(36u, a.GetSessionName().size());
    EXPECT_NE(a.GetSessionName(), b.GetSessionName());
    EXPECT_NE(std::string::npos, a.GetEndpoint().find(".ap-q-2.")) << a.GetEndpoint();
    // A missing token file: nothing changes and nothing is sent.
    sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Error);
    EXPECT_TRUE(a.GetZYLCredentials().IsEmpty());
    EXPECT_EQ(1u, capture.log->Count("Can't open token file: " + tokenFile));
  }
  {
    env.Unset("ZYL_WEB_IDENTITY_TOKEN_FILE");
    sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Warn);
    STSAssumeRoleWebIdentityCredentialsProvider p;
    EXPECT_FALSE(p.IsInitialized());
    EXPECT_TRUE(p.GetZYLCredentials().IsEmpty());
    EXPECT_EQ(1u,
              capture.log->Count("Token file must be specified to use STS AssumeRole web identity creds provider."));
  }
}

TEST_F(SdkTokenProviders, RegionalHostsAsText) {
  Zyl::Client::ClientConfiguration config;
  const Zyl::Internal::HostTable t = Zyl::Internal::GetHostTable();
  struct Case {
    const char* region;
    Zyl::Http::Scheme scheme;
    std::string sts;
    std::string sso;
  } cases[] = {
      {"us-west-2", Zyl::Http::Scheme::HTTPS, "https://" + t.tokenServiceLabel + ".us-west-2." + t.partitionDomain,
       "https://" + t.portalLabel + ".us-west-2." + t.partitionDomain + "/federation/credentials"},
      {"cn-north-1", Zyl::Http::Scheme::HTTP,
       "http://" + t.tokenServiceLabel + ".cn-north-1." + t.partitionDomain + "." + t.furtherDomainLabel,
       "http://" + t.portalLabel + ".cn-north-1." + t.partitionDomain + "." + t.furtherDomainLabel +
           "/federation/credentials"},
      {"cn-northwest-1", Zyl::Http::Scheme::HTTPS,
       "https://" + t.tokenServiceLabel + ".cn-northwest-1." + t.partitionDomain + "." + t.furtherDomainLabel, ""},
      {"cn-north-2", Zyl::Http::Scheme::HTTPS, "https://" + t.tokenServiceLabel + ".cn-north-2." + t.partitionDomain,
       ""},
  };
  for (const Case& c : cases) {
    config.region = c.region;
    config.scheme = c.scheme;
    EXPECT_EQ(c.sts, STSCredentialsClient(config).GetEndpoint());
    if (!c.sso.empty()) {
      EXPECT_EQ(c.sso, SSOCredentialsClient(config).GetEndpoint());
    }
  }
}

TEST_F(SdkTokenProviders, WebIdentityExchangeOverTls) {
  sdk_test::ScopedCapture capture;
  STSCredentialsClient client(TlsFakeConfig());
  fake.SetScript(R"({"POST /": [
      {"status": 200, "body": "<AssumeRoleWithWebIdentityResponse><AssumeRoleWithWebIdentityResult>)"
      R"(<Credentials><AccessKeyId>AKIDSTS</AccessKeyId>)"
      R"(<SecretAccessKey>sts-secret+/=&amp;x</SecretAccessKey><SessionToken>sts-tok-9</SessionToken>)"
      R"(<Expiration>\n  2031-02-03T04:05:06Z \n</Expiration>)"
      R"(</Credentials></AssumeRoleWithWebIdentityResult></AssumeRoleWithWebIdentityResponse>"},
      {"status": 200, "body": "<AssumeRoleWithWebIdentityResult>)"
      R"(<Credentials><AccessKeyId>AKIDROOT</AccessKeyId>)"
      R"(</Credentials></AssumeRoleWithWebIdentityResult>"},
      {"status": 200, "body": "<Other><Credentials><AccessKeyId>NO</AccessKeyId></Credentials></Other>"},
      {"status": 500}]})");
  STSCredentialsClient::STSAssumeRoleWithWebIdentityRequest request{"a b/c", "qrn:role/x", "tok~en.\n"};
  const ZYLCredentials nested = client.GetAssumeRoleWithWebIdentityCredentials(request).creds;
  EXPECT_EQ("AKIDSTS", nested.GetZYLAccessKeyId());
  EXPECT_EQ("sts-secret+/=&x", nested.GetZYLSecretKey());
  EXPECT_EQ("sts-tok-9", nested.GetSessionToken());
  EXPECT_EQ("2031-02-03T04:05:06Z", nested.GetExpiration().ToGmtString(DateFormat::ISO_8601));
  const ZYLCredentials root = client.GetAssumeRoleWithWebIdentityCredentials(request).creds;
  EXPECT_EQ("AKIDROOT", root.GetZYLAccessKeyId());
  EXPECT_EQ("", root.GetZYLSecretKey());
  EXPECT_FALSE(root.IsExpired());
  EXPECT_TRUE(client.GetAssumeRoleWithWebIdentityCredentials(request).creds.IsEmpty());
  EXPECT_TRUE(client.GetAssumeRoleWithWebIdentityCredentials(request).creds.IsEmpty());
  EXPECT_EQ(1u, capture.log->CountTagged("STSResourceClient", "Get an empty credential from sts"));

  const auto records = fake.Records();
  ASSERT_EQ(5u, records.size());  // the 500 without a body is tried twice
  const std::string form =
      "Action=AssumeRoleWithWebIdentity&Version=2011-06-15&RoleSessionName=a%20b%2Fc&RoleQrn=qrn%3Arole%2Fx"
      "&WebIdentityToken=tok~en.%0A";
  EXPECT_EQ(form, STSCredentialsClient::FormBody(request));
  EXPECT_EQ(form, records[0].body);
  EXPECT_EQ(form, records[4].body);
  EXPECT_TRUE(HasHeaderLine(records[0].headers, "content-length: " + std::to_string(form.size())));
  EXPECT_TRUE(HasHeaderLine(records[0].headers, "content-type: application/x-www-form-urlencoded"));
  for (const std::string& line : capture.log->Lines()) {
    EXPECT_EQ(std::string::npos, line.find("sts-secret")) << line;
    EXPECT_EQ(std::string::npos, line.find("sts-tok-9")) << line;
  }
}

TEST_F(SdkTokenProviders, PortalExchangeOverTls) {
  sdk_test::ScopedCapture capture;
  SSOCredentialsClient client(TlsFakeConfig());
  const DateTime at(std::string("2030-05-06T07:08:09Z"), DateFormat::ISO_8601);
  fake.SetScript(R"({"GET /federation/credentials": [
      {"status": 200, "body": "{\"roleCredentials\": {\"accessKeyId\": \"AKIDSSO\", )"
      R"(\"secretAccessKey\": \"sso-secret-7\", \"sessionToken\": \"sso-tok-8\", )"
      R"(\"expiration\": )" +
                 std::to_string(at.Millis()) + R"(}}"},
      {"status": 200, "body": "{\"roleCredentials\": {\"secretAccessKey\": \"sso-secret-7\", )"
      R"(\"sessionToken\": \"sso-tok-8\"} trailing"}]})");
  SSOCredentialsClient::SSOGetRoleCredentialsRequest request{"123456789012", "Admin+Ops", "portal-access-6"};
  const ZYLCredentials creds = client.GetSSOCredentials(request).creds;
  EXPECT_EQ("AKIDSSO", creds.GetZYLAccessKeyId());
  EXPECT_EQ("sso-secret-7", creds.GetZYLSecretKey());
  EXPECT_EQ("sso-tok-8", creds.GetSessionToken());
  EXPECT_EQ(at, creds.GetExpiration());
  EXPECT_TRUE(client.GetSSOCredentials(request).creds.IsEmpty());
  EXPECT_EQ(1u, capture.log->Count("Failed to load credential from running. Error: "));

  const auto records = fake.Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("/federation/credentials?account_id=123456789012&role_name=Admin%2BOps", records[0].path);
  EXPECT_TRUE(HasHeaderLine(records[0].headers, "x-vrz-sso_bearer_token: portal-access-6"));
  for (const std::string& line : capture.log->Lines()) {
    for (const char* s : {"sso-secret-7", "sso-tok-8", "portal-access-6"}) {
      EXPECT_EQ(std::string::npos, line.find(s)) << line;
    }
  }
}

TEST_F(SdkTokenProviders, SingleSignOnTokenCache) {
  Config("[default]\nsso_start_url = abc\nsso_region = us-west-2\nsso_account_id = 1\nsso_role_name = r\n");
  const std::string cache = home + "/.zyl/sso/cache";
  const std::string path = cache + "/a9993e364706816aba3e25717850c26c9cd0d89d.json";
  EXPECT_EQ(path, SSOCredentialsProvider::TokenCachePath("abc"));
  ASSERT_TRUE(Zyl::FileSystem::CreateDirectoryIfNotExists(cache.c_str(), true));

  SSOCredentialsProvider provider;
  struct Case {
    const char* file;  // null: no file
    const char* token;
  } cases[] = {
      {nullptr, ""},
      {"not json", ""},
      {R"({"accessToken": "", "expiresAt": "2099-01-01T00:00:00Z"})", ""},
      {R"({"accessToken": "cache-tok-1", "expiresAt": "tomorrow"})", ""},
      {R"({"accessToken": "cache-tok-1", "expiresAt": "2099-01-01T00:00:00Z"})", "cache-tok-1"},
  };
  sdk_test::ScopedCapture capture;
  for (const Case& c : cases) {
    Zyl::FileSystem::RemoveFileIfExists(path.c_str());
    if (c.file != nullptr) sdk_test::WriteFile(path, c.file);
    EXPECT_EQ(c.token, provider.LoadAccessTokenFile(path)) << (c.file ? c.file : "(none)");
  }
  EXPECT_EQ("2099-01-01T00:00:00Z", provider.GetTokenExpiry().ToGmtString(DateFormat::ISO_8601));

  // An expired token: the error line and no portal call.
  ASSERT_TRUE(fake.Start("127.0.0.1", true, false, true));
  Zyl::Internal::HostTable table = Zyl::Internal::GetHostTable();
  table.regionalAuthorityForTesting = "127.0.0.1:" + std::to_string(fake.Port());
  Zyl::Internal::SetHostTableForTesting(table);
  sdk_test::WriteFile(path, R"({"accessToken": "cache-tok-1", "expiresAt": "2001-02-03T04:05:06Z"})");
  EXPECT_TRUE(provider.GetZYLCredentials().IsEmpty());
  EXPECT_EQ(1u, capture.log->CountTagged("SSOCredentialsProvider", "Cached Token expired at 2001-02-03T04:05:06Z"));
  EXPECT_TRUE(fake.Records().empty());
  for (const std::string& line : capture.log->Lines()) EXPECT_EQ(std::string::npos, line.find("cache-tok-1")) << line;
}

std::string StsReply(const std::string& key, const std::string& expiration) {
  return "{\"status\": 200, \"body\": \"<AssumeRoleWithWebIdentityResponse><AssumeRoleWithWebIdentityResult>"
         "<Credentials><AccessKeyId>" + key + "</AccessKeyId><SecretAccessKey>wi-secret-3</SecretAccessKey>"
         "<SessionToken>wi-tok-4</SessionToken><Expiration>" + expiration +
         "</Expiration></Credentials></AssumeRoleWithWebIdentityResult></AssumeRoleWithWebIdentityResponse>\"}";
}

TEST_F(SdkTokenProviders, WebIdentityProviderReadsTheTokenFileAtEveryRenewal) {
  TlsFakeConfig();
  const std::string tokenFile = home + "/web-token";
  sdk_test::WriteFile(tokenFile, "first-token\n");
  env.Set("ZYL_ROLE_QRN", "qrn:role");
  env.Set("ZYL_WEB_IDENTITY_TOKEN_FILE", tokenFile);
  env.Set("ZYL_ROLE_SESSION_NAME", "s1");
  const std::string error =
      R"({"status": 400, "body": "<ErrorResponse><Error><Code>InvalidIdentityToken</Code>)"
      R"(<Message>m</Message></Error></ErrorResponse>"})";
  // Expired credentials, then a refused token retried until it passes, then
  // credentials for an hour.
  const std::string later = (DateTime::Now() + std::chrono::hours(1)).ToGmtString(DateFormat::ISO_8601);
  fake.SetScript("{\"POST /\": [" + StsReply("AKIDOLD", "2001-01-01T00:00:00Z") + ", " + error + ", " + error + ", " +
                 StsReply("AKIDWI", later) + "]}");
  sdk_test::ScopedCapture capture;
  STSAssumeRoleWebIdentityCredentialsProvider provider;
  ASSERT_TRUE(provider.IsInitialized());
  EXPECT_EQ("AKIDOLD", provider.GetZYLCredentials().GetZYLAccessKeyId());
  sdk_test::WriteFile(tokenFile, "rotated-token");
  const ZYLCredentials fresh = provider.GetZYLCredentials();
  EXPECT_EQ("AKIDWI", fresh.GetZYLAccessKeyId());
  EXPECT_EQ("wi-secret-3", fresh.GetZYLSecretKey());
  EXPECT_EQ("AKIDWI", provider.GetZYLCredentials().GetZYLAccessKeyId());
  const auto records = fake.Records();
  ASSERT_EQ(4u, records.size());
  EXPECT_NE(std::string::npos, records[0].body.find("&WebIdentityToken=first-token%0A")) << records[0].body;
  EXPECT_NE(std::string::npos, records[0].body.find("RoleSessionName=s1&RoleQrn=qrn%3Arole&")) << records[0].body;
  for (size_t i = 1; i < 4; ++i) EXPECT_NE(std::string::npos, records[i].body.find("=rotated-token")) << i;
  for (const std::string& line : capture.log->Lines()) {
    for (const char* secret : {"wi-secret-3", "wi-tok-4", "first-token", "rotated-token"}) {
      EXPECT_EQ(std::string::npos, line.find(secret)) << line;
    }
  }
}

TEST_F(SdkTokenProviders, SingleSignOnProviderAsksThePortalWithTheCachedToken) {
  TlsFakeConfig();
  Config("[default]\nsso_start_url = https://start.example/x\nsso_region = eu-s-1\nsso_account_id = 42\n"
         "sso_role_name = Admin+Ops\n");
  const std::string path = SSOCredentialsProvider::TokenCachePath("https://start.example/x");
  ASSERT_TRUE(Zyl::FileSystem::CreateDirectoryIfNotExists((home + "/.zyl/sso/cache").c_str(), true));
  sdk_test::WriteFile(path, R"({"accessToken": "portal-bearer-5", "expiresAt": "2099-01-01T00:00:00Z"})");
  const DateTime later = DateTime::Now() + std::chrono::hours(1);
  fake.SetScript(R"({"GET /federation/credentials": [{"status": 200, "body": ")"
      R"({\"roleCredentials\": {\"accessKeyId\": \"AKIDSSO\", )"
      R"(\"secretAccessKey\": \"sso-secret-7\", )"
      R"(\"sessionToken\": \"sso-tok-8\", \"expiration\": )" +
                 std::to_string(later.Millis()) + "}}\"}]}");
  sdk_test::ScopedCapture capture;
  SSOCredentialsProvider provider;
  EXPECT_EQ("AKIDSSO", provider.GetZYLCredentials().GetZYLAccessKeyId());
  EXPECT_EQ("sso-secret-7", provider.GetZYLCredentials().GetZYLSecretKey());
  const auto records = fake.Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("/federation/credentials?account_id=42&role_name=Admin%2BOps", records[0].path);
  EXPECT_TRUE(HasHeaderLine(records[0].headers, "x-vrz-sso_bearer_token: portal-bearer-5"));
  EXPECT_EQ(1u, capture.log->CountTagged("SSOCredentialsProvider", "Passing config to client for region: eu-s-1"));
  for (const std::string& line : capture.log->Lines()) {
    for (const char* secret : {"sso-secret-7", "sso-tok-8", "portal-bearer-5"}) {
      EXPECT_EQ(std::string::npos, line.find(secret)) << line;
    }
  }
}

}  // namespace
