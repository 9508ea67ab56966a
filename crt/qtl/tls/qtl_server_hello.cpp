// ServerHello and HelloRetryRequest, both sides, with the downgrade markers
// and the session-id resumption checks; EncryptedExtensions.
#include <cstring>

#include "crypto/qtl_pq_crypto.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_early_data.h"
#include "tls/qtl_ecc_preferences.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_type_selection.h"
#include "tls/qtl_hellos.h"
#include "tls/qtl_prf.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_security_policies.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_random.h"
#include "utils/qtl_result.h"
#include "utils/qtl_safety.h"

// A ServerHello whose random equals these 32 bytes is a HelloRetryRequest; the message layout is
// otherwise the same.
const uint8_t hello_retry_req_random[32] = {0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C,
                                            0x02, 0x1E, 0x65, 0xB8, 0x91, 0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB,
                                            0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};
// Overwrites the last 8 bytes of the server random when a server capable of TLS 1.3 settles on TLS
// 1.2; the array below does so for anything older.
const uint8_t tls12_downgrade_protection_bytes[8] = {0x44, 0x4F, 0x57, 0x4E, 0x47, 0x52, 0x44, 0x01};
const uint8_t tls11_downgrade_protection_bytes[8] = {0x44, 0x4F, 0x57, 0x4E, 0x47, 0x52, 0x44, 0x00};

namespace {

// With a 32-byte random the marker starts at byte 24.
constexpr uint32_t kMarkerOffset = QTL_TLS_RANDOM_DATA_LEN - 8;

bool IsQuic(const qtl_connection* conn) {
  return conn->quic_enabled || (conn->config != nullptr && conn->config->quic_enabled);
}

// Returns failure even when the alert was queued, so a caller can return its result directly.
int FailUnsupportedVersion(qtl_connection* conn) {
  QTL_TRY(qtl_queue_reader_unsupported_protocol_version_alert(conn));
  QTL_BAIL(QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED);
}

// Lengths are compared first, which keeps memcmp within both IDs. Two empty IDs count as equal, so
// a caller looking for resumption must rule out the empty case itself.
bool SameSessionId(const qtl_connection* conn, const uint8_t* echo, uint8_t echo_len) {
  return echo_len == conn->session_id_len && (echo_len == 0 || memcmp(echo, conn->session_id, echo_len) == 0);
}

// Needs server_protocol_version and server_random to be set already. A client that did not offer
// TLS 1.3 skips the check, since a marker then tells it nothing about a downgrade. Otherwise TLS
// 1.2 with the first marker, or an older version with the second, ends the handshake.
int CheckDowngradeMarkers(qtl_connection* conn) {
  if (conn->client_protocol_version != QTL_TLS13) return 0;
  const uint8_t* tail = conn->secure.server_random + kMarkerOffset;
  const bool tls12_marker = qtl_constant_time_equals(tail, tls12_downgrade_protection_bytes, 8);
  const bool tls11_marker = qtl_constant_time_equals(tail, tls11_downgrade_protection_bytes, 8);
  const bool downgraded = (conn->server_protocol_version == QTL_TLS12 && tls12_marker) ||
                          (conn->server_protocol_version < QTL_TLS12 && tls11_marker);
  QTL_ENSURE(!downgraded, QTL_ERR_PROTOCOL_DOWNGRADE_DETECTED);
  return 0;
}

int AcceptTls12ServerHello(qtl_connection* conn, uint8_t legacy, const uint8_t* echo, uint8_t echo_len,
                           const uint8_t suite[QTL_TLS_CIPHER_SUITE_LEN]) {
  // Stored before any check because CheckDowngradeMarkers and the range test below read it from
  // the connection.
  conn->server_protocol_version = legacy;
  QTL_TRY(CheckDowngradeMarkers(conn));
  QTL_ENSURE(!IsQuic(conn), QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED);
  // A client that has asked for early data cannot go on with a server that answers below TLS 1.3,
  // because such a server does not understand that data.
  QTL_ENSURE(conn->early_data_state != EARLY_DATA_REQUESTED, QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED);
  const qtl_security_policy* policy = nullptr;
  QTL_TRY(qtl_connection_get_security_policy(conn, &policy));
  QTL_ENSURE_REF(policy);
  // The answer must lie between the policy's minimum and what the client offered. With a minimum
  // of 33, an answer of 3,2 becomes 32 and is refused with an alert.
  if (conn->server_protocol_version < policy->minimum_protocol_version ||
      conn->server_protocol_version > conn->client_protocol_version) {
    return FailUnsupportedVersion(conn);
  }
  // The length test matters: without it, two empty IDs would match and a full handshake would be
  // taken for a resumption.
  if (echo_len > 0 && SameSessionId(conn, echo, echo_len)) {
    // Resumption: the version and suite of the cached session.
    QTL_ENSURE(conn->server_protocol_version == conn->actual_protocol_version, QTL_ERR_BAD_MESSAGE);
    QTL_ENSURE(conn->secure.cipher_suite != nullptr &&
                   memcmp(conn->secure.cipher_suite->iana_value, suite, QTL_TLS_CIPHER_SUITE_LEN) == 0,
               QTL_ERR_BAD_MESSAGE);
    // Returning here keeps the master secret that was loaded with the cached session; the path
    // below clears it.
    conn->client_session_resumed = 1;
    return 0;
  }
  // Not a resumption, so the server's ID, possibly empty, replaces the one offered.
  conn->session_id_len = echo_len;
  if (echo_len > 0) memcpy(conn->session_id, echo, echo_len);
  conn->actual_protocol_version = conn->server_protocol_version;
  QTL_TRY(qtl_set_cipher_as_client(conn, suite));
  // The offered session was declined. Its secret and ticket are dropped so that nothing of it
  // carries into the full handshake.
  memset(conn->secure.master_secret, 0, sizeof(conn->secure.master_secret));
  return qtl_free(&conn->client_ticket);
}

}  // namespace

