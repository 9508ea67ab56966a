/*
 * Pins the arithmetic of the retry strategies: which errors they retry, how long they wait and
 * what a retry costs. The standard strategy also draws on a quota container that starts at 500; an
 * allowed retry takes 5 from it, or 10 after a timeout, and RequestBookkeeping gives quota back
 * after a success. The tests read the container directly to see each step. A subclass with a set
 * draw makes the jittered delays exact, and the last test works one container from eight threads.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <thread>
#include <vector>

#include "core/client/RetryStrategy.h"

namespace {

using Zyl::Client::CoreError;
using Zyl::Client::CoreErrors;
using Zyl::Client::DefaultRetryQuotaContainer;
using Zyl::Client::HttpReplyOutcome;

// The flag says whether an error may be retried at all; the type sets the price, which is why the
// timeout has a constant of its own.
const CoreError kRetryable(CoreErrors::THROTTLING, true);
const CoreError kTimeout(CoreErrors::REQUEST_TIMEOUT, true);
const CoreError kFatal(CoreErrors::ACCESS_DENIED, false);

HttpReplyOutcome Success() { return HttpReplyOutcome(std::shared_ptr<Zyl::Http::HttpResponse>()); }
HttpReplyOutcome Failure() { return HttpReplyOutcome(kRetryable); }

TEST(SdkRetryStrategy, DefaultCountersAndDelays) {
  Zyl::Client::DefaultRetryStrategy strategy(10, 25);
  for (int32_t counter = 0; counter < 10; ++counter) EXPECT_TRUE(strategy.ShouldRetry(kRetryable, counter)) << counter;
  EXPECT_FALSE(strategy.ShouldRetry(kRetryable, 10));
  EXPECT_FALSE(strategy.ShouldRetry(kFatal, 0));
  // Pairs of counter and delay. Counter 0 means no wait, after that it is 25 shifted left by the
  // counter: 9 gives 25 * 512 = 12800. The shift count wraps at 32, so 32 gives 25 again and 33
  // gives 50.
  const int32_t delays[][2] = {{0, 0}, {1, 50}, {2, 100}, {3, 200}, {9, 12800}, {32, 25}, {33, 50}};
  for (const auto& d : delays) EXPECT_EQ(d[1], strategy.CalculateDelayBeforeNextRetry(kRetryable, d[0])) << d[0];
  // Attempts include the first try, so ten retries make eleven.
  EXPECT_EQ(11, strategy.GetMaxAttempts());
  // Shifts past 31 wrap instead of being undefined.
  EXPECT_EQ(static_cast<int32_t>(25u << 31), strategy.CalculateDelayBeforeNextRetry(kRetryable, 31));
}

TEST(SdkRetryStrategy, SpecifiedErrorsAreRetriedWhateverTheirFlag) {
  Zyl::Client::SpecifiedRetryableErrorsRetryStrategy strategy({"TooManyRequestsException", "InvalidIdentityToken"}, 3,
                                                              25);
  CoreError named(CoreErrors::UNKNOWN, "TooManyRequestsException", "m", false);
  // Names are compared whole: this one is only the beginning of a listed name and is not retried.
  CoreError other(CoreErrors::UNKNOWN, "TooManyRequests", "m", false);
  EXPECT_TRUE(strategy.ShouldRetry(named, 0));
  EXPECT_TRUE(strategy.ShouldRetry(named, 2));
  // A listed name lifts the retryable flag but not the limit of three retries.
  EXPECT_FALSE(strategy.ShouldRetry(named, 3));
  EXPECT_FALSE(strategy.ShouldRetry(other, 0));
  EXPECT_TRUE(strategy.ShouldRetry(kRetryable, 1));
  EXPECT_EQ(4, strategy.GetMaxAttempts());
  EXPECT_EQ(50, strategy.CalculateDelayBeforeNextRetry(named, 1));

  Zyl::Client::SpecifiedRetryableErrorsRetryStrategy withEmpty({""}, 3, 25);
  EXPECT_TRUE(withEmpty.ShouldRetry(CoreError(CoreErrors::UNKNOWN, false), 0));
}

TEST(SdkRetryStrategy, StandardAsksTheQuotaOnlyForAllowedRetries) {
  auto quota = std::make_shared<DefaultRetryQuotaContainer>();
  Zyl::Client::StandardRetryStrategy strategy(quota, 3);
  // The number given here counts attempts, not retries as in the strategies above, so counters 0
  // and 1 are allowed and 2 is refused.
  EXPECT_EQ(3, strategy.GetMaxAttempts());
  EXPECT_TRUE(strategy.ShouldRetry(kRetryable, 0));
  EXPECT_EQ(495, quota->GetRetryQuota());
  EXPECT_TRUE(strategy.ShouldRetry(kTimeout, 1));
  EXPECT_EQ(485, quota->GetRetryQuota());
  EXPECT_FALSE(strategy.ShouldRetry(kRetryable, 2));
  EXPECT_FALSE(strategy.ShouldRetry(kFatal, 0));
  // A retry refused for its count or its flag takes nothing from the quota.
  EXPECT_EQ(485, quota->GetRetryQuota());
}

TEST(SdkRetryStrategy, TimeoutsEmptyTheQuotaAndReleasesAreCapped) {
  auto quota = std::make_shared<DefaultRetryQuotaContainer>();
  Zyl::Client::StandardRetryStrategy strategy(quota, 3);
  // Fifty timeouts at 10 each use up exactly the 500.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(strategy.ShouldRetry(kTimeout, 0)) << i;
  EXPECT_EQ(0, quota->GetRetryQuota());
  EXPECT_FALSE(strategy.ShouldRetry(kTimeout, 0));
  EXPECT_FALSE(strategy.ShouldRetry(kRetryable, 0));
  EXPECT_EQ(0, quota->GetRetryQuota());

  strategy.RequestBookkeeping(Failure(), kTimeout);
  strategy.RequestBookkeeping(Failure());
  EXPECT_EQ(0, quota->GetRetryQuota());
  // The second argument is the error that the success followed, and it sets the refund: 10 after a
  // timeout, 5 after another error, and 1 when no error is given.
  strategy.RequestBookkeeping(Success(), kTimeout);
  EXPECT_EQ(10, quota->GetRetryQuota());
  strategy.RequestBookkeeping(Success(), kRetryable);
  EXPECT_EQ(15, quota->GetRetryQuota());
  strategy.RequestBookkeeping(Success());
  EXPECT_EQ(16, quota->GetRetryQuota());

  DefaultRetryQuotaContainer full;
  full.ReleaseRetryQuota(10);
  full.ReleaseRetryQuota(1);
  EXPECT_EQ(500, full.GetRetryQuota());
  // A take is all or nothing: the refused 501 leaves the 500 in place for the next line.
  EXPECT_FALSE(full.AcquireRetryQuota(501));
  EXPECT_TRUE(full.AcquireRetryQuota(500));
  EXPECT_EQ(0, full.GetRetryQuota());
}

class FixedDraws : public Zyl::Client::StandardRetryStrategy {
 public:
  using StandardRetryStrategy::StandardRetryStrategy;
  int32_t draw = 0;

 protected:
  // Replaces the random draw, so that the delay depends only on the numbers in the table.
  int32_t DrawJitter() const override { return draw; }
};

TEST(SdkRetryStrategy, StandardDelay) {
  FixedDraws strategy(3);
  // The delay is the draw times two to the counter, cut at 20000: 624 * 32 = 19968 stays, 626 * 32
  // = 20032 is cut. Huge counters must not overflow, a draw of 0 stays 0, and a negative counter
  // counts as 0.
  const int32_t cases[][3] = {
      // draw, counter, delay
      {0, 0, 0},       {999, 0, 999},   {500, 1, 1000},  {1, 14, 16384},     {624, 5, 19968},
      {625, 5, 20000}, {626, 5, 20000}, {999, 5, 20000}, {999, 31, 20000},   {999, 1000, 20000},
      {999, INT32_MAX, 20000},          {0, 40, 0},      {7, -3, 7},
  };
  for (const auto& c : cases) {
    strategy.draw = c[0];
    EXPECT_EQ(c[2], strategy.CalculateDelayBeforeNextRetry(kRetryable, c[1])) << c[0] << " " << c[1];
  }

  Zyl::Client::StandardRetryStrategy real(3);
  for (int32_t counter = 0; counter < 20; ++counter) {
    const int32_t delay = real.CalculateDelayBeforeNextRetry(kRetryable, counter);
    EXPECT_GE(delay, 0);
    EXPECT_LE(delay, counter == 0 ? 999 : 20000);
  }
}

TEST(SdkRetryStrategy, ConcurrentAcquireAndReleaseEndExact) {
  DefaultRetryQuotaContainer quota;
  // Leaves 100, far below the cap of 500, so no release is cut off and the final count can be
  // exact.
  ASSERT_TRUE(quota.AcquireRetryQuota(400));
  const int kThreads = 8;
  const int kRounds = 2000;
  std::vector<std::thread> threads;
  // One slot for each thread, so the counting needs no lock.
  std::vector<int> refused(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&quota, &refused, t] {
      // At most 80 of the 100 are ever held at once, so no take is refused.
      for (int i = 0; i < kRounds; ++i) {
        if (quota.AcquireRetryQuota(kRetryable)) quota.ReleaseRetryQuota(kRetryable);
        else ++refused[t];
      }
      // Each thread keeps two takes of 5 for good, which leaves 100 - 80 = 20 at the end.
      for (int i = 0; i < 2; ++i) refused[t] += quota.AcquireRetryQuota(kRetryable) ? 0 : 1;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int r : refused) EXPECT_EQ(0, r);
  EXPECT_EQ(100 - kThreads * 2 * 5, quota.GetRetryQuota());
}

}  // namespace
