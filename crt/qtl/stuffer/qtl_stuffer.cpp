/*
 * Implements a byte buffer with separate read and write cursors over a blob, plus integer access
 * in network byte order. Writes pass through qtl_stuffer_skip_write, which makes room and advances
 * the cursor first; the bytes are then stored by counting back from it. A high-water mark
 * remembers how far data ever reached, so that a wipe covers bytes the cursors have since left
 * behind. Handing out a raw pointer taints the stuffer, which blocks resizing until it is wiped or
 * set up anew. Reservations leave a gap for a length that is filled in once the data after it is
 * known.
 */
#include "stuffer/qtl_stuffer.h"

#include <cstring>

#include "utils/qtl_safety.h"

#define QTL_CHECK_STUFFER(s) QTL_TRY(qtl_stuffer_validate(s))

qtl_result qtl_stuffer_validate(const qtl_stuffer* stuffer) {
  QTL_ENSURE_REF_RES(stuffer);
  QTL_TRY_RES(qtl_blob_validate(&stuffer->blob));
  return QTL_RESULT_OK;
}

qtl_result qtl_stuffer_reservation_validate(const qtl_stuffer_reservation* reservation) {
  QTL_ENSURE_REF_RES(reservation);
  const qtl_stuffer* s = reservation->stuffer;
  QTL_ENSURE_REF_RES(s);
  QTL_TRY_RES(qtl_blob_validate(&s->blob));
  QTL_ENSURE_RES(reservation->length <= s->blob.size, QTL_ERR_SAFETY);
  // An empty reservation has no bytes to protect, so it passes even without a buffer.
  if (reservation->length == 0) return QTL_RESULT_OK;
  // The gap must start below the current write cursor. After qtl_stuffer_rewrite sets that cursor
  // to 0, earlier non-empty reservations are refused.
  QTL_ENSURE_RES(reservation->write_cursor < s->write_cursor, QTL_ERR_SAFETY);
  QTL_ENSURE_RES(s->blob.data != nullptr, QTL_ERR_SAFETY);
  return QTL_RESULT_OK;
}

// Wraps memory the caller keeps: with alloced and growable both 0, freeing leaves it alone and
// writing past its end fails. Bytes already in it do not count as data until
// qtl_stuffer_skip_write moves the write cursor over them.
int qtl_stuffer_init(qtl_stuffer* stuffer, qtl_blob* in) {
  QTL_ENSURE_REF(stuffer);
  QTL_ENSURE_REF(in);
  *stuffer = qtl_stuffer{};
  stuffer->blob = *in;
  return 0;
}

int qtl_stuffer_alloc(qtl_stuffer* stuffer, uint32_t size) {
  QTL_ENSURE_REF(stuffer);
  *stuffer = qtl_stuffer{};
  QTL_TRY(qtl_alloc(&stuffer->blob, size));
  // Set only after the allocation succeeds, so freeing a stuffer whose allocation failed does not
  // pass its blob to qtl_free.
  stuffer->alloced = 1;
  return 0;
}

int qtl_stuffer_growable_alloc(qtl_stuffer* stuffer, uint32_t size) {
  QTL_TRY(qtl_stuffer_alloc(stuffer, size));
  stuffer->growable = 1;
  return 0;
}

int qtl_stuffer_free(qtl_stuffer* stuffer) {
  QTL_ENSURE_REF(stuffer);
  QTL_CHECK_STUFFER(stuffer);
  // Memory wrapped by qtl_stuffer_init belongs to the caller and is not released.
  if (stuffer->alloced) QTL_TRY(qtl_free(&stuffer->blob));
  *stuffer = qtl_stuffer{};
  return 0;
}

