/*
 * Saves sessions as byte strings and restores them, as tickets, as cache entries or through the
 * application's get and set calls. The WriteTls12 and WriteTls13 layouts start with a format byte,
 * on which qtl_deserialize_resumption_state picks a reader: a TLS 1.2 state fills the connection
 * directly, while a TLS 1.3 state becomes a resumption PSK. Tickets and cache entries seal such a
 * state with AES-256-GCM under a key from the configuration's ticket key set. Writer, reader and
 * size calculation must change together, since fields are found by position alone.
 */
#include "tls/qtl_session_state.h"

#include <cstring>

#include "crypto/qtl_cipher.h"
#include "tls/qtl_certificate.h"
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

// Needs a configuration because the clock comes from it. State timestamps are in nanoseconds.
int Now(qtl_connection* conn, uint64_t* now) {
  QTL_ENSURE_REF(conn->config);
  return qtl_config_wall_clock(conn->config, now);
}

// Layout: format 1, version 1, suite 2, issue time 8, master secret 48 and extended-master-secret
// flag 1, together 61 bytes. The cache relies on this fixed size.
int WriteTls12(qtl_connection* conn, uint64_t now, qtl_stuffer* out) {
  // A growable output makes room as it is written; only a fixed one must
  // have the 61 bytes free.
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

// Without early data the layout is 21 bytes plus the secret, and a server adds 8 for the
// expiration. Because that field depends on conn->mode, a state must be read back in the mode that
// wrote it.
int WriteTls13(qtl_connection* conn, uint64_t now, qtl_stuffer* out) {
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  // The length is stored in one byte, so a longer secret would be cut short by the cast below.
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
    // Resuming must not prolong the original keying material. With now at 50 s and a lifetime of
    // 100 s the new limit would be 150 s, but a chosen PSK that expires at 120 s keeps it at 120
    // s.
    if (chosen != nullptr && chosen->type == QTL_PSK_TYPE_RESUMPTION && chosen->keying_material_expiration < expiration) {
      expiration = chosen->keying_material_expiration;
    }
    QTL_TRY(qtl_stuffer_write_uint64(out, expiration));
  }
  uint32_t max_early_data = 0;
  QTL_TRY(qtl_early_data_get_server_max_size(conn, &max_early_data));
  QTL_TRY(qtl_stuffer_write_uint32(out, max_early_data));
  // Without early data the state ends here, and ReadTls13 likewise reads no further when the size
  // is zero.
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

// Copies the bytes out because the raw read points into the stuffer, whose storage does not
// outlive the call chain. Size zero leaves the target as it was.
int ReadBlob(qtl_stuffer* in, uint32_t size, qtl_blob* to) {
  if (size == 0) return 0;
  uint8_t* data = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, size));
  QTL_ENSURE_REF(data);
  QTL_TRY(qtl_realloc(to, size));
  memcpy(to->data, data, size);
  return 0;
}

// Starts after the format byte. The caller owns psk and wipes it whatever the result. The
// connection's PSK list is touched only once the whole state has been read and checked.
int ReadTls13(qtl_connection* conn, const qtl_blob* identity, qtl_stuffer* in, qtl_psk* psk) {
  QTL_TRY(qtl_psk_set_identity(psk, identity->data, static_cast<uint16_t>(identity->size)));
  uint8_t version = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &version));
  QTL_ENSURE(version >= QTL_TLS13, QTL_ERR_SAFETY);
  uint8_t iana[QTL_TLS_CIPHER_SUITE_LEN] = {0};
  QTL_TRY(qtl_stuffer_read_bytes(in, iana, sizeof(iana)));
  qtl_cipher_suite* suite = nullptr;
  QTL_TRY(qtl_cipher_suite_from_iana(iana, &suite));
  // The PSK must be used with the hash of the suite it was created under.
  psk->hmac_alg = suite->prf_alg;
  uint64_t now = 0;
  QTL_TRY(Now(conn, &now));
  QTL_TRY(qtl_stuffer_read_uint64(in, &psk->ticket_issue_time));
  // Up to a week (RFC 8446 section 4.6.1), to the nanosecond.
  QTL_ENSURE(psk->ticket_issue_time <= now, QTL_ERR_INVALID_SESSION_TICKET);
  // The subtraction cannot wrap, since issue times after now were just refused. The extra second
  // admits an age of the maximum plus a fraction; at the maximum plus one full second the ticket
  // fails.
  QTL_ENSURE(now - psk->ticket_issue_time < (QTL_TLS13_MAX_TICKET_AGE_SEC + 1) * kSecondNs,
             QTL_ERR_INVALID_SESSION_TICKET);
  QTL_TRY(qtl_stuffer_read_uint32(in, &psk->ticket_age_add));
  uint8_t secret_len = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &secret_len));
  QTL_ENSURE(secret_len <= QTL_TLS_SECRET_LEN, QTL_ERR_SAFETY);
  // A state with no secret was never written by a handshake; resuming from
  // it would derive every key from an empty PSK.
  QTL_ENSURE(secret_len > 0, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  uint8_t* secret = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, secret_len));
  QTL_ENSURE_REF(secret);
  QTL_TRY(qtl_psk_set_secret(psk, secret, secret_len));
  // Mirrors WriteTls13, where only a server writes the expiration. The limit is exclusive: at the
  // expiration instant itself the ticket is refused.
  if (conn->mode == QTL_SERVER) {
    QTL_TRY(qtl_stuffer_read_uint64(in, &psk->keying_material_expiration));
    QTL_ENSURE(now < psk->keying_material_expiration, QTL_ERR_KEYING_MATERIAL_EXPIRED);
  }
  uint32_t max_early_data = 0;
  QTL_TRY(qtl_stuffer_read_uint32(in, &max_early_data));
  if (max_early_data > 0) {
    psk->early_data_config.max_early_data_size = max_early_data;
    // Early data is tied to the version, suite and application protocol of the original session,
    // so these are kept beside the size limit.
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
  // PSKs set earlier are dropped, so the restored one stands alone in the list.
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
  // With an intro of 0 and a period of 100 the peak is at 50, and both 30 and 70 weigh 30. The
  // caller passes only keys inside their period. For an odd period such as 101, half is 50 and the
  // last eligible instant, 100, weighs 0, so the unsigned subtraction does not wrap.
  const uint64_t half = encrypt_decrypt_ns / 2;
  const uint64_t peak = key->intro_timestamp + half;
  if (now < peak) return now - key->intro_timestamp;
  return key->intro_timestamp + 2 * half - now;
}

}  // namespace

