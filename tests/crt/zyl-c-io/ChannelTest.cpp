// Channels between in-memory test handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IoTestSupport.h"
#include "zyl/common/mutex.h"
#include "zyl/io/channel.h"

using io_test::Latch;
using io_test::RunOnLoop;

namespace {

// A handler that records what reaches it and finishes each shutdown
// direction at once.
struct TestHandler {
  // The channel sees this member alone. Its impl pointer, set in NewHandler, leads back to the
  // enclosing struct, and that is how Of finds the rest of the state.
  zyl_channel_handler base;
  std::string name;
  size_t initial_window = SIZE_MAX;
  size_t overhead = 0;
  // Both handlers of a channel, the tasks and the completion callback can share one journal, so it
  // shows their order relative to each other. It has no lock: while the loop may write to it, a
  // test has to read it through RunOnLoop.
  std::vector<std::string>* journal;  // loop-thread only
  std::vector<size_t> read_sizes;
  // Optional. Points to a flag of the test because the handler is gone by the time the result is
  // read; the flag has to outlive the handler.
  std::atomic<bool>* destroyed_on_loop = nullptr;
  // Needed by DestroyHandler when destroyed_on_loop is set; AddTwoHandlers fills it in before the
  // handler is attached.
  zyl_event_loop* loop = nullptr;
};

TestHandler* Of(zyl_channel_handler* h) { return static_cast<TestHandler*>(h->impl); }

// Notes the length and leaves the message alone. It is not released here, so the sending test
// still owns it after a successful send and releases it itself.
int ProcessRead(zyl_channel_handler* h, zyl_channel_slot*, zyl_io_message* msg) {
  Of(h)->read_sizes.push_back(msg->message_data.len);
  return 0;
}
int ProcessWrite(zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*) { return 0; }
int IncrementWindow(zyl_channel_handler* h, zyl_channel_slot*, size_t size) {
  Of(h)->journal->push_back(Of(h)->name + " window " + std::to_string(size));
  return 0;
}
// The entry is written before completion is reported, so whatever the completion sets off is
// journaled after it. With name "socket", the read direction and error 7, the entry is "socket
// read 7".
int Shutdown(zyl_channel_handler* h, zyl_channel_slot* slot, zyl_channel_direction dir, int err, bool immediate) {
  Of(h)->journal->push_back(Of(h)->name + (dir == ZYL_CHANNEL_DIR_READ ? " read " : " write ") + std::to_string(err));
  return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, err, immediate);
}
// A test that wants a smaller window has to set initial_window before AddTwoHandlers attaches the
// handler.
size_t InitialWindow(zyl_channel_handler* h) { return Of(h)->initial_window; }
size_t Overhead(zyl_channel_handler* h) { return Of(h)->overhead; }
// The thread check has to come before the delete, since both the flag pointer and the loop pointer
// live in the object being freed.
void DestroyHandler(zyl_channel_handler* h) {
  TestHandler* t = Of(h);
  if (t->destroyed_on_loop != nullptr) *t->destroyed_on_loop = zyl_event_loop_thread_is_callers_thread(t->loop);
  delete t;
}

// Entries go by position. The two null ones at the end are where the statistics test below puts
// its reset and gather callbacks, so these handlers take no part in statistics.
zyl_channel_handler_vtable s_vtable = {ProcessRead,   ProcessWrite, IncrementWindow, Shutdown, InitialWindow,
                                       Overhead,      DestroyHandler, nullptr,       nullptr};

// The handler is not freed by the test: once it is set on a slot, DestroyHandler deletes it
// through the vtable.
TestHandler* NewHandler(const std::string& name, std::vector<std::string>* journal) {
  auto* t = new TestHandler;
  t->base = {&s_vtable, zyl_default_allocator(), nullptr, t};
  t->name = name;
  t->journal = journal;
  return t;
}

class ChannelTest : public io_test::LoopTest {
 protected:

