// The slick column encoder: collects one block's rows column by column and
// writes them as one slick block (enslick_save).
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "TalvikAbortAt.h"
#include "TalvikAssert.h"
#include "_slick.h"
#include "fmt.h"
#include "slick.h"
#include "tool.h"
#include "trace.h"

namespace {

// Gathers rows column by column and turns them into one compact block. The put calls append to
// per-column buffers, with ETC values passing through a search for a common prefix and, while it
// pays, a hash dictionary; enslick_save then writes the columns in turn and resets them.
// Dictionary and compression each keep a pair of counters across blocks, so that a technique that
// did not pay is left out for a growing number of blocks. All columns must hold the same number of
// rows when the block is saved.
struct HASHREF {
    uint32_t hash;
    // Number of the stored value, counting in widths and offsets; 0xFFFFFFFF marks a free slot.
    uint32_t index;
};

}  // namespace

// One column being built. NULL rows are recorded in nulls and nrows alone and add nothing to
// values, widths, offsets or refs. With the dictionary in use, widths and offsets have an entry
// per distinct value and refs has one per non-NULL row; without it, an ETC column has a width and
// an offset per non-NULL row and refs stays empty.
struct encol {
    uint type;
    int version;
    uint nrows;
    bitvec nulls;
    mem values;
    ulenvec widths;
    uint prefix;
    uint32_t prefix_hash;
    // Total length of the ETC values before duplicates are removed, which encol_save compares with
    // the deduplicated size.
    uint redups;
    ulenvec offsets;
    ulenvec refs;
    uint hsize;
    HASHREF* hrefs;
    uint huffiness;
    // Compression is tried while huff_next < huff_this. Each reset adds 1 to huff_this; a failure
    // sets it to 1 and doubles huff_next, and a success sets huff_next back to 1. So a first
    // failure, with huff_next at 2, skips one block, and a second in a row skips three. The uniq
    // pair does the same for the dictionary.
    uint huff_this, huff_next;
    uint uniq_this, uniq_next;
};

struct enslick {
    uint ncols;
    encol* cols;
};

static bool encol_dict_in_use(const encol* my)
{
    return my->uniq_next < my->uniq_this;
}

static void encol_free_slots(encol* my)
{
    memset(my->hrefs, 0xFF, (size_t)my->hsize * sizeof(HASHREF));
}

// Both counter pairs start at 2 and 1, so the first block may use the dictionary and the
// compression. The table size must be a power of two, because slots are found with hash & (hsize -
// 1).
static void encol_init(encol* my, uint type, int version)
{
    memset(my, 0, sizeof *my);
    my->type = type;
    my->version = version;
    if (type != ETC)
        return;
    my->prefix = PREFIX_INIT;
    my->huffiness = 80;
    my->huff_this = 2;
    my->huff_next = 1;
    my->uniq_this = 2;
    my->uniq_next = 1;
    TOOL_ASSERT_TEXT(my->hrefs = (HASHREF*)malloc((my->hsize = 8) * sizeof(HASHREF)),
                     "my->hrefs = (HASHREF*)malloc((my->hsize = 8) * sizeof(HASHREF))");
    encol_free_slots(my);
}

static void encol_free(encol* my)
{
    free(my->nulls.data);
    free(my->values.data);
    free(my->widths.elem);
    free(my->offsets.elem);
    free(my->refs.elem);
    free(my->hrefs);
}

// Empties the column but keeps its buffers, its table size and the state of its counters. The
// bitmap must be zeroed here, because putting a non-NULL value does not clear the row's bit.
static void encol_reset(encol* my)
{
    if (my->nulls.size)
        memset(my->nulls.data, 0, my->nulls.size);
    my->nrows = 0;
    my->values.leng = 0;
    my->widths.count = 0;
    if (my->type != ETC)
        return;
    my->prefix = PREFIX_INIT;
    my->redups = 0;
    my->offsets.count = 0;
    my->refs.count = 0;
    my->huff_this += 1;
    my->uniq_this += 1;
    if (my->uniq_this > my->uniq_next)
        encol_free_slots(my);
}

