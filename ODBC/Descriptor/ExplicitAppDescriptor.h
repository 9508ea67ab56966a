// ExplicitAppDescriptor: an application descriptor that the application
// allocates on a connection. It has its own lock, may be the ARD or APD of any
// statements of the connection, and tells them when it is freed.
#pragma once

#include <set>

#include "AppDescriptor.h"
#include "CriticalSection.h"

namespace Talvik {
namespace ODBC {

class IDescriptorListener;

namespace Impl {
// Holds the descriptor's own lock, so that it exists before the base that uses it.
struct OwnCriticalSection {
    Support::CriticalSection m_ownCriticalSection;
};
}  // namespace Impl

class ExplicitAppDescriptor : private Impl::OwnCriticalSection, public AppDescriptor {
public:
    ExplicitAppDescriptor(void* in_handle, Support::IMessageSource* in_messageSource,
                          Support::ILogger* in_log, Connection* in_parentConnection);
    // Calls DropDescriptor on every registered listener, in address order, on
    // a copy of the set (each listener unregisters itself meanwhile).
    ~ExplicitAppDescriptor() override;

    bool IsExplicit() const override { return true; }
    // Adds the listener once; removes it when present.
    void RegisterListener(IDescriptorListener* in_listener) override;
    void UnregisterListener(IDescriptorListener* in_listener) override;

    size_t GetListenerCount() const;

private:
    std::set<IDescriptorListener*> m_listeners;
};

}  // namespace ODBC
}  // namespace Talvik
