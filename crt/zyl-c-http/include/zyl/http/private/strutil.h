// Number readers and the character-class validators of HTTP names, values
// and request targets.
#pragma once

#include "zyl/common/byte_buf.h"

int zyl_strutil_read_unsigned_num(struct zyl_byte_cursor cursor, uint64_t* dst);
int zyl_strutil_read_unsigned_hex(struct zyl_byte_cursor cursor, uint64_t* dst);
struct zyl_byte_cursor zyl_strutil_trim_http_whitespace(struct zyl_byte_cursor cursor);
bool zyl_strutil_is_http_token(struct zyl_byte_cursor token);
bool zyl_strutil_is_lowercase_http_token(struct zyl_byte_cursor token);
bool zyl_strutil_is_http_field_value(struct zyl_byte_cursor cursor);
bool zyl_strutil_is_http_reason_phrase(struct zyl_byte_cursor cursor);
bool zyl_strutil_is_http_request_target(struct zyl_byte_cursor cursor);
