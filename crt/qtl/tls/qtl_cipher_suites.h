// The cipher suites the TLS library knows: one constant record per suite,
// prepared at start-up for the libcrypto in use, and lookup by IANA value.
#pragma once

#include <cstdint>

#include "crypto/qtl_hmac.h"
#include "crypto/qtl_record_algorithm.h"
#include "tls/qtl_kex.h"

// Defines the record that describes a cipher suite and a macro list holding one row for each suite
// in the table. The list is expanded several times, to declare the objects here and to define them
// and build the lookup table in the source file, so a row is written once and the copies cannot
// drift apart. qtl_cipher_suites_init must run before a handshake, because it fills in which
// suites the linked libcrypto can really run. The selection functions then store a pointer to one
// of these shared objects in the connection.
#define QTL_SSLV2 20
// The numbers are ten times the major version plus the minor one as sent by SSLv3 and later: TLS
// 1.2 is 3.3 on the wire and becomes 33. Newer versions have larger values, so the code can
// compare versions with < and >=.
#define QTL_SSLV3 30
#define QTL_TLS10 31
#define QTL_TLS11 32
#define QTL_TLS12 33
#define QTL_TLS13 34
// Lies below the value of every real version, so an ordering test treats an unknown version as
// older than SSLv2.
constexpr uint8_t qtl_unknown_protocol_version = 0;

#define QTL_TLS_CIPHER_SUITE_LEN 2
// An SSLv2-format hello has three bytes per suite; a TLS suite sits in the last two of them.
#define QTL_SSLV2_CIPHER_SUITE_LEN 3
// Bounds all_record_algs. A third alternative for a suite would also need another column in the
// list and a change to how num_record_algs is computed.
#define QTL_MAX_CIPHER_SUITE_RECORD_ALGS 2

// Names the kind of certificate key a suite needs from the server, which
// qtl_is_cipher_suite_valid_for_auth takes into account during selection.
typedef enum {
  QTL_AUTHENTICATION_RSA = 0,
  QTL_AUTHENTICATION_ECDSA = 1,
  // Any certificate type: TLS 1.3 suites fix none.
  QTL_AUTHENTICATION_METHOD_SENTINEL = 2
} qtl_authentication_method;

// Connections refer to these objects by pointer and compare them by address, as the check after a
// HelloRetryRequest does, so a suite should not be copied to be used in its place. The
// initializers are positional: a new or moved field means changing QTL_DEFINE_CIPHER_SUITE and
// qtl_null_cipher_suite as well.
struct qtl_cipher_suite {
  // available, record_alg and sslv3_cipher_suite change at start-up and
  // clean-up only.
  unsigned available : 1;
  // The name in OpenSSL's style for suites up to TLS 1.2, such as AES128-SHA, and the standard's
  // own name for TLS 1.3.
  const char* name;
  // Stored in wire order, so it can be compared with received bytes by memcmp without any
  // conversion.
  uint8_t iana_value[QTL_TLS_CIPHER_SUITE_LEN];
  // Null for TLS 1.3 suites, where the key exchange is negotiated apart from the suite.
  const qtl_kex* key_exchange_alg;
  qtl_authentication_method auth_method;
  // The algorithm chosen at start-up from the candidates below. It is null before start-up and
  // when none of them is available.
  const qtl_record_algorithm* record_alg;
  // In order of preference. The second slot is null for suites with a single implementation, such
  // as the GCM ones.
  const qtl_record_algorithm* all_record_algs[QTL_MAX_CIPHER_SUITE_RECORD_ALGS];
  // Must not exceed the filled slots of all_record_algs, because start-up looks at exactly this
  // many.
  uint8_t num_record_algs;
  // Null for suites that need TLS 1.2 or later; those with an SSLv3 minimum all name one, as SSLv3
  // computes its record MAC differently from TLS.
  const qtl_record_algorithm* sslv3_record_alg;
  // The object to use on an SSLv3 connection. After start-up it is either an allocated copy owned
  // by this suite or the suite itself; before start-up and after clean-up it is null.
  qtl_cipher_suite* sslv3_cipher_suite;
  // The hash for key derivation from TLS 1.2 on, and the one a pre-shared key must match. Older
  // versions fix their own, which is why RC4-MD5 can list SHA256 here.
  qtl_hmac_algorithm prf_alg;
  // The lowest version a suite is meant for. A value of QTL_TLS13 also separates the TLS 1.3
  // suites from the rest, since selection never mixes the two groups.
  uint8_t minimum_required_tls_version;
};

