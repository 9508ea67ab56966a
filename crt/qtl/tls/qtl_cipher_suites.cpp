// The cipher-suite table, its start-up preparation and lookup by IANA value.
#include "tls/qtl_cipher_suites.h"

#include <openssl/evp.h>

#include <cstring>

#include "crypto/qtl_pq_crypto.h"
#include "utils/qtl_blob.h"

// Builds the global cipher-suite objects and the table of their addresses from one macro list,
// then fits them to the libcrypto in use. Start-up picks a record algorithm for each suite and
// creates an SSLv3 variant where one is possible; clean-up undoes both. The objects are shared by
// all connections and are written without a lock, so neither step may run while handshakes use
// them. Lookup by IANA value is a binary search and relies on the order of the list.
#define QTL_SUITE_KEX_NONE nullptr
#define QTL_SUITE_KEX_qtl_rsa &qtl_rsa
#define QTL_SUITE_KEX_qtl_dhe &qtl_dhe
#define QTL_SUITE_KEX_qtl_ecdhe &qtl_ecdhe
#define QTL_SUITE_KEX_qtl_hybrid_ecdhe_kem &qtl_hybrid_ecdhe_kem
#define QTL_SUITE_AUTH_RSA QTL_AUTHENTICATION_RSA
#define QTL_SUITE_AUTH_ECDSA QTL_AUTHENTICATION_ECDSA
// TLS 1.3 suites say nothing about the certificate, so ANY maps to the sentinel and not to a real
// method.
#define QTL_SUITE_AUTH_ANY QTL_AUTHENTICATION_METHOD_SENTINEL

// The values fill the structure by position and must follow the order of its fields. The number of
// record algorithms is derived: 1 when the second is null, otherwise 2. Suites start out
// unavailable, with no record algorithm chosen and no SSLv3 variant.
#define QTL_DEFINE_CIPHER_SUITE(object, name, b0, b1, kex, auth, alg1, alg2, sslv3_alg, prf, min_version) \
  qtl_cipher_suite object = {0,                                                                             \
                             name,                                                                          \
                             {b0, b1},                                                                      \
                             QTL_SUITE_KEX_##kex,                                                           \
                             QTL_SUITE_AUTH_##auth,                                                         \
                             nullptr,                                                                       \
                             {alg1, alg2},                                                                  \
                             static_cast<uint8_t>((alg2) == nullptr ? 1 : 2),                               \
                             sslv3_alg,                                                                     \
                             nullptr,                                                                       \
                             QTL_HMAC_##prf,                                                                \
                             min_version};
QTL_CIPHER_SUITES(QTL_DEFINE_CIPHER_SUITE)
#undef QTL_DEFINE_CIPHER_SUITE

qtl_cipher_suite qtl_null_cipher_suite = {1,
                                          "TLS_NULL_WITH_NULL_NULL",
                                          {0x00, 0x00},
                                          &qtl_rsa,
                                          QTL_AUTHENTICATION_RSA,
                                          &qtl_record_alg_null,
                                          {&qtl_record_alg_null, nullptr},
                                          1,
                                          nullptr,
                                          &qtl_null_cipher_suite,
                                          QTL_HMAC_SHA256,
                                          QTL_SSLV3};

#define QTL_CIPHER_SUITE_ADDRESS(object, ...) &object,
// Inherits the order of the macro list, which keeps the table sorted for
// qtl_cipher_suite_from_iana.
qtl_cipher_suite* const qtl_all_cipher_suites[QTL_CIPHER_SUITE_COUNT] = {QTL_CIPHER_SUITES(QTL_CIPHER_SUITE_ADDRESS)};
#undef QTL_CIPHER_SUITE_ADDRESS

