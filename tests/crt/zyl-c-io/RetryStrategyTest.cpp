// Exponential back-off and standard retry strategies. Due times come from
// the loop's clock, which the test moves; nothing depends on elapsed time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "IoTestSupport.h"
#include "zyl/common/mutex.h"
#include "zyl/io/retry_strategy.h"

using io_test::g_fake_now;
using io_test::Latch;
using io_test::RunOnLoop;

namespace {

// Every clock value and delay in these tests is in nanoseconds, so 25 * kMs is 25,000,000.
const uint64_t kMs = 1000000ULL;
// One jump of an hour passes any delay that RetryAndFire has to wait out. The longest, a fifth
// unjittered retry at the 25 ms scale, is 25 x 16 = 400 ms.
const uint64_t kHour = 3600ULL * 1000 * kMs;

// Handed to the loop group as its loop factory. The options come from the group and are passed on
// as they are; the user data is ignored, and SetUp passes null for it.
zyl_event_loop* NewLoopFn(zyl_allocator* alloc, const zyl_event_loop_options* options, void*) {
  return zyl_event_loop_new_default_with_options(alloc, options);
}

// Gives each test a loop group with a single loop on the fake clock. The callbacks arrive on other
// threads, so the helpers below wait on latches and turn the asynchronous calls into blocking
// ones.
class RetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is a global that an earlier test may have moved by hours, so it is put back before
    // the loop that reads it exists.
    g_fake_now = 1000;
    // With exactly one loop in the group, loop_ must be the loop on which a token's retries run,
    // so an empty task posted to it is enough to make due retries fire.
    group_ = zyl_event_loop_group_new(zyl_default_allocator(), io_test::FakeClock, 1, NewLoopFn, nullptr, nullptr);
    ASSERT_NE(nullptr, group_);
    loop_ = zyl_event_loop_group_get_loop_at(group_, 0);
  }
  void TearDown() override {
    // The release comes first because the loop's thread keeps running while the group is held; the
    // join then waits for it to end before the next test resets the clock.
    zyl_event_loop_group_release(group_);
    zyl_thread_join_all_managed();
  }

  // Fields left at zero select defaults: the scale becomes 25 ms, and max_retries 0 becomes 5.
  // Jitter is off unless asked for, so that due times can be checked to the nanosecond.
  zyl_exponential_backoff_retry_options Backoff(size_t max_retries = 0, zyl_exponential_backoff_jitter_mode mode =
                                                                            ZYL_EXPONENTIAL_BACKOFF_JITTER_NONE) {
    zyl_exponential_backoff_retry_options o = {};
    o.el_group = group_;
    o.max_retries = max_retries;
    o.jitter_mode = mode;
    return o;
  }

  struct Acquired {
    Latch latch;
    // Starts at -2, which is neither success (0) nor the usual failure value (-1), so a callback
    // that never ran cannot pass for either.
    int error = -2;
    zyl_retry_token* token = nullptr;
  };

  // Blocks until the strategy calls back, which is also what keeps the local result alive for the
  // callback. The caller owns the returned token and has to release it.
  zyl_retry_token* Acquire(zyl_retry_strategy* strategy, const char* partition = nullptr) {
    Acquired acquired;
    // The cursor is built from "" for a null partition because a C string is needed here; the
    // strategy is then given a null cursor pointer, not this empty cursor.
    zyl_byte_cursor cur = zyl_byte_cursor_from_c_str(partition != nullptr ? partition : "");
    EXPECT_EQ(0, zyl_retry_strategy_acquire_retry_token(
                     strategy, partition != nullptr ? &cur : nullptr,
                     [](zyl_retry_strategy*, int err, zyl_retry_token* token, void* ud) {
                       auto* a = static_cast<Acquired*>(ud);
                       a->error = err;
                       a->token = token;
                       // Counted down last, so that the error and the token are already stored
                       // when the waiting thread reads them.
                       a->latch.CountDown();
                     },
                     &acquired, 0));
    EXPECT_TRUE(acquired.latch.Wait());
    EXPECT_EQ(0, acquired.error);
    return acquired.token;
  }

  struct Ready {
    // Atomic because ExpectBackoff reads it before the latch has opened, while the loop thread
    // could still be writing. The plain error field is read only after the latch.
    std::atomic<int> calls{0};
    int error = -2;
    Latch latch;
  };

  static void OnReady(zyl_retry_token*, int err, void* ud) {
    auto* r = static_cast<Ready*>(ud);
    r->error = err;
    ++r->calls;
    r->latch.CountDown();
  }

  // Schedules a retry and checks that it is due exactly `backoff` after now.
  void ExpectBackoff(zyl_retry_token* token, uint64_t backoff,
                     zyl_retry_error_type type = ZYL_RETRY_ERROR_TYPE_TRANSIENT) {
    const uint64_t start = g_fake_now;
    Ready ready;
    ASSERT_EQ(0, zyl_retry_strategy_schedule_retry(token, type, OnReady, &ready));
    // A back-off of 0 has no earlier moment to test, and start - 1 would turn the clock back.
    if (backoff > 0) {
      // One nanosecond before the due time nothing may run. For 25 ms from a start of 1000 the
      // clock reads 25,000,999 here and 25,001,000 at the next step.
      g_fake_now = start + backoff - 1;
      RunOnLoop(loop_, [] {});
      RunOnLoop(loop_, [] {});
      EXPECT_EQ(0, ready.calls.load()) << "ran before its back-off of " << backoff;
    }
    g_fake_now = start + backoff;
    // Moving the clock does not wake a sleeping loop. The empty task does, and the loop then
    // compares its due times with the new clock.
    RunOnLoop(loop_, [] {});
    ASSERT_TRUE(ready.latch.Wait());
    EXPECT_EQ(1, ready.calls.load());
    EXPECT_EQ(0, ready.error);
  }

  // Schedules a retry and lets it fire by moving the clock far ahead.
  int RetryAndFire(zyl_retry_token* token, zyl_retry_error_type type = ZYL_RETRY_ERROR_TYPE_TRANSIENT) {
    Ready ready;
    // A refusal is reported by the schedule call itself, so the error code is returned at once,
    // the clock stays put and the callback is not waited for. A result of 0 means the retry was
    // scheduled and fired.
    if (zyl_retry_strategy_schedule_retry(token, type, OnReady, &ready) != 0) return zyl_last_error();
    g_fake_now += kHour;
    RunOnLoop(loop_, [] {});
    EXPECT_TRUE(ready.latch.Wait());
    return 0;
  }

  zyl_event_loop_group* group_ = nullptr;
  zyl_event_loop* loop_ = nullptr;
};

