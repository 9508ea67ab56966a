// The swap manager of one temporary table.
#include "SwapManager.h"

#include <algorithm>

#include "DSIDriverSingleton.h"
#include "DSIException.h"
#include "DiagState.h"
#include "IDriver.h"
#include "ILogger.h"
#include "ISwapAssistant.h"
#include "MemoryManager.h"
#include "NumberConverter.h"
#include "RowBlock.h"
#include "SupportError.h"
#include "SupportException.h"
#include "SwapDevice.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "trace.h"

using namespace Talvik::Support;

namespace Talvik {
namespace DSI {

namespace {

// Hands out row blocks for one temporary table and keeps their number within what the memory
// manager grants. A block sits in m_blockPool when free and in m_blocksInService when in use;
// GetFreeBlock moves it across, or creates or swaps out one when the pool is empty. AppendRow
// fills blocks in row order, and MoveToRow finds a row's block in memory or loads it from the swap
// device. With compression a separate block, m_cacheDS, passes the encoder from one written block
// to the next. The swap assistant tracks registered blocks and picks the one to swap out.
const char* const SOURCE_FILE = "TemporaryTable/SwapManager";
const char* const LOG_FILE = "TemporaryTable/SwapManager.cpp";
const char* const SWP_EK_MEM_ALLOC_ERROR = "DSIMemAllocErr";
const char* const SWP_EK_INVALID_ROW_NUM = "SwapInvalidRowNum";

[[noreturn]] void ThrowMemAlloc()
{
    TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring(SWP_EK_MEM_ALLOC_ERROR)));
}

// Callers pass __LINE__, so the error names the place of the check and not this helper.
[[noreturn]] void ThrowInvalidOperation(const char* in_operation, int in_line)
{
    TALVIK_THROW(InvalidOperationException(
        SupportError(SI_ERR_INVALID_OPR),
        std::vector<talvik_wstring>{talvik_wstring(in_operation), talvik_wstring(SOURCE_FILE),
                                    NumberConverter::ConvertInt32ToWString(in_line)}));
}

[[noreturn]] void ThrowInvalidArgument(int in_line)
{
    TALVIK_THROW(InvalidArgumentException(
        SupportError(SI_ERR_INVALID_ARG),
        std::vector<talvik_wstring>{talvik_wstring(SOURCE_FILE),
                                    NumberConverter::ConvertInt32ToWString(in_line)}));
}

// The constructor's arguments are checked before the layout is built.
const IColumns* CheckArguments(const IColumns* in_columns, uint32_t in_hintBlockSize,
                               const ISwapAssistant* in_swapAssistant)
{
    if (!(NULL != in_columns))
        TALVIK_ABORT("Assertion Failed: %s", "NULL != in_columns");
    if (!(in_hintBlockSize > 0))
        TALVIK_ABORT("Assertion Failed: %s", "in_hintBlockSize > 0");
    if (!in_swapAssistant)
        TALVIK_ABORT("Assertion Failed: %s", "in_swapAssistant");
    // Handed back so that the call can stand as an argument in the constructor's initializer list.
    return in_columns;
}

// Logs the exception being handled and goes on.
void LogAndSwallow(ILogger* in_log, const char* in_function, int in_line)
{
    // Has to run inside a catch handler. A failure of the logging itself is caught too, so that
    // AllocateBlocks can go on to roll back and rethrow the exception it started with.
    try {
        ErrorException::LogCurrentException(in_log, LOG_FILE, "Talvik::DSI", "SwapManager",
                                            in_function, in_line);
    } catch (...) {
        TALVIK_TRACE(1, "Exception thrown during %s", in_function);
    }
}

}  // namespace

// Only reserves memory. The block objects are created later, when the first row is appended.
SwapManager::SwapManager(const IMemoryContext& in_memoryContext, uint32_t in_hintBlockSize,
                         const IColumns* in_columns, const IColumn* in_extraColumn,
                         uint32_t in_longColumnWidth, uint32_t in_minimumBlocks,
                         ISwapAssistant* in_swapAssistant, bool in_useCompression)
    : m_rowCount(0),
      m_blockCount(0),
      m_swapAssistant(in_swapAssistant),
      m_mraBlock(nullptr),
      m_retrieveBlock(nullptr),
      m_blockProperties(CheckArguments(in_columns, in_hintBlockSize, in_swapAssistant),
                        in_extraColumn, in_longColumnWidth, in_hintBlockSize, in_useCompression),
      m_minimumBlocks(in_minimumBlocks),
      m_memoryContext(in_memoryContext),
      m_memoryToken(MemoryManager::GetUniqueMemoryToken()),
      m_finishedWriting(false)
{
    try {
        // One more than the minimum when compressed, to leave room for m_cacheDS: a minimum of 3
        // reserves 4.
        MemoryManager::GetInstance()->ReserveBlocks(Context(), m_memoryToken,
                                                    m_minimumBlocks + (IsCompressed() ? 1 : 0),
                                                    BlockSize());
        LogBlockStatistics("SwapManager", nullptr);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the token has to be given back
        // here.
        MemoryManager::GetInstance()->ReleaseMemoryToken(m_memoryToken);
        throw;
    }
}

