// Protocol 2.0, spoken to servers that refuse 3.0: the start-up packet, the settings
// exchange after authentication, the message parser, and the 2.0 forms of COPY and of
// the fast-path call. 2.0 messages carry no length word, so a reader that runs out of
// buffered bytes leaves the message unconsumed and it is read again from its start
// once more input has arrived.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WireInternal.h"

namespace {

// Drives a connection through protocol 2.0 using the shared buffers and result helpers.
// pqSetenvPoll sends settings and queries one at a time and stores the replies as parameters.
// pqParseInput2 turns buffered messages into results and moves asyncStatus along; when COPY OUT
// begins it stops, and the COPY readers take over the raw lines. Parsing moves inCursor, and
// advancing inStart makes the consumption final, so a short message can be parsed again.
// pqFunctionCall2 runs its own read loop with the same helpers for errors and notifications.
const int kStartupPacketSize = 292;
const int kBitmapLocal = 64;

// Copies at most `width` bytes of a text into a zero-filled field (no terminator at
// full width).
void PutField(char* field, const char* value, size_t width) {
  // A missing value leaves the field as it was, all zero in the start-up packet.
  if (!value) return;
  size_t len = strnlen(value, width);
  memcpy(field, value, len);
}

inline bool AsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The transaction status that a 2.0 command tag implies.
void CheckXactStatus(pg_conn* conn, const char* tag) {
  // Messages here carry no transaction status, so it is derived from the exact tag text. Other
  // tags, such as "SELECT", leave the status unchanged.
  if (strcmp(tag, "BEGIN") == 0 || strcmp(tag, "START TRANSACTION") == 0)
    conn->xactStatus = PQTRANS_INTRANS;
  else if (strcmp(tag, "COMMIT") == 0 || strcmp(tag, "ROLLBACK") == 0)
    conn->xactStatus = PQTRANS_IDLE;
  else if (strcmp(tag, "*ABORT STATE*") == 0)
    conn->xactStatus = PQTRANS_INERROR;
}

// A protocol error or a failure to build a result: nothing after it can be framed, so
// everything buffered is dropped and the request ends with the error.
void FailRequest(pg_conn* conn, const char* errmsg) {
  // Must precede the return to the parser: with inStart at inEnd, its next read finds nothing and
  // it stops instead of reading the rest of a broken message as new ones.
  conn->inStart = conn->inEnd;
  pqClearAsyncResult(conn);
  printfPQExpBuffer(&conn->errorMessage, "%s\n", errmsg ? errmsg : "out of memory for query result");
  pqSaveErrorResult(conn);
  conn->asyncStatus = PGASYNC_READY;
}

int GetNotify2(pg_conn* conn) {
  int be_pid;
  // Reads the process id and then the channel name. On EOF nothing has been queued, and inStart
  // still points at the type byte, so the whole message is read again later.
  if (pqGetInt(&be_pid, 4, conn)) return EOF;
  if (pqGets(&conn->workBuffer, conn)) return EOF;
  size_t nmlen = strlen(conn->workBuffer.chars);
  // One block holds the struct and the name behind it, so a single free releases both. If malloc
  // fails, the notification is dropped but still counts as consumed.
  pg_notify* n = static_cast<pg_notify*>(malloc(sizeof(pg_notify) + nmlen + 1));
  if (n) {
    n->channel = reinterpret_cast<char*>(n) + sizeof(pg_notify);
    memcpy(n->channel, conn->workBuffer.chars, nmlen + 1);
    // 2.0 notifications have no payload: it is the channel's terminating NUL.
    n->payload = n->channel + nmlen;
    n->backendPid = be_pid;
    n->next = nullptr;
    if (conn->notifyTail)
      conn->notifyTail->next = n;
    else
      conn->notifyHead = n;
    conn->notifyTail = n;
  }
  return 0;
}

// Returns 0 when read (also when it failed for lack of memory), EOF when short.
int GetRowDescriptions2(pg_conn* conn) {
  // Columns are gathered in a separate result, which becomes conn->result only when the whole
  // description has been read. A short message can therefore be discarded and started afresh.
  pg_result* result = PQmakeEmptyPGresult(conn, PGRES_TUPLES_OK);
  int nfields;
  if (!result) goto failure;
  if (pqGetInt(&nfields, 2, conn)) goto eof;
  result->columnCount = nfields;
  if (nfields > 0) {
    result->columns = static_cast<pg_column_desc*>(
        pqResultAlloc(result, static_cast<size_t>(nfields) * sizeof(pg_column_desc), true));
    if (!result->columns) goto failure;
    memset(result->columns, 0, static_cast<size_t>(nfields) * sizeof(pg_column_desc));
  }
  for (int i = 0; i < nfields; i++) {
    int typid, typlen, atttypmod;
    if (pqGets(&conn->workBuffer, conn) || pqGetInt(&typid, 4, conn) || pqGetInt(&typlen, 2, conn) ||
        pqGetInt(&atttypmod, 4, conn))
      goto eof;
    pg_column_desc* d = &result->columns[i];
    d->name = pqResultStrdup(result, conn->workBuffer.chars);
    if (!d->name) goto failure;
    d->typeOid = static_cast<Oid>(typid);
    // Keeps the low 16 bits and reads them as signed, so 0xFFFF becomes -1, the size that marks a
    // variable-length type.
    d->typeSize = static_cast<int16_t>(static_cast<uint16_t>(typlen));
    d->typeModifier = atttypmod;
  }
  conn->result = result;
  // Consumption is committed here, not in the parser, which uses continue after this message.
  conn->inStart = conn->inCursor;
  return 0;

eof:
  PQclear(result);
  return EOF;

failure:
  PQclear(result);
  // Returning 0 after this is deliberate: the input has been dropped and the request closed, so
  // the parser must not treat it as a short message.
  FailRequest(conn, nullptr);
  return 0;
}

// One text ('D') or binary ('B') row. Returns 0 when consumed (or failed for lack of
// memory), EOF when the row is not all buffered yet.
int GetAnotherTuple2(pg_conn* conn, bool binary) {
  pg_result* result = conn->result;
  int nfields = result->columnCount;
  const char* errmsg = nullptr;
  char localBitmap[kBitmapLocal];
  char* bitmap = localBitmap;
  // One bit per column, rounded up to whole bytes: 9 columns take 2 bytes. The local array covers
  // up to 512 columns; wider rows use the heap.
  int nbytes = (nfields + 7) / 8;
  int rc = 0;

  // The cell array belongs to the connection and is reused from row to row, growing only when a
  // result has more columns.
  if (nfields > conn->rowBufLen) {
    pg_cell* rowbuf = static_cast<pg_cell*>(realloc(conn->rowBuf, static_cast<size_t>(nfields) * sizeof(pg_cell)));
    if (!rowbuf) goto failure;
    conn->rowBuf = rowbuf;
    conn->rowBufLen = nfields;
  }
  result->binary = binary ? 1 : 0;
  if (binary)
    for (int i = 0; i < nfields; i++) result->columns[i].format = 1;

  if (nbytes > kBitmapLocal) {
    bitmap = static_cast<char*>(malloc(static_cast<size_t>(nbytes)));
    if (!bitmap) goto failure;
  }
  // The presence bitmap comes before the values. If it is incomplete, the row is given up with
  // inStart unmoved.
  if (pqGetnchar(bitmap, static_cast<size_t>(nbytes), conn)) goto eof;
  for (int i = 0; i < nfields; i++) {
    // Most significant bit first; a set bit means the value is present.
    bool present = (static_cast<unsigned char>(bitmap[i / 8]) & (0x80 >> (i % 8))) != 0;
    pg_cell* cell = &conn->rowBuf[i];
    if (!present) {
      // An absent value has no length word or bytes in the message, so the cursor stays put and
      // the next column follows directly.
      cell->length = NULL_LEN;
      cell->value = nullptr;
      continue;
    }
    int vlen;
    if (pqGetInt(&vlen, 4, conn)) goto eof;
    if (!binary) vlen -= 4;  // a text value's length counts its own four bytes
    // In a text row, a length word of 9 means 5 data bytes. A word below 4 would give a negative
    // length and is taken as empty.
    if (vlen < 0) vlen = 0;
    cell->length = vlen;
    // The cell points into the input buffer without copying. That holds only until the next read,
    // which may move the buffer, so the row is processed below before more input is taken.
    cell->value = conn->inBuffer + conn->inCursor;
    if (vlen > 0 && pqSkipnchar(static_cast<size_t>(vlen), conn)) goto eof;
  }
  // Marks the row consumed before it is processed. On failure, FailRequest then moves inStart
  // further, to the end of the input.
  conn->inStart = conn->inCursor;
  if (!pqRowProcessor(conn, &errmsg)) goto failure;
  goto done;

eof:
  rc = EOF;
  goto done;

failure:
  FailRequest(conn, errmsg);

done:
  // Both the short-row and the failure paths pass through here, so a heap bitmap is freed however
  // the row ends.
  if (bitmap != localBitmap) free(bitmap);
  return rc;
}

// The server's only parameter reports under 2.0 come from the settings exchange.
void SaveVersionReply(pg_conn* conn, const char* val) {
  static const char kPrefix[] = "PostgreSQL ";
  if (!val || strncmp(val, kPrefix, sizeof kPrefix - 1) != 0) return;
  const char* start = val + sizeof kPrefix - 1;
  // Takes the text up to the next blank: "PostgreSQL 7.3.4 on x" yields "7.3.4". A reply without
  // the prefix is ignored.
  std::string version(start, strcspn(start, " "));
  pqSaveParameterStatus(conn, "server_version", version.c_str());
}

// "SET name = 'value'" with the value cut to 60 bytes and then quoted as a literal (a
// value from the environment must never change what the statement does), or
// "SET name = DEFAULT". The value is escaped in the encoding the server reads it in: the
// client encoding being set, or else the one in effect.
bool SendSetting(pg_conn* conn, const char* name, const char* value) {
  std::string query = std::string("SET ") + name + " = ";
  if (pg_strcasecmp(value, "default") == 0) {
    query += "DEFAULT";
  } else {
    // Encoding in effect, used when no client encoding is requested or its name is not recognised.
    int encoding = conn->clientEncoding;
    if (conn->client_encoding) {
      int e = pg_char_to_encoding(conn->client_encoding);
      if (e >= 0) encoding = e;
    }
    // The cut falls on a character boundary: a lead byte left without its trail bytes
    // would swallow the closing quote.
    size_t limit = strnlen(value, 60);
    size_t len = 0;
    while (len < limit) {
      int l = pg_encoding_mblen(encoding, value + len);
      // A length below 1 would stop the loop from advancing, so at least one byte is taken.
      if (l < 1) l = 1;
      if (len + static_cast<size_t>(l) > limit) break;
      len += static_cast<size_t>(l);
    }
    // Room for each byte being doubled by escaping, plus a terminator; the string is then cut to
    // the length actually written.
    std::string escaped(2 * len + 1, '\0');
    size_t n = pqEscapeStringInternal(nullptr, &escaped[0], value, len, nullptr, encoding, conn->stdStrings);
    escaped.resize(n);
    query += "'" + escaped + "'";
  }
  return PQsendQuery(conn, query.c_str()) != 0;
}

}  // namespace

