// Locks, the condition variable and the process-wide holders.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ConditionVariable.h"
#include "CriticalSection.h"
#include "RWLock.h"
#include "SingletonWrapperT.h"
#include "ThreadSafeLazy.h"

using namespace Talvik::Support;

namespace {

// Waits (bounded) until the condition holds.
template <typename F>
bool Eventually(F in_condition)
{
    // At most 5000 rounds with a sleep of at least 1 ms each, so a condition that stays false is
    // given up after five seconds or more. The test comes before the sleep: a condition that
    // already holds returns without delay.
    for (int i = 0; i < 5000; ++i) {
        if (in_condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Whether another thread gets the section at once (and gives it back).
bool TryEnterFromAnotherThread(CriticalSection& io_section)
{
    // A plain bool is enough, since join() makes the thread's write visible before it is read
    // here.
    bool entered = false;
    std::thread([&] {
        entered = io_section.TryEnter();
        // The section is given back on the thread that took it, and only when it was taken.
        if (entered)
            io_section.Leave();
    }).join();
    return entered;
}

// Reads the count under the variable's own lock. A waiter enters that lock before it calls Wait,
// so once it is counted here it has already let go of the lock inside Wait, and a notify sent
// later under the lock finds it waiting.
uint32_t Waiters(ConditionVariable& cv)
{
    CriticalSectionLock lock(cv);
    return cv.GetWaiterCount();
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CriticalSection cs;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // The counter is a plain int, so 4 threads times 10000 rounds add up to 40000 only if
            // the section keeps the others out. The inner lock takes the same section again,
            // through a pointer, and would hang if the section were not recursive.
            for (int i = 0; i < 10000; ++i) {
                CriticalSectionLock outer(cs);
                CriticalSectionLock inner(&cs);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(40000, counter);
}

TEST(CriticalSection, TryEnterIsRecursiveForTheHolderAndRefusedToOthers)
{
    CriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter());
    EXPECT_FALSE(TryEnterFromAnotherThread(cs));
    cs.Leave();
    // Two entries (Enter and TryEnter) need two Leave calls. After the first one the section is
    // still held, and only after the second can another thread get in.
    EXPECT_FALSE(TryEnterFromAnotherThread(cs));
    cs.Leave();
    EXPECT_TRUE(TryEnterFromAnotherThread(cs));
}

// Producers and consumers handing items over one slot: a lost wake-up hangs.
TEST(ConditionVariable, HandOverManyItemsWithoutLosingAWakeUp)
{
    ConditionVariable cv;
    const int perProducer = 5000;
    int slot = 0;
    long long consumed = 0;
    int taken = 0;
    std::vector<std::thread> threads;
    for (int p = 0; p < 2; ++p)
        threads.emplace_back([&] {
            for (int i = 1; i <= perProducer; ++i) {
                // The lock lives for one round of the loop, so the other threads get their turn
                // between two items.
                CriticalSectionLock lock(cv);
                // The slot is checked again after each wake-up, because NotifyAll wakes producers
                // and consumers alike and another thread may have filled the slot first. 0 marks
                // an empty slot, which is why the items start at 1.
                while (slot != 0)
                    cv.Wait(0u);
                slot = i;
                cv.NotifyAll();
            }
        });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&] {
            for (;;) {
                CriticalSectionLock lock(cv);
                // The second half of the condition lets an idle consumer finish. When the last of
                // the 10000 items is taken, the NotifyAll below wakes the other consumer, which
                // finds the slot empty but the total reached, and returns.
                while (slot == 0 && taken < 2 * perProducer)
                    cv.Wait(0u);
                if (taken == 2 * perProducer)
                    return;
                consumed += slot;
                slot = 0;
                ++taken;
                cv.NotifyAll();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(2 * perProducer, taken);
    // Each producer hands over 1 to 5000, which sums to 12502500, so both together give 25005000.
    // A lost or doubled item would change this sum or the count.
    EXPECT_EQ(2LL * perProducer * (perProducer + 1) / 2, consumed);
}

TEST(ConditionVariable, WaitWithoutLimitReturnsWhenNotified)
{
    ConditionVariable cv;
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        cv.Enter();
        bool r = cv.Wait(0u);
        cv.Leave();
        woke = r;
    });
    // The notify may only go out once the thread is counted as waiting. Sent earlier it would be
    // lost, and the wait without limit would never let join() return.
    ASSERT_TRUE(Eventually([&] { return Waiters(cv) == 1; }));
    cv.Enter();
    cv.Notify();
    cv.Leave();
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(0u, Waiters(cv));
}

TEST(ConditionVariable, TimedWaitReturnsFalseAndRestoresTheCount)
{
    ConditionVariable cv;
    cv.Enter();
    // The deadline is taken on the time of day, so the wait is measured on that clock;
    // a few milliseconds of slack cover its coarser reading, seconds cover a busy machine.
    auto start = std::chrono::system_clock::now();
    EXPECT_FALSE(cv.Wait(1u));
    EXPECT_EQ(0u, cv.GetWaiterCount());
    // 999 ms of microseconds on top of the current ones carry into the seconds
    // (an uncarried deadline is refused by the system and stops the process).
    EXPECT_FALSE(cv.Wait(999u));
    auto elapsed = std::chrono::system_clock::now() - start;
    EXPECT_EQ(0u, cv.GetWaiterCount());
    cv.Leave();
    // The two waits add up to 1000 ms, and 5 ms of that are given away as slack.
    EXPECT_GE(elapsed, std::chrono::milliseconds(995));
    EXPECT_LT(elapsed, std::chrono::seconds(30));
}

TEST(ConditionVariable, NotifyWithoutWaiterIsLost)
{
    ConditionVariable cv;
    cv.Enter();
    cv.Notify();
    cv.NotifyAll();
    // A notify that was remembered would end this wait with true. False shows that it ran to its
    // limit of 20 ms.
    EXPECT_FALSE(cv.Wait(20u));
    cv.Leave();
}

TEST(ConditionVariable, NotifyAllWakesOnlyThreadsAlreadyWaiting)
{
    ConditionVariable cv;
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            cv.Enter();
            // The limit of 10 seconds turns a missed wake-up into a count below 3 instead of a
            // hang.
            if (cv.Wait(10000u))
                ++woken;
            cv.Leave();
        });
    ASSERT_TRUE(Eventually([&] { return Waiters(cv) == 3; }));
    cv.Enter();
    cv.NotifyAll();
    cv.Leave();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(3, woken.load());
    // A later waiter is not released by that NotifyAll.
    cv.Enter();
    EXPECT_FALSE(cv.Wait(20u));
    cv.Leave();
}

TEST(ConditionVariable, NotifyWakesOneOfTwo)
{
    ConditionVariable cv;
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            cv.Enter();
            // Nobody notifies the second thread, so its wait ends with false after 300 ms, which
            // keeps the count at 1 and lets both joins return.
            if (cv.Wait(300u))
                ++woken;
            cv.Leave();
        });
    ASSERT_TRUE(Eventually([&] { return Waiters(cv) == 2; }));
    cv.Enter();
    cv.Notify();
    cv.Leave();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(1, woken.load());
}

