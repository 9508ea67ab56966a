// Protocol 3.0 message parsing: backend messages into connection state and results,
// including the extended row description, error texts and parameter reports.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "WireInternal.h"

namespace {

// Process-wide copies of the last client_encoding and standard_conforming_strings that any
// connection reported, written by pqSaveParameterStatus. With several connections the latest
// report wins. Relaxed ordering is enough because each value stands alone and publishes no other
// data.
std::atomic<int> g_staticClientEncoding{PG_SQL_ASCII};
std::atomic<bool> g_staticStdStrings{false};

// Makes a result of that status when there is none yet.
void EnsureResult(pg_conn* conn, ExecStatusType status) {
  // A result that exists is kept, so the 'C' after a row set puts its command tag on those rows
  // instead of replacing them.
  if (conn->result != nullptr) return;
  conn->result = PQmakeEmptyPGresult(conn, status);
  if (!conn->result) {
    printfPQExpBuffer(&conn->errorMessage, "out of memory");
    pqSaveErrorResult(conn);
  }
}

// Two-byte wire values that may be negative need this: a field read as 65535 (0xFFFF) comes back
// as -1, while 25 stays 25.
inline int SignExtend16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Returns 0 when consumed, EOF when the message was short.
int GetParameterStatus(pg_conn* conn) {
  if (pqGets(&conn->workBuffer, conn)) return EOF;
  // The value needs its own buffer because workBuffer still holds the name when both are handed to
  // pqSaveParameterStatus.
  PQExpBufferData valueBuf;
  initPQExpBuffer(&valueBuf);
  if (pqGets(&valueBuf, conn)) {
    termPQExpBuffer(&valueBuf);
    return EOF;
  }
  pqSaveParameterStatus(conn, conn->workBuffer.chars, valueBuf.chars);
  termPQExpBuffer(&valueBuf);
  return 0;
}

int GetNotify(pg_conn* conn) {
  int be_pid;
  if (pqGetInt(&be_pid, 4, conn)) return EOF;
  if (pqGets(&conn->workBuffer, conn)) return EOF;
  // The channel name is copied out because the payload is read into the same workBuffer next.
  char* svname = strdup(conn->workBuffer.chars);
  if (!svname) return EOF;
  if (pqGets(&conn->workBuffer, conn)) {
    free(svname);
    return EOF;
  }
  size_t nmlen = strlen(svname);
  size_t extralen = strlen(conn->workBuffer.chars);
  // One block holds the struct and both strings, so a single free releases everything. The 2 pays
  // for the two terminators: channel "jobs" with payload "42" needs 4 + 2 + 2 = 8 bytes behind the
  // struct, and the payload starts 5 bytes after the channel. If the allocation fails, the
  // notification is dropped but the message still counts as consumed.
  pg_notify* newNotify = static_cast<pg_notify*>(malloc(sizeof(pg_notify) + nmlen + extralen + 2));
  if (newNotify) {
    newNotify->channel = reinterpret_cast<char*>(newNotify) + sizeof(pg_notify);
    strcpy(newNotify->channel, svname);
    newNotify->payload = newNotify->channel + nmlen + 1;
    strcpy(newNotify->payload, conn->workBuffer.chars);
    newNotify->backendPid = be_pid;
    newNotify->next = nullptr;
    // Appending at the tail keeps arrival order. A null tail means the list is empty, so head and
    // tail must be reset together by whoever takes the last entry.
    if (conn->notifyTail)
      conn->notifyTail->next = newNotify;
    else
      conn->notifyHead = newNotify;
    conn->notifyTail = newNotify;
  }
  free(svname);
  return 0;
}

int GetReadyForQuery(pg_conn* conn) {
  char xact_status;
  if (pqGetc(&xact_status, conn)) return EOF;
  switch (xact_status) {
    case 'I':
      conn->xactStatus = PQTRANS_IDLE;
      break;
    case 'T':
      conn->xactStatus = PQTRANS_INTRANS;
      break;
    case 'E':
      conn->xactStatus = PQTRANS_INERROR;
      break;
    // An unfamiliar status byte is still consumed and reported as unknown; only a missing byte
    // gives EOF.
    default:
      conn->xactStatus = PQTRANS_UNKNOWN;
      break;
  }
  return 0;
}

// Protocol error: the message is malformed. Records the error and advances past it.
void AdvanceWithError(pg_conn* conn, int msgLength, const char* errmsg) {
  // inStart must still point at the type byte here. The 5 covers that byte and the four length
  // bytes, and msgLength counts the body alone: with inStart 100 and a body of 20 the next message
  // starts at 125, wherever inCursor stopped. A null errmsg stands for a failed allocation.
  conn->inStart += 5 + msgLength;
  pqClearAsyncResult(conn);
  printfPQExpBuffer(&conn->errorMessage, "%s\n", errmsg ? errmsg : "out of memory for query result");
  pqSaveErrorResult(conn);
}

// Returns 0 on every path and moves inStart itself, on success as well as on error, so the caller
// must not run its own length check afterwards. The new result reaches conn->result only after the
// whole message has parsed.
int GetRowDescriptions(pg_conn* conn, int msgLength) {
  pg_result* result;
  const char* errmsg = nullptr;
  PQExpBufferData ext[4];
  int nfields;
  // The ext buffers are initialised only at a positive extension level, so both exits have to
  // release them under this same flag.
  bool extended = pqExtensionLevel(conn) > 0;
  if (extended)
    for (auto& b : ext) initPQExpBuffer(&b);

  // A describe reuses the result that GetParamDescriptions may have stored just before, so
  // parameter types and columns end up in one result.
  if (conn->queryClass == PGQUERY_DESCRIBE) {
    result = conn->result ? conn->result : PQmakeEmptyPGresult(conn, PGRES_COMMAND_OK);
  } else {
    result = PQmakeEmptyPGresult(conn, PGRES_TUPLES_OK);
  }
  if (!result) goto advance_and_error;

  if (pqGetInt(&nfields, 2, conn)) {
    errmsg = "insufficient data in \"T\" message";
    goto advance_and_error;
  }
  result->columnCount = nfields;
  if (nfields > 0) {
    result->columns =
        static_cast<pg_column_desc*>(pqResultAlloc(result, static_cast<size_t>(nfields) * sizeof(pg_column_desc), true));
    if (!result->columns) goto advance_and_error;
    // Zeroing gives the extended names and flags a defined null or 0 when the server does not send
    // them, and keeps a half-filled array well defined if a later column fails.
    memset(result->columns, 0, static_cast<size_t>(nfields) * sizeof(pg_column_desc));
  }
  // Starts at 1 and is cleared by the first column whose format is not 1, so formats 1, 1, 0 give
  // 0 and 1, 1 give 1. A result without columns counts as text.
  result->binary = nfields > 0 ? 1 : 0;

  for (int i = 0; i < nfields; i++) {
    int tableid, columnid, typid, typlen, atttypmod, format;
    if (pqGets(&conn->workBuffer, conn) || pqGetInt(&tableid, 4, conn) || pqGetInt(&columnid, 2, conn) ||
        pqGetInt(&typid, 4, conn) || pqGetInt(&typlen, 2, conn) || pqGetInt(&atttypmod, 4, conn) ||
        pqGetInt(&format, 2, conn)) {
      errmsg = "insufficient data in \"T\" message";
      goto advance_and_error;
    }
    pg_column_desc* d = &result->columns[i];
    // Names are copied into the result's own storage, since workBuffer is overwritten by the next
    // column.
    d->name = pqResultStrdup(result, conn->workBuffer.chars);
    if (!d->name) goto advance_and_error;
    d->tableOid = static_cast<Oid>(tableid);
    d->tableColumn = SignExtend16(columnid);
    d->format = SignExtend16(format);
    d->typeOid = static_cast<Oid>(typid);
    d->typeSize = SignExtend16(typlen);
    d->typeModifier = atttypmod;
    if (d->format != 1) result->binary = 0;

    if (extended) {
      int flags;
      if (pqGets(&ext[0], conn) || pqGets(&ext[1], conn) || pqGets(&ext[2], conn) || pqGets(&ext[3], conn) ||
          pqGetInt(&flags, 2, conn)) {
        errmsg = "insufficient data in extended \"T\" message";
        goto advance_and_error;
      }
      d->schemaName = pqResultStrdup(result, ext[0].chars);
      d->tableName = pqResultStrdup(result, ext[1].chars);
      d->columnName = pqResultStrdup(result, ext[2].chars);
      d->catalogName = pqResultStrdup(result, ext[3].chars);
      if (!d->schemaName || !d->tableName || !d->columnName || !d->catalogName) goto advance_and_error;
      // One flag sits in each hex digit of the low 16 bits. For example 0x1010 sets autoIncrement
      // and searchable and leaves notNull and readOnly at 0.
      unsigned f = static_cast<unsigned>(flags) & 0xffffu;
      d->notNull = (f & 0x0001) ? 1 : 0;
      d->autoIncrement = (f & 0x0010) ? 1 : 0;
      d->readOnly = (f & 0x0100) ? 1 : 0;
      d->searchable = (f & 0x1000) ? 1 : 0;
    }
  }

  // The cursor has to land exactly on the end of the body; any other place means the fields and
  // the declared length disagree.
  if (conn->inCursor != conn->inStart + 5 + msgLength) {
    errmsg = "extraneous data in \"T\" message";
    goto advance_and_error;
  }
  if (extended)
    for (auto& b : ext) termPQExpBuffer(&b);
  conn->result = result;
  conn->inStart = conn->inCursor;
  // A describe is complete with this message. Any other request stays busy, because rows and the
  // closing 'C' are still to come.
  if (conn->queryClass == PGQUERY_DESCRIBE) conn->asyncStatus = PGASYNC_READY;
  return 0;

advance_and_error:
  if (extended)
    for (auto& b : ext) termPQExpBuffer(&b);
  // In a describe, result can be conn->result itself. AdvanceWithError disposes of that one
  // through pqClearAsyncResult, so clearing it here too would free it twice.
  if (result && result != conn->result) PQclear(result);
  AdvanceWithError(conn, msgLength, errmsg);
  return 0;
}

// Returns 0 when handled (also on errors recorded as results), EOF when short.
int GetParamDescriptions(pg_conn* conn, int msgLength) {
  const char* errmsg = nullptr;
  int nparams;
  pg_result* result = PQmakeEmptyPGresult(conn, PGRES_COMMAND_OK);
  if (!result) goto advance_and_error;
  if (pqGetInt(&nparams, 2, conn)) goto not_enough_data;
  result->paramCount = nparams;
  if (nparams > 0) {
    result->params = static_cast<Oid*>(pqResultAlloc(result, static_cast<size_t>(nparams) * sizeof(Oid), true));
    if (!result->params) goto advance_and_error;
    memset(result->params, 0, static_cast<size_t>(nparams) * sizeof(Oid));
  }
  for (int i = 0; i < nparams; i++) {
    int typid;
    if (pqGetInt(&typid, 4, conn)) goto not_enough_data;
    result->params[i] = static_cast<Oid>(typid);
  }
  if (conn->inCursor != conn->inStart + 5 + msgLength) {
    errmsg = "extraneous data in \"t\" message";
    goto advance_and_error;
  }
  // An earlier result is released only once its replacement is complete.
  if (conn->result && conn->result != result) PQclear(conn->result);
  conn->result = result;
  // asyncStatus stays as it is: the describe ends with the 'T' or 'n' that follows, and a 'T' adds
  // its columns to this result.
  conn->inStart = conn->inCursor;
  return 0;

// Nothing has been attached to the connection at this point and inStart has not moved, so the
// result is released here and the caller decides what the EOF means.
not_enough_data:
  PQclear(result);
  return EOF;

advance_and_error:
  if (result && result != conn->result) PQclear(result);
  AdvanceWithError(conn, msgLength, errmsg ? errmsg : "out of memory");
  return 0;
}

// Needs conn->result to be a row result, which pqParseInput3 checks before calling. Cell values
// are not copied here: rowBuf points straight into inBuffer, so it is valid only until that buffer
// is moved or refilled, and pqRowProcessor has to run before then. Like GetRowDescriptions, this
// moves inStart itself.
int GetAnotherTuple(pg_conn* conn, int msgLength) {
  pg_result* result = conn->result;
  int nfields = result->columnCount;
  const char* errmsg = nullptr;
  int tupnfields;

  if (pqGetInt(&tupnfields, 2, conn)) {
    errmsg = "insufficient data in \"D\" message";
    goto advance_and_error;
  }
  // Both the cells and the column descriptions are indexed up to nfields, so a row with another
  // count cannot be stored.
  if (tupnfields != nfields) {
    errmsg = "unexpected field count in \"D\" message";
    goto advance_and_error;
  }
  // The cell array is kept between rows and only grows here. The realloc result goes through a
  // local, so on failure conn->rowBuf still owns the old block.
  if (nfields > conn->rowBufLen) {
    pg_cell* rowbuf = static_cast<pg_cell*>(realloc(conn->rowBuf, nfields * sizeof(pg_cell)));
    if (!rowbuf) goto advance_and_error;
    conn->rowBuf = rowbuf;
    conn->rowBufLen = nfields;
  }
  if (conn->traceFile) {
    for (int i = 0; i < nfields; i++) {
      int vlen;
      if (pqGetInt(&vlen, 4, conn)) {
        errmsg = "insufficient data in \"D\" message";
        goto advance_and_error;
      }
      // A negative length marks a NULL and is followed by no bytes; 0 is an empty value. Neither
      // moves the cursor, so value then points at the next field and must not be read without
      // looking at length.
      conn->rowBuf[i].length = vlen;
      conn->rowBuf[i].value = conn->inBuffer + conn->inCursor;
      if (vlen > 0 && pqSkipnchar(static_cast<size_t>(vlen), conn)) {
        errmsg = "insufficient data in \"D\" message";
        goto advance_and_error;
      }
    }
  } else {
    // The same walk without a call per field (nothing to trace).
    const char* buffer = conn->inBuffer;
    // This bound is the end of the buffered data, not of this message. A cell that runs on into
    // the next message passes the checks in the loop and is caught by the length comparison after
    // it.
    const int end = conn->inEnd;
    int cursor = conn->inCursor;
    for (int i = 0; i < nfields; i++) {
      if (end - cursor < 4) {
        errmsg = "insufficient data in \"D\" message";
        goto advance_and_error;
      }
      const int vlen = static_cast<int>(pqReadBE32(buffer + cursor));
      cursor += 4;
      conn->rowBuf[i].length = vlen;
      conn->rowBuf[i].value = conn->inBuffer + cursor;
      if (vlen > 0) {
        // Compared by subtraction because cursor + vlen could overflow: a length of 2147483647
        // with 10 bytes left is simply greater than 10.
        if (vlen > end - cursor) {
          errmsg = "insufficient data in \"D\" message";
          goto advance_and_error;
        }
        cursor += vlen;
      }
    }
    // The local cursor must be written back for the length comparison. The error exits can leave
    // inCursor stale because AdvanceWithError counts from inStart.
    conn->inCursor = cursor;
  }
  if (conn->inCursor != conn->inStart + 5 + msgLength) {
    errmsg = "extraneous data in \"D\" message";
    goto advance_and_error;
  }
  // The message is consumed before the row is processed. The failure path below therefore records
  // the error without AdvanceWithError, which would add the length a second time and skip the next
  // message.
  conn->inStart = conn->inCursor;
  if (pqRowProcessor(conn, &errmsg)) return 0;
  pqClearAsyncResult(conn);
  printfPQExpBuffer(&conn->errorMessage, "%s\n", errmsg ? errmsg : "out of memory for query result");
  pqSaveErrorResult(conn);
  return 0;

advance_and_error:
  AdvanceWithError(conn, msgLength, errmsg);
  return 0;
}

// Reads the overall format byte, the column count and one format code per column. It leaves
// inStart and asyncStatus to pqParseInput3, and every failure, a failed allocation included, comes
// back as EOF.
int GetCopyStart(pg_conn* conn, ExecStatusType copytype) {
  int nfields;
  int format;
  pg_result* result = PQmakeEmptyPGresult(conn, copytype);
  if (!result) goto failure;
  if (pqGetc(&conn->copyIsBinary, conn)) goto failure;
  result->binary = conn->copyIsBinary;
  if (pqGetInt(&nfields, 2, conn)) goto failure;
  result->columnCount = nfields;
  if (nfields > 0) {
    result->columns =
        static_cast<pg_column_desc*>(pqResultAlloc(result, static_cast<size_t>(nfields) * sizeof(pg_column_desc), true));
    if (!result->columns) goto failure;
    memset(result->columns, 0, static_cast<size_t>(nfields) * sizeof(pg_column_desc));
  }
  for (int i = 0; i < nfields; i++) {
    if (pqGetInt(&format, 2, conn)) goto failure;
    result->columns[i].format = format;
  }
  // The previous result survives until the whole message has been read.
  pqClearAsyncResult(conn);
  conn->result = result;
  return 0;
failure:
  // PQclear accepts null, which is what arrives here when the result could not be made.
  PQclear(result);
  return EOF;
}

// The cursor display under the statement text.
void ReportErrorPosition(PQExpBuffer msg, const char* query, int loc, int encoding) {
  const int kDisplaySize = 60;
  const int kMinRightCut = 10;
  // The server counts characters from 1, the arrays below from 0. A position of 0 or less prints
  // nothing.
  loc--;
  if (loc < 0) return;
  // Works on a copy because tabs are overwritten and the shown line is cut off with a terminator.
  std::vector<char> wquery(query, query + strlen(query) + 1);
  size_t slen = wquery.size();
  // Both arrays are indexed by character: qidx gives its byte offset, scridx its display column.
  // There are never more characters than bytes, and the terminator counted in slen leaves room for
  // the closing entry at cno.
  std::vector<int> qidx(slen), scridx(slen);
  bool mb_encoding = pg_encoding_max_length(encoding) != 1;
  int qoffset = 0, scroffset = 0, loc_line = 1, ibeg = 0, iend = -1, cno;
  for (cno = 0; wquery[qoffset] != '\0'; cno++) {
    char ch = wquery[qoffset];
    qidx[cno] = qoffset;
    scridx[cno] = scroffset;
    if (ch == '\t') {
      // A tab becomes one blank so that it takes exactly one column and the caret below stays
      // aligned.
      wquery[qoffset] = ' ';
    } else if (ch == '\r' || ch == '\n') {
      if (cno < loc) {
        // A "\r\n" pair counts as one line break: the '\n' is not counted when the character
        // before it is '\r'. For "a\r\nb" with loc 3, loc_line becomes 2 and ibeg 3.
        if (ch == '\r' || cno == 0 || wquery[qidx[cno - 1]] != '\r') loc_line++;
        ibeg = cno + 1;
      } else {
        // The first line break at or after the error position ends the line to show.
        iend = cno;
        break;
      }
    }
    if (mb_encoding) {
      const char* p = &wquery[qoffset];
      int l = pg_encoding_mblen(encoding, p);
      // strnlen stops at the terminator, so a lead byte that claims 3 bytes with only 2 left
      // advances by 2 and the loop still meets the zero.
      int avail = static_cast<int>(strnlen(p, l > 0 ? l : 1));
      int w = 1;
      if (l > 1 && avail < l) {
        l = avail;  // a character cut off by the end of the text counts as one byte
      } else {
        w = pg_encoding_dsplen(encoding, p);
        if (w <= 0) w = 1;
      }
      // Guarantees progress even if the encoding reports a length below 1.
      if (l < 1) l = 1;
      scroffset += w;
      qoffset += l;
    } else {
      scroffset++;
      qoffset++;
    }
  }
  qidx[cno] = qoffset;
  scridx[cno] = scroffset;
  if (iend < 0) iend = cno;
  // A position past the end shows nothing. One equal to cno is allowed and puts the caret just
  // behind the last character.
  if (loc > cno) return;

  bool beg_trunc = false, end_trunc = false;
  // Lines wider than 60 columns are cut around the error, aiming to keep 10 columns to its right.
  // On a 200-column line an error at column 30 keeps the start and cuts the end at 60. At column
  // 100 the end is cut to 110 and then the start to 50. At column 195 the end stays and the start
  // moves to 140.
  if (scridx[iend] - scridx[ibeg] > kDisplaySize) {
    if (scridx[ibeg] + kDisplaySize >= scridx[loc] + kMinRightCut) {
      while (scridx[iend] - scridx[ibeg] > kDisplaySize) iend--;
      end_trunc = true;
    } else {
      while (scridx[loc] + kMinRightCut < scridx[iend]) {
        iend--;
        end_trunc = true;
      }
      while (scridx[iend] - scridx[ibeg] > kDisplaySize) {
        ibeg++;
        beg_trunc = true;
      }
    }
  }
  wquery[qidx[iend]] = '\0';
  int i = msg->used;
  appendPQExpBuffer(msg, "LINE %d: ", loc_line);
  if (beg_trunc) appendPQExpBufferStr(msg, "...");
  // The prefix is plain ASCII: one column per byte.
  scroffset = msg->used - i;
  appendPQExpBufferStr(msg, &wquery[qidx[ibeg]]);
  if (end_trunc) appendPQExpBufferStr(msg, "...");
  appendPQExpBufferChar(msg, '\n');
  // Adds the distance from the first shown character to the error. With the window 50 to 110 and
  // the error at 100, the caret follows 11 + 50 = 61 blanks.
  scroffset += scridx[loc] - scridx[ibeg];
  for (int k = 0; k < scroffset; k++) appendPQExpBufferChar(msg, ' ');
  appendPQExpBufferChar(msg, '^');
  appendPQExpBufferChar(msg, '\n');
}

// A statement position from the server: decimal, clamped; 0 when it is no number.
int ParsePosition(const char* value) {
  int64_t v = 0;  // ten digits do not fit a 32-bit long
  const char* p = value;
  while (*p >= '0' && *p <= '9') {
    // v is below 1000000000 before each step, so it peaks at 9999999999 and cannot overflow 64
    // bits. Further digits are read but not added.
    if (v < 1000000000) v = v * 10 + (*p - '0');
    p++;
  }
  return v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

// Turns the dotted version into one comparable number. "9.6.24" gives 90624 and "9.6" gives 90600,
// while from 10 on the second part is the minor number, so "16.3" gives 160003. Text after the
// digits ends the scan, so "17devel" gives 170000; a value without a leading digit gives 0.
int ParseServerVersion(const char* value) {
  int parts[3] = {0, 0, 0};
  int cnt = 0;
  const char* p = value;
  while (cnt < 3) {
    if (*p < '0' || *p > '9') break;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
      // Keeps each part at or below 999999999, which fits a 32-bit long. The sums are then formed
      // in long long and clamped at the end.
      if (v < 100000000) v = v * 10 + (*p - '0');
      p++;
    }
    parts[cnt++] = static_cast<int>(v);
    if (*p != '.') break;
    p++;
  }
  long long v;
  if (cnt == 3)
    v = (100LL * parts[0] + parts[1]) * 100 + parts[2];
  else if (cnt == 2)
    v = parts[0] >= 10 ? 10000LL * parts[0] + parts[1] : (100LL * parts[0] + parts[1]) * 100;
  else if (cnt == 1)
    v = 10000LL * parts[0];
  else
    v = 0;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int>(v);
}

}  // namespace