char* pqBuildStartupPacket2(pg_conn* conn, int* packetlen) {
  // The packet has a fixed layout, and calloc supplies the zero padding and the unused bytes 164
  // to 227. The caller owns the block.
  char* packet = static_cast<char*>(calloc(1, kStartupPacketSize));
  if (!packet) return nullptr;
  uint32_t v = PG_PROTOCOL(2, 0);
  // The version goes out most significant byte first, whatever the byte order of the machine.
  packet[0] = static_cast<char>(v >> 24);
  packet[1] = static_cast<char>(v >> 16);
  packet[2] = static_cast<char>(v >> 8);
  packet[3] = static_cast<char>(v);
  PutField(packet + 4, conn->dbname, 64);
  PutField(packet + 68, conn->user, 32);
  if (conn->options) PutField(packet + 100, conn->options, 64);
  // The last field, 64 bytes from offset 228, ends exactly at the packet size of 292.
  PutField(packet + 228, conn->tty, 64);
  *packetlen = kStartupPacketSize;
  return packet;
}

// One step of a state machine that is called again whenever the socket is readable, until it
// returns POLL_OK or POLL_FAILED. The state and nextEnvOption live in the connection, so each call
// resumes where the last one stopped.
PostgresPollingStatusType pqSetenvPoll(pg_conn* conn) {
  if (!conn || conn->status == CONN_BAD) return POLL_FAILED;
  switch (conn->setenvState) {
    case SETENV_STATE_CLIENT_ENCODING_WAIT:
    case SETENV_STATE_OPTION_WAIT:
    case SETENV_STATE_QUERY1_WAIT:
    case SETENV_STATE_QUERY2_WAIT: {
      // In a WAIT state a reply is outstanding, so input is read before parsing. With nothing new,
      // the caller is asked to wait for the socket again.
      int n = pqReadData(conn);
      if (n < 0) goto error_return;
      if (n == 0) return POLL_READING;
      break;
    }
    case SETENV_STATE_CLIENT_ENCODING_SEND:
    case SETENV_STATE_OPTION_SEND:
    case SETENV_STATE_QUERY1_SEND:
    case SETENV_STATE_QUERY2_SEND:
      break;
    case SETENV_STATE_IDLE:
      return POLL_OK;
    default:
      printfPQExpBuffer(&conn->errorMessage, "invalid setenv state %c, probably indicative of memory corruption\n",
                        static_cast<int>(conn->setenvState));
      goto error_return;
  }

  for (;;) {
    switch (conn->setenvState) {
      case SETENV_STATE_CLIENT_ENCODING_SEND: {
        const char* val = conn->client_encoding;
        if (val && val[0]) {
          // No return after a successful send: the loop goes on to the WAIT state, which returns
          // POLL_READING while the reply is missing.
          if (!SendSetting(conn, "client_encoding", val)) goto error_return;
          conn->setenvState = SETENV_STATE_CLIENT_ENCODING_WAIT;
        } else {
          conn->setenvState = SETENV_STATE_OPTION_SEND;
        }
        break;
      }
      case SETENV_STATE_OPTION_SEND: {
        const PQEnvironmentOption* eo = conn->nextEnvOption;
        // An entry without an envName ends the table. Variables that are not set are skipped
        // without sending anything.
        if (eo && eo->envName) {
          const char* val = getenv(eo->envName);
          if (val) {
            if (!SendSetting(conn, eo->pgName, val)) goto error_return;
            conn->setenvState = SETENV_STATE_OPTION_WAIT;
          } else {
            conn->nextEnvOption++;
          }
        } else {
          conn->setenvState = SETENV_STATE_QUERY1_SEND;
        }
        break;
      }
      case SETENV_STATE_CLIENT_ENCODING_WAIT:
      case SETENV_STATE_OPTION_WAIT:
      case SETENV_STATE_QUERY1_WAIT:
      case SETENV_STATE_QUERY2_WAIT: {
        // PQgetResult would block on an unfinished command, so this test keeps the poll from
        // waiting.
        if (PQisBusy(conn)) return POLL_READING;
        pg_result* res = PQgetResult(conn);
        if (res) {
          ExecStatusType st = PQresultStatus(res);
          // The queries should give one row with at least one column; other shapes are not read as
          // a value.
          bool oneRow = st == PGRES_TUPLES_OK && PQntuples(res) == 1 && PQnfields(res) >= 1;
          if (st == PGRES_COMMAND_OK) {
            PQclear(res);
            // Leaves the inner switch with the state unchanged, so the loop asks for the next
            // result. "begin; select version(); end" gives a command result, the row and another
            // command result, and passes here twice.
            break;  // keep taking results until the request is done
          }
          if (conn->setenvState == SETENV_STATE_QUERY1_WAIT && oneRow) {
            SaveVersionReply(conn, PQgetvalue(res, 0, 0));
          } else if (conn->setenvState == SETENV_STATE_QUERY2_WAIT) {
            // A server without the function: the environment's encoding, or SQL_ASCII.
            const char* val = oneRow ? PQgetvalue(res, 0, 0) : getenv("PGCLIENTENCODING");
            if (oneRow) {
              // An empty value from the server is not stored.
              if (val && *val) pqSaveParameterStatus(conn, "client_encoding", val);
            } else {
              pqSaveParameterStatus(conn, "client_encoding", val && *val ? val : "SQL_ASCII");
            }
          } else {
            // A setting that the server rejects, or a version query without its row, ends the
            // whole exchange.
            PQclear(res);
            goto error_return;
          }
          PQclear(res);
          break;
        }
        // Reached when PQgetResult returns null, meaning the request is complete. Only now may the
        // next statement be sent.
        switch (conn->setenvState) {
          case SETENV_STATE_CLIENT_ENCODING_WAIT:
            conn->setenvState = SETENV_STATE_OPTION_SEND;
            break;
          case SETENV_STATE_OPTION_WAIT:
            // The option advances after its reply, so nextEnvOption keeps naming the setting in
            // progress while the call returns to wait.
            conn->nextEnvOption++;
            conn->setenvState = SETENV_STATE_OPTION_SEND;
            break;
          case SETENV_STATE_QUERY1_WAIT:
            conn->setenvState = SETENV_STATE_QUERY2_SEND;
            break;
          default:
            conn->setenvState = SETENV_STATE_IDLE;
            return POLL_OK;
        }
        break;
      }
      case SETENV_STATE_QUERY1_SEND:
        if (!PQsendQuery(conn, "begin; select version(); end")) goto error_return;
        conn->setenvState = SETENV_STATE_QUERY1_WAIT;
        return POLL_READING;
      case SETENV_STATE_QUERY2_SEND: {
        // For server versions from 70300 up to but not including 70400, the query names the schema
        // and runs inside its own transaction block; others get the plain call.
        const char* query = conn->serverVersion >= 70300 && conn->serverVersion < 70400
                                ? "begin; select pg_catalog.pg_client_encoding(); end"
                                : "select pg_client_encoding()";
        if (!PQsendQuery(conn, query)) goto error_return;
        conn->setenvState = SETENV_STATE_QUERY2_WAIT;
        return POLL_READING;
      }
      case SETENV_STATE_IDLE:
        return POLL_OK;
      default:
        printfPQExpBuffer(&conn->errorMessage, "invalid state %c, probably indicative of memory corruption\n",
                          static_cast<int>(conn->setenvState));
        goto error_return;
    }
  }

error_return:
  // Back to idle, so a later poll does not resume a half-finished exchange.
  conn->setenvState = SETENV_STATE_IDLE;
  return POLL_FAILED;
}

