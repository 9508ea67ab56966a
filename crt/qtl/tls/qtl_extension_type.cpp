/*
 * Maps IANA extension numbers to small internal ids and runs the steps common to every extension
 * around its own handlers. The ids index the parsed slots and two bit sets on the connection, one
 * for requests sent and one for requests received. Those bits tie the two directions together: a
 * response goes out only if its request came in, and is accepted only if its request went out. The
 * init function must run before any lookup.
 */
#include "tls/qtl_extension_type.h"

#include "stuffer/qtl_stuffer.h"
#include "tls/qtl_connection.h"
#include "utils/qtl_result.h"

// An entry's position is its internal id, so reordering the table renumbers the slots and bits.
const uint16_t qtl_supported_extensions[QTL_SUPPORTED_EXTENSIONS_COUNT] = {
    65281,  // renegotiation_info
    65025,  // post-quantum KEM parameters
    0,      // server_name
    1,      // max_fragment_length
    5,      // status_request
    10,     // supported_groups
    11,     // ec_point_formats
    13,     // signature_algorithms
    16,     // application_layer_protocol_negotiation
    18,     // signed_certificate_timestamp
    35,     // session_ticket
    43,     // supported_versions
    51,     // key_share
    44,     // cookie
    57,     // quic_transport_parameters
    45,     // psk_key_exchange_modes
    41,     // pre_shared_key
    42,     // early_data
    23,     // extended_master_secret
};

const qtl_extension_type_id qtl_unsupported_extension = QTL_SUPPORTED_EXTENSIONS_COUNT;

namespace {
// Holds zeros until initialised, and 0 is a valid id, so an earlier lookup would report the first
// extension for every small number.
qtl_extension_type_id qtl_extension_ianas_to_ids[QTL_MAX_INDEXED_EXTENSION_IANA];
}

int qtl_extension_type_init() {
  for (auto& id : qtl_extension_ianas_to_ids) id = qtl_unsupported_extension;
  for (qtl_extension_type_id i = 0; i < QTL_SUPPORTED_EXTENSIONS_COUNT; ++i) {
    const uint16_t iana = qtl_supported_extensions[i];
    if (iana < QTL_MAX_INDEXED_EXTENSION_IANA) qtl_extension_ianas_to_ids[iana] = i;
  }
  return 0;
}

// Numbers below 60 are read straight from the table: 43 gives id 11. The two large ones do not fit
// there; 65281 is tested first and 65025 is found by the scan, which therefore starts at 1.
qtl_extension_type_id qtl_extension_iana_value_to_id(uint16_t iana_value) {
  if (iana_value < QTL_MAX_INDEXED_EXTENSION_IANA) return qtl_extension_ianas_to_ids[iana_value];
  if (iana_value == qtl_supported_extensions[0]) return 0;
  for (qtl_extension_type_id i = 1; i < QTL_SUPPORTED_EXTENSIONS_COUNT; ++i) {
    if (qtl_supported_extensions[i] == iana_value) return i;
  }
  return qtl_unsupported_extension;
}

int qtl_extension_supported_iana_value_to_id(uint16_t iana_value, qtl_extension_type_id* internal_id) {
  QTL_ENSURE_REF(internal_id);
  *internal_id = qtl_extension_iana_value_to_id(iana_value);
  QTL_ENSURE(*internal_id != qtl_unsupported_extension, QTL_ERR_UNRECOGNIZED_EXTENSION);
  return 0;
}

namespace {

// One bit per id, eight to a byte: id 11 is bit 3 of byte 1.
bool BitSet(const uint8_t* bits, qtl_extension_type_id id) { return (bits[id / 8] >> (id % 8)) & 1; }
void SetBit(uint8_t* bits, qtl_extension_type_id id) { bits[id / 8] |= static_cast<uint8_t>(1u << (id % 8)); }

}  // namespace

