// Thread: start-once guard, join from several places, the listener, stop,
// detached threads and the worker event reports.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ErrorException.h"
#include "INotifiable.h"
#include "Latch.h"
#include "SingletonWrapperT.h"
#include "Thread.h"
#include "ThreadPool.h"

using namespace Talvik::Support;
using threads_test::Latch;

namespace {

std::string KeyOf(const ErrorException& in_e)
{
    return in_e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8);
}

class Listener : public INotifiable {
public:
    void Notify() override
    {
        m_threadId = Thread::GetThreadId();
        m_notified.Open();
    }
    Latch m_notified;
    std::atomic<uint64_t> m_threadId{0};
};

// A body that waits for its gate (or a stop) and can throw.
class GatedThread : public Thread {
public:
    explicit GatedThread(INotifiable* in_listener = nullptr) : Thread(in_listener) {}
    ~GatedThread() override
    {
        m_gate.Open();
        Join();
    }

    Latch m_gate;
    Latch m_started;
    std::atomic<int> m_runs{0};
    std::atomic<int> m_stops{0};
    bool m_throw = false;

protected:
    void DoExecute() override
    {
        ++m_runs;
        m_started.Open();
        EXPECT_TRUE(m_gate.Wait());
        if (m_throw)
            throw std::runtime_error("body failed");
    }
    void DoStop() override
    {
        ++m_stops;
        m_gate.Open();
    }
};

TEST(Thread, StartWhileTheBodyRunsThrowsAndJoinWaitsForIt)
{
    GatedThread t;
    t.Start();
    ASSERT_TRUE(t.m_started.Wait());
    try {
        t.Start();
        FAIL() << "second Start did not throw";
    } catch (const ErrorException& e) {
        EXPECT_EQ("ThreadAlreadyStarted", KeyOf(e));
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
    }
    t.m_gate.Open();
    t.Join();
    EXPECT_EQ(1, t.m_runs.load());
    EXPECT_EQ(0, t.m_stops.load());
}

TEST(Thread, JoinAndDestructionOfANeverStartedThreadReturnAtOnce)
{
    GatedThread t;
    t.Join();
    t.Join();
    t.Stop();
    EXPECT_EQ(0, t.m_stops.load());
}

TEST(Thread, ThrowingBodyStillEndsAndNotifiesOnItsOwnThread)
{
    Listener listener;
    GatedThread t(&listener);
    t.m_throw = true;
    t.Start();
    t.m_gate.Open();
    ASSERT_TRUE(listener.m_notified.Wait());
    EXPECT_NE(Thread::GetThreadId(), listener.m_threadId.load());
    t.Join();
    // Not running any more: Stop leaves DoStop alone, and the body runs again.
    t.Stop();
    EXPECT_EQ(0, t.m_stops.load());
    t.m_throw = false;
    t.Start();
    t.Join();
    EXPECT_EQ(2, t.m_runs.load());
}

TEST(Thread, StopCallsDoStopOnlyWhileRunning)
{
    GatedThread t;
    t.Start();
    ASSERT_TRUE(t.m_started.Wait());
    t.Stop();  // opens the gate
    t.Join();
    EXPECT_EQ(1, t.m_stops.load());
    t.Stop();
    EXPECT_EQ(1, t.m_stops.load());
}

TEST(Thread, StartAfterAFinishedBodyWithoutJoinRunsAgain)
{
    Listener listener;
    GatedThread t(&listener);
    t.m_gate.Open();
    t.Start();
    ASSERT_TRUE(listener.m_notified.Wait());
    // The first thread is joined by Start itself, so none is left behind.
    t.Start();
    t.Join();
    EXPECT_EQ(2, t.m_runs.load());
}

TEST(Thread, OfTwoJoinersOneWaitsAndTheOtherReturnsAtOnce)
{
    GatedThread t;
    t.Start();
    ASSERT_TRUE(t.m_started.Wait());
    Latch firstBack;
    std::atomic<int> returned{0};
    auto joiner = [&] {
        t.Join();
        ++returned;
        firstBack.Open();
    };
    std::thread a(joiner);
    std::thread b(joiner);
    // The body is still held: only the joiner that found a join under way
    // can come back.
    ASSERT_TRUE(firstBack.Wait());
    EXPECT_EQ(1, returned.load());
    EXPECT_FALSE(t.m_gate.IsOpen());
    t.m_gate.Open();
    a.join();
    b.join();
    EXPECT_EQ(2, returned.load());
}

void RunDetached(void* in_latch)
{
    static_cast<Latch*>(in_latch)->Open();
}

TEST(Thread, DetachedThreadRunsTheFunctionWithItsParameter)
{
    Latch ran;
    Thread::StartDetachedThread(&RunDetached, &ran);
    EXPECT_TRUE(ran.Wait());
}

std::vector<int> g_events;
std::mutex g_eventsMutex;

void RecordEvent(ThreadEventID in_event, void* in_data)
{
    EXPECT_EQ(nullptr, in_data);
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_events.push_back(in_event);
}

TEST(Thread, EventHandlerOfTheProcessWidePoolSeesStartAndEnd)
{
    {
        // No process-wide pool, then one without a handler: nothing is called.
        AutoThreadEventHandler none;
        SingletonWrapperT<ThreadPool>::SetInstance(new ThreadPool());
        AutoThreadEventHandler stillNone;
    }
    EXPECT_TRUE(g_events.empty());
    SingletonWrapperT<ThreadPool>::GetInstance()->SetThreadEventHandler(&RecordEvent);
    {
        AutoThreadEventHandler worker;
        std::lock_guard<std::mutex> lock(g_eventsMutex);
        EXPECT_EQ(std::vector<int>({THREAD_EVENT_START}), g_events);
    }
    EXPECT_EQ(std::vector<int>({THREAD_EVENT_START, THREAD_EVENT_END}), g_events);
    SingletonWrapperT<ThreadPool>::DeleteInstance();
    g_events.clear();
}

}  // namespace
