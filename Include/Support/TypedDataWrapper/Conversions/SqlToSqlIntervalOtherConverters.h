// SQL-to-SQL converters of intervals into text, wide text, exact numbers and
// integers. The text is an interval literal's value part ("-3 04:05:06.007",
// "1-02"), its leading field zero-padded to the leading precision when the
// flag is set. Single-field and SECOND intervals become numbers; the
// multi-field kinds refuse them (07006). Template argument: the target's
// value type (char*, wchar_t*, TDWExactNumericType or an integer type).
#pragma once

#include "AutoPtr.h"
#include "TypedDataWrapper/ISqlToSqlConverter.h"

namespace Talvik {
namespace Support {

class IConversionFlagsSource;
class TDWExactNumericType;
class TDWSingleFieldInterval;
class TDWSecondInterval;
class TDWYearMonthInterval;
class TDWDayHourInterval;
class TDWDayMinuteInterval;
class TDWDaySecondInterval;
class TDWHourMinuteInterval;
class TDWHourSecondInterval;
class TDWMinuteSecondInterval;

// The text builders: the text of a value in one buffer sized from the
// leading precision (and the fractional precision of the kinds with
// seconds), its leading field right-aligned; out_start is set to the text's
// first character, which a terminator ends. The leading field must fit the
// leading precision (the converters check it first); a fraction of 10^f or
// more throws NumberConversionInvalidDataException ("NumToStrConvFailed").
#define TALVIK_STS_NO_TEXT_BUILDER(V)
#define TALVIK_STS_FIELDS_TEXT_BUILDER(V)                                                      \
    AutoArrayPtr<char> ConvertToChar(const V* in_value, unsigned int in_leadingPrecision,      \
                                     char*& out_start) const;
#define TALVIK_STS_SECONDS_TEXT_BUILDER(V)                                                     \
    AutoArrayPtr<char> ConvertToChar(unsigned int in_leadingPrecision,                         \
                                     short in_fractionalPrecision, const V* in_value,          \
                                     char*& out_start) const;

#define TALVIK_STS_INTERVAL_CONVERTER(NAME, V, BUILDER)                                         \
    template <typename T>                                                                      \
    class NAME final : public ISqlToSqlConverter {                                             \
    public:                                                                                    \
        explicit NAME(bool in_isPaddingLeadingField = false)                                   \
            : m_isPaddingLeadingField(in_isPaddingLeadingField)                                \
        {                                                                                      \
        }                                                                                      \
        ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) override;    \
        void SetConversionFlagsSource(IConversionFlagsSource* in_flags);                       \
        TALVIK_STS_##BUILDER##_TEXT_BUILDER(V)                                                 \
                                                                                               \
    private:                                                                                   \
        bool m_isPaddingLeadingField;                                                          \
    }

// X(class, value type of the source, text builder: NO, FIELDS or SECONDS).
#define TALVIK_SQLTOSQL_INTERVAL_KINDS(X)                                                      \
    X(STSIntervalSingleFieldCvt, TDWSingleFieldInterval, NO)                                  \
    X(STSIntervalSecondCvt, TDWSecondInterval, SECONDS)                                        \
    X(STSIntervalYearMonthCvt, TDWYearMonthInterval, FIELDS)                                   \
    X(STSIntervalDayHourCvt, TDWDayHourInterval, FIELDS)                                       \
    X(STSIntervalDayMinuteCvt, TDWDayMinuteInterval, FIELDS)                                   \
    X(STSIntervalDaySecondCvt, TDWDaySecondInterval, SECONDS)                                  \
    X(STSIntervalHourMinuteCvt, TDWHourMinuteInterval, FIELDS)                                 \
    X(STSIntervalHourSecondCvt, TDWHourSecondInterval, SECONDS)                                \
    X(STSIntervalMinuteSecondCvt, TDWMinuteSecondInterval, SECONDS)

#define TALVIK_X(NAME, V, BUILDER) TALVIK_STS_INTERVAL_CONVERTER(NAME, V, BUILDER);
TALVIK_SQLTOSQL_INTERVAL_KINDS(TALVIK_X)
#undef TALVIK_X

}  // namespace Support
}  // namespace Talvik
