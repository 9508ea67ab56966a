/*
 * Converts SQL dates, times and timestamps into one another and into text, and reads them back
 * from narrow or wide text. The converters first let TakeNull deal with a NULL source, then set
 * the target's value and converted length. Text output is formatted as ASCII in a local buffer and
 * then written by WriteWhole for dates, or by WriteClockText, which may drop fraction digits to
 * fit. The readers share ReadTrimmed, accept ODBC escape clauses and parse through TDWTimestamp.
 * Lost non-zero parts give a warning result with the value still written, whereas errors mean that
 * no usable value was produced.
 */
#include "TypedDataWrapper/Conversions/SqlToSqlDateTimeConverters.h"

#include <sql.h>

#include <cstring>
#include <ctime>
#include <type_traits>

#include "EncodingInfo.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "SqlToSqlFrame.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace Talvik {
namespace Support {

using namespace SqlToSql;

namespace {

const uint32_t POWERS_OF_TEN[10] = {1,      10,      100,      1000,      10000,
                                    100000, 1000000, 10000000, 100000000, 1000000000};

// Converted lengths of the three value types.
const uint32_t DATE_LENGTH = 6;
// These lengths are reported as converted lengths; only the date's is checked against its type's
// size, in DateCvt.
const uint32_t TIME_LENGTH = 12;
const uint32_t TIMESTAMP_LENGTH = 16;

// The longest text: "-YYYY-MM-DD HH:MM:SS.fffffffff".
const uint32_t CLOCK_TEXT = 32;

// The fractional precision of a time or timestamp type, 0 to 9.
uint32_t FractionDigits(const SqlData& in_data)
{
    // The clamp keeps the results usable as digit counts and as indexes into POWERS_OF_TEN.
    const int16_t p = in_data.GetMetadata()->GetPrecision();
    return p < 0 ? 0 : (p > 9 ? 9 : static_cast<uint32_t>(p));
}

// The nanosecond fraction cut to in_digits digits; io_lost is set when a
// non-zero remainder went.
uint32_t CutFraction(uint32_t in_fraction, uint32_t in_digits, bool& io_lost)
{
    // With 3 digits the unit is 1000000: 123456789 leaves a remainder of 456789 and returns
    // 123000000. With 0 digits the unit is 1000000000 and the whole fraction goes. io_lost is set
    // but never cleared, so callers start it at false.
    const uint32_t unit = POWERS_OF_TEN[9 - in_digits];
    const uint32_t remainder = in_fraction % unit;
    if (remainder != 0)
        io_lost = true;
    return in_fraction - remainder;
}

void TwoDigits(uint32_t in_value, char* out_text)
{
    // Exactly two characters are written, with a leading zero and no terminator: 7 gives "07".
    // Only the last two decimal digits are used.
    out_text[0] = static_cast<char>('0' + in_value / 10 % 10);
    out_text[1] = static_cast<char>('0' + in_value % 10);
}

// [-]YYYY-MM-DD; returns the characters written.
uint32_t FormatDate(int16_t in_year, uint16_t in_month, uint16_t in_day, char* out_text)
{
    uint32_t n = 0;
    // The year is widened before it is negated, as -32768 has no positive counterpart in 16 bits.
    uint32_t year = static_cast<uint32_t>(in_year < 0 ? -static_cast<int32_t>(in_year) : in_year);
    if (in_year < 0)
        out_text[n++] = '-';
    // The year is written as two pairs, 2024 as 20 and 24. n is 1 after a minus sign and shifts
    // the later positions, so the length is 10 or 11.
    TwoDigits(year / 100, out_text + n);
    TwoDigits(year % 100, out_text + n + 2);
    out_text[n + 4] = '-';
    TwoDigits(in_month, out_text + n + 5);
    out_text[n + 7] = '-';
    TwoDigits(in_day, out_text + n + 8);
    return n + 10;
}

// HH:MM:SS, then "." and in_digits fraction digits when in_digits is not 0
// and the fraction is due (non-zero, or kept when zero). Returns the
// characters written; out_shortest gets the length without fraction digits.
uint32_t FormatClock(uint16_t in_hour, uint16_t in_minute, uint16_t in_second,
                     uint32_t in_fraction, uint32_t in_digits, bool in_isKeepZeroFraction,
                     char* out_text, uint32_t& out_shortest)
{
    TwoDigits(in_hour, out_text);
    out_text[2] = ':';
    TwoDigits(in_minute, out_text + 3);
    out_text[5] = ':';
    TwoDigits(in_second, out_text + 6);
    out_shortest = 8;
    // Without a fraction the shortest length equals the full length, which tells WriteCut that
    // nothing may be dropped.
    if (in_digits == 0 || (in_fraction == 0 && !in_isKeepZeroFraction))
        return 8;
    out_text[8] = '.';
    // The point belongs to the shortest form: "12:34:56.123" has length 12 and shortest 9.
    // WriteClockText finds the point at that place to count the digits kept.
    out_shortest = 9;
    // Digits come from the highest nanosecond place down: 123456789 with 3 digits gives 1, 2, 3.
    // Later digits are left out without rounding; WriteClockText reports them if they are not
    // zero.
    for (uint32_t i = 0; i < in_digits; ++i)
        out_text[9 + i] = static_cast<char>('0' + in_fraction / POWERS_OF_TEN[8 - i] % 10);
    return 9 + in_digits;
}

uint32_t CodeUnitOf(const SqlData& in_data, bool in_isWide)
{
    // The size of a wide character comes from the encoding in the metadata, not from wchar_t, so
    // lengths in characters are multiplied by this before they are used as bytes.
    return in_isWide ? static_cast<uint32_t>(EncodingInfo::GetNumBytesInCodeUnit(
                           in_data.GetMetadata()->GetEncoding()))
                     : 1;
}

// Writes in_count ASCII characters into the buffer, a terminator after them
// when asked (the room for it is there).
void PutText(SqlData& io_target, const char* in_text, uint32_t in_count, bool in_isWide,
             bool in_terminate)
{
    // in_count is in characters and excludes the terminator. The wide branch adds the terminator
    // to the byte size passed to the converter, so callers must have reserved that extra unit.
    void* buffer = io_target.GetBuffer();
    if (!in_isWide) {
        std::memcpy(buffer, in_text, in_count);
        if (in_terminate)
            static_cast<char*>(buffer)[in_count] = '\0';
        return;
    }
    const uint32_t unit = CodeUnitOf(io_target, true);
    Platform::GetWStringConverterOrFallback()->ConvertFromASCIIString(
        in_text, static_cast<int>(in_count), buffer,
        static_cast<int>((in_count + (in_terminate ? 1 : 0)) * unit),
        io_target.GetMetadata()->GetEncoding(), in_terminate);
}

// A date's text: whole, or refused with 22003 when the target is too small.
ConversionResult* WriteWhole(SqlData& io_target, const char* in_text, uint32_t in_length,
                             bool in_isWide)
{
    // A date of 10 characters in a two-byte encoding needs 20 bytes. The length is read back after
    // SetLength because the target may provide less than was asked for. The converted length keeps
    // the full need even when the text is refused.
    const uint32_t bytes = in_length * CodeUnitOf(io_target, in_isWide);
    io_target.SetConvertedLength(bytes);
    io_target.SetLength(bytes);
    if (!io_target.GetBuffer() || io_target.GetLength() < bytes)
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    PutText(io_target, in_text, in_length, in_isWide, false);
    return nullptr;
}

// A time's or timestamp's text with a terminator, fraction digits dropped
// from the end until it fits; refused with 22003 when not even the text
// without fraction digits fits. Returns the characters kept, or -1.
int32_t WriteCut(SqlData& io_target, const char* in_text, uint32_t in_length,
                 uint32_t in_shortest, bool in_isWide)
{
    const uint32_t unit = CodeUnitOf(io_target, in_isWide);
    io_target.SetConvertedLength(in_length * unit);
    // One more unit is requested for the terminator; it is taken off the length again on both ways
    // out. The converted length stays that of the uncut text, so a caller can see how much there
    // was.
    io_target.SetLength((in_length + 1) * unit);
    const uint32_t room = io_target.GetBuffer() ? io_target.GetLength() / unit : 0;
    // For "12:34:56.123" with shortest 9, room for 11 characters keeps 10 of them, "12:34:56.1",
    // and the terminator. Room for 9 is refused, because the shortest form and its terminator need
    // 10.
    if (room < in_shortest + 1) {
        io_target.SetLength(in_length * unit);
        return -1;
    }
    const uint32_t kept = room - 1 < in_length ? room - 1 : in_length;
    PutText(io_target, in_text, kept, in_isWide, true);
    io_target.SetLength(kept * unit);
    return static_cast<int32_t>(kept);
}

// Time or timestamp text: out of range, or a warning when non-zero fraction
// digits were not written (the source's precision or the target's room; a
// non-zero digit dropped for room is lost as well, so it warns too).
ConversionResult* WriteClockText(SqlData& io_target, const char* in_text, uint32_t in_length,
                                 uint32_t in_shortest, uint32_t in_fraction, bool in_isWide,
                                 bool in_isTimestamp)
{
    const int32_t kept = WriteCut(io_target, in_text, in_length, in_shortest, in_isWide);
    if (kept < 0)
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    // Counts the fraction digits that reached the target. The test for the point tells a text with
    // a fraction from one that ends in seconds.
    const uint32_t keptDigits =
        static_cast<uint32_t>(kept) > in_shortest && in_shortest != 0 &&
                in_text[in_shortest - 1] == '.'
            ? static_cast<uint32_t>(kept) - in_shortest
            : 0;
    bool lost = false;
    // The cut is run only for its lost flag, against the source's full fraction, so it covers both
    // digits never formatted and digits dropped for room. For 120000000 two kept digits are enough
    // and no warning follows; one kept digit loses the 2.
    CutFraction(in_fraction % POWERS_OF_TEN[9], keptDigits, lost);
    if (!lost)
        return nullptr;
    // The same loss is reported as a fraction cut for timestamps but as a string cut for times.
    return in_isTimestamp ? FractionCut(CONV_FRACTIONAL_TRUNCATION_UNKNOWN) : StringCut();
}

TDWDate Today()
{
    // Supplies the date for a time converted to a timestamp, in the process's local time zone, so
    // that result depends on the day it runs. localtime_r fills the caller's structure and avoids
    // the shared one of localtime.
    const time_t now = time(nullptr);
    struct tm local;
    std::memset(&local, 0, sizeof local);
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    return TDWDate(static_cast<int16_t>(local.tm_year + 1900),
                   static_cast<uint16_t>(local.tm_mon + 1), static_cast<uint16_t>(local.tm_mday));
}

bool IsBlank(char in_c)
{
    return in_c == ' ';
}

// The text without its leading and trailing blanks.
void Trim(const char*& io_text, uint32_t& io_length)
{
    // Only the pointer and the length change, the characters stay as they are. Text made of blanks
    // ends with length 0, which the readers test for before looking at the first character.
    while (io_length > 0 && IsBlank(*io_text)) {
        ++io_text;
        --io_length;
    }
    while (io_length > 0 && IsBlank(io_text[io_length - 1]))
        --io_length;
}

bool StartsWith(const char* in_text, uint32_t in_length, const char* in_prefix)
{
    // The length is compared first because the text need not be as long as the prefix. The match
    // is case-sensitive.
    const uint32_t n = static_cast<uint32_t>(std::strlen(in_prefix));
    return in_length >= n && std::memcmp(in_text, in_prefix, n) == 0;
}

// Replaces an escape clause of the given opening (which ends "'}") by what
// lies between; false when the text is not such a clause.
bool Unwrap(const char*& io_text, uint32_t& io_length, const char* in_opening)
{
    // For "{d '2024-01-31'}" the opening takes 4 of 16 characters and the ending 2, which leaves
    // 10. Requiring n + 2 characters keeps the opening's own quote from counting as the closing
    // one. On failure the arguments stay unchanged, so a caller can try another opening next.
    const uint32_t n = static_cast<uint32_t>(std::strlen(in_opening));
    if (!StartsWith(io_text, io_length, in_opening) || io_length < n + 2 ||
        io_text[io_length - 2] != '\'' || io_text[io_length - 1] != '}')
        return false;
    io_text += n;
    io_length -= n + 2;
    return true;
}

// The text of a reader's source without its outer blanks, the target's
// converted length set. False when nothing is left to do: a NULL source
// (out_result null) or wide text that cannot be narrowed (22018).
bool ReadTrimmed(SqlData& in_source, SqlData& io_target, uint32_t in_convertedLength,
                 bool in_isWide, NarrowText& out_text, ConversionResult*& out_result)
{
    // Callers return out_result as it is when this gives false, so a null there ends the
    // conversion of a NULL source as a success.
    out_result = nullptr;
    if (TakeNull(in_source, io_target))
        return false;
    io_target.SetConvertedLength(in_convertedLength);
    if (!ReadText(in_source, in_isWide, out_text)) {
        out_result = InvalidChar();
        return false;
    }
    Trim(out_text.text, out_text.length);
    return true;
}

// Digits after the text's last ".", 0 without one.
uint32_t DigitsAfterPoint(const char* in_text, uint32_t in_length)
{
    // Searches from the end; i then is the index just after the point. Zeros count too, so
    // "12:34:56.1200" gives 4.
    uint32_t i = in_length;
    while (i > 0 && in_text[i - 1] != '.')
        --i;
    if (i == 0)
        return 0;
    uint32_t digits = 0;
    while (i + digits < in_length && in_text[i + digits] >= '0' && in_text[i + digits] <= '9')
        ++digits;
    return digits;
}

// The ODBC date, time and timestamp structures: instances over them exist,
// but no table cell makes one, and converting into them is refused.
template <typename T>
constexpr bool IsOdbcStruct()
{
    return std::is_same<T, tagDATE_STRUCT>::value || std::is_same<T, tagTIME_STRUCT>::value ||
           std::is_same<T, tagTIMESTAMP_STRUCT>::value;
}

[[noreturn]] void RefuseOdbcStruct()
{
    // The function never returns, so the branches of Convert that call it need no return value.
    TALVIK_THROW(InvalidOperationException(SupportError(SI_ERR_INVALID_OPR),
                                           TALVIK_BROKEN_CALL_PARAMS("Convert")));
}

}  // namespace

// Date --------------------------------------------------------------------

template <typename T>
ConversionResult* DateCvt<T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    // NULL is handled ahead of the type branches, so a NULL source is passed on even for the ODBC
    // structures, and only a real value raises the exception.
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    const TDWDate& date = Value<TDWDate>(in_sourceData);
    if constexpr (IsOdbcStruct<T>()) {
        RefuseOdbcStruct();
    } else if constexpr (std::is_same<T, unsigned char*>::value) {
        // The value's own six bytes into a binary target.
        static_assert(sizeof(TDWDate) == DATE_LENGTH, "a date is six bytes");
        // The bytes are copied as they lie in memory, so the fields have the machine's byte order.
        // The narrow setting makes one character one byte, and a target shorter than six bytes is
        // refused.
        return WriteWhole(io_targetData, reinterpret_cast<const char*>(&date), DATE_LENGTH, false);
    } else if constexpr (std::is_same<T, TDWTimestamp>::value) {
        // The date becomes midnight of that day, and no validity check is made on this path.
        Target<TDWTimestamp>(io_targetData) =
            TDWTimestamp(date.Year, date.Month, date.Day, 0, 0, 0, 0);
        io_targetData.SetConvertedLength(TIMESTAMP_LENGTH);
        return nullptr;
    } else {
        // Checked before formatting, since FormatDate writes fixed two-digit groups and does not
        // test its values.
        if (!date.IsValid())
            return ConversionResult::DATETIME_FIELD_OVERFLOW_CONV_RESULT().Detach();
        char text[CLOCK_TEXT];
        const uint32_t length = FormatDate(date.Year, date.Month, date.Day, text);
        return WriteWhole(io_targetData, text, length, IsWide<T>());
    }
}

