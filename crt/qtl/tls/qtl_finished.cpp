// ChangeCipherSpec and Finished: switching one direction to the negotiated
// keys, the verify data of SSLv3 to TLS 1.2 and the TLS 1.3 finished MACs.
#include <cstring>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_messages.h"
#include "tls/qtl_prf.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_safety.h"

namespace {

// Implements the bodies of ChangeCipherSpec and Finished, reading them from or writing them to
// conn->handshake.io. Up to TLS 1.2 the PRF calls prepare the verify data, and a direction
// switches keys when conn->client or conn->server is pointed at conn->secure. In TLS 1.3 the
// client_finished and server_finished fields serve as finished keys instead, from which
// Tls13FinishedMac computes a MAC over the transcript. Handshake headers, transcript updates and
// the step to the next message are left to the negotiate loop.
uint8_t VerifyLength(const qtl_connection* conn) {
  return conn->actual_protocol_version == QTL_SSLV3 ? QTL_SSL_FINISHED_LEN : QTL_TLS_FINISHED_VERIFY_LEN;
}

int ReadCcsByte(qtl_connection* conn) {
  uint8_t type = 0;
  QTL_TRY(qtl_stuffer_read_uint8(&conn->handshake.io, &type));
  // The only value TLS defines for this byte is 1; a 0 or 2 is refused.
  QTL_ENSURE(type == 1, QTL_ERR_BAD_MESSAGE);
  return 0;
}

// The peer's direction switches to the negotiated keys; the verify data its
// Finished must carry is fixed now, over the transcript so far.
int PeerCcs(qtl_connection* conn, int peer) {
  // The byte is checked first, so a malformed message changes neither the sequence number nor the
  // keys.
  QTL_TRY(ReadCcsByte(conn));
  if (peer == QTL_CLIENT) {
    // Record sequence numbers restart at zero under new keys. They enter the record protection, so
    // a leftover count would make the peer's first record fail.
    memset(conn->secure.client_sequence_number, 0, sizeof(conn->secure.client_sequence_number));
    QTL_TRY(qtl_prf_client_finished(conn));
    conn->client = &conn->secure;
  } else {
    memset(conn->secure.server_sequence_number, 0, sizeof(conn->secure.server_sequence_number));
    QTL_TRY(qtl_prf_server_finished(conn));
    conn->server = &conn->secure;
  }
  // Alert bytes under the old keys are not completed by the new ones.
  return qtl_stuffer_wipe(&conn->alert_in);
}

int FinishedRecv(qtl_connection* conn, const uint8_t* expected) {
  const uint8_t length = VerifyLength(conn);
  const uint8_t* received = static_cast<const uint8_t*>(qtl_stuffer_raw_read(&conn->handshake.io, length));
  QTL_ENSURE_REF(received);
  // The comparison takes the same time wherever the first difference lies, so timing does not show
  // how many leading bytes matched.
  QTL_ENSURE(qtl_constant_time_equals(received, expected, length), QTL_ERR_BAD_MESSAGE);
  return 0;
}

// On entry mac must point at a buffer of at least QTL_TLS_FINISHED_LEN bytes; on success its size
// is cut to the hash length, such as 32 for SHA-256 or 48 for SHA-384. The caller frees keys, also
// after a failure.
int Tls13FinishedMac(qtl_connection* conn, int side, qtl_tls13_keys* keys, qtl_blob* mac) {
  QTL_ENSURE(conn->actual_protocol_version == QTL_TLS13, QTL_ERR_SAFETY);
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  QTL_TRY(qtl_tls13_keys_init(keys, conn->secure.cipher_suite->prf_alg));
  QTL_ENSURE(keys->size <= QTL_TLS_FINISHED_LEN, QTL_ERR_SAFETY);
  qtl_hash_state transcript{};
  QTL_TRY(qtl_hash_new(&transcript));
  // From here errors are carried in rc instead of returned at once, so that the transcript copy is
  // freed on each path.
  int rc = qtl_tls13_conn_copy_hash(conn, &transcript);
  uint8_t* key_bytes = side == QTL_CLIENT ? conn->handshake.client_finished : conn->handshake.server_finished;
  qtl_blob finished_key{};
  if (rc == 0) rc = qtl_blob_init(&finished_key, key_bytes, keys->size);
  if (rc == 0) rc = qtl_blob_init(mac, mac->data, keys->size);
  if (rc == 0) rc = qtl_tls13_calculate_finished_mac(keys, &finished_key, &transcript, mac);
  qtl_hash_free(&transcript);
  return rc;
}

// Frees the key state at scope exit, which covers the early returns hidden in QTL_TRY.
struct Keys {
  qtl_tls13_keys keys{};
  ~Keys() { qtl_tls13_keys_free(&keys); }
};

int Tls13FinishedSend(qtl_connection* conn, int side) {
  Keys k;
  uint8_t mac_bytes[QTL_TLS_FINISHED_LEN] = {0};
  qtl_blob mac{};
  QTL_TRY(qtl_blob_init(&mac, mac_bytes, sizeof(mac_bytes)));
  QTL_TRY(Tls13FinishedMac(conn, side, &k.keys, &mac));
  return qtl_stuffer_write_bytes(&conn->handshake.io, mac.data, mac.size);
}

// Takes the whole rest of the message as the peer's MAC, so surplus bytes reach the verification
// instead of being ignored. It must run before this message enters the transcript; qtl_finish_read
// adds it only after the handler.
int Tls13FinishedRecv(qtl_connection* conn, int side) {
  QTL_ENSURE(conn->actual_protocol_version == QTL_TLS13, QTL_ERR_SAFETY);
  qtl_stuffer* in = &conn->handshake.io;
  const uint32_t length = qtl_stuffer_data_available(in);
  QTL_ENSURE(length > 0, QTL_ERR_BAD_MESSAGE);
  qtl_blob wire{};
  QTL_TRY(qtl_blob_init(&wire, static_cast<uint8_t*>(qtl_stuffer_raw_read(in, length)), length));
  Keys k;
  uint8_t mac_bytes[QTL_TLS_FINISHED_LEN] = {0};
  qtl_blob mac{};
  QTL_TRY(qtl_blob_init(&mac, mac_bytes, sizeof(mac_bytes)));
  QTL_TRY(Tls13FinishedMac(conn, side, &k.keys, &mac));
  return qtl_tls13_mac_verify(&k.keys, &mac, &wire);
}

}  // namespace

