// Cipher suites, security policies and their lists: the tables, start-up
// preparation and checks, lookup and the flag queries.
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "QtlTestSupport.h"
#include "crypto/qtl_pq_crypto.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_security_policies.h"

namespace {

// Shares one prepared set of global tables among the tests of this suite. googletest runs
// SetUpTestSuite once, before the first of them, so a test that changes the tables has to leave
// them prepared again for whichever test runs next.
class QtlPolicyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qtl_test::InitQtl();
    // Suites are prepared before the policies, whose lists point at those same suite objects. Both
    // calls return 0 on success, and a failure prints the name of the error held in qtl_errno.
    ASSERT_EQ(qtl_cipher_suites_init(), 0) << qtl_strerror_name(qtl_errno);
    ASSERT_EQ(qtl_security_policies_init(), 0) << qtl_strerror_name(qtl_errno);
  }
};

// Joins the names in list order with commas and no spaces, so comparing the result checks
// membership, order and repeats in one step. An empty list gives an empty string.
std::string SuiteNames(const qtl_cipher_preferences* list) {
  std::string s;
  for (uint8_t i = 0; i < list->count; ++i) {
    if (i > 0) s += ',';
    s += list->suites[i]->name;
  }
  return s;
}

// Reads the two bytes with the high one first: {0xC0, 0x10} becomes 0xC010. This makes numeric
// order the same as byte order, which the sorting test relies on.
uint16_t Iana(const qtl_cipher_suite* s) { return static_cast<uint16_t>(s->iana_value[0] << 8 | s->iana_value[1]); }

// Looks a policy up by name and records a test failure if that doesn't work. It uses EXPECT
// because googletest's ASSERT macros need a function that returns void. After a failed lookup the
// caller gets null, so a test that goes on to read the policy has to check the pointer first.
const qtl_security_policy* Policy(const char* name) {
  const qtl_security_policy* p = nullptr;
  EXPECT_EQ(qtl_find_security_policy_from_version(name, &p), 0) << name;
  return p;
}

// Asks the OpenSSL library itself whether it can supply a cipher, independently of the suite
// table. A fetched cipher belongs to the caller and has to be released; EVP_CIPHER_free does
// nothing with null, so both outcomes take the same path.
bool Fetchable(const char* name) {
  EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, name, nullptr);
  EVP_CIPHER_free(c);
  return c != nullptr;
}

