// The common front of every event loop (clock, local objects, load factor)
// and event-loop groups.
#include "zyl/io/event_loop.h"

#include <string.h>

#include "zyl/common/mutex.h"
#include "zyl/common/system_info.h"

namespace {

// Event loops are driven through a vtable, and this code adds what the loops share: a clock, a
// table of local objects and a load factor measured from tick times. A loop implementation calls
// init_base before use and wraps the work of a tick in register_tick_start and register_tick_end.
// The end call publishes the load through atomics, which the group reads when it picks the less
// busy of two drawn loops. Groups are reference counted, and teardown starts a separate thread
// that destroys the loops, frees the group and then runs the shutdown callback.
const size_t kLocalObjectTableSize = 20;
// Grace period after the due flush second. A load factor older than that is reported as 0, so a
// loop that stopped ticking does not keep its last busy value.
const uint64_t kIdleLoadSeconds = 10;
const uint64_t kNanosPerSecond = 1000000000ULL;

// Value destructor given to the local object table in init_base. The callback receives the stored
// record itself, so the record must still be alive when the table drops it.
void DestroyLocalObject(void* value) {
  auto* object = static_cast<zyl_event_loop_local_object*>(value);
  if (object->on_object_removed != nullptr) {
    object->on_object_removed(object);
  }
}

// Whole seconds of the high-resolution clock; false when they do not fit a word.
bool NowSeconds(size_t* seconds) {
  uint64_t now = 0;
  zyl_high_res_clock_get_ticks(&now);
  const uint64_t secs = now / kNanosPerSecond;
  // Matters where size_t is 32 bits wide: the cast below would otherwise cut the count silently.
  if (secs > SIZE_MAX) {
    return false;
  }
  *seconds = static_cast<size_t>(secs);
  return true;
}

}  // namespace

struct zyl_event_loop* zyl_event_loop_new_default(struct zyl_allocator* alloc, zyl_io_clock_fn* clock) {
  zyl_event_loop_options options = {clock, nullptr};
  return zyl_event_loop_new_default_with_options(alloc, &options);
}

// Resets the shared part of a loop, so it has to run before the local object and tick functions
// touch it. The memset also wipes fields set earlier, so an implementation fills in its own values
// afterwards. The result is that of the table setup.
int zyl_event_loop_init_base(struct zyl_event_loop* event_loop, struct zyl_allocator* alloc, zyl_io_clock_fn* clock) {
  memset(event_loop, 0, sizeof(*event_loop));
  event_loop->alloc = alloc;
  event_loop->clock = clock;
  zyl_atomic_init_int(&event_loop->current_load_factor, 0);
  zyl_atomic_init_int(&event_loop->next_flush_time, 0);
  return zyl_hash_table_init(&event_loop->local_data, alloc, kLocalObjectTableSize, zyl_hash_ptr, zyl_ptr_eq,
                             nullptr, DestroyLocalObject);
}

void zyl_event_loop_clean_up_base(struct zyl_event_loop* event_loop) {
  zyl_hash_table_clean_up(&event_loop->local_data);
}

// Accepts null. The rest of the teardown belongs to the implementation behind the vtable, since
// clean_up_base is not called from here.
void zyl_event_loop_destroy(struct zyl_event_loop* event_loop) {
  if (event_loop == nullptr) {
    return;
  }
  event_loop->vtable->destroy(event_loop);
}

int zyl_event_loop_run(struct zyl_event_loop* event_loop) { return event_loop->vtable->run(event_loop); }
int zyl_event_loop_stop(struct zyl_event_loop* event_loop) { return event_loop->vtable->stop(event_loop); }
int zyl_event_loop_wait_for_stop_completion(struct zyl_event_loop* event_loop) {
  return event_loop->vtable->wait_for_stop_completion(event_loop);
}
void zyl_event_loop_schedule_task_now(struct zyl_event_loop* event_loop, struct zyl_task* task) {
  event_loop->vtable->schedule_task_now(event_loop, task);
}
void zyl_event_loop_schedule_task_future(struct zyl_event_loop* event_loop, struct zyl_task* task,
                                         uint64_t run_at_nanos) {
  event_loop->vtable->schedule_task_future(event_loop, task, run_at_nanos);
}
void zyl_event_loop_cancel_task(struct zyl_event_loop* event_loop, struct zyl_task* task) {
  event_loop->vtable->cancel_task(event_loop, task);
}
int zyl_event_loop_subscribe_to_io_events(struct zyl_event_loop* event_loop, struct zyl_io_handle* handle, int events,
                                          zyl_event_loop_on_event_fn* on_event, void* user_data) {
  return event_loop->vtable->subscribe_to_io_events(event_loop, handle, events, on_event, user_data);
}
int zyl_event_loop_unsubscribe_from_io_events(struct zyl_event_loop* event_loop, struct zyl_io_handle* handle) {
  return event_loop->vtable->unsubscribe_from_io_events(event_loop, handle);
}
void zyl_event_loop_free_io_event_resources(struct zyl_event_loop* event_loop, struct zyl_io_handle* handle) {
  // The implementation gets the handle's additional_data, not the handle or the loop, so that
  // field must still hold what the implementation stored there.
  event_loop->vtable->free_io_event_resources(handle->additional_data);
}
bool zyl_event_loop_thread_is_callers_thread(struct zyl_event_loop* event_loop) {
  return event_loop->vtable->is_on_callers_thread(event_loop);
}
// Reads the clock supplied at init, which may differ from the high-resolution clock used for tick
// and load timing. Task due times should be computed from this one.
int zyl_event_loop_current_clock_time(struct zyl_event_loop* event_loop, uint64_t* time_nanos) {
  return event_loop->clock(time_nanos);
}

