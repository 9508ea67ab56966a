// The grouped readers of DSConnectionUtils: port, minimum TLS version and the
// user-agent entry.
#include <string>

#include "DSCommonSSLUtils.h"
#include "DSConnectionUtils.h"
#include "DSIConnection.h"
#include "DSLoggerFactory.h"
#include "DSMessageComponent.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "NumberConverter.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DriverSupport {

using DSI::DSIConnSettingRequestMap;
using Support::ILogger;
using Support::talvik_wstring;

namespace {

// All log calls here pass these three. The class name is DSConnectionUtils because the readers are
// its members, so the file name is what tells their log lines from those of DSConnectionUtils.cpp.
const char* const FILE_NAME = "DriverSupport/Core/DSConnectionSettingGroups.cpp";
const char* const NAMESPACE = "Talvik::DriverSupport";
const char* const CLASS_NAME = "DSConnectionUtils";

// The separators of the HTTP/1.1 token grammar.
const std::string USER_AGENT_SEPARATORS("()<>@,;:\\\"/[]?={} \t");
const char* const WHITE_SPACE = " \t\n\v\f\r";

std::string Utf8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(Support::ENC_UTF_8); }

// Cuts WHITE_SPACE from both ends and keeps what lies between. For "  ab ", first is 2 and the
// last kept index is 3, so two characters are taken.
std::string TrimWhiteSpace(const std::string& in_text)
{
    const size_t first = in_text.find_first_not_of(WHITE_SPACE);
    // Empty or all-blank text ends here, since substr throws out_of_range for a start of npos.
    if (first == std::string::npos) {
        return std::string();
    }
    return in_text.substr(first, in_text.find_last_not_of(WHITE_SPACE) - first + 1);
}

[[noreturn]] void ThrowUserAgentError(const char* in_key)
{
    TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID, talvik_wstring(in_key)));
}

// Same as above, with the refused character passed along as the message's parameter.
[[noreturn]] void ThrowUserAgentError(const char* in_key, char in_character)
{
    TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID, talvik_wstring(in_key),
                                         std::vector<talvik_wstring>{talvik_wstring(std::string(1, in_character))}));
}

// Throws in_key with the first character that may not be part of a token.
void CheckToken(const std::string& in_token, const char* in_key)
{
    for (char c : in_token) {
        // Seen as unsigned char, a byte of a multi-byte UTF-8 character is 128 or more whether or
        // not plain char is signed, so the upper bound refuses it. An empty token passes the loop,
        // so callers must test for a missing part themselves.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 127 || USER_AGENT_SEPARATORS.find(c) != std::string::npos) {
            ThrowUserAgentError(in_key, c);
        }
    }
}

}  // namespace

void DSConnectionUtils::ReadMinTlsConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                     DSMinTLSVersion& out_version, ILogger& in_logger)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "ReadMinTlsConnectionSettings");
    // The default has to be stored first: it is the result when Min_TLS is absent, and a parsed
    // Min_TLS goes over it. The key is looked up in in_settings alone, without aliases or
    // driver-wide configuration.
    DSCommonSSLUtils::GetDefaultMinTlsFromDID(out_version);
    const Support::Variant* value = nullptr;
    if (DSI::DSIConnection::GetOptionalSetting(talvik_wstring("Min_TLS"), in_settings, &value)) {
        DSCommonSSLUtils::ParseMinTlsVersion(value->GetWStringValue(), out_version);
    }
}

