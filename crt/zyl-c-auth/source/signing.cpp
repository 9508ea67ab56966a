// Second half of a signing run: configuration checks, the run itself, the
// string to sign, the signature, the authorization value and the check of
// version-4a signatures.
#include <inttypes.h>
#include <stdio.h>

#include "signing_state.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/cal/ecc.h"
#include "zyl/cal/hash.h"
#include "zyl/cal/hmac.h"
#include "zyl/common/allocator.h"
#include "zyl/common/encoding.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"

// Takes the length from sizeof, minus the closing NUL, so it works for string literals but not for
// a char pointer. ZYL4-HMAC-SHA256 gives 17 - 1 = 16. The cast drops const, so the bytes must
// never be written through the cursor.
#define CURSOR_LITERAL(s) {sizeof(s) - 1, reinterpret_cast<uint8_t*>(const_cast<char*>(s))}

namespace {

// These names are the first line of the string to sign and also open the authorization header, so
// a changed byte here changes every signature. Chunks have names of their own, which keeps a chunk
// signature distinct from a request signature.
const zyl_byte_cursor s_v4_request = CURSOR_LITERAL("ZYL4-HMAC-SHA256");
const zyl_byte_cursor s_v4a_request = CURSOR_LITERAL("ZYL4-ECDSA-P256-SHA256");
const zyl_byte_cursor s_v4_chunk = CURSOR_LITERAL("ZYL4-HMAC-SHA256-PAYLOAD");
const zyl_byte_cursor s_v4a_chunk = CURSOR_LITERAL("ZYL4-ECDSA-P256-SHA256-PAYLOAD");
// Length in hex digits that version-4a chunk signatures are padded to. A DER signature on P-256
// takes at most 72 bytes (two integers of up to 33 bytes with 2-byte headers, plus a 2-byte outer
// header), hence 144 digits.
const size_t kPaddedSignatureLength = 144;

// The buffer may move when it grows, so cursors taken from it earlier must not be used after an
// append.
int Append(zyl_byte_buf* buf, zyl_byte_cursor c) { return zyl_byte_buf_append_dynamic(buf, &c); }

int AppendStr(zyl_byte_buf* buf, const char* s) { return Append(buf, zyl_byte_cursor_from_c_str(s)); }

// Logs and returns failure in one step. Passing 0 keeps the error the failed callee has already
// raised; any other value replaces it.
int Fail(const char* message, int error) {
  ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING, "%s", message);
  return error != 0 ? zyl_raise_error(error) : ZYL_OP_ERR;
}

// Some failures, such as an unknown property name on an HTTP signable, return an error without
// raising a code. FinishRun reads error code 0 as success, so the fallback keeps such a failure
// from being reported as a good result.
int LastErrorOr(int fallback) {
  int error = zyl_last_error();
  return error != 0 ? error : fallback;
}

// Derives the signing key by a chain of HMACs, each output keying the next: date, region, service,
// terminator. The last key then signs the string to sign, and the MAC is appended to the state's
// signature as 64 hex digits.
int AppendV4Signature(zyl_signing_state* state) {
  zyl_byte_cursor secret = zyl_credentials_get_secret_access_key(state->config.credentials);
  zyl_byte_buf key = {};
  // The four extra bytes hold the ZYL4 prefix. The appends below do not grow the buffer, so the
  // size has to be exact: a 40-byte secret needs 44.
  if (zyl_byte_buf_init(&key, state->allocator, secret.len + 4) != 0) {
    return ZYL_OP_ERR;
  }
  int rc = ZYL_OP_ERR;
  // Two buffers take turns, since a step cannot write its output over the key it is reading. Date
  // goes to a, region to b, service to a, terminator to b, and the final MAC to a.
  uint8_t mac_a[ZYL_SHA256_HMAC_LEN];
  uint8_t mac_b[ZYL_SHA256_HMAC_LEN];
  zyl_byte_buf a = zyl_byte_buf_from_empty_array(mac_a, sizeof(mac_a));
  zyl_byte_buf b = zyl_byte_buf_from_empty_array(mac_b, sizeof(mac_b));
  zyl_byte_cursor prefix = zyl_byte_cursor_from_c_str("ZYL4");
  // Only the first eight bytes, the day part, enter the key; the full timestamp is in the string
  // to sign. A shorter date is taken whole, so the read stays within the buffer.
  zyl_byte_cursor date = zyl_byte_cursor_from_array(state->date.buffer, state->date.len < 8 ? state->date.len : 8);
  zyl_byte_cursor terminator = zyl_byte_cursor_from_c_str("zyl4_request");
  zyl_byte_cursor string_to_sign = zyl_byte_cursor_from_buf(&state->string_to_sign);
  if (zyl_byte_buf_append(&key, &prefix) == 0 && zyl_byte_buf_append(&key, &secret) == 0) {
    zyl_byte_cursor k = zyl_byte_cursor_from_buf(&key);
    zyl_byte_cursor ka = {};
    zyl_byte_cursor kb = {};
    // The comma expressions run left to right: take a cursor on the last output, empty the other
    // buffer, then compute into it. The reset is needed because a full buffer has no room for
    // another MAC. Any failing step ends the chain with rc still an error.
    if (zyl_sha256_hmac_compute(state->allocator, &k, &date, &a, 0) == 0 &&
        (ka = zyl_byte_cursor_from_buf(&a), zyl_sha256_hmac_compute(state->allocator, &ka, &state->config.region,
                                                                    &b, 0) == 0) &&
        (kb = zyl_byte_cursor_from_buf(&b), zyl_byte_buf_reset(&a, true),
         zyl_sha256_hmac_compute(state->allocator, &kb, &state->config.service, &a, 0) == 0) &&
        (ka = zyl_byte_cursor_from_buf(&a), zyl_byte_buf_reset(&b, true),
         zyl_sha256_hmac_compute(state->allocator, &ka, &terminator, &b, 0) == 0) &&
        (kb = zyl_byte_cursor_from_buf(&b), zyl_byte_buf_reset(&a, true),
         zyl_sha256_hmac_compute(state->allocator, &kb, &string_to_sign, &a, 0) == 0)) {
      zyl_byte_cursor mac = zyl_byte_cursor_from_buf(&a);
      rc = zyl_hex_encode_append_dynamic(&mac, &state->signature);
    }
  }
  // The intermediate MACs are signing keys in their own right, so they are wiped on success and
  // failure alike.
  zyl_secure_zero(mac_a, sizeof(mac_a));
  zyl_secure_zero(mac_b, sizeof(mac_b));
  zyl_byte_buf_clean_up_secure(&key);
  return rc;
}

