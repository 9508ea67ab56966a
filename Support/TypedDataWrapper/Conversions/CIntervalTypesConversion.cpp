/*
 * Converts ODBC interval structures to SQL interval values, to narrow or wide text, and, for
 * seconds, to exact numerics. For a value, the structure is spread into an array indexed by unit,
 * the units are folded, split or copied to the target's shape, and the result is stored through
 * the target type's member list. For text, the fields are validated and written from right to left
 * into an own buffer, which the narrow and wide writers then copy out. Failures go to the listener
 * and not to a return value, so a caller has to look there. The shape table, the kind numbers and
 * the kind lists have to stay in step.
 */
#include "TypedDataWrapper/Conversions/CIntervalTypesConversion.h"

#include <sql.h>
#include <sqltypes.h>

#include <cstring>
#include <type_traits>

#include "EncodingInfo.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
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
// Pairs are formed within a family only, because a month has no fixed number of days. That gives
// 10 x 10 day-time pairs and 3 x 3 year-month pairs.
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
// Has to name the same kinds as the source list above: a kind left out here gets no instance as a
// target, though it still has them as a source.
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
    // Decides what a unit number means: unit 0 is the day in one family and the year in the other,
    // so units may be compared only between shapes of the same family.
    bool isYearMonth;
    // The leading unit, the coarsest one the kind has.
    int start;
    // The last unit, included: a kind with one field has start equal to end.
    int end;
};

// In the order of the C kinds 21 to 33 (and SQL kinds 65 to 77).
const KindShape kShapes[13] = {
    {false, 0, 0}, {false, 0, 1}, {false, 0, 2}, {false, 0, 3}, {false, 1, 1},
    {false, 1, 2}, {false, 1, 3}, {false, 2, 2}, {false, 2, 3}, {true, 1, 1},
    {false, 3, 3}, {true, 0, 0},  {true, 0, 1},
};

// Finds the shape of a C or an SQL kind in the one table. C kind 24 and SQL kind 68 both give
// index 3, which is day to second. The index is not checked, so the type has to be an interval
// kind.
const KindShape& ShapeOf(TDWType in_type)
{
    // The comparison tells the two groups apart because the SQL interval numbers lie above the C
    // ones. GetLeadingFieldValue relies on the same order.
    const int index = in_type >= TDW_SQL_INTERVAL_DAY ? in_type - TDW_SQL_INTERVAL_DAY
                                                      : in_type - TDW_C_INTERVAL_DAY;
    return kShapes[index];
}

// Each unit in seconds, and below in months. Only quotients of two entries are used, and a coarser
// unit divided by a finer one leaves no remainder: 86400 / 60 gives 1440 minutes in a day.
const uint64_t kDayTimeSizes[4] = {86400, 3600, 60, 1};
const uint64_t kYearMonthSizes[2] = {12, 1};

// Posts an overflow without saying in which direction. It does not end the conversion: the caller
// decides whether to go on, often with a zero in place of the value.
void PostUnknownOverflow(IConversionListener* in_listener)
{
    in_listener->Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_UNKNOWN));
}

