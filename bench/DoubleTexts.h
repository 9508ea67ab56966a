// Decimal texts of random doubles (3 to 17 significant digits) and integers
// for the benchmarks that read number text.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace plenth_bench {

inline std::vector<std::string> MakeDoubleTexts(size_t in_count, unsigned in_seed)
{
    std::mt19937_64 rng(in_seed);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    std::vector<std::string> v(in_count);
    char buffer[40];
    for (auto& t : v) {
        std::snprintf(buffer, sizeof(buffer), "%.*g", static_cast<int>(3 + rng() % 15), dist(rng));
        t = buffer;
    }
    return v;
}

// Decimal texts of random 32-bit integers.
inline std::vector<std::string> MakeIntegerTexts(size_t in_count, unsigned in_seed)
{
    std::mt19937 rng(in_seed);
    std::vector<std::string> v(in_count);
    for (auto& t : v)
        t = std::to_string(static_cast<int>(rng()));
    return v;
}

}  // namespace plenth_bench
