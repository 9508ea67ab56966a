// The small encoding converter.
#include "siconv.h"

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
// Left undefined when the compiler does not target SSE2; an undefined name counts as 0 in the #if
// tests below, so the vector code drops out and the scalar loop in Convert does all the work.
#define SICONV_SSE2 1
#endif

// Convert reads this on each pass of its loop, so clearing it sends the rest of the input through
// the one-character path. Without SSE2 nothing here reads it.
bool siconv_fast_paths = true;

namespace {

// The decoders hand this out as an ordinary code point, so each encoder turns it into its own
// form: EF BF BD in UTF-8, and SUB_BYTE in latin1 and cp1252, which have no such character.
const uint32_t REPLACEMENT = 0xFFFD;
constexpr unsigned char SUB_BYTE = 0x1A;

// cp1252 bytes 0x80 to 0x9F; the five undefined bytes map to the C1 controls.
constexpr uint16_t ms2u[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Reverse tables for U+0080..U+009F, U+0150..U+017E and U+2010..U+203A, built at
// compile time so that converting during static initialisation is safe.
struct Cp1252Tables {
    // The sizes match the inclusive ranges: 0x17E - 0x150 + 1 = 0x2F and 0x203A - 0x2010 + 1 =
    // 0x2B. Changing a range means changing the size here, the test in the constructor and the
    // test in ToCp1252 together.
    unsigned char u0080_ms[0x20];
    unsigned char u0150_ms[0x2F];
    unsigned char u2010_ms[0x2B];
    // The empty initialisers matter: a constexpr constructor has to initialise each member before
    // C++20, even though the loops below overwrite them.
    constexpr Cp1252Tables() : u0080_ms(), u0150_ms(), u2010_ms()
    {
        // Fill with SUB_BYTE first, so that a code point inside a range but absent from cp1252
        // converts to the substitute and not to a zero byte.
        for (unsigned i = 0; i < sizeof u0080_ms; ++i)
            u0080_ms[i] = SUB_BYTE;
        for (unsigned i = 0; i < sizeof u0150_ms; ++i)
            u0150_ms[i] = SUB_BYTE;
        for (unsigned i = 0; i < sizeof u2010_ms; ++i)
            u2010_ms[i] = SUB_BYTE;
        // Inverts ms2u. For i = 0x16, c is U+2013 and b is 0x96, so u2010_ms[3] becomes 0x96. Five
        // entries (U+20AC, U+0192, U+02C6, U+02DC, U+2122) fall in none of the ranges and are
        // dropped here; the switch in ToCp1252 supplies them.
        for (unsigned i = 0; i < 32; ++i) {
            unsigned c = ms2u[i];
            unsigned char b = (unsigned char)(0x80 + i);
            if (c >= 0x80 && c <= 0x9F)
                u0080_ms[c - 0x80] = b;
            else if (c >= 0x150 && c <= 0x17E)
                u0150_ms[c - 0x150] = b;
            else if (c >= 0x2010 && c <= 0x203A)
                u2010_ms[c - 0x2010] = b;
        }
    }
};
constexpr Cp1252Tables s_cp1252;
// Checks one entry of each table, and that U+0080 itself, which no cp1252 byte maps to, gives the
// substitute.
static_assert(s_cp1252.u2010_ms[0x2013 - 0x2010] == 0x96 && s_cp1252.u0150_ms[0x178 - 0x150] == 0x9F &&
                  s_cp1252.u0080_ms[0x81 - 0x80] == 0x81 && s_cp1252.u0080_ms[0] == SUB_BYTE,
              "cp1252 tables");

// Takes any code point and answers exactly one byte, so EncCp1252 needs room for just one. The
// tests run from the commonest ranges to the single outliers.
inline unsigned char ToCp1252(uint32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return (unsigned char)c;
    // The first test has already taken everything below 0x80, so this catches 0x80 to 0x9F only
    // and the index cannot go negative.
    if (c <= 0x9F)
        return s_cp1252.u0080_ms[c - 0x80];
    if (c >= 0x150 && c <= 0x17E)
        return s_cp1252.u0150_ms[c - 0x150];
    if (c >= 0x2010 && c <= 0x203A)
        return s_cp1252.u2010_ms[c - 0x2010];
    // The code points that the table constructor skips; this list and ms2u must agree.
    switch (c) {
    case 0x0192: return 0x83;
    case 0x02C6: return 0x88;
    case 0x02DC: return 0x98;
    case 0x20AC: return 0x80;
    case 0x2122: return 0x99;
    default: return SUB_BYTE;
    }
}

// Both differences are unsigned, so they rely on get <= put <= size; otherwise they would wrap to
// huge counts and defeat the bounds checks built on them.
inline uint32_t Remaining(const BUF* in) { return in->put - in->get; }
inline uint32_t Room(const BUF* out) { return out->size - out->put; }

// ---------------------------------------------------------------- decoders
// Each returns a code point (advancing in->get) or -2 (nothing consumed).

int DecodeUtf8Lenient(BUF* in, int flags)
{
    // The caller must make sure that at least one byte is unread, because p[0] is read before
    // avail is looked at. Convert does this with its loop condition.
    const unsigned char* p = in->data + in->get;
    const uint32_t avail = Remaining(in);
    unsigned b = p[0];
    if (b < 0x80) {
        ++in->get;
        return (int)b;
    }
    // Shortcut for well-formed two-byte sequences, for example C3 A9: (3 << 6) | 0x29 = U+00E9. C0
    // and C1 are kept out because they only start overlong forms; they take the general path and
    // are rejected after the loop.
    if (b >= 0xC2 && b <= 0xDF && avail >= 2 && (p[1] & 0xC0) == 0x80) {
        in->get += 2;
        return (int)(((b & 0x1Fu) << 6) | (p[1] & 0x3Fu));
    }
    // A stray continuation byte or 0xFF cannot start a sequence, so it is replaced alone and
    // decoding resumes at the next byte.
    if (b < 0xC0 || b == 0xFF) {
        ++in->get;
        return (int)REPLACEMENT;
    }
    // Counts the leading one bits of b: E2 (1110 0010) gives 3, and FE gives 7. Lengths 5 to 7 are
    // read as sequences too, so that the whole run becomes a single U+FFFD.
    unsigned len = 2;
    while (len < 7 && (b & (0x80u >> len)))
        ++len;
    uint32_t cp = b & (0x7Fu >> len);
    for (unsigned n = 1; n < len; ++n) {
        // Input ends inside the sequence. With E2 82 left, the answer without SICONV_LAST is -2
        // and in->get stays put, so the caller can add bytes and call again; with it, both bytes
        // become one U+FFFD.
        if (n >= avail) {
            if (!(flags & SICONV_LAST))
                return SICONV_INCOMPLETE;
            in->get += n;
            return (int)REPLACEMENT;
        }
        unsigned c = p[n];
        if ((c & 0xC0) != 0x80) {
            // The offending byte is not consumed: it may start a character of its own, as the "A"
            // in E2 41 does.
            in->get += n;
            return (int)REPLACEMENT;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    in->get += len;
    // Range checks come after the whole sequence is consumed, so an overlong form or an encoded
    // surrogate costs one U+FFFD: ED A0 80 gives one here but three in DecodeUtf8Strict. For
    // lengths above 4 cp may have lost its high bits, which does no harm since the length alone
    // makes them bad.
    bool bad = (len == 2 && cp < 0x80) || (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
               (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || len > 4;
    return bad ? (int)REPLACEMENT : (int)cp;
}

// Differs from DecodeUtf8Lenient in how much a bad sequence consumes: it stops at the first byte
// that can no longer lead to a valid character, so one malformed run can give several U+FFFD.
// Valid input decodes the same in both. At least one byte must be unread.
int DecodeUtf8Strict(BUF* in, int flags)
{
    const unsigned char* p = in->data + in->get;
    const uint32_t avail = Remaining(in);
    unsigned b = p[0];
    if (b < 0x80) {
        ++in->get;
        return (int)b;
    }
    if (b >= 0xC2 && b <= 0xDF && avail >= 2 && (p[1] & 0xC0) == 0x80) {
        in->get += 2;
        return (int)(((b & 0x1Fu) << 6) | (p[1] & 0x3Fu));
    }
    // C0, C1 and F5 to FF start no valid character, so they are replaced singly without looking at
    // what follows.
    if (b < 0xC2 || b > 0xF4) {
        ++in->get;
        return (int)REPLACEMENT;
    }
    // lo and hi bound the second byte only. E0 needs A0 or more and F0 needs 90 or more to exclude
    // overlong forms; ED stops at 9F to exclude surrogates; F4 stops at 8F to stay within
    // U+10FFFF. With these bounds no check of cp is needed after the loop.
    unsigned len, lo = 0x80, hi = 0xBF;
    if (b <= 0xDF) {
        len = 2;
    } else if (b <= 0xEF) {
        len = 3;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else {
        len = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    }
    uint32_t cp = b & (0x7Fu >> len);
    for (unsigned n = 1; n < len; ++n) {
        // Reached only when all bytes so far were acceptable, so n equals avail here and the
        // truncated tail becomes one U+FFFD if the input is final.
        if (n >= avail) {
            if (!(flags & SICONV_LAST))
                return SICONV_INCOMPLETE;
            in->get += avail;
            return (int)REPLACEMENT;
        }
        unsigned c = p[n];
        // For ED A0 80 this fails at n = 1 and consumes just ED; A0 and 80 are then rejected one
        // by one by the lead byte test on later calls.
        if (n == 1 ? (c < lo || c > hi) : ((c & 0xC0) != 0x80)) {
            in->get += n;
            return (int)REPLACEMENT;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    in->get += len;
    return (int)cp;
}

// Reads little-endian units byte by byte, so neither alignment nor the byte order of the machine
// matters. The result is never a surrogate: unpaired ones become U+FFFD, which lets the encoders
// skip that check.
int DecodeUtf16(BUF* in, int flags)
{
    const unsigned char* p = in->data + in->get;
    const uint32_t avail = Remaining(in);
    // A lone byte is reported as incomplete whatever the flags say; SICONV_LAST affects only a
    // high surrogate at the end.
    if (avail < 2)
        return SICONV_INCOMPLETE;
    uint32_t u = (uint32_t)p[0] | ((uint32_t)p[1] << 8);
    if (u < 0xD800 || u > 0xDFFF) {
        in->get += 2;
        return (int)u;
    }
    // A low surrogate with no high one before it is replaced by itself.
    if (u >= 0xDC00) {
        in->get += 2;
        return (int)REPLACEMENT;
    }
    if (avail < 4) {
        if (!(flags & SICONV_LAST))
            return SICONV_INCOMPLETE;
        in->get += 2;
        return (int)REPLACEMENT;
    }
    uint32_t u2 = (uint32_t)p[2] | ((uint32_t)p[3] << 8);
    // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
        in->get += 4;
        return (int)(0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00));
    }
    // Only the high surrogate is consumed; the unit after it is decoded afresh by the next call,
    // since it may be a valid character.
    in->get += 2;
    return (int)REPLACEMENT;
}

// ---------------------------------------------------------------- encoders
// Each writes one code point, or returns false when it does not fit.

struct EncUtf8 {
    // Room is checked before the first store in each branch, so a false answer leaves out as it
    // was. Convert relies on that to rewind the input and report SICONV_OUTPUT_FULL. Surrogates
    // and values above U+10FFFF are not tested for, because no reader here yields them.
    static bool Put(BUF* out, uint32_t c)
    {
        unsigned char* q = out->data + out->put;
        uint32_t room = Room(out);
        if (c < 0x80) {
            if (room < 1)
                return false;
            q[0] = (unsigned char)c;
            out->put += 1;
        } else if (c < 0x800) {
            if (room < 2)
                return false;
            q[0] = (unsigned char)(0xC0 | (c >> 6));
            q[1] = (unsigned char)(0x80 | (c & 0x3F));
            out->put += 2;
        } else if (c < 0x10000) {
            if (room < 3)
                return false;
            q[0] = (unsigned char)(0xE0 | (c >> 12));
            q[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
            q[2] = (unsigned char)(0x80 | (c & 0x3F));
            out->put += 3;
        } else {
            if (room < 4)
                return false;
            q[0] = (unsigned char)(0xF0 | (c >> 18));
            q[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
            q[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
            q[3] = (unsigned char)(0x80 | (c & 0x3F));
            out->put += 4;
        }
        return true;
    }
};

template <bool BigEndian>
struct EncUtf16 {
    // Stores by index, so the result does not depend on the byte order of the machine; u must fit
    // 16 bits.
    static void Unit(unsigned char* q, uint32_t u)
    {
        q[BigEndian ? 1 : 0] = (unsigned char)(u & 0xFF);
        q[BigEndian ? 0 : 1] = (unsigned char)(u >> 8);
    }
    static bool Put(BUF* out, uint32_t c)
    {
        unsigned char* q = out->data + out->put;
        if (c < 0x10000) {
            if (Room(out) < 2)
                return false;
            Unit(q, c);
            out->put += 2;
        } else {
            if (Room(out) < 4)
                return false;
            // The inverse of the pair arithmetic in DecodeUtf16: U+1F600 gives 0xD800 + 0x3D =
            // D83D and 0xDC00 + 0x200 = DE00. The low half can use c directly because 0x10000 has
            // its low ten bits clear.
            Unit(q, 0xD800 + ((c - 0x10000) >> 10));
            Unit(q + 2, 0xDC00 + (c & 0x3FF));
            out->put += 4;
        }
        return true;
    }
};

template <bool BigEndian>
struct EncUtf32 {
    static bool Put(BUF* out, uint32_t c)
    {
        // All four bytes or none, as in the other encoders.
        if (Room(out) < 4)
            return false;
        unsigned char* q = out->data + out->put;
        for (int i = 0; i < 4; ++i)
            q[BigEndian ? 3 - i : i] = (unsigned char)(c >> (8 * i));
        out->put += 4;
        return true;
    }
};

struct EncLatin1 {
    static bool Put(BUF* out, uint32_t c)
    {
        if (Room(out) < 1)
            return false;
        // Anything from U+0100 up, including the U+FFFD of invalid input, ends as SUB_BYTE. Bytes
        // 0x80 to 0x9F pass unchanged, unlike in EncCp1252.
        out->data[out->put++] = c < 0x100 ? (unsigned char)c : SUB_BYTE;
        return true;
    }
};

struct EncCp1252 {
    static bool Put(BUF* out, uint32_t c)
    {
        if (Room(out) < 1)
            return false;
        out->data[out->put++] = ToCp1252(c);
        return true;
    }
};

// ---------------------------------------------------------------- fast paths
// A fast path converts a block of characters that need no table, taken only
// when 16 input bytes remain and the output has room for the whole block; it
// stops at the first character that does not fit its pattern and returns
// whether it converted anything.

#if SICONV_SSE2

inline unsigned CountTrailingZeros(unsigned v) { return (unsigned)__builtin_ctz(v); }

// Leading lanes whose mask bits are all set (movemask of a lane-wise result).
inline unsigned LeadingBytes(int mask) { return CountTrailingZeros(~(unsigned)mask | 0x10000u); }

// Writers of 16 latin1 code points (bytes) in a vector: Room() needed and the store.
template <class Enc> struct ByteBlock;
// ROOM is what Store writes, all 16 characters, however few of them count; UNIT is the output
// bytes per character, by which FastBytes advances. UTF-8 can share the one-byte store because
// SelfMappedBytes limits it to ASCII.
template <> struct ByteBlock<EncUtf8> {
    enum { ROOM = 16, UNIT = 1 };
    static void Store(unsigned char* q, __m128i v) { _mm_storeu_si128((__m128i*)q, v); }
};
template <> struct ByteBlock<EncLatin1> : ByteBlock<EncUtf8> {};
template <> struct ByteBlock<EncCp1252> : ByteBlock<EncUtf8> {};
template <bool BE> struct ByteBlock<EncUtf16<BE>> {
    enum { ROOM = 32, UNIT = 2 };
    static void Store(unsigned char* q, __m128i v)
    {
        // Interleaving with zeros widens each byte to a unit; the operand order decides whether
        // the zero lands in the high-address byte (little-endian) or the low-address one
        // (big-endian).
        const __m128i z = _mm_setzero_si128();
        _mm_storeu_si128((__m128i*)q, BE ? _mm_unpacklo_epi8(z, v) : _mm_unpacklo_epi8(v, z));
        _mm_storeu_si128((__m128i*)(q + 16), BE ? _mm_unpackhi_epi8(z, v) : _mm_unpackhi_epi8(v, z));
    }
};
template <bool BE> struct ByteBlock<EncUtf32<BE>> {
    enum { ROOM = 64, UNIT = 4 };
    static void Store(unsigned char* q, __m128i v)
    {
        // Two rounds of widening, bytes to units and units to four-byte groups. For 0x41 the
        // little-endian result is 41 00 00 00 and the big-endian one is 00 00 00 41; zeros must
        // come first in both rounds for the latter.
        const __m128i z = _mm_setzero_si128();
        __m128i lo = BE ? _mm_unpacklo_epi8(z, v) : _mm_unpacklo_epi8(v, z);
        __m128i hi = BE ? _mm_unpackhi_epi8(z, v) : _mm_unpackhi_epi8(v, z);
        _mm_storeu_si128((__m128i*)q, BE ? _mm_unpacklo_epi16(z, lo) : _mm_unpacklo_epi16(lo, z));
        _mm_storeu_si128((__m128i*)(q + 16), BE ? _mm_unpackhi_epi16(z, lo) : _mm_unpackhi_epi16(lo, z));
        _mm_storeu_si128((__m128i*)(q + 32), BE ? _mm_unpacklo_epi16(z, hi) : _mm_unpacklo_epi16(hi, z));
        _mm_storeu_si128((__m128i*)(q + 48), BE ? _mm_unpackhi_epi16(z, hi) : _mm_unpackhi_epi16(hi, z));
    }
};

// Writers of 8 code points below U+10000 (no surrogates) in 16-bit lanes.
template <class Enc> struct UnitBlock;
template <bool BE> struct UnitBlock<EncUtf16<BE>> {
    enum { ROOM = 16, UNIT = 2 };
    static void Store(unsigned char* q, __m128i u)
    {
        // SSE2 has no byte shuffle, so the two bytes of each lane are swapped with a pair of
        // shifts.
        if (BE)
            u = _mm_or_si128(_mm_slli_epi16(u, 8), _mm_srli_epi16(u, 8));
        _mm_storeu_si128((__m128i*)q, u);
    }
};
template <bool BE> struct UnitBlock<EncUtf32<BE>> {
    enum { ROOM = 32, UNIT = 4 };
    static void Store(unsigned char* q, __m128i u)
    {
        const __m128i z = _mm_setzero_si128();
        if (BE) {
            // Swapping inside the unit comes first, then the zero half goes in front: U+20AC
            // becomes 00 00 20 AC.
            u = _mm_or_si128(_mm_slli_epi16(u, 8), _mm_srli_epi16(u, 8));
            _mm_storeu_si128((__m128i*)q, _mm_unpacklo_epi16(z, u));
            _mm_storeu_si128((__m128i*)(q + 16), _mm_unpackhi_epi16(z, u));
        } else {
            _mm_storeu_si128((__m128i*)q, _mm_unpacklo_epi16(u, z));
            _mm_storeu_si128((__m128i*)(q + 16), _mm_unpackhi_epi16(u, z));
        }
    }
};
// For single-byte targets the units are below U+0100 and map to themselves.
template <> struct UnitBlock<EncLatin1> {
    enum { ROOM = 8, UNIT = 1 };
    // packus saturates, so a unit outside 0 to 0xFF is stored as a wrong byte. That is harmless:
    // such a lane fails SelfMappedUnits, lies beyond the counted characters and is overwritten
    // later.
    static void Store(unsigned char* q, __m128i u) { _mm_storel_epi64((__m128i*)q, _mm_packus_epi16(u, u)); }
};
template <> struct UnitBlock<EncCp1252> : UnitBlock<EncLatin1> {};

// Lane mask of the units (below U+0100) that a single-byte target writes as
// themselves; all ones for the others.
template <class Enc> inline __m128i SelfMappedUnits(__m128i) { return _mm_set1_epi16(-1); }
template <> inline __m128i SelfMappedUnits<EncLatin1>(__m128i u)
{
    // A unit qualifies when its high byte is zero.
    return _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16((short)0xFF00)), _mm_setzero_si128());
}
template <> inline __m128i SelfMappedUnits<EncCp1252>(__m128i u)
{
    // Below U+0100 and not U+0080..U+009F.
    __m128i small = SelfMappedUnits<EncLatin1>(u);
    // Masking with 0xFFE0 leaves 0x80 for exactly the units 0x80 to 0x9F. These go through
    // ToCp1252 instead, even U+0081, which would map to itself.
    __m128i c1 = _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16((short)0xFFE0)), _mm_set1_epi16(0x80));
    return _mm_andnot_si128(c1, small);
}

// Byte mask of latin1 code points that the target writes as themselves.
template <class Enc> inline __m128i SelfMappedBytes(__m128i) { return _mm_set1_epi8(-1); }
template <> inline __m128i SelfMappedBytes<EncUtf8>(__m128i v)
{
    // The compare is signed, so bytes 0x80 to 0xFF count as negative and fail.
    return _mm_cmpgt_epi8(v, _mm_set1_epi8(-1));  // below 0x80
}
template <> inline __m128i SelfMappedBytes<EncCp1252>(__m128i v)
{
    // The byte form of the same test: the top three bits are 100 for 0x80 to 0x9F only. The xor
    // then inverts the mask.
    __m128i c1 = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8((char)0xE0)), _mm_set1_epi8((char)0x80));
    return _mm_xor_si128(c1, _mm_set1_epi8(-1));
}

// Single-byte readers: bytes that are the same code point in both encodings.
// in_sourceSelf marks the bytes whose code point is their own value.
template <class Enc>
inline bool FastBytes(BUF* in, BUF* out, __m128i in_sourceSelf, __m128i v)
{
    typedef ByteBlock<Enc> W;
    // Demands room for the full block, since Store writes all of it. Near the end of the output
    // this fails and Convert goes on one character at a time.
    if (Room(out) < (uint32_t)W::ROOM)
        return false;
    // A character counts only if both the source and the target keep its value; k is the length of
    // the run before the first that does not. Latin1 to cp1252, for example, stops at a byte 0x85.
    unsigned k = LeadingBytes(_mm_movemask_epi8(_mm_and_si128(in_sourceSelf, SelfMappedBytes<Enc>(v))));
    if (!k)
        return false;
    // The whole vector is stored but get and put move by k characters only, so what lies past put
    // is scratch that later output overwrites.
    W::Store(out->data + out->put, v);
    in->get += k;
    out->put += k * W::UNIT;
    return true;
}

#endif  // SICONV_SSE2

// ---------------------------------------------------------------- readers

template <int (*Decode)(BUF*, int)>
struct Utf8Reader {
    static int Next(BUF* in, int flags) { return Decode(in, flags); }
#if SICONV_SSE2
    template <class Enc>
    static bool Fast(BUF* in, BUF* out)
    {
        // Reads p[2] and loads 16 bytes without a check; Convert calls it only with 16 or more
        // unread. One version serves both decoders because they agree on ASCII and on valid
        // two-byte sequences.
        const unsigned char* p = in->data + in->get;
        if (p[0] < 0x80) {
            __m128i v = _mm_loadu_si128((const __m128i*)p);
            return FastBytes<Enc>(in, out, _mm_cmpgt_epi8(v, _mm_set1_epi8(-1)), v);
        }
        // A block of two-byte sequences is worth it only when at least two follow.
        if (p[0] < 0xC2 || p[0] > 0xDF || p[2] < 0xC2 || p[2] > 0xDF)
            return false;
        return FastTwoByte<Enc>(in, out, _mm_loadu_si128((const __m128i*)p));
    }
    // Runs of two-byte sequences (U+0080..U+07FF), eight to a block.
    template <class Enc>
    static bool FastTwoByte(BUF* in, BUF* out, __m128i v)
    {
        typedef UnitBlock<Enc> W;
        if (Room(out) < (uint32_t)W::ROOM)
            return false;
        const __m128i zero = _mm_setzero_si128();
        // In a 16-bit lane of this little-endian load the lead byte is the low half and the
        // continuation the high half, so C3 A9 is lane 0xA9C3. This tests the low half for
        // 110xxxxx.
        __m128i lead = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00E0)), _mm_set1_epi16(0x00C0));
        // Lead bytes C0 and C1 have these four bits clear; they are left to the scalar decoder,
        // which replaces them.
        __m128i overlong = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(0x001E)), zero);
        __m128i cont = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16((short)0xC000)),
                                       _mm_set1_epi16((short)0x8000));
        // Lane 0xA9C3 gives (0x03 << 6) | 0x29 = 0x00E9. Lanes that fail the tests hold junk, but
        // k stops before them.
        __m128i units = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x001F)), 6),
                                     _mm_and_si128(_mm_srli_epi16(v, 8), _mm_set1_epi16(0x003F)));
        __m128i ok = _mm_andnot_si128(overlong, _mm_and_si128(lead, cont));
        ok = _mm_and_si128(ok, SelfMappedUnits<Enc>(units));
        // movemask gives two bits per lane, hence the halving.
        unsigned k = LeadingBytes(_mm_movemask_epi8(ok)) / 2;
        if (!k)
            return false;
        W::Store(out->data + out->put, units);
        // Each sequence takes two bytes of input, while the output per character depends on the
        // target.
        in->get += 2 * k;
        out->put += k * W::UNIT;
        return true;
    }
