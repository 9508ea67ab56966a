// The client configuration's resolved defaults, the user-agent text and the
// two region functions.
#include <gtest/gtest.h>

#include "CapturingLog.h"
#include "SdkFixture.h"
#include "core/Version.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/RetryStrategy.h"
#include "core/config/ConfigAndCredentialsCacheManager.h"
#include "core/internal/ZYLHttpResourceClient.h"

namespace {

using Zyl::Client::ClientConfiguration;
using Zyl::Client::CoreError;
using Zyl::Client::CoreErrors;
using Zyl::Client::DefaultRetryStrategy;
using Zyl::Client::StandardRetryStrategy;

const char kDefaultMaxWarn[] = "Retry Strategy will use the default max attempts.";

class SdkClientConfiguration : public sdk_test::StartedSdk {};

TEST_F(SdkClientConfiguration, PlainDefaults) {
  ClientConfiguration c;
  EXPECT_EQ(Zyl::Http::Scheme::HTTPS, c.scheme);
  EXPECT_EQ(25u, c.maxConnections);
  EXPECT_EQ(0, c.httpRequestTimeoutMs);
  EXPECT_EQ(3000, c.requestTimeoutMs);
  EXPECT_EQ(1000, c.connectTimeoutMs);
  EXPECT_TRUE(c.tcpKeepAlive);
  EXPECT_EQ(30000u, c.tcpKeepAliveIntervalMs);
  EXPECT_EQ(1u, c.lowSpeedLimit);
  EXPECT_EQ(Zyl::Http::Scheme::HTTP, c.proxyScheme);
  EXPECT_EQ(0u, c.proxyPort);
  EXPECT_TRUE(c.verifySSL);
  EXPECT_NE(nullptr, c.executor);
  EXPECT_EQ(nullptr, c.readRateLimiter);
  EXPECT_EQ(nullptr, c.writeRateLimiter);
  EXPECT_TRUE(c.enableClockSkewAdjustment);
  EXPECT_TRUE(c.hostPrefixInjection);
  EXPECT_FALSE(c.endpointDiscovery.HasValue());
  EXPECT_FALSE(c.dualStack);
  EXPECT_EQ("default", c.profileName);
  EXPECT_EQ("test-region-1", c.region);
  // A copy shares the strategy and the executor.
  ClientConfiguration copy = c;
  EXPECT_EQ(c.retryStrategy, copy.retryStrategy);
  EXPECT_EQ(c.executor, copy.executor);
}

TEST_F(SdkClientConfiguration, RetryModeAndMaxAttempts) {
  struct Case {
    const char* mode;      // null: unset
    const char* attempts;  // null: unset
    bool standard;
    int32_t maxAttempts;  // of the standard strategy
    bool warns;
  } cases[] = {
      {"standard", "5", true, 5, false},  {"standard", "0", true, 0, false},   {"standard", "abc", true, 3, true},
      {"standard", "-2", true, 3, false}, {"standard", nullptr, true, 3, true}, {"standard", " 7x", true, 7, false},
      {nullptr, "5", false, 0, false},    {"Standard", "5", false, 0, false},  {nullptr, nullptr, false, 0, true},
      {"standard ", "4", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode ? c.mode : "(unset)") + " / " + (c.attempts ? c.attempts : "(unset)"));
    sdk_test::ScopedEnv scoped;
    if (c.mode != nullptr) scoped.Set("ZYL_RETRY_MODE", c.mode);
    if (c.attempts != nullptr) scoped.Set("ZYL_MAX_ATTEMPTS", c.attempts);
    sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Warn);
    ClientConfiguration config;
    EXPECT_EQ(c.warns ? 1u : 0u, capture.log->CountTagged("ClientConfiguration", kDefaultMaxWarn));
    auto standard = std::dynamic_pointer_cast<StandardRetryStrategy>(config.retryStrategy);
    auto plain = std::dynamic_pointer_cast<DefaultRetryStrategy>(config.retryStrategy);
    ASSERT_EQ(c.standard, standard != nullptr);
    if (c.standard) {
      EXPECT_EQ(c.maxAttempts, standard->GetMaxAttempts());
    } else {
      ASSERT_NE(nullptr, plain);
      EXPECT_EQ(11, plain->GetMaxAttempts());
      EXPECT_EQ(50, plain->CalculateDelayBeforeNextRetry(CoreError(CoreErrors::THROTTLING, true), 1));
    }
  }
}

