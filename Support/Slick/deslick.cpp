// The slick block reader: loads one block in a single forward pass and hands
// out its cells. Blocks come back from swap files, so every field is checked
// against the block's end and every stated count against the row count before
// anything is allocated; a bad block fails the load, never the process.
#include <cerrno>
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

// Largest value buffer one column may need; larger stated sizes are refused.
const uint64_t MAX_COLUMN_BYTES = 1ull << 28;

}  // namespace

// One column as loaded. For the numeric types values holds fixed-size slots addressed by row
// number; for ETC it holds packed byte values, refs maps a row to a stored value, and offsets
// holds count + 1 positions, the extra one marking the end of the last value. The buffers belong
// to the column and are kept from one load to the next.
struct decol {
    uint type;
    int version;
    byte flags;
    // Meaningful when both low flag bits are set; for an all-NULL column the bitmap is not filled
    // and flags alone decide.
    bitvec nulls;
    mem values;
    uint32_t maxwid;
    // Length of the bytes common to the stored values, held once at the start of values; it
    // becomes 0 when decol_map has given each value its own copy.
    uint32_t prefix;
    ulenvec refs;
    ulenvec offsets;
    uint32_t uncompressed;
};

// Holds the decoded columns and two running byte totals. packed and unpacked keep growing across
// loads, since clearing the reader resets rows and columns but not these.
struct deslick {
    uint32_t ncols;
    uint32_t nrows;
    decol* cols;
    uint64_t packed;
    uint64_t unpacked;
    // Scratch areas kept in the reader and reused by every column of every
    // load, where a scratch area per column from the stack or the heap would
    // do the same work: once the first block has sized them a load allocates
    // nothing for its vectors, and a load that fails half way leaves nothing
    // to release. Not counted by deslick_mem, as a per-column area is not.
    ulenvec wids;  // the width vector of the column being loaded
    ulenvec tmp;   // the references of the non-NULL rows
};

// Forgets the contents but keeps the buffers for the next load. maxwid is reset for ETC alone,
// because for the other types it is the fixed width set in deslick_create, which no load sets
// again.
static void decol_clear(decol* c)
{
    if (c->nulls.size)
        memset(c->nulls.data, 0, c->nulls.size);
    c->values.leng = 0;
    c->flags = 0;
    c->prefix = 0;
    c->uncompressed = 0;
    if (c->type == ETC) {
        c->maxwid = 0;
        c->refs.count = 0;
        c->offsets.count = 0;
    }
}

// Builds a reader for the given column types; a negative version means slick_version. A version
// above that or a type above 10 gives nullptr with errno EINVAL, and more than 999999 columns
// abort.
deslick* deslick_create(uint ncols, const uint* types, int version)
{
    if (ncols > 999999)
        TALVIK_ABORT_AT("Slick/deslick", 56, "Too many columns: %u", ncols);
    if (version > slick_version) {
        TALVIK_TRACE(1, "version: %d > %d", version, slick_version);
        errno = EINVAL;
        return nullptr;
    }
    for (uint i = 0; i < ncols; ++i)
        if (types[i] > 10) {
            TALVIK_TRACE(1, "COLTYPE[%u]: %d", i, (int)types[i]);
            errno = EINVAL;
            return nullptr;
        }
    deslick* ds = (deslick*)calloc(1, sizeof(deslick));
    if (!ds)
        return nullptr;
    ds->cols = (decol*)calloc(ncols ? ncols : 1, sizeof(decol));
    if (!ds->cols) {
        free(ds);
        errno = ENOMEM;
        return nullptr;
    }
    ds->ncols = ncols;
    for (uint i = 0; i < ncols; ++i) {
        decol* c = &ds->cols[i];
        c->type = types[i];
        c->version = version < 0 ? slick_version : version;
        c->maxwid = slick_type_width[c->type];
    }
    return ds;
}

