/*
 * Checks a peer's certificate chain and stapled OCSP response with OpenSSL. A trust store is
 * filled first and a validator initialised against it; the chain check then reads the certificates
 * off the wire, checks the host name, builds a path to the store and hands out the first
 * certificate's public key. The validator's state orders the steps: the chain check needs
 * QTL_X509_INIT, and a verified chain sets QTL_X509_VALIDATED, which the OCSP check needs before
 * it judges a response. Both share store_ctx, from which the OCSP check takes the verified chain.
 * A validator that skips validation still parses the chain and yields the key.
 */
#include "tls/qtl_x509_validator.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/ocsp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>
#include <cstring>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake_calls.h"
#include "utils/qtl_asn1_time.h"
#include "utils/qtl_safety.h"

#define QTL_NS_PER_SEC 1000000000ULL

namespace {

const uint32_t kDerStart = 2048;
// OpenSSL's reason code for a certificate that the store already holds.
const int kCertAlreadyInHashTable = 101;
// The buffer for the name is one byte longer, so a name of 254 bytes still ends in a zero byte.
const size_t kMaxCommonNameLen = 254;
// The longest IPv6 text has 45 characters, so it fits with its terminator.
const size_t kIpTextLen = 47;

// Creates the store on first use, so several loads can add to the same store.
int EnsureStore(qtl_x509_trust_store* store) {
  if (store->trust_store == nullptr) {
    store->trust_store = X509_STORE_new();
    QTL_ENSURE_REF(store->trust_store);
  }
  return 0;
}

// Resetting the pointer lets a later load start with a new store and makes a second call do
// nothing.
void FreeStore(qtl_x509_trust_store* store) {
  X509_STORE_free(store->trust_store);
  store->trust_store = nullptr;
}

bool CallHostCheck(qtl_connection* conn, const char* name, size_t len) {
  return conn->verify_host_cb(name, len, conn->verify_host_ctx) != 0;
}

// Alternative names before the common name (RFC 6125 6.4.4).
bool VerifyHostInformation(qtl_connection* conn, X509* leaf) {
  // Set by DNS and IP entries but not by URI entries: a leaf whose alternative names are all URIs
  // can still be matched by its common name.
  bool san_present = false;
  GENERAL_NAMES* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf, NID_subject_alt_name, nullptr, nullptr));
  bool matched = false;
  if (names != nullptr) {
    const int count = sk_GENERAL_NAME_num(names);
    for (int i = 0; i < count && !matched; ++i) {
      GENERAL_NAME* gn = sk_GENERAL_NAME_value(names, i);
      if (gn == nullptr) continue;
      if (gn->type == GEN_DNS || gn->type == GEN_URI) {
        ASN1_STRING* s = gn->type == GEN_DNS ? gn->d.dNSName : gn->d.uniformResourceIdentifier;
        if (gn->type == GEN_DNS) san_present = true;
        matched = CallHostCheck(conn, reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                                static_cast<size_t>(ASN1_STRING_length(s)));
      } else if (gn->type == GEN_IPADD) {
        san_present = true;
        const int len = ASN1_STRING_length(gn->d.iPAddress);
        // Only 4-byte (IPv4) and 16-byte (IPv6) addresses are turned into text. An entry of
        // another length is passed over, yet it has already ruled out the common name.
        if (len != 4 && len != 16) continue;
        char text[kIpTextLen] = {0};
        qtl_blob out{};
        qtl_blob_init(&out, reinterpret_cast<uint8_t*>(text), sizeof(text));
        if (qtl_failed(qtl_inet_ntop(len == 4 ? 2 : 10, ASN1_STRING_get0_data(gn->d.iPAddress), &out))) continue;
        matched = CallHostCheck(conn, text, strlen(text));
      }
    }
    // X509_get_ext_d2i returns a decoded copy that the caller owns, so it is freed whether or not
    // a name matched.
    GENERAL_NAMES_free(names);
  }
  if (matched) return true;
  if (san_present) return false;

  X509_NAME* subject = X509_get_subject_name(leaf);
  if (subject == nullptr) return false;
  // The search resumes after idx each time, so last ends on the final common name of the subject.
  // With common names at entries 1 and 4, idx runs 1, 4, -1 and last is 4.
  int idx = -1, last = -1;
  while ((idx = X509_NAME_get_index_by_NID(subject, NID_commonName, idx)) >= 0) last = idx;
  if (last < 0) return false;
  ASN1_STRING* cn = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, last));
  if (cn == nullptr) return false;
  switch (ASN1_STRING_type(cn)) {
    case V_ASN1_TELETEXSTRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_UNIVERSALSTRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_BMPSTRING:
      break;
    default:
      return false;
  }
  const size_t len = static_cast<size_t>(ASN1_STRING_length(cn));
  if (len > kMaxCommonNameLen) return false;
  char buf[kMaxCommonNameLen + 1] = {0};
  memcpy(buf, ASN1_STRING_get0_data(cn), len);
  return CallHostCheck(conn, buf, len);
}

}  // namespace

