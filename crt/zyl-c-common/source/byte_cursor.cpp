// Byte cursors: reading, splitting, trimming, searching and comparing; the
// ASCII tables and character classes.
#include <string.h>

#include "zyl/common/array_list.h"
#include "zyl/common/byte_buf.h"
#include "zyl/common/error.h"

namespace {

// Implements non-owning views over bytes: a cursor is a pointer and a length, and parsing shrinks
// it from the front without copying. The typed readers go through zyl_byte_cursor_read, which
// takes its slice from the nospec advance; on failure they return false and leave the cursor where
// it was. Splitting, trimming and searching return cursors that point into the caller's memory, so
// that memory must outlive them. The comparison wrappers end in a few array helpers, and the
// case-insensitive ones share one lower-case table with the hash.
const size_t kMaxSigned = SIZE_MAX >> 1;

// Both tables have 256 entries, so a uint8_t index can never run past the end.
struct Tables {
  uint8_t lower[256];
  uint8_t hex[256];
  Tables() {
    for (int i = 0; i < 256; ++i) {
      // Only ASCII capitals change: 'C' is 67, and 67 - 65 + 97 gives 99, 'c'. Bytes from 128 up
      // map to themselves, so UTF-8 sequences pass through unaltered.
      lower[i] = static_cast<uint8_t>(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
      if (i >= '0' && i <= '9') {
        hex[i] = static_cast<uint8_t>(i - '0');
      } else if (i >= 'a' && i <= 'f') {
        hex[i] = static_cast<uint8_t>(i - 'a' + 10);
      } else if (i >= 'A' && i <= 'F') {
        hex[i] = static_cast<uint8_t>(i - 'A' + 10);
      } else {
        // 255 marks a byte that is no hex digit. Real digits stop at 15, so readers can test for a
        // value above 15.
        hex[i] = 255;
      }
    }
  }
};

const Tables& GetTables() {
  // A function-local static is built once, on the first call, and the language makes that
  // construction thread-safe. It also works when called from another static's constructor.
  static const Tables s_tables;
  return s_tables;
}

bool ArrayEqLookup(const uint8_t* a, size_t len_a, const uint8_t* b, size_t len_b, const uint8_t* table) {
  if (len_a != len_b) {
    return false;
  }
  for (size_t i = 0; i < len_a; ++i) {
    if (table[a[i]] != table[b[i]]) {
      return false;
    }
  }
  return true;
}

// Compares a counted array with a terminated string without calling strlen. The terminator test
// comes before the table lookup, so the loop never reads past the end of c_str, and an array
// holding a zero byte never matches.
bool ArrayEqCStr(const uint8_t* array, size_t len, const char* c_str, const uint8_t* table) {
  const uint8_t* text = reinterpret_cast<const uint8_t*>(c_str);
  for (size_t i = 0; i < len; ++i) {
    if (text[i] == '\0' || table[array[i]] != table[text[i]]) {
      return false;
    }
  }
  // All len bytes matched; the string must also end here. Array "ab" against "abc" finds 'c' at
  // index 2 and is unequal.
  return text[len] == '\0';
}

// Maps each byte to itself, which lets ArrayEqCStr serve exact comparison with the same loop as
// the case-insensitive one.
const uint8_t* Identity() {
  static uint8_t s_identity[256];
  // The flag exists for its initializer: the lambda fills the table once, under the thread-safe
  // initialization of local statics, before any caller gets the pointer.
  static bool s_ready = [] {
    for (int i = 0; i < 256; ++i) {
      s_identity[i] = static_cast<uint8_t>(i);
    }
    return true;
  }();
  (void)s_ready;
  return s_identity;
}

}  // namespace

const uint8_t* zyl_lookup_table_to_lower_get(void) { return GetTables().lower; }
const uint8_t* zyl_lookup_table_hex_to_num_get(void) { return GetTables().hex; }

bool zyl_isalpha(uint8_t ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool zyl_isdigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }
bool zyl_isalnum(uint8_t ch) { return zyl_isalpha(ch) || zyl_isdigit(ch); }
bool zyl_isxdigit(uint8_t ch) { return zyl_isdigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }
// 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. The test is independent
// of the C locale.
bool zyl_isspace(uint8_t ch) { return (ch >= 9 && ch <= 13) || ch == ' '; }

// Splits len bytes off the front and returns them. If the request is too long, the result is {0,
// nullptr} and the cursor is unchanged. A zero-length advance also has len 0, so callers tell
// failure by the null pointer, not by the length.
struct zyl_byte_cursor zyl_byte_cursor_advance(struct zyl_byte_cursor* cursor, size_t len) {
  zyl_byte_cursor rv = {0, nullptr};
  if (cursor->len > kMaxSigned || len > kMaxSigned || len > cursor->len) {
    return rv;
  }
  rv.ptr = cursor->ptr;
  rv.len = len;
  // A null pointer stays null, because arithmetic on it is undefined.
  cursor->ptr = cursor->ptr == nullptr ? nullptr : cursor->ptr + len;
  cursor->len -= len;
  return rv;
}

struct zyl_byte_cursor zyl_byte_cursor_advance_nospec(struct zyl_byte_cursor* cursor, size_t len) {
  zyl_byte_cursor rv = {0, nullptr};
  // Bounding both lengths by half the size_t range also keeps cursor->len + 1 below from wrapping
  // to zero.
  if (len <= cursor->len && len <= kMaxSigned && cursor->len <= kMaxSigned) {
    // All-ones exactly when len < cursor->len + 1, computed without a branch
    // so a mispredicted check cannot hand out an out-of-range pointer.
    const size_t mask = ~static_cast<size_t>(0) + static_cast<size_t>(!(len < cursor->len + 1));
    const size_t masked_len = len & mask;
    uint8_t* masked_ptr =
        reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(cursor->ptr) & static_cast<uintptr_t>(mask));
    // The slice and the cursor update both use the masked values. Going back to len or cursor->ptr
    // here would bypass the mask under speculation.
    rv.ptr = masked_ptr;
    rv.len = masked_len;
    cursor->ptr = masked_ptr == nullptr ? nullptr : masked_ptr + masked_len;
    cursor->len -= masked_len;
  }
  return rv;
}

