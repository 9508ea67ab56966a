// Threads, managed-thread joining, mutexes, condition variables and clocks.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "zyl/common/atomics.h"
#include "zyl/common/common_library.h"
#include "zyl/common/error.h"
#include "zyl/common/mutex.h"
#include "zyl/common/thread.h"

namespace {

// Counts this process's threads: Linux keeps one directory per thread under /proc/self/task.
// Entries starting with a dot ("." and "..") are skipped. A result of 0 means the directory could
// not be opened, since the calling thread itself would be listed.
size_t TaskCount() {
  size_t n = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) {
    return 0;
  }
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') {
      ++n;
    }
  }
  closedir(dir);
  return n;
}

// Atomic because the sixteen managed threads increment both counters concurrently.
std::atomic<int> g_exit_callbacks{0};
std::atomic<int> g_bodies{0};

void CountExit(void*) { ++g_exit_callbacks; }

// Registers the same callback twice, so each thread adds 1 to g_bodies and 2 to g_exit_callbacks.
// The sleep of 1,000,000 ns makes it likely that threads are still running when the test asks to
// join them all.
void ManagedBody(void*) {
  ++g_bodies;
  EXPECT_EQ(0, zyl_thread_current_at_exit(CountExit, nullptr));
  EXPECT_EQ(0, zyl_thread_current_at_exit(CountExit, nullptr));
  zyl_thread_current_sleep(1000000);
}

// The lock guards open, and cond announces its change. The waiting thread uses all three members
// through a pointer, so the gate must outlive that thread.
struct Gate {
  zyl_mutex lock;
  zyl_condition_variable cond;
  bool open;
};

bool GateOpen(void* arg) { return static_cast<Gate*>(arg)->open; }

// Waiting on the predicate, not on a bare notification, covers a gate opened before this thread
// gets here: GateOpen is then already true and no wake-up is needed.
void WaitAtGate(void* arg) {
  Gate* gate = static_cast<Gate*>(arg);
  zyl_mutex_lock(&gate->lock);
  zyl_condition_variable_wait_pred(&gate->cond, &gate->lock, GateOpen, gate);
  zyl_mutex_unlock(&gate->lock);
}

// Needs no lock: the test clears it before the launch and reads it after the join, and in between
// only the launched thread appends.
std::vector<std::string> g_order;
void Record(void* arg) { g_order.push_back(static_cast<const char*>(arg)); }
void RegisterAB(void*) {
  zyl_thread_current_at_exit(Record, const_cast<char*>("A"));
  zyl_thread_current_at_exit(Record, const_cast<char*>("B"));
  g_order.push_back("body");
}

}  // namespace

