// Query execution and results: sending requests, collecting results, the blocking
// forms, single-row mode, result storage and accessors.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "WireInternal.h"

// Keeps the command's text as the last query, in the room the connection
// keeps for it; a room far larger than a short text is given back.
void pqSetLastQuery(pg_conn* conn, const char* query) {
  // Cleared before anything can fail: after a null query or a failed allocation the connection has
  // no last query, not the text of the command before.
  conn->lastQuery = nullptr;
  if (!query) return;
  const size_t size = strlen(query) + 1;
  // A room of 1 MiB is kept for a text needing 262144 bytes and replaced for a smaller one, while
  // a room of 64 KiB or less is only ever replaced to grow. The new room is allocated before the
  // old one is freed, so a failure leaves the old one in place.
  if (size > conn->lastQueryRoomSize || (conn->lastQueryRoomSize > 65536 && size < conn->lastQueryRoomSize / 4)) {
    char* room = static_cast<char*>(malloc(size));
    if (!room) return;
    free(conn->lastQueryRoom);
    conn->lastQueryRoom = room;
    conn->lastQueryRoomSize = size;
  }
  memcpy(conn->lastQueryRoom, query, size);
  conn->lastQuery = conn->lastQueryRoom;
}

namespace {

const int kResultBlockSize = 8192;
// A result's first block: most results of small statements fit, and a request
// this small stays in the allocator's small bins (an 8 KiB one makes glibc
// consolidate its fast bins first, on every statement).
const int kFirstResultBlockSize = 960;
// Requests from this size on get a block of their own, so that they don't use up the shared block
// that smaller pieces are cut from.
const int kResultSepAllocThreshold = 4096;
// Rows up to this size (cells and texts) take one piece of a block.
const size_t kResultRowPieceLimit = 1024;
// Records holding pointers are aligned to the pointer size (4 bytes on i386).
const int kResultAlign = static_cast<int>(sizeof(void*));

// Indexed by the status value in PQresStatus, so the order must follow ExecStatusType and a new
// status needs its name at the same place.
const char* const kStatusNames[] = {"PGRES_EMPTY_QUERY",    "PGRES_COMMAND_OK",     "PGRES_TUPLES_OK",
                                    "PGRES_COPY_OUT",       "PGRES_COPY_IN",        "PGRES_BAD_RESPONSE",
                                    "PGRES_NONFATAL_ERROR", "PGRES_FATAL_ERROR",    "PGRES_COPY_BOTH",
                                    "PGRES_SINGLE_TUPLE"};

// Block header: the next block in the list.
struct ResultBlock {
  ResultBlock* next;
};
// Data starts this far into each block; pqResultAlloc and MakeRowResult both add it to the block's
// address.
const int kBlockHeader = static_cast<int>(sizeof(ResultBlock));

// The shared guard of the column accessors and PQsetvalue. A null result fails silently, as it has
// no notice hooks to report through; a bad index is reported to the result's own hooks.
bool CheckField(const pg_result* res, int field_num) {
  if (!res) return false;
  if (field_num < 0 || field_num >= res->columnCount) {
    pqInternalNotice(&res->noticeHooks, "column number %d is out of range 0..%d", field_num, res->columnCount - 1);
    return false;
  }
  return true;
}

bool CheckParam(const pg_result* res, int param_num) {
  if (!res) return false;
  if (param_num < 0 || param_num >= res->paramCount) {
    pqInternalNotice(&res->noticeHooks, "parameter number %d is out of range 0..%d", param_num,
                     res->paramCount - 1);
    return false;
  }
  return true;
}

// Appends a row pointer, growing the array.
bool AddTuple(pg_result* res, pg_cell* tup, const char** errmsgp) {
  // The capacity goes from 0 to 128 and then doubles. At 1073741824 another doubling would
  // overflow an int, so it becomes INT_MAX, and only a full array of that size refuses the row.
  if (res->rowCount >= res->rowCapacity) {
    int newSize;
    if (res->rowCapacity == INT_MAX) {
      *errmsgp = "PGresult cannot support more than INT_MAX tuples";
      return false;
    }
    if (res->rowCapacity <= 0)
      newSize = 128;
    else if (res->rowCapacity <= INT_MAX / 2)
      newSize = res->rowCapacity * 2;
    else
      newSize = INT_MAX;
    if (static_cast<size_t>(newSize) > SIZE_MAX / sizeof(pg_cell*)) {
      *errmsgp = "size_t overflow";
      return false;
    }
    // The old array stays in res->rows until realloc succeeds, so after a failure the rows so far
    // remain readable. errmsgp is left unset in that case, and PQsetvalue then reports it as out
    // of memory.
    pg_cell** newTuples = static_cast<pg_cell**>(realloc(res->rows, newSize * sizeof(pg_cell*)));
    if (!newTuples) return false;
    res->rowCapacity = newSize;
    res->rows = newTuples;
  }
  res->rows[res->rowCount] = tup;
  res->rowCount++;
  return true;
}

// Shared start check of every send operation.
bool SendQueryStart(pg_conn* conn) {
  if (!conn) return false;
  // Cleared before the checks, so a message found after a refused send is about this send.
  resetPQExpBuffer(&conn->errorMessage);
  if (conn->status != CONN_OK) {
    printfPQExpBuffer(&conn->errorMessage, "no connection to the server\n");
    return false;
  }
  // Commands sent behind also count as in progress, even while the connection is idle between two
  // of them: their answers are still to come and would be taken for those of a new command.
  if (conn->asyncStatus != PGASYNC_IDLE || conn->queuedSyncs > 0) {
    printfPQExpBuffer(&conn->errorMessage, "another command is already in progress\n");
    return false;
  }
  // From here on the previous command's leftovers go: stored results, server state, row mode and
  // copy flag. PQstartBehind resets the same fields for a command sent earlier, so a new
  // per-command field belongs in both places.
  pqClearAsyncResult(conn);
  // A server's state belongs to the command that drew it.
  conn->lastSqlstate[0] = '\0';
  conn->singleRowMode = false;
  conn->copyOutEnded = false;
  return true;
}

// Parse: statement name, text, and the parameter types when given.
bool PutParse(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) {
  if (pqPutMsgStart('P', false, conn) < 0 || pqPuts(stmtName, conn) < 0 || pqPuts(query, conn) < 0) return false;
  // Without types a count of zero is sent even when there are parameters, which leaves the server
  // to infer them all.
  if (nParams > 0 && paramTypes) {
    if (pqPutInt(nParams, 2, conn) < 0) return false;
    for (int i = 0; i < nParams; i++)
      if (pqPutInt(static_cast<int>(paramTypes[i]), 4, conn) < 0) return false;
  } else if (pqPutInt(0, 2, conn) < 0) {
    return false;
  }
  return pqPutMsgEnd(conn) == 0;
}

// The parameter count and protocol checks of the extended-protocol sends.
bool CheckExtendedSend(pg_conn* conn, int nParams) {
  // The count travels in a 16-bit field, and 65535 is the largest number it can carry.
  if (nParams < 0 || nParams > 65535) {
    printfPQExpBuffer(&conn->errorMessage, "number of parameters must be between 0 and 65535\n");
    return false;
  }
  if (PG_PROTOCOL_MAJOR(conn->protocolVersion) < 3) {
    printfPQExpBuffer(&conn->errorMessage, "function requires at least protocol version 3.0\n");
    return false;
  }
  return true;
}

// Writes the low 16 bits with the high byte first, as the protocol orders them, and returns the
// next free position: 258 becomes the bytes 1 and 2. The caller must have checked the room, as in
// the other Put helpers that take a pointer.
inline char* PutBE16(char* p, uint32_t v) {
  p[0] = static_cast<char>(v >> 8);
  p[1] = static_cast<char>(v);
  return p + 2;
}

inline char* PutBytes(char* p, const void* bytes, size_t size) {
  memcpy(p, bytes, size);
  return p + size;
}

inline char* PutBE32(char* p, uint32_t v) {
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
  return p + 4;
}

// Writes the optional Parse and the Bind, Describe portal, Execute and Sync in
// one pass, the same bytes the message-by-message path writes, when they fit
// the output buffer as it stands below the block the messages would start
// sending at, and nothing traces them; false (nothing written) otherwise, or
// when a value's length is missing, for the message-by-message path and its
// errors.
bool PutExtendedInOnePass(pg_conn* conn, const char* command, const char* stmtName, int nParams,
                          const Oid* paramTypes, const char* const* paramValues, const int* paramLengths,
                          const int* paramFormats, int resultFormat) {
  if (conn->traceFile || PG_PROTOCOL_MAJOR(conn->protocolVersion) < 3) return false;
  const size_t limit = std::min(static_cast<size_t>(conn->outBufSize), static_cast<size_t>(8191));
  const size_t start = static_cast<size_t>(conn->outCount);
  if (start >= limit) return false;
  const size_t nameSize = strlen(stmtName) + 1;
  const bool withTypes = nParams > 0 && paramTypes;
  const bool withFormats = nParams > 0 && paramFormats;
  size_t commandSize = 0;
  // The sum must match what is written below, as no write checks the room again. For SELECT 1 as
  // the unnamed statement without parameters, Parse takes 5 + 1 + 9 + 2 = 17, Bind 15 and the tail
  // 22, in all 54 bytes.
  size_t total = 0;
  if (command) {
    commandSize = strlen(command) + 1;
    total += 5 + nameSize + commandSize + 2 + (withTypes ? 4 * static_cast<size_t>(nParams) : 0);
  }
  // Bind: portal, statement, formats, values, one result format.
  total += 5 + 1 + nameSize + 2 + (withFormats ? 2 * static_cast<size_t>(nParams) : 0) + 2 + 4;
  for (int i = 0; i < nParams; i++) {
    total += 4;
    if (!paramValues || !paramValues[i]) continue;
    if (!paramLengths) return false;
    if (paramLengths[i] > 0) total += static_cast<size_t>(paramLengths[i]);
    // Stopping as soon as the limit is passed also keeps the sum of many large lengths from
    // running on.
    if (total > limit) return false;
  }
  total += 7 + 10 + 5;  // Describe portal, Execute, Sync
  // The last point at which the call can decline. Up to here nothing has been written, so the
  // message-by-message path starts from an unchanged buffer.
  if (total > limit - start) return false;

  char* const base = conn->outBuffer + start;
  char* p = base;
  if (command) {
    *p++ = 'P';
    // The four length bytes are skipped now and filled in once the message is complete. The length
    // counts itself but not the type byte before it, hence p - length.
    char* length = p;
    p += 4;
    p = PutBytes(PutBytes(p, stmtName, nameSize), command, commandSize);
    if (withTypes) {
      p = PutBE16(p, static_cast<uint32_t>(nParams));
      for (int i = 0; i < nParams; i++) p = PutBE32(p, static_cast<uint32_t>(paramTypes[i]));
    } else {
      p = PutBE16(p, 0);
    }
    PutBE32(length, static_cast<uint32_t>(p - length));
  }
  *p++ = 'B';
  char* length = p;
  p += 4;
  *p++ = '\0';
  p = PutBytes(p, stmtName, nameSize);
  if (withFormats) {
    p = PutBE16(p, static_cast<uint32_t>(nParams));
    for (int i = 0; i < nParams; i++) p = PutBE16(p, static_cast<uint32_t>(paramFormats[i]));
  } else {
    p = PutBE16(p, 0);
  }
  p = PutBE16(p, static_cast<uint32_t>(nParams));
  for (int i = 0; i < nParams; i++) {
    if (!paramValues || !paramValues[i]) {
      // All bits set is -1, the length that marks a null; no value bytes follow. An empty value
      // has length 0 instead, so the two stay distinct.
      p = PutBE32(p, 0xFFFFFFFFu);
      continue;
    }
    // Text values too take the given length, as in SendQueryGuts.
    const int nbytes = paramLengths[i] > 0 ? paramLengths[i] : 0;
    p = PutBytes(PutBE32(p, static_cast<uint32_t>(nbytes)), paramValues[i], static_cast<size_t>(nbytes));
  }
  p = PutBE16(p, 1);
  p = PutBE16(p, static_cast<uint32_t>(resultFormat));
  PutBE32(length, static_cast<uint32_t>(p - length));
  // These three messages don't depend on the call, so they are copied as one constant. Its 22
  // bytes are the 7 + 10 + 5 added to the total above.
  static const char kTail[] = {'D', 0, 0, 0, 6, 'P', 0, 'E', 0, 0, 0, 9, 0, 0, 0, 0, 0, 'S', 0, 0, 0, 4};
  static_assert(sizeof(kTail) == 22, "Describe portal, Execute and Sync");
  p = PutBytes(p, kTail, sizeof(kTail));
  // Moving outCount is what adds the messages to the pending output. Nothing is sent here;
  // FlushExtendedSend does that.
  conn->outCount = static_cast<int>(start + static_cast<size_t>(p - base));
  conn->outMsgEnd = conn->outCount;
  conn->outMsgStart = -1;
  return true;
}

// Parse, Bind and Execute of a command without parameters or rows, as the
// unnamed statement and portal.
bool PutUnnamedCommand(pg_conn* conn, const char* command) {
  // The three zero counts in Bind stand for no parameter formats, no values and no result formats,
  // and the zero in Execute sets no row limit. There is no Describe and no Sync; SendFramedGuts
  // ends the whole series with one Sync.
  return PutParse(conn, "", command, 0, nullptr) && pqPutMsgStart('B', false, conn) >= 0 &&
         pqPuts("", conn) >= 0 && pqPuts("", conn) >= 0 && pqPutInt(0, 2, conn) >= 0 && pqPutInt(0, 2, conn) >= 0 &&
         pqPutInt(0, 2, conn) >= 0 && pqPutMsgEnd(conn) >= 0 && pqPutMsgStart('E', false, conn) >= 0 &&
         pqPuts("", conn) >= 0 && pqPutInt(0, 4, conn) >= 0 && pqPutMsgEnd(conn) >= 0;
}

// The Bind of stmtName to the unnamed portal with the values, Describe
// portal and Execute, message by message.
bool PutBindDescribeExecute(pg_conn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                            const int* paramLengths, const int* paramFormats, int resultFormat) {
  if (pqPutMsgStart('B', false, conn) < 0 || pqPuts("", conn) < 0 || pqPuts(stmtName, conn) < 0) return false;
  if (nParams > 0 && paramFormats) {
    if (pqPutInt(nParams, 2, conn) < 0) return false;
    for (int i = 0; i < nParams; i++)
      if (pqPutInt(paramFormats[i], 2, conn) < 0) return false;
  } else {
    if (pqPutInt(0, 2, conn) < 0) return false;
  }
  if (pqPutInt(nParams, 2, conn) < 0) return false;
  for (int i = 0; i < nParams; i++) {
    if (paramValues && paramValues[i]) {
      int nbytes;
      if (paramFormats && paramFormats[i] != 0) {
        if (paramLengths) {
          nbytes = paramLengths[i];
        } else {
          // Binary data may contain zero bytes, so its length can't be measured and must come from
          // the caller.
          printfPQExpBuffer(&conn->errorMessage, "length must be given for binary parameter\n");
          return false;
        }
      } else if (paramLengths) {
        // A text value given a length is sent with that length, not its
        // strlen: the driver's values point into the application's buffers,
        // which carry a length and no terminator, so strlen would read past
        // the value and send bytes that are not part of it.
        nbytes = paramLengths[i];
      } else {
        size_t l = strlen(paramValues[i]);
        // The length field is a signed 32-bit number, so a longer text is refused before the cast
        // could cut it.
        if (l > static_cast<size_t>(INT_MAX)) {
          printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
          return false;
        }
        nbytes = static_cast<int>(l);
      }
      // A negative length on a value that is present means empty, not null; sent as it is, -1
      // would turn the value into a null.
      if (nbytes < 0) nbytes = 0;
      if (pqPutInt(nbytes, 4, conn) < 0 || pqPutnchar(paramValues[i], nbytes, conn) < 0) return false;
    } else {
      if (pqPutInt(-1, 4, conn) < 0) return false;
    }
  }
  if (pqPutInt(1, 2, conn) < 0 || pqPutInt(resultFormat, 2, conn)) return false;
  if (pqPutMsgEnd(conn) < 0) return false;
  // Describe comes before Execute so that the column descriptions arrive ahead of the rows.
  if (pqPutMsgStart('D', false, conn) < 0 || pqPutc('P', conn) < 0 || pqPuts("", conn) < 0 ||
      pqPutMsgEnd(conn) < 0)
    return false;
  return pqPutMsgStart('E', false, conn) >= 0 && pqPuts("", conn) >= 0 && pqPutInt(0, 4, conn) >= 0 &&
         pqPutMsgEnd(conn) >= 0;
}

// The end of an extended-protocol send whose messages are written: flushed,
// and the command under way (or, behind, waiting for its turn).
int FlushExtendedSend(pg_conn* conn, const char* command, bool behind) {
  if (behind) {
    // The running command keeps its state; this one waits for its turn.
    if (pqFlush(conn) < 0) goto sendFailed;
    // Only the count is raised. queryClass, lastQuery and asyncStatus still describe the running
    // command, and PQstartBehind sets them when this one's turn comes.
    conn->queuedSyncs++;
    return 1;
  }
  // Set before the flush, since a failed flush leads into pqHandleSendFailure, which parses
  // whatever input has arrived with this state in place.
  conn->queryClass = PGQUERY_EXTENDED;
  pqSetLastQuery(conn, command);
  if (pqFlush(conn) < 0) goto sendFailed;
  conn->asyncStatus = PGASYNC_BUSY;
  return 1;

sendFailed:
  pqHandleSendFailure(conn);
  return 0;
}

// Bind, Describe portal, Execute, Sync after an optional Parse; then flush.
int SendQueryGuts(pg_conn* conn, const char* command, const char* stmtName, int nParams, const Oid* paramTypes,
                  const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                  int resultFormat, bool behind = false) {
  // When the one-pass write succeeds, the rest of the condition is skipped and the messages are
  // already complete with their Sync. Otherwise each one is written in turn, with Parse left out
  // when command is null because the statement already exists on the server.
  if (!PutExtendedInOnePass(conn, command, stmtName, nParams, paramTypes, paramValues, paramLengths,
                            paramFormats, resultFormat) &&
      ((command && !PutParse(conn, stmtName, command, nParams, paramTypes)) ||
       !PutBindDescribeExecute(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat) ||
       pqPutMsgStart('S', false, conn) < 0 || pqPutMsgEnd(conn) < 0)) {
    pqHandleSendFailure(conn);
    return 0;
  }
  return FlushExtendedSend(conn, command, behind);
}

// The same within a frame, message by message: its commands around the
// statement and the portal's Close before the Sync.
int SendFramedGuts(pg_conn* conn, const PQexecutionFrame& frame, const char* command, const char* stmtName,
                   int nParams, const Oid* paramTypes, const char* const* paramValues, const int* paramLengths,
                   const int* paramFormats, int resultFormat) {
  // The order is the frame's first command, the statement, the portal's Close, the frame's last
  // command and a single Sync. After an error the server skips everything up to the Sync, so a
  // failing first command keeps the statement from running, and a failing statement keeps the last
  // command from running.
  if ((frame.before && !PutUnnamedCommand(conn, frame.before)) ||
      (command && !PutParse(conn, stmtName, command, nParams, paramTypes)) ||
      !PutBindDescribeExecute(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat) ||
      (frame.closePortal && (pqPutMsgStart('C', false, conn) < 0 || pqPutc('P', conn) < 0 ||
                             pqPuts("", conn) < 0 || pqPutMsgEnd(conn) < 0)) ||
      (frame.after && !PutUnnamedCommand(conn, frame.after)) || pqPutMsgStart('S', false, conn) < 0 ||
      pqPutMsgEnd(conn) < 0) {
    pqHandleSendFailure(conn);
    return 0;
  }
  return FlushExtendedSend(conn, command, false);
}

// A Describe ('D') or Close ('C') of a statement or portal, followed by Sync.
int SendTargetMessage(pg_conn* conn, char msg_type, char kind, const char* name, PGQueryClass query_class) {
  // A null name stands for the unnamed statement or portal, which the protocol writes as an empty
  // string.
  if (!name) name = "";
  if (!SendQueryStart(conn)) return 0;
  if (PG_PROTOCOL_MAJOR(conn->protocolVersion) < 3) {
    printfPQExpBuffer(&conn->errorMessage, "function requires at least protocol version 3.0\n");
    return 0;
  }
  if (pqPutMsgStart(msg_type, false, conn) < 0 || pqPutc(kind, conn) < 0 || pqPuts(name, conn) < 0 ||
      pqPutMsgEnd(conn) < 0)
    goto sendFailed;
  if (pqPutMsgStart('S', false, conn) < 0 || pqPutMsgEnd(conn) < 0) goto sendFailed;
  conn->queryClass = query_class;
  // There is no SQL text behind such a request, so the text of an earlier command must not stay as
  // its last query.
  conn->lastQuery = nullptr;
  if (pqFlush(conn) < 0) goto sendFailed;
  conn->asyncStatus = PGASYNC_BUSY;
  return 1;
sendFailed:
  pqHandleSendFailure(conn);
  return 0;
}

int SendDescribe(pg_conn* conn, char desc_type, const char* desc_target) {
  return SendTargetMessage(conn, 'D', desc_type, desc_target, PGQUERY_DESCRIBE);
}

void ParseInput(pg_conn* conn) { pqParseInput(conn); }

// Waits for and reads more input; false when the connection failed.
bool WaitAndRead(pg_conn* conn) {
  int flushResult;
  // A positive result from pqFlush means that output is left. It has to go out before waiting for
  // an answer, or client and server could wait for each other.
  while ((flushResult = pqFlush(conn)) > 0) {
    if (pqWait(false, true, conn)) {
      flushResult = -1;
      break;
    }
  }
  if (flushResult || pqWait(true, false, conn) || pqReadData(conn) < 0) return false;
  return true;
}

pg_result* GetCopyResult(pg_conn* conn, ExecStatusType copytype) {
  // A connection lost during a copy ends the command: the caller gets an error result, and the
  // idle state makes the next PQgetResult return null.
  if (conn->status != CONN_OK) {
    pqSaveErrorResult(conn);
    conn->asyncStatus = PGASYNC_IDLE;
    return pqPrepareAsyncResult(conn);
  }
  if (conn->result && conn->result->status == copytype) return pqPrepareAsyncResult(conn);
  // The first call hands out the stored result. Later calls during the same copy find none and get
  // an empty one of the same status, so PQgetResult keeps reporting the copy until its state
  // changes.
  return PQmakeEmptyPGresult(conn, copytype);
}

// Ends a COPY IN that a new request interrupts: CopyFail, then Sync for the extended protocol.
bool AbortCopyIn(pg_conn* conn) {
  if (pqPutMsgStart('f', false, conn) < 0 || pqPuts("COPY terminated by new PQexec", conn) < 0 ||
      pqPutMsgEnd(conn) < 0)
    return false;
  // In the extended protocol the server drops messages after the failure until it sees a Sync, so
  // without this one the command would not end.
  if (conn->queryClass != PGQUERY_SIMPLE && (pqPutMsgStart('S', false, conn) < 0 || pqPutMsgEnd(conn) < 0))
    return false;
  if (pqFlush(conn) < 0) return false;
  conn->asyncStatus = PGASYNC_BUSY;
  return true;
}

// Reads and drops every result left from earlier commands, so the next send finds an idle
// connection. Commands sent behind are not started here: while any are queued, SendQueryStart
// still refuses the new one.
bool ExecStart(pg_conn* conn) {
  if (!conn) return false;
  pg_result* result;
  while ((result = PQgetResult(conn)) != nullptr) {
    ExecStatusType resultStatus = result->status;
    PQclear(result);
    bool v3 = PG_PROTOCOL_MAJOR(conn->protocolVersion) >= 3;
    if (resultStatus == PGRES_COPY_IN) {
      // End the copy with an error message and keep draining; 2.0 has no way to.
      if (!v3) {
        printfPQExpBuffer(&conn->errorMessage, "COPY IN state must be terminated first\n");
        return false;
      }
      if (!AbortCopyIn(conn)) return false;
    } else if (resultStatus == PGRES_COPY_OUT) {
      if (!v3) {
        printfPQExpBuffer(&conn->errorMessage, "COPY OUT state must be terminated first\n");
        return false;
      }
      // Back to busy, so that the next PQgetResult goes on reading instead of reporting the copy
      // again.
      conn->asyncStatus = PGASYNC_BUSY;
    } else if (resultStatus == PGRES_COPY_BOTH) {
      printfPQExpBuffer(&conn->errorMessage, "PQexec not allowed during COPY BOTH\n");
      return false;
    }
    if (conn->status == CONN_BAD) return false;
  }
  return true;
}

// Collects the results of one command and returns the last one, freeing those before it. For a
// text with several statements the caller thus sees only the final outcome.
pg_result* ExecFinish(pg_conn* conn) {
  pg_result* lastResult = nullptr;
  pg_result* result;
  while ((result = PQgetResult(conn)) != nullptr) {
    if (lastResult) {
      // Two errors in a row are joined into the first result, which keeps its error fields, and
      // the connection's message is rewritten to the joined text. Any other earlier result is just
      // replaced.
      if (lastResult->status == PGRES_FATAL_ERROR && result->status == PGRES_FATAL_ERROR) {
        pqCatenateResultError(lastResult, result->errorMessage);
        PQclear(result);
        result = lastResult;
        resetPQExpBuffer(&conn->errorMessage);
        appendPQExpBufferStr(&conn->errorMessage, result->errorMessage);
      } else {
        PQclear(lastResult);
      }
    }
    lastResult = result;
    // A copy must be handed to the caller at once, as it goes on only through the caller's own
    // copy calls, and a further read would just return the copy state again.
    if (result->status == PGRES_COPY_IN || result->status == PGRES_COPY_OUT || result->status == PGRES_COPY_BOTH ||
        conn->status == CONN_BAD)
      break;
  }
  return lastResult;
}

}  // namespace

