// ImplicitAppDescriptor: the ARD or APD a statement creates with itself. It
// shares the statement's lock and connection and dies with the statement.
#pragma once

#include "AppDescriptor.h"

namespace Talvik {
namespace ODBC {

class IDescriptorOwner;

class ImplicitAppDescriptor : public AppDescriptor {
public:
    // The statement is borrowed and outlives the descriptor.
    ImplicitAppDescriptor(void* in_handle, Support::IMessageSource* in_messageSource,
                          Support::ILogger* in_log, bool in_supportsBookmarks,
                          IDescriptorOwner* in_statement);
    ~ImplicitAppDescriptor() override;
};

}  // namespace ODBC
}  // namespace Talvik
