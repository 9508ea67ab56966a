// TLS session of a connection and the TLS attribute queries.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "WireClient.h"

struct pg_conn;

// The raw socket read and write under the TLS layer (messages and errno as for
// wire_secure_read/wire_secure_write; writes keep SIGPIPE away).
ssize_t wire_secure_raw_read(pg_conn* conn, void* ptr, size_t len);
ssize_t wire_secure_raw_write(pg_conn* conn, const void* ptr, size_t len);

// Initialises the TLS library once per process; 0, or -1 when the lock fails.
int pqsecure_initialize(pg_conn* conn);
// One step of the TLS handshake (sets the session up on the first call).
PostgresPollingStatusType pqsecure_open_client(pg_conn* conn);
// The host-name check of "verify-full" against conn->peerCert (every other mode passes);
// false with a message.
bool pgtls_verify_peer_name(pg_conn* conn);
// RFC 5929 tls-server-end-point hash of the server certificate; a new buffer (free()) or null.
char* pgtls_get_peer_certificate_hash(pg_conn* conn, size_t* len);

void* PQgetssl(pg_conn* conn);
void* PQsslStruct(pg_conn* conn, const char* struct_name);
const char* const* PQsslAttributeNames(pg_conn* conn);
const char* PQsslAttribute(pg_conn* conn, const char* attribute_name);
