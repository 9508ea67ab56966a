// The instance-role and container providers against the scripted fake.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CapturingLog.h"
#include "SdkFixture.h"
#include "core/auth/InstanceCredentialsProviders.h"
#include "core/internal/HostTable.h"
#include "core/internal/ZYLHttpResourceClient.h"

namespace {

using sdk_test::HasHeaderLine;
using sdk_test::HasHeaderName;
using Zyl::Auth::InstanceProfileCredentialsProvider;
using Zyl::Auth::TaskRoleCredentialsProvider;
using Zyl::Auth::ZYLCredentials;
using Zyl::Config::NodexInstanceProfileConfigLoader;
using Zyl::Internal::KontelCredentialsClient;
using Zyl::Internal::NodexMetadataClient;
using Zyl::Utils::DateTime;

const char kSecrets[][24] = {"inst-secret-111", "inst-token-222", "task-secret-333", "task-token-444", "imds-tok-555"};

// One scripted answer; the body as a JSON string.
std::string Answer(int status, const std::string& body, double delaySeconds = 0) {
  std::string escaped;
  for (char c : body) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return "{\"status\": " + std::to_string(status) + ", \"delay\": " + std::to_string(delaySeconds) +
         ", \"body\": \"" + escaped + "\"}";
}

class SdkMachineProviders : public sdk_test::StartedSdk {
 protected:
  void SetUp() override {
    StartedSdk::SetUp();
    StartFake();
  }
  void TearDown() override {
    Zyl::Internal::RestoreHostTable();
    StartedSdk::TearDown();
  }
  // The metadata routes with the given role document answers.
  void ScriptInstance(const std::vector<std::string>& documents) {
    std::string docs;
    for (const std::string& d : documents) docs += (docs.empty() ? "" : ", ") + d;
    fake.SetScript("{\"PUT /latest/api/token\": [" + Answer(200, "imds-tok-555") +
                   "], \"GET /latest/meta-data/iam/security-credentials\": [" + Answer(200, "role-a\n") +
                   "], \"GET /latest/meta-data/iam/security-credentials/role-a\": [" + docs +
                   "], \"GET /latest/meta-data/placement/availability-zone\": [" + Answer(200, "eu-x-3b") + "]}");
    fake.ClearRecords();
  }
  size_t Count(const std::string& methodAndPath) const {
    size_t n = 0;
    for (const auto& r : fake.Records()) n += (r.method + " " + r.path) == methodAndPath;
    return n;
  }
  std::shared_ptr<NodexInstanceProfileConfigLoader> Loader() {
    return std::make_shared<NodexInstanceProfileConfigLoader>(
        std::make_shared<NodexMetadataClient>(PatientResourceConfig(), FakeBase().c_str()));
  }
  static void ExpectNoSecret(sdk_test::CapturingLogSystem& log) {
    for (const std::string& line : log.Lines()) {
      for (const char* s : kSecrets) EXPECT_EQ(std::string::npos, line.find(s)) << line;
    }
  }
};

const std::string kInstanceDoc =
    R"({"Code": "Success", "AccessKeyId": "AKIDINST", "SecretAccessKey": "inst-secret-111", "Token": "inst-token-222",
        "Expiration": "2000-01-01T00:00:00Z"})";

TEST_F(SdkMachineProviders, InstanceRoleIsFetchedOncePerLoadFrequency) {
  sdk_test::ScopedCapture capture;
  ScriptInstance({Answer(200, kInstanceDoc)});
  auto loader = Loader();
  InstanceProfileCredentialsProvider provider(loader, 300000);
  const ZYLCredentials first = provider.GetZYLCredentials();
  EXPECT_EQ("AKIDINST", first.GetZYLAccessKeyId());
  EXPECT_EQ("inst-secret-111", first.GetZYLSecretKey());
  EXPECT_EQ("inst-token-222", first.GetSessionToken());
  // The document's expiry is not read.
  EXPECT_FALSE(first.IsExpired());
  EXPECT_EQ("eu-x-3", loader->GetProfiles().at("InstanceProfile").GetRegion());
  EXPECT_FALSE(loader->PersistProfiles(loader->GetProfiles()));
  EXPECT_EQ(first, provider.GetZYLCredentials());
  EXPECT_EQ(1u, Count("GET /latest/meta-data/iam/security-credentials/role-a"));
  EXPECT_EQ(1u, capture.log->Count("Creating Instance with injected NodexMetadataClient and refresh rate 300000"));
  ExpectNoSecret(*capture.log);
}

TEST_F(SdkMachineProviders, InstanceFailuresKeepTheLastCredentials) {
  // Due at every call: an empty, a non-JSON and a good document.
  ScriptInstance({Answer(200, kInstanceDoc), Answer(200, "not json"), Answer(200, "{}")});
  InstanceProfileCredentialsProvider provider(Loader(), -1);
  EXPECT_EQ("AKIDINST", provider.GetZYLCredentials().GetZYLAccessKeyId());
  sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Error);
  EXPECT_EQ("AKIDINST", provider.GetZYLCredentials().GetZYLAccessKeyId());
  EXPECT_EQ(1u, capture.log->CountTagged("Zyl::Config::NodexInstanceProfileConfigLoader",
                                         "Failed to parse output from NodexMetadataService."));
  // "{}" parses: a document without keys replaces them.
  EXPECT_TRUE(provider.GetZYLCredentials().IsEmpty());
  EXPECT_EQ(3u, Count("GET /latest/meta-data/iam/security-credentials/role-a"));
}