// The connection's version picks the layout. A fixed-size output must already have room, as
// nothing is undone when a write fails part of the way.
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

// The server's reader. Version and suite must already be negotiated, because the state is compared
// with them and does not set them. The master secret is loaded only after those checks and the age
// check have passed.
qtl_result qtl_tls12_deserialize_resumption_state(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(in);
  // One less than the full size because the format byte has already been consumed: 60 of 61 bytes.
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
  // Refusing issue times in the future also keeps the unsigned subtraction below from wrapping
  // into a huge age.
  QTL_ENSURE_RES(issued <= now, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  QTL_ENSURE_RES(now - issued <= conn->config->session_state_lifetime_ns, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  QTL_TRY_RES(qtl_stuffer_read_bytes(in, conn->secure.master_secret, QTL_TLS_SECRET_LEN));
  if (qtl_stuffer_data_available(in) > 0) {
    uint8_t ems = 0;
    QTL_TRY_RES(qtl_stuffer_read_uint8(in, &ems));
    // RFC 7627 section 5.3: the caller decides between a full handshake
    // and aborting.
    if ((ems != 0) != (conn->ems_negotiated != 0)) {
      // The flag takes the cached session's value before the failure is reported. As the two
      // differ, the caller can tell which case it has: true now means the old session used the
      // extension and the new hello does not.
      conn->ems_negotiated = ems != 0;
      QTL_BAIL_RES(QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
    }
  }
  return QTL_RESULT_OK;
}

// The client's reader. Unlike the server's it adopts version and suite from the state, since
// nothing has been negotiated yet; qtl_server_hello_recv later holds the server's answer against
// them. It makes no age check.
qtl_result qtl_tls12_client_deserialize_session_state(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(in);
  uint8_t version = 0;
  uint8_t iana[QTL_TLS_CIPHER_SUITE_LEN] = {0};
  uint64_t issued = 0;
  QTL_TRY_RES(qtl_stuffer_read_uint8(in, &version));
  QTL_TRY_RES(qtl_stuffer_read_bytes(in, iana, sizeof(iana)));
  QTL_TRY_RES(qtl_stuffer_read_uint64(in, &issued));
  // A TLS 1.2 state cannot set a TLS 1.3 version on the connection.
  QTL_ENSURE_RES(version < QTL_TLS13, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  conn->actual_protocol_version = version;
  QTL_TRY_RES(qtl_set_cipher_as_client(conn, iana));
  QTL_TRY_RES(qtl_stuffer_read_bytes(in, conn->secure.master_secret, QTL_TLS_SECRET_LEN));
  // The flag is optional here: a state that ends after the master secret is accepted and leaves
  // ems_negotiated unchanged.
  if (qtl_stuffer_data_available(in) > 0) {
    uint8_t ems = 0;
    QTL_TRY_RES(qtl_stuffer_read_uint8(in, &ems));
    conn->ems_negotiated = ems != 0;
  }
  return QTL_RESULT_OK;
}

// Consumes the format byte and hands the rest to the matching reader. psk_identity may be null for
// a TLS 1.2 state, but a TLS 1.3 state needs it as the name of its PSK.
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
  // Wiped before rc is looked at, so the local copy of the secret is cleared on failure too.
  QTL_TRY_RES(qtl_psk_wipe(&psk));
  return rc == 0 ? QTL_RESULT_OK : QTL_RESULT_ERROR;
}

// Picks one of several eligible keys at random in proportion to Weight, so use shifts gradually
// from an ageing key to a newer one. Returns an entry of key_indexes, meaning a position in the
// ticket key set, or a negative value on failure.
int qtl_compute_weight_of_encrypt_decrypt_keys(qtl_config* config, const uint8_t* key_indexes, uint8_t count,
                                               uint64_t now) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(key_indexes);
  double weights[QTL_MAX_TICKET_KEYS] = {0};
  // Has to precede the loop, which fills a fixed array by this count.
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
  // A double holds 53-bit integers exactly, so dividing the draw by 2^53 loses nothing and stays
  // below 1.
  QTL_TRY(qtl_public_random(static_cast<int64_t>(1ull << 53), &draw));
  const double target = static_cast<double>(draw) / static_cast<double>(1ull << 53);
  double running = 0;
  // Weights 30 and 10 become shares of 0.75 and 0.25. A target of 0.8 passes over the first, where
  // the sum is 0.75, and picks the second, where it reaches 1. If every weight is zero the loop is
  // skipped, which avoids dividing by zero, and the call fails.
  for (uint8_t i = 0; i < count && total > 0; ++i) {
    running += weights[i] / total;
    if (running > target) return key_indexes[i];
  }
  QTL_BAIL(QTL_ERR_ENCRYPT_DECRYPT_KEY_SELECTION_FAILED);
}

// Collects the keys now inside their encrypt-decrypt period and picks one, by weight if there are
// several. The returned pointer belongs to the configuration's key set and must not be freed. Null
// means failure.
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
  // Walks from the last key to the first. The decrement sits in the condition because i is
  // unsigned and could not go below zero to end the loop. The count test keeps writes inside
  // candidates.
  for (uint32_t i = len; i-- > 0 && count < QTL_MAX_TICKET_KEYS;) {
    void* element = nullptr;
    if (qtl_result_is_error(qtl_set_get(config->ticket_keys, i, &element))) return nullptr;
    const qtl_ticket_key* key = static_cast<qtl_ticket_key*>(element);
    // Both bounds are exclusive: a key is not yet eligible at its intro time and no longer
    // eligible at the end of its period.
    if (key->intro_timestamp < now && now < key->intro_timestamp + config->ticket_encrypt_decrypt_lifetime_ns) {
      candidates[count++] = static_cast<uint8_t>(i);
    }
  }
  if (count == 0) {
    QTL_RAISE(QTL_ERR_NO_TICKET_ENCRYPT_DECRYPT_KEY);
    return nullptr;
  }
  int index = candidates[0];
  // A single candidate is used without a draw, so it works even where its weight is zero.
  if (count > 1) index = qtl_compute_weight_of_encrypt_decrypt_keys(config, candidates, count, now);
  if (index < 0) return nullptr;
  void* element = nullptr;
  if (qtl_result_is_error(qtl_set_get(config->ticket_keys, static_cast<uint32_t>(index), &element))) return nullptr;
  return static_cast<qtl_ticket_key*>(element);
}

// Also turns session tickets on, even for a count of zero.
int qtl_config_set_initial_ticket_count(qtl_config* config, uint8_t count) {
  QTL_ENSURE_REF(config);
  config->initial_tickets_to_send = count;
  return qtl_config_set_session_tickets_onoff(config, 1);
}

// Callback and context are replaced as a pair; a null callback is accepted and stored.
int qtl_config_set_session_ticket_cb(qtl_config* config, qtl_session_ticket_fn callback, void* ctx) {
  QTL_ENSURE_REF(config);
  config->session_ticket_cb = callback;
  config->session_ticket_ctx = ctx;
  return 0;
}

// Adds to the tickets still to be sent and does not replace their number. The sum is formed in 32
// bits, so 65530 plus 10 gives 65540 and is refused with the count unchanged, where 16 bits would
// wrap to 4.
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

// In seconds. WriteTls13 reads it when it serializes a state, so it affects tickets written
// afterwards and not those already issued.
int qtl_connection_set_server_keying_material_lifetime(qtl_connection* conn, uint32_t lifetime_in_secs) {
  QTL_ENSURE_REF(conn);
  conn->server_keying_material_lifetime = lifetime_in_secs;
  return 0;
}

// Before TLS 1.3, a negotiated handshake that was not full is a resumption. In TLS 1.3 it may also
// have used an external PSK, so the PSK type decides. A null connection counts as not resumed.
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

// The caller sizes its buffer with qtl_session_ticket_get_data_len. A buffer that is too small is
// an error and nothing is copied.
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

namespace {

constexpr uint32_t kTicketIvLen = 12;
constexpr uint32_t kTicketTagLen = 16;
// Stored in session_ticket_status by qtl_decrypt_session_ticket when the client should be given a
// replacement ticket.
constexpr int32_t kNewTicket = 2;

// Frees its blob on scope exit, which covers the early returns hidden in QTL_TRY.
struct OwnedBlob {
  qtl_blob blob{};
  ~OwnedBlob() { qtl_free(&blob); }
};

// AES-256-GCM under a ticket key: additional data is the key's implicit AAD
// followed by its name.
struct TicketCipher {
  qtl_session_key key{};
  uint8_t aad_bytes[QTL_TICKET_AAD_IMPLICIT_LEN + QTL_TICKET_KEY_NAME_LEN] = {0};
  qtl_blob aad{};
  // Also runs after an Init that failed part of the way, so the cipher context is destroyed only
  // if it exists.
  ~TicketCipher() {
    if (key.evp_cipher_ctx != nullptr) qtl_aes256_gcm.destroy_key(&key);
    qtl_session_key_free(&key);
  }
  // aad points into this object's own aad_bytes, so an initialized TicketCipher must not be copied
  // or moved. Sealing and opening build the same additional data, which binds a ticket to its key
  // name: a changed name fails authentication.
  int Init(qtl_ticket_key* ticket_key, bool encrypt) {
    memcpy(aad_bytes, ticket_key->implicit_aad, QTL_TICKET_AAD_IMPLICIT_LEN);
    memcpy(aad_bytes + QTL_TICKET_AAD_IMPLICIT_LEN, ticket_key->key_name, QTL_TICKET_KEY_NAME_LEN);
    QTL_TRY(qtl_blob_init(&aad, aad_bytes, sizeof(aad_bytes)));
    qtl_blob aes{};
    QTL_TRY(qtl_blob_init(&aes, ticket_key->aes_key, QTL_AES256_GCM_KEY_LEN));
    QTL_TRY(qtl_session_key_alloc(&key));
    QTL_TRY(qtl_aes256_gcm.init(&key));
    return encrypt ? qtl_aes256_gcm.set_encryption_key(&key, &aes) : qtl_aes256_gcm.set_decryption_key(&key, &aes);
  }
};

}  // namespace

// Returns 1, 0 or a negative error, so callers must compare with 1 and not merely test for
// nonzero. The period test is the one qtl_get_ticket_encrypt_decrypt_key uses.
int qtl_config_is_encrypt_decrypt_key_available(qtl_config* config) {
  QTL_ENSURE_REF(config);
  if (config->ticket_keys == nullptr) return 0;
  uint64_t now = 0;
  QTL_TRY(qtl_config_wall_clock(config, &now));
  uint32_t len = 0;
  QTL_TRY(qtl_set_len(config->ticket_keys, &len));
  for (uint32_t i = 0; i < len; ++i) {
    void* element = nullptr;
    QTL_TRY(qtl_set_get(config->ticket_keys, i, &element));
    const qtl_ticket_key* key = static_cast<qtl_ticket_key*>(element);
    if (key->intro_timestamp < now && now < key->intro_timestamp + config->ticket_encrypt_decrypt_lifetime_ns) return 1;
  }
  return 0;
}

// Writes key name, IV, sealed state and tag in that order. Name and IV stay in the clear because
// the reader needs them to find the key and open the rest.
int qtl_encrypt_session_ticket(qtl_connection* conn, qtl_stuffer* to) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(to);
  QTL_ENSURE_REF(conn->config);
  qtl_ticket_key* key = qtl_get_ticket_encrypt_decrypt_key(conn->config);
  QTL_ENSURE(key != nullptr, QTL_ERR_NO_TICKET_ENCRYPT_DECRYPT_KEY);
  QTL_TRY(qtl_stuffer_write_bytes(to, key->key_name, QTL_TICKET_KEY_NAME_LEN));
  uint8_t iv_bytes[kTicketIvLen] = {0};
  qtl_blob iv{};
  QTL_TRY(qtl_blob_init(&iv, iv_bytes, sizeof(iv_bytes)));
  // Each ticket needs its own IV: GCM loses its protection if one repeats under the same key.
  QTL_TRY(qtl_get_public_random_data(&iv));
  QTL_TRY(qtl_stuffer_write(to, &iv));
  TicketCipher cipher;
  QTL_TRY(cipher.Init(key, true));
  // Kept as an offset and not a pointer, because a growable output may move its storage while the
  // state is written.
  const uint32_t state_start = to->write_cursor;
  QTL_TRY(qtl_serialize_resumption_state(conn, to));
  // Reserves the tag's place behind the state. Encryption works in place over both, so a TLS 1.2
  // state of 61 bytes gives a sealed part of 77.
  QTL_TRY(qtl_stuffer_skip_write(to, kTicketTagLen));
  qtl_blob sealed{};
  QTL_TRY(qtl_blob_init(&sealed, to->blob.data + state_start, to->write_cursor - state_start));
  return qtl_aes256_gcm.io.aead.encrypt(&cipher.key, &iv, &cipher.aad, &sealed, &sealed);
}

