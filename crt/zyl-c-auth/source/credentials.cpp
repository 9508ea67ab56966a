// Credentials records and the deterministic P-256 key derivation of
// version-4a signing.
#include "zyl/auth/credentials.h"

#include "zyl/auth/auth.h"
#include "zyl/cal/ecc.h"
#include "zyl/cal/hash.h"
#include "zyl/cal/hmac.h"
#include "zyl/common/allocator.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/string.h"

// Keeps reference-counted credentials records and derives P-256 signing keys from them. A record
// holds either a secret access key or an ECC key pair beside its access key id, with an optional
// session token. Both constructors share NewRecord for the common fields, then add their own kind
// of key; the record starts with one reference, and the last release destroys it. Converting a
// secret-key record to an ECC one runs the key derivation, which draws HMAC candidates until one
// lies in range, using the two big-endian byte helpers.
struct zyl_credentials {
  struct zyl_allocator* allocator;
  // Starts at 1 for the creator; Destroy runs when the release that takes it to 0 happens.
  struct zyl_atomic_var ref_count;
  struct zyl_string* access_key_id;
  // Null in a record built from an ECC key, where the getter then returns an empty cursor.
  struct zyl_string* secret_access_key;
  // Null when no token was given or the given one was empty.
  struct zyl_string* session_token;
  uint64_t expiration_timepoint_seconds;
  // Holds one reference of its own, dropped in Destroy; null in a record built from a secret key.
  struct zyl_ecc_key_pair* ecc_key_pair;
};

namespace {

// A null pointer with a nonzero length counts as empty too, so such a cursor is never read.
bool IsEmpty(const zyl_byte_cursor& c) { return c.len == 0 || c.ptr == nullptr; }

// Ignores the reference count: constructors call it directly on a record nobody else has seen yet,
// everyone else goes through zyl_credentials_release. The secret and the token use the secure
// variant so that their bytes do not linger in freed memory. The record goes last because its
// allocator field is still needed.
void Destroy(zyl_credentials* credentials) {
  zyl_string_destroy(credentials->access_key_id);
  zyl_string_destroy_secure(credentials->secret_access_key);
  zyl_string_destroy_secure(credentials->session_token);
  zyl_ecc_key_pair_release(credentials->ecc_key_pair);
  zyl_mem_release(credentials->allocator, credentials);
}

zyl_credentials* NewRecord(zyl_allocator* allocator, zyl_byte_cursor access_key_id, zyl_byte_cursor session_token,
                           uint64_t expiration) {
  // Zeroed memory matters here: a failure below calls Destroy on a half-built record, which must
  // find null in the fields not yet set.
  auto* credentials = static_cast<zyl_credentials*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_credentials)));
  if (credentials == nullptr) {
    return nullptr;
  }
  credentials->allocator = allocator;
  zyl_atomic_init_int(&credentials->ref_count, 1);
  credentials->expiration_timepoint_seconds = expiration;
  credentials->access_key_id = zyl_string_new_from_cursor(allocator, &access_key_id);
  if (credentials->access_key_id == nullptr) {
    Destroy(credentials);
    return nullptr;
  }
  // An empty token is not an error; the field just stays null.
  if (!IsEmpty(session_token)) {
    credentials->session_token = zyl_string_new_from_cursor(allocator, &session_token);
    if (credentials->session_token == nullptr) {
      Destroy(credentials);
      return nullptr;
    }
  }
  return credentials;
}

zyl_byte_cursor CursorOf(const zyl_string* s) {
  return s == nullptr ? zyl_byte_cursor{0, nullptr} : zyl_byte_cursor_from_string(s);
}

// n - 2 for the order n of the P-256 group.
const uint8_t s_n_minus_2[32] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff,
                                 0xff, 0xff, 0xff, 0xff, 0xff, 0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17,
                                 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x4f};

// Goes in front of the secret access key to form the HMAC key; its five characters are the 5 in
// the size of secret_input.
const char s_secret_prefix[] = "ZYL4A";
const char s_kdf_label[] = "ZYL4-ECDSA-P256-SHA256";
// The attempt number is written as a single byte of the HMAC input, so the limit has to stay below
// 256.
const int kMaxAttempts = 254;

}  // namespace

// The id and the secret must both be non-empty, else ZYL_ERROR_INVALID_ARGUMENT is raised. The
// caller owns the one reference of the returned record.
struct zyl_credentials* zyl_credentials_new(struct zyl_allocator* allocator, struct zyl_byte_cursor access_key_id,
                                            struct zyl_byte_cursor secret_access_key,
                                            struct zyl_byte_cursor session_token,
                                            uint64_t expiration_timepoint_seconds) {
  if (IsEmpty(access_key_id) || IsEmpty(secret_access_key)) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  zyl_credentials* credentials = NewRecord(allocator, access_key_id, session_token, expiration_timepoint_seconds);
  if (credentials == nullptr) {
    return nullptr;
  }
  credentials->secret_access_key = zyl_string_new_from_cursor(allocator, &secret_access_key);
  if (credentials->secret_access_key == nullptr) {
    Destroy(credentials);
    return nullptr;
  }
  return credentials;
}

