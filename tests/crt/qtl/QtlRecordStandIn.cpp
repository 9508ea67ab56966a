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

qtl_result qtl_quic_read_handshake_message(qtl_connection*, uint8_t*) { QTL_BAIL_RES(QTL_ERR_UNIMPLEMENTED); }
qtl_result qtl_quic_write_handshake_message(qtl_connection*, qtl_blob*) { QTL_BAIL_RES(QTL_ERR_UNIMPLEMENTED); }
