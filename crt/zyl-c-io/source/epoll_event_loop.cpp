// The Linux event loop: one thread in epoll_wait, edge-triggered
// subscriptions, and an eventfd that wakes the loop for tasks handed in by
// other threads.
#include <errno.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "zyl/common/linked_list.h"
#include "zyl/common/mutex.h"
#include "zyl/common/task_scheduler.h"
#include "zyl/io/event_loop.h"

namespace {

// Caps one batch, not the number of subscriptions. If 130 descriptors are ready, epoll_wait hands
// over 100 and keeps the other 30 for the next tick.
const int kMaxEvents = 100;
// Longest idle wait, 100 seconds. It can be this long because a task from another thread ends the
// wait early through the eventfd.
const int kDefaultTimeoutMs = 100000;

// Loop state behind impl_data. The scheduler and the two bool flags have no lock and belong to the
// loop thread while it runs; other threads hand tasks over through task_pre_queue under its mutex.
struct EpollLoop {
  zyl_task_scheduler scheduler;
  zyl_thread thread_created_on;
  zyl_thread_options thread_options;
  // Holds the id of the thread that destroys the loop, so that running_thread_id has something to
  // point to after the loop thread has ended.
  zyl_thread_id_t thread_joined_to;
  zyl_thread_id_t main_loop_thread_id;  // written by the loop thread itself before it publishes
  // Points to one of the two id fields above, or is null while no thread owns the loop.
  zyl_atomic_var running_thread_id;
  zyl_io_handle read_task_handle;
  zyl_io_handle write_task_handle;
  zyl_mutex task_pre_queue_mutex;
  zyl_linked_list task_pre_queue;
  zyl_task stop_task;
  // Null when no stop is pending, otherwise the address of stop_task. It guards that single task
  // object against being queued twice.
  zyl_atomic_var stop_task_ptr;
  int epoll_fd;
  // Set by the eventfd handler and consumed later in the same tick by ProcessTaskPreQueue. Both
  // run on the loop thread, so it needs no lock.
  bool should_process_task_pre_queue;
  bool should_continue;
};

// One per subscribed handle, reached from the epoll event's data pointer and from
// handle->additional_data. The cleanup task is embedded, so unsubscribing needs no allocation.
struct Subscription {
  zyl_allocator* alloc;
  zyl_io_handle* handle;
  zyl_event_loop_on_event_fn* on_event;
  void* user_data;
  zyl_task cleanup_task;
  bool is_subscribed;
};

EpollLoop* Impl(zyl_event_loop* loop) { return static_cast<EpollLoop*>(loop->impl_data); }

// Before the loop starts and after it ends the pointer is null, so the answer is false for each
// caller and tasks go to the pre-queue.
bool IsOnCallersThread(zyl_event_loop* loop) {
  auto* id = static_cast<zyl_thread_id_t*>(zyl_atomic_load_ptr(&Impl(loop)->running_thread_id));
  return id != nullptr && zyl_thread_thread_id_equal(*id, zyl_thread_current_thread_id());
}

// Takes a run time of 0 as "as soon as possible". On the loop thread the task goes straight into
// the scheduler; from elsewhere it waits in the pre-queue until the loop picks it up.
void ScheduleTaskCommon(zyl_event_loop* loop, zyl_task* task, uint64_t run_at_nanos) {
  EpollLoop* impl = Impl(loop);
  if (IsOnCallersThread(loop)) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: scheduling task %p in-thread for timestamp %llu",
                   static_cast<void*>(loop), static_cast<void*>(task), static_cast<unsigned long long>(run_at_nanos));
    if (run_at_nanos == 0) {
      zyl_task_scheduler_schedule_now(&impl->scheduler, task);
    } else {
      zyl_task_scheduler_schedule_future(&impl->scheduler, task, run_at_nanos);
    }
    return;
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: Scheduling task %p cross-thread for timestamp %llu",
                 static_cast<void*>(loop), static_cast<void*>(task), static_cast<unsigned long long>(run_at_nanos));
  // The time travels inside the task. It must be set before the push, because the loop thread may
  // take the task as soon as the mutex is free.
  task->timestamp = run_at_nanos;
  zyl_mutex_lock(&impl->task_pre_queue_mutex);
  const bool was_empty = zyl_linked_list_empty(&impl->task_pre_queue);
  zyl_linked_list_push_back(&impl->task_pre_queue, &task->node);
  // Only the push that makes the queue non-empty has to wake the loop. ProcessTaskPreQueue drains
  // the eventfd and empties the queue under this same mutex, so later pushes are covered by the
  // wake-up already sent. With three quick pushes, only the first writes.
  if (was_empty) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: Waking up event-loop thread", static_cast<void*>(loop));
    const uint64_t counter = 1;
    // A failed write means a wake-up is already pending.
    ssize_t written = write(impl->write_task_handle.data.fd, &counter, sizeof(counter));
    (void)written;
  }
  zyl_mutex_unlock(&impl->task_pre_queue_mutex);
}

