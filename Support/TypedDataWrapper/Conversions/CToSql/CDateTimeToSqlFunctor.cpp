// Application dates, times and timestamps into SQL date-time values and as
// text. Nothing is ever rounded: a fraction the column cannot hold is an
// error.
#include "TypedDataWrapper/ConversionFunctors/CDateTimeToSqlFunctor.h"

#include <sql.h>
#include <sqlext.h>

#include <ctime>

#include "CCommonToSqlFunctor.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/DateTimeTypesConversion.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace Talvik {
namespace Support {
namespace CDateTimeToSql {

// The longest text: "-YYYY-MM-DD HH:MM:SS." and nine digits.
constexpr uint32_t MAX_TEXT = 30;

template <typename M>
EncodingType TargetEncoding(const M& in_members)
{
    return in_members.m_targetEncoding;
}
inline EncodingType TargetEncoding(const CToSqlMembersTargetLength&) { return ENC_UTF_8; }
inline EncodingType TargetEncoding(const CToSqlMembersTimeText&) { return ENC_UTF_8; }

template <TDWType S, typename M>
uint32_t UnitOf(const M& in_members)
{
    return CToSql::IsWideTextTarget(S) ? EncodingInfo::GetNumBytesInCodeUnit(TargetEncoding(in_members))
                                       : 1;
}

// Fraction digits of the column or C type: 0 to 9.
inline uint32_t Digits(int16_t in_precision)
{
    return in_precision < 0 ? 0 : in_precision > 9 ? 9 : static_cast<uint32_t>(in_precision);
}

// Whether a fraction in nanoseconds has no more than in_digits digits.
inline bool FractionFits(uint32_t in_fraction, uint32_t in_digits)
{
    return in_fraction % talvik_pow10(static_cast<int32_t>(9 - in_digits)) == 0;
}

inline char* PutDigits(char* out_text, uint32_t in_value, int in_count)
{
    for (int i = in_count - 1; i >= 0; --i) {
        out_text[i] = static_cast<char>('0' + in_value % 10);
        in_value /= 10;
    }
    return out_text + in_count;
}

// "YYYY-MM-DD", with a leading "-" for a negative year; returns the end.
inline char* PutDate(char* out_text, int16_t in_year, uint16_t in_month, uint16_t in_day)
{
    if (in_year < 0)
        *out_text++ = '-';
    out_text = PutDigits(out_text, static_cast<uint32_t>(in_year < 0 ? -in_year : in_year), 4);
    *out_text++ = '-';
    out_text = PutDigits(out_text, in_month, 2);
    *out_text++ = '-';
    return PutDigits(out_text, in_day, 2);
}

inline char* PutTime(char* out_text, uint16_t in_hour, uint16_t in_minute, uint16_t in_second)
{
    out_text = PutDigits(out_text, in_hour, 2);
    *out_text++ = ':';
    out_text = PutDigits(out_text, in_minute, 2);
    *out_text++ = ':';
    return PutDigits(out_text, in_second, 2);
}

// Writes in_count characters of narrow text into the SQL buffer, widened for
// wide targets; false when the widening fails.
template <TDWType S, typename M>
bool Emit(const M& in_members, const char* in_text, uint32_t in_count, void* out_target)
{
    if constexpr (CToSql::IsWideTextTarget(S)) {
        const EncodingType encoding = TargetEncoding(in_members);
        return CToSql::WidenAscii(in_text, in_count, out_target,
                                  in_count * EncodingInfo::GetNumBytesInCodeUnit(encoding),
                                  encoding);
    } else {
        (void)in_members;
        std::memcpy(out_target, in_text, in_count);
        return true;
    }
}

void PostOverflow(IConversionListener& in_listener)
{
    in_listener.Post(ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
}
void PostOutOfRange(IConversionListener& in_listener)
{
    in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
}

}  // namespace CDateTimeToSql

namespace CDateToSql {

using namespace CDateTimeToSql;

template <bool Wide, TDWType S, typename M>
void Run(const M& in_members, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    static_assert(!Wide, "a date is no character source");
    SQL_DATE_STRUCT date;
    std::memcpy(&date, in_source, sizeof(date));
    if constexpr (S == TDW_SQL_TYPE_DATE) {
        (void)in_members;
        (void)in_listener;
        io_targetLength = static_cast<int32_t>(sizeof(TDWDate));
        // Copied unchecked: the constructor would refuse an invalid date.
        TDWDate value;
        value.Year = date.year;
        value.Month = date.month;
        value.Day = date.day;
        CToSql::Store(value, out_target);
    } else if constexpr (S == TDW_SQL_TYPE_TIMESTAMP) {
        (void)in_members;
        (void)in_listener;
        io_targetLength = static_cast<int32_t>(sizeof(TDWTimestamp));
        TDWTimestamp value;
        value.Year = date.year;
        value.Month = date.month;
        value.Day = date.day;
        value.Hour = value.Minute = value.Second = 0;
        value.Fraction = 0;
        CToSql::Store(value, out_target);
    } else {
        if (!TDWDate::Validate(date.year, date.month, date.day)) {
            PostOverflow(in_listener);
            return;
        }
        char text[MAX_TEXT];
        const uint32_t count = static_cast<uint32_t>(PutDate(text, date.year, date.month, date.day) - text);
        const uint32_t space = CToSqlDecodeLength(io_targetLength);
        const uint32_t bytes = count * UnitOf<S>(in_members);
        io_targetLength = static_cast<int32_t>(bytes);
        if (!out_target)
            return;
        if (space < bytes || !Emit<S>(in_members, text, count, out_target))
            PostOutOfRange(in_listener);
    }
}

}  // namespace CDateToSql

namespace CTimeToSql {

using namespace CDateTimeToSql;

template <bool Wide, TDWType S, typename M>
void Run(const M& in_members, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    static_assert(!Wide, "a time is no character source");
    SQL_TIME_STRUCT time;
    std::memcpy(&time, in_source, sizeof(time));
    if (!TDWTime::Validate(time.hour, time.minute, time.second, 0)) {
        PostOverflow(in_listener);
        return;
    }
    if constexpr (S == TDW_SQL_TYPE_TIME) {
        (void)in_members;
        // The C time has no fraction: its six bytes are the length.
        io_targetLength = 6;
        CToSql::Store(TDWTime(time.hour, time.minute, time.second, 0), out_target);
    } else if constexpr (S == TDW_SQL_TYPE_TIMESTAMP) {
        (void)in_members;
        io_targetLength = static_cast<int32_t>(sizeof(TDWTimestamp));
        // Today's date in local time.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        TDWTimestamp value;
        value.Year = static_cast<int16_t>(local.tm_year + 1900);
        value.Month = static_cast<uint16_t>(local.tm_mon + 1);
        value.Day = static_cast<uint16_t>(local.tm_mday);
        value.Hour = time.hour;
        value.Minute = time.minute;
        value.Second = time.second;
        value.Fraction = 0;
        CToSql::Store(value, out_target);
    } else {
        // The length and the zeros both follow the member, so the text and
        // its length never disagree.
        const uint32_t digits = Digits(in_members.m_fractionalPrecision);
        const uint32_t whole = 8 + (digits > 0 && in_members.m_keepZeroFraction ? digits + 1 : 0);
        const uint32_t unit = UnitOf<S>(in_members);
        const uint32_t space = CToSqlDecodeLength(io_targetLength) / unit;
        io_targetLength = static_cast<int32_t>(whole * unit);
        if (!out_target)
            return;
        if (space < 8) {
            PostOutOfRange(in_listener);
            return;
        }
        char text[MAX_TEXT];
        PutTime(text, time.hour, time.minute, time.second);
        text[8] = '.';
        std::memset(text + 9, '0', 9);
        // Fraction zeros that do not fit are cut; a full stop only stands
        // with a zero after it.
        uint32_t count = space < whole ? space : whole;
        if (count == 9)
            count = 8;
        if (!Emit<S>(in_members, text, count, out_target)) {
            PostOutOfRange(in_listener);
            return;
        }
        // A cut text reports what was written, so that no unwritten byte
        // becomes part of the value.
        if (count < whole)
            io_targetLength = static_cast<int32_t>(count * unit);
    }
}

}  // namespace CTimeToSql

namespace CTimestampToSql {

using namespace CDateTimeToSql;

// Passes every result on and remembers whether the text primitive refused
// the value (22008, 22001), when it wrote nothing.
class RefusalListener : public IConversionListener {
public:
    explicit RefusalListener(IConversionListener& in_next) : m_next(in_next) {}
    void Post(const ConversionResult& in_result) override
    {
        m_refused = m_refused || in_result.m_conversionState == CONV_DATETIME_FIELD_OVERFLOW ||
                    in_result.m_conversionState == CONV_STRING_TRUNCATION_ERR;
        m_next.Post(in_result);
    }
    bool Refused() const { return m_refused; }

private:
    IConversionListener& m_next;
    bool m_refused = false;
};

// The targets that take only a valid timestamp.
template <TDWType S, typename M>
void RunValid(const M& in_members, const SQL_TIMESTAMP_STRUCT& ts, const TDWTimestamp& value,
              void* out_target, int32_t& io_targetLength, IConversionListener& in_listener)
{
    if (!TDWTimestamp::Validate(value)) {
        PostOverflow(in_listener);
        return;
    }
    if constexpr (S == TDW_SQL_TYPE_DATE) {
        (void)in_members;
        if (ts.hour || ts.minute || ts.second || ts.fraction) {
            PostOverflow(in_listener);
            return;
        }
        io_targetLength = static_cast<int32_t>(sizeof(TDWDate));
        CToSql::Store(TDWDate(ts.year, ts.month, ts.day), out_target);
    } else if constexpr (S == TDW_SQL_TYPE_TIME) {
        if (!FractionFits(ts.fraction, Digits(in_members.m_fractionalPrecision))) {
            PostOverflow(in_listener);
            return;
        }
        CToSql::Store(TDWTime(ts.hour, ts.minute, ts.second, ts.fraction), out_target);
    } else {
        // The text is the shared primitive's, made narrow in scratch storage
        // of the space counted in characters, then widened for wide text.
        const uint32_t unit = UnitOf<S>(in_members);
        const uint32_t space = CToSqlDecodeLength(io_targetLength) / unit;
        char text[MAX_TEXT];
        int32_t length = static_cast<int32_t>(space < MAX_TEXT ? space : MAX_TEXT);
        RefusalListener noted(in_listener);
        DateTimeTypesConversion::ConvertCTimestampToChar(
            ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, ts.fraction,
            in_members.m_fractionalPrecision, text, length, &noted, in_members.m_keepZeroFraction);
        if (noted.Refused())
            return;
        io_targetLength = static_cast<int32_t>(static_cast<uint32_t>(length) * unit);
        if (out_target && !Emit<S>(in_members, text, static_cast<uint32_t>(length), out_target))
            in_listener.Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
    }
}


template <bool Wide, TDWType S, typename M>
void Run(const M& in_members, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    static_assert(!Wide, "a timestamp is no character source");
    SQL_TIMESTAMP_STRUCT ts;
    std::memcpy(&ts, in_source, sizeof(ts));
    TDWTimestamp value;
    value.Year = ts.year;
    value.Month = ts.month;
    value.Day = ts.day;
    value.Hour = ts.hour;
    value.Minute = ts.minute;
    value.Second = ts.second;
    value.Fraction = ts.fraction;
    if constexpr (S == TDW_SQL_TYPE_TIMESTAMP) {
        io_targetLength = static_cast<int32_t>(sizeof(TDWTimestamp));
        CToSql::Store(value, out_target);
        // A fraction of a second or more is no fraction: its text would drop
        // the whole seconds it holds and the value would go out changed.
        if (ts.fraction >= 1000000000u ||
            !FractionFits(ts.fraction, Digits(in_members.m_fractionalPrecision)))
            PostOverflow(in_listener);
    } else {
        RunValid<S>(in_members, ts, value, out_target, io_targetLength, in_listener);
    }
}

}  // namespace CTimestampToSql

#define PLENTH_CDATE_DEFINE(C, S, M, H) PLENTH_CTOSQL_DEFINE(CDateToSql, C, S, M, H)
#define PLENTH_CTIME_DEFINE(C, S, M, H) PLENTH_CTOSQL_DEFINE(CTimeToSql, C, S, M, H)
#define PLENTH_CTIMESTAMP_DEFINE(C, S, M, H) PLENTH_CTOSQL_DEFINE(CTimestampToSql, C, S, M, H)
PLENTH_CTOSQL_DATE_PAIRS(PLENTH_CDATE_DEFINE)
PLENTH_CTOSQL_TIME_PAIRS(PLENTH_CTIME_DEFINE)
PLENTH_CTOSQL_TIMESTAMP_PAIRS(PLENTH_CTIMESTAMP_DEFINE)

}  // namespace Support
}  // namespace Talvik
