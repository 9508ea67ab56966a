// WaitBound: how long the calls on one handle may wait for a lock or a turn
// that another thread's call holds, and the cancel from another thread that
// ends such a wait. A handle's call makes its bound the calling thread's
// current one (Scope); a wait anywhere below finds it there (Current). The
// clock starts at the call's first wait, so every wait of one call ends at
// one deadline: the timeout the bound's owner answers then.
//
// The bound's word is also the one state of the running call as far as a
// cancel is concerned, changed only by the transitions below, each one store
// or compare-and-set of the word:
//
//   state         bits                  what it means
//   IDLE          0                     no call of the handle runs
//   RUNNING       ACTIVE                the call runs (waits for a lock or the
//                                       session, holds it); no command sent
//   SENT          ACTIVE|SENT           a command of the call is on the wire
//   CANCEL_ASKED  ACTIVE|CANCELED       canceled before any command went out
//   CANCEL_SENT   ACTIVE|SENT|CANCELED  canceled after a command went out
//
//   event            from           to             answer
//   call begins      any            RUNNING        a cancel of an earlier call is spent
//   call ends        any            IDLE
//   command begins   RUNNING, SENT  SENT           the command goes
//                    IDLE           IDLE           (no call: nothing to end)
//                    CANCEL_*       unchanged      refused: HY008, nothing sent
//   SQLCancel        RUNNING        CANCEL_ASKED   waits end, the call answers HY008
//                    SENT           CANCEL_SENT    the request goes to the server;
//                                                  the call answers as the server does
//                    others         unchanged
//   SQLDisconnect    RUNNING and    CANCEL_ASKED   as SQLCancel, for a call that
//                    waiting                       waits for a lock or the session
//                    others         unchanged      a call that works (or sleeps
//                                                  so that an end gets in) and a
//                                                  command on the wire are
//                                                  waited for instead
//
// A cursor's close that reads the query's rest (Statement::EndResults) is no
// call SQLCancel ends this way: its word stays, SQLCancel ends the read, and
// the close answers that as a failure of its read, never HY008.
//
// So a call answers HY008 only where its command was never sent (a wait, its
// frame or its send met CANCEL_ASKED) or the server answered the request (57014);
// a command that ran answers its own result. A cancel that finds a call waiting
// ends it whatever the holder does next: the state wins over a turn come free.
// The request's own life after CANCEL_SENT (sent while the call's number holds
// the session, sent again while unanswered, answered by the server's 57014) is
// the session's, which alone sees the wire (PGOClient::CancelOwnCommand).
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
        // Inline, through the thread's slot the constructor found: every
        // call of a handle ends one.
        ~Scope()
        {
            if (!m_bound)
                return;
            m_bound->m_state.store(0, std::memory_order_release);
            *m_slot = m_outer;
        }

    private:
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        WaitBound* m_outer;
        WaitBound* m_bound;
        // The calling thread's current bound, where m_outer goes back.
        WaitBound** m_slot;
    };

    // From any thread (SQLCancel): RUNNING becomes CANCEL_ASKED and its waits
    // end; SENT becomes CANCEL_SENT. Nothing changes without a call. True
    // when a command of the call was on the wire at the cancel: its request
    // must go to the server.
    bool Cancel();
    // From any thread (a disconnect beside the call): RUNNING becomes
    // CANCEL_ASKED, as by Cancel; any other state stays. True when it changed.
    bool CancelBeforeCommand();
    bool IsCanceled() const { return (m_state.load(std::memory_order_acquire) & CANCELED_BIT) != 0; }
    // CANCEL_ASKED: the call ends at its next wait, its frame or its send.
    bool IsCanceledBeforeCommand() const
    {
        return (m_state.load(std::memory_order_acquire) & (CANCELED_BIT | SENT_BIT)) == CANCELED_BIT;
    }
    // The call waits for a lock or a condition (Enter, Wait) rather than
    // working; from any thread.
    bool IsWaiting() const { return m_waiting.load(std::memory_order_acquire); }
    // SENT or CANCEL_SENT.
    bool IsCommandSent() const { return (m_state.load(std::memory_order_acquire) & SENT_BIT) != 0; }
    // The call's command goes out (from the call's own thread, right before
    // the send): false, the state unchanged, when the call was canceled.
    bool BeginCommand()
    {
        // The usual first command of a call, inline; the rest out of line.
        uint32_t state = ACTIVE_BIT;
        return m_state.compare_exchange_strong(state, ACTIVE_BIT | SENT_BIT, std::memory_order_acq_rel,
                                               std::memory_order_relaxed) ||
               BeginCommandFrom(state);
    }
    // The bound of no call: never scoped, so always IDLE; for a data-store
    // statement that no handle's calls run.
    static WaitBound& Unbound();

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

    enum : uint32_t { ACTIVE_BIT = 1, CANCELED_BIT = 2, SENT_BIT = 4 };

    // BeginCommand from a state other than RUNNING.
    bool BeginCommandFrom(uint32_t in_state);
    // A waiter's condition, woken by a cancel; under m_wakeLock.
    void Register(std::mutex* in_mutex, std::condition_variable* in_condition);
    // Wakes the waiter registered, after the state became CANCEL_ASKED.
    void WakeWaiter();

    std::atomic<uint32_t> m_state{0};
    // Set while a wait of the call sleeps (IsWaiting).
    std::atomic<bool> m_waiting{false};
    struct Waiting {
        std::atomic<bool>& m_flag;
        explicit Waiting(std::atomic<bool>& io_flag) : m_flag(io_flag) { m_flag.store(true, std::memory_order_release); }
        ~Waiting() { m_flag.store(false, std::memory_order_release); }
    };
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
    const Waiting waiting(m_waiting);
    struct Unregister {
        WaitBound& bound;
        ~Unregister() { bound.Register(nullptr, nullptr); }
    } unregister{*this};
    std::unique_lock<std::mutex> lock(io_mutex);
    const auto done = [&] { return IsCanceledBeforeCommand() || in_ready(); };
    if (deadline == Clock::time_point::max())
        io_condition.wait(lock, done);
    else
        io_condition.wait_until(lock, deadline, done);
    // The cancel wins over a turn that came free meanwhile: it found the call
    // waiting.
    if (IsCanceledBeforeCommand())
        return CANCELED;
    if (in_ready()) {
        out_lock = std::move(lock);
        return READY;
    }
    return TIMED_OUT;
}

}  // namespace Support
}  // namespace Talvik
