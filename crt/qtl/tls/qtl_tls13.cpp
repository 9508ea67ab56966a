/*
 * Keeps the process-wide default-config flag and highest protocol version, which the enable,
 * disable and reset functions set as a pair, and answers small TLS 1.3 questions about signing
 * support, cipher bytes and middlebox compatibility.
 */
#include "tls/qtl_tls13.h"

#include "crypto/qtl_pkey.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_connection.h"
#include "utils/qtl_safety.h"

bool qtl_use_default_tls13_config_flag = false;
uint8_t qtl_highest_protocol_version = QTL_TLS13;

bool qtl_use_default_tls13_config() { return qtl_use_default_tls13_config_flag; }

bool qtl_is_tls13_fully_supported() { return qtl_is_rsa_pss_signing_supported() && qtl_is_rsa_pss_certs_supported(); }

int qtl_enable_tls13() {
  qtl_use_default_tls13_config_flag = true;
  qtl_highest_protocol_version = QTL_TLS13;
  return 0;
}

int qtl_disable_tls13() {
  QTL_ENSURE(qtl_in_unit_test(), QTL_ERR_NOT_IN_UNIT_TEST);
  qtl_use_default_tls13_config_flag = false;
  qtl_highest_protocol_version = QTL_TLS12;
  return 0;
}

int qtl_reset_tls13() {
  QTL_ENSURE(qtl_in_unit_test(), QTL_ERR_NOT_IN_UNIT_TEST);
  // Restores the initial values: the flag is off, yet the highest version stays at TLS 1.3, unlike
  // after qtl_disable_tls13.
  qtl_use_default_tls13_config_flag = false;
  qtl_highest_protocol_version = QTL_TLS13;
  return 0;
}

bool qtl_is_valid_tls13_cipher(const uint8_t version[2]) {
  // Accepts {0x13, 0x01} to {0x13, 0x05}; {0x13, 0x06} and null give false.
  return version != nullptr && version[0] == 0x13 && version[1] >= 0x01 && version[1] <= 0x05;
}

bool qtl_is_middlebox_compat_enabled(qtl_connection* conn) {
  if (conn == nullptr || qtl_connection_get_protocol_version(conn) < QTL_TLS13) return false;
  // QUIC on either the connection or its config turns the mode off, as QUIC carries no CCS
  // records.
  return !(conn->quic_enabled || (conn->config != nullptr && conn->config->quic_enabled));
}
