// RC4, 3DES and AES in CBC mode, the stitched AES-CBC-HMAC ciphers and
// ChaCha20-Poly1305, and the record algorithms built on them.
#include <openssl/evp.h>

#include "crypto/qtl_evp_aead.h"
#include "crypto/qtl_record_algorithm.h"
#include "stuffer/qtl_stuffer.h"
#include "utils/qtl_safety.h"

namespace {

// The record layer pads and checks padding itself, so libcrypto's own block
// padding is off. set_padding takes a boolean: passing the no-padding flag
// value (256) would turn padding on and make a decrypting update hold back
// the last block. It is set once the context holds its cipher: libcrypto 3
// keeps the flag in the cipher's own state, which a bare context lacks.
const int kNoPadding = 0;
// Length of the Poly1305 tag that follows the ciphertext; the decrypt entry point subtracts it to
// get the plaintext size.
const uint32_t kTagLen = 16;
const uint32_t kChachaIvLen = 12;
// 8 bytes of sequence number, 1 of content type, 2 of protocol version and 2 of length: 8 + 1 + 2
// + 2 = 13.
const uint32_t kTls12AadLen = 13;

// A cipher counts as offered when the loaded providers can fetch it; the
// constructors alone do not tell (RC4 needs the legacy provider, the stitched
// ciphers AES-NI on x86_64).
bool Fetchable(const char* name) {
  // The null library context and property query mean the default ones. Nothing is cached here, so
  // the answer can change when a provider is loaded later. EVP_CIPHER_free accepts null, and after
  // it the pointer is only compared, not followed.
  EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, name, nullptr);
  EVP_CIPHER_free(c);
  return c != nullptr;
}

// Empties a context that the session key already holds; it does not allocate one. It serves as the
// init step of every cipher here and comes before a key is set, because a reset drops cipher, key
// and IV.
int ResetContext(qtl_session_key* key) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(key->evp_cipher_ctx);
  QTL_ENSURE(EVP_CIPHER_CTX_reset(key->evp_cipher_ctx) == 1, QTL_ERR_DRBG);
  return 0;
}

// Drops the key state but keeps the context itself allocated, so the session key can be
// initialised again. A null key or context counts as already destroyed, which lets cleanup run on
// a half-built session key.
int DestroyKey(qtl_session_key* key) {
  if (key != nullptr && key->evp_cipher_ctx != nullptr) EVP_CIPHER_CTX_reset(key->evp_cipher_ctx);
  return 0;
}

// Shared precondition of the key setters. EVP_CipherInit_ex takes the key as a bare pointer and
// reads as many bytes as the cipher's key length, so the exact size has to be proved here: a
// 16-byte blob handed to AES-256 would be read 16 bytes past its end.
int CheckKey(qtl_session_key* key, qtl_blob* in, uint32_t size) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(key->evp_cipher_ctx);
  QTL_ENSURE_REF(in);
  QTL_ENSURE(in->size == size, QTL_ERR_SAFETY);
  QTL_ENSURE_REF(in->data);
  return 0;
}

// RC4 has no IV, so this is the only point where the keystream starts. StreamCrypt carries on from
// wherever the last call stopped; setting the key again in mid-connection would restart the
// keystream and lose step with the peer.
int SetStreamKey(qtl_session_key* key, qtl_blob* in, bool enc) {
  QTL_TRY(CheckKey(key, in, 16));
  QTL_ENSURE(EVP_CipherInit_ex(key->evp_cipher_ctx, EVP_rc4(), nullptr, in->data, nullptr, enc ? 1 : 0) == 1,
             QTL_ERR_KEY_INIT);
  return 0;
}

