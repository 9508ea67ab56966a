// Handshake headers and the transcript: one running hash per algorithm the
// connection may still need, the TLS 1.3 snapshots and the transcript that a
// HelloRetryRequest rebuilds.
#include <cstring>
#include <initializer_list>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"

namespace {

const qtl_hash_algorithm kTranscriptAlgs[] = {QTL_HASH_MD5,    QTL_HASH_SHA1,   QTL_HASH_SHA224, QTL_HASH_SHA256,
                                              QTL_HASH_SHA384, QTL_HASH_SHA512, QTL_HASH_MD5_SHA1};

qtl_hash_state* States(qtl_handshake_hashes* hashes) { return &hashes->md5; }
const int kStateCount = 10;

// The running transcript of algorithm 1 to 7.
qtl_hash_state* Transcript(qtl_handshake_hashes* hashes, qtl_hash_algorithm alg) {
  if (alg < QTL_HASH_MD5 || alg > QTL_HASH_MD5_SHA1) return nullptr;
  return &States(hashes)[alg - 1];
}

int SuiteHashAlg(qtl_connection* conn, qtl_hash_algorithm* alg) {
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  return qtl_hmac_hash_alg(conn->secure.cipher_suite->prf_alg, alg);
}

}  // namespace

int qtl_handshake_write_header(qtl_stuffer* out, uint8_t message_type) {
  QTL_TRY(qtl_stuffer_validate(out));
  QTL_ENSURE(qtl_stuffer_data_available(out) == 0, QTL_ERR_HANDSHAKE_STATE);
  QTL_TRY(qtl_stuffer_write_uint8(out, message_type));
  return qtl_stuffer_write_uint24(out, 0);
}

int qtl_handshake_finish_header(qtl_stuffer* out) {
  QTL_TRY(qtl_stuffer_validate(out));
  // The length is counted in 32 bits: a body beyond what a u24 holds is
  // refused rather than described wrongly.
  const uint32_t length = qtl_stuffer_data_available(out);
  QTL_ENSURE(length >= QTL_TLS_HANDSHAKE_HEADER_LENGTH, QTL_ERR_SIZE_MISMATCH);
  const uint32_t body = length - QTL_TLS_HANDSHAKE_HEADER_LENGTH;
  QTL_ENSURE(body <= 0xFFFFFF, QTL_ERR_SIZE_MISMATCH);
  QTL_TRY(qtl_stuffer_reread(out));
  QTL_TRY(qtl_stuffer_rewrite(out));
  QTL_TRY(qtl_stuffer_skip_write(out, 1));
  QTL_TRY(qtl_stuffer_write_uint24(out, body));
  return qtl_stuffer_skip_write(out, body);
}

int qtl_handshake_parse_header(qtl_connection* conn, uint8_t* message_type, uint32_t* length) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(message_type);
  QTL_ENSURE_REF(length);
  QTL_ENSURE(qtl_stuffer_data_available(&conn->handshake.io) >= QTL_TLS_HANDSHAKE_HEADER_LENGTH,
             QTL_ERR_SIZE_MISMATCH);
  QTL_TRY(qtl_stuffer_read_uint8(&conn->handshake.io, message_type));
  return qtl_stuffer_read_uint24(&conn->handshake.io, length);
}

qtl_result qtl_handshake_hashes_new(qtl_handshake_hashes** hashes) {
  QTL_ENSURE_REF_RES(hashes);
  QTL_ENSURE_RES(*hashes == nullptr, QTL_ERR_SAFETY);
  qtl_blob mem{};
  QTL_TRY_RES(qtl_alloc(&mem, sizeof(qtl_handshake_hashes)));
  memset(mem.data, 0, mem.size);
  *hashes = reinterpret_cast<qtl_handshake_hashes*>(mem.data);
  qtl_hash_state* states = States(*hashes);
  for (int i = 0; i < kStateCount; ++i) QTL_TRY_RES(qtl_hash_new(&states[i]));
  if (qtl_is_in_fips_mode()) {
    QTL_TRY_RES(qtl_hash_allow_md5_for_fips(&(*hashes)->md5));
    QTL_TRY_RES(qtl_hash_allow_md5_for_fips(&(*hashes)->md5_sha1));
    QTL_TRY_RES(qtl_hash_allow_md5_for_fips(&(*hashes)->hash_workspace));
  }
  for (qtl_hash_algorithm alg : kTranscriptAlgs) QTL_TRY_RES(qtl_hash_init(Transcript(*hashes, alg), alg));
  return QTL_RESULT_OK;
}

