// HMAC (RFC 2104) and the SSLv3 MAC (RFC 6101).
#include "crypto/qtl_hmac.h"

#include <cstring>

#include "utils/qtl_safety.h"

namespace {

// The block size drives the compression-round accounting, while the pad size is the number of pad
// bytes hashed with the key. They differ only for the SSLv3 rows.
struct HmacRow {
  qtl_hash_algorithm hash;
  uint16_t block_size;
  uint16_t xor_pad_size;
};

// Indexed directly by qtl_hmac_algorithm, so the row order must follow that enum. The last two
// rows are the SSLv3 MACs, which pad with 48 bytes for MD5 and 40 for SHA-1.
const HmacRow kRows[] = {
    {QTL_HASH_NONE, 64, 64},    {QTL_HASH_MD5, 64, 64},     {QTL_HASH_SHA1, 64, 64},
    {QTL_HASH_SHA224, 64, 64},  {QTL_HASH_SHA256, 64, 64},  {QTL_HASH_SHA384, 128, 128},
    {QTL_HASH_SHA512, 128, 128}, {QTL_HASH_MD5, 64, 48},    {QTL_HASH_SHA1, 64, 40},
};
const unsigned kRowCount = sizeof(kRows) / sizeof(kRows[0]);

bool IsSslv3(qtl_hmac_algorithm alg) { return alg == QTL_HMAC_SSLv3_MD5 || alg == QTL_HMAC_SSLv3_SHA1; }

// 2^32 - 17,536: a multiple of every pad and block size, so adding it leaves
// the remainder unchanged while the dividend's magnitude never varies.
const uint32_t kFixedMagnitude = 4294949760u;
// The largest size that can be added to kFixedMagnitude without wrapping: 4294949760 + 17535 =
// 4294967295, the uint32 maximum.
const uint32_t kMaxUpdate = 17535;

}  // namespace

int qtl_hash_hmac_alg(qtl_hash_algorithm hash_alg, qtl_hmac_algorithm* out) {
  QTL_ENSURE(out != nullptr, QTL_ERR_PRECONDITION_VIOLATION);
  // The cast depends on the hash and HMAC enums sharing the values 0 to 6. MD5+SHA-1 has the value
  // 7, which in kRows is an SSLv3 row, so it must be rejected here.
  switch (hash_alg) {
    case QTL_HASH_NONE:
    case QTL_HASH_MD5:
    case QTL_HASH_SHA1:
    case QTL_HASH_SHA224:
    case QTL_HASH_SHA256:
    case QTL_HASH_SHA384:
    case QTL_HASH_SHA512:
      *out = static_cast<qtl_hmac_algorithm>(hash_alg);
      return 0;
    default:
      QTL_BAIL(QTL_ERR_HASH_INVALID_ALGORITHM);
  }
}

int qtl_hmac_hash_alg(qtl_hmac_algorithm hmac_alg, qtl_hash_algorithm* out) {
  QTL_ENSURE(out != nullptr, QTL_ERR_PRECONDITION_VIOLATION);
  // Bounds the table index; the unsigned cast also catches negative values.
  QTL_ENSURE(static_cast<unsigned>(hmac_alg) < kRowCount, QTL_ERR_HMAC_INVALID_ALGORITHM);
  *out = kRows[hmac_alg].hash;
  return 0;
}

int qtl_hmac_digest_size(qtl_hmac_algorithm alg, uint8_t* out) {
  qtl_hash_algorithm hash = QTL_HASH_NONE;
  QTL_TRY(qtl_hmac_hash_alg(alg, &hash));
  return qtl_hash_digest_size(hash, out);
}

// qtl_hmac_init asks this before it touches any hash, so in FIPS mode the MD5-based and SSLv3 MACs
// are refused there.
bool qtl_hmac_is_available(qtl_hmac_algorithm alg) {
  switch (alg) {
    case QTL_HMAC_MD5:
    case QTL_HMAC_SSLv3_MD5:
    case QTL_HMAC_SSLv3_SHA1:
      return !qtl_is_in_fips_mode();
    case QTL_HMAC_NONE:
    case QTL_HMAC_SHA1:
    case QTL_HMAC_SHA224:
    case QTL_HMAC_SHA256:
    case QTL_HMAC_SHA384:
    case QTL_HMAC_SHA512:
      return true;
    default:
      return false;
  }
}