// types must have ncols entries from 0 to 10, and an explicit version requires at least one
// column. On a bad type the columns already set up are released, and nullptr comes back with errno
// EINVAL.
enslick* enslick_create(uint ncols, const uint* types, int version)
{
    if (version > slick_version) {
        TALVIK_TRACE(1, "Unexpected slick version: %d", version);
        errno = EINVAL;
        return nullptr;
    }
    // The default version allows an encoder without columns.
    bool defaulted = version < 0;
    if (defaulted)
        version = slick_version;
    if ((ncols == 0 && !defaulted) || (ncols && !types)) {
        TALVIK_TRACE(1, "No columns!");
        errno = EINVAL;
        return nullptr;
    }
    enslick* e = (enslick*)malloc(sizeof(enslick));
    if (!e)
        return nullptr;
    e->ncols = ncols;
    e->cols = (encol*)calloc(ncols ? ncols : 1, sizeof(encol));
    if (!e->cols) {
        free(e);
        errno = ENOMEM;
        return nullptr;
    }
    for (uint i = 0; i < ncols; ++i) {
        if (types[i] > 10) {
            TALVIK_TRACE(1, "Error during enslick_create. COLTYPE out of bounds: %d", (int)types[i]);
            for (uint j = 0; j < i; ++j)
                encol_free(&e->cols[j]);
            free(e->cols);
            free(e);
            errno = EINVAL;
            return nullptr;
        }
        encol_init(&e->cols[i], types[i], version);
    }
    return e;
}

void enslick_destroy(enslick* e)
{
    if (!e)
        return;
    for (uint i = 0; i < e->ncols; ++i)
        encol_free(&e->cols[i]);
    free(e->cols);
    free(e);
}

void enslick_clear(enslick* e)
{
    for (uint i = 0; i < e->ncols; ++i)
        encol_reset(&e->cols[i]);
}

// Changes the compression setting of an ETC column. Key 0 is the one key acted on, and calls with
// another key, type or column are ignored. A value of 0 turns compression off in encol_save.
void enslick_set(enslick* e, uint col, int key, int value)
{
    if (!e || col >= e->ncols || key != 0 || e->cols[col].type != ETC)
        return;
    // Above 100 a stream could outgrow the plain bytes and the size bound.
    e->cols[col].huffiness = value < 0 ? 0 : (value > 100 ? 100 : (uint)value);
}

// Room for one more value of n bytes (fixed types: their store size).
static void encol_make_room(encol* my, uint n, uint count)
{
    // count must be at least 1, since 0 in an empty column would wrap. With nrows 0, a count of 8
    // needs 7 / 8 + 1 = 1 byte and a count of 9 needs 2.
    bitvec_fit(&my->nulls, (my->nrows + count - 1) / 8 + 1);
    mem_fit(&my->values, n);
    ulenvec_fit(&my->widths, my->widths.count + count);
    if (my->type == ETC) {
        ulenvec_fit(&my->offsets, my->offsets.count + count);
        ulenvec_fit(&my->refs, my->refs.count + count);
    }
}

static void encol_put_null(encol* my)
{
    bitvec_fit(&my->nulls, my->nrows / 8 + 1);
    bitvec_set(&my->nulls, my->nrows);
    my->nrows += 1;
}

// Gives numbers near zero small codes by negating and then folding the sign into bit 0: 0, 1, -1,
// 2 become 0, 1, 2, 3. Negating first gives 1 the code 1, whose width of 1 takes no bits in the
// stream. load_numbers holds the inverse.
static uint32_t zigzag_neg32(uint32_t v)
{
    uint32_t n = 0u - v;
    return (n << 1) ^ (0u - (n >> 31));
}
static uint64_t zigzag_neg64(uint64_t v)
{
    uint64_t n = 0u - v;
    return (n << 1) ^ (0u - (n >> 63));
}

