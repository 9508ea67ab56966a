// A wrapper channel handler seated in a runtime channel on a running loop:
// trampolines, windows, tasks (run and cancelled) and the channel's ownership.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "QtlDouble.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/io/ChannelHandler.h"
#include "zyl/io/io.h"

using namespace Zyl::Crt;
using namespace Zyl::Crt::Io;
using io_test::Latch;
using io_test::RunOnLoop;

namespace {

// Counts live blocks; refuses every acquisition while failing is set.
struct CountingAllocator {
  // The library sees only this member and gets back to the counters through its impl pointer, so
  // code that needs an allocator is handed the address of base, not of the whole object.
  zyl_allocator base;
  std::atomic<int> live{0};
  std::atomic<bool> failing{false};

  CountingAllocator() {
    // Zeroing first leaves the hooks that are not set below null instead of indeterminate.
    base = {};
    base.mem_acquire = [](zyl_allocator* allocator, size_t size) -> void* {
      auto* self = static_cast<CountingAllocator*>(allocator->impl);
      // A refusal returns before the count goes up, so live covers only blocks that were really
      // handed out.
      if (self->failing) {
        return nullptr;
      }
      ++self->live;
      return zyl_mem_acquire(zyl_default_allocator(), size);
    };
    base.mem_release = [](zyl_allocator* allocator, void* ptr) {
      --static_cast<CountingAllocator*>(allocator->impl)->live;
      zyl_mem_release(zyl_default_allocator(), ptr);
    };
    // The self pointer ties the object to its address: it must not move while something still
    // holds base.
    base.impl = this;
  }
};

class RecordingHandler : public ChannelHandler {
 public:
  explicit RecordingHandler(Allocator* allocator) : ChannelHandler(allocator) {}

  std::vector<std::string> journal;
  // Tasks bump these counters on the loop's thread while a test polls them from its own, hence the
  // atomics.
  std::atomic<int> ran{0};
  std::atomic<int> cancelled{0};
  bool on_channel_thread = false;

  using ChannelHandler::DownstreamReadWindow;
  using ChannelHandler::IncrementUpstreamReadWindow;
  using ChannelHandler::ShutDownChannel;
  using ChannelHandler::UpstreamMessageOverhead;

  // The closure holds a bare this, so something else, such as the channel the handler is seated
  // in, has to keep the handler alive until the task has run or been cancelled.
  void Schedule(std::chrono::nanoseconds delay) {
    ScheduleTask(
        [this](TaskStatus status) {
          // Written before the counter goes up: a test that has seen the increment can read this
          // plain bool without a race.
          on_channel_thread = ChannelsThreadIsCallersThread();
          // The conditional yields one of the two atomics and increments it; every status other
          // than RunReady counts as cancelled.
          ++(status == TaskStatus::RunReady ? ran : cancelled);
        },
        delay);
  }
  void ScheduleNow() {
    ScheduleTask([this](TaskStatus status) { ++(status == TaskStatus::RunReady ? ran : cancelled); });
  }

 protected:
  int ProcessReadMessage(zyl_io_message*) override { return 0; }
  int ProcessWriteMessage(zyl_io_message*) override { return 0; }
  int IncrementReadWindow(size_t size) override {
    // The journal has no lock. While the channel is live, tests read it through RunOnLoop so that
    // reads and writes share one thread.
    journal.push_back("window " + std::to_string(size));
    return 0;
  }
  void ProcessShutdown(ChannelDirection dir, int errorCode, bool freeScarceResourcesImmediately) override {
    journal.push_back(std::string(dir == ChannelDirection::Read ? "read" : "write") + " shutdown " +
                      std::to_string(errorCode));
    // Completes the direction within the same call, passing the arguments on unchanged. The
    // shutdown latch that the tests wait on depends on both directions being reported.
    OnShutdownComplete(dir, errorCode, freeScarceResourcesImmediately);
  }
  // A distinctive value that can be recognised elsewhere: seated on the right, it appears as
  // "window 1234" in the left handler's journal and as the left handler's downstream window.
  size_t InitialWindowSize() override { return 1234; }
  size_t MessageOverhead() override { return 7; }
  void ResetStatistics() override { journal.push_back("reset"); }
};

class ChannelHandlerTest : public io_test::LoopTest {
 protected:
  void SetUp() override {
    qtl_double::Reset();
    // The library is initialised before the base fixture sets up its loop, and TearDown undoes the
    // two in the opposite order.
    zyl_io_library_init(zyl_default_allocator());
    io_test::LoopTest::SetUp();
  }
  void TearDown() override {
    io_test::LoopTest::TearDown();
    zyl_io_library_clean_up();
  }

  // Blocks until the setup callback has run, so call it from the test's thread and not from the
  // loop. Both callbacks drop their error code: the latches tell that setup or shutdown ended, not
  // how.
  zyl_channel* NewChannel() {
    zyl_channel_options options = {};
    options.event_loop = loop_;
    options.on_setup_completed = [](zyl_channel*, int, void* ud) { static_cast<Latch*>(ud)->CountDown(); };
    options.on_shutdown_completed = [](zyl_channel*, int, void* ud) { static_cast<Latch*>(ud)->CountDown(); };
    options.setup_user_data = &setup_;
    options.shutdown_user_data = &shutdown_;
    options.enable_read_back_pressure = true;
    zyl_channel* channel = zyl_channel_new(zyl_default_allocator(), &options);
    EXPECT_TRUE(setup_.Wait());
    return channel;
  }