// Signs the SHA-256 digest of the string to sign with the ECC key in the credentials and appends
// the DER result as hex. DER length varies with the numbers in it, so unlike a version-4 signature
// this one has no fixed length.
int AppendV4aSignature(zyl_signing_state* state) {
  zyl_ecc_key_pair* key = zyl_credentials_get_ecc_key_pair(state->config.credentials);
  // Plain credentials have no key pair; callers must have swapped in the derived ECC credentials
  // before getting here.
  if (key == nullptr) {
    return zyl_raise_error(ZYL_AUTH_SIGNING_INVALID_CREDENTIALS);
  }
  uint8_t digest_storage[ZYL_SHA256_LEN];
  zyl_byte_buf digest = zyl_byte_buf_from_empty_array(digest_storage, sizeof(digest_storage));
  zyl_byte_cursor string_to_sign = zyl_byte_cursor_from_buf(&state->string_to_sign);
  if (zyl_sha256_compute(state->allocator, &string_to_sign, &digest, 0) != 0) {
    return ZYL_OP_ERR;
  }
  zyl_byte_buf der = {};
  // The capacity comes from the key as an upper bound; the cursor taken afterwards uses the length
  // actually written.
  if (zyl_byte_buf_init(&der, state->allocator, zyl_ecc_key_pair_signature_length(key)) != 0) {
    return ZYL_OP_ERR;
  }
  zyl_byte_cursor digest_cursor = zyl_byte_cursor_from_buf(&digest);
  int rc = ZYL_OP_ERR;
  if (zyl_ecc_key_pair_sign_message(key, &digest_cursor, &der) == 0) {
    zyl_byte_cursor der_cursor = zyl_byte_cursor_from_buf(&der);
    rc = zyl_hex_encode_append_dynamic(&der_cursor, &state->signature);
  }
  zyl_byte_buf_clean_up(&der);
  return rc;
}

// Appends to state->signature without clearing it, so it must run once per state.
int AppendSignature(zyl_signing_state* state) {
  switch (state->config.algorithm) {
    case ZYL_SIGNING_ALGORITHM_V4:
      return AppendV4Signature(state);
    case ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC:
      return AppendV4aSignature(state);
    default:
      return zyl_raise_error(ZYL_AUTH_SIGNING_UNSUPPORTED_ALGORITHM);
  }
}

// The canonical-request types count as header or query types too, because their results are
// delivered in the same form. A chunk is neither.
bool IsHeaderType(zyl_signature_type type) {
  return type == ZYL_ST_HTTP_REQUEST_HEADERS || type == ZYL_ST_CANONICAL_REQUEST_HEADERS;
}

bool IsQueryType(zyl_signature_type type) {
  return type == ZYL_ST_HTTP_REQUEST_QUERY_PARAMS || type == ZYL_ST_CANONICAL_REQUEST_QUERY_PARAMS;
}

