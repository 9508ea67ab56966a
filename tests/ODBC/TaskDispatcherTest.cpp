// The task dispatcher over connections of the test data store, with task
// classes of the test's own: synchronous bodies, pool tasks and their polls,
// refused calls and the exceptions a body may throw.
#include <atomic>
#include <functional>
#include <future>
#include <list>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "AsyncConfig.h"
#include "DoTask.h"
#include "DriverFixture.h"
#include "ODBCTask.h"
#include "SingletonWrapperT.h"
#include "ThreadPool.h"
#include "TraceCapture.h"

namespace odbctest {
namespace {

using Talvik::ODBC::AsyncConfig;
using Talvik::ODBC::ConnectionTask;
using Talvik::ODBC::DoTask;
using Talvik::ODBC::IODBCTask;
using Talvik::Support::ErrorException;

// The code a test wants executed as the task's work. It gets the connection and its return value
// becomes the call's result, so each test can block, count or throw inside a task.
typedef std::function<SQLRETURN(Connection&)> Body;

// A task class from its record: function id, slot, and whether it may never
// run on the pool.
template <uint16_t ID, int SLOT, bool NEVER = false>
class TestTask : public ConnectionTask<TestTask<ID, SLOT, NEVER>> {
public:
    typedef Connection HandleType;
    struct TaskParameters {
        // A pointer, not a copy: a pool task may run after the starting call has returned, so the
        // Body must live until the task has been collected.
        Body* body;
    };
    static constexpr uint16_t FUNCTION_ID = ID;
    static constexpr int ASYNC_SLOT = SLOT;
    static constexpr bool NEVER_ASYNC = NEVER;
    static constexpr const char* TASK_NAME = "TestTask";

    TestTask(Connection* in_connection, const TaskParameters& in_parameters)
        : ConnectionTask<TestTask>(in_connection), m_parameters(in_parameters)
    {
        // Counts the task objects alive. Each instantiation has a counter of its own, so
        // PoolTask::s_live says nothing about the other task classes.
        ++s_live;
    }
    ~TestTask() override { --s_live; }

    // Static, so a synchronous call needs no task object and leaves s_live at 0.
    static SQLRETURN DoSynchronously(Connection& io_connection, const TaskParameters& in_parameters)
    {
        return (*in_parameters.body)(io_connection);
    }

    TaskParameters m_parameters;
    static std::atomic<int> s_live;
};
template <uint16_t ID, int SLOT, bool NEVER>
std::atomic<int> TestTask<ID, SLOT, NEVER>::s_live(0);

typedef TestTask<12, AsyncConfig::SLOT_EXECUTE> PoolTask;        // may run on the pool
// Shares with PoolTask that its slot allows the pool, but has another function id, by which a call
// is told apart from a poll of the running task.
typedef TestTask<13, AsyncConfig::SLOT_FETCH> OtherPoolTask;     // another function
typedef TestTask<19, AsyncConfig::SLOT_PREPARE> SyncOnlyTask;    // its slot forbids the pool
// The slot itself allows the pool, as AsyncConfigTest shows, so it is the flag alone that keeps
// this task synchronous.
typedef TestTask<1016, AsyncConfig::SLOT_TABLES, true> NeverTask;  // never, whatever the slot

class DispatcherTest : public DriverTest {
protected:
    void SetUp() override
    {
        // The base fixture must be ready before an environment and a connection can be made from
        // it.
        DriverTest::SetUp();
        Environment* environment = NewEnvironment();
        SetVersion(*environment);
        m_connection = NewConnection(*environment, &m_handle);
        // Fatal, because the tests use the connection without checking it again.
        ASSERT_NE(nullptr, m_connection);
    }

    template <class T>
    SQLRETURN Call(Body in_body)
    {
        // Changes m_bodies without a lock, so it must not be called from two threads at once.
        // Tests with several callers let the others use DoTask directly with a Body of their own.
        m_bodies.push_back(std::move(in_body));
        typename T::TaskParameters parameters{&m_bodies.back()};
        return DoTask<T>("SQLTest", m_handle, parameters);
    }

    // Polls until the task is collected.
    template <class T>
    SQLRETURN Collect()
    {
        // A poll must not run its body. If it did, the exception would turn into SQL_ERROR and the
        // caller's check of the result would fail. Call this only while a task of class T is
        // installed: otherwise DoTask would start a new one that points to this local.
        Body unused = [](Connection&) -> SQLRETURN { throw std::logic_error("a poll runs no body"); };
        typename T::TaskParameters parameters{&unused};
        SQLRETURN rc;
        while (SQL_STILL_EXECUTING == (rc = DoTask<T>("SQLTest", m_handle, parameters)))
            std::this_thread::yield();
        return rc;
    }