// Time --------------------------------------------------------------------

template <typename T>
ConversionResult* TimeCvt<T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    const TDWTime& time = Value<TDWTime>(in_sourceData);
    if constexpr (IsOdbcStruct<T>()) {
        RefuseOdbcStruct();
    } else if constexpr (std::is_same<T, TDWTime>::value || std::is_same<T, TDWTimestamp>::value) {
        bool lost = false;
        // The target's precision decides here, while the text branch below formats with the
        // source's precision.
        const uint32_t fraction = CutFraction(time.Fraction, FractionDigits(io_targetData), lost);
        if constexpr (std::is_same<T, TDWTime>::value) {
            Target<TDWTime>(io_targetData) = TDWTime(time.Hour, time.Minute, time.Second, fraction);
            io_targetData.SetConvertedLength(TIME_LENGTH);
        } else {
            // A time has no date of its own, so today's is filled in.
            const TDWDate today = Today();
            Target<TDWTimestamp>(io_targetData) = TDWTimestamp(
                today.Year, today.Month, today.Day, time.Hour, time.Minute, time.Second, fraction);
            io_targetData.SetConvertedLength(TIMESTAMP_LENGTH);
        }
        return lost ? FractionCut(CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN) : nullptr;
    } else {
        // The buffer gets no terminator here; the length travels separately and PutText adds one
        // in the target.
        char text[CLOCK_TEXT];
        uint32_t shortest = 0;
        const uint32_t length =
            FormatClock(time.Hour, time.Minute, time.Second, time.Fraction,
                        FractionDigits(in_sourceData), m_isKeepZeroFraction, text, shortest);
        return WriteClockText(io_targetData, text, length, shortest, time.Fraction, IsWide<T>(),
                              false);
    }
}

