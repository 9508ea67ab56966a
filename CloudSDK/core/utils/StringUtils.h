// Byte-wise text operations of the SDK. Case mapping and the white-space test
// are ASCII-only whatever the process locale; number text is read and written
// in the C locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zyl {
namespace Utils {

class StringUtils {
 public:
  enum SplitOptions : int { DropEmptyEntries = 0, KeepEmptyEntries = 1 };

  // Nothing happens when pattern or replacement is null or pattern is empty.
  static void Replace(std::string& s, const char* search, const char* replace);
  static std::string ToLower(const char* source);
  static std::string ToUpper(const char* source);
  static bool CaselessCompare(const char* value1, const char* value2);
  static std::vector<std::string> SplitOnLine(const std::string& toSplit);
  static std::vector<std::string> Split(const std::string& toSplit, char splitOn);
  static std::vector<std::string> Split(const std::string& toSplit, char splitOn, SplitOptions option);
  static std::vector<std::string> Split(const std::string& toSplit, char splitOn, size_t numOfTargetParts);
  static std::vector<std::string> Split(const std::string& toSplit, char splitOn, size_t numOfTargetParts,
                                        SplitOptions option);
  static std::string URLEncode(const char* unsafe);
  static std::string URLEncode(double unsafe);
  static std::string URLDecode(const char* safe);
  static std::string UTF8Escape(const char* unicodeString, const char* delimiter);
  static std::string LTrim(const char* source);
  static std::string RTrim(const char* source);
  static std::string Trim(const char* source);
  static long long ConvertToInt64(const char* source);
  // Saturates to the 32-bit range.
  static int32_t ConvertToInt32(const char* source);
  static double ConvertToDouble(const char* source);
  static bool ConvertToBool(const char* source);

  // ASCII white space: space, tab, line feed, vertical tab, form feed, carriage return.
  static bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
};

}  // namespace Utils
}  // namespace Zyl