// ---------------------------------------------------------------- storage

namespace {

// Start of the storage behind a record made with MakeResult, aligned like pqResultAlloc.
const size_t kResultHead = (sizeof(pg_result) + kResultAlign - 1) / kResultAlign * kResultAlign;

// A new result record with `extra` bytes of storage behind it, freed with the record.
pg_result* MakeResult(pg_conn* conn, ExecStatusType status, size_t extra) {
  if (extra > SIZE_MAX - kResultHead) return nullptr;
  pg_result* result = static_cast<pg_result*>(malloc(kResultHead + extra));
  if (!result) return nullptr;
  // The memory comes from malloc uncleared, so each field has to be set here; a field added to
  // pg_result needs its line too, or it starts with garbage.
  result->rowCount = 0;
  result->columnCount = 0;
  result->columns = nullptr;
  result->rows = nullptr;
  result->rowCapacity = 0;
  result->paramCount = 0;
  result->params = nullptr;
  result->status = status;
  result->commandStatus[0] = '\0';
  result->binary = 0;
  result->errorMessage = nullptr;
  result->errorFields = nullptr;
  result->errorQuery = nullptr;
  result->nullField[0] = '\0';
  result->currentBlock = nullptr;
  result->currentOffset = 0;
  result->spaceLeft = 0;
  result->rowAttrs = nullptr;
  result->rowAttrsSize = 0;
  if (conn) {
    result->noticeHooks = conn->noticeHooks;
    result->clientEncoding = conn->clientEncoding;
    switch (status) {
      case PGRES_EMPTY_QUERY:
      case PGRES_COMMAND_OK:
      case PGRES_TUPLES_OK:
      case PGRES_COPY_OUT:
      case PGRES_COPY_IN:
      case PGRES_COPY_BOTH:
      case PGRES_SINGLE_TUPLE:
        break;
      default:
        // Any other status is an error and takes the connection's current message, so callers
        // write the message before they make the result.
        pqSetResultError(result, conn->errorMessage.chars);
        break;
    }
  } else {
    // A result made without a connection has no hooks and a plain encoding; PQcopyResult and
    // MakeRowResult fill in those of their source.
    result->noticeHooks.noticeRec = nullptr;
    result->noticeHooks.noticeRecArg = nullptr;
    result->noticeHooks.noticeProc = nullptr;
    result->noticeHooks.noticeProcArg = nullptr;
    result->clientEncoding = PG_SQL_ASCII;
  }
  return result;
}

}  // namespace