// Timestamp ---------------------------------------------------------------

template <typename T>
ConversionResult* TimestampCvt<T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    const TDWTimestamp& ts = Value<TDWTimestamp>(in_sourceData);
    if constexpr (IsOdbcStruct<T>()) {
        RefuseOdbcStruct();
    } else if constexpr (std::is_same<T, TDWDate>::value) {
        Target<TDWDate>(io_targetData) = TDWDate(ts.Year, ts.Month, ts.Day);
        io_targetData.SetConvertedLength(DATE_LENGTH);
        // The date is written in any case; a time part other than exact midnight only adds the
        // warning.
        const bool lost = ts.Hour != 0 || ts.Minute != 0 || ts.Second != 0 || ts.Fraction != 0;
        return lost ? FractionCut(CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN) : nullptr;
    } else if constexpr (std::is_same<T, TDWTime>::value ||
                         std::is_same<T, TDWTimestamp>::value) {
        bool lost = false;
        const uint32_t fraction = CutFraction(ts.Fraction, FractionDigits(io_targetData), lost);
        if constexpr (std::is_same<T, TDWTime>::value) {
            // The date part is dropped without a warning; only a cut fraction is reported.
            Target<TDWTime>(io_targetData) = TDWTime(ts.Hour, ts.Minute, ts.Second, fraction);
            io_targetData.SetConvertedLength(TIME_LENGTH);
        } else {
            TDWTimestamp& target = Target<TDWTimestamp>(io_targetData);
            // The whole value is copied first and then its fraction is replaced by the cut one.
            target = ts;
            target.Fraction = fraction;
            io_targetData.SetConvertedLength(TIMESTAMP_LENGTH);
        }
        return lost ? FractionCut(CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN) : nullptr;
    } else {
        char text[CLOCK_TEXT];
        // The date's length varies with the year's sign, so the blank and the clock are placed
        // relative to it.
        const uint32_t dateLength = FormatDate(ts.Year, ts.Month, ts.Day, text);
        text[dateLength] = ' ';
        uint32_t shortest = 0;
        const uint32_t clockLength =
            FormatClock(ts.Hour, ts.Minute, ts.Second, ts.Fraction, FractionDigits(in_sourceData),
                        m_isKeepZeroFraction, text + dateLength + 1, shortest);
        // FormatClock's lengths count from the start of the clock, so the date and the blank are
        // added to both. "2024-01-31 12:34:56.5" has length 21 and shortest 20, which protects the
        // date, the seconds and the point from being cut.
        return WriteClockText(io_targetData, text, dateLength + 1 + clockLength,
                              dateLength + 1 + shortest, ts.Fraction, IsWide<T>(), true);
    }
}

