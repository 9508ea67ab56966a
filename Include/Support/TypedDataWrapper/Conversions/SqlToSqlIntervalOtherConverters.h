// SQL-to-SQL converters of intervals into text, wide text, exact numbers and
// integers. The text is an interval literal's value part ("-3 04:05:06.007",
// "1-02"), its leading field zero-padded to the leading precision when the
// flag is set. Single-field and SECOND intervals become numbers; the
// multi-field kinds refuse them (07006). Template argument: the target's
// value type (char*, wchar_t*, TDWExactNumericType or an integer type).
#pragma once

#include "TypedDataWrapper/ISqlToSqlConverter.h"

namespace Talvik {
namespace Support {

class IConversionFlagsSource;
class TDWExactNumericType;

#define TALVIK_STS_INTERVAL_CONVERTER(NAME)                                                     \
    template <typename T>                                                                      \
    class NAME final : public ISqlToSqlConverter {                                             \
    public:                                                                                    \
        explicit NAME(bool in_isPaddingLeadingField = false)                                   \
            : m_isPaddingLeadingField(in_isPaddingLeadingField)                                \
        {                                                                                      \
        }                                                                                      \
        ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) override;    \
        void SetConversionFlagsSource(IConversionFlagsSource* in_flags);                       \
                                                                                               \
    private:                                                                                   \
        bool m_isPaddingLeadingField;                                                          \
    }

// X(class, value type of the source).
#define TALVIK_SQLTOSQL_INTERVAL_KINDS(X)                                                      \
    X(STSIntervalSingleFieldCvt, TDWSingleFieldInterval)                                      \
    X(STSIntervalSecondCvt, TDWSecondInterval)                                                 \
    X(STSIntervalYearMonthCvt, TDWYearMonthInterval)                                           \
    X(STSIntervalDayHourCvt, TDWDayHourInterval)                                               \
    X(STSIntervalDayMinuteCvt, TDWDayMinuteInterval)                                           \
    X(STSIntervalDaySecondCvt, TDWDaySecondInterval)                                           \
    X(STSIntervalHourMinuteCvt, TDWHourMinuteInterval)                                         \
    X(STSIntervalHourSecondCvt, TDWHourSecondInterval)                                         \
    X(STSIntervalMinuteSecondCvt, TDWMinuteSecondInterval)

#define TALVIK_X(NAME, V) TALVIK_STS_INTERVAL_CONVERTER(NAME);
TALVIK_SQLTOSQL_INTERVAL_KINDS(TALVIK_X)
#undef TALVIK_X

}  // namespace Support
}  // namespace Talvik
