/*
 * Runs a FileHandler against real files and compares what is left on disk with exact names and
 * contents. Most tests make a temporary directory, write numbered lines through Line or
 * WriteLines, and read the whole directory back with Files, so a stray or missing file fails as
 * surely as a wrong text. The reading happens mostly while the handler is still open, so a line
 * has to be in the file by the time the write call returns. The count given to the handler
 * includes the live file, and a higher number in a name means older content. The last two tests
 * cover only the parsing of size and count texts.
 */
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FileHandler.h"
#include "FileTestUtil.h"
#include "TestEnv.h"

using namespace Talvik::Support;
using namespace filetest;

namespace {

// Turns a variadic call into the va_list that WriteFormattedLine takes. Errors thrown by the
// handler pass through unchanged, which the tests using CatchError depend on.
bool Line(FileHandler& in_handler, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    bool result = false;
    try {
        result = in_handler.WriteFormattedLine(in_format, args, true);
    } catch (...) {
        // A va_list has to be ended in the function that started it, on the throwing path too,
        // hence the catch and rethrow.
        va_end(args);
        throw;
    }
    va_end(args);
    return result;
}

// Every file of a directory with its content.
std::map<std::string, std::string> Files(const std::string& in_dir)
{
    std::map<std::string, std::string> files;
    DIR* dir = opendir(in_dir.c_str());
    // A directory that cannot be opened gives an empty map, which then fails the comparison in the
    // calling test.
    if (!dir)
        return files;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::ifstream in(in_dir + "/" + name, std::ios::binary);
        files[name] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    closedir(dir);
    return files;
}

// Replaces any earlier content. The temporary stream is closed at the end of the statement, so the
// bytes are in the file before a handler opens it.
void Put(const std::string& in_path, const std::string& in_text)
{
    std::ofstream(in_path, std::ios::binary) << in_text;
}

// One rotation per line: with a limit of 1 byte every line reaches it.
void WriteLines(FileHandler& in_handler, int in_first, int in_count)
{
    // The number in each line shows later which write ended up in which file. ASSERT_TRUE returns
    // from this helper only, so the calling test goes on after a failure.
    for (int i = in_first; i < in_first + in_count; ++i)
        ASSERT_TRUE(Line(in_handler, "line %d", i));
}

}  // namespace

TEST(FileHandler, CountOneTruncatesTheLiveFile)
{
    const std::string dir = plenth_test::MakeTempDir("fh-count1");
    FileHandler h(W(dir + "/driver.log"), 1, 1);
    // With a count of 1 there is no numbered file to move lines into, so each of the five
    // rotations just empties the live file.
    WriteLines(h, 1, 5);
    EXPECT_EQ((std::map<std::string, std::string>{{"driver.log", ""}}), Files(dir));
    EXPECT_TRUE(h.CanWrite());
}

TEST(FileHandler, CountTwoKeepsOneNumberedFile)
{
    const std::string dir = plenth_test::MakeTempDir("fh-count2");
    FileHandler h(W(dir + "/driver.log"), 1, 2);
    WriteLines(h, 1, 1);
    EXPECT_EQ((std::map<std::string, std::string>{{"driver.log", ""}, {"driver.1.log", "line 1\n"}}),
              Files(dir));
    WriteLines(h, 2, 3);
    EXPECT_EQ((std::map<std::string, std::string>{{"driver.log", ""}, {"driver.1.log", "line 4\n"}}),
              Files(dir));
}

TEST(FileHandler, CountFiftyAfterManyRotations)
{
    const std::string dir = plenth_test::MakeTempDir("fh-count50");
    FileHandler h(W(dir + "/driver.log"), 1, 50);
    WriteLines(h, 1, 2);
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"driver.log", ""}, {"driver.1.log", "line 2\n"}, {"driver.2.log", "line 1\n"}}),
              Files(dir));
    WriteLines(h, 3, 58);  // 60 rotations in all
    std::map<std::string, std::string> expected{{"driver.log", ""}};
    for (int k = 1; k <= 49; ++k)
        expected["driver." + std::to_string(k) + ".log"] = "line " + std::to_string(61 - k) + "\n";
    EXPECT_EQ(expected, Files(dir));
}

TEST(FileHandler, SizeLimitRotatesAfterTheWholeLine)
{
    const std::string dir = plenth_test::MakeTempDir("fh-size");
    // The limit is checked after a line is written, so a file may grow past it but a line is never
    // divided. 11 bytes stay below 20; the next 16 make 27, and both lines move to drv.1.log
    // together.
    FileHandler h(W(dir + "/drv.log"), 20, 5);
    ASSERT_TRUE(Line(h, "%s", "0123456789"));      // 11 bytes
    ASSERT_TRUE(Line(h, "%s", "abcdefghijklmno"));  // 27 bytes: rotates
    ASSERT_TRUE(Line(h, "%s", "tail"));
    EXPECT_EQ((std::map<std::string, std::string>{{"drv.log", "tail\n"},
                                                  {"drv.1.log", "0123456789\nabcdefghijklmno\n"}}),
              Files(dir));
}

