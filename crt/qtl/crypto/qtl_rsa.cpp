// RSA and RSA-PSS key operations. Signing, verification and encryption run
// through EVP key contexts with explicit padding and digest; the RSA object
// itself (modulus, exponents, key check) has no non-deprecated accessor in
// libcrypto 3, so this file keeps those calls.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>

#include "crypto/qtl_pkey.h"
#include "utils/qtl_random.h"
#include "utils/qtl_safety.h"

namespace {

// Bounds the stack buffers for decryption and for the PSS match signature: 4096 bytes is a
// 32768-bit modulus.
const uint32_t kMaxRsaBytes = 4096;
const uint32_t kMaxMatchCiphertext = 8192;
// Any constant serves: the match proves the private key decrypts what the
// public key encrypted.
const uint8_t kMatchProbe[36] = {'q', 't', 'l', ' ', 'r', 's', 'a', ' ', 'k', 'e', 'y', ' ',
                                 'm', 'a', 't', 'c', 'h', ' ', 'p', 'r', 'o', 'b', 'e', ' ',
                                 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x10, 0x32, 0x54, 0x76};

// Lets a key context be released on every early return that the QTL_ENSURE checks take.
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Requires a modulus as well as the RSA pointer, since RSA_size works from the modulus.
int CheckRsa(const qtl_pkey* key) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(key->key.rsa);
  const BIGNUM* n = nullptr;
  RSA_get0_key(key->key.rsa, &n, nullptr, nullptr);
  QTL_ENSURE_REF(n);
  return 0;
}

// Tells a private key from a public one. The pointer from RSA_get0_key is borrowed and must not be
// freed.
bool HasPrivateExponent(const RSA* rsa) {
  const BIGNUM* d = nullptr;
  RSA_get0_key(rsa, nullptr, nullptr, &d);
  return d != nullptr;
}

// Finishes the running hash into digest (64 bytes of room).
int FinishDigest(qtl_hash_state* state, uint8_t* digest, uint8_t* length) {
  QTL_ENSURE_REF(state);
  // The length comes from the state's own algorithm and is checked before anything is written to
  // the caller's buffer.
  QTL_TRY(qtl_hash_digest_size(state->alg, length));
  QTL_ENSURE(*length <= QTL_MAX_DIGEST_LEN, QTL_ERR_SAFETY);
  return qtl_hash_digest(state, digest, *length);
}

// A counted reference to the EVP key's RSA key.
int TakeRsa(qtl_pkey* key, EVP_PKEY* evp, int err) {
  QTL_ENSURE_REF(key);
  // get1 raises the reference count, so this RSA object outlives the EVP key it came from and has
  // to be released by qtl_rsa_key_free. It is null when the EVP key is not an RSA key, and then
  // the caller's error code is raised.
  RSA* rsa = EVP_PKEY_get1_RSA(evp);
  QTL_ENSURE(rsa != nullptr, err);
  key->key.rsa = rsa;
  return 0;
}