// Returns true only when a number from 0 to 65535 was stored. On a false return out_port still
// holds what the caller put there, so the caller sets its default before the call. A missing key
// throws if in_required is set.
bool DSConnectionUtils::ReadPort(const DSIConnSettingRequestMap& in_settings, uint16_t& out_port,
                                 bool in_required, ILogger& in_logger,
                                 const DSConnectionSettingProperties& in_properties,
                                 talvik_wstring in_portKey)
{
    static const char* const FUNCTION = "ReadPort";
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION);
    talvik_wstring text;
    if (!ReadSetting(in_portKey, in_settings, text, in_logger, in_required, in_properties)) {
        return false;
    }
    TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                     "Port key name: %s. String value read: %s.", Utf8(in_portKey).c_str(),
                     Utf8(text).c_str());
    // Stays true when ThrowIfInvalidPort is not configured, because the reader writes its output
    // only on a hit; a bad port is then an error.
    bool throwIfInvalid = true;
    ReadBooleanSetting(talvik_wstring("ThrowIfInvalidPort"), in_settings, throwIfInvalid, false,
                       in_logger, in_properties);
    TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION, "ThrowIfInvalidPort: %s",
                     throwIfInvalid ? "true" : "false");
    try {
        // Converted as 64 bits so that the range test sees the real number: 70000 is refused here,
        // while a direct cast to uint16_t would turn it into 4464.
        const long long port = Support::NumberConverter::ConvertWStringToInt64(text, true);
        if (port >= 0 && port <= 65535) {
            out_port = static_cast<uint16_t>(port);
            return true;
        }
    } catch (const Support::ErrorException& e) {
        TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                         "Error occurred while trying to convert %s to int64. Error detail: %s",
                         Utf8(text).c_str(), Utf8(DSLoggerFactory::GetErrorMessageEnUS(e)).c_str());
    } catch (...) {
        TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                         "Unknown error occurred while trying to convert %s to int64.",
                         Utf8(text).c_str());
    }
    // Both a failed conversion and a number out of range arrive here. The throw stands outside the
    // try block, as catch (...) would otherwise swallow it.
    if (throwIfInvalid) {
        TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID,
                                             talvik_wstring("DSInvalidPortError"),
                                             std::vector<talvik_wstring>{in_portKey}));
    }
    TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                     "Invalid value specified for %s. Using default value instead.",
                     Utf8(in_portKey).c_str());
    return false;
}

bool DSConnectionUtils::ReadUserAgentSettings(const DSIConnSettingRequestMap& in_settings,
                                              std::string& out_userAgent, bool in_required,
                                              ILogger& in_logger,
                                              const DSConnectionSettingProperties& in_properties)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadUserAgentSettings");
    talvik_wstring text;
    if (!ReadSetting(talvik_wstring("UserAgentEntry"), in_settings, text, in_logger, in_required,
                     in_properties)) {
        return false;
    }
    std::string entry = Utf8(text);
    // Only spaces are cut here; the validator trims the other white space around each part for its
    // checks, but the stored entry keeps it.
    const size_t first = entry.find_first_not_of(' ');
    entry = first == std::string::npos ? std::string()
                                       : entry.substr(first, entry.find_last_not_of(' ') - first + 1);
    // Throws on a malformed entry, so out_userAgent is assigned only after the checks have passed.
    // An empty entry passes and is stored as an empty string.
    ValidateUserAgentEntry(entry);
    out_userAgent = entry;
    return true;
}

// Checks the form name/version (comment), in which each part may be missing. "MyApp/1.0 (x)" is
// cut at index 10 into "MyApp/1.0 " and "(x)", and the first piece at the slash into "MyApp" and
// "1.0".
void DSConnectionUtils::ValidateUserAgentEntry(const std::string& in_entry)
{
    const size_t paren = in_entry.find('(');
    const std::string product = in_entry.substr(0, paren);
    const std::string comment =
        paren == std::string::npos ? std::string() : TrimWhiteSpace(in_entry.substr(paren));
    const size_t slash = product.find('/');
    const bool hasSlash = slash != std::string::npos;
    // Trimmed before the token check, which refuses spaces: "MyApp " is accepted, "My App" is not.
    const std::string name = TrimWhiteSpace(product.substr(0, slash));
    const std::string version = hasSlash ? TrimWhiteSpace(product.substr(slash + 1)) : std::string();

    if (!name.empty()) {
        CheckToken(name, "InvalidCharacterInUserAgentProductName");
        if (hasSlash && version.empty()) {
            ThrowUserAgentError("UserAgentEmptyProductVer");
        }
    } else if (hasSlash) {
        ThrowUserAgentError("UserAgentEmptyProductName");
    }
    // The cut was made at the first slash, so a second one ends up in the version and is refused:
    // "App/1/2" fails on the "/" in "1/2".
    CheckToken(version, "InvalidCharacterInUserAgentProductVer");
    if (!comment.empty()) {
        // The comment starts at the first parenthesis and runs to the end of the entry, so text
        // behind the closing one fails too, as in "App (x) y".
        if (comment.size() == 1 || comment.back() != ')') {
            ThrowUserAgentError("UserAgentCommentNotEnclosedInParen");
        }
        // Skips the enclosing pair; "()" has nothing between and passes. Inner parentheses are
        // refused, so comments cannot nest or follow one another.
        for (size_t i = 1; i + 1 < comment.size(); ++i) {
            const char c = comment[i];
            if (c == '(' || c == ')' || static_cast<unsigned char>(c) < 32) {
                ThrowUserAgentError("InvalidCharacterInUserAgentComment", c);
            }
        }
    }
}

}  // namespace DriverSupport
}  // namespace Talvik