void deslick_destroy(deslick* ds)
{
    if (!ds)
        return;
    for (uint i = 0; i < ds->ncols; ++i) {
        decol* c = &ds->cols[i];
        free(c->nulls.data);
        free(c->values.data);
        free(c->refs.elem);
        free(c->offsets.elem);
    }
    free(ds->wids.elem);
    free(ds->tmp.elem);
    free(ds->cols);
    free(ds);
}

deslick* deslick_clear(deslick* ds)
{
    for (uint i = 0; i < ds->ncols; ++i)
        decol_clear(&ds->cols[i]);
    ds->nrows = 0;
    return ds;
}

// Values of the integer and FLT kinds from the bit stream behind the widths.
static const byte* load_numbers(decol* c, const ulenvec* wids, uint32_t n, const byte* in,
                                const byte* end)
{
    uint store = slick_type_store[c->type];
    uint maxw = 8 * store;
    // Adds up the bits before any are read: a width w of 2 or more takes w - 1 bits, while widths
    // 0 and 1 take none, being the values 0 and 1 themselves. This one comparison with the block's
    // end covers the bit loop below, which does no checks of its own.
    uint64_t total = 0;
    for (uint32_t k = 0; k < wids->count; ++k) {
        uint w = wids->elem[k];
        if (w > maxw)
            return nullptr;
        if (w >= 2)
            total += w - 1;
    }
    if ((total + 7) / 8 > (uint64_t)(end - in))
        return nullptr;
    if ((uint64_t)n * store > MAX_COLUMN_BYTES || !mem_fit_try(&c->values, (uint64_t)n * store))
        return nullptr;
    c->values.leng = n * store;
    bool hasnulls = (c->flags & 3) == 3;
    bool is_signed = c->type == I08 || c->type == I16 || c->type == I32 || c->type == I64;
    uint64_t acc = 0;
    uint bits = 0;
    uint32_t k = 0;
    for (uint32_t r = 0; r < n; ++r) {
        if (hasnulls && bitvec_get(&c->nulls, r))
            continue;
        uint w = wids->elem[k++];
        uint64_t b = w;
        if (w >= 2) {
            uint len = w - 1;
            uint64_t low = 0;
            uint got = 0;
            // Bits come lowest first and a value may start inside a byte, so acc and bits carry
            // what the previous value left over into this one.
            while (got < len) {
                if (bits == 0) {
                    acc = *in++;
                    bits = 8;
                }
                uint take = len - got < bits ? len - got : bits;
                low |= (acc & ((1ull << take) - 1)) << got;
                acc >>= take;
                bits -= take;
                got += take;
            }
            // The top bit is implied by the width: width 4 with the stored bits 101 gives 8 + 5 =
            // 13.
            b = (1ull << len) | low;
        }
        uint64_t v = b;
        // Undoes the encoder's zigzag of the negated value: b = 1 gives 0 - (-1) = 1, and b = 2
        // gives 0 - 1 = -1.
        if (is_signed)
            v = 0u - ((b >> 1) ^ (0u - (b & 1)));
        // Slots are addressed by row and not by k, so a later lookup needs no count of the NULLs
        // before it; a NULL row leaves its slot unwritten.
        byte* slot = c->values.data + (size_t)r * store;
        if (store == 8) {
            put_le64(slot, v);
            if (c->type == I64 || c->type == U64)
                TALVIK_TRACE(4, "num:%016llX  val[%u]:%016llX", (unsigned long long)b, r,
                             (unsigned long long)v);
        } else {
            put_le32(slot, (uint32_t)v);
        }
        c->uncompressed += slick_type_width[c->type];
    }
    return in;
}

