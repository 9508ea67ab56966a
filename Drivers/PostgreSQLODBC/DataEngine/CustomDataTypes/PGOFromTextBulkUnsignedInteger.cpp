// The server-text bulk converters of the unsigned integers.
#include "PGOFromTextBulkFamily.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {
constexpr bool InFamily(int in_type) { return in_type == 52 || in_type == 54 || in_type == 56 || in_type == 58; }
}  // namespace

void FillUnsignedIntegerFromTextCells(int in_firstSqlType, int in_lastSqlType, PGOBulkRows io_rows)
{
    PGO_FROM_TEXT_FAMILY_FILL
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