int qtl_hmac_xor_pad_size(qtl_hmac_algorithm alg, uint16_t* out) {
  QTL_ENSURE(out != nullptr, QTL_ERR_PRECONDITION_VIOLATION);
  QTL_ENSURE(static_cast<unsigned>(alg) < kRowCount, QTL_ERR_HMAC_INVALID_ALGORITHM);
  *out = kRows[alg].xor_pad_size;
  return 0;
}

int qtl_hmac_hash_block_size(qtl_hmac_algorithm alg, uint16_t* out) {
  QTL_ENSURE(out != nullptr, QTL_ERR_PRECONDITION_VIOLATION);
  QTL_ENSURE(static_cast<unsigned>(alg) < kRowCount, QTL_ERR_HMAC_INVALID_ALGORITHM);
  *out = kRows[alg].block_size;
  return 0;
}

qtl_result qtl_hmac_state_validate(const qtl_hmac_state* state) {
  QTL_ENSURE_REF_RES(state);
  QTL_TRY_RES(qtl_hash_state_validate(&state->inner));
  QTL_TRY_RES(qtl_hash_state_validate(&state->inner_just_key));
  QTL_TRY_RES(qtl_hash_state_validate(&state->outer));
  QTL_TRY_RES(qtl_hash_state_validate(&state->outer_just_key));
  return QTL_RESULT_OK;
}

// Prepares the four hash states. The two just_key states hold the hash after the padded key, so
// that a new message can start from a copy instead of hashing the key again; inner and outer are
// the working copies.
int qtl_hmac_new(qtl_hmac_state* state) {
  QTL_ENSURE_REF(state);
  QTL_TRY(qtl_hash_new(&state->inner));
  QTL_TRY(qtl_hash_new(&state->inner_just_key));
  QTL_TRY(qtl_hash_new(&state->outer));
  QTL_TRY(qtl_hash_new(&state->outer_just_key));
  return 0;
}

// Does the key work once: it absorbs the key and pads into inner_just_key and outer_just_key, then
// lets qtl_hmac_reset load inner. The state is then ready for qtl_hmac_update.
int qtl_hmac_init(qtl_hmac_state* state, qtl_hmac_algorithm alg, const void* key, uint32_t key_len) {
  QTL_TRY(qtl_hmac_state_validate(state));
  QTL_ENSURE(key != nullptr || key_len == 0, QTL_ERR_NULL);
  QTL_ENSURE(qtl_hmac_is_available(alg), QTL_ERR_HMAC_INVALID_ALGORITHM);
  state->alg = alg;
  state->currently_in_hash_block = 0;
  QTL_TRY(qtl_hmac_hash_block_size(alg, &state->hash_block_size));
  QTL_TRY(qtl_hmac_xor_pad_size(alg, &state->xor_pad_size));
  qtl_hash_algorithm hash = QTL_HASH_NONE;
  QTL_TRY(qtl_hmac_hash_alg(alg, &hash));
  QTL_TRY(qtl_hash_digest_size(hash, &state->digest_size));
  // xor_pad is used for the pads and later as a whole dummy block, and digest_pad for the inner
  // digest, so the sizes from the table are checked against both arrays before anything is
  // written.
  QTL_ENSURE(state->xor_pad_size <= sizeof(state->xor_pad), QTL_ERR_SAFETY);
  QTL_ENSURE(state->digest_size <= sizeof(state->digest_pad), QTL_ERR_SAFETY);
  QTL_ENSURE(state->hash_block_size <= sizeof(state->xor_pad), QTL_ERR_SAFETY);

  QTL_TRY(qtl_hash_init(&state->inner, hash));
  QTL_TRY(qtl_hash_init(&state->inner_just_key, hash));
  QTL_TRY(qtl_hash_init(&state->outer, hash));
  QTL_TRY(qtl_hash_init(&state->outer_just_key, hash));

  const uint32_t pad = state->xor_pad_size;
  // SSLv3 hashes the key followed by the pad bytes, with no XOR. The key therefore goes in at its
  // full length, however long it is.
  if (IsSslv3(alg)) {
    memset(state->xor_pad, 0x36, pad);
    QTL_TRY(qtl_hash_update(&state->inner_just_key, key, key_len));
    QTL_TRY(qtl_hash_update(&state->inner_just_key, state->xor_pad, pad));
    memset(state->xor_pad, 0x5c, pad);
    QTL_TRY(qtl_hash_update(&state->outer_just_key, key, key_len));
    QTL_TRY(qtl_hash_update(&state->outer_just_key, state->xor_pad, pad));
  } else {
    memset(state->xor_pad, 0, sizeof(state->xor_pad));
    // A key longer than the pad is replaced by its digest; one of exactly the pad length is used
    // as it is. With SHA-256, a 65-byte key becomes 32 digest bytes followed by 32 zeros.
    if (key_len > pad) {
      // Borrows outer as scratch and leaves it finalised. That does no harm, because
      // qtl_hmac_digest overwrites outer from outer_just_key before using it.
      QTL_TRY(qtl_hash_update(&state->outer, key, key_len));
      QTL_TRY(qtl_hash_digest(&state->outer, state->xor_pad, state->digest_size));
    } else if (key_len > 0) {
      memcpy(state->xor_pad, key, key_len);
    }
    for (uint32_t i = 0; i < pad; ++i) state->xor_pad[i] ^= 0x36;
    QTL_TRY(qtl_hash_update(&state->inner_just_key, state->xor_pad, pad));
    // 0x36 ^ 0x6a == 0x5c: the outer pad from the inner one.
    for (uint32_t i = 0; i < pad; ++i) state->xor_pad[i] ^= 0x6a;
    QTL_TRY(qtl_hash_update(&state->outer_just_key, state->xor_pad, pad));
  }
  memset(state->xor_pad, 0, sizeof(state->xor_pad));
  return qtl_hmac_reset(state);
}

