#include "QtlRecordStandIn.h"

#include <algorithm>
#include <cstring>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_type_selection.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_tls13_handshake.h"

namespace qtl_test {
RecordLog& Records() {
  static RecordLog log;
  return log;
}
}  // namespace qtl_test

int qtl_decrypt_session_ticket(qtl_connection*, qtl_stuffer*) {
  ++qtl_test::Records().ticket_decrypts;
  const int result = qtl_test::Records().ticket_decrypt_result;
  if (result != 0) QTL_BAIL(result);
  return 0;
}

int qtl_config_is_encrypt_decrypt_key_available(qtl_config*) { return qtl_test::Records().encrypt_decrypt_key ? 1 : 0; }

int qtl_resume_from_cache(qtl_connection*) {
  ++qtl_test::Records().cache_lookups;
  const int result = qtl_test::Records().cache_result;
  if (result != 0) QTL_BAIL(result);
  return 0;
}

qtl_result qtl_quic_read_handshake_message(qtl_connection*, uint8_t*) { QTL_BAIL_RES(QTL_ERR_UNIMPLEMENTED); }
qtl_result qtl_quic_write_handshake_message(qtl_connection*, qtl_blob*) { QTL_BAIL_RES(QTL_ERR_UNIMPLEMENTED); }

int qtl_encrypt_session_ticket(qtl_connection*, qtl_stuffer* to) {
  auto& r = qtl_test::Records();
  ++r.ticket_encrypts;
  if (r.encrypt_result != 0) QTL_BAIL(r.encrypt_result);
  return qtl_stuffer_write_bytes(to, r.sealed_ticket.data(), static_cast<uint32_t>(r.sealed_ticket.size()));
}

int qtl_connection_get_session_length(qtl_connection*) {
  return static_cast<int>(qtl_test::Records().session.size());
}

int qtl_connection_get_session(qtl_connection*, uint8_t* session, size_t max_length) {
  const auto& bytes = qtl_test::Records().session;
  if (max_length < bytes.size()) QTL_BAIL(QTL_ERR_SERIALIZED_SESSION_STATE_TOO_LONG);
  std::copy(bytes.begin(), bytes.end(), session);
  return static_cast<int>(bytes.size());
}

int qtl_connection_get_session_state_size(qtl_connection*, uint32_t* state_size) {
  *state_size = qtl_test::Records().state_size;
  return 0;
}

qtl_result qtl_psk_validate_keying_material(qtl_connection*) {
  const int result = qtl_test::Records().keying_material_result;
  if (result != 0) QTL_BAIL_RES(result);
  return QTL_RESULT_OK;
}

// Chooses the local key whose identity equals the offered one.
int qtl_offered_psk_list_choose_psk(qtl_offered_psk_list* list, qtl_offered_psk* offered) {
  qtl_connection* conn = list->conn;
  conn->psk_params.chosen_psk = nullptr;
  if (offered == nullptr) return 0;
  qtl_test::Records().choose_calls.emplace_back(reinterpret_cast<const char*>(offered->identity.data),
                                                offered->identity.size);
  for (uint32_t i = 0; i < conn->psk_params.psk_list.len; ++i) {
    void* e = nullptr;
    if (qtl_result_is_error(qtl_array_get(&conn->psk_params.psk_list, i, &e))) return -1;
    auto* psk = static_cast<qtl_psk*>(e);
    if (psk->identity.size == offered->identity.size &&
        std::equal(psk->identity.data, psk->identity.data + psk->identity.size, offered->identity.data)) {
      conn->psk_params.chosen_psk = psk;
      conn->psk_params.chosen_psk_wire_index = offered->wire_index;
      return 0;
    }
  }
  QTL_BAIL(QTL_ERR_INVALID_SESSION_TICKET);
}

int qtl_psk_verify_binder(qtl_connection*, qtl_psk*, const qtl_blob* partial, qtl_blob* binder) {
  auto& r = qtl_test::Records();
  ++r.binder_checks;
  r.binder_partial_hello.assign(partial->data, partial->data + partial->size);
  r.verified_binder.assign(binder->data, binder->data + binder->size);
  if (r.binder_result != 0) QTL_BAIL(r.binder_result);
  return 0;
}

// Fills the binder room at the end of the ClientHello with a list of
// binders of the keys' digest sizes, the i-th made of bytes 0xB0 + i.
qtl_result qtl_finish_psk_extension(qtl_connection* conn) {
  ++qtl_test::Records().psk_finishes;
  const uint16_t room = conn->psk_params.binder_list_size;
  qtl_stuffer* io = &conn->handshake.io;
  if (conn->psk_params.psk_list.len == 0 || room < 2 || io->write_cursor < room) return QTL_RESULT_OK;
  uint8_t* at = io->blob.data + io->write_cursor - room;
  *at++ = static_cast<uint8_t>((room - 2) >> 8);
  *at++ = static_cast<uint8_t>(room - 2);
  for (uint32_t i = 0; i < conn->psk_params.psk_list.len && at < io->blob.data + io->write_cursor; ++i) {
    void* e = nullptr;
    if (qtl_result_is_error(qtl_array_get(&conn->psk_params.psk_list, i, &e))) return QTL_RESULT_ERROR;
    uint8_t size = 0;
    if (qtl_hmac_digest_size(static_cast<qtl_psk*>(e)->hmac_alg, &size) != 0) return QTL_RESULT_ERROR;
    *at++ = size;
    memset(at, 0xB0 + i, size);
    at += size;
  }
  return QTL_RESULT_OK;
}

// The early-data transitions: each state has the one state it may follow.
int qtl_connection_set_early_data_state(qtl_connection* conn, uint8_t state) {
  static const uint8_t previous[] = {0, QTL_EARLY_DATA_UNKNOWN, QTL_EARLY_DATA_UNKNOWN, QTL_EARLY_DATA_REQUESTED,
                                     QTL_EARLY_DATA_REQUESTED, QTL_EARLY_DATA_ACCEPTED};
  if (conn->early_data_state == state) return 0;
  if (state == 0 || state > 5 || previous[state] != conn->early_data_state) QTL_BAIL(QTL_ERR_INVALID_EARLY_DATA_STATE);
  conn->early_data_state = state;
  return 0;
}

bool qtl_early_data_is_valid_for_connection(qtl_connection*) { return qtl_test::Records().early_data_valid; }
