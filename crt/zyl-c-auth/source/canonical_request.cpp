// First half of a signing run: date, payload hash, credential scope and the
// canonical request (or chunk / caller-supplied forms), and the tables of
// headers and parameters that signing skips or refuses.
#include <string.h>

#include "zyl/io/stream.h"
#include "signing_state.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/cal/hash.h"
#include "zyl/common/encoding.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/string.h"
#include "zyl/common/uri.h"

// Turns a signing state into the text whose hash gets signed. The entry point fills the date,
// payload hash and credential scope, then branches on the signature type to build a canonical
// request from the HTTP message, a chunk text or a caller's finished text. The builders append to
// buffers in the state, and what the request needs in addition goes into the state's result, so a
// state serves one run. Headers come before the query, because presigning puts the list of signed
// headers into a parameter. Three static tables, filled at library start, decide which names are
// skipped or refused.
#define CURSOR_LITERAL(s) {sizeof(s) - 1, reinterpret_cast<uint8_t*>(const_cast<char*>(s))}

const struct zyl_byte_cursor g_signing_name_authorization = CURSOR_LITERAL("Authorization");
const struct zyl_byte_cursor g_signing_name_date = CURSOR_LITERAL("X-Vrz-Date");
const struct zyl_byte_cursor g_signing_name_content_sha256 = CURSOR_LITERAL("x-vrz-content-sha256");
const struct zyl_byte_cursor g_signing_name_security_token = CURSOR_LITERAL("X-Vrz-Security-Token");
const struct zyl_byte_cursor g_signing_name_region_set = CURSOR_LITERAL("X-Vrz-Region-Set");
const struct zyl_byte_cursor g_signing_name_signature = CURSOR_LITERAL("X-Vrz-Signature");
const struct zyl_byte_cursor g_signing_name_algorithm = CURSOR_LITERAL("X-Vrz-Algorithm");
const struct zyl_byte_cursor g_signing_name_credential = CURSOR_LITERAL("X-Vrz-Credential");
const struct zyl_byte_cursor g_signing_name_signed_headers = CURSOR_LITERAL("X-Vrz-SignedHeaders");
const struct zyl_byte_cursor g_signing_name_expires = CURSOR_LITERAL("X-Vrz-Expires");

