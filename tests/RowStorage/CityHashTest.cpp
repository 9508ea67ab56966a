// CityHash32 against Debian's farmhash, whose 32-bit "cc" variant is the
// published CityHash32.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Slick/slick.h"

namespace farmhashcc {
// Feeds the same pseudo-random bytes to farmhashcc::Hash32 and CityHash32 and demands equal
// hashes; the former is only declared here, so the linked farmhash library has to supply it.
uint32_t Hash32(const char* s, size_t len);
}

namespace {

TEST(CityHash32, MatchesFarmhashForEveryLengthUpTo300)
{
    // The fixed seed repeats the same bytes on each run, so a failing length can be reproduced.
    std::mt19937 rng(5);
    std::string data(300, 0);
    for (char& c : data)
        c = (char)rng();
    for (size_t len = 0; len <= 300; ++len)
        ASSERT_EQ(farmhashcc::Hash32(data.data(), len), CityHash32(data.data(), len)) << len;
    // Misaligned starts too.
    for (size_t off = 1; off < 8; ++off)
        ASSERT_EQ(farmhashcc::Hash32(data.data() + off, 100), CityHash32(data.data() + off, 100));
}

TEST(CityHash32, MatchesFarmhashForOneMegabyte)
{
    std::mt19937 rng(6);
    std::string data(1 << 20, 0);
    for (char& c : data)
        c = (char)rng();
    EXPECT_EQ(farmhashcc::Hash32(data.data(), data.size()), CityHash32(data.data(), data.size()));
}

}  // namespace
