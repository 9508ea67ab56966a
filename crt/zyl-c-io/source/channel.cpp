// Channel set-up, slots, message flow, read windows, channel tasks, the
// two-phase shutdown, holds and deletion, and statistics gathering.
#include "zyl/io/channel.h"

#include <string.h>

#include "zyl/common/logging.h"

// Runs a chain of slots and their handlers on one event-loop thread. Read messages travel right
// and write messages left, while read-window credit is batched and passed from the rightmost slot
// back to the left. Tasks from other threads go through a locked list that a single scheduling
// task empties on the loop. Shutdown visits the handlers left to right for reading and right to
// left for writing; if a completion callback is set, a last task then cancels what is pending and
// reports. Holds keep the channel alive, and the last release deletes it on the loop thread.
size_t g_zyl_channel_max_fragment_size = 16384;

enum zyl_channel_state {
  ZYL_CHANNEL_SETTING_UP = 0,
  ZYL_CHANNEL_ACTIVE,
  ZYL_CHANNEL_SHUTTING_DOWN,
  ZYL_CHANNEL_SHUT_DOWN,
};

namespace {

// Serves two steps that follow each other: first the turn from the read to the write direction,
// then the completion notice. One task is enough because the first has started, and its fields
// have been read, before the second is scheduled.
struct ShutdownNotification {
  zyl_task task;
  int error_code;
  zyl_channel_slot* slot;
  bool shutdown_immediately;
};

// Embedded in the channel, so asking for a shutdown needs no allocation and cannot fail for lack
// of memory.
struct ShutdownRequest {
  zyl_channel_task task;
  zyl_channel* channel;
  int error_code;
  bool shutdown_immediately;
};

}  // namespace

struct zyl_channel {
  zyl_allocator* alloc;
  zyl_event_loop* loop;
  // The leftmost slot. The rest of the chain is reached from here through adj_right, so a slot
  // that was never linked in is not seen by shutdown or deletion.
  zyl_channel_slot* first;
  // Borrowed from the event loop and shared by its channels; null until SetupTask has run, and not
  // freed with the channel.
  zyl_message_pool* msg_pool;
  // Changed on the loop thread. Other threads that schedule tasks look at is_channel_shut_down
  // below instead, under the lock.
  zyl_channel_state channel_state;
  ShutdownNotification shutdown_notify_task;
  zyl_channel_on_shutdown_completed_fn* on_shutdown_completed;
  void* shutdown_user_data;
  zyl_atomic_var refcount;
  zyl_task deletion_task;
  zyl_task statistics_task;
  zyl_crt_statistics_handler* statistics_handler;
  uint64_t statistics_interval_start_time_ms;
  zyl_array_list statistic_list;
  // Tasks already handed to the event loop but not yet run. It exists so that shutdown can find
  // and cancel them.
  zyl_linked_list channel_thread_tasks;
  struct {
    // Guards the list, the filling in of shutdown_task and the shut-down flag. Callbacks are run
    // without it, since they may schedule further tasks and so need it themselves.
    zyl_mutex lock;
    zyl_linked_list list;
    zyl_task scheduling_task;
    // A non-null task function in here also marks that a shutdown has been requested; it is not
    // cleared again, so a channel is shut down at most once.
    ShutdownRequest shutdown_task;
    bool is_channel_shut_down;
  } cross_thread_tasks;
  // A slot whose window is above this value lets its increments pile up instead of triggering an
  // update task.
  size_t window_update_batch_emit_threshold;
  zyl_channel_task window_update_task;
  bool read_back_pressure_enabled;
  // True from the scheduling of window_update_task until it ends, which keeps the one embedded
  // task from being initialised again while it is still queued.
  bool window_update_in_progress;
};

namespace {

const size_t kStatisticsListSize = 5;
int s_message_pool_key = 0;  // its address keys the loop's shared pool

const char* DirName(zyl_channel_direction dir) { return dir == ZYL_CHANNEL_DIR_READ ? "read" : "write"; }

// Saturates instead of wrapping: 1,000 ms gives 1,000,000,000 ns, while anything above
// 18,446,744,073,709 ms gives UINT64_MAX.
uint64_t MsToNs(uint64_t ms) {
  uint64_t ns = 0;
  return __builtin_mul_overflow(ms, static_cast<uint64_t>(1000000), &ns) ? UINT64_MAX : ns;
}

// A window of SIZE_MAX stands for "unlimited", so adding to it must not wrap round to a small
// value.
size_t AddSaturating(size_t a, size_t b) {
  size_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? SIZE_MAX : sum;
}

// Gives each slot the sum of the overheads of the handlers to its left, without its own. With
// overheads 0, 29 and 9 from left to right, the slots get 0, 0 and 29. It must run again whenever
// a handler is set or the chain loses or swaps a slot.
void UpdateOverheads(zyl_channel* channel) {
  size_t sum = 0;
  for (zyl_channel_slot* slot = channel->first; slot != nullptr; slot = slot->adj_right) {
    slot->upstream_message_overhead = sum;
    if (slot->handler != nullptr) {
      sum += slot->handler->vtable->message_overhead(slot->handler);
    }
  }
}

void DestroySlot(zyl_channel_slot* slot) {
  // The handler goes first, while the slot it points to still exists. A slot may be destroyed
  // before it was given a handler.
  if (slot->handler != nullptr) {
    slot->handler->vtable->destroy(slot->handler);
  }
  zyl_mem_release(slot->alloc, slot);
}

// ---- channel tasks ----

void ChannelTaskRunner(zyl_task*, void* arg, zyl_task_status status);
void RunCrossThreadTasks(zyl_channel* channel, zyl_task_status status);

// Common path of the "now" and "future" calls, with run_at 0 meaning now. The task is the caller's
// memory and is linked in place, so it must stay valid until its function has been called, and
// must not be scheduled again before then.
void ScheduleChannelTask(zyl_channel* channel, zyl_channel_task* task, uint64_t run_at) {
  zyl_task_init(&task->wrapper_task, ChannelTaskRunner, channel, task->type_tag);
  // Kept in the wrapper so that RunCrossThreadTasks can later tell immediate tasks (0) from timed
  // ones.
  task->wrapper_task.timestamp = run_at;
  task->node.next = nullptr;
  task->node.prev = nullptr;
  if (zyl_channel_thread_is_callers_thread(channel)) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL, "id=%p: scheduling task with wrapper task id %p.", static_cast<void*>(channel),
                   static_cast<void*>(&task->wrapper_task));
    // Here the function is called before this call returns, so a caller must be ready for its own
    // task to run, as canceled, in the middle of scheduling it.
    if (channel->channel_state == ZYL_CHANNEL_SHUT_DOWN) {
      ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL, "id=%p: Running %s channel task immediately as canceled due to shut down channel",
                     static_cast<void*>(channel), task->type_tag);
      task->task_fn(task, task->arg, ZYL_TASK_STATUS_CANCELED);
      return;
    }
    // Linked before it is handed to the loop, because ChannelTaskRunner unlinks the node without
    // checking.
    zyl_linked_list_push_back(&channel->channel_thread_tasks, &task->node);
    if (run_at == 0) {
      zyl_event_loop_schedule_task_now(channel->loop, &task->wrapper_task);
    } else {
      zyl_event_loop_schedule_task_future(channel->loop, &task->wrapper_task, run_at);
    }
    return;
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL, "id=%p: scheduling task with wrapper task id %p from outside the event-loop thread.",
                 static_cast<void*>(channel), static_cast<void*>(&task->wrapper_task));
  zyl_mutex_lock(&channel->cross_thread_tasks.lock);
  if (channel->cross_thread_tasks.is_channel_shut_down) {
    // The lock is dropped before the callback, which may schedule another task and would otherwise
    // block on the same mutex. Note that the canceled callback runs on the calling thread, not on
    // the loop thread.
    zyl_mutex_unlock(&channel->cross_thread_tasks.lock);
    task->task_fn(task, task->arg, ZYL_TASK_STATUS_CANCELED);
    return;
  }
  // Just the task that finds the list empty schedules the hand-over. Those that follow are picked
  // up by the same pass, so three tasks queued before the loop gets there cost one scheduling
  // task.
  const bool was_empty = zyl_linked_list_empty(&channel->cross_thread_tasks.list);
  zyl_linked_list_push_back(&channel->cross_thread_tasks.list, &task->node);
  if (was_empty) {
    // The scheduling task keeps the channel alive until it has run.
    zyl_channel_acquire_hold(channel);
    zyl_event_loop_schedule_task_now(channel->loop, &channel->cross_thread_tasks.scheduling_task);
  }
  zyl_mutex_unlock(&channel->cross_thread_tasks.lock);
}

