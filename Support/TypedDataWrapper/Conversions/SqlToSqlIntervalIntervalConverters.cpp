#include "TypedDataWrapper/Conversions/SqlToSqlIntervalIntervalConverters.h"

#include <cstdint>

#include "IntervalLayout.h"
#include "NumberConverter.h"
#include "SqlToSqlFrame.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace Support {

using namespace SqlToSql;

namespace {

const uint64_t POWERS_OF_TEN[10] = {1,      10,      100,      1000,      10000,
                                    100000, 1000000, 10000000, 100000000, 1000000000};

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

// The carrying rule shared by every pair: ConvertIntervalWithSeconds when
// both sides have seconds, ConvertInterval otherwise.
template <TDWType S, TDWType T>
ConversionResult* ConvertIntervalPair(SqlData& in_sourceData, SqlData& io_targetData)
{
    typedef Layout<S> LS;
    typedef Layout<T> LT;
    static_assert(LS::IsYearMonth == LT::IsYearMonth, "one group");
    typedef typename LT::Value V;
    if (TakeNull(in_sourceData, io_targetData))
        return nullptr;
    if (!in_sourceData.GetBuffer())
        TALVIK_ABORT("Assertion Failed: %s", "in_sourceData");
    if (!io_targetData.GetBuffer())
        TALVIK_ABORT("Assertion Failed: %s", "io_targetData");
    const uint64_t* unit = LS::IsYearMonth ? YEAR_MONTH_UNIT : DAY_TIME_UNIT;
    uint64_t source[4] = {0, 0, 0, 0};
    uint64_t fraction = 0;
    ReadFields<S>(Value<typename LS::Value>(in_sourceData), source, fraction);
    const bool negative = Value<typename LS::Value>(in_sourceData).IsNegative;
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
    constexpr bool sourceSeconds = !LS::IsYearMonth && LS::Last == 3;
    constexpr bool targetSeconds = !LT::IsYearMonth && LT::Last == 3;
    if (sourceSeconds && !targetSeconds)
        dropped = dropped || fraction != 0;

    V& value = Target<V>(io_targetData);
    for (unsigned int i = LT::First; i <= LT::Last; ++i)
        value.*(V::s_members[i - LT::First]) = static_cast<uint32_t>(target[i]);
    value.IsNegative = negative;
    ConversionResult* pending = nullptr;
    if (dropped)
        pending = ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(CONV_OVERFLOW_UNKNOWN).Detach();
    uint32_t t = 0;
    if constexpr (targetSeconds) {
        uint32_t& out = value.*(V::s_members[LT::Last - LT::First + 1]);
        out = 0;
        if constexpr (sourceSeconds) {
            const uint32_t s = FractionDigits(in_sourceData);
            t = FractionDigits(io_targetData);
            if (s > t) {
                if (fraction % POWERS_OF_TEN[s - t] != 0)
                    pending = FractionCutFor(!negative);
                fraction /= POWERS_OF_TEN[s - t];
            } else {
                fraction *= POWERS_OF_TEN[t - s];
            }
            out = static_cast<uint32_t>(fraction);
        }
    }
    io_targetData.SetConvertedLength(sizeof(V));
    const uint64_t leading = target[LT::First];
    if (leading > 999999999ULL || NumberConverter::GetNumberOfDigits(leading) >
                                      io_targetData.GetMetadata()->GetLengthOrIntervalPrecision()) {
        delete pending;
        return ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(
                   negative ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE)
            .Detach();
    }
    if constexpr (sourceSeconds && targetSeconds) {
        if (!pending && fraction >= POWERS_OF_TEN[t])
            return FractionCutFor(!negative);
    }
    return pending;
}

}  // namespace

#define TALVIK_X(NAME, S)                                                                       \
    template <TDWType T>                                                                       \
    ConversionResult* NAME<T>::Convert(SqlData& in_sourceData, SqlData& io_targetData)         \
    {                                                                                          \
        return ConvertIntervalPair<S, T>(in_sourceData, io_targetData);                        \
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
