// Date and time: RFC 822 and ISO 8601 parsing and printing. Day and month
// names come from fixed English tables, never from the application's LC_TIME.
#include "zyl/common/date_time.h"

#include <errno.h>
#include <math.h>
#include <string.h>

#include "zyl/common/error.h"
#include "zyl/common/mutex.h"

namespace {

// Indexed by tm_wday, where 0 is Sunday; the month table below is indexed by tm_mon, where 0 is
// January.
const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const size_t kMaxDateText = 100;

// The field getters and the printers read these two stored breakdowns, not the timestamp, so this
// must run again after a change to timestamp.
void FillBrokenDown(zyl_date_time* dt) {
  zyl_gmtime(dt->timestamp, &dt->gmt_time);
  zyl_localtime(dt->timestamp, &dt->local_time);
}

// A small reader over the date text.
struct Scanner {
  const uint8_t* p;
  size_t len;
  size_t pos;

  bool AtEnd() const { return pos >= len; }
  // Gives 0 at the end of the text, which a real zero byte also gives; Char therefore tests AtEnd
  // as well.
  uint8_t Peek() const { return AtEnd() ? 0 : p[pos]; }

  // Exactly n digits.
  bool Digits(size_t n, int* out) {
    // A failure leaves pos on the offending character and *out unwritten. The parsers give up at
    // that point, so pos is not restored.
    int value = 0;
    for (size_t i = 0; i < n; ++i) {
      if (AtEnd() || !zyl_isdigit(p[pos])) {
        return false;
      }
      value = value * 10 + (p[pos] - '0');
      ++pos;
    }
    *out = value;
    return true;
  }

  // Digits up to the character stop, which must sit at the position at.
  bool DigitsUntil(uint8_t stop, size_t at, int* out) {
    // The position at counts from the start of the text, not from the current one. In
    // "2024-03-05T" the stops sit at 4, 7 and 10, which forces the field widths. Nine digits at
    // most keep value within an int.
    int value = 0;
    size_t count = 0;
    while (!AtEnd() && p[pos] != stop) {
      if (!zyl_isdigit(p[pos]) || count >= 9) {
        return false;
      }
      value = value * 10 + (p[pos] - '0');
      ++pos;
      ++count;
    }
    if (count == 0 || AtEnd() || pos != at) {
      return false;
    }
    ++pos;  // the stop character
    *out = value;
    return true;
  }

  // Consumes c only on a match. A false result leaves pos alone, so callers can also use this for
  // optional characters.
  bool Char(uint8_t c) {
    if (Peek() != c || AtEnd()) {
      return false;
    }
    ++pos;
    return true;
  }

  // Needs at least one white space character and then swallows the whole run.
  bool Space() {
    if (AtEnd() || !zyl_isspace(p[pos])) {
      return false;
    }
    while (!AtEnd() && zyl_isspace(p[pos])) {
      ++pos;
    }
    return true;
  }
};

// Takes the calendar year and a zero-based month, and converts the year to the offset from 1900
// that struct tm uses. The remaining fields of out are left as the caller set them.
void SetFields(struct tm* out, int year, int month0, int day, int hour, int minute, int second) {
  out->tm_year = year - 1900;
  out->tm_mon = month0;
  out->tm_mday = day;
  out->tm_hour = hour;
  out->tm_min = minute;
  out->tm_sec = second;
}

bool ParseIso8601(const zyl_byte_cursor& text, struct tm* out) {
  Scanner s = {text.ptr, text.len, 0};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!s.DigitsUntil('-', 4, &year) || !s.DigitsUntil('-', 7, &month) || !s.DigitsUntil('T', 10, &day)) {
    return false;
  }
  if (!s.Digits(2, &hour)) {
    return false;
  }
  // The result is ignored because the colons are optional: "T10:20:30Z" and "T102030Z" both pass.
  // The dashes of the date are required.
  s.Char(':');
  if (!s.Digits(2, &minute)) {
    return false;
  }
  s.Char(':');
  if (!s.Digits(2, &second)) {
    return false;
  }
  if (s.Char('.')) {
    while (!s.AtEnd() && zyl_isdigit(s.Peek())) {
      ++s.pos;  // the fraction is dropped
    }
  }
  // Z is the one zone accepted here, and nothing may follow it, so a successful parse means UTC.
  if (!s.Char('Z') || !s.AtEnd()) {
    return false;
  }
  // Written at the very end, so a refused text leaves out unchanged.
  SetFields(out, year, month - 1, day, hour, minute, second);
  return true;
}