static void put_fixed(encol* my, const void* value)
{
    const byte* p = (const byte*)value;
    uint64_t b = 0;
    switch (my->type) {
    case I08: b = zigzag_neg32((uint32_t)(int32_t) * (const int8_t*)p); break;
    case I16: {
        int16_t v;
        memcpy(&v, p, 2);
        b = zigzag_neg32((uint32_t)(int32_t)v);
        break;
    }
    case I32: {
        int32_t v;
        memcpy(&v, p, 4);
        b = zigzag_neg32((uint32_t)v);
        break;
    }
    case I64: {
        int64_t v;
        memcpy(&v, p, 8);
        b = zigzag_neg64((uint64_t)v);
        break;
    }
    case U08: b = *p; break;
    case U16: {
        uint16_t v;
        memcpy(&v, p, 2);
        b = v;
        break;
    }
    case U32:
    case FLT: {
        uint32_t v;
        memcpy(&v, p, 4);
        b = v;
        break;
    }
    default: {
        memcpy(&b, p, 8);
        break;
    }
    }
    byte word[8];
    if (slick_type_store[my->type] == 8)
        put_le64(word, b);
    else
        put_le32(word, (uint32_t)b);
    mem_put(&my->values, word, slick_type_store[my->type]);
    ulenvec_put(&my->widths, bitlen64(b));
}

static void put_DBL(encol* my, const void* value)
{
    double x;
    memcpy(&x, value, 8);
    // +0.0 takes no bytes; -0.0 goes the decimal way and keeps one byte, so
    // that its sign survives.
    if (x == 0.0 && !std::signbit(x)) {
        ulenvec_put(&my->widths, 0);
        return;
    }
    double kept = x;
    uint k = 8;
    // The low end of five times the value may be one the decoder can rebuild from rehexit. This
    // form is used only if dividing by 5 gives back x exactly. NaN fails that test, but infinity
    // passes it, hence the isinf check; both are stored as 8 raw bytes.
    double g = x * 5.0;
    if (g / 5.0 == x && !std::isinf(g)) {
        uint64_t gb;
        memcpy(&gb, &g, 8);
        uint d = (uint)(gb >> 4) & 15;
        uint64_t diff = gb ^ rehexit[d];
        // z counts the low bits of g that agree with the rehexit word. The - 4 holds back one
        // nibble, so that it stays in the last byte kept, where load_doubles looks for its table
        // index. z = 12 gives 8 - 8 / 8 = 7 bytes, and z = 64 gives 8 - 60 / 8 = 1.
        uint z = diff ? (uint)__builtin_ctzll(diff) : 64;
        if (z >= 12) {
            k = 8 - (z - 4) / 8;
            kept = g;
        }
    }
    uint64_t bits;
    memcpy(&bits, &kept, 8);
    byte* out = my->values.data + my->values.leng;
    // All 8 bytes are written but leng grows by k, so the next value overwrites the surplus; room
    // for 8 bytes must exist even when k is 1.
    for (int i = 0; i < 8; ++i)
        out[i] = (byte)(bits >> (56 - 8 * i));
    my->values.leng += k;
    ulenvec_put(&my->widths, k);
}

// Equal values must get equal hashes even if the prefix shrank between them. Long values are
// hashed whole; short ones continue from prefix_hash, which equals hashing the whole value because
// FNV-1a works byte by byte. n must not be below prefix, which put_ETC ensures by updating the
// prefix first.
static uint32_t etc_hash(const encol* my, const byte* p, uint n)
{
    if (n >= 32)
        return CityHash32((const char*)p, n);
    return fnv1a_32(my->prefix_hash, p + my->prefix, n - my->prefix);
}

static void etc_store(encol* my, const byte* p, uint n)
{
    ulenvec_put(&my->widths, n);
    ulenvec_put(&my->offsets, my->values.leng);
    mem_put(&my->values, p, n);
}

static void etc_rehash(encol* my)
{
    uint oldsize = my->hsize;
    HASHREF* old = my->hrefs;
    TOOL_ASSERT_TEXT(my->hrefs = (HASHREF*)malloc((my->hsize *= 2) * sizeof(HASHREF)),
                     "my->hrefs = (HASHREF*)malloc((my->hsize *= 2) * sizeof(HASHREF))");
    encol_free_slots(my);
    for (uint i = oldsize; i-- > 0;) {
        if (old[i].index == 0xFFFFFFFFu)
            continue;
        uint slot = old[i].hash & (my->hsize - 1);
        while (my->hrefs[slot].index != 0xFFFFFFFFu)
            slot = (slot + 1) & (my->hsize - 1);
        my->hrefs[slot] = old[i];
    }
    free(old);
}