  // Lives on the test's stack and is reached through user data, so it has to outlive the
  // callbacks. The errors start at -2, a value no test expects, so a callback that did not run
  // cannot pass for one that reported 0.
  struct Callbacks {
    Latch setup;
    int setup_error = -2;
    Latch shutdown;
    std::atomic<int> shutdown_calls{0};
    int shutdown_error = -2;
    std::vector<std::string>* journal = nullptr;
  };

  // Returns after the setup callback has run, so the caller can add slots straight away. The same
  // Callbacks object serves setup and shutdown.
  zyl_channel* NewChannel(Callbacks* cb, bool back_pressure) {
    zyl_channel_options options = {};
    options.event_loop = loop_;
    options.on_setup_completed = [](zyl_channel*, int err, void* ud) {
      auto* c = static_cast<Callbacks*>(ud);
      // The error is stored before the count down. The waiting test reads it right after Wait
      // returns, so the opposite order would be a race.
      c->setup_error = err;
      c->setup.CountDown();
    };
    options.on_shutdown_completed = [](zyl_channel*, int err, void* ud) {
      auto* c = static_cast<Callbacks*>(ud);
      c->shutdown_error = err;
      // The journal entry and the call counter are also updated ahead of the latch, so a test
      // woken by it finds both in place.
      if (c->journal != nullptr) c->journal->push_back("completed");
      ++c->shutdown_calls;
      c->shutdown.CountDown();
    };
    options.setup_user_data = cb;
    options.shutdown_user_data = cb;
    options.enable_read_back_pressure = back_pressure;
    zyl_channel* channel = zyl_channel_new(zyl_default_allocator(), &options);
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so cannot be
    // used in a function that returns a pointer.
    EXPECT_NE(nullptr, channel);
    EXPECT_TRUE(cb->setup.Wait());
    EXPECT_EQ(0, cb->setup_error);
    return channel;
  }

  // Two slots, left and right, with their handlers.
  void AddTwoHandlers(zyl_channel* channel, TestHandler* left, TestHandler* right) {
    RunOnLoop(loop_, [&] {
      // Just s2 is inserted explicitly. The tests count on s1, the slot created first, already
      // being the channel's first slot, with s2 as its adj_right.
      zyl_channel_slot* s1 = zyl_channel_slot_new(channel);
      zyl_channel_slot* s2 = zyl_channel_slot_new(channel);
      ASSERT_EQ(0, zyl_channel_slot_insert_end(channel, s2));
      left->loop = right->loop = loop_;
      // An ASSERT that fails in here leaves the lambda, not the test that called AddTwoHandlers.
      ASSERT_EQ(0, zyl_channel_slot_set_handler(s1, &left->base));
      ASSERT_EQ(0, zyl_channel_slot_set_handler(s2, &right->base));
    });
  }
};

// The channel task is embedded, so the whole record has to stay in place until the task has run or
// been canceled. The counters are atomic because tests read them from their own thread.
struct RecordedTask {
  zyl_channel_task task;
  std::atomic<int> ready{0};
  std::atomic<int> canceled{0};
  std::vector<std::string>* journal = nullptr;
  std::atomic<bool> on_caller_thread{false};
};

// Any status other than RUN_READY counts as canceled. The journal entry lets a test place the task
// among the handlers' shutdown steps.
void RecordChannelTask(zyl_channel_task*, void* arg, zyl_task_status status) {
  auto* t = static_cast<RecordedTask*>(arg);
  (status == ZYL_TASK_STATUS_RUN_READY ? t->ready : t->canceled)++;
  if (t->journal != nullptr) t->journal->push_back(status == ZYL_TASK_STATUS_RUN_READY ? "task ready" : "task canceled");
}

