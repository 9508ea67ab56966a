#include "ODBCTaskContainer.h"

#include "TalvikAssert.h"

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

void ODBCTaskContainer::SetSyncCallInProgress(bool in_inProgress)
{
    Support::CriticalSectionLock lock(m_condition);
    m_operationExecutingSynchronously.store(in_inProgress, std::memory_order_release);
    if (!in_inProgress)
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