int qtl_extension_send(const qtl_extension_type* type, qtl_connection* conn, qtl_stuffer* out) {
  QTL_ENSURE_REF(type);
  QTL_ENSURE_REF(type->send);
  QTL_ENSURE_REF(type->should_send);
  QTL_ENSURE_REF(conn);
  qtl_extension_type_id id = 0;
  QTL_TRY(qtl_extension_supported_iana_value_to_id(type->iana_value, &id));

  // Not sending is a success, not an error: these three tests return 0 with nothing written, so
  // the caller can walk a list without knowing which extensions apply.
  if (type->is_response && !BitSet(conn->extension_requests_received, id)) return 0;
  if (conn->actual_protocol_version < type->minimum_version) return 0;
  if (!type->should_send(conn)) return 0;

  QTL_TRY(qtl_stuffer_write_uint16(out, type->iana_value));
  qtl_stuffer_reservation length{};
  QTL_TRY(qtl_stuffer_reserve_uint16(out, &length));
  QTL_TRY(type->send(conn, out));
  QTL_TRY(qtl_stuffer_write_vector_size(&length));

  // Recorded only after the write succeeded, and only for requests, since this bit is what later
  // allows the peer's response.
  if (!type->is_response) SetBit(conn->extension_requests_sent, id);
  return 0;
}

int qtl_extension_recv(const qtl_extension_type* type, qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(type);
  QTL_ENSURE_REF(type->recv);
  QTL_ENSURE_REF(conn);
  qtl_extension_type_id id = 0;
  QTL_TRY(qtl_extension_supported_iana_value_to_id(type->iana_value, &id));

  // Comes before the version test, so an unrequested response is an error even at a version that
  // would otherwise ignore the extension.
  QTL_ENSURE(!type->is_response || BitSet(conn->extension_requests_sent, id), QTL_ERR_UNSUPPORTED_EXTENSION);
  if (conn->actual_protocol_version < type->minimum_version) return 0;
  QTL_TRY(type->recv(conn, in));

  // An extension ignored for its version returns before this point, so its request is not recorded
  // and no response to it will be sent.
  if (!type->is_response) SetBit(conn->extension_requests_received, id);
  return 0;
}

int qtl_extension_is_missing(const qtl_extension_type* type, qtl_connection* conn) {
  QTL_ENSURE_REF(type);
  QTL_ENSURE_REF(type->if_missing);
  QTL_ENSURE_REF(conn);
  qtl_extension_type_id id = 0;
  QTL_TRY(qtl_extension_supported_iana_value_to_id(type->iana_value, &id));

  // A response we never asked for is not missing, so its handler, which may raise an error, is not
  // called.
  if (type->is_response && !BitSet(conn->extension_requests_sent, id)) return 0;
  if (conn->actual_protocol_version < type->minimum_version) return 0;
  return type->if_missing(conn);
}

// Records need real functions even where there is nothing to do, because the callers above reject
// null handlers.
int qtl_extension_send_noop(qtl_connection*, qtl_stuffer*) { return 0; }
int qtl_extension_recv_noop(qtl_connection*, qtl_stuffer*) { return 0; }
int qtl_extension_send_unimplemented(qtl_connection*, qtl_stuffer*) { QTL_BAIL(QTL_ERR_UNIMPLEMENTED); }
int qtl_extension_recv_unimplemented(qtl_connection*, qtl_stuffer*) { QTL_BAIL(QTL_ERR_UNIMPLEMENTED); }
bool qtl_extension_always_send(qtl_connection*) { return true; }
bool qtl_extension_never_send(qtl_connection*) { return false; }
bool qtl_extension_send_if_tls13_connection(qtl_connection* conn) {
  return qtl_connection_get_protocol_version(conn) >= QTL_TLS13;
}
int qtl_extension_error_if_missing(qtl_connection*) { QTL_BAIL(QTL_ERR_MISSING_EXTENSION); }
int qtl_extension_noop_if_missing(qtl_connection*) { return 0; }
