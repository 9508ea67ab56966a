// Connection establishment: the connect state machine and the HTTP CONNECT proxy hop.
#pragma once

#include <string>

#include "WireInternal.h"

// What the proxy hop needs, copied out of a connection so that a cancel request can use
// it on another thread, or after the connection is gone.
struct ProxyHop {
  bool viaProxy = false;
  SockAddr remoteAddr{};  // the server (connected to without a proxy)
  SockAddr proxyAddr{};
  std::string proxyHost;  // as given, for messages
  std::string proxyPort;
  std::string request;  // the whole CONNECT request
  bool requestTooLong = false;
  int timeoutSeconds = 0;  // connect_timeout; 0: no limit
};

// Copies the connection's proxy settings, server address and the host entry being tried.
void pqMakeProxyHop(const pg_conn* conn, ProxyHop* hop);

// Opens a tunnel through the HTTP proxy (or plainly connects sock to remoteAddr without
// one). Returns 0 on success. Through a proxy every failure is described in err and the
// whole hop ends by the connect_timeout deadline; without one *tcpFailure is set, and an
// "in progress" connect is returned as is (-1, EINPROGRESS). Every failure sets *errnum:
// the failing call's error number, ETIMEDOUT at the deadline, ECONNREFUSED for a reply
// that opens no tunnel, EMSGSIZE for a request or reply header past the buffer.
int pqProxyConnect(const ProxyHop& hop, int sock, PQExpBuffer err, bool* tcpFailure, int* errnum);

// Reads the proxy's reply on sock up to the end of its header block (never beyond), until
// the deadline (CLOCK_MONOTONIC milliseconds, -1: none). 0 when it opens a tunnel; on
// failure *errnum (when given) as for pqProxyConnect.
int pqProxyReadReply(int sock, long long deadlineMs, PQExpBuffer err, int* errnum = nullptr);

// connect_timeout in seconds as the blocking connect reads it (1 becomes 2); 0: none.
int pqConnectTimeoutSeconds(const char* text);

// Starts connecting (status CONN_NEEDED, one poll step); 1 when started.
int pqConnectDBStart(pg_conn* conn);
// Drives the connect to its end with the connect_timeout rules; 1 on success.
int connectDBComplete(pg_conn* conn);
// Sends Terminate when the connection is up, then drops it (socket, TLS, buffers, results).
void pqCloseConnection(pg_conn* conn);
