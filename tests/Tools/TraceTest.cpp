// The trace, run in forked children so that each case reads "TR4CE" afresh.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <functional>
#include <vector>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "TestEnv.h"
#include "trace.h"
#include "tstring.h"

namespace {

struct ChildResult {
    int exitCode = -1;
    std::string err;
};

std::string ReadFile(const std::string& path)
{
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    fclose(f);
    return out;
}

// Runs body in a child whose standard error goes to a file, with TR4CE set to
// value (unset for null) and the trace not yet configured. The body's return
// value is the child's exit code.
ChildResult RunTraced(const char* value, const std::function<int()>& body)
{
    std::string errPath = plenth_test::MakeTempDir("trace") + "/stderr";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
        if (value)
            setenv("TR4CE", value, 1);
        else
            unsetenv("TR4CE");
        talvik_trace_mode.store(TRACE_MODE_UNREAD);
        int rc = body();
        fflush(nullptr);
        _exit(rc);
    }
    ChildResult r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = ReadFile(errPath);
    // Under user-mode emulation (i386 tests on a kernel that refuses 32-bit programs) the
    // emulator adds its own line when the child dies by a signal; it is not ours to match.
    static const std::regex emulatorNote("qemu: uncaught target signal [^\n]*\n");
    r.err = std::regex_replace(r.err, emulatorNote, "");
    return r;
}

class Trace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The children start from the parent's trace stream, which must not be set.
        if (getenv("TR4CE"))
            GTEST_SKIP() << "TR4CE is set in the test environment";
    }
};

std::string Banner(const std::string& value, pid_t pid)
{
    return "Starting to trace with TR4CE=\"" + value + "\" from PID=" + std::to_string(pid) + "\n";
}

TEST_F(Trace, UnsetMeansOffForGood)
{
    ChildResult r = RunTraced(nullptr, [] {
        talvik_trace(1, "f", "/src/a.cpp", 1, "never");
        if (talvik_trace_mode.load() != 0)
            return 1;
        setenv("TR4CE", "4", 1);  // not read again
        talvik_trace(1, "f", "/src/a.cpp", 1, "still never");
        return talvik_trace_mode.load() == 0 && !talvik_trace_enabled(1) ? 0 : 2;
    });
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("", r.err);
}

TEST_F(Trace, ZeroAndNonNumbersAreOff)
{
    for (const char* value : {"0", "abc", "n3"}) {
        ChildResult r = RunTraced(value, [] {
            talvik_trace(1, "f", "a.cpp", 1, "x");
            return talvik_trace_mode.load() == 0 ? 0 : 1;
        });
        EXPECT_EQ(0, r.exitCode) << value;
        EXPECT_EQ("", r.err) << value;
    }
}

TEST_F(Trace, LevelOnlyWritesBannerAndLevelsUpToIt)
{
    ChildResult r = RunTraced("2", [] {
        talvik_trace(2, "Func", "/src/dir/File.cpp", 42, "warn %d", 7);
        talvik_trace(3, "Func", "/src/dir/File.cpp", 43, "info");
        talvik_trace(4, "Func", "/src/dir/File.cpp", 44, "detail");
        return talvik_trace_enabled(2) && !talvik_trace_enabled(3) ? 0 : 1;
    });
    EXPECT_EQ(0, r.exitCode);
    std::regex expected("_talvik_trace_check:[0-9]+\tStarting to trace with TR4CE=\"2\" from PID=[0-9]+\n"
                        " trace\\.cpp\n"
                        "Func:42\twarn 7 File\\.cpp\n");
    EXPECT_TRUE(std::regex_match(r.err, expected)) << r.err;
}

TEST_F(Trace, NoFileFlagGivesTheBareLine)
{
    ChildResult r = RunTraced("3n", [] {
        talvik_trace(3, "Func", "/src/File.cpp", 9, "hello %s", "world");
        talvik_trace(1, nullptr, nullptr, 10, "anon");
        talvik_trace(1, "`anonymous namespace'::Helper", "x.cpp", 11, "q");
        talvik_trace(1, "Func", "x.cpp", 12, "%s", "");  // empty text: no line end added
        const char* empty = "";
        talvik_trace(1, "Func", "x.cpp", 13, empty, 0);
        return 0;
    });
    EXPECT_EQ("Func:9\thello world\n?:10\tanon\n::Helper:11\tq\nFunc:12\t\nFunc:13\t", r.err);
}

