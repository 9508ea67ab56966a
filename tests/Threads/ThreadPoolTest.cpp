// ThreadPool: start counting, limits, posting order, cancel, drain on the last
// Stop; SynchronousQueue. Every wait is a latch with a bound of seconds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ErrorException.h"
#include "Latch.h"
#include "SingletonWrapperT.h"
#include "SynchronousQueue.h"
#include "ThreadPool.h"

using namespace Talvik::Support;
using threads_test::Latch;

namespace {

// Records the order in which tasks start.
struct StartLog {
    std::mutex m_mutex;
    std::vector<int> m_order;
    void Add(int in_id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_order.push_back(in_id);
    }
    std::vector<int> Get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_order;
    }
};

class GatedTask : public ITask {
public:
    GatedTask(int in_id, StartLog* in_log, bool in_gated = true) : m_id(in_id), m_log(in_log)
    {
        if (!in_gated)
            m_gate.Open();
    }
    void Run() override
    {
        if (m_log)
            m_log->Add(m_id);
        m_started.Open();
        EXPECT_TRUE(m_gate.Wait());
        m_done.Open();
    }
    int m_id;
    StartLog* m_log;
    Latch m_gate;
    Latch m_started;
    Latch m_done;
};

std::string PostError(ThreadPool& io_pool, ITask& io_task)
{
    try {
        io_pool.PostTask(io_task);
    } catch (const ErrorException& e) {
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
        EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
        return e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8);
    }
    return "";
}

TEST(ThreadPool, PostingNeedsAnOutstandingStart)
{
    ThreadPool pool;
    GatedTask early(0, nullptr, false);
    EXPECT_TRUE(pool.IsStopped());
    EXPECT_EQ("CannotPostTaskToInactiveThreadPool", PostError(pool, early));
    EXPECT_FALSE(early.m_started.IsOpen());

    pool.Start();
    pool.Start();
    pool.Stop();
    EXPECT_FALSE(pool.IsStopped());
    GatedTask task(1, nullptr, false);
    EXPECT_EQ("", PostError(pool, task));
    EXPECT_TRUE(task.m_done.Wait());
    pool.Stop();
    EXPECT_TRUE(pool.IsStopped());
    GatedTask late(2, nullptr, false);
    EXPECT_EQ("CannotPostTaskToInactiveThreadPool", PostError(pool, late));

    // A stopped pool starts again with new workers.
    pool.Start();
    GatedTask again(3, nullptr, false);
    pool.PostTask(&again);
    EXPECT_TRUE(again.m_done.Wait());
    pool.Stop();
    EXPECT_TRUE(pool.IsStopped());
}

std::atomic<int> g_workersStarted{0};
std::mutex g_endMutex;
std::condition_variable g_endCv;
int g_workersEnded = 0;
void CountWorkers(ThreadEventID in_event, void*)
{
    if (in_event == THREAD_EVENT_START) {
        ++g_workersStarted;
        return;
    }
    std::lock_guard<std::mutex> lock(g_endMutex);
    ++g_workersEnded;
    g_endCv.notify_all();
}

TEST(ThreadPool, LimitOfTwoRunsTheRestInPostingOrderAsWorkersFree)
{
    // The process-wide pool, so that its handler counts the workers.
    SingletonWrapperT<ThreadPool>::SetInstance(new ThreadPool(2));
    ThreadPool& pool = *SingletonWrapperT<ThreadPool>::GetInstance();
    pool.SetThreadEventHandler(&CountWorkers);
    g_workersStarted = 0;
    g_workersEnded = 0;  // no worker of this pool exists yet
    pool.Start();

    StartLog log;
    std::vector<std::unique_ptr<GatedTask>> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.emplace_back(new GatedTask(i, &log));
        pool.PostTask(*tasks.back());
    }
    ASSERT_TRUE(tasks[0]->m_started.Wait());
    ASSERT_TRUE(tasks[1]->m_started.Wait());
    EXPECT_FALSE(tasks[2]->m_started.IsOpen());
    // Free one worker at a time: the waiting tasks start in posting order.
    for (int next = 2; next < 5; ++next) {
        tasks[next - 2]->m_gate.Open();
        ASSERT_TRUE(tasks[next]->m_started.Wait()) << next;
        if (next + 1 < 5) {
            EXPECT_FALSE(tasks[next + 1]->m_started.IsOpen()) << next;
        }
    }
    std::vector<int> order = log.Get();
    ASSERT_EQ(5u, order.size());
    EXPECT_EQ(std::vector<int>({2, 3, 4}), std::vector<int>(order.begin() + 2, order.end()));
    for (auto& t : tasks)
        t->m_gate.Open();
    pool.Stop();
    EXPECT_EQ(2, g_workersStarted.load());
    {
        // A worker reports its end after Stop has seen it leave.
        std::unique_lock<std::mutex> lock(g_endMutex);
        EXPECT_TRUE(g_endCv.wait_for(lock, std::chrono::seconds(20),
                                     [] { return g_workersEnded == 2; }));
    }
    SingletonWrapperT<ThreadPool>::DeleteInstance();
}

