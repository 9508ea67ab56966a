// Network and platform helpers: address lookup with Unix-domain sockets, numeric
// address text, blocking modes, user database, text comparison and encoding names.
#include <arpa/inet.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WireInternal.h"

namespace {

// Wraps platform calls for addresses, sockets, users and locales, and maps encoding names to ids
// and back. The address functions pick the Unix-domain code in the anonymous namespace or the
// system resolver by family, and a list must be freed under the same family it was looked up with.
// Three static tables share one encoding numbering: code sets and cleaned aliases lead to an id,
// and the id indexes the name table. The case-folding functions carry the comparisons that the
// code-set search relies on. The process-wide LC_CTYPE locale is switched briefly when an encoding
// is sought for a named locale.
const size_t kUnixPathMax = sizeof(((struct sockaddr_un*)nullptr)->sun_path);  // 108

// Builds a one-node list for a socket path and reports errors as EAI codes, like getaddrinfo;
// *result stays null on failure. The node and its address are two separate calloc blocks, which
// pg_freeaddrinfo_all frees one by one.
int UnixGetaddrinfo(const char* path, const struct addrinfo* hintsp, struct addrinfo** result) {
  struct addrinfo hints;
  *result = nullptr;
  memset(&hints, 0, sizeof(hints));
  // Equality is refused too, to leave room for the terminating zero: with a 108-byte sun_path the
  // longest accepted path has 107 characters. The strcpy below depends on this check.
  if (strlen(path) >= kUnixPathMax) return EAI_FAIL;
  if (hintsp == nullptr) {
    hints.ai_family = AF_UNIX;
    hints.ai_socktype = SOCK_STREAM;
  } else {
    memcpy(&hints, hintsp, sizeof(hints));
  }
  // A zero socket type in the hints means "any"; the single node returned needs a definite one.
  if (hints.ai_socktype == 0) hints.ai_socktype = SOCK_STREAM;
  if (hints.ai_family != AF_UNIX) return EAI_FAIL;

  struct addrinfo* aip = static_cast<struct addrinfo*>(calloc(1, sizeof(struct addrinfo)));
  if (!aip) return EAI_MEMORY;
  struct sockaddr_un* unp = static_cast<struct sockaddr_un*>(calloc(1, sizeof(struct sockaddr_un)));
  if (!unp) {
    free(aip);
    return EAI_MEMORY;
  }
  aip->ai_family = AF_UNIX;
  aip->ai_socktype = hints.ai_socktype;
  aip->ai_protocol = hints.ai_protocol;
  aip->ai_next = nullptr;
  aip->ai_canonname = nullptr;
  aip->ai_addr = reinterpret_cast<struct sockaddr*>(unp);
  aip->ai_addrlen = sizeof(struct sockaddr_un);
  unp->sun_family = AF_UNIX;
  strcpy(unp->sun_path, path);
  *result = aip;
  return 0;
}

// The node text is the constant "[local]" and the service text is the socket path; either buffer
// may be null, but not both. snprintf returns the length it wanted, so a result at or above the
// buffer size means truncation and counts as failure: "[local]" needs at least 8 bytes.
int UnixGetnameinfo(const struct sockaddr* sa, char* node, int nodelen, char* service, int servicelen) {
  const struct sockaddr_un* unp = reinterpret_cast<const struct sockaddr_un*>(sa);
  if (sa == nullptr || unp->sun_family != AF_UNIX || (node == nullptr && service == nullptr)) return EAI_FAIL;
  if (node) {
    int ret = snprintf(node, nodelen, "%s", "[local]");
    if (ret < 0 || ret >= nodelen) return EAI_MEMORY;
  }
  if (service) {
    int ret = snprintf(service, servicelen, "%s", unp->sun_path);
    if (ret < 0 || ret >= servicelen) return EAI_MEMORY;
  }
  return 0;
}

char* NtopIpv4(const unsigned char* src, int bits, char* dst, size_t size) {
  if (bits < 0 || bits > 32) {
    errno = EINVAL;
    return nullptr;
  }
  char tmp[sizeof("255.255.255.255/32")];
  int len;
  if (bits == 32)
    len = snprintf(tmp, sizeof(tmp), "%u.%u.%u.%u", src[0], src[1], src[2], src[3]);
  else
    len = snprintf(tmp, sizeof(tmp), "%u.%u.%u.%u/%d", src[0], src[1], src[2], src[3], bits);
  // The text is finished in tmp before its size is checked, so dst is untouched when it is too
  // small.
  if (static_cast<size_t>(len) + 1 > size) {
    errno = EMSGSIZE;
    return nullptr;
  }
  memcpy(dst, tmp, len + 1);
  return dst;
}

// Both -1 and 128 mean that no "/bits" suffix is printed. The groups are formed first, then the
// zero run to shorten is chosen, then the text is built.
char* NtopIpv6(const unsigned char* src, int bits, char* dst, size_t size) {
  if (bits < -1 || bits > 128) {
    errno = EINVAL;
    return nullptr;
  }
  unsigned int words[8];
  // Joins two network-order bytes into a group, so 0x20, 0x01 becomes 0x2001 on any host byte
  // order.
  for (int i = 0; i < 8; i++) words[i] = (src[2 * i] << 8) | src[2 * i + 1];
  // The longest run of two or more zero groups; the first of equal runs.
  int bestBase = -1, bestLen = 0, curBase = -1, curLen = 0;
  for (int i = 0; i < 8; i++) {
    if (words[i] == 0) {
      if (curBase == -1) {
        curBase = i;
        curLen = 1;
      } else {
        curLen++;
      }
    } else if (curBase != -1) {
      // The strict comparison keeps the earlier of equal runs: in 2001:db8:0:0:1:0:0:1 the run at
      // group 2 wins over the one at group 5.
      if (bestBase == -1 || curLen > bestLen) {
        bestBase = curBase;
        bestLen = curLen;
      }
      curBase = -1;
    }
  }
  // A run that reaches group 7 meets no non-zero group to close it in the loop, so it is compared
  // here; fe80:: depends on this.
  if (curBase != -1 && (bestBase == -1 || curLen > bestLen)) {
    bestBase = curBase;
    bestLen = curLen;
  }
  // A single zero group is printed as "0" rather than shortened.
  if (bestBase != -1 && bestLen < 2) bestBase = -1;

  std::string out;
  char tmp[16];
  // IPv4-compatible or IPv4-mapped address: the last 32 bits as dotted decimal.
  bool v4 = bestBase == 0 &&
            (bestLen == 6 || (bestLen == 7 && words[7] != 0x0001) || (bestLen == 5 && words[5] == 0xffff));
  if (v4) {
    char dotted[sizeof("255.255.255.255")];
    snprintf(dotted, sizeof(dotted), "%u.%u.%u.%u", src[12], src[13], src[14], src[15]);
    out = bestLen == 5 ? "::ffff:" : "::";
    out += dotted;
  }
  for (int i = 0; i < 8 && !v4; i++) {
    if (bestBase != -1 && i >= bestBase && i < bestBase + bestLen) {
      // Writes one colon for the whole run; the second comes from the separator of the next
      // printed group. For 2001:db8::1 the pieces are "2001", ":db8", ":" and ":1".
      if (i == bestBase) out += ':';
      continue;
    }
    if (i != 0) out += ':';
    snprintf(tmp, sizeof(tmp), "%x", words[i]);
    out += tmp;
  }
  // A run ending at the last group has no following separator, so the second colon is added here:
  // "fe80" plus ":" plus ":" gives "fe80::".
  if (!v4 && bestBase != -1 && bestBase + bestLen == 8) out += ':';
  if (bits != -1 && bits != 128) {
    snprintf(tmp, sizeof(tmp), "/%d", bits);
    out += tmp;
  }
  if (out.size() + 1 > size) {
    errno = EMSGSIZE;
    return nullptr;
  }
  memcpy(dst, out.c_str(), out.size() + 1);
  return dst;
}

// Code-set names per encoding, searched in order.
struct CodesetRow {
  // The same numbering as the positions in kEncodingNames.
  int encoding;
  const char* name;
};
// The comparison ignores case but not punctuation, so "UTF-8" and "utf8" need rows of their own.
const CodesetRow kCodesets[] = {
    {1, "EUC-JP"}, {1, "eucJP"}, {1, "IBM-eucJP"}, {1, "sdeckanji"}, {1, "CP20932"},
    {2, "EUC-CN"}, {2, "eucCN"}, {2, "IBM-eucCN"}, {2, "GB2312"}, {2, "dechanzi"}, {2, "CP20936"},
    {3, "EUC-KR"}, {3, "eucKR"}, {3, "IBM-eucKR"}, {3, "deckorean"}, {3, "5601"}, {3, "CP51949"},
    {4, "EUC-TW"}, {4, "eucTW"}, {4, "IBM-eucTW"}, {4, "cns11643"},
    {6, "UTF-8"}, {6, "utf8"}, {6, "CP65001"},
    {8, "ISO-8859-1"}, {8, "ISO8859-1"}, {8, "iso88591"}, {8, "CP28591"},
    {9, "ISO-8859-2"}, {9, "ISO8859-2"}, {9, "iso88592"}, {9, "CP28592"},
    {10, "ISO-8859-3"}, {10, "ISO8859-3"}, {10, "iso88593"}, {10, "CP28593"},
    {11, "ISO-8859-4"}, {11, "ISO8859-4"}, {11, "iso88594"}, {11, "CP28594"},
    {12, "ISO-8859-9"}, {12, "ISO8859-9"}, {12, "iso88599"}, {12, "CP28599"},
    {13, "ISO-8859-10"}, {13, "ISO8859-10"}, {13, "iso885910"},
    {14, "ISO-8859-13"}, {14, "ISO8859-13"}, {14, "iso885913"},
    {15, "ISO-8859-14"}, {15, "ISO8859-14"}, {15, "iso885914"},
    {16, "ISO-8859-15"}, {16, "ISO8859-15"}, {16, "iso885915"}, {16, "CP28605"},
    {17, "ISO-8859-16"}, {17, "ISO8859-16"}, {17, "iso885916"},
    {22, "KOI8-R"}, {22, "CP20866"},
    {34, "KOI8-U"}, {34, "CP21866"},
    {20, "CP866"}, {21, "CP874"},
    {29, "CP1250"}, {23, "CP1251"}, {23, "ansi-1251"}, {24, "CP1252"}, {30, "CP1253"}, {31, "CP1254"},
    {32, "CP1255"}, {18, "CP1256"}, {33, "CP1257"}, {19, "CP1258"},
    {25, "ISO-8859-5"}, {25, "ISO8859-5"}, {25, "iso88595"}, {25, "CP28595"},
    {26, "ISO-8859-6"}, {26, "ISO8859-6"}, {26, "iso88596"}, {26, "CP28596"},
    {27, "ISO-8859-7"}, {27, "ISO8859-7"}, {27, "iso88597"}, {27, "CP28597"},
    {28, "ISO-8859-8"}, {28, "ISO8859-8"}, {28, "iso88598"}, {28, "CP28598"},
    {35, "SJIS"}, {35, "PCK"}, {35, "CP932"}, {35, "SHIFT_JIS"},
    {36, "BIG5"}, {36, "BIG5HKSCS"}, {36, "Big5-HKSCS"}, {36, "CP950"},
    {37, "GBK"}, {37, "CP936"},
    {38, "UHC"}, {38, "CP949"},
    {40, "JOHAB"}, {40, "CP1361"},
    {39, "GB18030"}, {39, "CP54936"},
    {41, "SJIS_2004"},
    {0, "US-ASCII"},
};

// The position is the encoding id: entry 6 is "UTF8" and entry 8 is "LATIN1". Moving an entry
// would put the ids in the two other tables out of step.
const char* const kEncodingNames[PG_ENCODING_COUNT] = {
    "SQL_ASCII", "EUC_JP", "EUC_CN", "EUC_KR", "EUC_TW", "EUC_JIS_2004", "UTF8", "MULE_INTERNAL",
    "LATIN1", "LATIN2", "LATIN3", "LATIN4", "LATIN5", "LATIN6", "LATIN7", "LATIN8", "LATIN9", "LATIN10",
    "WIN1256", "WIN1258", "WIN866", "WIN874", "KOI8R", "WIN1251", "WIN1252",
    "ISO_8859_5", "ISO_8859_6", "ISO_8859_7", "ISO_8859_8",
    "WIN1250", "WIN1253", "WIN1254", "WIN1255", "WIN1257", "KOI8U",
    "SJIS", "BIG5", "GBK", "UHC", "GB18030", "JOHAB", "SHIFT_JIS_2004"};

struct AliasRow {
  // Holds lower-case ASCII letters and digits only, the form to which pg_char_to_encoding reduces
  // its input; an alias with any other character would never match. The order is that of strcmp,
  // so "latin10" stands between "latin1" and "latin2".
  const char* alias;
  int encoding;
};
// Sorted by the cleaned alias.
const AliasRow kAliases[] = {
    {"abc", 19}, {"alt", 20}, {"big5", 36}, {"euccn", 2}, {"eucjis2004", 5}, {"eucjp", 1}, {"euckr", 3},
    {"euctw", 4}, {"gb18030", 39}, {"gbk", 37}, {"iso88591", 8}, {"iso885910", 13}, {"iso885913", 14},
    {"iso885914", 15}, {"iso885915", 16}, {"iso885916", 17}, {"iso88592", 9}, {"iso88593", 10},
    {"iso88594", 11}, {"iso88595", 25}, {"iso88596", 26}, {"iso88597", 27}, {"iso88598", 28},
    {"iso88599", 12}, {"johab", 40}, {"koi8", 22}, {"koi8r", 22}, {"koi8u", 34}, {"latin1", 8},
    {"latin10", 17}, {"latin2", 9}, {"latin3", 10}, {"latin4", 11}, {"latin5", 12}, {"latin6", 13},
    {"latin7", 14}, {"latin8", 15}, {"latin9", 16}, {"mskanji", 35}, {"muleinternal", 7}, {"shiftjis", 35},
    {"shiftjis2004", 41}, {"sjis", 35}, {"sqlascii", 0}, {"tcvn", 19}, {"tcvn5712", 19}, {"uhc", 38},
    {"unicode", 6}, {"utf8", 6}, {"vscii", 19}, {"win", 23}, {"win1250", 29}, {"win1251", 23},
    {"win1252", 24}, {"win1253", 30}, {"win1254", 31}, {"win1255", 32}, {"win1256", 18}, {"win1257", 33},
    {"win1258", 19}, {"win866", 20}, {"win874", 21}, {"win932", 35}, {"win936", 37}, {"win949", 38},
    {"win950", 36}, {"windows1250", 29}, {"windows1251", 23}, {"windows1252", 24}, {"windows1253", 30},
    {"windows1254", 31}, {"windows1255", 32}, {"windows1256", 18}, {"windows1257", 33}, {"windows1258", 19},
    {"windows866", 20}, {"windows874", 21}, {"windows932", 35}, {"windows936", 37}, {"windows949", 38},
    {"windows950", 36}};

}  // namespace