bool zyl_byte_cursor_read(struct zyl_byte_cursor* cur, void* dest, size_t len) {
  // Must come before the advance: an empty cursor may hold a null pointer, and the null test below
  // would then report a zero-byte read as failed.
  if (len == 0) {
    return true;
  }
  zyl_byte_cursor slice = zyl_byte_cursor_advance_nospec(cur, len);
  if (slice.ptr == nullptr) {
    return false;
  }
  memcpy(dest, slice.ptr, len);
  return true;
}

// Reads exactly capacity bytes, not the free space after dest->len, so existing content is
// overwritten. With fewer bytes available, neither the buffer nor the cursor changes.
bool zyl_byte_cursor_read_and_fill_buffer(struct zyl_byte_cursor* cur, struct zyl_byte_buf* dest) {
  if (zyl_byte_cursor_read(cur, dest->buffer, dest->capacity)) {
    dest->len = dest->capacity;
    return true;
  }
  return false;
}

namespace {

// Reads width bytes, most significant first; width must not exceed the 8-byte scratch array. The
// output is stored only on success.
bool ReadBigEndian(zyl_byte_cursor* cur, size_t width, uint64_t* out) {
  uint8_t bytes[8];
  if (!zyl_byte_cursor_read(cur, bytes, width)) {
    return false;
  }
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    // Each step moves earlier bytes up one place. Bytes 01 02 give 1, then 1 * 256 + 2 = 258,
    // whatever the host's byte order.
    value = (value << 8) | bytes[i];
  }
  *out = value;
  return true;
}

}  // namespace

bool zyl_byte_cursor_read_u8(struct zyl_byte_cursor* cur, uint8_t* var) { return zyl_byte_cursor_read(cur, var, 1); }

bool zyl_byte_cursor_read_be16(struct zyl_byte_cursor* cur, uint16_t* var) {
  uint64_t v = 0;
  if (!ReadBigEndian(cur, 2, &v)) {
    return false;
  }
  *var = static_cast<uint16_t>(v);
  return true;
}

// Three bytes fill the low 24 bits, so the top byte of the result is zero.
bool zyl_byte_cursor_read_be24(struct zyl_byte_cursor* cur, uint32_t* var) {
  uint64_t v = 0;
  if (!ReadBigEndian(cur, 3, &v)) {
    return false;
  }
  *var = static_cast<uint32_t>(v);
  return true;
}

bool zyl_byte_cursor_read_be32(struct zyl_byte_cursor* cur, uint32_t* var) {
  uint64_t v = 0;
  if (!ReadBigEndian(cur, 4, &v)) {
    return false;
  }
  *var = static_cast<uint32_t>(v);
  return true;
}

bool zyl_byte_cursor_read_be64(struct zyl_byte_cursor* cur, uint64_t* var) { return ReadBigEndian(cur, 8, var); }

