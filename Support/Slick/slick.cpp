// Shared definitions of the slick compression: type tables, varints, bit
// vectors, length vectors and the printable text of a value.
#include "slick.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "TalvikAssert.h"
#include "_slick.h"
#include "tool.h"
#include "tstring.h"

// The tables down to the offsets run in parallel, indexed by the column type number, so a new type
// needs its entry at the same position in each of them.
const char* const slick_type_names[COLTYPE_COUNT] = {"ETC", "I08", "I16", "I32", "I64", "DBL",
                                                     "U08", "U16", "U32", "U64", "FLT"};
// ETC has width 0 because its values carry their own length. The store sizes below differ from
// these widths only for the 8- and 16-bit integers, which take 4 bytes there.
const uint slick_type_width[COLTYPE_COUNT] = {0, 1, 2, 4, 8, 8, 1, 2, 4, 8, 4};
const uint slick_type_store[COLTYPE_COUNT] = {0, 4, 4, 4, 8, 8, 4, 4, 4, 8, 4};
const char slick_type_codes[COLTYPE_COUNT + 1] = "echibdCHIBf";
const char* const slick_type_format[COLTYPE_COUNT] = {"%s",  "%hhd", "%hd", "%d",  "%lld", "%llg",
                                                      "%hhu", "%hu", "%u",  "%llu", "%g"};
const uint slick_type_offset[COLTYPE_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int slick_version = 0;

const uint64_t rehexit[16] = {
    0x0000000000000000ull, 0x1111111111111111ull, 0x2222222222222222ull, 0x3333333333333333ull,
    0x4444444444444444ull, 0x5555555555555555ull, 0x6666666666666666ull, 0x7777777777777777ull,
    0x8888888888888888ull, 0x999999999999999Aull, 0xAAAAAAAAAAAAAAAAull, 0xBBBBBBBBBBBBBBBBull,
    0xCCCCCCCCCCCCCCCDull, 0xDDDDDDDDDDDDDDDDull, 0xEEEEEEEEEEEEEEEEull, 0xFFFFFFFFFFFFFFFFull};

const char* slick_type_name(uint in_type)
{
    return in_type < COLTYPE_COUNT ? slick_type_names[in_type] : "??";
}

// Varints. 0 and 1 are themselves, 2 to 127 the single odd byte 2v + 1; larger
// numbers are big-endian 7-bit groups shifted left by one, bit 0 set only in
// the last byte.
uint varint_len(uint32_t v)
{
    if (v < 128)
        return 1;
    // Seven payload bits per byte, rounded up: 300 has 9 bits, (9 + 6) / 7 = 2 bytes. This must
    // agree with varint_put, since ulenvec_save_size predicts sizes from it.
    return (bitlen32(v) + 6) / 7;
}

byte* varint_put(byte* out, uint32_t v)
{
    // 0 and 1 stay raw. The other forms never start with these byte values, so a reader can tell
    // them apart by the first byte alone.
    if (v < 2) {
        *out++ = (byte)v;
        return out;
    }
    if (v < 128) {
        *out++ = (byte)(v * 2 + 1);
        return out;
    }
    uint groups = (bitlen32(v) + 6) / 7;
    // 300 splits into the groups 2 and 44 and is written as 4, 89. The top group is never 0, so
    // the first byte is even and at least 2.
    for (uint g = groups; g-- > 0;)
        *out++ = (byte)((((v >> (7 * g)) & 0x7F) << 1) | (g == 0 ? 1 : 0));
    return out;
}

// Reads up to the first byte with bit 0 set and has no end to check against, so the input must
// hold a whole varint. varint_get_n is the bounded form.
const byte* varint_get(const byte* in, uint32_t* out_v)
{
    uint64_t v = *in++;
    if (v < 2) {
        *out_v = (uint32_t)v;
        return in;
    }
    // Each byte already holds its group shifted left by one, so multiplying by 128 lines the
    // groups up and leaves the newest stop bit at bit 0: 4 * 128 + 89 = 601, and 601 >> 1 = 300.
    while (!(v & 1))
        v = v * 128 + *in++;
    *out_v = (uint32_t)(v >> 1);
    return in;
}

const byte* varint_get_n(const byte* in, const byte* in_end, uint32_t* out_v)
{
    // Accepts a null position, so the failed result of an earlier read can be passed straight in.
    // On failure *out_v is not written.
    if (!in || in >= in_end)
        return nullptr;
    uint64_t v = *in++;
    if (v < 2) {
        *out_v = (uint32_t)v;
        return in;
    }
    for (int n = 1; !(v & 1); ++n) {
        // Five groups carry 35 bits, enough for any 32-bit number. A longer run without a stop bit
        // is refused.
        if (n >= 5 || in >= in_end)
            return nullptr;
        v = v * 128 + *in++;
    }
    *out_v = (uint32_t)(v >> 1);
    return in;
}

// Bit vectors.
void bitvec_fit_(bitvec* bp, uint32_t need)
{
    uint32_t old = bp->size;
    bp->size = slick_pow2(need, 8);
    SLICK_ASSERT(bp->data = (byte*)realloc(bp->data, bp->size), "Slick/slick", 41);
    // Only the added bytes are cleared, so that new bits read as 0 and old ones survive. The size
    // must not shrink here, because the unsigned difference would wrap.
    memset(bp->data + old, 0, bp->size - old);
}

// Bytes that cover nbits, capped at what is allocated; bits beyond the storage thus count as 0.
// The sum is taken in 64 bits because nbits + 7 could overflow 32.
static uint32_t bitvec_bytes(const bitvec* bv, uint32_t nbits)
{
    uint32_t want = (uint32_t)(((uint64_t)nbits + 7) / 8);
    return bv->size < want ? bv->size : want;
}

// Counts whole bytes: with nbits = 10 it looks at 16 bits. Bits set past nbits in the last byte
// would be counted too, so they must stay clear.
uint bitvec_count(const bitvec* bv, uint32_t nbits)
{
    uint32_t n = bitvec_bytes(bv, nbits);
    uint count = 0;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, bv->data + i, 8);
        count += (uint)__builtin_popcountll(w);
    }
    for (; i < n; ++i)
        count += (uint)__builtin_popcount(bv->data[i]);
    return count;
}

