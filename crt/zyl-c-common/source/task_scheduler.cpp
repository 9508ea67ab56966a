// The loop's task scheduler: now tasks in a list, timed tasks in a heap, and
// a sorted list as the fallback when the heap cannot grow.
#include "zyl/common/task_scheduler.h"

#include <inttypes.h>
#include <string.h>

#include "zyl/common/logging.h"

namespace {

const size_t kDefaultQueueSize = 7;

int CompareTimestamps(const void* a, const void* b) {
  const zyl_task* task_a = *static_cast<zyl_task* const*>(a);
  const zyl_task* task_b = *static_cast<zyl_task* const*>(b);
  return task_a->timestamp > task_b->timestamp;
}

zyl_task* TaskOf(zyl_linked_list_node* node) { return ZYL_CONTAINER_OF(node, zyl_task, node); }

zyl_task* QueueTop(const zyl_priority_queue* queue) {
  void* top = nullptr;
  if (zyl_priority_queue_size(queue) == 0 || zyl_priority_queue_top(queue, &top) != ZYL_OP_SUCCESS) {
    return nullptr;
  }
  return *static_cast<zyl_task**>(top);
}

void RunAll(zyl_task_scheduler* scheduler, uint64_t current_time, zyl_task_status status) {
  zyl_linked_list running;
  zyl_linked_list_init(&running);
  zyl_linked_list_swap_contents(&running, &scheduler->asap_list);

  // Merge the fallback list with the heap; on equal times the list's task
  // goes first.
  while (!zyl_linked_list_empty(&scheduler->timed_list)) {
    zyl_task* listed = TaskOf(zyl_linked_list_front(&scheduler->timed_list));
    if (listed->timestamp > current_time) {
      break;
    }
    zyl_task* queued = QueueTop(&scheduler->timed_queue);
    if (queued != nullptr && queued->timestamp <= current_time && queued->timestamp < listed->timestamp) {
      zyl_task* popped = nullptr;
      zyl_priority_queue_pop(&scheduler->timed_queue, &popped);
      zyl_linked_list_push_back(&running, &popped->node);
    } else {
      zyl_linked_list_remove(&listed->node);
      zyl_linked_list_push_back(&running, &listed->node);
    }
  }
  for (zyl_task* queued = QueueTop(&scheduler->timed_queue); queued != nullptr && queued->timestamp <= current_time;
       queued = QueueTop(&scheduler->timed_queue)) {
    zyl_task* popped = nullptr;
    zyl_priority_queue_pop(&scheduler->timed_queue, &popped);
    zyl_linked_list_push_back(&running, &popped->node);
  }
  while (!zyl_linked_list_empty(&running)) {
    zyl_task* task = TaskOf(zyl_linked_list_pop_front(&running));
    zyl_task_run(task, status);
  }
}

}  // namespace

void zyl_task_init(struct zyl_task* task, zyl_task_fn* fn, void* arg, const char* type_tag) {
  memset(task, 0, sizeof(*task));
  task->fn = fn;
  task->arg = arg;
  task->type_tag = type_tag;
}

const char* zyl_task_status_to_c_str(enum zyl_task_status status) {
  switch (status) {
    case ZYL_TASK_STATUS_RUN_READY:
      return "<Running>";
    case ZYL_TASK_STATUS_CANCELED:
      return "<Canceled>";
  }
  return "<Unknown>";
}

void zyl_task_run(struct zyl_task* task, enum zyl_task_status status) {
  ZYL_LOGF_DEBUG(ZYL_LS_COMMON_TASK_SCHEDULER, "id=%p: Running %s task with %s status", static_cast<void*>(task),
                 task->type_tag, zyl_task_status_to_c_str(status));
  // Cleared first so that the function may schedule the same task again.
  task->abi_extension.scheduled = false;
  task->fn(task, task->arg, status);
}

