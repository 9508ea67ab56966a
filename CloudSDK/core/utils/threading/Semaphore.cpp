#include "core/utils/threading/Semaphore.h"

#include <algorithm>

namespace Zyl {
namespace Utils {
namespace Threading {

void Semaphore::WaitOne() {
  std::unique_lock<std::mutex> locker(m_mutex);
  m_syncPoint.wait(locker, [this] { return m_count > 0; });
  --m_count;
}

void Semaphore::Release() {
  std::lock_guard<std::mutex> locker(m_mutex);
  m_count = std::min(m_maxCount, m_count + 1);
  m_syncPoint.notify_one();
}

void Semaphore::ReleaseAll() {
  std::lock_guard<std::mutex> locker(m_mutex);
  m_count = m_maxCount;
  m_syncPoint.notify_all();
}

}  // namespace Threading
}  // namespace Utils
}  // namespace Zyl
