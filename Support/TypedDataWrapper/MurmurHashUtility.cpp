#include "TypedDataWrapper/MurmurHashUtility.h"

#include <cstddef>

namespace Talvik {
namespace Support {

namespace {
const uint64_t C1 = 0x87C37B91114253D5ULL;
const uint64_t C2 = 0x4CF5AD432745937FULL;

inline uint64_t Rotl(uint64_t in_x, int in_r)
{
    return (in_x << in_r) | (in_x >> (64 - in_r));
}

// Little-endian word of up to eight bytes, whatever their address.
inline uint64_t LoadLE(const unsigned char* in_bytes, unsigned in_count)
{
    uint64_t word = 0;
    for (unsigned i = in_count; i > 0; --i)
        word = (word << 8) | in_bytes[i - 1];
    return word;
}

inline uint64_t Fmix(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDULL;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ULL;
    k ^= k >> 33;
    return k;
}

inline uint64_t MixK1(uint64_t k1)
{
    return Rotl(k1 * C1, 31) * C2;
}

inline uint64_t MixK2(uint64_t k2)
{
    return Rotl(k2 * C2, 33) * C1;
}
}  // namespace

void MurmurHashUtility::Hash128(const void* in_data, uint32_t in_length, uint32_t in_seed,
                                uint64_t& out_h1, uint64_t& out_h2)
{
    uint64_t h1 = in_seed;
    uint64_t h2 = in_seed;
    if (!in_data) {
        out_h1 = h1;
        out_h2 = h2;
        return;
    }
    const unsigned char* data = static_cast<const unsigned char*>(in_data);
    const uint32_t blocks = in_length / 16;
    for (uint32_t i = 0; i < blocks; ++i) {
        const unsigned char* block = data + static_cast<size_t>(i) * 16;
        h1 ^= MixK1(LoadLE(block, 8));
        h1 = Rotl(h1, 27);
        h1 += h2;
        h1 = h1 * 5 + 0x52DCE729;

        h2 ^= MixK2(LoadLE(block + 8, 8));
        h2 = Rotl(h2, 31);
        h2 += h1;
        h2 = h2 * 5 + 0x38495AB5;
    }

    const unsigned char* tail = data + static_cast<size_t>(blocks) * 16;
    const unsigned t = in_length % 16;
    if (t > 8)
        h2 ^= MixK2(LoadLE(tail + 8, t - 8));
    if (t > 0)
        h1 ^= MixK1(LoadLE(tail, t > 8 ? 8 : t));

    h1 ^= in_length;
    h2 ^= in_length;
    h1 += h2;
    h2 += h1;
    h1 = Fmix(h1);
    h2 = Fmix(h2);
    h1 += h2;
    h2 += h1;
    out_h1 = h1;
    out_h2 = h2;
}

uint64_t MurmurHashUtility::Hash(const void* in_data, uint32_t in_length, uint32_t in_seed)
{
    uint64_t h1 = 0;
    uint64_t h2 = 0;
    Hash128(in_data, in_length, in_seed, h1, h2);
    return h1;
}

}  // namespace Support
}  // namespace Talvik
