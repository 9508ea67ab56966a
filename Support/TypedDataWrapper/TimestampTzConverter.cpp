/*
 * Converts between timestamps and text under one ICU date pattern, with the timestamp side in GMT.
 * Printing turns the fields into an instant through a fresh GMT calendar and hands it to the
 * format of the requested zone; parsing turns text into an instant with the GMT format and reads
 * the fields back from m_calendar. Formats are built on first use and kept per zone in m_formats,
 * which const methods also fill. Both directions use proleptic Gregorian calendars, so early dates
 * survive the round trip, and ICU statuses go through CheckStatus.
 */
#include "TypedDataWrapper/TimestampTzConverter.h"

#include <cstdlib>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/utypes.h>

#include "DateTimeCommon.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "LocalizableString.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace Support {

namespace {

// Indexed by the numeric value of Timezone, so the order must follow that enum. The null entry at
// index 10 has no zone, and GetFormat refuses it just as it refuses an index outside 0 to 39.
const char* const ZONE_IDS[40] = {
    "GMT-12:00", "GMT-11:00", "GMT-10:00", "GMT-9:30",  "GMT-9:00",  "GMT-8:00",  "GMT-7:00",
    "GMT-6:00",  "GMT-5:00",  "GMT-4:30",  nullptr,     "GMT-3:30",  "GMT-3:00",  "GMT-2:00",
    "GMT-1:00",  "GMT",       "GMT+1:00",  "GMT+2:00",  "GMT+3:00",  "GMT+3:30",  "GMT+4:00",
    "GMT+4:30",  "GMT+5:00",  "GMT+5:30",  "GMT+5:45",  "GMT+6:00",  "GMT+6:30",  "GMT+7:00",
    "GMT+8:00",  "GMT+8:30",  "GMT+8:45",  "GMT+9:00",  "GMT+9:30",  "GMT+10:00", "GMT+10:30",
    "GMT+11:00", "GMT+12:00", "GMT+12:45", "GMT+13:00", "GMT+14:00"};

// Logs a failure or warning status of an ICU call, throws on a failure and
// resets the status.
void CheckStatus(UErrorCode& io_status, ILogger* in_logger, const char* in_operation,
                 const char* in_icuFunction)
{
    // ICU failure codes lie above U_ZERO_ERROR and warnings below it. A missing logger silences
    // the message but not the exception.
    if (U_FAILURE(io_status)) {
        if (in_logger) {
            Impl::LogAndOrTr4ce(in_logger, Impl::LTT_ERROR, true, __FILE__, "Talvik::Support",
                                "TimestampTzConverter", in_operation, __LINE__,
                                "ICU Function %s returned an error: %s", in_icuFunction,
                                u_errorName(io_status));
        }
        // Cleared before the throw because an ICU call given a failing status returns without
        // doing its work.
        io_status = U_ZERO_ERROR;
        TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                                    talvik_wstring("DataConvAlgorithmError")));
    }
    if (io_status < U_ZERO_ERROR && in_logger &&
        Impl::WillLogOrTr4ce(in_logger, LOG_WARNING)) {
        Impl::LogAndOrTr4ce(in_logger, Impl::LTT_WARNING, true, __FILE__, "Talvik::Support",
                            "TimestampTzConverter", in_operation, __LINE__,
                            "ICU Function %s returned an warning: %s", in_icuFunction,
                            u_errorName(io_status));
    }
    io_status = U_ZERO_ERROR;
}

// A GMT calendar with the Gregorian rules for every date and its fields at 0.
icu::GregorianCalendar* MakeEmptyCalendar(ILogger* in_logger, const char* in_operation)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::GregorianCalendar> calendar(
        new icu::GregorianCalendar(*icu::TimeZone::getGMT(), status));
    CheckStatus(status, in_logger, in_operation, "GregorianCalendar::GregorianCalendar");
    // The cutover is the lowest finite double, so every date falls after it and none gets Julian
    // rules. ICU's default would switch calendars in October 1582.
    calendar->setGregorianChange(-1.7976931348623157e308, status);
    CheckStatus(status, in_logger, in_operation, "GregorianCalendar::setGregorianChange");
    // A new calendar starts at the current time. Zeroing the fields keeps the present date and
    // clock out of the result when a pattern does not supply them all.
    calendar->set(UCAL_YEAR, 0);
    calendar->set(UCAL_MONTH, 0);
    calendar->set(UCAL_DAY_OF_MONTH, 0);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    return calendar.release();
}

