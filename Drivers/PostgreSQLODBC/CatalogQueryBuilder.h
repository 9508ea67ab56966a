// CatalogQueryBuilder: the catalog queries the driver sends.
#pragma once

#include <cstdint>

#include "talvik_wstring.h"

namespace Talvik {
namespace PostgreSQLODBC {

class CatalogQueryBuilder {
public:
    // One parenthesised SELECT of schema name, table OID, table name, column
    // number and not-null flag for the live columns of one table, ordered by
    // column number; ends in a blank.
    static Support::talvik_wstring BuildColumnMetadataCatalogQuery(uint32_t in_tableOid);

    CatalogQueryBuilder() = delete;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
