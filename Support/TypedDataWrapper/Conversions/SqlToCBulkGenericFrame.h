// The builder of one generic bulk pair and the lookup of a source family.
// For the family translation units only: each defines the constexpr
// predicate InFamily(TDWType) before expanding PLENTH_SQLTOC_BULK_FAMILY.
#pragma once

#include "AutoPtr.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctor.h"
#include "TypedDataWrapper/Conversions/SqlToCBuildRecipes.h"
#include "TypedDataWrapper/Conversions/SqlToCBulkGenericBuilders.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace Support {
namespace BulkGeneric {

// The converter is allocated first (a character-to-interval functor makes
// its literal parser with it), then filled; the padding flag is asked last.
// A throw at either step frees the converter.
template <TDWType S, TDWType T>
AutoPtr<ISqlToCBulkConverter> Build(IConversionFlagsSource& in_flags,
                                    const SqlTypeMetadata& in_source,
                                    const SqlCTypeMetadata& in_target)
{
    using Functor = SqlToCFunctor<S, T, void>;
    using Converter = SqlToCBulkConverter<Functor, false>;
    const SqlToCBuild::Inputs inputs{in_source, in_target,
                                     SqlToCBuild::TargetCapacity(in_source, in_target),
                                     SqlToCBuild::IsSameIntervalKind(S, T)};
    AutoPtr<Converter> converter(new Converter());
    SqlToCBuild::Fill<S>(converter->m_functor, inputs);
    if constexpr (BulkConverterDetail::BulkTakesPadFlag<Functor>::value)
        converter->m_padLeadingField = in_flags.IsPaddingIntervalLeadingField();
    else if constexpr (BulkConverterDetail::BulkPadFlagInFunctor<Functor>::value)
        converter->m_functor.m_padLeadingField = in_flags.IsPaddingIntervalLeadingField();
    return AutoPtr<ISqlToCBulkConverter>(converter.Detach());
}

struct Cell {
    int source;
    int target;
    SqlToCBulkGenericBuilder builder;
};

inline SqlToCBulkGenericBuilder Find(const Cell* in_begin, const Cell* in_end, int in_source,
                                     int in_target)
{
    for (const Cell* c = in_begin; c != in_end; ++c)
        if (c->source == in_source && c->target == in_target)
            return c->builder;
    return nullptr;
}

// The builder of a pair the family takes; no code for the others.
template <TDWType S, TDWType T, bool Take>
constexpr SqlToCBulkGenericBuilder Pick()
{
    if constexpr (Take)
        return &Build<S, T>;
    else
        return nullptr;
}

}  // namespace BulkGeneric
}  // namespace Support
}  // namespace Talvik

// A cell of the family's table: the pairs of other families, and the pairs
// without a bulk converter, come out as a cell of source -1 that matches
// nothing and instantiates nothing.
#define PLENTH_SQLTOC_BULK_CELL(S, T, M, H, R)                                            \
    BulkGeneric::Cell{InFamily(S) && IsGenericBulkPair(S, T, R) ? int(S) : -1, int(T),     \
                      BulkGeneric::Pick<S, T, InFamily(S) && IsGenericBulkPair(S, T, R)>()},

// The body of a family's lookup.
#define PLENTH_SQLTOC_BULK_FAMILY(IN_SOURCE, IN_TARGET)                                  \
    static const BulkGeneric::Cell cells[] = {                                           \
        PLENTH_SQLTOC_BULK_GENERIC_SOURCE_PAIRS(PLENTH_SQLTOC_BULK_CELL)};               \
    return BulkGeneric::Find(cells, cells + sizeof cells / sizeof cells[0], IN_SOURCE,   \
                             IN_TARGET);
