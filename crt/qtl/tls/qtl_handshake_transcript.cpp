// The transcript: which hashes the connection still needs, the bytes each
// message adds, the TLS 1.3 snapshots and the transcript that a
// HelloRetryRequest rebuilds.
#include <cstring>
#include <initializer_list>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"

namespace {

// Maps the suite's PRF algorithm to the plain hash beneath it. It fails while no suite is set, so
// the callers below depend on the suite having been chosen.
int SuiteHashAlg(qtl_connection* conn, qtl_hash_algorithm* alg) {
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  return qtl_hmac_hash_alg(conn->secure.cipher_suite->prf_alg, alg);
}

}  // namespace

// Rebuilds the flags from zero on each call, so the set can shrink as the handshake goes on. A
// hash that was dropped misses the bytes that follow and cannot be taken up again later.
int qtl_conn_update_required_handshake_hashes(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  memset(conn->handshake.required_hash_algs, 0, sizeof(conn->handshake.required_hash_algs));
  // Until the client's CertificateVerify any hash may sign the transcript.
  qtl_cert_auth_type auth = QTL_CERT_AUTH_NONE;
  QTL_TRY(qtl_connection_get_client_auth_type(conn, &auth));
  if (auth != QTL_CERT_AUTH_NONE && qtl_conn_get_current_message_type(conn) < CLIENT_CERT_VERIFY) {
    return qtl_handshake_require_all_hashes(&conn->handshake);
  }
  const uint8_t version = conn->actual_protocol_version;
  // A version outside both branches leaves the flags at zero, and then no transcript hash is fed.
  if (version >= QTL_SSLV3 && version <= QTL_TLS11) {
    conn->handshake.required_hash_algs[QTL_HASH_MD5] = 1;
    conn->handshake.required_hash_algs[QTL_HASH_SHA1] = 1;
  } else if (version == QTL_TLS12 || version == QTL_TLS13) {
    qtl_hash_algorithm alg = QTL_HASH_NONE;
    QTL_TRY(SuiteHashAlg(conn, &alg));
    conn->handshake.required_hash_algs[alg] = 1;
  }
  return 0;
}

int qtl_conn_update_handshake_hashes(qtl_connection* conn, const qtl_blob* data) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(data);
  qtl_handshake_hashes* hashes = conn->handshake.hashes;
  QTL_ENSURE_REF(hashes);
  const uint8_t* required = conn->handshake.required_hash_algs;
  if (required[QTL_HASH_MD5]) QTL_TRY(qtl_hash_update(&hashes->md5, data->data, data->size));
  if (required[QTL_HASH_SHA1]) QTL_TRY(qtl_hash_update(&hashes->sha1, data->data, data->size));
  // The combined state needs both flags. It is a third running hash fed with the same bytes, not
  // something derived from the other two.
  if (required[QTL_HASH_MD5] && required[QTL_HASH_SHA1]) {
    QTL_TRY(qtl_hash_update(&hashes->md5_sha1, data->data, data->size));
  }
  for (qtl_hash_algorithm alg : {QTL_HASH_SHA224, QTL_HASH_SHA256, QTL_HASH_SHA384, QTL_HASH_SHA512}) {
    if (required[alg]) QTL_TRY(qtl_hash_update(qtl_handshake_transcript_state(hashes, alg), data->data, data->size));
  }
  // The snapshots come after the updates, so each includes the message it is named for. If a
  // message is added in several calls, each call overwrites the copy and the last one covers the
  // whole message.
  if (qtl_connection_get_protocol_version(conn) >= QTL_TLS13) {
    const int message = qtl_conn_get_current_message_type(conn);
    if (message == SERVER_HELLO) QTL_TRY(qtl_tls13_conn_copy_hash(conn, &hashes->server_hello_copy));
    if (message == SERVER_FINISHED) QTL_TRY(qtl_tls13_conn_copy_hash(conn, &hashes->server_finished_copy));
  }
  return 0;
}

// Copies the running state without finishing it, so the transcript can go on taking messages.
// hash_state must already be set up by the caller, as the retry code below does with new and init.
int qtl_tls13_conn_copy_hash(qtl_connection* conn, qtl_hash_state* hash_state) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(hash_state);
  QTL_ENSURE_REF(conn->handshake.hashes);
  qtl_hash_algorithm alg = QTL_HASH_NONE;
  QTL_TRY(SuiteHashAlg(conn, &alg));
  qtl_hash_state* transcript = qtl_handshake_transcript_state(conn->handshake.hashes, alg);
  QTL_ENSURE(transcript != nullptr, QTL_ERR_HASH_INVALID_ALGORITHM);
  return qtl_hash_copy(hash_state, transcript);
}

// Replaces the first ClientHello with a synthetic message that holds its hash. It has to run
// before the HelloRetryRequest is added, since the reset discards everything hashed up to then.
int qtl_server_hello_retry_recreate_transcript(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->handshake.hashes);
  qtl_hash_algorithm alg = QTL_HASH_NONE;
  QTL_TRY(SuiteHashAlg(conn, &alg));
  uint8_t size = 0;
  QTL_TRY(qtl_hash_digest_size(alg, &size));

  // Hash(ClientHello1) from a copy; the running state is then restarted.
  uint8_t digest[QTL_MAX_DIGEST_LEN] = {0};
  qtl_hash_state copy{};
  // The result is kept in rc so that the copy is freed on failure too. Returning straight from a
  // failed step would leak it.
  int rc = -1;
  if (!qtl_failed(qtl_hash_new(&copy)) && !qtl_failed(qtl_hash_init(&copy, alg)) &&
      !qtl_failed(qtl_tls13_conn_copy_hash(conn, &copy)) &&
      !qtl_failed(qtl_hash_digest(&copy, digest, size))) {
    rc = 0;
  }
  QTL_TRY(qtl_hash_free(&copy));
  QTL_TRY(rc);
  QTL_TRY(qtl_handshake_reset_hash_state(conn, alg));

  // The header is a type byte and a three-byte length whose upper bytes stay zero, as a digest
  // fits in one byte. For SHA-256 the length is 32 and the transcript restarts with 4 + 32 = 36
  // bytes.
  uint8_t header[QTL_TLS_HANDSHAKE_HEADER_LENGTH] = {QTL_TLS_MESSAGE_HASH, 0, 0, size};
  qtl_blob blob{};
  QTL_TRY(qtl_blob_init(&blob, header, sizeof(header)));
  QTL_TRY(qtl_conn_update_handshake_hashes(conn, &blob));
  QTL_TRY(qtl_blob_init(&blob, digest, size));
  return qtl_conn_update_handshake_hashes(conn, &blob);
}
