// CatalogFunctionUtilities: the argument checks of the catalog functions, run
// before the data store sees a call: null arguments, name lengths (a search
// pattern is measured by the shortest name it matches) and the catalog,
// schema and bookmark features the connection lacks.
#pragma once

#include <vector>

#include "CatalogFunctionId.h"
#include "DSIExecutionTypes.h"
#include "Variant.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

class Statement;

class CatalogFunctionUtilities {
public:
    // in_isIdentifier: SQL_ATTR_METADATA_ID is SQL_TRUE. Throws on the first
    // broken rule.
    static void ValidateParametersForCatalogFunction(Statement& in_statement,
                                                     CatalogFunctionId in_id,
                                                     const std::vector<Support::Variant>& in_args,
                                                     bool in_isIdentifier);
    static void CheckOptionalFeaturesSupportedForCatalogFunction(
        Statement& in_statement, CatalogFunctionId in_id,
        const std::vector<Support::Variant>& in_args);
    // The text for a NULL catalog argument; with in_escape its pattern
    // characters are escaped.
    static Support::talvik_wstring GetFilterForNullCatalog(DSI::DSIMetadataTableID in_tableId,
                                                           Statement& in_statement,
                                                           bool in_escape);
    // The catalog output columns that name the arguments.
    enum ArgumentTag {
        TAG_CATALOG = 0,
        TAG_SCHEMA = 1,
        TAG_TABLE = 2,
        TAG_PROCEDURE = 5,
        TAG_COLUMN = 10,
        TAG_PK_CATALOG = 29,
        TAG_PK_SCHEMA = 30,
        TAG_PK_TABLE = 31,
        TAG_FK_CATALOG = 34,
        TAG_FK_SCHEMA = 35,
        TAG_FK_TABLE = 36
    };
    // Whether the argument with that tag is a search pattern; false for a
    // function or tag without an entry.
    static bool SupportsSearchPattern(CatalogFunctionId in_id, ArgumentTag in_tag);
    // The length of the shortest name the pattern matches, with in_escape as
    // the escape character.
    static int GetActualLength(const Support::talvik_wstring& in_pattern,
                                const Support::talvik_wstring& in_escape);
};

}  // namespace ODBC
}  // namespace Talvik
