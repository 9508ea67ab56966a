#include "TypedDataWrapper/Conversions/CIntervalTypesConversion.h"

#include <sql.h>
#include <sqltypes.h>

#include <string>
#include <type_traits>

#include "EncodingInfo.h"
#include "IWStringConverter.h"
#include "IntervalText.h"
#include "Platform.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

// The day-time kinds (C type, SQL type, SQL value type) and the year-month
// kinds; every pair within a family is one member.
#define TALVIK_DAY_TIME_KINDS(X, A)                                                               \
    X(A, TDW_C_INTERVAL_DAY, TDW_SQL_INTERVAL_DAY, TDWSingleFieldInterval)                        \
    X(A, TDW_C_INTERVAL_DAY_TO_HOUR, TDW_SQL_INTERVAL_DAY_TO_HOUR, TDWDayHourInterval)            \
    X(A, TDW_C_INTERVAL_DAY_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDWDayMinuteInterval)      \
    X(A, TDW_C_INTERVAL_DAY_TO_SECOND, TDW_SQL_INTERVAL_DAY_TO_SECOND, TDWDaySecondInterval)      \
    X(A, TDW_C_INTERVAL_HOUR, TDW_SQL_INTERVAL_HOUR, TDWSingleFieldInterval)                      \
    X(A, TDW_C_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDWHourMinuteInterval)   \
    X(A, TDW_C_INTERVAL_HOUR_TO_SECOND, TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDWHourSecondInterval)   \
    X(A, TDW_C_INTERVAL_MINUTE, TDW_SQL_INTERVAL_MINUTE, TDWSingleFieldInterval)                  \
    X(A, TDW_C_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_INTERVAL_MINUTE_TO_SECOND,                      \
      TDWMinuteSecondInterval)                                                                    \
    X(A, TDW_C_INTERVAL_SECOND, TDW_SQL_INTERVAL_SECOND, TDWSecondInterval)
#define TALVIK_YEAR_MONTH_KINDS(X, A)                                                             \
    X(A, TDW_C_INTERVAL_MONTH, TDW_SQL_INTERVAL_MONTH, TDWSingleFieldInterval)                    \
    X(A, TDW_C_INTERVAL_YEAR, TDW_SQL_INTERVAL_YEAR, TDWSingleFieldInterval)                      \
    X(A, TDW_C_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDWYearMonthInterval)

// The same lists again for the targets of each source: a macro cannot
// expand inside its own expansion.
#define TALVIK_DAY_TIME_TARGETS(X, A)                                                               \
    X(A, TDW_C_INTERVAL_DAY, TDW_SQL_INTERVAL_DAY, TDWSingleFieldInterval)                        \
    X(A, TDW_C_INTERVAL_DAY_TO_HOUR, TDW_SQL_INTERVAL_DAY_TO_HOUR, TDWDayHourInterval)            \
    X(A, TDW_C_INTERVAL_DAY_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDWDayMinuteInterval)      \
    X(A, TDW_C_INTERVAL_DAY_TO_SECOND, TDW_SQL_INTERVAL_DAY_TO_SECOND, TDWDaySecondInterval)      \
    X(A, TDW_C_INTERVAL_HOUR, TDW_SQL_INTERVAL_HOUR, TDWSingleFieldInterval)                      \
    X(A, TDW_C_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDWHourMinuteInterval)   \
    X(A, TDW_C_INTERVAL_HOUR_TO_SECOND, TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDWHourSecondInterval)   \
    X(A, TDW_C_INTERVAL_MINUTE, TDW_SQL_INTERVAL_MINUTE, TDWSingleFieldInterval)                  \
    X(A, TDW_C_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_INTERVAL_MINUTE_TO_SECOND,                      \
      TDWMinuteSecondInterval)                                                                    \
    X(A, TDW_C_INTERVAL_SECOND, TDW_SQL_INTERVAL_SECOND, TDWSecondInterval)
#define TALVIK_YEAR_MONTH_TARGETS(X, A)                                                             \
    X(A, TDW_C_INTERVAL_MONTH, TDW_SQL_INTERVAL_MONTH, TDWSingleFieldInterval)                    \
    X(A, TDW_C_INTERVAL_YEAR, TDW_SQL_INTERVAL_YEAR, TDWSingleFieldInterval)                      \
    X(A, TDW_C_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDWYearMonthInterval)