// PKCS#1 v1.5 (DigestInfo, or the bare 36 bytes for MD5+SHA-1) or PSS with
// the digest's length as salt and MGF1 over the same digest.
int SignDigest(const qtl_pkey* key, qtl_hash_algorithm alg, const uint8_t* digest, uint32_t digest_len,
               qtl_blob* signature, bool pss) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(signature);
  // Used as a filter: the NID itself is not read, but an algorithm without one is refused before
  // any key work.
  if (!pss) {
    int nid = 0;
    QTL_TRY(qtl_hash_NID_type(alg, &nid));
  }
  const EVP_MD* md = qtl_hash_alg_to_evp_alg(alg);
  QTL_ENSURE_REF(md);
  PkeyCtx ctx(EVP_PKEY_CTX_new(key->pkey, nullptr));
  QTL_ENSURE(ctx != nullptr, QTL_ERR_NULL);
  QTL_ENSURE(EVP_PKEY_sign_init(ctx.get()) == 1, QTL_ERR_SIGN);
  // The padding mode goes first because libcrypto accepts the MGF1 digest and salt length only
  // once a PSS mode is in force.
  QTL_ENSURE(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING) == 1,
             QTL_ERR_SIGN);
  if (pss) {
    QTL_ENSURE(EVP_PKEY_CTX_set_signature_md(ctx.get(), md) == 1, QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
    QTL_ENSURE(EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), md) == 1, QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
    QTL_ENSURE(EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), RSA_PSS_SALTLEN_DIGEST) == 1, QTL_ERR_SIGN);
  } else {
    QTL_ENSURE(EVP_PKEY_CTX_set_signature_md(ctx.get(), md) == 1, QTL_ERR_SIGN);
  }
  size_t len = 0;
  // With a null output buffer this only asks for the signature length, so a buffer that is too
  // small is refused before anything is written. A 2048-bit key needs 256 bytes.
  QTL_ENSURE(EVP_PKEY_sign(ctx.get(), nullptr, &len, digest, digest_len) == 1, QTL_ERR_SIGN);
  QTL_ENSURE(len <= signature->size, QTL_ERR_SIZE_MISMATCH);
  QTL_ENSURE(EVP_PKEY_sign(ctx.get(), signature->data, &len, digest, digest_len) == 1, QTL_ERR_SIGN);
  // signature->size is the capacity on entry and the actual length on return; a blob that is
  // reused must have its size restored first.
  signature->size = static_cast<uint32_t>(len);
  return 0;
}

}  // namespace

// Accepts six algorithms, the same six as qtl_hash_alg_to_evp_alg, so success here means that the
// other returns a digest.
int qtl_hash_NID_type(qtl_hash_algorithm alg, int* out) {
  QTL_ENSURE_REF(out);
  switch (alg) {
    case QTL_HASH_SHA1: *out = NID_sha1; return 0;
    case QTL_HASH_SHA224: *out = NID_sha224; return 0;
    case QTL_HASH_SHA256: *out = NID_sha256; return 0;
    case QTL_HASH_SHA384: *out = NID_sha384; return 0;
    case QTL_HASH_SHA512: *out = NID_sha512; return 0;
    case QTL_HASH_MD5_SHA1: *out = NID_md5_sha1; return 0;
    default: QTL_BAIL(QTL_ERR_HASH_INVALID_ALGORITHM);
  }
}

// Reports an unknown algorithm as null without raising an error, so callers either test the result
// or have passed qtl_hash_NID_type before.
const EVP_MD* qtl_hash_alg_to_evp_alg(qtl_hash_algorithm alg) {
  switch (alg) {
    case QTL_HASH_SHA1: return EVP_sha1();
    case QTL_HASH_SHA224: return EVP_sha224();
    case QTL_HASH_SHA256: return EVP_sha256();
    case QTL_HASH_SHA384: return EVP_sha384();
    case QTL_HASH_SHA512: return EVP_sha512();
    case QTL_HASH_MD5_SHA1: return EVP_md5_sha1();
    default: return nullptr;
  }
}

bool qtl_is_rsa_pss_signing_supported() { return true; }
bool qtl_is_rsa_pss_certs_supported() { return true; }

int qtl_rsa_pkey_init(qtl_pkey* pkey) {
  pkey->size = qtl_rsa_encrypted_size;
  pkey->sign = qtl_rsa_sign;
  pkey->verify = qtl_rsa_verify;
  pkey->encrypt = qtl_rsa_encrypt;
  pkey->decrypt = qtl_rsa_decrypt;
  pkey->match = qtl_rsa_keys_match;
  pkey->free = qtl_rsa_key_free;
  pkey->check_key = qtl_rsa_check_key_exists;
  return 0;
}

