// Socket helpers of the I/O tests: connecting a runtime socket to a plain
// POSIX peer on 127.0.0.1 and waiting for the outcome.
#pragma once

#include "IoTestSupport.h"
#include "zyl/io/socket.h"

namespace io_test {

struct ConnectResult {
  Latch latch;
  std::atomic<int> error{-1};
  std::atomic<int> calls{0};
  std::atomic<bool> on_loop{false};
  zyl_event_loop* loop = nullptr;
};

// A connection-result callback that fills a ConnectResult.
void RecordConnect(zyl_socket* socket, int error, void* user_data);

// Inits and connects socket to 127.0.0.1:port on the loop; the outcome's error
// code (connect's own raised error when it returned -1).
int ConnectAndWait(zyl_event_loop* loop, zyl_socket* socket, uint16_t port, uint32_t timeout_ms, ConnectResult* r);

// A connected runtime socket and the plain peer that accepted it.
struct RawPair {
  zyl_socket socket;
  int listener_fd = -1;
  int peer_fd = -1;
};

void MakeRawPair(zyl_event_loop* loop, RawPair* pair);
void CloseRawPair(zyl_event_loop* loop, RawPair* pair);

}  // namespace io_test
