// A plaintext record layer for the negotiate loop's tests: records of
// type, version and length, sent and read through the connection's I/O
// callbacks, and counters of the calls the loop makes.
#pragma once

#include <cstdint>
#include <vector>

namespace qtl_test {

struct RecordLog {
  std::vector<uint8_t> alerts;  // alert bytes received
  int blinded = 0;              // error blinding applied
  int post_handshake_sends = 0;
  int cache_deletes = 0;
  int protocol_version_alerts = 0;  // protocol_version alerts queued
};

RecordLog& Records();

}  // namespace qtl_test
