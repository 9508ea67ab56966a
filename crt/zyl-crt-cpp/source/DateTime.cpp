// The object wrapper's point in time over the runtime's date-time record.
#include "zyl/crt/DateTime.h"

#include <string.h>

#include "zyl/common/error.h"

namespace Zyl {
namespace Crt {

namespace {

uint64_t MillisOf(const std::chrono::system_clock::time_point& timepoint) {
  const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(timepoint.time_since_epoch()).count();
  return static_cast<uint64_t>(nanos / 1000000);
}

}  // namespace

DateTime::DateTime() noexcept : m_good(true) { zyl_date_time_init_epoch_millis(&m_date_time, 0); }

DateTime::DateTime(const std::chrono::system_clock::time_point& timepointToAssign) noexcept : m_good(true) {
  zyl_date_time_init_epoch_millis(&m_date_time, MillisOf(timepointToAssign));
}

DateTime::DateTime(uint64_t millisSinceEpoch) noexcept : m_good(true) {
  zyl_date_time_init_epoch_millis(&m_date_time, millisSinceEpoch);
}

DateTime::DateTime(double epochSeconds) noexcept : m_good(true) {
  zyl_date_time_init_epoch_secs(&m_date_time, epochSeconds);
}

DateTime::DateTime(const char* timestamp, DateFormat format) noexcept : m_good(false) {
  zyl_date_time_init_epoch_millis(&m_date_time, 0);
  Parse(timestamp, format);
}

void DateTime::Parse(const char* timestamp, DateFormat format) noexcept {
  // A text too long to parse leaves the record untouched.
  ByteBuf text = zyl_byte_buf_from_array(timestamp, strlen(timestamp));
  m_good = zyl_date_time_init_from_str(&m_date_time, &text, static_cast<zyl_date_format>(format)) == ZYL_OP_SUCCESS;
}

DateTime& DateTime::operator=(double secondsSinceEpoch) noexcept {
  zyl_date_time_init_epoch_secs(&m_date_time, secondsSinceEpoch);
  m_good = true;
  return *this;
}

DateTime& DateTime::operator=(uint64_t millisSinceEpoch) noexcept {
  zyl_date_time_init_epoch_millis(&m_date_time, millisSinceEpoch);
  m_good = true;
  return *this;
}

DateTime& DateTime::operator=(const std::chrono::system_clock::time_point& timepointToAssign) noexcept {
  zyl_date_time_init_epoch_millis(&m_date_time, MillisOf(timepointToAssign));
  m_good = true;
  return *this;
}

DateTime& DateTime::operator=(const char* timestamp) noexcept {
  Parse(timestamp, DateFormat::AutoDetect);
  return *this;
}

bool DateTime::operator==(const DateTime& other) const noexcept {
  return zyl_date_time_diff(&m_date_time, &other.m_date_time) == 0;
}

bool DateTime::operator!=(const DateTime& other) const noexcept { return !(*this == other); }

bool DateTime::operator<(const DateTime& other) const noexcept {
  return zyl_date_time_diff(&m_date_time, &other.m_date_time) < 0;
}

bool DateTime::operator>(const DateTime& other) const noexcept {
  return zyl_date_time_diff(&m_date_time, &other.m_date_time) > 0;
}

bool DateTime::operator<=(const DateTime& other) const noexcept { return !(*this > other); }

bool DateTime::operator>=(const DateTime& other) const noexcept { return !(*this < other); }

DateTime DateTime::operator+(const std::chrono::milliseconds& a) const noexcept {
  return DateTime(static_cast<uint64_t>(static_cast<int64_t>(Millis()) + a.count()));
}

DateTime DateTime::operator-(const std::chrono::milliseconds& a) const noexcept {
  return DateTime(static_cast<uint64_t>(static_cast<int64_t>(Millis()) - a.count()));
}

std::chrono::milliseconds DateTime::operator-(const DateTime& other) const noexcept {
  return std::chrono::milliseconds(static_cast<int64_t>(zyl_date_time_diff(&m_date_time, &other.m_date_time)) * 1000);
}

int DateTime::GetLastError() const noexcept { return zyl_last_error(); }

bool DateTime::ToLocalTimeString(DateFormat format, ByteBuf& outputBuf) const noexcept {
  return zyl_date_time_to_local_time_str(&m_date_time, static_cast<zyl_date_format>(format), &outputBuf) ==
         ZYL_OP_SUCCESS;
}

bool DateTime::ToGmtString(DateFormat format, ByteBuf& outputBuf) const noexcept {
  return zyl_date_time_to_utc_time_str(&m_date_time, static_cast<zyl_date_format>(format), &outputBuf) ==
         ZYL_OP_SUCCESS;
}

double DateTime::SecondsWithMSPrecision() const noexcept { return zyl_date_time_as_epoch_secs(&m_date_time); }

uint64_t DateTime::Millis() const noexcept { return zyl_date_time_as_millis(&m_date_time); }

std::chrono::system_clock::time_point DateTime::UnderlyingTimestamp() const noexcept {
  const std::chrono::nanoseconds whole_seconds(static_cast<int64_t>(m_date_time.timestamp) * 1000000000);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(whole_seconds));
}

uint16_t DateTime::GetYear(bool localTime) const noexcept { return zyl_date_time_year(&m_date_time, localTime); }

Month DateTime::GetMonth(bool localTime) const noexcept {
  return static_cast<Month>(zyl_date_time_month(&m_date_time, localTime));
}

uint8_t DateTime::GetDay(bool localTime) const noexcept { return zyl_date_time_month_day(&m_date_time, localTime); }

DayOfWeek DateTime::GetDayOfWeek(bool localTime) const noexcept {
  return static_cast<DayOfWeek>(zyl_date_time_day_of_week(&m_date_time, localTime));
}

uint8_t DateTime::GetHour(bool localTime) const noexcept { return zyl_date_time_hour(&m_date_time, localTime); }

uint8_t DateTime::GetMinute(bool localTime) const noexcept { return zyl_date_time_minute(&m_date_time, localTime); }

uint8_t DateTime::GetSecond(bool localTime) const noexcept { return zyl_date_time_second(&m_date_time, localTime); }

bool DateTime::IsDST(bool localTime) const noexcept { return zyl_date_time_dst(&m_date_time, localTime); }

DateTime DateTime::Now() noexcept {
  DateTime now;
  zyl_date_time_init_now(&now.m_date_time);
  return now;
}

}  // namespace Crt
}  // namespace Zyl