// This and the next two wrappers expose the readers above. They return 0 or EOF and leave inStart
// alone, so a caller has to advance it after success.
int pqGetNotify3(pg_conn* conn) { return GetNotify(conn); }

int pqGetParameterStatus3(pg_conn* conn) { return GetParameterStatus(conn); }

int pqGetReadyForQuery3(pg_conn* conn) { return GetReadyForQuery(conn); }

int pqStaticClientEncoding() { return g_staticClientEncoding.load(std::memory_order_relaxed); }

bool pqStaticStdStrings() { return g_staticStdStrings.load(std::memory_order_relaxed); }

// msgLength is the length as sent, including its own four bytes, so callers that have already
// subtracted 4 add it back. The error is saved as a result and the state set to ready, so that the
// application can still collect it although the connection is gone.
void pqHandleSyncLoss(pg_conn* conn, char id, int msgLength) {
  printfPQExpBuffer(&conn->errorMessage, "lost synchronization with server: got message type \"%c\", length %d\n",
                    id, msgLength);
  pqSaveErrorResult(conn);
  conn->asyncStatus = PGASYNC_READY;
  pqDropConnection(conn, true);
  conn->status = CONN_BAD;
}

// Replaces rather than updates: the old entry is unlinked and freed, then a new one goes to the
// front of the list. name and value must not point into the entry being replaced, because they are
// read again after it is freed. The settings the driver itself depends on are then mirrored into
// conn.
void pqSaveParameterStatus(pg_conn* conn, const char* name, const char* value) {
  if (conn->traceFile) fprintf(conn->traceFile, "pqSaveParameterStatus: '%s' = '%s'\n", name, value);
  pg_param_status* prev = nullptr;
  const char* saved = nullptr;
  for (pg_param_status* pstatus = conn->parameterStatus; pstatus; prev = pstatus, pstatus = pstatus->next) {
    if (strcmp(pstatus->name, name) == 0) {
      if (prev)
        prev->next = pstatus->next;
      else
        conn->parameterStatus = pstatus->next;
      // Name and value live in the same block as the entry, so this frees them too.
      free(pstatus);
      break;
    }
  }
  // An empty value only removes the parameter.
  if (name[0] != '\0' && value[0] != '\0') {
    size_t nlen = strlen(name), vlen = strlen(value);
    pg_param_status* pstatus = static_cast<pg_param_status*>(malloc(sizeof(pg_param_status) + nlen + vlen + 2));
    if (pstatus) {
      char* ptr = reinterpret_cast<char*>(pstatus) + sizeof(pg_param_status);
      pstatus->name = ptr;
      memcpy(ptr, name, nlen + 1);
      ptr += nlen + 1;
      pstatus->value = ptr;
      memcpy(ptr, value, vlen + 1);
      pstatus->next = conn->parameterStatus;
      conn->parameterStatus = pstatus;
      saved = pstatus->value;
    }
  }
  if (strcmp(name, "client_encoding") == 0) {
    int enc = pg_char_to_encoding(value);
    // An encoding name this library does not know falls back to SQL_ASCII, so clientEncoding never
    // holds a negative number.
    if (enc < 0) enc = PG_SQL_ASCII;
    conn->clientEncoding = enc;
    g_staticClientEncoding.store(enc, std::memory_order_relaxed);
  } else if (strcmp(name, "standard_conforming_strings") == 0) {
    // Points into the list entry just stored, or is null if none was. It has to be refreshed here
    // because the string it pointed to before was freed with the old entry.
    conn->stdStringsStatus = saved;
    conn->stdStrings = strcmp(value, "on") == 0;
    g_staticStdStrings.store(conn->stdStrings, std::memory_order_relaxed);
  } else if (strcmp(name, "server_version") == 0) {
    conn->serverVersion = ParseServerVersion(value);
  } else if (strcmp(name, "server_protocol_version") == 0) {
    // The counter moves only when the value differs from the stored one; the first report counts
    // as a change. The copy is made before the old string is freed, so a failed strdup leaves both
    // value and counter untouched.
    if (!conn->server_protocol_version || strcmp(conn->server_protocol_version, value) != 0) {
      char* copy = strdup(value);
      if (copy) {
        free(conn->server_protocol_version);
        conn->server_protocol_version = copy;
        ++conn->server_protocol_changes;
      }
    }
  }
}