// Reads an error or notice, which is a single string here, and splits it into fields. Returns EOF
// when the terminator has not arrived, and otherwise 0, even if no result could be allocated.
int pqGetErrorNotice2(pg_conn* conn, bool isError) {
  if (isError) pqClearAsyncResult(conn);
  PQExpBufferData workBuf;
  initPQExpBuffer(&workBuf);
  if (pqGets(&workBuf, conn)) {
    termPQExpBuffer(&workBuf);
    return EOF;
  }
  pg_result* res = PQmakeEmptyPGresult(conn, isError ? PGRES_FATAL_ERROR : PGRES_NONFATAL_ERROR);
  // Copied before the text is split up below, so the result keeps the full message with its
  // newlines.
  if (res) res->errorMessage = pqResultStrdup(res, workBuf.chars);

  // Fields from the text: "SEVERITY:  primary\n detail".
  if (res && !PQExpBufferDataBroken(workBuf)) {
    while (workBuf.used > 0 && workBuf.chars[workBuf.used - 1] == '\n') workBuf.chars[--workBuf.used] = '\0';
    char* startp = workBuf.chars;
    char* splitp = strstr(workBuf.chars, ":  ");
    if (splitp) {
      *splitp = '\0';
      pqSaveMessageField(res, PG_DIAG_SEVERITY, workBuf.chars);
      // Skips the colon and two blanks. "ERROR:  no such table\n  near x" gives severity "ERROR",
      // primary "no such table" and detail "near x". Without the separator, the primary text
      // starts at the beginning.
      startp = splitp + 3;
    }
    splitp = strchr(startp, '\n');
    if (splitp) {
      *splitp++ = '\0';
      pqSaveMessageField(res, PG_DIAG_MESSAGE_PRIMARY, startp);
      while (*splitp && AsciiSpace(*splitp)) splitp++;
      pqSaveMessageField(res, PG_DIAG_MESSAGE_DETAIL, splitp);
    } else {
      pqSaveMessageField(res, PG_DIAG_MESSAGE_PRIMARY, startp);
    }
  }

  if (isError) {
    pqClearAsyncResult(conn);
    // Ownership passes to the connection. res may be null after an allocation failure;
    // errorMessage then says "out of memory".
    conn->result = res;
    resetPQExpBuffer(&conn->errorMessage);
    if (res && res->errorMessage && !PQExpBufferDataBroken(workBuf))
      appendPQExpBufferStr(&conn->errorMessage, res->errorMessage);
    else
      printfPQExpBuffer(&conn->errorMessage, "out of memory");
    // An error inside a transaction block aborts it, and the server sends no status of its own, so
    // it is recorded here. An idle connection stays idle.
    if (conn->xactStatus == PQTRANS_INTRANS) conn->xactStatus = PQTRANS_INERROR;
  } else if (res) {
    if (res->noticeHooks.noticeRec) (*res->noticeHooks.noticeRec)(res->noticeHooks.noticeRecArg, res);
    // A notice belongs to this function and is freed as soon as the receiver returns.
    PQclear(res);
  }
  termPQExpBuffer(&workBuf);
  return 0;
}

