// libFuzzer target for what the client reads from a server or proxy. The first byte picks:
// - bits 5-6 = 01: the replies read before start-up (the answer to the TLS request, the
//   first message, authentication requests, the start-up reports and the writable check),
//   fed through a socket pair to the connect state machine;
// - bits 5-6 = 10: the HTTP CONNECT proxy reply;
// - otherwise the protocol 3.0 and 2.0 parsers and the COPY readers: arbitrary backend
//   bytes are parsed in every query class, then every result and every row of COPY data
//   is collected and freed.
//
// Build and run by hand (clang):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//         -DPLENTH_BUILD_FUZZ=ON -DPLENTH_SANITIZE=ON && cmake --build build/fuzz --target wire_parse_fuzz
//   build/fuzz/tests/WireProtocol/wire_parse_fuzz -max_total_time=300
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "WireConnect.h"
#include "WireInternal.h"

namespace {
void IgnoreNotice(void*, const pg_result*) {}

// A socket pair whose first end reads data (as much as the pair's buffer takes), then end
// of file; what the client writes to it is left unread. false when none can be had.
bool FeedSocket(const uint8_t* data, size_t size, int sv[2]) {
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
  fcntl(sv[1], F_SETFL, fcntl(sv[1], F_GETFL) | O_NONBLOCK);
  while (size > 0) {
    ssize_t n = send(sv[1], data, size, MSG_NOSIGNAL);
    if (n <= 0) break;
    data += n;
    size -= size_t(n);
  }
  shutdown(sv[1], SHUT_WR);
  return true;
}

void PreStartup(uint8_t flags, const uint8_t* data, size_t size) {
  static const char* const kModes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
  int sv[2];
  if (!FeedSocket(data, size, sv)) return;
  pg_conn* conn = pqMakeEmptyConn();
  if (!conn) {
    close(sv[0]);
    close(sv[1]);
    return;
  }
  conn->noticeHooks.noticeRec = IgnoreNotice;
  conn->sock = sv[0];
  pg_set_noblock(sv[0]);
  conn->sslmode = strdup(kModes[((flags >> 1) & 7) % 6]);
  conn->user = strdup("fuzz");
  conn->dbname = strdup("fuzz");
  conn->password = strdup("pw");
  conn->aad_token = strdup("token");
  if (flags & 16) conn->target_session_attrs = strdup("read-write");
  conn->protocolVersion = PG_PROTOCOL(3, 0);
  conn->sendAppname = true;
  conn->allowSslTry = conn->sslmode[0] != 'd';
  conn->waitSslTry = false;
  // The TLS request's answer first, or the server's first message at once.
  conn->status = (flags & 1) ? CONN_AWAITING_RESPONSE : CONN_SSL_STARTUP;
  for (int i = 0; i < 1000; i++) {
    PostgresPollingStatusType r = PQconnectPoll(conn);
    if (r == POLL_OK || r == POLL_FAILED) break;
  }
  pqDropConnection(conn, true);
  pqFreeConn(conn);
  close(sv[1]);
}

void ProxyReply(const uint8_t* data, size_t size) {
  int sv[2];
  if (!FeedSocket(data, size, sv)) return;
  PQExpBufferData err;
  initPQExpBuffer(&err);
  (void)pqProxyReadReply(sv[0], -1, &err);
  termPQExpBuffer(&err);
  close(sv[0]);
  close(sv[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if ((data[0] & 0x60) == 0x20) {
    PreStartup(data[0], data + 1, size - 1);
    return 0;
  }
  if ((data[0] & 0x60) == 0x40) {
    ProxyReply(data + 1, size - 1);
    return 0;
  }
  pg_conn* conn = pqMakeEmptyConn();
  if (!conn) return 0;
  conn->noticeHooks.noticeRec = IgnoreNotice;
  conn->status = CONN_OK;
  // First byte: query class, extension level, single-row mode, protocol 2.0.
  bool v2 = (data[0] & 16) != 0;
  conn->protocolVersion = v2 ? PG_PROTOCOL(2, 0) : PG_PROTOCOL(3, 0);
  conn->queryClass = static_cast<PGQueryClass>(data[0] & 3);
  conn->server_protocol_version = strdup((data[0] & 4) ? "1" : "0");
  conn->singleRowMode = (data[0] & 8) != 0 && conn->queryClass <= PGQUERY_EXTENDED;
  pqSetLastQuery(conn, "select a,\tb\nfrom t where x = 'ü'");
  conn->asyncStatus = PGASYNC_BUSY;
  data++;
  size--;
  // A message that announces far more than the input holds would only make the parser
  // reserve that much and wait: stop the input before it, to keep runs fast.
  for (size_t pos = 0; !v2 && pos + 5 <= size;) {
    uint32_t len = (uint32_t(data[pos + 1]) << 24) | (uint32_t(data[pos + 2]) << 16) |
                   (uint32_t(data[pos + 3]) << 8) | data[pos + 4];
    if (len >= 4 && len > 65536 && len - 4 > size - pos - 5) {
      size = pos;
      break;
    }
    if (len < 4) break;
    pos += 1 + static_cast<size_t>(len);
  }
  if (pqCheckInBufferSpace(size, conn) == 0) {
    memcpy(conn->inBuffer, data, size);
    conn->inEnd = static_cast<int>(size);
  }
  // Collect without touching a socket: parse, hand over ready results, stop when stuck.
  for (int guard = 0; guard < 100000; guard++) {
    pqParseInput(conn);
    if (conn->asyncStatus == PGASYNC_COPY_OUT || conn->asyncStatus == PGASYNC_COPY_BOTH) {
      char* row = nullptr;
      int n = PQgetCopyData(conn, &row, 1);
      PQfreemem(row);
      if (n == 0 || n == -2) break;
      if (n == -1 && conn->asyncStatus == PGASYNC_COPY_IN) break;
      continue;
    }
    if (conn->asyncStatus == PGASYNC_READY) {
      pg_result* r = pqPrepareAsyncResult(conn);
      if (r) {
        for (int i = 0; i < r->rowCount && i < 4; i++)
          for (int j = 0; j < r->columnCount; j++) (void)PQgetCell(r, i, j).value[0];
        char* m = PQresultVerboseErrorMessage(r, PQERRORS_VERBOSE, PQSHOW_CONTEXT_ALWAYS);
        free(m);
        (void)PQcmdTuples(r);
        PQclear(r);
      }
      conn->asyncStatus = PGASYNC_BUSY;
      continue;
    }
    if (conn->asyncStatus != PGASYNC_BUSY) break;
    // Busy with no complete message left.
    break;
  }
  while (pg_notify* n = conn->notifyHead) {
    conn->notifyHead = n->next;
    free(n);
  }
  pqDropConnection(conn, true);
  pqFreeConn(conn);
  return 0;
}