namespace Talvik {
namespace Support {

namespace {

// A kind's fields as units of its family: day 0, hour 1, minute 2, second 3,
// or year 0, month 1.
struct KindShape {
    bool isYearMonth;
    int start;
    int end;
};

// In the order of the C kinds 21 to 33 (and SQL kinds 65 to 77).
const KindShape kShapes[13] = {
    {false, 0, 0}, {false, 0, 1}, {false, 0, 2}, {false, 0, 3}, {false, 1, 1},
    {false, 1, 2}, {false, 1, 3}, {false, 2, 2}, {false, 2, 3}, {true, 1, 1},
    {false, 3, 3}, {true, 0, 0},  {true, 0, 1},
};

const KindShape& ShapeOf(TDWType in_type)
{
    const int index = in_type >= TDW_SQL_INTERVAL_DAY ? in_type - TDW_SQL_INTERVAL_DAY
                                                      : in_type - TDW_C_INTERVAL_DAY;
    return kShapes[index];
}

const uint64_t kDayTimeSizes[4] = {86400, 3600, 60, 1};
const uint64_t kYearMonthSizes[2] = {12, 1};

void PostUnknownOverflow(IConversionListener* in_listener)
{
    in_listener->Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_UNKNOWN));
}

uint32_t DigitCount(uint64_t in_value)
{
    uint32_t digits = 1;
    while (in_value >= 10) {
        in_value /= 10;
        ++digits;
    }
    return digits;
}

// The structure's fields by unit, and its fraction.
void ReadFields(const tagSQL_INTERVAL_STRUCT& in_source, bool in_isYearMonth,
                uint32_t (&out_fields)[4], uint32_t& out_fraction)
{
    if (in_isYearMonth) {
        out_fields[0] = in_source.intval.year_month.year;
        out_fields[1] = in_source.intval.year_month.month;
        out_fields[2] = out_fields[3] = 0;
        out_fraction = 0;
        return;
    }
    out_fields[0] = in_source.intval.day_second.day;
    out_fields[1] = in_source.intval.day_second.hour;
    out_fields[2] = in_source.intval.day_second.minute;
    out_fields[3] = in_source.intval.day_second.second;
    out_fraction = in_source.intval.day_second.fraction;
}

template <typename V>
void StoreFields(const uint32_t (&in_fields)[4], int in_start, int in_end, uint32_t in_fraction,
                 V& out_target)
{
    int member = 0;
    for (int unit = in_start; unit <= in_end; ++unit)
        out_target.*(V::s_members[member++]) = in_fields[unit];
    // The bound keeps the compiler from reading past a kind without a fraction.
    const int members = static_cast<int>(std::extent<decltype(V::s_members)>::value);
    if (V::s_shape.HasFraction && member < members)
        out_target.*(V::s_members[member]) = in_fraction;
}

// The field moves of one pair: carry, fold or split the leading field, copy
// the shared fields, and post once when a non-zero field is dropped.
void CopyFields(const tagSQL_INTERVAL_STRUCT& in_source, const KindShape& in_from,
                const KindShape& in_to, int16_t in_sourceFractionPrecision,
                int16_t in_targetFractionPrecision, uint32_t in_targetLeadingPrecision,
                uint32_t (&out_fields)[4], uint32_t& out_fraction, IConversionListener* in_listener)
{
    const uint64_t* sizes = in_from.isYearMonth ? kYearMonthSizes : kDayTimeSizes;
    const bool isNegative = in_source.interval_sign == SQL_TRUE;
    uint32_t source[4];
    uint32_t sourceFraction = 0;
    ReadFields(in_source, in_from.isYearMonth, source, sourceFraction);
    for (uint32_t& field : out_fields)
        field = 0;
    out_fraction = 0;
    bool dropped = false;

    const int from = in_from.start;
    const int to = in_to.start;
    if (from == to) {
        out_fields[to] = source[from];
    } else if (from < to) {
        uint64_t sum = 0;
        for (int unit = from; unit <= to && unit <= in_from.end; ++unit)
            sum += uint64_t(source[unit]) * (sizes[unit] / sizes[to]);
        out_fields[to] = CIntervalTypesConversion::CheckIntervalLeadingPrecision(
            sum, isNegative, in_targetLeadingPrecision, in_listener);
    } else {
        uint32_t rest = source[from];
        for (int unit = to; unit <= from && unit <= in_to.end; ++unit) {
            const uint32_t unitSize = static_cast<uint32_t>(sizes[unit] / sizes[from]);
            out_fields[unit] = rest / unitSize;
            rest %= unitSize;
        }
        dropped = rest != 0;
    }
    const int last = from > to ? from : to;
    for (int unit = last + 1; unit <= in_from.end && unit <= in_to.end; ++unit)
        out_fields[unit] = source[unit];
    for (int unit = (in_to.end > last ? in_to.end : last) + 1; unit <= in_from.end; ++unit)
        dropped = dropped || source[unit] != 0;

    const bool sourceHasSeconds = !in_from.isYearMonth && in_from.end == 3;
    const bool targetHasSeconds = !in_to.isYearMonth && in_to.end == 3;
    if (sourceHasSeconds && !targetHasSeconds)
        dropped = dropped || sourceFraction != 0;
    if (dropped)
        PostUnknownOverflow(in_listener);
    if (sourceHasSeconds && targetHasSeconds) {
        out_fraction = CTSConvertFractionalSeconds(sourceFraction, in_sourceFractionPrecision,
                                                   in_targetFractionPrecision, in_listener);
    }
}

// The interval-literal body of a C interval; false after posting.
bool BuildText(const tagSQL_INTERVAL_STRUCT& in_source, TDWType in_type,
               uint32_t in_leadingPrecision, int16_t in_fractionPrecision, bool in_pad,
               std::string& out_text, IConversionListener* in_listener)
{
    const KindShape& shape = ShapeOf(in_type);
    uint32_t all[4];
    uint32_t fraction = 0;
    ReadFields(in_source, shape.isYearMonth, all, fraction);
    static const uint32_t kDayTimeLimits[4] = {999999999, 23, 59, 59};
    static const uint32_t kYearMonthLimits[2] = {999999999, 11};
    const uint32_t* limits = shape.isYearMonth ? kYearMonthLimits : kDayTimeLimits;
    uint32_t fields[5];
    uint32_t count = 0;
    for (int unit = shape.start; unit <= shape.end; ++unit) {
        const uint32_t limit = unit == shape.start ? 999999999u : limits[unit];
        if (all[unit] > limit) {
            PostUnknownOverflow(in_listener);
            return false;
        }
        fields[count++] = all[unit];
    }
    const bool hasSeconds = !shape.isYearMonth && shape.end == 3;
    if (hasSeconds && fraction > 999999999u) {
        PostUnknownOverflow(in_listener);
        return false;
    }
    if (DigitCount(fields[0]) > in_leadingPrecision) {
        in_listener->Post(ConversionResult::MAKE_INVALID_LEADING_PRECISION());
        return false;
    }
    if (hasSeconds) {
        if (in_fractionPrecision <= 0) {
            fraction = 0;  // not written, not examined
        } else if (in_fractionPrecision < 10 && fraction >= talvik_pow10(in_fractionPrecision)) {
            in_listener->Post(ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
            fraction = 0;
        }
        fields[count++] = fraction;
    }
    static const char kDayTimeSeparators[] = " ::.";
    static const char kYearMonthSeparators[] = "-";
    const char* separators =
        shape.isYearMonth ? kYearMonthSeparators : kDayTimeSeparators + shape.start;
    return IntervalText::Write(fields, count, hasSeconds, separators,
                               in_source.interval_sign == SQL_TRUE, in_leadingPrecision, in_pad,
                               in_fractionPrecision, out_text);
}

}  // namespace

uint32_t CTSConvertFractionalSeconds(uint32_t in_fraction, int16_t in_sourcePrecision,
                                     int16_t in_targetPrecision, IConversionListener* in_listener)
{
    if (in_sourcePrecision < 0 || in_targetPrecision < 0) {
        PostUnknownOverflow(in_listener);
        return 0;
    }
    if (in_sourcePrecision == 0 || in_targetPrecision == 0) {
        if (in_fraction != 0)
            PostUnknownOverflow(in_listener);
        return 0;
    }
    if (in_sourcePrecision == in_targetPrecision)
        return in_fraction;
    if (in_sourcePrecision > in_targetPrecision) {
        const uint64_t scale = talvik_pow10(in_sourcePrecision - in_targetPrecision);
        if (in_fraction % scale != 0) {
            PostUnknownOverflow(in_listener);
            return 0;
        }
        return static_cast<uint32_t>(in_fraction / scale);
    }
    const uint64_t scale = talvik_pow10(in_targetPrecision - in_sourcePrecision);
    if (in_fraction > 4294967295u / scale) {
        PostUnknownOverflow(in_listener);
        return 0;
    }
    return static_cast<uint32_t>(in_fraction * scale);
}

uint32_t CIntervalTypesConversion::CheckIntervalLeadingPrecision(uint64_t in_value, bool,
                                                                 uint32_t in_leadingPrecision,
                                                                 IConversionListener* in_listener)
{
    if (in_value > 4294967295u || DigitCount(in_value) > in_leadingPrecision) {
        PostUnknownOverflow(in_listener);
        return 0;
    }
    return static_cast<uint32_t>(in_value);
}

template <TDWType CType, TDWType SqlType, typename V>
void CIntervalTypesConversion::CopyFieldsCIntervalToSqlInterval(
    const tagSQL_INTERVAL_STRUCT& in_source, int16_t in_sourceFractionPrecision, uint32_t,
    V& out_target, int16_t in_targetFractionPrecision, uint32_t in_targetLeadingPrecision,
    IConversionListener* in_listener)
{
    const KindShape& to = ShapeOf(SqlType);
    uint32_t fields[4];
    uint32_t fraction = 0;
    CopyFields(in_source, ShapeOf(CType), to, in_sourceFractionPrecision,
               in_targetFractionPrecision, in_targetLeadingPrecision, fields, fraction,
               in_listener);
    StoreFields(fields, to.start, to.end, fraction, out_target);
}

template <TDWType CType, TDWType SqlType, typename V>
void CIntervalTypesConversion::ConvertCIntervalToSqlInterval(
    const tagSQL_INTERVAL_STRUCT& in_source, int16_t in_sourceFractionPrecision,
    uint32_t in_sourceLeadingPrecision, V& out_target, int16_t in_targetFractionPrecision,
    uint32_t in_targetLeadingPrecision, int32_t& out_length, IConversionListener* in_listener)
{
    out_target = V();
    const bool isNegative = in_source.interval_sign == SQL_TRUE;
    CopyFieldsCIntervalToSqlInterval<CType, SqlType>(in_source, in_sourceFractionPrecision,
                                                     in_sourceLeadingPrecision, out_target,
                                                     in_targetFractionPrecision,
                                                     in_targetLeadingPrecision, in_listener);
    out_target.IsNegative = isNegative;
    out_length = static_cast<int32_t>(sizeof(V));
    if (DigitCount(out_target.*(V::s_members[0])) > in_targetLeadingPrecision) {
        in_listener->Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(
            isNegative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE));
    }
}