int32_t GetField(const icu::GregorianCalendar& in_calendar, UCalendarDateFields in_field,
                 ILogger* in_logger, const char* in_icuFunction)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = in_calendar.get(in_field, status);
    CheckStatus(status, in_logger, "ConvertStringToUTCTimestamp", in_icuFunction);
    return value;
}

}  // namespace

TimestampTzConverter::TimestampTzConverter(const talvik_wstring& in_pattern, ILogger* in_logger)
    : m_pattern(in_pattern), m_logger(in_logger), m_calendar(nullptr)
{
    // Building the GMT format here makes a bad pattern fail at construction, and leaves the format
    // ready for parsing. It comes before m_calendar is allocated, since the destructor does not
    // run for a constructor that throws.
    GetFormat(TZ_GMT);
    m_calendar = MakeEmptyCalendar(m_logger, "TimestampTzConverter");
}

TimestampTzConverter::~TimestampTzConverter()
{
    delete m_calendar;
}

// Returns the cached format for the zone or builds and caches it. The pointer stays owned by
// m_formats, so callers must not delete it. A failure on the way caches nothing.
icu::SimpleDateFormat* TimestampTzConverter::GetFormat(Timezone in_timezone) const
{
    auto found = m_formats.find(in_timezone);
    if (found != m_formats.end())
        return found->second;
    const int32_t index = static_cast<int32_t>(in_timezone);
    if (index < 0 || index > 39 || !ZONE_IDS[index])
        TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                                    talvik_wstring("InvalidTimezone")));
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern =
        m_pattern.GetImpl() ? *m_pattern.GetImpl() : icu::UnicodeString();
    std::unique_ptr<icu::SimpleDateFormat> format(new icu::SimpleDateFormat(pattern, status));
    const std::string function =
        "SimpleDateFormat::SimpleDateFormat(" + m_pattern.GetAsAnsiString(ENC_UTF_8) + ")";
    CheckStatus(status, m_logger, "GetFormat", function.c_str());
    // The format prints with a calendar of its own: it too must follow the
    // Gregorian rules before 1582, or old dates print in the Julian calendar.
    std::unique_ptr<icu::GregorianCalendar> calendar(MakeEmptyCalendar(m_logger, "GetFormat"));
    // setCalendar copies the calendar, so the local one may be destroyed. The zone must be set
    // afterwards, because it belongs to the format's calendar and a later setCalendar would put
    // GMT back.
    format->setCalendar(*calendar);
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(ZONE_IDS[index], -1,
                                                                           US_INV)));
    icu::SimpleDateFormat* result = format.release();
    m_formats.TakeOwnership(in_timezone, result);
    return result;
}

// Reads the fields as GMT; the zone affects only the printed text. With a pattern that shows the
// time, 12:00 printed for "GMT+5:30" comes out as 17:30.
talvik_wstring TimestampTzConverter::ConvertTimestampToString(const TDWTimestamp& in_timestamp,
                                                              Timezone in_timezone) const
{
    // A fraction that no timestamp holds is refused rather than folded into
    // the seconds.
    if (in_timestamp.Fraction > 999999999u)
        DateTimeImpl::ThrowKind(SI_ERR_INVALID_DATETIME_VALUE);
    std::unique_ptr<icu::GregorianCalendar> calendar(
        MakeEmptyCalendar(m_logger, "ConvertTimestampToString"));
    // Years before 1 are years of the era before the common era, set through
    // the era: a negative year in a lenient calendar would land one year off
    // from what the parse (which negates a BC year) reads back.
    if (in_timestamp.Year < 0) {
        // Year -44 becomes year 44 of the BC era. Widening before the negation lets -32768 become
        // 32768, which int16_t cannot hold.
        calendar->set(UCAL_ERA, icu::GregorianCalendar::BC);
        calendar->set(UCAL_YEAR, -int32_t(in_timestamp.Year));
    } else {
        calendar->set(UCAL_ERA, icu::GregorianCalendar::AD);
        calendar->set(UCAL_YEAR, in_timestamp.Year);
    }
    // ICU counts months from 0, so January goes in as 0.
    calendar->set(UCAL_MONTH, int32_t(in_timestamp.Month) - 1);
    calendar->set(UCAL_DAY_OF_MONTH, in_timestamp.Day);
    calendar->set(UCAL_HOUR_OF_DAY, in_timestamp.Hour);
    calendar->set(UCAL_MINUTE, in_timestamp.Minute);
    calendar->set(UCAL_SECOND, in_timestamp.Second);
    // The fraction is in nanoseconds and ICU keeps milliseconds: 123456789 becomes 123 and the
    // lower six digits are dropped.
    calendar->set(UCAL_MILLISECOND, static_cast<int32_t>(in_timestamp.Fraction / 1000000));
    icu::SimpleDateFormat* format = GetFormat(in_timezone);
    UErrorCode status = U_ZERO_ERROR;
    const UDate instant = calendar->getTime(status);
    CheckStatus(status, m_logger, "ConvertTimestampToString", "Calendar::getTime");
    std::unique_ptr<icu::UnicodeString> text(new icu::UnicodeString());
    format->format(instant, *text);
    talvik_wstring result;
    result.SetImpl(text.release());
    return result;
}