int SetCbcKey(qtl_session_key* key, qtl_blob* in, const EVP_CIPHER* cipher, uint32_t size, bool enc) {
  QTL_TRY(CheckKey(key, in, size));
  // Cipher, key and direction go in now and the IV stays null, since CbcCrypt supplies a new one
  // for every record.
  QTL_ENSURE(EVP_CipherInit_ex(key->evp_cipher_ctx, cipher, nullptr, in->data, nullptr, enc ? 1 : 0) == 1,
             QTL_ERR_KEY_INIT);
  EVP_CIPHER_CTX_set_padding(key->evp_cipher_ctx, kNoPadding);
  return 0;
}

// The blob holds the AES key alone (16 or 32 bytes). The MAC key travels separately through the
// set_mac_write_key functions, which need the stitched cipher chosen here to be in the context
// already.
int SetCompositeKey(qtl_session_key* key, qtl_blob* in, const EVP_CIPHER* cipher, uint32_t size, bool enc) {
  QTL_TRY(CheckKey(key, in, size));
  EVP_CipherInit_ex(key->evp_cipher_ctx, cipher, nullptr, in->data, nullptr, enc ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(key->evp_cipher_ctx, kNoPadding);
  return 0;
}

// Advances the keystream by in->size bytes, so records must be passed in the order in which the
// peer handles them, with none skipped or repeated.
int StreamCrypt(qtl_session_key* key, qtl_blob* in, qtl_blob* out, bool enc) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(out);
  QTL_ENSURE(out->size >= in->size, QTL_ERR_SAFETY);
  // EVP lengths are int: a larger uint32_t would turn negative in the casts below.
  QTL_ENSURE(in->size <= INT32_MAX, QTL_ERR_SAFETY);
  int len = 0;
  const int err = enc ? QTL_ERR_ENCRYPT : QTL_ERR_DECRYPT;
  const int rc = enc ? EVP_EncryptUpdate(key->evp_cipher_ctx, out->data, &len, in->data, static_cast<int>(in->size))
                     : EVP_DecryptUpdate(key->evp_cipher_ctx, out->data, &len, in->data, static_cast<int>(in->size));
  // A stream cipher holds nothing back, so any output length other than the input length is a
  // failure.
  QTL_ENSURE(rc == 1 && static_cast<uint32_t>(len) == in->size, err);
  return 0;
}

// Processes one record as a CBC chain of its own. The key must have been set by SetCbcKey in the
// same direction; out may be larger than in, and its size is left unchanged.
int CbcCrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* in, qtl_blob* out, bool enc) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(iv);
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(out);
  QTL_ENSURE(out->size >= in->size, QTL_ERR_SAFETY);
  QTL_ENSURE(in->size <= INT32_MAX, QTL_ERR_SAFETY);
  EVP_CIPHER_CTX* ctx = key->evp_cipher_ctx;
  QTL_ENSURE_REF(ctx);
  // A longer IV blob is accepted and only its first bytes are used: 8 for 3DES, 16 for AES. A
  // shorter one would be read past its end.
  QTL_ENSURE(static_cast<int>(iv->size) >= EVP_CIPHER_CTX_get_iv_length(ctx), QTL_ERR_SAFETY);
  // Null cipher and key keep what SetCbcKey installed, and only the IV is replaced. Without this
  // call the chain would run on from the last block of the previous record.
  QTL_ENSURE(EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv->data, enc ? 1 : 0) == 1, QTL_ERR_KEY_INIT);
  int len = 0;
  if (enc) {
    // With padding off, an update emits whole blocks only, so the length test also rejects input
    // that was not padded beforehand. With AES, 40 bytes in give 32 out and 8 held back, hence
    // QTL_ERR_ENCRYPT.
    QTL_ENSURE(EVP_EncryptUpdate(ctx, out->data, &len, in->data, static_cast<int>(in->size)) == 1 &&
                   static_cast<uint32_t>(len) == in->size,
               QTL_ERR_ENCRYPT);
  } else {
    // The padding bytes stay in the output for the record layer to check. No final call follows,
    // because with padding off the update itself releases the last whole block.
    QTL_ENSURE(EVP_DecryptUpdate(ctx, out->data, &len, in->data, static_cast<int>(in->size)) == 1, QTL_ERR_DECRYPT);
  }
  return 0;
}

