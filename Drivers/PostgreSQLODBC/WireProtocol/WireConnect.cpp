/*
 * Opens PostgreSQL sessions directly or through an HTTP CONNECT proxy, with TLS negotiation,
 * authentication and fallback over several hosts and addresses. The public entry points build a
 * pg_conn, fill in its options and let pqConnectDBStart take the first step; PQconnectPoll then
 * moves conn->status forward and returns which socket readiness it needs next. connectDBComplete
 * is the blocking driver that waits for that readiness and calls it again. A failing step does not
 * pick its successor itself: it sets tryNextAddr or tryNextHost, and the code after keep_going
 * acts on it. Messages of failed attempts collect in errorMessage, so a final failure can list
 * them.
 */
#include "WireConnect.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WireAuth.h"
#include "WireScram.h"
#include "WireTls.h"

namespace {

// Sent where a start-up packet carries its protocol version, high byte first: 1234 is 0x04D2 and
// 5679 is 0x162F, so the wire bytes are 04 D2 16 2F.
const int NEGOTIATE_SSL_CODE = (1234 << 16) | 5679;
// Bounds both directions of the proxy exchange: the CONNECT request built in pqMakeProxyHop and
// the reply header read in pqProxyReadReply.
const int kProxyBufSize = 4096;
// On Linux sun_path holds 108 bytes, so 107 leaves room for the closing NUL.
const int kUnixPathMax = 107;

bool IsUnix(int family) { return family == AF_UNIX; }

bool Nonempty(const char* s) { return s && s[0]; }

// Integer text with optional surrounding blanks; false when it is not one.
bool ParseInt(const char* s, int* out) {
  // strtol skips leading blanks itself, so only trailing ones need the loop below. " 5432 " gives
  // 5432, while "5432x" and "" give false and leave *out untouched.
  if (!s) return false;
  char* end;
  errno = 0;
  long v = strtol(s, &end, 10);
  // end == s catches a text without digits. The INT_MIN and INT_MAX tests matter where long is 64
  // bits wide: there strtol accepts 3000000000 without ERANGE, and the cast to int would change
  // it.
  if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') end++;
  if (*end) return false;
  *out = int(v);
  return true;
}

// Leading integer of a text, as atoi reads it, but clamped to int instead of
// overflowing.
int LeadingIntClamped(const char* s) {
  errno = 0;
  // strtoll saturates at the limits of long long, so even an endless row of digits reaches the
  // clamps below. "30s" gives 30, "abc" gives 0 and "99999999999" gives INT_MAX.
  long long v = strtoll(s, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

// now + seconds, clamped to what time_t holds (32 bits on i386).
time_t DeadlineAfter(int seconds) {
  // The sum is formed in long long so that a large timeout cannot wrap a 32-bit time_t into the
  // past, which would make the deadline expire at once.
  const long long sum = (long long)time(nullptr) + seconds;
  const long long maxT = sizeof(time_t) >= 8 ? LLONG_MAX : (long long)INT_MAX;
  return time_t(sum > maxT ? maxT : sum);
}

// Null while whichHost is still -1, before the first host is chosen, or when there is no host
// list; callers must handle that.
const pg_host_entry* CurrentHost(const pg_conn* conn) {
  if (!conn->hosts || conn->whichHost < 0 || conn->whichHost >= conn->hostCount) return nullptr;
  return &conn->hosts[conn->whichHost];
}

// Yields "" instead of null, so the result can go straight into a %s.
const char* DisplayHost(const pg_host_entry* ch) {
  if (!ch) return "";
  const char* h = ch->type == CHT_HOST_ADDRESS ? ch->hostaddr : ch->host;
  return h ? h : "";
}

const char* DisplayPort(const pg_host_entry* ch) { return ch && Nonempty(ch->port) ? ch->port : DEF_PGPORT_STR; }

// Takes the error number as an argument because it may come from errno or from SO_ERROR. It reads
// conn->remoteAddr, which must therefore be filled in before the connect is tried.
void ConnectFailureMessage(pg_conn* conn, int errorno) {
  char sebuf[256];
  const char* errText = pqStrerror(errorno, sebuf, sizeof sebuf);
  if (IsUnix(conn->remoteAddr.addr.ss_family)) {
    const sockaddr_un* un = reinterpret_cast<const sockaddr_un*>(&conn->remoteAddr.addr);
    appendPQExpBuffer(&conn->errorMessage,
                      "could not connect to server: %s\n\tIs the server running locally and accepting\n"
                      "\tconnections on Unix domain socket \"%s\"?\n",
                      errText, un->sun_path);
    return;
  }
  const pg_host_entry* ch = CurrentHost(conn);
  char hostAddr[NI_MAXHOST];
  if (ch && ch->type == CHT_HOST_ADDRESS && ch->hostaddr)
    pqStrlcpy(hostAddr, ch->hostaddr, sizeof hostAddr);
  else if (pg_getnameinfo_all(&conn->remoteAddr.addr, conn->remoteAddr.salen, hostAddr, sizeof hostAddr, nullptr,
                              0, NI_NUMERICHOST) != 0)
    pqStrlcpy(hostAddr, "???", sizeof hostAddr);
  const char* displayed = DisplayHost(ch);
  const char* port = DisplayPort(ch);
  // The address in parentheses is added only for a host name that differs from it, so the user
  // sees which of the name's addresses failed and no address is printed twice.
  if (ch && ch->type == CHT_HOST_NAME && strcmp(displayed, hostAddr) != 0)
    appendPQExpBuffer(&conn->errorMessage,
                      "could not connect to server: %s\n\tIs the server running on host \"%s\" (%s) and accepting\n"
                      "\tTCP/IP connections on port %s?\n",
                      errText, displayed, hostAddr, port);
  else
    appendPQExpBuffer(&conn->errorMessage,
                      "could not connect to server: %s\n\tIs the server running on host \"%s\" and accepting\n"
                      "\tTCP/IP connections on port %s?\n",
                      errText, displayed, port);
}

// -1 error (message written), 0 off, 1 on.
int UseKeepalives(pg_conn* conn) {
  // Without the option keepalives are on.
  if (!conn->keepalives) return 1;
  int val;
  if (!ParseInt(conn->keepalives, &val)) {
    appendPQExpBufferStr(&conn->errorMessage, "keepalives parameter must be an integer\n");
    return -1;
  }
  // Any nonzero number turns them on, negative ones included.
  return val != 0 ? 1 : 0;
}

// Writes its own message on failure, so callers only pass the result on.
bool SetSockOpt(pg_conn* conn, int level, int opt, const char* name, int value) {
  if (setsockopt(conn->sock, level, opt, &value, sizeof value) < 0) {
    char sebuf[256];
    appendPQExpBuffer(&conn->errorMessage, "setsockopt(%s) failed: %s\n", name,
                      pqStrerror(errno, sebuf, sizeof sebuf));
    return false;
  }
  return true;
}

bool SetKeepaliveOption(pg_conn* conn, const char* text, int opt, const char* name) {
  // An option that was not given leaves the system's own setting in place.
  if (!text) return true;
  int v = 0;
  // A text that is no clean integer still counts by its leading digits: "30s" becomes 30, and a
  // text without digits becomes 0.
  if (!ParseInt(text, &v)) v = LeadingIntClamped(text);
  if (v < 0) v = 0;
  return SetSockOpt(conn, IPPROTO_TCP, opt, name, v);
}

// addrListFamily must still be the family the list was looked up with, because the release depends
// on it; this is why the lookups set it together with the list. addrCur points into the list and
// has to go with it.
void ReleaseAddrList(pg_conn* conn) {
  if (conn->addrList) {
    pg_freeaddrinfo_all(conn->addrListFamily, conn->addrList);
    conn->addrList = nullptr;
    conn->addrCur = nullptr;
  }
}

// An error text without a length, read before start-up, must end within this many bytes:
// a peer that never sends the NUL must not make the client buffer without bound.
const int kMaxPreStartupText = 8192;

// False (with a message) when kMaxPreStartupText bytes from the cursor hold no NUL.
bool PreStartupTextEnds(pg_conn* conn) {
  // The cursor must stand on the first byte of the text. With fewer than 8192 bytes buffered the
  // answer is true even without a NUL, since the end may still arrive; a text of 8191 bytes plus
  // its NUL just passes.
  int avail = conn->inEnd - conn->inCursor;
  if (avail < kMaxPreStartupText || memchr(conn->inBuffer + conn->inCursor, '\0', size_t(kMaxPreStartupText)))
    return true;
  appendPQExpBuffer(&conn->errorMessage, "error message from server during startup is longer than %d bytes\n",
                    kMaxPreStartupText);
  return false;
}

// After the server refused the start-up: "allow" tries once more with TLS, "prefer" once
// more without it. Clears the flag that allowed the retry, so each happens once per address.
bool RetryTlsAfterError(pg_conn* conn) {
  // The first letter is enough to tell the modes apart. The caller must follow a true result with
  // needNewConnection and not with resetStateMachine: the reset would restore the flags cleared
  // here, and the retry would repeat without end.
  const char mode = conn->sslmode ? conn->sslmode[0] : '\0';
  // In "allow" mode both flags start out true, which makes CONN_MADE skip the TLS request.
  // Clearing waitSslTry lets the next connection send it.
  if (mode == 'a' && !conn->sslInUse && conn->allowSslTry && conn->waitSslTry) {
    conn->waitSslTry = false;
    return true;
  }
  if (mode == 'p' && conn->sslInUse && conn->allowSslTry && !conn->waitSslTry) {
    conn->allowSslTry = false;
    return true;
  }
  return false;
}

// A courtesy to the server before the socket is dropped. Failures are ignored because the
// connection is given up either way.
void SendTerminate(pg_conn* conn) {
  if (conn->sock >= 0 && pqPutMsgStart('X', false, conn) == 0 && pqPutMsgEnd(conn) == 0) (void)pqFlush(conn);
}

// poll() on one socket until the deadline (pqNowMs() time, -1: none). >0 ready, 0 timeout,
// <0 error.
int WaitSocket(int sock, bool forRead, long long deadlineMs) {
  for (;;) {
    struct pollfd p;
    p.fd = sock;
    p.events = short(forRead ? POLLIN : POLLOUT);
    p.revents = 0;
    int ms = -1;
    if (deadlineMs >= 0) {
      // The time left is worked out again on each pass, so repeated signals cannot stretch the
      // wait beyond the deadline.
      long long left = deadlineMs - pqNowMs();
      // A deadline already passed gives 0, which still checks the socket once without waiting.
      // Longer waits are cut to INT_MAX because poll takes an int.
      ms = left <= 0 ? 0 : left > INT_MAX ? INT_MAX : int(left);
    }
    int rc = poll(&p, 1, ms);
    if (rc < 0 && errno == EINTR) continue;
    return rc;
  }
}

// The status line of a proxy reply opens a tunnel only when it is "HTTP/1.x 2xx", alone
// or followed by a blank and a reason: a reply that merely has a "2" in the tenth byte
// ("HTTP/1.1 2000", "HTTP/1.1 20x") is no success, and a tunnel must not be assumed on it.
bool ProxyStatusOk(const std::string& line) {
  // The size test comes first because the others index up to line[11]. In "HTTP/1.1 200" the minor
  // version is at 7, the blank at 8 and the status at 9 to 11, which makes exactly 12 characters.
  if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || (line[7] != '0' && line[7] != '1') ||
      line[8] != ' ' || line[9] != '2' || !isdigit(static_cast<unsigned char>(line[10])) ||
      !isdigit(static_cast<unsigned char>(line[11])))
    return false;
  return line.size() == 12 || line[12] == ' ';
}

// A failed TCP connect to the proxy names the proxy, not the server: the server was never
// reached, and a message asking whether it runs would send the user to the wrong machine.
void ProxyConnectFailure(const ProxyHop& hop, PQExpBuffer err, const char* errText) {
  appendPQExpBuffer(err,
                    "could not connect to proxy server: %s\n\tIs the proxy running on host \"%s\" and accepting\n"
                    "\tTCP/IP connections on port %s?\n",
                    errText, hop.proxyHost.c_str(), hop.proxyPort.c_str());
}

// Connects to the proxy, sends the CONNECT request and reads the reply; 0 means the socket now
// carries bytes to and from the server. It expects a non-blocking socket, since otherwise connect
// itself could wait past the deadline. On -1 both err and *errnum are set.
int ProxyHopThroughProxy(const ProxyHop& hop, int sock, PQExpBuffer err, int* errnum) {
  char sebuf[256];
  // -1 tells WaitSocket to wait without limit. The multiplication is done in long long, so a large
  // timeout cannot overflow int.
  const long long deadline = hop.timeoutSeconds > 0 ? pqNowMs() + hop.timeoutSeconds * 1000LL : -1;
  if (connect(sock, reinterpret_cast<const sockaddr*>(&hop.proxyAddr.addr), socklen_t(hop.proxyAddr.salen)) < 0) {
    if (errno != EINPROGRESS && errno != EINTR) {
      *errnum = errno;
      ProxyConnectFailure(hop, err, pqStrerror(*errnum, sebuf, sizeof sebuf));
      return -1;
    }
    // The hop runs inside one poll step, where the blocking connect's deadline cannot
    // act: the wait holds connect_timeout itself, so a proxy that never completes the
    // handshake cannot hang the connect without end. One deadline, taken when the hop
    // starts, bounds this wait and the wait for the reply together.
    int w = WaitSocket(sock, false, deadline);
    if (w <= 0) {
      *errnum = w == 0 ? ETIMEDOUT : errno;
      ProxyConnectFailure(hop, err, w == 0 ? "timeout expired" : pqStrerror(*errnum, sebuf, sizeof sebuf));
      return -1;
    }
    // A socket also turns writable when its connect has failed, so readiness alone proves nothing;
    // SO_ERROR holds the outcome.
    int optval = 0;
    socklen_t optlen = sizeof optval;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &optval, &optlen) < 0 || optval != 0) {
      *errnum = optval ? optval : errno;
      ProxyConnectFailure(hop, err, pqStrerror(*errnum, sebuf, sizeof sebuf));
      return -1;
    }
  }

