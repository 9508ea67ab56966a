// Whether and when a failed attempt is tried again, and the retry quota the
// standard strategy draws from. The attempt counter is the number of retries
// already made (0 after the first attempt failed).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/client/CoreErrors.h"
#include "core/utils/Outcome.h"
#include "core/utils/threading/ReaderWriterLock.h"

namespace Zyl {
namespace Client {

using HttpReplyOutcome = Utils::Outcome<std::shared_ptr<Http::HttpResponse>, CoreError>;

class RetryStrategy {
 public:
  virtual ~RetryStrategy() = default;
  virtual bool ShouldRetry(const CoreError& error, int32_t attemptedRetries) const = 0;
  // Milliseconds to wait before the next attempt.
  virtual int32_t CalculateDelayBeforeNextRetry(const CoreError& error, int32_t attemptedRetries) const = 0;
  virtual int32_t GetMaxAttempts() const { return 0; }
  virtual void GetSendToken() {}
  virtual void RequestBookkeeping(const HttpReplyOutcome&) {}
  virtual void RequestBookkeeping(const HttpReplyOutcome&, const CoreError&) {}
};

class DefaultRetryStrategy : public RetryStrategy {
 public:
  explicit DefaultRetryStrategy(int32_t maxRetries = 10, int32_t scaleFactor = 25)
      : m_scaleFactor(scaleFactor), m_maxRetries(maxRetries) {}
  bool ShouldRetry(const CoreError& error, int32_t attemptedRetries) const override;
  // 0 at the first retry, then scaleFactor * 2^attemptedRetries.
  int32_t CalculateDelayBeforeNextRetry(const CoreError& error, int32_t attemptedRetries) const override;
  int32_t GetMaxAttempts() const override { return m_maxRetries + 1; }

 protected:
  int32_t m_scaleFactor;
  int32_t m_maxRetries;
};

// Also retries errors whose exception name is one of the given names.
class SpecifiedRetryableErrorsRetryStrategy : public DefaultRetryStrategy {
 public:
  SpecifiedRetryableErrorsRetryStrategy(const std::vector<std::string>& specifiedRetryableErrors,
                                        int32_t maxRetries = 10, int32_t scaleFactor = 25)
      : DefaultRetryStrategy(maxRetries, scaleFactor), m_specifiedRetryableErrors(specifiedRetryableErrors) {}
  bool ShouldRetry(const CoreError& error, int32_t attemptedRetries) const override;

 private:
  std::vector<std::string> m_specifiedRetryableErrors;
};

class RetryQuotaContainer {
 public:
  virtual ~RetryQuotaContainer() = default;
  virtual bool AcquireRetryQuota(int32_t capacityAmount) = 0;
  virtual bool AcquireRetryQuota(const CoreError& error) = 0;
  virtual void ReleaseRetryQuota(int32_t capacityAmount) = 0;
  virtual void ReleaseRetryQuota(const CoreError& error) = 0;
  virtual int32_t GetRetryQuota() const = 0;
};

class DefaultRetryQuotaContainer : public RetryQuotaContainer {
 public:
  static constexpr int32_t INITIAL_RETRY_TOKENS = 500;
  static constexpr int32_t RETRY_COST = 5;
  static constexpr int32_t TIMEOUT_RETRY_COST = 10;

  DefaultRetryQuotaContainer() : m_retryQuota(INITIAL_RETRY_TOKENS) {}
  bool AcquireRetryQuota(int32_t capacityAmount) override;
  bool AcquireRetryQuota(const CoreError& error) override;
  void ReleaseRetryQuota(int32_t capacityAmount) override;
  void ReleaseRetryQuota(const CoreError& error) override;
  // Read without the lock: the answer may be stale.
  int32_t GetRetryQuota() const override { return m_retryQuota.load(std::memory_order_relaxed); }

  // 10 for a request time-out, 5 for every other error.
  static int32_t CostOf(const CoreError& error);

 private:
  Utils::Threading::ReaderWriterLock m_retryQuotaLock;
  // Atomic, so that the unlocked read of GetRetryQuota is no data race; every
  // change still happens under the write lock.
  std::atomic<int32_t> m_retryQuota;
};

class StandardRetryStrategy : public RetryStrategy {
 public:
  explicit StandardRetryStrategy(int32_t maxAttempts = 3);
  StandardRetryStrategy(std::shared_ptr<RetryQuotaContainer> retryQuotaContainer, int32_t maxAttempts = 3);

  bool ShouldRetry(const CoreError& error, int32_t attemptedRetries) const override;
  // A draw of 0 to 999 shifted left by the counter (15 at most), at most 20000.
  int32_t CalculateDelayBeforeNextRetry(const CoreError& error, int32_t attemptedRetries) const override;
  int32_t GetMaxAttempts() const override { return m_maxAttempts; }
  void RequestBookkeeping(const HttpReplyOutcome& httpResponseOutcome) override;
  void RequestBookkeeping(const HttpReplyOutcome& httpResponseOutcome, const CoreError& lastError) override;

  const std::shared_ptr<RetryQuotaContainer>& GetRetryQuotaContainer() const { return m_retryQuotaContainer; }

 protected:
  // A uniform draw from 0 to 999 of the calling thread's generator; virtual
  // only so that a test can fix the draw and check the delay's bounds exactly.
  virtual int32_t DrawJitter() const;

 private:
  std::shared_ptr<RetryQuotaContainer> m_retryQuotaContainer;
  int32_t m_maxAttempts;
};

}  // namespace Client
}  // namespace Zyl
