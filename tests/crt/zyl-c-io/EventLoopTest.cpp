// The epoll loop, the loop front and event-loop groups.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "IoTestSupport.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/mutex.h"
#include "zyl/common/thread.h"

using io_test::FakeClock;
using io_test::Latch;
using io_test::RunOnLoop;

namespace {

// Finds the process's open eventfds by reading the links under /proc/self/fd, so it works on Linux
// only. Comparing a set taken before a loop is created with one taken after reveals the descriptor
// the loop opened.
std::set<int> EventFds() {
  std::set<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir)) {
    char target[256] = {0};
    const std::string path = std::string("/proc/self/fd/") + entry->d_name;
    // readlink does not terminate its result; the zeroed buffer and the size less one make sure a
    // terminator follows. It fails for "." and "..", which drops them here.
    if (readlink(path.c_str(), target, sizeof(target) - 1) > 0 && std::string(target) == "anon_inode:[eventfd]") {
      fds.insert(atoi(entry->d_name));
    }
  }
  closedir(dir);
  return fds;
}

// Reads the counter from /proc/self/fdinfo because reading the eventfd itself would reset it. The
// result keeps the padding in front of the number, and is "?" when there is no such line.
std::string EventFdCount(int fd) {
  std::ifstream in("/proc/self/fdinfo/" + std::to_string(fd));
  std::string line;
  while (std::getline(in, line)) {
    // 14 is the length of "eventfd-count:".
    if (line.rfind("eventfd-count:", 0) == 0) return line.substr(14);
  }
  return "?";
}

// Each thread of the process is a directory under /proc/self/task; the check on the dot leaves out
// "." and "..".
size_t ThreadCount() {
  size_t n = 0;
  DIR* dir = opendir("/proc/self/task");
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++n;
  }
  closedir(dir);
  return n;
}

// The loop links to the embedded task, so the record has to stay put until the task has run or
// been canceled. The latch is optional.
struct CountingTask {
  zyl_task task;
  std::atomic<int> ready{0};
  std::atomic<int> canceled{0};
  Latch* latch = nullptr;
};

// The counter goes up before the latch, so a test woken by the latch reads the final number.
void CountTask(zyl_task*, void* arg, zyl_task_status status) {
  auto* t = static_cast<CountingTask*>(arg);
  (status == ZYL_TASK_STATUS_RUN_READY ? t->ready : t->canceled)++;
  if (t->latch != nullptr) t->latch->CountDown();
}

// Lets a test choose the moment of destruction with loop.reset(), and still destroys the loop when
// an ASSERT leaves the test early.
struct LoopDeleter {
  void operator()(zyl_event_loop* loop) const { zyl_event_loop_destroy(loop); }
};
using LoopPtr = std::unique_ptr<zyl_event_loop, LoopDeleter>;

// The loop is created but not started. Until zyl_event_loop_run is called, tasks given to it just
// wait.
LoopPtr NewLoop(zyl_io_clock_fn* clock = zyl_high_res_clock_get_ticks) {
  return LoopPtr(zyl_event_loop_new_default(zyl_default_allocator(), clock));
}

TEST(EpollEventLoop, WaitTimeoutFromTheNextTask) {
  // Nanoseconds are cut down to whole milliseconds: 1500000 gives 1 and 999999 gives 0, a wait
  // that returns at once.
  EXPECT_EQ(1, zyl_event_loop_timeout_ms_for(1500000));
  EXPECT_EQ(0, zyl_event_loop_timeout_ms_for(0));
  EXPECT_EQ(0, zyl_event_loop_timeout_ms_for(999999));
  EXPECT_EQ(2147483647, zyl_event_loop_timeout_ms_for(2147483647ULL * 1000000ULL));
  // One millisecond more than an int can hold. The result stays at the largest int, as a wrapped
  // value would be negative, which epoll_wait takes as no timeout at all.
  EXPECT_EQ(2147483647, zyl_event_loop_timeout_ms_for(2147483648ULL * 1000000ULL));
  EXPECT_EQ(2147483647, zyl_event_loop_timeout_ms_for(UINT64_MAX));
}