TEST_F(SdkClientConfiguration, ProfileSettingsUnderTheEnvironment) {
  sdk_test::WriteFile(home + "/.zyl/config",
                      "[default]\nregion=file-region\nretry_mode=standard\nmax_attempts=7\n"
                      "[profile dev]\nregion=dev-region\nmax_attempts=2\n"
                      "[profile bare]\noutput=json\n");
  Restart();
  env.Unset("ZYL_REGION");
  {
    ClientConfiguration c;
    EXPECT_EQ("file-region", c.region);
    auto standard = std::dynamic_pointer_cast<StandardRetryStrategy>(c.retryStrategy);
    ASSERT_NE(nullptr, standard);
    EXPECT_EQ(7, standard->GetMaxAttempts());
  }
  env.Set("ZYL_REGION", "env-region");
  EXPECT_EQ("env-region", ClientConfiguration().region);
  env.Set("ZYL_DEFAULT_REGION", "default-env-region");
  EXPECT_EQ("default-env-region", ClientConfiguration().region);
  env.Set("ZYL_MAX_ATTEMPTS", "4");
  EXPECT_EQ(4, ClientConfiguration().retryStrategy->GetMaxAttempts());

  // The named profile replaces the region only; the strategy stays the
  // active profile's.
  env.Unset("ZYL_DEFAULT_REGION");
  env.Unset("ZYL_MAX_ATTEMPTS");
  {
    sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Debug);
    ClientConfiguration dev("dev");
    EXPECT_EQ("dev-region", dev.region);
    EXPECT_EQ("dev", dev.profileName);
    EXPECT_EQ(7, dev.retryStrategy->GetMaxAttempts());
    EXPECT_EQ(1u, capture.log->CountTagged("ClientConfiguration",
                                           "Use user specified profile: [dev] for ClientConfiguration."));
    ClientConfiguration bare("bare");
    EXPECT_EQ("env-region", bare.region);
    EXPECT_EQ("bare", bare.profileName);
    ClientConfiguration missing("nope");
    EXPECT_EQ("env-region", missing.region);
    EXPECT_EQ("default", missing.profileName);
    ClientConfiguration none(nullptr);
    EXPECT_EQ("default", none.profileName);
    const std::string notFound = "] is not found, will use the SDK resolved one.";
    EXPECT_EQ(1u, capture.log->CountTagged("ClientConfiguration", "User specified profile: [nope" + notFound));
    EXPECT_EQ(1u, capture.log->CountTagged("ClientConfiguration", "User specified profile: [" + notFound));
  }
  // The profile named by the environment is the active one.
  env.Set("ZYL_PROFILE", "dev");
  env.Unset("ZYL_REGION");
  ClientConfiguration byEnv;
  EXPECT_EQ("dev", byEnv.profileName);
  EXPECT_EQ("dev-region", byEnv.region);
}

class SdkClientConfigurationMetadata : public sdk_test::StartedSdk {
 protected:
  void PrepareEnvironment() override {
    StartFake();
    env.Set("ZYL_NODEX_METADATA_SERVICE_ENDPOINT", FakeBase());
    env.Unset("ZYL_REGION");
  }
  size_t ZoneRequests() const {
    size_t n = 0;
    for (const auto& r : fake.Records()) n += r.path == "/latest/meta-data/placement/availability-zone";
    return n;
  }
};

TEST_F(SdkClientConfigurationMetadata, RegionFromTheInstanceOnlyWhenNotDisabled) {
  fake.SetScript(R"({"GET /latest/meta-data/placement/availability-zone": [{"status": 200, "body": "us-west-2a\n"}]})");
  for (const char* disabled : {"TRUE", "true", "tRuE"}) {
    env.Set("ZYL_NODEX_METADATA_DISABLED", disabled);
    EXPECT_EQ("us-east-1", ClientConfiguration().region) << disabled;
  }
  EXPECT_EQ(0u, ZoneRequests());
  env.Set("ZYL_NODEX_METADATA_DISABLED", "1");
  EXPECT_EQ("us-west-2", ClientConfiguration().region);
  env.Set("ZYL_NODEX_METADATA_DISABLED", "yes");
  EXPECT_EQ("us-west-2", ClientConfiguration().region);
  env.Unset("ZYL_NODEX_METADATA_DISABLED");
  EXPECT_EQ("us-west-2", ClientConfiguration().region);
  // Found once, then kept.
  EXPECT_EQ(1u, ZoneRequests());
}

TEST_F(SdkClientConfigurationMetadata, FallbackRegionMovesTheMetadataEndpoint) {
  env.Unset("ZYL_NODEX_METADATA_DISABLED");
  fake.SetScript(R"({"GET /latest/meta-data/placement/availability-zone": [{"status": 404, "body": "none"}]})");
  auto metadata = Zyl::Internal::GetNodexMetadataClient();
  ASSERT_NE(nullptr, metadata);
  EXPECT_EQ(FakeBase(), metadata->GetEndpoint());
  env.Set("ZYL_NODEX_METADATA_SERVICE_ENDPOINT", FakeBase() + "/moved");
  EXPECT_EQ("us-east-1", ClientConfiguration().region);
  EXPECT_EQ(FakeBase() + "/moved", metadata->GetEndpoint());
  EXPECT_EQ(1u, ZoneRequests());
  // No fall-back while a region is found: the endpoint stays.
  env.Set("ZYL_REGION", "r");
  env.Set("ZYL_NODEX_METADATA_SERVICE_ENDPOINT", FakeBase() + "/again");
  EXPECT_EQ("r", ClientConfiguration().region);
  EXPECT_EQ(FakeBase() + "/moved", metadata->GetEndpoint());
}

TEST(SdkRegion, SignerRegionAndFips) {
  struct Case {
    const char* region;
    const char* signer;
    bool fips;
  } cases[] = {
      {"zyl-global", "us-east-1", false},  {"fips-zyl-global", "us-east-1", true},
      {"vesk-external-1", "us-east-1", false}, {"fips-us-west-2", "us-west-2", true},
      {"us-west-2-fips", "us-west-2", true}, {"fips-", "", true},
      {"-fips", "", true},                 {"fips", "fips", false},
      {"FIPS-us-west-2", "FIPS-us-west-2", false}, {"us-east-2", "us-east-2", false},
      {"", "", false},                     {"ZYL-GLOBAL", "ZYL-GLOBAL", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.signer, Zyl::Region::ComputeSignerRegion(c.region)) << c.region;
    EXPECT_EQ(c.fips, Zyl::Region::IsFipsRegion(c.region)) << c.region;
  }
}

TEST(SdkUserAgent, ProductOsAndCompiler) {
  const std::string ua = Zyl::Client::ComputeUserAgentString();
  EXPECT_EQ(std::string("zyl-sdk-cpp/1.9.136 ") + Zyl::OSVersionInfo::ComputeOSVersionString() + " " +
                Zyl::Version::GetCompilerVersionString(),
            ua);
}

}  // namespace
