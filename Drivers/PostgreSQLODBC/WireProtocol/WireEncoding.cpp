// Client encodings: character length, display width, verification and wide conversion.
#include <cstdlib>
#include <cstring>

#include "WireInternal.h"

namespace {

typedef int (*mb2wchar_fn)(const unsigned char* from, uint32_t* to, int len);
typedef int (*wchar2mb_fn)(const uint32_t* from, unsigned char* to, int len);
typedef int (*mblen_fn)(const unsigned char* mbstr);
typedef int (*dsplen_fn)(const unsigned char* mbstr);
typedef int (*verifier_fn)(const unsigned char* mbstr, int len);

struct EncodingRow {
  mb2wchar_fn mb2wchar;
  wchar2mb_fn wchar2mb;
  mblen_fn mblen;
  dsplen_fn dsplen;
  verifier_fn verifier;
  int maxlen;
};

const unsigned char SS2 = 0x8e;
const unsigned char SS3 = 0x8f;
inline bool IsHigh(unsigned char c) { return (c & 0x80) != 0; }
inline bool IsEucRange(unsigned char c) { return c >= 0xa1 && c <= 0xfe; }

int AsciiDsplen(const unsigned char* s) {
  if (*s == 0) return 0;
  if (*s < 0x20 || *s == 0x7f) return -1;
  return 1;
}

// ---- ASCII and single-byte ----
int AsciiMb2wchar(const unsigned char* from, uint32_t* to, int len) {
  int cnt = 0;
  while (len > 0 && *from) {
    *to++ = *from++;
    len--;
    cnt++;
  }
  *to = 0;
  return cnt;
}
int AsciiWchar2mb(const uint32_t* from, unsigned char* to, int len) {
  int cnt = 0;
  while (len > 0 && *from) {
    *to++ = static_cast<unsigned char>(*from++);
    len--;
    cnt++;
  }
  *to = 0;
  return cnt;
}
int OneMblen(const unsigned char*) { return 1; }
int OneVerifier(const unsigned char*, int) { return 1; }

// ---- EUC family ----
int EucMb2wchar(const unsigned char* from, uint32_t* to, int len) {
  int cnt = 0;
  while (len > 0 && *from) {
    int need = *from == SS2 ? 2 : *from == SS3 ? 3 : IsHigh(*from) ? 2 : 1;
    if (need > len) {
      *to = *from++;  // a character cut off by the limit: its lead byte alone
      len--;
    } else if (*from == SS2) {
      from++;
      *to = (SS2 << 8) | *from++;
      len -= 2;
    } else if (*from == SS3) {
      from++;
      *to = (SS3 << 16) | (from[0] << 8) | from[1];
      from += 2;
      len -= 3;
    } else if (IsHigh(*from)) {
      *to = (from[0] << 8) | from[1];
      from += 2;
      len -= 2;
    } else {
      *to = *from++;
      len--;
    }
    to++;
    cnt++;
  }
  *to = 0;
  return cnt;
}
int EucCnMb2wchar(const unsigned char* from, uint32_t* to, int len) {
  int cnt = 0;
  while (len > 0 && *from) {
    int need = (*from == SS2 || *from == SS3) ? 3 : IsHigh(*from) ? 2 : 1;
    if (need > len) {
      *to = *from++;
      len--;
    } else if (*from == SS2 || *from == SS3) {
      uint32_t lead = *from == SS2 ? 0x8e0000u : 0x8f0000u;
      from++;
      *to = lead | (from[0] << 8) | from[1];
      from += 2;
      len -= 3;
    } else if (IsHigh(*from)) {
      *to = (from[0] << 8) | from[1];
      from += 2;
      len -= 2;
    } else {
      *to = *from++;
      len--;
    }
    to++;
    cnt++;
  }
  *to = 0;
  return cnt;
}
int EucTwMb2wchar(const unsigned char* from, uint32_t* to, int len) {
  int cnt = 0;
  while (len > 0 && *from) {
    int need = *from == SS2 ? 4 : *from == SS3 ? 3 : IsHigh(*from) ? 2 : 1;
    if (need > len) {
      *to = *from++;
      len--;
    } else if (*from == SS2) {
      from++;
      *to = (static_cast<uint32_t>(SS2) << 24) | (from[0] << 16) | (from[1] << 8) | from[2];
      from += 3;
      len -= 4;
    } else if (*from == SS3) {
      from++;
      *to = (SS3 << 16) | (from[0] << 8) | from[1];
      from += 2;
      len -= 3;
    } else if (IsHigh(*from)) {
      *to = (from[0] << 8) | from[1];
      from += 2;
      len -= 2;
    } else {
      *to = *from++;
      len--;
    }
    to++;
    cnt++;
  }
  *to = 0;
  return cnt;
}
int EucWchar2mb(const uint32_t* from, unsigned char* to, int len) {
  int cnt = 0;
  while (len > 0 && *from) {
    uint32_t c = *from;
    if (c >= 0x1000000u) {
      *to++ = c >> 24;
      *to++ = c >> 16;
      *to++ = c >> 8;
      *to++ = c;
      cnt += 4;
    } else if (c & 0xff0000u) {
      *to++ = c >> 16;
      *to++ = c >> 8;
      *to++ = c;
      cnt += 3;
    } else if (c & 0xff00u) {
      *to++ = c >> 8;
      *to++ = c;
      cnt += 2;
    } else {
      *to++ = c;
      cnt++;
    }
    from++;
    len--;
  }
  *to = 0;
  return cnt;
}

int EucJpMblen(const unsigned char* s) {
  if (*s == SS2) return 2;
  if (*s == SS3) return 3;
  return IsHigh(*s) ? 2 : 1;
}
int EucJpDsplen(const unsigned char* s) {
  if (*s == SS2) return 1;
  if (*s == SS3 || IsHigh(*s)) return 2;
  return AsciiDsplen(s);
}
int EucKrDsplen(const unsigned char* s) {
  if (*s == SS2 || *s == SS3 || IsHigh(*s)) return 2;
  return AsciiDsplen(s);
}
int HighTwoMblen(const unsigned char* s) { return IsHigh(*s) ? 2 : 1; }
int HighTwoDsplen(const unsigned char* s) { return IsHigh(*s) ? 2 : AsciiDsplen(s); }
int EucTwMblen(const unsigned char* s) {
  if (*s == SS2) return 4;
  if (*s == SS3) return 3;
  return IsHigh(*s) ? 2 : 1;
}

int EucJpVerifier(const unsigned char* s, int len) {
  unsigned char c1 = *s, c2;
  switch (c1) {
    case SS2:
      if (len < 2) return -1;
      c2 = s[1];
      if (c2 < 0xa1 || c2 > 0xdf) return -1;
      return 2;
    case SS3:
      if (len < 3) return -1;
      if (!IsEucRange(s[1]) || !IsEucRange(s[2])) return -1;
      return 3;
    default:
      if (IsHigh(c1)) {
        if (len < 2) return -1;
        if (!IsEucRange(c1) || !IsEucRange(s[1])) return -1;
        return 2;
      }
      return 1;
  }
}
int EucKrVerifier(const unsigned char* s, int len) {
  unsigned char c1 = *s;
  if (IsHigh(c1)) {
    if (len < 2) return -1;
    if (!IsEucRange(c1) || !IsEucRange(s[1])) return -1;
    return 2;
  }
  return 1;
}
int EucTwVerifier(const unsigned char* s, int len) {
  unsigned char c1 = *s;
  switch (c1) {
    case SS2:
      if (len < 4) return -1;
      if (s[1] < 0xa1 || s[1] > 0xa7) return -1;
      if (!IsEucRange(s[2]) || !IsEucRange(s[3])) return -1;
      return 4;
    case SS3:
      return -1;
    default:
      if (IsHigh(c1)) {
        if (len < 2) return -1;
        if (!IsEucRange(s[1])) return -1;
        return 2;
      }
      return 1;
  }
}
int JohabVerifier(const unsigned char* s, int len) {
  int l = EucJpMblen(s);  // the JOHAB length rule is the EUC-JP one
  if (len < l) return -1;
  if (!IsHigh(*s)) return l;
  for (int i = 1; i < l; i++)
    if (!IsEucRange(s[i])) return -1;
  return l;
}

// ---- UTF-8 ----
int Utf8Mb2wchar(const unsigned char* from, uint32_t* to, int len) {
  int cnt = 0;
  while (len > 0 && *from) {
    uint32_t c1, c2, c3, c4;
    if ((*from & 0x80) == 0) {
      *to = *from++;
      len--;
    } else if ((*from & 0xe0) == 0xc0) {
      if (len < 2) break;
      c1 = *from++ & 0x1f;
      c2 = *from++ & 0x3f;
      *to = (c1 << 6) | c2;
      len -= 2;
    } else if ((*from & 0xf0) == 0xe0) {
      if (len < 3) break;
      c1 = *from++ & 0x0f;
      c2 = *from++ & 0x3f;
      c3 = *from++ & 0x3f;
      *to = (c1 << 12) | (c2 << 6) | c3;
      len -= 3;
    } else if ((*from & 0xf8) == 0xf0) {
      if (len < 4) break;
      c1 = *from++ & 0x07;
      c2 = *from++ & 0x3f;
      c3 = *from++ & 0x3f;
      c4 = *from++ & 0x3f;
      *to = (c1 << 18) | (c2 << 12) | (c3 << 6) | c4;
      len -= 4;
    } else {
      *to = *from++;
      len--;
    }
    to++;
    cnt++;
  }
  *to = 0;
  return cnt;
}
int Utf8Wchar2mb(const uint32_t* from, unsigned char* to, int len) {
  int cnt = 0;
  while (len > 0 && *from) {
    unicode_to_utf8(*from, to);
    int l = pg_utf_mblen(to);
    cnt += l;
    to += l;
    from++;
    len--;
  }
  *to = 0;
  return cnt;
}
int Utf8Mblen(const unsigned char* s) { return pg_utf_mblen(s); }

struct Interval {
  uint32_t first, last;
};
const Interval kCombining[] = {
    {0x0300, 0x034E}, {0x0360, 0x0362}, {0x0483, 0x0486}, {0x0488, 0x0489}, {0x0591, 0x05A1}, {0x05A3, 0x05B9},
    {0x05BB, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C4}, {0x064B, 0x0655}, {0x0670, 0x0670},
    {0x06D6, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x070F, 0x070F}, {0x0711, 0x0711}, {0x0730, 0x074A},
    {0x07A6, 0x07B0}, {0x0901, 0x0902}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0954},
    {0x0962, 0x0963}, {0x0981, 0x0981}, {0x09BC, 0x09BC}, {0x09C1, 0x09C4}, {0x09CD, 0x09CD}, {0x09E2, 0x09E3},
    {0x0A02, 0x0A02}, {0x0A3C, 0x0A3C}, {0x0A41, 0x0A42}, {0x0A47, 0x0A48}, {0x0A4B, 0x0A4D}, {0x0A70, 0x0A71},
    {0x0A81, 0x0A82}, {0x0ABC, 0x0ABC}, {0x0AC1, 0x0AC5}, {0x0AC7, 0x0AC8}, {0x0ACD, 0x0ACD}, {0x0B01, 0x0B01},
    {0x0B3C, 0x0B3C}, {0x0B3F, 0x0B3F}, {0x0B41, 0x0B43}, {0x0B4D, 0x0B4D}, {0x0B56, 0x0B56}, {0x0B82, 0x0B82},
    {0x0BC0, 0x0BC0}, {0x0BCD, 0x0BCD}, {0x0C3E, 0x0C40}, {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D}, {0x0C55, 0x0C56},
    {0x0CBF, 0x0CBF}, {0x0CC6, 0x0CC6}, {0x0CCC, 0x0CCD}, {0x0D41, 0x0D43}, {0x0D4D, 0x0D4D}, {0x0DCA, 0x0DCA},
    {0x0DD2, 0x0DD4}, {0x0DD6, 0x0DD6}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x0EB1, 0x0EB1},
    {0x0EB4, 0x0EB9}, {0x0EBB, 0x0EBC}, {0x0EC8, 0x0ECD}, {0x0F18, 0x0F19}, {0x0F35, 0x0F35}, {0x0F37, 0x0F37},
    {0x0F39, 0x0F39}, {0x0F71, 0x0F7E}, {0x0F80, 0x0F84}, {0x0F86, 0x0F87}, {0x0F90, 0x0F97}, {0x0F99, 0x0FBC},
    {0x0FC6, 0x0FC6}, {0x102D, 0x1030}, {0x1032, 0x1032}, {0x1036, 0x1037}, {0x1039, 0x1039}, {0x1058, 0x1059},
    {0x1160, 0x11FF}, {0x17B7, 0x17BD}, {0x17C6, 0x17C6}, {0x17C9, 0x17D3}, {0x180B, 0x180E}, {0x18A9, 0x18A9},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x206A, 0x206F}, {0x20D0, 0x20E3}, {0x302A, 0x302F}, {0x3099, 0x309A},
    {0xFB1E, 0xFB1E}, {0xFE20, 0xFE23}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}};

