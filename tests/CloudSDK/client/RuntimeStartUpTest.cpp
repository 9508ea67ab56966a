// SDK start-up and shut-down over the runtime's object wrapper: one runtime
// handle on the SDK's allocator, the default bootstrap and TLS options, and
// after shut-down no runtime thread, no process-wide allocator, and cJSON on
// its own hooks.
#include <cjson/cJSON.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/Api.h"
#include "core/memory/ZylMemory.h"
#include "core/runtimeauth/RuntimeAuthServices.h"
#include "zyl/common/error.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/http/HttpRequestResponse.h"
#include "zyl/crt/io/Bootstrap.h"
#include "zyl/crt/io/TlsOptions.h"

namespace {

size_t ThreadCount() {
  size_t n = 0;
  DIR* d = opendir("/proc/self/task");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

// Joined threads leave the task list shortly after the join returns.
bool ThreadCountBecomes(size_t expected) {
  for (int i = 0; i < 3000 && ThreadCount() != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ThreadCount() == expected;
}

bool CjsonParses() {
  cJSON* json = cJSON_Parse("{\"a\":[1,2]}");
  const bool ok = json != nullptr && cJSON_GetArraySize(cJSON_GetObjectItem(json, "a")) == 2;
  cJSON_Delete(json);
  return ok;
}

TEST(SdkRuntimeStartUp, InitMakesOneHandleAndTheDefaultObjectsShutdownJoinsAndReleasesThem) {
  Zyl::Internal::RuntimeAuthServices runtime;
  Zyl::SetRuntimeServices(&runtime);
  const size_t threads = ThreadCount();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Zyl::SDKOptions options;
    Zyl::InitAPI(options);
    ASSERT_NE(nullptr, Zyl::GetApiHandle());
    EXPECT_EQ(Zyl::get_zyl_allocator(), Zyl::Crt::g_allocator);
    EXPECT_EQ(Zyl::get_zyl_allocator(), runtime.GetRuntimeAllocator());
    // One handle at a time.
    EXPECT_EQ(nullptr, runtime.CreateApiHandle(Zyl::get_zyl_allocator()));

    Zyl::Crt::Io::ClientBootstrap* bootstrap = Zyl::GetDefaultClientBootstrap();
    ASSERT_NE(nullptr, bootstrap);
    EXPECT_TRUE(*bootstrap) << bootstrap->LastError();
    EXPECT_NE(nullptr, bootstrap->GetUnderlyingHandle());
    Zyl::Crt::Io::TlsConnectionOptions* tls = Zyl::GetDefaultTlsConnectionOptions();
    ASSERT_NE(nullptr, tls);
    EXPECT_TRUE(*tls);
    // The group of the runtime's default size runs its loops.
    EXPECT_GT(ThreadCount(), threads);
    // Requests are made on the SDK's allocator while the handle lives.
    auto request = runtime.CreateHttpRequest(runtime.GetRuntimeAllocator(), nullptr, {{"host", "svc.example"}},
                                             "https://svc.example/", "GET");
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(1u, request->GetHeaderCount());
    request.reset();

    Zyl::ShutdownAPI(options);
    EXPECT_EQ(nullptr, Zyl::GetApiHandle());
    EXPECT_EQ(nullptr, Zyl::GetDefaultClientBootstrap());
    EXPECT_EQ(nullptr, Zyl::GetDefaultTlsConnectionOptions());
    EXPECT_EQ(nullptr, Zyl::Crt::g_allocator);
    EXPECT_EQ(nullptr, runtime.GetRuntimeAllocator());
    EXPECT_TRUE(ThreadCountBecomes(threads));
    // The runtime's error tables are gone, cJSON is back on its own hooks.
    EXPECT_STREQ("Unknown Error Code", zyl_error_str(0x425));
    EXPECT_TRUE(CjsonParses());
  }

  // Without a handle the services make nothing and sign nothing.
  EXPECT_EQ(nullptr, runtime.CreateDefaultClientBootstrap(Zyl::get_zyl_allocator(), 0, 8, 30));
  EXPECT_EQ(nullptr, runtime.CreateDefaultTlsConnectionOptions(Zyl::get_zyl_allocator()));
  EXPECT_EQ(nullptr, runtime.CreateHttpRequest(Zyl::get_zyl_allocator(), nullptr, {}, "/", "GET"));
  bool called = false;
  EXPECT_FALSE(runtime.SignHttpRequest(std::make_shared<Zyl::Crt::Http::HttpRequest>(Zyl::Crt::DefaultAllocator()),
                                       Zyl::RuntimeSigningConfig(),
                                       [&](const Zyl::RuntimeSignedRequest&, int) { called = true; }));
  EXPECT_FALSE(called);
  runtime.DestroyApiHandle(nullptr);
  Zyl::SetRuntimeServices(nullptr);
  Zyl::Crt::g_allocator = Zyl::Crt::DefaultAllocator();
}

}  // namespace
