/*
 * Encrypts and decrypts setting values with AES-256-CBC, carries them as hexadecimal text, and
 * provides Base64, digest, HMAC and random-byte helpers over the TLS library. The hexadecimal
 * functions wrap EncryptPWD and DecryptPWD, which both end in RunCipher, where the key and IV are
 * derived afresh on each call. Both Base64 decoders size and zero the output first and then share
 * DecodeInto, which checks the alphabet before decoding. Failures of checked library calls become
 * ErrorException, so callers get no status to test. The functions keep no state between calls.
 */
#include "DSEncryptionUtils.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "DSEncryptionKeyMaterial.h"
#include "DSITypeUtilities.h"
#include "DSMessageComponent.h"
#include "ErrorException.h"
#include "talvik_string.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DriverSupport {

using Support::AutoArrayPtr;
using Support::ErrorException;
using Support::talvik_wstring;

namespace {

// Part of the stored format: both directions derive the key with this count, so changing it makes
// values encrypted earlier undecryptable.
const int KEY_DERIVATION_ROUNDS = 5;

// ERR_get_error takes the oldest entry from this thread's error queue, which is why callers clear
// the queue before the call they check. The message carries the call's text and the library's
// reason, cut to fit 256 bytes.
[[noreturn]] void ThrowOpenSSLError(const char* in_call)
{
    char text[256] = {0};
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    TALVIK_THROW(ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID, talvik_wstring("DSOpenSSLError"),
                                std::vector<talvik_wstring>{talvik_wstring(in_call), talvik_wstring(text)}));
}

[[noreturn]] void ThrowOutOfMemory(const char* in_what)
{
    TALVIK_THROW(ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID,
                                talvik_wstring("DSOpenSSLOutofMemory"),
                                std::vector<talvik_wstring>{talvik_wstring(in_what)}));
}

// Only 1 counts as success. Some library calls, RAND_bytes among them, can return -1 as well as 0
// on failure, so a plain test for zero would miss errors.
void Check(int in_result, const char* in_call)
{
    if (in_result != 1) {
        ThrowOpenSSLError(in_call);
    }
}

// Owns one cipher context, so that it is freed when a Check in RunCipher throws. Copying is
// disabled because two owners would free the same context twice.
struct CipherContext {
    CipherContext() : ctx(EVP_CIPHER_CTX_new())
    {
        if (!ctx) {
            ThrowOutOfMemory("EVP_CIPHER_CTX");
        }
    }
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    EVP_CIPHER_CTX* ctx;
};

