// Log levels, subjects, the standard line and the loggers.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestEnv.h"
#include "zyl/common/common_library.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/string.h"

namespace {

// Passes its arguments to zyl_format_standard_log_line and returns exactly the bytes reported as
// written. capacity is the limit under test, and a null subject leaves that part out of the line.
// A refusal comes back as "<error>", which no real line can equal.
std::string FormatLine(size_t capacity, zyl_log_level level, const char* subject, const char* fmt, ...) {
  // One byte beyond the stated length, so that even a capacity of 0 has real storage to point at.
  std::vector<char> buffer(capacity + 1, '\0');
  zyl_logging_standard_formatting_data data;
  // Clears the fields not set below, amount_written among them.
  memset(&data, 0, sizeof(data));
  data.total_length = capacity;
  data.level = level;
  data.subject_name = subject;
  data.format = fmt;
  data.date_format = ZYL_DATE_FORMAT_ISO_8601;
  data.allocator = zyl_default_allocator();
  data.log_line_buffer = buffer.data();
  va_list args;
  va_start(args, fmt);
  const int rv = zyl_format_standard_log_line(&data, args);
  // Comes before the error return so that each va_start is matched on both paths.
  va_end(args);
  if (rv != 0) {
    return "<error>";
  }
  return std::string(buffer.data(), data.amount_written);
}

// A file that cannot be opened gives an empty string, which then fails the caller's checks on the
// text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Level, ISO date and eight hex digits for the thread. It ends with the blank after the thread
// part, so the cases below add just the subject and the message.
const char kLinePattern[] = "\\[INFO\\] \\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\] \\[[0-9a-f]{8}\\] ";

}  // namespace

TEST(Logging, LevelsAndNames) {
  const char* name = nullptr;
  ASSERT_EQ(0, zyl_log_level_to_string(ZYL_LL_WARN, &name));
  EXPECT_STREQ("WARN", name);
  // A null result pointer is accepted, which lets a caller merely check whether a level is valid.
  EXPECT_EQ(0, zyl_log_level_to_string(ZYL_LL_TRACE, nullptr));
  EXPECT_EQ(-1, zyl_log_level_to_string(static_cast<zyl_log_level>(7), &name));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  zyl_log_level level = ZYL_LL_NONE;
  ASSERT_EQ(0, zyl_string_to_log_level("warn", &level));
  EXPECT_EQ(ZYL_LL_WARN, level);
  ASSERT_EQ(0, zyl_string_to_log_level("TrAcE", &level));
  EXPECT_EQ(ZYL_LL_TRACE, level);
  // Case is ignored but the whole name must match; starting with WARN is not enough.
  EXPECT_EQ(-1, zyl_string_to_log_level("WARNING", &level));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  EXPECT_EQ(-1, zyl_string_to_log_level(nullptr, &level));

  // Setting null installs a do-nothing logger, so zyl_logger_get still returns an object whose
  // vtable can be called.
  zyl_logger_set(nullptr);
  zyl_logger* null_logger = zyl_logger_get();
  ASSERT_NE(nullptr, null_logger);
  EXPECT_EQ(ZYL_LL_NONE, null_logger->vtable->get_log_level(null_logger, 0));
  // Two different failures: the null logger exists but has no level to change, while a null
  // pointer is a bad argument.
  EXPECT_EQ(-1, zyl_logger_set_log_level(null_logger, ZYL_LL_INFO));
  EXPECT_EQ(ZYL_ERROR_UNIMPLEMENTED, zyl_last_error());
  EXPECT_EQ(-1, zyl_logger_set_log_level(nullptr, ZYL_LL_INFO));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
}