TEST_F(ChannelTest, ShutdownRunsReadThenWriteOnceForTwoThreadsAndCancelsTasks) {
  std::vector<std::string> journal;
  Callbacks cb;
  cb.journal = &journal;
  zyl_channel* channel = NewChannel(&cb, false);
  TestHandler* left = NewHandler("socket", &journal);
  TestHandler* right = NewHandler("app", &journal);
  AddTwoHandlers(channel, left, right);

  RecordedTask pending;
  pending.journal = &journal;
  zyl_channel_task_init(&pending.task, RecordChannelTask, &pending, "pending_future");
  // Due one hour ahead (3600 times 1000000000 ns), far beyond the test's run time, so cancellation
  // by the shutdown is the one way this task can finish.
  RunOnLoop(loop_, [&] {
    uint64_t now = 0;
    zyl_channel_current_clock_time(channel, &now);
    zyl_channel_schedule_task_future(channel, &pending.task, now + 3600ULL * 1000000000ULL);
  });

  // Both threads pass the same error, so the expected journal does not depend on which call gets
  // in first. A shutdown that ran twice would show up as repeated entries.
  std::thread a([&] { zyl_channel_shutdown(channel, 7); });
  std::thread b([&] { zyl_channel_shutdown(channel, 7); });
  a.join();
  b.join();
  ASSERT_TRUE(cb.shutdown.Wait());
  std::vector<std::string> seen;
  // Copied on the loop thread, which is where the unlocked journal is written.
  RunOnLoop(loop_, [&] { seen = journal; });
  // The read direction goes from left to right, the write direction comes back from right to left.
  // The pending task is canceled after both and before the completion callback, so its owner may
  // count on it being finished by then.
  const std::vector<std::string> expected = {"socket read 7", "app read 7",    "app write 7",
                                             "socket write 7", "task canceled", "completed"};
  EXPECT_EQ(expected, seen);
  EXPECT_EQ(1, cb.shutdown_calls.load());
  EXPECT_EQ(7, cb.shutdown_error);
  EXPECT_EQ(1, pending.canceled.load());
  EXPECT_EQ(0, pending.ready.load());

  // After shut down: tasks run at once as canceled, from any thread.
  RecordedTask late_other, late_loop;
  zyl_channel_task_init(&late_other.task, RecordChannelTask, &late_other, "late");
  zyl_channel_task_init(&late_loop.task, RecordChannelTask, &late_loop, "late");
  // Called from the test thread with no wait afterwards: the count is already 1 on the next line,
  // so the task function ran inside this call.
  zyl_channel_schedule_task_now(channel, &late_other.task);
  EXPECT_EQ(1, late_other.canceled.load());  // already, on this thread
  RunOnLoop(loop_, [&] {
    zyl_channel_schedule_task_now(channel, &late_loop.task);
    EXPECT_EQ(1, late_loop.canceled.load());
  });
  EXPECT_EQ(0, zyl_channel_shutdown(channel, 9));  // idempotent
  zyl_channel_destroy(channel);
  // An empty round through the loop lets it handle what the second shutdown and the destroy may
  // have queued. A second completion callback would then be visible in the count below.
  RunOnLoop(loop_, [] {});
  EXPECT_EQ(1, cb.shutdown_calls.load());
}

// With no slots there is no handler to report a direction as complete, so the channel has to
// finish the shutdown by itself. Otherwise the latch would not open.
TEST_F(ChannelTest, ChannelWithoutSlotsShutsDownAtOnce) {
  Callbacks cb;
  zyl_channel* channel = NewChannel(&cb, false);
  zyl_channel_shutdown(channel, 0);
  ASSERT_TRUE(cb.shutdown.Wait());
  RunOnLoop(loop_, [&] { EXPECT_EQ(3, zyl_channel_get_state(channel)); });
  zyl_channel_destroy(channel);
}

