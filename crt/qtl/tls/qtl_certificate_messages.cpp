// The certificate messages: the server's Certificate, CertificateStatus and
// ServerHelloDone; CertificateRequest in both forms, the client's
// Certificate and the TLS 1.2-and-older client CertificateVerify.
#include <cstring>

#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_async_pkey.h"
#include "tls/qtl_auth_selection.h"
#include "tls/qtl_certificate.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_messages.h"
#include "tls/qtl_handshake_type_selection.h"
#include "tls/qtl_signature_algorithms.h"

// Writes and parses the certificate-related handshake messages in conn->handshake.io, keeping what
// later messages need in conn->handshake_params. On the client, receiving a request picks the
// chain and signature scheme, the Certificate message sends that chain, and CertificateVerify
// signs the transcript with the scheme. On the server, receiving the client's Certificate stores
// the public key that the CertificateVerify check then uses, so that order is required. The
// receivers validate a chain first and replace a stored key only after the new one has been set
// up.
const uint8_t qtl_cert_type_preference_list[2] = {1, 64};
// Adds type 2 between the two usual ones for configurations with cert_req_dss_legacy_compat set.
// It is only advertised: qtl_cert_req_recv does not accept a request on the strength of type 2
// alone.
const uint8_t qtl_cert_type_preference_list_legacy_dss[3] = {1, 2, 64};

namespace {

constexpr uint8_t kRsaSign = 1;
constexpr uint8_t kEcdsaSign = 64;

// Reads the context byte that opens a TLS 1.3 Certificate message. Older versions have no such
// field, so nothing may be consumed there, or the list length that follows would be read one byte
// late. A non-zero length is refused because a context is used only in authentication after the
// handshake.
int ReadEmptyRequestContext(qtl_connection* conn) {
  if (conn->actual_protocol_version < QTL_TLS13) return 0;
  uint8_t context_length = 0;
  QTL_TRY(qtl_stuffer_read_uint8(&conn->handshake.io, &context_length));
  QTL_ENSURE(context_length == 0, QTL_ERR_BAD_MESSAGE);
  return 0;
}

// The sending half of ReadEmptyRequestContext, with the same version test so that both ends agree
// on whether the byte is present.
int WriteEmptyRequestContext(qtl_connection* conn) {
  if (conn->actual_protocol_version < QTL_TLS13) return 0;
  return qtl_stuffer_write_uint8(&conn->handshake.io, 0);
}

// Validates a received list and gives its leaf key, set up for its type.
int ValidateChain(qtl_connection* conn, uint8_t* list, uint32_t size, qtl_pkey_type* type, qtl_pkey* key) {
  // The key is put into a defined empty state before the validator fills it in.
  QTL_TRY(qtl_pkey_zero_init(key));
  // Whatever reason the validator had for rejecting the chain, the caller sees the single error
  // QTL_ERR_CERT_UNTRUSTED.
  if (qtl_x509_validator_validate_cert_chain(&conn->x509_validator, conn, list, size, type, key) != 0) {
    QTL_BAIL(QTL_ERR_CERT_UNTRUSTED);
  }
  return 0;
}

// A client answers a request with its configuration's single default chain,
// or with none.
int ChooseClientCert(qtl_connection* conn) {
  qtl_config* config = conn->config;
  QTL_ENSURE_REF(config);
  // Having no certificate is not an error: our_chain_and_key is left unset here and
  // qtl_client_cert_send then sends an empty list.
  if (qtl_config_get_num_default_certs(config) == 0) return 0;
  qtl_cert_chain_and_key* chain = qtl_config_get_single_default_cert(config);
  QTL_ENSURE_REF(chain);
  // The key type is known before the scheme is chosen: when the server's
  // list offers nothing the chain can sign with, the default scheme follows
  // the client certificate's key type, and a type not yet recorded would
  // read as RSA and give an ECDSA key an RSA scheme it cannot sign with.
  conn->handshake_params.client_cert_pkey_type = qtl_cert_chain_and_key_get_pkey_type(chain);
  // Needs server_sig_hash_algs from the request, so both receivers parse the request completely
  // before they call this function. If no scheme can be chosen, the chain below is not recorded
  // either.
  QTL_TRY(qtl_choose_sig_scheme_from_peer_preference_list(conn, &conn->handshake_params.server_sig_hash_algs,
                                                          &conn->handshake_params.client_cert_sig_scheme));
  conn->handshake_params.our_chain_and_key = chain;
  return 0;
}

// The scratch state holding a copy of the transcript of one hash.
int TranscriptCopy(qtl_connection* conn, qtl_hash_algorithm alg, qtl_hash_state** out) {
  // Signing or verifying finishes the hash it is given, while the running transcript must go on to
  // cover later messages, so callers get a copy. There is one workspace per connection: a second
  // call overwrites the state returned by the first.
  qtl_hash_state running{};
  QTL_TRY(qtl_handshake_get_hash_state(conn, alg, &running));
  qtl_hash_state* workspace = &conn->handshake.hashes->hash_workspace;
  // The workspace may have held another algorithm, so it is set up for this one before the copy.
  QTL_TRY(qtl_hash_init(workspace, alg));
  QTL_TRY(qtl_hash_copy(workspace, &running));
  *out = workspace;
  return 0;
}

}  // namespace

