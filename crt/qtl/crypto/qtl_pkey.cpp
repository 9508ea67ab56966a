// Key-object dispatch and the DER decoders of keys and certificates.
#include "crypto/qtl_pkey.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <climits>

#include "utils/qtl_safety.h"

// Gives RSA, RSA-PSS and ECDSA keys one interface and fills key objects from DER. An object starts
// in qtl_pkey_zero_init; a type's init function, called through qtl_pkey_setup_for_type or by a
// decoder, then installs its operations. The dispatchers check that the needed operation is
// present and forward to it, so an unset operation is an error rather than a jump through null.
// qtl_pkey_free ends the object's life.
int qtl_pkey_zero_init(qtl_pkey* pkey) {
  QTL_ENSURE_REF(pkey);
  pkey->pkey = nullptr;
  pkey->size = nullptr;
  pkey->sign = nullptr;
  pkey->verify = nullptr;
  pkey->encrypt = nullptr;
  pkey->decrypt = nullptr;
  pkey->match = nullptr;
  pkey->free = nullptr;
  pkey->check_key = nullptr;
  return 0;
}

int qtl_pkey_setup_for_type(qtl_pkey* pkey, qtl_pkey_type type) {
  switch (type) {
    case QTL_PKEY_TYPE_RSA:
      return qtl_rsa_pkey_init(pkey);
    case QTL_PKEY_TYPE_ECDSA:
      return qtl_ecdsa_pkey_init(pkey);
    case QTL_PKEY_TYPE_RSA_PSS:
      return qtl_rsa_pss_pkey_init(pkey);
    default:
      QTL_BAIL(QTL_ERR_CERT_TYPE_UNSUPPORTED);
  }
}

// Needs both the EVP key and the type's own check, so an object that was set up but never given a
// key fails here.
int qtl_pkey_check_key_exists(const qtl_pkey* pkey) {
  QTL_ENSURE_REF(pkey);
  QTL_ENSURE_REF(pkey->pkey);
  QTL_ENSURE_REF(pkey->check_key);
  return pkey->check_key(pkey);
}

qtl_result qtl_pkey_size(const qtl_pkey* pkey, uint32_t* size_out) {
  QTL_ENSURE_REF_RES(pkey);
  QTL_ENSURE_REF_RES(pkey->size);
  QTL_ENSURE_REF_RES(size_out);
  return pkey->size(pkey, size_out);
}

int qtl_pkey_sign(const qtl_pkey* pkey, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature) {
  QTL_ENSURE_REF(pkey);
  QTL_ENSURE_REF(pkey->sign);
  return pkey->sign(pkey, alg, digest, signature);
}

int qtl_pkey_verify(const qtl_pkey* pkey, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature) {
  QTL_ENSURE_REF(pkey);
  QTL_ENSURE_REF(pkey->verify);
  return pkey->verify(pkey, alg, digest, signature);
}

int qtl_pkey_encrypt(const qtl_pkey* pkey, qtl_blob* in, qtl_blob* out) {
  QTL_ENSURE_REF(pkey);
  QTL_ENSURE_REF(pkey->encrypt);
  return pkey->encrypt(pkey, in, out);
}

int qtl_pkey_decrypt(const qtl_pkey* pkey, qtl_blob* in, qtl_blob* out) {
  QTL_ENSURE_REF(pkey);
  QTL_ENSURE_REF(pkey->decrypt);
  return pkey->decrypt(pkey, in, out);
}

// A null match in priv_key cannot pass, as it would have to equal the non-null one of pub_key.
int qtl_pkey_match(const qtl_pkey* pub_key, const qtl_pkey* priv_key) {
  QTL_ENSURE_REF(pub_key);
  QTL_ENSURE_REF(priv_key);
  QTL_ENSURE_REF(pub_key->match);
  // Same operation means same key type.
  QTL_ENSURE(pub_key->match == priv_key->match, QTL_ERR_KEY_MISMATCH);
  return pub_key->match(pub_key, priv_key);
}

int qtl_pkey_free(qtl_pkey* pkey) {
  if (pkey == nullptr) return 0;
  // The type's own key goes first, through its hook, then the EVP reference held beside it.
  if (pkey->free != nullptr) QTL_TRY(pkey->free(pkey));
  if (pkey->pkey != nullptr) {
    EVP_PKEY_free(pkey->pkey);
    pkey->pkey = nullptr;
  }
  return 0;
}