// For AF_UNIX the service name carries the socket path and the host name is ignored. The hints are
// read without a test, so they must not be null.
int pg_getaddrinfo_all(const char* hostname, const char* servname, const struct addrinfo* hintp,
                       struct addrinfo** result) {
  *result = nullptr;
  if (hintp->ai_family == AF_UNIX) return UnixGetaddrinfo(servname, hintp, result);
  // An empty host name is passed as null, which getaddrinfo takes as the local host, or as the
  // wildcard address when AI_PASSIVE is set.
  return getaddrinfo((!hostname || hostname[0] == '\0') ? nullptr : hostname, servname, hintp, result);
}

// The family must be the one given in the lookup hints, since it tells which allocator made the
// list: calloc blocks from UnixGetaddrinfo or a list owned by the system resolver.
void pg_freeaddrinfo_all(int hint_ai_family, struct addrinfo* ai) {
  if (hint_ai_family == AF_UNIX) {
    while (ai != nullptr) {
      struct addrinfo* p = ai;
      // The link is read before its node is freed.
      ai = ai->ai_next;
      free(p->ai_addr);
      free(p);
    }
  } else if (ai != nullptr) {
    freeaddrinfo(ai);
  }
}

int pg_getnameinfo_all(const struct sockaddr_storage* addr, int salen, char* node, int nodelen, char* service,
                       int servicelen, int flags) {
  int rc;
  if (addr && addr->ss_family == AF_UNIX)
    rc = UnixGetnameinfo(reinterpret_cast<const struct sockaddr*>(addr), node, nodelen, service, servicelen);
  else
    rc = getnameinfo(reinterpret_cast<const struct sockaddr*>(addr), salen, node, nodelen, service, servicelen,
                     flags);
  if (rc != 0) {
    if (node) pqStrlcpy(node, "???", nodelen);
    if (service) pqStrlcpy(service, "???", servicelen);
  }
  return rc;
}

