#include "tls/qtl_early_data.h"

#include <cstring>

#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_psk.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_tls13_handshake.h"

namespace {

int SetBlob(qtl_blob* to, const uint8_t* bytes, uint32_t size) {
  QTL_ENSURE(bytes != nullptr || size == 0, QTL_ERR_NULL);
  QTL_TRY(qtl_realloc(to, size));
  if (size > 0) memcpy(to->data, bytes, size);
  return 0;
}

// Whether the chosen PSK's early data belongs to the negotiated protocol.
// A ticket stores the name without its terminating zero, a PSK set by the
// application may hold one: a single trailing zero is ignored.
bool ProtocolMatches(const qtl_connection* conn, const qtl_blob* psk_protocol) {
  uint32_t size = psk_protocol->size;
  if (size > 0 && psk_protocol->data[size - 1] == 0) --size;
  const size_t negotiated = strnlen(conn->application_protocol, sizeof(conn->application_protocol));
  return size == negotiated && (size == 0 || memcmp(psk_protocol->data, conn->application_protocol, size) == 0);
}

}  // namespace

int qtl_connection_set_early_data_state(qtl_connection* conn, uint8_t state) {
  QTL_ENSURE_REF(conn);
  // Indexed by the new state: the one state it may follow.
  static const uint8_t kPrevious[] = {QTL_EARLY_DATA_UNKNOWN,   QTL_EARLY_DATA_UNKNOWN,   QTL_EARLY_DATA_UNKNOWN,
                                      QTL_EARLY_DATA_REQUESTED, QTL_EARLY_DATA_REQUESTED, QTL_EARLY_DATA_ACCEPTED};
  if (conn->early_data_state == state) return 0;
  QTL_ENSURE(state > QTL_EARLY_DATA_UNKNOWN && state <= QTL_EARLY_DATA_END, QTL_ERR_INVALID_EARLY_DATA_STATE);
  QTL_ENSURE(kPrevious[state] == conn->early_data_state, QTL_ERR_INVALID_EARLY_DATA_STATE);
  conn->early_data_state = state;
  return 0;
}

bool qtl_early_data_is_valid_for_connection(qtl_connection* conn) {
  if (conn == nullptr || conn->psk_params.chosen_psk == nullptr) {
    QTL_RAISE(QTL_ERR_NULL);
    return false;
  }
  const qtl_psk* psk = conn->psk_params.chosen_psk;
  const qtl_early_data_config* early = &psk->early_data_config;
  const bool valid = conn->psk_params.chosen_psk_wire_index == 0 && early->max_early_data_size > 0 &&
                     early->protocol_version == conn->actual_protocol_version &&
                     early->cipher_suite == conn->secure.cipher_suite &&
                     ProtocolMatches(conn, &early->application_protocol);
  if (!valid) QTL_RAISE(QTL_ERR_SAFETY);
  return valid;
}

int qtl_config_set_server_max_early_data_size(qtl_config* config, uint32_t max_early_data_size) {
  QTL_ENSURE_REF(config);
  config->server_max_early_data_size = max_early_data_size;
  return 0;
}

int qtl_connection_set_server_early_data_context(qtl_connection* conn, const uint8_t* context, uint16_t length) {
  QTL_ENSURE_REF(conn);
  return SetBlob(&conn->server_early_data_context, context, length);
}

int qtl_psk_configure_early_data(qtl_psk* psk, uint32_t max_early_data_size, uint8_t cipher_suite_first_byte,
                                 uint8_t cipher_suite_second_byte) {
  QTL_ENSURE_REF(psk);
  const uint8_t iana[QTL_TLS_CIPHER_SUITE_LEN] = {cipher_suite_first_byte, cipher_suite_second_byte};
  qtl_cipher_suite* suite = nullptr;
  QTL_TRY(qtl_cipher_suite_from_iana(iana, &suite));
  QTL_ENSURE_REF(suite);
  QTL_ENSURE(suite->prf_alg == psk->hmac_alg, QTL_ERR_INVALID_ARGUMENT);
  psk->early_data_config.max_early_data_size = max_early_data_size;
  psk->early_data_config.protocol_version = QTL_TLS13;
  psk->early_data_config.cipher_suite = suite;
  return 0;
}

int qtl_psk_set_application_protocol(qtl_psk* psk, const uint8_t* application_protocol, uint8_t size) {
  QTL_ENSURE_REF(psk);
  return SetBlob(&psk->early_data_config.application_protocol, application_protocol, size);
}

int qtl_psk_set_early_data_context(qtl_psk* psk, const uint8_t* context, uint16_t size) {
  QTL_ENSURE_REF(psk);
  return SetBlob(&psk->early_data_config.context, context, size);
}

int qtl_connection_get_early_data_status(qtl_connection* conn, qtl_early_data_status* status) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(status);
  switch (conn->early_data_state) {
    case QTL_EARLY_DATA_UNKNOWN:
    case QTL_EARLY_DATA_REQUESTED:
    case QTL_EARLY_DATA_ACCEPTED: *status = QTL_EARLY_DATA_STATUS_OK; return 0;
    case QTL_EARLY_DATA_NOT_REQUESTED: *status = QTL_EARLY_DATA_STATUS_NOT_REQUESTED; return 0;
    case QTL_EARLY_DATA_REJECTED: *status = QTL_EARLY_DATA_STATUS_REJECTED; return 0;
    case QTL_EARLY_DATA_END: *status = QTL_EARLY_DATA_STATUS_END; return 0;
    default: QTL_BAIL(QTL_ERR_INVALID_EARLY_DATA_STATE);
  }
}
