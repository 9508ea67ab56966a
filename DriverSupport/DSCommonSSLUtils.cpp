/*
 * Turns the minimum-TLS setting into a version, a normalised text and SSL_OP_NO_* bits, and raises
 * the connection errors that name that version. Text goes through ParseMinTlsVersion, which
 * changes its output only for spellings it knows, so callers load a default first and let the
 * driver-ID value and then the user's text override it. The "unrestricted" choice also depends on
 * IsAllowSsl2AndSsl3, which reads the driver-ID and then a process-wide flag.
 */
#include "DSCommonSSLUtils.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <vector>

#include "DSProductHelper.h"
#include "DSMessageComponent.h"
#include "DiagState.h"
#include "ErrorException.h"
#include "NumberConverter.h"
#include "TalvikThrow.h"

using Talvik::Support::ErrorException;
using Talvik::Support::NumberConverter;
using Talvik::Support::talvik_wstring;

namespace Talvik {
namespace DriverSupport {

namespace {


// Shared by the whole process and atomic, so one thread may set it while others read it. It counts
// only when the driver-ID gives neither "1" nor "0".
std::atomic<bool> s_isAllowSsl2AndSsl3{false};

// Reserved once, while the library loads, before any connection exists.
const int SSL_SETTINGS_USER_DATA_IDX =
    SSL_get_ex_new_index(0, const_cast<char*>("sslConn index"), nullptr, nullptr, nullptr);

[[noreturn]] void Raise(int in_componentId, const char* in_key,
                        const std::vector<talvik_wstring>& in_params)
{
    TALVIK_THROW(ErrorException(Support::DIAG_GENERAL_ERROR, in_componentId, talvik_wstring(in_key),
                                in_params));
}

}  // namespace

void DSCommonSSLUtils::ParseMinTlsVersion(const talvik_wstring& in_text, DSMinTLSVersion& io_version)
{
    if (in_text.IsNull())
        return;
    // Works on a copy, so the caller's text keeps its case and spaces. The one-digit forms are the
    // minor version: " 1 " trims to "1" and gives TLS 1.1, not 1.0.
    talvik_wstring text(in_text);
    text.Trim();
    text.ToLower(talvik_wstring::LOCALE_DEFAULT);
    const std::string narrow = text.GetAsAnsiString(Support::ENC_UTF_8);
    if (narrow == "1.0" || narrow == "0")
        io_version = DS_MIN_TLS_1_0;
    else if (narrow == "1.1" || narrow == "1")
        io_version = DS_MIN_TLS_1_1;
    else if (narrow == "1.2" || narrow == "2")
        io_version = DS_MIN_TLS_1_2;
    else if (narrow == "unrestricted")
        io_version = DS_MIN_TLS_UNRESTRICTED;
}

// Callers preset io_version, because an empty or unrecognised driver-ID value leaves it unchanged.
void DSCommonSSLUtils::GetDefaultMinTlsFromDID(DSMinTLSVersion& io_version)
{
    const talvik_wstring& value = DSProductHelper::GetDriverIDValue(talvik_wstring("min-tls"));
    if (value.GetLength() != 0)
        ParseMinTlsVersion(value, io_version);
}

talvik_wstring DSCommonSSLUtils::ToText(DSMinTLSVersion in_version)
{
    switch (in_version) {
    case DS_MIN_TLS_1_0:
        return talvik_wstring("1.0");
    case DS_MIN_TLS_1_1:
        return talvik_wstring("1.1");
    case DS_MIN_TLS_UNRESTRICTED:
        return talvik_wstring("unrestricted");
    // A value outside the enumeration also reads as "1.2".
    case DS_MIN_TLS_1_2:
    default:
        return talvik_wstring("1.2");
    }
}

// Returns the product default as configured, so "unrestricted" is possible here even when SSL 2
// and 3 are not allowed; RectifyMinTlsString is the one that applies that check.
talvik_wstring DSCommonSSLUtils::GetDefaultMinTlsStr()
{
    DSMinTLSVersion version = DS_MIN_TLS_1_2;
    GetDefaultMinTlsFromDID(version);
    return ToText(version);
}

void DSCommonSSLUtils::RectifyMinTlsString(talvik_wstring& io_text)
{
    DSMinTLSVersion fallback = DS_MIN_TLS_1_2;
    GetDefaultMinTlsFromDID(fallback);
    DSMinTLSVersion version = fallback;
    // Null or unknown text leaves the fallback in place. With a driver-ID default of "1.1", the
    // text "abc" becomes "1.1", and so does "unrestricted" while SSL 2 and 3 are not allowed.
    ParseMinTlsVersion(io_text, version);
    if (version == DS_MIN_TLS_UNRESTRICTED) {
        if (IsAllowSsl2AndSsl3()) {
            io_text = talvik_wstring("unrestricted");
            return;
        }
        version = fallback;
    }
    // A product default of "unrestricted" that is not allowed lands here
    // again: callers expect a version, so it becomes the default 1.2.
    if (version == DS_MIN_TLS_UNRESTRICTED)
        version = DS_MIN_TLS_1_2;
    io_text = ToText(version);
}

bool DSCommonSSLUtils::IsAllowSsl2AndSsl3()
{
    const talvik_wstring& value =
        DSProductHelper::GetDriverIDValue(talvik_wstring("allow-ssl2-and-ssl3"));
    // The match is exact: a driver-ID "1" or "0" overrides SetAllowSsl2AndSsl3, while any other
    // value, such as "true", falls through to the flag.
    if (value == talvik_wstring("1"))
        return true;
    if (value == talvik_wstring("0"))
        return false;
    return s_isAllowSsl2AndSsl3.load();
}

void DSCommonSSLUtils::SetAllowSsl2AndSsl3(bool in_allow) { s_isAllowSsl2AndSsl3.store(in_allow); }

// The bits add up: each higher minimum keeps the bits of the lower one and forbids one more
// protocol. The allow flag matters only for the unrestricted setting, where 0 means that no
// protocol is barred here.
unsigned long DSCommonSSLUtils::GetSSslProtocolVersionRestrictionFlag(DSMinTLSVersion in_version)
{
    const bool allowSsl = IsAllowSsl2AndSsl3();
    switch (in_version) {
    case DS_MIN_TLS_1_0:
        return SSL_OP_NO_SSLv3;
    case DS_MIN_TLS_1_1:
        return SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1;
    case DS_MIN_TLS_1_2:
        return SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1;
    case DS_MIN_TLS_UNRESTRICTED:
        return allowSsl ? 0ul : static_cast<unsigned long>(SSL_OP_NO_SSLv3);
    default:
        return SSL_OP_NO_SSLv3;
    }
}

int DSCommonSSLUtils::GetSslSettingsUserDataIdx() { return SSL_SETTINGS_USER_DATA_IDX; }

// Unlike the ThrowStandardizedSslConnectError pair, this can return normally: when there is
// nothing to report or the TLS library has no text for the code.
void DSCommonSSLUtils::CheckAndThrowDetailedSSLErrorException(const DSSSLSettings& in_settings)
{
    if (in_settings.m_useSystemTrustStore || 0 == in_settings.m_certVerifyError)
        return;  // the system trust store reports its own errors
    const char* text = X509_verify_cert_error_string(in_settings.m_certVerifyError);
    if (text && *text)
        Raise(DS_COMPONENT_ID, "DSSslErrorMessage", {talvik_wstring(text)});
}

void DSCommonSSLUtils::ThrowStandardizedSslConnectError(DSMinTLSVersion in_version,
                                                        int in_componentId)
{
    // The cases need no break because Raise never returns.
    switch (in_version) {
    case DS_MIN_TLS_1_0:
    case DS_MIN_TLS_1_1:
    case DS_MIN_TLS_1_2:
        Raise(in_componentId, "DSSslConnectErrorLowerThanMinTls",
              {talvik_wstring("TLS ") + ToText(in_version)});
    case DS_MIN_TLS_UNRESTRICTED:
        if (IsAllowSsl2AndSsl3())
            Raise(in_componentId, "DSSslConnectionToNonSslServerError", {});
        Raise(in_componentId, "DSSslConnectErrorSsl2AndSsl3NotAllowed", {});
    }
    // Reached only by a value outside the enumeration. The raw number is reported because ToText
    // would show it as "1.2".
    Raise(in_componentId, "DSSslConnectErrorLowerThanMinTls",
          {talvik_wstring("Internal TLS version ") +
           NumberConverter::ConvertInt32ToWString(static_cast<int32_t>(in_version))});
}

void DSCommonSSLUtils::ThrowStandardizedSslConnectError(const DSSSLSettings& in_settings)
{
    ThrowStandardizedSslConnectError(in_settings.m_minTlsVersion, DS_COMPONENT_ID);
}

}  // namespace DriverSupport
}  // namespace Talvik
