// ServerKeyExchange and ClientKeyExchange: the common layers (signature over
// both randoms and the parameters; shared secret to master secret and keys)
// and the per-method steps of RSA, DHE, ECDHE, KEM and hybrid ECDHE+KEM.
#include <cstring>

#include "tls/qtl_async_pkey.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_messages.h"
#include "tls/qtl_prf.h"
#include "tls/qtl_record.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_session_state.h"
#include "tls/qtl_signature_algorithms.h"
#include "utils/qtl_random.h"
#include "utils/qtl_safety.h"

namespace {

// Lets a handler run again after a private key operation was handed out. An operation still in
// progress ends the call with QTL_ERR_ASYNC_BLOCKED; a finished one sets `done`, telling the
// handler that its completion callback has already done the rest and nothing may be written or
// read a second time.
int CheckAsync(qtl_connection* conn, bool* done) {
  *done = false;
  switch (conn->handshake.async_state) {
    case QTL_ASYNC_INVOKING:
    case QTL_ASYNC_INVOKED: QTL_BAIL(QTL_ERR_ASYNC_BLOCKED);
    case QTL_ASYNC_COMPLETE:
      // The finished state is consumed once, so the next private key operation on this connection
      // starts fresh.
      conn->handshake.async_state = QTL_ASYNC_NOT_INVOKED;
      *done = true;
      return 0;
    default: return 0;
  }
}

// Hashes client random, server random and the parameters into the scratch
// state.
int HashSignedParams(qtl_connection* conn, qtl_hash_algorithm alg, const qtl_blob* params) {
  // The workspace is shared by the connection and is left unfinalized here: the caller must pass
  // it to the sign or verify call before anything else hashes into it. Both peers need the same
  // order of input, or the signature does not verify.
  qtl_hash_state* h = &conn->handshake.hashes->hash_workspace;
  QTL_TRY(qtl_hash_init(h, alg));
  QTL_TRY(qtl_hash_update(h, conn->secure.client_random, QTL_TLS_RANDOM_DATA_LEN));
  QTL_TRY(qtl_hash_update(h, conn->secure.server_random, QTL_TLS_RANDOM_DATA_LEN));
  return qtl_hash_update(h, params->data, params->size);
}

const qtl_kex* SuiteKex(qtl_connection* conn) {
  // Null while no suite is set. Code here that dereferences the result checks it first.
  return conn->secure.cipher_suite != nullptr ? conn->secure.cipher_suite->key_exchange_alg : nullptr;
}

// A blob over the bytes written to the handshake buffer since `start`.
int WrittenSince(qtl_connection* conn, uint32_t start, qtl_blob* out) {
  qtl_stuffer* io = &conn->handshake.io;
  // The blob is a view, not a copy, so it is stale as soon as the buffer grows and moves.
  QTL_ENSURE(io->write_cursor >= start, QTL_ERR_SAFETY);
  return qtl_blob_init(out, io->blob.data + start, io->write_cursor - start);
}

// The reading twin of WrittenSince: a view over the bytes consumed since `start`, length prefixes
// included.
int ReadSince(qtl_connection* conn, uint32_t start, qtl_blob* out) {
  qtl_stuffer* io = &conn->handshake.io;
  QTL_ENSURE(io->read_cursor >= start, QTL_ERR_SAFETY);
  return qtl_blob_init(out, io->blob.data + start, io->read_cursor - start);
}

int CopyKemPublicKey(qtl_kem_params* params, const qtl_blob* key) {
  // The key is copied because it is needed again when the ClientKeyExchange is built, after the
  // handshake buffer has moved on to other messages.
  QTL_TRY(qtl_realloc(&params->public_key, key->size));
  memcpy(params->public_key.data, key->data, key->size);
  return 0;
}

}  // namespace

// ServerKeyExchange, server side.

