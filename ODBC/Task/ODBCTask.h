// ODBCTask: the common part of every task class. A concrete class T derives
// from ConnectionTask<T> or StatementTask<T> and declares its record:
//   HandleType, TaskParameters, FUNCTION_ID (SQL_API number), ASYNC_SLOT
//   (AsyncConfig), TASK_NAME, a constructor (HandleType*, const TaskParameters&),
//   the member m_parameters, and static DoSynchronously(HandleType&, const TaskParameters&).
// NEVER_ASYNC, HAS_GET_RESULTS (with GetResults(TaskParameters&)) and
// HAS_CACHED_PARAMETERS (with CachedParameters, m_cachedParameters,
// CacheParameters, GetCacheEncoding and RunCatalogBody in place of DoSynchronously;
// see DoTask.h) may be redeclared; RunBody may be hidden by a class whose pool body differs.
#pragma once

#include <sql.h>

#include <new>
#include <vector>

#include "ConditionVariable.h"
#include "DiagManager.h"
#include "EntryFrame.h"
#include "ErrorException.h"
#include "IODBCTask.h"
#include "ODBCTaskContainer.h"
#include "ILogger.h"
#include "Thread.h"
#include "trace.h"

namespace Talvik {
namespace ODBC {

class Connection;
class Statement;

template <class H, class T>
class ODBCTask : public IODBCTask {
public:
    static constexpr bool NEVER_ASYNC = false;
    static constexpr bool HAS_GET_RESULTS = false;
    static constexpr bool HAS_CACHED_PARAMETERS = false;

    // Made on the application's thread, whose id the task acts under.
    explicit ODBCTask(H* in_handle)
        : m_handle(in_handle),
          m_callerThreadId(Support::Thread::GetActingThreadId()),
          m_result(SQL_STILL_EXECUTING),
          m_isDone(false)
    {
    }

    uint16_t GetODBCFunctionID() const override { return T::FUNCTION_ID; }

    bool IsDone() override
    {
        Support::CriticalSectionLock lock(m_lock);
        return m_isDone;
    }

    SQLRETURN GetResult() override
    {
        Support::CriticalSectionLock lock(m_lock);
        return m_result;
    }

    void WaitUntilDone() override
    {
        Support::CriticalSectionLock lock(m_lock);
        while (!m_isDone)
            m_lock.Wait();
    }

    // On a pool thread, once. Never throws; after the done flag is set it
    // touches neither the task nor the handle.
    void Run() override
    {
        // The body works for the application's thread: what the data store
        // keys by thread (a session's execution turn) sees that thread, as
        // it would on the synchronous road.
        struct ActingThread {
            explicit ActingThread(uint64_t in_id) { Support::Thread::SetActingThreadId(in_id); }
            ~ActingThread() { Support::Thread::SetActingThreadId(0); }
        } acting(m_callerThreadId);
        EventHandlerHelper events(T::FUNCTION_ID);
        SQLRETURN result = SQL_ERROR;
        try {
            StartFunctionEvent(events, *m_handle);
            CallScope scope(*m_handle);
            result = static_cast<T*>(this)->RunBody();
        } catch (const Support::ErrorException& exception) {
            LogErrorException(exception);
        } catch (const std::bad_alloc&) {
            LogError(Support::DIAG_MEM_ALLOC_ERR, Support::talvik_wstring("MemAllocErr"));
        } catch (...) {
            try {
                const std::vector<Support::talvik_wstring> params{
                    Support::ErrorException::GetCurrentExceptionMessage()};
                LogErrorException(Support::ErrorException(Support::DIAG_GENERAL_ERROR, 1,
                                                          Support::talvik_wstring("GenErr1"), params));
            } catch (...) {
                try {
                    Support::ErrorException::LogCurrentException(GetDriverLog(), "CInterface/CInterface", "",
                                                                 T::TASK_NAME, "Run", __LINE__);
                } catch (...) {
                    TALVIK_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
                }
            }
        }
        Support::CriticalSectionLock lock(m_lock);
        m_result = result;
        m_isDone = true;
        m_lock.NotifyAll();
    }

    // The body on the pool thread: by default the synchronous one on the
    // task's own copy of the record.
    SQLRETURN RunBody() { return T::DoSynchronously(*m_handle, static_cast<T*>(this)->m_parameters); }

protected:
    void LogError(Support::DiagState in_state, const Support::talvik_wstring& in_messageKey)
    {
        try {
            LogErrorException(Support::ErrorException(in_state, 1, in_messageKey));
        } catch (...) {
        }
    }

    // Logs the error and leaves it alone on the handle's records.
    void LogErrorException(const Support::ErrorException& in_exception)
    {
        try {
            if (Support::ILogger* log = GetDriverLog())
                log->LogError("", T::TASK_NAME, "Run", in_exception);
        } catch (...) {
        }
        try {
            m_handle->GetDiagManager().Clear();
            m_handle->GetDiagManager().PostError(in_exception);
        } catch (...) {
        }
    }

    H* m_handle;

private:
    const uint64_t m_callerThreadId;
    // A condition variable, not a bare critical section: a handle freed or
    // disconnected while its task still runs on a pool thread must wait for
    // the done flag (WaitUntilDone), since the task borrows the handle until
    // then; a plain lock would leave the container to poll or free it early.
    Support::ConditionVariable m_lock;  // guards the two below
    SQLRETURN m_result;
    bool m_isDone;
};

template <class T>
using ConnectionTask = ODBCTask<Connection, T>;
template <class T>
using StatementTask = ODBCTask<Statement, T>;

}  // namespace ODBC
}  // namespace Talvik
