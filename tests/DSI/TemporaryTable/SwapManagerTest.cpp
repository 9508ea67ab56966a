// Swap devices and swap managers: the image index, the block accounting, the
// reading and appending protocol, and damaged or limited swap files.
#include <sys/stat.h>
#include <sql.h>
#include <sqlext.h>

#include "DSIException.h"
#include "SupportException.h"
#include "SwapDevice.h"
#include "SwapManager.h"
#include "TempTableFixture.h"
#include "swapname.h"

namespace {

using namespace Talvik;
using DSI::DiskSwapDevice;
using DSI::SwapManager;
using rowstorage::Col;
using temptest::KeyOf;

// Column 0 takes the row number and column 1 the text of Text; Append, Serialised and ExpectRow
// rely on this order.
const std::vector<Col> kCols = {{SQL_INTEGER}, {SQL_VARCHAR, 40}};

// Builds a value that names its row and whose length varies, so that a mixed-up row or a wrong
// length shows in the comparison. Row 25 gives "row 25" and two x's, since 25 % 23 is 2; row 23
// gets no x.
std::string Text(uint64_t in_row)
{
    return "row " + std::to_string(in_row) + std::string(in_row % 23, 'x');
}

class SwapManagerTest : public temptest::TempTableTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first: it installs the memory manager and the value factories
        // before the columns are made.
        temptest::TempTableTest::SetUp();
        m_columns = rowstorage::MakeColumns(kCols);
    }
    // Replaces the manager under test. The new SwapManager is constructed before reset destroys
    // the old one, so for a moment both exist; loops that check the available memory therefore
    // drop the old manager themselves first. m_assistant is kept just to read the counters and is
    // not deleted here.
    SwapManager* Make(bool in_compressed, uint32_t in_minimum, uint32_t in_hint = 2000)
    {
        m_assistant = new temptest::LruAssistant();
        m_swap.reset(new SwapManager(m_context, in_hint, m_columns.Get(), nullptr, 256, in_minimum,
                                     m_assistant, in_compressed));
        return m_swap.get();
    }
    uint64_t Total() const { return m_swap->GetBlockProperties().GetTotalBlockSize(); }
    // The memory of one block of a layout over the test's columns.
    uint64_t TotalFor(bool in_compressed, uint32_t in_hint = 2000) const
    {
        // Computed from a layout of its own because the tests have to choose the size of the
        // memory manager with Install before Make can build a swap manager. The 256 and the
        // default hint have to match those in Make, or the limits would not come out as whole
        // blocks.
        return DSI::RowBlockProperties(m_columns.Get(), nullptr, 256, in_hint, in_compressed)
            .GetTotalBlockSize();
    }
    // Appends rows whose cells name their row.
    void Append(uint64_t in_rows)
    {
        for (uint64_t i = 0; i < in_rows; ++i) {
            // The number is taken before AppendRow and from the manager, not from i, so a second
            // call goes on where the first ended: Append(10) followed by Append(5) writes rows 10
            // to 14. After a Reset it starts at 0 again.
            const uint64_t r = m_swap->GetRowCount();
            DSI::RowBlock* block = m_swap->AppendRow();
            const int32_t n = int32_t(r);
            block->WriteData(0, &n, 4);
            const std::string t = Text(r);
            block->WriteData(1, t.data(), uint32_t(t.size()));
        }
    }
    // Moves io_block to the block that holds the row and compares the text cell. The pointer is
    // passed by reference so that a run of calls carries on from the block reached last. A failed
    // ASSERT leaves just this helper; the caller's loop goes on.
    void ExpectRow(DSI::RowBlock*& io_block, uint64_t in_row)
    {
        m_swap->MoveToRow(io_block, in_row, true);
        rowstorage::Holder h(SQL_VARCHAR, 40);
        io_block->RetrieveData(in_row, 1, h.data.Get(), 0, -1);
        ASSERT_EQ(Text(in_row), h.Bytes()) << "row " << in_row;
    }
    // Null both when the manager has no device yet and when its device is not a disk device.
    DiskSwapDevice* Device() { return dynamic_cast<DiskSwapDevice*>(m_swap->GetSwapDevice()); }

    // Declared before m_swap, and so destroyed after it, because the manager is built on a pointer
    // to these columns.
    Support::AutoPtr<DSI::DSIResultSetColumns> m_columns;
    temptest::LruAssistant* m_assistant = nullptr;
    std::unique_ptr<SwapManager> m_swap;
};

