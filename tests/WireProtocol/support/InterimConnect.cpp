// Interim connect side for the wire tests: plain-socket read/write, a trust-only
// connect and the connection accessors. Every definition is weak, so the client's own
// connect side (when linked) replaces it without a clash.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WireInternal.h"

// Takes a connection from option strings to a ready session. The two connect functions parse
// options into a pg_conn, then InterimConnectDB opens the socket, sends the start-up packet and
// reads replies until the connection is idle. A failure after the record exists comes back as a
// record with status CONN_BAD, which the caller still hands to PQfinish; null means that no record
// could be made. The accessors at the end read fields of the same record and answer a null
// connection with a fixed value.
#define WEAK __attribute__((weak))

WEAK ssize_t wire_secure_read(pg_conn* conn, void* ptr, size_t len) {
  ssize_t n = recv(conn->sock, ptr, len, 0);
  // The socket is non-blocking once connected, so "nothing there yet" and an interrupted call are
  // ordinary outcomes: they return -1 with errno set and leave errorMessage alone. A return of 0
  // means the peer closed.
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    // Formatting the message may change errno, and the caller still needs it to judge the failure,
    // so it is saved and put back.
    int e = errno;
    char sebuf[256];
    printfPQExpBuffer(&conn->errorMessage, "could not receive data from server: %s\n",
                      pqStrerror(e, sebuf, sizeof(sebuf)));
    errno = e;
  }
  return n;
}

WEAK ssize_t wire_secure_write(pg_conn* conn, const void* ptr, size_t len) {
  // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE would end
  // the whole test process.
  ssize_t n = send(conn->sock, ptr, len, MSG_NOSIGNAL);
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    int e = errno;
    char sebuf[256];
    printfPQExpBuffer(&conn->errorMessage, "could not send data to server: %s\n",
                      pqStrerror(e, sebuf, sizeof(sebuf)));
    errno = e;
  }
  return n;
}

// Bytes come straight from the socket with no layer that could hold some back, so waiting on the
// socket is enough.
WEAK bool wire_secure_read_pending(pg_conn*) { return false; }

WEAK void wire_secure_close(pg_conn* conn) { conn->sslInUse = false; }

WEAK void pqDropConnection(pg_conn* conn, bool flushInput) {
  wire_secure_close(conn);
  if (conn->sock >= 0) close(conn->sock);
  // With -1 here a second drop skips close() and cannot hit a descriptor number that has since
  // been reused.
  conn->sock = -1;
  // Without flushInput the bytes already received stay readable for the parser. Unsent output goes
  // in either case, as it belongs to the session that just ended.
  if (flushInput) conn->inStart = conn->inCursor = conn->inEnd = 0;
  conn->outCount = 0;
}

WEAK void pqDropServerData(pg_conn* conn) {
  while (conn->parameterStatus) {
    // The link is read before the node is freed, because the node may not be touched afterwards.
    pg_param_status* next = conn->parameterStatus->next;
    free(conn->parameterStatus);
    conn->parameterStatus = next;
  }
  conn->lastSqlstate[0] = '\0';
  conn->backendPid = conn->backendKey = 0;
  conn->serverVersion = 0;
  conn->clientEncoding = PG_SQL_ASCII;
}

WEAK void defaultNoticeReceiver(void*, const pg_result* res) {
  if (res->noticeHooks.noticeProc != nullptr)
    (*res->noticeHooks.noticeProc)(res->noticeHooks.noticeProcArg, PQresultErrorMessage(res));
}

WEAK void defaultNoticeProcessor(void*, const char* message) { fprintf(stderr, "%s", message); }

