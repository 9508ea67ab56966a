// The bulk functor of the server-text columns bound to a non-character C
// type: each cell's text is parsed into the column's SQL value, then the
// pair's SQL-to-C functor writes the C value. The parsers are those of the
// row-by-row values, so a cell converts alike on both roads: text they
// cannot read throws, and the bulk fetch makes that row's error.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "DSCharBaseDataType.h"
#include "NumberConverter.h"
#include "PGOConverterUtilities.h"
#include "TypedDataWrapper/ConversionFunctors/SqlApproxNumToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctor.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "talvik_strtod.h"

namespace Talvik {
namespace PostgreSQLODBC {

// What a converter reads besides the text: nothing, or whether the column
// holds the server's money type.
struct NoParseSettings {
};
struct MoneyParseSettings {
    bool m_isMoney = false;
};

// The server's money type (its type number is the column's data source type).
constexpr int16_t PGO_MONEY_TYPE = 790;

template <typename I>
struct IntegerConverter {
    using Settings = NoParseSettings;
    // Sign and range checked; the server's integer text is trusted otherwise.
    static I Convert(const char* in_text, uint32_t in_length, const Settings&)
    {
        return Support::NumberConverter::ConvertStringToIntegerTypeUnsafe<I>(in_text, in_length);
    }
};

template <typename F>
struct FloatConverter;

// REAL: read as a double, then rounded to float.
template <>
struct FloatConverter<float> {
    using Settings = NoParseSettings;
    static float Convert(const char* in_text, uint32_t in_length, const Settings&)
    {
        return Support::NumberConverter::ConvertStringToFloatingPoint<float>(in_text, in_length,
                                                                             true, nullptr);
    }
};

// FLOAT and DOUBLE; the server's text of the largest double is that double.
template <>
struct FloatConverter<double> {
    using Settings = NoParseSettings;
    static double Convert(const char* in_text, uint32_t in_length, const Settings&)
    {
        if (in_length == sizeof PLENTH_MAX_DOUBLE - 1 &&
            std::memcmp(in_text, PLENTH_MAX_DOUBLE, in_length) == 0)
            return 1.7976931348623157e308;
        return Support::NumberConverter::ConvertStringToFloatingPoint<double>(in_text, in_length,
                                                                              true, nullptr);
    }
};

// Plain decimal text ([+-]digits[.digits], at most 40 characters) read
// straight into a double. Its digits are few enough for the exact value to
// hold them all, so the correctly rounded reader gives the double the way
// through the exact value gives, zero as +0.0 as there. False for any other
// text and for values out of range: those take the way through the exact
// value, which refuses them or posts the range error.
inline bool PlainDecimalToDouble(const char* in_text, uint32_t in_length, double& out_value)
{
    if (in_length == 0 || in_length > 40)
        return false;
    // Short plain text, the common case, is read in one pass.
    double plain = 0.0;
    if (talvik_strtod_plain(in_text, in_length, &plain)) {
        out_value = plain == 0 ? 0.0 : plain;
        return true;
    }
    uint32_t i = (in_text[0] == '-' || in_text[0] == '+') ? 1 : 0;
    bool digit = false;
    bool point = false;
    for (; i < in_length; ++i) {
        const char c = in_text[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    if (!digit)
        return false;
    bool failed = false;
    const double value = Support::NumberConverter::ConvertStringToFloatingPoint<double>(
        in_text, in_length, false, &failed);
    if (failed || !(value <= DBL_MAX && value >= -DBL_MAX))
        return false;
    out_value = value == 0 ? 0.0 : value;
    return true;
}

// The server's text of the numeric values that have no digits (NaN and the
// infinities), read as its own numeric-to-float casts give them; the exact
// value cannot hold them. False for any other text.
inline bool NumericNonFiniteToDouble(const char* in_text, uint32_t in_length, double& out_value)
{
    const auto is = [&](const char* in_word) {
        return in_length == std::strlen(in_word) && std::memcmp(in_text, in_word, in_length) == 0;
    };
    if (is("NaN"))
        out_value = std::numeric_limits<double>::quiet_NaN();
    else if (is("Infinity"))
        out_value = std::numeric_limits<double>::infinity();
    else if (is("-Infinity"))
        out_value = -std::numeric_limits<double>::infinity();
    else
        return false;
    return true;
}

// NUMERIC and DECIMAL: money text (by the column's type, never by its
// characters) is rewritten to plain decimal text first. The row-by-row value
// tells money by the column's type too, and the server's money text need not
// show "$" among its first two characters (another currency symbol, or one
// after the number): a test of the characters would read such a cell as plain
// numeric text and give it another value than row by row.
template <typename V>
struct NumericConverter {
    using Settings = MoneyParseSettings;
    // The value as a double without the exact value: NaN and the infinities
    // for either floating target, plain text too when a double is bound.
    static bool ToFloating(const char* in_text, uint32_t in_length, const Settings& in_settings,
                           bool in_plainToo, double& out_value)
    {
        if (in_settings.m_isMoney)
            return false;
        return NumericNonFiniteToDouble(in_text, in_length, out_value) ||
               (in_plainToo && PlainDecimalToDouble(in_text, in_length, out_value));
    }
    static V Convert(const char* in_text, uint32_t in_length, const Settings& in_settings)
    {
        if (in_settings.m_isMoney)
            return PGOConverterUtilities::ConvertCurrencyStringToNumeric(in_text, in_length, true);
        V value;
        value.Set(in_text, in_length, true);
        return value;
    }
};

struct DateStructConverter {
    using Settings = NoParseSettings;
    static Support::TDWDate Convert(const char* in_text, uint32_t in_length, const Settings&)
    {
        Support::TDWDate value;
        PGOConverterUtilities::ConvertStringToDate(in_text, in_length, value, true);
        return value;
    }
};

struct TimestampStructConverter {
    using Settings = NoParseSettings;
    static Support::TDWTimestamp Convert(const char* in_text, uint32_t in_length,
                                         const Settings&)
    {
        Support::TDWTimestamp value;
        PGOConverterUtilities::ConvertStringToTimestamp(in_text, in_length, value, true);
        return value;
    }
};

template <typename V>
struct StructConverter;

// TIME: the clock and its fraction; a zone after them is not read, as row by
// row (DriverSupport::ClockTextLength says why the text is cut, not parsed
// whole).
template <>
struct StructConverter<Support::TDWTime> {
    using Settings = NoParseSettings;
    static Support::TDWTime Convert(const char* in_text, uint32_t in_length, const Settings&)
    {
        Support::TDWTime value;
        value.Set(in_text, DriverSupport::ClockTextLength(in_text, in_length), true);
        return value;
    }
};

// A GUID as SQL_C_BINARY: the 16 bytes of the C GUID structure (first three
// fields in the machine's byte order), on both roads. The shared functor
// of the pair would copy the whole stored value, its validity byte and
// padding among them, which no application can read as a GUID.
const int32_t GUID_BINARY_LENGTH = 16;

inline void WriteGuidBinary(const Support::TDWGuid& in_guid, void* out_target)
{
    unsigned char* out = static_cast<unsigned char*>(out_target);
    std::memcpy(out, &in_guid.Data1, 4);
    std::memcpy(out + 4, &in_guid.Data2, 2);
    std::memcpy(out + 6, &in_guid.Data3, 2);
    std::memcpy(out + 8, in_guid.Data4, 8);
}

template <>
struct StructConverter<Support::TDWGuid> {
    using Settings = NoParseSettings;
    static Support::TDWGuid Convert(const char* in_text, uint32_t in_length, const Settings&)
    {
        Support::TDWGuid value;
        value.Set(in_text, in_length, true);
        return value;
    }
};

// The functor of pair (S, T): Converter parses the cell into a Value, the
// SQL-to-C functor of the pair (its settings filled by the builder) converts
// it. Only the call operator is public.
template <Support::TDWType S, Support::TDWType T, class Converter, class Value>
class ConvertFromCharFunctor : private Support::SqlToCFunctor<S, T, void>,
                               private Converter::Settings {
public:
    using Conversion = Support::SqlToCFunctor<S, T, void>;
    using Settings = typename Converter::Settings;

    ConvertFromCharFunctor(const Conversion& in_conversion, const Settings& in_settings)
        : Conversion(in_conversion), Settings(in_settings)
    {
    }

    void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,
                    int32_t& io_targetLength, Support::IConversionListener& in_listener)
    {
        if constexpr ((T == Support::TDW_C_DOUBLE || T == Support::TDW_C_FLOAT) &&
                      std::is_same<Value, Support::TDWExactNumericType>::value) {
            double number = 0;
            if (Converter::ToFloating(static_cast<const char*>(in_source),
                                      static_cast<uint32_t>(in_sourceLength),
                                      static_cast<const Settings&>(*this),
                                      T == Support::TDW_C_DOUBLE, number)) {
                Support::SqlToCFunctor<Support::TDW_SQL_DOUBLE, T, void> copy;
                copy(&number, static_cast<int32_t>(sizeof number), out_target, io_targetLength,
                     in_listener);
                return;
            }
        }
        Value value = Converter::Convert(static_cast<const char*>(in_source),
                                         static_cast<uint32_t>(in_sourceLength),
                                         static_cast<const Settings&>(*this));
        if constexpr (S == Support::TDW_SQL_GUID && T == Support::TDW_C_BINARY) {
            // As the row-by-row converter: the length 16 also when refused.
            io_targetLength = GUID_BINARY_LENGTH;
            if (this->m_targetLength < GUID_BINARY_LENGTH) {
                in_listener.Post(Support::ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(
                    Support::CONV_OVERFLOW_UNKNOWN));
                return;
            }
            if (out_target)
                WriteGuidBinary(value, out_target);
            return;
        }
        Conversion::operator()(&value, static_cast<int32_t>(sizeof(Value)), out_target,
                               io_targetLength, in_listener);
    }
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
