/*
 * Decides which certificate chain, and with it which key type, can authenticate a handshake.
 * Signature algorithms map to key types, key types map to a suite's authentication method, and
 * qtl_get_compatible_cert_chain_and_key turns a key type into a chain from the connection's server
 * name matches or its configuration. The validity checks test a suite, scheme or key type against
 * those mappings and change nothing on the connection. qtl_select_certs_for_server_auth records
 * the chosen chain in handshake_params and needs conn_sig_scheme to be set beforehand.
 */
#include "tls/qtl_auth_selection.h"

#include "tls/qtl_connection.h"

namespace {

// RSA_PSS_RSAE signs with an ordinary RSA key and so shares the RSA slot; only RSA_PSS_PSS asks
// for a chain whose key is itself of the RSA-PSS type.
int CertTypeForSigAlg(qtl_signature_algorithm sig_alg, qtl_pkey_type* cert_type) {
  switch (sig_alg) {
    case QTL_SIGNATURE_RSA:
    case QTL_SIGNATURE_RSA_PSS_RSAE:
      *cert_type = QTL_PKEY_TYPE_RSA;
      return 0;
    case QTL_SIGNATURE_ECDSA:
      *cert_type = QTL_PKEY_TYPE_ECDSA;
      return 0;
    case QTL_SIGNATURE_RSA_PSS_PSS:
      *cert_type = QTL_PKEY_TYPE_RSA_PSS;
      return 0;
    default:
      QTL_BAIL(QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  }
}

bool HasCompatibleChain(qtl_connection* conn, qtl_pkey_type type) {
  return qtl_get_compatible_cert_chain_and_key(conn, type) != nullptr;
}

}  // namespace

qtl_cert_chain_and_key* qtl_get_compatible_cert_chain_and_key(qtl_connection* conn, qtl_pkey_type cert_type) {
  // The type indexes the arrays below, so UNKNOWN, SENTINEL and values beyond them must stop here.
  if (conn == nullptr || cert_type <= QTL_PKEY_TYPE_UNKNOWN || cert_type >= QTL_PKEY_TYPE_SENTINEL) return nullptr;
  // The flag picks the table, not the entry: if an exact match exists for RSA alone, asking for
  // ECDSA returns null even when a wildcard or default ECDSA chain is present.
  if (conn->handshake_params.exact_sni_match_exists) return conn->handshake_params.exact_sni_matches[cert_type];
  if (conn->handshake_params.wildcard_sni_match_exists) return conn->handshake_params.wildcard_sni_matches[cert_type];
  if (conn->config == nullptr) return nullptr;
  return conn->config->default_certs.certs[cert_type];
}

int qtl_get_auth_method_for_cert_type(qtl_pkey_type cert_type, qtl_authentication_method* auth_method) {
  QTL_ENSURE_REF(auth_method);
  switch (cert_type) {
    case QTL_PKEY_TYPE_RSA:
    case QTL_PKEY_TYPE_RSA_PSS:
      *auth_method = QTL_AUTHENTICATION_RSA;
      return 0;
    case QTL_PKEY_TYPE_ECDSA:
      *auth_method = QTL_AUTHENTICATION_ECDSA;
      return 0;
    default:
      QTL_BAIL(QTL_ERR_CERT_TYPE_UNSUPPORTED);
  }
}

int qtl_is_cipher_suite_valid_for_auth(qtl_connection* conn, const qtl_cipher_suite* cipher_suite) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(cipher_suite);
  switch (cipher_suite->auth_method) {
    case QTL_AUTHENTICATION_RSA:
      QTL_ENSURE(HasCompatibleChain(conn, QTL_PKEY_TYPE_RSA) || HasCompatibleChain(conn, QTL_PKEY_TYPE_RSA_PSS),
                 QTL_ERR_CERT_TYPE_UNSUPPORTED);
      return 0;
    case QTL_AUTHENTICATION_ECDSA:
      QTL_ENSURE(HasCompatibleChain(conn, QTL_PKEY_TYPE_ECDSA), QTL_ERR_CERT_TYPE_UNSUPPORTED);
      return 0;
    // Other methods, such as the sentinel, do not tie the suite to a key type, so no chain is
    // looked up.
    default:
      return 0;
  }
}

