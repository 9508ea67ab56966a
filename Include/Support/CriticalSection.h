// CriticalSection: a recursive POSIX mutex, and its scoped holder.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace Talvik {
namespace Support {

class CriticalSection {
public:
    // Stops the process ("0 == res") when the mutex cannot be made.
    CriticalSection();
    virtual ~CriticalSection();

    void Enter() { pthread_mutex_lock(&m_mutex); }
    void Leave() { pthread_mutex_unlock(&m_mutex); }
    // Enters without waiting; false when another thread holds the section.
    bool TryEnter() { return pthread_mutex_trylock(&m_mutex) == 0; }
    // Enters, waiting at most in_milliseconds; false when another thread
    // still holds the section then.
    bool EnterWithin(uint32_t in_milliseconds);

protected:
    pthread_mutex_t m_mutex;

private:
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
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
