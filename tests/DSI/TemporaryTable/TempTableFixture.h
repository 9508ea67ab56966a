// The pieces the swap-manager and temporary-table tests share: an assistant
// that releases the least recently used block whose appending and reading
// ended, a fixture that installs a driver, a memory manager, the swap folder
// and the value factories, and access to a device's stored file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AttributeData.h"
#include "BinaryFile.h"
#include "DSITestDriver.h"
#include "EncryptedRandomAccessFile.h"
#include "ErrorException.h"
#include "ISwapAssistant.h"
#include "MemoryContextFixture.h"
#include "MemoryManager.h"
#include "RowBlock.h"
#include "RowStorageFixture.h"
#include "SingletonWrapperT.h"
#include "SwapFile.h"
#include "SwapTestUtil.h"
#include "TalvikSettingReader.h"
#include "TestEnv.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace temptest {

using Talvik::DSI::RowBlock;

// Keeps the resident blocks in a map with a time stamp and a busy flag for each. The pointers are
// borrowed: blocks are never deleted here, only forgotten or handed back by ReleaseBlock.
class LruAssistant : public Talvik::DSI::ISwapAssistant {
public:
    // Kept apart from the assistant so that clones can add to the same counts.
    struct Counters {
        int released = 0;
        int registered = 0;
    };
    explicit LruAssistant(std::shared_ptr<Counters> in_counters = std::make_shared<Counters>())
        : m_counters(in_counters)
    {
    }

    // A new block starts as busy and as the most recently used, so ReleaseBlock passes it over
    // until its appending is marked as finished.
    void RegisterBlock(RowBlock* in_block) override
    {
        m_blocks[in_block] = Entry{++m_clock, true};
        m_counters->registered++;
    }
    bool CanAllocateBlock(const Talvik::DSI::RowBlockProperties&) override { return m_canAllocate; }
    Talvik::Support::AutoPtr<ISwapAssistant> Clone() override
    {
        // The clone shares the counters but starts with no blocks, a clock of its own and
        // m_canAllocate at true.
        return Talvik::Support::AutoPtr<ISwapAssistant>(new LruAssistant(m_counters));
    }
    uint64_t GetResidentBlockCount() override { return m_blocks.size(); }
    RowBlock* GetResidentBlock(uint64_t in_row) override
    {
        for (auto& b : m_blocks)
            if (b.first->HasRow(in_row)) {
                // Being found counts as a use and makes the block busy again, so it cannot be
                // released until MarkFinishRetrieving is called for it.
                b.second = Entry{++m_clock, true};
                return b.first;
            }
        return nullptr;
    }
    void MarkFinishAppending(RowBlock* in_block) override { Finish(in_block); }
    void MarkFinishRetrieving(RowBlock* in_block) override { Finish(in_block); }
    // Picks the block with the lowest stamp among those that are not busy. With stamps 1 (busy), 2
    // and 3, the block stamped 2 goes. The result is null when there are no blocks or each one is
    // busy.
    RowBlock* ReleaseBlock() override
    {
        auto oldest = m_blocks.end();
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
            if (!it->second.busy && (oldest == m_blocks.end() || it->second.used < oldest->second.used))
                oldest = it;
        if (oldest == m_blocks.end())
            return nullptr;
        RowBlock* block = oldest->first;
        // Taken out of the map first, so GetResidentBlock no longer finds a block that is about to
        // be used for other rows.
        m_blocks.erase(oldest);
        m_counters->released++;
        return block;
    }
    // Forgets the blocks but keeps the clock and the counters running.
    void Reset() override { m_blocks.clear(); }

    bool m_canAllocate = true;
    std::shared_ptr<Counters> m_counters;

private:
    struct Entry {
        uint64_t used;
        bool busy;
    };
    // Clears the busy flag and leaves the stamp alone: finishing is not a use. A block that is not
    // registered is ignored.
    void Finish(RowBlock* in_block)
    {
        auto it = m_blocks.find(in_block);
        if (it != m_blocks.end())
            it->second.busy = false;
    }
    std::map<RowBlock*, Entry> m_blocks;
    uint64_t m_clock = 0;
};

inline std::string KeyOf(const Talvik::Support::ErrorException& in_error)
{
    return mmtest::KeyOf(in_error);
}

// The key of what the call throws, "" when it throws nothing.
template <typename F>
std::string ErrorKey(F in_call)
{
    // Exceptions not derived from ErrorException pass through to the caller.
    try {
        in_call();
    } catch (const Talvik::Support::ErrorException& e) {
        return KeyOf(e);
    }
    return "";
}