  // Nothing of an overlong request is sent, as a cut one would be malformed or name another
  // target.
  if (hop.requestTooLong) {
    *errnum = EMSGSIZE;
    appendPQExpBufferStr(err, "proxy request too long");
    return -1;
  }
  for (;;) {
    // MSG_NOSIGNAL turns a connection closed by the proxy into an EPIPE error; without it SIGPIPE
    // could end the whole application.
    ssize_t n = send(sock, hop.request.data(), hop.request.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A partial send counts as failure and is not continued. It sets no errno, hence EIO.
    if (n != ssize_t(hop.request.size())) {
      *errnum = n < 0 ? errno : EIO;
      appendPQExpBufferStr(err, "could not send data to proxy server.");
      return -1;
    }
    break;
  }

  return pqProxyReadReply(sock, deadline, err, errnum);
}

}  // namespace

// ---- the proxy hop ----

int pqConnectTimeoutSeconds(const char* text) {
  // 0 stands for no timeout, and is also the answer for negative numbers and text without leading
  // digits. "10" gives 10, "10s" gives 10, "1" gives 2 and "-5" gives 0.
  if (!text) return 0;
  int timeout = 0;
  if (!ParseInt(text, &timeout)) timeout = LeadingIntClamped(text);
  if (timeout <= 0) return 0;
  return timeout == 1 ? 2 : timeout;  // one second could end before the first attempt gets going
}

