// The builder of one server-text bulk pair, and the fill of a source group
// from the pair list. For the group translation units only: each defines
// the constexpr predicate InFamily(int) before expanding
// PGO_FROM_TEXT_FAMILY_FILL.
#pragma once

#include "ConvertFromCharFunctor.h"
#include "PGOFromTextBulkCells.h"
#include "PGOSqlToCBulkBuilderFuncGenerator.h"
#include "PGOSqlToCBulkPairs.h"
#include "TypedDataWrapper/ConversionFunctors/SqlApproxNumToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlDateTimeToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlGuidToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntegerToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlNumericToCFunctor.h"
#include "TypedDataWrapper/Conversions/SqlToCBuildRecipes.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"

namespace Talvik {
namespace PostgreSQLODBC {
namespace FromTextBulk {

// The converter and value of each server-text source.
template <int S>
struct Source;
// Source is declared above without a body, so a FROM_TEXT pair whose SQL type has no entry below
// fails to compile. The arguments must not contain a bare comma, which the preprocessor would take
// as a separator.
#define PGO_FROM_TEXT_SOURCE(S, C, V)  \
    template <>                        \
    struct Source<Support::S> {        \
        using Converter = C;           \
        using Value = V;               \
    };
PGO_FROM_TEXT_SOURCE(TDW_SQL_NUMERIC, NumericConverter<Support::TDWExactNumericType>,
                     Support::TDWExactNumericType)
PGO_FROM_TEXT_SOURCE(TDW_SQL_DECIMAL, NumericConverter<Support::TDWExactNumericType>,
                     Support::TDWExactNumericType)
PGO_FROM_TEXT_SOURCE(TDW_SQL_STINYINT, IntegerConverter<signed char>, signed char)
PGO_FROM_TEXT_SOURCE(TDW_SQL_UTINYINT, IntegerConverter<unsigned char>, unsigned char)
PGO_FROM_TEXT_SOURCE(TDW_SQL_SSMALLINT, IntegerConverter<short>, short)
PGO_FROM_TEXT_SOURCE(TDW_SQL_USMALLINT, IntegerConverter<unsigned short>, unsigned short)
PGO_FROM_TEXT_SOURCE(TDW_SQL_SINTEGER, IntegerConverter<int>, int)
PGO_FROM_TEXT_SOURCE(TDW_SQL_UINTEGER, IntegerConverter<unsigned int>, unsigned int)
PGO_FROM_TEXT_SOURCE(TDW_SQL_SBIGINT, IntegerConverter<long long>, long long)
PGO_FROM_TEXT_SOURCE(TDW_SQL_UBIGINT, IntegerConverter<unsigned long long>, unsigned long long)
PGO_FROM_TEXT_SOURCE(TDW_SQL_REAL, FloatConverter<float>, float)
PGO_FROM_TEXT_SOURCE(TDW_SQL_FLOAT, FloatConverter<double>, double)
PGO_FROM_TEXT_SOURCE(TDW_SQL_DOUBLE, FloatConverter<double>, double)
PGO_FROM_TEXT_SOURCE(TDW_SQL_TYPE_DATE, DateStructConverter, Support::TDWDate)
PGO_FROM_TEXT_SOURCE(TDW_SQL_TYPE_TIME, StructConverter<Support::TDWTime>, Support::TDWTime)
PGO_FROM_TEXT_SOURCE(TDW_SQL_TYPE_TIMESTAMP, TimestampStructConverter, Support::TDWTimestamp)
PGO_FROM_TEXT_SOURCE(TDW_SQL_GUID, StructConverter<Support::TDWGuid>, Support::TDWGuid)
#undef PGO_FROM_TEXT_SOURCE

inline NoParseSettings ParseSettings(const Support::SqlTypeMetadata&, const NoParseSettings*)
{
    // The unnamed pointer only selects the overload by its type; callers pass null and it is not
    // read. Sources without parse settings get this empty object.
    return NoParseSettings();
}
// Money is told by the column's data source type, as row by row.
inline MoneyParseSettings ParseSettings(const Support::SqlTypeMetadata& in_source,
                                        const MoneyParseSettings*)
{
    MoneyParseSettings settings;
    settings.m_isMoney = in_source.GetDataSourceType() == PGO_MONEY_TYPE;
    return settings;
}

// The pair list and the tables work with plain integers, so both types are cast back to TDWType
// here before the functor is named.
template <int S, int C>
using Functor = ConvertFromCharFunctor<static_cast<Support::TDWType>(S),
                                       static_cast<Support::TDWType>(C),
                                       typename Source<S>::Converter, typename Source<S>::Value>;

}  // namespace FromTextBulk

// The conversion settings come from the two metadata objects by the
// row-by-row recipes; none of these pairs asks a conversion flag.
template <int S, int C>
Support::AutoPtr<Support::ISqlToCBulkConverter> PGOSqlToCBulkConverterFunctorMap::BuildFromText(
    DSI::IConnection&, const Support::SqlTypeMetadata& in_source,
    const Support::SqlCTypeMetadata& in_target)
{
    constexpr Support::TDWType s = static_cast<Support::TDWType>(S);
    using F = FromTextBulk::Functor<S, C>;
    using Settings = typename F::Settings;
    // The conversion starts out default-built and gets its settings from Fill, which therefore has
    // to run before the conversion is handed to F.
    typename F::Conversion conversion;
    // The connection parameter is unnamed and unused, so a flag could not be looked up here. The
    // assertion stops the build if a pair in the list ever needs one.
    static_assert(!Support::SqlToCBuild::HasFlags<s>(&conversion), "no flags are asked");
    const Support::SqlToCBuild::Inputs inputs{
        in_source, in_target, Support::SqlToCBuild::TargetCapacity(in_source, in_target), false};
    Support::SqlToCBuild::Fill<s>(conversion, inputs);
    const Settings settings =
        FromTextBulk::ParseSettings(in_source, static_cast<const Settings*>(nullptr));
    // Functors with a non-finite path take a third argument, built from the same inputs as the
    // main conversion so that both see one capacity. The branch is chosen at compile time, because
    // the two kinds of functor are constructed with different arguments.
    if constexpr (F::HAS_NON_FINITE) {
        return Support::AutoPtr<Support::ISqlToCBulkConverter>(
            new Support::SqlToCBulkConverter<F, false>(
                F(conversion, settings,
                  MakeNonFiniteConversion<static_cast<Support::TDWType>(C)>(inputs))));
    } else {
        return Support::AutoPtr<Support::ISqlToCBulkConverter>(
            new Support::SqlToCBulkConverter<F, false>(F(conversion, settings)));
    }
}

namespace FromTextBulk {

// Take is a template argument so that a pair outside the group never names its builder. Each
// group's translation unit thus instantiates only its own converters, although it walks the whole
// pair list.
template <int S, int C, bool Take>
inline void StoreIf(int in_first, int in_last, PGOBulkRows io_rows)
{
    if constexpr (Take) {
        // Rows count from the start of the requested range, columns directly from the C type. With
        // a range of 49 to 64, type 62 goes to row 13; a type below 49 would give a negative row,
        // so the range test must come before the store.
        if (S >= in_first && S <= in_last)
            io_rows[S - in_first][C] = &PGOSqlToCBulkBuilder<S, C>::Builder;
    }
}

}  // namespace FromTextBulk
}  // namespace PostgreSQLODBC
}  // namespace Talvik

// The body of a group's fill: the group's FROM_TEXT pairs of the list.
#define PGO_FROM_TEXT_STORE(S, C, K)                                                          \
    FromTextBulk::StoreIf<S, C, PGOBulkFunctorKind::K == PGOBulkFunctorKind::FROM_TEXT &&    \
                                    InFamily(S)>(in_firstSqlType, in_lastSqlType, io_rows);
// Expands to one StoreIf statement per pair, so the enclosing function must name its parameters
// in_firstSqlType, in_lastSqlType and io_rows. A pair with SQL type 49 is stored by the group
// whose InFamily accepts 49 and becomes an empty call in the date and time group.
#define PGO_FROM_TEXT_FAMILY_FILL PGO_SQLTOC_BULK_PAIRS(PGO_FROM_TEXT_STORE)
