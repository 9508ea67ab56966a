// Chooses a bulk SQL-to-C converter for a SQL type and C type pair. The
// connection owns its factory and deletes it through this interface; the
// operation that makes converters comes with the bulk converters themselves.
#pragma once

namespace Talvik {
namespace DSI {

class ISqlToCBulkConverterFactory {
public:
    virtual ~ISqlToCBulkConverterFactory() {}
};

}  // namespace DSI
}  // namespace Talvik
