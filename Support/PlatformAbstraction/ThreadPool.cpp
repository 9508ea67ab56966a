// The task pool: detached workers started on demand, ended by the last Stop.
#include "ThreadPool.h"

#include <cstdlib>

#include "ErrorException.h"
#include "LocalizableString.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "trace.h"

namespace Talvik {
namespace Support {

namespace {
const uint32_t TALVIK_UINT32_MAX = 4294967295u;
}

ThreadPool::ThreadPool() : m_maxThreads(0) { Init(); }

ThreadPool::ThreadPool(uint32_t in_maxThreads) : m_maxThreads(in_maxThreads) { Init(); }

ThreadPool::~ThreadPool() {}

void ThreadPool::Init()
{
    m_queuedTasks = 0;
    m_threadCount = 0;
    m_idleThreads = 0;
    m_startCount = 0;
    m_isStopping = false;
    m_threadEventHandler = nullptr;
}

void ThreadPool::Start()
{
    CriticalSectionLock lock(m_condition);
    TALVIK_ASSERT(TALVIK_UINT32_MAX != m_startCount);
    ++m_startCount;
}

void ThreadPool::Stop()
{
    CriticalSectionLock lock(m_condition);
    TALVIK_ASSERT(m_startCount);
    if (--m_startCount != 0)
        return;
    m_isStopping = true;
    // The wake-up is repeated on every return from the wait: a waiter that
    // returns uses up one wake-up, which may be one meant for an idle worker.
    while (m_threadCount > 0) {
        m_condition.NotifyAll();
        m_condition.Wait();
    }
    m_isStopping = false;
}

bool ThreadPool::IsStopped()
{
    CriticalSectionLock lock(m_condition);
    return m_startCount == 0 && !m_isStopping;
}

void ThreadPool::PostTask(ITask& in_task) { DoPostTask(in_task); }

void ThreadPool::PostTask(ITask* in_task)
{
    TALVIK_ASSERT(in_task);
    DoPostTask(*in_task);
}

void ThreadPool::DoPostTask(ITask& in_task)
{
    CriticalSectionLock lock(m_condition);
    if (m_isStopping || m_startCount == 0)
        TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                                    talvik_wstring("CannotPostTaskToInactiveThreadPool")));
    // Idle workers already woken for queued tasks are not free: counting them
    // would leave this task waiting behind a running one.
    const bool noFreeWorker = m_idleThreads <= m_queuedTasks;
    if (noFreeWorker && (m_maxThreads == 0 || m_threadCount < m_maxThreads) &&
        m_threadCount < TALVIK_UINT32_MAX) {
        Thread::StartDetachedThread(&ThreadPool::RunTaskThreadFunction, this);
        ++m_threadCount;
    }
    m_queue.push_front(&in_task);
    ++m_queuedTasks;
    if (m_idleThreads > 0)
        m_condition.Notify();
}

bool ThreadPool::CancelTask(ITask& in_task)
{
    CriticalSectionLock lock(m_condition);
    for (ITask*& entry : m_queue) {
        if (entry == &in_task) {
            entry = nullptr;
            --m_queuedTasks;
            return true;
        }
    }
    return false;
}

void ThreadPool::SetThreadEventHandler(ThreadEventHandler in_handler)
{
    CriticalSectionLock lock(m_condition);
    m_threadEventHandler = in_handler;
}

ThreadEventHandler ThreadPool::GetThreadEventHandler()
{
    CriticalSectionLock lock(m_condition);
    return m_threadEventHandler;
}

ITask* ThreadPool::GetNextTask()
{
    TALVIK_ASSERT(TALVIK_UINT32_MAX != m_idleThreads);
    ++m_idleThreads;
    ITask* task = nullptr;
    for (;;) {
        while (m_queue.empty()) {
            if (m_isStopping)
                break;
            m_condition.Wait();
        }
        if (m_queue.empty())
            break;
        task = m_queue.back();
        m_queue.pop_back();
        if (task) {
            --m_queuedTasks;
            break;
        }
    }
    TALVIK_ASSERT(m_idleThreads);
    --m_idleThreads;
    return task;
}

void ThreadPool::RunTaskThreadFunction(void* in_parameters)
{
    TALVIK_ASSERT(in_parameters);
    ThreadPool* pool = static_cast<ThreadPool*>(in_parameters);
    try {
        AutoThreadEventHandler events;
        for (;;) {
            ITask* task;
            {
                CriticalSectionLock lock(pool->m_condition);
                task = pool->GetNextTask();
            }
            if (!task)
                break;
            try {
                task->Run();
            } catch (...) {
                TALVIK_TRACE(1, "ITask::Run() threw an exception!");
                TALVIK_ABORT("Unexpected exception occurred: %s",
                             talvik_getCurrentExceptionMessageNoFail(nullptr));
            }
        }
        // The pool may be deleted as soon as the last worker has left the lock:
        // nothing of it is touched after this block.
        CriticalSectionLock lock(pool->m_condition);
        if (--pool->m_threadCount == 0)
            pool->m_condition.Notify();
    } catch (...) {
        TALVIK_ABORT("Unexpected exception occurred: %s",
                     talvik_getCurrentExceptionMessageNoFail(nullptr));
    }
}

}  // namespace Support
}  // namespace Talvik
