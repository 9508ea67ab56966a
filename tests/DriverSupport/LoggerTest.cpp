// The driver's loggers, observed as files and sizes on disk: connection
// logging keys, rotation limits, the prefix, the namespace filter, and whole
// lines while another thread switches the file logger.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "DSLogger.h"
#include "DSLoggerFactory.h"
#include "ErrorException.h"
#include "Platform.h"
#include "TalvikSettingReader.h"
#include "TestEnv.h"

using Talvik::DSI::DSIConnSettingRequestMap;
using Talvik::DriverSupport::DSLogger;
using Talvik::DriverSupport::DSLoggerFactory;
using Talvik::Support::LogLevel;
using Talvik::Support::Platform;
using Talvik::Support::TalvikSettingReader;
using Talvik::Support::Variant;
using Talvik::Support::talvik_wstring;

namespace {

const char* const NS = "Talvik::Test";

// Sorted, because readdir promises no order and the tests compare whole lists. A folder that can't
// be opened gives an empty list, the same as an empty folder.
std::vector<std::string> Files(const std::string& in_dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(in_dir.c_str())) {
        while (dirent* e = readdir(d)) {
            // Skips "." and ".." and anything else that begins with two dots; other hidden files
            // are listed, so an unexpected one makes a comparison fail.
            if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.'))
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A missing file gives -1, which keeps it apart from an empty one at 0. Callers that accept both
// raise the result to 0 with std::max.
long long Size(const std::string& in_path)
{
    struct stat st;
    return 0 == stat(in_path.c_str(), &st) ? static_cast<long long>(st.st_size) : -1;
}

std::vector<std::string> Lines(const std::string& in_path)
{
    std::vector<std::string> lines;
    std::ifstream in(in_path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Builds a connection's settings from literal pairs. The text is copied into a std::string here,
// so a caller's pointer need only last for the call; if a key is repeated, the later value wins.
DSIConnSettingRequestMap Settings(std::initializer_list<std::pair<const char*, const char*>> in_pairs)
{
    DSIConnSettingRequestMap map;
    for (const auto& kv : in_pairs)
        map[talvik_wstring(kv.first)] = Variant(std::string(kv.second));
    return map;
}

// 100 bytes of text per line, so sizes are easy to reason about.
void Write(DSLogger& io_logger, int in_lines)
{
    // The 100 characters go in as an argument and the logger puts its own fields before them, so n
    // lines always take more than 100 * n bytes.
    for (int i = 0; i < in_lines; ++i)
        io_logger.LogInfo(NS, "C", "F", "%s", std::string(100, 'x').c_str());
}

// Gives a test its own folder and a known driver-wide configuration. Those settings belong to the
// process and not to a logger, so TearDown clears them for the next test. Loggers are locals of
// the test bodies and are therefore gone before the platform is taken down.
class DSLoggerFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::InitializePlatform(false);
        m_dir = plenth_test::MakeTempDir("dslog");
        m_driverWide = m_dir + "/wide";
        mkdir(m_driverWide.c_str(), 0755);
        // The driver-wide level and path are what a logger falls back on when its connection gives
        // no LogLevel. Pointing them at a separate folder shows in which place a line was written.
        TalvikSettingReader::SetLogLevel("4");
        TalvikSettingReader::SetLogPath(m_driverWide);
        TalvikSettingReader::SetLogNamespace("");
        TalvikSettingReader::SetUseLogPrefix(false);
    }
    void TearDown() override
    {
        TalvikSettingReader::SetLogLevel("");
        TalvikSettingReader::SetLogPath("");
        TalvikSettingReader::SetUseLogPrefix(false);
        Platform::UninitializePlatform();
    }
    // Creates the folder before a logger is pointed at it. A test that lists its files needs a
    // name not used before in that test, or it would count older files too.
    std::string Sub(const std::string& in_name)
    {
        const std::string dir = m_dir + "/" + in_name;
        mkdir(dir.c_str(), 0755);
        return dir;
    }
    std::string m_dir;
    std::string m_driverWide;
};

TEST_F(DSLoggerFiles, DriverWideConfigurationUntilLogLevelIsGiven)
{
    DSLogger logger(talvik_wstring("conn.log"));
    const std::string other = Sub("other");
    // Without LogLevel the other connection keys are ignored as well. Had the 1K limit applied, 30
    // lines of over 100 bytes would have been split; instead they make one file of more than 3000
    // bytes in the driver-wide folder.
    logger.UpdateLoggingConfigs(Settings({{"LogPath", other.c_str()}, {"LogFileSize", "1K"}}));
    Write(logger, 30);
    EXPECT_EQ(std::vector<std::string>{"conn.log"}, Files(m_driverWide));
    EXPECT_TRUE(Files(other).empty());
    EXPECT_GT(Size(m_driverWide + "/conn.log"), 3000);
}

TEST_F(DSLoggerFiles, LogPathWithAndWithoutSlash)
{
    for (const std::string& suffix : {std::string(""), std::string("/")}) {
        // The suffix length, 0 or 1, names the folders p0 and p1, so the second pass can't find
        // the first one's file.
        const std::string dir = Sub("p" + std::to_string(suffix.size()));
        DSLogger logger(talvik_wstring("conn.log"));
        // The keys are spelled in other cases than elsewhere to show that case doesn't matter, and
        // the level is given by name instead of number. The temporary path lives until the end of
        // the whole statement, which is long enough for Settings to copy it.
        logger.UpdateLoggingConfigs(Settings({{"loglevel", "LOG_DEBUG"}, {"LOGPATH", (dir + suffix).c_str()}}));
        EXPECT_EQ(Talvik::Support::LOG_DEBUG, logger.GetLogLevel());
        Write(logger, 1);
        EXPECT_EQ(std::vector<std::string>{"conn.log"}, Files(dir)) << suffix;
    }
}

TEST_F(DSLoggerFiles, OnlyLogLevelLogsToTheWorkingDirectoryWithDefaults)
{
    const std::string dir = Sub("cwd");
    char saved[4096];
    ASSERT_TRUE(getcwd(saved, sizeof(saved)));
    // With no LogPath the file goes to the working directory, which belongs to the whole process.
    // It is restored before the result is checked, after the logger in the inner block has been
    // destroyed.
    ASSERT_EQ(0, chdir(dir.c_str()));
    TalvikSettingReader::SetUseLogPrefix(true);  // the connection's keys decide, not this
    {
        DSLogger logger(talvik_wstring("conn.log"));
        logger.UpdateLoggingConfigs(Settings({{"LogLevel", "4"}}));
        Write(logger, 200);  // 20 KB: far below the default 20 MB, one file
    }
    ASSERT_EQ(0, chdir(saved));
    EXPECT_EQ(std::vector<std::string>{"conn.log"}, Files(dir));
}

TEST_F(DSLoggerFiles, FileSizeTexts)
{
    // Small limits rotate after about that many bytes; unusable texts take
    // the 20 MB default, so 20 KB of lines stay in one file.
    const struct {
        const char* size;
        bool rotates;
    } cases[] = {{"1K", true},    {"2 kb", true},  {"10 MB", false}, {"1.5G", false},
                 {"3.5G", false}, {"MB", false},   {"-5", false},    {"abc", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string dir = Sub("s" + std::to_string(n++));
        DSLogger logger(talvik_wstring("conn.log"));
        logger.UpdateLoggingConfigs(Settings({{"LogLevel", "4"}, {"LogPath", dir.c_str()}, {"LogFileSize", c.size}}));
        Write(logger, 200);
        const std::vector<std::string> files = Files(dir);
        if (c.rotates) {
            EXPECT_GT(files.size(), 1u);
            // Reached by the two rotating cases alone, so the first character is enough: "1K"
            // gives 1024 and "2 kb" gives 2048. The extra 200 bytes leave room for one line to run
            // past the limit.
            const long long limit = c.size[0] == '1' ? 1024 : 2048;
            for (const std::string& f : files)
                EXPECT_LE(Size(dir + "/" + f), limit + 200) << f;
        } else {
            // 200 lines stay below both 10 MB and the default, so this shows that nothing rotated
            // and not which of the limits was chosen.
            EXPECT_EQ(std::vector<std::string>{"conn.log"}, files);
            EXPECT_GT(Size(dir + "/conn.log"), 20000);
        }
    }
}

TEST_F(DSLoggerFiles, FileCountTexts)
{
    // 0, unreadable or empty counts keep the default 50, so more than 7 stay.
    const struct {
        const char* count;
        bool limited;
    } cases[] = {{"7", true}, {"0", false}, {"x", false}, {"", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string dir = Sub("c" + std::to_string(n++));
        DSLogger logger(talvik_wstring("conn.log"));
        logger.UpdateLoggingConfigs(Settings(
            {{"LogLevel", "4"}, {"LogPath", dir.c_str()}, {"LogFileSize", "1K"}, {"LogFileCount", c.count}}));
        Write(logger, 100);  // about 15 files' worth of 1 KB
        // The limit counts the file being written as well, so exactly 7 remain. Otherwise the
        // roughly 15 files are under the default of 50 and none is removed; asking for more than
        // 10 allows for the varying length of a line.
        if (c.limited)
            EXPECT_EQ(7u, Files(dir).size());
        else
            EXPECT_GT(Files(dir).size(), 10u);
    }
}

TEST_F(DSLoggerFiles, UseLogPrefixKeptAndCleared)
{
    const std::string dir = Sub("prefix");
    // The expected prefix is the user name and the process ID, each followed by an underscore.
    const std::string prefix = Platform::s_platform->GetCurrentUserName().GetAsAnsiString(Talvik::Support::ENC_UTF_8) +
                               "_" + std::to_string(getpid()) + "_";
    DSLogger logger(talvik_wstring("conn.log"));
    // Applying the same settings twice must go on with the same file: the second line joins the
    // first, giving one file with two lines.
    for (int i = 0; i < 2; ++i) {
        logger.UpdateLoggingConfigs(Settings({{"LogLevel", "4"}, {"LogPath", dir.c_str()}, {"UseLogPrefix", "1"}}));
        Write(logger, 1);
    }
    EXPECT_EQ(std::vector<std::string>{prefix + "conn.log"}, Files(dir));
    // The product lines are debug lines: not written at level 4.
    EXPECT_EQ(2u, Lines(dir + "/" + prefix + "conn.log").size());
    // Leaving UseLogPrefix out turns it off again; it isn't carried over from the previous update.
    // The new file appears beside the old one, which stays.
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "4"}, {"LogPath", dir.c_str()}}));
    Write(logger, 1);
    EXPECT_EQ((std::vector<std::string>{"conn.log", prefix + "conn.log"}), Files(dir));
}

TEST_F(DSLoggerFiles, NothingIsWrittenWhenOffOrFiltered)
{
    const std::string dir = Sub("off");
    DSLogger logger(talvik_wstring("conn.log"));
    // A level that can't be read switches this logger off. It doesn't fall back to the driver-wide
    // level 4, because the key was given.
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "verbose"}, {"LogPath", dir.c_str()}}));
    EXPECT_EQ(Talvik::Support::LOG_OFF, logger.GetLogLevel());
    Write(logger, 5);
    // Either no file or an empty one is accepted, so -1 is raised to 0.
    EXPECT_EQ(0, std::max(0LL, Size(dir + "/conn.log")));

    const std::string filtered = Sub("filtered");
    // The filter is cleared again before anything is logged, yet the checks below still see it
    // applied: the logger keeps the filter it took while being set up.
    TalvikSettingReader::SetLogNamespace("Talvik::Test");
    DSLogger narrow(talvik_wstring("conn.log"));
    narrow.UpdateLoggingConfigs(Settings({{"LogLevel", "9"}, {"LogPath", filtered.c_str()}}));
    TalvikSettingReader::SetLogNamespace("");
    // A number above the highest level is held to that level.
    EXPECT_EQ(Talvik::Support::LOG_TRACE, narrow.GetLogLevel());
    // At this level the logger may already have written lines of its own, or there may be no file
    // yet, so the checks compare with this size and not with zero.
    const long long before = Size(filtered + "/conn.log");
    narrow.LogInfo("Other::Space", "C", "F", "dropped");
    // The message has no format directives, so the empty argument list isn't read. A message whose
    // own level is LOG_OFF is dropped even at the most detailed setting.
    va_list none{};
    narrow.LogLine(Talvik::Support::LOG_OFF, NS, "C", "F", "dropped", none);
    EXPECT_EQ(before, Size(filtered + "/conn.log"));
    // The filter matches by beginning, so a namespace nested in the chosen one is logged.
    narrow.LogInfo("Talvik::Test::Inner", "C", "F", "kept");
    EXPECT_GT(Size(filtered + "/conn.log"), std::max(0LL, before));
}