bool InCombining(uint32_t u) {
  const int n = sizeof(kCombining) / sizeof(kCombining[0]);
  if (u < kCombining[0].first || u > kCombining[n - 1].last) return false;
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (u > kCombining[mid].last)
      lo = mid + 1;
    else if (u < kCombining[mid].first)
      hi = mid - 1;
    else
      return true;
  }
  return false;
}

int UcsWcwidth(uint32_t u) {
  if (u == 0) return 0;
  if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u > 0x0010ffff) return -1;
  if (InCombining(u)) return 0;
  return 1 + ((u >= 0x1100 && u <= 0x115f) ||
              (u >= 0x2e80 && u <= 0xa4cf && (u & ~0x0011u) != 0x300a && u != 0x303f) ||
              (u >= 0xac00 && u <= 0xd7a3) || (u >= 0xf900 && u <= 0xfaff) || (u >= 0xfe30 && u <= 0xfe6f) ||
              (u >= 0xff00 && u <= 0xff5f) || (u >= 0xffe0 && u <= 0xffe6) || (u >= 0x20000 && u <= 0x2ffff));
}
int Utf8Dsplen(const unsigned char* s) { return UcsWcwidth(utf8_to_unicode(s)); }
int Utf8Verifier(const unsigned char* s, int len) {
  int l = pg_utf_mblen(s);
  if (len < l) return -1;
  if (!pg_utf8_islegal(s, l)) return -1;
  return l;
}