TDWTimestamp TimestampTzConverter::ConvertStringToUTCTimestamp(const talvik_wstring& in_text) const
{
    const char* operation = "ConvertStringToUTCTimestamp";
    std::unique_ptr<icu::GregorianCalendar> calendar(MakeEmptyCalendar(m_logger, operation));
    icu::ParsePosition position(0);
    const icu::UnicodeString text = in_text.GetImpl() ? *in_text.GetImpl() : icu::UnicodeString();
    // The fields are parsed into a local calendar, since a zone named in the text can change that
    // calendar's offset.
    GetFormat(TZ_GMT)->parse(text, *calendar, position);
    UErrorCode status = U_ZERO_ERROR;
    const UDate instant = calendar->getTime(status);
    CheckStatus(status, m_logger, operation, "Calendar::getTime");
    // Only the instant passes to m_calendar, which stays in GMT, so the fields read below are UTC:
    // 17:30 at GMT+5:30 reads back as 12:00. Each conversion overwrites this shared calendar, so
    // the fields must be read before another one starts.
    m_calendar->setTime(instant, status);
    CheckStatus(status, m_logger, operation, "Calendar::setTime");
    const int32_t millisecond =
        GetField(*m_calendar, UCAL_MILLISECOND, m_logger, "Calendar::get(UCAL_MILLISECOND)");
    const int32_t second = GetField(*m_calendar, UCAL_SECOND, m_logger, "Calendar::get(UCAL_SECOND)");
    const int32_t minute = GetField(*m_calendar, UCAL_MINUTE, m_logger, "Calendar::get(UCAL_MINUTE)");
    const int32_t hour =
        GetField(*m_calendar, UCAL_HOUR_OF_DAY, m_logger, "Calendar::get(UCAL_HOUR_OF_DAY)");
    const int32_t day =
        GetField(*m_calendar, UCAL_DAY_OF_MONTH, m_logger, "Calendar::get(UCAL_DAY_OF_MONTH)");
    const int32_t month =
        GetField(*m_calendar, UCAL_MONTH, m_logger, "Calendar::get(UCAL_MONTH)") + 1;
    int32_t year = GetField(*m_calendar, UCAL_YEAR, m_logger, "Calendar::get(UCAL_YEAR)");
    const int32_t era = GetField(*m_calendar, UCAL_ERA, m_logger, "Calendar::get(UCAL_ERA)");
    // Era 0 is BC, where ICU still gives a positive year; negating it mirrors
    // ConvertTimestampToString.
    if (era == 0)
        year = -year;
    // Text can name an instant beyond any timestamp: that is a value error,
    // not a broken invariant.
    if (year > 32767 || year < -32768 || month < 0 || month > 65535 || day < 0 || day > 65535 ||
        hour < 0 || hour > 65535 || minute < 0 || minute > 65535 || second < 0 ||
        second > 65535 || millisecond < 0)
        DateTimeImpl::ThrowKind(SI_ERR_INVALID_DATETIME_VALUE);
    // The range check above makes these casts lossless; without it year 40000 would wrap to
    // -25536. At most 999 milliseconds give 999000000, which fits the 32-bit fraction and stays
    // below its limit.
    return TDWTimestamp(static_cast<int16_t>(year), static_cast<uint16_t>(month),
                        static_cast<uint16_t>(day), static_cast<uint16_t>(hour),
                        static_cast<uint16_t>(minute), static_cast<uint16_t>(second),
                        static_cast<uint32_t>(millisecond) * 1000000u);
}

}  // namespace Support
}  // namespace Talvik