// Restores doubles stored as 0 to 8 bytes, highest byte first. Width 8 is the raw bit pattern,
// width 0 is +0.0, and the widths between hold the leading bytes of five times the value. All
// widths are summed and compared with the remaining input first, because the loop then reads
// without checks.
static const byte* load_doubles(decol* c, const ulenvec* wids, uint32_t n, const byte* in,
                                const byte* end)
{
    uint64_t total = 0;
    for (uint32_t k = 0; k < wids->count; ++k) {
        if (wids->elem[k] > 8)
            return nullptr;
        total += wids->elem[k];
    }
    if (total > (uint64_t)(end - in))
        return nullptr;
    if ((uint64_t)n * 8 > MAX_COLUMN_BYTES || !mem_fit_try(&c->values, (uint64_t)n * 8))
        return nullptr;
    c->values.leng = n * 8;
    bool hasnulls = (c->flags & 3) == 3;
    uint32_t k = 0;
    for (uint32_t r = 0; r < n; ++r) {
        if (hasnulls && bitvec_get(&c->nulls, r))
            continue;
        uint e = wids->elem[k++];
        uint64_t bits = 0;
        if (e == 8) {
            for (uint i = 0; i < 8; ++i)
                bits = bits << 8 | in[i];
            if (talvik_trace_enabled(4)) {
                double x;
                memcpy(&x, &bits, 8);
                TALVIK_TRACE(4, "double: %016llX = %g", (unsigned long long)bits, x);
            }
        } else if (e > 0) {
            uint64_t g = 0;
            for (uint i = 0; i < e; ++i)
                g = g << 8 | in[i];
            // The low nibble of the last stored byte picks the rehexit word whose low bits replace
            // the dropped ones. With e = 3, drop is 40: the three bytes move up by 40 bits and the
            // table fills the lower 40. e is 1 to 7 here, so both shifts stay below 64.
            uint d = in[e - 1] & 15;
            uint drop = 8 * (8 - e);
            g = g << drop | (rehexit[d] & (~0ull >> (64 - drop)));
            double gd, x;
            memcpy(&gd, &g, 8);
            // put_DBL keeps the times-five form only where this same division gives back the exact
            // value, so the two must stay in step.
            x = gd / 5.0;
            memcpy(&bits, &x, 8);
            TALVIK_TRACE(4, "After rehexit: %016llX = %g /5 = %016llX = %g", (unsigned long long)g,
                         gd, (unsigned long long)bits, x);
        }
        in += e;
        put_le64(c->values.data + (size_t)r * 8, bits);
        c->uncompressed += 8;
    }
    return in;
}

// Loads the byte values of an ETC column: checks references and sizes, builds offsets, then copies
// or decompresses the bytes. decol_load must already have filled ds->wids and, if F_DICT is set,
// refs for n rows.
static const byte* load_etc(deslick* ds, decol* c, uint32_t n, const byte* in,
                            const byte* end)
{
    const ulenvec* wids = &ds->wids;
    bool dict = (c->flags & F_DICT) != 0;
    // Every reference names a stored value.
    if (dict)
        for (uint32_t r = 0; r < n; ++r)
            if (c->refs.elem[r] != 0xFFFFFFFFu && c->refs.elem[r] >= wids->count)
                return nullptr;
    uint64_t sum = 0;
    uint32_t maxw = 0;
    for (uint32_t k = 0; k < wids->count; ++k) {
        sum += wids->elem[k];
        if (wids->elem[k] > maxw)
            maxw = wids->elem[k];
    }
    uint64_t B = c->prefix + sum;
    // The values with a copy of the prefix each (decol_map) must fit too.
    uint64_t expanded = B + (uint64_t)c->prefix * (wids->count - 1);
    if (expanded > MAX_COLUMN_BYTES)
        return nullptr;
    if (!(c->flags & F_HUFF) && B > (uint64_t)(end - in))
        return nullptr;
    if (!ulenvec_fit_try(&c->offsets, (uint64_t)wids->count + 1))
        return nullptr;
    // Counts each row at its full width, prefix included: a value of 10 bytes that three rows
    // refer to adds 30, although it is stored once.
    for (uint32_t r = 0, j = 0; r < n; ++r) {
        uint32_t idx;
        if (dict) {
            idx = c->refs.elem[r];
            if (idx == 0xFFFFFFFFu)
                continue;
        } else {
            idx = j++;
        }
        c->uncompressed += c->prefix + wids->elem[idx];
    }
    TALVIK_TRACE(2, "nrows=%u wids.count=%u", n, wids->count);
    c->offsets.count = wids->count;
    // The first value starts behind the prefix: prefix 2 and widths 3 and 1 give 2, 5, 6, so value
    // k ends where entry k + 1 begins.
    c->offsets.elem[0] = c->prefix;
    for (uint32_t k = 0; k < wids->count; ++k)
        c->offsets.elem[k + 1] = c->offsets.elem[k] + wids->elem[k];
    c->maxwid = maxw + c->prefix;
    if (talvik_trace_enabled(3)) {
        TALVIK_TRACE(3, "offs[%u]", c->offsets.count);
        talvik_tdump(3, __func__, __FILE__, __LINE__, c->offsets.elem,
                     (int)((c->offsets.count + 1) * sizeof(uint32_t)), "offs");
        TALVIK_TRACE(3, "values size:%u fit bytes=%u", c->values.size, (uint)B);
    }
    if (!mem_fit_try(&c->values, B))
        return nullptr;
    if (c->flags & F_HUFF) {
        if (B == 0)
            return nullptr;
        return dehuff_n(c->values.data, in, end, (uint)B);
    }
    if (B)
        memcpy(c->values.data, in, (size_t)B);
    return in + B;
}

