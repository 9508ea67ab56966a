// Recursive lock and condition variable on futex words.
#include "CriticalSection.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "ConditionVariable.h"
#include "Deadline.h"
#include "TalvikAbort.h"
#include "trace.h"
#include "tstring.h"

namespace Talvik {
namespace Support {

namespace {

// A 32-bit build with a 64-bit time_t needs the call that takes its timespec.
#if defined(SYS_futex_time64)
const long FUTEX_CALL = sizeof(time_t) > sizeof(long) ? SYS_futex_time64 : SYS_futex;
#else
const long FUTEX_CALL = SYS_futex;
#endif

int* Word(std::atomic<int>& in_word)
{
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex word is an int");
    return reinterpret_cast<int*>(&in_word);
}

// 0 when woken or the word no longer held the value, else the errno.
int FutexWait(std::atomic<int>& in_word, int in_value, const struct timespec* in_deadline)
{
    const long res = in_deadline
                         ? syscall(FUTEX_CALL, Word(in_word),
                                   FUTEX_WAIT_BITSET_PRIVATE | FUTEX_CLOCK_REALTIME, in_value,
                                   in_deadline, nullptr, FUTEX_BITSET_MATCH_ANY)
                         : syscall(FUTEX_CALL, Word(in_word), FUTEX_WAIT_PRIVATE, in_value, nullptr,
                                   nullptr, 0);
    if (res == 0)
        return 0;
    const int error = errno;
    return error == EAGAIN || error == EINTR ? 0 : error;
}

void FutexWake(std::atomic<int>& in_word, int in_count)
{
    syscall(FUTEX_CALL, Word(in_word), FUTEX_WAKE_PRIVATE, in_count, nullptr, nullptr, 0);
}

}  // namespace

CriticalSection::CriticalSection() : m_state(0), m_holder(pthread_t()), m_depth(0) {}

CriticalSection::~CriticalSection() = default;

void CriticalSection::WaitForHolder(int in_seen)
{
    // Marked 2 while anyone sleeps, so the leaving holder wakes one.
    int seen = in_seen == 2 ? 2 : m_state.exchange(2, std::memory_order_acquire);
    while (seen != 0) {
        const int error = FutexWait(m_state, 2, nullptr);
        if (error != 0)
            TALVIK_ABORT("futex wait failed: (%d) %s", error, talvik_strerror(error).c_str());
        seen = m_state.exchange(2, std::memory_order_acquire);
    }
}

void CriticalSection::WakeOne() { FutexWake(m_state, 1); }

ConditionVariable::ConditionVariable() : m_sequence(0), m_waiters(0), m_pending(0) {}

ConditionVariable::~ConditionVariable() = default;

bool ConditionVariable::Sleep(const struct timespec* in_deadline)
{
    const int sequence = m_sequence.load(std::memory_order_relaxed);
    const unsigned depth = LeaveWhole();
    const int error = FutexWait(m_sequence, sequence, in_deadline);
    EnterToDepth(depth);
    if (error == ETIMEDOUT)
        return false;
    if (error != 0)
        TALVIK_ABORT("futex wait failed: (%d) %s", error, talvik_strerror(error).c_str());
    return true;
}

void ConditionVariable::Wait()
{
    ++m_waiters;
    for (;;) {
        Sleep(nullptr);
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
        if (!Sleep(&deadline)) {
            --m_waiters;
            return false;
        }
        if (m_pending > 0) {
            --m_waiters;
            --m_pending;
            return true;
        }
    }
}

void ConditionVariable::Notify()
{
    if (m_waiters == 0)
        return;
    if (m_pending < m_waiters)
        ++m_pending;
    m_sequence.fetch_add(1, std::memory_order_relaxed);
    FutexWake(m_sequence, 1);
}

void ConditionVariable::NotifyAll()
{
    if (m_waiters == 0)
        return;
    m_pending = m_waiters;
    m_sequence.fetch_add(1, std::memory_order_relaxed);
    FutexWake(m_sequence, INT_MAX);
}

}  // namespace Support
}  // namespace Talvik
