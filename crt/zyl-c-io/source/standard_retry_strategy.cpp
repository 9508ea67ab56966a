// The standard retry strategy: a token bucket per partition in front of an
// exponential back-off strategy, so that a failing endpoint is not hammered.
#include <string.h>

#include "zyl/common/hash_table.h"
#include "zyl/common/mutex.h"
#include "zyl/common/string.h"
#include "zyl/io/retry_strategy.h"

namespace {

// Limits retries by giving each partition a bucket of units that retries spend and successes
// refill, and leaves the waiting to a wrapped exponential back-off strategy. AcquireToken finds or
// creates the bucket and asks the inner strategy for its own token; OnBackingTokenAcquired then
// hands the outer token to the caller. ScheduleRetry takes the cost before the inner strategy is
// asked to wait, and RecordSuccess pays back the token's last cost. The strategy's lock guards the
// table and each bucket's lock guards its level. Buckets live until DestroyStrategy, which tokens
// hold off by a reference to the strategy.
const size_t kDefaultMaxRetries = 3;
const size_t kDefaultBucketCapacity = 500;
// If no success is recorded, a bucket of 500 units is drained by 50 transient retries at 10 units,
// or by 100 retries at the lower cost of 5.
const size_t kTransientCost = 10;
const size_t kThrottlingCost = 5;
const size_t kBucketTableSize = 16;

// The id given to a bucket whose partition has zero length. It is static, so the clean-up code
// compares addresses to avoid destroying it.
ZYL_STATIC_STRING_FROM_LITERAL(s_empty_partition, "");

struct StandardStrategy;

struct Bucket {
  zyl_allocator* allocator;
  // A plain pointer without a reference: the owner's table holds the bucket, so the bucket goes
  // first.
  StandardStrategy* owner;
  const zyl_string* partition_id;
  // Points into partition_id, and the table is given the address of this field. The bucket must
  // therefore stay in place, with its id intact, while it is in the table.
  zyl_byte_cursor partition_id_cur;  // the table key
  struct {
    zyl_mutex lock;
    // Stays between 0 and the owner's max_capacity.
    size_t current_capacity;
  } synced;
};

struct StandardStrategy {
  zyl_retry_strategy base;
  zyl_retry_strategy* exponential_backoff;
  // Set once at creation, so it is read without the strategy's lock.
  size_t max_capacity;
  zyl_hash_table token_buckets;
  zyl_mutex lock;
};

struct StandardToken {
  zyl_retry_token base;
  Bucket* bucket;
  // Null until OnBackingTokenAcquired reports success.
  zyl_retry_token* exp_token;
  zyl_retry_strategy_on_retry_token_acquired_fn* original_on_acquired;
  zyl_retry_strategy_on_retry_ready_fn* original_on_ready;
  // The units that the next RecordSuccess pays back: 1 for a new token, the cost of the latest
  // scheduled retry after that, and 0 once a success has been recorded.
  size_t last_retry_cost;
  // Belongs to the acquire callback at first; ScheduleRetry replaces it with the data for the
  // ready callback.
  void* original_user_data;
};

// Must ignore case just as the table's hash function does, or equal keys could land in different
// places. Partitions "Host" and "host" thus share one bucket.
bool CursorEqIgnoreCase(const void* a, const void* b) {
  return zyl_byte_cursor_eq_ignore_case(static_cast<const zyl_byte_cursor*>(a),
                                        static_cast<const zyl_byte_cursor*>(b));
}

void DestroyBucket(void* value) {
  auto* bucket = static_cast<Bucket*>(value);
  // Logged first, because the cursor points into the string destroyed below.
  ZYL_LOGF_TRACE(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: destroying bucket partition %.*s",
                 static_cast<void*>(bucket->owner), static_cast<int>(bucket->partition_id_cur.len),
                 reinterpret_cast<const char*>(bucket->partition_id_cur.ptr));
  if (bucket->partition_id != s_empty_partition) {
    zyl_string_destroy(const_cast<zyl_string*>(bucket->partition_id));
  }
  zyl_mutex_clean_up(&bucket->synced.lock);
  zyl_mem_release(bucket->allocator, bucket);
}

const char* LastErrorText() { return zyl_error_debug_str(zyl_last_error()); }

void OnBackingTokenAcquired(zyl_retry_strategy*, int error_code, zyl_retry_token* exp_token, void* user_data) {
  auto* token = static_cast<StandardToken*>(user_data);
  ZYL_LOGF_DEBUG(ZYL_LS_IO_STANDARD_RETRY_STRATEGY,
                 "id=%p: token acquired callback invoked with error %s with token %p and nested token %p",
                 static_cast<void*>(token->base.retry_strategy), zyl_error_str(error_code), static_cast<void*>(token),
                 static_cast<void*>(exp_token));
  if (error_code == ZYL_OP_SUCCESS) {
    token->exp_token = exp_token;
  }
  // The extra reference keeps the token alive through the callback, in which the caller may
  // release its own. The count goes from 1 to 2; after a success the last line returns it to 1,
  // which is the caller's, and after a failure the two releases bring it to 0 and free the token.
  zyl_retry_token_acquire(&token->base);
  ZYL_LOGF_TRACE(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: invoking on_retry_token_acquired callback",
                 static_cast<void*>(token->base.retry_strategy));
  token->original_on_acquired(token->base.retry_strategy, error_code,
                              error_code == ZYL_OP_SUCCESS ? &token->base : nullptr, token->original_user_data);
  ZYL_LOGF_TRACE(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: on_retry_token_acquired callback completed",
                 static_cast<void*>(token->base.retry_strategy));
  if (error_code != ZYL_OP_SUCCESS) {
    zyl_retry_token_release(&token->base);  // the caller never got the token
    // The inner token was not stored in token->exp_token on failure, so ReleaseToken would not
    // release this one.
    if (exp_token != nullptr) {
      zyl_retry_token_release(exp_token);
    }
  }
  zyl_retry_token_release(&token->base);
}

// A successful return means only that the request was passed on; the token itself reaches the
// caller through on_acquired.
int AcquireToken(zyl_retry_strategy* strategy, const zyl_byte_cursor* partition_id,
                 zyl_retry_strategy_on_retry_token_acquired_fn* on_acquired, void* user_data, uint64_t timeout_ms) {
  auto* impl = static_cast<StandardStrategy*>(strategy->impl);
  zyl_byte_cursor partition = {0, nullptr};
  // A null partition and one of zero length are treated alike.
  if (partition_id != nullptr && partition_id->len > 0) {
    partition = *partition_id;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: attempting to acquire retry token for partition_id %.*s",
                 static_cast<void*>(strategy), static_cast<int>(partition.len),
                 reinterpret_cast<const char*>(partition.ptr));
  // Allocated before the lock is taken, so a failure has nothing to undo. The zeroed memory also
  // leaves exp_token null.
  auto* token = static_cast<StandardToken*>(zyl_mem_calloc(strategy->allocator, 1, sizeof(StandardToken)));
  if (token == nullptr) {
    return ZYL_OP_ERR;
  }
  // The lock covers both the search and the insertion, so two threads that meet a new partition
  // cannot each create a bucket for it.
  zyl_mutex_lock(&impl->lock);
  zyl_hash_element* element = nullptr;
  zyl_hash_table_find(&impl->token_buckets, &partition, &element);
  Bucket* bucket = nullptr;
  if (element != nullptr) {
    bucket = static_cast<Bucket*>(element->value);
    ZYL_LOGF_DEBUG(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: bucket %p for partition_id %.*s found",
                   static_cast<void*>(strategy), static_cast<void*>(bucket), static_cast<int>(partition.len),
                   reinterpret_cast<const char*>(partition.ptr));
  } else {
    ZYL_LOGF_DEBUG(ZYL_LS_IO_STANDARD_RETRY_STRATEGY,
                   "id=%p: bucket for partition_id %.*s does not exist, attempting to create one",
                   static_cast<void*>(strategy), static_cast<int>(partition.len),
                   reinterpret_cast<const char*>(partition.ptr));
    bucket = static_cast<Bucket*>(zyl_mem_calloc(strategy->allocator, 1, sizeof(Bucket)));
    if (bucket == nullptr) {
      ZYL_LOGF_ERROR(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: error when allocating bucket %s",
                     static_cast<void*>(strategy), LastErrorText());
      zyl_mutex_unlock(&impl->lock);
      zyl_mem_release(strategy->allocator, token);
      return ZYL_OP_ERR;
    }
    bucket->allocator = strategy->allocator;
    bucket->owner = impl;
    // The id is copied, since the caller's bytes need not outlive this call while the bucket stays
    // in the table.
    bucket->partition_id = partition.len > 0 ? zyl_string_new_from_cursor(strategy->allocator, &partition)
                                             : s_empty_partition;
    bool ok = bucket->partition_id != nullptr;
    if (!ok) {
      ZYL_LOGF_ERROR(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: error when allocating partition_id %s",
                     static_cast<void*>(strategy), LastErrorText());
    }
    if (ok) {
      bucket->partition_id_cur =
          zyl_byte_cursor_from_array(zyl_string_bytes(bucket->partition_id), bucket->partition_id->len);
      // A new bucket starts full.
      bucket->synced.current_capacity = impl->max_capacity;
      ok = zyl_mutex_init(&bucket->synced.lock) == ZYL_OP_SUCCESS;
    }
    if (ok) {
      ZYL_LOGF_DEBUG(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: bucket %p for partition_id %.*s created",
                     static_cast<void*>(strategy), static_cast<void*>(bucket), static_cast<int>(partition.len),
                     reinterpret_cast<const char*>(partition.ptr));
      // The key is the bucket's own cursor, not the local one, which ends with this call.
      if (zyl_hash_table_put(&impl->token_buckets, &bucket->partition_id_cur, bucket, nullptr) != ZYL_OP_SUCCESS) {
        ZYL_LOGF_ERROR(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: error when putting bucket to token_bucket table %s",
                       static_cast<void*>(strategy), LastErrorText());
        zyl_mutex_clean_up(&bucket->synced.lock);
        ok = false;
      }
    }
    // Undoes the steps that were reached. The bucket's lock needs nothing here: either its init
    // did not succeed, or the failed insertion above has already cleaned it up.
    if (!ok) {
      if (bucket->partition_id != nullptr && bucket->partition_id != s_empty_partition) {
        zyl_string_destroy(const_cast<zyl_string*>(bucket->partition_id));
      }
      zyl_mem_release(strategy->allocator, bucket);
      zyl_mutex_unlock(&impl->lock);
      zyl_mem_release(strategy->allocator, token);
      return ZYL_OP_ERR;
    }
  }
  // Unlocked before the inner strategy is called, so that a callback which runs before that call
  // returns does not run under this lock.
  zyl_mutex_unlock(&impl->lock);

  token->bucket = bucket;
  token->base.allocator = strategy->allocator;
  token->base.retry_strategy = strategy;
  token->base.impl = token;
  // The one reference passes to the caller when the callback reports success.
  zyl_atomic_init_int(&token->base.ref_count, 1);
  // Keeps the strategy, and with it the bucket, alive as long as the token; ReleaseToken gives the
  // reference back.
  zyl_retry_strategy_acquire(strategy);
  // A first success repays one unit, so a drained bucket can recover.
  token->last_retry_cost = 1;
  token->original_on_acquired = on_acquired;
  token->original_user_data = user_data;
  ZYL_LOGF_TRACE(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: allocated token %p for partition_id %.*s",
                 static_cast<void*>(strategy), static_cast<void*>(token), static_cast<int>(partition.len),
                 reinterpret_cast<const char*>(partition.ptr));
  // The bucket stays in the table until the strategy goes: other tokens of
  // the partition may be using it.
  if (zyl_retry_strategy_acquire_retry_token(impl->exponential_backoff, &partition, OnBackingTokenAcquired, token,
                                             timeout_ms) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_STANDARD_RETRY_STRATEGY,
                   "id=%p: error when acquiring retry token from backing retry strategy %p: %s",
                   static_cast<void*>(strategy), static_cast<void*>(impl->exponential_backoff), LastErrorText());
    // Saved because the release runs clean-up code that could change the last error. That release
    // drops the only reference, so the token and its hold on the strategy go too.
    const int err = zyl_last_error();
    zyl_retry_token_release(&token->base);
    return zyl_raise_error(err);
  }
  return ZYL_OP_SUCCESS;
}

