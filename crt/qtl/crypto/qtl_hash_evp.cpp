// EVP hash implementation, the one used in FIPS mode. MD5+SHA-1 runs SHA-1
// on the primary context and MD5 on the secondary.
#include <openssl/evp.h>

#include "crypto/qtl_hash.h"

namespace {

// EVP_MD_CTX_FLAG_NON_FIPS_ALLOW: lets MD5 pass in FIPS mode.
constexpr int kNonFipsAllow = 0x0008;

// Maps an algorithm to the method for the primary context. MD5+SHA-1 gives SHA-1 here because
// EvpInit sets up its MD5 half on the secondary context. NONE and out-of-range values give null,
// so callers must deal with NONE before passing the result to libcrypto.
const EVP_MD* EvpMethod(qtl_hash_algorithm alg) {
  switch (alg) {
    case QTL_HASH_MD5: return EVP_md5();
    case QTL_HASH_SHA1:
    case QTL_HASH_MD5_SHA1: return EVP_sha1();
    case QTL_HASH_SHA224: return EVP_sha224();
    case QTL_HASH_SHA256: return EVP_sha256();
    case QTL_HASH_SHA384: return EVP_sha384();
    case QTL_HASH_SHA512: return EVP_sha512();
    default: return nullptr;
  }
}

qtl_hash_evp_digest& Primary(qtl_hash_state* s) { return s->digest.high_level.evp; }
qtl_hash_evp_digest& Secondary(qtl_hash_state* s) { return s->digest.high_level.evp_md5_secondary; }

// Allocates both contexts whatever algorithm follows, since the algorithm is not known until
// EvpInit and may change from one init to the next. The state is left not ready, so update and
// digest are refused until EvpInit has run.
int EvpAlloc(qtl_hash_state* state) {
  Primary(state).ctx = EVP_MD_CTX_new();
  QTL_ENSURE(Primary(state).ctx != nullptr, QTL_ERR_NULL);
  Secondary(state).ctx = EVP_MD_CTX_new();
  QTL_ENSURE(Secondary(state).ctx != nullptr, QTL_ERR_NULL);
  state->is_ready_for_input = 0;
  state->currently_in_hash = 0;
  return 0;
}

// Both contexts need the flag: plain MD5 runs on the primary, while MD5+SHA-1 runs its MD5 on the
// secondary. Call it after EvpAlloc, because a null context is refused.
int EvpAllowMd5(qtl_hash_state* state) {
  QTL_TRY(qtl_digest_allow_md5_for_fips(&Secondary(state)));
  return qtl_digest_allow_md5_for_fips(&Primary(state));
}

int EvpInit(qtl_hash_state* state, qtl_hash_algorithm alg) {
  QTL_ENSURE_REF(Primary(state).ctx);
  QTL_ENSURE_REF(Secondary(state).ctx);
  // The cast to unsigned turns a negative enum value into a large one, so a single comparison
  // rejects both ends of the range.
  QTL_ENSURE(static_cast<unsigned>(alg) < QTL_HASH_SENTINEL, QTL_ERR_HASH_INVALID_ALGORITHM);
  // NONE touches neither context; the state is only marked ready, and later updates just count
  // bytes.
  if (alg != QTL_HASH_NONE) {
    Primary(state).evp_md = EvpMethod(alg);
    QTL_ENSURE(EVP_DigestInit_ex(Primary(state).ctx, Primary(state).evp_md, nullptr) == 1,
               QTL_ERR_HASH_INIT_FAILED);
    if (alg == QTL_HASH_MD5_SHA1) {
      Secondary(state).evp_md = EVP_md5();
      QTL_ENSURE(EVP_DigestInit_ex(Secondary(state).ctx, Secondary(state).evp_md, nullptr) == 1,
                 QTL_ERR_HASH_INIT_FAILED);
    }
  }
  state->alg = alg;
  state->is_ready_for_input = 1;
  state->currently_in_hash = 0;
  return 0;
}

int EvpUpdate(qtl_hash_state* state, const void* data, uint32_t size) {
  QTL_ENSURE(state->is_ready_for_input, QTL_ERR_HASH_NOT_READY);
  QTL_ENSURE(static_cast<unsigned>(state->alg) < QTL_HASH_SENTINEL, QTL_ERR_HASH_INVALID_ALGORITHM);
  if (state->alg != QTL_HASH_NONE) {
    // A context without a digest method has not been initialised, so this stops the update before
    // libcrypto sees it.
    QTL_ENSURE_REF(EVP_MD_CTX_get0_md(Primary(state).ctx));
    QTL_ENSURE(EVP_DigestUpdate(Primary(state).ctx, data, size) == 1, QTL_ERR_HASH_UPDATE_FAILED);
    // Both halves must see the same bytes in the same order, so each update goes to the two
    // contexts in turn.
    if (state->alg == QTL_HASH_MD5_SHA1) {
      QTL_ENSURE_REF(EVP_MD_CTX_get0_md(Secondary(state).ctx));
      QTL_ENSURE(EVP_DigestUpdate(Secondary(state).ctx, data, size) == 1, QTL_ERR_HASH_UPDATE_FAILED);
    }
  }
  // The count is raised after the contexts have accepted the data. HMAC reads this total to work
  // out its position within a block.
  return qtl_hash_count_bytes(state, size);
}

// Finalises into out and leaves the state not ready: another update or digest fails until init or
// reset. The size must equal the algorithm's digest size exactly; a larger buffer size is refused
// too.
int EvpDigest(qtl_hash_state* state, void* out, uint32_t size) {
  QTL_ENSURE(state->is_ready_for_input, QTL_ERR_HASH_NOT_READY);
  uint8_t expected = 0;
  QTL_TRY(qtl_hash_digest_size(state->alg, &expected));
  QTL_ENSURE(size == expected, QTL_ERR_SAFETY);
  uint8_t* o = static_cast<uint8_t*>(out);
  if (state->alg != QTL_HASH_NONE) {
    // Tracks the bytes left in out. For MD5+SHA-1 it starts at 36; MD5 takes bytes 0 to 15,
    // leaving room for the 20 SHA-1 bytes at offset 16.
    uint32_t room = size;
    if (state->alg == QTL_HASH_MD5_SHA1) {
      const EVP_MD* md5 = EVP_MD_CTX_get0_md(Secondary(state).ctx);
      QTL_ENSURE_REF(md5);
      int md5_size = EVP_MD_size(md5);
      // EVP_DigestFinal_ex takes no buffer limit, so the fit is checked first. The sign test comes
      // before the cast because a negative error size would otherwise become a huge unsigned
      // number.
      QTL_ENSURE(md5_size >= 0 && static_cast<uint32_t>(md5_size) <= room, QTL_ERR_HASH_DIGEST_FAILED);
      unsigned int n = 0;
      QTL_ENSURE(EVP_DigestFinal_ex(Secondary(state).ctx, o, &n) == 1, QTL_ERR_HASH_DIGEST_FAILED);
      o += md5_size;
      room -= md5_size;
    }
    const EVP_MD* md = EVP_MD_CTX_get0_md(Primary(state).ctx);
    QTL_ENSURE_REF(md);
    int md_size = EVP_MD_size(md);
    QTL_ENSURE(md_size >= 0 && static_cast<uint32_t>(md_size) <= room, QTL_ERR_HASH_DIGEST_FAILED);
    unsigned int n = 0;
    QTL_ENSURE(EVP_DigestFinal_ex(Primary(state).ctx, o, &n) == 1, QTL_ERR_HASH_DIGEST_FAILED);
  }
  state->currently_in_hash = 0;
  state->is_ready_for_input = 0;
  return 0;
}

// Duplicates a hash, possibly in mid-message, into contexts that the destination already owns. The
// two states share no context afterwards, so each can continue and be freed on its own.
int EvpCopy(qtl_hash_state* to, qtl_hash_state* from) {
  switch (from->alg) {
    case QTL_HASH_NONE: break;
    // Carries the MD5 permission over to the destination, then falls through to the copy shared by
    // the single-context algorithms.
    case QTL_HASH_MD5: {
      uint8_t allowed = 0;
      QTL_TRY(qtl_digest_is_md5_allowed_for_fips(&Primary(from), &allowed));
      if (allowed) QTL_TRY(qtl_hash_allow_md5_for_fips(to));
    }
      [[fallthrough]];
    case QTL_HASH_SHA1:
    case QTL_HASH_SHA224:
    case QTL_HASH_SHA256:
    case QTL_HASH_SHA384:
    case QTL_HASH_SHA512:
      QTL_ENSURE_REF(Primary(to).ctx);
      QTL_ENSURE(EVP_MD_CTX_copy_ex(Primary(to).ctx, Primary(from).ctx) == 1, QTL_ERR_HASH_COPY_FAILED);
      Primary(to).evp_md = Primary(from).evp_md;
      break;
    case QTL_HASH_MD5_SHA1:
      QTL_ENSURE_REF(Primary(to).ctx);
      QTL_ENSURE_REF(Secondary(to).ctx);
      QTL_ENSURE(EVP_MD_CTX_copy_ex(Primary(to).ctx, Primary(from).ctx) == 1, QTL_ERR_HASH_COPY_FAILED);
      QTL_ENSURE(EVP_MD_CTX_copy_ex(Secondary(to).ctx, Secondary(from).ctx) == 1,
                 QTL_ERR_HASH_COPY_FAILED);
      Primary(to).evp_md = Primary(from).evp_md;
      Secondary(to).evp_md = Secondary(from).evp_md;
      break;
    default: QTL_BAIL(QTL_ERR_HASH_INVALID_ALGORITHM);
  }
  // The bookkeeping follows the context copies, so a failed copy returns before the destination
  // takes on the source's algorithm, readiness and byte count.
  to->hash_impl = from->hash_impl;
  to->alg = from->alg;
  to->is_ready_for_input = from->is_ready_for_input;
  to->currently_in_hash = from->currently_in_hash;
  return 0;
}

int EvpReset(qtl_hash_state* state) {
  uint8_t allowed = 0;
  // Must be read before the contexts are reset, because EVP_MD_CTX_reset clears the flags along
  // with the digest state.
  QTL_TRY(qtl_digest_is_md5_allowed_for_fips(&Primary(state), &allowed));
  QTL_ENSURE_REF(Primary(state).ctx);
  QTL_ENSURE(EVP_MD_CTX_reset(Primary(state).ctx) == 1, QTL_ERR_HASH_WIPE_FAILED);
  if (state->alg == QTL_HASH_MD5_SHA1) {
    QTL_ENSURE_REF(Secondary(state).ctx);
    QTL_ENSURE(EVP_MD_CTX_reset(Secondary(state).ctx) == 1, QTL_ERR_HASH_WIPE_FAILED);
  }
  // Puts the permission back before EvpInit sets up the MD5 digest again.
  if (allowed && (state->alg == QTL_HASH_MD5 || state->alg == QTL_HASH_MD5_SHA1))
    QTL_TRY(qtl_hash_allow_md5_for_fips(state));
  // Starts the same algorithm afresh, which also clears the byte count and makes a finalised state
  // ready again.
  return EvpInit(state, state->alg);
}

int EvpFree(qtl_hash_state* state) {
  // The pointers are nulled after the free, so a second call does nothing (EVP_MD_CTX_free accepts
  // null) and EvpInit refuses the state until it is allocated again.
  EVP_MD_CTX_free(Primary(state).ctx);
  Primary(state).ctx = nullptr;
  EVP_MD_CTX_free(Secondary(state).ctx);
  Secondary(state).ctx = nullptr;
  state->is_ready_for_input = 0;
  return 0;
}

}  // namespace

