// The Hilbert curve iterator.
#include "hilbert.h"

#include <cstdlib>
#include <cstring>

#include "trace.h"

namespace {

const uint64_t OPEN_LIMIT = 0xFFFFFFFFull;

uint64_t Ones(unsigned int in_bits) { return in_bits >= 64 ? ~0ull : (1ull << in_bits) - 1; }

uint64_t RotateLeft(uint64_t in_value, unsigned int in_by, unsigned int in_width)
{
    in_by %= in_width;
    if (!in_by)
        return in_value;
    return ((in_value << in_by) | (in_value >> (in_width - in_by))) & Ones(in_width);
}

bool Within(const redidodu* my)
{
    for (uint32_t d = 0; d < my->ndims; ++d)
        if (my->point[d] > my->limit[d])
            return false;
    return true;
}

void ClearRemap(redidodu* my)
{
    free(my->remap);
    my->remap = nullptr;
    my->remapsize = 0;
    for (uint64_t& m : my->remapmax)
        m = 0;
}

// The block step. Returns 1 when the cell passes, 0 when it is skipped, -1
// when the walk ends and REDIDODU_NOMEM; *out_count takes a new block's count.
int Process_Current_Point(redidodu* my, bool in_replaced, int* out_count)
{
    uint32_t open = my->opendim;
    if (my->opendims == 1 && my->point[open] >= my->stop) {
        *out_count = (int)(my->high[open] + 1);
        my->offset += my->high[open] + 1;
        my->high[open] = 0;
        TALVIK_TRACE(2, "RESET at point[%u]:%u >= %u", open, (unsigned)my->point[open], my->stop);
        my->flip = my->ndims;
        for (uint32_t d = 0; d < my->ndims; ++d)
            if (my->point[d] >= my->limit[d]) {
                my->flip = d;
                break;
            }
        if (my->flip < my->ndims)
            my->flipbase = (int32_t)my->flipval;
        my->index = 1;
        for (uint64_t& p : my->point)
            p = 0;
        ClearRemap(my);
        in_replaced = false;
    }
    if (my->flip < my->ndims) {
        long long mirrored = (long long)my->flipbase - (long long)my->point[my->flip];
        my->point[my->flip] = (uint64_t)(mirrored < 0 ? -mirrored : mirrored);
        if (my->opendims == 1)
            my->flipval = (uint32_t)my->point[my->flip];
    }
    if (my->flip == my->ndims) {
        for (uint32_t d = 0; d < my->ndims; ++d)
            if (my->point[d] > my->high[d])
                my->high[d] = (uint32_t)my->point[d];
    } else if (my->opendims && my->point[open] > my->high[open]) {
        my->high[open] = (uint32_t)my->point[open];
    }
    if (my->remapdim == my->ndims || in_replaced)
        return 1;
    uint32_t rd = my->remapdim;
    if (!my->remap) {
        if (my->point[rd] <= my->remapmax[rd] + 1)
            return 1;
        // Raw coordinates were skipped: renumber from here on, also once every
        // extent is known. Ending the walk (-1) when no dimension is open
        // would leave cells unvisited: a 2 x 7 grid with both extents given
        // before the first call would return 4 of its 14 cells
        // (HilbertTest.SmallGridsVisitEachCellOnce, case {1, 6}).
        my->remapsize = my->stop;
        my->remap = static_cast<uint32_t*>(calloc(my->remapsize ? my->remapsize : 1, sizeof(uint32_t)));
        if (!my->remap) {
            TALVIK_TRACE(1, "calloc _remap failed");
            my->remapsize = 0;
            return REDIDODU_NOMEM;
        }
        for (uint64_t c = 0; c <= my->remapmax[rd] && c < my->remapsize; ++c)
            my->remap[c] = (uint32_t)c + 1;
        my->remapnext = (uint32_t)my->remapmax[rd] + 1;
    }
    uint64_t raw = my->point[rd];
    if (raw < my->remapsize) {
        if (!my->remap[raw]) {
            my->remap[raw] = my->remapnext + 1;
            my->remapmax[rd] = my->remapnext;
            my->remapnext += 1;
        }
        my->point[rd] = my->remap[raw] - 1;
    }
    return Within(my) ? 1 : 0;
}

}  // namespace