// One pass of AES-256-CBC with PKCS#7 padding; nothing reaches out_result
// when a step fails.
void RunCipher(bool in_encrypt, const std::string& in_input, std::string& out_result,
               const unsigned char* in_key, const unsigned char* in_salt)
{
    // Empty text maps to empty text in both directions. Without this, padding would turn an empty
    // plain text into a 16-byte block.
    if (in_input.empty()) {
        out_result.clear();
        return;
    }
    // Encryption adds at most 16 bytes, so twice the input plus 16 is enough even for one byte (18
    // for a 16-byte result). Decrypted text is shorter than its input, but the library may ask for
    // a spare block of room, which doubling gives from 16 bytes up.
    std::vector<unsigned char> buffer(in_input.size() * 2 + (in_encrypt ? 16 : 0), 0);
    CipherContext context;
    unsigned char key[32];
    unsigned char iv[16];
    // Key and IV come only from the pass phrase and salt, so decryption rebuilds the same pair and
    // nothing but the cipher text has to be stored. The library reads 32 pass-phrase bytes as told
    // here and 8 salt bytes; shorter caller arrays would be read past their end.
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), in_salt ? in_salt : DS_DEFAULT_SALT,
                   in_key ? in_key : DS_DEFAULT_KEYDATA, 32, KEY_DERIVATION_ROUNDS, key, iv);
    EVP_CIPHER_CTX_reset(context.ctx);
    int len = 0;
    int finalLen = 0;
    const unsigned char* input = reinterpret_cast<const unsigned char*>(in_input.data());
    const int inputLen = static_cast<int>(in_input.size());
    if (in_encrypt) {
        // Clearing before each step makes sure that a failure reports its own error and not one
        // left in the queue by earlier work on this thread.
        ERR_clear_error();
        // The quoted call is only message text for DSOpenSSLError; its variable names need not
        // match those used here.
        Check(EVP_EncryptInit_ex(context.ctx, EVP_aes_256_cbc(), nullptr, key, iv),
              "EVP_EncryptInit_ex(out_eCtx, EVP_aes_256_cbc(), NULL, key, iv)");
        ERR_clear_error();
        // With all arguments null, the cipher, key and IV set by the previous call stay in force.
        Check(EVP_EncryptInit_ex(context.ctx, nullptr, nullptr, nullptr, nullptr),
              "EVP_EncryptInit_ex(en.Get(), NULL, NULL, NULL, NULL)");
        ERR_clear_error();
        Check(EVP_EncryptUpdate(context.ctx, &buffer[0], &len, input, inputLen),
              "EVP_EncryptUpdate( en.Get(), &encryptedText[0], &len, reinterpret_cast<const "
              "unsigned char*>(&in_plainText[0]), static_cast<int>(plainTextLen))");
        ERR_clear_error();
        // Final writes the padded last block behind what Update produced. For 20 bytes of plain
        // text, Update writes 16 and Final 16, giving 32.
        Check(EVP_EncryptFinal_ex(context.ctx, &buffer[0] + len, &finalLen),
              "EVP_EncryptFinal_ex(en.Get(), &encryptedText[0] + len, &f_len)");
    } else {
        ERR_clear_error();
        Check(EVP_DecryptInit_ex(context.ctx, EVP_aes_256_cbc(), nullptr, key, iv),
              "EVP_DecryptInit_ex(out_dCtx, EVP_aes_256_cbc(), NULL, key, iv)");
        ERR_clear_error();
        Check(EVP_DecryptInit_ex(context.ctx, nullptr, nullptr, nullptr, nullptr),
              "EVP_DecryptInit_ex(de.Get(), NULL, NULL, NULL, NULL)");
        ERR_clear_error();
        Check(EVP_DecryptUpdate(context.ctx, &buffer[0], &len, input, inputLen),
              "EVP_DecryptUpdate( de.Get(), &decryptedText[0], &len, reinterpret_cast<const "
              "unsigned char*>(&in_encryptedText[0]), static_cast<int>(encryptedTextLen))");
        ERR_clear_error();
        // Update holds back the last block so that Final can check and strip its padding: 32 bytes
        // of cipher text give 16 and then, for example, 4. A wrong key or damaged text usually
        // fails here.
        Check(EVP_DecryptFinal_ex(context.ctx, &buffer[0] + len, &finalLen),
              "EVP_DecryptFinal_ex(de.Get(), &decryptedText[0] + len, &f_len)");
    }
    // OPENSSL_cleanse is used because a plain memset of memory about to be released may be
    // optimised away.
    OPENSSL_cleanse(key, sizeof(key));
    OPENSSL_cleanse(iv, sizeof(iv));
    out_result.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(len + finalLen));
    // Wiped only after the result has been copied out; after decryption this buffer holds the
    // plain text.
    OPENSSL_cleanse(buffer.data(), buffer.size());
}

// The raw encryption and decryption steps behind EncryptPWD and DecryptPWD.
void OpenSSLEncrypt(const std::string& in_plainText, std::string& out_cipherText, const unsigned char* in_key,
                    const unsigned char* in_salt)
{
    RunCipher(true, in_plainText, out_cipherText, in_key, in_salt);
}

void OpenSSLDecrypt(const std::string& in_cipherText, std::string& out_plainText, const unsigned char* in_key,
                    const unsigned char* in_salt)
{
    RunCipher(false, in_cipherText, out_plainText, in_key, in_salt);
}

