// ThreadPool: runs posted tasks on detached worker threads started on demand;
// idle workers wait on the pool's condition, and all end at the last Stop.
#pragma once

#include <cstdint>
#include <deque>

#include "ConditionVariable.h"
#include "ITask.h"
#include "Thread.h"

namespace Talvik {
namespace Support {

class ThreadPool : public ITask::Runner {
public:
    // No limit on the number of workers.
    ThreadPool();
    // At most in_maxThreads workers (0: no limit).
    explicit ThreadPool(uint32_t in_maxThreads);
    // Neither stops nor waits for workers: delete a pool only when IsStopped().
    ~ThreadPool() override;

    // Counts one start; tasks may be posted while starts outnumber stops.
    void Start();
    // Undoes one Start; the last one refuses new tasks, lets the workers run
    // every task still queued and waits until all of them have ended.
    void Stop();
    // No Start outstanding and no Stop under way.
    bool IsStopped();

    // Queues the task (started in posting order). Throws ErrorException
    // "CannotPostTaskToInactiveThreadPool" when the pool is not started or is
    // stopping, and the thread failures of Thread::StartDetachedThread; the
    // task is not queued then.
    void PostTask(ITask& in_task) override;
    void PostTask(ITask* in_task);

    // Withdraws a task no worker has taken yet; false when it was not queued
    // (never posted, running or done).
    bool CancelTask(ITask& in_task) override;

    bool IsSynchronous() const override { return false; }

    void SetThreadEventHandler(ThreadEventHandler in_handler);
    ThreadEventHandler GetThreadEventHandler();

private:
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void Init();
    void DoPostTask(ITask& in_task);
    // The next task to run, waiting while the queue is empty; null once the
    // pool is stopping and nothing is left. Lock held.
    ITask* GetNextTask();
    static void RunTaskThreadFunction(void* in_parameters);

    // New tasks at the front, taken from the back; a cancelled task is null.
    std::deque<ITask*> m_queue;
    // Non-null entries of the queue: tasks that idle workers are already
    // woken for.
    uint32_t m_queuedTasks;
    uint32_t m_threadCount;
    uint32_t m_idleThreads;
    // Its lock guards every field.
    ConditionVariable m_condition;
    uint32_t m_startCount;
    uint32_t m_maxThreads;
    bool m_isStopping;
    ThreadEventHandler m_threadEventHandler;
};

}  // namespace Support
}  // namespace Talvik
