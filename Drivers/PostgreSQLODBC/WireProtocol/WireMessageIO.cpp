// Message buffers and socket I/O: typed reads from the input buffer, framed writes
// into the output buffer, non-blocking socket reads and writes, readiness waits.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "WireInternal.h"

namespace {

// Moves bytes between the socket and two growable buffers in pg_conn. Input lies between inStart
// (first unconsumed byte) and inEnd, and inCursor runs ahead while a message is parsed; pqReadData
// appends at inEnd and the typed getters advance inCursor. Output is appended at outMsgEnd, while
// pqFlush and pqSendFullBlocks pass finished bytes, counted by outCount, to pqSendSome. When a
// write cannot finish, pqSendSome also reads, so a send can move or enlarge the input buffer. The
// waits end in poll, through pqSocketCheck or PQwaitResult.
int pqSendSome(pg_conn* conn, int len);

// Input buffer size while a command's rows stream in. Beside the growth
// rules (16 KiB at first, grown only to hold a message): at 16 KiB a large
// result comes in 16 KiB reads, each behind its own poll, and that cost is
// the application's on every row it fetches (a 200,000-row result took
// three times the recv and poll calls). A connection that never received a
// large result keeps 16 KiB.
const int kStreamInBufferSize = 64 * 1024;

// Grows a buffer to hold `needed` bytes: doubling first, then 8192-byte steps.
bool GrowBuffer(char** buffer, int* size, size_t needed) {
  // The loop grows at least once, so callers test first whether the size already fits. From 8192
  // with 20000 needed, this pass tries 16384 and then 32768.
  int newsize = *size;
  if (newsize <= 0) newsize = 1;
  do {
    // Sizes are ints, so doubling stops before it can overflow; -1 makes the test below skip the
    // allocation and fall through to the smaller steps.
    if (newsize > INT_MAX / 2) {
      newsize = -1;
      break;
    }
    newsize *= 2;
  } while (newsize > 0 && needed > static_cast<size_t>(newsize));
  if (newsize > 0 && needed <= static_cast<size_t>(newsize)) {
    // realloc leaves the old block alone when it fails, so the buffer and its size stay valid and
    // are replaced only together, after success.
    char* p = static_cast<char*>(realloc(*buffer, newsize));
    if (p) {
      *buffer = p;
      *size = newsize;
      return true;
    }
  }
  // Second try for when doubling overflowed or memory was short. It asks for less: from 8192 with
  // 20000 needed it stops at 24576 instead of 32768.
  newsize = *size;
  do {
    if (newsize > INT_MAX - 8192) {
      newsize = -1;
      break;
    }
    newsize += 8192;
  } while (newsize > 0 && needed > static_cast<size_t>(newsize));
  if (newsize > 0 && needed <= static_cast<size_t>(newsize)) {
    char* p = static_cast<char*>(realloc(*buffer, newsize));
    if (p) {
      *buffer = p;
      *size = newsize;
      return true;
    }
  }
  return false;
}

// Moves unprocessed input to the front of the buffer.
void CompactInput(pg_conn* conn) {
  if (conn->inStart < conn->inEnd) {
    if (conn->inStart > 0) {
      // The ranges can overlap, hence memmove. All three indexes drop by the same amount, so a
      // half-parsed message keeps its place, but raw pointers into inBuffer no longer match their
      // bytes.
      memmove(conn->inBuffer, conn->inBuffer + conn->inStart, conn->inEnd - conn->inStart);
      conn->inEnd -= conn->inStart;
      conn->inCursor -= conn->inStart;
      conn->inStart = 0;
    }
  } else {
    // Nothing is left unconsumed, so the indexes are reset without copying and the whole buffer is
    // free again.
    conn->inStart = conn->inCursor = conn->inEnd = 0;
  }
}

void TraceBytes(pg_conn* conn, const char* s, size_t len) {
  // Written by length, as the data may hold NUL bytes. Callers test traceFile first.
  fwrite(s, 1, len, conn->traceFile);
}

const char kEofMessage[] =
    "server closed the connection unexpectedly\n"
    "\tThis probably means the server terminated abnormally\n"
    "\tbefore or while processing the request.\n";

}  // namespace

// bytes_needed is the total size counted from the start of the buffer, not the extra room wanted.
// Returns 0 if it fits or the buffer grew, else EOF with the error text set. Growth may move
// outBuffer, so pointers into it must be taken afterwards.
int pqCheckOutBufferSpace(size_t bytes_needed, pg_conn* conn) {
  if (bytes_needed <= static_cast<size_t>(conn->outBufSize)) return 0;
  if (GrowBuffer(&conn->outBuffer, &conn->outBufSize, bytes_needed)) return 0;
  printfPQExpBuffer(&conn->errorMessage, "cannot allocate memory for output buffer\n");
  return EOF;
}

