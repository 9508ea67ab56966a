// Kyber-512 key encapsulation: round 3, round 2 and round 2's 90s variant,
// one implementation over the parameters that set them apart.
#pragma once

#include <cstdint>

#define QTL_KYBER512_PUBLIC_KEY_BYTES 800
#define QTL_KYBER512_SECRET_KEY_BYTES 1632
#define QTL_KYBER512_SHARED_SECRET_BYTES 32
#define QTL_KYBER512_R3_CIPHERTEXT_BYTES 768
#define QTL_KYBER512_R2_CIPHERTEXT_BYTES 736

// Each returns 0 on success and -1 (with the library's error set) on failure.
int qtl_kyber512r3_keypair(uint8_t* public_key, uint8_t* secret_key);
int qtl_kyber512r3_enc(uint8_t* ciphertext, uint8_t* shared_secret, const uint8_t* public_key);
int qtl_kyber512r3_dec(uint8_t* shared_secret, const uint8_t* ciphertext, const uint8_t* secret_key);
int qtl_kyber512r2_keypair(uint8_t* public_key, uint8_t* secret_key);
int qtl_kyber512r2_enc(uint8_t* ciphertext, uint8_t* shared_secret, const uint8_t* public_key);
int qtl_kyber512r2_dec(uint8_t* shared_secret, const uint8_t* ciphertext, const uint8_t* secret_key);
int qtl_kyber51290sr2_keypair(uint8_t* public_key, uint8_t* secret_key);
int qtl_kyber51290sr2_enc(uint8_t* ciphertext, uint8_t* shared_secret, const uint8_t* public_key);
int qtl_kyber51290sr2_dec(uint8_t* shared_secret, const uint8_t* ciphertext, const uint8_t* secret_key);

// The ring arithmetic, for tests: forward and inverse NTT of 256
// coefficients in [0, q), and the product in the NTT domain.
void qtl_kyber_ntt(int16_t r[256]);
void qtl_kyber_invntt(int16_t r[256]);
void qtl_kyber_basemul(int16_t r[256], const int16_t a[256], const int16_t b[256]);