template <TDWType CType>
void CIntervalTypesConversion::ConvertCIntervalToSqlChar(const tagSQL_INTERVAL_STRUCT& in_source,
                                                         uint32_t in_leadingPrecision,
                                                         int16_t in_fractionPrecision,
                                                         char* out_target, int32_t& io_length,
                                                         IConversionListener* in_listener,
                                                         bool in_padLeadingField)
{
    std::string text;
    if (!BuildText(in_source, CType, in_leadingPrecision, in_fractionPrecision,
                   in_padLeadingField, text, in_listener)) {
        return;
    }
    const int32_t n = static_cast<int32_t>(text.size());
    if (io_length < n) {
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        return;
    }
    if (out_target)
        text.copy(out_target, text.size());
    io_length = n;
}

template <TDWType CType>
void CIntervalTypesConversion::ConvertCIntervalToSqlWChar(
    const tagSQL_INTERVAL_STRUCT& in_source, uint32_t in_leadingPrecision,
    int16_t in_fractionPrecision, void* out_target, EncodingType in_encoding, int32_t& io_length,
    IConversionListener* in_listener, bool in_padLeadingField)
{
    std::string text;
    if (!BuildText(in_source, CType, in_leadingPrecision, in_fractionPrecision,
                   in_padLeadingField, text, in_listener)) {
        return;
    }
    const int32_t bytes =
        static_cast<int32_t>(text.size()) * EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    if (io_length < bytes) {
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        return;
    }
    if (out_target && !Platform::GetWStringConverterOrFallback()->ConvertFromASCIIString(
                          text.data(), static_cast<int>(text.size()), out_target, io_length,
                          in_encoding, false)) {
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        return;
    }
    io_length = bytes;
}

