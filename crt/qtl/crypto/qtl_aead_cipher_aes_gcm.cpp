// AES-GCM record and ticket ciphers, and the session key's context.
#include <openssl/evp.h>

#include "crypto/qtl_cipher.h"
#include "crypto/qtl_evp_aead.h"
#include "utils/qtl_safety.h"

namespace {

// Encrypts and decrypts records with AES-GCM on a libcrypto context held in the session key, and
// publishes the functions as constant cipher tables. A key is allocated, initialised and then
// loaded for one direction; after that each record brings only its own IV. Both directions pass
// the shared argument check first and then seal or open. Input sizes count the 16 tag bytes in
// both directions, so the body is always the input size less 16.
const uint32_t kGcmTagLen = 16;
const uint32_t kGcmIvLen = 12;

int SetKey(qtl_session_key* key, qtl_blob* in, const EVP_CIPHER* cipher, uint32_t key_len, bool encrypt) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(key->evp_cipher_ctx);
  QTL_ENSURE_REF(in);
  QTL_ENSURE(in->size == key_len, QTL_ERR_SAFETY);
  QTL_ENSURE_REF(in->data);
  EVP_CIPHER_CTX* ctx = key->evp_cipher_ctx;
  const int enc = encrypt ? 1 : 0;
  // The cipher is chosen first without a key so that the IV length can be set on it; the second
  // call then adds only the key. No IV is given here, because seal and open supply one for each
  // record.
  QTL_ENSURE(EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, enc) == 1, QTL_ERR_KEY_INIT);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmIvLen), nullptr);
  QTL_ENSURE(EVP_CipherInit_ex(ctx, nullptr, nullptr, in->data, nullptr, enc) == 1, QTL_ERR_KEY_INIT);
  return 0;
}

}  // namespace

int qtl_session_key_alloc(qtl_session_key* key) {
  QTL_ENSURE_REF(key);
  // A context that is already there is refused, as overwriting the pointer would leak it. The
  // struct must therefore be zeroed before its first use.
  QTL_ENSURE(key->evp_cipher_ctx == nullptr, QTL_ERR_SAFETY);
  key->evp_cipher_ctx = EVP_CIPHER_CTX_new();
  QTL_ENSURE(key->evp_cipher_ctx != nullptr, QTL_ERR_NULL);
  return 0;
}

int qtl_session_key_free(qtl_session_key* key) {
  // Null and already freed keys are accepted, and clearing the pointer lets the key be allocated
  // again.
  if (key != nullptr && key->evp_cipher_ctx != nullptr) {
    EVP_CIPHER_CTX_free(key->evp_cipher_ctx);
    key->evp_cipher_ctx = nullptr;
  }
  return 0;
}

int qtl_crypto_free(uint8_t** data) {
  if (data != nullptr && *data != nullptr) OPENSSL_free(*data);
  return 0;
}

bool qtl_aead_cipher_aes128_gcm_available() { return EVP_aes_128_gcm() != nullptr; }
bool qtl_aead_cipher_aes256_gcm_available() { return EVP_aes_256_gcm() != nullptr; }

int qtl_aead_cipher_aes_gcm_init(qtl_session_key* key) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(key->evp_cipher_ctx);
  // The reset also drops a cipher and key set earlier, so this has to come before the set-key
  // call.
  QTL_ENSURE(EVP_CIPHER_CTX_reset(key->evp_cipher_ctx) == 1, QTL_ERR_DRBG);
  return 0;
}

int qtl_aead_cipher_aes128_gcm_set_encryption_key(qtl_session_key* key, qtl_blob* in) {
  return SetKey(key, in, EVP_aes_128_gcm(), 16, true);
}
int qtl_aead_cipher_aes128_gcm_set_decryption_key(qtl_session_key* key, qtl_blob* in) {
  return SetKey(key, in, EVP_aes_128_gcm(), 16, false);
}
int qtl_aead_cipher_aes256_gcm_set_encryption_key(qtl_session_key* key, qtl_blob* in) {
  return SetKey(key, in, EVP_aes_256_gcm(), 32, true);
}
int qtl_aead_cipher_aes256_gcm_set_decryption_key(qtl_session_key* key, qtl_blob* in) {
  return SetKey(key, in, EVP_aes_256_gcm(), 32, false);
}

int qtl_aead_cipher_aes_gcm_destroy_key(qtl_session_key* key) {
  // Wipes the key but keeps the context allocated, so the session key can be initialised and
  // loaded again; qtl_session_key_free releases it.
  if (key != nullptr && key->evp_cipher_ctx != nullptr) EVP_CIPHER_CTX_reset(key->evp_cipher_ctx);
  return 0;
}

int qtl_aead_cipher_aes_gcm_encrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* aad, qtl_blob* in, qtl_blob* out) {
  // The size is an argument of the check and is read before the check can refuse a null blob,
  // hence the test here.
  QTL_TRY(qtl_evp_aead_check(key, iv, aad, in, out, in ? in->size : 0));
  return qtl_evp_aead_seal(key->evp_cipher_ctx, iv, aad, in, out);
}

int qtl_aead_cipher_aes_gcm_decrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* aad, qtl_blob* in, qtl_blob* out) {
  // The output must be as large as the input with its tag, although opening writes 16 bytes fewer.
  QTL_TRY(qtl_evp_aead_check(key, iv, aad, in, out, in ? in->size : 0));
  return qtl_evp_aead_open(key->evp_cipher_ctx, iv, aad, in, out);
}

