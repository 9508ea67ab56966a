// Small pieces the catalog builders write their SQL with. The texts are ASCII,
// so a builder joins them as a narrow string and hands out_query the whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Variant.h"

namespace Talvik {
namespace PostgreSQLODBC {
namespace CatalogText {

// A restriction the application left out: NULL, or beyond the list. An empty
// text is given.
inline bool IsNullRestriction(const std::vector<Support::Variant>& in_restrictions, size_t in_index)
{
    return in_index >= in_restrictions.size() || in_restrictions[in_index].GetWStringValue().IsNull();
}

// SQLSpecialColumns asked for SQL_ROWVER (restriction 0 is the identifier
// type, 2).
inline bool IsRowVersionRequest(const std::vector<Support::Variant>& in_restrictions)
{
    return !IsNullRestriction(in_restrictions, 0) &&
           in_restrictions[0].GetWStringValue() == Support::talvik_wstring("2");
}

// "$n::varchar " with the next number of io_number.
inline void AppendPlaceholder(std::string& io_sql, unsigned& io_number)
{
    io_sql += "$";
    io_sql += std::to_string(++io_number);
    io_sql += "::varchar ";
}

// The catalog and schema column names of the ODBC version.
inline const char* CatalogColumn(bool in_odbc3) { return in_odbc3 ? "TABLE_CAT" : "TABLE_QUALIFIER"; }
inline const char* SchemaColumn(bool in_odbc3) { return in_odbc3 ? "TABLE_SCHEM" : "TABLE_OWNER"; }

}  // namespace CatalogText
}  // namespace PostgreSQLODBC
}  // namespace Talvik