// Appends one ETC value: shrinks the common prefix, then either stores the value or looks it up in
// the dictionary and records a reference. The caller must have made room.
static void put_ETC(encol* my, const byte* p, uint n)
{
    uint vallen = n;
    if (my->prefix != 0) {
        uint cand;
        if (my->widths.count == 0) {
            // The first value is its own prefix. Later ones are compared with the first stored
            // value, whose bytes begin at values.data: abcd followed by abx cuts the prefix from 4
            // to 2.
            cand = n;
        } else {
            TALVIK_ASSERT_AT(vallen < PREFIX_INIT, "Slick/enslick", __LINE__);
            uint lim = my->prefix < n ? my->prefix : n;
            cand = 0;
            while (cand < lim && p[cand] == my->values.data[cand])
                ++cand;
        }
        if (cand < my->prefix) {
            my->prefix = cand;
            my->prefix_hash = fnv1a_32(FNV1A_BASIS, p, cand);
        }
    }
    if (!encol_dict_in_use(my)) {
        TALVIK_TRACE(3, "uniq this=%u next=%u", my->uniq_this, my->uniq_next);
        etc_store(my, p, n);
        return;
    }
    my->redups += n;
    uint32_t hash = etc_hash(my, p, n);
    uint slot = hash & (my->hsize - 1);
    uint32_t index = 0xFFFFFFFFu;
    // Linear probing, which ends because at least one slot is free. Hash and length are compared
    // before the bytes, and the bytes from prefix on, as the values of the block share what lies
    // before.
    while (my->hrefs[slot].index != 0xFFFFFFFFu) {
        const HASHREF& h = my->hrefs[slot];
        if (h.hash == hash && my->widths.elem[h.index] == n &&
            memcmp(p + my->prefix, my->values.data + my->offsets.elem[h.index] + my->prefix,
                   n - my->prefix) == 0) {
            index = h.index;
            break;
        }
        slot = (slot + 1) & (my->hsize - 1);
    }
    if (index == 0xFFFFFFFFu) {
        index = my->offsets.count;
        my->hrefs[slot] = HASHREF{hash, index};
        etc_store(my, p, n);
        // Keeps a slot free for the next search: with 8 slots, 7 values give 35 / 4 = 8 and the
        // table stays, while the eighth gives 10 and doubles it at once.
        if (my->hsize < (5 * my->offsets.count) / 4)
            etc_rehash(my);
    }
    ulenvec_put(&my->refs, index);
}

static void encol_put(encol* my, const void* value, int32_t length, bool in_room)
{
    if (length < 0) {
        encol_put_null(my);
        return;
    }
    uint n = my->type == ETC ? (uint)length : slick_type_store[my->type];
    if (!in_room)
        encol_make_room(my, n, 1);
    if (my->type == ETC)
        put_ETC(my, (const byte*)value, n);
    else if (my->type == DBL)
        put_DBL(my, value);
    else
        put_fixed(my, value);
    my->nrows += 1;
}

void enslick_putval(enslick* e, uint col, const void* value, int32_t length)
{
    encol_put(&e->cols[col], value, length, false);
}

void enslick_put(enslick* e, const val_s* row)
{
    for (uint i = 0; i < e->ncols; ++i)
        encol_put(&e->cols[i], row[i].addr, row[i].leng, false);
}

void enslick_putcol(enslick* e, uint col, uint count, const void* base, const uint32_t* offsets,
                    const int32_t* lengths)
{
    encol* my = &e->cols[col];
    uint64_t bytes = 0;
    for (uint j = 0; j < count; ++j)
        if (lengths[j] >= 0)
            bytes += my->type == ETC ? (uint)lengths[j] : slick_type_store[my->type];
    if (count == 0) {
        encol_make_room(my, 0, 1);
        return;
    }
    encol_make_room(my, (uint32_t)bytes, count);
    bitvec_fit(&my->nulls, (my->nrows + count) / 8 + 1);
    for (uint j = 0; j < count; ++j) {
        const byte* p = (const byte*)base + offsets[j];
        if (lengths[j] < 0)
            encol_put_null(my);
        else
            encol_put(my, p, lengths[j], true);
    }
}

// Returns the common row count, or -j for the first column j that differs from column 0: counts of
// 5, 5 and 4 give -2.
int64_t enslick_rows(const enslick* e)
{
    if (e->ncols == 0)
        return 0;
    if (e->ncols < 2)
        return e->cols[0].nrows;
    for (uint j = 1; j < e->ncols; ++j)
        if (e->cols[j].nrows != e->cols[0].nrows)
            return -(int64_t)j;
    return e->cols[0].nrows;
}

size_t enslick_size(const enslick* e)
{
    // Two bounds, the larger one is returned: the customary one (3, then per
    // column the null bytes and values plus 11 and a byte per width for fixed
    // columns, or 17 and 6 per reference, and 11 and 4 per width without a
    // dictionary, less the prefix repeats, for ETC columns), and one that
    // takes every varint at its widest (5 bytes) and 4 bytes per ETC vector
    // entry, which holds for any row count.
    uint64_t customary = 3, widest = 5;
    for (uint i = 0; i < e->ncols; ++i) {
        const encol* my = &e->cols[i];
        uint64_t common = (my->nrows + 7ull) / 8 + my->values.leng;
        customary += common;
        widest += 2 + 5 + common;
        if (my->type != ETC) {
            customary += 11 + my->widths.count;
            widest += 11 + my->widths.count;
            continue;
        }
        uint64_t repeats = 0;
        if (my->prefix != PREFIX_INIT && my->widths.count > 0)
            repeats = (uint64_t)my->prefix * (my->widths.count - 1);
        customary += 17 + 6ull * my->refs.count - repeats;
        if (!encol_dict_in_use(my))
            customary += 11 + 4ull * my->widths.count;
        widest += 5 + 12 + 4ull * my->refs.count + 12 + 4ull * my->widths.count - repeats;
    }
    return (size_t)(customary > widest ? customary : widest);
}

size_t enslick_mem(const enslick* e)
{
    uint64_t m = 16;
    for (uint i = 0; i < e->ncols; ++i) {
        const encol* my = &e->cols[i];
        m += 156 + my->nulls.size + my->values.size +
             4ull * (my->widths.limit + my->offsets.limit + my->refs.limit);
    }
    return (size_t)m;
}

uint64_t enslick_uncompressed_size(const enslick* e)
{
    uint64_t total = 0;
    for (uint i = 0; i < e->ncols; ++i) {
        const encol* my = &e->cols[i];
        if (my->type > 10) {
            TALVIK_TRACE(1, "Invalid type %d", (int)my->type);
            fprintf(stderr, "Invalid type %d", (int)my->type);
            fflush(stderr);
            abort();
        }
        if (my->type == ETC) {
            for (uint32_t k = 0; k < my->widths.count; ++k)
                total += my->widths.elem[k];
        } else {
            uint nulls = my->nrows ? bitvec_count(&my->nulls, my->nrows) : 0;
            total += (uint64_t)(my->nrows - nulls) * slick_type_width[my->type];
        }
    }
    return total;
}

int enslick_dump(const enslick* e, FILE* stream)
{
    FILE* fp = stream ? stream : stderr;
    int rc;
    TOOL_ASSERT_TEXT(fputs("enslick {\n", fp) != EOF, "fputs(\"enslick {\\n\", fp) != EOF");
    for (uint i = 0; i < e->ncols; ++i) {
        const encol* my = &e->cols[i];
        TOOL_ASSERT_TEXT(fprintf(fp, "    col[%u] { ", i) > 0,
                         "fprintf(fp, \"    col[%u] { \", i) > 0");
        fprintf(fp, "type=%s(%02X) version=%d nrows=%u prefix=%u redups=%u\n",
                slick_type_name(my->type), my->type, my->version, my->nrows, my->prefix,
                my->redups);
        if (my->nulls.size) {
            fprintf(fp, "\tnulls size=%u%s", my->nulls.size, my->nrows + 7 <= 127 ? " :" : "\n");
            hexdumpf(fp, my->nulls.data, (int)((my->nrows + 7) / 8), "");
        }
        if (my->widths.count) {
            fputs("\twidth", fp);
            ulenvec_dump(&my->widths, fp);
        }
        if (my->offsets.count) {
            fputs("\toffset", fp);
            ulenvec_dump(&my->offsets, fp);
        }
        if (my->refs.count) {
            fputs("\trefs", fp);
            ulenvec_dump(&my->refs, fp);
        }
        if (my->values.leng) {
            fprintf(fp, "\tvalues leng=%u size=%u :\n", my->values.leng, my->values.size);
            hexdumpf(fp, my->values.data, (int)my->values.leng, "");
        }
        TOOL_ASSERT_TEXT(fprintf(fp, "    }\n") > 0, "fprintf(fp, \"    }\\n\") > 0");
    }
    rc = fputs("}\n", fp);
    TOOL_ASSERT_TEXT(rc != EOF, "fputs(\"}\\n\", fp) != EOF");
    return rc;
}

