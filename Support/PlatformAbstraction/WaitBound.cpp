/*
 * Limits how long a call may wait and lets another thread cancel it. A Scope makes a bound current
 * for its thread and marks it active; the first wait that needs a deadline fixes it for the rest
 * of the call. Cancel and command start compete on one atomic state word, so a cancel either comes
 * first and stops the command or learns that it was already sent. Waiters on a condition variable
 * are woken through the registered pair, while waits for a section poll.
 */
#include "WaitBound.h"

#include <algorithm>

#include "CriticalSection.h"
#include "StepUtilities.h"

namespace Talvik {
namespace Support {

namespace {

thread_local WaitBound* t_current = nullptr;

// How often a wait for a section looks for a cancel: a section cannot be
// woken, so the wait is cut into slices.
const std::chrono::milliseconds SECTION_SLICE(20);

}  // namespace

WaitBound* WaitBound::Current() { return t_current; }

WaitBound::Scope::Scope(WaitBound& io_bound) : m_outer(nullptr), m_bound(nullptr), m_slot(&t_current)
{
    m_outer = *m_slot;
    // Re-entering the bound that is already current leaves m_bound null and keeps its deadline and
    // state, so a nested call shares the outer call's time and any cancel.
    if (m_outer == &io_bound)
        return;
    m_bound = &io_bound;
    m_bound->m_deadlineSet = false;
    // Overwrites the whole word, clearing SENT and CANCELED from an earlier call.
    m_bound->m_state.store(ACTIVE_BIT, std::memory_order_release);
    *m_slot = m_bound;
}

// Returns true only if the command was already sent; an idle bound is left unchanged.
bool WaitBound::Cancel()
{
    uint32_t state = m_state.load(std::memory_order_acquire);
    while ((state & ACTIVE_BIT) && !(state & CANCELED_BIT) &&
           !m_state.compare_exchange_weak(state, state | CANCELED_BIT, std::memory_order_acq_rel))
    {
    }
    if (!(state & ACTIVE_BIT))
        return false;
    // Set before this cancel, or by it: SENT is never set once CANCELED is.
    const bool sent = (state & SENT_BIT) != 0;
    if (sent)
        return true;
    WakeWaiter();
    return false;
}

bool WaitBound::CancelBeforeCommand()
{
    // Succeeds only from exactly ACTIVE, so an idle, sent or already canceled call gives false.
    uint32_t state = ACTIVE_BIT;
    if (!m_state.compare_exchange_strong(state, ACTIVE_BIT | CANCELED_BIT, std::memory_order_acq_rel,
                                         std::memory_order_relaxed))
        return false;
    WakeWaiter();
    return true;
}

void WaitBound::WakeWaiter()
{
    std::mutex* mutex;
    std::condition_variable* condition;
    {
        // Released before the waiter's mutex is taken, so this thread never holds both and cannot
        // deadlock with a waiter that registers under its own mutex.
        std::lock_guard<std::mutex> lock(m_wakeLock);
        mutex = m_waiterMutex;
        condition = m_waiterCondition;
    }
    if (mutex) {
        // Under the waiter's mutex: a waiter between its check and its wait
        // cannot miss the wake.
        std::lock_guard<std::mutex> lock(*mutex);
        condition->notify_all();
    }
}

bool WaitBound::BeginCommandFrom(uint32_t in_state)
{
    uint32_t state = in_state;
    for (;;) {
        if (state & CANCELED_BIT)
            return false;
        // SENT already, or no call (IDLE): nothing changes.
        if ((state & SENT_BIT) || !(state & ACTIVE_BIT))
            return true;
        // A failed exchange reloads state, so a cancel that got in between is seen on the next
        // pass.
        if (m_state.compare_exchange_weak(state, state | SENT_BIT, std::memory_order_acq_rel,
                                          std::memory_order_relaxed))
            return true;
    }
}

WaitBound& WaitBound::Unbound()
{
    class NoCall : public WaitBound {
    protected:
        uint32_t WaitTimeoutSeconds() override { return 0; }
    };
    static NoCall s_unbound;
    return s_unbound;
}

WaitBound::Clock::time_point WaitBound::Deadline()
{
    if (!m_deadlineSet) {
        m_timeoutSeconds = WaitTimeoutSeconds();
        // Zero seconds means no limit. With 30 seconds, a wait starting 10 seconds after the first
        // has 20 left.
        m_deadline = m_timeoutSeconds == 0
                         ? Clock::time_point::max()
                         : Clock::now() + std::chrono::seconds(m_timeoutSeconds);
        m_deadlineSet = true;
    }
    return m_deadline;
}

void WaitBound::Register(std::mutex* in_mutex, std::condition_variable* in_condition)
{
    std::lock_guard<std::mutex> lock(m_wakeLock);
    m_waiterMutex = in_mutex;
    m_waiterCondition = in_condition;
}

WaitBound::Outcome WaitBound::Enter(CriticalSection& io_section)
{
    // A free section is entered without starting the clock or checking for a cancel.
    if (io_section.TryEnter())
        return READY;
    const Clock::time_point deadline = Deadline();
    const Waiting waiting(m_waiting);
    const std::chrono::milliseconds slice(StepUtilities::Slice(static_cast<uint32_t>(SECTION_SLICE.count())));
    for (;;) {
        if (IsCanceledBeforeCommand())
            return CANCELED;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return TIMED_OUT;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline == Clock::time_point::max() ? slice : deadline - now);
        // Waits for the shorter of slice and remainder, but at least 1 ms, since a remainder of
        // 0.4 ms truncates to 0.
        if (io_section.EnterWithin(static_cast<uint32_t>(std::max<int64_t>(1, std::min(left, slice).count()))))
            return READY;
    }
}

}  // namespace Support
}  // namespace Talvik
