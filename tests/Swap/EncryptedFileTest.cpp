/*
 * Tests a random access file that shows plain bytes to its user and keeps them encrypted, in
 * blocks of 4096, in another file. Writes pass through a cache of one block, which Flush, Seek,
 * ReOpen and Close write back, so the stored size lags behind the plain size and is then rounded
 * up to whole blocks. The key and the plain size belong to the object, not to the stored file, so
 * old stored content counts for nothing when a new object opens it. The tests compare both sides
 * by going through GetStoredFile or by reading the stored file from the test's directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "BinaryFile.h"
#include "EncryptedBlockIO.h"
#include "EncryptedRandomAccessFile.h"
#include "FileTestUtil.h"
#include "OpenSslAes256BlockEncryption.h"
#include "SwapFile.h"
#include "SwapTestUtil.h"
#include "TestEnv.h"

using namespace Talvik::Support;
using namespace filetest;
using namespace swaptest;

namespace {

// The stored size as the stored file itself sees it.
int64_t StoredSize(EncryptedRandomAccessFile& io_file)
{
    // Bytes still in the cache are not counted: after ten written bytes this gives 0, and 4096
    // once they are flushed. The call leaves the stored file's own position at its end.
    return io_file.GetStoredFile().Seek(0, IFile::DIRECTION_FROM_END);
}

class EncryptedFile : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        m_dir = plenth_test::MakeTempDir("erf");
    }
    // An encrypted file over a named stored file, so that the test can look
    // at what is stored.
    AutoPtr<EncryptedRandomAccessFile> Open(const std::string& in_name,
                                            FileOpenMode in_mode = OPENMODE_READWRITE_NEW)
    {
        // Ownership of the stored file passes to the encrypted file, so from here on a test
        // reaches it through GetStoredFile or by its path.
        AutoPtr<IFile> stored(new BinaryFile(W(m_dir + "/" + in_name), in_mode, nullptr, true));
        return AutoPtr<EncryptedRandomAccessFile>(new EncryptedRandomAccessFile(std::move(stored), nullptr));
    }
    std::string m_dir;
};

}  // namespace

// A partial block stays in memory until something writes it back; a whole
// block is stored at once.
TEST_F(EncryptedFile, WhenBlocksReachTheStoredFile)
{
    const Bytes data = Pattern(5000, 1);
    {
        AutoPtr<EncryptedRandomAccessFile> f = Open("ten");
        EXPECT_EQ(f->Write(data.data(), 10), 10);
        EXPECT_EQ(f->GetSize(), 10);
        EXPECT_EQ(StoredSize(*f), 0);
        f->Flush();
        // Storage works in whole blocks, so ten plain bytes take up 4096.
        EXPECT_EQ(StoredSize(*f), 4096);
    }
    {
        AutoPtr<EncryptedRandomAccessFile> f = Open("whole");
        EXPECT_EQ(f->Write(data.data(), 4096), 4096);
        EXPECT_EQ(StoredSize(*f), 4096);
    }
    AutoPtr<EncryptedRandomAccessFile> f = Open("more");
    EXPECT_EQ(f->Write(data.data(), 5000), 5000);
    EXPECT_EQ(f->GetPosition(), 5000);
    // The first 4096 bytes filled a block and were stored; the other 904 are still in the cache.
    EXPECT_EQ(StoredSize(*f), 4096);
    EXPECT_EQ(f->Seek(4990, IFile::DIRECTION_FROM_START), 4990);
    // Seek writes the modified block back even though 4990 lies in that same block, which spans
    // 4096 to 8191.
    EXPECT_EQ(StoredSize(*f), 8192);
    Bytes back(100);
    // Only 10 of the 100 bytes asked for lie before the end at 5000. A short read is no error, and
    // a read at or past the end gives 0 rather than -1.
    EXPECT_EQ(f->Read(back.data(), 100), 10);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 10, data.begin() + 4990));
    EXPECT_EQ(f->Read(back.data(), 100), 0);
    EXPECT_EQ(f->Seek(6000, IFile::DIRECTION_FROM_START), 6000);
    EXPECT_EQ(f->Read(back.data(), 100), 0);

    // A file destroyed without Flush loses its cached block without an error.
    {
        AutoPtr<EncryptedRandomAccessFile> lost = Open("lost");
        EXPECT_EQ(lost->Write(data.data(), 10), 10);
    }
    EXPECT_EQ(Slurp(m_dir + "/lost").size(), 0u);
}

TEST_F(EncryptedFile, SeekFromTheEndCountsBackwards)
{
    AutoPtr<EncryptedRandomAccessFile> f = Open("seek");
    const Bytes data = Pattern(100, 2);
    ASSERT_EQ(f->Write(data.data(), 100), 100);
    // The offset is a positive distance back from the end: 100 - 10 = 90. The next two steps start
    // from the current position: 90 - 5 = 85, then 85 + 10 = 95.
    EXPECT_EQ(f->Seek(10, IFile::DIRECTION_FROM_END), 90);
    EXPECT_EQ(f->Seek(5, IFile::DIRECTION_BACKWARD), 85);
    EXPECT_EQ(f->Seek(10, IFile::DIRECTION_FORWARD), 95);
    EXPECT_EQ(f->Seek(0, IFile::DIRECTION_FROM_END), 100);
    // Before the start: the stored file's failure, the position stays.
    EXPECT_EQ(f->Seek(200, IFile::DIRECTION_BACKWARD), -1);
    EXPECT_EQ(f->GetPosition(), 100);
}

// A block that the stored file lost cannot be read: an error in the throw
// mode, -1 otherwise.
TEST_F(EncryptedFile, LostStoredBlockIsADiskReadError)
{
    AutoPtr<EncryptedRandomAccessFile> f = Open("lost-block");
    const Bytes data = Pattern(8192, 3);
    ASSERT_EQ(f->Write(data.data(), 8192), 8192);
    f->Flush();
    // This empties the stored file behind the encrypted file's back. The plain size stays 8192, so
    // the read below is not cut short at the end but goes looking for a block that is gone. The
    // Flush before it leaves no modified block that could be written back later.
    ASSERT_TRUE(static_cast<BinaryFile&>(f->GetStoredFile()).DoTruncate(0, "test"));
    ASSERT_EQ(f->Seek(0, IFile::DIRECTION_FROM_START), 0);
    Bytes back(100);
    EXPECT_EQ(f->Read(back.data(), 100), -1);
    f->SetErrorMode(IFile::ERRORMODE_THROW);
    Caught caught = CatchError([&] { f->Read(back.data(), 100); });
    EXPECT_EQ(caught.key, "SwapFileEncryptErr");
    EXPECT_EQ(caught.params,
              (std::vector<std::string>{"EncryptedBlockIOSingleCache::DoReadBlock", "Disk read error"}));
}

TEST_F(EncryptedFile, Extend)
{
    AutoPtr<EncryptedRandomAccessFile> f = Open("extend");
    const std::string name = m_dir + "/extend";
    EXPECT_EQ(f->Extend(0), 0);
    // Extend takes the new total size, returns it and leaves the position at the new end. Asking
    // for the current size again is allowed, asking for less is not.
    EXPECT_EQ(f->Extend(10000), 10000);
    EXPECT_EQ(f->GetPosition(), 10000);
    EXPECT_EQ(f->GetSize(), 10000);
    EXPECT_EQ(f->Extend(10000), 10000);
    ASSERT_EQ(f->Seek(0, IFile::DIRECTION_FROM_START), 0);
    // The filler differs from zero, so the zeros compared below must have come from the read.
    Bytes back(10000, 0xEE);
    EXPECT_EQ(f->Read(back.data(), 10000), 10000);
    EXPECT_EQ(back, Bytes(10000, 0));

    EXPECT_EQ(f->Extend(9999), -1);
    EXPECT_EQ(f->Extend(-1), -1);
    f->SetErrorMode(IFile::ERRORMODE_THROW);
    Caught caught = CatchError([&] { f->Extend(9999); });
    EXPECT_EQ(caught.key, "BinaryFileExtendTooSmall");
    EXPECT_EQ(caught.params, (std::vector<std::string>{"Talvik::Support::EncryptedRandomAccessFile",
                                                       "9999", name, "10000"}));
    caught = CatchError([&] { f->Extend(-1); });
    EXPECT_EQ(caught.key, "BinaryFileNegSize");
    EXPECT_EQ(caught.params, (std::vector<std::string>{"Talvik::Support", "EncryptedRandomAccessFile",
                                                       "Extend", name, "-1"}));
}

// A failure inside Extend comes back as the encryption error holding the
// cause, in either mode.
TEST_F(EncryptedFile, ExtendFailureCarriesItsCause)
{
    // 20000 bytes need five blocks and the limit leaves room for one, so Extend fails part of the
    // way.
    SwapFile::SetSwapFileLimit(4096);
    AutoPtr<IFile> stored(new SwapFile(W(m_dir + "/"), nullptr));
    EncryptedRandomAccessFile f(std::move(stored), nullptr);
    f.SetErrorMode(IFile::ERRORMODE_THROW);
    Caught caught = CatchError([&] { f.Extend(20000); });
    // The limit is static and would reach into later tests. It is lifted before the checks because
    // a failing ASSERT leaves the function at once.
    SwapFile::SetSwapFileLimit(0);
    EXPECT_EQ(caught.key, "SwapFileEncryptErr");
    ASSERT_EQ(caught.params.size(), 2u);
    EXPECT_EQ(caught.params[0], "EncryptedRandomAccessFile::Extend");
}

// Clear drops the cached block unwritten; ReOpen forgets the plain content
// though the stored file keeps its bytes; Close keeps the plain size.
TEST_F(EncryptedFile, ClearReOpenAndClose)
{
    const Bytes data = Pattern(5000, 4);
    AutoPtr<EncryptedRandomAccessFile> f = Open("states");
    ASSERT_EQ(f->Write(data.data(), 10), 10);
    f->Clear();
    EXPECT_EQ(f->GetSize(), 0);
    EXPECT_EQ(f->GetPosition(), 0);
    // With the cached block dropped, Flush has nothing to write and the stored file stays empty.
    f->Flush();
    EXPECT_EQ(StoredSize(*f), 0);

    ASSERT_EQ(f->Write(data.data(), 5000), 5000);
    EXPECT_TRUE(f->ReOpen(OPENMODE_READWRITE));
    EXPECT_EQ(f->GetSize(), 0);
    // The write alone stored 4096 bytes; the second block shows that ReOpen wrote the cached one
    // back before forgetting the content.
    EXPECT_EQ(StoredSize(*f), 8192);
    Bytes back(100);
    EXPECT_EQ(f->Read(back.data(), 100), 0);

    ASSERT_EQ(f->Write(data.data(), 100), 100);
    f->Close();
    EXPECT_EQ(f->GetSize(), 100);
    EXPECT_EQ(f->GetPosition(), 0);
    EXPECT_FALSE(f->IsOpen());
    // Closing a file that is already closed must do no harm.
    f->Close();

    // Over a swap file ReOpen is refused.
    AutoPtr<IFile> swap(new SwapFile(W(m_dir + "/"), nullptr));
    EncryptedRandomAccessFile onSwap(std::move(swap), nullptr);
    EXPECT_FALSE(onSwap.ReOpen(OPENMODE_READWRITE));
}

TEST_F(EncryptedFile, BlockLayerRefusals)
{
    BinaryFile stored(W(m_dir + "/blocks"), OPENMODE_READWRITE_NEW, nullptr, true);
    OpenSslAes256BlockEncryption aes(nullptr);
    // The block layer works on the two objects above, which are declared first and therefore
    // outlive it.
    EncryptedBlockIOSingleCache io(stored, aes);
    const Bytes data = Pattern(4096, 5);
    Bytes out(4096);
    struct Case {
        const char* place;
        const char* problem;
        std::function<void()> call;
    };
    // The fourth case ends at 4000 + 100 = 4100, past the 4096 bytes of a block. The last one asks
    // for block 3 while the stored file is still empty. None of these calls may leave a block in
    // the cache, as the check for index -1 below relies on that.
    const Case cases[] = {
        {"EncryptedBlockIOSingleCache::WriteBlock", "Invalid negative block index",
         [&] { io.WriteBlock(-1, data.data(), true); }},
        {"EncryptedBlockIOSingleCache::ReadBlock", "Invalid negative block index",
         [&] { io.ReadBlock(-1, out.data()); }},
        {"EncryptedBlockIOSingleCache::UpdateBlock", "Invalid negative block index",
         [&] { io.UpdateBlock(-1, data.data(), 0, 1); }},
        {"EncryptedBlockIOSingleCache::UpdateBlock",
         "Invalid offset or size or trying to update past a block boundaries",
         [&] { io.UpdateBlock(0, data.data(), 4000, 100); }},
        {"EncryptedBlockIOSingleCache::UpdateBlock",
         "Invalid offset or size or trying to update past a block boundaries",
         [&] { io.UpdateBlock(0, data.data(), -1, 1); }},
        {"EncryptedBlockIOSingleCache::DoReadBlock", "Disk read error",
         [&] { io.ReadBlock(3, out.data()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        Caught caught = CatchError(c.call);
        EXPECT_EQ(caught.key, "SwapFileEncryptErr");
        EXPECT_EQ(caught.params, (std::vector<std::string>{c.place, c.problem}));
    }

    // An update of no bytes still loads the block and marks it modified.
    io.WriteBlock(0, data.data(), false);
    // Written with false as its last argument, the block goes to the stored file without entering
    // the cache, and -1 stands for an empty cache. The update that follows therefore has to load
    // it from there.
    EXPECT_EQ(io.GetCachedBlockIndex(), -1);
    io.UpdateBlock(0, data.data(), 0, 0);
    EXPECT_EQ(io.GetCachedBlockIndex(), 0);
    EXPECT_TRUE(io.IsCachedBlockModified());
    io.Flush();
    EXPECT_FALSE(io.IsCachedBlockModified());
    io.ReadBlock(0, out.data());
    EXPECT_EQ(out, data);
}

// Each file has its own key: another file's stored bytes read as other bytes,
// without an error.
TEST_F(EncryptedFile, KeysDifferBetweenFiles)
{
    // Both files get the same bytes at the same block numbers, so a difference between the stored
    // files can come only from the keys.
    const Bytes data = Pattern(8192, 6);
    AutoPtr<EncryptedRandomAccessFile> a = Open("a");
    AutoPtr<EncryptedRandomAccessFile> b = Open("b");
    ASSERT_EQ(a->Write(data.data(), 8192), 8192);
    ASSERT_EQ(b->Write(data.data(), 8192), 8192);
    a->Flush();
    b->Flush();
    const Bytes storedA = Slurp(m_dir + "/a");
    ASSERT_EQ(storedA.size(), 8192u);
    EXPECT_NE(storedA, Slurp(m_dir + "/b"));
    // The stored bytes of the first file are copied over those of the second, below its cipher.
    // The second file was flushed before, so no modified block is left to overwrite them.
    IFile& storedB = b->GetStoredFile();
    ASSERT_EQ(storedB.Seek(0, IFile::DIRECTION_FROM_START), 0);
    ASSERT_EQ(storedB.Write(storedA.data(), 8192), 8192);
    storedB.Flush();
    ASSERT_EQ(b->Seek(0, IFile::DIRECTION_FROM_START), 0);
    Bytes back(8192);
    // The plain size of the second file is still 8192, so the read returns its full length, with
    // bytes deciphered under the wrong key.
    EXPECT_EQ(b->Read(back.data(), 8192), 8192);
    EXPECT_NE(back, data);
    ASSERT_EQ(a->Seek(0, IFile::DIRECTION_FROM_START), 0);
    EXPECT_EQ(a->Read(back.data(), 8192), 8192);
    EXPECT_EQ(back, data);
}

// Bytes that no write covered read as zeros: gaps left by a seek beyond the
// end, the rest of a new block, and blocks the stored file held before.
TEST_F(EncryptedFile, UncoveredBytesReadAsZeros)
{
    {
        // The inner scope closes the stream, so the junk is on disk before the file is opened. Its
        // 40000 bytes reach into block 9, beyond everything this test touches.
        std::ofstream stale(m_dir + "/stale", std::ios::binary);
        const std::string junk(40000, '\xFF');
        stale.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    AutoPtr<EncryptedRandomAccessFile> f = Open("stale", OPENMODE_READWRITE);
    EXPECT_EQ(f->GetSize(), 0);
    ASSERT_EQ(f->Write("abc", 3), 3);
    // Offset 20000 lies in block 4, which starts at 16384. Blocks 1 to 3 are skipped by both
    // writes and must still read as zeros, not as the junk run through the cipher.
    ASSERT_EQ(f->Seek(20000, IFile::DIRECTION_FROM_START), 20000);
    ASSERT_EQ(f->Write("xyz", 3), 3);
    EXPECT_EQ(f->GetSize(), 20003);
    ASSERT_EQ(f->Seek(0, IFile::DIRECTION_FROM_START), 0);
    Bytes back(30000, 0xEE);
    ASSERT_EQ(f->Read(back.data(), 30000), 20003);
    Bytes expected(20003, 0);
    std::memcpy(expected.data(), "abc", 3);
    std::memcpy(expected.data() + 20000, "xyz", 3);
    back.resize(20003);
    EXPECT_EQ(back, expected);

    // The rest of the last block is zero as well once the file grows over it.
    ASSERT_EQ(f->Extend(24576), 24576);
    ASSERT_EQ(f->Seek(20003, IFile::DIRECTION_FROM_START), 20003);
    // 24576 - 20003 = 4573 bytes: the last 477 of block 4 and the whole of block 5.
    back.assign(4573, 0xEE);
    EXPECT_EQ(f->Read(back.data(), 4573), 4573);
    EXPECT_EQ(back, Bytes(4573, 0));
}

// A file written with encryption on holds none of its plain bytes, also when
// it is an anonymous swap file in the working directory.
TEST_F(EncryptedFile, StoredBytesHoldNoPlainText)
{
    std::string text;
    while (text.size() < 50000)
        text += "PLENTH-SECRET-ROW-" + std::to_string(text.size()) + ";";
    // Looks for 12-byte samples taken every 997 bytes and for the prefix all rows share. The loop
    // condition keeps each sample at its full length; a shorter one could match by chance.
    auto holdsPlainText = [&](const Bytes& in_stored) {
        const std::string stored(in_stored.begin(), in_stored.end());
        for (size_t at = 0; at + 12 <= text.size(); at += 997)
            if (stored.find(text.substr(at, 12)) != std::string::npos)
                return true;
        return stored.find("PLENTH-SECRET") != std::string::npos;
    };
    {
        AutoPtr<EncryptedRandomAccessFile> f = Open("scan");
        ASSERT_EQ(f->Write(text.data(), static_cast<int64_t>(text.size())),
                  static_cast<int64_t>(text.size()));
        // Close writes the last partial block back; without it the stored file would be one block
        // short.
        f->Close();
    }
    const Bytes named = Slurp(m_dir + "/scan");
    // The size is rounded up to whole blocks: 50000 bytes would need 13 of them, which is 53248.
    EXPECT_EQ(named.size(), (text.size() + 4095) / 4096 * 4096);
    EXPECT_FALSE(holdsPlainText(named));

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // The swap file below is created in the working directory, so the process moves to the test's
    // directory first. That setting is shared by the whole process and is put back at the end.
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    {
        // Given a null stored file, the object makes a swap file of its own, which is why the cast
        // to SwapFile below holds.
        EncryptedRandomAccessFile swap{AutoPtr<IFile>(), nullptr};
        EXPECT_EQ(Utf8(swap.GetName()).compare(0, 4, ".swp"), 0);
        ASSERT_EQ(swap.Write(text.data(), static_cast<int64_t>(text.size())),
                  static_cast<int64_t>(text.size()));
        swap.Flush();
        const int fd = static_cast<SwapFile&>(swap.GetStoredFile()).GetFD();
        // The file is reached through its descriptor, as it has no lasting name to open. Flush has
        // to come first, or the last block would be missing from the comparison of sizes.
        const Bytes stored = Slurp("/proc/self/fd/" + std::to_string(fd));
        EXPECT_EQ(stored.size(), named.size());
        EXPECT_FALSE(holdsPlainText(stored));
        ASSERT_EQ(swap.Seek(0, IFile::DIRECTION_FROM_START), 0);
        std::string back(text.size(), '\0');
        ASSERT_EQ(swap.Read(&back[0], static_cast<int64_t>(back.size())), static_cast<int64_t>(back.size()));
        EXPECT_EQ(back, text);
    }
    ASSERT_EQ(chdir(cwd), 0);
    // The swap file went with the scope above, and its bytes must have left the shared count.
    EXPECT_EQ(SwapFile::GetUsedSwapDiskSize(), 0u);
}

// Random reads, writes and seeks agree with a plain model of the file.
TEST_F(EncryptedFile, AgreesWithAPlainModel)
{
    AutoPtr<IFile> stored(new SwapFile(W(m_dir + "/"), nullptr));
    EncryptedRandomAccessFile f(std::move(stored), nullptr);
    f.SetErrorMode(IFile::ERRORMODE_THROW);
    Bytes model;
    int64_t position = 0;
    unsigned x = 99;
    // A fixed seed and unsigned arithmetic that wraps make every run take the same steps, so a
    // failing step number can be repeated. The lowest eight bits are dropped because they repeat
    // quickly in a generator of this kind.
    auto next = [&](unsigned in_bound) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % in_bound;
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const unsigned op = next(10);
        if (op < 4) {
            // About a third of the writes are one to three whole blocks long, the others 1 to 9000
            // bytes, so that full blocks and partial updates mix.
            const size_t size = next(3) == 0 ? 4096 * (1 + next(3)) : 1 + next(9000);
            const Bytes data = Pattern(size, static_cast<unsigned>(step));
            ASSERT_EQ(f.Write(data.data(), static_cast<int64_t>(size)), static_cast<int64_t>(size));
            // The model fills a gap left by a seek past the end with zeros, as the file must.
            if (model.size() < position + size)
                model.resize(position + size, 0);
            std::copy(data.begin(), data.end(), model.begin() + position);
            position += static_cast<int64_t>(size);
        } else if (op < 8) {
            const size_t size = 1 + next(12000);
            Bytes back(size);
            // A read returns what is left before the end, and 0 when the position is at or past
            // it.
            const int64_t expected =
                position >= static_cast<int64_t>(model.size())
                    ? 0
                    : std::min<int64_t>(static_cast<int64_t>(size), static_cast<int64_t>(model.size()) - position);
            ASSERT_EQ(f.Read(back.data(), static_cast<int64_t>(size)), expected);
            // Nothing to compare past the end (the model may hold no bytes at all).
            if (expected > 0) {
                ASSERT_TRUE(std::equal(back.begin(), back.begin() + expected, model.begin() + position));
            }
            position += expected;
        } else {
            // The target may lie up to 8999 bytes past the end. The added 9000 also keeps the
            // bound above zero when the model is empty, where the remainder would otherwise divide
            // by zero.
            position = next(static_cast<unsigned>(model.size() + 9000));
            ASSERT_EQ(f.Seek(position, IFile::DIRECTION_FROM_START), position);
        }
        ASSERT_EQ(f.GetSize(), static_cast<int64_t>(model.size()));
        ASSERT_LE(model.size(), 200000u);
        // Starting afresh here bounds the size: from 150000, a seek of 8999 past the end and a
        // write of 12288 reach 171287, below the limit asserted above. It also tests Clear in the
        // middle of a run, and the model's position returns to 0 with the file's.
        if (model.size() > 150000) {
            f.Clear();
            model.clear();
            position = 0;
        }
    }
}
