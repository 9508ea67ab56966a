// SQL_C_FLOAT and SQL_C_DOUBLE into NUMERIC and DECIMAL: the exact value of
// the binary number (9 or 17 significant digits) fitted to the column's
// scale, truncated unless the functor rounds, then checked against its
// precision. NaN and the infinities are refused before any value is built.
#include <cmath>
#include <cstring>

#include "CCommonToSqlFunctor.h"
#include "ErrorException.h"
#include "TypedDataWrapper/ConversionFunctors/CApproxNumToSqlFunctor.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace Talvik {
namespace Support {
namespace CToSqlRounding {

namespace {

void PostOutOfRangeBySign(IConversionListener& in_listener, bool in_negative)
{
    in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(
        in_negative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE));
}

}  // namespace

template <TDWType C>
void Convert(const void* in_source, void* out_target, int32_t& io_targetLength, int16_t in_scale,
             int16_t in_precision, bool in_round, IConversionListener& in_listener)
{
    static_assert(C == TDW_C_FLOAT || C == TDW_C_DOUBLE, "a floating-point source");
    using T = typename std::conditional<C == TDW_C_FLOAT, float, double>::type;
    io_targetLength = CToSqlFunctorRounding<C, TDW_SQL_NUMERIC>::GetMaxSqlLength();
    T value;
    std::memcpy(&value, in_source, sizeof(T));
    if (std::isnan(value)) {
        in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
        return;
    }
    if (std::isinf(value)) {
        PostOutOfRangeBySign(in_listener, value < 0);
        return;
    }
    const bool negative = value < 0;
    try {
        TDWExactNumericType exact(value);
        bool dropped = false;
        if (exact.GetScale() != in_scale) {
            if (in_round) {
                exact.Round(in_scale);
            } else {
                bool outOfRange = false;
                dropped = exact.SetScale(in_scale, outOfRange);
                if (outOfRange) {
                    PostOutOfRangeBySign(in_listener, negative);
                    return;
                }
            }
        }
        CToSql::Store(exact, out_target);
        // The direction is the source's: a cut can leave zero.
        if (CToSql::ExceedsColumnPrecision(in_precision, exact.GetPrecision())) {
            PostOutOfRangeBySign(in_listener, negative);
            return;
        }
        if (dropped) {
            in_listener.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
                negative ? CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP
                         : CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
        }
    } catch (const ErrorException&) {
        // The exact value's capacity was exceeded.
        PostOutOfRangeBySign(in_listener, negative);
    }
}

template void Convert<TDW_C_FLOAT>(const void*, void*, int32_t&, int16_t, int16_t, bool,
                                   IConversionListener&);
template void Convert<TDW_C_DOUBLE>(const void*, void*, int32_t&, int16_t, int16_t, bool,
                                    IConversionListener&);

}  // namespace CToSqlRounding
}  // namespace Support
}  // namespace Talvik