// Passes the inner strategy's result on, but gives the caller the outer token instead of the
// nested one.
void OnBackingRetryReady(zyl_retry_token* exp_token, int error_code, void* user_data) {
  auto* token = static_cast<StandardToken*>(user_data);
  ZYL_LOGF_TRACE(ZYL_LS_IO_STANDARD_RETRY_STRATEGY,
                 "id=%p: invoking on_retry_ready callback with error %s, token %p, and nested token %p",
                 static_cast<void*>(token->base.retry_strategy), zyl_error_str(error_code), static_cast<void*>(token),
                 static_cast<void*>(exp_token));
  token->original_on_ready(&token->base, error_code, token->original_user_data);
  ZYL_LOGF_TRACE(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: on_retry_ready callback completed",
                 static_cast<void*>(token->base.retry_strategy));
  // Drops the reference that ScheduleRetry took. Until here, the ready callback could release the
  // caller's reference without freeing the token under this function.
  zyl_retry_token_release(&token->base);
}

int ScheduleRetry(zyl_retry_token* base, zyl_retry_error_type error_type, zyl_retry_strategy_on_retry_ready_fn* ready,
                  void* user_data) {
  auto* token = static_cast<StandardToken*>(base->impl);
  // Refused before the bucket is touched, so a client error costs no units.
  if (error_type == ZYL_RETRY_ERROR_TYPE_CLIENT_ERROR) {
    return zyl_raise_error(ZYL_IO_RETRY_PERMISSION_DENIED);
  }
  Bucket* bucket = token->bucket;
  zyl_mutex_lock(&bucket->synced.lock);
  const size_t capacity = bucket->synced.current_capacity;
  // Only an empty bucket refuses. One with fewer units than the full cost still allows a retry.
  if (capacity == 0) {
    zyl_mutex_unlock(&bucket->synced.lock);
    ZYL_LOGF_INFO(ZYL_LS_IO_STANDARD_RETRY_STRATEGY,
                  "token_id=%p: requested to schedule retry but the bucket capacity is empty. Rejecting retry "
                  "request.",
                  static_cast<void*>(token));
    return zyl_raise_error(ZYL_IO_RETRY_PERMISSION_DENIED);
  }
  const size_t full_cost = error_type == ZYL_RETRY_ERROR_TYPE_TRANSIENT ? kTransientCost : kThrottlingCost;
  // The cost is cut to what is left: with 3 units a transient retry costs 3 instead of 10, the
  // level falls to 0 and the next request is refused. This also keeps the subtraction below from
  // wrapping.
  const size_t cost = capacity < full_cost ? capacity : full_cost;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_STANDARD_RETRY_STRATEGY,
                 "token_id=%p: reducing retry capacity by %zu from %zu and scheduling retry.",
                 static_cast<void*>(token), cost, capacity);
  // Stored before the inner strategy is asked, because OnBackingRetryReady reads both and may run
  // before that call returns.
  token->original_on_ready = ready;
  token->original_user_data = user_data;
  const size_t previous_cost = token->last_retry_cost;
  // Replaces the earlier cost instead of adding to it, so a success after several retries repays
  // only the last of them.
  token->last_retry_cost = cost;
  bucket->synced.current_capacity -= cost;
  // The lock must be free before the inner call, since a ready callback may itself record a
  // success or schedule another retry on this bucket.
  zyl_mutex_unlock(&bucket->synced.lock);

  // This reference belongs to the pending retry, and OnBackingRetryReady releases it; if
  // scheduling fails, it is released here.
  zyl_retry_token_acquire(base);
  if (zyl_retry_strategy_schedule_retry(token->exp_token, error_type, OnBackingRetryReady, token) != ZYL_OP_SUCCESS) {
    const int err = zyl_last_error();
    zyl_retry_token_release(base);
    ZYL_LOGF_ERROR(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "token_id=%p: error occurred while scheduling retry: %s.",
                   static_cast<void*>(token), zyl_error_debug_str(err));
    // Other tokens may have changed the level since it was unlocked, so the cost is added to the
    // current level instead of restoring the old one. If the level went from 500 to 490 and then
    // to 495 through another token, adding 10 gives 505, which is cut to 500.
    zyl_mutex_lock(&bucket->synced.lock);
    token->last_retry_cost = previous_cost;
    const size_t restored = bucket->synced.current_capacity + cost;
    bucket->synced.current_capacity = restored < token->bucket->owner->max_capacity ? restored
                                                                                     : token->bucket->owner->max_capacity;
    zyl_mutex_unlock(&bucket->synced.lock);
    return zyl_raise_error(err);
  }
  return ZYL_OP_SUCCESS;
}

