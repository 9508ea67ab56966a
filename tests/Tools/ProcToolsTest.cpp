// Process, file and text tools.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "TestEnv.h"
#include "cpucache.h"
#include "daynum.h"
#include "proc.h"
#include "tstring.h"
#include "ucase.h"
#include "varbig.h"

TEST(ProcToolsTest, DieWritesNameMessageAndErrno)
{
    EXPECT_STREQ("tools_test", getprogname());
    EXPECT_EXIT(
        {
            errno = ENOENT;
            die(":cannot open %s:", "x.txt");
        },
        ::testing::ExitedWithCode(1), "^tools_test:cannot open x.txt: ENOENT\n$");
    EXPECT_EXIT(die("plain %d", 7), ::testing::ExitedWithCode(1), "^plain 7\n$");
}

TEST(ProcToolsTest, EnvironmentFromArgumentsAndFiles)
{
    unsetenv("PLENTH_A");
    unsetenv("plenth_b");
    setenv("PLENTH_KEEP", "old", 1);
    char prog[] = "prog", a[] = "PLENTH_A=1", b[] = "PLENTH_B='two words'", keep[] = "PLENTH_KEEP=new",
         file[] = "file", rest[] = "x=y";
    char* argv[] = {prog, a, b, keep, file, rest, nullptr};
    EXPECT_EQ(3, envargs(argv, ENV_LOWER));
    EXPECT_STREQ("prog", argv[0]);
    EXPECT_STREQ("file", argv[1]);
    EXPECT_STREQ("x=y", argv[2]);
    EXPECT_EQ(nullptr, argv[3]);
    EXPECT_STREQ("two words", getenv("plenth_b"));
    EXPECT_STREQ("1", getenv("plenth_a"));
    EXPECT_STREQ("old", getenv("PLENTH_KEEP"));  // no replace flag
    char only[] = "PLENTH_KEEP=new";
    char* all[] = {prog, only, nullptr};
    EXPECT_EQ(1, envargs(all, ENV_REPLACE));
    EXPECT_EQ(nullptr, all[1]);
    EXPECT_STREQ("new", getenv("PLENTH_KEEP"));

    std::string path = plenth_test::MakeTempDir("env") + "/env.txt";
    std::ofstream(path) << "; comment=1\nPLENTH_F1=alpha  \r\nno equals here\nPLENTH_F2=b=c\n";
    envload(path.c_str(), ENV_REPLACE);
    EXPECT_STREQ("alpha", getenv("PLENTH_F1"));
    EXPECT_STREQ("b=c", getenv("PLENTH_F2"));
    EXPECT_EQ(nullptr, getenv("; comment"));
    // No path, or one that does not open: nothing is set and nothing said.
    testing::internal::CaptureStderr();
    envload(nullptr, 0);
    envload("", 0);
    envload((path + ".missing").c_str(), 0);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_STREQ("alpha", getenv("PLENTH_F1"));
    // A directory opens but cannot be read: reported, and the process goes on
    // (a file that cannot be read is bad input, not a broken invariant).
    std::string dir = plenth_test::MakeTempDir("envdir");
    testing::internal::CaptureStderr();
    envload(dir.c_str(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("fgets failed on \"" + dir + "\": ")) << err;
    EXPECT_STREQ("alpha", getenv("PLENTH_F1"));
}

TEST(ProcToolsTest, FilesDirectoriesAndRemoval)
{
    std::string dir = plenth_test::MakeTempDir("tree");
    EXPECT_EQ(1, isdir(dir.c_str()));
    EXPECT_EQ(0, isdir((dir + "/none").c_str()));
    mkdir((dir + "/sub").c_str(), 0755);
    mkdir((dir + "/sub/deeper").c_str(), 0755);
    std::ofstream(dir + "/a.txt") << "a";
    std::ofstream(dir + "/sub/deeper/b.txt") << "b";
    EXPECT_EQ(0, isdir((dir + "/a.txt").c_str()));
    EXPECT_GT(filetime((dir + "/a.txt").c_str(), 'M'), 0);
    EXPECT_GT(filetime((dir + "/a.txt").c_str(), 'a'), 0);
    EXPECT_EQ(-1, filetime((dir + "/a.txt").c_str(), 'x'));
    EXPECT_EQ(0, filetime((dir + "/none").c_str(), 'm'));
    std::vector<std::string> names{"kept"};
    dirents(dir.c_str(), names);
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ((std::vector<std::string>{"kept", "a.txt", "sub"}), names);
    dirents((dir + "/none").c_str(), names);
    EXPECT_EQ(3u, names.size());
    EXPECT_EQ(0, rmpath((dir + "/sub").c_str()));
    EXPECT_EQ(0, isdir((dir + "/sub").c_str()));
    EXPECT_EQ(0, rmpath((dir + "/a.txt").c_str()));
    EXPECT_EQ(-1, rmpath((dir + "/a.txt").c_str()));

    FILE* f = fopenf("w", "%s/%s-%d.txt", dir.c_str(), "made", 3);
    ASSERT_NE(nullptr, f);
    fputs("hi", f);
    fclose(f);
    EXPECT_EQ(0, systemf("test -f '%s/made-3.txt'", dir.c_str()));
    FILE* p = popenf("r", "cat '%s/made-3.txt'", dir.c_str());
    ASSERT_NE(nullptr, p);
    char text[8] = {0};
    EXPECT_EQ(2u, fread(text, 1, sizeof text, p));
    pclose(p);
    EXPECT_STREQ("hi", text);
    errno = 0;
    EXPECT_EQ(nullptr, fopenf("r", "%s/none/x", dir.c_str()));
    EXPECT_EQ(ENOENT, errno);
}

TEST(ProcToolsTest, DayNumbers)
{
    struct Case {
        int year, month, day, number, yday, wday;
    } cases[] = {
        {1970, 0, 1, 25567, 0, 4}, {1900, 0, 1, 0, 0, 1},   {1900, 2, 1, 59, 59, 4},
        {2000, 1, 29, 36583, 59, 2}, {2026, 11, 17, 46371, 350, 4}, {1899, 11, 31, -1, 364, 0},
    };
    for (const Case& c : cases) {
        struct tm t = {};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month;
        t.tm_mday = c.day;
        EXPECT_EQ(c.number, tm2day(&t)) << c.year << "-" << c.month + 1 << "-" << c.day;
        struct tm back = {};
        back.tm_hour = 13;
        day2tm(&back, c.number);
        EXPECT_EQ(c.year - 1900, back.tm_year) << c.number;
        EXPECT_EQ(c.month, back.tm_mon) << c.number;
        EXPECT_EQ(c.day, back.tm_mday) << c.number;
        EXPECT_EQ(c.yday, back.tm_yday) << c.number;
        EXPECT_EQ(c.wday, back.tm_wday) << c.number;
        EXPECT_EQ(13, back.tm_hour);  // time of day left alone
    }
    for (int day = -693595; day <= 800000; day += 997) {
        struct tm t = {};
        day2tm(&t, day);
        ASSERT_EQ(day, tm2day(&t)) << day;
    }
}

TEST(ProcToolsTest, VariableLengthIntegers)
{
    struct Case {
        uint64_t value;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {0, {0x00}}, {1, {0x01}}, {2, {0x05}}, {127, {0xFF}}, {128, {0x02, 0x01}},
        {300, {0x04, 0x59}},
        {1ull << 63, {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}},
    };
    for (const Case& c : cases) {
        unsigned char buffer[10];
        unsigned char* end = varbig_save(buffer, c.value);
        EXPECT_EQ(c.bytes, std::vector<unsigned char>(buffer, end)) << c.value;
        uint64_t back = 0;
        EXPECT_EQ(buffer + c.bytes.size(), varbig_load(buffer, &back));
        EXPECT_EQ(c.value, back);
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        uint64_t v = random() >> (random() % 64);
        unsigned char buffer[10];
        unsigned char* end = varbig_save(buffer, v);
        uint64_t back = 0;
        ASSERT_EQ(end, varbig_load(buffer, &back));
        ASSERT_EQ(v, back);
    }
}

TEST(ProcToolsTest, SplitTokens)
{
    std::vector<std::string> parts{"kept"};
    Split("  ab c", parts, " ");
    EXPECT_EQ((std::vector<std::string>{"kept", "ab", "c"}), parts);
    parts.clear();
    Split(",a,,b;c;", parts, ",;");
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), parts);
    parts.clear();
    Split("", parts, " ");
    EXPECT_TRUE(parts.empty());
}