// Runs the three build steps in order, each relying on what the one before left in the state, then
// reports once through on_complete and destroys the state. Callers must not touch the state
// afterwards.
void FinishRun(zyl_signing_state* state) {
  const void* id = state->signable;
  const char* algorithm = zyl_signing_algorithm_to_string(state->config.algorithm);
  // An error set earlier, such as missing credentials, skips all the building and goes straight to
  // the callback.
  if (state->error_code == 0) {
    if (zyl_signing_build_canonical_request(state) != ZYL_OP_SUCCESS) {
      state->error_code = LastErrorOr(ZYL_ERROR_UNKNOWN);
      ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING,
                     "(id=%p) Signing failed to build canonical request via algorithm %s, error %d(%s)", id, algorithm,
                     state->error_code, zyl_error_debug_str(state->error_code));
    } else {
      ZYL_LOGF_INFO(ZYL_LS_AUTH_SIGNING, "(id=%p) Signing successfully built canonical request for algorithm %s",
                    id, algorithm);
      if (zyl_signing_build_string_to_sign(state) != ZYL_OP_SUCCESS) {
        state->error_code = LastErrorOr(ZYL_ERROR_UNKNOWN);
        ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING,
                       "(id=%p) Signing failed to build string-to-sign via algorithm %s, error %d(%s)", id, algorithm,
                       state->error_code, zyl_error_debug_str(state->error_code));
      } else {
        ZYL_LOGF_INFO(ZYL_LS_AUTH_SIGNING,
                      "(id=%p) Signing successfully built string-to-sign via algorithm %s, with contents \n%.*s\n", id,
                      algorithm, static_cast<int>(state->string_to_sign.len),
                      reinterpret_cast<const char*>(state->string_to_sign.buffer));
        if (zyl_signing_build_authorization_value(state) != ZYL_OP_SUCCESS) {
          state->error_code = LastErrorOr(ZYL_ERROR_UNKNOWN);
          ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING,
                         "(id=%p) Signing failed to build final authorization value via algorithm %s", id, algorithm);
        }
      }
    }
  }
  // The result lives inside the state, so the pointer is good only during the callback; a receiver
  // that wants to keep anything has to copy it. On failure it gets null, never a partly filled
  // result.
  if (state->error_code == 0) {
    state->on_complete(&state->result, 0, state->userdata);
  } else {
    state->on_complete(nullptr, state->error_code, state->userdata);
  }
  zyl_signing_state_destroy(state);
}

// Continues a run that had to wait for a provider. Each path ends in FinishRun, so the caller's
// completion is told about missing credentials as well.
void s_zyl_signing_on_get_credentials(zyl_credentials* credentials, int error_code, void* user_data) {
  auto* state = static_cast<zyl_signing_state*>(user_data);
  if (credentials == nullptr) {
    // The substitute code is used for the log line alone; the state records the no-credentials
    // error whatever the provider reported.
    int shown = error_code != 0 ? error_code : 3;
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING,
                   "(id=%p) Credentials Provider failed to source credentials with error %d(%s)",
                   static_cast<const void*>(state->signable), shown, zyl_error_debug_str(shown));
    state->error_code = ZYL_AUTH_SIGNING_NO_CREDENTIALS;
  } else if (state->config.algorithm == ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC) {
    // The derived credentials are a new object owned by the state, whereas the version-4 branch
    // below takes a further reference on the provider's own. Either way zyl_signing_state_destroy
    // drops exactly one reference.
    state->config.credentials = zyl_credentials_new_ecc_from_zyl_credentials(state->allocator, credentials);
    if (state->config.credentials == nullptr) {
      state->error_code = ZYL_AUTH_SIGNING_NO_CREDENTIALS;
    }
  } else {
    state->config.credentials = zyl_credentials_acquire(credentials);
  }
  FinishRun(state);
}

// Copies region, service and signed-body value into the state's own buffer.
int CopyConfigStrings(zyl_signing_state* state) {
  // The config was copied by value, so its cursors still point at the caller's memory, which may
  // be gone by the time a provider answers. This moves the bytes and redirects the cursors.
  zyl_signing_config_zyl& config = state->config;
  size_t total = config.region.len + config.service.len + config.signed_body_value.len;
  // Sized for all three at once, because growing later would move the buffer and break the cursors
  // already redirected. With lengths 9, 2 and 0 the fields start at offsets 0, 9 and 11.
  if (zyl_byte_buf_init(&state->config_string_buffer, state->allocator, total) != 0) {
    return ZYL_OP_ERR;
  }
  zyl_byte_buf* buf = &state->config_string_buffer;
  zyl_byte_cursor* fields[] = {&config.region, &config.service, &config.signed_body_value};
  for (zyl_byte_cursor* field : fields) {
    size_t start = buf->len;
    if (zyl_byte_buf_append(buf, field) != 0) {
      return ZYL_OP_ERR;
    }
    *field = zyl_byte_cursor_from_array(buf->buffer + start, field->len);
  }
  return ZYL_OP_SUCCESS;
}

