// Reference-counted objects: ThreadSafeSharedObject (atomic count) and
// UnsafeSharedObject (plain count, one thread at a time).
#pragma once

#include <atomic>
#include <cstdint>

#include "TalvikAbort.h"

namespace Talvik {
namespace Support {

class ThreadSafeSharedObject {
public:
    ThreadSafeSharedObject() noexcept : m_refCount(0) {}

    // Stops the process when the count is not 0.
    virtual ~ThreadSafeSharedObject();

    // Adds one reference; a count that comes out as 0 stops the process.
    void Retain() const;

    // Drops one reference; the thread that takes the count from 1 to 0 calls
    // OnFinalRelease.
    void Release() const;

    int32_t GetRefCount() const noexcept { return m_refCount.load(); }

protected:
    // Default: checks the count is 0 and deletes the object.
    virtual void OnFinalRelease() const;

    // Retain for an owner that hands the object out again after its count
    // has reached 0, while that final release is still on its way: true when
    // this call took the count from 0.
    bool RetainFromZero() const;

private:
    ThreadSafeSharedObject(const ThreadSafeSharedObject&) = delete;
    ThreadSafeSharedObject& operator=(const ThreadSafeSharedObject&) = delete;

    mutable std::atomic<int32_t> m_refCount;
};

class UnsafeSharedObject {
public:
    UnsafeSharedObject() noexcept : m_refCount(0) {}

    // Stops the process when the count is not 0.
    virtual ~UnsafeSharedObject();

    void Retain() const
    {
        if (++m_refCount == 0)
            TALVIK_ABORT("Incrementing the refcount should never result in 0.");
    }

    // Deletes the object when the last reference goes.
    void Release() const
    {
        if (m_refCount-- == 1)
            delete this;
    }

    int32_t GetRefCount() const noexcept { return m_refCount; }

private:
    UnsafeSharedObject(const UnsafeSharedObject&) = delete;
    UnsafeSharedObject& operator=(const UnsafeSharedObject&) = delete;

    mutable int32_t m_refCount;
};

}  // namespace Support
}  // namespace Talvik
