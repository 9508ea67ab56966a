/*
 * Keeps account of memory against one maximum; except for memory-file blocks it grants byte counts
 * and allocates nothing itself. A requester gets a token, reserves bytes under it, turns them into
 * used bytes, releases them and returns the token; then the query's record can be cleaned up. The
 * overall total, the reserved and used bytes per token and the usage per query have to move
 * together. One static lock guards them, and a reservation that does not fit waits on it until a
 * release wakes it. Memory-file blocks count in the overall total alone.
 */
#include "MemoryManager.h"

#include <sys/time.h>

#include <algorithm>
#include <new>

#include "TalvikAbortAt.h"
#include "AttributeData.h"
#include "ConditionVariable.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIDriverSingleton.h"
#include "DSIException.h"
#include "DiagState.h"
#include "IDriver.h"
#include "LocalizableString.h"
#include "NumberConverter.h"
#include "SupportError.h"
#include "SupportException.h"
#include "SwapFile.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "ThreadSafeLazy.h"
#include "trace.h"

using namespace Talvik::Support;

namespace Talvik {
namespace DSI {

// Holds the default until the manager is created, which may replace it with the driver's setting.
// Under 1 everything stays in memory; the other strategies can swap.
uint16_t g_memoryStrategy = 2;

namespace {

const uint64_t MEGABYTE = 1048576;
const uint64_t DEFAULT_MAXIMUM = 1024 * MEGABYTE;

#define MM_TRACE(level, ...)                                                          \
    do {                                                                              \
        if (talvik_trace_mode.load(std::memory_order_relaxed))                        \
            ::talvik_trace(level, __func__, __FILE__, __LINE__, __VA_ARGS__);         \
    } while (0)

#define THROW_MEM_ALLOC_ERR() \
    TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("DSIMemAllocErr")))

#define THROW_INVALID_ARG()                                                             \
    TALVIK_THROW(InvalidArgumentException(                                              \
        SupportError(SI_ERR_INVALID_ARG),                                               \
        std::vector<talvik_wstring>{talvik_wstring("TemporaryTable/MemoryManager"),     \
                                    NumberConverter::ConvertInt32ToWString(__LINE__)}))

// Hands out integers in the form of pointers, which serve as map keys and are not dereferenced.
// Counting starts at 1, since a null token is refused.
class UniqueTokenGenerator {
public:
    UniqueTokenGenerator() : m_nextToken(0) {}

    // Returned tokens are reused last in, first out. Caller holds the lock.
    const void* GenerateToken()
    {
        if (!m_tokenPool.empty()) {
            const void* token = m_tokenPool.back();
            m_tokenPool.pop_back();
            return token;
        }
        ++m_nextToken;
        // Stops before the counter can wrap: zero would read as null, and after a wrap numbers
        // still in use would be handed out again.
        if (m_nextToken == 0 || m_nextToken == ~uintptr_t(0))
            TALVIK_ABORT(
                "_ALL_ memory tokens returned. This is impossible unless you have a token leak "
                "(... or are storing the tokens out-of-process?)");
        return reinterpret_cast<const void*>(m_nextToken);
    }