// Builds an empty manager with the source's layout and memory context. Blocks come from the memory
// manager first and from the source for the rest. No rows are copied, but the source can lose
// blocks, which is why it is not const.
SwapManager::SwapManager(SwapManager& io_source, uint32_t in_minimumBlocks)
    : m_rowCount(0),
      m_blockCount(0),
      m_mraBlock(nullptr),
      m_retrieveBlock(nullptr),
      m_blockProperties(io_source.m_blockProperties),
      m_minimumBlocks(in_minimumBlocks),
      m_memoryContext(io_source.m_memoryContext),
      m_memoryToken(MemoryManager::GetUniqueMemoryToken()),
      m_finishedWriting(false)
{
    MemoryManager* manager = MemoryManager::GetInstance();
    try {
        m_swapAssistant = io_source.m_swapAssistant->Clone();
        TALVIK_ASSERT(!m_swapAssistant.IsNull());
        TALVIK_LOG_DEBUG(GetDriverLog(), LOG_FILE, "Talvik", "SwapManager", "SwapManager",
                         "From %p, To %p, Min Block count %zu.", (void*)&io_source, (void*)this,
                         (size_t)in_minimumBlocks);
        // A source that has finished writing appends nothing more until its Reset, so its cache
        // block moves over, together with one block's worth of allocation.
        if (io_source.m_finishedWriting && !io_source.m_cacheDS.IsNull()) {
            m_cacheDS = std::move(io_source.m_cacheDS);
            // The block was set up with the source's layout object; it now has to use the copy
            // that lives as long as this manager.
            m_cacheDS->SetProperties(&m_blockProperties);
            manager->TransferAllocationBetweenRequesters(io_source.m_memoryToken, m_memoryToken,
                                                         Context(), BlockSize());
        }
        // Worked out after the step above: a compressed table with a minimum of 3 wants 4 blocks,
        // or 3 if it has just taken over a cache block.
        const uint32_t wanted = m_minimumBlocks + (IsCompressed() && m_cacheDS.IsNull() ? 1 : 0);
        uint32_t granted = 0;
        if (wanted > 0) {
            granted = manager->AllocateBlocks(Context(), m_memoryToken, wanted, BlockSize(), false);
            AllocateBlocks(granted, IsCompressed() && m_cacheDS.IsNull());
        }
        // Fewer blocks than wanted may be granted. The source then gives up blocks above its own
        // minimum, and if that is not enough the construction fails.
        if (granted < wanted &&
            !io_source.TransferBlocksUntilDestinationReachesNumber(*this, m_minimumBlocks))
            ThrowMemAlloc();
        LogBlockStatistics("SwapManager", nullptr);
    } catch (...) {
        manager->ReleaseMemoryToken(m_memoryToken);
        // The pool holds raw pointers, so its blocks have to be deleted by hand before the
        // exception leaves.
        for (RowBlock* block : m_blockPool)
            delete block;
        m_blockPool.clear();
        m_cacheDS.Reset();
        throw;
    }
}

SwapManager::~SwapManager()
{
    MemoryManager::GetInstance()->ReleaseMemoryToken(m_memoryToken);
    m_cacheDS.Reset();
    // An owned block is in one of the two lists and not in both, so nothing is deleted twice.
    // m_mraBlock and m_retrieveBlock only point at blocks in service and own nothing.
    for (RowBlock* block : m_blockPool)
        delete block;
    for (RowBlock* block : m_blocksInService)
        delete block;
    m_blockPool.clear();
    m_blocksInService.clear();
    m_swapAssistant.Reset();
    m_swapDevice.Reset();
}