// Appends to msg without clearing it. The first line is severity, SQLSTATE if verbose, and the
// primary text; the cursor display, detail, hint, query and context follow unless terse, and the
// object names and source location only if verbose.
void pqBuildErrorMessage3(PQExpBuffer msg, const pg_result* res, PGVerbosity verbosity,
                          PGContextVisibility show_context) {
  if (!res) {
    appendPQExpBufferStr(msg, "out of memory\n");
    return;
  }
  // A result without server fields carries at most a ready-made text, which is used as it stands.
  if (!res->errorFields) {
    if (res->errorMessage && res->errorMessage[0])
      appendPQExpBufferStr(msg, res->errorMessage);
    else
      appendPQExpBufferStr(msg, "no error message available\n");
    return;
  }
  const char* querytext = nullptr;
  int querypos = 0;
  const char* val = PQresultErrorField(res, PG_DIAG_SEVERITY);
  if (val) appendPQExpBuffer(msg, "%s:  ", val);
  if (verbosity == PQERRORS_VERBOSE) {
    val = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    if (val) appendPQExpBuffer(msg, "%s: ", val);
  }
  val = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
  if (val) appendPQExpBufferStr(msg, val);
  val = PQresultErrorField(res, PG_DIAG_STATEMENT_POSITION);
  if (val) {
    // The cursor display needs the statement text. Without it, or in terse mode, the position is
    // written into the first line as a number.
    if (verbosity != PQERRORS_TERSE && res->errorQuery != nullptr) {
      querytext = res->errorQuery;
      querypos = ParsePosition(val);
    } else {
      appendPQExpBuffer(msg, " at character %s", val);
    }
  } else {
    // The internal position is looked at only when there is no statement position, and it refers
    // to the internal query rather than to the statement the client sent.
    val = PQresultErrorField(res, PG_DIAG_INTERNAL_POSITION);
    if (val) {
      querytext = PQresultErrorField(res, PG_DIAG_INTERNAL_QUERY);
      if (verbosity != PQERRORS_TERSE && querytext != nullptr) {
        querypos = ParsePosition(val);
      } else {
        // Cleared so that the cursor display is not attempted as well.
        querytext = nullptr;
        appendPQExpBuffer(msg, " at character %s", val);
      }
    }
  }
  appendPQExpBufferChar(msg, '\n');
  if (verbosity != PQERRORS_TERSE) {
    // ParsePosition gives 0 for text that is not a number, which suppresses the display.
    if (querytext && querypos > 0) ReportErrorPosition(msg, querytext, querypos, res->clientEncoding);
    val = PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL);
    if (val) appendPQExpBuffer(msg, "DETAIL:  %s\n", val);
    val = PQresultErrorField(res, PG_DIAG_MESSAGE_HINT);
    if (val) appendPQExpBuffer(msg, "HINT:  %s\n", val);
    val = PQresultErrorField(res, PG_DIAG_INTERNAL_QUERY);
    if (val) appendPQExpBuffer(msg, "QUERY:  %s\n", val);
    // With PQSHOW_CONTEXT_ERRORS the result's status decides, so a notice, which is marked
    // PGRES_NONFATAL_ERROR, shows no context.
    if (show_context == PQSHOW_CONTEXT_ALWAYS ||
        (show_context == PQSHOW_CONTEXT_ERRORS && res->status == PGRES_FATAL_ERROR)) {
      val = PQresultErrorField(res, PG_DIAG_CONTEXT);
      if (val) appendPQExpBuffer(msg, "CONTEXT:  %s\n", val);
    }
  }
  if (verbosity == PQERRORS_VERBOSE) {
    static const struct {
      char code;
      const char* label;
    } kNames[] = {{PG_DIAG_SCHEMA_NAME, "SCHEMA NAME"},
                  {PG_DIAG_TABLE_NAME, "TABLE NAME"},
                  {PG_DIAG_COLUMN_NAME, "COLUMN NAME"},
                  {PG_DIAG_DATATYPE_NAME, "DATATYPE NAME"},
                  {PG_DIAG_CONSTRAINT_NAME, "CONSTRAINT NAME"}};
    for (const auto& n : kNames) {
      val = PQresultErrorField(res, n.code);
      if (val) appendPQExpBuffer(msg, "%s:  %s\n", n.label, val);
    }
    const char* valf = PQresultErrorField(res, PG_DIAG_SOURCE_FILE);
    const char* vall = PQresultErrorField(res, PG_DIAG_SOURCE_LINE);
    val = PQresultErrorField(res, PG_DIAG_SOURCE_FUNCTION);
    if (val || valf || vall) {
      appendPQExpBufferStr(msg, "LOCATION:  ");
      if (val) appendPQExpBuffer(msg, "%s, ", val);
      // File and line are printed only as a pair; the function name can stand alone.
      if (valf && vall) appendPQExpBuffer(msg, "%s:%s", valf, vall);
      appendPQExpBufferChar(msg, '\n');
    }
  }
}