// Encrypts and authenticates, or decrypts and verifies, in a single EVP_Cipher call. The record's
// header must have been fed through qtl_composite_cipher_aes_sha_initial_hmac first, since the MAC
// covers it. On decryption, bad padding and a bad MAC end in the same QTL_ERR_DECRYPT.
int CompositeCrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* in, qtl_blob* out, bool enc) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(iv);
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(out);
  // Equality, not mere room: when encrypting, the input must already include the space for the MAC
  // and padding that the cipher fills in.
  QTL_ENSURE(out->size == in->size, QTL_ERR_SAFETY);
  EVP_CIPHER_CTX* ctx = key->evp_cipher_ctx;
  QTL_ENSURE_REF(ctx);
  QTL_ENSURE(static_cast<int>(iv->size) >= EVP_CIPHER_CTX_get_iv_length(ctx), QTL_ERR_SAFETY);
  // Only the IV changes per record; the null key argument leaves the AES and MAC keys in the
  // context as they are.
  QTL_ENSURE(EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv->data, enc ? 1 : 0) == 1, QTL_ERR_KEY_INIT);
  // libcrypto 3 reports the stitched ciphers' success as the byte count.
  QTL_ENSURE(EVP_Cipher(ctx, out->data, in->data, in->size) > 0, enc ? QTL_ERR_ENCRYPT : QTL_ERR_DECRYPT);
  return 0;
}

// Works in three steps whose order matters: the IV length control needs a cipher in the context,
// and the key goes in once that length is settled. The IV itself is left for the seal or open call
// of each record.
int SetChachaKey(qtl_session_key* key, qtl_blob* in, bool enc) {
  QTL_TRY(CheckKey(key, in, 32));
  EVP_CIPHER_CTX* ctx = key->evp_cipher_ctx;
  QTL_ENSURE(EVP_CipherInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, nullptr, nullptr, enc ? 1 : 0) == 1,
             QTL_ERR_KEY_INIT);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(kChachaIvLen), nullptr);
  QTL_ENSURE(EVP_CipherInit_ex(ctx, nullptr, nullptr, in->data, nullptr, enc ? 1 : 0) == 1, QTL_ERR_KEY_INIT);
  return 0;
}

}  // namespace

// Stream.
bool qtl_stream_cipher_rc4_available() { return Fetchable("RC4"); }
// The functions from here on give each helper the signature that the qtl_cipher tables expect.
// They add only the algorithm, the key size and the direction, so a change of behaviour belongs in
// the helpers.
int qtl_stream_cipher_rc4_init(qtl_session_key* key) { return ResetContext(key); }
int qtl_stream_cipher_rc4_set_encryption_key(qtl_session_key* key, qtl_blob* in) { return SetStreamKey(key, in, true); }
int qtl_stream_cipher_rc4_set_decryption_key(qtl_session_key* key, qtl_blob* in) { return SetStreamKey(key, in, false); }
int qtl_stream_cipher_rc4_encrypt(qtl_session_key* key, qtl_blob* in, qtl_blob* out) { return StreamCrypt(key, in, out, true); }
int qtl_stream_cipher_rc4_decrypt(qtl_session_key* key, qtl_blob* in, qtl_blob* out) { return StreamCrypt(key, in, out, false); }
int qtl_stream_cipher_rc4_destroy_key(qtl_session_key* key) { return DestroyKey(key); }