// Starts from the plain RSA table and overrides all but check_key. Encryption and decryption
// become null, as a PSS key only signs, so users of the table must expect empty entries. The free
// function differs because PSS keys borrow their RSA object.
int qtl_rsa_pss_pkey_init(qtl_pkey* pkey) {
  QTL_TRY(qtl_rsa_pkey_init(pkey));
  pkey->size = qtl_rsa_pss_size;
  pkey->sign = qtl_rsa_pss_key_sign;
  pkey->verify = qtl_rsa_pss_key_verify;
  pkey->encrypt = nullptr;
  pkey->decrypt = nullptr;
  pkey->match = qtl_rsa_pss_keys_match;
  pkey->free = qtl_rsa_pss_key_free;
  return 0;
}

// The modulus length in bytes, which is also the length of a ciphertext or signature: 256 for a
// 2048-bit key. CheckRsa runs first because RSA_size needs a modulus.
qtl_result qtl_rsa_encrypted_size(const qtl_pkey* key, uint32_t* size_out) {
  QTL_TRY_RES(CheckRsa(key));
  QTL_ENSURE_REF_RES(size_out);
  const int size = RSA_size(key->key.rsa);
  QTL_ENSURE_RES(size > 0, QTL_ERR_SAFETY);
  *size_out = static_cast<uint32_t>(size);
  return QTL_RESULT_OK;
}

