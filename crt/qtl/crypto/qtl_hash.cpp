// Algorithm tables, implementation choice and the byte counters.
#include "crypto/qtl_hash.h"

#include "utils/qtl_safety.h"

namespace {
int s_fips_mode = 0;

const qtl_hash* ChooseImpl() { return s_fips_mode ? &qtl_evp_hash : &qtl_low_level_hash; }
}  // namespace

int qtl_fips_init() {
  s_fips_mode = 0;
  return 0;
}

int qtl_is_in_fips_mode() { return s_fips_mode; }

int qtl_hash_digest_size(qtl_hash_algorithm alg, uint8_t* out) {
  QTL_ENSURE(out != nullptr, QTL_ERR_PRECONDITION_VIOLATION);
  static const uint8_t kSizes[] = {0, 16, 20, 28, 32, 48, 64, 36};
  QTL_ENSURE(static_cast<unsigned>(alg) < QTL_HASH_SENTINEL, QTL_ERR_HASH_INVALID_ALGORITHM);
  *out = kSizes[alg];
  return 0;
}

int qtl_hash_block_size(qtl_hash_algorithm alg, uint64_t* block_size) {
  QTL_ENSURE(block_size != nullptr, QTL_ERR_PRECONDITION_VIOLATION);
  QTL_ENSURE(static_cast<unsigned>(alg) < QTL_HASH_SENTINEL, QTL_ERR_HASH_INVALID_ALGORITHM);
  *block_size = (alg == QTL_HASH_SHA384 || alg == QTL_HASH_SHA512) ? 128 : 64;
  return 0;
}

bool qtl_hash_is_available(qtl_hash_algorithm alg) {
  switch (alg) {
    case QTL_HASH_MD5:
    case QTL_HASH_MD5_SHA1:
      return !s_fips_mode;
    case QTL_HASH_NONE:
    case QTL_HASH_SHA1:
    case QTL_HASH_SHA224:
    case QTL_HASH_SHA256:
    case QTL_HASH_SHA384:
    case QTL_HASH_SHA512:
      return true;
    default:
      return false;
  }
}

int qtl_hash_is_ready_for_input(qtl_hash_state* state) {
  QTL_ENSURE_REF(state);
  return state->is_ready_for_input;
}

qtl_result qtl_hash_state_validate(const qtl_hash_state* state) {
  QTL_ENSURE_REF_RES(state);
  return QTL_RESULT_OK;
}

int qtl_hash_new(qtl_hash_state* state) {
  QTL_ENSURE_REF(state);
  state->hash_impl = ChooseImpl();
  QTL_ENSURE_REF(state->hash_impl->alloc);
  return state->hash_impl->alloc(state);
}

int qtl_hash_allow_md5_for_fips(qtl_hash_state* state) {
  QTL_ENSURE_REF(state);
  state->hash_impl = ChooseImpl();
  QTL_ENSURE_REF(state->hash_impl->allow_md5_for_fips);
  return state->hash_impl->allow_md5_for_fips(state);
}

namespace {
// True when the state's EVP contexts carry the MD5 allowance.
bool StateAllowsMd5(qtl_hash_state* state) {
  if (state->hash_impl != &qtl_evp_hash) return false;
  uint8_t a = 0, b = 0;
  if (qtl_failed(qtl_digest_is_md5_allowed_for_fips(&state->digest.high_level.evp, &a))) return false;
  if (qtl_failed(qtl_digest_is_md5_allowed_for_fips(&state->digest.high_level.evp_md5_secondary, &b)))
    return false;
  return a && b;
}
}  // namespace

int qtl_hash_init(qtl_hash_state* state, qtl_hash_algorithm alg) {
  QTL_ENSURE_REF(state);
  state->hash_impl = ChooseImpl();
  bool ok = qtl_hash_is_available(alg) ||
            ((alg == QTL_HASH_MD5 || alg == QTL_HASH_MD5_SHA1) && StateAllowsMd5(state));
  QTL_ENSURE(ok, QTL_ERR_HASH_INVALID_ALGORITHM);
  QTL_ENSURE_REF(state->hash_impl->init);
  return state->hash_impl->init(state, alg);
}

int qtl_hash_update(qtl_hash_state* state, const void* data, uint32_t size) {
  QTL_ENSURE(data != nullptr || size == 0, QTL_ERR_PRECONDITION_VIOLATION);
  QTL_ENSURE_REF(state);
  QTL_ENSURE_REF(state->hash_impl);
  QTL_ENSURE_REF(state->hash_impl->update);
  return state->hash_impl->update(state, data, size);
}

int qtl_hash_digest(qtl_hash_state* state, void* out, uint32_t size) {
  QTL_ENSURE(out != nullptr || size == 0, QTL_ERR_PRECONDITION_VIOLATION);
  QTL_ENSURE_REF(state);
  QTL_ENSURE_REF(state->hash_impl);
  QTL_ENSURE_REF(state->hash_impl->digest);
  return state->hash_impl->digest(state, out, size);
}

int qtl_hash_copy(qtl_hash_state* to, qtl_hash_state* from) {
  QTL_ENSURE_REF(to);
  QTL_ENSURE_REF(from);
  QTL_ENSURE_REF(from->hash_impl);
  QTL_ENSURE_REF(from->hash_impl->copy);
  return from->hash_impl->copy(to, from);
}

int qtl_hash_reset(qtl_hash_state* state) {
  QTL_ENSURE_REF(state);
  state->hash_impl = ChooseImpl();
  QTL_ENSURE_REF(state->hash_impl->reset);
  return state->hash_impl->reset(state);
}

int qtl_hash_free(qtl_hash_state* state) {
  if (state == nullptr) return 0;
  state->hash_impl = ChooseImpl();
  QTL_ENSURE_REF(state->hash_impl->free);
  return state->hash_impl->free(state);
}

int qtl_hash_get_currently_in_hash_total(qtl_hash_state* state, uint64_t* out) {
  QTL_ENSURE(out != nullptr, QTL_ERR_PRECONDITION_VIOLATION);
  QTL_ENSURE_REF(state);
  QTL_ENSURE(state->is_ready_for_input, QTL_ERR_HASH_NOT_READY);
  *out = state->currently_in_hash;
  return 0;
}

int qtl_hash_const_time_get_currently_in_hash_block(qtl_hash_state* state, uint64_t* out) {
  QTL_ENSURE(out != nullptr, QTL_ERR_PRECONDITION_VIOLATION);
  QTL_ENSURE_REF(state);
  QTL_ENSURE(state->is_ready_for_input, QTL_ERR_HASH_NOT_READY);
  uint64_t block = 0;
  QTL_TRY(qtl_hash_block_size(state->alg, &block));
  // Masking keeps the timing independent of the count.
  *out = static_cast<uint32_t>(state->currently_in_hash) & (block - 1);
  return 0;
}

// Shared by both implementations: adds to the byte count, refusing a wrap.
int qtl_hash_count_bytes(qtl_hash_state* state, uint32_t size) {
  QTL_ENSURE(state->currently_in_hash <= UINT64_MAX - size, QTL_ERR_INTEGER_OVERFLOW);
  state->currently_in_hash += size;
  return 0;
}
