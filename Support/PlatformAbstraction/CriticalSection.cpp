// Recursive mutex and condition variable.
#include "CriticalSection.h"

#include <cerrno>
#include <new>

#include "ConditionVariable.h"
#include "Deadline.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"
#include "trace.h"
#include "tstring.h"

namespace Talvik {
namespace Support {

CriticalSection::CriticalSection()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int res = pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    TALVIK_ASSERT(0 == res);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&m_mutex); }

bool CriticalSection::EnterWithin(uint32_t in_milliseconds)
{
    const struct timespec deadline = DeadlineAfter(in_milliseconds);
    return pthread_mutex_timedlock(&m_mutex, &deadline) == 0;
}

ConditionVariable::ConditionVariable() : m_waiters(0), m_pending(0)
{
    int res = pthread_cond_init(&m_condVariable, nullptr);
    if (res != 0) {
        errno = res;
        TALVIK_TRACE(1, "pthread_cond_init() failed:");
        // The base destructor destroys the mutex as the exception leaves.
        TALVIK_THROW(std::bad_alloc());
    }
}

ConditionVariable::~ConditionVariable()
{
    TALVIK_ASSERT(!pthread_cond_destroy(&m_condVariable));
}

void ConditionVariable::Wait()
{
    ++m_waiters;
    for (;;) {
        int res = pthread_cond_wait(&m_condVariable, &m_mutex);
        if (res != 0)
            TALVIK_ABORT("pthread_cond_wait() failed: (%d) %s", res, talvik_strerror(res).c_str());
        if (m_pending > 0) {
            --m_waiters;
            --m_pending;
            return;
        }
    }
}

bool ConditionVariable::Wait(uint32_t in_milliseconds)
{
    if (in_milliseconds == 0) {
        Wait();
        return true;
    }
    ++m_waiters;
    const struct timespec deadline = DeadlineAfter(in_milliseconds);
    for (;;) {
        int res = pthread_cond_timedwait(&m_condVariable, &m_mutex, &deadline);
        if (res == ETIMEDOUT) {
            --m_waiters;
            return false;
        }
        if (res != 0)
            TALVIK_ABORT("pthread_cond_timedwait() failed: (%d) %s", res,
                         talvik_strerror(res).c_str());
        if (m_pending > 0) {
            --m_waiters;
            --m_pending;
            return true;
        }
    }
}

void ConditionVariable::Notify()
{
    if (m_pending < m_waiters)
        ++m_pending;
    TALVIK_ASSERT(!pthread_cond_signal(&m_condVariable));
}

void ConditionVariable::NotifyAll()
{
    m_pending = m_waiters;
    TALVIK_ASSERT(!pthread_cond_broadcast(&m_condVariable));
}

}  // namespace Support
}  // namespace Talvik
