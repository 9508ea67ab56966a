// SQL_C_FLOAT and SQL_C_DOUBLE into SQL values. Text has 7 or 15 significant
// digits and is never cut inside its integer digits or its exponent; BIT and
// the integers compare the unrounded value with their bounds and refuse NaN;
// the intervals take the magnitude with the sign as a flag.
#include "TypedDataWrapper/ConversionFunctors/CApproxNumToSqlFunctor.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "CCommonToSqlFunctor.h"
#include "NumberConverter.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"

namespace Talvik {
namespace Support {
namespace CApproxNumToSql {

void PostOutOfRange(IConversionListener& in_listener, TypeConversionOverflowSpecifier in_which)
{
    in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(in_which));
}

void PostFractionCut(IConversionListener& in_listener, bool in_negative)
{
    in_listener.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
        in_negative ? CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP
                    : CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
}

// The integer targets store the value truncated toward zero with a warning
// for a dropped fraction (01S07, as the other targets of the group give),
// rather than in silence: ODBC reports the loss of fractional digits in a
// conversion into an integer column, and a value that lost digits must never
// be reported as stored whole. Anything else the primitive posts is a
// refusal.
class FractionDroppingListener : public IConversionListener {
public:
    explicit FractionDroppingListener(IConversionListener& in_next) : m_next(in_next) {}
    void Post(const ConversionResult& in_result) override
    {
        if (in_result.m_conversionState != CONV_FRACTIONAL_TRUNCATION)
            refused = true;
        m_next.Post(in_result);
    }

    bool refused = false;

private:
    IConversionListener& m_next;
};

template <TDWType C, TDWType S, typename F>
void Run(const F& in_functor, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    using T = typename std::conditional<C == TDW_C_FLOAT, float, double>::type;
    T value;
    std::memcpy(&value, in_source, sizeof(T));
    const double x = static_cast<double>(value);
    if constexpr (CToSql::IsNarrowTextTarget(S)) {
        io_targetLength = static_cast<int32_t>(in_functor.m_targetLength);
        ApproxNumTypesConversion::ConvertToChar<C, false>(
            in_source, 0, static_cast<char*>(out_target), io_targetLength, &in_listener);
    } else if constexpr (CToSql::IsWideTextTarget(S)) {
        io_targetLength = static_cast<int32_t>(in_functor.m_targetLength);
        ApproxNumTypesConversion::ConvertToWChar<C, false>(in_source, 0, out_target,
                                                           io_targetLength,
                                                           in_functor.m_targetEncoding,
                                                           &in_listener);
    } else if constexpr (S == TDW_SQL_BIT) {
        io_targetLength = 1;
        // NaN is no bit: it is refused (22003), never stored as 1 because it
        // passes neither bound test.
        if (std::isnan(x))
            PostOutOfRange(in_listener, CONV_OVERFLOW_UNKNOWN);
        else if (x >= 2)
            PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
        else if (x < 0)
            PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
        else {
            CToSql::Store(static_cast<unsigned char>(x >= 1 ? 1 : 0), out_target);
            if (x != 0 && x != 1)
                PostFractionCut(in_listener, false);
        }
    } else if constexpr (CToSql::IsIntegerTarget(S)) {
        // NaN and values beyond the bounds (compared exactly) are refused.
        using D = typename CToSql::IntegerOf<S>::Type;
        io_targetLength = static_cast<int32_t>(sizeof(D));
        FractionDroppingListener listener(in_listener);
        D integer = 0;
        ApproxNumTypesConversion::ConvertToInt<T, D>(value, integer, &listener);
        if (!listener.refused)
            CToSql::Store(integer, out_target);
    } else if constexpr (S == TDW_SQL_REAL) {
        io_targetLength = 4;
        CToSql::Store(static_cast<float>(value), out_target);
        // A float is copied; a double is refused only when finite and beyond
        // the largest float: a REAL holds the infinities as it holds NaN.
        if (C == TDW_C_DOUBLE && std::isfinite(x)) {
            if (x > static_cast<double>(FLT_MAX))
                PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_LARGE);
            else if (x < -static_cast<double>(FLT_MAX))
                PostOutOfRange(in_listener, CONV_OVERFLOW_TOO_SMALL);
        }
    } else if constexpr (S == TDW_SQL_FLOAT || S == TDW_SQL_DOUBLE) {
        io_targetLength = 8;
        CToSql::Store(x, out_target);
    } else if constexpr (S == TDW_SQL_NUMERIC || S == TDW_SQL_DECIMAL) {
        CToSqlRounding::Convert<C>(in_source, out_target, io_targetLength, in_functor.m_scale,
                                   in_functor.m_precision, in_functor.m_round, in_listener);
    } else {
        constexpr bool second = S == TDW_SQL_INTERVAL_SECOND;
        static_assert(second || S == TDW_SQL_INTERVAL_DAY || S == TDW_SQL_INTERVAL_HOUR ||
                          S == TDW_SQL_INTERVAL_MINUTE || S == TDW_SQL_INTERVAL_MONTH ||
                          S == TDW_SQL_INTERVAL_YEAR,
                      "no conversion for this target");
        io_targetLength = second ? static_cast<int32_t>(sizeof(TDWSecondInterval))
                                 : static_cast<int32_t>(sizeof(TDWSingleFieldInterval));
        const bool negative = value < 0;
        const T m = std::fabs(value);
        // NaN fails the first test too. The single nearest to 999,999,999
        // is 1e9, which the second test refuses.
        if (!(m <= static_cast<T>(999999999))) {
            in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE));
            return;
        }
        const uint32_t whole = static_cast<uint32_t>(m);
        if (whole > 999999999u ||
            NumberConverter::GetNumberOfDigits(whole) > in_functor.m_leadingPrecision) {
            in_listener.Post(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE));
            return;
        }
        if constexpr (second) {
            const int16_t p = in_functor.m_fractionalPrecision < 0 ? 0
                              : in_functor.m_fractionalPrecision > 9
                                  ? 9
                                  : in_functor.m_fractionalPrecision;
            const T scaled = static_cast<T>(std::pow(static_cast<T>(10), static_cast<T>(p))) *
                             (m - std::floor(m));
            const uint32_t fraction = static_cast<uint32_t>(scaled);
            CToSql::Store(TDWSecondInterval(whole, fraction, negative), out_target);
            if (scaled != std::floor(scaled))
                PostFractionCut(in_listener, false);
        } else {
            CToSql::Store(TDWSingleFieldInterval(whole, negative), out_target);
            if (m != std::floor(m))
                PostFractionCut(in_listener, false);
        }
    }
}

}  // namespace CApproxNumToSql

#define PLENTH_CAPPROX_DEFINE(C, S, M, H) PLENTH_CTOSQL_DEFINE_BY_SOURCE(CApproxNumToSql, C, S, M, H)
PLENTH_CTOSQL_APPROX_PAIRS(PLENTH_CAPPROX_DEFINE)

}  // namespace Support
}  // namespace Talvik