TEST_F(SdkMachineProviders, UnreachableInstanceWaitsALoadFrequency) {
  fake.SetScript(R"({"* /latest/api/token": [{"cut": true}],
                     "* /latest/meta-data/iam/security-credentials": [{"cut": true}]})");
  InstanceProfileCredentialsProvider provider(Loader(), 300000);
  EXPECT_TRUE(provider.GetZYLCredentials().IsEmpty());
  const size_t afterFirst = fake.Records().size();
  EXPECT_EQ(4u, afterFirst);  // the token and the role list, each tried twice
  EXPECT_TRUE(provider.GetZYLCredentials().IsEmpty());
  EXPECT_EQ(afterFirst, fake.Records().size());
}

TEST_F(SdkMachineProviders, EightThreadsOnOneDueProviderFetchOnce) {
  ScriptInstance({Answer(200, kInstanceDoc, 0.2)});
  InstanceProfileCredentialsProvider provider(Loader(), 300000);
  std::atomic<int> ready{0};
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      ++ready;
      while (ready.load() < 8) std::this_thread::yield();
      good += provider.GetZYLCredentials().GetZYLAccessKeyId() == "AKIDINST";
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(8, good.load());
  EXPECT_EQ(1u, Count("GET /latest/meta-data/iam/security-credentials/role-a"));
  EXPECT_EQ(1u, Count("PUT /latest/api/token"));
}

std::string TaskDoc(const std::string& expiration) {
  return R"({"AccessKeyId": "AKIDTASK", "SecretAccessKey": "task-secret-333", "Token": "task-token-444")" +
         (expiration.empty() ? std::string() : ", \"Expiration\": \"" + expiration + "\"") + "}";
}

TEST_F(SdkMachineProviders, ContainerFullUriWithTokenAndRefreshRules) {
  sdk_test::ScopedCapture capture;
  const std::string later = (DateTime::Now() + std::chrono::hours(1)).ToGmtString(Zyl::Utils::DateFormat::ISO_8601);
  fake.SetScript("{\"GET /creds/full\": [" + Answer(200, TaskDoc(later)) + "]}");
  TaskRoleCredentialsProvider provider(
      std::make_shared<KontelCredentialsClient>(PatientResourceConfig(), "", (FakeBase() + "/creds/full").c_str(),
                                                "task-auth-value"),
      300000);
  const ZYLCredentials c = provider.GetZYLCredentials();
  EXPECT_EQ("AKIDTASK", c.GetZYLAccessKeyId());
  EXPECT_EQ("task-secret-333", c.GetZYLSecretKey());
  EXPECT_EQ("task-token-444", c.GetSessionToken());
  EXPECT_EQ(later, c.GetExpiration().ToGmtString(Zyl::Utils::DateFormat::ISO_8601));
  provider.GetZYLCredentials();
  auto records = fake.Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_TRUE(HasHeaderLine(records[0].headers, "authorization: task-auth-value"));
  EXPECT_TRUE(HasHeaderName(records[0].headers, "user-agent"));
  ExpectNoSecret(*capture.log);
  EXPECT_EQ(0u, capture.log->Count("task-auth-value"));
}

TEST_F(SdkMachineProviders, ContainerRelativePathEmptyTokenAndFailures) {
  Zyl::Internal::HostTable table = Zyl::Internal::GetHostTable();
  EXPECT_EQ(0u, table.containerEndpoint.find("http://169.254."));
  table.containerEndpoint = FakeBase();
  Zyl::Internal::SetHostTableForTesting(table);
  // Without "Expiration" every call fetches again; an empty or non-JSON reply
  // keeps what was there.
  fake.SetScript("{\"GET /v2/creds\": [" + Answer(200, TaskDoc("")) + ", " + Answer(200, "") + ", " +
                 Answer(200, "<html>") + ", " + Answer(200, TaskDoc("")) + "]}");
  TaskRoleCredentialsProvider provider("/v2/creds", 300000);
  for (int i = 0; i < 4; ++i) EXPECT_EQ("AKIDTASK", provider.GetZYLCredentials().GetZYLAccessKeyId()) << i;
  auto records = fake.Records();
  ASSERT_EQ(4u, records.size());
  for (const auto& r : records) EXPECT_TRUE(HasHeaderLine(r.headers, "authorization: ")) << r.headers;

  // An endpoint with an empty resource path is requested alone.
  auto client =
      std::make_shared<KontelCredentialsClient>(PatientResourceConfig(), "", (FakeBase() + "/whole/path").c_str(), "");
  fake.SetScript("{\"GET /whole/path\": [" + Answer(200, "doc") + "]}");
  EXPECT_EQ("doc", client->GetKontelCredentials());
}

TEST(SdkTaskRoleExpiry, FiveSecondsBeforeExpiryIsSoon) {
  const DateTime now = DateTime::Now();
  struct Case {
    int64_t aheadMs;
    bool soon;
  } cases[] = {{4999, true}, {5000, false}, {5001, false}, {0, true}, {-10, true}, {3600000, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.soon, TaskRoleCredentialsProvider::ExpiresSoon(now + std::chrono::milliseconds(c.aheadMs), now))
        << c.aheadMs;
  }
}

}  // namespace
