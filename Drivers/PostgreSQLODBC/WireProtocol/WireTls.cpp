// Keys held by a TLS engine ("engine:key" in sslkey) need the engine interface, which
// OpenSSL 3 marks deprecated without an exact replacement.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "WireTls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#ifndef OPENSSL_NO_ENGINE
#include <openssl/engine.h>
#endif

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "WireInternal.h"

namespace {

// Set through PQinitOpenSSL and read once, when pqsecure_initialize first runs; a change after
// that has no effect on the process.
bool g_initSsl = true;
bool g_initCrypto = true;
bool g_sslLibInitialized = false;
pthread_mutex_t g_sslInitMutex = PTHREAD_MUTEX_INITIALIZER;

pthread_once_t g_bioOnce = PTHREAD_ONCE_INIT;
// Shared by all connections of the process. It stays null if MakeBioMethod failed, and as that
// runs under pthread_once there is no second try: AttachSocket then fails for each later session.
BIO_METHOD* g_bioMethod = nullptr;

pthread_once_t g_exOnce = PTHREAD_ONCE_INIT;
int g_keyBitsIndex = -1;

const char kServerClosed[] =
    "server closed the connection unexpectedly\n"
    "\tThis probably means the server terminated abnormally\n"
    "\tbefore or while processing the request.\n";

// The oldest queued TLS library error as text (removed from the queue). The caller
// frees it with FreeErrorText.
const char kOomErrText[] = "out of memory allocating error description";
// Never returns null: when the 128-byte buffer cannot be had, the result is the constant
// kOomErrText, which must not reach free(). FreeErrorText tells the two apart by address, so each
// result has to go through it. Longer reasons are cut to fit.
char* SslErrorText(unsigned long ecode) {
  char* buf = static_cast<char*>(malloc(128));
  if (!buf) return const_cast<char*>(kOomErrText);
  if (ecode == 0) {
    snprintf(buf, 128, "no SSL error reported");
    return buf;
  }
  // Some codes have no reason text, so the number itself is reported instead.
  const char* reason = ERR_reason_error_string(ecode);
  if (reason) {
    pqStrlcpy(buf, reason, 128);
    return buf;
  }
  snprintf(buf, 128, "SSL error code %lu", ecode);
  return buf;
}
void FreeErrorText(char* t) {
  if (t != kOomErrText) free(t);
}
char* NextSslError() { return SslErrorText(ERR_get_error()); }

// fmt must contain exactly one %s, which receives the error text. One queue entry is consumed.
void AppendSslError(pg_conn* conn, const char* fmt) {
  char* e = NextSslError();
  appendPQExpBuffer(&conn->errorMessage, fmt, e);
  FreeErrorText(e);
}

// ---- SIGPIPE handling for socket writes ----

int BlockSigpipe(sigset_t* osigset, bool* sigpipePending) {
  sigset_t sigpipe_sigset;
  sigemptyset(&sigpipe_sigset);
  sigaddset(&sigpipe_sigset, SIGPIPE);
  int rc = pthread_sigmask(SIG_BLOCK, &sigpipe_sigset, osigset);
  if (rc != 0) return rc;
  // A SIGPIPE that was pending before the send belongs to someone else in the process. Recording
  // it here lets UnblockSigpipe leave it pending instead of swallowing it.
  sigset_t sigset;
  if (sigpending(&sigset) != 0) return errno;
  *sigpipePending = sigismember(&sigset, SIGPIPE) != 0;
  return 0;
}

// Undoes BlockSigpipe. The signal raised by our own send has to be consumed while it is still
// blocked; restoring the mask first would deliver it, and its default action ends the process.
void UnblockSigpipe(const sigset_t* osigset, bool sigpipePending, bool gotEpipe) {
  int save = errno;
  if (gotEpipe && !sigpipePending) {
    sigset_t sigset;
    // The check matters because sigwait blocks until a signal is pending; without one the thread
    // would hang here.
    if (sigpending(&sigset) == 0 && sigismember(&sigset, SIGPIPE)) {
      sigset_t sigpipe_sigset;
      sigemptyset(&sigpipe_sigset);
      sigaddset(&sigpipe_sigset, SIGPIPE);
      int signo;
      sigwait(&sigpipe_sigset, &signo);
    }
  }
  pthread_sigmask(SIG_SETMASK, osigset, nullptr);
  errno = save;
}

// ---- the client's socket method ----

int BioRead(BIO* h, char* buf, int size) {
  // AttachSocket stores the connection as the BIO's data, which is how the callbacks find the
  // socket and the message buffer.
  pg_conn* conn = static_cast<pg_conn*>(BIO_get_data(h));
  int res = int(wire_secure_raw_read(conn, buf, size_t(size)));
  BIO_clear_retry_flags(h);
  // The retry flag is what makes SSL_get_error answer SSL_ERROR_WANT_READ. Without it an empty
  // non-blocking socket would be reported as a failed system call and end the session.
  if (res < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(h);
  return res;
}

int BioWrite(BIO* h, const char* buf, int size) {
  pg_conn* conn = static_cast<pg_conn*>(BIO_get_data(h));
  int res = int(wire_secure_raw_write(conn, buf, size_t(size)));
  BIO_clear_retry_flags(h);
  // As in BioRead, a full send buffer or an interruption becomes SSL_ERROR_WANT_WRITE rather than
  // an error. This relies on wire_secure_raw_write restoring errno after its own clean-up.
  if (res < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_write(h);
  return res;
}

void MakeBioMethod() {
  int idx = BIO_get_new_index();
  if (idx == -1) return;
  BIO_METHOD* m = BIO_meth_new(idx | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "plenth wire socket");
  if (!m) return;
  const BIO_METHOD* sock = BIO_s_socket();
  // Read and write are ours; the rest is the library's socket method.
  if (!BIO_meth_set_write(m, BioWrite) || !BIO_meth_set_read(m, BioRead) ||
      !BIO_meth_set_gets(m, BIO_meth_get_gets(sock)) || !BIO_meth_set_puts(m, BIO_meth_get_puts(sock)) ||
      !BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(sock)) || !BIO_meth_set_create(m, BIO_meth_get_create(sock)) ||
      !BIO_meth_set_destroy(m, BIO_meth_get_destroy(sock)) ||
      !BIO_meth_set_callback_ctrl(m, BIO_meth_get_callback_ctrl(sock))) {
    BIO_meth_free(m);
    return;
  }
  // Assigned only once all callbacks are in place, so a half-built method is never visible to
  // AttachSocket.
  g_bioMethod = m;
}

bool AttachSocket(pg_conn* conn, SSL* ssl) {
  pthread_once(&g_bioOnce, MakeBioMethod);
  if (!g_bioMethod) return false;
  BIO* bio = BIO_new(g_bioMethod);
  if (!bio) return false;
  BIO_set_data(bio, conn);
  // Sets the descriptor and marks the BIO initialised; never closes the socket.
  BIO_set_fd(bio, conn->sock, BIO_NOCLOSE);
  // One BIO serves both directions. The session owns it from here, and SSL_free releases it; until
  // this call the pointer in the BIO is only borrowed from conn, so conn has to outlive the
  // session.
  SSL_set_bio(ssl, bio, bio);
  return true;
}

// Called by the library when a session is freed; it releases the text buffer that PQsslAttribute
// hung on it for "key_bits". The pointer is null if that was never asked for, which free()
// accepts.
void FreeExData(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) { free(ptr); }
void MakeExIndex() { g_keyBitsIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeExData); }

// ---- session set-up ----

bool FileExists(const char* path, struct stat* st) { return stat(path, st) == 0; }

// Path of a default file in the home directory, or empty when none is known.
void HomeFile(const char* home, const char* name, char* out, size_t outLen) {
  if (home[0])
    snprintf(out, outLen, "%s/%s", home, name);
  else
    out[0] = '\0';
}

bool Nonempty(const char* s) { return s && s[0]; }

// Returns 0, or -1 with a message. Ownership changes halfway: until conn->ssl is set, each error
// path frees ctx itself; after that the paths just return -1 and pqsecure_open_client releases
// session and engine through wire_secure_close.
int InitializeSslSession(pg_conn* conn) {
  char homedir[PATH_MAX] = "";
  char fnbuf[PATH_MAX + 64];
  struct stat buf;
  bool haveRoots = false;
  bool haveCert = false;

  // The home directory is needed only if at least one of the four paths has to fall back to its
  // default. Failing to find it is no error: HomeFile then gives an empty path and the default
  // file counts as absent.
  if (!(Nonempty(conn->sslcert) && Nonempty(conn->sslkey) && Nonempty(conn->sslrootcert) &&
        Nonempty(conn->sslcrl))) {
    if (!pqGetHomeDirectory(homedir, sizeof homedir)) homedir[0] = '\0';
  }

  SSL_CTX* ctx = SSL_CTX_new(TLS_method());
  if (!ctx) {
    AppendSslError(conn, "could not create SSL context: %s\n");
    return -1;
  }
  SSL_CTX_set_options(ctx, SSL_OP_NO_SSLv3);
  // A write that would block may be repeated from another address, for example after the caller's
  // buffer was moved. Without this mode SSL_write rejects such a repeat as a bad write retry.
  SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

  if (Nonempty(conn->ssldefaultrootcert) && FileExists(conn->ssldefaultrootcert, &buf)) {
    // Its certificates are trusted roots; a file that does not load still counts.
    if (SSL_CTX_load_verify_locations(ctx, conn->ssldefaultrootcert, nullptr) != 1) ERR_clear_error();
    haveRoots = true;
  }

  if (Nonempty(conn->sslrootcert))
    pqStrlcpy(fnbuf, conn->sslrootcert, sizeof fnbuf);
  else
    HomeFile(homedir, ".postgresql/root.crt", fnbuf, sizeof fnbuf);
  // A missing root file is accepted here and only matters for the verifying modes below. One that
  // exists but does not load fails the set-up in every mode.
  if (fnbuf[0] && FileExists(fnbuf, &buf)) {
    if (SSL_CTX_load_verify_locations(ctx, fnbuf, nullptr) != 1) {
      AppendSslError(conn,
                     "Unable to load CA certificates from certs file location.\nPlease ensure the file exists, "
                     "has read permission, and has the correct PEM format. SSL error: %s\n");
      SSL_CTX_free(ctx);
      return -1;
    }
    haveRoots = true;
  }

  // Revocation list, whenever there are roots to verify against, the shipped default
  // roots alone included: a server verified against those would otherwise be accepted
  // with a certificate that the user's list revokes. A list that is named but does
  // not load fails the set-up instead of turning revocation checking off.
  if (haveRoots) {
    if (Nonempty(conn->sslcrl))
      pqStrlcpy(fnbuf, conn->sslcrl, sizeof fnbuf);
    else
      HomeFile(homedir, ".postgresql/root.crl", fnbuf, sizeof fnbuf);
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    if (fnbuf[0] && store) {
      // The flags are set only after a list was loaded: with them on and no list in the store,
      // verification would fail for each certificate. CRL_CHECK alone covers the server's
      // certificate; CRL_CHECK_ALL extends it to the whole chain, so each issuer in it needs a
      // list.
      if (X509_STORE_load_file(store, fnbuf) == 1) {
        X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
      } else if (Nonempty(conn->sslcrl)) {
        char* e = NextSslError();
        appendPQExpBuffer(&conn->errorMessage, "could not load SSL certificate revocation list \"%s\": %s\n",
                          conn->sslcrl, e);
        FreeErrorText(e);
        SSL_CTX_free(ctx);
        return -1;
      } else {
        // The default list is optional. Its load error is dropped so that a later NextSslError
        // does not report it as the cause of something else.
        ERR_clear_error();
      }
    }
  }

  if (Nonempty(conn->sslcert))
    pqStrlcpy(fnbuf, conn->sslcert, sizeof fnbuf);
  else
    HomeFile(homedir, ".postgresql/postgresql.crt", fnbuf, sizeof fnbuf);
  // With an empty path stat is not run, so errno is looked at only when fnbuf is set. ENOENT and
  // ENOTDIR mean that there is no client certificate, which is allowed: haveCert stays false and
  // the key is not looked for. Other causes, such as EACCES, are errors.
  if (!fnbuf[0] || stat(fnbuf, &buf) != 0) {
    if (fnbuf[0] && errno != ENOENT && errno != ENOTDIR) {
      appendPQExpBufferStr(&conn->errorMessage, "could not open certificate file\n");
      SSL_CTX_free(ctx);
      return -1;
    }
  } else {
    // Has to happen before SSL_new, because a session takes over the context's certificates when
    // it is created. The file holds the client's own certificate first, then any intermediate
    // ones.
    if (SSL_CTX_use_certificate_chain_file(ctx, fnbuf) != 1) {
      AppendSslError(conn,
                     "Unable to load CA certificates from certs file location. \nPlease ensure the file exists, "
                     "has read permission, and has the correct PEM format. SSL error: %s\n");
      SSL_CTX_free(ctx);
      return -1;
    }
    haveCert = true;
  }

  SSL* ssl = SSL_new(ctx);
  if (!ssl || !SSL_set_app_data(ssl, conn) || !AttachSocket(conn, ssl)) {
    AppendSslError(conn, "could not establish SSL connection: %s\n");
    if (ssl) SSL_free(ssl);
    SSL_CTX_free(ctx);
    return -1;
  }
  // From here wire_secure_close can find and free the session, so the error returns below do no
  // clean-up of ssl themselves.
  conn->ssl = ssl;
  conn->sslInUse = true;
  SSL_CTX_free(ctx);  // the session holds its own reference

  if (haveCert) {
    // A colon selects an engine key instead of a file. The split is at the first colon: "eng:a:b"
    // gives engine "eng" and key name "a:b".
    if (Nonempty(conn->sslkey) && strchr(conn->sslkey, ':')) {
#ifndef OPENSSL_NO_ENGINE
      char* engineStr = strdup(conn->sslkey);
      if (!engineStr) {
        appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
        return -1;
      }
      char* keyName = strchr(engineStr, ':');
      *keyName++ = '\0';
      ENGINE* e = ENGINE_by_id(engineStr);
      if (!e) {
        char* err = NextSslError();
        appendPQExpBuffer(&conn->errorMessage, "could not load SSL engine \"%s\": %s\n", engineStr, err);
        FreeErrorText(err);
        free(engineStr);
        return -1;
      }
      // ENGINE_by_id gave a structural reference and ENGINE_init adds a functional one. If the
      // second is refused, only the first is returned, and conn->engine stays null so that
      // wire_secure_close does not finish an engine that was never started.
      if (ENGINE_init(e) == 0) {
        char* err = NextSslError();
        appendPQExpBuffer(&conn->errorMessage, "could not initialize SSL engine \"%s\": %s\n", engineStr, err);
        FreeErrorText(err);
        ENGINE_free(e);
        free(engineStr);
        return -1;
      }
      // The connection now holds both references; wire_secure_close gives them back with
      // ENGINE_finish and ENGINE_free. The error paths below therefore free only the string and
      // the key.
      conn->engine = e;
      EVP_PKEY* pkey = ENGINE_load_private_key(e, keyName, nullptr, nullptr);
      if (!pkey) {
        char* err = NextSslError();
        appendPQExpBuffer(&conn->errorMessage, "could not read private SSL key \"%s\" from engine \"%s\": %s\n",
                          keyName, engineStr, err);
        FreeErrorText(err);
        free(engineStr);
        return -1;
      }
      if (SSL_use_PrivateKey(ssl, pkey) != 1) {
        char* err = NextSslError();
        appendPQExpBuffer(&conn->errorMessage, "could not load private SSL key \"%s\" from engine \"%s\": %s\n",
                          keyName, engineStr, err);
        FreeErrorText(err);
        EVP_PKEY_free(pkey);
        free(engineStr);
        return -1;
      }
      // The session keeps its own reference to the key, so ours is given up.
      EVP_PKEY_free(pkey);
      free(engineStr);
      fnbuf[0] = '\0';  // no key file to name below
#else
      appendPQExpBuffer(&conn->errorMessage, "could not load SSL engine \"%s\": %s\n", conn->sslkey,
                        "engines are not supported");
      return -1;
#endif
    } else {
      if (Nonempty(conn->sslkey))
        pqStrlcpy(fnbuf, conn->sslkey, sizeof fnbuf);
      else
        HomeFile(homedir, ".postgresql/postgresql.key", fnbuf, sizeof fnbuf);
      // Unlike the certificate, the key is not optional at this point: a certificate without its
      // key stops the set-up. The stat result in buf is also used by the permission check that
      // follows.
      if (!fnbuf[0] || stat(fnbuf, &buf) != 0) {
        appendPQExpBufferStr(&conn->errorMessage, "certificate present, but not private key file\n");
        return -1;
      }
      // No permission bit for group or others may be set: mode 0600 masked with 077 leaves 0 and
      // passes, 0640 leaves 040 and is refused. Anything but a regular file is refused with the
      // same message.
      if (!S_ISREG(buf.st_mode) || (buf.st_mode & (S_IRWXG | S_IRWXO))) {
        appendPQExpBufferStr(&conn->errorMessage,
                             "private key file has group or world access; permissions should be u=rw "
                             "(0600) or less\n");
        return -1;
      }
      if (SSL_use_PrivateKey_file(ssl, fnbuf, SSL_FILETYPE_PEM) != 1) {
        AppendSslError(conn, "could not load private key file: %s\n");
        return -1;
      }
    }
    // Catches a key that belongs to another certificate now, with a clear message, rather than
    // during the handshake. For an engine key the name printed is empty.
    if (SSL_check_private_key(ssl) != 1) {
      char* err = NextSslError();
      appendPQExpBuffer(&conn->errorMessage, "certificate does not match private key file \"%s\": %s\n", fnbuf, err);
      FreeErrorText(err);
      return -1;
    }
  }

  // Only a leading '0' turns compression off. Clearing the option in the other case is needed
  // because the library starts with compression disabled.
  if (conn->sslcompression && conn->sslcompression[0] == '0')
    SSL_set_options(ssl, SSL_OP_NO_COMPRESSION);
  else
    SSL_clear_options(ssl, SSL_OP_NO_COMPRESSION);

  // Only the first character counts: '2' sets a floor of TLS 1.2 and '1' one of TLS 1.1. Any other
  // value, or none, keeps the library's configured minimum.
  if (conn->min_tls && conn->min_tls[0] == '2')
    SSL_set_min_proto_version(ssl, TLS1_2_VERSION);
  else if (conn->min_tls && conn->min_tls[0] == '1')
    SSL_set_min_proto_version(ssl, TLS1_1_VERSION);

  // Applies to each mode starting with 'v'. In the other modes the session keeps the client
  // default of SSL_VERIFY_NONE, and the handshake goes on whatever the certificate chain looks
  // like.
  if (conn->sslmode && conn->sslmode[0] == 'v') {
    if (!haveRoots) {
      appendPQExpBufferStr(&conn->errorMessage,
                           "SSL certificate verification failed because the certificate is missing or "
                           "incorrect.\n");
      return -1;
    }
    // With this set, SSL_connect itself fails if the chain does not lead to a trusted root or is
    // revoked. The host name is not part of it; OpenClient checks that afterwards.
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
  }
  return 0;
}

// ---- host-name check ----

bool WildcardMatch(const char* pattern, const char* host) {
  size_t lenpat = strlen(pattern), lenhost = strlen(host);
  // The shortest accepted pattern is "*.x", and the star must be the whole first label:
  // "db*.example.com" is not treated as a wildcard.
  if (lenpat < 3 || pattern[0] != '*' || pattern[1] != '.') return false;
  // Keeps the offset in the next line from running below zero, since the lengths are unsigned.
  if (lenpat > lenhost) return false;
  if (pg_strcasecmp(pattern + 1, host + lenhost - lenpat + 1) != 0) return false;
  // The star covers one label: no "." in the part of the host it stands for.
  const char* dot = strchr(host, '.');
  // For "*.example.com" (13) and "db.example.com" (14) the first dot is at 2, not below 14 - 13 =
  // 1: match. For "a.b.example.com" (15) the tail matches too, but the first dot is at 1, below 15
  // - 13 = 2, so it is refused.
  return dot && size_t(dot - host) >= lenhost - lenpat;
}

// 1 match, 0 no match, -1 error (message written).
int VerifyName(pg_conn* conn, const ASN1_STRING* name, const char* host, char** storeName) {
  if (!name) {
    appendPQExpBufferStr(&conn->errorMessage, "SSL certificate's name entry is missing\n");
    return -1;
  }
  const unsigned char* data = ASN1_STRING_get0_data(name);
  int len = ASN1_STRING_length(name);
  char* text = static_cast<char*>(malloc(size_t(len) + 1));
  if (!text) {
    appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
    return -1;
  }
  memcpy(text, data, size_t(len));
  text[len] = '\0';
  // A certificate string carries its own length and may contain a zero byte. The comparisons stop
  // at that byte, so the nine bytes "db", zero, "evil.x" would pass for "db". Such a name is an
  // error, not a mere mismatch, and ends the search.
  if (int(strlen(text)) != len) {
    free(text);
    appendPQExpBufferStr(&conn->errorMessage, "SSL certificate's name contains embedded null\n");
    return -1;
  }
  int rc = (pg_strcasecmp(text, host) == 0 || WildcardMatch(text, host)) ? 1 : 0;
  // The first name seen is kept for the mismatch message, and its ownership passes to the caller.
  // Later names are freed here.
  if (!*storeName)
    *storeName = text;
  else
    free(text);
  return rc;
}

// An address entry (4 or 16 bytes) against the host when the host is an
// address literal: 1 match, 0 no match, -1 error (message written).
int VerifyAddress(pg_conn* conn, const ASN1_OCTET_STRING* address, const unsigned char* hostBytes, int hostLen,
                  char** storeName) {
  const int len = address ? ASN1_STRING_length(address) : 0;
  const unsigned char* data = address ? ASN1_STRING_get0_data(address) : nullptr;
  if (!data || (len != 4 && len != 16)) {
    appendPQExpBufferStr(&conn->errorMessage, "SSL certificate's address entry is malformed\n");
    return -1;
  }
  // As in VerifyName, only the first name is kept, here in its printed form.
  if (!*storeName) {
    char text[INET6_ADDRSTRLEN];
    if (inet_ntop(len == 4 ? AF_INET : AF_INET6, data, text, sizeof text)) {
      *storeName = strdup(text);
      if (!*storeName) {
        appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
        return -1;
      }
    }
  }
  // hostLen is 0 when the host is not an address literal, which equals neither 4 nor 16, so
  // hostBytes is not read while it is still unset.
  return hostLen == len && memcmp(hostBytes, data, size_t(len)) == 0 ? 1 : 0;
}

}  // namespace

