// Post-quantum KEM preferences of the security policies: the KEMs of TLS 1.2
// hybrid suites and the hybrid groups of TLS 1.3.
#pragma once

#include <cstdint>

#include "tls/qtl_kex.h"

// Describes a policy's post-quantum choices as two separate counted lists, one per protocol
// version, and declares the ready-made constant objects.
#define QTL_MAX_KEM_GROUPS 10

// Holds pointers to static arrays and owns nothing. Entries are in order of preference.
struct qtl_kem_preferences {
  // Must equal the length of kems; zero allows kems to be null.
  uint8_t kem_count;
  const qtl_kem_algorithm* const* kems;
  // Independent of kem_count; zero means no hybrid group for TLS 1.3.
  uint8_t tls13_kem_group_count;
  const qtl_kem_group* const* tls13_kem_groups;
};

extern const qtl_kem_preferences qtl_kem_preferences_keyvo_pq_tls_1_0_2019_06;
extern const qtl_kem_preferences qtl_kem_preferences_keyvo_pq_tls_1_0_2020_02;
extern const qtl_kem_preferences qtl_kem_preferences_keyvo_pq_tls_1_0_2020_07;
extern const qtl_kem_preferences qtl_kem_preferences_pq_sike_test_tls_1_0_2019_11;
extern const qtl_kem_preferences qtl_kem_preferences_pq_sike_test_tls_1_0_2020_02;
extern const qtl_kem_preferences qtl_kem_preferences_pq_tls_1_0_2020_12;
extern const qtl_kem_preferences qtl_kem_preferences_pq_tls_1_0_2021_05;
extern const qtl_kem_preferences qtl_kem_preferences_null;

bool qtl_kem_preferences_includes_tls13_kem_group(const qtl_kem_preferences* preferences, uint16_t iana_id);
