// Keyed MACs: RFC 2104 HMAC and the SSLv3 MAC over the library's hash states.
// The two hash states that carry only the key are computed once per key, so
// every MAC starts from copies of them.
#pragma once

#include <cstdint>

#include "crypto/qtl_hash.h"

typedef enum {
  QTL_HMAC_NONE = 0,
  QTL_HMAC_MD5 = 1,
  QTL_HMAC_SHA1 = 2,
  QTL_HMAC_SHA224 = 3,
  QTL_HMAC_SHA256 = 4,
  QTL_HMAC_SHA384 = 5,
  QTL_HMAC_SHA512 = 6,
  QTL_HMAC_SSLv3_MD5 = 7,
  QTL_HMAC_SSLv3_SHA1 = 8
} qtl_hmac_algorithm;

#define QTL_HMAC_XOR_PAD_LEN 128
#define QTL_HMAC_DIGEST_PAD_LEN 64

struct qtl_hmac_state {
  qtl_hmac_algorithm alg;
  uint16_t hash_block_size;
  uint32_t currently_in_hash_block;
  uint16_t xor_pad_size;
  uint8_t digest_size;
  qtl_hash_state inner;
  qtl_hash_state inner_just_key;
  qtl_hash_state outer;
  qtl_hash_state outer_just_key;
  uint8_t xor_pad[QTL_HMAC_XOR_PAD_LEN];
  uint8_t digest_pad[QTL_HMAC_DIGEST_PAD_LEN];
};

// The libcrypto digest handles of the four hash states, kept across a wipe
// of the memory that holds the state.
struct qtl_hash_evp_backup {
  qtl_hash_evp_digest evp;
  qtl_hash_evp_digest evp_md5;
};
struct qtl_hmac_evp_backup {
  qtl_hash_evp_backup inner;
  qtl_hash_evp_backup inner_just_key;
  qtl_hash_evp_backup outer;
  qtl_hash_evp_backup outer_just_key;
};

int qtl_hash_hmac_alg(qtl_hash_algorithm hash_alg, qtl_hmac_algorithm* out);
int qtl_hmac_hash_alg(qtl_hmac_algorithm hmac_alg, qtl_hash_algorithm* out);
int qtl_hmac_digest_size(qtl_hmac_algorithm alg, uint8_t* out);
bool qtl_hmac_is_available(qtl_hmac_algorithm alg);
int qtl_hmac_xor_pad_size(qtl_hmac_algorithm alg, uint16_t* out);
int qtl_hmac_hash_block_size(qtl_hmac_algorithm alg, uint16_t* out);

int qtl_hmac_new(qtl_hmac_state* state);
qtl_result qtl_hmac_state_validate(const qtl_hmac_state* state);
int qtl_hmac_init(qtl_hmac_state* state, qtl_hmac_algorithm alg, const void* key, uint32_t key_len);
int qtl_hmac_update(qtl_hmac_state* state, const void* in, uint32_t size);
int qtl_hmac_digest(qtl_hmac_state* state, void* out, uint32_t size);
int qtl_hmac_digest_two_compression_rounds(qtl_hmac_state* state, void* out, uint32_t size);
int qtl_hmac_digest_verify(const void* a, const void* b, uint32_t len);
int qtl_hmac_free(qtl_hmac_state* state);
int qtl_hmac_reset(qtl_hmac_state* state);
int qtl_hmac_copy(qtl_hmac_state* to, qtl_hmac_state* from);
int qtl_hmac_save_evp_hash_state(qtl_hmac_evp_backup* backup, qtl_hmac_state* state);
int qtl_hmac_restore_evp_hash_state(qtl_hmac_evp_backup* backup, qtl_hmac_state* state);
