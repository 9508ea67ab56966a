#include "TypedDataWrapper/Conversions/SqlToSqlIntervalIntervalConverters.h"

#include <cstdint>

#include "IntervalLayout.h"
#include "NumberConverter.h"
#include "SqlToSqlFrame.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace Support {

using namespace SqlToSql;

namespace {

uint32_t FractionDigits(const SqlData& in_data)
{
    const int16_t p = in_data.GetMetadata()->GetPrecision();
    return p < 0 ? 0 : (p > 9 ? 9 : static_cast<uint32_t>(p));
}

// Fields of a value by position in its group (absent ones 0).
template <TDWType K>
void ReadFields(const typename Layout<K>::Value& in_value, uint64_t (&out_fields)[4],
                uint64_t& out_fraction)
{
    typedef Layout<K> L;
    typedef typename L::Value V;
    for (unsigned int i = L::First; i <= L::Last; ++i)
        out_fields[i] = in_value.*(V::s_members[i - L::First]);
    if constexpr (!L::IsYearMonth && L::Last == 3)
        out_fraction = in_value.*(V::s_members[L::Last - L::First + 1]);
}

// A value of the kind has a seconds field, and so a fraction.
template <TDWType K>
constexpr bool HAS_SECONDS = !Layout<K>::IsYearMonth && Layout<K>::Last == 3;

// What CarryFields found.
struct Carried {
    bool negative;
    bool dropped;       // a non-zero field had no place in the target
    uint64_t fraction;  // the source's, 0 without one
    uint64_t leading;   // the target's leading field, exact
};

// What every pair does before its fraction: checks the buffers, carries the
// sign, totals or splits the fields into the target (its fraction, if any,
// 0) and sets the converted length.
template <TDWType S, TDWType T>
Carried CarryFields(SqlData& in_sourceData, SqlData& io_targetData)
{
    typedef Layout<S> LS;
    typedef Layout<T> LT;
    static_assert(LS::IsYearMonth == LT::IsYearMonth, "one group");
    typedef typename LT::Value V;
    if (!in_sourceData.GetBuffer())
        TALVIK_ABORT("Assertion Failed: %s", "in_sourceData");
    if (!io_targetData.GetBuffer())
        TALVIK_ABORT("Assertion Failed: %s", "io_targetData");
    const uint64_t* unit = LS::IsYearMonth ? YEAR_MONTH_UNIT : DAY_TIME_UNIT;
    uint64_t source[4] = {0, 0, 0, 0};
    Carried carried = {Value<typename LS::Value>(in_sourceData).IsNegative, false, 0, 0};
    ReadFields<S>(Value<typename LS::Value>(in_sourceData), source, carried.fraction);
    uint64_t target[4] = {0, 0, 0, 0};
    bool dropped = false;
    if (LT::First >= LS::First) {
        // Coarser source fields are totalled into the target's leading field.
        for (unsigned int i = LS::First; i <= LT::First && i <= LS::Last; ++i)
            target[LT::First] += source[i] * (unit[i] / unit[LT::First]);
        for (unsigned int i = LT::First + 1; i <= LT::Last && i <= LS::Last; ++i)
            target[i] = source[i];
    } else {
        // The source's leading field is split over coarser target fields.
        uint64_t rest = source[LS::First];
        for (unsigned int i = LT::First; i <= LT::Last && i <= LS::First; ++i) {
            const uint64_t ratio = unit[i] / unit[LS::First];
            target[i] = rest / ratio;
            rest %= ratio;
        }
        dropped = rest != 0;
        for (unsigned int i = LS::First + 1; i <= LT::Last && i <= LS::Last; ++i)
            target[i] = source[i];
    }
    // Source fields finer than the target's last (a split leading field
    // has left its remainder above).
    constexpr unsigned int firstDropped = LT::Last + 1 > LS::First + 1 ? LT::Last + 1 : LS::First + 1;
    for (unsigned int i = firstDropped; i <= LS::Last; ++i)
        dropped = dropped || source[i] != 0;
    carried.dropped = dropped;

    V& value = Target<V>(io_targetData);
    for (unsigned int i = LT::First; i <= LT::Last; ++i)
        value.*(V::s_members[i - LT::First]) = static_cast<uint32_t>(target[i]);
    if constexpr (HAS_SECONDS<T>)
        value.*(V::s_members[LT::Last - LT::First + 1]) = 0;
    value.IsNegative = carried.negative;
    io_targetData.SetConvertedLength(sizeof(V));
    carried.leading = target[LT::First];
    return carried;
}

// The target's leading field has no more digits than its leading precision
// (a total of 10 to the 9th or more never fits).
bool LeadingFits(const SqlData& in_targetData, uint64_t in_leading)
{
    return in_leading <= 999999999ULL &&
           NumberConverter::GetNumberOfDigits(in_leading) <=
               in_targetData.GetMetadata()->GetLengthOrIntervalPrecision();
}

ConversionResult* LeadingOverflow(bool in_negative)
{
    return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(in_negative ? CONV_OVERFLOW_TOO_SMALL
                                                                             : CONV_OVERFLOW_TOO_LARGE)
        .Detach();
}

// The pairs without a seconds field on both sides: a source fraction the
// target has no place for is a dropped part; a target's own fraction stays 0.
template <TDWType S, TDWType T>
ConversionResult* ConvertInterval(SqlData& in_sourceData, SqlData& io_targetData)
{
    static_assert(!(HAS_SECONDS<S> && HAS_SECONDS<T>), "seconds on both sides: ConvertIntervalWithSeconds");
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    const Carried c = CarryFields<S, T>(in_sourceData, io_targetData);
    if (!LeadingFits(io_targetData, c.leading))
        return LeadingOverflow(c.negative);
    if (c.dropped || (HAS_SECONDS<S> && c.fraction != 0))
        return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_UNKNOWN).Detach();
    return nullptr;
}