int qtl_server_key_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->handshake.hashes);
  bool done = false;
  // On a resumed call the parameters and the signature are already in the buffer, so this check
  // has to come before the first write.
  QTL_TRY(CheckAsync(conn, &done));
  if (done) return 0;
  const qtl_signature_scheme* scheme = conn->handshake_params.conn_sig_scheme;
  QTL_ENSURE_REF(scheme);
  qtl_stuffer* io = &conn->handshake.io;
  const uint32_t start = io->write_cursor;
  qtl_blob data_to_sign{};
  // The method writes its parameters and reports the span to be signed, which this layer treats
  // the same for each key exchange.
  QTL_TRY(qtl_kex_server_key_send(SuiteKex(conn), conn, &data_to_sign));
  // The buffer may move as it grows: the parameters are found by offset.
  const uint32_t offset = static_cast<uint32_t>(data_to_sign.data - io->blob.data);
  const uint32_t size = data_to_sign.size;
  // The reported span must lie within what this call has written; anything else would sign
  // unrelated bytes.
  QTL_ENSURE(offset >= start && offset + size <= io->write_cursor, QTL_ERR_SAFETY);
  // The scheme id sits between the parameters and the signature and is not signed. Writing it can
  // reallocate the buffer, so the blob is rebuilt from the offset on the next line.
  if (conn->actual_protocol_version == QTL_TLS12) QTL_TRY(qtl_stuffer_write_uint16(io, scheme->iana_value));
  QTL_TRY(qtl_blob_init(&data_to_sign, io->blob.data + offset, size));
  QTL_TRY(HashSignedParams(conn, scheme->hash_alg, &data_to_sign));
  // The signature is appended by the callback, either within this call or later, in which case the
  // state machine enters the handler again and CheckAsync ends it.
  return qtl_async_pkey_sign(conn, scheme->sig_alg, &conn->handshake.hashes->hash_workspace,
                             qtl_server_key_send_write_signature);
}

int qtl_server_key_send_write_signature(qtl_connection* conn, qtl_blob* signature) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(signature);
  // The length prefix is 16 bits, so a longer signature is refused rather than truncated.
  QTL_ENSURE(signature->size <= UINT16_MAX, QTL_ERR_SIZE_MISMATCH);
  QTL_TRY(qtl_stuffer_write_uint16(&conn->handshake.io, static_cast<uint16_t>(signature->size)));
  return qtl_stuffer_write_bytes(&conn->handshake.io, signature->data, signature->size);
}

int qtl_ecdhe_server_key_send(qtl_connection* conn, qtl_blob* data_to_sign) {
  qtl_ecc_evp_params* params = &conn->kex_params.server_ecc_params;
  // The private half stays in kex_params until qtl_ecdhe_client_key_recv uses and frees it.
  QTL_TRY(qtl_ecc_evp_generate_ephemeral_key(params));
  QTL_TRY(qtl_ecc_evp_write_params(params, &conn->handshake.io, data_to_sign));
  return 0;
}

int qtl_dhe_server_key_send(qtl_connection* conn, qtl_blob* data_to_sign) {
  QTL_ENSURE_REF(conn->config);
  QTL_ENSURE_REF(conn->config->dh_params);
  qtl_dh_params* params = &conn->kex_params.server_dh_params;
  // The configured parameters serve many connections, so each works on its own copy and puts its
  // ephemeral key there. Whatever an earlier exchange left is released first.
  QTL_TRY(qtl_dh_params_free(params));
  QTL_TRY(qtl_dh_params_copy(conn->config->dh_params, params));
  QTL_TRY(qtl_dh_generate_ephemeral_key(params));
  QTL_TRY(qtl_dh_params_to_p_g_Ys(params, &conn->handshake.io, data_to_sign));
  return 0;
}

int qtl_kem_server_key_send(qtl_connection* conn, qtl_blob* data_to_sign) {
  qtl_kem_params* params = &conn->kex_params.kem_params;
  QTL_ENSURE_REF(params->kem);
  qtl_stuffer* io = &conn->handshake.io;
  const uint32_t start = io->write_cursor;
  QTL_TRY(qtl_stuffer_write_uint16(io, params->kem->kem_extension_id));
  QTL_TRY(qtl_kem_send_public_key(io, params));
  QTL_TRY(WrittenSince(conn, start, data_to_sign));
  // Two bytes of KEM id and two of key length precede the key, so an 800-byte public key must give
  // a span of 804.
  QTL_ENSURE(data_to_sign->size == params->kem->public_key_length + 4u, QTL_ERR_SAFETY);
  return 0;
}

