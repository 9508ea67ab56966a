// The COPY sub-protocol: sending and receiving COPY data, the line-oriented forms and
// the end of a COPY. Protocol 2.0 connections take the raw-line forms of WireProtocol2.
#include <cstdlib>
#include <cstring>

#include "WireInternal.h"

namespace {

inline bool IsV3(const pg_conn* conn) { return PG_PROTOCOL_MAJOR(conn->protocolVersion) >= 3; }

inline bool CopyInState(const pg_conn* conn) {
  return conn->asyncStatus == PGASYNC_COPY_IN || conn->asyncStatus == PGASYNC_COPY_BOTH;
}

inline bool CopyOutState(const pg_conn* conn) {
  return conn->asyncStatus == PGASYNC_COPY_OUT || conn->asyncStatus == PGASYNC_COPY_BOTH;
}

// Looks at the next buffered message, handling notices, notifications and parameter
// reports on the way. Returns the length word of a CopyData message (cursor at its
// data), 0 when the next message is not complete yet, -1 at the end of the copy (the
// message stays for the main parser), -2 when the connection lost synchronization.
int GetCopyDataMessage(pg_conn* conn) {
  for (;;) {
    conn->inCursor = conn->inStart;
    char id;
    int msgLength;
    if (pqGetc(&id, conn)) return 0;
    if (pqGetInt(&msgLength, 4, conn)) return 0;
    if (msgLength < 4) {
      pqHandleSyncLoss(conn, id, msgLength);
      return -2;
    }
    int avail = conn->inEnd - conn->inCursor;
    if (avail < msgLength - 4) {
      if (pqCheckInBufferSpace(static_cast<size_t>(conn->inCursor) + static_cast<size_t>(msgLength - 4), conn)) {
        pqHandleSyncLoss(conn, id, msgLength);
        return -2;
      }
      return 0;
    }
    int rc;
    switch (id) {
      case 'A':
        rc = pqGetNotify3(conn);
        break;
      case 'N':
        rc = pqGetErrorNotice3(conn, false);
        break;
      case 'S':
        rc = pqGetParameterStatus3(conn);
        break;
      case 'd':
        return msgLength;
      case 'c':
        // CopyDone: left in the buffer, the main parser passes over it.
        conn->copyOutEnded = conn->asyncStatus == PGASYNC_COPY_OUT;
        conn->asyncStatus = conn->asyncStatus == PGASYNC_COPY_BOTH ? PGASYNC_COPY_IN : PGASYNC_BUSY;
        return -1;
      default:
        // CommandComplete, ErrorResponse...: PQgetResult delivers the final result.
        conn->copyOutEnded = conn->asyncStatus == PGASYNC_COPY_OUT;
        conn->asyncStatus = PGASYNC_BUSY;
        return -1;
    }
    // The whole message is buffered: a reader that runs short met a malformed message,
    // and waiting for more input would wait forever.
    if (rc != 0) {
      pqHandleSyncLoss(conn, id, msgLength);
      return -2;
    }
    conn->inStart += 1 + msgLength;
  }
}

int GetCopyData3(pg_conn* conn, char** buffer, int async) {
  for (;;) {
    int msgLength = GetCopyDataMessage(conn);
    if (msgLength < 0) return msgLength;
    if (msgLength == 0) {
      if (async) return 0;
      if (!pqWaitAndRead(conn)) return -2;
      continue;
    }
    msgLength -= 4;
    if (msgLength > 0) {
      char* out = static_cast<char*>(malloc(static_cast<size_t>(msgLength) + 1));
      if (!out) {
        printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
        return -2;
      }
      memcpy(out, conn->inBuffer + conn->inCursor, static_cast<size_t>(msgLength));
      out[msgLength] = '\0';
      *buffer = out;
      conn->inStart = conn->inCursor + msgLength;
      return msgLength;
    }
    // An empty CopyData carries nothing: skip it.
    conn->inStart = conn->inCursor;
  }
}

int GetlineAsync3(pg_conn* conn, char* buffer, int bufsize) {
  if (!CopyOutState(conn)) return -1;
  int msgLength = GetCopyDataMessage(conn);
  if (msgLength < 0) return -1;
  if (msgLength == 0) return 0;
  conn->inCursor += conn->copyAlreadyDone;
  int avail = msgLength - 4 - conn->copyAlreadyDone;
  if (avail <= bufsize) {
    memcpy(buffer, conn->inBuffer + conn->inCursor, static_cast<size_t>(avail));
    conn->inStart = conn->inCursor + avail;
    conn->copyAlreadyDone = 0;
    return avail;
  }
  memcpy(buffer, conn->inBuffer + conn->inCursor, static_cast<size_t>(bufsize));
  conn->copyAlreadyDone += bufsize;
  return bufsize;
}

int Getline3(pg_conn* conn, char* s, int maxlen) {
  if (conn->sock < 0 || !CopyOutState(conn) || conn->copyIsBinary) {
    printfPQExpBuffer(&conn->errorMessage, "PQgetline: not doing text COPY OUT\n");
    *s = '\0';
    return -1;
  }
  int status;
  while ((status = GetlineAsync3(conn, s, maxlen - 1)) == 0) {
    if (!pqWaitAndRead(conn)) {
      *s = '\0';
      return -1;
    }
  }
  if (status < 0) {
    strcpy(s, "\\.");
    return 0;
  }
  if (s[status - 1] == '\n') {
    s[status - 1] = '\0';
    return 0;
  }
  s[status] = '\0';
  return 1;
}

int PutSync(pg_conn* conn) { return pqPutMsgStart('S', false, conn) < 0 || pqPutMsgEnd(conn) < 0 ? -1 : 0; }

// CopyDone (or CopyFail with the text), then a Sync when the COPY came through the
// extended protocol, whose request is otherwise never closed.
int SendCopyEnd3(pg_conn* conn, const char* errormsg) {
  if (errormsg) {
    if (pqPutMsgStart('f', false, conn) < 0 || pqPuts(errormsg, conn) < 0 || pqPutMsgEnd(conn) < 0) return -1;
  } else if (pqPutMsgStart('c', false, conn) < 0 || pqPutMsgEnd(conn) < 0) {
    return -1;
  }
  if (conn->queryClass != PGQUERY_SIMPLE && PutSync(conn) < 0) return -1;
  return 0;
}

int Endcopy3(pg_conn* conn) {
  // After PQgetline has returned the end marker the COPY OUT is over on the wire, but
  // its final result is still to be taken here.
  bool endedOut = conn->asyncStatus == PGASYNC_BUSY && conn->copyOutEnded;
  conn->copyOutEnded = false;
  if (!CopyInState(conn) && conn->asyncStatus != PGASYNC_COPY_OUT && !endedOut) {
    printfPQExpBuffer(&conn->errorMessage, "no COPY in progress\n");
    return 1;
  }
  if (CopyInState(conn) && SendCopyEnd3(conn, nullptr) < 0) return 1;
  if (pqFlush(conn) && conn->nonblocking) return 1;
  conn->asyncStatus = PGASYNC_BUSY;
  resetPQExpBuffer(&conn->errorMessage);
  if (conn->nonblocking && PQisBusy(conn)) return 1;
  return pqEndcopyFinish(conn);
}

}  // namespace