// Text readers ------------------------------------------------------------

template <typename C>
ConversionResult* CharToDateCvt<C>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    NarrowText source;
    ConversionResult* result = nullptr;
    if (!ReadTrimmed(in_sourceData, io_targetData, DATE_LENGTH, IsWide<C>(), source, result))
        return result;
    const char* text = source.text;
    uint32_t length = source.length;
    if (length == 0)
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    // Text that opens with a brace must be a complete date or timestamp clause. The minimum
    // lengths fit "{d '2024-01-31'}" with 16 characters and "{ts '2024-01-31 12:34:56'}" with 26.
    if (text[0] == '{') {
        const bool unwrapped = (length > 15 && Unwrap(text, length, "{d '")) ||
                               (length > 25 && Unwrap(text, length, "{ts '"));
        if (!unwrapped)
            return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    }
    TDWTimestamp parsed;
    parsed.Set(text, length, false);
    // Makes sure that a date was given: a dash must follow the four year digits, one place later
    // after a minus sign. Text such as "12:34:56" fails here even if the parse accepted it.
    const uint32_t dash = (length > 0 && text[0] == '-') ? 5 : 4;
    if (!parsed.IsValid() || length <= dash || text[dash] != '-')
        return InvalidChar();
    Target<TDWDate>(io_targetData) = TDWDate(parsed.Year, parsed.Month, parsed.Day);
    // A timestamp's text is accepted for a date; a time part that is not zero is dropped with a
    // warning.
    const bool lost =
        parsed.Hour != 0 || parsed.Minute != 0 || parsed.Second != 0 || parsed.Fraction != 0;
    return lost ? FractionCut(CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN) : nullptr;
}

