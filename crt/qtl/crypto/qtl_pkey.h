// The library's one key object: a certificate's public key or a chain's
// private key (RSA, RSA-PSS or ECDSA) with its operations chosen by type.
#pragma once

#include <openssl/types.h>

#include <cstdint>

#include "crypto/qtl_ecc_evp.h"
#include "crypto/qtl_hash.h"
#include "utils/qtl_blob.h"

// Defines a key object that carries its own operation table, so that callers need not know which
// algorithm they hold. The type tag is used to choose the operations and is not stored in the
// object. After an init function has filled the pointers, the generic qtl_pkey calls reach the
// RSA, RSA-PSS or ECDSA functions declared further down. Both decoders set up the operations
// themselves from the key type found in the DER data.
typedef enum {
  QTL_PKEY_TYPE_UNKNOWN = -1,
  QTL_PKEY_TYPE_RSA = 0,
  QTL_PKEY_TYPE_ECDSA = 1,
  QTL_PKEY_TYPE_RSA_PSS = 2,
  QTL_PKEY_TYPE_SENTINEL = 3
} qtl_pkey_type;

// TLS SignatureAlgorithm values the key operations accept.
typedef enum {
  QTL_SIGNATURE_RSA = 1,
  QTL_SIGNATURE_ECDSA = 3,
  // PSS signatures made with an ordinary RSA key; the next value is PSS with a key whose own type
  // is RSA-PSS. The padding is the same, but the key types differ.
  QTL_SIGNATURE_RSA_PSS_RSAE = 224,
  QTL_SIGNATURE_RSA_PSS_PSS = 225
} qtl_signature_algorithm;

struct qtl_pkey;
// Both names are the same type, so the compiler will not catch a public key passed where a private
// one is needed.
typedef qtl_pkey qtl_public_key;
typedef qtl_pkey qtl_private_key;

struct qtl_pkey {
  // Holds one pointer at a time and nothing here records which; the installed operations imply it.
  // ECDSA keys use ec.
  union {
    RSA* rsa;
    EC_KEY* ec;
  } key;
  // The OpenSSL key that the decoders store here belongs to the object and is released by
  // qtl_pkey_free.
  EVP_PKEY* pkey;
  // Null until an init function sets it, like the operations after it; the generic calls refuse a
  // null one.
  qtl_result (*size)(const qtl_pkey* key, uint32_t* size_out);
  int (*sign)(const qtl_pkey* key, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature);
  int (*verify)(const qtl_pkey* key, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature);
  int (*encrypt)(const qtl_pkey* key, qtl_blob* in, qtl_blob* out);
  int (*decrypt)(const qtl_pkey* key, qtl_blob* in, qtl_blob* out);
  // Also serves as the type's identity: qtl_pkey_match compares this pointer in both keys before
  // calling it, so different key types must not share one function.
  int (*match)(const qtl_pkey* pub_key, const qtl_pkey* priv_key);
  // Releases the type-specific key only; the EVP key is released separately by qtl_pkey_free.
  int (*free)(qtl_pkey* key);
  int (*check_key)(const qtl_pkey* key);
};

// Must come before any other use of an uninitialised object, since qtl_pkey_free and the
// dispatchers test the pointers it clears.
int qtl_pkey_zero_init(qtl_pkey* pkey);
int qtl_pkey_setup_for_type(qtl_pkey* pkey, qtl_pkey_type type);
int qtl_pkey_check_key_exists(const qtl_pkey* pkey);
qtl_result qtl_pkey_size(const qtl_pkey* pkey, uint32_t* size_out);
int qtl_pkey_sign(const qtl_pkey* pkey, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature);
int qtl_pkey_verify(const qtl_pkey* pkey, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature);
int qtl_pkey_encrypt(const qtl_pkey* pkey, qtl_blob* in, qtl_blob* out);
int qtl_pkey_decrypt(const qtl_pkey* pkey, qtl_blob* in, qtl_blob* out);
int qtl_pkey_match(const qtl_pkey* pub_key, const qtl_pkey* priv_key);
// Accepts null, so cleanup paths can call it without a check.
int qtl_pkey_free(qtl_pkey* pkey);
// The blob must hold exactly one key with nothing after it, unlike the certificate decoder, which
// allows up to three trailing bytes.
int qtl_asn1der_to_private_key(qtl_pkey* priv_key, qtl_blob* asn1der);
int qtl_asn1der_to_public_key_and_type(qtl_pkey* pub_key, qtl_pkey_type* type, qtl_blob* asn1der);
int qtl_openssl_x509_stack_pop_free(STACK_OF(X509)** cert_chain);