// A compressed block of rows, serialised, its encoder handed on, as a swap
// manager hands blocks to its device.
std::unique_ptr<DSI::RowBlock> Serialised(const DSI::RowBlockProperties& in_layout, uint64_t in_start,
                                          uint32_t in_rows)
{
    std::unique_ptr<DSI::RowBlock> block(new DSI::RowBlock(&in_layout));
    block->PrepareWrite();
    // Sets the first row and a count of zero; the appends below then raise the count. Rows are
    // addressed by their absolute number later, so a block starting at 100 answers for row 120.
    block->Update(in_start, 0);
    for (uint32_t i = 0; i < in_rows; ++i) {
        // The rows have to fit one block: a refused append fails the test.
        EXPECT_TRUE(block->AppendRow());
        const int32_t n = int32_t(in_start + i);
        block->WriteData(0, &n, 4);
        const std::string t = Text(in_start + i);
        block->WriteData(1, t.data(), uint32_t(t.size()));
    }
    block->Serialize();
    DSI::RowBlock carrier(&in_layout);
    carrier.TransferSlick(*block);  // the encoder dies with the carrier
    return block;
}

TEST_F(SwapManagerTest, DeviceIndexesImagesBackToBack)
{
    // The hint is far above the default 2000 because the first block built below has to take 100
    // rows.
    Make(true, 1, 64 * 1024);
    // A second device, driven directly, so that the index can be checked without the manager
    // deciding when blocks are written.
    DiskSwapDevice device(*m_swap);
    DiskSwapDevice::FileMarker marker;
    // An empty index finds nothing, neither row 0 nor the largest row number.
    for (uint64_t row : {0ull, 99ull, 100ull, ~0ull})
        EXPECT_FALSE(device.FindBlock(marker, row));

    // The three images cover rows 0 to 99, 100 to 149 and 150 to 156, so 157 is the first row
    // without one.
    auto first = Serialised(m_swap->GetBlockProperties(), 0, 100);
    auto second = Serialised(m_swap->GetBlockProperties(), 100, 50);
    auto third = Serialised(m_swap->GetBlockProperties(), 150, 7);
    device.FlushBlock(*first);
    device.FlushBlock(*second);
    device.FlushBlock(*third);
    // Rows 99 and 100 sit on either side of a boundary: the end of an image, start plus count,
    // already belongs to the next one.
    ASSERT_TRUE(device.FindBlock(marker, 99));
    EXPECT_EQ(0u, marker.m_startRow);
    EXPECT_EQ(100u, marker.m_rowCount);
    ASSERT_TRUE(device.FindBlock(marker, 100));
    EXPECT_EQ(100u, marker.m_startRow);
    ASSERT_TRUE(device.FindBlock(marker, 149));
    EXPECT_FALSE(device.FindBlock(marker, 157));
    // Images lie at the running sum of the lengths before them.
    int64_t expected = 0;
    for (const auto& m : device.GetFileMarkers()) {
        EXPECT_EQ(expected, m.m_offset);
        EXPECT_GT(m.m_length, 0);
        expected += m.m_length;
    }
    EXPECT_EQ(expected, device.GetNextWritePosition());
    // A block whose first row has an image is not written again.
    device.FlushBlock(*second);
    EXPECT_EQ(expected, device.GetNextWritePosition());
    EXPECT_EQ(3u, device.GetFileMarkers().size());

    // Read back into a fresh block.
    DSI::RowBlock back(&m_swap->GetBlockProperties());
    // Any row of an image brings in the whole image: asking for row 120 returns its start, 100,
    // and its count, 50.
    auto where = device.ReadBlock(120, back);
    EXPECT_EQ(100u, where.first);
    EXPECT_EQ(50u, where.second);
    rowstorage::Holder h(SQL_VARCHAR, 40);
    back.RetrieveData(120, 1, h.data.Get(), 0, -1);
    EXPECT_EQ(Text(120), h.Bytes());

    // Beyond every image: an invalid operation, not a file error.
    DSI::RowBlock other(&m_swap->GetBlockProperties());
    EXPECT_THROW(device.ReadBlock(157, other), Support::InvalidOperationException);

    // Reset forgets the index as well as the write position. Row 0 had an image before, so a
    // leftover entry would make the next FlushBlock skip the block instead of writing it at offset
    // 0.
    device.Reset();
    EXPECT_EQ(0, device.GetNextWritePosition());
    EXPECT_FALSE(device.FindBlock(marker, 0));
    auto again = Serialised(m_swap->GetBlockProperties(), 0, 3);
    device.FlushBlock(*again);
    ASSERT_TRUE(device.FindBlock(marker, 2));
    EXPECT_EQ(0, marker.m_offset);
}