void ScheduleTaskNow(zyl_event_loop* loop, zyl_task* task) { ScheduleTaskCommon(loop, task, 0); }
void ScheduleTaskFuture(zyl_event_loop* loop, zyl_task* task, uint64_t run_at_nanos) {
  ScheduleTaskCommon(loop, task, run_at_nanos);
}

// Goes directly to the scheduler without a lock, so it has to be called on the loop thread.
void CancelTask(zyl_event_loop* loop, zyl_task* task) {
  ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: cancelling task %p", static_cast<void*>(loop),
                 static_cast<void*>(task));
  zyl_task_scheduler_cancel_task(&Impl(loop)->scheduler, task);
}

// Runs on the loop thread for a normal stop. A canceled run, as when Destroy drains the pre-queue,
// only clears the pending mark and leaves should_continue alone.
void StopTask(zyl_task*, void* arg, zyl_task_status status) {
  auto* loop = static_cast<zyl_event_loop*>(arg);
  EpollLoop* impl = Impl(loop);
  // A later stop may schedule the task again.
  zyl_atomic_store_ptr(&impl->stop_task_ptr, nullptr);
  if (status == ZYL_TASK_STATUS_RUN_READY) {
    impl->should_continue = false;
  }
}

// Asks for a stop and returns without waiting. The exchange lets one caller through; others get
// success until StopTask has reset the pointer, so stop_task is not initialized again while it is
// still queued.
int Stop(zyl_event_loop* loop) {
  EpollLoop* impl = Impl(loop);
  void* expected = nullptr;
  if (!zyl_atomic_compare_exchange_ptr(&impl->stop_task_ptr, &expected, &impl->stop_task)) {
    return ZYL_OP_SUCCESS;  // a stop is pending
  }
  ZYL_LOGF_INFO(ZYL_LS_IO_EVENT_LOOP, "id=%p: Stopping event-loop thread.", static_cast<void*>(loop));
  zyl_task_init(&impl->stop_task, StopTask, loop, "epoll_event_loop_stop");
  ScheduleTaskNow(loop, &impl->stop_task);
  return ZYL_OP_SUCCESS;
}

// Blocks until MainLoop returns, so it must not be called from the loop thread, which would wait
// for itself. The decrement balances the increment made in Run.
int WaitForStopCompletion(zyl_event_loop* loop) {
  const int result = zyl_thread_join(&Impl(loop)->thread_created_on);
  zyl_thread_decrement_unjoined_count();
  return result;
}

// Ignores the status, so a canceled task frees the subscription as well. The task lives inside the
// memory released here and must not be touched afterwards.
void UnsubscribeCleanupTask(zyl_task*, void* arg, zyl_task_status) {
  auto* subscription = static_cast<Subscription*>(arg);
  zyl_mem_release(subscription->alloc, subscription);
}

int Subscribe(zyl_event_loop* loop, zyl_io_handle* handle, int events, zyl_event_loop_on_event_fn* on_event,
              void* user_data) {
  ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: subscribing to events on fd %d", static_cast<void*>(loop),
                 handle->data.fd);
  auto* subscription = static_cast<Subscription*>(zyl_mem_calloc(loop->alloc, 1, sizeof(Subscription)));
  if (subscription == nullptr) {
    return ZYL_OP_ERR;
  }
  // The subscription has to be complete before epoll_ctl adds the descriptor: from then on the
  // loop thread may deliver an event, and the handler may call Unsubscribe, which reads
  // additional_data.
  handle->additional_data = subscription;
  subscription->alloc = loop->alloc;
  subscription->handle = handle;
  subscription->on_event = on_event;
  subscription->user_data = user_data;
  subscription->is_subscribed = true;
  epoll_event event;
  memset(&event, 0, sizeof(event));
  event.data.ptr = subscription;
  // Edge-triggered mode reports a change in readiness once, so handlers must read or write until
  // the call would block, or they may get no further event for the data left behind.
  event.events = EPOLLET | EPOLLRDHUP | EPOLLHUP | EPOLLERR;
  if (events & ZYL_IO_EVENT_TYPE_READABLE) {
    event.events |= EPOLLIN;
  }
  if (events & ZYL_IO_EVENT_TYPE_WRITABLE) {
    event.events |= EPOLLOUT;
  }
  if (epoll_ctl(Impl(loop)->epoll_fd, EPOLL_CTL_ADD, handle->data.fd, &event) != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_EVENT_LOOP, "id=%p: failed to subscribe to events on fd %d", static_cast<void*>(loop),
                   handle->data.fd);
    handle->additional_data = nullptr;
    zyl_mem_release(loop->alloc, subscription);
    return zyl_raise_error(ZYL_ERROR_SYS_CALL_FAILURE);
  }
  return ZYL_OP_SUCCESS;
}