bool qtl_x509_ocsp_stapling_supported() { return true; }

void qtl_x509_trust_store_init_empty(qtl_x509_trust_store* store) { store->trust_store = nullptr; }

// Tells whether a store object exists; the certificates in it are not counted.
bool qtl_x509_trust_store_has_certs(const qtl_x509_trust_store* store) {
  return store != nullptr && store->trust_store != nullptr;
}

// On failure the whole store is dropped, along with certificates that earlier calls had added.
int qtl_x509_trust_store_from_system_defaults(qtl_x509_trust_store* store) {
  QTL_ENSURE_REF(store);
  QTL_TRY(EnsureStore(store));
  if (X509_STORE_set_default_paths(store->trust_store) != 1) {
    FreeStore(store);
    QTL_BAIL(QTL_ERR_X509_TRUST_STORE);
  }
  X509_STORE_set_flags(store->trust_store, X509_VP_FLAG_DEFAULT);
  return 0;
}

// Adds each certificate of the PEM text to the store. The loop decodes before it tests for the end
// of the text. A bad block stops it with -1, but the certificates before that block stay in the
// store.
int qtl_x509_trust_store_add_pem(qtl_x509_trust_store* store, const char* pem) {
  QTL_ENSURE_REF(store);
  QTL_ENSURE_REF(pem);
  QTL_TRY(EnsureStore(store));
  qtl_stuffer in{}, der{};
  QTL_TRY(qtl_stuffer_alloc_ro_from_string(&in, pem));
  if (qtl_stuffer_growable_alloc(&der, kDerStart) != 0) {
    qtl_stuffer_free(&in);
    return -1;
  }
  int rc = -1;
  for (;;) {
    // One buffer serves all blocks, so the previous certificate must be cleared before the next is
    // decoded.
    qtl_stuffer_wipe(&der);
    if (qtl_stuffer_certificate_from_pem(&in, &der) != 0) break;
    const uint32_t len = qtl_stuffer_data_available(&der);
    const unsigned char* p = der.blob.data + der.read_cursor;
    X509* cert = len == 0 ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(len));
    if (cert == nullptr) {
      QTL_RAISE(QTL_ERR_DECODE_CERTIFICATE);
      break;
    }
    // Empties OpenSSL's error queue so that the error read below can only come from this
    // X509_STORE_add_cert call.
    ERR_clear_error();
    if (X509_STORE_add_cert(store->trust_store, cert) != 1) {
      const unsigned long err = ERR_peek_last_error();
      // A duplicate counts as added: its error is cleared and the loop goes on. Other errors end
      // the load.
      if (ERR_GET_REASON(err) != kCertAlreadyInHashTable) {
        X509_free(cert);
        QTL_RAISE(QTL_ERR_DECODE_CERTIFICATE);
        break;
      }
      ERR_clear_error();
    }
    // The store holds its own reference to the certificate, so this one is released after a
    // successful add too.
    X509_free(cert);
    // PEM files end in a line break: white space after the last block is
    // no further text, so such a file is read whole.
    uint32_t skipped = 0;
    qtl_stuffer_skip_whitespace(&in, &skipped);
    if (qtl_stuffer_data_available(&in) == 0) {
      rc = 0;
      break;
    }
  }
  qtl_stuffer_free(&der);
  qtl_stuffer_free(&in);
  return rc;
}