// Handles keys of the plain RSA type, which can make both v1.5 and PSS signatures.
// QTL_SIGNATURE_RSA_PSS_PSS is refused here and belongs to qtl_rsa_pss_key_sign.
int qtl_rsa_sign(const qtl_pkey* key, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature) {
  switch (alg) {
    case QTL_SIGNATURE_RSA: return qtl_rsa_pkcs1v15_sign(key, digest, signature);
    case QTL_SIGNATURE_RSA_PSS_RSAE: return qtl_rsa_pss_sign(key, digest, signature);
    default: QTL_BAIL(QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  }
}

int qtl_rsa_verify(const qtl_pkey* key, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature) {
  switch (alg) {
    case QTL_SIGNATURE_RSA: return qtl_rsa_pkcs1v15_verify(key, digest, signature);
    case QTL_SIGNATURE_RSA_PSS_RSAE: return qtl_rsa_pss_verify(key, digest, signature);
    default: QTL_BAIL(QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  }
}

// Together the two size checks require out to be exactly as long as the modulus. For a 2048-bit
// key, 255 bytes fail with QTL_ERR_NOMEM at once, and 300 fail with QTL_ERR_SIZE_MISMATCH after
// the encryption.
int qtl_rsa_encrypt(const qtl_pkey* key, qtl_blob* in, qtl_blob* out) {
  QTL_TRY(CheckRsa(key));
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(out);
  const uint32_t size = static_cast<uint32_t>(RSA_size(key->key.rsa));
  QTL_ENSURE(out->size >= size, QTL_ERR_NOMEM);
  PkeyCtx ctx(EVP_PKEY_CTX_new(key->pkey, nullptr));
  QTL_ENSURE(ctx != nullptr, QTL_ERR_NULL);
  QTL_ENSURE(EVP_PKEY_encrypt_init(ctx.get()) == 1, QTL_ERR_ENCRYPT);
  QTL_ENSURE(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1, QTL_ERR_ENCRYPT);
  size_t len = out->size;
  QTL_ENSURE(EVP_PKEY_encrypt(ctx.get(), out->data, &len, in->data, in->size) == 1, QTL_ERR_ENCRYPT);
  QTL_ENSURE(len == out->size, QTL_ERR_SIZE_MISMATCH);
  return 0;
}

// out->size is an input: it states the plaintext length that the caller expects. Success therefore
// does not prove that the padding was good, and callers have to find out by using the result.
int qtl_rsa_decrypt(const qtl_pkey* key, qtl_blob* in, qtl_blob* out) {
  QTL_TRY(CheckRsa(key));
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(out);
  const uint32_t size = static_cast<uint32_t>(RSA_size(key->key.rsa));
  QTL_ENSURE(size <= kMaxRsaBytes, QTL_ERR_NOMEM);
  QTL_ENSURE(out->size <= kMaxRsaBytes, QTL_ERR_NOMEM);
  // A bad padding must look like a good one: the output is random then
  // (RFC 5246 section 7.4.7.1), and no error tells them apart.
  QTL_TRY(qtl_get_public_random_data(out));
  uint8_t intermediate[kMaxRsaBytes];
  PkeyCtx ctx(EVP_PKEY_CTX_new(key->pkey, nullptr));
  QTL_ENSURE(ctx != nullptr, QTL_ERR_NULL);
  QTL_ENSURE(EVP_PKEY_decrypt_init(ctx.get()) == 1, QTL_ERR_DECRYPT);
  // Raw RSA returns the whole block, padding included, so that libcrypto does not judge the
  // padding and report it as an error. The unpadding happens below.
  QTL_ENSURE(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) == 1, QTL_ERR_DECRYPT);
  size_t len = sizeof(intermediate);
  // A failed operation is folded into length 0, which the next check rejects with the same error
  // as a wrong length.
  if (EVP_PKEY_decrypt(ctx.get(), intermediate, &len, in->data, in->size) != 1) len = 0;
  QTL_ENSURE(len == size, QTL_ERR_SIZE_MISMATCH);
  // out still holds the random bytes from above at this point; they are what remains if the
  // padding does not fit.
  qtl_constant_time_pkcs1_unpad_or_dont(out->data, intermediate, size, out->size);
  memset(intermediate, 0, sizeof(intermediate));
  return 0;
}

// Round trip of the probe: encrypt with the public key, decrypt with the private key, compare. The
// comparison is essential, because qtl_rsa_decrypt can succeed with random output for a foreign
// key of the same size.
int qtl_rsa_keys_match(const qtl_pkey* pub, const qtl_pkey* priv) {
  QTL_TRY(CheckRsa(pub));
  uint32_t size = 0;
  QTL_TRY(qtl_rsa_encrypted_size(pub, &size));
  QTL_ENSURE(size <= kMaxMatchCiphertext, QTL_ERR_SAFETY);
  uint8_t plain[sizeof(kMatchProbe)];
  // The blob needs a writable pointer and the probe is const, hence the copy.
  memcpy(plain, kMatchProbe, sizeof(plain));
  uint8_t encrypted[kMaxMatchCiphertext];
  uint8_t decrypted[sizeof(kMatchProbe)];
  qtl_blob plain_blob{plain, sizeof(plain), 0, 0};
  // Sized to the modulus and not to the array, since qtl_rsa_encrypt demands an exact fit.
  qtl_blob enc_blob{encrypted, size, 0, 0};
  qtl_blob dec_blob{decrypted, sizeof(decrypted), 0, 0};
  QTL_TRY(qtl_rsa_encrypt(pub, &plain_blob, &enc_blob));
  QTL_TRY(qtl_rsa_decrypt(priv, &enc_blob, &dec_blob));
  QTL_ENSURE(qtl_constant_time_equals(plain, decrypted, sizeof(plain)), QTL_ERR_KEY_MISMATCH);
  return 0;
}

// Gives back the reference taken by TakeRsa. Clearing the pointer makes a second call do nothing.
int qtl_rsa_key_free(qtl_pkey* key) {
  if (key != nullptr && key->key.rsa != nullptr) {
    RSA_free(key->key.rsa);
    key->key.rsa = nullptr;
  }
  return 0;
}

// Looks at the pointer only; the modulus test is left to CheckRsa in the operations that need it.
int qtl_rsa_check_key_exists(const qtl_pkey* key) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(key->key.rsa);
  return 0;
}

// Same import as for the private key; the error code alone tells a bad certificate from a bad
// private key.
int qtl_evp_pkey_to_rsa_public_key(qtl_pkey* key, EVP_PKEY* evp_public_key) {
  return TakeRsa(key, evp_public_key, QTL_ERR_DECODE_CERTIFICATE);
}

int qtl_evp_pkey_to_rsa_private_key(qtl_pkey* key, EVP_PKEY* evp_private_key) {
  return TakeRsa(key, evp_private_key, QTL_ERR_DECODE_PRIVATE_KEY);
}

