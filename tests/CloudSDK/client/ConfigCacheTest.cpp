#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ScopedEnv.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "core/auth/ProfileConfigFileZYLCredentialsProvider.h"
#include "core/config/ConfigAndCredentialsCacheManager.h"
#include "core/platform/FileSystem.h"

namespace {

using Zyl::Auth::GetConfigProfileFilename;
using Zyl::Auth::GetConfigProfileName;
using Zyl::Auth::ProfileConfigFileZYLCredentialsProvider;
using Zyl::Auth::ZYLCredentials;
namespace Config = Zyl::Config;

const char* const kProfileVars[] = {"ZYL_DEFAULT_PROFILE", "ZYL_PROFILE", "ZYL_CONFIG_FILE",
                                    "ZYL_SHARED_CREDENTIALS_FILE"};

// HOME in a fresh folder and every profile variable unset.
class SdkProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    home = plenth_test::MakeTempDir("home");
    env.Set("HOME", home);
    for (const char* v : kProfileVars) env.Unset(v);
    ASSERT_TRUE(Zyl::FileSystem::CreateDirectoryIfNotExists((home + "/.zyl").c_str()));
  }
  void TearDown() override { Config::CleanupConfigAndCredentialsCacheManager(); }

  void WriteProfiles() {
    sdk_test::WriteFile(home + "/.zyl/config",
                        "[default]\nregion=r-default\nzyl_access_key_id=CONFIGKEY\nzyl_secret_access_key=CS\n"
                        "[profile dev]\nregion=r-dev\nmax_attempts=7\n");
    sdk_test::WriteFile(home + "/.zyl/credentials",
                        "[default]\nzyl_access_key_id=AKID\nzyl_secret_access_key=SECRET\nregion=cred-region\n"
                        "[dev]\nzyl_access_key_id=DEVKEY\nzyl_secret_access_key=DEVSECRET\nzyl_session_token=TOK\n");
  }

  std::string home;
  sdk_test::ScopedEnv env;
};

TEST_F(SdkProfileFiles, NamesAndPaths) {
  struct Case {
    const char* defaultProfile;
    const char* profile;
    const char* expected;
  } names[] = {
      {"dev", "prod", "dev"}, {"", "prod", "prod"}, {nullptr, nullptr, "default"}, {"", "", "default"},
      {" spaced ", nullptr, " spaced "},
  };
  for (const Case& c : names) {
    sdk_test::ScopedEnv scoped;
    if (c.defaultProfile != nullptr) scoped.Set("ZYL_DEFAULT_PROFILE", c.defaultProfile);
    if (c.profile != nullptr) scoped.Set("ZYL_PROFILE", c.profile);
    EXPECT_EQ(c.expected, GetConfigProfileName());
  }

  EXPECT_EQ(home + "/.zyl/config", GetConfigProfileFilename());
  EXPECT_EQ(home + "/.zyl/credentials", ProfileConfigFileZYLCredentialsProvider::GetCredentialsProfileFilename());
  EXPECT_EQ(home + "/.zyl", ProfileConfigFileZYLCredentialsProvider::GetProfileDirectory());
  env.Set("HOME", home + "/");
  EXPECT_EQ(home + "/.zyl/config", GetConfigProfileFilename());

  env.Set("ZYL_CONFIG_FILE", "relative/cfg");
  env.Set("ZYL_SHARED_CREDENTIALS_FILE", "creds");
  EXPECT_EQ("relative/cfg", GetConfigProfileFilename());
  EXPECT_EQ("creds", ProfileConfigFileZYLCredentialsProvider::GetCredentialsProfileFilename());
  EXPECT_EQ("", ProfileConfigFileZYLCredentialsProvider::GetProfileDirectory());
  env.Set("ZYL_SHARED_CREDENTIALS_FILE", "/a/b/creds");
  EXPECT_EQ("/a/b", ProfileConfigFileZYLCredentialsProvider::GetProfileDirectory());
}

TEST_F(SdkProfileFiles, CacheReadsEachFileOnItsOwn) {
  WriteProfiles();
  Config::InitConfigAndCredentialsCacheManager();
  EXPECT_TRUE(Config::HasCachedConfigProfile("dev"));
  EXPECT_TRUE(Config::HasCachedCredentialsProfile("dev"));
  EXPECT_FALSE(Config::HasCachedConfigProfile("Dev"));
  EXPECT_EQ("r-dev", Config::GetCachedConfigProfile("dev").GetRegion());
  EXPECT_EQ("", Config::GetCachedConfigProfile("none").GetName());
  EXPECT_EQ(ZYLCredentials("DEVKEY", "DEVSECRET", "TOK"), Config::GetCachedCredentials("dev"));
  EXPECT_EQ(ZYLCredentials(), Config::GetCachedCredentials("none"));
  EXPECT_EQ("DEVKEY", Config::GetCachedCredentialsProfile("dev").GetCredentials().GetZYLAccessKeyId());
  EXPECT_EQ(2u, Config::GetCachedConfigProfiles().size());
  EXPECT_EQ(2u, Config::GetCachedCredentialsProfiles().size());
  // Values come only from the file the function names.
  EXPECT_EQ("7", Config::GetCachedConfigValue("dev", "max_attempts"));
  EXPECT_EQ("r-default", Config::GetCachedConfigValue("default", "region"));
  EXPECT_EQ("", Config::GetCachedConfigValue("dev", "zyl_session_token"));
  EXPECT_EQ("", Config::GetCachedConfigValue("none", "region"));
}