void CIntervalTypesConversion::ConvertCIntervalSecondToSqlExactNumeric(
    const tagSQL_INTERVAL_STRUCT& in_source, int16_t in_sourceFractionPrecision,
    TDWExactNumericType& out_target, int16_t in_targetPrecision, int16_t in_targetScale,
    int32_t& out_length, IConversionListener* in_listener)
{
    const uint32_t second = in_source.intval.day_second.second;
    const uint32_t fraction = in_source.intval.day_second.fraction;
    const int16_t p = in_sourceFractionPrecision;
    if (p < 0 || p > 9 || (fraction != 0 && DigitCount(fraction) > static_cast<uint32_t>(p))) {
        PostUnknownOverflow(in_listener);
        return;
    }
    const uint32_t integerRoom =
        static_cast<uint32_t>(int32_t(in_targetPrecision) - int32_t(in_targetScale));
    // Digits the scale would cut must be zero: the value is stored exactly
    // or refused.
    const bool cutsDigits = in_targetScale < p &&
                            fraction % talvik_pow10(p - (in_targetScale < 0 ? 0 : in_targetScale)) != 0;
    if (DigitCount(second) > integerRoom || cutsDigits) {
        in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
        return;
    }
    const unsigned long long magnitude =
        static_cast<unsigned long long>(second) * talvik_pow10(p) + fraction;
    TDWExactNumericType value(magnitude, p, in_source.interval_sign == SQL_TRUE ? -1 : 1);
    if (p != in_targetScale) {
        bool outOfRange = false;
        value.SetScale(in_targetScale, outOfRange);
        if (outOfRange) {
            in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
            return;
        }
    }
    out_target = value;
    out_length = static_cast<int32_t>(sizeof(TDWExactNumericType));
}