// The 16 pairs with a seconds field on both sides: nothing is dropped, and the
// fraction is rescaled from the source's fractional precision to the
// target's, truncated with a warning.
template <TDWType S, TDWType T>
ConversionResult* ConvertIntervalWithSeconds(SqlData& in_sourceData, SqlData& io_targetData)
{
    static_assert(HAS_SECONDS<S> && HAS_SECONDS<T>, "seconds on one side only: ConvertInterval");
    typedef typename Layout<T>::Value V;
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    const Carried c = CarryFields<S, T>(in_sourceData, io_targetData);
    const bool negative = c.negative;
    uint64_t fraction = c.fraction;
    ConversionResult* pending = nullptr;
    const uint32_t s = FractionDigits(in_sourceData);
    const uint32_t t = FractionDigits(io_targetData);
    if (s > t) {
        if (fraction % talvik_pow10(static_cast<int32_t>(s - t)) != 0)
            pending = FractionCutFor(!negative);
        fraction /= talvik_pow10(static_cast<int32_t>(s - t));
    } else {
        fraction *= talvik_pow10(static_cast<int32_t>(t - s));
    }
    Target<V>(io_targetData).*(V::s_members[Layout<T>::Last - Layout<T>::First + 1]) =
        static_cast<uint32_t>(fraction);
    if (!LeadingFits(io_targetData, c.leading)) {
        delete pending;
        return LeadingOverflow(negative);
    }
    // A source fraction already longer than its precision.
    if (!pending && fraction >= talvik_pow10(static_cast<int32_t>(t)))
        return FractionCutFor(!negative);
    return pending;
}

}  // namespace

#define TALVIK_X(NAME, S)                                                                       \
    template <TDWType T>                                                                       \
    ConversionResult* NAME<T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)         \
    {                                                                                          \
        if constexpr (HAS_SECONDS<S> && HAS_SECONDS<T>)                                        \
            return ConvertIntervalWithSeconds<S, T>(in_sourceData, io_targetData);             \
        else                                                                                   \
            return ConvertInterval<S, T>(in_sourceData, io_targetData);                        \
    }
TALVIK_SQLTOSQL_INTERVAL_SOURCES(TALVIK_X)
#undef TALVIK_X

#define TALVIK_YEAR_MONTH(NAME)                                                                 \
    template class NAME<TDW_SQL_INTERVAL_YEAR>;                                                \
    template class NAME<TDW_SQL_INTERVAL_MONTH>;                                               \
    template class NAME<TDW_SQL_INTERVAL_YEAR_TO_MONTH>;
#define TALVIK_DAY_TIME(NAME)                                                                   \
    template class NAME<TDW_SQL_INTERVAL_DAY>;                                                 \
    template class NAME<TDW_SQL_INTERVAL_DAY_TO_HOUR>;                                         \
    template class NAME<TDW_SQL_INTERVAL_DAY_TO_MINUTE>;                                       \
    template class NAME<TDW_SQL_INTERVAL_DAY_TO_SECOND>;                                       \
    template class NAME<TDW_SQL_INTERVAL_HOUR>;                                                \
    template class NAME<TDW_SQL_INTERVAL_HOUR_TO_MINUTE>;                                      \
    template class NAME<TDW_SQL_INTERVAL_HOUR_TO_SECOND>;                                      \
    template class NAME<TDW_SQL_INTERVAL_MINUTE>;                                              \
    template class NAME<TDW_SQL_INTERVAL_MINUTE_TO_SECOND>;                                    \
    template class NAME<TDW_SQL_INTERVAL_SECOND>;
TALVIK_YEAR_MONTH(STSIntervalYearToIntervalCvt)
TALVIK_YEAR_MONTH(STSIntervalMonthToIntervalCvt)
TALVIK_YEAR_MONTH(STSIntervalYearMonthToIntervalCvt)
TALVIK_DAY_TIME(STSIntervalDayToIntervalCvt)
TALVIK_DAY_TIME(STSIntervalDayHourToIntervalCvt)
TALVIK_DAY_TIME(STSIntervalDayMinuteToIntervalCvt)
TALVIK_DAY_TIME(STSIntervalDaySecondToIntervalCvt)
TALVIK_DAY_TIME(STSIntervalHourToIntervalCvt)
TALVIK_DAY_TIME(STSIntervalHourMinuteToIntervalCvt)
TALVIK_DAY_TIME(STSIntervalHourSecondToIntervalCvt)
TALVIK_DAY_TIME(STSIntervalMinuteToIntervalCvt)
TALVIK_DAY_TIME(STSIntervalMinuteSecondToIntervalCvt)
TALVIK_DAY_TIME(STSIntervalSecondToIntervalCvt)
#undef TALVIK_DAY_TIME
#undef TALVIK_YEAR_MONTH

}  // namespace Support
}  // namespace Talvik
