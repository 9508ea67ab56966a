#include <cstring>

#include <gtest/gtest.h>

#include "FileTestUtil.h"
#include "IFile.h"

using namespace Talvik::Support;
using namespace filetest;

namespace {

// A file that counts the calls the interface's own code makes on it.
class SpyFile : public IFile {
public:
    explicit SpyFile(bool in_supportsThrow) : m_supportsThrow(in_supportsThrow) {}

    bool IsOpen() override { return m_open; }
    void Flush() override {}
    ErrorMode GetErrorMode() const override
    {
        if (badMode)
            return static_cast<ErrorMode>(5);
        return m_supportsThrow ? m_mode : IFile::GetErrorMode();
    }
    void SetErrorMode(ErrorMode in_mode) override
    {
        ++setCalls;
        if (!m_supportsThrow)
            return IFile::SetErrorMode(in_mode);
        m_mode = in_mode;
    }
    const talvik_wstring& GetName() const override { return m_name; }
    int64_t GetPosition() override
    {
        ++positionCalls;
        return 7;
    }
    int64_t Read(void* io_buffer, int64_t in_size) override
    {
        ++readCalls;
        modeDuringRead = m_mode;
        int64_t n = in_size < available ? in_size : available;
        if (n > 0)
            memset(io_buffer, 'r', static_cast<size_t>(n));
        return n;
    }
    bool ReOpen(FileOpenMode) override { return false; }
    int64_t Seek(int64_t, SeekDirection) override { return -1; }
    int64_t Write(const void*, int64_t) override { return -1; }
    int64_t Extend(int64_t) override { return -1; }
    void Clear() override {}
    void Close() override { m_open = false; }

    bool badMode = false;
    int setCalls = 0;
    int positionCalls = 0;
    int readCalls = 0;
    int64_t available = 100;
    ErrorMode modeDuringRead = ERRORMODE_RETURN_CODE;

private:
    bool m_supportsThrow;
    bool m_open = true;
    ErrorMode m_mode = ERRORMODE_RETURN_CODE;
    talvik_wstring m_name = talvik_wstring("spy");
};

}  // namespace

TEST(IFile, ModeStrings)
{
    const std::pair<FileOpenMode, const char*> table[] = {
        {OPENMODE_READONLY, "rb"},       {OPENMODE_WRITE_NEW, "wb"}, {OPENMODE_APPEND, "ab"},
        {OPENMODE_READWRITE, "r+b"},     {OPENMODE_READWRITE_NEW, "w+b"},
        {OPENMODE_READAPPEND, "a+b"},    {OPENMODE_SWAP, "w+b"},
    };
    for (const auto& row : table) {
        char mode[4] = {'x', 'x', 'x', 'x'};
        FileUtils::GetModeString(row.first, mode);
        EXPECT_STREQ(row.second, mode);
    }
    EXPECT_STREQ("OPENMODE_READONLY", ToString(OPENMODE_READONLY));
    EXPECT_STREQ("OPENMODE_SWAP", ToString(OPENMODE_SWAP));
    for (int bad : {0, 8}) {
        char mode[4];
        Caught c = CatchError([&] { FileUtils::GetModeString(static_cast<FileOpenMode>(bad), mode); });
        EXPECT_EQ("UnrecognizedOpenMode", c.key);
    }
}

TEST(IFile, DefaultErrorModeOperations)
{
    SpyFile file(false);
    EXPECT_EQ(IFile::ERRORMODE_RETURN_CODE, file.GetErrorMode());
    file.SetErrorMode(IFile::ERRORMODE_RETURN_CODE);
    Caught c = CatchError([&] { file.SetErrorMode(IFile::ERRORMODE_THROW); });
    EXPECT_EQ("InvalidArgument", c.key);
    ASSERT_EQ(2u, c.params.size());
    EXPECT_NE(std::string::npos, c.params[0].find("IFile.cpp"));
    EXPECT_FALSE(c.params[1].empty());
}

TEST(IFile, ExceptionEnablerLeavesAThrowingFileAlone)
{
    SpyFile file(true);
    file.SetErrorMode(IFile::ERRORMODE_THROW);
    file.setCalls = 0;
    {
        IFile::ExceptionEnabler enabler(file);
    }
    EXPECT_EQ(0, file.setCalls);

    file.SetErrorMode(IFile::ERRORMODE_RETURN_CODE);
    file.setCalls = 0;
    try {
        IFile::ExceptionEnabler enabler(file);
        EXPECT_EQ(IFile::ERRORMODE_THROW, file.GetErrorMode());
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(2, file.setCalls);
    EXPECT_EQ(IFile::ERRORMODE_RETURN_CODE, file.GetErrorMode());
}

TEST(IFile, ReadFully)
{
    SpyFile file(true);
    char buffer[16];
    file.Close();
    file.ReadFully(buffer, 0);  // asks nothing, even of a closed file
    EXPECT_EQ(0, file.positionCalls);
    EXPECT_EQ(0, file.readCalls);

    file.available = 4;
    Caught c = CatchError([&] { file.ReadFully(buffer, 10); });
    EXPECT_EQ("ReadFullyEOF", c.key);
    EXPECT_EQ((std::vector<std::string>{"10", "spy", "7", "4"}), c.params);
    EXPECT_EQ(IFile::ERRORMODE_THROW, file.modeDuringRead);
    EXPECT_EQ(IFile::ERRORMODE_RETURN_CODE, file.GetErrorMode());
    EXPECT_EQ(std::string(4, 'r'), std::string(buffer, 4));
}

TEST(IFileDeathTest, BrokenInvariantsEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SpyFile file(true);
    char buffer[4];
    EXPECT_DEATH(file.ReadFully(buffer, -1), "Assertion Failed: in_size >= 0");
    file.available = -1;
    EXPECT_DEATH(file.ReadFully(buffer, 4), "Assertion Failed: bytesRead >= 0");
    file.badMode = true;
    EXPECT_DEATH(IFile::ExceptionEnabler enabler(file), "Invalid error mode 5");
}