TEST_F(ChannelTest, ReadWindowsAndBatchedUpdates) {
  std::vector<std::string> journal;
  Callbacks cb;
  zyl_channel* channel = NewChannel(&cb, true);
  TestHandler* left = NewHandler("socket", &journal);
  TestHandler* right = NewHandler("app", &journal);
  // Set before the handler is attached, since the window of the left slot is taken from this
  // value.
  right->initial_window = 10;
  AddTwoHandlers(channel, left, right);
  RunOnLoop(loop_, [&] {
    zyl_channel_slot* first = zyl_channel_get_first_slot(channel);
    EXPECT_EQ(10u, zyl_channel_slot_downstream_read_window(first));
    zyl_io_message* msg = zyl_channel_acquire_message_from_pool(channel, ZYL_IO_MESSAGE_APPLICATION_DATA, 64);
    ASSERT_NE(nullptr, msg);
    // Just the length is set and no bytes are written; ProcessRead looks at nothing else.
    msg->message_data.len = 11;
    // 11 bytes against a window of 10 are refused. The message stays with the caller and the
    // window is not charged, which is why the same message with 10 bytes still fits and leaves
    // exactly 0.
    EXPECT_EQ(-1, zyl_channel_slot_send_message(first, msg, ZYL_CHANNEL_DIR_READ));
    EXPECT_EQ(ZYL_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW, zyl_last_error());
    msg->message_data.len = 10;
    EXPECT_EQ(0, zyl_channel_slot_send_message(first, msg, ZYL_CHANNEL_DIR_READ));
    EXPECT_EQ(0u, zyl_channel_slot_downstream_read_window(first));
    zyl_mem_release(msg->allocator, msg);
    // Small increments are batched into one leftward pass.
    zyl_channel_slot_increment_read_window(first->adj_right, 5);
    zyl_channel_slot_increment_read_window(first->adj_right, 7);
  });
  // A second round is needed because the batched update has not been carried out when the first
  // lambda returns. By now the window has gone from 0 to 5 + 7 = 12.
  RunOnLoop(loop_, [&] {
    zyl_channel_slot* first = zyl_channel_get_first_slot(channel);
    EXPECT_EQ(12u, zyl_channel_slot_downstream_read_window(first));
    ASSERT_FALSE(journal.empty());
    // One call with the sum, where unbatched updates would have ended in "socket window 7".
    EXPECT_EQ("socket window 12", journal.back());
    // The refused 11 bytes never got as far as the handler.
    EXPECT_EQ(std::vector<size_t>{10}, right->read_sizes);
  });
  zyl_channel_shutdown(channel, 0);
  ASSERT_TRUE(cb.shutdown.Wait());
  zyl_channel_destroy(channel);
}

TEST_F(ChannelTest, WithoutBackPressureAnySizePasses) {
  std::vector<std::string> journal;
  Callbacks cb;
  zyl_channel* channel = NewChannel(&cb, false);
  TestHandler* left = NewHandler("socket", &journal);
  TestHandler* right = NewHandler("app", &journal);
  // A window of 1 would refuse the 16384 bytes below if back pressure were on. With it off, the
  // slot reports SIZE_MAX instead.
  right->initial_window = 1;
  AddTwoHandlers(channel, left, right);
  RunOnLoop(loop_, [&] {
    zyl_channel_slot* first = zyl_channel_get_first_slot(channel);
    EXPECT_EQ(SIZE_MAX, zyl_channel_slot_downstream_read_window(first));
    zyl_io_message* msg = zyl_channel_acquire_message_from_pool(channel, ZYL_IO_MESSAGE_APPLICATION_DATA, 16384);
    msg->message_data.len = 16384;
    EXPECT_EQ(0, zyl_channel_slot_send_message(first, msg, ZYL_CHANNEL_DIR_READ));
    // The same message can go back in the write direction because ProcessRead neither kept nor
    // released it. ProcessWrite does the same, so the release below is still the test's job.
    EXPECT_EQ(0, zyl_channel_slot_send_message(first->adj_right, msg, ZYL_CHANNEL_DIR_WRITE));
    zyl_mem_release(msg->allocator, msg);
  });
  zyl_channel_shutdown(channel, 0);
  ASSERT_TRUE(cb.shutdown.Wait());
  zyl_channel_destroy(channel);
}

