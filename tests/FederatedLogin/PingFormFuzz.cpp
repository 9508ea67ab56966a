// PingFederate's login-form reader on arbitrary pages: it answers fields or
// one of its two failures, never anything else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "IAMPingCredentialsProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Talvik::DriverIamSupport::IAMConfiguration;
    using Talvik::DriverIamSupport::IAMCredentials;
    const std::string page(reinterpret_cast<const char*>(data), size);
    static const IAMConfiguration bag = [] {
        IAMConfiguration b{IAMCredentials("", "", "")};
        b.SetUser("fuzz-user");
        b.SetPassword("fuzz-password-\x01");
        return b;
    }();
    Talvik::DriverIamSupport::IAMPingCredentialsProvider plugin(nullptr, bag, {});
    const std::vector<std::string> tags = plugin.GetInputTagsFromHtml(page);
    try {
        plugin.GetNameValuePairFromInputTag(tags);
    } catch (const Talvik::Support::ErrorException&) {
        // "Failed to parse login form." or "Duplicate password fields on login page."
    }
    return 0;
}