int qtl_hybrid_server_key_send(qtl_connection* conn, qtl_blob* data_to_sign) {
  const qtl_kex* kex = SuiteKex(conn);
  QTL_ENSURE_REF(kex);
  const uint32_t start = conn->handshake.io.write_cursor;
  qtl_blob part{};
  // The spans of the two halves are dropped: they are adjacent, and one signature covers both from
  // `start` on.
  QTL_TRY(qtl_kex_server_key_send(kex->hybrid[0], conn, &part));
  QTL_TRY(qtl_kex_server_key_send(kex->hybrid[1], conn, &part));
  return WrittenSince(conn, start, data_to_sign);
}

// ServerKeyExchange, client side.

int qtl_server_key_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  const qtl_kex* kex = SuiteKex(conn);
  QTL_ENSURE_REF(kex);
  QTL_ENSURE_REF(conn->handshake.hashes);
  qtl_stuffer* in = &conn->handshake.io;
  qtl_blob data_to_verify{};
  qtl_kex_raw_server_data raw{};
  // Only splits the message into views over the handshake buffer. Nothing is turned into key
  // material until the signature over these bytes has been verified.
  QTL_TRY(qtl_kex_server_key_recv_read_data(kex, conn, &data_to_verify, &raw));
  const qtl_signature_scheme** scheme = &conn->handshake_params.conn_sig_scheme;
  if (conn->actual_protocol_version == QTL_TLS12) {
    // TLS 1.2 names the scheme in the message. Earlier versions carry no such field, and the
    // scheme already stored on the connection is used.
    QTL_TRY(qtl_get_and_validate_negotiated_signature_scheme(conn, in, scheme));
  }
  QTL_ENSURE_REF(*scheme);
  QTL_TRY(HashSignedParams(conn, (*scheme)->hash_alg, &data_to_verify));
  uint16_t size = 0;
  if (qtl_failed(qtl_stuffer_read_uint16(in, &size))) QTL_BAIL(QTL_ERR_NULL);
  QTL_ENSURE(size > 0, QTL_ERR_SAFETY);
  uint8_t* bytes = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, size));
  QTL_ENSURE_REF(bytes);
  qtl_blob signature{};
  QTL_TRY(qtl_blob_init(&signature, bytes, size));
  // Must stay ahead of the parse step below, which installs the peer's parameters in kex_params.
  QTL_ENSURE(qtl_pkey_verify(&conn->handshake_params.server_public_key, (*scheme)->sig_alg,
                             &conn->handshake.hashes->hash_workspace, &signature) == 0,
             QTL_ERR_BAD_MESSAGE);
  // RSA suites need the key for the ClientKeyExchange; these never do.
  QTL_TRY(qtl_pkey_free(&conn->handshake_params.server_public_key));
  QTL_TRY(qtl_kex_server_key_recv_parse_data(kex, conn, &raw));
  return 0;
}

int qtl_ecdhe_server_key_recv_read_data(qtl_connection* conn, qtl_blob* data_to_verify, qtl_kex_raw_server_data* raw) {
  return qtl_ecc_evp_read_params(&conn->handshake.io, data_to_verify, &raw->ecdhe_data);
}

int qtl_ecdhe_server_key_recv_parse_data(qtl_connection* conn, qtl_kex_raw_server_data* raw) {
  qtl_ecc_evp_params* params = &conn->kex_params.server_ecc_params;
  // Drops any key left from before, so that parsing fills empty parameters.
  QTL_TRY(qtl_ecc_evp_params_free(params));
  return qtl_ecc_evp_parse_params(&raw->ecdhe_data, params);
}

int qtl_dhe_server_key_recv_read_data(qtl_connection* conn, qtl_blob* data_to_verify, qtl_kex_raw_server_data* raw) {
  qtl_stuffer* in = &conn->handshake.io;
  const uint32_t start = in->read_cursor;
  // Wire order of the three values, each behind a 16-bit length.
  qtl_blob* parts[] = {&raw->dhe_data.p, &raw->dhe_data.g, &raw->dhe_data.Ys};
  for (qtl_blob* part : parts) {
    uint16_t size = 0;
    if (qtl_failed(qtl_stuffer_read_uint16(in, &size))) QTL_BAIL(QTL_ERR_NULL);
    uint8_t* data = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, size));
    QTL_ENSURE_REF(data);
    QTL_TRY(qtl_blob_init(part, data, size));
  }
  // The signature covers the length prefixes too: with p of 256 bytes, g of 1 and Ys of 256 the
  // span is 519 bytes, not 513.
  return ReadSince(conn, start, data_to_verify);
}

