// A catalog output column, tagged with the output column it stands for.
#pragma once

#include <cstdint>

#include "DSIColumn.h"

namespace Talvik {
namespace DSI {

class DSICustomMetadataColumn : public DSIColumn {
public:
    DSICustomMetadataColumn(Support::SqlTypeMetadata* in_metadata,
                            DSIColumnMetadata* in_columnMetadata, uint16_t in_tag)
        : DSIColumn(in_metadata, in_columnMetadata), m_tag(in_tag)
    {
    }
    ~DSICustomMetadataColumn() override {}

    // A DSIOutputMetadataColumnTag value.
    uint16_t GetCustomMetadataColumnTag() const { return m_tag; }

private:
    uint16_t m_tag;
};

}  // namespace DSI
}  // namespace Talvik
