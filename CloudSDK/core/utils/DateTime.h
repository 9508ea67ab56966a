// The SDK's point in time: nanoseconds since the epoch and a validity flag that
// only a failed parse clears. Parses and prints RFC 822, ISO 8601 extended and
// ISO 8601 basic.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <type_traits>

namespace Zyl {
namespace Utils {

enum class DateFormat { RFC822 = 0, ISO_8601 = 1, ISO_8601Basic = 2, Auto = 3 };

class DateTime {
 public:
  DateTime();
  DateTime(const std::chrono::system_clock::time_point& timepointToAssign);
  DateTime(int64_t millisSinceEpoch);
  // Any other integer is a millisecond count too (int64_t and double would be ambiguous).
  template <typename I, typename std::enable_if<std::is_integral<I>::value, int>::type = 0>
  DateTime(I millisSinceEpoch) : DateTime(static_cast<int64_t>(millisSinceEpoch)) {}
  // Seconds since the epoch.
  DateTime(double secondsSinceEpoch);
  DateTime(const std::string& timestamp, DateFormat format);
  DateTime(const char* timestamp, DateFormat format);

  bool operator==(const DateTime& other) const { return m_time == other.m_time; }
  bool operator!=(const DateTime& other) const { return m_time != other.m_time; }
  bool operator<(const DateTime& other) const { return m_time < other.m_time; }
  bool operator>(const DateTime& other) const { return m_time > other.m_time; }
  bool operator<=(const DateTime& other) const { return m_time <= other.m_time; }
  bool operator>=(const DateTime& other) const { return m_time >= other.m_time; }

  DateTime operator+(const std::chrono::milliseconds& a) const;
  DateTime operator-(const std::chrono::milliseconds& a) const;
  std::chrono::milliseconds operator-(const DateTime& other) const { return Diff(*this, other); }

  DateTime& operator=(double secondsSinceEpoch);
  DateTime& operator=(int64_t millisSinceEpoch);
  DateTime& operator=(const std::chrono::system_clock::time_point& timepointToAssign);
  // Parsed with Auto.
  DateTime& operator=(const std::string& timestamp);

  bool WasParseSuccessful() const { return m_valid; }
  operator bool() const { return m_valid; }

  std::string ToLocalTimeString(DateFormat format) const;
  std::string ToLocalTimeString(const char* formatStr) const;
  std::string ToGmtString(DateFormat format) const;
  std::string ToGmtString(const char* formatStr) const;

  double SecondsWithMSPrecision() const;
  int64_t Seconds() const;
  int64_t Millis() const;
  std::chrono::system_clock::time_point UnderlyingTimestamp() const { return m_time; }

  int GetYear(bool localTime = false) const;
  int GetMonth(bool localTime = false) const;  // 0-11
  int GetDay(bool localTime = false) const;
  int GetDayOfWeek(bool localTime = false) const;  // Sunday 0
  int GetHour(bool localTime = false) const;
  int GetMinute(bool localTime = false) const;
  int GetSecond(bool localTime = false) const;
  bool IsDST(bool localTime = false) const;

  static DateTime Now();
  static int64_t CurrentTimeMillis();
  static std::string CalculateLocalTimestampAsString(const char* formatStr);
  static std::string CalculateGmtTimestampAsString(const char* formatStr);
  // "%Y-%m-%d %H:%M:%S" and ".mmm", the log line stamp.
  static std::string CalculateGmtTimeWithMsPrecision();
  static int CalculateCurrentHour();
  static double ComputeCurrentTimestampInOrvaneFormat();
  // (a - b) in milliseconds, truncated toward zero.
  static std::chrono::milliseconds Diff(const DateTime& a, const DateTime& b);

 private:
  void ConvertTimestampStringToTimePoint(const char* timestamp, DateFormat format);
  tm GetTimeStruct(bool localTime) const;
  tm ConvertTimestampToLocalTimeStruct() const;
  tm ConvertTimestampToGmtStruct() const;

  std::chrono::system_clock::time_point m_time;
  bool m_valid;
};

}  // namespace Utils
}  // namespace Zyl
