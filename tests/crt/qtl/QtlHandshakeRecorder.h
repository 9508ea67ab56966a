// Recording stand-ins for the handshake calls the connection and
// certificate code make, with the counters tests read.
#pragma once

#include <string>
#include <vector>

namespace qtl_test {

struct HandshakeRecord {
  std::vector<int> lists_sent;       // list ids of qtl_extension_list_send
  std::vector<int> lists_processed;  // list ids of qtl_extension_list_process
  int lists_parsed = 0;
  int hashes_alive = 0;
  int prf_alive = 0;
  int current_message = 0;
  std::string server_name_in_hello;  // what the client hello's extension holds
  bool hello_retry_handshake = false;
  bool hello_retry_message = false;
};

HandshakeRecord& Handshake();

}  // namespace qtl_test
