// The SQL-to-C builder table: the character identity builder and the fill,
// which takes the default builders from one function per source family. The
// 875 default builders instantiate a functor and a converter each; one
// translation unit per family (SqlToC*Builders.cpp) holds only that family's
// instantiations, so the families compile in parallel and a change to one
// recompiles only it, where a single unit would rebuild all 875 at once.
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"

#include "EncodingInfo.h"
#include "SqlToCDefaultBuilder.h"
#include "TypedDataWrapper/ConversionFunctors/CharToCharFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctorPairs.h"
#include "TypedDataWrapper/Conversions/SqlToCBuildRecipes.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"

namespace Talvik {
namespace Support {

namespace {

template <typename F>
AutoPtr<ISqlToCConverter> MakeIdentity(F&& in_functor, int32_t in_capacity)
{
    AutoPtr<ZorqSqlToCConverter<F>> converter(new ZorqSqlToCConverter<F>(std::move(in_functor)));
    converter->SetInitialTargetLength(in_capacity);
    return AutoPtr<ISqlToCConverter>(converter.Detach());
}

template <int N>
AutoPtr<ISqlToCConverter> MakeCopy(int32_t in_capacity)
{
    CharToCharIdentEncCvtFunctor<N> functor;
    functor.m_targetLength = in_capacity;
    return MakeIdentity(std::move(functor), in_capacity);
}

// Character data into C CHAR or C WCHAR: a copy of code units when the two
// encodings agree, else a transcoding whose stream converter is made at the
// first value.
AutoPtr<ISqlToCConverter> SqlToCIdentCharCvtBuilder(const SqlTypeMetadata& in_source,
                                                    const SqlCTypeMetadata& in_target,
                                                    IConversionFlagsSource*)
{
    const int32_t capacity = SqlToCBuild::TargetCapacity(in_source, in_target);
    const EncodingType sourceEncoding = in_source.GetEncoding();
    if (in_target.GetEncoding() == sourceEncoding) {
        switch (EncodingInfo::GetNumBytesInCodeUnit(sourceEncoding)) {
        case 1: return MakeCopy<1>(capacity);
        case 2: return MakeCopy<2>(capacity);
        default: return MakeCopy<4>(capacity);
        }
    }
    return MakeIdentity(CharToFromWCharCvtFunctor(sourceEncoding, in_target.GetEncoding()),
                        capacity);
}

}  // namespace

int32_t SqlToCBuild::TargetCapacity(const SqlTypeMetadata& in_source,
                                    const SqlCTypeMetadata& in_target)
{
    if (in_target.IsFixedLength())
        return in_target.GetFixedCapacity();
    if (in_target.GetTDWType() == TDW_C_DEFAULT) {
        const int32_t fixed = SqlCTypeMetadataFactory::GetStandardFixedCapacity(
            TypeConversionInfo::GetCDefaultType(in_source.GetTDWType()));
        if (fixed > 0)
            return fixed;
    }
    return static_cast<int32_t>(in_target.GetOctetLength());
}

void InitializeSqlToCConverterTable(IConversionFlagsSource*,
                                    SqlConverterFactory::SqlToCBuilder* io_table)
{
#define PLENTH_SQLTOC_IDENTITY_STORE(S, T) \
    io_table[SqlConverterFactory::Index(S, T)] = &SqlToCIdentCharCvtBuilder;
    PLENTH_SQLTOC_CHAR_TO_CHAR_CELLS(PLENTH_SQLTOC_IDENTITY_STORE)
#undef PLENTH_SQLTOC_IDENTITY_STORE
    FillSqlToCTemporalBuilders(io_table);
    FillSqlToCExactBuilders(io_table);
    FillSqlToCIntegerBuilders(io_table);
    FillSqlToCApproxBuilders(io_table);
    FillSqlToCNarrowCharBuilders(io_table);
    FillSqlToCWideCharBuilders(io_table);
    FillSqlToCYearMonthBuilders(io_table);
    FillSqlToCDayTimeFieldBuilders(io_table);
    FillSqlToCDayTimeMultiBuilders(io_table);
}

}  // namespace Support
}  // namespace Talvik