uint32_t DigitCount(uint64_t in_value)
{
    // Starts at one, so zero counts as one digit and a leading precision of 0 refuses even a zero.
    // 999 gives 3 and 1000 gives 4.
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
    // The two families share storage in a union, so only the member that belongs to the kind may
    // be read.
    if (in_isYearMonth) {
        out_fields[0] = in_source.intval.year_month.year;
        out_fields[1] = in_source.intval.year_month.month;
        // A year-month interval has two units; the other places are cleared so that the whole
        // array is set whichever family is read.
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

// Writes the units through the type's list of member pointers, which has to run from the leading
// field to the last, with the fraction after them. For hour to second, units 1, 2 and 3 go to
// members 0, 1 and 2, and the fraction to member 3.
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
    // Chosen by the source alone: source and target have to belong to the same family.
    const uint64_t* sizes = in_from.isYearMonth ? kYearMonthSizes : kDayTimeSizes;
    const bool isNegative = in_source.interval_sign == SQL_TRUE;
    uint32_t source[4];
    uint32_t sourceFraction = 0;
    ReadFields(in_source, in_from.isYearMonth, source, sourceFraction);
    // The steps below set only the units they reach, while StoreFields reads each unit of the
    // target. A day source with an hour-to-second target never sets minute and second, which have
    // to come out as zero.
    for (uint32_t& field : out_fields)
        field = 0;
    out_fraction = 0;
    bool dropped = false;

    const int from = in_from.start;
    const int to = in_to.start;
    if (from == to) {
        // The leading precision is not checked on this path; ConvertCIntervalToSqlInterval checks
        // the stored value afterwards.
        out_fields[to] = source[from];
    } else if (from < to) {
        // Folds coarser units into the target's leading one. 2 days, 3 hours and 15 minutes to
        // hours is 2 * 24 + 3 = 51; the 15 minutes are seen to further down. The sum needs 64
        // bits, since a 32-bit count of days times 86400 can pass 32 bits.
        uint64_t sum = 0;
        for (int unit = from; unit <= to && unit <= in_from.end; ++unit)
            sum += uint64_t(source[unit]) * (sizes[unit] / sizes[to]);
        out_fields[to] = CIntervalTypesConversion::CheckIntervalLeadingPrecision(
            sum, isNegative, in_targetLeadingPrecision, in_listener);
    } else {
        // Splits the source's leading field over coarser units. 51 hours to day to hour: 51 / 24
        // gives 2 days with rest 3, then 3 / 1 gives 3 hours with rest 0.
        uint32_t rest = source[from];
        for (int unit = to; unit <= from && unit <= in_to.end; ++unit) {
            const uint32_t unitSize = static_cast<uint32_t>(sizes[unit] / sizes[from]);
            out_fields[unit] = rest / unitSize;
            rest %= unitSize;
        }
        // A rest is left only when the target ends before the source's leading unit: 51 hours to
        // days alone keeps 2 days and loses 3 hours, while 48 hours lose nothing.
        dropped = rest != 0;
    }
    // The finer of the two leading units. Everything up to it was settled above, so the plain copy
    // starts after it: from hour to second into day to minute, the hour is split and the minute
    // copied.
    const int last = from > to ? from : to;
    for (int unit = last + 1; unit <= in_from.end && unit <= in_to.end; ++unit)
        out_fields[unit] = source[unit];
    // Looks for non-zero source units the target has no place for. It must not start before the
    // unit after last: for 48 hours to days, the hour field itself is not zero, yet it was carried
    // over whole as 2 days, and any loss there is already in the rest.
    for (int unit = (in_to.end > last ? in_to.end : last) + 1; unit <= in_from.end; ++unit)
        dropped = dropped || source[unit] != 0;

    const bool sourceHasSeconds = !in_from.isYearMonth && in_from.end == 3;
    const bool targetHasSeconds = !in_to.isYearMonth && in_to.end == 3;
    // The fraction belongs to the second, so a target without seconds loses it too.
    if (sourceHasSeconds && !targetHasSeconds)
        dropped = dropped || sourceFraction != 0;
    // One post covers all dropped fields, and the fields already moved are kept. A fold that did
    // not fit has made a post of its own before this.
    if (dropped)
        PostUnknownOverflow(in_listener);
    if (sourceHasSeconds && targetHasSeconds) {
        out_fraction = CTSConvertFractionalSeconds(sourceFraction, in_sourceFractionPrecision,
                                                   in_targetFractionPrecision, in_listener);
    }
}

// The SQL interval kind of a C interval kind.
constexpr TDWType SqlKindOf(TDWType in_cType)
{
    return static_cast<TDWType>(in_cType - TDW_C_INTERVAL_DAY + TDW_SQL_INTERVAL_DAY);
}

// The structure's fields, checked by the Validate of the kind's SQL value type.
template <TDWType CType>
bool ValidateFields(const tagSQL_INTERVAL_STRUCT& in_source)
{
    using V = typename TDWTypeMapping<SqlKindOf(CType)>::DataType;
    // Both names refer into the same union; each branch below uses the one that belongs to its
    // kind's family.
    const auto& ds = in_source.intval.day_second;
    const auto& ym = in_source.intval.year_month;
    // The arguments run from the leading field down, with the fraction last where the kind has
    // seconds. The final branch takes the five kinds that IsSingleFieldKind names.
    if constexpr (CType == TDW_C_INTERVAL_DAY_TO_HOUR)
        return V::Validate(ds.day, ds.hour);
    else if constexpr (CType == TDW_C_INTERVAL_DAY_TO_MINUTE)
        return V::Validate(ds.day, ds.hour, ds.minute);
    else if constexpr (CType == TDW_C_INTERVAL_DAY_TO_SECOND)
        return V::Validate(ds.day, ds.hour, ds.minute, ds.second, ds.fraction);
    else if constexpr (CType == TDW_C_INTERVAL_HOUR_TO_MINUTE)
        return V::Validate(ds.hour, ds.minute);
    else if constexpr (CType == TDW_C_INTERVAL_HOUR_TO_SECOND)
        return V::Validate(ds.hour, ds.minute, ds.second, ds.fraction);
    else if constexpr (CType == TDW_C_INTERVAL_MINUTE_TO_SECOND)
        return V::Validate(ds.minute, ds.second, ds.fraction);
    else if constexpr (CType == TDW_C_INTERVAL_SECOND)
        return V::Validate(ds.second, ds.fraction);
    else if constexpr (CType == TDW_C_INTERVAL_YEAR_TO_MONTH)
        return V::Validate(ym.year, ym.month);
    else
        return V::Validate(CIntervalTypesConversion::GetLeadingFieldValue<CType>(in_source));
}

// The second is left out on purpose of the table's shape: it has one unit but may carry a
// fraction, so its text is built by ConvertCIntervalToAnsiCharArray.
constexpr bool IsSingleFieldKind(TDWType in_cType)
{
    return in_cType == TDW_C_INTERVAL_DAY || in_cType == TDW_C_INTERVAL_HOUR ||
           in_cType == TDW_C_INTERVAL_MINUTE || in_cType == TDW_C_INTERVAL_MONTH ||
           in_cType == TDW_C_INTERVAL_YEAR;
}

// The leading precision the text is sized for. Unpadded, the leading field
// never needs more than its ten digits, so a huge precision allocates no more.
uint32_t TextLeadingPrecision(uint32_t in_leadingPrecision, bool in_pad)
{
    return in_pad || in_leadingPrecision < 10 ? in_leadingPrecision : 10;
}

// The widest padded leading field that the leading-field writer's short
// buffer length can hold (a sign and a terminator besides).
const uint32_t kMaxTextLeadingPrecision = 32765;

}  // namespace

