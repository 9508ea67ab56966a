// ODBCTaskContainer: what a connection or a statement keeps about its
// asynchronous work: the task installed on it, whether asynchronous calls are
// enabled, and whether a synchronous call is in progress. The fields are read
// and written under the container's condition, on which dispatcher calls wait
// for another thread's synchronous call on the same handle.
#pragma once

#include <atomic>

#include "ConditionVariable.h"
#include "IODBCTask.h"

namespace Talvik {
namespace ODBC {

class ODBCTaskContainer {
public:
    ODBCTaskContainer()
        : m_task(nullptr), m_asyncEnabled(false), m_operationExecutingSynchronously(false), m_syncCallWaiters(0)
    {
    }
    // Called when a task is installed on an empty container and when an
    // installed task is cleared.
    virtual void OnTaskStarted() {}
    virtual void OnTaskFinished() {}
    // A task still held is waited for, then deleted (no hook is called).
    virtual ~ODBCTaskContainer();

    // The condition's lock guards the fields below.
    Support::ConditionVariable& GetTaskCondition() { return m_condition; }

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
    bool IsSyncCallInProgress() const { return m_operationExecutingSynchronously.load(std::memory_order_acquire); }
    // Under the condition's lock: marks a synchronous call begun.
    void BeginSyncCallLocked() { m_operationExecutingSynchronously.store(true, std::memory_order_release); }
    // Under the condition's lock: waits until no synchronous call is in progress.
    void WaitForSyncCallLocked();

    // Take the lock themselves.
    void SetAsyncEnabled(bool in_enabled)
    {
        Support::CriticalSectionLock lock(m_condition);
        m_asyncEnabled = in_enabled;
    }
    // Clearing wakes every dispatcher call waiting on the handle.
    void SetSyncCallInProgress(bool in_inProgress);

protected:
    // For a handle's own destructor: waits for a running task, then clears it
    // with OnTaskFinished.
    void ClearTaskForDestruction();

private:
    ODBCTaskContainer(const ODBCTaskContainer&) = delete;
    ODBCTaskContainer& operator=(const ODBCTaskContainer&) = delete;

    Support::ConditionVariable m_condition;
    IODBCTask* m_task;
    bool m_asyncEnabled;
    std::atomic<bool> m_operationExecutingSynchronously;
    // Under the condition's lock: the calls in WaitForSyncCallLocked.
    int m_syncCallWaiters;
};

}  // namespace ODBC
}  // namespace Talvik