// Needs conn->peerCert to be set, which OpenClient does just before the call. Alternative names
// are tried first, the common name only when there are none of a usable kind.
bool pgtls_verify_peer_name(pg_conn* conn) {
  if (!conn->sslmode || strcmp(conn->sslmode, "verify-full") != 0) return true;
  const char* host = conn->hosts && conn->whichHost >= 0 ? conn->hosts[conn->whichHost].host : nullptr;
  if (!host || !host[0]) {
    appendPQExpBufferStr(&conn->errorMessage, "host name must be specified for a verified SSL connection\n");
    return false;
  }
  unsigned char hostBytes[16];
  int hostLen = 0;
  if (inet_pton(AF_INET, host, hostBytes) == 1)
    hostLen = 4;
  else if (inet_pton(AF_INET6, host, hostBytes) == 1)
    hostLen = 16;
  X509* cert = static_cast<X509*>(conn->peerCert);
  int names = 0;
  int rc = 0;
  char* firstName = nullptr;
  STACK_OF(GENERAL_NAME)* sans =
      static_cast<STACK_OF(GENERAL_NAME)*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (sans) {
    int n = sk_GENERAL_NAME_num(sans);
    // Stops at the first match (1) or error (-1). Therefore names is a complete count only when
    // nothing matched, which is the one case where the message uses it.
    for (int i = 0; i < n && rc == 0; i++) {
      const GENERAL_NAME* gn = sk_GENERAL_NAME_value(sans, i);
      if (gn->type == GEN_DNS) {
        names++;
        rc = VerifyName(conn, gn->d.dNSName, host, &firstName);
      } else if (gn->type == GEN_IPADD) {
        // A server reached by its address carries that address in an IP
        // entry, never in a DNS name; counting DNS names alone would fail
        // verify-full for every such server. The entries count as names, as
        // PostgreSQL's own client counts them.
        names++;
        rc = VerifyAddress(conn, gn->d.iPAddress, hostBytes, hostLen, &firstName);
      }
    }
    sk_GENERAL_NAME_pop_free(sans, GENERAL_NAME_free);
  }
  // The common name counts only if the certificate has no DNS or IP entry. Once there is one, a
  // fitting common name cannot rescue a mismatch. Entries of other kinds, such as e-mail
  // addresses, do not prevent the fallback.
  if (names == 0) {
    X509_NAME* subject = X509_get_subject_name(cert);
    if (subject) {
      int idx = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
      if (idx >= 0) {
        names = 1;
        rc = VerifyName(conn, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, idx)), host, &firstName);
      }
    }
  }
  // An rc of -1 already has its message. With three names and no match the text reads "(and 2
  // other names)", since the first is named in full.
  if (rc == 0) {
    if (names > 2)
      appendPQExpBuffer(&conn->errorMessage,
                        "server certificate for \"%s\" (and %d other names) does not match host name \"%s\"\n",
                        firstName, names - 1, host);
    else if (names == 2)
      appendPQExpBuffer(&conn->errorMessage,
                        "server certificate for \"%s\" (and %d other name) does not match host name \"%s\"\n",
                        firstName, names - 1, host);
    else if (names == 1)
      appendPQExpBuffer(&conn->errorMessage, "server certificate for \"%s\" does not match host name \"%s\"\n",
                        firstName, host);
    else
      appendPQExpBufferStr(&conn->errorMessage, "could not get server's host name from server certificate\n");
  }
  free(firstName);
  return rc == 1;
}

