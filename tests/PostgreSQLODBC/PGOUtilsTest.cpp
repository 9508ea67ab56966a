// The driver utilities and protected settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorException.h"
#include "PGOConnectionKeys.h"
#include "PGOPropertyUtils.h"
#include "PGOUtils.h"
#include "TestEnv.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;

namespace {

// Takes plain ASCII only in these tests; the tokenizer test, whose texts hold UTF-8 bytes, fills
// its string through SetFromUTF8 instead.
talvik_wstring W(const char* in_text) { return talvik_wstring(std::string(in_text)); }

// Writes two lowercase digits for a byte, high half first, so "fo" becomes "666f". The result
// holds no NUL, quote or blank and can stand inside a shell command.
std::string Hex(const std::string& in_bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The loop variable is unsigned because a plain char may be signed: 0xc3 would then be
    // negative and index before the digit table.
    for (unsigned char c : in_bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

}  // namespace

TEST(PGOUtilsTest, ConvertWStringToBool)
{
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{" TRUE \t", true}, {"1", true}, {"True", true}, {"yes", false}, {"on", false},
                 {"0", false},       {"2", false}, {"", false},     {"01", false}, {"truth", false}};
    // The wide and the narrow function share one table, so they must change together: blanks
    // around the text and letter case do not matter, and of these texts just "1" and "true" are
    // true.
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, PGOUtils::ConvertWStringToBool(W(c.text))) << c.text;
        EXPECT_EQ(c.expected, PGOUtils::ConvertStringToBool(c.text)) << c.text;
    }
    EXPECT_FALSE(PGOUtils::ConvertWStringToBool(talvik_wstring()));
}

TEST(PGOUtilsTest, ParseTLSVersion)
{
    // The expected number is the minor version of TLS 1.x. A lone digit is that minor version too,
    // so "1" means 1.1 and not 1.0, while empty, unknown and out-of-range texts fall back to 3.
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"TLSv1.2", 2}, {"1.2", 2}, {"12", 2},   {"2", 2},      {"1.1", 1}, {"11", 1},
                 {"1", 1},       {"TLS1.0", 0}, {"10", 0}, {"0", 0},     {"1.3", 3}, {"3", 3},
                 {"", 3},        {"abc", 3},  {"65536", 3}, {"-1", 3},   {"13", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, PGOUtils::ParseTLSVersion(W(c.text))) << c.text;
    EXPECT_EQ(3, PGOUtils::ParseTLSVersion(talvik_wstring()));
}