int qtl_stuffer_resize(qtl_stuffer* stuffer, uint32_t size) {
  QTL_CHECK_STUFFER(stuffer);
  // A resize may move the memory, which would leave pointers from the raw calls dangling.
  QTL_ENSURE(!stuffer->tainted, QTL_ERR_RESIZE_TAINTED_STUFFER);
  QTL_ENSURE(stuffer->growable, QTL_ERR_RESIZE_STATIC_STUFFER);
  if (size == stuffer->blob.size) return 0;
  // The wipe comes first because it needs the buffer and its high-water mark. The growable flag
  // survives, so the stuffer can grow again later.
  if (size == 0) {
    qtl_stuffer_wipe(stuffer);
    return qtl_free(&stuffer->blob);
  }
  if (size < stuffer->blob.size) {
    QTL_ENSURE_REF(stuffer->blob.data);
    // Shrinking keeps the allocation and lowers only the recorded size, so the cut tail is
    // overwritten while it is still in range. Going from 100 to 40 with the cursors at 10 and 70
    // wipes 60 bytes, moves the write cursor to 40 and leaves the read cursor at 10.
    std::memset(stuffer->blob.data + size, QTL_WIPE_PATTERN, stuffer->blob.size - size);
    if (stuffer->read_cursor > size) stuffer->read_cursor = size;
    if (stuffer->write_cursor > size) stuffer->write_cursor = size;
    if (stuffer->high_water_mark > size) stuffer->high_water_mark = size;
    stuffer->blob.size = size;
    return 0;
  }
  // The cursors are offsets, not pointers, so they stay valid if the buffer moves.
  return qtl_realloc(&stuffer->blob, size);
}

// Empty here means having no memory, not having no unread data. An existing buffer is accepted as
// it is, even when smaller than size.
int qtl_stuffer_resize_if_empty(qtl_stuffer* stuffer, uint32_t size) {
  QTL_CHECK_STUFFER(stuffer);
  if (stuffer->blob.data != nullptr) return 0;
  QTL_ENSURE(!stuffer->tainted, QTL_ERR_RESIZE_TAINTED_STUFFER);
  QTL_ENSURE(stuffer->growable, QTL_ERR_RESIZE_STATIC_STUFFER);
  return qtl_realloc(&stuffer->blob, size);
}

// Moves only the cursors. The old bytes, the high-water mark and the taint stay, so a later wipe
// still reaches what was written before.
int qtl_stuffer_rewrite(qtl_stuffer* stuffer) {
  QTL_CHECK_STUFFER(stuffer);
  stuffer->read_cursor = 0;
  stuffer->write_cursor = 0;
  return 0;
}

int qtl_stuffer_reread(qtl_stuffer* stuffer) {
  QTL_CHECK_STUFFER(stuffer);
  stuffer->read_cursor = 0;
  return 0;
}

// Makes bytes readable again, though any taken with qtl_stuffer_erase_and_read now read as zeros.
int qtl_stuffer_rewind_read(qtl_stuffer* stuffer, uint32_t size) {
  QTL_CHECK_STUFFER(stuffer);
  QTL_ENSURE(stuffer->read_cursor >= size, QTL_ERR_STUFFER_OUT_OF_DATA);
  stuffer->read_cursor -= size;
  return 0;
}

// A null stuffer is reported as not consumed.
bool qtl_stuffer_is_consumed(const qtl_stuffer* stuffer) {
  return stuffer != nullptr && stuffer->read_cursor == stuffer->write_cursor;
}

int qtl_stuffer_wipe(qtl_stuffer* stuffer) {
  QTL_CHECK_STUFFER(stuffer);
  if (stuffer->high_water_mark > 0) {
    QTL_ENSURE_REF(stuffer->blob.data);
    // Clears up to the high-water mark and not the write cursor, which a rewrite or a partial wipe
    // may have lowered.
    std::memset(stuffer->blob.data, QTL_WIPE_PATTERN, stuffer->high_water_mark);
  }
  // Allows resizing again, so raw pointers obtained earlier must no longer be used.
  stuffer->tainted = 0;
  stuffer->read_cursor = 0;
  stuffer->write_cursor = 0;
  stuffer->high_water_mark = 0;
  return 0;
}