// Eight threads log while another keeps switching the file logger between
// two folders: every line on disk is whole and none is lost.
// By hand under ThreadSanitizer (see tests/DSI/CMakeLists.txt for the build):
//   build/tsan/tests/DriverSupport/driversupport_test --gtest_filter='*WholeLines*'
TEST_F(DSLoggerFiles, WholeLinesWhileSwitching)
{
    const std::string a = Sub("a");
    const std::string b = Sub("b");
    DSLogger logger(talvik_wstring("conn.log"));
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "4"}, {"LogPath", a.c_str()}}));
    const int threads = 8;
    const int perThread = 300;
    std::atomic<bool> done{false};
    std::thread switcher([&] {
        // Starts with b because the logger already writes to a, so the first pass is a real
        // switch. It runs until the writers are done, which keeps the switching going under all
        // their lines.
        for (int i = 0; !done.load(); ++i)
            logger.UpdateLoggingConfigs(Settings({{"LogLevel", "4"}, {"LogPath", (i % 2 ? a : b).c_str()}}));
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run; the logger is shared by reference.
        writers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                logger.LogInfo(NS, "Writer", "Run", "thread %d line %d end", t, i);
        });
    }
    for (std::thread& w : writers)
        w.join();
    // Set after the writers are joined, so the switcher can't stop early; it is then joined before
    // the files are read.
    done = true;
    switcher.join();

    // Month, day, time to the millisecond, a five-character field, a number, then the source and
    // the message after ": ". The logger is still open when the files are read, so the lines must
    // already have reached them.
    const std::regex whole(R"(^\w{3} \d\d \d\d:\d\d:\d\d\.\d{3} .{5} \d+ .*: .*$)");
    const std::regex ours(R"(thread \d+ line \d+ end$)");
    int count = 0;
    for (const std::string& dir : {a, b}) {
        for (const std::string& f : Files(dir)) {
            for (const std::string& line : Lines(dir + "/" + f)) {
                EXPECT_TRUE(std::regex_match(line, whole)) << line;
                // Two messages run together on one line could still match the general shape, but
                // they would count once here and leave the total below 8 * 300 = 2400. Other lines
                // are checked for shape and not counted.
                if (std::regex_search(line, ours))
                    ++count;
            }
        }
    }
    EXPECT_EQ(threads * perThread, count);
}

TEST(DSLoggerFactoryTest, CreatesLoggersAndNeedsADriverForMessages)
{
    std::unique_ptr<Talvik::Support::ILogger> logger(DSLoggerFactory::CreateLogger(talvik_wstring("f.log")));
    EXPECT_NE(nullptr, dynamic_cast<DSLogger*>(logger.get()));
    // Checks no result; the call just has to work with a logger from the factory. The cast gives
    // the type the call needs, and the unique_ptr keeps ownership.
    DSLoggerFactory::SetActivityId(talvik_wstring("id"), dynamic_cast<DSLogger*>(logger.get()));
    const Talvik::Support::ErrorException e(Talvik::Support::DIAG_GENERAL_ERROR, 110, talvik_wstring("DSSslErrorMessage"));
    // No driver exists here to supply message texts, so the result is a null string and not an
    // exception.
    EXPECT_TRUE(DSLoggerFactory::GetErrorMessageEnUS(e).IsNull());
}

}  // namespace
