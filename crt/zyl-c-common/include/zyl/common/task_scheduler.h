// Tasks and the single-threaded task scheduler that every event loop owns.
// Task records are caller-owned; the scheduler never allocates or frees one.
#pragma once

#include "zyl/common/linked_list.h"
#include "zyl/common/priority_queue.h"

enum zyl_task_status : int {
  ZYL_TASK_STATUS_RUN_READY = 0,
  ZYL_TASK_STATUS_CANCELED = 1,
};

struct zyl_task;
typedef void(zyl_task_fn)(struct zyl_task* task, void* arg, enum zyl_task_status status);

struct zyl_task {
  zyl_task_fn* fn;
  void* arg;
  uint64_t timestamp;  // loop clock nanoseconds; 0 for a now task
  struct zyl_linked_list_node node;
  struct zyl_priority_queue_node priority_queue_node;
  const char* type_tag;
  union {
    bool scheduled;
    size_t reserved;
  } abi_extension;
};

struct zyl_task_scheduler {
  struct zyl_allocator* alloc;
  struct zyl_priority_queue timed_queue;
  // Sorted by run time; used only when the timed queue cannot grow.
  struct zyl_linked_list timed_list;
  struct zyl_linked_list asap_list;
};

void zyl_task_init(struct zyl_task* task, zyl_task_fn* fn, void* arg, const char* type_tag);
void zyl_task_run(struct zyl_task* task, enum zyl_task_status status);
const char* zyl_task_status_to_c_str(enum zyl_task_status status);

int zyl_task_scheduler_init(struct zyl_task_scheduler* scheduler, struct zyl_allocator* alloc);
void zyl_task_scheduler_clean_up(struct zyl_task_scheduler* scheduler);
bool zyl_task_scheduler_is_valid(const struct zyl_task_scheduler* scheduler);
bool zyl_task_scheduler_has_tasks(const struct zyl_task_scheduler* scheduler, uint64_t* next_task_time);
void zyl_task_scheduler_schedule_now(struct zyl_task_scheduler* scheduler, struct zyl_task* task);
void zyl_task_scheduler_schedule_future(struct zyl_task_scheduler* scheduler, struct zyl_task* task, uint64_t time_to_run);
void zyl_task_scheduler_run_all(struct zyl_task_scheduler* scheduler, uint64_t current_time);
void zyl_task_scheduler_cancel_task(struct zyl_task_scheduler* scheduler, struct zyl_task* task);