// Takes back the last n bytes written. With the cursors at read 8 and write 10, n = 4 wipes
// offsets 6 to 9 and puts both at 6. If n covers everything written, it becomes a full wipe, which
// also clears the taint.
int qtl_stuffer_wipe_n(qtl_stuffer* stuffer, uint32_t n) {
  QTL_CHECK_STUFFER(stuffer);
  if (n >= stuffer->write_cursor) return qtl_stuffer_wipe(stuffer);
  QTL_ENSURE_REF(stuffer->blob.data);
  stuffer->write_cursor -= n;
  std::memset(stuffer->blob.data + stuffer->write_cursor, QTL_WIPE_PATTERN, n);
  if (stuffer->read_cursor > stuffer->write_cursor) stuffer->read_cursor = stuffer->write_cursor;
  return 0;
}

int qtl_stuffer_skip_read(qtl_stuffer* stuffer, uint32_t n) {
  QTL_CHECK_STUFFER(stuffer);
  QTL_ENSURE(qtl_stuffer_data_available(stuffer) >= n, QTL_ERR_STUFFER_OUT_OF_DATA);
  stuffer->read_cursor += n;
  return 0;
}

int qtl_stuffer_reserve_space(qtl_stuffer* stuffer, uint32_t n) {
  QTL_CHECK_STUFFER(stuffer);
  uint32_t room = qtl_stuffer_space_remaining(stuffer);
  if (n <= room) return 0;
  QTL_ENSURE(stuffer->growable, QTL_ERR_STUFFER_IS_FULL);
  uint32_t growth = n - room;
  // A minimum step keeps a run of small writes from reallocating each time. With 10 bytes free and
  // 30 wanted, 20 are missing, and the larger of 20 and the minimum is added.
  if (growth < QTL_MIN_STUFFER_GROWTH_IN_BYTES) growth = QTL_MIN_STUFFER_GROWTH_IN_BYTES;
  uint32_t new_size = 0;
  QTL_TRY(qtl_add_overflow(stuffer->blob.size, growth, &new_size));
  return qtl_stuffer_resize(stuffer, new_size);
}

int qtl_stuffer_skip_write(qtl_stuffer* stuffer, uint32_t n) {
  QTL_TRY(qtl_stuffer_reserve_space(stuffer, n));
  stuffer->write_cursor += n;
  // The mark only rises here, even when the write cursor has been moved back and data is written
  // over.
  if (stuffer->high_water_mark < stuffer->write_cursor) stuffer->high_water_mark = stuffer->write_cursor;
  return 0;
}

void* qtl_stuffer_raw_read(qtl_stuffer* stuffer, uint32_t data_len) {
  QTL_TRY_PTR(qtl_stuffer_skip_read(stuffer, data_len));
  stuffer->tainted = 1;
  QTL_ENSURE_REF_PTR(stuffer->blob.data);
  // The cursor has already passed the bytes, so the length is subtracted to return their start.
  return stuffer->blob.data + stuffer->read_cursor - data_len;
}

void* qtl_stuffer_raw_write(qtl_stuffer* stuffer, uint32_t data_len) {
  // Space is made before the taint is set, so this call can still grow the buffer, while a later
  // write to the tainted stuffer must fit in the room left.
  QTL_TRY_PTR(qtl_stuffer_skip_write(stuffer, data_len));
  stuffer->tainted = 1;
  QTL_ENSURE_REF_PTR(stuffer->blob.data);
  return stuffer->blob.data + stuffer->write_cursor - data_len;
}

int qtl_stuffer_read(qtl_stuffer* stuffer, qtl_blob* out) {
  QTL_ENSURE_REF(out);
  return qtl_stuffer_read_bytes(stuffer, out->data, out->size);
}