TEST_F(Trace, PidFlagAddsNoTab)
{
    pid_t childPid = 0;
    std::string dir = plenth_test::MakeTempDir("pid");
    ChildResult r = RunTraced("3p", [&] {
        FILE* f = fopen((dir + "/pid").c_str(), "w");
        fprintf(f, "%d", (int)getpid());
        fclose(f);
        talvik_trace(3, "Func", "/a/b/File.cpp", 5, "msg");
        return 0;
    });
    childPid = atoi(ReadFile(dir + "/pid").c_str());
    std::string line = "Func:5\tmsg pid:" + std::to_string(childPid) + " File.cpp\n";
    EXPECT_EQ(Banner("3p", childPid) + " pid:" + std::to_string(childPid) + " trace.cpp\n" + line,
              std::regex_replace(r.err, std::regex("^_talvik_trace_check:[0-9]+\t"), ""));
}

TEST_F(Trace, AllTrailerFieldsToAFile)
{
    std::string path = plenth_test::MakeTempDir("file") + "/x.trc";
    std::string value = "4Tstp:" + path;
    ChildResult r = RunTraced(value.c_str(), [] {
        talvik_trace(4, "Func", "/src/File.cpp", 77, "detail %d", 4);
        talvik_trace(5, "Func", "/src/File.cpp", 78, "too deep");
        return talvik_trace_mode.load() == (4 | TRACE_FLAG_TIME | TRACE_FLAG_SECS | TRACE_FLAG_THREAD |
                                            TRACE_FLAG_PID)
                   ? 0
                   : 1;
    });
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("", r.err);
    const std::string trailer = "\t [0-9]{2}:[0-9]{2}:[0-9]{2} @[0-9]+\\.[0-9]{5} #[0-9A-F]{4} pid:[0-9]+ ";
    std::regex expected("_talvik_trace_check:[0-9]+\tStarting to trace with TR4CE=\"4Tstp:[^\"]+\" from PID=[0-9]+\n" +
                        trailer + "trace\\.cpp\n" + "Func:77\tdetail 4" + trailer + "File\\.cpp\n");
    std::string content = ReadFile(path);
    EXPECT_TRUE(std::regex_match(content, expected)) << content;
}

TEST_F(Trace, LockFlagOnStderrIsCleared)
{
    ChildResult r = RunTraced("3ln", [] {
        talvik_trace(1, "F", "a.cpp", 1, "x");
        return (talvik_trace_mode.load() & TRACE_FLAG_LOCK) ? 1 : 0;
    });
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("F:1\tx\n", r.err);
}

TEST_F(Trace, LockedFileOutputFromThreads)
{
    std::string path = plenth_test::MakeTempDir("locked") + "/l.trc";
    std::string value = "3lfn:" + path;
    ChildResult r = RunTraced(value.c_str(), [] {
        if (!talvik_trace_enabled(1) || !(talvik_trace_mode.load() & TRACE_FLAG_LOCK))
            return 1;
        std::vector<pthread_t> threads(4);
        for (auto& t : threads)
            pthread_create(&t, nullptr, [](void*) -> void* {
                for (int i = 0; i < 50; ++i)
                    talvik_trace(1, "T", "a.cpp", i, "line %d of a thread", i);
                return nullptr;
            }, nullptr);
        for (auto& t : threads)
            pthread_join(t, nullptr);
        return 0;
    });
    EXPECT_EQ(0, r.exitCode);
    std::string content = ReadFile(path);
    std::regex line("T:([0-9]+)\tline \\1 of a thread\t\n");
    auto begin = std::sregex_iterator(content.begin(), content.end(), line);
    EXPECT_EQ(200, std::distance(begin, std::sregex_iterator()));
    EXPECT_EQ(200u, (size_t)std::count(content.begin(), content.end(), '\n'));
}

TEST_F(Trace, UnopenableFileRevertsToStderr)
{
    ChildResult r = RunTraced("1n:/nonexistent/dir/x", [] {
        talvik_trace(1, "F", "a.cpp", 3, "after");
        return 0;
    });
    EXPECT_EQ("Failed to open \"/nonexistent/dir/x\" for TR4CE, reverting to stderr: ENOENT\nF:3\tafter\n",
              r.err);
}

TEST_F(Trace, ErrorNameAfterColonAndErrnoKept)
{
    ChildResult r = RunTraced("3n", [] {
        errno = ENOENT;
        talvik_trace(1, "F", "a.cpp", 1, "open %s: ", "/x");
        if (errno != ENOENT)
            return 1;
        errno = EACCES;
        talvik_trace(1, "F", "a.cpp", 2, "denied:");
        talvik_trace(1, "F", "a.cpp", 3, "plain");
        return errno == EACCES ? 0 : 2;
    });
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("F:1\topen /x: ENOENT\nF:2\tdenied:EACCES\nF:3\tplain\n", r.err);
}

TEST_F(Trace, LongMessageIsWrittenWhole)
{
    ChildResult r = RunTraced("1n", [] {
        std::string big(9000, 'm');
        talvik_trace(1, "F", "a.cpp", 1, "%s|", big.c_str());
        return 0;
    });
    EXPECT_EQ("F:1\t" + std::string(9000, 'm') + "|\n", r.err);
}

