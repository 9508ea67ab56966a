// RWLock: a POSIX reader-writer lock.
#pragma once

#include <pthread.h>

namespace Talvik {
namespace Support {

class RWLock {
public:
    // Throws std::bad_alloc when the lock cannot be made.
    RWLock();
    ~RWLock();

    void AcquireRead();
    void AcquireWrite();
    void ReleaseRead();
    void ReleaseWrite();

private:
    RWLock(const RWLock&) = delete;
    RWLock& operator=(const RWLock&) = delete;

    pthread_rwlock_t m_lock;
};

}  // namespace Support
}  // namespace Talvik
