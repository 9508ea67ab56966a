/*
 * Turns character text, narrow or wide, into the interval kinds of the table below, for a SQL
 * value type or for ODBC's SQL_INTERVAL_STRUCT. Wide text is narrowed first, then the text is
 * tried as an interval literal and, if the parser refuses it, read as bare numbers. The fields
 * read are folded into the fields of the wanted kind, checked against the leading precision and
 * the value type's limits, and stored only on success or truncation. Problems travel as a
 * ConversionStatus until the end, where the SQL path posts a truncation as a field overflow and
 * the C path posts it as a fractional truncation.
 */
#include "TypedDataWrapper/Conversions/CharToIntervalTypesConversion.h"

#include <sql.h>
#include <sqltypes.h>

#include <cstring>
#include <string>

#include "IntervalParser/IntervalParserFacade.h"
#include "TextScan.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

// The thirteen kinds: SQL type, C type, kind read, value type, SQLINTERVAL code.
#define TALVIK_CHAR_TO_INTERVAL_KINDS(X)                                                         \
    X(TDW_SQL_INTERVAL_DAY, TDW_C_INTERVAL_DAY, INTERVAL_DAY, TDWSingleFieldInterval, SQL_IS_DAY) \
    X(TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY_TO_HOUR, INTERVAL_DAY_TO_HOUR,            \
      TDWDayHourInterval, SQL_IS_DAY_TO_HOUR)                                                    \
    X(TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDW_C_INTERVAL_DAY_TO_MINUTE, INTERVAL_DAY_TO_MINUTE,      \
      TDWDayMinuteInterval, SQL_IS_DAY_TO_MINUTE)                                                \
    X(TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_DAY_TO_SECOND, INTERVAL_DAY_TO_SECOND,      \
      TDWDaySecondInterval, SQL_IS_DAY_TO_SECOND)                                                \
    X(TDW_SQL_INTERVAL_HOUR, TDW_C_INTERVAL_HOUR, INTERVAL_HOUR, TDWSingleFieldInterval,         \
      SQL_IS_HOUR)                                                                               \
    X(TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDW_C_INTERVAL_HOUR_TO_MINUTE, INTERVAL_HOUR_TO_MINUTE,   \
      TDWHourMinuteInterval, SQL_IS_HOUR_TO_MINUTE)                                              \
    X(TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDW_C_INTERVAL_HOUR_TO_SECOND, INTERVAL_HOUR_TO_SECOND,   \
      TDWHourSecondInterval, SQL_IS_HOUR_TO_SECOND)                                              \
    X(TDW_SQL_INTERVAL_MINUTE, TDW_C_INTERVAL_MINUTE, INTERVAL_MINUTE, TDWSingleFieldInterval,   \
      SQL_IS_MINUTE)                                                                             \
    X(TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDW_C_INTERVAL_MINUTE_TO_SECOND,                        \
      INTERVAL_MINUTE_TO_SECOND, TDWMinuteSecondInterval, SQL_IS_MINUTE_TO_SECOND)               \
    X(TDW_SQL_INTERVAL_MONTH, TDW_C_INTERVAL_MONTH, INTERVAL_MONTH, TDWSingleFieldInterval,      \
      SQL_IS_MONTH)                                                                              \
    X(TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND, INTERVAL_SECOND, TDWSecondInterval,        \
      SQL_IS_SECOND)                                                                             \
    X(TDW_SQL_INTERVAL_YEAR, TDW_C_INTERVAL_YEAR, INTERVAL_YEAR, TDWSingleFieldInterval,         \
      SQL_IS_YEAR)                                                                               \
    X(TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_INTERVAL_YEAR_TO_MONTH, INTERVAL_YEAR_TO_MONTH,      \
      TDWYearMonthInterval, SQL_IS_YEAR_TO_MONTH)

namespace Talvik {
namespace Support {

namespace {

// Bit n stands for field number n, which lets the day-time reader set a bit with 1u << field.
enum FieldBit : uint32_t { BIT_DAY = 1, BIT_HOUR = 2, BIT_MINUTE = 4, BIT_SECOND = 8 };
// These reuse the values 1 and 2 of the day-time bits, so a mask has a meaning only together with
// the kind it was read for.
enum YearMonthBit : uint32_t { BIT_YEAR = 1, BIT_MONTH = 2 };

// Nine digits give at most 999,999,999, which fits 32 bits and passes the fraction test in
// IsValid.
const uint32_t kMaxFractionDigits = 9;

// Compares with the ASCII digits directly, so the locale has no say and a negative char is simply
// no digit.
bool IsDigit(char in_c) { return in_c >= '0' && in_c <= '9'; }

// Tells the two field families apart. The year-month kinds have their own value struct, reader and
// fold, and must be kept away from results of KindFields.
bool IsYearMonth(IntervalType in_type)
{
    return in_type == INTERVAL_YEAR || in_type == INTERVAL_MONTH ||
           in_type == INTERVAL_YEAR_TO_MONTH;
}

// The status carries the sign because the posting functions later see only the status and must
// tell a value too small from one too large.
ConversionStatus OverflowBySign(bool in_isNegative)
{
    return in_isNegative ? CONV_STATUS_OVERFLOW_NEGATIVE : CONV_STATUS_OVERFLOW_POSITIVE;
}

ConversionStatus TruncationBySign(bool in_isNegative)
{
    return in_isNegative ? CONV_STATUS_TRUNCATION_NEGATIVE : CONV_STATUS_TRUNCATION_POSITIVE;
}

// Zero counts as one digit, so the result is at least 1. For 100 the loop divides twice and gives
// 3.
uint32_t DigitCount(uint64_t in_value)
{
    uint32_t digits = 1;
    while (in_value >= 10) {
        in_value /= 10;
        ++digits;
    }
    return digits;
}

// A leading value of ten or more digits exceeds every precision.
bool ExceedsPrecision(uint64_t in_value, int64_t in_precision)
{
    // The limit is capped at nine whatever precision is given: 100 has three digits and exceeds a
    // precision of 2, while a precision of 12 still refuses a value of ten digits. Under a
    // precision of 0 even the value 0 is too long, as it counts as one digit.
    const int64_t limit = in_precision < 9 ? in_precision : 9;
    return static_cast<int64_t>(DigitCount(in_value)) > limit;
}

// Keeps the precision within 0 to 9 before it is used as a number of digit positions, since a
// fraction of more than nine digits would not fit its 32-bit field.
int16_t ClampFractionPrecision(int16_t in_precision)
{
    if (in_precision < 0)
        return 0;
    return in_precision > 9 ? int16_t(9) : in_precision;
}

// Brings a fraction to in_positions digit positions; true when non-zero
// digits were dropped.
bool SetFractionPositions(uint32_t& io_fraction, uint16_t& io_positions, uint16_t in_positions)
{
    // The fraction is a whole number whose weight depends on its positions: 5 at one position and
    // 500 at three are both half a second. Value and positions must therefore change together.
    bool dropped = false;
    if (io_positions > in_positions) {
        // From six positions to three, 123456 is divided by 1000: 123 stays, and the remainder 456
        // makes the result true. From three positions to two, 120 becomes 12 with nothing lost.
        const uint64_t scale = talvik_pow10(io_positions - in_positions);
        dropped = io_fraction % scale != 0;
        io_fraction = static_cast<uint32_t>(io_fraction / scale);
    } else if (io_positions < in_positions) {
        // Padding loses nothing. While in_positions is at most nine, the product also stays below
        // 1,000,000,000 and fits the 32-bit field.
        io_fraction = static_cast<uint32_t>(io_fraction * talvik_pow10(in_positions - io_positions));
    }
    io_positions = in_positions;
    return dropped;
}

// The folded value of a kind: up to four whole fields from the leading one,
// then the fraction.
struct Folded {
    // 64 bits wide because a fold can exceed 32 bits before it is checked: 999999999 years are
    // 11,999,999,988 months. Store narrows the fields only after the precision check has limited
    // the leading one to nine digits.
    uint64_t Fields[4] = {0, 0, 0, 0};
    uint32_t FieldCount = 0;
    // Counted in units of the target's fraction precision, so the number alone does not tell its
    // weight.
    uint32_t Fraction = 0;
    bool IsNegative = false;
    // Set when a non-zero part of the value, or a month part read for a year, has no place in the
    // kind. It becomes a truncation status only if the precision and validity checks pass.
    bool LostRemainder = false;
};

// Day 0, hour 1, minute 2, second 3.
void KindFields(IntervalType in_type, int& out_start, int& out_end)
{
    // The year-month kinds also land in the default branch and get the seconds range, so a caller
    // has to test IsYearMonth before it relies on the result.
    switch (in_type) {
    case INTERVAL_DAY: out_start = 0; out_end = 0; break;
    case INTERVAL_DAY_TO_HOUR: out_start = 0; out_end = 1; break;
    case INTERVAL_DAY_TO_MINUTE: out_start = 0; out_end = 2; break;
    case INTERVAL_DAY_TO_SECOND: out_start = 0; out_end = 3; break;
    case INTERVAL_HOUR: out_start = 1; out_end = 1; break;
    case INTERVAL_HOUR_TO_MINUTE: out_start = 1; out_end = 2; break;
    case INTERVAL_HOUR_TO_SECOND: out_start = 1; out_end = 3; break;
    case INTERVAL_MINUTE: out_start = 2; out_end = 2; break;
    case INTERVAL_MINUTE_TO_SECOND: out_start = 2; out_end = 3; break;
    default: out_start = 3; out_end = 3; break;
    }
}

// Carries the fields read into the kind's fields: the whole value in the
// kind's last unit, split back over its fields. What lies below the last
// unit is lost (the fraction is kept only by kinds with seconds).
Folded FoldDaySecond(const DaySecondValueStruct& in_value, IntervalType in_type)
{
    // Seconds in one unit of each field, indexed by the field numbers of KindFields.
    static const uint64_t kSeconds[4] = {86400, 3600, 60, 1};
    static const uint64_t kRatio[4] = {1, 24, 60, 60};  // units of a field per unit of the one before
    int start = 0;
    int end = 0;
    KindFields(in_type, start, end);
    // Summing in 64 bits matters: nine digits of days are about 8.6e13 seconds. Lower fields
    // beyond their usual range are carried by the sum, so the bare text "1 30:00" read as DAY TO
    // HOUR becomes 2 days 6 hours.
    const uint64_t total = uint64_t(in_value.Day) * 86400 + uint64_t(in_value.Hour) * 3600 +
                           uint64_t(in_value.Minute) * 60 + in_value.Second;
    Folded folded;
    folded.IsNegative = in_value.IsNegative;
    // For "1 12:30" the total is 131400 seconds. Read as HOUR, that gives a count of 36 and a
    // remainder of 1800 seconds, which is reported as lost.
    uint64_t count = total / kSeconds[end];
    folded.LostRemainder = total % kSeconds[end] != 0 || (end != 3 && in_value.Fraction != 0);
    folded.FieldCount = static_cast<uint32_t>(end - start + 1);
    // Peels the fields off from the last one towards the leading one. With DAY TO HOUR and a count
    // of 36, the hour is 36 % 24 = 12 and the count left is 1, the day.
    for (int field = end; field > start; --field) {
        folded.Fields[field - start] = count % kRatio[field];
        count /= kRatio[field];
    }
    // The leading field takes all that is left and is not reduced, so 90 minutes stay 90 in MINUTE
    // TO SECOND. Its size is limited later by the precision checks.
    folded.Fields[0] = count;
    folded.Fraction = end == 3 ? in_value.Fraction : 0;
    return folded;
}

// Works on the layout CharToYearMonthInterval leaves behind, where a single number sits in Year
// whatever the kind is. IsSingleField tells whether that number is already in the kind's own unit.
Folded FoldYearMonth(const YearMonthValueStruct& in_value, IntervalType in_type)
{
    Folded folded;
    folded.IsNegative = in_value.IsNegative;
    if (in_type == INTERVAL_MONTH) {
        folded.FieldCount = 1;
        // The text "14" means 14 months and is taken as it stands, while "1-2" is 1 * 12 + 2 = 14
        // months.
        folded.Fields[0] = in_value.IsSingleField
                               ? in_value.Year
                               : uint64_t(in_value.Year) * 12 + in_value.Month;
    } else if (in_type == INTERVAL_YEAR) {
        folded.FieldCount = 1;
        folded.Fields[0] = in_value.Year;
        // A text with a month part, such as "2-3", gives 2 years and counts as cut.
        folded.LostRemainder = !in_value.IsSingleField;
    } else {
        folded.FieldCount = 2;
        folded.Fields[0] = in_value.Year;
        // A single number read for YEAR TO MONTH is a number of years, with the month set to 0.
        folded.Fields[1] = in_value.IsSingleField ? 0 : in_value.Month;
    }
    return folded;
}

// Compares each folded field with the limit at the same place in the value type's shape, so the
// limits must be listed from the leading field down, as Folded holds them.
template <typename V>
bool IsValid(const Folded& in_folded)
{
    for (uint32_t i = 0; i < in_folded.FieldCount; ++i) {
        if (in_folded.Fields[i] > V::s_shape.Limits[i])
            return false;
    }
    return in_folded.Fraction < 1000000000u;
}

// Writes through the member pointers of the value type, which follow the order of Folded. The
// casts rely on ReadAndFold having refused a leading field of more than nine digits; the other
// fields are remainders or months and are small.
template <typename V>
void Store(const Folded& in_folded, V& out_value)
{
    uint32_t i = 0;
    for (; i < in_folded.FieldCount; ++i)
        out_value.*(V::s_members[i]) = static_cast<uint32_t>(in_folded.Fields[i]);
    // After the loop, i is the number of whole fields, so the fraction's member has to come right
    // after them in s_members.
    if (V::s_shape.HasFraction)
        out_value.*(V::s_members[i]) = in_folded.Fraction;
    // The text's sign is copied as written, also onto a zero ("-0").
    out_value.IsNegative = in_folded.IsNegative;
}

// Reads, folds and checks a text for one kind. Returns the status to post,
// or, for a result other than a status (22018 for an invalid folded
// value), sets out_invalid. out_folded holds the value when the status is
// success or a truncation.
ConversionStatus ReadAndFold(const char* in_text, uint32_t in_length, IntervalType in_type,
                             int16_t in_fractionPrecision, uint32_t in_leadingPrecision,
                             IntervalParserFacade& in_facade, bool (*in_isValid)(const Folded&),
                             Folded& out_folded, bool& out_invalid)
{
    // Cleared first because an invalid value is returned together with a success status; only this
    // flag tells the two apart.
    out_invalid = false;
    int start = 0;
    int end = 0;
    KindFields(in_type, start, end);
    // Kinds without seconds keep no fraction: any fraction is truncated.
    const int16_t targetPositions =
        end == 3 && !IsYearMonth(in_type) ? ClampFractionPrecision(in_fractionPrecision) : 0;
    ConversionStatus status = CONV_STATUS_SUCCESS;
    bool literalLeadingGiven = false;
    int64_t literalLeading = 0;
    // Both branches end in the same form, a Folded value plus the literal's leading precision, so
    // the checks that follow are shared. A read that fails returns before out_folded is assigned.
    if (IsYearMonth(in_type)) {
        YearMonthValueStruct value;
        status = CharToIntervalTypesConversion::CharIntervalLiteralToYearMonthInterval(
            in_text, in_length, value, in_type, in_facade);
        if (status != CONV_STATUS_SUCCESS)
            return status;
        out_folded = FoldYearMonth(value, in_type);
        literalLeadingGiven = value.IsLeadingPrecisionGiven;
        literalLeading = value.LeadingPrecision;
    } else {
        DaySecondValueStruct value;
        status = CharToIntervalTypesConversion::CharIntervalLiteralToDaySecondInterval(
            in_text, in_length, value, in_type, in_facade, targetPositions);
        if (status != CONV_STATUS_SUCCESS)
            return status;
        // The two cuts are needed in this order. Take '1.129' with a literal precision of 2 and a
        // target precision of 3: the first cut gives 12 and reports a loss, the second pads it to
        // 120. Going straight to the target would have kept 129.
        bool dropped = false;
        if (value.IsFractionalPrecisionGiven) {
            // The literal's own precision first, then the target's.
            dropped = SetFractionPositions(value.Fraction, value.FractionPositions,
                                           static_cast<uint16_t>(value.FractionalPrecision));
        }
        // The call stands to the left of the || so that it runs even if the first cut already
        // dropped digits. The other way round, the fraction would be left at the literal's
        // positions.
        dropped = SetFractionPositions(value.Fraction, value.FractionPositions,
                                       static_cast<uint16_t>(targetPositions)) ||
                  dropped;
        out_folded = FoldDaySecond(value, in_type);
        out_folded.LostRemainder = out_folded.LostRemainder || dropped;
        literalLeadingGiven = value.IsLeadingPrecisionGiven;
        literalLeading = value.LeadingPrecision;
    }
    // Every kind checks the precisions before it reports a lost remainder,
    // the kinds without seconds too: a leading field beyond a precision is an
    // overflow even when lower fields were cut as well, so a C target never
    // receives such a value with only a truncation warning.
    if (literalLeadingGiven && ExceedsPrecision(out_folded.Fields[0], literalLeading))
        return OverflowBySign(out_folded.IsNegative);
    // The precision applies to the folded value and not to the number in the text: "5 0" read as
    // HOUR is 120 hours, which exceeds a leading precision of 2 although 5 does not.
    if (ExceedsPrecision(out_folded.Fields[0], in_leadingPrecision))
        return OverflowBySign(out_folded.IsNegative);
    // The check comes in as a function pointer, so this function needs no template parameter for
    // the value type.
    if (!in_isValid(out_folded)) {
        out_invalid = true;
        return CONV_STATUS_SUCCESS;
    }
    // Reached only with a value that fits, so a truncation status means out_folded can be stored.
    return out_folded.LostRemainder ? TruncationBySign(out_folded.IsNegative) : CONV_STATUS_SUCCESS;
}

// Gives the validity test of one value type the plain signature that ReadAndFold takes as a
// pointer.
template <typename V>
bool IsValidFor(const Folded& in_folded)
{
    return IsValid<V>(in_folded);
}

// The read of either target: true when the value is to be written (success
// or a truncation); an invalid folded value is posted here.
template <typename V>
bool ReadForTarget(const char* in_text, uint32_t in_length, IntervalType in_type,
                   int16_t in_fractionPrecision, uint32_t in_leadingPrecision,
                   IntervalParserFacade& in_facade, IConversionListener* in_listener,
                   Folded& out_folded, ConversionStatus& out_status)
{
    // An invalid value leaves out_status at success. The callers post only for other statuses, so
    // the 22018 posted here is the only message for that value.
    bool invalid = false;
    out_status = ReadAndFold(in_text, in_length, in_type, in_fractionPrecision,
                             in_leadingPrecision, in_facade, &IsValidFor<V>, out_folded, invalid);
    if (invalid) {
        in_listener->Post(ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
        return false;
    }
    // An overflow or an unreadable text gives false without a post. The caller still holds the
    // status and posts it in the manner of its target.
    return out_status == CONV_STATUS_SUCCESS || out_status == CONV_STATUS_TRUNCATION_NEGATIVE ||
           out_status == CONV_STATUS_TRUNCATION_POSITIVE;
}

// The kinds whose bodies keep the target's fraction digits (the ...Seconds
// bodies); the others read with none, so any fraction is a lost remainder.
constexpr bool HasSeconds(IntervalType in_type)
{
    return in_type == INTERVAL_SECOND || in_type == INTERVAL_DAY_TO_SECOND ||
           in_type == INTERVAL_HOUR_TO_SECOND || in_type == INTERVAL_MINUTE_TO_SECOND;
}

// The way into a SQL value type. A truncated value is stored and still posted as an interval field
// overflow, since the SQL side has no mere warning for lost digits.
template <typename V>
void SqlIntervalBody(const char* in_text, uint32_t in_length, IntervalType in_type,
                     V& out_target, int32_t& io_targetLength, int16_t in_fractionPrecision,
                     uint32_t in_leadingPrecision, IConversionListener* in_listener,
                     IntervalParserFacade& in_facade)
{
    // Set before the text is read, so the length is the size of the value type after a failure
    // too.
    io_targetLength = static_cast<int32_t>(sizeof(V));
    Folded folded;
    ConversionStatus status = CONV_STATUS_SUCCESS;
    // The year-month kinds, like the day-time ones, store nothing after a
    // parse failure or a leading field beyond a precision, where storing
    // first would leave that value behind: a parameter whose conversion
    // failed is never sent, so nothing reads the target then, and no
    // half-checked value is left in it. What is posted is the same either
    // way: a failed parse leaves the fields it did not read at 0, which
    // passes the validity test, and a leading field read has at most nine
    // digits.
    if (ReadForTarget<V>(in_text, in_length, in_type, in_fractionPrecision, in_leadingPrecision,
                         in_facade, in_listener, folded, status)) {
        Store(folded, out_target);
    }
    // Runs after the store, and also for the truncation statuses that allowed it.
    if (status != CONV_STATUS_SUCCESS)
        CharToIntervalTypesConversion::ConvertWarningToErrorPosting(status, in_listener);
}

// The way into an ODBC interval struct. A null out_target is accepted: the text is still read and
// checked, the length is set and any problem is posted, but nothing is written.
template <typename V>
void CIntervalBody(const char* in_text, uint32_t in_length, IntervalType in_type,
                   SQLINTERVAL in_code, tagSQL_INTERVAL_STRUCT* out_target,
                   int32_t& io_targetLength, int16_t in_fractionPrecision,
                   uint32_t in_leadingPrecision, IConversionListener* in_listener,
                   IntervalParserFacade& in_facade)
{
    io_targetLength = static_cast<int32_t>(sizeof(SQL_INTERVAL_STRUCT));
    // Cleared before the read, so a failed conversion leaves a struct of zeros, and after a good
    // one the fields outside the kind are 0.
    if (out_target)
        std::memset(out_target, 0, sizeof(SQL_INTERVAL_STRUCT));
    Folded folded;
    ConversionStatus status = CONV_STATUS_SUCCESS;
    const bool write = ReadForTarget<V>(in_text, in_length, in_type, in_fractionPrecision,
                                        in_leadingPrecision, in_facade, in_listener, folded,
                                        status);
    if (out_target && write) {
        // Store brings the fields and sign into the kind's value type; the struct takes its sign
        // from there and its numbers from folded.
        V value;
        Store(folded, value);
        out_target->interval_type = in_code;
        out_target->interval_sign = value.IsNegative ? SQL_TRUE : SQL_FALSE;
        if (IsYearMonth(in_type)) {
            SQLUINTEGER* fields[2] = {&out_target->intval.year_month.year,
                                      &out_target->intval.year_month.month};
            // MONTH has a single folded field that belongs in the month member, so it starts one
            // place further. YEAR and YEAR TO MONTH start at the year.
            const int first = in_type == INTERVAL_MONTH ? 1 : 0;
            for (uint32_t i = 0; i < folded.FieldCount; ++i)
                *fields[first + i] = static_cast<SQLUINTEGER>(folded.Fields[i]);
        } else {
            SQLUINTEGER* fields[4] = {
                &out_target->intval.day_second.day, &out_target->intval.day_second.hour,
                &out_target->intval.day_second.minute, &out_target->intval.day_second.second};
            int start = 0;
            int end = 0;
            // The folded fields count from the kind's leading field and the pointers from the day,
            // so start is the distance between them. For MINUTE TO SECOND start is 2, and folded
            // fields 0 and 1 go to minute and second.
            KindFields(in_type, start, end);
            for (uint32_t i = 0; i < folded.FieldCount; ++i)
                *fields[start + static_cast<int>(i)] = static_cast<SQLUINTEGER>(folded.Fields[i]);
            // The fraction is in units of the precision asked for: half a second at a precision of
            // 3 is written as 500. Kinds without seconds write 0.
            out_target->intval.day_second.fraction = folded.Fraction;
        }
    }
    // Here a truncation is posted as a fractional truncation, and the value written above stays in
    // the struct.
    if (status != CONV_STATUS_SUCCESS)
        CharToIntervalTypesConversion::ConvertErrorPosting(status, in_listener);
}

// Runs in_body with the caller's facade or, without one, a fresh one.
template <typename Body>
void WithFacade(IntervalParserFacade* in_facade, Body in_body)
{
    if (in_facade) {
        in_body(*in_facade);
        return;
    }
    // Lives only for this call, so in_body must not keep a reference to it.
    IntervalParserFacade facade;
    in_body(facade);
}

// Narrows wide text; posts 22018 and gives false when it cannot.
bool NarrowText(const void* in_text, uint32_t in_byteLength, EncodingType in_encoding,
                AutoArrayPtr<char>& out_text, IConversionListener* in_listener)
{
    // An empty pointer is the sign of failure. The callers then return at once, so neither the
    // target nor io_targetLength has been touched.
    out_text = UnicodeStringTypesConversion::ConvertToChar(in_text, in_byteLength, in_encoding);
    if (!out_text.Get()) {
        in_listener->Post(ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
        return false;
    }
    return true;
}

// Left without a definition on purpose of use: a type that is not in the table of kinds has no
// specialization and fails to compile instead of picking a wrong kind.
template <TDWType T>
struct KindOf;
// Each row of the table gives two specializations, one for the SQL type and one for the C type.
// Only the C one has a code, as only the ODBC struct stores it.
#define TALVIK_KIND_OF(SQL, C, KIND, V, CODE)                                                    \
    template <>                                                                                  \
    struct KindOf<SQL> {                                                                         \
        static constexpr IntervalType kind = KIND;                                               \
        using Value = V;                                                                         \
    };                                                                                           \
    template <>                                                                                  \
    struct KindOf<C> {                                                                           \
        static constexpr IntervalType kind = KIND;                                               \
        using Value = V;                                                                         \
        static constexpr SQLINTERVAL code = CODE;                                                \
    };
// The table needs a distinct type value in each SQL and C column, since a repeated one would
// define the same specialization twice.
TALVIK_CHAR_TO_INTERVAL_KINDS(TALVIK_KIND_OF)
#undef TALVIK_KIND_OF

}  // namespace

// Reads one run of digits and moves the cursor past it. On failure neither the cursor nor
// out_value changes. An empty range or a character that is no digit is refused, so an empty text,
// a missing number and a doubled separator end here.
ConversionStatus CharToIntervalTypesConversion::ParseIntervalField(const char*& io_cursor,
                                                                   const char* in_end,
                                                                   bool in_isLeading,
                                                                   bool in_isNegative,
                                                                   uint32_t& out_value)
{
    if (io_cursor >= in_end || !IsDigit(*io_cursor))
        return CONV_STATUS_INVALID_CHAR;
    // Nine digits fit 32 bits without overflow. The fields after the leading one take two digits,
    // which still lets through values such as 75; their range is judged by the callers or carried
    // by the fold.
    const int maxDigits = in_isLeading ? 9 : 2;
    uint32_t value = 0;
    int digits = 0;
    const char* p = io_cursor;
    while (p < in_end && IsDigit(*p) && digits < maxDigits) {
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        ++p;
        ++digits;
    }
    // Another digit after the allowed number means the field is too long. For the leading field
    // that is an overflow with a direction, for a later one just a malformed text. Leading zeros
    // count too, so ten digits overflow even if the value is small.
    if (p < in_end && IsDigit(*p))
        return in_isLeading ? OverflowBySign(in_isNegative) : CONV_STATUS_INVALID_CHAR;
    out_value = value;
    io_cursor = p;
    return CONV_STATUS_SUCCESS;
}

// Reads bare numbers such as "1 12:30:15.5" in two steps: the first separators decide which field
// the text starts with, then the loop walks the fields from there. The mask bits are or-ed in and
// skipped fields are not written, so out_value must arrive freshly initialized.
ConversionStatus CharToIntervalTypesConversion::CharToDaySecondInterval(
    const char* in_text, uint32_t in_length, DaySecondValueStruct& out_value,
    IntervalType in_type, int16_t in_fractionPrecision)
{
    const char* text = in_text;
    uint32_t length = in_length;
    out_value.IsNegative = !ConversionUtilities::LTrimAndGetSign(text, length);
    TextScan::TrimTrailing(text, length);
    if (length == 0)
        return CONV_STATUS_INVALID_CHAR;
    const char* end = text + length;

    // Looks ahead only; nothing is consumed, and the loop below starts again from the beginning of
    // the text.
    const char* firstNonDigit = text;
    while (firstNonDigit < end && IsDigit(*firstNonDigit))
        ++firstNonDigit;
    // Day 0, hour 1, minute 2, second 3.
    int field = 0;
    // A number alone, or one followed by a blank, is first taken as days. The switch at the end
    // moves a lone number to the field that the kind leads with.
    if (firstNonDigit == end || *firstNonDigit == ' ') {
        field = 0;
    } else if (*firstNonDigit == ':') {
        const char* p = firstNonDigit + 1;
        while (p < end && IsDigit(*p))
            ++p;
        // "12:30.5" starts at the minute, because a fraction can only follow seconds. "12:30" and
        // "12:30:15" start at the hour.
        field = (p > firstNonDigit + 1 && p < end && *p == '.') ? 2 : 1;
    } else if (*firstNonDigit == '.') {
        // A point right after the first number makes it seconds, as in "5.5".
        field = 3;
    } else {
        return CONV_STATUS_INVALID_CHAR;
    }

    // The entry at a field's number is the separator expected after that field: a blank after
    // days, colons after hours and minutes, a point after seconds.
    static const char kSeparators[4] = {' ', ':', ':', '.'};
    uint32_t* fields[4] = {&out_value.Day, &out_value.Hour, &out_value.Minute, &out_value.Second};
    const char* cursor = text;
    bool leading = true;
    bool fractionFollows = false;
    for (; field < 4; ++field) {
        const ConversionStatus status =
            ParseIntervalField(cursor, end, leading, out_value.IsNegative, *fields[field]);
        if (status != CONV_STATUS_SUCCESS)
            return status;
        // Records which fields the text really gave. The switch below and the literal's field test
        // depend on it, as a field of 0 looks the same as one not given.
        out_value.FieldMask |= 1u << field;
        leading = false;
        if (cursor == end)
            break;
        if (*cursor != kSeparators[field])
            return CONV_STATUS_INVALID_CHAR;
        // A text may end right after a separator: "5." is read as five seconds without a fraction,
        // and "12:" as twelve hours.
        ++cursor;
        if (cursor == end)
            break;
        // Set only when at least one character follows the point, so the fraction code below can
        // read *cursor without testing for the end.
        if (field == 3)
            fractionFollows = true;
    }

    // Without a fraction in the text, the positions are simply those asked for and the fraction
    // field is not written.
    const uint16_t precision = static_cast<uint16_t>(in_fractionPrecision < 0 ? 0 : in_fractionPrecision);
    out_value.FractionPositions = precision;
    if (fractionFollows) {
        if (!IsDigit(*cursor))
            return CONV_STATUS_INVALID_CHAR;
        uint32_t fraction = 0;
        uint16_t digits = 0;
        while (cursor < end && IsDigit(*cursor) && digits < kMaxFractionDigits) {
            fraction = fraction * 10 + static_cast<uint32_t>(*cursor - '0');
            ++cursor;
            ++digits;
        }
        // More than nine digits are an overflow of unknown direction, even if the surplus ones are
        // zeros. The rest is scanned first, because any other character in it makes the text
        // invalid instead.
        if (cursor < end) {
            while (cursor < end && IsDigit(*cursor))
                ++cursor;
            return cursor == end ? CONV_STATUS_OVERFLOW_UNKNOWN : CONV_STATUS_INVALID_CHAR;
        }
        out_value.Fraction = fraction;
        out_value.FractionPositions = digits;
        // Only pads: "1.5" at a precision of 3 becomes 500. Surplus digits are kept with their own
        // positions, so that ReadAndFold can cut them and notice the loss.
        if (digits < precision)
            SetFractionPositions(out_value.Fraction, out_value.FractionPositions, precision);
    }

    // One or two numbers stand for the kind's own fields.
    const uint32_t mask = out_value.FieldMask;
    // Moves numbers whose place was guessed from the separators alone. Kinds that start with the
    // day need no move, and a text with more fields already says what its numbers are. The mask
    // moves along, or a literal such as '5' HOUR would fail its field test.
    switch (in_type) {
    case INTERVAL_HOUR:
    case INTERVAL_HOUR_TO_MINUTE:
    case INTERVAL_HOUR_TO_SECOND:
        if (mask == BIT_DAY) {
            out_value.Hour = out_value.Day;
            out_value.Day = 0;
            out_value.FieldMask = BIT_HOUR;
        }
        break;
    // Only a lone number moves. "12:30" stays twelve hours and thirty minutes, which the fold
    // turns into 750 minutes.
    case INTERVAL_MINUTE:
        if (mask == BIT_DAY) {
            out_value.Minute = out_value.Day;
            out_value.Day = 0;
            out_value.FieldMask = BIT_MINUTE;
        }
        break;
    // In these two kinds a pair such as "12:30" means minutes and seconds, though the loop read it
    // as hours and minutes. Read as SECOND it therefore folds to 12 * 60 + 30 = 750 seconds.
    case INTERVAL_SECOND:
    case INTERVAL_MINUTE_TO_SECOND:
        if (mask == BIT_DAY) {
            uint32_t& target = in_type == INTERVAL_SECOND ? out_value.Second : out_value.Minute;
            target = out_value.Day;
            out_value.Day = 0;
            out_value.FieldMask = in_type == INTERVAL_SECOND ? BIT_SECOND : BIT_MINUTE;
        } else if (mask == (BIT_HOUR | BIT_MINUTE)) {
            // The order matters: the old minute has to reach Second before the old hour overwrites
            // Minute.
            out_value.Second = out_value.Minute;
            out_value.Minute = out_value.Hour;
            out_value.Hour = 0;
            out_value.FieldMask = BIT_MINUTE | BIT_SECOND;
        }
        break;
    default:
        break;
    }
    return CONV_STATUS_SUCCESS;
}

// Reads "years-months" or a single number. A leading field of more than nine digits is reported as
// an overflow, while any trouble after it is an invalid text.
ConversionStatus CharToIntervalTypesConversion::CharToYearMonthInterval(
    const char* in_text, uint32_t in_length, YearMonthValueStruct& out_value, IntervalType in_type)
{
    const char* text = in_text;
    uint32_t length = in_length;
    out_value.IsNegative = !ConversionUtilities::LTrimAndGetSign(text, length);
    TextScan::TrimTrailing(text, length);
    const char* end = text + length;
    const char* cursor = text;
    // An empty text needs no test of its own, since the field reader refuses an empty range.
    ConversionStatus status = ParseIntervalField(cursor, end, true, out_value.IsNegative, out_value.Year);
    if (status != CONV_STATUS_SUCCESS)
        return status;
    if (cursor == end) {
        // The number stays in Year even when the kind is MONTH; FoldYearMonth relies on finding it
        // there. The mask, however, names the field the number stands for.
        out_value.IsSingleField = true;
        out_value.Month = 0;
        // For YEAR TO MONTH this gives the year bit alone. A bare "5" is thus accepted as five
        // years, while a literal of that kind with one number fails HasValuesForFields.
        out_value.FieldMask = in_type == INTERVAL_MONTH ? BIT_MONTH : BIT_YEAR;
        return CONV_STATUS_SUCCESS;
    }
    if (*cursor != '-')
        return CONV_STATUS_INVALID_CHAR;
    ++cursor;
    status = ParseIntervalField(cursor, end, false, out_value.IsNegative, out_value.Month);
    // A month of 12 or more is refused and not carried into the years, unlike the day-time fields
    // of a bare text. Whatever follows the month also makes the text invalid.
    if (status != CONV_STATUS_SUCCESS || cursor != end || out_value.Month > 11)
        return CONV_STATUS_INVALID_CHAR;
    out_value.IsSingleField = false;
    out_value.FieldMask = BIT_YEAR | BIT_MONTH;
    return CONV_STATUS_SUCCESS;
}

// Tries the text as an interval literal and falls back to bare numbers when the parser refuses it.
// A literal is held to stricter rules: its kind must be the one asked for, its fields must be
// exactly those of that kind, and the fields after the leading one must be in range.
ConversionStatus CharToIntervalTypesConversion::CharIntervalLiteralToDaySecondInterval(
    const char* in_text, uint32_t in_length, DaySecondValueStruct& out_value,
    IntervalType in_type, IntervalParserFacade& in_facade, int16_t in_fractionPrecision)
{
    IntervalData literal;
    // The parser takes a terminated string and in_text comes with a length, so a copy is made. The
    // copy lives until the condition has been evaluated.
    if (!in_facade.Parse(std::string(in_text, in_length).c_str(), literal))
        return CharToDaySecondInterval(in_text, in_length, out_value, in_type, in_fractionPrecision);
    // The literal's precisions are only handed on here. ReadAndFold applies them, the leading one
    // as a limit and the fractional one as the first cut.
    out_value.LeadingPrecision = literal.m_leadingPrecision;
    out_value.FractionalPrecision = literal.m_fractionalSecondsPrecision;
    out_value.IsLeadingPrecisionGiven = literal.m_isLeadingPrecisionGiven;
    out_value.IsFractionalPrecisionGiven = literal.m_isFractionalPrecisionGiven;
    // Literals are not converted between kinds: a DAY literal is refused when HOUR is asked for,
    // although the bare text "5 0" would be folded into 120 hours.
    if (literal.m_intervalType != in_type)
        return CONV_STATUS_INVALID_CHAR;
    // A fraction of more than nine positions does not fit its field.
    if (literal.m_isFractionalPrecisionGiven &&
        (literal.m_fractionalSecondsPrecision < 0 || literal.m_fractionalSecondsPrecision > 9)) {
        return CONV_STATUS_INVALID_CHAR;
    }
    // The text between the quotes is read like any bare text, padded to the literal's own fraction
    // precision where it has one and otherwise to the target's.
    const ConversionStatus status = CharToDaySecondInterval(
        literal.m_value.data(), static_cast<uint32_t>(literal.m_value.size()), out_value, in_type,
        literal.m_isFractionalPrecisionGiven ? literal.m_fractionalSecondsPrecision
                                             : in_fractionPrecision);
    // The sign before the quotes rules; one inside only steered the
    // direction of a leading-field overflow.
    out_value.IsNegative = literal.m_isNegative;
    // A failed read of the value is reported as itself, before the field
    // test: a leading field that overflowed leaves the mask short, and
    // reporting 22018 then would hide the overflow whose direction the sign
    // inside the quotes decides.
    if (status != CONV_STATUS_SUCCESS)
        return status;
    // Each field of the kind has to be there and no other: '12:30' with HOUR TO SECOND lacks its
    // seconds and is refused.
    if (!HasValuesForFields(in_type, out_value.FieldMask))
        return CONV_STATUS_INVALID_CHAR;
    // Relies on the order of the enumeration, where the day-time kinds with several fields start
    // at DAY TO HOUR. Kinds of one field have only a leading field and no range to test.
    const bool multiField = in_type >= INTERVAL_DAY_TO_HOUR;
    if (multiField) {
        const bool hasDay = (out_value.FieldMask & BIT_DAY) != 0;
        const bool hasHour = (out_value.FieldMask & BIT_HOUR) != 0;
        // The hour is bounded only below a day. As the leading field, in '30:15' HOUR TO MINUTE,
        // it may be larger.
        if (hasDay && out_value.Hour > 23)
            return CONV_STATUS_INVALID_CHAR;
        // In the same way the minute is bounded only when a day or hour precedes it, so '90:15'
        // MINUTE TO SECOND passes.
        if ((hasDay || hasHour) && (out_value.FieldMask & BIT_MINUTE) && out_value.Minute > 59)
            return CONV_STATUS_INVALID_CHAR;
        // In a kind of several fields the second never leads, so it is bounded wherever it occurs.
        if ((out_value.FieldMask & BIT_SECOND) && out_value.Second > 59)
            return CONV_STATUS_INVALID_CHAR;
    }
    return CONV_STATUS_SUCCESS;
}

// The year-month counterpart of the day-time literal reader, with the same fallback to bare text
// and the same demand for an equal kind. No range test follows, since CharToYearMonthInterval
// already refuses a month above 11.
ConversionStatus CharToIntervalTypesConversion::CharIntervalLiteralToYearMonthInterval(
    const char* in_text, uint32_t in_length, YearMonthValueStruct& out_value,
    IntervalType in_type, IntervalParserFacade& in_facade)
{
    IntervalData literal;
    if (!in_facade.Parse(std::string(in_text, in_length).c_str(), literal))
        return CharToYearMonthInterval(in_text, in_length, out_value, in_type);
    out_value.LeadingPrecision = literal.m_leadingPrecision;
    out_value.IsLeadingPrecisionGiven = literal.m_isLeadingPrecisionGiven;
    if (literal.m_intervalType != in_type)
        return CONV_STATUS_INVALID_CHAR;
    const ConversionStatus status = CharToYearMonthInterval(
        literal.m_value.data(), static_cast<uint32_t>(literal.m_value.size()), out_value, in_type);
    // Overwrites the sign read from inside the quotes with the literal's own.
    out_value.IsNegative = literal.m_isNegative;
    // As for the day-time literals: a failed read is reported before the
    // field test.
    if (status != CONV_STATUS_SUCCESS)
        return status;
    return HasValuesForFields(in_type, out_value.FieldMask) ? CONV_STATUS_SUCCESS
                                                            : CONV_STATUS_INVALID_CHAR;
}

bool CharToIntervalTypesConversion::HasValuesForFields(IntervalType in_type, uint32_t in_mask)
{
    // Indexed by the numeric value of the kind, so the order must match the enumeration. The first
    // three entries are made of YearMonthBit values, the rest of FieldBit values: the last one,
    // 12, is minute plus second (4 + 8).
    static const uint32_t kMasks[13] = {2, 1, 3, 1, 2, 4, 8, 3, 7, 15, 6, 14, 12};
    // Keeps a value outside the enumeration from indexing past the table.
    if (in_type < 0 || in_type > 12)
        return false;
    return kMasks[in_type] == in_mask;
}

// The posting for targets that accept no loss. Truncations share the cases of the overflows, so a
// cut value is reported with the direction of its sign as an interval field overflow.
void CharToIntervalTypesConversion::ConvertWarningToErrorPosting(ConversionStatus in_status,
                                                                 IConversionListener* in_listener)
{
    switch (in_status) {
    case CONV_STATUS_SUCCESS: return;
    case CONV_STATUS_INVALID_CHAR:
        in_listener->Post(ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
        return;
    case CONV_STATUS_OVERFLOW_UNKNOWN:
        in_listener->Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_UNKNOWN));
        return;
    case CONV_STATUS_OVERFLOW_NEGATIVE:
    case CONV_STATUS_TRUNCATION_NEGATIVE:
        in_listener->Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_SMALL));
        return;
    case CONV_STATUS_OVERFLOW_POSITIVE:
    case CONV_STATUS_TRUNCATION_POSITIVE:
        in_listener->Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE));
        return;
    }
}

// The posting for C targets. Only the two truncations differ; anything else goes through
// ConvertWarningToErrorPosting, so both targets report the same overflows and invalid texts.
void CharToIntervalTypesConversion::ConvertErrorPosting(ConversionStatus in_status,
                                                        IConversionListener* in_listener)
{
    switch (in_status) {
    // Cutting digits moves a value towards zero. For a negative one that is upwards, -1.5 becoming
    // -1, and for a positive one downwards.
    case CONV_STATUS_TRUNCATION_NEGATIVE:
        in_listener->Post(
            ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP));
        return;
    case CONV_STATUS_TRUNCATION_POSITIVE:
        in_listener->Post(
            ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
        return;
    default:
        ConvertWarningToErrorPosting(in_status, in_listener);
        return;
    }
}

template <typename V>
void CharToIntervalTypesConversion::ConvertToSqlInterval(const char* in_text, uint32_t in_length,
                                                         IntervalType in_type, V& out_target,
                                                         int32_t& io_targetLength,
                                                         uint32_t in_leadingPrecision,
                                                         IConversionListener* in_listener,
                                                         IntervalParserFacade& in_facade)
{
    // The 0 is the fraction precision: these kinds have no seconds field to keep digits in, so a
    // non-zero fraction ends as a lost remainder.
    SqlIntervalBody(in_text, in_length, in_type, out_target, io_targetLength, 0,
                    in_leadingPrecision, in_listener, in_facade);
}

template <typename V>
void CharToIntervalTypesConversion::ConvertToSqlIntervalSeconds(
    const char* in_text, uint32_t in_length, IntervalType in_type, V& out_target,
    int32_t& io_targetLength, int16_t in_fractionPrecision, uint32_t in_leadingPrecision,
    IConversionListener* in_listener, IntervalParserFacade& in_facade)
{
    // Passes the fraction precision on as given; ReadAndFold brings it into the range 0 to 9.
    SqlIntervalBody(in_text, in_length, in_type, out_target, io_targetLength,
                    in_fractionPrecision, in_leadingPrecision, in_listener, in_facade);
}

template <typename V>
void CharToIntervalTypesConversion::ConvertToCInterval(const char* in_text, uint32_t in_length,
                                                       IntervalType in_type, int32_t in_code,
                                                       tagSQL_INTERVAL_STRUCT* out_target,
                                                       int32_t& io_targetLength,
                                                       uint32_t in_leadingPrecision,
                                                       IConversionListener* in_listener,
                                                       IntervalParserFacade& in_facade)
{
    // The value type cannot be deduced here, as the target is the same ODBC struct for every kind,
    // so V is named explicitly. It still decides the limits the value is checked against.
    CIntervalBody<V>(in_text, in_length, in_type, static_cast<SQLINTERVAL>(in_code), out_target,
                     io_targetLength, 0, in_leadingPrecision, in_listener, in_facade);
}

template <typename V>
void CharToIntervalTypesConversion::ConvertToCIntervalSeconds(
    const char* in_text, uint32_t in_length, IntervalType in_type, int32_t in_code,
    tagSQL_INTERVAL_STRUCT* out_target, int32_t& io_targetLength, int16_t in_fractionPrecision,
    uint32_t in_leadingPrecision, IConversionListener* in_listener,
    IntervalParserFacade& in_facade)
{
    CIntervalBody<V>(in_text, in_length, in_type, static_cast<SQLINTERVAL>(in_code), out_target,
                     io_targetLength, in_fractionPrecision, in_leadingPrecision, in_listener,
                     in_facade);
}

// Ties a SQL type to its kind at compile time and picks the body with or without fraction digits.
// A null in_facade is allowed and makes WithFacade build one for this call.
template <TDWType SqlType, typename V>
void CharToIntervalTypesConversion::ConvertCharToSqlInterval(
    const char* in_text, uint32_t in_length, V& out_target, int32_t& io_targetLength,
    int16_t in_fractionPrecision, uint32_t in_leadingPrecision, IConversionListener* in_listener,
    IntervalParserFacade* in_facade)
{
    // V comes from the caller's target, so a target that does not belong to the SQL type stops the
    // build here.
    static_assert(std::is_same<V, typename KindOf<SqlType>::Value>::value, "value type of the kind");
    WithFacade(in_facade, [&](IntervalParserFacade& io_facade) {
        // Decided at compile time, so only the chosen body is instantiated. In the other branch
        // in_fractionPrecision has no effect.
        if constexpr (HasSeconds(KindOf<SqlType>::kind))
            ConvertToSqlIntervalSeconds(in_text, in_length, KindOf<SqlType>::kind, out_target,
                                        io_targetLength, in_fractionPrecision,
                                        in_leadingPrecision, in_listener, io_facade);
        else
            ConvertToSqlInterval(in_text, in_length, KindOf<SqlType>::kind, out_target,
                                 io_targetLength, in_leadingPrecision, in_listener, io_facade);
    });
}