void pqParseInput2(pg_conn* conn) {
  // COPY OUT data is raw lines: only the COPY readers look at it.
  while (conn->asyncStatus != PGASYNC_COPY_OUT) {
    // Each pass starts again at the type byte, discarding the cursor position left by a message
    // that was cut short.
    conn->inCursor = conn->inStart;
    char id;
    if (pqGetc(&id, conn)) return;
    if (id == 'A') {
      // Notifications and notices are taken in the other states too, since the server may send
      // them between results.
      if (GetNotify2(conn)) return;
    } else if (id == 'N') {
      if (pqGetErrorNotice2(conn, false)) return;
    } else if (conn->asyncStatus != PGASYNC_BUSY) {
      // A finished result has yet to be collected. The message stays buffered, because inStart has
      // not moved, and is parsed once the state changes.
      if (conn->asyncStatus != PGASYNC_IDLE) return;
      if (id == 'E') {
        // An error while no command is running has no request to fail, so it is reported as a
        // notice.
        if (pqGetErrorNotice2(conn, false)) return;
      } else {
        pqInternalNotice(&conn->noticeHooks, "message type 0x%02x arrived from server while idle",
                         static_cast<unsigned char>(id));
        // The length of an unknown message cannot be found, so all buffered input is dropped.
        conn->inStart = conn->inEnd;
        return;
      }
    } else {
      switch (id) {
        case 'C':
          if (pqGets(&conn->workBuffer, conn)) return;
          // A result already exists when rows came before; the tag is then added to it. Otherwise
          // the command returned no rows and gets an empty result.
          if (!conn->result) {
            conn->result = PQmakeEmptyPGresult(conn, PGRES_COMMAND_OK);
            if (!conn->result) {
              printfPQExpBuffer(&conn->errorMessage, "out of memory");
              pqSaveErrorResult(conn);
            }
          }
          if (conn->result) pqStrlcpy(conn->result->commandStatus, conn->workBuffer.chars, 64);
          CheckXactStatus(conn, conn->workBuffer.chars);
          // Ends the parsing of ordinary messages until the result has been taken: the next pass
          // finds a state that is neither busy nor idle.
          conn->asyncStatus = PGASYNC_READY;
          break;
        case 'E':
          if (pqGetErrorNotice2(conn, true)) return;
          conn->asyncStatus = PGASYNC_READY;
          break;
        case 'Z':
          // The server is ready for the next command. Later messages are handled by the idle rules
          // above.
          conn->asyncStatus = PGASYNC_IDLE;
          break;
        case 'I': {
          char c;
          if (pqGetc(&c, conn)) return;
          if (c != '\0')
            pqInternalNotice(&conn->noticeHooks,
                             "unexpected character %c following empty query response (\"I\" message)", c);
          if (!conn->result) conn->result = PQmakeEmptyPGresult(conn, PGRES_EMPTY_QUERY);
          conn->asyncStatus = PGASYNC_READY;
          break;
        }
        case 'K':
          if (pqGetInt(&conn->backendPid, 4, conn) || pqGetInt(&conn->backendKey, 4, conn)) return;
          break;
        case 'P':
          // The portal name is read just to move the cursor past it; nothing uses the text.
          if (pqGets(&conn->workBuffer, conn)) return;
          break;
        case 'T':
          if (conn->result) {
            // The current result is handed over before the next one starts.
            conn->asyncStatus = PGASYNC_READY;
            // Returns without moving inStart, so the same 'T' is read again after the caller has
            // collected the result.
            return;
          }
          if (GetRowDescriptions2(conn)) return;
          continue;  // moved the start index itself
        case 'D':
        case 'B':
          if (!conn->result) {
            pqInternalNotice(&conn->noticeHooks,
                             id == 'D' ? "server sent data (\"D\" message) without prior row description (\"T\" "
                                         "message)"
                                       : "server sent binary data (\"B\" message) without prior row description "
                                         "(\"T\" message)");
            // Without a row description the column count is unknown, so the end of this row cannot
            // be found and the buffer is dropped.
            conn->inStart = conn->inEnd;
            return;
          }
          if (GetAnotherTuple2(conn, id == 'B')) return;
          continue;  // moved the start index itself
        case 'G':
          conn->asyncStatus = PGASYNC_COPY_IN;
          break;
        case 'H':
          // The loop condition sees this state after inStart has moved past the 'H', so the COPY
          // readers begin at the first data byte.
          conn->asyncStatus = PGASYNC_COPY_OUT;
          break;
        default:
          printfPQExpBuffer(&conn->errorMessage,
                            "unexpected response from server; first received character was \"%c\"\n", id);
          pqSaveErrorResult(conn);
          conn->inStart = conn->inEnd;
          // The error result becomes the outcome of the request, while the rest of the buffer is
          // discarded as unframeable.
          conn->asyncStatus = PGASYNC_READY;
          return;
      }
    }
    // The commit point for messages that end with break. Paths that return earlier leave inStart
    // alone or have set it themselves.
    conn->inStart = conn->inCursor;
  }
}