TEST_F(QtlPolicyTest, SuiteTableIsSortedAndLookupIsExact) {
  for (int i = 1; i < QTL_CIPHER_SUITE_COUNT; ++i) {
    // The comparison is strict, so two suites with the same value fail here just as a wrong order
    // does.
    EXPECT_LT(Iana(qtl_all_cipher_suites[i - 1]), Iana(qtl_all_cipher_suites[i])) << i;
  }
  // Looks each suite up by its own value and expects the very same object back, not one that
  // merely looks equal. Other tables refer to suites by address.
  for (qtl_cipher_suite* s : qtl_all_cipher_suites) {
    qtl_cipher_suite* found = nullptr;
    ASSERT_EQ(qtl_cipher_suite_from_iana(s->iana_value, &found), 0) << s->name;
    EXPECT_EQ(found, s);
  }
  // Covers the edges of the search: the lowest and highest entries of the table, a value below the
  // first entry, and 0xC010, which falls in a gap between entries.
  const uint8_t first[] = {0x00, 0x04}, last[] = {0xFF, 0x0C}, none[] = {0x00, 0x00}, between[] = {0xC0, 0x10};
  qtl_cipher_suite* found = nullptr;
  ASSERT_EQ(qtl_cipher_suite_from_iana(first, &found), 0);
  EXPECT_EQ(found, &qtl_rsa_with_rc4_128_md5);
  ASSERT_EQ(qtl_cipher_suite_from_iana(last, &found), 0);
  EXPECT_EQ(found, &qtl_ecdhe_kyber_rsa_with_aes_256_gcm_sha384);
  // found still points at the last hit when this loop starts, so the null check shows that a miss
  // clears the output. The policy lookup tested further down behaves differently and leaves its
  // output alone on a miss.
  for (const uint8_t* missing : {none, between}) {
    EXPECT_EQ(qtl_cipher_suite_from_iana(missing, &found), -1);
    EXPECT_EQ(qtl_errno, QTL_ERR_CIPHER_NOT_SUPPORTED);
    EXPECT_EQ(found, nullptr);
  }
  EXPECT_EQ(qtl_cipher_suite_from_iana(nullptr, &found), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
  EXPECT_EQ(qtl_cipher_suite_from_iana(first, nullptr), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
}

// Every suite the openssl command knows carries the same name there.
TEST_F(QtlPolicyTest, SuiteNamesMatchOpensslCiphers) {
  // The cipher string asks for as wide a listing as the command will give, and error output is
  // dropped. popen starts a shell, so it usually succeeds even where the openssl command is
  // missing; that case shows up as an empty map and is caught after the loop.
  FILE* p = popen("openssl ciphers -V 'ALL:COMPLEMENTOFALL:@SECLEVEL=0' 2>/dev/null", "r");
  ASSERT_NE(p, nullptr);
  std::map<uint16_t, std::string> theirs;
  char line[512];
  while (std::fgets(line, sizeof(line), p) != nullptr) {
    unsigned b0 = 0, b1 = 0;
    char name[128] = {};
    // Keeps a line only if both bytes and the name could be read. For instance "0x13,0x02 -
    // TLS_AES_256_GCM_SHA384" is stored under 0x1302. The width of 127 leaves room for the
    // terminator in name.
    if (std::sscanf(line, " 0x%x,0x%x - %127s", &b0, &b1, name) == 3) theirs[static_cast<uint16_t>(b0 << 8 | b1)] = name;
  }
  pclose(p);
  ASSERT_FALSE(theirs.empty()) << "the openssl command printed no suites";
  int matched = 0;
  for (const qtl_cipher_suite* s : qtl_all_cipher_suites) {
    auto it = theirs.find(Iana(s));
    // A suite missing from the command's listing is passed over, not failed, so names are compared
    // only where both sides know the value.
    if (it == theirs.end()) continue;
    EXPECT_EQ(it->second, s->name) << std::hex << Iana(s);
    ++matched;
  }
  // Which suites the command lists is its build's and the machine's choice
  // (Debian's leaves RC4 and 3DES out, some builds DHE too); the
  // private-range ones are ours alone. The TLS 1.3 and ECDHE AES-GCM suites
  // are in every list.
  EXPECT_GE(matched, 7);
}

// Works out from outside the table which suites should be usable and which record algorithm each
// should have chosen, then compares that with what start-up stored.
TEST_F(QtlPolicyTest, AvailabilityFollowsTheRecordAlgorithms) {
  for (const qtl_cipher_suite* s : qtl_all_cipher_suites) {
    const std::string name = s->name;
    // RC4 suites are expected to be unavailable on every machine, which is why the name alone
    // decides here.
    const bool rc4 = name.find("RC4") != std::string::npos;
    // The hybrid suites are recognised by a first byte of 0xFF, the private range of the registry.
    const bool pq = s->iana_value[0] == 0xFF;
    SCOPED_TRACE(name);
    // The hybrid suites need post-quantum support (Kyber is built in).
    EXPECT_EQ(s->available, !rc4 && (!pq || qtl_pq_is_enabled()));
    // A suite has a record algorithm exactly when it is available. Code holding an available suite
    // can therefore use record_alg without a separate null check.
    EXPECT_EQ(s->record_alg != nullptr, static_cast<bool>(s->available));
    if (!s->available) continue;
    // With two candidates, entry 0 is the composite cipher that encrypts and authenticates in one
    // operation, and entry 1 is the fallback. With a single candidate there is nothing to choose.
    if (s->num_record_algs == 2) {
      const qtl_cipher* composite = s->all_record_algs[0]->cipher;
      // Maps the composite cipher object to OpenSSL's name for it. The last branch takes whatever
      // is left to be AES-256 with SHA-256, so a new composite cipher needs its own branch here,
      // or the test would ask OpenSSL about the wrong one.
      const char* evp = composite == &qtl_aes128_sha      ? "AES-128-CBC-HMAC-SHA1"
                        : composite == &qtl_aes256_sha    ? "AES-256-CBC-HMAC-SHA1"
                        : composite == &qtl_aes128_sha256 ? "AES-128-CBC-HMAC-SHA256"
                                                          : "AES-256-CBC-HMAC-SHA256";
#if defined(__i386__)
      // On 32-bit x86 the composite ciphers are expected to be missing, so there the check below
      // demands the fallback.
      EXPECT_FALSE(Fetchable(evp));
#endif
      // The choice must follow what OpenSSL can supply on this machine: entry 0 if the composite
      // cipher can be fetched, entry 1 if not. The expected value therefore differs from one
      // machine to another.
      EXPECT_EQ(s->record_alg, s->all_record_algs[Fetchable(evp) ? 0 : 1]);
    } else {
      EXPECT_EQ(s->record_alg, s->all_record_algs[0]);
    }
  }
  // The loop above would accept a table whose suites were consistently marked unavailable only for
  // RC4 and hybrids; these three lines name suites that must be usable outright.
  EXPECT_TRUE(qtl_rsa_with_3des_ede_cbc_sha.available);
  EXPECT_TRUE(qtl_ecdhe_ecdsa_with_chacha20_poly1305_sha256.available);
  EXPECT_TRUE(qtl_tls13_chacha20_poly1305_sha256.available);
}

// Follows the SSLv3 variant of each suite through its life: made at start-up, dropped by clean-up,
// and made again by a new start-up.
TEST_F(QtlPolicyTest, Sslv3VariantsAreCopiesWhereTheirAlgorithmRunsAndCleanupFreesThem) {
  for (qtl_cipher_suite* s : qtl_all_cipher_suites) {
    SCOPED_TRACE(s->name);
    // A separate variant is expected only if the suite names an SSLv3 record algorithm and that
    // algorithm's cipher is available here. The null test has to come first, because many uses of
    // a suite never need such an algorithm and the pointer may be empty.
    const bool runs = s->sslv3_record_alg != nullptr && s->sslv3_record_alg->cipher->is_available();
    // Start-up fills this pointer in for every suite, with a copy or with the suite itself. The
    // assertion stops the test before the lines below follow a null pointer.
    ASSERT_NE(s->sslv3_cipher_suite, nullptr);
    if (runs) {
      // The variant is a separate object because it differs from its suite in record_alg, and a
      // suite can hold just one. The name stays the same.
      EXPECT_NE(s->sslv3_cipher_suite, s);
      EXPECT_TRUE(s->sslv3_cipher_suite->available);
      EXPECT_EQ(s->sslv3_cipher_suite->record_alg, s->sslv3_record_alg);
      EXPECT_STREQ(s->sslv3_cipher_suite->name, s->name);
    } else {
      // Without a usable SSLv3 algorithm the suite stands in for its own variant, so a reader of
      // the pointer need not treat this as a special case.
      EXPECT_EQ(s->sslv3_cipher_suite, s);
    }
  }
  // Names one suite for each outcome, so the test can't pass with the loop having taken the same
  // branch for the whole table.
  EXPECT_NE(qtl_rsa_with_aes_128_cbc_sha.sslv3_cipher_suite, &qtl_rsa_with_aes_128_cbc_sha);
  EXPECT_EQ(qtl_rsa_with_rc4_128_md5.sslv3_cipher_suite, &qtl_rsa_with_rc4_128_md5);

  // Clean-up empties the shared table in place. The start-ups further down are therefore more than
  // a check: set-up ran once for the whole suite, and tests that run later in this process need
  // the table prepared again.
  ASSERT_EQ(qtl_cipher_suites_cleanup(), 0);
  for (const qtl_cipher_suite* s : qtl_all_cipher_suites) {
    EXPECT_FALSE(s->available);
    EXPECT_EQ(s->record_alg, nullptr);
    EXPECT_EQ(s->sslv3_cipher_suite, nullptr);
  }
  // A second start-up prepares the same table again (and a repeated one
  // without clean-up replaces its variants instead of leaking them).
  ASSERT_EQ(qtl_cipher_suites_init(), 0);
  ASSERT_EQ(qtl_cipher_suites_init(), 0);
  EXPECT_TRUE(qtl_rsa_with_aes_128_cbc_sha.available);
  EXPECT_NE(qtl_rsa_with_aes_128_cbc_sha.sslv3_cipher_suite, &qtl_rsa_with_aes_128_cbc_sha);
}

// Set-up has already initialised the library, so asking it to leave crypto initialisation alone
// comes too late and is refused with an error instead of being ignored.
TEST_F(QtlPolicyTest, CryptoInitCannotBeDisabledAfterStartUp) {
  EXPECT_EQ(qtl_crypto_disable_init(), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_INITIALIZED);
}

TEST_F(QtlPolicyTest, SuiteRequirementsFollowTheKeyExchange) {
  // Pairs a suite with the two answers expected for it. The first row has no suite at all, which
  // must give false twice.
  struct Case {
    const qtl_cipher_suite* suite;
    bool ecc, pq;
  } cases[] = {
      {nullptr, false, false},
      {&qtl_rsa_with_aes_128_gcm_sha256, false, false},
      {&qtl_dhe_rsa_with_aes_128_gcm_sha256, false, false},
      {&qtl_tls13_aes_128_gcm_sha256, true, false},
      {&qtl_ecdhe_rsa_with_aes_128_gcm_sha256, true, false},
      {&qtl_ecdhe_sike_rsa_with_aes_256_gcm_sha384, true, true},
      {&qtl_null_cipher_suite, false, false},
  };
  // The TLS 1.3 suite is the odd case: it has no key exchange method of its own, as the next test
  // shows, and still requires the ECC extension. The null suite requires nothing. The messages
  // test c.suite before reading its name because of the row without a suite.
  for (const Case& c : cases) {
    EXPECT_EQ(qtl_cipher_suite_requires_ecc_extension(c.suite), c.ecc) << (c.suite ? c.suite->name : "none");
    EXPECT_EQ(qtl_cipher_suite_requires_pq_extension(c.suite), c.pq) << (c.suite ? c.suite->name : "none");
  }
}

TEST_F(QtlPolicyTest, KexIncludesAndEmptySlots) {
  // Inclusion runs one way. The hybrid exchange contains both of its parts and an exchange
  // contains itself, but plain ECDHE doesn't contain the hybrid that is built on it. Null on
  // either side answers false.
  EXPECT_TRUE(qtl_kex_includes(&qtl_hybrid_ecdhe_kem, &qtl_ecdhe));
  EXPECT_TRUE(qtl_kex_includes(&qtl_hybrid_ecdhe_kem, &qtl_kem));
  EXPECT_TRUE(qtl_kex_includes(&qtl_ecdhe, &qtl_ecdhe));
  EXPECT_FALSE(qtl_kex_includes(&qtl_ecdhe, &qtl_hybrid_ecdhe_kem));
  EXPECT_FALSE(qtl_kex_includes(&qtl_rsa, &qtl_dhe));
  EXPECT_FALSE(qtl_kex_includes(nullptr, &qtl_ecdhe));
  EXPECT_FALSE(qtl_kex_includes(&qtl_ecdhe, nullptr));
  bool ephemeral = false;
  // The answer comes back through the second argument, since the return value is taken up by
  // success or failure. RSA key transport is a successful query whose answer is false.
  ASSERT_TRUE(qtl_result_is_ok(qtl_kex_is_ephemeral(&qtl_dhe, &ephemeral)));
  EXPECT_TRUE(ephemeral);
  ASSERT_TRUE(qtl_result_is_ok(qtl_kex_is_ephemeral(&qtl_rsa, &ephemeral)));
  EXPECT_FALSE(ephemeral);
  // RSA key transport has no ServerKeyExchange and KEM alone no master
  // secret: dispatch through their empty slots fails cleanly, as does a
  // suite without a method.
  auto* conn = reinterpret_cast<qtl_connection*>(&ephemeral);
  bool supported = true;
  qtl_blob blob{};
  EXPECT_TRUE(qtl_result_is_error(qtl_kex_server_key_send(&qtl_rsa, conn, &blob)));
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
  EXPECT_TRUE(qtl_result_is_error(qtl_kex_server_key_recv_parse_data(&qtl_rsa, conn, nullptr)));
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
  EXPECT_TRUE(qtl_result_is_error(qtl_kex_tls_prf(&qtl_kem, conn, &blob)));
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
  // Here the slot isn't empty; the suite has no key exchange method at all, and the dispatcher
  // reports the same error for that.
  EXPECT_TRUE(qtl_result_is_error(qtl_kex_supported(&qtl_tls13_aes_128_gcm_sha256, conn, &supported)));
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
}

TEST_F(QtlPolicyTest, KemRecordsAndHybridGroups) {
  // Kyber carries operations; BIKE and SIKE only their sizes.
  for (uint32_t i = 0; i < qtl_all_kems_len; ++i) {
    // Compares the first five characters, so any KEM whose name begins with "kyber" must have
    // operations and any other must not. Adding operations to another family means changing this
    // condition.
    EXPECT_EQ(qtl_kem_is_implemented(qtl_all_kems[i]), strncmp(qtl_all_kems[i]->name, "kyber", 5) == 0)
        << qtl_all_kems[i]->name;
  }
  EXPECT_EQ(qtl_kyber_512_r3.kem_extension_id, 28);
  EXPECT_EQ(qtl_kyber_512_r3.ciphertext_length, 768);
  // Writes the size out by parts: 2 + 32 for the curve share and 2 + 800 for the KEM public key,
  // 836 in all. The line below does the same for a server share, with the ciphertext in place of
  // the public key: 2 + 65 + 2 + 346 is 415.
  EXPECT_EQ(qtl_x25519_kyber_512_r3.client_share_size, 2 + 32 + 2 + 800);
  EXPECT_EQ(qtl_secp256r1_sike_p434_r3.server_share_size, 2 + 65 + 2 + 346);
  std::set<uint16_t> ids;
  for (uint32_t i = 0; i < qtl_all_kem_groups_len; ++i) {
    const qtl_kem_group* g = qtl_all_kem_groups[i];
    // insert reports false in second if the value was already there, so two groups with the same
    // identifier fail at the later one.
    EXPECT_TRUE(ids.insert(g->iana_id).second) << g->name;
    // A client sends its public key and a server answers with a ciphertext. The two sizes differ
    // in that term alone and share the curve part.
    EXPECT_EQ(g->client_share_size, 2 + g->curve->share_size + 2 + g->kem->public_key_length) << g->name;
    EXPECT_EQ(g->server_share_size, 2 + g->curve->share_size + 2 + g->kem->ciphertext_length) << g->name;
  }
  // The same group is present in one list and absent from the other, so the answer must come from
  // the list that was passed. An empty list and a null pointer both answer false, not an error.
  EXPECT_TRUE(qtl_kem_preferences_includes_tls13_kem_group(&qtl_kem_preferences_pq_tls_1_0_2021_05, 0x2F39));
  EXPECT_FALSE(qtl_kem_preferences_includes_tls13_kem_group(&qtl_kem_preferences_pq_tls_1_0_2020_12, 0x2F39));
  EXPECT_FALSE(qtl_kem_preferences_includes_tls13_kem_group(&qtl_kem_preferences_null, 0x2F39));
  EXPECT_FALSE(qtl_kem_preferences_includes_tls13_kem_group(nullptr, 0x2F39));
}

// Shortens the tables below by pasting the argument onto a common prefix: C(20170210) becomes
// &cipher_preferences_20170210. The cipher lists lack the qtl_ prefix that the other four kinds
// have. A misspelt argument forms an undeclared name and fails to compile.
#define C(x) &cipher_preferences_##x
#define K(x) &qtl_kem_preferences_##x
#define S(x) &qtl_signature_preferences_##x
#define CS(x) &qtl_certificate_signature_preferences_##x
#define E(x) &qtl_ecc_preferences_##x

// Holds what one row of security_policy_selection should contain, together with the contents of
// the policy it points to. Lists are given by address, so a row is checked for using the right
// list object and not just an equal one.
struct NamedRow {
  // Position in security_policy_selection. Inserting a row there shifts the ones after it, and
  // their numbers here have to follow.
  int index;
  const char* name;
  uint8_t minimum_version;
  const qtl_cipher_preferences* ciphers;
  // The number of suites is stated separately from the list's address, since the address stays the
  // same when a suite is added to the list or dropped from it.
  int cipher_count;
  const qtl_kem_preferences* kems;
  const qtl_signature_preferences* sigs;
  // Null for a policy without a separate list for certificate signatures; among these rows, just
  // default_tls13 has one.
  const qtl_signature_preferences* cert_sigs;
  const qtl_ecc_preferences* curves;
  // One letter for each flag expected on the row: E for ecc_extension_required, P for
  // pq_kem_extension_required and T for supports_tls13. Letters are searched for, so their order
  // doesn't matter, and "-" simply contains none of them.
  const char* flags;
};

// Covers rows 0 to 2 and 30 to 90. Rows 3 to 29 aren't spelled out here but checked by
// PlatformRowsStayWithinTheirBounds. Two rows may name the same lists and still be different
// policies, as the three ZYL-CRT-SDK rows for TLS 1.0 to 1.2 do.
const NamedRow kRows[] = {
    {0, "default", QTL_TLS10, C(20170210), 9, K(null), S(20140601), nullptr, E(20140601), "E"},
    {1, "default_tls13", QTL_TLS10, C(20210831), 18, K(null), S(20200207), CS(20201110), E(20200310), "ET"},
    {2, "default_fips", QTL_TLS10, C(20170405), 11, K(null), S(20140601), nullptr, E(20140601), "E"},
    {30, "ZYL-CRT-SDK-SSLv3.0", QTL_SSLV3,
     C(zyl_crt_sdk_ssl_v3), 25, K(null), S(20200207), nullptr, E(20200310), "ET"},
    {31, "ZYL-CRT-SDK-TLSv1.0", QTL_TLS10,
     C(zyl_crt_sdk_default), 23, K(null), S(20200207), nullptr, E(20200310), "ET"},
    {32, "ZYL-CRT-SDK-TLSv1.1", QTL_TLS11,
     C(zyl_crt_sdk_default), 23, K(null), S(20200207), nullptr, E(20200310), "ET"},
    {33, "ZYL-CRT-SDK-TLSv1.2", QTL_TLS12,
     C(zyl_crt_sdk_default), 23, K(null), S(20200207), nullptr, E(20200310), "ET"},
    {34, "ZYL-CRT-SDK-TLSv1.3", QTL_TLS13,
     C(zyl_crt_sdk_tls_13), 3, K(null), S(20200207), nullptr, E(20200310), "ET"},
    {35, "KEYVO-TLS-1-0-2018-10", QTL_TLS10,
     C(keyvo_tls_1_0_2018_10), 10, K(null), S(20140601), nullptr, E(20140601), "E"},
    {36, "KEYVO-TLS-1-0-2021-08", QTL_TLS10,
     C(keyvo_tls_1_0_2021_08), 13, K(null), S(20200207), nullptr, E(20200310), "ET"},
    {37, "KEYVO-FIPS-TLS-1-2-2018-10", QTL_TLS12,
     C(keyvo_fips_tls_1_2_2018_10), 6, K(null), S(20140601), nullptr, E(20140601), "E"},
    {38, "KEYVO-FIPS-TLS-1-2-2021-08", QTL_TLS12,
     C(keyvo_fips_tls_1_2_2021_08), 8, K(null), S(20200207), nullptr, E(20140601), "ET"},
    {39, "KEYVO-PQ-TLS-1-0-2019-06", QTL_TLS10,
     C(keyvo_pq_tls_1_0_2019_06), 12, K(keyvo_pq_tls_1_0_2019_06), S(20140601), nullptr, E(20140601), "EP"},
    {40, "KEYVO-PQ-TLS-1-0-2020-02", QTL_TLS10,
     C(keyvo_pq_tls_1_0_2020_02), 12, K(keyvo_pq_tls_1_0_2020_02), S(20140601), nullptr, E(20140601), "EP"},
    {41, "KEYVO-PQ-TLS-1-0-2020-07", QTL_TLS10,
     C(keyvo_pq_tls_1_0_2020_07), 13, K(keyvo_pq_tls_1_0_2020_07), S(20140601), nullptr, E(20140601), "EP"},
    {42, "PQ-SIKE-TEST-TLS-1-0-2019-11", QTL_TLS10,
     C(pq_sike_test_tls_1_0_2019_11), 11, K(pq_sike_test_tls_1_0_2019_11), S(20140601), nullptr, E(20140601), "EP"},
    {43, "PQ-SIKE-TEST-TLS-1-0-2020-02", QTL_TLS10,
     C(pq_sike_test_tls_1_0_2020_02), 11, K(pq_sike_test_tls_1_0_2020_02), S(20140601), nullptr, E(20140601), "EP"},
    {44, "PQ-TLS-1-0-2020-12", QTL_TLS10,
     C(pq_tls_1_0_2020_12), 16, K(pq_tls_1_0_2020_12), S(20200207), nullptr, E(20200310), "EPT"},
    {45, "PQ-TLS-1-1-2021-05-17", QTL_TLS11,
     C(pq_tls_1_1_2021_05_17), 21, K(pq_tls_1_0_2021_05), S(20140601), nullptr, E(20200310), "EP"},
    {46, "PQ-TLS-1-0-2021-05-18", QTL_TLS10,
     C(pq_tls_1_0_2021_05_18), 28, K(pq_tls_1_0_2021_05), S(20140601), nullptr, E(20200310), "EP"},
    {47, "PQ-TLS-1-0-2021-05-19", QTL_TLS10,
     C(pq_tls_1_0_2021_05_19), 21, K(pq_tls_1_0_2021_05), S(20140601), nullptr, E(20200310), "EP"},
    {48, "PQ-TLS-1-0-2021-05-20", QTL_TLS10,
     C(keyvo_pq_tls_1_0_2020_07), 13, K(pq_tls_1_0_2021_05), S(20140601), nullptr, E(20200310), "EP"},
    {49, "PQ-TLS-1-1-2021-05-21", QTL_TLS11,
     C(pq_tls_1_1_2021_05_21), 24, K(pq_tls_1_0_2021_05), S(20200207), nullptr, E(20200310), "EPT"},
    {50, "PQ-TLS-1-0-2021-05-22", QTL_TLS10,
     C(pq_tls_1_0_2021_05_22), 31, K(pq_tls_1_0_2021_05), S(20200207), nullptr, E(20200310), "EPT"},
    {51, "PQ-TLS-1-0-2021-05-23", QTL_TLS10,
     C(pq_tls_1_0_2021_05_23), 24, K(pq_tls_1_0_2021_05), S(20200207), nullptr, E(20200310), "EPT"},
    {52, "PQ-TLS-1-0-2021-05-24", QTL_TLS10,
     C(pq_tls_1_0_2021_05_24), 16, K(pq_tls_1_0_2021_05), S(20200207), nullptr, E(20200310), "EPT"},
    {53, "PQ-TLS-1-0-2021-05-25", QTL_TLS10,
     C(pq_tls_1_0_2021_05_25), 28, K(pq_tls_1_0_2021_05), S(20140601), nullptr, E(20200310), "EP"},
    {54, "PQ-TLS-1-0-2021-05-26", QTL_TLS10,
     C(pq_tls_1_0_2021_05_26), 31, K(pq_tls_1_0_2021_05), S(20200207), nullptr, E(20200310), "EPT"},
    {55, "20140601", QTL_SSLV3, C(20140601), 8, K(null), S(20140601), nullptr, E(20140601), "-"},
    {56, "20141001", QTL_TLS10, C(20141001), 8, K(null), S(20140601), nullptr, E(20140601), "-"},
    {57, "20150202", QTL_TLS10, C(20150202), 6, K(null), S(20140601), nullptr, E(20140601), "-"},
    {58, "20150214", QTL_TLS10, C(20150214), 8, K(null), S(20140601), nullptr, E(20140601), "-"},
    {59, "20150306", QTL_TLS10, C(20150306), 10, K(null), S(20140601), nullptr, E(20140601), "E"},
    {60, "20160411", QTL_TLS10, C(20160411), 13, K(null), S(20140601), nullptr, E(20140601), "E"},
    {61, "20160804", QTL_TLS10, C(20160804), 13, K(null), S(20140601), nullptr, E(20140601), "E"},
    {62, "20160824", QTL_TLS10, C(20160824), 8, K(null), S(20140601), nullptr, E(20140601), "E"},
    {63, "20170210", QTL_TLS10, C(20170210), 9, K(null), S(20140601), nullptr, E(20140601), "E"},
    {64, "20170328", QTL_TLS10, C(20170328), 19, K(null), S(20140601), nullptr, E(20140601), "E"},
    {65, "20170328_gcm", QTL_TLS10, C(20170328_gcm), 19, K(null), S(20140601), nullptr, E(20140601), "E"},
    {66, "20190214", QTL_TLS10, C(20190214), 25, K(null), S(20140601), nullptr, E(20140601), "E"},
    {67, "20190214_gcm", QTL_TLS10, C(20190214_gcm), 25, K(null), S(20140601), nullptr, E(20140601), "E"},
    {68, "20210825", QTL_TLS10, C(20210825), 28, K(null), S(20200207), nullptr, E(20200310), "ET"},
    {69, "20210825_gcm", QTL_TLS10, C(20210825_gcm), 28, K(null), S(20200207), nullptr, E(20200310), "ET"},
    {70, "20170405", QTL_TLS10, C(20170405), 11, K(null), S(20140601), nullptr, E(20140601), "E"},
    {71, "20170405_gcm", QTL_TLS10, C(20170405_gcm), 11, K(null), S(20140601), nullptr, E(20140601), "E"},
    {72, "20170718", QTL_TLS10, C(20170718), 12, K(null), S(20140601), nullptr, E(20140601), "E"},
    {73, "20170718_gcm", QTL_TLS10, C(20170718_gcm), 12, K(null), S(20140601), nullptr, E(20140601), "E"},
    {74, "20190120", QTL_TLS10, C(20190120), 14, K(null), S(20140601), nullptr, E(20140601), "E"},
    {75, "20190121", QTL_TLS10, C(20190121), 14, K(null), S(20140601), nullptr, E(20140601), "E"},
    {76, "20190122", QTL_TLS10, C(20190122), 14, K(null), S(20140601), nullptr, E(20140601), "E"},
    {77, "20190801", QTL_TLS10, C(20190801), 12, K(null), S(20200207), nullptr, E(20200310), "ET"},
    {78, "20190802", QTL_TLS10, C(20190801), 12, K(null), S(20200207), nullptr, E(20140601), "ET"},
    {79, "20200207", QTL_SSLV3, C(test_all_tls13), 3, K(null), S(20201021), nullptr, E(test_all), "ET"},
    {80, "20201021", QTL_TLS10, C(20190122), 14, K(null), S(20201021), nullptr, E(20201021), "E"},
    {81, "20210816", QTL_TLS12, C(20210816), 4, K(null), S(20210816), nullptr, E(20210816), "E"},
    {82, "20210816_GCM", QTL_TLS12, C(20210816_gcm), 4, K(null), S(20210816), nullptr, E(20210816), "E"},
    {83, "test_all", QTL_SSLV3,
     C(test_all), 39, K(keyvo_pq_tls_1_0_2020_07), S(20201021), nullptr, E(test_all), "EPT"},
    {84, "test_all_fips", QTL_TLS10, C(test_all_fips), 19, K(null), S(20201021), nullptr, E(20201021), "E"},
    {85, "test_all_ecdsa", QTL_TLS10, C(test_all_ecdsa), 7, K(null), S(20201021), nullptr, E(test_all), "E"},
    {86, "test_all_rsa_kex", QTL_TLS10, C(test_all_rsa_kex), 10, K(null), S(20140601), nullptr, E(20140601), "-"},
    {87, "test_ecdsa_priority", QTL_SSLV3,
     C(test_ecdsa_priority), 33, K(null), S(20201021), nullptr, E(test_all), "E"},
    {88, "test_all_tls12", QTL_SSLV3,
     C(test_all_tls12), 36, K(keyvo_pq_tls_1_0_2020_07), S(20201021), nullptr, E(20201021), "EP"},
    {89, "test_all_tls13", QTL_SSLV3, C(test_all_tls13), 3, K(null), S(20201021), nullptr, E(test_all), "ET"},
    {90, "null", QTL_TLS10, C(null), 1, K(null), S(null), nullptr, E(null), "-"},

};

TEST_F(QtlPolicyTest, NamedRowsMatchTheirTable) {
  int rows = 0;
  while (security_policy_selection[rows].version != nullptr) ++rows;
  // The table ends at the first row without a version name, and the count leaves that end row out.
  // If the constant and the table drift apart, this fails.
  EXPECT_EQ(rows, QTL_SECURITY_POLICY_ROWS);
  for (const NamedRow& r : kRows) {
    SCOPED_TRACE(r.name);
    // Ties the index to the name before the flags are read from that row. If a row has moved, the
    // message names both versions and the test stops, rather than reporting a long series of
    // mismatches.
    ASSERT_STREQ(security_policy_selection[r.index].version, r.name);
    // Fetches the policy by name and not through the index, so the lookup is checked against the
    // table at the same time.
    const qtl_security_policy* p = Policy(r.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->minimum_protocol_version, r.minimum_version);
    EXPECT_EQ(p->cipher_preferences, r.ciphers);
    EXPECT_EQ(p->cipher_preferences->count, r.cipher_count);
    EXPECT_EQ(p->kem_preferences, r.kems);
    EXPECT_EQ(p->signature_preferences, r.sigs);
    EXPECT_EQ(p->certificate_signature_preferences, r.cert_sigs);
    EXPECT_EQ(p->ecc_preferences, r.curves);
    // The three flags belong to the row of the table and not to the policy, so they are read
    // through the index. They aren't written by hand: the start-up check sets them, as
    // StartUpCheckRefusesBrokenRows shows with rows that begin at zero.
    const qtl_security_policy_selection& row = security_policy_selection[r.index];
    const std::string flags = r.flags;
    // Each flag is compared with the presence of its letter, so a flag that is set without being
    // listed fails just like one that is missing.
    EXPECT_EQ(row.ecc_extension_required, flags.find('E') != std::string::npos);
    EXPECT_EQ(row.pq_kem_extension_required, flags.find('P') != std::string::npos);
    EXPECT_EQ(row.supports_tls13, flags.find('T') != std::string::npos);
  }
  // Shared policies, and lists shared by distinct policies.
  EXPECT_EQ(Policy("default"), Policy("20170210"));
  EXPECT_EQ(Policy("default_fips"), Policy("20170405"));
  EXPECT_EQ(Policy("20200207"), Policy("test_all_tls13"));
  // These policies use the same lists and differ in their minimum version, so they have to be
  // separate objects. The last pair shares a cipher list but has different KEM and curve lists.
  EXPECT_NE(Policy("ZYL-CRT-SDK-TLSv1.0"), Policy("ZYL-CRT-SDK-TLSv1.1"));
  EXPECT_NE(Policy("ZYL-CRT-SDK-TLSv1.1"), Policy("ZYL-CRT-SDK-TLSv1.2"));
  EXPECT_NE(Policy("PQ-TLS-1-0-2021-05-20"), Policy("KEYVO-PQ-TLS-1-0-2020-07"));
}

// Checks the rows that kRows leaves out by their totals and by limits on what they may contain,
// without naming each one. A failure in a total tells that some row changed, not which one; the
// checks inside the loop name the row.
TEST_F(QtlPolicyTest, PlatformRowsStayWithinTheirBounds) {
  std::map<int, int> versions;
  std::set<const qtl_security_policy*> policies;
  int lb = 0, cdn = 0;
  for (int i = 3; i <= 29; ++i) {
    const qtl_security_policy_selection& row = security_policy_selection[i];
    SCOPED_TRACE(row.version);
    const std::string name = row.version;
    // A comparison gives 0 or 1, so adding it counts the rows with that prefix.
    lb += name.compare(0, 3, "LB-") == 0;
    cdn += name.compare(0, 4, "CDN-") == 0;
    const qtl_security_policy* p = row.security_policy;
    // The set keeps one entry for each distinct policy, while versions counts rows. A policy used
    // by two rows therefore counts once here and twice there.
    policies.insert(p);
    ++versions[p->minimum_protocol_version];
    EXPECT_EQ(p->kem_preferences, &qtl_kem_preferences_null);
    // Either of two signature lists is allowed, and the same goes for the curve lists below. The
    // two choices aren't tied to each other here, so each of the four combinations passes.
    EXPECT_TRUE(p->signature_preferences == &qtl_signature_preferences_20140601 ||
                p->signature_preferences == &qtl_signature_preferences_20200207);
    EXPECT_TRUE(p->ecc_preferences == &qtl_ecc_preferences_20140601 ||
                p->ecc_preferences == &qtl_ecc_preferences_20200310);
    EXPECT_EQ(p->certificate_signature_preferences, nullptr);
    // None of these rows may share a policy object with a row of kRows. The lookups repeat for
    // each platform row, which costs a little time but keeps the row's name in the failure
    // message.
    for (const NamedRow& r : kRows) EXPECT_NE(Policy(r.name), p) << r.name;
  }
  // 10 and 17 make 27, the number of rows from 3 to 29, so each of these rows carries one of the
  // two prefixes.
  EXPECT_EQ(lb, 10);
  EXPECT_EQ(cdn, 17);
  // 27 rows and 26 policies mean that exactly one policy is used by two rows.
  EXPECT_EQ(policies.size(), 26u);
  // 3 + 9 + 5 + 10 is again 27, which leaves no row here with another minimum version, TLS 1.3
  // included. Moving a row to a different minimum changes two of these numbers.
  EXPECT_EQ(versions[QTL_SSLV3], 3);
  EXPECT_EQ(versions[QTL_TLS10], 9);
  EXPECT_EQ(versions[QTL_TLS11], 5);
  EXPECT_EQ(versions[QTL_TLS12], 10);
}

// Pairs a cipher list with its expected text in the form SuiteNames produces: names joined by
// commas, without spaces, in list order.
struct ListCase {
  const qtl_cipher_preferences* list;
  const char* names;
};

// Order is part of what is expected: 20210816 and 20210816_gcm hold the same four suites and
// differ just in which pair comes first. Repeats count too: test_all_rsa_kex has AES128-SHA in
// first and fifth place. The string pieces of one entry are joined by the compiler, so each piece
// except the last has to end with its own comma; without it two names would run together.
const ListCase kLists[] = {
    {&cipher_preferences_20140601,
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES128-SHA,DHE-RSA-DES-CBC3-SHA,AES128-SHA256,AES128-SHA,DES-CBC3-SHA,"
     "RC4-SHA,RC4-MD5"},
    {&cipher_preferences_20141001,
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES128-SHA,DHE-RSA-DES-CBC3-SHA,AES128-SHA256,AES128-SHA,DES-CBC3-SHA,"
     "RC4-SHA,RC4-MD5"},
    {&cipher_preferences_20150202,
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES128-SHA,DHE-RSA-DES-CBC3-SHA,AES128-SHA256,AES128-SHA,DES-CBC3-SHA"},
    {&cipher_preferences_20150214,
     "DHE-RSA-AES128-GCM-SHA256,DHE-RSA-AES128-SHA256,DHE-RSA-AES128-SHA,DHE-RSA-DES-CBC3-SHA,"
     "AES128-GCM-SHA256,AES128-SHA256,AES128-SHA,DES-CBC3-SHA"},
    {&cipher_preferences_20150306,
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-SHA,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-RSA-DES-CBC3-SHA,ECDHE-RSA-AES256-SHA,AES128-GCM-SHA256,AES128-SHA256,"
     "AES128-SHA,DES-CBC3-SHA"},
    {&cipher_preferences_20160411,
     "ECDHE-RSA-AES128-SHA,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES256-SHA384,AES128-SHA,AES128-GCM-SHA256,"
     "AES256-GCM-SHA384,AES128-SHA256,AES256-SHA,AES256-SHA256,DES-CBC3-SHA"},
    {&cipher_preferences_20160804,
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-SHA,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES256-SHA384,AES128-GCM-SHA256,"
     "AES256-GCM-SHA384,AES128-SHA,AES128-SHA256,AES256-SHA,AES256-SHA256,DES-CBC3-SHA"},
    {&cipher_preferences_20160824,
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-SHA,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA,AES128-GCM-SHA256,AES128-SHA256,AES128-SHA"},
    {&cipher_preferences_20170210,
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-CHACHA20-POLY1305,"
     "ECDHE-RSA-AES128-SHA,ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA,AES128-GCM-SHA256,AES128-SHA256,"
     "AES128-SHA"},
    {&cipher_preferences_20170328,
     "ECDHE-RSA-AES128-SHA,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES256-SHA384,AES128-SHA,AES128-GCM-SHA256,"
     "AES256-GCM-SHA384,AES128-SHA256,AES256-SHA,AES256-SHA256,DES-CBC3-SHA,DHE-RSA-AES128-SHA,"
     "DHE-RSA-AES128-GCM-SHA256,DHE-RSA-AES256-GCM-SHA384,DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,"
     "DHE-RSA-AES256-SHA256"},
    {&cipher_preferences_20170328_gcm,
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-SHA,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES256-SHA384,AES128-GCM-SHA256,"
     "AES256-GCM-SHA384,AES128-SHA,AES128-SHA256,AES256-SHA,AES256-SHA256,DES-CBC3-SHA,"
     "DHE-RSA-AES128-GCM-SHA256,DHE-RSA-AES256-GCM-SHA384,DHE-RSA-AES128-SHA,DHE-RSA-AES128-SHA256,"
     "DHE-RSA-AES256-SHA,DHE-RSA-AES256-SHA256"},
    {&cipher_preferences_20170405,
     "ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA384,ECDHE-RSA-AES128-GCM-SHA256,"
     "ECDHE-RSA-AES256-GCM-SHA384,AES128-SHA,AES128-GCM-SHA256,AES256-GCM-SHA384,AES128-SHA256,AES256-SHA,"
     "AES256-SHA256,DES-CBC3-SHA"},
    {&cipher_preferences_20170405_gcm,
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-SHA256,"
     "ECDHE-RSA-AES256-SHA384,AES128-GCM-SHA256,AES256-GCM-SHA384,AES128-SHA,AES128-SHA256,AES256-SHA,"
     "AES256-SHA256,DES-CBC3-SHA"},
    {&cipher_preferences_20170718,
     "ECDHE-RSA-AES128-SHA,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES256-SHA384,AES128-SHA,AES128-GCM-SHA256,"
     "AES256-GCM-SHA384,AES128-SHA256,AES256-SHA,AES256-SHA256"},
    {&cipher_preferences_20170718_gcm,
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-SHA,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES256-SHA384,AES128-GCM-SHA256,"
     "AES256-GCM-SHA384,AES128-SHA,AES128-SHA256,AES256-SHA,AES256-SHA256"},
    {&cipher_preferences_20190120,
     "ECDHE-RSA-AES128-SHA,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-CHACHA20-POLY1305,ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES256-SHA384,"
     "AES128-SHA,AES128-GCM-SHA256,AES256-GCM-SHA384,AES128-SHA256,AES256-SHA,AES256-SHA256,DES-CBC3-SHA"},
    {&cipher_preferences_20190121,
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-CHACHA20-POLY1305,"
     "ECDHE-RSA-AES128-SHA,ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES256-SHA384,"
     "AES128-GCM-SHA256,AES256-GCM-SHA384,AES128-SHA,AES128-SHA256,AES256-SHA,AES256-SHA256,DES-CBC3-SHA"},
    {&cipher_preferences_20190122,
     "ECDHE-RSA-CHACHA20-POLY1305,ECDHE-RSA-AES128-SHA,ECDHE-RSA-AES128-GCM-SHA256,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES256-SHA384,"
     "AES128-SHA,AES128-GCM-SHA256,AES256-GCM-SHA384,AES128-SHA256,AES256-SHA,AES256-SHA256,DES-CBC3-SHA"},
    {&cipher_preferences_20190214,
     "ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES128-GCM-SHA256,"
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,ECDHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-ECDSA-AES128-SHA256,ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-AES256-SHA,"
     "ECDHE-ECDSA-AES256-SHA384,ECDHE-RSA-AES256-SHA384,AES128-SHA,AES128-GCM-SHA256,AES256-GCM-SHA384,"
     "AES128-SHA256,AES256-SHA,AES256-SHA256,DES-CBC3-SHA,DHE-RSA-AES128-SHA,DHE-RSA-AES128-GCM-SHA256,"
     "DHE-RSA-AES256-GCM-SHA384,DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES256-SHA256"},
    {&cipher_preferences_20190214_gcm,
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES128-SHA256,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-AES256-SHA,ECDHE-ECDSA-AES256-SHA384,"
     "ECDHE-RSA-AES256-SHA384,AES128-GCM-SHA256,AES256-GCM-SHA384,AES128-SHA,AES128-SHA256,AES256-SHA,"
     "AES256-SHA256,DES-CBC3-SHA,DHE-RSA-AES128-GCM-SHA256,DHE-RSA-AES256-GCM-SHA384,DHE-RSA-AES128-SHA,"
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES256-SHA256"},
    {&cipher_preferences_20190801,
     "TLS_AES_256_GCM_SHA384,TLS_AES_128_GCM_SHA256,TLS_CHACHA20_POLY1305_SHA256,"
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-CHACHA20-POLY1305,"
     "ECDHE-RSA-AES128-SHA,ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA,AES128-GCM-SHA256,AES128-SHA256,"
     "AES128-SHA"},
    {&cipher_preferences_20210816,
     "ECDHE-ECDSA-AES256-SHA384,ECDHE-RSA-AES256-SHA384,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384"},
    {&cipher_preferences_20210816_gcm,
     "ECDHE-ECDSA-AES256-GCM-SHA384,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-AES256-SHA384,"
     "ECDHE-RSA-AES256-SHA384"},
    {&cipher_preferences_20210825,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256,ECDHE-ECDSA-AES128-SHA,"
     "ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-RSA-AES128-GCM-SHA256,"
     "ECDHE-ECDSA-AES256-GCM-SHA384,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-AES128-SHA256,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-AES256-SHA,ECDHE-ECDSA-AES256-SHA384,"
     "ECDHE-RSA-AES256-SHA384,AES128-SHA,AES128-GCM-SHA256,AES256-GCM-SHA384,AES128-SHA256,AES256-SHA,"
     "AES256-SHA256,DES-CBC3-SHA,DHE-RSA-AES128-SHA,DHE-RSA-AES128-GCM-SHA256,DHE-RSA-AES256-GCM-SHA384,"
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES256-SHA256"},
    {&cipher_preferences_20210825_gcm,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256,"
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES128-SHA256,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-AES256-SHA,ECDHE-ECDSA-AES256-SHA384,"
     "ECDHE-RSA-AES256-SHA384,AES128-GCM-SHA256,AES256-GCM-SHA384,AES128-SHA,AES128-SHA256,AES256-SHA,"
     "AES256-SHA256,DES-CBC3-SHA,DHE-RSA-AES128-GCM-SHA256,DHE-RSA-AES256-GCM-SHA384,DHE-RSA-AES128-SHA,"
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES256-SHA256"},
    {&cipher_preferences_20210831,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256,"
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-CHACHA20-POLY1305,ECDHE-RSA-CHACHA20-POLY1305,"
     "ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES128-SHA256,ECDHE-RSA-AES128-SHA256,"
     "ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-AES256-SHA,AES128-GCM-SHA256,AES128-SHA256,AES128-SHA"},
    {&cipher_preferences_keyvo_fips_tls_1_2_2018_10,
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-SHA384,"
     "ECDHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA256,DHE-RSA-AES128-SHA256"},
    {&cipher_preferences_keyvo_fips_tls_1_2_2021_08,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,ECDHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-SHA384,ECDHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA256,"
     "DHE-RSA-AES128-SHA256"},
    {&cipher_preferences_keyvo_pq_tls_1_0_2019_06,
     "ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-SHA384,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES128-SHA256,"
     "ECDHE-RSA-DES-CBC3-SHA,DHE-RSA-AES256-SHA256,DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,"
     "DHE-RSA-AES128-SHA"},
    {&cipher_preferences_keyvo_pq_tls_1_0_2020_02,
     "ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-SHA384,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES128-SHA256,"
     "ECDHE-RSA-DES-CBC3-SHA,DHE-RSA-AES256-SHA256,DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,"
     "DHE-RSA-AES128-SHA"},
    {&cipher_preferences_keyvo_pq_tls_1_0_2020_07,
     "ECDHE-KYBER-RSA-AES256-GCM-SHA384,ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-SHA384,"
     "ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES128-SHA256,ECDHE-RSA-DES-CBC3-SHA,DHE-RSA-AES256-SHA256,"
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES128-SHA"},
    {&cipher_preferences_keyvo_tls_1_0_2018_10,
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-SHA384,"
     "ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES128-SHA256,ECDHE-RSA-DES-CBC3-SHA,DHE-RSA-AES256-SHA256,"
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES128-SHA"},
    {&cipher_preferences_keyvo_tls_1_0_2021_08,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-SHA384,"
     "ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES128-SHA256,ECDHE-RSA-DES-CBC3-SHA,DHE-RSA-AES256-SHA256,"
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES128-SHA"},
    {&cipher_preferences_null,
     "TLS_NULL_WITH_NULL_NULL"},
    {&cipher_preferences_pq_sike_test_tls_1_0_2019_11,
     "ECDHE-SIKE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-GCM-SHA256,"
     "ECDHE-RSA-AES256-SHA384,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES128-SHA256,ECDHE-RSA-DES-CBC3-SHA,"
     "DHE-RSA-AES256-SHA256,DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES128-SHA"},
    {&cipher_preferences_pq_sike_test_tls_1_0_2020_02,
     "ECDHE-SIKE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-GCM-SHA256,"
     "ECDHE-RSA-AES256-SHA384,ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES128-SHA256,ECDHE-RSA-DES-CBC3-SHA,"
     "DHE-RSA-AES256-SHA256,DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES128-SHA"},
    {&cipher_preferences_pq_tls_1_0_2020_12,
     "TLS_AES_256_GCM_SHA384,TLS_AES_128_GCM_SHA256,TLS_CHACHA20_POLY1305_SHA256,"
     "ECDHE-KYBER-RSA-AES256-GCM-SHA384,ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-SHA384,"
     "ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES128-SHA256,ECDHE-RSA-DES-CBC3-SHA,DHE-RSA-AES256-SHA256,"
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES128-SHA"},
    {&cipher_preferences_pq_tls_1_0_2021_05_18,
     "ECDHE-KYBER-RSA-AES256-GCM-SHA384,ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,"
     "ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES128-GCM-SHA256,"
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,ECDHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-ECDSA-AES128-SHA256,ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-AES256-SHA,"
     "ECDHE-ECDSA-AES256-SHA384,ECDHE-RSA-AES256-SHA384,AES128-SHA,AES128-GCM-SHA256,AES256-GCM-SHA384,"
     "AES128-SHA256,AES256-SHA,AES256-SHA256,DES-CBC3-SHA,DHE-RSA-AES128-SHA,DHE-RSA-AES128-GCM-SHA256,"
     "DHE-RSA-AES256-GCM-SHA384,DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES256-SHA256"},
    {&cipher_preferences_pq_tls_1_0_2021_05_19,
     "ECDHE-KYBER-RSA-AES256-GCM-SHA384,ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,"
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES128-SHA256,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-AES256-SHA384,ECDHE-RSA-AES256-SHA384,ECDHE-RSA-AES256-SHA,"
     "ECDHE-ECDSA-AES256-SHA,AES128-GCM-SHA256,AES128-SHA256,AES128-SHA,AES256-GCM-SHA384,AES256-SHA256,"
     "AES256-SHA"},
    {&cipher_preferences_pq_tls_1_0_2021_05_22,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256,"
     "ECDHE-KYBER-RSA-AES256-GCM-SHA384,ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,"
     "ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES128-GCM-SHA256,"
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,ECDHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-ECDSA-AES128-SHA256,ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-AES256-SHA,"
     "ECDHE-ECDSA-AES256-SHA384,ECDHE-RSA-AES256-SHA384,AES128-SHA,AES128-GCM-SHA256,AES256-GCM-SHA384,"
     "AES128-SHA256,AES256-SHA,AES256-SHA256,DES-CBC3-SHA,DHE-RSA-AES128-SHA,DHE-RSA-AES128-GCM-SHA256,"
     "DHE-RSA-AES256-GCM-SHA384,DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES256-SHA256"},
    {&cipher_preferences_pq_tls_1_0_2021_05_23,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256,"
     "ECDHE-KYBER-RSA-AES256-GCM-SHA384,ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,"
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES128-SHA256,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-AES256-SHA384,ECDHE-RSA-AES256-SHA384,ECDHE-RSA-AES256-SHA,"
     "ECDHE-ECDSA-AES256-SHA,AES128-GCM-SHA256,AES128-SHA256,AES128-SHA,AES256-GCM-SHA384,AES256-SHA256,"
     "AES256-SHA"},
    {&cipher_preferences_pq_tls_1_0_2021_05_24,
     "TLS_AES_256_GCM_SHA384,TLS_AES_128_GCM_SHA256,TLS_CHACHA20_POLY1305_SHA256,"
     "ECDHE-KYBER-RSA-AES256-GCM-SHA384,ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-SHA384,"
     "ECDHE-RSA-AES256-SHA,ECDHE-RSA-AES128-SHA256,ECDHE-RSA-DES-CBC3-SHA,DHE-RSA-AES256-SHA256,"
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES128-SHA"},
    {&cipher_preferences_pq_tls_1_0_2021_05_25,
     "ECDHE-KYBER-RSA-AES256-GCM-SHA384,ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,"
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES128-SHA256,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-AES256-SHA,ECDHE-ECDSA-AES256-SHA384,"
     "ECDHE-RSA-AES256-SHA384,AES128-GCM-SHA256,AES256-GCM-SHA384,AES128-SHA,AES128-SHA256,AES256-SHA,"
     "AES256-SHA256,DES-CBC3-SHA,DHE-RSA-AES128-GCM-SHA256,DHE-RSA-AES256-GCM-SHA384,DHE-RSA-AES128-SHA,"
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES256-SHA256"},
    {&cipher_preferences_pq_tls_1_0_2021_05_26,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256,"
     "ECDHE-KYBER-RSA-AES256-GCM-SHA384,ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,"
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES128-SHA256,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-AES256-SHA,ECDHE-ECDSA-AES256-SHA384,"
     "ECDHE-RSA-AES256-SHA384,AES128-GCM-SHA256,AES256-GCM-SHA384,AES128-SHA,AES128-SHA256,AES256-SHA,"
     "AES256-SHA256,DES-CBC3-SHA,DHE-RSA-AES128-GCM-SHA256,DHE-RSA-AES256-GCM-SHA384,DHE-RSA-AES128-SHA,"
     "DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA,DHE-RSA-AES256-SHA256"},
    {&cipher_preferences_pq_tls_1_1_2021_05_17,
     "ECDHE-KYBER-RSA-AES256-GCM-SHA384,ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,"
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES128-SHA256,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-AES256-SHA384,ECDHE-RSA-AES256-SHA384,ECDHE-RSA-AES256-SHA,"
     "ECDHE-ECDSA-AES256-SHA,AES128-GCM-SHA256,AES128-SHA256,AES128-SHA,AES256-GCM-SHA384,AES256-SHA256,"
     "AES256-SHA"},
    {&cipher_preferences_pq_tls_1_1_2021_05_21,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256,"
     "ECDHE-KYBER-RSA-AES256-GCM-SHA384,ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,"
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES128-SHA256,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-AES256-SHA384,ECDHE-RSA-AES256-SHA384,ECDHE-RSA-AES256-SHA,"
     "ECDHE-ECDSA-AES256-SHA,AES128-GCM-SHA256,AES128-SHA256,AES128-SHA,AES256-GCM-SHA384,AES256-SHA256,"
     "AES256-SHA"},
    {&cipher_preferences_test_all,
     "RC4-MD5,RC4-SHA,DES-CBC3-SHA,DHE-RSA-DES-CBC3-SHA,AES128-SHA,DHE-RSA-AES128-SHA,AES256-SHA,"
     "DHE-RSA-AES256-SHA,AES128-SHA256,AES256-SHA256,DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA256,"
     "AES128-GCM-SHA256,AES256-GCM-SHA384,DHE-RSA-AES128-GCM-SHA256,DHE-RSA-AES256-GCM-SHA384,"
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256,ECDHE-ECDSA-AES128-SHA,"
     "ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-RC4-SHA,ECDHE-RSA-DES-CBC3-SHA,ECDHE-RSA-AES128-SHA,"
     "ECDHE-RSA-AES256-SHA,ECDHE-ECDSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA384,ECDHE-RSA-AES128-SHA256,"
     "ECDHE-RSA-AES256-SHA384,ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-CHACHA20-POLY1305,"
     "ECDHE-ECDSA-CHACHA20-POLY1305,DHE-RSA-CHACHA20-POLY1305,ECDHE-BIKE-RSA-AES256-GCM-SHA384,"
     "ECDHE-SIKE-RSA-AES256-GCM-SHA384,ECDHE-KYBER-RSA-AES256-GCM-SHA384"},
    {&cipher_preferences_test_all_ecdsa,
     "ECDHE-ECDSA-AES128-SHA,ECDHE-ECDSA-AES256-SHA,ECDHE-ECDSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA384,"
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,ECDHE-ECDSA-CHACHA20-POLY1305"},
    {&cipher_preferences_test_all_fips,
     "DES-CBC3-SHA,AES128-SHA,AES256-SHA,AES128-SHA256,AES256-SHA256,DHE-RSA-AES128-SHA256,"
     "DHE-RSA-AES256-SHA256,AES128-GCM-SHA256,AES256-GCM-SHA384,DHE-RSA-AES128-GCM-SHA256,"
     "DHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA384,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA384,ECDHE-ECDSA-AES128-GCM-SHA256,"
     "ECDHE-ECDSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384"},
    {&cipher_preferences_test_all_rsa_kex,
     "AES128-SHA,RC4-MD5,RC4-SHA,DES-CBC3-SHA,AES128-SHA,AES256-SHA,AES128-SHA256,AES256-SHA256,"
     "AES128-GCM-SHA256,AES256-GCM-SHA384"},
    {&cipher_preferences_test_all_tls12,
     "RC4-MD5,RC4-SHA,DES-CBC3-SHA,DHE-RSA-DES-CBC3-SHA,AES128-SHA,DHE-RSA-AES128-SHA,AES256-SHA,"
     "DHE-RSA-AES256-SHA,AES128-SHA256,AES256-SHA256,DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA256,"
     "AES128-GCM-SHA256,AES256-GCM-SHA384,DHE-RSA-AES128-GCM-SHA256,DHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-ECDSA-AES128-SHA,ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-RC4-SHA,ECDHE-RSA-DES-CBC3-SHA,"
     "ECDHE-RSA-AES128-SHA,ECDHE-RSA-AES256-SHA,ECDHE-ECDSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA384,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA384,ECDHE-ECDSA-AES128-GCM-SHA256,"
     "ECDHE-ECDSA-AES256-GCM-SHA384,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-CHACHA20-POLY1305,ECDHE-ECDSA-CHACHA20-POLY1305,DHE-RSA-CHACHA20-POLY1305,"
     "ECDHE-BIKE-RSA-AES256-GCM-SHA384,ECDHE-SIKE-RSA-AES256-GCM-SHA384,ECDHE-KYBER-RSA-AES256-GCM-SHA384"},
    {&cipher_preferences_test_all_tls13,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256"},
    {&cipher_preferences_test_ecdsa_priority,
     "ECDHE-ECDSA-AES128-SHA,ECDHE-ECDSA-AES256-SHA,ECDHE-ECDSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA384,"
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,ECDHE-ECDSA-CHACHA20-POLY1305,RC4-MD5,"
     "RC4-SHA,DES-CBC3-SHA,DHE-RSA-DES-CBC3-SHA,AES128-SHA,DHE-RSA-AES128-SHA,AES256-SHA,"
     "DHE-RSA-AES256-SHA,AES128-SHA256,AES256-SHA256,DHE-RSA-AES128-SHA256,DHE-RSA-AES256-SHA256,"
     "AES128-GCM-SHA256,AES256-GCM-SHA384,DHE-RSA-AES128-GCM-SHA256,DHE-RSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-RC4-SHA,ECDHE-RSA-DES-CBC3-SHA,ECDHE-RSA-AES128-SHA,ECDHE-RSA-AES256-SHA,"
     "ECDHE-RSA-AES128-SHA256,ECDHE-RSA-AES256-SHA384,ECDHE-RSA-AES128-GCM-SHA256,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-RSA-CHACHA20-POLY1305,DHE-RSA-CHACHA20-POLY1305"},
    {&cipher_preferences_zyl_crt_sdk_default,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256,"
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-CHACHA20-POLY1305,ECDHE-RSA-CHACHA20-POLY1305,"
     "ECDHE-ECDSA-AES128-SHA256,ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA384,ECDHE-RSA-AES256-SHA384,"
     "ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-AES256-SHA,"
     "AES128-GCM-SHA256,AES256-GCM-SHA384,AES128-SHA256,AES256-SHA256,AES128-SHA,AES256-SHA"},
    {&cipher_preferences_zyl_crt_sdk_ssl_v3,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256,"
     "ECDHE-ECDSA-AES128-GCM-SHA256,ECDHE-RSA-AES128-GCM-SHA256,ECDHE-ECDSA-AES256-GCM-SHA384,"
     "ECDHE-RSA-AES256-GCM-SHA384,ECDHE-ECDSA-CHACHA20-POLY1305,ECDHE-RSA-CHACHA20-POLY1305,"
     "ECDHE-ECDSA-AES128-SHA256,ECDHE-RSA-AES128-SHA256,ECDHE-ECDSA-AES256-SHA384,ECDHE-RSA-AES256-SHA384,"
     "ECDHE-ECDSA-AES128-SHA,ECDHE-RSA-AES128-SHA,ECDHE-ECDSA-AES256-SHA,ECDHE-RSA-AES256-SHA,"
     "AES128-GCM-SHA256,AES256-GCM-SHA384,AES128-SHA256,AES256-SHA256,AES128-SHA,AES256-SHA,DES-CBC3-SHA,"
     "RC4-MD5"},
    {&cipher_preferences_zyl_crt_sdk_tls_13,
     "TLS_AES_128_GCM_SHA256,TLS_AES_256_GCM_SHA384,TLS_CHACHA20_POLY1305_SHA256"},

};

// Checks contents where NamedRowsMatchTheirTable checks addresses and counts. The two belong
// together: that test shows which list a policy uses, this one what the list holds.
TEST_F(QtlPolicyTest, ListsHoldExactlyTheirSuites) {
  // Several lists have equal contents, such as 20140601 and 20141001, and each is compared for
  // itself, so that one can change later without the other.
  for (const ListCase& c : kLists) EXPECT_EQ(SuiteNames(c.list), c.names);
  // test_all is the whole table in table order.
  ASSERT_EQ(cipher_preferences_test_all.count, QTL_CIPHER_SUITE_COUNT);
  // Compares addresses and not names, so the list must point to the table's own suites. It also
  // ties this list to the table's sorted order: a suite added to the table has to go into the same
  // place here.
  for (int i = 0; i < QTL_CIPHER_SUITE_COUNT; ++i) EXPECT_EQ(cipher_preferences_test_all.suites[i], qtl_all_cipher_suites[i]);
}

// Builds the longer signature lists step by step from two blocks, so the code shows how each list
// differs from the one before. The order of the steps matters, because want is changed in place
// and reused.
TEST_F(QtlPolicyTest, SignatureAndCurveLists) {
  // The twelve schemes that make up the 20140601 list, in order. The two SHA-1 schemes come last,
  // which the trimming further down depends on.
  const qtl_signature_scheme* const legacy[] = {
      &qtl_rsa_pkcs1_sha256, &qtl_rsa_pkcs1_sha384,       &qtl_rsa_pkcs1_sha512, &qtl_rsa_pkcs1_sha224,
      &qtl_ecdsa_sha256,     &qtl_ecdsa_secp256r1_sha256, &qtl_ecdsa_sha384,     &qtl_ecdsa_secp384r1_sha384,
      &qtl_ecdsa_sha512,     &qtl_ecdsa_sha224,           &qtl_rsa_pkcs1_sha1,   &qtl_ecdsa_sha1};
  // The six RSA-PSS schemes, three of each kind, that newer lists put in front of the legacy
  // block.
  const qtl_signature_scheme* const pss[] = {&qtl_rsa_pss_pss_sha256,  &qtl_rsa_pss_pss_sha384,
                                             &qtl_rsa_pss_pss_sha512,  &qtl_rsa_pss_rsae_sha256,
                                             &qtl_rsa_pss_rsae_sha384, &qtl_rsa_pss_rsae_sha512};
  // Copies the counted array of pointers into a vector, so that whole lists can be compared with
  // their order and length. The schemes themselves aren't copied, and equality means the same
  // objects.
  auto list = [](const qtl_signature_preferences& p) {
    return std::vector<const qtl_signature_scheme*>(p.signature_schemes, p.signature_schemes + p.count);
  };
  std::vector<const qtl_signature_scheme*> want(std::begin(legacy), std::end(legacy));
  EXPECT_EQ(list(qtl_signature_preferences_20140601), want);
  // Puts the PSS schemes in front without disturbing the rest: 6 + 12 gives the 18 entries
  // expected of 20200207.
  want.insert(want.begin(), std::begin(pss), std::end(pss));
  EXPECT_EQ(list(qtl_signature_preferences_20200207), want);
  // Copied at this point so that the secp521r1 scheme added to want further down stays out of the
  // certificate list.
  std::vector<const qtl_signature_scheme*> cert = want;
  // Drops the last entry twice, which removes both SHA-1 schemes and leaves 16. This is right only
  // as long as those two end the legacy block.
  cert.erase(cert.end() - 1);  // ecdsa_sha1
  cert.erase(cert.end() - 1);  // rsa_pkcs1_sha1
  EXPECT_EQ(list(qtl_certificate_signature_preferences_20201110), cert);
  // Position 15 is six PSS schemes plus nine legacy ones, so the new scheme lands after
  // ecdsa_sha512 and before ecdsa_sha224. The list grows from 18 entries to 19.
  want.insert(want.begin() + 6 + 9, &qtl_ecdsa_secp521r1_sha512);
  EXPECT_EQ(list(qtl_signature_preferences_20201021), want);
  // This list is written out in full, since it isn't an extension of the others: four SHA-384 and
  // SHA-512 schemes, without any PSS scheme.
  EXPECT_EQ(list(qtl_signature_preferences_20210816),
            (std::vector<const qtl_signature_scheme*>{&qtl_rsa_pkcs1_sha384, &qtl_rsa_pkcs1_sha512, &qtl_ecdsa_sha384,
                                                      &qtl_ecdsa_sha512}));
  EXPECT_EQ(qtl_signature_preferences_null.count, 0);

  // Joins curve names with commas in list order, as SuiteNames does for suites. An empty list
  // gives an empty string, which is what the null preferences are compared with below.
  auto curves = [](const qtl_ecc_preferences& p) {
    std::string s;
    for (uint8_t i = 0; i < p.count; ++i) s += std::string(i ? "," : "") + p.ecc_curves[i]->name;
    return s;
  };
  EXPECT_EQ(curves(qtl_ecc_preferences_20140601), "secp256r1,secp384r1");
  EXPECT_EQ(curves(qtl_ecc_preferences_20200310), "x25519,secp256r1,secp384r1");
  EXPECT_EQ(curves(qtl_ecc_preferences_20201021), "secp256r1,secp384r1,secp521r1");
  EXPECT_EQ(curves(qtl_ecc_preferences_20210816), "secp384r1");
  EXPECT_EQ(curves(qtl_ecc_preferences_test_all), "x25519,secp256r1,secp384r1,secp521r1");
  EXPECT_EQ(curves(qtl_ecc_preferences_null), "");
  // 29 is the registered number of x25519, the one curve that 20200310 has and 20140601 lacks. The
  // same question therefore gets opposite answers from the two lists.
  EXPECT_TRUE(qtl_ecc_preferences_includes_curve(&qtl_ecc_preferences_20200310, 29));
  EXPECT_FALSE(qtl_ecc_preferences_includes_curve(&qtl_ecc_preferences_20140601, 29));
  // 23 is secp256r1, which most of the lists above contain, so the false answer here is due to the
  // null list and not to the number.
  EXPECT_FALSE(qtl_ecc_preferences_includes_curve(nullptr, 23));
}

TEST_F(QtlPolicyTest, LookupIgnoresCaseAndRefusesUnknownNames) {
  // Compares with the table entry itself, so a spelling in other letter case must lead to the same
  // policy object and not just be accepted.
  EXPECT_EQ(Policy("DEFAULT"), security_policy_selection[0].security_policy);
  EXPECT_EQ(Policy("DeFaUlT_TlS13"), &security_policy_default_tls13);
  EXPECT_EQ(Policy("zyl-crt-sdk-tlsv1.2"), Policy("ZYL-CRT-SDK-TLSv1.2"));
  // Starts from a real policy so that the check after the failed lookup can tell an untouched
  // output from one that was cleared.
  const qtl_security_policy* p = &security_policy_null;
  // The name differs from an existing one in its last character and also begins with "default", so
  // neither a prefix nor a near match may count as a hit.
  EXPECT_EQ(qtl_find_security_policy_from_version("default_tls14", &p), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_INVALID_SECURITY_POLICY);
  EXPECT_EQ(p, &security_policy_null);
  EXPECT_EQ(qtl_find_security_policy_from_version(nullptr, &p), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
}

// Exercises the lookup used when a policy is being set, whose answer can also depend on what the
// machine's crypto library supports.
TEST_F(QtlPolicyTest, SettingChecks) {
  // Stops here if RSA-PSS signing or certificates are missing, so the TLS 1.3 expectations below
  // are judged only where both are present.
  ASSERT_TRUE(qtl_is_rsa_pss_signing_supported() && qtl_is_rsa_pss_certs_supported());
  EXPECT_EQ(qtl_get_highest_fully_supported_tls_version(), QTL_TLS13);
  const qtl_security_policy* p = nullptr;
  // A policy with TLS 1.3 as its minimum is the most demanding case for this lookup, as it has no
  // lower version to fall back on.
  ASSERT_EQ(qtl_security_policy_find_for_setting("ZYL-CRT-SDK-TLSv1.3", &p), 0);
  EXPECT_EQ(p->minimum_protocol_version, QTL_TLS13);
  // Remembers the accepted policy to show that a refused name leaves the caller's earlier choice
  // in place.
  const qtl_security_policy* kept = p;
  EXPECT_EQ(qtl_security_policy_find_for_setting("default_tls14", &p), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_INVALID_SECURITY_POLICY);
  EXPECT_EQ(p, kept);
  EXPECT_EQ(qtl_security_policy_find_for_setting(nullptr, &p), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
  // The null policy has no curves and just the null suite, and it may still be chosen by name.
  ASSERT_EQ(qtl_security_policy_find_for_setting("null", &p), 0);
  EXPECT_EQ(p, &security_policy_null);
}

TEST_F(QtlPolicyTest, FlagQueries) {
  // These names are rows of the table, where the answers are ready as flags. The three queries
  // with null below answer false, so no policy means no requirement.
  EXPECT_TRUE(qtl_ecc_is_extension_required(Policy("default")));
  EXPECT_FALSE(qtl_ecc_is_extension_required(Policy("20140601")));
  EXPECT_TRUE(qtl_pq_kem_is_extension_required(Policy("PQ-TLS-1-0-2021-05-26")));
  // default and default_tls13 give opposite answers: the first list holds no TLS 1.3 suite, the
  // second begins with three.
  EXPECT_FALSE(qtl_security_policy_supports_tls13(Policy("default")));
  EXPECT_TRUE(qtl_security_policy_supports_tls13(Policy("default_tls13")));
  EXPECT_FALSE(qtl_ecc_is_extension_required(nullptr));
  EXPECT_FALSE(qtl_pq_kem_is_extension_required(nullptr));
  EXPECT_FALSE(qtl_security_policy_supports_tls13(nullptr));
  // A policy outside the table answers from its suites.
  const qtl_security_policy own = {QTL_TLS10, &cipher_preferences_test_all, &qtl_kem_preferences_null,
                                   &qtl_signature_preferences_null, nullptr, &qtl_ecc_preferences_null};
  EXPECT_TRUE(qtl_ecc_is_extension_required(&own));
  EXPECT_TRUE(qtl_pq_kem_is_extension_required(&own));
  EXPECT_TRUE(qtl_security_policy_supports_tls13(&own));
  // The opposite case: each suite in this list uses plain RSA key exchange, so all three answers
  // must be false.
  const qtl_security_policy rsa_only = {QTL_TLS10, &cipher_preferences_test_all_rsa_kex, &qtl_kem_preferences_null,
                                        &qtl_signature_preferences_null, nullptr, &qtl_ecc_preferences_null};
  EXPECT_FALSE(qtl_ecc_is_extension_required(&rsa_only));
  EXPECT_FALSE(qtl_pq_kem_is_extension_required(&rsa_only));
  EXPECT_FALSE(qtl_security_policy_supports_tls13(&rsa_only));
  // A policy without any cipher list must give an answer too, and the query may not follow the
  // null pointer.
  const qtl_security_policy no_list = {QTL_TLS10, nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_FALSE(qtl_ecc_is_extension_required(&no_list));
}

// Runs the start-up check on small tables made for the purpose, because the real one is expected
// to pass. Each broken policy starts as a copy of a good one.
TEST_F(QtlPolicyTest, StartUpCheckRefusesBrokenRows) {
  // Holds three of the six RSA-PSS schemes and one other. The check is expected to refuse a
  // certificate list that has some of the PSS schemes but not all of them.
  const qtl_signature_scheme* const three_pss[] = {&qtl_rsa_pss_pss_sha256, &qtl_rsa_pss_rsae_sha256,
                                                   &qtl_rsa_pss_rsae_sha384, &qtl_ecdsa_sha256};
  const qtl_signature_preferences half_pss = {4, three_pss};
  // Copies the suite before changing its first byte, so the shared table keeps its value. The copy
  // is still a TLS 1.3 suite in its other fields, but its value no longer is one.
  qtl_cipher_suite tls13_with_tls12_value = qtl_tls13_aes_128_gcm_sha256;
  tls13_with_tls12_value.iana_value[0] = 0xC0;
  qtl_cipher_suite* const mislabelled[] = {&tls13_with_tls12_value};
  const qtl_cipher_preferences mislabelled_list = {1, mislabelled};
  // Again a changed copy: the secp256r1 record under the number 26, which the check should refuse
  // as an unsupported curve. The arrays and lists around it are locals that point to each other,
  // so they have to stay alive until the loop has finished.
  qtl_ecc_named_curve brainpool = qtl_ecc_curve_secp256r1;
  brainpool.iana_id = 26;
  const qtl_ecc_named_curve* const odd_curve[] = {&brainpool};
  const qtl_ecc_preferences odd_curves = {1, odd_curve};

  // Each variant below changes one field of this policy, so the expected error can have just one
  // cause. The base has two curves, no KEMs, no hybrid suites and no certificate signature list.
  const qtl_security_policy good = security_policy_20140601;
  qtl_security_policy curveless = good, cert_half = good, tls13_label = good, pq_without_kems = good,
                      kems_without_pq = good, odd = good;
  curveless.ecc_preferences = &qtl_ecc_preferences_null;
  cert_half.certificate_signature_preferences = &half_pss;
  tls13_label.cipher_preferences = &mislabelled_list;
  // The base policy's empty KEM list is what makes this wrong. The next line makes the reverse
  // mistake, with KEMs beside a cipher list that has no hybrid suite to use them.
  pq_without_kems.cipher_preferences = &cipher_preferences_keyvo_pq_tls_1_0_2020_07;
  kems_without_pq.kem_preferences = &qtl_kem_preferences_keyvo_pq_tls_1_0_2020_07;
  odd.ecc_preferences = &odd_curves;
  struct Case {
    const char* what;
    const qtl_security_policy* policy;
    // 0 means that the table is accepted; any other value is the expected qtl_errno.
    int32_t error;
  } cases[] = {
      {"good", &good, 0},
      {"the null policy has no curves", &security_policy_null, 0},
      {"no curves", &curveless, QTL_ERR_INVALID_SECURITY_POLICY},
      {"three of six RSA-PSS schemes", &cert_half, QTL_ERR_INVALID_SECURITY_POLICY},
      {"TLS 1.3 suite without a TLS 1.3 value", &tls13_label, QTL_ERR_INVALID_SECURITY_POLICY},
      {"hybrid suites without KEMs", &pq_without_kems, QTL_ERR_INVALID_SECURITY_POLICY},
      {"KEMs without hybrid suites", &kems_without_pq, QTL_ERR_INVALID_SECURITY_POLICY},
      {"unsupported curve", &odd, QTL_ERR_ECDHE_UNSUPPORTED_CURVE},
      {"no policy", nullptr, QTL_ERR_NULL},
  };
  // The null policy passes without curves while curveless fails, so that exemption belongs to this
  // one policy object and not to empty curve lists in general.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, with the flags at zero and a sound first row before the one under
    // test. The row without a version name ends the table, so a row that has a name but no policy
    // is an error and not the end.
    qtl_security_policy_selection table[] = {{"first", &security_policy_default_tls13, 0, 0, 0},
                                             {"under test", c.policy, 0, 0, 0},
                                             {nullptr, nullptr, 0, 0, 0}};
    EXPECT_EQ(qtl_security_policies_check_table(table), c.error == 0 ? 0 : -1);
    // qtl_errno is looked at only after a failure, since a successful call isn't required to reset
    // it.
    if (c.error != 0) {
      EXPECT_EQ(qtl_errno, c.error);
    }
    // Rows checked before a failure keep their flags.
    EXPECT_TRUE(table[0].supports_tls13);
    EXPECT_TRUE(table[0].ecc_extension_required);
  }
}

TEST_F(QtlPolicyTest, KemPreferenceChecks) {
  // One more than the ten groups that the check accepts, so a single array serves both the largest
  // valid count and the first invalid one.
  const qtl_kem_group* groups[11];
  // Wraps round to the first group if there are fewer than eleven, so each slot holds a valid
  // pointer and the case with eleven can fail on the count alone.
  for (int i = 0; i < 11; ++i) groups[i] = qtl_all_kem_groups[i % qtl_all_kem_groups_len];
  const qtl_kem_algorithm* const kems[] = {&qtl_kyber_512_r3};
  struct Case {
    // The fields are the number of KEMs, the KEMs, the number of hybrid groups and the groups. A
    // count and its pointer have to agree: two groups with a null pointer and no groups with a
    // non-null pointer are both refused.
    qtl_kem_preferences prefs;
    // Says whether the policy's cipher list has hybrid suites. With true there must be at least
    // one KEM, with false there must be none; the empty preferences are thus valid in the second
    // row and an error in the seventh.
    bool pq;
    int32_t error;
  } cases[] = {
      {{1, kems, 10, groups}, true, 0},
      {{0, nullptr, 0, nullptr}, false, 0},
      {{1, kems, 11, groups}, true, QTL_ERR_ARRAY_INDEX_OOB},
      {{1, kems, 2, nullptr}, true, QTL_ERR_INVALID_SECURITY_POLICY},
      {{1, kems, 0, groups}, true, QTL_ERR_INVALID_SECURITY_POLICY},
      {{1, nullptr, 0, nullptr}, true, QTL_ERR_INVALID_SECURITY_POLICY},
      {{0, nullptr, 0, nullptr}, true, QTL_ERR_INVALID_SECURITY_POLICY},
      {{1, kems, 0, nullptr}, false, QTL_ERR_INVALID_SECURITY_POLICY},
  };
  for (const Case& c : cases) {
    // The pointer difference is the index of the case, which stands in for a description in the
    // failure message.
    EXPECT_EQ(qtl_validate_kem_preferences(&c.prefs, c.pq), c.error == 0 ? 0 : -1) << &c - cases;
    if (c.error != 0) {
      EXPECT_EQ(qtl_errno, c.error) << &c - cases;
    }
  }
  EXPECT_EQ(qtl_validate_kem_preferences(nullptr, false), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
  // This check returns a qtl result, not 0 or -1, hence the different test. Called directly with
  // null it reports an error, although the table check accepts a policy whose certificate
  // signature list is null, such as the good one above.
  EXPECT_TRUE(qtl_result_is_error(qtl_validate_certificate_signature_preferences(nullptr)));
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
}

}  // namespace