// Returns 0 only after a complete header block with a 2xx status, and leaves the first byte after
// the blank line unread in the socket, where the session will look for it.
int pqProxyReadReply(int sock, long long deadlineMs, PQExpBuffer err, int* errnum) {
  int unused = 0;
  if (!errnum) errnum = &unused;
  // Read the reply up to the end of its header block, one byte at a time, bounded by the
  // buffer: one receive could stop inside the headers, whose rest would then be read as
  // the server's first bytes, or take bytes of the tunnel that belong to the session.
  char buf[kProxyBufSize];
  // The loop below ends in one of three ways: complete is set at the blank line, closed is set
  // when the proxy hangs up, or neither is set because 4096 bytes passed without a blank line. The
  // choice of message relies on this.
  int len = 0;
  bool complete = false;
  bool closed = false;
  while (len < kProxyBufSize) {
    int w = WaitSocket(sock, true, deadlineMs);
    if (w <= 0) {
      *errnum = w == 0 ? ETIMEDOUT : errno;
      if (w == 0) printfPQExpBuffer(err, "timeout expired\n");
      appendPQExpBufferStr(err, "could not receive data from proxy server.");
      return -1;
    }
    ssize_t n = recv(sock, buf + len, 1, 0);
    if (n < 0) {
      // Goes back to WaitSocket and not straight to recv, so the deadline still holds and an empty
      // socket is not polled in a tight loop.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      *errnum = errno;
      appendPQExpBufferStr(err, "could not receive data from proxy server.");
      return -1;
    }
    if (n == 0) {
      closed = true;
      break;
    }
    len++;
    // The length test keeps the comparison from reaching in front of buf during the first three
    // bytes.
    if (len >= 4 && memcmp(buf + len - 4, "\r\n\r\n", 4) == 0) {
      complete = true;
      break;
    }
  }
  // Only the status line, with control bytes replaced, is shown: the header lines are the
  // proxy's (its cookies, challenges and internal names) and reach the application's
  // diagnostics and logs, and raw control bytes could forge lines there.
  std::string line(buf, size_t(len));
  line.resize(line.find_first_of("\r\n") == std::string::npos ? line.size() : line.find_first_of("\r\n"));
  // Judged on the bytes as received, before the loop below rewrites any. That loop also turns a
  // NUL into "?", so %s prints the line to its end.
  bool statusOk = ProxyStatusOk(line);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (complete && statusOk) return 0;
  // No system call failed: the number that names the failure, for a caller
  // that reports only the system's error text (a cancel request).
  *errnum = statusOk && !closed ? EMSGSIZE : ECONNREFUSED;
  // A bad status takes precedence over how the reading ended. A proxy that hangs up without
  // sending a byte leaves an empty line, which is no valid status, and so lands in the first case.
  if (!statusOk)
    appendPQExpBuffer(err, "Proxy returned error: %s", line.c_str());
  else if (closed)
    appendPQExpBuffer(err, "Proxy closed the connection within its reply: %s", line.c_str());
  else
    appendPQExpBuffer(err, "Proxy reply header longer than %d bytes: %s", kProxyBufSize, line.c_str());
  return -1;
}

// Copies what the hop needs out of the connection, so pqProxyConnect runs without a pg_conn and
// can serve a cancel request too. conn->remoteAddr and conn->proxyAddr must already hold the
// addresses to use.
void pqMakeProxyHop(const pg_conn* conn, ProxyHop* hop) {
  hop->viaProxy = Nonempty(conn->proxyhost);
  hop->remoteAddr = conn->remoteAddr;
  hop->proxyAddr = conn->proxyAddr;
  hop->proxyHost = hop->viaProxy ? conn->proxyhost : "";
  hop->proxyPort = Nonempty(conn->proxyport) ? conn->proxyport : "";
  hop->timeoutSeconds = pqConnectTimeoutSeconds(conn->connect_timeout);
  hop->request.clear();
  hop->requestTooLong = false;
  // A direct connection needs no request text; viaProxy and remoteAddr are enough for it.
  if (!hop->viaProxy) return;

  // The request line names the server: the host entry being tried (with one host, the
  // option texts as given).
  const pg_host_entry* ch = CurrentHost(conn);
  const char* target = "localhost";
  const char* port = DEF_PGPORT_STR;
  if (ch) {
    // An explicit address takes precedence over the name, so the proxy then has nothing to
    // resolve.
    if (Nonempty(ch->hostaddr))
      target = ch->hostaddr;
    // A socket directory is no host a proxy can reach: such an entry names "localhost".
    else if (ch->type != CHT_UNIX_SOCKET && Nonempty(ch->host))
      target = ch->host;
    if (Nonempty(ch->port)) port = ch->port;
  } else {
    if (Nonempty(conn->hostaddr))
      target = conn->hostaddr;
    else if (Nonempty(conn->host))
      target = conn->host;
    if (Nonempty(conn->port)) port = conn->port;
  }
  // An IPv6 address is written in brackets: bare, its colons run into the port's and the
  // proxy cannot tell the host from the port.
  std::string targetText = strchr(target, ':') ? std::string("[") + target + "]" : std::string(target);
  std::string& req = hop->request;
  // Host "db" with port "5432" gives "CONNECT db:5432 HTTP/1.1". The blank line that ends the
  // request is added after the optional header.
  req = "CONNECT " + targetText + ":" + port + " HTTP/1.1\r\n";
  if (Nonempty(conn->proxycredentials)) {
    req += "Proxy-Authorization: ";
    req += Nonempty(conn->proxyauthtype) ? conn->proxyauthtype : "Basic";
    req += " ";
    // The credentials are inserted as they stand, without encoding, so the option must already
    // have the form its scheme expects on the wire.
    req += conn->proxycredentials;
    req += "\r\n";
  }
  req += "\r\n";
  // Only recorded here and reported by the hop as EMSGSIZE. A request of 4096 bytes is still
  // accepted, one of 4097 is not.
  hop->requestTooLong = req.size() > size_t(kProxyBufSize);
}

// Returns 0 when bytes can flow to the server. *tcpFailure is set only for a failed direct
// connect, where err stays untouched and the caller has to word the message from *errnum; a failed
// proxy hop has already written to err.
int pqProxyConnect(const ProxyHop& hop, int sock, PQExpBuffer err, bool* tcpFailure, int* errnum) {
  *tcpFailure = false;
  *errnum = 0;
  if (!hop.viaProxy) {
    // Only the cancel request comes here without a proxy, and it repeats an
    // interrupted connect; the connection's own connect is non-blocking and never
    // reaches this branch.
    int rc;
    do {
      rc = connect(sock, reinterpret_cast<const sockaddr*>(&hop.remoteAddr.addr), socklen_t(hop.remoteAddr.salen));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
      *tcpFailure = true;
      *errnum = errno;
    }
    return rc;
  }
  // The hop waits with poll on a non-blocking socket (a cancel request's socket blocks
  // otherwise); the socket's mode is given back afterwards.
  int flags = fcntl(sock, F_GETFL);
  // The mode is changed only when the socket still blocks, so a socket that is already
  // non-blocking is left alone.
  if (flags < 0 || (!(flags & O_NONBLOCK) && fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0)) {
    char sebuf[256];
    *errnum = errno;
    ProxyConnectFailure(hop, err, pqStrerror(*errnum, sebuf, sizeof sebuf));
    return -1;
  }
  int rc = ProxyHopThroughProxy(hop, sock, err, errnum);
  // Runs after success and failure alike. The hop has stored its error number in *errnum by now,
  // so an errno changed by this call does no harm.
  if (!(flags & O_NONBLOCK)) (void)fcntl(sock, F_SETFL, flags);
  return rc;
}

// ---- dropping a connection ----

void pqDropConnection(pg_conn* conn, bool flushInput) {
  // TLS is shut down first, while the descriptor it runs on is still open.
  wire_secure_close(conn);
  if (conn->sock >= 0) close(conn->sock);
  // Marks the socket as gone. Without it a second call would close the same number again, which by
  // then may belong to another file of the process.
  conn->sock = -1;
  // With flushInput false, bytes already received stay readable after the socket is closed; unsent
  // output is dropped in both cases.
  if (flushInput) conn->inStart = conn->inCursor = conn->inEnd = 0;
  conn->outCount = 0;
  conn->queuedSyncs = 0;
  // A SCRAM exchange is bound to the connection it began on, so its state must not reach the next
  // attempt.
  if (conn->saslState) {
    pg_scram_free(conn->saslState);
    conn->saslState = nullptr;
  }
}

// Forgets what the last server reported about itself. PQconnectPoll calls it before each new
// socket, so that no parameter, key or version of one server is taken for another's.
void pqDropServerData(pg_conn* conn) {
  for (pg_notify* n = conn->notifyHead; n;) {
    // The link is read before the node is freed; the same holds for the parameter list below.
    pg_notify* next = n->next;
    free(n);
    n = next;
  }
  conn->notifyHead = conn->notifyTail = nullptr;
  for (pg_param_status* p = conn->parameterStatus; p;) {
    pg_param_status* next = p->next;
    free(p);
    p = next;
  }
  conn->parameterStatus = nullptr;
  conn->stdStringsStatus = nullptr;
  free(conn->lobjFuncs);
  conn->lobjFuncs = nullptr;
  // InternalPing reads lastSqlstate and authReqReceived after a failure. Cleared per connection,
  // they describe the last attempt and not an earlier host.
  conn->lastSqlstate[0] = '\0';
  conn->authReqReceived = false;
  conn->passwordNeeded = false;
  conn->backendPid = 0;
  conn->backendKey = 0;
  conn->serverVersion = 0;
  conn->stdStrings = false;
  conn->clientEncoding = 0;
}

