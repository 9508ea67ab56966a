// One instant with its UTC and local calendar forms; RFC 822 and ISO 8601
// parsing and printing.
#pragma once

#include <time.h>

#include "zyl/common/byte_buf.h"

// The basic form drops the separators: 20240131T120000Z instead of 2024-01-31T12:00:00Z.
// Auto-detection makes sense only for parsing; printing needs a definite format.
enum zyl_date_format : int {
  ZYL_DATE_FORMAT_RFC822 = 0,
  ZYL_DATE_FORMAT_ISO_8601 = 1,
  ZYL_DATE_FORMAT_ISO_8601_BASIC = 2,
  ZYL_DATE_FORMAT_AUTO_DETECT = 3,
};

// Counts from 0 like tm_mon, so July is 6 and a printed month number needs 1 added.
enum zyl_date_month {
  ZYL_DATE_MONTH_JANUARY = 0,
  ZYL_DATE_MONTH_FEBRUARY,
  ZYL_DATE_MONTH_MARCH,
  ZYL_DATE_MONTH_APRIL,
  ZYL_DATE_MONTH_MAY,
  ZYL_DATE_MONTH_JUNE,
  ZYL_DATE_MONTH_JULY,
  ZYL_DATE_MONTH_AUGUST,
  ZYL_DATE_MONTH_SEPTEMBER,
  ZYL_DATE_MONTH_OCTOBER,
  ZYL_DATE_MONTH_NOVEMBER,
  ZYL_DATE_MONTH_DECEMBER,
};

// Matches tm_wday, where Sunday is 0.
enum zyl_date_day_of_week {
  ZYL_DATE_DAY_OF_WEEK_SUNDAY = 0,
  ZYL_DATE_DAY_OF_WEEK_MONDAY,
  ZYL_DATE_DAY_OF_WEEK_TUESDAY,
  ZYL_DATE_DAY_OF_WEEK_WEDNESDAY,
  ZYL_DATE_DAY_OF_WEEK_THURSDAY,
  ZYL_DATE_DAY_OF_WEEK_FRIDAY,
  ZYL_DATE_DAY_OF_WEEK_SATURDAY,
};

// timestamp holds whole seconds and milliseconds the remainder. The two calendar forms describe
// that same instant, so changing timestamp alone leaves them out of date; set a new time through
// an init function.
struct zyl_date_time {
  time_t timestamp;
  uint16_t milliseconds;
  // Room for five characters and a NUL, enough for an offset such as +0100.
  char tz[6];
  struct tm gmt_time;
  struct tm local_time;
  bool utc_assumed;
};

void zyl_date_time_init_now(struct zyl_date_time* dt);
// Splits the count: 1500 becomes timestamp 1 and milliseconds 500.
void zyl_date_time_init_epoch_millis(struct zyl_date_time* dt, uint64_t ms_since_epoch);
// The argument is in seconds, with the milliseconds as its fraction: 1.25 means 1 second and 250
// milliseconds.
void zyl_date_time_init_epoch_secs(struct zyl_date_time* dt, double sec_ms);
int zyl_date_time_init_from_str(struct zyl_date_time* dt, const struct zyl_byte_buf* date_str,
                                enum zyl_date_format fmt);
int zyl_date_time_init_from_str_cursor(struct zyl_date_time* dt, const struct zyl_byte_cursor* date_str_cursor,
                                       enum zyl_date_format fmt);

int zyl_date_time_to_local_time_str(const struct zyl_date_time* dt, enum zyl_date_format fmt,
                                    struct zyl_byte_buf* output_buf);
int zyl_date_time_to_utc_time_str(const struct zyl_date_time* dt, enum zyl_date_format fmt,
                                  struct zyl_byte_buf* output_buf);
int zyl_date_time_to_local_time_short_str(const struct zyl_date_time* dt, enum zyl_date_format fmt,
                                          struct zyl_byte_buf* output_buf);
int zyl_date_time_to_utc_time_short_str(const struct zyl_date_time* dt, enum zyl_date_format fmt,
                                        struct zyl_byte_buf* output_buf);

double zyl_date_time_as_epoch_secs(const struct zyl_date_time* dt);
// The stored time is no finer than a millisecond, so the last six digits are zero. A uint64_t of
// nanoseconds covers about 584 years from 1970.
uint64_t zyl_date_time_as_nanos(const struct zyl_date_time* dt);
uint64_t zyl_date_time_as_millis(const struct zyl_date_time* dt);
// Gives the full year, whereas tm_year counts from 1900. In this and the following getters
// local_time picks the local calendar form over the UTC one.
uint16_t zyl_date_time_year(const struct zyl_date_time* dt, bool local_time);
enum zyl_date_month zyl_date_time_month(const struct zyl_date_time* dt, bool local_time);
uint8_t zyl_date_time_month_day(const struct zyl_date_time* dt, bool local_time);
enum zyl_date_day_of_week zyl_date_time_day_of_week(const struct zyl_date_time* dt, bool local_time);
uint8_t zyl_date_time_hour(const struct zyl_date_time* dt, bool local_time);
uint8_t zyl_date_time_minute(const struct zyl_date_time* dt, bool local_time);
uint8_t zyl_date_time_second(const struct zyl_date_time* dt, bool local_time);
bool zyl_date_time_dst(const struct zyl_date_time* dt, bool local_time);
// The result is in whole seconds and is negative when a is earlier than b.
time_t zyl_date_time_diff(const struct zyl_date_time* a, const struct zyl_date_time* b);

// Reads the fields as UTC, unlike mktime, which takes them as local time.
time_t zyl_timegm(struct tm* const t);
// Fills the caller's record, avoiding the static one that the C localtime function shares between
// calls.
void zyl_localtime(time_t time, struct tm* t);
void zyl_gmtime(time_t time, struct tm* t);