template <typename C>
ConversionResult* CharToTimeCvt<C>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    NarrowText source;
    ConversionResult* result = nullptr;
    if (!ReadTrimmed(in_sourceData, io_targetData, TIME_LENGTH, IsWide<C>(), source, result))
        return result;
    const char* text = source.text;
    uint32_t length = source.length;
    if (length == 0)
        return InvalidChar();
    // The shortest time clause, "{t '12:34:56'}", has 14 characters. A date clause is not accepted
    // here.
    if (text[0] == '{') {
        const bool unwrapped = (length >= 14 && Unwrap(text, length, "{t '")) ||
                               (length > 25 && Unwrap(text, length, "{ts '"));
        if (!unwrapped)
            return InvalidChar();
    }
    TDWTimestamp parsed;
    parsed.Set(text, length, false);
    if (!parsed.IsValid())
        return InvalidChar();
    // A zero time without a colon means that the text gave no time, as with a bare date, and it is
    // refused. "00:00:00" has its colon and passes. memchr is bounded by the length because the
    // text may continue after it, for instance with a clause's ending.
    if (parsed.Hour == 0 && parsed.Minute == 0 && parsed.Second == 0 &&
        !std::memchr(text, ':', length))
        return InvalidChar();
    bool lost = false;
    uint32_t fraction = parsed.Fraction;
    const uint32_t p = FractionDigits(io_targetData);
    // The fraction is cut only when more digits were written than the target keeps. With p = 3,
    // ".1234" loses its 4 and warns, while ".1230" is cut without a warning because its remainder
    // is zero.
    if (DigitsAfterPoint(text, length) > p)
        fraction = CutFraction(fraction, p, lost);
    Target<TDWTime>(io_targetData) = TDWTime(parsed.Hour, parsed.Minute, parsed.Second, fraction);
    return lost ? FractionCut(CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN) : nullptr;
}