pg_result* PQmakeEmptyPGresult(pg_conn* conn, ExecStatusType status) { return MakeResult(conn, status, 0); }

// Hands out storage that lives until PQclear, cut from the current block where possible. There is
// no way to give back a single piece. Pass isBinary for anything with pointers or numbers in it;
// text may start at any offset.
void* pqResultAlloc(pg_result* res, size_t nBytes, bool isBinary) {
  if (nBytes == 0) return res->nullField;
  if (isBinary) {
    // With 8-byte alignment an offset of 21 moves to 24 and costs 3 bytes of the space left.
    int offset = res->currentOffset % kResultAlign;
    if (offset) {
      res->currentOffset += kResultAlign - offset;
      res->spaceLeft -= kResultAlign - offset;
    }
  }
  // Aligning may have taken spaceLeft below zero, and the cast would make that a huge number, so
  // the test for a positive value is needed as well.
  if (nBytes <= static_cast<size_t>(res->spaceLeft) && res->spaceLeft > 0) {
    char* space = static_cast<char*>(res->currentBlock) + res->currentOffset;
    res->currentOffset += static_cast<int>(nBytes);
    res->spaceLeft -= static_cast<int>(nBytes);
    return space;
  }
  if (nBytes >= static_cast<size_t>(kResultSepAllocThreshold)) {
    if (nBytes > SIZE_MAX - kBlockHeader) return nullptr;
    ResultBlock* block = static_cast<ResultBlock*>(malloc(nBytes + kBlockHeader));
    if (!block) return nullptr;
    char* space = reinterpret_cast<char*>(block) + kBlockHeader;
    // The large block is linked in behind the current one, which stays first so that its free
    // space is still used. If it is the only block, zero space left sends the next small request
    // to a new one.
    if (res->currentBlock) {
      ResultBlock* cur = static_cast<ResultBlock*>(res->currentBlock);
      block->next = cur->next;
      cur->next = block;
    } else {
      block->next = nullptr;
      res->currentBlock = block;
      res->spaceLeft = 0;
    }
    return space;
  }
  // With an 8-byte header the small first block serves requests up to 952 bytes. A larger first
  // request, and every later shared block, takes the full size.
  const int blockSize =
      !res->currentBlock && nBytes <= static_cast<size_t>(kFirstResultBlockSize - kBlockHeader)
          ? kFirstResultBlockSize
          : kResultBlockSize;
  ResultBlock* block = static_cast<ResultBlock*>(malloc(blockSize));
  if (!block) return nullptr;
  block->next = static_cast<ResultBlock*>(res->currentBlock);
  res->currentBlock = block;
  // Keep the first allocation aligned when asked for (the header is pointer-sized).
  res->currentOffset = kBlockHeader;
  res->spaceLeft = blockSize - kBlockHeader;
  char* space = reinterpret_cast<char*>(block) + res->currentOffset;
  res->currentOffset += static_cast<int>(nBytes);
  res->spaceLeft -= static_cast<int>(nBytes);
  return space;
}

