#include "TypedDataWrapper/Conversions/DateTimeTypesConversion.h"

#include <cstring>

#include "TypedDataWrapper/DateTimeCommon.h"
#include "SqlToC/SqlCommonToCFunctor.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTime.h"

namespace Talvik {
namespace Support {

namespace {

// Room for the longest text: a five-digit year with its sign, the time and
// nine fraction digits.
const int kTextCapacity = 40;

char* WriteDigits(char* io_out, uint32_t in_value, int in_width)
{
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + in_value % 10);
        in_value /= 10;
    } while (in_value && count < 10);
    for (int i = count; i < in_width; ++i)
        *io_out++ = '0';
    while (count)
        *io_out++ = digits[--count];
    return io_out;
}

int16_t ClampPrecision(int16_t in_precision)
{
    if (in_precision < 0)
        return 0;
    return in_precision > 9 ? int16_t(9) : in_precision;
}

// Digits of the nine-digit fraction without its trailing zeros.
int SignificantFractionDigits(uint32_t in_fraction)
{
    if (in_fraction == 0)
        return 0;
    int digits = 9;
    while (in_fraction % 10 == 0) {
        in_fraction /= 10;
        --digits;
    }
    return digits;
}

// The text without fraction, then (when written) the full stop and p
// digits; returns the length. out_dot is the length before the full stop
// (the whole length when there is none).
int FormatText(const int16_t* in_year, const uint16_t* in_month, const uint16_t* in_day,
               uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction,
               int16_t in_precision, bool in_keepZero, bool in_zeroFraction, char* out_text,
               int& out_dot)
{
    char* p = out_text;
    if (in_year) {
        if (*in_year < 0)
            *p++ = '-';
        p = WriteDigits(p, static_cast<uint32_t>(*in_year < 0 ? -int32_t(*in_year) : *in_year), 4);
        *p++ = '-';
        p = WriteDigits(p, *in_month, 2);
        *p++ = '-';
        p = WriteDigits(p, *in_day, 2);
        *p++ = ' ';
    }
    p = WriteDigits(p, in_hour, 2);
    *p++ = ':';
    p = WriteDigits(p, in_minute, 2);
    *p++ = ':';
    p = WriteDigits(p, in_second, 2);
    out_dot = static_cast<int>(p - out_text);
    if (in_precision > 0 && (in_fraction != 0 || in_keepZero)) {
        *p++ = '.';
        char nine[9];
        WriteDigits(nine, in_fraction % 1000000000u, 9);
        for (int i = 0; i < in_precision; ++i)
            *p++ = in_zeroFraction ? '0' : nine[i];
    }
    return static_cast<int>(p - out_text);
}

// An application-buffer text of a time or timestamp: the fixed part (date
// and time), then the point and the leading fraction digits when the form has
// them. Fields go into zero-padded fixed slots: one too wide for its slot
// (only an unvalidated stored value has one) raises "NumToStrConvFailed".
struct ClockText {
    char text[kTextCapacity];
    int32_t fixed = 0;       // characters before the point
    int32_t digits = 0;      // fraction digits of the whole form
    bool withFraction = false;
    char fraction[10] = {};  // the nine-digit nanosecond count

    ClockText(const int16_t* in_year, const uint16_t* in_month, const uint16_t* in_day,
              uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction,
              int16_t in_precision, bool in_keepZero)
    {
        char* p = text;
        if (in_year) {
            if (*in_year < 0)
                *p++ = '-';
            p = DateTimeImpl::WritePadded(
                static_cast<uint32_t>(*in_year < 0 ? -int32_t(*in_year) : *in_year), 4, p);
            *p++ = '-';
            p = DateTimeImpl::WritePadded(*in_month, 2, p);
            *p++ = '-';
            p = DateTimeImpl::WritePadded(*in_day, 2, p);
            *p++ = ' ';
        }
        p = DateTimeImpl::WritePadded(in_hour, 2, p);
        *p++ = ':';
        p = DateTimeImpl::WritePadded(in_minute, 2, p);
        *p++ = ':';
        p = DateTimeImpl::WritePadded(in_second, 2, p);
        fixed = static_cast<int32_t>(p - text);
        const int16_t precision = ClampPrecision(in_precision);
        // The nanoseconds are written even when not shown: a fraction of more
        // than nine digits is too wide for its slot.
        DateTimeImpl::WritePadded(in_fraction, 9, fraction);
        withFraction = precision != 0 && (in_fraction != 0 || in_keepZero);
        digits = withFraction ? precision : 0;
    }

    int32_t Whole() const { return withFraction ? fixed + 1 + digits : fixed; }

    // How many fraction digits a buffer of in_room characters (terminator
    // included) takes, or -1 when the text cannot be delivered.
    int32_t Fitting(int64_t in_room) const
    {
        if (in_room >= Whole() + 1)
            return digits;
        if (!withFraction || in_room < fixed + 2)
            return -1;
        return static_cast<int32_t>(in_room - fixed - 2);
    }

    // The text with in_count fraction digits (no point for none) and a
    // terminator into out_target; returns its length.
    int32_t Finish(int32_t in_count, char* out_target)
    {
        int32_t length = fixed;
        if (in_count > 0) {
            text[length++] = '.';
            std::memcpy(text + length, fraction, static_cast<size_t>(in_count));
            length += in_count;
        }
        text[length] = '\0';
        std::memcpy(out_target, text, static_cast<size_t>(length) + 1);
        return length;
    }