// The order matters: the terminate message needs the open socket and is sent only for an
// established session, so it comes before the drop and before status becomes CONN_BAD. The error
// text and address list go too, which leaves the object ready for a new start.
void pqCloseConnection(pg_conn* conn) {
  if (conn->sock >= 0 && conn->status == CONN_OK) SendTerminate(conn);
  conn->nonblocking = false;
  pqDropConnection(conn, true);
  conn->status = CONN_BAD;
  conn->asyncStatus = PGASYNC_IDLE;
  conn->xactStatus = PQTRANS_IDLE;
  pqClearAsyncResult(conn);
  resetPQExpBuffer(&conn->errorMessage);
  ReleaseAddrList(conn);
  pqDropServerData(conn);
}

// ---- the state machine ----

PostgresPollingStatusType PQconnectPoll(pg_conn* conn) {
  // Each call runs as many steps as it can and returns when the socket must become readable or
  // writable first; the caller waits for that and calls again. Finished states answer at once, so
  // a surplus call changes nothing.
  if (!conn) return POLL_FAILED;
  // The two flags differ in what survives. resetStateMachine is for a new address and restores the
  // protocol and TLS choices; needNewConnection only opens a fresh socket and keeps choices just
  // changed, such as protocol 2.0 or no TLS.
  bool resetStateMachine = false;
  bool needNewConnection = false;
  char sebuf[256];

  switch (conn->status) {
    case CONN_BAD:
      return POLL_FAILED;
    case CONN_OK:
      return POLL_OK;
    case CONN_AWAITING_RESPONSE:
    case CONN_AUTH_OK: {
      // These two states wait for the server, so input is fetched before the state runs. Zero
      // means nothing new has come, and parsing again would be pointless.
      int n = pqReadData(conn);
      if (n < 0) goto error_return;
      if (n == 0) return POLL_READING;
      break;
    }
    // These states need no input yet or fetch it themselves, so nothing is read for them here.
    case CONN_STARTED:
    case CONN_MADE:
    case CONN_SETENV:
    case CONN_SSL_STARTUP:
    case CONN_NEEDED:
    case CONN_CHECK_WRITABLE:
    case CONN_CONSUME:
      break;
    default:
      appendPQExpBufferStr(&conn->errorMessage,
                           "invalid connection state, probably indicative of memory corruption\n");
      goto error_return;
  }

keep_going:
  // Moves to the host's next address, or on to the next host when the list is used up. With two
  // hosts of two addresses each, the order is host 0 with both its addresses, then host 1 with
  // both of its own.
  if (conn->tryNextAddr) {
    if (conn->addrCur && conn->addrCur->ai_next) {
      conn->addrCur = conn->addrCur->ai_next;
      resetStateMachine = true;
    } else {
      conn->tryNextHost = true;
    }
    conn->tryNextAddr = false;
  }

  if (conn->tryNextHost) {
    // No host is left, so the messages collected so far become the final error.
    if (conn->whichHost + 1 >= conn->hostCount) goto error_return;
    conn->whichHost++;
    // The previous host's list is released before the lookup below overwrites the pointer.
    ReleaseAddrList(conn);
    pg_host_entry* ch = &conn->hosts[conn->whichHost];

    int thisport = DEF_PGPORT;
    if (Nonempty(ch->port)) {
      // An empty port keeps the default. Otherwise the whole text must be a number from 1 to
      // 65535, or this host is skipped.
      if (!ParseInt(ch->port, &thisport) || thisport < 1 || thisport > 65535) {
        appendPQExpBuffer(&conn->errorMessage, "invalid port number: \"%s\"\n", ch->port);
        goto keep_going;  // tryNextHost is still set
      }
    }
    char portstr[16];
    snprintf(portstr, sizeof portstr, "%d", thisport);

    struct addrinfo hint;
    memset(&hint, 0, sizeof hint);
    hint.ai_socktype = SOCK_STREAM;
    hint.ai_family = AF_UNSPEC;
    conn->addrListFamily = AF_UNSPEC;
    int ret;
    // Each failing lookup jumps to keep_going with tryNextHost still set, which passes on to the
    // following host. The flag is cleared only after an address list has been obtained.
    switch (ch->type) {
      case CHT_HOST_NAME:
        ret = pg_getaddrinfo_all(ch->host, portstr, &hint, &conn->addrList);
        if (ret || !conn->addrList) {
          appendPQExpBuffer(&conn->errorMessage, "could not translate host name \"%s\" to address: %s\n", ch->host,
                            gai_strerror(ret));
          goto keep_going;
        }
        break;
      case CHT_HOST_ADDRESS:
        // Forbids a name lookup: the text must be a numeric address, so a host name here fails at
        // once.
        hint.ai_flags = AI_NUMERICHOST;
        ret = pg_getaddrinfo_all(ch->hostaddr, portstr, &hint, &conn->addrList);
        if (ret || !conn->addrList) {
          appendPQExpBuffer(&conn->errorMessage, "could not parse network address \"%s\": %s\n", ch->hostaddr,
                            gai_strerror(ret));
          goto keep_going;
        }
        break;
      default: {
        // The directory and port form the socket's file name: without a host and with port 5432 it
        // is "/tmp/.s.PGSQL.5432".
        std::string path = std::string(Nonempty(ch->host) ? ch->host : "/tmp") + "/.s.PGSQL." + portstr;
        if (path.size() > size_t(kUnixPathMax)) {
          appendPQExpBuffer(&conn->errorMessage, "Unix-domain socket path \"%s\" is too long (maximum %d bytes)\n",
                            path.c_str(), kUnixPathMax);
          goto keep_going;
        }
        hint.ai_family = AF_UNIX;
        conn->addrListFamily = AF_UNIX;
        ret = pg_getaddrinfo_all(nullptr, path.c_str(), &hint, &conn->addrList);
        if (ret || !conn->addrList) {
          appendPQExpBuffer(&conn->errorMessage,
                            "could not translate Unix-domain socket path \"%s\" to address: %s\n", path.c_str(),
                            gai_strerror(ret));
          goto keep_going;
        }
        break;
      }
    }

    // addrList changes its meaning here: it held the server's addresses and from now on holds the
    // proxy's. The server's address must be copied before the release, as ai_addr lies inside the
    // list.
    if (Nonempty(conn->proxyhost)) {
      // Keep the server's first address for messages; connect to the proxy's addresses.
      memcpy(&conn->remoteAddr.addr, conn->addrList->ai_addr, conn->addrList->ai_addrlen);
      conn->remoteAddr.salen = int(conn->addrList->ai_addrlen);
      ReleaseAddrList(conn);
      int pport = 0;
      char pportstr[16];
      // Unlike the server's port the proxy's has no default, so leaving it out is an error as
      // well.
      if (!conn->proxyport || !ParseInt(conn->proxyport, &pport) || pport < 1 || pport > 65535) {
        appendPQExpBuffer(&conn->errorMessage, "invalid proxy port number: \"%s\"\n",
                          conn->proxyport ? conn->proxyport : "");
        goto keep_going;
      }
      snprintf(pportstr, sizeof pportstr, "%d", pport);
      struct addrinfo phint;
      memset(&phint, 0, sizeof phint);
      phint.ai_socktype = SOCK_STREAM;
      phint.ai_family = AF_UNSPEC;
      conn->addrListFamily = AF_UNSPEC;
      ret = pg_getaddrinfo_all(conn->proxyhost, pportstr, &phint, &conn->addrList);
      if (ret || !conn->addrList) {
        appendPQExpBuffer(&conn->errorMessage, "could not translate proxy host name \"%s\" to address: %s\n",
                          conn->proxyhost, gai_strerror(ret));
        goto keep_going;
      }
    }

    conn->addrCur = conn->addrList;
    resetStateMachine = true;
    conn->tryNextHost = false;
  }

  if (resetStateMachine) {
    // Each address starts with protocol 3.0, even when the one before had fallen back to 2.0.
    conn->protocolVersion = PG_PROTOCOL(3, 0);
    conn->sendAppname = true;
    // "disable" clears allowSslTry, so TLS is never requested. "allow" sets both flags and starts
    // in plain text; the other modes, and no mode at all, ask for TLS first.
    conn->allowSslTry = !(conn->sslmode && conn->sslmode[0] == 'd');
    conn->waitSslTry = conn->sslmode && conn->sslmode[0] == 'a';
    resetStateMachine = false;
    needNewConnection = true;
  }

  // Reached for a new address and for a retry on the same one. The old socket must be closed and
  // its buffered input dropped here, or leftover bytes would be parsed as the new server's answer.
  if (needNewConnection) {
    pqDropConnection(conn, true);
    pqDropServerData(conn);
    conn->asyncStatus = PGASYNC_IDLE;
    conn->xactStatus = PQTRANS_IDLE;
    pqClearAsyncResult(conn);
    conn->status = CONN_NEEDED;
    needNewConnection = false;
  }

  switch (conn->status) {
    case CONN_NEEDED: {
      struct addrinfo* ai = conn->addrCur;
      // Without a current address there is nothing to connect to, so the search continues with the
      // next host.
      if (!ai) {
        conn->tryNextHost = true;
        goto keep_going;
      }
      bool viaProxy = Nonempty(conn->proxyhost);
      // remoteAddr names the PostgreSQL server in either case; the address actually dialled goes
      // to proxyAddr when a proxy is used.
      SockAddr* target = viaProxy ? &conn->proxyAddr : &conn->remoteAddr;
      memcpy(&target->addr, ai->ai_addr, ai->ai_addrlen);
      target->salen = int(ai->ai_addrlen);

      conn->sock = socket(ai->ai_family, SOCK_STREAM, 0);
      if (conn->sock < 0) {
        // While another address or host remains, the failure is passed over without a message;
        // only the last candidate reports it.
        if (ai->ai_next || conn->whichHost + 1 < conn->hostCount) {
          conn->tryNextAddr = true;
          goto keep_going;
        }
        appendPQExpBuffer(&conn->errorMessage, "could not create socket: %s\n", pqStrerror(errno, sebuf, sizeof sebuf));
        goto error_return;
      }
      // Tests the family of the address being dialled, so the TCP options also apply to a proxy
      // connection whose server entry is a Unix socket.
      if (!IsUnix(ai->ai_family)) {
        int on = 1;
        if (setsockopt(conn->sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) < 0) {
          appendPQExpBuffer(&conn->errorMessage, "could not set socket to TCP no delay mode: %s\n",
                            pqStrerror(errno, sebuf, sizeof sebuf));
          conn->tryNextAddr = true;
          goto keep_going;
        }
      }
      // Must come before connect, which would otherwise block the caller; pqProxyConnect also
      // finds the socket in the mode its hop needs.
      if (!pg_set_noblock(conn->sock)) {
        appendPQExpBuffer(&conn->errorMessage, "could not set socket to nonblocking mode: %s\n",
                          pqStrerror(errno, sebuf, sizeof sebuf));
        conn->tryNextAddr = true;
        goto keep_going;
      }
      // Keeps programs started by the application from inheriting the database socket.
      if (fcntl(conn->sock, F_SETFD, FD_CLOEXEC) == -1) {
        appendPQExpBuffer(&conn->errorMessage, "could not set socket to close-on-exec mode: %s\n",
                          pqStrerror(errno, sebuf, sizeof sebuf));
        conn->tryNextAddr = true;
        goto keep_going;
      }
      if (!IsUnix(ai->ai_family)) {
        int usekeep = UseKeepalives(conn);
        bool ok = usekeep >= 0;
        if (usekeep > 0) {
          // The chain stops at the first option that fails, which has then written its message,
          // and the address is given up.
          ok = SetSockOpt(conn, SOL_SOCKET, SO_KEEPALIVE, "SO_KEEPALIVE", 1) &&
               SetKeepaliveOption(conn, conn->keepalives_idle, TCP_KEEPIDLE, "TCP_KEEPIDLE") &&
               SetKeepaliveOption(conn, conn->keepalives_interval, TCP_KEEPINTVL, "TCP_KEEPINTVL") &&
               SetKeepaliveOption(conn, conn->keepalives_count, TCP_KEEPCNT, "TCP_KEEPCNT");
        }
        if (!ok) {
          conn->tryNextAddr = true;
          goto keep_going;
        }
      }
      conn->sigpipeSo = false;
      conn->sigpipeFlag = true;

      if (!viaProxy) {
        if (connect(conn->sock, ai->ai_addr, ai->ai_addrlen) < 0) {
          // The connect goes on in the background in both cases. The socket becomes writable when
          // it ends, and CONN_STARTED then asks for the result.
          if (errno == EINPROGRESS || errno == EINTR) {
            conn->status = CONN_STARTED;
            return POLL_WRITING;
          }
          ConnectFailureMessage(conn, errno);
          conn->tryNextAddr = true;
          goto keep_going;
        }
        // A connect may succeed at once, as is usual for Unix sockets. CONN_STARTED still runs,
        // because it records the local address.
        conn->status = CONN_STARTED;
        goto keep_going;
      }
      ProxyHop hop;
      pqMakeProxyHop(conn, &hop);
      bool tcpFailure;
      int errnum;
      // The whole hop runs within this one call, waits included. Once it succeeds the socket
      // behaves like one connected straight to the server, so both paths meet in CONN_STARTED.
      if (pqProxyConnect(hop, conn->sock, &conn->errorMessage, &tcpFailure, &errnum) == 0) {
        conn->status = CONN_STARTED;
        goto keep_going;
      }
      conn->tryNextAddr = true;
      goto keep_going;
    }

    case CONN_STARTED: {
      int optval = 0;
      socklen_t optlen = sizeof optval;
      // Reading SO_ERROR gives the result of a background connect: 0 for success, otherwise the
      // error that connect would have reported.
      if (getsockopt(conn->sock, SOL_SOCKET, SO_ERROR, &optval, &optlen) == -1) {
        appendPQExpBuffer(&conn->errorMessage, "could not get socket error status: %s\n",
                          pqStrerror(errno, sebuf, sizeof sebuf));
        goto error_return;
      }
      if (optval != 0) {
        ConnectFailureMessage(conn, optval);
        conn->tryNextAddr = true;
        goto keep_going;
      }
      socklen_t alen = sizeof conn->localAddr.addr;
      if (getsockname(conn->sock, reinterpret_cast<sockaddr*>(&conn->localAddr.addr), &alen) < 0) {
        appendPQExpBuffer(&conn->errorMessage, "could not get client address from socket: %s\n",
                          pqStrerror(errno, sebuf, sizeof sebuf));
        goto error_return;
      }
      conn->localAddr.salen = int(alen);
      conn->status = CONN_MADE;
      return POLL_WRITING;
    }

    // Entered up to twice on one socket: first to ask for TLS, then, after the handshake or a
    // refusal, to send the start-up packet.
    case CONN_MADE: {
      bool unixSock = IsUnix(conn->remoteAddr.addr.ss_family);
      // The peer's identity is checked before any byte is sent to it. The kernel supplies these
      // credentials for Unix sockets only, so over TCP the option has no effect.
      if (Nonempty(conn->requirepeer) && unixSock) {
        uid_t uid;
        gid_t gid;
        errno = 0;
        if (pqGetpeereid(conn->sock, &uid, &gid) != 0) {
          if (errno == ENOSYS)
            appendPQExpBufferStr(&conn->errorMessage, "requirepeer parameter is not supported on this platform\n");
          else
            appendPQExpBuffer(&conn->errorMessage, "could not get peer credentials: %s\n",
                              pqStrerror(errno, sebuf, sizeof sebuf));
          goto error_return;
        }
        struct passwd pass_buf;
        struct passwd* pass = nullptr;
        char pwdbuf[2048];
        // The name is copied into a std::string before the lock is released and before pwdbuf,
        // which the entry points into, goes out of scope.
        pglock_thread();
        int passerr = pqGetpwuid(uid, &pass_buf, pwdbuf, sizeof pwdbuf, &pass);
        std::string peerName = pass ? pass->pw_name : "";
        pgunlock_thread();
        if (!pass) {
          // A null entry has two meanings: with an error code the lookup failed, with 0 the user
          // does not exist.
          if (passerr != 0)
            appendPQExpBuffer(&conn->errorMessage, "could not look up local user ID %d: %s\n", int(uid),
                              pqStrerror(passerr, sebuf, sizeof sebuf));
          else
            appendPQExpBuffer(&conn->errorMessage, "local user with ID %d does not exist\n", int(uid));
          goto error_return;
        }
        if (strcmp(peerName.c_str(), conn->requirepeer) != 0) {
          appendPQExpBuffer(&conn->errorMessage, "requirepeer specifies \"%s\", but actual peer user name is \"%s\"\n",
                            conn->requirepeer, peerName.c_str());
          goto error_return;
        }
      }
      // TLS is not negotiated over Unix sockets, whatever sslmode says.
      if (unixSock) conn->allowSslTry = false;
      if (conn->allowSslTry && !conn->waitSslTry && !conn->sslInUse) {
        // Type 0 below sends the packet without a type byte, as the protocol requires for start-up
        // packets. The answer is then awaited in CONN_SSL_STARTUP.
        unsigned char pv[4] = {uint8_t(NEGOTIATE_SSL_CODE >> 24), uint8_t(NEGOTIATE_SSL_CODE >> 16),
                               uint8_t(NEGOTIATE_SSL_CODE >> 8), uint8_t(NEGOTIATE_SSL_CODE)};
        if (pqPacketSend(conn, 0, pv, sizeof pv) != 0) {
          appendPQExpBuffer(&conn->errorMessage, "could not send SSL negotiation packet: %s\n",
                            pqStrerror(errno, sebuf, sizeof sebuf));
          goto error_return;
        }
        conn->status = CONN_SSL_STARTUP;
        return POLL_READING;
      }
      int packetlen = 0;
      // A 3.0 packet carries the environment options with it. A 2.0 packet has no place for them,
      // so CONN_SETENV sends them after the login.
      char* startpacket = PG_PROTOCOL_MAJOR(conn->protocolVersion) >= 3
                              ? pqBuildStartupPacket3(conn, &packetlen, EnvironmentOptions)
                              : pqBuildStartupPacket2(conn, &packetlen);
      if (!startpacket) {
        appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
        goto error_return;
      }
      if (pqPacketSend(conn, 0, startpacket, size_t(packetlen)) != 0) {
        free(startpacket);
        appendPQExpBuffer(&conn->errorMessage, "could not send startup packet: %s\n",
                          pqStrerror(errno, sebuf, sizeof sebuf));
        goto error_return;
      }
      free(startpacket);
      conn->status = CONN_AWAITING_RESPONSE;
      return POLL_READING;
    }

    case CONN_SSL_STARTUP: {
      // Until TLS is in use this state waits for the server's one-byte answer. Later calls skip
      // this block and only carry the handshake on.
      if (!conn->sslInUse) {
        if (conn->inEnd <= conn->inStart) {
          int rd = pqReadData(conn);
          if (rd < 0) goto error_return;
          if (rd == 0) return POLL_READING;
        }
        // Reads through the cursor and leaves inStart alone, so the byte counts as consumed only
        // in the branches that move inStart.
        conn->inCursor = conn->inStart;
        char ok;
        if (pqGetc(&ok, conn) < 0) return POLL_READING;
        if (ok == 'S') {
          conn->inStart = conn->inCursor;
          // Bytes after the answer arrived unencrypted: they must not be taken as
          // coming from inside the TLS session.
          if (conn->inEnd > conn->inStart) {
            appendPQExpBufferStr(&conn->errorMessage, "received unencrypted data after SSL response\n");
            goto error_return;
          }
          if (pqsecure_initialize(conn) != 0) goto error_return;
        } else if (ok == 'N') {
          conn->inStart = conn->inCursor;
          // The modes whose names begin with r or v, "require" and the "verify" ones, forbid a
          // session without TLS.
          if (conn->sslmode && (conn->sslmode[0] == 'r' || conn->sslmode[0] == 'v')) {
            appendPQExpBufferStr(&conn->errorMessage,
                                 "Cannot enable SSL for the connection when connecting to a server that has "
                                 "not enabled SSL.\n");
            goto error_return;
          }
          // The same socket stays in use. With the flag cleared, CONN_MADE now sends the start-up
          // packet in plain text instead of asking again.
          conn->allowSslTry = false;
          conn->status = CONN_MADE;
          return POLL_WRITING;
        } else if (ok == 'E') {
          // Where TLS is required, nothing from a server not yet authenticated is shown or
          // kept: a man in the middle can answer here.
          if (conn->sslmode && (conn->sslmode[0] == 'r' || conn->sslmode[0] == 'v')) {
            appendPQExpBufferStr(&conn->errorMessage, "server sent an error response during SSL exchange\n");
            conn->inStart = conn->inCursor = conn->inEnd = 0;
            goto error_return;
          }
          // inStart still points at the "E", so the next state parses the whole error message from
          // its type byte on.
          conn->status = CONN_AWAITING_RESPONSE;
          goto keep_going;
        } else {
          appendPQExpBuffer(&conn->errorMessage, "received invalid response to SSL negotiation: %c\n", ok);
          goto error_return;
        }
      }
      // The handshake may take several round trips; its result tells the caller whether to wait
      // for reading or writing before the next call.
      PostgresPollingStatusType pollres = pqsecure_open_client(conn);
      if (pollres == POLL_OK) {
        conn->status = CONN_MADE;
        return POLL_WRITING;
      }
      if (pollres == POLL_FAILED) {
        // Only "prefer" may fall back. It needs a new socket because the failed handshake has left
        // the old one in no usable state.
        if (conn->sslmode && conn->sslmode[0] == 'p' && conn->allowSslTry && !conn->waitSslTry) {
          conn->allowSslTry = false;
          needNewConnection = true;
          goto keep_going;
        }
        goto error_return;
      }
      return pollres;
    }

    case CONN_AWAITING_RESPONSE: {
      // Parsing starts over from inStart on each call, and inStart moves only past a complete
      // message. An early return for missing bytes therefore loses nothing.
      conn->inCursor = conn->inStart;
      char beresp;
      if (pqGetc(&beresp, conn)) return POLL_READING;
      if (beresp != 'R' && beresp != 'E') {
        appendPQExpBuffer(&conn->errorMessage, "expected authentication request from server, but received %c\n",
                          beresp);
        goto error_return;
      }
      int msgLength;
      if (PG_PROTOCOL_MAJOR(conn->protocolVersion) >= 3) {
        if (pqGetInt(&msgLength, 4, conn)) return POLL_READING;
      } else {
        // Protocol 2.0 sends no length. Taking 8 makes the shared code below expect 8 - 4 = 4 more
        // bytes, which is exactly the request code.
        msgLength = 8;
      }
      // The smallest valid request has 8 bytes: four for the length itself and four for the code.
      // Anything beyond 2000 is taken as a sign that the peer does not speak this protocol.
      if (beresp == 'R' && (msgLength < 8 || msgLength > 2000)) {
        appendPQExpBuffer(&conn->errorMessage, "expected authentication request from server, but received %c\n",
                          beresp);
        goto error_return;
      }
      // In a 2.0 error the text follows the "E" directly, so its first letters are read as a
      // length: "FATA" is 0x46415441, or 1178686529, far above the limit of 30000.
      if (beresp == 'E' && (msgLength < 8 || msgLength > 30000)) {
        // An error from a server that speaks only protocol 2.0: its text up to a NUL.
        conn->inCursor = conn->inStart + 1;
        if (!PreStartupTextEnds(conn)) goto error_return;
        if (pqGets_append(&conn->errorMessage, conn)) return POLL_READING;
        conn->inStart = conn->inCursor;
        appendPQExpBufferChar(&conn->errorMessage, '\n');
        // A server that speaks only protocol 2.0: once more with 2.0, on a new socket.
        if (PG_PROTOCOL_MAJOR(conn->protocolVersion) >= 3) {
          // Survives the reconnect because needNewConnection does not restore the protocol
          // version.
          conn->protocolVersion = PG_PROTOCOL(2, 0);
          needNewConnection = true;
          goto keep_going;
        }
        goto error_return;
      }
      if (beresp == 'E' && PG_PROTOCOL_MAJOR(conn->protocolVersion) < 3) {
        // A 2.0 error has no length: its text runs to a NUL.
        conn->inCursor = conn->inStart + 1;
        if (!PreStartupTextEnds(conn)) goto error_return;
        // Kept aside because the parser called next leaves only its own text in errorMessage.
        std::string earlier(conn->errorMessage.chars, size_t(conn->errorMessage.used));
        if (pqGetErrorNotice2(conn, true)) return POLL_READING;
        conn->inStart = conn->inCursor;
        // Appended like every connect failure, so the earlier attempts stay listed.
        std::string text(conn->errorMessage.chars, size_t(conn->errorMessage.used));
        printfPQExpBuffer(&conn->errorMessage, "%s%s", earlier.c_str(), text.c_str());
        pqPgpassfileWarning(conn);
        if (RetryTlsAfterError(conn)) {
          needNewConnection = true;
          goto keep_going;
        }
        goto error_return;
      }
      // The length counts its own four bytes, which have been read. For a request of length 8 at
      // inStart 0 the cursor is at 5, msgLength becomes 4 and msgEnd is 9.
      msgLength -= 4;
      int avail = conn->inEnd - conn->inCursor;
      if (avail < msgLength) {
        // Makes room for the whole message, which might otherwise never fit. The function returns
        // right afterwards, so no index taken before a possible move of the buffer is used again.
        if (pqCheckInBufferSpace(size_t(conn->inCursor) + size_t(msgLength), conn)) goto error_return;
        return POLL_READING;
      }
      int msgEnd = conn->inCursor + msgLength;

      if (beresp == 'E') {
        int savedEnd = conn->inEnd;
        conn->inEnd = msgEnd;  // the parser may not read past this message
        int rc = pqGetErrorNotice3(conn, true);
        conn->inEnd = savedEnd;
        if (rc) goto error_return;
        conn->inStart = msgEnd;
        pqPgpassfileWarning(conn);
        if (RetryTlsAfterError(conn)) {
          needNewConnection = true;
          goto keep_going;
        }
        goto error_return;
      }

      // Proof that a server is running and accepting connections, which InternalPing counts as
      // success even if the login then fails.
      conn->authReqReceived = true;
      int areq;
      if (pqGetInt(&areq, 4, conn)) return POLL_READING;
      msgLength -= 4;
      if (PG_PROTOCOL_MAJOR(conn->protocolVersion) < 3 && areq == AUTH_REQ_MD5) {
        // Under 2.0 the salt follows the code without a length to announce it.
        if (conn->inEnd - conn->inCursor < 4) {
          if (pqCheckInBufferSpace(size_t(conn->inCursor) + 4, conn)) goto error_return;
          return POLL_READING;
        }
        // Both the length and the end grow by the four salt bytes; otherwise the authentication
        // step could not see them and they would be parsed as the next message.
        msgLength += 4;
        msgEnd += 4;
      }
      int savedEnd = conn->inEnd;
      conn->inEnd = msgEnd;  // the authentication step reads only this message
      int res = pg_fe_sendauth(areq, msgLength, conn);
      conn->inEnd = savedEnd;
      // Takes the length anew from the text itself, so later messages are appended directly after
      // what the authentication step left there.
      conn->errorMessage.used = int(strlen(conn->errorMessage.chars));
      // Skips the whole message, however much of it the authentication step has read.
      conn->inStart = msgEnd;
      if (res != 0) goto error_return;
      if (pqFlush(conn)) goto error_return;
      // For other requests the status stays as it is, and the next pass expects a further request
      // or the final OK.
      if (areq == AUTH_REQ_OK) {
        conn->status = CONN_AUTH_OK;
        // After the OK the server still sends its parameters and key. Busy makes PQisBusy in
        // CONN_AUTH_OK work through them until the server is ready.
        conn->asyncStatus = PGASYNC_BUSY;
      }
      // Continues instead of returning POLL_READING, because the next message may already be in
      // the buffer and the socket might then never become readable.
      goto keep_going;
    }

    case CONN_AUTH_OK: {
      // No result at the end of the start-up is the good case. Any result at all means failure,
      // and only the one tested below leads to a retry.
      if (PQisBusy(conn)) return POLL_READING;
      pg_result* res = PQgetResult(conn);
      if (res) {
        if (PQresultStatus(res) != PGRES_FATAL_ERROR) {
          appendPQExpBufferStr(&conn->errorMessage, "unexpected message from server during startup\n");
        } else if (conn->sendAppname && (conn->application_name || conn->fallback_application_name)) {
          const char* sqlstate = PQresultErrorField(res, PG_DIAG_SQLSTATE);
          // This error, received while an application name was sent, is taken as the server
          // refusing that name. The retry leaves it out, and sendAppname stays false across the
          // reconnect, so it happens once per address.
          if (sqlstate && strcmp(sqlstate, "42704") == 0) {
            PQclear(res);
            conn->sendAppname = false;
            needNewConnection = true;
            goto keep_going;
          }
        }
        // Makes sure the message ends with a newline, so that any text appended later starts on
        // its own line.
        if (conn->errorMessage.used <= 0 || conn->errorMessage.chars[conn->errorMessage.used - 1] != '\n')
          appendPQExpBufferChar(&conn->errorMessage, '\n');
        PQclear(res);
        goto error_return;
      }
      if (PG_PROTOCOL_MAJOR(conn->protocolVersion) < 3) {
        conn->status = CONN_SETENV;
        conn->setenvState = SETENV_STATE_CLIENT_ENCODING_SEND;
        conn->nextEnvOption = EnvironmentOptions;
        return POLL_WRITING;
      }
      goto session_ready;
    }

    case CONN_SETENV: {
      // The query functions work only on a connection that is open, so status is CONN_OK for the
      // duration of the call and goes back before each return that expects another one.
      conn->status = CONN_OK;
      PostgresPollingStatusType ret = pqSetenvPoll(conn);
      if (ret == POLL_READING || ret == POLL_WRITING) {
        conn->status = CONN_SETENV;
        return ret;
      }
      if (ret != POLL_OK) goto error_return;
      goto session_ready;
    }

    session_ready: {
      // Reached only by goto, from CONN_AUTH_OK and CONN_SETENV. The read-only check runs from
      // server version 7.4 on, which is 70400 in this numbering; older servers are accepted
      // without it.
      if (conn->serverVersion >= 70400 && conn->target_session_attrs &&
          strcmp(conn->target_session_attrs, "read-write") == 0) {
        // Sending a query clears errorMessage. The text is put back so that failures of earlier
        // hosts are still listed if this one is turned down too.
        std::string saved(conn->errorMessage.chars, size_t(conn->errorMessage.used));
        conn->status = CONN_OK;
        int sent = PQsendQuery(conn, "SHOW transaction_read_only");
        printfPQExpBuffer(&conn->errorMessage, "%s", saved.c_str());
        if (!sent) goto error_return;
        conn->status = CONN_CHECK_WRITABLE;
        return POLL_READING;
      }
      ReleaseAddrList(conn);
      conn->status = CONN_OK;
      return POLL_OK;
    }

    case CONN_CHECK_WRITABLE: {
      std::string saved(conn->errorMessage.chars, size_t(conn->errorMessage.used));
      // Open for the calls below, as in CONN_SETENV. While the answer is incomplete,
      // CONN_CHECK_WRITABLE is restored, or the next poll would report success too early.
      conn->status = CONN_OK;
      if (!PQconsumeInput(conn)) {
        printfPQExpBuffer(&conn->errorMessage, "%s", saved.c_str());
        goto error_return;
      }
      if (PQisBusy(conn)) {
        conn->status = CONN_CHECK_WRITABLE;
        printfPQExpBuffer(&conn->errorMessage, "%s", saved.c_str());
        return POLL_READING;
      }
      pg_result* res = PQgetResult(conn);
      const pg_host_entry* ch = CurrentHost(conn);
      // Only one row of one field is an answer; anything else fails this address below.
      if (res && PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1 && PQnfields(res) == 1) {
        const char* val = PQgetvalue(res, 0, 0);
        // "on" means read-only. This moves to the next host, skipping the host's other addresses,
        // while a failed test below moves only to the next address.
        if (strncmp(val, "on", 2) == 0) {
          PQclear(res);
          printfPQExpBuffer(&conn->errorMessage, "%s", saved.c_str());
          appendPQExpBuffer(&conn->errorMessage, "could not make a writable connection to server \"%s:%s\"\n",
                            DisplayHost(ch), DisplayPort(ch));
          // The session is fully established here, so the server is told of its end before the
          // socket is dropped.
          SendTerminate(conn);
          conn->tryNextHost = true;
          goto keep_going;
        }
        PQclear(res);
        // The query is not finished until PQgetResult returns null; CONN_CONSUME reads up to that
        // point so the application gets an idle connection.
        conn->status = CONN_CONSUME;
        goto keep_going;
      }
      if (res) PQclear(res);
      printfPQExpBuffer(&conn->errorMessage, "%s", saved.c_str());
      appendPQExpBuffer(&conn->errorMessage, "test \"SHOW transaction_read_only\" failed on server \"%s:%s\"\n",
                        DisplayHost(ch), DisplayPort(ch));
      SendTerminate(conn);
      conn->tryNextAddr = true;
      goto keep_going;
    }

    case CONN_CONSUME: {
      conn->status = CONN_OK;
      if (!PQconsumeInput(conn)) goto error_return;
      if (PQisBusy(conn)) {
        conn->status = CONN_CONSUME;
        return POLL_READING;
      }
      pg_result* res = PQgetResult(conn);
      // A further result is discarded and the state runs again; only null shows that the query is
      // over.
      if (res) {
        PQclear(res);
        conn->status = CONN_CONSUME;
        goto keep_going;
      }
      ReleaseAddrList(conn);
      conn->status = CONN_OK;
      return POLL_OK;
    }

    default:
      appendPQExpBufferStr(&conn->errorMessage,
                           "invalid connection state, probably indicative of memory corruption\n");
      goto error_return;
  }

error_return:
  // Only the status changes here. The socket stays open until pqDropConnection or
  // pqCloseConnection closes it.
  conn->status = CONN_BAD;
  return POLL_FAILED;
}