// Reads one column in the order encol_save writes it: type byte, flags, NULL bitmap, then for ETC
// the references and the prefix, then the widths and the values. Returns the position behind the
// column, or nullptr at the first field that does not fit; the column may then be half filled, and
// deslick_load clears it.
static const byte* decol_load(deslick* ds, decol* c, const byte* in, const byte* end)
{
    uint32_t n = ds->nrows;
    if (end - in < 2 || in[0] != (byte)(c->type ^ 0xE0))
        return nullptr;
    c->flags = in[1];
    in += 2;
    // Flag bits 5 to 7 and the ETC-only flags on another type are never
    // written; a block holding them is not one of ours.
    if (c->flags == 0 || (c->flags & 0xE0))
        return nullptr;
    if (c->flags == F_NULLS)
        return in;
    if (c->type != ETC && (c->flags & (F_DICT | F_PREFIX | F_HUFF)))
        return nullptr;
    bool hasnulls = (c->flags & 3) == 3;
    // Taken before F_DICT may be switched on below: a dictionary in the block allows fewer widths
    // than non-NULL rows, while the one made up here still needs exactly one width for each.
    bool blockdict = (c->flags & F_DICT) != 0;
    uint32_t nonnull = n;
    if (hasnulls) {
        in = bitvec_load_n(&c->nulls, in, end, n);
        if (!in)
            return nullptr;
        nonnull = n - bitvec_count(&c->nulls, n);
    }
    if (c->type == ETC) {
        if (c->flags & F_DICT) {
            // The block lists references for the non-NULL rows alone, and they are spread over all
            // rows here: a NULL in row 1 of 3 and tmp 4, 7 give refs 4, 0xFFFFFFFF, 7.
            if (hasnulls) {
                in = ulenvec_load_n(&ds->tmp, in, end, nonnull);
                if (!in || ds->tmp.count != nonnull || !ulenvec_fit_try(&c->refs, n))
                    return nullptr;
                for (uint32_t r = 0, j = 0; r < n; ++r)
                    c->refs.elem[r] = bitvec_get(&c->nulls, r) ? 0xFFFFFFFFu : ds->tmp.elem[j++];
                c->refs.count = n;
            } else {
                in = ulenvec_load_n(&c->refs, in, end, n);
                if (!in || c->refs.count != n)
                    return nullptr;
            }
        } else if (hasnulls) {
            // Without a dictionary the widths skip NULL rows, so a row number no longer finds its
            // value. refs is built to map it, and setting F_DICT makes load_etc and decol_index
            // use it.
            if (!ulenvec_fit_try(&c->refs, n))
                return nullptr;
            for (uint32_t r = 0, j = 0; r < n; ++r)
                c->refs.elem[r] = bitvec_get(&c->nulls, r) ? 0xFFFFFFFFu : j++;
            c->refs.count = n;
            c->flags |= F_DICT;
        }
        c->prefix = 0;
        if (c->flags & F_PREFIX) {
            in = varint_get_n(in, end, &c->prefix);
            if (!in || c->prefix == 0)
                return nullptr;
        }
    }
    in = ulenvec_load_n(&ds->wids, in, end, nonnull);
    if (!in || (!blockdict && ds->wids.count != nonnull))
        return nullptr;
    if (talvik_trace_enabled(3)) {
        TALVIK_TRACE(3, "wids[%u]", ds->wids.count);
        talvik_tdump(3, __func__, __FILE__, __LINE__, ds->wids.elem,
                     (int)(ds->wids.count * sizeof(uint32_t)), "wids");
    }
    const byte* out;
    if (c->type == ETC)
        out = load_etc(ds, c, n, in, end);
    else if (c->type == DBL)
        out = load_doubles(c, &ds->wids, n, in, end);
    else
        out = load_numbers(c, &ds->wids, n, in, end);
    if (out)
        TALVIK_TRACE(2, "inpend-inp: %d", (int)(end - out));
    return out;
}

