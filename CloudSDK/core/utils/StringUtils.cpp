#include "core/utils/StringUtils.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <locale.h>
#include <sstream>

namespace Zyl {
namespace Utils {

namespace {

const char kHex[] = "0123456789ABCDEF";

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Case mapping is ASCII whatever the process locale: the texts mapped are
// header names, enumeration names and "true", which must compare the same in
// every host application (the C library's mapping changes with LC_CTYPE, and
// agrees with this one in the C locale).
unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
unsigned char AsciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void StringUtils::Replace(std::string& s, const char* search, const char* replace) {
  if (search == nullptr || replace == nullptr) return;
  const size_t searchLen = std::strlen(search);
  if (searchLen == 0) return;
  const size_t replaceLen = std::strlen(replace);
  size_t pos = 0;
  while ((pos = s.find(search, pos, searchLen)) != std::string::npos) {
    s.replace(pos, searchLen, replace, replaceLen);
    pos += replaceLen;
  }
}

std::string StringUtils::ToLower(const char* source) {
  std::string copy(source);
  for (char& c : copy) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  return copy;
}

std::string StringUtils::ToUpper(const char* source) {
  std::string copy(source);
  for (char& c : copy) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
  return copy;
}

bool StringUtils::CaselessCompare(const char* value1, const char* value2) {
  return ToLower(value1) == ToLower(value2);
}

std::vector<std::string> StringUtils::SplitOnLine(const std::string& toSplit) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= toSplit.size()) {
    size_t end = toSplit.find('\n', start);
    if (end == std::string::npos) end = toSplit.size();
    if (end > start) lines.emplace_back(toSplit, start, end - start);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> StringUtils::Split(const std::string& toSplit, char splitOn) {
  return Split(toSplit, splitOn, SIZE_MAX, DropEmptyEntries);
}

std::vector<std::string> StringUtils::Split(const std::string& toSplit, char splitOn, SplitOptions option) {
  return Split(toSplit, splitOn, SIZE_MAX, option);
}

std::vector<std::string> StringUtils::Split(const std::string& toSplit, char splitOn, size_t numOfTargetParts) {
  return Split(toSplit, splitOn, numOfTargetParts, DropEmptyEntries);
}

std::vector<std::string> StringUtils::Split(const std::string& toSplit, char splitOn, size_t numOfTargetParts,
                                            SplitOptions option) {
  const bool keep = option == KeepEmptyEntries;
  std::vector<std::string> parts;
  std::istringstream input(toSplit);
  std::string item;
  // Unsigned: a wanted count of 0 (or the default) means no limit.
  while (parts.size() < numOfTargetParts - 1 && std::getline(input, item, splitOn)) {
    if (!item.empty() || keep) parts.push_back(item);
  }
  std::string rest;
  if (input) rest.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
  if (!rest.empty()) {
    if (keep) {
      parts.push_back(rest);
    } else {
      const size_t first = rest.find_first_not_of(splitOn);
      if (first != std::string::npos) parts.push_back(rest.substr(first));
    }
  } else if (!toSplit.empty() && toSplit.back() == splitOn && keep) {
    parts.emplace_back();
  }
  return parts;
}

std::string StringUtils::URLEncode(const char* unsafe) {
  std::string escaped;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(unsafe); *p != 0; ++p) {
    if (IsUnreserved(*p)) {
      escaped += static_cast<char>(*p);
    } else {
      escaped += '%';
      escaped += kHex[*p >> 4];
      escaped += kHex[*p & 0x0F];
    }
  }
  return escaped;
}

std::string StringUtils::URLEncode(double unsafe) {
  char buffer[32];
  // In the C locale: a host application's LC_NUMERIC must not turn 0.5 into "0,5".
  locale_t previous = uselocale(CLocale());
  std::snprintf(buffer, sizeof(buffer), "%g", unsafe);
  uselocale(previous);
  return URLEncode(buffer);
}

std::string StringUtils::URLDecode(const char* safe) {
  std::string decoded;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(safe);
  while (*p != 0) {
    if (*p == '+') {
      decoded += ' ';
      ++p;
    } else if (*p == '%') {
      const int high = HexValue(p[1]);
      if (high < 0) {
        decoded += '%';
        if (p[1] == 0) break;
        decoded += static_cast<char>(p[1]);
        p += 2;
        continue;
      }
      const int low = HexValue(p[2]);
      if (low < 0) {
        decoded += '%';
        decoded += static_cast<char>(p[1]);
        if (p[2] == 0) break;
        decoded += static_cast<char>(p[2]);
        p += 3;
        continue;
      }
      decoded += static_cast<char>(high * 16 + low);
      p += 3;
    } else {
      decoded += static_cast<char>(*p);
      ++p;
    }
  }
  return decoded;
}

std::string StringUtils::UTF8Escape(const char* unicodeString, const char* delimiter) {
  std::string escaped;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(unicodeString); *p != 0; ++p) {
    if (*p >= 0x20 && *p <= 0x7E) {
      escaped += static_cast<char>(*p);
    } else {
      escaped += delimiter;
      escaped += kHex[*p >> 4];
      escaped += kHex[*p & 0x0F];
    }
  }
  return escaped;
}

std::string StringUtils::LTrim(const char* source) {
  std::string copy(source);
  size_t n = 0;
  while (n < copy.size() && IsSpace(static_cast<unsigned char>(copy[n]))) ++n;
  copy.erase(0, n);
  return copy;
}

std::string StringUtils::RTrim(const char* source) {
  std::string copy(source);
  size_t n = copy.size();
  while (n > 0 && IsSpace(static_cast<unsigned char>(copy[n - 1]))) --n;
  copy.erase(n);
  return copy;
}

std::string StringUtils::Trim(const char* source) { return LTrim(RTrim(source).c_str()); }

// The number readers parse in the C locale, so that a service's "1.5" reads the
// same under any LC_NUMERIC of the host application.
long long StringUtils::ConvertToInt64(const char* source) {
  if (source == nullptr) return 0;
  return strtoll_l(source, nullptr, 10, CLocale());
}

int32_t StringUtils::ConvertToInt32(const char* source) {
  if (source == nullptr) return 0;
  // strtol saturates at 32 bits where long is 32 bits wide; long is 64 bits on
  // x86_64, so read 64 bits and saturate the same way.
  const long long value = strtoll_l(source, nullptr, 10, CLocale());
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

double StringUtils::ConvertToDouble(const char* source) {
  if (source == nullptr) return 0.0;
  return strtod_l(source, nullptr, CLocale());
}

bool StringUtils::ConvertToBool(const char* source) {
  if (source == nullptr) return false;
  const std::string lower = ToLower(source);
  return lower == "true" || lower == "1";
}

}  // namespace Utils
}  // namespace Zyl
