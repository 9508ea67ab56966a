// Money, date and timestamp texts of the server.
#include "PGOConverterUtilities.h"

#include <cstring>
#include <string>
#include <vector>

#include "SupportError.h"
#include "SupportException.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

using Talvik::Support::SupportError;
using Talvik::Support::SupportErrorType;
using Talvik::Support::TDWDate;
using Talvik::Support::TDWExactNumericType;
using Talvik::Support::TDWTimestamp;
using Talvik::Support::talvik_wstring;

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

inline bool IsDigit(char in_c) { return in_c >= '0' && in_c <= '9'; }

// Cell lengths never reach 2^31; a larger one is read as the largest.
inline int32_t ClampLength(uint32_t in_length)
{
    return in_length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(in_length);
}

// A parse failure: thrown with the text (or its named part) as parameter.
struct ParseFailure {
    SupportErrorType error;
    int32_t from;
    int32_t to;
};

[[noreturn]] void Throw(const ParseFailure& in_failure, const char* in_text)
{
    talvik_wstring text;
    if (in_text && in_failure.to > in_failure.from)
        text.SetFromUTF8(std::string(in_text + in_failure.from,
                                     static_cast<size_t>(in_failure.to - in_failure.from)));
    TALVIK_THROW(Support::SupportException(SupportError(in_failure.error),
                                           std::vector<talvik_wstring>(1, text)));
}

bool Digits(const char* in_text, int32_t in_at, int32_t in_count, uint32_t& out_value)
{
    uint32_t value = 0;
    for (int32_t i = in_at; i < in_at + in_count; ++i) {
        if (!IsDigit(in_text[i]))
            return false;
        value = value * 10 + static_cast<uint32_t>(in_text[i] - '0');
    }
    out_value = value;
    return true;
}

bool EndsWithBc(const char* in_text, int32_t in_length)
{
    return in_length >= 2 && in_text[in_length - 2] == 'B' && in_text[in_length - 1] == 'C';
}

// Year, month and day at the fixed positions; false when one is no digits.
template <typename T>
bool ReadDate(const char* in_text, T& out_value)
{
    uint32_t year = 0;
    uint32_t month = 0;
    uint32_t day = 0;
    if (!Digits(in_text, 0, 4, year))
        return false;
    out_value.Year = static_cast<int16_t>(year);
    if (!Digits(in_text, 5, 2, month))
        return false;
    out_value.Month = static_cast<uint16_t>(month);
    if (!Digits(in_text, 8, 2, day))
        return false;
    out_value.Day = static_cast<uint16_t>(day);
    return true;
}

// The parse of a date; a failure names its error and the part of the text.
bool ParseDate(const char* in_text, int32_t in_length, TDWDate& out_date, ParseFailure& out_failure)
{
    out_failure = {Support::SI_ERR_INVALID_DATE_FORMAT, 0, in_length};
    if (!in_text || in_length < 10 || in_text[4] != '-' || in_text[7] != '-')
        return false;
    if (!ReadDate(in_text, out_date)) {
        out_failure.error = Support::SI_ERR_INVALID_DATE_VALUE;
        return false;
    }
    if (EndsWithBc(in_text, in_length))
        out_date.Year = static_cast<int16_t>(-out_date.Year);
    return true;
}

// A time-zone offset at the end of the first in_length characters: "+HH",
// "+HH:MM" or "+HH:MM:SS"; its length, 0 when there is none. The server
// writes minutes and seconds for zones off the whole hour (Asia/Kolkata),
// and those values are as valid as the others: all forms are dropped alike.
int32_t OffsetLength(const char* in_text, int32_t in_length)
{
    for (int32_t width : {9, 6, 3}) {
        const int32_t at = in_length - width;
        if (at < 19 || (in_text[at] != '+' && in_text[at] != '-'))
            continue;
        bool shape = true;
        for (int32_t i = 1; i < width && shape; ++i)
            shape = i % 3 == 0 ? in_text[at + i] == ':' : IsDigit(in_text[at + i]);
        if (shape)
            return width;
    }
    // The whole-hour form is dropped whatever follows its sign.
    if (in_length >= 3 && (in_text[in_length - 3] == '+' || in_text[in_length - 3] == '-'))
        return 3;
    return 0;
}

