// Certificate key types, cipher-suite authentication and signature
// algorithms: which suites and schemes a server's chains allow, and the
// chain it sends.
#pragma once

#include "crypto/qtl_pkey.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_signature_scheme.h"

struct qtl_connection;
struct qtl_cert_chain_and_key;

int qtl_get_auth_method_for_cert_type(qtl_pkey_type cert_type, qtl_authentication_method* auth_method);
int qtl_is_cipher_suite_valid_for_auth(qtl_connection* conn, const qtl_cipher_suite* cipher_suite);
int qtl_is_sig_scheme_valid_for_auth(qtl_connection* conn, const qtl_signature_scheme* sig_scheme);
int qtl_is_cert_type_valid_for_auth(qtl_connection* conn, qtl_pkey_type cert_type);
int qtl_select_certs_for_server_auth(qtl_connection* conn, qtl_cert_chain_and_key** chosen_certs);
// The chain of that type matching the client's server name exactly, else by
// wildcard, else the configuration's default.
qtl_cert_chain_and_key* qtl_get_compatible_cert_chain_and_key(qtl_connection* conn, qtl_pkey_type cert_type);