TEST(Logging, SubjectRegistry) {
  // Registers the library's own subjects; the name "thread" below depends on it.
  zyl_common_library_init(zyl_default_allocator());
  EXPECT_STREQ("thread", zyl_log_subject_name(ZYL_LS_COMMON_THREAD));
  // A slot spans 1024 ids. 5 lies in slot 0 but has no name, 1024 opens slot 1, which nothing has
  // registered yet, and 16384 would be slot 16, past the last one.
  EXPECT_STREQ("Unknown", zyl_log_subject_name(5));
  EXPECT_STREQ("Unknown", zyl_log_subject_name(1024));
  EXPECT_STREQ("Unknown", zyl_log_subject_name(16384));
  static const zyl_log_subject_info rows[] = {ZYL_DEFINE_LOG_SUBJECT_INFO(0x408, "io-general", "test")};
  static const zyl_log_subject_info_list list = {rows, 1};
  zyl_register_log_subject_info_list(&list);
  // Lookup goes by position in the list and not by the id in the row: 0x408 only selects slot 1,
  // and the first row answers for 0x400.
  EXPECT_STREQ("io-general", zyl_log_subject_name(0x408 - 8));  // the slot's index 0
  // The registry is shared by the whole process, so the slot is emptied again; the check on 1024
  // above would fail in a repeated run otherwise.
  zyl_unregister_log_subject_info_list(&list);
  EXPECT_STREQ("Unknown", zyl_log_subject_name(0x400));
}

TEST(LoggingDeathTest, BadSubjectSlotIsFatal) {
  // 16384 / 1024 = 16, the 0x10 in the expected message.
  static const zyl_log_subject_info rows[] = {ZYL_DEFINE_LOG_SUBJECT_INFO(16384, "bad", "bad")};
  static const zyl_log_subject_info_list list = {rows, 1};
  // EXPECT_DEATH runs the call in a child process, so the abort does not end the test run, and
  // matches the text against its stderr.
  EXPECT_DEATH(zyl_register_log_subject_info_list(&list), "Bad log subject slot index 0x0000000000000010\n");
}

TEST(Logging, StandardLineCases) {
  const std::string whole = FormatLine(200, ZYL_LL_INFO, "zyl-c-common", "value %d of %s", 7, "seven");
  EXPECT_TRUE(std::regex_match(whole, std::regex(std::string(kLinePattern) + "\\[zyl-c-common\\] - value 7 of seven\n")))
      << whole;
  const std::string no_subject = FormatLine(200, ZYL_LL_INFO, nullptr, "bare");
  // The thread part's trailing blank is followed directly by " - ".
  EXPECT_TRUE(std::regex_match(no_subject, std::regex(std::string(kLinePattern) + " - bare\n"))) << no_subject;
  // The parts before the message take 47 characters: 7 for the level, 23 for the date, 11 for the
  // thread, 3 for [s] and 3 for the dash. That leaves 22 of the 500 letters plus the newline to
  // make 70.
  const std::string cut = FormatLine(70, ZYL_LL_INFO, "s", "%s", std::string(500, 'm').c_str());
  EXPECT_EQ(70u, cut.size());
  EXPECT_EQ('\n', cut.back());
  EXPECT_EQ('m', cut[cut.size() - 2]);
  // No room at all is an error and not an empty line.
  EXPECT_EQ("<error>", FormatLine(0, ZYL_LL_INFO, nullptr, "x"));
  EXPECT_EQ("<error>", FormatLine(100, static_cast<zyl_log_level>(9), nullptr, "x"));
  // A position of 0 means that the line starts with this text.
  EXPECT_EQ(0, FormatLine(100, ZYL_LL_TRACE, nullptr, "x").find("[TRACE] ["));
}

namespace {

zyl_logger MakeStandard(const std::string& path, zyl_log_level level) {
  zyl_logger logger;
  zyl_logger_standard_options options = {level, path.c_str(), nullptr};
  // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
  EXPECT_EQ(0, zyl_logger_init_standard(&logger, zyl_default_allocator(), &options));
  return logger;
}

}  // namespace