byte* bitvec_save(const bitvec* bv, byte* out, uint32_t nbits)
{
    uint32_t n = bitvec_bytes(bv, nbits);
    // Trailing zero bytes are dropped and the loaders put them back from nbits. A map without a
    // set bit shrinks to the single byte 0.
    while (n > 0 && bv->data[n - 1] == 0)
        --n;
    if (n == 0) {
        *out++ = 0;
        return out;
    }
    out = varint_put(out, n);
    memcpy(out, bv->data, n);
    return out + n;
}

const byte* bitvec_load(bitvec* bv, const byte* in, uint32_t nbits)
{
    uint32_t need = (uint32_t)(((uint64_t)nbits + 7) / 8);
    bitvec_fit(bv, need);
    uint32_t n;
    in = varint_get(in, &n);
    talvik_memcpy(bv->data, bv->size, in, n);
    // Restores the zero bytes trimmed by bitvec_save. They must be written even without growth, as
    // the vector may still hold bits of an earlier use.
    if (n < need)
        memset(bv->data + n, 0, need - n);
    return in + n;
}

const byte* bitvec_load_n(bitvec* bv, const byte* in, const byte* in_end, uint32_t nbits)
{
    uint32_t need = (uint32_t)(((uint64_t)nbits + 7) / 8);
    uint32_t n;
    in = varint_get_n(in, in_end, &n);
    // The null test has to come first: after a failed read n is unset and the distance to in_end
    // is meaningless.
    if (!in || n > need || n > (size_t)(in_end - in))
        return nullptr;
    if (bv->size < need) {
        // The result goes to a separate pointer, so that on failure bv still owns its old buffer
        // and its size still matches.
        byte* p = (byte*)realloc(bv->data, slick_pow2(need, 8));
        if (!p)
            return nullptr;
        memset(p + bv->size, 0, slick_pow2(need, 8) - bv->size);
        bv->data = p;
        bv->size = slick_pow2(need, 8);
    }
    if (n)
        memcpy(bv->data, in, n);
    if (n < need)
        memset(bv->data + n, 0, need - n);
    // The writer never sets bits past the rows; such a map would make the
    // non-NULL count wrong.
    if ((nbits & 7) && n == need && (bv->data[n - 1] >> (nbits & 7)))
        return nullptr;
    return in + n;
}

// Length vectors.
uint32_t ulenvec_sum(const ulenvec* v)
{
    // The sum is kept in 32 bits and wraps modulo 2^32.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < v->count; ++i)
        sum += v->elem[i];
    return sum;
}

uint32_t ulenvec_max(const ulenvec* v)
{
    return ulenvec_sum(v);
}

