// The bulk functor of the server-text columns bound to a non-character C
// type: each cell's text is parsed into the column's SQL value, then the
// pair's SQL-to-C functor writes the C value. The parsers are those of the
// row-by-row values, so a cell converts alike on both roads: text they
// cannot read throws, and the bulk fetch makes that row's error. They are
// asked to throw rather than to leave their invalid forms (a date of year
// 32767, a zero GUID, 0.0 for text that is no number), which the SQL-to-C
// step would copy into the application's buffer unchecked and report as a
// value converted with success.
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
#include "TypedDataWrapper/Conversions/SqlToCBuildRecipes.h"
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

// REAL: rounded once from the text to float. The server's text of a REAL is
// that float's shortest text, which a read through a double narrows to the
// same float; the one reader also serves text of any other source, where
// rounding twice (text to double, double to float) can land on the wrong
// float of a halfway pair.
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

// What reading a numeric's text straight into a floating type gave: no
// answer (the way through the exact value decides), a value, or a value
// beyond the type's range (22003).
enum class FloatingRead { NONE, VALUE, TOO_LARGE, TOO_SMALL };

// Plain decimal text ([+-]digits[.digits], the server's form of a numeric)
// read straight into a double or a float, correctly rounded from the text
// at any length. The exact value holds only so many digits, and a numeric
// holds far more (DBL_MAX's 309 digits, or 10^300 - 1, are in a double's
// range); where the exact value holds them, the text read whole gives the
// same double. A float is rounded once from the text: the exact value's
// double narrowed again would round twice. Zero is +0.0 as there; a value
// too small for the type is zero of its sign, as the float8 and text
// columns give. False for any other text.
template <typename F>
inline FloatingRead PlainDecimalToFloating(const char* in_text, uint32_t in_length, F& out_value)
{
    static_assert(std::is_floating_point<F>::value, "double or float");
    if (in_length == 0)
        return FloatingRead::NONE;
    // Short plain text, the common case, is read in one pass.
    if constexpr (std::is_same<F, double>::value) {
        double plain = 0.0;
        if (talvik_strtod_plain(in_text, in_length, &plain) && plain <= DBL_MAX &&
            plain >= -DBL_MAX) {
            out_value = plain == 0 ? 0.0 : plain;
            return FloatingRead::VALUE;
        }
    }
    const bool negative = in_text[0] == '-';
    uint32_t i = (negative || in_text[0] == '+') ? 1 : 0;
    bool digit = false;
    bool nonZero = false;
    bool point = false;
    for (; i < in_length; ++i) {
        const char c = in_text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
            nonZero = nonZero || c != '0';
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return FloatingRead::NONE;
        }
    }
    if (!digit)
        return FloatingRead::NONE;
    bool failed = false;
    const F value = Support::NumberConverter::ConvertStringToFloatingPoint<F>(in_text, in_length,
                                                                              false, &failed);
    if (failed)
        return FloatingRead::NONE;
    // Beyond the range where the correctly rounded value is infinite: a value
    // under the midpoint of the largest float and 2^128 rounds to the largest,
    // in range, as the text road reads it (StringTypesConversion).
    const F largest = std::numeric_limits<F>::max();
    if (!(value <= largest && value >= -largest))
        return negative ? FloatingRead::TOO_SMALL : FloatingRead::TOO_LARGE;
    out_value = nonZero ? value : F(0);
    return FloatingRead::VALUE;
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

// The C targets that refuse a numeric's NaN and infinities: BIT, NUMERIC,
// the integers and the intervals. The floating targets keep them, the
// character targets take the server's text.
constexpr bool RefusesNonFinite(Support::TDWType in_target)
{
    return in_target == Support::TDW_C_BIT || in_target == Support::TDW_C_NUMERIC ||
           (in_target >= Support::TDW_C_STINYINT && in_target <= Support::TDW_C_LONG) ||
           (in_target >= Support::TDW_C_INTERVAL_DAY &&
            in_target <= Support::TDW_C_INTERVAL_YEAR_TO_MONTH);
}

// A numeric's NaN or infinity into such a target goes as the double that
// holds it, so it answers as a float8 column's does: 22003 at BIT, NUMERIC
// and the integers, 22015 at the intervals. They are numbers out of every
// exact target's range, not malformed text; the exact value cannot hold
// them, and parsing them into it would answer 22018, the state of text that
// is no number at all (empty, garbage), which keeps that answer.
template <Support::TDWType T>
using NonFiniteConversion = Support::SqlToCFunctor<Support::TDW_SQL_DOUBLE, T, void>;

// The members of that conversion come from the target's metadata, as for a
// double column.
template <Support::TDWType T>
inline NonFiniteConversion<T> MakeNonFiniteConversion(const Support::SqlToCBuild::Inputs& in_inputs)
{
    NonFiniteConversion<T> conversion;
    Support::SqlToCBuild::Fill<Support::TDW_SQL_DOUBLE>(conversion, in_inputs);
    return conversion;
}