// Loads a CA file, a directory or both; OpenSSL accepts null for one of them but fails if both are
// null. As with the system defaults, a failure drops the whole store.
int qtl_x509_trust_store_from_ca_file(qtl_x509_trust_store* store, const char* ca_pem_filename, const char* ca_dir) {
  QTL_ENSURE_REF(store);
  QTL_TRY(EnsureStore(store));
  if (X509_STORE_load_locations(store->trust_store, ca_pem_filename, ca_dir) != 1) {
    FreeStore(store);
    QTL_BAIL(QTL_ERR_X509_TRUST_STORE);
  }
  // Any certificate of the store may end a chain.
  X509_STORE_set_flags(store->trust_store, X509_VP_FLAG_DEFAULT | X509_V_FLAG_PARTIAL_CHAIN);
  return 0;
}

void qtl_x509_trust_store_wipe(qtl_x509_trust_store* store) {
  if (store != nullptr) FreeStore(store);
}

// Sets up a validator that parses chains without verifying them, so it needs neither a trust store
// nor a store_ctx. The struct is overwritten without freeing what it held: wipe a used validator
// before initialising it again.
int qtl_x509_validator_init_no_x509_validation(qtl_x509_validator* validator) {
  QTL_ENSURE_REF(validator);
  *validator = qtl_x509_validator{};
  validator->skip_cert_validation = 1;
  validator->max_chain_depth = QTL_DEFAULT_MAX_CHAIN_DEPTH;
  validator->cert_chain_from_wire = sk_X509_new_null();
  QTL_ENSURE_REF(validator->cert_chain_from_wire);
  validator->state = QTL_X509_INIT;
  return 0;
}

// Borrows trust_store, which must outlive the validator. Like the other initialiser, it overwrites
// the struct without freeing its contents.
int qtl_x509_validator_init(qtl_x509_validator* validator, qtl_x509_trust_store* trust_store, uint8_t check_ocsp) {
  QTL_ENSURE_REF(validator);
  QTL_ENSURE_REF(trust_store);
  *validator = qtl_x509_validator{};
  validator->trust_store = trust_store;
  validator->check_stapled_ocsp = check_ocsp;
  validator->max_chain_depth = QTL_DEFAULT_MAX_CHAIN_DEPTH;
  // The context is created only if the store exists by now. Fill the trust store before this call:
  // with no store_ctx the chain check fails, even if certificates are loaded later.
  if (trust_store->trust_store != nullptr) {
    validator->store_ctx = X509_STORE_CTX_new();
    QTL_ENSURE_REF(validator->store_ctx);
  }
  validator->cert_chain_from_wire = sk_X509_new_null();
  QTL_ENSURE_REF(validator->cert_chain_from_wire);
  // Set last, so a failed allocation above leaves the state at QTL_X509_UNINIT and the chain check
  // refuses the validator.
  validator->state = QTL_X509_INIT;
  return 0;
}

// Call this after initialisation, which puts the depth back to the default. Zero is refused, as
// the reader would then accept no certificate at all.
int qtl_x509_validator_set_max_chain_depth(qtl_x509_validator* validator, uint16_t max_depth) {
  QTL_ENSURE_REF(validator);
  QTL_ENSURE(max_depth > 0, QTL_ERR_INVALID_ARGUMENT);
  validator->max_chain_depth = max_depth;
  return 0;
}

// Frees the context and the received certificates but not the borrowed trust store. The struct is
// zeroed afterwards, so a second wipe finds nothing to free, and the validator must be initialised
// again before use.
void qtl_x509_validator_wipe(qtl_x509_validator* validator) {
  if (validator == nullptr) return;
  if (validator->store_ctx != nullptr) X509_STORE_CTX_free(validator->store_ctx);
  if (validator->cert_chain_from_wire != nullptr) sk_X509_pop_free(validator->cert_chain_from_wire, X509_free);
  *validator = qtl_x509_validator{};
}

