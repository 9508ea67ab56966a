// The bit pattern of a double, for exact comparisons in the number tests.
#pragma once

#include <cstdint>
#include <cstring>

namespace plenth_test {

inline uint64_t Bits(double in_d)
{
    uint64_t b;
    std::memcpy(&b, &in_d, sizeof b);
    return b;
}

}  // namespace plenth_test