TEST(EpollEventLoop, CrossThreadBatchWritesTheEventfdOnceAndDestroyCancelsLeftovers) {
  const std::set<int> before = EventFds();
  LoopPtr loop = NewLoop();
  ASSERT_TRUE(loop);
  std::set<int> created;
  for (int fd : EventFds()) {
    if (!before.count(fd)) created.insert(fd);
  }
  // A loop opens exactly one eventfd, so whatever is new must be the one it is woken through.
  ASSERT_EQ(1u, created.size());
  const int efd = *created.begin();
  // Not running: every task waits in the pre-queue.
  CountingTask tasks[3];
  for (auto& t : tasks) {
    zyl_task_init(&t.task, CountTask, &t, "pre_queued");
    zyl_event_loop_schedule_task_now(loop.get(), &t.task);
  }
  // Nothing reads the eventfd while the loop is not running, so its counter still holds the sum of
  // the writes. Three tasks with a count of 1 mean that just one of them signaled. The search
  // skips the padding.
  EXPECT_EQ("1", EventFdCount(efd).substr(EventFdCount(efd).find_first_not_of(" \t")));
  // Done by hand because tasks is declared after loop and would go out of scope first, while the
  // loop still had to cancel them.
  loop.reset();
  for (auto& t : tasks) {
    EXPECT_EQ(0, t.ready.load());
    EXPECT_EQ(1, t.canceled.load());
  }
}

TEST(EpollEventLoop, ManyThreadsHandInTasksThatRunOnceInOrder) {
  LoopPtr loop = NewLoop();
  ASSERT_EQ(0, zyl_event_loop_run(loop.get()));
  const int kThreads = 8;
  const int kPerThread = 10000;
  // Carries pointers to the shared results, since the task function cannot capture anything.
  struct OrderedTask {
    zyl_task task;
    int thread;
    int seq;
    std::vector<int>* last;  // loop-thread only
    std::atomic<int>* runs;
    bool* in_order;
    Latch* latch;
  };
  // Holds the sequence number that ran last for each thread. Starting at -1 lets sequence number 0
  // pass the same test as the others.
  std::vector<int> last(kThreads, -1);
  std::atomic<int> runs{0};
  bool in_order = true;
  Latch all(kThreads * kPerThread);
  std::vector<std::unique_ptr<OrderedTask[]>> tasks;
  // The arrays are allocated in full before any thread starts. Tasks keep their addresses even if
  // the outer vector grows, because that moves just the owning pointers.
  for (int t = 0; t < kThreads; ++t) tasks.emplace_back(new OrderedTask[kPerThread]);
  auto fn = [](zyl_task*, void* arg, zyl_task_status status) {
    auto* o = static_cast<OrderedTask*>(arg);
    // Within one thread a task has to follow its direct predecessor: after 4, only 5 is accepted.
    // Lost, repeated and swapped tasks all fail here. The order between different threads is left
    // open.
    if (status != ZYL_TASK_STATUS_RUN_READY || (*o->last)[o->thread] != o->seq - 1) *o->in_order = false;
    (*o->last)[o->thread] = o->seq;
    ++*o->runs;
    o->latch->CountDown();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on to change it while the thread is running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        OrderedTask& o = tasks[t][i];
        // All fields are filled in before the task is scheduled, since the loop thread may run it
        // before the call even returns.
        o.thread = t;
        o.seq = i;
        o.last = &last;
        o.runs = &runs;
        o.in_order = &in_order;
        o.latch = &all;
        zyl_task_init(&o.task, fn, &o, "ordered");
        zyl_event_loop_schedule_task_now(loop.get(), &o.task);
      }
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(all.Wait());
  // Destroying the loop ends its thread, after which the plain variables last and in_order can be
  // read here. A task run a second time would also have been counted by now.
  loop.reset();
  EXPECT_EQ(kThreads * kPerThread, runs.load());
  EXPECT_TRUE(in_order);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(kPerThread - 1, last[t]);
}

TEST(EpollEventLoop, CrossThreadTaskWakesALoopOnTheDefaultTimeout) {
  LoopPtr loop = NewLoop();
  ASSERT_EQ(0, zyl_event_loop_run(loop.get()));
  // Let the loop settle into its 100 s wait; the bound below is far shorter.
  RunOnLoop(loop.get(), [] {});
  // Gives the loop time to go back into its wait, so the task below has to wake it and cannot
  // simply be picked up in passing.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Latch latch;
  CountingTask t;
  t.latch = &latch;
  zyl_task_init(&t.task, CountTask, &t, "wake");
  zyl_event_loop_schedule_task_future(loop.get(), &t.task, 0);  // time 0 is now
  EXPECT_TRUE(latch.Wait());
  EXPECT_EQ(1, t.ready.load());
}

