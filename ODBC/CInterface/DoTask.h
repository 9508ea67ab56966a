// DoTask: the dispatcher through which the connection and statement exports
// reach their handle. It serialises calls on the handle, runs the body on the
// caller's thread or as a task on the thread pool, collects a finished task
// when the same function is called again, and turns every exception into a
// diagnostic record and SQL_ERROR.
#pragma once

#include <sql.h>

#include <memory>
#include <type_traits>

#include "AsyncConfig.h"
#include "ConditionVariable.h"
#include "DiagManager.h"
#include "EntryFrame.h"
#include "IODBCTask.h"
#include "ODBCTaskContainer.h"
#include "SingletonWrapperT.h"
#include "ThreadPool.h"
#include "trace.h"

namespace Talvik {
namespace ODBC {

// The class's slot allows the pool and the handle's switch is on. The record
// is not looked at.
template <class T>
bool ShouldRunAsynchronously(typename T::HandleType* in_handle, const typename T::TaskParameters&)
{
    return !T::NEVER_ASYNC && AsyncConfig::s_asyncConfig.IsAllowed(T::ASYNC_SLOT) &&
           in_handle->IsAsyncEnabled();
}

namespace Impl {

// A finished task's code: GetResults copies the task's output into the
// collecting call's buffers for the classes that have it.
template <class T>
typename std::enable_if<T::HAS_GET_RESULTS, SQLRETURN>::type CollectResult(
    IODBCTask& in_task, typename T::TaskParameters& io_parameters)
{
    if (T* task = dynamic_cast<T*>(&in_task))
        return task->GetResults(io_parameters);
    return in_task.GetResult();
}
template <class T>
typename std::enable_if<!T::HAS_GET_RESULTS, SQLRETURN>::type CollectResult(
    IODBCTask& in_task, typename T::TaskParameters&)
{
    return in_task.GetResult();
}

// The per-class caching hook. A class with HAS_CACHED_PARAMETERS (the
// catalog tasks) converts its text arguments on the caller's thread on both
// roads: into a record on this stack before its body runs, or into the new
// task before it is installed, so that a conversion that fails leaves no task
// behind and a task never reads the application's buffers.
template <class T>
typename std::enable_if<T::HAS_CACHED_PARAMETERS, SQLRETURN>::type RunSynchronously(
    typename T::HandleType& io_handle, typename T::TaskParameters& in_parameters)
{
    typename T::CachedParameters cached;
    T::CacheParameters(in_parameters, T::GetCacheEncoding(io_handle), cached);
    return T::RunCatalogBody(io_handle, in_parameters, cached);
}
template <class T>
typename std::enable_if<!T::HAS_CACHED_PARAMETERS, SQLRETURN>::type RunSynchronously(
    typename T::HandleType& io_handle, typename T::TaskParameters& in_parameters)
{
    return T::DoSynchronously(io_handle, in_parameters);
}

template <class T>
typename std::enable_if<T::HAS_CACHED_PARAMETERS, T*>::type MakeTask(
    typename T::HandleType* in_handle, typename T::TaskParameters& in_parameters)
{
    std::unique_ptr<T> task(new T(in_handle, in_parameters));
    T::CacheParameters(task->m_parameters, T::GetCacheEncoding(*in_handle), task->m_cachedParameters);
    return task.release();
}
template <class T>
typename std::enable_if<!T::HAS_CACHED_PARAMETERS, T*>::type MakeTask(
    typename T::HandleType* in_handle, typename T::TaskParameters& in_parameters)
{
    return new T(in_handle, in_parameters);
}

}  // namespace Impl

template <class T>
SQLRETURN DoTask(const char* in_functionName, SQLHANDLE in_handle,
                 typename T::TaskParameters& io_parameters)
{
    typedef typename T::HandleType H;
    // Made first, gone last (CallExit).
    CallExit exit;
    ProfileLogger profile(in_functionName);
    try {
        HandleEntry<H> entry;
        H* object = entry.Find(in_handle, in_functionName);
        if (!object)
            return SQL_INVALID_HANDLE;
        // An idle handle (the usual synchronous call) skips the condition:
        // the locked road below would find no task, nothing to wait for and
        // asynchronous calls off, and begin the synchronous call the same way.
        // The call is marked inside the entry: by its synchronous call, or,
        // on the locked road, as an inline one from here to its end.
        // A call that finds the gate shut marks nothing.
        if (!GateOpen(*object))
            return RefuseEntered(entry, *object, in_handle, in_functionName, true, []() {});
        const bool idle = object->TryBeginSyncCall();
        InlineCallMark<H> roadMark(*object, exit, !idle);
        if (!GateOpen(*object))
            return RefuseEntered(entry, *object, in_handle, in_functionName, true, [&]() {
                roadMark.Release();
                if (idle)
                    object->EndSyncCall(exit);
            });
        entry.End();
        // The body runs unlocked; other calls on the handle wait for it.
        struct EndSyncCall {
            ODBCTaskContainer* container;
            CallExit& exit;
            ~EndSyncCall()
            {
                if (container)
                    container->EndSyncCall(exit);
            }
        } endSyncCall{idle ? object : nullptr, exit};
        try {
            if (!idle) {
                Support::ConditionVariable& condition = object->GetTaskCondition();
                Support::CriticalSectionLock lock(condition);
                if (IODBCTask* task = object->GetTask()) {
                    // Another function meanwhile: refused, the task left alone.
                    if (task->GetODBCFunctionID() != T::FUNCTION_ID)
                        return SQL_ERROR;
                    if (!task->IsDone())
                        return SQL_STILL_EXECUTING;
                    const SQLRETURN result = Impl::CollectResult<T>(*task, io_parameters);
                    object->SetTask(nullptr);
                    return result;
                }
                // A call that found the handle idle may begin between the wait
                // and the mark: then this one waits again. (With asynchronous
                // calls on, none finds the handle idle.)
                do {
                    object->WaitForSyncCallLocked();
                    if (ShouldRunAsynchronously<T>(object, io_parameters)) {
                        if (!AdmitsCall(*object, true))
                            return SQL_ERROR;
                        object->GetDiagManager().Clear();
                        IODBCTask* task = object->SetTask(Impl::MakeTask<T>(object, io_parameters));
                        try {
                            Support::SingletonWrapperT<Support::ThreadPool>::GetInstance()->PostTask(task);
                        } catch (...) {
                            // A task the pool refused would be polled forever.
                            object->SetTask(nullptr);
                            throw;
                        }
                        return SQL_STILL_EXECUTING;
                    }
                } while (!object->TryBeginSyncCallLocked());
                endSyncCall.container = object;
                if (!AdmitsCall(*object, true))
                    return SQL_ERROR;
            }
            CallScope scope(*object);
            return Impl::RunSynchronously<T>(*object, io_parameters);
        } catch (...) {
            // Reported while the call is still marked, not after its mark
            // is cleared: a call waiting on the handle would otherwise begin,
            // clear these records or add its own before this error reaches
            // them, and a free or disconnect would not wait for the report.
            return ReportCurrentException<H>(in_handle, in_functionName, true, "DoTask");
        }
    } catch (...) {
        return ReportCurrentException<H>(in_handle, in_functionName, true, "DoTask");
    }
}

}  // namespace ODBC
}  // namespace Talvik
