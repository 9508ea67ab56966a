// Lends libcurl easy handles to the transfers of one curl client: grows on
// demand up to a maximum, reuses the last returned handle first, replaces
// handles whose transfer failed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

typedef void CURL;

namespace Zyl {
namespace Http {

class CurlHandleContainer {
 public:
  CurlHandleContainer(uint32_t maxSize = 50, int32_t httpRequestTimeout = 0, int32_t connectTimeout = 1000,
                      bool tcpKeepAlive = true, uint32_t tcpKeepAliveIntervalMs = 30000,
                      int32_t lowSpeedTime = 3000, uint32_t lowSpeedLimit = 1);
  // Waits until every lent handle has come back.
  ~CurlHandleContainer();
  CurlHandleContainer(const CurlHandleContainer&) = delete;
  CurlHandleContainer& operator=(const CurlHandleContainer&) = delete;

  // Blocks until a handle is free. Null at once when the pool is shutting
  // down, or when no handle exists and none can be made.
  CURL* AcquireCurlHandle();
  // After a successful transfer; null is ignored.
  void ReleaseCurlHandle(CURL* handle);
  // After a failed transfer: destroyed and replaced; null is ignored.
  void DestroyCurlHandle(CURL* handle);

  // Handles created and not destroyed, free or lent.
  uint32_t GetPoolSize() const { return m_poolSize.load(); }

  // CURLOPT_LOW_SPEED_TIME of a low-speed time in milliseconds (taken as
  // unsigned): whole seconds, and 1 for anything below a second but 0.
  static long LowSpeedTimeSeconds(int32_t lowSpeedTimeMs);

 private:
  CURL* CreateCurlHandleInPool();
  bool CheckAndGrowPool();
  void SetDefaultOptionsOnHandle(CURL* handle);

  // Lock order: m_containerLock before m_queueLock.
  std::vector<CURL*> m_freeHandles;
  std::mutex m_queueLock;
  std::condition_variable m_queueSignal;
  std::atomic<bool> m_shuttingDown{false};
  const uint32_t m_maxPoolSize;
  const int32_t m_httpRequestTimeout;
  const int32_t m_connectTimeout;
  const bool m_enableTcpKeepAlive;
  const uint32_t m_tcpKeepAliveIntervalMs;
  const int32_t m_lowSpeedTime;
  const uint32_t m_lowSpeedLimit;
  std::atomic<uint32_t> m_poolSize{0};
  std::mutex m_containerLock;
};

}  // namespace Http
}  // namespace Zyl
