#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Zyl {
namespace Utils {
namespace Threading {

// A counting semaphore capped at its maximum.
class Semaphore {
 public:
  Semaphore(uint32_t initialCount, uint32_t maxCount) : m_count(initialCount), m_maxCount(maxCount) {}
  void WaitOne();
  void Release();
  void ReleaseAll();

 private:
  uint32_t m_count;
  const uint32_t m_maxCount;
  std::mutex m_mutex;
  std::condition_variable m_syncPoint;
};

}  // namespace Threading
}  // namespace Utils
}  // namespace Zyl
