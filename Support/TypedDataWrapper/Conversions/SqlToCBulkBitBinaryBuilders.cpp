// The generic bulk converters of the BIT and binary sources. A binary value
// cut into a CHAR or WCHAR element fills it, an odd count of digits ending on
// a byte's first digit, as the one-value conversion does (BinaryToHexChar):
// a bulk fetch must give the text of the row-by-row fetch, whose pieces fill
// the buffer as ODBC truncates character data.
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
