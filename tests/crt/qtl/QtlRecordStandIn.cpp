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
