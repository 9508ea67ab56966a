// Formatting tools beside the print buffer.
#pragma once

#include <cstdint>
#include <cstdio>

// Decimal text with "," between groups of three digits; returns its length.
// The destination holds 14 bytes for prettyint, 27 for prettybig.
int prettyint(char* out_dest, uint32_t in_value);
int prettybig(char* out_dest, uint64_t in_value);

// Hex and text dump, one row per 32 bytes (null stream: standard error).
void hexdumpf(FILE* in_stream, const void* in_bytes, int in_length, const char* in_label);

// The integers into the trace in rows of 16, all in one width.
void talvik_prvec(int in_level, const char* in_unused1, const char* in_unused2, int in_unused3,
                  const int32_t* in_values, unsigned int in_count);

// A counted byte string; a negative length stands for an absent value.
struct valvec {
    const void* data;
    int32_t leng;
};
// Sum of the positive lengths.
long long valvec_len(const valvec* in_values, unsigned int in_count);
// Compares two arrays element by element (see the buffer documentation).
int valvec_cmp(unsigned int in_count, const int32_t* in_flags, const valvec* in_a,
               const valvec* in_b);
