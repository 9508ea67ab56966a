// The process-wide bookkeeper of the memory that temporary tables use: it holds
// no row data, it grants and counts amounts against a maximum and a lower
// low-memory threshold, grouped by the query each requester works for.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "SharedObjects.h"

namespace Talvik {
namespace DSI {

// The query a memory requester works for, its time-out and its cancel flag.
class IMemoryContext : public Support::ThreadSafeSharedObject {
public:
    ~IMemoryContext() override {}

    // The flag another thread may set; the manager reads it after every wait.
    virtual const std::atomic<bool>& IsCanceled() const = 0;
    // Every requester of one query gives the same id.
    virtual const void* GetQuerySpecificID() const = 0;
    // Milliseconds; 0 waits without limit.
    virtual uint32_t GetQueryTimeOut() const = 0;
};

// One unit of memory-file storage, zero-filled; owned by whoever received it
// until it is handed back through MemoryManager::ReleaseBlock.
class MemoryFileBlock {
public:
    explicit MemoryFileBlock(uint32_t in_blockSize);

    std::vector<unsigned char> m_buffer;
    uint32_t m_blockSize;
};

// Process-wide memory strategy: 1 memory only, 2 and 3 swap to disk.
extern uint16_t g_memoryStrategy;

class MemoryManager {
public:
    // One requester.
    struct MemoryUsage {
        const void* queryID = nullptr;
        uint64_t usedMemory = 0;
        uint64_t reservedMemory = 0;
    };

    // One query.
    class Status {
    public:
        Status() : m_memoryUsage(0), m_queryTimeOut(0) {}
        explicit Status(uint32_t in_queryTimeOut) : m_memoryUsage(0), m_queryTimeOut(in_queryTimeOut)
        {
        }
        uint64_t MemUsage() const { return m_memoryUsage; }
        void operator+=(uint64_t in_addMem) { m_memoryUsage += in_addMem; }
        // Stops the process when more is taken than is counted.
        void operator-=(uint64_t in_remMem);
        std::set<const void*>& Users() { return m_users; }
        const std::set<const void*>& Users() const { return m_users; }

        uint64_t m_memoryUsage;
        uint32_t m_queryTimeOut;

    private:
        std::set<const void*> m_users;
    };

    // Maximum in bytes, threshold in percent (100 and above: the maximum).
    MemoryManager(uint32_t in_maximumMemorySize, uint16_t in_thresholdPercent);
    virtual ~MemoryManager();

    virtual bool AllocateUnreservedBlock(IMemoryContext& in_context, const void* in_reserveToken,
                                         uint64_t in_blockSize);
    // Null when the block would pass the threshold or memory ran out.
    virtual MemoryFileBlock* AllocateMemoryFileBlock(uint32_t in_blockSize);
    virtual uint32_t AllocateBlocks(IMemoryContext& in_context, const void* in_reserveToken,
                                    uint32_t in_blockCount, uint64_t in_blockSize,
                                    bool in_useReserved);
    virtual void ReleaseBlock(const void* in_reserveToken, unsigned long long in_size);
    virtual bool ReleaseBlock(MemoryFileBlock* in_block);
    // Waits, up to the query's remaining time-out, while memory is short.
    virtual void ReserveBlocks(IMemoryContext& in_context, const void* in_reserveToken,
                               uint32_t in_blockCount, uint64_t in_blockSize);
    virtual uint64_t ReserveMax(const void* in_reserveToken);
    virtual bool IsMemoryAvailable(uint64_t in_size);
    virtual uint16_t GetMemoryStrategy();
    virtual uint64_t ChooseBlockCount(uint64_t in_count);
    virtual bool CanSwap();
    virtual void NotifyCancellation();

    void ReleaseMemoryToken(const void* in_token);
    void ReleaseMemoryResources(const void* in_reserveToken);
    // The caller holds the manager's lock.
    void ReleaseMemoryResourcesUnlocked(const void* in_reserveToken);
    // Stops the process when the query still has requesters.
    void CleanupMemoryRecords(const void* in_queryID);
    void TransferAllocationBetweenRequesters(const void* in_sourceToken, const void* in_targetToken,
                                             IMemoryContext& in_targetContext,
                                             uint64_t in_bytesToTransfer);
    // Free memory, or 0 above the threshold.
    uint64_t AvailableMemory();
    // Takes no lock: call it under the manager's lock or with no other user.
    bool StatusMapContainsToken(const void* in_token) const;

    static MemoryManager* GetInstance();
    // The holder takes ownership; the previous manager is deleted.
    static void SetInstance(MemoryManager* in_manager);
    static const void* GetUniqueMemoryToken();

    // 1 memory only, 2 and 3 swap to disk.
    static bool IsValidMemoryStrategy(uint16_t in_strategy)
    {
        return in_strategy >= 1 && in_strategy <= 3;
    }

private:
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    MemoryUsage& GetOrCreateRecord(const void* in_reserveToken, IMemoryContext& in_context);
    uint64_t FreeMemory() const { return m_maximumMemorySize - m_allocatedMemorySize; }

    uint64_t m_maximumMemorySize;
    uint64_t m_lowMemoryThreshold;
    uint64_t m_allocatedMemorySize;
    std::map<const void*, MemoryUsage> m_memoryUsageMap;
    std::map<const void*, Status> m_statusMap;
};

}  // namespace DSI
}  // namespace Talvik
