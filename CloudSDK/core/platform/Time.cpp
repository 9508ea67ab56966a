#include "core/platform/Time.h"

#include <cstring>
#include <limits>

namespace Zyl {
namespace Time {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

time_t ClampToTimeT(int64_t v) {
  if (v > static_cast<int64_t>(std::numeric_limits<time_t>::max())) return std::numeric_limits<time_t>::max();
  if (v < static_cast<int64_t>(std::numeric_limits<time_t>::min())) return std::numeric_limits<time_t>::min();
  return static_cast<time_t>(v);
}

}  // namespace

int64_t TimeGM(tm* const t) {
  int64_t month = t->tm_mon;
  const int64_t year = static_cast<int64_t>(t->tm_year) + 1900 + FloorDiv(month, 12);
  month -= FloorDiv(month, 12) * 12;
  const int64_t days = DaysFromCivil(year, month + 1, 1) + t->tm_mday - 1;
  const int64_t seconds = days * 86400 + static_cast<int64_t>(t->tm_hour) * 3600 +
                          static_cast<int64_t>(t->tm_min) * 60 + t->tm_sec;
  GMTime(t, seconds);
  return seconds;
}

int64_t MkTime(tm* const t) {
  if (sizeof(time_t) < sizeof(int64_t)) {
    tm probe = *t;
    const int64_t utc = TimeGM(&probe);
    // A day either side of the time_t range covers every zone offset.
    if (utc > static_cast<int64_t>(std::numeric_limits<time_t>::max()) - 86400) {
      return std::numeric_limits<time_t>::max();
    }
    if (utc < static_cast<int64_t>(std::numeric_limits<time_t>::min()) + 86400) {
      return std::numeric_limits<time_t>::min();
    }
  }
  return static_cast<int64_t>(mktime(t));
}

void LocalTime(tm* t, int64_t time) {
  const time_t clamped = ClampToTimeT(time);
  localtime_r(&clamped, t);
}

void GMTime(tm* t, int64_t time) {
  const int64_t days = FloorDiv(time, 86400);
  const int64_t rest = time - days * 86400;
  int64_t year;
  int month, day;
  CivilFromDays(days, &year, &month, &day);
  std::memset(t, 0, sizeof(*t));
  t->tm_sec = static_cast<int>(rest % 60);
  t->tm_min = static_cast<int>((rest / 60) % 60);
  t->tm_hour = static_cast<int>(rest / 3600);
  t->tm_mday = day;
  t->tm_mon = month - 1;
  t->tm_year = static_cast<int>(year - 1900);
  t->tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t->tm_yday = static_cast<int>(days - DaysFromCivil(year, 1, 1));
  t->tm_isdst = 0;
  t->tm_gmtoff = 0;
  t->tm_zone = "GMT";
}

}  // namespace Time
}  // namespace Zyl
