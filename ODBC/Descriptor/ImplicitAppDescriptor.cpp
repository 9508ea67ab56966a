/*
 * Builds an application descriptor on the critical section and parent connection of its statement
 * and leaves all further behaviour to AppDescriptor.
 */
#include "ImplicitAppDescriptor.h"

#include "IDescriptorOwner.h"

namespace Talvik {
namespace ODBC {

// in_statement is dereferenced while the base class is being built, so it must not be null.
ImplicitAppDescriptor::ImplicitAppDescriptor(void* in_handle,
                                             Support::IMessageSource* in_messageSource,
                                             Support::ILogger* in_log, bool in_supportsBookmarks,
                                             IDescriptorOwner* in_statement)
    : AppDescriptor(in_handle, in_messageSource, in_log, in_supportsBookmarks,
                    in_statement->GetCriticalSection(), in_statement->GetParentConnection())
{
}

ImplicitAppDescriptor::~ImplicitAppDescriptor() {}

}  // namespace ODBC
}  // namespace Talvik