TEST_F(SwapManagerTest, FactoryAndFileNames)
{
    Make(false, 1);
    try {
        DSI::SwapDeviceFactory::CreateSwapDevice(nullptr);
        ADD_FAILURE() << "no InvalidNullParam";
    } catch (const Support::ErrorException& e) {
        EXPECT_EQ("InvalidNullParam", KeyOf(e));
        EXPECT_EQ(Support::SUPPORT_ERROR, e.GetComponentId());
    }
    // Strategy 1 must not yield a disk device; 2 and 3 must. The global is overwritten directly
    // here, and the fixture's TearDown puts the saved value back.
    for (uint16_t strategy : {1, 2, 3}) {
        DSI::g_memoryStrategy = strategy;
        Support::AutoPtr<DSI::SwapDevice> device = DSI::SwapDeviceFactory::CreateSwapDevice(m_swap.get());
        EXPECT_EQ(strategy != 1, dynamic_cast<DiskSwapDevice*>(device.Get()) != nullptr);
    }
    // No other code of this program asks for names.
    EXPECT_EQ("swp-1.tmp", GetSwapFileName());
    EXPECT_EQ("swp-2.tmp", GetSwapFileName());
}

TEST_F(SwapManagerTest, FirstAppendTurnsTheReservationIntoBlocks)
{
    // The size the fixture's SetUp installs, so the differences below are exactly what the swap
    // manager charges.
    const uint64_t maximum = 64u << 20;
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        Make(compressed, 2);
        // The minimum of two blocks is charged on construction, and a compressing manager charges
        // one more for its cache block.
        const uint64_t blocks = compressed ? 3 : 2;
        EXPECT_EQ(maximum - blocks * Total(), m_manager->AvailableMemory());
        EXPECT_EQ(0u, m_swap->GetOwnedBlockCount());
        DSI::RowBlock* block = m_swap->AppendRow();
        ASSERT_NE(nullptr, block);
        // The owned count leaves the cache block out: it is 2 in both modes although three blocks
        // are charged when compressing.
        EXPECT_EQ(2u, m_swap->GetOwnedBlockCount());
        EXPECT_EQ(compressed, m_swap->HasCacheBlock());
        EXPECT_EQ(1u, m_swap->GetBlockCount());
        EXPECT_EQ(1u, m_swap->GetRowCount());
        // Unchanged by the append: the blocks are paid for from the reservation and not charged a
        // second time.
        EXPECT_EQ(maximum - blocks * Total(), m_manager->AvailableMemory());
        // Gives back the whole charge, so the second pass starts from the full maximum.
        m_swap.reset();
        EXPECT_EQ(maximum, m_manager->AvailableMemory());
    }
}