// Repays the token's last cost only. Two transient retries take a bucket from 500 to 490 and then
// 480, and a success brings it back to 490; the other 10 units return through later successes on
// other tokens.
int RecordSuccess(zyl_retry_token* base) {
  auto* token = static_cast<StandardToken*>(base->impl);
  Bucket* bucket = token->bucket;
  zyl_mutex_lock(&bucket->synced.lock);
  ZYL_LOGF_DEBUG(ZYL_LS_IO_STANDARD_RETRY_STRATEGY,
                 "token_id=%p: partition=%.*s: recording successful operation and adding %zu units of capacity back "
                 "to the bucket.",
                 static_cast<void*>(token), static_cast<int>(bucket->partition_id_cur.len),
                 reinterpret_cast<const char*>(bucket->partition_id_cur.ptr), token->last_retry_cost);
  size_t restored = 0;
  // A sum that wraps and one that is merely too large both end at the maximum: 498 plus 10 gives
  // 500.
  if (__builtin_add_overflow(bucket->synced.current_capacity, token->last_retry_cost, &restored) ||
      restored > bucket->owner->max_capacity) {
    restored = bucket->owner->max_capacity;
  }
  bucket->synced.current_capacity = restored;
  token->last_retry_cost = 0;  // a second success on this token repays nothing
  ZYL_LOGF_TRACE(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "bucket_id=%p: partition=%.*s : new capacity is %zu.",
                 static_cast<void*>(bucket), static_cast<int>(bucket->partition_id_cur.len),
                 reinterpret_cast<const char*>(bucket->partition_id_cur.ptr), restored);
  zyl_mutex_unlock(&bucket->synced.lock);
  return ZYL_OP_SUCCESS;
}