// CBC.
bool qtl_cbc_cipher_3des_available() { return Fetchable("DES-EDE3-CBC"); }
bool qtl_cbc_cipher_aes128_available() { return Fetchable("AES-128-CBC"); }
bool qtl_cbc_cipher_aes256_available() { return Fetchable("AES-256-CBC"); }
int qtl_cbc_cipher_3des_init(qtl_session_key* key) { return ResetContext(key); }
// One init, encrypt, decrypt and destroy function serves both AES sizes, because the context
// remembers which cipher the key setter chose.
int qtl_cbc_cipher_aes_init(qtl_session_key* key) { return ResetContext(key); }
// 24 bytes are the three 8-byte DES keys of the EDE3 form.
int qtl_cbc_cipher_3des_set_encryption_key(qtl_session_key* key, qtl_blob* in) { return SetCbcKey(key, in, EVP_des_ede3_cbc(), 24, true); }
int qtl_cbc_cipher_3des_set_decryption_key(qtl_session_key* key, qtl_blob* in) { return SetCbcKey(key, in, EVP_des_ede3_cbc(), 24, false); }
int qtl_cbc_cipher_aes128_set_encryption_key(qtl_session_key* key, qtl_blob* in) { return SetCbcKey(key, in, EVP_aes_128_cbc(), 16, true); }
int qtl_cbc_cipher_aes128_set_decryption_key(qtl_session_key* key, qtl_blob* in) { return SetCbcKey(key, in, EVP_aes_128_cbc(), 16, false); }
int qtl_cbc_cipher_aes256_set_encryption_key(qtl_session_key* key, qtl_blob* in) { return SetCbcKey(key, in, EVP_aes_256_cbc(), 32, true); }
int qtl_cbc_cipher_aes256_set_decryption_key(qtl_session_key* key, qtl_blob* in) { return SetCbcKey(key, in, EVP_aes_256_cbc(), 32, false); }
int qtl_cbc_cipher_3des_encrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* in, qtl_blob* out) { return CbcCrypt(key, iv, in, out, true); }
int qtl_cbc_cipher_3des_decrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* in, qtl_blob* out) { return CbcCrypt(key, iv, in, out, false); }
int qtl_cbc_cipher_aes_encrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* in, qtl_blob* out) { return CbcCrypt(key, iv, in, out, true); }
int qtl_cbc_cipher_aes_decrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* in, qtl_blob* out) { return CbcCrypt(key, iv, in, out, false); }
int qtl_cbc_cipher_3des_destroy_key(qtl_session_key* key) { return DestroyKey(key); }
int qtl_cbc_cipher_aes_destroy_key(qtl_session_key* key) { return DestroyKey(key); }

// Composite.
bool qtl_composite_cipher_aes128_sha_available() { return !qtl_is_in_fips_mode() && Fetchable("AES-128-CBC-HMAC-SHA1"); }
// The FIPS test comes first and short-circuits, so in FIPS mode these ciphers are refused even
// when a provider offers them.
bool qtl_composite_cipher_aes256_sha_available() { return !qtl_is_in_fips_mode() && Fetchable("AES-256-CBC-HMAC-SHA1"); }
bool qtl_composite_cipher_aes128_sha256_available() { return !qtl_is_in_fips_mode() && Fetchable("AES-128-CBC-HMAC-SHA256"); }
bool qtl_composite_cipher_aes256_sha256_available() { return !qtl_is_in_fips_mode() && Fetchable("AES-256-CBC-HMAC-SHA256"); }
int qtl_composite_cipher_aes_sha_init(qtl_session_key* key) { return ResetContext(key); }
int qtl_composite_cipher_aes128_sha_set_encryption_key(qtl_session_key* key, qtl_blob* in) { return SetCompositeKey(key, in, EVP_aes_128_cbc_hmac_sha1(), 16, true); }
int qtl_composite_cipher_aes128_sha_set_decryption_key(qtl_session_key* key, qtl_blob* in) { return SetCompositeKey(key, in, EVP_aes_128_cbc_hmac_sha1(), 16, false); }
int qtl_composite_cipher_aes256_sha_set_encryption_key(qtl_session_key* key, qtl_blob* in) { return SetCompositeKey(key, in, EVP_aes_256_cbc_hmac_sha1(), 32, true); }
int qtl_composite_cipher_aes256_sha_set_decryption_key(qtl_session_key* key, qtl_blob* in) { return SetCompositeKey(key, in, EVP_aes_256_cbc_hmac_sha1(), 32, false); }
int qtl_composite_cipher_aes128_sha256_set_encryption_key(qtl_session_key* key, qtl_blob* in) { return SetCompositeKey(key, in, EVP_aes_128_cbc_hmac_sha256(), 16, true); }
int qtl_composite_cipher_aes128_sha256_set_decryption_key(qtl_session_key* key, qtl_blob* in) { return SetCompositeKey(key, in, EVP_aes_128_cbc_hmac_sha256(), 16, false); }
int qtl_composite_cipher_aes256_sha256_set_encryption_key(qtl_session_key* key, qtl_blob* in) { return SetCompositeKey(key, in, EVP_aes_256_cbc_hmac_sha256(), 32, true); }
int qtl_composite_cipher_aes256_sha256_set_decryption_key(qtl_session_key* key, qtl_blob* in) { return SetCompositeKey(key, in, EVP_aes_256_cbc_hmac_sha256(), 32, false); }
// Serves all four composite ciphers, SHA-256 ones included: the key setter has already put the
// matching stitched cipher in the context.
int qtl_composite_cipher_aes_sha_encrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* in, qtl_blob* out) { return CompositeCrypt(key, iv, in, out, true); }
int qtl_composite_cipher_aes_sha_decrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* in, qtl_blob* out) { return CompositeCrypt(key, iv, in, out, false); }
int qtl_composite_cipher_aes_sha_destroy_key(qtl_session_key* key) { return DestroyKey(key); }

