// The server-text bulk converters of the dates, times and timestamps.
#include "PGOFromTextBulkFamily.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {
constexpr bool InFamily(int in_type) { return in_type >= 62 && in_type <= 64; }
}  // namespace

void FillDateTimeFromTextCells(int in_firstSqlType, int in_lastSqlType, PGOBulkRows io_rows)
{
    PGO_FROM_TEXT_FAMILY_FILL
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
