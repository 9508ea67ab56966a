// pre_shared_key (client offer, server choice) and psk_key_exchange_modes, and
// the server's cursor over the offered identities.
#include <cstring>

#include "stuffer/qtl_stuffer.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_result.h"
#include "utils/qtl_safety.h"

namespace {

constexpr uint16_t kPreSharedKey = 41;
constexpr uint16_t kPskKeyExchangeModes = 45;
constexpr uint16_t kKeyShare = 51;
constexpr uint8_t kPskDheKeWire = 1;
// The server tries at most this many offered tickets.
constexpr int kMaxTicketsTried = 3;

bool Received(const qtl_connection* conn, uint16_t iana) {
  const qtl_extension_type_id id = qtl_extension_iana_value_to_id(iana);
  return id != qtl_unsupported_extension && ((conn->extension_requests_received[id / 8] >> (id % 8)) & 1);
}

qtl_psk* PskAt(qtl_connection* conn, uint32_t index) {
  void* element = nullptr;
  if (qtl_result_is_error(qtl_array_get(&conn->psk_params.psk_list, index, &element))) return nullptr;
  return static_cast<qtl_psk*>(element);
}

bool Offered(qtl_connection* conn, const qtl_psk* psk) { return qtl_psk_is_offered(conn, psk); }

int ObfuscatedAge(qtl_connection* conn, const qtl_psk* psk, uint32_t* age) {
  *age = 0;
  if (psk->type == QTL_PSK_TYPE_EXTERNAL) return 0;
  uint64_t now = 0;
  QTL_TRY(qtl_config_wall_clock(conn->config, &now));
  QTL_ENSURE(now >= psk->ticket_issue_time, QTL_ERR_SAFETY);
  const uint64_t age_ms = (now - psk->ticket_issue_time) / 1000000;
  QTL_ENSURE(age_ms <= UINT32_MAX, QTL_ERR_SAFETY);
  *age = static_cast<uint32_t>(age_ms) + psk->ticket_age_add;
  return 0;
}

}  // namespace

bool qtl_client_psk_should_send(qtl_connection* conn) {
  if (conn == nullptr) return false;
  const uint32_t count = conn->psk_params.psk_list.len;
  if (!qtl_is_hello_retry_handshake(conn)) return count > 0;
  for (uint32_t i = 0; i < count; ++i) {
    const qtl_psk* psk = PskAt(conn, i);
    if (psk != nullptr && Offered(conn, psk)) return true;
  }
  return false;
}

