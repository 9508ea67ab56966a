// Date parsing and printing, also under a German locale.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "LocaleFixture.h"
#include "zyl/common/date_time.h"
#include "zyl/common/error.h"

namespace {

// One row of the table: text read under format must either give instant or be refused with
// ZYL_ERROR_INVALID_DATE_STR.
struct ParseCase {
  const char* text;
  zyl_date_format format;
  bool ok;
  // Kept in 64 bits so that the 2094 row can be written down even where time_t is narrower;
  // CheckTable works out whether it fits.
  int64_t instant;  // when ok; a 32-bit time_t refuses instants it cannot hold
};

const time_t k1994 = 784111777;  // 1994-11-06T08:49:37Z
const time_t k2021 = 1633091696; // 2021-10-01T12:34:56Z

// A zone offset is taken off the written time: +0100 gives 3600 s less, -0230 gives 2 * 3600 + 30
// * 60 = 9000 s more. The two-digit year 94 reads as 2094, which is 36525 days of 86400 s after
// 1994. Fractions of a second are accepted and dropped, so .789 still gives k2021; the basic
// format takes three such digits but refuses two.
const ParseCase kCases[] = {
    {"Sun, 06 Nov 1994 08:49:37 GMT", ZYL_DATE_FORMAT_RFC822, true, k1994},
    {"Sun, 06 Nov 1994 08:49:37 GMT", ZYL_DATE_FORMAT_AUTO_DETECT, true, k1994},
    {"Sun, 06 Nov 1994 08:49:37 +0100", ZYL_DATE_FORMAT_RFC822, true, k1994 - 3600},
    {"Sun, 06 Nov 1994 08:49:37 -0230", ZYL_DATE_FORMAT_RFC822, true, k1994 + 9000},
    {"Sun, 06 Nov 1994 08:49:37 UTC", ZYL_DATE_FORMAT_RFC822, true, k1994},
    {"Sun, 06 Nov 1994 08:49:37 ut", ZYL_DATE_FORMAT_RFC822, true, k1994},
    {"Sun, 06 Nov 1994 08:49:37 Z", ZYL_DATE_FORMAT_RFC822, true, k1994},
    {"Sunday, 06 november 1994 08:49:37 gmt", ZYL_DATE_FORMAT_RFC822, true, k1994},
    {"Sun, 06 Nov 1994 08:49:37 EST", ZYL_DATE_FORMAT_RFC822, false, 0},
    {"Sun, 06 Nov 1994 08:49:37 GMT+01", ZYL_DATE_FORMAT_RFC822, false, 0},
    {"Sun, 06 Nov 1994 08:49 GMT", ZYL_DATE_FORMAT_RFC822, false, 0},
    {"Sun, 06 Xyz 1994 08:49:37 GMT", ZYL_DATE_FORMAT_RFC822, false, 0},
    {"06 Nov 94 08:49:37 GMT", ZYL_DATE_FORMAT_RFC822, true, k1994 + 3155760000},  // 2094
    {"16 Nov 1994 08:49:37 GMT", ZYL_DATE_FORMAT_RFC822, true, k1994 + 10 * 86400},
    {"Sun, 006 Nov 1994 08:49:37 GMT", ZYL_DATE_FORMAT_RFC822, true, k1994},  // every day digit counts
    {"36 Nov 1994 08:49:37 GMT", ZYL_DATE_FORMAT_RFC822, true, k1994 + 30 * 86400},  // carried into December
    {"Sun, 06 Nov 1994 08:49:37", ZYL_DATE_FORMAT_RFC822, false, 0},  // no white space after the time
    {"2021-10-01T12:34:56Z", ZYL_DATE_FORMAT_ISO_8601, true, k2021},
    {"2021-10-01T12:34:56.789Z", ZYL_DATE_FORMAT_ISO_8601, true, k2021},
    {"2021-10-01T123456Z", ZYL_DATE_FORMAT_ISO_8601, true, k2021},
    {"2021-10-01T12:34:56Z", ZYL_DATE_FORMAT_AUTO_DETECT, true, k2021},
    {"2021-10-01 12:34:56Z", ZYL_DATE_FORMAT_ISO_8601, false, 0},
    {"2021-10-01T12:34:56", ZYL_DATE_FORMAT_ISO_8601, false, 0},
    {"2021-10-01T12:34:56Zx", ZYL_DATE_FORMAT_ISO_8601, false, 0},
    {"20211001T123456Z", ZYL_DATE_FORMAT_ISO_8601_BASIC, true, k2021},
    {"20211001T123456789Z", ZYL_DATE_FORMAT_ISO_8601_BASIC, true, k2021},
    {"20211001T123456Z", ZYL_DATE_FORMAT_AUTO_DETECT, true, k2021},
    {"20211001T12345678Z", ZYL_DATE_FORMAT_ISO_8601_BASIC, false, 0},
    {"20211001T123456Z", ZYL_DATE_FORMAT_ISO_8601, false, 0},
    {"2021-10-01T12:34:56Z", ZYL_DATE_FORMAT_RFC822, false, 0},
    {"", ZYL_DATE_FORMAT_AUTO_DETECT, false, 0},
    {"2021-10-01T12:34:56Z", static_cast<zyl_date_format>(4), false, 0},
};

// The length comes from buf.len, since nothing here relies on a terminator in raw. A failure
// becomes "<error>", which equals no expected date and does not parse as one, so the caller's
// comparison reports it.
std::string Utc(const zyl_date_time& dt, zyl_date_format fmt, bool short_form = false) {
  uint8_t raw[64];
  zyl_byte_buf buf = zyl_byte_buf_from_empty_array(raw, sizeof(raw));
  const int rv = short_form ? zyl_date_time_to_utc_time_short_str(&dt, fmt, &buf)
                            : zyl_date_time_to_utc_time_str(&dt, fmt, &buf);
  if (rv != 0) {
    return "<error>";
  }
  return std::string(reinterpret_cast<const char*>(raw), buf.len);
}

// Runs under the C locale and again under the German one with the same expectations, which is how
// the tests show that neither parsing nor printing follows LC_TIME.
void CheckTable() {
  for (const ParseCase& c : kCases) {
    zyl_date_time dt;
    zyl_byte_cursor cur = zyl_byte_cursor_from_c_str(c.text);
    const int rv = zyl_date_time_init_from_str_cursor(&dt, &cur, c.format);
    // The round trip through time_t changes values it cannot hold: the 2094 instant is 3939871777,
    // above the 32-bit maximum of 2147483647, so there the row expects a refusal although ok is
    // true.
    const bool fits = c.instant == static_cast<int64_t>(static_cast<time_t>(c.instant));
    EXPECT_EQ(c.ok && fits ? 0 : -1, rv) << c.text << " format " << c.format;
    if (!c.ok || !fits) {
      EXPECT_EQ(ZYL_ERROR_INVALID_DATE_STR, zyl_last_error()) << c.text;
      continue;
    }
    EXPECT_EQ(c.instant, static_cast<int64_t>(dt.timestamp)) << c.text;
    // Holds for the rows with .789 and 789 too: the parser checks the fraction but does not store
    // it.
    EXPECT_EQ(0, dt.milliseconds);
    // True for numeric offsets such as +0100 as well, not just for GMT or Z; only a text without a
    // zone clears it.
    EXPECT_TRUE(dt.utc_assumed);
  }
  zyl_date_time dt;
  // The extra 250 ms must leave no trace in the strings below, which print whole seconds.
  zyl_date_time_init_epoch_millis(&dt, static_cast<uint64_t>(k1994) * 1000 + 250);
  EXPECT_EQ("Sun, 06 Nov 1994 08:49:37 GMT", Utc(dt, ZYL_DATE_FORMAT_RFC822));
  EXPECT_EQ("Sun, 06 Nov 1994", Utc(dt, ZYL_DATE_FORMAT_RFC822, true));
  EXPECT_EQ("1994-11-06T08:49:37Z", Utc(dt, ZYL_DATE_FORMAT_ISO_8601));
  EXPECT_EQ("1994-11-06", Utc(dt, ZYL_DATE_FORMAT_ISO_8601, true));
  EXPECT_EQ("19941106T084937Z", Utc(dt, ZYL_DATE_FORMAT_ISO_8601_BASIC));
  EXPECT_EQ("19941106", Utc(dt, ZYL_DATE_FORMAT_ISO_8601_BASIC, true));
  // Every weekday and month name is English.
  for (int day = 0; day < 366; day += 29) {
    // 29 is one more than four weeks, so each step moves on by one weekday and seven steps cover
    // them all. The 13 dates run from 1 October 2021 to 14 September 2022 and touch all twelve
    // months.
    zyl_date_time_init_epoch_millis(&dt, (static_cast<uint64_t>(k2021) + day * 86400ULL) * 1000);
    const std::string text = Utc(dt, ZYL_DATE_FORMAT_RFC822);
    zyl_date_time back;
    zyl_byte_cursor cur = zyl_byte_cursor_from_c_str(text.c_str());
    // ASSERT returns from CheckTable alone, so the German test still gets to put the locale back.
    ASSERT_EQ(0, zyl_date_time_init_from_str_cursor(&back, &cur, ZYL_DATE_FORMAT_RFC822)) << text;
    EXPECT_EQ(dt.timestamp, back.timestamp) << text;
  }
}

}  // namespace