// ---- starting and waiting ----

int pqConnectDBStart(pg_conn* conn) {
  // Returns 1 when the connection is under way and 0 when it has failed, with the socket closed
  // and the status set to CONN_BAD.
  if (!conn) return 0;
  if (conn->optionsValid) {
    conn->inStart = conn->inCursor = conn->inEnd = 0;
    conn->outCount = 0;
    resetPQExpBuffer(&conn->errorMessage);
    // -1 together with tryNextHost makes the first pass of PQconnectPoll step to host 0 through
    // the same code that later moves between hosts.
    conn->whichHost = -1;
    conn->tryNextAddr = false;
    conn->tryNextHost = true;
    conn->status = CONN_NEEDED;
    // A first call that goes well ends with POLL_WRITING, whether the connect is still pending or
    // already done, so any other result counts as failure.
    if (PQconnectPoll(conn) == POLL_WRITING) return 1;
  }
  pqDropConnection(conn, true);
  conn->status = CONN_BAD;
  return 0;
}

// Waits without blocking signals of progress being lost: each pass waits for the readiness last
// asked for and polls again. Returns 1 with an open session or 0 with CONN_BAD.
int connectDBComplete(pg_conn* conn) {
  if (!conn || conn->status == CONN_BAD) return 0;
  // Matches the state in which pqConnectDBStart leaves a connection that is under way.
  PostgresPollingStatusType flag = POLL_WRITING;
  time_t finish = time_t(-1);
  const int timeout = pqConnectTimeoutSeconds(conn->connect_timeout);
  // -2 is no value whichHost can hold, so the first pass is sure to set a deadline.
  int lastHost = -2;
  struct addrinfo* lastAddr = nullptr;
  for (;;) {
    int ret = 0;
    // The timeout applies to each address and not to the whole connect: with 10 seconds and three
    // silent addresses, failure takes about 30. Retries on the same address, for example without
    // TLS, share its deadline.
    if (timeout > 0 && flag != POLL_OK && (conn->whichHost != lastHost || conn->addrCur != lastAddr)) {
      finish = DeadlineAfter(timeout);
      conn->connectDeadlineMs = pqNowMs() + timeout * 1000LL;
      lastHost = conn->whichHost;
      lastAddr = conn->addrCur;
    }
    switch (flag) {
      case POLL_OK:
        // Messages of hosts that failed before this one are dropped, as the connect as a whole
        // succeeded.
        resetPQExpBuffer(&conn->errorMessage);
        conn->connectDeadlineMs = 0;
        return 1;
      case POLL_READING:
        ret = pqWaitTimed(1, 0, conn, finish);
        break;
      case POLL_WRITING:
        ret = pqWaitTimed(0, 1, conn, finish);
        break;
      default:
        conn->status = CONN_BAD;
        return 0;
    }
    if (ret == -1) {
      conn->status = CONN_BAD;
      return 0;
    }
    // The wait timed out. Besides asking for the next address the status must change: left in
    // CONN_AWAITING_RESPONSE, the next poll would try to read from the silent socket and return
    // before reaching keep_going.
    if (ret == 1) {
      conn->tryNextAddr = true;
      conn->status = CONN_NEEDED;
    }
    flag = PQconnectPoll(conn);
  }
}

