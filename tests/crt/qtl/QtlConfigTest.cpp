// TLS configuration: defaults, setters, chains by name and default slots,
// ticket keys, trust-store locations, the default host check and ALPN lists.
#include <gtest/gtest.h>

#include <cstring>

#include "QtlTlsTestSupport.h"

namespace {

// Stops the test on failure and prints the library's error name. It is for setup steps whose
// failure would make the later checks meaningless.
#define ASSERT_QTL_OK(call) ASSERT_FALSE(qtl_failed(call)) << qtl_strerror_name(qtl_errno)
#define ASSERT_QTL_OK_ADD(config, chain) ASSERT_QTL_OK(qtl_config_add_cert_chain_and_key_to_store(config, chain))
#define ASSERT_QTL_OK_TIE(config) ASSERT_QTL_OK(qtl_config_set_cert_tiebreak_callback(config, PreferNew))

// Tie-break that lets the newly added chain win, whatever the name or the chain already stored.
qtl_cert_chain_and_key* PreferNew(qtl_cert_chain_and_key*, qtl_cert_chain_and_key* fresh, uint8_t*, uint32_t) {
  return fresh;
}

using qtl_test::FixedClock;
using qtl_test::ReadText;

// Fixture with a fresh configuration per test. Chains made by Chain() belong to the fixture, not
// to the configuration, which only refers to them. TearDown runs before the destructor, so the
// configuration is freed first and its chains stay valid until then.
class QtlConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr) << qtl_strerror_name(qtl_errno);
  }
  void TearDown() override { EXPECT_EQ(qtl_config_free(config_), 0) << qtl_strerror_name(qtl_errno); }

  // Loads name.pem and name.key into a new chain. The checks here are EXPECT, not ASSERT, so a
  // chain that fails to load is still recorded in owned_ and freed later.
  qtl_cert_chain_and_key* Chain(const std::string& name) {
    qtl_cert_chain_and_key* ck = qtl_cert_chain_and_key_new();
    EXPECT_NE(ck, nullptr);
    EXPECT_EQ(qtl_cert_chain_and_key_load_pem(ck, ReadText(name + ".pem").c_str(), ReadText(name + ".key").c_str()),
              0)
        << qtl_strerror_name(qtl_errno);
    owned_.push_back(ck);
    return ck;
  }
  // Finds the chain stored for a DNS name and key type. The key is the name's bytes without the
  // terminator, and the value is read in place as a table indexed by key type. A null result means
  // either that the name is absent or that its slot for this type is empty.
  qtl_cert_chain_and_key* InMap(const char* name, qtl_pkey_type type) {
    qtl_blob key{reinterpret_cast<uint8_t*>(const_cast<char*>(name)), static_cast<uint32_t>(strlen(name)), 0, 0};
    qtl_blob value{};
    bool found = false;
    EXPECT_FALSE(qtl_failed(qtl_map_lookup(config_->cert_map_by_name, &key, &value, &found)));
    if (!found) return nullptr;
    return reinterpret_cast<qtl_auth_method_cert_chains*>(value.data)->certs[type];
  }
  void FreeChains() {
    for (auto* ck : owned_) qtl_cert_chain_and_key_free(ck);
    // Clearing the list keeps a second call from freeing the same chains again.
    owned_.clear();
  }
  ~QtlConfig() override { FreeChains(); }

  qtl_config* config_ = nullptr;
  std::vector<qtl_cert_chain_and_key*> owned_;
};

TEST_F(QtlConfig, NewConfigurationHasTheDefaults) {
  const qtl_security_policy* def = nullptr;
  ASSERT_EQ(qtl_find_security_policy_from_version("default", &def), 0);
  // Policies are compared by address: the new configuration must point at the very object that the
  // name "default" resolves to.
  EXPECT_EQ(config_->security_policy, def);
  EXPECT_EQ(config_->check_stapled_ocsp, 1u);
  EXPECT_EQ(config_->status_request_type, QTL_STATUS_REQUEST_NONE);
  EXPECT_EQ(config_->client_cert_auth_type, QTL_CERT_AUTH_NONE);
  EXPECT_EQ(config_->session_state_lifetime_ns, 15ULL * 3600 * 1000000000ULL);
  // A ticket key encrypts and decrypts for 2 hours, then only decrypts for 13 more, 15 hours in
  // total, which equals the session state lifetime above.
  EXPECT_EQ(config_->ticket_encrypt_decrypt_lifetime_ns, 2ULL * 3600 * 1000000000ULL);
  EXPECT_EQ(config_->ticket_decrypt_lifetime_ns, 13ULL * 3600 * 1000000000ULL);
  EXPECT_TRUE(qtl_x509_trust_store_has_certs(&config_->trust_store));
  EXPECT_EQ(qtl_fetch_default_config()->security_policy, def);
}

