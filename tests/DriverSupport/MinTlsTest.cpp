// Minimum TLS version: parsing, rectifying and option bits with and without
// the driver-ID defaults, and the standardised TLS errors.
#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include "DSCommonSSLUtils.h"
#include "DSDirectoryUtils.h"
#include "DSProductHelper.h"
#include "DidTestUtil.h"
#include "ErrorException.h"

using Talvik::DriverSupport::DSCommonSSLUtils;
using Talvik::DriverSupport::DSDirectoryUtils;
using Talvik::DriverSupport::DSMinTLSVersion;
using Talvik::DriverSupport::DSProductHelper;
using Talvik::DriverSupport::DSSSLSettings;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;
using namespace Talvik::DriverSupport;
using namespace didtest;

namespace {

// The call rewrites its argument in place, so the text is copied into a local first and returned
// as UTF-8 for comparison.
std::string Rectified(const std::string& in_text)
{
    talvik_wstring text(in_text);
    DSCommonSSLUtils::RectifyMinTlsString(text);
    return U8(text);
}

// Key and parameters of the error an operation raises ("" when none).
template <class F>
std::string Raised(F in_call)
{
    try {
        in_call();
    } catch (const ErrorException& e) {
        std::string text = U8(e.GetMessageKeyOrText());
        for (const talvik_wstring& p : e.GetMessageParams())
            text += "|" + U8(p);
        // Component 110 with the general state is the normal case and adds nothing. Anything else
        // is appended, so a wrong origin breaks the comparison: component 101 gives "...|TLS
        // 1.2|component 101".
        if (e.GetComponentId() != 110 || e.GetStateKey() != Talvik::Support::DIAG_GENERAL_ERROR)
            text += "|component " + std::to_string(e.GetComponentId());
        return text;
    }
    return "";
}

// Named for the highest TLS version they forbid, not for the minimum they express: NO_10 goes with
// a minimum of 1.1, and NO_11 with a minimum of 1.2.
const unsigned long NO_10 = SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1;
const unsigned long NO_11 = NO_10 | SSL_OP_NO_TLSv1_1;

// StartUpWith writes a driver-ID file and returns the name that refers to it; StartUp then hands
// that name to the product setup. The tests do the first outside their DID_IN_CHILD block and the
// second as the first step inside it, before any call that depends on the defaults.
class MinTls : public ::testing::Test {
protected:
    void SetUp() override { m_dir = plenth_test::MakeTempDir("mintls"); }
    // An empty text writes no file but still returns the name, which gives the tests a driver ID
    // that has nothing behind it.
    std::string StartUpWith(const std::string& in_plain)
    {
        if (!in_plain.empty()) {
            EXPECT_TRUE(MakeDid(m_dir + "/tls.did", in_plain));
        }
        return DidNameFor(m_dir + "/tls.did");
    }
    static void StartUp(const std::string& in_did)
    {
        DSProductHelper::SetProductInfo(talvik_wstring(in_did), talvik_wstring("Drv"),
                                        talvik_wstring("1.4.52.1000"), "P", nullptr, nullptr,
                                        talvik_wstring("V"));
    }
    std::string m_dir;
};

// Blanks around the text are ignored and "unrestricted" may be in any case. A single digit is the
// minor version, so "1" means 1.1 and not 1.0. Otherwise the match is exact: "1.20" and "tls1.2"
// are not taken for 1.2.
TEST(MinTlsParse, Texts)
{
    const struct {
        const char* text;
        DSMinTLSVersion expected;
    } cases[] = {
        {"1.0", DS_MIN_TLS_1_0},   {"0", DS_MIN_TLS_1_0},          {" 1.1\t", DS_MIN_TLS_1_1},
        {"1", DS_MIN_TLS_1_1},     {"1.2", DS_MIN_TLS_1_2},        {"2", DS_MIN_TLS_1_2},
        {"UNRESTRICTED", DS_MIN_TLS_UNRESTRICTED},                {" Unrestricted ", DS_MIN_TLS_UNRESTRICTED},
        // Unrecognised: the caller's value (here 1.0) stands.
        {"1.3", DS_MIN_TLS_1_0},   {"tls1.2", DS_MIN_TLS_1_0},     {"", DS_MIN_TLS_1_0},
        {"3", DS_MIN_TLS_1_0},     {"1.20", DS_MIN_TLS_1_0},
    };
    for (const auto& c : cases) {
        // Set again for each text, because the parser leaves the variable alone when it doesn't
        // recognise the text; otherwise an earlier result would carry over.
        DSMinTLSVersion version = DS_MIN_TLS_1_0;
        DSCommonSSLUtils::ParseMinTlsVersion(talvik_wstring(c.text), version);
        EXPECT_EQ(c.expected, version) << "[" << c.text << "]";
    }
    // A null string is handled like an unrecognised one. The start value is 1.1 here, so the
    // result can't be confused with the 1.0 used above.
    DSMinTLSVersion version = DS_MIN_TLS_1_1;
    DSCommonSSLUtils::ParseMinTlsVersion(talvik_wstring(), version);
    EXPECT_EQ(DS_MIN_TLS_1_1, version);
}

TEST(MinTlsErrors, KeysAndParameters)
{
    EXPECT_EQ("DSSslConnectErrorLowerThanMinTls|TLS 1.0",
              Raised([] { DSCommonSSLUtils::ThrowStandardizedSslConnectError(DS_MIN_TLS_1_0, 110); }));
    EXPECT_EQ("DSSslConnectErrorLowerThanMinTls|TLS 1.1",
              Raised([] { DSCommonSSLUtils::ThrowStandardizedSslConnectError(DS_MIN_TLS_1_1, 110); }));
    // The overload that takes the settings reads the version from them and reports component 110
    // without being told, or Raised would append the component.
    DSSSLSettings settings;
    settings.m_minTlsVersion = DS_MIN_TLS_1_2;
    EXPECT_EQ("DSSslConnectErrorLowerThanMinTls|TLS 1.2",
              Raised([&] { DSCommonSSLUtils::ThrowStandardizedSslConnectError(settings); }));
    // A number outside the known versions still gives a readable error that shows the number, here
    // 7.
    EXPECT_EQ("DSSslConnectErrorLowerThanMinTls|Internal TLS version 7",
              Raised([] {
                  DSCommonSSLUtils::ThrowStandardizedSslConnectError(static_cast<DSMinTLSVersion>(7), 110);
              }));
    EXPECT_EQ("DSSslConnectErrorLowerThanMinTls|TLS 1.2|component 101",
              Raised([] { DSCommonSSLUtils::ThrowStandardizedSslConnectError(DS_MIN_TLS_1_2, 101); }));

    // 0 is OpenSSL's X509_V_OK, so there is nothing to raise.
    settings.m_certVerifyError = 0;
    EXPECT_EQ("", Raised([&] { DSCommonSSLUtils::CheckAndThrowDetailedSSLErrorException(settings); }));
    // The expected detail is fetched from OpenSSL itself, so the test doesn't depend on that
    // library's wording.
    settings.m_certVerifyError = X509_V_ERR_CERT_HAS_EXPIRED;
    EXPECT_EQ(std::string("DSSslErrorMessage|") + X509_verify_cert_error_string(X509_V_ERR_CERT_HAS_EXPIRED),
              Raised([&] { DSCommonSSLUtils::CheckAndThrowDetailedSSLErrorException(settings); }));
    // The same verification error is still set, but with the system trust store in use this check
    // raises nothing for it.
    settings.m_useSystemTrustStore = true;
    EXPECT_EQ("", Raised([&] { DSCommonSSLUtils::CheckAndThrowDetailedSSLErrorException(settings); }));
}

// Zero is accepted as an index; a negative value would mean that none had been reserved.
TEST(MinTlsIndex, ReservedAtLoad) { EXPECT_GE(DSCommonSSLUtils::GetSslSettingsUserDataIdx(), 0); }

TEST_F(MinTls, WithoutDriverID)
{
    // With no file the built-in default is 1.2, and both an unknown text and a refused
    // "unrestricted" become that. The flags add one version per step: a minimum of 1.0 forbids
    // SSLv3, 1.1 adds TLS 1.0, and 1.2 adds TLS 1.1. A refused "unrestricted" forbids the same as
    // 1.0.
    const std::string did = StartUpWith("");
    // The order inside the block matters. SetAllowSsl2AndSsl3(true) changes what the later calls
    // return, so the refused cases come before it and the allowed ones after. The error for an
    // unrestricted minimum changes with it, from "not allowed" to a server that doesn't speak TLS.
    DID_IN_CHILD({
        StartUp(did);
        checks.Equal(U8(DSCommonSSLUtils::GetDefaultMinTlsStr()), std::string("1.2"), "default");
        checks.Equal(Rectified("bogus"), std::string("1.2"), "unrecognised");
        checks.Equal(Rectified("0"), std::string("1.0"), "0");
        checks.Equal(Rectified(" 1.1 "), std::string("1.1"), "1.1");
        checks.Equal(Rectified("unrestricted"), std::string("1.2"), "unrestricted not allowed");
        checks.Check(!DSCommonSSLUtils::IsAllowSsl2AndSsl3(), "not allowed");
        checks.Equal(DSCommonSSLUtils::GetSSslProtocolVersionRestrictionFlag(DS_MIN_TLS_1_0),
                     static_cast<unsigned long>(SSL_OP_NO_SSLv3), "flag 1.0");
        checks.Equal(DSCommonSSLUtils::GetSSslProtocolVersionRestrictionFlag(DS_MIN_TLS_1_1), NO_10, "flag 1.1");
        checks.Equal(DSCommonSSLUtils::GetSSslProtocolVersionRestrictionFlag(DS_MIN_TLS_1_2), NO_11, "flag 1.2");
        checks.Equal(DSCommonSSLUtils::GetSSslProtocolVersionRestrictionFlag(DS_MIN_TLS_UNRESTRICTED),
                     static_cast<unsigned long>(SSL_OP_NO_SSLv3), "flag unrestricted");
        for (int v = 0; v < 5; ++v) {
            // Goes through the numbers 0 to 4 and not the named versions, and masks out the one
            // bit, so other options in the result don't matter.
            checks.Check(0 == (DSCommonSSLUtils::GetSSslProtocolVersionRestrictionFlag(
                                   static_cast<DSMinTLSVersion>(v)) &
                               SSL_OP_NO_TLSv1_3),
                         "TLS 1.3 never forbidden");
        }
        checks.Equal(Raised([] { DSCommonSSLUtils::ThrowStandardizedSslConnectError(DS_MIN_TLS_UNRESTRICTED, 110); }),
                     std::string("DSSslConnectErrorSsl2AndSsl3NotAllowed"), "unrestricted error");
        DSCommonSSLUtils::SetAllowSsl2AndSsl3(true);
        checks.Equal(Rectified("UNRESTRICTED"), std::string("unrestricted"), "allowed by the flag");
        checks.Equal(DSCommonSSLUtils::GetSSslProtocolVersionRestrictionFlag(DS_MIN_TLS_UNRESTRICTED),
                     0ul, "flag when allowed");
        checks.Equal(Raised([] { DSCommonSSLUtils::ThrowStandardizedSslConnectError(DS_MIN_TLS_UNRESTRICTED, 110); }),
                     std::string("DSSslConnectionToNonSslServerError"), "non-TLS server");
    });
}

TEST_F(MinTls, DriverIDDefaultAndAllowance)
{
    // The blanks around 1.1 belong to the test: the value from the file is trimmed as a caller's
    // text is. The allowance is given as 1, the form that counts as a yes.
    const std::string did = StartUpWith("<d><min-tls> 1.1 </min-tls><allow-ssl2-and-ssl3>1</allow-ssl2-and-ssl3></d>");
    // The file alone allows "unrestricted" here, without the flag being set, and the option bits
    // drop to 0. The version handed to GetDefaultMinTlsFromDID starts at 1.2, so getting 1, the
    // value of the 1.1 entry, shows that the file's default replaced it.
    DID_IN_CHILD({
        StartUp(did);
        checks.Equal(U8(DSCommonSSLUtils::GetDefaultMinTlsStr()), std::string("1.1"), "default from file");
        checks.Equal(Rectified("bogus"), std::string("1.1"), "unrecognised takes the file's default");
        checks.Equal(Rectified("unrestricted"), std::string("unrestricted"), "allowed by the file");
        checks.Equal(DSCommonSSLUtils::GetSSslProtocolVersionRestrictionFlag(DS_MIN_TLS_UNRESTRICTED), 0ul,
                     "no restriction");
        DSMinTLSVersion version = DS_MIN_TLS_1_2;
        DSCommonSSLUtils::GetDefaultMinTlsFromDID(version);
        checks.Equal(static_cast<int>(version), 1, "GetDefaultMinTlsFromDID");
    });
}

TEST_F(MinTls, DriverIDForbidsAndNearMisses)
{
    // A 0 in the file is a firm no. The file is asked before the flag: 1 allows, 0 forbids, and
    // when it gives neither the flag decides.
    const std::string forbid = StartUpWith("<d><allow-ssl2-and-ssl3>0</allow-ssl2-and-ssl3></d>");
    // The flag is set after the start-up, so this also shows that setting it later doesn't win
    // over the file. The file names no minimum, so the refused "unrestricted" falls back to the
    // built-in 1.2.
    DID_IN_CHILD({
        StartUp(forbid);
        DSCommonSSLUtils::SetAllowSsl2AndSsl3(true);
        checks.Check(!DSCommonSSLUtils::IsAllowSsl2AndSsl3(), "file's 0 overrides the flag");
        checks.Equal(Rectified("unrestricted"), std::string("1.2"), "falls back");
    });
}

TEST_F(MinTls, NearMissAllowanceAndUnrestrictedDefault)
{
    // "true" does not count; a product default of "unrestricted" that is not
    // allowed still gives a numbered version.
    const std::string did = StartUpWith("<d><allow-ssl2-and-ssl3>true</allow-ssl2-and-ssl3>"
                                        "<min-tls>unrestricted</min-tls></d>");
    // The default string is reported as the file has it, allowed or not; it is rectifying that
    // replaces it with 1.2 while the allowance is missing. Since "true" settles nothing, the flag
    // decides, and once it is set the same "bogus" gives "unrestricted". The flag is therefore set
    // last, after the refused cases.
    DID_IN_CHILD({
        StartUp(did);
        checks.Check(!DSCommonSSLUtils::IsAllowSsl2AndSsl3(), "true is not 1");
        checks.Equal(U8(DSCommonSSLUtils::GetDefaultMinTlsStr()), std::string("unrestricted"), "default str");
        checks.Equal(Rectified("unrestricted"), std::string("1.2"), "not allowed: never empty");
        checks.Equal(Rectified("bogus"), std::string("1.2"), "unrecognised: never empty");
        checks.Equal(Rectified("1.0"), std::string("1.0"), "explicit");
        DSCommonSSLUtils::SetAllowSsl2AndSsl3(true);
        checks.Check(DSCommonSSLUtils::IsAllowSsl2AndSsl3(), "flag decides");
        checks.Equal(Rectified("bogus"), std::string("unrestricted"), "allowed default");
    });
}

}  // namespace
