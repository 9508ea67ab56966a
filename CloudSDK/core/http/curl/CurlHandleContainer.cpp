/*
 * Keeps a pool of libcurl easy handles and lends each to one borrower at a time. AcquireCurlHandle
 * takes from the free list and tries to grow the pool first when that list is empty; the borrower
 * must hand the handle back through ReleaseCurlHandle or DestroyCurlHandle, because the destructor
 * waits for the free list to reach the pool size. m_queueLock guards the free list and pairs with
 * m_queueSignal, while m_containerLock keeps growth and replacement from overlapping.
 */
#include "core/http/curl/CurlHandleContainer.h"

#include <curl/curl.h>

#include <algorithm>

#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Http {

namespace {
const char CURL_HANDLE_CONTAINER_TAG[] = "CurlHandleContainer";
}  // namespace

long CurlHandleContainer::LowSpeedTimeSeconds(int32_t lowSpeedTimeMs) {
  const uint32_t ms = static_cast<uint32_t>(lowSpeedTimeMs);
  if (ms == 0) return 0;
  // Rounded up because libcurl reads 0 as "no low-speed check": 500 ms gives 1 second, while 3999
  // ms is cut to 3.
  if (ms < 1000) return 1;
  return static_cast<long>(ms / 1000);
}

// Creates no handle yet: the pool size starts at 0 and the first AcquireCurlHandle makes the first
// ones.
CurlHandleContainer::CurlHandleContainer(uint32_t maxSize, int32_t httpRequestTimeout, int32_t connectTimeout,
                                         bool tcpKeepAlive, uint32_t tcpKeepAliveIntervalMs, int32_t lowSpeedTime,
                                         uint32_t lowSpeedLimit)
    : m_maxPoolSize(maxSize),
      m_httpRequestTimeout(httpRequestTimeout),
      m_connectTimeout(connectTimeout),
      m_enableTcpKeepAlive(tcpKeepAlive),
      m_tcpKeepAliveIntervalMs(tcpKeepAliveIntervalMs),
      m_lowSpeedTime(lowSpeedTime),
      m_lowSpeedLimit(lowSpeedLimit) {
  ZYL_LOGSTREAM_INFO(CURL_HANDLE_CONTAINER_TAG, "Initializing CurlHandleContainer with size " << maxSize);
}

CurlHandleContainer::~CurlHandleContainer() {
  ZYL_LOGSTREAM_INFO(CURL_HANDLE_CONTAINER_TAG, "Cleaning up CurlHandleContainer.");
  std::vector<CURL*> handles;
  {
    std::unique_lock<std::mutex> lock(m_queueLock);
    m_shuttingDown.store(true);
    // A lent handle is counted in m_poolSize but missing from the free list, so the two meet once
    // nothing is lent. A handle that is never given back blocks here forever.
    m_queueSignal.wait(lock, [this] { return m_freeHandles.size() >= m_poolSize.load(); });
    handles.swap(m_freeHandles);
  }
  for (CURL* handle : handles) {
    ZYL_LOGSTREAM_DEBUG(CURL_HANDLE_CONTAINER_TAG, "Cleaning up " << handle);
    curl_easy_cleanup(handle);
  }
}

CURL* CurlHandleContainer::AcquireCurlHandle() {
  ZYL_LOGSTREAM_DEBUG(CURL_HANDLE_CONTAINER_TAG, "Attempting to acquire curl connection.");
  bool available;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    // A hint for whether to grow, as another thread may take the handle once the lock is dropped;
    // the wait below tests again under the lock.
    available = !m_freeHandles.empty() && !m_shuttingDown.load();
  }
  if (!available) {
    ZYL_LOGSTREAM_DEBUG(CURL_HANDLE_CONTAINER_TAG,
                        "No current connections available in pool. Attempting to create new connections.");
    CheckAndGrowPool();
  }
  CURL* handle = nullptr;
  {
    std::unique_lock<std::mutex> lock(m_queueLock);
    // Waiting only makes sense while some lent handle can come back.
    m_queueSignal.wait(lock, [this] {
      return m_shuttingDown.load() || !m_freeHandles.empty() || m_poolSize.load() == 0;
    });
    if (m_shuttingDown.load() || m_freeHandles.empty()) return nullptr;
    handle = m_freeHandles.back();
    m_freeHandles.pop_back();
  }
  ZYL_LOGSTREAM_INFO(CURL_HANDLE_CONTAINER_TAG, "Connection has been released. Continuing.");
  ZYL_LOGSTREAM_DEBUG(CURL_HANDLE_CONTAINER_TAG, "Returning connection handle " << handle);
  return handle;
}