TEST(ProcToolsTest, CaseMappingInPlace)
{
    struct Case {
        const char* text;
        const char* lower;
        const char* upper;
    } cases[] = {
        {"Hello, World 1!", "hello, world 1!", "HELLO, WORLD 1!"},
        {"\xC3\x84\xC3\xB6\xC3\x9F\xC5\x81\xC5\x82", "\xC3\xA4\xC3\xB6\xC3\x9F\xC5\x82\xC5\x82",
         "\xC3\x84\xC3\x96\xC3\x9F\xC5\x81\xC5\x81"},                    // ÄößŁł; ß stays
        {"\xCE\xA3\xCE\xB1\xD0\x96\xD0\xB6", "\xCF\x83\xCE\xB1\xD0\xB6\xD0\xB6",
         "\xCE\xA3\xCE\x91\xD0\x96\xD0\x96"},                            // ΣαЖж
        {"\xE1\x82\xA0\xE1\x83\x90", "\xE1\x83\x90\xE1\x83\x90", "\xE1\x82\xA0\xE1\x82\xA0"},  // Georgian
        {"\xF0\x9E\xA4\xA2", "\xF0\x9E\xA4\xA2", "\xF0\x9E\xA4\x80"},      // Adlam: capitals only
        {"\xC4\xB0i", "\xC4\xB0i", "\xC4\xB0I"},  // İ lowers to a shorter text: unchanged
        {"\xFF\xC3(a", "\xFF\xC3(a", "\xFF\xC3(A"},  // invalid bytes pass through
    };
    for (const Case& c : cases) {
        std::string lower(c.text), upper(c.text);
        EXPECT_EQ(&lower[0], utolowers(&lower[0]));
        utouppers(&upper[0]);
        EXPECT_EQ(c.lower, lower) << c.text;
        EXPECT_EQ(c.upper, upper) << c.text;
    }
    EXPECT_EQ(nullptr, utolowers(nullptr));
    EXPECT_EQ(nullptr, utouppers(nullptr));
}

// The level-2 cache size is the number getconf prints for it; a machine that
// cannot tell ("undefined", or a negative number) gives -1.
TEST(ProcToolsTest, CacheSizeIsWhatGetconfPrints)
{
    FILE* pipe = popen("getconf LEVEL2_CACHE_SIZE 2>/dev/null", "r");
    ASSERT_NE(nullptr, pipe);
    char line[64] = {0};
    const bool read = fgets(line, sizeof line, pipe) != nullptr;
    const int status = pclose(pipe);
    if (!read || status != 0)
        GTEST_SKIP() << "getconf cannot be run here";
    char* end = nullptr;
    const long long printed = std::strtoll(line, &end, 10);
    const bool number = end != line;
    const long long expected = number && printed >= 0 && printed <= INT32_MAX ? printed : -1;
    EXPECT_EQ(expected, GetL2CacheSize()) << line;
}
