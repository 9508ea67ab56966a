// The converter factory as the value model and start-up reach it: single-value
// converters between SQL values and application values, and the associations
// made while its owner is set up.
#pragma once

#include "AutoPtr.h"
#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/ISqlToCConverter.h"

namespace Talvik {
namespace Support {

class IConversionFlagsSource;
class IWarningListener;
class SqlCData;
class SqlData;
class TypeConversionInfo;

// After construction and association it is only read, so any number of
// threads may create converters at once.
class ISqlConverterFactory {
public:
    virtual ~ISqlConverterFactory() {}

    // The source of conversion flags for converters created from now on
    // (borrowed; the driver or the connection).
    virtual void AssociateConversionFlagsSource(IConversionFlagsSource& in_flagsSource) = 0;

    // The connection's own type-conversion information (borrowed).
    virtual void AssociateTypeConversionInfo(TypeConversionInfo& in_info) = 0;

    // A new converter owned by the caller, never null. A null listener stops
    // the process; an unsupported pair throws "DataConvAlgorithmNotSupported".
    virtual AutoPtr<ISqlToCConverter> CreateNewSqlToCConverter(
        const SqlData& in_source, const SqlCData& in_target, IWarningListener* in_warningListener) = 0;
    virtual AutoPtr<ICToSqlConverter> CreateNewCToSqlConverter(
        const SqlCData& in_source, const SqlData& in_target, IWarningListener* in_warningListener) = 0;
};

}  // namespace Support
}  // namespace Talvik
