// Slick column compression: the shared definitions (column types, value
// references, varints, bit vectors, length vectors, byte buffers), the Huffman
// coder, the column encoder (enslick) and the block reader (deslick).
//
// Plain procedural code: no locks, refusals by a null or non-zero result,
// broken invariants stop the process. One thread per encoder or reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef unsigned char byte;
typedef unsigned int uint;

// Column types of a slick column.
enum COLTYPE { ETC = 0, I08, I16, I32, I64, DBL, U08, U16, U32, U64, FLT, COLTYPE_COUNT };

extern const char* const slick_type_names[COLTYPE_COUNT];
extern const uint slick_type_width[COLTYPE_COUNT];   // natural width in bytes
extern const uint slick_type_store[COLTYPE_COUNT];   // bytes per stored value (slot)
extern const char slick_type_codes[COLTYPE_COUNT + 1];
extern const char* const slick_type_format[COLTYPE_COUNT];
extern const uint slick_type_offset[COLTYPE_COUNT];
extern const int slick_version;  // highest block format version

// Name of a type code, "??" when out of range.
const char* slick_type_name(uint in_type);

// One value: its first byte (borrowed) and its length; negative means NULL.
struct val_s {
    const void* addr;
    int32_t leng;
};

// Varints: 1 to 5 bytes per unsigned 32-bit number.
byte* varint_put(byte* out, uint32_t v);
// Reads a varint; no bounds check (the caller knows the bytes are there).
const byte* varint_get(const byte* in, uint32_t* out_v);
// Bounded form: null when the number runs past in_end or beyond 5 bytes.
const byte* varint_get_n(const byte* in, const byte* in_end, uint32_t* out_v);
// Bytes the varint of v takes.
uint varint_len(uint32_t v);

// Bit vector: bit r in byte r >> 3 at position r & 7.
struct bitvec {
    uint32_t size;  // bytes allocated
    byte* data;
};
void bitvec_fit_(bitvec* bv, uint32_t need);
uint bitvec_count(const bitvec* bv, uint32_t nbits);
byte* bitvec_save(const bitvec* bv, byte* out, uint32_t nbits);
const byte* bitvec_load(bitvec* bv, const byte* in, uint32_t nbits);
// Bounded load for untrusted blocks: null when the stored byte count exceeds
// (nbits + 7) / 8, the bytes run past in_end, a bit at or beyond nbits is set,
// or the storage cannot be had. Never stops the process.
const byte* bitvec_load_n(bitvec* bv, const byte* in, const byte* in_end, uint32_t nbits);

// Length vector of unsigned 32-bit entries.
struct ulenvec {
    uint32_t limit;  // entries allocated
    uint32_t count;  // entries used
    uint32_t* elem;
};
uint32_t ulenvec_sum(const ulenvec* v);
uint32_t ulenvec_max(const ulenvec* v);
int ulenvec_dump(const ulenvec* v, FILE* stream);
byte* ulenvec_save(const ulenvec* v, byte* out);
const byte* ulenvec_load(ulenvec* v, const byte* in);
// Bounded load for untrusted blocks: null when a field runs past in_end, the
// count is 0 or above in_maxCount, the bit width is above 32, or the storage
// cannot be had. Never stops the process.
const byte* ulenvec_load_n(ulenvec* v, const byte* in, const byte* in_end, uint32_t in_maxCount);
// Bytes ulenvec_save writes for v.
uint32_t ulenvec_save_size(const ulenvec* v);

// Byte buffer.
struct mem {
    uint32_t size;  // bytes allocated
    uint32_t leng;  // bytes used
    byte* data;
};

// Printable text of one value (free it), null when it cannot be allocated.
char* avalstr(uint type, val_s val);

// Huffman coder. Codes are at most MaxCodeLen bits.
enum { MaxCodeLen = 17 };
byte* enhuff(byte* out, const byte* in, uint inplen, uint huffiness);
// Decodes exactly outlen bytes; consumes only the bytes of the stream.
const byte* dehuff(byte* out, const byte* in, uint outlen);
// Bounded form for untrusted input: null when the stream is malformed (code
// lengths above 17, not a complete prefix code) or runs past in_end.
const byte* dehuff_n(byte* out, const byte* in, const byte* in_end, uint outlen);
struct huffpair {
    uint16_t left, right;
};
void dopair(const huffpair* nodes, uint index, byte depth, byte* lengths);
void canonic(const byte* lengths, uint32_t* codes, uint lo, uint hi);

// The published 32-bit CityHash (v1.1) and 32-bit FNV-1a.
uint32_t CityHash32(const char* s, size_t len);
enum : uint32_t { FNV1A_BASIS = 2166136261u, FNV1A_PRIME = 16777619u };
inline uint32_t fnv1a_32(uint32_t h, const byte* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * FNV1A_PRIME;
    return h;
}

// Doubles shortened by the decimal trick: entry d has every hex digit d.
extern const uint64_t rehexit[16];

// Column encoder.
struct enslick;
enum { PREFIX_INIT = 999999999 };
enslick* enslick_create(uint ncols, const uint* types, int version);
void enslick_destroy(enslick* e);
void enslick_clear(enslick* e);
void enslick_putval(enslick* e, uint col, const void* value, int32_t length);
void enslick_put(enslick* e, const val_s* row);
void enslick_putcol(enslick* e, uint col, uint count, const void* base, const uint32_t* offsets,
                    const int32_t* lengths);
void enslick_set(enslick* e, uint col, int key, int value);
size_t enslick_size(const enslick* e);
size_t enslick_mem(const enslick* e);
int64_t enslick_rows(const enslick* e);
uint64_t enslick_uncompressed_size(const enslick* e);
int enslick_dump(const enslick* e, FILE* stream);
// Writes the block into out (at least enslick_size bytes); the bytes written,
// or -1 when the columns have different row counts.
int64_t enslick_save(enslick* e, byte* out);

// Block reader.
struct deslick;
deslick* deslick_create(uint ncols, const uint* types, int version);
void deslick_destroy(deslick* ds);
deslick* deslick_clear(deslick* ds);
// 0 when the block loaded, 1 when it is refused (the reader is then cleared).
int deslick_load(deslick* ds, const void* data, size_t len);
uint32_t deslick_preload_row_count_from_chunk(const void* chunk, size_t len);
uint32_t deslick_rows(const deslick* ds);
uint32_t deslick_width(const deslick* ds, uint col);
void deslick_get(deslick* ds, uint32_t row, val_s* items);
void deslick_map(deslick* ds, val_s* items);
void deslick_stats(const deslick* ds, uint64_t* out);
uint64_t deslick_uncompressed_size(const deslick* ds);
size_t deslick_mem(const deslick* ds);
int deslick_dump(const deslick* ds, FILE* stream);

// One column of a loaded block: sets the n references of its cells (NULL:
// null address, length -1), giving every ETC value its own prefix copy first.
struct decol;
void decol_map(decol* col, val_s* items, uint32_t n);