// ---------------------------------------------------------------- COPY 2.0

int pqGetCopyData2(pg_conn* conn, char** buffer, int async) {
  for (;;) {
    // Computed afresh on each pass, because waiting for input can move or reallocate the buffer.
    const char* start = conn->inBuffer + conn->inStart;
    const char* nl = static_cast<const char*>(memchr(start, '\n', static_cast<size_t>(conn->inEnd - conn->inStart)));
    if (nl) {
      int msgLength = static_cast<int>(nl - start) + 1;
      // A line of just backslash and period ends the data. It is consumed, and the busy state lets
      // the ordinary parser read the completion message that follows.
      if (msgLength == 3 && memcmp(start, "\\.\n", 3) == 0) {
        conn->inStart += 3;
        conn->asyncStatus = PGASYNC_BUSY;
        return -1;
      }
      char* out = static_cast<char*>(malloc(static_cast<size_t>(msgLength) + 1));
      if (!out) {
        printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
        // The line has not been consumed at this point, so it is still there for another call.
        return -2;
      }
      memcpy(out, start, static_cast<size_t>(msgLength));
      out[msgLength] = '\0';
      *buffer = out;
      conn->inStart += msgLength;
      return msgLength;
    }
    if (async) return 0;
    if (!pqWaitAndRead(conn)) return -2;
  }
}