void ReleaseToken(zyl_retry_token* base) {
  auto* token = static_cast<StandardToken*>(base->impl);
  ZYL_LOGF_TRACE(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: releasing token", static_cast<void*>(token));
  zyl_retry_token_release(token->exp_token);
  // May be the last reference and destroy the strategy with its buckets, so neither is used
  // afterwards. The token is then freed through its own copy of the allocator pointer.
  zyl_retry_strategy_release(base->retry_strategy);
  zyl_mem_release(base->allocator, token);
}

void DestroyStrategy(zyl_retry_strategy* strategy) {
  auto* impl = static_cast<StandardStrategy*>(strategy->impl);
  ZYL_LOGF_TRACE(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: destroying self", static_cast<void*>(strategy));
  zyl_retry_strategy_release(impl->exponential_backoff);
  // Runs DestroyBucket on each bucket. No token can still be using one, as each token holds a
  // reference to the strategy.
  zyl_hash_table_clean_up(&impl->token_buckets);
  zyl_mutex_clean_up(&impl->lock);
  // The strategy argument is the base inside impl, so this must come last.
  zyl_mem_release(strategy->allocator, impl);
}

// The entries are matched by position, so their order must follow the fields of the vtable type.
zyl_retry_strategy_vtable s_vtable = {DestroyStrategy, AcquireToken, ScheduleRetry, RecordSuccess, ReleaseToken};

}  // namespace

struct zyl_retry_strategy* zyl_retry_strategy_new_standard(struct zyl_allocator* allocator,
                                                           const struct zyl_standard_retry_options* config) {
  ZYL_LOGF_INFO(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "static: creating new standard retry strategy");
  auto* impl = static_cast<StandardStrategy*>(zyl_mem_calloc(allocator, 1, sizeof(StandardStrategy)));
  if (impl == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "static: allocation of new standard retry strategy failed");
    return nullptr;
  }
  impl->base.allocator = allocator;
  impl->base.vtable = &s_vtable;
  // Callers hold a pointer to base, and the vtable functions get back to the whole object through
  // this field.
  impl->base.impl = impl;
  zyl_atomic_init_int(&impl->base.ref_count, 1);
  // Copied so that the default can be filled in without changing the caller's const options.
  zyl_exponential_backoff_retry_options backoff = config->backoff_retry_options;
  if (backoff.max_retries == 0) {
    backoff.max_retries = kDefaultMaxRetries;
  }
  ZYL_LOGF_INFO(ZYL_LS_IO_STANDARD_RETRY_STRATEGY,
                "id=%p: creating backing exponential backoff strategy with max_retries of %zu",
                static_cast<void*>(impl), backoff.max_retries);
  impl->exponential_backoff = zyl_retry_strategy_new_exponential_backoff(allocator, &backoff);
  if (impl->exponential_backoff == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_STANDARD_RETRY_STRATEGY,
                   "id=%p: allocation of new exponential backoff retry strategy failed: %s", static_cast<void*>(impl),
                   LastErrorText());
    // Kept across the release and raised again, so the caller sees why creation failed.
    const int err = zyl_last_error();
    zyl_mem_release(allocator, impl);
    zyl_raise_error(err);
    return nullptr;
  }
  // No key destructor is given, because each key lies inside its bucket and goes with it in
  // DestroyBucket.
  if (zyl_hash_table_init(&impl->token_buckets, allocator, kBucketTableSize, zyl_hash_byte_cursor_ptr_ignore_case,
                          CursorEqIgnoreCase, nullptr, DestroyBucket) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: token bucket table creation failed: %s",
                   static_cast<void*>(impl), LastErrorText());
    const int err = zyl_last_error();
    zyl_retry_strategy_release(impl->exponential_backoff);
    // Freed directly and not through its reference count, since DestroyStrategy would also clean
    // up the table and the lock, which are not set up yet.
    zyl_mem_release(allocator, impl);
    zyl_raise_error(err);
    return nullptr;
  }
  // A configured capacity of 0 selects the default of 500. The value is both the starting level
  // and the ceiling of each bucket.
  impl->max_capacity = config->initial_bucket_capacity != 0 ? config->initial_bucket_capacity : kDefaultBucketCapacity;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "id=%p: maximum bucket capacity set to %zu",
                 static_cast<void*>(impl), impl->max_capacity);
  // Failure here ends in a fatal assertion instead of a null return.
  if (zyl_mutex_init(&impl->lock) != ZYL_OP_SUCCESS) {
    zyl_fatal_assert("zyl_mutex_init(&standard_strategy->lock) == ZYL_OP_SUCCESS", __FILE__, __LINE__);
  }
  return &impl->base;
}