// Needs a handle that is currently subscribed. If epoll_ctl fails, the subscription stays attached
// and unchanged, and the error goes to the caller.
int Unsubscribe(zyl_event_loop* loop, zyl_io_handle* handle) {
  ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: un-subscribing from events on fd %d", static_cast<void*>(loop),
                 handle->data.fd);
  auto* subscription = static_cast<Subscription*>(handle->additional_data);
  // The kernel ignores the event on a delete, but early Linux kernels rejected a null pointer
  // here.
  epoll_event dummy;
  memset(&dummy, 0, sizeof(dummy));
  if (epoll_ctl(Impl(loop)->epoll_fd, EPOLL_CTL_DEL, handle->data.fd, &dummy) != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_EVENT_LOOP, "id=%p: failed to un-subscribe from events on fd %d",
                   static_cast<void*>(loop), handle->data.fd);
    return zyl_raise_error(ZYL_ERROR_SYS_CALL_FAILURE);
  }
  // Events for the handle may still sit in the current batch: free later.
  subscription->is_subscribed = false;
  zyl_task_init(&subscription->cleanup_task, UnsubscribeCleanupTask, subscription,
                "epoll_event_loop_unsubscribe_cleanup");
  // On the loop thread the cleanup runs at the earliest in the scheduler pass, which comes after
  // the whole event batch. If the handler of event 2 unsubscribes the handle of event 7, event 7
  // still finds valid memory and is skipped by its is_subscribed check.
  ScheduleTaskNow(loop, &subscription->cleanup_task);
  handle->additional_data = nullptr;
  return ZYL_OP_SUCCESS;
}

// Frees at once, unlike Unsubscribe. The subscription must have no cleanup task pending and no
// event left in the current batch, or its memory would be used after release.
void FreeIoEventResources(void* user_data) {
  auto* subscription = static_cast<Subscription*>(user_data);
  zyl_mem_release(subscription->alloc, subscription);
}

// Only raises a flag. The queue is emptied after the batch, so the remaining handlers of this tick
// run before the handed-in tasks are scheduled.
void OnTasksToSchedule(zyl_event_loop* loop, zyl_io_handle*, int events, void*) {
  ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: notified of cross-thread tasks to schedule", static_cast<void*>(loop));
  if (events & ZYL_IO_EVENT_TYPE_READABLE) {
    Impl(loop)->should_process_task_pre_queue = true;
  }
}

void ProcessTaskPreQueue(zyl_event_loop* loop) {
  EpollLoop* impl = Impl(loop);
  if (!impl->should_process_task_pre_queue) {
    return;
  }
  ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: processing cross-thread tasks", static_cast<void*>(loop));
  impl->should_process_task_pre_queue = false;
  zyl_linked_list taken;
  zyl_linked_list_init(&taken);
  zyl_mutex_lock(&impl->task_pre_queue_mutex);
  uint64_t count = 0;
  // One read returns the summed counter and resets it to zero; the next one fails because the
  // descriptor is non-blocking, which ends the loop. A blocking descriptor would hang here with
  // the mutex held.
  while (read(impl->read_task_handle.data.fd, &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count))) {
  }
  // Taking the whole list in one swap keeps the lock short. A task pushed after the unlock finds
  // an empty queue and writes a new wake-up.
  zyl_linked_list_swap_contents(&impl->task_pre_queue, &taken);
  zyl_mutex_unlock(&impl->task_pre_queue_mutex);
  while (!zyl_linked_list_empty(&taken)) {
    // The task is unlinked before it is scheduled, since the scheduler may need the node for its
    // own lists.
    zyl_task* task = ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&taken), zyl_task, node);
    ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: task %p pulled to event-loop, scheduling now.",
                   static_cast<void*>(loop), static_cast<void*>(task));
    if (task->timestamp == 0) {
      zyl_task_scheduler_schedule_now(&impl->scheduler, task);
    } else {
      zyl_task_scheduler_schedule_future(&impl->scheduler, task, task->timestamp);
    }
  }
}