int qtl_stuffer_read_bytes(qtl_stuffer* stuffer, uint8_t* out, uint32_t n) {
  QTL_ENSURE_REF(out);
  QTL_CHECK_STUFFER(stuffer);
  // A read is all or nothing: too little data fails before anything is copied or the cursor moves.
  QTL_ENSURE(qtl_stuffer_data_available(stuffer) >= n, QTL_ERR_STUFFER_OUT_OF_DATA);
  if (n == 0) return 0;
  QTL_ENSURE_REF(stuffer->blob.data);
  std::memcpy(out, stuffer->blob.data + stuffer->read_cursor, n);
  stuffer->read_cursor += n;
  return 0;
}

int qtl_stuffer_erase_and_read(qtl_stuffer* stuffer, qtl_blob* out) {
  QTL_ENSURE_REF(out);
  return qtl_stuffer_erase_and_read_bytes(stuffer, out->data, out->size);
}

int qtl_stuffer_erase_and_read_bytes(qtl_stuffer* stuffer, uint8_t* out, uint32_t n) {
  QTL_TRY(qtl_stuffer_read_bytes(stuffer, out, n));
  // The read has advanced the cursor, so the bytes just copied lie in the n positions before it.
  if (n > 0) std::memset(stuffer->blob.data + stuffer->read_cursor - n, 0, n);
  return 0;
}

int qtl_stuffer_write(qtl_stuffer* stuffer, const qtl_blob* in) {
  QTL_CHECK_STUFFER(stuffer);
  QTL_TRY(qtl_blob_validate(in));
  return qtl_stuffer_write_bytes(stuffer, in->data, in->size);
}

int qtl_stuffer_write_bytes(qtl_stuffer* stuffer, const uint8_t* data, uint32_t n) {
  QTL_ENSURE(data != nullptr || n == 0, QTL_ERR_SAFETY);
  QTL_CHECK_STUFFER(stuffer);
  QTL_TRY(qtl_stuffer_skip_write(stuffer, n));
  if (n == 0) return 0;
  QTL_ENSURE_REF(stuffer->blob.data);
  uint8_t* dst = stuffer->blob.data + stuffer->write_cursor - n;
  // Data already sitting at the write position is only accounted for, not copied. memmove allows a
  // source that overlaps the destination.
  if (dst != data) std::memmove(dst, data, n);
  return 0;
}

int qtl_stuffer_writev_bytes(qtl_stuffer* stuffer, const struct iovec* iov, size_t iov_count,
                             uint32_t offs, uint32_t size) {
  QTL_CHECK_STUFFER(stuffer);
  QTL_ENSURE_REF(iov);
  uint8_t* ptr = nullptr;
  if (size > 0) {
    ptr = static_cast<uint8_t*>(qtl_stuffer_raw_write(stuffer, size));
    QTL_ENSURE(ptr != nullptr, QTL_ERR_NULL);
  } else {
    // A zero-length write taints too, so the effect on later resizing does not depend on size.
    stuffer->tainted = 1;
  }
  uint32_t to_skip = offs;
  uint32_t needed = size;
  for (size_t i = 0; i < iov_count && needed > 0; ++i) {
    size_t len = iov[i].iov_len;
    // Passes over entries that lie wholly before offs. For lengths 4 and 6 with offs 5 and size 3,
    // the first entry lowers to_skip to 1 and the second supplies its bytes 1 to 3. Since len is
    // at most to_skip here, the narrowing cast loses nothing.
    if (len <= to_skip) {
      to_skip -= static_cast<uint32_t>(len);
      continue;
    }
    size_t avail = len - to_skip;
    uint32_t take = avail < needed ? static_cast<uint32_t>(avail) : needed;
    QTL_ENSURE_REF(iov[i].iov_base);
    std::memcpy(ptr, static_cast<const uint8_t*>(iov[i].iov_base) + to_skip, take);
    ptr += take;
    needed -= take;
    to_skip = 0;
  }
  return 0;
}

int qtl_stuffer_copy(qtl_stuffer* from, qtl_stuffer* to, uint32_t len) {
  uint32_t orig_read = from->read_cursor;
  uint32_t orig_write = to->write_cursor;
  int rc = qtl_stuffer_skip_read(from, len);
  if (rc == 0) rc = qtl_stuffer_skip_write(to, len);
  if (rc == 0 && len > 0) {
    if (from->blob.data == nullptr || to->blob.data == nullptr) {
      QTL_RAISE(QTL_ERR_NULL);
      rc = -1;
    } else {
      std::memcpy(to->blob.data + to->write_cursor - len, from->blob.data + from->read_cursor - len, len);
    }
  }
  // Both cursors go back if either side fails, so a failed copy consumes and adds no data. Growth
  // of the target and its raised high-water mark remain.
  if (rc != 0) {
    from->read_cursor = orig_read;
    to->write_cursor = orig_write;
    return -1;
  }
  return 0;
}

// Copies the unread bytes without consuming them. out is reallocated to exactly that length, so it
// must be a blob that qtl_realloc may resize.
int qtl_stuffer_extract_blob(qtl_stuffer* stuffer, qtl_blob* out) {
  QTL_CHECK_STUFFER(stuffer);
  QTL_ENSURE_REF(out);
  uint32_t n = qtl_stuffer_data_available(stuffer);
  QTL_TRY(qtl_realloc(out, n));
  if (n > 0) std::memcpy(out->data, stuffer->blob.data + stuffer->read_cursor, n);
  return 0;
}

namespace {
// Length must not exceed the 8-byte local array; the readers below pass 2, 3, 4 or 8. Bytes 01 02
// 03 build up as 0x01, 0x0102, 0x010203.
int ReadNetworkOrder(qtl_stuffer* stuffer, uint64_t* out, uint32_t length) {
  uint8_t b[8];
  QTL_TRY(qtl_stuffer_read_bytes(stuffer, b, length));
  uint64_t v = 0;
  for (uint32_t i = 0; i < length; ++i) v = (v << 8) | b[i];
  *out = v;
  return 0;
}
}  // namespace

int qtl_stuffer_read_uint8(qtl_stuffer* stuffer, uint8_t* u) { return qtl_stuffer_read_bytes(stuffer, u, 1); }

// The caller's variable is assigned only after the read succeeds. A 24-bit value arrives in a
// uint32_t with its top byte zero.
#define QTL_READ_UINT(bits, type, len)                              \
  int qtl_stuffer_read_uint##bits(qtl_stuffer* stuffer, type* u) {  \
    QTL_ENSURE_REF(u);                                              \
    uint64_t v = 0;                                                 \
    QTL_TRY(ReadNetworkOrder(stuffer, &v, len));                    \
    *u = static_cast<type>(v);                                      \
    return 0;                                                       \
  }
QTL_READ_UINT(16, uint16_t, 2)
QTL_READ_UINT(24, uint32_t, 3)
QTL_READ_UINT(32, uint32_t, 4)
QTL_READ_UINT(64, uint64_t, 8)
#undef QTL_READ_UINT

int qtl_stuffer_write_uint8(qtl_stuffer* stuffer, uint8_t u) { return qtl_stuffer_write_bytes(stuffer, &u, 1); }
int qtl_stuffer_write_uint16(qtl_stuffer* stuffer, uint16_t u) { return qtl_stuffer_write_network_order(stuffer, u, 2); }
// Only the low 24 bits are stored, so callers keep u below 2^24.
int qtl_stuffer_write_uint24(qtl_stuffer* stuffer, uint32_t u) { return qtl_stuffer_write_network_order(stuffer, u, 3); }
int qtl_stuffer_write_uint32(qtl_stuffer* stuffer, uint32_t u) { return qtl_stuffer_write_network_order(stuffer, u, 4); }
int qtl_stuffer_write_uint64(qtl_stuffer* stuffer, uint64_t u) { return qtl_stuffer_write_network_order(stuffer, u, 8); }

