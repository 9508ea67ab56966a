#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FileTestUtil.h"
#include "TestEnv.h"
#include "TextFile.h"

using namespace Talvik::Support;
using namespace filetest;

namespace {

std::string Write(const std::string& in_dir, const std::string& in_name, const std::string& in_bytes)
{
    const std::string path = in_dir + "/" + in_name;
    std::ofstream(path, std::ios::binary) << in_bytes;
    return path;
}

std::string Slurp(const std::string& in_path)
{
    std::ifstream in(in_path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> AllLines(TextFile& in_file)
{
    std::vector<std::string> lines;
    std::string line;
    while (in_file.ReadLine(line))
        lines.push_back(line);
    EXPECT_TRUE(line.empty());
    return lines;
}

}  // namespace

TEST(TextFile, ReadLine)
{
    const std::string dir = plenth_test::MakeTempDir("tf-read");
    const std::string longLine(10000, 'L');
    struct Case { const char* label; std::string bytes; std::vector<std::string> lines; };
    const Case cases[] = {
        {"last line without newline", "first\nsecond", {"first", "second"}},
        {"empty lines", "\n\nx\n", {"", "", "x"}},
        {"carriage return stays", "dos\r\nunix\n", {"dos\r", "unix"}},
        {"long line whole", longLine + "\nafter\n", {longLine, "after"}},
        {"NUL cuts its chunk only", std::string("ab\0cd\nnext\n", 11), {"ab", "next"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TextFile f(W(Write(dir, "t.txt", c.bytes)), OPENMODE_READONLY, nullptr, true);
        EXPECT_EQ(c.lines, AllLines(f));
        std::string line = "stale";
        EXPECT_FALSE(f.ReadLine(line));
        EXPECT_TRUE(line.empty());
    }
}

TEST(TextFile, ReadLineOnAWriteOnlyStreamThrowsInBothModes)
{
    const std::string dir = plenth_test::MakeTempDir("tf-readerr");
    const std::string path = Write(dir, "t.txt", "abc\n");
    FILE* stream = fopen(path.c_str(), "ab");
    ASSERT_NE(nullptr, stream);
    {
        TextFile f(W(path), stream, nullptr);
        for (IFile::ErrorMode mode : {IFile::ERRORMODE_RETURN_CODE, IFile::ERRORMODE_THROW}) {
            f.SetErrorMode(mode);
            std::string line;
            Caught c = CatchError([&] { f.ReadLine(line); });
            ASSERT_TRUE(c.thrown);
            EXPECT_EQ("IOErrorWContext", c.key);
            EXPECT_EQ((std::vector<std::string>{path, "fgets", strerror(EBADF)}), c.params);
        }
    }
    fclose(stream);
}

TEST(TextFile, Writes)
{
    const std::string dir = plenth_test::MakeTempDir("tf-write");
    const std::string path = dir + "/w.txt";
    {
        TextFile f(W(path), OPENMODE_WRITE_NEW, nullptr, true);
        f.WriteLine();
        f.WriteString("");
        f.WriteString(std::string("narrow"));
        f.WriteLine(W("wide \xC3\xA9"));
        f.WriteLine("counted!", 7);
        f.WriteFormattedString("%d-%s", 42, "x");
        char word[] = "w";
        f.WriteFormattedString("%s", word);  // the variadic form, also where va_list is char*
        f.WriteLine(std::string());
        EXPECT_EQ(-1, f.Extend(1000));
        f.Flush();
        EXPECT_EQ(IFile::ERRORMODE_RETURN_CODE, f.GetErrorMode());
    }
    EXPECT_EQ("\nnarrowwide \xC3\xA9\ncounted\n42-xw\n", Slurp(path));
}

TEST(TextFile, StringWritesThrowInReturnCodeModeToo)
{
    const std::string dir = plenth_test::MakeTempDir("tf-writeerr");
    const std::string path = Write(dir, "r.txt", "x");
    FILE* stream = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, stream);
    {
        TextFile f(W(path), stream, nullptr);
        Caught c = CatchError([&] { f.WriteString("abc"); });
        ASSERT_TRUE(c.thrown);
        EXPECT_EQ("BinaryFileRWError", c.key);
        EXPECT_EQ((std::vector<std::string>{"Write", "3", path, strerror(EBADF)}), c.params);
        EXPECT_EQ(IFile::ERRORMODE_RETURN_CODE, f.GetErrorMode());
    }
    fclose(stream);
}

// A failing formatted write names the file and the error with quotes,
// backslashes, line feeds and carriage returns escaped.
TEST(TextFile, FormattedWriteFailureIsEscaped)
{
    const std::string dir = plenth_test::MakeTempDir("tf-vfprintf");
    const std::string path = Write(dir, "a\\b\"c\nd\re.txt", "x");
    FILE* stream = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, stream);
    {
        TextFile f(W(path), stream, nullptr);
        Caught c = CatchError([&] { f.WriteFormattedString("%s", "data"); });
        ASSERT_TRUE(c.thrown);
        EXPECT_EQ("VFPrintFError", c.key);
        ASSERT_EQ(2u, c.params.size());
        EXPECT_EQ(dir + "/a\\\\b\\\"c\\nd\\re.txt", c.params[0]);
        EXPECT_EQ(strerror(EBADF), c.params[1]);
    }
    fclose(stream);
}

TEST(TextFile, FullDeviceRaisesTheSystemsText)
{
    TextFile f(W("/dev/full"), OPENMODE_APPEND, nullptr, true);
    f.WriteFormattedString("%s", "line");
    f.WriteLine();
    Caught c = CatchError([&] { f.Flush(); });
    ASSERT_TRUE(c.thrown);
    EXPECT_EQ("IOErrorWContext", c.key);
    EXPECT_EQ((std::vector<std::string>{"/dev/full", "fflush", strerror(ENOSPC)}), c.params);
}

TEST(TextFile, LockMisuse)
{
    const std::string dir = plenth_test::MakeTempDir("tf-lock");
    const std::string path = Write(dir, "l.txt", "x\n");
    TextFile f(W(path), OPENMODE_READWRITE, nullptr, true);
    Caught c = CatchError([&] { f.UnlockFile(); });
    EXPECT_EQ("IOErrorWContext", c.key);
    EXPECT_EQ((std::vector<std::string>{path, "Talvik::Support::TextFile::DoUnlockFile", "Not locked!"}),
              c.params);
    f.LockFile();
    c = CatchError([&] { f.LockFile(); });
    EXPECT_EQ((std::vector<std::string>{path, "Talvik::Support::TextFile::LockFile", "Already locked!"}),
              c.params);
    f.UnlockFile();
    f.LockFile();
    f.Close();  // unlocks first
    EXPECT_FALSE(f.IsOpen());
}

namespace {

// The kind of lock another process sees on the file: F_UNLCK, F_RDLCK or F_WRLCK.
short LockSeenFromChild(const std::string& in_path)
{
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(in_path.c_str(), O_RDWR);
        struct flock probe;
        memset(&probe, 0, sizeof(probe));
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_GETLK, &probe) != 0)
            _exit(100);
        _exit(probe.l_type);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return static_cast<short>(WEXITSTATUS(status));
}

}  // namespace