TEST_F(SwapManagerTest, AppendingAndMovingFollowTheBlocks)
{
    // A small hint keeps the number of rows per block low, and the minimum of two is what FreePool
    // has to stop at below.
    Make(false, 2, 400);
    const uint32_t perBlock = m_swap->GetBlockProperties().GetRowsPerBlock();
    // With one row per block the second block would be full after its first row, and the check
    // that reading ends appending would prove nothing.
    ASSERT_GT(perBlock, 1u);
    DSI::RowBlock* first = m_swap->AppendRow();
    for (uint32_t i = 1; i < perBlock; ++i)
        EXPECT_EQ(first, m_swap->AppendRow());
    DSI::RowBlock* second = m_swap->AppendRow();
    EXPECT_NE(first, second);
    EXPECT_EQ(perBlock, second->GetStartRowNum());

    // Moving within the given block: false; to another resident block: true.
    DSI::RowBlock* at = second;
    EXPECT_FALSE(m_swap->MoveToRow(at, perBlock, true));
    EXPECT_TRUE(m_swap->MoveToRow(at, 0, true));
    EXPECT_EQ(first, at);
    // The blocks all stay resident, so no swap device has been created.
    EXPECT_EQ(nullptr, m_swap->GetSwapDevice());
    // Reading ended appending: the next row opens a new block although the last had room.
    DSI::RowBlock* third = m_swap->AppendRow();
    EXPECT_NE(second, third);
    // The first block holds perBlock rows and the second just one, so the third starts at perBlock
    // + 1.
    EXPECT_EQ(perBlock + 1, third->GetStartRowNum());
    EXPECT_EQ(3u, m_swap->GetBlockCount());
    try {
        // The row count is one past the last row. The refused move must also leave the caller's
        // block pointer as it was, which is checked after the catch.
        m_swap->MoveToRow(at, m_swap->GetRowCount(), true);
        ADD_FAILURE() << "no SwapInvalidRowNum";
    } catch (const DSI::DSIException& e) {
        EXPECT_EQ("SwapInvalidRowNum", KeyOf(e));
    }
    EXPECT_EQ(first, at);

    m_swap->Reset();
    EXPECT_EQ(0u, m_swap->GetRowCount());
    // After Reset no block holds rows, so each owned block is in the pool. FreePool then gives
    // blocks back down to the minimum of two, not to zero.
    EXPECT_EQ(m_swap->GetOwnedBlockCount(), m_swap->GetPoolSize());
    m_swap->FreePool();
    EXPECT_EQ(2u, m_swap->GetOwnedBlockCount());
}

TEST_F(SwapManagerTest, SwapsUnderAMemoryLimitAndReadsBack)
{
    for (uint16_t strategy : {2, 3})
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "strategy " << strategy << " compressed " << compressed);
            const uint64_t total = TotalFor(compressed);
            // Room for three blocks and ten bytes: a fourth block cannot be charged, so further
            // rows need a resident block to be released. When compressing, the cache block takes
            // one of the three.
            Install(uint32_t(3 * total + 10), 100, strategy);
            Make(compressed, 1);
            Append(3000);
            ASSERT_NE(nullptr, Device());
            EXPECT_GT(m_assistant->m_counters->released, 0);
            // The charge is every block the manager holds, the cache block included.
            EXPECT_EQ(3 * total + 10 - (m_swap->GetOwnedBlockCount() + (compressed ? 1 : 0)) * total,
                      m_manager->AvailableMemory());
            // Null means no block is held yet; the first MoveToRow fills it in.
            DSI::RowBlock* at = nullptr;
            for (uint64_t r = 0; r < 3000; r += 7)
                ExpectRow(at, r);
            // Backwards through each row, against the order of writing. The test r-- > 0 compares
            // before it decrements, so the body sees 2999 down to 0 without the unsigned counter
            // wrapping inside it.
            for (uint64_t r = 3000; r-- > 0;)
                ExpectRow(at, r);
            // Has to be read while the manager lives, since destroying it takes the used disk size
            // back to zero.
            EXPECT_GT(Support::SwapFile::GetUsedSwapDiskSize(), 0u);
            m_swap.reset();
            EXPECT_EQ(3 * total + 10, m_manager->AvailableMemory());
            EXPECT_EQ(0u, Support::SwapFile::GetUsedSwapDiskSize());
        }
}