int ulenvec_dump(const ulenvec* v, FILE* stream)
{
    FILE* fp = stream ? stream : stderr;
    int rc = fprintf(fp, "\t[%u of %u] {", v->count, v->limit);
    for (uint32_t i = 0; i < v->count; ++i)
        rc = fprintf(fp, "%s %u", (v->count > 16 && (i & 15) == 0) ? "\n\t" : "", v->elem[i]);
    if (v->count)
        rc = fputs((((v->count - 1) & 15) != 0 || v->count <= 17) ? " " : "\n\t", fp);
    rc = fputs("}\n", fp);
    return rc;
}

// Smallest element and the bit width of the spread, 0 when all elements are equal. Reads elem[0],
// so callers must handle an empty vector first.
static void ulenvec_range(const ulenvec* v, uint32_t* out_min, uint* out_w)
{
    uint32_t lo = v->elem[0], hi = v->elem[0];
    for (uint32_t i = 1; i < v->count; ++i) {
        if (v->elem[i] < lo)
            lo = v->elem[i];
        if (v->elem[i] > hi)
            hi = v->elem[i];
    }
    *out_min = lo;
    *out_w = bitlen32(hi - lo);
}

// Exact size of what ulenvec_save writes; the two must change together. For {5, 7, 6} the minimum
// is 5 and the width 2, so count, minimum, width and 6 packed bits take 1 + 1 + 1 + 1 = 4 bytes.
uint32_t ulenvec_save_size(const ulenvec* v)
{
    if (v->count == 0)
        return 1;
    uint32_t lo;
    uint w;
    ulenvec_range(v, &lo, &w);
    return varint_len(v->count) + varint_len(lo) + 1 +
           (uint32_t)(((uint64_t)v->count * w + 7) / 8);
}