// Takes the size from the EVP key and not from key.rsa, so pkey must be set before this is called.
qtl_result qtl_rsa_pss_size(const qtl_pkey* key, uint32_t* size_out) {
  QTL_ENSURE_REF_RES(key);
  QTL_ENSURE_REF_RES(key->pkey);
  QTL_ENSURE_REF_RES(size_out);
  const int size = EVP_PKEY_get_size(key->pkey);
  QTL_ENSURE_RES(size > 0, QTL_ERR_SAFETY);
  *size_out = static_cast<uint32_t>(size);
  return QTL_RESULT_OK;
}

int qtl_rsa_pss_key_sign(const qtl_pkey* key, qtl_signature_algorithm alg, qtl_hash_state* digest,
                         qtl_blob* signature) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE(alg == QTL_SIGNATURE_RSA_PSS_PSS, QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  QTL_TRY(CheckRsa(key));
  // Asking a public key to sign is reported as a key mismatch before the hash state is finished.
  QTL_ENSURE(HasPrivateExponent(key->key.rsa), QTL_ERR_KEY_MISMATCH);
  return qtl_rsa_pss_sign(key, digest, signature);
}

int qtl_rsa_pss_key_verify(const qtl_pkey* key, qtl_signature_algorithm alg, qtl_hash_state* digest,
                           qtl_blob* signature) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE(alg == QTL_SIGNATURE_RSA_PSS_PSS, QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  QTL_TRY(CheckRsa(key));
  // The mirror of the signing check: a key that carries a private exponent is refused for
  // verification.
  QTL_ENSURE(!HasPrivateExponent(key->key.rsa), QTL_ERR_KEY_MISMATCH);
  return qtl_rsa_pss_verify(key, digest, signature);
}

// Compares exponent and modulus first, which is cheap and settles most mismatches, then signs
// random bytes and verifies them. The second part is needed because equal public parts say nothing
// about whether the private exponent belongs to them.
int qtl_rsa_pss_keys_match(const qtl_pkey* pub, const qtl_pkey* priv) {
  QTL_ENSURE_REF(pub);
  QTL_ENSURE_REF(priv);
  QTL_ENSURE_REF(pub->pkey);
  QTL_ENSURE_REF(priv->pkey);
  QTL_ENSURE_REF(pub->key.rsa);
  QTL_ENSURE_REF(priv->key.rsa);
  const BIGNUM *pub_n = nullptr, *pub_e = nullptr, *priv_n = nullptr, *priv_e = nullptr;
  RSA_get0_key(pub->key.rsa, &pub_n, &pub_e, nullptr);
  RSA_get0_key(priv->key.rsa, &priv_n, &priv_e, nullptr);
  QTL_ENSURE(pub_n && pub_e && priv_n && priv_e, QTL_ERR_KEY_CHECK);
  QTL_ENSURE(BN_cmp(pub_e, priv_e) == 0, QTL_ERR_KEY_MISMATCH);
  QTL_ENSURE(BN_cmp(pub_n, priv_n) == 0, QTL_ERR_KEY_MISMATCH);

  uint8_t random[32];
  qtl_blob random_blob{random, sizeof(random), 0, 0};
  QTL_TRY(qtl_get_private_random_data(&random_blob));
  // The signature buffer has the key's size (up to the decryption limit), not
  // a fixed 256 bytes: a fixed buffer would refuse every valid RSA-PSS pair
  // above 2048 bits as mismatched, so that such a certificate could never be
  // configured.
  uint32_t size = 0;
  QTL_TRY(qtl_rsa_pss_size(priv, &size));
  QTL_ENSURE(size <= kMaxRsaBytes, QTL_ERR_SIZE_MISMATCH);
  uint8_t sig[kMaxRsaBytes];
  qtl_blob sig_blob{sig, size, 0, 0};
  // Two states over the same bytes, because signing and verifying each finish the one they are
  // given.
  qtl_hash_state sign_hash{}, verify_hash{};
  int rc = -1;
  // A chain of conditions in place of QTL_TRY: an early return would skip the two qtl_hash_free
  // calls below. rc stays -1 unless every step succeeds.
  if (!qtl_failed(qtl_hash_new(&sign_hash)) && !qtl_failed(qtl_hash_new(&verify_hash)) &&
      !qtl_failed(qtl_hash_init(&sign_hash, QTL_HASH_SHA256)) &&
      !qtl_failed(qtl_hash_init(&verify_hash, QTL_HASH_SHA256)) &&
      !qtl_failed(qtl_hash_update(&sign_hash, random, sizeof(random))) &&
      !qtl_failed(qtl_hash_update(&verify_hash, random, sizeof(random)))) {
    // Also catches swapped arguments: priv must have a private exponent and pub must not.
    if (!HasPrivateExponent(priv->key.rsa) || HasPrivateExponent(pub->key.rsa)) {
      QTL_RAISE(QTL_ERR_KEY_MISMATCH);
    } else if (!qtl_failed(qtl_rsa_pss_sign(priv, &sign_hash, &sig_blob)) &&
               !qtl_failed(qtl_rsa_pss_verify(pub, &verify_hash, &sig_blob))) {
      rc = 0;
    }
  }
  qtl_hash_free(&sign_hash);
  qtl_hash_free(&verify_hash);
  return rc;
}