bool ParseTimestamp(const char* in_text, int32_t in_length, TDWTimestamp& out_value,
                    ParseFailure& out_failure)
{
    using Support::SI_ERR_INVALID_TIMESTAMP_FORMAT;
    using Support::SI_ERR_INVALID_TIMESTAMP_VALUE;
    out_failure = {SI_ERR_INVALID_TIMESTAMP_FORMAT, 0, in_length};
    if (!in_text || in_length < 7)
        return false;
    int32_t length = in_length;
    const bool bc = EndsWithBc(in_text, length);
    if (bc)
        length -= 3;
    length -= OffsetLength(in_text, length);
    out_failure.to = length > 0 ? length : 0;
    if (length < 10 || in_text[4] != '-' || in_text[7] != '-')
        return false;
    if (!ReadDate(in_text, out_value)) {
        out_failure.error = SI_ERR_INVALID_TIMESTAMP_VALUE;
        return false;
    }
    if (bc)
        out_value.Year = static_cast<int16_t>(-out_value.Year);
    if (length == 10) {
        out_failure = {SI_ERR_INVALID_TIMESTAMP_FORMAT, 0, 0};
        return false;
    }
    if (in_text[10] != ' ') {
        out_failure = {SI_ERR_INVALID_TIMESTAMP_FORMAT, 10, length};
        return false;
    }
    if (length == 11) {
        out_value.Hour = out_value.Minute = out_value.Second = 0;
        out_value.Fraction = 0;
        return true;
    }
    out_failure = {SI_ERR_INVALID_TIMESTAMP_FORMAT, 11, length};
    if (length < 19 || length > 29 || in_text[13] != ':' || in_text[16] != ':')
        return false;
    uint32_t hour = 0;
    uint32_t minute = 0;
    uint32_t second = 0;
    const bool time = Digits(in_text, 11, 2, hour) && Digits(in_text, 14, 2, minute) &&
                      Digits(in_text, 17, 2, second);
    out_value.Hour = static_cast<uint16_t>(hour);
    out_value.Minute = static_cast<uint16_t>(minute);
    out_value.Second = static_cast<uint16_t>(second);
    out_value.Fraction = 0;
    out_failure.error = SI_ERR_INVALID_TIMESTAMP_VALUE;
    if (length > 19) {
        // A point without digits is a fraction of 0, as this parser's own
        // rule counts 0 to 9 digits; the bulk converters that call it
        // describe "a point without digits" as no timestamp, but the parser
        // is one for both roads, so a cell reads the same row by row and in
        // bulk.
        uint32_t fraction = 0;
        if (in_text[19] != '.' || !Digits(in_text, 20, length - 20, fraction))
            return false;
        for (int32_t d = length - 20; d < 9; ++d)
            fraction *= 10;
        out_value.Fraction = fraction;
    }
    if (!time) {
        out_failure = {SI_ERR_INVALID_TIMESTAMP_VALUE, 0, length};
        return false;
    }
    return true;
}

// The plain decimal text of money text: "-" when it holds "-", "(" or "[",
// then its digits, with a "." before the minor units.
std::string PlainMoneyText(const char* in_text, int32_t in_length)
{
    bool negative = false;
    int32_t digits = 0;
    int32_t lastDigit = -1;
    for (int32_t i = 0; i < in_length; ++i) {
        const char c = in_text[i];
        if (c == '-' || c == '(' || c == '[')
            negative = true;
        else if (IsDigit(c)) {
            ++digits;
            lastDigit = i;
        }
    }
    int32_t run = 0;
    for (int32_t i = lastDigit; i >= 0 && IsDigit(in_text[i]); --i)
        ++run;
    // One or two digits right after a separator are minor units ("$.12",
    // "12.3"); so is any two-digit tail after other digits. Reading them as
    // whole units would make "$.12" twelve and "12.3" one hundred and
    // twenty-three.
    const int32_t runStart = lastDigit - run + 1;
    const bool afterSeparator =
        run > 0 && run <= 2 && runStart > 0 &&
        (in_text[runStart - 1] == '.' || in_text[runStart - 1] == ',');
    int32_t fraction = afterSeparator ? run : (run == 2 && digits > 2 ? 2 : 0);
    // The text never grows: where the sign marker is the only separator
    // ("20-04") there is no room for a point, and the digits stay whole.
    if (fraction && (negative ? 1 : 0) + digits + 1 > in_length)
        fraction = 0;

    std::string out;
    out.reserve(static_cast<size_t>(in_length) + 1);
    if (negative)
        out += '-';
    int32_t seen = 0;
    for (int32_t i = 0; i < in_length; ++i) {
        if (!IsDigit(in_text[i]))
            continue;
        if (fraction && seen == digits - fraction)
            out += '.';
        out += in_text[i];
        ++seen;
    }
    return out;
}

}  // namespace

void PGOConverterUtilities::ConvertCurrencyStringToDecimal(char* io_text, uint32_t& io_length)
{
    if (!io_text || io_length == 0) {
        io_length = 0;
        return;
    }
    const std::string out = PlainMoneyText(io_text, ClampLength(io_length));
    // The plain text is never longer than the money text; never write past it.
    if (out.size() > io_length)
        return;
    std::memcpy(io_text, out.data(), out.size());
    io_length = static_cast<uint32_t>(out.size());
}

TDWExactNumericType PGOConverterUtilities::ConvertCurrencyStringToNumeric(const char* in_text,
                                                                         uint32_t in_length,
                                                                         bool in_throwOnError)
{
    const std::string plain =
        in_text && in_length ? PlainMoneyText(in_text, ClampLength(in_length)) : std::string();
    return TDWExactNumericType(plain.c_str(), static_cast<unsigned int>(plain.size()),
                               in_throwOnError);
}

void PGOConverterUtilities::ConvertStringToDate(const char* in_text, uint32_t in_length,
                                                TDWDate& out_date, bool in_throwOnError)
{
    ParseFailure failure;
    if (ParseDate(in_text, ClampLength(in_length), out_date, failure))
        return;
    if (in_throwOnError)
        Throw(failure, in_text);
    out_date.Year = 32767;
    out_date.Month = out_date.Day = 65535;
}

void PGOConverterUtilities::ConvertStringToTimestamp(const char* in_text, uint32_t in_length,
                                                     TDWTimestamp& out_timestamp,
                                                     bool in_throwOnError)
{
    ParseFailure failure;
    if (ParseTimestamp(in_text, ClampLength(in_length), out_timestamp, failure))
        return;
    if (in_throwOnError)
        Throw(failure, in_text);
    out_timestamp.Year = 32767;
    out_timestamp.Month = out_timestamp.Day = 65535;
    out_timestamp.Hour = out_timestamp.Minute = out_timestamp.Second = 65535;
    out_timestamp.Fraction = 4294967295u;
}

PGOConverterUtilities::ZoneOffset PGOConverterUtilities::FindZoneOffset(const char* in_text,
                                                                        int32_t in_length,
                                                                        bool in_timestamp)
{
    if (!in_text || in_length <= 0)
        return ZoneOffset{0, 0};
    if (!in_timestamp) {
        // "HH:MM:SS", then digits after a point; the rest is the offset.
        int32_t end = in_length < 8 ? in_length : 8;
        if (end < in_length && in_text[end] == '.')
            for (++end; end < in_length && IsDigit(in_text[end]);)
                ++end;
        return end < in_length && (in_text[end] == '+' || in_text[end] == '-')
                   ? ZoneOffset{end, in_length - end}
                   : ZoneOffset{0, 0};
    }
    int32_t length = in_length;
    if (length >= 7 && EndsWithBc(in_text, length))
        length -= 3;
    // Only after "YYYY-MM-DD HH:MM:SS": a date's own "-DD" is no offset.
    const int32_t offset = OffsetLength(in_text, length);
    return offset && length - offset >= 19 ? ZoneOffset{length - offset, offset}
                                           : ZoneOffset{0, 0};
}

int32_t PGOConverterUtilities::DropZoneOffset(char* io_text, int32_t in_length, bool in_timestamp)
{
    const ZoneOffset zone = FindZoneOffset(io_text, in_length, in_timestamp);
    if (zone.m_length == 0)
        return in_length;
    const int32_t after = zone.m_at + zone.m_length;
    std::memmove(io_text + zone.m_at, io_text + after, static_cast<size_t>(in_length - after));
    return in_length - zone.m_length;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
