// DSEncryptionUtils: Base64, digests, HMAC, random bytes, DES password hashing
// and the reversible encryption of secrets kept in settings (AES-256-CBC
// under a key derived from a pass phrase and salt). Values encrypted under the
// build's default pass phrase are obfuscated, not protected.
#pragma once

#include <cstdint>
#include <string>

#include "AutoPtr.h"
#include "DSEncryptionProperties.h"

namespace Talvik {
namespace DriverSupport {

class DSEncryptionUtils {
public:
    // Standard alphabet with "=" padding, no line breaks.
    static void Base64Encode(const unsigned char* in_bytes, uint32_t in_length, std::string& out_text);
    // Padded text; a character outside the alphabet raises
    // "DSInvalidBase64CharacterError".
    static void Base64Decode(const std::string& in_text, Support::AutoArrayPtr<unsigned char>& out_bytes);
    // Padding optional; the bytes are followed by one zero byte.
    static void Base64PadAndDecode(const std::string& in_text,
                                   Support::AutoArrayPtr<unsigned char>& out_bytes);
    // 16 bytes into a buffer the caller sizes.
    static void MD5Encode(const std::string& in_text, Support::AutoArrayPtr<unsigned char>& io_digest);
    // 20 bytes into out_digest.
    static void SHA1Hash(const unsigned char* in_bytes, uint32_t in_length, unsigned char* out_digest);
    // The traditional 13-character DES crypt result.
    static void DESEncrypt(const std::string& in_password, const std::string& in_salt,
                           std::string& out_result);
    // Cryptographically strong; a failing source raises "DSOpenSSLError".
    static void GenerateRandomBytes(unsigned char* out_buffer, int in_count);
    // HMAC-SHA-256 into out_mac (32 bytes); the result's length.
    static uint32_t hmac(const Support::AutoArrayPtr<unsigned char>& in_key, const std::string& in_text,
                         unsigned char* out_mac);

    // Null key or salt: the build's defaults.
    static void EncryptPWD(const std::string& in_plainText, std::string& out_cipherText,
                           const unsigned char* in_key, const unsigned char* in_salt);
    static void DecryptPWD(const std::string& in_cipherText, std::string& out_plainText,
                           const unsigned char* in_key, const unsigned char* in_salt);
    static void EncryptToHex(const std::string& in_plainText, std::string& out_hex,
                             const DSEncryptionProperties& in_properties);
    static void DecryptFromHex(const std::string& in_hex, std::string& out_plainText,
                               const DSEncryptionProperties& in_properties);
    static void EncryptPWDToHex(const std::string& in_plainText, std::string& out_hex,
                                const unsigned char* in_key, const unsigned char* in_salt);
    static void DecryptPWDFromHex(const std::string& in_hex, std::string& out_plainText,
                                  const unsigned char* in_key, const unsigned char* in_salt);
};

}  // namespace DriverSupport
}  // namespace Talvik