int qtl_server_cert_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // The chain has to be chosen earlier in the handshake; a server that reaches this message
  // without one fails instead of sending an empty list.
  QTL_ENSURE(conn->handshake_params.our_chain_and_key != nullptr, QTL_ERR_CERT_TYPE_UNSUPPORTED);
  QTL_TRY(WriteEmptyRequestContext(conn));
  return qtl_send_cert_chain(conn, &conn->handshake.io, conn->handshake_params.our_chain_and_key);
}

int qtl_server_cert_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_stuffer* in = &conn->handshake.io;
  QTL_TRY(ReadEmptyRequestContext(conn));
  uint32_t size = 0;
  QTL_TRY(qtl_stuffer_read_uint24(in, &size));
  // Three bytes is the length field of a single certificate, so a shorter list cannot hold one;
  // sizes 0 to 2 are refused. A server must present a certificate, unlike a client, whose empty
  // list qtl_client_cert_recv accepts. The upper bound keeps the list within the bytes received.
  QTL_ENSURE(size <= qtl_stuffer_data_available(in) && size >= 3, QTL_ERR_BAD_MESSAGE);
  uint8_t* list = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, size));
  QTL_ENSURE_REF(list);
  qtl_pkey key{};
  qtl_pkey_type type = QTL_PKEY_TYPE_UNKNOWN;
  QTL_TRY(ValidateChain(conn, list, size, &type, &key));
  // A chain may be valid and still hold a key type that does not fit the authentication agreed for
  // this connection, so the type is checked before the key is set up.
  if (qtl_is_cert_type_valid_for_auth(conn, type) != 0 || qtl_pkey_setup_for_type(&key, type) != 0) {
    // Freeing the key may change qtl_errno, so the original cause is saved and put back for the
    // caller.
    const int32_t err = qtl_errno;
    qtl_pkey_free(&key);
    qtl_errno = err;
    return -1;
  }
  // The key of an earlier certificate is released first. The assignment then hands the new key to
  // the connection, so the local copy must not be freed after this point.
  qtl_pkey_free(&conn->handshake_params.server_public_key);
  conn->handshake_params.server_public_key = key;
  return 0;
}

int qtl_server_status_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_cert_chain_and_key* chain = conn->handshake_params.our_chain_and_key;
  // All three conditions are needed: OCSP stapling agreed, a chain chosen and a response loaded
  // for it. Otherwise the function succeeds with nothing written.
  if (conn->status_type == QTL_STATUS_REQUEST_OCSP && chain != nullptr && chain->ocsp_status.size > 0) {
    return qtl_server_certificate_status_send(conn, &conn->handshake.io);
  }
  return 0;
}

int qtl_server_status_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return qtl_server_certificate_status_recv(conn, &conn->handshake.io);
}

// ServerHelloDone has an empty body, so success without writing is the whole job.
int qtl_server_done_send(qtl_connection* conn) {
  (void)conn;
  return 0;
}

int qtl_server_done_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // A single leftover byte makes the message malformed, since its body must be empty.
  QTL_ENSURE(qtl_stuffer_data_available(&conn->handshake.io) == 0, QTL_ERR_BAD_MESSAGE);
  return 0;
}