// The delay doubles per counted retry: 25, 50, 100, 200 ms, whatever the error type. The client
// error in the middle leaves the sequence alone, so the retry after it waits 200 ms and not 400.
TEST_F(RetryTest, UnjitteredBackoffsAndTheRetryLimit) {
  zyl_exponential_backoff_retry_options o = Backoff(4);
  zyl_retry_strategy* strategy = zyl_retry_strategy_new_exponential_backoff(zyl_default_allocator(), &o);
  ASSERT_NE(nullptr, strategy);
  zyl_retry_token* token = Acquire(strategy);
  ASSERT_NE(nullptr, token);
  ExpectBackoff(token, 25 * kMs);
  ExpectBackoff(token, 50 * kMs, ZYL_RETRY_ERROR_TYPE_THROTTLING);
  ExpectBackoff(token, 100 * kMs, ZYL_RETRY_ERROR_TYPE_SERVER_ERROR);
  // Client errors retry at once and are not counted.
  ExpectBackoff(token, 0, ZYL_RETRY_ERROR_TYPE_CLIENT_ERROR);
  ExpectBackoff(token, 200 * kMs);
  Ready ready;
  // Four counted retries have used up the limit of 4, so the fifth is refused by the call itself
  // and OnReady is not expected to run.
  EXPECT_EQ(-1, zyl_retry_strategy_schedule_retry(token, ZYL_RETRY_ERROR_TYPE_TRANSIENT, OnReady, &ready));
  EXPECT_EQ(ZYL_IO_MAX_RETRIES_EXCEEDED, zyl_last_error());
  EXPECT_EQ(0, zyl_retry_token_record_success(token));
  zyl_retry_token_release(token);
  zyl_retry_strategy_release(strategy);
}