int pqCheckInBufferSpace(size_t bytes_needed, pg_conn* conn) {
  if (bytes_needed <= static_cast<size_t>(conn->inBufSize)) return 0;
  // The request counts from the start of the buffer, so it includes consumed bytes that compaction
  // is about to drop. With inStart 6000, a request for 20000 becomes 14000 and fits a 16384-byte
  // buffer without growing.
  bytes_needed -= conn->inStart;
  CompactInput(conn);
  if (bytes_needed <= static_cast<size_t>(conn->inBufSize)) return 0;
  if (GrowBuffer(&conn->inBuffer, &conn->inBufSize, bytes_needed)) return 0;
  printfPQExpBuffer(&conn->errorMessage, "cannot allocate memory for input buffer\n");
  return EOF;
}

int pqPutc(char c, pg_conn* conn) {
  if (pqPutMsgBytes(&c, 1, conn)) return EOF;
  if (conn->traceFile) fprintf(conn->traceFile, "To backend> %c\n", c);
  return 0;
}

namespace {
// Reads a NUL-terminated string at the cursor into buf, either replacing or extending its content.
int GetsInternal(PQExpBuffer buf, pg_conn* conn, bool resetbuffer) {
  char* inBuffer = conn->inBuffer;
  int inCursor = conn->inCursor;
  int inEnd = conn->inEnd;
  while (inCursor < inEnd && inBuffer[inCursor]) inCursor++;
  // No terminator has arrived yet. The scan used a local cursor, so conn->inCursor is unchanged
  // and nothing has been added to buf.
  if (inCursor >= inEnd) return EOF;
  int slen = inCursor - conn->inCursor;
  if (resetbuffer) resetPQExpBuffer(buf);
  appendBinaryPQExpBuffer(buf, inBuffer + conn->inCursor, slen);
  // Steps over the NUL as well, which was not copied as part of slen.
  conn->inCursor = ++inCursor;
  if (conn->traceFile) fprintf(conn->traceFile, "From backend> \"%s\"\n", buf->chars);
  return 0;
}
}  // namespace

int pqGets(PQExpBuffer buf, pg_conn* conn) { return GetsInternal(buf, conn, true); }

int pqGets_append(PQExpBuffer buf, pg_conn* conn) { return GetsInternal(buf, conn, false); }

int pqPuts(const char* s, pg_conn* conn) {
  // The extra byte sends the terminating NUL, which is how the receiver finds the end of the
  // string.
  if (pqPutMsgBytes(s, strlen(s) + 1, conn)) return EOF;
  if (conn->traceFile) fprintf(conn->traceFile, "To backend> \"%s\"\n", s);
  return 0;
}

// Copies exactly len bytes or none: if fewer are buffered it returns EOF with the cursor unmoved.
// No terminator is added to s.
int pqGetnchar(char* s, size_t len, pg_conn* conn) {
  if (len > static_cast<size_t>(conn->inEnd - conn->inCursor)) return EOF;
  memcpy(s, conn->inBuffer + conn->inCursor, len);
  conn->inCursor += static_cast<int>(len);
  if (conn->traceFile) {
    fprintf(conn->traceFile, "From backend (%lu)> ", static_cast<unsigned long>(len));
    TraceBytes(conn, s, len);
    fprintf(conn->traceFile, "\n");
  }
  return 0;
}

// Passes over bytes without copying them. The row reader uses it after noting where a value starts
// in the input buffer.
int pqSkipnchar(size_t len, pg_conn* conn) {
  if (len > static_cast<size_t>(conn->inEnd - conn->inCursor)) return EOF;
  conn->inCursor += static_cast<int>(len);
  return 0;
}

int pqPutnchar(const char* s, size_t len, pg_conn* conn) {
  if (pqPutMsgBytes(s, len, conn)) return EOF;
  if (conn->traceFile) {
    fprintf(conn->traceFile, "To backend> ");
    TraceBytes(conn, s, len);
    fprintf(conn->traceFile, "\n");
  }
  return 0;
}

// Returns EOF so that a caller can pass it straight on as its own failure. The text goes out as a
// notice and is not put in errorMessage.
int pqIntSizeNotSupported(const char* function, size_t bytes, pg_conn* conn) {
  pqInternalNotice(&conn->noticeHooks, "integer of size %lu not supported by %s",
                   static_cast<unsigned long>(bytes), function);
  return EOF;
}