TEST_F(ChannelTest, OverheadsAndMaxWriteMessages) {
  std::vector<std::string> journal;
  Callbacks cb;
  zyl_channel* channel = NewChannel(&cb, false);
  TestHandler* left = NewHandler("tls", &journal);
  TestHandler* right = NewHandler("app", &journal);
  left->overhead = 100;
  AddTwoHandlers(channel, left, right);
  RunOnLoop(loop_, [&] {
    zyl_channel_slot* first = zyl_channel_get_first_slot(channel);
    zyl_channel_slot* second = first->adj_right;
    // The upstream overhead of a slot adds up the handlers to its left, not its own. The first
    // slot has none on its left, the second has the 100 of "tls".
    EXPECT_EQ(0u, zyl_channel_slot_upstream_message_overhead(first));
    EXPECT_EQ(100u, zyl_channel_slot_upstream_message_overhead(second));
    zyl_io_message* msg = zyl_channel_slot_acquire_max_message_for_write(second);
    ASSERT_NE(nullptr, msg);
    // 16384 less the 100 bytes upstream leaves 16284, so handlers on the left have room to add
    // theirs.
    EXPECT_EQ(16284u, msg->message_data.capacity);
    EXPECT_EQ(channel, msg->owning_channel);
    zyl_mem_release(msg->allocator, msg);
    // Changing the field has no effect by itself; the channel uses stored sums until a handler is
    // set on a slot. With 16384 upstream nothing is left for a message, hence the null result
    // below.
    left->overhead = 16384;
    zyl_channel_slot* third = zyl_channel_slot_new(channel);
    zyl_channel_slot_insert_end(channel, third);
    TestHandler* more = NewHandler("more", &journal);
    more->loop = loop_;
    zyl_channel_slot_set_handler(third, &more->base);  // recomputes the overheads
    EXPECT_EQ(nullptr, zyl_channel_slot_acquire_max_message_for_write(second));
    EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
    // Removing the first slot makes the second the first, with no overhead.
    ASSERT_EQ(0, zyl_channel_slot_remove(first));
    EXPECT_EQ(second, zyl_channel_get_first_slot(channel));
    EXPECT_EQ(0u, zyl_channel_slot_upstream_message_overhead(second));
    // Only "app", with an overhead of 0, is now to the left of the third slot.
    EXPECT_EQ(0u, zyl_channel_slot_upstream_message_overhead(third));
  });
  zyl_channel_shutdown(channel, 0);
  ASSERT_TRUE(cb.shutdown.Wait());
  zyl_channel_destroy(channel);
}

TEST_F(ChannelTest, ChannelsOfOneLoopShareItsMessagePool) {
  Callbacks cb1, cb2;
  zyl_channel* c1 = NewChannel(&cb1, false);
  zyl_channel* c2 = NewChannel(&cb2, false);
  RunOnLoop(loop_, [&] {
    zyl_io_message* m1 = zyl_channel_acquire_message_from_pool(c1, ZYL_IO_MESSAGE_APPLICATION_DATA, 10);
    zyl_io_message* m2 = zyl_channel_acquire_message_from_pool(c2, ZYL_IO_MESSAGE_APPLICATION_DATA, 10);
    ASSERT_NE(nullptr, m1);
    ASSERT_NE(nullptr, m2);
    // The messages have allocators of their own to be released through; the impl behind them is
    // what shows that both came from one pool.
    EXPECT_EQ(m1->allocator->impl, m2->allocator->impl);
    zyl_mem_release(m1->allocator, m1);
    zyl_mem_release(m2->allocator, m2);
  });
  zyl_channel_destroy(c1);
  zyl_channel_destroy(c2);
}

TEST_F(ChannelTest, LastHoldReleasedOffTheLoopDeletesOnTheLoop) {
  std::vector<std::string> journal;
  Callbacks cb;
  zyl_channel* channel = NewChannel(&cb, false);
  // Starts as false, so the final check fails both when the handler is destroyed on another thread
  // and when it is not destroyed at all.
  std::atomic<bool> on_loop{false};
  TestHandler* left = NewHandler("socket", &journal);
  TestHandler* right = NewHandler("app", &journal);
  left->destroyed_on_loop = &on_loop;
  AddTwoHandlers(channel, left, right);
  zyl_channel_shutdown(channel, 0);
  ASSERT_TRUE(cb.shutdown.Wait());
  zyl_channel_acquire_hold(channel);
  zyl_channel_destroy(channel);  // the extra hold keeps it
  // Lets the loop finish the work of destroy while the extra hold is still in place. The release
  // that follows then gives up the last hold, and does so from the test thread.
  RunOnLoop(loop_, [] {});
  zyl_channel_release_hold(channel);  // from this thread: deletion goes to the loop
  // The deletion was handed to the loop, so it has to go through another round before the flag is
  // read.
  RunOnLoop(loop_, [] {});
  EXPECT_TRUE(on_loop.load());
}

