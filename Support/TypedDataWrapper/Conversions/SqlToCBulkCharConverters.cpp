// The bulk converters of character text into C CHAR and C WCHAR buffers.
#include "TypedDataWrapper/SqlToCBulkConverter.h"

#include "EncodingInfo.h"
#include "SqlToCDefaultBuilder.h"
#include "TypedDataWrapper/ConversionFunctors/NumberTextFunctor.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace Support {

template class SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<1>, false>;
template class SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<2>, false>;
template class SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<4>, false>;
template class SqlToCBulkConverter<CharToFromWCharCvtFunctor, false>;
template class SqlToCBulkConverter<NumberTextFunctor<CharToCharIdentEncCvtFunctor<1>>, false>;
template class SqlToCBulkConverter<NumberTextFunctor<CharToFromWCharCvtFunctor>, false>;

namespace {

template <int N>
AutoPtr<ISqlToCBulkConverter> MakeCopy(const SqlTypeMetadata& in_source,
                                       const SqlCTypeMetadata& in_target)
{
    CharToCharIdentEncCvtFunctor<N> functor;
    functor.m_targetLength = SqlToCBuild::TargetCapacity(in_source, in_target);
    return AutoPtr<ISqlToCBulkConverter>(
        new SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<N>, false>(functor));
}

AutoPtr<ISqlToCBulkConverter> MakeTranscoding(const SqlTypeMetadata& in_source,
                                              const SqlCTypeMetadata& in_target)
{
    return AutoPtr<ISqlToCBulkConverter>(new SqlToCBulkConverter<CharToFromWCharCvtFunctor, false>(
        CharToFromWCharCvtFunctor(in_source.GetEncoding(), in_target.GetEncoding())));
}

// Number text keeps its whole digits or is refused.
AutoPtr<ISqlToCBulkConverter> MakeNumberText(const SqlTypeMetadata& in_source,
                                             const SqlCTypeMetadata& in_target)
{
    if (in_target.GetTDWType() == TDW_C_WCHAR) {
        typedef NumberTextFunctor<CharToFromWCharCvtFunctor> Functor;
        return AutoPtr<ISqlToCBulkConverter>(new SqlToCBulkConverter<Functor, false>(Functor(
            CharToFromWCharCvtFunctor(in_source.GetEncoding(), in_target.GetEncoding()))));
    }
    typedef NumberTextFunctor<CharToCharIdentEncCvtFunctor<1>> Functor;
    Functor functor;
    functor.m_text.m_targetLength = SqlToCBuild::TargetCapacity(in_source, in_target);
    return AutoPtr<ISqlToCBulkConverter>(new SqlToCBulkConverter<Functor, false>(functor));
}

}  // namespace

AutoPtr<ISqlToCBulkConverter> MakeCharacterPairBulkConverter(const SqlTypeMetadata& in_source,
                                                             const SqlCTypeMetadata& in_target)
{
    const EncodingType encoding = in_source.GetEncoding();
    if (encoding != in_target.GetEncoding())
        return MakeTranscoding(in_source, in_target);
    switch (EncodingInfo::GetNumBytesInCodeUnit(encoding)) {
    case 1: return MakeCopy<1>(in_source, in_target);
    case 2: return MakeCopy<2>(in_source, in_target);
    default: return MakeCopy<4>(in_source, in_target);
    }
}

// A plain copy of every server text is the rule, except for numbers: ODBC
// lets a number's text into a character buffer lose fraction digits (01004)
// but never whole digits, which is 22003 with nothing written. A byte copy
// would cut "12345" into a 3-byte buffer as "12", another number posted as
// a mere truncation, so the integer, approximate and exact types take the
// whole-digit check around the same copy or transcoding.
AutoPtr<ISqlToCBulkConverter> MakeTextCopyBulkConverter(const SqlTypeMetadata& in_source,
                                                        const SqlCTypeMetadata& in_target)
{
    if (in_source.IsIntegerType() || in_source.IsApproximateNumericType() ||
        in_source.IsExactNumericType())
        return MakeNumberText(in_source, in_target);
    if (in_target.GetTDWType() == TDW_C_WCHAR)
        return MakeTranscoding(in_source, in_target);
    return MakeCopy<1>(in_source, in_target);
}

}  // namespace Support
}  // namespace Talvik
