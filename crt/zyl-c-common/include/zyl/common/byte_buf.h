// Owned byte buffers and non-owning cursors: the currency of every runtime
// library. Failures leave the destination as it was, except the init
// operations, which zero the record.
#pragma once

#include "zyl/common/allocator.h"

struct zyl_array_list;

// The first len bytes of buffer are in use and len never exceeds capacity; with len 3 and capacity
// 8, five more bytes fit. The allocator is kept here so that growth and clean-up can use the one
// that supplied the memory.
struct zyl_byte_buf {
  size_t len;
  uint8_t* buffer;
  size_t capacity;
  struct zyl_allocator* allocator;
};

// A view of someone else's bytes: copying it copies only the pointer and the length, and the bytes
// must outlive it. There need be no NUL at ptr[len], so don't pass ptr to C string functions.
struct zyl_byte_cursor {
  size_t len;
  uint8_t* ptr;
};

typedef bool(zyl_byte_predicate_fn)(uint8_t value);

// Lookup tables and ASCII character classes.
const uint8_t* zyl_lookup_table_to_lower_get(void);
const uint8_t* zyl_lookup_table_hex_to_num_get(void);
bool zyl_isalnum(uint8_t ch);
bool zyl_isalpha(uint8_t ch);
bool zyl_isdigit(uint8_t ch);
bool zyl_isxdigit(uint8_t ch);
bool zyl_isspace(uint8_t ch);

// For wiping secrets. A plain memset just before memory is released may be dropped by the compiler
// as a store nobody reads.
void zyl_secure_zero(void* pBuf, size_t bufsize);

// Construction and life.
bool zyl_byte_buf_is_valid(const struct zyl_byte_buf* buf);
bool zyl_byte_cursor_is_valid(const struct zyl_byte_cursor* cursor);
int zyl_byte_buf_init(struct zyl_byte_buf* buf, struct zyl_allocator* allocator, size_t capacity);
// dest gets memory of its own, so each of the two buffers needs its own clean-up.
int zyl_byte_buf_init_copy(struct zyl_byte_buf* dest, struct zyl_allocator* allocator, const struct zyl_byte_buf* src);
int zyl_byte_buf_init_copy_from_cursor(struct zyl_byte_buf* dest, struct zyl_allocator* allocator,
                                       struct zyl_byte_cursor src);
// The cursor pointers end with a null pointer.
int zyl_byte_buf_init_cache_and_update_cursors(struct zyl_byte_buf* dest, struct zyl_allocator* allocator, ...);
void zyl_byte_buf_clean_up(struct zyl_byte_buf* buf);
// Wipes the contents before the memory goes back to the allocator; use it for keys and other
// secrets, which would otherwise stay readable in freed memory.
void zyl_byte_buf_clean_up_secure(struct zyl_byte_buf* buf);
void zyl_byte_buf_secure_zero(struct zyl_byte_buf* buf);
// Keeps the storage for reuse, unlike clean-up. With zero_contents false the old bytes remain in
// memory although len no longer covers them.
void zyl_byte_buf_reset(struct zyl_byte_buf* buf, bool zero_contents);
// Takes no allocator, so the record refers to the caller's string and does not own it. The NUL is
// not counted: "abc" gives a len of 3.
struct zyl_byte_buf zyl_byte_buf_from_c_str(const char* c_str);
struct zyl_byte_buf zyl_byte_buf_from_array(const void* bytes, size_t len);
// Starts with len 0 and the whole array as free space, whereas zyl_byte_buf_from_array treats its
// bytes as contents already present.
struct zyl_byte_buf zyl_byte_buf_from_empty_array(void* bytes, size_t capacity);
// Covers the len bytes in use, not the capacity. The cursor goes stale once the buffer is
// reallocated or cleaned up.
struct zyl_byte_cursor zyl_byte_cursor_from_buf(const struct zyl_byte_buf* buf);
struct zyl_byte_cursor zyl_byte_cursor_from_c_str(const char* c_str);
struct zyl_byte_cursor zyl_byte_cursor_from_array(const void* bytes, size_t len);

// Appending.
int zyl_byte_buf_append(struct zyl_byte_buf* to, const struct zyl_byte_cursor* from);
// Each source byte is used as an index into lookup_table, which therefore needs 256 entries. With
// the lower-case table, "Ab" is appended as "ab".
int zyl_byte_buf_append_with_lookup(struct zyl_byte_buf* to, const struct zyl_byte_cursor* from,
                                    const uint8_t* lookup_table);