void hilbert_i2c(unsigned int in_ndims, unsigned int in_bits, uint64_t in_index,
                 uint64_t* out_coords)
{
    unsigned int n = in_ndims, k = in_bits;
    if (n < 2) {
        out_coords[0] = in_index;
        return;
    }
    uint64_t i = in_index;
    uint64_t word = 0;
    if (k < 2) {
        word = i ^ (i >> 1);
    } else {
        uint64_t nOnes = Ones(n);
        i ^= (i ^ (Ones(n * k) / nOnes)) >> 1;
        unsigned int rotation = 0;
        uint64_t flip = 0;
        for (int b = (int)(n * k - n); b >= 0; b -= (int)n) {
            uint64_t g = (i >> b) & nOnes;
            word = (word << n) | (RotateLeft(g, rotation, n) ^ flip);
            flip = 1ull << rotation;
            g &= (0 - g) & (nOnes >> 1);
            while (g) {
                g >>= 1;
                ++rotation;
            }
            ++rotation;
            if (rotation >= n)
                rotation -= n;
        }
        for (unsigned int b = n; b < n * k; b *= 2)
            word ^= word >> b;
    }
    for (unsigned int d = 0; d < n; ++d) {
        uint64_t c = 0;
        for (unsigned int j = 0; j < (k ? k : 1); ++j)
            c |= ((word >> (j * n + d)) & 1ull) << j;
        out_coords[d] = c & Ones(k ? k : 1);
    }
}

redidodu* redidodu_create(int in_ndims)
{
    if (in_ndims < 2 || in_ndims > 4) {
        TALVIK_TRACE(1, "redidodu_create failed with ndim = %d", in_ndims);
        return nullptr;
    }
    redidodu* my = static_cast<redidodu*>(calloc(1, sizeof(redidodu)));
    if (!my) {
        TALVIK_TRACE(1, "calloc failed for redidodu_create with size: %d", (int)sizeof(redidodu));
        return nullptr;
    }
    my->ndims = (uint32_t)in_ndims;
    redidodu_reset(my);
    return my;
}

void redidodu_reset(redidodu* my)
{
    ClearRemap(my);
    my->nbits = 0;
    my->index = 0;
    my->offset = 0;
    my->done = 0;
    my->stop = 0;
    my->opendims = my->ndims;
    my->opendim = my->ndims * (my->ndims - 1) / 2;
    for (uint32_t d = 0; d < 4; ++d) {
        my->limit[d] = d < my->ndims ? OPEN_LIMIT : 0;
        my->point[d] = 0;
        my->high[d] = 0;
    }
    my->flip = my->ndims;
    my->remapdim = my->ndims;
    my->flipbase = -1;
    my->flipval = 0;
    my->remapnext = 0;
}

void redidodu_destroy(redidodu* my)
{
    if (!my)
        return;
    free(my->remap);
    free(my);
}

int redidodu_opendim(const redidodu* my) { return my->opendims == 1 ? (int)my->opendim : -1; }

void redidodu_dump(const redidodu* my, FILE* in_stream)
{
    FILE* out = in_stream ? in_stream : stderr;
    fprintf(out, "REDIDODU{ ndims=%u nbits=%u open=%u:%u i2c=%llu stop=%u done=%u flip=%u limit=[",
            my->ndims, my->nbits, my->opendims, my->opendim, (unsigned long long)my->index,
            my->stop, my->done, my->flip);
    for (uint32_t d = 0; d < my->ndims; ++d)
        fprintf(out, d ? " %llu" : "%llu", (unsigned long long)my->limit[d]);
    fprintf(out, "] point=[");
    for (uint32_t d = 0; d < my->ndims; ++d)
        fprintf(out, d ? " %llu" : "%llu", (unsigned long long)my->point[d]);
    fprintf(out, "] }\n");
}

