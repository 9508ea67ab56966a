#include "ODBCTaskContainer.h"

#include "TalvikAssert.h"
#include "trace.h"

namespace Talvik {
namespace ODBC {

ODBCTaskContainer::~ODBCTaskContainer()
{
    if (m_task) {
        // The running task refers to its handle: it must end first.
        m_task->WaitUntilDone();
        delete m_task;
    }
}

IODBCTask* ODBCTaskContainer::SetTask(IODBCTask* in_task)
{
    // The flag lives in the state word; the text names the invariant.
    if (IsSyncCallInProgress())
        TALVIK_ABORT("Assertion Failed: %s", "!m_operationExecutingSynchronously");
    IODBCTask* const old = m_task;
    if (!old && in_task) {
        try {
            OnTaskStarted();
        } catch (...) {
            delete in_task;
            throw;
        }
    } else if (old && !in_task) {
        OnTaskFinished();
    }
    if (old) {
        try {
            // Cleared before the destruction: a destructor that throws would
            // otherwise leave the container holding the task it destroyed.
            m_task = nullptr;
            SetStateBit(STATE_TASK, false);
            delete old;
        } catch (...) {
            delete in_task;
            throw;
        }
    }
    m_task = in_task;
    SetStateBit(STATE_TASK, nullptr != in_task);
    return in_task;
}

void ODBCTaskContainer::WaitForSyncCallLocked()
{
    while (IsSyncCallInProgress()) {
        // Named after the dispatcher, the only caller, whose wait this is.
        if (talvik_trace_mode.load(std::memory_order_relaxed))
            talvik_trace(2, "DoTask", __FILE__, __LINE__,
                         "Waiting for synchronous operation to finish...");
        // Set before the wait releases the lock: the call in progress then
        // ends through SetSyncCallInProgress, under the lock, and wakes us.
        if (0 == m_syncCallWaiters++)
            SetStateBit(STATE_WAITERS, true);
        struct Leave {
            ODBCTaskContainer& container;
            ~Leave()
            {
                if (0 == --container.m_syncCallWaiters)
                    container.SetStateBit(STATE_WAITERS, false);
            }
        } leave{*this};
        // The call may have ended between the check and the mark.
        if (!IsSyncCallInProgress())
            break;
        m_condition.Wait();
    }
}

void ODBCTaskContainer::SetSyncCallInProgress(bool in_inProgress)
{
    Support::CriticalSectionLock lock(m_condition);
    SetStateBit(STATE_SYNC_CALL, in_inProgress);
    // Nobody waits in the usual case: the wake-up is skipped then.
    if (!in_inProgress && m_syncCallWaiters > 0)
        m_condition.NotifyAll();
}

void ODBCTaskContainer::EndSyncCallAtGate(CallExit& io_exit)
{
    m_gate->EndCall(
        [&] {
            if (!ExchangeStateWord(m_state, STATE_SYNC_CALL, 0))
                EndSyncCallWoken(io_exit);
        },
        &io_exit);
}

void ODBCTaskContainer::EndSyncCallWoken(CallExit& io_exit)
{
    // Counted before the mark goes: a free that sees it gone sees the count.
    io_exit.HoldHandle(m_leaving);
    SetSyncCallInProgress(false);
}

void ODBCTaskContainer::EndInlineCallAtGate(CallExit& io_exit)
{
    m_gate->EndCall([this] { m_inlineCalls.fetch_sub(1, std::memory_order_seq_cst); }, &io_exit);
}

void ODBCTaskContainer::ClearTaskForDestruction()
{
    Support::CriticalSectionLock lock(m_condition);
    if (!m_task)
        return;
    m_task->WaitUntilDone();
    SetTask(nullptr);
}

}  // namespace ODBC
}  // namespace Talvik