template <typename C>
ConversionResult* CharToTimestampCvt<C>::Convert(SqlData& in_sourceData, SqlData& io_targetData)
{
    NarrowText source;
    ConversionResult* result = nullptr;
    if (!ReadTrimmed(in_sourceData, io_targetData, TIMESTAMP_LENGTH, IsWide<C>(), source, result))
        return result;
    const char* text = source.text;
    uint32_t length = source.length;
    if (length == 0)
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    // A brace text of up to 25 characters is not unwrapped but goes to Set as it stands; a longer
    // one must be a timestamp clause.
    if (length > 25 && text[0] == '{' && !Unwrap(text, length, "{ts '"))
        return OutOfRange(CONV_OVERFLOW_UNKNOWN);
    TDWTimestamp& target = Target<TDWTimestamp>(io_targetData);
    // Parsing goes straight into the target, so it is reset first to keep fields of an earlier
    // value out. When the text turns out invalid, the target holds what Set left there, and only
    // the result tells.
    target = TDWTimestamp();
    target.Set(text, length, false);
    if (!target.IsValid())
        return InvalidChar();
    bool lost = false;
    const uint32_t p = FractionDigits(io_targetData);
    // Cuts in place, after validation, and leaves a zero fraction alone however many zeros were
    // written.
    if (target.Fraction != 0 && DigitsAfterPoint(text, length) > p)
        target.Fraction = CutFraction(target.Fraction, p, lost);
    return lost ? FractionCut(CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN) : nullptr;
}

