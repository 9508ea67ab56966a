// Connection options and the connection record: the option table, option arrays,
// keyword/value strings, URIs, the service file, the password file and the host list.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "WireInternal.h"

#ifndef PLENTH_WIRE_SYSCONFDIR
// Directory searched for pg_service.conf when PGSYSCONFDIR is not set in the environment; the
// #ifndef lets the build supply another one.
#define PLENTH_WIRE_SYSCONFDIR "/etc/plenth"
#endif

namespace {

// One row of the option table. It ties a keyword to its environment variable, its built-in
// default, the hints for a dialog and the place of the value inside pg_conn. A null envvar or
// compiled means that source is skipped when defaults are filled in.
struct InternalOption {
  const char* keyword;
  const char* envvar;
  const char* compiled;
  const char* label;
  const char* dispchar;
  int dispsize;
  ptrdiff_t connofs;  // -1: only consulted while parsing
};

// Turns a pg_conn field name into its byte offset. Each field named this way must be a char* that
// was allocated with malloc or is null, because ConnField reinterprets the offset as one and
// pqFreeConn frees what it finds there.
#define OFS(f) static_cast<ptrdiff_t>(offsetof(pg_conn, f))
// The single list of accepted keywords: parsing, defaults, filling the connection and freeing it
// are all driven by this table. A new row with an offset is therefore stored, reported by
// PQconninfo and freed without further code. A row with offset -1, such as service, is accepted in
// input but has no copy in the connection.
const InternalOption PQconninfoOptions[] = {
    {"authtype", "PGAUTHTYPE", "", "Database-Authtype", "D", 20, -1},
    {"service", "PGSERVICE", nullptr, "Database-Service", "", 20, -1},
    {"user", "PGUSER", nullptr, "Database-User", "", 20, OFS(user)},
    {"password", "PGPASSWORD", nullptr, "Database-Password", "*", 20, OFS(password)},
    {"passfile", "PGPASSFILE", nullptr, "Database-Password-File", "", 64, OFS(passfile)},
    {"connect_timeout", "PGCONNECT_TIMEOUT", nullptr, "Connect-timeout", "", 10, OFS(connect_timeout)},
    {"dbname", "PGDATABASE", nullptr, "Database-Name", "", 20, OFS(dbname)},
    {"host", "PGHOST", nullptr, "Database-Host", "", 40, OFS(host)},
    {"hostaddr", "PGHOSTADDR", nullptr, "Database-Host-IP-Address", "", 45, OFS(hostaddr)},
    {"port", "PGPORT", DEF_PGPORT_STR, "Database-Port", "", 6, OFS(port)},
    {"client_encoding", "PGCLIENTENCODING", nullptr, "Client-Encoding", "", 10, OFS(client_encoding)},
    {"tty", "PGTTY", "", "Backend-Debug-TTY", "D", 40, OFS(tty)},
    {"options", "PGOPTIONS", "", "Backend-Debug-Options", "D", 40, OFS(options)},
    {"application_name", "PGAPPNAME", nullptr, "Application-Name", "", 64, OFS(application_name)},
    {"fallback_application_name", nullptr, nullptr, "Fallback-Application-Name", "", 64,
     OFS(fallback_application_name)},
    {"keepalives", nullptr, nullptr, "TCP-Keepalives", "", 1, OFS(keepalives)},
    {"keepalives_idle", nullptr, nullptr, "TCP-Keepalives-Idle", "", 10, OFS(keepalives_idle)},
    {"keepalives_interval", nullptr, nullptr, "TCP-Keepalives-Interval", "", 10, OFS(keepalives_interval)},
    {"keepalives_count", nullptr, nullptr, "TCP-Keepalives-Count", "", 10, OFS(keepalives_count)},
    {"client_protocol_version", nullptr, nullptr, "Client-Protocol-Version", "", 60, OFS(client_protocol_version)},
    {"server_protocol_version", nullptr, "0", "Server-Protocol-Version", "", 60, OFS(server_protocol_version)},
    {"proxyhost", nullptr, nullptr, "Proxy-host", "", 40, OFS(proxyhost)},
    {"proxyport", nullptr, nullptr, "Proxy-port", "", 40, OFS(proxyport)},
    {"proxyauthtype", nullptr, nullptr, "Proxy-auth-type", "", 40, OFS(proxyauthtype)},
    // The proxy's credentials and the identity token grant access as a password does, so a
    // dialog shows them masked too.
    {"proxycredentials", nullptr, nullptr, "Proxy-credentials", "*", 40, OFS(proxycredentials)},
    {"min_tls", nullptr, "0", "Min-TLS", "", 1, OFS(min_tls)},
    {"driver_version", nullptr, nullptr, "Driver-Version", "", 64, OFS(driver_version)},
    {"os_version", nullptr, nullptr, "OS-Version", "", 64, OFS(os_version)},
    {"plugin_name", nullptr, nullptr, "Backend-Debug-Plugin-Name", "", 64, OFS(plugin_name)},
    {"idp_type", nullptr, nullptr, "Plenth Native IDP Type", "", 64, OFS(idp_type)},
    {"provider_name", nullptr, nullptr, "Plenth Native IDP Provider Name", "", 64, OFS(provider_name)},
    {"aad_token", nullptr, nullptr, "Plenth Native IDP Token", "*", 16384, OFS(aad_token)},
    {"sslmode", "PGSSLMODE", "prefer", "SSL-Mode", "", 12, OFS(sslmode)},
    {"sslcompression", "PGSSLCOMPRESSION", "0", "SSL-Compression", "", 1, OFS(sslcompression)},
    {"sslcert", "PGSSLCERT", nullptr, "SSL-Client-Cert", "", 64, OFS(sslcert)},
    {"sslkey", "PGSSLKEY", nullptr, "SSL-Client-Key", "", 64, OFS(sslkey)},
    {"sslrootcert", "PGSSLROOTCERT", nullptr, "SSL-Root-Certificate", "", 64, OFS(sslrootcert)},
    {"ssldefaultrootcert", "PGSSLDEFAULTROOTCERT", nullptr, "SSL-Default-Root-Certificate", "", 64,
     OFS(ssldefaultrootcert)},
    {"sslcrl", "PGSSLCRL", nullptr, "SSL-Revocation-List", "", 64, OFS(sslcrl)},
    {"requirepeer", "PGREQUIREPEER", nullptr, "Require-Peer", "", 10, OFS(requirepeer)},
    {"replication", nullptr, nullptr, "Replication", "D", 5, OFS(replication)},
    {"target_session_attrs", "PGTARGETSESSIONATTRS", "any", "Target-Session-Attrs", "", 11,
     OFS(target_session_attrs)},
};
#undef OFS
const size_t kOptionCount = sizeof(PQconninfoOptions) / sizeof(PQconninfoOptions[0]);

// Null and "" both count as not given, which is how the host, port, user and password checks below
// treat them.
inline bool IsEmpty(const char* s) { return s == nullptr || s[0] == '\0'; }

// Returns a reference to the field, so callers can free the old string and assign the new one in
// place. The offset must come from a table row whose connofs is not negative.
char*& ConnField(pg_conn* conn, ptrdiff_t ofs) {
  return *reinterpret_cast<char**>(reinterpret_cast<char*>(conn) + ofs);
}

// Builds a fresh option array in table order with every value null. The strings copied from the
// table stay shared static data; value is the one member the array owns, which is why
// PQconninfoFree releases nothing else per entry. errorMessage may be null.
pg_conninfo_option* ConninfoInit(PQExpBuffer errorMessage) {
  pg_conninfo_option* options =
      static_cast<pg_conninfo_option*>(malloc(sizeof(pg_conninfo_option) * (kOptionCount + 1)));
  if (!options) {
    if (errorMessage) printfPQExpBuffer(errorMessage, "out of memory\n");
    return nullptr;
  }
  for (size_t i = 0; i < kOptionCount; i++) {
    options[i].keyword = PQconninfoOptions[i].keyword;
    options[i].envVar = PQconninfoOptions[i].envvar;
    options[i].defaultValue = PQconninfoOptions[i].compiled;
    options[i].value = nullptr;
    options[i].label = PQconninfoOptions[i].label;
    options[i].display = PQconninfoOptions[i].dispchar;
    options[i].displaySize = PQconninfoOptions[i].dispsize;
  }
  // The zeroed extra entry has a null keyword, and that is what ends each loop over an option
  // array.
  memset(&options[kOptionCount], 0, sizeof(pg_conninfo_option));
  return options;
}

// Accepts both letter cases. The NUL that ends a string is no hex digit, so UriDecode stops there
// on a cut-off escape such as "%4" and does not read past the end.
bool GetHexDigit(char digit, int* value) {
  if ('0' <= digit && digit <= '9')
    *value = digit - '0';
  else if ('A' <= digit && digit <= 'F')
    *value = digit - 'A' + 10;
  else if ('a' <= digit && digit <= 'f')
    *value = digit - 'a' + 10;
  else
    return false;
  return true;
}

// Returns a malloc'ed copy with the %XX escapes replaced, or null with a message. A '+' is copied
// as it is and does not become a space.
char* UriDecode(const char* str, PQExpBuffer errorMessage) {
  // An escape shrinks three characters to one and everything else is copied one to one, so the
  // input's length plus the NUL is enough.
  char* buf = static_cast<char*>(malloc(strlen(str) + 1));
  if (!buf) {
    printfPQExpBuffer(errorMessage, "out of memory\n");
    return nullptr;
  }
  char* p = buf;
  const char* q = str;
  for (;;) {
    if (*q != '%') {
      // The copy comes before the test, so the terminating NUL is already in buf when the loop
      // ends.
      if (!(*(p++) = *(q++))) break;
    } else {
      int hi, lo;
      ++q;
      if (!(GetHexDigit(*q++, &hi) && GetHexDigit(*q++, &lo))) {
        printfPQExpBuffer(errorMessage, "invalid percent-encoded token: \"%s\"\n", str);
        free(buf);
        return nullptr;
      }
      // For "%2F" hi is 2 and lo is 15, giving 47, which is '/'.
      int c = (hi << 4) | lo;
      // A decoded zero byte would end the C string early and silently cut the value, so it is
      // refused.
      if (c == 0) {
        printfPQExpBuffer(errorMessage, "forbidden value %%00 in percent-encoded value: \"%s\"\n", str);
        free(buf);
        return nullptr;
      }
      *(p++) = static_cast<char>(c);
    }
  }
  return buf;
}

// Parses the part of a URI after '?', such as "sslmode=require&connect_timeout=5", writing NULs
// into params as it splits. Each pass takes one pair, and a trailing '&' simply ends the loop.
// Pairs stored before an error stay in options; the caller discards the whole array then.
bool UriParseParams(char* params, pg_conninfo_option* options, PQExpBuffer errorMessage) {
  while (*params) {
    char* keyword = params;
    char* value = nullptr;
    char* p = params;
    for (;;) {
      if (*p == '=') {
        // A second raw '=' in one pair is an error, so a value that contains '=' has to carry it
        // as %3D.
        if (value != nullptr) {
          printfPQExpBuffer(errorMessage, "extra key/value separator \"=\" in URI query parameter: \"%s\"\n",
                            keyword);
          return false;
        }
        *p++ = '\0';
        value = p;
      } else if (*p == '&' || *p == '\0') {
        if (*p != '\0') *p++ = '\0';
        // "key" without '=' is refused, while "key=" passes and stores an empty value.
        if (value == nullptr) {
          printfPQExpBuffer(errorMessage, "missing key/value separator \"=\" in URI query parameter: \"%s\"\n",
                            keyword);
          return false;
        }
        break;
      } else {
        ++p;
      }
    }
    // Splitting happens before decoding, so an encoded %26 or %3D ends up inside the value and is
    // not taken for a separator.
    char* dkey = UriDecode(keyword, errorMessage);
    if (!dkey) return false;
    char* dval = UriDecode(value, errorMessage);
    if (!dval) {
      free(dkey);
      return false;
    }
    const char* k = dkey;
    const char* v = dval;
    // "ssl=true" is accepted as another spelling of sslmode=require. Any other value of ssl falls
    // through and is looked up as a keyword, which the table does not have.
    if (strcmp(k, "ssl") == 0 && strcmp(v, "true") == 0) {
      k = "sslmode";
      v = "require";
    }
    // The store is told to stay silent about unknown keywords. An unchanged length afterwards
    // means nothing was reported, and the URI-specific message is written instead. Decoding is off
    // in that call because both halves are already decoded; a second pass would turn "%2541" into
    // "A".
    int oldlen = errorMessage->used;
    if (!pqConninfoStoreValue(options, k, v, errorMessage, true, false)) {
      if (errorMessage->used == oldlen) printfPQExpBuffer(errorMessage, "invalid URI query parameter: \"%s\"\n", k);
      free(dkey);
      free(dval);
      return false;
    }
    free(dkey);
    free(dval);
    params = p;
  }
  return true;
}

bool UriParseOptions(pg_conninfo_option* options, const char* uri, PQExpBuffer errorMessage) {
  int prefix_len = pqUriPrefixLength(uri);
  if (prefix_len == 0) {
    printfPQExpBuffer(errorMessage, "invalid URI propagated to internal parser routine: \"%s\"\n", uri);
    return false;
  }
  // The copy takes the NULs written while splitting, so uri stays whole for the error messages.
  std::vector<char> copy(uri, uri + strlen(uri) + 1);
  char* buf = copy.data();
  char* start = buf + prefix_len;
  char* p = start;
  char prevchar = '\0';
  // Both buffers are set up before the first jump to cleanup, which releases them on every path.
  PQExpBufferData hostbuf, portbuf;
  initPQExpBuffer(&hostbuf);
  initPQExpBuffer(&portbuf);
  bool ok = false;

  while (*p && *p != '@' && *p != '/') ++p;
  // The scan above stops at the first '@' or '/', so an '@' that comes after a slash is not read
  // as the end of user information.
  if (*p == '@') {
    char* user = start;
    p = user;
    while (*p != ':' && *p != '@') ++p;
    // The delimiter must be saved before it is overwritten; it tells whether a password follows.
    // The loops here need no end-of-string test because an '@' is known to lie ahead.
    prevchar = *p;
    *p = '\0';
    if (*user && !pqConninfoStoreValue(options, "user", user, errorMessage, false, true)) goto cleanup;
    if (prevchar == ':') {
      const char* password = p + 1;
      while (*p != '@') ++p;
      *p = '\0';
      if (*password && !pqConninfoStoreValue(options, "password", password, errorMessage, false, true)) goto cleanup;
    }
    ++p;
  } else {
    // No user information was found, so the scanned text is read again from the start as the host
    // list.
    p = start;
  }

  // One pass per comma-separated host. Hosts and ports are collected in two parallel lists, with a
  // comma added to both each time, so that the nth port still belongs to the nth host.
  for (;;) {
    const char* host;
    // Brackets keep the colons of an IPv6 address from being taken for the port separator;
    // "[::1]:5433" yields host "::1" and port "5433". The brackets themselves are not stored.
    if (*p == '[') {
      host = ++p;
      while (*p && *p != ']') ++p;
      if (!*p) {
        printfPQExpBuffer(errorMessage,
                          "end of string reached when looking for matching \"]\" in IPv6 host address in URI: "
                          "\"%s\"\n",
                          uri);
        goto cleanup;
      }
      if (p == host) {
        printfPQExpBuffer(errorMessage, "IPv6 host address may not be empty in URI: \"%s\"\n", uri);
        goto cleanup;
      }
      *(p++) = '\0';
      // After ']' a port, another host, a path, parameters or the end may follow; anything else is
      // refused. The reported position counts from 1 at the start of the URI.
      if (*p && *p != ':' && *p != '/' && *p != '?' && *p != ',') {
        printfPQExpBuffer(errorMessage,
                          "unexpected character \"%c\" at position %d in URI (expected \":\" or \"/\"): \"%s\"\n",
                          *p, static_cast<int>(p - buf + 1), uri);
        goto cleanup;
      }
    } else {
      host = p;
      while (*p && *p != ':' && *p != '/' && *p != '?' && *p != ',') ++p;
    }
    prevchar = *p;
    *p = '\0';
    appendPQExpBufferStr(&hostbuf, host);
    if (prevchar == ':') {
      const char* port = ++p;
      while (*p && *p != '/' && *p != '?' && *p != ',') ++p;
      prevchar = *p;
      *p = '\0';
      appendPQExpBufferStr(&portbuf, port);
    }
    if (prevchar != ',') break;
    ++p;
    // The comma goes into the port list even when this host had no port. "a:5433,b" becomes
    // "5433,", which splits into "5433" and "", and so matches two hosts.
    appendPQExpBufferChar(&hostbuf, ',');
    appendPQExpBufferChar(&portbuf, ',');
  }
  // The appends above report no failure themselves; a buffer that ran out of memory is noticed
  // here, before its text is used.
  if (PQExpBufferDataBroken(hostbuf) || PQExpBufferDataBroken(portbuf)) {
    printfPQExpBuffer(errorMessage, "out of memory\n");
    goto cleanup;
  }
  if (hostbuf.chars[0] && !pqConninfoStoreValue(options, "host", hostbuf.chars, errorMessage, false, true))
    goto cleanup;
  if (portbuf.chars[0] && !pqConninfoStoreValue(options, "port", portbuf.chars, errorMessage, false, true))
    goto cleanup;
  // The host loop ends at '/', '?' or the end of the string, so this condition means '/': a
  // database name follows.
  if (prevchar && prevchar != '?') {
    const char* dbname = ++p;
    while (*p && *p != '?') ++p;
    prevchar = *p;
    *p = '\0';
    if (*dbname && !pqConninfoStoreValue(options, "dbname", dbname, errorMessage, false, true)) goto cleanup;
  }
  // What is left can only be '?', found after the hosts or after the database name.
  if (prevchar) {
    ++p;
    if (!UriParseParams(p, options, errorMessage)) goto cleanup;
  }
  ok = true;
cleanup:
  termPQExpBuffer(&hostbuf);
  termPQExpBuffer(&portbuf);
  return ok;
}

// Runs the URI parser on a fresh array and, on request, fills the gaps with defaults. The caller
// owns the returned array; after a failure nothing is left allocated.
pg_conninfo_option* UriParse(const char* uri, PQExpBuffer errorMessage, bool use_defaults) {
  pg_conninfo_option* options = ConninfoInit(errorMessage);
  if (!options) return nullptr;
  if (!UriParseOptions(options, uri, errorMessage)) {
    PQconninfoFree(options);
    return nullptr;
  }
  if (use_defaults && !pqConninfoAddDefaults(options, errorMessage)) {
    PQconninfoFree(options);
    return nullptr;
  }
  return options;
}

// Parses a string such as "host=db1 password='a b'" into a new option array. The text is unquoted
// in place in a private copy, since removing quotes and backslashes can only shorten it. Returns
// null with a message on the first error.
pg_conninfo_option* KeywordValueParse(const char* conninfo, PQExpBuffer errorMessage, bool use_defaults) {
  pg_conninfo_option* options = ConninfoInit(errorMessage);
  if (!options) return nullptr;
  std::vector<char> copy(conninfo, conninfo + strlen(conninfo) + 1);
  char* cp = copy.data();
  while (*cp) {
    if (isspace(static_cast<unsigned char>(*cp))) {
      cp++;
      continue;
    }
    char* pname = cp;
    while (*cp) {
      if (*cp == '=') break;
      // Blanks may stand between the name and '='. In "a b=1" the next character after them is
      // 'b', so the error names "a".
      if (isspace(static_cast<unsigned char>(*cp))) {
        *cp++ = '\0';
        while (*cp && isspace(static_cast<unsigned char>(*cp))) cp++;
        break;
      }
      cp++;
    }
    if (*cp != '=') {
      printfPQExpBuffer(errorMessage, "missing \"=\" after \"%s\" in connection info string\n", pname);
      PQconninfoFree(options);
      return nullptr;
    }
    *cp++ = '\0';
    while (*cp && isspace(static_cast<unsigned char>(*cp))) cp++;
    // Blanks after '=' were skipped too, so in "host= user=x" the value of host is "user=x". An
    // empty value ahead of another pair has to be written as ''.
    char* pval = cp;
    if (*cp != '\'') {
      char* cp2 = pval;
      while (*cp) {
        if (isspace(static_cast<unsigned char>(*cp))) {
          *cp++ = '\0';
          break;
        }
        if (*cp == '\\') {
          cp++;
          if (*cp != '\0') *cp2++ = *cp++;
        } else {
          *cp2++ = *cp++;
        }
      }
      *cp2 = '\0';
    } else {
      // Writing starts on the opening quote itself, which removes it: 'it\'s' becomes it's. Blanks
      // inside the quotes are kept, and the end of the string before the closing quote is an
      // error.
      char* cp2 = pval;
      cp++;
      for (;;) {
        if (*cp == '\0') {
          printfPQExpBuffer(errorMessage, "unterminated quoted string in connection info string\n");
          PQconninfoFree(options);
          return nullptr;
        }
        if (*cp == '\\') {
          cp++;
          if (*cp != '\0') *cp2++ = *cp++;
          continue;
        }
        if (*cp == '\'') {
          *cp2 = '\0';
          cp++;
          break;
        }
        *cp2++ = *cp++;
      }
    }
    // Unknown keywords are errors here and values are taken literally, without percent decoding. A
    // keyword given twice keeps its last value.
    if (!pqConninfoStoreValue(options, pname, pval, errorMessage, false, false)) {
      PQconninfoFree(options);
      return nullptr;
    }
  }
  if (use_defaults && !pqConninfoAddDefaults(options, errorMessage)) {
    PQconninfoFree(options);
    return nullptr;
  }
  return options;
}

// Returns one entry more than there are commas, empty ones included: "a,,b" gives three entries
// and "" gives one. The host, address and port counts compared in pqConnectOptions2 depend on
// empty entries being kept.
std::vector<std::string> SplitCommas(const char* s) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = s; *p; p++) {
    if (*p == ',') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  out.push_back(cur);
  return out;
}