#endif
};

struct Utf16Reader {
    static int Next(BUF* in, int flags) { return DecodeUtf16(in, flags); }
#if SICONV_SSE2
    template <class Enc>
    static bool Fast(BUF* in, BUF* out)
    {
        // The lanes hold the units directly because x86 is little-endian, like the input.
        __m128i u = _mm_loadu_si128((const __m128i*)(in->data + in->get));
        return FastUnits<Enc>(in, out, u);
    }
    // Units below U+0100 that a single-byte target writes as themselves.
    template <class Enc>
    static bool FastUnits(BUF* in, BUF* out, __m128i u)
    {
        typedef UnitBlock<Enc> W;
        if (Room(out) < (uint32_t)W::ROOM)
            return false;
        // Surrogates need no test of their own: the single-byte masks pass only units below
        // U+0100.
        unsigned k = LeadingBytes(_mm_movemask_epi8(SelfMappedUnits<Enc>(u))) / 2;
        if (!k)
            return false;
        W::Store(out->data + out->put, u);
        in->get += 2 * k;
        // One byte per unit, which holds for the single-byte targets this general form serves;
        // UTF-8 has the specialisation below.
        out->put += k;
        return true;
    }
#endif
};

#if SICONV_SSE2
// UTF-16 to UTF-8: runs of ASCII units (eight bytes out) or of units from
// U+0080 to U+07FF (sixteen bytes out).
template <>
bool Utf16Reader::FastUnits<EncUtf8>(BUF* in, BUF* out, __m128i u)
{
    // Must be declared before Convert first uses it for UTF-8, as C++ requires of an explicit
    // specialisation. It picks one of two output widths by the first unit and handles only the run
    // of that width, so mixed text alternates between the branches.
    const __m128i zero = _mm_setzero_si128();
    __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16((short)0xFF80)), zero);
    if (in->data[in->get + 1] == 0 && in->data[in->get] < 0x80) {
        if (Room(out) < 8)
            return false;
        // The first unit was just seen to be ASCII, so k is at least 1 and needs no test for zero.
        unsigned k = LeadingBytes(_mm_movemask_epi8(ascii)) / 2;
        _mm_storel_epi64((__m128i*)(out->data + out->put), _mm_packus_epi16(u, u));
        in->get += 2 * k;
        out->put += k;
        return true;
    }
    if (Room(out) < 16)
        return false;
    __m128i below800 = _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16((short)0xF800)), zero);
    // ASCII units are masked out as well, since this branch writes two bytes for each unit and
    // would give them an overlong form.
    unsigned k = LeadingBytes(_mm_movemask_epi8(_mm_andnot_si128(ascii, below800))) / 2;
    if (!k)
        return false;
    // Example: U+00E9 gives lead 0xC3 and trail 0xA9; the lane 0xA9C3 is stored as C3 A9. Units
    // below 0x800 leave at most five bits after the shift, so the marker bits stay intact.
    __m128i lead = _mm_or_si128(_mm_srli_epi16(u, 6), _mm_set1_epi16(0x00C0));
    __m128i trail = _mm_or_si128(_mm_and_si128(u, _mm_set1_epi16(0x003F)), _mm_set1_epi16(0x0080));
    _mm_storeu_si128((__m128i*)(out->data + out->put), _mm_or_si128(lead, _mm_slli_epi16(trail, 8)));
    in->get += 2 * k;
    out->put += 2 * k;
    return true;
}
#endif

