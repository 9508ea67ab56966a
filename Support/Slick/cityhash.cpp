// The published 32-bit CityHash (version 1.1), used to hash long values of the
// encoder's dictionary. Words are read little-endian whatever the host.
#include "_slick.h"
#include "slick.h"

namespace {

// Turns a byte string and its length into a 32-bit hash, with no state kept between calls.
// CityHash32 chooses by length: up to 24 bytes go to one of three short routines, which fold words
// through mur and finish with fmix, while longer input runs three lanes, h, g and f, over 20-byte
// blocks and joins them at the end.
const uint32_t c1 = 0xcc9e2d51u;
const uint32_t c2 = 0x1b873593u;

inline uint32_t fetch32(const char* p)
{
    return get_le32((const byte*)p);
}

inline uint32_t rot32(uint32_t v, int s)
{
    // A shift by 32 is undefined in C++, so a rotation by 0 is answered without shifting.
    return s == 0 ? v : ((v >> s) | (v << (32 - s)));
}

inline uint32_t bswap32(uint32_t v)
{
    return __builtin_bswap32(v);
}

inline uint32_t fmix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

inline uint32_t mur(uint32_t a, uint32_t h)
{
    a *= c1;
    a = rot32(a, 17);
    a *= c2;
    h ^= a;
    h = rot32(h, 19);
    return h * 5 + 0xe6546b64u;
}

uint32_t hash_0to4(const char* s, size_t len)
{
    uint32_t b = 0, c = 9;
    for (size_t i = 0; i < len; ++i) {
        // The byte is sign-extended, so 0xFF adds 0xFFFFFFFF; the cast gives the same hash whether
        // plain char is signed or not.
        signed char v = (signed char)s[i];
        b = b * c1 + (uint32_t)(int32_t)v;
        c ^= b;
    }
    return fmix(mur(b, mur((uint32_t)len, c)));
}

uint32_t hash_5to12(const char* s, size_t len)
{
    uint32_t a = (uint32_t)len, b = (uint32_t)len * 5, c = 9, d = b;
    a += fetch32(s);
    b += fetch32(s + len - 4);
    // Lengths 5 to 7 give offset 0 and lengths 8 to 12 give offset 4, so together with the first
    // and last words every byte is read, some of them twice.
    c += fetch32(s + ((len >> 1) & 4));
    return fmix(mur(c, mur(b, mur(a, d))));
}

uint32_t hash_13to24(const char* s, size_t len)
{
    // The six words overlap for short input and tile it exactly at 24 bytes; at 13 this one starts
    // at byte 2, so nothing before s is read.
    uint32_t a = fetch32(s - 4 + (len >> 1));
    uint32_t b = fetch32(s + 4);
    uint32_t c = fetch32(s + len - 8);
    uint32_t d = fetch32(s + (len >> 1));
    uint32_t e = fetch32(s);
    uint32_t f = fetch32(s + len - 4);
    uint32_t h = (uint32_t)len;
    return fmix(mur(f, mur(e, mur(d, mur(c, mur(b, mur(a, h)))))));
}

inline uint32_t mix_word(uint32_t w)
{
    return rot32(w * c1, 17) * c2;
}

inline uint32_t step(uint32_t h, uint32_t a, int s)
{
    h ^= a;
    h = rot32(h, s);
    return h * 5 + 0xe6546b64u;
}

}  // namespace

uint32_t CityHash32(const char* s, size_t len)
{
    if (len <= 24) {
        if (len <= 4)
            return hash_0to4(s, len);
        return len <= 12 ? hash_5to12(s, len) : hash_13to24(s, len);
    }
    uint32_t h = (uint32_t)len, g = c1 * (uint32_t)len, f = g;
    uint32_t a0 = mix_word(fetch32(s + len - 4));
    uint32_t a1 = mix_word(fetch32(s + len - 8));
    uint32_t a2 = mix_word(fetch32(s + len - 16));
    uint32_t a3 = mix_word(fetch32(s + len - 12));
    uint32_t a4 = mix_word(fetch32(s + len - 20));
    h = step(h, a0, 19);
    h = step(h, a2, 19);
    g = step(g, a1, 19);
    g = step(g, a3, 19);
    f += a4;
    f = rot32(f, 19);
    f = f * 5 + 0xe6546b64u;
    // 40 bytes give one round and 41 give two, so the rounds stop 1 to 20 bytes before the end;
    // those bytes were already mixed in above.
    size_t iters = (len - 1) / 20;
    do {
        uint32_t b0 = mix_word(fetch32(s));
        uint32_t b1 = fetch32(s + 4);
        uint32_t b2 = mix_word(fetch32(s + 8));
        uint32_t b3 = mix_word(fetch32(s + 12));
        uint32_t b4 = fetch32(s + 16);
        h = step(h, b0, 18);
        f += b1;
        f = rot32(f, 19);
        f = f * c1;
        g += b2;
        g = rot32(g, 18);
        g = g * 5 + 0xe6546b64u;
        h = step(h, b3 + b1, 19);
        g ^= b4;
        g = bswap32(g) * 5;
        h += b4 * 5;
        h = bswap32(h);
        f += b0;
        // Rotate the roles: (f, h, g) <- (g, f, h).
        uint32_t t = f;
        f = g;
        g = h;
        h = t;
        s += 20;
    } while (--iters != 0);
    g = rot32(g, 11) * c1;
    g = rot32(g, 17) * c1;
    f = rot32(f, 11) * c1;
    f = rot32(f, 17) * c1;
    h = rot32(h + g, 19);
    h = h * 5 + 0xe6546b64u;
    h = rot32(h, 17) * c1;
    h = rot32(h + f, 19);
    h = h * 5 + 0xe6546b64u;
    h = rot32(h, 17) * c1;
    return h;
}