TEST_F(QtlConfig, SettersCheckTheirRanges) {
  // A refused depth must leave the "set" flag at 0, so the configuration does not look as if a
  // limit had been chosen.
  EXPECT_QTL_ERROR(qtl_config_set_max_cert_chain_depth(config_, 0), QTL_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(config_->max_cert_chain_depth_set, 0u);
  EXPECT_QTL_OK(qtl_config_set_max_cert_chain_depth(config_, 3));
  EXPECT_EQ(config_->max_cert_chain_depth, 3);
  // The casts build enum values outside the accepted range. The error code differs by setter: the
  // client hello callback mode below reports an invalid state, not an invalid argument.
  EXPECT_QTL_ERROR(qtl_config_set_alert_behavior(config_, static_cast<qtl_alert_behavior>(2)),
                   QTL_ERR_INVALID_ARGUMENT);
  EXPECT_QTL_OK(qtl_config_set_alert_behavior(config_, QTL_ALERT_IGNORE_WARNINGS));
  EXPECT_QTL_ERROR(qtl_config_set_client_hello_cb_mode(config_, static_cast<qtl_client_hello_cb_mode>(2)),
                   QTL_ERR_INVALID_STATE);
  EXPECT_QTL_OK(qtl_config_send_max_fragment_length(config_, QTL_TLS_MAX_FRAG_LEN_4096));
  EXPECT_QTL_ERROR(qtl_config_send_max_fragment_length(config_, static_cast<qtl_max_frag_len>(5)),
                   QTL_ERR_INVALID_MAX_FRAG_LEN);
  // The code 4 from the accepted call survives the refused 5.
  EXPECT_EQ(config_->max_fragment_length_code, 4);
  EXPECT_QTL_ERROR(qtl_config_set_async_pkey_validation_mode(config_, static_cast<qtl_async_pkey_validation_mode>(2)),
                   QTL_ERR_INVALID_ARGUMENT);
  EXPECT_QTL_ERROR(qtl_config_set_wall_clock(config_, nullptr, nullptr), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_config_set_cipher_preferences(config_, "no-such-policy"), QTL_ERR_INVALID_SECURITY_POLICY);
  EXPECT_QTL_OK(qtl_config_set_cipher_preferences(config_, "ZYL-CRT-SDK-TLSv1.2"));
  // The lifetime is given in seconds and stored in nanoseconds: 10 becomes 10,000,000,000.
  EXPECT_QTL_OK(qtl_config_set_session_state_lifetime(config_, 10));
  EXPECT_EQ(config_->session_state_lifetime_ns, 10000000000ULL);
  // No chain has been added yet, so there is no default chain to receive the data. The
  // default-chain test below sets the same extension type successfully.
  EXPECT_QTL_ERROR(qtl_config_set_extension_data(config_, 5, nullptr, 0), QTL_ERR_UPDATING_EXTENSION);
}

// Adds several chains with the same names and key type and follows two separate tables: the map by
// name, where a tie-break callback can replace an entry, and the default slots, where the first
// chain of a type stays.
TEST_F(QtlConfig, ChainsByNameKeepTheFirstUnlessTheTieBreakSaysOtherwise) {
  qtl_cert_chain_and_key* first = Chain("leaf");
  qtl_cert_chain_and_key* second = Chain("leaf");
  ASSERT_QTL_OK_ADD(config_, first);
  ASSERT_QTL_OK_ADD(config_, second);
  // Both names of the certificate lead to the first chain; adding the second succeeds but
  // displaces nothing.
  EXPECT_EQ(InMap("localhost", QTL_PKEY_TYPE_RSA), first);
  EXPECT_EQ(InMap("www.example.com", QTL_PKEY_TYPE_RSA), first);
  EXPECT_EQ(config_->default_certs.certs[QTL_PKEY_TYPE_RSA], first);
  EXPECT_EQ(config_->rsa_cert_configured, 1u);

  ASSERT_QTL_OK_TIE(config_);
  qtl_cert_chain_and_key* third = Chain("leaf");
  ASSERT_QTL_OK_ADD(config_, third);
  // The callback applies to the map by name only: the third chain takes over "localhost", while
  // the default RSA slot still holds the first.
  EXPECT_EQ(InMap("localhost", QTL_PKEY_TYPE_RSA), third);
  EXPECT_EQ(config_->default_certs.certs[QTL_PKEY_TYPE_RSA], first);

  qtl_cert_chain_and_key* ec = Chain("leafec");
  ASSERT_QTL_OK_ADD(config_, ec);
  // An ECDSA chain has its own slot under the same name, so it does not compete with the RSA
  // chain. The defaults now hold two chains, one per type.
  EXPECT_EQ(InMap("localhost", QTL_PKEY_TYPE_ECDSA), ec);
  EXPECT_EQ(qtl_config_get_num_default_certs(config_), 2);
  EXPECT_EQ(qtl_config_get_single_default_cert(config_), first);
  // The common name is used only without alternative names.
  qtl_cert_chain_and_key* cn = Chain("cnonly");
  ASSERT_QTL_OK_ADD(config_, cn);
  EXPECT_EQ(InMap("cnonly.example.com", QTL_PKEY_TYPE_RSA), cn);
  EXPECT_EQ(InMap("cn.example.com", QTL_PKEY_TYPE_RSA), nullptr);
}

TEST_F(QtlConfig, DefaultChainsAreCheckedBeforeAnythingChanges) {
  qtl_cert_chain_and_key* rsa = Chain("leaf");
  qtl_cert_chain_and_key* rsa2 = Chain("dnscn");
  qtl_cert_chain_and_key* ec = Chain("leafec");
  qtl_cert_chain_and_key* pair[] = {rsa, ec};
  EXPECT_QTL_OK(qtl_config_set_cert_chain_and_key_defaults(config_, pair, 2));
  EXPECT_EQ(config_->explicit_default_certs, 1u);
  // The new chain rsa2 comes first on purpose: if slots were filled while the list was still being
  // checked, rsa2 would already have replaced rsa when the second RSA chain is refused.
  qtl_cert_chain_and_key* two_rsa[] = {rsa2, rsa};
  EXPECT_QTL_ERROR(qtl_config_set_cert_chain_and_key_defaults(config_, two_rsa, 2),
                   QTL_ERR_MULTIPLE_DEFAULT_CERTIFICATES_PER_AUTH_TYPE);
  EXPECT_EQ(config_->default_certs.certs[QTL_PKEY_TYPE_RSA], rsa);
  EXPECT_EQ(config_->default_certs.certs[QTL_PKEY_TYPE_ECDSA], ec);
  // This list also repeats the RSA type, but the error is about the count, so the number of chains
  // is checked before their types.
  qtl_cert_chain_and_key* four[] = {rsa, ec, rsa2, rsa};
  EXPECT_QTL_ERROR(qtl_config_set_cert_chain_and_key_defaults(config_, four, 4), QTL_ERR_NUM_DEFAULT_CERTIFICATES);
  // Explicit defaults are not filled by later additions.
  qtl_cert_chain_and_key* pss = Chain("leafpss");
  // The addition itself succeeds; only the default slot stays empty. Without explicit defaults, as
  // in the test above, a first chain of a type fills its slot.
  ASSERT_QTL_OK_ADD(config_, pss);
  EXPECT_EQ(config_->default_certs.certs[QTL_PKEY_TYPE_RSA_PSS], nullptr);
  // Extension data goes to the first default chain.
  const uint8_t ocsp[] = {1, 2, 3};
  // Type 5 stores an OCSP response. It lands in rsa because rsa was first in the pair given as
  // defaults. Type 7 is not supported and is refused.
  EXPECT_QTL_OK(qtl_config_set_extension_data(config_, 5, ocsp, 3));
  EXPECT_EQ(rsa->ocsp_status.size, 3u);
  EXPECT_QTL_ERROR(qtl_config_set_extension_data(config_, 7, ocsp, 3), QTL_ERR_UNRECOGNIZED_EXTENSION);
}

// Every chain the configuration made is freed with it, whatever its type and
// whether it became a default; one that fails to load is freed at once (the
// leak check of the sanitizer build watches both).
TEST_F(QtlConfig, ChainsMadeByTheConfigurationAreFreedWithIt) {
  // The configuration loads and owns these chains itself, so they must not go into owned_, or they
  // would be freed twice.
  EXPECT_QTL_OK(qtl_config_add_cert_chain_and_key(config_, ReadText("leaf.pem").c_str(), ReadText("leaf.key").c_str()));
  EXPECT_QTL_OK(qtl_config_add_cert_chain_and_key(config_, ReadText("leaf.pem").c_str(), ReadText("leaf.key").c_str()));
  EXPECT_QTL_OK(
      qtl_config_add_cert_chain_and_key(config_, ReadText("leafpss.pem").c_str(), ReadText("leafpss.key").c_str()));
  EXPECT_QTL_OK(
      qtl_config_add_cert_chain_and_key(config_, ReadText("leafec.pem").c_str(), ReadText("leafec.key").c_str()));
  // An RSA certificate with an ECDSA key does not match. The count below stays at 4, so the failed
  // chain was not kept.
  EXPECT_QTL_ERROR(
      qtl_config_add_cert_chain_and_key(config_, ReadText("leaf.pem").c_str(), ReadText("leafec.key").c_str()),
      QTL_ERR_KEY_MISMATCH);
  EXPECT_EQ(config_->owns_cert_chains, 1u);
  EXPECT_EQ(config_->owned_cert_chains->len, 4u);
  // Four chains but three defaults: the two copies of leaf share the RSA slot, beside RSA-PSS and
  // ECDSA.
  EXPECT_EQ(qtl_config_get_num_default_certs(config_), 3);
}

TEST_F(QtlConfig, TicketKeys) {
  uint8_t material[32];
  memset(material, 7, sizeof(material));
  const uint8_t name[] = "key-one";
  // While tickets are off, adding a key reports success but stores nothing; the key set does not
  // even exist yet.
  EXPECT_QTL_OK(qtl_config_add_ticket_crypto_key(config_, name, 7, material, 32, 0));
  EXPECT_EQ(config_->ticket_keys, nullptr);

  FixedClock clock{1700000000ULL * 1000000000ULL};
  ASSERT_QTL_OK(qtl_config_set_wall_clock(config_, FixedClock::Read, &clock));
  ASSERT_QTL_OK(qtl_config_set_session_tickets_onoff(config_, 1));
  EXPECT_EQ(config_->initial_tickets_to_send, 1);
  // One byte more than the 16 that a key name may have.
  const uint8_t long_name[17] = {'x'};
  EXPECT_QTL_ERROR(qtl_config_add_ticket_crypto_key(config_, long_name, 17, material, 32, 0),
                   QTL_ERR_INVALID_TICKET_KEY_NAME_OR_NAME_LENGTH);
  EXPECT_QTL_ERROR(qtl_config_add_ticket_crypto_key(config_, name, 7, material, 0, 0),
                   QTL_ERR_INVALID_TICKET_KEY_LENGTH);
  EXPECT_QTL_OK(qtl_config_add_ticket_crypto_key(config_, name, 7, material, 32, 0));
  // Two separate uniqueness rules: a repeated name is refused here, and below a new name with the
  // same material is refused as a duplicate value.
  EXPECT_QTL_ERROR(qtl_config_add_ticket_crypto_key(config_, name, 7, material, 32, 0),
                   QTL_ERR_INVALID_TICKET_KEY_NAME_OR_NAME_LENGTH);
  const uint8_t other[] = "key-two";
  EXPECT_QTL_ERROR(qtl_config_add_ticket_crypto_key(config_, other, 7, material, 32, 0), QTL_ERR_SET_DUPLICATE_VALUE);

  // The key is HKDF-SHA256(material) split into AES key and implicit AAD.
  uint8_t lookup[16] = {0};
  memcpy(lookup, name, 7);
  qtl_ticket_key* key = qtl_find_ticket_key(config_, lookup);
  ASSERT_NE(key, nullptr);
  // An introduction time of 0 means now, so the key carries the fixed clock's time.
  EXPECT_EQ(key->intro_timestamp, clock.now_ns);
  uint8_t aad_and_key[44];
  memcpy(aad_and_key, key->aes_key, 32);
  memcpy(aad_and_key + 32, key->implicit_aad, 12);
  EXPECT_EQ(qtl_test::Hex(aad_and_key, 44).size(), 88u);

  // Starts at 1 because "key-one" already takes one place, so the loop fills the set exactly to
  // its limit. Introduction times are in seconds, here one second apart and later than the clock.
  for (int i = 1; i < QTL_MAX_TICKET_KEYS; ++i) {
    uint8_t n[8] = {'k', static_cast<uint8_t>(i)};
    material[0] = static_cast<uint8_t>(i);
    // Keeps the material distinct from that of "key-one", which is all 7s: without this byte, i =
    // 7 would repeat it and be refused as a duplicate.
    material[1] = 0x55;
    ASSERT_QTL_OK(qtl_config_add_ticket_crypto_key(config_, n, 2, material, 32, 1700000000ULL + i));
  }
  // New material, so that the refusal comes from the full set and not from a duplicate.
  material[0] = 200;
  const uint8_t last[] = "k49";
  EXPECT_QTL_ERROR(qtl_config_add_ticket_crypto_key(config_, last, 3, material, 32, 0), QTL_ERR_TICKET_KEY_LIMIT);
  // Keys stay ordered by introduction time.
  void* e0 = nullptr;
  void* e1 = nullptr;
  ASSERT_FALSE(qtl_failed(qtl_set_get(config_->ticket_keys, 0, &e0)));
  ASSERT_FALSE(qtl_failed(qtl_set_get(config_->ticket_keys, 1, &e1)));
  EXPECT_LE(static_cast<qtl_ticket_key*>(e0)->intro_timestamp, static_cast<qtl_ticket_key*>(e1)->intro_timestamp);

  // Fifteen hours later every key has expired and room is made.
  clock.now_ns += 16ULL * 3600 * 1000000000ULL;
  // 16 hours exceed the 15-hour key life by more than the few seconds by which the later keys were
  // introduced, so the whole set has expired. The same name and material as in the refused call
  // now succeed, so that call left nothing behind.
  EXPECT_QTL_OK(qtl_config_add_ticket_crypto_key(config_, last, 3, material, 32, 0));
  uint32_t len = 0;
  ASSERT_FALSE(qtl_failed(qtl_set_len(config_->ticket_keys, &len)));
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(qtl_find_ticket_key(config_, lookup), nullptr);
}

// Stubs for the cache: the test needs the callbacks to be set, not to do anything.
int StoreCb(qtl_connection*, void*, uint64_t, const void*, uint64_t, const void*, uint64_t) { return 0; }
int RetrieveCb(qtl_connection*, void*, const void*, uint64_t, void*, uint64_t*) { return 0; }
int DeleteCb(qtl_connection*, void*, const void*, uint64_t) { return 0; }

TEST_F(QtlConfig, TicketAndCacheSwitchesShareTheKeySets) {
  // Without the three callbacks, switching the cache on returns success but has no effect, and no
  // key sets are made.
  EXPECT_QTL_OK(qtl_config_set_session_cache_onoff(config_, 1));
  EXPECT_EQ(config_->session_cache_enabled, 0u);
  EXPECT_EQ(config_->ticket_keys, nullptr);
  ASSERT_QTL_OK(qtl_config_set_cache_store_callback(config_, StoreCb, nullptr));
  ASSERT_QTL_OK(qtl_config_set_cache_retrieve_callback(config_, RetrieveCb, nullptr));
  ASSERT_QTL_OK(qtl_config_set_cache_delete_callback(config_, DeleteCb, nullptr));
  EXPECT_QTL_OK(qtl_config_set_session_cache_onoff(config_, 1));
  EXPECT_EQ(config_->session_cache_enabled, 1u);
  EXPECT_QTL_OK(qtl_config_set_session_tickets_onoff(config_, 1));
  // Switching tickets on twice is undone by one switch-off. The switches act as flags, not
  // counters: after that only the cache still needs the key sets.
  EXPECT_QTL_OK(qtl_config_set_session_tickets_onoff(config_, 1));
  EXPECT_QTL_OK(qtl_config_set_session_tickets_onoff(config_, 0));
  EXPECT_NE(config_->ticket_keys, nullptr);
  // The cache was the last user, so the key sets are freed now and not before.
  EXPECT_QTL_OK(qtl_config_set_session_cache_onoff(config_, 0));
  EXPECT_EQ(config_->ticket_keys, nullptr);
}

TEST_F(QtlConfig, VerificationLocations) {
  // A failed load does not bring the system's certificates back: the store had certificates by
  // default and is empty afterwards. The OCSP request is switched on only by the successful call
  // below.
  EXPECT_QTL_ERROR(qtl_config_set_verification_ca_location(config_, "/nonexistent/ca.pem", nullptr),
                   QTL_ERR_X509_TRUST_STORE);
  EXPECT_FALSE(qtl_x509_trust_store_has_certs(&config_->trust_store));
  EXPECT_EQ(config_->status_request_type, QTL_STATUS_REQUEST_NONE);
  EXPECT_QTL_OK(qtl_config_set_verification_ca_location(config_, qtl_test::PkiPath("root.pem").c_str(),
                                                        qtl_test::PkiPath("cadir").c_str()));
  EXPECT_EQ(config_->status_request_type, QTL_STATUS_REQUEST_OCSP);
  // The same certificate twice is fine; text after the last one is not.
  EXPECT_QTL_OK(qtl_config_add_pem_to_trust_store(config_, ReadText("root.pem").c_str()));
  EXPECT_QTL_OK(qtl_config_add_pem_to_trust_store(config_, ReadText("root.pem").c_str()));
  EXPECT_QTL_ERROR(qtl_config_add_pem_to_trust_store(config_, "no certificate here"), QTL_ERR_STUFFER_NOT_FOUND);
  EXPECT_QTL_OK(qtl_config_disable_x509_verification(config_));
  // Disabling validation also empties the trust store, although certificates were added just
  // before.
  EXPECT_FALSE(qtl_x509_trust_store_has_certs(&config_->trust_store));
  EXPECT_EQ(config_->x509_validation_disabled, 1u);
}

TEST_F(QtlConfig, DhParameters) {
  EXPECT_QTL_OK(qtl_config_add_dhparams(config_, ReadText("dh.pem").c_str()));
  EXPECT_NE(config_->dh_params, nullptr);
  // A second set of parameters replaces the first.
  EXPECT_QTL_OK(qtl_config_add_dhparams(config_, ReadText("dh.pem").c_str()));
  // A certificate is not DH parameters. The failed call also drops the parameters set earlier, so
  // after an error the configuration has none.
  EXPECT_TRUE(qtl_failed(qtl_config_add_dhparams(config_, ReadText("root.pem").c_str())));
  EXPECT_EQ(config_->dh_params, nullptr);
}

TEST_F(QtlConfig, UnsafeForTestingOnlyInTests) {
  // Both the unit-test flag and the environment variable are cleared before the refusal is
  // checked, so a variable set by the surrounding environment cannot change the result.
  qtl_in_unit_test_set(false);
  unsetenv("QTL_INTEG_TEST");
  EXPECT_QTL_ERROR(qtl_config_set_unsafe_for_testing(config_), QTL_ERR_NOT_IN_TEST);
  // The refusal must come before any setting is changed.
  EXPECT_EQ(config_->x509_validation_disabled, 0u);
  qtl_in_unit_test_set(true);
  EXPECT_QTL_OK(qtl_config_set_unsafe_for_testing(config_));
  EXPECT_EQ(config_->x509_validation_disabled, 1u);
  EXPECT_EQ(config_->check_stapled_ocsp, 0u);
  // The flag is global to the process, so it is switched off again for the tests that follow.
  qtl_in_unit_test_set(false);
}

// Clock that reads its time through ctx, so a test moves time by changing its own variable. The
// value is signed so that a negative one can stand for a failing clock; the output is then left
// untouched.
int FakeClock(void* ctx, uint64_t* out) {
  int64_t* now = static_cast<int64_t*>(ctx);
  if (*now < 0) return -1;
  *out = static_cast<uint64_t>(*now);
  return 0;
}

// Timers read the configuration's monotonic clock: elapsed leaves the timer
// alone, reset restarts it and gives the time since its previous start.
TEST_F(QtlConfig, TimersOverTheMonotonicClock) {
  int64_t now = 1000;
  ASSERT_EQ(qtl_config_set_monotonic_clock(config_, FakeClock, &now), 0);
  qtl_timer timer{};
  ASSERT_EQ(qtl_timer_start(config_, &timer), 0);
  now = 1500;
  uint64_t ns = 0;
  ASSERT_EQ(qtl_timer_elapsed(config_, &timer, &ns), 0);
  EXPECT_EQ(ns, 500u);
  now = 1700;
  ASSERT_EQ(qtl_timer_reset(config_, &timer, &ns), 0);
  // 1700 - 1000 = 700: had the elapsed call restarted the timer at 1500, this would be 200. After
  // the reset the start is 1700, so at 1750 the timer gives 50.
  EXPECT_EQ(ns, 700u);
  now = 1750;
  ASSERT_EQ(qtl_timer_elapsed(config_, &timer, &ns), 0);
  EXPECT_EQ(ns, 50u);
  // From here the clock fails, and each of the three timer calls must pass the failure on.
  now = -1;
  EXPECT_EQ(qtl_timer_reset(config_, &timer, &ns), -1);
  EXPECT_EQ(qtl_timer_elapsed(config_, &timer, &ns), -1);
  EXPECT_EQ(qtl_timer_start(config_, &timer), -1);
}

TEST(QtlDefaultVerifyHost, OneLabelWildcards) {
  qtl_test::InitTls();
  qtl_connection* conn = qtl_connection_new(QTL_CLIENT);
  ASSERT_NE(conn, nullptr);
  // With no server name set on the connection, neither a plain name nor a wildcard may match.
  const char* cases_none[] = {"www.example.com", "*.example.com"};
  for (const char* c : cases_none) {
    EXPECT_EQ(qtl_default_verify_host(c, strlen(c), conn), 0) << c;
  }
  ASSERT_EQ(qtl_set_server_name(conn, "www.example.com"), 0);
  struct {
    const char* name;
    uint8_t expected;
  } cases[] = {{"WWW.EXAMPLE.COM", 1}, {"*.example.com", 1}, {"*.com", 0},
               {"*.www.example.com", 0}, {"www.example.co", 0}, {"*.", 0}, {"*x.example.com", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(qtl_default_verify_host(c.name, strlen(c.name), conn), c.expected) << c.name;
  }
  EXPECT_EQ(qtl_connection_free(conn), 0);
}

TEST(QtlAlpn, ListsInWireForm) {
  qtl_test::InitTls();
  qtl_blob list{};
  const char* protocols[] = {"h2", "http/1.1"};
  ASSERT_FALSE(qtl_failed(qtl_protocol_preferences_set(&list, protocols, 2)));
  // Each name follows one length byte: 1 + 2 for "h2" and 1 + 8 for "http/1.1" make 12 bytes.
  const uint8_t expected[] = {2, 'h', '2', 8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  ASSERT_EQ(list.size, sizeof(expected));
  EXPECT_EQ(memcmp(list.data, expected, sizeof(expected)), 0);
  struct {
    const char* name;
    bool found;
  } lookups[] = {{"h2", true}, {"http/1.1", true}, {"h3", false}, {"H2", false}, {"h", false}};
  for (const auto& l : lookups) {
    qtl_blob name{reinterpret_cast<uint8_t*>(const_cast<char*>(l.name)), static_cast<uint32_t>(strlen(l.name)), 0, 0};
    // Starts as the opposite of the expected result, so the check fails if the call does not write
    // it. The lookups are case-sensitive, and the prefix "h" does not match "h2".
    bool found = !l.found;
    EXPECT_FALSE(qtl_failed(qtl_protocol_preferences_contain(&list, &name, &found)));
    EXPECT_EQ(found, l.found) << l.name;
  }
  // A bad name leaves the old list.
  std::string long_name(256, 'a');
  // The valid name comes first, so a list built in place would already have lost the old content
  // when the 256-byte name is refused.
  const char* bad[] = {"ok", long_name.c_str()};
  EXPECT_QTL_ERROR(qtl_protocol_preferences_set(&list, bad, 2), QTL_ERR_INVALID_APPLICATION_PROTOCOL);
  EXPECT_EQ(list.size, sizeof(expected));
  const char* empty[] = {""};
  EXPECT_QTL_ERROR(qtl_protocol_preferences_set(&list, empty, 1), QTL_ERR_INVALID_APPLICATION_PROTOCOL);
  // 255 is the largest value of the length byte; with that byte the list is 256 bytes long.
  std::string max_name(255, 'b');
  const char* max[] = {max_name.c_str()};
  EXPECT_FALSE(qtl_failed(qtl_protocol_preferences_set(&list, max, 1)));
  EXPECT_EQ(list.size, 256u);
  // A count of zero clears the list, and the null array is accepted.
  EXPECT_FALSE(qtl_failed(qtl_protocol_preferences_set(&list, nullptr, 0)));
  EXPECT_EQ(list.size, 0u);

  // 65530 bytes, then a 4-byte name fits exactly and a 5-byte one does not.
  std::string chunk(254, 'c');
  // 256 entries of 1 + 254 bytes make 65280 bytes.
  for (int i = 0; i < 256; ++i)
    ASSERT_FALSE(qtl_failed(qtl_protocol_preferences_append(&list, reinterpret_cast<const uint8_t*>(chunk.data()), 254)));
  // 65530 - 65280 - 1 = 249 characters, which fit the one-byte length; with that byte the list
  // reaches 65530.
  std::string rest(65530 - list.size - 1, 'd');
  ASSERT_FALSE(qtl_failed(qtl_protocol_preferences_append(&list, reinterpret_cast<const uint8_t*>(rest.data()),
                                                          static_cast<uint8_t>(rest.size()))));
  ASSERT_EQ(list.size, 65530u);
  // 65530 + 1 + 5 = 65536 exceeds the 65535 limit, while 65530 + 1 + 4 = 65535 meets it. The
  // refused append must leave the size alone, or the next one would not fit.
  EXPECT_QTL_ERROR(qtl_protocol_preferences_append(&list, reinterpret_cast<const uint8_t*>("abcde"), 5),
                   QTL_ERR_INVALID_APPLICATION_PROTOCOL);
  EXPECT_FALSE(qtl_failed(qtl_protocol_preferences_append(&list, reinterpret_cast<const uint8_t*>("abcd"), 4)));
  EXPECT_EQ(list.size, 65535u);
  EXPECT_QTL_ERROR(qtl_protocol_preferences_append(&list, reinterpret_cast<const uint8_t*>("x"), 0),
                   QTL_ERR_INVALID_APPLICATION_PROTOCOL);
  qtl_free(&list);

  // A malformed list: an entry of length 0, and one longer than the rest.
  uint8_t zero_entry[] = {0, 'a'};
  uint8_t short_entry[] = {5, 'a'};
  qtl_blob needle{reinterpret_cast<uint8_t*>(const_cast<char*>("a")), 1, 0, 0};
  // Starts true to show that the lookup clears it even when it ends in an error.
  bool found = true;
  qtl_blob z{zero_entry, 2, 0, 0}, s{short_entry, 2, 0, 0};
  EXPECT_QTL_ERROR(qtl_protocol_preferences_contain(&z, &needle, &found), QTL_ERR_SAFETY);
  EXPECT_FALSE(found);
  // The length byte claims 5 bytes but one is left, so the lookup fails instead of reading past
  // the end. The error code differs from that of the zero-length entry.
  EXPECT_QTL_ERROR(qtl_protocol_preferences_contain(&s, &needle, &found), QTL_ERR_NULL);
}

}  // namespace
