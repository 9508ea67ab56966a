/*
 * Checks the accounting of a shared memory manager with budgets small enough to compute by hand. A
 * token stands for one requester and joins a query, here a TestContext, by a reservation, an
 * allocation or an incoming transfer; the tests then read the effect back through AvailableMemory
 * and StatusMapContainsToken. Teardown has an order: bytes go back, the token's record is dropped,
 * and only then may CleanupMemoryRecords forget the query. Later groups cover broken contracts
 * that stop the process, creation from driver properties, and reservations that wait while other
 * threads release or cancel.
 */
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AttributeData.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIException.h"
#include "DSITestDriver.h"
#include "MemoryContextFixture.h"
#include "MemoryManager.h"
#include "SupportException.h"

using Talvik::DSI::DSIException;
using Talvik::DSI::MemoryFileBlock;
using Talvik::DSI::MemoryManager;
using Talvik::DSI::OperationCanceledException;
using Talvik::Support::AttributeData;
using Talvik::Support::ErrorException;
using mmtest::KeyOf;
using Talvik::Support::InvalidArgumentException;
using mmtest::ManagerFixture;
using mmtest::TestContext;

namespace {

// EXPECT_THROW could check the exception type but not its key, so the statement is run and caught
// here. An exception of an unrelated type passes through and fails the test.
#define EXPECT_MEM_ALLOC_ERR(statement)                                         \
    do {                                                                        \
        try {                                                                   \
            statement;                                                          \
            ADD_FAILURE() << "no DSIMemAllocErr from " #statement;              \
        } catch (const DSIException& e) {                                       \
            EXPECT_EQ("DSIMemAllocErr", KeyOf(e));                              \
        }                                                                       \
    } while (0)

// A token that is given back at the end of the scope.
struct Token {
    Token() : value(MemoryManager::GetUniqueMemoryToken()) {}
    // Goes through GetInstance, so a manager must still be installed when the scope ends. Each
    // test declares a token after the context it joins, so the token is destroyed first.
    ~Token() { MemoryManager::GetInstance()->ReleaseMemoryToken(value); }
    const void* value;
};

using MemoryManagerTest = ManagerFixture;

TEST_F(MemoryManagerTest, ZeroReservationsJoinTheQueryWithoutCharge)
{
    TestContext ctx;
    Token a, b;
    // Either factor being 0 makes the charge 0 bytes, yet the token is still recorded for the
    // query.
    m_manager->ReserveBlocks(ctx, a.value, 0, 100);
    m_manager->ReserveBlocks(ctx, b.value, 7, 0);
    EXPECT_EQ(1000u, m_manager->AvailableMemory());
    EXPECT_TRUE(m_manager->StatusMapContainsToken(a.value));
    EXPECT_TRUE(m_manager->StatusMapContainsToken(b.value));
}

TEST_F(MemoryManagerTest, ReservationsUpToTheMaximumAndOneByteMore)
{
    TestContext q1, q2;
    Token a, b, c;
    m_manager->ReserveBlocks(q1, a.value, 4, 100);
    EXPECT_EQ(600u, m_manager->AvailableMemory());
    // The query's usage reaching the maximum exactly is accepted...
    m_manager->ReserveBlocks(q2, b.value, 1, 600);
    EXPECT_EQ(0u, m_manager->AvailableMemory());
    // Drops the whole reservation together with the token's record.
    m_manager->ReleaseMemoryResources(b.value);
    EXPECT_EQ(600u, m_manager->AvailableMemory());
    // ...one byte more fails at once, without waiting (no time-out is set).
    EXPECT_MEM_ALLOC_ERR(m_manager->ReserveBlocks(q1, c.value, 1, 601));
    // q1 already holds 400, so 601 more would bring that query alone to 1001 of 1000. No release
    // by another query could make room, hence a refusal instead of a wait.
    EXPECT_EQ(600u, m_manager->AvailableMemory());
    EXPECT_FALSE(m_manager->StatusMapContainsToken(c.value));
    // The failed request left no usage behind: the rest of the maximum still fits.
    m_manager->ReserveBlocks(q1, c.value, 1, 600);
    EXPECT_EQ(0u, m_manager->AvailableMemory());
}

TEST_F(MemoryManagerTest, UseReservedMovesBytesOnceThenFails)
{
    TestContext ctx;
    Token a;
    m_manager->ReserveBlocks(ctx, a.value, 2, 100);
    // With the last argument true the bytes come out of the token's reservation: 200 reserved
    // become 200 allocated, and the available figure stays at 800.
    EXPECT_EQ(2u, m_manager->AllocateBlocks(ctx, a.value, 2, 100, true));
    EXPECT_EQ(800u, m_manager->AvailableMemory());
    // The reservation is used up, so this is an error even though 800 bytes are free.
    EXPECT_MEM_ALLOC_ERR(m_manager->AllocateBlocks(ctx, a.value, 1, 100, true));
    m_manager->ReleaseBlock(a.value, 200);
    EXPECT_EQ(1000u, m_manager->AvailableMemory());
}

TEST_F(MemoryManagerTest, UseReservedBeyondTheReservationGivesItUpAndGrantsWhatFits)
{
    TestContext ctx, other;
    Token a, b;
    // With false the bytes come from free memory and no reservation is needed.
    m_manager->AllocateBlocks(other, b.value, 3, 100, false);  // 300 held elsewhere
    m_manager->ReserveBlocks(ctx, a.value, 1, 100);
    EXPECT_EQ(600u, m_manager->AvailableMemory());
    // 700 can be had once the reservation is given up: 7 of the 9 blocks asked.
    EXPECT_EQ(7u, m_manager->AllocateBlocks(ctx, a.value, 9, 100, true));
    // 300 + 7 * 100 fills the maximum. A request for several blocks can be granted in part, so
    // callers must use the returned count.
    EXPECT_EQ(0u, m_manager->AvailableMemory());
    // A full manager answers an unreserved request with 0 blocks; it neither throws nor waits.
    EXPECT_EQ(0u, m_manager->AllocateBlocks(ctx, a.value, 1, 100, false));
    Token unrecorded;
    // ReserveMax needs a token that is already recorded. An unknown one is an error, while a known
    // one with nothing free gets 0.
    EXPECT_MEM_ALLOC_ERR(m_manager->ReserveMax(unrecorded.value));
    EXPECT_EQ(0u, m_manager->ReserveMax(a.value));
    m_manager->ReleaseBlock(a.value, 700);
    EXPECT_EQ(700u, m_manager->AvailableMemory());
    // The token's record outlived the release of all its bytes, so this call is accepted. It takes
    // a share of the free memory, not all of it: 233 is 700 / 3 rounded down, which leaves 467.
    EXPECT_EQ(233u, m_manager->ReserveMax(a.value));
    EXPECT_EQ(467u, m_manager->AvailableMemory());
    m_manager->ReleaseMemoryResources(a.value);
    // Allocated bytes come back this way too: the 300 of b were not passed to ReleaseBlock before.
    m_manager->ReleaseMemoryResources(b.value);
    EXPECT_EQ(1000u, m_manager->AvailableMemory());
}

TEST_F(MemoryManagerTest, ThresholdAtEightyPercent)
{
    // Maximum 1000 at 80 percent puts the threshold at 800 allocated bytes.
    Install(1000, 80);
    TestContext ctx;
    Token a;
    EXPECT_TRUE(m_manager->AllocateUnreservedBlock(ctx, a.value, 700));
    // 700 + 100 lands exactly on 800, which still counts as available.
    EXPECT_TRUE(m_manager->IsMemoryAvailable(100));
    EXPECT_TRUE(m_manager->AllocateUnreservedBlock(ctx, a.value, 100));
    // Allocated exactly at the threshold: 200 reported, nothing granted.
    EXPECT_EQ(200u, m_manager->AvailableMemory());
    // 801 would pass the threshold. The 200 bytes up to the maximum are still reported, but
    // unreserved and file blocks cannot have them.
    EXPECT_FALSE(m_manager->IsMemoryAvailable(1));
    EXPECT_FALSE(m_manager->AllocateUnreservedBlock(ctx, a.value, 1));
    EXPECT_EQ(nullptr, m_manager->AllocateMemoryFileBlock(1));
    // Reservations ignore the threshold.
    Token b;
    m_manager->ReserveBlocks(ctx, b.value, 2, 100);
    EXPECT_EQ(0u, m_manager->AvailableMemory());
}

TEST_F(MemoryManagerTest, ThresholdOfZeroRefusesUnreservedAndFileBlocks)
{
    Install(1000, 0);
    TestContext ctx;
    Token a;
    EXPECT_FALSE(m_manager->AllocateUnreservedBlock(ctx, a.value, 1));
    EXPECT_EQ(nullptr, m_manager->AllocateMemoryFileBlock(1));
    EXPECT_FALSE(m_manager->StatusMapContainsToken(a.value));
    // AllocateBlocks is not held to the threshold, unlike the two calls refused above.
    EXPECT_EQ(1u, m_manager->AllocateBlocks(ctx, a.value, 1, 10, false));
    // 990 bytes remain below the maximum, but once the allocated bytes exceed the threshold the
    // reported figure drops straight to 0.
    EXPECT_EQ(0u, m_manager->AvailableMemory());  // above a threshold of 0
}

TEST_F(MemoryManagerTest, MemoryFileBlockIsChargedWithItsRecord)
{
    // File blocks belong to no token or query. The caller holds the pointer and hands it back
    // through the ReleaseBlock overload that takes a block.
    MemoryFileBlock* block = m_manager->AllocateMemoryFileBlock(100);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(100u, block->m_blockSize);
    EXPECT_EQ(std::vector<unsigned char>(100, 0), block->m_buffer);
    // The charge is the buffer plus the size of the record itself, so 100 usable bytes cost more
    // than 100.
    EXPECT_EQ(1000u - 100u - sizeof(MemoryFileBlock), m_manager->AvailableMemory());
    // A block whose record would not fit is refused.
    EXPECT_EQ(nullptr, m_manager->AllocateMemoryFileBlock(uint32_t(900 - sizeof(MemoryFileBlock) + 1)));
    EXPECT_TRUE(m_manager->ReleaseBlock(block));
    // A null block is accepted and reported as success, with no change to the accounting.
    EXPECT_TRUE(m_manager->ReleaseBlock(static_cast<MemoryFileBlock*>(nullptr)));
    EXPECT_EQ(1000u, m_manager->AvailableMemory());
}

TEST_F(MemoryManagerTest, ArgumentChecks)
{
    TestContext ctx;
    Token a;
    // Zero counts and sizes raise InvalidArgumentException, whereas a null token or a refused
    // operation on a token gives DSIMemAllocErr.
    EXPECT_THROW(m_manager->AllocateBlocks(ctx, a.value, 0, 10, false), InvalidArgumentException);
    EXPECT_THROW(m_manager->AllocateMemoryFileBlock(0), InvalidArgumentException);
    EXPECT_THROW(m_manager->IsMemoryAvailable(0), InvalidArgumentException);
    EXPECT_MEM_ALLOC_ERR(m_manager->AllocateBlocks(ctx, nullptr, 1, 10, false));
    EXPECT_MEM_ALLOC_ERR(m_manager->AllocateUnreservedBlock(ctx, nullptr, 10));
    EXPECT_MEM_ALLOC_ERR(m_manager->ReleaseBlock(a.value, 0ULL));
    EXPECT_MEM_ALLOC_ERR(m_manager->TransferAllocationBetweenRequesters(a.value, a.value, ctx, 0));
    // A token recorded for one query cannot be used for another.
    TestContext other;
    m_manager->AllocateBlocks(ctx, a.value, 1, 10, false);
    EXPECT_MEM_ALLOC_ERR(m_manager->AllocateBlocks(other, a.value, 1, 10, false));
    EXPECT_MEM_ALLOC_ERR(m_manager->ReserveBlocks(other, a.value, 1, 10));
    // Only the 10 bytes of the first query are charged; both attempts with the foreign token left
    // the total alone.
    EXPECT_EQ(990u, m_manager->AvailableMemory());
    // The failed reservation took its charge off the other query again.
    Token b;
    m_manager->ReserveBlocks(other, b.value, 1, 990);
}

TEST_F(MemoryManagerTest, TokensAreReusedLastInFirstOut)
{
    // Raw tokens are used because the order in which they are given back is what is being tested.
    const void* t1 = MemoryManager::GetUniqueMemoryToken();
    const void* t2 = MemoryManager::GetUniqueMemoryToken();
    EXPECT_NE(nullptr, t1);
    EXPECT_NE(t1, t2);
    m_manager->ReleaseMemoryToken(t1);
    m_manager->ReleaseMemoryToken(t2);
    // t2 was given back last, so it is handed out first.
    EXPECT_EQ(t2, MemoryManager::GetUniqueMemoryToken());
    EXPECT_EQ(t1, MemoryManager::GetUniqueMemoryToken());
    // Both were drawn again, so both must go back once more. Giving a token back twice without a
    // draw in between stops the process.
    m_manager->ReleaseMemoryToken(t1);
    m_manager->ReleaseMemoryToken(t2);
}

TEST_F(MemoryManagerTest, TransferBetweenQueriesKeepsAllocated)
{
    TestContext q1, q2;
    Token src, dst;
    EXPECT_EQ(5u, m_manager->AllocateBlocks(q1, src.value, 5, 100, false));
    // The target token was not recorded before; the transfer itself joins it to q2. The 300 bytes
    // only change owner, so 500 stay available.
    m_manager->TransferAllocationBetweenRequesters(src.value, dst.value, q2, 300);
    EXPECT_EQ(500u, m_manager->AvailableMemory());
    // The source has 500 - 300 = 200 left, so 201 is more than it can give.
    EXPECT_MEM_ALLOC_ERR(m_manager->TransferAllocationBetweenRequesters(src.value, dst.value, q2, 201));
    // The target's query now counts 300: 700 more fill it exactly, 701 can never fit.
    Token extra;
    EXPECT_MEM_ALLOC_ERR(m_manager->ReserveBlocks(q2, extra.value, 1, 701));
    m_manager->ReleaseBlock(dst.value, 300ULL);
    m_manager->ReleaseBlock(src.value, 200ULL);
    EXPECT_EQ(1000u, m_manager->AvailableMemory());
    // Returning every byte leaves an empty record behind. It has to be removed here, because
    // CleanupMemoryRecords stops the process while a token is still joined to the query.
    m_manager->ReleaseMemoryResources(src.value);
    m_manager->ReleaseMemoryResources(dst.value);
    EXPECT_FALSE(m_manager->StatusMapContainsToken(src.value));
    m_manager->CleanupMemoryRecords(&q1);
    m_manager->CleanupMemoryRecords(&q2);
}

TEST_F(MemoryManagerTest, StrategyAnswers)
{
    // The strategy is a global, so it is put back at the end for the tests that follow. The loop
    // uses EXPECT, not ASSERT, so a mismatch does not skip that step.
    const uint16_t saved = Talvik::DSI::g_memoryStrategy;
    // Strategy 2 passes the proposed count of 9 through; 1 and 3 answer 0, although 3 can swap.
    const struct {
        uint16_t strategy;
        bool canSwap;
        uint64_t chosen;
    } cases[] = {{1, false, 0}, {2, true, 9}, {3, true, 0}};
    for (const auto& c : cases) {
        Talvik::DSI::g_memoryStrategy = c.strategy;
        EXPECT_EQ(c.strategy, m_manager->GetMemoryStrategy());
        EXPECT_EQ(c.canSwap, m_manager->CanSwap());
        EXPECT_EQ(c.chosen, m_manager->ChooseBlockCount(9));
    }
    Talvik::DSI::g_memoryStrategy = saved;
}

using MemoryManagerDeathTest = ManagerFixture;

TEST_F(MemoryManagerDeathTest, BrokenContractsStop)
{
    TestContext ctx;
    // Each block runs in a child process, so the damage does not reach this manager. The last
    // argument is a regular expression matched against the error output, hence the escaped
    // parentheses.
    EXPECT_DEATH(
        {
            const void* t = MemoryManager::GetUniqueMemoryToken();
            m_manager->ReleaseMemoryToken(t);
            m_manager->ReleaseMemoryToken(t);
        },
        "m_tokenPool.end\\(\\) == std::find");
    // The token is still alive and joined to the query when the query is cleaned up.
    EXPECT_DEATH(
        {
            Token a;
            m_manager->AllocateBlocks(ctx, a.value, 1, 10, false);
            m_manager->CleanupMemoryRecords(&ctx);
        },
        "Status map still contains sub-requesters.");
    // 11 bytes are given back where 10 are allocated.
    EXPECT_DEATH(
        {
            Token a;
            m_manager->AllocateBlocks(ctx, a.value, 1, 10, false);
            m_manager->ReleaseBlock(a.value, 11ULL);
        },
        "itr->second.usedMemory >= in_size");
    EXPECT_DEATH(MemoryFileBlock block(0), "0 < in_blockSize");
}

// Creation from the driver's properties.
class MemoryManagerCreationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = Talvik::DSI::g_memoryStrategy;
        // With no instance set, the next GetInstance builds one and reads the driver's properties.
        MemoryManager::SetInstance(nullptr);
    }
    void TearDown() override
    {
        // Also runs when an ASSERT leaves the test early, so neither the manager nor the strategy
        // leaks into later tests.
        MemoryManager::SetInstance(nullptr);
        Talvik::DSI::g_memoryStrategy = m_saved;
    }
    uint16_t m_saved = 2;
};

