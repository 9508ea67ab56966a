// The hash of the value model: MurmurHash3 x64_128 with a 32-bit seed.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {

class MurmurHashUtility {
public:
    // The first 64-bit half of the MurmurHash3 x64_128 digest of in_length
    // bytes at in_data; a null in_data gives the seed whatever the length.
    // Reads in place at any alignment; allocates nothing, throws nothing.
    static uint64_t Hash(const void* in_data, uint32_t in_length, uint32_t in_seed);

    // The whole 128-bit digest: out_h1 is what Hash returns.
    static void Hash128(const void* in_data, uint32_t in_length, uint32_t in_seed,
                        uint64_t& out_h1, uint64_t& out_h2);

    MurmurHashUtility() = delete;
};

}  // namespace Support
}  // namespace Talvik