void pqTraceGetInt(size_t bytes, int value, pg_conn* conn) {
  fprintf(conn->traceFile, "From backend (#%lu)> %d\n", static_cast<unsigned long>(bytes), value);
}

void pqTracePutInt(size_t bytes, int value, pg_conn* conn) {
  fprintf(conn->traceFile, "To backend (%lu#)> %d\n", static_cast<unsigned long>(bytes), value);
}

void pqTraceMsgStart(char msg_type, pg_conn* conn) {
  // A message may have no type byte; zero is then shown as a blank, since a NUL would end up in
  // the trace text.
  fprintf(conn->traceFile, "To backend> Msg %c\n", msg_type ? msg_type : ' ');
}

// Appends to the message being built. outCount stays where it is, so a flush does not send these
// bytes until the message has been counted as finished.
int pqPutMsgBytes(const void* buf, size_t len, pg_conn* conn) {
  if (pqCheckOutBufferSpace(conn->outMsgEnd + len, conn)) return EOF;
  memcpy(conn->outBuffer + conn->outMsgEnd, buf, len);
  conn->outMsgEnd += static_cast<int>(len);
  return 0;
}

void pqTraceMsgEnd(pg_conn* conn) {
  fprintf(conn->traceFile, "To backend> Msg complete, length %u\n",
          static_cast<unsigned>(conn->outMsgEnd - conn->outCount));
}

int pqSendFullBlocks(pg_conn* conn) {
  // Rounds down to whole 8192-byte blocks: with outCount 20000 it sends 16384 and leaves 3616
  // queued. Below 8192 the length is 0 and nothing is written.
  int toSend = conn->outCount - (conn->outCount % 8192);
  if (pqSendSome(conn, toSend) < 0) return EOF;
  return 0;
}

// Returns 1 when data was added, 0 when none is available now, and -1 on failure. Compaction and
// growth can both move the input, so pointers into inBuffer do not survive this call.
int pqReadData(pg_conn* conn) {
  int someread = 0;
  int nread;
  if (conn->sock < 0) {
    printfPQExpBuffer(&conn->errorMessage, "connection not open\n");
    return -1;
  }
  CompactInput(conn);
  if (conn->inBufSize - conn->inEnd < 8192) {
    if (pqCheckInBufferSpace(conn->inEnd + static_cast<size_t>(8192), conn)) {
      // Failure to grow is tolerated while at least 100 bytes are free, since a smaller read still
      // makes progress.
      if (conn->inBufSize - conn->inEnd < 100) return -1;
    }
  }

retry3:
  nread = static_cast<int>(wire_secure_read(conn, conn->inBuffer + conn->inEnd, conn->inBufSize - conn->inEnd));
  if (nread < 0) {
    if (errno == EINTR) goto retry3;
    // The socket has no more for now. someread is 1 if an earlier pass of this call already stored
    // data, so that data is still reported.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return someread;
    if (errno == ECONNRESET) goto definitelyFailed;
    return -1;
  }
  if (nread > 0) {
    conn->inEnd += nread;
    // A read that filled the buffer during a command: a stream of rows is
    // coming, taken from here on in larger reads (the buffer grows once).
    if (conn->inEnd == conn->inBufSize && conn->inBufSize < kStreamInBufferSize &&
        conn->asyncStatus == PGASYNC_BUSY)
      GrowBuffer(&conn->inBuffer, &conn->inBufSize, kStreamInBufferSize);
    // With much data already in, reads on while at least 8192 bytes are free. At inEnd 40000 in a
    // 65536-byte buffer, 25536 are free and another read follows.
    if (conn->inEnd > 32768 && (conn->inBufSize - conn->inEnd) >= 8192) {
      someread = 1;
      goto retry3;
    }
    return 1;
  }
  // Data from an earlier pass is reported before a possible end of stream, which a later call will
  // meet again.
  if (someread) return 1;
  // Under SSL a zero read can mean that no complete record has arrived, and the readiness of the
  // raw socket would not settle the question.
  if (conn->sslInUse) return 0;

  // A zero read is ambiguous here. If the socket is not readable there is simply no data; if it
  // is, one more read decides, and a second zero means the server closed the connection.
  switch (pqReadReady(conn)) {
    case 0:
      return 0;
    case 1:
      break;
    default:
      goto definitelyEOF;
  }

retry4:
  nread = static_cast<int>(wire_secure_read(conn, conn->inBuffer + conn->inEnd, conn->inBufSize - conn->inEnd));
  if (nread < 0) {
    if (errno == EINTR) goto retry4;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (errno == ECONNRESET) goto definitelyFailed;
    return -1;
  }
  if (nread > 0) {
    conn->inEnd += nread;
    return 1;
  }

definitelyEOF:
  printfPQExpBuffer(&conn->errorMessage, "%s", kEofMessage);

// A reset jumps here past the end-of-stream text, so that message does not replace what
// errorMessage holds.
definitelyFailed:
  pqDropConnection(conn, false);
  conn->status = CONN_BAD;
  return -1;
}

