// Compact Hilbert curve iterator over grids of 2 to 4 dimensions whose
// extents may be announced during the walk, and the index-to-coordinates
// conversion of the n-dimensional Hilbert curve.
#pragma once

#include <cstdint>
#include <cstdio>

struct redidodu {
    uint32_t ndims;
    uint32_t nbits;
    uint32_t opendims;
    uint32_t opendim;
    uint32_t done;
    uint32_t stop;
    uint32_t flip;
    uint64_t index;
    uint64_t limit[4];
    uint64_t point[4];
    uint32_t offset;
    int32_t flipbase;
    uint32_t flipval;
    uint32_t high[4];
    uint64_t remapmax[4];
    // Dense number + 1 per raw coordinate; 0 = none yet. The dense number
    // itself with 0 for none would not do: raw coordinate 0, whose dense
    // number is 0, would read as unnumbered and be numbered a second time.
    uint32_t* remap;
    uint32_t remapnext;
    uint32_t remapdim;
    uint32_t remapsize;  // entries of remap (the stop of the moment it was made)
};

// Result of redidodu_next_point when the renumbering table cannot be had.
const int REDIDODU_NOMEM = -2147483647 - 1;

redidodu* redidodu_create(int in_ndims);
void redidodu_reset(redidodu* my);
void redidodu_destroy(redidodu* my);
int redidodu_opendim(const redidodu* my);
void redidodu_dump(const redidodu* my, FILE* in_stream);
// Closes a dimension at its last valid coordinate; -1 when closed already.
int redidodu_limit(redidodu* my, unsigned int in_dim, unsigned int in_last);
// 0 for a cell, a positive count when the cell starts a new block along the
// open dimension, -1 when the walk is complete, REDIDODU_NOMEM.
int redidodu_next_point(redidodu* my, unsigned int* out_point);

void hilbert_i2c(unsigned int in_ndims, unsigned int in_bits, uint64_t in_index,
                 uint64_t* out_coords);
