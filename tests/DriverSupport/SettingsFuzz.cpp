// Fuzz target for the user-agent check, the hex decryption and the Base64
// decoders: every input either passes or raises an ErrorException. Built with
// clang and -DPLENTH_BUILD_FUZZ=ON; run by hand, for example
//   build/fuzz/tests/DriverSupport/settings_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <string>

#include "Core/DSConnectionUtils.h"
#include "DSEncryptionUtils.h"
#include "ErrorException.h"

using namespace Talvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    const std::string text(reinterpret_cast<const char*>(in_data), in_size);
    try {
        DriverSupport::DSConnectionUtils::ValidateUserAgentEntry(text);
    } catch (const Support::ErrorException&) {
    }
    try {
        std::string plain;
        DriverSupport::DSEncryptionProperties props;
        props.m_usePrefix = in_size % 2 == 0;
        DriverSupport::DSEncryptionUtils::DecryptFromHex(text, plain, props);
    } catch (const Support::ErrorException&) {
        // The hex conversion's DSIException is one of these.
    }
    try {
        Support::AutoArrayPtr<unsigned char> bytes;
        DriverSupport::DSEncryptionUtils::Base64Decode(text, bytes);
    } catch (const Support::ErrorException&) {
    }
    try {
        Support::AutoArrayPtr<unsigned char> bytes;
        DriverSupport::DSEncryptionUtils::Base64PadAndDecode(text, bytes);
    } catch (const Support::ErrorException&) {
    }
    return 0;
}
