// IAMUtils: the helpers that the credentials providers and plug-ins share:
// the Boolean text rule, tokenising, the default CA bundle and the
// federated-login connection error.
#pragma once

#include <string>
#include <vector>

#include "talvik_wstring.h"

namespace Talvik {
namespace DriverIamSupport {

// Component of the federated-login message file ("DSIamMessages").
const int IAM_COMPONENT_ID = 860;
// The message key providers and plug-ins raise their failures under.
constexpr const char IAM_CONNECTION_ERROR_KEY[] = "IAMConnectionError";

class IAMUtils {
public:
    // True exactly for "true" or "1" once trimmed and lower-cased.
    static bool ConvertWStringToBool(const Support::talvik_wstring& in_value);
    // The text is read in the application encoding, then as above.
    static bool ConvertStringToBool(const std::string& in_value);
    // The driver's directory followed by "cacerts.pem".
    static Support::talvik_wstring GetDefaultCaFile();
    // Throws 08S01 with component 860, the key and the text as its one parameter.
    [[noreturn]] static void ThrowConnectionExceptionWithInfo(const Support::talvik_wstring& in_text,
                                                              const char* in_messageKey);
    // The pieces between delimiters, trimmed, as UTF-8; empty pieces stay, so
    // a trailing delimiter gives an empty last piece and the empty text one
    // empty piece. A delimiter right after a backslash does not split.
    static std::vector<std::string> TokenizeSetting(const Support::talvik_wstring& in_setting,
                                                    const Support::talvik_wstring& in_delimiter);

    IAMUtils() = delete;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
