#include "tls/qtl_session_state.h"

#include <cstring>

#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_calls.h"
#include "tls/qtl_psk.h"
#include "tls/qtl_record.h"
#include "tls/qtl_resumption_calls.h"
#include "utils/qtl_random.h"
#include "utils/qtl_safety.h"

namespace {

constexpr uint64_t kSecondNs = 1000000000ull;

int Now(qtl_connection* conn, uint64_t* now) {
  QTL_ENSURE_REF(conn->config);
  return qtl_config_wall_clock(conn->config, now);
}

int WriteTls12(qtl_connection* conn, uint64_t now, qtl_stuffer* out) {
  QTL_ENSURE(qtl_stuffer_space_remaining(out) >= QTL_TLS12_STATE_SIZE || qtl_blob_is_growable(&out->blob),
             QTL_ERR_STUFFER_IS_FULL);
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  QTL_TRY(qtl_stuffer_write_uint8(out, QTL_SERIALIZED_FORMAT_TLS12));
  QTL_TRY(qtl_stuffer_write_uint8(out, conn->actual_protocol_version));
  QTL_TRY(qtl_stuffer_write_bytes(out, conn->secure.cipher_suite->iana_value, QTL_TLS_CIPHER_SUITE_LEN));
  QTL_TRY(qtl_stuffer_write_uint64(out, now));
  QTL_TRY(qtl_stuffer_write_bytes(out, conn->secure.master_secret, QTL_TLS_SECRET_LEN));
  return qtl_stuffer_write_uint8(out, conn->ems_negotiated ? 1 : 0);
}

int WriteTls13(qtl_connection* conn, uint64_t now, qtl_stuffer* out) {
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  QTL_ENSURE(conn->session_secret.size <= UINT8_MAX, QTL_ERR_SAFETY);
  QTL_TRY(qtl_stuffer_write_uint8(out, QTL_SERIALIZED_FORMAT_TLS13));
  QTL_TRY(qtl_stuffer_write_uint8(out, conn->actual_protocol_version));
  QTL_TRY(qtl_stuffer_write_bytes(out, conn->secure.cipher_suite->iana_value, QTL_TLS_CIPHER_SUITE_LEN));
  QTL_TRY(qtl_stuffer_write_uint64(out, now));
  QTL_TRY(qtl_stuffer_write_uint32(out, conn->ticket_age_add));
  QTL_TRY(qtl_stuffer_write_uint8(out, static_cast<uint8_t>(conn->session_secret.size)));
  QTL_TRY(qtl_stuffer_write(out, &conn->session_secret));
  if (conn->mode == QTL_SERVER) {
    uint64_t expiration = now + static_cast<uint64_t>(conn->server_keying_material_lifetime) * kSecondNs;
    const qtl_psk* chosen = conn->psk_params.chosen_psk;
    if (chosen != nullptr && chosen->type == QTL_PSK_TYPE_RESUMPTION && chosen->keying_material_expiration < expiration) {
      expiration = chosen->keying_material_expiration;
    }
    QTL_TRY(qtl_stuffer_write_uint64(out, expiration));
  }
  uint32_t max_early_data = 0;
  QTL_TRY(qtl_early_data_get_server_max_size(conn, &max_early_data));
  QTL_TRY(qtl_stuffer_write_uint32(out, max_early_data));
  if (max_early_data == 0) return 0;
  const size_t protocol_len = strlen(conn->application_protocol);
  QTL_ENSURE(protocol_len <= UINT8_MAX, QTL_ERR_SAFETY);
  QTL_TRY(qtl_stuffer_write_uint8(out, static_cast<uint8_t>(protocol_len)));
  QTL_TRY(qtl_stuffer_write_bytes(out, reinterpret_cast<const uint8_t*>(conn->application_protocol),
                                  static_cast<uint32_t>(protocol_len)));
  QTL_ENSURE(conn->server_early_data_context.size <= UINT16_MAX, QTL_ERR_SAFETY);
  QTL_TRY(qtl_stuffer_write_uint16(out, static_cast<uint16_t>(conn->server_early_data_context.size)));
  return qtl_stuffer_write(out, &conn->server_early_data_context);
}

int ReadBlob(qtl_stuffer* in, uint32_t size, qtl_blob* to) {
  if (size == 0) return 0;
  uint8_t* data = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, size));
  QTL_ENSURE_REF(data);
  QTL_TRY(qtl_realloc(to, size));
  memcpy(to->data, data, size);
  return 0;
}

