#include "TypedDataWrapper/Conversions/StringTypesConversion.h"

#include <sql.h>
#include <sqlext.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "ErrorException.h"
#include "NumberParser.h"
#include "TalvikAssert.h"
#include "TextScan.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace Talvik {
namespace Support {

using namespace TextScan;

namespace {

const float s_notANumber32 = std::numeric_limits<float>::quiet_NaN();
const double s_notANumber64 = std::numeric_limits<double>::quiet_NaN();

void PostOutOfRange(IConversionListener* in_listener, TypeConversionOverflowSpecifier in_which)
{
    in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(in_which));
}

void PostInvalidChar(IConversionListener* in_listener)
{
    in_listener->Post(ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
}

void PostFractionalTruncation(IConversionListener* in_listener, bool in_isNegative)
{
    in_listener->Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
        in_isNegative ? CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP
                      : CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
}

// Plain integer text ([sign] up to 18 digits) read without the decimal type.
bool ReadPlainInteger(const char* in_text, uint32_t in_length, long long& out_value)
{
    uint32_t i = 0;
    bool negative = false;
    if (in_length > 0 && (in_text[0] == '-' || in_text[0] == '+')) {
        negative = in_text[0] == '-';
        i = 1;
    }
    const uint32_t digits = in_length - i;
    if (digits == 0 || digits > 18)
        return false;
    long long value = 0;
    for (; i < in_length; ++i) {
        const unsigned d = static_cast<unsigned char>(in_text[i]) - '0';
        if (d > 9)
            return false;
        value = value * 10 + d;
    }
    out_value = negative ? -value : value;
    return true;
}

// The trimmed text narrowed from a wide encoding; posts 22018 and gives an
// empty array when a code unit is above 255.
AutoArrayPtr<char> Narrow(const void* in_text, uint32_t in_byteLength, EncodingType in_encoding,
                          IConversionListener* in_listener)
{
    AutoArrayPtr<char> narrow =
        UnicodeStringTypesConversion::ConvertToChar(in_text, in_byteLength, in_encoding);
    if (!narrow.Get())
        PostInvalidChar(in_listener);
    return narrow;
}

uint32_t NarrowLength(const AutoArrayPtr<char>& in_narrow)
{
    return in_narrow.GetLength() - 1;
}

// Cuts a fraction in nanoseconds to in_precision digits. Returns the dropped
// part (0 when nothing was dropped).
uint32_t DroppedFraction(const char* in_text, uint32_t in_length, int16_t in_precision,
                         uint32_t in_fraction)
{
    const char* dot = nullptr;
    for (uint32_t i = 0; i < in_length; ++i) {
        if (in_text[i] == '.')
            dot = in_text + i;
    }
    const int32_t written = dot ? static_cast<int32_t>(in_text + in_length - dot - 1) : 0;
    if (written <= in_precision || in_precision >= 9)
        return 0;
    const int32_t keep = in_precision < 0 ? 0 : in_precision;
    return static_cast<uint32_t>(in_fraction % talvik_pow10(9 - keep));
}

// Posts for a fraction with more digits than kept: an error into a SQL
// value (which keeps them), a warning and the cut value for an application.
void CutFraction(const char* in_text, uint32_t in_length, bool in_isSqlTarget,
                 int16_t in_precision, uint32_t& io_fraction, IConversionListener* in_listener)
{
    const uint32_t dropped = DroppedFraction(in_text, in_length, in_precision, io_fraction);
    if (dropped == 0)
        return;
    if (in_isSqlTarget) {
        in_listener->Post(ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
    } else {
        PostFractionalTruncation(in_listener, false);
        io_fraction -= dropped;
    }
}

bool HasFourDigitYear(const char* in_text, uint32_t in_length)
{
    const uint32_t start = (in_length > 0 && in_text[0] == '-') ? 1 : 0;
    if (in_length < start + 5 || in_text[start + 4] != '-')
        return false;
    for (uint32_t i = start; i < start + 4; ++i) {
        if (in_text[i] < '0' || in_text[i] > '9')
            return false;
    }
    return true;
}

int HexValue(char in_c)
{
    if (in_c >= '0' && in_c <= '9')
        return in_c - '0';
    if (in_c >= 'a' && in_c <= 'f')
        return in_c - 'a' + 10;
    if (in_c >= 'A' && in_c <= 'F')
        return in_c - 'A' + 10;
    return -1;
}

// Reads GUID text into out_guid; false when it is none.
bool ReadGuid(const char* in_text, uint32_t in_length, TDWGuid& out_guid)
{
    Trim(in_text, in_length);
    UnwrapEscape(in_text, in_length, "{guid '", 7, 45);
    if (in_length == 0)
        return false;
    out_guid.Set(in_text, in_length, false);
    return out_guid.IsValid();
}

// Between the value and the application's structure, which have the same fields.
void CopyTimestamp(const SQL_TIMESTAMP_STRUCT& in_from, TDWTimestamp& out_to)
{
    out_to.Year = in_from.year;
    out_to.Month = in_from.month;
    out_to.Day = in_from.day;
    out_to.Hour = in_from.hour;
    out_to.Minute = in_from.minute;
    out_to.Second = in_from.second;
    out_to.Fraction = in_from.fraction;
}

void CopyTimestamp(const TDWTimestamp& in_from, SQL_TIMESTAMP_STRUCT& out_to)
{
    out_to.year = in_from.Year;
    out_to.month = in_from.Month;
    out_to.day = in_from.Day;
    out_to.hour = in_from.Hour;
    out_to.minute = in_from.Minute;
    out_to.second = in_from.Second;
    out_to.fraction = in_from.Fraction;
}

}  // namespace

uint64_t talvik_pow10(int32_t in_exponent)
{
    static const uint64_t s_powers[20] = {1ULL,
                                          10ULL,
                                          100ULL,
                                          1000ULL,
                                          10000ULL,
                                          100000ULL,
                                          1000000ULL,
                                          10000000ULL,
                                          100000000ULL,
                                          1000000000ULL,
                                          10000000000ULL,
                                          100000000000ULL,
                                          1000000000000ULL,
                                          10000000000000ULL,
                                          100000000000000ULL,
                                          1000000000000000ULL,
                                          10000000000000000ULL,
                                          100000000000000000ULL,
                                          1000000000000000000ULL,
                                          10000000000000000000ULL};
    TALVIK_ASSERT(0 <= in_exponent);
    return s_powers[in_exponent < 20 ? in_exponent : 19];
}

AutoArrayPtr<char> UnicodeStringTypesConversion::ConvertToChar(const void* in_text,
                                                               uint32_t in_byteLength,
                                                               EncodingType in_encoding)
{
    return ConversionUtilities::ToAsciiString(in_text, in_byteLength, in_encoding);
}

template <typename T>
void StringTypesConversion::StringToInteger(const char* in_text, uint32_t in_length,
                                            bool in_isSqlTarget, T& out_value,
                                            IConversionListener* in_listener)
{
    Trim(in_text, in_length);
    if (in_length == 0) {
        PostInvalidChar(in_listener);
        return;
    }
    long long plain = 0;
    if (ReadPlainInteger(in_text, in_length, plain)) {
        if (plain < 0 && (!std::is_signed<T>::value ||
                          plain < static_cast<long long>(std::numeric_limits<T>::min()))) {
            PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
        } else if (plain > 0 && static_cast<unsigned long long>(plain) >
                                    static_cast<unsigned long long>(std::numeric_limits<T>::max())) {
            PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
        } else {
            out_value = static_cast<T>(plain);
        }
        return;
    }
    switch (FindSpecialWord(in_text, in_length)) {
    case SPECIAL_POS_INF:
        PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
        return;
    case SPECIAL_NEG_INF:
        PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
        return;
    case SPECIAL_NAN:
        PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return;
    case SPECIAL_NONE:
        break;
    }
    // A lone sign or point has no digit and is no number.
    if (!HasDigit(in_text, in_length)) {
        PostInvalidChar(in_listener);
        return;
    }
    const TDWExactNumericType value(in_text, in_length, false);
    if (!value.IsValid()) {
        PostInvalidChar(in_listener);
        return;
    }
    bool overflow = false;
    const T integer = GetInteger<T>(value, overflow);
    if (overflow) {
        PostOutOfRange(in_listener, value.IsNegative() && !value.IsZero() ? CONV_OVERFLOW_TOO_SMALL
                                                                          : CONV_OVERFLOW_TOO_LARGE);
        return;
    }
    out_value = integer;
    if (value.HasFraction()) {
        if (in_isSqlTarget)
            in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        else
            NumericTypesConversion::CheckFractTruncation<T>(value, in_listener);
    }
}

template <typename T>
void StringTypesConversion::ConvertWCharToCNum(const void* in_text, uint32_t in_byteLength,
                                               T* out_target, int32_t& io_length,
                                               EncodingType in_encoding,
                                               IConversionListener* in_listener)
{
    AutoArrayPtr<char> narrow = Narrow(in_text, in_byteLength, in_encoding, in_listener);
    if (!narrow.Get())
        return;
    io_length = static_cast<int32_t>(sizeof(T));
    T scratch = 0;
    StringToInteger<T>(narrow.Get(), NarrowLength(narrow), false, out_target ? *out_target : scratch,
                       in_listener);
}

bool StringTypesConversion::DoConvertCharToSqlExactNumeric(const char* in_text, uint32_t in_length,
                                                           TDWExactNumericType& out_value,
                                                           IConversionListener* in_listener,
                                                           const char** out_first,
                                                           const char** out_last)
{
    Trim(in_text, in_length);
    if (in_length == 0) {
        PostInvalidChar(in_listener);
        return false;
    }
    switch (FindSpecialWord(in_text, in_length)) {
    case SPECIAL_POS_INF:
        PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
        return false;
    case SPECIAL_NEG_INF:
        PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
        return false;
    case SPECIAL_NAN:
        PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return false;
    case SPECIAL_NONE:
        break;
    }
    if (!HasDigit(in_text, in_length)) {
        PostInvalidChar(in_listener);
        return false;
    }
    out_value = TDWExactNumericType();
    try {
        out_value.Set(in_text, in_length, true);
    } catch (const ErrorException&) {
        // Malformed text leaves the value valid; a number too long for the
        // decimal type marks it invalid.
        if (out_value.IsValid())
            PostInvalidChar(in_listener);
        else
            PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return false;
    }
    if (out_first)
        *out_first = in_text;
    if (out_last)
        *out_last = in_text + in_length - 1;
    return true;
}

template <TDWType SqlType>
bool StringTypesConversion::ConvertCCharToSqlExactNumeric(const char* in_text, uint32_t in_length,
                                                          int16_t in_precision, int16_t in_scale,
                                                          TDWExactNumericType& out_value,
                                                          IConversionListener* in_listener)
{
    static_assert(SqlType == TDW_SQL_NUMERIC || SqlType == TDW_SQL_DECIMAL,
                  "exact numeric SQL types only");
    if (!DoConvertCharToSqlExactNumeric(in_text, in_length, out_value, in_listener))
        return false;
    const bool negative = out_value.IsNegative() && !out_value.IsZero();
    bool dropped = false;
    bool outOfRange = false;
    if (SqlType == TDW_SQL_NUMERIC) {
        try {
            out_value.Adjust(static_cast<unsigned short>(in_precision), in_scale, &dropped);
        } catch (const ErrorException&) {
            outOfRange = true;
        }
    } else if (out_value.GetScale() != in_scale) {
        dropped = out_value.SetScale(in_scale, outOfRange);
    }
    if (dropped || outOfRange) {
        PostOutOfRange(in_listener, negative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE);
        return false;
    }
    return true;
}

void StringTypesConversion::ConvertWCharToExactNum(const void* in_text, uint32_t in_byteLength,
                                                   int16_t, EncodingType in_encoding,
                                                   tagSQL_NUMERIC_STRUCT* out_target,
                                                   int16_t in_precision, int16_t in_scale,
                                                   IConversionListener* in_listener)
{
    AutoArrayPtr<char> narrow = Narrow(in_text, in_byteLength, in_encoding, in_listener);
    if (!narrow.Get())
        return;
    TDWExactNumericType value;
    if (!DoConvertCharToSqlExactNumeric(narrow.Get(), NarrowLength(narrow), value, in_listener))
        return;
    NumericTypesConversion::ConvertToExactNumeric(value, out_target, in_precision, in_scale,
                                                  in_listener);
}

void StringTypesConversion::ConvertCharToApproxNum(const char* in_text, uint32_t in_length,
                                                   void* out_target, int32_t& io_length,
                                                   IConversionListener* in_listener,
                                                   bool in_isDouble)
{
    Trim(in_text, in_length);
    if (in_length == 0) {
        PostInvalidChar(in_listener);
        return;
    }
    // The length becomes the value's size rather than staying as it came:
    // callers report it, and ODBC gives a fixed-length type's size (4 for a
    // float, 8 for a double) as its length whatever buffer length the
    // application passed.
    io_length = in_isDouble ? static_cast<int32_t>(sizeof(double)) : static_cast<int32_t>(sizeof(float));
    double value = 0;
    const SpecialWord special = FindSpecialWord(in_text, in_length);
    if (special != SPECIAL_NONE) {
        if (special == SPECIAL_NAN)
            value = s_notANumber64;
        else
            value = special == SPECIAL_POS_INF ? HUGE_VAL : -HUGE_VAL;
        if (out_target) {
            if (in_isDouble)
                *static_cast<double*>(out_target) = value;
            else
                *static_cast<float*>(out_target) =
                    special == SPECIAL_NAN ? s_notANumber32 : static_cast<float>(value);
        }
        return;
    }
    // Only spaces are trimmed: any other blank is not part of a number.
    const char first = in_text[0];
    if (first == '\t' || first == '\n' || first == '\v' || first == '\f' || first == '\r') {
        PostInvalidChar(in_listener);
        return;
    }
    // Values below the smallest normal number keep their value: subnormals
    // exactly, zero with the text's sign. Writing +0 for them would answer
    // SQL_SUCCESS with a value the text does not hold (2.16352469420472e-309
    // as 0, -1.5e-320 as +0), where the same text in a float8 column gives
    // the number itself; ODBC's 22003 is for values beyond the type's range,
    // and these are within it. A float is rounded once from the text, never
    // through a double, which would round twice.
    float single = 0;
    try {
        if (in_isDouble)
            value = NumberParser::ConvertStringToFloatingPoint<double>(in_text, in_length, true, nullptr);
        else
            single = NumberParser::ConvertStringToFloatingPoint<float>(in_text, in_length, true, nullptr);
    } catch (const ErrorException&) {
        PostInvalidChar(in_listener);
        return;
    }
    // Out of range is where the correctly rounded value is infinite: a text
    // between FLT_MAX and the midpoint of FLT_MAX and 2^128 rounds to FLT_MAX
    // (3.4028235677973366e38 among them), the midpoint itself to 2^128. A
    // bound on the text's own magnitude refused those texts with 22003,
    // though their float is FLT_MAX, in range (a plainly wrong answer).
    const bool outOfRange = in_isDouble ? std::fabs(value) > DBL_MAX || std::isnan(value)
                                        : std::fabs(single) > FLT_MAX || std::isnan(single);
    if (outOfRange) {
        PostOutOfRange(in_listener, first == '-' ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE);
        return;
    }
    if (!out_target)
        return;
    if (in_isDouble)
        *static_cast<double*>(out_target) = value;
    else
        *static_cast<float*>(out_target) = single;
}

void StringTypesConversion::ConvertWCharToApproxNum(const void* in_text, uint32_t in_byteLength,
                                                    EncodingType in_encoding, void* out_target,
                                                    int32_t& io_length,
                                                    IConversionListener* in_listener,
                                                    bool in_isDouble)
{
    AutoArrayPtr<char> narrow = Narrow(in_text, in_byteLength, in_encoding, in_listener);
    if (narrow.Get()) {
        ConvertCharToApproxNum(narrow.Get(), NarrowLength(narrow), out_target, io_length,
                               in_listener, in_isDouble);
    }
}

void StringTypesConversion::ConvertCharToBit(const char* in_text, uint32_t in_length,
                                             unsigned char& out_bit,
                                             IConversionListener* in_listener)
{
    Trim(in_text, in_length);
    if (in_length == 0) {
        PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return;
    }
    if (in_length == 1 && (in_text[0] == '0' || in_text[0] == '1')) {
        out_bit = static_cast<unsigned char>(in_text[0] - '0');
        return;
    }
    if (FindSpecialWord(in_text, in_length) != SPECIAL_NONE) {
        PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return;
    }
    const TDWExactNumericType value(in_text, in_length, false);
    if (!HasDigit(in_text, in_length) || !value.IsValid()) {
        PostInvalidChar(in_listener);
        return;
    }
    if (value == 0 || value == 1) {
        out_bit = value == 0 ? 0 : 1;
    } else if (value < 0) {
        PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
    } else if (value >= 2) {
        PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
    } else if (value < 1) {
        out_bit = 0;
        in_listener->Post(
            ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP));
    } else {
        out_bit = 1;
        in_listener->Post(
            ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
    }
}

void StringTypesConversion::ConvertWCharToBit(const void* in_text, uint32_t in_byteLength,
                                              EncodingType in_encoding, unsigned char* out_bit,
                                              IConversionListener* in_listener)
{
    AutoArrayPtr<char> narrow = Narrow(in_text, in_byteLength, in_encoding, in_listener);
    if (!narrow.Get())
        return;
    unsigned char scratch = 0;
    ConvertCharToBit(narrow.Get(), NarrowLength(narrow), out_bit ? *out_bit : scratch, in_listener);
}

void StringTypesConversion::StringToDate(const char* in_text, uint32_t in_length,
                                         bool in_isSqlTarget, int16_t& out_year,
                                         uint16_t& out_month, uint16_t& out_day,
                                         IConversionListener* in_listener)
{
    // The escape forms count only when the text itself starts with the brace.
    const bool braced = in_length > 0 && in_text[0] == '{';
    Trim(in_text, in_length);
    // Empty text, and a "{" that opens no escape, are no date literal: 22018
    // (invalid character value), the answer of ODBC's conversion tables for
    // text that is no date and the one any other such text gets below. 22003
    // would be plainly wrong: it says a number was too large for its target,
    // and this text holds no number, so the application would be told of an
    // overflow where the fault is the text itself.
    if (in_length == 0) {
        PostInvalidChar(in_listener);
        return;
    }
    if (braced && !UnwrapEscape(in_text, in_length, "{d '", 4, 16) &&
        !UnwrapEscape(in_text, in_length, "{ts '", 5, 26)) {
        PostInvalidChar(in_listener);
        return;
    }
    const TDWTimestamp value(in_text, in_length, false);
    if (!value.IsValid() || !HasFourDigitYear(in_text, in_length)) {
        PostInvalidChar(in_listener);
        return;
    }
    out_year = value.Year;
    out_month = value.Month;
    out_day = value.Day;
    if (value.Hour || value.Minute || value.Second || value.Fraction) {
        if (in_isSqlTarget)
            in_listener->Post(ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
        else
            PostFractionalTruncation(in_listener, false);
    }
}

void StringTypesConversion::StringToTime(const char* in_text, uint32_t in_length,
                                         bool in_isSqlTarget, int16_t in_precision,
                                         uint16_t& out_hour, uint16_t& out_minute,
                                         uint16_t& out_second, uint32_t& out_fraction,
                                         IConversionListener* in_listener)
{
    Trim(in_text, in_length);
    if (in_length == 0) {
        PostInvalidChar(in_listener);
        return;
    }
    if (in_text[0] == '{' && !UnwrapEscape(in_text, in_length, "{t '", 4, 14) &&
        !UnwrapEscape(in_text, in_length, "{ts '", 5, 26)) {
        PostInvalidChar(in_listener);
        return;
    }
    const TDWTimestamp value(in_text, in_length, false);
    if (!value.IsValid()) {
        PostInvalidChar(in_listener);
        return;
    }
    // A date alone reads as midnight; a time needs its colon.
    if (!value.Hour && !value.Minute && !value.Second && !value.Fraction &&
        !std::memchr(in_text, ':', in_length)) {
        PostInvalidChar(in_listener);
        return;
    }
    out_hour = value.Hour;
    out_minute = value.Minute;
    out_second = value.Second;
    out_fraction = value.Fraction;
    CutFraction(in_text, in_length, in_isSqlTarget, in_precision, out_fraction, in_listener);
}

void StringTypesConversion::StringToTimestamp(const char* in_text, uint32_t in_length,
                                              bool in_isSqlTarget, int16_t in_precision,
                                              TDWTimestamp& out_value,
                                              IConversionListener* in_listener)
{
    const bool braced = in_length > 0 && in_text[0] == '{';
    Trim(in_text, in_length);
    // As for a date: empty text and a long "{" text that is no escape are no
    // timestamp literal, 22018 in both directions; 22003 would report a number
    // out of range for text that holds no number.
    if (in_length == 0) {
        PostInvalidChar(in_listener);
        return;
    }
    if (braced && in_length >= 26 && !UnwrapEscape(in_text, in_length, "{ts '", 5, 26)) {
        PostInvalidChar(in_listener);
        return;
    }
    const TDWTimestamp value(in_text, in_length, false);
    if (!value.IsValid()) {
        PostInvalidChar(in_listener);
        return;
    }
    out_value = value;
    if (out_value.Fraction != 0) {
        CutFraction(in_text, in_length, in_isSqlTarget, in_precision, out_value.Fraction,
                    in_listener);
    }
}

void StringTypesConversion::ConvertWCharToDate(const void* in_text, uint32_t in_byteLength,
                                               EncodingType in_encoding,
                                               tagDATE_STRUCT* out_target, int32_t& io_length,
                                               IConversionListener* in_listener)
{
    io_length = static_cast<int32_t>(sizeof(SQL_DATE_STRUCT));
    AutoArrayPtr<char> narrow = Narrow(in_text, in_byteLength, in_encoding, in_listener);
    if (!narrow.Get())
        return;
    SQL_DATE_STRUCT scratch = {0, 0, 0};
    SQL_DATE_STRUCT& target = out_target ? *out_target : scratch;
    StringToDate(narrow.Get(), NarrowLength(narrow), false, target.year, target.month, target.day,
                 in_listener);
}

void StringTypesConversion::ConvertWCharToTime(const void* in_text, uint32_t in_byteLength,
                                               EncodingType in_encoding,
                                               tagTIME_STRUCT* out_target, int32_t& io_length,
                                               IConversionListener* in_listener)
{
    io_length = static_cast<int32_t>(sizeof(SQL_TIME_STRUCT));
    AutoArrayPtr<char> narrow = Narrow(in_text, in_byteLength, in_encoding, in_listener);
    if (!narrow.Get())
        return;
    SQL_TIME_STRUCT scratch = {0, 0, 0};
    SQL_TIME_STRUCT& target = out_target ? *out_target : scratch;
    // The structure has no fraction; at precision 0 any fraction is cut (01S07).
    uint32_t fraction = 0;
    StringToTime(narrow.Get(), NarrowLength(narrow), false, 0, target.hour, target.minute,
                 target.second, fraction, in_listener);
}

void StringTypesConversion::ConvertCharToTimestamp(const char* in_text, uint32_t in_length,
                                                   int16_t in_precision,
                                                   tagTIMESTAMP_STRUCT* out_target,
                                                   int32_t& io_length,
                                                   IConversionListener* in_listener)
{
    io_length = static_cast<int32_t>(sizeof(SQL_TIMESTAMP_STRUCT));
    // Starts from the target's fields, so that a failed read leaves them.
    TDWTimestamp value;
    if (out_target)
        CopyTimestamp(*out_target, value);
    StringToTimestamp(in_text, in_length, false, in_precision, value, in_listener);
    if (out_target)
        CopyTimestamp(value, *out_target);
}

void StringTypesConversion::ConvertWCharToTimestamp(const void* in_text, uint32_t in_byteLength,
                                                    EncodingType in_encoding,
                                                    int16_t in_precision,
                                                    tagTIMESTAMP_STRUCT* out_target,
                                                    int32_t& io_length,
                                                    IConversionListener* in_listener)
{
    io_length = static_cast<int32_t>(sizeof(SQL_TIMESTAMP_STRUCT));
    AutoArrayPtr<char> narrow = Narrow(in_text, in_byteLength, in_encoding, in_listener);
    if (!narrow.Get())
        return;
    ConvertCharToTimestamp(narrow.Get(), NarrowLength(narrow), in_precision, out_target, io_length,
                           in_listener);
}

void StringTypesConversion::ConvertCharToSqlGuid(const char* in_text, uint32_t in_length,
                                                 TDWGuid& out_value, int32_t& io_length,
                                                 IConversionListener* in_listener)
{
    TDWGuid guid;
    // Text that is no GUID answers 22003 for a SQL GUID value, so that a
    // parameter and a SQL-to-SQL conversion of the same text answer alike;
    // only the application-buffer form below follows ODBC's SQL-to-C
    // conversion table, whose answer is 22018.
    if (!ReadGuid(in_text, in_length, guid)) {
        PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        return;
    }
    out_value = guid;
    io_length = static_cast<int32_t>(sizeof(TDWGuid));
}

void StringTypesConversion::ConvertCharToGuid(const char* in_text, uint32_t in_length,
                                              tagSQLGUID& out_value, int32_t& io_length,
                                              IConversionListener* in_listener)
{
    io_length = static_cast<int32_t>(sizeof(SQLGUID));
    TDWGuid guid;
    if (!ReadGuid(in_text, in_length, guid)) {
        // Not the text of a GUID: ODBC's conversion of character data to
        // SQL_C_GUID answers 22018 (invalid character value), as for a date
        // text that is no date. 22003 would be plainly wrong: a GUID is no
        // number, so no numeric value can be out of range, and the state
        // would send the application after an overflow instead of the text.
        PostInvalidChar(in_listener);
        return;
    }
    out_value.Data1 = guid.Data1;
    out_value.Data2 = guid.Data2;
    out_value.Data3 = guid.Data3;
    std::memcpy(out_value.Data4, guid.Data4, sizeof(out_value.Data4));
}

void StringTypesConversion::ConvertWCharToGuid(const void* in_text, uint32_t in_byteLength,
                                               EncodingType in_encoding, tagSQLGUID& out_value,
                                               int32_t& io_length,
                                               IConversionListener* in_listener)
{
    AutoArrayPtr<char> narrow = Narrow(in_text, in_byteLength, in_encoding, in_listener);
    if (narrow.Get())
        ConvertCharToGuid(narrow.Get(), NarrowLength(narrow), out_value, io_length, in_listener);
}

void StringTypesConversion::ConvertHexaStringToBinary(const char* in_text, uint32_t in_length,
                                                      unsigned char* out_target,
                                                      int32_t& io_length, bool in_reportTotal,
                                                      IConversionListener* in_listener,
                                                      bool in_isSqlTarget)
{
    if (in_length >= 3 && in_text[0] == '0' && (in_text[1] == 'x' || in_text[1] == 'X')) {
        in_text += 2;
        in_length -= 2;
    }
    TrimTrailing(in_text, in_length);
    // Every character must be a digit and they must pair up: a blank or an
    // odd digit would otherwise lose data silently.
    for (uint32_t i = 0; i < in_length; ++i) {
        if (HexValue(in_text[i]) < 0) {
            PostInvalidChar(in_listener);
            return;
        }
    }
    if (in_length % 2 != 0) {
        PostInvalidChar(in_listener);
        return;
    }
    if (!out_target)
        return;
    const uint32_t needed = in_length / 2;
    const uint32_t capacity = io_length > 0 ? static_cast<uint32_t>(io_length) : 0;
    // More bytes than a parameter's column holds is 22001, as ODBC answers
    // for character data into a binary column: a cut value would be sent as
    // another one. An application buffer takes what fits (01004).
    if (needed > capacity && in_isSqlTarget) {
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        return;
    }
    const uint32_t made = needed > capacity ? capacity : needed;
    for (uint32_t i = 0; i < made; ++i) {
        out_target[i] = static_cast<unsigned char>((HexValue(in_text[2 * i]) << 4) |
                                                   HexValue(in_text[2 * i + 1]));
    }
    if (needed > capacity) {
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION());
        io_length = in_reportTotal ? static_cast<int32_t>(needed) : -static_cast<int32_t>(capacity);
        return;
    }
    io_length = static_cast<int32_t>(needed);
}

void StringTypesConversion::ConvertCWCharToSqlBinary(const void* in_text, uint32_t in_byteLength,
                                                     unsigned char* out_target,
                                                     int32_t& io_length, EncodingType in_encoding,
                                                     IConversionListener* in_listener)
{
    AutoArrayPtr<char> narrow = Narrow(in_text, in_byteLength, in_encoding, in_listener);
    if (narrow.Get()) {
        ConvertHexaStringToBinary(narrow.Get(), NarrowLength(narrow), out_target, io_length, false,
                                  in_listener, true);
    }
}

#define TALVIK_STRING_TO_INTEGER(T)                                                           \
    template void StringTypesConversion::StringToInteger<T>(const char*, uint32_t, bool, T&,  \
                                                            IConversionListener*);             \
    template void StringTypesConversion::ConvertWCharToCNum<T>(                               \
        const void*, uint32_t, T*, int32_t&, EncodingType, IConversionListener*);
TALVIK_CONVERSION_INTEGER_TYPES(TALVIK_STRING_TO_INTEGER)
#undef TALVIK_STRING_TO_INTEGER

template bool StringTypesConversion::ConvertCCharToSqlExactNumeric<TDW_SQL_NUMERIC>(
    const char*, uint32_t, int16_t, int16_t, TDWExactNumericType&, IConversionListener*);
template bool StringTypesConversion::ConvertCCharToSqlExactNumeric<TDW_SQL_DECIMAL>(
    const char*, uint32_t, int16_t, int16_t, TDWExactNumericType&, IConversionListener*);

}  // namespace Support
}  // namespace Talvik