namespace {

// Drives one handshake step. After POLL_READING or POLL_WRITING the caller waits for the socket
// and calls again with the same session; each failure leaves a message and closes the session.
PostgresPollingStatusType OpenClient(pg_conn* conn) {
  SSL* ssl = static_cast<SSL*>(conn->ssl);
  // SSL_get_error also looks at the thread's error queue. An entry left over from an earlier call
  // would turn a plain "try again" into SSL_ERROR_SSL.
  ERR_clear_error();
  int r = SSL_connect(ssl);
  if (r <= 0) {
    int err = SSL_get_error(ssl, r);
    // Taken after SSL_get_error, because that call needs the queue intact, and before anything
    // else can disturb it.
    unsigned long ecode = ERR_get_error();
    switch (err) {
      case SSL_ERROR_WANT_READ:
        return POLL_READING;
      case SSL_ERROR_WANT_WRITE:
        return POLL_WRITING;
      case SSL_ERROR_SYSCALL: {
        char sebuf[256];
        if (r == -1 && errno != 0)
          appendPQExpBuffer(&conn->errorMessage, "SSL SYSCALL error: %s\n", pqStrerror(errno, sebuf, sizeof sebuf));
        else
          appendPQExpBufferStr(&conn->errorMessage, "SSL SYSCALL error: EOF detected\n");
        wire_secure_close(conn);
        return POLL_FAILED;
      }
      case SSL_ERROR_SSL: {
        char* e = SslErrorText(ecode);
        appendPQExpBuffer(&conn->errorMessage, "SSL error: %s\n", e);
        FreeErrorText(e);
        wire_secure_close(conn);
        return POLL_FAILED;
      }
      default:
        appendPQExpBuffer(&conn->errorMessage, "unrecognized SSL error code: %d\n", err);
        wire_secure_close(conn);
        return POLL_FAILED;
    }
  }
  // This adds a reference that conn owns until wire_secure_close. The name check and
  // pgtls_get_peer_certificate_hash both read it from there.
  conn->peerCert = SSL_get1_peer_certificate(ssl);
  if (!conn->peerCert) {
    AppendSslError(conn, "certificate could not be obtained: %s\n");
    wire_secure_close(conn);
    return POLL_FAILED;
  }
  if (!pgtls_verify_peer_name(conn)) {
    wire_secure_close(conn);
    return POLL_FAILED;
  }
  return POLL_OK;
}

// Maps a failed or partial TLS read/write to the result, errno and message of the
// secure layer. *retry asks the caller to call again at once.
ssize_t TlsResult(pg_conn* conn, int n, int err, unsigned long ecode, const char* noInfo, bool writing,
                  bool* retry) {
  char sebuf[256];
  *retry = false;
  switch (err) {
    case SSL_ERROR_NONE:
      // A negative count without an error code must not reach the caller without a message, so
      // noInfo is used and the connection is treated as reset.
      if (n < 0) {
        appendPQExpBufferStr(&conn->errorMessage, noInfo);
        errno = ECONNRESET;
      }
      return n;
    case SSL_ERROR_WANT_READ:
      // Zero means "nothing transferred yet, call again later", for reads and writes alike. The
      // end of the stream therefore cannot be reported as 0 and comes back as -1 below.
      return 0;
    case SSL_ERROR_WANT_WRITE:
      // A writer waits for the socket to accept data anyway. A reader cannot see from a 0 that it
      // is the sending side that is blocked, so TlsRead is told to repeat the call instead.
      if (writing) return 0;
      *retry = true;
      return 0;
    case SSL_ERROR_SYSCALL:
      if (n < 0) {
        // Saved first, because building the message may change errno, which the caller gets to
        // see.
        int e = errno;
        if (e == EPIPE || e == ECONNRESET)
          appendPQExpBufferStr(&conn->errorMessage, kServerClosed);
        else
          appendPQExpBuffer(&conn->errorMessage, "SSL SYSCALL error: %s\n", pqStrerror(e, sebuf, sizeof sebuf));
        errno = e;
      } else {
        appendPQExpBufferStr(&conn->errorMessage, "SSL SYSCALL error: EOF detected\n");
        errno = ECONNRESET;
      }
      return -1;
    case SSL_ERROR_SSL: {
      char* t = SslErrorText(ecode);
      appendPQExpBuffer(&conn->errorMessage, "SSL error: %s\n", t);
      FreeErrorText(t);
      errno = ECONNRESET;
      return -1;
    }
    // The server ended the TLS session in an orderly way. It is still an error here, as 0 is
    // already taken for "no data yet".
    case SSL_ERROR_ZERO_RETURN:
      appendPQExpBufferStr(&conn->errorMessage, "SSL connection has been closed unexpectedly\n");
      errno = ECONNRESET;
      return -1;
    default:
      appendPQExpBuffer(&conn->errorMessage, "unrecognized SSL error code: %d\n", err);
      errno = ECONNRESET;
      return -1;
  }
}

ssize_t TlsRead(pg_conn* conn, void* ptr, size_t len) {
  SSL* ssl = static_cast<SSL*>(conn->ssl);
  for (;;) {
    // Cleared so that an SSL_ERROR_SYSCALL without a system error behind it does not report a
    // stale errno.
    errno = 0;
    ERR_clear_error();
    // The library takes an int. A request for 3 GiB is cut to 2147483647 bytes, and the caller has
    // to go by the returned count.
    int n = SSL_read(ssl, ptr, int(len > INT_MAX ? INT_MAX : len));
    int err = SSL_get_error(ssl, n);
    unsigned long ecode = (err != SSL_ERROR_NONE || n < 0) ? ERR_get_error() : 0;
    bool retry;
    ssize_t r = TlsResult(conn, n, err, ecode, "SSL_read failed but did not provide error information\n", false,
                          &retry);
    if (!retry) return r;
  }
}

// Needs no loop, since TlsResult asks for an immediate repeat only when reading. After a 0 the
// caller has to offer the same data again, as the library may already have encrypted part of it.
ssize_t TlsWrite(pg_conn* conn, const void* ptr, size_t len) {
  SSL* ssl = static_cast<SSL*>(conn->ssl);
  errno = 0;
  ERR_clear_error();
  int n = SSL_write(ssl, ptr, int(len > INT_MAX ? INT_MAX : len));
  int err = SSL_get_error(ssl, n);
  unsigned long ecode = (err != SSL_ERROR_NONE || n < 0) ? ERR_get_error() : 0;
  bool retry;
  return TlsResult(conn, n, err, ecode, "SSL_write failed but did not provide error information\n", true, &retry);
}

}  // namespace