// src points to raw address bytes in network order, 4 for IPv4 and 16 for IPv6. A bits value of -1
// is accepted only for IPv6; the IPv4 branch fails on it with EINVAL.
char* pg_inet_net_ntop(int af, const void* src, int bits, char* dst, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(src);
  switch (af) {
    case AF_INET:
      return NtopIpv4(p, bits, dst, size);
    case AF_INET6:
      return NtopIpv6(p, bits, dst, size);
    default:
      errno = EAFNOSUPPORT;
      return nullptr;
  }
}

// The current flags are read first, so that setting O_NONBLOCK keeps the others.
bool pg_set_noblock(int sock) {
  int flags = fcntl(sock, F_GETFL);
  if (flags < 0) return false;
  if (fcntl(sock, F_SETFL, flags | O_NONBLOCK) == -1) return false;
  return true;
}

// Clears O_NONBLOCK alone and leaves the other status flags as they were.
bool pg_set_block(int sock) {
  int flags = fcntl(sock, F_GETFL);
  if (flags < 0) return false;
  if (fcntl(sock, F_SETFL, flags & ~O_NONBLOCK) == -1) return false;
  return true;
}

// Asks the kernel for the identity of the process at the other end of a Unix-domain socket. The
// outputs are written only on success.
int pqGetpeereid(int sock, uid_t* uid, gid_t* gid) {
#if defined(SO_PEERCRED)
  struct ucred peercred;
  socklen_t so_len = sizeof(peercred);
  if (getsockopt(sock, SOL_SOCKET, SO_PEERCRED, &peercred, &so_len) != 0 || so_len != sizeof(peercred)) return -1;
  *uid = peercred.uid;
  *gid = peercred.gid;
  return 0;
#else
  (void)sock;
  (void)uid;
  (void)gid;
  // Without SO_PEERCRED the call fails with ENOSYS, which lets a caller tell an unsupported
  // platform from a failed query.
  errno = ENOSYS;
  return -1;
#endif
}

