// AutoVector: a vector of pointers that owns the objects they point to.
#pragma once

#include <vector>

#include "AutoPtr.h"

namespace Talvik {
namespace Support {

template <typename T, typename Deallocator = AutoPtr_DefaultDeallocator<T>>
class AutoVector {
public:
    typedef std::vector<T*> VectorType;
    typedef typename VectorType::iterator iterator;
    typedef typename VectorType::const_iterator const_iterator;
    typedef typename VectorType::size_type size_type;

    AutoVector() = default;
    AutoVector(AutoVector&& io_other) noexcept : m_vector(std::move(io_other.m_vector)) {}
    AutoVector& operator=(AutoVector&& io_other) noexcept
    {
        if (this != &io_other) {
            DeleteAll();
            m_vector = std::move(io_other.m_vector);
            io_other.m_vector.clear();
        }
        return *this;
    }
    AutoVector(const AutoVector&) = delete;
    AutoVector& operator=(const AutoVector&) = delete;

    // Deletes every non-null entry in index order, then frees the storage.
    ~AutoVector()
    {
        DeleteAll();
        VectorType().swap(m_vector);
    }

    // Shrinking deletes the entries from in_size on; growing appends copies of
    // in_fill (each appended entry owns the same object, so pass null unless
    // one entry is added).
    void DeleteResize(unsigned int in_size, T* in_fill = nullptr)
    {
        if (in_size == 0) {
            DeleteAll();
        } else if (in_size < m_vector.size()) {
            for (size_type i = in_size; i < m_vector.size(); ++i)
                if (m_vector[i])
                    Deallocator::Delete(m_vector[i]);
            m_vector.resize(in_size);
        } else if (in_size > m_vector.size()) {
            m_vector.resize(in_size, in_fill);
        }
    }

    // Deletes every non-null entry and empties the vector (the storage stays).
    void DeleteClear() { DeleteAll(); }

    // Appends an entry it then owns; deletes it when the append throws.
    void push_back(T* in_object)
    {
        try {
            m_vector.push_back(in_object);
        } catch (...) {
            if (in_object)
                Deallocator::Delete(in_object);
            throw;
        }
    }

    // Replaces the entry at in_index, deleting the old object (unless the same).
    void Replace(size_type in_index, T* in_object)
    {
        T* old = m_vector[in_index];
        m_vector[in_index] = in_object;
        if (old && old != in_object)
            Deallocator::Delete(old);
    }

    // Gives the entry at in_index up without deleting it (it becomes null).
    T* Detach(size_type in_index)
    {
        T* object = m_vector[in_index];
        m_vector[in_index] = nullptr;
        return object;
    }

    // Removes the entry at in_index from the vector without deleting it.
    T* Erase(size_type in_index)
    {
        T* object = m_vector[in_index];
        m_vector.erase(m_vector.begin() + (typename VectorType::difference_type)in_index);
        return object;
    }

    T* operator[](size_type in_index) const { return m_vector[in_index]; }
    T* at(size_type in_index) const { return m_vector.at(in_index); }
    T* back() const { return m_vector.back(); }
    T* front() const { return m_vector.front(); }
    size_type size() const noexcept { return m_vector.size(); }
    bool empty() const noexcept { return m_vector.empty(); }
    void reserve(size_type in_count) { m_vector.reserve(in_count); }
    iterator begin() noexcept { return m_vector.begin(); }
    iterator end() noexcept { return m_vector.end(); }
    const_iterator begin() const noexcept { return m_vector.begin(); }
    const_iterator end() const noexcept { return m_vector.end(); }
    // Read-only view of the pointers.
    const VectorType& GetVector() const noexcept { return m_vector; }

private:
    void DeleteAll()
    {
        for (T* object : m_vector)
            if (object)
                Deallocator::Delete(object);
        m_vector.clear();
    }

    VectorType m_vector;
};

}  // namespace Support
}  // namespace Talvik
