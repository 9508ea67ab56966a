#include "TypedDataWrapper/Conversions/DateTimeTypesConversion.h"

#include <cstring>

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

// The application-buffer rule shared by timestamps and times.
void WriteToApplicationBuffer(const char* in_text, int in_length, int in_dot,
                              char* out_target, int32_t& io_length, bool in_digitsAlreadyDropped,
                              IConversionListener* in_listener)
{
    const int32_t capacity = io_length;
    io_length = in_length;
    if (!out_target)
        return;
    if (capacity > in_length) {
        std::memcpy(out_target, in_text, static_cast<size_t>(in_length));
        out_target[in_length] = '\0';
        if (in_digitsAlreadyDropped)
            in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION());
        return;
    }
    const bool hasFraction = in_length > in_dot;
    if (hasFraction && capacity >= in_dot + 2) {
        // As many fraction digits as fit before the terminator; without any,
        // the full stop goes too.
        int written = capacity - 1;
        if (written == in_dot + 1)
            written = in_dot;
        std::memcpy(out_target, in_text, static_cast<size_t>(written));
        out_target[written] = '\0';
        // Dropped zeros lose nothing; other digits dropped for want of room
        // are reported (01004), so that a shortened value never reads as
        // the whole one.
        bool lost = in_digitsAlreadyDropped;
        for (int i = written; i < in_length; ++i)
            lost = lost || (in_text[i] >= '1' && in_text[i] <= '9');
        if (lost)
            in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION());
        return;
    }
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
    // where no fraction is written at all.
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
    char text[kTextCapacity];
    int dot = 0;
    const int length = FormatText(&in_year, &in_month, &in_day, in_hour, in_minute, in_second,
                                  in_fraction, ClampPrecision(in_fractionPrecision),
                                  in_keepZeroFraction, false, text, dot);
    WriteToApplicationBuffer(text, length, dot, out_target, io_length, false, in_listener);
}

void DateTimeTypesConversion::ConvertTimeToChar(const uint16_t& in_hour, const uint16_t& in_minute,
                                                const uint16_t& in_second,
                                                const uint32_t& in_fraction,
                                                int16_t in_fractionPrecision, char* out_target,
                                                int32_t& io_length,
                                                IConversionListener* in_listener,
                                                bool in_keepZeroFraction)
{
    const int16_t precision = ClampPrecision(in_fractionPrecision);
    char text[kTextCapacity];
    int dot = 0;
    const int length = FormatText(nullptr, nullptr, nullptr, in_hour, in_minute, in_second,
                                  in_fraction, precision, in_keepZeroFraction, false, text, dot);
    WriteToApplicationBuffer(text, length, dot, out_target, io_length,
                             SignificantFractionDigits(in_fraction) > precision, in_listener);
}

void VariableTypesConversion::ConvertSqlToCIdent(const void* in_source,
                                                 const int32_t& in_sourceLength, void* out_target,
                                                 int32_t& io_length,
                                                 IConversionListener* in_listener)
{
    const int32_t capacity = io_length;
    const int32_t length = in_sourceLength < 0 ? 0 : in_sourceLength;
    io_length = length;
    if (!out_target)
        return;
    const int32_t copy = capacity < length ? (capacity < 0 ? 0 : capacity) : length;
    if (copy > 0)
        std::memcpy(out_target, in_source, static_cast<size_t>(copy));
    if (copy < length)
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION());
}

}  // namespace Support
}  // namespace Talvik