IMemoryContext& SwapManager::Context() const
{
    // The memory manager reads the context; it never changes it.
    return const_cast<IMemoryContext&>(m_memoryContext);
}

ILogger* SwapManager::GetDriverLog()
{
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    return driver ? driver->GetDriverLog() : nullptr;
}

uint64_t SwapManager::GetOwnedBlockCount() const
{
    // The cache block is not counted, so the result compares directly with m_minimumBlocks.
    return uint64_t(m_blockPool.size()) + uint64_t(m_blocksInService.size());
}

uint64_t SwapManager::GetResidentBlockCount() const
{
    return m_swapAssistant->GetResidentBlockCount();
}

void SwapManager::LogBlockStatistics(const char* in_functionName, const char* in_result)
{
    // This is called in the middle of allocations and transfers, so an exception from the logging
    // is kept from upsetting them.
    try {
        ILogger* log = GetDriverLog();
        const bool toLog = log && log->GetLogLevel() >= LOG_TRACE;
        if (!toLog && !talvik_trace_enabled(4))
            return;
        Impl::LogAndOrTr4ce(log, Impl::LTT_TRACE, true, LOG_FILE, "Talvik", "SwapManager",
                            in_functionName, __LINE__, "Owned blocks %llu, Minimum blocks %zu%s%s",
                            (unsigned long long)GetOwnedBlockCount(), (size_t)m_minimumBlocks,
                            in_result ? ", Result " : "", in_result ? in_result : "");
    } catch (...) {
        LogAndSwallow(GetDriverLog(), "LogBlockStatistics", __LINE__);
    }
}

void SwapManager::InitializeSwapDevice()
{
    m_swapDevice = SwapDeviceFactory::CreateSwapDevice(this);
}

// Returns the block that received the new row. The usual path is the one call on m_mraBlock; the
// rest runs only when there is no open block or it takes no more rows.
RowBlock* SwapManager::AppendRow()
{
    if (m_finishedWriting)
        ThrowInvalidOperation("SwapManager::AppendRow", __LINE__);
    // Appending ends a read in progress, so that the block read from can be given up if room is
    // needed.
    if (m_retrieveBlock) {
        m_swapAssistant->MarkFinishRetrieving(m_retrieveBlock);
        m_retrieveBlock = nullptr;
    }
    if (m_mraBlock && m_mraBlock->AppendRow()) {
        ++m_rowCount;
        return m_mraBlock;
    }
    // The result is not looked at: if the minimum cannot be reached, GetFreeBlock works with what
    // there is or throws.
    if (GetOwnedBlockCount() == 0)
        AllocateToMinimumNumberOfOwnedBlocks();
    if (m_mraBlock) {
        if (!m_mraBlock->IsWritable())
            TALVIK_ABORT("Assertion Failed: %s", "m_mraBlock->IsWritable()");
        // Saves the full block's rows and returns the encoder to m_cacheDS, where the next block
        // picks it up.
        if (IsCompressed())
            CacheWriteDS(*m_mraBlock);
        m_swapAssistant->MarkFinishAppending(m_mraBlock);
        // A later failure must not offer the finished block again.
        m_mraBlock = nullptr;
    }
    // Rows are numbered from 0, so the count so far is the number of the next row.
    return AppendRowInNewBlock(m_rowCount);
}

RowBlock* SwapManager::AppendRowInNewBlock(uint64_t in_firstRowNumber)
{
    // Writing again after the cache block was released: the block put in the
    // pool in its place carries the encoder from here on.
    if (IsCompressed() && m_cacheDS.IsNull()) {
        if (m_blockPool.empty())
            ThrowMemAlloc();
        m_cacheDS.Reset(m_blockPool.back());
        m_blockPool.pop_back();
    }
    // Fetched before the encoder is taken, because swapping out a block that is still writable
    // returns that block's encoder to m_cacheDS.
    RowBlock* nextBlock = GetFreeBlock();
    if (IsCompressed())
        nextBlock->TransferSlick(*m_cacheDS);
    nextBlock->PrepareWrite();
    nextBlock->Update(in_firstRowNumber, 0);
    if (!nextBlock->AppendRow())
        TALVIK_ABORT("Assertion Failed: %s", "nextBlock->AppendRow()");
    // Counted only now, so a failure above leaves both counts unchanged.
    ++m_rowCount;
    ++m_blockCount;
    m_mraBlock = nextBlock;
    // The assistant finds blocks by row number, so it is told of the block after the row range is
    // set.
    m_swapAssistant->RegisterBlock(nextBlock);
    return nextBlock;
}