// To be called after the encryption or decryption key is set, as the control is handled by the
// cipher in the context. The size must be exactly 20 bytes, the SHA-1 output length.
int qtl_composite_cipher_aes_sha_set_mac_write_key(qtl_session_key* key, uint8_t* mac_key, uint32_t mac_size) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(key->evp_cipher_ctx);
  QTL_ENSURE(mac_size == 20, QTL_ERR_SAFETY);
  EVP_CIPHER_CTX_ctrl(key->evp_cipher_ctx, EVP_CTRL_AEAD_SET_MAC_KEY, static_cast<int>(mac_size), mac_key);
  return 0;
}

// SHA-256 counterpart with a 32-byte key. The two sizes are checked in separate functions, so a
// table entry must name the one that fits its hash.
int qtl_composite_cipher_aes_sha256_set_mac_write_key(qtl_session_key* key, uint8_t* mac_key, uint32_t mac_size) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(key->evp_cipher_ctx);
  QTL_ENSURE(mac_size == 32, QTL_ERR_SAFETY);
  EVP_CIPHER_CTX_ctrl(key->evp_cipher_ctx, EVP_CTRL_AEAD_SET_MAC_KEY, static_cast<int>(mac_size), mac_key);
  return 0;
}

int qtl_composite_cipher_aes_sha_initial_hmac(qtl_session_key* key, uint8_t* sequence_number, uint8_t content_type,
                                              uint16_t protocol_version, uint16_t payload_and_eiv_len, int* extra) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(key->evp_cipher_ctx);
  QTL_ENSURE_REF(sequence_number);
  QTL_ENSURE_REF(extra);
  uint8_t ctrl_buf[kTls12AadLen];
  // The stuffer writes straight into the stack buffer through this blob, so nothing is allocated
  // and nothing needs freeing on the early returns.
  qtl_blob ctrl_blob{ctrl_buf, sizeof(ctrl_buf), 0, 0};
  qtl_stuffer ctrl{};
  QTL_TRY(qtl_stuffer_init(&ctrl, &ctrl_blob));
  // Reads 8 bytes from the pointer whatever its source, so the caller must supply a full sequence
  // number.
  QTL_TRY(qtl_stuffer_write_bytes(&ctrl, sequence_number, 8));
  QTL_TRY(qtl_stuffer_write_uint8(&ctrl, content_type));
  // The version arrives as two decimal digits and leaves as two bytes: 33 gives 33 / 10 = 3 and 33
  // % 10 = 3, the TLS 1.2 pair; 32 gives 3 and 2.
  QTL_TRY(qtl_stuffer_write_uint8(&ctrl, static_cast<uint8_t>(protocol_version / 10)));
  QTL_TRY(qtl_stuffer_write_uint8(&ctrl, static_cast<uint8_t>(protocol_version % 10)));
  QTL_TRY(qtl_stuffer_write_uint16(&ctrl, payload_and_eiv_len));
  const int ctrl_ret =
      EVP_CIPHER_CTX_ctrl(key->evp_cipher_ctx, EVP_CTRL_AEAD_TLS1_AAD, static_cast<int>(kTls12AadLen), ctrl_buf);
  QTL_ENSURE(ctrl_ret >= 0, QTL_ERR_INITIAL_HMAC);
  *extra = ctrl_ret;
  return 0;
}