TEST_F(MemoryManagerCreationTest, PropertiesGiveMaximumThresholdAndStrategy)
{
    const uint64_t MB = 1048576;
    // The has flags separate a property that is not set from one set to 0. A limit of 0 or 4096
    // falls back to 1024 MB, while 4095 is used as given. A missing percentage counts as 80:
    // 1073741824 * 0.8 = 858993459 rounded down. 150 is cut to 100, strategy 1 ignores its 50 and
    // keeps the threshold at the maximum, and the unknown strategy 7 ends as 2.
    const struct {
        bool hasStrategy;
        uint16_t strategy;
        bool hasLimit;
        uintptr_t limitMb;
        bool hasPercent;
        uint16_t percent;
        uint16_t expectedStrategy;
        uint64_t expectedMaximum;
        uint64_t expectedThreshold;
    } cases[] = {
        {false, 0, false, 0, false, 0, 2, 1024 * MB, 858993459},
        {true, 2, true, 0, true, 80, 2, 1024 * MB, 858993459},
        {true, 3, true, 4095, true, 50, 3, 4095 * MB, 4095 * MB / 2},
        {true, 2, true, 4096, true, 100, 2, 1024 * MB, 1024 * MB},
        {true, 2, true, 1, true, 150, 2, MB, MB},
        {true, 1, true, 10, true, 50, 1, 10 * MB, 10 * MB},
        {true, 7, true, 10, true, 0, 2, 10 * MB, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "strategy " << c.strategy << " limit " << c.limitMb
                                        << " percent " << c.percent);
        // Creation writes this global, so it is reset to keep one row's strategy from showing up
        // in the next.
        Talvik::DSI::g_memoryStrategy = 2;
        dsitest::ScopedDriver scoped;
        if (c.hasStrategy)
            scoped.driver.SetProperty(18, AttributeData::MakeNewUInt16AttributeData(c.strategy));
        if (c.hasLimit)
            scoped.driver.SetProperty(19, AttributeData::MakeNewUIntNativeAttributeData(c.limitMb));
        if (c.hasPercent)
            scoped.driver.SetProperty(23, AttributeData::MakeNewUInt16AttributeData(c.percent));
        scoped.driver.SetProperty(31, AttributeData::MakeNewUIntNativeAttributeData(0));
        // The first call in a row creates the manager, so all properties must be set before it.
        // The second call must return the same object.
        MemoryManager* manager = MemoryManager::GetInstance();
        EXPECT_EQ(manager, MemoryManager::GetInstance());
        EXPECT_EQ(c.expectedStrategy, manager->GetMemoryStrategy());
        EXPECT_EQ(c.expectedMaximum, manager->AvailableMemory());
        // One block up to the threshold leaves the rest reported; one byte past it reports 0.
        TestContext ctx;
        // The token is given back before the manager goes.
        const void* token = MemoryManager::GetUniqueMemoryToken();
        // In the row with threshold 0 there is nothing to allocate, and the whole maximum is
        // expected below.
        if (c.expectedThreshold > 0) {
            ASSERT_EQ(1u, manager->AllocateBlocks(ctx, token, 1, c.expectedThreshold, false));
        }
        EXPECT_EQ(c.expectedMaximum - c.expectedThreshold, manager->AvailableMemory());
        // Where the threshold equals the maximum, no byte past it exists to allocate.
        if (c.expectedThreshold < c.expectedMaximum) {
            ASSERT_EQ(1u, manager->AllocateBlocks(ctx, token, 1, 1, false));
            EXPECT_EQ(0u, manager->AvailableMemory());
        }
        // Giving the token back drops its record and bytes as well, which lets the query be
        // forgotten on the next line.
        manager->ReleaseMemoryToken(token);
        manager->CleanupMemoryRecords(&ctx);
        MemoryManager::SetInstance(nullptr);
    }
}

