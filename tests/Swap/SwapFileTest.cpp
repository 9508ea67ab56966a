#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <thread>

#include "FileTestUtil.h"
#include "SupportException.h"
#include "SwapFile.h"
#include "TestEnv.h"

using namespace Talvik::Support;
using namespace filetest;

namespace {

std::vector<std::string> Entries(const std::string& in_dir)
{
    std::vector<std::string> names;
    DIR* dir = opendir(in_dir.c_str());
    if (!dir)
        return names;
    while (struct dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// The counter of a swap-file name "<prefix>swp<pid>-<n>.tmp".
unsigned long NameCounter(const std::string& in_prefix, const std::string& in_name)
{
    const std::string head = in_prefix + "swp" + std::to_string(getpid()) + "-";
    const std::string tail = ".tmp";
    if (in_name.size() <= head.size() + tail.size() || in_name.compare(0, head.size(), head) != 0 ||
        in_name.compare(in_name.size() - tail.size(), tail.size(), tail) != 0) {
        ADD_FAILURE() << "not a swap file name: " << in_name;
        return 0;
    }
    const std::string digits = in_name.substr(head.size(), in_name.size() - head.size() - tail.size());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << in_name;
    return std::stoul(digits);
}

// Every test starts and ends with no swap file alive and no limit.
class SwapFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SwapFile::GetUsedSwapDiskSize(), 0u);
        m_dir = plenth_test::MakeTempDir("swap") + "/";
    }
    void TearDown() override
    {
        SwapFile::SetSwapFileLimit(0);
        EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 0u);
    }
    std::string m_dir;
};

}  // namespace

TEST_F(SwapFiles, NamesAreUniqueAndNeverVisible)
{
    SwapFile a(W(m_dir), nullptr);
    SwapFile b(W(m_dir), nullptr);
    const unsigned long n = NameCounter(m_dir, Utf8(a.GetName()));
    EXPECT_EQ(NameCounter(m_dir, Utf8(b.GetName())), n + 1);
    char data[100] = {1};
    EXPECT_EQ(a.Write(data, sizeof(data)), 100);
    a.Flush();
    EXPECT_TRUE(Entries(m_dir).empty());

    // A name that exists already is skipped.
    for (unsigned long k : {n + 2, n + 3}) {
        const std::string taken = m_dir + "swp" + std::to_string(getpid()) + "-" + std::to_string(k) + ".tmp";
        close(open(taken.c_str(), O_CREAT | O_WRONLY, 0600));
    }
    SwapFile c(W(m_dir), nullptr);
    EXPECT_EQ(NameCounter(m_dir, Utf8(c.GetName())), n + 4);
    EXPECT_EQ(Entries(m_dir).size(), 2u);

    // Without a directory the name is hidden in the working directory.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    {
        SwapFile here(nullptr);
        EXPECT_EQ(Utf8(here.GetName()).compare(0, 4, ".swp"), 0);
        EXPECT_EQ(Entries(".").size(), 2u);
    }
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(SwapFiles, DirectoryThatCannotHoldOne)
{
    struct Case {
        std::string dir;
        std::string errorText;
    };
    const Case cases[] = {{"/nonexistent-folder/", strerror(ENOENT)},
                          {"", "The swap file directory is empty."}};
    for (const Case& c : cases) {
        Caught caught = CatchError([&] { SwapFile f(W(c.dir), nullptr); });
        EXPECT_EQ(caught.key, "CannotGenerateTempFileName");
        EXPECT_EQ(caught.params, (std::vector<std::string>{c.dir, c.errorText}));
        EXPECT_EQ(caught.state, DIAG_GENERAL_ERROR);
    }
}