void PQinitSSL(int do_init) { PQinitOpenSSL(do_init, do_init); }

// Has to be called before the first pqsecure_initialize to have an effect. An application that
// sets up the TLS library itself passes 0 for do_ssl.
void PQinitOpenSSL(int do_ssl, int do_crypto) {
  g_initSsl = do_ssl != 0;
  g_initCrypto = do_crypto != 0;
}

int pqsecure_initialize(pg_conn*) {
  if (pthread_mutex_lock(&g_sslInitMutex) != 0) return -1;
  if (!g_sslLibInitialized) {
    if (g_initSsl) OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    // Set even if the application does the set-up itself, so the decision is made once for the
    // process. The mutex keeps two connections opened at the same time from both getting here.
    g_sslLibInitialized = true;
  }
  pthread_mutex_unlock(&g_sslInitMutex);
  return 0;
}

PostgresPollingStatusType pqsecure_open_client(pg_conn* conn) {
  // A null conn->ssl marks the first call. Later calls go straight on with the handshake already
  // begun.
  if (!conn->ssl) {
    if (InitializeSslSession(conn) != 0) {
      wire_secure_close(conn);
      return POLL_FAILED;
    }
  }
  return OpenClient(conn);
}

// May be called at any stage of the set-up and more than once: each resource is released only if
// present, and its pointer is then cleared.
void wire_secure_close(pg_conn* conn) {
  if (conn->sslInUse || conn->ssl) {
    SSL* ssl = static_cast<SSL*>(conn->ssl);
    if (ssl) {
      // Sends the closing notice through BioWrite, so the socket in conn->sock must still be open.
      // The server's answer is not waited for.
      SSL_shutdown(ssl);
      // Also frees the BIO and the "key_bits" text, so pointers obtained from PQgetssl or
      // PQsslAttribute must not be used afterwards.
      SSL_free(ssl);
      ERR_clear_error();
    }
    conn->ssl = nullptr;
    conn->sslInUse = false;
  }
  if (conn->peerCert) {
    X509_free(static_cast<X509*>(conn->peerCert));
    conn->peerCert = nullptr;
  }
#ifndef OPENSSL_NO_ENGINE
  // Comes after SSL_free, so the session has let go of its engine key before the engine is given
  // up.
  if (conn->engine) {
    ENGINE* e = static_cast<ENGINE*>(conn->engine);
    ENGINE_finish(e);
    ENGINE_free(e);
    conn->engine = nullptr;
  }
#endif
}