// One line per suite, in IANA order: object, name, IANA bytes, key exchange,
// authentication, first and second record algorithm (the composite one
// first), SSLv3 record algorithm, PRF hash, minimum version.
#define QTL_CIPHER_SUITES(X)                                                                                          \
  X(qtl_rsa_with_rc4_128_md5, "RC4-MD5", 0x00, 0x04, qtl_rsa, RSA, &qtl_record_alg_rc4_md5, nullptr,                  \
    &qtl_record_alg_rc4_sslv3_md5, SHA256, QTL_SSLV3)                                                                 \
  X(qtl_rsa_with_rc4_128_sha, "RC4-SHA", 0x00, 0x05, qtl_rsa, RSA, &qtl_record_alg_rc4_sha, nullptr,                  \
    &qtl_record_alg_rc4_sslv3_sha, SHA256, QTL_SSLV3)                                                                 \
  X(qtl_rsa_with_3des_ede_cbc_sha, "DES-CBC3-SHA", 0x00, 0x0A, qtl_rsa, RSA, &qtl_record_alg_3des_sha, nullptr,       \
    &qtl_record_alg_3des_sslv3_sha, SHA256, QTL_SSLV3)                                                                \
  X(qtl_dhe_rsa_with_3des_ede_cbc_sha, "DHE-RSA-DES-CBC3-SHA", 0x00, 0x16, qtl_dhe, RSA, &qtl_record_alg_3des_sha,    \
    nullptr, &qtl_record_alg_3des_sslv3_sha, SHA256, QTL_SSLV3)                                                       \
  X(qtl_rsa_with_aes_128_cbc_sha, "AES128-SHA", 0x00, 0x2F, qtl_rsa, RSA, &qtl_record_alg_aes128_sha_composite,       \
    &qtl_record_alg_aes128_sha, &qtl_record_alg_aes128_sslv3_sha, SHA256, QTL_SSLV3)                                  \
  X(qtl_dhe_rsa_with_aes_128_cbc_sha, "DHE-RSA-AES128-SHA", 0x00, 0x33, qtl_dhe, RSA,                                 \
    &qtl_record_alg_aes128_sha_composite, &qtl_record_alg_aes128_sha, &qtl_record_alg_aes128_sslv3_sha, SHA256,       \
    QTL_SSLV3)                                                                                                        \
  X(qtl_rsa_with_aes_256_cbc_sha, "AES256-SHA", 0x00, 0x35, qtl_rsa, RSA, &qtl_record_alg_aes256_sha_composite,       \
    &qtl_record_alg_aes256_sha, &qtl_record_alg_aes256_sslv3_sha, SHA256, QTL_SSLV3)                                  \
  X(qtl_dhe_rsa_with_aes_256_cbc_sha, "DHE-RSA-AES256-SHA", 0x00, 0x39, qtl_dhe, RSA,                                 \
    &qtl_record_alg_aes256_sha_composite, &qtl_record_alg_aes256_sha, &qtl_record_alg_aes256_sslv3_sha, SHA256,       \
    QTL_SSLV3)                                                                                                        \
  X(qtl_rsa_with_aes_128_cbc_sha256, "AES128-SHA256", 0x00, 0x3C, qtl_rsa, RSA,                                       \
    &qtl_record_alg_aes128_sha256_composite, &qtl_record_alg_aes128_sha256, nullptr, SHA256, QTL_TLS12)               \
  X(qtl_rsa_with_aes_256_cbc_sha256, "AES256-SHA256", 0x00, 0x3D, qtl_rsa, RSA,                                       \
    &qtl_record_alg_aes256_sha256_composite, &qtl_record_alg_aes256_sha256, nullptr, SHA256, QTL_TLS12)               \
  X(qtl_dhe_rsa_with_aes_128_cbc_sha256, "DHE-RSA-AES128-SHA256", 0x00, 0x67, qtl_dhe, RSA,                           \
    &qtl_record_alg_aes128_sha256_composite, &qtl_record_alg_aes128_sha256, nullptr, SHA256, QTL_TLS12)               \
  X(qtl_dhe_rsa_with_aes_256_cbc_sha256, "DHE-RSA-AES256-SHA256", 0x00, 0x6B, qtl_dhe, RSA,                           \
    &qtl_record_alg_aes256_sha256_composite, &qtl_record_alg_aes256_sha256, nullptr, SHA256, QTL_TLS12)               \
  X(qtl_rsa_with_aes_128_gcm_sha256, "AES128-GCM-SHA256", 0x00, 0x9C, qtl_rsa, RSA, &qtl_record_alg_aes128_gcm,       \
    nullptr, nullptr, SHA256, QTL_TLS12)                                                                              \
  X(qtl_rsa_with_aes_256_gcm_sha384, "AES256-GCM-SHA384", 0x00, 0x9D, qtl_rsa, RSA, &qtl_record_alg_aes256_gcm,       \
    nullptr, nullptr, SHA384, QTL_TLS12)                                                                              \
  X(qtl_dhe_rsa_with_aes_128_gcm_sha256, "DHE-RSA-AES128-GCM-SHA256", 0x00, 0x9E, qtl_dhe, RSA,                       \
    &qtl_record_alg_aes128_gcm, nullptr, nullptr, SHA256, QTL_TLS12)                                                  \
  X(qtl_dhe_rsa_with_aes_256_gcm_sha384, "DHE-RSA-AES256-GCM-SHA384", 0x00, 0x9F, qtl_dhe, RSA,                       \
    &qtl_record_alg_aes256_gcm, nullptr, nullptr, SHA384, QTL_TLS12)                                                  \
  X(qtl_tls13_aes_128_gcm_sha256, "TLS_AES_128_GCM_SHA256", 0x13, 0x01, NONE, ANY,                                    \
    &qtl_tls13_record_alg_aes128_gcm, nullptr, nullptr, SHA256, QTL_TLS13)                                            \
  X(qtl_tls13_aes_256_gcm_sha384, "TLS_AES_256_GCM_SHA384", 0x13, 0x02, NONE, ANY,                                    \
    &qtl_tls13_record_alg_aes256_gcm, nullptr, nullptr, SHA384, QTL_TLS13)                                            \
  X(qtl_tls13_chacha20_poly1305_sha256, "TLS_CHACHA20_POLY1305_SHA256", 0x13, 0x03, NONE, ANY,                        \
    &qtl_tls13_record_alg_chacha20_poly1305, nullptr, nullptr, SHA256, QTL_TLS13)                                     \
  X(qtl_ecdhe_ecdsa_with_aes_128_cbc_sha, "ECDHE-ECDSA-AES128-SHA", 0xC0, 0x09, qtl_ecdhe, ECDSA,                     \
    &qtl_record_alg_aes128_sha_composite, &qtl_record_alg_aes128_sha, &qtl_record_alg_aes128_sslv3_sha, SHA256,       \
    QTL_SSLV3)                                                                                                        \
  X(qtl_ecdhe_ecdsa_with_aes_256_cbc_sha, "ECDHE-ECDSA-AES256-SHA", 0xC0, 0x0A, qtl_ecdhe, ECDSA,                     \
    &qtl_record_alg_aes256_sha_composite, &qtl_record_alg_aes256_sha, &qtl_record_alg_aes256_sslv3_sha, SHA256,       \
    QTL_SSLV3)                                                                                                        \
  X(qtl_ecdhe_rsa_with_rc4_128_sha, "ECDHE-RSA-RC4-SHA", 0xC0, 0x11, qtl_ecdhe, RSA, &qtl_record_alg_rc4_sha, nullptr, \
    &qtl_record_alg_rc4_sslv3_sha, SHA256, QTL_SSLV3)                                                                 \
  X(qtl_ecdhe_rsa_with_3des_ede_cbc_sha, "ECDHE-RSA-DES-CBC3-SHA", 0xC0, 0x12, qtl_ecdhe, RSA,                        \
    &qtl_record_alg_3des_sha, nullptr, &qtl_record_alg_3des_sslv3_sha, SHA256, QTL_SSLV3)                             \
  X(qtl_ecdhe_rsa_with_aes_128_cbc_sha, "ECDHE-RSA-AES128-SHA", 0xC0, 0x13, qtl_ecdhe, RSA,                           \
    &qtl_record_alg_aes128_sha_composite, &qtl_record_alg_aes128_sha, &qtl_record_alg_aes128_sslv3_sha, SHA256,       \
    QTL_SSLV3)                                                                                                        \
  X(qtl_ecdhe_rsa_with_aes_256_cbc_sha, "ECDHE-RSA-AES256-SHA", 0xC0, 0x14, qtl_ecdhe, RSA,                           \
    &qtl_record_alg_aes256_sha_composite, &qtl_record_alg_aes256_sha, &qtl_record_alg_aes256_sslv3_sha, SHA256,       \
    QTL_SSLV3)                                                                                                        \
  X(qtl_ecdhe_ecdsa_with_aes_128_cbc_sha256, "ECDHE-ECDSA-AES128-SHA256", 0xC0, 0x23, qtl_ecdhe, ECDSA,               \
    &qtl_record_alg_aes128_sha256_composite, &qtl_record_alg_aes128_sha256, nullptr, SHA256, QTL_TLS12)               \
  X(qtl_ecdhe_ecdsa_with_aes_256_cbc_sha384, "ECDHE-ECDSA-AES256-SHA384", 0xC0, 0x24, qtl_ecdhe, ECDSA,               \
    &qtl_record_alg_aes256_sha384, nullptr, nullptr, SHA384, QTL_TLS12)                                               \
  X(qtl_ecdhe_rsa_with_aes_128_cbc_sha256, "ECDHE-RSA-AES128-SHA256", 0xC0, 0x27, qtl_ecdhe, RSA,                     \
    &qtl_record_alg_aes128_sha256_composite, &qtl_record_alg_aes128_sha256, nullptr, SHA256, QTL_TLS12)               \
  X(qtl_ecdhe_rsa_with_aes_256_cbc_sha384, "ECDHE-RSA-AES256-SHA384", 0xC0, 0x28, qtl_ecdhe, RSA,                     \
    &qtl_record_alg_aes256_sha384, nullptr, nullptr, SHA384, QTL_TLS12)                                               \
  X(qtl_ecdhe_ecdsa_with_aes_128_gcm_sha256, "ECDHE-ECDSA-AES128-GCM-SHA256", 0xC0, 0x2B, qtl_ecdhe, ECDSA,           \
    &qtl_record_alg_aes128_gcm, nullptr, nullptr, SHA256, QTL_TLS12)                                                  \
  X(qtl_ecdhe_ecdsa_with_aes_256_gcm_sha384, "ECDHE-ECDSA-AES256-GCM-SHA384", 0xC0, 0x2C, qtl_ecdhe, ECDSA,           \
    &qtl_record_alg_aes256_gcm, nullptr, nullptr, SHA384, QTL_TLS12)                                                  \
  X(qtl_ecdhe_rsa_with_aes_128_gcm_sha256, "ECDHE-RSA-AES128-GCM-SHA256", 0xC0, 0x2F, qtl_ecdhe, RSA,                 \
    &qtl_record_alg_aes128_gcm, nullptr, nullptr, SHA256, QTL_TLS12)                                                  \
  X(qtl_ecdhe_rsa_with_aes_256_gcm_sha384, "ECDHE-RSA-AES256-GCM-SHA384", 0xC0, 0x30, qtl_ecdhe, RSA,                 \
    &qtl_record_alg_aes256_gcm, nullptr, nullptr, SHA384, QTL_TLS12)                                                  \
  X(qtl_ecdhe_rsa_with_chacha20_poly1305_sha256, "ECDHE-RSA-CHACHA20-POLY1305", 0xCC, 0xA8, qtl_ecdhe, RSA,           \
    &qtl_record_alg_chacha20_poly1305, nullptr, nullptr, SHA256, QTL_TLS12)                                           \
  X(qtl_ecdhe_ecdsa_with_chacha20_poly1305_sha256, "ECDHE-ECDSA-CHACHA20-POLY1305", 0xCC, 0xA9, qtl_ecdhe, ECDSA,     \
    &qtl_record_alg_chacha20_poly1305, nullptr, nullptr, SHA256, QTL_TLS12)                                           \
  X(qtl_dhe_rsa_with_chacha20_poly1305_sha256, "DHE-RSA-CHACHA20-POLY1305", 0xCC, 0xAA, qtl_dhe, RSA,                 \
    &qtl_record_alg_chacha20_poly1305, nullptr, nullptr, SHA256, QTL_TLS12)                                           \
  X(qtl_ecdhe_bike_rsa_with_aes_256_gcm_sha384, "ECDHE-BIKE-RSA-AES256-GCM-SHA384", 0xFF, 0x04, qtl_hybrid_ecdhe_kem, \
    RSA, &qtl_record_alg_aes256_gcm, nullptr, nullptr, SHA384, QTL_TLS12)                                             \
  X(qtl_ecdhe_sike_rsa_with_aes_256_gcm_sha384, "ECDHE-SIKE-RSA-AES256-GCM-SHA384", 0xFF, 0x08, qtl_hybrid_ecdhe_kem, \
    RSA, &qtl_record_alg_aes256_gcm, nullptr, nullptr, SHA384, QTL_TLS12)                                             \
  X(qtl_ecdhe_kyber_rsa_with_aes_256_gcm_sha384, "ECDHE-KYBER-RSA-AES256-GCM-SHA384", 0xFF, 0x0C,                     \
    qtl_hybrid_ecdhe_kem, RSA, &qtl_record_alg_aes256_gcm, nullptr, nullptr, SHA384, QTL_TLS12)

