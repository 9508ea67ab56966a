// The server-text bulk converters of the REAL, FLOAT, DOUBLE and GUID.
#include "PGOFromTextBulkFamily.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {
constexpr bool InFamily(int in_type) { return (in_type >= 59 && in_type <= 61) || in_type == 78; }
}  // namespace

void FillOtherFromTextCells(int in_firstSqlType, int in_lastSqlType, PGOBulkRows io_rows)
{
    PGO_FROM_TEXT_FAMILY_FILL
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