// ChaCha20-Poly1305.
bool qtl_aead_chacha20_poly1305_available() { return true; }
int qtl_aead_chacha20_poly1305_init(qtl_session_key* key) { return ResetContext(key); }
int qtl_aead_chacha20_poly1305_set_encryption_key(qtl_session_key* key, qtl_blob* in) { return SetChachaKey(key, in, true); }
int qtl_aead_chacha20_poly1305_set_decryption_key(qtl_session_key* key, qtl_blob* in) { return SetChachaKey(key, in, false); }
int qtl_aead_chacha20_poly1305_destroy_key(qtl_session_key* key) { return DestroyKey(key); }

// The last argument of the check is the plaintext size. The null guard only avoids following a
// null blob while the argument is computed.
int qtl_aead_chacha20_poly1305_encrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* aad, qtl_blob* in, qtl_blob* out) {
  QTL_TRY(qtl_evp_aead_check(key, iv, aad, in, out, in ? in->size : 0));
  return qtl_evp_aead_seal(key->evp_cipher_ctx, iv, aad, in, out);
}

// The input ends in the tag, so 116 bytes hold 100 of plaintext. Inputs below 16 bytes yield 0
// instead of wrapping: 10 - 16 in uint32_t would be 4294967290.
int qtl_aead_chacha20_poly1305_decrypt(qtl_session_key* key, qtl_blob* iv, qtl_blob* aad, qtl_blob* in, qtl_blob* out) {
  QTL_TRY(qtl_evp_aead_check(key, iv, aad, in, out, in && in->size >= kTagLen ? in->size - kTagLen : 0));
  return qtl_evp_aead_open(key->evp_cipher_ctx, iv, aad, in, out);
}

// Initialised by position. In the operation pair and in the key setters, decryption comes before
// encryption; both functions of a pair have the same type, so swapping them would compile without
// complaint. Of the four operation groups only the one for the cipher's type is filled: stream,
// CBC, AEAD, composite.
const qtl_cipher qtl_rc4 = {QTL_STREAM,
                            {{qtl_stream_cipher_rc4_decrypt, qtl_stream_cipher_rc4_encrypt}, {}, {}, {}},
                            16,
                            qtl_stream_cipher_rc4_available,
                            qtl_stream_cipher_rc4_init,
                            qtl_stream_cipher_rc4_set_decryption_key,
                            qtl_stream_cipher_rc4_set_encryption_key,
                            qtl_stream_cipher_rc4_destroy_key};

// DES has 8-byte blocks and an IV of the same length; 24 is the key size that SetCbcKey also
// insists on.
const qtl_cipher qtl_3des = {QTL_CBC,
                             {{}, {8, 8, qtl_cbc_cipher_3des_decrypt, qtl_cbc_cipher_3des_encrypt}, {}, {}},
                             24,
                             qtl_cbc_cipher_3des_available,
                             qtl_cbc_cipher_3des_init,
                             qtl_cbc_cipher_3des_set_decryption_key,
                             qtl_cbc_cipher_3des_set_encryption_key,
                             qtl_cbc_cipher_3des_destroy_key};