    void RemoveToken(const void* in_token)
    {
        TALVIK_ASSERT(in_token);
        TALVIK_ASSERT_AS(in_token <= reinterpret_cast<const void*>(m_nextToken), "in_token <= m_nextToken");
        // A token returned twice would later go to two requesters, whose bytes would then be mixed
        // in one record.
        TALVIK_ASSERT(m_tokenPool.end() == std::find(m_tokenPool.begin(), m_tokenPool.end(), in_token));
        m_tokenPool.push_back(in_token);
    }

private:
    std::vector<const void*> m_tokenPool;
    uintptr_t m_nextToken;
};

// Creates the manager from the driver's settings when it is first needed and lets SetInstance put
// another in its place.
class MemoryManagerSingleton : public ThreadSafeLazy<MemoryManager, MemoryManagerSingleton> {
public:
    // Exchanges the held manager; the previous one is deleted after unlocking.
    void Replace(MemoryManager* in_manager)
    {
        MemoryManager* previous;
        {
            CriticalSectionLock lock(m_criticalSection);
            previous = m_instance.exchange(in_manager);
        }
        // Handing in the manager that is already held must not delete it.
        if (previous && previous != in_manager)
            delete previous;
    }

protected:
    MemoryManager* DoCreateInstance() override;
};

// Destroyed in reverse order at exit: the manager before the lock it uses.
UniqueTokenGenerator s_uniqueTokenGenerator;
// Lock and wake-up signal in one. Being static and not a member, it outlives an exchange of the
// manager, as does the token pool.
ConditionVariable s_criticalSection;
MemoryManagerSingleton g_singleton;

// A missing driver counts as a missing property, so the defaults hold.
AttributeData* DriverProperty(IDriver* in_driver, DSIDriverPropertyKey in_key)
{
    return in_driver ? in_driver->GetProperty(in_key) : nullptr;
}

// Reads the strategy first, because the threshold and the swap limit below depend on it. An
// invalid strategy is ignored and the value already set stays.
MemoryManager* MemoryManagerSingleton::DoCreateInstance()
{
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    if (AttributeData* strategy = DriverProperty(driver, DSI_DRIVER_MEMORY_MANAGER_STRATEGY)) {
        const uint16_t value = strategy->GetUInt16Value();
        if (MemoryManager::IsValidMemoryStrategy(value))
            g_memoryStrategy = value;
    }
    uint64_t maximum = DEFAULT_MAXIMUM;
    if (AttributeData* limit = DriverProperty(driver, DSI_DRIVER_MEMORY_MANAGER_MEMORY_LIMIT)) {
        const uint64_t megabytes = limit->GetUIntNativeValue();
        // The maximum is passed on as 32 bits. 4095 megabytes are 4293918720 bytes and still fit,
        // while 4096 would be 2^32 and become 0. A limit outside the range leaves the default of
        // 1024 megabytes.
        if (megabytes >= 1 && megabytes <= 4095)
            maximum = megabytes * MEGABYTE;
    }
    uint16_t percent = 80;
    // Without swapping there is nothing to gain from holding back early, so the threshold equals
    // the maximum.
    if (g_memoryStrategy == 1) {
        percent = 100;
    } else if (AttributeData* threshold =
                   DriverProperty(driver, DSI_DRIVER_MEMORY_MANAGER_THRESHOLD_PERCENT)) {
        percent = threshold->GetUInt16Value();
    }
    AttributeData* swapLimit = DriverProperty(driver, DSI_DRIVER_MEMORY_MANAGER_SWAP_DISK_LIMIT);
    if (g_memoryStrategy == 1 || !swapLimit)
        SwapFile::SetSwapFileLimit(0);
    else
        SwapFile::SetSwapFileLimit(uint64_t(swapLimit->GetUIntNativeValue()) * MEGABYTE);
    return new MemoryManager(static_cast<uint32_t>(maximum), percent);
}

// This is the wall clock, which can be set back; ReduceWaitTime then counts no time as elapsed.
uint64_t NowMicroseconds()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_usec);
}

// Takes the whole milliseconds since the last reduction off the query's wait
// time (0 stays "no limit"); a wait time used up becomes 1 ms.
void ReduceWaitTime(MemoryManager::Status& io_status, uint64_t& io_lastReduction)
{
    // Zero has to stay zero: subtracting from it would turn an unlimited wait into a limited one.
    if (io_status.m_queryTimeOut == 0)
        return;
    const uint64_t now = NowMicroseconds();
    const uint64_t elapsedMs = now > io_lastReduction ? (now - io_lastReduction) / 1000 : 0;
    // The fraction of a millisecond is kept for the next reduction: every release wakes all waiters,
    // and wake-ups less than a millisecond apart, each truncated on its own, would never reduce the
    // wait time, so a reservation could wait past its query's time-out without end.
    io_lastReduction += elapsedMs * 1000;
    // With 500 ms left, a last reduction at 10000 and now at 12700, 2 ms are taken off: 498
    // remain, the mark moves to 12000, and the other 700 microseconds count next time. The floor
    // is 1 because 0 would lift the limit.
    io_status.m_queryTimeOut =
        elapsedMs >= io_status.m_queryTimeOut ? 1 : io_status.m_queryTimeOut - uint32_t(elapsedMs);
}

}  // namespace