void* PQresultAlloc(pg_result* res, size_t nBytes) { return pqResultAlloc(res, nBytes, false); }

char* pqResultStrdup(pg_result* res, const char* str) {
  size_t len = strlen(str);
  char* space = static_cast<char*>(pqResultAlloc(res, len + 1, false));
  if (space) memcpy(space, str, len + 1);
  return space;
}

void pqSetResultError(pg_result* res, const char* msg) {
  if (!res) return;
  if (msg && *msg)
    res->errorMessage = pqResultStrdup(res, msg);
  else
    res->errorMessage = nullptr;
}

// Joins the texts in a temporary buffer and then copies the whole into the result. The old text
// stays in the result's storage until PQclear. If the buffer ran out of memory, the old message is
// left as it was.
void pqCatenateResultError(pg_result* res, const char* msg) {
  if (!res || !msg) return;
  PQExpBufferData errorBuf;
  initPQExpBuffer(&errorBuf);
  if (res->errorMessage) appendPQExpBufferStr(&errorBuf, res->errorMessage);
  appendPQExpBufferStr(&errorBuf, msg);
  if (!PQExpBufferDataBroken(errorBuf)) pqSetResultError(res, errorBuf.chars);
  termPQExpBuffer(&errorBuf);
}

// Frees the row array, each storage block and then the record, so every value, name and message
// pointer taken from the result ends here. Storage made behind the record by MakeResult goes with
// the record.
void PQclear(pg_result* res) {
  if (!res) return;
  free(res->rows);
  ResultBlock* block = static_cast<ResultBlock*>(res->currentBlock);
  while (block) {
    ResultBlock* next = block->next;
    free(block);
    block = next;
  }
  free(res);
}

void pqClearAsyncResult(pg_conn* conn) {
  if (conn->result) PQclear(conn->result);
  conn->result = nullptr;
  if (conn->nextResult) PQclear(conn->nextResult);
  conn->nextResult = nullptr;
}

void pqSaveErrorResult(pg_conn* conn) {
  // An error the server has already reported is kept and this side's message is added to it, so
  // the cause is not lost behind the failed connection. Anything else stored is dropped for a new
  // error result made from the connection's message.
  if (conn->result && conn->result->status == PGRES_FATAL_ERROR && conn->result->errorMessage) {
    pqCatenateResultError(conn->result, conn->errorMessage.chars);
  } else {
    // A failure found on this side: no server state describes it.
    conn->lastSqlstate[0] = '\0';
    pqClearAsyncResult(conn);
    conn->result = PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
  }
}

// Passes the stored result to the caller, who must clear it, and moves nextResult into its place.
// In single-row mode that puts the result being built back after each row. With nothing stored, an
// error result is made from the connection's message.
pg_result* pqPrepareAsyncResult(pg_conn* conn) {
  pg_result* res = conn->result;
  if (!res) res = PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
  else {
    // The connection's message is made to match the result handed out: its error text, or empty
    // when it has none.
    resetPQExpBuffer(&conn->errorMessage);
    if (res->errorMessage) appendPQExpBufferStr(&conn->errorMessage, res->errorMessage);
  }
  conn->result = conn->nextResult;
  conn->nextResult = nullptr;
  return res;
}

void pqSaveMessageField(pg_result* res, char code, const char* value) {
  size_t len = strlen(value);
  // The text lies directly behind the field's header, so one allocation holds both; it is aligned
  // because the header contains a pointer.
  pg_message_field* pfield =
      static_cast<pg_message_field*>(pqResultAlloc(res, offsetof(pg_message_field, text) + len + 1, true));
  if (!pfield) return;
  pfield->code = code;
  memcpy(pfield->text, value, len + 1);
  // New fields go to the front of the list, so PQresultErrorField finds the latest one if a code
  // was saved twice.
  pfield->next = res->errorFields;
  res->errorFields = pfield;
}

