// CatalogFunctionInfo: the catalog functions' names for log lines and the
// data-store metadata table each one reads.
#pragma once

#include <map>
#include <string>

#include "CatalogFunctionId.h"
#include "DSIExecutionTypes.h"

namespace Talvik {
namespace ODBC {

class CatalogFunctionInfo {
public:
    static const CatalogFunctionInfo& GetInstance() { return s_instance; }

    // The function's name, such as "SQLTables (schemas)"; "Unknown" beyond the table.
    const char* GetString(CatalogFunctionId in_id) const;
    // ODBCInternalException "MetadataTableIDNotFoundForCatalogFunctionId" for
    // an id without a table.
    DSI::DSIMetadataTableID GetDSIMetadataTableIdForCatalogFunctionId(CatalogFunctionId in_id) const;

private:
    CatalogFunctionInfo();

    static const CatalogFunctionInfo s_instance;

    std::map<CatalogFunctionId, DSI::DSIMetadataTableID> m_tableIds;
};

}  // namespace ODBC
}  // namespace Talvik