namespace {

int qtl_client_psk_send(qtl_connection* conn, qtl_stuffer* out) {
  QTL_ENSURE_REF(conn);
  qtl_stuffer_reservation identities{};
  QTL_TRY(qtl_stuffer_reserve_uint16(out, &identities));
  uint32_t binder_list_size = 2;
  for (uint32_t i = 0; i < conn->psk_params.psk_list.len; ++i) {
    const qtl_psk* psk = PskAt(conn, i);
    QTL_ENSURE_REF(psk);
    if (!Offered(conn, psk)) continue;
    QTL_ENSURE(psk->identity.size <= UINT16_MAX, QTL_ERR_SAFETY);
    QTL_TRY(qtl_stuffer_write_uint16(out, static_cast<uint16_t>(psk->identity.size)));
    QTL_TRY(qtl_stuffer_write(out, &psk->identity));
    uint32_t age = 0;
    QTL_TRY(ObfuscatedAge(conn, psk, &age));
    QTL_TRY(qtl_stuffer_write_uint32(out, age));
    uint8_t digest_size = 0;
    QTL_TRY(qtl_hmac_digest_size(psk->hmac_alg, &digest_size));
    binder_list_size += 1 + digest_size;
  }
  QTL_TRY(qtl_stuffer_write_vector_size(&identities));
  QTL_ENSURE(binder_list_size <= UINT16_MAX, QTL_ERR_INTEGER_OVERFLOW);
  conn->psk_params.binder_list_size = static_cast<uint16_t>(binder_list_size);
  // The binders are written over this room once the ClientHello is complete.
  return qtl_stuffer_skip_write(out, binder_list_size);
}

int qtl_client_psk_is_missing(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(conn->early_data_state != EARLY_DATA_REQUESTED, QTL_ERR_UNSUPPORTED_EXTENSION);
  return 0;
}

// External keys: local order decides, each compared with every offered one.
int ChooseExternal(qtl_connection* conn, qtl_offered_psk_list* offered) {
  for (uint32_t i = 0; i < conn->psk_params.psk_list.len; ++i) {
    qtl_psk* local = PskAt(conn, i);
    QTL_ENSURE_REF(local);
    QTL_TRY(qtl_offered_psk_list_reread(offered));
    while (qtl_offered_psk_list_has_next(offered)) {
      qtl_offered_psk candidate{};
      QTL_TRY(qtl_offered_psk_list_next(offered, &candidate));
      if (candidate.identity.size == local->identity.size &&
          qtl_constant_time_equals(candidate.identity.data, local->identity.data, local->identity.size)) {
        conn->psk_params.chosen_psk = local;
        conn->psk_params.chosen_psk_wire_index = candidate.wire_index;
        return 0;
      }
    }
  }
  QTL_BAIL(QTL_ERR_SAFETY);
}

// Resumption keys: the first of the first few offered tickets that opens.
int ChooseResumption(qtl_offered_psk_list* offered) {
  for (int tried = 0; tried < kMaxTicketsTried && qtl_offered_psk_list_has_next(offered); ++tried) {
    qtl_offered_psk candidate{};
    QTL_TRY(qtl_offered_psk_list_next(offered, &candidate));
    if (qtl_offered_psk_list_choose_psk(offered, &candidate) == 0) return 0;
  }
  QTL_BAIL(QTL_ERR_INVALID_SESSION_TICKET);
}

int ChoosePsk(qtl_connection* conn, qtl_stuffer* identities) {
  qtl_offered_psk_list offered{};
  offered.conn = conn;
  offered.wire_data = *identities;
  qtl_config* config = conn->config;
  if (config != nullptr && config->psk_selection_cb != nullptr) {
    QTL_ENSURE(config->psk_selection_cb(conn, config->psk_selection_ctx, &offered) >= 0, QTL_ERR_CANCELLED);
    QTL_ENSURE_REF(conn->psk_params.chosen_psk);
    return 0;
  }
  if (conn->psk_params.type == QTL_PSK_TYPE_EXTERNAL) return ChooseExternal(conn, &offered);
  return ChooseResumption(&offered);
}

int VerifyChosenBinder(qtl_connection* conn, qtl_stuffer* in) {
  uint16_t binders_length = 0;
  QTL_ENSURE(qtl_stuffer_read_uint16(in, &binders_length) == 0, QTL_ERR_NULL);
  uint8_t* binders = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, binders_length));
  QTL_ENSURE(binders != nullptr || binders_length == 0, QTL_ERR_NULL);
  QTL_ENSURE(binders_length > 0, QTL_ERR_BAD_MESSAGE);
  // The binders cover the ClientHello up to their list (its length
  // excluded). The extension block ends the message: what follows the
  // list in the block (extensions after this one) is not covered either.
  const qtl_blob* block = &conn->client_hello.extensions.raw;
  const uint8_t* block_end = block->data + block->size;
  QTL_ENSURE(binders >= block->data + 2 && binders + binders_length <= block_end, QTL_ERR_SAFETY);
  const uint32_t covered = static_cast<uint32_t>(block_end - binders) + 2u;
  const qtl_stuffer* message = &conn->handshake.io;
  QTL_ENSURE(message->write_cursor >= covered, QTL_ERR_SAFETY);
  qtl_blob partial{};
  QTL_TRY(qtl_blob_init(&partial, message->blob.data, message->write_cursor - covered));

  uint32_t at = 0;
  for (uint16_t index = 0;; ++index) {
    QTL_ENSURE(at < binders_length, QTL_ERR_BAD_MESSAGE);
    const uint8_t size = binders[at++];
    QTL_ENSURE(binders_length - at >= size, QTL_ERR_BAD_MESSAGE);
    if (index == conn->psk_params.chosen_psk_wire_index) {
      qtl_blob binder{};
      QTL_TRY(qtl_blob_init(&binder, binders + at, size));
      return qtl_psk_verify_binder(conn, conn->psk_params.chosen_psk, &partial, &binder);
    }
    at += size;
  }
}