bool ParseIso8601Basic(const zyl_byte_cursor& text, struct tm* out) {
  Scanner s = {text.ptr, text.len, 0};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
  // The year and month have fixed widths, and the T at position 8 then forces a two-digit day, as
  // in "20240305T102030Z".
  if (!s.Digits(4, &year) || !s.Digits(2, &month) || !s.DigitsUntil('T', 8, &day)) {
    return false;
  }
  if (!s.Digits(2, &hour) || !s.Digits(2, &minute) || !s.Digits(2, &second)) {
    return false;
  }
  // Three digits of milliseconds may stand between the seconds and the Z without a dot, as in
  // "20240305T102030123Z". They must be digits, but their value is dropped.
  if (s.Peek() != 'Z' && !s.Digits(3, &millis)) {
    return false;
  }
  if (!s.Char('Z') || !s.AtEnd()) {
    return false;
  }
  SetFields(out, year, month - 1, day, hour, minute, second);
  return true;
}

// Reads three bytes from name, so the caller must have checked that they exist. Later letters are
// not looked at: "Mar" and "March" both give 2. The result is zero-based, or -1 for no match.
int MonthFromName(const uint8_t* name) {
  const uint8_t* lower = zyl_lookup_table_to_lower_get();
  for (int m = 0; m < 12; ++m) {
    const char* candidate = kMonthNames[m];
    bool same = true;
    for (int i = 0; i < 3 && same; ++i) {
      same = lower[name[i]] == lower[static_cast<uint8_t>(candidate[i])];
    }
    if (same) {
      return m;
    }
  }
  return -1;
}