// Null strings turn into empty cursors, so a null token means no token, while a null id or secret
// fails the argument check in zyl_credentials_new.
struct zyl_credentials* zyl_credentials_new_from_string(struct zyl_allocator* allocator,
                                                        const struct zyl_string* access_key_id,
                                                        const struct zyl_string* secret_access_key,
                                                        const struct zyl_string* session_token,
                                                        uint64_t expiration_timepoint_seconds) {
  return zyl_credentials_new(allocator, CursorOf(access_key_id), CursorOf(secret_access_key), CursorOf(session_token),
                             expiration_timepoint_seconds);
}

// The record shares ecc_key instead of taking it over: the caller keeps its own reference and must
// still release it.
struct zyl_credentials* zyl_credentials_new_ecc(struct zyl_allocator* allocator, struct zyl_byte_cursor access_key_id,
                                                struct zyl_ecc_key_pair* ecc_key, struct zyl_byte_cursor session_token,
                                                uint64_t expiration_timepoint_seconds) {
  if (IsEmpty(access_key_id) || ecc_key == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_GENERAL, "Provided credentials do not have a valid access_key_id or ecc_key");
    return nullptr;
  }
  zyl_credentials* credentials = NewRecord(allocator, access_key_id, session_token, expiration_timepoint_seconds);
  if (credentials == nullptr) {
    return nullptr;
  }
  // Acquired only once the record exists, so the failure returns above leave the key's count
  // untouched.
  zyl_ecc_key_pair_acquire(ecc_key);
  credentials->ecc_key_pair = ecc_key;
  return credentials;
}

// Derives the key from the secret in the given record, then builds a new record with the same id,
// token and expiration. The source record is neither changed nor retained.
struct zyl_credentials* zyl_credentials_new_ecc_from_zyl_credentials(struct zyl_allocator* allocator,
                                                                     const struct zyl_credentials* credentials) {
  zyl_ecc_key_pair* key = zyl_ecc_key_pair_new_ecdsa_p256_key_from_zyl_credentials(allocator, credentials);
  if (key == nullptr) {
    return nullptr;
  }
  zyl_credentials* ecc = zyl_credentials_new_ecc(
      allocator, zyl_credentials_get_access_key_id(credentials), key, zyl_credentials_get_session_token(credentials),
      zyl_credentials_get_expiration_timepoint_seconds(credentials));
  // Drops the creation reference. On success the new record still holds the one it acquired; on
  // failure this was the last one and the key goes away.
  zyl_ecc_key_pair_release(key);
  return ecc;
}

struct zyl_credentials* zyl_credentials_acquire(struct zyl_credentials* credentials) {
  if (credentials != nullptr) {
    zyl_atomic_fetch_add(&credentials->ref_count, 1);
  }
  return credentials;
}

// zyl_atomic_fetch_sub gives the value before the subtraction, so 1 marks the last holder. With
// two holders the first release sees 2 and leaves the record alone.
void zyl_credentials_release(struct zyl_credentials* credentials) {
  if (credentials != nullptr && zyl_atomic_fetch_sub(&credentials->ref_count, 1) == 1) {
    Destroy(credentials);
  }
}

// The cursor points into the record, so it is valid only while the caller holds a reference.
struct zyl_byte_cursor zyl_credentials_get_access_key_id(const struct zyl_credentials* credentials) {
  return CursorOf(credentials->access_key_id);
}

struct zyl_byte_cursor zyl_credentials_get_secret_access_key(const struct zyl_credentials* credentials) {
  return CursorOf(credentials->secret_access_key);
}

struct zyl_byte_cursor zyl_credentials_get_session_token(const struct zyl_credentials* credentials) {
  return CursorOf(credentials->session_token);
}

uint64_t zyl_credentials_get_expiration_timepoint_seconds(const struct zyl_credentials* credentials) {
  return credentials->expiration_timepoint_seconds;
}

// No reference is added; a caller that needs the key beyond the record's life must acquire it.
struct zyl_ecc_key_pair* zyl_credentials_get_ecc_key_pair(const struct zyl_credentials* credentials) {
  return credentials->ecc_key_pair;
}

