// Start-up message and the authentication exchange of the connect side.
#pragma once

#include <cstddef>

#include "WireInternal.h"

// Authentication request codes.
enum {
  AUTH_REQ_OK = 0,
  AUTH_REQ_KRB4 = 1,
  AUTH_REQ_KRB5 = 2,
  AUTH_REQ_PASSWORD = 3,
  AUTH_REQ_CRYPT = 4,
  AUTH_REQ_MD5 = 5,
  AUTH_REQ_SCM_CREDS = 6,
  AUTH_REQ_GSS = 7,
  AUTH_REQ_GSS_CONT = 8,
  AUTH_REQ_SSPI = 9,
  AUTH_REQ_SASL = 10,
  AUTH_REQ_SASL_CONT = 11,
  AUTH_REQ_SASL_FIN = 12,
  AUTH_REQ_SHA256 = 13,
  AUTH_REQ_IDP = 14
};

// The environment-options table (PGDATESTYLE, PGTZ, PGGEQO), ended by a null row.
extern const PQEnvironmentOption EnvironmentOptions[];

// Body of the protocol 3.0 start-up message (version, pairs, final 0); malloc'd, or null.
char* pqBuildStartupPacket3(pg_conn* conn, int* packetlen, const PQEnvironmentOption* options);
// Sends a message of type pack_type (0: only the length word) and flushes; 0 or -1.
int pqPacketSend(pg_conn* conn, char pack_type, const void* buf, size_t buf_len);
// Answers one authentication request; 0 success, -1 failure (message in errorMessage).
int pg_fe_sendauth(int areq, int payloadlen, pg_conn* conn);

char* PQencryptPassword(const char* passwd, const char* user);
char* PQencryptPasswordConn(pg_conn* conn, const char* passwd, const char* user, const char* algorithm);
