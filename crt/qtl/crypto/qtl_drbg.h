// CTR_DRBG over AES (SP 800-90A), no derivation function, reseeded from the
// mixing source before every output (prediction resistance).
#pragma once

#include <openssl/types.h>

#include <cstdint>

#include "utils/qtl_blob.h"

#define QTL_DRBG_BLOCK_SIZE 16
#define QTL_DRBG_MAX_KEY_SIZE 32
#define QTL_DRBG_MAX_SEED_SIZE (QTL_DRBG_BLOCK_SIZE + QTL_DRBG_MAX_KEY_SIZE)
#define QTL_DRBG_GENERATE_LIMIT 8192

// A fixed type: instantiation refuses any other value a caller passes.
typedef enum : int {
  QTL_AES_128_CTR_NO_DF_PR = 0,
  QTL_AES_256_CTR_NO_DF_PR = 1
} qtl_drbg_mode;

struct qtl_drbg {
  uint64_t bytes_used;
  EVP_CIPHER_CTX* ctx;
  uint8_t v[QTL_DRBG_BLOCK_SIZE];
  uint64_t generation;
};

int qtl_drbg_instantiate(qtl_drbg* drbg, qtl_blob* personalization_string, qtl_drbg_mode mode);
int qtl_drbg_generate(qtl_drbg* drbg, qtl_blob* returned_bits);
int qtl_drbg_wipe(qtl_drbg* drbg);
int qtl_drbg_bytes_used(qtl_drbg* drbg, uint64_t* bytes_used);
int qtl_increment_drbg_counter(qtl_blob* counter);
