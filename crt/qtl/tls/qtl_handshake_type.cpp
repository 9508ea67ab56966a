// Handshake type flags, guarded per protocol family.

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"

namespace {

// The guarded functions below all split on this test, so for one connection version either the TLS
// 1.2 or the TLS 1.3 setter succeeds, not both.
bool IsTls12Family(qtl_connection* conn) { return qtl_connection_get_protocol_version(conn) <= QTL_TLS12; }

}  // namespace

qtl_result qtl_handshake_type_set_flag(qtl_connection* conn, uint32_t flag) {
  QTL_ENSURE_REF_RES(conn);
  conn->handshake.handshake_type |= flag;
  return QTL_RESULT_OK;
}

// With several bits in flag, one match is enough: a type of 0x2 checked against 0x6 gives true.
bool qtl_handshake_type_check_flag(qtl_connection* conn, uint32_t flag) {
  return conn != nullptr && (conn->handshake.handshake_type & flag) != 0;
}

qtl_result qtl_handshake_type_set_tls12_flag(qtl_connection* conn, uint32_t flag) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_RES(IsTls12Family(conn), QTL_ERR_HANDSHAKE_STATE);
  conn->handshake.handshake_type |= flag;
  return QTL_RESULT_OK;
}

// Clears just the bits given: 0x7 without 0x2 leaves 0x5.
qtl_result qtl_handshake_type_unset_tls12_flag(qtl_connection* conn, uint32_t flag) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_RES(IsTls12Family(conn), QTL_ERR_HANDSHAKE_STATE);
  conn->handshake.handshake_type &= ~flag;
  return QTL_RESULT_OK;
}

// False can mean a null connection, the other protocol family or an unset bit, so it does not
// prove that the bit is clear.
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

// Drops the flags of both families, whatever the version.
qtl_result qtl_handshake_type_reset(qtl_connection* conn) {
  QTL_ENSURE_REF_RES(conn);
  conn->handshake.handshake_type = 0;
  return QTL_RESULT_OK;
}