// Entry point for each channel task that the loop runs or cancels. It recovers the channel task
// from its embedded wrapper and turns a normal run into a canceled one if the channel has shut
// down in the meantime.
void ChannelTaskRunner(zyl_task* wrapper, void* arg, zyl_task_status status) {
  auto* channel = static_cast<zyl_channel*>(arg);
  auto* task = ZYL_CONTAINER_OF(wrapper, zyl_channel_task, wrapper_task);
  if (channel->channel_state == ZYL_CHANNEL_SHUT_DOWN) {
    status = ZYL_TASK_STATUS_CANCELED;
  }
  // Unlinked before the call, since the function may free the task or schedule it again.
  // ShutdownCompletionTask relies on this step for its loop to end.
  zyl_linked_list_remove(&task->node);
  task->task_fn(task, task->arg, status);
}

// Takes the tasks handed in from other threads; canceled ones run at once.
void RunCrossThreadTasks(zyl_channel* channel, zyl_task_status status) {
  zyl_linked_list taken;
  zyl_linked_list_init(&taken);
  zyl_mutex_lock(&channel->cross_thread_tasks.lock);
  // Swapping takes the whole list in one step, so the lock is held briefly and the callbacks below
  // run without it. Tasks added meanwhile land in the emptied list and cause a new hand-over.
  zyl_linked_list_swap_contents(&channel->cross_thread_tasks.list, &taken);
  zyl_mutex_unlock(&channel->cross_thread_tasks.lock);
  if (channel->channel_state == ZYL_CHANNEL_SHUT_DOWN) {
    status = ZYL_TASK_STATUS_CANCELED;
  }
  while (!zyl_linked_list_empty(&taken)) {
    auto* task = ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&taken), zyl_channel_task, node);
    // A task with timestamp 0 runs directly in this pass, without another trip through the loop.
    // One with timestamp 5,000,000 joins the loop's timed tasks, unless the pass is canceling, in
    // which case it runs at once as canceled.
    if (task->wrapper_task.timestamp == 0 || status == ZYL_TASK_STATUS_CANCELED) {
      task->task_fn(task, task->arg, status);
    } else {
      // From here on the task is like one scheduled on the loop thread: shutdown finds it in this
      // list and the runner unlinks it.
      zyl_linked_list_push_back(&channel->channel_thread_tasks, &task->node);
      zyl_event_loop_schedule_task_future(channel->loop, &task->wrapper_task, task->wrapper_task.timestamp);
    }
  }
}

void ScheduleCrossThreadTasks(zyl_task*, void* arg, zyl_task_status status) {
  auto* channel = static_cast<zyl_channel*>(arg);
  RunCrossThreadTasks(channel, status);
  // Drops the hold taken when this task was scheduled. It may be the last one and delete the
  // channel, so it has to come after all other use of the channel.
  zyl_channel_release_hold(channel);
}

// ---- shutdown ----

void MarkShutDown(zyl_channel* channel) {
  channel->channel_state = ZYL_CHANNEL_SHUT_DOWN;
  zyl_mutex_lock(&channel->cross_thread_tasks.lock);
  // Set under the lock that guards the list, so once this is done no other thread can add a task.
  // That makes the drain in ShutdownCompletionTask final.
  channel->cross_thread_tasks.is_channel_shut_down = true;
  zyl_mutex_unlock(&channel->cross_thread_tasks.lock);
}