// ---- MULE ----
inline bool IsLc1(unsigned char c) { return c >= 0x81 && c <= 0x8d; }
inline bool IsLcph1(unsigned char c) { return c == 0x9a; }
inline bool IsLcph2(unsigned char c) { return c == 0x9b; }
inline bool IsLc2(unsigned char c) { return c >= 0x90 && c <= 0x99; }
inline bool IsLcpv1(unsigned char c) { return c == 0x9c; }
inline bool IsLcpv2(unsigned char c) { return c == 0x9d; }

int MuleMb2wchar(const unsigned char* from, uint32_t* to, int len) {
  int cnt = 0;
  while (len > 0 && *from) {
    if (IsLc1(*from) && len >= 2) {
      *to = *from++ << 16;
      *to |= *from++;
      len -= 2;
    } else if ((IsLcph1(*from) || IsLcph2(*from)) && len >= 3) {
      from++;
      *to = *from++ << 16;
      *to |= *from++;
      len -= 3;
    } else if (IsLc2(*from) && len >= 3) {
      *to = *from++ << 16;
      *to |= *from++ << 8;
      *to |= *from++;
      len -= 3;
    } else if ((IsLcpv1(*from) || IsLcpv2(*from)) && len >= 4) {
      from++;
      *to = *from++ << 16;
      *to |= *from++ << 8;
      *to |= *from++;
      len -= 4;
    } else {
      *to = *from++;
      len--;
    }
    to++;
    cnt++;
  }
  *to = 0;
  return cnt;
}
int MuleWchar2mb(const uint32_t* from, unsigned char* to, int len) {
  int cnt = 0;
  while (len > 0 && *from) {
    uint32_t lb = (*from >> 16) & 0xff;
    if (IsLc1(static_cast<unsigned char>(lb))) {
      *to++ = lb;
      *to++ = *from & 0xff;
      cnt += 2;
    } else if (IsLc2(static_cast<unsigned char>(lb))) {
      *to++ = lb;
      *to++ = (*from >> 8) & 0xff;
      *to++ = *from & 0xff;
      cnt += 3;
    } else if (lb >= 0xa0 && lb <= 0xdf) {
      *to++ = 0x9a;
      *to++ = lb;
      *to++ = *from & 0xff;
      cnt += 3;
    } else if (lb >= 0xe0 && lb <= 0xef) {
      *to++ = 0x9b;
      *to++ = lb;
      *to++ = *from & 0xff;
      cnt += 3;
    } else if (lb >= 0xf0 && lb <= 0xf4) {
      *to++ = 0x9c;
      *to++ = lb;
      *to++ = (*from >> 8) & 0xff;
      *to++ = *from & 0xff;
      cnt += 4;
    } else if (lb >= 0xf5 && lb <= 0xfe) {
      *to++ = 0x9d;
      *to++ = lb;
      *to++ = (*from >> 8) & 0xff;
      *to++ = *from & 0xff;
      cnt += 4;
    } else {
      *to++ = *from & 0xff;
      cnt += 1;
    }
    from++;
    len--;
  }
  *to = 0;
  return cnt;
}
int MuleMblen(const unsigned char* s) {
  if (IsLc1(*s)) return 2;
  if (IsLcph1(*s) || IsLcph2(*s)) return 3;
  if (IsLc2(*s)) return 3;
  if (IsLcpv1(*s) || IsLcpv2(*s)) return 4;
  return 1;
}
int MuleDsplen(const unsigned char* s) {
  if (IsLc2(*s) || IsLcpv1(*s) || IsLcpv2(*s)) return 2;
  return 1;
}
int MuleVerifier(const unsigned char* s, int len) {
  int l = MuleMblen(s);
  if (len < l) return -1;
  for (int i = 1; i < l; i++)
    if (!IsHigh(s[i])) return -1;
  return l;
}

