// The plug-in base's HTML readers on arbitrary pages; on short pages each
// matcher must give what std::regex gives.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "IAMPatternMatchers.h"
#include "PluginTestUtil.h"

namespace {

using Talvik::DriverIamSupport::IAMConfiguration;
using Talvik::DriverIamSupport::IAMCredentials;
namespace PatternMatchers = Talvik::DriverIamSupport::PatternMatchers;

void Check(bool in_ok)
{
    if (!in_ok)
        __builtin_trap();
}

void CompareWithRegex(const std::string& page)
{
    static const std::regex input("<input([^>]*)\\/?>");
    static const std::regex action("<form.*?action=\"([^\"]+)\"");
    static const std::regex saml("SAMLResponse.+?value=\"([^\"]+)\"");
    static const std::regex name("(name)\\s*=\\s*\"(.*?)\"");
    std::vector<std::string> tags;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), input); it != std::sregex_iterator(); ++it)
        tags.push_back((*it)[1].str());
    Check(tags == PatternMatchers::InputTags(page));
    std::smatch m;
    std::string group;
    bool found = PatternMatchers::FormAction(page, group);
    Check(found == std::regex_search(page, m, action) && (!found || group == m[1].str()));
    found = PatternMatchers::SamlResponseValue(page, group);
    Check(found == std::regex_search(page, m, saml) && (!found || group == m[1].str()));
    found = PatternMatchers::AttributeByKey(page, "name", group);
    Check(found == std::regex_search(page, m, name) && (!found || group == m[2].str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string page(reinterpret_cast<const char*>(data), size);
    static const IAMConfiguration bag{IAMCredentials("", "", "")};
    iam_test::TestSamlPlugin plugin(bag, {{"user", "u"}, {"password", "p"}});
    const std::vector<std::string> tags = plugin.GetInputTagsFromHtml(page);
    plugin.GetNameValuePairFromInputTag(tags);
    plugin.GetFormActionFromHtml(page);
    plugin.EscapeHtmlEntity(page);
    std::string group;
    PatternMatchers::SamlResponseValue(page, group);
    PatternMatchers::HostPrefixLength(page);
    if (size < 512)
        CompareWithRegex(page);
    return 0;
}