// With a limit of 1000 bytes: the limit holds in both error modes, one byte
// more fails and changes nothing, overwriting charges nothing, and what one
// file closes the other can use.
TEST_F(SwapFiles, LimitHoldsAcrossFiles)
{
    for (IFile::ErrorMode mode : {IFile::ERRORMODE_THROW, IFile::ERRORMODE_RETURN_CODE}) {
        SCOPED_TRACE(mode);
        SwapFile::SetSwapFileLimit(1000);
        SwapFile a(W(m_dir), nullptr);
        SwapFile b(W(m_dir), nullptr);
        a.SetErrorMode(mode);
        b.SetErrorMode(mode);
        std::vector<char> data(1000, 'x');
        ASSERT_EQ(a.Write(data.data(), 1000), 1000);
        EXPECT_EQ(a.GetFileSize(), 1000u);
        EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 1000u);

        for (SwapFile* f : {&a, &b}) {
            int64_t result = 0;
            Caught caught = CatchError([&] { result = f->Write("y", 1); });
            if (mode == IFile::ERRORMODE_THROW) {
                EXPECT_EQ(caught.key, "SwapLimitErr");
                EXPECT_TRUE(caught.params.empty());
                EXPECT_EQ(caught.state, DIAG_GENERAL_ERROR);
                EXPECT_EQ(caught.component, SUPPORT_ERROR);
            } else {
                EXPECT_FALSE(caught.thrown);
                EXPECT_EQ(result, -1);
            }
        }
        EXPECT_EQ(a.GetFileSize(), 1000u);
        EXPECT_EQ(b.GetFileSize(), 0u);
        EXPECT_EQ(a.GetPosition(), 1000);
        EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 1000u);

        ASSERT_EQ(a.Seek(200, IFile::DIRECTION_FROM_START), 200);
        EXPECT_EQ(a.Write(data.data(), 800), 800);
        EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 1000u);

        a.Close();
        EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 0u);
        EXPECT_EQ(b.Write(data.data(), 1000), 1000);
        EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 1000u);
    }
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 0u);
}

TEST_F(SwapFiles, LimitBelowPresentUseIsRefused)
{
    SwapFile a(W(m_dir), nullptr);
    std::vector<char> data(600, 'x');
    ASSERT_EQ(a.Write(data.data(), 600), 600);
    SwapFile::SetSwapFileLimit(1000);
    Caught caught = CatchError([] { SwapFile::SetSwapFileLimit(599); });
    EXPECT_EQ(caught.key, "InvalidArgument");
    // The old limit stays: 400 more fit, 401 do not.
    EXPECT_EQ(a.Write(data.data(), 400), 400);
    EXPECT_EQ(a.Write(data.data(), 1), -1);
    SwapFile::SetSwapFileLimit(0);
    EXPECT_EQ(a.Write(data.data(), 600), 600);
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 1600u);
}

// A read past the known size needs room for the call only.
TEST_F(SwapFiles, ReadPastTheEndChargesForTheCallOnly)
{
    RecordingLogger logger;
    SwapFile a(W(m_dir), &logger);
    std::vector<char> data(1000, 'r'), back(2000, 0);
    ASSERT_EQ(a.Write(data.data(), 1000), 1000);
    SwapFile::SetSwapFileLimit(1500);
    ASSERT_EQ(a.Seek(0, IFile::DIRECTION_FROM_START), 0);
    EXPECT_EQ(a.Read(back.data(), 1200), 1000);
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 1000u);
    EXPECT_FALSE(logger.Of("WARNING").empty());

    ASSERT_EQ(a.Seek(0, IFile::DIRECTION_FROM_START), 0);
    a.SetErrorMode(IFile::ERRORMODE_THROW);
    Caught caught = CatchError([&] { a.Read(back.data(), 2000); });
    EXPECT_EQ(caught.key, "SwapLimitErr");
    EXPECT_EQ(a.GetPosition(), 0);
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 1000u);
}

