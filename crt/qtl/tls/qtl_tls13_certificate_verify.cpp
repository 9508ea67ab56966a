// TLS 1.3 CertificateVerify: a signature over 64 spaces, the signer's context
// and the transcript hash through the preceding Certificate.
#include <cstring>

#include "tls/qtl_async_pkey.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_messages.h"
#include "tls/qtl_signature_algorithms.h"

const uint8_t QTL_CERT_VERIFY_PREFIX[64] = {
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
// The text has 33 characters and its terminating zero fills byte 34. That zero is signed as well:
// it is the separator TLS 1.3 puts between context and transcript hash, so the array must not be
// shortened to the visible text.
const uint8_t QTL_SERVER_CERT_VERIFY_CONTEXT[34] = "TLS 1.3, server CertificateVerify";
const uint8_t QTL_CLIENT_CERT_VERIFY_CONTEXT[34] = "TLS 1.3, client CertificateVerify";

namespace {

// Frees the temporary content and hash state on every path.
struct Scratch {
  // Both members start zeroed because the destructor frees them even when HashContent fails before
  // filling them.
  qtl_stuffer content{};
  qtl_hash_state hash{};
  ~Scratch() {
    qtl_stuffer_free(&content);
    qtl_hash_free(&hash);
  }
};

// Picks the slot for the scheme this side signs with. qtl_tls13_cert_verify_recv fills the
// opposite slot, so a client signs from client_cert_sig_scheme and stores the server's choice in
// conn_sig_scheme.
const qtl_signature_scheme* OwnScheme(qtl_connection* conn) {
  return conn->mode == QTL_CLIENT ? conn->handshake_params.client_cert_sig_scheme
                                  : conn->handshake_params.conn_sig_scheme;
}

// The content to sign or check, hashed with the scheme's hash.
int HashContent(qtl_connection* conn, const qtl_signature_scheme* scheme, int signer, Scratch* s) {
  // Two hashes are involved: the transcript digest inside the content uses the cipher suite's
  // hash, and the result is hashed again with the scheme's. With a SHA-256 suite and
  // qtl_rsa_pss_rsae_sha384, 130 bytes of content go through SHA-384.
  QTL_TRY(qtl_tls13_generate_unsigned_cert_verify_content(conn, &s->content, signer));
  QTL_TRY(qtl_hash_new(&s->hash));
  QTL_TRY(qtl_hash_init(&s->hash, scheme->hash_alg));
  return qtl_hash_update(&s->hash, s->content.blob.data, qtl_stuffer_data_available(&s->content));
}

int WriteCertVerifySignature(qtl_connection* conn, const qtl_signature_scheme* scheme) {
  QTL_ENSURE_REF(scheme);
  QTL_ENSURE_REF(conn->handshake_params.our_chain_and_key);
  // The message is scheme, signature length, signature. The scheme goes out first; the other two
  // follow from qtl_tls13_write_signature, which is handed to the signing call as its callback.
  QTL_TRY(qtl_stuffer_write_uint16(&conn->handshake.io, scheme->iana_value));
  Scratch s;
  QTL_TRY(HashContent(conn, scheme, conn->mode == QTL_CLIENT ? 1 : 0, &s));
  return qtl_async_pkey_sign(conn, scheme->sig_alg, &s.hash, qtl_tls13_write_signature);
}

}  // namespace

int qtl_tls13_write_signature(qtl_connection* conn, qtl_blob* signature) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(signature);
  // The length field has 16 bits; without this check a size of 65536 would be cast to 0 while the
  // full data followed.
  QTL_ENSURE(signature->size <= UINT16_MAX, QTL_ERR_SIZE_MISMATCH);
  QTL_TRY(qtl_stuffer_write_uint16(&conn->handshake.io, static_cast<uint16_t>(signature->size)));
  return qtl_stuffer_write_bytes(&conn->handshake.io, signature->data, signature->size);
}

