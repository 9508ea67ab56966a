// A plaintext record layer for the negotiate loop's tests: records of
// type, version and length, sent and read through the connection's I/O
// callbacks, and counters of the calls the loop makes.
#pragma once

#include <cstdint>
#include <vector>

#include "utils/qtl_errors.h"

namespace qtl_test {

struct RecordLog {
  std::vector<uint8_t> alerts;  // alert bytes received
  int blinded = 0;              // error blinding applied
  int post_handshake_sends = 0;
  int cache_deletes = 0;
  int protocol_version_alerts = 0;  // protocol_version alerts queued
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