// True for anything stat can reach, a directory included; a path that cannot be examined counts as
// absent.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Matches one password-file field; returns the rest of the line after its ':'.
char* PassFieldMatches(char* buf, const char* token) {
  // A null buf is accepted so that a failed match can be passed on. The token is compared
  // literally, and the caller chains calls by passing the returned pointer to the next field.
  if (buf == nullptr || token == nullptr) return nullptr;
  char* tbuf = buf;
  const char* ttok = token;
  bool bslash = false;
  // A field that is just '*' matches any token. An escaped "\*" does not reach this case and
  // stands for a literal star.
  if (tbuf[0] == '*' && tbuf[1] == ':') return tbuf + 2;
  while (*tbuf != 0) {
    // A backslash makes the next character literal, so the field "a\:b" matches the token "a:b"
    // and that colon does not end the field.
    if (*tbuf == '\\' && !bslash) {
      tbuf++;
      bslash = true;
      if (*tbuf == 0) return nullptr;
    }
    // An unescaped ':' counts as a match only once the token is used up as well; "db" against the
    // token "db1" fails, and so does the reverse.
    if (*tbuf == ':' && *ttok == 0 && !bslash) return tbuf + 1;
    bslash = false;
    if (*ttok == 0) return nullptr;
    if (*tbuf == *ttok) {
      tbuf++;
      ttok++;
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

// Reads a leading decimal number like atoi, with 0 for null or for text without digits, and stops
// at the first other character.
long AtoiLike(const char* s) {
  if (!s) return 0;
  while (isspace(static_cast<unsigned char>(*s))) s++;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  long v = 0;
  while (*s >= '0' && *s <= '9') {
    // Digits are dropped once the value has nine of them, so it stays below 1000000000 and fits an
    // int. "12345678901" gives 123456789.
    if (v < 100000000L) v = v * 10 + (*s - '0');
    s++;
  }
  return neg ? -v : v;
}

// Releases the host list, wiping each stored password first, and resets pointer and count so that
// a second call does nothing.
void FreeHosts(pg_conn* conn) {
  if (conn->hosts) {
    for (int i = 0; i < conn->hostCount; i++) {
      free(conn->hosts[i].host);
      free(conn->hosts[i].hostaddr);
      free(conn->hosts[i].port);
      if (conn->hosts[i].password) {
        explicit_bzero(conn->hosts[i].password, strlen(conn->hosts[i].password));
        free(conn->hosts[i].password);
      }
    }
    free(conn->hosts);
  }
  conn->hosts = nullptr;
  conn->hostCount = 0;
}

}  // namespace

// ---------------------------------------------------------------- record

pg_conn* pqMakeEmptyConn() {
  // The zeroed record lets pqFreeConn run at any point from here on: pointers not yet set are null
  // and lists are empty.
  pg_conn* conn = static_cast<pg_conn*>(calloc(1, sizeof(pg_conn)));
  if (!conn) return nullptr;
  conn->noticeHooks.noticeRec = defaultNoticeReceiver;
  conn->noticeHooks.noticeProc = defaultNoticeProcessor;
  conn->status = CONN_BAD;
  conn->asyncStatus = PGASYNC_IDLE;
  conn->xactStatus = PQTRANS_IDLE;
  conn->setenvState = SETENV_STATE_IDLE;
  conn->verbosity = PQERRORS_DEFAULT;
  conn->showContext = PQSHOW_CONTEXT_ERRORS;
  // 0 is a valid descriptor and a valid host index, so "none" needs -1 in these fields.
  conn->sock = -1;
  conn->whichHost = -1;
  conn->outMsgStart = -1;
  conn->inBufSize = 16 * 1024;
  conn->inBuffer = static_cast<char*>(malloc(conn->inBufSize));
  conn->outBufSize = 16 * 1024;
  conn->outBuffer = static_cast<char*>(malloc(conn->outBufSize));
  conn->rowBufLen = 32;
  conn->rowBuf = static_cast<pg_cell*>(malloc(conn->rowBufLen * sizeof(pg_cell)));
  // Both buffers are initialized before the combined check below, because pqFreeConn terminates
  // them even when one of the other allocations failed.
  initPQExpBuffer(&conn->errorMessage);
  initPQExpBuffer(&conn->workBuffer);
  if (!conn->inBuffer || !conn->outBuffer || !conn->rowBuf || PQExpBufferDataBroken(conn->errorMessage) ||
      PQExpBufferDataBroken(conn->workBuffer)) {
    pqFreeConn(conn);
    return nullptr;
  }
  return conn;
}

// Releases everything the record owns and then the record itself; null is accepted. The option
// strings are freed through the table, so fields added there are covered.
void pqFreeConn(pg_conn* conn) {
  if (!conn) return;
  for (size_t i = 0; i < kOptionCount; i++)
    if (PQconninfoOptions[i].connofs >= 0) {
      char*& field = ConnField(conn, PQconninfoOptions[i].connofs);
      // Secrets are overwritten before their memory goes back to the heap. The comparison is by
      // pointer, so it picks out exactly these three fields; another secret option would have to
      // be added here.
      if (field && (field == conn->password || field == conn->aad_token || field == conn->proxycredentials))
        explicit_bzero(field, strlen(field));
      free(field);
      field = nullptr;
    }
  FreeHosts(conn);
  for (int i = 0; i < conn->eventCount; i++) free(conn->events[i].name);
  free(conn->events);
  free(conn->lastQueryRoom);
  free(conn->inBuffer);
  free(conn->outBuffer);
  free(conn->rowBuf);
  pqClearAsyncResult(conn);
  // One free per node, so the strings of a parameter or notification must lie in the node's own
  // allocation.
  while (conn->parameterStatus) {
    pg_param_status* next = conn->parameterStatus->next;
    free(conn->parameterStatus);
    conn->parameterStatus = next;
  }
  conn->stdStringsStatus = nullptr;
  while (conn->notifyHead) {
    pg_notify* next = conn->notifyHead->next;
    free(conn->notifyHead);
    conn->notifyHead = next;
  }
  if (conn->addrList) pg_freeaddrinfo_all(conn->addrListFamily, conn->addrList);
  termPQExpBuffer(&conn->errorMessage);
  termPQExpBuffer(&conn->workBuffer);
  free(conn);
}

// The extension level is kept as text in the connection and parsed on each call; null or a text
// without leading digits gives level 0.
int pqExtensionLevel(const pg_conn* conn) {
  long v = AtoiLike(conn->server_protocol_version);
  return static_cast<int>(v);
}

// Returns a malloc'ed name of the effective user, or null. Pass a null errorMessage to have a
// failure go unreported.
char* pqGetUserName(PQExpBuffer errorMessage) {
  char pwdbuf[8192];
  struct passwd pass_buf;
  struct passwd* pw = nullptr;
  uid_t user_id = geteuid();
  char* result = nullptr;
  // The lock covers the lookup and the copy of the name, and every path passes the unlock at the
  // end. The copy is needed because the lookup's storage is local to this function.
  pglock_thread();
  int rc = pqGetpwuid(user_id, &pass_buf, pwdbuf, sizeof(pwdbuf), &pw);
  if (pw) {
    result = strdup(pw->pw_name);
    if (!result && errorMessage) printfPQExpBuffer(errorMessage, "out of memory\n");
  } else if (errorMessage) {
    // A missing user is not an error code: rc is 0 and pw null then. The two cases get different
    // messages.
    if (rc != 0) {
      char sebuf[256];
      printfPQExpBuffer(errorMessage, "could not look up local user ID %d: %s\n", static_cast<int>(user_id),
                        pqStrerror(rc, sebuf, sizeof(sebuf)));
    } else {
      printfPQExpBuffer(errorMessage, "local user with ID %d does not exist\n", static_cast<int>(user_id));
    }
  }
  pgunlock_thread();
  return result;
}

// ---------------------------------------------------------------- option arrays

pg_conninfo_option* pqConninfoFind(pg_conninfo_option* options, const char* keyword) {
  // Linear and case-sensitive search, so "Host" is not found. The array must end with the
  // null-keyword entry.
  for (pg_conninfo_option* o = options; o->keyword; o++)
    if (strcmp(o->keyword, keyword) == 0) return o;
  return nullptr;
}

// Null means either an unknown keyword or an option without a value. The returned string belongs
// to the array and is gone once that value is replaced or freed.
const char* pqConninfoGetVal(pg_conninfo_option* options, const char* keyword) {
  pg_conninfo_option* o = pqConninfoFind(options, keyword);
  return o ? o->value : nullptr;
}

// Stores a copy of value under keyword, replacing an earlier one, and returns the entry or null.
// ignoreMissing silences the message for an unknown keyword but still returns null, so the caller
// has to report it or pass over it.
pg_conninfo_option* pqConninfoStoreValue(pg_conninfo_option* options, const char* keyword, const char* value,
                                         PQExpBuffer errorMessage, bool ignoreMissing, bool uri_decode) {
  // requiressl has no table row of its own. A value starting with '1' becomes sslmode=require and
  // anything else sslmode=prefer.
  if (strcmp(keyword, "requiressl") == 0) {
    keyword = "sslmode";
    value = value[0] == '1' ? "require" : "prefer";
  }
  pg_conninfo_option* option = pqConninfoFind(options, keyword);
  if (!option) {
    if (!ignoreMissing) printfPQExpBuffer(errorMessage, "invalid connection option \"%s\"\n", keyword);
    return nullptr;
  }
  char* value_copy;
  if (uri_decode) {
    value_copy = UriDecode(value, errorMessage);
    if (!value_copy) return nullptr;
  } else {
    value_copy = strdup(value);
    if (!value_copy) {
      printfPQExpBuffer(errorMessage, "out of memory\n");
      return nullptr;
    }
  }
  // The old value is released after the copy succeeded, so a failed decode or allocation leaves
  // the option as it was.
  free(option->value);
  option->value = value_copy;
  return option;
}

int pqUriPrefixLength(const char* connstr) {
  static const char uri_designator[] = "postgresql://";
  static const char short_uri_designator[] = "postgres://";
  if (strncmp(connstr, uri_designator, sizeof(uri_designator) - 1) == 0) return sizeof(uri_designator) - 1;
  if (strncmp(connstr, short_uri_designator, sizeof(short_uri_designator) - 1) == 0)
    return sizeof(short_uri_designator) - 1;
  return 0;
}

// Any '=' is enough, so a plain database name containing one is read as a keyword/value string.
bool pqRecognizedConnectionString(const char* connstr) {
  return pqUriPrefixLength(connstr) != 0 || strchr(connstr, '=') != nullptr;
}

pg_conninfo_option* pqParseConninfo(const char* conninfo, PQExpBuffer errorMessage, bool use_defaults) {
  if (pqUriPrefixLength(conninfo) != 0) return UriParse(conninfo, errorMessage, use_defaults);
  return KeywordValueParse(conninfo, errorMessage, use_defaults);
}

// Merges parallel keyword and value arrays, ended by a null keyword, into one option array. With
// expand_dbname the first non-null dbname may itself be a connection string, whose options then
// take effect at its position in the list.
pg_conninfo_option* pqConninfoArrayParse(const char* const* keywords, const char* const* values,
                                         PQExpBuffer errorMessage, bool use_defaults, int expand_dbname) {
  pg_conninfo_option* dbname_options = nullptr;
  if (expand_dbname) {
    for (int i = 0; keywords[i]; i++) {
      if (strcmp(keywords[i], "dbname") == 0 && values[i]) {
        if (pqRecognizedConnectionString(values[i])) {
          // Parsed without defaults, so that it holds just what the string says; otherwise default
          // values would overwrite keywords given earlier in the arrays.
          dbname_options = pqParseConninfo(values[i], errorMessage, false);
          if (!dbname_options) return nullptr;
        }
        break;
      }
    }
  }
  pg_conninfo_option* options = ConninfoInit(errorMessage);
  if (!options) {
    PQconninfoFree(dbname_options);
    return nullptr;
  }
  for (int i = 0; keywords[i]; i++) {
    const char* pname = keywords[i];
    const char* pvalue = values[i];
    // An empty value counts as not given, and its keyword is not even checked against the table.
    if (pvalue == nullptr || pvalue[0] == '\0') continue;
    pg_conninfo_option* option = pqConninfoFind(options, pname);
    if (!option) {
      printfPQExpBuffer(errorMessage, "invalid connection option \"%s\"\n", pname);
      PQconninfoFree(options);
      PQconninfoFree(dbname_options);
      return nullptr;
    }
    // The string's options replace what earlier keywords set, and later keywords replace them in
    // turn. With host=a, dbname="host=b dbname=x", host=c the result is host c and dbname x.
    if (strcmp(pname, "dbname") == 0 && dbname_options) {
      for (pg_conninfo_option* str_option = dbname_options; str_option->keyword; str_option++) {
        if (!str_option->value) continue;
        // Both arrays are built from the same table, so this lookup finds an entry for every
        // keyword.
        pg_conninfo_option* o = pqConninfoFind(options, str_option->keyword);
        char* copy = strdup(str_option->value);
        if (!copy) {
          printfPQExpBuffer(errorMessage, "out of memory\n");
          PQconninfoFree(options);
          PQconninfoFree(dbname_options);
          return nullptr;
        }
        free(o->value);
        o->value = copy;
      }
      PQconninfoFree(dbname_options);
      // Cleared after the expansion, so a later dbname is stored as a plain name and the final
      // free has nothing left to release.
      dbname_options = nullptr;
    } else {
      char* copy = strdup(pvalue);
      if (!copy) {
        printfPQExpBuffer(errorMessage, "out of memory\n");
        PQconninfoFree(options);
        PQconninfoFree(dbname_options);
        return nullptr;
      }
      free(option->value);
      option->value = copy;
    }
  }
  PQconninfoFree(dbname_options);
  if (use_defaults && !pqConninfoAddDefaults(options, errorMessage)) {
    PQconninfoFree(options);
    return nullptr;
  }
  return options;
}

// Fills options that have no value yet, in falling priority: service file, environment variable,
// built-in default, and for user the login name. An empty string counts as a value and is left
// alone. False means failure, with some options possibly filled already.
bool pqConninfoAddDefaults(pg_conninfo_option* options, PQExpBuffer errorMessage) {
  if (errorMessage) {
    if (pqParseServiceInfo(options, errorMessage) != 0) return false;
  } else {
    // Without a message buffer the caller wants whatever defaults can be had, so an unusable
    // service definition does not stop the others. The parser still needs somewhere to write,
    // hence the scratch buffer.
    PQExpBufferData ignored;
    initPQExpBuffer(&ignored);
    (void)pqParseServiceInfo(options, &ignored);
    termPQExpBuffer(&ignored);
  }
  for (pg_conninfo_option* option = options; option->keyword; option++) {
    if (option->value) continue;
    if (option->envVar) {
      const char* tmp = getenv(option->envVar);
      // A variable that is set but empty is taken as it is and hides the built-in default.
      if (tmp) {
        option->value = strdup(tmp);
        if (!option->value) {
          if (errorMessage) printfPQExpBuffer(errorMessage, "out of memory\n");
          return false;
        }
        continue;
      }
    }
    // This must come before the built-in default, since sslmode has one and would take it.
    // PGSSLMODE, read above, wins over PGREQUIRESSL.
    if (strcmp(option->keyword, "sslmode") == 0) {
      const char* requiresslenv = getenv("PGREQUIRESSL");
      if (requiresslenv && requiresslenv[0] == '1') {
        option->value = strdup("require");
        if (!option->value) {
          if (errorMessage) printfPQExpBuffer(errorMessage, "out of memory\n");
          return false;
        }
        continue;
      }
    }
    if (option->defaultValue) {
      option->value = strdup(option->defaultValue);
      if (!option->value) {
        if (errorMessage) printfPQExpBuffer(errorMessage, "out of memory\n");
        return false;
      }
      continue;
    }
    // A failed lookup leaves user null without an error here; pqConnectOptions2 tries again and
    // reports it.
    if (strcmp(option->keyword, "user") == 0) option->value = pqGetUserName(nullptr);
  }
  return true;
}

// ---------------------------------------------------------------- service file

int pqParseServiceInfo(pg_conninfo_option* options, PQExpBuffer errorMessage) {
  const char* service = pqConninfoGetVal(options, "service");
  if (service == nullptr) service = getenv("PGSERVICE");
  if (service == nullptr) return 0;
  bool group_found = false;
  int status;
  std::string serviceFile;
  // PGSERVICEFILE replaces the file in the home directory and is not checked first, so a wrong
  // path is reported as an error; the home file is used only if it exists.
  const char* env = getenv("PGSERVICEFILE");
  if (env) {
    serviceFile = env;
  } else {
    char homedir[4096];
    if (pqGetHomeDirectory(homedir, sizeof(homedir))) {
      std::string candidate = std::string(homedir) + "/.pg_service.conf";
      if (FileExists(candidate)) serviceFile = candidate;
    }
  }
  if (!serviceFile.empty()) {
    status = pqParseServiceFile(serviceFile.c_str(), service, options, errorMessage, &group_found);
    // A section found in the user's file ends the search, so the two files are not combined for
    // one service. The system file is tried when the first was read without finding the section.
    if (group_found || status != 0) return status;
  }
  const char* sysconf = getenv("PGSYSCONFDIR");
  std::string sysFile = std::string(sysconf ? sysconf : PLENTH_WIRE_SYSCONFDIR) + "/pg_service.conf";
  if (FileExists(sysFile)) {
    status = pqParseServiceFile(sysFile.c_str(), service, options, errorMessage, &group_found);
    if (status != 0) return status;
  }
  // Reached when no file held the section, including when no file exists at all.
  if (!group_found) {
    printfPQExpBuffer(errorMessage, "definition of service \"%s\" not found\n", service);
    return 3;
  }
  return 0;
}

// Scans for the "[service]" section and copies its key=value lines into options that are still
// unset. Returns 0, 1 for a file that cannot be opened, 2 for a line that is too long or 3 for bad
// content or lack of memory. A missing section is no error here; group_found, which the caller
// sets to false first, tells it apart.
int pqParseServiceFile(const char* serviceFile, const char* service, pg_conninfo_option* options,
                       PQExpBuffer errorMessage, bool* group_found) {
  FILE* f = fopen(serviceFile, "r");
  if (f == nullptr) {
    printfPQExpBuffer(errorMessage, "service file not found\n");
    return 1;
  }
  // A line is measured without its line end, so that a 254-character line is accepted
  // and one of 255 refused whether it ends in "\n" or "\r\n" (counting the newline, a
  // 256-byte buffer would refuse the 254-character line too). Room for such a line,
  // its line end and one byte to notice a longer one.
  char buf[258];
  int linenr = 0;
  int result = 0;
  size_t servicelen = strlen(service);
  while (fgets(buf, sizeof(buf), f) != nullptr) {
    linenr++;
    size_t len = strlen(buf);
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = '\0';
    if (len >= 255) {
      printfPQExpBuffer(errorMessage, "line %d too long in service file\n", linenr);
      result = 2;
      break;
    }
    char* line = buf;
    while (*line && isspace(static_cast<unsigned char>(*line))) line++;
    if (line[0] == '\0' || line[0] == '#') continue;
    if (line[0] == '[') {
      // The next header after the wanted section ends the scan, so a second section of the same
      // name is not read.
      if (*group_found) break;
      *group_found = strncmp(line + 1, service, servicelen) == 0 && line[servicelen + 1] == ']';
      continue;
    }
    // Lines of other sections are passed over unparsed; apart from its length, bad content there
    // does no harm.
    if (!*group_found) continue;
    char* key = line;
    // The split is at the first '=', so a value may contain more of them. Blanks around it are not
    // trimmed: "host =a" looks up "host " and fails as a syntax error.
    char* val = strchr(line, '=');
    if (val == nullptr) {
      printfPQExpBuffer(errorMessage, "syntax error in service file, line %d\n", linenr);
      result = 3;
      break;
    }
    *val++ = '\0';
    // Refused explicitly because service is a valid keyword and would otherwise pass the lookup
    // below.
    if (strcmp(key, "service") == 0) {
      printfPQExpBuffer(errorMessage, "nested service specifications not supported in service file, line %d\n",
                        linenr);
      result = 3;
      break;
    }
    pg_conninfo_option* option = pqConninfoFind(options, key);
    if (!option) {
      printfPQExpBuffer(errorMessage, "syntax error in service file, line %d\n", linenr);
      result = 3;
      break;
    }
    // Values set before win over the file, and of two lines with the same key the first one
    // counts, unlike in a connection string.
    if (!option->value) {
      option->value = strdup(val);
      if (!option->value) {
        printfPQExpBuffer(errorMessage, "out of memory\n");
        result = 3;
        break;
      }
    }
  }
  fclose(f);
  return result;
}

// ---------------------------------------------------------------- password file

char* pqPasswordFromFile(const char* hostname, const char* port, const char* dbname, const char* username,
                         const char* pgpassfile) {
  // Returns a malloc'ed password from the first line that matches host, port, database and user,
  // or null. A missing or unusable file is not an error to the caller; at most a warning goes to
  // stderr.
  if (IsEmpty(dbname) || IsEmpty(username)) return nullptr;
  // The default socket directory is looked up as "localhost", so password-file lines for local
  // connections use that name. Another socket directory is matched by its path.
  if (IsEmpty(hostname) || strcmp(hostname, "/tmp") == 0) hostname = "localhost";
  if (IsEmpty(port)) port = DEF_PGPORT_STR;

  struct stat stat_buf;
  if (stat(pgpassfile, &stat_buf) != 0) return nullptr;
  if (!S_ISREG(stat_buf.st_mode)) {
    fprintf(stderr, "WARNING: password file is not a plain file\n");
    return nullptr;
  }
  // Any permission bit for group or others makes the file ignored: mode 0640 has the group read
  // bit and is refused, 0600 and 0400 pass.
  if (stat_buf.st_mode & (S_IRWXG | S_IRWXO)) {
    fprintf(stderr,
            "WARNING: password file has group or world access; permissions should be u=rw (0600) or less\n");
    return nullptr;
  }
  FILE* fp = fopen(pgpassfile, "r");
  if (fp == nullptr) return nullptr;

  char buf[320];
  char* ret = nullptr;
  bool continuation = false;
  while (fgets(buf, sizeof(buf), fp) != nullptr) {
    size_t len = strlen(buf);
    bool complete = len > 0 && buf[len - 1] == '\n';
    bool skip = continuation;  // the rest of an over-long line is never a line of its own
    // A chunk without a newline before the end of the file means the line goes on in the next
    // read. A last line without a newline is still complete, which the feof test takes care of.
    continuation = !complete && !feof(fp);
    if (skip) continue;
    if (len > 0 && buf[len - 1] == '\n') buf[--len] = '\0';
    if (len > 0 && buf[len - 1] == '\r') buf[--len] = '\0';
    if (len == 0) continue;
    char* t = buf;
    // The fields are matched in file order, each call continuing where the previous one stopped,
    // and the first mismatch drops the line. "*:5432:sales:ann:p\:w" matches any host on port 5432
    // and leaves t at "p\:w".
    if ((t = PassFieldMatches(t, hostname)) == nullptr || (t = PassFieldMatches(t, port)) == nullptr ||
        (t = PassFieldMatches(t, dbname)) == nullptr || (t = PassFieldMatches(t, username)) == nullptr)
      continue;
    // The password: backslash escapes removed, cut at the first unescaped ':'.
    char* p = t;
    // Unescaping in place works because p is never ahead of q; "p\:w" becomes "p:w". A backslash
    // at the very end is kept as a character.
    for (const char* q = t; *q; q++) {
      if (*q == '\\' && q[1] != '\0') {
        *p++ = *++q;
      } else if (*q == ':') {
        break;
      } else {
        *p++ = *q;
      }
    }
    *p = '\0';
    ret = strdup(t);
    break;
  }
  // The buffer held passwords of this and perhaps other entries, so it is wiped whether or not a
  // line matched.
  explicit_bzero(buf, sizeof(buf));
  fclose(fp);
  return ret;
}

void pqPgpassfileWarning(pg_conn* conn) {
  // Adds a hint to the error message when the server refused a password that came from the
  // password file. A host entry has a password just in that case, as an explicitly given one stays
  // in conn->password.
  if (conn->passwordNeeded && conn->hosts && conn->whichHost >= 0 && conn->whichHost < conn->hostCount &&
      conn->hosts[conn->whichHost].password && conn->result) {
    const char* sqlstate = PQresultErrorField(conn->result, PG_DIAG_SQLSTATE);
    // 28P01 is the SQLSTATE for invalid_password; other failures say nothing about the file.
    if (sqlstate && strcmp(sqlstate, "28P01") == 0)
      appendPQExpBuffer(&conn->errorMessage, "password retrieved from file \"%s\"\n",
                        conn->passfile ? conn->passfile : "");
  }
}

// ---------------------------------------------------------------- into the connection

bool pqFillConnectionOptions(pg_conn* conn, pg_conninfo_option* options) {
  for (size_t i = 0; i < kOptionCount; i++) {
    if (PQconninfoOptions[i].connofs < 0) continue;
    const char* tmp = pqConninfoGetVal(options, PQconninfoOptions[i].keyword);
    if (!tmp) continue;
    char* copy = strdup(tmp);
    if (!copy) {
      printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
      return false;
    }
    char*& field = ConnField(conn, PQconninfoOptions[i].connofs);
    // The old string is freed after the copy was made, so running out of memory does not lose it.
    free(field);
    field = copy;
  }
  return true;
}

// Turns the raw option strings into a checked connection setup: the host list with types and
// ports, user, dbname, passwords and modes. The order matters, since dbname falls back to user,
// and the password lookup needs hosts, ports, user and dbname settled. On failure the status is
// CONN_BAD and optionsValid is false.
bool pqConnectOptions2(pg_conn* conn) {
  auto fail = [conn]() {
    conn->status = CONN_BAD;
    conn->optionsValid = false;
    return false;
  };
  auto oom = [conn, &fail]() {
    printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
    return fail();
  };

  // A list from an earlier call is dropped first, so the function can run again on the same
  // connection.
  FreeHosts(conn);
  conn->whichHost = 0;
  std::vector<std::string> addrs, names;
  // hostaddr sets the number of hosts when given, and host must then have equally many entries.
  // With neither there is still one entry, which becomes the default socket below.
  if (!IsEmpty(conn->hostaddr)) {
    addrs = SplitCommas(conn->hostaddr);
    conn->hostCount = static_cast<int>(addrs.size());
  } else if (!IsEmpty(conn->host)) {
    conn->hostCount = static_cast<int>(SplitCommas(conn->host).size());
  } else {
    conn->hostCount = 1;
  }
  conn->hosts = static_cast<pg_host_entry*>(calloc(conn->hostCount, sizeof(pg_host_entry)));
  if (!conn->hosts) return oom();

  for (size_t i = 0; i < addrs.size(); i++) {
    conn->hosts[i].hostaddr = strdup(addrs[i].c_str());
    if (!conn->hosts[i].hostaddr) return oom();
  }
  if (!IsEmpty(conn->host)) {
    names = SplitCommas(conn->host);
    if (static_cast<int>(names.size()) != conn->hostCount) {
      printfPQExpBuffer(&conn->errorMessage, "could not match %d host names to %d hostaddr values\n",
                        static_cast<int>(names.size()), conn->hostCount);
      return fail();
    }
    for (size_t i = 0; i < names.size(); i++) {
      conn->hosts[i].host = strdup(names[i].c_str());
      if (!conn->hosts[i].host) return oom();
    }
  }
  for (int i = 0; i < conn->hostCount; i++) {
    pg_host_entry* ch = &conn->hosts[i];
    // An address takes precedence, then a name; a name starting with '/' is a socket directory. An
    // empty entry, as the middle one in "a,,b", becomes the socket directory /tmp.
    if (!IsEmpty(ch->hostaddr)) {
      ch->type = CHT_HOST_ADDRESS;
    } else if (!IsEmpty(ch->host)) {
      ch->type = ch->host[0] == '/' ? CHT_UNIX_SOCKET : CHT_HOST_NAME;
    } else {
      free(ch->host);
      ch->host = strdup("/tmp");
      if (!ch->host) return oom();
      ch->type = CHT_UNIX_SOCKET;
    }
  }
  if (!IsEmpty(conn->port)) {
    std::vector<std::string> ports = SplitCommas(conn->port);
    // A single port applies to every host. Otherwise the counts must agree: three hosts with
    // "5433,5434" fail, while "5433,,5434" passes and leaves the second port empty.
    if (ports.size() == 1 && conn->hostCount > 1) {
      for (int i = 0; i < conn->hostCount; i++) {
        conn->hosts[i].port = strdup(ports[0].c_str());
        if (!conn->hosts[i].port) return oom();
      }
    } else if (static_cast<int>(ports.size()) != conn->hostCount) {
      printfPQExpBuffer(&conn->errorMessage, "could not match %d port numbers to %d hosts\n",
                        static_cast<int>(ports.size()), conn->hostCount);
      return fail();
    } else {
      for (int i = 0; i < conn->hostCount; i++) {
        conn->hosts[i].port = strdup(ports[i].c_str());
        if (!conn->hosts[i].port) return oom();
      }
    }
  }
  // Reached when neither options nor defaults gave a user; this time the lookup reports its
  // failure.
  if (IsEmpty(conn->user)) {
    free(conn->user);
    conn->user = pqGetUserName(&conn->errorMessage);
    if (!conn->user) return fail();
  }
  if (IsEmpty(conn->dbname)) {
    free(conn->dbname);
    conn->dbname = strdup(conn->user);
    if (!conn->dbname) return oom();
  }
  if (IsEmpty(conn->password)) {
    // Without a passfile option the file is .pgpass in the home directory. If no home directory is
    // known, the password lookup is skipped without an error.
    if (IsEmpty(conn->passfile)) {
      char homedir[4096];
      if (pqGetHomeDirectory(homedir, sizeof(homedir))) {
        free(conn->passfile);
        std::string pf = std::string(homedir) + "/.pgpass";
        conn->passfile = strdup(pf.c_str());
        if (!conn->passfile) return oom();
      }
    }
    if (!IsEmpty(conn->passfile)) {
      for (int i = 0; i < conn->hostCount; i++) {
        // Each host gets its own lookup, by name where there is one and by address otherwise, so a
        // password file can hold a different password for each host. Null just means no entry.
        const char* pwhost = conn->hosts[i].host;
        if (IsEmpty(pwhost)) pwhost = conn->hosts[i].hostaddr;
        conn->hosts[i].password =
            pqPasswordFromFile(pwhost, conn->hosts[i].port, conn->dbname, conn->user, conn->passfile);
      }
    }
  }
  // A misspelled mode is refused here rather than leading to a weaker setting. The comparison is
  // exact, so "Require" is not accepted.
  if (conn->sslmode) {
    static const char* const kModes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
    bool valid = false;
    for (const char* m : kModes)
      if (strcmp(conn->sslmode, m) == 0) valid = true;
    if (!valid) {
      printfPQExpBuffer(&conn->errorMessage, "invalid sslmode value: \"%s\"\n", conn->sslmode);
      return fail();
    }
  } else {
    conn->sslmode = strdup("prefer");
    if (!conn->sslmode) return oom();
  }
  // "auto" is replaced by the encoding of the client's locale, so later code sees a real encoding
  // name.
  if (conn->client_encoding && strcmp(conn->client_encoding, "auto") == 0) {
    free(conn->client_encoding);
    conn->client_encoding = strdup(pg_encoding_to_char(pg_get_encoding_from_locale(nullptr, true)));
    if (!conn->client_encoding) return oom();
  }
  if (conn->target_session_attrs && strcmp(conn->target_session_attrs, "any") != 0 &&
      strcmp(conn->target_session_attrs, "read-write") != 0) {
    printfPQExpBuffer(&conn->errorMessage, "invalid target_session_attrs value: \"%s\"\n",
                      conn->target_session_attrs);
    return fail();
  }
  // Set last, after every check has passed.
  conn->optionsValid = true;
  return true;
}

// ---------------------------------------------------------------- public

pg_conninfo_option* PQconndefaults() {
  pg_conninfo_option* options = ConninfoInit(nullptr);
  if (!options) return nullptr;
  if (!pqConninfoAddDefaults(options, nullptr)) {
    PQconninfoFree(options);
    return nullptr;
  }
  return options;
}

// Reports the connection's current values, the password included. Options without a field in
// pg_conn keep a null value.
pg_conninfo_option* PQconninfo(pg_conn* conn) {
  if (!conn) return nullptr;
  pg_conninfo_option* options = ConninfoInit(nullptr);
  if (!options) return nullptr;
  for (size_t i = 0; i < kOptionCount; i++) {
    if (PQconninfoOptions[i].connofs < 0) continue;
    const char* v = ConnField(conn, PQconninfoOptions[i].connofs);
    // The same index serves both arrays because ConninfoInit builds options in table order.
    if (v) options[i].value = strdup(v);  // a value that cannot be stored is left out
  }
  return options;
}

// Parses without adding defaults, so a null value shows what the string left out. On failure
// *errmsg gets a message to be freed by the caller, or stays null when memory ran out.
pg_conninfo_option* PQconninfoParse(const char* conninfo, char** errmsg) {
  if (errmsg) *errmsg = nullptr;
  PQExpBufferData errorBuf;
  initPQExpBuffer(&errorBuf);
  if (PQExpBufferDataBroken(errorBuf)) return nullptr;
  pg_conninfo_option* options = pqParseConninfo(conninfo, &errorBuf, false);
  if (!options && errmsg && !PQExpBufferDataBroken(errorBuf)) {
    *errmsg = errorBuf.chars;  // handed to the caller, who frees it
  } else {
    termPQExpBuffer(&errorBuf);
  }
  return options;
}

// Accepts null. The keyword, label and default strings belong to the static table and must not be
// freed here.
void PQconninfoFree(pg_conninfo_option* options) {
  if (!options) return;
  for (pg_conninfo_option* o = options; o->keyword; o++) free(o->value);
  free(options);
}