int ReadTls13(qtl_connection* conn, const qtl_blob* identity, qtl_stuffer* in, qtl_psk* psk) {
  QTL_TRY(qtl_psk_set_identity(psk, identity->data, static_cast<uint16_t>(identity->size)));
  uint8_t version = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &version));
  QTL_ENSURE(version >= QTL_TLS13, QTL_ERR_SAFETY);
  uint8_t iana[QTL_TLS_CIPHER_SUITE_LEN] = {0};
  QTL_TRY(qtl_stuffer_read_bytes(in, iana, sizeof(iana)));
  qtl_cipher_suite* suite = nullptr;
  QTL_TRY(qtl_cipher_suite_from_iana(iana, &suite));
  psk->hmac_alg = suite->prf_alg;
  uint64_t now = 0;
  QTL_TRY(Now(conn, &now));
  QTL_TRY(qtl_stuffer_read_uint64(in, &psk->ticket_issue_time));
  // Up to a week (RFC 8446 section 4.6.1), to the nanosecond.
  QTL_ENSURE(psk->ticket_issue_time <= now, QTL_ERR_INVALID_SESSION_TICKET);
  QTL_ENSURE(now - psk->ticket_issue_time < (QTL_TLS13_MAX_TICKET_AGE_SEC + 1) * kSecondNs,
             QTL_ERR_INVALID_SESSION_TICKET);
  QTL_TRY(qtl_stuffer_read_uint32(in, &psk->ticket_age_add));
  uint8_t secret_len = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &secret_len));
  QTL_ENSURE(secret_len <= QTL_TLS_SECRET_LEN, QTL_ERR_SAFETY);
  QTL_ENSURE(secret_len > 0, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  uint8_t* secret = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, secret_len));
  QTL_ENSURE_REF(secret);
  QTL_TRY(qtl_psk_set_secret(psk, secret, secret_len));
  if (conn->mode == QTL_SERVER) {
    QTL_TRY(qtl_stuffer_read_uint64(in, &psk->keying_material_expiration));
    QTL_ENSURE(now < psk->keying_material_expiration, QTL_ERR_KEYING_MATERIAL_EXPIRED);
  }
  uint32_t max_early_data = 0;
  QTL_TRY(qtl_stuffer_read_uint32(in, &max_early_data));
  if (max_early_data > 0) {
    psk->early_data_config.max_early_data_size = max_early_data;
    psk->early_data_config.protocol_version = version;
    psk->early_data_config.cipher_suite = suite;
    uint8_t protocol_len = 0;
    QTL_TRY(qtl_stuffer_read_uint8(in, &protocol_len));
    QTL_TRY(ReadBlob(in, protocol_len, &psk->early_data_config.application_protocol));
    uint16_t context_len = 0;
    QTL_TRY(qtl_stuffer_read_uint16(in, &context_len));
    QTL_TRY(ReadBlob(in, context_len, &psk->early_data_config.context));
  }
  QTL_TRY(qtl_connection_set_psk_type(conn, QTL_PSK_TYPE_RESUMPTION));
  QTL_TRY(qtl_psk_parameters_wipe(&conn->psk_params));
  conn->psk_params.type = QTL_PSK_TYPE_RESUMPTION;
  QTL_TRY(qtl_connection_append_psk(conn, psk));
  // In TLS 1.3 the ticket travels as the PSK identity.
  if (conn->mode == QTL_CLIENT) QTL_TRY(qtl_free(&conn->client_ticket));
  return 0;
}

// The weight of a key: rising from its intro to half-way through its
// encrypt-decrypt period, then falling.
uint64_t Weight(const qtl_ticket_key* key, uint64_t encrypt_decrypt_ns, uint64_t now) {
  const uint64_t half = encrypt_decrypt_ns / 2;
  const uint64_t peak = key->intro_timestamp + half;
  if (now < peak) return now - key->intro_timestamp;
  return key->intro_timestamp + 2 * half - now;
}

}  // namespace

qtl_result qtl_serialize_resumption_state(qtl_connection* conn, qtl_stuffer* out) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(out);
  uint64_t now = 0;
  QTL_TRY_RES(Now(conn, &now));
  if (conn->actual_protocol_version < QTL_TLS13) {
    QTL_TRY_RES(WriteTls12(conn, now, out));
  } else {
    QTL_TRY_RES(WriteTls13(conn, now, out));
  }
  return QTL_RESULT_OK;
}