TEST(TextFile, LockKindFollowsTheOpenMode)
{
    const std::string dir = plenth_test::MakeTempDir("tf-lockkind");
    const std::string path = Write(dir, "k.txt", "x\n");
    {
        TextFile reader(W(path), OPENMODE_READONLY, nullptr, true);
        reader.LockFile();
        EXPECT_EQ(F_RDLCK, LockSeenFromChild(path));
    }
    EXPECT_EQ(F_UNLCK, LockSeenFromChild(path));
    {
        TextFile writer(W(path), OPENMODE_APPEND, nullptr, true);
        writer.LockFile();
        EXPECT_EQ(F_WRLCK, LockSeenFromChild(path));
        writer.UnlockFile();
        EXPECT_EQ(F_UNLCK, LockSeenFromChild(path));
    }
}

// A child process that locks the same file waits until the parent unlocks.
TEST(TextFile, ChildBlocksUntilParentUnlocks)
{
    const std::string dir = plenth_test::MakeTempDir("tf-lockwait");
    const std::string path = Write(dir, "w.txt", "");
    TextFile parent(W(path), OPENMODE_APPEND, nullptr, true);
    parent.LockFile();

    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        int code = 0;
        try {
            TextFile child(W(path), OPENMODE_APPEND, nullptr, true);
            (void)!write(pipeFds[1], "A", 1);
            child.LockFile();
            (void)!write(pipeFds[1], "B", 1);
            child.WriteLine("child");
            child.UnlockFile();
        } catch (...) {
            code = 1;
        }
        _exit(code);
    }
    close(pipeFds[1]);
    char got = 0;
    ASSERT_EQ(1, read(pipeFds[0], &got, 1));
    EXPECT_EQ('A', got);
    struct pollfd waitForB = {pipeFds[0], POLLIN, 0};
    EXPECT_EQ(0, poll(&waitForB, 1, 300)) << "the child took the lock while the parent held it";
    parent.WriteLine("parent");
    parent.UnlockFile();
    ASSERT_EQ(1, read(pipeFds[0], &got, 1));
    EXPECT_EQ('B', got);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(pipeFds[0]);
    EXPECT_EQ("parent\nchild\n", Slurp(path));
}