int qtl_ccs_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Only the byte is written here; the sender's own keys switch in the Finished send functions.
  return qtl_stuffer_write_uint8(&conn->handshake.io, 1);
}

int qtl_client_ccs_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return PeerCcs(conn, QTL_CLIENT);
}

int qtl_server_ccs_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return PeerCcs(conn, QTL_SERVER);
}

// Checks the byte but leaves keys, sequence numbers and verify data alone.
int qtl_basic_ccs_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return ReadCcsByte(conn);
}

// The write state is switched before the bytes are queued. The record itself is built later, in
// HandshakeWriteIo, so this Finished already goes out under the negotiated keys.
int qtl_client_finished_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_TRY(qtl_prf_client_finished(conn));
  memset(conn->secure.client_sequence_number, 0, sizeof(conn->secure.client_sequence_number));
  conn->client = &conn->secure;
  return qtl_stuffer_write_bytes(&conn->handshake.io, conn->handshake.client_finished, VerifyLength(conn));
}

int qtl_server_finished_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_TRY(qtl_prf_server_finished(conn));
  QTL_TRY(qtl_stuffer_write_bytes(&conn->handshake.io, conn->handshake.server_finished, VerifyLength(conn)));
  memset(conn->secure.server_sequence_number, 0, sizeof(conn->secure.server_sequence_number));
  conn->server = &conn->secure;
  // Only a handshake without FULL_HANDSHAKE, such as a resumed one, expands its keys at this
  // point.
  if (!qtl_handshake_type_check_flag(conn, FULL_HANDSHAKE)) QTL_TRY(qtl_prf_key_expansion(conn));
  return 0;
}

int qtl_client_finished_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // The result is held back until rsa_failed has been tested. Wrong verify data and a failed
  // premaster check then both raise QTL_ERR_BAD_MESSAGE.
  const int rc = FinishedRecv(conn, conn->handshake.client_finished);
  // A failed RSA premaster check shows here, whatever the bytes say.
  QTL_ENSURE(!conn->handshake.rsa_failed, QTL_ERR_BAD_MESSAGE);
  return rc;
}

int qtl_server_finished_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return FinishedRecv(conn, conn->handshake.server_finished);
}

int qtl_tls13_client_finished_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return Tls13FinishedSend(conn, QTL_CLIENT);
}

int qtl_tls13_client_finished_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return Tls13FinishedRecv(conn, QTL_CLIENT);
}

int qtl_tls13_server_finished_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return Tls13FinishedSend(conn, QTL_SERVER);
}

int qtl_tls13_server_finished_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return Tls13FinishedRecv(conn, QTL_SERVER);
}
