// Connection lifetime: close, reset, cancel, accessors, client encoding, notice hooks
// and the thread lock.
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "WireConnect.h"
#include "WireInternal.h"

// Holds its own copy of everything a cancel request needs: it may be sent from another
// thread while the connection is being closed, or after it is gone.
struct pg_cancel {
  ProxyHop hop;
  int backendPid = 0;
  int backendKey = 0;
};

namespace {

const int CANCEL_REQUEST_CODE = (1234 << 16) | 5678;

pthread_mutex_t g_threadLockMutex = PTHREAD_MUTEX_INITIALIZER;

void DefaultThreadLock(int acquire) {
  if (acquire) {
    if (pthread_mutex_lock(&g_threadLockMutex) != 0) {
      fprintf(stderr, "failed to lock mutex\n");
      abort();
    }
  } else {
    if (pthread_mutex_unlock(&g_threadLockMutex) != 0) {
      fprintf(stderr, "failed to unlock mutex\n");
      abort();
    }
  }
}

pgthreadlock_t g_threadLock = DefaultThreadLock;

void PutInt32(unsigned char* p, int v) {
  uint32_t u = uint32_t(v);
  p[0] = uint8_t(u >> 24);
  p[1] = uint8_t(u >> 16);
  p[2] = uint8_t(u >> 8);
  p[3] = uint8_t(u);
}

// Copies prefix and, when at least two bytes remain after it, the system error text
// cut to leave room for the newline that always ends it.
void CancelError(char* errbuf, int errbufsize, const char* prefix, int errnum) {
  if (!errbuf || errbufsize <= 0) return;
  pqStrlcpy(errbuf, prefix, size_t(errbufsize));
  size_t used = strlen(errbuf);
  if (errnum && int(used) + 2 <= errbufsize) {
    char sebuf[256];
    const char* text = pqStrerror(errnum, sebuf, sizeof sebuf);
    const size_t room = size_t(errbufsize) - used - 2;
    size_t n = strlen(text);
    if (n > room) n = room;
    memcpy(errbuf + used, text, n);
    errbuf[used + n] = '\n';
    errbuf[used + n + 1] = '\0';
  }
}

// Sends a cancel request on a socket of its own; failure text goes to errbuf alone.
int InternalCancel(const ProxyHop& hop, int be_pid, int be_key, char* errbuf, int errbufsize) {
  int saveErrno = errno;
  int family = hop.viaProxy ? hop.proxyAddr.addr.ss_family : hop.remoteAddr.addr.ss_family;
  int tmpsock = socket(family, SOCK_STREAM, 0);
  if (tmpsock < 0) {
    CancelError(errbuf, errbufsize, "PQcancel() -- socket() failed: ", errno);
    errno = saveErrno;
    return 0;
  }

  PQExpBufferData hopErr;
  initPQExpBuffer(&hopErr);
  bool tcpFailure = false;
  int errnum = 0;
  int rc = pqProxyConnect(hop, tmpsock, &hopErr, &tcpFailure, &errnum);
  if (rc != 0) {
    // Whatever failed in the hop, the text is the system's for its error number;
    // the hop's own description is dropped with hopErr: a cancel only reads the
    // connection, whose own thread may be using its error message meanwhile.
    CancelError(errbuf, errbufsize, "PQcancel() -- connect() failed: ", errnum);
    termPQExpBuffer(&hopErr);
    close(tmpsock);
    errno = saveErrno;
    return 0;
  }
  termPQExpBuffer(&hopErr);

  unsigned char pkt[16];
  PutInt32(pkt, 16);
  PutInt32(pkt + 4, CANCEL_REQUEST_CODE);
  PutInt32(pkt + 8, be_pid);
  PutInt32(pkt + 12, be_key);
  ssize_t n;
  do {
    n = send(tmpsock, pkt, sizeof pkt, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n != ssize_t(sizeof pkt)) {
    CancelError(errbuf, errbufsize, "PQcancel() -- send() failed: ", n < 0 ? errno : EIO);
    close(tmpsock);
    errno = saveErrno;
    return 0;
  }
  // Wait for the server to close the socket; the answer comes on the cancelled connection.
  // A server that keeps it open holds the caller no longer than the connect
  // timeout (10 seconds without one): the request has gone out either way.
  const long long waitMs = (hop.timeoutSeconds > 0 ? hop.timeoutSeconds : 10) * 1000LL;
  const long long until = pqNowMs() + waitMs;
  for (;;) {
    const long long left = until - pqNowMs();
    if (left <= 0) break;
    struct pollfd closed;
    closed.fd = tmpsock;
    closed.events = POLLIN;
    closed.revents = 0;
    const int ready = poll(&closed, 1, left > INT_MAX ? INT_MAX : int(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c;
    do {
      n = recv(tmpsock, &c, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) break;
  }
  close(tmpsock);
  errno = saveErrno;
  return 1;
}

const char* HostEntryPassword(const pg_conn* conn) {
  if (conn->hosts && conn->whichHost >= 0 && conn->whichHost < conn->hostCount &&
      conn->hosts[conn->whichHost].password)
    return conn->hosts[conn->whichHost].password;
  return nullptr;
}

// Tells each registered event procedure that the connection was made again; the first
// that refuses leaves the connection CONN_BAD, naming it. False then.
bool FireResetEvents(pg_conn* conn) {
  for (int i = 0; i < conn->eventCount; i++) {
    PGEventConnReset info{conn};
    if (!conn->events[i].proc(PGEVT_CONNRESET, &info, conn->events[i].passThrough)) {
      conn->status = CONN_BAD;
      printfPQExpBuffer(&conn->errorMessage, "PGEventProc \"%s\" failed during PGEVT_CONNRESET event\n",
                        conn->events[i].name ? conn->events[i].name : "");
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- closing and reset ----

void PQfinish(pg_conn* conn) {
  if (!conn) return;
  for (int i = 0; i < conn->eventCount; i++) {
    PGEventConnDestroy info{conn};
    (void)conn->events[i].proc(PGEVT_CONNDESTROY, &info, conn->events[i].passThrough);
  }
  pqCloseConnection(conn);
  pqFreeConn(conn);
}

void PQreset(pg_conn* conn) {
  if (!conn) return;
  pqCloseConnection(conn);
  // The reset event is news of a connection made again: a failed reconnect has none.
  if (pqConnectDBStart(conn) && connectDBComplete(conn)) (void)FireResetEvents(conn);
}

int PQresetStart(pg_conn* conn) {
  if (!conn) return 0;
  pqCloseConnection(conn);
  return pqConnectDBStart(conn);
}

PostgresPollingStatusType PQresetPoll(pg_conn* conn) {
  if (!conn) return POLL_FAILED;
  PostgresPollingStatusType status = PQconnectPoll(conn);
  if (status == POLL_OK && !FireResetEvents(conn)) return POLL_FAILED;
  return status;
}

// ---- cancel ----

pg_cancel* PQgetCancel(pg_conn* conn) {
  if (!conn || conn->sock < 0) return nullptr;
  pg_cancel* c = new (std::nothrow) pg_cancel;
  if (!c) return nullptr;
  try {
    pqMakeProxyHop(conn, &c->hop);
  } catch (const std::bad_alloc&) {
    delete c;
    return nullptr;
  }
  c->backendPid = conn->backendPid;
  c->backendKey = conn->backendKey;
  return c;
}

void PQfreeCancel(pg_cancel* cancel) { delete cancel; }

int PQcancel(pg_cancel* cancel, char* errbuf, int errbufsize) {
  if (!cancel) {
    if (errbuf && errbufsize > 0) pqStrlcpy(errbuf, "PQcancel() -- no cancel object supplied", size_t(errbufsize));
    return 0;
  }
  return InternalCancel(cancel->hop, cancel->backendPid, cancel->backendKey, errbuf, errbufsize);
}

int PQrequestCancel(pg_conn* conn) {
  if (!conn) return 0;
  if (conn->sock < 0) {
    printfPQExpBuffer(&conn->errorMessage, "PQrequestCancel() -- connection is not open\n");
    return 0;
  }
  if (PQExpBufferDataBroken(conn->errorMessage)) return 0;
  ProxyHop hop;
  try {
    pqMakeProxyHop(conn, &hop);
  } catch (const std::bad_alloc&) {
    printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
    return 0;
  }
  // Written straight into the error buffer's space.
  int r = InternalCancel(hop, conn->backendPid, conn->backendKey, conn->errorMessage.chars,
                         conn->errorMessage.capacity);
  if (!r) conn->errorMessage.used = int(strlen(conn->errorMessage.chars));
  return r;
}

// ---- accessors ----

char* PQdb(const pg_conn* conn) { return conn ? conn->dbname : nullptr; }
char* PQuser(const pg_conn* conn) { return conn ? conn->user : nullptr; }
char* PQtty(const pg_conn* conn) { return conn ? conn->tty : nullptr; }
char* PQoptions(const pg_conn* conn) { return conn ? conn->options : nullptr; }

char* PQpass(const pg_conn* conn) {
  if (!conn) return nullptr;
  const char* p = HostEntryPassword(conn);
  if (!p) p = conn->password;
  return const_cast<char*>(p ? p : "");
}

char* PQhost(const pg_conn* conn) {
  if (!conn) return nullptr;
  if (!conn->hosts || conn->whichHost < 0 || conn->whichHost >= conn->hostCount) return const_cast<char*>("");
  const pg_host_entry* ch = &conn->hosts[conn->whichHost];
  if (ch->host && ch->host[0]) return ch->host;
  if (ch->hostaddr && ch->hostaddr[0]) return ch->hostaddr;
  return const_cast<char*>("");
}

char* PQport(const pg_conn* conn) {
  if (!conn) return nullptr;
  if (!conn->hosts || conn->whichHost < 0 || conn->whichHost >= conn->hostCount) return const_cast<char*>("");
  return conn->hosts[conn->whichHost].port;
}

ConnStatusType PQstatus(const pg_conn* conn) { return conn ? conn->status : CONN_BAD; }

PGTransactionStatusType PQtransactionStatus(const pg_conn* conn) {
  if (!conn || conn->status != CONN_OK) return PQTRANS_UNKNOWN;
  if (conn->asyncStatus != PGASYNC_IDLE) return PQTRANS_ACTIVE;
  return conn->xactStatus;
}

const char* PQparameterStatus(const pg_conn* conn, const char* paramName) {
  if (!conn || !paramName) return nullptr;
  for (const pg_param_status* p = conn->parameterStatus; p; p = p->next)
    if (strcmp(p->name, paramName) == 0) return p->value;
  return nullptr;
}

const char* PQstandardConformingStrings(const pg_conn* conn) {
  return conn ? conn->stdStringsStatus : nullptr;
}

int PQprotocolVersion(const pg_conn* conn) {
  if (!conn || conn->status == CONN_BAD) return 0;
  return int(PG_PROTOCOL_MAJOR(conn->protocolVersion));
}

const char* PQextendedProtocolVersion(const pg_conn* conn) {
  if (!conn || conn->status == CONN_BAD) return nullptr;
  return conn->server_protocol_version ? conn->server_protocol_version : "0";
}

uint32_t PQextendedProtocolChanges(const pg_conn* conn) {
  return conn ? conn->server_protocol_changes : 0;
}

int PQserverVersion(const pg_conn* conn) {
  if (!conn || conn->status == CONN_BAD) return 0;
  return conn->serverVersion;
}

char* PQerrorMessage(const pg_conn* conn) {
  if (!conn) return const_cast<char*>("connection pointer is NULL\n");
  return conn->errorMessage.chars ? conn->errorMessage.chars : const_cast<char*>("");
}

const char* PQsqlState(const pg_conn* conn) { return conn ? conn->lastSqlstate : "HY000"; }

int PQsocket(const pg_conn* conn) { return conn ? conn->sock : -1; }

int PQbackendPID(const pg_conn* conn) {
  if (!conn || conn->status != CONN_OK) return 0;
  return conn->backendPid;
}

int PQconnectionNeedsPassword(const pg_conn* conn) {
  if (!conn) return 0;
  const char* p = PQpass(conn);
  return conn->passwordNeeded && (!p || !p[0]) ? 1 : 0;
}

int PQconnectionUsedPassword(const pg_conn* conn) { return conn && conn->passwordNeeded ? 1 : 0; }

int PQclientEncoding(const pg_conn* conn) {
  if (!conn || conn->status != CONN_OK) return -1;
  return conn->clientEncoding;
}

int PQsetClientEncoding(pg_conn* conn, const char* encoding) {
  if (!conn || conn->status != CONN_OK || !encoding) return -1;
  char localeEnc[64];
  if (strcmp(encoding, "auto") == 0) {
    const char* name = pg_encoding_to_char(pg_get_encoding_from_locale(nullptr, true));
    pqStrlcpy(localeEnc, name ? name : "", sizeof localeEnc);
    encoding = localeEnc;
  }
  if (strlen(encoding) + 28 > 128) return -1;
  // Only a canonical name of the encoding table reaches the SQL text.
  int id = pg_char_to_encoding(encoding);
  const char* canonical = id >= 0 ? pg_encoding_to_char(id) : nullptr;
  if (!canonical || !canonical[0]) return -1;
  char qbuf[128];
  snprintf(qbuf, sizeof qbuf, "set client_encoding to '%s'", canonical);
  pg_result* res = PQexec(conn, qbuf);
  if (!res) return -1;
  int status = -1;
  if (PQresultStatus(res) == PGRES_COMMAND_OK) {
    status = 0;
    if (PG_PROTOCOL_MAJOR(conn->protocolVersion) < 3) pqSaveParameterStatus(conn, "client_encoding", canonical);
  }
  PQclear(res);
  return status;
}

PGVerbosity PQsetErrorVerbosity(pg_conn* conn, PGVerbosity verbosity) {
  if (!conn) return PQERRORS_DEFAULT;
  PGVerbosity old = conn->verbosity;
  conn->verbosity = verbosity;
  return old;
}

PGContextVisibility PQsetErrorContextVisibility(pg_conn* conn, PGContextVisibility show_context) {
  if (!conn) return PQSHOW_CONTEXT_ERRORS;
  PGContextVisibility old = conn->showContext;
  conn->showContext = show_context;
  return old;
}

void PQtrace(pg_conn* conn, FILE* debug_port) {
  if (!conn) return;
  PQuntrace(conn);
  conn->traceFile = debug_port;
}

void PQuntrace(pg_conn* conn) {
  if (!conn) return;
  if (conn->traceFile) fflush(conn->traceFile);
  conn->traceFile = nullptr;
}

PQnoticeReceiver PQsetNoticeReceiver(pg_conn* conn, PQnoticeReceiver proc, void* arg) {
  if (!conn) return nullptr;
  PQnoticeReceiver old = conn->noticeHooks.noticeRec;
  if (proc) {
    conn->noticeHooks.noticeRec = proc;
    conn->noticeHooks.noticeRecArg = arg;
  }
  return old;
}

PQnoticeProcessor PQsetNoticeProcessor(pg_conn* conn, PQnoticeProcessor proc, void* arg) {
  if (!conn) return nullptr;
  PQnoticeProcessor old = conn->noticeHooks.noticeProc;
  if (proc) {
    conn->noticeHooks.noticeProc = proc;
    conn->noticeHooks.noticeProcArg = arg;
  }
  return old;
}

void PQsetWaitTick(pg_conn* conn, PQwaitTick tick, void* arg, int interval_ms) {
  if (!conn) return;
  conn->waitTick = interval_ms > 0 ? tick : nullptr;
  conn->waitTickArg = arg;
  conn->waitTickMs = interval_ms;
}

void defaultNoticeReceiver(void*, const pg_result* res) {
  if (res && res->noticeHooks.noticeProc)
    res->noticeHooks.noticeProc(res->noticeHooks.noticeProcArg, PQresultErrorMessage(res));
}

void defaultNoticeProcessor(void*, const char* message) { fprintf(stderr, "%s", message); }

// ---- thread lock ----

pgthreadlock_t PQregisterThreadLock(pgthreadlock_t newhandler) {
  pgthreadlock_t prev = g_threadLock;
  g_threadLock = newhandler ? newhandler : DefaultThreadLock;
  return prev;
}

void pglock_thread() { g_threadLock(1); }
void pgunlock_thread() { g_threadLock(0); }