// Counts the stop tasks a loop schedules: each one is announced by one info line.
std::atomic<int> g_stops_scheduled{0};

// Compares the raw format string, not the finished message. The text has to match the loop's log
// call exactly; if one changes without the other, the count stays at 0 and the test that uses it
// fails.
int CountStops(zyl_logger*, zyl_log_level, zyl_log_subject_t, const char* format, ...) {
  if (strcmp(format, "id=%p: Stopping event-loop thread.") == 0) ++g_stops_scheduled;
  return 0;
}
// The stop message is logged at info level, so a lower level here could keep it from reaching
// CountStops.
zyl_log_level InfoLevel(zyl_logger*, zyl_log_subject_t) { return ZYL_LL_INFO; }
void NoCleanUp(zyl_logger*) {}
const zyl_logger_vtable kStopCounterVtable = {CountStops, InfoLevel, NoCleanUp, nullptr};
zyl_logger g_stop_counter = {&kStopCounterVtable, nullptr, nullptr};

TEST(EpollEventLoop, FutureTasksFollowTheLoopClockAndDestroyCancelsThem) {
  // Set before the loop is created, so it never sees a clock value left behind by another test.
  io_test::g_fake_now = 1000;
  LoopPtr loop = NewLoop(FakeClock);
  ASSERT_EQ(0, zyl_event_loop_run(loop.get()));
  CountingTask due, far;
  Latch due_latch;
  due.latch = &due_latch;
  zyl_task_init(&due.task, CountTask, &due, "due");
  zyl_task_init(&far.task, CountTask, &far, "far");
  zyl_event_loop_schedule_task_future(loop.get(), &due.task, 5000);
  // So far ahead that the fake clock does not reach it; this task is there to be canceled by
  // destroy.
  zyl_event_loop_schedule_task_future(loop.get(), &far.task, UINT64_MAX - 1);
  // A full round at time 1000 gives the loop the chance to run the task due at 5000 too early.
  RunOnLoop(loop.get(), [] {});
  EXPECT_EQ(0, due.ready.load());  // the clock still reads 1000
  uint64_t now = 0;
  EXPECT_EQ(0, zyl_event_loop_current_clock_time(loop.get(), &now));
  EXPECT_EQ(1000u, now);
  // A change of the fake clock does not wake the loop, which may be waiting on real time. The
  // empty round below does, and the loop then reads 5000.
  io_test::g_fake_now = 5000;
  RunOnLoop(loop.get(), [] {});  // a wake-up after the clock moved
  EXPECT_TRUE(due_latch.Wait());
  EXPECT_EQ(1, due.ready.load());
  // Two stops schedule one stop task; the loop ends and destroy cancels the rest.
  // Both stops run on the loop thread, so the stop task cannot run between them.
  g_stops_scheduled = 0;
  // The logger is global to the process, so the previous one is put back as soon as the count has
  // been read.
  zyl_logger* const previous = zyl_logger_get();
  zyl_logger_set(&g_stop_counter);
  RunOnLoop(loop.get(), [&] {
    EXPECT_EQ(0, zyl_event_loop_stop(loop.get()));
    EXPECT_EQ(0, zyl_event_loop_stop(loop.get()));
  });
  EXPECT_EQ(1, g_stops_scheduled.load());
  zyl_logger_set(previous);
  // Has to happen before far goes out of scope, because the loop still holds that task and reports
  // its cancellation through it.
  loop.reset();
  EXPECT_EQ(0, far.ready.load());
  EXPECT_EQ(1, far.canceled.load());
}

// Belongs to the loop thread while the subscription is active: masks has no lock, and the latch
// pointer is swapped from inside RunOnLoop between the phases of the test.
struct EventLog {
  std::vector<int> masks;
  Latch* latch = nullptr;
};

void LogEvent(zyl_event_loop*, zyl_io_handle*, int events, void* user_data) {
  auto* log = static_cast<EventLog*>(user_data);
  log->masks.push_back(events);
  if (log->latch != nullptr) log->latch->CountDown();
}

