/*
 * Turns narrow or wide character text into SQL interval values, both year-month and day-time.
 * Convert deals with NULL, narrows the text and passes it to ReadYearMonth or ReadDaySecond. These
 * parse it into a plain structure, add its fields up to one total in units of the target's last
 * field, and let Fill spread that total over the target's fields. Going through a total lets
 * "1:90" reach an hour-to-minute target as 2 hours 30 minutes. A null result means success; a cut
 * fraction is reported only after the value has been written.
 */
#include "TypedDataWrapper/Conversions/SqlToSqlCharIntervalConverters.h"

#include <cstdint>
#include <type_traits>

#include "NumberConverter.h"
#include "IntervalLayout.h"
#include "SqlToSqlFrame.h"
#include "TypedDataWrapper/Conversions/CharToIntervalTypesConversion.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace Support {

using namespace SqlToSql;

namespace {

const uint32_t POWERS_OF_TEN[10] = {1,      10,      100,      1000,      10000,
                                    100000, 1000000, 10000000, 100000000, 1000000000};

// The parsed structures are the interval module's: of the day-time one this
// conversion uses the fields, the sign, the field mask (which fields were
// read) and FractionPositions (the fraction's digits as read).
const uint32_t FIELD_BITS[4] = {1, 2, 4, 8};  // day, hour, minute, second

bool IsDigit(char in_c)
{
    // The cast keeps the index from going negative: where char is signed, a byte above 127 would
    // otherwise address memory before the table.
    return NumberConverter::s_isDigitLookupTable[static_cast<unsigned char>(in_c)] != 0;
}

// The fields given, the fraction counting as one.
unsigned int FieldCount(const DaySecondValueStruct& in_value)
{
    // The fraction counts by the digits read, not by its value, so "5.0" has two fields and is not
    // taken for a bare number, while "10:20:30.5" has four.
    unsigned int count = in_value.FractionPositions > 0 ? 1 : 0;
    for (const uint32_t bit : FIELD_BITS)
        count += (in_value.FieldMask & bit) ? 1 : 0;
    return count;
}

ConversionResult* FieldOverflow(TypeConversionOverflowSpecifier in_which)
{
    return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(in_which).Detach();
}

ConversionResult* FieldOverflowFor(bool in_isNegative)
{
    // A negative interval with too large a magnitude lies below the range, so the sign decides
    // which direction is reported.
    return FieldOverflow(in_isNegative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE);
}

}  // namespace

}  // namespace Support
}  // namespace Talvik

// The parse functions are file-local and stand outside the library's
// namespaces; they reach its helpers and structures by name.
using Talvik::Support::ConversionResult;
using Talvik::Support::DaySecondValueStruct;
using Talvik::Support::YearMonthValueStruct;
using Talvik::Support::ConversionUtilities;
using Talvik::Support::CONV_OVERFLOW_UNKNOWN;
using Talvik::Support::SqlToSql::InvalidChar;
using Talvik::Support::FieldOverflow;
using Talvik::Support::FieldOverflowFor;
using Talvik::Support::IsDigit;
using Talvik::Support::POWERS_OF_TEN;
using Talvik::Support::FIELD_BITS;
using Talvik::Support::FieldCount;

// One number: 1 to 9 digits when leading, else 1 or 2.
static ConversionResult* ParseIntervalField(const char*& io_cursor, const char* in_end,
                                            bool in_isLeading, bool in_isNegative,
                                            unsigned int& out_value)
{
    // At least one digit is required, so an empty field as in "1::2" is refused here. On success
    // the cursor stands on the first character after the number, where the caller looks for a
    // separator.
    if (io_cursor == in_end || !IsDigit(*io_cursor))
        return InvalidChar();
    // Nine digits give at most 999999999, which fits 32 bits, so the loop below needs no overflow
    // check.
    const unsigned int limit = in_isLeading ? 9 : 2;
    out_value = 0;
    for (unsigned int i = 0; i < limit && io_cursor != in_end && IsDigit(*io_cursor); ++i)
        out_value = out_value * 10 + static_cast<unsigned int>(*io_cursor++ - '0');
    // A digit still standing here means the number is too long. A tenth leading digit is a value
    // out of range, but a third digit in a later field, as in "10:123", is malformed text.
    if (io_cursor != in_end && IsDigit(*io_cursor))
        return in_isLeading ? FieldOverflowFor(in_isNegative) : InvalidChar();
    return nullptr;
}

