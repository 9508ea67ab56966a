// System queries, random bytes, backtraces and common-library start-up.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "zyl/common/common_library.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/string.h"
#include "zyl/common/system_info.h"

namespace {

struct CaptureLogger {
  zyl_logger base;
  std::string text;
};

int CaptureLog(zyl_logger* logger, zyl_log_level level, zyl_log_subject_t, const char* fmt, ...) {
  char line[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof(line), fmt, args);
  va_end(args);
  reinterpret_cast<CaptureLogger*>(logger)->text += std::to_string(level) + ":" + line + "\n";
  return 0;
}
zyl_log_level CaptureLevel(zyl_logger*, zyl_log_subject_t) { return ZYL_LL_TRACE; }
void CaptureCleanUp(zyl_logger*) {}
const zyl_logger_vtable kCaptureVtable = {CaptureLog, CaptureLevel, CaptureCleanUp, nullptr};

}  // namespace

TEST(CommonLibrary, InitTwiceCleanUpOnceAndNumaLog) {
  zyl_common_library_clean_up();  // whatever ran before in this process
  CaptureLogger capture = {{&kCaptureVtable, nullptr, nullptr}, ""};
  zyl_logger_set(&capture.base);
  zyl_common_library_init(zyl_default_allocator());
  zyl_common_library_init(zyl_default_allocator());
  zyl_logger_set(nullptr);
  EXPECT_STREQ("Out of memory.", zyl_error_str(ZYL_ERROR_OOM));
  const bool loaded = capture.text.find("4:static: libnuma.so loaded\n") != std::string::npos;
  const bool missing = capture.text.find("4:static: libnuma.so failed to load\n") != std::string::npos;
  EXPECT_NE(loaded, missing) << capture.text;
  if (loaded) {
    EXPECT_NE(std::string::npos, capture.text.find("static: numa_node_of_cpu() ")) << capture.text;
  } else {
    EXPECT_EQ(1, zyl_get_cpu_group_count());
  }
  // Registered once: a second init logs nothing more.
  EXPECT_EQ(capture.text.find("static: libnuma.so"), capture.text.rfind("static: libnuma.so"));
  EXPECT_GE(zyl_get_cpu_group_count(), 1);
  size_t total = 0;
  for (uint16_t g = 0; g < zyl_get_cpu_group_count(); ++g) {
    total += zyl_get_cpu_count_for_group(g);
  }
  EXPECT_EQ(zyl_system_info_processor_count(), total);

  zyl_common_library_clean_up();
  EXPECT_STREQ("Unknown Error Code", zyl_error_str(ZYL_ERROR_OOM));
  EXPECT_STREQ("Unknown", zyl_log_subject_name(ZYL_LS_COMMON_THREAD));
  EXPECT_EQ(1, zyl_get_cpu_group_count());  // the NUMA functions are forgotten
  zyl_common_library_clean_up();            // not initialised: nothing
  zyl_common_library_init(zyl_default_allocator());
  EXPECT_STREQ("Out of memory.", zyl_error_str(ZYL_ERROR_OOM));
  zyl_common_fatal_assert_library_initialized();
}

TEST(CommonLibraryDeathTest, UseBeforeInitIsFatal) {
  EXPECT_DEATH(zyl_common_fatal_assert_library_initialized(),
               "zyl_common_library_init\\(\\) must be called before using any functionality in zyl-c-common.\n"
               "Fatal error condition occurred in .*s_common_library_initialized");
}

TEST(SystemInfo, CpuIdsWithoutNuma) {
  zyl_common_library_clean_up();  // no NUMA functions
  zyl_cpu_info ids[4];
  zyl_get_cpu_ids_for_group(0, ids, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(i, ids[i].cpu_id);
    EXPECT_EQ(i >= 2, ids[i].suspected_hyper_thread) << i;
  }
  EXPECT_EQ(zyl_system_info_processor_count(), zyl_get_cpu_count_for_group(0));
  EXPECT_GE(zyl_system_info_processor_count(), 1u);
  EXPECT_EQ(ZYL_PLATFORM_OS_UNIX, zyl_get_platform_build_os());
  EXPECT_EQ(static_cast<int>(getpid()), zyl_get_pid());
}

TEST(SystemInfo, HandleLimits) {
  const size_t soft = zyl_get_soft_limit_io_handles();
  const size_t hard = zyl_get_hard_limit_io_handles();
  EXPECT_LE(soft, hard);
  if (hard != static_cast<size_t>(RLIM_INFINITY)) {
    EXPECT_EQ(-1, zyl_set_soft_limit_io_handles(hard + 1));
    EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
    EXPECT_EQ(soft, zyl_get_soft_limit_io_handles());
    EXPECT_EQ(hard, zyl_get_hard_limit_io_handles());
  }
  ASSERT_EQ(0, zyl_set_soft_limit_io_handles(soft > 64 ? soft - 1 : soft));
  EXPECT_EQ(hard, zyl_get_hard_limit_io_handles());
  ASSERT_EQ(0, zyl_set_soft_limit_io_handles(soft));
}