TEST_F(ChannelTest, CrossThreadTasksRunOnTheLoop) {
  Callbacks cb;
  zyl_channel* channel = NewChannel(&cb, false);
  RecordedTask now_task, future_task;
  Latch both(2);
  // The task function gets a single argument and, as a plain function pointer, cannot capture.
  // This bundles what it needs.
  struct Ctx {
    RecordedTask* t;
    Latch* latch;
    zyl_channel* channel;
  };
  Ctx c1{&now_task, &both, channel}, c2{&future_task, &both, channel};
  auto fn = [](zyl_channel_task*, void* arg, zyl_task_status status) {
    auto* c = static_cast<Ctx*>(arg);
    // Recorded before the latch is counted down, since the test reads both flags as soon as the
    // second task has done so.
    c->t->on_caller_thread = zyl_channel_thread_is_callers_thread(c->channel);
    (status == ZYL_TASK_STATUS_RUN_READY ? c->t->ready : c->t->canceled)++;
    c->latch->CountDown();
  };
  zyl_channel_task_init(&now_task.task, fn, &c1, "now");
  zyl_channel_task_init(&future_task.task, fn, &c2, "future");
  uint64_t now = 0;
  zyl_channel_current_clock_time(channel, &now);
  zyl_channel_schedule_task_now(channel, &now_task.task);
  // One tick after the time just read, so it takes the path for future tasks but is due almost at
  // once.
  zyl_channel_schedule_task_future(channel, &future_task.task, now + 1);
  ASSERT_TRUE(both.Wait());
  EXPECT_EQ(1, now_task.ready.load());
  EXPECT_EQ(1, future_task.ready.load());
  EXPECT_TRUE(now_task.on_caller_thread.load());
  EXPECT_TRUE(future_task.on_caller_thread.load());
  zyl_channel_shutdown(channel, 0);
  ASSERT_TRUE(cb.shutdown.Wait());
  zyl_channel_destroy(channel);
}

}  // namespace