// Reads code and text pairs up to a zero byte, then either makes the error the connection's
// current result or passes a notice to the hook. If no result can be allocated the fields are
// still read, so the stream stays in step and the text becomes "out of memory". EOF means the
// message ran short.
int pqGetErrorNotice3(pg_conn* conn, bool isError) {
  bool have_position = false;
  PQExpBufferData workBuf;
  if (isError) pqClearAsyncResult(conn);
  initPQExpBuffer(&workBuf);

  pg_result* res = PQmakeEmptyPGresult(conn, PGRES_EMPTY_QUERY);
  // The status has to be set before the text is built, because pqBuildErrorMessage3 reads it to
  // decide about the context line.
  if (res) res->status = isError ? PGRES_FATAL_ERROR : PGRES_NONFATAL_ERROR;

  for (;;) {
    char id;
    if (pqGetc(&id, conn)) goto fail;
    if (id == '\0') break;
    if (pqGets(&workBuf, conn)) goto fail;
    if (res) pqSaveMessageField(res, id, workBuf.chars);
    // A notice's code never replaces the code of the error the connection reports.
    if (id == PG_DIAG_SQLSTATE && isError) pqStrlcpy(conn->lastSqlstate, workBuf.chars, sizeof(conn->lastSqlstate));
    else if (id == PG_DIAG_STATEMENT_POSITION) have_position = true;
  }
  // The statement is attached only when the server gave a position in it, as the cursor display is
  // what needs it.
  if (have_position && conn->lastQuery && res) res->errorQuery = pqResultStrdup(res, conn->lastQuery);

  resetPQExpBuffer(&workBuf);
  pqBuildErrorMessage3(&workBuf, res, conn->verbosity, conn->showContext);

  if (isError) {
    if (res) pqSetResultError(res, workBuf.chars);
    pqClearAsyncResult(conn);
    conn->result = res;
    if (PQExpBufferDataBroken(workBuf))
      printfPQExpBuffer(&conn->errorMessage, "out of memory");
    else
      appendPQExpBufferStr(&conn->errorMessage, workBuf.chars);
  } else if (res) {
    if (PQExpBufferDataBroken(workBuf))
      res->errorMessage = pqResultStrdup(res, "out of memory\n");
    else
      res->errorMessage = pqResultStrdup(res, workBuf.chars);
    // The hook sees the result only for the duration of the call; it is released right after.
    // Without a hook the notice is dropped.
    if (res->noticeHooks.noticeRec != nullptr) (*res->noticeHooks.noticeRec)(res->noticeHooks.noticeRecArg, res);
    PQclear(res);
  }
  termPQExpBuffer(&workBuf);
  return 0;

fail:
  PQclear(res);
  termPQExpBuffer(&workBuf);
  return EOF;
}