bool qtl_x509_validator_is_cert_chain_validated(const qtl_x509_validator* validator) {
  return validator != nullptr &&
         (validator->state == QTL_X509_VALIDATED || validator->state == QTL_X509_OCSP_VALIDATED);
}

// Looks up the certificate's signature algorithm in the preference list by its OpenSSL NID. The
// first scheme with that NID decides: it passes, unless it uses SHA-1 and the connection runs TLS
// 1.3 or later. With no match the certificate is untrusted.
qtl_result qtl_validate_sig_scheme_supported(qtl_connection* conn, X509* x509_cert,
                                             const qtl_signature_preferences* prefs) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(x509_cert);
  QTL_ENSURE_REF_RES(prefs);
  const int nid = X509_get_signature_nid(x509_cert);
  for (uint8_t i = 0; i < prefs->count; ++i) {
    const qtl_signature_scheme* scheme = prefs->signature_schemes[i];
    if (scheme == nullptr || scheme->libcrypto_nid != nid) continue;
    QTL_ENSURE_RES(!(conn->actual_protocol_version >= QTL_TLS13 && scheme->hash_alg == QTL_HASH_SHA1),
                   QTL_ERR_CERT_UNTRUSTED);
    return QTL_RESULT_OK;
  }
  QTL_BAIL_RES(QTL_ERR_CERT_UNTRUSTED);
}

qtl_result qtl_validate_certificate_signature(qtl_connection* conn, X509* x509_cert) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(x509_cert);
  const qtl_security_policy* policy = nullptr;
  if (qtl_connection_get_security_policy(conn, &policy) != 0) return QTL_RESULT_ERROR;
  // A policy without certificate signature preferences sets no limit here.
  if (policy->certificate_signature_preferences == nullptr) return QTL_RESULT_OK;
  X509_NAME* issuer = X509_get_issuer_name(x509_cert);
  X509_NAME* subject = X509_get_subject_name(x509_cert);
  QTL_ENSURE_REF_RES(issuer);
  QTL_ENSURE_REF_RES(subject);
  // Equal issuer and subject names mark a self-issued certificate, such as a root, whose signature
  // algorithm is not held against the preferences.
  if (X509_NAME_cmp(issuer, subject) == 0) return QTL_RESULT_OK;
  return qtl_validate_sig_scheme_supported(conn, x509_cert, policy->certificate_signature_preferences);
}

namespace {

// What the reader hands back besides the chain itself. There is no destructor: the caller must
// free first_extensions, and must free public_key or pass it on.
struct ChainRead {
  qtl_pkey public_key;
  qtl_pkey_type type = QTL_PKEY_TYPE_UNKNOWN;
  bool have_key = false;
  qtl_parsed_extensions_list* first_extensions = nullptr;
};

// Reads entries until the input ends or the chain holds max_chain_depth certificates; bytes left
// over are for the caller to judge. An entry is a 3-byte length and the DER certificate, followed
// in TLS 1.3 by an extension list. The length bytes 00 04 D2, for instance, announce 1234 bytes of
// DER.
int ReadCertificates(qtl_x509_validator* v, qtl_connection* conn, qtl_stuffer* in, ChainRead* read) {
  const bool tls13 = conn->actual_protocol_version >= QTL_TLS13;
  while (qtl_stuffer_data_available(in) > 0 &&
         static_cast<uint32_t>(sk_X509_num(v->cert_chain_from_wire)) < v->max_chain_depth) {
    uint32_t len = 0;
    QTL_ENSURE(qtl_stuffer_read_uint24(in, &len) == 0, QTL_ERR_CERT_UNTRUSTED);
    QTL_ENSURE(len > 0 && len <= qtl_stuffer_data_available(in), QTL_ERR_CERT_UNTRUSTED);
    const uint8_t* data = static_cast<const uint8_t*>(qtl_stuffer_raw_read(in, len));
    QTL_ENSURE_REF(data);
    const unsigned char* p = data;
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(len));
    QTL_ENSURE(cert != nullptr, QTL_ERR_CERT_UNTRUSTED);
    // A successful push gives the certificate to the validator's stack, so later errors need not
    // free it here: the wipe does. A failed push leaves it with this function.
    if (sk_X509_push(v->cert_chain_from_wire, cert) <= 0) {
      X509_free(cert);
      QTL_BAIL(QTL_ERR_CERT_UNTRUSTED);
    }
    if (!v->skip_cert_validation) QTL_TRY(qtl_validate_certificate_signature(conn, cert));
    // Only the first certificate's key is kept, since that is the leaf, whose key the peer uses in
    // the handshake.
    if (!read->have_key) {
      qtl_blob der{};
      QTL_TRY(qtl_blob_init(&der, const_cast<uint8_t*>(data), len));
      read->have_key = true;
      QTL_ENSURE(qtl_asn1der_to_public_key_and_type(&read->public_key, &read->type, &der) == 0,
                 QTL_ERR_CERT_UNTRUSTED);
    }
    // Each list must be parsed, even though only the first is kept, because the next certificate
    // starts right behind it in the input.
    if (tls13) {
      qtl_parsed_extensions_list* parsed = qtl_parsed_extensions_list_new();
      QTL_ENSURE_REF(parsed);
      if (qtl_extension_list_parse(in, parsed) != 0) {
        qtl_parsed_extensions_list_free(parsed);
        return -1;
      }
      if (read->first_extensions == nullptr) {
        read->first_extensions = parsed;
      } else {
        qtl_parsed_extensions_list_free(parsed);
      }
    }
  }
  return 0;
}