// Uses the first column only and swallows the others through the variadic parameter. The objects
// are not const because start-up writes to them.
#define QTL_DECLARE_CIPHER_SUITE(object, ...) extern qtl_cipher_suite object;
QTL_CIPHER_SUITES(QTL_DECLARE_CIPHER_SUITE)
#undef QTL_DECLARE_CIPHER_SUITE

// TLS_NULL_WITH_NULL_NULL: the protection of a connection before keys are
// agreed; outside the lookup table.
extern qtl_cipher_suite qtl_null_cipher_suite;

// Must equal the number of rows in the list. With more rows than this the table does not compile;
// with fewer, the last entries would be null and start-up would dereference them. Adding a suite
// therefore means raising it to 40.
#define QTL_CIPHER_SUITE_COUNT 39
// Sorted by IANA value because the rows are. A row inserted out of order would still compile but
// could make the lookup miss it or its neighbours.
extern qtl_cipher_suite* const qtl_all_cipher_suites[QTL_CIPHER_SUITE_COUNT];

// Until this has run each table suite is unavailable and selection fails with
// QTL_ERR_CIPHER_NOT_SUPPORTED. Running it again is allowed and rebuilds the SSLv3 variants, so no
// connection may still hold a pointer to an old one.
int qtl_cipher_suites_init();
// Frees the SSLv3 variants, so connections that use one must be finished first.
int qtl_cipher_suites_cleanup();
// Fails once start-up has completed, because libcrypto may already have been loaded by then.
int qtl_crypto_disable_init();
// Searches the whole table, whether or not a suite is available or permitted by a policy, so
// callers must check those themselves. On failure the output is null, provided the output pointer
// itself was not.
int qtl_cipher_suite_from_iana(const uint8_t iana[QTL_TLS_CIPHER_SUITE_LEN], qtl_cipher_suite** suite);

// True for each suite above TLS 1.2 and for older ones whose key exchange includes ECDHE, the
// hybrid ones among them. A null suite gives false.
bool qtl_cipher_suite_requires_ecc_extension(const qtl_cipher_suite* suite);
// Decided by whether the key exchange includes a KEM; a null suite gives false.
bool qtl_cipher_suite_requires_pq_extension(const qtl_cipher_suite* suite);

// The server's choice from a ClientHello's list (two-byte entries, or the
// three-byte entries of an SSLv2-format hello) and the client's acceptance
// of the server's choice.
int qtl_set_cipher_as_tls_server(qtl_connection* conn, const uint8_t* wire, uint32_t count);
// The count is in entries, not bytes: nine bytes of SSLv2-format suites are a count of 3.
int qtl_set_cipher_as_sslv2_server(qtl_connection* conn, const uint8_t* wire, uint32_t count);
// The connection must already have a suite set, if only the null one, and the policy must be in
// place. Success replaces that suite, except after a HelloRetryRequest, where the choice has to
// match the stored one.
int qtl_set_cipher_as_client(qtl_connection* conn, const uint8_t wire[QTL_TLS_CIPHER_SUITE_LEN]);