TEST_F(SdkProfileFiles, ConfigValueFollowsTheProfileWithoutRereading) {
  WriteProfiles();
  Config::InitConfigAndCredentialsCacheManager();
  EXPECT_EQ("r-default", Config::GetCachedConfigValue("region"));
  env.Set("ZYL_PROFILE", "dev");
  EXPECT_EQ("r-dev", Config::GetCachedConfigValue("region"));

  sdk_test::WriteFile(home + "/.zyl/config", "[profile dev]\nregion=changed\n");
  EXPECT_EQ("r-dev", Config::GetCachedConfigValue("region"));
  Config::InitConfigAndCredentialsCacheManager();
  EXPECT_EQ("r-dev", Config::GetCachedConfigValue("region"));
  Config::ReloadCachedConfigFile();
  EXPECT_EQ("changed", Config::GetCachedConfigValue("region"));
  EXPECT_TRUE(Config::HasCachedCredentialsProfile("default"));
}

TEST_F(SdkProfileFiles, ReloadTakesTheCurrentPathAndAMissingFileIsEmpty) {
  WriteProfiles();
  Config::InitConfigAndCredentialsCacheManager();
  env.Set("ZYL_CONFIG_FILE", home + "/missing-config");
  env.Set("ZYL_SHARED_CREDENTIALS_FILE", home + "/missing-credentials");
  Config::ReloadCachedConfigFile();
  Config::ReloadCachedCredentialsFile();
  for (const char* name : {"default", "dev", ""}) {
    EXPECT_FALSE(Config::HasCachedConfigProfile(name));
    EXPECT_FALSE(Config::HasCachedCredentialsProfile(name));
    EXPECT_EQ("", Config::GetCachedConfigValue(name, "region"));
  }
  EXPECT_TRUE(Config::GetCachedConfigProfiles().empty());
}

TEST_F(SdkProfileFiles, EveryLookupAnswersAbsentOutsideInitAndCleanup) {
  WriteProfiles();
  auto expectAbsent = [] {
    Config::ReloadCachedConfigFile();
    Config::ReloadCachedCredentialsFile();
    EXPECT_FALSE(Config::HasCachedConfigProfile("default"));
    EXPECT_FALSE(Config::HasCachedCredentialsProfile("default"));
    EXPECT_EQ("", Config::GetCachedConfigProfile("default").GetName());
    EXPECT_EQ("", Config::GetCachedCredentialsProfile("default").GetName());
    EXPECT_TRUE(Config::GetCachedConfigProfiles().empty());
    EXPECT_TRUE(Config::GetCachedCredentialsProfiles().empty());
    EXPECT_EQ("", Config::GetCachedConfigValue("default", "region"));
    EXPECT_EQ("", Config::GetCachedConfigValue("region"));
    EXPECT_EQ(ZYLCredentials(), Config::GetCachedCredentials("default"));
  };
  expectAbsent();
  Config::InitConfigAndCredentialsCacheManager();
  EXPECT_TRUE(Config::HasCachedConfigProfile("default"));
  Config::CleanupConfigAndCredentialsCacheManager();
  Config::CleanupConfigAndCredentialsCacheManager();
  expectAbsent();
}

class CountingProfileProvider : public ProfileConfigFileZYLCredentialsProvider {
 public:
  using ProfileConfigFileZYLCredentialsProvider::ProfileConfigFileZYLCredentialsProvider;
  void Reload() override {
    reloads.fetch_add(1);
    ProfileConfigFileZYLCredentialsProvider::Reload();
  }
  std::atomic<int> reloads{0};
};

TEST_F(SdkProfileFiles, ProviderReadsTheCredentialsFileLazily) {
  CountingProfileProvider byEnv(300000);
  env.Set("ZYL_PROFILE", "dev");
  CountingProfileProvider dev(300000);
  CountingProfileProvider missing("none", 300000);
  EXPECT_EQ(0, dev.reloads.load());

  WriteProfiles();
  EXPECT_EQ(ZYLCredentials("AKID", "SECRET"), byEnv.GetZYLCredentials());
  EXPECT_EQ(ZYLCredentials("DEVKEY", "DEVSECRET", "TOK"), dev.GetZYLCredentials());
  EXPECT_EQ(ZYLCredentials(), missing.GetZYLCredentials());

  // Within the load frequency the file is not read again.
  sdk_test::WriteFile(home + "/.zyl/credentials", "[dev]\nzyl_access_key_id=NEW\nzyl_secret_access_key=NEWS\n");
  EXPECT_EQ("DEVKEY", dev.GetZYLCredentials().GetZYLAccessKeyId());
  EXPECT_EQ(1, dev.reloads.load());
  dev.Reload();
  EXPECT_EQ("NEW", dev.GetZYLCredentials().GetZYLAccessKeyId());

  // A negative frequency rereads on every call; a removed file gives empty credentials.
  CountingProfileProvider eager("dev", -1);
  EXPECT_EQ("NEW", eager.GetZYLCredentials().GetZYLAccessKeyId());
  ASSERT_TRUE(Zyl::FileSystem::RemoveFileIfExists((home + "/.zyl/credentials").c_str()));
  EXPECT_EQ(ZYLCredentials(), eager.GetZYLCredentials());
  EXPECT_EQ(2, eager.reloads.load());
}

TEST_F(SdkProfileFiles, TwoThreadsOnADueProviderReloadOnce) {
  WriteProfiles();
  for (int round = 0; round < 20; ++round) {
    CountingProfileProvider provider("dev", 300000);
    std::atomic<int> ready{0};
    ZYLCredentials seen[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
      threads[t] = std::thread([&, t] {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        seen[t] = provider.GetZYLCredentials();
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(1, provider.reloads.load());
    EXPECT_EQ("DEVKEY", seen[0].GetZYLAccessKeyId());
    EXPECT_EQ("DEVKEY", seen[1].GetZYLAccessKeyId());
  }
}

}  // namespace
