/*
 * Hands out one process-wide RecordLog, built on the first Records() call and returned by
 * reference to every caller.
 */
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