// Copies the stored record into obj, so later changes to the copy do not reach the table. A
// missing key returns ZYL_OP_ERR without raising an error here, and obj is left untouched.
int zyl_event_loop_fetch_local_object(struct zyl_event_loop* event_loop, void* key,
                                      struct zyl_event_loop_local_object* obj) {
  zyl_hash_element* element = nullptr;
  if (zyl_hash_table_find(&event_loop->local_data, key, &element) == ZYL_OP_SUCCESS && element != nullptr) {
    *obj = *static_cast<zyl_event_loop_local_object*>(element->value);
    return ZYL_OP_SUCCESS;
  }
  return ZYL_OP_ERR;
}

int zyl_event_loop_put_local_object(struct zyl_event_loop* event_loop, struct zyl_event_loop_local_object* obj) {
  zyl_hash_element* element = nullptr;
  int was_created = 0;
  if (zyl_hash_table_create(&event_loop->local_data, obj->key, &element, &was_created) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // Overwriting keeps the old record's removal callback uncalled.
  element->key = obj->key;
  // The table keeps the caller's pointer, not a copy. The record must therefore outlive its entry
  // and must not be a temporary on the caller's stack.
  element->value = obj;
  return ZYL_OP_SUCCESS;
}

// Removing an absent key still succeeds, and removed_obj is then left unwritten. A caller that
// needs to tell the cases apart has to preset removed_obj or fetch first.
int zyl_event_loop_remove_local_object(struct zyl_event_loop* event_loop, void* key,
                                       struct zyl_event_loop_local_object* removed_obj) {
  zyl_hash_element removed = {nullptr, nullptr};
  int was_present = 0;
  // Passing an element asks the table to hand the entry back; a null one is passed when the caller
  // does not want the record.
  zyl_hash_element* out = removed_obj != nullptr ? &removed : nullptr;
  if (zyl_hash_table_remove(&event_loop->local_data, key, out, &was_present) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (was_present && removed_obj != nullptr) {
    *removed_obj = *static_cast<zyl_event_loop_local_object*>(removed.value);
  }
  return ZYL_OP_SUCCESS;
}

// Opens a measurement that register_tick_end closes. The start time and the running sum are plain
// fields, so both calls belong on the same thread; other threads see just the atomics.
void zyl_event_loop_register_tick_start(struct zyl_event_loop* event_loop) {
  zyl_high_res_clock_get_ticks(&event_loop->latest_tick_start);
}

// Adds the length of this tick to a running sum of nanoseconds and, once the flush second has
// passed, publishes the sum as the load factor and starts again from zero.
void zyl_event_loop_register_tick_end(struct zyl_event_loop* event_loop) {
  uint64_t now = 0;
  zyl_high_res_clock_get_ticks(&now);
  // A clock reading at or before the start counts as 0, since the unsigned subtraction would
  // otherwise wrap to a huge latency.
  uint64_t elapsed = now > event_loop->latest_tick_start ? now - event_loop->latest_tick_start : 0;
  if (elapsed > SIZE_MAX) {
    elapsed = SIZE_MAX;
  }
  size_t sum = 0;
  // Saturates instead of wrapping, so an extremely busy loop cannot appear idle.
  if (__builtin_add_overflow(event_loop->current_tick_latency_sum, static_cast<size_t>(elapsed), &sum)) {
    sum = SIZE_MAX;
  }
  event_loop->current_tick_latency_sum = sum;
  event_loop->latest_tick_start = 0;
  const uint64_t secs = now / kNanosPerSecond;
  // The comparison is strict and the next flush is set to secs + 1. A flush in second 100 stores
  // 101, so the following one happens in second 102 at the earliest. With the initial value of 0,
  // the first tick that ends in second 1 or later publishes at once.
  if (secs > SIZE_MAX || secs > zyl_atomic_load_int(&event_loop->next_flush_time)) {
    zyl_atomic_store_int(&event_loop->current_load_factor, event_loop->current_tick_latency_sum);
    event_loop->current_tick_latency_sum = 0;
    zyl_atomic_store_int(&event_loop->next_flush_time, static_cast<size_t>(secs + 1));
  }
}

// Estimates how busy a loop is, in nanoseconds of tick time from its last published period. It can
// be called from other threads because it reads the two atomics and none of the plain tick fields.
size_t zyl_event_loop_get_load_factor(struct zyl_event_loop* event_loop) {
  size_t seconds = 0;
  if (!NowSeconds(&seconds)) {
    return 0;
  }
  const size_t next_flush = zyl_atomic_load_int(&event_loop->next_flush_time);
  // The first test keeps the addition from overflowing. With a next flush at 101, the published
  // value counts up to second 111 and is reported as 0 from second 112 on.
  if (next_flush > SIZE_MAX - kIdleLoadSeconds || seconds > next_flush + kIdleLoadSeconds) {
    return 0;
  }
  return zyl_atomic_load_int(&event_loop->current_load_factor);
}

// ---- groups ----

namespace {

// Last step of a group's life, run at exit of the cleanup thread or directly when that
// registration fails.
void DestroyGroupMemory(void* user_data) {
  auto* group = static_cast<zyl_event_loop_group*>(user_data);
  // Copied out first because the options live inside the group. The callback runs after the
  // release, so its owner can take it as the sign that the group memory is gone.
  const zyl_shutdown_callback_options options = group->shutdown_options;
  zyl_mem_release(group->allocator, group);
  if (options.shutdown_callback_fn != nullptr) {
    options.shutdown_callback_fn(options.shutdown_callback_user_data);
  }
}

// Empties the list from the back, then frees its storage. It serves both the normal shutdown and
// the failure path of NewGroup.
void DestroyLoops(zyl_event_loop_group* group) {
  while (zyl_array_list_length(&group->event_loops) > 0) {
    zyl_event_loop* loop = nullptr;
    zyl_array_list_back(&group->event_loops, &loop);
    // The pointer leaves the list before its loop is destroyed, so the list never holds a dead
    // loop.
    zyl_array_list_pop_back(&group->event_loops);
    zyl_event_loop_destroy(loop);
  }
  zyl_array_list_clean_up(&group->event_loops);
}

// Runs on its own managed thread: the releasing thread may be one of the
// group's loops, which cannot join itself.
void DestroyAsyncThread(void* user_data) {
  auto* group = static_cast<zyl_event_loop_group*>(user_data);
  // Comes before the exit registration because the group memory holds the list being emptied here.
  DestroyLoops(group);
  if (zyl_thread_current_at_exit(DestroyGroupMemory, group) != ZYL_OP_SUCCESS) {
    // No room for the exit record: finish now rather than leak the group.
    DestroyGroupMemory(group);
  }
}

// Zero-reference callback of the group. It cannot report failure to whoever released the last
// reference, so a thread that cannot be created or launched is fatal.
void StartAsyncShutdown(void* user_data) {
  auto* group = static_cast<zyl_event_loop_group*>(user_data);
  zyl_thread cleanup_thread;
  if (zyl_thread_init(&cleanup_thread, group->allocator) != ZYL_OP_SUCCESS) {
    zyl_fatal_assert("zyl_thread_init(&cleanup_thread, el_group->allocator) == ZYL_OP_SUCCESS", __FILE__, __LINE__);
  }
  zyl_thread_options thread_options = *zyl_default_thread_options();
  // The thread object is a local that vanishes on return, so nobody is left to join it; the
  // managed strategy hands that duty to the thread library.
  thread_options.join_strategy = ZYL_TJS_MANAGED;
  thread_options.cpu_id = -1;
  if (zyl_thread_launch(&cleanup_thread, DestroyAsyncThread, group, &thread_options) != ZYL_OP_SUCCESS) {
    zyl_fatal_assert(
        "zyl_thread_launch(&cleanup_thread, s_event_loop_destroy_async_thread_fn, el_group, &thread_options) == "
        "ZYL_OP_SUCCESS",
        __FILE__, __LINE__);
  }
}

// Builds a group and starts its loops, or returns null with the error raised and nothing left
// running. In the pinned case the group may end up with fewer loops than el_count.
zyl_event_loop_group* NewGroup(zyl_allocator* alloc, zyl_io_clock_fn* clock, uint16_t el_count, bool pinned,
                               uint16_t cpu_group, zyl_new_event_loop_fn* new_loop_fn, void* new_loop_user_data,
                               const zyl_shutdown_callback_options* shutdown_options) {
  zyl_cpu_info* cpus = nullptr;
  size_t cpu_count = 0;
  if (pinned) {
    cpu_count = zyl_get_cpu_count_for_group(cpu_group);
    if (cpu_count == 0) {
      zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
      return nullptr;
    }
    cpus = static_cast<zyl_cpu_info*>(zyl_mem_calloc(alloc, cpu_count, sizeof(zyl_cpu_info)));
    if (cpus == nullptr) {
      return nullptr;
    }
    zyl_get_cpu_ids_for_group(cpu_group, cpus, cpu_count);
  }
  auto* group = static_cast<zyl_event_loop_group*>(zyl_mem_calloc(alloc, 1, sizeof(zyl_event_loop_group)));
  if (group == nullptr) {
    zyl_mem_release(alloc, cpus);
    return nullptr;
  }
  group->allocator = alloc;
  zyl_ref_count_init(&group->ref_count, group, StartAsyncShutdown);
  bool ok = zyl_array_list_init_dynamic(&group->event_loops, alloc, el_count, sizeof(zyl_event_loop*)) ==
            ZYL_OP_SUCCESS;
  // Creation stops at the first failure, while a skipped processor is no failure. If four
  // processors are listed, two of them suspected hyper-threads, then el_count 4 yields two loops.
  for (uint16_t i = 0; ok && i < el_count; ++i) {
    zyl_thread_options thread_options = *zyl_default_thread_options();
    zyl_event_loop_options options = {clock, nullptr};
    if (pinned) {
      if (i >= cpu_count || cpus[i].suspected_hyper_thread) {
        continue;
      }
      thread_options.cpu_id = cpus[i].cpu_id;
      // Points at a local of this iteration, so the factory must copy what it wants to keep beyond
      // its call.
      options.thread_options = &thread_options;
    }
    zyl_event_loop* loop = new_loop_fn(alloc, &options, new_loop_user_data);
    if (loop == nullptr) {
      ok = false;
      break;
    }
    if (zyl_array_list_push_back(&group->event_loops, &loop) != ZYL_OP_SUCCESS) {
      // The list did not take this loop, so DestroyLoops would not find it and it has to be
      // destroyed here.
      zyl_event_loop_destroy(loop);
      ok = false;
      break;
    }
    // The loop is already in the list when it is started, so one that fails to run is still
    // destroyed by the common failure path.
    if (zyl_event_loop_run(loop) != ZYL_OP_SUCCESS) {
      ok = false;
    }
  }
  zyl_mem_release(alloc, cpus);
  if (!ok) {
    // Saved because the teardown below may raise errors of its own and hide the cause.
    const int err = zyl_last_error();
    DestroyLoops(group);
    zyl_mem_release(alloc, group);
    zyl_raise_error(err);
    return nullptr;
  }
  // Stored after everything succeeded. The failure path frees the group directly, so a failed
  // creation does not invoke the shutdown callback.
  if (shutdown_options != nullptr) {
    group->shutdown_options = *shutdown_options;
  }
  return group;
}

zyl_event_loop* NewDefaultLoop(zyl_allocator* alloc, const zyl_event_loop_options* options, void*) {
  return zyl_event_loop_new_default_with_options(alloc, options);
}

uint16_t ThreadCount(uint16_t max_threads) {
  return max_threads != 0 ? max_threads : zyl_event_loop_group_default_loop_count(zyl_system_info_processor_count());
}

}  // namespace

// Uses half of the reported processors but keeps a count below 2 as it is: 8 gives 4, 3 gives 1,
// and 1 stays 1.
uint16_t zyl_event_loop_group_default_loop_count(size_t processor_count) {
  const uint16_t n = static_cast<uint16_t>(processor_count & 0xFFFF);
  return n < 2 ? n : static_cast<uint16_t>(n / 2);
}

struct zyl_event_loop_group* zyl_event_loop_group_new(struct zyl_allocator* alloc, zyl_io_clock_fn* clock,
                                                      uint16_t el_count, zyl_new_event_loop_fn* new_loop_fn,
                                                      void* new_loop_user_data,
                                                      const struct zyl_shutdown_callback_options* shutdown_options) {
  return NewGroup(alloc, clock, el_count, false, 0, new_loop_fn, new_loop_user_data, shutdown_options);
}

struct zyl_event_loop_group* zyl_event_loop_group_new_pinned_to_cpu_group(
    struct zyl_allocator* alloc, zyl_io_clock_fn* clock, uint16_t el_count, uint16_t cpu_group,
    zyl_new_event_loop_fn* new_loop_fn, void* new_loop_user_data,
    const struct zyl_shutdown_callback_options* shutdown_options) {
  return NewGroup(alloc, clock, el_count, true, cpu_group, new_loop_fn, new_loop_user_data, shutdown_options);
}

struct zyl_event_loop_group* zyl_event_loop_group_new_default(
    struct zyl_allocator* alloc, uint16_t max_threads, const struct zyl_shutdown_callback_options* shutdown_options) {
  return zyl_event_loop_group_new(alloc, zyl_high_res_clock_get_ticks, ThreadCount(max_threads), NewDefaultLoop,
                                  nullptr, shutdown_options);
}

struct zyl_event_loop_group* zyl_event_loop_group_new_default_pinned_to_cpu_group(
    struct zyl_allocator* alloc, uint16_t max_threads, uint16_t cpu_group,
    const struct zyl_shutdown_callback_options* shutdown_options) {
  return zyl_event_loop_group_new_pinned_to_cpu_group(alloc, zyl_high_res_clock_get_ticks, ThreadCount(max_threads),
                                                      cpu_group, NewDefaultLoop, nullptr, shutdown_options);
}

// Returns its argument, null included, so the call can be used inside an assignment.
struct zyl_event_loop_group* zyl_event_loop_group_acquire(struct zyl_event_loop_group* el_group) {
  if (el_group != nullptr) {
    zyl_ref_count_acquire(&el_group->ref_count);
  }
  return el_group;
}

// Dropping the last reference returns without waiting for the loops to end. The shutdown callback
// is how a caller learns that the group is finished.
void zyl_event_loop_group_release(struct zyl_event_loop_group* el_group) {
  if (el_group != nullptr) {
    zyl_ref_count_release(&el_group->ref_count);
  }
}

size_t zyl_event_loop_group_get_loop_count(struct zyl_event_loop_group* el_group) {
  return zyl_array_list_length(&el_group->event_loops);
}

// An index out of range gives null. The loop stays owned by the group, so the caller needs a group
// reference for as long as it uses the loop.
struct zyl_event_loop* zyl_event_loop_group_get_loop_at(struct zyl_event_loop_group* el_group, size_t index) {
  zyl_event_loop* loop = nullptr;
  if (zyl_array_list_get_at(&el_group->event_loops, &loop, index) != ZYL_OP_SUCCESS) {
    return nullptr;
  }
  return loop;
}

// Picks from two drawn candidates instead of scanning the whole group, which keeps the cost fixed
// while still steering away from busy loops. Taking the draw as an argument makes the choice
// repeatable for given loads.
struct zyl_event_loop* zyl_event_loop_group_get_next_loop_for_draw(struct zyl_event_loop_group* el_group,
                                                                   uint32_t random_draw) {
  const size_t count = zyl_event_loop_group_get_loop_count(el_group);
  if (count == 0) {
    return nullptr;
  }
  // The low and high halves of the draw give two indexes. With 4 loops, draw 0x00050003 gives a =
  // 3 and b = 5 % 4 = 1. Both may name the same loop, which is harmless.
  const size_t a = (random_draw & 0xFFFF) % count;
  const size_t b = (random_draw >> 16) % count;
  zyl_event_loop* loop_a = zyl_event_loop_group_get_loop_at(el_group, a);
  zyl_event_loop* loop_b = zyl_event_loop_group_get_loop_at(el_group, b);
  if (loop_a == nullptr || loop_b == nullptr) {
    zyl_fatal_assert("random_loop_a or random_loop_b is NULL.", __FILE__, __LINE__);
  }
  // On equal loads the second candidate wins.
  return zyl_event_loop_get_load_factor(loop_a) < zyl_event_loop_get_load_factor(loop_b) ? loop_a : loop_b;
}

struct zyl_event_loop* zyl_event_loop_group_get_next_loop(struct zyl_event_loop_group* el_group) {
  if (zyl_event_loop_group_get_loop_count(el_group) == 0) {
    return nullptr;
  }
  uint32_t draw = 0;
  zyl_device_random_u32(&draw);  // a failed draw leaves 0
  return zyl_event_loop_group_get_next_loop_for_draw(el_group, draw);
}
