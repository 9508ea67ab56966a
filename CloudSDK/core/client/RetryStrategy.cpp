/*
 * Decides whether a failed attempt is repeated and how long to wait first. The default strategies
 * limit the number of retries and grow the wait by powers of two, while the standard one also pays
 * for each retry from a token quota that strategies can share. Successful replies pay tokens back
 * through RequestBookkeeping, so a run of failures drains the quota and stops further retries.
 */
#include "core/client/RetryStrategy.h"

#include <algorithm>
#include <random>

namespace Zyl {
namespace Client {

namespace {
const int32_t MAX_BACKOFF_MS = 20000;
const int32_t MAX_JITTER_SHIFT = 15;
}  // namespace

bool DefaultRetryStrategy::ShouldRetry(const CoreError& error, int32_t attemptedRetries) const {
  if (attemptedRetries >= m_maxRetries) return false;
  return error.ShouldRetry();
}

int32_t DefaultRetryStrategy::CalculateDelayBeforeNextRetry(const CoreError&, int32_t attemptedRetries) const {
  if (attemptedRetries == 0) return 0;
  // Unsigned, and the count taken modulo 32, so no shift is undefined.
  const uint32_t shifted = static_cast<uint32_t>(m_scaleFactor) << (static_cast<uint32_t>(attemptedRetries) & 31u);
  // With a scale factor of 25, counters 1, 2 and 3 give 50, 100 and 200 ms.
  return static_cast<int32_t>(shifted);
}

bool SpecifiedRetryableErrorsRetryStrategy::ShouldRetry(const CoreError& error, int32_t attemptedRetries) const {
  if (attemptedRetries >= m_maxRetries) return false;
  // A listed name is retried even when the error itself is not marked retryable, but never past
  // the limit above.
  for (const std::string& name : m_specifiedRetryableErrors) {
    if (error.GetExceptionName() == name) return true;
  }
  return error.ShouldRetry();
}

int32_t DefaultRetryQuotaContainer::CostOf(const CoreError& error) {
  return error.GetErrorType() == CoreErrors::REQUEST_TIMEOUT ? TIMEOUT_RETRY_COST : RETRY_COST;
}

bool DefaultRetryQuotaContainer::AcquireRetryQuota(int32_t capacityAmount) {
  // The test and the subtraction share one write lock, so two threads cannot both spend the same
  // tokens. A refusal takes nothing.
  Utils::Threading::WriterLockGuard guard(m_retryQuotaLock);
  const int32_t quota = m_retryQuota.load(std::memory_order_relaxed);
  const bool granted = quota >= capacityAmount;
  if (granted) m_retryQuota.store(quota - capacityAmount, std::memory_order_relaxed);
  return granted;
}

bool DefaultRetryQuotaContainer::AcquireRetryQuota(const CoreError& error) {
  return AcquireRetryQuota(CostOf(error));
}

void DefaultRetryQuotaContainer::ReleaseRetryQuota(int32_t capacityAmount) {
  Utils::Threading::WriterLockGuard guard(m_retryQuotaLock);
  // Summed in 64 bits so the addition cannot overflow before the cap: 498 plus 5 is stored as 500.
  const int64_t sum = static_cast<int64_t>(m_retryQuota.load(std::memory_order_relaxed)) + capacityAmount;
  m_retryQuota.store(static_cast<int32_t>(std::min<int64_t>(sum, INITIAL_RETRY_TOKENS)), std::memory_order_relaxed);
}

void DefaultRetryQuotaContainer::ReleaseRetryQuota(const CoreError& error) {
  ReleaseRetryQuota(CostOf(error));
}

StandardRetryStrategy::StandardRetryStrategy(int32_t maxAttempts)
    : m_retryQuotaContainer(std::make_shared<DefaultRetryQuotaContainer>()), m_maxAttempts(maxAttempts) {}

StandardRetryStrategy::StandardRetryStrategy(std::shared_ptr<RetryQuotaContainer> retryQuotaContainer,
                                             int32_t maxAttempts)
    : m_retryQuotaContainer(std::move(retryQuotaContainer)), m_maxAttempts(maxAttempts) {}

bool StandardRetryStrategy::ShouldRetry(const CoreError& error, int32_t attemptedRetries) const {
  if (!error.ShouldRetry()) return false;
  // The limit counts the first attempt: with 3, counters 0 and 1 may retry and 2 may not.
  if (static_cast<int64_t>(attemptedRetries) + 1 >= m_maxAttempts) return false;
  // Acquired last, because it spends tokens that an earlier refusal must leave untouched.
  return m_retryQuotaContainer != nullptr && m_retryQuotaContainer->AcquireRetryQuota(error);
}

int32_t StandardRetryStrategy::DrawJitter() const {
  // rand() is not guaranteed thread-safe; each thread draws from its own generator.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int32_t> distribution(0, 999);
  return distribution(generator);
}

int32_t StandardRetryStrategy::CalculateDelayBeforeNextRetry(const CoreError&, int32_t attemptedRetries) const {
  // The bounds on shift and draw keep the product below 2^25, so it cannot overflow: 500 at
  // counter 3 gives 4000 ms, 999 at counter 5 gives 31968, cut to 20000.
  const int32_t shift = std::min(std::max(attemptedRetries, 0), MAX_JITTER_SHIFT);
  const int32_t draw = std::min(std::max(DrawJitter(), 0), 999);
  return std::min(draw << shift, MAX_BACKOFF_MS);
}

void StandardRetryStrategy::RequestBookkeeping(const HttpReplyOutcome& httpResponseOutcome) {
  if (httpResponseOutcome.Succeeded() && m_retryQuotaContainer != nullptr) m_retryQuotaContainer->ReleaseRetryQuota(1);
}

void StandardRetryStrategy::RequestBookkeeping(const HttpReplyOutcome& httpResponseOutcome,
                                               const CoreError& lastError) {
  // Returns the full cost of the error that led to this retry, where a first-attempt success
  // returns just 1.
  if (httpResponseOutcome.Succeeded() && m_retryQuotaContainer != nullptr) {
    m_retryQuotaContainer->ReleaseRetryQuota(lastError);
  }
}

}  // namespace Client
}  // namespace Zyl