int VerifyChain(qtl_x509_validator* v, qtl_connection* conn) {
  X509* leaf = sk_X509_value(v->cert_chain_from_wire, 0);
  QTL_ENSURE(leaf != nullptr, QTL_ERR_CERT_UNTRUSTED);
  // The host name is tested before any path is built, and only if the connection has a callback
  // for it.
  if (conn->verify_host_cb != nullptr) QTL_ENSURE(VerifyHostInformation(conn, leaf), QTL_ERR_CERT_UNTRUSTED);
  // The received stack serves OpenSSL as untrusted certificates for building the path; trust comes
  // from the store alone.
  QTL_ENSURE(X509_STORE_CTX_init(v->store_ctx, v->trust_store->trust_store, leaf, v->cert_chain_from_wire) == 1,
             QTL_ERR_CERT_UNTRUSTED);
  // Depth and time must be set after X509_STORE_CTX_init, which resets the context's parameters.
  X509_STORE_CTX_set_depth(v->store_ctx, v->max_chain_depth);
  uint64_t now = 0;
  qtl_config_wall_clock(conn->config, &now);
  // The configured clock counts nanoseconds and OpenSSL wants seconds: 1700000000500000000 becomes
  // 1700000000.
  X509_STORE_CTX_set_time(v->store_ctx, 0, static_cast<time_t>(now / QTL_NS_PER_SEC));
  QTL_ENSURE(X509_verify_cert(v->store_ctx) == 1, QTL_ERR_CERT_UNTRUSTED);
  v->state = QTL_X509_VALIDATED;
  return 0;
}

}  // namespace

