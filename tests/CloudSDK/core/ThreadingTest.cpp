/*
 * Checks the semaphore, both executors, the reader-writer lock, the entry counter and the enum
 * overflow container, mostly by forcing one order of threads and then looking at the result. Where
 * a test must know that a thread is blocked, that thread publishes its id and the test waits until
 * the system reports it asleep, so no fixed delay is involved. Tasks and threads capture locals by
 * reference in most tests, so they must end before those locals do. The container tests replace
 * the log system of the process for a while and must put an end to that themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CapturingLog.h"
#include "ThreadState.h"
#include "core/utils/EnumParseOverflowContainer.h"
#include "core/utils/threading/Executor.h"
#include "core/utils/threading/ReaderWriterLock.h"

namespace {

using namespace Zyl::Utils::Threading;

// A one-shot gate.
class Latch {
 public:
  // Nothing closes the gate again, so a Wait that comes after Open returns at once.
  void Open() {
    std::lock_guard<std::mutex> l(m_mutex);
    m_open = true;
    // Notifying with the mutex held keeps a waiter from returning, and perhaps destroying the
    // latch, before the notification is done.
    m_cv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> l(m_mutex);
    // The condition covers wake-ups without cause as well as an Open that came before the wait.
    m_cv.wait(l, [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_open = false;
};

// Counts how often the task object was destroyed without running.
struct Tracked {
  // Goes up only when a task is called. Each task object holds a share of the counter, so
  // use_count minus one is the number of task objects still alive.
  std::shared_ptr<std::atomic<int>> ran = std::make_shared<std::atomic<int>>(0);
  std::function<void()> Task() {
    // The task captures a copy of the pointer and not this, which gives it its own share to be
    // counted.
    auto r = ran;
    return [r] { ++*r; };
  }
};

TEST(SdkSemaphore, ReleaseIsCappedAtTheMaximum) {
  Semaphore s(0, 2);
  s.Release();
  s.Release();
  s.Release();
  s.WaitOne();
  s.WaitOne();
  // A third WaitOne would block: the count stopped at 2. Show it with a thread.
  std::atomic<bool> passed{false};
  // A plain long is enough here: it is written before the atomic flag is set and read only after
  // the flag has been seen.
  long tid = 0;
  std::atomic<bool> started{false};
  std::thread t([&] {
    tid = sdk_test::CurrentTid();
    started = true;
    s.WaitOne();
    passed = true;
  });
  while (!started) std::this_thread::yield();
  sdk_test::WaitUntilSleeping(tid);
  EXPECT_FALSE(passed);
  // Wakes the blocked thread; without it the join below would wait forever.
  s.ReleaseAll();
  t.join();
  EXPECT_TRUE(passed);
}

TEST(SdkPooledExecutor, SizeZeroQueuesOrRefusesAndNeverRuns) {
  Tracked tracked;
  {
    // The default policy takes tasks even with no worker to run them, whereas REJECT_WHEN_FULL
    // with size 0 has no room, so its very first task is refused.
    PooledThreadExecutor queue(0);
    EXPECT_TRUE(queue.SubmitToThread(tracked.Task()));
    EXPECT_TRUE(queue.SubmitToThread(tracked.Task()));
    PooledThreadExecutor reject(0, OverflowPolicy::REJECT_WHEN_FULL);
    EXPECT_FALSE(reject.SubmitToThread(tracked.Task()));
  }
  EXPECT_EQ(0, *tracked.ran);
  EXPECT_EQ(1, tracked.ran.use_count());  // every task object was destroyed
}

TEST(SdkPooledExecutor, RejectWhenFullAndDestructionSkipsQueuedTasks) {
  Tracked tracked;
  Latch release;
  std::atomic<int> running{0}, busyDone{0};
  // Held by a plain pointer so that another thread can delete it while this one watches.
  auto* executor = new PooledThreadExecutor(2, OverflowPolicy::REJECT_WHEN_FULL);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(executor->SubmitToThread([&] {
      ++running;
      release.Wait();
      ++busyDone;
    }));
  }
  while (running < 2) std::this_thread::yield();
  // Both workers are busy: two tasks queue, the third is refused and destroyed.
  EXPECT_TRUE(executor->SubmitToThread(tracked.Task()));
  EXPECT_TRUE(executor->SubmitToThread(tracked.Task()));
  EXPECT_FALSE(executor->SubmitToThread(tracked.Task()));
  // One share belongs to the test and two to the queued tasks; the refused task has already let go
  // of its own.
  EXPECT_EQ(3, tracked.ran.use_count());
  long destroyer = 0;
  std::atomic<bool> started{false};
  std::thread d([&] {
    destroyer = sdk_test::CurrentTid();
    started = true;
    delete executor;
  });
  while (!started) std::this_thread::yield();
  // The destroyer sleeps only once it joins a worker, after stopping them all.
  sdk_test::WaitUntilSleeping(destroyer);
  // Must come after the destroyer is asleep. Opened earlier, a freed worker could take a queued
  // task before the pool is told to stop, and the tracked count would no longer be 0.
  release.Open();
  d.join();
  EXPECT_EQ(2, busyDone);  // the running tasks completed
  EXPECT_EQ(0, *tracked.ran);
  EXPECT_EQ(1, tracked.ran.use_count());
}

TEST(SdkPooledExecutor, RunsEveryTaskAcrossWorkers) {
  std::atomic<int> sum{0};
  {
    PooledThreadExecutor executor(4);
    Latch done;
    std::atomic<int> left{1000};
    for (int i = 1; i <= 1000; ++i) {
      ASSERT_TRUE(executor.SubmitToThread([&sum, &left, &done, i] {
        sum += i;
        // The sum is updated before the decrement, so whichever task brings the counter to 0 knows
        // that all 1000 numbers have been added.
        if (--left == 0) done.Open();
      }));
    }
    // Needed before the block ends, because destroying the executor skips tasks that are still
    // queued.
    done.Wait();
  }
  // 1 + 2 + ... + 1000 = 1000 * 1001 / 2 = 500500, so a task that was lost or run twice would
  // change the sum.
  EXPECT_EQ(500500, sum);
}

TEST(SdkDefaultExecutor, RunsTasksAndRefusesDuringDestruction) {
  std::atomic<int> ran{0};
  std::atomic<bool> refused{false};
  Latch go;
  {
    DefaultExecutor executor;
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(executor.SubmitToThread([&ran] { ++ran; }));
    ASSERT_TRUE(executor.SubmitToThread([&] {
      go.Wait();
      // Spins until the destructor has begun.
      while (executor.SubmitToThread([&ran] { ++ran; })) {
      }
      // The flag is read right after the block, so the destructor has to wait for this task to
      // finish.
      refused = true;
    }));
    go.Open();
  }
  EXPECT_TRUE(refused);
  // The loop above adds one for every submission accepted before the first refusal, so 20 is only
  // the lower bound.
  EXPECT_GE(ran, 20);
}

TEST(SdkGetTheLights, FirstEntryAndLastExitOnly) {
  Zyl::Utils::GetTheLights lights;
  int up = 0, down = 0;
  lights.EnterRoom([&] { ++up; });
  lights.EnterRoom([&] { ++up; });
  lights.LeaveRoom([&] { ++down; });
  // One of the two entries is still open, so the callback must not have run yet.
  EXPECT_EQ(0, down);
  lights.LeaveRoom([&] { ++down; });
  EXPECT_EQ(1, up);
  EXPECT_EQ(1, down);
}

// Readers and writers hammer one lock: writers are exclusive, readers share,
// and a waiting writer holds back new readers.
TEST(SdkReaderWriterLock, ExclusiveWritersSharedReaders) {
  ReaderWriterLock lock;
  std::atomic<int> readers{0}, writers{0}, maxReaders{0};
  std::atomic<bool> bad{false};
  // Not atomic: only the lock guards it, so two writers at once could lose a step and miss the
  // total.
  long long shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Threads 0 and 3 write and the other four read, so the writers add 2 * 2000 = 4000.
        if (t % 3 == 0) {
          lock.LockWriter();
          if (++writers != 1 || readers != 0) bad = true;
          ++shared;
          // Lowered while the lock is still held, as the readers do with their count; otherwise
          // the next thread to get in could see a stale count and report a false overlap.
          --writers;
          lock.UnlockWriter();
        } else {
          ReaderLockGuard guard(lock);
          const int now = ++readers;
          if (writers != 0) bad = true;
          int seen = maxReaders;
          while (now > seen && !maxReaders.compare_exchange_weak(seen, now)) {
          }
          // Storing into a volatile keeps the compiler from dropping a read whose value is never
          // used.
          volatile long long v = shared;
          (void)v;
          --readers;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(bad);
  EXPECT_EQ(4000, shared);
  {
    ReaderLockGuard guard(lock);
    // All threads have been joined, so there is no other reader for the upgrade to wait for.
    guard.UpgradeToWriterLock();
    ++shared;
  }
  lock.LockWriter();  // the upgraded guard released the write lock
  lock.UnlockWriter();
}

TEST(SdkReaderWriterLock, WaitingWriterHoldsBackNewReaders) {
  ReaderWriterLock lock;
  lock.LockReader();
  // The id doubles as the start signal, since a thread id is never 0.
  std::atomic<long> writerTid{0}, readerTid{0};
  std::atomic<int> order{0};
  std::atomic<int> writerAt{0}, readerAt{0};
  std::thread writer([&] {
    writerTid = sdk_test::CurrentTid();
    lock.LockWriter();
    writerAt = ++order;
    lock.UnlockWriter();
  });
  while (writerTid == 0) std::this_thread::yield();
  // The reader may start only now. Before the writer waits, it could share the lock with this
  // thread and finish first.
  sdk_test::WaitUntilSleeping(writerTid);
  std::thread reader([&] {
    readerTid = sdk_test::CurrentTid();
    lock.LockReader();
    readerAt = ++order;
    lock.UnlockReader();
  });
  while (readerTid == 0) std::this_thread::yield();
  sdk_test::WaitUntilSleeping(readerTid);
  // Only a read lock is held at this point, so what stops the second reader is the waiting writer.
  EXPECT_EQ(0, order);
  // The last read lock goes, which lets the writer through first and then the reader.
  lock.UnlockReader();
  writer.join();
  reader.join();
  EXPECT_EQ(1, writerAt);
  EXPECT_EQ(2, readerAt);
}

TEST(SdkEnumOverflow, StoresRetrievesAndLogs) {
  Zyl::Utils::EnumParseOverflowContainer container;
  container.StoreOverflow(12345, "Foo");
  EXPECT_EQ("Foo", container.RetrieveOverflow(12345));
  EXPECT_EQ("", container.RetrieveOverflow(1));
  // The miss for hash 1 came before the capture, so the miss for -7 gives the only line; storing
  // over an existing entry writes nothing at this level.
  sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Error);
  container.StoreOverflow(12345, "Bar");
  EXPECT_EQ("Bar", container.RetrieveOverflow(12345));
  EXPECT_EQ("", container.RetrieveOverflow(-7));
  const std::vector<std::string> lines = capture.log->Lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("EnumParseOverflowContainer ["));
  EXPECT_NE(std::string::npos,
            lines[0].find("Could not find a previously stored overflow value for hash -7. This will likely break "
                          "some requests."));
  // The lower threshold lets through the messages for storing and finding, which the Error level
  // held back.
  capture.log->SetLogLevel(Zyl::Utils::Logging::LogLevel::Debug);
  container.StoreOverflow(9, "Baz");
  container.RetrieveOverflow(9);
  EXPECT_EQ(1u, capture.log->Count("Encountered enum member Baz which is not modeled in your clients."));
  EXPECT_EQ(1u, capture.log->Count("Found value Baz for hash 9 from enum overflow container."));
}

// A log system whose writing fails, as a full disk or a failed allocation would.
class ThrowingLogSystem : public Zyl::Utils::Logging::FormattedLogSystem {
 public:
  using FormattedLogSystem::FormattedLogSystem;
  void Flush() override {}

 protected:
  // The exception leaves through the logging call, so it passes through whatever code was writing
  // the log line.
  void ProcessFormattedStatement(std::string&&) override { throw std::runtime_error("log write failed"); }
};

// A store whose logging throws gives the write lock back: a later look-up on
// another thread gets through (bounded, so a lock left held fails the test).
TEST(SdkEnumOverflow, StoreReleasesTheLockWhenItsLoggingThrows) {
  auto container = std::make_shared<Zyl::Utils::EnumParseOverflowContainer>();
  // Stored before the failing log system is installed, so this call succeeds and leaves a value to
  // find later.
  container->StoreOverflow(5, "Kept");
  Zyl::Utils::Logging::InitializeZYLLogging(
      std::make_shared<ThrowingLogSystem>(Zyl::Utils::Logging::LogLevel::Warn));
  EXPECT_THROW(container->StoreOverflow(5, "Lost"), std::runtime_error);
  // Comes before the look-up, so that logging there cannot throw inside the detached thread and
  // end the program.
  Zyl::Utils::Logging::ShutdownZYLLogging();
  // The thread owns what it uses: a stuck one outlives the test harmlessly.
  auto lookup = std::make_shared<std::promise<std::string>>();
  std::future<std::string> result = lookup->get_future();
  std::thread([lookup, container] { lookup->set_value(container->RetrieveOverflow(5)); }).detach();
  ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(30)));
  EXPECT_EQ("Kept", result.get());  // the throw came before the assignment
}

}  // namespace
