// Digests, HMAC, Base64 and the strong random source used by the authentication exchanges.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// MD5 (RFC 1321), implemented here.
bool wire_md5_bytes(const void* buf, size_t len, uint8_t out[16]);
bool wire_md5_hex(const void* buf, size_t len, char out[33]);
// "md5" + hex(MD5(password bytes followed by salt bytes)): 35 characters and a NUL.
bool wire_md5_password(const char* password, const char* salt, size_t saltLen, char out[36]);

// SHA-224/256/384/512 over the TLS library's digest contexts.
enum WireShaType { WIRE_SHA224, WIRE_SHA256, WIRE_SHA384, WIRE_SHA512 };
enum { WIRE_SHA256_LEN = 32, WIRE_SHA512_LEN = 64 };

struct WireShaCtx {
  EVP_MD_CTX* ctx = nullptr;
};
bool wire_sha_init(WireShaCtx* c, WireShaType type);
bool wire_sha_update(WireShaCtx* c, const void* data, size_t len);
// Writes the digest (28, 32, 48 or 64 bytes) and releases the context.
bool wire_sha_final(WireShaCtx* c, uint8_t* out);
void wire_sha_free(WireShaCtx* c);
bool wire_sha256(const void* data, size_t len, uint8_t out[WIRE_SHA256_LEN]);

// HMAC-SHA-256 (RFC 2104, 64-byte block).
struct WireHmacCtx {
  WireShaCtx inner;
  uint8_t opad[64];
};
bool wire_hmac_init(WireHmacCtx* c, const void* key, size_t keyLen);
bool wire_hmac_update(WireHmacCtx* c, const void* data, size_t len);
bool wire_hmac_final(WireHmacCtx* c, uint8_t out[WIRE_SHA256_LEN]);
void wire_hmac_free(WireHmacCtx* c);

// Base64 (RFC 4648, standard alphabet, "=" padding).
int wire_b64_enc_len(int srclen);
int wire_b64_dec_len(int srclen);
// Returns the number of characters written (no NUL).
int wire_b64_encode(const uint8_t* src, int len, char* dst);
// Returns the number of bytes written, or -1 for invalid input.
int wire_b64_decode(const char* src, int len, uint8_t* dst);

// Bytes from the TLS library's generator; true when they were produced.
bool wire_strong_random(void* buf, size_t len);
