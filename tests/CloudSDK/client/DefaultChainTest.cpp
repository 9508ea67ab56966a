// The default chain: its members per environment and the order in which
// they win.
#include <gtest/gtest.h>

#include "CapturingLog.h"
#include "SdkFixture.h"
#include "core/auth/DefaultZYLCredentialsProviderChain.h"
#include "core/auth/InstanceCredentialsProviders.h"
#include "core/auth/ProcessCredentialsProvider.h"
#include "core/auth/ProfileConfigFileZYLCredentialsProvider.h"
#include "core/auth/TokenCredentialsProviders.h"

namespace {

using Zyl::Auth::DefaultZYLCredentialsProviderChain;
using Zyl::Auth::InstanceProfileCredentialsProvider;
using Zyl::Auth::TaskRoleCredentialsProvider;

class SdkDefaultChain : public sdk_test::StartedSdk {};

// The first five members are fixed; the environment decides only on the sixth. A relative URI
// beats a full one, and either brings in the task provider even if the instance service is
// disabled, as the first row shows. An empty relative URI counts as unset. The disabled flag
// matters only when neither URI is given.
TEST_F(SdkDefaultChain, MembersPerEnvironment) {
  struct Case {
    const char* relative;  // null: unset
    const char* full;
    const char* token;
    // Compared without regard to case but not trimmed: "TRUE" and "True" drop the instance
    // provider, while " true" with its leading space keeps it.
    const char* disabled;
    const char* sixth;  // "task", "instance" or null
    // The log line expected for the sixth member; null skips that check.
    const char* line;
  } cases[] = {
      {"/rel", "http://127.0.0.1:1/full", "t0k", "true", "task",
       "Added Kontel metadata service credentials provider with relative path: [/rel] to the provider chain."},
      {nullptr, "http://127.0.0.1:1/full", nullptr, nullptr, "task",
       "Added Kontel credentials provider with URI: [http://127.0.0.1:1/full] to the provider chain with an empty "
       "authorization token."},
      {"", "http://127.0.0.1:1/full", "container-auth-9", nullptr, "task",
       "Added Kontel credentials provider with URI: [http://127.0.0.1:1/full] to the provider chain with a "
       "non-empty authorization token."},
      {nullptr, nullptr, nullptr, "TRUE", nullptr, nullptr},
      {nullptr, nullptr, nullptr, "True", nullptr, nullptr},
      {nullptr, nullptr, nullptr, " true", "instance",
       "Added Nodex metadata service credentials provider to the provider chain."},
      {nullptr, nullptr, nullptr, "false", "instance", nullptr},
      {nullptr, nullptr, nullptr, nullptr, "instance", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.relative ? c.relative : "-") + " " + (c.full ? c.full : "-") + " " +
                 (c.disabled ? c.disabled : "-"));
    sdk_test::ScopedEnv scoped;
    const std::pair<const char*, const char*> vars[] = {{"ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", c.relative},
                                                        {"ZYL_CONTAINER_CREDENTIALS_FULL_URI", c.full},
                                                        {"ZYL_CONTAINER_AUTHORIZATION_TOKEN", c.token},
                                                        {"ZYL_NODEX_METADATA_DISABLED", c.disabled}};
    for (const auto& v : vars) {
      if (v.second != nullptr) scoped.Set(v.first, v.second);
      else scoped.Unset(v.first);
    }
    // The capture has to exist before the chain, because the lines checked below are written while
    // the chain is constructed.
    sdk_test::ScopedCapture capture;
    DefaultZYLCredentialsProviderChain chain;
    const auto& members = chain.GetProviders();
    // An ASSERT, not an EXPECT: with fewer members the indexing below would run past the end of
    // the vector.
    ASSERT_EQ(c.sixth != nullptr ? 6u : 5u, members.size());
    // The position in the vector is the precedence, so each cast checks a type at its exact index.
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<Zyl::Auth::EnvironmentZYLCredentialsProvider>(members[0]));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<Zyl::Auth::ProfileConfigFileZYLCredentialsProvider>(members[1]));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<Zyl::Auth::ProcessCredentialsProvider>(members[2]));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<Zyl::Auth::STSAssumeRoleWebIdentityCredentialsProvider>(members[3]));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<Zyl::Auth::SSOCredentialsProvider>(members[4]));
    if (c.sixth != nullptr && std::string(c.sixth) == "task") {
      EXPECT_NE(nullptr, std::dynamic_pointer_cast<TaskRoleCredentialsProvider>(members[5]));
    } else if (c.sixth != nullptr) {
      EXPECT_NE(nullptr, std::dynamic_pointer_cast<InstanceProfileCredentialsProvider>(members[5]));
    }
    if (c.line != nullptr) {
      EXPECT_EQ(1u, capture.log->CountTagged("DefaultZYLCredentialsProviderChain", c.line));
    }
    // The flag is logged as it was read, and an unset variable shows up as an empty value.
    EXPECT_EQ(1u, capture.log->Count("The environment variable value ZYL_NODEX_METADATA_DISABLED is " +
                                     std::string(c.disabled ? c.disabled : "")));
    // Only the third row sets this token. Its log line may say that a token is there but must not
    // show it.
    EXPECT_EQ(0u, capture.log->Count("container-auth-9"));
  }
}

