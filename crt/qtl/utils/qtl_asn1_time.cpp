#include "utils/qtl_asn1_time.h"

#include <cctype>
#include <ctime>

namespace {

enum ParserState {
  ON_YEAR_DIGIT_1,
  ON_YEAR_DIGIT_2,
  ON_YEAR_DIGIT_3,
  ON_YEAR_DIGIT_4,
  ON_MONTH_DIGIT_1,
  ON_MONTH_DIGIT_2,
  ON_DAY_DIGIT_1,
  ON_DAY_DIGIT_2,
  ON_HOUR_DIGIT_1,
  ON_HOUR_DIGIT_2,
  ON_MINUTE_DIGIT_1,
  ON_MINUTE_DIGIT_2,
  ON_SECOND_DIGIT_1,
  ON_SECOND_DIGIT_2,
  ON_SUBSECOND,
  ON_OFFSET_HOURS_DIGIT_1,
  ON_OFFSET_HOURS_DIGIT_2,
  ON_OFFSET_MINUTES_DIGIT_1,
  ON_OFFSET_MINUTES_DIGIT_2,
  FINISHED,
  PARSE_ERROR
};

struct Parser {
  ParserState state = ON_YEAR_DIGIT_1;
  struct tm time = {};
  int value = 0;
  bool local_time = true;
  int offset_hours = 0;
  int offset_minutes = 0;
  bool offset_negative = false;
};

// Accumulates one digit; on the field's last digit checks its range and
// stores it. Returns the next state.
ParserState Digit(Parser* p, char c, ParserState next, bool last, int min, int max, int* field, int bias) {
  if (!isdigit(static_cast<unsigned char>(c))) return PARSE_ERROR;
  p->value = p->value * 10 + (c - '0');
  if (!last) return next;
  int v = p->value;
  p->value = 0;
  if (v < min || v > max) return PARSE_ERROR;
  *field = v - bias;
  return next;
}

ParserState Step(Parser* p, char c) {
  struct tm* t = &p->time;
  switch (p->state) {
    case ON_YEAR_DIGIT_1: return Digit(p, c, ON_YEAR_DIGIT_2, false, 0, 0, nullptr, 0);
    case ON_YEAR_DIGIT_2: return Digit(p, c, ON_YEAR_DIGIT_3, false, 0, 0, nullptr, 0);
    case ON_YEAR_DIGIT_3: return Digit(p, c, ON_YEAR_DIGIT_4, false, 0, 0, nullptr, 0);
    case ON_YEAR_DIGIT_4: return Digit(p, c, ON_MONTH_DIGIT_1, true, 1900, 9999, &t->tm_year, 1900);
    case ON_MONTH_DIGIT_1: return Digit(p, c, ON_MONTH_DIGIT_2, false, 0, 0, nullptr, 0);
    case ON_MONTH_DIGIT_2: return Digit(p, c, ON_DAY_DIGIT_1, true, 1, 12, &t->tm_mon, 1);
    case ON_DAY_DIGIT_1: return Digit(p, c, ON_DAY_DIGIT_2, false, 0, 0, nullptr, 0);
    case ON_DAY_DIGIT_2: return Digit(p, c, ON_HOUR_DIGIT_1, true, 0, 31, &t->tm_mday, 0);
    case ON_HOUR_DIGIT_1: return Digit(p, c, ON_HOUR_DIGIT_2, false, 0, 0, nullptr, 0);
    case ON_HOUR_DIGIT_2: return Digit(p, c, ON_MINUTE_DIGIT_1, true, 0, 23, &t->tm_hour, 0);
    case ON_MINUTE_DIGIT_1: return Digit(p, c, ON_MINUTE_DIGIT_2, false, 0, 0, nullptr, 0);
    case ON_MINUTE_DIGIT_2: return Digit(p, c, ON_SECOND_DIGIT_1, true, 0, 59, &t->tm_min, 0);
    case ON_SECOND_DIGIT_1: return Digit(p, c, ON_SECOND_DIGIT_2, false, 0, 0, nullptr, 0);
    case ON_SECOND_DIGIT_2: return Digit(p, c, ON_SUBSECOND, true, 0, 59, &t->tm_sec, 0);
    case ON_SUBSECOND:
      if (c == '.' || isdigit(static_cast<unsigned char>(c))) return ON_SUBSECOND;
      if (c == 'Z' || c == 'z') {
        p->local_time = false;
        return FINISHED;
      }
      if (c == '-' || c == '+') {
        p->local_time = false;
        p->offset_negative = (c == '-');
        return ON_OFFSET_HOURS_DIGIT_1;
      }
      return PARSE_ERROR;
    case ON_OFFSET_HOURS_DIGIT_1: return Digit(p, c, ON_OFFSET_HOURS_DIGIT_2, false, 0, 0, nullptr, 0);
    case ON_OFFSET_HOURS_DIGIT_2: return Digit(p, c, ON_OFFSET_MINUTES_DIGIT_1, true, 0, 23, &p->offset_hours, 0);
    case ON_OFFSET_MINUTES_DIGIT_1: return Digit(p, c, ON_OFFSET_MINUTES_DIGIT_2, false, 0, 0, nullptr, 0);
    case ON_OFFSET_MINUTES_DIGIT_2: return Digit(p, c, FINISHED, true, 0, 59, &p->offset_minutes, 0);
    default: return PARSE_ERROR;
  }
}

}  // namespace

// A time with a zone is converted as UTC with timegm, which the C library of
// every platform this builds for offers: converting it as local time with
// mktime and then taking the process's UTC offset and daylight-saving flag
// back out misreads the instants whose digits fall in the local hour a
// daylight-saving change skips (in Europe/Berlin "20200329023000Z" comes out
// an hour off), so the same text would give another instant in another zone.
// A zoneless time is read as local time.
qtl_result qtl_asn1_time_to_nano_since_epoch_ticks(const char* asn1_time, uint32_t len, uint64_t* ticks) {
  QTL_ENSURE_REF_RES(asn1_time);
  QTL_ENSURE_REF_RES(ticks);
  Parser p;
  p.time.tm_isdst = -1;
  for (uint32_t i = 0; i < len && p.state != FINISHED; ++i) {
    p.state = Step(&p, asn1_time[i]);
    QTL_ENSURE_RES(p.state != PARSE_ERROR, QTL_ERR_INVALID_ARGUMENT);
  }
  QTL_ENSURE_RES(p.state == FINISHED || p.state == ON_SUBSECOND, QTL_ERR_INVALID_ARGUMENT);

  time_t converted;
  int64_t offset = 0;
  if (p.local_time) {
    converted = mktime(&p.time);
  } else {
    p.time.tm_isdst = 0;
    converted = timegm(&p.time);
    offset = static_cast<int64_t>(p.offset_hours) * 3600 + static_cast<int64_t>(p.offset_minutes) * 60;
    if (p.offset_negative) offset = -offset;
  }
  QTL_ENSURE_RES(converted >= 0, QTL_ERR_SAFETY);
  int64_t seconds = static_cast<int64_t>(converted);
  QTL_ENSURE_RES(seconds >= offset, QTL_ERR_SAFETY);
  uint64_t result = static_cast<uint64_t>(seconds - offset);
  QTL_ENSURE_RES(result <= UINT64_MAX / 1000000000ULL, QTL_ERR_SAFETY);
  *ticks = result * 1000000000ULL;
  return QTL_RESULT_OK;
}
