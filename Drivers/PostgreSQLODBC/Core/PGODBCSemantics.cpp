#include "PGODBCSemantics.h"

#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace PostgreSQLODBC {

Support::talvik_wstring PGODBCSemantics::GetFilterForNullCatalog(DSI::DSIMetadataTableID,
                                                                 DSI::IStatement&)
{
    return Support::talvik_wstring();
}

bool PGODBCSemantics::IsLengthKnown(const Support::SqlTypeMetadata& in_metadata)
{
    return in_metadata.GetTDWType() != Support::TDW_SQL_LONGVARBINARY;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
