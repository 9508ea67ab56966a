#include "CatalogQueryBuilder.h"

#include <string>

namespace Talvik {
namespace PostgreSQLODBC {

Support::talvik_wstring CatalogQueryBuilder::BuildColumnMetadataCatalogQuery(uint32_t in_tableOid)
{
    return Support::talvik_wstring(
        "(select n.nspname, c.oid, c.relname, a.attnum, a.attnotnull from (((pg_catalog.pg_class c "
        "inner join pg_catalog.pg_namespace n on n.oid = c.relnamespace and c.oid = " +
        std::to_string(in_tableOid) +
        ") inner join pg_catalog.pg_attribute a on(not a.attisdropped) and a.attnum > 0 and "
        "a.attrelid = c.oid) inner join pg_catalog.pg_type t on t.oid = a.atttypid) left outer "
        "join pg_attrdef d on a.atthasdef and d.adrelid = a.attrelid and d.adnum = a.attnum order "
        "by n.nspname, c.relname, attnum) ");
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