int qtl_tls13_generate_unsigned_cert_verify_content(qtl_connection* conn, qtl_stuffer* unsigned_content, int signer) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(unsigned_content);
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  qtl_hash_algorithm alg = QTL_HASH_NONE;
  QTL_TRY(qtl_hmac_hash_alg(conn->secure.cipher_suite->prf_alg, &alg));
  uint8_t digest_size = 0;
  QTL_TRY(qtl_hash_digest_size(alg, &digest_size));
  uint8_t digest[QTL_MAX_DIGEST_LEN] = {0};
  // A copy is digested: the transcript keeps running.
  qtl_hash_state copy{};
  QTL_TRY(qtl_hash_new(&copy));
  // The result is held in rc rather than returned at once, so that the copy is freed on failure
  // too.
  int rc = qtl_tls13_conn_copy_hash(conn, &copy);
  if (rc == 0) rc = qtl_hash_digest(&copy, digest, digest_size);
  qtl_hash_free(&copy);
  QTL_TRY(rc);
  // 64 prefix bytes, 34 context bytes and the digest: 130 bytes with a SHA-256 suite, 146 with
  // SHA-384.
  QTL_TRY(qtl_stuffer_alloc(unsigned_content, sizeof(QTL_CERT_VERIFY_PREFIX) + 34 + digest_size));
  QTL_TRY(qtl_stuffer_write_bytes(unsigned_content, QTL_CERT_VERIFY_PREFIX, sizeof(QTL_CERT_VERIFY_PREFIX)));
  // The signer's role selects the context, so a server's signature cannot pass as a client's over
  // the same transcript.
  QTL_TRY(qtl_stuffer_write_bytes(unsigned_content,
                                  signer == 1 ? QTL_CLIENT_CERT_VERIFY_CONTEXT : QTL_SERVER_CERT_VERIFY_CONTEXT, 34));
  return qtl_stuffer_write_bytes(unsigned_content, digest, digest_size);
}

int qtl_tls13_write_cert_verify_signature(qtl_connection* conn, const qtl_signature_scheme* scheme) {
  QTL_ENSURE_REF(conn);
  return WriteCertVerifySignature(conn, scheme);
}

int qtl_tls13_cert_verify_send(qtl_connection* conn) {
  if (conn == nullptr) return -1;
  switch (conn->handshake.async_state) {
    case QTL_ASYNC_INVOKING:
    case QTL_ASYNC_INVOKED: QTL_BAIL(QTL_ERR_ASYNC_BLOCKED);
    // A completed signature leaves nothing to write here. Falling through to the call below would
    // put a second scheme and signature into the message. The state is reset so that a later send
    // starts afresh.
    case QTL_ASYNC_COMPLETE: conn->handshake.async_state = QTL_ASYNC_NOT_INVOKED; return 0;
    default: break;
  }
  return qtl_tls13_write_cert_verify_signature(conn, OwnScheme(conn));
}

int qtl_tls13_cert_read_and_verify_signature(qtl_connection* conn, const qtl_signature_scheme* scheme) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(scheme);
  qtl_stuffer* in = &conn->handshake.io;
  uint16_t size = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &size));
  // Checked before the raw read takes that many bytes: a declared length of 256 with 100 bytes
  // left fails as a bad message.
  QTL_ENSURE(qtl_stuffer_data_available(in) >= size, QTL_ERR_BAD_MESSAGE);
  qtl_blob signature{};
  QTL_TRY(qtl_blob_init(&signature, static_cast<uint8_t*>(qtl_stuffer_raw_read(in, size)), size));
  QTL_ENSURE_REF(signature.data);
  // The peer signed its own role's context.
  const int peer = conn->mode == QTL_CLIENT ? 0 : 1;
  Scratch s;
  QTL_TRY(HashContent(conn, scheme, peer, &s));
  qtl_pkey* key = conn->mode == QTL_CLIENT ? &conn->handshake_params.server_public_key
                                           : &conn->handshake_params.client_public_key;
  return qtl_pkey_verify(key, scheme->sig_alg, &s.hash, &signature);
}

int qtl_tls13_cert_verify_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Points at the connection's slot for the peer's scheme, so validation stores its result there
  // and the next step reads it back. The scheme has to be read first, as it precedes the signature
  // length in the message.
  const qtl_signature_scheme** peer_scheme = conn->mode == QTL_CLIENT ? &conn->handshake_params.conn_sig_scheme
                                                                      : &conn->handshake_params.client_cert_sig_scheme;
  QTL_TRY(qtl_get_and_validate_negotiated_signature_scheme(conn, &conn->handshake.io, peer_scheme));
  return qtl_tls13_cert_read_and_verify_signature(conn, *peer_scheme);
}