namespace {

// Takes over the options and frees them. It returns the connection even after a failure, marked
// CONN_BAD, so the caller can read the error text from it.
pg_conn* StartFromOptions(pg_conn* conn, pg_conninfo_option* options) {
  if (!options) {
    conn->status = CONN_BAD;
    return conn;
  }
  bool ok = pqFillConnectionOptions(conn, options);
  PQconninfoFree(options);
  // pqConnectOptions2 runs only on completely copied options, and its success is required before
  // the first connect step.
  if (!ok || !pqConnectOptions2(conn)) {
    conn->status = CONN_BAD;
    return conn;
  }
  if (!pqConnectDBStart(conn)) conn->status = CONN_BAD;
  return conn;
}

// Works out from a finished attempt whether a server is there; the login itself need not succeed.
int InternalPing(pg_conn* conn) {
  if (!conn || !conn->optionsValid) return PQPING_NO_ATTEMPT;
  if (conn->status != CONN_BAD) (void)connectDBComplete(conn);
  if (conn->status != CONN_BAD) return PQPING_OK;
  // A server that asked for authentication is accepting connections, so a wrong password still
  // counts as OK.
  if (conn->authReqReceived) return PQPING_OK;
  // A five-character SQLSTATE can only come from an error the server sent. Without one nothing has
  // answered.
  if (strlen(conn->lastSqlstate) != 5) return PQPING_NO_RESPONSE;
  // PostgreSQL sends 57P03 when it is running but cannot take connections now, for example while
  // starting up. Any other error shows a server that does accept them.
  if (strcmp(conn->lastSqlstate, "57P03") == 0) return PQPING_REJECT;
  return PQPING_OK;
}

}  // namespace

