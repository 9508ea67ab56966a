// Prints UTC timestamps in a fixed offset from GMT and parses such text back
// to UTC, with one ICU date-format pattern. One converter serves one thread.
#pragma once

#include <cstdint>

#include <unicode/uversion.h>

#include "AutoValueMap.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "talvik_wstring.h"

U_NAMESPACE_BEGIN
class GregorianCalendar;
class SimpleDateFormat;
U_NAMESPACE_END

namespace Talvik {
namespace Support {

class ILogger;

// The offsets; each maps to an ICU custom zone ("GMT-12:00" ... "GMT+14:00").
// Value 10 has no zone and is refused like every value above 39.
enum Timezone : int32_t {
    TZ_GMT_MINUS_12_00 = 0,
    TZ_GMT_MINUS_11_00 = 1,
    TZ_GMT_MINUS_10_00 = 2,
    TZ_GMT_MINUS_9_30 = 3,
    TZ_GMT_MINUS_9_00 = 4,
    TZ_GMT_MINUS_8_00 = 5,
    TZ_GMT_MINUS_7_00 = 6,
    TZ_GMT_MINUS_6_00 = 7,
    TZ_GMT_MINUS_5_00 = 8,
    TZ_GMT_MINUS_4_30 = 9,
    TZ_GMT_MINUS_3_30 = 11,
    TZ_GMT_MINUS_3_00 = 12,
    TZ_GMT_MINUS_2_00 = 13,
    TZ_GMT_MINUS_1_00 = 14,
    TZ_GMT = 15,
    TZ_GMT_PLUS_1_00 = 16,
    TZ_GMT_PLUS_2_00 = 17,
    TZ_GMT_PLUS_3_00 = 18,
    TZ_GMT_PLUS_3_30 = 19,
    TZ_GMT_PLUS_4_00 = 20,
    TZ_GMT_PLUS_4_30 = 21,
    TZ_GMT_PLUS_5_00 = 22,
    TZ_GMT_PLUS_5_30 = 23,
    TZ_GMT_PLUS_5_45 = 24,
    TZ_GMT_PLUS_6_00 = 25,
    TZ_GMT_PLUS_6_30 = 26,
    TZ_GMT_PLUS_7_00 = 27,
    TZ_GMT_PLUS_8_00 = 28,
    TZ_GMT_PLUS_8_30 = 29,
    TZ_GMT_PLUS_8_45 = 30,
    TZ_GMT_PLUS_9_00 = 31,
    TZ_GMT_PLUS_9_30 = 32,
    TZ_GMT_PLUS_10_00 = 33,
    TZ_GMT_PLUS_10_30 = 34,
    TZ_GMT_PLUS_11_00 = 35,
    TZ_GMT_PLUS_12_00 = 36,
    TZ_GMT_PLUS_12_45 = 37,
    TZ_GMT_PLUS_13_00 = 38,
    TZ_GMT_PLUS_14_00 = 39
};

class TimestampTzConverter {
public:
    // Makes the GMT format at once, so a pattern that ICU refuses throws
    // "DataConvAlgorithmError" here. The logger is borrowed and may be null.
    TimestampTzConverter(const talvik_wstring& in_pattern, ILogger* in_logger);
    ~TimestampTzConverter();
    TimestampTzConverter(const TimestampTzConverter&) = delete;
    TimestampTzConverter& operator=(const TimestampTzConverter&) = delete;

    // The UTC instant as text in the zone (milliseconds at most); a zone
    // value without a zone throws "InvalidTimezone".
    talvik_wstring ConvertTimestampToString(const TDWTimestamp& in_timestamp,
                                            Timezone in_timezone) const;
    // The UTC timestamp of text in the pattern (a zone field is honoured).
    // A result outside the timestamp's range throws "InvalidDatetimeValue".
    TDWTimestamp ConvertStringToUTCTimestamp(const talvik_wstring& in_text) const;

private:
    icu::SimpleDateFormat* GetFormat(Timezone in_timezone) const;

    talvik_wstring m_pattern;
    ILogger* m_logger;
    // Both conversions are const but grow the formats and reuse the calendar.
    mutable AutoValueMap<Timezone, icu::SimpleDateFormat> m_formats;
    icu::GregorianCalendar* m_calendar;
};

}  // namespace Support
}  // namespace Talvik
