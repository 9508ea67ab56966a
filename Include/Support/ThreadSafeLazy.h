// ThreadSafeLazy: a process-wide instance created on first use under a lock.
#pragma once

#include <atomic>

#include "AutoPtr.h"
#include "CriticalSection.h"
#include "TalvikAbort.h"

namespace Talvik {
namespace Support {

// Deleter that leaves the instance alone (its owner frees it elsewhere).
template <typename T>
struct NonDeleter {
    static void Delete(T*) {}
};

// TSubclass overrides DoCreateInstance() or DoCreateInstance(const TConcreteCreator*).
// TDeleter provides static Delete(T*).
template <typename T, typename TSubclass, typename TDeleter = AutoPtr_DefaultDeallocator<T>,
          typename TConcreteCreator = void>
class ThreadSafeLazy {
public:
    ThreadSafeLazy() : m_instance(nullptr) {}

    virtual ~ThreadSafeLazy()
    {
        T* instance = m_instance.exchange(nullptr);
        if (instance)
            TDeleter::Delete(instance);
    }

    // The instance, created on first use; a creation that throws leaves the
    // holder empty and the exception passes on.
    T* GetInstance() { return GetInstanceImpl(nullptr, false); }
    T* GetInstance(const TConcreteCreator* in_creator) { return GetInstanceImpl(in_creator, true); }

    // The instance without locking; stops the process when there is none.
    T* GetInstanceUnlocked()
    {
        TALVIK_ASSERT(!this->m_instance.IsNull());
        return m_instance.load();
    }

protected:
    virtual T* DoCreateInstance(ThreadSafeLazy*) { return DoCreateInstance(); }
    virtual T* DoCreateInstance(ThreadSafeLazy*, const TConcreteCreator* in_creator)
    {
        return DoCreateInstance(in_creator);
    }
    virtual T* DoCreateInstance()
    {
        TALVIK_ABORT("Implement DoCreateInstance() in your ThreadSafeLazy subclass");
    }
    virtual T* DoCreateInstance(const TConcreteCreator*)
    {
        TALVIK_ABORT(
            "Implement DoCreateInstance(const TConcreteCreator*) in your ThreadSafeLazy subclass");
    }

    // Holders built on this one add their own operations under m_criticalSection.
    bool HasInstanceLocked() const { return !m_instance.IsNull(); }
    // Takes the instance out (the caller owns it), leaving the holder empty.
    T* TakeInstanceLocked() { return m_instance.exchange(nullptr); }

    // The instance pointer, published after a full fence.
    class InstancePtr : public std::atomic<T*> {
    public:
        explicit InstancePtr(T* in_value) : std::atomic<T*>(in_value) {}
        bool IsNull() const { return this->load() == nullptr; }
    };

    CriticalSection m_criticalSection;
    InstancePtr m_instance;

private:
    ThreadSafeLazy(const ThreadSafeLazy&) = delete;
    ThreadSafeLazy& operator=(const ThreadSafeLazy&) = delete;

    T* GetInstanceImpl(const TConcreteCreator* in_creator, bool in_withCreator)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        T* instance = m_instance.load();
        if (instance)
            return instance;
        CriticalSectionLock lock(m_criticalSection);
        instance = m_instance.load();
        if (!instance) {
            T* created = in_withCreator ? DoCreateInstance(this, in_creator) : DoCreateInstance(this);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            // A creation that reached GetInstance() again has published the
            // instance its inner call made, which that caller holds: keep it.
            instance = m_instance.load();
            if (instance) {
                if (created && created != instance)
                    TDeleter::Delete(created);
                return instance;
            }
            m_instance.store(created);
            instance = created;
        }
        return instance;
    }
};

}  // namespace Support
}  // namespace Talvik
