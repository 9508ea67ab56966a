// The row blocks of one temporary table: rows are appended into the newest
// block, and the block that holds a row is handed out for reading. The
// manager keeps the blocks it reserved from the memory manager, takes more
// only while memory is plentiful, and otherwise swaps a block that its
// assistant gives up out to its swap device, reading it back on demand.
// A compressed layout also keeps a cache block that carries the column
// encoder from each finished block to the next.
#pragma once

#include <cstdint>
#include <vector>

#include "AutoPtr.h"
#include "RowProperties.h"

namespace Talvik {
namespace Support {
class ILogger;
}
namespace DSI {

class IColumn;
class IColumns;
class IMemoryContext;
class ISwapAssistant;
class RowBlock;
class SwapDevice;

class SwapManager {
public:
    // Reserves the minimum (plus the cache block of a compressed layout); may
    // wait for memory up to the query's time-out. The assistant is owned from
    // the start, also when construction fails.
    SwapManager(const IMemoryContext& in_memoryContext, uint32_t in_hintBlockSize,
                const IColumns* in_columns, const IColumn* in_extraColumn,
                uint32_t in_longColumnWidth, uint32_t in_minimumBlocks,
                ISwapAssistant* in_swapAssistant, bool in_useCompression);
    // A second manager over the source's layout, fed from free memory and,
    // failing that, from the source's blocks.
    SwapManager(SwapManager& io_source, uint32_t in_minimumBlocks);
    ~SwapManager();

    // Starts a new row; answers the block that holds it.
    RowBlock* AppendRow();
    // Makes io_block the readable block that holds the row; true when
    // io_block changed.
    bool MoveToRow(RowBlock*& io_block, uint64_t in_rowNumber, bool in_finishPrevious);
    void MarkFinishAppending();
    void MarkFinishRetrieving(RowBlock* in_block);
    void MarkFinishedWriting(bool in_releaseCache);
    void CloseBlockForWrite(RowBlock* in_block);
    // Drops every row; the blocks stay.
    void Reset();
    // Gives surplus free blocks back to the memory manager.
    void FreePool();
    bool TransferBlock(SwapManager& io_dest);
    bool TransferBlocksUntilDestinationReachesNumber(SwapManager& io_dest, uint64_t in_target);

    uint64_t GetRowCount() const { return m_rowCount; }
    uint64_t GetBlockCount() const { return m_blockCount; }
    uint64_t GetOwnedBlockCount() const;
    uint64_t GetResidentBlockCount() const;

    const RowBlockProperties& GetBlockProperties() const { return m_blockProperties; }
    bool HasCacheBlock() const { return !m_cacheDS.IsNull(); }
    SwapDevice* GetSwapDevice() const { return m_swapDevice.Get(); }
    uint64_t GetPoolSize() const { return m_blockPool.size(); }

private:
    friend class SwapDevice;

    SwapManager(const SwapManager&) = delete;
    SwapManager& operator=(const SwapManager&) = delete;

    // For swap devices.
    void SerializeRowBlock(RowBlock& io_block, unsigned char*& out_buffer, int64_t& out_length);
    unsigned char* GetRowBlockBuffer(RowBlock& io_block, int64_t in_length);

    bool IsCompressed() const { return m_blockProperties.IsUsingCompression(); }
    IMemoryContext& Context() const;
    uint64_t BlockSize() const { return m_blockProperties.GetTotalBlockSize(); }

    void InitializeSwapDevice();
    RowBlock* GetFreeBlock();
    RowBlock* GetBlockBySwapping();
    RowBlock* GetBlockForRead(uint64_t in_rowNumber);
    RowBlock* AppendRowInNewBlock(uint64_t in_firstRowNumber);
    bool AllocateBlocks(uint32_t in_count, bool in_needCache);
    bool AllocateToMinimumNumberOfOwnedBlocks();
    void CacheWriteDS(RowBlock& io_block);
    void MakeBlockReadable(RowBlock& io_block);
    Support::AutoPtr<RowBlock> RemoveBlockFromService(RowBlock& in_toRemove);
    Support::AutoPtr<RowBlock> RemoveBlockFromService(Support::AutoPtr<RowBlock>& io_toRemove);
    void LogBlockStatistics(const char* in_functionName, const char* in_result);
    static Support::ILogger* GetDriverLog();

    Support::AutoPtr<SwapDevice> m_swapDevice;
    uint64_t m_rowCount;
    uint64_t m_blockCount;
    Support::AutoPtr<ISwapAssistant> m_swapAssistant;
    RowBlock* m_mraBlock;
    RowBlock* m_retrieveBlock;
    RowBlockProperties m_blockProperties;
    std::vector<RowBlock*> m_blocksInService;
    std::vector<RowBlock*> m_blockPool;
    uint32_t m_minimumBlocks;
    Support::AutoPtr<RowBlock> m_cacheDS;
    const IMemoryContext& m_memoryContext;
    const void* m_memoryToken;
    bool m_finishedWriting;
};

}  // namespace DSI
}  // namespace Talvik