// Tries the cheapest source first: a pooled block, then a new one if the assistant and the memory
// manager both allow it, and last an occupied block that can be swapped out. The block returned is
// already listed in service.
RowBlock* SwapManager::GetFreeBlock()
{
    if (!m_blockPool.empty()) {
        RowBlock* block = m_blockPool.back();
        // Listed before it leaves the pool: if push_back throws, the pool still has the block.
        m_blocksInService.push_back(block);
        m_blockPool.pop_back();
        return block;
    }
    MemoryManager* manager = MemoryManager::GetInstance();
    // The assistant is asked first, so that its refusal leaves no allocation behind on the token.
    if (m_swapAssistant->CanAllocateBlock(m_blockProperties) &&
        manager->AllocateUnreservedBlock(Context(), m_memoryToken, BlockSize())) {
        AutoPtr<RowBlock> block;
        try {
            block.Attach(new RowBlock(&m_blockProperties));
            m_blocksInService.push_back(block.Get());
        } catch (...) {
            // Gives back the memory just granted; the AutoPtr frees the block itself if it was
            // made.
            manager->ReleaseBlock(m_memoryToken, BlockSize());
            throw;
        }
        return block.Detach();
    }
    if (!m_blocksInService.empty() && manager->CanSwap())
        return GetBlockBySwapping();
    ThrowMemAlloc();
}

// Empties an occupied block for reuse. The block stays in m_blocksInService, so GetFreeBlock can
// return it directly, while TransferBlock has to take it out of the list.
RowBlock* SwapManager::GetBlockBySwapping()
{
    // Created at the first swap, so a table that never swaps has no device.
    if (m_swapDevice.IsNull())
        InitializeSwapDevice();
    TALVIK_ASSERT(!m_swapDevice.IsNull());
    RowBlock* block = m_swapAssistant->ReleaseBlock();
    if (!block) {
        Impl::TraceError(__func__, __FILE__, __LINE__, "m_swapAssistant->ReleaseBlock() returned NULL.");
        TALVIK_LOG_ERROR(GetDriverLog(), LOG_FILE, "Talvik::Support", "SwapManager",
                         "GetBlockBySwapping", "m_swapAssistant->ReleaseBlock() returned NULL.");
        ThrowMemAlloc();
    }
    // The rows have to be saved and the encoder taken out before the block is flushed and reset.
    if (IsCompressed() && block->IsWritable())
        CacheWriteDS(*block);
    if (!block->IsFlushed())
        m_swapDevice->FlushBlock(*block);
    block->Reset();
    return block;
}

// Returns false when the caller's block already holds the row and true when io_block has been
// replaced. After true, pointers into the previous block may no longer hold if that block was
// finished.
bool SwapManager::MoveToRow(RowBlock*& io_block, uint64_t in_rowNumber, bool in_finishPrevious)
{
    if (in_rowNumber >= m_rowCount)
        TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring(SWP_EK_INVALID_ROW_NUM)));
    // Reading ends the run of appends: a later AppendRow starts a new block even if this one had
    // room left.
    if (m_mraBlock) {
        m_swapAssistant->MarkFinishAppending(m_mraBlock);
        m_mraBlock = nullptr;
    }
    if (io_block && io_block->HasRow(in_rowNumber)) {
        if (!io_block->IsReadable())
            MakeBlockReadable(*io_block);
        m_retrieveBlock = io_block;
        return false;
    }
    // Done before the next block is fetched, so that the previous one can be swapped out to make
    // room for it. Without in_finishPrevious the caller keeps that block and ends its use through
    // MarkFinishRetrieving.
    if (io_block && in_finishPrevious) {
        m_swapAssistant->MarkFinishRetrieving(io_block);
        // Finished once: it may be given up and reused from here on.
        if (m_retrieveBlock == io_block)
            m_retrieveBlock = nullptr;
    }
    io_block = GetBlockForRead(in_rowNumber);
    if (!io_block->HasRow(in_rowNumber))
        TALVIK_ABORT("Assertion Failed: %s", "io_block->HasRow(in_rowNumber)");
    m_retrieveBlock = io_block;
    return true;
}

