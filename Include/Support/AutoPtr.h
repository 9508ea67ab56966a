// Single owners: AutoPtr, AutoArrayPtr and the checked delete functions.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "TalvikThrow.h"

namespace Talvik {
namespace Support {

// The deletion policy of the owning templates: an ordinary delete.
template <typename T>
struct AutoPtr_DefaultDeallocator {
    static void Delete(T* in_object) { delete in_object; }
    void operator()(T* in_object) const { delete in_object; }
};

// Deletes a complete object (null is skipped).
template <typename T>
inline void talvik_checked_delete(const T* in_object)
{
    static_assert(sizeof(T) > 0, "talvik_checked_delete of an incomplete type");
    delete in_object;
}

// Deletes an array made with new[] (null is skipped).
template <typename T>
inline void talvik_checked_array_delete(const T* in_array)
{
    static_assert(sizeof(T) > 0, "talvik_checked_array_delete of an incomplete type");
    delete[] in_array;
}

// Owns one object, possibly none.
template <typename T, typename Deallocator = AutoPtr_DefaultDeallocator<T>>
class AutoPtr {
public:
    AutoPtr() noexcept : m_object(nullptr) {}
    explicit AutoPtr(T* in_object) noexcept : m_object(in_object) {}
    AutoPtr(AutoPtr&& io_other) noexcept : m_object(io_other.Detach()) {}
    template <typename U, typename D>
    AutoPtr(AutoPtr<U, D>&& io_other) noexcept : m_object(io_other.Detach())
    {
    }
    AutoPtr(const AutoPtr&) = delete;
    AutoPtr& operator=(const AutoPtr&) = delete;

    AutoPtr& operator=(AutoPtr&& io_other) noexcept
    {
        if (this != &io_other)
            Attach(io_other.Detach());
        return *this;
    }

    ~AutoPtr()
    {
        if (m_object)
            Deallocator::Delete(m_object);
    }

    // Takes ownership of in_object, deleting the object held before (unless it
    // is the same one).
    void Attach(T* in_object)
    {
        T* old = m_object;
        m_object = in_object;
        if (old && old != in_object)
            Deallocator::Delete(old);
    }
    void Reset(T* in_object = nullptr) { Attach(in_object); }

    // Gives the object up without deleting it.
    T* Detach() noexcept
    {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }

    T* Get() const noexcept { return m_object; }
    bool IsNull() const noexcept { return m_object == nullptr; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    T& operator*() const { return *m_object; }
    T* operator->() const noexcept { return m_object; }

    void Swap(AutoPtr& io_other) noexcept
    {
        T* t = m_object;
        m_object = io_other.m_object;
        io_other.m_object = t;
    }

private:
    T* m_object;
};

// Owns an array made with new[] and its element count.
template <typename T>
class AutoArrayPtr {
public:
    AutoArrayPtr() noexcept : m_length(0), m_array(nullptr) {}
    // A fresh array of in_length elements (plain types are not initialised).
    explicit AutoArrayPtr(uint32_t in_length) : m_length(0), m_array(nullptr) { Resize(in_length); }
    // Takes ownership of an array of in_length elements made with new[].
    AutoArrayPtr(T* in_array, uint32_t in_length) noexcept : m_length(in_length), m_array(in_array)
    {
    }
    AutoArrayPtr(AutoArrayPtr&& io_other) noexcept
        : m_length(io_other.m_length), m_array(io_other.m_array)
    {
        io_other.m_length = 0;
        io_other.m_array = nullptr;
    }
    AutoArrayPtr(const AutoArrayPtr&) = delete;
    AutoArrayPtr& operator=(const AutoArrayPtr&) = delete;
    AutoArrayPtr& operator=(AutoArrayPtr&& io_other) noexcept
    {
        if (this != &io_other) {
            uint32_t length = io_other.m_length;
            Attach(io_other.Detach(), length);
        }
        return *this;
    }

    ~AutoArrayPtr() { delete[] m_array; }

    // Keeps the array when the count is unchanged and an array is held (and the
    // keep flag is not set); otherwise holds a fresh array of in_length
    // elements, copying the old contents first when in_keep is set. A byte size
    // that does not fit in 32 bits throws std::bad_alloc before anything changes.
    void Resize(uint32_t in_length, bool in_keep = false)
    {
        if (in_length == m_length && m_array)
            return;
        if ((uint64_t)in_length * sizeof(T) > std::numeric_limits<uint32_t>::max())
            TALVIK_THROW(std::bad_alloc());
        T* fresh = new T[in_length];
        if (in_keep && m_array) {
            uint32_t keep = in_length < m_length ? in_length : m_length;
            try {
                for (uint32_t i = 0; i < keep; ++i)
                    fresh[i] = m_array[i];
            } catch (...) {
                delete[] fresh;
                throw;
            }
        }
        delete[] m_array;
        m_array = fresh;
        m_length = in_length;
    }

    // Takes ownership of an array (deleting the one held before).
    void Attach(T* in_array, uint32_t in_length)
    {
        T* old = m_array;
        m_array = in_array;
        m_length = in_length;
        if (old && old != in_array)
            delete[] old;
    }
    // Gives the array up without deleting it; the count becomes 0.
    T* Detach() noexcept
    {
        T* array = m_array;
        m_array = nullptr;
        m_length = 0;
        return array;
    }

    T* Get() const noexcept { return m_array; }
    uint32_t GetLength() const noexcept { return m_length; }
    bool IsNull() const noexcept { return m_array == nullptr; }
    T& operator[](size_t in_index) const { return m_array[in_index]; }

private:
    uint32_t m_length;
    T* m_array;
};

}  // namespace Support
}  // namespace Talvik
