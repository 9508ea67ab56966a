// The output columns of a catalog result and the factory that makes a
// table's columns, in its ODBC or OLE DB flavour, named after ODBC 3 or 2,
// with the column-metadata overrides the metadata source asks for.
#pragma once

#include <cstdint>
#include <vector>

#include "DSIColumn.h"
#include "DSIDataEngine.h"
#include "DSIOutputMetadataColumnTag.h"

namespace Talvik {
namespace DSI {

class DSIMetadataSource;
class IStatement;

class DSIOutputMetadataColumn : public DSIColumn {
public:
    // Takes ownership of both (neither may be null).
    DSIOutputMetadataColumn(Support::SqlTypeMetadata* in_metadata,
                            DSIColumnMetadata* in_columnMetadata,
                            DSIOutputMetadataColumnTag in_tag,
                            DSIDerivedMetadataColumnID in_derivedId);
    ~DSIOutputMetadataColumn() override;

    // Not null.
    void OverrideCollation(Support::SharedPtr<ICollation> in_collation);
    // Each non-null argument replaces the column's object; the displaced one
    // goes back into the argument and is deleted with it.
    void ReplaceMetadata(Support::AutoPtr<Support::SqlTypeMetadata> in_metadata,
                         Support::AutoPtr<DSIColumnMetadata> in_columnMetadata);

    const DSIOutputMetadataColumnTag m_tag;
    const DSIDerivedMetadataColumnID m_derivedId;
};

class DSIOutputMetadataColumnFactory {
public:
    // Appends the table's columns in list order (the vector then owns them)
    // and applies the source's overrides. All or nothing: on a failure
    // ("InvalidMetadataTableID", "InvalidColumnTag", ...) the vector is
    // unchanged and nothing made is kept.
    static void PopulateDSIOutputMetadataColumnList(
        IStatement* in_statement, DSIMetadataTableID in_metadataTableID, bool in_isOLEDB,
        bool in_isODBCV3, std::vector<DSIOutputMetadataColumn*>& out_columns,
        const DSIDataEngine::CatalogFunctionHelper& in_helper,
        const DSIMetadataSource* in_source);
    // With a helper over the statement's connection.
    static void PopulateDSIOutputMetadataColumnList(
        IStatement* in_statement, DSIMetadataTableID in_metadataTableID, bool in_isOLEDB,
        bool in_isODBCV3, std::vector<DSIOutputMetadataColumn*>& out_columns,
        const DSIMetadataSource* in_source);

    // The 0-based position of the tag in the table's ODBC list; -1 when the
    // table is unknown or the tag is not in it.
    static int32_t MapColumnTagToResultIndex(DSIMetadataTableID in_tableId,
                                             DSIOutputMetadataColumnTag in_tag);
};

}  // namespace DSI
}  // namespace Talvik