RowBlock* SwapManager::GetBlockForRead(uint64_t in_rowNumber)
{
    if (RowBlock* resident = m_swapAssistant->GetResidentBlock(in_rowNumber)) {
        if (!resident->IsReadable())
            MakeBlockReadable(*resident);
        return resident;
    }
    // A row below m_rowCount that is in no resident block has to have been swapped out, so a
    // device must exist.
    if (m_swapDevice.IsNull())
        TALVIK_ABORT("Assertion Failed: %s", "!m_swapDevice.IsNull()");
    RowBlock* block = GetFreeBlock();
    try {
        // The device reports the first row and row count of the image, and the block takes on that
        // range before it is validated. Registering comes last, so the assistant is not told of a
        // block that failed to load.
        std::pair<uint64_t, uint32_t> image = m_swapDevice->ReadBlock(in_rowNumber, *block);
        block->Update(image.first, image.second);
        block->Validate();
        // The device has loaded a compressed image already.
        if (!IsCompressed() || !block->IsReadable())
            block->PrepareRead();
        m_swapAssistant->RegisterBlock(block);
    } catch (...) {
        // GetFreeBlock listed the block in service. It returns to the pool with its memory still
        // charged to this manager, so no allocation is released here.
        AutoPtr<RowBlock> removed = RemoveBlockFromService(*block);
        // Pool blocks are empty: a half-read image or row range must not
        // travel with the block to its next use.
        removed->Reset();
        m_blockPool.push_back(removed.Detach());
        TALVIK_TRACE(1, "Rethrowing current exception");
        throw;
    }
    return block;
}

void SwapManager::MakeBlockReadable(RowBlock& io_block)
{
    // A compressed block that was being written still has the encoder, which has to be taken out
    // before PrepareRead.
    if (IsCompressed() && io_block.IsWritable())
        CacheWriteDS(io_block);
    io_block.PrepareRead();
}

void SwapManager::CacheWriteDS(RowBlock& io_block)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetDriverLog(), LOG_FILE, "Talvik", "SwapManager", "CacheWriteDS");
    if (!IsCompressed())
        ThrowInvalidOperation("SwapManager::CacheWriteDS", __LINE__);
    // The encoder needs a block to go to, so without a cache block nothing is saved.
    if (m_cacheDS.IsNull())
        ThrowMemAlloc();
    if (!io_block.IsWritable())
        ThrowInvalidOperation("SwapManager::CacheWriteDS", __LINE__);
    // Saving comes first, as rows still held by the encoder would otherwise leave the block with
    // it.
    io_block.Serialize();
    m_cacheDS->TransferSlick(io_block);
}

void SwapManager::SerializeRowBlock(RowBlock& io_block, unsigned char*& out_buffer,
                                    int64_t& out_length)
{
    if (IsCompressed() && io_block.IsWritable())
        CacheWriteDS(io_block);
    // GetBuffer uses the length both ways. Here -1 goes in, while GetRowBlockBuffer passes the
    // length it expects and checks that it comes back unchanged.
    out_length = -1;
    out_buffer = io_block.GetBuffer(out_length);
}

unsigned char* SwapManager::GetRowBlockBuffer(RowBlock& io_block, int64_t in_length)
{
    // Zero, and anything above the largest signed 32-bit value, is refused before the block is
    // touched.
    if (in_length == 0 || in_length > 2147483647)
        ThrowInvalidArgument(__LINE__);
    int64_t length = in_length;
    unsigned char* buffer = io_block.GetBuffer(length);
    if (!(length == in_length))
        TALVIK_ABORT("Assertion Failed: %s", "length == in_length");
    return buffer;
}

// Creates block objects for memory that is already granted. A needed cache block is made first, so
// a count of 4 gives the cache block and 3 pooled ones. Returns true when the cache block is still
// missing, which happens for a count of 0.
bool SwapManager::AllocateBlocks(uint32_t in_count, bool in_needCache)
{
    bool needCache = in_needCache;
    uint32_t blocksAllocated = 0;
    bool madeCache = false;
    try {
        uint32_t made = 0;
        if (in_count > 0 && needCache) {
            m_cacheDS.Reset(new RowBlock(&m_blockProperties));
            madeCache = true;
            needCache = false;
            ++made;
        }
        for (; made < in_count; ++made) {
            AutoPtr<RowBlock> block(new RowBlock(&m_blockProperties));
            // The AutoPtr lets go only after push_back has succeeded, so a throw there still frees
            // the block.
            m_blockPool.push_back(block.Get());
            block.Detach();
            ++blocksAllocated;
        }
    } catch (...) {
        LogAndSwallow(GetDriverLog(), "AllocateBlocks", __LINE__);
        if (!(m_blockPool.size() >= blocksAllocated))
            TALVIK_ABORT("Assertion Failed: %s", "m_blockPool.size() >= blocksAllocated");
        // New blocks were added at the back, so this removes just those and leaves older pool
        // blocks in place. Returning the granted memory is left to the caller.
        for (uint32_t i = 0; i < blocksAllocated; ++i) {
            delete m_blockPool.back();
            m_blockPool.pop_back();
        }
        if (madeCache)
            m_cacheDS.Reset();
        throw;
    }
    LogBlockStatistics("AllocateBlocks", nullptr);
    if (!needCache)
        return false;
    return m_cacheDS.IsNull();
}

