// Record ciphers: the session key that holds a libcrypto cipher context per
// direction, and the constant cipher records the cipher suites point at.
#pragma once

#include <openssl/types.h>

#include <cstdint>

#include "utils/qtl_blob.h"

// Describes ciphers as tables of function pointers, so that record code can drive one without
// knowing the algorithm. A caller looks at the type of a qtl_cipher and then uses the matching
// entry of io, whose functions take the arguments that kind needs. State lives apart from these
// constant tables, in the session key. For AES-GCM the order is allocate, init, one set-key call,
// any number of records, destroy_key and finally free.
struct qtl_session_key {
  // Owned by the session key; null means that nothing is allocated.
  EVP_CIPHER_CTX* evp_cipher_ctx;
};

typedef enum {
  QTL_STREAM = 0,
  QTL_CBC = 1,
  QTL_AEAD = 2,
  QTL_COMPOSITE = 3
} qtl_cipher_type;

struct qtl_stream_cipher {
  int (*decrypt)(qtl_session_key* key, qtl_blob* in, qtl_blob* out);
  int (*encrypt)(qtl_session_key* key, qtl_blob* in, qtl_blob* out);
};

struct qtl_cbc_cipher {
  uint8_t block_size;
  uint8_t record_iv_size;
  int (*decrypt)(qtl_session_key* key, qtl_blob* iv, qtl_blob* in, qtl_blob* out);
  int (*encrypt)(qtl_session_key* key, qtl_blob* iv, qtl_blob* in, qtl_blob* out);
};

// The iv argument is the complete nonce, already put together from its fixed and per-record parts.
struct qtl_aead_cipher {
  uint8_t fixed_iv_size;
  uint8_t record_iv_size;
  // Counted in the input size in both directions: sealing 100 bytes with a 16-byte tag takes an
  // input blob of 116.
  uint8_t tag_size;
  int (*decrypt)(qtl_session_key* key, qtl_blob* iv, qtl_blob* aad, qtl_blob* in, qtl_blob* out);
  int (*encrypt)(qtl_session_key* key, qtl_blob* iv, qtl_blob* aad, qtl_blob* in, qtl_blob* out);
};

struct qtl_composite_cipher {
  uint8_t block_size;
  uint8_t record_iv_size;
  uint8_t mac_key_size;
  int (*decrypt)(qtl_session_key* key, qtl_blob* iv, qtl_blob* in, qtl_blob* out);
  int (*encrypt)(qtl_session_key* key, qtl_blob* iv, qtl_blob* in, qtl_blob* out);
  int (*set_mac_write_key)(qtl_session_key* key, uint8_t* mac_key, uint32_t mac_size);
  int (*initial_hmac)(qtl_session_key* key, uint8_t* sequence_number, uint8_t content_type,
                      uint16_t protocol_version, uint16_t payload_and_eiv_len, int* extra);
};

struct qtl_cipher {
  // Check this before calling through io: in the AES-GCM tables the entries of the other kinds
  // hold null pointers.
  qtl_cipher_type type;
  // One entry per kind; only the one of the cipher's type is filled.
  struct {
    qtl_stream_cipher stream;
    qtl_cbc_cipher cbc;
    qtl_aead_cipher aead;
    qtl_composite_cipher comp;
  } io;
  // Length of the blob for the set-key functions; the AES-GCM ones fail unless it is exactly 16 or
  // 32 bytes, according to the cipher.
  uint8_t key_material_size;
  bool (*is_available)();
  int (*init)(qtl_session_key* key);
  // For AES-GCM both setters load the same context, so a session key serves one direction at a
  // time and a second call replaces the first.
  int (*set_decryption_key)(qtl_session_key* key, qtl_blob* in);
  int (*set_encryption_key)(qtl_session_key* key, qtl_blob* in);
  // The AES-GCM version clears the context without freeing it, so qtl_session_key_free is still
  // needed afterwards.
  int (*destroy_key)(qtl_session_key* key);
};

int qtl_session_key_alloc(qtl_session_key* key);
int qtl_session_key_free(qtl_session_key* key);
// Releases memory that libcrypto allocated; the pointer is left as it was.
int qtl_crypto_free(uint8_t** data);

extern const qtl_cipher qtl_aes128_gcm;
extern const qtl_cipher qtl_aes256_gcm;
extern const qtl_cipher qtl_tls13_aes128_gcm;
extern const qtl_cipher qtl_tls13_aes256_gcm;
extern const qtl_cipher qtl_null_cipher;

bool qtl_aead_cipher_aes128_gcm_available();
bool qtl_aead_cipher_aes256_gcm_available();
int qtl_aead_cipher_aes_gcm_init(qtl_session_key* key);
int qtl_aead_cipher_aes128_gcm_set_encryption_key(qtl_session_key* key, qtl_blob* in);
int qtl_aead_cipher_aes128_gcm_set_decryption_key(qtl_session_key* key, qtl_blob* in);
int qtl_aead_cipher_aes256_gcm_set_encryption_key(qtl_session_key* key, qtl_blob* in);
int qtl_aead_cipher_aes256_gcm_set_decryption_key(qtl_session_key* key, qtl_blob* in);
int qtl_aead_cipher_aes_gcm_destroy_key(qtl_session_key* key);
int qtl_aead_cipher_aes_gcm_encrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* aad, qtl_blob* in, qtl_blob* out);
int qtl_aead_cipher_aes_gcm_decrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* aad, qtl_blob* in, qtl_blob* out);

// Record sequence numbers: big-endian counters of any length (TLS uses 8).
int qtl_increment_sequence_number(qtl_blob* sequence_number);
int qtl_sequence_number_to_uint64(const qtl_blob* sequence_number, uint64_t* output);

bool qtl_stream_cipher_null_available();
int qtl_stream_cipher_null_init(qtl_session_key* key);
int qtl_stream_cipher_null_get_key(qtl_session_key* key, qtl_blob* in);
int qtl_stream_cipher_null_destroy_key(qtl_session_key* key);
int qtl_stream_cipher_null_endecrypt(qtl_session_key* key, qtl_blob* in, qtl_blob* out);
