// Threads with launch options, exit callbacks, one-time initialisation and the
// managed threads that the runtime's shut-down joins together.
#pragma once

#include <pthread.h>

#include "zyl/common/allocator.h"

// A thread record is initialised, launched with a function, an argument and options, and then
// joined. The join strategy decides who does that: with the manual one the owner calls
// zyl_thread_join, while managed threads are counted and joined together by
// zyl_thread_join_all_managed.
struct zyl_linked_list;
struct zyl_linked_list_node;

enum zyl_thread_detach_state {
  // Starting at 1 keeps a zero-filled record from looking like a valid state.
  ZYL_THREAD_NOT_CREATED = 1,
  ZYL_THREAD_JOINABLE,
  ZYL_THREAD_JOIN_COMPLETED,
  ZYL_THREAD_MANAGED,
};

enum zyl_thread_join_strategy {
  ZYL_TJS_MANUAL = 0,
  ZYL_TJS_MANAGED,
};

struct zyl_thread_options {
  size_t stack_size;
  // Zero names processor 0, so zero-filled options would pin the thread there; start from
  // zyl_default_thread_options instead.
  int32_t cpu_id;  // -1: no affinity
  enum zyl_thread_join_strategy join_strategy;
};

typedef pthread_once_t zyl_thread_once;
#define ZYL_THREAD_ONCE_STATIC_INIT PTHREAD_ONCE_INIT
typedef pthread_t zyl_thread_id_t;

struct zyl_thread {
  struct zyl_allocator* allocator;
  enum zyl_thread_detach_state detach_state;
  zyl_thread_id_t thread_id;
};

typedef void(zyl_thread_atexit_fn)(void* user_data);

const struct zyl_thread_options* zyl_default_thread_options(void);
int zyl_thread_init(struct zyl_thread* thread, struct zyl_allocator* allocator);
// arg is a bare pointer, so its target must stay alive until the new thread has finished with it.
int zyl_thread_launch(struct zyl_thread* thread, void (*func)(void* arg), void* arg,
                      const struct zyl_thread_options* options);
int zyl_thread_join(struct zyl_thread* thread);
void zyl_thread_clean_up(struct zyl_thread* thread);
zyl_thread_id_t zyl_thread_get_id(struct zyl_thread* thread);
enum zyl_thread_detach_state zyl_thread_get_detach_state(struct zyl_thread* thread);
zyl_thread_id_t zyl_thread_current_thread_id(void);
// pthread_t is opaque, so portable code compares ids through a function, not with ==.
bool zyl_thread_thread_id_equal(zyl_thread_id_t t1, zyl_thread_id_t t2);
void zyl_thread_current_sleep(uint64_t nanos);
int zyl_thread_current_at_exit(zyl_thread_atexit_fn* callback, void* user_data);
void zyl_thread_call_once(zyl_thread_once* flag, void (*call_once)(void*), void* user_data);

// Managed-thread bookkeeping.
void zyl_thread_increment_unjoined_count(void);
// Balance each increment with one decrement, or the count never returns to zero.
void zyl_thread_decrement_unjoined_count(void);
size_t zyl_thread_get_managed_thread_count(void);
void zyl_thread_set_managed_join_timeout_ns(uint64_t timeout_in_ns);
int zyl_thread_join_all_managed(void);
void zyl_thread_pending_join_add(struct zyl_linked_list_node* node);
void zyl_thread_join_and_free_wrapper_list(struct zyl_linked_list* wrapper_list);
void zyl_thread_initialize_thread_management(void);

// The 8-hex-digit text of a thread id (size must be 9).
int zyl_thread_id_t_to_string(zyl_thread_id_t thread_id, char* buffer, size_t bufsz);