// 1 to 9 fraction digits that end the text.
static ConversionResult* ParseFractionalSeconds(const char* in_cursor, const char* in_end,
                                                unsigned int& out_value, uint16_t& out_digits)
{
    if (in_cursor == in_end || !IsDigit(*in_cursor))
        return InvalidChar();
    out_value = 0;
    out_digits = 0;
    // The value is the digits as an integer and out_digits says how many there were: "050" gives
    // 50 with 3 digits. Without the count, ".5" and ".05" would look the same.
    while (in_cursor != in_end && IsDigit(*in_cursor) && out_digits < 9) {
        out_value = out_value * 10 + static_cast<unsigned int>(*in_cursor++ - '0');
        ++out_digits;
    }
    // With more than nine digits, the rest is scanned to choose the error: digits up to the end
    // are an overflow, anything else among them makes the text invalid.
    if (in_cursor != in_end && IsDigit(*in_cursor)) {
        while (in_cursor != in_end && IsDigit(*in_cursor))
            ++in_cursor;
        return in_cursor == in_end ? FieldOverflow(CONV_OVERFLOW_UNKNOWN) : InvalidChar();
    }
    return in_cursor == in_end ? nullptr : InvalidChar();
}

// Leading blanks and one sign (no blank after it); trailing blanks. False
// when nothing is left.
static bool TrimAndSign(const char*& io_text, const char*& io_end, bool& out_isNegative)
{
    // The length is taken as a 32-bit local because LTrimAndGetSign moves the text start and
    // shortens the length together; io_end is rebuilt from both at the end.
    uint32_t length = static_cast<uint32_t>(io_end - io_text);
    out_isNegative = !ConversionUtilities::LTrimAndGetSign(io_text, length);
    // Every blank before a sign is gone: a blank here followed the sign.
    if (length > 0 && *io_text == ' ')
        return false;
    while (length > 0 && io_text[length - 1] == ' ')
        --length;
    io_end = io_text + length;
    return length > 0;
}

