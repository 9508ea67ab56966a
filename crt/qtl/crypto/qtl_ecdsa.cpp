// ECDSA key operations. DER ECDSA signatures over a computed digest need the
// EC_KEY calls, which libcrypto 3 keeps only as deprecated ones.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <cstring>

#include "crypto/qtl_pkey.h"
#include "utils/qtl_safety.h"

namespace {

int SignDigest(const qtl_pkey* priv, const uint8_t* digest, uint32_t digest_len, qtl_blob* signature) {
  QTL_ENSURE_REF(priv);
  QTL_ENSURE_REF(signature);
  QTL_ENSURE_REF(priv->key.ec);
  QTL_ENSURE(digest_len <= INT32_MAX, QTL_ERR_SAFETY);
  const int max = ECDSA_size(priv->key.ec);
  QTL_ENSURE(max > 0, QTL_ERR_SIGN);
  // libcrypto writes up to the DER size: refuse a smaller blob up front.
  QTL_ENSURE(signature->size >= static_cast<uint32_t>(max), QTL_ERR_SIZE_MISMATCH);
  unsigned int len = 0;
  QTL_ENSURE(ECDSA_sign(0, digest, static_cast<int>(digest_len), signature->data, &len, priv->key.ec) == 1,
             QTL_ERR_SIGN);
  QTL_ENSURE(len <= signature->size, QTL_ERR_SIZE_MISMATCH);
  signature->size = len;
  return 0;
}

}  // namespace

int qtl_ecdsa_pkey_init(qtl_pkey* pkey) {
  pkey->size = qtl_ecdsa_der_signature_size;
  pkey->sign = qtl_ecdsa_sign;
  pkey->verify = qtl_ecdsa_verify;
  pkey->encrypt = nullptr;
  pkey->decrypt = nullptr;
  pkey->match = qtl_ecdsa_keys_match;
  pkey->free = qtl_ecdsa_key_free;
  pkey->check_key = qtl_ecdsa_check_key_exists;
  return 0;
}

qtl_result qtl_ecdsa_der_signature_size(const qtl_pkey* pkey, uint32_t* size_out) {
  QTL_ENSURE_REF_RES(pkey);
  QTL_ENSURE_REF_RES(size_out);
  QTL_ENSURE_REF_RES(pkey->key.ec);
  const int size = ECDSA_size(pkey->key.ec);
  QTL_ENSURE_RES(size >= 0, QTL_ERR_SAFETY);
  *size_out = static_cast<uint32_t>(size);
  return QTL_RESULT_OK;
}