// Growth can move the contents to a new block, so pointers and cursors taken from the buffer
// earlier must be taken again afterwards.
int zyl_byte_buf_append_dynamic(struct zyl_byte_buf* to, const struct zyl_byte_cursor* from);
// Growing leaves a copy of the contents in the old block; this form wipes that block before it is
// released.
int zyl_byte_buf_append_dynamic_secure(struct zyl_byte_buf* to, const struct zyl_byte_cursor* from);
int zyl_byte_buf_append_byte_dynamic(struct zyl_byte_buf* buffer, uint8_t value);
int zyl_byte_buf_append_byte_dynamic_secure(struct zyl_byte_buf* buffer, uint8_t value);
// After the copy, the cursor is pointed at the new bytes inside to, so the original source may go
// away. A later reallocation of to makes that cursor stale.
int zyl_byte_buf_append_and_update(struct zyl_byte_buf* to, struct zyl_byte_cursor* from_and_update);
int zyl_byte_buf_append_null_terminator(struct zyl_byte_buf* buf);
// count pointers to struct zyl_byte_buf follow.
int zyl_byte_buf_cat(struct zyl_byte_buf* dest, size_t number_of_args, ...);
// requested_capacity is the total wanted, not the extra room: with len 6, asking for 10 leaves
// space for 4 more bytes.
int zyl_byte_buf_reserve(struct zyl_byte_buf* buffer, size_t requested_capacity);
// Counts from len: with len 6, asking for 10 more needs a total capacity of 16. The sum can exceed
// size_t, one reason to check the result.
int zyl_byte_buf_reserve_relative(struct zyl_byte_buf* buffer, size_t additional_length);

// Writing within the capacity; false and nothing written when it does not fit.
bool zyl_byte_buf_write(struct zyl_byte_buf* buf, const uint8_t* src, size_t len);
bool zyl_byte_buf_write_from_whole_buffer(struct zyl_byte_buf* buf, struct zyl_byte_buf src);
bool zyl_byte_buf_write_from_whole_cursor(struct zyl_byte_buf* buf, struct zyl_byte_cursor src);
// Unlike its neighbours it accepts a partial write. With 5 bytes free and an 8-byte cursor, 5 are
// copied and returned as a cursor, and advancing_cursor keeps the last 3.
struct zyl_byte_cursor zyl_byte_buf_write_to_capacity(struct zyl_byte_buf* buf, struct zyl_byte_cursor* advancing_cursor);
bool zyl_byte_buf_write_u8(struct zyl_byte_buf* buf, uint8_t c);
bool zyl_byte_buf_write_u8_n(struct zyl_byte_buf* buf, uint8_t c, size_t count);
// Big-endian on every host, most significant byte first: 0x1234 is written as 12 34.
bool zyl_byte_buf_write_be16(struct zyl_byte_buf* buf, uint16_t x);
// Only three bytes are written, so x must fit in 0xFFFFFF: 0x010203 becomes 01 02 03.
bool zyl_byte_buf_write_be24(struct zyl_byte_buf* buf, uint32_t x);
bool zyl_byte_buf_write_be32(struct zyl_byte_buf* buf, uint32_t x);
bool zyl_byte_buf_write_be64(struct zyl_byte_buf* buf, uint64_t x);
// Writes the bit pattern of the number, not its digits: 1.0f in IEEE 754 form is 3F 80 00 00.
bool zyl_byte_buf_write_float_be32(struct zyl_byte_buf* buf, float x);
bool zyl_byte_buf_write_float_be64(struct zyl_byte_buf* buf, double x);
bool zyl_byte_buf_advance(struct zyl_byte_buf* buffer, struct zyl_byte_buf* output, size_t len);

// Cursor reading; a failed read leaves the cursor unchanged.
struct zyl_byte_cursor zyl_byte_cursor_advance(struct zyl_byte_cursor* cursor, size_t len);
// Gives the same result as zyl_byte_cursor_advance but also keeps the processor from running ahead
// with an out-of-range pointer during speculative execution; meant for a len that comes from
// input.
struct zyl_byte_cursor zyl_byte_cursor_advance_nospec(struct zyl_byte_cursor* cursor, size_t len);
bool zyl_byte_cursor_read(struct zyl_byte_cursor* cur, void* dest, size_t len);
// The capacity of dest, not its len, sets how many bytes are read, so dest must be given the
// wanted size beforehand.
bool zyl_byte_cursor_read_and_fill_buffer(struct zyl_byte_cursor* cur, struct zyl_byte_buf* dest);
bool zyl_byte_cursor_read_u8(struct zyl_byte_cursor* cur, uint8_t* var);
bool zyl_byte_cursor_read_be16(struct zyl_byte_cursor* cur, uint16_t* var);
// The three bytes fill the low end of var and its top byte becomes zero: 01 02 03 reads as
// 0x00010203.
bool zyl_byte_cursor_read_be24(struct zyl_byte_cursor* cur, uint32_t* var);
bool zyl_byte_cursor_read_be32(struct zyl_byte_cursor* cur, uint32_t* var);
bool zyl_byte_cursor_read_be64(struct zyl_byte_cursor* cur, uint64_t* var);
bool zyl_byte_cursor_read_float_be32(struct zyl_byte_cursor* cur, float* var);
bool zyl_byte_cursor_read_float_be64(struct zyl_byte_cursor* cur, double* var);
// Consumes two hexadecimal digits for one byte: "2f" gives 47.
bool zyl_byte_cursor_read_hex_u8(struct zyl_byte_cursor* cur, uint8_t* var);

