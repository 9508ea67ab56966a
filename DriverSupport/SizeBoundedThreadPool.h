// SizeBoundedThreadPool: a fixed set of worker threads, started with the pool,
// that run batches of heap tasks posted through a synchronous queue while the
// posting thread waits for the whole batch. A result set converts the bound
// columns of a rowset with it, one task per column.
//
// A task type offers `void Run()`; the pool owns a posted task and deletes it
// after it ran. A task that throws still counts as finished: the pool keeps
// the first exception of the batch and WaitForBatch rethrows it once every
// task of the batch is done, so the waiter is never left blocked and the
// workers keep serving later batches.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "AutoPtr.h"
#include "AutoVector.h"
#include "CriticalSection.h"
#include "Semaphore.h"
#include "SynchronousQueue.h"
#include "TalvikAssert.h"
#include "Thread.h"

namespace Talvik {
namespace DriverSupport {

template <typename TaskT>
class SizeBoundedThreadPool {
public:
    // Starts in_size workers, each made, stored and started before the next.
    // When the first cannot be started the error goes to the caller; when a
    // later one cannot, the pool keeps the workers already running. A pool
    // without workers runs each task on the posting thread: queued, no one
    // would ever take it and the batch's wait would never end.
    explicit SizeBoundedThreadPool(uint32_t in_size)
        : m_completionSemaphore(0), m_pendingTaskCount(0), m_batchTaskCount(0),
          m_postedTaskCount(0)
    {
        m_workerThreads.reserve(in_size);
        for (uint32_t i = 0; i < in_size; ++i) {
            try {
                // A worker that failed to start is deleted here; it joins nothing.
                Support::AutoPtr<WorkerThread> worker(new WorkerThread(*this));
                worker->Start();
                m_workerThreads.push_back(worker.Detach());  // storage reserved above
            } catch (...) {
                if (i == 0)
                    throw;
                break;
            }
        }
    }

    // Ends every worker after the tasks queued before it, joins them in order
    // and deletes them. Never throws: a failure here ends the process.
    ~SizeBoundedThreadPool()
    {
        try {
            for (uint32_t i = 0; i < m_workerThreads.size(); ++i)
                m_taskQueue.Enqueue(nullptr);
            for (Support::Thread* worker : m_workerThreads)
                worker->Join();
            m_workerThreads.DeleteClear();
        } catch (...) {
            TALVIK_ABORT("Unexpected exception occurred: %s",
                         talvik_getCurrentExceptionMessageNoFail(nullptr));
        }
    }

    // The number of running workers.
    uint32_t GetSize() const { return static_cast<uint32_t>(m_workerThreads.size()); }

    // Starts a batch of in_count tasks; the previous batch must have been
    // waited for. A batch of zero tasks is complete at once: no task would
    // ever release the completion semaphore, and a wait without end is never
    // what a caller asks for.
    void SetPendingTaskCount(int32_t in_count)
    {
        TALVIK_ASSERT(in_count >= 0);
        Support::CriticalSectionLock lock(m_criticalSection);
        TALVIK_ASSERT(m_pendingTaskCount == 0);
        m_pendingTaskCount = in_count;
        m_batchTaskCount = in_count;
        m_postedTaskCount = 0;
    }

    // Takes ownership of a task of the current batch and queues it. A task
    // that cannot be queued counts as finished with that failure.
    void PostTask(TaskT* in_task)
    {
        TALVIK_ASSERT(in_task);
        TALVIK_ASSERT(m_postedTaskCount < m_batchTaskCount);
        ++m_postedTaskCount;
        if (m_workerThreads.empty()) {
            RunTask(in_task);
            return;
        }
        try {
            m_taskQueue.Enqueue(in_task);
        } catch (...) {
            Support::talvik_checked_delete(in_task);
            FinishTask(std::current_exception());
        }
    }

    // Waits until every task of the batch has finished, then rethrows the
    // first exception a task of the batch raised, if any.
    void WaitForBatch()
    {
        TALVIK_ASSERT(m_postedTaskCount == m_batchTaskCount);
        if (m_batchTaskCount > 0)
            m_completionSemaphore.Down();
        std::exception_ptr failure;
        {
            Support::CriticalSectionLock lock(m_criticalSection);
            failure = std::move(m_firstException);
            m_firstException = nullptr;
            m_batchTaskCount = 0;
            m_postedTaskCount = 0;
        }
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    SizeBoundedThreadPool(const SizeBoundedThreadPool&) = delete;
    SizeBoundedThreadPool& operator=(const SizeBoundedThreadPool&) = delete;

    class WorkerThread : public Support::Thread {
    public:
        explicit WorkerThread(SizeBoundedThreadPool& in_pool)
            : Support::Thread(nullptr), m_taskQueue(in_pool.m_taskQueue), m_pool(in_pool)
        {
        }

    protected:
        // Runs tasks until it takes a null item.
        void DoExecute() override
        {
            for (;;) {
                TaskT* task = m_taskQueue.Dequeue();
                if (!task)
                    return;
                m_pool.RunTask(task);
            }
        }

    private:
        Support::SynchronousQueue<TaskT*>& m_taskQueue;
        SizeBoundedThreadPool& m_pool;
    };

    // Runs and deletes the task, then counts it finished.
    void RunTask(TaskT* in_task)
    {
        std::exception_ptr failure;
        try {
            Support::AutoPtr<TaskT> task(in_task);
            task->Run();
        } catch (...) {
            failure = std::current_exception();
        }
        FinishTask(std::move(failure));
    }

    // Keeps the failure if it is the batch's first; the last task of the
    // batch releases the waiter. A kept failure is moved in under the lock,
    // so no worker still refers to it when the waiter rethrows it.
    void FinishTask(std::exception_ptr in_failure)
    {
        Support::CriticalSectionLock lock(m_criticalSection);
        if (in_failure && !m_firstException)
            m_firstException = std::move(in_failure);
        TALVIK_ASSERT(m_pendingTaskCount > 0);
        if (--m_pendingTaskCount == 0)
            m_completionSemaphore.Up();
    }

    Support::Semaphore m_completionSemaphore;
    // Guards the pending count and the kept exception.
    Support::CriticalSection m_criticalSection;
    int32_t m_pendingTaskCount;
    std::exception_ptr m_firstException;
    // Tasks of the current batch as set and as posted; the posting thread's.
    int32_t m_batchTaskCount;
    int32_t m_postedTaskCount;
    Support::SynchronousQueue<TaskT*> m_taskQueue;
    Support::AutoVector<Support::Thread> m_workerThreads;
};

}  // namespace DriverSupport
}  // namespace Talvik