// Logs an authorization value with its signature masked: a signature is a
// bearer credential for as long as the request is valid.
void LogAuthorizationValue(const zyl_signing_state* state, const zyl_byte_buf* authorization, size_t sig_len) {
  // Works because the signature is the last thing in the authorization value: with 300 bytes and a
  // 64-digit signature, the first 236 are shown. For query and chunk signing the value is the
  // signature alone, so nothing but the mask appears.
  size_t shown = authorization->len - sig_len;
  ZYL_LOGF_INFO(ZYL_LS_AUTH_SIGNING,
                "(id=%p) Http request successfully built final authorization value via algorithm %s, with contents "
                "\n%.*s*****\n",
                static_cast<const void*>(state->signable), zyl_signing_algorithm_to_string(state->config.algorithm),
                static_cast<int>(shown), reinterpret_cast<const char*>(authorization->buffer));
}

}  // namespace

// Returns a pointer to a static cursor, or null for an algorithm or signature type that has no
// name, events among them. Callers have to check for null before dereferencing.
const struct zyl_byte_cursor* zyl_signing_algorithm_name(enum zyl_signing_algorithm algorithm,
                                                         enum zyl_signature_type signature_type) {
  bool v4a = algorithm == ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC;
  if (algorithm != ZYL_SIGNING_ALGORITHM_V4 && !v4a) {
    return nullptr;
  }
  switch (signature_type) {
    case ZYL_ST_HTTP_REQUEST_HEADERS:
    case ZYL_ST_HTTP_REQUEST_QUERY_PARAMS:
    case ZYL_ST_CANONICAL_REQUEST_HEADERS:
    case ZYL_ST_CANONICAL_REQUEST_QUERY_PARAMS:
      return v4a ? &s_v4a_request : &s_v4_request;
    case ZYL_ST_HTTP_REQUEST_CHUNK:
      return v4a ? &s_v4a_chunk : &s_v4_chunk;
    default:
      return nullptr;
  }
}

// For log lines only; the names that go into signatures come from zyl_signing_algorithm_name. It
// never returns null, so it can be passed straight to a %s.
const char* zyl_signing_algorithm_to_string(enum zyl_signing_algorithm algorithm) {
  switch (algorithm) {
    case ZYL_SIGNING_ALGORITHM_V4:
      return "SigV4";
    case ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC:
      return "SigV4Asymmetric";
    default:
      return "Unknown";
  }
}

// Checks the config before anything is allocated and stops at the first problem. Later code relies
// on what it settles: region and service are not empty, and there are credentials or a provider to
// get them from.
int zyl_validate_zyl_signing_config_zyl(const struct zyl_signing_config_zyl* config) {
  if (config == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING, "ZYL signing config is null");
    return zyl_raise_error(ZYL_AUTH_SIGNING_INVALID_CONFIGURATION);
  }
  const void* id = config;
  if (config->signature_type == ZYL_ST_HTTP_REQUEST_EVENT) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING, "(id=%p) Event signing is not yet supported", id);
    return zyl_raise_error(ZYL_AUTH_SIGNING_INVALID_CONFIGURATION);
  }
  // Only the two plain HTTP request types may leave credentials to a provider. All others,
  // canonical requests included, must bring their own even if a provider is set.
  if (config->signature_type != ZYL_ST_HTTP_REQUEST_HEADERS &&
      config->signature_type != ZYL_ST_HTTP_REQUEST_QUERY_PARAMS && config->credentials == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING, "(id=%p) Chunk/event signing config must contain explicit credentials", id);
    return zyl_raise_error(ZYL_AUTH_SIGNING_INVALID_CONFIGURATION);
  }
  if (config->region.len == 0) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING, "(id=%p) Signing config is missing a region identifier", id);
    return zyl_raise_error(ZYL_AUTH_SIGNING_INVALID_CONFIGURATION);
  }
  if (config->service.len == 0) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING, "(id=%p) Signing config is missing a service identifier", id);
    return zyl_raise_error(ZYL_AUTH_SIGNING_INVALID_CONFIGURATION);
  }
  switch (config->algorithm) {
    case ZYL_SIGNING_ALGORITHM_V4:
      // Empty keys are caught here for explicit credentials; those from a provider are not known
      // yet.
      if (config->credentials != nullptr && (zyl_credentials_get_access_key_id(config->credentials).len == 0 ||
                                             zyl_credentials_get_secret_access_key(config->credentials).len == 0)) {
        ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING, "(id=%p) Sigv4 signing configured with invalid credentials", id);
        return zyl_raise_error(ZYL_AUTH_SIGNING_INVALID_CREDENTIALS);
      }
      if (config->credentials == nullptr && config->credentials_provider == nullptr) {
        ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING,
                       "(id=%p) Sigv4 signing config is missing a credentials provider or credentials", id);
        return zyl_raise_error(ZYL_AUTH_SIGNING_INVALID_CONFIGURATION);
      }
      return ZYL_OP_SUCCESS;
    case ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC:
      // The contents of the credentials are not examined for this algorithm; an unusable key shows
      // up later, when the ECC credentials are derived.
      if (config->credentials == nullptr && config->credentials_provider == nullptr) {
        ZYL_LOGF_ERROR(ZYL_LS_AUTH_SIGNING,
                       "(id=%p) Sigv4 asymmetric signing config is missing a credentials provider or credentials",
                       id);
        return zyl_raise_error(ZYL_AUTH_SIGNING_INVALID_CONFIGURATION);
      }
      return ZYL_OP_SUCCESS;
    default:
      return zyl_raise_error(ZYL_AUTH_SIGNING_INVALID_CONFIGURATION);
  }
}