TEST_F(RetryTest, SchedulingTwiceBeforeTheFirstFiresIsRefused) {
  zyl_exponential_backoff_retry_options o = Backoff();
  zyl_retry_strategy* strategy = zyl_retry_strategy_new_exponential_backoff(zyl_default_allocator(), &o);
  zyl_retry_token* token = Acquire(strategy);
  Ready first, second;
  ASSERT_EQ(0, zyl_retry_strategy_schedule_retry(token, ZYL_RETRY_ERROR_TYPE_TRANSIENT, OnReady, &first));
  // A token holds one pending retry at a time. The refused call must not replace the first
  // callback either, which the checks after the clock jump confirm: first fires without error,
  // second has no calls.
  EXPECT_EQ(-1, zyl_retry_strategy_schedule_retry(token, ZYL_RETRY_ERROR_TYPE_TRANSIENT, OnReady, &second));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  g_fake_now += kHour;
  RunOnLoop(loop_, [] {});
  ASSERT_TRUE(first.latch.Wait());
  EXPECT_EQ(0, first.error);
  EXPECT_EQ(0, second.calls.load());
  // Once delivered, the token may be scheduled again.
  EXPECT_EQ(0, RetryAndFire(token));
  zyl_retry_token_release(token);
  zyl_retry_strategy_release(strategy);
}

TEST_F(RetryTest, OptionsAndDefaults) {
  zyl_exponential_backoff_retry_options o = Backoff(64);
  EXPECT_EQ(nullptr, zyl_retry_strategy_new_exponential_backoff(zyl_default_allocator(), &o));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  // The cast produces a value outside the enumerators, which the constructor has to reject instead
  // of treating it as some default mode.
  o = Backoff(0, static_cast<zyl_exponential_backoff_jitter_mode>(4));
  EXPECT_EQ(nullptr, zyl_retry_strategy_new_exponential_backoff(zyl_default_allocator(), &o));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  o = Backoff();
  o.el_group = nullptr;
  EXPECT_EQ(nullptr, zyl_retry_strategy_new_exponential_backoff(zyl_default_allocator(), &o));

  // max_retries 0: 5 for exponential back-off, 3 through the standard strategy.
  struct Case {
    bool standard;
    int allowed;
  } cases[] = {{false, 5}, {true, 3}};
  for (const Case& c : cases) {
    zyl_retry_strategy* strategy = nullptr;
    zyl_exponential_backoff_retry_options b = Backoff(0);
    if (c.standard) {
      // Capacity 0 selects the default bucket. It has to cover four throttling charges of 5, 20 in
      // all, or the last attempt would fail for lack of capacity and not on the retry limit.
      zyl_standard_retry_options so = {b, 0};
      strategy = zyl_retry_strategy_new_standard(zyl_default_allocator(), &so);
    } else {
      strategy = zyl_retry_strategy_new_exponential_backoff(zyl_default_allocator(), &b);
    }
    ASSERT_NE(nullptr, strategy);
    zyl_retry_token* token = Acquire(strategy);
    for (int i = 0; i < c.allowed; ++i) ASSERT_EQ(0, RetryAndFire(token, ZYL_RETRY_ERROR_TYPE_THROTTLING)) << i;
    EXPECT_EQ(ZYL_IO_MAX_RETRIES_EXCEEDED, RetryAndFire(token, ZYL_RETRY_ERROR_TYPE_THROTTLING));
    zyl_retry_token_release(token);
    zyl_retry_strategy_release(strategy);
  }
}