namespace {

// Copies a column name into `text` (advancing it); absent and empty names share `empty`.
inline char* CopyName(const char* name, char*& text, char* empty) {
  if (!name || !*name) return empty;
  size_t len = strlen(name) + 1;
  memcpy(text, name, len);
  char* copy = text;
  text += len;
  return copy;
}

// Must count just what CopyName copies: nothing for an absent or empty name, otherwise the text
// and its NUL.
inline size_t NameSize(const char* name) { return name && *name ? strlen(name) + 1 : 0; }

// Packs the descriptors of `src` for the row results: the descriptors, their names, and
// one empty string for the absent names, each name pointing into the image.
bool PackRowAttrs(pg_result* src) {
  int n = src->columnCount;
  // The final + 1 is the shared empty string in the image's last byte. With names of 2 and 5
  // characters the image is the descriptors plus 3 + 6 + 1 bytes.
  size_t bytes = static_cast<size_t>(n) * sizeof(pg_column_desc) + 1;
  for (int i = 0; i < n; i++) {
    const pg_column_desc& d = src->columns[i];
    bytes += NameSize(d.name) + NameSize(d.schemaName) + NameSize(d.tableName) + NameSize(d.columnName) +
             NameSize(d.catalogName);
  }
  if (bytes > static_cast<size_t>(INT_MAX)) return false;
  char* image = static_cast<char*>(pqResultAlloc(src, bytes, true));
  if (!image) return false;
  pg_column_desc* descs = reinterpret_cast<pg_column_desc*>(image);
  char* text = reinterpret_cast<char*>(descs + n);
  char* empty = image + bytes - 1;
  *empty = '\0';
  for (int i = 0; i < n; i++) {
    const pg_column_desc& s = src->columns[i];
    pg_column_desc& d = descs[i];
    // Copies the numbers and flags along with the name pointers, which the next lines then turn to
    // the copies inside the image.
    d = s;
    d.name = CopyName(s.name, text, empty);
    d.schemaName = CopyName(s.schemaName, text, empty);
    d.tableName = CopyName(s.tableName, text, empty);
    d.columnName = CopyName(s.columnName, text, empty);
    d.catalogName = CopyName(s.catalogName, text, empty);
  }
  // Kept on the source result and in its storage, so the packing is done once and each further row
  // only copies the image.
  src->rowAttrs = image;
  src->rowAttrsSize = static_cast<int>(bytes);
  return true;
}

// The same name pointer in a copy of the packed image at `base`.
inline char* Rebase(char* p, const char* image, char* base) { return base + (p - image); }

// Single-row mode: the result of one row, as PQcopyResult(src, PG_COPYRES_ATTRS |
// PG_COPYRES_NOTICEHOOKS) plus the row would make it, in three allocations sized for
// this row: the record with the row and its values behind it, the row array, and a
// block with a copy of the packed descriptors. Small rows thus stay within the sizes
// the allocator recycles fastest.
pg_result* MakeRowResult(pg_result* src, const pg_cell* values) {
  int nfields = src->columnCount;
  int ndescs = src->columns ? nfields : 0;
  size_t cellBytes = static_cast<size_t>(nfields) * sizeof(pg_cell);
  size_t valueBytes = 0;
  // Values lie in one buffered message, so their sum cannot overflow.
  for (int i = 0; i < nfields; i++)
    if (values[i].length >= 0) valueBytes += static_cast<size_t>(values[i].length) + 1;
  if (valueBytes > SIZE_MAX - cellBytes) return nullptr;
  // The image is built at the first row that needs it, so results whose rows are all dropped do
  // without it.
  if (ndescs > 0 && !src->rowAttrs && !PackRowAttrs(src)) return nullptr;

  pg_result* res = MakeResult(nullptr, PGRES_SINGLE_TUPLE, cellBytes + valueBytes);
  if (!res) return nullptr;
  res->clientEncoding = src->clientEncoding;
  res->noticeHooks = src->noticeHooks;
  strcpy(res->commandStatus, src->commandStatus);
  // The one-entry array is a separate allocation because AddTuple may reallocate it and PQclear
  // frees it on its own.
  res->rows = static_cast<pg_cell**>(malloc(sizeof(pg_cell*)));
  ResultBlock* block =
      ndescs > 0 ? static_cast<ResultBlock*>(malloc(static_cast<size_t>(kBlockHeader) + src->rowAttrsSize)) : nullptr;
  if (!res->rows || (ndescs > 0 && !block)) {
    // The block is not yet linked to the result, so PQclear would not find it; free accepts null
    // for both cases.
    free(block);
    PQclear(res);
    return nullptr;
  }

  if (ndescs > 0) {
    // The block is full: later allocations in this result start new blocks.
    block->next = nullptr;
    res->currentBlock = block;
    res->currentOffset = kBlockHeader + src->rowAttrsSize;
    res->spaceLeft = 0;
    // The copied descriptors still point into the source's image. Each name keeps its distance
    // from the start: one at image + 300 becomes base + 300. Without this the row would depend on
    // the source, which may be cleared first.
    char* base = reinterpret_cast<char*>(block) + kBlockHeader;
    memcpy(base, src->rowAttrs, src->rowAttrsSize);
    res->columns = reinterpret_cast<pg_column_desc*>(base);
    res->columnCount = ndescs;
    res->binary = 1;
    const char* image = src->rowAttrs;
    for (int i = 0; i < ndescs; i++) {
      pg_column_desc& d = res->columns[i];
      d.name = Rebase(d.name, image, base);
      d.schemaName = Rebase(d.schemaName, image, base);
      d.tableName = Rebase(d.tableName, image, base);
      d.columnName = Rebase(d.columnName, image, base);
      d.catalogName = Rebase(d.catalogName, image, base);
      // The result counts as binary only if no column is in text format; one text column is enough
      // to clear the flag.
      if (d.format == 0) res->binary = 0;
    }
  }

  pg_cell* tup = reinterpret_cast<pg_cell*>(reinterpret_cast<char*>(res) + kResultHead);
  char* text = reinterpret_cast<char*>(tup + nfields);
  for (int i = 0; i < nfields; i++) {
    int clen = values[i].length;
    if (clen < 0) {
      tup[i].length = NULL_LEN;
      // A null value points at the result's own empty string, so PQgetvalue gives a readable
      // pointer and only the length tells null from empty.
      tup[i].value = res->nullField;
    } else {
      memcpy(text, values[i].value, clen);
      text[clen] = '\0';
      tup[i].length = clen;
      tup[i].value = text;
      text += clen + 1;
    }
  }
  res->rows[0] = tup;
  res->rowCount = 1;
  res->rowCapacity = 1;
  return res;
}

}  // namespace

pg_result* PQmakeRowResult(pg_result* shape, const pg_cell* values) {
  if (!shape || (shape->columnCount > 0 && !values)) return nullptr;
  return MakeRowResult(shape, values);
}

namespace {

// Single-row mode's row: a result of its own, or none when the rows are
// dropped. Kept out of pqRowProcessor, whose path for a whole result stays
// as short as before.
__attribute__((noinline)) int ProcessSingleRow(pg_conn* conn) {
  // Reports success without storing anything and leaves the state as it is, so the parser goes on
  // to the next row.
  if (conn->singleRowMode == kDropRows) return 1;
  pg_result* res = MakeRowResult(conn->result, conn->rowBuf);
  if (!res) return 0;
  // The result being built steps aside while the row takes its place as the one to hand out. The
  // ready state makes PQgetResult return it, and pqPrepareAsyncResult then restores the other.
  conn->nextResult = conn->result;
  conn->result = res;
  conn->asyncStatus = PGASYNC_READY;
  return 1;
}

}  // namespace

int pqRowProcessor(pg_conn* conn, const char** errmsgp) {
  if (conn->singleRowMode) return ProcessSingleRow(conn);
  pg_result* res = conn->result;
  int nfields = res->columnCount;
  const pg_cell* columns = conn->rowBuf;

  // A short row's cells and NUL-terminated texts go in one piece of
  // storage: one allocation per row, and its data side by side. A longer
  // row takes a piece per text, so that no block is left half empty.
  const size_t cells = static_cast<size_t>(nfields) * sizeof(pg_cell);
  // For texts of 5 characters, null and empty, the sum is the cells + 6 + 0 + 1. The loop stops
  // once the limit is passed, as the exact size no longer matters then.
  size_t bytes = cells;
  for (int i = 0; i < nfields && bytes <= kResultRowPieceLimit; i++)
    if (columns[i].length >= 0) bytes += static_cast<size_t>(columns[i].length) + 1;
  // Decides both the size of the piece and, below, where each text goes; the two uses have to
  // agree, or texts would be written past the cells.
  const bool together = bytes <= kResultRowPieceLimit;
  pg_cell* tup = static_cast<pg_cell*>(pqResultAlloc(res, together ? bytes : cells, true));
  if (!tup) return 0;
  char* text = reinterpret_cast<char*>(tup) + cells;
  for (int i = 0; i < nfields; i++) {
    int clen = columns[i].length;
    if (clen < 0) {
      tup[i].length = NULL_LEN;
      tup[i].value = res->nullField;
    } else {
      char* val = text;
      if (together)
        text += clen + 1;
      else if (!(val = static_cast<char*>(pqResultAlloc(res, static_cast<size_t>(clen) + 1, false))))
        return 0;
      // Values in rowBuf carry a length and belong to the connection's input, so they are copied
      // and given the NUL that callers of PQgetvalue rely on.
      memcpy(val, columns[i].value, clen);
      val[clen] = '\0';
      tup[i].length = clen;
      tup[i].value = val;
    }
  }
  return AddTuple(res, tup, errmsgp) ? 1 : 0;
}

// ---------------------------------------------------------------- results built by callers

int PQsetResultAttrs(pg_result* res, int numAttributes, pg_column_desc* attDescs) {
  // Columns can be set only once, as rows already added would have been sized for the old count.
  if (!res || res->columnCount > 0) return 0;
  if (numAttributes <= 0 || !attDescs) return 1;
  res->columns = static_cast<pg_column_desc*>(
      pqResultAlloc(res, static_cast<size_t>(numAttributes) * sizeof(pg_column_desc), true));
  if (!res->columns) return 0;
  res->columnCount = numAttributes;
  memcpy(res->columns, attDescs, numAttributes * sizeof(pg_column_desc));
  res->binary = 1;
  for (int i = 0; i < res->columnCount; i++) {
    pg_column_desc* d = &res->columns[i];
    // After the memcpy these pointers still lead to the caller's strings; each is replaced by a
    // copy in the result's storage so that the result stands alone.
    char** names[] = {&d->name, &d->schemaName, &d->tableName, &d->columnName, &d->catalogName};
    for (char** n : names) {
      // Absent and empty names share the result's empty string.
      *n = (*n && **n) ? pqResultStrdup(res, *n) : res->nullField;
      if (!*n) return 0;
    }
    if (d->format == 0) res->binary = 0;
  }
  return 1;
}