int qtl_decrypt_session_ticket(qtl_connection* conn, qtl_stuffer* from) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(from);
  qtl_config* config = conn->config;
  QTL_ENSURE_REF(config);
  // The ticket, as received, is the PSK identity of a TLS 1.3 state; it is
  // opened in a copy so the received message stays as it was.
  const uint32_t ticket_len = qtl_stuffer_data_available(from);
  // Shorter than key name, IV and tag, it holds no state to open.
  QTL_ENSURE(ticket_len > QTL_TICKET_KEY_NAME_LEN + kTicketIvLen + kTicketTagLen, QTL_ERR_DECRYPT);
  // Still refers to the encrypted bytes in the received message, which is what a TLS 1.3 client
  // sends as its identity.
  qtl_blob identity{};
  QTL_TRY(qtl_blob_init(&identity, static_cast<uint8_t*>(qtl_stuffer_raw_read(from, ticket_len)), ticket_len));
  QTL_ENSURE_REF(identity.data);
  OwnedBlob work;
  QTL_TRY(qtl_dup(&identity, &work.blob));
  uint8_t* name = work.blob.data;
  qtl_ticket_key* key = qtl_find_ticket_key(config, name);
  QTL_ENSURE(key != nullptr, QTL_ERR_KEY_USED_IN_SESSION_TICKET_NOT_FOUND);
  qtl_blob iv{};
  QTL_TRY(qtl_blob_init(&iv, work.blob.data + QTL_TICKET_KEY_NAME_LEN, kTicketIvLen));
  const uint32_t header = QTL_TICKET_KEY_NAME_LEN + kTicketIvLen;
  qtl_blob sealed{};
  QTL_TRY(qtl_blob_init(&sealed, work.blob.data + header, ticket_len - header));
  TicketCipher cipher;
  QTL_TRY(cipher.Init(key, false));
  // Decryption in place also checks the tag, and a failure returns here before any of the state is
  // parsed.
  QTL_TRY(qtl_aes256_gcm.io.aead.decrypt(&cipher.key, &iv, &cipher.aad, &sealed, &sealed));
  qtl_blob state_blob{};
  QTL_TRY(qtl_blob_init(&state_blob, sealed.data, sealed.size - kTicketTagLen));
  qtl_stuffer state{};
  QTL_TRY(qtl_stuffer_init(&state, &state_blob));
  // Marks the decrypted bytes as written; a freshly initialized stuffer has nothing to read.
  QTL_TRY(qtl_stuffer_skip_write(&state, state_blob.size));
  QTL_TRY(qtl_deserialize_resumption_state(conn, &identity, &state));

  // A ticket under a decrypt-only key is replaced when a current key exists.
  uint64_t now = 0;
  QTL_TRY(qtl_config_wall_clock(config, &now));
  // Such a key can still open tickets but is past the period in which it seals new ones. Without a
  // current key no replacement is announced, since sealing one would fail.
  if (now >= key->intro_timestamp + config->ticket_encrypt_decrypt_lifetime_ns &&
      qtl_config_is_encrypt_decrypt_key_available(config) == 1) {
    conn->session_ticket_status = kNewTicket;
    QTL_TRY(qtl_handshake_type_set_tls12_flag(conn, WITH_SESSION_TICKET));
  }
  return 0;
}