TEST(Thread, SixteenManagedThreadsAreJoined) {
  zyl_common_library_init(zyl_default_allocator());
  EXPECT_EQ(0, zyl_thread_join_all_managed());  // none: returns at once
  // The baseline is taken before any launch; the count must come back to exactly this number at
  // the end.
  const size_t tasks_before = TaskCount();
  ASSERT_GT(tasks_before, 0u);
  g_exit_callbacks = 0;
  g_bodies = 0;
  // Works on a copy, so the library's default options stay unchanged for the other tests.
  zyl_thread_options options = *zyl_default_thread_options();
  options.join_strategy = ZYL_TJS_MANAGED;
  for (int i = 0; i < 16; ++i) {
    // This handle goes out of scope at the end of each pass, possibly while its thread still runs.
    // Managed threads are waited for by zyl_thread_join_all_managed, not through the handle.
    zyl_thread thread;
    zyl_thread_init(&thread, zyl_default_allocator());
    ASSERT_EQ(0, zyl_thread_launch(&thread, ManagedBody, nullptr, &options));
    EXPECT_EQ(ZYL_THREAD_MANAGED, zyl_thread_get_detach_state(&thread));
    EXPECT_EQ(0, zyl_thread_join(&thread));  // managed: returns at once
  }
  EXPECT_EQ(0, zyl_thread_join_all_managed());
  EXPECT_EQ(0u, zyl_thread_get_managed_thread_count());
  EXPECT_EQ(16, g_bodies.load());
  EXPECT_EQ(32, g_exit_callbacks.load());
  // A joined thread can stay listed under /proc a moment after its join.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 10 ms and gives up after 30 s; the check after the loop decides the result, so a
  // leaked thread fails the test and does not hang it.
  while (TaskCount() != tasks_before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(tasks_before, TaskCount());
}

TEST(Thread, JoinAllTimesOutOverABlockedThread) {
  Gate gate;
  ASSERT_EQ(0, zyl_mutex_init(&gate.lock));
  ASSERT_EQ(0, zyl_condition_variable_init(&gate.cond));
  gate.open = false;
  zyl_thread_options options = *zyl_default_thread_options();
  options.join_strategy = ZYL_TJS_MANAGED;
  zyl_thread thread;
  zyl_thread_init(&thread, zyl_default_allocator());
  ASSERT_EQ(0, zyl_thread_launch(&thread, WaitAtGate, &gate, &options));
  // The gate is still closed, so the thread cannot finish and the join must run into this limit.
  // The thread then still counts as managed.
  zyl_thread_set_managed_join_timeout_ns(1000000);  // 1 ms
  EXPECT_EQ(-1, zyl_thread_join_all_managed());
  EXPECT_EQ(1u, zyl_thread_get_managed_thread_count());
  // Setting open under the lock keeps the change from falling between the waiter's predicate check
  // and its going to sleep, where the notification would be lost.
  zyl_mutex_lock(&gate.lock);
  gate.open = true;
  zyl_condition_variable_notify_all(&gate.cond);
  zyl_mutex_unlock(&gate.lock);
  // Replaces the 1 ms limit before the second join, which might otherwise give up before the woken
  // thread has ended.
  zyl_thread_set_managed_join_timeout_ns(0);
  EXPECT_EQ(0, zyl_thread_join_all_managed());
  EXPECT_EQ(0u, zyl_thread_get_managed_thread_count());
  // Cleaned up only after the join, because the woken thread still has to retake and release the
  // lock.
  zyl_condition_variable_clean_up(&gate.cond);
  zyl_mutex_clean_up(&gate.lock);
}

namespace {

struct Observed {
  size_t stack_size;
  int cpu;
  bool only_cpu0;
};

// Runs on the launched thread and asks the platform what that thread really received, so the test
// checks the effect of the options and not their stored values.
void Observe(void* arg) {
  Observed* o = static_cast<Observed*>(arg);
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &o->stack_size);
  pthread_attr_destroy(&attr);
  cpu_set_t set;
  CPU_ZERO(&set);
  pthread_getaffinity_np(pthread_self(), sizeof(set), &set);
  // Both conditions are needed: a mask of processors 0 and 1 fails the count, and a mask of
  // processor 2 alone fails the bit test.
  o->only_cpu0 = CPU_ISSET(0, &set) && CPU_COUNT(&set) == 1;
  o->cpu = sched_getcpu();
}

// Runs Observe on a new thread with the given options and returns what it saw. The thread writes
// into the local o, so the join must come before the return. The state stays joinable until that
// join, even if the thread has already ended.
Observed Launch(const zyl_thread_options& options) {
  Observed o = {0, -1, false};
  zyl_thread thread;
  zyl_thread_init(&thread, zyl_default_allocator());
  EXPECT_EQ(0, zyl_thread_launch(&thread, Observe, &o, &options));
  EXPECT_EQ(ZYL_THREAD_JOINABLE, zyl_thread_get_detach_state(&thread));
  EXPECT_EQ(0, zyl_thread_join(&thread));
  EXPECT_EQ(ZYL_THREAD_JOIN_COMPLETED, zyl_thread_get_detach_state(&thread));
  zyl_thread_clean_up(&thread);
  return o;
}

}  // namespace

TEST(Thread, StackSizeAndAffinity) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Freshly initialized attributes report the stack size a thread gets when nothing is requested.
  size_t platform_default = 0;
  pthread_attr_getstacksize(&attr, &platform_default);
  pthread_attr_destroy(&attr);

  zyl_thread_options options = *zyl_default_thread_options();
  options.stack_size = 16384;  // not above the threshold: the default stays
  EXPECT_EQ(platform_default, Launch(options).stack_size);
  // The sum is 20480, which is five pages of 4096 bytes. Only a lower bound is checked below, as
  // the platform may round the size up.
  options.stack_size = 16385 + 4095;  // applied (the platform rounds to pages)
  const size_t applied = Launch(options).stack_size;
  EXPECT_NE(platform_default, applied);
  EXPECT_GE(applied, 16385u);

  // Pinning to a processor outside the process's allowed set would fail, for example in a
  // restricted container, so the test looks first and skips.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof(allowed), &allowed);
  if (!CPU_ISSET(0, &allowed)) {
    GTEST_SKIP() << "processor 0 is not available to this process";
  }
  // Starts again from the defaults so that the stack size set above does not carry over.
  options = *zyl_default_thread_options();
  options.cpu_id = 0;
  const Observed pinned = Launch(options);
  EXPECT_TRUE(pinned.only_cpu0);
  EXPECT_EQ(0, pinned.cpu);
}

