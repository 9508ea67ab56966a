// Stand-ins for the calls of session resumption, tickets and QUIC that the
// handshake and the record layer make, with counters and set answers.
#pragma once

#include <cstdint>
#include <vector>

#include "utils/qtl_errors.h"

namespace qtl_test {

struct RecordLog {
  int nst_sends = 0;     // NewSessionTicket sends asked for after a handshake
  int nst_receives = 0;  // NewSessionTicket messages handed over
  // Resumption: the answers of ticket decryption, ticket keys and cache,
  // and the calls made (a nonzero result is the error raised).
  int ticket_decrypt_result = QTL_ERR_DECRYPT;
  bool encrypt_decrypt_key = false;
  int cache_result = QTL_ERR_SESSION_ID_TOO_SHORT;
  int ticket_decrypts = 0;
  int cache_lookups = 0;
};

RecordLog& Records();

}  // namespace qtl_test