// Returns an error number rather than setting errno. A user that does not exist shows as a null
// *result, and the strings in resultbuf point into buffer, which must live as long as they are
// used.
int pqGetpwuid(uid_t uid, struct passwd* resultbuf, char* buffer, size_t buflen, struct passwd** result) {
  return getpwuid_r(uid, resultbuf, buffer, buflen, result);
}

// Takes the directory from the user database entry of the effective user, not from the HOME
// variable.
bool pqGetHomeDirectory(char* buf, int bufsize) {
  char pwdbuf[8192];
  struct passwd pwdstr;
  struct passwd* pwd = nullptr;
  (void)pqGetpwuid(geteuid(), &pwdstr, pwdbuf, sizeof(pwdbuf), &pwd);
  // The pointer is null both for a failed lookup and for a missing entry, so the ignored return
  // code is not needed.
  if (pwd == nullptr) return false;
  // pw_dir points into the local pwdbuf, so it has to be copied out before returning.
  pqStrlcpy(buf, pwd->pw_dir, bufsize);
  return true;
}

const char* pqStrerror(int errnum, char* strerrbuf, size_t buflen) {
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  const char* s = strerror_r(errnum, strerrbuf, buflen);
  // The GNU strerror_r may return a static string and leave the buffer unfilled; copying it keeps
  // the promise that the text is in the caller's buffer.
  if (s != strerrbuf && buflen > 0) pqStrlcpy(strerrbuf, s, buflen);
  return strerrbuf;
#else
  // This variant returns a status instead of a string, and non-zero means that no usable message
  // was produced.
  if (strerror_r(errnum, strerrbuf, buflen) != 0) snprintf(strerrbuf, buflen, "unrecognized error %d", errnum);
  return strerrbuf;
#endif
}