uint64_t Seven() { return 7; }
uint64_t Huge() { return UINT64_MAX - 3; }

TEST(ExponentialBackoff, ValuesByJitterMode) {
  const uint64_t scale = 25 * kMs;
  EXPECT_EQ(200 * kMs, zyl_exponential_backoff_compute(ZYL_EXPONENTIAL_BACKOFF_JITTER_NONE, 3, scale, 0, Seven));
  // 2 x 2^63 is 2^64, one more than fits, so the result sticks at the maximum instead of wrapping
  // to 0. A retry count of 200, beyond the width of the type, ends the same way, while 1 x 2^63
  // still fits.
  EXPECT_EQ(UINT64_MAX, zyl_exponential_backoff_compute(ZYL_EXPONENTIAL_BACKOFF_JITTER_NONE, 63, 2, 0, Seven));
  EXPECT_EQ(UINT64_MAX, zyl_exponential_backoff_compute(ZYL_EXPONENTIAL_BACKOFF_JITTER_NONE, 200, 2, 0, Seven));
  EXPECT_EQ(1ULL << 63, zyl_exponential_backoff_compute(ZYL_EXPONENTIAL_BACKOFF_JITTER_NONE, 63, 1, 0, Seven));
  EXPECT_EQ(7u, zyl_exponential_backoff_compute(ZYL_EXPONENTIAL_BACKOFF_JITTER_FULL, 0, scale, 0, Seven));
  // Default jitter draws like full jitter, as the random value modulo the unjittered delay. Here
  // that is (2^64 - 4) % 25,000,000 = 9,551,612 ns.
  EXPECT_EQ((UINT64_MAX - 3) % scale,
            zyl_exponential_backoff_compute(ZYL_EXPONENTIAL_BACKOFF_JITTER_DEFAULT, 0, scale, 0, Huge));
  // A scale of 0 leaves an empty range, for which a plain modulo would divide by zero; the result
  // has to be 0.
  EXPECT_EQ(0u, zyl_exponential_backoff_compute(ZYL_EXPONENTIAL_BACKOFF_JITTER_FULL, 0, 0, 0, Seven));
  // Decorrelated: the first as full, then between scale and 3 x the last.
  EXPECT_EQ(7u, zyl_exponential_backoff_compute(ZYL_EXPONENTIAL_BACKOFF_JITTER_DECORRELATED, 0, scale, 0, Seven));
  // The range runs from 25 ms to 3 x 25 = 75 ms, so 7 is taken modulo the 50 ms width and added to
  // the scale.
  EXPECT_EQ(scale + 7, zyl_exponential_backoff_compute(ZYL_EXPONENTIAL_BACKOFF_JITTER_DECORRELATED, 1, scale,
                                                       scale, Seven));
  // Three times the last delay, 3 x 10, only equals the scale of 30. The range is empty, and the
  // result is 0, not 30.
  EXPECT_EQ(0u, zyl_exponential_backoff_compute(ZYL_EXPONENTIAL_BACKOFF_JITTER_DECORRELATED, 1, 30, 10, Seven));
}

TEST_F(RetryTest, GenerateRandomDrivesTheJitteredDueTime) {
  zyl_exponential_backoff_retry_options o = Backoff(0, ZYL_EXPONENTIAL_BACKOFF_JITTER_FULL);
  o.generate_random = Seven;
  zyl_retry_strategy* strategy = zyl_retry_strategy_new_exponential_backoff(zyl_default_allocator(), &o);
  zyl_retry_token* token = Acquire(strategy);
  // The first full-jitter delay is 7 % 25,000,000 = 7 ns, so the retry must not have run at 6 ns
  // after the start and must run at 7.
  ExpectBackoff(token, 7);
  zyl_retry_token_release(token);
  zyl_retry_strategy_release(strategy);
}