// RFC 822: [Day,] DD Mon YYYY|YY HH:MM:SS [zone]. Sets *utc and *offset_secs.
bool ParseRfc822(const zyl_byte_cursor& text, struct tm* out, bool* utc, long* offset_secs, char* tz) {
  Scanner s = {text.ptr, text.len, 0};
  // A leading word counts as the weekday. It must end in a comma and white space, but its letters
  // are compared with neither the day names nor the date.
  if (!s.AtEnd() && zyl_isalpha(s.Peek())) {
    while (!s.AtEnd() && zyl_isalpha(s.Peek())) {
      ++s.pos;
    }
    if (!s.Char(',') || !s.Space()) {
      return false;
    }
  } else if (s.AtEnd() || !zyl_isdigit(s.Peek())) {
    return false;
  }
  // Every digit up to the white space is the day; timegm carries a day past
  // the month's end into the next month. A value too large for int is refused.
  int day = 0;
  size_t digits = 0;
  while (!s.AtEnd() && zyl_isdigit(s.Peek())) {
    if (__builtin_mul_overflow(day, 10, &day) || __builtin_add_overflow(day, s.Peek() - '0', &day)) {
      return false;
    }
    ++digits;
    ++s.pos;
  }
  if (digits == 0 || !s.Space()) {
    return false;
  }
  const size_t month_start = s.pos;
  while (!s.AtEnd() && zyl_isalpha(s.Peek())) {
    ++s.pos;
  }
  // MonthFromName reads three bytes, so a shorter word has to be refused before the call.
  if (s.pos - month_start < 3) {
    return false;
  }
  const int month = MonthFromName(s.p + month_start);
  if (month < 0 || !s.Space()) {
    return false;
  }
  int year = 0;
  const size_t year_start = s.pos;
  while (!s.AtEnd() && zyl_isdigit(s.Peek())) {
    // A fifth digit is refused at once, which also keeps the int small.
    if (s.pos - year_start >= 4) {
      return false;
    }
    year = year * 10 + (s.Peek() - '0');
    ++s.pos;
  }
  const size_t year_digits = s.pos - year_start;
  // Two digits mean this century: "24" becomes 2024 and "99" becomes 2099. One or three digits are
  // refused.
  if (year_digits == 2) {
    year += 2000;
  } else if (year_digits != 4) {
    return false;
  }
  if (!s.Space()) {
    return false;
  }
  int hour = 0, minute = 0, second = 0;
  if (!s.Digits(2, &hour) || !s.Char(':') || !s.Digits(2, &minute) || !s.Char(':') || !s.Digits(2, &second)) {
    return false;
  }
  *utc = false;
  *offset_secs = 0;
  // An empty tz with *utc false tells the caller that no zone was given, and the time is then read
  // as local time.
  tz[0] = '\0';
  // The time ends with white space; a zone token may follow it.
  if (!s.Space()) {
    return false;
  }
  if (!s.AtEnd()) {
    const size_t zone_start = s.pos;
    while (!s.AtEnd()) {
      const uint8_t c = s.Peek();
      // The sixth character is refused, so the copy below takes at most five plus the NUL, and tz
      // must have room for six bytes. White space after the zone is refused too.
      if (!(zyl_isalnum(c) || c == '+' || c == '-') || s.pos - zone_start >= 5) {
        return false;
      }
      ++s.pos;
    }
    const size_t zone_len = s.pos - zone_start;
    const uint8_t* zone = s.p + zone_start;
    memcpy(tz, zone, zone_len);
    tz[zone_len] = '\0';
    const zyl_byte_cursor zone_cursor = zyl_byte_cursor_from_array(zone, zone_len);
    const zyl_byte_cursor first_three = zyl_byte_cursor_from_array(zone, zone_len < 3 ? zone_len : 3);
    // "Z" has to be upper case, while "UT", "UTC" and "GMT" match in either case.
    if (zyl_byte_cursor_eq_c_str(&zone_cursor, "Z") || zyl_byte_cursor_eq_c_str_ignore_case(&zone_cursor, "UT") ||
        (zone_len >= 3 && (zyl_byte_cursor_eq_c_str_ignore_case(&first_three, "utc") ||
                           zyl_byte_cursor_eq_c_str_ignore_case(&first_three, "gmt")))) {
      *utc = true;
    } else if (zone_len == 5 && (zone[0] == '+' || zone[0] == '-') && zyl_isdigit(zone[1]) && zyl_isdigit(zone[2]) &&
               zyl_isdigit(zone[3]) && zyl_isdigit(zone[4])) {
      // "-0830" gives hh 8 and mm 30, so the offset is -(28800 + 1800) = -30600 seconds. The
      // fields stay as written; the caller subtracts the offset to reach UTC.
      const long hh = (zone[1] - '0') * 10 + (zone[2] - '0');
      const long mm = (zone[3] - '0') * 10 + (zone[4] - '0');
      *offset_secs = (hh * 3600 + mm * 60) * (zone[0] == '-' ? -1 : 1);
      *utc = true;
    } else {
      return false;
    }
  }
  SetFields(out, year, month, day, hour, minute, second);
  return true;
}

