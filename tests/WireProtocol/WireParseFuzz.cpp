// libFuzzer target for the protocol 3.0 and 2.0 parsers and the COPY readers: arbitrary
// backend bytes are parsed in every query class, then every result and every row of
// COPY data is collected and freed.
//
// Build and run by hand (clang):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//         -DPLENTH_BUILD_FUZZ=ON -DPLENTH_SANITIZE=ON && cmake --build build/fuzz --target wire_parse_fuzz
//   build/fuzz/tests/WireProtocol/wire_parse_fuzz -max_total_time=300
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "WireInternal.h"

namespace {
void IgnoreNotice(void*, const pg_result*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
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
  conn->lastQuery = strdup("select a,\tb\nfrom t where x = 'ü'");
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
