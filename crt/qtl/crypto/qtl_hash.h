// One message-digest interface over libcrypto: a low-level implementation
// (per-algorithm contexts kept inside the state) and an EVP implementation
// (used in FIPS mode).
#pragma once

#include <openssl/types.h>

#include <cstdint>

#include "utils/qtl_result.h"

typedef enum {
  QTL_HASH_NONE = 0,
  QTL_HASH_MD5 = 1,
  QTL_HASH_SHA1 = 2,
  QTL_HASH_SHA224 = 3,
  QTL_HASH_SHA256 = 4,
  QTL_HASH_SHA384 = 5,
  QTL_HASH_SHA512 = 6,
  QTL_HASH_MD5_SHA1 = 7,
  QTL_HASH_SENTINEL = 8
} qtl_hash_algorithm;

#define QTL_MAX_DIGEST_LEN 64

struct qtl_hash_evp_digest {
  const EVP_MD* evp_md;
  EVP_MD_CTX* ctx;
};

// Room for the largest low-level context pair (SHA-512, or MD5 + SHA-1);
// the implementation checks the fit at compile time.
#define QTL_HASH_LOW_LEVEL_SPACE 256

union qtl_hash_digest_contexts {
  alignas(16) uint8_t low_level[QTL_HASH_LOW_LEVEL_SPACE];
  struct {
    qtl_hash_evp_digest evp;
    qtl_hash_evp_digest evp_md5_secondary;
  } high_level;
};

struct qtl_hash_state;

struct qtl_hash {
  int (*alloc)(qtl_hash_state* state);
  int (*allow_md5_for_fips)(qtl_hash_state* state);
  int (*init)(qtl_hash_state* state, qtl_hash_algorithm alg);
  int (*update)(qtl_hash_state* state, const void* data, uint32_t size);
  int (*digest)(qtl_hash_state* state, void* out, uint32_t size);
  int (*copy)(qtl_hash_state* to, qtl_hash_state* from);
  int (*reset)(qtl_hash_state* state);
  int (*free)(qtl_hash_state* state);
};

struct qtl_hash_state {
  const qtl_hash* hash_impl;
  qtl_hash_algorithm alg;
  uint8_t is_ready_for_input;
  uint64_t currently_in_hash;
  qtl_hash_digest_contexts digest;
};

extern const qtl_hash qtl_low_level_hash;
extern const qtl_hash qtl_evp_hash;

int qtl_fips_init();
int qtl_is_in_fips_mode();

int qtl_hash_digest_size(qtl_hash_algorithm alg, uint8_t* out);
int qtl_hash_block_size(qtl_hash_algorithm alg, uint64_t* block_size);
bool qtl_hash_is_available(qtl_hash_algorithm alg);
int qtl_hash_is_ready_for_input(qtl_hash_state* state);
int qtl_hash_new(qtl_hash_state* state);
qtl_result qtl_hash_state_validate(const qtl_hash_state* state);
int qtl_hash_allow_md5_for_fips(qtl_hash_state* state);
int qtl_hash_init(qtl_hash_state* state, qtl_hash_algorithm alg);
int qtl_hash_update(qtl_hash_state* state, const void* data, uint32_t size);
int qtl_hash_digest(qtl_hash_state* state, void* out, uint32_t size);
int qtl_hash_copy(qtl_hash_state* to, qtl_hash_state* from);
int qtl_hash_reset(qtl_hash_state* state);
int qtl_hash_free(qtl_hash_state* state);
int qtl_hash_get_currently_in_hash_total(qtl_hash_state* state, uint64_t* out);
int qtl_hash_const_time_get_currently_in_hash_block(qtl_hash_state* state, uint64_t* out);

int qtl_digest_allow_md5_for_fips(qtl_hash_evp_digest* evp_digest);
qtl_result qtl_digest_is_md5_allowed_for_fips(qtl_hash_evp_digest* evp_digest, uint8_t* out);

// Internal to the two implementations: adds size to the state's byte count.
int qtl_hash_count_bytes(qtl_hash_state* state, uint32_t size);
