// Stand-ins for the calls of session resumption, tickets and QUIC that the
// handshake and the record layer make, with counters and set answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/qtl_errors.h"

namespace qtl_test {

struct RecordLog {
  // Resumption: the answers of ticket decryption, ticket keys and cache,
  // and the calls made (a nonzero result is the error raised).
  int ticket_decrypt_result = QTL_ERR_DECRYPT;
  bool encrypt_decrypt_key = false;
  int cache_result = QTL_ERR_SESSION_ID_TOO_SHORT;
  int ticket_decrypts = 0;
  int cache_lookups = 0;
  // Tickets and sessions: the sealed ticket written, the serialized session
  // handed to the ticket callback and the state size.
  std::vector<uint8_t> sealed_ticket = std::vector<uint8_t>(105, 0xA5);
  int encrypt_result = 0;
  int ticket_encrypts = 0;
  std::vector<uint8_t> session = {1, 2, 3};
  uint32_t state_size = 53;
};

RecordLog& Records();

}  // namespace qtl_test