// Runs after the channel is marked as shut down. That order matters: a canceled callback that
// schedules something new has it canceled on the spot instead of added to the list, so the loop
// below comes to an end.
void ShutdownCompletionTask(zyl_task*, void* arg, zyl_task_status) {
  auto* channel = static_cast<zyl_channel*>(arg);
  while (!zyl_linked_list_empty(&channel->channel_thread_tasks)) {
    // Looks at the front without removing it; canceling calls ChannelTaskRunner, which takes the
    // node out.
    auto* task = ZYL_CONTAINER_OF(zyl_linked_list_front(&channel->channel_thread_tasks), zyl_channel_task, node);
    ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL, "id=%p: during shutdown, canceling task %p", static_cast<void*>(channel),
                   static_cast<void*>(task));
    zyl_event_loop_cancel_task(channel->loop, &task->wrapper_task);  // the runner unlinks it
  }
  // The scheduling task may still wait in the loop's cross-thread queue, which
  // only the loop's own hand-over may touch: cancel its tasks here instead;
  // the scheduling task then finds nothing left.
  RunCrossThreadTasks(channel, ZYL_TASK_STATUS_CANCELED);
  // Must stay last. The callback may drop the owner's hold, and the channel may be gone when it
  // returns.
  channel->on_shutdown_completed(channel, channel->shutdown_notify_task.error_code, channel->shutdown_user_data);
}

// Reuses the notification task of the write-direction turn, which has started by the time the
// chain is fully shut down. Reporting from a task of its own means the callback does not run
// inside a handler's shutdown call.
void ScheduleCompletionNotification(zyl_channel* channel, int error_code) {
  if (channel->on_shutdown_completed == nullptr) {
    return;
  }
  channel->shutdown_notify_task.error_code = error_code;
  zyl_task_init(&channel->shutdown_notify_task.task, ShutdownCompletionTask, channel, "on_shutdown_completed");
  zyl_event_loop_schedule_task_now(channel->loop, &channel->shutdown_notify_task.task);
}

// Ignores its status, since the state check below also covers the canceled case.
void ShutdownTask(zyl_channel_task* task, void*, zyl_task_status) {
  auto* request = ZYL_CONTAINER_OF(task, ShutdownRequest, task);
  zyl_channel* channel = request->channel;
  // Accepts a channel that is still being set up as well as an active one; a channel already
  // shutting down or shut down is left alone.
  if (channel->channel_state != ZYL_CHANNEL_SETTING_UP && channel->channel_state != ZYL_CHANNEL_ACTIVE) {
    return;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL, "id=%p: beginning shutdown process", static_cast<void*>(channel));
  channel->channel_state = ZYL_CHANNEL_SHUTTING_DOWN;
  if (channel->first != nullptr) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL, "id=%p: shutting down slot %p (the first one) in the read direction",
                   static_cast<void*>(channel), static_cast<void*>(channel->first));
    // Starts the first handler and nothing more. Each handler reports through
    // zyl_channel_slot_on_handler_shutdown_complete, now or later, and that call moves on to the
    // next one.
    zyl_channel_slot_shutdown(channel->first, ZYL_CHANNEL_DIR_READ, request->error_code,
                              request->shutdown_immediately);
    return;
  }
  // No slots means no handler to wait for, so both directions count as finished at once.
  MarkShutDown(channel);
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL, "id=%p: shutdown completed", static_cast<void*>(channel));
  ScheduleCompletionNotification(channel, request->error_code);
}

void ShutdownWriteDirectionTask(zyl_task* task, void* arg, zyl_task_status) {
  auto* channel = static_cast<zyl_channel*>(arg);
  ShutdownNotification& n = channel->shutdown_notify_task;
  // Cleared before the handler is called: if the handlers finish synchronously, the completion
  // notice initialises and schedules this same task during that call, and clearing it afterwards
  // would wipe it out.
  task->fn = nullptr;
  task->arg = nullptr;
  zyl_channel_slot* slot = n.slot;
  slot->handler->vtable->shutdown(slot->handler, slot, ZYL_CHANNEL_DIR_WRITE, n.error_code, n.shutdown_immediately);
}

// ---- deletion and set-up ----

void DeleteChannel(zyl_channel* channel);

void DeletionTask(zyl_task*, void* arg, zyl_task_status) { DeleteChannel(static_cast<zyl_channel*>(arg)); }

// Must run on the loop thread, because removing the statistics handler asserts it.
// zyl_channel_release_hold sees to that.
void DeleteChannel(zyl_channel* channel) {
  if (channel->first == nullptr || channel->first->handler == nullptr) {
    channel->channel_state = ZYL_CHANNEL_SHUT_DOWN;  // never had a handler: nothing to shut down
  }
  zyl_channel_slot* slot = channel->first;
  while (slot != nullptr) {
    // Read before the slot is freed.
    zyl_channel_slot* next = slot->adj_right;
    DestroySlot(slot);
    slot = next;
  }
  channel->first = nullptr;
  zyl_array_list_clean_up(&channel->statistic_list);
  // Cancels the pending statistics task, which lies inside the channel's memory, before that
  // memory is released. The canceled task returns before it touches the list cleaned up above.
  zyl_channel_set_statistics_handler(channel, nullptr);
  zyl_mutex_clean_up(&channel->cross_thread_tasks.lock);
  zyl_mem_release(channel->alloc, channel);
}

// Carries the set-up callback to the loop thread; SetupTask frees it.
struct SetupArgs {
  zyl_allocator* alloc;
  zyl_channel* channel;
  zyl_channel_on_setup_completed_fn* on_setup_completed;
  void* user_data;
  zyl_task task;
};

// The loop owns the pool and calls this when the entry is removed; channels do not free it.
void OnPoolRemoved(zyl_event_loop_local_object* object) {
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL,
                 "static: message pool %p has been purged from the event-loop: likely because of shutdown",
                 object->object);
  auto* pool = static_cast<zyl_message_pool*>(object->object);
  // Saved first, because it is still needed after the pool that holds it has been cleaned up and
  // released.
  zyl_allocator* alloc = pool->alloc;
  zyl_message_pool_clean_up(pool);
  zyl_mem_release(alloc, pool);
  zyl_mem_release(alloc, object);
}

