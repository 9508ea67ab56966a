/*
 * Checks a file kept in memory blocks, and the factory that chooses between such a file and a swap
 * file on disk. The memory file tests run once per error mode, and a helper turns each expected
 * failure into either a -1 or a named error. They also compare the manager's available memory with
 * the blocks a file should hold, so files must be released before the final count. The factory
 * tests change a global strategy and a driver property, create files from them, and look at the
 * bytes that reached the disk through this process's open descriptors.
 */
#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AttributeData.h"
#include "DSIException.h"
#include "DSITestDriver.h"
#include "EncryptedRandomAccessFile.h"
#include "MemoryContextFixture.h"
#include "MemoryFile.h"
#include "MemoryManager.h"
#include "SupportException.h"
#include "SwapFile.h"
#include "SwapTestUtil.h"
#include "TalvikSettingReader.h"
#include "TestEnv.h"

using Talvik::DSI::FileFactory;
using Talvik::DSI::MemoryFile;
using Talvik::DSI::MemoryFileBlock;
using Talvik::DSI::MemoryManager;
using Talvik::Support::AttributeData;
using Talvik::Support::AutoPtr;
using Talvik::Support::ErrorException;
using mmtest::KeyOf;
using Talvik::Support::IFile;

namespace {

// What the manager is charged for a block on top of its data. The exact memory checks below count
// block size plus this for each block.
const uint64_t RECORD = sizeof(MemoryFileBlock);

class MemoryFileTest : public mmtest::ManagerFixture,
                       public ::testing::WithParamInterface<IFile::ErrorMode> {
protected:
    // Runs a call that must fail: -1 in mode 0, the named error in mode 1.
    template <typename F>
    void ExpectFailure(F in_call, const std::string& in_key)
    {
        // A return code carries no reason, so in_key is checked only in the throwing mode.
        if (GetParam() == IFile::ERRORMODE_RETURN_CODE) {
            EXPECT_EQ(-1, in_call());
            return;
        }
        try {
            in_call();
            ADD_FAILURE() << "no " << in_key;
        } catch (const ErrorException& e) {
            EXPECT_EQ(in_key, KeyOf(e));
        }
    }
    AutoPtr<MemoryFile> Make(uint32_t in_blockSize)
    {
        AutoPtr<MemoryFile> file(new MemoryFile(in_blockSize));
        file->SetErrorMode(GetParam());
        return file;
    }
};

TEST_P(MemoryFileTest, EdgeList)
{
    // The fixture's default limit of 1000 could not hold even one block of 16384.
    Install(100000, 100);
    AutoPtr<MemoryFile> f = Make(16384);
    char buf[32] = {};
    // Reading at the end of an empty file is no error and gives 0 bytes, as does asking for 0
    // bytes. Writing 0 bytes, further down, is refused.
    EXPECT_EQ(0, f->Read(buf, 10));
    EXPECT_EQ(0, f->Read(buf, 0));
    EXPECT_EQ("MemoryFile", f->GetName().GetAsAnsiString(Talvik::Support::ENC_UTF_8));
    f->Close();
    // Close does not end a memory file's use: the writes and reads below go on with the same
    // object.
    EXPECT_TRUE(f->IsOpen());
    ExpectFailure([&] { return f->Read(nullptr, 1); }, "InvalidArgument");
    ExpectFailure([&] { return f->Read(buf, -1); }, "InvalidArgument");
    ExpectFailure([&] { return f->Write(buf, 0); }, "InvalidArgument");

    // Seeking past the end lengthens the file without blocks.
    EXPECT_EQ(100, f->Seek(100, IFile::DIRECTION_FROM_START));
    // The position 100 is also the length, so this is a plain end of file. At 0 the same read lies
    // inside the length but finds no block, and fails.
    EXPECT_EQ(0, f->Read(buf, 10));
    EXPECT_EQ(0, f->Seek(0, IFile::DIRECTION_FROM_START));
    ExpectFailure([&] { return f->Read(buf, 10); }, "SwapReadError");
    EXPECT_EQ(100000u, m_manager->AvailableMemory());

    // A write across the boundary of blocks 0 and 1.
    EXPECT_EQ(16380, f->Seek(16380, IFile::DIRECTION_FROM_START));
    EXPECT_EQ(10, f->Write("0123456789", 10));
    EXPECT_EQ(16390, f->Seek(0, IFile::DIRECTION_FROM_END));
    // Memory is charged by whole blocks: 4 of the 10 bytes end block 0 and 6 begin block 1, yet
    // both blocks count in full.
    EXPECT_EQ(100000u - 2 * (16384 + RECORD), m_manager->AvailableMemory());
    char back[10] = {};
    EXPECT_EQ(16380, f->Seek(16380, IFile::DIRECTION_FROM_START));
    EXPECT_EQ(10, f->Read(back, 32));
    EXPECT_EQ(0, memcmp(back, "0123456789", 10));

    // Exactly one block's worth at 0 takes one block only.
    AutoPtr<MemoryFile> g = Make(16384);
    std::vector<char> block(16384, 'x');
    EXPECT_EQ(16384, g->Write(block.data(), 16384));
    EXPECT_EQ(100000u - 3 * (16384 + RECORD), m_manager->AvailableMemory());
    // Assigning an empty pointer drops the file, which must give its blocks back to the manager.
    g = AutoPtr<MemoryFile>();
    f = AutoPtr<MemoryFile>();
    EXPECT_EQ(100000u, m_manager->AvailableMemory());
}

TEST_P(MemoryFileTest, SeekExtendAndReOpen)
{
    // With blocks of 8 the ten bytes span two blocks, so the seeks and reads below are not
    // confined to one.
    AutoPtr<MemoryFile> f = Make(8);
    EXPECT_EQ(10, f->Write("abcdefghij", 10));
    EXPECT_EQ(3, f->Seek(3, IFile::DIRECTION_FROM_START));
    // 3 - 5 and, below, 10 - 11 fall before the start, and 3 + INT64_MAX overflows. Each is
    // refused and the position stays at 3.
    ExpectFailure([&] { return f->Seek(5, IFile::DIRECTION_BACKWARD); }, "MemFileSeekError");
    EXPECT_EQ(3, f->GetPosition());
    ExpectFailure([&] { return f->Seek(11, IFile::DIRECTION_FROM_END); }, "MemFileSeekError");
    ExpectFailure([&] { return f->Seek(INT64_MAX, IFile::DIRECTION_FORWARD); }, "MemFileSeekError");
    EXPECT_EQ(3, f->GetPosition());
    // The steps build on each other: 10 - 2 = 8, then 8 + 1 = 9, then 9 - 5 = 4.
    EXPECT_EQ(8, f->Seek(2, IFile::DIRECTION_FROM_END));
    EXPECT_EQ(9, f->Seek(1, IFile::DIRECTION_FORWARD));
    EXPECT_EQ(4, f->Seek(5, IFile::DIRECTION_BACKWARD));

    // Extend takes the new total length, not an increment: the present length of 10 is accepted,
    // 20 lengthens the file, and 5 is then too small.
    EXPECT_EQ(10, f->Extend(10));
    EXPECT_EQ(20, f->Extend(20));
    EXPECT_EQ(20, f->Seek(0, IFile::DIRECTION_FROM_END));
    ExpectFailure([&] { return f->Extend(5); }, "BinaryFileExtendTooSmall");
    ExpectFailure([&] { return f->Extend(-1); }, "BinaryFileNegSize");

    // Reopening keeps the content and its blocks in read-only mode, while the write-new mode below
    // empties the file and returns all 1000 to the manager.
    EXPECT_TRUE(f->ReOpen(Talvik::Support::OPENMODE_READONLY));
    char buf[4] = {};
    EXPECT_EQ(0, f->Seek(0, IFile::DIRECTION_FROM_START));
    EXPECT_EQ(4, f->Read(buf, 4));
    EXPECT_EQ(0, memcmp(buf, "abcd", 4));
    EXPECT_LT(m_manager->AvailableMemory(), 1000u);
    EXPECT_TRUE(f->ReOpen(Talvik::Support::OPENMODE_WRITE_NEW));
    EXPECT_EQ(0, f->Seek(0, IFile::DIRECTION_FROM_END));
    EXPECT_EQ(1000u, m_manager->AvailableMemory());
}

TEST_P(MemoryFileTest, RefusedBlockKeepsEarlierContent)
{
    // Room for two blocks of 100 and their records, not three.
    Install(uint32_t(2 * (100 + RECORD) + 50), 100);
    AutoPtr<MemoryFile> f = Make(100);
    std::vector<char> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char('a' + i % 26);
    // Both modes keep the two blocks that fitted and leave the position at 200. Only the report
    // differs: a count of 200 in one, an error in the other.
    if (GetParam() == IFile::ERRORMODE_RETURN_CODE) {
        EXPECT_EQ(200, f->Write(data.data(), 300));
    } else {
        ExpectFailure([&] { return f->Write(data.data(), 300); }, "DSIMemAllocErr");
    }
    EXPECT_EQ(200, f->GetPosition());
    EXPECT_EQ(200, f->Seek(0, IFile::DIRECTION_FROM_END));
    // A write that cannot get its first block writes nothing.
    ExpectFailure([&] { return f->Write(data.data(), 1); }, "DSIMemAllocErr");
    EXPECT_EQ(200, f->GetPosition());
    std::vector<char> back(200);
    EXPECT_EQ(0, f->Seek(0, IFile::DIRECTION_FROM_START));
    EXPECT_EQ(200, f->Read(back.data(), 300));
    EXPECT_EQ(std::vector<char>(data.begin(), data.begin() + 200), back);
    // Clear must return the memory while the file object still exists.
    f->Clear();
    EXPECT_EQ(uint64_t(2 * (100 + RECORD) + 50), m_manager->AvailableMemory());
}

TEST_P(MemoryFileTest, RandomWritesSeeksAndReadsMatchAVector)
{
    // The limit is far above what the file can need, so no write is refused here. The fixed seed
    // below repeats the same steps in every run.
    Install(4000000, 100);
    std::mt19937 random(77);
    {
        // The inner scope ends the file's life before the last check, which expects the full
        // amount back.
        AutoPtr<MemoryFile> f = Make(64);
        std::vector<char> model;
        std::vector<bool> written;  // reading an unwritten block fails; stay in written ranges
        for (int step = 0; step < 2000; ++step) {
            // Positions stay below 1500 and sizes run from 1 to 200, so the file ends at 1699 at
            // most, across up to 27 blocks of 64.
            const int64_t pos = int64_t(random() % 1500);
            const int64_t size = 1 + int64_t(random() % 200);
            if (random() % 2 == 0) {
                std::vector<char> data(size_t(size), 0);
                for (auto& c : data)
                    c = char(random());
                ASSERT_EQ(pos, f->Seek(pos, IFile::DIRECTION_FROM_START));
                ASSERT_EQ(size, f->Write(data.data(), size));
                // A write past the end leaves a gap. The model fills it with zeros but keeps it
                // marked as unwritten.
                if (model.size() < size_t(pos + size)) {
                    model.resize(size_t(pos + size), 0);
                    written.resize(model.size(), false);
                }
                std::copy(data.begin(), data.end(), model.begin() + pos);
                for (int64_t i = pos; i < pos + size; ++i)
                    written[size_t(i)] = true;
            } else if (!model.empty()) {
                // Folds the position into the file: 1200 with a length of 500 becomes 200.
                const int64_t start = pos % int64_t(model.size());
                // Only blocks that a write touched hold data: start where one does.
                if (!written[size_t(start)])
                    continue;
                ASSERT_EQ(start, f->Seek(start, IFile::DIRECTION_FROM_START));
                std::vector<char> back(static_cast<size_t>(size));
                const int64_t got = f->Read(back.data(), size);
                const int64_t expected = std::min<int64_t>(size, int64_t(model.size()) - start);
                // A read may stop early at a block that no write touched, so fewer bytes than
                // expected are accepted, but at least one must come. Gap bytes inside a touched
                // block have to read as the model's zeros.
                ASSERT_LE(got, expected);
                ASSERT_GT(got, 0);
                ASSERT_TRUE(std::equal(back.begin(), back.begin() + got, model.begin() + start));
            }
        }
        EXPECT_EQ(int64_t(model.size()), f->Seek(0, IFile::DIRECTION_FROM_END));
        EXPECT_LT(m_manager->AvailableMemory(), 4000000u);
    }
    EXPECT_EQ(4000000u, m_manager->AvailableMemory());
}

TEST_P(MemoryFileTest, WriteFarBeyondTheDataFailsCleanly)
{
    AutoPtr<MemoryFile> f = Make(8);
    // The seek succeeds because it only changes position and length. Two more bytes would pass
    // INT64_MAX, while one just reaches it and fails later, when blocks are needed.
    ASSERT_EQ(INT64_MAX - 1, f->Seek(INT64_MAX - 1, IFile::DIRECTION_FROM_START));
    ExpectFailure([&] { return f->Write("ab", 2); }, "InvalidArgument");  // position overflow
    // A block table for this position cannot be had.
    ExpectFailure([&] { return f->Write("a", 1); }, "DSIMemAllocErr");
    EXPECT_EQ(1000u, m_manager->AvailableMemory());
}

TEST_P(MemoryFileTest, InvalidErrorModeThrows)
{
    AutoPtr<MemoryFile> f = Make(8);
    // An invalid mode throws even when the file is set to return codes, and the old mode stays in
    // force.
    EXPECT_THROW(f->SetErrorMode(IFile::ErrorMode(2)), Talvik::Support::InvalidArgumentException);
    EXPECT_EQ(GetParam(), f->GetErrorMode());
}

INSTANTIATE_TEST_SUITE_P(BothErrorModes, MemoryFileTest,
                         ::testing::Values(IFile::ERRORMODE_RETURN_CODE, IFile::ERRORMODE_THROW));

// The factory: a memory file when swapping is off, else a swap file in the
// swap folder, encrypted only when the driver says so.
class FileFactoryTest : public swaptest::PlatformTest {
protected:
    void SetUp() override
    {
        swaptest::PlatformTest::SetUp();
        // The strategy is a global that the test overwrites, so it is kept here and put back in
        // TearDown for the tests that follow.
        m_saved = Talvik::DSI::g_memoryStrategy;
        MemoryManager::SetInstance(new MemoryManager(100000000, 80));
        m_dir = plenth_test::MakeTempDir("factory");
        Talvik::Support::TalvikSettingReader::SetSwapFilePath(m_dir);
    }
    void TearDown() override
    {
        MemoryManager::SetInstance(nullptr);
        Talvik::DSI::g_memoryStrategy = m_saved;
        swaptest::PlatformTest::TearDown();
    }
    // The bytes of the one unlinked file in the swap folder that this process holds open.
    std::string StoredBytes()
    {
        std::string found;
        // An unlinked file has no name left in the folder, but its descriptor link still shows the
        // old path, and opening that link reaches the content.
        DIR* fds = opendir("/proc/self/fd");
        while (dirent* entry = readdir(fds)) {
            const std::string link = "/proc/self/fd/" + std::string(entry->d_name);
            char target[4096];
            const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
            // Entries that are not links, such as "." and "..", fail here and are skipped.
            if (n <= 0)
                continue;
            // readlink adds no terminator, which is why one byte of the buffer was held back
            // above.
            target[n] = 0;
            if (std::string(target).rfind(m_dir, 0) == 0) {
                std::ifstream in(link, std::ios::binary);
                found.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                // Adds up over calls, so the caller sets it to 0 before each one.
                m_foundFiles++;
            }
        }
        closedir(fds);
        return found;
    }
    uint16_t m_saved = 2;
    std::string m_dir;
    int m_foundFiles = 0;
};

TEST_F(FileFactoryTest, StrategiesAndEncryption)
{
    const std::string secret = "a known text that must not reach the disk in the clear";
    // Strategy 1 gives a memory file even with encryption on. Strategies 2 and 3 give a swap file,
    // whose text is readable on disk only with encryption off.
    const struct {
        uint16_t strategy;
        uint32_t encrypt;
        bool memory;
        bool clearOnDisk;
    } cases[] = {{1, 1, true, false}, {2, 0, false, true}, {2, 1, false, false},
                 {3, 0, false, true}, {3, 1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "strategy " << c.strategy << " encrypt " << c.encrypt);
        dsitest::ScopedDriver scoped;
        // Set before the file is created, as the factory's choice of an encrypted file is what
        // each case checks.
        scoped.driver.SetProperty(33, AttributeData::MakeNewUInt32AttributeData(c.encrypt));
        Talvik::DSI::g_memoryStrategy = c.strategy;
        // Both ways of creating a file must give the same kind. The second asks for read-only
        // mode, yet the write below has to succeed.
        for (int form = 0; form < 2; ++form) {
            AutoPtr<IFile> file = form == 0 ? FileFactory::Create(nullptr)
                                            : FileFactory::Create(Talvik::Support::talvik_wstring("x"),
                                                                  Talvik::Support::OPENMODE_READONLY,
                                                                  nullptr);
            EXPECT_EQ(c.memory, dynamic_cast<MemoryFile*>(file.Get()) != nullptr);
            EXPECT_EQ(!c.memory && c.encrypt == 1,
                      dynamic_cast<Talvik::Support::EncryptedRandomAccessFile*>(file.Get()) != nullptr);
            std::string text;
            // 200 copies of the 54 characters make 10800 bytes, so one readable copy anywhere in
            // the file is enough to be found.
            for (int i = 0; i < 200; ++i)
                text += secret;
            ASSERT_EQ(int64_t(text.size()), file->Write(text.data(), int64_t(text.size())));
            // Bytes still buffered in the file object would not show up when the file is read
            // through its descriptor link.
            file->Flush();
            m_foundFiles = 0;
            const std::string stored = StoredBytes();
            EXPECT_EQ(c.memory ? 0 : 1, m_foundFiles);
            if (!c.memory) {
                EXPECT_EQ(c.clearOnDisk, stored.find(secret) != std::string::npos);
                // An empty file would also lack the text and let the encrypted case pass, so some
                // bytes must be there.
                EXPECT_FALSE(stored.empty());
            }
            std::string back(text.size(), '\0');
            ASSERT_EQ(0, file->Seek(0, IFile::DIRECTION_FROM_START));
            // Reading through the file object itself must give the plain text again, whether or
            // not the stored bytes are encrypted.
            file->ReadFully(&back[0], int64_t(back.size()));
            EXPECT_EQ(text, back);
        }
    }
}

}  // namespace
