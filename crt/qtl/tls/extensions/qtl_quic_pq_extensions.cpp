// quic_transport_parameters (opaque to this library) and the client's list
// of post-quantum KEMs for the TLS 1.2 hybrid suites.
#include "crypto/qtl_pq_crypto.h"
#include "stuffer/qtl_stuffer.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_kem_preferences.h"
#include "tls/qtl_security_policies.h"
#include "utils/qtl_result.h"

namespace {

constexpr uint16_t kQuicTransportParameters = 57;
constexpr uint16_t kPqKemParameters = 65025;

// True when the connection or its config has QUIC on. A null connection gives false, so no check
// is needed here.
bool qtl_quic_transport_params_should_send(qtl_connection* conn) { return qtl_connection_is_quic_enabled(conn); }

int qtl_quic_transport_params_send(qtl_connection* conn, qtl_stuffer* out) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(out);
  // With no local parameters set, the body stays empty and the call still succeeds.
  if (conn->our_quic_transport_parameters.size == 0) return 0;
  return qtl_stuffer_write(out, &conn->our_quic_transport_parameters);
}

int qtl_quic_transport_params_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(conn->config);
  // A peer that sends these parameters on a connection without QUIC gets an error; they are not
  // quietly skipped.
  QTL_ENSURE(qtl_connection_is_quic_enabled(conn), QTL_ERR_UNSUPPORTED_EXTENSION);
  // All that is left of the extension body is taken as one opaque value. An empty body succeeds
  // and leaves peer_quic_transport_parameters as it was.
  const uint32_t size = qtl_stuffer_data_available(in);
  if (size == 0) return 0;
  QTL_TRY(qtl_realloc(&conn->peer_quic_transport_parameters, size));
  return qtl_stuffer_read_bytes(in, conn->peer_quic_transport_parameters.data, size);
}

// Counterpart of the QUIC check in qtl_quic_transport_params_recv: with QUIC on, leaving the
// extension out is an error, and without QUIC its absence is normal.
int qtl_quic_transport_params_if_missing(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  QTL_ENSURE(!qtl_connection_is_quic_enabled(conn), QTL_ERR_MISSING_EXTENSION);
  return 0;
}

bool qtl_client_pq_kem_should_send(qtl_connection* conn) {
  const qtl_security_policy* policy = nullptr;
  // Failing to find a policy means "do not send", because a bool result has no way to report an
  // error.
  if (conn == nullptr || qtl_connection_get_security_policy(conn, &policy) != 0 || policy == nullptr) return false;
  return qtl_pq_kem_is_extension_required(policy) && qtl_pq_is_enabled();
}

int qtl_client_pq_kem_send(qtl_connection* conn, qtl_stuffer* out) {
  const qtl_kem_preferences* preferences = nullptr;
  QTL_TRY(qtl_connection_get_kem_preferences(conn, &preferences));
  QTL_ENSURE_REF(preferences);
  // The list opens with its length in bytes, not in entries, at two bytes per id: three KEMs give
  // 6, followed by three ids. The prefix and the loop must count the same entries.
  QTL_TRY(qtl_stuffer_write_uint16(out, static_cast<uint16_t>(2 * preferences->kem_count)));
  for (uint8_t i = 0; i < preferences->kem_count; ++i) {
    QTL_ENSURE_REF(preferences->kems[i]);
    QTL_TRY(qtl_stuffer_write_uint16(out, preferences->kems[i]->kem_extension_id));
  }
  return 0;
}

int qtl_client_pq_kem_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  // With post-quantum support off, the list is left unread and client_pq_kem_extension unchanged.
  if (!qtl_pq_is_enabled()) return 0;
  uint16_t length = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &length));
  // A malformed list is ignored and does not end the handshake: a length of 6 with 4 bytes left,
  // or an odd length such as 5, returns 0 with nothing recorded.
  if (length > qtl_stuffer_data_available(in) || length % 2 != 0) return 0;
  // Read by the KEM choice while the ClientHello is still in memory.
  uint8_t* ids = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, length));
  QTL_ENSURE_REF(ids);
  return qtl_blob_init(&conn->client_pq_kem_extension, ids, length);
}

}  // namespace

// The last entry is what makes the extension mandatory under QUIC; the KEM record below uses the
// no-op there, so a client may leave its list out.
const qtl_extension_type qtl_quic_transport_parameters_extension = {
    kQuicTransportParameters, 0, QTL_TLS13, qtl_quic_transport_params_send, qtl_quic_transport_params_recv,
    qtl_quic_transport_params_should_send, qtl_quic_transport_params_if_missing};
const qtl_extension_type qtl_client_pq_kem_extension = {
    kPqKemParameters, 0, 0, qtl_client_pq_kem_send, qtl_client_pq_kem_recv, qtl_client_pq_kem_should_send,
    qtl_extension_noop_if_missing};

// The connection's own flag counts also before it has a configuration; only
// a null connection is never QUIC.
bool qtl_connection_is_quic_enabled(const qtl_connection* conn) {
  if (conn == nullptr) return false;
  return conn->quic_enabled || (conn->config != nullptr && conn->config->quic_enabled);
}

int qtl_extensions_client_pq_kem_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_client_pq_kem_extension, conn, out);
}
int qtl_recv_pq_kem_extension(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_pq_kem_extension, conn, in);
}