// Reads one line without its newline and blocks until it is complete. Returns 0 at the end of a
// line, 1 when s is full and the line goes on, and EOF on failure. The end marker is passed on as
// ordinary text.
int pqGetline2(pg_conn* conn, char* s, int maxlen) {
  if (conn->sock < 0 || conn->asyncStatus != PGASYNC_COPY_OUT) {
    *s = '\0';
    return EOF;
  }
  int result = 1;
  while (maxlen > 1) {
    if (conn->inStart < conn->inEnd) {
      // Bytes are consumed one by one, so a long line continues at the right place in the next
      // call.
      char c = conn->inBuffer[conn->inStart++];
      if (c == '\n') {
        result = 0;
        break;
      }
      *s++ = c;
      maxlen--;
    } else if (!pqWaitAndRead(conn)) {
      result = EOF;
      break;
    }
  }
  *s = '\0';
  return result;
}

// Copies what is buffered without waiting. Returns the number of bytes to use, 0 when no line is
// complete and -1 at the end marker or outside COPY OUT.
int pqGetlineAsync2(pg_conn* conn, char* buffer, int bufsize) {
  if (conn->asyncStatus != PGASYNC_COPY_OUT) return -1;
  conn->inCursor = conn->inStart;
  int avail = bufsize;
  while (avail > 0 && conn->inCursor < conn->inEnd) {
    char c = conn->inBuffer[conn->inCursor++];
    *buffer++ = c;
    --avail;
    if (c == '\n') {
      // inStart moves only when something is handed over. Otherwise the copied bytes are not
      // counted, and the next call copies them again from the same place.
      conn->inStart = conn->inCursor;
      // The marker test needs exactly three bytes copied in this call: backslash, period and
      // newline.
      if (bufsize - avail == 3 && buffer[-3] == '\\' && buffer[-2] == '.') return -1;
      return bufsize - avail;
    }
  }
  // No complete line. A line longer than the caller's buffer is handed over in pieces,
  // but the last 3 bytes stay behind: they could be the start of the end marker.
  if (avail == 0 && bufsize > 3) {
    // With a 10-byte buffer and a longer line, 10 bytes are copied but 7 are reported; the other 3
    // stay unconsumed and start the next call.
    conn->inStart = conn->inCursor - 3;
    return bufsize - 3;
  }
  return 0;
}

