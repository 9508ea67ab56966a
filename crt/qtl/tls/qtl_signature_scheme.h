// Signature schemes of handshake and certificate signatures, and the
// signature-preference lists of the security policies.
#pragma once

#include <cstdint>

#include "crypto/qtl_ecc_evp.h"
#include "crypto/qtl_hash.h"
#include "crypto/qtl_pkey.h"

struct qtl_signature_scheme {
  // Not unique: 0x0403 stands for both qtl_ecdsa_sha256 and qtl_ecdsa_secp256r1_sha256, which
  // differ in version range and curve.
  uint16_t iana_value;
  qtl_hash_algorithm hash_alg;
  qtl_signature_algorithm sig_alg;
  // Names hash and signature together for ECDSA, but is the same NID_rsassaPss for every PSS
  // scheme.
  int libcrypto_nid;
  uint8_t minimum_protocol_version;
  uint8_t maximum_protocol_version;  // 0: no upper bound
  // Null when the scheme binds no curve, as with RSA and the TLS 1.2 ECDSA records.
  const qtl_ecc_named_curve* signature_curve;
};

// Passes each record name to X, so a new scheme needs an entry here as well as its definition.
#define QTL_SIGNATURE_SCHEMES(X)  \
  X(qtl_rsa_pkcs1_md5_sha1)       \
  X(qtl_rsa_pkcs1_sha1)           \
  X(qtl_rsa_pkcs1_sha224)         \
  X(qtl_rsa_pkcs1_sha256)         \
  X(qtl_rsa_pkcs1_sha384)         \
  X(qtl_rsa_pkcs1_sha512)         \
  X(qtl_ecdsa_sha1)               \
  X(qtl_ecdsa_sha224)             \
  X(qtl_ecdsa_sha256)             \
  X(qtl_ecdsa_sha384)             \
  X(qtl_ecdsa_sha512)             \
  X(qtl_ecdsa_secp256r1_sha256)   \
  X(qtl_ecdsa_secp384r1_sha384)   \
  X(qtl_ecdsa_secp521r1_sha512)   \
  X(qtl_rsa_pss_rsae_sha256)      \
  X(qtl_rsa_pss_rsae_sha384)      \
  X(qtl_rsa_pss_rsae_sha512)      \
  X(qtl_rsa_pss_pss_sha256)       \
  X(qtl_rsa_pss_pss_sha384)       \
  X(qtl_rsa_pss_pss_sha512)

// A namespace-scope const has internal linkage in C++ unless it was declared extern first, so the
// definitions rely on seeing these declarations.
#define QTL_DECLARE_SIGNATURE_SCHEME(object) extern const qtl_signature_scheme object;
QTL_SIGNATURE_SCHEMES(QTL_DECLARE_SIGNATURE_SCHEME)
#undef QTL_DECLARE_SIGNATURE_SCHEME

struct qtl_signature_preferences {
  uint8_t count;
  // Points to a static array of count pointers; null in the empty list, so count has to be checked
  // before reading.
  const qtl_signature_scheme* const* signature_schemes;
};

extern const qtl_signature_preferences qtl_signature_preferences_20140601;
extern const qtl_signature_preferences qtl_signature_preferences_20200207;
extern const qtl_signature_preferences qtl_signature_preferences_20201021;
extern const qtl_signature_preferences qtl_signature_preferences_20210816;
extern const qtl_signature_preferences qtl_signature_preferences_null;
extern const qtl_signature_preferences qtl_certificate_signature_preferences_20201110;
