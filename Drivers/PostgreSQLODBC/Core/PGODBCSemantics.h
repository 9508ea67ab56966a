// PGODBCSemantics: the driver's hooks into the ODBC layer: catalog functions
// are not narrowed to the current catalog for a null catalog name, and a long
// binary parameter has no known length.
#pragma once

#include "DSODBCSemantics.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGODBCSemantics : public DriverSupport::DSODBCSemantics {
public:
    PGODBCSemantics() {}
    ~PGODBCSemantics() override {}

    // The NULL string.
    Support::talvik_wstring GetFilterForNullCatalog(DSI::DSIMetadataTableID in_tableId,
                                                    DSI::IStatement& in_statement) override;
    // False only for long varbinary.
    bool IsLengthKnown(const Support::SqlTypeMetadata& in_metadata) override;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