// True when the text is the server's NaN or an infinity and was converted
// (refused) by io_conversion; false for any other text.
template <Support::TDWType T>
inline bool WriteNumericNonFinite(NonFiniteConversion<T>& io_conversion, const char* in_text,
                                  uint32_t in_length, void* out_target, int32_t& io_targetLength,
                                  Support::IConversionListener& in_listener)
{
    double special = 0;
    if (!NumericNonFiniteToDouble(in_text, in_length, special))
        return false;
    io_conversion(&special, static_cast<int32_t>(sizeof special), out_target, io_targetLength,
                  in_listener);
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
    // The value as a double or a float without the exact value: NaN and the
    // infinities, and plain text. Money text takes the exact value.
    template <typename F>
    static FloatingRead ToFloating(const char* in_text, uint32_t in_length,
                                   const Settings& in_settings, F& out_value)
    {
        if (in_settings.m_isMoney)
            return FloatingRead::NONE;
        double special = 0;
        if (NumericNonFiniteToDouble(in_text, in_length, special)) {
            out_value = static_cast<F>(special);
            return FloatingRead::VALUE;
        }
        return PlainDecimalToFloating(in_text, in_length, out_value);
    }
    static V Convert(const char* in_text, uint32_t in_length, const Settings& in_settings)
    {
        if (in_settings.m_isMoney)
            return PGOConverterUtilities::ConvertCurrencyStringToNumeric(in_text, in_length, true);
        // Parsed with throwing on: text that is no number (NaN, an empty
        // cell, group separators) is that row's error, as row by row. Read
        // as zero with only the value's invalid flag set, which no C target
        // looks at, the application would get a 0 the server never sent.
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

// A numeric's text into a double or a float target without the exact value:
// true when it was written (or refused as out of range), false when the way
// through the exact value is to decide.
template <Support::TDWType T>
inline bool WriteNumericFloating(const char* in_text, uint32_t in_length,
                                 const MoneyParseSettings& in_settings, void* out_target,
                                 int32_t& io_targetLength, Support::IConversionListener& in_listener)
{
    using F = typename std::conditional<T == Support::TDW_C_DOUBLE, double, float>::type;
    F number = 0;
    const FloatingRead read = NumericConverter<Support::TDWExactNumericType>::ToFloating(
        in_text, in_length, in_settings, number);
    if (read == FloatingRead::NONE)
        return false;
    if (read != FloatingRead::VALUE) {
        in_listener.Post(Support::ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(
            read == FloatingRead::TOO_SMALL ? Support::CONV_OVERFLOW_TOO_SMALL
                                            : Support::CONV_OVERFLOW_TOO_LARGE));
        return true;
    }
    constexpr Support::TDWType source =
        T == Support::TDW_C_DOUBLE ? Support::TDW_SQL_DOUBLE : Support::TDW_SQL_REAL;
    Support::SqlToCFunctor<source, T, void> copy;
    copy(&number, static_cast<int32_t>(sizeof number), out_target, io_targetLength, in_listener);
    return true;
}

// What a functor holds for NaN and the infinities: nothing, or the
// conversion of the double that holds them.
struct NoNonFiniteConversion {
};

// The functor of pair (S, T): Converter parses the cell into a Value, the
// SQL-to-C functor of the pair (its settings filled by the builder) converts
// it. A numeric into a target that refuses NaN and the infinities also holds
// the double's conversion for them (NonFinite). Only the call operator is
// public.
template <Support::TDWType S, Support::TDWType T, class Converter, class Value>
class ConvertFromCharFunctor : private Support::SqlToCFunctor<S, T, void>,
                               private Converter::Settings {
public:
    using Conversion = Support::SqlToCFunctor<S, T, void>;
    using Settings = typename Converter::Settings;
    static constexpr bool HAS_NON_FINITE =
        std::is_same<Value, Support::TDWExactNumericType>::value && RefusesNonFinite(T);
    using NonFinite =
        typename std::conditional<HAS_NON_FINITE, NonFiniteConversion<T>, NoNonFiniteConversion>::type;

    ConvertFromCharFunctor(const Conversion& in_conversion, const Settings& in_settings,
                           const NonFinite& in_nonFinite = NonFinite())
        : Conversion(in_conversion), Settings(in_settings), m_nonFinite(in_nonFinite)
    {
    }

    void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,
                    int32_t& io_targetLength, Support::IConversionListener& in_listener)
    {
        if constexpr (HAS_NON_FINITE) {
            // A money column's text is read by the money parser, as row by row.
            if (!static_cast<const Settings&>(*this).m_isMoney &&
                WriteNumericNonFinite<T>(m_nonFinite, static_cast<const char*>(in_source),
                                         static_cast<uint32_t>(in_sourceLength), out_target,
                                         io_targetLength, in_listener))
                return;
        }
        if constexpr ((T == Support::TDW_C_DOUBLE || T == Support::TDW_C_FLOAT) &&
                      std::is_same<Value, Support::TDWExactNumericType>::value) {
            if (WriteNumericFloating<T>(static_cast<const char*>(in_source),
                                        static_cast<uint32_t>(in_sourceLength),
                                        static_cast<const Settings&>(*this), out_target,
                                        io_targetLength, in_listener))
                return;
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

private:
    NonFinite m_nonFinite;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