// The Convert bodies are in this source file, so a type can be used elsewhere only if it is
// instantiated here. For the first three classes the character type is the target, for the other
// three it is the source.
#define TALVIK_X(C)                                                                             \
    template class DateCvt<C>;                                                                 \
    template class TimeCvt<C>;                                                                 \
    template class TimestampCvt<C>;                                                            \
    template class CharToDateCvt<C>;                                                           \
    template class CharToTimeCvt<C>;                                                           \
    template class CharToTimestampCvt<C>;
TALVIK_X(char*)
TALVIK_X(wchar_t*)
#undef TALVIK_X
template class DateCvt<TDWTimestamp>;
// Conversions of a type to itself are needed as well: they cut the fraction to the target's
// precision.
template class TimeCvt<TDWTime>;
template class TimeCvt<TDWTimestamp>;
template class TimestampCvt<TDWDate>;
template class TimestampCvt<TDWTime>;
template class TimestampCvt<TDWTimestamp>;
// The binary target exists for dates only; times and timestamps have no branch that copies raw
// bytes.
template class DateCvt<unsigned char*>;
// These instances compile to the refusing branch, so converting a value with them throws.
template class DateCvt<tagTIMESTAMP_STRUCT>;
template class TimeCvt<tagTIME_STRUCT>;
template class TimeCvt<tagTIMESTAMP_STRUCT>;
template class TimestampCvt<tagDATE_STRUCT>;
template class TimestampCvt<tagTIME_STRUCT>;
template class TimestampCvt<tagTIMESTAMP_STRUCT>;

}  // namespace Support
}  // namespace Talvik