static ConversionResult* CharToDaySecondInterval(const char* in_text, unsigned int in_length,
                                                 DaySecondValueStruct& out_value,
                                                 short in_precision)
{
    // Only fields that were read are written, so the caller must pass a freshly constructed
    // structure; ReadDaySecond later adds up the unread fields as well.
    const char* cursor = in_text;
    const char* end = in_text + in_length;
    if (!TrimAndSign(cursor, end, out_value.IsNegative))
        return InvalidChar();
    // Which field the text starts with: 0 day, 1 hour, 2 minute, 3 second.
    const char* run = cursor;
    while (run != end && IsDigit(*run))
        ++run;
    // The first separator decides: "5 10:20" starts with days, "10:20" and "10:20:30" with hours,
    // "10.5" with seconds. "10:20.5" starts with minutes, because a point can follow only seconds,
    // and that takes a look past the second number.
    unsigned int first = 0;
    if (run == end || *run == ' ') {
        first = 0;
    } else if (*run == ':') {
        const char* next = run + 1;
        while (next != end && IsDigit(*next))
            ++next;
        first = (next != end && *next == '.') ? 2 : 1;
    } else if (*run == '.') {
        first = 3;
    } else {
        return InvalidChar();
    }
    // Fields are addressed by index so that one loop can start at whichever field the text begins
    // with. Field i is preceded by separators[i - 1], and index 4 is the fraction.
    unsigned int* fields[4] = {&out_value.Day, &out_value.Hour, &out_value.Minute,
                               &out_value.Second};
    const char separators[4] = {' ', ':', ':', '.'};  // before hour, minute, second, fraction
    if (ConversionResult* r =
            ParseIntervalField(cursor, end, true, out_value.IsNegative, *fields[first]))
        return r;
    out_value.FieldMask = FIELD_BITS[first];
    // Fields must follow one another without gaps: after hours only ':' and minutes are accepted.
    // The text may stop after any field, and FieldMask records how far it went.
    for (unsigned int i = first + 1; i <= 4 && cursor != end; ++i) {
        if (*cursor != separators[i - 1])
            return InvalidChar();
        if (++cursor == end)
            break;  // a separator standing last is ignored
        if (i == 4) {
            if (ConversionResult* r = ParseFractionalSeconds(cursor, end, out_value.Fraction,
                                                             out_value.FractionPositions))
                return r;
            cursor = end;
        } else if (ConversionResult* r = ParseIntervalField(cursor, end, false,
                                                             out_value.IsNegative, *fields[i])) {
            return r;
        } else {
            out_value.FieldMask |= FIELD_BITS[i];
        }
    }
    if (cursor != end)
        return InvalidChar();
    // One number with a lone separator after it reads as the bare number.
    if (FieldCount(out_value) == 1 && first != 0) {
        // The number moves to Day because ReadDaySecond expects a bare number there, whatever the
        // target's leading field is. "5:" was read as 5 hours and becomes Day 5, just like "5".
        out_value.Day = *fields[first];
        *fields[first] = 0;
        out_value.FieldMask = FIELD_BITS[0];
    }
    // Brings a short fraction up to q digits: with q = 6, ".25" is read as 25 with 2 digits and
    // becomes 25 * 10000 = 250000. FractionPositions keeps the count as read, and a longer
    // fraction is left for the caller to cut. The precision must not exceed 9, the last index of
    // the table.
    const uint32_t q = in_precision < 0 ? 0 : static_cast<uint32_t>(in_precision);
    if (out_value.FractionPositions < q)
        out_value.Fraction *= POWERS_OF_TEN[q - out_value.FractionPositions];
    return nullptr;
}

static ConversionResult* CharToYearMonthInterval(const char* in_text, unsigned int in_length,
                                                 YearMonthValueStruct& out_value)
{
    const char* cursor = in_text;
    const char* end = in_text + in_length;
    if (!TrimAndSign(cursor, end, out_value.IsNegative))
        return InvalidChar();
    if (ConversionResult* r =
            ParseIntervalField(cursor, end, true, out_value.IsNegative, out_value.Year))
        return r;
    // A lone number stays in Year with IsSingleField as the structure was constructed; the caller
    // decides whether it means years or months.
    if (cursor == end)
        return nullptr;
    // Unlike in the day-time form, a separator standing last is refused: after "5-" the month
    // parse finds no digit.
    if (*cursor++ != '-')
        return InvalidChar();
    if (ConversionResult* r =
            ParseIntervalField(cursor, end, false, out_value.IsNegative, out_value.Month))
        return r;
    // Months are not carried into years here, so "1-12" is invalid text and "1-11" is the largest
    // month part.
    if (cursor != end || out_value.Month >= 12)
        return InvalidChar();
    out_value.IsSingleField = false;
    return nullptr;
}