// The key of the diagnostic a "SwapFileErr" carries as its third parameter.
inline std::string InnerKeyOf(const Talvik::Support::ErrorException& in_error)
{
    const auto& params = in_error.GetLocalizableDiagnostic().GetMessageParameters();
    // These checks have to come before the cast below, which is valid just for a parameter that is
    // itself a diagnostic. Other errors give "", which matches no expected key.
    if (params.size() != 3 || !params[2].GetImpl()->IsLocalizedDiagnostic())
        return "";
    const auto* inner =
        static_cast<const Talvik::Support::LocalizableDiagnostic::Impl*>(params[2].GetImpl().Get());
    return inner->GetMessageKey().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

// A driver, a memory manager of a chosen size and strategy, a fresh swap
// folder, swap encryption as asked and the process-wide value factories.
class TempTableTest : public swaptest::PlatformTest {
protected:
    void SetUp() override
    {
        swaptest::PlatformTest::SetUp();
        // Saved before Install overwrites the global, so that TearDown can restore it for the
        // tests that follow.
        m_savedStrategy = Talvik::DSI::g_memoryStrategy;
        m_dir = plenth_test::MakeTempDir("temptable");
        Talvik::Support::TalvikSettingReader::SetSwapFilePath(m_dir);
        m_driver.reset(new dsitest::ScopedDriver());
        // The default for tests that set no limit of their own: 64 MiB and strategy 2.
        Install(64u << 20, 100, 2);
        // Static because the metadata factory is given its address and must not outlive it.
        static Talvik::Support::SqlDataTypeUtilities s_utilities;
        Talvik::Support::SingletonWrapperT<Talvik::Support::SqlTypeMetadataFactory>::SetInstance(
            new Talvik::Support::SqlTypeMetadataFactory(&s_utilities, Talvik::Support::ENC_UTF_8,
                                                        Talvik::Support::ENC_UTF_16LE));
        Talvik::Support::SingletonWrapperT<Talvik::Support::SqlDataFactory>::SetInstance(
            new Talvik::Support::SqlDataFactory());
    }
    void TearDown() override
    {
        Talvik::Support::SingletonWrapperT<Talvik::Support::SqlDataFactory>::DeleteInstance();
        Talvik::Support::SingletonWrapperT<Talvik::Support::SqlTypeMetadataFactory>::DeleteInstance();
        // The limit and the strategy below are process-wide, so a value left by one test would
        // reach the next.
        Talvik::Support::SwapFile::SetSwapFileLimit(0);
        Talvik::DSI::MemoryManager::SetInstance(nullptr);
        m_driver.reset();
        Talvik::DSI::g_memoryStrategy = m_savedStrategy;
        swaptest::PlatformTest::TearDown();
    }
    void Install(uint32_t in_maximum, uint16_t in_percent, uint16_t in_strategy)
    {
        // The strategy is set before the manager is constructed and made the instance. A repeated
        // call replaces that instance, so tests drop the swap managers charged to the old one
        // first.
        Talvik::DSI::g_memoryStrategy = in_strategy;
        m_manager = new Talvik::DSI::MemoryManager(in_maximum, in_percent);
        Talvik::DSI::MemoryManager::SetInstance(m_manager);
    }
    // Sets property 33 on this test's driver to 1 or 0. The driver is created anew in SetUp, so
    // the setting does not carry over to other tests.
    void Encrypt(bool in_on)
    {
        m_driver->driver.SetProperty(
            33, Talvik::Support::AttributeData::MakeNewUInt32AttributeData(in_on ? 1 : 0));
    }

    std::unique_ptr<dsitest::ScopedDriver> m_driver;
    Talvik::DSI::MemoryManager* m_manager = nullptr;
    mmtest::TestContext m_context{60000};
    std::string m_dir;
    uint16_t m_savedStrategy = 2;
};

// The descriptor of the swap file under a device's file (encrypted or not).
inline int StoredFd(Talvik::Support::IFile& in_file)
{
    // Steps through the encrypting file, if there is one, to the file that stores its bytes. The
    // result is -1 when that is not a BinaryFile.
    Talvik::Support::IFile* file = &in_file;
    if (auto* encrypted = dynamic_cast<Talvik::Support::EncryptedRandomAccessFile*>(file))
        file = &encrypted->GetStoredFile();
    auto* binary = dynamic_cast<Talvik::Support::BinaryFile*>(file);
    return binary ? binary->GetFD() : -1;
}

// Every byte of the stored file, read through /proc/self/fd.
inline std::string StoredBytes(Talvik::Support::IFile& in_file)
{
    // Flushed first, so that buffered writes are in the file before it is read. For an encrypted
    // file the result is what is stored, not the plain content; "" also stands for a file without
    // a known descriptor.
    in_file.Flush();
    const int fd = StoredFd(in_file);
    if (fd < 0)
        return "";
    swaptest::Bytes bytes = swaptest::Slurp("/proc/self/fd/" + std::to_string(fd));
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace temptest