TEST(RWLock, ReadersShareWritersExclude)
{
    RWLock lock;
    lock.AcquireRead();
    std::atomic<bool> secondReader{false};
    std::thread reader([&] {
        lock.AcquireRead();
        secondReader = true;
        lock.ReleaseRead();
    });
    // This thread still holds its read lock here, so the join returns only if the second reader
    // was let in beside it.
    reader.join();
    EXPECT_TRUE(secondReader.load());
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        lock.AcquireWrite();
        wrote = true;
        lock.ReleaseWrite();
    });
    // Gives the writer time to reach AcquireWrite. A writer that starts late also leaves the flag
    // false, so a slow machine does not make the check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(wrote.load());
    lock.ReleaseRead();
    writer.join();
    EXPECT_TRUE(wrote.load());
}

TEST(RWLockDeath, UnlockingAFreeLockStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process. What stops it is the second AcquireWrite on the
    // thread that already holds the write lock. The pattern accepts any error number.
    EXPECT_DEATH(
        {
            RWLock lock;
            lock.AcquireWrite();
            lock.AcquireWrite();  // EDEADLK from the same thread
        },
        "for reason: pthread_rwlock_wrlock\\(\\) failed with [0-9]+\n");
}

struct Widget {
    explicit Widget(int in_value) : value(in_value) {}
    int value;
};

// Counts the creations of all WidgetHolder objects, so a test that reads it sets it to 0 first.
std::atomic<int> s_created{0};

class WidgetHolder : public ThreadSafeLazy<Widget, WidgetHolder> {
protected:
    Widget* DoCreateInstance() override
    {
        ++s_created;
        // Stretches the creation so that the other threads arrive while it is still going on.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return new Widget(7);
    }
};

struct Factory {
    int seed;
};

// The fourth template argument is the type of the creator that GetInstance hands on to
// DoCreateInstance.
class FactoryHolder
    : public ThreadSafeLazy<Widget, FactoryHolder, AutoPtr_DefaultDeallocator<Widget>, Factory> {
protected:
    Widget* DoCreateInstance(const Factory* in_factory) override
    {
        TALVIK_ASSERT(in_factory);
        return new Widget(in_factory->seed);
    }
};

class ThrowingHolder : public ThreadSafeLazy<Widget, ThrowingHolder> {
public:
    int attempts = 0;

protected:
    Widget* DoCreateInstance() override
    {
        // The count goes up before the throw, so the second attempt gets past this check and makes
        // the Widget with value 2.
        if (++attempts == 1)
            throw std::runtime_error("first creation fails");
        return new Widget(2);
    }
};

