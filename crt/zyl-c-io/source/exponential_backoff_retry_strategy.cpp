// Exponential back-off with jitter: every token is bound to one loop of the
// group, and each retry is a task on that loop due after the back-off.
#include <string.h>

#include "zyl/common/mutex.h"
#include "zyl/common/system_info.h"
#include "zyl/common/task_scheduler.h"
#include "zyl/io/retry_strategy.h"

namespace {

// Retries are spaced by a growing, optionally randomised delay and run as tasks on event loops. A
// strategy holds the configuration and a reference to the loop group; acquiring a token picks a
// loop and queues the token's task to deliver it. Scheduling a retry computes the delay and queues
// that same task again, and RetryTask tells the two deliveries apart by which callback is set.
// Tokens hold a reference to their strategy, so the strategy and its group outlive them. The
// public functions at the end dispatch through the strategy's vtable.
const size_t kDefaultMaxRetries = 5;
const uint32_t kDefaultScaleFactorMs = 25;
// Highest shift that stays defined for a 64-bit value; it bounds both the configured retries and
// the exponent.
const size_t kMaxRetriesLimit = 63;

struct BackoffStrategy {
  zyl_retry_strategy base;
  zyl_exponential_backoff_retry_options config;
};

// State of one token. The fields up to bound_loop are copied from the strategy or track its
// progress, and the single retry_task is reused, so it may be queued just once at a time.
struct BackoffToken {
  zyl_retry_token base;
  zyl_atomic_var current_retry_count;
  // Delay in nanoseconds used by the previous retry. It starts at 0 from the zeroed allocation,
  // which makes the first decorrelated delay fall back to full jitter.
  uint64_t last_backoff;
  size_t max_retries;
  uint64_t backoff_scale_factor_ns;
  zyl_exponential_backoff_jitter_mode jitter_mode;
  zyl_generate_random_fn* generate_random;
  zyl_event_loop* bound_loop;
  zyl_task retry_task;
  // Callbacks of the pending delivery, guarded by the mutex. A non-null callback means that the
  // task is queued or about to be.
  struct {
    zyl_mutex mutex;
    zyl_retry_strategy_on_retry_token_acquired_fn* acquired_fn;
    zyl_retry_strategy_on_retry_ready_fn* retry_ready_fn;
    void* user_data;
  } thread_data;
};

uint64_t DeviceRandom() {
  uint64_t value = 0;
  zyl_device_random_u64(&value);
  return value;
}

// Clamps to UINT64_MAX, so an overflowing delay becomes very long instead of wrapping to a short
// one.
uint64_t MulSaturating(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

void LockOrDie(zyl_mutex* mutex) {
  if (zyl_mutex_lock(mutex) != ZYL_OP_SUCCESS) {
    zyl_fatal_assert("Retry token mutex acquisition failed", __FILE__, __LINE__);
  }
}

void UnlockOrDie(zyl_mutex* mutex) {
  if (zyl_mutex_unlock(mutex) != ZYL_OP_SUCCESS) {
    zyl_fatal_assert("Retry token mutex release failed", __FILE__, __LINE__);
  }
}

// Runs on the bound loop and delivers either the new token or a due retry. The callbacks are
// called after the mutex is unlocked, because they may call back into ScheduleRetry, which takes
// the same mutex.
void RetryTask(zyl_task*, void* arg, zyl_task_status status) {
  auto* token = static_cast<BackoffToken*>(arg);
  LockOrDie(&token->thread_data.mutex);
  zyl_retry_strategy_on_retry_token_acquired_fn* acquired_fn = token->thread_data.acquired_fn;
  zyl_retry_strategy_on_retry_ready_fn* retry_ready_fn = token->thread_data.retry_ready_fn;
  void* user_data = token->thread_data.user_data;
  // Cleared before the callback runs, since ScheduleRetry refuses a token that still has one set.
  // This lets a callback schedule the next retry right away.
  token->thread_data.acquired_fn = nullptr;
  token->thread_data.retry_ready_fn = nullptr;
  token->thread_data.user_data = nullptr;
  UnlockOrDie(&token->thread_data.mutex);
  // A canceled task still invokes its callback, with an error code, so the waiting caller is not
  // left hanging.
  const int error_code = status == ZYL_TASK_STATUS_CANCELED ? ZYL_ERROR_IO_OPERATION_CANCELLED : ZYL_OP_SUCCESS;
  // Keeps the token alive even if the callback releases it. For a retry with one user reference
  // the count goes from 2 to 3, and the two releases below bring it back to 1. For an acquisition
  // the initial reference passes to the receiver.
  zyl_retry_token_acquire(&token->base);
  if (acquired_fn != nullptr) {
    ZYL_LOGF_DEBUG(ZYL_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY, "id=%p: Vending retry_token %p",
                   static_cast<void*>(token->base.retry_strategy), static_cast<void*>(token));
    acquired_fn(token->base.retry_strategy, error_code, &token->base, user_data);
  } else if (retry_ready_fn != nullptr) {
    ZYL_LOGF_DEBUG(ZYL_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY, "id=%p: Invoking retry_ready for token %p",
                   static_cast<void*>(token->base.retry_strategy), static_cast<void*>(token));
    retry_ready_fn(&token->base, error_code, user_data);
    zyl_retry_token_release(&token->base);  // the scheduling reference
  }
  zyl_retry_token_release(&token->base);
}

// Success means that the delivery was queued; the token itself arrives later through on_acquired.
// The partition and timeout arguments are ignored by this strategy.
int AcquireToken(zyl_retry_strategy* strategy, const zyl_byte_cursor*,
                 zyl_retry_strategy_on_retry_token_acquired_fn* on_acquired, void* user_data, uint64_t) {
  auto* impl = static_cast<BackoffStrategy*>(strategy->impl);
  zyl_event_loop* loop = zyl_event_loop_group_get_next_loop(impl->config.el_group);
  if (loop == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);  // a group without loops cannot run retries
  }
  auto* token = static_cast<BackoffToken*>(zyl_mem_calloc(strategy->allocator, 1, sizeof(BackoffToken)));
  if (token == nullptr) {
    return ZYL_OP_ERR;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY, "id=%p: Initializing retry token %p",
                 static_cast<void*>(strategy), static_cast<void*>(token));
  token->base.allocator = strategy->allocator;
  token->base.retry_strategy = strategy;
  zyl_atomic_init_int(&token->base.ref_count, 1);
  // Paired with the release in ReleaseToken.
  zyl_retry_strategy_acquire(strategy);
  token->base.impl = token;
  token->bound_loop = loop;
  token->max_retries = impl->config.max_retries;
  // Milliseconds to nanoseconds: the default of 25 becomes 25,000,000.
  token->backoff_scale_factor_ns = MulSaturating(impl->config.backoff_scale_factor_ms, 1000000ULL);
  token->jitter_mode = impl->config.jitter_mode;
  token->generate_random = impl->config.generate_random;
  zyl_atomic_init_int(&token->current_retry_count, 0);
  token->thread_data.acquired_fn = on_acquired;
  token->thread_data.user_data = user_data;
  if (zyl_mutex_init(&token->thread_data.mutex) != ZYL_OP_SUCCESS) {
    zyl_fatal_assert("Retry strategy mutex initialization failed", __FILE__, __LINE__);
  }
  zyl_task_init(&token->retry_task, RetryTask, token, "zyl_exponential_backoff_retry_task");
  // Must come last. The loop may run RetryTask on another thread at once, so the callback, mutex
  // and task have to be ready.
  zyl_event_loop_schedule_task_now(token->bound_loop, &token->retry_task);
  return ZYL_OP_SUCCESS;
}

// Queues the token's task for its next attempt. It fails when the retries are used up or when a
// delivery is still pending.
int ScheduleRetry(zyl_retry_token* base, zyl_retry_error_type error_type, zyl_retry_strategy_on_retry_ready_fn* ready,
                  void* user_data) {
  auto* token = static_cast<BackoffToken*>(base->impl);
  ZYL_LOGF_DEBUG(ZYL_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY, "id=%p: Attempting retry on token %p with error type %d",
                 static_cast<void*>(base->retry_strategy), static_cast<void*>(token), static_cast<int>(error_type));
  uint64_t schedule_at = 0;
  // Client errors skip the limit, the counter and the back-off, and keep the due time of 0, so the
  // task is due at once.
  if (error_type != ZYL_RETRY_ERROR_TYPE_CLIENT_ERROR) {
    const size_t count = zyl_atomic_load_int(&token->current_retry_count);
    // With max_retries at 5, counts 0 to 4 pass and the sixth request is refused.
    if (count >= token->max_retries) {
      ZYL_LOGF_WARN(ZYL_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY,
                    "id=%p: token %p has exhausted allowed retries. Retry count %zu max retries %zu",
                    static_cast<void*>(base->retry_strategy), static_cast<void*>(token), count, token->max_retries);
      return zyl_raise_error(ZYL_IO_MAX_RETRIES_EXCEEDED);
    }
    const uint64_t backoff = zyl_exponential_backoff_compute(token->jitter_mode, count, token->backoff_scale_factor_ns,
                                                             token->last_backoff, token->generate_random);
    uint64_t now = 0;
    zyl_event_loop_current_clock_time(token->bound_loop, &now);
    // Capped, because a wrapped sum would lie in the past and make the retry run immediately.
    schedule_at = now > UINT64_MAX - backoff ? UINT64_MAX : now + backoff;
    token->last_backoff = backoff;
    zyl_atomic_fetch_add(&token->current_retry_count, 1);
    ZYL_LOGF_DEBUG(ZYL_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY, "id=%p: Computed backoff value of %lluns on token %p",
                   static_cast<void*>(base->retry_strategy), static_cast<unsigned long long>(backoff),
                   static_cast<void*>(token));
  }
  LockOrDie(&token->thread_data.mutex);
  // A token whose acquisition is not yet delivered has its task queued as
  // well: scheduling that task a second time would corrupt the loop's queue.
  if (token->thread_data.retry_ready_fn != nullptr || token->thread_data.acquired_fn != nullptr) {
    UnlockOrDie(&token->thread_data.mutex);
    ZYL_LOGF_ERROR(ZYL_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY, "id=%p: retry token %p is already scheduled.",
                   static_cast<void*>(base->retry_strategy), static_cast<void*>(token));
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  // Setting this under the lock claims the task: a second caller is turned away until RetryTask
  // clears it. The reference is also taken before the task is queued, because the task may run and
  // release it immediately.
  token->thread_data.retry_ready_fn = ready;
  token->thread_data.user_data = user_data;
  zyl_retry_token_acquire(base);  // held by the task
  UnlockOrDie(&token->thread_data.mutex);
  zyl_event_loop_schedule_task_future(token->bound_loop, &token->retry_task, schedule_at);
  return ZYL_OP_SUCCESS;
}

int RecordSuccess(zyl_retry_token*) { return ZYL_OP_SUCCESS; }

// Runs when the last token reference goes. The strategy may be destroyed by the release here, but
// the steps after it read just the token's own fields.
void ReleaseToken(zyl_retry_token* base) {
  auto* token = static_cast<BackoffToken*>(base->impl);
  zyl_retry_strategy_release(base->retry_strategy);
  zyl_mutex_clean_up(&token->thread_data.mutex);
  zyl_mem_release(base->allocator, token);
}

void DestroyStrategy(zyl_retry_strategy* strategy) {
  auto* impl = static_cast<BackoffStrategy*>(strategy->impl);
  // Read out before the release, since the configuration sits in the memory being freed. The group
  // goes last and may start its own shutdown.
  zyl_event_loop_group* group = impl->config.el_group;
  zyl_mem_release(strategy->allocator, impl);
  zyl_event_loop_group_release(group);
}

zyl_retry_strategy_vtable s_vtable = {DestroyStrategy, AcquireToken, ScheduleRetry, RecordSuccess, ReleaseToken};

}  // namespace

// Computes one delay in nanoseconds from its arguments alone, apart from the random source. The
// base is scale_ns times 2 to the retry count: with 25 ms and a count of 3 it is 200 ms. Without
// jitter that is the result; full and default jitter draw below it.
uint64_t zyl_exponential_backoff_compute(enum zyl_exponential_backoff_jitter_mode mode, size_t retry_count,
                                         uint64_t scale_ns, uint64_t last_backoff_ns,
                                         zyl_generate_random_fn* generate_random) {
  // Shifting a 64-bit value by 64 or more is undefined, and this function can be called with a
  // count that no strategy has checked.
  const size_t n = retry_count > kMaxRetriesLimit ? kMaxRetriesLimit : retry_count;
  const uint64_t base = MulSaturating(static_cast<uint64_t>(1) << n, scale_ns);
  zyl_generate_random_fn* random = generate_random != nullptr ? generate_random : DeviceRandom;
  switch (mode) {
    case ZYL_EXPONENTIAL_BACKOFF_JITTER_NONE:
      return base;
    case ZYL_EXPONENTIAL_BACKOFF_JITTER_DECORRELATED:
      // Decorrelated jitter builds on the previous delay instead of the count. With a scale of 25
      // ms and a last delay of 40 ms, the draw lies from 25 ms up to but not including 120 ms. A
      // last delay of 5 ms triples to 15 ms, so the bounds swap to 15 and 25.
      if (last_backoff_ns != 0) {
        const uint64_t tripled = MulSaturating(last_backoff_ns, 3);
        const uint64_t low = scale_ns < tripled ? scale_ns : tripled;
        const uint64_t high = scale_ns < tripled ? tripled : scale_ns;
        // Equal bounds would make the divisor zero, so they are handled before the modulo.
        return low == high ? 0 : low + random() % (high - low);
      }
      break;
    case ZYL_EXPONENTIAL_BACKOFF_JITTER_DEFAULT:
    case ZYL_EXPONENTIAL_BACKOFF_JITTER_FULL:
      break;
  }
  // The result ranges from 0 to base - 1, so a retry may happen with no delay at all. A base of 0
  // must not reach the modulo.
  return base == 0 ? 0 : random() % base;
}

// Returns a strategy with one reference, owned by the caller, or null on a bad configuration or
// failed allocation.
struct zyl_retry_strategy* zyl_retry_strategy_new_exponential_backoff(
    struct zyl_allocator* allocator, const struct zyl_exponential_backoff_retry_options* config) {
  // The jitter mode is checked at both ends because an enum argument can carry a value outside its
  // named range.
  if (config->el_group == nullptr || config->max_retries > kMaxRetriesLimit ||
      static_cast<int>(config->jitter_mode) < 0 || config->jitter_mode > ZYL_EXPONENTIAL_BACKOFF_JITTER_DECORRELATED) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  auto* impl = static_cast<BackoffStrategy*>(zyl_mem_calloc(allocator, 1, sizeof(BackoffStrategy)));
  if (impl == nullptr) {
    return nullptr;
  }
  // Logs the values as passed in, so a setting left at 0 shows as 0 and not as the default chosen
  // below.
  ZYL_LOGF_INFO(ZYL_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY,
                "id=%p: Initializing exponential backoff retry strategy with scale factor: %u jitter mode: %d and max "
                "retries %zu",
                static_cast<void*>(impl), config->backoff_scale_factor_ms, static_cast<int>(config->jitter_mode),
                config->max_retries);
  impl->base.allocator = allocator;
  impl->base.vtable = &s_vtable;
  impl->base.impl = impl;
  zyl_atomic_init_int(&impl->base.ref_count, 1);
  // Defaults are filled into this copy, leaving the caller's struct unchanged. A max_retries of 0
  // therefore means 5 and cannot be used to switch retries off.
  impl->config = *config;
  if (impl->config.max_retries == 0) impl->config.max_retries = kDefaultMaxRetries;
  if (impl->config.backoff_scale_factor_ms == 0) impl->config.backoff_scale_factor_ms = kDefaultScaleFactorMs;
  if (impl->config.generate_random == nullptr) impl->config.generate_random = DeviceRandom;
  // The strategy's own reference, dropped in DestroyStrategy, so the caller may release its own
  // after this returns.
  zyl_event_loop_group_acquire(impl->config.el_group);
  return &impl->base;
}

void zyl_retry_strategy_acquire(struct zyl_retry_strategy* retry_strategy) {
  zyl_atomic_fetch_add(&retry_strategy->ref_count, 1);
}

void zyl_retry_strategy_release(struct zyl_retry_strategy* retry_strategy) {
  // fetch_sub yields the value before the decrement, so 1 identifies the caller that dropped the
  // last reference.
  if (retry_strategy != nullptr && zyl_atomic_fetch_sub(&retry_strategy->ref_count, 1) == 1) {
    retry_strategy->vtable->destroy(retry_strategy);
  }
}

int zyl_retry_strategy_acquire_retry_token(struct zyl_retry_strategy* retry_strategy,
                                           const struct zyl_byte_cursor* partition_id,
                                           zyl_retry_strategy_on_retry_token_acquired_fn* on_acquired,
                                           void* user_data, uint64_t timeout_ms) {
  return retry_strategy->vtable->acquire_token(retry_strategy, partition_id, on_acquired, user_data, timeout_ms);
}

// The caller must hold a token reference during the call; the pending task takes its own.
int zyl_retry_strategy_schedule_retry(struct zyl_retry_token* token, enum zyl_retry_error_type error_type,
                                      zyl_retry_strategy_on_retry_ready_fn* retry_ready, void* user_data) {
  return token->retry_strategy->vtable->schedule_retry(token, error_type, retry_ready, user_data);
}

int zyl_retry_token_record_success(struct zyl_retry_token* token) {
  return token->retry_strategy->vtable->record_success(token);
}

void zyl_retry_token_acquire(struct zyl_retry_token* token) { zyl_atomic_fetch_add(&token->ref_count, 1); }

// Null is accepted here, unlike in the acquire above. The token reaches its strategy through its
// own pointer, which stays valid because the token holds a strategy reference.
void zyl_retry_token_release(struct zyl_retry_token* token) {
  if (token != nullptr && zyl_atomic_fetch_sub(&token->ref_count, 1) == 1) {
    token->retry_strategy->vtable->release_token(token);
  }
}
