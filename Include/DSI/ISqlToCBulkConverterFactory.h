// Chooses a bulk SQL-to-C converter for a SQL type and C type pair. The
// connection owns its factory and deletes it through this interface.
#pragma once

#include "AutoPtr.h"

namespace Talvik {
namespace Support {
class ISqlToCBulkConverter;
class IWarningListener;
class SqlCTypeMetadata;
class SqlTypeMetadata;
}  // namespace Support

namespace DSI {

class ISqlToCBulkConverterFactory {
public:
    virtual ~ISqlToCBulkConverterFactory() {}

    // A new converter from the column described by in_source into the buffer
    // described by in_target, owned by the caller; empty when the pair has no
    // bulk converter (the caller then converts row by row).
    virtual Support::AutoPtr<Support::ISqlToCBulkConverter> Create(
        const Support::SqlTypeMetadata& in_source, const Support::SqlCTypeMetadata& in_target,
        Support::IWarningListener& in_listener) const = 0;
};

}  // namespace DSI
}  // namespace Talvik
