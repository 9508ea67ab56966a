// ODBCTaskContainer: what a connection or a statement keeps about its
// asynchronous work: the task installed on it, whether asynchronous calls are
// enabled, and whether a synchronous call is in progress. The fields are read
// and written under the container's condition, on which dispatcher calls wait
// for another thread's synchronous call on the same handle. A state word
// mirrors them, so that a call on a handle with no task, no asynchronous
// switch, no waiter and no other call in progress marks and ends its
// synchronous call with one atomic exchange each, without the condition.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "CallGate.h"
#include "ConditionVariable.h"
#include "IODBCTask.h"
#include "WaitBound.h"

namespace Talvik {
namespace ODBC {

// Sets or clears bits of a state word shared with lock-free readers.
inline void SetStateBits(std::atomic<uint32_t>& io_word, uint32_t in_bits, bool in_set)
{
    if (in_set)
        io_word.fetch_or(in_bits, std::memory_order_acq_rel);
    else
        io_word.fetch_and(~in_bits, std::memory_order_acq_rel);
}

// Moves the word from exactly in_from to in_to; false leaves it unchanged.
inline bool ExchangeStateWord(std::atomic<uint32_t>& io_word, uint32_t in_from, uint32_t in_to)
{
    return io_word.compare_exchange_strong(in_from, in_to, std::memory_order_acq_rel, std::memory_order_relaxed);
}

class ODBCTaskContainer {
public:
    ODBCTaskContainer()
        : m_task(nullptr),
          m_asyncEnabled(false),
          m_state(0),
          m_syncCallWaiters(0),
          m_callWaitBound(nullptr),
          m_gate(&CallGate::NeverShut())
    {
    }
    // Called when a task is installed on an empty container and when an
    // installed task is cleared.
    virtual void OnTaskStarted() {}
    virtual void OnTaskFinished() {}
    // A task still held is waited for, then deleted (no hook is called).
    // Virtual, as for every class here with virtual operations: a handle
    // deleted through its container would otherwise skip its own destructor.
    virtual ~ODBCTaskContainer();

    // The condition's lock guards the fields below.
    Support::ConditionVariable& GetTaskCondition() { return m_condition; }

    // What bounds the waits of the handle's calls (a statement's query
    // timeout and SQLCancel), or null: current while a call of the
    // application runs on the handle (CallScope).
    Support::WaitBound* GetCallWaitBound() const { return m_callWaitBound; }