// ---- SJIS, BIG5, GBK, UHC, GB18030 ----
int SjisMblen(const unsigned char* s) { return (IsHigh(*s) && !(*s >= 0xa1 && *s <= 0xdf)) ? 2 : 1; }
int SjisDsplen(const unsigned char* s) {
  if (*s >= 0xa1 && *s <= 0xdf) return 1;
  if (IsHigh(*s)) return 2;
  return AsciiDsplen(s);
}
int SjisVerifier(const unsigned char* s, int len) {
  int l = SjisMblen(s);
  if (len < l) return -1;
  if (l == 1) return l;
  unsigned char c1 = s[0], c2 = s[1];
  bool lead = (c1 >= 0x81 && c1 <= 0x9f) || (c1 >= 0xe0 && c1 <= 0xfc);
  bool trail = (c2 >= 0x40 && c2 <= 0x7e) || (c2 >= 0x80 && c2 <= 0xfc);
  return (lead && trail) ? l : -1;
}
int TwoByteVerifier(const unsigned char* s, int len) {
  int l = HighTwoMblen(s);
  if (len < l) return -1;
  if (l == 2 && s[1] == 0) return -1;
  return l;
}
int Gb18030Mblen(const unsigned char* s) {
  if (!IsHigh(*s)) return 1;
  return (s[1] >= '0' && s[1] <= '9') ? 4 : 2;
}
int Gb18030Verifier(const unsigned char* s, int len) {
  if (!IsHigh(*s)) return 1;
  if (len >= 4 && s[1] >= '0' && s[1] <= '9') {
    if (s[0] >= 0x81 && s[0] <= 0xfe && s[2] >= 0x81 && s[2] <= 0xfe && s[3] >= '0' && s[3] <= '9') return 4;
    return -1;
  }
  if (len >= 2 && s[0] >= 0x81 && s[0] <= 0xfe && ((s[1] >= 0x40 && s[1] <= 0x7e) || (s[1] >= 0x80 && s[1] <= 0xfe)))
    return 2;
  return -1;
}
int AsciiDsplenFn(const unsigned char* s) { return AsciiDsplen(s); }