int qtl_client_psk_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  const qtl_parsed_extensions_list* parsed = &conn->client_hello.extensions;
  QTL_ENSURE(parsed->count > 0, QTL_ERR_SAFETY);
  const qtl_parsed_extension* self = &parsed->parsed_extensions[qtl_extension_iana_value_to_id(kPreSharedKey)];
  QTL_ENSURE(self->wire_index == parsed->count - 1, QTL_ERR_UNSUPPORTED_EXTENSION);
  QTL_ENSURE(Received(conn, kPskKeyExchangeModes), QTL_ERR_MISSING_EXTENSION);
  if (conn->psk_params.psk_ke_mode != QTL_PSK_DHE_KE) return 0;
  QTL_ENSURE(Received(conn, kKeyShare), QTL_ERR_MISSING_EXTENSION);

  // Identities, then binders; a failure to choose means a full handshake.
  uint16_t identities_length = 0;
  qtl_stuffer identities{};
  qtl_blob identities_blob{};
  uint8_t* data = nullptr;
  bool chosen = qtl_stuffer_read_uint16(in, &identities_length) == 0 &&
                (data = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, identities_length))) != nullptr &&
                qtl_blob_init(&identities_blob, data, identities_length) == 0 &&
                qtl_stuffer_init(&identities, &identities_blob) == 0 &&
                qtl_stuffer_skip_write(&identities, identities_length) == 0;
  conn->psk_params.chosen_psk = nullptr;
  if (chosen) chosen = ChoosePsk(conn, &identities) == 0 && conn->psk_params.chosen_psk != nullptr;
  if (!chosen) {
    conn->psk_params.chosen_psk = nullptr;
    return 0;
  }
  return VerifyChosenBinder(conn, in);
}

bool qtl_server_psk_should_send(qtl_connection* conn) {
  return conn != nullptr && conn->psk_params.chosen_psk != nullptr;
}

int qtl_server_psk_send(qtl_connection* conn, qtl_stuffer* out) {
  QTL_ENSURE_REF(conn);
  return qtl_stuffer_write_uint16(out, conn->psk_params.chosen_psk_wire_index);
}

// The selected identity counts the PSKs this ClientHello offered: after a
// HelloRetryRequest those of another hash were left out and cannot be
// chosen by their position in the full list. The suite, and so the rule
// that left them out, cannot change after the retry (suite selection).
int qtl_server_psk_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(Received(conn, kKeyShare), QTL_ERR_MISSING_EXTENSION);
  conn->psk_params.psk_ke_mode = QTL_PSK_DHE_KE;
  uint16_t selected = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &selected));
  uint16_t wire_index = 0;
  for (uint32_t i = 0; i < conn->psk_params.psk_list.len; ++i) {
    qtl_psk* psk = PskAt(conn, i);
    QTL_ENSURE_REF(psk);
    if (!Offered(conn, psk)) continue;
    if (wire_index == selected) {
      conn->psk_params.chosen_psk_wire_index = selected;
      conn->psk_params.chosen_psk = psk;
      return 0;
    }
    ++wire_index;
  }
  QTL_BAIL(QTL_ERR_INVALID_ARGUMENT);
}