struct Latin1Reader {
    // The byte is the code point, so this reader has no invalid or incomplete input.
    static int Next(BUF* in, int) { return in->data[in->get++]; }
#if SICONV_SSE2
    template <class Enc>
    static bool Fast(BUF* in, BUF* out)
    {
        __m128i v = _mm_loadu_si128((const __m128i*)(in->data + in->get));
        return FastBytes<Enc>(in, out, _mm_set1_epi8(-1), v);
    }
#endif
};

struct Cp1252Reader {
    static int Next(BUF* in, int)
    {
        unsigned b = in->data[in->get++];
        // The five undefined bytes come out as C1 controls and not as U+FFFD, so they survive a
        // round trip through Unicode.
        return (b >= 0x80 && b <= 0x9F) ? ms2u[b - 0x80] : (int)b;
    }
#if SICONV_SSE2
    template <class Enc>
    static bool Fast(BUF* in, BUF* out)
    {
        __m128i v = _mm_loadu_si128((const __m128i*)(in->data + in->get));
        // Bytes 0x80 to 0x9F end the run because their code points lie in ms2u.
        return FastBytes<Enc>(in, out, SelfMappedBytes<EncCp1252>(v), v);
    }
#endif
};

// The common scheme of every conversion function.
template <class Reader, class Enc>
int Convert(BUF* in, BUF* out, int flags)
{
    // Each pass either consumes input or returns, so the loop ends. Empty input gives SICONV_DONE.
    // Code points are not negative, which keeps them apart from SICONV_INCOMPLETE.
    while (in->get < in->put) {
#if SICONV_SSE2
        // The 16-byte test must come first: the fast readers load a full vector without checking.
        // A false answer is not an error, it just means the next character goes the slow way.
        if (Remaining(in) >= 16 && siconv_fast_paths && Reader::template Fast<Enc>(in, out))
            continue;
#endif
        uint32_t start = in->get;
        int c = Reader::Next(in, flags);
        if (c == SICONV_INCOMPLETE)
            return SICONV_INCOMPLETE;
        if (!Enc::Put(out, (uint32_t)c)) {
            // The reader has already advanced, so step back over the character; the caller can
            // make room and resume without losing it.
            in->get = start;
            return SICONV_OUTPUT_FULL;
        }
    }
    return SICONV_DONE;
}