MemoryFileBlock::MemoryFileBlock(uint32_t in_blockSize)
    : m_buffer(in_blockSize, 0), m_blockSize(in_blockSize)
{
    TALVIK_ASSERT(0 < in_blockSize);
}

void MemoryManager::Status::operator-=(uint64_t remMem)
{
    // Taking off more than was counted would wrap the unsigned usage to a huge number, and the
    // query's next reservation would be refused.
    TALVIK_ASSERT(m_memoryUsage >= remMem);
    m_memoryUsage -= remMem;
}

// The threshold is rounded down: a maximum of 1000 at 80 percent gives 800. From 100 percent on it
// is the maximum itself, so it can never lie above it.
MemoryManager::MemoryManager(uint32_t in_maximumMemorySize, uint16_t in_thresholdPercent)
    : m_maximumMemorySize(in_maximumMemorySize),
      m_lowMemoryThreshold(in_thresholdPercent >= 100
                               ? m_maximumMemorySize
                               : m_maximumMemorySize * in_thresholdPercent / 100),
      m_allocatedMemorySize(0)
{
}

MemoryManager::~MemoryManager()
{
    m_memoryUsageMap.clear();
    m_statusMap.clear();
}

MemoryManager* MemoryManager::GetInstance() { return g_singleton.GetInstance(); }

// The manager given here is owned by the singleton from now on, and the one it replaces is deleted
// together with its records.
void MemoryManager::SetInstance(MemoryManager* in_manager) { g_singleton.Replace(in_manager); }

const void* MemoryManager::GetUniqueMemoryToken()
{
    const void* token;
    {
        CriticalSectionLock lock(s_criticalSection);
        token = s_uniqueTokenGenerator.GenerateToken();
    }
    MM_TRACE(2, "Allocating memory token %p", token);
    return token;
}

// The token's bytes are released before the token goes back to the pool, both under one lock. In
// the other order a new requester could get the token while the old record still stood under it.
void MemoryManager::ReleaseMemoryToken(const void* in_token)
{
    MM_TRACE(2, "Releasing memory token %p", in_token);
    CriticalSectionLock lock(s_criticalSection);
    ReleaseMemoryResourcesUnlocked(in_token);
    s_uniqueTokenGenerator.RemoveToken(in_token);
}

// Finds the token's record or starts an empty one; the caller holds the lock. While its record
// exists a token belongs to one query, and using it for another throws. The query's own status and
// its set of users are left to the caller.
MemoryManager::MemoryUsage& MemoryManager::GetOrCreateRecord(const void* in_reserveToken,
                                                             IMemoryContext& in_context)
{
    const void* queryID = in_context.GetQuerySpecificID();
    if (!in_reserveToken) {
        MM_TRACE(1, "Received NULL reserve token (Query ID %p)", queryID);
        THROW_MEM_ALLOC_ERR();
    }
    auto result = m_memoryUsageMap.find(in_reserveToken);
    if (result != m_memoryUsageMap.end()) {
        TALVIK_ASSERT(result->second.queryID);
        if (result->second.queryID != queryID) {
            MM_TRACE(1, "Unexpected query ID for reserve token %p: Expected %p, Got %p",
                     in_reserveToken, result->second.queryID, queryID);
            THROW_MEM_ALLOC_ERR();
        }
        return result->second;
    }
    MM_TRACE(2, "Creating record for reserve token %p with query ID %p", in_reserveToken, queryID);
    MemoryUsage& record = m_memoryUsageMap[in_reserveToken];
    record.queryID = queryID;
    return record;
}