class LazyWithoutCreation : public ThreadSafeLazy<Widget, LazyWithoutCreation> {};

class NoCreatorOverride
    : public ThreadSafeLazy<Widget, NoCreatorOverride, NonDeleter<Widget>, Factory> {};

TEST(ThreadSafeLazy, ConcurrentFirstUseCreatesOneInstance)
{
    s_created = 0;
    WidgetHolder holder;
    // Sized before the threads start: each writes its own element, and the vector is not changed
    // until they are joined.
    std::vector<Widget*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = holder.GetInstance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(1, s_created.load());
    for (Widget* w : seen)
        EXPECT_EQ(seen[0], w);
    EXPECT_EQ(seen[0], holder.GetInstanceUnlocked());
    EXPECT_EQ(7, seen[0]->value);
}

TEST(ThreadSafeLazy, CreatorAndFailedCreation)
{
    FactoryHolder withFactory;
    Factory f{11};
    EXPECT_EQ(11, withFactory.GetInstance(&f)->value);
    EXPECT_EQ(11, withFactory.GetInstance()->value);  // created already

    ThrowingHolder throwing;
    EXPECT_THROW(throwing.GetInstance(), std::runtime_error);
    // The failed attempt leaves no instance behind and does not block the holder, so this call
    // creates anew.
    EXPECT_EQ(2, throwing.GetInstance()->value);
}

// A creation that reaches the holder again (its lock is recursive).
class ReentrantHolder : public ThreadSafeLazy<Widget, ReentrantHolder> {
public:
    Widget* inner = nullptr;
    int creations = 0;

protected:
    Widget* DoCreateInstance() override
    {
        // The outer creation counts 1 and calls GetInstance, which comes back here, counts 2 and
        // makes a Widget. The outer one then goes on and makes a second Widget, also with value 2
        // because the count is now 2. So only comparing the pointers tells the two apart.
        if (++creations == 1)
            inner = GetInstance();
        return new Widget(creations);
    }
};

TEST(ThreadSafeLazy, ReentrantFirstUseKeepsTheOneInstance)
{
    ReentrantHolder holder;
    Widget* outer = holder.GetInstance();
    ASSERT_NE(nullptr, holder.inner);
    EXPECT_EQ(holder.inner, outer);
    EXPECT_EQ(outer, holder.GetInstance());
    EXPECT_EQ(2, holder.inner->value);  // the instance the inner call published, alive
    EXPECT_EQ(2, holder.creations);
}

TEST(ThreadSafeLazyDeath, MissingCreationOrInstanceStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            LazyWithoutCreation lazy;
            lazy.GetInstance();
        },
        "for reason: Implement DoCreateInstance\\(\\) in your ThreadSafeLazy subclass\n");
    EXPECT_DEATH(
        {
            WidgetHolder holder;
            holder.GetInstanceUnlocked();
        },
        "for reason: Assertion Failed: !this->m_instance.IsNull\\(\\)\n");
    EXPECT_DEATH(
        {
            FactoryHolder holder;
            holder.GetInstance(nullptr);
        },
        "for reason: Assertion Failed: in_factory\n");
    EXPECT_DEATH(
        {
            NoCreatorOverride holder;
            Factory f{1};
            holder.GetInstance(&f);
        },
        "Implement DoCreateInstance\\(const TConcreteCreator\\*\\) in your ThreadSafeLazy subclass\n");
}

// Counts its live objects, which shows whether the wrapper has deleted the one it held.
struct Pool {
    static int s_live;
    Pool() { ++s_live; }
    ~Pool() { --s_live; }
};
int Pool::s_live = 0;

TEST(SingletonWrapperT, SetReplacesAndDeleteClears)
{
    // The wrapper's state is static and lasts for the whole process. The test needs it empty at
    // the start and leaves it empty at the end.
    EXPECT_FALSE(SingletonWrapperT<Pool>::HasInstance());
    Pool* first = new Pool;
    SingletonWrapperT<Pool>::SetInstance(first);
    EXPECT_EQ(first, SingletonWrapperT<Pool>::GetInstance());
    SingletonWrapperT<Pool>::SetInstance(first);  // the same object stays
    EXPECT_EQ(1, Pool::s_live);
    // The new Pool exists before the call, so the count is 2 for a moment and falls back to 1 when
    // the first one is deleted.
    SingletonWrapperT<Pool>::SetInstance(new Pool);
    EXPECT_EQ(1, Pool::s_live);
    SingletonWrapperT<Pool>::DeleteInstance();
    EXPECT_EQ(0, Pool::s_live);
    EXPECT_FALSE(SingletonWrapperT<Pool>::HasInstance());
}

TEST(SingletonWrapperTDeath, GetBeforeSetStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The instance is kept per type, so the Pool set in the other test does not matter for Widget.
    EXPECT_DEATH(SingletonWrapperT<Widget>::GetInstance(), "for reason: Assertion Failed: s_instance\n");
}

}  // namespace