TEST(EpollEventLoop, SubscriptionsReportReadableWritableAndHangUp) {
  LoopPtr loop = NewLoop();
  ASSERT_EQ(0, zyl_event_loop_run(loop.get()));
  int sv[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv));
  // The loop keeps its record of the subscription in additional_data, which is null again after
  // unsubscribing. The handle therefore has to stay in place as long as it is subscribed.
  zyl_io_handle handle = {};
  handle.data.fd = sv[0];
  EventLog log;
  Latch writable;
  log.latch = &writable;
  RunOnLoop(loop.get(), [&] {
    ASSERT_EQ(0, zyl_event_loop_subscribe_to_io_events(loop.get(), &handle,
                                                       ZYL_IO_EVENT_TYPE_READABLE | ZYL_IO_EVENT_TYPE_WRITABLE,
                                                       LogEvent, &log));
  });
  // A new socket has room in its send buffer, so the first event arrives without any traffic.
  ASSERT_TRUE(writable.Wait());
  Latch readable;
  // Swapped on the loop thread so that LogEvent cannot be using the pointer at the same time.
  RunOnLoop(loop.get(), [&] { log.latch = &readable; });
  ASSERT_EQ(1, write(sv[1], "x", 1));
  ASSERT_TRUE(readable.Wait());
  Latch hang_up;
  RunOnLoop(loop.get(), [&] { log.latch = &hang_up; });
  close(sv[1]);
  ASSERT_TRUE(hang_up.Wait());
  std::vector<int> masks;
  RunOnLoop(loop.get(), [&] {
    masks = log.masks;
    EXPECT_EQ(0, zyl_event_loop_unsubscribe_from_io_events(loop.get(), &handle));
    EXPECT_EQ(nullptr, handle.additional_data);
  });
  // The close may be reported in more than one event, so there is a lower bound here and the
  // hang-up is looked for in the last mask.
  ASSERT_GE(masks.size(), 3u);
  EXPECT_TRUE(masks[0] & ZYL_IO_EVENT_TYPE_WRITABLE);
  // The second event is already the readable one, so the loop does not keep reporting a socket
  // that has merely stayed writable.
  EXPECT_TRUE(masks[1] & ZYL_IO_EVENT_TYPE_READABLE);
  EXPECT_TRUE(masks.back() & ZYL_IO_EVENT_TYPE_REMOTE_HANG_UP);
  loop.reset();
  close(sv[0]);
}

TEST(EpollEventLoop, UnsubscribeInsideAnEarlierEventSuppressesTheLaterOne) {
  LoopPtr loop = NewLoop();
  ASSERT_EQ(0, zyl_event_loop_run(loop.get()));
  int a[2], b[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, a));
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, b));
  // Both readable before subscribing, so one epoll_wait reports both.
  ASSERT_EQ(1, write(a[1], "x", 1));
  ASSERT_EQ(1, write(b[1], "x", 1));
  struct Side {
    zyl_io_handle handle;
    zyl_io_handle* other;
    zyl_event_loop* loop;
    std::atomic<int>* calls;
  };
  std::atomic<int> calls{0};
  // The two sides refer to each other's handles, so other can be filled in only once both exist.
  Side sa{{}, nullptr, loop.get(), &calls}, sb{{}, nullptr, loop.get(), &calls};
  sa.handle.data.fd = a[0];
  sb.handle.data.fd = b[0];
  sa.other = &sb.handle;
  sb.other = &sa.handle;
  auto on_event = [](zyl_event_loop* el, zyl_io_handle*, int, void* user_data) {
    auto* side = static_cast<Side*>(user_data);
    ++*side->calls;
    // The other side's event may already be in the batch being worked through, and must then be
    // dropped. Both sides do the same because the order within the batch is not fixed.
    zyl_event_loop_unsubscribe_from_io_events(el, side->other);
  };
  // Both subscriptions are made in one loop task, so the loop cannot wait for events between them
  // and deliver one side alone.
  RunOnLoop(loop.get(), [&] {
    ASSERT_EQ(0, zyl_event_loop_subscribe_to_io_events(loop.get(), &sa.handle, ZYL_IO_EVENT_TYPE_READABLE, on_event,
                                                       &sa));
    ASSERT_EQ(0, zyl_event_loop_subscribe_to_io_events(loop.get(), &sb.handle, ZYL_IO_EVENT_TYPE_READABLE, on_event,
                                                       &sb));
  });
  // Two rounds leave time for both events to be delivered; a count that is still 1 after them
  // shows that the second was suppressed.
  RunOnLoop(loop.get(), [] {});
  RunOnLoop(loop.get(), [] {});
  EXPECT_EQ(1, calls.load());
  RunOnLoop(loop.get(), [&] {
    // The side whose callback ran is the one still subscribed. Its partner was unsubscribed and so
    // has a null additional_data.
    zyl_io_handle* still = sa.handle.additional_data != nullptr ? &sa.handle : &sb.handle;
    EXPECT_EQ(0, zyl_event_loop_unsubscribe_from_io_events(loop.get(), still));
  });
  loop.reset();
  for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