// Body of the loop thread. Each tick waits for events, calls handlers, takes in cross-thread
// tasks, runs due tasks and then derives the next wait from the earliest task left.
void MainLoop(void* arg) {
  auto* loop = static_cast<zyl_event_loop*>(arg);
  EpollLoop* impl = Impl(loop);
  ZYL_LOGF_INFO(ZYL_LS_IO_EVENT_LOOP, "id=%p: main loop started", static_cast<void*>(loop));
  // The id is stored before the pointer to it is published, so IsOnCallersThread cannot read an
  // unset id.
  impl->main_loop_thread_id = zyl_thread_current_thread_id();
  zyl_atomic_store_ptr(&impl->running_thread_id, &impl->main_loop_thread_id);
  zyl_atomic_thread_fence();
  // Tasks may have been queued before the thread started. Adding a descriptor that is already
  // readable makes epoll report it, so the first wait returns at once for them.
  if (Subscribe(loop, &impl->read_task_handle, ZYL_IO_EVENT_TYPE_READABLE, OnTasksToSchedule, nullptr) !=
      ZYL_OP_SUCCESS) {
    return;
  }
  int timeout = kDefaultTimeoutMs;
  ZYL_LOGF_INFO(ZYL_LS_IO_EVENT_LOOP, "id=%p: default timeout %d, and max events to process per tick %d",
                static_cast<void*>(loop), kDefaultTimeoutMs, kMaxEvents);
  epoll_event events[kMaxEvents];
  while (impl->should_continue) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: waiting for a maximum of %d ms", static_cast<void*>(loop), timeout);
    const int count = epoll_wait(impl->epoll_fd, events, kMaxEvents, timeout);
    // The tick starts after the wait, so idle time does not count as work.
    zyl_event_loop_register_tick_start(loop);
    ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: wake up with %d events to process.", static_cast<void*>(loop), count);
    // A failed wait, for example one interrupted by a signal, returns -1. The body is then skipped
    // and the tick goes on with the tasks.
    for (int i = 0; i < count; ++i) {
      auto* subscription = static_cast<Subscription*>(events[i].data.ptr);
      // Several conditions can arrive in one event: EPOLLIN with EPOLLRDHUP gives one handler call
      // whose mask has both the readable and the remote-hang-up bit.
      int mask = 0;
      if (events[i].events & EPOLLIN) mask |= ZYL_IO_EVENT_TYPE_READABLE;
      if (events[i].events & EPOLLOUT) mask |= ZYL_IO_EVENT_TYPE_WRITABLE;
      if (events[i].events & EPOLLRDHUP) mask |= ZYL_IO_EVENT_TYPE_REMOTE_HANG_UP;
      if (events[i].events & EPOLLHUP) mask |= ZYL_IO_EVENT_TYPE_CLOSED;
      if (events[i].events & EPOLLERR) mask |= ZYL_IO_EVENT_TYPE_ERROR;
      if (subscription->is_subscribed) {
        ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: activity on fd %d, invoking handler.", static_cast<void*>(loop),
                       subscription->handle->data.fd);
        subscription->on_event(loop, subscription->handle, mask, subscription->user_data);
      }
    }
    // Comes before the scheduler pass so that tasks handed in by other threads can run in this
    // same tick.
    ProcessTaskPreQueue(loop);
    uint64_t now = 0;
    zyl_event_loop_current_clock_time(loop, &now);  // a failed read leaves 0: nothing timed is due
    ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: running scheduled tasks.", static_cast<void*>(loop));
    zyl_task_scheduler_run_all(&impl->scheduler, now);
    uint64_t next_run = 0;
    now = 0;
    // The clock is read again because the tasks just run took time. On failure the default timeout
    // is used, as a now of 0 would turn the whole timestamp into the wait.
    const bool clock_ok = zyl_event_loop_current_clock_time(loop, &now) == ZYL_OP_SUCCESS;
    if (!clock_ok || !zyl_task_scheduler_has_tasks(&impl->scheduler, &next_run)) {
      ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: no more scheduled tasks using default timeout.",
                     static_cast<void*>(loop));
      timeout = kDefaultTimeoutMs;
    } else {
      // An overdue task gives 0 instead of an unsigned wrap-around. With next_run 5,000,000 and
      // now 2,500,000 the wait is 2,500,000 ns, which becomes a timeout of 2 ms.
      const uint64_t wait_ns = next_run > now ? next_run - now : 0;
      timeout = zyl_event_loop_timeout_ms_for(wait_ns);
      ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP,
                     "id=%p: detected more scheduled tasks with the next occurring at %llu, using timeout of %d.",
                     static_cast<void*>(loop), static_cast<unsigned long long>(wait_ns), timeout);
    }
    zyl_event_loop_register_tick_end(loop);
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_EVENT_LOOP, "id=%p: exiting main loop", static_cast<void*>(loop));
  // Done while running_thread_id still names this thread, so the cleanup task goes into the
  // scheduler and not into the pre-queue. It stays there until the scheduler is next run or
  // cleaned up.
  Unsubscribe(loop, &impl->read_task_handle);
  zyl_atomic_store_ptr(&impl->running_thread_id, nullptr);
  zyl_atomic_thread_fence();
}