// Waits until the request fits, then books it as reserved; it fails on time-out, on cancellation,
// or at once if waiting could not help. The wait time belongs to the query and is used up across
// its reservations, so a later one may wait only for what earlier ones left.
void MemoryManager::ReserveBlocks(IMemoryContext& in_context, const void* in_reserveToken,
                                  uint32_t in_blockCount, uint64_t in_blockSize)
{
    TALVIK_ASSERT(in_reserveToken);
    const uint64_t request = uint64_t(in_blockCount) * in_blockSize;
    CriticalSectionLock lock(s_criticalSection);
    const void* queryID = in_context.GetQuerySpecificID();
    auto statusIt = m_statusMap.find(queryID);
    // The query's first reservation creates its status with the full time-out.
    if (statusIt == m_statusMap.end())
        statusIt = m_statusMap.emplace(queryID, Status(in_context.GetQueryTimeOut())).first;
    Status& status = statusIt->second;
    // The query's usage can only exceed the maximum if the request can never be met.
    if (request > m_maximumMemorySize || status.MemUsage() > m_maximumMemorySize - request) {
        MM_TRACE(1,
                 "Fulfilling request for %llu bytes for requester %p (Query ID %p, already "
                 "consuming %llu bytes), would exceed the memory limit (%llu bytes)",
                 (unsigned long long)request, in_reserveToken, queryID,
                 (unsigned long long)status.MemUsage(), (unsigned long long)m_maximumMemorySize);
        THROW_MEM_ALLOC_ERR();
    }
    // Counted now so that the query's other requests see it while this one waits.
    status += request;
    uint64_t lastReduction = NowMicroseconds();
    try {
        // Each wake-up tests again from the start, since a release wakes all waiters and another
        // may have taken the bytes first.
        for (;;) {
            if (request <= FreeMemory()) {
                // May throw for a token of another query, so it comes before the total changes;
                // the handler below then has just the query's usage to undo.
                MemoryUsage& record = GetOrCreateRecord(in_reserveToken, in_context);
                status.Users().insert(in_reserveToken);
                // The query's usage was raised before the loop, so only the total and the token's
                // record are still to be raised.
                m_allocatedMemorySize += request;
                record.reservedMemory += request;
                return;
            }
            ReduceWaitTime(status, lastReduction);
            MM_TRACE(1,
                     "%llu bytes requested for requester %p (query ID %p), only %llu bytes "
                     "available, waiting up to %u milliseconds...",
                     (unsigned long long)request, in_reserveToken, queryID,
                     (unsigned long long)FreeMemory(), status.m_queryTimeOut);
            if (!s_criticalSection.Wait(status.m_queryTimeOut)) {
                // The time spent in the wait that timed out counts too, so the
                // query's next reservation waits only for what is left.
                ReduceWaitTime(status, lastReduction);
                MM_TRACE(1, "Wait timed out for allocation of %llu bytes to requester %p (query ID %p)",
                         (unsigned long long)request, in_reserveToken, queryID);
                THROW_MEM_ALLOC_ERR();
            }
            // Looked at after a wait, so a request that fits at once is granted without this test.
            if (in_context.IsCanceled().load())
                TALVIK_THROW(OperationCanceledException(ODBC_ERROR, talvik_wstring("OperationCanceled")));
        }
    } catch (...) {
        // Takes back what was counted in advance, on time-out, cancellation and any other failure
        // alike.
        status -= request;
        throw;
    }
}

// Turns reserved bytes into used ones, or takes free memory up to the full maximum, regardless of
// the threshold. It does not wait: if memory is short it grants fewer blocks, possibly none, so
// the caller must use the returned count.
uint32_t MemoryManager::AllocateBlocks(IMemoryContext& in_context, const void* in_reserveToken,
                                       uint32_t in_blockCount, uint64_t in_blockSize,
                                       bool in_useReserved)
{
    if (in_blockCount == 0)
        THROW_INVALID_ARG();
    CriticalSectionLock lock(s_criticalSection);
    MemoryUsage& record = GetOrCreateRecord(in_reserveToken, in_context);
    if (in_blockSize != 0 && in_useReserved && record.reservedMemory == 0) {
        MM_TRACE(1,
                 "Trying to allocate the reserved space twice or to allocate unreserved memory "
                 "for reserve token %p",
                 in_reserveToken);
        THROW_MEM_ALLOC_ERR();
    }
    const uint64_t request = uint64_t(in_blockCount) * in_blockSize;
    MM_TRACE(1, "Allocating blocks (use reserved: %d, reserved: %llu, requested: %llu) for token %p",
             int(in_useReserved), (unsigned long long)record.reservedMemory,
             (unsigned long long)request, in_reserveToken);
    // Reserved bytes are already in the total and in the query's usage, so they just change from
    // reserved to used.
    if (in_useReserved && request <= record.reservedMemory) {
        record.reservedMemory -= request;
        record.usedMemory += request;
        return in_blockCount;
    }
    // Callers never ask for blocks of 0 bytes beyond the reservation; the division below needs it.
    TALVIK_ASSERT(in_blockSize > 0);
    uint64_t given = 0;
    // The reservation is too small, so it is given up whole and the request is met from it and
    // free memory together.
    if (in_useReserved) {
        given = record.reservedMemory;
        record.reservedMemory = 0;
    }
    // Example: maximum 1000, total 900, 200 reserved, 5 blocks of 100 wanted. The base is 900 -
    // 200 = 700, so 3 blocks fit; the total becomes 1000, the token's used bytes grow by 300 and
    // the query's usage by 300 - 200 = 100.
    const uint64_t base = m_allocatedMemorySize - given;
    const uint64_t fit = (m_maximumMemorySize - base) / in_blockSize;
    const uint32_t granted = fit < in_blockCount ? uint32_t(fit) : in_blockCount;
    const uint64_t bytes = uint64_t(granted) * in_blockSize;
    m_allocatedMemorySize = base + bytes;
    Status& status = m_statusMap[record.queryID];
    status += bytes;
    status -= given;
    status.Users().insert(in_reserveToken);
    record.usedMemory += bytes;
    return granted;
}