// Must agree with the writers. For TLS 1.3 the 21 bytes are format 1, version 1, suite 2, issue
// time 8, age add 4, secret length 1 and early-data size 4, the layout a client writes. A SHA-256
// suite adds 32, giving 53. Early data adds a protocol length of 1 and a context length of 2
// besides the contents.
int qtl_connection_get_session_state_size(qtl_connection* conn, uint32_t* state_size) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(state_size);
  if (conn->actual_protocol_version < QTL_TLS13) {
    *state_size = QTL_TLS12_STATE_SIZE;
    return 0;
  }
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  uint8_t digest_size = 0;
  QTL_TRY(qtl_hmac_digest_size(conn->secure.cipher_suite->prf_alg, &digest_size));
  uint32_t size = 21u + digest_size;
  uint32_t max_early_data = 0;
  QTL_TRY(qtl_early_data_get_server_max_size(conn, &max_early_data));
  if (max_early_data > 0) {
    size += 3u + static_cast<uint32_t>(strlen(conn->application_protocol)) + conn->server_early_data_context.size;
  }
  *state_size = size;
  return 0;
}

// Size of what qtl_connection_get_session writes, or 0 when there is nothing to save. The ticket
// form adds 3 bytes, a form byte and a two-byte length. The session-ID form adds 63: form byte, ID
// length and the 61-byte state, so a 32-byte ID gives 95.
int qtl_connection_get_session_length(qtl_connection* conn) {
  if (conn == nullptr || conn->config == nullptr) return 0;
  uint32_t state_size = 0;
  if (qtl_connection_get_session_state_size(conn, &state_size) != 0) return 0;
  if (conn->config->session_tickets_enabled && conn->client_ticket.size > 0) {
    return static_cast<int>(state_size + conn->client_ticket.size + 3);
  }
  if (conn->session_id_len > 0 && conn->actual_protocol_version < QTL_TLS13) return conn->session_id_len + 63;
  return 0;
}