// Splitting, trimming and searching.
bool zyl_byte_cursor_next_split(const struct zyl_byte_cursor* input_str, char split_on,
                                struct zyl_byte_cursor* substr);
// n limits the number of splits, and the last piece keeps the rest: "a,b,c" split on ',' with n =
// 1 gives "a" and "b,c". The output list must have been set up with struct zyl_byte_cursor as its
// item, and the pieces point into the input.
int zyl_byte_cursor_split_on_char_n(const struct zyl_byte_cursor* input_str, char split_on, size_t n,
                                    struct zyl_array_list* output);
int zyl_byte_cursor_split_on_char(const struct zyl_byte_cursor* input_str, char split_on,
                                  struct zyl_array_list* output);
// Returns a narrower view and changes neither source nor its bytes: trimming spaces from "  ab "
// on the left gives "ab ".
struct zyl_byte_cursor zyl_byte_cursor_left_trim_pred(const struct zyl_byte_cursor* source, zyl_byte_predicate_fn* predicate);
struct zyl_byte_cursor zyl_byte_cursor_right_trim_pred(const struct zyl_byte_cursor* source, zyl_byte_predicate_fn* predicate);
struct zyl_byte_cursor zyl_byte_cursor_trim_pred(const struct zyl_byte_cursor* source, zyl_byte_predicate_fn* predicate);
bool zyl_byte_cursor_satisfies_pred(const struct zyl_byte_cursor* source, zyl_byte_predicate_fn* predicate);
int zyl_byte_cursor_find_exact(const struct zyl_byte_cursor* input_str, const struct zyl_byte_cursor* to_find,
                               struct zyl_byte_cursor* first_find);

// Comparison.
bool zyl_array_eq(const void* array_a, size_t len_a, const void* array_b, size_t len_b);
bool zyl_array_eq_ignore_case(const void* array_a, size_t len_a, const void* array_b, size_t len_b);
// The array needs no NUL, and the string's own NUL is not compared: the three bytes "abc" equal
// the C string "abc".
bool zyl_array_eq_c_str(const void* array, size_t array_len, const char* c_str);
bool zyl_array_eq_c_str_ignore_case(const void* array, size_t array_len, const char* c_str);
bool zyl_byte_buf_eq(const struct zyl_byte_buf* a, const struct zyl_byte_buf* b);
bool zyl_byte_buf_eq_ignore_case(const struct zyl_byte_buf* a, const struct zyl_byte_buf* b);
bool zyl_byte_buf_eq_c_str(const struct zyl_byte_buf* buf, const char* c_str);
bool zyl_byte_buf_eq_c_str_ignore_case(const struct zyl_byte_buf* buf, const char* c_str);
bool zyl_byte_cursor_eq(const struct zyl_byte_cursor* a, const struct zyl_byte_cursor* b);
bool zyl_byte_cursor_eq_ignore_case(const struct zyl_byte_cursor* a, const struct zyl_byte_cursor* b);
bool zyl_byte_cursor_eq_byte_buf(const struct zyl_byte_cursor* a, const struct zyl_byte_buf* b);
bool zyl_byte_cursor_eq_byte_buf_ignore_case(const struct zyl_byte_cursor* a, const struct zyl_byte_buf* b);
bool zyl_byte_cursor_eq_c_str(const struct zyl_byte_cursor* cursor, const char* c_str);
bool zyl_byte_cursor_eq_c_str_ignore_case(const struct zyl_byte_cursor* cursor, const char* c_str);
// The sign of the result gives the order, with bytes compared as unsigned values. When one side is
// a prefix of the other, the shorter sorts first: "ab" comes before "abc".
int zyl_byte_cursor_compare_lexical(const struct zyl_byte_cursor* lhs, const struct zyl_byte_cursor* rhs);
// Both sides are mapped through the table before comparing, so with the lower-case table "ABC" and
// "abc" give 0.
int zyl_byte_cursor_compare_lookup(const struct zyl_byte_cursor* lhs, const struct zyl_byte_cursor* rhs,
                                   const uint8_t* lookup_table);

// Case-insensitive 64-bit FNV-1a hashes for case-insensitive hash tables.
uint64_t zyl_hash_array_ignore_case(const void* array, size_t len);
// item is the address of a struct zyl_byte_cursor, passed as void so that the function fits
// zyl_hash_fn. Pair it with a case-insensitive equality; an exact one would treat "Key" and "key"
// as different entries.
uint64_t zyl_hash_byte_cursor_ptr_ignore_case(const void* item);