// Hex SHA-256 of zero bytes. It is used when there is no stream to hash, and it fills the middle
// line of a chunk's text.
const struct zyl_byte_cursor g_zyl_signed_body_value_empty_sha256 =
    CURSOR_LITERAL("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
const struct zyl_byte_cursor g_zyl_signed_body_value_unsigned_payload = CURSOR_LITERAL("UNSIGNED-PAYLOAD");
const struct zyl_byte_cursor g_zyl_signed_body_value_streaming_zyl4_hmac_sha256_payload =
    CURSOR_LITERAL("STREAMING-ZYL4-HMAC-SHA256-PAYLOAD");
const struct zyl_byte_cursor g_zyl_signed_body_value_streaming_zyl4_ecdsa_p256_sha256_payload =
    CURSOR_LITERAL("STREAMING-ZYL4-ECDSA-P256-SHA256-PAYLOAD");
const struct zyl_byte_cursor g_zyl_signed_body_value_streaming_zyl4_hmac_sha256_events =
    CURSOR_LITERAL("STREAMING-ZYL4-HMAC-SHA256-EVENTS");

namespace {

// Dropped from the signature without an error, so these headers may change or vanish on the way
// without breaking it.
const zyl_byte_cursor s_skipped_header_names[] = {
    CURSOR_LITERAL("x-vrzn-trace-id"),        CURSOR_LITERAL("User-Agent"),
    CURSOR_LITERAL("connection"),             CURSOR_LITERAL("sec-websocket-key"),
    CURSOR_LITERAL("sec-websocket-protocol"), CURSOR_LITERAL("sec-websocket-version"),
    CURSOR_LITERAL("upgrade"),
};

// Unlike the skipped names, one of these in a request fails the run, because signing may add them
// itself and a second copy would make the signed value ambiguous.
const zyl_byte_cursor* const s_forbidden_header_names[] = {
    &g_signing_name_content_sha256, &g_signing_name_date,         &g_signing_name_authorization,
    &g_signing_name_region_set,     &g_signing_name_security_token,
};

// Compared with decoded keys, so "X%2DVrz%2DDate" is caught as well as "X-Vrz-Date".
const zyl_byte_cursor* const s_forbidden_param_names[] = {
    &g_signing_name_signature,      &g_signing_name_date,           &g_signing_name_credential,
    &g_signing_name_algorithm,      &g_signing_name_signed_headers, &g_signing_name_security_token,
    &g_signing_name_expires,        &g_signing_name_region_set,
};

// The keys point at the static cursors above and the values are null, as just membership counts.
// Written at library start and clean-up, read in between.
zyl_hash_table s_skipped_headers;
zyl_hash_table s_forbidden_headers;
zyl_hash_table s_forbidden_params;

bool CursorEqIgnoreCase(const void* a, const void* b) {
  return zyl_byte_cursor_eq_ignore_case(static_cast<const zyl_byte_cursor*>(a),
                                        static_cast<const zyl_byte_cursor*>(b));
}

// Hash and equality both ignore case, and they have to agree or a lookup of "x-vrz-date" would
// miss "X-Vrz-Date". No destroy functions are given because the table doesn't own the names.
int InitTable(zyl_hash_table* table, zyl_allocator* allocator, const zyl_byte_cursor* const* names, size_t count) {
  if (zyl_hash_table_init(table, allocator, 10, zyl_hash_byte_cursor_ptr_ignore_case, CursorEqIgnoreCase, nullptr,
                          nullptr) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  for (size_t i = 0; i < count; ++i) {
    if (zyl_hash_table_put(table, names[i], nullptr, nullptr) != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
  }
  return ZYL_OP_SUCCESS;
}

bool InTable(const zyl_hash_table* table, const zyl_byte_cursor* name) {
  zyl_hash_element* element = nullptr;
  zyl_hash_table_find(table, name, &element);
  return element != nullptr;
}

struct CanonicalHeader {
  zyl_byte_cursor name;
  zyl_byte_cursor value;
  // Breaks ties between equal names: the position in the request, or the list length for headers
  // the signer adds.
  size_t index;
};

// Includes line breaks, so a value that has one is folded to a space and can't start a new line in
// the canonical text. The fixed set also keeps the result independent of the locale.
bool s_is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool s_is_padding_byte(uint8_t c) { return c == '*'; }

// Compares byte by byte in lower case without copying. When one name is the start of the other,
// the shorter sorts first: "x-vrz" before "x-vrz-date".
int CompareLower(const zyl_byte_cursor& a, const zyl_byte_cursor& b) {
  const uint8_t* lower = zyl_lookup_table_to_lower_get();
  size_t n = a.len < b.len ? a.len : b.len;
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = lower[a.ptr[i]];
    uint8_t y = lower[b.ptr[i]];
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return a.len < b.len ? -1 : (a.len > b.len ? 1 : 0);
}

int s_canonical_header_comparator(const void* lhs, const void* rhs) {
  auto* a = static_cast<const CanonicalHeader*>(lhs);
  auto* b = static_cast<const CanonicalHeader*>(rhs);
  int c = CompareLower(a->name, b->name);
  if (c != 0) {
    return c;
  }
  // The sort isn't assumed to be stable, so the index keeps repeated headers in request order;
  // their values are joined in this order, and it changes the signature.
  return a->index < b->index ? -1 : (a->index > b->index ? 1 : 0);
}

// Meant for keys and values that are already encoded, as the order can differ: raw "a1" sorts
// before "a:", but "a%3A" sorts before "a1" because '%' is 0x25 and '1' is 0x31.
int s_canonical_query_param_comparator(const void* lhs, const void* rhs) {
  auto* a = static_cast<const zyl_uri_param*>(lhs);
  auto* b = static_cast<const zyl_uri_param*>(rhs);
  int c = zyl_byte_cursor_compare_lexical(&a->key, &b->key);
  return c != 0 ? c : zyl_byte_cursor_compare_lexical(&a->value, &b->value);
}

int Append(zyl_byte_buf* buf, zyl_byte_cursor c) { return zyl_byte_buf_append_dynamic(buf, &c); }

int AppendStr(zyl_byte_buf* buf, const char* s) { return Append(buf, zyl_byte_cursor_from_c_str(s)); }

bool IsV4a(const zyl_signing_state* state) { return state->config.algorithm == ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC; }

int AppendHexSha256(zyl_allocator* allocator, zyl_byte_cursor input, zyl_byte_buf* out) {
  uint8_t digest_storage[ZYL_SHA256_LEN];
  zyl_byte_buf digest = zyl_byte_buf_from_empty_array(digest_storage, sizeof(digest_storage));
  if (zyl_sha256_compute(allocator, &input, &digest, 0) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  zyl_byte_cursor digest_cursor = zyl_byte_cursor_from_buf(&digest);
  return zyl_hex_encode_append_dynamic(&digest_cursor, out);
}

// The text, such as 20150830T123600Z, takes 16 characters, so 32 bytes leave room. It becomes the
// value of X-Vrz-Date in headers and query.
int BuildDate(zyl_signing_state* state) {
  if (zyl_byte_buf_reserve_relative(&state->date, 32) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  return zyl_date_time_to_utc_time_str(&state->config.date, ZYL_DATE_FORMAT_ISO_8601_BASIC, &state->date);
}

// Chooses the hash in three steps: a value from the config is taken as it is, a missing stream
// counts as an empty body, and otherwise the stream is hashed in blocks.
int BuildPayloadHash(zyl_signing_state* state) {
  // A fixed text such as "UNSIGNED-PAYLOAD" is signed in place of a hash, and the body isn't
  // touched.
  if (state->config.signed_body_value.len > 0) {
    return Append(&state->payload_hash, state->config.signed_body_value);
  }
  zyl_input_stream* stream = nullptr;
  if (zyl_signable_get_payload_stream(state->signable, &stream) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (stream == nullptr) {
    return Append(&state->payload_hash, g_zyl_signed_body_value_empty_sha256);
  }
  zyl_hash* hash = zyl_sha256_new(state->allocator);
  if (hash == nullptr) {
    return ZYL_OP_ERR;
  }
  int rc = ZYL_OP_ERR;
  zyl_byte_buf body = {};
  uint8_t digest_storage[ZYL_SHA256_LEN];
  zyl_byte_buf digest = zyl_byte_buf_from_empty_array(digest_storage, sizeof(digest_storage));
  if (zyl_byte_buf_init(&body, state->allocator, 4096) == ZYL_OP_SUCCESS &&
      zyl_input_stream_seek(stream, 0, ZYL_SSB_BEGIN) == ZYL_OP_SUCCESS) {
    // A body of 10000 bytes arrives in blocks of at most 4096, say 4096, 4096 and 1808. The end is
    // taken from the stream's status and not from a short or empty read, and it is checked after
    // the hash update so that the last block counts.
    for (;;) {
      body.len = 0;
      if (zyl_input_stream_read(stream, &body) != ZYL_OP_SUCCESS) {
        break;
      }
      zyl_byte_cursor chunk = zyl_byte_cursor_from_buf(&body);
      if (chunk.len > 0 && zyl_hash_update(hash, &chunk) != ZYL_OP_SUCCESS) {
        break;
      }
      zyl_stream_status status = {};
      if (zyl_input_stream_get_status(stream, &status) != ZYL_OP_SUCCESS) {
        break;
      }
      if (status.is_end_of_stream) {
        // Rewinds so that whoever sends the request can read the body from the start. If the
        // rewind fails the run fails, even though all bytes have been hashed.
        if (zyl_input_stream_seek(stream, 0, ZYL_SSB_BEGIN) == ZYL_OP_SUCCESS &&
            zyl_hash_finalize(hash, &digest, 0) == ZYL_OP_SUCCESS) {
          zyl_byte_cursor digest_cursor = zyl_byte_cursor_from_buf(&digest);
          rc = zyl_hex_encode_append_dynamic(&digest_cursor, &state->payload_hash);
        }
        break;
      }
    }
  }
  zyl_byte_buf_clean_up(&body);
  zyl_hash_destroy(hash);
  return rc;
}

// For day 20150830, region r1 and service s1, V4 gives "20150830/r1/s1/zyl4_request" and V4a gives
// "20150830/s1/zyl4_request". With the access key id in front it is also kept as
// access_credential_scope, which presigning sends as X-Vrz-Credential.
int BuildCredentialScope(zyl_signing_state* state) {
  zyl_byte_buf* scope = &state->credential_scope;
  if (zyl_byte_buf_reserve_relative(scope, 100) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (state->config.algorithm != ZYL_SIGNING_ALGORITHM_V4 &&
      state->config.algorithm != ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC) {
    return zyl_raise_error(ZYL_AUTH_SIGNING_UNSUPPORTED_ALGORITHM);
  }
  if (zyl_date_time_to_utc_time_short_str(&state->config.date, ZYL_DATE_FORMAT_ISO_8601_BASIC, scope) != 0 ||
      AppendStr(scope, "/") != 0) {
    return ZYL_OP_ERR;
  }
  if (!IsV4a(state) && (Append(scope, state->config.region) != 0 || AppendStr(scope, "/") != 0)) {
    return ZYL_OP_ERR;
  }
  if (Append(scope, state->config.service) != 0 || AppendStr(scope, "/zyl4_request") != 0) {
    return ZYL_OP_ERR;
  }
  if (Append(&state->access_credential_scope, zyl_credentials_get_access_key_id(state->config.credentials)) != 0 ||
      AppendStr(&state->access_credential_scope, "/") != 0 ||
      Append(&state->access_credential_scope, zyl_byte_cursor_from_buf(scope)) != 0) {
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Enters one header in two places: the local list that gets signed and the result that is later
// put on the request. The local list keeps cursors, so value has to stay in place until the header
// block is written; the callers pass text held by the state, config or credentials.
int s_add_authorization_header(zyl_signing_state* state, zyl_array_list* headers, size_t* total, zyl_byte_cursor name,
                               zyl_byte_cursor value) {
  // This index can equal that of a request header. It doesn't matter, because the index ranks
  // equal names and the forbidden table has kept this name out of the request.
  CanonicalHeader entry = {name, value, zyl_array_list_length(headers)};
  if (zyl_array_list_push_back(headers, &entry) != ZYL_OP_SUCCESS ||
      zyl_signing_result_append_property_list(&state->result, g_zyl_http_headers_property_list_name, &name,
                                              &value) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  *total += name.len + value.len;
  return ZYL_OP_SUCCESS;
}

// Writes the header part of the canonical request and, alongside, the signed-header list. Leaving
// aside what the signer adds, headers "B: 2", "a: x  y" and "b: 3" give "a:x y\nb:2,3\n\na;b\n".
int BuildCanonicalHeaders(zyl_signing_state* state) {
  zyl_array_list* signable_headers = nullptr;
  if (zyl_signable_get_property_list(state->signable, g_zyl_http_headers_property_list_name, &signable_headers) !=
      ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  size_t count = signable_headers != nullptr ? zyl_array_list_length(signable_headers) : 0;
  // Checks all headers before one is collected, so a header that should_sign_header would leave
  // out still fails the run if its name is forbidden.
  for (size_t i = 0; i < count; ++i) {
    zyl_signable_property_list_pair pair = {};
    zyl_array_list_get_at(signable_headers, &pair, i);
    if (InTable(&s_forbidden_headers, &pair.name)) {
      ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING, "ZYL authorization header \"%.*s\" found in request while signing",
                     static_cast<int>(pair.name.len), reinterpret_cast<const char*>(pair.name.ptr));
      return zyl_raise_error(ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER);
    }
  }
  // Guards count + 4 below. Four is the most the signer adds: token, date, region set and content
  // hash.
  if (count > SIZE_MAX - 4) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  zyl_array_list headers = {};
  if (zyl_array_list_init_dynamic(&headers, state->allocator, count + 4, sizeof(CanonicalHeader)) != 0) {
    return ZYL_OP_ERR;
  }
  int rc = ZYL_OP_ERR;
  size_t total = 0;
  const zyl_signing_config_zyl& config = state->config;
  zyl_byte_buf* block = &state->canonical_header_block;
  for (size_t i = 0; i < count; ++i) {
    zyl_signable_property_list_pair pair = {};
    zyl_array_list_get_at(signable_headers, &pair, i);
    if (config.should_sign_header != nullptr && !config.should_sign_header(&pair.name, config.should_sign_header_ud)) {
      continue;
    }
    if (InTable(&s_skipped_headers, &pair.name)) {
      continue;
    }
    CanonicalHeader entry = {pair.name, pair.value, i};
    if (zyl_array_list_push_back(&headers, &entry) != ZYL_OP_SUCCESS) {
      goto done;
    }
    total += pair.name.len + pair.value.len;
  }
  if (config.signature_type == ZYL_ST_HTTP_REQUEST_HEADERS) {
    zyl_byte_cursor token = zyl_credentials_get_session_token(config.credentials);
    if (token.len > 0) {
      // When the token is omitted from signing it still goes into the result, so the request can
      // carry it unsigned.
      if (!config.flags.omit_session_token) {
        if (s_add_authorization_header(state, &headers, &total, g_signing_name_security_token, token) != 0) {
          goto done;
        }
      } else if (zyl_signing_result_append_property_list(&state->result, g_zyl_http_headers_property_list_name,
                                                         &g_signing_name_security_token, &token) != 0) {
        goto done;
      }
    }
    if (s_add_authorization_header(state, &headers, &total, g_signing_name_date,
                                   zyl_byte_cursor_from_buf(&state->date)) != 0) {
      goto done;
    }
    if (IsV4a(state) &&
        s_add_authorization_header(state, &headers, &total, g_signing_name_region_set, config.region) != 0) {
      goto done;
    }
    if (config.signed_body_header == ZYL_SBHT_X_VRZ_CONTENT_SHA256 &&
        s_add_authorization_header(state, &headers, &total, g_signing_name_content_sha256,
                                   zyl_byte_cursor_from_buf(&state->payload_hash)) != 0) {
      goto done;
    }
  }
  {
    // The extra braces end these variables before the done label, since C++ doesn't let a goto
    // jump past an initialised variable into its scope.
    size_t entries = zyl_array_list_length(&headers);
    if (zyl_byte_buf_reserve_relative(block, total + 2 * entries) != ZYL_OP_SUCCESS) {
      goto done;
    }
    zyl_array_list_sort(&headers, s_canonical_header_comparator);
    const uint8_t* lower = zyl_lookup_table_to_lower_get();
    CanonicalHeader previous = {};
    for (size_t i = 0; i < entries; ++i) {
      CanonicalHeader entry = {};
      zyl_array_list_get_at(&headers, &entry, i);
      // A repeated name adds its value after a comma and isn't written again, neither here nor in
      // signed_headers. Sorting has put equal names side by side, so comparing with the previous
      // one is enough.
      if (i > 0 && zyl_byte_cursor_eq_ignore_case(&entry.name, &previous.name)) {
        if (zyl_byte_buf_append_byte_dynamic(block, ',') != 0) {
          goto done;
        }
      } else {
        if (i > 0 && (zyl_byte_buf_append_byte_dynamic(block, '\n') != 0 ||
                      zyl_byte_buf_append_byte_dynamic(&state->signed_headers, ';') != 0)) {
          goto done;
        }
        if (zyl_byte_buf_reserve_relative(&state->signed_headers, entry.name.len) != 0 ||
            zyl_byte_buf_append_with_lookup(&state->signed_headers, &entry.name, lower) != 0) {
          goto done;
        }
        if (zyl_byte_buf_reserve_relative(block, entry.name.len + 1) != 0 ||
            zyl_byte_buf_append_with_lookup(block, &entry.name, lower) != 0 ||
            zyl_byte_buf_append_byte_dynamic(block, ':') != 0) {
          goto done;
        }
      }
      // Trims both ends and turns each inner run of blanks into one space: "  a   b " becomes "a
      // b".
      zyl_byte_cursor value = zyl_byte_cursor_trim_pred(&entry.value, s_is_space);
      bool in_space = false;
      for (size_t k = 0; k < value.len; ++k) {
        uint8_t c = value.ptr[k];
        if (s_is_space(c)) {
          if (in_space) {
            continue;
          }
          in_space = true;
          c = ' ';
        } else {
          in_space = false;
        }
        if (zyl_byte_buf_append_byte_dynamic(block, c) != 0) {
          goto done;
        }
      }
      previous = entry;
    }
    zyl_byte_cursor signed_headers = zyl_byte_cursor_from_buf(&state->signed_headers);
    // The first break ends the last header line and the second makes the blank line that separates
    // the headers from the signed-header list. The payload hash follows directly after the final
    // break.
    if (AppendStr(block, "\n\n") != 0 || Append(block, signed_headers) != 0 || AppendStr(block, "\n") != 0) {
      goto done;
    }
  }
  rc = ZYL_OP_SUCCESS;
done:
  zyl_array_list_clean_up(&headers);
  return rc;
}

// Keeps a stack of segments: empty and "." ones are dropped, and ".." removes the last one kept,
// or does nothing at the root. "/a/./b//../c/" leaves a and c and becomes "/a/c/".
int s_append_normalized_path(zyl_byte_cursor path, zyl_allocator* allocator, zyl_byte_buf* out) {
  zyl_array_list segments = {};
  if (zyl_array_list_init_dynamic(&segments, allocator, 10, sizeof(zyl_byte_cursor)) != 0) {
    return ZYL_OP_ERR;
  }
  int rc = ZYL_OP_ERR;
  // Noted up front because the empty segment after a final slash is dropped below, and "/a/" must
  // not come out as "/a".
  bool ends_with_slash = path.len > 0 && path.ptr[path.len - 1] == '/';
  zyl_byte_cursor segment = {};
  bool ok = true;
  while (ok && zyl_byte_cursor_next_split(&path, '/', &segment)) {
    if (segment.len == 0 || zyl_byte_cursor_eq_c_str(&segment, ".")) {
      continue;
    }
    if (zyl_byte_cursor_eq_c_str(&segment, "..")) {
      if (zyl_array_list_length(&segments) > 0) {
        zyl_array_list_pop_back(&segments);
      }
      continue;
    }
    ok = zyl_array_list_push_back(&segments, &segment) == ZYL_OP_SUCCESS;
  }
  // This slash also covers the empty case: with no segments left, as for "/a/..", the path is "/".
  if (ok && AppendStr(out, "/") == 0) {
    size_t n = zyl_array_list_length(&segments);
    for (size_t i = 0; ok && i < n; ++i) {
      zyl_byte_cursor kept = {};
      zyl_array_list_get_at(&segments, &kept, i);
      ok = Append(out, kept) == 0 && (i + 1 == n ? (!ends_with_slash || AppendStr(out, "/") == 0)
                                                 : AppendStr(out, "/") == 0);
    }
    if (ok) {
      rc = ZYL_OP_SUCCESS;
    }
  }
  zyl_array_list_clean_up(&segments);
  return rc;
}

// Normalising comes before encoding, so that ".." and '/' are judged on the path as the request
// has it. With double encoding, a "%20" already there becomes "%2520".
int AppendCanonicalPath(zyl_signing_state* state, const zyl_uri* uri) {
  zyl_byte_cursor path = uri->path;
  zyl_byte_buf* out = &state->canonical_request;
  int rc = ZYL_OP_SUCCESS;
  if (state->config.flags.should_normalize_uri_path) {
    zyl_byte_buf normalized = {};
    if (zyl_byte_buf_init(&normalized, state->allocator, path.len + 2) != 0) {
      return ZYL_OP_ERR;
    }
    rc = s_append_normalized_path(path, state->allocator, &normalized);
    if (rc == ZYL_OP_SUCCESS) {
      zyl_byte_cursor text = zyl_byte_cursor_from_buf(&normalized);
      rc = state->config.flags.use_double_uri_encode ? zyl_byte_buf_append_encoding_uri_path(out, &text)
                                                     : Append(out, text);
    }
    zyl_byte_buf_clean_up(&normalized);
  } else {
    rc = state->config.flags.use_double_uri_encode ? zyl_byte_buf_append_encoding_uri_path(out, &path)
                                                   : Append(out, path);
  }
  if (rc != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  return AppendStr(out, "\n");
}

typedef int(TransformFn)(zyl_byte_buf* buffer, const zyl_byte_cursor* cursor);

// Rewrites every key and value through transform into a temporary string
// owned by temp_strings.
int s_transform_query_params(zyl_signing_state* state, zyl_array_list* params, zyl_array_list* temp_strings,
                             TransformFn* transform) {
  for (size_t i = 0; i < zyl_array_list_length(params); ++i) {
    zyl_uri_param* param = nullptr;
    zyl_array_list_get_at_ptr(params, reinterpret_cast<void**>(&param), i);
    zyl_byte_buf text = {};
    if (zyl_byte_buf_init(&text, state->allocator, param->key.len + param->value.len + 8) != 0) {
      return ZYL_OP_ERR;
    }
    // The list owns the buffer from here on, so a failed transform needs no clean-up: the caller
    // frees the whole list. The writes go through the pointer to the list's slot, as text is by
    // then a stale copy.
    if (zyl_array_list_push_back(temp_strings, &text) != ZYL_OP_SUCCESS) {
      zyl_byte_buf_clean_up(&text);
      return ZYL_OP_ERR;
    }
    zyl_byte_buf* owned = nullptr;
    zyl_array_list_get_at_ptr(temp_strings, reinterpret_cast<void**>(&owned), zyl_array_list_length(temp_strings) - 1);
    if (transform(owned, &param->key) != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
    // Key and value share one buffer. The cursors are set after both appends, since the second may
    // move the buffer; until then param keeps pointing at its old text, which is the input.
    size_t key_len = owned->len;
    if (transform(owned, &param->value) != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
    param->key = zyl_byte_cursor_from_array(owned->buffer, key_len);
    param->value = zyl_byte_cursor_from_array(owned->buffer + key_len, owned->len - key_len);
  }
  return ZYL_OP_SUCCESS;
}

// Takes the parameter in plain form. When sign is true it joins params, which get encoded later
// with the rest; in both cases an encoded copy goes straight into the result. Encoding before the
// push would encode it twice.
int s_add_authorization_query_param(zyl_signing_state* state, zyl_array_list* params, zyl_uri_param param, bool sign) {
  if (sign && zyl_array_list_push_back(params, &param) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  zyl_byte_buf* scratch = &state->scratch_buf;
  zyl_byte_buf_reset(scratch, false);
  if (zyl_byte_buf_append_encoding_uri_param(scratch, &param.key) != 0) {
    return ZYL_OP_ERR;
  }
  size_t key_len = scratch->len;
  if (zyl_byte_buf_append_encoding_uri_param(scratch, &param.value) != 0) {
    return ZYL_OP_ERR;
  }
  zyl_byte_cursor key = zyl_byte_cursor_from_array(scratch->buffer, key_len);
  zyl_byte_cursor value = zyl_byte_cursor_from_array(scratch->buffer + key_len, scratch->len - key_len);
  return zyl_signing_result_append_property_list(&state->result, g_zyl_http_query_params_property_list_name, &key,
                                                 &value);
}

// Needs access_credential_scope, date and signed_headers finished, because their text goes into
// parameters here. The signature itself isn't among them, since it is computed from this query.
int AddPresigningParams(zyl_signing_state* state, zyl_array_list* params) {
  const zyl_byte_cursor* algorithm = zyl_signing_algorithm_name(state->config.algorithm, state->config.signature_type);
  if (algorithm == nullptr) {
    return zyl_raise_error(ZYL_AUTH_SIGNING_UNSUPPORTED_SIGNATURE_TYPE);
  }
  if (s_add_authorization_query_param(state, params, {g_signing_name_algorithm, *algorithm}, true) != 0 ||
      s_add_authorization_query_param(
          state, params, {g_signing_name_credential, zyl_byte_cursor_from_buf(&state->access_credential_scope)},
          true) != 0 ||
      s_add_authorization_query_param(state, params, {g_signing_name_date, zyl_byte_cursor_from_buf(&state->date)},
                                      true) != 0 ||
      s_add_authorization_query_param(
          state, params, {g_signing_name_signed_headers, zyl_byte_cursor_from_buf(&state->signed_headers)},
          true) != 0) {
    return ZYL_OP_ERR;
  }
  if (state->config.expiration_in_seconds != 0 &&
      s_add_authorization_query_param(
          state, params, {g_signing_name_expires, zyl_byte_cursor_from_c_str(state->expiration_text)}, true) != 0) {
    return ZYL_OP_ERR;
  }
  zyl_byte_cursor token = zyl_credentials_get_session_token(state->config.credentials);
  if (token.len > 0 && s_add_authorization_query_param(state, params, {g_signing_name_security_token, token},
                                                       !state->config.flags.omit_session_token) != 0) {
    return ZYL_OP_ERR;
  }
  if (IsV4a(state) &&
      s_add_authorization_query_param(state, params, {g_signing_name_region_set, state->config.region}, true) != 0) {
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Works in passes whose order counts: split, decode, check, add, encode, sort, write. Decoding and
// encoding again gives one spelling to equal parameters, so "a%2Db" and "a-b" sign alike.
int AppendCanonicalQuery(zyl_signing_state* state, const zyl_uri* uri) {
  zyl_byte_buf* out = &state->canonical_request;
  bool presign = state->config.signature_type == ZYL_ST_HTTP_REQUEST_QUERY_PARAMS;
  size_t count = 0;
  zyl_uri_param counted = {};
  while (zyl_uri_query_string_next_param(uri, &counted)) {
    ++count;
  }
  if (presign) {
    // A starting size for the parameters that presigning adds; the lists grow past it if needed.
    // It also keeps count above zero, so a presigned request without a query doesn't take the
    // early return below.
    count += 6;
  }
  if (count == 0) {
    return AppendStr(out, "\n");
  }
  // Keeps 4 * count * sizeof(zyl_byte_buf), the size of temp_strings, from wrapping.
  if (count > SIZE_MAX / 4 / sizeof(zyl_byte_buf)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  zyl_array_list params = {};
  zyl_array_list temp_strings = {};
  int rc = ZYL_OP_ERR;
  if (zyl_array_list_init_dynamic(&params, state->allocator, count, sizeof(zyl_uri_param)) != 0 ||
      zyl_array_list_init_dynamic(&temp_strings, state->allocator, 4 * count, sizeof(zyl_byte_buf)) != 0 ||
      zyl_uri_query_string_params(uri, &params) != 0 ||
      s_transform_query_params(state, &params, &temp_strings, zyl_byte_buf_append_decoding_uri) != 0) {
    goto done;
  }
  for (size_t i = 0; i < zyl_array_list_length(&params); ++i) {
    zyl_uri_param param = {};
    zyl_array_list_get_at(&params, &param, i);
    if (InTable(&s_forbidden_params, &param.key)) {
      ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING, "ZYL authorization query param \"%.*s\" found in request while signing",
                     static_cast<int>(param.key.len), reinterpret_cast<const char*>(param.key.ptr));
      zyl_raise_error(ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_QUERY_PARAM);
      goto done;
    }
  }
  // Comes after the forbidden check, which would otherwise refuse the signer's own names, and
  // before the encoding pass, which these plain values still need.
  if (presign && AddPresigningParams(state, &params) != 0) {
    goto done;
  }
  if (s_transform_query_params(state, &params, &temp_strings, zyl_byte_buf_append_encoding_uri_param) != 0) {
    goto done;
  }
  zyl_array_list_sort(&params, s_canonical_query_param_comparator);
  for (size_t i = 0; i < zyl_array_list_length(&params); ++i) {
    zyl_uri_param param = {};
    zyl_array_list_get_at(&params, &param, i);
    // The '=' is written even without a value: "b&a=1" becomes "a=1&b=".
    if ((i > 0 && AppendStr(out, "&") != 0) || Append(out, param.key) != 0 || AppendStr(out, "=") != 0 ||
        Append(out, param.value) != 0) {
      goto done;
    }
  }
  rc = AppendStr(out, "\n");
done:
  // Freed at the very end because params point into these buffers, and the encoding pass reads
  // from those of the decoding pass.
  for (size_t i = 0; i < zyl_array_list_length(&temp_strings); ++i) {
    zyl_byte_buf* text = nullptr;
    zyl_array_list_get_at_ptr(&temp_strings, reinterpret_cast<void**>(&text), i);
    zyl_byte_buf_clean_up(text);
  }
  zyl_array_list_clean_up(&temp_strings);
  zyl_array_list_clean_up(&params);
  return rc;
}

// Puts together method, path, query, headers with their signed list, and payload hash. The headers
// are built first though they are written fourth, because the query may need signed_headers.
int BuildHttpCanonicalRequest(zyl_signing_state* state) {
  zyl_byte_cursor uri_text = {};
  if (zyl_signable_get_property(state->signable, g_zyl_http_uri_property_name, &uri_text) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  zyl_uri uri = {};
  if (zyl_uri_init_parse(&uri, state->allocator, &uri_text) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  int rc = ZYL_OP_ERR;
  zyl_byte_cursor method = {};
  if (BuildCanonicalHeaders(state) != 0) {
    goto done;
  }
  zyl_signable_get_property(state->signable, g_zyl_http_method_property_name, &method);
  if (Append(&state->canonical_request, method) != 0 || AppendStr(&state->canonical_request, "\n") != 0 ||
      AppendCanonicalPath(state, &uri) != 0 || AppendCanonicalQuery(state, &uri) != 0 ||
      Append(&state->canonical_request, zyl_byte_cursor_from_buf(&state->canonical_header_block)) != 0 ||
      Append(&state->canonical_request, zyl_byte_cursor_from_buf(&state->payload_hash)) != 0) {
    goto done;
  }
  rc = AppendHexSha256(state->allocator, zyl_byte_cursor_from_buf(&state->canonical_request),
                       &state->string_to_sign_payload);
done:
  zyl_uri_clean_up(&uri);
  return rc;
}

// Has no headers or path to cover: the text is the previous signature, a fixed hash of nothing and
// the payload hash, one per line. Including the previous signature ties the chunks together in
// order.
int BuildChunk(zyl_signing_state* state) {
  zyl_byte_cursor previous = {};
  if (zyl_signable_get_property(state->signable, g_zyl_previous_signature_property_name, &previous) !=
      ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING, "(id=%p) Chunk signable missing previous signature property",
                   static_cast<const void*>(state->signable));
    return zyl_raise_error(ZYL_AUTH_SIGNING_MISSING_PREVIOUS_SIGNATURE);
  }
  previous = zyl_trim_padded_sigv4a_signature(previous);
  zyl_byte_buf* out = &state->string_to_sign_payload;
  if (Append(out, previous) != 0 || AppendStr(out, "\n") != 0 ||
      Append(out, g_zyl_signed_body_value_empty_sha256) != 0 ||
      AppendStr(out, "\n") != 0 || Append(out, zyl_byte_cursor_from_buf(&state->payload_hash)) != 0) {
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Takes the caller's canonical request as it is and recovers signed_headers from it, which
// BuildCanonicalHeaders would otherwise have filled.
int BuildFromCanonicalRequest(zyl_signing_state* state) {
  zyl_byte_cursor text = {};
  if (zyl_signable_get_property(state->signable, g_zyl_canonical_request_property_name, &text) != ZYL_OP_SUCCESS ||
      Append(&state->canonical_request, text) != 0) {
    return ZYL_OP_ERR;
  }
  zyl_array_list lines = {};
  if (zyl_array_list_init_dynamic(&lines, state->allocator, 20, sizeof(zyl_byte_cursor)) != 0) {
    return ZYL_OP_ERR;
  }
  int rc = ZYL_OP_ERR;
  if (zyl_byte_cursor_split_on_char(&text, '\n', &lines) == ZYL_OP_SUCCESS) {
    size_t n = zyl_array_list_length(&lines);
    rc = ZYL_OP_SUCCESS;
    // The payload hash is the last line and the signed headers stand before it: with 8 lines,
    // index 6. A text with fewer than two lines leaves signed_headers empty and isn't an error.
    if (n >= 2) {
      zyl_byte_cursor signed_headers = {};
      zyl_array_list_get_at(&lines, &signed_headers, n - 2);
      rc = Append(&state->signed_headers, signed_headers);
    }
  }
  zyl_array_list_clean_up(&lines);
  if (rc != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  return AppendHexSha256(state->allocator, zyl_byte_cursor_from_buf(&state->canonical_request),
                         &state->string_to_sign_payload);
}

}  // namespace

// Strips '*' at both ends by narrowing the cursor, with no copy, so the result lives as long as
// the input: "ab12**" gives "ab12". A signature without '*' comes back unchanged.
struct zyl_byte_cursor zyl_trim_padded_sigv4a_signature(struct zyl_byte_cursor signature) {
  return zyl_byte_cursor_trim_pred(&signature, s_is_padding_byte);
}

int zyl_signing_init_signing_tables(struct zyl_allocator* allocator) {
  const zyl_byte_cursor* skipped[ZYL_ARRAY_SIZE(s_skipped_header_names)];
  for (size_t i = 0; i < ZYL_ARRAY_SIZE(s_skipped_header_names); ++i) {
    skipped[i] = &s_skipped_header_names[i];
  }
  if (InitTable(&s_skipped_headers, allocator, skipped, ZYL_ARRAY_SIZE(skipped)) != 0 ||
      InitTable(&s_forbidden_headers, allocator, s_forbidden_header_names, ZYL_ARRAY_SIZE(s_forbidden_header_names)) !=
          0 ||
      InitTable(&s_forbidden_params, allocator, s_forbidden_param_names, ZYL_ARRAY_SIZE(s_forbidden_param_names)) !=
          0) {
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Names can't be looked up after this, so signing runs have to be finished first.
void zyl_signing_clean_up_signing_tables(void) {
  zyl_hash_table_clean_up(&s_skipped_headers);
  zyl_hash_table_clean_up(&s_forbidden_headers);
  zyl_hash_table_clean_up(&s_forbidden_params);
}

// Runs the shared steps and then one builder. The buffers are appended to and not cleared, so a
// state has to come in empty; a second call would sign doubled text.
int zyl_signing_build_canonical_request(struct zyl_signing_state* state) {
  if (BuildDate(state) != 0 || BuildPayloadHash(state) != 0 || BuildCredentialScope(state) != 0) {
    return ZYL_OP_ERR;
  }
  switch (state->config.signature_type) {
    case ZYL_ST_HTTP_REQUEST_HEADERS:
    case ZYL_ST_HTTP_REQUEST_QUERY_PARAMS:
      return BuildHttpCanonicalRequest(state);
    case ZYL_ST_HTTP_REQUEST_CHUNK:
      return BuildChunk(state);
    case ZYL_ST_CANONICAL_REQUEST_HEADERS:
    case ZYL_ST_CANONICAL_REQUEST_QUERY_PARAMS:
      return BuildFromCanonicalRequest(state);
    // ZYL_ST_HTTP_REQUEST_EVENT and unknown values end here.
    default:
      return zyl_raise_error(ZYL_AUTH_SIGNING_UNSUPPORTED_SIGNATURE_TYPE);
  }
}
