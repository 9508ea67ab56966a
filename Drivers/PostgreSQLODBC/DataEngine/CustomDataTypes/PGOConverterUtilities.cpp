#include "PGOConverterUtilities.h"

#include <vector>

#include "NumberParser.h"
#include "SupportException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::NumberParser;
using Support::SupportError;
using Support::SupportErrorType;
using Support::SupportException;
using Support::TDWDate;
using Support::TDWTimestamp;

namespace {

inline bool IsDigit(char in_c)
{
    return NumberParser::s_isDigitLookupTable[static_cast<unsigned char>(in_c)] != 0;
}

// The value of the two digits at in_text, or -1 when either is no digit.
inline int TwoDigits(const char* in_text)
{
    if (!IsDigit(in_text[0]) || !IsDigit(in_text[1]))
        return -1;
    return (in_text[0] - '0') * 10 + (in_text[1] - '0');
}

[[noreturn]] void Fail(SupportErrorType in_error, const char* in_text, uint32_t in_length)
{
    TALVIK_THROW(SupportException(
        SupportError(in_error),
        std::vector<Support::talvik_wstring>{Support::talvik_wstring(in_text, static_cast<int>(in_length))}));
}

// Year, month and day of "YYYY-MM-DD" at in_text (at least 10 characters,
// the two "-" checked by the caller); false when a field is not all digits.
bool ReadDate(const char* in_text, int16_t& out_year, uint16_t& out_month, uint16_t& out_day)
{
    const int high = TwoDigits(in_text);
    const int low = TwoDigits(in_text + 2);
    if (high < 0 || low < 0)
        return false;
    const int month = TwoDigits(in_text + 5);
    if (month < 0)
        return false;
    const int day = TwoDigits(in_text + 8);
    if (day < 0)
        return false;
    out_year = static_cast<int16_t>(high * 100 + low);
    out_month = static_cast<uint16_t>(month);
    out_day = static_cast<uint16_t>(day);
    return true;
}

inline bool EndsWithBC(const char* in_text, uint32_t in_length)
{
    return in_length >= 2 && in_text[in_length - 2] == 'B' && in_text[in_length - 1] == 'C';
}

void MarkInvalid(TDWDate& out_date)
{
    out_date.Year = 32767;
    out_date.Month = 65535;
    out_date.Day = 65535;
}

void MarkInvalid(TDWTimestamp& out_timestamp)
{
    out_timestamp.Year = 32767;
    out_timestamp.Month = 65535;
    out_timestamp.Day = 65535;
    out_timestamp.Hour = 65535;
    out_timestamp.Minute = 65535;
    out_timestamp.Second = 65535;
    out_timestamp.Fraction = 4294967295u;
}

// The outcome of a timestamp read: the error and its parameter's span.
struct TimestampFailure {
    SupportErrorType error;
    uint32_t start;
    uint32_t length;
};

// Reads the timestamp; returns false with the failure filled on bad text.
bool ReadTimestamp(const char* in_text, uint32_t in_n, TDWTimestamp& out, TimestampFailure& out_f)
{
    using namespace Support;
    if (!in_text || in_n < 7) {
        out_f = {SI_ERR_INVALID_TIMESTAMP_FORMAT, 0, in_n};
        return false;
    }
    uint32_t l = in_n;
    const bool bc = EndsWithBC(in_text, in_n);
    if (bc)
        l -= 3;
    if (l >= 3 && (in_text[l - 3] == '+' || in_text[l - 3] == '-'))
        l -= 3;
    if (in_text[4] != '-' || l < 10 || in_text[7] != '-') {
        out_f = {SI_ERR_INVALID_TIMESTAMP_FORMAT, 0, l};
        return false;
    }
    if (!ReadDate(in_text, out.Year, out.Month, out.Day)) {
        out_f = {SI_ERR_INVALID_TIMESTAMP_VALUE, 0, l};
        return false;
    }
    if (bc)
        out.Year = static_cast<int16_t>(-out.Year);
    if (l == 10) {
        out_f = {SI_ERR_INVALID_TIMESTAMP_FORMAT, 0, 0};
        return false;
    }
    if (in_text[10] != ' ') {
        out_f = {SI_ERR_INVALID_TIMESTAMP_FORMAT, 10, l - 10};
        return false;
    }
    if (l == 11) {
        out.Hour = out.Minute = out.Second = 0;
        out.Fraction = 0;
        return true;
    }
    const TimestampFailure timeFormat = {SI_ERR_INVALID_TIMESTAMP_FORMAT, 11, l - 11};
    if (l < 19 || l > 29 || in_text[13] != ':' || in_text[16] != ':') {
        out_f = timeFormat;
        return false;
    }
    const int hour = TwoDigits(in_text + 11);
    const int minute = hour < 0 ? -1 : TwoDigits(in_text + 14);
    const int second = minute < 0 ? -1 : TwoDigits(in_text + 17);
    uint32_t fraction = 0;
    if (l > 19) {
        if (in_text[19] != '.') {
            out_f = {SI_ERR_INVALID_TIMESTAMP_VALUE, 11, l - 11};
            return false;
        }
        // A point must be followed by digits.
        const uint32_t digits = l - 20;
        if (digits == 0) {
            out_f = {SI_ERR_INVALID_TIMESTAMP_VALUE, 11, l - 11};
            return false;
        }
        for (uint32_t i = 20; i < l; ++i) {
            if (!IsDigit(in_text[i])) {
                out_f = {SI_ERR_INVALID_TIMESTAMP_VALUE, 11, l - 11};
                return false;
            }
            fraction = fraction * 10 + static_cast<uint32_t>(in_text[i] - '0');
        }
        for (uint32_t i = digits; i < 9; ++i)
            fraction *= 10;
    }
    if (second < 0) {
        out_f = {SI_ERR_INVALID_TIMESTAMP_VALUE, 0, l};
        return false;
    }
    out.Hour = static_cast<uint16_t>(hour);
    out.Minute = static_cast<uint16_t>(minute);
    out.Second = static_cast<uint16_t>(second);
    out.Fraction = fraction;
    return true;
}

}  // namespace