    // Under the condition's lock: the task (owned) or null.
    IODBCTask* GetTask() const { return m_task; }
    // Under the condition's lock. A task goes in (OnTaskStarted when the
    // container was empty) or null clears it (OnTaskFinished). A hook or a
    // destructor that throws leaves the given task destroyed and the
    // exception going. Never while a synchronous call is in progress.
    IODBCTask* SetTask(IODBCTask* in_task);
    bool IsAsyncEnabled() const { return m_asyncEnabled; }
    // Also read without the lock: only the synchronous call itself clears it,
    // and no task is installed while it is set.
    bool IsSyncCallInProgress() const { return 0 != (m_state.load(std::memory_order_acquire) & STATE_SYNC_CALL); }
    // Under the condition's lock: marks a synchronous call begun.
    void BeginSyncCallLocked() { m_state.fetch_or(STATE_SYNC_CALL, std::memory_order_acq_rel); }
    // Under the condition's lock: marks a synchronous call begun unless one is
    // in progress, which a call that found the handle idle may have begun
    // without the lock since WaitForSyncCallLocked returned.
    bool TryBeginSyncCallLocked()
    {
        uint32_t state = m_state.load(std::memory_order_acquire);
        while (0 == (state & STATE_SYNC_CALL)) {
            if (m_state.compare_exchange_weak(state, state | STATE_SYNC_CALL, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
                return true;
        }
        return false;
    }
    // Under the condition's lock: waits until no synchronous call is in progress.
    void WaitForSyncCallLocked();
    // Takes the condition's lock itself, for a caller outside the dispatcher
    // (a handle freed from another thread while its call runs).
    void WaitForSyncCall()
    {
        Support::CriticalSectionLock lock(m_condition);
        WaitForSyncCallLocked();
    }

    // Without the lock: marks a synchronous call begun when the handle is idle
    // (no task, asynchronous calls off, no call in progress, nobody waiting),
    // the case in which the locked road would do the same. False leaves
    // everything unchanged for the locked road.
    // A mark for the gate's look (seq_cst: CallGate::IsOpen).
    bool TryBeginSyncCall()
    {
        uint32_t idle = 0;
        return m_state.compare_exchange_strong(idle, STATE_SYNC_CALL, std::memory_order_seq_cst,
                                               std::memory_order_relaxed);
    }
    // Ends the synchronous call; the condition is taken only when another
    // call waits for it or the state changed meanwhile, and then the call
    // leaves a count on the handle in io_exit (a free may wait there).
    // With a shut gate the end is the gate's (CallGate::EndCall), since the
    // handle may go as soon as it is made.
    void EndSyncCall(CallExit& io_exit)
    {
        if (m_gate->IsOpen()) {
            if (!ExchangeStateWord(m_state, STATE_SYNC_CALL, 0))
                EndSyncCallWoken(io_exit);
            return;
        }
        EndSyncCallAtGate(io_exit);
    }
    // For a free of the handle from another thread, once no call is in
    // progress: until the calls that ended beside a waiter have left.
    void WaitForLeavingCalls() const { CallGate::WaitForLeaving(m_leaving, "free_waits_for_leaving"); }

    // The handle's calls of the application that run outside the dispatcher
    // (the inline exports and the reads of its diagnostics), counted from
    // before their first lock to their end, on any thread: SQLDisconnect and
    // another thread's SQLFreeHandle look at them beside the synchronous call.
    void BeginInlineCall() { m_inlineCalls.fetch_add(1, std::memory_order_seq_cst); }
    void EndInlineCall(CallExit& io_exit)
    {
        if (m_gate->IsOpen()) {
            m_inlineCalls.fetch_sub(1, std::memory_order_seq_cst);
            return;
        }
        EndInlineCallAtGate(io_exit);
    }
    bool IsInlineCallInProgress() const { return 0 != m_inlineCalls.load(std::memory_order_acquire); }

    // Take the lock themselves.
    void SetAsyncEnabled(bool in_enabled)
    {
        Support::CriticalSectionLock lock(m_condition);
        m_asyncEnabled = in_enabled;
        SetStateBit(STATE_ASYNC_ENABLED, in_enabled);
    }
    // Clearing wakes every dispatcher call waiting on the handle.
    void SetSyncCallInProgress(bool in_inProgress);

protected:
    // For a handle's own destructor: waits for a running task, then clears it
    // with OnTaskFinished.
    void ClearTaskForDestruction();

protected:
    // Set once by the handle's constructor.
    void SetCallWaitBound(Support::WaitBound* in_bound) { m_callWaitBound = in_bound; }
    // The gate of the connection whose disconnect destroys this handle, told
    // of each end of the handle's calls; set once by the handle's
    // constructor (a connection's is never shut).
    void SetCallGate(CallGate* in_gate) { m_gate = in_gate; }

private:
    ODBCTaskContainer(const ODBCTaskContainer&) = delete;
    ODBCTaskContainer& operator=(const ODBCTaskContainer&) = delete;

    // The bits of m_state. Only STATE_SYNC_CALL changes without the lock, and
    // only from or to the idle word.
    enum : uint32_t {
        STATE_SYNC_CALL = 1,      // a synchronous call is in progress
        STATE_TASK = 2,           // a task is installed
        STATE_ASYNC_ENABLED = 4,  // m_asyncEnabled
        STATE_WAITERS = 8         // m_syncCallWaiters > 0
    };
    void SetStateBit(uint32_t in_bit, bool in_set) { SetStateBits(m_state, in_bit, in_set); }
    void EndSyncCallAtGate(CallExit& io_exit);
    void EndSyncCallWoken(CallExit& io_exit);
    void EndInlineCallAtGate(CallExit& io_exit);

    Support::ConditionVariable m_condition;
    IODBCTask* m_task;
    bool m_asyncEnabled;
    std::atomic<uint32_t> m_state;
    std::atomic<uint32_t> m_inlineCalls{0};
    // The calls that ended beside a waiter and have not yet left (CallExit).
    std::atomic<uint32_t> m_leaving{0};
    // Under the condition's lock: the calls in WaitForSyncCallLocked.
    int m_syncCallWaiters;
    Support::WaitBound* m_callWaitBound;
    CallGate* m_gate;
};

// Makes the handle's wait bound current for one call of the application.
class CallScope {
public:
    explicit CallScope(const ODBCTaskContainer& in_handle) : m_bound(in_handle.GetCallWaitBound())
    {
        if (m_bound)
            new (m_scope) Support::WaitBound::Scope(*m_bound);
    }
    ~CallScope()
    {
        if (m_bound)
            reinterpret_cast<Support::WaitBound::Scope*>(m_scope)->~Scope();
    }

private:
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    Support::WaitBound* m_bound;
    alignas(Support::WaitBound::Scope) unsigned char m_scope[sizeof(Support::WaitBound::Scope)];
};

}  // namespace ODBC
}  // namespace Talvik
