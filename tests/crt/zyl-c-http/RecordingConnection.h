// A connection and stream pair whose operation tables only record calls, for
// the dispatch of the public stream and connection operations.
#pragma once

#include <string>
#include <vector>

#include "zyl/http/private/connection_impl.h"
#include "zyl/http/private/request_response_impl.h"

namespace http_test {

struct RecordingConnection {
  zyl_http_connection base;
  std::vector<std::string> journal;  // "make_request", "shutdown read 0", "destroy", ...
  bool fail_make_request = false;
  bool* destroyed = nullptr;
};

struct RecordingStream {
  zyl_http_stream base;
  RecordingConnection* connection;
};

// version 2 (HTTP/1.1) fills the HTTP/1 stream slots, version 3 the HTTP/2
// ones. A client connection with one reference; the slot is set when the
// handler is installed in a channel.
RecordingConnection* NewRecordingConnection(zyl_http_version version, bool server);

}  // namespace http_test
