// The pseudo-random functions of SSLv3 to TLS 1.2: P_hash over the library's
// HMAC or libcrypto's, master secrets, finished verify data and key expansion.
#pragma once

#include <openssl/types.h>

#include <cstdint>

#include "crypto/qtl_hmac.h"
#include "tls/qtl_handshake_calls.h"
#include "utils/qtl_blob.h"

// Size of the two P_hash buffers; 64 bytes hold a SHA-512 digest, the longest the EVP
// implementation can be asked for.
#define QTL_MAX_DIGEST_BLOCK 64
#define QTL_TLS_MASTER_SECRET_LEN 48
#define QTL_TLS_FINISHED_VERIFY_LEN 12
// An MD5 digest of 16 bytes followed by a SHA-1 digest of 20.
#define QTL_SSL_FINISHED_LEN 36
// Enough for two 48-byte MAC keys and two 32-byte cipher keys, which come to exactly 160.
#define QTL_KEY_BLOCK_LEN 160

// The P_hash operations in table order; the first, "new", is named alloc
// because new is a C++ keyword.
struct qtl_p_hash_hmac {
  int (*alloc)(qtl_prf_working_space* ws);
  // Sets the key and starts the first message; it must succeed before update is used for a
  // derivation.
  int (*init)(qtl_prf_working_space* ws, qtl_hmac_algorithm alg, const qtl_blob* secret);
  int (*update)(qtl_prf_working_space* ws, const void* data, uint32_t size);
  // Ends the message, so a reset or init is needed before the next update.
  int (*final)(qtl_prf_working_space* ws, void* digest, uint32_t size);
  // Starts a new message under the key given to init.
  int (*reset)(qtl_prf_working_space* ws);
  // Ends a derivation; the next one begins with init.
  int (*cleanup)(qtl_prf_working_space* ws);
  int (*free)(qtl_prf_working_space* ws);
};

// Scratch state for one derivation at a time, owned by the connection. Nested or parallel use
// would overwrite the digests.
struct qtl_prf_working_space {
  const qtl_p_hash_hmac* p_hash_hmac_impl;
  struct {
    qtl_hmac_state hmac;
    uint8_t hmac_initialized;
    struct {
      const EVP_MD* evp_digest;
      EVP_MD_CTX* ctx;
      // Owned by the workspace from init until cleanup or free.
      EVP_PKEY* mac_key;
    } evp_hmac;
  } p_hash;
  // The chain value A(i), kept from one output block to the next.
  uint8_t digest0[QTL_MAX_DIGEST_BLOCK];
  uint8_t digest1[QTL_MAX_DIGEST_BLOCK];
};

extern const qtl_p_hash_hmac qtl_hmac;
extern const qtl_p_hash_hmac qtl_evp_hmac;
const qtl_p_hash_hmac* qtl_get_hmac_implementation();

// P_hash of one implementation, XORed into out (the caller zeroes out).
int qtl_p_hash(qtl_prf_working_space* ws, qtl_hmac_algorithm alg, const qtl_blob* secret, const qtl_blob* label,
               const qtl_blob* seed_a, const qtl_blob* seed_b, const qtl_blob* seed_c, qtl_blob* out);
// At least seed_a is required; out->size decides how many bytes are derived.
int qtl_prf(qtl_connection* conn, const qtl_blob* secret, const qtl_blob* label, const qtl_blob* seed_a,
            const qtl_blob* seed_b, const qtl_blob* seed_c, qtl_blob* out);
int qtl_sslv3_prf(qtl_connection* conn, const qtl_blob* secret, const qtl_blob* seed_a, const qtl_blob* seed_b,
                  const qtl_blob* seed_c, qtl_blob* out);

int qtl_prf_calculate_master_secret(qtl_connection* conn, qtl_blob* premaster_secret);
int qtl_tls_prf_master_secret(qtl_connection* conn, const qtl_blob* premaster_secret);
qtl_result qtl_tls_prf_extended_master_secret(qtl_connection* conn, const qtl_blob* premaster_secret,
                                              const qtl_blob* session_hash, const qtl_blob* sha1_hash);
int qtl_hybrid_prf_master_secret(qtl_connection* conn, qtl_blob* premaster_secret);
qtl_result qtl_prf_get_digest_for_ems(qtl_connection* conn, const qtl_blob* message, qtl_hash_algorithm hash_alg,
                                      qtl_blob* output);
int qtl_prf_client_finished(qtl_connection* conn);
int qtl_prf_server_finished(qtl_connection* conn);
int qtl_prf_key_expansion(qtl_connection* conn);