ssize_t wire_secure_read(pg_conn* conn, void* ptr, size_t len) {
  if (conn->sslInUse && conn->ssl) return TlsRead(conn, ptr, len);
  return wire_secure_raw_read(conn, ptr, len);
}

ssize_t wire_secure_write(pg_conn* conn, const void* ptr, size_t len) {
  if (conn->sslInUse && conn->ssl) return TlsWrite(conn, ptr, len);
  return wire_secure_raw_write(conn, ptr, len);
}

namespace {

// Message of a failed raw receive or send; none for interruptions and would-block.
void RawSocketError(pg_conn* conn, int e, const char* otherFmt) {
  char sebuf[256];
  // The preprocessor test is needed because EAGAIN and EWOULDBLOCK are the same number on many
  // platforms, and a duplicate case label does not compile.
  switch (e) {
    case EINTR:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return;
    case EPIPE:
    case ECONNRESET:
      appendPQExpBufferStr(&conn->errorMessage, kServerClosed);
      return;
    default:
      appendPQExpBuffer(&conn->errorMessage, otherFmt, pqStrerror(e, sebuf, sizeof sebuf));
  }
}

}  // namespace

// Returns 0 when the server has closed its side. errno is put back after the message is built,
// since BioRead decides on a retry by it.
ssize_t wire_secure_raw_read(pg_conn* conn, void* ptr, size_t len) {
  ssize_t n = recv(conn->sock, ptr, len, 0);
  if (n < 0) {
    int e = errno;
    RawSocketError(conn, e, "could not receive data from server: %s\n");
    errno = e;
  }
  return n;
}

