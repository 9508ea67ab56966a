// The hosts of the two SAML attribute namespaces: the platform's (role and
// role session name) and the service's (the database attributes). The SAML
// test generator of tests/peers/idp reads these two lines.
#pragma once

namespace Talvik {
namespace DriverIamSupport {

constexpr const char SAML_PLATFORM_ATTRIBUTE_HOST[] = "zylcloud.example";
constexpr const char SAML_SERVICE_ATTRIBUTE_HOST[] = "plenth.zylcloud.example";

}  // namespace DriverIamSupport
}  // namespace Talvik
