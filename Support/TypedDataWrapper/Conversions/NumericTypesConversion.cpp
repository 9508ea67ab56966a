#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "EncodingInfo.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "TalvikAssert.h"
#include "TextScan.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"

namespace Talvik {
namespace Support {

namespace {

const uint32_t MAX_SINGLE_FIELD = 999999999;
// The text of a value up to this size is made on the stack.
const uint32_t SHORT_TEXT_BYTES = 96;
// Narrow text of the wide form up to this size stays on the stack.
const int32_t STACK_TEXT_BYTES = 1007;

bool IsNegativeValue(const TDWExactNumericType& in_value)
{
    return in_value.IsNegative() && !in_value.IsZero();
}

void PostOutOfRange(IConversionListener* in_listener)
{
    in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
}

// Writes the zero value (steps for a zero at any scale).
bool WriteZero(int32_t in_scale, char* out_target, int32_t in_room, int32_t& io_length,
               IConversionListener* in_listener, bool in_keepLeadingZero, bool in_truncateZero,
               bool in_terminate)
{
    if (in_room == 0) {
        PostOutOfRange(in_listener);
        return false;
    }
    // Without a fraction part the zero is the digit 0, never an empty text:
    // an empty text loses the value (it reads back as no number at all, and
    // cannot be told from an empty string).
    int32_t n = 0;
    if (in_truncateZero || in_keepLeadingZero || in_room == 1 || in_scale <= 0)
        out_target[n++] = '0';
    if (!in_truncateZero && in_scale > 0) {
        bool cut = false;
        if (n < in_room)
            out_target[n++] = '.';
        else
            cut = true;
        for (int32_t i = 0; i < in_scale; ++i) {
            if (n < in_room)
                out_target[n++] = '0';
            else
                cut = true;
        }
        if (cut)
            in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION());
    }
    if (in_terminate)
        out_target[n] = '\0';
    io_length = n;
    return true;
}

}  // namespace

bool NumericTypesConversion::ConvertExactNumericToChar(const TDWExactNumericType* in_value,
                                                       int32_t, char* out_target,
                                                       int32_t& io_length,
                                                       IConversionListener* in_listener,
                                                       bool in_keepLeadingZero,
                                                       bool in_truncateZero, bool in_terminate)
{
    TALVIK_ASSERT(in_value);
    const int32_t capacity = io_length;
    const int32_t scale = in_value->GetScale();
    const int32_t precision = in_value->GetPrecision();
    // A zero has no whole digits to keep, whatever its scale (its zeros of a
    // negative scale included): the zero rules decide its room.
    const int32_t integerDigits =
        in_value->IsZero() ? 0 : (scale > 0 ? precision - scale : precision);
    const bool negative = IsNegativeValue(*in_value);
    // The terminator counts only when one is written: a SQL character target
    // holds none, and 12 fits a column of two characters.
    if (capacity < integerDigits + (negative ? 1 : 0) + (in_terminate ? 1 : 0)) {
        PostOutOfRange(in_listener);
        return false;
    }
    const int32_t room = in_terminate ? capacity - 1 : capacity;
    if (in_value->IsZero()) {
        return WriteZero(scale, out_target, room, io_length, in_listener, in_keepLeadingZero,
                         in_truncateZero, in_terminate);
    }
    // The text on the stack unless it is long.
    uint32_t textLength = 0;
    char stackText[SHORT_TEXT_BYTES];
    AutoArrayPtr<char> heapText;
    const char* text = stackText;
    if (!in_value->ToCharArray(stackText, sizeof(stackText), textLength, in_keepLeadingZero)) {
        heapText.Attach(in_value->ToCharArray(textLength, in_keepLeadingZero), 0);
        text = heapText.Get();
    }
    int32_t n = static_cast<int32_t>(textLength);
    const bool cut = n > room;
    if (cut) {
        // The cut falls in the fraction. When the room ends one past the sign
        // and whole digits, the point would end the text and is dropped; a
        // leading 0 kept before the point of a value below 1 counts as no
        // whole digit, so "-0." stays as written. 01004 says it was cut.
        // This is the rule of the exact-numeric text that SQLGetData and bound
        // columns write, worked case by case there ("-0.5" into 4 bytes gives
        // "-0."), and the C-to-SQL and SQL-to-SQL paths share it so that one
        // value cuts alike everywhere. The blunter "never end on the point"
        // would turn that case into "-0", which reads as a whole zero rather
        // than as the cut prefix of a fraction that 01004 reports.
        n = room;
        if (room == integerDigits + (negative ? 1 : 0) + 1)
            --n;
    }
    std::memcpy(out_target, text, static_cast<size_t>(n));
    if (in_terminate)
        out_target[n] = '\0';
    io_length = n;
    if (cut)
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION());
    return true;
}