    IODBCTask* InstalledTask()
    {
        // The task may be changed by another thread, so it is read under the handle's lock. The
        // lock ends with this method, so the result serves for comparison with null and not for
        // use.
        Talvik::Support::CriticalSectionLock lock(m_connection->GetTaskCondition());
        return m_connection->GetTask();
    }

    Connection* m_connection = nullptr;
    void* m_handle = nullptr;
    // A list, because its elements stay where they are when more are added, and tasks hold
    // pointers to them. A vector would move them as it grows.
    std::list<Body> m_bodies;
};

// The waiting call's trace line is the dispatcher's own ("DoTask").
TEST_F(DispatcherTest, SecondThreadWaitsForASynchronousBody)
{
    plenth_test::TraceCapture trace;
    // Holds the first body inside the dispatcher until the test lets it go, so the second call is
    // certain to meet a busy handle.
    std::promise<void> release;
    std::shared_future<void> gate(release.get_future());
    std::atomic<bool> firstStarted(false), firstDone(false), secondSawFirstDone(false);

    std::thread first([&] {
        EXPECT_EQ(SQL_SUCCESS, Call<SyncOnlyTask>([&](Connection&) {
                      firstStarted = true;
                      gate.wait();
                      firstDone = true;
                      return SQLRETURN(SQL_SUCCESS);
                  }));
    });
    // Waits until the first body runs; otherwise the second call could find the handle idle and
    // run first.
    while (!firstStarted)
        std::this_thread::yield();
    Body second = [&](Connection&) {
        secondSawFirstDone = firstDone.load();
        return SQLRETURN(SQL_SUCCESS_WITH_INFO);
    };
    // Calls DoTask directly, since the first thread is using Call() and with it m_bodies.
    std::thread other([&] {
        SyncOnlyTask::TaskParameters parameters{&second};
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, DoTask<SyncOnlyTask>("SQLTest", m_handle, parameters));
    });
    // Release the first body only once the second call waits on the handle.
    for (;;) {
        // The lock is taken anew on each turn and given up in between, so the second thread can
        // get it and begin to wait. Leaving the loop releases it too, before the first body is let
        // go.
        Talvik::Support::CriticalSectionLock lock(m_connection->GetTaskCondition());
        if (m_connection->GetTaskCondition().GetWaiterCount() == 1)
            break;
    }
    release.set_value();
    first.join();
    other.join();
    // The second body noted the flag when it began, so true means that it started after the first
    // had finished.
    EXPECT_TRUE(secondSawFirstDone);
    EXPECT_EQ(0, SyncOnlyTask::s_live) << "a synchronous call makes no task";
    const std::string text = trace.Text();
    EXPECT_NE(std::string::npos, text.find("DoTask:")) << text;
    EXPECT_NE(std::string::npos, text.find("Waiting for synchronous operation to finish...")) << text;
    EXPECT_EQ(std::string::npos, text.find("WaitForSyncCallLocked")) << text;
}

TEST_F(DispatcherTest, SynchronousCallsFromManyThreadsRunOneAtATime)
{
    // Calls that find the handle idle skip its condition; the others wait on
    // it. None may overlap, and none may miss its wake-up.
    std::atomic<int> inside(0), overlaps(0), bodies(0);
    Body body = [&](Connection&) {
        // fetch_add returns the count from before the addition: 0 when the body is alone, 1 or
        // more when another is inside. The yield below gives other threads a chance to enter and
        // be caught.
        if (inside.fetch_add(1) != 0)
            ++overlaps;
        std::this_thread::yield();
        inside.fetch_sub(1);
        ++bodies;
        return SQLRETURN(SQL_SUCCESS);
    };
    // 4 threads with 500 calls each must give exactly 2000 bodies; fewer would mean a call that
    // returned without running its body.
    const int threads = 4, calls = 500;
    std::atomic<int> failures(0);
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < calls; ++i) {
                // All threads share one Body, so its counters are atomic. Each call has its own
                // parameters and goes past Call(), whose list is not locked.
                SyncOnlyTask::TaskParameters parameters{&body};
                if (SQL_SUCCESS != DoTask<SyncOnlyTask>("SQLTest", m_handle, parameters))
                    ++failures;
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, overlaps.load());
    EXPECT_EQ(threads * calls, bodies.load());
    EXPECT_FALSE(m_connection->IsSyncCallInProgress());
    // Asynchronous calls switched on afterwards still reach the pool.
    m_connection->SetAsyncEnabled(true);
    // A mark of a synchronous call left behind by the threads would keep this task from starting.
    EXPECT_EQ(SQL_STILL_EXECUTING, Call<PoolTask>([](Connection&) { return SQLRETURN(SQL_SUCCESS); }));
    EXPECT_EQ(SQL_SUCCESS, Collect<PoolTask>());
    m_connection->SetAsyncEnabled(false);
}

