// The generic bulk converters of the BIT and binary sources.
#include "SqlToCBulkGenericFrame.h"
#include "TypedDataWrapper/ConversionFunctors/SqlBitToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlBinaryToCFunctor.h"

namespace Talvik {
namespace Support {

namespace {
constexpr bool InFamily(TDWType in_source)
{
    return in_source >= TDW_SQL_BIT && in_source <= TDW_SQL_LONGVARBINARY;
}
}  // namespace

SqlToCBulkGenericBuilder GetBitBinarySqlToCBulkBuilder(int in_source, int in_target)
{
    PLENTH_SQLTOC_BULK_FAMILY(in_source, in_target)
}

}  // namespace Support
}  // namespace Talvik