// Returns the number of bytes written, 0 if there is no session, or a negative value on error. The
// output holds the secret in the clear, so the application has to protect it.
int qtl_connection_get_session(qtl_connection* conn, uint8_t* session, size_t max_length) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(session);
  const int length = qtl_connection_get_session_length(conn);
  if (length == 0) return 0;
  QTL_ENSURE(static_cast<size_t>(length) <= max_length, QTL_ERR_SERIALIZED_SESSION_STATE_TOO_LONG);
  memset(session, 0, static_cast<size_t>(length));
  qtl_blob blob{};
  QTL_TRY(qtl_blob_init(&blob, session, static_cast<uint32_t>(length)));
  qtl_stuffer out{};
  QTL_TRY(qtl_stuffer_init(&out, &blob));
  // Must stay the same test as in qtl_connection_get_session_length, or the fixed buffer would be
  // sized for the other form.
  if (conn->config->session_tickets_enabled && conn->client_ticket.size > 0) {
    QTL_ENSURE(conn->client_ticket.size <= UINT16_MAX, QTL_ERR_SAFETY);
    QTL_TRY(qtl_stuffer_write_uint8(&out, 1));
    QTL_TRY(qtl_stuffer_write_uint16(&out, static_cast<uint16_t>(conn->client_ticket.size)));
    QTL_TRY(qtl_stuffer_write(&out, &conn->client_ticket));
  } else {
    QTL_ENSURE(conn->actual_protocol_version < QTL_TLS13, QTL_ERR_SAFETY);
    QTL_TRY(qtl_stuffer_write_uint8(&out, 0));
    QTL_TRY(qtl_stuffer_write_uint8(&out, conn->session_id_len));
    QTL_TRY(qtl_stuffer_write_bytes(&out, conn->session_id, conn->session_id_len));
  }
  QTL_TRY(qtl_serialize_resumption_state(conn, &out));
  return static_cast<int>(out.write_cursor);
}

