// Security policies: what an endpoint may negotiate, chosen by name from one
// selection table whose flags start-up computes.
#pragma once

#include <cstdint>

#include "tls/qtl_cipher_preferences.h"
#include "tls/qtl_ecc_preferences.h"
#include "tls/qtl_kem_preferences.h"
#include "tls/qtl_signature_scheme.h"
#include "utils/qtl_result.h"

struct qtl_security_policy {
  uint8_t minimum_protocol_version;
  const qtl_cipher_preferences* cipher_preferences;
  const qtl_kem_preferences* kem_preferences;
  const qtl_signature_preferences* signature_preferences;
  // Absent: certificate signature algorithms are not checked.
  const qtl_signature_preferences* certificate_signature_preferences;
  const qtl_ecc_preferences* ecc_preferences;
};

struct qtl_security_policy_selection {
  const char* version;  // absent in the terminating row
  const qtl_security_policy* security_policy;
  unsigned ecc_extension_required : 1;
  unsigned pq_kem_extension_required : 1;
  unsigned supports_tls13 : 1;
};

#define QTL_SECURITY_POLICY_ROWS 91
// The rows and the terminating row.
extern qtl_security_policy_selection security_policy_selection[QTL_SECURITY_POLICY_ROWS + 1];

extern const qtl_security_policy security_policy_20170210;
extern const qtl_security_policy security_policy_default_tls13;
extern const qtl_security_policy security_policy_20170405;
extern const qtl_security_policy security_policy_20140601;
extern const qtl_security_policy security_policy_null;
extern const qtl_security_policy security_policy_test_all;

int qtl_security_policies_init();
// The start-up check over any table ending in a row without a name.
int qtl_security_policies_check_table(qtl_security_policy_selection* table);
int qtl_find_security_policy_from_version(const char* version, const qtl_security_policy** security_policy);
// The checks shared by the configuration and connection setters: the named
// policy exists, is complete and its minimum version can be served here.
int qtl_security_policy_find_for_setting(const char* version, const qtl_security_policy** security_policy);

bool qtl_ecc_is_extension_required(const qtl_security_policy* security_policy);
bool qtl_pq_kem_is_extension_required(const qtl_security_policy* security_policy);
bool qtl_security_policy_supports_tls13(const qtl_security_policy* security_policy);

int qtl_validate_kem_preferences(const qtl_kem_preferences* kem_preferences, bool pq_kem_extension_required);
qtl_result qtl_validate_certificate_signature_preferences(const qtl_signature_preferences* preferences);

// TLS 1.3 where libcrypto can sign with RSA-PSS and handle RSA-PSS
// certificates, else TLS 1.2.
uint8_t qtl_get_highest_fully_supported_tls_version();
