// A SAML plug-in for the tests: its assertion is whatever the test sets, and
// the protected operations of the bases are reachable.
#pragma once

#include <string>

#include "IAMSamlPluginCredentialsProvider.h"

namespace iam_test {

class TestSamlPlugin : public Talvik::DriverIamSupport::IAMSamlPluginCredentialsProvider {
public:
    TestSamlPlugin(const Talvik::DriverIamSupport::IAMConfiguration& in_config, const ArgumentsMap& in_arguments = {},
                   Talvik::Support::ILogger* in_log = nullptr)
        : IAMSamlPluginCredentialsProvider(in_log, in_config, in_arguments)
    {
        TestSamlPlugin::InitArgumentsMap();
    }
    std::string GetSamlAssertion() override
    {
        ++assertionCalls;
        return assertion;
    }
    ArgumentsMap& Arguments() { return m_argumentsMap; }
    const std::string& DbGroupsFilter() const { return m_dbGroupsFilter; }
    Talvik::DriverIamSupport::IAMCredentials Saved() const { return m_savedCredentials; }

    std::string assertion;
    int assertionCalls = 0;
};

}  // namespace iam_test