    // Whether any of the nine digits from in_from to in_to is not 0.
    bool AnyNonZero(int32_t in_from, int32_t in_to) const
    {
        for (int32_t i = in_from; i < in_to; ++i) {
            if (fraction[i] != '0')
                return true;
        }
        return false;
    }
};

inline void PostOutOfRange(IConversionListener* in_listener)
{
    in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
}

}  // namespace

void DateTimeTypesConversion::ConvertCTimestampToChar(
    const int16_t& in_year, const uint16_t& in_month, const uint16_t& in_day,
    const uint16_t& in_hour, const uint16_t& in_minute, const uint16_t& in_second,
    const uint32_t& in_fraction, int16_t in_fractionPrecision, char* out_target,
    int32_t& io_length, IConversionListener* in_listener, bool in_keepZeroFraction)
{
    if (!TDWDate::Validate(in_year, in_month, in_day) ||
        !TDWTime::Validate(in_hour, in_minute, in_second, in_fraction)) {
        in_listener->Post(ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
        return;
    }
    const int16_t precision = ClampPrecision(in_fractionPrecision);
    // A fraction the column cannot hold is refused, also at precision 0
    // where no fraction is written at all: dropping it there would store
    // another instant and report success, where the same value bound to a
    // timestamp or time column of precision 0 is refused too.
    const bool tooPrecise = SignificantFractionDigits(in_fraction) > precision;
    char text[kTextCapacity];
    int dot = 0;
    const int length = FormatText(&in_year, &in_month, &in_day, in_hour, in_minute, in_second,
                                  in_fraction, precision, in_keepZeroFraction, tooPrecise, text,
                                  dot);
    if (io_length < length) {
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        return;
    }
    io_length = length;
    if (out_target)
        std::memcpy(out_target, text, static_cast<size_t>(length));
    if (tooPrecise)
        in_listener->Post(ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
}

void DateTimeTypesConversion::ConvertTimestampToChar(
    const int16_t& in_year, const uint16_t& in_month, const uint16_t& in_day,
    const uint16_t& in_hour, const uint16_t& in_minute, const uint16_t& in_second,
    const uint32_t& in_fraction, int16_t in_fractionPrecision, char* out_target,
    int32_t& io_length, IConversionListener* in_listener, bool in_keepZeroFraction)
{
    ClockText text(&in_year, &in_month, &in_day, in_hour, in_minute, in_second, in_fraction,
                   in_fractionPrecision, in_keepZeroFraction);
    // The length is compared as passed: a negative one is too small.
    const int32_t room = io_length;
    io_length = text.Whole();
    if (!out_target)
        return;
    const int32_t count = text.Fitting(room);
    if (count < 0) {
        PostOutOfRange(in_listener);
        return;
    }
    text.Finish(count, out_target);
    // Digits past the precision are dropped without a result; shown digits
    // the buffer cuts, not all zeros, are 01004 (ODBC's fractional-seconds
    // truncation into text) rather than cut silently, so that a shortened
    // value never reads as the whole one.
    if (text.AnyNonZero(count, text.digits))
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION());
}

void DateTimeTypesConversion::ConvertTimeToChar(const uint16_t& in_hour, const uint16_t& in_minute,
                                                const uint16_t& in_second,
                                                const uint32_t& in_fraction,
                                                int16_t in_fractionPrecision, char* out_target,
                                                int32_t& io_length,
                                                IConversionListener* in_listener,
                                                bool in_keepZeroFraction)
{
    ClockText text(nullptr, nullptr, nullptr, in_hour, in_minute, in_second, in_fraction,
                   in_fractionPrecision, in_keepZeroFraction);
    // A negative length is no room (never its magnitude).
    const int32_t room = io_length > 0 ? io_length : 0;
    io_length = text.Whole();
    if (!out_target)
        return;
    const int32_t count = text.Fitting(room);
    if (count < 0) {
        PostOutOfRange(in_listener);
        return;
    }
    text.Finish(count, out_target);
    // Every non-zero digit not shown is 01004, whether the buffer or the
    // precision dropped it, rather than only those the precision dropped:
    // ODBC's time-to-text rule reports fractional seconds a buffer cuts
    // (01004), and an application that sees success takes the text for the
    // whole value. Without a fraction part (precision 0) nothing is reported,
    // rather than 01004 for any fraction: the column keeps whole seconds (the
    // server rounds a time(0) value), so HH:MM:SS is all of its value, as
    // the timestamp text never reports digits past the precision.
    if (text.withFraction && text.AnyNonZero(count, 9))
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION());
}

void VariableTypesConversion::ConvertSqlToCIdent(const void* in_source,
                                                 const int32_t& in_sourceLength, void* out_target,
                                                 int32_t& io_length,
                                                 IConversionListener* in_listener)
{
    const uint32_t length = SqlToC::NormalizeLength(in_sourceLength);
    const uint32_t room = SqlToC::Room(io_length);
    io_length = static_cast<int32_t>(length);
    if (!out_target)
        return;
    // A negative source length other than a marker is a part of a longer
    // value: its copy is cut as well.
    const bool isPart = in_sourceLength < 0 && !SqlToC::IsReservedLength(in_sourceLength);
    if (room >= length) {
        if (length > 0)
            std::memcpy(out_target, in_source, length);
        if (isPart)
            in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION());
        return;
    }
    if (room > 0)
        std::memcpy(out_target, in_source, room);
    in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION());
}

}  // namespace Support
}  // namespace Talvik