typedef Utf8Reader<DecodeUtf8Lenient> Utf8Lenient;
typedef Utf8Reader<DecodeUtf8Strict> Utf8Strict;

template <class Enc>
int FromUtf8(BUF* in, BUF* out, int flags)
{
    // The choice is made once per call, and the decoder is a template argument, so the loop itself
    // does not test the flag.
    return (flags & SICONV_STRICT) ? Convert<Utf8Strict, Enc>(in, out, flags)
                                   : Convert<Utf8Lenient, Enc>(in, out, flags);
}

// Big-endian UTF-16 readers: run the little-endian function on a swapped copy
// of the whole units.
int from_BE(BUF* in, BUF* out, int flags, siconv_fn in_littleEndian)
{
    // Rounded down to whole units; an odd last byte stays unread in in.
    uint32_t length = Remaining(in) & ~1u;
    int result = SICONV_DONE;
    if (length) {
        bool onHeap = length > buf_local_max;
        void* block = onHeap ? nullptr : _malloca(length);
        BUF copy = BUF_INIT;
        if (onHeap)
            _buf_fit(&copy, length);
        else
            buf_auto_init(&copy, block, length);
        const unsigned char* p = in->data + in->get;
        for (uint32_t i = 0; i < length; i += 2) {
            copy.data[i] = p[i + 1];
            copy.data[i + 1] = p[i];
        }
        // The bytes were written straight into data, so put has to be set before the converter can
        // see them.
        copy.put = length;
        result = in_littleEndian(&copy, out, flags);
        // Swapping keeps every unit at its offset, so the bytes consumed in the copy are the bytes
        // consumed in the input. This also holds when the converter stopped early on a full output
        // or a split surrogate pair.
        in->get += copy.get;
        if (onHeap)
            buf_free(&copy);
        else
            buf_auto_release(&copy, block);
    }
    // A lone byte left at the end is an incomplete unit (-2), as for
    // little-endian input: 0 says that all input was consumed, and a caller
    // that believed it would drop the byte.
    if (result == SICONV_DONE && Remaining(in))
        result = SICONV_INCOMPLETE;
    return result;
}