// Nothing to release: the PSS import functions below borrow the RSA object, and freeing it here
// would drop a reference that belongs to the EVP key.
int qtl_rsa_pss_key_free(qtl_pkey*) { return 0; }

int qtl_evp_pkey_to_rsa_pss_public_key(qtl_pkey* key, EVP_PKEY* pkey) {
  QTL_ENSURE_REF(key);
  // get0 takes no reference, so key.rsa is valid only while the EVP key lives. The const_cast
  // further down only fits the pointer to the field's type.
  const RSA* rsa = EVP_PKEY_get0_RSA(pkey);
  QTL_ENSURE_REF(rsa);
  QTL_ENSURE(!HasPrivateExponent(rsa), QTL_ERR_KEY_MISMATCH);
  key->key.rsa = const_cast<RSA*>(rsa);
  return 0;
}

int qtl_evp_pkey_to_rsa_pss_private_key(qtl_pkey* key, EVP_PKEY* pkey) {
  QTL_ENSURE_REF(key);
  const RSA* rsa = EVP_PKEY_get0_RSA(pkey);
  QTL_ENSURE_REF(rsa);
  QTL_ENSURE(HasPrivateExponent(rsa), QTL_ERR_KEY_MISMATCH);
  // Verifies that the primes, modulus and exponents belong together, which is slow for large keys
  // but runs once per import. The function can also return -1 on an internal error, so the test is
  // for exactly 1.
  QTL_ENSURE(RSA_check_key(rsa) == 1, QTL_ERR_KEY_CHECK);
  key->key.rsa = const_cast<RSA*>(rsa);
  return 0;
}

int qtl_rsa_pkcs1v15_sign(const qtl_pkey* key, qtl_hash_state* digest, qtl_blob* signature) {
  QTL_ENSURE_REF(digest);
  uint8_t buf[QTL_MAX_DIGEST_LEN];
  uint8_t len = 0;
  int nid = 0;
  // Checked before the hash is finished, so an unsupported algorithm leaves the caller's running
  // state untouched.
  QTL_TRY(qtl_hash_NID_type(digest->alg, &nid));
  QTL_TRY(FinishDigest(digest, buf, &len));
  return SignDigest(key, digest->alg, buf, len, signature, false);
}

// For a digest computed elsewhere. Its size must be that of hash_alg, for instance 32 bytes for
// SHA-256, or libcrypto refuses to sign. SignDigest itself rejects unsupported algorithms.
int qtl_rsa_pkcs1v15_sign_digest(const qtl_pkey* key, qtl_hash_algorithm hash_alg, qtl_blob* digest,
                                 qtl_blob* signature) {
  QTL_ENSURE_REF(digest);
  return SignDigest(key, hash_alg, digest->data, digest->size, signature, false);
}