// Rescales a fraction from one number of digits to another without rounding. 500 at precision 3
// becomes 5 at precision 1 and 500000 at precision 6. What cannot be held exactly is posted as an
// overflow and gives 0.
uint32_t CTSConvertFractionalSeconds(uint32_t in_fraction, int16_t in_sourcePrecision,
                                     int16_t in_targetPrecision, IConversionListener* in_listener)
{
    if (in_sourcePrecision < 0 || in_targetPrecision < 0) {
        PostUnknownOverflow(in_listener);
        return 0;
    }
    // With no digits on one side only a zero fraction can pass. Equal precisions are handled next
    // and return the fraction as it came, with no check of its digit count.
    if (in_sourcePrecision == 0 || in_targetPrecision == 0) {
        if (in_fraction != 0)
            PostUnknownOverflow(in_listener);
        return 0;
    }
    if (in_sourcePrecision == in_targetPrecision)
        return in_fraction;
    if (in_sourcePrecision > in_targetPrecision) {
        const uint64_t scale = talvik_pow10(in_sourcePrecision - in_targetPrecision);
        // The digits to be cut have to be zero: 520 from precision 3 to 1 has scale 100 and rest
        // 20, so it is refused and not shortened to 5.
        if (in_fraction % scale != 0) {
            PostUnknownOverflow(in_listener);
            return 0;
        }
        return static_cast<uint32_t>(in_fraction / scale);
    }
    const uint64_t scale = talvik_pow10(in_targetPrecision - in_sourcePrecision);
    // Dividing the limit tests the product before it is narrowed to 32 bits. From precision 3 to 9
    // the scale is 1000000, so 4294 passes and 4295 is refused.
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
    // The range is tested on the 64-bit value, before the cast could drop high bits. At precision
    // 3, 999 passes, while 1000 is posted and becomes 0.
    if (in_value > 4294967295u || DigitCount(in_value) > in_leadingPrecision) {
        PostUnknownOverflow(in_listener);
        return 0;
    }
    return static_cast<uint32_t>(in_value);
}