// Output bytes per input byte in quarters, by source row and target column. UTF-16 to UTF-8 is 6,
// that is 3 bytes for each 2-byte unit; UTF-8 to UTF-32 is 16, 4 bytes for each ASCII or replaced
// byte.
const unsigned char size_map[7][7] = {
    {4, 8, 8, 16, 16, 4, 4},   {6, 4, 4, 8, 8, 2, 2},    {6, 4, 4, 8, 8, 2, 2},
    {4, 4, 4, 4, 4, 1, 1},     {4, 4, 4, 4, 4, 1, 1},    {12, 8, 8, 16, 16, 4, 4},
    {12, 8, 8, 16, 16, 4, 4}};

// Rows are sources and columns targets, in the order of the encoding numbers. Null stands for
// equal encodings and for pairs without a converter, such as everything read from UTF-32, so
// callers must test the result.
const siconv_fn proc_map[7][7] = {
    {nullptr, utf8_utf16, utf8_utf16be, utf8_utf32, utf8_utf32be, utf8_latin1, utf8_cp1252},
    {utf16_utf8, nullptr, nullptr, nullptr, nullptr, utf16_latin1, utf16_cp1252},
    {utf16be_utf8, nullptr, nullptr, nullptr, nullptr, utf16be_latin1, utf16be_cp1252},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {latin1_utf8, latin1_utf16, latin1_utf16be, latin1_utf32, latin1_utf32be, nullptr, latin1_cp1252},
    {cp1252_utf8, cp1252_utf16, cp1252_utf16be, nullptr, nullptr, cp1252_latin1, nullptr}};