// Finishes the hash state, so the caller cannot go on with it or verify a second signature from it
// without hashing again.
int qtl_rsa_pkcs1v15_verify(const qtl_pkey* key, qtl_hash_state* digest, qtl_blob* signature) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(digest);
  QTL_ENSURE_REF(signature);
  int nid = 0;
  QTL_TRY(qtl_hash_NID_type(digest->alg, &nid));
  uint8_t buf[QTL_MAX_DIGEST_LEN];
  uint8_t len = 0;
  QTL_TRY(FinishDigest(digest, buf, &len));
  PkeyCtx ctx(EVP_PKEY_CTX_new(key->pkey, nullptr));
  QTL_ENSURE(ctx != nullptr, QTL_ERR_NULL);
  QTL_ENSURE(EVP_PKEY_verify_init(ctx.get()) == 1, QTL_ERR_VERIFY_SIGNATURE);
  QTL_ENSURE(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1, QTL_ERR_VERIFY_SIGNATURE);
  // The digest pointer cannot be null here, because the NID check above accepts the same
  // algorithms.
  QTL_ENSURE(EVP_PKEY_CTX_set_signature_md(ctx.get(), qtl_hash_alg_to_evp_alg(digest->alg)) == 1,
             QTL_ERR_VERIFY_SIGNATURE);
  // 0 means a wrong signature and a negative value another error; both are refused with one code.
  QTL_ENSURE(EVP_PKEY_verify(ctx.get(), signature->data, signature->size, buf, len) == 1, QTL_ERR_VERIFY_SIGNATURE);
  return 0;
}

// Leaves out the NID check of the v1.5 path, as PSS does not encode a digest identifier;
// SignDigest still refuses an algorithm without an EVP digest.
int qtl_rsa_pss_sign(const qtl_pkey* key, qtl_hash_state* digest, qtl_blob* signature) {
  QTL_ENSURE_REF(digest);
  uint8_t buf[QTL_MAX_DIGEST_LEN];
  uint8_t len = 0;
  QTL_TRY(FinishDigest(digest, buf, &len));
  return SignDigest(key, digest->alg, buf, len, signature, true);
}

int qtl_rsa_pss_sign_digest(const qtl_pkey* key, qtl_hash_algorithm hash_alg, qtl_blob* digest, qtl_blob* signature) {
  QTL_ENSURE_REF(digest);
  return SignDigest(key, hash_alg, digest->data, digest->size, signature, true);
}

// Called for both kinds of RSA key: through qtl_rsa_verify for RSAE signatures and through
// qtl_rsa_pss_key_verify for PSS keys, which adds the checks on the key.
int qtl_rsa_pss_verify(const qtl_pkey* key, qtl_hash_state* digest, qtl_blob* signature) {
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(digest);
  QTL_ENSURE_REF(signature);
  uint8_t buf[QTL_MAX_DIGEST_LEN];
  uint8_t len = 0;
  QTL_TRY(FinishDigest(digest, buf, &len));
  const EVP_MD* md = qtl_hash_alg_to_evp_alg(digest->alg);
  QTL_ENSURE_REF(md);
  PkeyCtx ctx(EVP_PKEY_CTX_new(key->pkey, nullptr));
  QTL_ENSURE(ctx != nullptr, QTL_ERR_NULL);
  QTL_ENSURE(EVP_PKEY_verify_init(ctx.get()) == 1, QTL_ERR_VERIFY_SIGNATURE);
  QTL_ENSURE(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) == 1, QTL_ERR_SIGN);
  // Message digest and MGF1 digest must be the same one, matching what SignDigest sets; a
  // signature made with a different MGF1 digest does not verify.
  QTL_ENSURE(EVP_PKEY_CTX_set_signature_md(ctx.get(), md) == 1, QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  QTL_ENSURE(EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), md) == 1, QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  QTL_ENSURE(EVP_PKEY_verify(ctx.get(), signature->data, signature->size, buf, len) == 1, QTL_ERR_VERIFY_SIGNATURE);
  return 0;
}
