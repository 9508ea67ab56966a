// Helpers of the slick tests: hex text of bytes and byte vectors from hex.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Slick/slick.h"

inline std::string Hex(const byte* p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

inline std::string Hex(const std::vector<byte>& v)
{
    return Hex(v.data(), v.size());
}

inline std::vector<byte> Bytes(const char* hex)
{
    std::vector<byte> v;
    unsigned x;
    int n;
    while (sscanf(hex, " %2x%n", &x, &n) == 1) {
        v.push_back((byte)x);
        hex += n;
    }
    return v;
}

// The block an encoder saves, as bytes.
inline std::vector<byte> SaveBlock(enslick* e)
{
    std::vector<byte> out(enslick_size(e) + 16, 0xCC);
    int64_t n = enslick_save(e, out.data());
    if (n < 0)
        return {};
    out.resize((size_t)n);
    return out;
}
