// IAMSamlPluginCredentialsProvider: the second half of every identity-provider
// login. A plug-in supplies the Base64 SAML response; this base picks the role,
// reads the database user, groups and flags from the assertion's attributes and
// exchanges the assertion at the token service for role credentials.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "IAMPatternMatchers.h"
#include "IAMPluginCredentialsProvider.h"

namespace Talvik {
namespace DriverIamSupport {

class IAMSamlPluginCredentialsProvider : public IAMPluginCredentialsProvider {
public:
    ~IAMSamlPluginCredentialsProvider() override;

    // The cached credentials, or a whole login.
    Zyl::Auth::ZYLCredentials GetZYLCredentials() override;
    // "idp_port" defaults to 443; "idp_host" must be present and valid.
    void ValidateArgumentsMap() override;

    virtual Zyl::Auth::ZYLCredentials GetZYLCredentialsWithSaml(const std::string& in_assertion);
    virtual Zyl::Auth::ZYLCredentials AssumeRoleWithSamlRequest(const std::string& in_assertion,
                                                                const std::string& in_roleQrn,
                                                                const std::string& in_principalQrn);
    // The Base64 SAML response; empty here.
    virtual std::string GetSamlAssertion();
    virtual void GetSamlXmlAttributeValues(const Zyl::Utils::Xml::XmlNode& in_node, const std::string& in_key,
                                           const std::string& in_value, std::vector<std::string>& io_values);

    // The matcher's group, or "SAML assertion not found.". Takes one of the
    // fixed matchers rather than a pattern text to compile: the callers only
    // ever pass the plug-ins' fixed patterns, and std::regex recurses per
    // character, so a login page of some hundred KiB would overflow the stack.
    std::string ExtractSamlAssertion(const std::string& in_page, PageMatcher in_matcher);
    void ExtractArgsFromSamlAssertion(const Zyl::Utils::Xml::XmlNode& in_root);
    // Drops every group the filter matches whole (ECMAScript).
    void FilterDbGroups(std::vector<std::string>& io_groups, const std::string& in_filter);

protected:
    IAMSamlPluginCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config,
                                     const ArgumentsMap& in_arguments);
};

}  // namespace DriverIamSupport
}  // namespace Talvik