// The modes go wherever a pre_shared_key goes.
bool qtl_psk_key_exchange_modes_should_send(qtl_connection* conn) { return qtl_client_psk_should_send(conn); }

int qtl_psk_key_exchange_modes_send(qtl_connection*, qtl_stuffer* out) {
  QTL_TRY(qtl_stuffer_write_uint8(out, 1));
  return qtl_stuffer_write_uint8(out, kPskDheKeWire);
}

int qtl_psk_key_exchange_modes_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  uint8_t length = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &length));
  if (length == 0 || length > qtl_stuffer_data_available(in)) return 0;
  for (uint8_t i = 0; i < length; ++i) {
    uint8_t mode = 0;
    QTL_TRY(qtl_stuffer_read_uint8(in, &mode));
    if (mode == kPskDheKeWire) {
      conn->psk_params.psk_ke_mode = QTL_PSK_DHE_KE;
      return 0;
    }
  }
  return 0;
}

}  // namespace

const qtl_extension_type qtl_client_psk_extension = {
    kPreSharedKey, 0, QTL_TLS13, qtl_client_psk_send, qtl_client_psk_recv, qtl_client_psk_should_send,
    qtl_client_psk_is_missing};
const qtl_extension_type qtl_server_psk_extension = {
    kPreSharedKey, 1, QTL_TLS13, qtl_server_psk_send, qtl_server_psk_recv, qtl_server_psk_should_send,
    qtl_extension_noop_if_missing};
const qtl_extension_type qtl_psk_key_exchange_modes_extension = {
    kPskKeyExchangeModes, 0, QTL_TLS13, qtl_psk_key_exchange_modes_send, qtl_psk_key_exchange_modes_recv,
    qtl_psk_key_exchange_modes_should_send, qtl_extension_noop_if_missing};

bool qtl_offered_psk_list_has_next(qtl_offered_psk_list* list) {
  return list != nullptr && qtl_stuffer_data_available(&list->wire_data) > 0;
}

int qtl_offered_psk_list_read_next(qtl_offered_psk_list* list, qtl_offered_psk* psk) {
  QTL_ENSURE_REF(list);
  QTL_ENSURE_REF(psk);
  QTL_ENSURE_REF(list->conn);
  qtl_stuffer* in = &list->wire_data;
  uint16_t length = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &length));
  QTL_ENSURE(length > 0, QTL_ERR_SAFETY);
  uint8_t* identity = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, length));
  QTL_ENSURE(identity != nullptr, QTL_ERR_NULL);
  // External keys carry no age; it is skipped unread.
  if (list->conn->psk_params.type == QTL_PSK_TYPE_EXTERNAL) {
    QTL_TRY(qtl_stuffer_skip_read(in, 4));
  } else {
    QTL_TRY(qtl_stuffer_read_uint32(in, &psk->obfuscated_ticket_age));
  }
  QTL_TRY(qtl_blob_init(&psk->identity, identity, length));
  QTL_ENSURE(list->wire_index < UINT16_MAX, QTL_ERR_INTEGER_OVERFLOW);
  psk->wire_index = list->wire_index++;
  return 0;
}

int qtl_offered_psk_list_next(qtl_offered_psk_list* list, qtl_offered_psk* psk) {
  QTL_ENSURE_REF(list);
  QTL_ENSURE_REF(psk);
  *psk = qtl_offered_psk{};
  QTL_ENSURE(qtl_offered_psk_list_has_next(list), QTL_ERR_STUFFER_OUT_OF_DATA);
  QTL_ENSURE(qtl_offered_psk_list_read_next(list, psk) == 0, QTL_ERR_BAD_MESSAGE);
  return 0;
}

int qtl_offered_psk_list_reread(qtl_offered_psk_list* list) {
  QTL_ENSURE_REF(list);
  list->wire_index = 0;
  return qtl_stuffer_reread(&list->wire_data);
}
