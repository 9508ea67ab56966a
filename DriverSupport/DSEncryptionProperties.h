// DSEncryptionProperties: how one setting's value is encrypted.
#pragma once

#include <cstdint>
#include <string>

namespace Talvik {
namespace DriverSupport {

struct DSEncryptionProperties {
    std::string m_text1;
    std::string m_text2 = "_";
    // Marks an encrypted value in its hexadecimal form.
    std::string m_prefix = "_";
    // 32 pass-phrase bytes, not owned; null for the build's default.
    const unsigned char* m_key = nullptr;
    // 8 salt bytes, not owned; null for the build's default.
    const unsigned char* m_salt = nullptr;
    // The prefix is written only for form 0.
    int32_t m_encryptionForm = 0;
    bool m_usePrefix = false;
};

}  // namespace DriverSupport
}  // namespace Talvik