// Validates the config, then builds a state that holds its own references and string copies, so
// the caller's config may go away. The signable is only borrowed and has to live until completion.
// Returns null on failure.
struct zyl_signing_state* zyl_signing_state_new(struct zyl_allocator* allocator,
                                                const struct zyl_signing_config_zyl* config,
                                                const struct zyl_signable* signable,
                                                zyl_signing_complete_fn* on_complete, void* userdata) {
  if (zyl_validate_zyl_signing_config_zyl(config) != ZYL_OP_SUCCESS) {
    return nullptr;
  }
  // Zeroed memory matters here: zyl_signing_state_destroy may run after any partial setup and must
  // find empty buffers and null pointers.
  auto* state = static_cast<zyl_signing_state*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_signing_state)));
  if (state == nullptr) {
    return nullptr;
  }
  state->allocator = allocator;
  state->signable = signable;
  state->on_complete = on_complete;
  state->userdata = userdata;
  state->config = *config;
  // The struct copy duplicated the pointers but not the references, so each object is acquired
  // here to balance the releases in zyl_signing_state_destroy.
  zyl_credentials_acquire(state->config.credentials);
  if (state->config.credentials_provider != nullptr) {
    zyl_credentials_provider_acquire(state->config.credentials_provider);
  }
  // The capacities are starting sizes, not limits, for buffers written with the growing appends. A
  // buffer added here must be added to the list in zyl_signing_state_destroy as well, or it leaks.
  struct {
    zyl_byte_buf* buf;
    size_t capacity;
  } buffers[] = {
      {&state->canonical_request, 1024},   {&state->string_to_sign, 256},     {&state->signed_headers, 256},
      {&state->canonical_header_block, 1024}, {&state->payload_hash, 64},      {&state->credential_scope, 128},
      {&state->access_credential_scope, 149}, {&state->date, 100},             {&state->signature, 64},
      {&state->string_to_sign_payload, 64}, {&state->scratch_buf, 256},
  };
  bool ok = CopyConfigStrings(state) == ZYL_OP_SUCCESS &&
            zyl_signing_result_init(&state->result, allocator) == ZYL_OP_SUCCESS;
  // Once one step has failed, ok short-circuits the remaining inits, which leaves those buffers
  // zeroed for the destroy call.
  for (auto& b : buffers) {
    ok = ok && zyl_byte_buf_init(b.buf, allocator, b.capacity) == ZYL_OP_SUCCESS;
  }
  snprintf(state->expiration_text, sizeof(state->expiration_text), "%" PRIu64, config->expiration_in_seconds);
  if (!ok) {
    zyl_signing_state_destroy(state);
    return nullptr;
  }
  return state;
}

// Undoes zyl_signing_state_new, whether that finished or stopped halfway, and accepts null. The
// signable is left alone because the state does not own it.
void zyl_signing_state_destroy(struct zyl_signing_state* state) {
  if (state == nullptr) {
    return;
  }
  zyl_signing_result_clean_up(&state->result);
  // Either of these two may be null, since a config needs just one of them.
  zyl_credentials_provider_release(state->config.credentials_provider);
  zyl_credentials_release(state->config.credentials);
  zyl_byte_buf_clean_up(&state->config_string_buffer);
  zyl_byte_buf* buffers[] = {&state->canonical_request,   &state->string_to_sign,        &state->signed_headers,
                             &state->canonical_header_block, &state->payload_hash,       &state->credential_scope,
                             &state->access_credential_scope, &state->date,              &state->signature,
                             &state->string_to_sign_payload, &state->scratch_buf};
  for (zyl_byte_buf* b : buffers) {
    // The canonical request and scratch may hold a session token.
    zyl_byte_buf_clean_up_secure(b);
  }
  // Last, since every line above reads from the state.
  zyl_mem_release(state->allocator, state);
}