int redidodu_limit(redidodu* my, unsigned int in_dim, unsigned int in_last)
{
    TALVIK_TRACE(2, "< dim=%u lim=%u", in_dim, in_last);
    // A dimension the state does not have is refused like a closed one: its
    // slot takes no part in the walk, and its index would corrupt opendim.
    if (in_dim >= my->ndims || my->limit[in_dim] != OPEN_LIMIT) {
        TALVIK_TRACE(2, "LIMIT called again on dim: %u, limit: %d", in_dim, (int)in_last);
        return -1;
    }
    uint32_t v = in_last - my->offset;
    if (v < my->point[in_dim]) {
        uint32_t coordinate = (uint32_t)my->point[in_dim];
        my->index -= 1;
        my->done -= 1;
        if (my->opendims > 1) {
            if (my->high[in_dim] == coordinate)
                my->high[in_dim] -= 1;
            my->flipval = coordinate - 1;
        }
        if (my->remapmax[in_dim] == coordinate)
            my->remapmax[in_dim] = v;
        TALVIK_TRACE(2, "%u < point[%u] so recompute index=%u done=%d", v, in_dim,
                     (unsigned)my->index, (int)my->done);
    }
    my->opendims -= 1;
    my->opendim -= in_dim;
    if (my->opendims == 1) {
        // stop is 32 bits: for a v of 2^31 or more the block size stays 2^31;
        // doubling on would wrap to 0, and 0 <= v would never end the loop.
        uint32_t stop = 1;
        while (stop <= v && stop < 0x80000000u)
            stop <<= 1;
        my->stop = stop;
        my->remapdim = my->opendim;
        TALVIK_TRACE(2, "stop:%u", my->stop);
    } else if (my->opendims == 0) {
        uint64_t total = 1;
        for (uint32_t d = 0; d < my->ndims; ++d)
            total *= (d == in_dim ? (uint64_t)in_last : my->limit[d]) + 1;
        // More cells than 32 bits count: the walk ends at the most it counts,
        // where a wrapped total would end it early or at once.
        my->stop = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)total;
        TALVIK_TRACE(2, "stop:%u done:%u", my->stop, my->done);
    }
    my->limit[in_dim] = v;
    return 0;
}

int redidodu_next_point(redidodu* my, unsigned int* out_point)
{
    if (my->opendims == 0 && my->done >= my->stop)
        return -1;
    for (;;) {
        uint64_t top = Ones(my->nbits);
        for (uint32_t d = 0; d < my->ndims; ++d)
            if (my->point[d] == top) {
                my->nbits += my->ndims;
                break;
            }
        // The curve cannot grow past 64 index bits: nothing is left to visit.
        if (my->nbits * my->ndims > 64)
            return -1;
        hilbert_i2c(my->ndims, my->nbits, my->index, my->point);
        my->index += 1;
        TALVIK_TRACE(2, "i = %llu; j = %llu; \n", (unsigned long long)my->point[0],
                     (unsigned long long)my->point[1]);
        bool replaced = false;
        if (my->remap && my->remapdim < my->ndims) {
            uint64_t raw = my->point[my->remapdim];
            if (raw < my->stop && raw < my->remapsize && my->remap[raw]) {
                my->point[my->remapdim] = my->remap[raw] - 1;
                replaced = true;
            }
        }
        bool pass = Within(my);
        if (!pass && my->opendims == 1 && my->point[my->opendim] >= my->stop) {
            pass = true;
            for (uint32_t d = 0; d < my->ndims; ++d)
                if (d != my->opendim && my->point[d] > my->limit[d])
                    pass = false;
        }
        if (!pass)
            continue;
        int count = 0;
        int rc = Process_Current_Point(my, replaced, &count);
        if (rc < 0)
            return rc;
        if (rc == 0)
            continue;
        if (!my->remap)
            for (uint32_t d = 0; d < my->ndims; ++d)
                if (my->point[d] > my->remapmax[d])
                    my->remapmax[d] = my->point[d];
        my->done += 1;
        for (uint32_t d = 0; d < my->ndims; ++d)
            out_point[d] = (unsigned int)my->point[d];
        uint32_t shifted = my->opendims ? my->opendim : my->remapdim;
        if (shifted < my->ndims)
            out_point[shifted] += my->offset;
        TALVIK_TRACE(2, "done:%u opendims:%u opendim:%u flipdim:%u", my->done, my->opendims,
                     my->opendim, my->flip);
        TALVIK_TRACE(2, "-> %d", count);
        return count;
    }
}