// Returns the full source length, so a result of siz or more tells of truncation: "hello" into 4
// bytes stores "hel" and returns 5. With siz 0 nothing is written.
size_t pqStrlcpy(char* dst, const char* src, size_t siz) {
  size_t srclen = strlen(src);
  if (siz != 0) {
    size_t n = srclen < siz - 1 ? srclen : siz - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
  }
  return srclen;
}

// ASCII letters are folded by arithmetic, so 'i' becomes 'I' in every locale; only bytes from 0x80
// up follow the current LC_CTYPE.
unsigned char pg_toupper(unsigned char ch) {
  if (ch >= 'a' && ch <= 'z') return ch + 'A' - 'a';
  if (ch >= 0x80 && islower(ch)) return static_cast<unsigned char>(toupper(ch));
  return ch;
}

// The counterpart of pg_toupper with the same split; both string comparisons below fold through
// it.
unsigned char pg_tolower(unsigned char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch + 'a' - 'A';
  if (ch >= 0x80 && isupper(ch)) return static_cast<unsigned char>(tolower(ch));
  return ch;
}

unsigned char pg_ascii_toupper(unsigned char ch) { return (ch >= 'a' && ch <= 'z') ? ch + 'A' - 'a' : ch; }

// Ignores the locale altogether, so the cleaned alias in pg_char_to_encoding is the same wherever
// it runs.
unsigned char pg_ascii_tolower(unsigned char ch) { return (ch >= 'A' && ch <= 'Z') ? ch + 'a' - 'A' : ch; }

