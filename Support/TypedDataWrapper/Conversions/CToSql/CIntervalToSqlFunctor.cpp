// The C interval types into SQL values: interval text (refused whole when
// the column is short), the leading field of a single-field type as an
// integer or an exact number, and the SQL intervals of the same family with
// the fields folded, split and rescaled by the interval primitives.
#include "TypedDataWrapper/ConversionFunctors/CIntervalToSqlFunctor.h"

#include <sql.h>
#include <sqltypes.h>

#include <cstring>
#include <limits>

#include "CCommonToSqlFunctor.h"
#include "NumberConverter.h"
#include "TypedDataWrapper/Conversions/CIntervalTypesConversion.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Talvik {
namespace Support {
namespace CIntervalToSql {

constexpr bool IsYearMonthSource(TDWType in_source)
{
    return in_source == TDW_C_INTERVAL_MONTH || in_source == TDW_C_INTERVAL_YEAR ||
           in_source == TDW_C_INTERVAL_YEAR_TO_MONTH;
}

template <TDWType C, TDWType S, typename F>
void Run(const F& in_functor, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    // The application's structure need not be aligned.
    SQL_INTERVAL_STRUCT source;
    std::memcpy(&source, in_source, sizeof(source));
    const bool negative = source.interval_sign == SQL_TRUE;
    if constexpr (CToSql::IsNarrowTextTarget(S)) {
        CIntervalTypesConversion::ConvertCIntervalToSqlChar<C>(
            source, in_functor.m_sourceLeadingPrecision, in_functor.m_sourceFractionalPrecision,
            static_cast<char*>(out_target), io_targetLength, &in_listener,
            in_functor.m_padLeadingField);
    } else if constexpr (CToSql::IsWideTextTarget(S)) {
        CIntervalTypesConversion::ConvertCIntervalToSqlWChar<C>(
            source, in_functor.m_sourceLeadingPrecision, in_functor.m_sourceFractionalPrecision,
            out_target, in_functor.m_targetEncoding, io_targetLength, &in_listener,
            in_functor.m_padLeadingField);
    } else if constexpr (CToSql::IsIntegerTarget(S)) {
        // The leading field with the sign; a SECOND's fraction is ignored.
        using D = typename CToSql::IntegerOf<S>::Type;
        io_targetLength = static_cast<int32_t>(sizeof(D));
        const uint64_t v = CIntervalTypesConversion::GetLeadingFieldValue<C>(source);
        bool fits;
        if (!negative)
            fits = v <= static_cast<uint64_t>(std::numeric_limits<D>::max());
        else if (std::is_signed<D>::value)
            fits = v <= static_cast<uint64_t>(std::numeric_limits<D>::max()) + 1;
        else
            fits = false;  // a negative zero too
        if (!fits) {
            in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(
                negative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE));
            return;
        }
        const D value = negative ? static_cast<D>(0 - v) : static_cast<D>(v);
        CToSql::Store(value, out_target);
    } else if constexpr ((S == TDW_SQL_NUMERIC || S == TDW_SQL_DECIMAL) &&
                         C == TDW_C_INTERVAL_SECOND) {
        // The primitive sets the length only when it made a value.
        TDWExactNumericType value;
        int32_t length = -1;
        CIntervalTypesConversion::ConvertCIntervalSecondToSqlExactNumeric(
            source, in_functor.m_sourceFractionalPrecision, value, in_functor.m_precision,
            in_functor.m_scale, length, &in_listener);
        if (length >= 0) {
            io_targetLength = length;
            CToSql::Store(value, out_target);
        }
    } else if constexpr (S == TDW_SQL_NUMERIC || S == TDW_SQL_DECIMAL) {
        const uint32_t v = CIntervalTypesConversion::GetLeadingFieldValue<C>(source);
        if (v != 0 && NumberConverter::GetNumberOfDigits(v) > in_functor.m_maxIntegerDigits) {
            in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
            return;
        }
        // A negative zero is plain zero: an exact value keeps the sign it is
        // given, and a zero of sign -1 would read as negative to whatever
        // converts it next.
        TDWExactNumericType value(static_cast<unsigned long long>(v), 0,
                                  static_cast<short>(negative && v ? -1 : 1));
        CToSql::Store(value, out_target);
        io_targetLength = static_cast<int32_t>(sizeof(TDWExactNumericType));
    } else {
        static_assert(IsYearMonthSource(C) == (S == TDW_SQL_INTERVAL_MONTH ||
                                               S == TDW_SQL_INTERVAL_YEAR ||
                                               S == TDW_SQL_INTERVAL_YEAR_TO_MONTH),
                      "the families never mix");
        using V = typename TDWTypeMapping<S>::DataType;
        V value;
        CIntervalTypesConversion::ConvertCIntervalToSqlInterval<C, S>(
            source, in_functor.m_sourceFractionalPrecision, in_functor.m_sourceLeadingPrecision,
            value, in_functor.m_fractionalPrecision, in_functor.m_leadingPrecision,
            io_targetLength, &in_listener);
        CToSql::Store(value, out_target);
    }
}

}  // namespace CIntervalToSql

#define PLENTH_CINTERVAL_DEFINE(C, S, M, H) PLENTH_CTOSQL_DEFINE_BY_SOURCE(CIntervalToSql, C, S, M, H)
PLENTH_CTOSQL_INTERVAL_PAIRS(PLENTH_CINTERVAL_DEFINE)

}  // namespace Support
}  // namespace Talvik
