// The runtime handle: start-up and shut-down as the SDK does them, logging
// and the outside-crypto setters.
#include <cjson/cJSON.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "QtlDouble.h"
#include "zyl/common/error.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/io/Bootstrap.h"
#include "zyl/crt/io/EventLoopGroup.h"
#include "zyl/crt/io/HostResolver.h"
#include "zyl/crt/io/TlsOptions.h"
#include "zyl/io/io.h"

using namespace Zyl::Crt;

namespace {

// Passes each request on to the default allocator and keeps the balance in `live`, so a test can
// demand 0 once everything has been released. The counter is atomic because threads started by the
// runtime may allocate through it too.
struct CountingAllocator {
  zyl_allocator base;
  std::atomic<int> live{0};

  CountingAllocator() {
    // Zeroes the members that are not assigned below, so none of them holds a stray pointer.
    base = {};
    // A lambda without captures converts to a plain function pointer; the object it counts for is
    // reached through `impl` instead.
    base.mem_acquire = [](zyl_allocator* allocator, size_t size) -> void* {
      ++static_cast<CountingAllocator*>(allocator->impl)->live;
      return zyl_mem_acquire(zyl_default_allocator(), size);
    };
    base.mem_release = [](zyl_allocator* allocator, void* ptr) {
      --static_cast<CountingAllocator*>(allocator->impl)->live;
      zyl_mem_release(zyl_default_allocator(), ptr);
    };
    // Holds the address of this very object, so the allocator must stay in place for as long as
    // anything uses `base`.
    base.impl = this;
  }
};

// Linux lists one entry per thread of the process here, so the result includes the calling thread
// and is at least 1.
int ThreadCount() {
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  while (dirent* entry = readdir(dir)) {
    // Skips "." and "..", which are not threads.
    if (entry->d_name[0] != '.') {
      ++count;
    }
  }
  closedir(dir);
  return count;
}

// A joined thread can stay listed for a moment after it has finished, so a
// count may read high; it is right once it falls to `most` (waits up to 60 s).
bool ThreadCountFallsTo(int most) {
  for (int i = 0; i < 6000; ++i) {
    if (ThreadCount() <= most) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look after the final sleep; without it the last 10 ms of waiting would go unused.
  return ThreadCount() <= most;
}

// A logger that keeps each formatted line with its subject. `base.p_impl` must point back to the
// object before it is installed, since the callbacks find `lines` and `level` through it. The
// vector has no lock, so lines should come from one thread at a time.
struct RecordingLogger {
  zyl_logger base;
  zyl_log_level level;
  std::vector<std::pair<zyl_log_subject_t, std::string>> lines;
};

// Stores the line whatever its level is; filtering is left to the caller, which asks the vtable
// for the level. Text beyond 511 characters is cut off by vsnprintf.
int RecordLog(zyl_logger* logger, zyl_log_level, zyl_log_subject_t subject, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  static_cast<RecordingLogger*>(logger->p_impl)->lines.emplace_back(subject, text);
  return 0;
}

// The level is read from the object at each call, so a test can change it while the logger is
// installed. Clean-up does nothing because the loggers are local variables of the tests.
const zyl_logger_vtable s_recording_vtable = {
    RecordLog,
    [](zyl_logger* logger, zyl_log_subject_t) { return static_cast<RecordingLogger*>(logger->p_impl)->level; },
    [](zyl_logger*) {}, nullptr};

// Leaves `base` zeroed: the object is returned by value, so the caller fills in the pointer to it
// once it has its final address.
RecordingLogger MakeRecordingLogger(zyl_log_level level) {
  RecordingLogger logger{};
  logger.level = level;
  return logger;
}

// What the SDK's start-up builds and its clean-up releases, in its order.
void SdkCycle(CountingAllocator& counting) {
  auto* handle = new ApiHandle(&counting.base);
  ASSERT_EQ(&counting.base, g_allocator);
  {
    auto group = std::make_unique<Io::EventLoopGroup>(static_cast<uint16_t>(0));
    auto resolver = std::make_unique<Io::DefaultHostResolver>(*group, 8, 30);
    auto bootstrap = std::make_unique<Io::ClientBootstrap>(*group, *resolver);
    ASSERT_TRUE(*group);
    ASSERT_TRUE(*resolver);
    ASSERT_TRUE(*bootstrap);
    // Has to be set while the bootstrap still exists, ahead of the explicit reset below.
    bootstrap->EnableBlockingShutdown();
    auto contextOptions = Io::TlsContextOptions::InitDefaultClient();
    ASSERT_TRUE(contextOptions);
    Io::TlsContext context(contextOptions, Io::TlsMode::CLIENT);
    ASSERT_TRUE(context);
    auto connectionOptions = std::make_unique<Io::TlsConnectionOptions>(context.NewConnectionOptions());
    ASSERT_TRUE(*connectionOptions);
    // The bootstrap goes first, then the connection options. The end of the block then destroys
    // the context, its options, the resolver and the group, in reverse order of construction, so
    // each goes before what it was built from.
    bootstrap.reset();
    connectionOptions.reset();
  }
  // Comes after the block, so no I/O object outlives the runtime it depends on.
  delete handle;
}

TEST(ApiHandleTest, SdkStartUpAndShutDownLeaveNothingBehind) {
  qtl_double::Reset();
  // A sanitizer may start a thread of its own with the first thread made.
  std::thread([] {}).join();
  const int threadsBefore = ThreadCount();
  // Shared by all 50 cycles, so a single block left behind by one of them shows up as a count
  // other than 0.
  CountingAllocator counting;
  for (int cycle = 0; cycle < 50; ++cycle) {
    SCOPED_TRACE(cycle);
    SdkCycle(counting);
    // A fatal failure in SdkCycle ends only that function, so the loop must stop here by itself.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ThreadCountFallsTo(threadsBefore)) << ThreadCount() << " threads, " << threadsBefore << " before";
    ASSERT_EQ(0, counting.live.load());
    ASSERT_EQ(nullptr, g_allocator);
    // The I/O library's errors are gone with it.
    ASSERT_STREQ("Unknown Error Code", zyl_error_str(0x425));
    // JSON must still work once the handle and its allocator are gone; the next cycle's count
    // would also be off if these blocks went through `counting`.
    cJSON* parsed = cJSON_Parse("{\"a\":[1,2,\"x\"]}");
    ASSERT_NE(nullptr, parsed);
    EXPECT_EQ(3, cJSON_GetArraySize(cJSON_GetObjectItem(parsed, "a")));
    cJSON_Delete(parsed);
  }
  // The last clean-up left the global allocator null; later tests expect a usable one.
  g_allocator = DefaultAllocator();
}

TEST(ApiHandleTest, JsonGoesThroughTheHandleAllocatorWhileItLives) {
  CountingAllocator counting;
  {
    ApiHandle handle(&counting.base);
    // Start-up itself may hold memory, so the test compares with this value and not with 0.
    const int before = counting.live.load();
    cJSON* parsed = cJSON_Parse("{\"k\":\"v\"}");
    ASSERT_NE(nullptr, parsed);
    EXPECT_GT(counting.live.load(), before);
    // Must run while the handle lives, so the blocks go back through the allocator they came from.
    cJSON_Delete(parsed);
    EXPECT_EQ(before, counting.live.load());
  }
  EXPECT_EQ(0, counting.live.load());
  g_allocator = DefaultAllocator();
}

TEST(ApiHandleTest, SecondHandleInitialisesNothingTwiceAndTakesTheAllocator) {
  CountingAllocator first;
  CountingAllocator second;
  {
    ApiHandle handle(&first.base);
    const int live = first.live.load();
    // Destroyed before `handle`, being declared later, so its destructor is the one that does the
    // clean-up.
    ApiHandle again(&second.base);
    EXPECT_EQ(&second.base, g_allocator);
    // Nothing was set up again over the second allocator.
    EXPECT_EQ(0, second.live.load());
    EXPECT_EQ(live, first.live.load());
    // Both are down after the first clean-up; the second finds nothing to do.
    again.SetShutdownBehavior(ApiHandleShutdownBehavior::NonBlocking);
  }
  // Memory taken from the first allocator must return there, although the global pointer named the
  // second one by then.
  EXPECT_EQ(0, first.live.load());
  EXPECT_EQ(nullptr, g_allocator);
  g_allocator = DefaultAllocator();
}

TEST(ApiHandleTest, NonBlockingShutDownStillJoinsThroughTheLibraries) {
  std::thread([] {}).join();
  const int threadsBefore = ThreadCount();
  {
    ApiHandle handle;
    handle.SetShutdownBehavior(ApiHandleShutdownBehavior::NonBlocking);
    // Declared after the handle and so destroyed before it, while the runtime is still up.
    Io::EventLoopGroup group(static_cast<uint16_t>(2));
    ASSERT_TRUE(group);
  }
  EXPECT_TRUE(ThreadCountFallsTo(threadsBefore)) << ThreadCount() << " threads, " << threadsBefore << " before";
  g_allocator = DefaultAllocator();
}

TEST(ApiHandleTest, InitializeLoggingInstallsReplacesAndRemovesTheStandardLogger) {
  FILE* file = tmpfile();
  ASSERT_NE(nullptr, file);
  zyl_logger_set(nullptr);
  // What the getter returns with no logger installed; the checks below use it to mean "none".
  zyl_logger* const nullLogger = zyl_logger_get();
  {
    ApiHandle handle;
    handle.InitializeLogging(ZYL_LL_WARN, file);
    zyl_logger* installed = zyl_logger_get();
    ASSERT_NE(nullLogger, installed);
    EXPECT_EQ(ZYL_LL_WARN, installed->vtable->get_log_level(installed, ZYL_LS_IO_TLS));
    // Writes a warning into the file, which is searched for once the handle is gone.
    handle.SetBYOCryptoNewMD5Callback(nullptr);

    handle.InitializeLogging(ZYL_LL_TRACE, file);
    // The same address: the handle's logger is reconfigured in place, not replaced by a new one.
    ASSERT_EQ(installed, zyl_logger_get());
    EXPECT_EQ(ZYL_LL_TRACE, installed->vtable->get_log_level(installed, ZYL_LS_IO_TLS));

    // Level 0 over its own logger removes it.
    handle.InitializeLogging(ZYL_LL_NONE, file);
    EXPECT_EQ(nullLogger, zyl_logger_get());

    // Level 0 over another logger installs the handle's at level 0.
    // Records nothing: the standard logger's thread may log meanwhile.
    RecordingLogger other = MakeRecordingLogger(ZYL_LL_NONE);
    other.base = {&s_recording_vtable, nullptr, &other};
    zyl_logger_set(&other.base);
    handle.InitializeLogging(ZYL_LL_NONE, file);
    installed = zyl_logger_get();
    ASSERT_NE(nullLogger, installed);
    EXPECT_NE(&other.base, installed);
    EXPECT_EQ(ZYL_LL_NONE, installed->vtable->get_log_level(installed, ZYL_LS_IO_TLS));
  }
  // The handle took its logger down with it.
  EXPECT_EQ(nullLogger, zyl_logger_get());
  // Read only after the handle is destroyed, when its logger can no longer write to the file.
  fflush(file);
  rewind(file);
  char text[4096] = {};
  // Reads one byte less than the buffer holds, so the zeroed last byte ends the string for strstr.
  const size_t read = fread(text, 1, sizeof(text) - 1, file);
  fclose(file);
  EXPECT_GT(read, 0u);
  EXPECT_NE(nullptr, strstr(text, "SetBYOCryptoNewMD5Callback() has no effect unless compiled with BYO_CRYPTO"));
  g_allocator = DefaultAllocator();
}

TEST(ApiHandleTest, OutsideCryptoSettersOnlyWarnOnTheTlsSubject) {
  RecordingLogger logger = MakeRecordingLogger(ZYL_LL_WARN);
  logger.base = {&s_recording_vtable, nullptr, &logger};
  {
    ApiHandle handle;
    // Installed after start-up and removed before shut-down, so only lines from the setters are
    // counted.
    zyl_logger_set(&logger.base);
    handle.SetBYOCryptoNewMD5Callback([](size_t, Allocator*) { return nullptr; });
    handle.SetBYOCryptoNewSHA256Callback([](size_t, Allocator*) { return nullptr; });
    handle.SetBYOCryptoNewSHA256HMACCallback([](size_t, const ByteCursor&, Allocator*) { return nullptr; });
    handle.SetBYOCryptoClientTlsCallback(nullptr);
    handle.SetBYOCryptoTlsContextCallbacks([](Io::TlsContextOptions&, Io::TlsMode, Allocator*) { return nullptr; },
                                           [](void*) {}, [] { return true; });
    // The callbacks passed in above were not stored, so the static getters still return empty
    // ones.
    EXPECT_FALSE(ApiHandle::GetBYOCryptoNewTlsContextImplCallback());
    EXPECT_FALSE(ApiHandle::GetBYOCryptoDeleteTlsContextImplCallback());
    EXPECT_FALSE(ApiHandle::GetBYOCryptoIsTlsAlpnSupportedCallback());
    zyl_logger_set(nullptr);
  }
  // In the order of the calls above, as lines are compared by index.
  const char* expected[] = {"SetBYOCryptoNewMD5Callback()", "SetBYOCryptoNewSHA256Callback()",
                            "SetBYOCryptoNewSHA256HMACCallback()", "SetBYOCryptoClientTlsCallback()",
                            "SetBYOCryptoTlsContextCallbacks()"};
  ASSERT_EQ(5u, logger.lines.size());
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(static_cast<zyl_log_subject_t>(ZYL_LS_IO_TLS), logger.lines[i].first);
    // Position 0 means that the message starts with the setter's name.
    EXPECT_EQ(0u, logger.lines[i].second.find(expected[i])) << logger.lines[i].second;
    EXPECT_NE(std::string::npos, logger.lines[i].second.find("has no effect")) << logger.lines[i].second;
  }
  // At level 2 nothing is written.
  logger.lines.clear();
  logger.level = ZYL_LL_ERROR;
  {
    ApiHandle handle;
    zyl_logger_set(&logger.base);
    handle.SetBYOCryptoNewMD5Callback(nullptr);
    zyl_logger_set(nullptr);
  }
  EXPECT_TRUE(logger.lines.empty());
  g_allocator = DefaultAllocator();
}

TEST(ApiHandleTest, LastErrorOrUnknownIsNeverZero) {
  zyl_reset_error();
  EXPECT_EQ(0, LastError());
  // With no error recorded, the plain getter gives 0 while this one gives 3, so a caller can
  // report failure without passing on a success code.
  EXPECT_EQ(3, LastErrorOrUnknown());
}

}  // namespace
