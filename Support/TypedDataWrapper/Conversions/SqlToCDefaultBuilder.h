// The default builders of the SQL-to-C table: one Builder body for every
// pair, filling its functor by the recipes of SqlToCBuildRecipes.h.
// For the family translation units of the table only.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctor.h"
#include "TypedDataWrapper/Conversions/SqlToCBuildRecipes.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/ZorqSqlToCConverter.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

namespace {

// The builder of one default pair. Flags come from the source metadata's
// flags source first, then from the passed one, whose answers win. Metadata
// made by a factory without a flags source has none to ask: its flags stay
// false rather than being read through a null pointer. A throw at any step
// leaves nothing behind.
template <TDWType S, TDWType T>
struct ZorqSqlToCDefaultBuilder {
    typedef SqlToCFunctor<S, T, void> Functor;
    typedef ZorqSqlToCConverter<Functor> Converter;

    static AutoPtr<ISqlToCConverter> Builder(const SqlTypeMetadata& in_source,
                                             const SqlCTypeMetadata& in_target,
                                             IConversionFlagsSource* in_flags)
    {
        const SqlToCBuild::Inputs inputs{in_source, in_target,
                                         SqlToCBuild::TargetCapacity(in_source, in_target),
                                         SqlToCBuild::IsSameIntervalKind(S, T)};
        AutoPtr<Converter> converter(new Converter());
        Functor& functor = converter->GetFunctor();
        SqlToCBuild::Fill<S>(functor, inputs);
        constexpr bool hasFlags = SqlToCBuild::HasFlags<S>(static_cast<Functor*>(nullptr));
        if constexpr (hasFlags) {
            IConversionFlagsSource* own = in_source.GetConversionFlagsSource();
            if (own)
                SqlToCBuild::AskFlags<S>(&functor, *own);
        }
        converter->SetInitialTargetLength(inputs.capacity);
        if constexpr (hasFlags) {
            if (in_flags)
                SqlToCBuild::AskFlags<S>(&functor, *in_flags);
        }
        return AutoPtr<ISqlToCConverter>(converter.Detach());
    }
};

}  // namespace

// Stores the builder of a registered pair (R = 1) into its cell.
#define PLENTH_SQLTOC_STORE_0(TABLE, S, T)
#define PLENTH_SQLTOC_STORE_1(TABLE, S, T) \
    TABLE[SqlConverterFactory::Index(S, T)] = &ZorqSqlToCDefaultBuilder<S, T>::Builder;

namespace {
// The same for the pairs of a shared list that belong to this translation
// unit's family (Take): the others are not instantiated here.
template <TDWType S, TDWType T, bool Take>
void StoreIf(SqlConverterFactory::SqlToCBuilder* io_table)
{
    if constexpr (Take)
        io_table[SqlConverterFactory::Index(S, T)] = &ZorqSqlToCDefaultBuilder<S, T>::Builder;
}
}  // namespace

// The entry of a shared pair list for a family translation unit: stores the
// pair when its source is the unit's (InFamily, a constexpr predicate the
// unit defines) and the pair is registered.
#define PLENTH_SQLTOC_STORE_FAMILY(S, T, M, H, R) StoreIf<S, T, InFamily(S) && R>(io_table);

// The fills of the family translation units.
void FillSqlToCTemporalBuilders(SqlConverterFactory::SqlToCBuilder* io_table);
void FillSqlToCExactBuilders(SqlConverterFactory::SqlToCBuilder* io_table);
void FillSqlToCIntegerBuilders(SqlConverterFactory::SqlToCBuilder* io_table);
void FillSqlToCApproxBuilders(SqlConverterFactory::SqlToCBuilder* io_table);
void FillSqlToCNarrowCharBuilders(SqlConverterFactory::SqlToCBuilder* io_table);
void FillSqlToCWideCharBuilders(SqlConverterFactory::SqlToCBuilder* io_table);
void FillSqlToCYearMonthBuilders(SqlConverterFactory::SqlToCBuilder* io_table);
void FillSqlToCDayTimeFieldBuilders(SqlConverterFactory::SqlToCBuilder* io_table);
void FillSqlToCDayTimeMultiBuilders(SqlConverterFactory::SqlToCBuilder* io_table);

}  // namespace Support
}  // namespace Talvik
