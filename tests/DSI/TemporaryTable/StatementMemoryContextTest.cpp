#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "AttributeData.h"
#include "CriticalSection.h"
#include "DSIException.h"
#include "IMessageSource.h"
#include "IStatement.h"
#include "MemoryContextFixture.h"
#include "MemoryManager.h"
#include "StatementMemoryContext.h"

using Talvik::DSI::DSI_STMT_QUERY_TIMEOUT;
using Talvik::DSI::DSIStmtPropertyKey;
using Talvik::DSI::MemoryManager;
using Talvik::DSI::StatementMemoryContext;
using Talvik::Support::AttributeData;
using Talvik::Support::SharedPtr;

namespace {

// A statement that answers only what a memory context asks of it.
class TimeOutStatement : public Talvik::DSI::IStatement {
public:
    explicit TimeOutStatement(uintptr_t in_seconds)
        : m_timeOut(AttributeData::MakeNewUIntNativeAttributeData(in_seconds))
    {
    }
    AttributeData* GetProperty(DSIStmtPropertyKey in_key) override
    {
        return in_key == DSI_STMT_QUERY_TIMEOUT ? m_timeOut.get() : nullptr;
    }
    Talvik::Support::ILogger* GetLog() override { return nullptr; }

    void ClonePropertyMap(Talvik::DSI::DSIStmtPropertyMap&) override {}
    Talvik::DSI::IDataEngine* CreateDataEngine() override { return nullptr; }
    AttributeData* GetCustomProperty(int32_t) override { return nullptr; }
    Talvik::Support::AttributeType GetCustomPropertyType(int32_t) override
    {
        return Talvik::Support::AttributeType();
    }
    AttributeData* GetNewSimilarValue(DSIStmtPropertyKey, AttributeData*) override { return nullptr; }
    Talvik::DSI::IConnection* GetParentConnection() override { return nullptr; }
    bool IsCustomProperty(int32_t) override { return false; }
    bool IsValueSupported(DSIStmtPropertyKey, AttributeData*) override { return false; }
    void NotifyCursorNameChange(const Talvik::Support::talvik_wstring&) override {}
    void SetCustomProperty(int32_t, AttributeData* in_value) override { delete in_value; }
    void SetProperty(DSIStmtPropertyKey, AttributeData* in_value) override { delete in_value; }
    void OnCancel() override {}
    void ClearCancel() override {}
    SharedPtr<Talvik::Support::IMessageSource> GetMessageSource() override { return {}; }
    Talvik::Support::IWarningListener* GetWarningListener() override { return nullptr; }
    void RegisterWarningListener(Talvik::Support::IWarningListener*) override {}

private:
    std::unique_ptr<AttributeData> m_timeOut;
};

using StatementMemoryContextTest = mmtest::ManagerFixture;

TEST_F(StatementMemoryContextTest, OneContextPerStatementUntilTheLastRelease)
{
    TimeOutStatement statement(0);
    const void* token = MemoryManager::GetUniqueMemoryToken();
    {
        SharedPtr<StatementMemoryContext> a = StatementMemoryContext::Create(&statement);
        SharedPtr<StatementMemoryContext> b = StatementMemoryContext::Create(&statement);
        ASSERT_EQ(a.Get(), b.Get());
        EXPECT_EQ(a.Get(), a->GetQuerySpecificID());
        m_manager->ReserveBlocks(*a, token, 1, 100);
        m_manager->ReleaseMemoryToken(token);
        a = SharedPtr<StatementMemoryContext>();
        // Still held through b: the query is remembered.
        EXPECT_EQ(1, b->GetRefCount());
    }
    // The last release forgot the query: its token can join a new one.
    SharedPtr<StatementMemoryContext> c = StatementMemoryContext::Create(&statement);
    EXPECT_EQ(c.Get(), c->GetQuerySpecificID());
    const void* again = MemoryManager::GetUniqueMemoryToken();
    m_manager->ReserveBlocks(*c, again, 10, 100);
    EXPECT_EQ(0u, m_manager->AvailableMemory());
    m_manager->ReleaseMemoryToken(again);
}

TEST_F(StatementMemoryContextTest, AFinalReleaseRacingAHandOutAgainDeletesTheContextOnce)
{
    TimeOutStatement statement(0);
    SharedPtr<StatementMemoryContext> first = StatementMemoryContext::Create(&statement);
    StatementMemoryContext* context = first.Get();
    std::thread releaser;
    {
        // The registry lock held here stops the other thread's final release
        // after its count has reached 0 and before it looks at the registry.
        Talvik::Support::CriticalSectionLock lock(StatementMemoryContext::GetCriticalSection());
        releaser = std::thread([&first] { first = SharedPtr<StatementMemoryContext>(); });
        while (context->GetRefCount() != 0)
            std::this_thread::yield();
        // Handed out again and released on this thread (the lock is recursive),
        // twice: each final release that finds the count 0 must keep it while
        // the other thread's is still to come.
        for (int round = 0; round < 2; ++round) {
            SharedPtr<StatementMemoryContext> again = StatementMemoryContext::Create(&statement);
            EXPECT_EQ(context, again.Get());
            EXPECT_EQ(1, again->GetRefCount());
        }
    }
    // The other thread's final release, the last, deletes the context: a read
    // of it after it was deleted, a second delete or none at all is reported
    // by the address sanitizer and its leak check.
    releaser.join();
    SharedPtr<StatementMemoryContext> fresh = StatementMemoryContext::Create(&statement);
    EXPECT_EQ(1, fresh->GetRefCount());
}

TEST_F(StatementMemoryContextTest, TimeOutInMilliseconds)
{
    const struct {
        uintptr_t seconds;
        uint32_t milliseconds;
    } cases[] = {{0, 0},
                 {5, 5000},
                 {4294967, 4294967000u},
                 {4294968, 4294967295u},
                 {uintptr_t(-1), 4294967295u}};
    for (const auto& c : cases) {
        TimeOutStatement statement(c.seconds);
        SharedPtr<StatementMemoryContext> context = StatementMemoryContext::Create(&statement);
        EXPECT_EQ(c.milliseconds, context->GetQueryTimeOut()) << c.seconds;
    }
    if (sizeof(uintptr_t) == 8) {
        // Kept in 32 bits this would wrap to 0, a wait without limit.
        TimeOutStatement statement(uintptr_t(uint64_t(536870912) * 8));
        EXPECT_EQ(4294967295u, StatementMemoryContext::Create(&statement)->GetQueryTimeOut());
    }
}

TEST_F(StatementMemoryContextTest, CancelFlagIsSharedByTheContext)
{
    TimeOutStatement statement(0);
    SharedPtr<StatementMemoryContext> context = StatementMemoryContext::Create(&statement);
    EXPECT_FALSE(context->IsCanceled().load());
    StatementMemoryContext::Create(&statement)->SetCancelFlag(true);
    EXPECT_TRUE(context->IsCanceled().load());
}

TEST_F(StatementMemoryContextTest, CancelFromAnotherThreadEndsAWaitingReservation)
{
    TimeOutStatement statement(0);  // no time-out: only the cancel ends the wait
    SharedPtr<StatementMemoryContext> context = StatementMemoryContext::Create(&statement);
    const void* held = MemoryManager::GetUniqueMemoryToken();
    const void* wanted = MemoryManager::GetUniqueMemoryToken();
    mmtest::TestContext holder;  // another query holds all the memory
    ASSERT_EQ(10u, m_manager->AllocateBlocks(holder, held, 10, 100, false));
    std::atomic<bool> finished{false};
    std::string key;
    std::thread waiter([&] {
        try {
            m_manager->ReserveBlocks(*context, wanted, 1, 100);
        } catch (const Talvik::DSI::OperationCanceledException& e) {
            key = mmtest::KeyOf(e);
        }
        finished = true;
    });
    std::thread canceller([&] {
        context->SetCancelFlag(true);
        // A notification before the waiter sleeps is lost: repeat until it is seen.
        while (!finished) {
            m_manager->NotifyCancellation();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    waiter.join();
    canceller.join();
    EXPECT_EQ("OperationCanceled", key);
    m_manager->ReleaseMemoryToken(held);
    m_manager->ReleaseMemoryToken(wanted);
    m_manager->CleanupMemoryRecords(&holder);
    EXPECT_EQ(1000u, m_manager->AvailableMemory());
}

using StatementMemoryContextDeathTest = mmtest::ManagerFixture;

TEST_F(StatementMemoryContextDeathTest, QueryForgottenWithRequestersLeftStops)
{
    EXPECT_DEATH(
        {
            TimeOutStatement statement(0);
            SharedPtr<StatementMemoryContext> context = StatementMemoryContext::Create(&statement);
            const void* token = MemoryManager::GetUniqueMemoryToken();
            m_manager->ReserveBlocks(*context, token, 1, 10);
            context = SharedPtr<StatementMemoryContext>();
        },
        "Status map still contains sub-requesters.");
    EXPECT_DEATH(StatementMemoryContext::Create(nullptr), "in_statement");
}

}  // namespace
