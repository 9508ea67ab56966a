// Number readers and HTTP character-class validators.
#include "zyl/http/private/strutil.h"

#include "zyl/common/error.h"

namespace {

// RFC 7230 tchar: letters, digits and fifteen marks.
bool IsTokenChar(uint8_t c) {
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return zyl_isalnum(c);
  }
}

bool IsLowercaseTokenChar(uint8_t c) { return IsTokenChar(c) && !(c >= 'A' && c <= 'Z'); }

bool IsWhitespace(uint8_t c) { return c == ' ' || c == '\t'; }

bool IsFieldContent(uint8_t c) { return c == '\t' || (c >= 32 && c != 127); }

int ReadUnsigned(zyl_byte_cursor cursor, uint64_t* dst, uint64_t base) {
  *dst = 0;
  if (cursor.len == 0) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  const uint8_t* hex_to_num = zyl_lookup_table_hex_to_num_get();
  uint64_t value = 0;
  for (size_t i = 0; i < cursor.len; ++i) {
    const uint8_t c = cursor.ptr[i];
    uint64_t digit = 0;
    if (base == 10) {
      if (!zyl_isdigit(c)) {
        return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
      }
      digit = c - '0';
    } else {
      if (!zyl_isxdigit(c)) {
        return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
      }
      digit = hex_to_num[c];
    }
    if (value > (UINT64_MAX - digit) / base) {
      return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    }
    value = value * base + digit;
  }
  *dst = value;
  return ZYL_OP_SUCCESS;
}

bool AllOf(zyl_byte_cursor cursor, bool (*pred)(uint8_t)) {
  for (size_t i = 0; i < cursor.len; ++i) {
    if (!pred(cursor.ptr[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

int zyl_strutil_read_unsigned_num(struct zyl_byte_cursor cursor, uint64_t* dst) { return ReadUnsigned(cursor, dst, 10); }

int zyl_strutil_read_unsigned_hex(struct zyl_byte_cursor cursor, uint64_t* dst) { return ReadUnsigned(cursor, dst, 16); }

struct zyl_byte_cursor zyl_strutil_trim_http_whitespace(struct zyl_byte_cursor cursor) {
  return zyl_byte_cursor_trim_pred(&cursor, IsWhitespace);
}

bool zyl_strutil_is_http_token(struct zyl_byte_cursor token) { return token.len > 0 && AllOf(token, IsTokenChar); }

bool zyl_strutil_is_lowercase_http_token(struct zyl_byte_cursor token) {
  return token.len > 0 && AllOf(token, IsLowercaseTokenChar);
}

bool zyl_strutil_is_http_field_value(struct zyl_byte_cursor cursor) {
  if (cursor.len == 0) {
    return true;
  }
  if (IsWhitespace(cursor.ptr[0]) || IsWhitespace(cursor.ptr[cursor.len - 1])) {
    return false;
  }
  return AllOf(cursor, IsFieldContent);
}

bool zyl_strutil_is_http_reason_phrase(struct zyl_byte_cursor cursor) { return AllOf(cursor, IsFieldContent); }

bool zyl_strutil_is_http_request_target(struct zyl_byte_cursor cursor) {
  return cursor.len > 0 && AllOf(cursor, [](uint8_t c) { return c > 32; });
}
