// Escaping for SQL text: strings (without quotes), quoted literals and identifiers,
// byte strings in the hex and escape forms, and the decoding of byte strings.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "WireInternal.h"

namespace {

// The cast matters because char may be signed. 'a' (0x61) gives false and counts as one byte of
// its own. 0xC3 gives true, and its length is then asked from the encoding.
inline bool HighBit(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

// The encoding's length of the character at s, of which `avail` bytes may be read: some
// encodings look at the second byte, which must not be read past the caller's length.
int CharLength(int encoding, const char* s, size_t avail) {
  int len;
  // With fewer than four bytes left, they are copied into a zero-filled buffer, so a look at the
  // second byte finds a zero and not memory past the caller's text.
  if (avail >= 4) {
    len = pg_encoding_mblen(encoding, s);
  } else {
    char tmp[5] = {0, 0, 0, 0, 0};
    memcpy(tmp, s, avail);
    len = pg_encoding_mblen(encoding, tmp);
  }
  // The floor of 1 lets the loops that advance by this length always move on.
  return len < 1 ? 1 : len;
}

}  // namespace

// Multibyte characters are copied whole so that a trail byte that looks like a quote or
// backslash (as in SJIS) is never doubled.
size_t pqEscapeStringInternal(pg_conn* conn, char* to, const char* from, size_t length, int* error, int encoding,
                              bool stdStrings) {
  const char* source = from;
  char* target = to;
  size_t remaining = length;
  // The target must hold 2 * length + 1 bytes, as a text made only of quotes doubles in full and a
  // NUL follows. The error flag is cleared first, so a caller may read it after any outcome.
  if (error) *error = 0;
  while (remaining > 0 && *source != '\0') {
    char c = *source;
    if (!HighBit(c)) {
      // A quote is written twice, so it's becomes it''s. A backslash is doubled only without
      // standard strings, where the server reads it as an escape; doubling it otherwise would
      // change the value.
      if (c == '\'' || (c == '\\' && !stdStrings)) *target++ = c;
      *target++ = c;
      source++;
      remaining--;
      continue;
    }
    int len = CharLength(encoding, source, remaining);
    int i;
    for (i = 0; i < len; i++) {
      if (remaining == 0 || *source == '\0') break;
      *target++ = *source++;
      remaining--;
    }
    if (i < len) {
      // A character cut off by the end of the input: blanks keep the byte count
      // without ever exceeding the target's 2 * length + 1 bytes.
      if (error) *error = 1;
      if (conn) printfPQExpBuffer(&conn->errorMessage, "incomplete multibyte character\n");
      for (; i < len; i++) {
        // Take length 1 and a lone first byte of a three-byte character. After that byte 1 / 2 is
        // 0, so one blank is added; then 2 / 2 reaches length and the loop stops. With the NUL
        // that is 3 bytes, just the room promised.
        if (static_cast<size_t>(target - to) / 2 >= length) break;
        *target++ = ' ';
      }
      break;
    }
  }
  *target = '\0';
  return static_cast<size_t>(target - to);
}

namespace {

// Works in two passes: the first checks the characters and counts what must be doubled, the second
// writes into a buffer of exactly that size. The result is allocated with malloc and belongs to
// the caller; null means failure, with a message on the connection if there is one.
char* EscapeQuoted(pg_conn* conn, const char* str, size_t len, bool asIdent) {
  if (!conn) return nullptr;
  if (!str) return nullptr;
  const char quote = asIdent ? '"' : '\'';
  size_t numQuotes = 0, numBackslashes = 0;
  const char* s = str;
  while (static_cast<size_t>(s - str) < len && *s != '\0') {
    if (*s == quote) {
      numQuotes++;
    } else if (*s == '\\') {
      numBackslashes++;
    } else if (HighBit(*s)) {
      int charlen = CharLength(conn->clientEncoding, s, len - static_cast<size_t>(s - str));
      // A cut-off character fails the whole call here, while pqEscapeStringInternal pads it with
      // blanks and reports an error. The NUL test below catches a character that the end of the
      // string cuts short before len is reached.
      if (static_cast<size_t>(s - str) + static_cast<size_t>(charlen) > len) {
        printfPQExpBuffer(&conn->errorMessage, "incomplete multibyte character\n");
        return nullptr;
      }
      for (int k = 1; k < charlen; k++) {
        if (s[k] == '\0') {
          printfPQExpBuffer(&conn->errorMessage, "incomplete multibyte character\n");
          return nullptr;
        }
      }
      s += charlen;
      continue;
    }
    s++;
  }
  size_t inputLen = static_cast<size_t>(s - str);
  // Backslashes need the E form only in literals; within a quoted identifier they are plain
  // characters and are neither doubled nor counted into the size.
  bool escapeForm = !asIdent && numBackslashes > 0;
  // Every count is bounded by inputLen, so only the final sums can overflow.
  if (inputLen > (SIZE_MAX - 8) / 3) {
    printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
    return nullptr;
  }
  // The 3 covers two quotes and the NUL; the E form adds a blank, the E and one byte per
  // backslash. For a\b'c that is 5 + 1 + 3 + 1 + 2 = 12: eleven characters and the NUL.
  size_t resultSize = inputLen + numQuotes + 3;
  if (escapeForm) resultSize += numBackslashes + 2;
  char* result = static_cast<char*>(malloc(resultSize));
  if (!result) {
    printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
    return nullptr;
  }
  char* rp = result;
  // E'...' reads backslashes as escapes under either standard_conforming_strings.
  if (escapeForm) {
    *rp++ = ' ';
    *rp++ = 'E';
  }
  *rp++ = quote;
  if (numQuotes == 0 && (numBackslashes == 0 || asIdent)) {
    memcpy(rp, str, inputLen);
    rp += inputLen;
  } else {
    for (s = str; static_cast<size_t>(s - str) < inputLen; s++) {
      if (*s == quote || (!asIdent && *s == '\\')) {
        *rp++ = *s;
        *rp++ = *s;
      } else if (!HighBit(*s)) {
        *rp++ = *s;
      } else {
        int charlen = CharLength(conn->clientEncoding, s, inputLen - static_cast<size_t>(s - str));
        memcpy(rp, s, static_cast<size_t>(charlen));
        rp += charlen;
        // The loop's own s++ supplies the last step, so only charlen - 1 is added here.
        s += charlen - 1;
      }
    }
  }
  *rp++ = quote;
  *rp = '\0';
  return result;
}

// Sizes the output in a first pass and fills it in a second; the two must agree byte for byte, so
// a change to one form belongs in both. The length stored in toLength includes the closing NUL. In
// hex with standard strings, 3 bytes need 1 + 1 + 1 + 6 = 9.
unsigned char* EscapeByteaInternal(pg_conn* conn, const unsigned char* from, size_t fromLength, size_t* toLength,
                                   bool stdStrings, bool useHex) {
  // Without standard strings the literal parser consumes one level of backslashes, so each one
  // meant for the bytea parser is written twice.
  const size_t bslashLen = stdStrings ? 1 : 2;
  size_t len = 1;
  bool overflow = false;
  if (useHex) {
    if (fromLength > (SIZE_MAX - bslashLen - 2) / 2)
      overflow = true;
    else
      len += bslashLen + 1 + 2 * fromLength;
  } else {
    for (size_t i = 0; i < fromLength && !overflow; i++) {
      unsigned char c = from[i];
      size_t add;
      if (c < 0x20 || c > 0x7e)
        add = bslashLen + 3;
      else if (c == '\'')
        add = 2;
      else if (c == '\\')
        add = bslashLen * 2;
      else
        add = 1;
      if (len > SIZE_MAX - add)
        overflow = true;
      else
        len += add;
    }
  }
  unsigned char* result = overflow ? nullptr : static_cast<unsigned char*>(malloc(len));
  if (!result) {
    if (conn) printfPQExpBuffer(&conn->errorMessage, "out of memory\n");
    return nullptr;
  }
  *toLength = len;
  static const char kHex[] = "0123456789abcdef";
  unsigned char* rp = result;
  if (useHex) {
    if (!stdStrings) *rp++ = '\\';
    *rp++ = '\\';
    *rp++ = 'x';
  }
  for (size_t i = 0; i < fromLength; i++) {
    unsigned char c = from[i];
    if (useHex) {
      *rp++ = static_cast<unsigned char>(kHex[(c >> 4) & 0xF]);
      *rp++ = static_cast<unsigned char>(kHex[c & 0xF]);
    } else if (c < 0x20 || c > 0x7e) {
      // The byte follows as three octal digits, two bits and then three and three: 200 gives 3, 1
      // and 0, written \310.
      if (!stdStrings) *rp++ = '\\';
      *rp++ = '\\';
      *rp++ = static_cast<unsigned char>((c >> 6) + '0');
      *rp++ = static_cast<unsigned char>(((c >> 3) & 07) + '0');
      *rp++ = static_cast<unsigned char>((c & 07) + '0');
    } else if (c == '\'') {
      *rp++ = '\'';
      *rp++ = '\'';
    } else if (c == '\\') {
      // A data backslash is halved by the bytea parser, and before that by the literal parser when
      // strings are not standard, hence two or four of them.
      if (!stdStrings) {
        *rp++ = '\\';
        *rp++ = '\\';
      }
      *rp++ = '\\';
      *rp++ = '\\';
    } else {
      *rp++ = c;
    }
  }
  *rp = '\0';
  return result;
}

inline int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool OctDigit(unsigned char c) { return c >= '0' && c <= '7'; }

}  // namespace

size_t PQescapeStringConn(pg_conn* conn, char* to, const char* from, size_t length, int* error) {
  if (!conn) {
    if (to) *to = '\0';
    if (error) *error = 1;
    return 0;
  }
  if (!to || !from) {
    if (to) *to = '\0';
    if (error) *error = 1;
    return 0;
  }
  return pqEscapeStringInternal(conn, to, from, length, error, conn->clientEncoding, conn->stdStrings);
}

size_t PQescapeString(char* to, const char* from, size_t length) {
  if (!to) return 0;
  if (!from) {
    *to = '\0';
    return 0;
  }
  // With no connection at hand, the encoding and string setting come from the static values, so
  // the result fits only a connection that uses the same ones.
  return pqEscapeStringInternal(nullptr, to, from, length, nullptr, pqStaticClientEncoding(), pqStaticStdStrings());
}

char* PQescapeLiteral(pg_conn* conn, const char* str, size_t len) { return EscapeQuoted(conn, str, len, false); }

char* PQescapeIdentifier(pg_conn* conn, const char* str, size_t len) { return EscapeQuoted(conn, str, len, true); }

unsigned char* PQescapeByteaConn(pg_conn* conn, const unsigned char* from, size_t from_length, size_t* to_length) {
  if (!conn) return nullptr;
  size_t ignored;
  if (!to_length) to_length = &ignored;
  if (!from && from_length > 0) return nullptr;
  // The connection's server version picks the form: hex from 90000 on, the escape form below.
  // PQescapeBytea knows no server and so keeps to the escape form.
  return EscapeByteaInternal(conn, from, from_length, to_length, conn->stdStrings, conn->serverVersion >= 90000);
}

unsigned char* PQescapeBytea(const unsigned char* from, size_t from_length, size_t* to_length) {
  size_t ignored;
  if (!to_length) to_length = &ignored;
  if (!from && from_length > 0) return nullptr;
  return EscapeByteaInternal(nullptr, from, from_length, to_length, pqStaticStdStrings(), false);
}

// Decodes either form into a buffer sized for the longest possible output, then shrinks it. The
// input must end with a NUL. The caller frees the result, whose length excludes the spare byte at
// its end.
unsigned char* PQunescapeBytea(const unsigned char* strtext, size_t* retbuflen) {
  if (!strtext) return nullptr;
  size_t textLen = strlen(reinterpret_cast<const char*>(strtext));
  unsigned char* buffer;
  size_t buflen;
  if (strtext[0] == '\\' && strtext[1] == 'x') {
    buflen = (textLen - 2) / 2;
    // One byte is requested for an empty value because malloc(0) may return null, which would look
    // like a failure.
    buffer = static_cast<unsigned char*>(malloc(buflen > 0 ? buflen : 1));
    if (!buffer) return nullptr;
    unsigned char* bp = buffer;
    const unsigned char* s = strtext + 2;
    while (*s) {
      int v1 = HexValue(*s++);
      // A lone non-digit, or a digit at the very end, is skipped by itself.
      if (!*s || v1 < 0) continue;
      int v2 = HexValue(*s++);
      if (v2 >= 0) *bp++ = static_cast<unsigned char>((v1 << 4) | v2);
    }
    buflen = static_cast<size_t>(bp - buffer);
  } else {
    buffer = static_cast<unsigned char*>(malloc(textLen + 1));
    if (!buffer) return nullptr;
    size_t i = 0, j = 0;
    while (i < textLen) {
      if (strtext[i] != '\\') {
        buffer[j++] = strtext[i++];
        continue;
      }
      i++;
      if (strtext[i] == '\\') {
        buffer[j++] = strtext[i++];
      } else if (strtext[i] >= '0' && strtext[i] <= '3' && OctDigit(strtext[i + 1]) && OctDigit(strtext[i + 2])) {
        int byte = strtext[i] - '0';
        byte = (byte << 3) + (strtext[i + 1] - '0');
        byte = (byte << 3) + (strtext[i + 2] - '0');
        buffer[j++] = static_cast<unsigned char>(byte);
        i += 3;
      }
      // Anything else after a backslash is taken as plain data on the next turn; a
      // backslash at the end disappears.
    }
    buflen = j;
  }
  // The extra byte keeps the size above zero, since realloc to zero may free the block and return
  // null.
  unsigned char* shrunk = static_cast<unsigned char*>(realloc(buffer, buflen + 1));
  if (!shrunk) {
    free(buffer);
    return nullptr;
  }
  if (retbuflen) *retbuflen = buflen;
  return shrunk;
}
