// The wrapper's point in time: parsing, whole-second comparisons, arithmetic
// and printing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "zyl/common/error.h"
#include "zyl/crt/DateTime.h"

using namespace Zyl::Crt;
using std::chrono::milliseconds;

namespace {

TEST(DateTimeTest, DefaultIsTheValidEpoch) {
  DateTime epoch;
  EXPECT_TRUE(static_cast<bool>(epoch));
  EXPECT_EQ(0u, epoch.Millis());
  EXPECT_EQ(1970, epoch.GetYear());
  EXPECT_EQ(Month::January, epoch.GetMonth());
  EXPECT_EQ(1, epoch.GetDay());
  EXPECT_EQ(DayOfWeek::Thursday, epoch.GetDayOfWeek());
}

TEST(DateTimeTest, Rfc822TextParsesToWholeSecondsAndPrintsBack) {
  DateTime parsed("Tue, 04 Jun 2024 12:30:45 GMT", DateFormat::RFC822);
  ASSERT_TRUE(static_cast<bool>(parsed));
  EXPECT_EQ(0u, parsed.Millis() % 1000);
  EXPECT_EQ(1717504245000u, parsed.Millis());
  EXPECT_EQ(2024, parsed.GetYear());
  EXPECT_EQ(Month::June, parsed.GetMonth());
  EXPECT_EQ(4, parsed.GetDay());
  EXPECT_EQ(DayOfWeek::Tuesday, parsed.GetDayOfWeek());
  EXPECT_EQ(12, parsed.GetHour());
  EXPECT_EQ(30, parsed.GetMinute());
  EXPECT_EQ(45, parsed.GetSecond());

  uint8_t storage[100];
  ByteBuf out = ByteBufFromEmptyArray(storage, sizeof(storage));
  ASSERT_TRUE(parsed.ToGmtString(DateFormat::ISO_8601, out));
  DateTime again(std::string(reinterpret_cast<char*>(out.buffer), out.len).c_str(), DateFormat::AutoDetect);
  ASSERT_TRUE(static_cast<bool>(again));
  EXPECT_EQ(parsed, again);
}

TEST(DateTimeTest, FailedParsesLeaveTheObjectInvalidWithTheReason) {
  DateTime garbage("not a date", DateFormat::RFC822);
  EXPECT_FALSE(static_cast<bool>(garbage));
  EXPECT_EQ(ZYL_ERROR_INVALID_DATE_STR, garbage.GetLastError());

  const std::string long_text(101, '1');
  DateTime too_long(long_text.c_str(), DateFormat::AutoDetect);
  EXPECT_FALSE(static_cast<bool>(too_long));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, too_long.GetLastError());

  too_long = static_cast<uint64_t>(5000);
  EXPECT_TRUE(static_cast<bool>(too_long));
  too_long = "still not a date";
  EXPECT_FALSE(static_cast<bool>(too_long));
  too_long = "2024-06-04T12:30:45Z";
  EXPECT_TRUE(static_cast<bool>(too_long));
}

TEST(DateTimeTest, ComparisonsAndDifferencesIgnoreMilliseconds) {
  DateTime early(static_cast<uint64_t>(1717504245000));
  DateTime late(static_cast<uint64_t>(1717504245999));
  EXPECT_TRUE(early == late);
  EXPECT_FALSE(early < late);
  EXPECT_TRUE(early <= late && early >= late);
  EXPECT_EQ(milliseconds(0), late - early);

  DateTime next(static_cast<uint64_t>(1717504246000));
  EXPECT_TRUE(late < next);
  EXPECT_TRUE(next > late);
  EXPECT_TRUE(next != late);
  EXPECT_EQ(milliseconds(1000), next - late);
  EXPECT_EQ(milliseconds(-1000), late - next);
}

TEST(DateTimeTest, AddingAndSubtractingADurationRoundTrips) {
  DateTime x(static_cast<uint64_t>(1717504245123));
  EXPECT_EQ(x.Millis(), (x + milliseconds(1500) - milliseconds(1500)).Millis());
  EXPECT_EQ(1717504246623u, (x + milliseconds(1500)).Millis());
  EXPECT_DOUBLE_EQ(1717504245.123, x.SecondsWithMSPrecision());
  EXPECT_EQ(std::chrono::system_clock::time_point(std::chrono::seconds(1717504245)), x.UnderlyingTimestamp());
}

TEST(DateTimeTest, TimePointsAndSecondsConstructTheSameInstant) {
  const std::chrono::system_clock::time_point point(milliseconds(1717504245123));
  DateTime from_point(point);
  EXPECT_EQ(1717504245123u, from_point.Millis());
  DateTime from_seconds(1717504245.5);
  EXPECT_EQ(1717504245500u, from_seconds.Millis());
  DateTime assigned;
  assigned = point;
  EXPECT_EQ(from_point.Millis(), assigned.Millis());

  const DateTime before(std::chrono::system_clock::now());
  const DateTime now = DateTime::Now();
  EXPECT_TRUE(static_cast<bool>(now));
  EXPECT_TRUE(before <= now);
}

}  // namespace