// Takes a block without a reservation and without waiting; false means that the caller has to do
// without it.
bool MemoryManager::AllocateUnreservedBlock(IMemoryContext& in_context, const void* in_reserveToken,
                                            uint64_t in_blockSize)
{
    CriticalSectionLock lock(s_criticalSection);
    // The threshold is compared before the block is added, so one block may pass it. With maximum
    // 1000, threshold 800 and total 790, a block of 100 is granted and brings the total to 890;
    // the next is refused.
    if (m_allocatedMemorySize >= m_lowMemoryThreshold || in_blockSize > FreeMemory())
        return false;
    // Comes before the counters change, so that a refused token leaves them untouched.
    MemoryUsage& record = GetOrCreateRecord(in_reserveToken, in_context);
    m_allocatedMemorySize += in_blockSize;
    record.usedMemory += in_blockSize;
    Status& status = m_statusMap[in_context.GetQuerySpecificID()];
    status += in_blockSize;
    status.Users().insert(in_reserveToken);
    return true;
}

// Makes a block for a memory file, charged to no token or query. Lack of memory gives null instead
// of an exception, which lets MemoryFile answer by its own error mode. The block has to come back
// through ReleaseBlock, which takes the charge off again.
MemoryFileBlock* MemoryManager::AllocateMemoryFileBlock(uint32_t in_blockSize)
{
    if (in_blockSize == 0)
        THROW_INVALID_ARG();
    // The block's own structure is charged along with its bytes. ReleaseBlock must subtract the
    // same sum, or the total would drift.
    const uint64_t charge = uint64_t(in_blockSize) + sizeof(MemoryFileBlock);
    CriticalSectionLock lock(s_criticalSection);
    if (m_allocatedMemorySize >= m_lowMemoryThreshold || charge > FreeMemory()) {
        MM_TRACE(1,
                 "Memory-file block refused: allocated %llu, threshold %llu, maximum %llu, "
                 "charge %llu, block size %u",
                 (unsigned long long)m_allocatedMemorySize, (unsigned long long)m_lowMemoryThreshold,
                 (unsigned long long)m_maximumMemorySize, (unsigned long long)charge, in_blockSize);
        return nullptr;
    }
    MemoryFileBlock* block = nullptr;
    try {
        block = new MemoryFileBlock(in_blockSize);
    } catch (const std::bad_alloc&) {
        MM_TRACE(1, "Out of memory making a memory-file block: charge %llu, block size %u",
                 (unsigned long long)charge, in_blockSize);
        return nullptr;
    }
    // Charged after the allocation has succeeded, so the failure path has nothing to undo.
    m_allocatedMemorySize += charge;
    return block;
}