TEST(DateTime, ParseAndPrintTable) { CheckTable(); }

TEST(DateTime, ParseAndPrintTableUnderGermanLocale) {
  std::string why;
  // A machine without a German locale skips the test instead of failing it.
  if (!plenth_test::UseGermanNumericLocale(&why)) {
    GTEST_SKIP() << why;
  }
  // The same German locale for dates: its day and month names differ.
  const char* german = setlocale(LC_NUMERIC, nullptr);
  // german points into storage that a later setlocale call may overwrite, so it is used at once
  // and not kept.
  ASSERT_NE(nullptr, setlocale(LC_TIME, german));
  char probe[16];
  // %a reads only tm_wday, so a zeroed tm with the weekday set is enough.
  struct tm sunday = {};
  sunday.tm_wday = 0;
  strftime(probe, sizeof(probe), "%a", &sunday);
  EXPECT_STREQ("So", probe);  // the locale is really in effect
  CheckTable();
  // The locale belongs to the whole process; left German, it would leak into tests that run later.
  setlocale(LC_TIME, "C");
  plenth_test::RestoreNumericLocale();
}

TEST(DateTime, LimitsAndFormattingFailures) {
  zyl_date_time dt;
  // 101 characters fail on length, before their content matters, which the overflow error tells
  // apart from a malformed date.
  const std::string long_text(101, '1');
  zyl_byte_cursor cur = zyl_byte_cursor_from_c_str(long_text.c_str());
  EXPECT_EQ(-1, zyl_date_time_init_from_str_cursor(&dt, &cur, ZYL_DATE_FORMAT_AUTO_DETECT));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
  zyl_byte_buf text = zyl_byte_buf_from_c_str("2021-10-01T12:34:56Z");
  ASSERT_EQ(0, zyl_date_time_init_from_str(&dt, &text, ZYL_DATE_FORMAT_ISO_8601));

  uint8_t raw[64];
  zyl_byte_buf buf = zyl_byte_buf_from_empty_array(raw, sizeof(raw));
  // Auto-detection only makes sense for parsing; it names no layout to print, so it is refused as
  // an argument.
  EXPECT_EQ(-1, zyl_date_time_to_utc_time_str(&dt, ZYL_DATE_FORMAT_AUTO_DETECT, &buf));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  // A known filler makes any byte written by the failing call below visible.
  memset(raw, 'q', sizeof(raw));
  // The full ISO form needs 20 bytes, so a capacity of 10 is too small. The call must then leave
  // both len and the bytes alone, not write a cut date.
  zyl_byte_buf small = zyl_byte_buf_from_empty_array(raw, 10);
  EXPECT_EQ(-1, zyl_date_time_to_utc_time_str(&dt, ZYL_DATE_FORMAT_ISO_8601, &small));
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());
  EXPECT_EQ(0u, small.len);
  for (int i = 0; i < 10; ++i) EXPECT_EQ('q', raw[i]);
  // Appends after what is there.
  buf.len = 2;
  memcpy(raw, "> ", 2);
  ASSERT_EQ(0, zyl_date_time_to_utc_time_short_str(&dt, ZYL_DATE_FORMAT_ISO_8601, &buf));
  EXPECT_EQ("> 2021-10-01", std::string(reinterpret_cast<char*>(raw), buf.len));
  buf.len = 0;
  ASSERT_EQ(0, zyl_date_time_to_local_time_str(&dt, ZYL_DATE_FORMAT_ISO_8601, &buf));
  EXPECT_EQ('Z', raw[buf.len - 1]);
}