// Waits: short time-outs, and no upper bound asserted on the time they take.
using MemoryManagerWaitTest = ManagerFixture;

TEST_F(MemoryManagerWaitTest, ReleaseOnAnotherThreadWakesTheReservation)
{
    TestContext holder, waiter;  // the waiter has no time-out
    Token held, wanted;
    // All 1000 bytes must be taken, or the reservation below would not have to wait.
    ASSERT_EQ(10u, m_manager->AllocateBlocks(holder, held.value, 10, 100, false));
    std::atomic<bool> done{false};
    std::thread t([&] {
        m_manager->ReserveBlocks(waiter, wanted.value, 3, 100);
        done = true;
    });
    // Gives the other thread time to start waiting. If it is slower, it finds the 300 bytes
    // already free and the result is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_manager->ReleaseBlock(held.value, 300ULL);
    t.join();
    EXPECT_TRUE(done);
    // 700 still held plus the 300 newly reserved.
    EXPECT_EQ(0u, m_manager->AvailableMemory());
}

TEST_F(MemoryManagerWaitTest, TimeOutTakesTheChargeBackAndLeavesTheRestOfTheWait)
{
    // The time-out is in milliseconds and is a budget for the whole query, not for each call.
    TestContext holder, waiter(1500);
    Token held, wanted;
    ASSERT_EQ(10u, m_manager->AllocateBlocks(holder, held.value, 10, 100, false));
    EXPECT_MEM_ALLOC_ERR(m_manager->ReserveBlocks(waiter, wanted.value, 3, 100));
    EXPECT_FALSE(m_manager->StatusMapContainsToken(wanted.value));
    // The query used up its wait: the next reservation gives up long before a
    // release that a fresh 1.5 s wait would have seen.
    std::thread releaser([&] {
        // 500 ms falls well inside a fresh 1500 ms wait, so a restarted wait would end in success
        // and the expected error below would be missing.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        m_manager->ReleaseBlock(held.value, 1000ULL);
    });
    EXPECT_MEM_ALLOC_ERR(m_manager->ReserveBlocks(waiter, wanted.value, 3, 100));
    releaser.join();
    // Neither failure left usage on the query: the whole maximum fits.
    m_manager->ReserveBlocks(waiter, wanted.value, 10, 100);
    EXPECT_EQ(0u, m_manager->AvailableMemory());
}