// Compares two big-endian numbers of equal length and stores 1, 0 or -1 for greater, equal or
// less. Every byte is visited and no branch depends on the contents, so the running time does not
// tell where the numbers differ. Unequal lengths are an error, even if the extra bytes are leading
// zeros.
int zyl_be_bytes_compare_constant_time(const struct zyl_byte_buf* lhs_raw_be_bigint,
                                       const struct zyl_byte_buf* rhs_raw_be_bigint, int* comparison_result) {
  ZYL_FATAL_ASSERT(zyl_byte_buf_is_valid(lhs_raw_be_bigint));
  ZYL_FATAL_ASSERT(zyl_byte_buf_is_valid(rhs_raw_be_bigint));
  size_t len = lhs_raw_be_bigint->len;
  if (len != rhs_raw_be_bigint->len) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  // gt records that lhs was larger at the first difference; eq stays 1 while all bytes so far
  // match. Being volatile, each access must really happen, which keeps the compiler from turning
  // the loop into an early exit.
  volatile uint8_t gt = 0;
  volatile uint8_t eq = 1;
  const uint8_t* lhs = lhs_raw_be_bigint->buffer;
  const uint8_t* rhs = rhs_raw_be_bigint->buffer;
  for (size_t i = 0; i < len; ++i) {
    // Differences as 32-bit values: the top bit of (r - l) is set exactly when
    // l > r, and that of ((l ^ r) - 1) exactly when l == r.
    uint32_t l = lhs[i];
    uint32_t r = rhs[i];
    // For l = 5 and r = 3, r - l wraps to 0xfffffffe and the top bit is 1; for l = 3 and r = 5 it
    // is 2 and the bit is 0.
    uint8_t lgt = static_cast<uint8_t>(((r - l) >> 31) & 1);
    uint8_t leq = static_cast<uint8_t>((((l ^ r) - 1) >> 31) & 1);
    // gt has to be updated before eq, since it needs to know whether the earlier bytes matched.
    // For 02 01 against 01 ff the first byte sets gt to 1 and eq to 0, so the second byte changes
    // nothing and the result is 1 * 2 + 0 - 1 = 1.
    gt = static_cast<uint8_t>(gt | (eq & lgt));
    eq = static_cast<uint8_t>(eq & leq);
  }
  *comparison_result = static_cast<int>(gt) * 2 + static_cast<int>(eq) - 1;
  return ZYL_OP_SUCCESS;
}

// Adds one in place from the last byte backwards, going through all bytes even when the carry is
// already 0. 00 ff becomes 01 00. A buffer of all ff would wrap to zero, which the key derivation
// rules out by capping its input at n - 2.
void zyl_be_bytes_add_one_constant_time(struct zyl_byte_buf* raw_be_bigint) {
  ZYL_FATAL_ASSERT(zyl_byte_buf_is_valid(raw_be_bigint));
  uint32_t carry = 1;
  for (size_t i = raw_be_bigint->len; i > 0; --i) {
    uint32_t sum = static_cast<uint32_t>(raw_be_bigint->buffer[i - 1]) + carry;
    raw_be_bigint->buffer[i - 1] = static_cast<uint8_t>(sum & 0xff);
    carry = sum >> 8;
  }
}