// Moves the fields only: it neither clears the target nor sets its sign, which
// ConvertCIntervalToSqlInterval does around this call. Members are written even when a field was
// dropped and posted.
template <TDWType CType, TDWType SqlType>
void CIntervalTypesConversion::CopyFieldsCIntervalToSqlInterval(
    const tagSQL_INTERVAL_STRUCT& in_source, int16_t in_sourceFractionPrecision, uint32_t,
    typename TDWTypeMapping<SqlType>::DataType& out_target, int16_t in_targetFractionPrecision,
    uint32_t in_targetLeadingPrecision, IConversionListener* in_listener)
{
    const KindShape& to = ShapeOf(SqlType);
    uint32_t fields[4];
    uint32_t fraction = 0;
    CopyFields(in_source, ShapeOf(CType), to, in_sourceFractionPrecision,
               in_targetFractionPrecision, in_targetLeadingPrecision, fields, fraction,
               in_listener);
    StoreFields(fields, to.start, to.end, fraction, out_target);
}

template <TDWType CType, TDWType SqlType>
void CIntervalTypesConversion::ConvertCIntervalToSqlInterval(
    const tagSQL_INTERVAL_STRUCT& in_source, int16_t in_sourceFractionPrecision,
    uint32_t in_sourceLeadingPrecision, typename TDWTypeMapping<SqlType>::DataType& out_target,
    int16_t in_targetFractionPrecision, uint32_t in_targetLeadingPrecision, int32_t& out_length,
    IConversionListener* in_listener)
{
    using V = typename TDWTypeMapping<SqlType>::DataType;
    // Starts from a fresh value, so nothing of the target's earlier content remains.
    out_target = V();
    const bool isNegative = in_source.interval_sign == SQL_TRUE;
    CopyFieldsCIntervalToSqlInterval<CType, SqlType>(in_source, in_sourceFractionPrecision,
                                                     in_sourceLeadingPrecision, out_target,
                                                     in_targetFractionPrecision,
                                                     in_targetLeadingPrecision, in_listener);
    // Set from the source whatever the fields became, so a value that ended as zero can still be
    // marked negative.
    out_target.IsNegative = isNegative;
    out_length = static_cast<int32_t>(sizeof(V));
    // Catches the leading fields that were copied or split without a precision check. 100 days at
    // leading precision 2 has 3 digits: it stays in the target and is posted as too large, or as
    // too small when negative. The length is set in either case.
    if (DigitCount(GetLeadingFieldValue<SqlType>(out_target)) > in_targetLeadingPrecision) {
        in_listener->Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(
            isNegative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE));
    }
}

template <TDWType T>
uint32_t CIntervalTypesConversion::GetLeadingFieldValue(
    const typename TDWTypeMapping<T>::DataType& in_value)
{
    // Decided at compile time, because the two kinds of source have different types and each
    // branch compiles only for its own. An SQL value keeps its leading field as the first entry of
    // its member list.
    if constexpr (T >= TDW_SQL_INTERVAL_DAY) {
        using V = typename TDWTypeMapping<T>::DataType;
        return in_value.*(V::s_members[0]);
    } else {
        const KindShape& shape = ShapeOf(T);
        uint32_t fields[4];
        uint32_t fraction = 0;
        ReadFields(in_value, shape.isYearMonth, fields, fraction);
        // For a C kind the shape tells which field leads: hour to minute starts at unit 1, the
        // hour.
        return fields[shape.start];
    }
}