namespace {

struct TestStatsHandler {
  zyl_crt_statistics_handler base;
  std::vector<std::pair<uint64_t, uint64_t>> intervals;  // loop-thread only
  std::vector<size_t> list_sizes;
  // Points to a local of the test because the handler deletes itself.
  bool* destroyed;
};

// By position: process a sample, destroy, and give the report interval, here 1000 ms. The sample
// callback keeps the interval's bounds and the number of entries in the list, not the entries
// themselves.
zyl_crt_statistics_handler_vtable s_stats_vtable = {
    [](zyl_crt_statistics_handler* h, zyl_crt_statistics_sample_interval* interval, zyl_array_list* stats, void*) {
      auto* t = static_cast<TestStatsHandler*>(h->impl);
      t->intervals.emplace_back(interval->begin_time_ms, interval->end_time_ms);
      t->list_sizes.push_back(zyl_array_list_length(stats));
    },
    [](zyl_crt_statistics_handler* h) {
      auto* t = static_cast<TestStatsHandler*>(h->impl);
      *t->destroyed = true;
      delete t;
    },
    [](zyl_crt_statistics_handler*) -> uint64_t { return 1000; }};

// The socket statistics are embedded and the gather callback hands out a pointer to them, so that
// pointer is good only while this handler lives.
struct StatsHandlerOfSlot {
  zyl_channel_handler base;
  zyl_crt_statistics_socket socket;
  int resets = 0;
};

TEST(ChannelStatistics, GatheredEveryReportIntervalOfTheLoopClock) {
  // The fake clock counts in nanoseconds, so this is 5000 ms. It is set before the loop exists so
  // that the first interval starts at a known time.
  io_test::g_fake_now = 5000 * 1000000ULL;
  zyl_event_loop* loop = zyl_event_loop_new_default(zyl_default_allocator(), io_test::FakeClock);
  ASSERT_EQ(0, zyl_event_loop_run(loop));
  Latch setup;
  zyl_channel_options options = {};
  options.event_loop = loop;
  options.on_setup_completed = [](zyl_channel*, int, void* ud) { static_cast<Latch*>(ud)->CountDown(); };
  options.setup_user_data = &setup;
  zyl_channel* channel = zyl_channel_new(zyl_default_allocator(), &options);
  ASSERT_TRUE(setup.Wait());

  // Static because the handler keeps a pointer to it. ProcessWrite fills both message entries, as
  // the two have the same signature and this test sends no messages.
  static zyl_channel_handler_vtable vt = {
      ProcessWrite, ProcessWrite, [](zyl_channel_handler*, zyl_channel_slot*, size_t) { return 0; },
      [](zyl_channel_handler*, zyl_channel_slot* slot, zyl_channel_direction dir, int err, bool immediate) {
        return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, err, immediate);
      },
      [](zyl_channel_handler*) -> size_t { return SIZE_MAX; }, [](zyl_channel_handler*) -> size_t { return 0; },
      [](zyl_channel_handler* h) { delete static_cast<StatsHandlerOfSlot*>(h->impl); },
      [](zyl_channel_handler* h) { ++static_cast<StatsHandlerOfSlot*>(h->impl)->resets; },
      [](zyl_channel_handler* h, zyl_array_list* list) {
        void* stats = &static_cast<StatsHandlerOfSlot*>(h->impl)->socket;
        // The list element is itself a pointer, so push_back is given the address of the local
        // variable that holds it.
        zyl_array_list_push_back(list, &stats);
      }};
  auto* slot_handler = new StatsHandlerOfSlot;
  slot_handler->base = {&vt, zyl_default_allocator(), nullptr, slot_handler};
  zyl_crt_statistics_socket_init(&slot_handler->socket);
  bool destroyed = false;
  auto* stats = new TestStatsHandler;
  stats->base = {&s_stats_vtable, zyl_default_allocator(), stats};
  stats->destroyed = &destroyed;
  RunOnLoop(loop, [&] {
    zyl_channel_slot* slot = zyl_channel_slot_new(channel);
    zyl_channel_slot_set_handler(slot, &slot_handler->base);
    ASSERT_EQ(0, zyl_channel_set_statistics_handler(channel, &stats->base));
    // Installing the statistics handler resets the slot's counters at once, which starts the first
    // interval at 5000 ms.
    EXPECT_EQ(1, slot_handler->resets);
  });
  // 999 ms after the start, one short of the interval. The empty round wakes the loop so that it
  // reads the new time, and the round after it checks that nothing was reported.
  io_test::g_fake_now = 5999 * 1000000ULL;
  RunOnLoop(loop, [] {});
  RunOnLoop(loop, [&] { EXPECT_TRUE(stats->intervals.empty()); });
  // Exactly 1000 ms have passed, so the report is due and covers 5000 to 6000.
  io_test::g_fake_now = 6000 * 1000000ULL;
  RunOnLoop(loop, [] {});
  RunOnLoop(loop, [&] {
    ASSERT_EQ(1u, stats->intervals.size());
    EXPECT_EQ(5000u, stats->intervals[0].first);
    EXPECT_EQ(6000u, stats->intervals[0].second);
    EXPECT_EQ(std::vector<size_t>{1}, stats->list_sizes);
    // The counters were reset a second time with the report, so the next interval does not count
    // the same data again.
    EXPECT_EQ(2, slot_handler->resets);
  });
  zyl_channel_destroy(channel);  // deletion destroys the statistics handler
  // Deletion happens on the loop, so the flag is read after one more round. From here on stats and
  // slot_handler are dangling.
  RunOnLoop(loop, [] {});
  EXPECT_TRUE(destroyed);
  zyl_event_loop_destroy(loop);
}

}  // namespace