// Replaces the reader's contents with one block and returns 0, or 1 on failure, after which the
// reader holds no rows. Pointers handed out by deslick_map point into buffers that this call
// reuses, so they must not be used afterwards.
int deslick_load(deslick* ds, const void* data, size_t len)
{
    const byte* in = (const byte*)data;
    if (!in || len < 2ull * ds->ncols + 1) {
        deslick_clear(ds);
        return 1;
    }
    const byte* end = in + len;
    ds->packed += len;
    uint32_t nrows;
    const byte* p = varint_get_n(in, end, &nrows);
    deslick_clear(ds);
    if (!p)
        return 1;
    ds->nrows = nrows;
    if (nrows != 0) {
        for (uint i = 0; i < ds->ncols && p; ++i) {
            const byte* colstart = p;
            p = decol_load(ds, &ds->cols[i], p, end);
            if (p)
                TALVIK_TRACE(2, "load col %u %s: %u", i, slick_type_name(ds->cols[i].type),
                             (uint)(p - colstart));
        }
    }
    // p must land exactly on end, so a null p from a failed column and bytes left over behind the
    // last column both fail the load.
    if (p != end) {
        deslick_clear(ds);
        return 1;
    }
    return 0;
}

// Reads the leading row count without needing a reader. 0 stands alike for no data, an unreadable
// count and a block without rows.
uint32_t deslick_preload_row_count_from_chunk(const void* chunk, size_t len)
{
    if (!chunk || len == 0)
        return 0;
    uint32_t n;
    const byte* in = (const byte*)chunk;
    return varint_get_n(in, in + len, &n) ? n : 0;
}

uint32_t deslick_rows(const deslick* ds)
{
    return ds->nrows;
}

// Largest value length in the loaded column, prefix included, or 0 when all rows are NULL; it
// tells how much room deslick_get needs for a cell.
uint32_t deslick_width(const deslick* ds, uint col)
{
    const deslick* my = ds;
    TALVIK_ASSERT_AT(col < my->ncols, "Slick/deslick", 153);
    const decol* c = &ds->cols[col];
    return c->flags == F_NULLS ? 0 : c->maxwid;
}

static bool decol_is_null(const decol* c, uint32_t row)
{
    return c->flags == F_NULLS || ((c->flags & 3) == 3 && bitvec_get(&c->nulls, row));
}

static uint32_t decol_index(const decol* c, uint32_t row)
{
    return (c->flags & F_DICT) ? c->refs.elem[row] : row;
}

