// The definitions of the catalog output columns (SQL type, nullability and
// names by table, flavour and ODBC version) and the ordered column list of
// every catalog table in its ODBC and OLE DB flavours. Constant tables; any
// thread may read them.
#pragma once

#include <cstdint>

#include "DSIExecutionTypes.h"
#include "DSIOutputMetadataColumnTag.h"

namespace Talvik {
namespace DSI {

// One column of a column list.
struct DSIMetadataColumnListEntry {
    DSIOutputMetadataColumnTag m_tag;
    DSIDerivedMetadataColumnID m_derived;
};

// One tag's column. Names that a table overrides come from ColumnName.
struct DSIOutputMetadataColumnDefinition {
    DSIOutputMetadataColumnTag m_tag;
    int16_t m_sqlType;
    bool m_isUnsigned;
    bool m_isNullable;
    const char* m_odbcName;
    const char* m_odbc2Name;  // null: the ODBC 3 name
    const char* m_oledbName;  // null: the ODBC name
};

class DSIMetadataColumnDefinitions {
public:
    // Null for a tag that defines no column (51, 52, 67 to 70, 74, above 111).
    static const DSIOutputMetadataColumnDefinition* Find(int32_t in_tag);

    // False for a table identifier outside 0 to 17.
    static bool GetColumnList(DSIMetadataTableID in_tableId, bool in_isOLEDB,
                              const DSIMetadataColumnListEntry*& out_entries, uint16_t& out_count);

    // The ODBC 2 name whenever the engine is not ODBC 3 and the tag has one,
    // in either flavour.
    static const char* ColumnName(const DSIOutputMetadataColumnDefinition& in_definition,
                                  DSIMetadataTableID in_tableId, bool in_isOLEDB, bool in_isODBC3);
    static bool IsNullable(const DSIOutputMetadataColumnDefinition& in_definition,
                           DSIMetadataTableID in_tableId);
};

}  // namespace DSI
}  // namespace Talvik