TEST_F(SwapManagerTest, MemoryOnlyStrategyRefusesInsteadOfSwapping)
{
    const uint64_t total = TotalFor(false);
    // The limit is exactly two blocks, and strategy 1 has no disk to fall back on.
    Install(uint32_t(2 * total), 100, 1);
    Make(false, 1);
    const uint32_t perBlock = m_swap->GetBlockProperties().GetRowsPerBlock();
    // Fills both blocks to the last row, so the single row appended next needs a third block.
    Append(2 * perBlock);
    try {
        Append(1);
        ADD_FAILURE() << "no DSIMemAllocErr";
    } catch (const DSI::DSIException& e) {
        EXPECT_EQ("DSIMemAllocErr", KeyOf(e));
    }
    EXPECT_EQ(nullptr, m_swap->GetSwapDevice());
}

TEST_F(SwapManagerTest, SwapDiskLimitReachesTheCallerInsideSwapFileErr)
{
    const uint64_t total = TotalFor(false);
    Install(uint32_t(2 * total), 100, 2);
    // The limit is process-wide and allows one block's worth of bytes on disk; TearDown sets it
    // back to 0. With two blocks in memory, 50000 rows run far past both limits.
    Support::SwapFile::SetSwapFileLimit(total);
    Make(false, 1);
    try {
        Append(50000);
        ADD_FAILURE() << "no SwapFileErr";
    } catch (const DSI::DSIException& e) {
        EXPECT_EQ("SwapFileErr", KeyOf(e));
        EXPECT_EQ("SwapLimitErr", temptest::InnerKeyOf(e));
    }
}

TEST_F(SwapManagerTest, DamagedSwapFilesGiveSwapFileErr)
{
    for (bool encrypted : {false, true})
        for (bool compressed : {false, true})
            for (bool truncate : {false, true}) {
                SCOPED_TRACE(testing::Message() << "encrypted " << encrypted << " compressed "
                                                << compressed << " truncate " << truncate);
                // Set before the manager exists, so that the device created during Append already
                // finds the wanted setting.
                Encrypt(encrypted);
                const uint64_t total = TotalFor(compressed);
                Install(uint32_t(3 * total + 10), 100, 2);
                Make(compressed, 1);
                Append(20000);
                ASSERT_NE(nullptr, Device());
                // Two reads from the device leave only blocks with images resident,
                // so that no write follows the damage before the next read.
                DSI::RowBlock* at = nullptr;
                for (uint64_t r : {0, 100, 200, 300})
                    ExpectRow(at, r);
                Support::IFile& file = Device()->GetFile();
                // Pushes buffered bytes out first, so that the damage hits the stored images and
                // no later flush writes over it.
                file.Flush();
                const int fd = temptest::StoredFd(file);
                ASSERT_GE(fd, 0);
                const std::string path = "/proc/self/fd/" + std::to_string(fd);
                // Opening through /proc gives a separate file description on the same file. The
                // seek to its end below then leaves the device's own file position alone, which a
                // descriptor made with dup would not.
                const int other = open(path.c_str(), O_RDWR);
                ASSERT_GE(other, 0);
                // Two kinds of damage: an emptied file makes reads come up short, while
                // overwriting the same length with 0xff lets them succeed and leaves the content
                // to be rejected.
                if (truncate) {
                    ASSERT_EQ(0, ftruncate(other, 0));
                } else {
                    const off_t size = lseek(other, 0, SEEK_END);
                    std::string junk(size_t(size), '\xff');
                    ASSERT_EQ(ssize_t(size), pwrite(other, junk.data(), junk.size(), 0));
                }
                close(other);
                try {
                    // Row 9000 lies far from the rows just read, so its block has to come from the
                    // damaged file. The move and the retrieval share the try because either may be
                    // the call that notices.
                    m_swap->MoveToRow(at, 9000, true);
                    rowstorage::Holder h(SQL_VARCHAR, 40);
                    at->RetrieveData(9000, 1, h.data.Get(), 0, -1);
                    ADD_FAILURE() << "no SwapFileErr: " << h.Bytes();
                } catch (const Support::ErrorException& e) {
                    EXPECT_EQ("SwapFileErr", KeyOf(e));
                    const std::string inner = temptest::InnerKeyOf(e);
                    // A stored block cut short is the encrypting file's own read error.
                    EXPECT_TRUE(inner == "ReadFullyEOF" || inner == "InvalidTemporaryTableData" ||
                                (encrypted && truncate && inner == "SwapFileEncryptErr"))
                        << inner;
                }
                // Dropped before the next pass changes the encryption setting and installs another
                // memory manager.
                m_swap.reset();
            }
}