// Gives back used bytes; what is still reserved stays reserved. The record remains even at zero
// used bytes, until the token's resources are released. An unknown token throws.
void MemoryManager::ReleaseBlock(const void* in_reserveToken, unsigned long long in_size)
{
    CriticalSectionLock lock(s_criticalSection);
    auto itr = m_memoryUsageMap.find(in_reserveToken);
    if (itr == m_memoryUsageMap.end()) {
        MM_TRACE(1, "No entry in m_memoryUsageMap for reserve token %p", in_reserveToken);
        THROW_MEM_ALLOC_ERR();
    }
    // A larger size would wrap the unsigned counters.
    TALVIK_ASSERT(itr->second.usedMemory >= in_size);
    MM_TRACE(2, "Releasing %llu of %llu used bytes of reserve token %p", in_size,
             (unsigned long long)itr->second.usedMemory, in_reserveToken);
    auto stat_itr = m_statusMap.find(itr->second.queryID);
    TALVIK_ASSERT(m_statusMap.end() != stat_itr);
    itr->second.usedMemory -= in_size;
    stat_itr->second -= in_size;
    m_allocatedMemorySize -= in_size;
    // All are woken because waiters want different amounts: a single one woken might still not fit
    // while another would.
    s_criticalSection.NotifyAll();
}

// Null is accepted because a memory file's table can have entries without a block.
bool MemoryManager::ReleaseBlock(MemoryFileBlock* in_block)
{
    CriticalSectionLock lock(s_criticalSection);
    if (!in_block)
        return true;
    // Reads the size from the block, so it must come before the delete.
    m_allocatedMemorySize -= uint64_t(in_block->m_blockSize) + sizeof(MemoryFileBlock);
    delete in_block;
    s_criticalSection.NotifyAll();
    return true;
}

// Drops the token's record with its used and reserved bytes; the caller holds the lock. A token
// without a record is simply ignored, so a requester that never took memory can still be released.
void MemoryManager::ReleaseMemoryResourcesUnlocked(const void* in_reserveToken)
{
    auto itr = m_memoryUsageMap.find(in_reserveToken);
    if (itr == m_memoryUsageMap.end())
        return;
    const uint64_t total = itr->second.usedMemory + itr->second.reservedMemory;
    m_allocatedMemorySize -= total;
    Status& status = m_statusMap[itr->second.queryID];
    status -= total;
    // CleanupMemoryRecords aborts while a token is still listed here.
    status.Users().erase(in_reserveToken);
    m_memoryUsageMap.erase(itr);
    if (total != 0)
        s_criticalSection.NotifyAll();
}

// The token stays valid, and with its record gone it may start anew, even for another query.
void MemoryManager::ReleaseMemoryResources(const void* in_reserveToken)
{
    CriticalSectionLock lock(s_criticalSection);
    ReleaseMemoryResourcesUnlocked(in_reserveToken);
}

// Ends the accounting of a query, to be called after its requesters have released their resources.
// A query without a status is ignored. A later reservation under the same ID starts again with the
// full time-out.
void MemoryManager::CleanupMemoryRecords(const void* in_queryID)
{
    CriticalSectionLock lock(s_criticalSection);
    auto itr = m_statusMap.find(in_queryID);
    if (itr == m_statusMap.end())
        return;
    if (!itr->second.Users().empty()) {
        MM_TRACE(1, "Query ID %p still has %u memory requesters", in_queryID,
                 unsigned(itr->second.Users().size()));
        TALVIK_ABORT("Status map still contains sub-requesters.");
    }
    m_statusMap.erase(itr);
}

// Adds a third of the free memory to an existing reservation, leaving room for others. With 900
// bytes free it takes 300, and a second call takes 200 of the remaining 600. With fewer than 3
// bytes free the result is 0. The token must already have a record.
uint64_t MemoryManager::ReserveMax(const void* in_reserveToken)
{
    TALVIK_ASSERT(in_reserveToken);
    CriticalSectionLock lock(s_criticalSection);
    auto itr = m_memoryUsageMap.find(in_reserveToken);
    if (itr == m_memoryUsageMap.end()) {
        MM_TRACE(1, "The memory requester %p has not reserved before.", in_reserveToken);
        THROW_MEM_ALLOC_ERR();
    }
    MemoryUsage& record = itr->second;
    const uint64_t share = FreeMemory() / 3;
    TALVIK_ASSERT(m_statusMap.count(record.queryID) &&
                  m_statusMap[record.queryID].Users().count(in_reserveToken));
    // Total, token and query all grow by the share, as in ReserveBlocks.
    m_allocatedMemorySize += share;
    record.reservedMemory += share;
    m_statusMap[record.queryID] += share;
    return share;
}