int qtl_ecdsa_sign(const qtl_pkey* priv, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature) {
  QTL_ENSURE_REF(digest);
  QTL_ENSURE(alg == QTL_SIGNATURE_ECDSA, QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  uint8_t len = 0;
  QTL_TRY(qtl_hash_digest_size(digest->alg, &len));
  QTL_ENSURE(len <= QTL_MAX_DIGEST_LEN, QTL_ERR_SAFETY);
  uint8_t buf[QTL_MAX_DIGEST_LEN] = {0};
  QTL_TRY(qtl_hash_digest(digest, buf, len));
  QTL_TRY(SignDigest(priv, buf, len, signature));
  return qtl_hash_reset(digest);
}

int qtl_ecdsa_sign_digest(const qtl_pkey* priv, qtl_blob* digest, qtl_blob* signature) {
  QTL_ENSURE_REF(digest);
  return SignDigest(priv, digest->data, digest->size, signature);
}

int qtl_ecdsa_verify(const qtl_pkey* pub, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature) {
  QTL_ENSURE(alg == QTL_SIGNATURE_ECDSA, QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  QTL_ENSURE_REF(pub);
  QTL_ENSURE_REF(pub->key.ec);
  QTL_ENSURE_REF(digest);
  QTL_ENSURE_REF(signature);
  uint8_t len = 0;
  QTL_TRY(qtl_hash_digest_size(digest->alg, &len));
  QTL_ENSURE(len <= QTL_MAX_DIGEST_LEN, QTL_ERR_SAFETY);
  uint8_t buf[QTL_MAX_DIGEST_LEN] = {0};
  QTL_TRY(qtl_hash_digest(digest, buf, len));
  QTL_ENSURE(signature->size <= INT32_MAX, QTL_ERR_SAFETY);
  QTL_ENSURE(ECDSA_verify(0, buf, len, signature->data, static_cast<int>(signature->size), pub->key.ec) == 1,
             QTL_ERR_VERIFY_SIGNATURE);
  return qtl_hash_reset(digest);
}

int qtl_ecdsa_keys_match(const qtl_pkey* pub, const qtl_pkey* priv) {
  static const uint8_t kProbe[16] = {1};
  uint32_t size = 0;
  QTL_TRY(qtl_ecdsa_der_signature_size(priv, &size));
  qtl_hash_state sign_hash{}, verify_hash{};
  qtl_blob signature{};
  int rc = -1;
  if (!qtl_failed(qtl_hash_new(&sign_hash)) && !qtl_failed(qtl_hash_new(&verify_hash)) &&
      !qtl_failed(qtl_hash_init(&sign_hash, QTL_HASH_SHA1)) && !qtl_failed(qtl_hash_init(&verify_hash, QTL_HASH_SHA1)) &&
      !qtl_failed(qtl_hash_update(&sign_hash, kProbe, sizeof(kProbe))) &&
      !qtl_failed(qtl_hash_update(&verify_hash, kProbe, sizeof(kProbe))) && !qtl_failed(qtl_alloc(&signature, size)) &&
      !qtl_failed(qtl_ecdsa_sign(priv, QTL_SIGNATURE_ECDSA, &sign_hash, &signature))) {
    rc = qtl_ecdsa_verify(pub, QTL_SIGNATURE_ECDSA, &verify_hash, &signature);
  }
  qtl_hash_free(&sign_hash);
  qtl_hash_free(&verify_hash);
  qtl_free(&signature);
  return rc;
}

int qtl_ecdsa_key_free(qtl_pkey* key) {
  if (key != nullptr && key->key.ec != nullptr) {
    EC_KEY_free(key->key.ec);
    key->key.ec = nullptr;
  }
  return 0;
}

int qtl_ecdsa_check_key_exists(const qtl_pkey* pkey) {
  QTL_ENSURE_REF(pkey);
  QTL_ENSURE_REF(pkey->key.ec);
  return 0;
}

int qtl_evp_pkey_to_ecdsa_private_key(EC_KEY** ecdsa_key, EVP_PKEY* pkey) {
  QTL_ENSURE_REF(ecdsa_key);
  EC_KEY* ec = EVP_PKEY_get1_EC_KEY(pkey);
  QTL_ENSURE(ec != nullptr, QTL_ERR_DECODE_PRIVATE_KEY);
  *ecdsa_key = ec;
  return 0;
}

int qtl_evp_pkey_to_ecdsa_public_key(EC_KEY** ecdsa_key, EVP_PKEY* pkey) {
  QTL_ENSURE_REF(ecdsa_key);
  EC_KEY* ec = EVP_PKEY_get1_EC_KEY(pkey);
  QTL_ENSURE(ec != nullptr, QTL_ERR_DECODE_CERTIFICATE);
  *ecdsa_key = ec;
  return 0;
}

int qtl_ecdsa_pkey_matches_curve(const qtl_pkey* pkey, const qtl_ecc_named_curve* curve) {
  QTL_ENSURE_REF(pkey);
  QTL_ENSURE_REF(pkey->key.ec);
  QTL_ENSURE_REF(curve);
  const EC_GROUP* group = EC_KEY_get0_group(pkey->key.ec);
  QTL_ENSURE_REF(group);
  QTL_ENSURE(EC_GROUP_get_curve_name(group) == curve->libcrypto_nid, QTL_ERR_SAFETY);
  return 0;
}