#define ROW_SB {AsciiMb2wchar, AsciiWchar2mb, OneMblen, AsciiDsplenFn, OneVerifier, 1}
const EncodingRow kEncodings[PG_ENCODING_COUNT] = {
    ROW_SB,                                                                            // SQL_ASCII
    {EucMb2wchar, EucWchar2mb, EucJpMblen, EucJpDsplen, EucJpVerifier, 3},             // EUC_JP
    {EucCnMb2wchar, EucWchar2mb, HighTwoMblen, HighTwoDsplen, EucKrVerifier, 2},       // EUC_CN
    {EucMb2wchar, EucWchar2mb, EucJpMblen, EucKrDsplen, EucKrVerifier, 3},             // EUC_KR
    {EucTwMb2wchar, EucWchar2mb, EucTwMblen, HighTwoDsplen, EucTwVerifier, 4},         // EUC_TW
    {EucMb2wchar, EucWchar2mb, EucJpMblen, EucJpDsplen, EucJpVerifier, 3},             // EUC_JIS_2004
    {Utf8Mb2wchar, Utf8Wchar2mb, Utf8Mblen, Utf8Dsplen, Utf8Verifier, 4},              // UTF8
    {MuleMb2wchar, MuleWchar2mb, MuleMblen, MuleDsplen, MuleVerifier, 4},              // MULE_INTERNAL
    ROW_SB, ROW_SB, ROW_SB, ROW_SB, ROW_SB, ROW_SB, ROW_SB, ROW_SB, ROW_SB, ROW_SB,    // LATIN1..10
    ROW_SB, ROW_SB, ROW_SB, ROW_SB, ROW_SB, ROW_SB, ROW_SB,                            // WIN1256..WIN1252
    ROW_SB, ROW_SB, ROW_SB, ROW_SB,                                                    // ISO_8859_5..8
    ROW_SB, ROW_SB, ROW_SB, ROW_SB, ROW_SB, ROW_SB,                                    // WIN1250..KOI8U
    {nullptr, nullptr, SjisMblen, SjisDsplen, SjisVerifier, 2},                        // SJIS
    {nullptr, nullptr, HighTwoMblen, HighTwoDsplen, TwoByteVerifier, 2},               // BIG5
    {nullptr, nullptr, HighTwoMblen, HighTwoDsplen, TwoByteVerifier, 2},               // GBK
    {nullptr, nullptr, HighTwoMblen, HighTwoDsplen, TwoByteVerifier, 2},               // UHC
    {nullptr, nullptr, Gb18030Mblen, HighTwoDsplen, Gb18030Verifier, 4},               // GB18030
    {nullptr, nullptr, EucJpMblen, EucKrDsplen, JohabVerifier, 3},                     // JOHAB
    {nullptr, nullptr, SjisMblen, SjisDsplen, SjisVerifier, 2},                        // SHIFT_JIS_2004
};

