// The generic bulk converters of the character sources.
#include "SqlToCBulkGenericFrame.h"
#include "TypedDataWrapper/ConversionFunctors/SqlCharToCFunctor.h"

namespace Talvik {
namespace Support {

namespace {
constexpr bool InFamily(TDWType in_source)
{
    return in_source >= TDW_SQL_CHAR && in_source <= TDW_SQL_WLONGVARCHAR;
}
}  // namespace

SqlToCBulkGenericBuilder GetCharacterSqlToCBulkBuilder(int in_source, int in_target)
{
    PLENTH_SQLTOC_BULK_FAMILY(in_source, in_target)
}

SqlToCBulkGenericBuilder GetGenericSqlToCBulkBuilder(int in_source, int in_target)
{
    if (in_source <= TDW_SQL_WLONGVARCHAR)
        return GetCharacterSqlToCBulkBuilder(in_source, in_target);
    if (in_source <= TDW_SQL_LONGVARBINARY)
        return GetBitBinarySqlToCBulkBuilder(in_source, in_target);
    return GetIntervalSqlToCBulkBuilder(in_source, in_target);
}

}  // namespace Support
}  // namespace Talvik
