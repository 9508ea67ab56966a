#include "core/net/SimpleUDP.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Net {

namespace {

const char* const ALLOC_TAG = "SimpleUDP";
const char* const IPV4_LOOP_BACK_ADDRESS = "127.0.0.1";
const char* const IPV6_LOOP_BACK_ADDRESS = "::1";

const char* LoopBackAddress(int family) { return family == AF_INET6 ? IPV6_LOOP_BACK_ADDRESS : IPV4_LOOP_BACK_ADDRESS; }

void SetBufferSize(int socket, int option, uint32_t size, const char* what) {
  if (size == 0) return;
  int value = static_cast<int>(size);
  if (setsockopt(socket, SOL_SOCKET, option, &value, sizeof(value)) != 0) {
    const int error = errno;
    ZYL_LOGSTREAM_WARN(ALLOC_TAG, "Failed to set UDP " << what << " buffer size to " << size << " for socket "
                                                      << socket << " error message: " << std::strerror(error));
  }
}

}  // namespace

SimpleUDP::SimpleUDP(int addressFamily, uint32_t sendBufSize, uint32_t receiveBufSize, bool nonBlocking)
    : m_addressFamily(addressFamily), m_connected(false), m_socket(-1), m_port(0) {
  CreateSocket(addressFamily, sendBufSize, receiveBufSize, nonBlocking);
}

SimpleUDP::SimpleUDP(bool IPV4, uint32_t sendBufSize, uint32_t receiveBufSize, bool nonBlocking)
    : SimpleUDP(IPV4 ? AF_INET : AF_INET6, sendBufSize, receiveBufSize, nonBlocking) {}

SimpleUDP::SimpleUDP(const char* host, uint16_t port, uint32_t sendBufSize, uint32_t receiveBufSize,
                     bool nonBlocking)
    : m_addressFamily(AF_INET), m_connected(false), m_socket(-1), m_port(port) {
  in_addr v4;
  in6_addr v6;
  if (inet_pton(AF_INET, host, &v4) == 1) {
    m_hostIP = host;
  } else if (inet_pton(AF_INET6, host, &v6) == 1) {
    m_addressFamily = AF_INET6;
    m_hostIP = host;
  } else {
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || res == nullptr) {
      ZYL_LOGSTREAM_ERROR(ALLOC_TAG, "Can't retrieve a valid ip address based on provided host: " << host);
    } else {
      m_addressFamily = res->ai_family;
      char address[100];
      const void* raw = res->ai_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(res->ai_addr)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr);
      if (inet_ntop(res->ai_family, raw, address, sizeof(address)) != nullptr) m_hostIP = address;
      freeaddrinfo(res);
    }
  }
  CreateSocket(m_addressFamily, sendBufSize, receiveBufSize, nonBlocking);
}

SimpleUDP::~SimpleUDP() {
  if (m_socket >= 0) close(m_socket);
}

void SimpleUDP::CreateSocket(int addressFamily, uint32_t sendBufSize, uint32_t receiveBufSize, bool nonBlocking) {
  m_socket = socket(addressFamily, SOCK_DGRAM, IPPROTO_UDP);
  if (m_socket < 0) return;
  if (nonBlocking) {
    const int flags = fcntl(m_socket, F_GETFL, 0);
    if (flags != -1) fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
  }
  SetBufferSize(m_socket, SO_SNDBUF, sendBufSize, "send");
  SetBufferSize(m_socket, SO_RCVBUF, receiveBufSize, "receive");
}

bool SimpleUDP::MakeAddress(const char* hostIP, uint16_t port, sockaddr_storage* address, socklen_t* length) const {
  std::memset(address, 0, sizeof(*address));
  if (m_addressFamily == AF_INET6) {
    sockaddr_in6* a = reinterpret_cast<sockaddr_in6*>(address);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    *length = sizeof(sockaddr_in6);
    return inet_pton(AF_INET6, hostIP, &a->sin6_addr) == 1;
  }
  sockaddr_in* a = reinterpret_cast<sockaddr_in*>(address);
  a->sin_family = AF_INET;
  a->sin_port = htons(port);
  *length = sizeof(sockaddr_in);
  return inet_pton(AF_INET, hostIP, &a->sin_addr) == 1;
}

int SimpleUDP::Connect(const sockaddr* address, size_t addressLength) {
  const int result = connect(m_socket, address, static_cast<socklen_t>(addressLength));
  m_connected = result == 0;
  return result;
}

int SimpleUDP::ConnectToHost(const char* hostIP, uint16_t port) {
  sockaddr_storage address;
  socklen_t length;
  if (!MakeAddress(hostIP, port, &address, &length)) {
    // An unparsable address is refused rather than connecting to the zero address.
    m_connected = false;
    return -1;
  }
  return Connect(reinterpret_cast<const sockaddr*>(&address), length);
}

int SimpleUDP::ConnectToLocalHost(uint16_t port) {
  return ConnectToHost(LoopBackAddress(m_addressFamily), port);
}

int SimpleUDP::Bind(const sockaddr* address, size_t addressLength) const {
  return bind(m_socket, address, static_cast<socklen_t>(addressLength));
}

int SimpleUDP::BindToLocalHost(uint16_t port) const {
  sockaddr_storage address;
  socklen_t length;
  MakeAddress(LoopBackAddress(m_addressFamily), port, &address, &length);
  return Bind(reinterpret_cast<const sockaddr*>(&address), length);
}

int SimpleUDP::SendData(const uint8_t* data, size_t dataLen) {
  if (!m_connected) ConnectToHost(m_hostIP.c_str(), m_port);
  return static_cast<int>(send(m_socket, data, dataLen, 0));
}

int SimpleUDP::SendDataTo(const sockaddr* address, size_t addressLength, const uint8_t* data,
                          size_t dataLen) const {
  if (m_connected) return static_cast<int>(send(m_socket, data, dataLen, 0));
  return static_cast<int>(sendto(m_socket, data, dataLen, 0, address, static_cast<socklen_t>(addressLength)));
}

int SimpleUDP::SendDataToLocalHost(const uint8_t* data, size_t dataLen, uint16_t port) const {
  if (m_connected) return static_cast<int>(send(m_socket, data, dataLen, 0));
  sockaddr_storage address;
  socklen_t length;
  MakeAddress(LoopBackAddress(m_addressFamily), port, &address, &length);
  return static_cast<int>(
      sendto(m_socket, data, dataLen, 0, reinterpret_cast<const sockaddr*>(&address), length));
}

int SimpleUDP::ReceiveData(uint8_t* buffer, size_t bufferLen) const {
  return static_cast<int>(recv(m_socket, buffer, bufferLen, 0));
}

int SimpleUDP::ReceiveDataFrom(sockaddr* address, size_t* addressLength, uint8_t* buffer, size_t bufferLen) const {
  socklen_t length = static_cast<socklen_t>(*addressLength);
  const int result = static_cast<int>(recvfrom(m_socket, buffer, bufferLen, 0, address, &length));
  *addressLength = length;
  return result;
}

}  // namespace Net

namespace Utils {

bool IsValidDnsLabel(const std::string& label) {
  if (label.empty() || label.size() > 63) return false;
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (!alnum(label.front()) || !alnum(label.back())) return false;
  for (char c : label) {
    if (!alnum(c) && c != '-') return false;
  }
  return true;
}

bool IsValidHost(const std::string& host) {
  const std::vector<std::string> labels = StringUtils::Split(host, '.');
  if (labels.empty()) return false;
  for (const std::string& label : labels) {
    if (!IsValidDnsLabel(label)) return false;
  }
  return true;
}

}  // namespace Utils
}  // namespace Zyl