// Copies one row into buffers the caller supplies: each addr must have room for deslick_width
// bytes, and leng receives the length, or -1 for NULL. It works both before and after deslick_map,
// because the expansion leaves prefix at 0 and offsets that span whole values.
void deslick_get(deslick* ds, uint32_t row, val_s* items)
{
    deslick* my = ds;
    TALVIK_ASSERT_AT(row < my->nrows, "Slick/deslick", 161);
    for (uint i = 0; i < ds->ncols; ++i) {
        decol* c = &ds->cols[i];
        val_s& it = items[i];
        if (decol_is_null(c, row)) {
            it.leng = -1;
            continue;
        }
        byte* dst = (byte*)const_cast<void*>(it.addr);
        if (c->type == ETC) {
            uint32_t k = decol_index(c, row);
            uint32_t from = c->offsets.elem[k], to = c->offsets.elem[k + 1];
            memcpy(dst, c->values.data, c->prefix);
            memcpy(dst + c->prefix, c->values.data + from, to - from);
            it.leng = (int32_t)(c->prefix + (to - from));
        } else {
            uint w = slick_type_width[c->type];
            memcpy(dst, c->values.data + (size_t)row * slick_type_store[c->type], w);
            it.leng = (int32_t)w;
        }
        ds->unpacked += (uint64_t)it.leng + 1;
    }
}

// Gives every stored value its own copy of the prefix, once, so that each
// cell can be handed out in place.
static void decol_expand_prefix(decol* c)
{
    uint32_t nvals = c->offsets.count;
    uint32_t P = c->prefix;
    uint32_t last = c->offsets.elem[nvals];
    TALVIK_TRACE(2, "prefix:%u values .size:%u .leng:%u   offset.elem[%u]=%u", P, c->values.size,
                 c->values.leng, nvals, last);
    // One more prefix is needed for each value after the first. With prefix ab and the values
    // abcde and abf, the 6 bytes abcdef with offsets 2, 5, 6 become the 8 bytes abcdeabf with
    // offsets 0, 5, 8.
    uint64_t T = last + (uint64_t)P * (nvals - 1);
    // The load bounded the stored bytes; the expanded form may still be too
    // large for memory, which is then a broken invariant of the caller.
    TALVIK_ASSERT(T <= 0xFFFFFFFFu);
    mem_fit(&c->values, (uint32_t)T - c->values.leng);
    TALVIK_TRACE(2, "values.size:%u", c->values.size);
    uint32_t dstend = (uint32_t)T;
    uint32_t oldend = last;
    // Works from the last value down, since the values move towards higher bytes: a new start is
    // not below the old one, so values still waiting stay whole. Within a step the value's rest
    // moves before the prefix is copied, because the prefix may land on its old bytes; for k = 1
    // it starts exactly at src.
    for (uint32_t k = nvals - 1; k >= 1; --k) {
        uint32_t src = c->offsets.elem[k];
        uint32_t w = oldend - src;
        uint32_t dst = dstend - w;
        TALVIK_TRACE(2, "move [%u] src %u dst %u len=%u", k, src, dst - P, w);
        memmove(c->values.data + dst, c->values.data + src, w);
        talvik_memcpy(c->values.data + dst - P, c->values.size - (dst - P), c->values.data, P);
        c->offsets.elem[k] = dst - P;
        oldend = src;
        dstend = dst - P;
    }
    TALVIK_TRACE(2, "at end: src:%u dst:%u", nvals > 1 ? P : 0, nvals > 1 ? c->offsets.elem[1] : 0);
    c->offsets.elem[0] = 0;
    c->offsets.elem[nvals] = (uint32_t)T;
    c->prefix = 0;
}

// Points items at the cells inside values instead of copying them. items must have n entries, and
// n must not exceed the loaded rows. The first call may expand the prefix; later ones find it 0
// and skip that step.
void decol_map(decol* c, val_s* items, uint32_t n)
{
    if (c->type == ETC && c->prefix > 0 && c->offsets.count > 0)
        decol_expand_prefix(c);
    for (uint32_t r = 0; r < n; ++r) {
        val_s& it = items[r];
        if (decol_is_null(c, r)) {
            it.addr = nullptr;
            it.leng = -1;
        } else if (c->type == ETC) {
            uint32_t k = decol_index(c, r);
            it.addr = c->values.data + c->offsets.elem[k];
            it.leng = (int32_t)(c->offsets.elem[k + 1] - c->offsets.elem[k]);
        } else {
            it.addr = c->values.data + (size_t)r * slick_type_store[c->type] +
                      slick_type_offset[c->type];
            it.leng = (int32_t)slick_type_width[c->type];
        }
    }
}