// Reads and, unless told to skip, verifies a chain. pkey_type and public_key_out are written only
// on success, when the caller takes over the key. When validation is skipped the state stays at
// QTL_X509_INIT.
int qtl_x509_validator_validate_cert_chain(qtl_x509_validator* validator, qtl_connection* conn,
                                           uint8_t* cert_chain_in, uint32_t cert_chain_len, qtl_pkey_type* pkey_type,
                                           qtl_pkey* public_key_out) {
  QTL_ENSURE_REF(validator);
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(pkey_type);
  QTL_ENSURE_REF(public_key_out);
  if (!validator->skip_cert_validation) {
    QTL_ENSURE(validator->trust_store != nullptr && validator->trust_store->trust_store != nullptr &&
                   validator->store_ctx != nullptr,
               QTL_ERR_CERT_UNTRUSTED);
  }
  QTL_ENSURE(validator->state == QTL_X509_INIT, QTL_ERR_INVALID_CERT_STATE);
  QTL_ENSURE_REF(validator->cert_chain_from_wire);

  qtl_stuffer in{};
  QTL_ENSURE(cert_chain_in != nullptr || cert_chain_len == 0, QTL_ERR_CERT_UNTRUSTED);
  qtl_blob chain{};
  QTL_ENSURE(qtl_blob_init(&chain, cert_chain_in, cert_chain_len) == 0, QTL_ERR_CERT_UNTRUSTED);
  // The stuffer starts out with nothing to read; moving its write position past the input makes
  // those bytes readable.
  QTL_ENSURE(qtl_stuffer_init(&in, &chain) == 0 && qtl_stuffer_skip_write(&in, cert_chain_len) == 0,
             QTL_ERR_CERT_UNTRUSTED);

  ChainRead read;
  qtl_pkey_zero_init(&read.public_key);
  int rc = ReadCertificates(validator, conn, &in, &read);
  // Bytes remain when the chain is longer than max_chain_depth: at a depth of 7, an eighth
  // certificate fails the check. Without validation the rest is ignored.
  if (rc == 0 && !validator->skip_cert_validation && qtl_stuffer_data_available(&in) > 0) {
    QTL_RAISE(QTL_ERR_CERT_UNTRUSTED);
    rc = -1;
  }
  // An empty input ends up here, and it fails even if validation is skipped.
  if (rc == 0 && sk_X509_num(validator->cert_chain_from_wire) <= 0) {
    QTL_RAISE(QTL_ERR_CERT_UNTRUSTED);
    rc = -1;
  }
  if (rc == 0 && !validator->skip_cert_validation) rc = VerifyChain(validator, conn);
  // Extensions act on the connection, so they are processed only once the chain has passed.
  if (rc == 0 && conn->actual_protocol_version >= QTL_TLS13 && read.first_extensions != nullptr) {
    rc = qtl_extension_list_process(QTL_EXTENSION_LIST_CERTIFICATE, conn, read.first_extensions);
  }
  if (read.first_extensions != nullptr) qtl_parsed_extensions_list_free(read.first_extensions);
  if (rc == 0) {
    *pkey_type = read.type;
    *public_key_out = read.public_key;
    return 0;
  }
  // Freeing the key could change qtl_errno, so the error that caused the failure is kept and put
  // back.
  const int32_t err = qtl_errno;
  qtl_pkey_free(&read.public_key);
  qtl_errno = err;
  return -1;
}

