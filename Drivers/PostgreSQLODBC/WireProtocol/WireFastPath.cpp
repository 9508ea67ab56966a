// The fast-path function call: a server function called by OID with binary arguments
// and a binary result, outside the query protocol.
#include <cstdlib>
#include <cstring>

#include "WireInternal.h"

namespace {

bool SendFunctionCall3(pg_conn* conn, Oid fnid, const pg_fn_arg* args, int nargs) {
  // One argument format (binary) for all arguments, then the arguments.
  if (pqPutMsgStart('F', false, conn) < 0 || pqPutInt(static_cast<int>(fnid), 4, conn) < 0 ||
      pqPutInt(1, 2, conn) < 0 || pqPutInt(1, 2, conn) < 0 || pqPutInt(nargs, 2, conn) < 0)
    return false;
  for (int i = 0; i < nargs; i++) {
    if (pqPutInt(args[i].length, 4, conn) < 0) return false;
    if (args[i].length == -1) continue;
    if (args[i].isInteger) {
      if (pqPutInt(args[i].value.integer, static_cast<size_t>(args[i].length), conn) < 0) return false;
    } else if (args[i].length > 0 &&
               pqPutnchar(reinterpret_cast<const char*>(args[i].value.ptr), static_cast<size_t>(args[i].length),
                          conn) < 0) {
      return false;
    }
  }
  if (pqPutInt(1, 2, conn) < 0 || pqPutMsgEnd(conn) < 0 || pqFlush(conn) < 0) return false;
  return true;
}

// A malformed reply: the connection is closed and its error becomes the result.
pg_result* SyncLost(pg_conn* conn, char id, int msgLength) {
  pqHandleSyncLoss(conn, id, msgLength);
  conn->asyncStatus = PGASYNC_IDLE;
  return pqPrepareAsyncResult(conn);
}

// Reads the FunctionCallResponse body; false when it is malformed.
bool GetFunctionValue3(pg_conn* conn, int* result_buf, int* actual_result_len, int result_is_int) {
  if (pqGetInt(actual_result_len, 4, conn)) return false;
  int len = *actual_result_len;
  if (len == -1) return true;
  if (len < 0) return false;
  if (result_is_int) return pqGetInt(result_buf, static_cast<size_t>(len), conn) == 0;
  return pqGetnchar(reinterpret_cast<char*>(result_buf), static_cast<size_t>(len), conn) == 0;
}

pg_result* FunctionCall3(pg_conn* conn, Oid fnid, int* result_buf, int* actual_result_len, int result_is_int,
                         const pg_fn_arg* args, int nargs) {
  if (!SendFunctionCall3(conn, fnid, args, nargs)) {
    pqHandleSendFailure(conn);
    return nullptr;
  }
  bool needInput = false;
  ExecStatusType status = PGRES_FATAL_ERROR;
  for (;;) {
    if (needInput && !pqWaitAndRead(conn)) break;
    needInput = true;
    conn->inCursor = conn->inStart;
    char id;
    int msgLength;
    if (pqGetc(&id, conn) || pqGetInt(&msgLength, 4, conn)) continue;
    if (msgLength < 4 || (msgLength > 30000 && !pqValidLongMessageType(id))) return SyncLost(conn, id, msgLength);
    int bodyLength = msgLength - 4;
    if (conn->inEnd - conn->inCursor < bodyLength) {
      if (pqCheckInBufferSpace(static_cast<size_t>(conn->inCursor) + static_cast<size_t>(bodyLength), conn))
        return SyncLost(conn, id, msgLength);
      continue;
    }
    // The whole message is buffered: a short read inside it is a malformed message
    // (waiting would take the next message's bytes as this one's rest).
    bool ok = true;
    switch (id) {
      case 'V':
        ok = GetFunctionValue3(conn, result_buf, actual_result_len, result_is_int);
        status = PGRES_COMMAND_OK;
        break;
      case 'E':
        ok = pqGetErrorNotice3(conn, true) == 0;
        status = PGRES_FATAL_ERROR;
        break;
      case 'A':
        ok = pqGetNotify3(conn) == 0;
        break;
      case 'N':
        ok = pqGetErrorNotice3(conn, false) == 0;
        break;
      case 'S':
        ok = pqGetParameterStatus3(conn) == 0;
        break;
      case 'Z':
        ok = pqGetReadyForQuery3(conn) == 0;
        if (!ok) break;
        conn->inStart += 1 + msgLength;
        if (conn->result) return pqPrepareAsyncResult(conn);
        return PQmakeEmptyPGresult(conn, status);
      default:
        printfPQExpBuffer(&conn->errorMessage, "protocol error: id=0x%x\n", static_cast<unsigned char>(id));
        pqSaveErrorResult(conn);
        conn->inStart += 1 + msgLength;
        return pqPrepareAsyncResult(conn);
    }
    if (!ok) return SyncLost(conn, id, msgLength);
    // The length word decides where the next message starts.
    conn->inStart += 1 + msgLength;
    needInput = false;
  }
  // Reading failed: the connection's error is the result.
  pqSaveErrorResult(conn);
  return pqPrepareAsyncResult(conn);
}

}  // namespace

pg_result* PQfn(pg_conn* conn, int fnid, int* result_buf, int* result_len, int result_is_int, const pg_fn_arg* args,
                int nargs) {
  int ignored;
  if (!result_len) result_len = &ignored;
  *result_len = 0;
  if (!conn) return nullptr;
  resetPQExpBuffer(&conn->errorMessage);
  if (conn->sock < 0 || conn->asyncStatus != PGASYNC_IDLE || conn->result != nullptr) {
    printfPQExpBuffer(&conn->errorMessage, "connection in wrong state\n");
    return nullptr;
  }
  // Arguments the message cannot carry (a count beyond its int16, a null array or
  // value, an integer of another width than 2 or 4) are refused before anything is
  // sent: the call would otherwise read through a null pointer or send a frame the
  // server reads differently.
  if (nargs < 0 || nargs > 65535 || (nargs > 0 && !args) || !result_buf) {
    printfPQExpBuffer(&conn->errorMessage, "invalid fast-path call arguments\n");
    return nullptr;
  }
  for (int i = 0; i < nargs; i++) {
    bool intWidth = args[i].length == -1 || args[i].length == 2 || args[i].length == 4;
    if (args[i].length < -1 || (args[i].isInteger && !intWidth) ||
        (args[i].length > 0 && !args[i].isInteger && !args[i].value.ptr)) {
      printfPQExpBuffer(&conn->errorMessage, "invalid fast-path call arguments\n");
      return nullptr;
    }
  }
  if (PG_PROTOCOL_MAJOR(conn->protocolVersion) >= 3)
    return FunctionCall3(conn, static_cast<Oid>(fnid), result_buf, result_len, result_is_int, args, nargs);
  return pqFunctionCall2(conn, static_cast<Oid>(fnid), result_buf, result_len, result_is_int, args, nargs);
}