bool pqWaitAndRead(pg_conn* conn) { return pqWait(true, false, conn) == 0 && pqReadData(conn) >= 0; }

int pqEndcopyFinish(pg_conn* conn) {
  pg_result* result = PQgetResult(conn);
  if (result && result->status == PGRES_COMMAND_OK) {
    PQclear(result);
    return 0;
  }
  // The failure is reported as a notice, without the text's final line feed.
  int len = conn->errorMessage.used;
  if (len > 0) {
    if (conn->errorMessage.chars[len - 1] == '\n') len--;
    pqInternalNotice(&conn->noticeHooks, "%.*s", len, conn->errorMessage.chars);
  }
  PQclear(result);
  return 1;
}

int PQputCopyData(pg_conn* conn, const char* buffer, int nbytes) {
  if (!conn) return -1;
  if (!CopyInState(conn)) {
    printfPQExpBuffer(&conn->errorMessage, "no COPY in progress\n");
    return -1;
  }
  // Notices and notifications that arrive during a long COPY are taken in as it goes,
  // so the input buffer does not grow without end.
  pqParseInput(conn);
  if (nbytes <= 0) return 1;
  // A count without bytes would be read through a null pointer: refused.
  if (!buffer) {
    printfPQExpBuffer(&conn->errorMessage, "no COPY data given\n");
    return -1;
  }
  if (conn->outBufSize - conn->outCount - 5 < nbytes) {
    if (pqFlush(conn) < 0) return -1;
    if (pqCheckOutBufferSpace(static_cast<size_t>(conn->outCount) + 5 + static_cast<size_t>(nbytes), conn))
      return conn->nonblocking ? 0 : -1;
  }
  // Under 2.0 the data goes out as raw bytes (no type byte, no length word).
  char type = IsV3(conn) ? 'd' : '\0';
  if (pqPutMsgStart(type, false, conn) < 0 || pqPutnchar(buffer, static_cast<size_t>(nbytes), conn) < 0 ||
      pqPutMsgEnd(conn) < 0)
    return -1;
  return 1;
}

