// Variable-length encoding of unsigned 64-bit integers: 0 and 1 as one byte,
// 2 to 127 as v * 2 + 1, larger values as 7-bit groups (most significant
// first) in the top bits of each byte, bit 0 set only in the last byte.
#pragma once

#include <cstdint>

// Writes at most 10 bytes; returns the position after them.
unsigned char* varbig_save(unsigned char* out_bytes, uint64_t in_value);
// Reads one encoding; returns the position after it.
const unsigned char* varbig_load(const unsigned char* in_bytes, uint64_t* out_value);
