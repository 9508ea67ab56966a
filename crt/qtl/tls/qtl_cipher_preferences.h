// Cipher-preference lists: the suites a security policy allows, best first.
#pragma once

#include <cstdint>

#include "tls/qtl_cipher_suites.h"

// Describes an ordered list of cipher suites by a pointer and a count, and declares one such
// constant for each name in a master list. The server walks a list from the front, so position is
// priority; the client uses it only to check that the server's choice is allowed.
struct qtl_cipher_preferences {
  uint8_t count;
  qtl_cipher_suite* const* suites;
};

// Adding a name here declares the object only; a definition with the same suffix must exist
// wherever it is used.
#define QTL_CIPHER_PREFERENCE_LISTS(X) \
  X(20140601) \
  X(20141001) \
  X(20150202) \
  X(20150214) \
  X(20150306) \
  X(20160411) \
  X(20160804) \
  X(20160824) \
  X(20170210) \
  X(20170328) \
  X(20170328_gcm) \
  X(20170405) \
  X(20170405_gcm) \
  X(20170718) \
  X(20170718_gcm) \
  X(20190120) \
  X(20190121) \
  X(20190122) \
  X(20190214) \
  X(20190214_gcm) \
  X(20190801) \
  X(20210816) \
  X(20210816_gcm) \
  X(20210825) \
  X(20210825_gcm) \
  X(20210831) \
  X(keyvo_fips_tls_1_2_2018_10) \
  X(keyvo_fips_tls_1_2_2021_08) \
  X(keyvo_pq_tls_1_0_2019_06) \
  X(keyvo_pq_tls_1_0_2020_02) \
  X(keyvo_pq_tls_1_0_2020_07) \
  X(keyvo_tls_1_0_2018_10) \
  X(keyvo_tls_1_0_2021_08) \
  X(null) \
  X(pq_sike_test_tls_1_0_2019_11) \
  X(pq_sike_test_tls_1_0_2020_02) \
  X(pq_tls_1_0_2020_12) \
  X(pq_tls_1_0_2021_05_18) \
  X(pq_tls_1_0_2021_05_19) \
  X(pq_tls_1_0_2021_05_22) \
  X(pq_tls_1_0_2021_05_23) \
  X(pq_tls_1_0_2021_05_24) \
  X(pq_tls_1_0_2021_05_25) \
  X(pq_tls_1_0_2021_05_26) \
  X(pq_tls_1_1_2021_05_17) \
  X(pq_tls_1_1_2021_05_21) \
  X(test_all) \
  X(test_all_ecdsa) \
  X(test_all_fips) \
  X(test_all_rsa_kex) \
  X(test_all_tls12) \
  X(test_all_tls13) \
  X(test_ecdsa_priority) \
  X(zyl_crt_sdk_default) \
  X(zyl_crt_sdk_ssl_v3) \
  X(zyl_crt_sdk_tls_13)

// Pastes the suffix onto a fixed prefix, so X(20140601) declares cipher_preferences_20140601.
#define QTL_DECLARE_CIPHER_PREFERENCES(suffix) extern const qtl_cipher_preferences cipher_preferences_##suffix;
QTL_CIPHER_PREFERENCE_LISTS(QTL_DECLARE_CIPHER_PREFERENCES)
#undef QTL_DECLARE_CIPHER_PREFERENCES