TEST(Logging, BackgroundChannelLosesAndMixesNoLine) {
  zyl_common_library_init(zyl_default_allocator());
  const std::string path = plenth_test::MakeTempDir("crtlog") + "/runtime.log";
  // At DEBUG, the TRACE call in each thread must be filtered out, which the last check confirms.
  zyl_logger logger = MakeStandard(path, ZYL_LL_DEBUG);
  zyl_logger_set(&logger);
  const int kThreads = 8;
  const int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        ZYL_LOGF_DEBUG(ZYL_LS_COMMON_GENERAL, "thread %d line %d %s", t, i, "payload-payload-payload");
        ZYL_LOGF_TRACE(ZYL_LS_COMMON_GENERAL, "never written %d", i);
      }
    });
  }
  for (auto& th : threads) th.join();
  // Detached once the threads are done and before the clean-up, so that no log call can reach a
  // logger that is already gone.
  zyl_logger_set(nullptr);
  zyl_logger_clean_up(&logger);  // drains the queue before returning

  const std::string text = ReadFile(path);
  std::istringstream lines(text);
  std::string line;
  std::map<int, int> next_per_thread;
  int count = 0;
  const std::regex shape(
      "\\[DEBUG\\] \\[[^\\]]+\\] \\[[0-9a-f]{8}\\] \\[zyl-c-common\\] - thread (\\d+) line (\\d+) "
      "payload-payload-payload");
  while (std::getline(lines, line)) {
    if (line.find("] [thread] - ") != std::string::npos) {
      continue;  // the writer thread's own start-up lines
    }
    std::smatch m;
    // Two lines mixed together would not match the pattern, so this is the check against torn
    // output.
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    const int t = std::stoi(m[1]);
    const int i = std::stoi(m[2]);
    // Lines from different threads may interleave freely, but those of one thread must count up
    // from 0 without a gap; a missing map entry starts at 0.
    EXPECT_EQ(next_per_thread[t], i) << "thread " << t << " out of order";
    next_per_thread[t] = i + 1;
    ++count;
  }
  // 8 * 500 = 4000 lines, so a loss at the end of a thread's run shows up here.
  EXPECT_EQ(kThreads * kLines, count);
  EXPECT_EQ(std::string::npos, text.find("never written"));
}

TEST(Logging, LevelChangesAndExternalPipeline) {
  const std::string dir = plenth_test::MakeTempDir("crtlog");
  zyl_log_writer writer;
  // The target is either a path or an open FILE: giving both is refused, and so is giving neither.
  zyl_log_writer_file_options both = {"x", stderr};
  EXPECT_EQ(-1, zyl_log_writer_init_file(&writer, zyl_default_allocator(), &both));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  zyl_log_writer_file_options neither = {nullptr, nullptr};
  EXPECT_EQ(-1, zyl_log_writer_init_file(&writer, zyl_default_allocator(), &neither));
  const std::string missing_path = dir + "/no/such/dir/file.log";
  zyl_log_writer_file_options missing = {missing_path.c_str(), nullptr};
  EXPECT_EQ(-1, zyl_log_writer_init_file(&writer, zyl_default_allocator(), &missing));
  EXPECT_EQ(ZYL_ERROR_FILE_INVALID_PATH, zyl_last_error());

  const std::string path = dir + "/fg.log";
  {
    // Written and closed before the writer opens the file, so that its text must survive in front
    // of the log lines.
    FILE* f = fopen(path.c_str(), "w");
    fputs("existing\n", f);
    fclose(f);
  }
  zyl_log_writer_file_options named = {path.c_str(), nullptr};
  ASSERT_EQ(0, zyl_log_writer_init_file(&writer, zyl_default_allocator(), &named));  // appends
  zyl_log_formatter formatter;
  zyl_log_formatter_standard_options fopts = {ZYL_DATE_FORMAT_RFC822};
  ASSERT_EQ(0, zyl_log_formatter_init_default(&formatter, zyl_default_allocator(), &fopts));
  zyl_log_channel channel;
  ASSERT_EQ(0, zyl_log_channel_init_foreground(&channel, zyl_default_allocator(), &writer));
  zyl_logger logger;
  // The logger borrows the three parts, so the test cleans each of them up itself further down.
  ASSERT_EQ(0, zyl_logger_init_from_external(&logger, zyl_default_allocator(), &formatter, &channel, &writer,
                                             ZYL_LL_WARN));
  zyl_logger_set(&logger);
  ZYL_LOGF_INFO(ZYL_LS_COMMON_GENERAL, "hidden");
  ZYL_LOGF_WARN(ZYL_LS_COMMON_GENERAL, "shown %d", 1);
  // Takes effect at once: the INFO call above was dropped and the one below is written.
  ASSERT_EQ(0, zyl_logger_set_log_level(&logger, ZYL_LL_INFO));
  ZYL_LOGF_INFO(7, "shown %d", 2);  // no registered name
  zyl_logger_set(nullptr);
  zyl_logger_clean_up(&logger);  // frees only its own record
  // Goes before the writer, since the channel was built on that writer.
  zyl_log_channel_clean_up(&channel);
  zyl_log_formatter_clean_up(&formatter);
  zyl_log_writer_clean_up(&writer);
  const std::string text = ReadFile(path);
  EXPECT_EQ(0u, text.find("existing\n"));
  EXPECT_EQ(std::string::npos, text.find("hidden"));
  // The subject part is optional, because the name is known only if some earlier test has called
  // zyl_common_library_init.
  EXPECT_TRUE(std::regex_search(text, std::regex("\\[WARN\\] \\[\\w{3}, \\d\\d \\w{3} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT\\] "
                                                 "\\[[0-9a-f]{8}\\] (\\[zyl-c-common\\])? - shown 1\n")))
      << text;
  // Two blanks before the dash: one ends the thread part and one belongs to the dash, with no
  // subject in between.
  EXPECT_TRUE(std::regex_search(text, std::regex("\\[INFO\\] [^\n]*\\[[0-9a-f]{8}\\]  - shown 2\n"))) << text;
}

