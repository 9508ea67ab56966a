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
  std::string server_name_in_hello;  // what the client hello's extension holds
};

HandshakeRecord& Handshake();

}  // namespace qtl_test