namespace {

// Sends the first len bytes of the outCount queued ones. Returns 0 when they are all written, 1
// when a non-blocking connection must try again later, and -1 on failure.
int pqSendSome(pg_conn* conn, int len) {
  char* ptr = conn->outBuffer;
  int remaining = conn->outCount;
  int result = 0;

  if (conn->sock < 0) {
    printfPQExpBuffer(&conn->errorMessage, "connection not open\n");
    conn->outCount = 0;
    return -1;
  }
  while (len > 0) {
    ssize_t sent = wire_secure_write(conn, ptr, len);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A full socket buffer counts as zero bytes sent, so the code below reads and then waits
        // or returns.
        sent = 0;
      } else {
        // Other write errors discard the queued output, so a later flush finds nothing to send.
        conn->outCount = 0;
        return -1;
      }
    } else {
      ptr += sent;
      len -= static_cast<int>(sent);
      remaining -= static_cast<int>(sent);
    }
    if (len > 0) {
      // Let a server that is blocked writing to us go on.
      if (pqReadData(conn) < 0) {
        result = -1;
        break;
      }
      if (conn->nonblocking) {
        result = 1;
        break;
      }
      // Waits for both directions: incoming data must be drained too, or both ends could block on
      // full buffers. A non-zero result is a failure here.
      if (pqWait(true, true, conn)) {
        result = -1;
        break;
      }
    }
  }
  // Unsent bytes move to the front, because the next send starts at outBuffer again. outCount then
  // covers just those bytes.
  if (remaining > 0 && ptr != conn->outBuffer) memmove(conn->outBuffer, ptr, remaining);
  conn->outCount = remaining;
  return result;
}

}  // namespace

int pqFlush(pg_conn* conn) {
  if (conn->traceFile) fflush(conn->traceFile);
  if (conn->outCount > 0) return pqSendSome(conn, conn->outCount);
  return 0;
}

long long pqNowMs() {
  struct timespec ts;
  // The monotonic clock is unaffected by changes to the system time, so a deadline built from it
  // keeps its length.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int pqWait(int forRead, int forWrite, pg_conn* conn) { return pqWaitTimed(forRead, forWrite, conn, (time_t)-1); }

// finish_time is an absolute time in seconds, or -1 for no limit. Returns 0 when ready, 1 on
// timeout and -1 on error.
int pqWaitTimed(int forRead, int forWrite, pg_conn* conn, time_t finish_time) {
  int result = pqSocketCheck(conn, forRead, forWrite, finish_time);
  if (result < 0) return -1;
  if (result == 0) {
    printfPQExpBuffer(&conn->errorMessage, "timeout expired\n");
    return 1;
  }
  return 0;
}

// Returns 0 only when the time runs out while the command is still busy. A result of 1 also covers
// a null connection, a closed socket and failed reads, so it does not mean success.
int PQwaitResult(pg_conn* conn, int timeout_ms) {
  if (!conn) return 1;
  const long long deadline = pqNowMs() + (timeout_ms > 0 ? timeout_ms : 0);
  while (PQisBusy(conn)) {
    if (conn->sock < 0) return 1;
    // Bytes already held by the SSL layer do not make the socket readable, so polling could sleep
    // while they wait; they are consumed at once.
    if (!(conn->sslInUse && wire_secure_read_pending(conn))) {
      const long long left = deadline - pqNowMs();
      if (left <= 0) return 0;
      struct pollfd input_fd;
      input_fd.fd = conn->sock;
      input_fd.events = POLLIN | POLLERR;
      input_fd.revents = 0;
      const int ready = poll(&input_fd, 1, left > INT_MAX ? INT_MAX : int(left));
      // After a signal or an elapsed poll the loop recomputes the time left from the fixed
      // deadline, so interruptions do not extend the wait.
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) continue;
      if (ready < 0) return 1;
    }
    if (!PQconsumeInput(conn)) return 1;
  }
  return 1;
}

// An end time of 0 lies in the past, so the poll gets a timeout of 0 and returns at once.
int pqReadReady(pg_conn* conn) { return pqSocketCheck(conn, 1, 0, (time_t)0); }

int pqWriteReady(pg_conn* conn) { return pqSocketCheck(conn, 0, 1, (time_t)0); }

