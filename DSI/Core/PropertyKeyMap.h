// The lookup shared by the maps from ODBC numbers to property keys.
#pragma once

#include <cstdint>
#include <map>

namespace Talvik {
namespace DSI {

// True and the key when the number is in the map; the key is left alone otherwise.
template <typename Key>
bool FindPropertyKey(const std::map<int32_t, Key>& in_map, int32_t in_number, Key& out_key)
{
    const auto found = in_map.find(in_number);
    if (found == in_map.end())
        return false;
    out_key = found->second;
    return true;
}

}  // namespace DSI
}  // namespace Talvik
