// The server-text bulk converters of the signed integers.
#include "PGOFromTextBulkFamily.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {
constexpr bool InFamily(int in_type) { return in_type == 51 || in_type == 53 || in_type == 55 || in_type == 57; }
}  // namespace

void FillSignedIntegerFromTextCells(int in_firstSqlType, int in_lastSqlType, PGOBulkRows io_rows)
{
    PGO_FROM_TEXT_FAMILY_FILL
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
