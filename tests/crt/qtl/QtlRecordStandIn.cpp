#include "QtlRecordStandIn.h"

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_type_selection.h"
#include "tls/qtl_record_calls.h"

namespace qtl_test {
RecordLog& Records() {
  static RecordLog log;
  return log;
}
}  // namespace qtl_test

int qtl_tls13_server_nst_recv(qtl_connection*, qtl_stuffer* input) {
  ++qtl_test::Records().nst_receives;
  return qtl_stuffer_skip_read(input, qtl_stuffer_data_available(input));
}

int qtl_tls13_server_nst_send(qtl_connection*, int* blocked) {
  ++qtl_test::Records().nst_sends;
  *blocked = QTL_NOT_BLOCKED;
  return 0;
}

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
