// CriticalSection: a recursive lock, and its scoped holder.
#pragma once

#include <atomic>
#include <pthread.h>

namespace Talvik {
namespace Support {

// A futex word (0 free, 1 held, 2 held with sleepers) with the holder's
// thread and depth beside it. An uncontended enter is one compare-exchange
// and a re-entry none, where the recursive pthread mutex costs several
// times the instructions on every call of the entry frame.
class CriticalSection {
public:
    CriticalSection();
    virtual ~CriticalSection();

    void Enter()
    {
        const pthread_t self = pthread_self();
        if (m_holder.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        int expected = 0;
        if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                             std::memory_order_relaxed))
            WaitForHolder(expected);
        m_holder.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }

    void Leave()
    {
        if (--m_depth != 0)
            return;
        m_holder.store(pthread_t(), std::memory_order_relaxed);
        if (m_state.exchange(0, std::memory_order_release) == 2)
            WakeOne();
    }

    // Enters without waiting; false when another thread holds the section.
    bool TryEnter()
    {
        const pthread_t self = pthread_self();
        if (m_holder.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return true;
        }
        int expected = 0;
        if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                             std::memory_order_relaxed))
            return false;
        m_holder.store(self, std::memory_order_relaxed);
        m_depth = 1;
        return true;
    }

protected:
    // For a condition's wait: leaves whatever the depth and returns it.
    unsigned LeaveWhole()
    {
        const unsigned depth = m_depth;
        m_depth = 1;
        Leave();
        return depth;
    }
    // Enters again to the depth LeaveWhole returned.
    void EnterToDepth(unsigned in_depth)
    {
        Enter();
        m_depth = in_depth;
    }

private:
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // Sleeps until the word is free, leaving it marked with sleepers.
    void WaitForHolder(int in_seen);
    void WakeOne();

    std::atomic<int> m_state;
    std::atomic<pthread_t> m_holder;
    // Written and read by the holder only.
    unsigned m_depth;
};

// Enters in its constructor and leaves in its destructor.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& io_section) : m_section(&io_section)
    {
        m_section->Enter();
    }
    explicit CriticalSectionLock(CriticalSection* io_section) : m_section(io_section)
    {
        m_section->Enter();
    }
    ~CriticalSectionLock() { m_section->Leave(); }

private:
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

    CriticalSection* m_section;
};

}  // namespace Support
}  // namespace Talvik
