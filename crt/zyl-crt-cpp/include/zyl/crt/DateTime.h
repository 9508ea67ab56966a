// A point in time of the object wrapper over the runtime's date-time record:
// parsing, printing, calendar accessors and whole-second comparisons.
#pragma once

#include <chrono>
#include <cstdint>

#include "zyl/common/date_time.h"
#include "zyl/crt/Types.h"

namespace Zyl {
namespace Crt {

enum class DateFormat : int {
  RFC822 = ZYL_DATE_FORMAT_RFC822,
  ISO_8601 = ZYL_DATE_FORMAT_ISO_8601,
  ISO_8601_BASIC = ZYL_DATE_FORMAT_ISO_8601_BASIC,
  // Parsing only: the ISO 8601 forms, then RFC 822.
  AutoDetect = ZYL_DATE_FORMAT_AUTO_DETECT,
};

enum class Month : int {
  January = ZYL_DATE_MONTH_JANUARY,
  February,
  March,
  April,
  May,
  June,
  July,
  August,
  September,
  October,
  November,
  December,
};

enum class DayOfWeek : int {
  Sunday = ZYL_DATE_DAY_OF_WEEK_SUNDAY,
  Monday,
  Tuesday,
  Wednesday,
  Thursday,
  Friday,
  Saturday,
};

// Never throws; a text that fails to parse leaves the object invalid, with the
// reason in the thread's last error.
class DateTime final {
 public:
  // The epoch, valid.
  DateTime() noexcept;
  DateTime(const std::chrono::system_clock::time_point& timepointToAssign) noexcept;
  DateTime(uint64_t millisSinceEpoch) noexcept;
  DateTime(double epochSeconds) noexcept;
  DateTime(const char* timestamp, DateFormat format) noexcept;

  DateTime& operator=(double secondsSinceEpoch) noexcept;
  DateTime& operator=(uint64_t millisSinceEpoch) noexcept;
  DateTime& operator=(const std::chrono::system_clock::time_point& timepointToAssign) noexcept;
  // Parses with AutoDetect.
  DateTime& operator=(const char* timestamp) noexcept;

  // Whole seconds only: two times in the same second are equal.
  bool operator==(const DateTime& other) const noexcept;
  bool operator!=(const DateTime& other) const noexcept;
  bool operator<(const DateTime& other) const noexcept;
  bool operator>(const DateTime& other) const noexcept;
  bool operator<=(const DateTime& other) const noexcept;
  bool operator>=(const DateTime& other) const noexcept;

  DateTime operator+(const std::chrono::milliseconds& a) const noexcept;
  DateTime operator-(const std::chrono::milliseconds& a) const noexcept;
  // The whole-second difference, in milliseconds.
  std::chrono::milliseconds operator-(const DateTime& other) const noexcept;

  explicit operator bool() const noexcept { return m_good; }
  int GetLastError() const noexcept;

  bool ToLocalTimeString(DateFormat format, ByteBuf& outputBuf) const noexcept;
  bool ToGmtString(DateFormat format, ByteBuf& outputBuf) const noexcept;

  double SecondsWithMSPrecision() const noexcept;
  uint64_t Millis() const noexcept;
  // The whole seconds only.
  std::chrono::system_clock::time_point UnderlyingTimestamp() const noexcept;

  uint16_t GetYear(bool localTime = false) const noexcept;
  Month GetMonth(bool localTime = false) const noexcept;
  uint8_t GetDay(bool localTime = false) const noexcept;
  DayOfWeek GetDayOfWeek(bool localTime = false) const noexcept;
  uint8_t GetHour(bool localTime = false) const noexcept;
  uint8_t GetMinute(bool localTime = false) const noexcept;
  uint8_t GetSecond(bool localTime = false) const noexcept;
  bool IsDST(bool localTime = false) const noexcept;

  static DateTime Now() noexcept;

 private:
  void Parse(const char* timestamp, DateFormat format) noexcept;

  zyl_date_time m_date_time;
  bool m_good;
};

}  // namespace Crt
}  // namespace Zyl