TEST_F(Trace, HexDumpRows)
{
    ChildResult r = RunTraced("3n", [] {
        unsigned char bytes[40];
        for (int i = 0; i < 40; ++i)
            bytes[i] = (unsigned char)(0x41 + i);
        bytes[0] = 0;
        talvik_tdump(3, "F", "a.cpp", 5, bytes, 40, "buf");
        talvik_tdump(3, "F", "a.cpp", 6, bytes, 0, "");
        talvik_tdump(4, "F", "a.cpp", 7, bytes, 40, "too deep");
        return 0;
    });
    std::string cells1 = ".BCDEFGHIJKLMNOP QRSTUVWXYZ[\\]^_`";
    std::string hex1;
    for (int i = 0; i < 32; ++i) {
        char pair[5];
        snprintf(pair, sizeof pair, "%s %02X", i == 16 ? " " : "", i == 0 ? 0 : 0x41 + i);
        hex1 += pair;
    }
    std::string cells2 = "abcdefgh" + std::string(8, ' ') + " " + std::string(16, ' ');
    std::string hex2 = " 61 62 63 64 65 66 67 68";
    EXPECT_EQ("F:5\t(buf) [40]\n  " + cells1 + "|" + hex1 + "\n  " + cells2 + "|" + hex2 +
                  "\nF:6\t[0]\n",
              r.err);
}

TEST_F(Trace, StackListings)
{
    ChildResult r = RunTraced("3n", [] {
        talvik_tstack(3, "F", "a.cpp", 8);
        talvik_tstack(4, "F", "a.cpp", 9);
        talvik_stack(stdout);  // plain stream form: not in the trace
        return 0;
    });
    std::regex expected("F:8\tCurrent stack trace:\n(\tat [^\n]+ #[0-9A-F]{4}\n)+");
    EXPECT_TRUE(std::regex_match(r.err, expected)) << r.err;
}

TEST_F(Trace, SigprofTogglesTheTrace)
{
    ChildResult r = RunTraced("3n", [] {
        talvik_trace(1, "F", "a.cpp", 1, "one");
        raise(SIGPROF);
        talvik_trace(1, "F", "a.cpp", 2, "hidden");
        if (talvik_trace_mode.load() != 0)
            return 1;
        raise(SIGPROF);
        talvik_trace(1, "F", "a.cpp", 3, "three");
        return talvik_trace_mode.load() == (3 | TRACE_FLAG_NOFILE) ? 0 : 2;
    });
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("F:1\tone\nF:3\tthree\n", r.err);
}

TEST_F(Trace, NamedProcess)
{
    ChildResult r = RunTraced("3n", [] {
        _talvik_trace_name("worker");
        talvik_trace(1, "F", "a.cpp", 1, "x");
        return 0;
    });
    EXPECT_EQ("F:1\tx\t worker\n", r.err);
    ChildResult tooLong = RunTraced("3n", [] {
        _talvik_trace_name(std::string(99, 'n').c_str());
        return 0;
    });
    EXPECT_EQ(128 + SIGABRT, tooLong.exitCode);
    EXPECT_NE(std::string::npos, tooLong.err.find("failed: srclen <= dstsize\n"));
}

TEST_F(Trace, ToolAssertionGoesToTraceAndStderr)
{
    ChildResult r = RunTraced("1n", [] {
        char d[2];
        bytecopy(d, 2, "abc", 3);
        return 0;
    });
    EXPECT_EQ(128 + SIGABRT, r.exitCode);
    std::regex expected("bytecopy:([0-9]+)\tbytecopy:\\1: failed: srclen <= dstsize\n\n"
                        "bytecopy:\\1: failed: srclen <= dstsize\n");
    EXPECT_TRUE(std::regex_match(r.err, expected)) << r.err;
}

}  // namespace

#include "fmt.h"

namespace {

TEST_F(Trace, VectorRowsOfSixteenInOneWidth)
{
    ChildResult r = RunTraced("3n", [] {
        int32_t values[18];
        for (int i = 0; i < 18; ++i)
            values[i] = i * 60;  // highest bit of 1020 is bit 9: width (27 + 3) / 10 + 1 = 4
        talvik_prvec(3, "a", "b", 0, values, 18);
        int32_t zeros[2] = {0, 0};
        talvik_prvec(3, "a", "b", 0, zeros, 2);
        talvik_prvec(4, "a", "b", 0, values, 18);
        return 0;
    });
    std::string row1 = "\t";
    for (int i = 0; i < 16; ++i) {
        char cell[16];
        snprintf(cell, sizeof cell, " %4d", i * 60);
        row1 += cell;
    }
    EXPECT_EQ(row1 + "\n\t  960 1020\n\t 0 0\n", r.err);
}

}  // namespace
