// AutoValueMap: an ordered map from keys to pointers that owns the values.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "AutoPtr.h"

namespace Talvik {
namespace Support {

template <typename K, typename V, typename Compare = std::less<K>,
          typename Allocator = std::allocator<std::pair<const K, V*>>,
          typename Deallocator = AutoPtr_DefaultDeallocator<V>>
class AutoValueMap {
public:
    typedef std::map<K, V*, Compare, Allocator> MapType;
    typedef typename MapType::iterator iterator;
    typedef typename MapType::const_iterator const_iterator;
    typedef typename MapType::size_type size_type;

    AutoValueMap() = default;
    explicit AutoValueMap(const Compare& in_compare) : m_map(in_compare) {}
    AutoValueMap(AutoValueMap&& io_other) noexcept : m_map(std::move(io_other.m_map)) {}
    AutoValueMap(const AutoValueMap&) = delete;
    AutoValueMap& operator=(const AutoValueMap&) = delete;

    // Deletes every non-null value in ascending key order.
    ~AutoValueMap() { DeleteClear(); }

    // Stores in_value under in_key. A value held before under the key is
    // deleted after the replacement; when the insertion throws, in_value is
    // deleted and the map is unchanged.
    iterator TakeOwnership(const K& in_key, V* in_value)
    {
        iterator it = m_map.find(in_key);
        if (it != m_map.end()) {
            V* old = it->second;
            it->second = in_value;
            if (old && old != in_value)
                Deallocator::Delete(old);
            return it;
        }
        try {
            return m_map.insert(typename MapType::value_type(in_key, in_value)).first;
        } catch (...) {
            if (in_value)
                Deallocator::Delete(in_value);
            throw;
        }
    }

    // Removes the entry and deletes its value; false when the key is absent.
    bool DeleteEntry(const K& in_key)
    {
        iterator it = m_map.find(in_key);
        if (it == m_map.end())
            return false;
        V* value = it->second;
        m_map.erase(it);
        if (value)
            Deallocator::Delete(value);
        return true;
    }

    // Removes the entry without deleting its value and returns the value (null
    // when the key is absent).
    V* Detach(const K& in_key)
    {
        iterator it = m_map.find(in_key);
        if (it == m_map.end())
            return nullptr;
        V* value = it->second;
        m_map.erase(it);
        return value;
    }

    // Deletes every non-null value and empties the map.
    void DeleteClear()
    {
        for (auto& entry : m_map)
            if (entry.second)
                Deallocator::Delete(entry.second);
        m_map.clear();
    }

    iterator find(const K& in_key) { return m_map.find(in_key); }
    const_iterator find(const K& in_key) const { return m_map.find(in_key); }
    // The value under in_key, or null when absent.
    V* Get(const K& in_key) const
    {
        const_iterator it = m_map.find(in_key);
        return it == m_map.end() ? nullptr : it->second;
    }
    bool Contains(const K& in_key) const { return m_map.find(in_key) != m_map.end(); }
    size_type size() const noexcept { return m_map.size(); }
    bool empty() const noexcept { return m_map.empty(); }
    iterator begin() noexcept { return m_map.begin(); }
    iterator end() noexcept { return m_map.end(); }
    const_iterator begin() const noexcept { return m_map.begin(); }
    const_iterator end() const noexcept { return m_map.end(); }
    // Read-only view of the entries.
    const MapType& GetMap() const noexcept { return m_map; }

private:
    MapType m_map;
};

}  // namespace Support
}  // namespace Talvik