// Block writing.

// Bit stream of the fixed-size types: the low w - 1 bits of each b with w >= 2.
static byte* save_bits(const encol* my, byte* out)
{
    uint store = slick_type_store[my->type];
    uint64_t acc = 0;
    uint accbits = 0;
    for (uint32_t i = 0; i < my->widths.count; ++i) {
        uint w = my->widths.elem[i];
        if (w < 2)
            continue;
        const byte* slot = my->values.data + (size_t)i * store;
        uint64_t b = store == 8 ? get_le64(slot) : get_le32(slot);
        uint len = w - 1;
        uint64_t bits = b & (~0ull >> (64 - len));
        TALVIK_ASSERT_AT(accbits < 64, "Slick/enslick", __LINE__);
        acc |= bits << accbits;
        // The shift above has cut off the value's upper bits when the accumulator overflows, so
        // they are taken again from bits: with accbits 60 and len 10, 4 bits go out and 6 are
        // carried over.
        if (accbits + len >= 64) {
            put_le64(out, acc);
            out += 8;
            uint used = 64 - accbits;  // 1 to 63: len is at most 63
            // What is left of the value must fit the accumulator. The module states it as
            // "len - accbits < 64" with accbits counting the bits of the value already emitted,
            // which is used here (the old accbits may exceed len, and len - it would wrap).
            if (!(len - used < 64))
                TALVIK_ABORT_AT("Slick/enslick", __LINE__, "Assertion Failed: %s", "len - accbits < 64");
            acc = bits >> used;
            accbits = len - used;
        } else {
            accbits += len;
        }
    }
    while (accbits > 0) {
        *out++ = (byte)acc;
        acc >>= 8;
        accbits = accbits > 8 ? accbits - 8 : 0;
    }
    return out;
}

