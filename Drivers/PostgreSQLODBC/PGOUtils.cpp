/*
 * Converts setting texts, names and version numbers, and turns driver failures into exceptions.
 * The parsers fall back to a default on input they don't recognise instead of reporting it. The
 * throwing functions build an ErrorException under PGO_COMPONENT_ID from a message key and
 * parameters; those given a PGOError take the text, and in ThrowPGOError also the SQLSTATE, from
 * its effective state.
 */
#include "PGOUtils.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>

#include "ErrorException.h"
#include "IAMUtils.h"
#include "NumberConverter.h"
#include "PGOConnectionKeys.h"
#include "PGOError.h"
#include "PGOMessageComponent.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace PostgreSQLODBC {

using DriverSupport::DSMinTLSVersion;
using Support::talvik_wstring;

std::vector<std::string> PGOUtils::TokenizeSetting(const talvik_wstring& in_setting,
                                                   const talvik_wstring& in_delimiter)
{
    return DriverIamSupport::IAMUtils::TokenizeSetting(in_setting, in_delimiter);
}

// Trims and lower-cases a copy, so " TRUE " and "1" are true; NULL, "yes" and "2" are false.
bool PGOUtils::ConvertWStringToBool(const talvik_wstring& in_value)
{
    if (in_value.IsNull())
        return false;
    talvik_wstring value(in_value);
    value.Trim().ToLower(talvik_wstring::LOCALE_DEFAULT);
    return value == talvik_wstring("true") || value == talvik_wstring("1");
}

bool PGOUtils::ConvertStringToBool(const std::string& in_value)
{
    return ConvertWStringToBool(talvik_wstring(in_value));
}

// A number is judged by the switch alone: 2 and 12 both mean 1.2, and 13 gives unrestricted
// without a text search. Only text that fails the conversion, such as "TLSv1.2", reaches the
// searches below.
DSMinTLSVersion PGOUtils::ParseTLSVersion(const talvik_wstring& in_value)
{
    if (in_value.IsNull())
        return DriverSupport::DS_MIN_TLS_UNRESTRICTED;
    try {
        switch (Support::NumberConverter::ConvertWStringToUInt16(in_value, true)) {
        case 0:
        case 10:
            return DriverSupport::DS_MIN_TLS_1_0;
        case 1:
        case 11:
            return DriverSupport::DS_MIN_TLS_1_1;
        case 2:
        case 12:
            return DriverSupport::DS_MIN_TLS_1_2;
        default:
            return DriverSupport::DS_MIN_TLS_UNRESTRICTED;
        }
    } catch (const Support::ErrorException&) {
        // Not a 16-bit number: look for a version inside the text.
    }
    // The lowest version is sought first, so a text naming both 1.0 and 1.2 yields 1.0.
    if (in_value.Find(talvik_wstring("1.0"), 0) != -1)
        return DriverSupport::DS_MIN_TLS_1_0;
    if (in_value.Find(talvik_wstring("1.1"), 0) != -1)
        return DriverSupport::DS_MIN_TLS_1_1;
    if (in_value.Find(talvik_wstring("1.2"), 0) != -1)
        return DriverSupport::DS_MIN_TLS_1_2;
    return DriverSupport::DS_MIN_TLS_UNRESTRICTED;
}

// Doubling each inner quote keeps it from ending the SQL identifier early: a"b becomes "a""b". An
// empty name becomes a pair of quotes.
std::string PGOUtils::QuotedName(const std::string& in_name)
{
    std::string quoted(1, '"');
    for (char c : in_name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

std::string PGOUtils::FormatDbmsVersion(int in_serverVersion)
{
    // Zero and negative versions both print as "00.00.0000".
    const int version = in_serverVersion > 0 ? in_serverVersion : 0;
    const int major = version / 10000;
    // From 100000 on, the number holds only major and minor: 150004 gives "15.04.0000". Below that
    // it holds three parts: 90603 gives "09.06.0003".
    const int minor = version >= 100000 ? version % 10000 : version % 10000 / 100;
    const int release = version >= 100000 ? 0 : version % 100;
    char text[32];
    std::snprintf(text, sizeof(text), "%02d.%02d.%04d", major, minor, release);
    return text;
}

bool PGOUtils::IsIpAddress(const std::string& in_host)
{
    // Sized for IPv6, the larger of the two forms; the parsed bytes are dropped and only the
    // result counts. No name lookup takes place, so a host name simply gives false.
    unsigned char address[sizeof(struct in6_addr)];
    return 1 == inet_pton(AF_INET, in_host.c_str(), address) ||
           1 == inet_pton(AF_INET6, in_host.c_str(), address);
}

// Appends to the list and keeps what it already holds. A new setting that carries a secret needs
// its key here, in both its plain and encrypted spellings if it has two.
void PGOUtils::MarkSensitiveConnKeys(std::vector<std::string>& io_keys)
{
    static const char* const keys[] = {
        "client_secret", "client_secret_encrypted", "https_proxy_password",
        "https_proxy_encrypted_password", PGO_PWD_KEY, "EPWD", PGO_PROXYPWD_KEY, "EPROXYPWD",
        PGO_IAM_SECRET_ACCESS_KEY, PGO_IAM_SECRET_ACCESS_KEY_ENCRYPTED,
        // Tokens that grant access as much as a password does.
        "SessionToken", "web_identity_token"};
    for (const char* key : keys)
        io_keys.push_back(key);
}

void PGOUtils::ThrowPGOError(const PGOError& in_error, const char* in_messageKey)
{
    std::vector<talvik_wstring> params;
    params.push_back(in_error.GetDetailedErrorMessage());
    // GetSqlState also supplies the state inside the detailed message, so the exception and its
    // text agree.
    TALVIK_THROW(Support::ErrorException(Support::SQLState(in_error.GetSqlState()),
                                         PGO_COMPONENT_ID, talvik_wstring(in_messageKey), params,
                                         -1, -1));
}

// The SQLSTATE is fixed whatever in_error holds; the error's own effective state appears only in
// the message text.
void PGOUtils::ThrowCanceledCall(const PGOError& in_error)
{
    std::vector<talvik_wstring> params;
    params.push_back(in_error.GetDetailedErrorMessage());
    TALVIK_THROW(Support::ErrorException(Support::DIAG_OPERATION_CANCELED, PGO_COMPONENT_ID,
                                         talvik_wstring("PGOQueryCanceled"), params, -1, -1));
}

void PGOUtils::ThrowConnectionExceptionWithInfo(const talvik_wstring& in_message)
{
    // CONN_BAD with the keep flag off makes GetSqlState answer 08S01, so the text starts with
    // "[SQLState 08S01] ".
    ThrowPGOError(PGOError(in_message, "08S01", CONN_BAD, std::string(), false),
                  "PGOConnectionError");
}

// Needs no PGOError: the SQLSTATE is a fixed diagnostic, and in_part fills the message's single
// parameter.
void PGOUtils::ThrowNotAvailable(const char* in_part)
{
    TALVIK_THROW(Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, PGO_COMPONENT_ID,
                                         talvik_wstring("PGONotAvailable"),
                                         std::vector<talvik_wstring>(1, talvik_wstring(in_part)),
                                         -1, -1));
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