// The strftime pattern with the English names spliced in for %a and %b.
int FormatInto(const struct tm* t, const char* pattern, zyl_byte_buf* output_buf) {
  // The copy below does not check this size. The longest pattern from ToString grows to 27
  // characters plus the NUL; a longer new pattern must still fit in 64.
  char expanded[64];
  size_t w = 0;
  for (const char* p = pattern; *p != '\0'; ++p) {
    const char* insert = nullptr;
    if (p[0] == '%' && p[1] == 'a') {
      // An index outside the table inserts nothing, so a bad struct tm does not read past the
      // names.
      insert = t->tm_wday >= 0 && t->tm_wday < 7 ? kDayNames[t->tm_wday] : "";
    } else if (p[0] == '%' && p[1] == 'b') {
      insert = t->tm_mon >= 0 && t->tm_mon < 12 ? kMonthNames[t->tm_mon] : "";
    }
    if (insert != nullptr) {
      const size_t n = strlen(insert);
      memcpy(expanded + w, insert, n);
      w += n;
      // Steps over the letter after the percent sign; the loop itself steps over the other
      // character.
      ++p;
    } else {
      expanded[w++] = *p;
    }
  }
  expanded[w] = '\0';
  const size_t space = output_buf->capacity - output_buf->len;
  if (space == 0) {
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  char* dest = reinterpret_cast<char*>(output_buf->buffer + output_buf->len);
  // strftime writes a NUL; format into scratch so a refused result leaves the
  // buffer's free space untouched.
  char scratch[128];
  // The limit counts the NUL that strftime adds, so the buffer needs one free byte beyond the
  // text: "Wed, 02 Oct 2002 08:00:00 GMT" has 29 characters and needs 30 free, though len grows by
  // 29.
  const size_t written = strftime(scratch, space < sizeof(scratch) ? space : sizeof(scratch), expanded, t);
  // strftime returns 0 when the text does not fit, and then scratch has no defined content to
  // copy.
  if (written == 0) {
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  memcpy(dest, scratch, written);
  output_buf->len += written;
  return ZYL_OP_SUCCESS;
}

// Common end of the four printing functions: local picks the stored breakdown, and short_form
// drops the time of day. Text is appended at output_buf->len.
int ToString(const zyl_date_time* dt, zyl_date_format fmt, bool local, bool short_form, zyl_byte_buf* output_buf) {
  const char* pattern = nullptr;
  switch (fmt) {
    case ZYL_DATE_FORMAT_RFC822:
      pattern = short_form ? "%a, %d %b %Y" : (local ? "%a, %d %b %Y %H:%M:%S %Z" : "%a, %d %b %Y %H:%M:%S GMT");
      break;
    case ZYL_DATE_FORMAT_ISO_8601:
      pattern = short_form ? "%Y-%m-%d" : "%Y-%m-%dT%H:%M:%SZ";
      break;
    case ZYL_DATE_FORMAT_ISO_8601_BASIC:
      pattern = short_form ? "%Y%m%d" : "%Y%m%dT%H%M%SZ";
      break;
    // Auto-detect lands here as well: it makes sense for reading, but names no layout to print.
    default:
      return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  return FormatInto(local ? &dt->local_time : &dt->gmt_time, pattern, output_buf);
}

const struct tm* Pick(const zyl_date_time* dt, bool local_time) { return local_time ? &dt->local_time : &dt->gmt_time; }

}  // namespace

void zyl_date_time_init_now(struct zyl_date_time* dt) {
  uint64_t now_ns = 0;
  zyl_sys_clock_get_ticks(&now_ns);
  zyl_date_time_init_epoch_millis(dt, now_ns / 1000000ULL);
}

void zyl_date_time_init_epoch_millis(struct zyl_date_time* dt, uint64_t ms_since_epoch) {
  // Clears the zone text and the UTC flag too, so nothing from an earlier use of dt survives.
  memset(dt, 0, sizeof(*dt));
  // 1500 ms becomes timestamp 1 and milliseconds 500.
  dt->timestamp = static_cast<time_t>(ms_since_epoch / 1000);
  dt->milliseconds = static_cast<uint16_t>(ms_since_epoch % 1000);
  FillBrokenDown(dt);
}

void zyl_date_time_init_epoch_secs(struct zyl_date_time* dt, double sec_ms) {
  memset(dt, 0, sizeof(*dt));
  // floor, not truncation toward zero: before 1970 the fraction then counts
  // forward from the second below, so the milliseconds stay 0..1000 instead of
  // a negative count wrapping in the unsigned field.
  const double integral = floor(sec_ms);
  dt->timestamp = static_cast<time_t>(integral);
  // -1.25 has the floor -2, leaving 0.75, so it is stored as timestamp -2 and 750 ms. Adding the
  // two gives -1.25 again.
  dt->milliseconds = static_cast<uint16_t>(lround((sec_ms - integral) * 1000.0));
  FillBrokenDown(dt);
}

int zyl_date_time_init_from_str_cursor(struct zyl_date_time* dt, const struct zyl_byte_cursor* date_str_cursor,
                                       enum zyl_date_format fmt) {
  // Tested before dt is touched: an overlong text leaves the old value in place, while the
  // failures further down leave dt zeroed.
  if (date_str_cursor->len > kMaxDateText) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  memset(dt, 0, sizeof(*dt));
  // Relies on auto-detect being the highest value of the enum.
  if (fmt > ZYL_DATE_FORMAT_AUTO_DETECT || date_str_cursor->len == 0) {
    return zyl_raise_error(ZYL_ERROR_INVALID_DATE_STR);
  }
  struct tm parsed;
  memset(&parsed, 0, sizeof(parsed));
  bool ok = false;
  bool utc = false;
  long offset = 0;
  // Auto-detect tries the three layouts in turn, extended ISO 8601, basic ISO 8601, then RFC 822,
  // and the first that parses wins. A named format tries just its own parser.
  if (fmt == ZYL_DATE_FORMAT_ISO_8601 || fmt == ZYL_DATE_FORMAT_AUTO_DETECT) {
    ok = ParseIso8601(*date_str_cursor, &parsed);
    utc = ok;
  }
  if (!ok && (fmt == ZYL_DATE_FORMAT_ISO_8601_BASIC || fmt == ZYL_DATE_FORMAT_AUTO_DETECT)) {
    memset(&parsed, 0, sizeof(parsed));
    ok = ParseIso8601Basic(*date_str_cursor, &parsed);
    utc = ok;
  }
  if (!ok && (fmt == ZYL_DATE_FORMAT_RFC822 || fmt == ZYL_DATE_FORMAT_AUTO_DETECT)) {
    memset(&parsed, 0, sizeof(parsed));
    ok = ParseRfc822(*date_str_cursor, &parsed, &utc, &offset, dt->tz);
  }
  if (!ok) {
    // The RFC 822 parser can have put a zone into dt->tz before it failed, so dt is cleared again.
    memset(dt, 0, sizeof(*dt));
    return zyl_raise_error(ZYL_ERROR_INVALID_DATE_STR);
  }
  dt->utc_assumed = utc;
  // A date the platform's time_t cannot hold (after 2038 with a 32-bit
  // time_t) is refused rather than read as the instant -1.
  errno = 0;
  time_t instant = 0;
  if (utc) {
    instant = zyl_timegm(&parsed);
  } else {
    // -1 lets mktime work out whether daylight saving applies on that date; the 0 left by memset
    // would claim standard time.
    parsed.tm_isdst = -1;
    instant = mktime(&parsed);
  }
  // -1 alone is no error, since it is also 1969-12-31T23:59:59Z; errno, cleared above, tells the
  // two apart. Subtracting the offset turns zone time into UTC: 10:00 at -0830 is 10:00 plus 30600
  // seconds, 18:30 UTC.
  if ((instant == static_cast<time_t>(-1) && errno == EOVERFLOW) ||
      __builtin_sub_overflow(instant, static_cast<time_t>(offset), &instant)) {
    memset(dt, 0, sizeof(*dt));
    return zyl_raise_error(ZYL_ERROR_INVALID_DATE_STR);
  }
  dt->timestamp = instant;
  dt->milliseconds = 0;
  FillBrokenDown(dt);
  return ZYL_OP_SUCCESS;
}

int zyl_date_time_init_from_str(struct zyl_date_time* dt, const struct zyl_byte_buf* date_str,
                                enum zyl_date_format fmt) {
  const zyl_byte_cursor cursor = zyl_byte_cursor_from_buf(date_str);
  return zyl_date_time_init_from_str_cursor(dt, &cursor, fmt);
}

int zyl_date_time_to_local_time_str(const struct zyl_date_time* dt, enum zyl_date_format fmt,
                                    struct zyl_byte_buf* output_buf) {
  return ToString(dt, fmt, true, false, output_buf);
}

int zyl_date_time_to_utc_time_str(const struct zyl_date_time* dt, enum zyl_date_format fmt,
                                  struct zyl_byte_buf* output_buf) {
  return ToString(dt, fmt, false, false, output_buf);
}

int zyl_date_time_to_local_time_short_str(const struct zyl_date_time* dt, enum zyl_date_format fmt,
                                          struct zyl_byte_buf* output_buf) {
  return ToString(dt, fmt, true, true, output_buf);
}

int zyl_date_time_to_utc_time_short_str(const struct zyl_date_time* dt, enum zyl_date_format fmt,
                                        struct zyl_byte_buf* output_buf) {
  return ToString(dt, fmt, false, true, output_buf);
}

double zyl_date_time_as_epoch_secs(const struct zyl_date_time* dt) {
  return static_cast<double>(dt->timestamp) + dt->milliseconds / 1000.0;
}

uint64_t zyl_date_time_as_nanos(const struct zyl_date_time* dt) {
  // An unsigned count cannot express a time before 1970, so UINT64_MAX stands for that and for
  // overflow. Callers must test for it before calculating with the result.
  if (dt->timestamp < 0) {
    return UINT64_MAX;
  }
  uint64_t out = 0;
  // Nanoseconds run out of 64 bits after about 18.4 billion seconds, in the 26th century, so both
  // the product and the sum are checked.
  if (__builtin_mul_overflow(static_cast<uint64_t>(dt->timestamp), 1000000000ULL, &out) ||
      __builtin_add_overflow(out, static_cast<uint64_t>(dt->milliseconds) * 1000000ULL, &out)) {
    return UINT64_MAX;
  }
  return out;
}

uint64_t zyl_date_time_as_millis(const struct zyl_date_time* dt) {
  // Same convention as for nanoseconds: UINT64_MAX means before 1970 or too large.
  if (dt->timestamp < 0) {
    return UINT64_MAX;
  }
  uint64_t out = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(dt->timestamp), 1000ULL, &out) ||
      __builtin_add_overflow(out, static_cast<uint64_t>(dt->milliseconds), &out)) {
    return UINT64_MAX;
  }
  return out;
}

