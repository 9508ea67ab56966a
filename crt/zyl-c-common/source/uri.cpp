// URI parsing is a small state machine over the record's own copy of the text.
#include "zyl/common/uri.h"

#include <string.h>

#include "zyl/common/array_list.h"
#include "zyl/common/error.h"

namespace {

enum ParserState { kScheme, kAuthority, kPath, kQueryString, kFinished, kError };

uint8_t s_slash = '/';

// The index of the first c in cursor, or -1.
ptrdiff_t Find(const zyl_byte_cursor& cursor, uint8_t c) {
  if (cursor.len == 0) {
    return -1;
  }
  const void* at = memchr(cursor.ptr, c, cursor.len);
  return at == nullptr ? -1 : static_cast<const uint8_t*>(at) - cursor.ptr;
}

zyl_byte_cursor Sub(const zyl_byte_cursor& cursor, size_t from, size_t len) {
  zyl_byte_cursor out;
  out.ptr = cursor.ptr + from;
  out.len = len;
  return out;
}

zyl_byte_cursor Rest(const zyl_byte_cursor& cursor, size_t from) { return Sub(cursor, from, cursor.len - from); }

bool ParsePort(const zyl_byte_cursor& digits, uint16_t* port) {
  if (digits.len > 5) {
    return false;
  }
  uint32_t value = 0;
  for (size_t i = 0; i < digits.len; ++i) {
    if (!zyl_isdigit(digits.ptr[i])) {
      return false;
    }
    value = value * 10 + static_cast<uint32_t>(digits.ptr[i] - '0');
  }
  if (value > 65535) {
    return false;
  }
  *port = static_cast<uint16_t>(value);
  return true;
}

bool ParseAuthorityParts(zyl_uri* uri) {
  zyl_byte_cursor host_part = uri->authority;
  ptrdiff_t at = Find(host_part, '@');
  if (at >= 0) {
    uri->userinfo = Sub(host_part, 0, static_cast<size_t>(at));
    ptrdiff_t colon = Find(uri->userinfo, ':');
    if (colon >= 0) {
      uri->user = Sub(uri->userinfo, 0, static_cast<size_t>(colon));
      uri->password = Rest(uri->userinfo, static_cast<size_t>(colon) + 1);
    } else {
      uri->user = uri->userinfo;
    }
    host_part = Rest(host_part, static_cast<size_t>(at) + 1);
  }
  ptrdiff_t colon = Find(host_part, ':');
  if (colon < 0) {
    uri->host_name = host_part;
    uri->port = 0;
    return true;
  }
  uri->host_name = Sub(host_part, 0, static_cast<size_t>(colon));
  return ParsePort(Rest(host_part, static_cast<size_t>(colon) + 1), &uri->port);
}

ParserState ParseScheme(zyl_uri* uri, zyl_byte_cursor* rest) {
  ptrdiff_t colon = Find(*rest, ':');
  if (colon < 0) {
    return kAuthority;
  }
  size_t c = static_cast<size_t>(colon);
  // "host:8080/x" has no scheme: only ":" followed by "/" ends one.
  if (c + 1 >= rest->len || rest->ptr[c + 1] != '/') {
    return kAuthority;
  }
  if (c + 3 > rest->len || rest->ptr[c + 2] != '/') {
    return kError;
  }
  uri->scheme = Sub(*rest, 0, c);
  *rest = Rest(*rest, c + 3);
  return kAuthority;
}

ParserState ParseAuthority(zyl_uri* uri, zyl_byte_cursor* rest) {
  ptrdiff_t slash = Find(*rest, '/');
  ptrdiff_t question = Find(*rest, '?');
  if (slash < 0 && question < 0) {
    if (rest->len == 0) {
      return kError;
    }
    uri->authority = *rest;
    uri->path.ptr = &s_slash;
    uri->path.len = 1;
    uri->path_and_query = uri->path;
    return ParseAuthorityParts(uri) ? kFinished : kError;
  }
  ParserState next = slash >= 0 ? kPath : kQueryString;
  size_t end = static_cast<size_t>(slash >= 0 ? slash : question);
  uri->authority = Sub(*rest, 0, end);
  *rest = Rest(*rest, end);
  if (uri->authority.len > 0 && !ParseAuthorityParts(uri)) {
    return kError;
  }
  return next;
}

ParserState ParsePath(zyl_uri* uri, zyl_byte_cursor* rest) {
  uri->path_and_query = *rest;
  ptrdiff_t question = Find(*rest, '?');
  if (question < 0) {
    uri->path = *rest;
    return kFinished;
  }
  uri->path = Sub(*rest, 0, static_cast<size_t>(question));
  *rest = Rest(*rest, static_cast<size_t>(question));
  return kQueryString;
}

ParserState ParseQueryString(zyl_uri* uri, zyl_byte_cursor* rest) {
  if (uri->path_and_query.len == 0) {
    uri->path_and_query = *rest;
  }
  uri->query_string = rest->len > 0 ? Rest(*rest, 1) : *rest;
  return kFinished;
}

int ParseCopy(zyl_uri* uri) {
  zyl_byte_cursor rest = zyl_byte_cursor_from_buf(&uri->uri_str);
  ParserState state = kScheme;
  while (state == kScheme || state == kAuthority || state == kPath || state == kQueryString) {
    switch (state) {
      case kScheme:
        state = ParseScheme(uri, &rest);
        break;
      case kAuthority:
        state = ParseAuthority(uri, &rest);
        break;
      case kPath:
        state = ParsePath(uri, &rest);
        break;
      default:
        state = ParseQueryString(uri, &rest);
        break;
    }
  }
  if (state == kError) {
    zyl_byte_buf_clean_up(&uri->uri_str);
    memset(uri, 0, sizeof(*uri));
    return zyl_raise_error(ZYL_ERROR_MALFORMED_INPUT_STRING);
  }
  return ZYL_OP_SUCCESS;
}

bool IsUnreserved(uint8_t c) { return zyl_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

int AppendEncoding(zyl_byte_buf* buffer, const zyl_byte_cursor* cursor, bool keep_slash) {
  if (cursor->len > SIZE_MAX / 3) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  if (zyl_byte_buf_reserve_relative(buffer, cursor->len * 3) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  static const char kUpperHex[] = "0123456789ABCDEF";
  uint8_t* out = buffer->buffer + buffer->len;
  for (size_t i = 0; i < cursor->len; ++i) {
    uint8_t c = cursor->ptr[i];
    if (IsUnreserved(c) || (keep_slash && c == '/')) {
      *out++ = c;
    } else {
      *out++ = '%';
      *out++ = static_cast<uint8_t>(kUpperHex[c >> 4]);
      *out++ = static_cast<uint8_t>(kUpperHex[c & 0x0F]);
    }
  }
  buffer->len = static_cast<size_t>(out - buffer->buffer);
  return ZYL_OP_SUCCESS;
}

bool AppendCursor(zyl_byte_buf* buf, zyl_byte_cursor cursor) { return zyl_byte_buf_write_from_whole_cursor(buf, cursor); }

}  // namespace

int zyl_uri_init_parse(struct zyl_uri* uri, struct zyl_allocator* allocator, const struct zyl_byte_cursor* uri_str) {
  memset(uri, 0, sizeof(*uri));
  if (zyl_byte_buf_init_copy_from_cursor(&uri->uri_str, allocator, *uri_str) != ZYL_OP_SUCCESS) {
    memset(uri, 0, sizeof(*uri));
    return ZYL_OP_ERR;
  }
  uri->allocator = allocator;
  return ParseCopy(uri);
}

int zyl_uri_init_from_builder_options(struct zyl_uri* uri, struct zyl_allocator* allocator,
                                      const struct zyl_uri_builder_options* options) {
  memset(uri, 0, sizeof(*uri));
  if (options->query_params != nullptr && options->query_string.len > 0) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  size_t len = options->host_name.len + options->path.len + 6 + 1;
  if (options->scheme.len > 0) {
    len += options->scheme.len + 3;
  }
  size_t param_count = options->query_params != nullptr ? zyl_array_list_length(options->query_params) : 0;
  for (size_t i = 0; i < param_count; ++i) {
    zyl_uri_param* param = nullptr;
    zyl_array_list_get_at_ptr(options->query_params, reinterpret_cast<void**>(&param), i);
    len += param->key.len + param->value.len + 2;
  }
  len += options->query_string.len;
  if (zyl_byte_buf_init(&uri->uri_str, allocator, len) != ZYL_OP_SUCCESS) {
    memset(uri, 0, sizeof(*uri));
    return ZYL_OP_ERR;
  }
  uri->allocator = allocator;
  zyl_byte_buf* out = &uri->uri_str;
  if (options->scheme.len > 0) {
    AppendCursor(out, options->scheme);
    AppendCursor(out, zyl_byte_cursor_from_c_str("://"));
  }
  AppendCursor(out, options->host_name);
  if (options->port != 0) {
    char port_text[8];
    int n = 0;
    char digits[6];
    for (unsigned port = options->port; port > 0; port /= 10) {
      digits[n++] = static_cast<char>('0' + port % 10);
    }
    port_text[0] = ':';
    for (int i = 0; i < n; ++i) {
      port_text[1 + i] = digits[n - 1 - i];
    }
    AppendCursor(out, zyl_byte_cursor_from_array(port_text, static_cast<size_t>(n) + 1));
  }
  AppendCursor(out, options->path);
  if (param_count > 0) {
    zyl_byte_buf_write_u8(out, '?');
    for (size_t i = 0; i < param_count; ++i) {
      zyl_uri_param* param = nullptr;
      zyl_array_list_get_at_ptr(options->query_params, reinterpret_cast<void**>(&param), i);
      if (i > 0) {
        zyl_byte_buf_write_u8(out, '&');
      }
      AppendCursor(out, param->key);
      zyl_byte_buf_write_u8(out, '=');
      AppendCursor(out, param->value);
    }
  } else if (options->query_string.len > 0) {
    zyl_byte_buf_write_u8(out, '?');
    AppendCursor(out, options->query_string);
  }
  return ParseCopy(uri);
}

void zyl_uri_clean_up(struct zyl_uri* uri) {
  if (uri->uri_str.allocator != nullptr) {
    zyl_byte_buf_clean_up(&uri->uri_str);
  }
  memset(uri, 0, sizeof(*uri));
}

const struct zyl_byte_cursor* zyl_uri_scheme(const struct zyl_uri* uri) { return &uri->scheme; }
const struct zyl_byte_cursor* zyl_uri_authority(const struct zyl_uri* uri) { return &uri->authority; }
const struct zyl_byte_cursor* zyl_uri_path(const struct zyl_uri* uri) { return &uri->path; }
const struct zyl_byte_cursor* zyl_uri_query_string(const struct zyl_uri* uri) { return &uri->query_string; }
const struct zyl_byte_cursor* zyl_uri_path_and_query(const struct zyl_uri* uri) { return &uri->path_and_query; }
const struct zyl_byte_cursor* zyl_uri_host_name(const struct zyl_uri* uri) { return &uri->host_name; }
uint16_t zyl_uri_port(const struct zyl_uri* uri) { return uri->port; }

bool zyl_uri_query_string_next_param(const struct zyl_uri* uri, struct zyl_uri_param* param) {
  const zyl_byte_cursor& query = uri->query_string;
  if (query.len == 0) {
    return false;
  }
  size_t pos = 0;
  if (param->key.ptr != nullptr) {
    const uint8_t* resume = param->value.ptr != nullptr ? param->value.ptr + param->value.len : param->key.ptr + param->key.len;
    if (resume < query.ptr || resume > query.ptr + query.len) {
      return false;
    }
    pos = static_cast<size_t>(resume - query.ptr);
  }
  while (pos < query.len) {
    if (query.ptr[pos] == '&') {
      ++pos;
      continue;
    }
    zyl_byte_cursor piece = Rest(query, pos);
    ptrdiff_t amp = Find(piece, '&');
    if (amp >= 0) {
      piece.len = static_cast<size_t>(amp);
    }
    ptrdiff_t eq = Find(piece, '=');
    if (eq >= 0) {
      param->key = Sub(piece, 0, static_cast<size_t>(eq));
      param->value = Rest(piece, static_cast<size_t>(eq) + 1);
    } else {
      param->key = piece;
      // An empty value placed after the key, so the next search resumes there.
      param->value = Sub(piece, piece.len, 0);
    }
    return true;
  }
  return false;
}

int zyl_uri_query_string_params(const struct zyl_uri* uri, struct zyl_array_list* out_params) {
  zyl_uri_param param;
  memset(&param, 0, sizeof(param));
  while (zyl_uri_query_string_next_param(uri, &param)) {
    if (zyl_array_list_push_back(out_params, &param) != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
  }
  return ZYL_OP_SUCCESS;
}

int zyl_byte_buf_append_encoding_uri_path(struct zyl_byte_buf* buffer, const struct zyl_byte_cursor* cursor) {
  return AppendEncoding(buffer, cursor, true);
}

int zyl_byte_buf_append_encoding_uri_param(struct zyl_byte_buf* buffer, const struct zyl_byte_cursor* cursor) {
  return AppendEncoding(buffer, cursor, false);
}

int zyl_byte_buf_append_decoding_uri(struct zyl_byte_buf* buffer, const struct zyl_byte_cursor* cursor) {
  if (zyl_byte_buf_reserve_relative(buffer, cursor->len) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  const uint8_t* hex = zyl_lookup_table_hex_to_num_get();
  for (size_t i = 0; i < cursor->len; ++i) {
    uint8_t c = cursor->ptr[i];
    if (c == '%') {
      if (i + 2 >= cursor->len) {
        return zyl_raise_error(ZYL_ERROR_MALFORMED_INPUT_STRING);
      }
      uint8_t hi = cursor->ptr[i + 1];
      uint8_t lo = cursor->ptr[i + 2];
      if (!zyl_isxdigit(hi) || !zyl_isxdigit(lo)) {
        return zyl_raise_error(ZYL_ERROR_MALFORMED_INPUT_STRING);
      }
      c = static_cast<uint8_t>((hex[hi] << 4) | hex[lo]);
      i += 2;
    }
    buffer->buffer[buffer->len++] = c;
  }
  return ZYL_OP_SUCCESS;
}