inline bool ValidId(int encoding) { return encoding >= 0 && encoding < PG_ENCODING_COUNT; }

}  // namespace

int pg_utf_mblen(const unsigned char* s) {
  if ((*s & 0x80) == 0) return 1;
  if ((*s & 0xe0) == 0xc0) return 2;
  if ((*s & 0xf0) == 0xe0) return 3;
  if ((*s & 0xf8) == 0xf0) return 4;
  return 1;
}

bool pg_utf8_islegal(const unsigned char* source, int length) {
  unsigned char a;
  switch (length) {
    default:
      return false;
    case 4:
      a = source[3];
      if (a < 0x80 || a > 0xbf) return false;
      /* fall through */
    case 3:
      a = source[2];
      if (a < 0x80 || a > 0xbf) return false;
      /* fall through */
    case 2:
      a = source[1];
      switch (*source) {
        case 0xe0:
          if (a < 0xa0 || a > 0xbf) return false;
          break;
        case 0xed:
          if (a < 0x80 || a > 0x9f) return false;
          break;
        case 0xf0:
          if (a < 0x90 || a > 0xbf) return false;
          break;
        case 0xf4:
          if (a < 0x80 || a > 0x8f) return false;
          break;
        default:
          if (a < 0x80 || a > 0xbf) return false;
          break;
      }
      /* fall through */
    case 1:
      a = *source;
      if (a >= 0x80 && a < 0xc2) return false;
      if (a > 0xf4) return false;
      break;
  }
  return true;
}