// Moves used bytes from one token to another, within a query or across queries. The overall total
// does not change, so no waiter is woken. Reserved bytes cannot be moved.
void MemoryManager::TransferAllocationBetweenRequesters(const void* in_sourceToken,
                                                        const void* in_targetToken,
                                                        IMemoryContext& in_targetContext,
                                                        uint64_t in_bytesToTransfer)
{
    if (in_sourceToken == in_targetToken) {
        MM_TRACE(1, "Source & target tokens are equal (%p)", in_sourceToken);
        THROW_MEM_ALLOC_ERR();
    }
    CriticalSectionLock lock(s_criticalSection);
    auto source = m_memoryUsageMap.find(in_sourceToken);
    if (source == m_memoryUsageMap.end()) {
        MM_TRACE(1, "No record for source token %p.", in_sourceToken);
        THROW_MEM_ALLOC_ERR();
    }
    if (source->second.usedMemory < in_bytesToTransfer) {
        MM_TRACE(1,
                 "Source token %p (Query ID %p) doesn't have enough memory to transfer. "
                 "Required: %llu Available: %llu",
                 in_sourceToken, source->second.queryID, (unsigned long long)in_bytesToTransfer,
                 (unsigned long long)source->second.usedMemory);
        THROW_MEM_ALLOC_ERR();
    }
    // Throws if the target token belongs to another query, and so comes before any byte has been
    // moved.
    MemoryUsage& target = GetOrCreateRecord(in_targetToken, in_targetContext);
    Status& sourceStatus = m_statusMap[source->second.queryID];
    TALVIK_ASSERT(sourceStatus.MemUsage() >= in_bytesToTransfer);
    source->second.usedMemory -= in_bytesToTransfer;
    // If both tokens belong to the same query, the later addition brings its usage back to where
    // it was.
    sourceStatus -= in_bytesToTransfer;
    Status& targetStatus = m_statusMap[target.queryID];
    targetStatus.Users().insert(in_targetToken);
    target.usedMemory += in_bytesToTransfer;
    targetStatus += in_bytesToTransfer;
}

uint64_t MemoryManager::AvailableMemory()
{
    CriticalSectionLock lock(s_criticalSection);
    // Above the threshold the answer is 0 even though bytes are free: with maximum 1000, threshold
    // 800 and total 850, the remaining 150 are not offered.
    return m_allocatedMemorySize <= m_lowMemoryThreshold ? FreeMemory() : 0;
}

// Applies the same test as AllocateUnreservedBlock but reserves nothing, so the answer may be
// outdated once the lock is released. A size of 0 throws.
bool MemoryManager::IsMemoryAvailable(uint64_t in_size)
{
    if (in_size == 0)
        THROW_INVALID_ARG();
    CriticalSectionLock lock(s_criticalSection);
    return m_allocatedMemorySize < m_lowMemoryThreshold && in_size <= FreeMemory();
}

// Looks through the users of all queries and takes no lock itself.
bool MemoryManager::StatusMapContainsToken(const void* in_token) const
{
    for (const auto& entry : m_statusMap) {
        if (entry.second.Users().count(in_token))
            return true;
    }
    return false;
}

uint16_t MemoryManager::GetMemoryStrategy() { return g_memoryStrategy; }

// Passes the count through under strategy 2 and answers 0 under any other.
uint64_t MemoryManager::ChooseBlockCount(uint64_t in_count)
{
    return g_memoryStrategy == 2 ? in_count : 0;
}

// Matches FileFactory::Create, which makes a memory file for strategy 1 and a swap file otherwise.
bool MemoryManager::CanSwap() { return g_memoryStrategy != 1; }

// Wakes the waiting reservations so that they look at their cancel flag, which must be set before
// this call. Those of queries that are not cancelled test for memory again and go on waiting.
void MemoryManager::NotifyCancellation()
{
    CriticalSectionLock lock(s_criticalSection);
    s_criticalSection.NotifyAll();
}

}  // namespace DSI
}  // namespace Talvik
