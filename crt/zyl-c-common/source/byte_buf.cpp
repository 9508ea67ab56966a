// Byte buffers: construction, appending, reserving and fixed-capacity writing.
#include "zyl/common/byte_buf.h"

#include <stdarg.h>
#include <string.h>

#include "zyl/common/error.h"

namespace {

// Manages byte buffers that either own storage through an allocator or borrow the caller's memory
// with a null allocator, plus cursors that only view bytes. Fixed-capacity appends and writes
// refuse data that does not fit, while dynamic appends share one growth routine that replaces the
// block. The append functions report through an error code, and the write functions only return
// false. The arithmetic relies on the length never exceeding the capacity.
const size_t kMaxSigned = SIZE_MAX >> 1;

// Dynamic append with the growth rule: double when that covers the need
// (falling back to the exact size), never reallocate in place.
int AppendDynamic(zyl_byte_buf* to, const uint8_t* bytes, size_t len, bool clear_released) {
  // Without an allocator the storage is borrowed and cannot be replaced, so the append is refused
  // even when the bytes would fit.
  if (to->allocator == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  // Comparing against the remaining room avoids a sum that could wrap.
  if (to->capacity - to->len < len) {
    size_t required = 0;
    if (__builtin_add_overflow(to->len, len, &required)) {
      return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    }
    size_t doubled = 0;
    if (__builtin_mul_overflow(to->capacity, static_cast<size_t>(2), &doubled)) {
      // Saturating rather than failing lets the exact size still be tried after the doubled
      // request.
      doubled = SIZE_MAX;
    }
    uint8_t* grown = nullptr;
    size_t new_capacity = required;
    // With capacity 16 and length 12, adding 10 needs 22 and asks for 32, while adding 30 needs 42
    // and asks for exactly 42. An empty buffer doubles to 0 and so also takes the exact size.
    if (required < doubled) {
      grown = static_cast<uint8_t*>(zyl_mem_acquire(to->allocator, doubled));
      new_capacity = doubled;
    }
    if (grown == nullptr) {
      new_capacity = required;
      grown = static_cast<uint8_t*>(zyl_mem_acquire(to->allocator, required));
      if (grown == nullptr) {
        return ZYL_OP_ERR;
      }
    }
    // Both copies finish before the old block is released, so the appended bytes may lie inside
    // the buffer being grown. A failed acquire has already returned with the buffer unchanged.
    if (to->len > 0) {
      memcpy(grown, to->buffer, to->len);
    }
    if (len > 0) {
      memcpy(grown + to->len, bytes, len);
    }
    if (to->buffer != nullptr) {
      if (clear_released) {
        // The whole capacity is wiped, since bytes past the current length may be left over from
        // earlier, longer contents.
        zyl_secure_zero(to->buffer, to->capacity);
      }
      zyl_mem_release(to->allocator, to->buffer);
    }
    to->buffer = grown;
    to->capacity = new_capacity;
  } else if (len > 0) {
    memcpy(to->buffer + to->len, bytes, len);
  }
  to->len += len;
  return ZYL_OP_SUCCESS;
}

}  // namespace

void zyl_secure_zero(void* pBuf, size_t bufsize) {
  if (pBuf == nullptr || bufsize == 0) {
    return;
  }
  memset(pBuf, 0, bufsize);
  // The barrier makes the compiler assume the zeroed memory is read, so the
  // store to a block about to be freed is kept.
  __asm__ __volatile__("" : : "r"(pBuf) : "memory");
}

bool zyl_byte_buf_is_valid(const struct zyl_byte_buf* buf) {
  if (buf == nullptr) {
    return false;
  }
  if (buf->capacity == 0) {
    // A buffer without capacity must have a null pointer too; the constructors here follow this by
    // storing null for size zero.
    return buf->len == 0 && buf->buffer == nullptr;
  }
  return buf->len <= buf->capacity && buf->buffer != nullptr;
}

bool zyl_byte_cursor_is_valid(const struct zyl_byte_cursor* cursor) {
  // An empty cursor may have any pointer, null included.
  return cursor != nullptr && (cursor->len == 0 || cursor->ptr != nullptr);
}

int zyl_byte_buf_init(struct zyl_byte_buf* buf, struct zyl_allocator* allocator, size_t capacity) {
  ZYL_PRECONDITION(buf != nullptr);
  ZYL_PRECONDITION(allocator != nullptr);
  buf->buffer = nullptr;
  // Zero capacity acquires nothing but still records the allocator, so dynamic appends can grow
  // the buffer later.
  if (capacity > 0) {
    buf->buffer = static_cast<uint8_t*>(zyl_mem_acquire(allocator, capacity));
    if (buf->buffer == nullptr) {
      // Failure clears the whole record, the allocator included; zyl_byte_buf_reserve has to put
      // the allocator back for this reason.
      memset(buf, 0, sizeof(*buf));
      return ZYL_OP_ERR;
    }
  }
  buf->len = 0;
  buf->capacity = capacity;
  buf->allocator = allocator;
  return ZYL_OP_SUCCESS;
}

int zyl_byte_buf_init_copy(struct zyl_byte_buf* dest, struct zyl_allocator* allocator, const struct zyl_byte_buf* src) {
  ZYL_PRECONDITION(dest != nullptr && allocator != nullptr);
  if (!zyl_byte_buf_is_valid(src)) {
    memset(dest, 0, sizeof(*dest));
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  if (src->buffer == nullptr) {
    memset(dest, 0, sizeof(*dest));
    dest->allocator = allocator;
    return ZYL_OP_SUCCESS;
  }
  // The copy gets the source's full capacity, not just its length, but only the used bytes are
  // copied.
  uint8_t* copy = static_cast<uint8_t*>(zyl_mem_acquire(allocator, src->capacity));
  if (copy == nullptr) {
    memset(dest, 0, sizeof(*dest));
    return ZYL_OP_ERR;
  }
  if (src->len > 0) {
    memcpy(copy, src->buffer, src->len);
  }
  dest->buffer = copy;
  dest->len = src->len;
  dest->capacity = src->capacity;
  dest->allocator = allocator;
  return ZYL_OP_SUCCESS;
}

int zyl_byte_buf_init_copy_from_cursor(struct zyl_byte_buf* dest, struct zyl_allocator* allocator,
                                       struct zyl_byte_cursor src) {
  ZYL_PRECONDITION(dest != nullptr && allocator != nullptr);
  // Clearing before the check leaves an empty record when the cursor is invalid. The cursor is
  // passed by value, so this does not disturb it even if it viewed dest's storage.
  memset(dest, 0, sizeof(*dest));
  if (!zyl_byte_cursor_is_valid(&src)) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  dest->allocator = allocator;
  if (src.len == 0) {
    return ZYL_OP_SUCCESS;
  }
  uint8_t* copy = static_cast<uint8_t*>(zyl_mem_acquire(allocator, src.len));
  if (copy == nullptr) {
    memset(dest, 0, sizeof(*dest));
    return ZYL_OP_ERR;
  }
  memcpy(copy, src.ptr, src.len);
  dest->buffer = copy;
  dest->len = src.len;
  dest->capacity = src.len;
  return ZYL_OP_SUCCESS;
}

int zyl_byte_buf_init_cache_and_update_cursors(struct zyl_byte_buf* dest, struct zyl_allocator* allocator, ...) {
  ZYL_PRECONDITION(dest != nullptr && allocator != nullptr);
  size_t total = 0;
  va_list args;
  va_start(args, allocator);
  // The arguments are cursor pointers ended by a null pointer. This first pass only adds up
  // lengths, so an overflow or a failed allocation leaves the cursors untouched.
  for (zyl_byte_cursor* cursor = va_arg(args, zyl_byte_cursor*); cursor != nullptr;
       cursor = va_arg(args, zyl_byte_cursor*)) {
    if (__builtin_add_overflow(total, cursor->len, &total)) {
      va_end(args);
      memset(dest, 0, sizeof(*dest));
      return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    }
  }
  va_end(args);
  if (zyl_byte_buf_init(dest, allocator, total) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  va_start(args, allocator);
  for (zyl_byte_cursor* cursor = va_arg(args, zyl_byte_cursor*); cursor != nullptr;
       cursor = va_arg(args, zyl_byte_cursor*)) {
    // The buffer was sized for the full total, so these appends fit and the block does not move.
    // With lengths 2 and 3 the capacity is 5, and the cursors end up pointing at offsets 0 and 2
    // of the buffer.
    zyl_byte_buf_append_and_update(dest, cursor);
  }
  va_end(args);
  return ZYL_OP_SUCCESS;
}

void zyl_byte_buf_clean_up(struct zyl_byte_buf* buf) {
  // Borrowed memory has no allocator and is left alone; only the record is cleared.
  if (buf->allocator != nullptr && buf->buffer != nullptr) {
    zyl_mem_release(buf->allocator, buf->buffer);
  }
  memset(buf, 0, sizeof(*buf));
}

void zyl_byte_buf_secure_zero(struct zyl_byte_buf* buf) {
  if (buf->buffer != nullptr) {
    // Covers the capacity rather than the length, so bytes left behind by an earlier reset are
    // wiped as well.
    zyl_secure_zero(buf->buffer, buf->capacity);
  }
  buf->len = 0;
}

void zyl_byte_buf_clean_up_secure(struct zyl_byte_buf* buf) {
  // Wiping must come first, because clean_up releases the block and forgets its address.
  zyl_byte_buf_secure_zero(buf);
  zyl_byte_buf_clean_up(buf);
}

void zyl_byte_buf_reset(struct zyl_byte_buf* buf, bool zero_contents) {
  if (zero_contents) {
    zyl_byte_buf_secure_zero(buf);
  }
  buf->len = 0;
}

struct zyl_byte_buf zyl_byte_buf_from_c_str(const char* c_str) {
  // The terminator is not counted, and a null string gives an empty buffer.
  const size_t len = c_str != nullptr ? strlen(c_str) : 0;
  return zyl_byte_buf_from_array(c_str, len);
}

struct zyl_byte_buf zyl_byte_buf_from_array(const void* bytes, size_t len) {
  zyl_byte_buf buf;
  buf.len = len;
  buf.capacity = len;
  buf.buffer = len > 0 ? static_cast<uint8_t*>(const_cast<void*>(bytes)) : nullptr;
  // The null allocator marks the bytes as borrowed: they must outlive the buffer, and writes
  // through it land in the caller's memory.
  buf.allocator = nullptr;
  return buf;
}

struct zyl_byte_buf zyl_byte_buf_from_empty_array(void* bytes, size_t capacity) {
  zyl_byte_buf buf = zyl_byte_buf_from_array(bytes, capacity);
  // The array counts as free room, so the first write starts at its beginning.
  buf.len = 0;
  return buf;
}

struct zyl_byte_cursor zyl_byte_cursor_from_buf(const struct zyl_byte_buf* buf) {
  zyl_byte_cursor cursor;
  // The view covers the used bytes only and becomes stale once the buffer's block is replaced or
  // released.
  cursor.len = buf->len;
  cursor.ptr = buf->buffer;
  return cursor;
}

struct zyl_byte_cursor zyl_byte_cursor_from_c_str(const char* c_str) {
  zyl_byte_cursor cursor;
  cursor.ptr = reinterpret_cast<uint8_t*>(const_cast<char*>(c_str));
  cursor.len = c_str != nullptr ? strlen(c_str) : 0;
  return cursor;
}

struct zyl_byte_cursor zyl_byte_cursor_from_array(const void* bytes, size_t len) {
  zyl_byte_cursor cursor;
  cursor.ptr = static_cast<uint8_t*>(const_cast<void*>(bytes));
  cursor.len = len;
  return cursor;
}

int zyl_byte_buf_append(struct zyl_byte_buf* to, const struct zyl_byte_cursor* from) {
  // The check comes before any copying, so a refused append leaves the buffer as it was.
  if (to->capacity - to->len < from->len) {
    return zyl_raise_error(ZYL_ERROR_DEST_COPY_TOO_SMALL);
  }
  if (from->len > 0) {
    memcpy(to->buffer + to->len, from->ptr, from->len);
    to->len += from->len;
  }
  return ZYL_OP_SUCCESS;
}

int zyl_byte_buf_append_with_lookup(struct zyl_byte_buf* to, const struct zyl_byte_cursor* from,
                                    const uint8_t* lookup_table) {
  if (to->capacity - to->len < from->len) {
    return zyl_raise_error(ZYL_ERROR_DEST_COPY_TOO_SMALL);
  }
  for (size_t i = 0; i < from->len; ++i) {
    // The source byte itself is the index, so the table needs 256 entries. An entry 65 holding 97
    // turns "A" into "a".
    to->buffer[to->len + i] = lookup_table[from->ptr[i]];
  }
  to->len += from->len;
  return ZYL_OP_SUCCESS;
}

int zyl_byte_buf_append_dynamic(struct zyl_byte_buf* to, const struct zyl_byte_cursor* from) {
  return AppendDynamic(to, from->ptr, from->len, false);
}

int zyl_byte_buf_append_dynamic_secure(struct zyl_byte_buf* to, const struct zyl_byte_cursor* from) {
  return AppendDynamic(to, from->ptr, from->len, true);
}

int zyl_byte_buf_append_byte_dynamic(struct zyl_byte_buf* buffer, uint8_t value) {
  return AppendDynamic(buffer, &value, 1, false);
}

int zyl_byte_buf_append_byte_dynamic_secure(struct zyl_byte_buf* buffer, uint8_t value) {
  return AppendDynamic(buffer, &value, 1, true);
}

int zyl_byte_buf_append_and_update(struct zyl_byte_buf* to, struct zyl_byte_cursor* from_and_update) {
  // The offset is saved first because the append moves the length past the copied bytes.
  const size_t at = to->len;
  if (zyl_byte_buf_append(to, from_and_update) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // The cursor now views the copy in the buffer and no longer depends on its old memory.
  from_and_update->ptr = to->buffer != nullptr ? to->buffer + at : nullptr;
  return ZYL_OP_SUCCESS;
}

int zyl_byte_buf_append_null_terminator(struct zyl_byte_buf* buf) {
  // The terminator counts towards the length: "abc" goes from 3 to 4.
  return zyl_byte_buf_append_byte_dynamic(buf, 0);
}

int zyl_byte_buf_cat(struct zyl_byte_buf* dest, size_t number_of_args, ...) {
  va_list args;
  va_start(args, number_of_args);
  for (size_t i = 0; i < number_of_args; ++i) {
    // The variable arguments must be buffer pointers, and at least number_of_args of them. Parts
    // appended before one that does not fit stay in dest.
    const zyl_byte_buf* part = va_arg(args, const zyl_byte_buf*);
    const zyl_byte_cursor cursor = zyl_byte_cursor_from_buf(part);
    if (zyl_byte_buf_append(dest, &cursor) != ZYL_OP_SUCCESS) {
      va_end(args);
      return ZYL_OP_ERR;
    }
  }
  va_end(args);
  return ZYL_OP_SUCCESS;
}

int zyl_byte_buf_reserve(struct zyl_byte_buf* buffer, size_t requested_capacity) {
  if (buffer->allocator == nullptr || !zyl_byte_buf_is_valid(buffer)) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  // Reserving never shrinks the buffer.
  if (requested_capacity <= buffer->capacity) {
    return ZYL_OP_SUCCESS;
  }
  if (buffer->buffer == nullptr) {
    // The default reallocation refuses a null block: start fresh storage.
    zyl_allocator* allocator = buffer->allocator;
    if (zyl_byte_buf_init(buffer, allocator, requested_capacity) != ZYL_OP_SUCCESS) {
      buffer->allocator = allocator;  // init zeroed the record; a failed reserve leaves it as it was
      return ZYL_OP_ERR;
    }
    return ZYL_OP_SUCCESS;
  }
  // The reallocation works on a local pointer, and the record takes the new block and capacity
  // only after success. The capacity becomes exactly the requested one, without doubling.
  void* block = buffer->buffer;
  if (zyl_mem_realloc(buffer->allocator, &block, buffer->capacity, requested_capacity) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  buffer->buffer = static_cast<uint8_t*>(block);
  buffer->capacity = requested_capacity;
  return ZYL_OP_SUCCESS;
}

int zyl_byte_buf_reserve_relative(struct zyl_byte_buf* buffer, size_t additional_length) {
  if (buffer->allocator == nullptr || !zyl_byte_buf_is_valid(buffer)) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  size_t requested = 0;
  // The extra room counts from the length, not the capacity. With length 10 and capacity 16,
  // asking for 4 more needs 14 and changes nothing, while asking for 10 more raises the capacity
  // to 20.
  if (__builtin_add_overflow(buffer->len, additional_length, &requested)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  return zyl_byte_buf_reserve(buffer, requested);
}

bool zyl_byte_buf_write(struct zyl_byte_buf* buf, const uint8_t* src, size_t len) {
  if (len == 0) {
    return true;
  }
  // With both values at most half the size_t range, their sum cannot wrap, so the comparison with
  // the capacity is reliable.
  if (buf->len > kMaxSigned || len > kMaxSigned || buf->len + len > buf->capacity) {
    return false;
  }
  memcpy(buf->buffer + buf->len, src, len);
  buf->len += len;
  return true;
}

bool zyl_byte_buf_write_from_whole_buffer(struct zyl_byte_buf* buf, struct zyl_byte_buf src) {
  return zyl_byte_buf_write(buf, src.buffer, src.len);
}

bool zyl_byte_buf_write_from_whole_cursor(struct zyl_byte_buf* buf, struct zyl_byte_cursor src) {
  return zyl_byte_buf_write(buf, src.ptr, src.len);
}

struct zyl_byte_cursor zyl_byte_buf_write_to_capacity(struct zyl_byte_buf* buf, struct zyl_byte_cursor* advancing_cursor) {
  const size_t space = buf->capacity - buf->len;
  // Takes as much as fits: with capacity 8, length 5 and a 10-byte cursor, 3 bytes are written.
  const size_t n = advancing_cursor->len < space ? advancing_cursor->len : space;
  // The result is taken before the write moves the length, so it points at the start of the new
  // bytes.
  zyl_byte_cursor written = zyl_byte_cursor_from_array(buf->buffer + buf->len, n);
  // Covers both a full buffer and an empty cursor; the input cursor is not advanced.
  if (n == 0) {
    written.ptr = buf->buffer != nullptr ? buf->buffer + buf->len : nullptr;
    return written;
  }
  zyl_byte_cursor source = zyl_byte_cursor_advance(advancing_cursor, n);
  zyl_byte_buf_write(buf, source.ptr, source.len);
  return written;
}

bool zyl_byte_buf_write_u8(struct zyl_byte_buf* buf, uint8_t c) { return zyl_byte_buf_write(buf, &c, 1); }

bool zyl_byte_buf_write_u8_n(struct zyl_byte_buf* buf, uint8_t c, size_t count) {
  if (count == 0) {
    return true;
  }
  if (buf->len > kMaxSigned || count > kMaxSigned || buf->len + count > buf->capacity) {
    return false;
  }
  memset(buf->buffer + buf->len, c, count);
  buf->len += count;
  return true;
}

namespace {

bool WriteBigEndian(zyl_byte_buf* buf, uint64_t value, size_t width) {
  uint8_t bytes[8];
  for (size_t i = 0; i < width; ++i) {
    // The most significant byte goes first: 0x0102 with width 2 shifts by 8 and then by 0, giving
    // 01 02. The width must not exceed the 8-byte array.
    bytes[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
  }
  return zyl_byte_buf_write(buf, bytes, width);
}

}  // namespace

bool zyl_byte_buf_write_be16(struct zyl_byte_buf* buf, uint16_t x) { return WriteBigEndian(buf, x, 2); }

bool zyl_byte_buf_write_be24(struct zyl_byte_buf* buf, uint32_t x) {
  // A value that needs more than 24 bits is refused rather than cut, and nothing is written.
  if (x > 0xFFFFFFu) {
    return false;
  }
  return WriteBigEndian(buf, x, 3);
}

bool zyl_byte_buf_write_be32(struct zyl_byte_buf* buf, uint32_t x) { return WriteBigEndian(buf, x, 4); }

bool zyl_byte_buf_write_be64(struct zyl_byte_buf* buf, uint64_t x) { return WriteBigEndian(buf, x, 8); }

bool zyl_byte_buf_write_float_be32(struct zyl_byte_buf* buf, float x) {
  uint32_t bits = 0;
  // Copying the bits avoids both a numeric conversion and an aliasing violation. In IEEE 754 form,
  // 1.0 is written as 3F 80 00 00.
  memcpy(&bits, &x, sizeof(bits));
  return WriteBigEndian(buf, bits, 4);
}

bool zyl_byte_buf_write_float_be64(struct zyl_byte_buf* buf, double x) {
  uint64_t bits = 0;
  // The same bit copy at double width: 1.0 is written as 3F F0 followed by six zero bytes.
  memcpy(&bits, &x, sizeof(bits));
  return WriteBigEndian(buf, bits, 8);
}

bool zyl_byte_buf_advance(struct zyl_byte_buf* buffer, struct zyl_byte_buf* output, size_t len) {
  // Hands out part of the free room as a separate empty buffer. With capacity 16 and length 4,
  // advancing by 8 gives an output of capacity 8 at offset 4 and raises the length to 12, although
  // those bytes are not written here. The output borrows the storage and must not be used after
  // the parent's block goes away.
  if (buffer->capacity - buffer->len >= len) {
    *output = zyl_byte_buf_from_empty_array(buffer->buffer + buffer->len, len);
    buffer->len += len;
    output->len = 0;
    return true;
  }
  // On failure the output is emptied and the source buffer keeps its length.
  memset(output, 0, sizeof(*output));
  return false;
}