int Run(zyl_event_loop* loop) {
  EpollLoop* impl = Impl(loop);
  ZYL_LOGF_INFO(ZYL_LS_IO_EVENT_LOOP, "id=%p: Starting event-loop thread.", static_cast<void*>(loop));
  // Must be set before the launch, since the new thread tests it before its first wait.
  impl->should_continue = true;
  zyl_thread_increment_unjoined_count();
  if (zyl_thread_launch(&impl->thread_created_on, MainLoop, loop, &impl->thread_options) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_FATAL(ZYL_LS_IO_EVENT_LOOP, "id=%p: thread creation failed.", static_cast<void*>(loop));
    zyl_thread_decrement_unjoined_count();
    impl->should_continue = false;
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Must run on a thread other than the loop's, and no other thread may still use the loop: the
// pre-queue is drained below without its mutex.
void Destroy(zyl_event_loop* loop) {
  ZYL_LOGF_INFO(ZYL_LS_IO_EVENT_LOOP, "id=%p: Destroying event_loop", static_cast<void*>(loop));
  EpollLoop* impl = Impl(loop);
  Stop(loop);
  // A loop that never ran has no thread to join.
  if (zyl_thread_get_detach_state(&impl->thread_created_on) == ZYL_THREAD_JOINABLE) {
    WaitForStopCompletion(loop);
  }
  impl->thread_joined_to = zyl_thread_current_thread_id();
  // The destroying thread now counts as the loop thread, so callbacks of canceled tasks that ask
  // IsOnCallersThread get true.
  zyl_atomic_store_ptr(&impl->running_thread_id, &impl->thread_joined_to);
  zyl_atomic_thread_fence();
  zyl_task_scheduler_clean_up(&impl->scheduler);
  while (!zyl_linked_list_empty(&impl->task_pre_queue)) {
    // Popped before its callback runs, because the callback may free the task. A stop task queued
    // for a loop without a running thread ends up here too.
    zyl_task* task = ZYL_CONTAINER_OF(zyl_linked_list_pop_front(&impl->task_pre_queue), zyl_task, node);
    task->fn(task, task->arg, ZYL_TASK_STATUS_CANCELED);
  }
  zyl_thread_clean_up(&impl->thread_created_on);
  // Both handles hold the same eventfd, so it is closed once and both fields are reset.
  close(impl->read_task_handle.data.fd);
  impl->read_task_handle.data.fd = -1;
  impl->write_task_handle.data.fd = -1;
  close(impl->epoll_fd);
  zyl_mutex_clean_up(&impl->task_pre_queue_mutex);
  zyl_mem_release(loop->alloc, impl);
  zyl_event_loop_clean_up_base(loop);
  zyl_mem_release(loop->alloc, loop);
}

// One table shared by all loops made here. Entries are matched by position, so their order must
// follow the declaration of zyl_event_loop_vtable.
zyl_event_loop_vtable s_vtable = {
    Destroy,     Run,         Stop,      WaitForStopCompletion, ScheduleTaskNow,      ScheduleTaskFuture,
    CancelTask,  Subscribe,   Unsubscribe, FreeIoEventResources, IsOnCallersThread,
};

}  // namespace

// Rounds down, so the loop wakes a little early rather than late: 999,999 ns gives 0 and 2,500,000
// ns gives 2. The cap at the largest int matters because a negative timeout makes epoll_wait block
// without limit.
int zyl_event_loop_timeout_ms_for(uint64_t wait_nanos) {
  const uint64_t ms = wait_nanos / 1000000ULL;
  return ms > 2147483647ULL ? 2147483647 : static_cast<int>(ms);
}

// Returns a loop that is ready but not running, or null with everything acquired so far released.
// Each failing step undoes what the earlier ones opened and leaves its code in err.
struct zyl_event_loop* zyl_event_loop_new_default_with_options(struct zyl_allocator* alloc,
                                                               const struct zyl_event_loop_options* options) {
  auto* loop = static_cast<zyl_event_loop*>(zyl_mem_calloc(alloc, 1, sizeof(zyl_event_loop)));
  if (loop == nullptr) {
    return nullptr;
  }
  ZYL_LOGF_INFO(ZYL_LS_IO_EVENT_LOOP, "id=%p: Initializing edge-triggered epoll", static_cast<void*>(loop));
  if (zyl_event_loop_init_base(loop, alloc, options->clock) != ZYL_OP_SUCCESS) {
    zyl_mem_release(alloc, loop);
    return nullptr;
  }
  auto* impl = static_cast<EpollLoop*>(zyl_mem_calloc(alloc, 1, sizeof(EpollLoop)));
  if (impl == nullptr) {
    zyl_event_loop_clean_up_base(loop);
    zyl_mem_release(alloc, loop);
    return nullptr;
  }
  impl->thread_options = options->thread_options != nullptr ? *options->thread_options : *zyl_default_thread_options();
  zyl_atomic_init_ptr(&impl->running_thread_id, nullptr);
  zyl_atomic_init_ptr(&impl->stop_task_ptr, nullptr);
  zyl_linked_list_init(&impl->task_pre_queue);
  int err = 0;
  // The driver lives in applications that fork: no descriptor may leak into a child.
  impl->epoll_fd = epoll_create1(EPOLL_CLOEXEC);
  if (impl->epoll_fd < 0) {
    ZYL_LOGF_FATAL(ZYL_LS_IO_EVENT_LOOP, "id=%p: Failed to open epoll handle.", static_cast<void*>(loop));
    err = ZYL_ERROR_SYS_CALL_FAILURE;
  } else if (zyl_mutex_init(&impl->task_pre_queue_mutex) != ZYL_OP_SUCCESS) {
    err = zyl_last_error();
    close(impl->epoll_fd);
  } else if (zyl_thread_init(&impl->thread_created_on, alloc) != ZYL_OP_SUCCESS) {
    err = zyl_last_error();
    zyl_mutex_clean_up(&impl->task_pre_queue_mutex);
    close(impl->epoll_fd);
  } else {
    ZYL_LOGF_INFO(ZYL_LS_IO_EVENT_LOOP, "id=%p: Using eventfd for cross-thread notifications.",
                  static_cast<void*>(loop));
    // Non-blocking mode is what lets ProcessTaskPreQueue read until the counter is empty.
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
      ZYL_LOGF_FATAL(ZYL_LS_IO_EVENT_LOOP, "id=%p: Failed to open eventfd handle.", static_cast<void*>(loop));
      err = ZYL_ERROR_SYS_CALL_FAILURE;
    } else {
      ZYL_LOGF_TRACE(ZYL_LS_IO_EVENT_LOOP, "id=%p: eventfd descriptor %d.", static_cast<void*>(loop), fd);
      impl->read_task_handle.data.fd = fd;
      impl->write_task_handle.data.fd = fd;
      if (zyl_task_scheduler_init(&impl->scheduler, alloc) != ZYL_OP_SUCCESS) {
        err = zyl_last_error();
        close(fd);
      }
    }
    // Reached only with the thread object, mutex and epoll descriptor set up, so those three are
    // undone here; the scheduler branch has already closed the eventfd.
    if (err != 0) {
      zyl_thread_clean_up(&impl->thread_created_on);
      zyl_mutex_clean_up(&impl->task_pre_queue_mutex);
      close(impl->epoll_fd);
    }
  }
  if (err != 0) {
    zyl_mem_release(alloc, impl);
    zyl_event_loop_clean_up_base(loop);
    zyl_mem_release(alloc, loop);
    // Raised after the cleanup, so that nothing called there can replace the error the caller
    // sees.
    zyl_raise_error(err);
    return nullptr;
  }
  impl->should_continue = false;
  // Impl works only from here on, which is why the setup above uses the local pointer.
  loop->impl_data = impl;
  loop->vtable = &s_vtable;
  return loop;
}