int qtl_dhe_server_key_recv_parse_data(qtl_connection* conn, qtl_kex_raw_server_data* raw) {
  qtl_dh_params* params = &conn->kex_params.server_dh_params;
  QTL_TRY(qtl_dh_params_free(params));
  return qtl_dh_p_g_Ys_to_dh_params(params, &raw->dhe_data.p, &raw->dhe_data.g, &raw->dhe_data.Ys);
}

int qtl_kem_server_key_recv_read_data(qtl_connection* conn, qtl_blob* data_to_verify, qtl_kex_raw_server_data* raw) {
  qtl_stuffer* in = &conn->handshake.io;
  const uint32_t start = in->read_cursor;
  uint8_t* id = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, 2));
  QTL_ENSURE_REF(id);
  QTL_TRY(qtl_blob_init(&raw->kem_data.kem_name, id, 2));
  const qtl_kem_algorithm* kem = nullptr;
  // Rejects an id that is unknown altogether. The result is not kept, since whether this client
  // accepts the KEM is settled in the parse step. The id is big-endian: bytes 0x01 and 0x02 give
  // 0x0102.
  QTL_TRY(qtl_get_kem_from_extension_id(static_cast<uint16_t>((id[0] << 8) | id[1]), &kem));
  uint16_t size = 0;
  if (qtl_failed(qtl_stuffer_read_uint16(in, &size))) QTL_BAIL(QTL_ERR_NULL);
  uint8_t* key = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, size));
  QTL_ENSURE_REF(key);
  QTL_TRY(qtl_blob_init(&raw->kem_data.raw_public_key, key, size));
  return ReadSince(conn, start, data_to_verify);
}

int qtl_kem_server_key_recv_parse_data(qtl_connection* conn, qtl_kex_raw_server_data* raw) {
  const qtl_kem_preferences* prefs = nullptr;
  QTL_TRY(qtl_connection_get_kem_preferences(conn, &prefs));
  QTL_ENSURE_REF(prefs);
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  const qtl_kem_algorithm* chosen = nullptr;
  // The server's two id bytes act as a peer list with one entry, so the outcome is either exactly
  // that KEM or a failure.
  if (qtl_choose_kem_with_peer_pref_list(conn->secure.cipher_suite->iana_value, &raw->kem_data.kem_name, prefs->kems,
                                         prefs->kem_count, &chosen) != 0) {
    QTL_BAIL(QTL_ERR_KEM_UNSUPPORTED_PARAMS);
  }
  qtl_kem_params* params = &conn->kex_params.kem_params;
  params->kem = chosen;
  // The length on the wire is the peer's claim; only the exact size the chosen KEM defines is
  // copied.
  QTL_ENSURE(raw->kem_data.raw_public_key.size == chosen->public_key_length, QTL_ERR_BAD_MESSAGE);
  return CopyKemPublicKey(params, &raw->kem_data.raw_public_key);
}

int qtl_hybrid_server_key_recv_read_data(qtl_connection* conn, qtl_blob* data_to_verify, qtl_kex_raw_server_data* raw) {
  const qtl_kex* kex = SuiteKex(conn);
  QTL_ENSURE_REF(kex);
  const uint32_t start = conn->handshake.io.read_cursor;
  qtl_blob part{};
  // Both halves store their pieces in the same `raw`, and both are read before either is parsed,
  // because the signature follows the second half.
  QTL_TRY(qtl_kex_server_key_recv_read_data(kex->hybrid[0], conn, &part, raw));
  QTL_TRY(qtl_kex_server_key_recv_read_data(kex->hybrid[1], conn, &part, raw));
  return ReadSince(conn, start, data_to_verify);
}

int qtl_hybrid_server_key_recv_parse_data(qtl_connection* conn, qtl_kex_raw_server_data* raw) {
  const qtl_kex* kex = SuiteKex(conn);
  QTL_ENSURE_REF(kex);
  QTL_TRY(qtl_kex_server_key_recv_parse_data(kex->hybrid[0], conn, raw));
  QTL_TRY(qtl_kex_server_key_recv_parse_data(kex->hybrid[1], conn, raw));
  return 0;
}

