// IDescriptorListener: an object that uses an explicit descriptor and must
// stop using it when the descriptor is freed.
#pragma once

namespace Talvik {
namespace ODBC {

class Descriptor;

class IDescriptorListener {
public:
    virtual ~IDescriptorListener() {}

    // The descriptor is being freed; the listener drops every use of it.
    virtual void DropDescriptor(Descriptor* in_descriptor) = 0;
};

}  // namespace ODBC
}  // namespace Talvik