int qtl_hmac_update(qtl_hmac_state* state, const void* in, uint32_t size) {
  QTL_TRY(qtl_hmac_state_validate(state));
  QTL_ENSURE(state->hash_block_size != 0, QTL_ERR_PRECONDITION_VIOLATION);
  QTL_ENSURE(size <= kMaxUpdate, QTL_ERR_INTEGER_OVERFLOW);
  // Reduces size modulo the block so that the division's cost does not reveal it. For size 100 and
  // a 64-byte block the result is 36; from position 50 the sum is 86 and the new position 22.
  const uint32_t value_mod_block = (kFixedMagnitude + size) % state->hash_block_size;
  uint32_t sum = 0;
  // Both operands are below the block size, so the sum stays small; the remainder below brings it
  // back into range.
  QTL_TRY(qtl_add_overflow(state->currently_in_hash_block, value_mod_block, &sum));
  state->currently_in_hash_block = sum % state->hash_block_size;
  return qtl_hash_update(&state->inner, in, size);
}

// Computes H(outer key, H(inner key, message)). The inner hash is finalised here, so call
// qtl_hmac_reset before the next message. The position in currently_in_hash_block is left alone,
// and the two-round variant relies on that.
int qtl_hmac_digest(qtl_hmac_state* state, void* out, uint32_t size) {
  QTL_TRY(qtl_hmac_state_validate(state));
  QTL_TRY(qtl_hash_digest(&state->inner, state->digest_pad, state->digest_size));
  // Starts the outer hash from the stored key state, which also makes it ready again after an
  // earlier digest.
  QTL_TRY(qtl_hash_copy(&state->outer, &state->outer_just_key));
  QTL_TRY(qtl_hash_update(&state->outer, state->digest_pad, state->digest_size));
  return qtl_hash_digest(&state->outer, out, size);
}

int qtl_hmac_digest_two_compression_rounds(qtl_hmac_state* state, void* out, uint32_t size) {
  QTL_TRY(qtl_hmac_digest(state, out, size));
  // The hash's final padding adds a 0x80 byte and a 64- or 128-bit length.
  const uint32_t extra = state->hash_block_size == 128 ? 17 : 9;
  // With a 64-byte block the limit is 55: 55 message bytes plus 9 fill the block exactly, while 56
  // spill into a second one. In that case the extra round has already been run. For 128-byte
  // blocks the limit is 111.
  if (state->currently_in_hash_block > static_cast<uint32_t>(state->hash_block_size) - extra) return 0;
  // Only one round ran: spend another one so that the padding length does
  // not show in the timing.
  QTL_TRY(qtl_hash_reset(&state->inner));
  // A full block forces exactly one compression. Its content does not matter, as the result is
  // never read, but it leaves inner dirty, so qtl_hmac_reset must come before the next message.
  return qtl_hash_update(&state->inner, state->xor_pad, state->hash_block_size);
}

// Returns 0 when the buffers match and -1 when they differ, so the result must not be tested as a
// boolean. The comparison takes constant time to avoid showing where the first difference lies.
int qtl_hmac_digest_verify(const void* a, const void* b, uint32_t len) {
  return qtl_constant_time_equals(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b), len) ? 0 : -1;
}