ssize_t wire_secure_raw_write(pg_conn* conn, const void* ptr, size_t len) {
  sigset_t osigmask;
  bool sigpipePending = false;
  bool blocked = false;
  ssize_t n;
  int e;
  for (;;) {
    int flags = 0;
    if (conn->sigpipeFlag) flags |= MSG_NOSIGNAL;
    // Blocking the signal costs extra system calls, so it is done only if neither flag says that
    // the send raises no SIGPIPE. The blocked flag keeps a repeated pass from saving the already
    // changed mask over the original one.
    if (!conn->sigpipeSo && !conn->sigpipeFlag && !blocked) {
      if (BlockSigpipe(&osigmask, &sigpipePending) != 0) return -1;
      blocked = true;
    }
    n = send(conn->sock, ptr, len, flags);
    e = errno;
    if (n < 0 && e == EINVAL && (flags & MSG_NOSIGNAL)) {
      conn->sigpipeFlag = false;  // the platform lacks MSG_NOSIGNAL
      // The second pass sends without the flag and, unless sigpipeSo is set, with SIGPIPE blocked.
      // As sigpipeFlag is now false, this branch cannot be taken twice, and later writes on the
      // connection skip the failed attempt.
      continue;
    }
    break;
  }
  bool gotEpipe = n < 0 && e == EPIPE;
  if (n < 0) RawSocketError(conn, e, "could not send data to server: %s\n");
  if (blocked) UnblockSigpipe(&osigmask, sigpipePending, gotEpipe);
  // The message and the mask handling may have changed errno; BioWrite and direct callers need the
  // value from send.
  errno = e;
  return n;
}

