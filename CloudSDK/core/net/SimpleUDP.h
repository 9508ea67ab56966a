// A thin wrapper of one UDP socket (client-side monitoring sends its datagrams
// through it), and DNS host-name validation.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zyl {
namespace Net {

// Results are the system calls': 0 or a byte count, -1 on failure.
class SimpleUDP {
 public:
  SimpleUDP(int addressFamily, uint32_t sendBufSize = 0, uint32_t receiveBufSize = 0, bool nonBlocking = true);
  SimpleUDP(bool IPV4 = true, uint32_t sendBufSize = 0, uint32_t receiveBufSize = 0, bool nonBlocking = true);
  // A numeric address is kept as given; a name is resolved to its first address.
  SimpleUDP(const char* host, uint16_t port, uint32_t sendBufSize = 0, uint32_t receiveBufSize = 0,
            bool nonBlocking = true);
  ~SimpleUDP();
  SimpleUDP(const SimpleUDP&) = delete;
  SimpleUDP& operator=(const SimpleUDP&) = delete;

  int Connect(const sockaddr* address, size_t addressLength);
  int ConnectToHost(const char* hostIP, uint16_t port);
  int ConnectToLocalHost(uint16_t port);
  int Bind(const sockaddr* address, size_t addressLength) const;
  int BindToLocalHost(uint16_t port) const;
  // Connects to the stored host first when not yet connected.
  int SendData(const uint8_t* data, size_t dataLen);
  int SendDataTo(const sockaddr* address, size_t addressLength, const uint8_t* data, size_t dataLen) const;
  int SendDataToLocalHost(const uint8_t* data, size_t dataLen, uint16_t port) const;
  int ReceiveData(uint8_t* buffer, size_t bufferLen) const;
  int ReceiveDataFrom(sockaddr* address, size_t* addressLength, uint8_t* buffer, size_t bufferLen) const;

  int GetAddressFamily() const { return m_addressFamily; }
  bool IsConnected() const { return m_connected; }
  int GetUnderlyingSocket() const { return m_socket; }
  uint16_t GetPort() const { return m_port; }
  const std::string& GetHostIP() const { return m_hostIP; }

 private:
  void CreateSocket(int addressFamily, uint32_t sendBufSize, uint32_t receiveBufSize, bool nonBlocking);
  // The loop-back or given numeric address of the family, with the port.
  bool MakeAddress(const char* hostIP, uint16_t port, sockaddr_storage* address, socklen_t* length) const;

  int m_addressFamily;
  bool m_connected;
  int m_socket;
  uint16_t m_port;
  std::string m_hostIP;
};

}  // namespace Net

namespace Utils {
// 1 to 63 ASCII letters, digits and '-', starting and ending with a letter or digit.
bool IsValidDnsLabel(const std::string& label);
// At least one '.'-separated label, each a valid DNS label.
bool IsValidHost(const std::string& host);
}  // namespace Utils
}  // namespace Zyl