int qtl_stuffer_write_network_order(qtl_stuffer* stuffer, uint64_t input, uint8_t length) {
  QTL_ENSURE(length <= 8, QTL_ERR_SAFETY);
  QTL_TRY(qtl_stuffer_skip_write(stuffer, length));
  if (length == 0) return 0;
  QTL_ENSURE_REF(stuffer->blob.data);
  uint8_t* dst = stuffer->blob.data + stuffer->write_cursor - length;
  // Fills from the last byte backwards, taking the lowest byte each time. 0x0102 with length 3
  // becomes 00 01 02.
  for (int i = length - 1; i >= 0; --i) {
    dst[i] = static_cast<uint8_t>(input & 0xFF);
    input >>= 8;
  }
  return 0;
}

// Records the gap's start before the cursor moves past it. Being an offset, it stays right if the
// buffer is reallocated before the gap is filled.
int qtl_stuffer_reserve(qtl_stuffer* stuffer, qtl_stuffer_reservation* reservation, uint8_t length) {
  QTL_CHECK_STUFFER(stuffer);
  QTL_ENSURE_REF(reservation);
  *reservation = qtl_stuffer_reservation{stuffer, stuffer->write_cursor, length};
  QTL_TRY(qtl_stuffer_skip_write(stuffer, length));
  if (length > 0) {
    QTL_ENSURE_REF(stuffer->blob.data);
    std::memset(stuffer->blob.data + reservation->write_cursor, QTL_WIPE_PATTERN, length);
  }
  return 0;
}

// The width limits what can follow: 1 byte describes up to 255 bytes, 2 up to 65535 and 3 up to
// 16777215. The limit is enforced when the gap is filled.
int qtl_stuffer_reserve_uint8(qtl_stuffer* s, qtl_stuffer_reservation* r) { return qtl_stuffer_reserve(s, r, 1); }
int qtl_stuffer_reserve_uint16(qtl_stuffer* s, qtl_stuffer_reservation* r) { return qtl_stuffer_reserve(s, r, 2); }
int qtl_stuffer_reserve_uint24(qtl_stuffer* s, qtl_stuffer_reservation* r) { return qtl_stuffer_reserve(s, r, 3); }

int qtl_stuffer_write_reservation(qtl_stuffer_reservation* reservation, uint32_t u) {
  QTL_TRY(qtl_stuffer_reservation_validate(reservation));
  qtl_stuffer* s = reservation->stuffer;
  uint32_t saved = s->write_cursor;
  // Moving the write cursor back lets the ordinary integer writer fill the gap. The old position
  // is restored below whether or not the write succeeds, so data after the gap stays counted.
  s->write_cursor = reservation->write_cursor;
  int rc = -1;
  // Leaves rc at -1 and falls through to the cursor restore. The next branch rejects values too
  // wide for the gap: with length 1, 255 passes and 256 does not. Four bytes hold any uint32_t, so
  // that length needs no range test.
  if (qtl_failed(qtl_stuffer_validate(s))) {
  } else if (reservation->length > 4 ||
             (reservation->length < 4 && u >= (1ull << (8 * reservation->length)))) {
    QTL_RAISE(QTL_ERR_SIZE_MISMATCH);
  } else {
    rc = qtl_stuffer_write_network_order(s, u, reservation->length);
  }
  s->write_cursor = saved;
  return rc;
}

int qtl_stuffer_write_vector_size(qtl_stuffer_reservation* reservation) {
  QTL_TRY(qtl_stuffer_reservation_validate(reservation));
  uint32_t size = 0;
  QTL_TRY(qtl_sub_overflow(reservation->stuffer->write_cursor, reservation->write_cursor, &size));
  // The distance from the gap's start includes the gap itself. With the gap at 3, length 2 and the
  // write cursor at 15, 12 - 2 gives 10. Call this right after the vector's last byte, since
  // anything written later would be counted too.
  QTL_TRY(qtl_sub_overflow(size, reservation->length, &size));
  return qtl_stuffer_write_reservation(reservation, size);
}