uint32_t utf8_to_unicode(const unsigned char* c) {
  if ((*c & 0x80) == 0) return c[0];
  if ((*c & 0xe0) == 0xc0) return ((c[0] & 0x1f) << 6) | (c[1] & 0x3f);
  if ((*c & 0xf0) == 0xe0) return ((c[0] & 0x0f) << 12) | ((c[1] & 0x3f) << 6) | (c[2] & 0x3f);
  if ((*c & 0xf8) == 0xf0)
    return ((c[0] & 0x07u) << 18) | ((c[1] & 0x3fu) << 12) | ((c[2] & 0x3fu) << 6) | (c[3] & 0x3fu);
  return 0xffffffffu;
}

unsigned char* unicode_to_utf8(uint32_t c, unsigned char* utf8string) {
  if (c <= 0x7f) {
    utf8string[0] = static_cast<unsigned char>(c);
  } else if (c <= 0x7ff) {
    utf8string[0] = 0xc0 | ((c >> 6) & 0x1f);
    utf8string[1] = 0x80 | (c & 0x3f);
  } else if (c <= 0xffff) {
    utf8string[0] = 0xe0 | ((c >> 12) & 0x0f);
    utf8string[1] = 0x80 | ((c >> 6) & 0x3f);
    utf8string[2] = 0x80 | (c & 0x3f);
  } else {
    utf8string[0] = 0xf0 | ((c >> 18) & 0x07);
    utf8string[1] = 0x80 | ((c >> 12) & 0x3f);
    utf8string[2] = 0x80 | ((c >> 6) & 0x3f);
    utf8string[3] = 0x80 | (c & 0x3f);
  }
  return utf8string;
}

int pg_encoding_mblen(int encoding, const char* mbstr) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(mbstr);
  return ValidId(encoding) ? kEncodings[encoding].mblen(s) : 1;
}

int pg_encoding_dsplen(int encoding, const char* mbstr) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(mbstr);
  return ValidId(encoding) ? kEncodings[encoding].dsplen(s) : AsciiDsplen(s);
}

int pg_encoding_verifymb(int encoding, const char* mbstr, int len) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(mbstr);
  return ValidId(encoding) ? kEncodings[encoding].verifier(s, len) : 1;
}

int pg_encoding_max_length(int encoding) { return ValidId(encoding) ? kEncodings[encoding].maxlen : 1; }

int pg_encoding_mb2wchar_with_len(int encoding, const char* from, uint32_t* to, int len) {
  if (!ValidId(encoding) || !kEncodings[encoding].mb2wchar) return -1;
  return kEncodings[encoding].mb2wchar(reinterpret_cast<const unsigned char*>(from), to, len);
}

int pg_encoding_wchar2mb_with_len(int encoding, const uint32_t* from, char* to, int len) {
  if (!ValidId(encoding) || !kEncodings[encoding].wchar2mb) return -1;
  return kEncodings[encoding].wchar2mb(from, reinterpret_cast<unsigned char*>(to), len);
}

int PQmblen(const char* s, int encoding) { return pg_encoding_mblen(encoding, s); }

int PQdsplen(const char* s, int encoding) { return pg_encoding_dsplen(encoding, s); }

int PQenv2encoding() {
  const char* str = getenv("PGCLIENTENCODING");
  if (str && *str != '\0') {
    int encoding = pg_char_to_encoding(str);
    if (encoding >= 0) return encoding;
  }
  return PG_SQL_ASCII;
}
