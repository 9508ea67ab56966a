/*
 * Exercises the queued file logger through a clock the tests control, which fixes file names and
 * hour changes, and then a logger writing to a stream, the stack of installed log systems, the
 * call-site macros and the C runtime's logging bridge. Lines pass from the calling thread through
 * a queue to a log thread, so the tests wait for that thread to sleep before drawing conclusions
 * about what it has written. The installed log system is process-wide state: the tests that touch
 * it expect none at the start and must leave none behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "CapturingLog.h"
#include "TestEnv.h"
#include "ThreadState.h"
#include "core/utils/StringUtils.h"
#include "core/utils/logging/CRTLogSystem.h"
#include "core/utils/logging/ConsoleLogSystem.h"
#include "core/utils/logging/DefaultLogSystem.h"

namespace {

using namespace Zyl::Utils::Logging;
using Zyl::Utils::DateTime;
using Zyl::Utils::StringUtils;

// A file that does not exist yet reads as an empty string, which lets the loops below poll for a
// log file before the writer has created it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A clock the test moves; it also records the log thread's id on the thread's
// first reading.
struct TestClock {
  // Atomic because the test thread changes the time while the log thread may be reading it.
  std::atomic<int64_t> millis{1622548800000LL};  // 2021-06-01 12:00:00 UTC
  std::atomic<long> logThread{0};
  DateTime operator()() {
    // On Linux the main thread's id equals the process id, so this ignores readings made by the
    // test itself and records only those from another thread.
    if (sdk_test::CurrentTid() != getpid()) logThread.store(sdk_test::CurrentTid());
    return DateTime(millis.load());
  }
};

// The log thread's only sleep is its wait for the queue.
void WaitForIdleWriter(const TestClock& clock) {
  while (clock.logThread.load() == 0) std::this_thread::yield();
  // The id stays 0 until the log thread has read the clock once, so the loop above must finish
  // before there is a thread to watch.
  sdk_test::WaitUntilSleeping(clock.logThread.load());
}

size_t LineCount(const std::string& path) { return StringUtils::SplitOnLine(ReadFile(path)).size(); }

TEST(SdkLogging, HundredthLineWakesTheWriterAndAllAppearInOrder) {
  const std::string prefix = plenth_test::MakeTempDir("log") + "/zyl_sdk_";
  TestClock clock;
  // The clock goes in by reference: its atomics make it impossible to copy, and the test needs to
  // see the thread id stored in this very object.
  auto system = std::make_shared<DefaultLogSystem>(LogLevel::Info, prefix, std::ref(clock));
  const std::string file = prefix + "2021-06-01-12.log";
  // The writer must already be asleep before the first line is queued; otherwise it could pick up
  // early lines on its way to the wait, and the check for an empty file would depend on timing.
  WaitForIdleWriter(clock);
  for (int i = 0; i < 99; ++i) system->Log(LogLevel::Info, "Tag", "line %d", i);
  WaitForIdleWriter(clock);
  // Ninety-nine lines are queued, the writer is idle, and still nothing has reached the file.
  EXPECT_EQ(0u, LineCount(file));
  system->Log(LogLevel::Info, "Tag", "line %d", 99);
  while (LineCount(file) < 100) std::this_thread::yield();
  const std::vector<std::string> lines = StringUtils::SplitOnLine(ReadFile(file));
  ASSERT_EQ(100u, lines.size());
  // The bracketed number after the tag is digits only, and the captured group is the line's own
  // index, which the loop compares with its position to prove order.
  const std::regex shape(R"(\[INFO\] \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} Tag \[\d+\] line (\d+))");
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, shape)) << lines[i];
    EXPECT_EQ(std::to_string(i), m[1].str());
  }
}

TEST(SdkLogging, DestructionDrainsAndHourRollsThroughTheClock) {
  const std::string prefix = plenth_test::MakeTempDir("log") + "/p_";
  TestClock clock;
  {
    // The clock is declared outside this block so that it outlives the log thread, which may read
    // it until the destructor returns.
    DefaultLogSystem system(LogLevel::Trace, prefix, std::ref(clock));
    WaitForIdleWriter(clock);
    for (int i = 0; i < 100; ++i) system.Log(LogLevel::Debug, "T", "a%d", i);
    while (LineCount(prefix + "2021-06-01-12.log") < 100) std::this_thread::yield();
    // One hour in milliseconds, moving the file name from hour 12 to hour 13. The loop above has
    // to see all 100 lines on disk first, or some could land in the later file.
    clock.millis += 3600 * 1000LL;
    std::ostringstream s;
    s << "streamed";
    // This line and the five after it stay far below the hundred that wake the writer, so the
    // destructor is what gets them written.
    system.LogStream(LogLevel::Warn, "S", s);
    for (int i = 0; i < 5; ++i) system.Log(LogLevel::Error, "T", "b%d", i);
  }
  EXPECT_EQ(100u, LineCount(prefix + "2021-06-01-12.log"));
  const std::vector<std::string> next = StringUtils::SplitOnLine(ReadFile(prefix + "2021-06-01-13.log"));
  ASSERT_EQ(6u, next.size());
  EXPECT_EQ(0u, next[0].find("[WARN] "));
  EXPECT_NE(std::string::npos, next[0].find(" S ["));
  EXPECT_NE(std::string::npos, next[0].find("] streamed"));
  EXPECT_NE(std::string::npos, next[5].find("] b4"));
}

TEST(SdkLogging, StreamConstructorNeverRollsAndFlushWakes) {
  // The test keeps its own share of the stream so the text can still be read after the log system
  // is gone.
  auto out = std::make_shared<std::ostringstream>();
  {
    DefaultLogSystem system(LogLevel::Info, out);
    // Log itself does not filter: both lines are written although their levels are 0 and 7 and the
    // system was built with Info. Filtering happens in the call-site macros, as the next test
    // shows.
    system.Log(static_cast<LogLevel>(0), "T", "zero");
    system.Log(static_cast<LogLevel>(7), "T", "seven %s", "x");
    system.Flush();
  }
  const std::vector<std::string> lines = StringUtils::SplitOnLine(out->str());
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(0u, lines[0].find("[UNKOWN] "));
  EXPECT_NE(std::string::npos, lines[1].find("] seven x"));
  EXPECT_STREQ("", GetLogLevelName(LogLevel::Off));
  EXPECT_STREQ("TRACE", GetLogLevelName(LogLevel::Trace));
  EXPECT_STREQ("", GetLogLevelName(static_cast<LogLevel>(7)));
}

TEST(SdkLogging, HoldersPushPopAndCallSites) {
  EXPECT_EQ(nullptr, GetLogSystem());
  // With no log system the call site builds nothing.
  int built = 0;
  auto count = [&built] { return ++built; };
  ZYL_LOGSTREAM_ERROR("T", "x" << count());
  EXPECT_EQ(0, built);
  // Popping with nothing installed must be harmless.
  PopLogger();
  EXPECT_EQ(nullptr, GetLogSystem());

  auto a = std::make_shared<sdk_test::CapturingLogSystem>(LogLevel::Warn);
  auto b = std::make_shared<sdk_test::CapturingLogSystem>(LogLevel::Trace);
  InitializeZYLLogging(a);
  // The installed system accepts Warn and above, so the message expression is not evaluated and
  // the counter stays at 0.
  ZYL_LOGSTREAM_INFO("T", "x" << count());
  EXPECT_EQ(0, built);
  ZYL_LOGSTREAM_WARN("T", "x" << count());
  EXPECT_EQ(1, built);
  PushLogger(b);
  EXPECT_EQ(b.get(), GetLogSystem());
  PopLogger();
  EXPECT_EQ(a.get(), GetLogSystem());
  // Pop also removes the system that InitializeZYLLogging installed, so the shutdown call below
  // runs with nothing left to remove.
  PopLogger();
  EXPECT_EQ(nullptr, GetLogSystem());
  ShutdownZYLLogging();
}

TEST(SdkLogging, RuntimeCallsReachTheSdkLogSystem) {
  zyl_logger* before = zyl_logger_get();
  {
    auto crt = std::make_shared<DefaultCRTLogSystem>(LogLevel::Info);
    InitializeCRTLogging(crt);
    ASSERT_NE(before, zyl_logger_get());
    // No SDK log system: dropped.
    ZYL_LOGF_INFO(ZYL_LS_COMMON_GENERAL, "nobody %d", 1);
    sdk_test::ScopedCapture capture;
    ZYL_LOGF_INFO(ZYL_LS_COMMON_GENERAL, "runtime %d", 42);
    ZYL_LOGF_DEBUG(ZYL_LS_COMMON_GENERAL, "filtered %d", 1);
    // The level is changed through the runtime's own logger, after which the same kind of debug
    // call gets through. That makes two captured lines, with the filtered one absent.
    EXPECT_EQ(0, zyl_logger_set_log_level(zyl_logger_get(), ZYL_LL_DEBUG));
    ZYL_LOGF_DEBUG(ZYL_LS_COMMON_GENERAL, "now %d", 2);
    const std::vector<std::string> lines = capture.log->Lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(std::string(" ") + zyl_log_subject_name(ZYL_LS_COMMON_GENERAL) + " ["));
    EXPECT_NE(std::string::npos, lines[0].find("] runtime 42\n"));
    EXPECT_EQ(0u, lines[1].find("[DEBUG] "));
    ShutdownCRTLogging();
  }
  // After shutdown the runtime still has a logger to call, one whose level is none, so later
  // runtime log calls do not meet a null pointer.
  EXPECT_NE(nullptr, zyl_logger_get());
  EXPECT_EQ(ZYL_LL_NONE, zyl_logger_get()->vtable->get_log_level(zyl_logger_get(), 0));
}

}  // namespace
