// Event loops (one thread each, waiting for I/O readiness and running tasks)
// and event-loop groups that hand loops out by load.
#pragma once

#include "zyl/common/atomics.h"
#include "zyl/common/hash_table.h"
#include "zyl/common/array_list.h"
#include "zyl/common/ref_count.h"
#include "zyl/common/thread.h"
#include "zyl/io/io.h"

// Declares a loop interface split into a common base and a vtable, so that different waiting
// mechanisms can sit behind the same calls. Callers schedule tasks, subscribe handles and store
// local objects through the front functions, and an implementation keeps its own state in
// impl_data. Tick registration feeds a load figure, which groups use when they hand out a loop. A
// loop is created, run, stopped, waited for and then destroyed, in that order. Groups are
// reference counted and can report their own shutdown through a callback.
struct zyl_event_loop;
struct zyl_task;

// The time comes back through the pointer and the return value is a status, so read the timestamp
// only after a successful call.
typedef int(zyl_io_clock_fn)(uint64_t* timestamp);
typedef void(zyl_event_loop_on_event_fn)(struct zyl_event_loop* event_loop, struct zyl_io_handle* handle, int events,
                                         void* user_data);

struct zyl_event_loop_vtable {
  void (*destroy)(struct zyl_event_loop* event_loop);
  int (*run)(struct zyl_event_loop* event_loop);
  int (*stop)(struct zyl_event_loop* event_loop);
  // Separate from stop, which only asks for the end. Wait here before freeing anything the loop's
  // thread may still use.
  int (*wait_for_stop_completion)(struct zyl_event_loop* event_loop);
  void (*schedule_task_now)(struct zyl_event_loop* event_loop, struct zyl_task* task);
  void (*schedule_task_future)(struct zyl_event_loop* event_loop, struct zyl_task* task, uint64_t run_at_nanos);
  void (*cancel_task)(struct zyl_event_loop* event_loop, struct zyl_task* task);
  int (*subscribe_to_io_events)(struct zyl_event_loop* event_loop, struct zyl_io_handle* handle, int events,
                                zyl_event_loop_on_event_fn* on_event, void* user_data);
  int (*unsubscribe_from_io_events)(struct zyl_event_loop* event_loop, struct zyl_io_handle* handle);
  // Gets only the stored data, while the front function takes the loop and the handle, so the
  // pointer has to be obtained from the handle before this call.
  void (*free_io_event_resources)(void* user_data);
  bool (*is_on_callers_thread)(struct zyl_event_loop* event_loop);
};

struct zyl_event_loop {
  struct zyl_event_loop_vtable* vtable;
  struct zyl_allocator* alloc;
  zyl_io_clock_fn* clock;
  // No lock accompanies the table, so it is to be used on the loop's own thread.
  struct zyl_hash_table local_data;
  // Atomic because the loop's thread updates it while other threads may read it to choose a loop.
  struct zyl_atomic_var current_load_factor;
  uint64_t latest_tick_start;
  // Like latest_tick_start, a plain integer, so only the thread that runs the ticks may touch it.
  size_t current_tick_latency_sum;
  struct zyl_atomic_var next_flush_time;
  void* impl_data;
};

struct zyl_event_loop_local_object;
typedef void(zyl_event_loop_on_local_object_removed_fn)(struct zyl_event_loop_local_object*);

// Callers supply the storage for this record. The removal callback receives the record itself,
// from which it can reach both key and object.
struct zyl_event_loop_local_object {
  const void* key;
  void* object;
  zyl_event_loop_on_local_object_removed_fn* on_object_removed;
};

struct zyl_event_loop_options {
  zyl_io_clock_fn* clock;
  struct zyl_thread_options* thread_options;  // null: defaults
};

// The factory lets a group be built from a custom kind of loop; new_loop_user_data is handed
// through to it as given.
typedef struct zyl_event_loop*(zyl_new_event_loop_fn)(struct zyl_allocator* alloc,
                                                      const struct zyl_event_loop_options* options,
                                                      void* new_loop_user_data);

struct zyl_shutdown_callback_options {
  zyl_simple_completion_callback* shutdown_callback_fn;
  void* shutdown_callback_user_data;
};

struct zyl_event_loop_group {
  struct zyl_allocator* allocator;
  struct zyl_array_list event_loops;
  struct zyl_ref_count ref_count;
  // Held by value although the constructors take a pointer, so the caller's struct need not
  // outlive the call, but the user data inside it must last until the callback has run.
  struct zyl_shutdown_callback_options shutdown_options;
};

// Loop front.
struct zyl_event_loop* zyl_event_loop_new_default(struct zyl_allocator* alloc, zyl_io_clock_fn* clock);
struct zyl_event_loop* zyl_event_loop_new_default_with_options(struct zyl_allocator* alloc,
                                                               const struct zyl_event_loop_options* options);
