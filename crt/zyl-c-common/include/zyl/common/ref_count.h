// Embedded atomic reference counts and the statistics-handler interface.
#pragma once

#include "zyl/common/atomics.h"

// Two independent interfaces share this header: a reference count embedded in the object it
// guards, and a vtable-based receiver of statistics. An owner initialises the count with the
// object and a callback for the last release, then pairs each acquire with one release.
struct zyl_allocator;
struct zyl_array_list;

typedef void(zyl_simple_completion_callback)(void*);

struct zyl_ref_count {
  struct zyl_atomic_var ref_count;
  // Kept because the callback receives only a void* and has no other way to find the object that
  // embeds the count.
  void* object;
  zyl_simple_completion_callback* on_zero_fn;
};

void zyl_ref_count_init(struct zyl_ref_count* ref_count, void* object, zyl_simple_completion_callback* on_zero_fn);
void* zyl_ref_count_acquire(struct zyl_ref_count* ref_count);
// After its own release a caller must not touch the object, as another thread may drop the last
// reference.
size_t zyl_ref_count_release(struct zyl_ref_count* ref_count);

struct zyl_crt_statistics_sample_interval {
  // Both ends are unsigned milliseconds: 5000 to 8000 spans 3000 ms, while reversed ends would
  // wrap to a huge span.
  uint64_t begin_time_ms;
  uint64_t end_time_ms;
};

struct zyl_crt_statistics_handler;

struct zyl_crt_statistics_handler_vtable {
  void (*process_statistics)(struct zyl_crt_statistics_handler* handler,
                             struct zyl_crt_statistics_sample_interval* interval, struct zyl_array_list* stats,
                             void* context);
  void (*destroy)(struct zyl_crt_statistics_handler* handler);
  uint64_t (*get_report_interval_ms)(struct zyl_crt_statistics_handler* handler);
};

struct zyl_crt_statistics_handler {
  struct zyl_crt_statistics_handler_vtable* vtable;
  struct zyl_allocator* allocator;
  void* impl;
};

void zyl_crt_statistics_handler_process_statistics(struct zyl_crt_statistics_handler* handler,
                                                   struct zyl_crt_statistics_sample_interval* interval,
                                                   struct zyl_array_list* stats, void* context);
uint64_t zyl_crt_statistics_handler_get_report_interval_ms(struct zyl_crt_statistics_handler* handler);
void zyl_crt_statistics_handler_destroy(struct zyl_crt_statistics_handler* handler);