// Reverses qtl_connection_get_session. It works on a private copy, so the caller's buffer is left
// alone and may be released after the call. Fields are stored as they are read, so a failure can
// leave the connection partly filled.
int qtl_connection_set_session(qtl_connection* conn, const uint8_t* session, size_t length) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(session);
  QTL_ENSURE(length > 0 && length <= UINT32_MAX, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  qtl_blob source{};
  QTL_TRY(qtl_blob_init(&source, const_cast<uint8_t*>(session), static_cast<uint32_t>(length)));
  OwnedBlob copy;
  QTL_TRY(qtl_dup(&source, &copy.blob));
  qtl_stuffer in{};
  QTL_TRY(qtl_stuffer_init(&in, &copy.blob));
  QTL_TRY(qtl_stuffer_skip_write(&in, copy.blob.size));
  uint8_t form = 0;
  QTL_TRY(qtl_stuffer_read_uint8(&in, &form));
  if (form == 0) {
    uint8_t id_len = 0;
    QTL_ENSURE(qtl_stuffer_read_uint8(&in, &id_len) == 0, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
    // An empty ID could not be recognized as a resumption later, and a long one would overrun
    // conn->session_id.
    QTL_ENSURE(id_len >= 1 && id_len <= QTL_TLS_SESSION_ID_MAX_LEN && qtl_stuffer_data_available(&in) >= id_len,
               QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
    QTL_TRY(qtl_stuffer_read_bytes(&in, conn->session_id, id_len));
    conn->session_id_len = id_len;
    // There is no ticket to act as PSK identity in this form, so a TLS 1.3 state is refused by the
    // null check.
    QTL_TRY(qtl_deserialize_resumption_state(conn, nullptr, &in));
    return 0;
  }
  QTL_ENSURE(form == 1, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  uint16_t ticket_len = 0;
  QTL_ENSURE(qtl_stuffer_read_uint16(&in, &ticket_len) == 0, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  QTL_ENSURE(ticket_len >= 1 && qtl_stuffer_data_available(&in) >= ticket_len,
             QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  uint8_t* ticket = static_cast<uint8_t*>(qtl_stuffer_raw_read(&in, ticket_len));
  QTL_ENSURE_REF(ticket);
  // The connection gets its own copy. After a TLS 1.2 state it stays in client_ticket; reading a
  // TLS 1.3 state frees it again, as the PSK then carries the ticket.
  QTL_TRY(qtl_realloc(&conn->client_ticket, ticket_len));
  memcpy(conn->client_ticket.data, ticket, ticket_len);
  qtl_blob identity{};
  // Points into the local copy, which lives until this function returns.
  QTL_TRY(qtl_blob_init(&identity, ticket, ticket_len));
  QTL_TRY(qtl_deserialize_resumption_state(conn, &identity, &in));
  return 0;
}

int qtl_connection_get_session_ticket_lifetime_hint(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  QTL_ENSURE(conn->config->session_tickets_enabled && conn->client_ticket.size > 0,
             QTL_ERR_SESSION_TICKET_NOT_SUPPORTED);
  return static_cast<int>(conn->ticket_lifetime_hint);
}

// Before TLS 1.3 the handshake type records stapling. In TLS 1.3 a client goes by the negotiated
// status type alone, while a server must also hold a response for its chosen certificate chain.
int qtl_connection_is_ocsp_stapled(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  if (conn->actual_protocol_version < QTL_TLS13) {
    return qtl_handshake_type_check_tls12_flag(conn, OCSP_STATUS) ? 1 : 0;
  }
  if (conn->status_type != QTL_STATUS_REQUEST_OCSP) return 0;
  if (conn->mode == QTL_CLIENT) return 1;
  const qtl_cert_chain_and_key* chain = conn->handshake_params.our_chain_and_key;
  return chain != nullptr && chain->ocsp_status.size > 0 ? 1 : 0;
}

// The server's session-ID cache: entries are TLS 1.2 states sealed like a
// ticket, stored and fetched through the configuration's callbacks.

namespace {

// Exact and not a maximum: a TLS 1.2 state has one fixed size, so an entry of another length
// cannot be valid.
constexpr uint32_t kCacheEntryLen = QTL_TICKET_KEY_NAME_LEN + kTicketIvLen + QTL_TLS12_STATE_SIZE + kTicketTagLen;
// Six hours, passed to the store callback in seconds.
constexpr uint64_t kCacheTimeToLiveSec = 21600;
// What a retrieve callback returns when it will answer later.
constexpr int kCacheCallbackBlocked = -2;

// The session ID is the cache key, so storing and retrieving both need one of valid length.
int CheckSessionIdLength(const qtl_connection* conn) {
  QTL_ENSURE(conn->session_id_len > 0, QTL_ERR_SESSION_ID_TOO_SHORT);
  QTL_ENSURE(conn->session_id_len <= QTL_TLS_SESSION_ID_MAX_LEN, QTL_ERR_SESSION_ID_TOO_LONG);
  return 0;
}

}  // namespace

int qtl_encrypt_session_cache(qtl_connection* conn, qtl_stuffer* to) { return qtl_encrypt_session_ticket(conn, to); }

// Opens the entry in place and so overwrites the caller's buffer with the plain state;
// qtl_resume_from_cache wipes it afterwards. Version and suite must be negotiated beforehand, as
// the TLS 1.2 reader compares against them.
int qtl_decrypt_session_cache(qtl_connection* conn, qtl_stuffer* from) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(from);
  QTL_ENSURE_REF(conn->config);
  uint8_t name[QTL_TICKET_KEY_NAME_LEN] = {0};
  QTL_TRY(qtl_stuffer_read_bytes(from, name, sizeof(name)));
  qtl_ticket_key* key = qtl_find_ticket_key(conn->config, name);
  QTL_ENSURE(key != nullptr, QTL_ERR_KEY_USED_IN_SESSION_TICKET_NOT_FOUND);
  uint8_t iv_bytes[kTicketIvLen] = {0};
  QTL_TRY(qtl_stuffer_read_bytes(from, iv_bytes, sizeof(iv_bytes)));
  // Checked before the raw read, so trailing bytes are refused as well as missing ones.
  QTL_ENSURE(qtl_stuffer_data_available(from) == QTL_TLS12_STATE_SIZE + kTicketTagLen, QTL_ERR_SIZE_MISMATCH);
  uint8_t* sealed_bytes = static_cast<uint8_t*>(qtl_stuffer_raw_read(from, QTL_TLS12_STATE_SIZE + kTicketTagLen));
  QTL_ENSURE_REF(sealed_bytes);
  qtl_blob iv{};
  QTL_TRY(qtl_blob_init(&iv, iv_bytes, sizeof(iv_bytes)));
  qtl_blob sealed{};
  QTL_TRY(qtl_blob_init(&sealed, sealed_bytes, QTL_TLS12_STATE_SIZE + kTicketTagLen));
  TicketCipher cipher;
  QTL_TRY(cipher.Init(key, false));
  QTL_TRY(qtl_aes256_gcm.io.aead.decrypt(&cipher.key, &iv, &cipher.aad, &sealed, &sealed));
  qtl_blob state_blob{};
  // Covers the state without its tag, which follows it in the same buffer.
  QTL_TRY(qtl_blob_init(&state_blob, sealed_bytes, QTL_TLS12_STATE_SIZE));
  qtl_stuffer state{};
  QTL_TRY(qtl_stuffer_init(&state, &state_blob));
  QTL_TRY(qtl_stuffer_skip_write(&state, QTL_TLS12_STATE_SIZE));
  uint8_t format = 0;
  QTL_TRY(qtl_stuffer_read_uint8(&state, &format));
  QTL_ENSURE(format == QTL_SERIALIZED_FORMAT_TLS12, QTL_ERR_INVALID_SERIALIZED_SESSION_STATE);
  QTL_TRY(qtl_tls12_deserialize_resumption_state(conn, &state));
  return 0;
}

// Seals the state into a buffer of exactly one entry, so only a connection below TLS 1.3 fits. The
// callback must copy the entry if it keeps it: the buffer is on the stack and is zeroed right
// after.
qtl_result qtl_store_to_cache(qtl_connection* conn) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(conn->config);
  QTL_TRY_RES(CheckSessionIdLength(conn));
  QTL_ENSURE_REF_RES(conn->config->cache_store_cb);
  uint8_t entry[kCacheEntryLen] = {0};
  qtl_blob blob{};
  QTL_TRY_RES(qtl_blob_init(&blob, entry, sizeof(entry)));
  qtl_stuffer out{};
  QTL_TRY_RES(qtl_stuffer_init(&out, &blob));
  QTL_TRY_RES(qtl_encrypt_session_cache(conn, &out));
  // The store's answer is not looked at: a session that is not cached only
  // costs a full handshake later.
  conn->config->cache_store_cb(conn, conn->config->cache_store_ctx, kCacheTimeToLiveSec, conn->session_id,
                               conn->session_id_len, entry, out.write_cursor);
  QTL_TRY_RES(qtl_blob_zero(&blob));
  return QTL_RESULT_OK;
}

// Fetches the entry under the session ID and loads it into the connection. If the callback reports
// that it will answer later, the call fails with QTL_ERR_ASYNC_BLOCKED and has to be repeated,
// which runs the callback again.
int qtl_resume_from_cache(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  QTL_TRY(CheckSessionIdLength(conn));
  QTL_ENSURE_REF(conn->config->cache_retrieve_cb);
  uint8_t entry[kCacheEntryLen] = {0};
  // Carries the capacity in and the entry's actual length out.
  uint64_t size = sizeof(entry);
  const int rc = conn->config->cache_retrieve_cb(conn, conn->config->cache_retrieve_ctx, conn->session_id,
                                                 conn->session_id_len, entry, &size);
  QTL_ENSURE(rc != kCacheCallbackBlocked, QTL_ERR_ASYNC_BLOCKED);
  // A failed lookup raises an error of its own: the thread's error number is
  // never reset, so without one the caller would read whatever an earlier
  // call left there (even a blocked status it would wait on).
  QTL_ENSURE(rc >= 0, QTL_ERR_FAILED_CACHE_RETRIEVAL);
  QTL_ENSURE(size == sizeof(entry), QTL_ERR_SIZE_MISMATCH);
  qtl_blob blob{};
  QTL_TRY(qtl_blob_init(&blob, entry, sizeof(entry)));
  qtl_stuffer in{};
  QTL_TRY(qtl_stuffer_init(&in, &blob));
  QTL_TRY(qtl_stuffer_skip_write(&in, sizeof(entry)));
  const int decrypted = qtl_decrypt_session_cache(conn, &in);
  // Saved so the wipe cannot replace the reason for a failed decryption. The entry now holds the
  // plain master secret and must be cleared on both outcomes.
  const int32_t err = qtl_errno;
  QTL_TRY(qtl_blob_zero(&blob));
  if (decrypted != 0) qtl_errno = err;
  return decrypted;
}
