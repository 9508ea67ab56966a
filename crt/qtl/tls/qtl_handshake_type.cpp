// Handshake type flags, guarded per protocol family, and their names.
#include <cstring>
#include <mutex>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"

namespace {

bool IsTls12Family(qtl_connection* conn) { return qtl_connection_get_protocol_version(conn) <= QTL_TLS12; }

const char* const tls12_handshake_type_names[] = {
    "NEGOTIATED|", "FULL_HANDSHAKE|", "CLIENT_AUTH|", "NO_CLIENT_CERT|", "TLS12_PERFECT_FORWARD_SECRECY|",
    "OCSP_STATUS|", "WITH_SESSION_TICKET|",
};
const char* const tls13_handshake_type_names[] = {
    "NEGOTIATED|", "FULL_HANDSHAKE|", "CLIENT_AUTH|", "NO_CLIENT_CERT|", "HELLO_RETRY_REQUEST|",
    "MIDDLEBOX_COMPAT|", "WITH_EARLY_DATA|", "EARLY_CLIENT_CCS|",
};

// All eight TLS 1.3 names joined, the last "|" becoming the NUL.
const size_t kMaxNameLen = 123;
char tls12_names[256][kMaxNameLen];
char tls13_names[256][kMaxNameLen];
std::mutex names_lock;

}  // namespace

qtl_result qtl_handshake_type_set_flag(qtl_connection* conn, uint32_t flag) {
  QTL_ENSURE_REF_RES(conn);
  conn->handshake.handshake_type |= flag;
  return QTL_RESULT_OK;
}

bool qtl_handshake_type_check_flag(qtl_connection* conn, uint32_t flag) {
  return conn != nullptr && (conn->handshake.handshake_type & flag) != 0;
}

qtl_result qtl_handshake_type_set_tls12_flag(qtl_connection* conn, uint32_t flag) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_RES(IsTls12Family(conn), QTL_ERR_HANDSHAKE_STATE);
  conn->handshake.handshake_type |= flag;
  return QTL_RESULT_OK;
}

qtl_result qtl_handshake_type_unset_tls12_flag(qtl_connection* conn, uint32_t flag) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_RES(IsTls12Family(conn), QTL_ERR_HANDSHAKE_STATE);
  conn->handshake.handshake_type &= ~flag;
  return QTL_RESULT_OK;
}

bool qtl_handshake_type_check_tls12_flag(qtl_connection* conn, uint32_t flag) {
  return conn != nullptr && IsTls12Family(conn) && (conn->handshake.handshake_type & flag) != 0;
}

qtl_result qtl_handshake_type_set_tls13_flag(qtl_connection* conn, uint32_t flag) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_RES(!IsTls12Family(conn), QTL_ERR_HANDSHAKE_STATE);
  conn->handshake.handshake_type |= flag;
  return QTL_RESULT_OK;
}

bool qtl_handshake_type_check_tls13_flag(qtl_connection* conn, uint32_t flag) {
  return conn != nullptr && !IsTls12Family(conn) && (conn->handshake.handshake_type & flag) != 0;
}

qtl_result qtl_handshake_type_reset(qtl_connection* conn) {
  QTL_ENSURE_REF_RES(conn);
  conn->handshake.handshake_type = 0;
  return QTL_RESULT_OK;
}

const char* qtl_connection_get_handshake_type_name(qtl_connection* conn) {
  QTL_ENSURE_REF_PTR(conn);
  const uint32_t type = conn->handshake.handshake_type & 0xFF;
  if (type == 0) return "INITIAL";
  const bool tls12 = qtl_connection_get_protocol_version(conn) < QTL_TLS13;
  const char* const* names = tls12 ? tls12_handshake_type_names : tls13_handshake_type_names;
  const size_t name_count = tls12 ? 7 : 8;
  char* entry = tls12 ? tls12_names[type] : tls13_names[type];

  std::lock_guard<std::mutex> guard(names_lock);
  if (entry[0] != '\0') return entry;
  char* p = entry;
  char* const end = entry + kMaxNameLen;
  for (size_t bit = 0; bit < name_count; ++bit) {
    if ((type & (1u << bit)) == 0) continue;
    p = qtl_strcpy(p, end, names[bit]);
  }
  // Drop the last "|" (the bound already left it out of the longest name).
  if (p > entry && *(p - 1) == '|') *(p - 1) = '\0';
  return entry;
}