// Decrypted bytes may wait inside the library while the socket itself has nothing to read. Waiting
// on the socket without asking here first could block although data is at hand.
bool wire_secure_read_pending(pg_conn* conn) {
  return conn->sslInUse && conn->ssl && SSL_pending(static_cast<SSL*>(conn->ssl)) > 0;
}

char* pgtls_get_peer_certificate_hash(pg_conn* conn, size_t* len) {
  *len = 0;
  X509* cert = static_cast<X509*>(conn->peerCert);
  if (!cert) return nullptr;
  int algoNid;
  // Splits the certificate's signature algorithm into digest and key type; only the digest is
  // wanted. SHA-384 with RSA, for example, gives SHA-384.
  if (!OBJ_find_sigid_algs(X509_get_signature_nid(cert), &algoNid, nullptr)) {
    appendPQExpBufferStr(&conn->errorMessage, "could not determine server certificate signature algorithm\n");
    return nullptr;
  }
  const EVP_MD* md;
  switch (algoNid) {
    // RFC 5929 replaces MD5 and SHA-1 by SHA-256 for this binding. The server computes the same
    // hash, so any other choice would make the two sides disagree.
    case NID_md5:
    case NID_sha1:
      md = EVP_sha256();
      break;
    default:
      md = EVP_get_digestbynid(algoNid);
      if (!md) {
        appendPQExpBuffer(&conn->errorMessage, "could not find digest for NID %s\n", OBJ_nid2sn(algoNid));
        return nullptr;
      }
  }
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int hashSize;
  if (!X509_digest(cert, md, hash, &hashSize)) {
    appendPQExpBufferStr(&conn->errorMessage, "could not generate peer certificate hash\n");
    return nullptr;
  }
  // The size depends on the digest, 32 bytes for SHA-256 and 48 for SHA-384, and the bytes are
  // binary without a terminator, so the caller needs *len.
  char* out = static_cast<char*>(malloc(hashSize));
  if (!out) {
    appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
    return nullptr;
  }
  memcpy(out, hash, hashSize);
  *len = hashSize;
  return out;
}