const struct {
    const unsigned char bytes[4];
    // Stored explicitly because the UTF-32 entries contain zero bytes that belong to the
    // character.
    unsigned length;
} subs[7] = {{{0xEF, 0xBF, 0xBD, 0}, 3}, {{0xFD, 0xFF, 0, 0}, 2}, {{0xFF, 0xFD, 0, 0}, 2},
             {{0xFD, 0xFF, 0, 0}, 4},    {{0, 0, 0xFF, 0xFD}, 4},  {{SUB_BYTE, 0, 0, 0}, 1},
             {{SUB_BYTE, 0, 0, 0}, 1}};

}  // namespace

siconv_fn siconv_proc(unsigned int in_source, unsigned int in_target)
{
    if (in_source >= SICONV_TYPE_COUNT || in_target >= SICONV_TYPE_COUNT)
        return nullptr;
    return proc_map[in_source][in_target];
}

int siconv_size(unsigned int in_source, unsigned int in_target, int in_n)
{
    if (in_source >= SICONV_TYPE_COUNT || in_target >= SICONV_TYPE_COUNT || in_n < 0)
        return -1;
    // A negative count is no size: -1 as for an unknown encoding, never a
    // bound of 0 or less that a caller would take for room enough.
    // In 64 bits: a few hundred megabytes of input overflow an int.
    const int64_t bound = ((int64_t)in_n * size_map[in_source][in_target] + 3) / 4;
    return bound > INT32_MAX ? -1 : (int)bound;
}

