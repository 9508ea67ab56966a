// SizeBoundedThreadPool: batches on one and several workers, failing tasks,
// empty batches, a pool without workers, and shut-down. Tasks meet through
// bounded latches, never through sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "SizeBoundedThreadPool.h"
#include "Thread.h"

using Talvik::DriverSupport::SizeBoundedThreadPool;
using Talvik::Support::Thread;

namespace {

// What the tasks of one test record: runs per task, the threads they ran
// on, how many are alive, and an optional rendezvous of a number of tasks.
struct Record {
    explicit Record(size_t in_tasks) : m_runs(in_tasks) {}

    std::vector<std::atomic<int>> m_runs;
    std::atomic<int> m_alive{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::set<uint64_t> m_threads;
    int m_arrived = 0;
    int m_rendezvous = 0;  // tasks that wait until this many have arrived

    void Ran(size_t in_id)
    {
        ++m_runs[in_id];
        std::unique_lock<std::mutex> lock(m_mutex);
        m_threads.insert(Thread::GetThreadId());
        if (m_rendezvous == 0)
            return;
        ++m_arrived;
        m_cv.notify_all();
        // Bounded so a pool with fewer workers fails the test instead of hanging.
        EXPECT_TRUE(m_cv.wait_for(lock, std::chrono::seconds(20),
                                  [this] { return m_arrived >= m_rendezvous; }));
    }
};

class TestTask {
public:
    TestTask(Record& io_record, size_t in_id, const char* in_failure = nullptr)
        : m_record(io_record), m_id(in_id), m_failure(in_failure)
    {
        ++m_record.m_alive;
    }
    ~TestTask() { --m_record.m_alive; }

    void Run()
    {
        m_record.Ran(m_id);
        if (m_failure)
            throw std::runtime_error(m_failure);
    }

private:
    Record& m_record;
    size_t m_id;
    const char* m_failure;
};

typedef SizeBoundedThreadPool<TestTask> Pool;

// One batch: every task posted, then the wait. Returns the message of the
// exception the wait raised, empty when none.
std::string RunBatch(Pool& io_pool, Record& io_record, size_t in_count,
                     const std::vector<const char*>& in_failures = {})
{
    io_pool.SetPendingTaskCount(static_cast<int32_t>(in_count));
    for (size_t i = 0; i < in_count; ++i)
        io_pool.PostTask(
            new TestTask(io_record, i, i < in_failures.size() ? in_failures[i] : nullptr));
    try {
        io_pool.WaitForBatch();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return std::string();
}

void ExpectEachRan(Record& in_record, int in_times)
{
    for (size_t i = 0; i < in_record.m_runs.size(); ++i)
        EXPECT_EQ(in_times, in_record.m_runs[i].load()) << "task " << i;
    EXPECT_EQ(0, in_record.m_alive.load());
}

TEST(SizeBoundedThreadPool, OneTaskOnOneThread)
{
    Record record(1);
    Pool pool(1);
    EXPECT_EQ(1u, pool.GetSize());
    EXPECT_EQ("", RunBatch(pool, record, 1));
    ExpectEachRan(record, 1);
    ASSERT_EQ(1u, record.m_threads.size());
    EXPECT_NE(Thread::GetThreadId(), *record.m_threads.begin());
    // The completion was released once: a second batch waits for its own task.
    EXPECT_EQ("", RunBatch(pool, record, 1));
    ExpectEachRan(record, 2);
}

TEST(SizeBoundedThreadPool, EightTasksOnFourThreads)
{
    Record record(8);
    Pool pool(4);
    EXPECT_EQ(4u, pool.GetSize());
    // The first four tasks meet: all four workers run at once.
    record.m_rendezvous = 4;
    EXPECT_EQ("", RunBatch(pool, record, 8));
    ExpectEachRan(record, 1);
    EXPECT_EQ(4u, record.m_threads.size());
    EXPECT_EQ(0u, record.m_threads.count(Thread::GetThreadId()));
    // Batches follow one another on the same workers.
    for (int batch = 2; batch <= 3; ++batch) {
        EXPECT_EQ("", RunBatch(pool, record, 8));
        ExpectEachRan(record, batch);
    }
    EXPECT_EQ(4u, record.m_threads.size());
}

TEST(SizeBoundedThreadPool, FailingTaskCountsAsFinished)
{
    struct Case {
        uint32_t threads;
        std::vector<const char*> failures;
        const char* expected;
    };
    const Case cases[] = {
        {1, {nullptr, "column 2", nullptr}, "column 2"},
        // One worker runs the tasks in order: the first failure is reported.
        {1, {"first", "second", nullptr, "third"}, "first"},
        {3, {nullptr, nullptr, "only"}, "only"},
        {2, {"a", "a", "a", "a", "a"}, "a"},
    };
    for (const Case& c : cases) {
        const size_t count = c.failures.size();
        Record record(count);
        Pool pool(c.threads);
        EXPECT_EQ(c.expected, RunBatch(pool, record, count, c.failures));
        // Every task ran and was deleted before the error reached the waiter.
        ExpectEachRan(record, 1);
        // The error is reported once; the workers serve the next batch.
        EXPECT_EQ("", RunBatch(pool, record, count));
        ExpectEachRan(record, 2);
    }
}

// A batch without tasks has no last task to release the waiter: it would
// wait without end, so it counts as complete at once.
TEST(SizeBoundedThreadPool, EmptyBatchReturnsAtOnce)
{
    Record record(2);
    Pool pool(2);
    pool.WaitForBatch();  // no batch yet
    EXPECT_EQ("", RunBatch(pool, record, 0));
    EXPECT_EQ("", RunBatch(pool, record, 2));
    EXPECT_EQ("", RunBatch(pool, record, 0));
    ExpectEachRan(record, 1);
}

// Queued on a pool without workers a task would never run and the batch
// never end: such a pool runs its tasks on the posting thread.
TEST(SizeBoundedThreadPool, WithoutWorkersRunsOnPostingThread)
{
    Record record(3);
    Pool pool(0);
    EXPECT_EQ(0u, pool.GetSize());
    EXPECT_EQ("bad", RunBatch(pool, record, 3, {nullptr, "bad", nullptr}));
    ExpectEachRan(record, 1);
    EXPECT_EQ((std::set<uint64_t>{Thread::GetThreadId()}), record.m_threads);
}

TEST(SizeBoundedThreadPool, Destruction)
{
    // Never used.
    for (uint32_t size : {0u, 1u, 4u})
        std::unique_ptr<Pool>(new Pool(size)).reset();

    // Right after a batch, also after a failed one.
    for (bool fail : {false, true}) {
        Record record(6);
        std::unique_ptr<Pool> pool(new Pool(3));
        std::vector<const char*> failures(6, nullptr);
        if (fail)
            failures[5] = "late";
        EXPECT_EQ(fail ? "late" : "", RunBatch(*pool, record, 6, failures));
        pool.reset();
        ExpectEachRan(record, 1);
    }
}

}  // namespace
