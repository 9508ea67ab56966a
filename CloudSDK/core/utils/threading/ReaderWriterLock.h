#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/utils/threading/Semaphore.h"

namespace Zyl {
namespace Utils {
namespace Threading {

// Any number of readers or one writer; a waiting writer makes later readers
// wait. A writer subtracts MaxReaders, so the reader count is negative while a
// writer holds or waits for the lock.
class ReaderWriterLock {
 public:
  ReaderWriterLock();
  void LockReader();
  void UnlockReader();
  void LockWriter();
  void UnlockWriter();

 private:
  std::atomic<int64_t> m_readers;
  std::atomic<int64_t> m_holdouts;
  Semaphore m_readerSem;
  Semaphore m_writerSem;
  std::mutex m_writerLock;
};

// Holds a read lock; UpgradeToWriterLock trades it for the write lock.
class ReaderLockGuard {
 public:
  explicit ReaderLockGuard(ReaderWriterLock& rwl) : m_rwlock(rwl), m_upgraded(false) { m_rwlock.LockReader(); }
  ~ReaderLockGuard() {
    if (m_upgraded) m_rwlock.UnlockWriter();
    else m_rwlock.UnlockReader();
  }
  ReaderLockGuard(const ReaderLockGuard&) = delete;
  ReaderLockGuard& operator=(const ReaderLockGuard&) = delete;
  void UpgradeToWriterLock() {
    if (m_upgraded) return;
    m_rwlock.UnlockReader();
    m_rwlock.LockWriter();
    m_upgraded = true;
  }

 private:
  ReaderWriterLock& m_rwlock;
  bool m_upgraded;
};

// Holds the write lock for its scope, so that a throw releases it too.
class WriterLockGuard {
 public:
  explicit WriterLockGuard(ReaderWriterLock& rwl) : m_rwlock(rwl) { m_rwlock.LockWriter(); }
  ~WriterLockGuard() { m_rwlock.UnlockWriter(); }
  WriterLockGuard(const WriterLockGuard&) = delete;
  WriterLockGuard& operator=(const WriterLockGuard&) = delete;

 private:
  ReaderWriterLock& m_rwlock;
};

}  // namespace Threading
}  // namespace Utils
}  // namespace Zyl