TEST_F(DispatcherTest, PoolTaskStartsPollsAndIsCollectedOnce)
{
    // A record left from before, so that the check for none after the start has something to
    // prove.
    m_connection->GetDiagManager().PostWarning(Talvik::Support::DIAG_STR_RIGHT_TRUNC_WARNING, 1,
                                               Talvik::Support::talvik_wstring("StrRightTruncWarn"), -1, -1);
    m_connection->SetAsyncEnabled(true);
    std::promise<void> release;
    std::shared_future<void> gate(release.get_future());
    std::thread::id bodyThread;
    // Fatal, since everything below needs a running task. The gate keeps it running until the test
    // has made its polls and refused calls.
    ASSERT_EQ(SQL_STILL_EXECUTING, Call<PoolTask>([&](Connection& in_connection) {
                  EXPECT_EQ(m_connection, &in_connection);
                  gate.wait();
                  bodyThread = std::this_thread::get_id();
                  return SQLRETURN(SQL_SUCCESS_WITH_INFO);
              }));
    EXPECT_TRUE(Records(m_connection->GetDiagManager()).empty()) << "starting a task clears the records";
    ASSERT_NE(nullptr, InstalledTask());
    // The same function again counts as a poll: this body is not run, and its SQL_ERROR must not
    // appear.
    EXPECT_EQ(SQL_STILL_EXECUTING, Call<PoolTask>([](Connection&) { return SQLRETURN(SQL_ERROR); }));

    // Another function meanwhile: refused without a record, the task left running.
    EXPECT_EQ(SQL_ERROR, Call<OtherPoolTask>([](Connection&) { return SQLRETURN(SQL_SUCCESS); }));
    // A function that would run synchronously is refused as well: the handle belongs to the task
    // until it is collected.
    EXPECT_EQ(SQL_ERROR, Call<SyncOnlyTask>([](Connection&) { return SQLRETURN(SQL_SUCCESS); }));
    EXPECT_TRUE(Records(m_connection->GetDiagManager()).empty());
    EXPECT_NE(nullptr, InstalledTask());

    release.set_value();
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Collect<PoolTask>());
    // The pool thread writes the id before its body returns, and it is read here after the result
    // has been collected, so the two accesses can't overlap.
    EXPECT_NE(std::this_thread::get_id(), bodyThread);
    EXPECT_EQ(nullptr, InstalledTask());
    EXPECT_EQ(0, PoolTask::s_live);

    // The next call starts a new task.
    EXPECT_EQ(SQL_STILL_EXECUTING, Call<PoolTask>([](Connection&) { return SQLRETURN(SQL_NO_DATA); }));
    EXPECT_EQ(SQL_NO_DATA, Collect<PoolTask>());
}

TEST_F(DispatcherTest, SlotsAndTheNeverFlagKeepCallsSynchronous)
{
    m_connection->SetAsyncEnabled(true);
    // Each body answers SQL_SUCCESS only on this thread. A call sent to the pool would return
    // SQL_STILL_EXECUTING at once, so the comparison fails either way.
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_EQ(SQL_SUCCESS, Call<SyncOnlyTask>([&](Connection&) {
                  return SQLRETURN(std::this_thread::get_id() == caller ? SQL_SUCCESS : SQL_ERROR);
              }));
    EXPECT_EQ(SQL_SUCCESS, Call<NeverTask>([&](Connection&) {
                  return SQLRETURN(std::this_thread::get_id() == caller ? SQL_SUCCESS : SQL_ERROR);
              }));
    m_connection->SetAsyncEnabled(false);
    // Slot and flag allow the pool here, so the connection's setting alone makes the difference.
    EXPECT_EQ(SQL_SUCCESS, Call<PoolTask>([&](Connection&) {
                  return SQLRETURN(std::this_thread::get_id() == caller ? SQL_SUCCESS : SQL_ERROR);
              }));
    EXPECT_EQ(nullptr, InstalledTask());
}

