// PGOPropertyUtils: turns a protected setting value (Base64 of protected
// bytes, as under "EPWD") back into plain text. No platform protection
// facility exists here, so only the plain method 0 is accepted; every other
// method raises "PGOUnsupportedEncryptionMethod".
#pragma once

#include <cstdint>
#include <string>

namespace Talvik {
namespace PostgreSQLODBC {

enum EncryptionMethod : int32_t {
    ENCRYPTION_NONE = 0,          // the value is plain text
    ENCRYPTION_DPAPI_USER = 1,    // "DPAPI_USER"
    ENCRYPTION_DPAPI_SYSTEM = 2   // "DPAPI_SYSTEM"; any other value is "UNKNOWN"
};

class PGOPropertyUtils {
public:
    static std::string EncryptBytes(const std::string& in_bytes, EncryptionMethod in_method);
    static std::string DecryptBytes(const std::string& in_bytes, EncryptionMethod in_method);
    // Method 0: the text unchanged. Otherwise the text is Base64-decoded
    // (characters outside the alphabet count as 0, an incomplete last group
    // is ignored) and the bytes deciphered.
    static std::string DecryptProperty(const std::string& in_text, EncryptionMethod in_method);
    // Method 0: the text unchanged. Otherwise the enciphered bytes in padded
    // Base64.
    static std::string EncryptProperty(const std::string& in_text, EncryptionMethod in_method);

    PGOPropertyUtils() = delete;
};

namespace Impl {

// The codings of protected values (standard alphabet, "=" padding).
std::string Base64Encode(const std::string& in_bytes);
std::string Base64Decode(const std::string& in_text);

}  // namespace Impl

}  // namespace PostgreSQLODBC
}  // namespace Talvik