// Accepts the standard alphabet only, so the URL variant's '-' and '_' are refused, and '=' is
// left to CheckAlphabet. Explicit ranges keep the answer independent of the locale.
bool IsBase64Character(char in_c)
{
    return (in_c >= 'A' && in_c <= 'Z') || (in_c >= 'a' && in_c <= 'z') ||
           (in_c >= '0' && in_c <= '9') || in_c == '+' || in_c == '/';
}

// Padding may only end the text; any other character outside the alphabet
// is an error (its position, never the text, is the parameter). A Base64
// filter would decode such a text to zero bytes and report success: the
// caller would take bytes that were never sent for the value.
void CheckAlphabet(const std::string& in_text)
{
    const size_t n = in_text.size();
    size_t padding = 0;
    // At most two '=' count as padding. In "QQ===" the third from the end is checked as an
    // ordinary character and reported at position 3, counted from 1.
    while (padding < 2 && padding < n && in_text[n - 1 - padding] == '=') {
        ++padding;
    }
    for (size_t i = 0; i < n - padding; ++i) {
        if (!IsBase64Character(in_text[i])) {
            TALVIK_THROW(ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID,
                                        talvik_wstring("DSInvalidBase64CharacterError"),
                                        std::vector<talvik_wstring>{talvik_wstring(std::to_string(i + 1))}));
        }
    }
}

// Checked text, padded to a multiple of 4 (a lone final character that no
// padding can complete is dropped), into at most in_length bytes.
void DecodeInto(const std::string& in_text, uint32_t in_length, unsigned char* out_bytes)
{
    CheckAlphabet(in_text);
    std::string padded = in_text;
    switch (padded.size() % 4) {
    case 1:
        padded.pop_back();
        break;
    case 2:
        padded += "==";
        break;
    case 3:
        padded += "=";
        break;
    default:
        break;
    }
    // The output keeps the zeros that ResizeZeroed put there.
    if (padded.empty()) {
        return;
    }
    std::vector<unsigned char> decoded(padded.size() / 4 * 3 + 1, 0);
    EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(padded.data()),
                    static_cast<int>(padded.size()));
    // Each group of 4 characters decodes to 3 bytes, with zeros standing for padding, and
    // in_length cuts those off: "QUI=" decodes to 'A', 'B', 0 and a length of 2 copies "AB". The
    // other bound leaves out the spare last byte of the vector.
    std::memcpy(out_bytes, decoded.data(),
                std::min<size_t>(in_length, decoded.size() - 1));
}

// Takes one byte off in_base for each final '=', at most two: "QQ==" with a base of 3 gives 1. The
// n > 1 test keeps the look at the second-last character inside the text.
uint32_t DecodedLength(const std::string& in_text, uint32_t in_base)
{
    const size_t n = in_text.size();
    uint32_t length = in_base;
    if (n > 1 && in_text[n - 1] == '=') {
        --length;
        if (in_text[n - 2] == '=') {
            --length;
        }
    }
    return length;
}

// Reuses the array when its length already fits, otherwise replaces it. At least one byte is
// allocated, so the pointer is non-null even for length 0.
void ResizeZeroed(AutoArrayPtr<unsigned char>& io_bytes, uint32_t in_length)
{
    if (io_bytes.GetLength() != in_length || !io_bytes.Get()) {
        io_bytes.Attach(new unsigned char[in_length ? in_length : 1], in_length);
    }
    std::memset(io_bytes.Get(), 0, in_length);
}

}  // namespace

void DSEncryptionUtils::Base64Encode(const unsigned char* in_bytes, uint32_t in_length,
                                     std::string& out_text)
{
    // EVP_EncodeBlock writes the same text as a Base64 BIO filter with
    // BIO_FLAGS_BASE64_NO_NL (padded, no line breaks) in one call, without a
    // filter chain and a memory sink to set up and flush.
    std::vector<unsigned char> encoded((in_length + 2) / 3 * 4 + 1, 0);
    // The returned count leaves out the terminating NUL, for which the vector has one extra byte:
    // 5 input bytes give 8 characters in 9 bytes.
    const int written = EVP_EncodeBlock(encoded.data(), in_bytes, static_cast<int>(in_length));
    out_text.assign(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(written));
}

