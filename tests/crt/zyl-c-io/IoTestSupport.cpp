#include "IoTestSupport.h"

#include <gtest/gtest.h>

namespace io_test {

std::atomic<uint64_t> g_fake_now{0};

int FakeClock(uint64_t* now) {
  *now = g_fake_now.load();
  return 0;
}

namespace {
struct OnLoopCall {
  zyl_task task;
  const std::function<void()>* fn;
  Latch done;
};
void RunOnLoopTask(zyl_task*, void* arg, zyl_task_status) {
  auto* call = static_cast<OnLoopCall*>(arg);
  (*call->fn)();
  call->done.CountDown();
}
}  // namespace

void RunOnLoop(zyl_event_loop* loop, const std::function<void()>& fn) {
  OnLoopCall call;
  call.fn = &fn;
  zyl_task_init(&call.task, RunOnLoopTask, &call, "test_run_on_loop");
  zyl_event_loop_schedule_task_now(loop, &call.task);
  ASSERT_TRUE(call.done.Wait());
}

}  // namespace io_test