int siconv_sub(unsigned int in_target, BUF* out)
{
    TOOL_ASSERT_TEXT(in_target < SICONV_TYPE_COUNT, "(uint)dst < SICONV_TYPE_COUNT");
    // The room must be made before the copy, as memcpy does no check of its own.
    buf_fit(out, subs[in_target].length);
    memcpy(out->data + out->put, subs[in_target].bytes, subs[in_target].length);
    out->put += subs[in_target].length;
    return 0;
}

namespace {

// strcasecmp as in the "C" locale: under Turkish character types the C
// library tells "I" from "i".
bool SameNameAscii(const char* in_a, const char* in_b)
{
    for (;; ++in_a, ++in_b) {
        int a = (unsigned char)*in_a, b = (unsigned char)*in_b;
        if (a >= 'A' && a <= 'Z')
            a += 'a' - 'A';
        if (b >= 'A' && b <= 'Z')
            b += 'a' - 'A';
        // Also catches names of different length, as the terminator of the shorter one differs
        // from the other's character; equal terminators then end the loop with a match.
        if (a != b)
            return false;
        if (!a)
            return true;
    }
}

}  // namespace

int str2siconv(const char* in_name)
{
    // The numbers are the SICONV_ encoding numbers and index proc_map and size_map, so they must
    // stay in step with the enum.
    static const struct {
        const char* name;
        int type;
    } names[] = {{"utf-8", 0},     {"utf8", 0},       {"utf-16", 1},     {"utf16", 1},
                 {"utf-16le", 1},  {"utf16le", 1},    {"utf-16be", 2},   {"utf16be", 2},
                 {"utf-32", 3},    {"utf32", 3},      {"utf-32le", 3},   {"utf32le", 3},
                 {"utf-32be", 4},  {"utf32be", 4},    {"latin1", 5},     {"iso-8859-1", 5},
                 {"iso8859-1", 5}, {"cp1252", 6},     {"ms-ansi", 6},    {"msansi", 6}};
    if (!in_name)
        return -1;
    for (const auto& n : names)
        if (SameNameAscii(in_name, n.name))
            return n.type;
    return -1;
}

