// The server-text bulk converters of the exact numerics.
#include "PGOFromTextBulkFamily.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {
constexpr bool InFamily(int in_type) { return in_type == 49 || in_type == 50; }
}  // namespace

void FillExactNumericFromTextCells(int in_firstSqlType, int in_lastSqlType, PGOBulkRows io_rows)
{
    PGO_FROM_TEXT_FAMILY_FILL
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