namespace Talvik {
namespace Support {

using namespace SqlToSql;

namespace {

// Writes the leading field (from in_total in units of the last field) and
// the finer ones; false when the leading field has more digits than p.
template <TDWType T>
bool Fill(uint64_t in_total, bool in_isNegative, uint32_t in_leading,
          typename Layout<T>::Value& out_value)
{
    typedef Layout<T> L;
    typedef typename L::Value V;
    // For day-time types the total counts the last field's unit, so the per values below are whole
    // multiples of it.
    const uint64_t lastUnit = L::IsYearMonth ? 1 : UNIT[L::Last];
    for (unsigned int i = L::First; i <= L::Last; ++i) {
        // For year to month, a total of 38 gives 38 / 12 = 3 years and 38 % 12 = 2 months. A
        // single-field type has its first field as its last and takes the total as it is.
        const uint64_t per = L::IsYearMonth ? (i < L::Last ? 12 : 1) : UNIT[i] / lastUnit;
        // Only the finer fields are reduced by their range. The leading one keeps the whole
        // quotient, so it takes up what the finer fields carry over. It is also checked first, so
        // a false return leaves out_value unwritten. The limit of 999999999 keeps the later cast
        // to 32 bits lossless.
        uint64_t field = in_total / per;
        if (i != L::First)
            field %= L::IsYearMonth ? 12 : RANGE[i];
        else if (field > 999999999ULL || NumberConverter::GetNumberOfDigits(field) > in_leading)
            return false;
        out_value.*(V::s_members[i - L::First]) = static_cast<uint32_t>(field);
    }
    out_value.IsNegative = in_isNegative;
    return true;
}

template <TDWType T>
ConversionResult* ReadYearMonth(const char* in_text, uint32_t in_length, SqlData& io_target)
{
    typedef Layout<T> L;
    YearMonthValueStruct parsed;
    if (ConversionResult* r = CharToYearMonthInterval(in_text, in_length, parsed))
        return r;
    uint64_t total = 0;  // months, or years for YEAR
    // A year target takes only a lone number: "1-2" is refused, and so is "1-0", although no
    // months would be lost.
    if constexpr (T == TDW_SQL_INTERVAL_YEAR) {
        if (!parsed.IsSingleField)
            return FieldOverflow(CONV_OVERFLOW_UNKNOWN);
        total = parsed.Year;
    } else if constexpr (T == TDW_SQL_INTERVAL_MONTH) {
        // A lone "7" is 7 months here, while "1-2" is 12 + 2 = 14. The widening comes before the
        // multiplication because 999999999 * 12 does not fit 32 bits.
        total = parsed.IsSingleField ? parsed.Year : uint64_t(parsed.Year) * 12 + parsed.Month;
    } else {
        // For year to month a lone number counts as years, so "7" contributes 7 * 12 = 84 months.
        total = uint64_t(parsed.Year) * 12 + parsed.Month;
    }
    typename L::Value& value = Target<typename L::Value>(io_target);
    if (!Fill<T>(total, parsed.IsNegative, io_target.GetMetadata()->GetLengthOrIntervalPrecision(),
                 value))
        return FieldOverflowFor(parsed.IsNegative);
    return value.IsValid() ? nullptr : InvalidChar();
}

template <TDWType T>
ConversionResult* ReadDaySecond(const char* in_text, uint32_t in_length, SqlData& io_target)
{
    typedef Layout<T> L;
    constexpr bool hasSeconds = L::Last == 3;
    // The clamp to 0 through 9 keeps the indexes into POWERS_OF_TEN in bounds, both here and in
    // the parser. Targets without seconds use 0.
    int16_t t = hasSeconds ? io_target.GetMetadata()->GetPrecision() : 0;
    t = t < 0 ? 0 : (t > 9 ? 9 : t);
    DaySecondValueStruct parsed;
    if (ConversionResult* r = CharToDaySecondInterval(in_text, in_length, parsed, t))
        return r;
    uint64_t parts[4] = {parsed.Day, parsed.Hour, parsed.Minute, parsed.Second};
    const uint64_t lastUnit = UNIT[L::Last];
    uint64_t total = 0;  // in units of the target's last field
    const unsigned int count = FieldCount(parsed);
    if (count == 1) {
        // A bare number is the target's leading field.
        total = parts[0] * (UNIT[L::First] / lastUnit);
    } else {
        // The parser reads "10:20" as 10 hours 20 minutes; these targets want 10 minutes 20
        // seconds, so both values move one place down. "10.5" also counts as two fields, but its
        // seconds or its fraction being non-zero keeps it out.
        if ((T == TDW_SQL_INTERVAL_MINUTE_TO_SECOND || T == TDW_SQL_INTERVAL_SECOND) &&
            count == 2 && parts[0] == 0 && parts[3] == 0 && parsed.Fraction == 0) {
            // Two numbers are minutes and seconds for these targets.
            parts[3] = parts[2];
            parts[2] = parts[1];
            parts[1] = 0;
        }
        for (unsigned int i = 0; i < 4; ++i) {
            // A part that is no whole number of the target's last unit is refused, not cut: 30
            // minutes cannot go into a day-to-hour target, but 60 minutes count as one more hour.
            if (parts[i] * UNIT[i] % lastUnit != 0)
                return FieldOverflow(CONV_OVERFLOW_UNKNOWN);
            total += parts[i] * UNIT[i] / lastUnit;
        }
        // A fraction of zeros passes for targets without seconds, since nothing is lost.
        if (!hasSeconds && parsed.Fraction != 0)
            return FieldOverflow(CONV_OVERFLOW_UNKNOWN);
    }
    typedef typename L::Value V;
    V& value = Target<V>(io_target);
    if (!Fill<T>(total, parsed.IsNegative, io_target.GetMetadata()->GetLengthOrIntervalPrecision(),
                 value))
        return FieldOverflowFor(parsed.IsNegative);
    if constexpr (hasSeconds) {
        // The fraction's member follows directly after the last field's in s_members.
        constexpr unsigned int fractionSlot = L::Last - L::First + 1;
        uint32_t& fraction = value.*(V::s_members[fractionSlot]);
        fraction = parsed.Fraction;
        if (!value.IsValid())
            return InvalidChar();
        // With t = 2, "1.2567" has k = 4 and the fraction 2567, which becomes 2567 / 100 = 25.
        // Where k is below t, the parser has already scaled the fraction up, so it ends in units
        // of t digits either way.
        const uint32_t k = parsed.FractionPositions;
        // More digits than t are cut, reported even when the cut ones are zeros.
        if (k > static_cast<uint32_t>(t) && fraction != 0) {
            fraction /= POWERS_OF_TEN[k - static_cast<uint32_t>(t)];
            return FractionCutFor(!parsed.IsNegative);
        }
        return nullptr;
    } else {
        return value.IsValid() ? nullptr : InvalidChar();
    }
}

}  // namespace

template <typename C, TDWType T>
ConversionResult* CharToIntervalCvt<C, T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    // The converted length is the fixed size of the target structure, set before the text is read,
    // so it is there even when the conversion fails.
    io_targetData.SetConvertedLength(sizeof(typename Layout<T>::Value));
    NarrowText text;
    if (!ReadText(in_sourceData, IsWide<C>(), text))
        return InvalidChar();
    if constexpr (Layout<T>::IsYearMonth)
        return ReadYearMonth<T>(text.text, text.length, io_targetData);
    else
        return ReadDaySecond<T>(text.text, text.length, io_targetData);
}

// Convert is defined in this source file, so other sources can link only to the combinations
// instantiated here. A new interval type needs its own entry in the list, which then serves both
// character types.
#define TALVIK_X2(C, T) template class CharToIntervalCvt<C, T>;
#define TALVIK_X(C)                                                                             \
    TALVIK_X2(C, TDW_SQL_INTERVAL_YEAR) TALVIK_X2(C, TDW_SQL_INTERVAL_MONTH)                   \
    TALVIK_X2(C, TDW_SQL_INTERVAL_YEAR_TO_MONTH) TALVIK_X2(C, TDW_SQL_INTERVAL_DAY)            \
    TALVIK_X2(C, TDW_SQL_INTERVAL_HOUR) TALVIK_X2(C, TDW_SQL_INTERVAL_MINUTE)                  \
    TALVIK_X2(C, TDW_SQL_INTERVAL_SECOND) TALVIK_X2(C, TDW_SQL_INTERVAL_DAY_TO_HOUR)           \
    TALVIK_X2(C, TDW_SQL_INTERVAL_DAY_TO_MINUTE) TALVIK_X2(C, TDW_SQL_INTERVAL_DAY_TO_SECOND)  \
    TALVIK_X2(C, TDW_SQL_INTERVAL_HOUR_TO_MINUTE) TALVIK_X2(C, TDW_SQL_INTERVAL_HOUR_TO_SECOND) \
    TALVIK_X2(C, TDW_SQL_INTERVAL_MINUTE_TO_SECOND)
TALVIK_X(char*)
TALVIK_X(wchar_t*)
#undef TALVIK_X
#undef TALVIK_X2

}  // namespace Support
}  // namespace Talvik