int pqEndcopy2(pg_conn* conn) {
  if (conn->asyncStatus != PGASYNC_COPY_IN && conn->asyncStatus != PGASYNC_COPY_OUT) {
    printfPQExpBuffer(&conn->errorMessage, "no COPY in progress\n");
    return 1;
  }
  // Output still queued, or a failed flush, sends a non-blocking caller away to try again. A
  // blocking one goes on and meets the failure while finishing.
  if (pqFlush(conn) && conn->nonblocking) return 1;
  if (conn->nonblocking && PQisBusy(conn)) return 1;
  // Leaves the COPY state so that the parser accepts the completion message again.
  conn->asyncStatus = PGASYNC_BUSY;
  resetPQExpBuffer(&conn->errorMessage);
  if (pqEndcopyFinish(conn) == 0) return 0;
  // Without lengths there is no telling where the server's stream stands now.
  pqInternalNotice(&conn->noticeHooks, "lost synchronization with server, resetting connection");
  if (conn->nonblocking)
    PQresetStart(conn);
  else
    PQreset(conn);
  return 1;
}

// ---------------------------------------------------------------- fast path 2.0

pg_result* pqFunctionCall2(pg_conn* conn, Oid fnid, int* result_buf, int* actual_result_len, int result_is_int,
                           const pg_fn_arg* args, int nargs) {
  // The chain stops at the first part that cannot be queued. The call starts with 'F' and an
  // empty-looking string, followed by the function id and the argument count.
  bool sent = pqPutMsgStart('F', false, conn) == 0 && pqPuts(" ", conn) == 0 &&
              pqPutInt(static_cast<int>(fnid), 4, conn) == 0 && pqPutInt(nargs, 4, conn) == 0;
  for (int i = 0; sent && i < nargs; i++) {
    int len = args[i].length;
    sent = pqPutInt(len, 4, conn) == 0;
    // A negative length marks a null argument: the length goes out alone, with no value after it.
    if (!sent || len < 0) continue;
    if (args[i].isInteger)
      sent = pqPutInt(args[i].value.integer, 4, conn) == 0;
    else if (len > 0)
      sent = pqPutnchar(reinterpret_cast<const char*>(args[i].value.ptr), static_cast<size_t>(len), conn) == 0;
  }
  // Only a negative flush result is a failure. A result of 1 means that output is still queued,
  // and the reply loop goes on.
  if (!sent || pqPutMsgEnd(conn) < 0 || pqFlush(conn) < 0) {
    pqHandleSendFailure(conn);
    return nullptr;
  }

  // False at first, so that bytes already buffered are tried before waiting. Each pass then sets
  // it, and a short message that uses continue waits for more input.
  bool needInput = false;
  ExecStatusType status = PGRES_FATAL_ERROR;
  for (;;) {
    if (needInput && !pqWaitAndRead(conn)) break;
    needInput = true;
    // A message cut short is parsed again from its type byte, so partly stored results are simply
    // written again.
    conn->inCursor = conn->inStart;
    char id;
    if (pqGetc(&id, conn)) continue;
    switch (id) {
      case 'V':
        if (pqGetc(&id, conn)) continue;
        // After 'V', a 'G' announces a returned value, with its length and data, and a '0' must
        // close the message. A function without a value sends the '0' directly.
        if (id == 'G') {
          if (pqGetInt(actual_result_len, 4, conn)) continue;
          if (result_is_int) {
            if (pqGetInt(result_buf, 4, conn)) continue;
          } else {
            if (*actual_result_len < 0) {
              id = 'G';
              goto protocol_error;
            }
            if (pqGetnchar(reinterpret_cast<char*>(result_buf), static_cast<size_t>(*actual_result_len), conn))
              continue;
          }
          if (pqGetc(&id, conn)) continue;
        }
        if (id != '0') goto protocol_error;
        status = PGRES_COMMAND_OK;
        break;
      case 'E':
        if (pqGetErrorNotice2(conn, true)) continue;
        status = PGRES_FATAL_ERROR;
        break;
      case 'A':
        if (GetNotify2(conn)) continue;
        break;
      case 'N':
        if (pqGetErrorNotice2(conn, false)) continue;
        break;
      case 'Z':
        conn->inStart = conn->inCursor;
        // The reply ends here, not at 'V' or 'E'. An error stored on the way is returned as the
        // result; otherwise the recorded status makes an empty one.
        if (conn->result) return pqPrepareAsyncResult(conn);
        return PQmakeEmptyPGresult(conn, status);
      default:
        goto protocol_error;
    }
    // Reached by complete messages only. Clearing needInput makes the next pass look at the buffer
    // before waiting.
    conn->inStart = conn->inCursor;
    needInput = false;
    continue;

  protocol_error:
    printfPQExpBuffer(&conn->errorMessage, "protocol error: id=0x%x\n", static_cast<unsigned char>(id));
    pqSaveErrorResult(conn);
    conn->inStart = conn->inCursor;
    return pqPrepareAsyncResult(conn);
  }
  // Reached only when waiting for input failed; the connection's error text becomes the returned
  // result.
  pqSaveErrorResult(conn);
  return pqPrepareAsyncResult(conn);
}
