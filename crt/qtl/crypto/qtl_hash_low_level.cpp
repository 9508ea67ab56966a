// Low-level hash implementation over libcrypto's per-algorithm functions.
// OpenSSL 3.0 deprecates them without an exact equivalent: their contexts are
// plain structs, so a state holds them inline and a running hash copies as
// bytes, with no allocation per hash.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstring>

#include "crypto/qtl_hash.h"

namespace {

// Two independent contexts side by side, since both hashes run over the same data at once.
struct Md5Sha1 {
  MD5_CTX md5;
  SHA_CTX sha1;
};

// One algorithm is active at a time, so the contexts share storage. The state's alg tells which
// member is live; reading another one would misread its bytes.
union LowLevel {
  MD5_CTX md5;
  SHA_CTX sha1;
  SHA256_CTX sha224;
  SHA256_CTX sha256;
  SHA512_CTX sha384;
  SHA512_CTX sha512;
  Md5Sha1 md5_sha1;
};

// The public header reserves raw bytes so that it need not include the libcrypto structs. These
// checks stop the build if a struct outgrows that space or needs stricter alignment than its
// alignas(16).
static_assert(sizeof(LowLevel) <= QTL_HASH_LOW_LEVEL_SPACE, "low-level hash contexts must fit");
static_assert(alignof(LowLevel) <= 16, "low-level hash contexts alignment");

LowLevel* Ctx(qtl_hash_state* s) { return reinterpret_cast<LowLevel*>(s->digest.low_level); }

// Nothing is allocated because the contexts live inside the state. It only marks the state
// unusable until LowLevelInit.
int LowLevelAlloc(qtl_hash_state* state) {
  state->is_ready_for_input = 0;
  state->currently_in_hash = 0;
  return 0;
}

int LowLevelInit(qtl_hash_state* state, qtl_hash_algorithm alg) {
  LowLevel* c = Ctx(state);
  // libcrypto returns 1 on success. Starting from 1 lets NONE, which calls nothing, pass the
  // common check below.
  int r = 1;
  switch (alg) {
    case QTL_HASH_NONE: break;
    case QTL_HASH_MD5: r = MD5_Init(&c->md5); break;
    case QTL_HASH_SHA1: r = SHA1_Init(&c->sha1); break;
    case QTL_HASH_SHA224: r = SHA224_Init(&c->sha224); break;
    case QTL_HASH_SHA256: r = SHA256_Init(&c->sha256); break;
    case QTL_HASH_SHA384: r = SHA384_Init(&c->sha384); break;
    case QTL_HASH_SHA512: r = SHA512_Init(&c->sha512); break;
    case QTL_HASH_MD5_SHA1:
      // If SHA-1 fails, MD5 is skipped and r becomes 0, so a failure of either half reaches the
      // check.
      r = SHA1_Init(&c->md5_sha1.sha1) == 1 ? MD5_Init(&c->md5_sha1.md5) : 0;
      break;
    default: QTL_BAIL(QTL_ERR_HASH_INVALID_ALGORITHM);
  }
  QTL_ENSURE(r == 1, QTL_ERR_HASH_INIT_FAILED);
  // The algorithm is recorded only after its context has been set up, so alg keeps naming the live
  // union member when an unsupported value is refused.
  state->alg = alg;
  state->is_ready_for_input = 1;
  state->currently_in_hash = 0;
  return 0;
}

int LowLevelUpdate(qtl_hash_state* state, const void* data, uint32_t size) {
  QTL_ENSURE(state->is_ready_for_input, QTL_ERR_HASH_NOT_READY);
  LowLevel* c = Ctx(state);
  int r = 1;
  switch (state->alg) {
    case QTL_HASH_NONE: break;
    case QTL_HASH_MD5: r = MD5_Update(&c->md5, data, size); break;
    case QTL_HASH_SHA1: r = SHA1_Update(&c->sha1, data, size); break;
    case QTL_HASH_SHA224: r = SHA224_Update(&c->sha224, data, size); break;
    case QTL_HASH_SHA256: r = SHA256_Update(&c->sha256, data, size); break;
    case QTL_HASH_SHA384: r = SHA384_Update(&c->sha384, data, size); break;
    case QTL_HASH_SHA512: r = SHA512_Update(&c->sha512, data, size); break;
    case QTL_HASH_MD5_SHA1:
      // Feeds the same bytes to both halves; the result is 1 only if both accept them.
      r = SHA1_Update(&c->md5_sha1.sha1, data, size) == 1 ? MD5_Update(&c->md5_sha1.md5, data, size) : 0;
      break;
    default: QTL_BAIL(QTL_ERR_HASH_INVALID_ALGORITHM);
  }
  QTL_ENSURE(r == 1, QTL_ERR_HASH_UPDATE_FAILED);
  return qtl_hash_count_bytes(state, size);
}

int LowLevelDigest(qtl_hash_state* state, void* out, uint32_t size) {
  QTL_ENSURE(state->is_ready_for_input, QTL_ERR_HASH_NOT_READY);
  uint8_t expected = 0;
  QTL_TRY(qtl_hash_digest_size(state->alg, &expected));
  LowLevel* c = Ctx(state);
  uint8_t* o = static_cast<uint8_t*>(out);
  int r = 1;
  // The final calls below write a full digest without knowing the size of out, so the caller's
  // size must match exactly.
  if (state->alg != QTL_HASH_NONE) QTL_ENSURE(size == expected, QTL_ERR_SAFETY);
  switch (state->alg) {
    case QTL_HASH_NONE: break;
    case QTL_HASH_MD5: r = MD5_Final(o, &c->md5); break;
    case QTL_HASH_SHA1: r = SHA1_Final(o, &c->sha1); break;
    case QTL_HASH_SHA224: r = SHA224_Final(o, &c->sha224); break;
    case QTL_HASH_SHA256: r = SHA256_Final(o, &c->sha256); break;
    case QTL_HASH_SHA384: r = SHA384_Final(o, &c->sha384); break;
    case QTL_HASH_SHA512: r = SHA512_Final(o, &c->sha512); break;
    case QTL_HASH_MD5_SHA1:
      // The MD5 digest comes first in the output although SHA-1 is finalised first: SHA-1 goes to
      // bytes 16 to 35 and MD5 to bytes 0 to 15. The EVP implementation uses the same layout.
      r = SHA1_Final(o + MD5_DIGEST_LENGTH, &c->md5_sha1.sha1) == 1 ? MD5_Final(o, &c->md5_sha1.md5) : 0;
      break;
    default: QTL_BAIL(QTL_ERR_HASH_INVALID_ALGORITHM);
  }
  QTL_ENSURE(r == 1, QTL_ERR_HASH_DIGEST_FAILED);
  state->currently_in_hash = 0;
  // Finalising consumes the context, so further input is refused until init or reset.
  state->is_ready_for_input = 0;
  return 0;
}

// Copies the whole state, including the function table, count and readiness. This works because
// the contexts hold no pointers to owned memory; a member that owned some would end up shared
// between the two states.
int LowLevelCopy(qtl_hash_state* to, qtl_hash_state* from) {
  std::memcpy(to, from, sizeof(*to));
  return 0;
}

int LowLevelReset(qtl_hash_state* state) { return LowLevelInit(state, state->alg); }

// There is no memory to release; the state just stops accepting input.
int LowLevelFree(qtl_hash_state* state) {
  state->is_ready_for_input = 0;
  return 0;
}

}  // namespace

// The allow_md5_for_fips slot is null, so code that calls through the table must test it first.
const qtl_hash qtl_low_level_hash = {LowLevelAlloc, nullptr,      LowLevelInit,  LowLevelUpdate,
                                     LowLevelDigest, LowLevelCopy, LowLevelReset, LowLevelFree};
