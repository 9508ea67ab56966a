#include "CatalogFunctionInfo.h"

#include "ODBCInternalException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

namespace {

const char* const NAMES[] = {
    "SQLTables",           "SQLTables (catalogs)", "SQLTables (schemas)", "SQLTables (table types)",
    "SQLTablePrivileges",  "SQLColumns",           "SQLColumnPrivileges", "SQLForeignKeys",
    "SQLPrimaryKeys",      "SQLSpecialColumns",    "SQLStatistics",       "SQLProcedures",
    "SQLProcedureColumns", "SQLGetTypeInfo",
};
const int NAME_COUNT = sizeof(NAMES) / sizeof(NAMES[0]);

}  // namespace

const CatalogFunctionInfo CatalogFunctionInfo::s_instance;

CatalogFunctionInfo::CatalogFunctionInfo()
{
    for (int id = 0; id < NAME_COUNT; ++id)
        m_tableIds[static_cast<CatalogFunctionId>(id)] = static_cast<DSI::DSIMetadataTableID>(id);
}

// Callers pass the fourteen ids only; any other gets a name rather than a
// read past the table.
const char* CatalogFunctionInfo::GetString(CatalogFunctionId in_id) const
{
    return in_id >= 0 && in_id < NAME_COUNT ? NAMES[in_id] : "Unknown";
}

DSI::DSIMetadataTableID CatalogFunctionInfo::GetDSIMetadataTableIdForCatalogFunctionId(
    CatalogFunctionId in_id) const
{
    std::map<CatalogFunctionId, DSI::DSIMetadataTableID>::const_iterator found =
        m_tableIds.find(in_id);
    if (found == m_tableIds.end())
        TALVIK_THROW(ODBCInternalException(
            Support::talvik_wstring("MetadataTableIDNotFoundForCatalogFunctionId")));
    return found->second;
}

}  // namespace ODBC
}  // namespace Talvik
