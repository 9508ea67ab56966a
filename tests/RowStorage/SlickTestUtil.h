// Helpers of the slick tests: hex text of bytes and byte vectors from hex.
#pragma once

#include <cstdio>
#include <cstdlib>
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

// The text a dump function writes to its stream.
template <class Dump>
std::string Captured(Dump in_dump)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* fp = open_memstream(&text, &size);
    in_dump(fp);
    fclose(fp);
    std::string s(text, size);
    free(text);
    return s;
}

// Hands out every value of a loaded block, by row (at most in_maxRows) and
// by map, so that a sanitizer sees any stray read.
inline void ReadAllValues(deslick* d, uint ncols, uint32_t in_maxRows)
{
    uint32_t n = deslick_rows(d);
    std::vector<std::vector<char>> bufs(ncols);
    std::vector<val_s> row(ncols);
    for (uint32_t r = 0; r < n && r < in_maxRows; ++r) {
        for (uint c = 0; c < ncols; ++c) {
            bufs[c].assign(deslick_width(d, c) + 1, 0);
            row[c] = val_s{bufs[c].data(), 0};
        }
        deslick_get(d, r, row.data());
    }
    std::vector<val_s> map((size_t)ncols * n);
    deslick_map(d, map.data());
}
