// Thread: base of the joinable worker threads (a subclass supplies the body),
// detached threads for plain functions, and the worker start/end reports.
#pragma once

#include <cstdint>
#include <pthread.h>

#include "CriticalSection.h"

namespace Talvik {
namespace Support {

class INotifiable;

// Events given to a thread-event handler.
enum ThreadEventID : int {
    THREAD_EVENT_START = 0,  // a pool worker starts
    THREAD_EVENT_END = 1     // a pool worker ends
};

typedef void (*ThreadEventHandler)(ThreadEventID in_event, void* in_data);

class Thread {
public:
    // The listener (may be null, not owned) is told on the thread itself when
    // the body has finished. Throws ProductException
    // "ThreadAttributeCreationFailed".
    explicit Thread(INotifiable* in_notifiable = nullptr);
    // Joins the thread first.
    virtual ~Thread();

    // Runs DoExecute on a new thread. Throws ProductException
    // "ThreadAlreadyStarted" while a body runs, "ThreadCreationFailed".
    // A previous thread that was stopped or has finished is joined first.
    void Start();

    // Asks a running body to finish (DoStop, with the thread's lock held);
    // does not wait.
    void Stop();

    // Waits for the thread to end. Returns at once when there is no thread or
    // another Join is already waiting. Throws ProductException "ThreadWaitFailed".
    void Join();

    // The calling thread's id: stable for a thread, distinct between live threads.
    static uint64_t GetThreadId();

    // The id of the thread the caller works for: the one set on this thread
    // by SetActingThreadId (a pool thread running an application's call),
    // else GetThreadId().
    static uint64_t GetActingThreadId();
    // Sets the calling thread's acting id; 0 ends it.
    static void SetActingThreadId(uint64_t in_id);

    // Runs in_function(in_parameter) on a new detached thread. Throws
    // ProductException "ThreadAttributeCreationFailed", "ThreadCreationFailed".
    static void StartDetachedThread(void (*in_function)(void*), void* in_parameter);

protected:
    // The thread body; an exception that leaves it is traced and swallowed.
    virtual void DoExecute() = 0;
    // Asks the body to finish early; runs with the thread's lock held, so it
    // must not wait for the body.
    virtual void DoStop() {}

private:
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    static void* ThreadMain(void* in_thread);
    void Execute();

    CriticalSection m_lock;
    pthread_t m_threadId;
    bool m_hasThread;  // m_threadId names a thread not yet joined
    pthread_attr_t m_attributes;
    INotifiable* m_notifiable;
    bool m_isJoining;
    bool m_isRunning;
};

// Reports the start (construction) and end (destruction) of a pool worker to
// the process-wide task pool's thread-event handler, when one is set.
class AutoThreadEventHandler {
public:
    AutoThreadEventHandler();
    ~AutoThreadEventHandler();

private:
    AutoThreadEventHandler(const AutoThreadEventHandler&) = delete;
    AutoThreadEventHandler& operator=(const AutoThreadEventHandler&) = delete;

    ThreadEventHandler m_handler;
};

}  // namespace Support
}  // namespace Talvik