// Takes away one source at a time and checks which member answers next: environment, then
// credentials file, then process.
TEST_F(SdkDefaultChain, EarlierMembersWin) {
  sdk_test::WriteFile(home + "/proc.json",
                      R"({"Version": 1, "AccessKeyId": "AKIDPROC", "SecretAccessKey": "chain-proc-secret"})");
  // The default profile has both a process and, in the credentials file, a static key pair, so
  // AKIDFILE below proves that the file is asked before the process.
  sdk_test::WriteFile(home + "/.zyl/config", "[default]\ncredential_process = cat " + home + "/proc.json\n");
  sdk_test::WriteFile(home + "/.zyl/credentials",
                      "[default]\nzyl_access_key_id = AKIDFILE\nzyl_secret_access_key = chain-file-secret\n"
                      "[halfkey]\nzyl_access_key_id = AKIDHALF\n");
  // The fixture has already started the SDK when these files are written, so it is restarted
  // before a chain is built on them.
  Restart();
  sdk_test::ScopedCapture capture;
  {
    env.Set("ZYL_ACCESS_KEY_ID", "AKIDENV");
    env.Set("ZYL_SECRET_ACCESS_KEY", "chain-env-secret");
    DefaultZYLCredentialsProviderChain chain;
    EXPECT_EQ("AKIDENV", chain.GetZYLCredentials().GetZYLAccessKeyId());
    // The environment still yields AKIDENV, but without a secret. The chain skips that half and
    // goes on to the file, with no need to build a new chain.
    env.Unset("ZYL_SECRET_ACCESS_KEY");
    EXPECT_EQ("AKIDFILE", chain.GetZYLCredentials().GetZYLAccessKeyId());
    env.Unset("ZYL_ACCESS_KEY_ID");
    EXPECT_EQ("AKIDFILE", chain.GetZYLCredentials().GetZYLAccessKeyId());
  }
  {
    // The file's profile has a key but no secret: the process answers.
    env.Set("ZYL_PROFILE", "halfkey");
    // The config file names a section "profile halfkey", while the credentials file above uses
    // plain "halfkey". Both feed the profile that ZYL_PROFILE selects.
    sdk_test::WriteFile(home + "/.zyl/config", "[profile halfkey]\ncredential_process = cat " + home + "/proc.json\n");
    Restart();
    DefaultZYLCredentialsProviderChain chain;
    const auto creds = chain.GetZYLCredentials();
    EXPECT_EQ("AKIDPROC", creds.GetZYLAccessKeyId());
    EXPECT_EQ("chain-proc-secret", creds.GetZYLSecretKey());
  }
  // The capture spans both blocks, so this one sweep covers the secrets of all three sources.
  for (const std::string& line : capture.log->Lines()) {
    for (const char* s : {"chain-proc-secret", "chain-file-secret", "chain-env-secret"}) {
      EXPECT_EQ(std::string::npos, line.find(s)) << line;
    }
  }
}

// Points the instance provider at a local fake server. The fake has to be running before its base
// address is put in the environment, and the disabled flag is removed because it would keep the
// provider out of the chain.
class SdkDefaultChainInstance : public sdk_test::StartedSdk {
 protected:
  void PrepareEnvironment() override {
    StartFake();
    env.Set("ZYL_NODEX_METADATA_SERVICE_ENDPOINT", FakeBase());
    env.Unset("ZYL_NODEX_METADATA_DISABLED");
  }
};

// The test sets up no source for the earlier members, so the request falls through to the instance
// provider. The script covers its requests: a PUT for the session token, the role list, the role's
// document and the availability zone. The list names two roles but only role-a has a document, so
// the first line must be the one used.
TEST_F(SdkDefaultChainInstance, TheInstanceRoleComesLast) {
  fake.SetScript(R"({"PUT /latest/api/token": [{"status": 200, "body": "chain-imds-tok"}],
                     "GET /latest/meta-data/iam/security-credentials": [{"status": 200, "body": "role-a\nrole-b\n"}],
                     "GET /latest/meta-data/iam/security-credentials/role-a": [{"status": 200,
                       "body": "{\"AccessKeyId\": \"AKIDINST\", \"SecretAccessKey\": \"chain-inst-secret\", )"
                 R"(\"Token\": \"chain-inst-token\"}"}],
                     "GET /latest/meta-data/placement/availability-zone": [{"status": 200, "body": "us-west-2a"}]})");
  sdk_test::ScopedCapture capture;
  DefaultZYLCredentialsProviderChain chain;
  const auto creds = chain.GetZYLCredentials();
  EXPECT_EQ("AKIDINST", creds.GetZYLAccessKeyId());
  EXPECT_EQ("chain-inst-secret", creds.GetZYLSecretKey());
  EXPECT_EQ("chain-inst-token", creds.GetSessionToken());
  // The second request must be served from the record already loaded: the role document is read
  // once for both calls.
  EXPECT_EQ("AKIDINST", chain.GetZYLCredentials().GetZYLAccessKeyId());
  size_t documentReads = 0;
  // The comparison adds 1 for a matching path and 0 otherwise.
  for (const auto& r : fake.Records()) documentReads += r.path == "/latest/meta-data/iam/security-credentials/role-a";
  EXPECT_EQ(1u, documentReads);
  for (const std::string& line : capture.log->Lines()) {
    for (const char* s : {"chain-imds-tok", "chain-inst-secret", "chain-inst-token"}) {
      EXPECT_EQ(std::string::npos, line.find(s)) << line;
    }
  }
}

}  // namespace