qtl_result qtl_tls12_deserialize_resumption_state(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(in);
  QTL_ENSURE_RES(qtl_stuffer_data_available(in) >= QTL_TLS12_STATE_SIZE - 1, QTL_ERR_STUFFER_OUT_OF_DATA);
  uint8_t version = 0;
  uint8_t iana[QTL_TLS_CIPHER_SUITE_LEN] = {0};
  uint64_t issued = 0;
  QTL_TRY_RES(qtl_stuffer_read_uint8(in, &version));
  QTL_TRY_RES(qtl_stuffer_read_bytes(in, iana, sizeof(iana)));
  QTL_TRY_RES(qtl_stuffer_read_uint64(in, &issued));
  QTL_ENSURE_RES(version == conn->actual_protocol_version, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  QTL_ENSURE_REF_RES(conn->secure.cipher_suite);
  QTL_ENSURE_RES(memcmp(iana, conn->secure.cipher_suite->iana_value, sizeof(iana)) == 0,
                 QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  uint64_t now = 0;
  QTL_TRY_RES(Now(conn, &now));
  QTL_ENSURE_RES(issued <= now, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  QTL_ENSURE_RES(now - issued <= conn->config->session_state_lifetime_ns, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  QTL_TRY_RES(qtl_stuffer_read_bytes(in, conn->secure.master_secret, QTL_TLS_SECRET_LEN));
  if (qtl_stuffer_data_available(in) > 0) {
    uint8_t ems = 0;
    QTL_TRY_RES(qtl_stuffer_read_uint8(in, &ems));
    // RFC 7627 section 5.3: the caller decides between a full handshake
    // and aborting.
    if ((ems != 0) != (conn->ems_negotiated != 0)) {
      conn->ems_negotiated = ems != 0;
      QTL_BAIL_RES(QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
    }
  }
  return QTL_RESULT_OK;
}

qtl_result qtl_tls12_client_deserialize_session_state(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(in);
  uint8_t version = 0;
  uint8_t iana[QTL_TLS_CIPHER_SUITE_LEN] = {0};
  uint64_t issued = 0;
  QTL_TRY_RES(qtl_stuffer_read_uint8(in, &version));
  QTL_TRY_RES(qtl_stuffer_read_bytes(in, iana, sizeof(iana)));
  QTL_TRY_RES(qtl_stuffer_read_uint64(in, &issued));
  QTL_ENSURE_RES(version < QTL_TLS13, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  conn->actual_protocol_version = version;
  QTL_TRY_RES(qtl_set_cipher_as_client(conn, iana));
  QTL_TRY_RES(qtl_stuffer_read_bytes(in, conn->secure.master_secret, QTL_TLS_SECRET_LEN));
  if (qtl_stuffer_data_available(in) > 0) {
    uint8_t ems = 0;
    QTL_TRY_RES(qtl_stuffer_read_uint8(in, &ems));
    conn->ems_negotiated = ems != 0;
  }
  return QTL_RESULT_OK;
}

qtl_result qtl_deserialize_resumption_state(qtl_connection* conn, const qtl_blob* psk_identity, qtl_stuffer* in) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(in);
  uint8_t format = 0;
  QTL_TRY_RES(qtl_stuffer_read_uint8(in, &format));
  if (format == QTL_SERIALIZED_FORMAT_TLS12) {
    if (conn->mode == QTL_CLIENT) return qtl_tls12_client_deserialize_session_state(conn, in);
    return qtl_tls12_deserialize_resumption_state(conn, in);
  }
  QTL_ENSURE_RES(format == QTL_SERIALIZED_FORMAT_TLS13, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  QTL_ENSURE_REF_RES(psk_identity);
  qtl_psk psk{};
  QTL_TRY_RES(qtl_psk_init(&psk, QTL_PSK_TYPE_RESUMPTION));
  const int rc = ReadTls13(conn, psk_identity, in, &psk);
  QTL_TRY_RES(qtl_psk_wipe(&psk));
  return rc == 0 ? QTL_RESULT_OK : QTL_RESULT_ERROR;
}

int qtl_compute_weight_of_encrypt_decrypt_keys(qtl_config* config, const uint8_t* key_indexes, uint8_t count,
                                               uint64_t now) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(key_indexes);
  double weights[QTL_MAX_TICKET_KEYS] = {0};
  QTL_ENSURE(count <= QTL_MAX_TICKET_KEYS, QTL_ERR_SAFETY);
  double total = 0;
  for (uint8_t i = 0; i < count; ++i) {
    void* element = nullptr;
    QTL_TRY(qtl_set_get(config->ticket_keys, key_indexes[i], &element));
    weights[i] = static_cast<double>(
        Weight(static_cast<qtl_ticket_key*>(element), config->ticket_encrypt_decrypt_lifetime_ns, now));
    total += weights[i];
  }
  uint64_t draw = 0;
  QTL_TRY(qtl_public_random(static_cast<int64_t>(1ull << 53), &draw));
  const double target = static_cast<double>(draw) / static_cast<double>(1ull << 53);
  double running = 0;
  for (uint8_t i = 0; i < count && total > 0; ++i) {
    running += weights[i] / total;
    if (running > target) return key_indexes[i];
  }
  QTL_BAIL(QTL_ERR_ENCRYPT_DECRYPT_KEY_SELECTION_FAILED);
}

qtl_ticket_key* qtl_get_ticket_encrypt_decrypt_key(qtl_config* config) {
  QTL_ENSURE_REF_PTR(config);
  uint64_t now = 0;
  if (qtl_config_wall_clock(config, &now) != 0) return nullptr;
  uint32_t len = 0;
  if (config->ticket_keys == nullptr || qtl_result_is_error(qtl_set_len(config->ticket_keys, &len))) {
    QTL_RAISE(QTL_ERR_NO_TICKET_ENCRYPT_DECRYPT_KEY);
    return nullptr;
  }
  uint8_t candidates[QTL_MAX_TICKET_KEYS] = {0};
  uint8_t count = 0;
  for (uint32_t i = len; i-- > 0 && count < QTL_MAX_TICKET_KEYS;) {
    void* element = nullptr;
    if (qtl_result_is_error(qtl_set_get(config->ticket_keys, i, &element))) return nullptr;
    const qtl_ticket_key* key = static_cast<qtl_ticket_key*>(element);
    if (key->intro_timestamp < now && now < key->intro_timestamp + config->ticket_encrypt_decrypt_lifetime_ns) {
      candidates[count++] = static_cast<uint8_t>(i);
    }
  }
  if (count == 0) {
    QTL_RAISE(QTL_ERR_NO_TICKET_ENCRYPT_DECRYPT_KEY);
    return nullptr;
  }
  int index = candidates[0];
  if (count > 1) index = qtl_compute_weight_of_encrypt_decrypt_keys(config, candidates, count, now);
  if (index < 0) return nullptr;
  void* element = nullptr;
  if (qtl_result_is_error(qtl_set_get(config->ticket_keys, static_cast<uint32_t>(index), &element))) return nullptr;
  return static_cast<qtl_ticket_key*>(element);
}

int qtl_config_set_initial_ticket_count(qtl_config* config, uint8_t count) {
  QTL_ENSURE_REF(config);
  config->initial_tickets_to_send = count;
  return qtl_config_set_session_tickets_onoff(config, 1);
}

int qtl_connection_add_new_tickets_to_send(qtl_connection* conn, uint8_t count) {
  QTL_ENSURE_REF(conn);
  QTL_TRY(qtl_psk_validate_keying_material(conn));
  const uint32_t total = static_cast<uint32_t>(conn->tickets_to_send) + count;
  QTL_ENSURE(total <= UINT16_MAX, QTL_ERR_INTEGER_OVERFLOW);
  conn->tickets_to_send = static_cast<uint16_t>(total);
  return 0;
}

int qtl_connection_get_tickets_sent(qtl_connection* conn, uint16_t* count) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(count);
  QTL_ENSURE(conn->mode == QTL_SERVER, QTL_ERR_CLIENT_MODE);
  *count = conn->tickets_sent;
  return 0;
}

int qtl_connection_set_server_keying_material_lifetime(qtl_connection* conn, uint32_t lifetime_in_secs) {
  QTL_ENSURE_REF(conn);
  conn->server_keying_material_lifetime = lifetime_in_secs;
  return 0;
}

int qtl_connection_is_session_resumed(qtl_connection* conn) {
  if (conn == nullptr) return 0;
  if (qtl_handshake_type_check_flag(conn, FULL_HANDSHAKE) || !qtl_handshake_type_check_flag(conn, NEGOTIATED)) {
    return 0;
  }
  if (conn->actual_protocol_version < QTL_TLS13) return 1;
  return conn->psk_params.type == QTL_PSK_TYPE_RESUMPTION ? 1 : 0;
}

int qtl_session_ticket_get_data_len(qtl_session_ticket* ticket, size_t* data_len) {
  QTL_ENSURE_REF(ticket);
  QTL_ENSURE_REF(data_len);
  *data_len = ticket->ticket_data.size;
  return 0;
}

int qtl_session_ticket_get_data(qtl_session_ticket* ticket, size_t max_data_len, uint8_t* data) {
  QTL_ENSURE_REF(ticket);
  QTL_ENSURE_REF(data);
  QTL_ENSURE(ticket->ticket_data.size <= max_data_len, QTL_ERR_SERIALIZED_SESSION_STATE_TOO_LONG);
  if (ticket->ticket_data.size > 0) memcpy(data, ticket->ticket_data.data, ticket->ticket_data.size);
  return 0;
}

int qtl_session_ticket_get_lifetime(qtl_session_ticket* ticket, uint32_t* session_lifetime) {
  QTL_ENSURE_REF(ticket);
  QTL_ENSURE_REF(session_lifetime);
  *session_lifetime = ticket->session_lifetime;
  return 0;
}
