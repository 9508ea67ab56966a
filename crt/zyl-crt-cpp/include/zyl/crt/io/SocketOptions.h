// Socket defaults for connections: a stream IPv4 socket, a 3000 ms connect
// time-out and keep-alive off.
#pragma once

#include "zyl/io/socket.h"

namespace Zyl {
namespace Crt {
namespace Io {

enum class SocketType { Stream = ZYL_SOCKET_STREAM, Dgram = ZYL_SOCKET_DGRAM };
enum class SocketDomain { IPv4 = ZYL_SOCKET_IPV4, IPv6 = ZYL_SOCKET_IPV6, Local = ZYL_SOCKET_LOCAL };

class SocketOptions {
 public:
  SocketOptions();

  void SetSocketType(SocketType type) noexcept { options.type = static_cast<zyl_socket_type>(type); }
  SocketType GetSocketType() const noexcept { return static_cast<SocketType>(options.type); }
  void SetSocketDomain(SocketDomain domain) noexcept { options.domain = static_cast<zyl_socket_domain>(domain); }
  SocketDomain GetSocketDomain() const noexcept { return static_cast<SocketDomain>(options.domain); }
  void SetConnectTimeoutMs(uint32_t timeout) noexcept { options.connect_timeout_ms = timeout; }
  uint32_t GetConnectTimeoutMs() const noexcept { return options.connect_timeout_ms; }
  void SetKeepAliveIntervalSec(uint16_t interval) noexcept { options.keep_alive_interval_sec = interval; }
  uint16_t GetKeepAliveIntervalSec() const noexcept { return options.keep_alive_interval_sec; }
  void SetKeepAliveTimeoutSec(uint16_t timeout) noexcept { options.keep_alive_timeout_sec = timeout; }
  uint16_t GetKeepAliveTimeoutSec() const noexcept { return options.keep_alive_timeout_sec; }
  void SetKeepAliveMaxFailedProbes(uint16_t probes) noexcept { options.keep_alive_max_failed_probes = probes; }
  uint16_t GetKeepAliveMaxFailedProbes() const noexcept { return options.keep_alive_max_failed_probes; }
  void SetKeepAlive(bool keepAlive) noexcept { options.keepalive = keepAlive; }
  bool GetKeepAlive() const noexcept { return options.keepalive; }

  // The runtime record, for connection options.
  zyl_socket_options& GetImpl() noexcept { return options; }
  const zyl_socket_options& GetImpl() const noexcept { return options; }

 private:
  zyl_socket_options options;
};

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl
