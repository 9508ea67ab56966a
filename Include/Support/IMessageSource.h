// The interface to the message files: texts of message keys by locale.
#pragma once

#include <string>
#include <vector>

#include "SharedObjects.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// The source finds the key in the component's messages for the locale (a tag
// such as "en-US"), puts the parameters (final texts, in message order) at
// their markers and fills the outputs. A failure to find or format a message
// is raised as an exception.
class IMessageSource : public ThreadSafeSharedObject {
public:
    virtual ~IMessageSource() {}

    virtual int GetNativeErrorCode(const talvik_wstring& in_messageKey, int in_componentId) = 0;

    virtual void LoadMessage(const std::string& in_locale, const talvik_wstring& in_messageKey,
                             int in_componentId, talvik_wstring& out_message) = 0;

    virtual void LoadMessage(const std::string& in_locale, const talvik_wstring& in_messageKey,
                             int in_componentId, talvik_wstring& out_message,
                             int& out_nativeErrorCode) = 0;

    virtual void LoadMessage(const std::string& in_locale, const talvik_wstring& in_messageKey,
                             int in_componentId, const std::vector<talvik_wstring>& in_parameters,
                             talvik_wstring& out_message) = 0;

    virtual void LoadMessage(const std::string& in_locale, const talvik_wstring& in_messageKey,
                             int in_componentId, const std::vector<talvik_wstring>& in_parameters,
                             talvik_wstring& out_message, int& out_nativeErrorCode) = 0;
};

}  // namespace Support
}  // namespace Talvik