qtl_result qtl_handshake_hashes_wipe(qtl_handshake_hashes* hashes) {
  QTL_ENSURE_REF_RES(hashes);
  qtl_hash_state* states = States(hashes);
  for (int i = 0; i < kStateCount; ++i) QTL_TRY_RES(qtl_hash_reset(&states[i]));
  return QTL_RESULT_OK;
}

qtl_result qtl_handshake_hashes_free(qtl_handshake_hashes** hashes) {
  QTL_ENSURE_REF_RES(hashes);
  if (*hashes == nullptr) return QTL_RESULT_OK;
  qtl_hash_state* states = States(*hashes);
  for (int i = 0; i < kStateCount; ++i) QTL_TRY_RES(qtl_hash_free(&states[i]));
  QTL_TRY_RES(qtl_free_object(reinterpret_cast<uint8_t**>(hashes), sizeof(qtl_handshake_hashes)));
  *hashes = nullptr;
  return QTL_RESULT_OK;
}

int qtl_handshake_reset_hash_state(qtl_connection* conn, qtl_hash_algorithm alg) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->handshake.hashes);
  qtl_hash_state* state = Transcript(conn->handshake.hashes, alg);
  QTL_ENSURE(state != nullptr, QTL_ERR_HASH_INVALID_ALGORITHM);
  return qtl_hash_reset(state);
}

int qtl_handshake_get_hash_state(qtl_connection* conn, qtl_hash_algorithm alg, qtl_hash_state* hash_state) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->handshake.hashes);
  QTL_ENSURE_REF(hash_state);
  qtl_hash_state* state = Transcript(conn->handshake.hashes, alg);
  QTL_ENSURE(state != nullptr, QTL_ERR_HASH_INVALID_ALGORITHM);
  *hash_state = *state;
  return 0;
}

int qtl_handshake_require_all_hashes(qtl_handshake* handshake) {
  QTL_ENSURE_REF(handshake);
  memset(handshake->required_hash_algs, 1, sizeof(handshake->required_hash_algs));
  return 0;
}

bool qtl_handshake_is_hash_required(const qtl_handshake* handshake, qtl_hash_algorithm alg) {
  return handshake != nullptr && alg >= 0 && alg < QTL_HASH_SENTINEL && handshake->required_hash_algs[alg] == 1;
}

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
  if (required[QTL_HASH_MD5] && required[QTL_HASH_SHA1]) {
    QTL_TRY(qtl_hash_update(&hashes->md5_sha1, data->data, data->size));
  }
  for (qtl_hash_algorithm alg : {QTL_HASH_SHA224, QTL_HASH_SHA256, QTL_HASH_SHA384, QTL_HASH_SHA512}) {
    if (required[alg]) QTL_TRY(qtl_hash_update(Transcript(hashes, alg), data->data, data->size));
  }
  if (qtl_connection_get_protocol_version(conn) >= QTL_TLS13) {
    const int message = qtl_conn_get_current_message_type(conn);
    if (message == SERVER_HELLO) QTL_TRY(qtl_tls13_conn_copy_hash(conn, &hashes->server_hello_copy));
    if (message == SERVER_FINISHED) QTL_TRY(qtl_tls13_conn_copy_hash(conn, &hashes->server_finished_copy));
  }
  return 0;
}

int qtl_tls13_conn_copy_hash(qtl_connection* conn, qtl_hash_state* hash_state) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(hash_state);
  QTL_ENSURE_REF(conn->handshake.hashes);
  qtl_hash_algorithm alg = QTL_HASH_NONE;
  QTL_TRY(SuiteHashAlg(conn, &alg));
  qtl_hash_state* transcript = Transcript(conn->handshake.hashes, alg);
  QTL_ENSURE(transcript != nullptr, QTL_ERR_HASH_INVALID_ALGORITHM);
  return qtl_hash_copy(hash_state, transcript);
}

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
  int rc = -1;
  if (!qtl_failed(qtl_hash_new(&copy)) && !qtl_failed(qtl_hash_init(&copy, alg)) &&
      !qtl_failed(qtl_tls13_conn_copy_hash(conn, &copy)) &&
      !qtl_failed(qtl_hash_digest(&copy, digest, size))) {
    rc = 0;
  }
  QTL_TRY(qtl_hash_free(&copy));
  QTL_TRY(rc);
  QTL_TRY(qtl_handshake_reset_hash_state(conn, alg));

  uint8_t header[QTL_TLS_HANDSHAKE_HEADER_LENGTH] = {QTL_TLS_MESSAGE_HASH, 0, 0, size};
  qtl_blob blob{};
  QTL_TRY(qtl_blob_init(&blob, header, sizeof(header)));
  QTL_TRY(qtl_conn_update_handshake_hashes(conn, &blob));
  QTL_TRY(qtl_blob_init(&blob, digest, size));
  return qtl_conn_update_handshake_hashes(conn, &blob);
}
