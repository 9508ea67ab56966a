// Connection establishment: the connect state machine and the HTTP CONNECT proxy hop.
#pragma once

#include "WireInternal.h"

// Opens a tunnel through the connection's HTTP proxy (or plainly connects sock to
// remoteAddr without one). Returns 0 on success. On failure *tcpFailure tells whether the
// TCP connect itself failed (with *errnum); any other failure text goes to err. conn is
// only read, so another thread may use this for a cancel request.
int pqProxyConnect(const pg_conn* conn, int sock, PQExpBuffer err, bool* tcpFailure, int* errnum);

// Starts connecting (status CONN_NEEDED, one poll step); 1 when started.
int pqConnectDBStart(pg_conn* conn);
// Drives the connect to its end with the connect_timeout rules; 1 on success.
int pqConnectDBComplete(pg_conn* conn);
// Sends Terminate when the connection is up, then drops it (socket, TLS, buffers, results).
void pqCloseConnection(pg_conn* conn);