// Narrows the text and then goes the same way as narrow text, so both give the same values and
// messages. If the narrowing fails, NarrowText has already posted the reason.
template <TDWType SqlType, typename V>
void CharToIntervalTypesConversion::ConvertWCharToSqlInterval(
    const void* in_text, uint32_t in_byteLength, EncodingType in_encoding, V& out_target,
    int32_t& io_targetLength, int16_t in_fractionPrecision, uint32_t in_leadingPrecision,
    IConversionListener* in_listener, IntervalParserFacade* in_facade)
{
    AutoArrayPtr<char> narrow;
    if (!NarrowText(in_text, in_byteLength, in_encoding, narrow, in_listener))
        return;
    // The buffer's length counts its terminator, which must not be read as part of the text, hence
    // the - 1.
    ConvertCharToSqlInterval<SqlType>(narrow.Get(), narrow.GetLength() - 1, out_target,
                                      io_targetLength, in_fractionPrecision, in_leadingPrecision,
                                      in_listener, in_facade);
}

// The C counterpart of ConvertCharToSqlInterval. The kind, the value type and the interval code
// all come from KindOf, so a caller names only the C type.
template <TDWType CType>
void CharToIntervalTypesConversion::ConvertCharToCInterval(
    const char* in_text, uint32_t in_length, tagSQL_INTERVAL_STRUCT* out_target,
    int32_t& io_targetLength, int16_t in_fractionPrecision, uint32_t in_leadingPrecision,
    IConversionListener* in_listener, IntervalParserFacade* in_facade)
{
    WithFacade(in_facade, [&](IntervalParserFacade& io_facade) {
        using V = typename KindOf<CType>::Value;
        if constexpr (HasSeconds(KindOf<CType>::kind))
            ConvertToCIntervalSeconds<V>(in_text, in_length, KindOf<CType>::kind,
                                         KindOf<CType>::code, out_target, io_targetLength,
                                         in_fractionPrecision, in_leadingPrecision, in_listener,
                                         io_facade);
        else
            ConvertToCInterval<V>(in_text, in_length, KindOf<CType>::kind, KindOf<CType>::code,
                                  out_target, io_targetLength, in_leadingPrecision, in_listener,
                                  io_facade);
    });
}