bool NumericTypesConversion::ConvertExactNumericToWChar(const TDWExactNumericType* in_value,
                                                        int32_t in_unused, void* out_target,
                                                        int32_t& io_length,
                                                        EncodingType in_encoding,
                                                        IConversionListener* in_listener,
                                                        bool in_keepLeadingZero,
                                                        bool in_truncateZero, bool in_terminate)
{
    TALVIK_ASSERT(in_value);
    const int32_t capacity = io_length;
    const int32_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    // The narrow text needs no more room than the value's text, however
    // large the application's buffer.
    int32_t narrowLength = capacity / unit;
    const int32_t bound = GetExactNumericTextBound(*in_value);
    if (narrowLength > bound)
        narrowLength = bound;
    char stackText[STACK_TEXT_BYTES + 1];
    AutoArrayPtr<char> heapText;
    char* narrow = stackText;
    if (narrowLength > STACK_TEXT_BYTES) {
        heapText.Resize(static_cast<uint32_t>(narrowLength));
        narrow = heapText.Get();
    }
    if (!ConvertExactNumericToChar(in_value, in_unused, narrow, narrowLength, in_listener,
                                   in_keepLeadingZero, in_truncateZero, in_terminate)) {
        return false;
    }
    io_length = narrowLength * unit;
    if (out_target &&
        !Platform::GetWStringConverterOrFallback()->ConvertFromASCIIString(
            narrow, narrowLength, out_target, capacity, in_encoding, in_terminate)) {
        PostOutOfRange(in_listener);
    }
    return true;
}

int32_t NumericTypesConversion::GetExactNumericTextBound(const TDWExactNumericType& in_value)
{
    // Sign, leading zero, whole digits (at most the precision), point,
    // fraction digits and the terminator.
    const int32_t scale = in_value.GetScale();
    return 4 + in_value.GetPrecision() + (scale > 0 ? scale : 0);
}

void NumericTypesConversion::ConvertCNumToSqlSingleFieldInterval(
    TDWExactNumericType in_value, TDWSingleFieldInterval& out_target, int32_t& out_length,
    int16_t in_leadingPrecision, IConversionListener* in_listener)
{
    out_length = static_cast<int32_t>(sizeof(TDWSingleFieldInterval));
    const bool negative = IsNegativeValue(in_value);
    out_target.IsNegative = negative;
    if (in_value.IsNegative())
        -in_value;
    bool overflow = false;
    const int32_t whole = in_value.GetInt32(overflow);
    if (overflow || static_cast<uint32_t>(whole) > MAX_SINGLE_FIELD ||
        in_value.GetPrecision() > in_leadingPrecision) {
        in_listener->Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(
            negative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE));
        return;
    }
    out_target.Value = static_cast<uint32_t>(whole);
    if (in_value.HasFraction()) {
        in_listener->Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
            negative ? CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP
                     : CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
    }
}

template <typename T>
void NumericTypesConversion::CheckFractTruncation(const TDWExactNumericType& in_value,
                                                  IConversionListener* in_listener)
{
    if (in_value.HasFraction()) {
        in_listener->Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
            IsNegativeValue(in_value) ? CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP
                                      : CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
    }
}

template <typename T>
bool NumericTypesConversion::CheckAndGetOutputValue(const TDWExactNumericType& in_value,
                                                    IConversionListener* in_listener,
                                                    T& out_value)
{
    bool overflow = false;
    const T value = TextScan::GetInteger<T>(in_value, overflow);
    // The side by the value's sign rather than always above the maximum: a
    // negative value that does not fit is below the minimum, as the other
    // integer readers post it (and as a listener that reports the side must
    // say); the SQLSTATE is 22003 either way.
    if (overflow) {
        in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(
            IsNegativeValue(in_value) ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE));
        return false;
    }
    out_value = value;
    return true;
}

void NumericTypesConversion::ConvertToExactNumeric(const TDWExactNumericType& in_value,
                                                   tagSQL_NUMERIC_STRUCT* out_target,
                                                   int16_t in_precision, int16_t in_scale,
                                                   IConversionListener* in_listener)
{
    SQL_NUMERIC_STRUCT scratch;
    SQL_NUMERIC_STRUCT converted;
    bool overflow = false;
    bool truncated = false;
    in_value.ToSqlNumericStruct(converted, in_precision, in_scale, overflow, truncated);
    const bool negative = IsNegativeValue(in_value);
    if (overflow) {
        in_listener->Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(
            negative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE));
        return;
    }
    *(out_target ? out_target : &scratch) = converted;
    if (truncated) {
        in_listener->Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
            negative ? CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP
                     : CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
    }
}

#define TALVIK_NUMERIC_INTEGER(T)                                                             \
    template void NumericTypesConversion::CheckFractTruncation<T>(const TDWExactNumericType&, \
                                                                  IConversionListener*);      \
    template bool NumericTypesConversion::CheckAndGetOutputValue<T>(                          \
        const TDWExactNumericType&, IConversionListener*, T&);
TALVIK_CONVERSION_INTEGER_TYPES(TALVIK_NUMERIC_INTEGER)
#undef TALVIK_NUMERIC_INTEGER

}  // namespace Support
}  // namespace Talvik
