// An assertion from Base64 to the chosen role and the database arguments;
// the token-service call is replaced, so nothing leaves the process.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ErrorException.h"
#include "PluginTestUtil.h"
#include "core/utils/Array.h"
#include "core/utils/Base64.h"

namespace {

using Talvik::DriverIamSupport::IAMConfiguration;
using Talvik::DriverIamSupport::IAMCredentials;

class OfflinePlugin : public iam_test::TestSamlPlugin {
public:
    using TestSamlPlugin::TestSamlPlugin;
    Zyl::Auth::ZYLCredentials AssumeRoleWithSamlRequest(const std::string&, const std::string& in_role,
                                                        const std::string& in_principal) override
    {
        return Zyl::Auth::ZYLCredentials(in_role, in_principal, "");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    IAMConfiguration bag{IAMCredentials("", "", "")};
    bag.SetIdpHost("idp.example");
    // The first byte chooses the filter and whether a preferred role is set.
    if (data[0] & 1)
        bag.SetDbGroupsFilter("dev_.*");
    if (data[0] & 2)
        bag.SetPreferredRole("qrn:zyl:access::1:role/R");
    Zyl::Utils::Array<unsigned char> bytes(static_cast<uint32_t>(size - 1));
    for (size_t i = 1; i < size; ++i)
        bytes[static_cast<uint32_t>(i - 1)] = data[i];
    OfflinePlugin plugin(bag);
    plugin.assertion = size > 1 ? Zyl::Utils::Base64::Base64().Encode(bytes) : std::string();
    try {
        plugin.GetZYLCredentials();
    } catch (const Talvik::Support::ErrorException&) {
    }
    return 0;
}
