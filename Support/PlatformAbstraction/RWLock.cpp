// Reader-writer lock.
#include "RWLock.h"

#include <cerrno>
#include <new>

#include "TalvikAbort.h"
#include "TalvikThrow.h"
#include "trace.h"

namespace Talvik {
namespace Support {

RWLock::RWLock()
{
    int res = pthread_rwlock_init(&m_lock, nullptr);
    if (res != 0) {
        errno = res;
        TALVIK_TRACE(1, "pthread_rwlock_init() failed:");
        TALVIK_THROW(std::bad_alloc());
    }
}

RWLock::~RWLock()
{
    int res = pthread_rwlock_destroy(&m_lock);
    if (res != 0)
        TALVIK_ABORT("pthread_rwlock_destroy() failed with %d", res);
}

void RWLock::AcquireRead()
{
    int res = pthread_rwlock_rdlock(&m_lock);
    if (res != 0)
        TALVIK_ABORT("pthread_rwlock_rdlock() failed with %d", res);
}

void RWLock::AcquireWrite()
{
    int res = pthread_rwlock_wrlock(&m_lock);
    if (res != 0)
        TALVIK_ABORT("pthread_rwlock_wrlock() failed with %d", res);
}

void RWLock::ReleaseRead()
{
    int res = pthread_rwlock_unlock(&m_lock);
    if (res != 0)
        TALVIK_ABORT("pthread_rwlock_unlock() failed with %d", res);
}

void RWLock::ReleaseWrite()
{
    int res = pthread_rwlock_unlock(&m_lock);
    if (res != 0)
        TALVIK_ABORT("pthread_rwlock_unlock() failed with %d", res);
}

}  // namespace Support
}  // namespace Talvik
