// The seal and open steps that the AEAD record ciphers share: the context
// already holds cipher and key; the callers check the sizes first.
#pragma once

#include <openssl/types.h>

#include "crypto/qtl_cipher.h"
#include "utils/qtl_blob.h"

// Sizes: in at least the 16-byte tag, out at least min_out, a 12-byte IV.
int qtl_evp_aead_check(qtl_session_key* key, const qtl_blob* iv, const qtl_blob* aad, const qtl_blob* in,
                       const qtl_blob* out, uint32_t min_out);
// in holds the plaintext and 16 bytes of room, out receives ciphertext and tag.
int qtl_evp_aead_seal(EVP_CIPHER_CTX* ctx, const qtl_blob* iv, const qtl_blob* aad, const qtl_blob* in, qtl_blob* out);
// in holds the ciphertext and its tag; both decryption steps always run.
int qtl_evp_aead_open(EVP_CIPHER_CTX* ctx, const qtl_blob* iv, const qtl_blob* aad, const qtl_blob* in, qtl_blob* out);