int qtl_hmac_free(qtl_hmac_state* state) {
  if (state == nullptr) return 0;
  QTL_TRY(qtl_hash_free(&state->inner));
  QTL_TRY(qtl_hash_free(&state->inner_just_key));
  QTL_TRY(qtl_hash_free(&state->outer));
  QTL_TRY(qtl_hash_free(&state->outer_just_key));
  return 0;
}

// Rewinds to the point just after the key, ready for a new message under the same key. It needs an
// earlier qtl_hmac_init, which sets the block size and inner_just_key.
int qtl_hmac_reset(qtl_hmac_state* state) {
  QTL_TRY(qtl_hmac_state_validate(state));
  QTL_ENSURE(state->hash_block_size != 0, QTL_ERR_PRECONDITION_VIOLATION);
  QTL_TRY(qtl_hash_copy(&state->inner, &state->inner_just_key));
  uint64_t bytes_in_hash = 0;
  QTL_TRY(qtl_hash_get_currently_in_hash_total(&state->inner, &bytes_in_hash));
  // The key and pad may not end on a block boundary. HMAC starts at 64 % 64 = 0, but SSLv3 SHA-1
  // with a 20-byte key has absorbed 20 + 40 = 60 bytes and starts at position 60.
  bytes_in_hash %= state->hash_block_size;
  QTL_ENSURE(bytes_in_hash <= UINT32_MAX, QTL_ERR_INTEGER_OVERFLOW);
  state->currently_in_hash_block = static_cast<uint32_t>(bytes_in_hash);
  return 0;
}

// Copies the working hashes as well as the keyed ones, so a MAC in mid-message can go on
// separately in both states. The destination must already have been set up with qtl_hmac_new.
int qtl_hmac_copy(qtl_hmac_state* to, qtl_hmac_state* from) {
  QTL_TRY(qtl_hmac_state_validate(to));
  QTL_TRY(qtl_hmac_state_validate(from));
  to->alg = from->alg;
  to->hash_block_size = from->hash_block_size;
  to->currently_in_hash_block = from->currently_in_hash_block;
  to->xor_pad_size = from->xor_pad_size;
  to->digest_size = from->digest_size;
  QTL_TRY(qtl_hash_copy(&to->inner, &from->inner));
  QTL_TRY(qtl_hash_copy(&to->inner_just_key, &from->inner_just_key));
  QTL_TRY(qtl_hash_copy(&to->outer, &from->outer));
  QTL_TRY(qtl_hash_copy(&to->outer_just_key, &from->outer_just_key));
  memcpy(to->xor_pad, from->xor_pad, sizeof(to->xor_pad));
  memcpy(to->digest_pad, from->digest_pad, sizeof(to->digest_pad));
  return 0;
}

namespace {
// Saves the digest and context pointers, not the contexts behind them. The backup is a second
// reference to the same contexts, not a snapshot of the running hash.
void SaveOne(qtl_hash_evp_backup* b, const qtl_hash_state* s) {
  b->evp = s->digest.high_level.evp;
  b->evp_md5 = s->digest.high_level.evp_md5_secondary;
}
void RestoreOne(const qtl_hash_evp_backup* b, qtl_hash_state* s) {
  s->digest.high_level.evp = b->evp;
  s->digest.high_level.evp_md5_secondary = b->evp_md5;
}
}  // namespace

int qtl_hmac_save_evp_hash_state(qtl_hmac_evp_backup* backup, qtl_hmac_state* state) {
  QTL_ENSURE_REF(backup);
  QTL_TRY(qtl_hmac_state_validate(state));
  SaveOne(&backup->inner, &state->inner);
  SaveOne(&backup->inner_just_key, &state->inner_just_key);
  SaveOne(&backup->outer, &state->outer);
  SaveOne(&backup->outer_just_key, &state->outer_just_key);
  return 0;
}

// Puts the saved pointers back into the four hash states. The algorithm, readiness and byte counts
// are not part of the backup and stay as they are in state.
int qtl_hmac_restore_evp_hash_state(qtl_hmac_evp_backup* backup, qtl_hmac_state* state) {
  QTL_ENSURE_REF(backup);
  QTL_TRY(qtl_hmac_state_validate(state));
  RestoreOne(&backup->inner, &state->inner);
  RestoreOne(&backup->inner_just_key, &state->inner_just_key);
  RestoreOne(&backup->outer, &state->outer);
  RestoreOne(&backup->outer_just_key, &state->outer_just_key);
  return 0;
}
