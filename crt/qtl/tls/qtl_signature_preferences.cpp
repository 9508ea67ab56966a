// The signature-scheme records and the signature-preference lists.
#include <openssl/obj_mac.h>

#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_signature_scheme.h"

// IANA value, hash, signature, libcrypto id, lowest and highest version, curve.
const qtl_signature_scheme qtl_rsa_pkcs1_md5_sha1 = {0xFFFF, QTL_HASH_MD5_SHA1, QTL_SIGNATURE_RSA, NID_md5_sha1,
                                                     QTL_SSLV3, QTL_TLS12, nullptr};
// In the TLS 1.2 layout the value is a hash byte followed by a signature byte: 0x0201 is hash 2,
// SHA-1, with signature 1, RSA. The range reaches down to QTL_SSLV3 and stops at QTL_TLS12, so the
// record does not cover TLS 1.3.
const qtl_signature_scheme qtl_rsa_pkcs1_sha1 = {0x0201, QTL_HASH_SHA1, QTL_SIGNATURE_RSA, NID_sha1WithRSAEncryption,
                                                 QTL_SSLV3, QTL_TLS12, nullptr};
// Both bounds are QTL_TLS12: earlier versions cannot negotiate this hash, and TLS 1.3 takes no
// PKCS #1 v1.5 signatures in the handshake.
const qtl_signature_scheme qtl_rsa_pkcs1_sha224 = {0x0301, QTL_HASH_SHA224, QTL_SIGNATURE_RSA,
                                                   NID_sha224WithRSAEncryption, QTL_TLS12, QTL_TLS12, nullptr};
const qtl_signature_scheme qtl_rsa_pkcs1_sha256 = {0x0401, QTL_HASH_SHA256, QTL_SIGNATURE_RSA,
                                                   NID_sha256WithRSAEncryption, QTL_TLS12, QTL_TLS12, nullptr};
const qtl_signature_scheme qtl_rsa_pkcs1_sha384 = {0x0501, QTL_HASH_SHA384, QTL_SIGNATURE_RSA,
                                                   NID_sha384WithRSAEncryption, QTL_TLS12, QTL_TLS12, nullptr};
const qtl_signature_scheme qtl_rsa_pkcs1_sha512 = {0x0601, QTL_HASH_SHA512, QTL_SIGNATURE_RSA,
                                                   NID_sha512WithRSAEncryption, QTL_TLS12, QTL_TLS12, nullptr};
// The TLS 1.2 ECDSA schemes leave the curve open; TLS 1.3 binds it.
const qtl_signature_scheme qtl_ecdsa_sha1 = {0x0203, QTL_HASH_SHA1, QTL_SIGNATURE_ECDSA, NID_ecdsa_with_SHA1,
                                             QTL_SSLV3, QTL_TLS12, nullptr};
const qtl_signature_scheme qtl_ecdsa_sha224 = {0x0303, QTL_HASH_SHA224, QTL_SIGNATURE_ECDSA, NID_ecdsa_with_SHA224,
                                               QTL_TLS12, QTL_TLS12, nullptr};
// Shares 0x0403 with qtl_ecdsa_secp256r1_sha256, so the value alone does not pick a record. The
// version does: at TLS 1.2 this one is in range, while the curve-bound one starts at TLS 1.3.
const qtl_signature_scheme qtl_ecdsa_sha256 = {0x0403, QTL_HASH_SHA256, QTL_SIGNATURE_ECDSA, NID_ecdsa_with_SHA256,
                                               QTL_TLS12, QTL_TLS12, nullptr};
const qtl_signature_scheme qtl_ecdsa_sha384 = {0x0503, QTL_HASH_SHA384, QTL_SIGNATURE_ECDSA, NID_ecdsa_with_SHA384,
                                               QTL_TLS12, QTL_TLS12, nullptr};
const qtl_signature_scheme qtl_ecdsa_sha512 = {0x0603, QTL_HASH_SHA512, QTL_SIGNATURE_ECDSA, NID_ecdsa_with_SHA512,
                                               QTL_TLS12, QTL_TLS12, nullptr};
// Minimum QTL_TLS13 with maximum 0 means TLS 1.3 and up. The curve pointer ties the scheme to
// P-256, so a P-384 key does not fit it, although TLS 1.2 lets such a key sign with SHA-256.
const qtl_signature_scheme qtl_ecdsa_secp256r1_sha256 = {0x0403, QTL_HASH_SHA256, QTL_SIGNATURE_ECDSA,
                                                         NID_ecdsa_with_SHA256, QTL_TLS13, 0,
                                                         &qtl_ecc_curve_secp256r1};
const qtl_signature_scheme qtl_ecdsa_secp384r1_sha384 = {0x0503, QTL_HASH_SHA384, QTL_SIGNATURE_ECDSA,
                                                         NID_ecdsa_with_SHA384, QTL_TLS13, 0,
                                                         &qtl_ecc_curve_secp384r1};
const qtl_signature_scheme qtl_ecdsa_secp521r1_sha512 = {0x0603, QTL_HASH_SHA512, QTL_SIGNATURE_ECDSA,
                                                         NID_ecdsa_with_SHA512, QTL_TLS13, 0,
                                                         &qtl_ecc_curve_secp521r1};