pg_result* PQcopyResult(const pg_result* src, int flags) {
  if (!src) return nullptr;
  pg_result* dest = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
  if (!dest) return nullptr;
  dest->clientEncoding = src->clientEncoding;
  strcpy(dest->commandStatus, src->commandStatus);
  if (flags & (PG_COPYRES_ATTRS | PG_COPYRES_TUPLES)) {
    if (!PQsetResultAttrs(dest, src->columnCount, src->columns)) goto fail;
  }
  if (flags & PG_COPYRES_TUPLES) {
    // Values are set in row and column order: column 0 of each new row makes PQsetvalue append it,
    // and the other columns fill it in.
    for (int tup = 0; tup < src->rowCount; tup++)
      for (int field = 0; field < src->columnCount; field++)
        if (!PQsetvalue(dest, tup, field, src->rows[tup][field].value, src->rows[tup][field].length)) goto fail;
  }
  if (flags & PG_COPYRES_NOTICEHOOKS) dest->noticeHooks = src->noticeHooks;
  return dest;
fail:
  PQclear(dest);
  return nullptr;
}

int PQsetvalue(pg_result* res, int tup_num, int field_num, char* value, int len) {
  if (!CheckField(res, field_num)) return 0;
  // The row number may equal the row count, which appends a row. Anything beyond would leave a gap
  // and is refused.
  if (tup_num < 0 || tup_num > res->rowCount) {
    pqInternalNotice(&res->noticeHooks, "row number %d is out of range 0..%d", tup_num, res->rowCount);
    return 0;
  }
  const char* errmsg = nullptr;
  if (tup_num == res->rowCount) {
    pg_cell* tup = static_cast<pg_cell*>(pqResultAlloc(res, res->columnCount * sizeof(pg_cell), true));
    if (!tup) goto fail;
    // The new row starts with all columns null, so it can be read even if the caller sets only
    // some of them.
    for (int i = 0; i < res->columnCount; i++) {
      tup[i].length = NULL_LEN;
      tup[i].value = res->nullField;
    }
    if (!AddTuple(res, tup, &errmsg)) goto fail;
  }
  {
    // The inner braces end this variable's scope before the fail label, because C++ does not allow
    // a goto past an initialisation that is still in scope.
    pg_cell* attval = &res->rows[tup_num][field_num];
    if (len == NULL_LEN || value == nullptr) {
      attval->length = NULL_LEN;
      attval->value = res->nullField;
    } else if (len <= 0) {
      attval->length = 0;
      attval->value = res->nullField;
    } else {
      // A replaced value is not freed; its text stays in the result's storage until PQclear. The
      // extra byte is for the closing NUL.
      attval->value = static_cast<char*>(pqResultAlloc(res, static_cast<size_t>(len) + 1, false));
      if (!attval->value) goto fail;
      attval->length = len;
      memcpy(attval->value, value, len);
      attval->value[len] = '\0';
    }
  }
  return 1;
fail:
  if (!errmsg) errmsg = "out of memory";
  pqInternalNotice(&res->noticeHooks, "%s", errmsg);
  return 0;
}

// ---------------------------------------------------------------- sending

int PQsendQuery(pg_conn* conn, const char* query) {
  if (!SendQueryStart(conn)) return 0;
  if (!query) {
    printfPQExpBuffer(&conn->errorMessage, "command string is a null pointer\n");
    return 0;
  }
  if (pqPutMsgStart('Q', false, conn) < 0 || pqPuts(query, conn) < 0 || pqPutMsgEnd(conn) < 0) {
    // A message that could not be written whole ends in the common failure path, and the caller
    // then finds the reason on the connection.
    pqHandleSendFailure(conn);
    return 0;
  }
  conn->queryClass = PGQUERY_SIMPLE;
  pqSetLastQuery(conn, query);
  if (pqFlush(conn) < 0) {
    pqHandleSendFailure(conn);
    return 0;
  }
  conn->asyncStatus = PGASYNC_BUSY;
  return 1;
}

namespace {

// The start checks of a send of a text with parameters.
inline bool StartParamsSend(pg_conn* conn, const char* command, int nParams) {
  if (!SendQueryStart(conn)) return false;
  if (!command) {
    printfPQExpBuffer(&conn->errorMessage, "command string is a null pointer\n");
    return false;
  }
  return CheckExtendedSend(conn, nParams);
}

}  // namespace

int PQsendQueryParams(pg_conn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                      int resultFormat) {
  // The empty statement name passed below is the unnamed statement, so each call parses its text
  // anew and replaces the one before.
  if (!StartParamsSend(conn, command, nParams)) return 0;
  return SendQueryGuts(conn, command, "", nParams, paramTypes, paramValues, paramLengths, paramFormats,
                       resultFormat);
}

int PQsendQueryParamsFramed(pg_conn* conn, const PQexecutionFrame* frame, const char* command, int nParams,
                            const Oid* paramTypes, const char* const* paramValues, const int* paramLengths,
                            const int* paramFormats, int resultFormat) {
  if (!frame)
    return PQsendQueryParams(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                             resultFormat);
  if (!StartParamsSend(conn, command, nParams)) return 0;
  return SendFramedGuts(conn, *frame, command, "", nParams, paramTypes, paramValues, paramLengths, paramFormats,
                        resultFormat);
}

int PQsendPrepare(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) {
  if (!SendQueryStart(conn)) return 0;
  if (!stmtName) {
    printfPQExpBuffer(&conn->errorMessage, "statement name is a null pointer\n");
    return 0;
  }
  if (!query) {
    printfPQExpBuffer(&conn->errorMessage, "command string is a null pointer\n");
    return 0;
  }
  if (!CheckExtendedSend(conn, nParams)) return 0;
  // Only Parse and Sync go out, with no Bind, so the answer tells whether the statement was
  // accepted and brings no rows.
  if (!PutParse(conn, stmtName, query, nParams, paramTypes)) goto sendFailed;
  if (pqPutMsgStart('S', false, conn) < 0 || pqPutMsgEnd(conn) < 0) goto sendFailed;
  conn->queryClass = PGQUERY_PREPARE;
  pqSetLastQuery(conn, query);
  if (pqFlush(conn) < 0) goto sendFailed;
  conn->asyncStatus = PGASYNC_BUSY;
  return 1;
sendFailed:
  pqHandleSendFailure(conn);
  return 0;
}

namespace {

// The Bind, Execute and Sync of a prepared statement, once the connection's
// state allows them.
int SendPreparedGuts(pg_conn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                     const int* paramLengths, const int* paramFormats, int resultFormat, bool behind,
                     const PQexecutionFrame* frame = nullptr) {
  if (!stmtName) {
    printfPQExpBuffer(&conn->errorMessage, "statement name is a null pointer\n");
    return 0;
  }
  if (!CheckExtendedSend(conn, nParams)) return 0;
  if (frame)
    return SendFramedGuts(conn, *frame, nullptr, stmtName, nParams, nullptr, paramValues, paramLengths,
                          paramFormats, resultFormat);
  // The null command means no Parse is written and no last query is kept, since the text was sent
  // when the statement was prepared.
  return SendQueryGuts(conn, nullptr, stmtName, nParams, nullptr, paramValues, paramLengths, paramFormats,
                       resultFormat, behind);
}

}  // namespace

int PQsendQueryPrepared(pg_conn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                        const int* paramLengths, const int* paramFormats, int resultFormat) {
  if (!SendQueryStart(conn)) return 0;
  return SendPreparedGuts(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat, false);
}

int PQsendQueryPreparedFramed(pg_conn* conn, const PQexecutionFrame* frame, const char* stmtName, int nParams,
                              const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                              int resultFormat) {
  if (!SendQueryStart(conn)) return 0;
  return SendPreparedGuts(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat, false,
                          frame);
}

int PQsendQueryPreparedBehind(pg_conn* conn, const char* stmtName, int nParams,
                              const char* const* paramValues, const int* paramLengths,
                              const int* paramFormats, int resultFormat) {
  // SendQueryStart is not used here: it would refuse a busy connection and throw away the results
  // of the running command.
  if (!conn) return 0;
  resetPQExpBuffer(&conn->errorMessage);
  if (conn->status != CONN_OK) {
    printfPQExpBuffer(&conn->errorMessage, "no connection to the server\n");
    return 0;
  }
  // Only behind an extended-protocol command, whose Sync ends it.
  const bool running = conn->asyncStatus == PGASYNC_BUSY || conn->asyncStatus == PGASYNC_READY;
  // While others are already queued the connection may be idle for a moment between them, and
  // sending behind is still allowed then.
  if (conn->queryClass != PGQUERY_EXTENDED || !(running || conn->queuedSyncs > 0)) {
    printfPQExpBuffer(&conn->errorMessage, "no extended-protocol command to send behind\n");
    return 0;
  }
  return SendPreparedGuts(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat, true);
}