TEST_F(SwapManagerTest, FinishedWritingRefusesRowsUntilReset)
{
    for (bool releaseCache : {false, true}) {
        Make(true, 2);
        Append(10);
        // Ends writing but not reading: appends are refused, while row 9 can still be read. The
        // argument decides whether the cache block is given up at once.
        m_swap->MarkFinishedWriting(releaseCache);
        EXPECT_EQ(!releaseCache, m_swap->HasCacheBlock());
        EXPECT_THROW(m_swap->AppendRow(), Support::InvalidOperationException);
        DSI::RowBlock* at = nullptr;
        ExpectRow(at, 9);
        // Reset lifts the refusal and restarts the row numbers at 0. In the pass that released the
        // cache block, the appends must bring it back, as HasCacheBlock checks below.
        m_swap->Reset();
        Append(5);
        for (uint64_t r = 0; r < 5; ++r)
            ExpectRow(at, r);
        EXPECT_TRUE(m_swap->HasCacheBlock());
        m_swap.reset();
        // The full 64 MiB are back, so a cache block released and obtained again was neither
        // charged nor returned twice.
        EXPECT_EQ(uint64_t(64u << 20), m_manager->AvailableMemory());
    }
}

TEST_F(SwapManagerTest, TransferBlockMovesSpareBlocks)
{
    Make(false, 1);
    Append(1);
    // A manager built from another one owns its minimum at once, unlike one from Make, which owns
    // none until its first append.
    SwapManager dest(*m_swap, 1);
    EXPECT_EQ(1u, dest.GetOwnedBlockCount());
    // The one block of m_swap holds a row, so there is nothing spare to hand over.
    EXPECT_FALSE(m_swap->TransferBlock(dest));
    SwapManager spare(*m_swap, 1);
    const uint32_t perBlock = spare.GetBlockProperties().GetRowsPerBlock();
    for (uint32_t i = 0; i < 3 * perBlock; ++i)
        spare.AppendRow();
    // Reset turns the three filled blocks into spare ones. The transfer then moves one block:
    // spare goes from 3 to 2 and dest from 1 to 2, with the sum unchanged.
    spare.Reset();
    EXPECT_EQ(3u, spare.GetOwnedBlockCount());
    EXPECT_TRUE(spare.TransferBlock(dest));
    EXPECT_EQ(2u, dest.GetOwnedBlockCount());
    EXPECT_EQ(2u, spare.GetOwnedBlockCount());
}

}  // namespace
