// The SQL-to-SQL builder table: the builders (the plain one, the ones of text
// targets that copy conversion flags, and the character pair's choice by
// encodings), one constant list of cells per kind of source row, and the list
// of rows that the factory's constructor walks once.
#include "TypedDataWrapper/SqlToSqlConverterTableBuilder.h"

#include <cstddef>
#include <type_traits>

#include "TypedDataWrapper/Conversions/SqlToSqlCharBinaryConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlCharIntervalConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlDateTimeConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlIntervalIntervalConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlIntervalOtherConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlNumberConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlNumberIntervalConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlNumberTextConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlTextNumberConverters.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace Support {

namespace {

using Builder = SqlConverterFactory::SqlToSqlBuilder;

// Builders read nothing of the two metadata: converters read lengths,
// precisions and encodings from the values at each call.
template <typename XCvt>
AutoPtr<ISqlToSqlConverter> SqlToSqlBuilder(const SqlTypeMetadata&, const SqlTypeMetadata&,
                                            IConversionFlagsSource*)
{
    // The converter needs a default constructor here. The AutoPtr takes the new object at once, so
    // the caller receives it already owned.
    return AutoPtr<ISqlToSqlConverter>(new XCvt());
}

// Interval text: whether the leading field is padded to its precision.
template <typename XCvt>
AutoPtr<ISqlToSqlConverter> SqlToSqlPaddingBuilder(const SqlTypeMetadata&, const SqlTypeMetadata&,
                                                   IConversionFlagsSource* in_flags)
{
    // Held by its concrete type, since the setter is called on XCvt. If the setter throws, this
    // AutoPtr still destroys the converter; Detach then gives up ownership so that the returned
    // AutoPtr is the sole owner.
    AutoPtr<XCvt> converter(new XCvt());
    converter->SetConversionFlagsSource(in_flags);
    return AutoPtr<ISqlToSqlConverter>(converter.Detach());
}

// Time text: the flag is read once, while the converter is built, and handed to its constructor as
// a value. Unlike the plain builder, this one dereferences in_flags, so the source must not be
// null.
template <typename XCvt>
AutoPtr<ISqlToSqlConverter> SqlToSqlTimeTextBuilder(const SqlTypeMetadata&,
                                                    const SqlTypeMetadata&,
                                                    IConversionFlagsSource* in_flags)
{
    return AutoPtr<ISqlToSqlConverter>(new XCvt(in_flags->IsKeepTimeZeroFraction()));
}

// Differs from the time builder only in the flag it asks for, so time and timestamp text can be
// set apart from each other. A null flags source is not allowed here either.
template <typename XCvt>
AutoPtr<ISqlToSqlConverter> SqlToSqlTimestampTextBuilder(const SqlTypeMetadata&,
                                                         const SqlTypeMetadata&,
                                                         IConversionFlagsSource* in_flags)
{
    return AutoPtr<ISqlToSqlConverter>(new XCvt(in_flags->IsKeepTimestampZeroFraction()));
}

// The two flags are read in this order, before the converter exists, so a
// throwing flags source leaves nothing behind.
template <typename XCvt>
AutoPtr<ISqlToSqlConverter> SqlToSqlExactTextBuilder(const SqlTypeMetadata&,
                                                     const SqlTypeMetadata&,
                                                     IConversionFlagsSource* in_flags)
{
    // Two separate locals fix the order. Written as calls inside the constructor's argument list,
    // they could be evaluated in either order.
    const bool keepLeadingZero = in_flags->ShouldNumericToStringKeepLeadingZero();
    const bool truncateZero = in_flags->ShouldNumericToStringTruncateZero();
    return AutoPtr<ISqlToSqlConverter>(new XCvt(keepLeadingZero, truncateZero));
}

// Two character types: a byte copy when the encodings agree, else a
// transcoding (its stream converter is made at the first value).
AutoPtr<ISqlToSqlConverter> SqlToSqlIdentCharCvtBuilder(const SqlTypeMetadata& in_source,
                                                        const SqlTypeMetadata& in_target,
                                                        IConversionFlagsSource*)
{
    // The encodings decide before the types do: CHAR to VARCHAR with different encodings is
    // transcoded, and CHAR to WCHAR with equal ones would be copied.
    if (in_source.GetEncoding() == in_target.GetEncoding())
        return AutoPtr<ISqlToSqlConverter>(new IdentVarLenCvt());
    // From here only the source type counts; the target may be narrow or wide. The range test
    // relies on the three wide types having neighbouring numbers, WCHAR, WVARCHAR and WLONGVARCHAR
    // being 42 to 44.
    const TDWType source = in_source.GetTDWType();
    if (source >= TDW_SQL_WCHAR && source <= TDW_SQL_WLONGVARCHAR)
        return AutoPtr<ISqlToSqlConverter>(new WCharToWCharCvt<wchar_t*>());
    return AutoPtr<ISqlToSqlConverter>(new CharToCharCvt<unsigned char*>());
}

// One target of a source row and the function that builds the converter for it. The source type
// isn't repeated here, as the Row that points to the cells holds it.
struct Cell {
    TDWType target;
    Builder builder;
};

// The converter type comes last as variadic arguments because the preprocessor splits at the
// commas of a template argument list; __VA_ARGS__ puts the pieces together again. The result is
// the address of one instance of the builder template, so no converter is created while the table
// is made.
#define PLENTH_CELL_BY(T, BUILD, ...) {T, &BUILD<__VA_ARGS__>}
#define PLENTH_CELL(T, ...) PLENTH_CELL_BY(T, SqlToSqlBuilder, __VA_ARGS__)
// The group macros expand to several cells with commas between them but none at the end, so each
// use is followed by its own comma, as if it were a single cell.
#define PLENTH_NARROW_BY(BUILD, ...)                                                           \
    PLENTH_CELL_BY(TDW_SQL_CHAR, BUILD, __VA_ARGS__),                                          \
        PLENTH_CELL_BY(TDW_SQL_VARCHAR, BUILD, __VA_ARGS__),                                   \
        PLENTH_CELL_BY(TDW_SQL_LONGVARCHAR, BUILD, __VA_ARGS__)
#define PLENTH_WIDE_BY(BUILD, ...)                                                             \
    PLENTH_CELL_BY(TDW_SQL_WCHAR, BUILD, __VA_ARGS__),                                         \
        PLENTH_CELL_BY(TDW_SQL_WVARCHAR, BUILD, __VA_ARGS__),                                  \
        PLENTH_CELL_BY(TDW_SQL_WLONGVARCHAR, BUILD, __VA_ARGS__)
// The short forms use the plain builder. Text targets that depend on a conversion flag have to
// name their builder through the _BY forms, or the flag would be ignored.
#define PLENTH_NARROW(...) PLENTH_NARROW_BY(SqlToSqlBuilder, __VA_ARGS__)
#define PLENTH_WIDE(...) PLENTH_WIDE_BY(SqlToSqlBuilder, __VA_ARGS__)
// One converter for the three binary targets; the target's own length rules are not told to the
// template.
#define PLENTH_BINARY(...)                                                                     \
    PLENTH_CELL(TDW_SQL_BINARY, __VA_ARGS__), PLENTH_CELL(TDW_SQL_VARBINARY, __VA_ARGS__),    \
        PLENTH_CELL(TDW_SQL_LONGVARBINARY, __VA_ARGS__)
#define PLENTH_EXACT(...)                                                                      \
    PLENTH_CELL(TDW_SQL_NUMERIC, __VA_ARGS__), PLENTH_CELL(TDW_SQL_DECIMAL, __VA_ARGS__)
// FLOAT and DOUBLE are both eight-byte values here, as SqlDataFactory stores both as double. REAL
// is stored as float and is listed by itself in the rows.
#define PLENTH_DOUBLES(...)                                                                    \
    PLENTH_CELL(TDW_SQL_FLOAT, __VA_ARGS__), PLENTH_CELL(TDW_SQL_DOUBLE, __VA_ARGS__)
// CVT<V> for the eight integer targets of value type V.
#define PLENTH_INTEGERS(CVT)                                                                   \
    PLENTH_CELL(TDW_SQL_STINYINT, CVT<signed char>),                                           \
        PLENTH_CELL(TDW_SQL_UTINYINT, CVT<unsigned char>),                                     \
        PLENTH_CELL(TDW_SQL_SSMALLINT, CVT<short>),                                            \
        PLENTH_CELL(TDW_SQL_USMALLINT, CVT<unsigned short>),                                   \
        PLENTH_CELL(TDW_SQL_SINTEGER, CVT<int>), PLENTH_CELL(TDW_SQL_UINTEGER, CVT<unsigned int>), \
        PLENTH_CELL(TDW_SQL_SBIGINT, CVT<long long>),                                          \
        PLENTH_CELL(TDW_SQL_UBIGINT, CVT<unsigned long long>)
// CVT<T> for the target types T of each interval group.
#define PLENTH_SINGLE_FIELDS(CVT)                                                              \
    PLENTH_CELL(TDW_SQL_INTERVAL_DAY, CVT<TDW_SQL_INTERVAL_DAY>),                              \
        PLENTH_CELL(TDW_SQL_INTERVAL_HOUR, CVT<TDW_SQL_INTERVAL_HOUR>),                        \
        PLENTH_CELL(TDW_SQL_INTERVAL_MINUTE, CVT<TDW_SQL_INTERVAL_MINUTE>),                    \
        PLENTH_CELL(TDW_SQL_INTERVAL_MONTH, CVT<TDW_SQL_INTERVAL_MONTH>),                      \
        PLENTH_CELL(TDW_SQL_INTERVAL_YEAR, CVT<TDW_SQL_INTERVAL_YEAR>)
// All seven targets get the same converter type, unlike the single-field group, where the target
// is a template argument. SECOND belongs to neither group, so the rows that use the two add a cell
// for it.
#define PLENTH_MULTI_FIELDS(...)                                                               \
    PLENTH_CELL(TDW_SQL_INTERVAL_DAY_TO_HOUR, __VA_ARGS__),                                    \
        PLENTH_CELL(TDW_SQL_INTERVAL_DAY_TO_MINUTE, __VA_ARGS__),                              \
        PLENTH_CELL(TDW_SQL_INTERVAL_DAY_TO_SECOND, __VA_ARGS__),                              \
        PLENTH_CELL(TDW_SQL_INTERVAL_HOUR_TO_MINUTE, __VA_ARGS__),                             \
        PLENTH_CELL(TDW_SQL_INTERVAL_HOUR_TO_SECOND, __VA_ARGS__),                             \
        PLENTH_CELL(TDW_SQL_INTERVAL_MINUTE_TO_SECOND, __VA_ARGS__),                           \
        PLENTH_CELL(TDW_SQL_INTERVAL_YEAR_TO_MONTH, __VA_ARGS__)
// The ten intervals made of day, hour, minute and second fields. With the three of the year-month
// group they cover all thirteen interval targets; text rows use both groups, interval rows just
// the group of their source.
#define PLENTH_DAY_TIME(CVT)                                                                   \
    PLENTH_CELL(TDW_SQL_INTERVAL_DAY, CVT<TDW_SQL_INTERVAL_DAY>),                              \
        PLENTH_CELL(TDW_SQL_INTERVAL_DAY_TO_HOUR, CVT<TDW_SQL_INTERVAL_DAY_TO_HOUR>),          \
        PLENTH_CELL(TDW_SQL_INTERVAL_DAY_TO_MINUTE, CVT<TDW_SQL_INTERVAL_DAY_TO_MINUTE>),      \
        PLENTH_CELL(TDW_SQL_INTERVAL_DAY_TO_SECOND, CVT<TDW_SQL_INTERVAL_DAY_TO_SECOND>),      \
        PLENTH_CELL(TDW_SQL_INTERVAL_HOUR, CVT<TDW_SQL_INTERVAL_HOUR>),                        \
        PLENTH_CELL(TDW_SQL_INTERVAL_HOUR_TO_MINUTE, CVT<TDW_SQL_INTERVAL_HOUR_TO_MINUTE>),    \
        PLENTH_CELL(TDW_SQL_INTERVAL_HOUR_TO_SECOND, CVT<TDW_SQL_INTERVAL_HOUR_TO_SECOND>),    \
        PLENTH_CELL(TDW_SQL_INTERVAL_MINUTE, CVT<TDW_SQL_INTERVAL_MINUTE>),                    \
        PLENTH_CELL(TDW_SQL_INTERVAL_MINUTE_TO_SECOND, CVT<TDW_SQL_INTERVAL_MINUTE_TO_SECOND>), \
        PLENTH_CELL(TDW_SQL_INTERVAL_SECOND, CVT<TDW_SQL_INTERVAL_SECOND>)
#define PLENTH_YEAR_MONTH(CVT)                                                                 \
    PLENTH_CELL(TDW_SQL_INTERVAL_MONTH, CVT<TDW_SQL_INTERVAL_MONTH>),                          \
        PLENTH_CELL(TDW_SQL_INTERVAL_YEAR, CVT<TDW_SQL_INTERVAL_YEAR>),                        \
        PLENTH_CELL(TDW_SQL_INTERVAL_YEAR_TO_MONTH, CVT<TDW_SQL_INTERVAL_YEAR_TO_MONTH>)

// Text sources (C: char* or wchar_t*), 40 cells.
template <typename C, template <typename> class ToInteger, template <typename> class ToApprox>
struct TextRow {
    // Fixes the character type and leaves the target open, since the interval macros write CVT<T>
    // with a single argument.
    template <TDWType T>
    using ToInterval = CharToIntervalCvt<C, T>;
    // The six character targets share one builder, which chooses its converter at build time from
    // the metadata. The array is a static constexpr member, which C++17 makes implicitly inline,
    // so RowOf can take its address without a separate definition. The other rows rely on this
    // too.
    static constexpr Cell cells[] = {
        {TDW_SQL_CHAR, &SqlToSqlIdentCharCvtBuilder},
        {TDW_SQL_VARCHAR, &SqlToSqlIdentCharCvtBuilder},
        {TDW_SQL_LONGVARCHAR, &SqlToSqlIdentCharCvtBuilder},
        {TDW_SQL_WCHAR, &SqlToSqlIdentCharCvtBuilder},
        {TDW_SQL_WVARCHAR, &SqlToSqlIdentCharCvtBuilder},
        {TDW_SQL_WLONGVARCHAR, &SqlToSqlIdentCharCvtBuilder},
        PLENTH_CELL(TDW_SQL_BIT, CharToBitCvt<C>),
        PLENTH_BINARY(VarLenToBinCvt<C>),
        PLENTH_EXACT(CharToExactNumCvt<C>),
        PLENTH_INTEGERS(ToInteger),
        PLENTH_CELL(TDW_SQL_REAL, ToApprox<float>),
        PLENTH_DOUBLES(ToApprox<double>),
        PLENTH_CELL(TDW_SQL_TYPE_DATE, CharToDateCvt<C>),
        PLENTH_CELL(TDW_SQL_TYPE_TIME, CharToTimeCvt<C>),
        PLENTH_CELL(TDW_SQL_TYPE_TIMESTAMP, CharToTimestampCvt<C>),
        PLENTH_DAY_TIME(ToInterval),
        PLENTH_YEAR_MONTH(ToInterval),
        PLENTH_CELL(TDW_SQL_GUID, CharToGuidCvt<C>),
    };
};

// BIT, 36 cells.
struct BitRow {
    template <typename V>
    using ToNumber = BitCvt<V>;
    // A bit is held as unsigned char, the same value type that SqlDataFactory gives TDW_SQL_BIT.
    template <TDWType T>
    using ToSingle = NumToSingleFieldIntervalCvt<unsigned char, T>;
    // BIT has no date, time, timestamp or GUID target. Bit to bit is a plain fixed-length copy,
    // while the other numeric targets go through BitCvt.
    static constexpr Cell cells[] = {
        PLENTH_NARROW(BitCvt<char*>),
        PLENTH_WIDE(BitCvt<wchar_t*>),
        PLENTH_CELL(TDW_SQL_BIT, IdentFixedLenCvt<unsigned char>),
        PLENTH_BINARY(BitCvt<unsigned char*>),
        PLENTH_EXACT(BitCvt<TDWExactNumericType>),
        PLENTH_INTEGERS(ToNumber),
        PLENTH_CELL(TDW_SQL_REAL, BitCvt<float>),
        PLENTH_DOUBLES(BitCvt<double>),
        PLENTH_SINGLE_FIELDS(ToSingle),
        PLENTH_CELL(TDW_SQL_INTERVAL_SECOND, NumToSecondIntervalCvt<unsigned char>),
        PLENTH_MULTI_FIELDS(NumToIntervalCvt),
    };
};

// Binary sources, 9 cells.
struct BinaryRow {
    // Binary data converts to text and to binary only. Binary to binary uses the same copying
    // converter as text whose encodings agree, with no encodings to compare.
    static constexpr Cell cells[] = {
        PLENTH_NARROW(BinaryCvt<char*>),
        PLENTH_WIDE(BinaryCvt<wchar_t*>),
        PLENTH_BINARY(IdentVarLenCvt),
    };
};

// Integer to integer: plain where every source value fits, Min or Max where
// only one bound can be passed, Range where both can.
template <typename S, typename V>
using IntegerToInteger = std::conditional_t<
    std::is_same<S, V>::value, IdentFixedLenCvt<S>,
    std::conditional_t<
        std::is_signed<S>::value,
        std::conditional_t<sizeof(V) >= sizeof(S),
                           std::conditional_t<std::is_signed<V>::value, NumToNumCvt<S, V>,
                                              NumToNumMinCvt<S, V>>,
                           NumToNumRangeCvt<S, V>>,
        std::conditional_t<(std::is_signed<V>::value && sizeof(V) > sizeof(S)) ||
                               (!std::is_signed<V>::value && sizeof(V) >= sizeof(S)),
                           NumToNumCvt<S, V>, NumToNumMaxCvt<S, V>>>>;

// The classes of one number source, by target group.
template <typename S>
struct IntegerSource {
    // Text cells are given as finished builder pointers, not converter types, because ExactSource
    // needs another builder for them. Signed and unsigned sources use different converter
    // templates.
    static constexpr Builder narrow = &SqlToSqlBuilder<
        std::conditional_t<std::is_signed<S>::value, NumToCharCvt<S>, UNumToCharCvt<S>>>;
    static constexpr Builder wide = &SqlToSqlBuilder<
        std::conditional_t<std::is_signed<S>::value, NumToWCharCvt<S>, UNumToWCharCvt<S>>>;
    using Bit = NumToBitCvt<S>;
    using Binary = FixedToBinaryCvt<S>;
    using Exact = NumToZORQExactNumCvt<S>;
    // With S = short: int takes the plain converter; unsigned int takes Min, as only negatives
    // fail; signed char takes Range, as -300 and 300 both fail; short itself is a copy. With S =
    // unsigned char: short is plain, while signed char takes Max, as 200 passes 127 but nothing
    // lies below -128.
    template <typename V>
    using Integer = IntegerToInteger<S, V>;
    using Real = NumToNumCvt<S, float>;
    using Double = NumToNumCvt<S, double>;
    template <TDWType T>
    using Single = NumToSingleFieldIntervalCvt<S, T>;
    using Second = NumToSecondIntervalCvt<S>;
};

// Offers the same member names as IntegerSource and ApproxSource, which is what NumberRow relies
// on: narrow, wide, Bit, Binary, Exact, Integer, Real, Double, Single and Second. A further kind
// of number source has to supply all ten, or NumberRow won't compile for it.
struct ExactSource {
    // Text from exact numbers depends on the leading-zero and truncate-zero flags, so both text
    // builders read the flags source when they are called. Text from integer and approximate
    // sources does without it.
    static constexpr Builder narrow = &SqlToSqlExactTextBuilder<ZORQExactNumToCharCvt>;
    static constexpr Builder wide = &SqlToSqlExactTextBuilder<ZORQExactNumToWCharCvt>;
    using Bit = NumToBitCvt<TDWExactNumericType>;
    using Binary = FixedToBinaryCvt<TDWExactNumericType>;
    using Exact = ZORQExactNumToZORQExactNumCvt;
    // One converter serves every integer target; the choice between plain, Min, Max and Range is
    // made for integer sources only.
    template <typename V>
    using Integer = ZORQExactNumToNumCvt<V>;
    using Real = ZORQExactNumToNumCvt<float>;
    using Double = ZORQExactNumToNumCvt<double>;
    template <TDWType T>
    using Single = NumToSingleFieldIntervalCvt<TDWExactNumericType, T>;
    using Second = NumToSecondIntervalCvt<TDWExactNumericType>;
};

// F is float for REAL and double for FLOAT and DOUBLE.
template <typename F>
struct ApproxSource {
    // Chooses which approximate target is a plain copy. For float, Real copies and Double widens;
    // for double, Real goes through DoubleToSingleCvt and Double copies.
    static constexpr bool isReal = std::is_same<F, float>::value;
    static constexpr Builder narrow = &SqlToSqlBuilder<ApproxNumToCharCvt<F>>;
    static constexpr Builder wide = &SqlToSqlBuilder<ApproxNumToWCharCvt<F>>;
    using Bit = ApproxNumToBitCvt<F>;
    using Binary = FixedToBinaryCvt<F>;
    using Exact = NumToZORQExactNumCvt<F>;
    template <typename V>
    using Integer = ApproxNumToNumCvt<F, V>;
    using Real = std::conditional_t<isReal, IdentFixedLenCvt<float>, DoubleToSingleCvt>;
    using Double = std::conditional_t<isReal, NumToNumCvt<float, double>, IdentFixedLenCvt<double>>;
    // Here SECOND is handled by the single-field template too, with the target as argument; the
    // integer and exact sources use NumToSecondIntervalCvt for it.
    template <TDWType T>
    using Single = ApproxNumToSingleFieldIntervalCvt<F, T>;
    using Second = ApproxNumToSingleFieldIntervalCvt<F, TDW_SQL_INTERVAL_SECOND>;
};

// Number sources, 36 cells.
template <typename K>
struct NumberRow {
    // K is a template parameter, so the inner "template" keyword is needed to make the compiler
    // read Integer as a template. The alias then gives the macros a one-argument name to write as
    // CVT<V>.
    template <typename V>
    using Integer = typename K::template Integer<V>;
    template <TDWType T>
    using Single = typename K::template Single<T>;
    // The targets are the same for all number sources; only the converters that K names differ.
    // The multi-field interval converter takes no source type at all, so it is shared by every
    // number row and by BIT.
    static constexpr Cell cells[] = {
        {TDW_SQL_CHAR, K::narrow},
        {TDW_SQL_VARCHAR, K::narrow},
        {TDW_SQL_LONGVARCHAR, K::narrow},
        {TDW_SQL_WCHAR, K::wide},
        {TDW_SQL_WVARCHAR, K::wide},
        {TDW_SQL_WLONGVARCHAR, K::wide},
        PLENTH_CELL(TDW_SQL_BIT, typename K::Bit),
        PLENTH_BINARY(typename K::Binary),
        PLENTH_EXACT(typename K::Exact),
        PLENTH_INTEGERS(Integer),
        PLENTH_CELL(TDW_SQL_REAL, typename K::Real),
        PLENTH_DOUBLES(typename K::Double),
        PLENTH_SINGLE_FIELDS(Single),
        PLENTH_CELL(TDW_SQL_INTERVAL_SECOND, typename K::Second),
        PLENTH_MULTI_FIELDS(NumToIntervalCvt),
    };
};

// TYPE_DATE, TYPE_TIME and TYPE_TIMESTAMP: 11, 11 and 12 cells.
struct DateRow {
    // A date has no TYPE_TIME target, though it can become a timestamp. Date to date is a
    // fixed-length copy, whereas the time and timestamp rows use their own converters even for the
    // same type.
    static constexpr Cell cells[] = {
        PLENTH_NARROW(DateCvt<char*>),
        PLENTH_WIDE(DateCvt<wchar_t*>),
        PLENTH_BINARY(FixedToBinaryCvt<TDWDate>),
        PLENTH_CELL(TDW_SQL_TYPE_DATE, IdentFixedLenCvt<TDWDate>),
        PLENTH_CELL(TDW_SQL_TYPE_TIMESTAMP, DateCvt<TDWTimestamp>),
    };
};

// Mirrors DateRow with no TYPE_DATE target. Both kinds of text go through the time builder so that
// the zero-fraction flag is honoured; the other cells take no flag.
struct TimeRow {
    static constexpr Cell cells[] = {
        PLENTH_NARROW_BY(SqlToSqlTimeTextBuilder, TimeCvt<char*>),
        PLENTH_WIDE_BY(SqlToSqlTimeTextBuilder, TimeCvt<wchar_t*>),
        PLENTH_BINARY(FixedToBinaryCvt<TDWTime>),
        PLENTH_CELL(TDW_SQL_TYPE_TIME, TimeCvt<TDWTime>),
        PLENTH_CELL(TDW_SQL_TYPE_TIMESTAMP, TimeCvt<TDWTimestamp>),
    };
};

// The only one of the three with both a date and a time target, which accounts for its extra cell.
// Its text cells ask for the timestamp flag, not the time flag.
struct TimestampRow {
    static constexpr Cell cells[] = {
        PLENTH_NARROW_BY(SqlToSqlTimestampTextBuilder, TimestampCvt<char*>),
        PLENTH_WIDE_BY(SqlToSqlTimestampTextBuilder, TimestampCvt<wchar_t*>),
        PLENTH_BINARY(FixedToBinaryCvt<TDWTimestamp>),
        PLENTH_CELL(TDW_SQL_TYPE_DATE, TimestampCvt<TDWDate>),
        PLENTH_CELL(TDW_SQL_TYPE_TIME, TimestampCvt<TDWTime>),
        PLENTH_CELL(TDW_SQL_TYPE_TIMESTAMP, TimestampCvt<TDWTimestamp>),
    };
};

// Interval sources of value type V: text (with the padding flag), exact and
// integer targets through ToOther, binary, and the intervals of the source's
// group through ToInterval. Day-time 29 cells, year-month 22.
#define PLENTH_INTERVAL_OTHER_CELLS                                                            \
    PLENTH_NARROW_BY(SqlToSqlPaddingBuilder, ToOther<char*>),                                  \
        PLENTH_WIDE_BY(SqlToSqlPaddingBuilder, ToOther<wchar_t*>),                             \
        PLENTH_EXACT(ToOther<TDWExactNumericType>), PLENTH_INTEGERS(ToOther),                  \
        PLENTH_BINARY(FixedToBinaryCvt<V>)

// The parameters V and ToOther must keep these names, because PLENTH_INTERVAL_OTHER_CELLS refers
// to them literally. V should be the value type that SqlDataFactory stores for the source, as the
// binary converter is instantiated on it.
template <typename V, template <typename> class ToOther, template <TDWType> class ToInterval>
struct DayTimeRow {
    // ToOther supplies 16 cells, six text, two exact and eight integer, and binary adds three.
    // With ten day-time targets that makes 29. No year-month interval is among them.
    static constexpr Cell cells[] = {PLENTH_INTERVAL_OTHER_CELLS, PLENTH_DAY_TIME(ToInterval)};
};

// The counterpart for MONTH, YEAR and YEAR TO MONTH. It repeats the nineteen common cells and adds
// three interval targets, so no conversion leads from here to a day-time interval. The parameter
// names are bound by the same macro.
template <typename V, template <typename> class ToOther, template <TDWType> class ToInterval>
struct YearMonthRow {
    static constexpr Cell cells[] = {PLENTH_INTERVAL_OTHER_CELLS, PLENTH_YEAR_MONTH(ToInterval)};
};

// GUID, 7 cells.
struct GuidRow {
    // Text and GUID are the only targets; a binary target has no cell.
    static constexpr Cell cells[] = {
        PLENTH_NARROW(GuidToCharCvt<char*>),
        PLENTH_WIDE(GuidToCharCvt<wchar_t*>),
        PLENTH_CELL(TDW_SQL_GUID, IdentFixedLenCvt<TDWGuid>),
    };
};

#undef PLENTH_INTERVAL_OTHER_CELLS
#undef PLENTH_YEAR_MONTH
#undef PLENTH_DAY_TIME
#undef PLENTH_MULTI_FIELDS
#undef PLENTH_SINGLE_FIELDS
#undef PLENTH_INTEGERS
#undef PLENTH_DOUBLES
#undef PLENTH_EXACT
#undef PLENTH_BINARY
#undef PLENTH_WIDE
#undef PLENTH_NARROW
#undef PLENTH_WIDE_BY
#undef PLENTH_NARROW_BY
#undef PLENTH_CELL
#undef PLENTH_CELL_BY

// One source type with its cells. The pointer refers to a static array and owns nothing; source
// types of the same kind point to the same array, as NUMERIC and DECIMAL do.
struct Row {
    TDWType source;
    const Cell* cells;
    size_t count;
};

template <typename R>
constexpr Row RowOf(TDWType in_source)
{
    // The count comes from the array's type, so it follows when a cell is added or removed. It has
    // to be taken here, since Row keeps a bare pointer from which the length can't be found.
    return Row{in_source, R::cells, sizeof(R::cells) / sizeof(Cell)};
}

using NarrowTextRow = TextRow<char*, CharToNumCvt, CharToApproxNumCvt>;
using WideTextRow = TextRow<wchar_t*, WCharToNumCvt, WCharToApproxNumCvt>;

// S is the source type that becomes the table index, V its value type, OTHER the converters to
// text and numbers, TO the converters to intervals. DAY, HOUR and MINUTE have the same V and
// OTHER, so only TO tells them apart, and a wrong TO would still compile.
#define PLENTH_DAY_TIME_ROW(S, V, OTHER, TO)                                                   \
    RowOf<DayTimeRow<V, OTHER, TO>>(S)
#define PLENTH_YEAR_MONTH_ROW(S, V, OTHER, TO)                                                 \
    RowOf<YearMonthRow<V, OTHER, TO>>(S)

// Forty rows, one for each SQL TDW number from 39 to 78. Their order has no effect, as every row
// carries its own source. All initialisers are constant expressions, so the list is ready before
// any dynamic initialisation runs and can be used by static objects elsewhere.
const Row kRows[] = {
    RowOf<NarrowTextRow>(TDW_SQL_CHAR),
    RowOf<NarrowTextRow>(TDW_SQL_VARCHAR),
    RowOf<NarrowTextRow>(TDW_SQL_LONGVARCHAR),
    RowOf<WideTextRow>(TDW_SQL_WCHAR),
    RowOf<WideTextRow>(TDW_SQL_WVARCHAR),
    RowOf<WideTextRow>(TDW_SQL_WLONGVARCHAR),
    RowOf<BitRow>(TDW_SQL_BIT),
    RowOf<BinaryRow>(TDW_SQL_BINARY),
    RowOf<BinaryRow>(TDW_SQL_VARBINARY),
    RowOf<BinaryRow>(TDW_SQL_LONGVARBINARY),
    RowOf<NumberRow<ExactSource>>(TDW_SQL_NUMERIC),
    RowOf<NumberRow<ExactSource>>(TDW_SQL_DECIMAL),
    RowOf<NumberRow<IntegerSource<signed char>>>(TDW_SQL_STINYINT),
    RowOf<NumberRow<IntegerSource<unsigned char>>>(TDW_SQL_UTINYINT),
    RowOf<NumberRow<IntegerSource<short>>>(TDW_SQL_SSMALLINT),
    RowOf<NumberRow<IntegerSource<unsigned short>>>(TDW_SQL_USMALLINT),
    RowOf<NumberRow<IntegerSource<int>>>(TDW_SQL_SINTEGER),
    RowOf<NumberRow<IntegerSource<unsigned int>>>(TDW_SQL_UINTEGER),
    RowOf<NumberRow<IntegerSource<long long>>>(TDW_SQL_SBIGINT),
    RowOf<NumberRow<IntegerSource<unsigned long long>>>(TDW_SQL_UBIGINT),
    RowOf<NumberRow<ApproxSource<float>>>(TDW_SQL_REAL),
    RowOf<NumberRow<ApproxSource<double>>>(TDW_SQL_FLOAT),
    RowOf<NumberRow<ApproxSource<double>>>(TDW_SQL_DOUBLE),
    RowOf<DateRow>(TDW_SQL_TYPE_DATE),
    RowOf<TimeRow>(TDW_SQL_TYPE_TIME),
    RowOf<TimestampRow>(TDW_SQL_TYPE_TIMESTAMP),
    PLENTH_DAY_TIME_ROW(TDW_SQL_INTERVAL_DAY, TDWSingleFieldInterval, STSIntervalSingleFieldCvt,
                        STSIntervalDayToIntervalCvt),
    PLENTH_DAY_TIME_ROW(TDW_SQL_INTERVAL_DAY_TO_HOUR, TDWDayHourInterval, STSIntervalDayHourCvt,
                        STSIntervalDayHourToIntervalCvt),
    PLENTH_DAY_TIME_ROW(TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDWDayMinuteInterval,
                        STSIntervalDayMinuteCvt, STSIntervalDayMinuteToIntervalCvt),
    PLENTH_DAY_TIME_ROW(TDW_SQL_INTERVAL_DAY_TO_SECOND, TDWDaySecondInterval,
                        STSIntervalDaySecondCvt, STSIntervalDaySecondToIntervalCvt),
    PLENTH_DAY_TIME_ROW(TDW_SQL_INTERVAL_HOUR, TDWSingleFieldInterval, STSIntervalSingleFieldCvt,
                        STSIntervalHourToIntervalCvt),
    PLENTH_DAY_TIME_ROW(TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDWHourMinuteInterval,
                        STSIntervalHourMinuteCvt, STSIntervalHourMinuteToIntervalCvt),
    PLENTH_DAY_TIME_ROW(TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDWHourSecondInterval,
                        STSIntervalHourSecondCvt, STSIntervalHourSecondToIntervalCvt),
    PLENTH_DAY_TIME_ROW(TDW_SQL_INTERVAL_MINUTE, TDWSingleFieldInterval,
                        STSIntervalSingleFieldCvt, STSIntervalMinuteToIntervalCvt),
    PLENTH_DAY_TIME_ROW(TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDWMinuteSecondInterval,
                        STSIntervalMinuteSecondCvt, STSIntervalMinuteSecondToIntervalCvt),
    PLENTH_DAY_TIME_ROW(TDW_SQL_INTERVAL_SECOND, TDWSecondInterval, STSIntervalSecondCvt,
                        STSIntervalSecondToIntervalCvt),
    PLENTH_YEAR_MONTH_ROW(TDW_SQL_INTERVAL_MONTH, TDWSingleFieldInterval,
                          STSIntervalSingleFieldCvt, STSIntervalMonthToIntervalCvt),
    PLENTH_YEAR_MONTH_ROW(TDW_SQL_INTERVAL_YEAR, TDWSingleFieldInterval,
                          STSIntervalSingleFieldCvt, STSIntervalYearToIntervalCvt),
    PLENTH_YEAR_MONTH_ROW(TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDWYearMonthInterval,
                          STSIntervalYearMonthCvt, STSIntervalYearMonthToIntervalCvt),
    RowOf<GuidRow>(TDW_SQL_GUID),
};

#undef PLENTH_YEAR_MONTH_ROW
#undef PLENTH_DAY_TIME_ROW

}  // namespace

// Fills only the pairs that have a cell, 1168 in all. Other pairs, such as GUID to TYPE_DATE, keep
// what the caller had there, so the table must be cleared beforehand if an empty slot is to mean
// "no conversion". The flags source isn't used here; a builder receives one when it is called.
void InitializeSqlToSqlConverterTable(
    IConversionFlagsSource*,
    SqlConverterFactory::SqlToSqlBuilder (*io_table)[SqlConverterFactory::TABLE_DIMENSION])
{
    // The first index is the source and the second the target, both raw TDWType numbers with no
    // offset taken off, so TABLE_DIMENSION has to be greater than TDW_SQL_GUID, which is 78. If a
    // pair were listed twice, the later cell would win.
    for (const Row& row : kRows)
        for (size_t i = 0; i < row.count; ++i)
            io_table[row.source][row.cells[i].target] = row.cells[i].builder;
}

}  // namespace Support
}  // namespace Talvik
