/*
 * Prepares a password for SCRAM and normalises code points to form KC. wire_saslprep copies pure
 * ASCII input as it is; other input is decoded from UTF-8, mapped, checked for prohibited
 * characters and text direction, normalised and encoded again. wire_unicode_nfkc decomposes into a
 * new array, sorts the marks there and then composes in place. The lookups are binary searches
 * over constant tables, which must therefore stay sorted. Code point 0 ends an array, so it cannot
 * occur inside one.
 */
#include "WireSaslPrep.h"

#include <cstdlib>
#include <cstring>

namespace {

// Rows of kNormTable must be in ascending order of cp. decIdx and decLen select a run of
// kNormDecomp, whose code points may have decompositions of their own; a decLen of 0 means the
// code point stands for itself.
struct WireNormEntry {
  uint32_t cp;
  uint8_t ccc;
  uint8_t flags;  // 1 compatibility decomposition, 2 excluded from composition
  uint8_t decLen;
  uint16_t decIdx;
};
// Rows of kComposeTable must be ordered by first and then by second, as Compose searches them in
// that order.
struct WireComposition {
  uint32_t first, second, composite;
};
struct WireCodeRange {
  uint32_t lo, hi;
};

#include "WireUnicodeTables.inc"

const uint32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
const uint32_t kLCount = 19, kVCount = 21, kTCount = 28;
// This makes 588 syllables for each leading consonant and 11172 in all, so the range ends just
// before U+D7A4.
const uint32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

// Both bounds belong to a range. The ranges must be sorted and must not overlap, or the halving
// would drop the part that holds cp.
template <size_t N>
bool InRanges(const WireCodeRange (&t)[N], uint32_t cp) {
  if (cp < t[0].lo || cp > t[N - 1].hi) return false;
  size_t lo = 0, hi = N;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (cp < t[mid].lo)
      hi = mid;
    else if (cp > t[mid].hi)
      lo = mid + 1;
    else
      return true;
  }
  return false;
}

// Null is a normal result: such a code point has class 0 and no decomposition.
const WireNormEntry* FindEntry(uint32_t cp) {
  size_t n = sizeof kNormTable / sizeof kNormTable[0];
  if (cp < kNormTable[0].cp || cp > kNormTable[n - 1].cp) return nullptr;
  size_t lo = 0, hi = n;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kNormTable[mid].cp == cp) return &kNormTable[mid];
    if (kNormTable[mid].cp < cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

uint8_t CombiningClass(uint32_t cp) {
  const WireNormEntry* e = FindEntry(cp);
  return e ? e->ccc : 0;
}

// Number of code points of the full compatibility decomposition of cp.
size_t DecomposedLength(uint32_t cp) {
  // Hangul syllables are split by arithmetic, and a remainder of 0 means there is no trailing
  // consonant. The counts must agree with what Decompose writes, since the output buffer is sized
  // from them.
  if (cp >= kSBase && cp < kSBase + kSCount) return (cp - kSBase) % kTCount ? 3 : 2;
  const WireNormEntry* e = FindEntry(cp);
  if (!e || e->decLen == 0) return 1;
  size_t n = 0;
  for (int i = 0; i < e->decLen; i++) n += DecomposedLength(kNormDecomp[e->decIdx + i]);
  return n;
}

// Appends at out[*pos] without a bounds check, following decompositions recursively. U+AC01 has s
// = 1 and gives U+1100, U+1161 and U+11A8; U+AC00 gives only the first two.
void Decompose(uint32_t cp, uint32_t* out, size_t* pos) {
  if (cp >= kSBase && cp < kSBase + kSCount) {
    uint32_t s = cp - kSBase;
    out[(*pos)++] = kLBase + s / kNCount;
    out[(*pos)++] = kVBase + (s % kNCount) / kTCount;
    if (s % kTCount) out[(*pos)++] = kTBase + s % kTCount;
    return;
  }
  const WireNormEntry* e = FindEntry(cp);
  if (!e || e->decLen == 0) {
    out[(*pos)++] = cp;
    return;
  }
  for (int i = 0; i < e->decLen; i++) Decompose(kNormDecomp[e->decIdx + i], out, pos);
}

bool Compose(uint32_t a, uint32_t b, uint32_t* res) {
  // Hangul LV and LVT.
  if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount) {
    *res = kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
    return true;
  }
  // Only a syllable without a trailing consonant can take one, and b must lie above kTBase because
  // offset 0 stands for none. U+AC00 with U+11A8 gives U+AC01.
  if (a >= kSBase && a < kSBase + kSCount && (a - kSBase) % kTCount == 0 && b > kTBase &&
      b < kTBase + kTCount) {
    *res = a + (b - kTBase);
    return true;
  }
  size_t lo = 0, hi = sizeof kComposeTable / sizeof kComposeTable[0];
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    const WireComposition& c = kComposeTable[mid];
    if (c.first == a && c.second == b) {
      *res = c.composite;
      return true;
    }
    if (c.first < a || (c.first == a && c.second < b))
      lo = mid + 1;
    else
      hi = mid;
  }
  return false;
}

// Decodes one UTF-8 sequence; returns its length, or 0 when invalid.
int DecodeUtf8(const unsigned char* s, uint32_t* cp) {
  unsigned char c = s[0];
  int len;
  uint32_t v;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2;
    v = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    v = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    v = c & 0x07;
  } else {
    return 0;
  }
  for (int i = 1; i < len; i++) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (s[i] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // The minimum is indexed by sequence length. C0 80 gives 0, below the 0x80 that two bytes
  // require, and is refused; C3 A9 gives U+00E9.
  if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

int EncodeUtf8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (cp >> 18));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace

uint32_t* wire_unicode_nfkc(const uint32_t* input) {
  size_t total = 0;
  for (const uint32_t* p = input; *p; p++) total += DecomposedLength(*p);
  uint32_t* d = static_cast<uint32_t*>(malloc((total + 1) * sizeof(uint32_t)));
  if (!d) return nullptr;
  size_t n = 0;
  for (const uint32_t* p = input; *p; p++) Decompose(*p, d, &n);

  // Canonical ordering: stable exchange of adjacent marks by combining class.
  for (size_t i = 1; i < n; i++) {
    for (size_t j = i; j > 0; j--) {
      uint8_t cb = CombiningClass(d[j]);
      uint8_t ca = CombiningClass(d[j - 1]);
      // A starter (class 0) is never moved and no mark passes one, while equal classes keep their
      // order. Marks of class 230 and 220 after a letter change places.
      if (cb == 0 || ca <= cb) break;
      uint32_t t = d[j];
      d[j] = d[j - 1];
      d[j - 1] = t;
    }
  }

  // Canonical composition.
  if (n > 0) {
    size_t starter = 0, out = 1;
    // 256 is above any uint8_t class, so when the text begins with a mark, the next character is
    // blocked from composing with it.
    int lastClass = CombiningClass(d[0]) == 0 ? 0 : 256;
    for (size_t i = 1; i < n; i++) {
      uint32_t ch = d[i];
      int cls = CombiningClass(ch);
      uint32_t comp;
      // lastClass 0: nothing stands between the starter and ch.
      bool blocked = lastClass != 0 && lastClass >= cls;
      if (!blocked && CombiningClass(d[starter]) == 0 && Compose(d[starter], ch, &comp)) {
        d[starter] = comp;
        // lastClass stays unchanged because ch has been absorbed and no longer stands after the
        // starter. The next mark may then compose with the new character.
        continue;
      }
      if (cls == 0) {
        starter = out;
        lastClass = 0;
      } else {
        lastClass = cls;
      }
      // out never exceeds i, so writing in place cannot overwrite a character that is still to be
      // read.
      d[out++] = ch;
    }
    n = out;
  }
  d[n] = 0;
  return d;
}

int wire_saslprep(const char* input, char** out) {
  *out = nullptr;
  size_t len = strlen(input);
  if (len > 1024) return WIRE_SASLPREP_TOO_LONG;  // not OOM: see the result codes

  bool ascii = true;
  for (size_t i = 0; i < len; i++)
    if (static_cast<unsigned char>(input[i]) >= 0x80) ascii = false;
  // Empty input also takes this path and succeeds with an empty copy, unlike text that becomes
  // empty through the mapping below.
  if (ascii) {
    *out = strdup(input);
    return *out ? WIRE_SASLPREP_SUCCESS : WIRE_SASLPREP_OOM;
  }

  // Decode and validate; at most one code point per byte.
  uint32_t* cps = static_cast<uint32_t*>(malloc((len + 1) * sizeof(uint32_t)));
  if (!cps) return WIRE_SASLPREP_OOM;
  size_t n = 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(input);
  for (size_t i = 0; i < len;) {
    // DecodeUtf8 stops at a NUL, which is never a continuation byte.
    int l = DecodeUtf8(s + i, &cps[n]);
    if (l == 0) {
      free(cps);
      return WIRE_SASLPREP_INVALID_UTF8;
    }
    i += size_t(l);
    n++;
  }

  // Map: non-ASCII spaces to U+0020, B.1 to nothing.
  size_t m = 0;
  for (size_t i = 0; i < n; i++) {
    uint32_t c = cps[i];
    if (InRanges(kNonAsciiSpace, c))
      cps[m++] = 0x20;
    else if (!InRanges(kMapToNothing, c))
      cps[m++] = c;
  }
  cps[m] = 0;
  if (m == 0) {
    free(cps);
    return WIRE_SASLPREP_PROHIBITED;
  }

  // Prohibited output, unassigned code points and the bidirectional rule look at the
  // mapped characters.
  bool randAl = false, leftToRight = false;
  for (size_t i = 0; i < m; i++) {
    uint32_t c = cps[i];
    if (InRanges(kProhibited, c) || InRanges(kUnassigned, c)) {
      free(cps);
      return WIRE_SASLPREP_PROHIBITED;
    }
    if (InRanges(kRandAL, c)) randAl = true;
    if (InRanges(kLeftToRight, c)) leftToRight = true;
  }
  // Text with a right-to-left character may hold no left-to-right one and must begin and end with
  // a right-to-left one. Such a letter followed by a digit is refused, as the last character fails
  // the test.
  if (randAl && (leftToRight || !InRanges(kRandAL, cps[0]) || !InRanges(kRandAL, cps[m - 1]))) {
    free(cps);
    return WIRE_SASLPREP_PROHIBITED;
  }

  uint32_t* norm = wire_unicode_nfkc(cps);
  free(cps);
  if (!norm) return WIRE_SASLPREP_OOM;
  size_t outLen = 0;
  // Four bytes is the longest UTF-8 form, so this is an upper bound and EncodeUtf8 needs no length
  // check.
  for (uint32_t* p = norm; *p; p++) outLen += 4;
  char* res = static_cast<char*>(malloc(outLen + 1));
  if (!res) {
    free(norm);
    return WIRE_SASLPREP_OOM;
  }
  char* q = res;
  for (uint32_t* p = norm; *p; p++) q += EncodeUtf8(*p, q);
  *q = '\0';
  free(norm);
  *out = res;
  return WIRE_SASLPREP_SUCCESS;
}