namespace {
// One lock for the whole process and not recursive: a thread that holds it must not take it again.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

bool InterimFail(pg_conn* conn) {
  conn->status = CONN_BAD;
  return false;
}

// Opens the socket of host entry 0 and runs the start-up exchange (trust only).
bool InterimConnectDB(pg_conn* conn) {
  // Further host entries are not tried, even when this one fails.
  pg_host_entry* ch = &conn->hosts[0];
  std::string port = (ch->port && *ch->port) ? ch->port : DEF_PGPORT_STR;
  int sock = -1;
  if (ch->type == CHT_UNIX_SOCKET) {
    // Host "/tmp" and port "5432" give "/tmp/.s.PGSQL.5432".
    std::string path = std::string(ch->host) + "/.s.PGSQL." + port;
    struct sockaddr_un sun;
    memset(&sun, 0, sizeof(sun));
    sun.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since strcpy also writes the terminating zero.
    if (path.size() >= sizeof(sun.sun_path)) {
      printfPQExpBuffer(&conn->errorMessage, "socket path too long\n");
      return InterimFail(conn);
    }
    strcpy(sun.sun_path, path.c_str());
    sock = socket(AF_UNIX, SOCK_STREAM, 0);
    if (sock < 0 || connect(sock, reinterpret_cast<sockaddr*>(&sun), sizeof(sun)) != 0) {
      printfPQExpBuffer(&conn->errorMessage, "could not connect to server: %s\n", strerror(errno));
      if (sock >= 0) close(sock);
      return InterimFail(conn);
    }
  } else {
    const char* name = ch->type == CHT_HOST_ADDRESS ? ch->hostaddr : ch->host;
    struct addrinfo hints, *list = nullptr;
    memset(&hints, 0, sizeof(hints));
    // Without the socket type getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    int rc = getaddrinfo(name, port.c_str(), &hints, &list);
    if (rc != 0) {
      printfPQExpBuffer(&conn->errorMessage, "could not translate host name \"%s\" to address: %s\n", name,
                        gai_strerror(rc));
      return InterimFail(conn);
    }
    // Addresses are tried in the resolver's order and the first that accepts wins. Each failed
    // socket is closed and sock set back to -1, so -1 after the loop means that none answered.
    for (struct addrinfo* a = list; a; a = a->ai_next) {
      sock = socket(a->ai_family, SOCK_STREAM, 0);
      if (sock < 0) continue;
      if (connect(sock, a->ai_addr, a->ai_addrlen) == 0) {
        memcpy(&conn->remoteAddr.addr, a->ai_addr, a->ai_addrlen);
        conn->remoteAddr.salen = static_cast<int>(a->ai_addrlen);
        break;
      }
      close(sock);
      sock = -1;
    }
    freeaddrinfo(list);
    if (sock < 0) {
      printfPQExpBuffer(&conn->errorMessage, "could not connect to server: %s\n", strerror(errno));
      return InterimFail(conn);
    }
    // Sends small protocol messages at once instead of holding them until earlier data is
    // acknowledged.
    int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  }
  // Done after connect(), which therefore blocks and reports its outcome directly. From here on,
  // waiting happens in pqWait.
  pg_set_noblock(sock);
  conn->sock = sock;
  conn->protocolVersion = PG_PROTOCOL(3, 0);

  // The start-up packet is the one message without a type byte, hence type 0. After its length
  // come the version, 196608 for 3.0, and name/value pairs of zero-terminated strings.
  if (pqPutMsgStart(0, true, conn) || pqPutInt(static_cast<int>(conn->protocolVersion), 4, conn) ||
      pqPuts("user", conn) || pqPuts(conn->user, conn) || pqPuts("database", conn) || pqPuts(conn->dbname, conn))
    return InterimFail(conn);
  if (conn->application_name && *conn->application_name &&
      (pqPuts("application_name", conn) || pqPuts(conn->application_name, conn)))
    return InterimFail(conn);
  // An empty name ends the list of pairs.
  if (pqPutc('\0', conn) || pqPutMsgEnd(conn) || pqFlush(conn)) return InterimFail(conn);

  // Authentication: only AuthenticationOk is accepted here.
  for (;;) {
    // A message that has not fully arrived is read again from its type byte on the next pass, so
    // the cursor returns to inStart each time.
    conn->inCursor = conn->inStart;
    char beresp;
    int msgLength;
    // The length counts its own four bytes but not the type byte. AuthenticationOk has length 8,
    // so four more bytes must be in the buffer before it is handled.
    if (pqGetc(&beresp, conn) || pqGetInt(&msgLength, 4, conn) ||
        conn->inEnd - conn->inCursor < msgLength - 4) {
      if (pqWait(1, 0, conn) || pqReadData(conn) < 0) return InterimFail(conn);
      continue;
    }
    if (beresp == 'E') {
      pqGetErrorNotice3(conn, true);
      return InterimFail(conn);
    }
    if (beresp != 'R') {
      printfPQExpBuffer(&conn->errorMessage, "expected authentication request from server, but received %c\n",
                        beresp);
      return InterimFail(conn);
    }
    int areq;
    pqGetInt(&areq, 4, conn);
    // Marks the message as consumed, so that the parser below starts at the one after it.
    conn->inStart = conn->inCursor;
    if (areq != 0) {
      printfPQExpBuffer(&conn->errorMessage, "authentication method %d is not supported by the test connect\n",
                        areq);
      return InterimFail(conn);
    }
    break;
  }
  // Parameter reports, key data and ReadyForQuery through the parser.
  conn->status = CONN_OK;
  // The rest of the start-up is read as if a simple query were running; ReadyForQuery then brings
  // the state to idle, which ends the loop.
  conn->asyncStatus = PGASYNC_BUSY;
  conn->queryClass = PGQUERY_SIMPLE;
  for (;;) {
    // Parsing comes before waiting, because the remaining messages may have arrived together with
    // the authentication reply. Waiting first could block on data already in the buffer.
    pqParseInput3(conn);
    if (conn->status == CONN_BAD) return false;
    if (conn->asyncStatus == PGASYNC_READY) {
      // An error during start-up.
      pg_result* res = pqPrepareAsyncResult(conn);
      PQclear(res);
      conn->asyncStatus = PGASYNC_IDLE;
      return InterimFail(conn);
    }
    if (conn->asyncStatus == PGASYNC_IDLE) break;
    if (pqWait(1, 0, conn) || pqReadData(conn) < 0) return InterimFail(conn);
  }
  // A connection that succeeded reports an empty error text.
  resetPQExpBuffer(&conn->errorMessage);
  return true;
}


}  // namespace