// A body's exception becomes one record on the handle, on both roads.
TEST_F(DispatcherTest, ExceptionsOfABodyBecomeOneRecord)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* state;
        const char* text;
    } cases[] = {
        {"runtime_error", [] { throw std::runtime_error("x"); }, "HY000", "General error: x"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "HY001", "Memory allocation error."},
        {"ErrorException",
         [] {
             throw ErrorException(Talvik::Support::DIAG_FUNC_SQNCE_ERR, 1,
                                  Talvik::Support::talvik_wstring("FuncSeqErr"));
         },
         "HY010", "Function sequence error."},
    };
    for (const Case& c : cases) {
        for (bool async : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (async ? " on the pool" : " synchronously"));
            m_connection->SetAsyncEnabled(async);
            // An old warning is on the handle before each call. Exactly one record afterwards
            // shows that it was cleared and that the exception added one, not two.
            m_connection->GetDiagManager().PostWarning(Talvik::Support::DIAG_STR_RIGHT_TRUNC_WARNING, 1,
                                                       Talvik::Support::talvik_wstring("StrRightTruncWarn"), -1, -1);
            const std::function<void()> raise = c.raise;
            SQLRETURN rc = Call<PoolTask>([raise](Connection&) -> SQLRETURN {
                raise();
                return SQL_SUCCESS;
            });
            // On the pool the exception can't reach the starting call, which has already answered
            // SQL_STILL_EXECUTING. It appears as SQL_ERROR when the task is collected.
            if (async) {
                EXPECT_EQ(SQL_STILL_EXECUTING, rc);
                rc = Collect<PoolTask>();
            }
            EXPECT_EQ(SQL_ERROR, rc);
            const std::vector<Record> records = Records(m_connection->GetDiagManager());
            // Fatal, because the lines below read the first record.
            ASSERT_EQ(1u, records.size());
            EXPECT_EQ(c.state, records[0].state);
            EXPECT_NE(std::string::npos, records[0].text.find(c.text)) << records[0].text;
        }
    }
}

TEST_F(DispatcherTest, StoppedPoolLeavesNoTask)
{
    m_connection->SetAsyncEnabled(true);
    // The pool is one object shared by the whole process, so it must be running again before this
    // test ends, or later tests could start no tasks.
    Talvik::Support::ThreadPool* pool =
        Talvik::Support::SingletonWrapperT<Talvik::Support::ThreadPool>::GetInstance();
    pool->Stop();
    // The body refers to this local, and a pool that accepted the task would set it.
    bool ran = false;
    EXPECT_EQ(SQL_ERROR, Call<PoolTask>([&](Connection&) {
                  ran = true;
                  return SQLRETURN(SQL_SUCCESS);
              }));
    pool->Start();
    EXPECT_FALSE(ran);
    EXPECT_EQ(nullptr, InstalledTask());
    // The task was made before the pool refused it, so the count shows that the refusal also
    // destroyed it.
    EXPECT_EQ(0, PoolTask::s_live);
    EXPECT_EQ(1u, Records(m_connection->GetDiagManager()).size());
    // The handle works again once the pool does.
    EXPECT_EQ(SQL_STILL_EXECUTING, Call<PoolTask>([](Connection&) { return SQLRETURN(SQL_SUCCESS); }));
    EXPECT_EQ(SQL_SUCCESS, Collect<PoolTask>());
}

TEST_F(DispatcherTest, UnknownHandleIsInvalidWithoutRecords)
{
    Body body = [](Connection&) { return SQLRETURN(SQL_SUCCESS); };
    PoolTask::TaskParameters parameters{&body};
    // Neither value names a connection, so there is no handle that could hold a record, and the
    // answer is the return code alone.
    EXPECT_EQ(SQL_INVALID_HANDLE, DoTask<PoolTask>("SQLTest", Handle(0x7777), parameters));
    EXPECT_EQ(SQL_INVALID_HANDLE, DoTask<PoolTask>("SQLTest", nullptr, parameters));
}

// A connection freed while its task runs waits for the task.
TEST_F(DispatcherTest, FreeingTheConnectionWaitsForItsRunningTask)
{
    m_connection->SetAsyncEnabled(true);
    std::promise<void> release;
    std::shared_future<void> gate(release.get_future());
    std::atomic<bool> bodyDone(false);
    ASSERT_EQ(SQL_STILL_EXECUTING, Call<PoolTask>([&](Connection&) {
                  gate.wait();
                  bodyDone = true;
                  return SQLRETURN(SQL_SUCCESS);
              }));
    // Freeing blocks this thread until the task ends, so another thread has to open the gate. The
    // outcome is the same whichever of the two comes first.
    std::thread releaser([&] { release.set_value(); });
    // Fetched before the free, since m_connection must not be used after it.
    Environment* environment = m_connection->GetParentEnvironment();
    EXPECT_EQ(SQL_SUCCESS, environment->SQLFreeHandle(SQL_HANDLE_DBC, m_handle));
    EXPECT_TRUE(bodyDone);
    // No poll collected this task, so freeing the connection must also have destroyed it.
    EXPECT_EQ(0, PoolTask::s_live);
    releaser.join();
}

