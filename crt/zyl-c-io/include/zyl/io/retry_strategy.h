// Retry strategies: exponential back-off with jitter, and the standard
// strategy that puts a per-partition token bucket in front of it.
#pragma once

#include "zyl/common/atomics.h"
#include "zyl/common/byte_buf.h"
#include "zyl/io/event_loop.h"

// Declares a strategy whose behaviour sits behind a table of functions, and the tokens it hands
// out. A caller asks for a token for a partition and receives it in a callback, then schedules
// each retry on that token and learns through a second callback when to go ahead. Success is
// recorded on the token. Strategies and tokens carry separate reference counts, each with its own
// acquire and release calls.
struct zyl_retry_strategy;
struct zyl_retry_token;

// The acquire call itself returns just an int; the token is delivered here, next to an error code
// and the caller's own user_data.
typedef void(zyl_retry_strategy_on_retry_token_acquired_fn)(struct zyl_retry_strategy* retry_strategy,
                                                            int error_code, struct zyl_retry_token* token,
                                                            void* user_data);
typedef void(zyl_retry_strategy_on_retry_ready_fn)(struct zyl_retry_token* token, int error_code, void* user_data);
typedef uint64_t(zyl_generate_random_fn)(void);

enum zyl_retry_error_type : int {
  ZYL_RETRY_ERROR_TYPE_TRANSIENT = 0,
  ZYL_RETRY_ERROR_TYPE_THROTTLING = 1,
  ZYL_RETRY_ERROR_TYPE_SERVER_ERROR = 2,
  ZYL_RETRY_ERROR_TYPE_CLIENT_ERROR = 3,
};

// The last three entries receive a token and no strategy, so an implementation gets back to its
// strategy through the token's retry_strategy field.
struct zyl_retry_strategy_vtable {
  void (*destroy)(struct zyl_retry_strategy* retry_strategy);
  int (*acquire_token)(struct zyl_retry_strategy* retry_strategy, const struct zyl_byte_cursor* partition_id,
                       zyl_retry_strategy_on_retry_token_acquired_fn* on_acquired, void* user_data,
                       uint64_t timeout_ms);
  int (*schedule_retry)(struct zyl_retry_token* token, enum zyl_retry_error_type error_type,
                        zyl_retry_strategy_on_retry_ready_fn* retry_ready, void* user_data);
  int (*record_success)(struct zyl_retry_token* token);
  void (*release_token)(struct zyl_retry_token* token);
};

struct zyl_retry_strategy {
  struct zyl_allocator* allocator;
  struct zyl_retry_strategy_vtable* vtable;
  // Atomic, so holders on different threads can take and drop references without a shared lock.
  struct zyl_atomic_var ref_count;
  void* impl;
};

struct zyl_retry_token {
  struct zyl_allocator* allocator;
  struct zyl_retry_strategy* retry_strategy;
  struct zyl_atomic_var ref_count;
  void* impl;
};

enum zyl_exponential_backoff_jitter_mode : int {
  // Zero, so a zero-filled options struct selects this mode.
  ZYL_EXPONENTIAL_BACKOFF_JITTER_DEFAULT = 0,
  ZYL_EXPONENTIAL_BACKOFF_JITTER_NONE,
  ZYL_EXPONENTIAL_BACKOFF_JITTER_FULL,
  ZYL_EXPONENTIAL_BACKOFF_JITTER_DECORRELATED,
};

struct zyl_exponential_backoff_retry_options {
  // The one field here with no fallback noted for a null value, so a zero-filled struct still
  // needs it filled in.
  struct zyl_event_loop_group* el_group;
  size_t max_retries;               // 0: 5
  // Milliseconds here, whereas zyl_exponential_backoff_compute takes its scale in nanoseconds: 25
  // ms corresponds to a scale_ns of 25,000,000.
  uint32_t backoff_scale_factor_ms;  // 0: 25
  enum zyl_exponential_backoff_jitter_mode jitter_mode;
  zyl_generate_random_fn* generate_random;  // null: the system's random device
};

struct zyl_standard_retry_options {
  // The same struct has another fallback when nested here: a max_retries of 0 stands for 3, not
  // for the 5 of the plain back-off strategy.
  struct zyl_exponential_backoff_retry_options backoff_retry_options;  // max_retries 0: 3
  size_t initial_bucket_capacity;                                      // 0: 500
};

struct zyl_retry_strategy* zyl_retry_strategy_new_exponential_backoff(
    struct zyl_allocator* allocator, const struct zyl_exponential_backoff_retry_options* config);
struct zyl_retry_strategy* zyl_retry_strategy_new_standard(struct zyl_allocator* allocator,
                                                           const struct zyl_standard_retry_options* config);
void zyl_retry_strategy_acquire(struct zyl_retry_strategy* retry_strategy);
void zyl_retry_strategy_release(struct zyl_retry_strategy* retry_strategy);
int zyl_retry_strategy_acquire_retry_token(struct zyl_retry_strategy* retry_strategy,
                                           const struct zyl_byte_cursor* partition_id,
                                           zyl_retry_strategy_on_retry_token_acquired_fn* on_acquired,
                                           void* user_data, uint64_t timeout_ms);
// Takes no strategy argument, because the token already points to the one it came from.
int zyl_retry_strategy_schedule_retry(struct zyl_retry_token* token, enum zyl_retry_error_type error_type,
                                      zyl_retry_strategy_on_retry_ready_fn* retry_ready, void* user_data);
int zyl_retry_token_record_success(struct zyl_retry_token* token);
void zyl_retry_token_acquire(struct zyl_retry_token* token);
void zyl_retry_token_release(struct zyl_retry_token* token);

// The back-off before retry number retry_count + 1 (saturating), for tests
// and for the strategy itself.
uint64_t zyl_exponential_backoff_compute(enum zyl_exponential_backoff_jitter_mode mode, size_t retry_count,
                                         uint64_t scale_ns, uint64_t last_backoff_ns,
                                         zyl_generate_random_fn* generate_random);
// The current bucket capacity of a partition of a standard strategy, or
// SIZE_MAX when the partition has no bucket yet (diagnostics).
size_t zyl_retry_strategy_standard_bucket_capacity(struct zyl_retry_strategy* strategy,
                                                   const struct zyl_byte_cursor* partition_id);