TEST(SystemInfo, Environment) {
  ZYL_STATIC_STRING_FROM_LITERAL(s_name, "ZYL_TEST_ENV_VALUE");
  ZYL_STATIC_STRING_FROM_LITERAL(s_value, "some value");
  zyl_string* out = reinterpret_cast<zyl_string*>(1);
  unsetenv("ZYL_TEST_ENV_VALUE");
  ASSERT_EQ(0, zyl_get_environment_value(zyl_default_allocator(), s_name, &out));
  EXPECT_EQ(nullptr, out);
  ASSERT_EQ(0, zyl_set_environment_value(s_name, s_value));
  ASSERT_EQ(0, zyl_get_environment_value(zyl_default_allocator(), s_name, &out));
  EXPECT_TRUE(zyl_string_eq(s_value, out));
  zyl_string_destroy(out);
  ASSERT_EQ(0, zyl_unset_environment_value(s_name));
  EXPECT_EQ(nullptr, getenv("ZYL_TEST_ENV_VALUE"));
  ZYL_STATIC_STRING_FROM_LITERAL(s_bad, "BAD=NAME");
  EXPECT_EQ(-1, zyl_set_environment_value(s_bad, s_value));
  EXPECT_EQ(ZYL_ERROR_ENVIRONMENT_SET, zyl_last_error());
  EXPECT_EQ(-1, zyl_unset_environment_value(s_bad));
  EXPECT_EQ(ZYL_ERROR_ENVIRONMENT_UNSET, zyl_last_error());
}

TEST(SystemInfo, RandomBytes) {
  uint8_t raw[64] = {0};
  zyl_byte_buf buf = zyl_byte_buf_from_empty_array(raw, sizeof(raw));
  buf.len = 8;
  ASSERT_EQ(0, zyl_device_random_buffer(&buf));
  EXPECT_EQ(64u, buf.len);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(0, raw[i]);  // only the free space is filled
  int nonzero = 0;
  for (int i = 8; i < 64; ++i) nonzero += raw[i] != 0;
  EXPECT_GT(nonzero, 30);
  uint64_t a = 0, b = 0;
  ASSERT_EQ(0, zyl_device_random_u64(&a));
  ASSERT_EQ(0, zyl_device_random_u64(&b));
  EXPECT_NE(a, b);
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
  EXPECT_EQ(0, zyl_device_random_u8(&u8));
  EXPECT_EQ(0, zyl_device_random_u16(&u16));
  EXPECT_EQ(0, zyl_device_random_u32(&u32));
}

TEST(SystemInfo, DebuggerDetection) {
  EXPECT_FALSE(zyl_status_text_shows_tracer("Name:\tx\nTracerPid:\t0\nUid:\t0\n"));
  EXPECT_TRUE(zyl_status_text_shows_tracer("Name:\tx\nTracerPid:\t4242\n"));
  EXPECT_FALSE(zyl_status_text_shows_tracer("Name:\tx\n"));
  EXPECT_FALSE(zyl_is_debugger_present());
  zyl_debug_break();
}

namespace {

std::string PrintToString(void* call_site_data) {
  FILE* f = tmpfile();
  zyl_backtrace_print(f, call_site_data);
  std::string out;
  fseek(f, 0, SEEK_SET);
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

}  // namespace

TEST(SystemInfo, Backtraces) {
  siginfo_t info;
  memset(&info, 0, sizeof(info));
  info.si_signo = SIGSEGV;
  info.si_errno = 14;
  info.si_addr = reinterpret_cast<void*>(0x1234);
  const std::string printed = PrintToString(&info);
  EXPECT_EQ(0u, printed.find("Signal received: 11, errno: 14\n  SIGSEGV @ 0x0x1234\n")) << printed;
  EXPECT_NE(std::string::npos, printed.find(std::string(80, '#') + "\nStack trace:\n" + std::string(80, '#')));
  const std::string plain = PrintToString(nullptr);
  EXPECT_EQ(0u, plain.find(std::string(80, '#')));

  void* frames[16];
  const size_t count = zyl_backtrace(frames, 16);
  ASSERT_GT(count, 1u);
  char** symbolised = zyl_backtrace_addr2line(frames, count);
  ASSERT_NE(nullptr, symbolised);
  for (size_t i = 0; i < count; ++i) {
    EXPECT_GT(strlen(symbolised[i]), 0u);
  }
  free(symbolised);

  CaptureLogger capture = {{&kCaptureVtable, nullptr, nullptr}, ""};
  zyl_logger_set(&capture.base);
  zyl_backtrace_log(ZYL_LL_WARN);
  zyl_logger_set(nullptr);
  EXPECT_EQ(0u, capture.text.find("3:")) << capture.text;
}
