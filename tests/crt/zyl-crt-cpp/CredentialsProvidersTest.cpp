// The profile and instance-metadata provider factories of the object wrapper:
// profile files in a fresh folder, the metadata fake
// (tests/peers/cloud/imds_fake.py) on loopback through a wrapper bootstrap.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ImdsFake.h"
#include "IoTestSupport.h"
#include "QtlDouble.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/http_function_table.h"
#include "zyl/common/error.h"
#include "zyl/common/thread.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/auth/Credentials.h"
#include "zyl/crt/io/Bootstrap.h"
#include "zyl/crt/io/EventLoopGroup.h"
#include "zyl/crt/io/HostResolver.h"
#include "zyl/crt/io/TlsOptions.h"

using namespace Zyl::Crt;
using namespace Zyl::Crt::Auth;

namespace {

// Cursors carry a length and no terminator. The empty case is split off so that a null ptr never
// reaches the string constructor.
std::string Str(const ByteCursor& cursor) {
  return cursor.len == 0 ? std::string() : std::string(reinterpret_cast<const char*>(cursor.ptr), cursor.len);
}

// The cursor only borrows the text: the string must outlive it and stay unmodified, so pass a
// named string rather than a temporary.
ByteCursor Cur(const std::string& text) {
  return ByteCursorFromArray(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

struct CountingAllocator {
  zyl_allocator base;
  std::atomic<int> live{0};

  CountingAllocator() {
    base = {};
    base.mem_acquire = [](zyl_allocator* allocator, size_t size) -> void* {
      // Counts every acquisition that goes through this allocator. A test compares live with zero
      // after dropping a provider to see that all its memory came back.
      ++static_cast<CountingAllocator*>(allocator->impl)->live;
      return zyl_mem_acquire(zyl_default_allocator(), size);
    };
    base.mem_release = [](zyl_allocator* allocator, void* ptr) {
      --static_cast<CountingAllocator*>(allocator->impl)->live;
      zyl_mem_release(zyl_default_allocator(), ptr);
    };
    base.impl = this;
  }
};

// What one GetCredentials delivered.
struct Resolved {
  io_test::Latch done;
  // Counted separately from the latch so that a callback delivered twice shows up as 2.
  std::atomic<int> calls{0};
  // Starts at -1 so that a callback that never came cannot be mistaken for success, which is 0.
  int error = -1;
  bool valid = false;
  std::string id;
  std::string secret;
  std::string token;

  // The closure points at this object, so a Resolved must stay in place until its callback has
  // been delivered.
  OnCredentialsResolved Callback() {
    return [this](std::shared_ptr<Credentials> credentials, int errorCode) {
      error = errorCode;
      // Failure can show in two ways, as a null pointer or as an object that tests false; both end
      // up as valid == false.
      valid = credentials != nullptr && *credentials;
      if (valid) {
        // The getters return cursors, so the text is copied while the credentials are certainly
        // alive.
        id = Str(credentials->GetAccessKeyId());
        secret = Str(credentials->GetSecretAccessKey());
        token = Str(credentials->GetSessionToken());
      }
      // The fields are filled before the counter and the latch move, so a thread that has waited
      // on done sees all of them.
      ++calls;
      done.CountDown();
    };
  }
};

class CredentialsProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_double::Reset();
    // The handle comes before every runtime object and is deleted after they are gone.
    handle_ = new ApiHandle();
    group_ = std::make_unique<Io::EventLoopGroup>(static_cast<uint16_t>(1));
    // Each object is built on the ones before it: the resolver takes the group, the bootstrap
    // takes both. StopRuntime releases them in reverse.
    resolver_ = std::make_unique<Io::DefaultHostResolver>(*group_, 8, 30);
    bootstrap_ = std::make_unique<Io::ClientBootstrap>(*group_, *resolver_);
    // Makes releasing the bootstrap wait for its shut-down, so StopRuntime does not pull the
    // resolver and group away too early.
    bootstrap_->EnableBlockingShutdown();
    // The profile provider reads these; the test's files must win.
    for (const char* name : {"HOME", "ZYL_PROFILE", "ZYL_CONFIG_FILE", "ZYL_SHARED_CREDENTIALS_FILE"}) {
      const char* old = getenv(name);
      // The flag tells an unset variable from one set to an empty string, and the value is copied
      // because unsetenv may invalidate the pointer from getenv.
      saved_.emplace_back(name, old != nullptr, old != nullptr ? old : "");
      unsetenv(name);
    }
    dir_ = io_test::TempDir();
    setenv("HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    // The threads are stopped first, so nothing can still be using the handle, the environment or
    // the files while they are taken away.
    StopRuntime();
    delete handle_;
    g_allocator = DefaultAllocator();
    // The endpoint override is process-wide and not part of the fixture. An empty address with
    // port 0 keeps a stopped fake's address from leaking into the next test.
    zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor{}, 0);
    // A saved ("HOME", true, "/x") is set again, while ("ZYL_PROFILE", false, "") is unset rather
    // than left as an empty variable.
    for (const auto& [name, had, value] : saved_) {
      if (had) {
        setenv(name.c_str(), value.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    // rmdir removes only an empty folder, so the files go first. A file written twice is listed
    // twice; its second unlink fails without effect.
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(dir_.c_str());
  }
  // Joins every runtime thread: whatever the runtime still had to do is done.
  void StopRuntime() {
    bootstrap_.reset();
    resolver_.reset();
    group_.reset();
    zyl_thread_join_all_managed();
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. An existing file of that name is replaced.
    std::ofstream(path) << text;
    files_.push_back(path);
    return path;
  }

  ApiHandle* handle_ = nullptr;
  std::unique_ptr<Io::EventLoopGroup> group_;
  std::unique_ptr<Io::DefaultHostResolver> resolver_;
  std::unique_ptr<Io::ClientBootstrap> bootstrap_;
  std::string dir_;
  std::vector<std::string> files_;
  // Holds name, whether it was set, and old value. A test that changes further variables appends
  // them here and TearDown restores them too.
  std::vector<std::tuple<std::string, bool, std::string>> saved_;
};

TEST_F(CredentialsProvidersTest, ProfileFactoryReadsTheNamedProfileOfTheGivenFiles) {
  const std::string credentials = WriteFile("credentials",
                                            "[default]\nzyl_access_key_id=AK\nzyl_secret_access_key=SK\n"
                                            "[dev]\nzyl_access_key_id=DEVAK\nzyl_secret_access_key=DSK\n"
                                            "zyl_session_token=DTOKEN\n");
  // In the config file the section is headed "profile ops", whereas the credentials file uses the
  // bare name; the override is "ops" either way.
  const std::string config = WriteFile("config", "[profile ops]\nzyl_access_key_id=OPSAK\nzyl_secret_access_key=OSK\n");
  auto tlsOptions = Io::TlsContextOptions::InitDefaultClient();
  // Declared outside the loop because the configuration takes its bare address and the providers
  // that use it are created inside.
  Io::TlsContext context(tlsOptions, Io::TlsMode::CLIENT);
  ASSERT_TRUE(context);
  struct Case {
    const char* profile;
    bool withRuntime;  // a bootstrap and a TLS context, or nulls for both
    const char* id;
    const char* secret;
    const char* token;
  } cases[] = {
      {"", false, "AK", "SK", ""},  // an empty override is none: the default profile
      {"dev", false, "DEVAK", "DSK", "DTOKEN"},
      {"dev", true, "DEVAK", "DSK", "DTOKEN"},
      {"ops", true, "OPSAK", "OSK", ""},  // from the config file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + (c.withRuntime ? " with bootstrap" : ""));
    // A new allocator for each case, declared ahead of the provider so that it is destroyed after
    // it.
    CountingAllocator counting;
    CredentialsProviderProfileConfig profileConfig;
    profileConfig.ProfileNameOverride = ByteCursorFromCString(c.profile);
    profileConfig.CredentialsFileNameOverride = Cur(credentials);
    profileConfig.ConfigFileNameOverride = Cur(config);
    if (c.withRuntime) {
      profileConfig.Bootstrap = bootstrap_.get();
      profileConfig.TlsContext = &context;
    }
    auto provider = CredentialsProvider::CreateCredentialsProviderProfile(profileConfig, &counting.base);
    ASSERT_NE(nullptr, provider);
    Resolved resolved;
    ASSERT_TRUE(provider->GetCredentials(resolved.Callback()));
    // Read from the files on the caller's thread.
    ASSERT_EQ(1, resolved.calls.load());
    EXPECT_EQ(0, resolved.error);
    ASSERT_TRUE(resolved.valid);
    EXPECT_EQ(c.id, resolved.id);
    EXPECT_EQ(c.secret, resolved.secret);
    EXPECT_EQ(c.token, resolved.token);
    // With the callback already delivered, this drops the last reference, and the memory is
    // expected back at once, without polling.
    provider.reset();
    EXPECT_EQ(0, counting.live.load());
  }

  // The files are read again on every request: a profile gone since is an
  // error in the callback with credentials that test false.
  CredentialsProviderProfileConfig devConfig;
  devConfig.ProfileNameOverride = ByteCursorFromCString("dev");
  devConfig.CredentialsFileNameOverride = Cur(credentials);
  devConfig.ConfigFileNameOverride = Cur(config);
  auto dev = CredentialsProvider::CreateCredentialsProviderProfile(devConfig);
  ASSERT_NE(nullptr, dev);
  // Rewrites the same path without the dev section. The provider was created while that section
  // still existed, so the failure can only surface in the request below.
  WriteFile("credentials", "[default]\nzyl_access_key_id=AK\nzyl_secret_access_key=SK\n");
  Resolved gone;
  ASSERT_TRUE(dev->GetCredentials(gone.Callback()));
  ASSERT_EQ(1, gone.calls.load());
  EXPECT_NE(0, gone.error);
  EXPECT_FALSE(gone.valid);

  // A profile in neither file: no provider.
  CredentialsProviderProfileConfig missing = devConfig;
  // The copy keeps both file overrides, so only the profile name differs. Here the factory itself
  // refuses, unlike above where the profile vanished after creation.
  missing.ProfileNameOverride = ByteCursorFromCString("nosuch");
  EXPECT_EQ(nullptr, CredentialsProvider::CreateCredentialsProviderProfile(missing));
}

TEST_F(CredentialsProvidersTest, ImdsFactoryFetchesTheRolesCredentialsThroughTheBootstrap) {
  struct Case {
    const char* mode;
    int error;
    const char* id;
  } cases[] = {
      {"v2", 0, "FAKEIMDSACCESS"},
      {"v1", 0, "FAKEIMDSACCESS"},  // no token service: the token-less fallback
      {"no-role", ZYL_AUTH_CREDENTIALS_PROVIDER_IMDS_SOURCE_FAILURE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auth_test::ImdsFake fake;
    // Start runs as an argument and supplies the port, so the fake is up before the override
    // points at it. The override must be in place before a provider asks for credentials.
    ASSERT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, ByteCursorFromCString("127.0.0.1"),
                                                fake.Start(c.mode)));
    CountingAllocator counting;
    {
      CredentialsProviderImdsConfig config;
      config.Bootstrap = bootstrap_.get();
      auto provider = CredentialsProvider::CreateCredentialsProviderImds(config, &counting.base);
      ASSERT_NE(nullptr, provider);
      Resolved resolved;
      // True means only that the request was accepted. The no-role case returns true as well and
      // reports its failure through the callback.
      ASSERT_TRUE(provider->GetCredentials(resolved.Callback()));
      // The request record keeps the provider alive until the answer.
      provider.reset();
      ASSERT_TRUE(resolved.done.Wait());
      EXPECT_EQ(1, resolved.calls.load());
      EXPECT_EQ(c.error, resolved.error);
      EXPECT_EQ(c.error == 0, resolved.valid);
      EXPECT_EQ(c.id, resolved.id);
      if (c.error == 0) {
        EXPECT_EQ("fakeSecretKey/imds+0123456789", resolved.secret);
        EXPECT_EQ("fakeSessionToken-imds-abcdef", resolved.token);
      }
      // The role listing is requested in the failing case too. Only v1 expects token=no; v2 and
      // no-role expect token=yes.
      EXPECT_TRUE(fake.Sees(std::string("GET /latest/meta-data/iam/security-credentials/ token=") +
                                (std::string(c.mode) == "v1" ? "no" : "yes"),
                            1));
    }
    // The provider's shut-down finishes on the loop; then its memory is back.
    EXPECT_TRUE(io_test::Eventually([&] { return counting.live.load() == 0; }));
  }

  // The bootstrap is required.
  zyl_reset_error();
  // A default configuration has no bootstrap. The error is reset beforehand so that the code
  // checked next must come from this call.
  EXPECT_EQ(nullptr, CredentialsProvider::CreateCredentialsProviderImds(CredentialsProviderImdsConfig()));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, LastError());
}

TEST_F(CredentialsProvidersTest, ChainDefaultFactoryAnswersFromTheEnvironmentThenTheMetadataService) {
  const char* const variables[] = {"ZYL_ACCESS_KEY_ID", "ZYL_SECRET_ACCESS_KEY", "ZYL_SESSION_TOKEN",
                                   "ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", "ZYL_CONTAINER_CREDENTIALS_FULL_URI",
                                   "ZYL_NODEX_METADATA_DISABLED", "ZYL_CONTAINER_AUTHORIZATION_TOKEN"};
  // Any of these set on the machine could change which source answers, so all are cleared. Adding
  // them to saved_ also covers the two that the second case sets.
  for (const char* name : variables) {
    const char* old = getenv(name);
    saved_.emplace_back(name, old != nullptr, old != nullptr ? old : "");
    unsetenv(name);
  }
  // One fake serves both cases, so the request count checked at the end spans the two.
  auth_test::ImdsFake fake;
  ASSERT_EQ(0, zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, ByteCursorFromCString("127.0.0.1"),
                                              fake.Start("v2")));
  struct Case {
    bool environment;
    // The order matters: the variables set for the second case stay set until TearDown, so the
    // case without them has to run first.
    const char* id;
  } cases[] = {{false, "FAKEIMDSACCESS"}, {true, "ENVAK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.environment) {
      setenv("ZYL_ACCESS_KEY_ID", "ENVAK", 1);
      setenv("ZYL_SECRET_ACCESS_KEY", "ENVSK", 1);
    }
    CountingAllocator counting;
    {
      CredentialsProviderChainDefaultConfig config;
      config.Bootstrap = bootstrap_.get();  // no TLS context: the auth library makes one
      // Each case builds its own provider, so the second cannot answer from anything the first one
      // has kept.
      auto provider = CredentialsProvider::CreateCredentialsProviderChainDefault(config, &counting.base);
      ASSERT_NE(nullptr, provider);
      Resolved resolved;
      ASSERT_TRUE(provider->GetCredentials(resolved.Callback()));
      // The answer may come from the loop's thread, as the metadata case needs network traffic, so
      // the test waits instead of expecting it on return.
      ASSERT_TRUE(resolved.done.Wait());
      EXPECT_EQ(1, resolved.calls.load());
      EXPECT_EQ(0, resolved.error);
      EXPECT_TRUE(resolved.valid);
      EXPECT_EQ(c.id, resolved.id);
    }
    EXPECT_TRUE(io_test::Eventually([&] { return counting.live.load() == 0; }));
  }
  // The metadata service was asked only while the environment held nothing.
  EXPECT_TRUE(fake.Sees("GET /latest/meta-data/iam/security-credentials/fake-role token=yes", 1));
}

}  // namespace