// Writes the body shared by ServerHello and HelloRetryRequest. The caller must have filled
// server_random first, and adds the extensions afterwards.
int qtl_server_hello_write_message(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  qtl_stuffer* out = &conn->handshake.io;
  // The legacy field stops at TLS 1.2, as TLS 1.3 is announced in an extension. Version 34 is thus
  // written as 33, which becomes the bytes 3 and 3.
  const uint8_t v = conn->actual_protocol_version < QTL_TLS12 ? conn->actual_protocol_version : QTL_TLS12;
  const uint8_t version[2] = {static_cast<uint8_t>(v / 10), static_cast<uint8_t>(v % 10)};
  QTL_TRY(qtl_stuffer_write_bytes(out, version, sizeof(version)));
  QTL_TRY(qtl_stuffer_write_bytes(out, conn->secure.server_random, QTL_TLS_RANDOM_DATA_LEN));
  QTL_TRY(qtl_stuffer_write_uint8(out, conn->session_id_len));
  if (conn->session_id_len > 0) QTL_TRY(qtl_stuffer_write_bytes(out, conn->session_id, conn->session_id_len));
  QTL_TRY(qtl_stuffer_write_bytes(out, conn->secure.cipher_suite->iana_value, QTL_TLS_CIPHER_SUITE_LEN));
  // The compression method, where zero means none.
  return qtl_stuffer_write_uint8(out, 0);
}

// The order is fixed: fresh random, then the marker over its tail, then the message that copies it
// out. A marker set later would miss the wire, and one set earlier would be overwritten.
int qtl_server_hello_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_blob random{};
  QTL_TRY(qtl_blob_init(&random, conn->secure.server_random, QTL_TLS_RANDOM_DATA_LEN));
  QTL_TRY(qtl_get_public_random_data(&random));
  if (conn->server_protocol_version > QTL_TLS12) {
    uint8_t* tail = conn->secure.server_random + kMarkerOffset;
    if (conn->actual_protocol_version == QTL_TLS12) {
      memcpy(tail, tls12_downgrade_protection_bytes, 8);
    } else if (conn->actual_protocol_version < QTL_TLS12) {
      memcpy(tail, tls11_downgrade_protection_bytes, 8);
    }
  }
  QTL_TRY(qtl_server_hello_write_message(conn));
  QTL_TRY(qtl_server_extensions_send(conn, &conn->handshake.io));
  conn->actual_protocol_version_established = 1;
  return 0;
}

int qtl_server_hello_retry_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // This value alone tells the client that the message is a retry.
  memcpy(conn->secure.server_random, hello_retry_req_random, QTL_TLS_RANDOM_DATA_LEN);
  QTL_TRY(qtl_server_hello_write_message(conn));
  QTL_TRY(qtl_server_extensions_send(conn, &conn->handshake.io));
  // In TLS 1.3 a retry replaces the first ClientHello in the transcript with a message holding its
  // hash. Both sides must do this, or their later handshake hashes differ; the client does it in
  // qtl_server_hello_retry_recv.
  QTL_TRY(qtl_server_hello_retry_recreate_transcript(conn));
  // The second ClientHello is parsed afresh; its callback does not run again.
  conn->handshake.client_hello_received = 0;
  qtl_stuffer* raw = &conn->client_hello.raw_message;
  // The old message and its parsed form are released, and the function ends by giving raw_message
  // a new growable buffer for the second ClientHello.
  QTL_TRY(qtl_stuffer_wipe(raw));
  QTL_TRY(qtl_stuffer_resize(raw, 0));
  QTL_TRY(qtl_client_hello_free(&conn->client_hello));
  return qtl_stuffer_growable_alloc(raw, 0);
}

