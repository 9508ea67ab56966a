// The maker of a connection's catalog-function argument filters. The
// connection owns one and deletes it through this interface; the operations
// that make filters come with the catalog filters themselves.
#pragma once

namespace Talvik {
namespace DSI {

class IMetadataFilterFactory {
public:
    virtual ~IMetadataFilterFactory() {}
};

}  // namespace DSI
}  // namespace Talvik