// Judges the stapled response for the leaf alone and returns a qtl_cert_validation_code. If there
// is no check to make, the response is not read and the state moves straight to
// QTL_X509_OCSP_VALIDATED.
int qtl_x509_validator_validate_cert_stapled_ocsp_response(qtl_x509_validator* validator, qtl_connection* conn,
                                                           const uint8_t* ocsp_response, uint32_t size) {
  QTL_ENSURE_REF(validator);
  QTL_ENSURE_REF(conn);
  if (validator->skip_cert_validation || !validator->check_stapled_ocsp) {
    validator->state = QTL_X509_OCSP_VALIDATED;
    return QTL_CERT_OK;
  }
  QTL_ENSURE(validator->state == QTL_X509_VALIDATED, QTL_ERR_INVALID_CERT_STATE);
  // The decoder takes a long. Where long has 32 bits, sizes above 2147483647 are refused; where it
  // has 64, the cast gives 4294967295 and no size exceeds it.
  if (ocsp_response == nullptr || size == 0 || size > static_cast<uint32_t>(LONG_MAX)) return QTL_CERT_ERR_INVALID;

  // The result of each break below that sets no other code.
  int result = QTL_CERT_ERR_INVALID;
  const unsigned char* p = ocsp_response;
  OCSP_RESPONSE* response = d2i_OCSP_RESPONSE(nullptr, &p, static_cast<long>(size));
  OCSP_BASICRESP* basic = nullptr;
  STACK_OF(X509)* chain = nullptr;
  OCSP_CERTID* id = nullptr;
  // Runs once; break leads from every failure to the shared cleanup, where pointers still null are
  // harmless.
  do {
    if (response == nullptr || OCSP_response_status(response) != OCSP_RESPONSE_STATUS_SUCCESSFUL) break;
    basic = OCSP_response_get1_basic(response);
    if (basic == nullptr) break;
    chain = X509_STORE_CTX_get1_chain(validator->store_ctx);
    if (chain == nullptr || sk_X509_num(chain) <= 0) break;
    X509* subject = sk_X509_value(chain, 0);
    X509* issuer = nullptr;
    // The search includes the leaf itself, so a self-signed leaf is its own issuer. If a trusted
    // leaf forms the chain alone and was issued by another certificate, no issuer is found and the
    // response is invalid.
    for (int i = 0; i < sk_X509_num(chain) && issuer == nullptr; ++i) {
      X509* candidate = sk_X509_value(chain, i);
      if (X509_check_issued(candidate, subject) == X509_V_OK) issuer = candidate;
    }
    if (issuer == nullptr) break;
    // 1 means the response's signature and signer were accepted, 0 that they were not, and a
    // negative value that the check itself broke down.
    const int verified = OCSP_basic_verify(basic, chain, validator->trust_store->trust_store, 0);
    if (verified == 0) {
      result = QTL_CERT_ERR_UNTRUSTED;
      break;
    }
    if (verified != 1) {
      result = QTL_CERT_ERR_INTERNAL_ERROR;
      break;
    }
    // The ID combines SHA-1 hashes of the issuer's name and key with the leaf's serial number. A
    // response without an entry for this ID counts as untrusted.
    id = OCSP_cert_to_id(EVP_sha1(), subject, issuer);
    if (id == nullptr) break;
    int status = 0, reason = 0;
    // These will point into basic, so they are not freed separately and must not be used after it
    // is freed.
    ASN1_GENERALIZEDTIME *revtime = nullptr, *thisupd = nullptr, *nextupd = nullptr;
    if (OCSP_resp_find_status(basic, id, &status, &reason, &revtime, &thisupd, &nextupd) != 1) {
      result = QTL_CERT_ERR_UNTRUSTED;
      break;
    }
    uint64_t this_update = 0, next_update = 0, now = 0;
    bool times_ok = thisupd != nullptr &&
                    !qtl_failed(qtl_asn1_time_to_nano_since_epoch_ticks(
                        reinterpret_cast<const char*>(ASN1_STRING_get0_data(thisupd)),
                        static_cast<uint32_t>(ASN1_STRING_length(thisupd)), &this_update));
    if (times_ok && nextupd != nullptr) {
      times_ok = !qtl_failed(qtl_asn1_time_to_nano_since_epoch_ticks(
          reinterpret_cast<const char*>(ASN1_STRING_get0_data(nextupd)),
          static_cast<uint32_t>(ASN1_STRING_length(nextupd)), &next_update));
    } else if (times_ok) {
      // Without a nextUpdate the response is good for one hour: a thisUpdate of 12:00 is accepted
      // up to 13:00.
      next_update = this_update + QTL_DEFAULT_OCSP_NEXT_UPDATE_PERIOD_NS;
    }
    if (qtl_config_wall_clock(conn->config, &now) != 0) break;
    if (!times_ok) {
      result = QTL_CERT_ERR_UNTRUSTED;
      break;
    }
    // Both ends are inclusive, so a response is valid at the very instant of either time.
    if (now < this_update || now > next_update) {
      result = QTL_CERT_ERR_EXPIRED;
      break;
    }
    // Only a good status advances the state. An unknown status matches neither branch and leaves
    // the result invalid.
    if (status == V_OCSP_CERTSTATUS_GOOD) {
      validator->state = QTL_X509_OCSP_VALIDATED;
      result = QTL_CERT_OK;
    } else if (status == V_OCSP_CERTSTATUS_REVOKED) {
      result = QTL_CERT_ERR_REVOKED;
    }
  } while (false);
  OCSP_CERTID_free(id);
  if (chain != nullptr) sk_X509_pop_free(chain, X509_free);
  OCSP_BASICRESP_free(basic);
  OCSP_RESPONSE_free(response);
  return result;
}