// The size is worked out from the text alone: "QUI=" gives (4 + 3) / 4 * 3 = 3, less one for the
// padding, so 2. An invalid character is found only after the resize, so out_bytes is then left
// zeroed and its old content is gone.
void DSEncryptionUtils::Base64Decode(const std::string& in_text, AutoArrayPtr<unsigned char>& out_bytes)
{
    const uint32_t length =
        DecodedLength(in_text, static_cast<uint32_t>((in_text.size() + 3) / 4 * 3));
    ResizeZeroed(out_bytes, length);
    DecodeInto(in_text, length, out_bytes.Get());
}

// Stricter about length than Base64Decode: a remainder of 1 modulo 4 raises an error before
// out_bytes is touched, instead of dropping the last character.
void DSEncryptionUtils::Base64PadAndDecode(const std::string& in_text,
                                           AutoArrayPtr<unsigned char>& out_bytes)
{
    std::string padded = in_text;
    switch (in_text.size() % 4) {
    case 1:
        TALVIK_THROW(ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID,
                                    talvik_wstring("DSInvalidBase64EncodedStringLenError"),
                                    std::vector<talvik_wstring>{talvik_wstring(std::to_string(in_text.size()))}));
    case 2:
        padded += "==";
        break;
    case 3:
        padded += "=";
        break;
    default:
        break;
    }
    // The length is taken after padding, so the added '=' are counted. "QUI" becomes "QUI=" and
    // gives 2 bytes in an array of 3; the last byte stays zero as a terminator, so GetLength() is
    // one more than the decoded length.
    const uint32_t length = DecodedLength(padded, static_cast<uint32_t>(padded.size() / 4 * 3));
    ResizeZeroed(out_bytes, length + 1);
    DecodeInto(padded, length, out_bytes.Get());
}

// The digest array is not resized here: the caller must pass one with room for the 16 bytes of an
// MD5 digest.
void DSEncryptionUtils::MD5Encode(const std::string& in_text, AutoArrayPtr<unsigned char>& io_digest)
{
    unsigned int length = 0;
    Check(EVP_Digest(in_text.data(), in_text.size(), io_digest.Get(), &length, EVP_md5(), nullptr),
          "EVP_Digest(MD5)");
}

// Writes 20 bytes, so out_digest must have room for them.
void DSEncryptionUtils::SHA1Hash(const unsigned char* in_bytes, uint32_t in_length,
                                 unsigned char* out_digest)
{
    unsigned int length = 0;
    Check(EVP_Digest(in_bytes, in_length, out_digest, &length, EVP_sha1(), nullptr),
          "EVP_Digest(SHA1)");
}

void DSEncryptionUtils::GenerateRandomBytes(unsigned char* out_buffer, int in_count)
{
    ERR_clear_error();
    Check(RAND_bytes(out_buffer, in_count), "RAND_bytes");
}

// Writes and returns 32 bytes, the size of a SHA-256 MAC, so out_mac must have that room. The key
// is all GetLength() bytes of in_key, including any terminator the array counts.
uint32_t DSEncryptionUtils::hmac(const AutoArrayPtr<unsigned char>& in_key, const std::string& in_text,
                                 unsigned char* out_mac)
{
    // The one-call HMAC of OpenSSL 3.0 in place of the context calls
    // (HMAC_CTX_new, HMAC_Init_ex, HMAC_Update, HMAC_Final), which it
    // deprecates: the same MAC with no context to run out of. Its result is
    // checked, so a failure raises instead of handing out an unwritten MAC.
    unsigned int length = 0;
    ERR_clear_error();
    if (!HMAC(EVP_sha256(), in_key.Get(), static_cast<int>(in_key.GetLength()),
              reinterpret_cast<const unsigned char*>(in_text.data()), in_text.size(), out_mac, &length)) {
        ThrowOpenSSLError("HMAC(EVP_sha256())");
    }
    return length;
}