// bits is pasted into the function names, while key_len is the same size in bytes and must agree
// with the setter: 128 goes with 16, 256 with 32.
#define QTL_AES_CBC(name, bits, key_len)                                                                     \
  const qtl_cipher name = {QTL_CBC,                                                                          \
                           {{}, {16, 16, qtl_cbc_cipher_aes_decrypt, qtl_cbc_cipher_aes_encrypt}, {}, {}},   \
                           key_len,                                                                          \
                           qtl_cbc_cipher_aes##bits##_available,                                             \
                           qtl_cbc_cipher_aes_init,                                                          \
                           qtl_cbc_cipher_aes##bits##_set_decryption_key,                                    \
                           qtl_cbc_cipher_aes##bits##_set_encryption_key,                                    \
                           qtl_cbc_cipher_aes_destroy_key}
QTL_AES_CBC(qtl_aes128, 128, 16);
QTL_AES_CBC(qtl_aes256, 256, 32);
#undef QTL_AES_CBC

// prefix selects the availability probe and the two key setters by token pasting; everything else
// is shared. mac_len has to agree with the size that set_mac checks, 20 or 32, or setting the MAC
// key fails.
#define QTL_COMPOSITE(name, prefix, mac_len, set_mac, key_len)                                                    \
  const qtl_cipher name = {QTL_COMPOSITE,                                                                         \
                           {{},                                                                                   \
                            {},                                                                                   \
                            {},                                                                                   \
                            {16, 16, mac_len, qtl_composite_cipher_aes_sha_decrypt,                               \
                             qtl_composite_cipher_aes_sha_encrypt, set_mac,                                       \
                             qtl_composite_cipher_aes_sha_initial_hmac}},                                         \
                           key_len,                                                                               \
                           prefix##_available,                                                                    \
                           qtl_composite_cipher_aes_sha_init,                                                     \
                           prefix##_set_decryption_key,                                                           \
                           prefix##_set_encryption_key,                                                           \
                           qtl_composite_cipher_aes_sha_destroy_key}
QTL_COMPOSITE(qtl_aes128_sha, qtl_composite_cipher_aes128_sha, 20, qtl_composite_cipher_aes_sha_set_mac_write_key, 16);
QTL_COMPOSITE(qtl_aes256_sha, qtl_composite_cipher_aes256_sha, 20, qtl_composite_cipher_aes_sha_set_mac_write_key, 32);
QTL_COMPOSITE(qtl_aes128_sha256, qtl_composite_cipher_aes128_sha256, 32,
              qtl_composite_cipher_aes_sha256_set_mac_write_key, 16);
QTL_COMPOSITE(qtl_aes256_sha256, qtl_composite_cipher_aes256_sha256, 32,
              qtl_composite_cipher_aes_sha256_set_mac_write_key, 32);
#undef QTL_COMPOSITE

// 12 and 16 repeat kChachaIvLen and kTagLen, and 32 repeats the size checked in SetChachaKey; they
// have to change together.
const qtl_cipher qtl_chacha20_poly1305 = {
    QTL_AEAD,
    {{}, {}, {12, 0, 16, qtl_aead_chacha20_poly1305_decrypt, qtl_aead_chacha20_poly1305_encrypt}, {}},
    32,
    qtl_aead_chacha20_poly1305_available,
    qtl_aead_chacha20_poly1305_init,
    qtl_aead_chacha20_poly1305_set_decryption_key,
    qtl_aead_chacha20_poly1305_set_encryption_key,
    qtl_aead_chacha20_poly1305_destroy_key};

// Second expansion of the header's list. Each row holds only the address of its cipher and
// constants, so it is initialised at compile time and does not depend on the start-up order of the
// source files.
#define QTL_DEFINE_RECORD_ALG(name, cipher, mac, flags, limit) \
  const qtl_record_algorithm name = {&cipher, mac, flags, limit};
QTL_RECORD_ALGORITHMS(QTL_DEFINE_RECORD_ALG)
#undef QTL_DEFINE_RECORD_ALG