int PQstartBehind(pg_conn* conn) {
  // Valid only once PQgetResult has returned null for the command before, as only then does the
  // next answer belong to the queued one. Each successful call takes one command off the count.
  if (!conn || conn->queuedSyncs <= 0 || conn->asyncStatus != PGASYNC_IDLE) return 0;
  conn->queuedSyncs--;
  // The same fresh start that SendQueryStart gives, but without a send: the messages went out
  // earlier and only the reading begins now.
  pqClearAsyncResult(conn);
  conn->lastSqlstate[0] = '\0';
  conn->singleRowMode = false;
  conn->copyOutEnded = false;
  conn->queryClass = PGQUERY_EXTENDED;
  conn->lastQuery = nullptr;
  conn->asyncStatus = PGASYNC_BUSY;
  return 1;
}

int PQsendDescribePrepared(pg_conn* conn, const char* stmt) { return SendDescribe(conn, 'S', stmt); }

int PQsendDescribePortal(pg_conn* conn, const char* portal) { return SendDescribe(conn, 'P', portal); }

int PQsendClose(pg_conn* conn, char kind, const char* name) {
  return SendTargetMessage(conn, 'C', kind, name, PGQUERY_SIMPLE);
}

void pqParseInput(pg_conn* conn) {
  if (PG_PROTOCOL_MAJOR(conn->protocolVersion) >= 3)
    pqParseInput3(conn);
  else
    pqParseInput2(conn);
}

void pqHandleSendFailure(pg_conn* conn) {
  // Read what the server may have sent before closing, so its error is reported.
  while (pqReadData(conn) > 0) {
  }
  ParseInput(conn);
}

int PQsetSingleRowMode(pg_conn* conn) {
  if (!conn) return 0;
  // Works only between a send and the first result. Once a result has been started, earlier rows
  // may already be stored in it and could not be handed out singly.
  if (conn->asyncStatus != PGASYNC_BUSY) return 0;
  if (conn->queryClass != PGQUERY_SIMPLE && conn->queryClass != PGQUERY_EXTENDED) return 0;
  if (conn->result) return 0;
  conn->singleRowMode = true;
  return 1;
}

int PQdropRows(pg_conn* conn) {
  if (!conn || conn->asyncStatus == PGASYNC_IDLE || !conn->singleRowMode) return 0;
  // The value stays nonzero, so pqRowProcessor still takes the single-row path, where the
  // remaining rows are discarded and only the final result is delivered.
  conn->singleRowMode = kDropRows;
  return 1;
}

int PQconsumeInput(pg_conn* conn) {
  if (!conn) return 0;
  // In nonblocking mode a send may leave output behind, and a caller that only waits for input
  // would otherwise never push it out.
  if (conn->nonblocking && pqFlush(conn) < 0) return 0;
  if (pqReadData(conn) < 0) return 0;
  return 1;
}

// Parses what is already buffered but reads nothing from the socket, so a polling caller has to
// call PQconsumeInput in between for the answer to change.
int PQisBusy(pg_conn* conn) {
  if (!conn) return 0;
  ParseInput(conn);
  return conn->asyncStatus == PGASYNC_BUSY;
}

// Only looks at the state, without parsing; input that has arrived but is not yet parsed does not
// count.
int PQresultReady(const pg_conn* conn) { return conn && conn->asyncStatus == PGASYNC_READY; }

// Blocks until a result is complete and hands it to the caller, who must clear it. Callers repeat
// it until null, which is what brings the connection back to idle for the next send.
pg_result* PQgetResult(pg_conn* conn) {
  if (!conn) return nullptr;
  ParseInput(conn);
  while (conn->asyncStatus == PGASYNC_BUSY) {
    if (!WaitAndRead(conn)) {
      pqSaveErrorResult(conn);
      conn->asyncStatus = PGASYNC_IDLE;
      // What was sent behind never answers on a lost connection.
      conn->queuedSyncs = 0;
      return pqPrepareAsyncResult(conn);
    }
    ParseInput(conn);
  }
  pg_result* res;
  switch (conn->asyncStatus) {
    case PGASYNC_IDLE:
      res = nullptr;
      break;
    case PGASYNC_READY:
      res = pqPrepareAsyncResult(conn);
      // Busy again, because the command may have more results; only the parser's return to idle
      // ends the series.
      conn->asyncStatus = PGASYNC_BUSY;
      break;
    case PGASYNC_COPY_IN:
      res = GetCopyResult(conn, PGRES_COPY_IN);
      break;
    case PGASYNC_COPY_OUT:
      res = GetCopyResult(conn, PGRES_COPY_OUT);
      break;
    case PGASYNC_COPY_BOTH:
      res = GetCopyResult(conn, PGRES_COPY_BOTH);
      break;
    default:
      printfPQExpBuffer(&conn->errorMessage, "unexpected asyncStatus: %d\n", static_cast<int>(conn->asyncStatus));
      res = PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
      break;
  }
  return res;
}

// Drains earlier results, sends, then collects the answer; the other blocking calls follow the
// same three steps. Null means the command was not sent, with the reason on the connection. A
// server error comes back as a result instead.
pg_result* PQexec(pg_conn* conn, const char* query) {
  if (!ExecStart(conn)) return nullptr;
  if (!PQsendQuery(conn, query)) return nullptr;
  return ExecFinish(conn);
}

pg_result* PQexecParams(pg_conn* conn, const char* command, int nParams, const Oid* paramTypes,
                        const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                        int resultFormat) {
  if (!ExecStart(conn)) return nullptr;
  if (!PQsendQueryParams(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
    return nullptr;
  return ExecFinish(conn);
}

pg_result* PQprepare(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) {
  if (!ExecStart(conn)) return nullptr;
  if (!PQsendPrepare(conn, stmtName, query, nParams, paramTypes)) return nullptr;
  return ExecFinish(conn);
}

pg_result* PQexecPrepared(pg_conn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                          const int* paramLengths, const int* paramFormats, int resultFormat) {
  if (!ExecStart(conn)) return nullptr;
  if (!PQsendQueryPrepared(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
    return nullptr;
  return ExecFinish(conn);
}

pg_result* PQdescribePrepared(pg_conn* conn, const char* stmt) {
  if (!ExecStart(conn)) return nullptr;
  if (!SendDescribe(conn, 'S', stmt)) return nullptr;
  return ExecFinish(conn);
}

pg_result* PQdescribePortal(pg_conn* conn, const char* portal) {
  if (!ExecStart(conn)) return nullptr;
  if (!SendDescribe(conn, 'P', portal)) return nullptr;
  return ExecFinish(conn);
}

int PQclosePrepared(pg_conn* conn, const char* stmt) {
  if (!ExecStart(conn)) return 0;
  if (!PQsendClose(conn, 'S', stmt)) return 0;
  // Whatever the server answers: a refused close (a name it does not know)
  // reaches only the connection's error message.
  PQclear(ExecFinish(conn));
  // Says that the request was sent, not that the statement existed; the result cleared above may
  // have been an error.
  return 1;
}

pg_notify* PQnotifies(pg_conn* conn) {
  if (!conn) return nullptr;
  ParseInput(conn);
  pg_notify* event = conn->notifyHead;
  if (event) {
    conn->notifyHead = event->next;
    // An emptied list must clear its tail too, or the next notification would be linked to one
    // that the caller now holds and may have freed.
    if (!conn->notifyHead) conn->notifyTail = nullptr;
    event->next = nullptr;
  }
  return event;
}

int PQsetnonblocking(pg_conn* conn, int arg) {
  if (!conn || conn->status == CONN_BAD) return -1;
  bool barg = arg ? true : false;
  if (barg == conn->nonblocking) return 0;
  // Pending output goes out before the mode changes. Both a failure and output that could not be
  // sent yet give -1 and leave the mode as it was.
  if (pqFlush(conn)) return -1;
  conn->nonblocking = barg;
  return 0;
}

int PQisnonblocking(const pg_conn* conn) { return conn ? conn->nonblocking : 0; }

int PQisthreadsafe() { return 1; }

int PQflush(pg_conn* conn) { return conn ? pqFlush(conn) : -1; }

// Frees memory that this library allocated with malloc, such as the results of PQescapeLiteral and
// PQunescapeBytea, with the library's own free.
void PQfreemem(void* ptr) { free(ptr); }

int PQlibVersion() { return 110005; }

// ---------------------------------------------------------------- accessors

const char* PQresStatus(ExecStatusType status) {
  // The cast turns a negative status into a large number, so one comparison covers both ends of
  // the table.
  if (static_cast<unsigned>(status) >= sizeof(kStatusNames) / sizeof(kStatusNames[0]))
    return "invalid ExecStatusType code";
  return kStatusNames[status];
}

ExecStatusType PQresultStatus(const pg_result* res) { return res ? res->status : PGRES_FATAL_ERROR; }

const char* PQresultErrorMessage(const pg_result* res) {
  if (!res || !res->errorMessage) return "";
  return res->errorMessage;
}

// Every path returns memory of its own, even for the fixed messages, so the caller can free the
// result without knowing which one it got.
char* PQresultVerboseErrorMessage(const pg_result* res, PGVerbosity verbosity, PGContextVisibility show_context) {
  if (!res || (res->status != PGRES_FATAL_ERROR && res->status != PGRES_NONFATAL_ERROR))
    return strdup("PGresult is not an error result\n");
  PQExpBufferData workBuf;
  initPQExpBuffer(&workBuf);
  pqBuildErrorMessage3(&workBuf, res, verbosity, show_context);
  if (PQExpBufferDataBroken(workBuf)) {
    termPQExpBuffer(&workBuf);
    return strdup("out of memory\n");
  }
  // The buffer is not terminated here because its text is the return value and passes to the
  // caller.
  return workBuf.chars;
}

char* PQresultErrorField(const pg_result* res, int fieldcode) {
  if (!res) return nullptr;
  for (pg_message_field* pfield = res->errorFields; pfield; pfield = pfield->next)
    if (pfield->code == fieldcode) return pfield->text;
  return nullptr;
}

int PQntuples(const pg_result* res) { return res->rowCount; }

int PQnfields(const pg_result* res) { return res->columnCount; }

int PQbinaryTuples(const pg_result* res) { return res ? res->binary : 0; }

// Names point into the result and end with PQclear. Null means a bad index or a result without
// descriptions; a column without a name gives an empty string.
char* PQfname(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num)) return nullptr;
  return res->columns ? res->columns[field_num].name : nullptr;
}
char* PQfschemaname(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num)) return nullptr;
  return res->columns ? res->columns[field_num].schemaName : nullptr;
}
char* PQftablename(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num)) return nullptr;
  return res->columns ? res->columns[field_num].tableName : nullptr;
}
char* PQfcolumnname(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num)) return nullptr;
  return res->columns ? res->columns[field_num].columnName : nullptr;
}
char* PQfcatalogname(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num)) return nullptr;
  return res->columns ? res->columns[field_num].catalogName : nullptr;
}

