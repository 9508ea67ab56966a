// WaitBound: how long the calls on one handle may wait for a lock or a turn
// that another thread's call holds, and the cancel from another thread that
// ends such a wait. A handle's call makes its bound the calling thread's
// current one (Scope); a wait anywhere below finds it there (Current). The
// clock starts at the call's first wait, so every wait of one call ends at
// one deadline: the timeout the bound's owner answers then.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Talvik {
namespace Support {

class CriticalSection;

class WaitBound {
public:
    typedef std::chrono::steady_clock Clock;

    enum Outcome { READY, TIMED_OUT, CANCELED };

    WaitBound() = default;
    virtual ~WaitBound() = default;

    // The calling thread's bound, or null outside a bound call.
    static WaitBound* Current();

    // Makes the bound current on the calling thread for one call and opens
    // it to a cancel; a call inside a call of the same bound (an operation
    // that runs another) keeps the outer one's deadline and cancel.
    class Scope {
    public:
        explicit Scope(WaitBound& io_bound);
        ~Scope();

    private:
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        WaitBound* m_outer;
        WaitBound* m_bound;
    };

    // From any thread: ends the waits of the call that runs now, if one
    // runs; a later call is not touched.
    void Cancel();
    bool IsCanceled() const { return (m_state.load(std::memory_order_acquire) & CANCELED_BIT) != 0; }

    // The running call's deadline (Clock::time_point::max() without a
    // timeout); the first ask of a call starts its clock. The calling
    // thread's own bound only.
    Clock::time_point Deadline();
    // The timeout the deadline was set from, in seconds (0: none).
    uint32_t GetTimeoutSeconds() const { return m_timeoutSeconds; }

    // Enters the section, waiting for another thread's hold within the
    // deadline and until a cancel. An uncontended section is entered as
    // Enter would.
    Outcome Enter(CriticalSection& io_section);

    // Waits on io_condition under io_mutex (not held by the caller) until
    // in_ready holds, the deadline passes or the call is canceled; with
    // READY out_lock holds io_mutex, otherwise nothing is held. The mutex
    // and the condition outlive every cancel of the bound.
    template <class Ready>
    Outcome Wait(std::mutex& io_mutex, std::condition_variable& io_condition,
                 std::unique_lock<std::mutex>& out_lock, Ready in_ready);

protected:
    // The owner's timeout for the call's waits in seconds (0: none), asked
    // once per call, at its first wait.
    virtual uint32_t WaitTimeoutSeconds() = 0;

private:
    WaitBound(const WaitBound&) = delete;
    WaitBound& operator=(const WaitBound&) = delete;

    enum : uint32_t { ACTIVE_BIT = 1, CANCELED_BIT = 2 };

    // A waiter's condition, woken by a cancel; under m_wakeLock.
    void Register(std::mutex* in_mutex, std::condition_variable* in_condition);

    std::atomic<uint32_t> m_state{0};
    // Written by the calling thread only.
    bool m_deadlineSet = false;
    Clock::time_point m_deadline;
    uint32_t m_timeoutSeconds = 0;
    // Guards the waiter's pointers; never held while a waiter's mutex is
    // taken.
    std::mutex m_wakeLock;
    std::mutex* m_waiterMutex = nullptr;
    std::condition_variable* m_waiterCondition = nullptr;
};

template <class Ready>
WaitBound::Outcome WaitBound::Wait(std::mutex& io_mutex, std::condition_variable& io_condition,
                                   std::unique_lock<std::mutex>& out_lock, Ready in_ready)
{
    // Ready at once: no wait, so neither the deadline's clock nor a cancel's
    // wake is needed.
    std::unique_lock<std::mutex> first(io_mutex);
    if (in_ready()) {
        out_lock = std::move(first);
        return READY;
    }
    first.unlock();
    const Clock::time_point deadline = Deadline();
    Register(&io_mutex, &io_condition);
    struct Unregister {
        WaitBound& bound;
        ~Unregister() { bound.Register(nullptr, nullptr); }
    } unregister{*this};
    std::unique_lock<std::mutex> lock(io_mutex);
    const auto done = [&] { return IsCanceled() || in_ready(); };
    if (deadline == Clock::time_point::max())
        io_condition.wait(lock, done);
    else
        io_condition.wait_until(lock, deadline, done);
    if (in_ready()) {
        out_lock = std::move(lock);
        return READY;
    }
    return IsCanceled() ? CANCELED : TIMED_OUT;
}

}  // namespace Support
}  // namespace Talvik