  // Seats the handler in the channel's first (and only) slot.
  void Seat(zyl_channel* channel, const std::shared_ptr<RecordingHandler>& handler) {
    // Slots are changed on the loop's thread. A failed ASSERT inside the lambda leaves only the
    // lambda, so the test body carries on after it.
    RunOnLoop(loop_, [&] {
      zyl_channel_slot* slot = zyl_channel_slot_new(channel);
      ASSERT_EQ(0, zyl_channel_slot_set_handler(slot, handler->SeatForCInterop(handler)));
    });
  }

  // The channel keeps pointers to these latches, so they live in the fixture, which outlasts the
  // test body.
  Latch setup_;
  Latch shutdown_;
};

TEST_F(ChannelHandlerTest, TrampolinesReachTheObjectsAndTheChannelOwnsThemUntilDestroyed) {
  // Static, so the allocator is still there if a handler is let go on the loop after the test body
  // has returned.
  static CountingAllocator counting;
  zyl_channel* channel = NewChannel();
  auto left = std::make_shared<RecordingHandler>(&counting.base);
  auto right = std::make_shared<RecordingHandler>(&counting.base);
  std::weak_ptr<RecordingHandler> watch_left = left;
  std::weak_ptr<RecordingHandler> watch_right = right;
  Seat(channel, left);
  RunOnLoop(loop_, [&] {
    zyl_channel_slot* slot = zyl_channel_slot_new(channel);
    // Unlike the channel's first slot, a further one has to be linked in explicitly, here to the
    // right of the left handler's.
    ASSERT_EQ(0, zyl_channel_slot_insert_end(channel, slot));
    ASSERT_EQ(0, zyl_channel_slot_set_handler(slot, right->SeatForCInterop(right)));
  });
  ASSERT_NE(nullptr, right->GetSlot());

  // The right handler's initial window reaches the left one in the channel's
  // batched update task.
  ASSERT_TRUE(io_test::Eventually([&] {
    bool seen = false;
    RunOnLoop(loop_, [&] { seen = !left->journal.empty(); });
    return seen;
  }));
  RunOnLoop(loop_, [&] {
    EXPECT_EQ(std::vector<std::string>{"window 1234"}, left->journal);
    EXPECT_EQ(1234u, left->DownstreamReadWindow());
    // The last slot has nothing to its right.
    EXPECT_EQ(0u, right->DownstreamReadWindow());
    // The handlers to the left add their overhead to a slot's messages.
    EXPECT_EQ(0u, left->UpstreamMessageOverhead());
    EXPECT_EQ(7u, right->UpstreamMessageOverhead());
  });
  right->ScheduleNow();
  right->Schedule(std::chrono::milliseconds(20));
  ASSERT_TRUE(io_test::Eventually([&] { return right->ran.load() == 2; }));
  EXPECT_TRUE(right->on_channel_thread);
  // The handlers come from make_shared and are not counted, so zero means that both task records
  // have been released.
  EXPECT_EQ(0, counting.live.load());

  left.reset();
  right.reset();
  EXPECT_FALSE(watch_left.expired());  // the channel still holds them
  zyl_channel_shutdown(channel, 42);
  ASSERT_TRUE(shutdown_.Wait());
  {
    // The locked pointer is confined to this block: held any longer, it would keep the right
    // handler alive and watch_right could not expire below.
    auto still = watch_right.lock();
    ASSERT_NE(nullptr, still);
    EXPECT_EQ((std::vector<std::string>{"read shutdown 42", "write shutdown 42"}), still->journal);
  }
  zyl_channel_destroy(channel);
  ASSERT_TRUE(io_test::Eventually([&] { return watch_left.expired() && watch_right.expired(); }));
}

TEST_F(ChannelHandlerTest, TasksOfAShutChannelRunOnceAsCancelledAndAreFreed) {
  static CountingAllocator counting;
  zyl_channel* channel = NewChannel();
  auto handler = std::make_shared<RecordingHandler>(&counting.base);
  Seat(channel, handler);
  // An hour's delay cannot run out during the test, so only the shutdown can bring this task to an
  // end.
  handler->Schedule(std::chrono::seconds(3600));
  EXPECT_EQ(1, counting.live.load());
  zyl_channel_shutdown(channel, 0);
  ASSERT_TRUE(shutdown_.Wait());
  ASSERT_TRUE(io_test::Eventually([&] { return handler->cancelled.load() == 1; }));
  EXPECT_EQ(0, handler->ran.load());
  EXPECT_EQ(0, counting.live.load());

  // A record that cannot be made runs the function at once as cancelled.
  counting.failing = true;
  // Nothing is polled here: the function runs inside the call, taking cancelled from 1 to 2 before
  // ScheduleNow returns.
  handler->ScheduleNow();
  EXPECT_EQ(2, handler->cancelled.load());
  counting.failing = false;
  zyl_channel_destroy(channel);
}

TEST(ChannelHandlerDeathTest, SeatingAForeignPointerStopsTheProcess) {
  // This style starts the test binary afresh for the dying child instead of only forking, which
  // matters in a process where other tests run threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto handler = std::make_shared<RecordingHandler>(zyl_default_allocator());
  auto other = std::make_shared<RecordingHandler>(zyl_default_allocator());
  // The two handlers are distinct objects, so the self reference passed in does not point at the
  // object it is called on.
  EXPECT_DEATH(handler->SeatForCInterop(other),
               "Fatal error condition occurred in [^\n]*ChannelHandler\\.cpp:[0-9]+: "
               "this == selfRef\\.get\\(\\)\nExiting Application\n");
}

}  // namespace