#define TALVIK_INTERVAL_PAIR(FROM_C, TO_C, TO_SQL, TO_V)                                          \
    template void CIntervalTypesConversion::ConvertCIntervalToSqlInterval<FROM_C, TO_SQL, TO_V>(  \
        const tagSQL_INTERVAL_STRUCT&, int16_t, uint32_t, TO_V&, int16_t, uint32_t, int32_t&,     \
        IConversionListener*);                                                                    \
    template void CIntervalTypesConversion::CopyFieldsCIntervalToSqlInterval<FROM_C, TO_SQL,      \
                                                                             TO_V>(              \
        const tagSQL_INTERVAL_STRUCT&, int16_t, uint32_t, TO_V&, int16_t, uint32_t,               \
        IConversionListener*);
#define TALVIK_DAY_TIME_SOURCE(A, C, SQL, V) TALVIK_DAY_TIME_TARGETS(TALVIK_INTERVAL_PAIR, C)
#define TALVIK_YEAR_MONTH_SOURCE(A, C, SQL, V) TALVIK_YEAR_MONTH_TARGETS(TALVIK_INTERVAL_PAIR, C)
TALVIK_DAY_TIME_KINDS(TALVIK_DAY_TIME_SOURCE, _)
TALVIK_YEAR_MONTH_KINDS(TALVIK_YEAR_MONTH_SOURCE, _)

#define TALVIK_INTERVAL_TEXT(A, C, SQL, V)                                                        \
    template void CIntervalTypesConversion::ConvertCIntervalToSqlChar<C>(                         \
        const tagSQL_INTERVAL_STRUCT&, uint32_t, int16_t, char*, int32_t&, IConversionListener*,  \
        bool);                                                                                    \
    template void CIntervalTypesConversion::ConvertCIntervalToSqlWChar<C>(                        \
        const tagSQL_INTERVAL_STRUCT&, uint32_t, int16_t, void*, EncodingType, int32_t&,          \
        IConversionListener*, bool);
TALVIK_DAY_TIME_KINDS(TALVIK_INTERVAL_TEXT, _)
TALVIK_YEAR_MONTH_KINDS(TALVIK_INTERVAL_TEXT, _)

}  // namespace Support
}  // namespace Talvik
