// Scanning, tokens and lines over a stuffer.
#include <cstring>

#include "stuffer/qtl_stuffer.h"

// Scans the unread part of a stuffer as text by moving read_cursor, without going past
// write_cursor. The PEM reader and the search for a longer string are built from the simple skips
// and matches, and the line reader is the token reader with a newline as delimiter. The peeks put
// the cursor back, and the two functions at the end make a stuffer out of existing text.
#define QTL_CHECK_STUFFER(s) QTL_TRY(qtl_stuffer_validate(s))

int qtl_stuffer_peek_char(qtl_stuffer* stuffer, uint8_t* c) {
  // On an empty stuffer this returns first, so the step back below undoes a read that really took
  // place.
  QTL_TRY(qtl_stuffer_read_uint8(stuffer, c));
  stuffer->read_cursor -= 1;
  return 0;
}

int qtl_stuffer_read_expected_str(qtl_stuffer* stuffer, const char* expected) {
  QTL_CHECK_STUFFER(stuffer);
  QTL_ENSURE_REF(expected);
  size_t len = std::strlen(expected);
  if (len == 0) return 0;
  QTL_ENSURE(qtl_stuffer_data_available(stuffer) >= len, QTL_ERR_STUFFER_OUT_OF_DATA);
  QTL_ENSURE_REF(stuffer->blob.data);
  QTL_ENSURE(std::memcmp(stuffer->blob.data + stuffer->read_cursor, expected, len) == 0,
             QTL_ERR_STUFFER_NOT_FOUND);
  stuffer->read_cursor += static_cast<uint32_t>(len);
  return 0;
}

int qtl_stuffer_peek_check_for_str(qtl_stuffer* stuffer, const char* expected) {
  QTL_CHECK_STUFFER(stuffer);
  uint32_t saved = stuffer->read_cursor;
  int rc = qtl_stuffer_read_expected_str(stuffer, expected);
  stuffer->read_cursor = saved;
  return rc;
}

int qtl_stuffer_skip_whitespace(qtl_stuffer* stuffer, uint32_t* skipped) {
  QTL_CHECK_STUFFER(stuffer);
  uint32_t n = 0;
  while (stuffer->read_cursor < stuffer->write_cursor) {
    uint8_t c = stuffer->blob.data[stuffer->read_cursor];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    stuffer->read_cursor += 1;
    n += 1;
  }
  if (skipped != nullptr) *skipped = n;
  return 0;
}

int qtl_stuffer_skip_to_char(qtl_stuffer* stuffer, char target) {
  QTL_CHECK_STUFFER(stuffer);
  while (stuffer->read_cursor < stuffer->write_cursor &&
         stuffer->blob.data[stuffer->read_cursor] != static_cast<uint8_t>(target))
    stuffer->read_cursor += 1;
  return 0;
}

int qtl_stuffer_skip_expected_char(qtl_stuffer* stuffer, char expected, uint32_t min, uint32_t max,
                                   uint32_t* skipped) {
  QTL_CHECK_STUFFER(stuffer);
  QTL_ENSURE(max >= min, QTL_ERR_SAFETY);
  uint32_t n = 0;
  while (n < max && stuffer->read_cursor < stuffer->write_cursor &&
         stuffer->blob.data[stuffer->read_cursor] == static_cast<uint8_t>(expected)) {
    stuffer->read_cursor += 1;
    n += 1;
  }
  // Set before the minimum is tested, so the caller gets the count on failure too; the characters
  // counted stay consumed. A run longer than max leaves its rest unread.
  if (skipped != nullptr) *skipped = n;
  QTL_ENSURE(n >= min, QTL_ERR_STUFFER_NOT_FOUND);
  return 0;
}

int qtl_stuffer_skip_read_until(qtl_stuffer* stuffer, const char* target) {
  QTL_CHECK_STUFFER(stuffer);
  QTL_ENSURE_REF(target);
  uint32_t len = static_cast<uint32_t>(std::strlen(target));
  if (len == 0) return 0;
  while (qtl_stuffer_data_available(stuffer) >= len) {
    QTL_TRY(qtl_stuffer_skip_to_char(stuffer, target[0]));
    QTL_TRY(qtl_stuffer_skip_read(stuffer, len));
    if (std::memcmp(stuffer->blob.data + stuffer->read_cursor - len, target, len) == 0) return 0;
    // Going back len - 1 bytes resumes one past the failed start, so overlapping starts are not
    // missed: looking for END in EEND, the try at 0 reads EEN, the cursor returns to 1 and the
    // next try matches.
    QTL_TRY(qtl_stuffer_rewind_read(stuffer, len - 1));
  }
  return 0;
}

int qtl_stuffer_read_token(qtl_stuffer* stuffer, qtl_stuffer* token, char delim) {
  QTL_CHECK_STUFFER(stuffer);
  QTL_CHECK_STUFFER(token);
  uint32_t start = stuffer->read_cursor;
  uint32_t end = start;
  while (end < stuffer->write_cursor && stuffer->blob.data[end] != static_cast<uint8_t>(delim)) ++end;
  QTL_TRY(qtl_stuffer_copy(stuffer, token, end - start));
  // The copy stopped at the delimiter, which is dropped here without reaching token; a last token
  // that ends with the data has none to drop.
  if (stuffer->read_cursor < stuffer->write_cursor) stuffer->read_cursor += 1;
  return 0;
}

int qtl_stuffer_read_line(qtl_stuffer* stuffer, qtl_stuffer* token) {
  uint32_t before = token ? token->write_cursor : 0;
  QTL_TRY(qtl_stuffer_read_token(stuffer, token, '\n'));
  // Comparing with the earlier position keeps an empty line from cutting off a carriage return
  // that token held before this call.
  if (token->write_cursor > before && token->blob.data[token->write_cursor - 1] == '\r')
    token->write_cursor -= 1;
  return 0;
}

int qtl_stuffer_alloc_ro_from_string(qtl_stuffer* stuffer, const char* str) {
  QTL_ENSURE_REF(stuffer);
  QTL_ENSURE_REF(str);
  size_t len = std::strlen(str);
  // The strict bound keeps the len + 1 below from wrapping to 0.
  QTL_ENSURE(len < UINT32_MAX, QTL_ERR_INTEGER_OVERFLOW);
  QTL_TRY(qtl_stuffer_alloc(stuffer, static_cast<uint32_t>(len) + 1));
  return qtl_stuffer_write_bytes(stuffer, reinterpret_cast<const uint8_t*>(str), static_cast<uint32_t>(len));
}

int qtl_stuffer_init_ro_from_string(qtl_stuffer* stuffer, uint8_t* data, uint32_t length) {
  QTL_ENSURE_REF(data);
  qtl_blob b{};
  QTL_TRY(qtl_blob_init(&b, data, length));
  QTL_TRY(qtl_stuffer_init(stuffer, &b));
  // Counts the caller's bytes as written; a write position left at the start would give readers
  // nothing to read.
  return qtl_stuffer_skip_write(stuffer, length);
}