// Null is returned only when the connection object itself cannot be allocated; other failures show
// as CONN_BAD. The caller drives the rest with PQconnectPoll.
pg_conn* PQconnectStartParams(const char* const* keywords, const char* const* values, int expand_dbname) {
  pg_conn* conn = pqMakeEmptyConn();
  if (!conn) return nullptr;
  return StartFromOptions(conn, pqConninfoArrayParse(keywords, values, &conn->errorMessage, true, expand_dbname));
}

pg_conn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname) {
  pg_conn* conn = PQconnectStartParams(keywords, values, expand_dbname);
  // A connection that failed at the start is returned as it is, so its first error stays readable.
  if (conn && conn->status != CONN_BAD) (void)connectDBComplete(conn);
  return conn;
}

pg_conn* PQconnectStart(const char* conninfo) {
  pg_conn* conn = pqMakeEmptyConn();
  if (!conn) return nullptr;
  return StartFromOptions(conn, pqParseConninfo(conninfo ? conninfo : "", &conn->errorMessage, true));
}

pg_conn* PQconnectdb(const char* conninfo) {
  pg_conn* conn = PQconnectStart(conninfo);
  if (conn && conn->status != CONN_BAD) (void)connectDBComplete(conn);
  return conn;
}

pg_conn* PQsetdbLogin(const char* host, const char* port, const char* options, const char* tty, const char* dbname,
                      const char* user, const char* password) {
  pg_conn* conn = pqMakeEmptyConn();
  if (!conn) return nullptr;
  // dbname may be a complete connection string. It is then parsed for all options, and the
  // separate arguments below still override what it says.
  bool isConnString = dbname && pqRecognizedConnectionString(dbname);
  pg_conninfo_option* opts = pqParseConninfo(isConnString ? dbname : "", &conn->errorMessage, true);
  if (!opts) {
    conn->status = CONN_BAD;
    return conn;
  }
  bool ok = pqFillConnectionOptions(conn, opts);
  PQconninfoFree(opts);
  if (!ok) {
    conn->status = CONN_BAD;
    return conn;
  }
  // Pairs each argument with the field it replaces. Null and empty arguments are skipped and leave
  // the parsed value; dbname is left out when it was the connection string, which is no database
  // name.
  struct {
    const char* value;
    char** field;
  } overrides[] = {{isConnString ? nullptr : dbname, &conn->dbname},
                   {host, &conn->host},
                   {port, &conn->port},
                   {options, &conn->options},
                   {tty, &conn->tty},
                   {user, &conn->user},
                   {password, &conn->password}};
  for (auto& o : overrides) {
    if (!Nonempty(o.value)) continue;
    // Copied before the old value is freed, so the field still holds a valid string if memory runs
    // out.
    char* copy = strdup(o.value);
    if (!copy) {
      printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
      conn->status = CONN_BAD;
      return conn;
    }
    free(*o.field);
    *o.field = copy;
  }
  // Must follow the overrides, so that it works on the final host, port and user.
  if (!pqConnectOptions2(conn)) {
    conn->status = CONN_BAD;
    return conn;
  }
  if (pqConnectDBStart(conn)) (void)connectDBComplete(conn);
  return conn;
}

int PQping(const char* conninfo) {
  pg_conn* conn = PQconnectStart(conninfo);
  // The result is taken before PQfinish, which frees the state it is derived from.
  int ret = InternalPing(conn);
  PQfinish(conn);
  return ret;
}

int PQpingParams(const char* const* keywords, const char* const* values, int expand_dbname) {
  pg_conn* conn = PQconnectStartParams(keywords, values, expand_dbname);
  int ret = InternalPing(conn);
  PQfinish(conn);
  return ret;
}