TEST(Thread, ExitCallbacksRunNewestFirst) {
  // The test's own thread was not launched through this layer, so it has nowhere to keep an exit
  // callback and the registration is refused.
  EXPECT_EQ(-1, zyl_thread_current_at_exit(Record, nullptr));
  EXPECT_EQ(ZYL_ERROR_THREAD_NOT_JOINABLE, zyl_last_error());
  g_order.clear();
  zyl_thread thread;
  zyl_thread_init(&thread, zyl_default_allocator());
  EXPECT_EQ(ZYL_THREAD_NOT_CREATED, zyl_thread_get_detach_state(&thread));
  EXPECT_EQ(0, zyl_thread_join(&thread));  // never launched: nothing to wait for
  ASSERT_EQ(0, zyl_thread_launch(&thread, RegisterAB, nullptr, nullptr));
  ASSERT_EQ(0, zyl_thread_join(&thread));
  // RegisterAB registers A and then B before it appends "body"; the callbacks run after the body
  // returns, last registered first, which gives body, B, A.
  EXPECT_EQ((std::vector<std::string>{"body", "B", "A"}), g_order);
  EXPECT_FALSE(zyl_thread_thread_id_equal(zyl_thread_get_id(&thread), zyl_thread_current_thread_id()));
  EXPECT_TRUE(zyl_thread_thread_id_equal(zyl_thread_current_thread_id(), pthread_self()));
}

namespace {

// Adding through the argument, rather than just counting, also shows that the pointer given to
// call-once reaches the function.
int g_once_calls = 0;
void OnceBody(void* arg) { g_once_calls += *static_cast<int*>(arg); }
zyl_thread_once g_once = ZYL_THREAD_ONCE_STATIC_INIT;

void CallOnceFromThread(void*) {
  int one = 1;
  zyl_thread_call_once(&g_once, OnceBody, &one);
}

// Runs on a second thread while the test holds the mutex, so the attempt must fail without
// waiting. The error is read here, on the thread where the call failed.
void TryLockFromThread(void* arg) {
  zyl_mutex* m = static_cast<zyl_mutex*>(arg);
  const int rv = zyl_mutex_try_lock(m);
  EXPECT_EQ(-1, rv);
  EXPECT_EQ(ZYL_ERROR_MUTEX_TIMEOUT, zyl_last_error());
}

bool AlwaysTrue(void*) { return true; }
bool AlwaysFalse(void*) { return false; }

}  // namespace

TEST(Thread, CallOnceRunsOnce) {
  // Sized up front, so no handle moves in memory after its thread is launched.
  std::vector<zyl_thread> threads(4);
  for (auto& t : threads) {
    zyl_thread_init(&t, zyl_default_allocator());
    ASSERT_EQ(0, zyl_thread_launch(&t, CallOnceFromThread, nullptr, nullptr));
  }
  int one = 1;
  // Five callers compete here, four threads and the test itself. Whichever wins adds 1 and the
  // others add nothing.
  zyl_thread_call_once(&g_once, OnceBody, &one);  // from an unlaunched thread too
  for (auto& t : threads) {
    zyl_thread_join(&t);
  }
  EXPECT_EQ(1, g_once_calls);
}

namespace {

// Shared by both passes of the test below and not reset between them, so the total stays 1
// although the callback runs twice.
zyl_thread_once g_exit_once = ZYL_THREAD_ONCE_STATIC_INIT;
int g_exit_once_calls = 0;
int g_late_register = 0;

// An exit callback that uses the thread layer again, after the thread's
// wrapper was released.
void ExitUsesThreadLayer(void*) {
  int one = 1;
  zyl_thread_call_once(&g_exit_once, [](void* arg) { g_exit_once_calls += *static_cast<int*>(arg); }, &one);
  g_late_register = zyl_thread_current_at_exit(CountExit, nullptr);
}

// The extra step is needed because ExitUsesThreadLayer must run as an exit callback, after the
// thread body has returned.
void RegisterExitUsingThreadLayer(void*) { zyl_thread_current_at_exit(ExitUsesThreadLayer, nullptr); }

}  // namespace