WEAK void pglock_thread() { pthread_mutex_lock(&g_lock); }
WEAK void pgunlock_thread() { pthread_mutex_unlock(&g_lock); }

WEAK pg_conn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname) {
  pg_conn* conn = pqMakeEmptyConn();
  if (!conn) return nullptr;
  pg_conninfo_option* options = pqConninfoArrayParse(keywords, values, &conn->errorMessage, true, expand_dbname);
  if (!options) {
    conn->status = CONN_BAD;
    return conn;
  }
  bool ok = pqFillConnectionOptions(conn, options);
  // The parsed options are released whether or not filling the record worked.
  PQconninfoFree(options);
  if (!ok || !pqConnectOptions2(conn)) {
    conn->status = CONN_BAD;
    return conn;
  }
  // The return value is not needed, as the outcome is in conn->status.
  InterimConnectDB(conn);
  return conn;
}

WEAK pg_conn* PQconnectdb(const char* conninfo) {
  pg_conn* conn = pqMakeEmptyConn();
  if (!conn) return nullptr;
  pg_conninfo_option* options = pqParseConninfo(conninfo, &conn->errorMessage, true);
  if (!options) {
    conn->status = CONN_BAD;
    return conn;
  }
  bool ok = pqFillConnectionOptions(conn, options);
  PQconninfoFree(options);
  if (!ok || !pqConnectOptions2(conn)) {
    conn->status = CONN_BAD;
    return conn;
  }
  InterimConnectDB(conn);
  return conn;
}

WEAK void PQfinish(pg_conn* conn) {
  if (!conn) return;
  // Terminate goes out on a working connection alone. A failed send is ignored because the socket
  // is closed next anyway.
  if (conn->sock >= 0 && conn->status == CONN_OK) {
    if (pqPutMsgStart('X', false, conn) == 0 && pqPutMsgEnd(conn) == 0) (void)pqFlush(conn);
  }
  pqDropConnection(conn, true);
  pqDropServerData(conn);
  pqFreeConn(conn);
}

