// Record protections: a cipher paired with its record MAC, the nonce form and
// the number of records one key may protect.
#pragma once

#include <cstdint>

#include "crypto/qtl_cipher.h"
#include "crypto/qtl_hmac.h"

// One bit each, so a reader can test them with a mask. The cipher alone does not settle the form:
// qtl_chacha20_poly1305 stands in one row with 0x04 and in another with 0x02. Rows without an AEAD
// cipher carry 0.
#define QTL_TLS12_AES_GCM_AEAD_NONCE 0x01
#define QTL_TLS12_CHACHA_POLY_AEAD_NONCE 0x02
#define QTL_TLS13_RECORD_AEAD_NONCE 0x04

// Rows are constant data that point at shared cipher descriptors, so several rows may name one
// cipher; qtl_aes256, for instance, serves the SHA-384, SHA-256, SHA-1 and SSLv3 SHA-1 rows.
struct qtl_record_algorithm {
  const qtl_cipher* cipher;
  // QTL_HMAC_NONE where the cipher authenticates the record itself (AEAD and composite rows) and
  // in the null row; the CBC and RC4 rows need a separate MAC and name it here.
  qtl_hmac_algorithm hmac_alg;
  uint32_t flags;
  // Counted in records under one key: 23726565 for the two TLS 1.3 AES-GCM rows, UINT64_MAX
  // elsewhere, which a 64-bit count cannot exceed.
  uint64_t encryption_limit;
};

// A namespace-scope const has internal linkage in C++ unless an earlier declaration says extern.
// qtl_record_ciphers.cpp includes this header before it defines these objects; without the extern
// lines its definitions would be invisible to other sources and uses of them there would not link.
extern const qtl_cipher qtl_rc4;
extern const qtl_cipher qtl_3des;
extern const qtl_cipher qtl_aes128;
extern const qtl_cipher qtl_aes256;
extern const qtl_cipher qtl_aes128_sha;
extern const qtl_cipher qtl_aes256_sha;
extern const qtl_cipher qtl_aes128_sha256;
extern const qtl_cipher qtl_aes256_sha256;
extern const qtl_cipher qtl_chacha20_poly1305;