// ClientKeyExchange: the common layer.

namespace {

// Runs the ClientKeyExchange for either side: the method's own step yields the shared secret, the
// PRF makes the master secret of it, and key expansion derives the traffic keys. Each step runs
// only if those before it succeeded, but all paths reach the wipe at the end.
int DeriveFromSharedSecret(qtl_connection* conn, bool client) {
  const qtl_kex* kex = SuiteKex(conn);
  QTL_ENSURE_REF(kex);
  qtl_blob shared{};
  const qtl_result exchanged =
      client ? qtl_kex_client_key_send(kex, conn, &shared) : qtl_kex_client_key_recv(kex, conn, &shared);
  int rc = qtl_failed(exchanged) ? -1 : 0;
  // The PRF depends on the key exchange; the hybrid one also needs kex_client_key_message, which
  // the step above has just set.
  if (rc == 0 && qtl_failed(qtl_kex_tls_prf(kex, conn, &shared))) rc = -1;
  if (rc == 0) rc = qtl_prf_key_expansion(conn);
  // A session that fails to be cached only costs a full handshake later.
  if (rc == 0 && qtl_allowed_to_cache_connection(conn) > 0) qtl_result_ignore(qtl_store_to_cache(conn));
  // Key logging is a side effect, and its failure does not fail the handshake either.
  if (rc == 0) qtl_result_ignore(qtl_key_log_tls12_secret(conn));
  // Wiped whatever happened; only an allocated secret is released.
  const int32_t err = qtl_errno;
  qtl_blob_zeroize_free(&shared);
  // The cleanup may set an error of its own. The first one has to survive, not least so that the
  // caller can tell a blocked private key operation from a fatal failure.
  if (rc != 0) qtl_errno = err;
  return rc;
}

// The version that the RSA premaster secret must start with is the one the client offered, not the
// one negotiated. For a hello in SSLv2 format it is taken from client_protocol_version instead.
uint8_t ExpectedPremasterVersion(const qtl_connection* conn) {
  return conn->client_hello_version == QTL_SSLV2 ? conn->client_protocol_version : conn->client_hello_version;
}

}  // namespace

int qtl_client_key_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return DeriveFromSharedSecret(conn, true);
}

int qtl_client_key_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return DeriveFromSharedSecret(conn, false);
}

// RSA key transport.

int qtl_rsa_client_key_send(qtl_connection* conn, qtl_blob* shared_key) {
  uint8_t* premaster = conn->secure.rsa_premaster_secret;
  // The secret lives in the connection and `shared_key` merely points at it, so there is nothing
  // to allocate or release.
  QTL_TRY(qtl_blob_init(shared_key, premaster, QTL_TLS_SECRET_LEN));
  QTL_TRY(qtl_get_private_random_data(shared_key));
  const uint8_t version = ExpectedPremasterVersion(conn);
  // Overwrites the first two random bytes, so it must follow the fill. The decimal digits become
  // the wire bytes: 33 gives 3 and 3.
  premaster[0] = version / 10;
  premaster[1] = version % 10;
  qtl_pkey* server_key = &conn->handshake_params.server_public_key;
  uint32_t size = 0;
  QTL_TRY(qtl_pkey_size(server_key, &size));
  QTL_ENSURE(size <= UINT16_MAX, QTL_ERR_SIZE_MISMATCH);
  qtl_stuffer* out = &conn->handshake.io;
  // SSLv3 sends the ciphertext without a length prefix.
  if (conn->actual_protocol_version > QTL_SSLV3) QTL_TRY(qtl_stuffer_write_uint16(out, static_cast<uint16_t>(size)));
  // Claims room in the message, into which the encryption then writes directly.
  uint8_t* ciphertext = static_cast<uint8_t*>(qtl_stuffer_raw_write(out, size));
  QTL_ENSURE_REF(ciphertext);
  qtl_blob encrypted{};
  QTL_TRY(qtl_blob_init(&encrypted, ciphertext, size));
  QTL_TRY(qtl_pkey_encrypt(server_key, shared_key, &encrypted));
  return qtl_pkey_free(server_key);
}