// Sets up the base alone, with no thread and no epoll, so everything here can be called directly
// from the test.
TEST(EventLoopBase, LocalObjectsAndLoadFactor) {
  zyl_event_loop loop;
  ASSERT_EQ(0, zyl_event_loop_init_base(&loop, zyl_default_allocator(), zyl_high_res_clock_get_ticks));
  // Static so that the callback can reach it without a capture. The separate assignment below is
  // for repeated runs in one process, where the initializer does not run again.
  static int removed_calls = 0;
  removed_calls = 0;
  auto on_removed = [](zyl_event_loop_local_object*) { ++removed_calls; };
  // key and key2 have the same value but count as different keys, because local objects are looked
  // up by the address of the key.
  int key = 0, obj1 = 1, obj2 = 2, key2 = 0;
  zyl_event_loop_local_object first = {&key, &obj1, on_removed};
  zyl_event_loop_local_object second = {&key, &obj2, on_removed};
  zyl_event_loop_local_object other = {&key2, &obj1, on_removed};
  zyl_event_loop_local_object out = {};
  EXPECT_EQ(-1, zyl_event_loop_fetch_local_object(&loop, &key, &out));
  ASSERT_EQ(0, zyl_event_loop_put_local_object(&loop, &first));
  ASSERT_EQ(0, zyl_event_loop_put_local_object(&loop, &second));  // replaces, no callback
  EXPECT_EQ(0, removed_calls);
  ASSERT_EQ(0, zyl_event_loop_fetch_local_object(&loop, &key, &out));
  EXPECT_EQ(&obj2, out.object);
  out = {};
  // With an output argument the record is handed to the caller and its callback does not run. The
  // later removal with a null output does run it, which takes the count from 0 to 1.
  ASSERT_EQ(0, zyl_event_loop_remove_local_object(&loop, &key, &out));
  EXPECT_EQ(&obj2, out.object);
  EXPECT_EQ(0, removed_calls);
  EXPECT_EQ(0, zyl_event_loop_remove_local_object(&loop, &key, nullptr));  // absent
  ASSERT_EQ(0, zyl_event_loop_put_local_object(&loop, &other));
  ASSERT_EQ(0, zyl_event_loop_put_local_object(&loop, &first));
  ASSERT_EQ(0, zyl_event_loop_remove_local_object(&loop, &key, nullptr));
  EXPECT_EQ(1, removed_calls);

  uint64_t now = 0;
  zyl_high_res_clock_get_ticks(&now);
  // next_flush_time is kept in whole seconds, so the clock's nanoseconds are reduced to match.
  const size_t secs = static_cast<size_t>(now / 1000000000ULL);
  zyl_atomic_store_int(&loop.current_load_factor, 123);
  zyl_atomic_store_int(&loop.next_flush_time, secs + 1);
  EXPECT_EQ(123u, zyl_event_loop_get_load_factor(&loop));
  // The subtraction below is unsigned: with a clock at 5 s, 5 - 11 would wrap to a huge time far
  // in the future.
  if (secs > 11) {
    zyl_atomic_store_int(&loop.next_flush_time, secs - 11);  // idle for more than 10 s
    EXPECT_EQ(0u, zyl_event_loop_get_load_factor(&loop));
  }
  zyl_event_loop_register_tick_start(&loop);
  zyl_event_loop_register_tick_end(&loop);
  EXPECT_EQ(0u, loop.latest_tick_start);
  // The tick found the flush overdue and moved its time forward by at least a second. If the
  // branch above was skipped, the time is still secs + 1 and the check holds as well.
  EXPECT_GE(zyl_atomic_load_int(&loop.next_flush_time), secs + 1);

  zyl_event_loop_clean_up_base(&loop);  // the remaining record's callback runs
  EXPECT_EQ(2, removed_calls);
}

TEST(EventLoopGroup, DefaultCountRule) {
  // Half the processors, rounded down, but one stays one: 3 gives 1 and 8 gives 4.
  EXPECT_EQ(1, zyl_event_loop_group_default_loop_count(1));
  EXPECT_EQ(1, zyl_event_loop_group_default_loop_count(2));
  EXPECT_EQ(1, zyl_event_loop_group_default_loop_count(3));
  EXPECT_EQ(4, zyl_event_loop_group_default_loop_count(8));
  EXPECT_EQ(0, zyl_event_loop_group_default_loop_count(0x10000));  // only the low 16 bits count
}