// Brings the owned blocks up to m_minimumBlocks, plus the cache block when compressed. n is how
// many still have to be requested one by one, and c says that the first of them becomes the cache
// block. On false, the blocks made so far are kept.
bool SwapManager::AllocateToMinimumNumberOfOwnedBlocks()
{
    const uint64_t owned = GetOwnedBlockCount();
    uint64_t n = 0;
    bool c = false;
    if (!IsCompressed() || !m_cacheDS.IsNull()) {
        if (owned >= m_minimumBlocks) {
            LogBlockStatistics("AllocateToMinimumNumberOfOwnedBlocks", "Already above minimum blocks");
            return true;
        }
    }
    MemoryManager* manager = MemoryManager::GetInstance();
    if (owned > 0) {
        // With blocks already owned, the shortfall is requested singly: a minimum of 4 with 2
        // owned and no cache block gives n = 3, one for the cache and two for the pool.
        const bool needCache = IsCompressed() && m_cacheDS.IsNull();
        // Past the minimum plus the cache block only the cache block is missing.
        n = m_minimumBlocks > owned ? m_minimumBlocks - owned : 0;
        if (needCache) {
            n += 1;
            c = true;
        }
    } else {
        const bool needCache = IsCompressed() && m_cacheDS.IsNull();
        // With none owned, one request covers everything and the loop below fills the gap. For a
        // minimum of 4 plus the cache block, 5 are wanted; if 3 are granted, one becomes the cache
        // block, 2 go to the pool and n is 4 - 2 = 2.
        const uint32_t wanted = m_minimumBlocks + (needCache ? 1 : 0);
        uint32_t granted = 0;
        if (wanted > 0) {
            granted = manager->AllocateBlocks(Context(), m_memoryToken, wanted, BlockSize(), true);
            bool stillNeedsCache = false;
            try {
                stillNeedsCache = AllocateBlocks(granted, needCache);
            } catch (...) {
                // ReleaseBlock is given a size and not a count, so the whole grant goes back in
                // one call.
                manager->ReleaseBlock(m_memoryToken, (unsigned long long)granted * BlockSize());
                throw;
            }
            const uint64_t nowOwned = GetOwnedBlockCount();
            n = m_minimumBlocks > nowOwned ? m_minimumBlocks - nowOwned : 0;
            if (stillNeedsCache) {
                n += 1;
                c = true;
            }
        }
    }
    TALVIK_LOG_DEBUG(GetDriverLog(), LOG_FILE, "Talvik", "SwapManager",
                     "AllocateToMinimumNumberOfOwnedBlocks", "Blocks to allocate %zu", (size_t)n);
    for (uint64_t i = 0; i < n; ++i) {
        if (!m_swapAssistant->CanAllocateBlock(m_blockProperties) ||
            !manager->AllocateUnreservedBlock(Context(), m_memoryToken, BlockSize())) {
            LogBlockStatistics("AllocateToMinimumNumberOfOwnedBlocks", "Failed");
            return false;
        }
        try {
            AutoPtr<RowBlock> block(new RowBlock(&m_blockProperties));
            if (c) {
                m_cacheDS = std::move(block);
                c = false;
            } else {
                m_blockPool.push_back(block.Get());
                block.Detach();
            }
        } catch (...) {
            manager->ReleaseBlock(m_memoryToken, BlockSize());
            throw;
        }
    }
    LogBlockStatistics("AllocateToMinimumNumberOfOwnedBlocks", "Success");
    return true;
}