TEST_F(MemoryManagerWaitTest, CancelFlagWithNotificationEndsTheWait)
{
    TestContext holder, waiter;
    Token held, wanted;
    ASSERT_EQ(10u, m_manager->AllocateBlocks(holder, held.value, 10, 100, false));
    // A flag set beforehand does not stop a request that fits at once.
    waiter.m_canceled = true;
    m_manager->ReserveBlocks(waiter, wanted.value, 0, 100);
    waiter.m_canceled = false;

    std::atomic<bool> finished{false};
    // Plain variables suffice for the key and the state: the thread writes them and they are read
    // after join.
    std::string key;
    Talvik::Support::DiagState state = Talvik::Support::DIAG_GENERAL_ERROR;
    std::thread t([&] {
        try {
            m_manager->ReserveBlocks(waiter, wanted.value, 1, 100);
        } catch (const OperationCanceledException& e) {
            key = KeyOf(e);
            state = e.GetStateKey();
        }
        finished = true;
    });
    // Set before any notification, so a waiter that is woken finds the flag already true.
    waiter.m_canceled = true;
    while (!finished) {
        // A notification sent before the waiter sleeps is lost, so it is repeated until the thread
        // reports its end.
        m_manager->NotifyCancellation();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    t.join();
    EXPECT_EQ("OperationCanceled", key);
    EXPECT_EQ(Talvik::Support::DIAG_OPERATION_CANCELED, state);  // HY008
    // The holder still has everything; the wait ended through the cancel, not through freed
    // memory.
    EXPECT_EQ(0u, m_manager->AvailableMemory());
    m_manager->ReleaseMemoryResources(held.value);
    m_manager->ReleaseMemoryResources(wanted.value);
    // The cancelled 100 bytes were not left charged either. The record of the wanted token came
    // from the zero reservation made earlier.
    EXPECT_EQ(1000u, m_manager->AvailableMemory());
}

TEST_F(MemoryManagerWaitTest, ThreadsRunningARandomMixKeepTheInvariants)
{
    Install(100000, 80);
    const int THREADS = 8;
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([this, i] {
            // Each thread is a query of its own with a 20 ms wait. Without that limit, threads
            // holding memory could block one another for good.
            TestContext ctx(20);
            // Fixed seeds repeat each thread's random numbers, though not how the threads
            // interleave.
            std::mt19937 random(1234 + i);
            Token a, b;
            // The query's first operation is a reservation, so its wait time
            // is the context's (an allocation would make it unlimited).
            m_manager->ReserveBlocks(ctx, a.value, 0, 1);
            // Mirrors the allocated bytes of each token, not the reserved ones. The figures must
            // stay exact, since releasing more than a token has allocated stops the process.
            uint64_t usedA = 0, usedB = 0;
            for (int step = 0; step < 300; ++step) {
                // Ranges from 1 to 2000; a size of 0 would be rejected as an invalid argument.
                const uint64_t size = 1 + random() % 2000;
                try {
                    switch (random() % 5) {
                    case 0:
                        m_manager->ReserveBlocks(ctx, a.value, 1 + random() % 4, size);
                        break;
                    case 1:
                        // Fewer blocks than asked may be granted, so the count comes from the
                        // result. If the call throws, the sum is left unchanged.
                        usedA += size * m_manager->AllocateBlocks(ctx, a.value, 1 + random() % 4,
                                                                  size, random() % 2 == 0);
                        break;
                    case 2:
                        if (m_manager->AllocateUnreservedBlock(ctx, b.value, size))
                            usedB += size;
                        break;
                    case 3:
                        if (usedA > 0 && b.value) {
                            const uint64_t moved = usedA / 2;
                            m_manager->TransferAllocationBetweenRequesters(a.value, b.value, ctx, moved);
                            // Adjusted after the call, so a refused transfer skips both updates
                            // and the counters still match the manager.
                            usedA -= moved;
                            usedB += moved;
                        }
                        break;
                    default:
                        // Releasing 0 bytes is an error, so an empty token is passed over.
                        if (usedB > 0) {
                            m_manager->ReleaseBlock(b.value, (unsigned long long)usedB);
                            usedB = 0;
                        }
                        if (usedA > 0) {
                            m_manager->ReleaseBlock(a.value, (unsigned long long)usedA);
                            usedA = 0;
                        }
                        break;
                    }
                } catch (const DSIException& e) {
                    // Refusals and time-outs are normal under this load; a different key is a
                    // failure.
                    EXPECT_EQ("DSIMemAllocErr", KeyOf(e));
                }
                // Other threads keep changing the figure, so an upper bound is all that can be
                // checked here.
                EXPECT_LE(m_manager->AvailableMemory(), 100000u);
            }
            // Returns leftover reservations along with allocated bytes. Both tokens must be gone
            // before the query is forgotten; the Token destructors then put the values back in the
            // pool.
            m_manager->ReleaseMemoryResources(a.value);
            m_manager->ReleaseMemoryResources(b.value);
            m_manager->CleanupMemoryRecords(&ctx);
        });
    }
    for (auto& t : threads)
        t.join();
    // With every thread joined the total can be compared exactly: a charge lost or counted twice
    // in any step would show here.
    EXPECT_EQ(100000u, m_manager->AvailableMemory());
}

}  // namespace