TEST_F(SwapFiles, ExtendClearAndReOpen)
{
    SwapFile a(W(m_dir), nullptr);
    a.SetErrorMode(IFile::ERRORMODE_THROW);
    EXPECT_EQ(a.Extend(0), 0);
    EXPECT_EQ(a.Extend(5000), 5000);
    EXPECT_EQ(a.GetFileSize(), 5000u);
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 5000u);
    EXPECT_EQ(a.GetPosition(), 0);
    std::vector<char> back(5000, 'z');
    EXPECT_EQ(a.Read(back.data(), 5000), 5000);
    EXPECT_EQ(back, std::vector<char>(5000, 0));
    EXPECT_EQ(a.Extend(5000), 5000);

    const std::string name = Utf8(a.GetName());
    Caught caught = CatchError([&] { a.Extend(4999); });
    EXPECT_EQ(caught.key, "BinaryFileExtendTooSmall");
    EXPECT_EQ(caught.params,
              (std::vector<std::string>{"Talvik::Support::SwapFile", "4999", name, "5000"}));
    caught = CatchError([&] { a.Extend(-1); });
    EXPECT_EQ(caught.key, "BinaryFileNegSize");
    EXPECT_EQ(caught.params,
              (std::vector<std::string>{"Talvik::Support", "SwapFile", "Extend", name, "-1"}));
    caught = CatchError([&] { a.ReOpen(OPENMODE_READWRITE); });
    EXPECT_EQ(caught.key, "CannotReopenSwapFile");
    EXPECT_EQ(caught.params, std::vector<std::string>{name});

    // Growth beyond the limit is refused and changes nothing.
    SwapFile::SetSwapFileLimit(6000);
    caught = CatchError([&] { a.Extend(6001); });
    EXPECT_EQ(caught.key, "SwapLimitErr");
    EXPECT_EQ(a.GetFileSize(), 5000u);

    a.SetErrorMode(IFile::ERRORMODE_RETURN_CODE);
    EXPECT_EQ(a.Extend(4999), -1);
    EXPECT_EQ(a.Extend(-1), -1);
    EXPECT_EQ(a.Extend(6001), -1);
    EXPECT_FALSE(a.ReOpen(OPENMODE_READWRITE));

    a.Seek(100, IFile::DIRECTION_FROM_START);
    a.Clear();
    EXPECT_EQ(a.GetFileSize(), 0u);
    EXPECT_EQ(a.GetPosition(), 0);
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 0u);
    EXPECT_EQ(a.Write("abc", 3), 3);
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 3u);
}

// Writing after a seek beyond the end charges the gap too, since the file
// grows over it.
TEST_F(SwapFiles, WriteBeyondTheEndChargesTheGap)
{
    SwapFile a(W(m_dir), nullptr);
    ASSERT_EQ(a.Write("abc", 3), 3);
    ASSERT_EQ(a.Seek(1000, IFile::DIRECTION_FROM_START), 1000);
    EXPECT_EQ(a.Write("xyz", 3), 3);
    EXPECT_EQ(a.GetFileSize(), 1003u);
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 1003u);
    a.Flush();
    EXPECT_EQ(a.GetSize(), 1003u);
}

// A write the file system cuts short keeps only what went beyond the old end.
TEST_F(SwapFiles, ShortWriteKeepsOnlyWhatWasWritten)
{
    SwapFile a(W(m_dir), nullptr);
    std::vector<char> data(300000, 's');
    ASSERT_EQ(a.Write(data.data(), 1000), 1000);
    a.Flush();
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 100000;
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int64_t written = a.Write(data.data(), 300000);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    ASSERT_GE(written, 0);
    EXPECT_LT(written, 300000);
    EXPECT_EQ(a.GetFileSize(), static_cast<uint64_t>(1000 + written));
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), static_cast<uint64_t>(1000 + written));
}

TEST_F(SwapFiles, EveryEndReturnsTheCharge)
{
    {
        SwapFile a(W(m_dir), nullptr);
        ASSERT_EQ(a.Write("abcdef", 6), 6);
        EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 6u);
    }
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 0u);
    SwapFile b(W(m_dir), nullptr);
    ASSERT_EQ(b.Write("abcdef", 6), 6);
    b.Delete();
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 0u);
    EXPECT_FALSE(b.IsOpen());
    EXPECT_TRUE(Entries(m_dir).empty());
}

// Files made and used on several threads at once get distinct names and the
// shared accounting stays exact.
TEST_F(SwapFiles, ThreadsShareTheAccounting)
{
    std::mutex mutex;
    std::set<std::string> names;
    auto worker = [&](int in_seed) {
        std::vector<char> data(3000, 't');
        for (int i = 0; i < 40; ++i) {
            SwapFile f(W(m_dir), nullptr);
            {
                std::lock_guard<std::mutex> guard(mutex);
                names.insert(Utf8(f.GetName()));
            }
            const int64_t size = 1 + (in_seed * 7919 + i * 104729) % 3000;
            EXPECT_EQ(f.Write(data.data(), size), size);
            EXPECT_EQ(f.GetFileSize(), static_cast<uint64_t>(size));
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(worker, t + 1);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(names.size(), 160u);
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 0u);
    EXPECT_TRUE(Entries(m_dir).empty());
}