// The loop's shared pool, made and stored on first use.
zyl_message_pool* LoopMessagePool(zyl_channel* channel) {
  zyl_event_loop_local_object found;
  // The address of the key is what identifies the entry, not the value stored in it, so each
  // channel on this loop finds the same pool.
  if (zyl_event_loop_fetch_local_object(channel->loop, &s_message_pool_key, &found) == ZYL_OP_SUCCESS) {
    ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL, "id=%p: message pool %p found in event-loop local storage: using it.",
                   static_cast<void*>(channel), found.object);
    return static_cast<zyl_message_pool*>(found.object);
  }
  // The pool stays with the loop after this channel is gone, so the allocator of the first channel
  // has to outlive the event loop.
  zyl_allocator* alloc = channel->alloc;
  auto* object =
      static_cast<zyl_event_loop_local_object*>(zyl_mem_calloc(alloc, 1, sizeof(zyl_event_loop_local_object)));
  auto* pool = static_cast<zyl_message_pool*>(zyl_mem_calloc(alloc, 1, sizeof(zyl_message_pool)));
  if (object == nullptr || pool == nullptr) {
    zyl_mem_release(alloc, object);
    zyl_mem_release(alloc, pool);
    return nullptr;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL,
                 "id=%p: no message pool is currently stored in the event-loop local storage, adding %p with max "
                 "message size %zu, message count 4, with 4 small blocks of 128 bytes.",
                 static_cast<void*>(channel), static_cast<void*>(pool), g_zyl_channel_max_fragment_size);
  // The size is read once, when the loop's pool is made. Changing g_zyl_channel_max_fragment_size
  // later does not affect a pool that already exists.
  zyl_message_pool_creation_args args = {g_zyl_channel_max_fragment_size, 4, 128, 4};
  if (zyl_message_pool_init(pool, alloc, &args) != ZYL_OP_SUCCESS) {
    zyl_mem_release(alloc, object);
    zyl_mem_release(alloc, pool);
    return nullptr;
  }
  object->key = &s_message_pool_key;
  object->object = pool;
  object->on_object_removed = OnPoolRemoved;
  // Until this succeeds the pool still belongs to this function, so a failure has to undo the
  // initialisation as well as both allocations.
  if (zyl_event_loop_put_local_object(channel->loop, object) != ZYL_OP_SUCCESS) {
    zyl_message_pool_clean_up(pool);
    zyl_mem_release(alloc, object);
    zyl_mem_release(alloc, pool);
    return nullptr;
  }
  return pool;
}

// Runs on the loop thread, where the loop's local storage is used. If the task is canceled or no
// pool can be had, the state remains "setting up" and the callback gets an error; the owner's hold
// is still in place and must be released with zyl_channel_destroy.
void SetupTask(zyl_task*, void* arg, zyl_task_status status) {
  auto* setup = static_cast<SetupArgs*>(arg);
  zyl_channel* channel = setup->channel;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL, "id=%p: setup complete, notifying caller.", static_cast<void*>(channel));
  zyl_message_pool* pool = status == ZYL_TASK_STATUS_RUN_READY ? LoopMessagePool(channel) : nullptr;
  if (pool != nullptr) {
    channel->msg_pool = pool;
    // Set before the callback, which therefore sees an active channel with a usable pool and can
    // add slots.
    channel->channel_state = ZYL_CHANNEL_ACTIVE;
    setup->on_setup_completed(channel, ZYL_OP_SUCCESS, setup->user_data);
  } else {
    setup->on_setup_completed(channel, ZYL_OP_ERR, setup->user_data);
  }
  // The set-up hold lasts until after the callback, so the callback may destroy the channel. This
  // release may then be the one that deletes it.
  zyl_channel_release_hold(channel);
  // Uses the allocator saved in setup, since the channel may no longer exist.
  zyl_mem_release(setup->alloc, setup);
}

// ---- read windows and statistics ----

void WindowUpdateTask(zyl_channel_task* task, void* arg, zyl_task_status status) {
  auto* channel = static_cast<zyl_channel*>(arg);
  (void)task;
  // A task that does not run still has to clear the flag; otherwise later increments would wait
  // for an update that is not coming.
  if (status != ZYL_TASK_STATUS_RUN_READY ||
      (channel->channel_state != ZYL_CHANNEL_SETTING_UP && channel->channel_state != ZYL_CHANNEL_ACTIVE)) {
    channel->window_update_in_progress = false;
    return;
  }
  zyl_channel_slot* slot = channel->first;
  // Finds the rightmost slot. Credit starts there, with the last reader, and is passed on to the
  // left.
  while (slot != nullptr && slot->adj_right != nullptr) {
    slot = slot->adj_right;
  }
  while (slot != nullptr && slot->adj_left != nullptr) {
    zyl_channel_slot* left = slot->adj_left;
    // Without a handler on the left there is nobody to tell, so the batch is kept for a later
    // pass.
    if (left->handler != nullptr) {
      slot->window_size = AddSaturating(slot->window_size, slot->current_window_update_batch_size);
      const size_t batch = slot->current_window_update_batch_size;
      // Emptied before the handler is called, so an increment made during that call is counted in
      // a new batch and not lost. A handler that raises the window of its own slot adds to the
      // batch the next turn of this loop reads.
      slot->current_window_update_batch_size = 0;
      if (left->handler->vtable->increment_read_window(left->handler, left, batch) != ZYL_OP_SUCCESS) {
        ZYL_LOGF_ERROR(ZYL_LS_IO_CHANNEL, "channel %p: channel update task failed with status %d",
                       static_cast<void*>(channel), zyl_last_error());
        // Cleared on the error path too, before shutdown is requested with the handler's error.
        channel->window_update_in_progress = false;
        zyl_channel_shutdown(channel, zyl_last_error());
        return;
      }
    }
    slot = left;
  }
  channel->window_update_in_progress = false;
}

void ResetStatistics(zyl_channel* channel) {
  for (zyl_channel_slot* slot = channel->first; slot != nullptr; slot = slot->adj_right) {
    if (slot->handler != nullptr && slot->handler->vtable->reset_statistics != nullptr) {
      slot->handler->vtable->reset_statistics(slot->handler);
    }
  }
}

