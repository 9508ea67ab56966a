// The eleven integer C types into SQL values, through the converter shim
// with guard bytes: the integer-to-integer checks at every limit against
// the table of checks, and the edge cases of the other targets as data.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "CToSqlShim.h"
#include "TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"

namespace functor_test {
namespace {

// Runs integers of the C types through CToSqlFunctor specialisations and compares posts, reported
// length and written value with expectations held as data. Src maps a type tag to the C++ integer
// behind it, and Bytes uses that to build the source buffer. For integer targets, templates shrink
// a pair to a function pointer and its limits, and one plain function sweeps the boundary values
// against the letters of ChecksOf. Text and single-field interval targets go through RunText and
// RunSingleField, which set the functor's members before the call and then check the result case
// by case.
template <TDWType C>
struct Src;
// The primary template has no body, so a C type without a specialisation here fails to compile
// when it is used.
template <> struct Src<TDW_C_STINYINT> { using T = int8_t; };
template <> struct Src<TDW_C_UTINYINT> { using T = uint8_t; };
// The same C++ type as STINYINT, but the tag has to stay separate because ChecksOf gives it a
// different row.
template <> struct Src<TDW_C_TINYINT> { using T = int8_t; };
template <> struct Src<TDW_C_SSHORT> { using T = int16_t; };
template <> struct Src<TDW_C_SHORT> { using T = int16_t; };
template <> struct Src<TDW_C_USHORT> { using T = uint16_t; };
template <> struct Src<TDW_C_SLONG> { using T = int32_t; };
template <> struct Src<TDW_C_LONG> { using T = int32_t; };
template <> struct Src<TDW_C_ULONG> { using T = uint32_t; };
template <> struct Src<TDW_C_SBIGINT> { using T = int64_t; };
template <> struct Src<TDW_C_UBIGINT> { using T = uint64_t; };

// C cannot be deduced from the argument, so callers name it. The value is converted to the source
// type on the way in: Bytes<TDW_C_SLONG>(5) yields four bytes.
template <TDWType C>
std::string Bytes(typename Src<C>::T in_value)
{
    return std::string(reinterpret_cast<const char*>(&in_value), sizeof(in_value));
}

// The checks per pair, targets in TDWType order (STINYINT, UTINYINT,
// SSMALLINT, USMALLINT, SINTEGER, UINTEGER, SBIGINT, UBIGINT): c copy, z at
// least 0, m at most the target's maximum, r both bounds.
const char* ChecksOf(TDWType in_source)
{
    // A letter follows from the two ranges. SSHORT into UTINYINT is r because -32768 to 32767
    // passes 0 to 255 at both ends, and SSHORT into USMALLINT is z because 32767 fits and a
    // negative value does not.
    switch (in_source) {
    case TDW_C_STINYINT: return "czczczcz";
    case TDW_C_UTINYINT: return "mccccccc";
    // TINYINT is copied even into unsigned targets, so -1 arrives in UTINYINT as 255, where
    // STINYINT would be refused.
    case TDW_C_TINYINT: return "cccccccc";
    case TDW_C_SSHORT:
    case TDW_C_SHORT: return "rrczczcz";
    case TDW_C_USHORT: return "mmmccccc";
    case TDW_C_SLONG:
    case TDW_C_LONG: return "rrrrczcz";
    case TDW_C_ULONG: return "mmmmmccc";
    case TDW_C_SBIGINT: return "rrrrrrcz";
    // This row is meant for UBIGINT, but a tag without a case of its own lands here too.
    default: return "mmmmmmmc";
    }
}

// One call of the pair with the value v (as long double) into a buffer of
// the target's size; the checks stay out of the templates.
struct PairCall {
    CToSqlOutcome outcome;
    bool untouched = false;
    bool intact = false;
    // Read back from the buffer even after a refusal, when it is just the buffer's fill and must
    // not be compared.
    long double written = 0;
};
using IntegerCall = PairCall (*)(long double in_value);

// One instantiation per pair, with a signature free of template types so that its address fits
// IntegerCall.
template <TDWType C, TDWType S, typename D>
PairCall CallIntegerPair(long double in_value)
{
    using T = typename Src<C>::T;
    CToSqlFunctor<C, S> f;
    GuardedBuffer buf(sizeof(D));
    PairCall out;
    // The cast back to the source type is valid because the sweep passes in values within the
    // source's range.
    out.outcome = CallCToSql(f, Bytes<C>(static_cast<T>(in_value)),
                             static_cast<int32_t>(sizeof(D)), buf.Data());
    out.untouched = buf.Untouched();
    out.intact = buf.Intact();
    D written;
    // Copying the bytes out avoids assuming that the buffer is aligned for D.
    std::memcpy(&written, buf.Data(), sizeof(D));
    out.written = static_cast<long double>(written);
    return out;
}

// The values at the source's and the target's limits, one past each, 0, 1
// and -1, as far as the source holds them.
void SweepIntegerPair(TDWType in_source, long double in_smin, long double in_smax,
                      TDWType in_target, long double in_dmin, long double in_dmax,
                      uint32_t in_size, int in_index, IntegerCall in_call)
{
    SCOPED_TRACE(std::to_string(in_source) + " -> " + std::to_string(in_target));
    const char check = ChecksOf(in_source)[in_index];
    // long double must hold 64-bit integers exactly, as the x86 80-bit format does. With fewer
    // mantissa bits UINT64_MAX and the value one past it would be the same number.
    std::vector<long double> values;
    for (long double v : {in_smin, in_smax, 0.0L, in_dmin - 1, in_dmin, in_dmax, in_dmax + 1,
                          -1.0L, 1.0L}) {
        // For UTINYINT into STINYINT this keeps 0, 255, 127, 128 and 1, and drops -129, -128 and
        // -1. Values that coincide, such as a shared limit of 0, simply run twice.
        if (v >= in_smin && v <= in_smax)
            values.push_back(v);
    }
    for (long double v : values) {
        SCOPED_TRACE(std::to_string(v));
        // A value outside the target's range counts as refused when the letter asks for that
        // check. For a TINYINT of -1 the letter is c, so the call must succeed.
        const bool below = (check == 'z' || check == 'r') && v < in_dmin;
        const bool above = (check == 'm' || check == 'r') && v > in_dmax;
        const PairCall c = in_call(v);
        EXPECT_TRUE(c.intact);
        // The size of the target is returned for a refused value as well.
        EXPECT_EQ(static_cast<int32_t>(in_size), c.outcome.returned);
        if (below || above) {
            // The suffix tells the direction: 1 for a value below the target's minimum, 0 for one
            // above its maximum.
            EXPECT_EQ(below ? "22003/1" : "22003/0", c.outcome.posts);
            EXPECT_TRUE(c.untouched);
            continue;
        }
        EXPECT_EQ("-", c.outcome.posts);
        // A copy keeps the bits: a negative TINYINT into an unsigned target
        // is the value modulo the target's range.
        const long double range = in_dmax - in_dmin + 1;
        // TINYINT -1 into USMALLINT has a range of 65536 and is expected as 65535. The upper end
        // needs no such step, because wherever the letter is c or z the source's maximum fits the
        // target.
        const long double want = v < in_dmin ? v + range : v;
        EXPECT_EQ(want, c.written);
    }
}

// For integers numeric_limits::min() is the lowest value, but for floating types it is the
// smallest positive one, so this helper suits integer types.
template <typename T>
long double Min()
{
    return static_cast<long double>(std::numeric_limits<T>::min());
}
template <typename T>
long double Max()
{
    return static_cast<long double>(std::numeric_limits<T>::max());
}

// Turns the types into limits, a size and a function pointer, then hands over to the plain
// overload of the same name.
template <TDWType C, TDWType S, typename D>
void SweepIntegerPair(int in_index)
{
    using T = typename Src<C>::T;
    SweepIntegerPair(C, Min<T>(), Max<T>(), S, Min<D>(), Max<D>(), sizeof(D), in_index,
                     &CallIntegerPair<C, S, D>);
}

template <TDWType C>
void SweepIntegerSource()
{
    // The index picks the letter in the ChecksOf row, so it must follow that function's order of
    // targets. A swapped index would test a pair against another pair's check.
    SweepIntegerPair<C, TDW_SQL_STINYINT, int8_t>(0);
    SweepIntegerPair<C, TDW_SQL_UTINYINT, uint8_t>(1);
    SweepIntegerPair<C, TDW_SQL_SSMALLINT, int16_t>(2);
    SweepIntegerPair<C, TDW_SQL_USMALLINT, uint16_t>(3);
    SweepIntegerPair<C, TDW_SQL_SINTEGER, int32_t>(4);
    SweepIntegerPair<C, TDW_SQL_UINTEGER, uint32_t>(5);
    SweepIntegerPair<C, TDW_SQL_SBIGINT, int64_t>(6);
    SweepIntegerPair<C, TDW_SQL_UBIGINT, uint64_t>(7);
}

TEST(CToSqlIntegerSource, IntegerTargetsCheckExactlyAsTheTableSays)
{
    SweepIntegerSource<TDW_C_STINYINT>();
    SweepIntegerSource<TDW_C_UTINYINT>();
    SweepIntegerSource<TDW_C_TINYINT>();
    SweepIntegerSource<TDW_C_SSHORT>();
    SweepIntegerSource<TDW_C_SHORT>();
    SweepIntegerSource<TDW_C_USHORT>();
    SweepIntegerSource<TDW_C_SLONG>();
    SweepIntegerSource<TDW_C_LONG>();
    SweepIntegerSource<TDW_C_ULONG>();
    SweepIntegerSource<TDW_C_SBIGINT>();
    SweepIntegerSource<TDW_C_UBIGINT>();
}

TEST(CToSqlIntegerSource, OnlyTheSameKindPairsGoWithoutTheHelper)
{
    // Counts the list entries whose H is 0. SHAPE compares a class with its own entry, so a flag
    // and a class changed together would pass there, and the total catches that.
    int plain = 0;
    // A pair on the helper base carries the application's scale and
    // precision, although none of these conversions reads them; a plain one
    // carries nothing.
#define SHAPE(C, S, M, H)                                                                   \
    EXPECT_EQ(H != 0, (std::is_base_of<CToSqlFunctorHelper<CToSqlFunctor<C, S>, C, S, void>, \
                                       CToSqlFunctor<C, S>>::value))                        \
        << C << "/" << S;                                                                   \
    if (S >= TDW_SQL_STINYINT && S <= TDW_SQL_UBIGINT) {                                    \
        EXPECT_EQ(H != 0, (std::is_base_of<CToSqlMembersSourceScale, CToSqlFunctor<C, S>>::value)) \
            << C << "/" << S;                                                               \
        EXPECT_EQ(H == 0, (std::is_empty<CToSqlFunctor<C, S>>::value)) << C << "/" << S;    \
    }                                                                                       \
    if (S == TDW_SQL_BIT || S == TDW_SQL_REAL || S == TDW_SQL_FLOAT || S == TDW_SQL_DOUBLE) { \
        EXPECT_TRUE((std::is_base_of<CToSqlMembersSourceScale, CToSqlFunctor<C, S>>::value)) \
            << C << "/" << S;                                                               \
    }                                                                                       \
    plain += H == 0;
    // Expands SHAPE once per listed pair. Its range test on S relies on the integer SQL tags lying
    // in one run from STINYINT to UBIGINT. The conditions are ordinary ifs, so the type traits are
    // still compiled for pairs that fail them.
    PLENTH_CTOSQL_INTEGER_PAIRS(SHAPE)
#undef SHAPE
    EXPECT_EQ(11, plain);
    // The plain ones only set the length for a null target.
    CToSqlFunctor<TDW_C_SLONG, TDW_SQL_SINTEGER> f;
    // Even with a null target and a length of 0, the call reports the four bytes an SINTEGER
    // needs.
    EXPECT_EQ(4u, CallCToSql(f, Bytes<TDW_C_SLONG>(5), 0, nullptr).converted);
}

TEST(CToSqlIntegerSource, BitTakesZeroAndOneOnly)
{
    struct Case {
        long long value;
        const char* posts;
    };
    // Values other than 0 and 1 are out of range for a bit, again with suffix 0 above and 1 below.
    const Case cases[] = {{0, "-"}, {1, "-"}, {2, "22003/0"}, {-1, "22003/1"}};
    for (const Case& c : cases) {
        GuardedBuffer buf(1);
        CToSqlFunctor<TDW_C_SLONG, TDW_SQL_BIT> f;
        const CToSqlOutcome o =
            CallCToSql(f, Bytes<TDW_C_SLONG>(static_cast<int32_t>(c.value)), 1, buf.Data());
        EXPECT_EQ(c.posts, o.posts) << c.value;
        EXPECT_EQ(1u, o.converted);
        // An accepted value must be in the byte itself, and a refused one must leave the buffer
        // alone. The length is 1 either way.
        EXPECT_TRUE(std::string(c.posts) == "-" ? buf.Data()[0] == c.value : buf.Untouched());
        EXPECT_TRUE(buf.Intact());
    }
    GuardedBuffer buf(1);
    CToSqlFunctor<TDW_C_ULONG, TDW_SQL_BIT> u;
    // The largest ULONG has the same bits as -1. Suffix 0 shows that it was judged as a large
    // unsigned number and not as a negative one.
    EXPECT_EQ("22003/0", CallCToSql(u, Bytes<TDW_C_ULONG>(4294967295u), 1, buf.Data()).posts);
    CToSqlFunctor<TDW_C_TINYINT, TDW_SQL_BIT> t;
    // TINYINT goes unchecked into integer targets, but a bit target does check it and refuses -1.
    EXPECT_EQ("22003/1", CallCToSql(t, Bytes<TDW_C_TINYINT>(-1), 1, buf.Data()).posts);
    EXPECT_TRUE(buf.Untouched());
}

TEST(CToSqlIntegerSource, ExactTargetsKeepScaleZeroAndCheckThePrecision)
{
    struct Case {
        int32_t value;
        int16_t precision;
        const char* posts;
    };
    // The precision counts digits without the sign: -99 fits 2 and -100 does not. Zero counts as
    // fitting a precision of 1.
    const Case cases[] = {{12345, 4, "22003/2"}, {12345, 3, "22003/2"}, {123, 4, "-"},
                          {0, 1, "-"},           {-99, 2, "-"},         {-100, 2, "22003/2"},
                          // A column size of 0 declares no precision.
                          {5, 0, "-"},           {-2147483647, 0, "-"}};
    for (const Case& c : cases) {
        CToSqlFunctor<TDW_C_SLONG, TDW_SQL_NUMERIC> f;
        f.m_precision = c.precision;
        TDWExactNumericType value;
        const CToSqlOutcome o =
            CallCToSql(f, Bytes<TDW_C_SLONG>(c.value), static_cast<int32_t>(sizeof(value)), &value);
        EXPECT_EQ(c.posts, o.posts) << c.value;
        EXPECT_EQ(sizeof(value), o.converted);
        // Written even when refused, at scale 0.
        EXPECT_EQ(0, value.GetScale());
        // A refused 12345 at precision 4 still reads back as 12345, so the digits are not cut to
        // fit.
        EXPECT_EQ(std::to_string(c.value), value.ToString(true));
    }
    CToSqlFunctor<TDW_C_UBIGINT, TDW_SQL_DECIMAL> u;
    // UINT64_MAX has exactly 20 digits, so this is the smallest precision that accepts it.
    u.m_precision = 20;
    TDWExactNumericType value;
    EXPECT_EQ("-", CallCToSql(u, Bytes<TDW_C_UBIGINT>(UINT64_MAX), 68, &value).posts);
    EXPECT_EQ("18446744073709551615", value.ToString(true));
    u.m_precision = 0;
    EXPECT_EQ("-", CallCToSql(u, Bytes<TDW_C_UBIGINT>(UINT64_MAX), 68, &value).posts);
    EXPECT_EQ("18446744073709551615", value.ToString(true));
    CToSqlFunctor<TDW_C_SBIGINT, TDW_SQL_NUMERIC> b;
    b.m_precision = 0;
    // The magnitude of INT64_MIN is one more than INT64_MAX, so a conversion that negated it as a
    // signed 64-bit value would overflow.
    EXPECT_EQ("-", CallCToSql(b, Bytes<TDW_C_SBIGINT>(INT64_MIN), 68, &value).posts);
    EXPECT_EQ("-9223372036854775808", value.ToString(true));
}

TEST(CToSqlIntegerSource, ApproximateTargetsRoundToNearest)
{
    double d = 0;
    CToSqlFunctor<TDW_C_SBIGINT, TDW_SQL_DOUBLE> sd;
    // 2^53 + 1 lies halfway between two doubles, 9007199254740992 and 9007199254740994, and the
    // tie goes to the even one.
    EXPECT_EQ(8u, CallCToSql(sd, Bytes<TDW_C_SBIGINT>((1LL << 53) + 1), 8, &d).converted);
    EXPECT_EQ(9007199254740992.0, d);
    CToSqlFunctor<TDW_C_UBIGINT, TDW_SQL_FLOAT> ud;
    CallCToSql(ud, Bytes<TDW_C_UBIGINT>(UINT64_MAX), 8, &d);
    // UINT64_MAX has no exact double, and the nearest one is 2^64, above the source's own range.
    EXPECT_EQ(18446744073709551616.0, d);
    float r = 0;
    CToSqlFunctor<TDW_C_SLONG, TDW_SQL_REAL> sr;
    // 16777217 is 2^24 + 1, the first positive integer a float cannot hold. The lost unit causes
    // no post.
    const CToSqlOutcome o = CallCToSql(sr, Bytes<TDW_C_SLONG>(16777217), 4, &r);
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(4u, o.converted);
    EXPECT_EQ(16777216.0f, r);
}

// ---- Text targets.

struct TextCase {
    // Cast to the source type before use, so -1 stands for UINT64_MAX when the source is UBIGINT.
    long long value;
    // Digits to the right of the point. A negative scale appends zeros, so 12345 at -2 is 1234500.
    int16_t scale;
    uint32_t column;  // the SQL column length, capped as the builder does
    bool keepLeadingZero;
    bool truncateZero;
    const char* posts;
    const char* text;  // what the column holds afterwards
};

template <TDWType C, TDWType S>
void RunText(const std::vector<TextCase>& in_cases, EncodingType in_encoding = ENC_UTF_16LE)
{
    // A compile-time constant, because the if constexpr below depends on it: the narrow functors
    // are then not required to have an encoding member.
    constexpr bool wide = S == TDW_SQL_WCHAR || S == TDW_SQL_WVARCHAR || S == TDW_SQL_WLONGVARCHAR;
    for (const TextCase& c : in_cases) {
        SCOPED_TRACE(std::to_string(c.value) + " scale " + std::to_string(c.scale) + " column " +
                     std::to_string(c.column));
        CToSqlFunctor<C, S> f;
        f.m_sourceScale = c.scale;
        const uint32_t unit = wide ? (in_encoding == ENC_UTF_32LE ? 4 : 2) : 1;
        // The cap is in characters and the functor's length in bytes, hence the factor. It is the
        // capped length, not the raw column, that sizes the buffer.
        f.m_targetLength = CToSqlCapNumberTextLength(c.column, C, c.scale, wide) * unit;
        if constexpr (wide)
            f.m_targetEncoding = in_encoding;
        GuardedBuffer buf(f.m_targetLength);
        // The two zero flags travel with the call, whereas scale, length and encoding are members
        // of the functor.
        const CToSqlOutcome o = CallCToSql(
            f, Bytes<C>(static_cast<typename Src<C>::T>(c.value)),
            static_cast<int32_t>(f.m_targetLength), buf.Data(), c.keepLeadingZero, c.truncateZero);
        EXPECT_EQ(c.posts, o.posts);
        EXPECT_TRUE(buf.Intact());
        const std::string want = wide ? Encode(c.text, in_encoding) : std::string(c.text);
        // A refused text reports the whole target length and writes nothing. A text cut with 01004
        // goes to the other branch, where the length is that of the shortened text.
        if (std::string(c.posts) == "22001") {
            EXPECT_EQ(f.m_targetLength, o.converted);
            EXPECT_TRUE(buf.Untouched());
        } else {
            EXPECT_EQ(want.size(), o.converted);
            EXPECT_EQ(want, std::string(reinterpret_cast<const char*>(buf.Data()), o.sqlLength));
        }
    }
}

// More digits than the column holds: 22001, as ODBC's C-to-SQL table gives
// for a character column, and nothing written.
TEST(CToSqlIntegerSource, TextIsWholeOrRefused)
{
    // A sign takes a place of its own, so -12345 needs six characters and is refused at 5. A zero
    // still needs one character, so column 0 refuses it whatever the flags say.
    RunText<TDW_C_SLONG, TDW_SQL_VARCHAR>({
        {12345, 0, 5, false, false, "-", "12345"},
        {12345, 0, 4, false, false, "22001", ""},
        {-12345, 0, 5, false, false, "22001", ""},
        {-2147483648LL, 0, 100, false, false, "-", "-2147483648"},
        {0, 0, 10, true, false, "-", "0"},
        {0, 0, 10, false, true, "-", "0"},
        // Without a fraction part a zero is the digit 0 under either flag, or
        // none: an empty text would send no number at all.
        {0, 0, 10, false, false, "-", "0"},
        {0, 0, 1, false, false, "-", "0"},
        {0, 0, 0, true, true, "22001", ""},
        // The scale of 4- and 8-byte sources is not applied.
        {12345, 2, 100, false, false, "-", "12345"},
    });
    // The -1 becomes 18446744073709551615 through the cast, a value that long long cannot hold
    // directly.
    RunText<TDW_C_UBIGINT, TDW_SQL_CHAR>({{-1LL, 0, 25, false, false, "-", "18446744073709551615"}});
    // A two-byte source does apply its scale, and then fraction digits may be cut with 01004.
    // "-327.68" in column 5 would end in the point, so "-327" is left, and column 6 keeps
    // "-327.6". The leading-zero flag decides between "-0.05" and "-.05".
    RunText<TDW_C_SSHORT, TDW_SQL_LONGVARCHAR>({
        {12345, 2, 100, false, false, "-", "123.45"},
        {-5, 2, 100, true, false, "-", "-0.05"},
        {-5, 2, 100, false, false, "-", "-.05"},
        {12345, -2, 100, false, false, "-", "1234500"},
        // Scaled texts take SQL_C_NUMERIC's cap, so a long column keeps them whole.
        {-32768, 2, 100, false, false, "-", "-327.68"},
        {-32768, 2, 5, false, false, "01004", "-327"},
        {-32768, 2, 6, false, false, "01004", "-327.6"},
    });
    RunText<TDW_C_TINYINT, TDW_SQL_VARCHAR>({{-128, 0, 100, false, false, "-", "-128"}});
}

TEST(CToSqlIntegerSource, WideTextCountsCodeUnitBytes)
{
    // Columns count characters in either encoding. Column 5 means 10 bytes in UTF-16 and 20 in
    // UTF-32, and "-32768" needs six characters, so both refuse it.
    const std::vector<TextCase> cases = {{-5, 0, 10, false, false, "-", "-5"},
                                         {-32768, 0, 5, false, false, "22001", ""},
                                         {-32768, 0, 100, false, false, "-", "-32768"}};
    RunText<TDW_C_SSHORT, TDW_SQL_WVARCHAR>(cases);
    RunText<TDW_C_SHORT, TDW_SQL_WCHAR>(cases, ENC_UTF_32LE);
    // The text has 20 characters, 19 digits and the sign, so 40 bytes are expected in the default
    // UTF-16LE.
    RunText<TDW_C_SBIGINT, TDW_SQL_WLONGVARCHAR>(
        {{INT64_MIN, 0, 1000, false, false, "-", "-9223372036854775808"}});
}

// ---- Interval targets.

struct IntervalCase {
    long long value;
    int16_t scale;
    // The number of digits the leading field may have.
    uint32_t leading;
    const char* posts;
    uint32_t field;  // the value written; ignored after an error
    bool negative;
};

template <TDWType C, TDWType S>
void RunSingleField(const std::vector<IntervalCase>& in_cases)
{
    for (const IntervalCase& c : in_cases) {
        SCOPED_TRACE(std::to_string(c.value) + " scale " + std::to_string(c.scale) + " leading " +
                     std::to_string(c.leading));
        CToSqlFunctor<C, S> f;
        f.m_sourceScale = c.scale;
        f.m_leadingPrecision = c.leading;
        TDWSingleFieldInterval interval;
        // The length of 8 is reported whether or not the value fits.
        const CToSqlOutcome o =
            CallCToSql(f, Bytes<C>(static_cast<typename Src<C>::T>(c.value)), 8, &interval);
        EXPECT_EQ(c.posts, o.posts);
        EXPECT_EQ(8u, o.converted);
        // The negative flag is set also after an overflow.
        EXPECT_EQ(c.negative, interval.IsNegative);
        // Comparing the first five characters skips the value for an overflow but keeps the check
        // for 01S07, where a shortened value is still written.
        if (std::string(c.posts).compare(0, 5, "22015") != 0) {
            EXPECT_EQ(c.field, interval.Value);
        }
    }
}

TEST(CToSqlIntegerSource, SingleFieldIntervalsCheckTheLeadingPrecision)
{
    // The sign goes into the flag and not into the post: -123 and 123 both give 22015/0. INT32_MIN
    // has the ten-digit magnitude 2147483648, one digit too many for 9.
    RunSingleField<TDW_C_SLONG, TDW_SQL_INTERVAL_DAY>({{12, 0, 2, "-", 12, false},
                                                       {123, 0, 2, "22015/0", 0, false},
                                                       {-123, 0, 2, "22015/0", 0, true},
                                                       {-12, 0, 2, "-", 12, true},
                                                       {INT32_MIN, 0, 9, "22015/0", 0, true}});
    RunSingleField<TDW_C_SBIGINT, TDW_SQL_INTERVAL_YEAR>({{1000000000, 0, 9, "22015/0", 0, false},
                                                          {999999999, 0, 9, "-", 999999999, false}});
    // The leading precision is checked on the number before scaling. 150 at scale 1 is 15, yet it
    // is refused at 2 because 150 has three digits, and accepted at 3. At scale 2 it is 1.5, which
    // is written as 1 with 01S07/1.
    RunSingleField<TDW_C_SSHORT, TDW_SQL_INTERVAL_HOUR>({{150, 1, 2, "22015/0", 0, false},
                                                         {150, 1, 3, "-", 15, false},
                                                         {150, 2, 3, "01S07/1", 1, false},
                                                         {-150, 1, 2, "22015/0", 0, true},
                                                         {-150, 2, 3, "01S07/1", 1, true}});
    RunSingleField<TDW_C_UTINYINT, TDW_SQL_INTERVAL_MONTH>({{255, 0, 3, "-", 255, false}});
}

TEST(CToSqlIntegerSource, SecondIgnoresTheScaleAndClearsTheFraction)
{
    struct Case {
        long long value;
        int16_t leading;
        const char* posts;
        uint32_t second;
        bool negative;
    };
    // Here the suffix does follow the sign, unlike the single-field intervals: -123 gives 22015/1
    // and 123 gives 22015/0.
    const Case cases[] = {{-123, 2, "22015/1", 0, false},
                          {123, 2, "22015/0", 0, false},
                          {-12, 2, "-", 12, true},
                          {0, 1, "-", 0, false}};
    for (const Case& c : cases) {
        CToSqlFunctor<TDW_C_SLONG, TDW_SQL_INTERVAL_SECOND> f;
        f.m_leadingPrecision = c.leading;
        // Starting from 7 seconds and a fraction of 500 makes both outcomes visible: success must
        // clear the fraction, and a refusal must leave the 7.
        TDWSecondInterval interval(7, 500, false);
        const CToSqlOutcome o =
            CallCToSql(f, Bytes<TDW_C_SLONG>(static_cast<int32_t>(c.value)), 12, &interval);
        EXPECT_EQ(c.posts, o.posts) << c.value;
        EXPECT_EQ(12u, o.converted);
        // The sign flag is compared after a success, so the flag in the refused rows plays no
        // part.
        if (std::string(c.posts) == "-") {
            EXPECT_EQ(c.second, interval.Second);
            EXPECT_EQ(0u, interval.Fraction);
            EXPECT_EQ(c.negative, interval.IsNegative);
        } else {
            EXPECT_EQ(7u, interval.Second);  // untouched
        }
    }
    TDWSecondInterval interval;
    CToSqlFunctor<TDW_C_ULONG, TDW_SQL_INTERVAL_SECOND> u;
    // 1000000000 has ten digits, one more than the nine allowed.
    u.m_leadingPrecision = 9;
    EXPECT_EQ("22015/0", CallCToSql(u, Bytes<TDW_C_ULONG>(1000000000u), 12, &interval).posts);
    // Nine digits at most, even where the leading precision would allow more.
    CToSqlFunctor<TDW_C_SBIGINT, TDW_SQL_INTERVAL_SECOND> b;
    // 5000000000 has ten digits and would pass a precision of 12, so the refusal comes from the
    // nine-digit limit. It also exceeds 32 bits, so the check has to see the full 64-bit value.
    b.m_leadingPrecision = 12;
    EXPECT_EQ("22015/1", CallCToSql(b, Bytes<TDW_C_SBIGINT>(-5000000000LL), 12, &interval).posts);
    CToSqlFunctor<TDW_C_TINYINT, TDW_SQL_INTERVAL_SECOND> t;
    // One digit suffices for -5, since the sign is kept apart in IsNegative and Second holds the
    // magnitude.
    t.m_leadingPrecision = 1;
    EXPECT_EQ("-", CallCToSql(t, Bytes<TDW_C_TINYINT>(-5), 12, &interval).posts);
    EXPECT_EQ(5u, interval.Second);
    EXPECT_TRUE(interval.IsNegative);
}

}  // namespace
}  // namespace functor_test
