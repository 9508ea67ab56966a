/*
 * Builds, checks, wipes, slices and lower-cases byte ranges held as a pointer and a size, and
 * fills them from hex text. Blobs written by init and slice have allocated and growable at 0, so
 * they borrow their bytes and must not outlive that memory. Failed checks leave through the
 * QTL_ENSURE and QTL_TRY macros; only the hex parser may already have stored bytes by then.
 */
#include <cstring>

#include "utils/qtl_blob.h"
#include "utils/qtl_safety.h"

qtl_result qtl_blob_validate(const qtl_blob* b) {
  QTL_ENSURE_REF_RES(b);
  return QTL_RESULT_OK;
}

int qtl_blob_init(qtl_blob* b, uint8_t* data, uint32_t size) {
  QTL_ENSURE_REF(b);
  QTL_ENSURE(data != nullptr || size == 0, QTL_ERR_SAFETY);
  *b = qtl_blob{data, size, 0, 0};
  return 0;
}

int qtl_blob_zero(qtl_blob* b) {
  QTL_ENSURE_REF(b);
  // The larger of the two counts is wiped, so spare capacity is covered too: size 10 with
  // allocated 4096 clears 4096 bytes, while a borrowed blob of size 10 with allocated 0 clears 10.
  uint32_t n = b->size > b->allocated ? b->size : b->allocated;
  if (n > 0) {
    QTL_ENSURE_REF(b->data);
    // A plain memset before a free may be optimised away; this one may not.
    volatile uint8_t* p = b->data;
    for (uint32_t i = 0; i < n; ++i) p[i] = 0;
  }
  return 0;
}

int qtl_blob_slice(const qtl_blob* b, qtl_blob* slice, uint32_t offset, uint32_t size) {
  QTL_ENSURE_REF(b);
  QTL_ENSURE_REF(slice);
  uint32_t end = 0;
  // The sum is formed with an overflow check because a wrapped one would pass the bound below:
  // offset 4294967295 plus size 2 is 1 in 32 bits.
  QTL_TRY(qtl_add_overflow(offset, size, &end));
  QTL_ENSURE(end <= b->size, QTL_ERR_SIZE_MISMATCH);
  *slice = qtl_blob{b->data ? b->data + offset : nullptr, size, 0, 0};
  return 0;
}

int qtl_blob_char_to_lower(qtl_blob* b) {
  QTL_ENSURE_REF(b);
  // ASCII only, whatever the locale: names compared with it are ASCII
  // (certificate names), and a locale mapping would change their meaning.
  for (uint32_t i = 0; i < b->size; ++i) {
    uint8_t c = b->data[i];
    if (c >= 'A' && c <= 'Z') b->data[i] = static_cast<uint8_t>(c + ('a' - 'A'));
  }
  return 0;
}

namespace {
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// On entry blob->size is the capacity, on success the count of bytes written: "0a FF" gives 0x0a,
// 0xff and size 2. Spaces may stand between pairs but not inside one. On failure size keeps its
// old value, though leading bytes may have been overwritten.
int qtl_hex_string_to_bytes(const uint8_t* str, qtl_blob* blob) {
  QTL_ENSURE_REF(str);
  QTL_ENSURE_REF(blob);
  uint32_t written = 0;
  for (size_t i = 0; str[i] != 0;) {
    if (str[i] == ' ') {
      ++i;
      continue;
    }
    int hi = HexValue(str[i]);
    QTL_ENSURE(hi >= 0, QTL_ERR_INVALID_HEX);
    // With an odd digit count this reads the terminator, which HexValue turns into -1, so parsing
    // stops before the step of 2 could jump past the end of the string.
    int lo = HexValue(str[i + 1]);
    QTL_ENSURE(lo >= 0, QTL_ERR_INVALID_HEX);
    QTL_ENSURE(written < blob->size, QTL_ERR_INVALID_HEX);
    blob->data[written++] = static_cast<uint8_t>((hi << 4) | lo);
    i += 2;
  }
  blob->size = written;
  return 0;
}