void PGOConverterUtilities::ConvertCurrencyStringToDecimal(char* io_text, uint32_t& io_length)
{
    const uint32_t n = io_length;
    if (n == 0)
        return;
    bool negative = false;
    uint32_t digits = 0;
    uint32_t trailingRun = 0;
    bool inRun = false;
    for (uint32_t i = 0; i < n; ++i) {
        const char c = io_text[i];
        if (IsDigit(c)) {
            ++digits;
            trailingRun = inRun ? trailingRun + 1 : 1;
            inRun = true;
        } else {
            inRun = false;
            if (c == '-' || c == '(' || c == '[')
                negative = true;
        }
    }
    const bool withPoint = trailingRun == 2 && digits > 2;
    std::vector<char> scratch;
    scratch.reserve(n + 1);
    if (negative)
        scratch.push_back('-');
    uint32_t seen = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!IsDigit(io_text[i]))
            continue;
        if (withPoint && seen == digits - 2)
            scratch.push_back('.');
        scratch.push_back(io_text[i]);
        ++seen;
    }
    // The result is never longer than the text: the point replaces the
    // separator before the final run, the sign one of the negative markers.
    const uint32_t length = static_cast<uint32_t>(scratch.size());
    for (uint32_t i = 0; i < length; ++i)
        io_text[i] = scratch[i];
    io_length = length;
}

Support::TDWExactNumericType PGOConverterUtilities::ConvertCurrencyStringToNumeric(
    const char* in_text, uint32_t in_length, bool in_throwOnError)
{
    std::vector<char> copy(in_text, in_text + in_length);
    uint32_t length = in_length;
    if (length > 0)
        ConvertCurrencyStringToDecimal(copy.data(), length);
    static const char empty = '\0';
    return Support::TDWExactNumericType(length > 0 ? copy.data() : &empty, length,
                                        in_throwOnError);
}

void PGOConverterUtilities::ConvertStringToDate(const char* in_text, uint32_t in_length,
                                                TDWDate& out_date, bool in_throwOnError)
{
    SupportErrorType error = Support::SI_ERR_INVALID_DATE_FORMAT;
    if (in_text && in_length >= 10 && in_text[4] == '-' && in_text[7] == '-') {
        if (ReadDate(in_text, out_date.Year, out_date.Month, out_date.Day)) {
            if (EndsWithBC(in_text, in_length))
                out_date.Year = static_cast<int16_t>(-out_date.Year);
            return;
        }
        error = Support::SI_ERR_INVALID_DATE_VALUE;
    }
    if (in_throwOnError)
        Fail(error, in_text ? in_text : "", in_text ? in_length : 0);
    MarkInvalid(out_date);
}

void PGOConverterUtilities::ConvertStringToTimestamp(const char* in_text, uint32_t in_length,
                                                     TDWTimestamp& out_timestamp,
                                                     bool in_throwOnError)
{
    TimestampFailure failure{};
    if (ReadTimestamp(in_text, in_length, out_timestamp, failure))
        return;
    if (in_throwOnError)
        Fail(failure.error, in_text ? in_text + failure.start : "", in_text ? failure.length : 0);
    MarkInvalid(out_timestamp);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
