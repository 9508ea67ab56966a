// The default table's cells of the typed sources (exact, integer and
// approximate numbers, dates, times, timestamps and GUIDs): a bulk converter
// over the generic functor of the pair, on the SQL type's own value. For the
// default factory's translation units only; each group unit defines the
// constexpr predicate InGroup(TDWType) before expanding
// DSI_DEFAULT_TYPED_GROUP_FILL.
#pragma once

#include "AutoPtr.h"
#include "Client/DSIMultiPartDefaultSqlToCBulkConverterFactory.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctorPairs.h"
#include "TypedDataWrapper/Conversions/SqlToCBuildRecipes.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"

namespace Talvik {
namespace DSI {

using DefaultBulkRows = SqlToCBulkBuilder (*)[SQLTOC_BULK_COLUMNS];

// The typed pairs of the functor list, X(S, T, M, H, R).
#define DSI_DEFAULT_TYPED_SOURCE_PAIRS(X)   \
    PLENTH_SQLTOC_NUMBER_SOURCE_PAIRS(X)    \
    PLENTH_SQLTOC_DATETIME_SOURCE_PAIRS(X)  \
    PLENTH_SQLTOC_GUID_PAIRS(X)

// A registered pair has a bulk converter, except NUMERIC and DECIMAL into
// C LONG (their C SLONG converters serve SQL_C_LONG bindings).
// SINTEGER into C INTERVAL_MINUTE_TO_SECOND keeps its cell, as in the
// driver's table (PGOSqlToCBulkPairs.h): every other integer source converts
// that pair in bulk, and a gap for SINTEGER alone would make an int column,
// and only it, refuse the binding's bulk road, NULL rows included.
constexpr bool IsDefaultTypedBulkPair(Support::TDWType in_source, Support::TDWType in_target,
                                      int in_registered)
{
    return in_registered == 1 &&
           !((in_source == Support::TDW_SQL_NUMERIC || in_source == Support::TDW_SQL_DECIMAL) &&
             in_target == Support::TDW_C_LONG);
}

// The fills of the group units; each writes only its group's cells whose SQL
// type lies in the range.
void FillDefaultExactApproxBulkCells(int in_first, int in_last, DefaultBulkRows io_rows);
void FillDefaultSignedIntegerBulkCells(int in_first, int in_last, DefaultBulkRows io_rows);
void FillDefaultUnsignedIntegerBulkCells(int in_first, int in_last, DefaultBulkRows io_rows);
void FillDefaultDoubleToMaxBulkCells(int in_first, int in_last, DefaultBulkRows io_rows);

// The functor is filled from the two metadata objects by the row-by-row
// recipes. A pair with conversion flags takes them from the source
// metadata's flags source, then from the connection, whose answers stay.
// A throw at any step frees the converter.
template <int S, int C>
Support::AutoPtr<Support::ISqlToCBulkConverter> DSISqlToCBulkConverterFunctorMap::BuildTyped(
    IConnection& in_connection, const Support::SqlTypeMetadata& in_source,
    const Support::SqlCTypeMetadata& in_target)
{
    constexpr Support::TDWType source = static_cast<Support::TDWType>(S);
    using Functor = DSISqlToCBulkConverterFunctorMap::Functor<S, C>;
    using Converter = Support::SqlToCBulkConverter<Functor, false>;
    namespace build = Support::SqlToCBuild;
    const build::Inputs inputs{in_source, in_target, build::TargetCapacity(in_source, in_target),
                               false};
    Support::AutoPtr<Converter> converter(new Converter());
    build::Fill<source>(converter->m_functor, inputs);
    if constexpr (build::HasFlags<source>(static_cast<Functor*>(nullptr))) {
        if (Support::IConversionFlagsSource* own = in_source.GetConversionFlagsSource())
            build::AskFlags<source>(&converter->m_functor, *own);
        build::AskFlags<source>(&converter->m_functor, in_connection);
    }
    return Support::AutoPtr<Support::ISqlToCBulkConverter>(converter.Detach());
}

namespace DefaultTypedBulk {

template <Support::TDWType S, Support::TDWType T, bool Take>
inline void StoreIf(int in_first, int in_last, DefaultBulkRows io_rows)
{
    if constexpr (Take) {
        if (S >= in_first && S <= in_last)
            io_rows[S - in_first][T] = &DefaultSqlToCBulkBuilder<S, T>::Builder;
    }
}

}  // namespace DefaultTypedBulk
}  // namespace DSI
}  // namespace Talvik

// The body of a group's fill: the group's typed pairs of the list.
#define DSI_DEFAULT_TYPED_STORE(S, T, M, H, R)                                             \
    DefaultTypedBulk::StoreIf<S, T, InGroup(S) && IsDefaultTypedBulkPair(S, T, R)>(in_first, \
                                                                                  in_last,  \
                                                                                  io_rows);
#define DSI_DEFAULT_TYPED_GROUP_FILL DSI_DEFAULT_TYPED_SOURCE_PAIRS(DSI_DEFAULT_TYPED_STORE)