// Takes one sample from the handlers, reports it and schedules itself again. It stops for good
// when the handler is gone or shutdown has begun, because it then returns without rescheduling.
void GatherStatisticsTask(zyl_task*, void* arg, zyl_task_status status) {
  auto* channel = static_cast<zyl_channel*>(arg);
  if (status != ZYL_TASK_STATUS_RUN_READY || channel->statistics_handler == nullptr ||
      channel->channel_state == ZYL_CHANNEL_SHUTTING_DOWN || channel->channel_state == ZYL_CHANNEL_SHUT_DOWN) {
    return;
  }
  uint64_t now = 0;
  if (zyl_channel_current_clock_time(channel, &now) != ZYL_OP_SUCCESS) {
    return;
  }
  const uint64_t now_ms = now / 1000000;
  // The list is reused for each sample; without clearing it, the old entries would be reported
  // again.
  zyl_array_list_clear(&channel->statistic_list);
  for (zyl_channel_slot* slot = channel->first; slot != nullptr; slot = slot->adj_right) {
    if (slot->handler != nullptr && slot->handler->vtable->gather_statistics != nullptr) {
      slot->handler->vtable->gather_statistics(slot->handler, &channel->statistic_list);
    }
  }
  zyl_crt_statistics_sample_interval interval = {channel->statistics_interval_start_time_ms, now_ms};
  zyl_crt_statistics_handler_process_statistics(channel->statistics_handler, &interval, &channel->statistic_list,
                                                channel);
  if (!zyl_channel_thread_is_callers_thread(channel)) {
    zyl_fatal_assert("zyl_channel_thread_is_callers_thread(channel)", __FILE__, __LINE__);
  }
  // Resetting after the report makes each sample cover just its own interval and not the time
  // since the channel began.
  ResetStatistics(channel);
  const uint64_t interval_ns =
      MsToNs(zyl_crt_statistics_handler_get_report_interval_ms(channel->statistics_handler));
  // now + interval_ns could wrap to a time in the past and make the task run at once, so the sum
  // is capped at UINT64_MAX.
  const uint64_t next = now > UINT64_MAX - interval_ns ? UINT64_MAX : now + interval_ns;
  zyl_event_loop_schedule_task_future(channel->loop, &channel->statistics_task, next);
  channel->statistics_interval_start_time_ms = now_ms;
}

}  // namespace

// Returns before the channel is usable: the result of set-up arrives in on_setup_completed on the
// loop thread, possibly before this function has returned. If it returns null, the callback is not
// called and everything taken so far has been released.
struct zyl_channel* zyl_channel_new(struct zyl_allocator* alloc, const struct zyl_channel_options* options) {
  // Zero-filled memory matters here: a null shutdown task function means that no shutdown has been
  // requested, and null slots, pool and statistics handler mean "none yet".
  auto* channel = static_cast<zyl_channel*>(zyl_mem_calloc(alloc, 1, sizeof(zyl_channel)));
  if (channel == nullptr) {
    return nullptr;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL, "id=%p: Beginning creation and setup of new channel.",
                 static_cast<void*>(channel));
  channel->alloc = alloc;
  channel->loop = options->event_loop;
  channel->on_shutdown_completed = options->on_shutdown_completed;
  channel->shutdown_user_data = options->shutdown_user_data;
  if (zyl_array_list_init_dynamic(&channel->statistic_list, alloc, kStatisticsListSize, sizeof(void*)) !=
      ZYL_OP_SUCCESS) {
    zyl_mem_release(alloc, channel);
    return nullptr;
  }
  if (zyl_mutex_init(&channel->cross_thread_tasks.lock) != ZYL_OP_SUCCESS) {
    zyl_array_list_clean_up(&channel->statistic_list);
    zyl_mem_release(alloc, channel);
    return nullptr;
  }
  // One hold for the owner, one for the set-up task.
  zyl_atomic_init_int(&channel->refcount, 2);
  auto* setup = static_cast<SetupArgs*>(zyl_mem_calloc(alloc, 1, sizeof(SetupArgs)));
  if (setup == nullptr) {
    zyl_mutex_clean_up(&channel->cross_thread_tasks.lock);
    zyl_array_list_clean_up(&channel->statistic_list);
    zyl_mem_release(alloc, channel);
    return nullptr;
  }
  setup->alloc = alloc;
  setup->channel = channel;
  setup->on_setup_completed = options->on_setup_completed;
  setup->user_data = options->setup_user_data;
  channel->channel_state = ZYL_CHANNEL_SETTING_UP;
  zyl_linked_list_init(&channel->channel_thread_tasks);
  zyl_linked_list_init(&channel->cross_thread_tasks.list);
  if (options->enable_read_back_pressure) {
    channel->read_back_pressure_enabled = true;
    // Two full fragments, 32,768 bytes with the default size. The value is fixed per channel at
    // creation.
    channel->window_update_batch_emit_threshold = 2 * g_zyl_channel_max_fragment_size;
  }
  zyl_task_init(&channel->cross_thread_tasks.scheduling_task, ScheduleCrossThreadTasks, channel,
                "schedule_cross_thread_tasks");
  zyl_task_init(&setup->task, SetupTask, setup, "on_channel_setup_complete");
  zyl_event_loop_schedule_task_now(channel->loop, &setup->task);
  return channel;
}

// Gives up the owner's hold and nothing else. It does not shut the channel down, and memory is
// freed when the remaining holds are gone.
void zyl_channel_destroy(struct zyl_channel* channel) {
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL, "id=%p: destroying channel.", static_cast<void*>(channel));
  zyl_channel_release_hold(channel);
}

void zyl_channel_acquire_hold(struct zyl_channel* channel) { zyl_atomic_fetch_add(&channel->refcount, 1); }

void zyl_channel_release_hold(struct zyl_channel* channel) {
  // The subtraction returns the count before it, so 1 means that this was the last hold.
  if (zyl_atomic_fetch_sub(&channel->refcount, 1) != 1) {
    return;
  }
  if (zyl_channel_thread_is_callers_thread(channel)) {
    DeleteChannel(channel);
  } else {
    // The task is part of the channel itself, so this step needs no allocation. No holds are left,
    // so no one else may use the channel from here on.
    zyl_task_init(&channel->deletion_task, DeletionTask, channel, "final_channel_deletion");
    zyl_event_loop_schedule_task_now(channel->loop, &channel->deletion_task);
  }
}