// Joins four parts with newlines and no newline at the end: algorithm name, date, credential
// scope, payload. The last three must already be filled in, so the canonical request has to be
// built first. It appends, so a second call on the same state would double the text.
int zyl_signing_build_string_to_sign(struct zyl_signing_state* state) {
  const zyl_byte_cursor* algorithm = zyl_signing_algorithm_name(state->config.algorithm, state->config.signature_type);
  if (algorithm == nullptr) {
    return zyl_raise_error(ZYL_AUTH_SIGNING_UNSUPPORTED_SIGNATURE_TYPE);
  }
  zyl_byte_buf* out = &state->string_to_sign;
  if (Append(out, *algorithm) != 0 || AppendStr(out, "\n") != 0 ||
      Append(out, zyl_byte_cursor_from_buf(&state->date)) != 0 ||
      AppendStr(out, "\n") != 0 || Append(out, zyl_byte_cursor_from_buf(&state->credential_scope)) != 0 ||
      AppendStr(out, "\n") != 0 || Append(out, zyl_byte_cursor_from_buf(&state->string_to_sign_payload)) != 0) {
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Computes the signature and files it in the result. Header signing stores the whole authorization
// line, query signing stores the bare signature as a parameter, and every type also gets the
// signature as a property. The string to sign must be complete by now.
int zyl_signing_build_authorization_value(struct zyl_signing_state* state) {
  zyl_byte_buf authorization = {};
  // Zeroed before the first goto so that the cleanup at done is valid even if this buffer was
  // never initialized.
  zyl_byte_buf padded = {};
  if (zyl_byte_buf_init(&authorization, state->allocator, 512) != 0) {
    return ZYL_OP_ERR;
  }
  int rc = ZYL_OP_ERR;
  zyl_signature_type type = state->config.signature_type;
  const zyl_byte_cursor* algorithm = zyl_signing_algorithm_name(state->config.algorithm, type);
  // For other types the buffer stays empty here, so after the append below it holds nothing but
  // the signature.
  if (IsHeaderType(type)) {
    if (algorithm == nullptr || Append(&authorization, *algorithm) != 0 ||
        AppendStr(&authorization, " Credential=") != 0 ||
        Append(&authorization, zyl_byte_cursor_from_buf(&state->access_credential_scope)) != 0 ||
        AppendStr(&authorization, ", SignedHeaders=") != 0 ||
        Append(&authorization, zyl_byte_cursor_from_buf(&state->signed_headers)) != 0 ||
        AppendStr(&authorization, ", Signature=") != 0) {
      goto done;
    }
  }
  // The signature must stay the last part appended, because LogAuthorizationValue masks it by
  // cutting that many bytes off the end.
  if (AppendSignature(state) != 0 || Append(&authorization, zyl_byte_cursor_from_buf(&state->signature)) != 0) {
    goto done;
  }
  {
    zyl_byte_cursor value = zyl_byte_cursor_from_buf(&authorization);
    if (IsHeaderType(type) &&
        zyl_signing_result_append_property_list(&state->result, g_zyl_http_headers_property_list_name,
                                                &g_signing_name_authorization, &value) != 0) {
      goto done;
    }
    // The two list appends exclude each other, and a chunk takes neither; its signature is
    // delivered through the property further down.
    if (IsQueryType(type) &&
        zyl_signing_result_append_property_list(&state->result, g_zyl_http_query_params_property_list_name,
                                                &g_signing_name_signature, &value) != 0) {
      goto done;
    }
  }
  // Padding is applied to a separate copy, so state->signature keeps its true length for the log
  // call at the end.
  if (zyl_byte_buf_init(&padded, state->allocator, 256) != 0 ||
      Append(&padded, zyl_byte_cursor_from_buf(&state->signature)) != 0) {
    goto done;
  }
  // Chunk signatures of this kind need a length known in advance, which variable DER does not
  // give. A signature of 142 digits gets two asterisks and one of 144 gets none;
  // zyl_trim_padded_sigv4a_signature takes them off again before verifying.
  if (type == ZYL_ST_HTTP_REQUEST_CHUNK && state->config.algorithm == ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC) {
    while (padded.len < kPaddedSignatureLength) {
      if (zyl_byte_buf_append_byte_dynamic(&padded, '*') != 0) {
        goto done;
      }
    }
  }
  {
    zyl_byte_cursor signature = zyl_byte_cursor_from_buf(&padded);
    if (zyl_signing_result_set_property(&state->result, g_zyl_signature_property_name, &signature) != 0) {
      goto done;
    }
  }
  LogAuthorizationValue(state, &authorization, state->signature.len);
  rc = ZYL_OP_SUCCESS;
done:
  // Reached on success and failure alike; both buffers hold the signature and are wiped before
  // being freed.
  zyl_byte_buf_clean_up_secure(&padded);
  zyl_byte_buf_clean_up_secure(&authorization);
  return rc;
}

// Starts a signing run. An error return means on_complete has not been called and will not be.
// Success means only that the run was started: the outcome, including a failure to build or sign,
// arrives through on_complete, possibly before this function returns.
int zyl_sign_request_zyl(struct zyl_allocator* allocator, const struct zyl_signable* signable,
                         const struct zyl_signing_config_zyl* config, zyl_signing_complete_fn* on_complete,
                         void* userdata) {
  // A missing configuration has no kind to compare; validation refuses it
  // ("ZYL signing config is null").
  if (config != nullptr && config->config_type != ZYL_SIGNING_CONFIG_ZYL) {
    return zyl_raise_error(ZYL_AUTH_SIGNING_MISMATCHED_CONFIGURATION);
  }
  zyl_signing_state* state = zyl_signing_state_new(allocator, config, signable, on_complete, userdata);
  if (state == nullptr) {
    return ZYL_OP_ERR;
  }
  // Explicit credentials without a key pair are exchanged for derived ECC ones, since
  // AppendV4aSignature cannot work without a pair. Credentials that already hold one are used as
  // they are.
  if (state->config.algorithm == ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC && state->config.credentials != nullptr &&
      zyl_credentials_get_ecc_key_pair(state->config.credentials) == nullptr) {
    zyl_credentials* ecc = zyl_credentials_new_ecc_from_zyl_credentials(allocator, state->config.credentials);
    zyl_credentials_release(state->config.credentials);
    // Stored before the null check on purpose: the old reference is already released, and leaving
    // the old pointer in place would make the destroy call release it twice.
    state->config.credentials = ecc;
    if (ecc == nullptr) {
      zyl_signing_state_destroy(state);
      return ZYL_OP_ERR;
    }
  }
  if (state->config.credentials == nullptr) {
    // On success the state belongs to the callback, which may already have run and destroyed it,
    // so it must not be touched again here. On failure this function still owns it and has to free
    // it.
    if (zyl_credentials_provider_get_credentials(state->config.credentials_provider, s_zyl_signing_on_get_credentials,
                                                 state) != ZYL_OP_SUCCESS) {
      zyl_signing_state_destroy(state);
      return ZYL_OP_ERR;
    }
    return ZYL_OP_SUCCESS;
  }
  FinishRun(state);
  return ZYL_OP_SUCCESS;
}

// Checks a hex signature against a string to sign with the given key. The steps mirror
// AppendV4aSignature in reverse: strip the padding, decode the hex to DER, hash the string and
// verify. The key stays with the caller.
int zyl_validate_v4a_authorization_value(struct zyl_allocator* allocator, struct zyl_ecc_key_pair* ecc_key,
                                         struct zyl_byte_cursor string_to_sign_cursor,
                                         struct zyl_byte_cursor signature_value_cursor) {
  // The signature stands in the line masked: it is a bearer credential for as
  // long as the request it signs is valid.
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_SIGNING, "(id=%p) Verifying v4a auth value: \n*****\n\nusing string-to-sign: \n%.*s\n\n",
                 static_cast<void*>(ecc_key), static_cast<int>(string_to_sign_cursor.len),
                 reinterpret_cast<const char*>(string_to_sign_cursor.ptr));
  if (ecc_key == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  zyl_byte_cursor hex = zyl_trim_padded_sigv4a_signature(signature_value_cursor);
  // Two digits make one byte, so a trimmed signature of 142 digits needs 71 bytes.
  size_t decoded_len = 0;
  if (zyl_hex_compute_decoded_len(hex.len, &decoded_len) != 0) {
    return ZYL_OP_ERR;
  }
  zyl_byte_buf der = {};
  if (zyl_byte_buf_init(&der, allocator, decoded_len) != 0) {
    return ZYL_OP_ERR;
  }
  int rc = ZYL_OP_ERR;
  uint8_t digest_storage[ZYL_SHA256_LEN];
  zyl_byte_buf digest = zyl_byte_buf_from_empty_array(digest_storage, sizeof(digest_storage));
  // Decoding comes first, so malformed hex fails before anything is hashed; rc then still holds
  // the error it started with.
  if (zyl_hex_decode(&hex, &der) == 0 && zyl_sha256_compute(allocator, &string_to_sign_cursor, &digest, 0) == 0) {
    zyl_byte_cursor digest_cursor = zyl_byte_cursor_from_buf(&digest);
    zyl_byte_cursor der_cursor = zyl_byte_cursor_from_buf(&der);
    rc = zyl_ecc_key_pair_verify_signature(ecc_key, &digest_cursor, &der_cursor);
  }
  zyl_byte_buf_clean_up(&der);
  // Whatever code the verification returned, callers see just success or the general error.
  return rc == ZYL_OP_SUCCESS ? ZYL_OP_SUCCESS : ZYL_OP_ERR;
}

// Fills the callback slot that zyl_signing_state_new takes. Verification calls the build steps
// directly and not FinishRun, so this never runs.
static void NoCompletion(zyl_signing_result*, int, void*) {}

// Rebuilds the canonical request and string to sign from the signable, then verifies the given
// signature with the public key. It does not sign again and compare, since ECDSA signatures of the
// same text normally differ from run to run. All work is done before it returns.
int zyl_verify_sigv4a_signing(struct zyl_allocator* allocator, const struct zyl_signable* signable,
                              const struct zyl_signing_config_zyl* config,
                              struct zyl_byte_cursor expected_canonical_request_cursor,
                              struct zyl_byte_cursor signature_cursor, struct zyl_byte_cursor ecc_key_pub_x,
                              struct zyl_byte_cursor ecc_key_pub_y) {
  // Null passes this test and is refused by the validation that follows, so config can be
  // dereferenced after that.
  if (config != nullptr && config->config_type != ZYL_SIGNING_CONFIG_ZYL) {
    return Fail("Signing config is not an ZYL signing config", ZYL_AUTH_SIGNING_MISMATCHED_CONFIGURATION);
  }
  if (zyl_validate_zyl_signing_config_zyl(config) != ZYL_OP_SUCCESS) {
    return Fail("Signing config failed validation", ZYL_AUTH_SIGNING_INVALID_CONFIGURATION);
  }
  if (config->algorithm != ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC) {
    return Fail("Signing algorithm is not V4_ASYMMETRIC", ZYL_ERROR_INVALID_ARGUMENT);
  }
  // A provider alone would satisfy the validation, but it answers through a callback, and this
  // function needs the credentials at once.
  if (config->credentials == nullptr) {
    return Fail("ZYL credentials were not provided/null", ZYL_ERROR_INVALID_ARGUMENT);
  }
  zyl_signing_state* state = zyl_signing_state_new(allocator, config, signable, NoCompletion, nullptr);
  if (state == nullptr) {
    return Fail("Unable to create new signing state", 0);
  }
  // The signature is masked here too: it is a bearer credential while the
  // request it signs is valid.
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_SIGNING,
                 "(id=%p) Verifying v4a signature \n*****\n\nagainst public key x:%.*s y:%.*s",
                 static_cast<const void*>(signable), static_cast<int>(ecc_key_pub_x.len),
                 reinterpret_cast<const char*>(ecc_key_pub_x.ptr), static_cast<int>(ecc_key_pub_y.len),
                 reinterpret_cast<const char*>(ecc_key_pub_y.ptr));
  // Both variables are declared ahead of the first goto, as C++ does not allow a jump past an
  // initialization into its scope; that is also why later locals sit in blocks of their own.
  int rc = ZYL_OP_ERR;
  zyl_ecc_key_pair* public_key =
      zyl_ecc_key_new_from_hex_coordinates(allocator, ZYL_CAL_ECDSA_P256, ecc_key_pub_x, ecc_key_pub_y);
  if (public_key == nullptr) {
    Fail("Unable to create an ECC key from provided coordinates", 0);
    goto done;
  }
  // The same exchange as in zyl_sign_request_zyl: the new pointer is stored even when null, so the
  // cleanup at done does not release the old credentials twice.
  if (zyl_credentials_get_ecc_key_pair(state->config.credentials) == nullptr) {
    zyl_credentials* ecc = zyl_credentials_new_ecc_from_zyl_credentials(allocator, state->config.credentials);
    zyl_credentials_release(state->config.credentials);
    state->config.credentials = ecc;
    if (ecc == nullptr) {
      Fail("Unable to create ECC from provided credentials", 0);
      goto done;
    }
  }
  if (zyl_signing_build_canonical_request(state) != ZYL_OP_SUCCESS) {
    Fail("Unable to canonicalize request for signing", 0);
    goto done;
  }
  {
    zyl_byte_cursor built = zyl_byte_cursor_from_buf(&state->canonical_request);
    // The match must be exact to the byte. Testing it before the signature gives a differing
    // request its own error code, separate from that of a bad signature.
    if (!zyl_byte_cursor_eq(&built, &expected_canonical_request_cursor)) {
      Fail("Canonicalized request and expected canonical request do not match", ZYL_AUTH_CANONICAL_REQUEST_MISMATCH);
      goto done;
    }
  }
  if (zyl_signing_build_string_to_sign(state) != ZYL_OP_SUCCESS) {
    Fail("Unable to build string to sign from canonical request", 0);
    goto done;
  }
  // Uses the key made from the coordinates, not the pair in the credentials, so the outcome
  // depends on the public key the caller named.
  if (zyl_validate_v4a_authorization_value(allocator, public_key, zyl_byte_cursor_from_buf(&state->string_to_sign),
                                           signature_cursor) != ZYL_OP_SUCCESS) {
    Fail("Signature does not validate", ZYL_AUTH_SIGV4A_SIGNATURE_VALIDATION_FAILURE);
    goto done;
  }
  rc = ZYL_OP_SUCCESS;
done:
  // The key is null here if its creation failed, so the release has to accept null.
  zyl_ecc_key_pair_release(public_key);
  zyl_signing_state_destroy(state);
  return rc;
}
