// SharedPtr: holds one reference of a shared object.
#pragma once

#include <utility>

#include "SharedObjects.h"

namespace Talvik {
namespace Support {

// Keeps a shared object alive by holding one reference in the count stored inside the object.
// Copies add a reference, moves hand theirs over with the count unchanged, and destruction drops
// it. A raw pointer that already carries a reference gains a second here, so the first still needs
// its own Release.
template <typename T>
class SharedPtr {
public:
    SharedPtr() noexcept : m_object(nullptr) {}
    // Takes a reference of in_object (Retain), so a new object reaches count 1.
    SharedPtr(T* in_object) : m_object(in_object)
    {
        if (m_object)
            m_object->Retain();
    }
    // Needed beside the template below, which the language never treats as a copy constructor.
    SharedPtr(const SharedPtr& in_other) : SharedPtr(in_other.m_object) {}
    template <typename U>
    SharedPtr(const SharedPtr<U>& in_other) : SharedPtr(in_other.Get())
    {
    }
    SharedPtr(SharedPtr&& io_other) noexcept : m_object(io_other.m_object)
    {
        io_other.m_object = nullptr;
    }
    ~SharedPtr()
    {
        if (m_object)
            m_object->Release();
    }

    SharedPtr& operator=(const SharedPtr& in_other)
    {
        Reset(in_other.m_object);
        return *this;
    }
    SharedPtr& operator=(SharedPtr&& io_other) noexcept
    {
        // A self-move would otherwise drop the reference and leave this pointer empty.
        if (this != &io_other) {
            T* old = m_object;
            m_object = io_other.m_object;
            io_other.m_object = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }
    SharedPtr& operator=(T* in_object)
    {
        Reset(in_object);
        return *this;
    }

    // Holds in_object instead (retaining the new one before releasing the old).
    void Reset(T* in_object = nullptr)
    {
        // Resetting to the object already held at count 1 goes 1, 2, 1; releasing first would
        // reach 0.
        if (in_object)
            in_object->Retain();
        T* old = m_object;
        // Stored before the release, since a final Release may run code that reads this pointer
        // again.
        m_object = in_object;
        if (old)
            old->Release();
    }

    // Lends the pointer without adding a reference.
    T* Get() const noexcept { return m_object; }
    bool IsNull() const noexcept { return m_object == nullptr; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    T& operator*() const { return *m_object; }
    T* operator->() const noexcept { return m_object; }
    bool operator==(const SharedPtr& in_other) const noexcept { return m_object == in_other.m_object; }
    bool operator!=(const SharedPtr& in_other) const noexcept { return m_object != in_other.m_object; }

private:
    T* m_object;
};

}  // namespace Support
}  // namespace Talvik
