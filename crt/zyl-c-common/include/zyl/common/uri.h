// Splitting a URI into scheme, authority (user information, host, port), path
// and query string; building one from parts; query parameters; percent-coding.
#pragma once

#include "zyl/common/byte_buf.h"

struct zyl_array_list;

// The caller owns the record; every cursor points into uri_str (or at a
// constant "/") and stays valid until zyl_uri_clean_up. Absent parts are empty.
struct zyl_uri {
  struct zyl_allocator* allocator;
  struct zyl_byte_buf uri_str;
  struct zyl_byte_cursor scheme;
  struct zyl_byte_cursor authority;
  struct zyl_byte_cursor userinfo;
  struct zyl_byte_cursor user;
  struct zyl_byte_cursor password;
  struct zyl_byte_cursor host_name;
  uint16_t port;
  struct zyl_byte_cursor path;
  struct zyl_byte_cursor query_string;
  struct zyl_byte_cursor path_and_query;
};

struct zyl_uri_param {
  struct zyl_byte_cursor key;
  struct zyl_byte_cursor value;
};

// query_params (an array list of zyl_uri_param) and query_string exclude each other.
struct zyl_uri_builder_options {
  struct zyl_byte_cursor scheme;
  struct zyl_byte_cursor path;
  struct zyl_byte_cursor host_name;
  uint16_t port;
  struct zyl_array_list* query_params;
  struct zyl_byte_cursor query_string;
};

int zyl_uri_init_parse(struct zyl_uri* uri, struct zyl_allocator* allocator, const struct zyl_byte_cursor* uri_str);
int zyl_uri_init_from_builder_options(struct zyl_uri* uri, struct zyl_allocator* allocator,
                                      const struct zyl_uri_builder_options* options);
void zyl_uri_clean_up(struct zyl_uri* uri);

const struct zyl_byte_cursor* zyl_uri_scheme(const struct zyl_uri* uri);
const struct zyl_byte_cursor* zyl_uri_authority(const struct zyl_uri* uri);
const struct zyl_byte_cursor* zyl_uri_path(const struct zyl_uri* uri);
const struct zyl_byte_cursor* zyl_uri_query_string(const struct zyl_uri* uri);
const struct zyl_byte_cursor* zyl_uri_path_and_query(const struct zyl_uri* uri);
const struct zyl_byte_cursor* zyl_uri_host_name(const struct zyl_uri* uri);
uint16_t zyl_uri_port(const struct zyl_uri* uri);

// The parameter after *param (a zeroed param starts at the beginning); false
// when none is left. Parameters keep their encoded form.
bool zyl_uri_query_string_next_param(const struct zyl_uri* uri, struct zyl_uri_param* param);
// Appends every parameter to out_params (elements zyl_uri_param).
int zyl_uri_query_string_params(const struct zyl_uri* uri, struct zyl_array_list* out_params);

// Percent-encoding: letters, digits and "-._~" stay, and "/" too for a path.
int zyl_byte_buf_append_encoding_uri_path(struct zyl_byte_buf* buffer, const struct zyl_byte_cursor* cursor);
int zyl_byte_buf_append_encoding_uri_param(struct zyl_byte_buf* buffer, const struct zyl_byte_cursor* cursor);
// Percent-decoding; "+" stays "+". Bytes decoded before a bad escape stay appended.
int zyl_byte_buf_append_decoding_uri(struct zyl_byte_buf* buffer, const struct zyl_byte_cursor* cursor);