// Compares at most n bytes, and n of 0 yields 0. The sign comes from the folded unsigned bytes:
// "abc" against "ABD" gives 'c' - 'd', which is -1.
int pg_strncasecmp(const char* s1, const char* s2, size_t n) {
  while (n-- > 0) {
    unsigned char ch1 = static_cast<unsigned char>(*s1++);
    unsigned char ch2 = static_cast<unsigned char>(*s2++);
    if (ch1 != ch2) {
      ch1 = pg_tolower(ch1);
      ch2 = pg_tolower(ch2);
      if (ch1 != ch2) return static_cast<int>(ch1) - static_cast<int>(ch2);
    }
    // Reached only when the bytes match, so a zero here ends both strings and stops the loop from
    // reading past them.
    if (ch1 == 0) break;
  }
  return 0;
}

int pg_strcasecmp(const char* s1, const char* s2) {
  for (;;) {
    unsigned char ch1 = static_cast<unsigned char>(*s1++);
    unsigned char ch2 = static_cast<unsigned char>(*s2++);
    if (ch1 != ch2) {
      ch1 = pg_tolower(ch1);
      ch2 = pg_tolower(ch2);
      if (ch1 != ch2) return static_cast<int>(ch1) - static_cast<int>(ch2);
    }
    if (ch1 == 0) break;
  }
  return 0;
}