void CurlHandleContainer::ReleaseCurlHandle(CURL* handle) {
  if (handle == nullptr) return;
  // The reset clears the options of the last transfer, including pointers into its caller's stack,
  // but keeps live connections for reuse. It comes before the push, since another thread may own
  // the handle right after it.
  curl_easy_reset(handle);
  SetDefaultOptionsOnHandle(handle);
  ZYL_LOGSTREAM_DEBUG(CURL_HANDLE_CONTAINER_TAG, "Releasing curl handle " << handle);
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_freeHandles.push_back(handle);
  }
  m_queueSignal.notify_one();
  ZYL_LOGSTREAM_DEBUG(CURL_HANDLE_CONTAINER_TAG, "Notified waiting threads.");
}

void CurlHandleContainer::DestroyCurlHandle(CURL* handle) {
  if (handle == nullptr) return;
  curl_easy_cleanup(handle);
  ZYL_LOGSTREAM_DEBUG(CURL_HANDLE_CONTAINER_TAG, "Destroy curl handle: " << handle);
  std::lock_guard<std::mutex> containerLock(m_containerLock);
  // The replacement takes over the count of the destroyed handle, so m_poolSize stays as it is on
  // success.
  CURL* replacement = CreateCurlHandleInPool();
  if (replacement != nullptr) {
    ZYL_LOGSTREAM_DEBUG(CURL_HANDLE_CONTAINER_TAG,
                        "Created replacement handle and released to pool: " << replacement);
    return;
  }
  // The destroyed handle is gone for good: the pool counts one fewer, and
  // waiters (and the destructor) re-test against the new size.
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_poolSize.fetch_sub(1);
  }
  m_queueSignal.notify_all();
}

// Leaves m_poolSize to the caller and takes m_queueLock itself, so the caller must not hold that
// lock. The result tells success and is not a loan: another thread may already have acquired the
// handle.
CURL* CurlHandleContainer::CreateCurlHandleInPool() {
  CURL* handle = curl_easy_init();
  if (handle == nullptr) {
    ZYL_LOGSTREAM_ERROR(CURL_HANDLE_CONTAINER_TAG, "curl_easy_init failed to allocate.");
    return nullptr;
  }
  SetDefaultOptionsOnHandle(handle);
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_freeHandles.push_back(handle);
  }
  m_queueSignal.notify_one();
  return handle;
}

bool CurlHandleContainer::CheckAndGrowPool() {
  std::lock_guard<std::mutex> containerLock(m_containerLock);
  const uint32_t poolSize = m_poolSize.load();
  if (poolSize >= m_maxPoolSize) {
    ZYL_LOGSTREAM_INFO(CURL_HANDLE_CONTAINER_TAG, "Pool cannot be grown any further, already at max size.");
    return false;
  }
  // Adds twice the current size, capped by the room left. With a maximum of 50 the pool goes 0, 2,
  // 6, 18, 50: at 18 it wants 36 but gets 32.
  const uint32_t wanted = poolSize == 0 ? 2 : poolSize * 2;
  const uint32_t amount = std::min(wanted, m_maxPoolSize - poolSize);
  ZYL_LOGSTREAM_DEBUG(CURL_HANDLE_CONTAINER_TAG, "attempting to grow pool size by " << amount);
  uint32_t created = 0;
  for (; created < amount; ++created) {
    // Counted before it becomes visible, so the free list never holds more
    // handles than the pool size says.
    m_poolSize.fetch_add(1);
    if (CreateCurlHandleInPool() == nullptr) {
      m_poolSize.fetch_sub(1);
      break;
    }
  }
  ZYL_LOGSTREAM_INFO(CURL_HANDLE_CONTAINER_TAG, "Pool grown by " << created);
  // The failed attempt raised the size for a moment, so waiters must test again whether it is back
  // at 0.
  if (created == 0) m_queueSignal.notify_all();
  return created > 0;
}

// Runs on new handles and after each reset, which also undoes any shorter deadline time-outs a
// transfer had set.
void CurlHandleContainer::SetDefaultOptionsOnHandle(CURL* handle) {
  // Without this libcurl may use signals for name lookup time-outs, which does not work with
  // several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(m_httpRequestTimeout));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_connectTimeout));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_lowSpeedLimit));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, LowSpeedTimeSeconds(m_lowSpeedTime));
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, m_enableTcpKeepAlive ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, static_cast<long>(m_tcpKeepAliveIntervalMs / 1000));
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, static_cast<long>(m_tcpKeepAliveIntervalMs / 1000));
}

}  // namespace Http
}  // namespace Zyl