TEST(PGOUtilsTest, IsIpAddress)
{
    // The whole text must be the address: a port, the brackets of a URL or a leading blank makes
    // it a name, as does an IPv4 text with three parts or a part above 255.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"127.0.0.1", true},       {"::1", true},          {"fe80::1:2", true},
                 {"127.0.0", false},        {"localhost", false},   {"db.example.com", false},
                 {"127.0.0.1:5439", false}, {"[::1]", false},       {"", false},
                 {"256.1.1.1", false},      {" 127.0.0.1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, PGOUtils::IsIpAddress(c.text)) << c.text;
}

TEST(PGOUtilsTest, FormatDbmsVersion)
{
    // From 100000 on the number is major * 10000 + minor, so 150018 gives 15 and 18 with a zero
    // last part. Below that it holds three parts: 90624 gives 9, 6 and 24. Zero and negative
    // numbers give zeros throughout.
    const struct {
        int number;
        const char* expected;
    } cases[] = {{80002, "08.00.0002"},  {90624, "09.06.0024"}, {100000, "10.00.0000"},
                 {150018, "15.18.0000"}, {170002, "17.02.0000"}, {0, "00.00.0000"},
                 {-1, "00.00.0000"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, PGOUtils::FormatDbmsVersion(c.number)) << c.number;
}

TEST(PGOUtilsTest, TokenizeSetting)
{
    // Pieces lose their outer blanks, and an empty piece is kept, so "a," gives two. A backslash
    // keeps the delimiter after it inside the piece and stays in the result itself.
    const struct {
        const char* text;
        const char* delimiter;
        std::vector<std::string> expected;
    } cases[] = {
        {" a , b ,c", ",", {"a", "b", "c"}},
        {"", ",", {""}},
        {"  single  ", ",", {"single"}},
        {"a,", ",", {"a", ""}},
        {"a\\,b,c", ",", {"a\\,b", "c"}},
        {"db.example.com", ".", {"db", "example", "com"}},
        {"gr\xc3\xbcn, blau", ",", {"gr\xc3\xbcn", "blau"}},
    };
    for (const auto& c : cases) {
        talvik_wstring text;
        // The pieces come back as UTF-8, so the two bytes of the u-umlaut must survive the way
        // into the wide string and out again.
        text.SetFromUTF8(c.text);
        EXPECT_EQ(c.expected, PGOUtils::TokenizeSetting(text, W(c.delimiter))) << c.text;
    }
    EXPECT_EQ(std::vector<std::string>{""}, PGOUtils::TokenizeSetting(talvik_wstring(), W(",")));
}

TEST(PGOUtilsTest, SensitiveKeysAreAppendedEachTime)
{
    // The ten password keys and then the two token keys, which grant access
    // as a password does and so stay out of logs too.
    const std::vector<std::string> keys = {
        "client_secret", "client_secret_encrypted", "https_proxy_password",
        "https_proxy_encrypted_password", "PWD", "EPWD", "ProxyPwd", "EPROXYPWD",
        "SecretAccessKey", "SecretAccessKeyEncrypted", "SessionToken", "web_identity_token"};
    std::vector<std::string> list = {"kept"};
    PGOUtils::MarkSensitiveConnKeys(list);
    // Stops the test here on a wrong count, because the lines below index the list and form
    // iterators into it.
    ASSERT_EQ(13u, list.size());
    EXPECT_EQ("kept", list[0]);
    EXPECT_EQ(keys, std::vector<std::string>(list.begin() + 1, list.end()));
    // A second call neither clears the list nor skips keys it already holds: 1 + 12 gives 13
    // entries, and 13 + 12 gives 25, with the second run starting at index 13.
    PGOUtils::MarkSensitiveConnKeys(list);
    EXPECT_EQ(25u, list.size());
    EXPECT_EQ(keys, std::vector<std::string>(list.begin() + 13, list.end()));
}

TEST(PGOPropertyUtilsTest, PlainMethodReturnsTheTextByteForByte)
{
    // The explicit length of 4 keeps the bytes after the NUL in the last text. With no method set,
    // text that is not valid Base64 must pass as well, so no decoding may happen on this way.
    for (const std::string& text : {std::string(""), std::string("c2VjcmV0"), std::string("not base64!"),
                                   std::string("a\0b\xff", 4)}) {
        EXPECT_EQ(text, PGOPropertyUtils::DecryptProperty(text, ENCRYPTION_NONE));
        EXPECT_EQ(text, PGOPropertyUtils::EncryptProperty(text, ENCRYPTION_NONE));
        EXPECT_EQ(text, PGOPropertyUtils::DecryptBytes(text, ENCRYPTION_NONE));
        EXPECT_EQ(text, PGOPropertyUtils::EncryptBytes(text, ENCRYPTION_NONE));
    }
}

TEST(PGOPropertyUtilsTest, ProtectedMethodsAreRefusedByName)
{
    const struct {
        int method;
        const char* name;
    } cases[] = {{1, "DPAPI_USER"}, {2, "DPAPI_SYSTEM"}, {7, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto& c : cases) {
        // The cast lets 7 and -1 through, which have no name of their own; they must be refused
        // like the named methods, with "UNKNOWN" as the message parameter.
        const EncryptionMethod method = static_cast<EncryptionMethod>(c.method);
        for (int operation = 0; operation < 4; ++operation) {
            SCOPED_TRACE(std::to_string(c.method) + "/" + std::to_string(operation));
            // The try block sits inside the loop so that the exception expected from one operation
            // does not keep the next from running.
            try {
                switch (operation) {
                case 0: PGOPropertyUtils::DecryptProperty("c2VjcmV0", method); break;
                case 1: PGOPropertyUtils::EncryptProperty("secret", method); break;
                case 2: PGOPropertyUtils::DecryptBytes("x", method); break;
                default: PGOPropertyUtils::EncryptBytes("x", method); break;
                }
                ADD_FAILURE() << "no exception";
            } catch (const ErrorException& e) {
                EXPECT_EQ(Talvik::Support::DIAG_GENERAL_ERROR, e.GetStateKey());
                EXPECT_EQ(101, e.GetComponentId());
                EXPECT_EQ("PGOUnsupportedEncryptionMethod",
                          e.GetLocalizableDiagnostic().GetMessageKey().GetAsAnsiString(
                              Talvik::Support::ENC_UTF_8));
                const auto& params = e.GetLocalizableDiagnostic().GetMessageParameters();
                // Guards the access to params[0] below; a failure here leaves the whole test, not
                // just this round of the loop.
                ASSERT_EQ(1u, params.size());
                EXPECT_EQ(c.name, params[0].GetStringForLogging().GetAsAnsiString(
                                      Talvik::Support::ENC_UTF_8));
            }
        }
    }
}

// The codings of protected values against Python's base64 module.
TEST(PGOPropertyUtilsTest, Base64MatchesPython)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // The lengths 0 to 6 pass through each padding twice: "f" ends in two signs, "fo" in one and
    // "foo" in none. The last input holds each byte value once, and its 256 bytes leave one over
    // after 85 groups of three.
    const std::vector<std::string> inputs = {"", "f", "fo", "foo", "foob", "fooba", "foobar",
                                             "user:p\xc3\xa4ss", all};
    for (const std::string& bytes : inputs) {
        std::string expected;
        // The bytes travel as hex because a command argument cannot carry a NUL. The script writes
        // no newline, so its output can be compared as it is. The test needs python3 on the path.
        ASSERT_EQ(0, plenth_test::RunCommand(
                         "python3 -c 'import base64,sys; sys.stdout.write(base64.b64encode("
                         "bytes.fromhex(sys.argv[1])).decode())' '" + Hex(bytes) + "'",
                         &expected));
        EXPECT_EQ(expected, Impl::Base64Encode(bytes)) << Hex(bytes);
        EXPECT_EQ(bytes, Impl::Base64Decode(expected)) << expected;
    }
    // Outside the alphabet counts as 0; a short last group is ignored;
    // padding ends a group.
    EXPECT_EQ(Hex(std::string("\0\0\0", 3)), Hex(Impl::Base64Decode("!!!!")));
    // "Zm9v" is a full group and gives three bytes; the two characters left over give nothing, not
    // even the one byte they could hold. In the next line the group after the padding has three
    // characters and is dropped likewise.
    EXPECT_EQ("foo", Impl::Base64Decode("Zm9vYg"));
    EXPECT_EQ("fo", Impl::Base64Decode("Zm8=Zm8"));
    EXPECT_EQ("", Impl::Base64Decode("Zm9"));
}