// A null ctype means the locale now in force. C and POSIX give PG_SQL_ASCII without a look at the
// code set, and -1 means that no encoding was found.
int pg_get_encoding_from_locale(const char* ctype, bool write_message) {
  std::string sys;
  if (ctype) {
    if (pg_strcasecmp(ctype, "C") == 0 || pg_strcasecmp(ctype, "POSIX") == 0) return PG_SQL_ASCII;
    const char* cur = setlocale(LC_CTYPE, nullptr);
    if (!cur) return -1;
    // Copied because a later setlocale call may overwrite the string returned by the query.
    std::string save = cur;
    if (!setlocale(LC_CTYPE, ctype)) return -1;
    const char* cs = nl_langinfo(CODESET);
    // The code-set name is copied before the old locale is restored, since that call may
    // invalidate the string from nl_langinfo.
    if (cs) sys = cs;
    setlocale(LC_CTYPE, save.c_str());
  } else {
    const char* cur = setlocale(LC_CTYPE, nullptr);
    if (!cur) return -1;
    ctype = cur;
    if (pg_strcasecmp(ctype, "C") == 0 || pg_strcasecmp(ctype, "POSIX") == 0) return PG_SQL_ASCII;
    const char* cs = nl_langinfo(CODESET);
    if (cs) sys = cs;
  }
  for (const CodesetRow& row : kCodesets)
    if (pg_strcasecmp(sys.c_str(), row.name) == 0) return row.encoding;
  // Only an unmatched code set is reported; the earlier failures return -1 silently.
  if (write_message)
    fprintf(stderr, "could not determine encoding for locale \"%s\": codeset is \"%s\"\n", ctype, sys.c_str());
  return -1;
}

int pg_char_to_encoding(const char* name) {
  if (name == nullptr || *name == '\0') return -1;
  size_t len = strlen(name);
  // Cleaning only drops characters, so a name of up to 63 fits in buff with its terminator.
  if (len >= 64) {
    fprintf(stderr, "encoding name too long\n");
    return -1;
  }
  char buff[64];
  char* p = buff;
  // Keeps only ASCII letters and digits, in lower case, so "ISO-8859-1" and "iso_8859_1" both
  // become "iso88591" and find encoding 8.
  for (const char* k = name; *k; k++) {
    unsigned char c = static_cast<unsigned char>(*k);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      *p++ = static_cast<char>(pg_ascii_tolower(c));
  }
  *p = '\0';
  // Binary search with both bounds inclusive. It relies on kAliases being in strcmp order; a
  // misplaced row could be missed.
  int lo = 0, hi = static_cast<int>(sizeof(kAliases) / sizeof(kAliases[0])) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int r = strcmp(buff, kAliases[mid].alias);
    if (r == 0) return kAliases[mid].encoding;
    if (r < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return -1;
}

// An id out of range gives an empty string rather than null, so the result can be used as text
// directly.
const char* pg_encoding_to_char(int encoding) {
  return (encoding >= 0 && encoding < PG_ENCODING_COUNT) ? kEncodingNames[encoding] : "";
}

int pg_valid_client_encoding(const char* name) {
  int enc = pg_char_to_encoding(name);
  return (enc >= 0 && enc < PG_ENCODING_COUNT) ? enc : -1;
}

// Server encodings are the ids up to PG_VALID_BE_ENCODING_MAX; a known name above that limit gives
// -1. Id 0 is a valid result, so callers must test for a negative value, not for zero.
int pg_valid_server_encoding(const char* name) {
  int enc = pg_char_to_encoding(name);
  return (enc >= 0 && enc <= PG_VALID_BE_ENCODING_MAX) ? enc : -1;
}

// Unlike the name-based check, this returns 1 or 0 and not the id.
int pg_valid_server_encoding_id(int encoding) { return encoding >= 0 && encoding <= PG_VALID_BE_ENCODING_MAX; }