// Consumes complete messages until the buffer runs out or the state asks the caller to act.
// inStart marks the first unconsumed byte and inCursor the reading position; returning without
// moving inStart means the same message is read again from its type byte on the next call.
void pqParseInput3(pg_conn* conn) {
  char id;
  int msgLength;
  int avail;

  for (;;) {
    // Needed by the multi-row INSERT inside a transaction block
    // (PGOQueryExecutor::ExecuteWithMultipleParamSetInsert), which sends its
    // next statement with PQsendQueryPreparedBehind before the running one
    // has answered. What follows the running command's ReadyForQuery is that
    // execution's: read while idle, its messages would be dropped as
    // "arrived from server while idle" and its row count or its refusal
    // (25P02 behind a rejected statement) lost. They wait in the buffer until
    // PQstartBehind makes the execution current.
    if (conn->asyncStatus == PGASYNC_IDLE && conn->queuedSyncs > 0) return;
    conn->inCursor = conn->inStart;
    if (pqGetc(&id, conn)) return;
    if (pqGetInt(&msgLength, 4, conn)) return;
    // The length counts its own four bytes, so anything smaller cannot be a real message.
    if (msgLength < 4) {
      pqHandleSyncLoss(conn, id, msgLength);
      return;
    }
    // Only some message types may be this long. For any other type a large number means the stream
    // is out of step, and waiting for that many bytes could hang the connection.
    if (msgLength > 30000 && !pqValidLongMessageType(id)) {
      pqHandleSyncLoss(conn, id, msgLength);
      return;
    }
    msgLength -= 4;
    avail = conn->inEnd - conn->inCursor;
    if (avail < msgLength) {
      // Asks for room for the whole message: with inCursor 5 and a body of 40000 that is 40005
      // bytes. If the buffer cannot grow the message could never be completed, so the connection
      // is given up; otherwise the caller reads more and calls again.
      if (pqCheckInBufferSpace(static_cast<size_t>(conn->inCursor) + msgLength, conn)) {
        pqHandleSyncLoss(conn, id, msgLength + 4);
      }
      return;
    }
    // From here on the whole message is buffered: a reader that runs short has met a
    // malformed message, which is a protocol error (never a wait for more input: the
    // bytes that would come are the next message's, read as this one's rest).
    int rc = 0;
    // Notifications and notices can arrive in any state, so they are handled before the state is
    // looked at.
    if (id == 'A') {
      rc = GetNotify(conn);
    } else if (id == 'N') {
      rc = pqGetErrorNotice3(conn, false);
    } else if (conn->asyncStatus != PGASYNC_BUSY) {
      // A finished result or a copy in progress has to be dealt with by the application first. The
      // message stays in the buffer, which is also how copy data is left for the copy functions.
      if (conn->asyncStatus != PGASYNC_IDLE) return;
      if (id == 'E') {
        // No command is waiting for a result while idle, so the error is delivered as a notice.
        rc = pqGetErrorNotice3(conn, false);
      } else if (id == 'S') {
        rc = GetParameterStatus(conn);
      } else {
        pqInternalNotice(&conn->noticeHooks, "message type 0x%02x arrived from server while idle",
                         static_cast<unsigned char>(id));
        conn->inCursor += msgLength;
      }
    } else {
      switch (id) {
        case 'C':
          if (pqGets(&conn->workBuffer, conn)) {
            rc = EOF;
            break;
          }
          EnsureResult(conn, PGRES_COMMAND_OK);
          if (conn->result) pqStrlcpy(conn->result->commandStatus, conn->workBuffer.chars, 64);
          conn->asyncStatus = PGASYNC_READY;
          break;
        case 'E':
          rc = pqGetErrorNotice3(conn, true);
          conn->asyncStatus = PGASYNC_READY;
          break;
        case 'Z':
          rc = GetReadyForQuery(conn);
          conn->asyncStatus = PGASYNC_IDLE;
          break;
        case 'I':
          EnsureResult(conn, PGRES_EMPTY_QUERY);
          conn->asyncStatus = PGASYNC_READY;
          break;
        case '1':
          // Ends the request only for a plain prepare; in other requests a later message completes
          // it.
          if (conn->queryClass == PGQUERY_PREPARE) {
            EnsureResult(conn, PGRES_COMMAND_OK);
            conn->asyncStatus = PGASYNC_READY;
          }
          break;
        // These messages carry nothing to read. A body that is not empty is caught by the length
        // comparison below.
        case '2':
        case '3':
        case 'c':
          break;
        case 'S':
          rc = GetParameterStatus(conn);
          break;
        case 'K':
          if (pqGetInt(&conn->backendPid, 4, conn) || pqGetInt(&conn->backendKey, 4, conn)) rc = EOF;
          break;
        case 'T':
          if (conn->result != nullptr && conn->result->status == PGRES_FATAL_ERROR) {
            conn->inCursor += msgLength;
          } else if (conn->result == nullptr || conn->queryClass == PGQUERY_DESCRIBE) {
            GetRowDescriptions(conn, msgLength);
            // inStart has already moved, so the common check below must be skipped. The same holds
            // for the other continue statements in this switch.
            continue;
          } else {
            // A second row description in one request: hand the current result over first.
            conn->asyncStatus = PGASYNC_READY;
            // inStart still points at this 'T', so it is parsed again once the current result has
            // been taken.
            return;
          }
          break;
        case 'n':
          // The statement returns no rows, which completes a describe; other requests go on to
          // their 'C'.
          if (conn->queryClass == PGQUERY_DESCRIBE) {
            EnsureResult(conn, PGRES_COMMAND_OK);
            conn->asyncStatus = PGASYNC_READY;
          }
          break;
        case 't':
          rc = GetParamDescriptions(conn, msgLength);
          if (rc == 0) continue;
          break;
        case 'D':
          if (conn->result != nullptr && conn->result->status == PGRES_TUPLES_OK) {
            GetAnotherTuple(conn, msgLength);
            continue;
          } else if (conn->result != nullptr && conn->result->status == PGRES_FATAL_ERROR) {
            // Rows that arrive after a recorded error are skipped so that the error stays the
            // result.
            conn->inCursor += msgLength;
          } else {
            printfPQExpBuffer(&conn->errorMessage,
                              "server sent data (\"D\" message) without prior row description (\"T\" message)\n");
            pqSaveErrorResult(conn);
            conn->inCursor += msgLength;
          }
          break;
        case 'G':
          rc = GetCopyStart(conn, PGRES_COPY_IN);
          if (rc == 0) conn->asyncStatus = PGASYNC_COPY_IN;
          break;
        case 'H':
          rc = GetCopyStart(conn, PGRES_COPY_OUT);
          if (rc == 0) {
            conn->asyncStatus = PGASYNC_COPY_OUT;
            conn->copyAlreadyDone = 0;
          }
          break;
        case 'W':
          rc = GetCopyStart(conn, PGRES_COPY_BOTH);
          if (rc == 0) {
            conn->asyncStatus = PGASYNC_COPY_BOTH;
            conn->copyAlreadyDone = 0;
          }
          break;
        case 'd':
          // Copy data that arrives while merely busy has no reader, so it is stepped over.
          conn->inCursor += msgLength;
          break;
        default:
          printfPQExpBuffer(&conn->errorMessage,
                            "unexpected response from server; first received character was \"%c\"\n", id);
          pqSaveErrorResult(conn);
          conn->asyncStatus = PGASYNC_READY;
          conn->inCursor += msgLength;
          break;
      }
    }
    if (rc != 0) {
      // A message shorter than its own contents claim, although fully buffered.
      pqHandleSyncLoss(conn, id, msgLength + 4);
      return;
    }
    // inStart still points at the type byte: with inStart 40 and a body of 12, the handler must
    // have stopped at 57.
    if (conn->inCursor == conn->inStart + 5 + msgLength) {
      conn->inStart = conn->inCursor;
    } else {
      printfPQExpBuffer(&conn->errorMessage, "message contents do not agree with length in message type \"%c\"\n",
                        id);
      pqSaveErrorResult(conn);
      conn->asyncStatus = PGASYNC_READY;
      // The declared length, not the handler's cursor, decides where the next message begins, so
      // parsing can go on behind the bad one.
      conn->inStart += 5 + msgLength;
    }
  }
}