// Writes the form used up to TLS 1.2: a counted list of certificate types, the signature schemes
// for TLS 1.2 only, and an empty list of authorities. Without the legacy option the message starts
// with the bytes 02 01 40, with it 03 01 02 40.
int qtl_cert_req_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  qtl_stuffer* out = &conn->handshake.io;
  const bool dss = conn->config->cert_req_dss_legacy_compat;
  const uint8_t* types = dss ? qtl_cert_type_preference_list_legacy_dss : qtl_cert_type_preference_list;
  // sizeof equals the number of entries because they are single bytes. It has to be taken from the
  // arrays themselves, as types is a pointer and would give the pointer's size.
  const uint8_t count = dss ? sizeof(qtl_cert_type_preference_list_legacy_dss) : sizeof(qtl_cert_type_preference_list);
  QTL_TRY(qtl_stuffer_write_uint8(out, count));
  QTL_TRY(qtl_stuffer_write_bytes(out, types, count));
  // TLS 1.0 and 1.1 have no scheme field; a peer of those versions would take its first bytes for
  // the length of the authorities.
  if (conn->actual_protocol_version == QTL_TLS12) QTL_TRY(qtl_send_supported_sig_scheme_list(conn, out));
  // No certificate authorities are named.
  return qtl_stuffer_write_uint16(out, 0);
}

int qtl_tls13_cert_req_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // The zero is the length of the request context, which qtl_tls13_cert_req_recv requires to be
  // empty.
  QTL_TRY(qtl_stuffer_write_uint8(&conn->handshake.io, 0));
  return qtl_extension_list_send(QTL_EXTENSION_LIST_CERT_REQ, conn, &conn->handshake.io);
}

int qtl_cert_req_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_stuffer* in = &conn->handshake.io;
  uint8_t count = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &count));
  const uint8_t* types = static_cast<const uint8_t*>(qtl_stuffer_raw_read(in, count));
  QTL_ENSURE_REF(types);
  // One type this code can sign with is enough: a list of {2, 64} passes, while {2} alone is
  // refused.
  bool found = memchr(types, kRsaSign, count) != nullptr || memchr(types, kEcdsaSign, count) != nullptr;
  QTL_ENSURE(found, QTL_ERR_CERT_TYPE_UNSUPPORTED);
  if (conn->actual_protocol_version == QTL_TLS12) {
    QTL_TRY(qtl_recv_supported_sig_scheme_list(in, &conn->handshake_params.server_sig_hash_algs));
  }
  uint16_t authorities = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &authorities));
  // The names are skipped unread, so they have no influence on which chain the client offers.
  QTL_TRY(qtl_stuffer_skip_read(in, authorities));
  return ChooseClientCert(conn);
}

int qtl_tls13_cert_req_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  uint8_t context_length = 0;
  QTL_TRY(qtl_stuffer_read_uint8(&conn->handshake.io, &context_length));
  QTL_ENSURE(context_length == 0, QTL_ERR_BAD_MESSAGE);
  // TLS 1.3 carries the signature algorithms as an extension, so the extensions must be processed
  // before the client can choose its scheme.
  QTL_TRY(qtl_extension_list_recv(QTL_EXTENSION_LIST_CERT_REQ, conn, &conn->handshake.io));
  return ChooseClientCert(conn);
}

int qtl_client_cert_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_TRY(WriteEmptyRequestContext(conn));
  qtl_cert_chain_and_key* chain = conn->handshake_params.our_chain_and_key;
  if (chain != nullptr) return qtl_send_cert_chain(conn, &conn->handshake.io, chain);
  // A client without a certificate sends no CertificateVerify, so the handshake is told before the
  // empty list goes out.
  QTL_TRY(qtl_conn_set_handshake_no_client_cert(conn));
  return qtl_send_empty_cert_chain(&conn->handshake.io);
}

// Unlike the server's certificate, the chain itself is kept as well as its key. The steps after
// validation share one result code, so that the first failure skips the rest and a single block
// releases the new key.
int qtl_client_cert_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_stuffer* in = &conn->handshake.io;
  QTL_TRY(ReadEmptyRequestContext(conn));
  uint32_t size = 0;
  QTL_TRY(qtl_stuffer_read_uint24(in, &size));
  QTL_ENSURE(size <= qtl_stuffer_data_available(in), QTL_ERR_BAD_MESSAGE);
  // The client declined to authenticate. This is recorded, not rejected, and the handshake goes on
  // without a CertificateVerify.
  if (size == 0) return qtl_conn_set_handshake_no_client_cert(conn);
  uint8_t* list = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, size));
  QTL_ENSURE_REF(list);
  qtl_pkey key{};
  qtl_pkey_type type = QTL_PKEY_TYPE_UNKNOWN;
  QTL_TRY(ValidateChain(conn, list, size, &type, &key));
  qtl_blob raw{};
  int rc = qtl_pkey_setup_for_type(&key, type);
  if (rc == 0) rc = qtl_pkey_check_key_exists(&key);
  if (rc == 0) rc = qtl_blob_init(&raw, list, size);
  // The chain from an earlier message is freed before its field is refilled. If the duplication
  // then fails, that old chain is gone, while the stored key and key type still have their former
  // values.
  if (rc == 0) rc = qtl_free(&conn->handshake_params.client_cert_chain);
  if (rc == 0) rc = qtl_dup(&raw, &conn->handshake_params.client_cert_chain);
  if (rc != 0) {
    const int32_t err = qtl_errno;
    qtl_pkey_free(&key);
    qtl_errno = err;
    return -1;
  }
  // Reached only when each step above succeeded, so the type and the key are replaced together.
  conn->handshake_params.client_cert_pkey_type = type;
  qtl_pkey_free(&conn->handshake_params.client_public_key);
  conn->handshake_params.client_public_key = key;
  return 0;
}