// Can be called from any thread and more than once. The first call fixes the error code; later
// ones return success and their code is dropped.
int zyl_channel_shutdown(struct zyl_channel* channel, int error_code) {
  zyl_mutex_lock(&channel->cross_thread_tasks.lock);
  if (channel->cross_thread_tasks.shutdown_task.task.task_fn != nullptr) {
    ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL, "id=%p: Channel shutdown is already pending, not scheduling another.",
                   static_cast<void*>(channel));
    zyl_mutex_unlock(&channel->cross_thread_tasks.lock);
    return ZYL_OP_SUCCESS;
  }
  ShutdownRequest& request = channel->cross_thread_tasks.shutdown_task;
  zyl_channel_task_init(&request.task, ShutdownTask, nullptr, "channel_shutdown");
  request.channel = channel;
  request.error_code = error_code;
  request.shutdown_immediately = false;
  // Released before scheduling, because ScheduleChannelTask takes the same lock when called from
  // outside the loop thread.
  zyl_mutex_unlock(&channel->cross_thread_tasks.lock);
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL, "id=%p: channel shutdown task is scheduled", static_cast<void*>(channel));
  ScheduleChannelTask(channel, &request.task, 0);
  return ZYL_OP_SUCCESS;
}

struct zyl_event_loop* zyl_channel_get_event_loop(struct zyl_channel* channel) { return channel->loop; }
struct zyl_channel_slot* zyl_channel_get_first_slot(struct zyl_channel* channel) { return channel->first; }
int zyl_channel_get_state(struct zyl_channel* channel) { return channel->channel_state; }
int zyl_channel_current_clock_time(struct zyl_channel* channel, uint64_t* time_nanos) {
  return zyl_event_loop_current_clock_time(channel->loop, time_nanos);
}
bool zyl_channel_thread_is_callers_thread(struct zyl_channel* channel) {
  return zyl_event_loop_thread_is_callers_thread(channel->loop);
}
int zyl_channel_fetch_local_object(struct zyl_channel* channel, const void* key,
                                   struct zyl_event_loop_local_object* obj) {
  return zyl_event_loop_fetch_local_object(channel->loop, const_cast<void*>(key), obj);
}
int zyl_channel_put_local_object(struct zyl_channel* channel, struct zyl_event_loop_local_object* obj) {
  return zyl_event_loop_put_local_object(channel->loop, obj);
}
int zyl_channel_remove_local_object(struct zyl_channel* channel, const void* key,
                                    struct zyl_event_loop_local_object* removed_obj) {
  return zyl_event_loop_remove_local_object(channel->loop, const_cast<void*>(key), removed_obj);
}

struct zyl_io_message* zyl_channel_acquire_message_from_pool(struct zyl_channel* channel,
                                                             enum zyl_io_message_type message_type, size_t size_hint) {
  // The pool is set by SetupTask, so messages can be had once set-up has succeeded. Null is passed
  // on to the caller when the pool has no message to give.
  zyl_io_message* message = zyl_message_pool_acquire(channel->msg_pool, message_type, size_hint);
  if (message != nullptr) {
    message->owning_channel = channel;
    ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL, "id=%p: acquired message %p of capacity %zu from pool %p. Requested size was %zu",
                   static_cast<void*>(channel), static_cast<void*>(message), message->message_data.capacity,
                   static_cast<void*>(channel->msg_pool), size_hint);
  }
  return message;
}

// ---- slots ----

struct zyl_channel_slot* zyl_channel_slot_new(struct zyl_channel* channel) {
  auto* slot = static_cast<zyl_channel_slot*>(zyl_mem_calloc(channel->alloc, 1, sizeof(zyl_channel_slot)));
  if (slot == nullptr) {
    return nullptr;
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL, "id=%p: creating new slot %p.", static_cast<void*>(channel),
                 static_cast<void*>(slot));
  slot->alloc = channel->alloc;
  slot->channel = channel;
  // The first slot made is linked in by this step. Each later one has to be inserted by the
  // caller, or it is not part of the chain and is not freed with the channel.
  if (channel->first == nullptr) {
    channel->first = slot;
  }
  return slot;
}

int zyl_channel_slot_insert_right(struct zyl_channel_slot* slot, struct zyl_channel_slot* to_add) {
  // The new slot takes over the old right neighbour before slot->adj_right is overwritten.
  // Overheads are not recomputed here; that happens when the slot is given its handler.
  to_add->adj_right = slot->adj_right;
  if (slot->adj_right != nullptr) {
    slot->adj_right->adj_left = to_add;
  }
  slot->adj_right = to_add;
  to_add->adj_left = slot;
  return ZYL_OP_SUCCESS;
}

int zyl_channel_slot_insert_left(struct zyl_channel_slot* slot, struct zyl_channel_slot* to_add) {
  to_add->adj_left = slot->adj_left;
  if (slot->adj_left != nullptr) {
    slot->adj_left->adj_right = to_add;
  }
  slot->adj_left = to_add;
  to_add->adj_right = slot;
  // Inserting before the head moves the head, otherwise the new slot would be skipped by each walk
  // from the left.
  if (slot == slot->channel->first) {
    slot->channel->first = to_add;
  }
  return ZYL_OP_SUCCESS;
}

int zyl_channel_slot_insert_end(struct zyl_channel* channel, struct zyl_channel_slot* to_add) {
  // The first slot is placed by zyl_channel_slot_new. Inserting it again would link it to itself
  // and make the walks endless, so this is refused.
  if (channel->first == nullptr || channel->first == to_add) {
    return ZYL_OP_ERR;
  }
  zyl_channel_slot* last = channel->first;
  while (last->adj_right != nullptr) {
    last = last->adj_right;
  }
  return zyl_channel_slot_insert_right(last, to_add);
}

int zyl_channel_slot_remove(struct zyl_channel_slot* slot) {
  zyl_channel* channel = slot->channel;
  // If the head is removed, its right neighbour becomes the head. The check further down then
  // holds just for a slot that was alone, which leaves the chain empty.
  if (slot->adj_right != nullptr) {
    slot->adj_right->adj_left = slot->adj_left;
    if (slot == channel->first) {
      channel->first = slot->adj_right;
    }
  }
  if (slot->adj_left != nullptr) {
    slot->adj_left->adj_right = slot->adj_right;
  }
  if (slot == channel->first) {
    channel->first = nullptr;
  }
  // Done before the slot is freed but after it is unlinked, so its handler no longer counts for
  // the slots to its right.
  UpdateOverheads(channel);
  DestroySlot(slot);
  return ZYL_OP_SUCCESS;
}

