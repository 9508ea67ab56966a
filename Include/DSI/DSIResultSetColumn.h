// A column of a result set.
#pragma once

#include <utility>

#include "DSIColumn.h"

namespace Talvik {
namespace DSI {

// Adds no state or behaviour of its own to DSIColumn: both constructors only forward the type
// metadata and column metadata to the base.
class DSIResultSetColumn : public DSIColumn {
public:
    DSIResultSetColumn(Support::SqlTypeMetadata* in_metadata, DSIColumnMetadata* in_columnMetadata)
        : DSIColumn(in_metadata, in_columnMetadata)
    {
    }
    // The named parameters are lvalues here, so std::move is what passes them on to the base as
    // rvalues.
    DSIResultSetColumn(Support::AutoPtr<Support::SqlTypeMetadata> in_metadata,
                       Support::AutoPtr<DSIColumnMetadata> in_columnMetadata)
        : DSIColumn(std::move(in_metadata), std::move(in_columnMetadata))
    {
    }
    ~DSIResultSetColumn() override {}
};

}  // namespace DSI
}  // namespace Talvik
