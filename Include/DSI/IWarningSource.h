// IWarningSource: the head of the data-store objects that post diagnostics
// (environments, connections, statements): their message source and the
// warning listener the ODBC layer registers.
#pragma once

#include "SharedPtr.h"

namespace Talvik {
namespace Support {
class IMessageSource;
class IWarningListener;
}  // namespace Support

namespace DSI {

class IWarningSource {
public:
    virtual ~IWarningSource() {}

    virtual Support::SharedPtr<Support::IMessageSource> GetMessageSource() = 0;
    // Borrowed; null until one is registered.
    virtual Support::IWarningListener* GetWarningListener() = 0;
    // Borrowed; replaces the previous listener.
    virtual void RegisterWarningListener(Support::IWarningListener* in_listener) = 0;
};

}  // namespace DSI
}  // namespace Talvik
