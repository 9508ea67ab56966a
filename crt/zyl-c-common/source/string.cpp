// The immutable runtime string.
#include "zyl/common/string.h"

#include <stddef.h>
#include <string.h>

#include "zyl/common/error.h"

namespace {

// Stores a string as one allocation: a header with the allocator and length, then the bytes and a
// terminating NUL. A null allocator marks a static string, which the destroy functions leave alone
// and clone-or-reuse returns as it is. The constructors all end in zyl_string_new_from_array, and
// the comparisons settle null cases before reading bytes. The length comes from the header, not
// the NUL, so zero bytes inside a string survive copying.
const size_t kHeader = offsetof(zyl_string, bytes);

uint8_t* MutableBytes(zyl_string* str) { return reinterpret_cast<uint8_t*>(str) + kHeader; }

}  // namespace

const uint8_t* zyl_string_bytes(const struct zyl_string* str) {
  return reinterpret_cast<const uint8_t*>(str) + kHeader;
}

// Usable as a C string because a NUL follows the bytes, though C functions stop at an earlier zero
// byte if the string contains one.
const char* zyl_string_c_str(const struct zyl_string* str) {
  return reinterpret_cast<const char*>(zyl_string_bytes(str));
}

struct zyl_string* zyl_string_new_from_array(struct zyl_allocator* allocator, const uint8_t* bytes, size_t len) {
  size_t total = 0;
  // The extra byte is for the NUL. A len near SIZE_MAX would wrap to a small allocation that the
  // copy then overruns, so it is refused.
  if (__builtin_add_overflow(len, kHeader + 1, &total)) {
    zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    return nullptr;
  }
  zyl_string* str = static_cast<zyl_string*>(zyl_mem_acquire(allocator, total));
  if (str == nullptr) {
    return nullptr;
  }
  str->allocator = allocator;
  str->len = len;
  uint8_t* out = MutableBytes(str);
  // An empty input may come with a null pointer, which memcpy does not accept even for zero bytes.
  if (len > 0) {
    memcpy(out, bytes, len);
  }
  out[len] = '\0';
  return str;
}

// Copies up to the first NUL, unlike the cursor and buffer forms, which take the length they are
// given.
struct zyl_string* zyl_string_new_from_c_str(struct zyl_allocator* allocator, const char* c_str) {
  ZYL_PRECONDITION(c_str != nullptr);
  return zyl_string_new_from_array(allocator, reinterpret_cast<const uint8_t*>(c_str), strlen(c_str));
}

struct zyl_string* zyl_string_new_from_string(struct zyl_allocator* allocator, const struct zyl_string* str) {
  ZYL_PRECONDITION(str != nullptr);
  return zyl_string_new_from_array(allocator, zyl_string_bytes(str), str->len);
}

struct zyl_string* zyl_string_new_from_cursor(struct zyl_allocator* allocator, const struct zyl_byte_cursor* cursor) {
  ZYL_PRECONDITION(cursor != nullptr);
  return zyl_string_new_from_array(allocator, cursor->ptr, cursor->len);
}

struct zyl_string* zyl_string_new_from_buf(struct zyl_allocator* allocator, const struct zyl_byte_buf* buf) {
  ZYL_PRECONDITION(buf != nullptr);
  return zyl_string_new_from_array(allocator, buf->buffer, buf->len);
}

void zyl_string_destroy(struct zyl_string* str) {
  if (str != nullptr && str->allocator != nullptr) {
    zyl_mem_release(str->allocator, str);
  }
}

void zyl_string_destroy_secure(struct zyl_string* str) {
  if (str == nullptr) {
    return;
  }
  // Static strings live in read-only data: only allocated ones are wiped.
  if (str->allocator != nullptr) {
    // Has to come before the release, while the memory still belongs to the string. len leaves out
    // the NUL, which is zero already.
    zyl_secure_zero(MutableBytes(str), str->len);
  }
  zyl_string_destroy(str);
}

// The result can go to zyl_string_destroy either way: that does nothing for a static string and
// releases a copy. It must not be written to, as it may be the static original.
struct zyl_string* zyl_string_clone_or_reuse(struct zyl_allocator* allocator, const struct zyl_string* str) {
  ZYL_PRECONDITION(str != nullptr);
  if (str->allocator == nullptr) {
    return const_cast<zyl_string*>(str);
  }
  return zyl_string_new_from_string(allocator, str);
}

