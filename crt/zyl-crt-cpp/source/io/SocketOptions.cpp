// Socket defaults for connections.
#include "zyl/crt/io/SocketOptions.h"

namespace Zyl {
namespace Crt {
namespace Io {

SocketOptions::SocketOptions() {
  options.type = ZYL_SOCKET_STREAM;
  options.domain = ZYL_SOCKET_IPV4;
  options.connect_timeout_ms = 3000;
  options.keep_alive_interval_sec = 0;
  options.keep_alive_timeout_sec = 0;
  options.keep_alive_max_failed_probes = 0;
  options.keepalive = false;
}

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl
