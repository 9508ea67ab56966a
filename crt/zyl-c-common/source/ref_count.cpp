// Reference counts and the statistics-handler dispatch.
#include "zyl/common/ref_count.h"

void zyl_ref_count_init(struct zyl_ref_count* ref_count, void* object, zyl_simple_completion_callback* on_zero_fn) {
  zyl_atomic_init_int(&ref_count->ref_count, 1);
  ref_count->object = object;
  ref_count->on_zero_fn = on_zero_fn;
}

void* zyl_ref_count_acquire(struct zyl_ref_count* ref_count) {
  zyl_atomic_fetch_add(&ref_count->ref_count, 1);
  return ref_count->object;
}

size_t zyl_ref_count_release(struct zyl_ref_count* ref_count) {
  const size_t before = zyl_atomic_fetch_sub(&ref_count->ref_count, 1);
  // A release past zero is the caller's broken invariant: the count would
  // wrap and the object, already given to its on-zero function, be used again.
  ZYL_FATAL_ASSERT(before != 0);
  if (before == 1) {
    ref_count->on_zero_fn(ref_count->object);
    return 0;
  }
  return before - 1;
}

void zyl_crt_statistics_handler_process_statistics(struct zyl_crt_statistics_handler* handler,
                                                   struct zyl_crt_statistics_sample_interval* interval,
                                                   struct zyl_array_list* stats, void* context) {
  handler->vtable->process_statistics(handler, interval, stats, context);
}

uint64_t zyl_crt_statistics_handler_get_report_interval_ms(struct zyl_crt_statistics_handler* handler) {
  return handler->vtable->get_report_interval_ms(handler);
}

void zyl_crt_statistics_handler_destroy(struct zyl_crt_statistics_handler* handler) {
  if (handler != nullptr && handler->vtable->destroy != nullptr) {
    handler->vtable->destroy(handler);
  }
}
