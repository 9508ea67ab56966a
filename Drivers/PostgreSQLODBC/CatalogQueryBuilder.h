// CatalogQueryBuilder: the catalog queries the driver sends.
#pragma once

#include <cstdint>

#include "CatalogQueryBuilders.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace PostgreSQLODBC {

struct PGOSettings;

class CatalogQueryBuilder {
public:
    // The SQL of the catalog function in_metadataTableID from its builder;
    // false, with out_query untouched, for a function without driver SQL.
    static bool BuildCatalogQuery(PGO_CATALOG_BUILDER_PARAMS);

    // One parenthesised SELECT over the live columns of one table, ordered by
    // column number, ending in a blank: schema, table OID, table name, column
    // number, NOT NULL, column name, and whether the server numbers its
    // values (a sequence default; an identity column with
    // in_identityColumns).
    static Support::talvik_wstring BuildColumnMetadataCatalogQuery(uint32_t in_tableOid,
                                                                   bool in_identityColumns = false);

    // Cross-database mode: the server's views over all databases answer, as
    // the connection does not ask for its current database only and the
    // server reported datashare as on.
    static bool IsCrossDatabase(const PGOSettings& in_settings);

    CatalogQueryBuilder() = delete;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