TEST(FileHandler, SizeZeroNeverRotates)
{
    const std::string dir = plenth_test::MakeTempDir("fh-size0");
    FileHandler h(W(dir + "/drv.log"), 0, 5);
    // Four digits and a newline make 5 bytes, so 100 lines give the 500 bytes expected below.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(Line(h, "%04d", i));
    std::map<std::string, std::string> files = Files(dir);
    // The count is taken before the lookup, because operator[] adds an empty entry for a missing
    // name and would change it.
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(500u, files["drv.log"].size());
}

TEST(FileHandler, AppendsToAnExistingLiveFile)
{
    const std::string dir = plenth_test::MakeTempDir("fh-append");
    Put(dir + "/drv.log", "earlier\n");
    FileHandler h(W(dir + "/drv.log"), 0, 5);
    ASSERT_TRUE(Line(h, "now"));
    EXPECT_EQ("earlier\nnow\n", Files(dir)["drv.log"]);
}

// A restart continues the numbering of the files an earlier run left, for
// names with an extension, without one, and with the last dot at index 1
// (the last two are found too, so the first rotation loses none of them).
TEST(FileHandler, RestartKeepsEarlierFiles)
{
    struct Case { const char* live; const char* numbered; };  // numbered: printf pattern
    const Case cases[] = {
        {"driver.log", "driver.%d.log"},
        {"driver", "driver.%d"},
        {"x.log", "x.log.%d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.live);
        // The final comparison covers the whole directory, so each case needs an empty one of its
        // own.
        const std::string dir = plenth_test::MakeTempDir("fh-restart");
        auto numbered = [&](int k) {
            char name[64];
            snprintf(name, sizeof(name), c.numbered, k);
            return std::string(name);
        };
        std::map<std::string, std::string> expected;
        Put(dir + "/" + c.live, "live\n");
        // The files are set up as an earlier run would leave them, and one rotation has to move
        // each up by one: "old 3" goes from number 3 to number 4.
        for (int k = 1; k <= 3; ++k) {
            Put(dir + "/" + numbered(k), "old " + std::to_string(k) + "\n");
            expected[numbered(k + 1)] = "old " + std::to_string(k) + "\n";
        }
        FileHandler h(W(dir + "/" + c.live), 1, 50);
        WriteLines(h, 1, 1);
        expected[c.live] = "";
        expected[numbered(1)] = "live\nline 1\n";
        EXPECT_EQ(expected, Files(dir));
    }
}

TEST(FileHandler, NumbersAboveTheCountStayUntouched)
{
    const std::string dir = plenth_test::MakeTempDir("fh-capped");
    for (int k = 1; k <= 5; ++k)
        Put(dir + "/drv." + std::to_string(k) + ".log", "old " + std::to_string(k) + "\n");
    // A count of 3 covers the live file and numbers 1 and 2. The two rotations push "old 1" and
    // "old 2" out, while numbers 3 to 5 are outside the range and are neither shifted nor deleted.
    FileHandler h(W(dir + "/drv.log"), 1, 3);
    WriteLines(h, 1, 2);
    EXPECT_EQ((std::map<std::string, std::string>{{"drv.log", ""},
                                                  {"drv.1.log", "line 2\n"},
                                                  {"drv.2.log", "line 1\n"},
                                                  {"drv.3.log", "old 3\n"},
                                                  {"drv.4.log", "old 4\n"},
                                                  {"drv.5.log", "old 5\n"}}),
              Files(dir));
}

TEST(FileHandler, GapsAndForeignNames)
{
    const std::string dir = plenth_test::MakeTempDir("fh-gap");
    // Numbers 1 to 4 are absent, so the scan must not stop at the first gap. The file moves from 5
    // to 6 and the gap stays open.
    Put(dir + "/drv.5.log", "five\n");
    // None of these may be taken for a rotated drv.log: not a number, a negative one, one too
    // large for 32 bits, another base name, another extension.
    for (const char* foreign : {"drv.x.log", "drv.-1.log", "drv.99999999999.log", "other.3.log", "drv.2.txt"})
        Put(dir + "/" + foreign, "foreign\n");
    FileHandler h(W(dir + "/drv.log"), 1, 50);
    WriteLines(h, 1, 1);
    std::map<std::string, std::string> files = Files(dir);
    EXPECT_EQ("five\n", files["drv.6.log"]);
    EXPECT_EQ("line 1\n", files["drv.1.log"]);
    EXPECT_EQ(0u, files.count("drv.5.log"));
    for (const char* foreign : {"drv.x.log", "drv.-1.log", "drv.99999999999.log", "other.3.log", "drv.2.txt"})
        EXPECT_EQ("foreign\n", files[foreign]) << foreign;
    // The live file, numbers 1 and 6, and the five foreign files make 8.
    EXPECT_EQ(8u, files.size());
}

TEST(FileHandler, NewPathScansItsOwnDirectory)
{
    const std::string first = plenth_test::MakeTempDir("fh-path1");
    const std::string second = plenth_test::MakeTempDir("fh-path2");
    FileHandler h(W(first + "/drv.log"), 1, 50);
    WriteLines(h, 1, 2);
    for (int k = 1; k <= 4; ++k)
        Put(second + "/drv." + std::to_string(k) + ".log", "old " + std::to_string(k) + "\n");
    // The handler has counted two numbered files in the first directory. That count must not carry
    // over, since the second directory holds four and all of them have to move up.
    h.SetFilepath(W(second + "/drv.log"));
    WriteLines(h, 3, 1);
    std::map<std::string, std::string> files = Files(second);
    EXPECT_EQ("line 3\n", files["drv.1.log"]);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ("old " + std::to_string(k) + "\n", files["drv." + std::to_string(k + 1) + ".log"]);
    // Numbers 1 to 5 and the live file. The first directory keeps its three files: the live one
    // and two rotated ones.
    EXPECT_EQ(6u, files.size());
    EXPECT_EQ(3u, Files(first).size());
}

TEST(FileHandler, OpenFailuresAndLostState)
{
    const std::string dir = plenth_test::MakeTempDir("fh-fail");
    // A regular file stands where the log's folder should be, so the open fails. The constructor
    // does not throw for this; it shows in CanWrite and in the first write.
    Put(dir + "/blocker", "x");
    FileHandler h(W(dir + "/blocker/d.log"), 0, 5);
    EXPECT_FALSE(h.CanWrite());
    Caught c = CatchError([&] { Line(h, "x"); });
    EXPECT_TRUE(c.thrown);
    EXPECT_EQ("CannotOpenFile", c.key);
    // Each call tries again.
    ASSERT_EQ(0, unlink((dir + "/blocker").c_str()));
    // With the blocker gone, the folder of that name does not exist either, and nothing in the
    // test creates it. The handler has to make it before it can open the file.
    EXPECT_TRUE(h.CanWrite());
    EXPECT_TRUE(Line(h, "ok"));

    // Unlike a path that cannot be opened, a count of 0 is refused by the constructor itself.
    Caught count = CatchError([&] { FileHandler bad(W(dir + "/z.log"), 0, 0); });
    EXPECT_EQ("InvalidArgument", count.key);
    EXPECT_EQ(2u, count.params.size());
}

// A live file without a directory part cannot be scanned: the first rotation
// raises "GetFileErr" and the handler stays without a file.
TEST(FileHandler, RotationWithoutDirectoryPartLosesTheFile)
{
    const std::string dir = plenth_test::MakeTempDir("fh-nodir");
    char saved[4096];
    // The working directory belongs to the whole process, so it is saved here and restored for the
    // tests that follow. The block in between uses only EXPECT checks, so a failed one still
    // reaches the restoring chdir.
    ASSERT_NE(nullptr, getcwd(saved, sizeof(saved)));
    ASSERT_EQ(0, chdir(dir.c_str()));
    {
        FileHandler h(W("bare.log"), 1, 5);
        Caught c = CatchError([&] { Line(h, "one"); });
        EXPECT_EQ("GetFileErr", c.key);
        EXPECT_EQ((std::vector<std::string>{"bare.log", strerror(ENOENT)}), c.params);
        EXPECT_FALSE(h.CanWrite());
        EXPECT_FALSE(h.IsOpen());
    }
    ASSERT_EQ(0, chdir(saved));
    // The line was written before the rotation failed, so it is kept although the call threw.
    EXPECT_EQ("one\n", Files(dir)["bare.log"]);
}

TEST(FileHandler, FullDeviceRaisesTheSystemsText)
{
    // On Linux this device opens normally but fails each write with ENOSPC. As stdio buffers the
    // text, the failure appears at the flush, which is why the error names fflush.
    FileHandler h(W("/dev/full"), 0, 5);
    EXPECT_TRUE(h.CanWrite());
    Caught c = CatchError([&] { Line(h, "%s", "lost"); });
    ASSERT_TRUE(c.thrown);
    EXPECT_EQ("IOErrorWContext", c.key);
    EXPECT_EQ((std::vector<std::string>{"/dev/full", "fflush", strerror(ENOSPC)}), c.params);
}

// Eight threads writing while the file rotates: every line arrives once, whole.
// Clean under ThreadSanitizer when run by hand (a build configured with
// -DCMAKE_CXX_FLAGS=-fsanitize=thread -DPLENTH_SANITIZE=OFF, then
// files_test --gtest_filter='*EightThreads*').
TEST(FileHandler, EightThreadsLoseNoLineAndSplitNone)
{
    const std::string dir = plenth_test::MakeTempDir("fh-threads");
    const int threads = 8;
    const int perThread = 1500;
    const std::string padding(40, '.');
    {
        // Each line is 54 bytes, so a file rotates at its 76th line with 4104 bytes. 12000 lines
        // need about 158 files, far below the count of 1000, so no line is dropped by rotation
        // itself.
        FileHandler h(W(dir + "/trace.log"), 4096, 1000);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // t is copied because the loop changes it while the threads run. The result of Line is
            // not looked at here; a lost line shows up in the checks on the files.
            workers.emplace_back([&h, t, &padding] {
                for (int i = 0; i < perThread; ++i)
                    Line(h, "T%d %05d %s end", t, i, padding.c_str());
            });
        }
        for (auto& w : workers)
            w.join();
    }
    std::map<std::string, std::string> files = Files(dir);
    EXPECT_GT(files.size(), 10u);
    // Oldest file first: the highest number holds the oldest lines.
    std::vector<std::pair<int, std::string>> ordered;
    // The map sorts names as text, with trace.10.log before trace.2.log, so the number is parsed
    // out. The live file keeps 0 and comes last after the descending sort.
    for (const auto& f : files) {
        int k = 0;
        if (f.first != "trace.log") {
            ASSERT_EQ(1, sscanf(f.first.c_str(), "trace.%d.log", &k)) << f.first;
        }
        ordered.emplace_back(k, f.second);
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Holds the next expected line number for each thread. Threads may interleave freely, but the
    // lines of one thread have to appear in rising order across all files.
    std::vector<int> next(threads, 0);
    size_t total = 0;
    for (const auto& f : ordered) {
        std::istringstream in(f.second);
        std::string line;
        while (std::getline(in, line)) {
            int t = -1, i = -1;
            char pad[64] = {};
            char tail[8] = {};
            // The widths 63 and 7 leave room for the terminating null in pad and tail. A line torn
            // or mixed with another fails here or in one of the next checks.
            ASSERT_EQ(4, sscanf(line.c_str(), "T%d %d %63s %7s", &t, &i, pad, tail)) << line;
            ASSERT_EQ(padding, pad) << line;
            ASSERT_STREQ("end", tail) << line;
            // Has to come before next[t], which t indexes.
            ASSERT_TRUE(t >= 0 && t < threads) << line;
            ASSERT_EQ(next[t], i) << "thread " << t << " out of order or lost";
            ++next[t];
            ++total;
        }
    }
    // The check on next finds gaps inside a thread's sequence; the total also finds lines missing
    // at its end.
    EXPECT_EQ(static_cast<size_t>(threads * perThread), total);
}

TEST(FileHandler, SizeText)
{
    // No input below yields 777 by itself, so this result proves that the default was used.
    const uint32_t def = 777;
    struct Case { const char* text; uint32_t expected; };
    // Units are powers of 1024 in either case, and fractions are cut: 0.1K is 102.4 and gives 102.
    // Values beyond 32 bits are clamped, not refused: 4194303K still fits, 4194304K is exactly
    // 2^32 and becomes 4294967295. "0" is a valid size and turns rotation off.
    const Case cases[] = {
        {"", def}, {"   ", def}, {"B", def}, {"KB", def}, {"M", def}, {"-5", def}, {"abc", def},
        {"NaN", def}, {"12x", def},
        {"100", 100}, {"100b", 100}, {"100 ", 100}, {"1.5K", 1536}, {"0.1K", 102},
        {"20 M", 20971520}, {"20MB", 20971520}, {"20 mb\t", 20971520}, {"3G", 3221225472U},
        {"4G", 4294967295U}, {"3.5G", 4294967295U}, {"4294967295", 4294967295U},
        {"4294967296", 4294967295U}, {"4194303K", 4294966272U}, {"4194304K", 4294967295U},
        {"0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FileHandler::ConvertStringToMaxFileSize(c.text, def)) << '"' << c.text << '"';
}

TEST(FileHandler, CountText)
{
    const uint32_t def = 50;
    struct Case { const char* text; uint32_t expected; };
    // Stricter than the size text: spaces on either side are refused, and a number that is too
    // large gives the default instead of being clamped. Zero gives the default too, as the
    // handler's constructor does not accept it.
    const Case cases[] = {
        {"", def}, {"0", def}, {" 7", def}, {"7 ", def}, {"seven", def}, {"-7", def},
        {"99999999999", def}, {"+7", 7}, {"7", 7}, {"1", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FileHandler::ConvertStringToMaxFileCount(c.text, def)) << '"' << c.text << '"';
}
