// The password utilities against independent results: the openssl command
// line with a key and IV derived by hashlib, Python's base64, hashlib, hmac
// and crypt; and their own round trips and errors.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "DSEncryptionUtils.h"
#include "ErrorException.h"
#include "TestEnv.h"

using namespace Talvik;
using DriverSupport::DSEncryptionProperties;
using DriverSupport::DSEncryptionUtils;
using Support::AutoArrayPtr;
using Support::ErrorException;

namespace {

// Two lower-case digits per byte, high half first, so 0x9c gives "9c". The loop variable is
// unsigned char because a plain char at or above 0x80 may be negative and would index before the
// digits.
std::string Hex(const std::string& in_bytes)
{
    static const char* const digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : in_bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string Bytes(const unsigned char* in_bytes, size_t in_length)
{
    return std::string(reinterpret_cast<const char*>(in_bytes), in_length);
}

// Runs the Python script and returns what it printed without the line end, so the result compares
// directly with a value. A non-zero exit is recorded as a test failure naming the arguments, but
// the function still returns whatever output it got. Binary data goes in as hex because it has to
// survive a command line.
std::string Oracle(const std::string& in_args)
{
    std::string out;
    EXPECT_EQ(0, plenth_test::RunCommand("python3 " PLENTH_ENCRYPTION_ORACLE " " + in_args, &out))
        << in_args;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Turns an error into one comparable string: the key, then the parameters joined with '|', as in
// "DSInvalidBase64EncodedStringLenError|5". A call that raises nothing gives "ok"; an exception of
// another type passes through and fails the test.
std::string ErrorKey(const std::function<void()>& in_call)
{
    try {
        in_call();
    } catch (const ErrorException& e) {
        std::string text = e.GetMessageKeyOrText().GetAsAnsiString(Support::ENC_UTF_8);
        for (const auto& p : e.GetMessageParams())
            text += "|" + p.GetAsAnsiString(Support::ENC_UTF_8);
        return text;
    }
    return "ok";
}

// The array is 33 bytes long because of the literal's closing null; the oracle is given the 32
// characters before it.
const unsigned char PASS[] = "0123456789abcdefghijklmnopqrstuv";
const unsigned char SALT[] = {1, 2, 3, 4, 5, 6, 7, 8};
const unsigned char OTHER_SALT[] = {8, 7, 6, 5, 4, 3, 2, 1};

TEST(Encryption, CipherTextEqualsOpenSSLWithTheDerivedKey)
{
    const std::string passHex = Hex(Bytes(PASS, 32));
    const std::string saltHex = Hex(Bytes(SALT, 8));
    // The lengths sit around the 16-byte block: 15 leaves room for one byte of padding, 16 leaves
    // none. The last text holds a null and 0xff and is built with its length, since a constructor
    // without one would stop at the null.
    for (const std::string& plain : {std::string("p"), std::string(15, 'a'), std::string(16, 'b'),
                                     std::string("p\0w\xff", 4)}) {
        std::string cipher;
        DSEncryptionUtils::EncryptPWD(plain, cipher, PASS, SALT);
        EXPECT_EQ(Oracle("aes " + passHex + " " + saltHex + " " + Hex(plain)), Hex(cipher));
        // Padding is added even to a full block: 15 bytes give (0 + 1) * 16 = 16, and 16 bytes
        // give (1 + 1) * 16 = 32.
        EXPECT_EQ((plain.size() / 16 + 1) * 16, cipher.size());
        std::string back;
        DSEncryptionUtils::DecryptPWD(cipher, back, PASS, SALT);
        EXPECT_EQ(plain, back);
    }
    // The build's defaults, passed explicitly or as null, give the same text.
    std::string defaults;
    DSEncryptionUtils::EncryptPWD("secret", defaults, nullptr, nullptr);
    EXPECT_EQ(Oracle("aes " + std::string(PLENTH_DS_DEFAULT_KEYDATA_HEX) + " " +
                     std::string(PLENTH_DS_DEFAULT_SALT) + " " + Hex("secret")),
              Hex(defaults));
}

TEST(Encryption, HexFormsAndPrefix)
{
    std::string hex;
    DSEncryptionUtils::EncryptPWDToHex(std::string(16, 'x'), hex, PASS, SALT);
    // 16 bytes of text become 32 of cipher text, each written as two digits.
    EXPECT_EQ(64u, hex.size());
    // The utility writes upper-case digits, unlike Hex above, so its output can't be compared with
    // Hex directly.
    EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789ABCDEF"));
    std::string plain;
    DSEncryptionUtils::DecryptPWDFromHex(hex, plain, PASS, SALT);
    EXPECT_EQ(std::string(16, 'x'), plain);
    // Another salt derives another key, so the decryption fails. Just the first 14 characters, the
    // length of the key itself, are compared, since the parameters after it are left open. The
    // inputs are fixed, so the outcome doesn't vary between runs.
    EXPECT_EQ("DSOpenSSLError", ErrorKey([&] {
                  DSEncryptionUtils::DecryptPWDFromHex(hex, plain, PASS, OTHER_SALT);
              }).substr(0, 14));

    DSEncryptionProperties props;
    props.m_key = PASS;
    props.m_salt = SALT;
    props.m_usePrefix = true;
    props.m_prefix = "ENC:";
    // Starts non-empty to show that an empty value overwrites the output with an empty string,
    // without even the prefix.
    std::string out = "x";
    DSEncryptionUtils::EncryptToHex("", out, props);
    EXPECT_EQ("", out);
    DSEncryptionUtils::EncryptToHex("pw", out, props);
    ASSERT_EQ("ENC:", out.substr(0, 4));
    // Lowering both the prefix and the digits shows that decryption ignores case in each of them.
    std::string lower = "enc:" + out.substr(4);
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    DSEncryptionUtils::DecryptFromHex(lower, plain, props);
    EXPECT_EQ("pw", plain);
    // Without the prefix the value is not encrypted: its bytes as they are.
    DSEncryptionUtils::DecryptFromHex("414243", plain, props);
    EXPECT_EQ("ABC", plain);
    // With the prefix present the rest must be valid hex: three digits don't make whole bytes, and
    // Z is no digit. Both have to raise an error, whichever one it is.
    EXPECT_NE("ok", ErrorKey([&] { DSEncryptionUtils::DecryptFromHex("ENC:ABC", plain, props); }));
    EXPECT_NE("ok", ErrorKey([&] { DSEncryptionUtils::DecryptFromHex("ENC:ZZ", plain, props); }));
}

TEST(Encryption, Base64AgreesWithPython)
{
    // Lengths of 3, 1 and 2 bytes cover zero, two and one '=' at the end; the other texts add high
    // bytes and an embedded null.
    for (const std::string& data : {std::string("abc"), std::string("a"), std::string("ab"),
                                    std::string(60, '\x9c'), std::string("\0\xff\x10", 3)}) {
        std::string text;
        DSEncryptionUtils::Base64Encode(reinterpret_cast<const unsigned char*>(data.data()),
                                        static_cast<uint32_t>(data.size()), text);
        EXPECT_EQ(Oracle("b64 " + Hex(data)), text);
        AutoArrayPtr<unsigned char> decoded;
        DSEncryptionUtils::Base64Decode(text, decoded);
        EXPECT_EQ(data, Bytes(decoded.Get(), decoded.GetLength()));
        AutoArrayPtr<unsigned char> padded;
        // When the text has no '=', find returns npos and substr keeps the whole text.
        std::string unpadded = text.substr(0, text.find('='));
        DSEncryptionUtils::Base64PadAndDecode(unpadded, padded);
        // This form appends a null that its length includes, so 3 bytes of data give 4. It is an
        // ASSERT because the checks below read up to that extra byte.
        ASSERT_EQ(data.size() + 1, padded.GetLength());
        EXPECT_EQ(data, Bytes(padded.Get(), data.size()));
        EXPECT_EQ(0, padded.Get()[data.size()]);
    }
    AutoArrayPtr<unsigned char> out;
    DSEncryptionUtils::Base64PadAndDecode("YWJjZG", out);
    // Six characters carry the four bytes "abcd", and the closing null makes five.
    EXPECT_EQ(5u, out.GetLength());
    // The plain decoder adds no null, so the length is the one byte "a". The array still holds the
    // previous result, which has to be replaced.
    DSEncryptionUtils::Base64Decode("YQ==", out);
    EXPECT_EQ(1u, out.GetLength());
    // A length of 4n + 1 can't be padded: the one character left over carries six bits, less than
    // a byte. The parameter reports the length given, 5 here and 1 below.
    EXPECT_EQ("DSInvalidBase64EncodedStringLenError|5",
              ErrorKey([&] { DSEncryptionUtils::Base64PadAndDecode("YWJjZ", out); }));
    EXPECT_EQ("DSInvalidBase64EncodedStringLenError|1",
              ErrorKey([&] { DSEncryptionUtils::Base64PadAndDecode("Y", out); }));
    // Refused rather than decoded to zero bytes, which would pass garbage on
    // as the value.
    EXPECT_EQ("DSInvalidBase64CharacterError|3",
              ErrorKey([&] { DSEncryptionUtils::Base64Decode("YW*j", out); }));
    // The parameter is the position of the bad character counted from 1: '*' was third above, and
    // the '=' is second here. A '=' is refused when data follows it.
    EXPECT_EQ("DSInvalidBase64CharacterError|2",
              ErrorKey([&] { DSEncryptionUtils::Base64PadAndDecode("Y=Jj", out); }));
}

TEST(Encryption, DigestsHmacAndDesAgreeWithPython)
{
    for (const std::string& text : {std::string(""), std::string("abc"), std::string(1000, 'q')}) {
        AutoArrayPtr<unsigned char> md5(16);
        DSEncryptionUtils::MD5Encode(text, md5);
        // The hex of an empty text is empty and would vanish from the command line, so '' holds
        // the argument's place.
        EXPECT_EQ(Oracle("md5 " + Hex(text) + (text.empty() ? "''" : "")), Hex(Bytes(md5.Get(), 16)));
        unsigned char sha1[20];
        DSEncryptionUtils::SHA1Hash(reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<uint32_t>(text.size()), sha1);
        EXPECT_EQ(Oracle("sha1 " + Hex(text) + (text.empty() ? "''" : "")), Hex(Bytes(sha1, 20)));
        AutoArrayPtr<unsigned char> key(5);
        // The null inside the key shows that the key's length comes from the array and not from a
        // search for a terminator.
        std::memcpy(key.Get(), "key\0k", 5);
        unsigned char mac[32];
        EXPECT_EQ(32u, DSEncryptionUtils::hmac(key, text, mac));
        EXPECT_EQ(Oracle("hmac " + Hex(std::string("key\0k", 5)) + " " + Hex(text) +
                         (text.empty() ? "''" : "")),
                  Hex(Bytes(mac, 32)));
    }
    // "Zz9" has one character more than the salt uses; the empty password and the dots cover the
    // low end.
    for (const auto& c : {std::make_pair("password", "ab"), std::make_pair("pw", "Zz9"),
                          std::make_pair("", "..")}) {
        std::string result;
        DSEncryptionUtils::DESEncrypt(c.first, c.second, result);
        // Traditional crypt output is the two salt characters followed by eleven of hash.
        EXPECT_EQ(13u, result.size());
        EXPECT_EQ(std::string(c.second).substr(0, 2), result.substr(0, 2));
        EXPECT_EQ(Oracle(std::string("des ") + Hex(c.first) + (std::strlen(c.first) ? "" : "''") +
                         " " + Hex(c.second)),
                  result);
    }
    unsigned char a[32] = {0};
    unsigned char b[32] = {0};
    DSEncryptionUtils::GenerateRandomBytes(a, 32);
    DSEncryptionUtils::GenerateRandomBytes(b, 32);
    // Both buffers start as zeros, so a generator that wrote nothing would leave them equal and
    // fail here. Two random 32-byte values are practically never equal.
    EXPECT_NE(0, std::memcmp(a, b, 32));
}

}  // namespace