TEST(Logging, NoAllocationLogger) {
  const std::string dir = plenth_test::MakeTempDir("crtlog");
  zyl_logger logger;
  const std::string bad_path = dir + "/missing/x.log";
  zyl_logger_standard_options bad = {ZYL_LL_INFO, bad_path.c_str(), nullptr};
  EXPECT_EQ(-1, zyl_logger_init_noalloc(&logger, zyl_default_allocator(), &bad));
  EXPECT_EQ(ZYL_ERROR_FILE_INVALID_PATH, zyl_last_error());

  const std::string path = dir + "/noalloc.log";
  {
    // Old text to be wiped: unlike the file writer above, which appends, this logger starts its
    // file afresh.
    FILE* f = fopen(path.c_str(), "w");
    fputs("old contents\n", f);
    fclose(f);
  }
  zyl_logger_standard_options options = {ZYL_LL_INFO, path.c_str(), nullptr};
  ASSERT_EQ(0, zyl_logger_init_noalloc(&logger, zyl_default_allocator(), &options));  // truncates
  // The subject does not matter here: an arbitrary id gets the same level.
  EXPECT_EQ(ZYL_LL_INFO, logger.vtable->get_log_level(&logger, 12345));
  const std::string huge(20000, 'h');
  // A message that has to be cut still counts as success.
  EXPECT_EQ(0, logger.vtable->log(&logger, ZYL_LL_INFO, 0, "%s", huge.c_str()));
  EXPECT_EQ(0, logger.vtable->log(&logger, ZYL_LL_ERROR, 0, "second"));
  ASSERT_EQ(0, zyl_logger_set_log_level(&logger, ZYL_LL_ERROR));
  EXPECT_EQ(ZYL_LL_ERROR, logger.vtable->get_log_level(&logger, 0));
  zyl_logger_clean_up(&logger);
  const std::string text = ReadFile(path);
  EXPECT_EQ(std::string::npos, text.find("old contents"));
  const size_t first_end = text.find('\n');
  // The index counts from 0, so a newline at 8191 is the 8192nd byte.
  EXPECT_EQ(8191u, first_end);  // the 8192-byte line was cut and still ends in a newline
  // The cut line must not disturb the one that follows it.
  EXPECT_NE(std::string::npos, text.find(" - second\n"));

  // A caller's FILE is used and never closed.
  FILE* own = tmpfile();
  zyl_logger_standard_options with_file = {ZYL_LL_INFO, nullptr, own};
  ASSERT_EQ(0, zyl_logger_init_noalloc(&logger, zyl_default_allocator(), &with_file));
  EXPECT_EQ(0, logger.vtable->log(&logger, ZYL_LL_INFO, 0, "to the caller's file"));
  zyl_logger_clean_up(&logger);
  EXPECT_EQ(0, fseek(own, 0, SEEK_SET));  // still open
  fclose(own);
}