// May be entered more than once for one message, because the private-key operation can finish
// later. The async state tells whether to start signing, keep waiting or move on.
int qtl_client_cert_verify_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->handshake.hashes);
  switch (conn->handshake.async_state) {
    case QTL_ASYNC_INVOKING:
    case QTL_ASYNC_INVOKED: QTL_BAIL(QTL_ERR_ASYNC_BLOCKED);
    // The completion function has already written the signature, so nothing is written again. The
    // reset lets a later asynchronous operation start afresh.
    case QTL_ASYNC_COMPLETE: conn->handshake.async_state = QTL_ASYNC_NOT_INVOKED; return 0;
    default: break;
  }
  const qtl_signature_scheme** scheme = &conn->handshake_params.client_cert_sig_scheme;
  // Before TLS 1.2 the scheme is implied by version and key type and does not appear in the
  // message. From TLS 1.2 on it must have been chosen when the request arrived, and its two-byte
  // value precedes the signature.
  if (conn->actual_protocol_version < QTL_TLS12) {
    QTL_TRY(qtl_choose_default_sig_scheme(conn, scheme, QTL_CLIENT));
  } else {
    QTL_ENSURE_REF(*scheme);
    QTL_TRY(qtl_stuffer_write_uint16(&conn->handshake.io, (*scheme)->iana_value));
  }
  qtl_hash_state* digest = nullptr;
  QTL_TRY(TranscriptCopy(conn, (*scheme)->hash_alg, &digest));
  // The length and the signature are written by the completion function, not here, so the stuffer
  // may hold only the scheme when this returns.
  return qtl_async_pkey_sign(conn, (*scheme)->sig_alg, digest, qtl_client_cert_verify_send_complete);
}

int qtl_client_cert_verify_send_complete(qtl_connection* conn, qtl_blob* signature) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(signature);
  // The length field has two bytes. A signature of 65536 bytes would be cast to a length of 0, so
  // anything above 65535 is refused.
  QTL_ENSURE(signature->size <= UINT16_MAX, QTL_ERR_SIZE_MISMATCH);
  QTL_TRY(qtl_stuffer_write_uint16(&conn->handshake.io, static_cast<uint16_t>(signature->size)));
  QTL_TRY(qtl_stuffer_write_bytes(&conn->handshake.io, signature->data, signature->size));
  // Comes after signing because the transcript needed for the signature must be kept until then.
  return qtl_conn_update_required_handshake_hashes(conn);
}

int qtl_client_cert_verify_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->handshake.hashes);
  qtl_stuffer* in = &conn->handshake.io;
  const qtl_signature_scheme** scheme = &conn->handshake_params.client_cert_sig_scheme;
  // Mirrors the sender: the scheme is derived for old versions and read from the message, then
  // validated, for TLS 1.2.
  if (conn->actual_protocol_version < QTL_TLS12) {
    QTL_TRY(qtl_choose_default_sig_scheme(conn, scheme, QTL_CLIENT));
  } else {
    QTL_TRY(qtl_get_and_validate_negotiated_signature_scheme(conn, in, scheme));
  }
  uint16_t size = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &size));
  uint8_t* bytes = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, size));
  QTL_ENSURE_REF(bytes);
  qtl_blob signature{};
  QTL_TRY(qtl_blob_init(&signature, bytes, size));
  qtl_hash_state* digest = nullptr;
  QTL_TRY(TranscriptCopy(conn, (*scheme)->hash_alg, &digest));
  // Uses the key stored by qtl_client_cert_recv, which proves that the client holds the matching
  // private key. A bad signature returns here, before the handshake hashes are updated.
  QTL_TRY(qtl_pkey_verify(&conn->handshake_params.client_public_key, (*scheme)->sig_alg, digest, &signature));
  return qtl_conn_update_required_handshake_hashes(conn);
}