// Derives the private key by rejection: each attempt computes an HMAC-SHA256 over a block that
// differs only in its counter, and the first output not above n - 2 is used plus one. The same id
// and secret therefore give the same key each time. Returns null on failure; otherwise the caller
// owns the key.
struct zyl_ecc_key_pair* zyl_ecc_key_pair_new_ecdsa_p256_key_from_zyl_credentials(
    struct zyl_allocator* allocator, const struct zyl_credentials* credentials) {
  if (allocator == nullptr || credentials == nullptr) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  static_assert(ZYL_SHA256_HMAC_LEN == 32, "the P-256 coordinate size is the SHA-256 size");
  ZYL_FATAL_ASSERT(zyl_ecc_key_coordinate_byte_size_from_curve_name(ZYL_CAL_ECDSA_P256) == ZYL_SHA256_HMAC_LEN);

  zyl_byte_cursor access_key_id = zyl_credentials_get_access_key_id(credentials);
  zyl_byte_cursor secret = zyl_credentials_get_secret_access_key(credentials);
  zyl_ecc_key_pair* key = nullptr;
  // All buffers start zeroed because any failure jumps to the common exit, which cleans up all
  // four, including those not yet initialised.
  zyl_byte_buf fixed_input = {};
  zyl_byte_buf k0 = {};
  zyl_byte_buf private_key = {};
  zyl_byte_buf secret_input = {};
  zyl_byte_buf n_minus_2 = zyl_byte_buf_from_array(s_n_minus_2, sizeof(s_n_minus_2));
  // Besides the id, the block needs 4 + 22 + 1 + 1 + 4 = 32 bytes: leading integer, label, zero
  // byte, counter and trailing integer. A 20-byte id gives 52.
  if (zyl_byte_buf_init(&fixed_input, allocator, access_key_id.len + 32) != ZYL_OP_SUCCESS ||
      zyl_byte_buf_init(&k0, allocator, ZYL_SHA256_HMAC_LEN) != ZYL_OP_SUCCESS ||
      zyl_byte_buf_init(&private_key, allocator, ZYL_SHA256_HMAC_LEN) != ZYL_OP_SUCCESS ||
      zyl_byte_buf_init(&secret_input, allocator, secret.len + 5) != ZYL_OP_SUCCESS) {
    goto done;
  }
  {
    zyl_byte_cursor prefix = zyl_byte_cursor_from_c_str(s_secret_prefix);
    if (zyl_byte_buf_append_dynamic_secure(&secret_input, &prefix) != ZYL_OP_SUCCESS ||
        zyl_byte_buf_append_dynamic_secure(&secret_input, &secret) != ZYL_OP_SUCCESS) {
      goto done;
    }
    zyl_byte_cursor secret_cursor = zyl_byte_cursor_from_buf(&secret_input);
    zyl_byte_cursor label = zyl_byte_cursor_from_c_str(s_kdf_label);
    for (int counter = 1; counter <= kMaxAttempts; ++counter) {
      zyl_byte_buf_reset(&fixed_input, false);
      const uint8_t zero = 0;
      zyl_byte_cursor zero_cursor = zyl_byte_cursor_from_array(&zero, 1);
      // The order and widths of these fields define the derived key; changing any of them yields
      // different keys for the same credentials. The label cursor leaves out its terminating NUL,
      // so the zero byte is appended on its own.
      if (!zyl_byte_buf_write_be32(&fixed_input, 1) || zyl_byte_buf_append_dynamic(&fixed_input, &label) != 0 ||
          zyl_byte_buf_append_dynamic(&fixed_input, &zero_cursor) != 0 ||
          zyl_byte_buf_append_dynamic(&fixed_input, &access_key_id) != 0 ||
          zyl_byte_buf_append_byte_dynamic(&fixed_input, static_cast<uint8_t>(counter)) != 0 ||
          zyl_byte_buf_reserve_relative(&fixed_input, 4) != 0 || !zyl_byte_buf_write_be32(&fixed_input, 256)) {
        goto done;
      }
      // Drops and zeroes the rejected candidate; the length must be back at 0 for the new 32-byte
      // output.
      zyl_byte_buf_reset(&k0, true);
      zyl_byte_cursor fixed_cursor = zyl_byte_cursor_from_buf(&fixed_input);
      if (zyl_sha256_hmac_compute(allocator, &secret_cursor, &fixed_cursor, &k0, 0) != ZYL_OP_SUCCESS) {
        goto done;
      }
      ZYL_FATAL_ASSERT(k0.len == ZYL_SHA256_HMAC_LEN);
      int comparison = 0;
      if (zyl_be_bytes_compare_constant_time(&k0, &n_minus_2, &comparison) != ZYL_OP_SUCCESS) {
        goto done;
      }
      // k0 lies in 0 to n - 2, so k0 + 1 lies in 1 to n - 1, exactly the valid private keys.
      // Larger values are skipped, not reduced modulo n, which would favour some keys. About one
      // candidate in 2^32 is skipped, so the first attempt nearly always succeeds.
      if (comparison <= 0) {
        zyl_byte_buf_reset(&private_key, true);
        zyl_byte_cursor k0_cursor = zyl_byte_cursor_from_buf(&k0);
        zyl_byte_buf_append(&private_key, &k0_cursor);
        zyl_be_bytes_add_one_constant_time(&private_key);
        zyl_byte_cursor d = zyl_byte_cursor_from_buf(&private_key);
        key = zyl_ecc_key_pair_new_from_private_key(allocator, ZYL_CAL_ECDSA_P256, &d);
        // A key without its public half is not handed out: it is released and the caller gets
        // null.
        if (key != nullptr && zyl_ecc_key_pair_derive_public_key(key) != ZYL_OP_SUCCESS) {
          zyl_ecc_key_pair_release(key);
          key = nullptr;
        }
        goto done;
      }
    }
  }
// Success and failure both end here. The first three buffers held the secret or key material and
// are zeroed; fixed_input holds only the label, id and counters. n_minus_2 wraps a static array
// and needs no clean-up.
done:
  zyl_byte_buf_clean_up_secure(&secret_input);
  zyl_byte_buf_clean_up_secure(&k0);
  zyl_byte_buf_clean_up_secure(&private_key);
  zyl_byte_buf_clean_up(&fixed_input);
  return key;
}