int qtl_asn1der_to_private_key(qtl_pkey* priv_key, qtl_blob* asn1der) {
  QTL_ENSURE_REF(priv_key);
  QTL_ENSURE_REF(asn1der);
  QTL_ENSURE(asn1der->data != nullptr && asn1der->size > 0, QTL_ERR_DECODE_PRIVATE_KEY);
  // Matters where long has 32 bits and the limit is 2147483647; with a 64-bit long the cast gives
  // 4294967295 and any size passes.
  QTL_ENSURE(asn1der->size <= static_cast<uint32_t>(LONG_MAX), QTL_ERR_DECODE_PRIVATE_KEY);
  const unsigned char* cursor = asn1der->data;
  EVP_PKEY* evp = d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(asn1der->size));
  QTL_ENSURE(evp != nullptr, QTL_ERR_DECODE_PRIVATE_KEY);
  // d2i moves the cursor past what it parsed, so bytes left after the key make the input invalid.
  if (cursor != asn1der->data + asn1der->size) {
    EVP_PKEY_free(evp);
    QTL_BAIL(QTL_ERR_DECODE_PRIVATE_KEY);
  }
  switch (EVP_PKEY_base_id(evp)) {
    case EVP_PKEY_EC:
      QTL_TRY(qtl_ecdsa_pkey_init(priv_key));
      // From here the key object owns evp: if the conversion below fails, qtl_pkey_free on the
      // object releases it.
      priv_key->pkey = evp;
      return qtl_evp_pkey_to_ecdsa_private_key(&priv_key->key.ec, evp);
    case EVP_PKEY_RSA_PSS:
      QTL_TRY(qtl_rsa_pss_pkey_init(priv_key));
      priv_key->pkey = evp;
      return qtl_evp_pkey_to_rsa_pss_private_key(priv_key, evp);
    case EVP_PKEY_RSA:
      QTL_TRY(qtl_rsa_pkey_init(priv_key));
      priv_key->pkey = evp;
      return qtl_evp_pkey_to_rsa_private_key(priv_key, evp);
    default:
      EVP_PKEY_free(evp);
      QTL_BAIL(QTL_ERR_DECODE_PRIVATE_KEY);
  }
}

// Takes the public key out of an X.509 certificate. The type is written before the type-specific
// key is extracted, so it may be set even though the call fails.
int qtl_asn1der_to_public_key_and_type(qtl_pkey* pub_key, qtl_pkey_type* type, qtl_blob* asn1der) {
  QTL_ENSURE_REF(pub_key);
  QTL_ENSURE_REF(type);
  QTL_ENSURE_REF(asn1der);
  QTL_ENSURE(asn1der->data != nullptr && asn1der->size > 0, QTL_ERR_DECODE_CERTIFICATE);
  QTL_ENSURE(asn1der->size <= static_cast<uint32_t>(LONG_MAX), QTL_ERR_DECODE_CERTIFICATE);
  const unsigned char* cursor = asn1der->data;
  X509* cert = d2i_X509(nullptr, &cursor, static_cast<long>(asn1der->size));
  QTL_ENSURE(cert != nullptr, QTL_ERR_DECODE_CERTIFICATE);
  // Some encoders pad the certificate with a few bytes; more is not a certificate.
  const uint32_t trailing = asn1der->size - static_cast<uint32_t>(cursor - asn1der->data);
  // A 1002-byte blob around a 1000-byte certificate leaves 2 and passes; 4 or more yield no key.
  // Going through null lets both cases share the release of cert.
  EVP_PKEY* evp = trailing <= 3 ? X509_get_pubkey(cert) : nullptr;
  // X509_get_pubkey returned its own reference, so evp outlives the certificate.
  X509_free(cert);
  QTL_ENSURE(evp != nullptr, QTL_ERR_DECODE_CERTIFICATE);
  int rc = -1;
  switch (EVP_PKEY_base_id(evp)) {
    case EVP_PKEY_EC:
      QTL_TRY(qtl_ecdsa_pkey_init(pub_key));
      pub_key->pkey = evp;
      *type = QTL_PKEY_TYPE_ECDSA;
      rc = qtl_evp_pkey_to_ecdsa_public_key(&pub_key->key.ec, evp);
      break;
    case EVP_PKEY_RSA_PSS:
      QTL_TRY(qtl_rsa_pss_pkey_init(pub_key));
      pub_key->pkey = evp;
      *type = QTL_PKEY_TYPE_RSA_PSS;
      rc = qtl_evp_pkey_to_rsa_pss_public_key(pub_key, evp);
      break;
    case EVP_PKEY_RSA:
      QTL_TRY(qtl_rsa_pkey_init(pub_key));
      pub_key->pkey = evp;
      *type = QTL_PKEY_TYPE_RSA;
      rc = qtl_evp_pkey_to_rsa_public_key(pub_key, evp);
      break;
    default:
      EVP_PKEY_free(evp);
      QTL_BAIL(QTL_ERR_DECODE_CERTIFICATE);
  }
  return rc;
}

// Frees the stack together with its certificates. The caller's pointer is not reset and must not
// be used afterwards.
int qtl_openssl_x509_stack_pop_free(STACK_OF(X509)** cert_chain) {
  if (cert_chain != nullptr && *cert_chain != nullptr) sk_X509_pop_free(*cert_chain, X509_free);
  return 0;
}