// The container's hooks: a throwing start destroys the task it was given.
TEST(TaskContainerTest, HooksAndAThrowingStart)
{
    struct Container : Talvik::ODBC::ODBCTaskContainer {
        int started = 0, finished = 0;
        bool refuse = false;
        void OnTaskStarted() override
        {
            // Throws before the count goes up, so started counts accepted tasks only.
            if (refuse)
                throw std::overflow_error("Too many async statements.");
            ++started;
        }
        void OnTaskFinished() override { ++finished; }
    };
    // The smallest task that fits the interface: it is done from the start and does no work. Its
    // counter belongs to the test, which can therefore read it after the task is gone.
    struct Task : IODBCTask {
        explicit Task(int& io_live) : live(io_live) { ++live; }
        ~Task() override { --live; }
        void Run() override {}
        uint16_t GetODBCFunctionID() const override { return 1; }
        bool IsDone() override { return true; }
        SQLRETURN GetResult() override { return SQL_SUCCESS; }
        void WaitUntilDone() override {}
        int& live;
    };
    int live = 0;
    Container container;
    // Held over all the container calls below, just as InstalledTask() holds it to read a task.
    Talvik::Support::CriticalSectionLock lock(container.GetTaskCondition());
    // The container owns the task from here: the test keeps no pointer, and clearing the container
    // is what destroys it.
    container.SetTask(new Task(live));
    container.SetTask(nullptr);
    container.SetTask(nullptr);  // clearing an empty container does nothing
    EXPECT_EQ(1, container.started);
    EXPECT_EQ(1, container.finished);
    container.refuse = true;
    // The new task raises live to 1 and the start hook throws. The exception reaches the caller,
    // the container stays empty and live is back at 0, so nothing leaks.
    EXPECT_THROW(container.SetTask(new Task(live)), std::overflow_error);
    EXPECT_EQ(nullptr, container.GetTask());
    EXPECT_EQ(0, live);
    // Installing a task while a synchronous body runs is a broken invariant.
    container.refuse = false;
    container.BeginSyncCallLocked();
    // A death test runs its statement in a child process. The parent's container therefore gets no
    // task, and its synchronous mark is still set afterwards, which is why the next line clears
    // it.
    EXPECT_DEATH(container.SetTask(new Task(live)), "Assertion Failed: !m_operationExecutingSynchronously");
    container.SetSyncCallInProgress(false);
}

TEST(AsyncConfigTest, FifteenStatementFunctionsMayRunOnThePool)
{
    // By slot number, as the slots are numbered (alphabetical, SQLFetchScroll
    // before SQLFetch): column privileges, columns, exec direct, execute,
    // fetch scroll, fetch, foreign keys, type info, primary keys, procedure
    // columns, procedures, special columns, statistics, table privileges,
    // tables.
    const std::set<int> pool{2, 3, 10, 11, 12, 13, 14, 16, 22, 23, 24, 28, 29, 30, 31};
    // Checks both directions: a slot in the set must be allowed and any other refused, so an extra
    // permission fails as surely as a missing one.
    for (int slot = 0; slot < AsyncConfig::SLOT_COUNT; ++slot)
        EXPECT_EQ(pool.count(slot) == 1, AsyncConfig::s_asyncConfig.IsAllowed(slot)) << "slot " << slot;
    // Pins two constants to the plain numbers in the set. A slot inserted before them would shift
    // the numbering, and the set would have to be changed with it.
    EXPECT_EQ(12, AsyncConfig::SLOT_FETCH_SCROLL);
    EXPECT_EQ(31, AsyncConfig::SLOT_TABLES);
    EXPECT_TRUE(AsyncConfig::s_asyncConfig.IsAllowed(AsyncConfig::SLOT_FETCH_SCROLL));
    EXPECT_FALSE(AsyncConfig::s_asyncConfig.IsAllowed(AsyncConfig::SLOT_PREPARE));
    EXPECT_FALSE(AsyncConfig::s_asyncConfig.IsAllowed(AsyncConfig::SLOT_CONNECT));
    // SLOT_COUNT is one past the last slot, so this asks for an index out of range, which must be
    // refused.
    EXPECT_FALSE(AsyncConfig::s_asyncConfig.IsAllowed(AsyncConfig::SLOT_COUNT));
}

}  // namespace
}  // namespace odbctest
