#include "core/utils/threading/ReaderWriterLock.h"

namespace Zyl {
namespace Utils {
namespace Threading {

namespace {
const int64_t MaxReaders = 2147483647;
}

ReaderWriterLock::ReaderWriterLock()
    : m_readers(0), m_holdouts(0), m_readerSem(0, static_cast<uint32_t>(MaxReaders)), m_writerSem(0, 1) {}

void ReaderWriterLock::LockReader() {
  if (++m_readers < 0) m_readerSem.WaitOne();
}

void ReaderWriterLock::UnlockReader() {
  if (--m_readers < 0 && --m_holdouts == 0) m_writerSem.Release();
}

void ReaderWriterLock::LockWriter() {
  m_writerLock.lock();
  const int64_t current = m_readers.fetch_sub(MaxReaders);
  if (current != 0 && m_holdouts.fetch_add(current) + current > 0) m_writerSem.WaitOne();
}

void ReaderWriterLock::UnlockWriter() {
  const int64_t waiting = m_readers.fetch_add(MaxReaders) + MaxReaders;
  for (int64_t i = 0; i < waiting; ++i) m_readerSem.Release();
  m_writerLock.unlock();
}

}  // namespace Threading
}  // namespace Utils
}  // namespace Zyl