// One line per record algorithm: name, cipher, MAC, flags, limit.
#define QTL_RECORD_ALGORITHMS(X)                                                                                 \
  X(qtl_tls13_record_alg_chacha20_poly1305, qtl_chacha20_poly1305, QTL_HMAC_NONE, QTL_TLS13_RECORD_AEAD_NONCE,    \
    UINT64_MAX)                                                                                                  \
  X(qtl_tls13_record_alg_aes256_gcm, qtl_tls13_aes256_gcm, QTL_HMAC_NONE, QTL_TLS13_RECORD_AEAD_NONCE, 23726565) \
  X(qtl_tls13_record_alg_aes128_gcm, qtl_tls13_aes128_gcm, QTL_HMAC_NONE, QTL_TLS13_RECORD_AEAD_NONCE, 23726565) \
  X(qtl_record_alg_chacha20_poly1305, qtl_chacha20_poly1305, QTL_HMAC_NONE, QTL_TLS12_CHACHA_POLY_AEAD_NONCE,     \
    UINT64_MAX)                                                                                                  \
  X(qtl_record_alg_aes256_gcm, qtl_aes256_gcm, QTL_HMAC_NONE, QTL_TLS12_AES_GCM_AEAD_NONCE, UINT64_MAX)          \
  X(qtl_record_alg_aes128_gcm, qtl_aes128_gcm, QTL_HMAC_NONE, QTL_TLS12_AES_GCM_AEAD_NONCE, UINT64_MAX)          \
  X(qtl_record_alg_aes256_sha384, qtl_aes256, QTL_HMAC_SHA384, 0, UINT64_MAX)                                    \
  X(qtl_record_alg_aes256_sha256_composite, qtl_aes256_sha256, QTL_HMAC_NONE, 0, UINT64_MAX)                     \
  X(qtl_record_alg_aes256_sha256, qtl_aes256, QTL_HMAC_SHA256, 0, UINT64_MAX)                                    \
  X(qtl_record_alg_aes256_sha_composite, qtl_aes256_sha, QTL_HMAC_NONE, 0, UINT64_MAX)                           \
  X(qtl_record_alg_aes256_sslv3_sha, qtl_aes256, QTL_HMAC_SSLv3_SHA1, 0, UINT64_MAX)                             \
  X(qtl_record_alg_aes256_sha, qtl_aes256, QTL_HMAC_SHA1, 0, UINT64_MAX)                                         \
  X(qtl_record_alg_aes128_sha256_composite, qtl_aes128_sha256, QTL_HMAC_NONE, 0, UINT64_MAX)                     \
  X(qtl_record_alg_aes128_sha256, qtl_aes128, QTL_HMAC_SHA256, 0, UINT64_MAX)                                    \
  X(qtl_record_alg_aes128_sha_composite, qtl_aes128_sha, QTL_HMAC_NONE, 0, UINT64_MAX)                           \
  X(qtl_record_alg_aes128_sslv3_sha, qtl_aes128, QTL_HMAC_SSLv3_SHA1, 0, UINT64_MAX)                             \
  X(qtl_record_alg_aes128_sha, qtl_aes128, QTL_HMAC_SHA1, 0, UINT64_MAX)                                         \
  X(qtl_record_alg_3des_sslv3_sha, qtl_3des, QTL_HMAC_SSLv3_SHA1, 0, UINT64_MAX)                                 \
  X(qtl_record_alg_3des_sha, qtl_3des, QTL_HMAC_SHA1, 0, UINT64_MAX)                                             \
  X(qtl_record_alg_rc4_sslv3_sha, qtl_rc4, QTL_HMAC_SSLv3_SHA1, 0, UINT64_MAX)                                   \
  X(qtl_record_alg_rc4_sha, qtl_rc4, QTL_HMAC_SHA1, 0, UINT64_MAX)                                               \
  X(qtl_record_alg_rc4_sslv3_md5, qtl_rc4, QTL_HMAC_SSLv3_MD5, 0, UINT64_MAX)                                    \
  X(qtl_record_alg_rc4_md5, qtl_rc4, QTL_HMAC_MD5, 0, UINT64_MAX)                                                \
  X(qtl_record_alg_null, qtl_null_cipher, QTL_HMAC_NONE, 0, UINT64_MAX)

// Uses only the name of each row, so the declarations and the definitions made from the same list
// cannot drift apart. The semicolon sits in the macro because the rows follow one another without
// a separator.
#define QTL_DECLARE_RECORD_ALG(name, cipher, mac, flags, limit) extern const qtl_record_algorithm name;
QTL_RECORD_ALGORITHMS(QTL_DECLARE_RECORD_ALG)
#undef QTL_DECLARE_RECORD_ALG

// Stream, CBC, composite and ChaCha20-Poly1305 operations.
bool qtl_stream_cipher_rc4_available();
bool qtl_cbc_cipher_3des_available();
bool qtl_cbc_cipher_aes128_available();
bool qtl_cbc_cipher_aes256_available();
// The four composite probes also answer false in FIPS mode, unlike the CBC probes above.
bool qtl_composite_cipher_aes128_sha_available();
bool qtl_composite_cipher_aes256_sha_available();
bool qtl_composite_cipher_aes128_sha256_available();
bool qtl_composite_cipher_aes256_sha256_available();
bool qtl_aead_chacha20_poly1305_available();
int qtl_composite_cipher_aes_sha_initial_hmac(qtl_session_key* key, uint8_t* sequence_number, uint8_t content_type,
                                              uint16_t protocol_version, uint16_t payload_and_eiv_len, int* extra);
