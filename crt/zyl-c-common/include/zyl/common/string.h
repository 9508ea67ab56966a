// The runtime's immutable string: one allocation with the allocator, the
// length and the bytes followed by a NUL. Static strings have no allocator.
#pragma once

#include "zyl/common/byte_buf.h"

// The constructors place a copy of their input inside a new string, and the accessors and cursors
// give views into that same block. The bytes run on past the declared array, so strings are
// handled by pointer; copying the struct by value would cut off the text. With 8-byte pointers the
// bytes start at offset 16, so a 5-byte text needs at least 16 + 5 + 1 = 22 bytes.
struct zyl_string {
  struct zyl_allocator* allocator;
  // Excludes the NUL: the literal macro stores sizeof("abc") - 1 = 3.
  size_t len;
  // len bytes and a NUL follow the header.
  uint8_t bytes[1];
};

// A static string over a literal, never freed.
#define ZYL_STATIC_STRING_FROM_LITERAL(name, literal) \
  static const struct { \
    struct zyl_allocator* allocator; \
    size_t len; \
    uint8_t bytes[sizeof(literal)]; \
  } name##_storage = {nullptr, sizeof(literal) - 1, literal}; \
  static const struct zyl_string* name = reinterpret_cast<const struct zyl_string*>(&name##_storage)

const uint8_t* zyl_string_bytes(const struct zyl_string* str);
// The trailing NUL makes this usable by C functions, but they stop early if the text itself
// contains a zero byte; use len for such data.
const char* zyl_string_c_str(const struct zyl_string* str);

struct zyl_string* zyl_string_new_from_array(struct zyl_allocator* allocator, const uint8_t* bytes, size_t len);
struct zyl_string* zyl_string_new_from_c_str(struct zyl_allocator* allocator, const char* c_str);
struct zyl_string* zyl_string_new_from_string(struct zyl_allocator* allocator, const struct zyl_string* str);
struct zyl_string* zyl_string_new_from_cursor(struct zyl_allocator* allocator, const struct zyl_byte_cursor* cursor);
struct zyl_string* zyl_string_new_from_buf(struct zyl_allocator* allocator, const struct zyl_byte_buf* buf);
void zyl_string_destroy(struct zyl_string* str);
void zyl_string_destroy_secure(struct zyl_string* str);
struct zyl_string* zyl_string_clone_or_reuse(struct zyl_allocator* allocator, const struct zyl_string* str);

int zyl_string_compare(const struct zyl_string* a, const struct zyl_string* b);
int zyl_array_list_comparator_string(const void* a, const void* b);

bool zyl_string_eq(const struct zyl_string* a, const struct zyl_string* b);
bool zyl_string_eq_ignore_case(const struct zyl_string* a, const struct zyl_string* b);
bool zyl_string_eq_byte_cursor(const struct zyl_string* str, const struct zyl_byte_cursor* cur);
bool zyl_string_eq_byte_cursor_ignore_case(const struct zyl_string* str, const struct zyl_byte_cursor* cur);
bool zyl_string_eq_byte_buf(const struct zyl_string* str, const struct zyl_byte_buf* buf);
bool zyl_string_eq_byte_buf_ignore_case(const struct zyl_string* str, const struct zyl_byte_buf* buf);
bool zyl_string_eq_c_str(const struct zyl_string* str, const char* c_str);
bool zyl_string_eq_c_str_ignore_case(const struct zyl_string* str, const char* c_str);

// The cursor borrows the string's bytes and must not be used after the string is destroyed.
struct zyl_byte_cursor zyl_byte_cursor_from_string(const struct zyl_string* src);
// Reports success as true, unlike the int functions, where 0 means success.
bool zyl_byte_buf_write_from_whole_string(struct zyl_byte_buf* buf, const struct zyl_string* src);
// max_read_len bounds the scan for text that may lack a NUL. The length comes back through
// str_len, as the return value is the status.
int zyl_secure_strlen(const char* str, size_t max_read_len, size_t* str_len);