// Writes the text backwards from the end of the buffer: fraction, then the two-digit fields, then
// the leading field. The text thus ends at the buffer's last byte, which BuildIntervalText uses to
// find its length. out_text points into out_buffer and is valid only as long as that buffer lives.
template <TDWType CType>
void CIntervalTypesConversion::ConvertCIntervalToAnsiCharArray(
    const tagSQL_INTERVAL_STRUCT& in_source, uint32_t in_leadingPrecision,
    int16_t in_fractionPrecision, AutoArrayPtr<char>& out_buffer, char*& out_text,
    IConversionListener* in_listener, bool in_padLeadingField)
{
    static_assert(!IsSingleFieldKind(CType), "single fields are written where they are used");
    const KindShape& shape = ShapeOf(CType);
    uint32_t fields[4];
    uint32_t fraction = 0;
    ReadFields(in_source, shape.isYearMonth, fields, fraction);
    const bool hasSeconds = !shape.isYearMonth && shape.end == 3;
    // Zero for kinds without seconds and for a precision of 0 or less; neither a point nor digits
    // are written then.
    const int16_t fractionDigits = hasSeconds && in_fractionPrecision > 0 ? in_fractionPrecision : 0;
    const uint32_t leadingPrecision = TextLeadingPrecision(in_leadingPrecision, in_padLeadingField);
    const uint32_t size =
        ConversionUtilities::ComputeCIntervalToSqlCharSize<CType>(leadingPrecision, fractionDigits);
    out_buffer = AutoArrayPtr<char>(size);
    char* const buffer = out_buffer.Get();
    char* at = buffer + size - 1;
    *at = '\0';
    if (fractionDigits > 0) {
        // From ten digits on no test is needed, as a 32-bit fraction is below 10^10. At precision
        // 3 a fraction of 1500 does not fit: it is posted and written as 000, and the text is
        // still finished.
        if (fractionDigits < 10 && fraction >= talvik_pow10(fractionDigits)) {
            in_listener->Post(ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
            fraction = 0;
        }
        // The lowest digit goes first, and the loop runs for the full precision, which supplies
        // the leading zeros: 45 at precision 3 writes 5, 4, 0 and reads .045.
        for (int16_t i = 0; i < fractionDigits; ++i) {
            *--at = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        *--at = '.';
    }
    // Indexed by unit - 1: a space before the hour, a colon before the minute and before the
    // second.
    static const char kDayTimeSeparators[] = " ::";
    for (int unit = shape.end; unit > shape.start; --unit) {
        // Each field after the leading one takes exactly two digits and a separator, so the
        // remainder keeps a larger number from needing more room than that.
        const uint32_t field = fields[unit] % 100;
        *--at = static_cast<char>('0' + field % 10);
        *--at = static_cast<char>('0' + field / 10);
        *--at = shape.isYearMonth ? '-' : kDayTimeSeparators[unit - 1];
    }
    // The leading field ends where the first separator (or the fraction's
    // point, or the terminator) stands: that place takes its terminator and
    // gets its own character back.
    const char following = *at;
    // The length passed ends at the character just saved and includes it as the place of the
    // terminator. With 3 days and 4 hours, that place is the space of " 04"; putting it back joins
    // the parts to "3 04".
    out_text = ConversionUtilities::GetLeadingIntervalField(
        fields[shape.start], in_source.interval_sign == SQL_TRUE, leadingPrecision, buffer,
        static_cast<int16_t>(at - buffer + 1), in_padLeadingField);
    *at = following;
}

template <TDWType CType>
bool CIntervalTypesConversion::BuildIntervalText(const tagSQL_INTERVAL_STRUCT& in_source,
                                                 uint32_t in_leadingPrecision,
                                                 int16_t in_fractionPrecision,
                                                 AutoArrayPtr<char>& io_buffer, char*& out_text,
                                                 uint32_t& out_length,
                                                 IConversionListener* in_listener,
                                                 bool in_padLeadingField)
{
    // Validation comes first, so the text steps see only fields the SQL value type accepts. A
    // false return has been posted here, and the output length is then not set.
    if (!ValidateFields<CType>(in_source)) {
        PostUnknownOverflow(in_listener);
        return false;
    }
    const uint32_t leading = GetLeadingFieldValue<CType>(in_source);
    const uint32_t leadingPrecision = TextLeadingPrecision(in_leadingPrecision, in_padLeadingField);
    // The digits are held against the precision the caller gave, not the one reduced for sizing.
    // The second test protects the cast of the buffer length to a short: 32765 digits, a sign and
    // a terminator make 32767, the largest it holds.
    if (DigitCount(leading) > in_leadingPrecision || leadingPrecision > kMaxTextLeadingPrecision) {
        in_listener->Post(ConversionResult::MAKE_INVALID_LEADING_PRECISION());
        return false;
    }
    // With no separators or fraction to write, the leading-field writer gets the whole buffer.
    if constexpr (IsSingleFieldKind(CType)) {
        const uint32_t size =
            ConversionUtilities::ComputeCIntervalToSqlCharSize<CType>(leadingPrecision, 0);
        io_buffer = AutoArrayPtr<char>(size);
        out_text = ConversionUtilities::GetLeadingIntervalField(
            leading, in_source.interval_sign == SQL_TRUE, leadingPrecision, io_buffer.Get(),
            static_cast<int16_t>(size), in_padLeadingField);
    } else {
        ConvertCIntervalToAnsiCharArray<CType>(in_source, in_leadingPrecision, in_fractionPrecision,
                                               io_buffer, out_text, in_listener,
                                               in_padLeadingField);
    }
    // Counts from the start of the text to the terminator in the last byte, so unused room in
    // front is left out: in a buffer of 12 with the text at offset 8 the length is 12 - 1 - 8 = 3.
    out_length = static_cast<uint32_t>(io_buffer.Get() + io_buffer.GetLength() - 1 - out_text);
    return true;
}

// io_length comes in as the capacity in bytes and leaves as the bytes of text. When the text is
// refused, it and the target keep what they had.
template <TDWType CType>
void CIntervalTypesConversion::ConvertCIntervalToSqlChar(const tagSQL_INTERVAL_STRUCT& in_source,
                                                         uint32_t in_leadingPrecision,
                                                         int16_t in_fractionPrecision,
                                                         char* out_target, int32_t& io_length,
                                                         IConversionListener* in_listener,
                                                         bool in_padLeadingField)
{
    // Owns the characters that text points at, so it has to live until they are copied.
    AutoArrayPtr<char> buffer;
    char* text = nullptr;
    uint32_t length = 0;
    if (!BuildIntervalText<CType>(in_source, in_leadingPrecision, in_fractionPrecision, buffer,
                                  text, length, in_listener, in_padLeadingField)) {
        return;
    }
    const int32_t n = static_cast<int32_t>(length);
    // No terminator is written, so a capacity equal to the text is enough. Text that does not fit
    // is refused whole, never cut.
    if (io_length < n) {
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        return;
    }
    // Without a target the length is still returned, but the capacity test above applies all the
    // same.
    if (out_target)
        std::memcpy(out_target, text, length);
    io_length = n;
}

template <TDWType CType>
void CIntervalTypesConversion::ConvertCIntervalToSqlWChar(
    const tagSQL_INTERVAL_STRUCT& in_source, uint32_t in_leadingPrecision,
    int16_t in_fractionPrecision, void* out_target, EncodingType in_encoding, int32_t& io_length,
    IConversionListener* in_listener, bool in_padLeadingField)
{
    AutoArrayPtr<char> buffer;
    char* text = nullptr;
    uint32_t length = 0;
    if (!BuildIntervalText<CType>(in_source, in_leadingPrecision, in_fractionPrecision, buffer,
                                  text, length, in_listener, in_padLeadingField)) {
        return;
    }
    // Capacity and result are in bytes, not characters: 7 characters in an encoding with 2-byte
    // units need 14. One unit for each character is enough, as the text is ASCII.
    const int32_t bytes =
        static_cast<int32_t>(length) * EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    if (io_length < bytes) {
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        return;
    }
    if (out_target && !Platform::GetWStringConverterOrFallback()->ConvertFromASCIIString(
                          text, static_cast<int>(length), out_target, io_length, in_encoding,
                          false)) {
        // A failed conversion is reported like missing room, and io_length keeps the capacity it
        // came with.
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        return;
    }
    io_length = bytes;
}

// Builds the number as a whole count of the smallest fraction unit: 12 seconds with fraction 340
// at precision 3 is 12340 with scale 3. It is then brought to the target scale.
void CIntervalTypesConversion::ConvertCIntervalSecondToSqlExactNumeric(
    const tagSQL_INTERVAL_STRUCT& in_source, int16_t in_sourceFractionPrecision,
    TDWExactNumericType& out_target, int16_t in_targetPrecision, int16_t in_targetScale,
    int32_t& out_length, IConversionListener* in_listener)
{
    const uint32_t second = in_source.intval.day_second.second;
    const uint32_t fraction = in_source.intval.day_second.fraction;
    const int16_t p = in_sourceFractionPrecision;
    // The fraction may not have more digits than its precision. Zero is let through first, since
    // it counts as one digit and would otherwise be refused at precision 0.
    if (p < 0 || p > 9 || (fraction != 0 && DigitCount(fraction) > static_cast<uint32_t>(p))) {
        PostUnknownOverflow(in_listener);
        return;
    }
    // The digits the target has before the point: precision 5 with scale 2 leaves 3, so 999
    // seconds fit and 1000 do not.
    const uint32_t integerRoom =
        static_cast<uint32_t>(int32_t(in_targetPrecision) - int32_t(in_targetScale));
    // Digits the scale would cut must be zero: the value is stored exactly
    // or refused.
    const bool cutsDigits = in_targetScale < p &&
                            fraction % talvik_pow10(p - (in_targetScale < 0 ? 0 : in_targetScale)) != 0;
    // With fraction 340 at precision 3, scale 2 cuts a 0 and passes, while scale 1 would cut 40
    // and is refused.
    if (DigitCount(second) > integerRoom || cutsDigits) {
        in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
        return;
    }
    // Fits 64 bits at the extremes: 4294967295 seconds at precision 9 stay below 4.3 * 10^18.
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
    // Target and length are set only here, after the last check, so a refused value leaves both as
    // they were.
    out_target = value;
    out_length = static_cast<int32_t>(sizeof(TDWExactNumericType));
}

// The template bodies stand in this file, so each pair other sources use has to be instantiated
// here.
#define TALVIK_INTERVAL_PAIR(FROM_C, TO_C, TO_SQL, TO_V)                                          \
    template void CIntervalTypesConversion::ConvertCIntervalToSqlInterval<FROM_C, TO_SQL>(        \
        const tagSQL_INTERVAL_STRUCT&, int16_t, uint32_t, TO_V&, int16_t, uint32_t, int32_t&,     \
        IConversionListener*);                                                                    \
    template void CIntervalTypesConversion::CopyFieldsCIntervalToSqlInterval<FROM_C, TO_SQL>(     \
        const tagSQL_INTERVAL_STRUCT&, int16_t, uint32_t, TO_V&, int16_t, uint32_t,               \
        IConversionListener*);
// Runs the target list once for each source kind. The source's C kind is passed on as A and
// arrives as FROM_C; its SQL kind and value type are not used.
#define TALVIK_DAY_TIME_SOURCE(A, C, SQL, V) TALVIK_DAY_TIME_TARGETS(TALVIK_INTERVAL_PAIR, C)
#define TALVIK_YEAR_MONTH_SOURCE(A, C, SQL, V) TALVIK_YEAR_MONTH_TARGETS(TALVIK_INTERVAL_PAIR, C)
// The underscore only fills the place of A, which the source macros ignore.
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

#define TALVIK_LEADING_FIELD(A, C, SQL, V)                                                        \
    template uint32_t CIntervalTypesConversion::GetLeadingFieldValue<C>(                          \
        const tagSQL_INTERVAL_STRUCT&);                                                           \
    template uint32_t CIntervalTypesConversion::GetLeadingFieldValue<SQL>(const V&);
TALVIK_DAY_TIME_KINDS(TALVIK_LEADING_FIELD, _)
TALVIK_YEAR_MONTH_KINDS(TALVIK_LEADING_FIELD, _)

#define TALVIK_ANSI_CHAR_ARRAY(C)                                                                 \
    template void CIntervalTypesConversion::ConvertCIntervalToAnsiCharArray<C>(                   \
        const tagSQL_INTERVAL_STRUCT&, uint32_t, int16_t, AutoArrayPtr<char>&, char*&,            \
        IConversionListener*, bool);
TALVIK_ANSI_CHAR_ARRAY(TDW_C_INTERVAL_DAY_TO_HOUR)
TALVIK_ANSI_CHAR_ARRAY(TDW_C_INTERVAL_DAY_TO_MINUTE)
TALVIK_ANSI_CHAR_ARRAY(TDW_C_INTERVAL_DAY_TO_SECOND)
TALVIK_ANSI_CHAR_ARRAY(TDW_C_INTERVAL_HOUR_TO_MINUTE)
TALVIK_ANSI_CHAR_ARRAY(TDW_C_INTERVAL_HOUR_TO_SECOND)
TALVIK_ANSI_CHAR_ARRAY(TDW_C_INTERVAL_MINUTE_TO_SECOND)
TALVIK_ANSI_CHAR_ARRAY(TDW_C_INTERVAL_SECOND)
TALVIK_ANSI_CHAR_ARRAY(TDW_C_INTERVAL_YEAR_TO_MONTH)

}  // namespace Support
}  // namespace Talvik