namespace {

// The library loads libcrypto's strings, ciphers and digests itself unless an
// application that already did so turns this off before start-up.
bool should_init_crypto = true;
// Set once start-up has succeeded; from then on qtl_crypto_disable_init refuses, as the choice
// would come too late.
bool crypto_initialized = false;

// Tolerates null at each level, so an empty second slot or a missing SSLv3 algorithm simply counts
// as unavailable.
bool RecordAlgAvailable(const qtl_record_algorithm* alg) {
  return alg != nullptr && alg->cipher != nullptr && alg->cipher->is_available != nullptr &&
         alg->cipher->is_available();
}

int FreeSslv3Variant(qtl_cipher_suite* suite) {
  // The pointer may be null, point to the suite itself or point to an allocated copy. Only the
  // copy may be freed; the suite is a global object.
  if (suite->sslv3_cipher_suite != nullptr && suite->sslv3_cipher_suite != suite) {
    QTL_TRY(QTL_FREE_OBJECT(&suite->sslv3_cipher_suite, qtl_cipher_suite));
  }
  suite->sslv3_cipher_suite = nullptr;
  return 0;
}

int PrepareSuite(qtl_cipher_suite* suite) {
  suite->available = 0;
  suite->record_alg = nullptr;
  // Takes the first available algorithm, so the order in the table is a preference: a composite
  // cipher wins over the separate one when libcrypto offers it.
  for (uint8_t i = 0; i < suite->num_record_algs; ++i) {
    if (RecordAlgAvailable(suite->all_record_algs[i])) {
      suite->available = 1;
      suite->record_alg = suite->all_record_algs[i];
      break;
    }
  }
  // Overrides the result above: a suite with a post-quantum part stays off while that support is
  // disabled, even if its record cipher works.
  if (qtl_kex_includes(suite->key_exchange_alg, &qtl_kem) && !qtl_pq_is_enabled()) {
    suite->available = 0;
    suite->record_alg = nullptr;
  }
  // A repeated start-up replaces the variant of the previous one.
  QTL_TRY(FreeSslv3Variant(suite));
  if (RecordAlgAvailable(suite->sslv3_record_alg)) {
    qtl_blob mem = {};
    QTL_TRY(qtl_alloc(&mem, sizeof(qtl_cipher_suite)));
    auto* variant = reinterpret_cast<qtl_cipher_suite*>(mem.data);
    // Copies the suite after its own fields are settled, then changes only what differs under
    // SSLv3. The variant is marked available on its own account, since its record algorithm was
    // tested separately from the suite's.
    std::memcpy(variant, suite, sizeof(qtl_cipher_suite));
    variant->available = 1;
    variant->record_alg = suite->sslv3_record_alg;
    // Points to itself, so asking a variant for its SSLv3 form gives the same object again.
    variant->sslv3_cipher_suite = variant;
    suite->sslv3_cipher_suite = variant;
  } else {
    // Without an SSLv3 algorithm the suite stands in for its own variant, which FreeSslv3Variant
    // recognises and does not free.
    suite->sslv3_cipher_suite = suite;
  }
  return 0;
}

}  // namespace

int qtl_cipher_suites_init() {
  for (qtl_cipher_suite* suite : qtl_all_cipher_suites) QTL_TRY(PrepareSuite(suite));
  // Runs after the suites are prepared. If loading fails, the function reports an error and
  // crypto_initialized keeps its earlier value.
  if (should_init_crypto) {
    QTL_ENSURE(OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                                       OPENSSL_INIT_ADD_ALL_DIGESTS,
                                   nullptr) == 1,
               QTL_ERR_NOT_INITIALIZED);
  }
  crypto_initialized = true;
  return 0;
}

// Returns the suites to their unprepared state, so selection finds none available until the next
// start-up. The crypto_initialized flag stays as it is.
int qtl_cipher_suites_cleanup() {
  for (qtl_cipher_suite* suite : qtl_all_cipher_suites) {
    suite->available = 0;
    suite->record_alg = nullptr;
    QTL_TRY(FreeSslv3Variant(suite));
  }
  return 0;
}

// Has to be called before the first start-up that succeeds. The application then has to load
// libcrypto's algorithms itself.
int qtl_crypto_disable_init() {
  QTL_ENSURE(!crypto_initialized, QTL_ERR_INITIALIZED);
  should_init_crypto = false;
  return 0;
}

// Binary search over the sorted table. For 0x13 0x01 it probes index 19 (0xC0 0x09, too high), 9
// (0x00 0x3D, too low), 14 (0x00 0x9E, too low) and then 16, the match. An unknown value leaves
// *suite null and returns an error.
int qtl_cipher_suite_from_iana(const uint8_t iana[QTL_TLS_CIPHER_SUITE_LEN], qtl_cipher_suite** suite) {
  QTL_ENSURE_REF(suite);
  *suite = nullptr;
  QTL_ENSURE_REF(iana);
  int low = 0;
  int high = QTL_CIPHER_SUITE_COUNT - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    // The bytes are in network order, so memcmp ranks them as 16-bit numbers would be ranked.
    const int cmp = std::memcmp(qtl_all_cipher_suites[mid]->iana_value, iana, QTL_TLS_CIPHER_SUITE_LEN);
    if (cmp == 0) {
      *suite = qtl_all_cipher_suites[mid];
      return 0;
    }
    if (cmp > 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  QTL_BAIL(QTL_ERR_CIPHER_NOT_SUPPORTED);
}

bool qtl_cipher_suite_requires_ecc_extension(const qtl_cipher_suite* suite) {
  if (suite == nullptr) return false;
  // TLS 1.3 suites carry no key exchange to inspect, so the version answers for them.
  if (suite->minimum_required_tls_version > QTL_TLS12) return true;
  return qtl_kex_includes(suite->key_exchange_alg, &qtl_ecdhe);
}

bool qtl_cipher_suite_requires_pq_extension(const qtl_cipher_suite* suite) {
  if (suite == nullptr) return false;
  return qtl_kex_includes(suite->key_exchange_alg, &qtl_kem);
}