WEAK ConnStatusType PQstatus(const pg_conn* conn) { return conn ? conn->status : CONN_BAD; }
WEAK char* PQerrorMessage(const pg_conn* conn) {
  static char nullConn[] = "connection pointer is NULL\n";
  return conn ? conn->errorMessage.chars : nullConn;
}
WEAK const char* PQsqlState(const pg_conn* conn) { return conn ? conn->lastSqlstate : "HY000"; }
WEAK const char* PQparameterStatus(const pg_conn* conn, const char* paramName) {
  if (!conn || !paramName) return nullptr;
  for (const pg_param_status* p = conn->parameterStatus; p; p = p->next)
    if (strcmp(p->name, paramName) == 0) return p->value;
  return nullptr;
}
WEAK PGTransactionStatusType PQtransactionStatus(const pg_conn* conn) {
  if (!conn || conn->status != CONN_OK) return PQTRANS_UNKNOWN;
  // Any state but idle counts as active, so the stored transaction status shows through between
  // queries only.
  if (conn->asyncStatus != PGASYNC_IDLE) return PQTRANS_ACTIVE;
  return conn->xactStatus;
}
WEAK const char* PQextendedProtocolVersion(const pg_conn* conn) {
  return (!conn || conn->status == CONN_BAD) ? nullptr : conn->server_protocol_version;
}
WEAK int PQserverVersion(const pg_conn* conn) { return (!conn || conn->status == CONN_BAD) ? 0 : conn->serverVersion; }
WEAK int PQbackendPID(const pg_conn* conn) { return (!conn || conn->status != CONN_OK) ? 0 : conn->backendPid; }
// The error value is -1 because 0 is a real encoding, PG_SQL_ASCII.
WEAK int PQclientEncoding(const pg_conn* conn) {
  return (!conn || conn->status != CONN_OK) ? -1 : conn->clientEncoding;
}
WEAK int PQsocket(const pg_conn* conn) { return conn ? conn->sock : -1; }
WEAK PGVerbosity PQsetErrorVerbosity(pg_conn* conn, PGVerbosity verbosity) {
  if (!conn) return PQERRORS_DEFAULT;
  PGVerbosity old = conn->verbosity;
  conn->verbosity = verbosity;
  return old;
}
WEAK PGContextVisibility PQsetErrorContextVisibility(pg_conn* conn, PGContextVisibility show_context) {
  if (!conn) return PQSHOW_CONTEXT_ERRORS;
  PGContextVisibility old = conn->showContext;
  conn->showContext = show_context;
  return old;
}
// A null proc changes nothing, so a caller can pass one to ask for the current receiver.
// PQsetNoticeProcessor follows the same rule.
WEAK PQnoticeReceiver PQsetNoticeReceiver(pg_conn* conn, PQnoticeReceiver proc, void* arg) {
  if (!conn) return nullptr;
  PQnoticeReceiver old = conn->noticeHooks.noticeRec;
  if (proc) {
    conn->noticeHooks.noticeRec = proc;
    conn->noticeHooks.noticeRecArg = arg;
  }
  return old;
}
WEAK PQnoticeProcessor PQsetNoticeProcessor(pg_conn* conn, PQnoticeProcessor proc, void* arg) {
  if (!conn) return nullptr;
  PQnoticeProcessor old = conn->noticeHooks.noticeProc;
  if (proc) {
    conn->noticeHooks.noticeProc = proc;
    conn->noticeHooks.noticeProcArg = arg;
  }
  return old;
}
WEAK void PQtrace(pg_conn* conn, FILE* debug_port) {
  if (!conn) return;
  conn->traceFile = debug_port;
}
// Flushes the trace file but does not close it; it stays with the caller of PQtrace.
WEAK void PQuntrace(pg_conn* conn) {
  if (!conn) return;
  if (conn->traceFile) fflush(conn->traceFile);
  conn->traceFile = nullptr;
}