// A null in_key or in_salt selects the built-in default, each independently of the other. The
// value can be read back only with the same pair.
void DSEncryptionUtils::EncryptPWD(const std::string& in_plainText, std::string& out_cipherText,
                                   const unsigned char* in_key, const unsigned char* in_salt)
{
    OpenSSLEncrypt(in_plainText, out_cipherText, in_key, in_salt);
}

void DSEncryptionUtils::DecryptPWD(const std::string& in_cipherText, std::string& out_plainText,
                                   const unsigned char* in_key, const unsigned char* in_salt)
{
    OpenSSLDecrypt(in_cipherText, out_plainText, in_key, in_salt);
}

// Five characters of plain text become one 16-byte block and so 32 digits, before any prefix.
// Empty text stays empty and gets no prefix. The result is built in a local string, so out_hex is
// unchanged if encryption throws.
void DSEncryptionUtils::EncryptToHex(const std::string& in_plainText, std::string& out_hex,
                                     const DSEncryptionProperties& in_properties)
{
    if (in_plainText.empty()) {
        out_hex.clear();
        return;
    }
    std::string cipher;
    EncryptPWD(in_plainText, cipher, in_properties.m_key, in_properties.m_salt);
    std::string hex(cipher.size() * 2, '\0');
    DSI::DSITypeUtilities::BinaryToHexString(reinterpret_cast<const unsigned char*>(cipher.data()),
                                             static_cast<uint32_t>(cipher.size()), &hex[0]);
    if (in_properties.m_usePrefix && in_properties.m_encryptionForm == 0) {
        hex.insert(0, in_properties.m_prefix);
    }
    out_hex = hex;
}

void DSEncryptionUtils::DecryptFromHex(const std::string& in_hex, std::string& out_plainText,
                                       const DSEncryptionProperties& in_properties)
{
    if (in_hex.empty()) {
        out_plainText.clear();
        return;
    }
    std::string digits = in_hex;
    bool encrypted = true;
    // When prefixes are in use, a value without one is taken as the hexadecimal form of plain text
    // and only decoded: "4142" gives "AB". Without prefixes, each value is treated as encrypted.
    if (in_properties.m_usePrefix) {
        encrypted = Support::DoesStringBeginWithCI(in_hex, in_properties.m_prefix);
        if (encrypted) {
            digits.erase(0, in_properties.m_prefix.size());
        }
    }
    std::string bytes(digits.size() / 2, '\0');
    DSI::DSITypeUtilities::HexStringToBinary(digits.c_str(), static_cast<uint32_t>(digits.size()),
                                             reinterpret_cast<unsigned char*>(&bytes[0]));
    if (encrypted) {
        DecryptPWD(bytes, out_plainText, in_properties.m_key, in_properties.m_salt);
    } else {
        out_plainText = bytes;
    }
}

// The default properties leave m_usePrefix false, so the output is digits alone, which
// DecryptPWDFromHex expects. The key and salt pointers are borrowed only for the call.
void DSEncryptionUtils::EncryptPWDToHex(const std::string& in_plainText, std::string& out_hex,
                                        const unsigned char* in_key, const unsigned char* in_salt)
{
    DSEncryptionProperties properties;
    properties.m_key = in_key;
    properties.m_salt = in_salt;
    EncryptToHex(in_plainText, out_hex, properties);
}

// With m_usePrefix false the whole text is taken as digits and always decrypted, so a value
// written with a prefix has to go through DecryptFromHex with matching properties.
void DSEncryptionUtils::DecryptPWDFromHex(const std::string& in_hex, std::string& out_plainText,
                                          const unsigned char* in_key, const unsigned char* in_salt)
{
    DSEncryptionProperties properties;
    properties.m_key = in_key;
    properties.m_salt = in_salt;
    DecryptFromHex(in_hex, out_plainText, properties);
}

}  // namespace DriverSupport
}  // namespace Talvik
