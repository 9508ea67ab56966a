/*
 * Builds the protocol 3.0 start-up body and answers the server's authentication requests.
 * pg_fe_sendauth takes one request at a time and dispatches on its code: password, MD5 and SHA-256
 * requests go to PasswordExchange, the token request sends conn->aad_token, and the SASL codes run
 * SaslStart and then SaslContinue, which share conn->saslState between calls. Each answer is put
 * into the connection's output and flushed before the call reports success; failure text goes to
 * conn->errorMessage. The PQencryptPassword functions are separate from the login: they turn a
 * password into its hashed form and return it to the caller.
 */
#include "WireAuth.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WireAuthPrimitives.h"
#include "WireScram.h"
#include "WireTls.h"

// Each row pairs an environment variable with the server setting it fills. StartupBody3 stops at
// the first null envName, so new rows belong before the last one.
const PQEnvironmentOption EnvironmentOptions[] = {
    {"PGDATESTYLE", "datestyle"}, {"PGTZ", "timezone"}, {"PGGEQO", "geqo"}, {nullptr, nullptr}};

namespace {

// One pass over the start-up body: measures it (no buffer) or writes it into
// the buffer the measuring pass sized, never past that size.
struct StartupWriter {
  char* out;
  size_t capacity;
  size_t used;
  void Put(const char* bytes, size_t n) {
    // used advances even when nothing is copied. The measuring pass depends on that, and so does
    // the final comparison, which can then tell that the second pass wanted more room than the
    // first.
    if (out && used + n <= capacity) memcpy(out + used, bytes, n);
    used += n;
  }
  void Pair(const char* name, const char* value) {
    // A null or empty value drops the whole pair. An empty string in the place of a name marks the
    // end of the list, so names must not be empty either.
    if (!value || !value[0]) return;
    Put(name, strlen(name) + 1);
    Put(value, strlen(value) + 1);
  }
};

// Runs once for each pass and must give the same bytes both times. With only user "bob" set, the
// body is 4 version bytes, 5 for "user" with its NUL, 4 for "bob" with its NUL and the final 0: 14
// bytes.
void StartupBody3(pg_conn* conn, const PQEnvironmentOption* options, StartupWriter* w) {
  uint32_t v = PG_PROTOCOL(3, 0);
  // Most significant byte first, whatever the host's byte order: version 3.0 goes out as 0, 3, 0,
  // 0.
  char ver[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  w->Put(ver, 4);
  w->Pair("user", conn->user);
  w->Pair("database", conn->dbname);
  w->Pair("replication", conn->replication);
  w->Pair("options", conn->options);
  w->Pair("client_protocol_version", conn->client_protocol_version);
  w->Pair("driver_version", conn->driver_version);
  w->Pair("os_version", conn->os_version);
  w->Pair("plugin_name", conn->plugin_name);
  w->Pair("idp_type", conn->idp_type);
  w->Pair("provider_name", conn->provider_name);
  if (conn->sendAppname) {
    // The fallback stands in only for a null name. An application_name that is set but empty wins
    // over it, and Pair then leaves the setting out.
    w->Pair("application_name",
            conn->application_name ? conn->application_name : conn->fallback_application_name);
  }
  w->Pair("client_encoding", conn->client_encoding);
  for (const PQEnvironmentOption* o = options; o && o->envName; o++) {
    const char* val = getenv(o->envName);
    // The value "default", in any case, means the server's own setting is kept, so nothing is sent
    // for it.
    if (val && pg_strcasecmp(val, "default") != 0) w->Pair(o->pgName, val);
  }
  w->Put("", 1);
}

// A password given for the current host wins over the connection-wide one. It wins even when
// empty, and the callers then report that no password was supplied.
const char* CurrentHostPassword(pg_conn* conn) {
  if (conn->hosts && conn->whichHost >= 0 && conn->whichHost < conn->hostCount &&
      conn->hosts[conn->whichHost].password)
    return conn->hosts[conn->whichHost].password;
  return conn->password;
}

// Appends secret bytes to the message under construction; the protocol trace shows
// "*****" in their place.
int PutSecret(pg_conn* conn, const void* data, size_t len) {
  FILE* trace = conn->traceFile;
  // pqPutnchar finds no trace file while the secret passes through it. The pointer is put back
  // before the result is looked at, so a failed write does not turn tracing off.
  conn->traceFile = nullptr;
  int rc = pqPutnchar(static_cast<const char*>(data), len, conn);
  conn->traceFile = trace;
  if (trace) fprintf(trace, "To backend> *****\n");
  return rc;
}

// A message of the given type whose whole body is secret; sent and flushed.
int SecretPacketSend(pg_conn* conn, char type, const void* buf, size_t len) {
  // Protocol 2.0 password packets are a length word and the body, without a type.
  // The token goes the same way: a 2.0 peer reads every answer to an
  // authentication request as such a packet, and would take a type byte for
  // the first byte of the length.
  if (PG_PROTOCOL_MAJOR(conn->protocolVersion) < 3) type = 0;
  if (pqPutMsgStart(type, true, conn) || PutSecret(conn, buf, len) || pqPutMsgEnd(conn) || pqFlush(conn)) return -1;
  return 0;
}

// Sends two counted fields, each a 4-byte length and its bytes. For the SHA-256 answer that is 4 +
// 32 + 4 + 16 = 56 bytes of body. Only the first field is masked in the trace; the second is the
// client's nonce, which the server needs in clear to repeat the computation.
int DigestPacketSend(pg_conn* conn, char type, const void* a, int alen, const void* b, int blen) {
  if (pqPutMsgStart(type, true, conn) < 0 || pqPutInt(alen, 4, conn) < 0 || PutSecret(conn, a, size_t(alen)) < 0 ||
      pqPutInt(blen, 4, conn) < 0 || pqPutnchar(static_cast<const char*>(b), size_t(blen), conn) < 0 ||
      pqPutMsgEnd(conn) < 0)
    return -1;
  return pqFlush(conn) ? -1 : 0;
}

// Code 13: salted SHA-256 digest of the password with both nonces.
int SendSha256Digest(pg_conn* conn, const char* password) {
  // The request is read strictly in order: algorithm, salt length, salt, nonce length, nonce. Only
  // algorithm 0 is answered.
  int algo = 0;
  if (pqGetInt(&algo, 4, conn)) return -1;
  if (algo == 1) {
    appendPQExpBufferStr(&conn->errorMessage, "Scrypt authentication not supported\n");
    return -1;
  }
  if (algo != 0) {
    if (algo == 2) appendPQExpBufferStr(&conn->errorMessage, "Argon2 authentication not supported\n");
    return -1;
  }
  // A length that is negative or runs past the message is the server's fault:
  // it fails like any other bad read instead of sizing a buffer from it.
  int saltLen = 0;
  // The length is checked against the unread input before the string is created, so a bogus value
  // cannot cause a huge allocation.
  if (pqGetInt(&saltLen, 4, conn) || saltLen < 0 || saltLen > conn->inEnd - conn->inCursor) return -1;
  std::string salt(size_t(saltLen), '\0');
  if (saltLen && pqGetnchar(&salt[0], size_t(saltLen), conn)) return -1;
  int nonceLen = 0;
  if (pqGetInt(&nonceLen, 4, conn) || nonceLen < 0 || nonceLen > conn->inEnd - conn->inCursor) return -1;
  std::string serverNonce(size_t(nonceLen), '\0');
  if (nonceLen && pqGetnchar(&serverNonce[0], size_t(nonceLen), conn)) return -1;

  uint8_t clientNonce[16];
  if (!wire_strong_random(clientNonce, sizeof clientNonce)) {
    char buf[128];
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    appendPQExpBuffer(&conn->errorMessage, "failed to generate the client's nonce: %s\n", buf);
    return -1;
  }
  uint8_t h1[WIRE_SHA256_LEN], h2[WIRE_SHA256_LEN];
  WireShaCtx c;
  // h1 is SHA-256 of the password followed by the salt; h2 is SHA-256 of h1, the server's nonce
  // and the client's nonce, in that order. Only h2 and the client's nonce are sent, and the fresh
  // nonces make the answer differ from one login to the next.
  bool ok = wire_sha_init(&c, WIRE_SHA256) && wire_sha_update(&c, password, strlen(password)) &&
            wire_sha_update(&c, salt.data(), salt.size()) && wire_sha_final(&c, h1);
  // Needed for a chain that stopped halfway. After a successful wire_sha_final the context is
  // already null and this does nothing.
  wire_sha_free(&c);
  ok = ok && wire_sha_init(&c, WIRE_SHA256) && wire_sha_update(&c, h1, sizeof h1) &&
       wire_sha_update(&c, serverNonce.data(), serverNonce.size()) &&
       wire_sha_update(&c, clientNonce, sizeof clientNonce) && wire_sha_final(&c, h2);
  wire_sha_free(&c);
  OPENSSL_cleanse(h1, sizeof h1);
  if (!ok) return -1;
  int rc = DigestPacketSend(conn, 'd', h2, sizeof h2, clientNonce, sizeof clientNonce);
  OPENSSL_cleanse(h2, sizeof h2);
  return rc;
}

int PasswordExchange(pg_conn* conn, int areq) {
  // Set before the password is looked up, so it also records that the server asked for one when
  // the login fails for lack of it.
  conn->passwordNeeded = true;
  const char* password = CurrentHostPassword(conn);
  if (!password || !password[0]) {
    printfPQExpBuffer(&conn->errorMessage, "fe_sendauth: no password supplied\n");
    return -1;
  }
  int rc;
  if (areq == AUTH_REQ_PASSWORD) {
    // The NUL is part of the message, hence the + 1.
    rc = SecretPacketSend(conn, 'p', password, strlen(password) + 1);
  } else if (areq == AUTH_REQ_MD5) {
    char salt[4];
    // Each holds "md5", 32 hex digits and a NUL: 3 + 32 + 1 = 36 bytes.
    char inner[36], outer[36];
    rc = -1;
    if (pqGetnchar(salt, 4, conn) == 0) {
      const char* user = conn->user ? conn->user : "";
      // Hashes twice: first the password with the user name as salt, then those 32 hex digits with
      // the server's salt. inner + 3 skips the "md5" prefix, which is not part of the second hash.
      // The server's salt is 4 raw bytes that may include zeros, so its length is passed instead
      // of measured.
      if (!wire_md5_password(password, user, strlen(user), inner) ||
          !wire_md5_password(inner + 3, salt, 4, outer)) {
        appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
      } else {
        rc = SecretPacketSend(conn, 'p', outer, 36);
      }
    }
    OPENSSL_cleanse(inner, sizeof inner);
  } else {
    rc = SendSha256Digest(conn, password);
  }
  if (rc != 0) {
    // The precise cause (if any) was appended above; the caller sees the generic text.
    printfPQExpBuffer(&conn->errorMessage, "fe_sendauth: error sending password authentication\n");
    return -1;
  }
  return 0;
}

// Reads the server's list of mechanism names, picks one, creates the SCRAM state and sends the
// client's first message. The state stays in conn->saslState for SaslContinue and for the check
// made at AUTH_REQ_OK, so a second start on the same connection is refused.
int SaslStart(pg_conn* conn, int payloadlen) {
  if (conn->saslState) {
    printfPQExpBuffer(&conn->errorMessage, "duplicate SASL authentication request\n");
    return -1;
  }
  (void)payloadlen;
  PQExpBufferData mech;
  initPQExpBuffer(&mech);
  const char* selected = nullptr;
  for (;;) {
    if (pqGets(&mech, conn)) {
      printfPQExpBuffer(&conn->errorMessage,
                        "fe_sendauth: invalid authentication request from server: invalid list of "
                        "authentication mechanisms\n");
      termPQExpBuffer(&mech);
      return -1;
    }
    // Must come before the test for an empty name: a broken buffer reads as an empty string and
    // would pass for the end of the list.
    if (PQExpBufferDataBroken(mech)) {
      printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
      termPQExpBuffer(&mech);
      return -1;
    }
    if (mech.chars[0] == '\0') break;
    // The PLUS variant is chosen wherever it stands in the list: it replaces an earlier plain
    // choice, and the plain name is taken only while nothing is selected. Without SSL an offer of
    // PLUS ends the login instead of falling back to the plain variant.
    if (strcmp(mech.chars, SCRAM_SHA_256_PLUS_NAME) == 0) {
      if (conn->sslInUse) {
        selected = SCRAM_SHA_256_PLUS_NAME;
      } else {
        printfPQExpBuffer(&conn->errorMessage,
                          "server offered SCRAM-SHA-256-PLUS authentication over a non-SSL connection\n");
        termPQExpBuffer(&mech);
        return -1;
      }
    } else if (strcmp(mech.chars, SCRAM_SHA_256_NAME) == 0 && !selected) {
      selected = SCRAM_SHA_256_NAME;
    }
  }
  termPQExpBuffer(&mech);
  if (!selected) {
    printfPQExpBuffer(&conn->errorMessage, "none of the server's SASL authentication mechanisms are supported\n");
    return -1;
  }
  conn->passwordNeeded = true;
  const char* password = CurrentHostPassword(conn);
  if (!password || !password[0]) {
    printfPQExpBuffer(&conn->errorMessage, "fe_sendauth: no password supplied\n");
    return -1;
  }
  conn->saslState = pg_scram_init(conn, password, selected);
  if (!conn->saslState) {
    printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
    return -1;
  }
  char* out = nullptr;
  int outlen = 0;
  bool done = false, success = false;
  // There is no server message yet: a null challenge with length -1 asks the exchange for its
  // opening message.
  pg_scram_exchange(conn->saslState, nullptr, -1, &out, &outlen, &done, &success);
  if (done && !success) {
    free(out);
    return -1;
  }
  int rc = -1;
  // The body is the mechanism name, a 4-byte length and the opening message.
  if (pqPutMsgStart('p', true, conn) == 0 && pqPuts(selected, conn) == 0) {
    if (out) {
      if (pqPutInt(outlen, 4, conn) == 0 && pqPutnchar(out, size_t(outlen), conn) == 0) rc = 0;
    } else {
      // The server reads the length word in every SASLInitialResponse: -1 is the
      // protocol's mark for no initial response, so it is written even then.
      rc = pqPutInt(-1, 4, conn) == 0 ? 0 : -1;
    }
  }
  free(out);
  if (rc == 0 && (pqPutMsgEnd(conn) < 0 || pqFlush(conn))) rc = -1;
  return rc;
}

// Feeds one server message to the exchange begun by SaslStart and sends the reply, if there is
// one. A result of 0 with the exchange not yet done means another request is expected, except for
// the final message, which must complete it.
int SaslContinue(pg_conn* conn, int payloadlen, bool final) {
  if (!conn->saslState) {
    printfPQExpBuffer(&conn->errorMessage,
                      "fe_sendauth: invalid authentication request from server: AUTH_REQ_SASL_CONT without "
                      "AUTH_REQ_SASL\n");
    return -1;
  }
  if (payloadlen < 0) payloadlen = 0;
  char* challenge = static_cast<char*>(malloc(size_t(payloadlen) + 1));
  if (!challenge) {
    printfPQExpBuffer(&conn->errorMessage, "out of memory allocating SASL buffer (%d)\n", payloadlen);
    return -1;
  }
  if (pqGetnchar(challenge, size_t(payloadlen), conn)) {
    free(challenge);
    return -1;
  }
  // The extra byte ends the text for string handling; payloadlen passed to the exchange does not
  // count it.
  challenge[payloadlen] = '\0';
  char* out = nullptr;
  int outlen = 0;
  bool done = false, success = false;
  pg_scram_exchange(conn->saslState, challenge, payloadlen, &out, &outlen, &done, &success);
  free(challenge);
  if (final && !done) {
    free(out);
    printfPQExpBuffer(&conn->errorMessage,
                      "AuthenticationSASLFinal received from server, but SASL authentication was not completed\n");
    return -1;
  }
  if (out) {
    int rc = pqPacketSend(conn, 'p', out, size_t(outlen));
    free(out);
    if (rc != 0) return -1;
  }
  // Reaching the end is not enough: a finished exchange that did not succeed fails the login here.
  return done && !success ? -1 : 0;
}

}  // namespace

// Works in two passes over the same code: the first only counts, the second fills a block of
// exactly that size. The caller frees the result, and packetlen is set only on success.
char* pqBuildStartupPacket3(pg_conn* conn, int* packetlen, const PQEnvironmentOption* options) {
  StartupWriter measure = {nullptr, 0, 0};
  StartupBody3(conn, options, &measure);
  char* out = static_cast<char*>(malloc(measure.used));
  if (!out) return nullptr;
  StartupWriter write = {out, measure.used, 0};
  StartupBody3(conn, options, &write);
  // An option variable changed by another thread between the passes: the
  // body written would be cut or short of its length.
  if (write.used != measure.used) {
    free(out);
    return nullptr;
  }
  *packetlen = int(measure.used);
  return out;
}

int pqPacketSend(pg_conn* conn, char pack_type, const void* buf, size_t buf_len) {
  if (pqPutMsgStart(pack_type, true, conn) || pqPutnchar(static_cast<const char*>(buf), buf_len, conn) ||
      pqPutMsgEnd(conn) || pqFlush(conn))
    return -1;
  return 0;
}

int pg_fe_sendauth(int areq, int payloadlen, pg_conn* conn) {
  switch (areq) {
    case AUTH_REQ_OK:
      // The server-final message is the server's proof that it knows the
      // password: an exchange that skipped it is not complete.
      if (conn->saslState && !pg_scram_verified(conn->saslState)) {
        printfPQExpBuffer(&conn->errorMessage,
                          "server accepted the login before completing the SCRAM exchange\n");
        return -1;
      }
      return 0;
    case AUTH_REQ_KRB4:
      printfPQExpBuffer(&conn->errorMessage, "Kerberos 4 authentication not supported\n");
      return -1;
    case AUTH_REQ_KRB5:
      printfPQExpBuffer(&conn->errorMessage, "Kerberos 5 authentication not supported\n");
      return -1;
    case AUTH_REQ_CRYPT:
      printfPQExpBuffer(&conn->errorMessage, "Crypt authentication not supported\n");
      return -1;
    case AUTH_REQ_SCM_CREDS:
      printfPQExpBuffer(&conn->errorMessage, "SCM_CRED authentication method not supported\n");
      return -1;
    case AUTH_REQ_GSS:
    case AUTH_REQ_GSS_CONT:
      printfPQExpBuffer(&conn->errorMessage, "GSSAPI authentication not supported\n");
      return -1;
    case AUTH_REQ_SSPI:
      printfPQExpBuffer(&conn->errorMessage, "SSPI authentication not supported\n");
      return -1;
    case AUTH_REQ_PASSWORD:
    case AUTH_REQ_MD5:
    case AUTH_REQ_SHA256:
      return PasswordExchange(conn, areq);
    case AUTH_REQ_IDP: {
      // The token is sent as a NUL-terminated string, so it must be present and not empty before a
      // message is started.
      if (!conn->aad_token || !conn->aad_token[0]) {
        printfPQExpBuffer(&conn->errorMessage, "fe_sendauth: no AzureAD token supplied\n");
        return -1;
      }
      if (SecretPacketSend(conn, 'i', conn->aad_token, strlen(conn->aad_token) + 1) != 0) {
        printfPQExpBuffer(&conn->errorMessage, "fe_sendauth: error sending AzureAD authentication\n");
        return -1;
      }
      return 0;
    }
    case AUTH_REQ_SASL:
      return SaslStart(conn, payloadlen);
    case AUTH_REQ_SASL_CONT:
    case AUTH_REQ_SASL_FIN: {
      // The length of the error text before the call shows whether SaslContinue added a message.
      // The generic text is written only when the length is unchanged, so that a precise cause is
      // not overwritten.
      size_t before = size_t(conn->errorMessage.used);
      int rc = SaslContinue(conn, payloadlen, areq == AUTH_REQ_SASL_FIN);
      if (rc != 0 && size_t(conn->errorMessage.used) == before)
        printfPQExpBuffer(&conn->errorMessage, "fe_sendauth: error in SASL authentication\n");
      return rc;
    }
    default:
      printfPQExpBuffer(&conn->errorMessage, "authentication method %u not supported\n", unsigned(areq));
      return -1;
  }
}

// Returns "md5" and the hex digest of password and user name in a malloc'd 36-byte string that the
// caller frees. The user name serves as the salt, so equal passwords of different users give
// different results, and renaming a user makes the old result useless.
char* PQencryptPassword(const char* passwd, const char* user) {
  if (!passwd || !user) return nullptr;
  char* out = static_cast<char*>(malloc(36));
  if (!out) return nullptr;
  if (!wire_md5_password(passwd, user, strlen(user), out)) {
    free(out);
    return nullptr;
  }
  return out;
}

char* PQencryptPasswordConn(pg_conn* conn, const char* passwd, const char* user, const char* algorithm) {
  if (!conn) return nullptr;
  if (!passwd || !user) return nullptr;
  // Room for the longest accepted setting, 50 characters, and its NUL.
  char algobuf[51];
  // With no algorithm named, the server is asked for its current setting, which costs a round trip
  // on this connection.
  if (!algorithm) {
    pg_result* res = PQexec(conn, "show password_encryption");
    if (!res) return nullptr;
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
      PQclear(res);
      return nullptr;
    }
    if (PQntuples(res) != 1 || PQnfields(res) != 1) {
      PQclear(res);
      printfPQExpBuffer(&conn->errorMessage, "unexpected shape of result set returned for SHOW\n");
      return nullptr;
    }
    const char* val = PQgetvalue(res, 0, 0);
    if (strlen(val) > 50) {
      PQclear(res);
      printfPQExpBuffer(&conn->errorMessage, "password_encryption value too long\n");
      return nullptr;
    }
    // val belongs to the result, so it must be copied before PQclear releases it.
    pqStrlcpy(algobuf, val, sizeof algobuf);
    PQclear(res);
    algorithm = algobuf;
  }
  // password_encryption can also be a plain switch. Both of its values lead to md5 here, even
  // "off", so the password is hashed in either case.
  if (strcmp(algorithm, "on") == 0 || strcmp(algorithm, "off") == 0) algorithm = "md5";
  char* out = nullptr;
  if (strcmp(algorithm, "scram-sha-256") == 0) {
    out = pg_scram_build_verifier(passwd);
  } else if (strcmp(algorithm, "md5") == 0) {
    out = PQencryptPassword(passwd, user);
  } else {
    printfPQExpBuffer(&conn->errorMessage, "unrecognized password encryption algorithm \"%s\"\n", algorithm);
    return nullptr;
  }
  // Null arguments were turned away at the top, so a null from the md5 branch can only be a failed
  // allocation.
  if (!out) printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
  return out;
}