TEST_F(RetryTest, StandardBucketsCostsAndRepayment) {
  // The back-off limit of 10 is more than this test uses, so each refusal below comes from the
  // bucket or the error type.
  zyl_standard_retry_options so = {Backoff(10), 7};
  zyl_retry_strategy* strategy = zyl_retry_strategy_new_standard(zyl_default_allocator(), &so);
  ASSERT_NE(nullptr, strategy);
  zyl_retry_token* upper = Acquire(strategy, "Partition");
  zyl_retry_token* lower = Acquire(strategy, "pARTITION");  // same bucket
  zyl_byte_cursor part = zyl_byte_cursor_from_c_str("partition");
  EXPECT_EQ(7u, zyl_retry_strategy_standard_bucket_capacity(strategy, &part));

  // Client errors are refused by the standard strategy.
  Ready ready;
  EXPECT_EQ(-1, zyl_retry_strategy_schedule_retry(upper, ZYL_RETRY_ERROR_TYPE_CLIENT_ERROR, OnReady, &ready));
  EXPECT_EQ(ZYL_IO_RETRY_PERMISSION_DENIED, zyl_last_error());

  // A transient retry costs min(7, 10) = 7 and drains the bucket for both tokens.
  EXPECT_EQ(0, RetryAndFire(upper));
  EXPECT_EQ(0u, zyl_retry_strategy_standard_bucket_capacity(strategy, &part));
  EXPECT_EQ(ZYL_IO_RETRY_PERMISSION_DENIED, RetryAndFire(lower, ZYL_RETRY_ERROR_TYPE_THROTTLING));
  // A success repays the last cost once.
  EXPECT_EQ(0, zyl_retry_token_record_success(upper));
  EXPECT_EQ(7u, zyl_retry_strategy_standard_bucket_capacity(strategy, &part));
  EXPECT_EQ(0, zyl_retry_token_record_success(upper));
  EXPECT_EQ(7u, zyl_retry_strategy_standard_bucket_capacity(strategy, &part));
  // Throttling costs 5; a token that never retried repays 1 (capped at the maximum).
  EXPECT_EQ(0, RetryAndFire(lower, ZYL_RETRY_ERROR_TYPE_THROTTLING));
  EXPECT_EQ(2u, zyl_retry_strategy_standard_bucket_capacity(strategy, &part));
  zyl_retry_token* fresh = Acquire(strategy, "PARTITION");
  EXPECT_EQ(0, zyl_retry_token_record_success(fresh));
  EXPECT_EQ(3u, zyl_retry_strategy_standard_bucket_capacity(strategy, &part));

  // Other partitions, and the empty one, have their own buckets.
  zyl_retry_token* other = Acquire(strategy, nullptr);
  zyl_byte_cursor empty = zyl_byte_cursor_from_c_str("");
  // The null partition of the token above and an empty cursor name the same bucket. It is still
  // full at 7, although the named partition is down to 3.
  EXPECT_EQ(7u, zyl_retry_strategy_standard_bucket_capacity(strategy, &empty));
  for (zyl_retry_token* t : {upper, lower, fresh, other}) zyl_retry_token_release(t);
  zyl_retry_strategy_release(strategy);
}

TEST_F(RetryTest, BackingFailureRestoresCapacityAndCost) {
  zyl_standard_retry_options so = {Backoff(1), 20};
  zyl_retry_strategy* strategy = zyl_retry_strategy_new_standard(zyl_default_allocator(), &so);
  zyl_retry_token* token = Acquire(strategy, "p");
  zyl_byte_cursor part = zyl_byte_cursor_from_c_str("p");
  EXPECT_EQ(0, RetryAndFire(token, ZYL_RETRY_ERROR_TYPE_THROTTLING));  // cost 5
  EXPECT_EQ(15u, zyl_retry_strategy_standard_bucket_capacity(strategy, &part));
  // The back-off strategy's limit refuses the second retry: capacity and cost come back.
  EXPECT_EQ(ZYL_IO_MAX_RETRIES_EXCEEDED, RetryAndFire(token));
  // The transient retry takes 10 from the 15 before the back-off strategy refuses it, and the
  // refusal has to put those 10 back.
  EXPECT_EQ(15u, zyl_retry_strategy_standard_bucket_capacity(strategy, &part));
  // Had the cost of 5 been lost along with the refused retry, the token would repay only 1 and the
  // bucket would stop at 16.
  EXPECT_EQ(0, zyl_retry_token_record_success(token));  // repays the restored cost 5
  EXPECT_EQ(20u, zyl_retry_strategy_standard_bucket_capacity(strategy, &part));
  zyl_retry_token_release(token);
  zyl_retry_strategy_release(strategy);
}