uint16_t zyl_date_time_year(const struct zyl_date_time* dt, bool local_time) {
  return static_cast<uint16_t>(Pick(dt, local_time)->tm_year + 1900);
}

enum zyl_date_month zyl_date_time_month(const struct zyl_date_time* dt, bool local_time) {
  // The cast hands on tm_mon unchanged, so the enum has to count from 0 for January.
  return static_cast<zyl_date_month>(Pick(dt, local_time)->tm_mon);
}

uint8_t zyl_date_time_month_day(const struct zyl_date_time* dt, bool local_time) {
  return static_cast<uint8_t>(Pick(dt, local_time)->tm_mday);
}

enum zyl_date_day_of_week zyl_date_time_day_of_week(const struct zyl_date_time* dt, bool local_time) {
  return static_cast<zyl_date_day_of_week>(Pick(dt, local_time)->tm_wday);
}

uint8_t zyl_date_time_hour(const struct zyl_date_time* dt, bool local_time) {
  return static_cast<uint8_t>(Pick(dt, local_time)->tm_hour);
}

uint8_t zyl_date_time_minute(const struct zyl_date_time* dt, bool local_time) {
  return static_cast<uint8_t>(Pick(dt, local_time)->tm_min);
}

uint8_t zyl_date_time_second(const struct zyl_date_time* dt, bool local_time) {
  return static_cast<uint8_t>(Pick(dt, local_time)->tm_sec);
}

// A negative tm_isdst means unknown and is reported as false.
bool zyl_date_time_dst(const struct zyl_date_time* dt, bool local_time) { return Pick(dt, local_time)->tm_isdst > 0; }

time_t zyl_date_time_diff(const struct zyl_date_time* a, const struct zyl_date_time* b) {
  // Whole seconds, positive when a is the later one. Milliseconds do not take part.
  return a->timestamp - b->timestamp;
}

// Reads the fields as UTC whatever the local zone is. timegm also normalises *t in place, so the
// caller's struct may change.
time_t zyl_timegm(struct tm* const t) { return timegm(t); }

// The _r forms write to the caller's struct instead of a static one shared by the process.
void zyl_localtime(time_t time, struct tm* t) { localtime_r(&time, t); }

void zyl_gmtime(time_t time, struct tm* t) { gmtime_r(&time, t); }