// Empties the table but keeps its blocks: those in service return to the pool, and no memory is
// released or requested.
void SwapManager::Reset()
{
    if (!m_swapDevice.IsNull())
        m_swapDevice->Reset();
    m_blockCount = 0;
    m_rowCount = 0;
    m_finishedWriting = false;
    // Open blocks are reported as finished before the assistant itself is reset.
    if (m_mraBlock) {
        m_swapAssistant->MarkFinishAppending(m_mraBlock);
        m_mraBlock = nullptr;
    }
    if (m_retrieveBlock) {
        m_swapAssistant->MarkFinishRetrieving(m_retrieveBlock);
        m_retrieveBlock = nullptr;
    }
    m_swapAssistant->Reset();
    while (!m_blocksInService.empty()) {
        RowBlock* block = m_blocksInService.back();
        m_blocksInService.pop_back();
        if (IsCompressed() && block->IsWritable()) {
            if (m_cacheDS.IsNull())
                TALVIK_ABORT("Assertion Failed: %s", "!m_cacheDS.IsNull()");
            // Saving empties the encoder: handed back holding this block's rows,
            // it would put them into the first block after the reset.
            block->Serialize();
            m_cacheDS->TransferSlick(*block);
        }
        block->Reset();
        m_blockPool.push_back(block);
    }
    LogBlockStatistics("Reset", nullptr);
}

// Deletes free blocks above the minimum. Blocks in service are left alone, so more than the
// minimum may remain.
void SwapManager::FreePool()
{
    uint64_t k = GetOwnedBlockCount();
    // The next write takes a missing cache block from the pool, so one block is set aside for it.
    // With a minimum of 2 and 5 blocks owned, k starts at 4, up to two are deleted and 3 remain.
    if (IsCompressed() && m_cacheDS.IsNull() && k > 0)
        --k;
    uint64_t deleted = 0;
    while (!m_blockPool.empty() && k > m_minimumBlocks) {
        delete m_blockPool.back();
        m_blockPool.pop_back();
        --k;
        ++deleted;
    }
    MemoryManager::GetInstance()->ReleaseBlock(m_memoryToken,
                                               (unsigned long long)(deleted * BlockSize()));
    LogBlockStatistics("FreePool", nullptr);
}

void SwapManager::MarkFinishRetrieving(RowBlock* in_block)
{
    // Null stands for the block of the latest MoveToRow. Forgetting it here keeps AppendRow and
    // Reset from finishing it a second time.
    if (!in_block || in_block == m_retrieveBlock) {
        if (m_retrieveBlock) {
            m_swapAssistant->MarkFinishRetrieving(m_retrieveBlock);
            m_retrieveBlock = nullptr;
        }
        return;
    }
    m_swapAssistant->MarkFinishRetrieving(in_block);
}

void SwapManager::MarkFinishAppending()
{
    if (m_mraBlock) {
        m_swapAssistant->MarkFinishAppending(m_mraBlock);
        m_mraBlock = nullptr;
    }
}

// From here on AppendRow throws until Reset is called.
void SwapManager::MarkFinishedWriting(bool in_releaseCache)
{
    m_finishedWriting = true;
    if (IsCompressed()) {
        // Comes before the release below, because it needs m_cacheDS, and before
        // MarkFinishAppending, which clears m_mraBlock.
        if (m_mraBlock && m_mraBlock->IsWritable())
            CacheWriteDS(*m_mraBlock);
        if (in_releaseCache && !m_cacheDS.IsNull()) {
            // The cache block is freed before its replacement is made. It is one block for one, so
            // the memory charged to this manager stays the same and the pool gains a block.
            m_cacheDS.Reset();
            AutoPtr<RowBlock> block(new RowBlock(&m_blockProperties));
            m_blockPool.push_back(block.Get());
            block.Detach();
        }
    }
    MarkFinishAppending();
}

void SwapManager::CloseBlockForWrite(RowBlock* in_block)
{
    if (!in_block)
        TALVIK_ABORT("Assertion Failed: %s", "in_block");
    // Only this flag changes: the block stays in service and the assistant is not told.
    in_block->m_canAppend = false;
}