namespace {

// Null sorts first; true when that alone decides (*order is set).
bool OrderByNull(const void* a, const void* b, int* order) {
  // Equal pointers include the case of two nulls, so the branches below deal with one null at
  // most.
  if (a == b) {
    *order = 0;
  } else if (a == nullptr) {
    *order = -1;
  } else if (b == nullptr) {
    *order = 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int zyl_string_compare(const struct zyl_string* a, const struct zyl_string* b) {
  int order = 0;
  if (OrderByNull(a, b, &order)) {
    return order;
  }
  const zyl_byte_cursor ca = zyl_byte_cursor_from_string(a);
  const zyl_byte_cursor cb = zyl_byte_cursor_from_string(b);
  return zyl_byte_cursor_compare_lexical(&ca, &cb);
}

// a and b point to array elements that are themselves string pointers, hence the double
// dereference. Null is handled at both levels: here for the elements, in zyl_string_compare for
// the strings.
int zyl_array_list_comparator_string(const void* a, const void* b) {
  int order = 0;
  if (OrderByNull(a, b, &order)) {
    return order;
  }
  return zyl_string_compare(*static_cast<const zyl_string* const*>(a), *static_cast<const zyl_string* const*>(b));
}

namespace {

// Lets the same helpers serve the exact and the case-blind comparisons.
typedef bool (*ArrayEqFn)(const void*, size_t, const void*, size_t);

bool StringEq(const zyl_string* a, const zyl_string* b, ArrayEqFn eq) {
  if (a == b) {
    return true;
  }
  if (a == nullptr || b == nullptr) {
    return false;
  }
  return eq(zyl_string_bytes(a), a->len, zyl_string_bytes(b), b->len);
}

// other_null is passed apart from bytes because a cursor or buffer can exist with a null pointer
// and length 0. That one is compared as zero bytes, whereas a missing one equals only a missing
// string.
bool StringEqArray(const zyl_string* str, bool other_null, const void* bytes, size_t len, ArrayEqFn eq) {
  if (str == nullptr || other_null) {
    return str == nullptr && other_null;
  }
  return eq(zyl_string_bytes(str), str->len, bytes, len);
}

}  // namespace

bool zyl_string_eq(const struct zyl_string* a, const struct zyl_string* b) { return StringEq(a, b, zyl_array_eq); }

bool zyl_string_eq_ignore_case(const struct zyl_string* a, const struct zyl_string* b) {
  return StringEq(a, b, zyl_array_eq_ignore_case);
}

bool zyl_string_eq_byte_cursor(const struct zyl_string* str, const struct zyl_byte_cursor* cur) {
  // The conditionals are needed because arguments are evaluated before StringEqArray can look at
  // other_null.
  return StringEqArray(str, cur == nullptr, cur ? cur->ptr : nullptr, cur ? cur->len : 0, zyl_array_eq);
}

bool zyl_string_eq_byte_cursor_ignore_case(const struct zyl_string* str, const struct zyl_byte_cursor* cur) {
  return StringEqArray(str, cur == nullptr, cur ? cur->ptr : nullptr, cur ? cur->len : 0, zyl_array_eq_ignore_case);
}

bool zyl_string_eq_byte_buf(const struct zyl_string* str, const struct zyl_byte_buf* buf) {
  return StringEqArray(str, buf == nullptr, buf ? buf->buffer : nullptr, buf ? buf->len : 0, zyl_array_eq);
}

bool zyl_string_eq_byte_buf_ignore_case(const struct zyl_string* str, const struct zyl_byte_buf* buf) {
  return StringEqArray(str, buf == nullptr, buf ? buf->buffer : nullptr, buf ? buf->len : 0,
                       zyl_array_eq_ignore_case);
}

bool zyl_string_eq_c_str(const struct zyl_string* str, const char* c_str) {
  if (str == nullptr || c_str == nullptr) {
    return str == nullptr && c_str == nullptr;
  }
  return zyl_array_eq_c_str(zyl_string_bytes(str), str->len, c_str);
}

bool zyl_string_eq_c_str_ignore_case(const struct zyl_string* str, const char* c_str) {
  if (str == nullptr || c_str == nullptr) {
    return str == nullptr && c_str == nullptr;
  }
  return zyl_array_eq_c_str_ignore_case(zyl_string_bytes(str), str->len, c_str);
}

// src is dereferenced, so it must not be null; zyl_string_compare settles nulls before it calls
// this.
struct zyl_byte_cursor zyl_byte_cursor_from_string(const struct zyl_string* src) {
  return zyl_byte_cursor_from_array(zyl_string_bytes(src), src->len);
}

bool zyl_byte_buf_write_from_whole_string(struct zyl_byte_buf* buf, const struct zyl_string* src) {
  if (buf == nullptr || src == nullptr) {
    return false;
  }
  return zyl_byte_buf_write(buf, zyl_string_bytes(src), src->len);
}

// Looks at no more than max_read_len bytes, and the NUL must be among them: "abc" gives 3 with a
// limit of 4 but fails with a limit of 3. On failure *str_len is left unchanged.
int zyl_secure_strlen(const char* str, size_t max_read_len, size_t* str_len) {
  if (str == nullptr || str_len == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  const void* nul = memchr(str, 0, max_read_len);
  if (nul == nullptr) {
    return zyl_raise_error(ZYL_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED);
  }
  *str_len = static_cast<size_t>(static_cast<const char*>(nul) - str);
  return ZYL_OP_SUCCESS;
}