// Puts new_slot in the same place and destroys the old slot with its handler, so neither may be
// used afterwards. The read window is not carried over: new_slot keeps its own.
int zyl_channel_slot_replace(struct zyl_channel_slot* remove, struct zyl_channel_slot* new_slot) {
  zyl_channel* channel = remove->channel;
  new_slot->adj_left = remove->adj_left;
  if (remove->adj_left != nullptr) {
    remove->adj_left->adj_right = new_slot;
  }
  new_slot->adj_right = remove->adj_right;
  if (remove->adj_right != nullptr) {
    remove->adj_right->adj_left = new_slot;
  }
  if (remove == channel->first) {
    channel->first = new_slot;
  }
  UpdateOverheads(channel);
  DestroySlot(remove);
  return ZYL_OP_SUCCESS;
}

int zyl_channel_slot_set_handler(struct zyl_channel_slot* slot, struct zyl_channel_handler* handler) {
  slot->handler = handler;
  handler->slot = slot;
  // The handler's overhead changes what every slot to its right may put into a message, so the
  // sums are refreshed before the window is opened.
  UpdateOverheads(slot->channel);
  return zyl_channel_slot_increment_read_window(slot, handler->vtable->initial_window_size(handler));
}

// Adds to the slot's batch; the window itself grows later, in WindowUpdateTask. With a threshold
// of 32,768, a slot with a window of 40,000 just collects, while one at 30,000 triggers the task,
// which also passes on the batches of the other slots. Without back-pressure, or once shutdown has
// begun, this does nothing and succeeds.
int zyl_channel_slot_increment_read_window(struct zyl_channel_slot* slot, size_t window) {
  zyl_channel* channel = slot->channel;
  if (!channel->read_back_pressure_enabled ||
      (channel->channel_state != ZYL_CHANNEL_SETTING_UP && channel->channel_state != ZYL_CHANNEL_ACTIVE)) {
    return ZYL_OP_SUCCESS;
  }
  slot->current_window_update_batch_size = AddSaturating(slot->current_window_update_batch_size, window);
  if (!channel->window_update_in_progress && slot->window_size <= channel->window_update_batch_emit_threshold) {
    channel->window_update_in_progress = true;
    zyl_channel_task_init(&channel->window_update_task, WindowUpdateTask, channel, "window update task");
    zyl_channel_schedule_task_now(channel, &channel->window_update_task);
  }
  return ZYL_OP_SUCCESS;
}

// How many bytes this slot may send right at the moment. It is SIZE_MAX without back-pressure, and
// 0 at the right end of the chain, where there is no one to send to.
size_t zyl_channel_slot_downstream_read_window(struct zyl_channel_slot* slot) {
  if (!slot->channel->read_back_pressure_enabled) {
    return SIZE_MAX;
  }
  return slot->adj_right != nullptr ? slot->adj_right->window_size : 0;
}

size_t zyl_channel_slot_upstream_message_overhead(struct zyl_channel_slot* slot) {
  return slot->upstream_message_overhead;
}

// On an error raised here the message still belongs to the caller, who has to release it. Once a
// neighbour is found and the window allows it, the result is that of the neighbour's handler.
int zyl_channel_slot_send_message(struct zyl_channel_slot* slot, struct zyl_io_message* message,
                                  enum zyl_channel_direction dir) {
  zyl_channel* channel = slot->channel;
  // A message with no neighbouring handler to take it is refused and stays
  // with the sender, rather than being handed to a missing handler.
  if (dir == ZYL_CHANNEL_DIR_READ) {
    zyl_channel_slot* right = slot->adj_right;
    if (right == nullptr || right->handler == nullptr) {
      return zyl_raise_error(ZYL_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT);
    }
    // The receiving slot's window is what counts. With 100 bytes open, a message of 40 leaves 60,
    // and one of 61 after that is refused.
    if (channel->read_back_pressure_enabled && right->window_size < message->message_data.len) {
      ZYL_LOGF_ERROR(ZYL_LS_IO_CHANNEL,
                     "id=%p: sending message of size %zu, from slot %p to slot %p with handler %p, but this would "
                     "exceed the channel's read window, this is always a programming error.",
                     static_cast<void*>(channel), message->message_data.len, static_cast<void*>(slot),
                     static_cast<void*>(right), static_cast<void*>(right->handler));
      return zyl_raise_error(ZYL_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW);
    }
    ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL, "id=%p: sending read message of size %zu, from slot %p to slot %p with handler %p.",
                   static_cast<void*>(channel), message->message_data.len, static_cast<void*>(slot),
                   static_cast<void*>(right), static_cast<void*>(right->handler));
    if (channel->read_back_pressure_enabled) {
      // Charged before the handler is called, so a nested send or window query during the call
      // already sees the smaller window.
      right->window_size -= message->message_data.len;
    }
    return right->handler->vtable->process_read_message(right->handler, right, message);
  }
  zyl_channel_slot* left = slot->adj_left;
  if (left == nullptr || left->handler == nullptr) {
    return zyl_raise_error(ZYL_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT);
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL, "id=%p: sending write message of size %zu, from slot %p to slot %p with handler %p.",
                 static_cast<void*>(channel), message->message_data.len, static_cast<void*>(slot),
                 static_cast<void*>(left), static_cast<void*>(left->handler));
  return left->handler->vtable->process_write_message(left->handler, left, message);
}

// Needs a slot with a handler; the handler is called without a check.
int zyl_channel_slot_shutdown(struct zyl_channel_slot* slot, enum zyl_channel_direction dir, int err_code,
                              bool free_scarce_resources_immediately) {
  ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL, "id=%p: shutting down slot %p, with handler %p in %s direction with error code %d",
                 static_cast<void*>(slot->channel), static_cast<void*>(slot), static_cast<void*>(slot->handler),
                 DirName(dir), err_code);
  return slot->handler->vtable->shutdown(slot->handler, slot, dir, err_code, free_scarce_resources_immediately);
}