// Ownership passes to the returned AutoPtr while the memory stays charged to this manager's token,
// so the caller has to pool the block again or see that the charge moves with it.
AutoPtr<RowBlock> SwapManager::RemoveBlockFromService(RowBlock& in_toRemove)
{
    if (m_blocksInService.size() == 1) {
        if (!(m_blocksInService[0] == &in_toRemove))
            TALVIK_ABORT("Assertion Failed: %s", "m_blocksInService[0] == &in_toRemove");
        m_blocksInService.clear();
        return AutoPtr<RowBlock>(&in_toRemove);
    }
    if (!(m_blocksInService.size() > 1))
        TALVIK_ABORT("Assertion Failed: %s", "m_blocksInService.size() == 1");
    auto blockItr = std::find(m_blocksInService.begin(), m_blocksInService.end(), &in_toRemove);
    if (!(m_blocksInService.end() != blockItr))
        TALVIK_ABORT("Assertion Failed: %s", "m_blocksInService.end() != blockItr");
    // Swapping with the last entry avoids shifting the others but does not keep the order: taking
    // B out of A, B, C, D leaves A, D, C.
    std::iter_swap(blockItr, m_blocksInService.end() - 1);
    m_blocksInService.pop_back();
    return AutoPtr<RowBlock>(&in_toRemove);
}

AutoPtr<RowBlock> SwapManager::RemoveBlockFromService(AutoPtr<RowBlock>& io_toRemove)
{
    if (io_toRemove.IsNull())
        TALVIK_ABORT("Assertion Failed: %s", "!in_toRemove.IsNull()");
    // Detached first, so that two AutoPtrs never own the block at once.
    RowBlock* block = io_toRemove.Detach();
    return RemoveBlockFromService(*block);
}

// Moves one block to io_dest if this manager owns more than its minimum. The memory charge does
// not move here; TransferBlocksUntilDestinationReachesNumber moves it for all the blocks together.
bool SwapManager::TransferBlock(SwapManager& io_dest)
{
    // The block is reused as it stands under the other manager's layout, so the two layouts have
    // to agree.
    if (!(m_blockProperties.GetColumnCount() == io_dest.m_blockProperties.GetColumnCount()))
        TALVIK_ABORT("Assertion Failed: %s",
                     "m_blockProperties.m_columnCount == io_dest.m_blockProperties.m_columnCount");
    if (!(m_blockProperties.GetMaxBlockSize() == io_dest.m_blockProperties.GetMaxBlockSize()))
        TALVIK_ABORT("Assertion Failed: %s",
                     "m_blockProperties.m_maxBlockSize == io_dest.m_blockProperties.m_maxBlockSize");
    if (GetOwnedBlockCount() <= m_minimumBlocks) {
        LogBlockStatistics("TransferBlock", "At minimum block level");
        return false;
    }
    AutoPtr<RowBlock> block;
    if (!m_blockPool.empty()) {
        block.Attach(m_blockPool.back());
        m_blockPool.pop_back();
    } else {
        if (m_blocksInService.empty() || !MemoryManager::GetInstance()->CanSwap()) {
            LogBlockStatistics("TransferBlock", "Failed");
            return false;
        }
        if (m_swapDevice.IsNull())
            InitializeSwapDevice();
        RowBlock* swapped = GetBlockBySwapping();
        // A swapped block is still listed in service. Left there, it would be deleted by both
        // managers.
        block = RemoveBlockFromService(*swapped);
    }
    // The block has to use its new owner's layout, since this manager may be destroyed first.
    block->SetProperties(&io_dest.m_blockProperties);
    // A missing cache block is supplied before the pool, because compressed blocks cannot be
    // written without it.
    if (IsCompressed() && io_dest.m_cacheDS.IsNull()) {
        io_dest.m_cacheDS = std::move(block);
    } else {
        io_dest.m_blockPool.push_back(block.Get());
        block.Detach();
    }
    LogBlockStatistics("TransferBlock", "Success");
    return true;
}

bool SwapManager::TransferBlocksUntilDestinationReachesNumber(SwapManager& io_dest,
                                                              uint64_t in_target)
{
    uint64_t moved = 0;
    bool result = true;
    for (;;) {
        // The cache block comes on top of the target: for a target of 3, a compressed destination
        // with 1 block and no cache block takes 3 blocks, one for the cache and two for its pool.
        if ((!io_dest.IsCompressed() || !io_dest.m_cacheDS.IsNull()) &&
            io_dest.GetOwnedBlockCount() >= in_target) {
            result = true;
            break;
        }
        if (!TransferBlock(io_dest)) {
            result = false;
            break;
        }
        ++moved;
    }
    // Done even when the target was missed, because the blocks moved so far already belong to
    // io_dest and its token has to carry them.
    if (moved > 0)
        MemoryManager::GetInstance()->TransferAllocationBetweenRequesters(
            m_memoryToken, io_dest.m_memoryToken, io_dest.Context(), moved * BlockSize());
    return result;
}

}  // namespace DSI
}  // namespace Talvik