int zyl_task_scheduler_init(struct zyl_task_scheduler* scheduler, struct zyl_allocator* alloc) {
  memset(scheduler, 0, sizeof(*scheduler));
  if (zyl_priority_queue_init_dynamic(&scheduler->timed_queue, alloc, kDefaultQueueSize, sizeof(zyl_task*),
                                      CompareTimestamps) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  scheduler->alloc = alloc;
  zyl_linked_list_init(&scheduler->timed_list);
  zyl_linked_list_init(&scheduler->asap_list);
  return ZYL_OP_SUCCESS;
}

void zyl_task_scheduler_clean_up(struct zyl_task_scheduler* scheduler) {
  if (!zyl_task_scheduler_is_valid(scheduler)) {
    return;
  }
  // Cancelled tasks may schedule more tasks: cancel those too.
  while (zyl_task_scheduler_has_tasks(scheduler, nullptr)) {
    RunAll(scheduler, UINT64_MAX, ZYL_TASK_STATUS_CANCELED);
  }
  zyl_priority_queue_clean_up(&scheduler->timed_queue);
  memset(scheduler, 0, sizeof(*scheduler));
}

namespace {
bool ListWellFormed(const zyl_linked_list* list) {
  return list->head.next != nullptr && list->tail.prev != nullptr && list->head.prev == nullptr &&
         list->tail.next == nullptr;
}
}  // namespace

bool zyl_task_scheduler_is_valid(const struct zyl_task_scheduler* scheduler) {
  return scheduler != nullptr && scheduler->alloc != nullptr && zyl_priority_queue_is_valid(&scheduler->timed_queue) &&
         ListWellFormed(&scheduler->asap_list) && ListWellFormed(&scheduler->timed_list);
}

bool zyl_task_scheduler_has_tasks(const struct zyl_task_scheduler* scheduler, uint64_t* next_task_time) {
  uint64_t next = UINT64_MAX;
  bool has = false;
  if (!zyl_linked_list_empty(&scheduler->asap_list)) {
    next = 0;
    has = true;
  } else {
    if (!zyl_linked_list_empty(&scheduler->timed_list)) {
      next = TaskOf(zyl_linked_list_front(&scheduler->timed_list))->timestamp;
      has = true;
    }
    if (zyl_task* queued = QueueTop(&scheduler->timed_queue)) {
      if (queued->timestamp < next) {
        next = queued->timestamp;
      }
      has = true;
    }
  }
  if (next_task_time != nullptr) {
    *next_task_time = next;
  }
  return has;
}

void zyl_task_scheduler_schedule_now(struct zyl_task_scheduler* scheduler, struct zyl_task* task) {
  ZYL_LOGF_DEBUG(ZYL_LS_COMMON_TASK_SCHEDULER, "id=%p: Scheduling %s task for immediate execution",
                 static_cast<void*>(task), task->type_tag);
  task->priority_queue_node.current_index = SIZE_MAX;
  task->node.next = nullptr;
  task->node.prev = nullptr;
  task->timestamp = 0;
  zyl_linked_list_push_back(&scheduler->asap_list, &task->node);
  task->abi_extension.scheduled = true;
}

void zyl_task_scheduler_schedule_future(struct zyl_task_scheduler* scheduler, struct zyl_task* task,
                                        uint64_t time_to_run) {
  ZYL_LOGF_DEBUG(ZYL_LS_COMMON_TASK_SCHEDULER, "id=%p: Scheduling %s task for future execution at time %llu",
                 static_cast<void*>(task), task->type_tag, static_cast<unsigned long long>(time_to_run));
  task->timestamp = time_to_run;
  task->priority_queue_node.current_index = SIZE_MAX;
  task->node.next = nullptr;
  task->node.prev = nullptr;
  if (zyl_priority_queue_push_ref(&scheduler->timed_queue, &task, &task->priority_queue_node) != ZYL_OP_SUCCESS) {
    zyl_linked_list_node* pos = zyl_linked_list_begin(&scheduler->timed_list);
    while (pos != zyl_linked_list_end(&scheduler->timed_list) && TaskOf(pos)->timestamp <= time_to_run) {
      pos = zyl_linked_list_next(pos);
    }
    zyl_linked_list_insert_before(pos, &task->node);
  }
  task->abi_extension.scheduled = true;
}

void zyl_task_scheduler_run_all(struct zyl_task_scheduler* scheduler, uint64_t current_time) {
  RunAll(scheduler, current_time, ZYL_TASK_STATUS_RUN_READY);
}

void zyl_task_scheduler_cancel_task(struct zyl_task_scheduler* scheduler, struct zyl_task* task) {
  if (task->node.next != nullptr) {
    zyl_linked_list_remove(&task->node);
  } else if (task->abi_extension.scheduled) {
    zyl_task* removed = nullptr;
    zyl_priority_queue_remove(&scheduler->timed_queue, &removed, &task->priority_queue_node);
  }
  zyl_task_run(task, ZYL_TASK_STATUS_CANCELED);
}