const qtl_signature_scheme qtl_rsa_pss_rsae_sha256 = {0x0804, QTL_HASH_SHA256, QTL_SIGNATURE_RSA_PSS_RSAE,
                                                      NID_rsassaPss, QTL_TLS12, 0, nullptr};
const qtl_signature_scheme qtl_rsa_pss_rsae_sha384 = {0x0805, QTL_HASH_SHA384, QTL_SIGNATURE_RSA_PSS_RSAE,
                                                      NID_rsassaPss, QTL_TLS12, 0, nullptr};
const qtl_signature_scheme qtl_rsa_pss_rsae_sha512 = {0x0806, QTL_HASH_SHA512, QTL_SIGNATURE_RSA_PSS_RSAE,
                                                      NID_rsassaPss, QTL_TLS12, 0, nullptr};
// Same hash and padding as 0x0804, but for a certificate key that is itself marked RSASSA-PSS.
const qtl_signature_scheme qtl_rsa_pss_pss_sha256 = {0x0809, QTL_HASH_SHA256, QTL_SIGNATURE_RSA_PSS_PSS,
                                                     NID_rsassaPss, QTL_TLS12, 0, nullptr};
const qtl_signature_scheme qtl_rsa_pss_pss_sha384 = {0x080A, QTL_HASH_SHA384, QTL_SIGNATURE_RSA_PSS_PSS,
                                                     NID_rsassaPss, QTL_TLS12, 0, nullptr};
const qtl_signature_scheme qtl_rsa_pss_pss_sha512 = {0x080B, QTL_HASH_SHA512, QTL_SIGNATURE_RSA_PSS_PSS,
                                                     NID_rsassaPss, QTL_TLS12, 0, nullptr};

// Builds the array and the list from the same arguments, so count cannot drift from the entries;
// the uint8_t cast would wrap past 255 of them. The array stays local to this translation unit,
// while the list gets external linkage from its extern declaration in the header, which a new list
// needs too.
#define QTL_SIG_LIST(list, ...)                                               \
  namespace {                                                                 \
  const qtl_signature_scheme* const list##_schemes[] = {__VA_ARGS__};         \
  }                                                                           \
  const qtl_signature_preferences list = {                                    \
      static_cast<uint8_t>(sizeof(list##_schemes) / sizeof(list##_schemes[0])), list##_schemes};

// Six entries that expand in place, so where the macro stands in a list fixes their position in
// the array. The PSS-key schemes come ahead of the RSAE ones.
#define QTL_SIGS_PSS                                                                                         \
  &qtl_rsa_pss_pss_sha256, &qtl_rsa_pss_pss_sha384, &qtl_rsa_pss_pss_sha512, &qtl_rsa_pss_rsae_sha256, \
      &qtl_rsa_pss_rsae_sha384, &qtl_rsa_pss_rsae_sha512
// Nine entries. The TLS 1.2 and TLS 1.3 records for 0x0403 stand side by side, as do those for
// 0x0503, since a list needs both to cover the value in both versions.
#define QTL_SIGS_LEGACY_HEAD                                                                            \
  &qtl_rsa_pkcs1_sha256, &qtl_rsa_pkcs1_sha384, &qtl_rsa_pkcs1_sha512, &qtl_rsa_pkcs1_sha224,      \
      &qtl_ecdsa_sha256, &qtl_ecdsa_secp256r1_sha256, &qtl_ecdsa_sha384, &qtl_ecdsa_secp384r1_sha384, \
      &qtl_ecdsa_sha512

// Nine shared entries plus three give a count of 12. The RSA records here end at TLS 1.2, so at
// TLS 1.3 just the two curve-bound ECDSA records are in range. The 20200207 list puts the six PSS
// entries in front, which makes 18.
QTL_SIG_LIST(qtl_signature_preferences_20140601, QTL_SIGS_LEGACY_HEAD, &qtl_ecdsa_sha224, &qtl_rsa_pkcs1_sha1,
             &qtl_ecdsa_sha1)
QTL_SIG_LIST(qtl_signature_preferences_20200207, QTL_SIGS_PSS, QTL_SIGS_LEGACY_HEAD, &qtl_ecdsa_sha224,
             &qtl_rsa_pkcs1_sha1, &qtl_ecdsa_sha1)
QTL_SIG_LIST(qtl_signature_preferences_20201021, QTL_SIGS_PSS, QTL_SIGS_LEGACY_HEAD, &qtl_ecdsa_secp521r1_sha512,
             &qtl_ecdsa_sha224, &qtl_rsa_pkcs1_sha1, &qtl_ecdsa_sha1)
QTL_SIG_LIST(qtl_signature_preferences_20210816, &qtl_rsa_pkcs1_sha384, &qtl_rsa_pkcs1_sha512, &qtl_ecdsa_sha384,
             &qtl_ecdsa_sha512)
QTL_SIG_LIST(qtl_certificate_signature_preferences_20201110, QTL_SIGS_PSS, QTL_SIGS_LEGACY_HEAD, &qtl_ecdsa_sha224)

const qtl_signature_preferences qtl_signature_preferences_null = {0, nullptr};
