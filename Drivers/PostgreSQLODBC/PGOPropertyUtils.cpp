/*
 * Passes setting values through unchanged for the plain method and raises an error for every other
 * one. The property functions work on setting text and add the Base64 layer, while the byte
 * functions beneath them decide whether a method is accepted. Both directions refuse through the
 * same ThrowUnsupported, so the error is the same either way.
 */
#include "PGOPropertyUtils.h"

#include <vector>

#include "ErrorException.h"
#include "PGOMessageComponent.h"
#include "TalvikThrow.h"
#include "b64.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::talvik_wstring;

namespace {

// The enum has a fixed int32_t base, so a value such as 7 can arrive here and takes the default
// branch.
const char* MethodName(EncryptionMethod in_method)
{
    switch (in_method) {
    case ENCRYPTION_DPAPI_USER:
        return "DPAPI_USER";
    case ENCRYPTION_DPAPI_SYSTEM:
        return "DPAPI_SYSTEM";
    default:
        return "UNKNOWN";
    }
}

[[noreturn]] void ThrowUnsupported(EncryptionMethod in_method)
{
    std::vector<talvik_wstring> params;
    params.push_back(talvik_wstring(MethodName(in_method)));
    TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, PGO_COMPONENT_ID,
                                         talvik_wstring("PGOUnsupportedEncryptionMethod"), params,
                                         -1, -1));
}

}  // namespace

namespace Impl {

std::string Base64Decode(const std::string& in_text)
{
    const unsigned int length = static_cast<unsigned int>(in_text.size());
    // Upper bound of three bytes for each started group of four characters: 8 characters reserve 6
    // bytes, and so do 5. The count b64_decode returns then trims the buffer.
    std::string bytes((length + 3) / 4 * 3, '\0');
    if (bytes.empty())
        return bytes;
    bytes.resize(b64_decode(in_text.data(), length, reinterpret_cast<unsigned char*>(&bytes[0])));
    return bytes;
}

std::string Base64Encode(const std::string& in_bytes)
{
    const unsigned int length = static_cast<unsigned int>(in_bytes.size());
    // Reserves one byte beyond b64e_size; resizing to the returned count cuts off what lies past
    // the text.
    std::string text(b64e_size(length) + 1, '\0');
    text.resize(b64_encode(reinterpret_cast<const unsigned char*>(in_bytes.data()), length,
                           &text[0]));
    return text;
}

}  // namespace Impl

std::string PGOPropertyUtils::EncryptBytes(const std::string& in_bytes, EncryptionMethod in_method)
{
    if (in_method != ENCRYPTION_NONE)
        ThrowUnsupported(in_method);
    return in_bytes;
}

std::string PGOPropertyUtils::DecryptBytes(const std::string& in_bytes, EncryptionMethod in_method)
{
    if (in_method != ENCRYPTION_NONE)
        ThrowUnsupported(in_method);
    return in_bytes;
}

std::string PGOPropertyUtils::DecryptProperty(const std::string& in_text,
                                              EncryptionMethod in_method)
{
    // Plain text must not reach the decoder: "QUJD" comes back as "QUJD", not as "ABC".
    if (in_method == ENCRYPTION_NONE)
        return in_text;
    return DecryptBytes(Impl::Base64Decode(in_text), in_method);
}

std::string PGOPropertyUtils::EncryptProperty(const std::string& in_text,
                                              EncryptionMethod in_method)
{
    if (in_method == ENCRYPTION_NONE)
        return in_text;
    // Enciphering comes before encoding, so an unsupported method throws before Base64Encode is
    // reached.
    return Impl::Base64Encode(EncryptBytes(in_text, in_method));
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
