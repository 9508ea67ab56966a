// Inline growth and append routines of the slick containers. Growth is by
// powers of two so that appending is amortised constant time; a failed
// reallocation is a broken invariant of the process.
#pragma once

#include <cstdlib>

#include "TalvikAbortAt.h"
#include "TalvikAssert.h"
#include "slick.h"
#include "tool.h"

// A broken invariant of the slick containers. The record names the module's
// fixed source and line ("Slick/slick", "Slick/_slick").
#define SLICK_ASSERT(cond, in_file, in_line) TALVIK_ASSERT_AT(cond, in_file, in_line)

// Smallest power of two that is at least n and at least in_min (n <= 2^31).
inline uint32_t slick_pow2(uint32_t n, uint32_t in_min)
{
    uint32_t s = in_min;
    while (s < n)
        s <<= 1;
    return s;
}

inline void bitvec_set(bitvec* bp, uint32_t pos)
{
    uint32_t bytepos = pos >> 3;
    SLICK_ASSERT(bp->size > bytepos, "Slick/_slick", 145);
    bp->data[bytepos] |= (byte)(1u << (pos & 7));
}

inline bool bitvec_get(const bitvec* bp, uint32_t pos)
{
    uint32_t bytepos = pos >> 3;
    return bytepos < bp->size && (bp->data[bytepos] >> (pos & 7)) & 1;
}

inline void bitvec_fit(bitvec* bp, uint32_t need)
{
    if (bp->size < need)
        bitvec_fit_(bp, need);
}

inline void mem_fit(mem* my, uint32_t n)
{
    uint32_t need = my->leng + n;
    if (n == 0 && !my->data)
        need = my->leng + 1;
    if (my->size < need) {
        my->size = slick_pow2(need, 16);
        SLICK_ASSERT(my->data = (byte*)realloc(my->data, my->size), "Slick/_slick", 175);
    }
}

inline void mem_put(mem* my, const void* src, uint32_t leng)
{
    SLICK_ASSERT(my->size >= my->leng + leng, "Slick/_slick", 186);
    talvik_memcpy(my->data + my->leng, my->size - my->leng, src, leng);
    my->leng += leng;
}

inline void ulenvec_fit(ulenvec* my, uint32_t n)
{
    if (my->limit < n) {
        my->limit = slick_pow2(n, 8);
        SLICK_ASSERT(my->elem = (uint*)realloc(my->elem, my->limit * sizeof(uint)), "Slick/_slick", 225);
    }
}

inline void ulenvec_put(ulenvec* my, uint32_t x)
{
    SLICK_ASSERT(my->limit > my->count, "Slick/_slick", 234);
    my->elem[my->count++] = x;
}

// Growth that reports failure instead of stopping: the reader's buffers are
// sized from untrusted counts.
inline bool mem_fit_try(mem* my, uint64_t need)
{
    if (need > 0x80000000u)
        return false;
    if (need == 0)
        need = 1;
    if (my->size < need) {
        uint32_t size = slick_pow2((uint32_t)need, 16);
        byte* p = (byte*)realloc(my->data, size);
        if (!p)
            return false;
        my->data = p;
        my->size = size;
    }
    return true;
}

inline bool ulenvec_fit_try(ulenvec* my, uint64_t n)
{
    if (n > 0x20000000u)
        return false;
    if (my->limit < n) {
        uint32_t limit = slick_pow2((uint32_t)n, 8);
        uint32_t* p = (uint32_t*)realloc(my->elem, (size_t)limit * sizeof(uint32_t));
        if (!p)
            return false;
        my->elem = p;
        my->limit = limit;
    }
    return true;
}

// Column flags of the block format.
enum : byte { F_NULLS = 0x01, F_NONNULLS = 0x02, F_DICT = 0x04, F_PREFIX = 0x08, F_HUFF = 0x10 };

inline uint bitlen32(uint32_t x)
{
    return x ? 32 - (uint)__builtin_clz(x) : 0;
}
inline uint bitlen64(uint64_t x)
{
    return x ? 64 - (uint)__builtin_clzll(x) : 0;
}

inline uint32_t get_le32(const byte* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void put_le32(byte* p, uint32_t v)
{
    p[0] = (byte)v;
    p[1] = (byte)(v >> 8);
    p[2] = (byte)(v >> 16);
    p[3] = (byte)(v >> 24);
}
inline uint64_t get_le64(const byte* p)
{
    return (uint64_t)get_le32(p) | (uint64_t)get_le32(p + 4) << 32;
}
inline void put_le64(byte* p, uint64_t v)
{
    put_le32(p, (uint32_t)v);
    put_le32(p + 4, (uint32_t)(v >> 32));
}