int qtl_server_hello_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_stuffer* in = &conn->handshake.io;
  uint8_t version[2] = {0, 0};
  QTL_TRY(qtl_stuffer_read_bytes(in, version, sizeof(version)));
  QTL_TRY(qtl_stuffer_read_bytes(in, conn->secure.server_random, QTL_TLS_RANDOM_DATA_LEN));
  if (memcmp(conn->secure.server_random, hello_retry_req_random, QTL_TLS_RANDOM_DATA_LEN) == 0) {
    // One retry per handshake: a second is refused, so a server cannot keep the client looping.
    QTL_ENSURE(!qtl_is_hello_retry_handshake(conn), QTL_ERR_INVALID_HELLO_RETRY);
    QTL_TRY(qtl_set_hello_retry_required(conn));
  }
  uint8_t echo_len = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &echo_len));
  // Must come before the read, which copies into a fixed array of this size.
  QTL_ENSURE(echo_len <= QTL_TLS_SESSION_ID_MAX_LEN, QTL_ERR_BAD_MESSAGE);
  uint8_t echo[QTL_TLS_SESSION_ID_MAX_LEN] = {0};
  QTL_TRY(qtl_stuffer_read_bytes(in, echo, echo_len));
  uint8_t suite[QTL_TLS_CIPHER_SUITE_LEN] = {0};
  QTL_ENSURE(qtl_stuffer_read_bytes(in, suite, sizeof(suite)) == 0, QTL_ERR_NULL);
  uint8_t compression = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &compression));
  QTL_ENSURE(compression == 0, QTL_ERR_BAD_MESSAGE);

  // Extensions are read before the version is settled, because TLS 1.3 is chosen there and not in
  // the legacy field. Until then the session ID and suite stay in locals.
  QTL_TRY(qtl_server_extensions_recv(conn, in));
  if (conn->server_protocol_version > QTL_TLS12) {
    // A TLS 1.3 server has to echo the client's session ID unchanged; here the echo does not
    // signal resumption.
    QTL_ENSURE(SameSessionId(conn, echo, echo_len), QTL_ERR_BAD_MESSAGE);
    conn->actual_protocol_version = conn->server_protocol_version;
    QTL_TRY(qtl_set_cipher_as_client(conn, suite));
  } else {
    // Bytes 3 and 3 give 33, the inverse of the split in qtl_server_hello_write_message.
    const uint8_t legacy = static_cast<uint8_t>(version[0] * 10 + version[1]);
    QTL_TRY(AcceptTls12ServerHello(conn, legacy, echo, echo_len, suite));
  }
  QTL_TRY(qtl_early_data_accept_or_reject(conn));
  conn->actual_protocol_version_established = 1;
  // Has to run once version and resumption are known, and before the retry test that follows.
  QTL_TRY(qtl_conn_set_handshake_type(conn));
  if (qtl_is_hello_retry_message(conn)) return qtl_server_hello_retry_recv(conn);
  // A resumed session has no key exchange to produce a master secret, so the record keys are
  // expanded at once from the cached one.
  if (conn->actual_protocol_version < QTL_TLS13 && conn->client_session_resumed) {
    QTL_TRY(qtl_prf_key_expansion(conn));
  }
  QTL_TRY(qtl_choose_default_sig_scheme(conn, &conn->handshake_params.conn_sig_scheme, QTL_SERVER));
  return qtl_conn_update_required_handshake_hashes(conn);
}

int qtl_server_hello_retry_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(conn->actual_protocol_version == QTL_TLS13, QTL_ERR_INVALID_HELLO_RETRY);
  const qtl_ecc_preferences* ecc = nullptr;
  const qtl_kem_preferences* kem = nullptr;
  if (qtl_connection_get_ecc_preferences(conn, &ecc) != 0 || ecc == nullptr) QTL_BAIL(QTL_ERR_NULL);
  if (qtl_connection_get_kem_preferences(conn, &kem) != 0 || kem == nullptr) QTL_BAIL(QTL_ERR_NULL);
  const qtl_kex_parameters& kex = conn->kex_params;
  const qtl_ecc_named_curve* curve = kex.server_ecc_params.negotiated_curve;
  const qtl_kem_group* group = kex.server_kem_group_params.kem_group;
  // Exactly one of curve and KEM group must be selected; neither or both is refused.
  QTL_ENSURE((curve == nullptr) != (group == nullptr), QTL_ERR_INVALID_HELLO_RETRY);
  bool new_share = false;
  if (curve != nullptr) {
    // Asking for the curve the client already sent a share for is no change. The retry then passes
    // only if it also rejected early data.
    new_share = curve != kex.client_ecc_params.negotiated_curve;
  } else {
    QTL_ENSURE(qtl_pq_is_enabled(), QTL_ERR_PQ_DISABLED);
    new_share = group != kex.client_kem_group_params.kem_group;
  }
  // A retry that changes nothing is refused.
  QTL_ENSURE(new_share || conn->early_data_state == EARLY_DATA_REJECTED, QTL_ERR_INVALID_HELLO_RETRY);
  return qtl_server_hello_retry_recreate_transcript(conn);
}

int qtl_encrypted_extensions_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(conn->actual_protocol_version == QTL_TLS13, QTL_ERR_BAD_MESSAGE);
  return qtl_extension_list_send(QTL_EXTENSION_LIST_ENCRYPTED_EXTENSIONS, conn, &conn->handshake.io);
}

int qtl_encrypted_extensions_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(conn->actual_protocol_version == QTL_TLS13, QTL_ERR_BAD_MESSAGE);
  return qtl_extension_list_recv(QTL_EXTENSION_LIST_ENCRYPTED_EXTENSIONS, conn, &conn->handshake.io);
}
