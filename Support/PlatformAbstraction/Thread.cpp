// Joinable and detached POSIX threads.
#include "Thread.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "INotifiable.h"
#include "SingletonWrapperT.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "ThreadPool.h"
#include "trace.h"

namespace Talvik {
namespace Support {

namespace {

// The record a detached thread receives.
struct DetachedThreadParameters {
    void (*m_function)(void*);
    void* m_parameter;
};

void* DetachedThreadMain(void* in_threadParameters)
{
    TALVIK_ASSERT(in_threadParameters);
    DetachedThreadParameters* params = static_cast<DetachedThreadParameters*>(in_threadParameters);
    struct Release {
        DetachedThreadParameters* m_params;
        ~Release() { delete m_params; }
    } release{params};
    params->m_function(params->m_parameter);
    return nullptr;
}

// The address of an object's virtual table, read to notice a listener that
// was destroyed or replaced under the running thread.
const void* VTableOf(const INotifiable* in_object)
{
    const void* table = nullptr;
    std::memcpy(&table, static_cast<const void*>(in_object), sizeof table);
    return table;
}

}  // namespace

Thread::Thread(INotifiable* in_notifiable)
    : m_threadId(), m_hasThread(false), m_notifiable(in_notifiable), m_isJoining(false),
      m_isRunning(false)
{
    if (pthread_attr_init(&m_attributes) != 0)
        TALVIK_THROW(ProductException(talvik_wstring("ThreadAttributeCreationFailed")));
    if (pthread_attr_setdetachstate(&m_attributes, PTHREAD_CREATE_JOINABLE) != 0) {
        pthread_attr_destroy(&m_attributes);
        TALVIK_THROW(ProductException(talvik_wstring("ThreadAttributeCreationFailed")));
    }
}

Thread::~Thread()
{
    try {
        Join();
    } catch (...) {
        ErrorException::LogCurrentException(nullptr, __FILE__, "Talvik::Support", "Thread",
                                            "~Thread", __LINE__);
    }
    pthread_attr_destroy(&m_attributes);
}

void* Thread::ThreadMain(void* in_thread)
{
    TALVIK_ASSERT(in_thread);
    static_cast<Thread*>(in_thread)->Execute();
    return nullptr;
}

void Thread::Start()
{
    {
        CriticalSectionLock lock(m_lock);
        if (m_isRunning)
            TALVIK_THROW(ProductException(talvik_wstring("ThreadAlreadyStarted")));
    }
    // A stopped or finished thread is joined before the object runs again, so
    // no thread is ever left unjoined (a stopped body may still be finishing).
    Join();
    CriticalSectionLock lock(m_lock);
    if (m_isRunning || m_hasThread)
        TALVIK_THROW(ProductException(talvik_wstring("ThreadAlreadyStarted")));
    if (pthread_create(&m_threadId, &m_attributes, &Thread::ThreadMain, this) != 0) {
        m_threadId = pthread_t();
        TALVIK_THROW(ProductException(talvik_wstring("ThreadCreationFailed")));
    }
    m_hasThread = true;
    m_isRunning = true;
}

void Thread::Execute()
{
    INotifiable* const notifiable = m_notifiable;
    const void* const vtable = notifiable ? VTableOf(notifiable) : nullptr;
    TALVIK_TRACE(2, "m_notifiable=%p vTable=%p", static_cast<void*>(notifiable), vtable);

    try {
        DoExecute();
    } catch (...) {
        ErrorException::LogCurrentException(nullptr, __FILE__, "Talvik::Support", "Thread",
                                            "Execute", __LINE__);
    }

    {
        CriticalSectionLock lock(m_lock);
        m_isRunning = false;
    }
    if (m_notifiable != notifiable)
        TALVIK_ABORT("m_notifiable was changed from %p to %p.", static_cast<void*>(notifiable),
                     static_cast<void*>(m_notifiable));
    if (notifiable) {
        const void* now = VTableOf(notifiable);
        if (now != vtable)
            TALVIK_ABORT("VTable was changed from %p to %p.", vtable, now);
        notifiable->Notify();
    }
}

void Thread::Stop()
{
    CriticalSectionLock lock(m_lock);
    if (m_isRunning) {
        DoStop();
        m_isRunning = false;
    }
}

void Thread::Join()
{
    pthread_t thread;
    {
        CriticalSectionLock lock(m_lock);
        if (m_isJoining || !m_hasThread)
            return;
        m_isJoining = true;
        thread = m_threadId;
    }
    const int res = pthread_join(thread, nullptr);
    CriticalSectionLock lock(m_lock);
    m_isJoining = false;
    if (res != 0)
        TALVIK_THROW(ProductException(talvik_wstring("ThreadWaitFailed")));
    m_threadId = pthread_t();
    m_hasThread = false;
}

uint64_t Thread::GetThreadId()
{
    return static_cast<uint64_t>(pthread_self());
}

namespace {
thread_local uint64_t t_actingThreadId = 0;
}

uint64_t Thread::GetActingThreadId()
{
    return t_actingThreadId != 0 ? t_actingThreadId : GetThreadId();
}

void Thread::SetActingThreadId(uint64_t in_id)
{
    t_actingThreadId = in_id;
}

void Thread::StartDetachedThread(void (*in_function)(void*), void* in_parameter)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        TALVIK_THROW(ProductException(talvik_wstring("ThreadAttributeCreationFailed")));
    struct DestroyAttributes {
        pthread_attr_t* m_attributes;
        ~DestroyAttributes() { pthread_attr_destroy(m_attributes); }
    } destroy{&attributes};
    if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) != 0)
        TALVIK_THROW(ProductException(talvik_wstring("ThreadAttributeCreationFailed")));

    TALVIK_ASSERT(in_function);
    DetachedThreadParameters* params = new DetachedThreadParameters{in_function, in_parameter};
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &DetachedThreadMain, params) != 0) {
        delete params;
        TALVIK_THROW(ProductException(talvik_wstring("ThreadCreationFailed")));
    }
}

AutoThreadEventHandler::AutoThreadEventHandler() : m_handler(nullptr)
{
    // A worker may run before start-up sets the process-wide pool or after
    // shut-down clears it; GetInstance() would then stop the process, and
    // without a pool there is no handler to call.
    if (SingletonWrapperT<ThreadPool>::HasInstance())
        m_handler = SingletonWrapperT<ThreadPool>::GetInstance()->GetThreadEventHandler();
    if (m_handler)
        m_handler(THREAD_EVENT_START, nullptr);
}

AutoThreadEventHandler::~AutoThreadEventHandler()
{
    if (m_handler)
        m_handler(THREAD_EVENT_END, nullptr);
}

}  // namespace Support
}  // namespace Talvik