struct ShutdownState {
  Latch done;
  std::atomic<size_t> managed_at_callback{SIZE_MAX};
};

void OnGroupShutdown(void* user_data) {
  auto* state = static_cast<ShutdownState*>(user_data);
  state->done.CountDown();
}

TEST(EventLoopGroup, NextLoopAndLastReleaseFromOneOfItsLoops) {
  // Taken before the group exists, so that the comparison at the end shows whether its threads are
  // all gone.
  const size_t threads_before = ThreadCount();
  ShutdownState state;
  // The callback writes to state on this stack, so the test has to wait for it before returning.
  zyl_shutdown_callback_options options = {OnGroupShutdown, &state};
  zyl_event_loop_group* group = zyl_event_loop_group_new_default(zyl_default_allocator(), 2, &options);
  ASSERT_NE(nullptr, group);
  ASSERT_EQ(2u, zyl_event_loop_group_get_loop_count(group));
  zyl_event_loop* l0 = zyl_event_loop_group_get_loop_at(group, 0);
  zyl_event_loop* l1 = zyl_event_loop_group_get_loop_at(group, 1);
  EXPECT_EQ(nullptr, zyl_event_loop_group_get_loop_at(group, 2));
  EXPECT_EQ(ZYL_ERROR_INVALID_INDEX, zyl_last_error());
  // Equal (idle) loads: the second draw's loop.
  zyl_atomic_store_int(&l0->next_flush_time, 0);
  // A flush time of 0 is long past, which makes both loops report a load of 0 whatever they
  // measured before.
  zyl_atomic_store_int(&l1->next_flush_time, 0);
  // A draw packs two 16-bit numbers. The upper half is the second one and wins a tie: 1 above 0
  // picks loop 1, and 0 above 1 picks loop 0.
  EXPECT_EQ(l1, zyl_event_loop_group_get_next_loop_for_draw(group, (1u << 16) | 0u));
  EXPECT_EQ(l0, zyl_event_loop_group_get_next_loop_for_draw(group, (0u << 16) | 1u));
  EXPECT_NE(nullptr, zyl_event_loop_group_get_next_loop(group));

  // The last release runs in a task on one of the group's own loops.
  struct Release {
    zyl_task task;
    zyl_event_loop_group* group;
  } release{{}, group};
  zyl_task_init(&release.task,
                [](zyl_task*, void* arg, zyl_task_status) {
                  zyl_event_loop_group_release(static_cast<Release*>(arg)->group);
                },
                &release, "release_group");
  // The release runs on a thread that the group has to end, and a thread cannot join itself. The
  // test would hang or fail if the teardown waited for l0 right there.
  zyl_event_loop_schedule_task_now(l0, &release.task);
  ASSERT_TRUE(state.done.Wait());
  // The callback says that the group is gone, not that its threads have been joined, so they are
  // joined here before any are counted.
  EXPECT_EQ(0, zyl_thread_join_all_managed());
  // A joined thread can stay listed under /proc a moment after its join.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ThreadCount() != threads_before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(threads_before, ThreadCount());
}

TEST(EventLoopGroup, EmptyGroup) {
  // A loop factory is passed although no loop is asked for. With a count of 0 the group is still
  // created and can be released as usual.
  zyl_event_loop_group* group =
      zyl_event_loop_group_new(zyl_default_allocator(), zyl_high_res_clock_get_ticks, 0,
                               [](zyl_allocator* a, const zyl_event_loop_options* o, void*) {
                                 return zyl_event_loop_new_default_with_options(a, o);
                               },
                               nullptr, nullptr);
  ASSERT_NE(nullptr, group);
  EXPECT_EQ(0u, zyl_event_loop_group_get_loop_count(group));
  // With no loops there is nothing to draw from, so the result is null and callers have to be
  // ready for that.
  EXPECT_EQ(nullptr, zyl_event_loop_group_get_next_loop(group));
  zyl_event_loop_group_release(group);
  // No shutdown callback was given, so there is no latch to wait on; joining the managed threads
  // is what ends the test cleanly.
  EXPECT_EQ(0, zyl_thread_join_all_managed());
}

}  // namespace