// RSA and RSA-PSS.
int qtl_rsa_pkey_init(qtl_pkey* pkey);
int qtl_rsa_pss_pkey_init(qtl_pkey* pkey);
qtl_result qtl_rsa_encrypted_size(const qtl_pkey* key, uint32_t* size_out);
int qtl_rsa_sign(const qtl_pkey* key, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature);
int qtl_rsa_verify(const qtl_pkey* key, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature);
int qtl_rsa_encrypt(const qtl_pkey* key, qtl_blob* in, qtl_blob* out);
int qtl_rsa_decrypt(const qtl_pkey* key, qtl_blob* in, qtl_blob* out);
int qtl_rsa_keys_match(const qtl_pkey* pub, const qtl_pkey* priv);
int qtl_rsa_key_free(qtl_pkey* key);
int qtl_rsa_check_key_exists(const qtl_pkey* key);
int qtl_evp_pkey_to_rsa_public_key(qtl_pkey* key, EVP_PKEY* evp_public_key);
int qtl_evp_pkey_to_rsa_private_key(qtl_pkey* key, EVP_PKEY* evp_private_key);
qtl_result qtl_rsa_pss_size(const qtl_pkey* key, uint32_t* size_out);
int qtl_rsa_pss_key_sign(const qtl_pkey* key, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature);
int qtl_rsa_pss_key_verify(const qtl_pkey* key, qtl_signature_algorithm alg, qtl_hash_state* digest,
                           qtl_blob* signature);
int qtl_rsa_pss_keys_match(const qtl_pkey* pub, const qtl_pkey* priv);
int qtl_rsa_pss_key_free(qtl_pkey* key);
int qtl_evp_pkey_to_rsa_pss_public_key(qtl_pkey* key, EVP_PKEY* pkey);
int qtl_evp_pkey_to_rsa_pss_private_key(qtl_pkey* key, EVP_PKEY* pkey);
int qtl_rsa_pkcs1v15_sign(const qtl_pkey* key, qtl_hash_state* digest, qtl_blob* signature);
// Takes a finished digest instead of a running hash state, so the hash algorithm has to be named
// separately.
int qtl_rsa_pkcs1v15_sign_digest(const qtl_pkey* key, qtl_hash_algorithm hash_alg, qtl_blob* digest,
                                 qtl_blob* signature);
int qtl_rsa_pkcs1v15_verify(const qtl_pkey* key, qtl_hash_state* digest, qtl_blob* signature);
int qtl_rsa_pss_sign(const qtl_pkey* key, qtl_hash_state* digest, qtl_blob* signature);
int qtl_rsa_pss_sign_digest(const qtl_pkey* key, qtl_hash_algorithm hash_alg, qtl_blob* digest, qtl_blob* signature);
int qtl_rsa_pss_verify(const qtl_pkey* key, qtl_hash_state* digest, qtl_blob* signature);
int qtl_hash_NID_type(qtl_hash_algorithm alg, int* out);
const EVP_MD* qtl_hash_alg_to_evp_alg(qtl_hash_algorithm alg);
bool qtl_is_rsa_pss_signing_supported();
bool qtl_is_rsa_pss_certs_supported();

// ECDSA.
int qtl_ecdsa_pkey_init(qtl_pkey* pkey);
qtl_result qtl_ecdsa_der_signature_size(const qtl_pkey* pkey, uint32_t* size_out);
int qtl_ecdsa_sign(const qtl_pkey* priv, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature);
int qtl_ecdsa_sign_digest(const qtl_pkey* priv, qtl_blob* digest, qtl_blob* signature);
int qtl_ecdsa_verify(const qtl_pkey* pub, qtl_signature_algorithm alg, qtl_hash_state* digest, qtl_blob* signature);
int qtl_ecdsa_keys_match(const qtl_pkey* pub, const qtl_pkey* priv);
int qtl_ecdsa_key_free(qtl_pkey* key);
int qtl_ecdsa_check_key_exists(const qtl_pkey* pkey);
// Takes the address of the EC_KEY pointer, where the RSA counterparts take the whole key object;
// callers pass &key.ec.
int qtl_evp_pkey_to_ecdsa_private_key(EC_KEY** ecdsa_key, EVP_PKEY* pkey);
int qtl_evp_pkey_to_ecdsa_public_key(EC_KEY** ecdsa_key, EVP_PKEY* pkey);
int qtl_ecdsa_pkey_matches_curve(const qtl_pkey* pkey, const qtl_ecc_named_curve* curve);