int PQputCopyEnd(pg_conn* conn, const char* errormsg) {
  if (!conn) return -1;
  if (!CopyInState(conn)) {
    printfPQExpBuffer(&conn->errorMessage, "no COPY in progress\n");
    return -1;
  }
  if (IsV3(conn)) {
    if (SendCopyEnd3(conn, errormsg) < 0) return -1;
  } else {
    if (errormsg) {
      printfPQExpBuffer(&conn->errorMessage, "function requires at least protocol version 3.0\n");
      return -1;
    }
    if (pqPutMsgStart(0, false, conn) < 0 || pqPutnchar("\\.\n", 3, conn) < 0 || pqPutMsgEnd(conn) < 0) return -1;
  }
  conn->asyncStatus = conn->asyncStatus == PGASYNC_COPY_BOTH ? PGASYNC_COPY_OUT : PGASYNC_BUSY;
  resetPQExpBuffer(&conn->errorMessage);
  if (pqFlush(conn) < 0) return -1;
  return 1;
}

int PQgetCopyData(pg_conn* conn, char** buffer, int async) {
  if (!buffer) return -2;
  *buffer = nullptr;
  if (!conn) return -2;
  if (!CopyOutState(conn)) {
    printfPQExpBuffer(&conn->errorMessage, "no COPY in progress\n");
    return -2;
  }
  if (IsV3(conn)) return GetCopyData3(conn, buffer, async);
  return pqGetCopyData2(conn, buffer, async);
}

int PQgetline(pg_conn* conn, char* buffer, int length) {
  if (!buffer || length <= 0) return -1;
  *buffer = '\0';
  // Room for the end marker "\." and its NUL.
  if (length < 3) return -1;
  if (!conn) return -1;
  if (IsV3(conn)) return Getline3(conn, buffer, length);
  return pqGetline2(conn, buffer, length);
}

int PQgetlineAsync(pg_conn* conn, char* buffer, int bufsize) {
  if (!conn || !buffer || bufsize < 0) return -1;
  if (IsV3(conn)) return GetlineAsync3(conn, buffer, bufsize);
  return pqGetlineAsync2(conn, buffer, bufsize);
}

int PQputline(pg_conn* conn, const char* string) {
  if (!string) return -1;
  size_t len = strlen(string);
  if (len > 0x7fffffff) return -1;
  return PQputnbytes(conn, string, static_cast<int>(len));
}

int PQputnbytes(pg_conn* conn, const char* buffer, int nbytes) {
  return PQputCopyData(conn, buffer, nbytes) > 0 ? 0 : -1;
}

int PQendcopy(pg_conn* conn) {
  if (!conn) return 0;
  if (IsV3(conn)) return Endcopy3(conn);
  return pqEndcopy2(conn);
}