bool zyl_byte_cursor_read_float_be32(struct zyl_byte_cursor* cur, float* var) {
  uint32_t bits = 0;
  if (!zyl_byte_cursor_read_be32(cur, &bits)) {
    return false;
  }
  // Copies the bit pattern instead of converting the number, and avoids the aliasing violation of
  // a pointer cast. Bytes 3F 80 00 00 become 1.0 in IEEE 754 single precision.
  memcpy(var, &bits, sizeof(bits));
  return true;
}

bool zyl_byte_cursor_read_float_be64(struct zyl_byte_cursor* cur, double* var) {
  uint64_t bits = 0;
  if (!zyl_byte_cursor_read_be64(cur, &bits)) {
    return false;
  }
  memcpy(var, &bits, sizeof(bits));
  return true;
}

// Reads two hex digits of either case as one byte: "2a" gives 2 * 16 + 10 = 42. The cursor moves
// only after both digits have been checked, so a bad digit consumes nothing.
bool zyl_byte_cursor_read_hex_u8(struct zyl_byte_cursor* cur, uint8_t* var) {
  if (cur->len < 2) {
    return false;
  }
  const uint8_t* hex = zyl_lookup_table_hex_to_num_get();
  const uint8_t hi = hex[cur->ptr[0]];
  const uint8_t lo = hex[cur->ptr[1]];
  if (hi > 15 || lo > 15) {
    return false;
  }
  *var = static_cast<uint8_t>(hi * 16 + lo);
  zyl_byte_cursor_advance(cur, 2);
  return true;
}

// Iterates over the pieces, with substr as the only state: start it with a null ptr and pass it
// back unchanged each time. "a,b" yields "a", then "b", then false with substr reset to null.
// Adjacent, leading and trailing separators yield empty pieces.
bool zyl_byte_cursor_next_split(const struct zyl_byte_cursor* input_str, char split_on,
                                struct zyl_byte_cursor* substr) {
  static uint8_t s_empty[1] = {0};
  if (input_str->ptr == nullptr) {
    // A null input still yields one empty piece. It points at s_empty because a null ptr would
    // look like a fresh start on the next call and the iteration would not end.
    if (substr->ptr == nullptr) {
      substr->ptr = s_empty;
      substr->len = 0;
      return true;
    }
    substr->ptr = nullptr;
    substr->len = 0;
    return false;
  }
  const uint8_t* input_end = input_str->ptr + input_str->len;
  if (substr->ptr == nullptr) {
    substr->ptr = input_str->ptr;
  } else {
    // Only a piece that ended on a separator has a next piece.
    const uint8_t* next = substr->ptr + substr->len + 1;
    // A piece that reaches input_end was the last. For "a," the piece "a" ends at offset 1 of 2,
    // so next equals input_end, which is allowed and gives the trailing empty piece.
    if (substr->ptr + substr->len >= input_end || next > input_end) {
      substr->ptr = nullptr;
      substr->len = 0;
      return false;
    }
    substr->ptr = const_cast<uint8_t*>(next);
  }
  const size_t remaining = static_cast<size_t>(input_end - substr->ptr);
  // memchr is skipped when nothing remains; the final piece then has length 0.
  const void* found = remaining > 0 ? memchr(substr->ptr, split_on, remaining) : nullptr;
  substr->len = found != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(found) - substr->ptr) : remaining;
  return true;
}

