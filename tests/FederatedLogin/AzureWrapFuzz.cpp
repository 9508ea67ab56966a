// Azure AD's token-to-wrapper step on arbitrary tokens: the answer is Base64
// of the protocol response's head, the decoded bytes and its end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "IAMAzureCredentialsProvider.h"
#include "core/utils/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string head =
        "<samlp:Response xmlns:samlp=\"urn:oasis:names:tc:SAML:2.0:protocol\"><samlp:Status>"
        "<samlp:StatusCode Value=\"urn:oasis:names:tc:SAML:2.0:status:Success\"/></samlp:Status>";
    static const std::string tail = "</samlp:Response>";
    const std::string token(reinterpret_cast<const char*>(data), size);
    const std::string wrapped = Talvik::DriverIamSupport::IAMAzureCredentialsProvider::WrapToken(token);
    const Zyl::Utils::Array<unsigned char> raw = Zyl::Utils::Base64::Base64().Decode(wrapped);
    const std::string text(reinterpret_cast<const char*>(raw.GetData()), raw.GetSize());
    if (wrapped.size() % 4 != 0 || text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        __builtin_trap();
    return 0;
}
