/*
 * Tests the date class by parsing text in each supported form, comparing the resulting
 * milliseconds with known instants, and printing instants back. Tables of good and bad text run
 * once with the named format and once with Auto, while a captured log shows which warnings the
 * parses raised. Time zone and locale belong to the whole process, so tests that depend on them
 * set them explicitly. The last test takes its expected texts from a Python script and so covers
 * thousands of instants.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "CapturingLog.h"
#include "LocaleFixture.h"
#include "TestEnv.h"
#include "core/platform/Time.h"
#include "core/utils/DateTime.h"
#include "core/utils/StringUtils.h"

namespace {

using Zyl::Utils::DateFormat;
using Zyl::Utils::DateTime;
using Zyl::Utils::StringUtils;

const int64_t k2024 = 1704164645000LL;  // 2024-01-02T03:04:05Z

// Sets TZ for the scope and restores it.
struct ScopedTz {
  explicit ScopedTz(const char* tz) {
    const char* old = std::getenv("TZ");
    // An unset TZ is not the same as an empty one, so its presence is kept apart from its value
    // and the destructor can restore either state.
    m_had = old != nullptr;
    // The value is copied at once, because the setenv below may invalidate the pointer that getenv
    // returned.
    if (m_had) m_old = old;
    setenv("TZ", tz, 1);
    // The C library caches the zone rules. localtime_r need not reread TZ by itself, so both
    // constructor and destructor call tzset after the change.
    tzset();
  }
  ~ScopedTz() {
    if (m_had) setenv("TZ", m_old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  bool m_had;
  std::string m_old;
};

TEST(SdkDateTime, ParsesTheThreeFormsAndAuto) {
  struct Case {
    const char* text;
    DateFormat format;
  } cases[] = {
      {"Tue, 02 Jan 2024 03:04:05 GMT", DateFormat::RFC822},
      {"Tue, 02 Jan 24 03:04:05 GMT", DateFormat::RFC822},
      {"Tue, 2 Jan 2024 03:04:05 UTC", DateFormat::RFC822},
      {"Tue, 02 Jan 2024 03:04:05 ", DateFormat::RFC822},
      {"tuesday, 02 JANUARY 2024 03:04:05 +0000", DateFormat::RFC822},
      {"Tue, 02 Jan 2024 03:04:05 -0000", DateFormat::RFC822},
      {"Tue, 02 Jan 2024 03:04:05 UCT", DateFormat::RFC822},
      {"2024-01-02T03:04:05Z", DateFormat::ISO_8601},
      {"2024-01-02T03:04:05.678Z", DateFormat::ISO_8601},
      {"2024-01-02T03:04:05+00:00", DateFormat::ISO_8601},
      {"20240102T030405Z", DateFormat::ISO_8601Basic},
      {"20240102T030405678Z", DateFormat::ISO_8601Basic},
      {"20240102T030405+0000", DateFormat::ISO_8601Basic},
  };
  sdk_test::ScopedCapture capture;
  for (const Case& c : cases) {
    for (DateFormat f : {c.format, DateFormat::Auto}) {
      DateTime d(c.text, f);
      EXPECT_TRUE(d.WasParseSuccessful()) << c.text;
      // Every row must give the same whole second: the .678 fractions are accepted but dropped,
      // and the two-digit year 24 reads as 2024.
      EXPECT_EQ(k2024, d.Millis()) << c.text << " " << static_cast<int>(f);
    }
  }
  // GMT, UTC, UCT, a zero offset written +0000, and even nothing after the RFC822 trailing space
  // count as UTC, so no row may raise the warning.
  EXPECT_EQ(0u, capture.log->Count("Non-UTC"));
}

TEST(SdkDateTime, RefusesMalformedAndOverlongText) {
  struct Case {
    const char* text;
    DateFormat format;
  } cases[] = {
      {"Tue, 02 Jan 2024 03:04:05", DateFormat::RFC822},
      {"02 Jan 2024 03:04:05 GMT", DateFormat::RFC822},
      {"Tu, 02 Jan 2024 03:04:05 GMT", DateFormat::RFC822},
      {"Tue, 02 Jax 2024 03:04:05 GMT", DateFormat::RFC822},
      {"Tue, 02 Jan 202 03:04:05 GMT", DateFormat::RFC822},
      {"Tue, 02 Jan 2024 3:04:05 GMT", DateFormat::RFC822},
      {"Tue, 02 Jan 2024 03:04:05 GMT+0000", DateFormat::RFC822},
      {"Tue, 99999999999 Jan 2024 03:04:05 GMT", DateFormat::RFC822},
      {"Tue, 2147483647 Jan 2024 03:04:05 GMT", DateFormat::RFC822},
      {"2024-01-02T03:04:05.6789Z", DateFormat::ISO_8601},
      {"2024-01-02T03:04:05.5Z", DateFormat::ISO_8601},
      {"2024-01-02 03:04:05Z", DateFormat::ISO_8601},
      {"2024-01-02T03:04:05", DateFormat::ISO_8601},
      {"2024-01-99999999999T03:04:05Z", DateFormat::ISO_8601},
      {"2024-01-02T03:04:05Z1234567", DateFormat::ISO_8601},
      {"20240102T030405", DateFormat::ISO_8601Basic},
      {"20240102T03040512Z", DateFormat::ISO_8601Basic},
      {"2024010T030405Z", DateFormat::ISO_8601Basic},
      {"", DateFormat::Auto},
      {"garbage", DateFormat::Auto},
  };
  for (const Case& c : cases) {
    // Auto has to refuse these as well: text malformed in its own form must not slip through one
    // of the other parsers.
    for (DateFormat f : {c.format, DateFormat::Auto}) {
      DateTime d(c.text, f);
      EXPECT_FALSE(d.WasParseSuccessful()) << c.text << " " << static_cast<int>(f);
      // A failed parse compares equal to a default date, so only WasParseSuccessful tells a
      // failure from the real epoch.
      EXPECT_EQ(DateTime(), d) << c.text;
    }
  }
  sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Warn);
  std::string long101(101, '1');
  EXPECT_FALSE(DateTime(long101, DateFormat::Auto).WasParseSuccessful());
  // Auto tries all three parsers and each logs the refused length, hence three messages for one
  // text.
  EXPECT_EQ(3u, capture.log->Count("Incoming String to parse too long with length: 101"));
  // 100 characters pass the length check (and fail on content only).
  std::string pad100 = "Tue, 02 Jan 2024 03:04:05 " + std::string(74, '0');
  // The prefix has 26 characters, and 26 + 74 zeros = 100, the longest length accepted. The count
  // below stays at 3 because the capture still holds the earlier messages.
  EXPECT_FALSE(DateTime(pad100, DateFormat::RFC822).WasParseSuccessful());
  EXPECT_EQ(3u, capture.log->Count("too long"));
}

TEST(SdkDateTime, NonUtcZonesWarnAndReadLocalTime) {
  ScopedTz tz("America/New_York");
  sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Warn);
  // The offset or zone in the text is not applied; the clock fields are read in the TZ set above.
  // New York is five hours behind UTC in January, so 03:04:05 there is 08:04:05Z, which is k2024 +
  // 18000000 ms, and all five texts give this one value.
  const int64_t localMillis = k2024 + 5 * 3600 * 1000LL;  // 03:04:05 EST
  for (const char* text : {"2024-01-02T03:04:05-00:00", "2024-01-02T03:04:05+02:00", "20240102T030405+0100",
                           "Tue, 02 Jan 2024 03:04:05 PST", "Tue, 02 Jan 2024 03:04:05 Z"}) {
    DateTime d(text, DateFormat::Auto);
    EXPECT_TRUE(d.WasParseSuccessful()) << text;
    EXPECT_EQ(localMillis, d.Millis()) << text;
  }
  // One warning per text, although Auto may try several parsers: an attempt that does not match
  // the form must not warn.
  EXPECT_EQ(5u, capture.log->Count("Non-UTC timestamp detected. This is always a bug."));
}

TEST(SdkDateTime, ValueOperations) {
  DateTime epoch;
  EXPECT_TRUE(epoch.WasParseSuccessful());
  EXPECT_EQ(DateTime(int64_t{0}), epoch);
  EXPECT_EQ(1500, DateTime::Diff(DateTime(1500), DateTime(0)).count());
  EXPECT_EQ(1500, (DateTime(1500) - DateTime(0)).count());
  // Passing nanoseconds without a cast compiles only where system_clock ticks that finely, as in
  // libstdc++. The value is one nanosecond short of a millisecond, so the difference must truncate
  // to 0.
  DateTime nearly(std::chrono::system_clock::time_point(std::chrono::nanoseconds(999999)));
  EXPECT_EQ(0, DateTime::Diff(epoch, nearly).count());
  EXPECT_EQ(2500, (DateTime(1500) + std::chrono::milliseconds(1000)).Millis());
  EXPECT_EQ(500, (DateTime(1500) - std::chrono::milliseconds(1000)).Millis());
  // Seconds given as a double are cut toward zero at the millisecond: 1234.5 gives 1234 and
  // -1234.5 gives -1234, not -1235. NaN, which has no defined integer conversion, must give 0.
  EXPECT_EQ(1234, DateTime(1.2345).Millis());
  EXPECT_EQ(-1234, DateTime(-1.2345).Millis());
  EXPECT_EQ(0, DateTime(std::nan("")).Millis());
  DateTime d;
  d = std::string("20240102T030405Z");
  EXPECT_EQ(k2024, d.Millis());
  d = std::string("nope");
  EXPECT_FALSE(d.WasParseSuccessful());
  // Assigning a number also has to clear the failure left by the text before it, or a reused
  // object would stay marked as failed.
  d = int64_t{5};
  EXPECT_TRUE(d.WasParseSuccessful());
  EXPECT_EQ(5, d.Millis());
  EXPECT_EQ(1704164645, DateTime(k2024 + 999).Seconds());
  EXPECT_DOUBLE_EQ(1704164645.999, DateTime(k2024 + 999).SecondsWithMSPrecision());
  const DateTime t(k2024);
  EXPECT_EQ(2024, t.GetYear());
  // Months count from 0 and weekdays from Sunday as 0, so January is 0 and Tuesday is 2, while the
  // day of the month starts at 1.
  EXPECT_EQ(0, t.GetMonth());
  EXPECT_EQ(2, t.GetDay());
  EXPECT_EQ(2, t.GetDayOfWeek());
  EXPECT_EQ(3, t.GetHour());
  EXPECT_EQ(4, t.GetMinute());
  EXPECT_EQ(5, t.GetSecond());
  EXPECT_FALSE(t.IsDST());
  EXPECT_EQ("Thu, 01 Jan 1970 00:00:00 GMT", epoch.ToGmtString(DateFormat::RFC822));
  EXPECT_EQ("19700101T000000Z", epoch.ToGmtString(DateFormat::ISO_8601Basic));
  EXPECT_EQ("1970-01-01T00:00:00Z", epoch.ToGmtString(DateFormat::ISO_8601));
  // Auto is a choice for parsing only; as an output form it prints nothing.
  EXPECT_EQ("", epoch.ToGmtString(DateFormat::Auto));
  const std::string stamp = DateTime::CalculateGmtTimeWithMsPrecision();
  // Date and time to the second take 19 characters, so the dot is at index 19 and three digits of
  // milliseconds end the text.
  ASSERT_EQ(23u, stamp.size()) << stamp;
  EXPECT_EQ('.', stamp[19]);
}

TEST(SdkDateTime, UtcArithmeticHoldsBeyond2038) {
  // Never-expiring credentials and far dates survive 32-bit time_t.
  DateTime far("2200-01-01T00:00:00Z", DateFormat::ISO_8601);
  ASSERT_TRUE(far.WasParseSuccessful());
  EXPECT_EQ(7258118400LL, far.Seconds());
  EXPECT_EQ("Wed, 01 Jan 2200 00:00:00 GMT", far.ToGmtString(DateFormat::RFC822));
  // Beyond the nanosecond range the date saturates into the far future.
  DateTime never("9999-12-31T23:59:59Z", DateFormat::ISO_8601);
  ASSERT_TRUE(never.WasParseSuccessful());
  EXPECT_GT(never, far);
  // A signed 64-bit count of nanoseconds ends at 9223372036 whole seconds, in the year 2262.
  // Clamping there keeps a far expiry in the future, where wrapping could turn it into a past
  // date.
  EXPECT_EQ(INT64_MAX / 1000000000, never.Seconds());
  DateTime y2100(4102444800000LL);
  EXPECT_EQ("21000101T000000Z", y2100.ToGmtString(DateFormat::ISO_8601Basic));
  tm fields{};
  fields.tm_year = 2040 - 1900;
  fields.tm_mon = 13;  // normalised into February 2041
  fields.tm_mday = 0;  // the last day of January
  EXPECT_EQ(2243203200LL, Zyl::Time::TimeGM(&fields));
  // TimeGM also writes the normalised date back into its argument: year 141 is 2041, month 0 is
  // January, and day 0 of February has become 31.
  EXPECT_EQ(141, fields.tm_year);
  EXPECT_EQ(0, fields.tm_mon);
  EXPECT_EQ(31, fields.tm_mday);
  DateTime before("Wed, 31 Dec 1969 23:59:59 GMT", DateFormat::RFC822);
  // This instant is -1 in seconds, the value mktime-like functions return on error. Taking it for
  // a failure would leave the date at the epoch.
  EXPECT_EQ(-1000, before.Millis());
}

// Python prints random instants of 1970-2099 in the three forms; we parse them
// back and print the same texts, in UTC and in New York local time, with
// English names whatever LC_TIME says (a peer reads the protocol's names).
TEST(SdkDateTime, AgreesWithPythonOnRandomInstants) {
  const std::string dir = plenth_test::MakeTempDir("dates");
  const std::string script = dir + "/gen.py";
  FILE* f = std::fopen(script.c_str(), "w");
  ASSERT_NE(nullptr, f);
  // Each output line has seven fields: the milliseconds, then in UTC the RFC822 form, ISO with a
  // fraction, the basic form and ISO without a fraction, then RFC822 and basic in local time. The
  // last one ends in a literal Z although its fields are local. The fixed seed makes a failure
  // repeatable.
  std::fputs(
      "import random, time\n"
      "random.seed(90)\n"
      "for _ in range(10000):\n"
      "    ms = random.randrange(0, 4102444800000)\n"
      "    s = ms // 1000\n"
      "    g = time.gmtime(s)\n"
      "    l = time.localtime(s)\n"
      "    print('|'.join([str(ms), time.strftime('%a, %d %b %Y %H:%M:%S GMT', g),\n"
      "        time.strftime('%Y-%m-%dT%H:%M:%S', g) + '.%03dZ' % (ms % 1000),\n"
      "        time.strftime('%Y%m%dT%H%M%SZ', g), time.strftime('%Y-%m-%dT%H:%M:%SZ', g),\n"
      "        time.strftime('%a, %d %b %Y %H:%M:%S %Z', l), time.strftime('%Y%m%dT%H%M%SZ', l)]))\n",
      f);
  std::fclose(f);
  std::string out;
  // The child process gets its own TZ and the C locale, so its local times are New York's and its
  // day and month names are English.
  ASSERT_EQ(0, plenth_test::RunCommand("TZ=America/New_York LC_ALL=C /usr/bin/python3 " + script, &out));
  const std::vector<std::string> lines = StringUtils::SplitOnLine(out);
  ASSERT_EQ(10000u, lines.size());

  ScopedTz tz("America/New_York");
  std::string why;
  auto always = [] { return true; };
  // German names are selected only in this process, so a printer or parser that took its names
  // from the locale would disagree with Python's English text.
  ASSERT_TRUE(plenth_test::SelectLocale(LC_TIME, "de_DE.UTF-8", "de_DE", "UTF-8", always, &why)) << why;
  // With a 32-bit time_t, local conversion is checked only below 2147483647 seconds, in January
  // 2038. The UTC checks run for every instant.
  const bool localFits = sizeof(time_t) >= 8;
  for (const std::string& line : lines) {
    const std::vector<std::string> v = StringUtils::Split(line, '|', StringUtils::KeepEmptyEntries);
    ASSERT_EQ(7u, v.size()) << line;
    const int64_t ms = StringUtils::ConvertToInt64(v[0].c_str());
    // Parsing drops the fraction, so 1234567 ms is expected back as 1234000. Printing starts from
    // the full value and must drop it too.
    const int64_t whole = ms / 1000 * 1000;
    EXPECT_EQ(whole, DateTime(v[1], DateFormat::RFC822).Millis()) << v[1];
    EXPECT_EQ(whole, DateTime(v[2], DateFormat::ISO_8601).Millis()) << v[2];
    EXPECT_EQ(whole, DateTime(v[3], DateFormat::ISO_8601Basic).Millis()) << v[3];
    EXPECT_EQ(whole, DateTime(v[2], DateFormat::Auto).Millis()) << v[2];
    const DateTime d(ms);
    EXPECT_EQ(v[1], d.ToGmtString(DateFormat::RFC822));
    EXPECT_EQ(v[4], d.ToGmtString(DateFormat::ISO_8601));
    EXPECT_EQ(v[3], d.ToGmtString(DateFormat::ISO_8601Basic));
    if (localFits || ms < 2147483647000LL) {
      EXPECT_EQ(v[5], d.ToLocalTimeString(DateFormat::RFC822));
      EXPECT_EQ(v[6], d.ToLocalTimeString(DateFormat::ISO_8601Basic));
    }
    // Stops at the first bad instant, since a systematic error would otherwise print thousands of
    // failures.
    if (HasFailure()) break;
  }
  std::setlocale(LC_TIME, "C");
  unsetenv("LOCPATH");
}

}  // namespace
