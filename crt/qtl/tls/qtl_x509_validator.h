// The trust store of a configuration and the per-connection validator of a
// peer's certificate chain and stapled OCSP response.
#pragma once

#include <openssl/types.h>

#include <cstdint>

#include "crypto/qtl_pkey.h"
#include "tls/qtl_signature_scheme.h"
#include "utils/qtl_result.h"

struct qtl_connection;

// Owns its OpenSSL store, which stays null until the first load and again after a wipe or a failed
// file or system load.
struct qtl_x509_trust_store {
  X509_STORE* trust_store;
};

// Values rise as checks succeed; wiping returns to QTL_X509_UNINIT.
enum qtl_x509_validator_state {
  QTL_X509_UNINIT = 0,
  QTL_X509_INIT = 1,
  QTL_X509_VALIDATED = 2,
  QTL_X509_OCSP_VALIDATED = 3
};

// Must be initialised before use and wiped afterwards; its owned pointers are freed only by the
// wipe.
struct qtl_x509_validator {
  // Borrowed, and null if validation is skipped.
  qtl_x509_trust_store* trust_store;
  // Owned. After verification it keeps the built chain for the OCSP check.
  X509_STORE_CTX* store_ctx;
  uint8_t skip_cert_validation;
  uint8_t check_stapled_ocsp;
  // At least 1. It limits both the certificates read from the wire and the depth OpenSSL may
  // verify.
  uint16_t max_chain_depth;
  // Owned, together with its certificates, in the order received: the leaf comes first.
  STACK_OF(X509)* cert_chain_from_wire;
  // Holds a qtl_x509_validator_state.
  int32_t state;
};

// Success is 0 and failures are negative.
enum qtl_cert_validation_code {
  QTL_CERT_OK = 0,
  QTL_CERT_ERR_UNTRUSTED = -1,
  QTL_CERT_ERR_REVOKED = -2,
  QTL_CERT_ERR_EXPIRED = -3,
  QTL_CERT_ERR_TYPE_UNSUPPORTED = -4,
  QTL_CERT_ERR_INVALID = -5,
  QTL_CERT_ERR_MAX_CHAIN_DEPTH_EXCEEDED = -6,
  QTL_CERT_ERR_INTERNAL_ERROR = -7
};

// Counts the leaf: at most seven certificates are read unless the limit is changed.
#define QTL_DEFAULT_MAX_CHAIN_DEPTH 7
// 3600 seconds in nanoseconds, added to thisUpdate when a response has no nextUpdate.
#define QTL_DEFAULT_OCSP_NEXT_UPDATE_PERIOD_NS 3600000000000ULL

bool qtl_x509_ocsp_stapling_supported();
void qtl_x509_trust_store_init_empty(qtl_x509_trust_store* store);
bool qtl_x509_trust_store_has_certs(const qtl_x509_trust_store* store);
int qtl_x509_trust_store_from_system_defaults(qtl_x509_trust_store* store);
int qtl_x509_trust_store_add_pem(qtl_x509_trust_store* store, const char* pem);
int qtl_x509_trust_store_from_ca_file(qtl_x509_trust_store* store, const char* ca_pem_filename,
                                      const char* ca_dir);
void qtl_x509_trust_store_wipe(qtl_x509_trust_store* store);

int qtl_x509_validator_init_no_x509_validation(qtl_x509_validator* validator);
int qtl_x509_validator_init(qtl_x509_validator* validator, qtl_x509_trust_store* trust_store,
                            uint8_t check_ocsp);
int qtl_x509_validator_set_max_chain_depth(qtl_x509_validator* validator, uint16_t max_depth);
void qtl_x509_validator_wipe(qtl_x509_validator* validator);
int qtl_x509_validator_validate_cert_chain(qtl_x509_validator* validator, qtl_connection* conn,
                                           uint8_t* cert_chain_in, uint32_t cert_chain_len,
                                           qtl_pkey_type* pkey_type, qtl_pkey* public_key_out);
int qtl_x509_validator_validate_cert_stapled_ocsp_response(qtl_x509_validator* validator, qtl_connection* conn,
                                                           const uint8_t* ocsp_response, uint32_t size);
bool qtl_x509_validator_is_cert_chain_validated(const qtl_x509_validator* validator);
qtl_result qtl_validate_certificate_signature(qtl_connection* conn, X509* x509_cert);
qtl_result qtl_validate_sig_scheme_supported(qtl_connection* conn, X509* x509_cert,
                                             const qtl_signature_preferences* cert_sig_preferences);
