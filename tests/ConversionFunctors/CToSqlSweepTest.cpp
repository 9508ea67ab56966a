// Every C-to-SQL functor of the pair lists, called with a typical value of
// its source and each kind of preset length (zero, short, the reserved
// markers, ample), into a buffer of exactly the room it may use between
// guard bytes: no functor writes outside it or reports more than it wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "CToSqlShim.h"
#include "TypedDataWrapper/ConversionFunctors/CApproxNumToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CBitToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CDateTimeToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CGuidToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CIntervalToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor.h"

namespace functor_test {
namespace {

template <typename F, typename = void>
struct HasAllowed : std::false_type {};
template <typename F>
struct HasAllowed<F, std::void_t<decltype(std::declval<F&>().m_allowedLength)>> : std::true_type {};
template <typename F, typename = void>
struct HasTargetLength : std::false_type {};
template <typename F>
struct HasTargetLength<F, std::void_t<decltype(std::declval<F&>().m_targetLength)>>
    : std::true_type {};

template <typename F, typename = void>
struct HasFraction : std::false_type {};
template <typename F>
struct HasFraction<F, std::void_t<decltype(std::declval<F&>().m_fractionalPrecision)>>
    : std::true_type {};

// The widest precision, so that the sample's fraction fits.
template <typename F, typename = void>
struct HasLeading : std::false_type {};
template <typename F>
struct HasLeading<F, std::void_t<decltype(std::declval<F&>().m_leadingPrecision)>>
    : std::true_type {};

template <typename F>
void Widest(F& io_functor)
{
    if constexpr (HasFraction<F>::value)
        io_functor.m_fractionalPrecision = 9;
    if constexpr (HasLeading<F>::value)
        io_functor.m_leadingPrecision = 9;
    (void)io_functor;
}

// Whether the functor reads the preset length (or its column length) as its
// room; the others write a value of their own size, which the converter
// presets.
constexpr bool ReadsRoom(TDWType in_source, TDWType in_target)
{
    const bool text = in_target <= TDW_SQL_WLONGVARCHAR;
    const bool binary = in_target >= TDW_SQL_BINARY && in_target <= TDW_SQL_LONGVARBINARY;
    if (in_source == TDW_C_BIT)
        return false;
    if ((in_source >= TDW_C_NUMERIC && in_source <= TDW_C_DOUBLE) ||
        (in_source >= TDW_C_INTERVAL_DAY && in_source <= TDW_C_INTERVAL_YEAR_TO_MONTH))
        return text;
    if (in_source == TDW_C_GUID)
        return in_target <= TDW_SQL_LONGVARCHAR;
    return text || binary;
}

std::string SampleOf(TDWType in_source, TDWType in_target)
{
    const std::string guid = "12345678-9ABC-DEF0-0123-456789ABCDEF";
    switch (in_source) {
    case TDW_C_CHAR:
        return in_target == TDW_SQL_GUID ? guid : "12";
    case TDW_C_WCHAR:
        return Encode(in_target == TDW_SQL_GUID ? guid : "12", ENC_UTF_16LE);
    case TDW_C_BIT: return std::string(1, '\1');
    case TDW_C_STINYINT:
    case TDW_C_UTINYINT:
    case TDW_C_TINYINT:
    case TDW_C_SSHORT:
    case TDW_C_USHORT:
    case TDW_C_SHORT:
    case TDW_C_SLONG:
    case TDW_C_ULONG:
    case TDW_C_LONG:
    case TDW_C_SBIGINT:
    case TDW_C_UBIGINT: {
        // 12 in every width (the hosts are little-endian).
        const uint64_t twelve = 12;
        return std::string(reinterpret_cast<const char*>(&twelve), 8);
    }
    case TDW_C_NUMERIC: {
        // -12 at the application's default scale 0.
        std::string s(19, '\0');
        s[2] = 0;
        s[3] = 12;
        return s;
    }
    case TDW_C_INTERVAL_DAY:
    case TDW_C_INTERVAL_DAY_TO_HOUR:
    case TDW_C_INTERVAL_DAY_TO_MINUTE:
    case TDW_C_INTERVAL_DAY_TO_SECOND:
    case TDW_C_INTERVAL_HOUR:
    case TDW_C_INTERVAL_HOUR_TO_MINUTE:
    case TDW_C_INTERVAL_HOUR_TO_SECOND:
    case TDW_C_INTERVAL_MINUTE:
    case TDW_C_INTERVAL_MINUTE_TO_SECOND:
    case TDW_C_INTERVAL_MONTH:
    case TDW_C_INTERVAL_SECOND:
    case TDW_C_INTERVAL_YEAR:
    case TDW_C_INTERVAL_YEAR_TO_MONTH: {
        // Every field 1, negative: fits every pair of its family.
        SQL_INTERVAL_STRUCT i;
        std::memset(&i, 0, sizeof(i));
        i.interval_sign = SQL_TRUE;
        i.intval.day_second.day = 1;
        i.intval.day_second.hour = 1;
        i.intval.day_second.minute = 1;
        i.intval.day_second.second = 1;
        i.intval.day_second.fraction = 1;
        return std::string(reinterpret_cast<const char*>(&i), sizeof(i));
    }
    case TDW_C_FLOAT: {
        const float value = -12.5f;
        return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
    }
    case TDW_C_DOUBLE: {
        const double value = -1.0 / 3;
        return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
    }
    case TDW_C_GUID: return std::string(16, '\x5A');
    case TDW_C_TYPE_DATE: {
        SQL_DATE_STRUCT d = {2024, 1, 2};
        return std::string(reinterpret_cast<char*>(&d), sizeof(d));
    }
    case TDW_C_TYPE_TIME: {
        SQL_TIME_STRUCT t = {10, 20, 30};
        return std::string(reinterpret_cast<char*>(&t), sizeof(t));
    }
    default: {
        SQL_TIMESTAMP_STRUCT ts = {2024, 1, 2, 3, 4, 5, 500000000};
        return std::string(reinterpret_cast<char*>(&ts), sizeof(ts));
    }
    }
}

// One call of a fresh functor of the pair with the room as its column
// length; the checks stay out of the template so that the 700 pairs compile
// fast.
using Call = CToSqlOutcome (*)(const std::string& in_source, int32_t in_preset, void* out_target,
                               uint32_t in_room);

template <TDWType C, TDWType S>
CToSqlOutcome CallPair(const std::string& in_source, int32_t in_preset, void* out_target,
                       uint32_t in_room)
{
    CToSqlFunctor<C, S> f;
    Widest(f);
    if constexpr (HasAllowed<CToSqlFunctor<C, S>>::value)
        f.m_allowedLength = in_room;
    if constexpr (HasTargetLength<CToSqlFunctor<C, S>>::value)
        f.m_targetLength = in_room;
    (void)in_room;
    return CallCToSql(f, in_source, in_preset, out_target);
}

void Sweep(TDWType in_source, TDWType in_target, Call in_call)
{
    SCOPED_TRACE(std::to_string(in_source) + " -> " + std::to_string(in_target));
    const std::string source = SampleOf(in_source, in_target);
    if (!ReadsRoom(in_source, in_target)) {
        // A fixed-size value: the converter presets its size.
        GuardedBuffer big(128);
        // A C time into a SQL time reports its own six bytes but fills the
        // whole SQL time value.
        const uint32_t size = in_source == TDW_C_TYPE_TIME && in_target == TDW_SQL_TYPE_TIME
                                  ? 12u
                                  : in_call(source, 128, big.Data(), 128).converted;
        ASSERT_GT(size, 0u);
        ASSERT_LE(size, 128u);
        GuardedBuffer exact(size);
        in_call(source, static_cast<int32_t>(size), exact.Data(), size);
        EXPECT_TRUE(exact.Intact());
        return;
    }
    for (int32_t preset : {0, 1, 5, INT32_MIN, INT32_MIN + 5, 40}) {
        SCOPED_TRACE(preset);
        const uint32_t room = CToSqlDecodeLength(preset);
        GuardedBuffer buf(room);
        const CToSqlOutcome o = in_call(source, preset, buf.Data(), room);
        EXPECT_TRUE(buf.Intact());
        EXPECT_LE(o.sqlLength, room);
    }
}

TEST(CToSqlSweep, EveryFunctorStaysInsideItsRoom)
{
#define SWEEP(C, S, M, H) Sweep(C, S, &CallPair<C, S>);
    PLENTH_CTOSQL_CHAR_PAIRS(SWEEP)
    PLENTH_CTOSQL_BIT_PAIRS(SWEEP)
    PLENTH_CTOSQL_GUID_PAIRS(SWEEP)
    PLENTH_CTOSQL_DATE_PAIRS(SWEEP)
    PLENTH_CTOSQL_TIME_PAIRS(SWEEP)
    PLENTH_CTOSQL_TIMESTAMP_PAIRS(SWEEP)
    PLENTH_CTOSQL_NUMERIC_PAIRS(SWEEP)
    PLENTH_CTOSQL_INTEGER_PAIRS(SWEEP)
    PLENTH_CTOSQL_APPROX_PAIRS(SWEEP)
    PLENTH_CTOSQL_INTERVAL_PAIRS(SWEEP)
#undef SWEEP
}

}  // namespace
}  // namespace functor_test