// Uses real loops and the real clock, so it checks only what holds for any interleaving of the
// threads: no failed wait, some retries done, and a bucket that never ends above its capacity.
TEST(StandardRetryThreads, FourThreadsAcquireAndRetryOnOnePartition) {
  zyl_event_loop_group* group = zyl_event_loop_group_new_default(zyl_default_allocator(), 2, nullptr);
  ASSERT_NE(nullptr, group);
  zyl_standard_retry_options so = {};
  so.backoff_retry_options.el_group = group;
  so.backoff_retry_options.max_retries = 3;
  // Keeps the real waiting short: the three retries of a token wait 1, 2 and 4 ms.
  so.backoff_retry_options.backoff_scale_factor_ms = 1;
  so.backoff_retry_options.jitter_mode = ZYL_EXPONENTIAL_BACKOFF_JITTER_NONE;
  // A full round takes 3 x 5 = 15 and its success repays the last 5, a net loss of 10. Twenty
  // rounds would need more than 100, so the threads also meet an empty bucket.
  so.initial_bucket_capacity = 100;
  zyl_retry_strategy* strategy = zyl_retry_strategy_new_standard(zyl_default_allocator(), &so);
  ASSERT_NE(nullptr, strategy);
  std::atomic<int> retries{0};
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 5; ++round) {
        struct State {
          Latch acquired;
          zyl_retry_token* token = nullptr;
          Latch* ready = nullptr;
        } st;
        zyl_byte_cursor part = zyl_byte_cursor_from_c_str("shared");
        if (zyl_retry_strategy_acquire_retry_token(
                strategy, &part,
                [](zyl_retry_strategy*, int, zyl_retry_token* token, void* ud) {
                  static_cast<State*>(ud)->token = token;
                  static_cast<State*>(ud)->acquired.CountDown();
                },
                &st, 0) != 0 ||
            !st.acquired.Wait() || st.token == nullptr) {
          ok = false;
          return;
        }
        for (int i = 0; i < 3; ++i) {
          Latch ready;
          // Set before scheduling, because the callback may run on a loop thread before the
          // schedule call has returned.
          st.ready = &ready;
          if (zyl_retry_strategy_schedule_retry(
                  st.token, ZYL_RETRY_ERROR_TYPE_THROTTLING,
                  [](zyl_retry_token*, int, void* ud) { static_cast<State*>(ud)->ready->CountDown(); }, &st) != 0) {
            break;  // bucket empty or limit reached
          }
          // The wait keeps the local latch alive until it has been used, and the token accepts its
          // next retry only after this one was delivered.
          if (!ready.Wait()) ok = false;
          ++retries;
        }
        // Also reached after a refused retry. It repays the cost of the last retry that went
        // through, or 1 if there was none.
        zyl_retry_token_record_success(st.token);
        zyl_retry_token_release(st.token);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(ok.load());
  EXPECT_GT(retries.load(), 0);
  zyl_byte_cursor part = zyl_byte_cursor_from_c_str("shared");
  const size_t capacity = zyl_retry_strategy_standard_bucket_capacity(strategy, &part);
  EXPECT_LE(capacity, 100u);
  zyl_retry_strategy_release(strategy);
  zyl_event_loop_group_release(group);
  EXPECT_EQ(0, zyl_thread_join_all_managed());
}

}  // namespace