// Writes one column and returns the position behind it. Widths and offsets are changed on the way
// to leave out the prefix, so the column must be reset before it takes new values.
static byte* encol_save(encol* my, byte* out)
{
    uint32_t nvals = my->widths.count;
    *out++ = (byte)(my->type ^ 0xE0);
    byte* flagsp = out++;
    if (nvals == 0) {
        *flagsp = F_NULLS;
        return out;
    }
    bool dict = my->type == ETC && encol_dict_in_use(my);
    uint32_t nrefs = dict ? my->refs.count : nvals;
    byte flags = F_NONNULLS;
    if (nrefs < my->nrows)
        flags |= F_NULLS;
    if (flags & F_NULLS)
        out = bitvec_save(&my->nulls, out, my->nrows);

    if (my->type != ETC) {
        out = ulenvec_save(&my->widths, out);
        if (my->type == DBL) {
            memcpy(out, my->values.data, my->values.leng);
            out += my->values.leng;
        } else {
            out = save_bits(my, out);
        }
        *flagsp = flags;
        return out;
    }

    TALVIK_TRACE(2, "prefix %u uniq %u/%u huff %u/%u nvals=%u nrefs=%u", my->prefix,
                 my->uniq_this, my->uniq_next, my->huff_this, my->huff_next, nvals, nrefs);
    if (dict) {
        // When all values differ the references would add nothing, so they are left out and the
        // dictionary pauses for the coming blocks.
        if (nrefs == nvals) {
            my->uniq_this = 1;
            my->uniq_next *= 2;
        } else {
            flags |= F_DICT;
            out = ulenvec_save(&my->refs, out);
            if (nvals > 1) {
                // Estimates both forms to decide about later blocks; this one keeps its dictionary
                // either way. For 100 rows over 4 values of 10 bytes without a common prefix, unq
                // is 40 + 5 + 25 = 70 and dup is 1000, so the dictionary stays in use.
                uint32_t unq = my->values.leng + 5 +
                               (uint32_t)(((uint64_t)bitlen32(nvals - 1) * nrefs + 7) / 8) -
                               (nvals - 1) * my->prefix;
                uint32_t dup = my->redups - my->prefix * (nrefs - 1);
                TALVIK_TRACE(2, "unq_size:%u dup_size:%u ratio:%.2f%%", unq, dup,
                             dup ? unq * 100.0 / dup : 0.0);
                if (unq < dup) {
                    my->uniq_next = 1;
                } else {
                    my->uniq_this = 1;
                    my->uniq_next *= 2;
                }
            }
        }
    }
    if (my->huff_next < my->huff_this && my->values.leng > 15 && my->huffiness != 0)
        flags |= F_HUFF;
    uint prefix = my->prefix;
    if (prefix != 0) {
        flags |= F_PREFIX;
        out = varint_put(out, prefix);
        for (uint32_t k = 0; k < nvals; ++k) {
            my->widths.elem[k] -= prefix;
            my->offsets.elem[k] += prefix;
        }
    }
    out = ulenvec_save(&my->widths, out);

    // The plain value bytes: the prefix once, then each value's rest.
    uint32_t count = my->values.leng;
    const byte* plain = my->values.data;
    byte* buf_ = nullptr;
    if (prefix != 0) {
        count = prefix + ulenvec_sum(&my->widths);
        // enhuff reads plain while writing to out, so the gathered bytes need a place of their
        // own; values.leng bytes are enough, as gathering drops nvals - 1 prefixes. Without
        // compression they are gathered directly in out.
        if (flags & F_HUFF) {
            buf_ = (byte*)malloc(my->values.leng ? my->values.leng : 1);
            TOOL_ASSERT(buf_);
        }
        byte* dst = buf_ ? buf_ : out;
        memcpy(dst, my->values.data, prefix);
        byte* q = dst + prefix;
        for (uint32_t k = 0; k < nvals; ++k) {
            memmove(q, my->values.data + my->offsets.elem[k], my->widths.elem[k]);
            q += my->widths.elem[k];
        }
        plain = dst;
    }
    if (flags & F_HUFF) {
        byte* end = enhuff(out, plain, count, my->huffiness);
        // The compressed form is kept only if it is strictly shorter; otherwise the plain bytes
        // overwrite it and compression pauses.
        if (end < out + count) {
            my->huff_next = 1;
            out = end;
        } else {
            flags &= (byte)~F_HUFF;
            my->huff_this = 1;
            my->huff_next *= 2;
            memcpy(out, plain, count);
            out += count;
        }
    } else if (plain != out) {
        memcpy(out, plain, count);
        out += count;
    } else {
        out += count;
    }
    free(buf_);
    *flagsp = flags;
    return out;
}

// Writes the row count and then each column, and returns the number of bytes. out needs room for
// enslick_size(e) bytes, asked for before this call. Differing row counts give -1 with nothing
// written; a block without rows gives one byte, and the columns and their counters stay as they
// are.
int64_t enslick_save(enslick* e, byte* out)
{
    int64_t n = enslick_rows(e);
    if (n < 0)
        return -1;
    byte* p = varint_put(out, (uint32_t)n);
    if (n == 0)
        return 1;
    TALVIK_TRACE(2, "nrows=%u", (uint)n);
    if (talvik_trace_enabled(4)) {
        char* text = nullptr;
        size_t size = 0;
        FILE* fp = open_memstream(&text, &size);
        if (fp) {
            enslick_dump(e, fp);
            // fclose must come before text and size are used, because open_memstream brings them
            // up to date on a flush or close; the buffer must then be freed here.
            fclose(fp);
            talvik_trace_write(text, (int)size, 0);
        }
        free(text);
    }
    for (uint i = 0; i < e->ncols; ++i) {
        byte* colstart = p;
        p = encol_save(&e->cols[i], p);
        encol_reset(&e->cols[i]);
        TALVIK_TRACE(2, "save col %u %s: %u", i, slick_type_name(e->cols[i].type),
                     (uint)(p - colstart));
    }
    return p - out;
}
