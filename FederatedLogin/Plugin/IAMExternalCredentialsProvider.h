// IAMExternalCredentialsProvider: the plug-in of every name the factory does
// not know. Its assertion would come from an external program; this platform
// runs none, so every login through it fails for a missing assertion.
#pragma once

#include <string>

#include "IAMSamlPluginCredentialsProvider.h"

namespace Talvik {
namespace DriverIamSupport {

class IAMExternalCredentialsProvider : public IAMSamlPluginCredentialsProvider {
public:
    IAMExternalCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                   const ArgumentsMap& in_arguments);
    ~IAMExternalCredentialsProvider() override;

    void InitArgumentsMap() override;
    // No argument is required.
    void ValidateArgumentsMap() override;
    std::string GetSamlAssertion() override;

    // Empty: no external program is run.
    std::string RunExecutable();
};

}  // namespace DriverIamSupport
}  // namespace Talvik
