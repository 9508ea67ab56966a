// MurmurHash3 x64_128 value hashing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TypedDataWrapper/MurmurHashUtility.h"

using Talvik::Support::MurmurHashUtility;

namespace {

// Holds MurmurHashUtility to the reference verification value, to a length-0 result worked out by
// hand, and to the same answer at every buffer alignment. PutLE lays out each 64-bit half low byte
// first, so the digest bytes do not depend on the host's byte order. Hash must equal h1, the first
// half of what Hash128 gives.
void PutLE(uint64_t word, unsigned char* out)
{
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(word >> (8 * i));
}

// The published verification procedure of the reference test suite: hash the
// keys {}, {0}, {0,1}, ... {0..254} with seed 256 - length, hash the
// concatenated 16-byte digests with seed 0, and read the first four bytes of
// that digest little-endian. MurmurHash3 x64_128 gives 0x6384BA69.
TEST(MurmurHash, PublishedVerificationValue)
{
    unsigned char key[256];
    unsigned char digests[256 * 16];
    for (int i = 0; i < 256; ++i) {
        // Turn i hashes only the i bytes before this one, so key[i] is first used a turn later: i
        // = 0 hashes nothing with seed 256, i = 255 hashes 0 to 254 with seed 1.
        key[i] = static_cast<unsigned char>(i);
        uint64_t h1, h2;
        MurmurHashUtility::Hash128(key, i, 256 - i, h1, h2);
        PutLE(h1, digests + i * 16);
        PutLE(h2, digests + i * 16 + 8);
        EXPECT_EQ(MurmurHashUtility::Hash(key, i, 256 - i), h1) << i;
    }
    uint64_t h1, h2;
    MurmurHashUtility::Hash128(digests, sizeof digests, 0, h1, h2);
    unsigned char final16[16];
    PutLE(h1, final16);
    PutLE(h2, final16 + 8);
    const uint32_t verification = final16[0] | (final16[1] << 8) | (final16[2] << 16) |
                                  (static_cast<uint32_t>(final16[3]) << 24);
    EXPECT_EQ(verification, 0x6384BA69u);
    EXPECT_EQ(MurmurHashUtility::Hash(digests, sizeof digests, 0), h1);
}

TEST(MurmurHash, NullAndEmpty)
{
    // A null pointer returns the seed untouched whatever the length, while a real pointer with
    // length 0 still goes through the final mixing.
    EXPECT_EQ(MurmurHashUtility::Hash(nullptr, 0, 12345), 12345u);
    EXPECT_EQ(MurmurHashUtility::Hash(nullptr, 100, 4294967295u), 4294967295u);
    const unsigned char byte = 0x5A;
    EXPECT_EQ(MurmurHashUtility::Hash(&byte, 0, 0), 0u);
    // Length 0: only the finish step over h1 = h2 = seed.
    const uint64_t seed = 99;
    auto fmix = [](uint64_t k) {
        k ^= k >> 33; k *= 0xFF51AFD7ED558CCDULL; k ^= k >> 33;
        k *= 0xC4CEB9FE1A85EC53ULL; k ^= k >> 33; return k;
    };
    // For seed 99 the halves become 198 and 297 before fmix, and the result is the sum of the
    // mixed halves.
    uint64_t h1 = seed + seed, h2 = seed;
    h2 += h1;
    h1 = fmix(h1);
    h2 = fmix(h2);
    EXPECT_EQ(MurmurHashUtility::Hash(&byte, 0, 99), h1 + h2);
}

TEST(MurmurHash, AlignmentAndSeeds)
{
    std::vector<unsigned char> base(64 + 16);
    for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<unsigned char>(i * 37 + 11);
    // Eight spare bytes leave room for the 80 copied bytes even at shift 7.
    std::vector<unsigned char> moved(base.size() + 8);
    for (unsigned shift = 1; shift < 8; ++shift) {
        memcpy(moved.data() + shift, base.data(), base.size());
        // The lengths fall on both sides of the 8 and 16 byte marks; 79 is four full blocks and
        // the longest tail, 15 bytes.
        for (uint32_t len : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 64u, 79u}) {
            ASSERT_EQ(MurmurHashUtility::Hash(moved.data() + shift, len, 3),
                      MurmurHashUtility::Hash(base.data(), len, 3)) << shift << " " << len;
        }
    }
    EXPECT_NE(MurmurHashUtility::Hash(base.data(), 16, 1), MurmurHashUtility::Hash(base.data(), 16, 2));
    // Every tail byte counts.
    for (uint32_t len = 1; len < 32; ++len) {
        std::vector<unsigned char> other(base.begin(), base.begin() + len);
        other[len - 1] ^= 1;
        ASSERT_NE(MurmurHashUtility::Hash(other.data(), len, 0), MurmurHashUtility::Hash(base.data(), len, 0));
    }
}

}  // namespace
