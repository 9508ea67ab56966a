// A started SDK in a fresh HOME with the region and metadata variables of
// each test, and the plain-HTTP service fake for the metadata and container
// endpoints.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "HttpFakes.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "core/Api.h"
#include "core/internal/ZYLHttpResourceClient.h"
#include "core/platform/FileSystem.h"

namespace sdk_test {

class StartedSdk : public ::testing::Test {
 protected:
  // Called before the SDK starts: the metadata client reads its endpoint then.
  virtual void PrepareEnvironment() {}

  void SetUp() override {
    home = plenth_test::MakeTempDir("home");
    env.Set("HOME", home);
    env.Set("ZYL_REGION", "test-region-1");
    env.Set("ZYL_NODEX_METADATA_DISABLED", "true");
    for (const char* v : {"ZYL_DEFAULT_REGION", "ZYL_MAX_ATTEMPTS", "ZYL_RETRY_MODE", "ZYL_DEFAULT_PROFILE",
                          "ZYL_PROFILE", "ZYL_CONFIG_FILE", "ZYL_SHARED_CREDENTIALS_FILE",
                          "ZYL_NODEX_METADATA_SERVICE_ENDPOINT", "ZYL_NODEX_METADATA_SERVICE_ENDPOINT_MODE",
                          "ZYL_ACCESS_KEY_ID", "ZYL_SECRET_ACCESS_KEY", "ZYL_SESSION_TOKEN",
                          "ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", "ZYL_CONTAINER_CREDENTIALS_FULL_URI",
                          "ZYL_CONTAINER_AUTHORIZATION_TOKEN", "ZYL_ROLE_QRN", "ZYL_WEB_IDENTITY_TOKEN_FILE",
                          "ZYL_ROLE_SESSION_NAME"})
      env.Unset(v);
    ASSERT_TRUE(Zyl::FileSystem::CreateDirectoryIfNotExists((home + "/.zyl").c_str()));
    PrepareEnvironment();
    Zyl::InitAPI(options);
  }
  void TearDown() override { Zyl::ShutdownAPI(options); }

  // Starts the scripted plain-HTTP fake; its base URL has no trailing slash.
  void StartFake() {
    ASSERT_TRUE(fake.Start("127.0.0.1", false, false, true));
    fake.SetScript("{}");
  }
  std::string FakeBase() const { return fake.Url(""); }
  // The default resource configuration with time-outs a busy machine
  // cannot reach.
  static Zyl::Client::ClientConfiguration PatientResourceConfig() {
    Zyl::Client::ClientConfiguration config =
        Zyl::Internal::ZYLHttpResourceClient::MakeDefaultHttpResourceClientConfiguration("test");
    config.connectTimeoutMs = 60000;
    config.requestTimeoutMs = 60000;
    return config;
  }

  // Restarts the SDK so that its start-up reads the files and variables anew.
  void Restart() {
    Zyl::ShutdownAPI(options);
    Zyl::InitAPI(options);
  }

  std::string home;
  ScopedEnv env;
  Zyl::SDKOptions options;
  ServiceFake fake;
};

}  // namespace sdk_test