TEST(DateTime, EpochConversionsAndAccessors) {
  zyl_date_time dt;
  // 0.9996 s is 999.6 ms, which rounds to 1000, so the milliseconds field can reach 1000 and not
  // just 999.
  zyl_date_time_init_epoch_secs(&dt, 1.9996);
  EXPECT_EQ(1, dt.timestamp);
  EXPECT_EQ(1000, dt.milliseconds);  // rounding is not carried into the seconds
  // 0.25 is exact in binary and the sum fits a double's 53 bits, so the checks below can expect
  // exact results.
  zyl_date_time_init_epoch_secs(&dt, static_cast<double>(k2021) + 0.25);
  EXPECT_DOUBLE_EQ(static_cast<double>(k2021) + 0.25, zyl_date_time_as_epoch_secs(&dt));
  EXPECT_EQ(static_cast<uint64_t>(k2021) * 1000 + 250, zyl_date_time_as_millis(&dt));
  EXPECT_EQ(static_cast<uint64_t>(k2021) * 1000000000ULL + 250000000ULL, zyl_date_time_as_nanos(&dt));
  // false asks for the UTC fields; the zoneless test below passes true to get local ones.
  EXPECT_EQ(2021, zyl_date_time_year(&dt, false));
  EXPECT_EQ(ZYL_DATE_MONTH_OCTOBER, zyl_date_time_month(&dt, false));
  EXPECT_EQ(1, zyl_date_time_month_day(&dt, false));
  EXPECT_EQ(ZYL_DATE_DAY_OF_WEEK_FRIDAY, zyl_date_time_day_of_week(&dt, false));
  EXPECT_EQ(12, zyl_date_time_hour(&dt, false));
  EXPECT_EQ(34, zyl_date_time_minute(&dt, false));
  EXPECT_EQ(56, zyl_date_time_second(&dt, false));
  EXPECT_FALSE(zyl_date_time_dst(&dt, false));
  zyl_date_time earlier;
  zyl_date_time_init_epoch_millis(&earlier, static_cast<uint64_t>(k2021 - 90) * 1000);
  // First argument minus second, in seconds; swapping them would flip the sign.
  EXPECT_EQ(90, zyl_date_time_diff(&dt, &earlier));
  // Before 1970 the seconds are floored, so the milliseconds count forward
  // (truncating -1.25 would give -250 in an unsigned field).
  zyl_date_time_init_epoch_secs(&dt, -1.25);
  // -2 s plus 750 ms is -1.25 s again.
  EXPECT_EQ(-2, dt.timestamp);
  EXPECT_EQ(750, dt.milliseconds);
  zyl_date_time_init_epoch_secs(&dt, -5.0);
  // An unsigned count cannot express a time before 1970, so the result is pinned to the maximum
  // and does not wrap.
  EXPECT_EQ(UINT64_MAX, zyl_date_time_as_millis(&dt));
  EXPECT_EQ(UINT64_MAX, zyl_date_time_as_nanos(&dt));
  zyl_date_time now;
  zyl_date_time_init_now(&now);
  EXPECT_GT(zyl_date_time_year(&now, false), 2020);
}

TEST(DateTime, ZonelessRfc822IsLocalTime) {
  const char* old_tz = getenv("TZ");
  // Copied, because the setenv below may invalidate the string getenv returned. Afterwards old_tz
  // serves only to tell an unset TZ from an empty one.
  const std::string saved = old_tz != nullptr ? old_tz : "";
  // POSIX counts TZ offsets westwards, so +3 here means local time is UTC minus three hours, the
  // reverse of +0300 in a date string.
  setenv("TZ", "UTC+3", 1);  // three hours behind UTC
  tzset();
  zyl_date_time dt;
  // The trailing blank matters: the same text without it is refused in the table above.
  zyl_byte_cursor cur = zyl_byte_cursor_from_c_str("Sun, 06 Nov 1994 08:49:37 ");
  ASSERT_EQ(0, zyl_date_time_init_from_str_cursor(&dt, &cur, ZYL_DATE_FORMAT_RFC822));
  // 08:49:37 local time is 11:49:37 UTC, hence three hours more than k1994.
  EXPECT_EQ(k1994 + 3 * 3600, dt.timestamp);
  EXPECT_FALSE(dt.utc_assumed);
  EXPECT_EQ(8, zyl_date_time_hour(&dt, true));
  if (old_tz != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