// Like the decoders behind them, both need at least one unread byte.
int utf8_parse(BUF* in, int in_flags) { return DecodeUtf8Lenient(in, in_flags); }
int utf8_parse_icu69(BUF* in, int in_flags) { return DecodeUtf8Strict(in, in_flags); }

int swap16_to(BUF* in, BUF* out)
{
    // Room is checked only while a whole unit is left, so a lone byte gives SICONV_INCOMPLETE even
    // when out is full.
    while (Remaining(in) >= 2) {
        if (Room(out) < 2)
            return SICONV_OUTPUT_FULL;
        out->data[out->put] = in->data[in->get + 1];
        out->data[out->put + 1] = in->data[in->get];
        out->put += 2;
        in->get += 2;
    }
    return Remaining(in) ? SICONV_INCOMPLETE : SICONV_DONE;
}

int utf8_utf16(BUF* in, BUF* out, int flags) { return FromUtf8<EncUtf16<false>>(in, out, flags); }
int utf8_utf16be(BUF* in, BUF* out, int flags) { return FromUtf8<EncUtf16<true>>(in, out, flags); }
int utf8_utf32(BUF* in, BUF* out, int flags) { return FromUtf8<EncUtf32<false>>(in, out, flags); }
int utf8_utf32be(BUF* in, BUF* out, int flags) { return FromUtf8<EncUtf32<true>>(in, out, flags); }
int utf8_latin1(BUF* in, BUF* out, int flags) { return FromUtf8<EncLatin1>(in, out, flags); }
int utf8_cp1252(BUF* in, BUF* out, int flags) { return FromUtf8<EncCp1252>(in, out, flags); }

int utf16_utf8(BUF* in, BUF* out, int flags) { return Convert<Utf16Reader, EncUtf8>(in, out, flags); }
int utf16_latin1(BUF* in, BUF* out, int flags) { return Convert<Utf16Reader, EncLatin1>(in, out, flags); }
int utf16_cp1252(BUF* in, BUF* out, int flags) { return Convert<Utf16Reader, EncCp1252>(in, out, flags); }

int utf16be_utf8(BUF* in, BUF* out, int flags) { return from_BE(in, out, flags, utf16_utf8); }
int utf16be_latin1(BUF* in, BUF* out, int flags) { return from_BE(in, out, flags, utf16_latin1); }
int utf16be_cp1252(BUF* in, BUF* out, int flags) { return from_BE(in, out, flags, utf16_cp1252); }

// The flags are ignored for single-byte sources: no byte can be incomplete or malformed, so the
// results are SICONV_DONE or SICONV_OUTPUT_FULL.
int latin1_utf8(BUF* in, BUF* out, int) { return Convert<Latin1Reader, EncUtf8>(in, out, 0); }
int latin1_utf16(BUF* in, BUF* out, int) { return Convert<Latin1Reader, EncUtf16<false>>(in, out, 0); }
int latin1_utf16be(BUF* in, BUF* out, int) { return Convert<Latin1Reader, EncUtf16<true>>(in, out, 0); }
int latin1_utf32(BUF* in, BUF* out, int) { return Convert<Latin1Reader, EncUtf32<false>>(in, out, 0); }
int latin1_utf32be(BUF* in, BUF* out, int) { return Convert<Latin1Reader, EncUtf32<true>>(in, out, 0); }
int latin1_cp1252(BUF* in, BUF* out, int) { return Convert<Latin1Reader, EncCp1252>(in, out, 0); }

int cp1252_utf8(BUF* in, BUF* out, int) { return Convert<Cp1252Reader, EncUtf8>(in, out, 0); }
int cp1252_utf16(BUF* in, BUF* out, int) { return Convert<Cp1252Reader, EncUtf16<false>>(in, out, 0); }
int cp1252_utf16be(BUF* in, BUF* out, int) { return Convert<Cp1252Reader, EncUtf16<true>>(in, out, 0); }
int cp1252_latin1(BUF* in, BUF* out, int) { return Convert<Cp1252Reader, EncLatin1>(in, out, 0); }