// Returns a positive value when ready, 0 when the end time passed and -1 on error, with
// errorMessage set.
int pqSocketCheck(pg_conn* conn, int forRead, int forWrite, time_t end_time) {
  if (!conn) return -1;
  if (conn->sock < 0) {
    printfPQExpBuffer(&conn->errorMessage, "invalid socket\n");
    return -1;
  }
  if (forRead && conn->sslInUse && wire_secure_read_pending(conn)) return 1;
  int result;
  if (forRead && !forWrite && end_time == (time_t)-1 && conn->waitTick) {
    // The same wait in slices, with the owner's tick between them. A
    // cancel request that reaches the server before the command it is for
    // is dropped there, and the wait for that command's answer would then
    // never end; the tick lets the owner send the request again while the
    // call still waits. Waits with a deadline, or for writing, have an end of
    // their own and take no ticks.
    struct pollfd input_fd;
    input_fd.fd = conn->sock;
    input_fd.events = POLLIN | POLLERR;
    for (;;) {
      input_fd.revents = 0;
      result = poll(&input_fd, 1, conn->waitTickMs);
      if (result < 0 && errno == EINTR) continue;
      // Zero means just that one slice ran out; readiness or an error ends the loop.
      if (result != 0) break;
      conn->waitTick(conn->waitTickArg);
    }
  } else {
    do {
      // end_time is absolute, so a retry after a signal keeps the same deadline.
      result = pqSocketPoll(conn->sock, forRead, forWrite, end_time);
    } while (result < 0 && errno == EINTR);
  }
  if (result < 0) {
    char sebuf[256];
    printfPQExpBuffer(&conn->errorMessage, "select() failed: %s\n", pqStrerror(errno, sebuf, sizeof(sebuf)));
  }
  return result;
}

int pqSocketPoll(int sock, int forRead, int forWrite, time_t end_time) {
  if (!forRead && !forWrite) return 0;
  struct pollfd input_fd;
  input_fd.fd = sock;
  input_fd.events = POLLERR;
  input_fd.revents = 0;
  if (forRead) input_fd.events |= POLLIN;
  if (forWrite) input_fd.events |= POLLOUT;
  for (;;) {
    int timeout_ms = -1;
    bool clamped = false;
    if (end_time != (time_t)-1) {
      // Deadlines are compared in whole seconds of wall-clock time: with now 1000 and end_time
      // 1005 the timeout is 5000 ms, and a past deadline gives 0.
      time_t now = time(nullptr);
      // In 64 bits and clamped: a deadline weeks away overflows an int of milliseconds.
      int64_t ms = end_time > now ? static_cast<int64_t>(end_time - now) * 1000 : 0;
      if (ms > INT_MAX) {
        ms = INT_MAX;
        clamped = true;
      }
      timeout_ms = static_cast<int>(ms);
    }
    int result = poll(&input_fd, 1, timeout_ms);
    // A clamped wait that ran out has not reached the deadline yet.
    if (result != 0 || !clamped) return result;
  }
}

// Formats a client-side notice, wraps it in a result and passes it to the notice receiver. Text
// beyond 1023 bytes is cut.
void pqInternalNotice(const PGNoticeHooks* hooks, const char* fmt, ...) {
  char msgBuf[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(msgBuf, sizeof(msgBuf), fmt, args);
  va_end(args);
  msgBuf[sizeof(msgBuf) - 1] = '\0';
  if (hooks->noticeRec == nullptr) return;
  pg_result* res = PQmakeEmptyPGresult(nullptr, PGRES_NONFATAL_ERROR);
  if (!res) return;
  // The result is made without a connection, so the hooks have to be copied in before the receiver
  // is called through them.
  res->noticeHooks = *hooks;
  pqSaveMessageField(res, PG_DIAG_MESSAGE_PRIMARY, msgBuf);
  pqSaveMessageField(res, PG_DIAG_SEVERITY, "NOTICE");
  pqSaveMessageField(res, PG_DIAG_SEVERITY_NONLOCALIZED, "NOTICE");
  size_t len = strlen(msgBuf);
  // Two extra bytes hold the newline and the NUL. The memory belongs to the result, and PQclear
  // below releases it, so a receiver must not keep pointers into it.
  res->errorMessage = static_cast<char*>(PQresultAlloc(res, len + 2));
  if (res->errorMessage) {
    memcpy(res->errorMessage, msgBuf, len);
    res->errorMessage[len] = '\n';
    res->errorMessage[len + 1] = '\0';
    (*res->noticeHooks.noticeRec)(res->noticeHooks.noticeRecArg, res);
  }
  PQclear(res);
}