template <TDWType CType>
void CharToIntervalTypesConversion::ConvertWCharToCInterval(
    const void* in_text, uint32_t in_byteLength, EncodingType in_encoding,
    tagSQL_INTERVAL_STRUCT* out_target, int32_t& io_targetLength, int16_t in_fractionPrecision,
    uint32_t in_leadingPrecision, IConversionListener* in_listener,
    IntervalParserFacade* in_facade)
{
    // Owns the narrowed text until the conversion has returned; the call below only borrows its
    // pointer.
    AutoArrayPtr<char> narrow;
    if (!NarrowText(in_text, in_byteLength, in_encoding, narrow, in_listener))
        return;
    ConvertCharToCInterval<CType>(narrow.Get(), narrow.GetLength() - 1, out_target,
                                  io_targetLength, in_fractionPrecision, in_leadingPrecision,
                                  in_listener, in_facade);
}

// The template bodies are defined in this source only, so other units can link just the
// instantiations listed here.
#define TALVIK_INSTANTIATE_CHAR_TO_INTERVAL(SQL, C, KIND, V, CODE)                               \
    template void CharToIntervalTypesConversion::ConvertCharToSqlInterval<SQL, V>(               \
        const char*, uint32_t, V&, int32_t&, int16_t, uint32_t, IConversionListener*,            \
        IntervalParserFacade*);                                                                  \
    template void CharToIntervalTypesConversion::ConvertWCharToSqlInterval<SQL, V>(              \
        const void*, uint32_t, EncodingType, V&, int32_t&, int16_t, uint32_t,                    \
        IConversionListener*, IntervalParserFacade*);                                            \
    template void CharToIntervalTypesConversion::ConvertCharToCInterval<C>(                      \
        const char*, uint32_t, tagSQL_INTERVAL_STRUCT*, int32_t&, int16_t, uint32_t,             \
        IConversionListener*, IntervalParserFacade*);                                            \
    template void CharToIntervalTypesConversion::ConvertWCharToCInterval<C>(                     \
        const void*, uint32_t, EncodingType, tagSQL_INTERVAL_STRUCT*, int32_t&, int16_t,         \
        uint32_t, IConversionListener*, IntervalParserFacade*);
// Driven by the same table as KindOf, so a new row yields both together. KindFields, kMasks and
// the switches over the kinds are not generated from it and have to be extended by hand.
TALVIK_CHAR_TO_INTERVAL_KINDS(TALVIK_INSTANTIATE_CHAR_TO_INTERVAL)
#undef TALVIK_INSTANTIATE_CHAR_TO_INTERVAL

}  // namespace Support
}  // namespace Talvik
