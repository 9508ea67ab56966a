#include "core/utils/DateTime.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/platform/Time.h"
#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Utils {

namespace {

const char* const CLASS_TAG = "DateTime";
const size_t MAX_LEN = 100;
const int64_t NANOS_PER_MILLI = 1000000;
const int64_t NANOS_PER_SECOND = 1000000000;

const char* const kWeekDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::chrono::system_clock::time_point FromNanos(int64_t nanos) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(nanos)));
}

int64_t ToNanos(const std::chrono::system_clock::time_point& t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Millisecond counts beyond the nanosecond range saturate instead of wrapping.
int64_t MillisToNanos(int64_t millis) {
  const int64_t limit = std::numeric_limits<int64_t>::max() / NANOS_PER_MILLI;
  if (millis > limit) return std::numeric_limits<int64_t>::max();
  if (millis < -limit) return std::numeric_limits<int64_t>::min();
  return millis * NANOS_PER_MILLI;
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return r;
}

tm CreateZeroedTm() {
  tm t;
  std::memset(&t, 0, sizeof(t));
  t.tm_isdst = -1;
  return t;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWhite(char c) { return StringUtils::IsSpace(static_cast<unsigned char>(c)); }

int FindName(const char* const* names, int count, const char* text, size_t start, size_t stop) {
  if (stop - start <= 2) return -1;
  for (int i = 0; i < count; ++i) {
    bool same = true;
    for (size_t k = 0; k < 3 && same; ++k) {
      same = (text[start + k] | 0x20) == (names[i][k] | 0x20);
    }
    if (same) return i;
  }
  return -1;
}

int GetWeekDayNumberFromStr(const char* text, size_t start, size_t stop) {
  return FindName(kWeekDays, 7, text, start, stop);
}

int GetMonthNumberFromStr(const char* text, size_t start, size_t stop) {
  return FindName(kMonths, 12, text, start, stop);
}

class DateParser {
 public:
  explicit DateParser(const char* toParse) : m_toParse(toParse), m_parsedTimestamp(CreateZeroedTm()) {
    std::memset(m_tz, 0, sizeof(m_tz));
  }
  virtual ~DateParser() = default;

  virtual void Parse() {
    if (!Measure()) return;
    size_t tokenStart = 0;
    for (size_t i = 0; m_toParse[i] != 0 && !m_error; ++i) Step(m_toParse[i], i, tokenStart);
    if (m_state != FinalState()) m_error = true;
    if (!m_error) m_utcAssumed = ZoneIsUtc();
  }

  bool WasParseSuccessful() const { return !m_error; }
  tm& GetParsedTimestamp() { return m_parsedTimestamp; }
  bool ShouldIParseThisAsUTC() const { return m_utcAssumed; }

 protected:
  // One character in the current state; tokenStart is just behind the last state change.
  virtual void Step(char c, size_t i, size_t& tokenStart) = 0;
  virtual int FinalState() const = 0;
  virtual bool ZoneIsUtc() const = 0;

  // Length check shared by every form; false when the text cannot be parsed.
  bool Measure() {
    const size_t len = std::strlen(m_toParse);
    if (len > MAX_LEN) {
      ZYL_LOGSTREAM_WARN(CLASS_TAG, "Incoming String to parse too long with length: " << len);
      m_error = true;
      return false;
    }
    if (len == 0) {
      m_error = true;
      return false;
    }
    return true;
  }

  // A state change; the next token starts behind character i.
  void Next(int state, size_t i, size_t& tokenStart) {
    m_state = state;
    tokenStart = i + 1;
  }

  // A digit run of field that ends at a separator after exactly width
  // characters (any number when width is 0).
  void DigitsUntil(int& field, char c, bool separator, size_t len, size_t width, size_t i, size_t& tokenStart) {
    if (IsDigit(c)) Accumulate(field, c);
    else if (separator && (width == 0 || len == width)) Next(m_state + 1, i, tokenStart);
    else m_error = true;
  }

  // field = field * 10 + digit, refusing a run that would overflow.
  bool Accumulate(int& field, char digit) {
    if (field > (std::numeric_limits<int>::max() - 9) / 10) {
      m_error = true;
      return false;
    }
    field = field * 10 + (digit - '0');
    return true;
  }

  bool m_error = false;
  const char* m_toParse;
  tm m_parsedTimestamp;
  bool m_utcAssumed = true;
  char m_tz[7];
  int m_state = 0;
};

class RFC822DateParser : public DateParser {
 public:
  using DateParser::DateParser;

  int FinalState() const override { return 8; }

  void Step(char c, size_t i, size_t& tokenStart) override {
    const size_t len = i - tokenStart;
    switch (m_state) {
      case 0:
        if (IsAlpha(c)) break;
        if (c == ',') {
          TakeName(m_parsedTimestamp.tm_wday, GetWeekDayNumberFromStr(m_toParse, tokenStart, i), i, tokenStart);
        } else {
          m_error = true;
        }
        break;
      case 1:
        if (IsWhite(c)) Next(2, i, tokenStart);
        else m_error = true;
        break;
      case 2:
        DigitsUntil(m_parsedTimestamp.tm_mday, c, IsWhite(c), len, 0, i, tokenStart);
        break;
      case 3:
        if (IsAlpha(c)) break;
        if (IsWhite(c)) {
          TakeName(m_parsedTimestamp.tm_mon, GetMonthNumberFromStr(m_toParse, tokenStart, i), i, tokenStart);
        } else {
          m_error = true;
        }
        break;
      case 4:
        if (IsDigit(c)) {
          Accumulate(m_parsedTimestamp.tm_year, c);
        } else if (IsWhite(c) && len == 4) {
          m_parsedTimestamp.tm_year -= 1900;
          Next(5, i, tokenStart);
        } else if (IsWhite(c) && len == 2) {
          m_parsedTimestamp.tm_year += 100;
          Next(5, i, tokenStart);
        } else {
          m_error = true;
        }
        break;
      case 5:
        DigitsUntil(m_parsedTimestamp.tm_hour, c, c == ':', len, 2, i, tokenStart);
        break;
      case 6:
        DigitsUntil(m_parsedTimestamp.tm_min, c, c == ':', len, 2, i, tokenStart);
        break;
      case 7:
        DigitsUntil(m_parsedTimestamp.tm_sec, c, IsWhite(c), len, 2, i, tokenStart);
        break;
      case 8:
        if ((IsAlpha(c) || IsDigit(c) || c == '+' || c == '-') && len < 5) m_tz[len] = c;
        else m_error = true;
        break;
      default:
        m_error = true;
    }
  }

 private:
  // A week day or month name ends its state; -1 (no such name) is an error.
  void TakeName(int& field, int number, size_t i, size_t& tokenStart) {
    if (number < 0) {
      m_error = true;
      return;
    }
    field = number;
    Next(m_state + 1, i, tokenStart);
  }

  bool ZoneIsUtc() const override {
    const size_t len = std::strlen(m_tz);
    if (len == 0) return true;
    if (len < 3) return false;
    const std::string lower = StringUtils::ToLower(m_tz);
    if (lower.compare(0, 3, "gmt") == 0 || lower.compare(0, 3, "utc") == 0 || lower.compare(0, 3, "uct") == 0) {
      return true;
    }
    if (m_tz[0] == 'Z') return true;
    return (m_tz[0] == '+' || m_tz[0] == '-') && m_tz[1] == '0' && m_tz[2] == '0' && m_tz[3] == '0';
  }
};

class ISO_8601DateParser : public DateParser {
 public:
  using DateParser::DateParser;

  int FinalState() const override { return 7; }

  void Step(char c, size_t i, size_t& tokenStart) override {
    const size_t len = i - tokenStart;
    switch (m_state) {
      case 0:
        if (IsDigit(c)) Accumulate(m_parsedTimestamp.tm_year, c);
        else if (c == '-' && len == 4) {
          m_parsedTimestamp.tm_year -= 1900;
          Next(1, i, tokenStart);
        } else m_error = true;
        break;
      case 1:
        if (IsDigit(c)) Accumulate(m_parsedTimestamp.tm_mon, c);
        else if (c == '-' && len == 2) {
          m_parsedTimestamp.tm_mon -= 1;
          Next(2, i, tokenStart);
        } else m_error = true;
        break;
      case 2:
        DigitsUntil(m_parsedTimestamp.tm_mday, c, c == 'T', len, 2, i, tokenStart);
        break;
      case 3:
        DigitsUntil(m_parsedTimestamp.tm_hour, c, c == ':', len, 2, i, tokenStart);
        break;
      case 4:
        DigitsUntil(m_parsedTimestamp.tm_min, c, c == ':', len, 2, i, tokenStart);
        break;
      case 5:
        if (IsDigit(c)) Accumulate(m_parsedTimestamp.tm_sec, c);
        else if ((c == 'Z' || c == '+' || c == '-') && len == 2) StartZone(c, i, tokenStart);
        else if (c == '.' && len == 2) Next(6, i, tokenStart);
        else m_error = true;
        break;
      case 6:
        if (IsDigit(c)) break;
        if ((c == 'Z' || c == '+' || c == '-') && len == 3) StartZone(c, i, tokenStart);
        else m_error = true;
        break;
      case 7:
        ZoneChar(c, len);
        break;
      default:
        m_error = true;
    }
  }

  bool ZoneIsUtc() const override { return std::strcmp(m_tz, "Z") == 0 || std::strcmp(m_tz, "+00:00") == 0; }

 protected:
  void StartZone(char c, size_t i, size_t& tokenStart) {
    m_tz[0] = c;
    Next(7, i, tokenStart);
  }
  // The 2nd to 6th zone characters.
  void ZoneChar(char c, size_t len) {
    if ((IsDigit(c) || c == ':') && len < 5) m_tz[len + 1] = c;
    else m_error = true;
  }
};

class ISO_8601BasicDateParser : public ISO_8601DateParser {
 public:
  using ISO_8601DateParser::ISO_8601DateParser;

  int FinalState() const override { return 7; }

  void Step(char c, size_t i, size_t& tokenStart) override {
    const size_t len = i - tokenStart;
    switch (m_state) {
      case 0:
        if (!IsDigit(c)) {
          m_error = true;
        } else if (Accumulate(m_parsedTimestamp.tm_year, c) && len + 1 == 4) {
          m_parsedTimestamp.tm_year -= 1900;
          Next(1, i, tokenStart);
        }
        break;
      case 1:
        if (!IsDigit(c)) {
          m_error = true;
        } else if (Accumulate(m_parsedTimestamp.tm_mon, c) && len + 1 == 2) {
          m_parsedTimestamp.tm_mon -= 1;
          Next(2, i, tokenStart);
        }
        break;
      case 2:
        DigitsUntil(m_parsedTimestamp.tm_mday, c, c == 'T', len, 2, i, tokenStart);
        break;
      case 3:
      case 4:
      case 5: {
        int& field = m_state == 3   ? m_parsedTimestamp.tm_hour
                     : m_state == 4 ? m_parsedTimestamp.tm_min
                                    : m_parsedTimestamp.tm_sec;
        if (!IsDigit(c)) m_error = true;
        else if (Accumulate(field, c) && len + 1 == 2) Next(m_state + 1, i, tokenStart);
        break;
      }
      case 6:
        if ((c == 'Z' || c == '+' || c == '-') && (len == 0 || len == 3)) StartZone(c, i, tokenStart);
        else if (IsDigit(c) && len < 4) break;
        else m_error = true;
        break;
      case 7:
        ZoneChar(c, len);
        break;
      default:
        m_error = true;
    }
  }

  bool ZoneIsUtc() const override { return std::strcmp(m_tz, "Z") == 0 || std::strcmp(m_tz, "+0000") == 0; }
};

// Nanoseconds of whole seconds; dates beyond the 64-bit range (about 1677 to
// 2262) saturate, so a far expiry still compares as the far future.
int64_t SecondsToNanos(int64_t seconds) {
  const int64_t limit = std::numeric_limits<int64_t>::max() / NANOS_PER_SECOND;
  if (seconds > limit) return std::numeric_limits<int64_t>::max();
  if (seconds < -limit) return std::numeric_limits<int64_t>::min();
  return seconds * NANOS_PER_SECOND;
}

std::string Format(const tm& fields, const char* formatStr) {
  char buffer[MAX_LEN];
  const size_t n = std::strftime(buffer, sizeof(buffer), formatStr, &fields);
  return std::string(buffer, n);
}

// Day and month names of the RFC 822 form are English in every locale, not
// strftime's %a and %b: an HTTP date (the Date header, signing, expiry texts)
// is read by a peer as the protocol's English names, and a host application's
// LC_TIME must not change what is sent.
std::string FormatRfc822(const tm& fields, const char* rest) {
  const int wday = fields.tm_wday >= 0 && fields.tm_wday < 7 ? fields.tm_wday : 0;
  const int mon = fields.tm_mon >= 0 && fields.tm_mon < 12 ? fields.tm_mon : 0;
  std::string f = std::string(kWeekDays[wday]) + ", %d " + kMonths[mon] + " %Y %H:%M:%S" + rest;
  return Format(fields, f.c_str());
}

}  // namespace

DateTime::DateTime() : m_time(FromNanos(0)), m_valid(true) {}

DateTime::DateTime(const std::chrono::system_clock::time_point& timepointToAssign)
    : m_time(timepointToAssign), m_valid(true) {}

DateTime::DateTime(int64_t millisSinceEpoch) : m_time(FromNanos(MillisToNanos(millisSinceEpoch))), m_valid(true) {}

DateTime::DateTime(double secondsSinceEpoch) : m_valid(true) { *this = secondsSinceEpoch; }

DateTime::DateTime(const std::string& timestamp, DateFormat format) : m_time(FromNanos(0)), m_valid(true) {
  ConvertTimestampStringToTimePoint(timestamp.c_str(), format);
}

DateTime::DateTime(const char* timestamp, DateFormat format) : m_time(FromNanos(0)), m_valid(true) {
  ConvertTimestampStringToTimePoint(timestamp, format);
}

DateTime DateTime::operator+(const std::chrono::milliseconds& a) const {
  return DateTime(FromNanos(SaturatingAdd(ToNanos(m_time), MillisToNanos(a.count()))));
}

DateTime DateTime::operator-(const std::chrono::milliseconds& a) const {
  const int64_t n = MillisToNanos(a.count());
  return DateTime(FromNanos(SaturatingAdd(ToNanos(m_time), n == std::numeric_limits<int64_t>::min()
                                                               ? std::numeric_limits<int64_t>::max()
                                                               : -n)));
}

DateTime& DateTime::operator=(double secondsSinceEpoch) {
  const double millis = secondsSinceEpoch * 1000.0f;
  // NaN reads as the epoch; values beyond the range saturate.
  int64_t whole = 0;
  if (millis >= 9.2e18) whole = std::numeric_limits<int64_t>::max();
  else if (millis <= -9.2e18) whole = std::numeric_limits<int64_t>::min();
  else if (millis == millis) whole = static_cast<int64_t>(millis);
  m_time = FromNanos(MillisToNanos(whole));
  m_valid = true;
  return *this;
}

DateTime& DateTime::operator=(int64_t millisSinceEpoch) {
  m_time = FromNanos(MillisToNanos(millisSinceEpoch));
  m_valid = true;
  return *this;
}

DateTime& DateTime::operator=(const std::chrono::system_clock::time_point& timepointToAssign) {
  m_time = timepointToAssign;
  m_valid = true;
  return *this;
}

DateTime& DateTime::operator=(const std::string& timestamp) {
  *this = DateTime(timestamp, DateFormat::Auto);
  return *this;
}

void DateTime::ConvertTimestampStringToTimePoint(const char* timestamp, DateFormat format) {
  RFC822DateParser rfc(timestamp);
  ISO_8601DateParser iso(timestamp);
  ISO_8601BasicDateParser basic(timestamp);
  DateParser* winner = nullptr;
  switch (format) {
    case DateFormat::RFC822: winner = &rfc; break;
    case DateFormat::ISO_8601: winner = &iso; break;
    case DateFormat::ISO_8601Basic: winner = &basic; break;
    case DateFormat::Auto: break;
    default: m_valid = false; return;
  }
  if (winner != nullptr) {
    winner->Parse();
    if (!winner->WasParseSuccessful()) winner = nullptr;
  } else {
    for (DateParser* p : {static_cast<DateParser*>(&rfc), static_cast<DateParser*>(&iso),
                          static_cast<DateParser*>(&basic)}) {
      p->Parse();
      if (p->WasParseSuccessful()) {
        winner = p;
        break;
      }
    }
  }
  if (winner == nullptr) {
    m_valid = false;
    return;
  }
  int64_t seconds;
  if (winner->ShouldIParseThisAsUTC()) {
    seconds = Time::TimeGM(&winner->GetParsedTimestamp());
  } else {
    ZYL_LOGSTREAM_WARN(CLASS_TAG, "Non-UTC timestamp detected. This is always a bug. Make the world a better place "
                                  "and fix whatever sent you this timestamp: "
                                      << timestamp);
    seconds = Time::MkTime(&winner->GetParsedTimestamp());
  }
  m_time = FromNanos(SecondsToNanos(seconds));
  m_valid = true;
}

std::string DateTime::ToLocalTimeString(DateFormat format) const {
  const tm fields = GetTimeStruct(true);
  switch (format) {
    case DateFormat::RFC822: return FormatRfc822(fields, " %Z");
    case DateFormat::ISO_8601: return Format(fields, "%Y-%m-%dT%H:%M:%SZ");
    case DateFormat::ISO_8601Basic: return Format(fields, "%Y%m%dT%H%M%SZ");
    default: return std::string();
  }
}

std::string DateTime::ToLocalTimeString(const char* formatStr) const { return Format(GetTimeStruct(true), formatStr); }

std::string DateTime::ToGmtString(DateFormat format) const {
  const tm fields = GetTimeStruct(false);
  switch (format) {
    case DateFormat::RFC822: return FormatRfc822(fields, " GMT");
    case DateFormat::ISO_8601: return Format(fields, "%Y-%m-%dT%H:%M:%SZ");
    case DateFormat::ISO_8601Basic: return Format(fields, "%Y%m%dT%H%M%SZ");
    default: return std::string();
  }
}

std::string DateTime::ToGmtString(const char* formatStr) const { return Format(GetTimeStruct(false), formatStr); }

double DateTime::SecondsWithMSPrecision() const { return static_cast<double>(ToNanos(m_time)) / 1e9; }

int64_t DateTime::Seconds() const { return ToNanos(m_time) / NANOS_PER_SECOND; }

int64_t DateTime::Millis() const { return ToNanos(m_time) / NANOS_PER_MILLI; }

tm DateTime::ConvertTimestampToLocalTimeStruct() const {
  tm t;
  Time::LocalTime(&t, Seconds());
  return t;
}

tm DateTime::ConvertTimestampToGmtStruct() const {
  tm t;
  Time::GMTime(&t, Seconds());
  return t;
}

tm DateTime::GetTimeStruct(bool localTime) const {
  return localTime ? ConvertTimestampToLocalTimeStruct() : ConvertTimestampToGmtStruct();
}

int DateTime::GetYear(bool localTime) const { return GetTimeStruct(localTime).tm_year + 1900; }
int DateTime::GetMonth(bool localTime) const { return GetTimeStruct(localTime).tm_mon; }
int DateTime::GetDay(bool localTime) const { return GetTimeStruct(localTime).tm_mday; }
int DateTime::GetDayOfWeek(bool localTime) const { return GetTimeStruct(localTime).tm_wday; }
int DateTime::GetHour(bool localTime) const { return GetTimeStruct(localTime).tm_hour; }
int DateTime::GetMinute(bool localTime) const { return GetTimeStruct(localTime).tm_min; }
int DateTime::GetSecond(bool localTime) const { return GetTimeStruct(localTime).tm_sec; }
bool DateTime::IsDST(bool localTime) const { return GetTimeStruct(localTime).tm_isdst > 0; }

DateTime DateTime::Now() { return DateTime(std::chrono::system_clock::now()); }

int64_t DateTime::CurrentTimeMillis() { return Now().Millis(); }

std::string DateTime::CalculateLocalTimestampAsString(const char* formatStr) {
  return Now().ToLocalTimeString(formatStr);
}

std::string DateTime::CalculateGmtTimestampAsString(const char* formatStr) { return Now().ToGmtString(formatStr); }

std::string DateTime::CalculateGmtTimeWithMsPrecision() {
  const DateTime now = Now();
  std::string text = now.ToGmtString("%Y-%m-%d %H:%M:%S");
  if (!text.empty()) {
    int64_t ms = now.Millis() % 1000;
    if (ms < 0) ms += 1000;
    text += '.';
    text += static_cast<char>('0' + ms / 100);
    text += static_cast<char>('0' + (ms / 10) % 10);
    text += static_cast<char>('0' + ms % 10);
  }
  return text;
}

int DateTime::CalculateCurrentHour() { return Now().GetHour(true); }

double DateTime::ComputeCurrentTimestampInOrvaneFormat() { return Now().SecondsWithMSPrecision(); }

std::chrono::milliseconds DateTime::Diff(const DateTime& a, const DateTime& b) {
  // Differences beyond the 64-bit range saturate.
  const int64_t x = ToNanos(a.m_time), y = ToNanos(b.m_time);
  int64_t d;
  if (__builtin_sub_overflow(x, y, &d)) {
    d = x < y ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return std::chrono::milliseconds(d / NANOS_PER_MILLI);
}

}  // namespace Utils
}  // namespace Zyl
