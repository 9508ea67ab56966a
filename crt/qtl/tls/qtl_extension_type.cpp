#include "tls/qtl_extension_type.h"

#include "utils/qtl_result.h"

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
qtl_extension_type_id ianas_to_ids[QTL_MAX_INDEXED_EXTENSION_IANA];
}

int qtl_extension_type_init() {
  for (auto& id : ianas_to_ids) id = qtl_unsupported_extension;
  for (qtl_extension_type_id i = 0; i < QTL_SUPPORTED_EXTENSIONS_COUNT; ++i) {
    if (qtl_supported_extensions[i] < QTL_MAX_INDEXED_EXTENSION_IANA) ianas_to_ids[qtl_supported_extensions[i]] = i;
  }
  return 0;
}

qtl_extension_type_id qtl_extension_iana_value_to_id(uint16_t iana_value) {
  if (iana_value < QTL_MAX_INDEXED_EXTENSION_IANA) return ianas_to_ids[iana_value];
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