// Makes at most n splits, so at most n + 1 pieces; n of 0 means no limit. If a push fails, the
// pieces already pushed stay in output.
int zyl_byte_cursor_split_on_char_n(const struct zyl_byte_cursor* input_str, char split_on, size_t n,
                                    struct zyl_array_list* output) {
  const size_t max_pieces = n == 0 ? SIZE_MAX : n + 1;
  size_t pieces = 0;
  zyl_byte_cursor piece = {0, nullptr};
  while (pieces < max_pieces && zyl_byte_cursor_next_split(input_str, split_on, &piece)) {
    zyl_byte_cursor to_push = piece;
    // The last permitted piece takes all the remaining input, separators included: "a,b,c" with n
    // of 1 gives "a" and "b,c".
    if (pieces + 1 == max_pieces && input_str->ptr != nullptr) {
      to_push.len = static_cast<size_t>(input_str->ptr + input_str->len - piece.ptr);
    }
    if (zyl_array_list_push_back(output, &to_push) != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
    ++pieces;
  }
  return ZYL_OP_SUCCESS;
}

int zyl_byte_cursor_split_on_char(const struct zyl_byte_cursor* input_str, char split_on,
                                  struct zyl_array_list* output) {
  return zyl_byte_cursor_split_on_char_n(input_str, split_on, 0, output);
}

struct zyl_byte_cursor zyl_byte_cursor_left_trim_pred(const struct zyl_byte_cursor* source,
                                                      zyl_byte_predicate_fn* predicate) {
  zyl_byte_cursor trimmed = *source;
  // The length test must come first; it keeps predicate from being handed a byte outside the view.
  while (trimmed.len > 0 && predicate(*trimmed.ptr)) {
    ++trimmed.ptr;
    --trimmed.len;
  }
  return trimmed;
}

struct zyl_byte_cursor zyl_byte_cursor_right_trim_pred(const struct zyl_byte_cursor* source,
                                                       zyl_byte_predicate_fn* predicate) {
  zyl_byte_cursor trimmed = *source;
  while (trimmed.len > 0 && predicate(trimmed.ptr[trimmed.len - 1])) {
    --trimmed.len;
  }
  return trimmed;
}

struct zyl_byte_cursor zyl_byte_cursor_trim_pred(const struct zyl_byte_cursor* source, zyl_byte_predicate_fn* predicate) {
  // When every byte matches, the left pass already leaves length 0 and the right pass does
  // nothing.
  const zyl_byte_cursor left = zyl_byte_cursor_left_trim_pred(source, predicate);
  return zyl_byte_cursor_right_trim_pred(&left, predicate);
}

// Trimming from the left stops at the first byte that fails, so nothing is left only if all bytes
// pass. An empty cursor therefore satisfies any predicate.
bool zyl_byte_cursor_satisfies_pred(const struct zyl_byte_cursor* source, zyl_byte_predicate_fn* predicate) {
  return zyl_byte_cursor_left_trim_pred(source, predicate).len == 0;
}

// On success first_find runs from the match to the end of the input, not just over the matched
// bytes. On failure it is not written.
int zyl_byte_cursor_find_exact(const struct zyl_byte_cursor* input_str, const struct zyl_byte_cursor* to_find,
                               struct zyl_byte_cursor* first_find) {
  if (to_find->len == 0) {
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  if (to_find->len > input_str->len) {
    return zyl_raise_error(ZYL_ERROR_STRING_MATCH_NOT_FOUND);
  }
  zyl_byte_cursor rest = *input_str;
  while (rest.len >= to_find->len) {
    // Searches only positions where the whole needle still fits, which keeps the memcmp below in
    // bounds. For "ab" in "aab", 3 - 2 + 1 = 2 starts are tried: offset 0 fails the comparison,
    // offset 1 matches.
    const void* hit = memchr(rest.ptr, to_find->ptr[0], rest.len - to_find->len + 1);
    if (hit == nullptr) {
      break;
    }
    const size_t skip = static_cast<size_t>(static_cast<const uint8_t*>(hit) - rest.ptr);
    zyl_byte_cursor_advance(&rest, skip);
    if (memcmp(rest.ptr, to_find->ptr, to_find->len) == 0) {
      *first_find = rest;
      return ZYL_OP_SUCCESS;
    }
    zyl_byte_cursor_advance(&rest, 1);
  }
  return zyl_raise_error(ZYL_ERROR_STRING_MATCH_NOT_FOUND);
}

bool zyl_array_eq(const void* array_a, size_t len_a, const void* array_b, size_t len_b) {
  if (len_a != len_b) {
    return false;
  }
  // Empty arrays are equal without calling memcmp, whose pointers must be valid even for length 0.
  return len_a == 0 || memcmp(array_a, array_b, len_a) == 0;
}

bool zyl_array_eq_ignore_case(const void* array_a, size_t len_a, const void* array_b, size_t len_b) {
  return ArrayEqLookup(static_cast<const uint8_t*>(array_a), len_a, static_cast<const uint8_t*>(array_b), len_b,
                       zyl_lookup_table_to_lower_get());
}

bool zyl_array_eq_c_str(const void* array, size_t array_len, const char* c_str) {
  return ArrayEqCStr(static_cast<const uint8_t*>(array), array_len, c_str, Identity());
}

bool zyl_array_eq_c_str_ignore_case(const void* array, size_t array_len, const char* c_str) {
  return ArrayEqCStr(static_cast<const uint8_t*>(array), array_len, c_str, zyl_lookup_table_to_lower_get());
}

bool zyl_byte_buf_eq(const struct zyl_byte_buf* a, const struct zyl_byte_buf* b) {
  return zyl_array_eq(a->buffer, a->len, b->buffer, b->len);
}

bool zyl_byte_buf_eq_ignore_case(const struct zyl_byte_buf* a, const struct zyl_byte_buf* b) {
  return zyl_array_eq_ignore_case(a->buffer, a->len, b->buffer, b->len);
}

bool zyl_byte_buf_eq_c_str(const struct zyl_byte_buf* buf, const char* c_str) {
  return zyl_array_eq_c_str(buf->buffer, buf->len, c_str);
}

bool zyl_byte_buf_eq_c_str_ignore_case(const struct zyl_byte_buf* buf, const char* c_str) {
  return zyl_array_eq_c_str_ignore_case(buf->buffer, buf->len, c_str);
}

bool zyl_byte_cursor_eq(const struct zyl_byte_cursor* a, const struct zyl_byte_cursor* b) {
  return zyl_array_eq(a->ptr, a->len, b->ptr, b->len);
}

bool zyl_byte_cursor_eq_ignore_case(const struct zyl_byte_cursor* a, const struct zyl_byte_cursor* b) {
  return zyl_array_eq_ignore_case(a->ptr, a->len, b->ptr, b->len);
}

bool zyl_byte_cursor_eq_byte_buf(const struct zyl_byte_cursor* a, const struct zyl_byte_buf* b) {
  return zyl_array_eq(a->ptr, a->len, b->buffer, b->len);
}

bool zyl_byte_cursor_eq_byte_buf_ignore_case(const struct zyl_byte_cursor* a, const struct zyl_byte_buf* b) {
  return zyl_array_eq_ignore_case(a->ptr, a->len, b->buffer, b->len);
}

bool zyl_byte_cursor_eq_c_str(const struct zyl_byte_cursor* cursor, const char* c_str) {
  return zyl_array_eq_c_str(cursor->ptr, cursor->len, c_str);
}

bool zyl_byte_cursor_eq_c_str_ignore_case(const struct zyl_byte_cursor* cursor, const char* c_str) {
  return zyl_array_eq_c_str_ignore_case(cursor->ptr, cursor->len, c_str);
}

// Orders by unsigned byte value, and a prefix sorts before the longer string: "ab" precedes "abc".
// Callers may rely only on the sign, since memcmp's value is passed through.
int zyl_byte_cursor_compare_lexical(const struct zyl_byte_cursor* lhs, const struct zyl_byte_cursor* rhs) {
  const size_t shorter = lhs->len < rhs->len ? lhs->len : rhs->len;
  if (shorter > 0) {
    const int diff = memcmp(lhs->ptr, rhs->ptr, shorter);
    if (diff != 0) {
      return diff;
    }
  }
  if (lhs->len == rhs->len) {
    return 0;
  }
  return lhs->len < rhs->len ? -1 : 1;
}

// Compares bytes after mapping them through lookup_table, which must cover all 256 values. With
// the lower-case table, "B" sorts after "a", although its raw byte is smaller.
int zyl_byte_cursor_compare_lookup(const struct zyl_byte_cursor* lhs, const struct zyl_byte_cursor* rhs,
                                   const uint8_t* lookup_table) {
  if (lhs->len == 0) {
    return rhs->len == 0 ? 0 : -1;
  }
  if (rhs->len == 0) {
    return 1;
  }
  const size_t shorter = lhs->len < rhs->len ? lhs->len : rhs->len;
  for (size_t i = 0; i < shorter; ++i) {
    const uint8_t a = lookup_table[lhs->ptr[i]];
    const uint8_t b = lookup_table[rhs->ptr[i]];
    if (a != b) {
      return a < b ? -1 : 1;
    }
  }
  if (lhs->len == rhs->len) {
    return 0;
  }
  return lhs->len < rhs->len ? -1 : 1;
}

// This is 64-bit FNV-1a over lower-cased bytes. It uses the same table as
// zyl_array_eq_ignore_case, so keys that are equal there hash alike; a hash table needs both to
// stay in step.
uint64_t zyl_hash_array_ignore_case(const void* array, size_t len) {
  const uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
  const uint64_t kPrime = 0x100000001b3ULL;
  uint64_t hash = kOffsetBasis;
  const uint8_t* bytes = static_cast<const uint8_t*>(array);
  if (bytes == nullptr) {
    // A null array hashes like an empty one.
    return hash;
  }
  const uint8_t* lower = zyl_lookup_table_to_lower_get();
  for (size_t i = 0; i < len; ++i) {
    hash ^= lower[bytes[i]];
    hash *= kPrime;
  }
  return hash;
}

// item points to a zyl_byte_cursor. The hash covers the bytes it views, so cursors into different
// memory with the same text agree.
uint64_t zyl_hash_byte_cursor_ptr_ignore_case(const void* item) {
  const zyl_byte_cursor* cursor = static_cast<const zyl_byte_cursor*>(item);
  return zyl_hash_array_ignore_case(cursor->ptr, cursor->len);
}
