// Thread-safe time conversions. UTC ones use 64-bit civil-date arithmetic, so
// they hold beyond 2038 where time_t is 32 bits; local ones clamp to time_t.
#pragma once

#include <cstdint>
#include <ctime>

namespace Zyl {
namespace Time {

// Seconds since the epoch of a UTC broken-down time; out-of-range fields are
// normalised (and written back) as timegm does.
int64_t TimeGM(tm* const t);
// Local broken-down time as mktime reads it (daylight saving decided by the C library).
int64_t MkTime(tm* const t);
void LocalTime(tm* t, int64_t time);
void GMTime(tm* t, int64_t time);

}  // namespace Time
}  // namespace Zyl
