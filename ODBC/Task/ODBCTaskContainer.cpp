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
    TALVIK_ASSERT(!m_operationExecutingSynchronously);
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
            m_task = nullptr;
            delete old;
        } catch (...) {
            delete in_task;
            throw;
        }
    }
    m_task = in_task;
    return in_task;
}

void ODBCTaskContainer::WaitForSyncCallLocked()
{
    while (IsSyncCallInProgress()) {
        TALVIK_TRACE(2, "Waiting for synchronous operation to finish...");
        ++m_syncCallWaiters;
        struct Leave {
            int& waiters;
            ~Leave() { --waiters; }
        } leave{m_syncCallWaiters};
        m_condition.Wait();
    }
}

void ODBCTaskContainer::SetSyncCallInProgress(bool in_inProgress)
{
    Support::CriticalSectionLock lock(m_condition);
    m_operationExecutingSynchronously.store(in_inProgress, std::memory_order_release);
    // Nobody waits in the usual case: the wake-up is skipped then.
    if (!in_inProgress && m_syncCallWaiters > 0)
        m_condition.NotifyAll();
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