TEST(ThreadPool, WithoutLimitATaskPostedWhileAllWorkersAreBusyStartsAtOnce)
{
    ThreadPool pool;
    pool.Start();
    // Warm the pool so a worker may be idle when the next two are posted.
    GatedTask warm(0, nullptr, false);
    pool.PostTask(warm);
    ASSERT_TRUE(warm.m_done.Wait());

    // The first task holds its worker until the second one has started.
    GatedTask second(2, nullptr, false);
    struct WaitsForOther : ITask {
        Latch* m_other;
        bool m_sawOther = false;
        void Run() override { m_sawOther = m_other->Wait(); }
    } first;
    first.m_other = &second.m_started;
    pool.PostTask(first);
    pool.PostTask(second);
    EXPECT_TRUE(second.m_done.Wait());
    pool.Stop();
    EXPECT_TRUE(first.m_sawOther);
}

TEST(ThreadPool, CancelledTaskNeverRunsAndRunningOrDoneTasksCannotBeCancelled)
{
    ThreadPool pool(1);
    pool.Start();
    GatedTask running(0, nullptr);
    GatedTask queued(1, nullptr, false);
    GatedTask after(2, nullptr, false);
    GatedTask never(3, nullptr, false);
    pool.PostTask(running);
    ASSERT_TRUE(running.m_started.Wait());
    pool.PostTask(queued);
    pool.PostTask(after);
    EXPECT_TRUE(pool.CancelTask(queued));
    EXPECT_FALSE(pool.CancelTask(queued));
    EXPECT_FALSE(pool.CancelTask(running));
    EXPECT_FALSE(pool.CancelTask(never));
    running.m_gate.Open();
    ASSERT_TRUE(after.m_done.Wait());
    EXPECT_FALSE(pool.CancelTask(after));
    pool.Stop();
    EXPECT_FALSE(queued.m_started.IsOpen());
}

TEST(ThreadPool, LastStopWaitsUntilEveryQueuedTaskHasRun)
{
    ThreadPool pool(1);
    pool.Start();
    pool.Start();
    StartLog log;
    GatedTask head(0, &log);
    std::deque<GatedTask> rest;
    pool.PostTask(head);
    for (int i = 1; i <= 4; ++i) {
        rest.emplace_back(i, &log, false);
        pool.PostTask(rest.back());
    }
    ASSERT_TRUE(head.m_started.Wait());
    pool.Stop();  // not the last one: returns at once
    EXPECT_FALSE(pool.IsStopped());

    Latch stopped;
    std::thread stopper([&] {
        pool.Stop();
        stopped.Open();
    });
    // Once posting is refused the last Stop is under way; probes posted
    // before that run with the rest.
    std::deque<GatedTask> probes;
    for (;;) {
        probes.emplace_back(100, nullptr, false);
        if (!PostError(pool, probes.back()).empty())
            break;
        std::this_thread::yield();
    }
    EXPECT_FALSE(pool.IsStopped());
    EXPECT_FALSE(stopped.IsOpen());
    head.m_gate.Open();
    ASSERT_TRUE(stopped.Wait());
    stopper.join();
    EXPECT_TRUE(pool.IsStopped());
    std::vector<int> order = log.Get();
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4}), order);
    probes.pop_back();  // the refused one
    for (auto& p : probes)
        EXPECT_TRUE(p.m_done.IsOpen());
}

TEST(SynchronousQueue, ConsumerWaitsForTheFirstElementAndTakesThemInOrder)
{
    SynchronousQueue<int*> queue;
    int values[3] = {1, 2, 3};
    std::vector<int*> taken;
    Latch consumerStarted;
    std::thread consumer([&] {
        consumerStarted.Open();
        for (int i = 0; i < 4; ++i)
            taken.push_back(queue.Dequeue());
    });
    ASSERT_TRUE(consumerStarted.Wait());
    for (int* v : {&values[0], &values[1], &values[2]})
        queue.Enqueue(v);
    queue.Enqueue(nullptr);  // the end request of the bulk pool
    consumer.join();
    EXPECT_EQ(std::vector<int*>({&values[0], &values[1], &values[2], nullptr}), taken);
}

}  // namespace

namespace {

class ThreadPoolDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ThreadPoolDeathTest, BrokenCallsAndThrowingTasksStopTheProcess)
{
    ThreadPool pool;
    EXPECT_DEATH(pool.Stop(), "Assertion Failed: m_startCount");
    pool.Start();
    EXPECT_DEATH(pool.PostTask(static_cast<ITask*>(nullptr)), "Assertion Failed: in_task");
    struct Throwing : ITask {
        void Run() override { throw std::runtime_error("task failed"); }
    };
    EXPECT_DEATH(
        {
            Throwing task;
            pool.PostTask(task);
            pool.Stop();
        },
        "Unexpected exception occurred: .*task failed");
    pool.Stop();
}

}  // namespace
