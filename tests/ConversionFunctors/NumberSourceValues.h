// Number source values in their storage form, made from the text of a case:
// an exact decimal (with "@e" to add e to the exponent, so "-12@3" is -12000
// held with scale -3), an integer, or a floating-point text as strtod reads
// it ("nan", "-inf", "0x1p63", "-0").
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWType.h"

namespace functor_test {

using namespace Talvik::Support;

class SourceValue {
public:
    // The pointer leads into the vector owned by this object, so the SourceValue has to outlive
    // the functor call that reads it.
    const void* Data() const { return m_bytes.data(); }
    int32_t Length() const { return static_cast<int32_t>(m_bytes.size()); }

    // Copies the bytes of the object without running a copy constructor, so V must be a type whose
    // bytes alone carry its value. The size of V becomes the source length.
    template <typename V>
    static SourceValue Of(const V& in_value)
    {
        SourceValue v;
        v.m_bytes.resize(sizeof(V));
        std::memcpy(v.m_bytes.data(), &in_value, sizeof(V));
        return v;
    }

private:
    std::vector<unsigned char> m_bytes;
};

inline bool IsExactSource(TDWType in_source)
{
    return in_source == TDW_SQL_NUMERIC || in_source == TDW_SQL_DECIMAL;
}

inline bool IsIntegerSource(TDWType in_source)
{
    // This relies on the integer types standing together in TDWType, with STINYINT first and
    // UBIGINT last. A type inserted between them would count as an integer here.
    return in_source >= TDW_SQL_STINYINT && in_source <= TDW_SQL_UBIGINT;
}

inline bool IsApproxSource(TDWType in_source)
{
    return in_source == TDW_SQL_REAL || in_source == TDW_SQL_FLOAT || in_source == TDW_SQL_DOUBLE;
}

inline SourceValue MakeSourceValue(TDWType in_source, const std::string& in_text)
{
    if (IsExactSource(in_source)) {
        // Without an '@', at is npos and substr takes the whole text.
        const size_t at = in_text.find('@');
        TDWExactNumericType value(in_text.substr(0, at), true);
        if (at != std::string::npos)
            value.MultiplyByTenToThePowerOf(static_cast<short>(std::stoi(in_text.substr(at + 1))));
        return SourceValue::Of(value);
    }
    // The text is parsed both ways because neither result covers both 64-bit ranges: strtoll stops
    // at 9223372036854775807 and strtoull is needed above it. Narrower types keep the low bits, so
    // "255" as STINYINT becomes -1.
    const long long s = std::strtoll(in_text.c_str(), nullptr, 10);
    const unsigned long long u = std::strtoull(in_text.c_str(), nullptr, 10);
    switch (in_source) {
    case TDW_SQL_STINYINT: return SourceValue::Of(static_cast<signed char>(s));
    case TDW_SQL_UTINYINT: return SourceValue::Of(static_cast<unsigned char>(u));
    case TDW_SQL_SSMALLINT: return SourceValue::Of(static_cast<short>(s));
    case TDW_SQL_USMALLINT: return SourceValue::Of(static_cast<unsigned short>(u));
    case TDW_SQL_SINTEGER: return SourceValue::Of(static_cast<int>(s));
    case TDW_SQL_UINTEGER: return SourceValue::Of(static_cast<unsigned int>(u));
    case TDW_SQL_SBIGINT: return SourceValue::Of(s);
    case TDW_SQL_UBIGINT: return SourceValue::Of(u);
    // strtof rounds the text once; going through a double and then to float could round twice.
    case TDW_SQL_REAL: return SourceValue::Of(std::strtof(in_text.c_str(), nullptr));
    default: return SourceValue::Of(std::strtod(in_text.c_str(), nullptr));
    }
}

// A few values per number source for the sweeps.
inline std::vector<SourceValue> NumberSweepValues(TDWType in_source)
{
    // The same texts serve all types of a group, so some change on the way: "1e300" becomes
    // infinity and "4.9e-324" becomes zero when the source is REAL.
    std::vector<std::string> texts;
    if (IsExactSource(in_source))
        texts = {"0", "0.00", "-0.5", "123.45", "-12@3", "99999999999999999999999999.123456789",
                 "1.5", "-2147483649"};
    else if (IsIntegerSource(in_source))
        texts = {"0", "1", "-1", "127", "-128", "255", "65535", "-2147483648", "4294967295",
                 "-9223372036854775808", "18446744073709551615"};
    else
        texts = {"0", "-0", "123.456", "-2.5", "1e20", "-1.5e-7", "nan", "inf", "-inf",
                 "4.9e-324", "2147483647.5", "999999999.5", "1e300"};
    std::vector<SourceValue> values;
    for (const std::string& t : texts)
        values.push_back(MakeSourceValue(in_source, t));
    return values;
}

}  // namespace functor_test
