// The conversion calls of the value holders, through the process-wide
// converter factory.
#include "SingletonWrapperT.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlData.h"

namespace Talvik {
namespace Support {

namespace {

// Warnings go to the listener, errors are thrown; the result is freed on
// every path.
void CheckAndFree(ConversionResult* in_result, IWarningListener* in_listener)
{
    AutoPtr<ConversionResult> result(in_result);
    if (result)
        ConversionUtilities::CheckConversionResultUnsafe(in_listener, result.Get(), 0, 0);
}

}  // namespace

void SqlData::Convert(SqlCData& in_cData, IWarningListener* in_listener)
{
    SqlConverterFactory* factory = SingletonWrapperT<SqlConverterFactory>::GetInstance();
    AutoPtr<ICToSqlConverter> converter =
        factory->CreateNewCToSqlConverter(in_cData, *this, in_listener);
    CheckAndFree(converter->Convert(in_cData, *this), in_listener);
}

void SqlCData::Convert(SqlData& in_source, IWarningListener* in_listener)
{
    SqlConverterFactory* factory = SingletonWrapperT<SqlConverterFactory>::GetInstance();
    AutoPtr<ISqlToCConverter> converter =
        factory->CreateNewSqlToCConverter(in_source, *this, in_listener);
    CheckAndFree(converter->Convert(in_source, *this), in_listener);
}

}  // namespace Support
}  // namespace Talvik