// The bucket capacity of a partition, or SIZE_MAX when it has no bucket yet.
size_t zyl_retry_strategy_standard_bucket_capacity(struct zyl_retry_strategy* strategy,
                                                   const struct zyl_byte_cursor* partition_id) {
  // The cast is unchecked, so the strategy must be one made by zyl_retry_strategy_new_standard.
  auto* impl = static_cast<StandardStrategy*>(strategy->impl);
  zyl_byte_cursor partition = {0, nullptr};
  if (partition_id != nullptr && partition_id->len > 0) {
    partition = *partition_id;
  }
  zyl_mutex_lock(&impl->lock);
  zyl_hash_element* element = nullptr;
  zyl_hash_table_find(&impl->token_buckets, &partition, &element);
  auto* bucket = element != nullptr ? static_cast<Bucket*>(element->value) : nullptr;
  zyl_mutex_unlock(&impl->lock);
  // SIZE_MAX tells a partition that has not been used from one whose bucket is drained, which
  // gives 0. Asking does not create a bucket.
  if (bucket == nullptr) {
    return SIZE_MAX;
  }
  // Buckets live as long as the strategy; never hold both locks.
  zyl_mutex_lock(&bucket->synced.lock);
  // A snapshot: other threads may change the level as soon as the lock is released.
  const size_t capacity = bucket->synced.current_capacity;
  zyl_mutex_unlock(&bucket->synced.lock);
  return capacity;
}