const qtl_hash qtl_evp_hash = {EvpAlloc, EvpAllowMd5, EvpInit,  EvpUpdate,
                               EvpDigest, EvpCopy,    EvpReset, EvpFree};

// Succeeds only in FIPS mode and with an allocated context; elsewhere it is an error, not a no-op.
int qtl_digest_allow_md5_for_fips(qtl_hash_evp_digest* evp_digest) {
  QTL_ENSURE_REF(evp_digest);
  QTL_ENSURE(qtl_is_in_fips_mode() && evp_digest->ctx != nullptr, QTL_ERR_ALLOW_MD5_FOR_FIPS_FAILED);
  EVP_MD_CTX_set_flags(evp_digest->ctx, kNonFipsAllow);
  return 0;
}

qtl_result qtl_digest_is_md5_allowed_for_fips(qtl_hash_evp_digest* evp_digest, uint8_t* out) {
  QTL_ENSURE_REF_RES(out);
  *out = 0;
  // A missing digest, a missing context or running outside FIPS mode all report 0 with a success
  // result. Only a null out is an error.
  if (evp_digest != nullptr && evp_digest->ctx != nullptr && qtl_is_in_fips_mode() &&
      EVP_MD_CTX_test_flags(evp_digest->ctx, kNonFipsAllow))
    *out = 1;
  return QTL_RESULT_OK;
}