// Moves shutdown on by one handler. With slots A, B and C the order is A, B, C for reading, then
// C, B, A for writing, and the report from A in the write direction ends it. A handler must report
// each direction once, when it has finished, or the sequence stops there.
int zyl_channel_slot_on_handler_shutdown_complete(struct zyl_channel_slot* slot, enum zyl_channel_direction dir,
                                                  int err_code, bool free_scarce_resources_immediately) {
  zyl_channel* channel = slot->channel;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL, "id=%p: handler %p shutdown in %s dir completed.", static_cast<void*>(channel),
                 static_cast<void*>(slot->handler), DirName(dir));
  // A late report after the end is ignored, so that completion is not announced twice.
  if (channel->channel_state == ZYL_CHANNEL_SHUT_DOWN) {
    return ZYL_OP_SUCCESS;
  }
  if (dir == ZYL_CHANNEL_DIR_READ) {
    if (slot->adj_right != nullptr && slot->adj_right->handler != nullptr) {
      zyl_channel_slot* right = slot->adj_right;
      return right->handler->vtable->shutdown(right->handler, right, dir, err_code,
                                              free_scarce_resources_immediately);
    }
    // The rightmost handler: turn around from a fresh stack.
    ShutdownNotification& n = channel->shutdown_notify_task;
    n.slot = slot;
    n.shutdown_immediately = free_scarce_resources_immediately;
    n.error_code = err_code;
    zyl_task_init(&n.task, ShutdownWriteDirectionTask, channel, "channel_shutdown_write_direction");
    zyl_event_loop_schedule_task_now(channel->loop, &n.task);
    return ZYL_OP_SUCCESS;
  }
  if (slot->adj_left != nullptr && slot->adj_left->handler != nullptr) {
    zyl_channel_slot* left = slot->adj_left;
    return left->handler->vtable->shutdown(left->handler, left, dir, err_code, free_scarce_resources_immediately);
  }
  // The leftmost slot has finished writing, so the whole chain is done. Marking comes before the
  // notice, because the notice cancels tasks and relies on the mark.
  if (slot == channel->first) {
    MarkShutDown(channel);
    ScheduleCompletionNotification(channel, err_code);
  }
  return ZYL_OP_SUCCESS;
}

struct zyl_io_message* zyl_channel_slot_acquire_max_message_for_write(struct zyl_channel_slot* slot) {
  const size_t overhead = zyl_channel_slot_upstream_message_overhead(slot);
  // The check also keeps the subtraction below from wrapping. With 16,384 as the maximum and 29
  // bytes of overhead, the caller is given a message for 16,355 bytes, and the handlers to the
  // left can add their 29 without exceeding a fragment.
  if (overhead >= g_zyl_channel_max_fragment_size) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_CHANNEL, "id=%p: Upstream overhead exceeds channel's max message size.",
                   static_cast<void*>(slot->channel));
    zyl_raise_error(ZYL_ERROR_INVALID_STATE);
    return nullptr;
  }
  return zyl_channel_acquire_message_from_pool(slot->channel, ZYL_IO_MESSAGE_APPLICATION_DATA,
                                               g_zyl_channel_max_fragment_size - overhead);
}

// ---- handler calls ----

int zyl_channel_handler_process_read_message(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                                             struct zyl_io_message* message) {
  return handler->vtable->process_read_message(handler, slot, message);
}
int zyl_channel_handler_process_write_message(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                                              struct zyl_io_message* message) {
  return handler->vtable->process_write_message(handler, slot, message);
}
int zyl_channel_handler_increment_read_window(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                                              size_t size) {
  return handler->vtable->increment_read_window(handler, slot, size);
}
int zyl_channel_handler_shutdown(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                                 enum zyl_channel_direction dir, int error_code,
                                 bool free_scarce_resources_immediately) {
  return handler->vtable->shutdown(handler, slot, dir, error_code, free_scarce_resources_immediately);
}
size_t zyl_channel_handler_initial_window_size(struct zyl_channel_handler* handler) {
  return handler->vtable->initial_window_size(handler);
}
void zyl_channel_handler_destroy(struct zyl_channel_handler* handler) { handler->vtable->destroy(handler); }

// ---- tasks and statistics ----

void zyl_channel_task_init(struct zyl_channel_task* channel_task, zyl_channel_task_fn* task_fn, void* arg,
                           const char* type_tag) {
  // Clears the wrapper and the list links too, so it must not be used on a task that is still
  // scheduled.
  memset(channel_task, 0, sizeof(*channel_task));
  channel_task->task_fn = task_fn;
  channel_task->arg = arg;
  channel_task->type_tag = type_tag;
}

void zyl_channel_schedule_task_now(struct zyl_channel* channel, struct zyl_channel_task* task) {
  ScheduleChannelTask(channel, task, 0);
}

// run_at_nanos is a point on the channel's clock, not a delay: add the delay to
// zyl_channel_current_clock_time. A value of 0 is treated as "now".
void zyl_channel_schedule_task_future(struct zyl_channel* channel, struct zyl_channel_task* task,
                                      uint64_t run_at_nanos) {
  ScheduleChannelTask(channel, task, run_at_nanos);
}

// Takes ownership of the handler on success, and destroys the one it replaces. Null just removes
// the current one.
int zyl_channel_set_statistics_handler(struct zyl_channel* channel, struct zyl_crt_statistics_handler* handler) {
  if (!zyl_channel_thread_is_callers_thread(channel)) {
    zyl_fatal_assert("zyl_channel_thread_is_callers_thread(channel)", __FILE__, __LINE__);
  }
  if (channel->statistics_handler != nullptr) {
    zyl_crt_statistics_handler_destroy(channel->statistics_handler);
    // The old task must be out of the loop before the same task struct is initialised again below.
    // The canceled run returns at its status check, without using the handler that has just been
    // destroyed.
    zyl_event_loop_cancel_task(channel->loop, &channel->statistics_task);
    channel->statistics_handler = nullptr;
  }
  if (handler == nullptr) {
    return ZYL_OP_SUCCESS;
  }
  zyl_task_init(&channel->statistics_task, GatherStatisticsTask, channel, "gather_statistics");
  uint64_t now = 0;
  // On failure the new handler has not been stored, so it stays with the caller; the previous one
  // is already gone.
  if (zyl_channel_current_clock_time(channel, &now) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  const uint64_t interval_ns = MsToNs(zyl_crt_statistics_handler_get_report_interval_ms(handler));
  const uint64_t report_time = now > UINT64_MAX - interval_ns ? UINT64_MAX : now + interval_ns;
  channel->statistics_interval_start_time_ms = now / 1000000;
  // Drops what the handlers counted before now, so the first sample matches the interval that
  // starts here.
  ResetStatistics(channel);
  zyl_event_loop_schedule_task_future(channel->loop, &channel->statistics_task, report_time);
  channel->statistics_handler = handler;
  return ZYL_OP_SUCCESS;
}
