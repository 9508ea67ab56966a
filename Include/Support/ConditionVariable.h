// ConditionVariable: a condition that is its own (recursive) lock.
#pragma once

#include <cstdint>

#include "CriticalSection.h"

namespace Talvik {
namespace Support {

class ConditionVariable : public CriticalSection {
public:
    // Throws std::bad_alloc when the condition cannot be made.
    ConditionVariable();
    virtual ~ConditionVariable();

    // The caller holds the lock (Enter); it is released while waiting.
    void Wait();
    // True when notified, false when the time-out passed; 0 waits without limit.
    bool Wait(uint32_t in_milliseconds);

    // Wakes one waiter; a notification with no waiter is lost. Lock held.
    void Notify();
    // Wakes every thread now waiting. Lock held.
    void NotifyAll();

    // Threads now inside Wait (read with the lock held).
    uint32_t GetWaiterCount() const { return m_waiters; }

private:
    pthread_cond_t m_condVariable;
    uint32_t m_waiters;
    uint32_t m_pending;
};

}  // namespace Support
}  // namespace Talvik