int PQsslInUse(pg_conn* conn) { return conn ? conn->sslInUse : 0; }

// The session remains owned by the connection; the caller must not free it.
void* PQgetssl(pg_conn* conn) { return conn ? conn->ssl : nullptr; }

void* PQsslStruct(pg_conn* conn, const char* struct_name) {
  if (!conn || !struct_name) return nullptr;
  return strcmp(struct_name, "OpenSSL") == 0 ? conn->ssl : nullptr;
}

const char* const* PQsslAttributeNames(pg_conn*) {
  // Ends with a null pointer so that callers can walk it without a count. These are the names
  // PQsslAttribute answers to; the two have to be kept in step.
  static const char* const kNames[] = {"library", "key_bits", "cipher", "compression", "protocol", nullptr};
  return kNames;
}

const char* PQsslAttribute(pg_conn* conn, const char* name) {
  if (!conn || !conn->ssl || !name) return nullptr;
  SSL* ssl = static_cast<SSL*>(conn->ssl);
  if (strcmp(name, "library") == 0) return "OpenSSL";
  if (strcmp(name, "key_bits") == 0) {
    pthread_once(&g_exOnce, MakeExIndex);
    if (g_keyBitsIndex < 0) return nullptr;
    // The text is stored with the session rather than in a static buffer, so connections do not
    // overwrite each other's value. It is allocated on the first query, reused by later ones and
    // freed by FreeExData.
    char* buf = static_cast<char*>(SSL_get_ex_data(ssl, g_keyBitsIndex));
    if (!buf) {
      buf = static_cast<char*>(malloc(16));
      if (!buf) return nullptr;
      if (!SSL_set_ex_data(ssl, g_keyBitsIndex, buf)) {
        free(buf);
        return nullptr;
      }
    }
    int algBits = 0;
    // The value wanted is the algorithm's nominal key size from the second argument, not the
    // returned effective strength; for triple DES these are 168 and 112.
    SSL_CIPHER_get_bits(SSL_get_current_cipher(ssl), &algBits);
    snprintf(buf, 16, "%d", algBits);
    return buf;
  }
  if (strcmp(name, "cipher") == 0) return SSL_get_cipher(ssl);
  if (strcmp(name, "compression") == 0) return SSL_get_current_compression(ssl) ? "on" : "off";
  if (strcmp(name, "protocol") == 0) return SSL_get_version(ssl);
  return nullptr;
}