int qtl_is_sig_scheme_valid_for_auth(qtl_connection* conn, const qtl_signature_scheme* sig_scheme) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(sig_scheme);
  const qtl_cipher_suite* suite = conn->secure.cipher_suite;
  QTL_ENSURE_REF(suite);
  qtl_pkey_type cert_type = QTL_PKEY_TYPE_UNKNOWN;
  QTL_TRY(CertTypeForSigAlg(sig_scheme->sig_alg, &cert_type));
  qtl_cert_chain_and_key* chain = qtl_get_compatible_cert_chain_and_key(conn, cert_type);
  QTL_ENSURE_REF(chain);
  // A scheme bound to a curve fits only a leaf on that curve. The leaf's ec_curve_nid is filled in
  // by qtl_cert_chain_and_key_load.
  if (sig_scheme->signature_curve != nullptr) {
    QTL_ENSURE_REF(chain->private_key);
    QTL_ENSURE_REF(chain->cert_chain);
    QTL_ENSURE_REF(chain->cert_chain->head);
    const qtl_cert* leaf = chain->cert_chain->head;
    QTL_ENSURE(leaf->pkey_type == QTL_PKEY_TYPE_ECDSA, QTL_ERR_SAFETY);
    QTL_ENSURE(leaf->ec_curve_nid == sig_scheme->signature_curve->libcrypto_nid, QTL_ERR_SAFETY);
  }
  // A client is done once chain and curve fit; the checks below apply to the other mode.
  if (conn->mode == QTL_CLIENT) return 0;
  if (sig_scheme->sig_alg == QTL_SIGNATURE_RSA_PSS_PSS) {
    // A suite that names no key exchange keeps this initial true and passes. An RSA-PSS key can
    // sign but not decrypt, so it cannot serve a key exchange that relies on decryption with the
    // certificate key.
    bool ephemeral = true;
    if (suite->key_exchange_alg != nullptr) QTL_TRY(qtl_kex_is_ephemeral(suite->key_exchange_alg, &ephemeral));
    QTL_ENSURE(ephemeral, QTL_ERR_SAFETY);
  }
  if (suite->auth_method != QTL_AUTHENTICATION_METHOD_SENTINEL) {
    qtl_authentication_method method = QTL_AUTHENTICATION_RSA;
    QTL_TRY(qtl_get_auth_method_for_cert_type(cert_type, &method));
    QTL_ENSURE(method == suite->auth_method, QTL_ERR_SAFETY);
  }
  return 0;
}

int qtl_is_cert_type_valid_for_auth(qtl_connection* conn, qtl_pkey_type cert_type) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  qtl_authentication_method method = QTL_AUTHENTICATION_RSA;
  QTL_TRY(qtl_get_auth_method_for_cert_type(cert_type, &method));
  const qtl_authentication_method suite_method = conn->secure.cipher_suite->auth_method;
  QTL_ENSURE(suite_method == QTL_AUTHENTICATION_METHOD_SENTINEL || suite_method == method,
             QTL_ERR_CERT_TYPE_UNSUPPORTED);
  return 0;
}

int qtl_select_certs_for_server_auth(qtl_connection* conn, qtl_cert_chain_and_key** chosen_certs) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(chosen_certs);
  *chosen_certs = nullptr;
  // Both results are cleared before the scheme is examined, so a failure from here on leaves no
  // chain from an earlier selection behind.
  conn->handshake_params.our_chain_and_key = nullptr;
  const qtl_signature_scheme* scheme = conn->handshake_params.conn_sig_scheme;
  QTL_ENSURE_REF(scheme);
  qtl_pkey_type cert_type = QTL_PKEY_TYPE_UNKNOWN;
  QTL_TRY(CertTypeForSigAlg(scheme->sig_alg, &cert_type));
  *chosen_certs = qtl_get_compatible_cert_chain_and_key(conn, cert_type);
  conn->handshake_params.our_chain_and_key = *chosen_certs;
  QTL_ENSURE(*chosen_certs != nullptr, QTL_ERR_CERT_TYPE_UNSUPPORTED);
  return 0;
}
