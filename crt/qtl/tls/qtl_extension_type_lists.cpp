// The extensions of each handshake message, in processing and sending order.
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_extension_list.h"
#include "utils/qtl_result.h"

namespace {

// Static arrays group the extension handlers by handshake message, and extension_lists gathers
// those arrays into one table indexed by list id. qtl_extension_type_list_get returns a pointer
// into that table, so callers share constant data that lives as long as the program and own
// nothing. One handler may serve several messages: qtl_server_supported_versions_extension stands
// in three of the arrays.
const qtl_extension_type* const client_hello_extensions[] = {
    &qtl_client_supported_versions_extension,
    &qtl_client_supported_groups_extension,
    &qtl_client_key_share_extension,
    &qtl_client_signature_algorithms_extension,
    &qtl_client_server_name_extension,
    &qtl_client_alpn_extension,
    &qtl_client_status_request_extension,
    &qtl_client_sct_list_extension,
    &qtl_client_max_frag_len_extension,
    &qtl_client_session_ticket_extension,
    &qtl_client_ec_point_format_extension,
    &qtl_client_pq_kem_extension,
    &qtl_client_renegotiation_info_extension,
    &qtl_client_cookie_extension,
    &qtl_quic_transport_parameters_extension,
    &qtl_psk_key_exchange_modes_extension,
    &qtl_client_early_data_indication_extension,
    &qtl_client_ems_extension,
    // Last: RFC 8446 puts pre_shared_key at the end of the ClientHello.
    &qtl_client_psk_extension,
};

const qtl_extension_type* const hello_retry_request_extensions[] = {
    &qtl_server_supported_versions_extension,
    &qtl_server_cookie_extension,
    &qtl_server_key_share_extension,
};

const qtl_extension_type* const tls12_server_hello_extensions[] = {
    &qtl_server_supported_versions_extension,
    &qtl_server_server_name_extension,
    &qtl_server_ec_point_format_extension,
    &qtl_server_renegotiation_info_extension,
    &qtl_server_alpn_extension,
    &qtl_server_status_request_extension,
    &qtl_server_sct_list_extension,
    &qtl_server_max_fragment_length_extension,
    &qtl_server_session_ticket_extension,
    &qtl_server_ems_extension,
};

// Server name, maximum fragment length and ALPN stand both here and in the TLS 1.2 ServerHello
// list, since TLS 1.3 answers them only in this encrypted message.
const qtl_extension_type* const encrypted_extensions[] = {
    &qtl_server_server_name_extension,
    &qtl_server_max_fragment_length_extension,
    &qtl_server_alpn_extension,
    &qtl_quic_transport_parameters_extension,
    &qtl_server_early_data_indication_extension,
};

const qtl_extension_type* const cert_req_extensions[] = {
    &qtl_server_signature_algorithms_extension,
};

const qtl_extension_type* const tls13_server_hello_extensions[] = {
    &qtl_server_supported_versions_extension,
    &qtl_server_key_share_extension,
    &qtl_server_cookie_extension,
    &qtl_server_psk_extension,
};

const qtl_extension_type* const nst_extensions[] = {
    &qtl_nst_early_data_indication_extension,
};

// N is deduced from the array, so the stored count follows the entries by itself. The cast to
// uint8_t limits a list to 255 members; the longest here has 19.
template <size_t N>
constexpr qtl_extension_type_list List(const qtl_extension_type* const (&members)[N]) {
  return qtl_extension_type_list{members, static_cast<uint8_t>(N)};
}

const qtl_extension_type* const certificate_extensions[] = {
    &qtl_tls13_server_status_request_extension,
    &qtl_server_sct_list_extension,
};

// The initializers are positional, so their order must match the numeric list ids: id 0 gives the
// ClientHello list and id 8 the empty one, with null members and count 0.
const qtl_extension_type_list extension_lists[QTL_EXTENSION_LIST_IDS_COUNT] = {
    List(client_hello_extensions),
    List(hello_retry_request_extensions),
    List(tls12_server_hello_extensions),
    List(tls13_server_hello_extensions),
    List(encrypted_extensions),
    List(cert_req_extensions),
    List(certificate_extensions),
    List(nst_extensions),
    {nullptr, 0},  // later Certificate entries
};

}  // namespace

// Both checks run before the write, so a refused id leaves the caller's pointer as it was.
int qtl_extension_type_list_get(uint8_t list_id, const qtl_extension_type_list** out) {
  QTL_ENSURE(list_id < QTL_EXTENSION_LIST_IDS_COUNT, QTL_ERR_SAFETY);
  QTL_ENSURE_REF(out);
  *out = &extension_lists[list_id];
  return 0;
}