// Looks a name up the way SQL reads an identifier: letters outside double quotes are folded to
// lower case, quoted parts are taken as written. The first match wins when several columns share a
// name.
int PQfnumber(const pg_result* res, const char* field_name) {
  if (!res || !field_name || field_name[0] == '\0' || !res->columns) return -1;
  bool all_lower = true;
  for (const char* iptr = field_name; *iptr; iptr++) {
    unsigned char c = static_cast<unsigned char>(*iptr);
    if (c == '"' || c != pg_tolower(c)) {
      all_lower = false;
      break;
    }
  }
  // A name without capitals or quotes would come out of the folding unchanged, so it is compared
  // directly first and a match needs no copy.
  if (all_lower)
    for (int i = 0; i < res->columnCount; i++)
      if (strcmp(field_name, res->columns[i].name) == 0) return i;

  char* field_case = strdup(field_name);
  if (!field_case) return -1;
  bool in_quotes = false;
  // The result is written over the copy being read. That works because each step writes at most as
  // many characters as it reads, so optr never passes iptr.
  char* optr = field_case;
  for (const char* iptr = field_case; *iptr; iptr++) {
    char c = *iptr;
    if (in_quotes) {
      if (c == '"') {
        // Two quotes inside a quoted part stand for one. "My""Col" becomes My"Col with its
        // capitals kept, while MyCol without quotes becomes mycol.
        if (iptr[1] == '"') {
          *optr++ = '"';
          iptr++;
        } else {
          in_quotes = false;
        }
      } else {
        *optr++ = c;
      }
    } else if (c == '"') {
      in_quotes = true;
    } else {
      *optr++ = static_cast<char>(pg_tolower(static_cast<unsigned char>(c)));
    }
  }
  *optr = '\0';
  for (int i = 0; i < res->columnCount; i++) {
    if (strcmp(field_case, res->columns[i].name) == 0) {
      free(field_case);
      return i;
    }
  }
  free(field_case);
  return -1;
}

Oid PQftable(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num)) return InvalidOid;
  return res->columns ? res->columns[field_num].tableOid : InvalidOid;
}
int PQftablecol(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num)) return 0;
  return res->columns ? res->columns[field_num].tableColumn : 0;
}
int PQfformat(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num)) return 0;
  return res->columns ? res->columns[field_num].format : 0;
}
Oid PQftype(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num)) return InvalidOid;
  return res->columns ? res->columns[field_num].typeOid : InvalidOid;
}
int PQfsize(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num)) return 0;
  return res->columns ? res->columns[field_num].typeSize : 0;
}
int PQfmod(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num)) return 0;
  return res->columns ? res->columns[field_num].typeModifier : 0;
}
int PQfnullable(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num) || !res->columns) return 0;
  // The stored flag says not null, so it is turned round: 1 means the column may hold nulls. A bad
  // index or missing descriptions also give 0, which therefore doesn't prove the opposite.
  return res->columns[field_num].notNull == 0 ? 1 : 0;
}
int PQfincrementable(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num) || !res->columns) return 0;
  return res->columns[field_num].autoIncrement ? 1 : 0;
}
int PQfreadonly(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num) || !res->columns) return 0;
  return res->columns[field_num].readOnly ? 1 : 0;
}
int PQfsearchable(const pg_result* res, int field_num) {
  if (!CheckField(res, field_num) || !res->columns) return 0;
  return res->columns[field_num].searchable ? 1 : 0;
}

char* PQcmdStatus(pg_result* res) { return res ? res->commandStatus : nullptr; }

char* PQoidStatus(const pg_result* res) {
  // One buffer per thread, so threads don't overwrite each other, but the next call on the same
  // thread replaces the text.
  static thread_local char buf[24];
  buf[0] = '\0';
  if (!res || strncmp(res->commandStatus, "INSERT ", 7) != 0) return buf;
  size_t len = strspn(res->commandStatus + 7, "0123456789");
  // For the tag INSERT 16385 1 the digits 16385 are copied. A longer run is cut to 23 characters
  // so that the NUL still fits.
  if (len > sizeof(buf) - 1) len = sizeof(buf) - 1;
  memcpy(buf, res->commandStatus + 7, len);
  buf[len] = '\0';
  return buf;
}

Oid PQoidValue(const pg_result* res) {
  if (!res || strncmp(res->commandStatus, "INSERT ", 7) != 0 || res->commandStatus[7] < '0' ||
      res->commandStatus[7] > '9')
    return InvalidOid;
  const char* p = res->commandStatus + 7;
  unsigned long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<unsigned>(*p - '0');
    // Digits beyond an OID's 32 bits name no OID: 0, as for a tag without one,
    // never the number cut to its low bits.
    if (v > 0xffffffffull) return InvalidOid;
    p++;
  }
  // The number must end at a blank or at the end of the tag; with INSERT 12x 1 no part of 12x is
  // taken as an OID.
  if (*p != ' ' && *p != '\0') return InvalidOid;
  return static_cast<Oid>(v);
}

// Returns a pointer into the command tag itself, so it lives as long as the result. Tags of
// commands without a row count give an empty string with no notice; a known command whose count
// can't be read gives the same with a notice.
char* PQcmdTuples(pg_result* res) {
  static char empty[1] = "";
  if (!res) return empty;
  char* p;
  if (strncmp(res->commandStatus, "INSERT ", 7) == 0) {
    // An INSERT tag has an OID before the count: for INSERT 0 5 the 0 and the blank are skipped
    // and 5 is returned. INSERT 0 alone has no count and is reported.
    p = res->commandStatus + 7;
    while (*p && *p != ' ') p++;
    if (*p == 0) goto interpret_error;
    p++;
  } else if (strncmp(res->commandStatus, "SELECT ", 7) == 0 || strncmp(res->commandStatus, "DELETE ", 7) == 0 ||
             strncmp(res->commandStatus, "UPDATE ", 7) == 0) {
    p = res->commandStatus + 7;
  } else if (strncmp(res->commandStatus, "FETCH ", 6) == 0) {
    p = res->commandStatus + 6;
  } else if (strncmp(res->commandStatus, "MOVE ", 5) == 0 || strncmp(res->commandStatus, "COPY ", 5) == 0) {
    p = res->commandStatus + 5;
  } else {
    return empty;
  }
  {
    char* c = p;
    for (; *c; c++)
      if (!isdigit(static_cast<unsigned char>(*c))) break;
    // The count has to be at least one digit and run to the end of the tag, since the pointer is
    // returned without cutting off what follows.
    if (c == p || *c != '\0') goto interpret_error;
  }
  return p;
interpret_error:
  pqInternalNotice(&res->noticeHooks, "could not interpret result from server: %s", res->commandStatus);
  return empty;
}

// The caller must pass a result and indexes below its row and column counts, as for the other cell
// accessors here. A null value reads as an empty string, so use PQgetisnull to tell the two apart.
char* PQgetvalue(const pg_result* res, int tup_num, int field_num) { return res->rows[tup_num][field_num].value; }

int PQgetlength(const pg_result* res, int tup_num, int field_num) { return res->rows[tup_num][field_num].length; }

int PQgetisnull(const pg_result* res, int tup_num, int field_num) {
  return res->rows[tup_num][field_num].length == NULL_LEN ? 1 : 0;
}

// Copies the cell's length and pointer only; the text stays in the result and must not be used
// after PQclear.
pg_cell PQgetCell(const pg_result* res, int tup_num, int field_num) { return res->rows[tup_num][field_num]; }

// The array belongs to the result and may move when PQsetvalue appends a row, so fetch it again
// after adding rows.
pg_cell** PQgetRowIter(const pg_result* res) { return res->rows; }

int PQnparams(const pg_result* res) { return res ? res->paramCount : 0; }

Oid PQparamtype(const pg_result* res, int param_num) {
  if (!CheckParam(res, param_num)) return InvalidOid;
  return res->params ? res->params[param_num] : InvalidOid;
}