// Maps all cells, one column after another: row r of column i is items[i * nrows + r]. Each call
// adds the cells to unpacked again.
void deslick_map(deslick* ds, val_s* items)
{
    size_t n = ds->nrows;
    for (uint i = 0; i < ds->ncols; ++i) {
        TALVIK_TRACE(2, "map col %u", i);
        decol_map(&ds->cols[i], items + i * n, ds->nrows);
    }
    for (size_t k = 0; k < n * ds->ncols; ++k)
        ds->unpacked += items[k].leng < 0 ? 0 : (uint64_t)items[k].leng + 1;
}

void deslick_stats(const deslick* ds, uint64_t* out)
{
    out[0] = ds->packed;
    out[1] = ds->unpacked;
}

uint64_t deslick_uncompressed_size(const deslick* ds)
{
    uint64_t total = 0;
    for (uint i = 0; i < ds->ncols; ++i)
        total += ds->cols[i].uncompressed;
    return total;
}

// Adds up buffer capacities and not contents, so the figure does not drop when the reader is
// cleared.
size_t deslick_mem(const deslick* ds)
{
    uint64_t m = 36;
    for (uint i = 0; i < ds->ncols; ++i) {
        const decol* c = &ds->cols[i];
        m += 108 + c->nulls.size + c->values.size;
        if (c->type == ETC)
            m += 4ull * (c->refs.limit + c->offsets.limit);
    }
    return (size_t)m;
}

int deslick_dump(const deslick* ds, FILE* stream)
{
    FILE* fp = stream ? stream : stderr;
    int rc = fprintf(fp, "deslick ncols=%u nrows=%u packed=%llu unpacked=%llu {\n", ds->ncols,
                     ds->nrows, (unsigned long long)ds->packed, (unsigned long long)ds->unpacked);
    for (uint i = 0; i < ds->ncols; ++i) {
        const decol* c = &ds->cols[i];
        byte f = c->flags;
        fprintf(fp, "    col[%u] {\n", i);
        fprintf(fp, "\ttype=%s(%02X) version=%d maxwid=%u prefix=%u", slick_type_name(c->type),
                c->type, c->version, f == F_NULLS ? 0 : c->maxwid, c->prefix);
        fprintf(fp, " flags=%02X %s%s%s%s%s%s%s\n", f, f ? "[" : "", (f & F_NULLS) ? " NULLS" : "",
                (f & F_NONNULLS) ? " NON-NULLS" : "", (f & F_DICT) ? " DICT" : "",
                (f & F_PREFIX) ? " PREFIX" : "", (f & F_HUFF) ? " HUFF" : "", f ? " ]" : "");
        if (c->nulls.size && (f & 3) == 3) {
            fprintf(fp, "\tnulls size=%u : ", c->nulls.size);
            hexdumpf(fp, c->nulls.data, (int)((ds->nrows + 7) / 8), "");
        }
        if (c->type == ETC) {
            if (c->refs.count) {
                fputs("\trefs", fp);
                ulenvec_dump(&c->refs, fp);
            }
            if (c->offsets.count) {
                fputs("\toffset", fp);
                ulenvec_dump(&c->offsets, fp);
                fprintf(fp, "\toffset[%u]: %u\n", c->offsets.count,
                        c->offsets.elem[c->offsets.count]);
            }
        } else if (f & F_NONNULLS) {
            uint store = slick_type_store[c->type];
            fprintf(fp, "\tvalues size=%u leng=%u\n", c->values.size, c->values.leng);
            hexdumpf(fp, c->values.data, (int)(ds->nrows * store), "");
        }
        rc = fprintf(fp, "    }\n");
    }
    rc = fprintf(fp, "}\n");
    return rc;
}
