// The bound of a call's waits: its query timeout, one deadline per call, and
// a cancel from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CriticalSection.h"
#include "WaitBound.h"

using namespace Talvik::Support;

namespace {

class SecondsBound : public WaitBound {
public:
    explicit SecondsBound(uint32_t in_seconds) : m_seconds(in_seconds) {}
    std::atomic<int> m_asked{0};

protected:
    uint32_t WaitTimeoutSeconds() override
    {
        ++m_asked;
        return m_seconds;
    }

private:
    uint32_t m_seconds;
};

// Holds the section on a thread of its own until released.
class Holder {
public:
    explicit Holder(CriticalSection& io_section)
        : m_thread([this, &io_section] {
              io_section.Enter();
              m_held = true;
              while (!m_release)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              io_section.Leave();
          })
    {
        while (!m_held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Holder()
    {
        m_release = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_release{false};
    std::thread m_thread;
};

// Calls Cancel until the waiting thread is done (bounded), as a caller of
// SQLCancel that cannot see whether the wait has begun would.
void CancelUntil(WaitBound& io_bound, const std::atomic<bool>& in_done)
{
    for (int i = 0; i < 3000 && !in_done; ++i) {
        io_bound.Cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

TEST(WaitBound, OneDeadlinePerCallAskedAtItsFirstWait)
{
    SecondsBound bound(1);
    CriticalSection section;
    Holder holder(section);
    {
        WaitBound::Scope call(bound);
        EXPECT_EQ(&bound, WaitBound::Current());
        EXPECT_EQ(0, bound.m_asked.load());
        EXPECT_EQ(WaitBound::TIMED_OUT, bound.Enter(section));
        const WaitBound::Clock::time_point deadline = bound.Deadline();
        // A second wait of the call, and a call inside it, end at the same
        // point: the clock does not start again.
        EXPECT_EQ(WaitBound::TIMED_OUT, bound.Enter(section));
        {
            WaitBound::Scope inner(bound);
            EXPECT_EQ(deadline, bound.Deadline());
        }
        EXPECT_EQ(deadline, bound.Deadline());
        EXPECT_EQ(1, bound.m_asked.load());
        EXPECT_EQ(1u, bound.GetTimeoutSeconds());
    }
    EXPECT_EQ(nullptr, WaitBound::Current());
    // The next call asks again.
    WaitBound::Scope next(bound);
    bound.Deadline();
    EXPECT_EQ(2, bound.m_asked.load());
}

TEST(WaitBound, UncontendedSectionIsEnteredWithoutTheTimeout)
{
    SecondsBound bound(1);
    CriticalSection section;
    WaitBound::Scope call(bound);
    ASSERT_EQ(WaitBound::READY, bound.Enter(section));
    EXPECT_EQ(0, bound.m_asked.load());
    bool entered = true;
    std::thread([&] { entered = section.TryEnter(); }).join();
    EXPECT_FALSE(entered);
    section.Leave();
}

TEST(WaitBound, CancelFromAnotherThreadEndsBothWaits)
{
    SecondsBound bound(0);
    CriticalSection section;
    std::mutex mutex;
    std::condition_variable condition;
    for (bool onSection : {true, false}) {
        Holder holder(section);
        std::atomic<bool> done{false};
        WaitBound::Outcome outcome = WaitBound::READY;
        std::thread waiter([&] {
            WaitBound::Scope call(bound);
            if (onSection) {
                outcome = bound.Enter(section);
            } else {
                std::unique_lock<std::mutex> lock;
                outcome = bound.Wait(mutex, condition, lock, [] { return false; });
                EXPECT_FALSE(lock.owns_lock());
            }
            done = true;
        });
        CancelUntil(bound, done);
        waiter.join();
        EXPECT_EQ(WaitBound::CANCELED, outcome) << (onSection ? "section" : "condition");
    }
}

TEST(WaitBound, CancelReachesOnlyTheCallThatRuns)
{
    SecondsBound bound(0);
    bound.Cancel();
    WaitBound::Scope call(bound);
    EXPECT_FALSE(bound.IsCanceled());
    std::mutex mutex;
    std::condition_variable condition;
    std::unique_lock<std::mutex> lock;
    bool ready = true;
    EXPECT_EQ(WaitBound::READY, bound.Wait(mutex, condition, lock, [&] { return ready; }));
    EXPECT_TRUE(lock.owns_lock());
    // Ready at once is no wait: the call's clock has not started.
    EXPECT_EQ(0, bound.m_asked.load());
}

TEST(WaitBound, WaitEndsWhenNotifiedReadyOrAtTheDeadline)
{
    std::mutex mutex;
    std::condition_variable condition;
    bool ready = false;
    {
        // No timeout: only the waker ends the wait.
        SecondsBound bound(0);
        std::thread waker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard<std::mutex> lock(mutex);
            ready = true;
            condition.notify_all();
        });
        WaitBound::Scope call(bound);
        std::unique_lock<std::mutex> lock;
        EXPECT_EQ(WaitBound::READY, bound.Wait(mutex, condition, lock, [&] { return ready; }));
        EXPECT_TRUE(lock.owns_lock());
        lock.unlock();
        waker.join();
    }
    SecondsBound bound(1);
    WaitBound::Scope call(bound);
    std::unique_lock<std::mutex> lock;
    EXPECT_EQ(WaitBound::TIMED_OUT, bound.Wait(mutex, condition, lock, [] { return false; }));
    EXPECT_FALSE(lock.owns_lock());
}

// The call's state as SQLCancel and the command's send change it: one word,
// each event one transition.
TEST(WaitBound, CallStateTransitions)
{
    struct Case {
        const char* name;
        bool sendFirst;     // a command goes out before the cancel
        bool cancel;        // SQLCancel reaches the call
        bool sendAfter;     // a command is to go out after it
        bool cancelSaysSent;  // Cancel answers: a request must go to the server
        bool afterGoes;     // that later command goes out
        bool beforeCommand; // CANCEL_ASKED at the end
    };
    const Case cases[] = {
        {"nothing sent, canceled: the command never goes", false, true, true, false, false, true},
        {"sent, then canceled: the request goes, no later command", true, true, true, true, false, false},
        {"sent, not canceled: later commands go", true, false, true, false, true, false},
        {"nothing canceled, nothing sent", false, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        SecondsBound bound(0);
        WaitBound::Scope call(bound);
        if (c.sendFirst) {
            EXPECT_TRUE(bound.BeginCommand()) << c.name;
        }
        bool saysSent = false;
        if (c.cancel)
            saysSent = bound.Cancel();
        EXPECT_EQ(c.cancelSaysSent, saysSent) << c.name;
        if (c.sendAfter) {
            EXPECT_EQ(c.afterGoes, bound.BeginCommand()) << c.name;
        }
        EXPECT_EQ(c.beforeCommand, bound.IsCanceledBeforeCommand()) << c.name;
        EXPECT_EQ(c.sendFirst || (c.sendAfter && c.afterGoes), bound.IsCommandSent()) << c.name;
    }
    // No call: a cancel changes nothing, a command goes.
    SecondsBound idle(0);
    EXPECT_FALSE(idle.Cancel());
    EXPECT_FALSE(idle.IsCanceled());
    EXPECT_TRUE(idle.BeginCommand());
    EXPECT_FALSE(idle.IsCommandSent());
    // The next call begins with neither the cancel nor the send of the last.
    SecondsBound bound(0);
    {
        WaitBound::Scope call(bound);
        bound.BeginCommand();
        bound.Cancel();
    }
    WaitBound::Scope next(bound);
    EXPECT_FALSE(bound.IsCanceled());
    EXPECT_FALSE(bound.IsCommandSent());
}

// A disconnect beside the call ends it as a cancel does while it has sent
// nothing (a wait on a condition wakes), and leaves a command on the wire,
// and no call, as they are: it waits for those.
TEST(WaitBound, CancelBeforeCommandEndsOnlyACallThatSentNothing)
{
    SecondsBound bound(0);
    std::mutex mutex;
    std::condition_variable condition;
    WaitBound::Outcome outcome = WaitBound::READY;
    std::thread waiter([&] {
        WaitBound::Scope call(bound);
        std::unique_lock<std::mutex> lock;
        outcome = bound.Wait(mutex, condition, lock, [] { return false; });
        EXPECT_FALSE(bound.BeginCommand());
    });
    while (!bound.IsWaiting())
        std::this_thread::yield();
    EXPECT_TRUE(bound.CancelBeforeCommand());
    waiter.join();
    EXPECT_EQ(WaitBound::CANCELED, outcome);

    SecondsBound sent(0);
    {
        WaitBound::Scope call(sent);
        ASSERT_TRUE(sent.BeginCommand());
        EXPECT_FALSE(sent.CancelBeforeCommand());
        EXPECT_FALSE(sent.IsCanceled());
        EXPECT_TRUE(sent.BeginCommand());
    }
    SecondsBound idle(0);
    EXPECT_FALSE(idle.CancelBeforeCommand());
    EXPECT_FALSE(idle.IsCanceled());
}

// A cancel that finds the call waiting ends it even when what it waits for
// is there by the time it wakes: the holder let go right after the cancel.
TEST(WaitBound, CancelWinsOverReadinessThatCameMeanwhile)
{
    SecondsBound bound(0);
    std::mutex mutex;
    std::condition_variable condition;
    bool ready = false;
    int checks = 0;
    WaitBound::Outcome outcome = WaitBound::READY;
    std::thread waiter([&] {
        WaitBound::Scope call(bound);
        std::unique_lock<std::mutex> lock;
        outcome = bound.Wait(mutex, condition, lock, [&] {
            ++checks;
            return ready;
        });
        EXPECT_FALSE(lock.owns_lock());
    });
    // The fast check and the wait's first check ran under the mutex: the
    // waiter sleeps on the condition once the mutex is ours again.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (checks >= 2) {
                ready = true;
                break;
            }
        }
        std::this_thread::yield();
    }
    EXPECT_FALSE(bound.Cancel());
    waiter.join();
    EXPECT_EQ(WaitBound::CANCELED, outcome);

    // Once the call's command is out a cancel no longer ends its waits: the
    // server answers it.
    SecondsBound sent(0);
    WaitBound::Scope call(sent);
    ASSERT_TRUE(sent.BeginCommand());
    EXPECT_TRUE(sent.Cancel());
    std::unique_lock<std::mutex> lock;
    bool free = true;
    EXPECT_EQ(WaitBound::READY, sent.Wait(mutex, condition, lock, [&] { return free; }));
}
