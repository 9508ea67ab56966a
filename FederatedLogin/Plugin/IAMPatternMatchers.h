// Hand-written matchers with the results of the plug-ins' fixed ECMAScript
// patterns. They scan in linear time with no recursion, so a page of any
// size costs no stack (std::regex recurses per character).
#pragma once

#include <string>
#include <vector>

namespace Talvik {
namespace DriverIamSupport {

// Searches a page; on a match stores the pattern's capture group and answers true.
using PageMatcher = bool (*)(const std::string& in_page, std::string& out_group);

namespace PatternMatchers {

// The first group of every match of <input([^>]*)\/?>, in page order.
std::vector<std::string> InputTags(const std::string& in_page);
// <form.*?action="([^"]+)"
bool FormAction(const std::string& in_page, std::string& out_group);
// SAMLResponse.+?value="([^"]+)"
bool SamlResponseValue(const std::string& in_page, std::string& out_group);
// (KEY)\s*=\s*"(.*?)" with KEY taken literally; out_group is the second group.
bool AttributeByKey(const std::string& in_text, const std::string& in_key, std::string& out_group);
// The length of the match of ^([a-zA-Z0-9])[a-zA-Z0-9.-]* (0 without one).
size_t HostPrefixLength(const std::string& in_host);

}  // namespace PatternMatchers
}  // namespace DriverIamSupport
}  // namespace Talvik
