// The catalog query builders: one free function per catalog function, each
// writing one SELECT whose columns are that function's ODBC result set and
// which refers to the arguments only through numbered placeholders.
// CatalogQueryBuilder::BuildCatalogQuery dispatches to them.
#pragma once

#include <vector>

#include "DSIExecutionTypes.h"
#include "Variant.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {
class IConnection;
}
namespace PostgreSQLODBC {

class PGOClient;

// The parameters every builder takes, in this order.
#define PGO_CATALOG_BUILDER_PARAMS                                                          \
    DSI::DSIMetadataTableID in_metadataTableID,                                             \
        const std::vector<Support::Variant>& in_restrictions,                               \
        const Support::talvik_wstring& in_escapeChar,                                       \
        const Support::talvik_wstring& in_identifierQuoteChar, bool in_filterAsIdentifier, \
        DSI::IConnection* in_connection, bool in_useSchemaViews,                            \
        Support::talvik_wstring& out_query, PGOClient* in_client

// True when out_query holds SQL to run; false when there is no SQL for the
// function (out_query untouched).
bool BuildTablesQuery(PGO_CATALOG_BUILDER_PARAMS);
bool BuildCatalogOnlyQuery(PGO_CATALOG_BUILDER_PARAMS);
bool BuildSchemaOnlyQuery(PGO_CATALOG_BUILDER_PARAMS);
bool BuildTableTypesOnlyQuery(PGO_CATALOG_BUILDER_PARAMS);
bool BuildTablePrivilegesQuery(PGO_CATALOG_BUILDER_PARAMS);
bool BuildColumnsQuery(PGO_CATALOG_BUILDER_PARAMS);
bool BuildForeignKeysQuery(PGO_CATALOG_BUILDER_PARAMS);
bool BuildPrimaryKeysQuery(PGO_CATALOG_BUILDER_PARAMS);
bool BuildSpecialColumnsQuery(PGO_CATALOG_BUILDER_PARAMS);
bool BuildStatisticsQuery(PGO_CATALOG_BUILDER_PARAMS);
bool BuildProceduresQuery(PGO_CATALOG_BUILDER_PARAMS);
bool BuildProcedureColumnsQuery(PGO_CATALOG_BUILDER_PARAMS);

}  // namespace PostgreSQLODBC
}  // namespace Talvik