int qtl_evp_aead_check(qtl_session_key* key, const qtl_blob* iv, const qtl_blob* aad, const qtl_blob* in,
                       const qtl_blob* out, uint32_t min_out) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(key->evp_cipher_ctx);
  QTL_ENSURE_REF(iv);
  QTL_ENSURE_REF(aad);
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(out);
  // Keeps the later subtraction from wrapping: a size of 16 means an empty body, while 15 would
  // turn into a huge unsigned number.
  QTL_ENSURE(in->size >= kGcmTagLen, QTL_ERR_SAFETY);
  QTL_ENSURE(out->size >= min_out, QTL_ERR_SAFETY);
  QTL_ENSURE(iv->size == kGcmIvLen, QTL_ERR_SAFETY);
  QTL_ENSURE(in->data != nullptr && iv->data != nullptr, QTL_ERR_NULL);
  QTL_ENSURE(out->data != nullptr || out->size == 0, QTL_ERR_NULL);
  QTL_ENSURE(aad->data != nullptr || aad->size == 0, QTL_ERR_NULL);
  // libcrypto takes these lengths as int, so larger sizes would not survive the casts in seal and
  // open.
  QTL_ENSURE(in->size <= INT32_MAX && aad->size <= INT32_MAX, QTL_ERR_INTEGER_OVERFLOW);
  return 0;
}

int qtl_evp_aead_seal(EVP_CIPHER_CTX* ctx, const qtl_blob* iv, const qtl_blob* aad, const qtl_blob* in, qtl_blob* out) {
  // Null cipher and key keep those loaded by SetKey; only the IV changes. GCM requires an IV that
  // has not been used before under the same key.
  QTL_ENSURE(EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv->data) == 1, QTL_ERR_KEY_INIT);
  const int body = static_cast<int>(in->size - kGcmTagLen);
  int len = 0;
  // A null output tells libcrypto that these bytes are additional data, which the tag covers but
  // which are not encrypted.
  QTL_ENSURE(EVP_EncryptUpdate(ctx, nullptr, &len, aad->data, static_cast<int>(aad->size)) == 1, QTL_ERR_ENCRYPT);
  len = 0;
  // The last 16 input bytes only reserve room and are not read: an input of 116 encrypts 100
  // bytes.
  QTL_ENSURE(EVP_EncryptUpdate(ctx, out->data, &len, in->data, body) == 1 && len == body, QTL_ERR_ENCRYPT);
  int final_len = 0;
  QTL_ENSURE(EVP_EncryptFinal_ex(ctx, out->data + body, &final_len) == 1 && final_len == 0, QTL_ERR_ENCRYPT);
  // The tag goes into the last 16 bytes of the output, counted from its size. With a body of 100
  // and an output of 116 it starts at offset 100, directly behind the ciphertext.
  QTL_ENSURE(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kGcmTagLen),
                                 out->data + out->size - kGcmTagLen) == 1,
             QTL_ERR_ENCRYPT);
  return 0;
}

int qtl_evp_aead_open(EVP_CIPHER_CTX* ctx, const qtl_blob* iv, const qtl_blob* aad, const qtl_blob* in, qtl_blob* out) {
  QTL_ENSURE(EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, iv->data) == 1, QTL_ERR_KEY_INIT);
  const int body = static_cast<int>(in->size - kGcmTagLen);
  // The expected tag is taken from the end of the input and must be set before the final step,
  // which compares it.
  QTL_ENSURE(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kGcmTagLen), in->data + body) == 1,
             QTL_ERR_DECRYPT);
  int len = 0;
  QTL_ENSURE(EVP_DecryptUpdate(ctx, nullptr, &len, aad->data, static_cast<int>(aad->size)) == 1, QTL_ERR_DECRYPT);
  // Both steps always run, so that a bad tag costs what a good one does.
  len = 0;
  const int update_ok = EVP_DecryptUpdate(ctx, out->data, &len, in->data, body);
  int final_len = 0;
  const int final_ok = EVP_DecryptFinal_ex(ctx, out->data + body, &final_len);
  // The plaintext is already in the output buffer before the tag is compared, so callers must not
  // use that buffer when this fails.
  QTL_ENSURE((update_ok & final_ok) == 1, QTL_ERR_DECRYPT);
  return 0;
}

// The values are matched to qtl_cipher by position, with empty braces for the other kinds. Decrypt
// stands before encrypt, and as both have the same signature, swapping them would still compile.
#define QTL_AES_GCM(name, fixed_iv, record_iv, key_len, bits)                                                      \
  const qtl_cipher name = {QTL_AEAD,                                                                               \
                           {{}, {}, {fixed_iv, record_iv, 16, qtl_aead_cipher_aes_gcm_decrypt,                     \
                                     qtl_aead_cipher_aes_gcm_encrypt}, {}},                                            \
                           key_len,                                                                                \
                           qtl_aead_cipher_aes##bits##_gcm_available,                                              \
                           qtl_aead_cipher_aes_gcm_init,                                                           \
                           qtl_aead_cipher_aes##bits##_gcm_set_decryption_key,                                     \
                           qtl_aead_cipher_aes##bits##_gcm_set_encryption_key,                                     \
                           qtl_aead_cipher_aes_gcm_destroy_key}
// Fixed and per-record IV parts add up to the 12 bytes that the check demands: 4 + 8 for the first
// two entries, 12 + 0 for the TLS 1.3 ones.
QTL_AES_GCM(qtl_aes128_gcm, 4, 8, 16, 128);
QTL_AES_GCM(qtl_aes256_gcm, 4, 8, 32, 256);
QTL_AES_GCM(qtl_tls13_aes128_gcm, 12, 0, 16, 128);
QTL_AES_GCM(qtl_tls13_aes256_gcm, 12, 0, 32, 256);
#undef QTL_AES_GCM