byte* ulenvec_save(const ulenvec* v, byte* out)
{
    out = varint_put(out, v->count);
    if (v->count == 0)
        return out;
    uint32_t lo;
    uint w;
    ulenvec_range(v, &lo, &w);
    out = varint_put(out, lo);
    *out++ = (byte)w;
    if (w == 0)
        return out;
    // Differences from the minimum are packed low bits first: {5, 7, 6} gives the fields 0, 2, 1
    // and the byte 0 + (2 << 2) + (1 << 4) = 24. At most 7 bits are left over between elements, so
    // the accumulator never needs more than 39.
    uint64_t acc = 0;
    uint bits = 0;
    for (uint32_t i = 0; i < v->count; ++i) {
        acc |= (uint64_t)(v->elem[i] - lo) << bits;
        bits += w;
        while (bits >= 8) {
            *out++ = (byte)acc;
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits)
        *out++ = (byte)acc;
    return out;
}

// Reads count fields of w bits (1 to 32) from the stream at in.
static const byte* ulenvec_unpack(ulenvec* v, const byte* in, uint32_t base, uint w)
{
    uint64_t acc = 0;
    uint bits = 0;
    uint64_t mask = (w == 32) ? 0xFFFFFFFFull : ((1ull << w) - 1);
    for (uint32_t i = 0; i < v->count; ++i) {
        // Fetches a byte only when the next field needs it, so exactly (count * w + 7) / 8 bytes
        // are consumed. The size check in ulenvec_load_n relies on this.
        while (bits < w) {
            acc |= (uint64_t)*in++ << bits;
            bits += 8;
        }
        v->elem[i] = base + (uint32_t)(acc & mask);
        acc >>= w;
        bits -= w;
    }
    return in;
}

const byte* ulenvec_load(ulenvec* v, const byte* in)
{
    ulenvec* my = v;
    in = varint_get(in, &my->count);
    // ulenvec_save writes a lone 0 for an empty vector, but neither loader accepts a count of 0,
    // so callers must not load one.
    SLICK_ASSERT(my->count > 0, "Slick/slick", 197);
    ulenvec_fit(my, my->count);
    uint32_t base;
    in = varint_get(in, &base);
    uint w = *in++;
    if (w == 0) {
        for (uint32_t i = 0; i < my->count; ++i)
            my->elem[i] = base;
        return in;
    }
    return ulenvec_unpack(my, in, base, w);
}

const byte* ulenvec_load_n(ulenvec* v, const byte* in, const byte* in_end, uint32_t in_maxCount)
{
    uint32_t count, base;
    in = varint_get_n(in, in_end, &count);
    // The count is checked against the caller's maximum before it decides how much memory is
    // requested.
    if (!in || count == 0 || count > in_maxCount)
        return nullptr;
    in = varint_get_n(in, in_end, &base);
    if (!in || in >= in_end)
        return nullptr;
    uint w = *in++;
    if (w > 32)
        return nullptr;
    // Computed in 64 bits, as count * 32 can exceed 32 bits. Once this passes, the unpacking below
    // needs no end checks of its own.
    uint64_t bytes = ((uint64_t)count * w + 7) / 8;
    if (bytes > (uint64_t)(in_end - in))
        return nullptr;
    if (!ulenvec_fit_try(v, count))
        return nullptr;
    v->count = count;
    if (w == 0) {
        for (uint32_t i = 0; i < count; ++i)
            v->elem[i] = base;
        return in;
    }
    return ulenvec_unpack(v, in, base, w);
}

// Printable value.
static char* avalstr_copy(const char* in_text)
{
    size_t n = strlen(in_text) + 1;
    char* p = (char*)malloc(n);
    if (p)
        memcpy(p, in_text, n);
    return p;
}

// "%g" of a number, whatever the application's LC_NUMERIC.
static char* avalstr_g(double in_value)
{
    // Created once and kept for the life of the process. If creation fails, the number is printed
    // in the current locale.
    static const locale_t s_c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    char buf[64];
    // uselocale switches the calling thread only, so other threads keep their locale. The previous
    // one must be put back before returning.
    locale_t previous = s_c ? uselocale(s_c) : (locale_t)0;
    snprintf(buf, sizeof buf, "%g", in_value);
    if (s_c)
        uselocale(previous);
    return avalstr_copy(buf);
}

char* avalstr(uint type, val_s val)
{
    char* text = nullptr;
    if (val.leng < 0 || !val.addr)
        return avalstr_copy("NULL");
    if (type > 10)
        return avalstr_copy("<INVALID>");
    const byte* p = (const byte*)val.addr;
    switch (type) {
    case ETC: {
        bool binary = false;
        // A single byte above 0x7F turns the whole value into hex; otherwise it is printed in
        // quotes.
        for (int32_t i = 0; i < val.leng; ++i)
            binary = binary || p[i] > 0x7F;
        if (binary) {
            // Three characters per byte plus the closing brace and the terminator. The bytes FF 01
            // become "{FF 01}", 7 characters in a buffer of 3 * 2 + 2 = 8.
            size_t size = 3 * (size_t)val.leng + 2;
            char* buf = (char*)malloc(size);
            if (!buf)
                return nullptr;
            for (int32_t i = 0; i < val.leng; ++i)
                snprintf(buf + 3 * i, 4, " %02X", p[i]);
            // The opening brace replaces the first byte's leading space, and the closing one
            // replaces the terminator left by the last snprintf.
            buf[0] = '{';
            buf[3 * val.leng] = '}';
            buf[3 * val.leng + 1] = 0;
            return buf;
        }
        talvik_asprintf(&text, "\"%.*s\"", (int)val.leng, (const char*)p);
        return text;
    }
    case I08: talvik_asprintf(&text, "%d", (int)*(const int8_t*)p); return text;
    case I16: {
        int16_t v;
        // Copied rather than dereferenced, because the value's address need not be aligned for its
        // type; the wider types below do the same.
        memcpy(&v, p, 2);
        talvik_asprintf(&text, "%d", (int)v);
        return text;
    }
    case I32: {
        int32_t v;
        memcpy(&v, p, 4);
        talvik_asprintf(&text, "%d", (int)v);
        return text;
    }
    case I64: {
        int64_t v;
        memcpy(&v, p, 8);
        talvik_asprintf(&text, "%lld", (long long)v);
        return text;
    }
    case U08: talvik_asprintf(&text, "%u", (unsigned)*p); return text;
    case U16: {
        uint16_t v;
        memcpy(&v, p, 2);
        talvik_asprintf(&text, "%u", (unsigned)v);
        return text;
    }
    case U32: {
        uint32_t v;
        memcpy(&v, p, 4);
        talvik_asprintf(&text, "%u", (unsigned)v);
        return text;
    }
    case U64: {
        uint64_t v;
        memcpy(&v, p, 8);
        talvik_asprintf(&text, "%llu", (unsigned long long)v);
        return text;
    }
    case DBL: {
        double v;
        memcpy(&v, p, 8);
        // Infinity is the only value above DBL_MAX. A NaN fails both comparisons and so reaches
        // the isnan test.
        if (v > DBL_MAX)
            return avalstr_copy("INF");
        if (v < -DBL_MAX)
            return avalstr_copy("-INF");
        if (std::isnan(v))
            return avalstr_copy("NAN");
        return avalstr_g(v);
    }
    // FLT is the one type left here, since larger numbers were turned away above.
    default: {
        float v;
        memcpy(&v, p, 4);
        return avalstr_g((double)v);
    }
    }
}
