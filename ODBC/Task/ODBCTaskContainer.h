// ODBCTaskContainer: what a connection or a statement keeps about its
// asynchronous work: the task running on it, whether asynchronous calls are
// enabled, and whether a synchronous call is in progress. The flags are
// written under the container's own mutex; waiters use its condition.
#pragma once

#include "ConditionVariable.h"
#include "ITask.h"

namespace Talvik {
namespace ODBC {

class ODBCTaskContainer {
public:
    ODBCTaskContainer() : m_task(nullptr), m_isAsyncEnabled(false), m_isSyncCallInProgress(false) {}
    virtual void OnTaskStarted() {}
    virtual void OnTaskFinished() {}
    // A task still held is deleted.
    virtual ~ODBCTaskContainer() { delete m_task; }

    // The condition's lock guards the fields below.
    Support::ConditionVariable& GetTaskCondition() { return m_condition; }

    // Under the condition's lock: the task (owned) or null.
    Support::ITask* GetTask() const { return m_task; }
    void SetTask(Support::ITask* in_task) { m_task = in_task; }
    bool IsAsyncEnabled() const { return m_isAsyncEnabled; }
    bool IsSyncCallInProgress() const { return m_isSyncCallInProgress; }

    // Take the lock themselves.
    void SetAsyncEnabled(bool in_enabled)
    {
        Support::CriticalSectionLock lock(m_condition);
        m_isAsyncEnabled = in_enabled;
    }
    void SetSyncCallInProgress(bool in_inProgress)
    {
        Support::CriticalSectionLock lock(m_condition);
        m_isSyncCallInProgress = in_inProgress;
    }

private:
    ODBCTaskContainer(const ODBCTaskContainer&) = delete;
    ODBCTaskContainer& operator=(const ODBCTaskContainer&) = delete;

    Support::ITask* m_task;
    bool m_isAsyncEnabled;
    bool m_isSyncCallInProgress;
    Support::ConditionVariable m_condition;
};

}  // namespace ODBC
}  // namespace Talvik