int qtl_rsa_client_key_recv(qtl_connection* conn, qtl_blob* shared_key) {
  uint8_t* premaster = conn->secure.rsa_premaster_secret;
  // Set before the async check, because a resumed call returns right after it and the caller still
  // needs the blob to reach the premaster secret that the callback stored.
  QTL_TRY(qtl_blob_init(shared_key, premaster, QTL_TLS_SECRET_LEN));
  bool done = false;
  QTL_TRY(CheckAsync(conn, &done));
  if (done) return 0;
  qtl_stuffer* in = &conn->handshake.io;
  // Without a prefix, as in SSLv3, the ciphertext is all that remains of the message.
  uint32_t length = qtl_stuffer_data_available(in);
  if (conn->actual_protocol_version > QTL_SSLV3) {
    uint16_t prefix = 0;
    QTL_TRY(qtl_stuffer_read_uint16(in, &prefix));
    QTL_ENSURE(prefix <= qtl_stuffer_data_available(in), QTL_ERR_BAD_MESSAGE);
    length = prefix;
  }
  const uint8_t version = ExpectedPremasterVersion(conn);
  uint8_t* ciphertext = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, length));
  QTL_ENSURE_REF(ciphertext);
  QTL_ENSURE(length > 0, QTL_ERR_SAFETY);
  qtl_blob encrypted{};
  QTL_TRY(qtl_blob_init(&encrypted, ciphertext, length));
  // What the handshake goes on with when decryption fails.
  QTL_TRY(qtl_get_private_random_data(shared_key));
  // The random substitute gets the expected version bytes and so has the same form as a genuine
  // premaster secret.
  premaster[0] = version / 10;
  premaster[1] = version % 10;
  // `shared_key` goes in holding the random substitute and is also where the decrypted secret is
  // wanted.
  return qtl_async_pkey_decrypt(conn, &encrypted, shared_key, qtl_rsa_client_key_recv_complete);
}

// Stores the premaster secret and records whether it is genuine. A failed decryption or a wrong
// version still returns success, so the handshake runs on to the same point in either case.
int qtl_rsa_client_key_recv_complete(qtl_connection* conn, bool rsa_failed, qtl_blob* decrypted) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(decrypted);
  QTL_ENSURE(decrypted->size == QTL_TLS_SECRET_LEN, QTL_ERR_SIZE_MISMATCH);
  uint8_t* premaster = conn->secure.rsa_premaster_secret;
  // The buffer passed in may be the premaster secret itself, and memcpy must not be given
  // overlapping ranges.
  if (decrypted->data != premaster) memcpy(premaster, decrypted->data, QTL_TLS_SECRET_LEN);
  const uint8_t version = ExpectedPremasterVersion(conn);
  const uint8_t expected[2] = {static_cast<uint8_t>(version / 10), static_cast<uint8_t>(version % 10)};
  // Compared in constant time and merged with the decryption result into one flag, so the two
  // failures are not told apart.
  const bool version_ok = qtl_constant_time_equals(expected, premaster, 2);
  // Only the client's Finished reports it.
  conn->handshake.rsa_failed = (rsa_failed || !version_ok) ? 1 : 0;
  return 0;
}

// DHE and ECDHE.

int qtl_dhe_client_key_send(qtl_connection* conn, qtl_blob* shared_key) {
  qtl_dh_params* params = &conn->kex_params.server_dh_params;
  // Uses the server's values from the ServerKeyExchange and writes the client's public value into
  // the message while computing the secret.
  QTL_TRY(qtl_dh_compute_shared_secret_as_client(params, &conn->handshake.io, shared_key));
  return qtl_dh_params_free(params);
}

int qtl_dhe_client_key_recv(qtl_connection* conn, qtl_blob* shared_key) {
  qtl_dh_params* params = &conn->kex_params.server_dh_params;
  QTL_TRY(qtl_dh_compute_shared_secret_as_server(params, &conn->handshake.io, shared_key));
  // The ephemeral key has served its single purpose once the secret exists.
  return qtl_dh_params_free(params);
}

int qtl_ecdhe_client_key_send(qtl_connection* conn, qtl_blob* shared_key) {
  qtl_ecc_evp_params* params = &conn->kex_params.server_ecc_params;
  QTL_TRY(qtl_ecc_evp_compute_shared_secret_as_client(params, &conn->handshake.io, shared_key));
  return qtl_ecc_evp_params_free(params);
}