// For implementations: set up the shared fields here before using them, and undo that with
// zyl_event_loop_clean_up_base when the loop is destroyed.
int zyl_event_loop_init_base(struct zyl_event_loop* event_loop, struct zyl_allocator* alloc, zyl_io_clock_fn* clock);
void zyl_event_loop_clean_up_base(struct zyl_event_loop* event_loop);
void zyl_event_loop_destroy(struct zyl_event_loop* event_loop);
int zyl_event_loop_run(struct zyl_event_loop* event_loop);
int zyl_event_loop_stop(struct zyl_event_loop* event_loop);
int zyl_event_loop_wait_for_stop_completion(struct zyl_event_loop* event_loop);
void zyl_event_loop_schedule_task_now(struct zyl_event_loop* event_loop, struct zyl_task* task);
// The due time is absolute and must come from this loop's clock. Since the epoll wait is rounded
// down to whole milliseconds, a task due in 1999999 ns gives a wait of 1 ms, so a wake-up can
// precede the due time.
void zyl_event_loop_schedule_task_future(struct zyl_event_loop* event_loop, struct zyl_task* task,
                                         uint64_t run_at_nanos);
void zyl_event_loop_cancel_task(struct zyl_event_loop* event_loop, struct zyl_task* task);
int zyl_event_loop_subscribe_to_io_events(struct zyl_event_loop* event_loop, struct zyl_io_handle* handle, int events,
                                          zyl_event_loop_on_event_fn* on_event, void* user_data);
// Unsubscribing and freeing the event resources are two steps; unsubscribe first, since the loop
// may refer to those resources while the handle is subscribed.
int zyl_event_loop_unsubscribe_from_io_events(struct zyl_event_loop* event_loop, struct zyl_io_handle* handle);
void zyl_event_loop_free_io_event_resources(struct zyl_event_loop* event_loop, struct zyl_io_handle* handle);
bool zyl_event_loop_thread_is_callers_thread(struct zyl_event_loop* event_loop);
int zyl_event_loop_current_clock_time(struct zyl_event_loop* event_loop, uint64_t* time_nanos);
int zyl_event_loop_fetch_local_object(struct zyl_event_loop* event_loop, void* key,
                                      struct zyl_event_loop_local_object* obj);
int zyl_event_loop_put_local_object(struct zyl_event_loop* event_loop, struct zyl_event_loop_local_object* obj);
int zyl_event_loop_remove_local_object(struct zyl_event_loop* event_loop, void* key,
                                       struct zyl_event_loop_local_object* removed_obj);
// Call at the start of a tick and pair it with zyl_event_loop_register_tick_end, which needs the
// stored start to measure the time spent.
void zyl_event_loop_register_tick_start(struct zyl_event_loop* event_loop);
void zyl_event_loop_register_tick_end(struct zyl_event_loop* event_loop);
size_t zyl_event_loop_get_load_factor(struct zyl_event_loop* event_loop);

// Group.
struct zyl_event_loop_group* zyl_event_loop_group_new(struct zyl_allocator* alloc, zyl_io_clock_fn* clock,
                                                      uint16_t el_count, zyl_new_event_loop_fn* new_loop_fn,
                                                      void* new_loop_user_data,
                                                      const struct zyl_shutdown_callback_options* shutdown_options);
struct zyl_event_loop_group* zyl_event_loop_group_new_pinned_to_cpu_group(
    struct zyl_allocator* alloc, zyl_io_clock_fn* clock, uint16_t el_count, uint16_t cpu_group,
    zyl_new_event_loop_fn* new_loop_fn, void* new_loop_user_data,
    const struct zyl_shutdown_callback_options* shutdown_options);
// The default loop count halves the processor count from 2 upwards: 8 processors give 4 loops, 3
// give 1, and a single one stays at 1.
struct zyl_event_loop_group* zyl_event_loop_group_new_default(
    struct zyl_allocator* alloc, uint16_t max_threads, const struct zyl_shutdown_callback_options* shutdown_options);
struct zyl_event_loop_group* zyl_event_loop_group_new_default_pinned_to_cpu_group(
    struct zyl_allocator* alloc, uint16_t max_threads, uint16_t cpu_group,
    const struct zyl_shutdown_callback_options* shutdown_options);
struct zyl_event_loop_group* zyl_event_loop_group_acquire(struct zyl_event_loop_group* el_group);
void zyl_event_loop_group_release(struct zyl_event_loop_group* el_group);
size_t zyl_event_loop_group_get_loop_count(struct zyl_event_loop_group* el_group);
// Indexes start at 0, so with a loop count of 4 the valid ones are 0 to 3.
struct zyl_event_loop* zyl_event_loop_group_get_loop_at(struct zyl_event_loop_group* el_group, size_t index);
// Rests on a random draw, so successive calls need not visit the loops in turn. For a repeatable
// choice use zyl_event_loop_group_get_next_loop_for_draw with a fixed draw.
struct zyl_event_loop* zyl_event_loop_group_get_next_loop(struct zyl_event_loop_group* el_group);

// The default loop count for a processor count: n below 2 as it is, else n / 2.
uint16_t zyl_event_loop_group_default_loop_count(size_t processor_count);
// The choice of get_next_loop for one given 32-bit random draw.
struct zyl_event_loop* zyl_event_loop_group_get_next_loop_for_draw(struct zyl_event_loop_group* el_group,
                                                                   uint32_t random_draw);
// The epoll wait for a next task due in wait_nanos: whole milliseconds,
// rounded down, capped at 2147483647.
int zyl_event_loop_timeout_ms_for(uint64_t wait_nanos);
