/*
 * Keeps the set of listeners that use an application-allocated descriptor and tells them when it
 * is destroyed. Listeners are added and removed under the descriptor's own lock; the destructor
 * copies the set under that lock and then calls out without it.
 */
#include "ExplicitAppDescriptor.h"

#include <sql.h>
#include <sqlext.h>

#include "ErrorException.h"
#include "IDescriptorListener.h"
#include "ILogger.h"

namespace Talvik {
namespace ODBC {

namespace {
const char* const FILE_NAME = "Descriptor/ExplicitAppDescriptor.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "ExplicitAppDescriptor";
}  // namespace

ExplicitAppDescriptor::ExplicitAppDescriptor(void* in_handle,
                                             Support::IMessageSource* in_messageSource,
                                             Support::ILogger* in_log,
                                             Connection* in_parentConnection)
    : AppDescriptor(in_handle, in_messageSource, in_log, true, m_ownCriticalSection,
                    in_parentConnection)
{
    m_header.m_allocType = SQL_DESC_ALLOC_USER;
}

ExplicitAppDescriptor::~ExplicitAppDescriptor()
{
    std::set<IDescriptorListener*> listeners;
    {
        // The lock covers only the copy. A listener that unregisters itself from DropDescriptor
        // takes this lock again and erases from m_listeners, which would invalidate an iterator
        // walking the set itself.
        Support::CriticalSectionLock lock(m_ownCriticalSection);
        listeners = m_listeners;
    }
    for (IDescriptorListener* listener : listeners) {
        // An exception leaving a destructor ends the process, and the remaining listeners must
        // still be told. Logging can throw as well, hence the inner try.
        try {
            listener->DropDescriptor(this);
        } catch (...) {
            try {
                Support::ErrorException::LogCurrentException(m_log, FILE_NAME, NS, CLS,
                                                             "~ExplicitAppDescriptor", __LINE__);
            } catch (...) {
            }
        }
    }
}

void ExplicitAppDescriptor::RegisterListener(IDescriptorListener* in_listener)
{
    Support::CriticalSectionLock lock(m_ownCriticalSection);
    m_listeners.insert(in_listener);
}

void ExplicitAppDescriptor::UnregisterListener(IDescriptorListener* in_listener)
{
    Support::CriticalSectionLock lock(m_ownCriticalSection);
    m_listeners.erase(in_listener);
}

size_t ExplicitAppDescriptor::GetListenerCount() const
{
    Support::CriticalSectionLock lock(GetCriticalSection());
    return m_listeners.size();
}

}  // namespace ODBC
}  // namespace Talvik