int qtl_ecdhe_client_key_recv(qtl_connection* conn, qtl_blob* shared_key) {
  qtl_ecc_evp_params* params = &conn->kex_params.server_ecc_params;
  // Needs the private key made in qtl_ecdhe_server_key_send; the client's public point is read
  // from the message.
  QTL_TRY(qtl_ecc_evp_compute_shared_secret_as_server(params, &conn->handshake.io, shared_key));
  return qtl_ecc_evp_params_free(params);
}

// KEM.

namespace {

int CheckKemSecret(qtl_connection* conn, qtl_blob* shared_key) {
  QTL_ENSURE_REF(shared_key);
  // The KEM calls below take only kem_params and leave the secret there, so a caller passing any
  // other blob would get it back unfilled. HybridClientKey passes this very blob.
  QTL_ENSURE(shared_key == &conn->kex_params.kem_params.shared_secret, QTL_ERR_SAFETY);
  return 0;
}

}  // namespace

int qtl_kem_client_key_send(qtl_connection* conn, qtl_blob* shared_key) {
  QTL_TRY(CheckKemSecret(conn, shared_key));
  return qtl_kem_send_ciphertext(&conn->handshake.io, &conn->kex_params.kem_params);
}

int qtl_kem_client_key_recv(qtl_connection* conn, qtl_blob* shared_key) {
  QTL_TRY(CheckKemSecret(conn, shared_key));
  return qtl_kem_recv_ciphertext(&conn->handshake.io, &conn->kex_params.kem_params);
}

// Hybrid ECDHE then KEM.

namespace {

// Runs both exchanges over one message and joins their secrets, ECDHE first. Failures are carried
// in `rc` instead of returning early, so that the cleanup at the end is always reached once the
// exchanges have begun.
int HybridClientKey(qtl_connection* conn, qtl_blob* shared_key, bool client) {
  const qtl_kex* kex = SuiteKex(conn);
  QTL_ENSURE_REF(kex);
  qtl_stuffer* io = &conn->handshake.io;
  // The client measures the message by what it writes, the server by what it reads.
  const uint32_t start = client ? io->write_cursor : io->read_cursor;
  QTL_ENSURE_REF(io->blob.data);
  qtl_blob ecdhe_secret{};
  qtl_blob* kem_secret = &conn->kex_params.kem_params.shared_secret;
  int rc = client ? qtl_ecdhe_client_key_send(conn, &ecdhe_secret) : qtl_ecdhe_client_key_recv(conn, &ecdhe_secret);
  if (rc == 0) rc = client ? qtl_kem_client_key_send(conn, kem_secret) : qtl_kem_client_key_recv(conn, kem_secret);
  if (rc == 0) {
    const uint32_t end = client ? io->write_cursor : io->read_cursor;
    if (end < start) {
      QTL_RAISE(QTL_ERR_SAFETY);
      rc = -1;
    } else {
      // The hybrid master secret covers the message body.
      rc = qtl_blob_init(&conn->kex_client_key_message, io->blob.data + start, end - start);
    }
  }
  // Two secrets of 32 bytes give a shared key of 64. Both peers must join them in the same order,
  // or their master secrets differ.
  if (rc == 0) rc = qtl_alloc(shared_key, ecdhe_secret.size + kem_secret->size);
  if (rc == 0) {
    memcpy(shared_key->data, ecdhe_secret.data, ecdhe_secret.size);
    memcpy(shared_key->data + ecdhe_secret.size, kem_secret->data, kem_secret->size);
  }
  const int32_t err = qtl_errno;
  // Safe only after the copy above, as this also releases the buffer behind `kem_secret`.
  qtl_kem_free(&conn->kex_params.kem_params);
  qtl_blob_zeroize_free(&ecdhe_secret);
  if (rc != 0) qtl_errno = err;
  return rc;
}

}  // namespace

int qtl_hybrid_client_key_send(qtl_connection* conn, qtl_blob* shared_key) {
  return HybridClientKey(conn, shared_key, true);
}

int qtl_hybrid_client_key_recv(qtl_connection* conn, qtl_blob* shared_key) {
  return HybridClientKey(conn, shared_key, false);
}