TEST(Thread, ExitCallbackMayUseTheThreadLayer) {
  for (const zyl_thread_join_strategy strategy : {ZYL_TJS_MANUAL, ZYL_TJS_MANAGED}) {
    zyl_thread_options options = *zyl_default_thread_options();
    options.join_strategy = strategy;
    // Reset in each pass, so the -1 checked below can only come from this pass's callback.
    g_late_register = 0;
    g_exit_callbacks = 0;
    zyl_thread thread;
    zyl_thread_init(&thread, zyl_default_allocator());
    ASSERT_EQ(0, zyl_thread_launch(&thread, RegisterExitUsingThreadLayer, nullptr, &options));
    // Which call does the waiting depends on the strategy: this one for a manual thread, the next
    // for a managed one. Only after both are the results ready to read.
    ASSERT_EQ(0, zyl_thread_join(&thread));
    ASSERT_EQ(0, zyl_thread_join_all_managed());
    // The wrapper is no longer the thread's: call-once runs on a temporary
    // one, and a late exit callback is refused rather than lost.
    EXPECT_EQ(-1, g_late_register);
    EXPECT_EQ(0, g_exit_callbacks.load());
  }
  EXPECT_EQ(1, g_exit_once_calls);
}

TEST(Mutex, TryLockAndConditionWaits) {
  zyl_mutex m;
  ASSERT_EQ(0, zyl_mutex_init(&m));
  ASSERT_EQ(0, zyl_mutex_try_lock(&m));
  zyl_thread thread;
  zyl_thread_init(&thread, zyl_default_allocator());
  ASSERT_EQ(0, zyl_thread_launch(&thread, TryLockFromThread, &m, nullptr));
  zyl_thread_join(&thread);
  ASSERT_EQ(0, zyl_mutex_unlock(&m));

  zyl_condition_variable cv;
  ASSERT_EQ(0, zyl_condition_variable_init(&cv));
  zyl_mutex_lock(&m);
  // The limit is 1000 seconds, so a wait that ignored the already true predicate would stall the
  // test visibly. The next waits use a predicate that is never true with 1 ms, and then a zero
  // limit, and both must time out.
  EXPECT_EQ(0, zyl_condition_variable_wait_for_pred(&cv, &m, 1000000000000LL, AlwaysTrue, nullptr));
  EXPECT_EQ(0, zyl_condition_variable_wait_pred(&cv, &m, AlwaysTrue, nullptr));
  EXPECT_EQ(-1, zyl_condition_variable_wait_for_pred(&cv, &m, 1000000, AlwaysFalse, nullptr));
  EXPECT_EQ(ZYL_ERROR_COND_VARIABLE_TIMED_OUT, zyl_last_error());
  EXPECT_EQ(-1, zyl_condition_variable_wait_for(&cv, &m, 0));
  EXPECT_EQ(ZYL_ERROR_COND_VARIABLE_TIMED_OUT, zyl_last_error());
  zyl_mutex_unlock(&m);
  EXPECT_EQ(0, zyl_condition_variable_notify_one(&cv));
  zyl_condition_variable_clean_up(&cv);
  EXPECT_FALSE(cv.initialized);
  zyl_mutex_clean_up(&m);
  EXPECT_FALSE(m.initialized);
}

TEST(Clock, TicksAdvance) {
  uint64_t mono1 = 0, mono2 = 0, sys = 0;
  ASSERT_EQ(0, zyl_high_res_clock_get_ticks(&mono1));
  zyl_thread_current_sleep(2000000);
  ASSERT_EQ(0, zyl_high_res_clock_get_ticks(&mono2));
  // Only a lower bound: a sleep may last longer than asked, but not shorter.
  EXPECT_GE(mono2 - mono1, 2000000u);
  ASSERT_EQ(0, zyl_sys_clock_get_ticks(&sys));
  EXPECT_GT(sys, 1600000000ULL * 1000000000ULL);  // after 2020
}

TEST(Thread, IdText) {
  // Eight hex digits and the terminating NUL need nine bytes, which is why a size of 8 is refused
  // below.
  char text[9];
  EXPECT_EQ(-1, zyl_thread_id_t_to_string(static_cast<zyl_thread_id_t>(0x0A1B2C3D), text, 8));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  EXPECT_EQ(-1, zyl_thread_id_t_to_string(static_cast<zyl_thread_id_t>(1), nullptr, 9));
  ASSERT_EQ(0, zyl_thread_id_t_to_string(static_cast<zyl_thread_id_t>(0x0A1B2C3D), text, 9));
  EXPECT_STREQ("0a1b2c3d", text);
#if UINTPTR_MAX > 0xFFFFFFFFu
  // This id needs 64 bits, hence the guard. Its upper half, 7f001122, does not appear in the text.
  ASSERT_EQ(0, zyl_thread_id_t_to_string(static_cast<zyl_thread_id_t>(0x7F001122AABBCCDDULL), text, 9));
  EXPECT_STREQ("aabbccdd", text);  // the low four bytes
#endif
}
