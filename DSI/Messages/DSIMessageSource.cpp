/*
 * Serves messages to the driver: the LoadMessage overloads meet in LoadMessageImpl, which gets a
 * text and code from the message manager and then replaces markers such as %1% with the caller's
 * parameters. GetParameterIndex finds and reads one marker, and GetParameterizedMessage calls it
 * repeatedly while building the result. Registration and naming calls are passed on to the
 * manager. The object also listens for changes of the messages path setting and answers by marking
 * the manager stale, so files are read anew at a later lookup.
 */
#include "DSIMessageSource.h"

#include <climits>
#include <cstring>
#include <string>
#include <strings.h>

#include "DSIDriverSingleton.h"
#include "DSIException.h"
#include "DSIMessageManager.h"
#include "ErrorException.h"
#include "IDriver.h"
#include "ILogger.h"
#include "MessageHelpers.h"
#include "NumberConverter.h"
#include "TalvikAssert.h"

namespace Talvik {
namespace DSI {

using Support::ErrorException;
using Support::ILogger;
using Support::talvik_wstring;

namespace {

const char* const s_file = "DSI/Messages/DSIMessageSource.cpp";
const char* const s_namespace = "Talvik::DSI";
const char* const s_className = "DSIMessageSource";
const char* const s_defaultLocale = "en-US";
const char* const s_messagesPathSetting = "ERRORMESSAGESPATH";

using MessageHelpers::DriverLog;

// Narrows to the application's encoding, whereas MessageParamsToString uses UTF-8.
std::string AppNarrow(const talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(talvik_wstring::s_appCharEncoding);
}

// 'a', 'b' (no brackets), for log lines.
std::string MessageParamsToString(const std::vector<talvik_wstring>& in_parameters)
{
    std::string out;
    for (size_t i = 0; i < in_parameters.size(); ++i) {
        if (i)
            out += ", ";
        out += "'" + in_parameters[i].GetAsAnsiString(Support::ENC_UTF_8) + "'";
    }
    return out;
}

}  // namespace

DSIMessageSource::DSIMessageSource(bool in_isVendorPrefixed)
    : m_messageManager(new DSIMessageManager(in_isVendorPrefixed))
{
    // The default vendor name, which stays until SetVendorName replaces it.
    m_messageManager->SetVendorName(talvik_wstring(L"Talvik"));
    // Registered last, because OnSettingChanged uses m_messageManager, which has to exist by then.
    Support::TalvikSettingReader::RegisterListener(*this, s_messagesPathSetting);
}

DSIMessageSource::~DSIMessageSource()
{
    // Done in the destructor body, while m_messageManager still exists; members are destroyed
    // after it.
    Support::TalvikSettingReader::UnregisterListener(*this, s_messagesPathSetting);
}

// Runs a full en-US lookup and drops the text. A failed lookup gives DSI_INVALID_ERRORCODE, since
// the manager reports failures through the code rather than by throwing.
int DSIMessageSource::GetNativeErrorCode(const talvik_wstring& in_messageKey, int in_componentId)
{
    talvik_wstring scratch;
    int code = DSI_INVALID_ERRORCODE;
    m_messageManager->GetErrorMessage(s_defaultLocale, in_messageKey, in_componentId, scratch, code,
                                      nullptr);
    return code;
}

void DSIMessageSource::LoadMessage(const std::string& in_locale,
                                   const talvik_wstring& in_messageKey, int in_componentId,
                                   talvik_wstring& out_message)
{
    int code = 0;
    // A null parameter list leaves markers in the text as they are. This differs from an empty
    // list, which still goes through GetParameterizedMessage and has its markers reported as out
    // of range.
    LoadMessageImpl(in_locale, in_messageKey, in_componentId, nullptr, out_message, code);
}

void DSIMessageSource::LoadMessage(const std::string& in_locale,
                                   const talvik_wstring& in_messageKey, int in_componentId,
                                   talvik_wstring& out_message, int& out_nativeErrorCode)
{
    LoadMessageImpl(in_locale, in_messageKey, in_componentId, nullptr, out_message,
                    out_nativeErrorCode);
}

void DSIMessageSource::LoadMessage(const std::string& in_locale,
                                   const talvik_wstring& in_messageKey, int in_componentId,
                                   const std::vector<talvik_wstring>& in_parameters,
                                   talvik_wstring& out_message)
{
    int code = 0;
    LoadMessageImpl(in_locale, in_messageKey, in_componentId, &in_parameters, out_message, code);
}

void DSIMessageSource::LoadMessage(const std::string& in_locale,
                                   const talvik_wstring& in_messageKey, int in_componentId,
                                   const std::vector<talvik_wstring>& in_parameters,
                                   talvik_wstring& out_message, int& out_nativeErrorCode)
{
    LoadMessageImpl(in_locale, in_messageKey, in_componentId, &in_parameters, out_message,
                    out_nativeErrorCode);
}

// Common path of the LoadMessage overloads. The manager turns failed lookups into texts by itself,
// so what reaches the handler here is an exception that got past that; it is logged and passed on.
void DSIMessageSource::LoadMessageImpl(const std::string& in_locale,
                                       const talvik_wstring& in_messageKey, int in_componentId,
                                       const std::vector<talvik_wstring>* in_parameters,
                                       talvik_wstring& out_message, int& out_nativeErrorCode)
{
    try {
        m_messageManager->GetErrorMessage(in_locale, in_messageKey, in_componentId, out_message,
                                          out_nativeErrorCode, in_parameters);
        // Code -1 is a failure text (or a text without a code): left as it came.
        if (in_parameters && out_nativeErrorCode != DSI_INVALID_ERRORCODE)
            out_message = GetParameterizedMessage(out_message, *in_parameters);
    } catch (...) {
        if (ILogger* log = DriverLog()) {
            // An exception thrown while logging is swallowed here, so that it cannot take the
            // place of the one being reported.
            try {
                ErrorException::LogCurrentException(log, s_file, s_namespace, s_className,
                                                    "LoadMessage", __LINE__);
                const std::string key = AppNarrow(in_messageKey);
                if (in_parameters) {
                    TALVIK_LOG_ERROR(log, s_file, s_namespace, s_className, "LoadMessage",
                                     "Error occurred while attempting to load message with key "
                                     "'%s' and arguments [%s] for locale '%s' in component %d.",
                                     key.c_str(), MessageParamsToString(*in_parameters).c_str(),
                                     in_locale.c_str(), in_componentId);
                } else {
                    TALVIK_LOG_ERROR(log, s_file, s_namespace, s_className, "LoadMessage",
                                     "Error occurred while attempting to load message with key "
                                     "'%s' for locale '%s' in component %d.",
                                     key.c_str(), in_locale.c_str(), in_componentId);
                }
            } catch (...) {
                TALVIK_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
            }
        }
        // The inner handler has ended by now, so this rethrows the original exception even when
        // logging it failed.
        throw;
    }
}

void DSIMessageSource::SetComponentName(int in_componentId, const talvik_wstring& in_name)
{
    m_messageManager->SetComponentName(in_componentId, in_name);
}

void DSIMessageSource::SetVendorName(const talvik_wstring& in_vendorName)
{
    m_messageManager->SetVendorName(in_vendorName);
}

void DSIMessageSource::SetVendorStringPrefixed(bool in_isVendorPrefixed)
{
    m_messageManager->SetVendorStringPrefixed(in_isVendorPrefixed);
}

void DSIMessageSource::RegisterMessages(const std::string& in_fileName, int in_componentId)
{
    // Wraps the ID in a list of one, so both overloads follow the same duplicate check.
    RegisterMessages(in_fileName, std::vector<int>(1, in_componentId));
}

void DSIMessageSource::RegisterMessages(const std::string& in_fileName,
                                        const std::vector<int>& in_componentIds)
{
    m_messageManager->RegisterMessages(talvik_wstring(in_fileName), in_componentIds);
}

// Sets a flag and nothing more: the manager drops its cache and readers at a later lookup. A
// change that arrives in the middle of a lookup therefore leaves that lookup's reader alone.
void DSIMessageSource::OnSettingChanged(const std::string& in_setting,
                                        const std::string& in_oldValue,
                                        const std::string& in_newValue)
{
    // The store matches keys without case, so the INI file may spell it so.
    if (strcasecmp(in_setting.c_str(), s_messagesPathSetting) != 0)
        TALVIK_ABORT("Assertion Failed: %s", "SETTING_ERRORMESSAGESPATH == in_setting");
    TALVIK_ASSERT(in_oldValue != in_newValue);
    m_messageManager->MarkStale();
}

namespace {

// The first "%" at or after in_from, or -1.
int FindPercent(const char16_t* in_units, int in_length, int in_from)
{
    for (int i = in_from < 0 ? 0 : in_from; i < in_length; ++i)
        if (in_units[i] == u'%')
            return i;
    return -1;
}

// The text of the units, NULL for none.
talvik_wstring FromUnits(const char16_t* in_units, size_t in_count)
{
    talvik_wstring out;
    // The buffer calls take bytes, not units: three units make 6 bytes.
    const int bytes = static_cast<int>(in_count * sizeof(char16_t));
    char16_t* buffer = out.GetWritableBuffer(bytes);
    if (bytes)
        std::memcpy(buffer, in_units, static_cast<size_t>(bytes));
    out.ReleaseWritableBuffer(bytes);
    return out;
}

void Append(std::u16string& io_text, const talvik_wstring& in_part)
{
    // A text without a buffer adds nothing.
    if (const char16_t* units = in_part.GetConstBuffer())
        io_text.append(units, static_cast<size_t>(in_part.GetLength()));
}

}  // namespace

// The markers are looked for in the text's own units: a pattern made from a
// wide literal is converted through the process's shared converter, whose
// pool lock every record of every thread would take.
int DSIMessageSource::GetParameterIndex(const talvik_wstring& in_text, int in_position,
                                        int& out_start, int& out_end) const
{
    // Returns the marker's number less one, as an index into the parameters, and sets the
    // positions of both signs. In "Key %1% not found", searched from 0, the signs are at 4 and 6
    // and the result is 0. A result of -1 means no usable number, and out_end of -1 means there is
    // no closing sign to go on from.
    const char16_t* units = in_text.GetConstBuffer();
    const int length = in_text.GetLength();
    out_start = units ? FindPercent(units, length, in_position) : -1;
    if (out_start < 0) {
        out_start = -1;
        out_end = -1;
        return -1;
    }
    out_end = FindPercent(units, length, out_start + 1);
    // One to nine decimal digits read as the strict conversion reads them,
    // without its road through narrow text; any other text between the signs
    // still goes through it, its exception logged as ever.
    const int digits = out_end - out_start - 1;
    // Nine digits reach 999999999 at most, which fits in an int; ten could overflow the sum below.
    if (out_end >= 0 && digits >= 1 && digits <= 9) {
        int number = 0;
        int k = 0;
        for (; k < digits; ++k) {
            const char16_t c = units[out_start + 1 + k];
            // One unit that is no digit ends the short way; the partial number is dropped and the
            // whole text goes to the conversion.
            if (c < u'0' || c > u'9')
                break;
            number = number * 10 + (c - u'0');
        }
        if (k == digits)
            return number - 1;
    }
    try {
        // A last "%" without a partner has the empty text, which is no number
        // either: it is logged like any other.
        const talvik_wstring between =
            out_end < 0 ? talvik_wstring(L"") : in_text.Substr(out_start + 1, out_end - out_start - 1);
        const intptr_t number = Support::NumberConverter::ConvertWStringToIntNative(between, true);
        // Numbers beyond int stay out of range rather than wrapping into it.
        if (number > INT_MAX)
            return INT_MAX;
        // Taking one from INT_MIN would not fit in an int, so the smallest values are all answered
        // with INT_MIN.
        if (number < INT_MIN + 1)
            return INT_MIN;
        // A negative number stays distinct from "no number": "%-5%" that converts to -5 gives -6,
        // which the caller reports as out of range.
        return static_cast<int>(number - 1);
    } catch (...) {
        if (ILogger* log = DriverLog()) {
            try {
                ErrorException::LogCurrentException(log, s_file, s_namespace, s_className,
                                                    "GetParameterIndex", __LINE__);
            } catch (...) {
                TALVIK_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
            }
        }
        // Both positions stay set, so the caller can copy the text and continue from the second
        // sign.
        return -1;
    }
}

// The result is put together from the units of the text and the parameters
// and made a string once; the label of the warnings is converted only for a
// warning that is logged.
talvik_wstring DSIMessageSource::GetParameterizedMessage(
    const talvik_wstring& in_text, const std::vector<talvik_wstring>& in_parameters) const
{
    // Declared before the try block so that the handler can use it too.
    ILogger* log = DriverLog();
    try {
        const char16_t* units = in_text.GetConstBuffer();
        const int length = in_text.GetLength();
        std::string label;
        bool hasLabel = false;
        // Made at the first warning and kept for later ones. It is the text up to and including
        // the first ")": "(10) Bad key" gives "(10)". Without a ")" it stays empty, and hasLabel
        // still stops a second search.
        auto Label = [&]() -> const char* {
            if (!hasLabel) {
                const int closing = in_text.Find(talvik_wstring(L")"), 0);
                if (closing >= 0)
                    label = AppNarrow(in_text.Substr(0, closing + 1));
                hasLabel = true;
            }
            return label.c_str();
        };
        const int count = static_cast<int>(in_parameters.size());
        // One flag per parameter, for the warnings about parameters used more than once or not at
        // all.
        std::vector<bool> used(in_parameters.size(), false);
        std::u16string result;
        // An estimate and not a limit: it covers the text plus each parameter once, and the string
        // grows if a parameter is repeated.
        size_t room = static_cast<size_t>(length);
        for (const talvik_wstring& parameter : in_parameters)
            room += static_cast<size_t>(parameter.GetLength());
        result.reserve(room);
        int position = 0;
        // With {a, b}, "%2% or %1%" becomes "b or a". In each round the unit at position is the
        // first one not yet copied. Since end lies beyond start, position grows each time, and the
        // loop ends through the break below.
        while (position != -1) {
            int start = -1;
            int end = -1;
            const int index = GetParameterIndex(in_text, position, start, end);
            // No sign is left, or a last one without a partner, so the rest is copied as it
            // stands: "100%" stays "100%". The test of units covers a text without a buffer, which
            // gives an empty result.
            if (end == -1) {
                if (units && position < length)
                    result.append(units + position, static_cast<size_t>(length - position));
                break;
            }
            if (index >= 0 && index < count) {
                // Copies the text before the marker and then the parameter; both signs and the
                // number are left out. Signs inside the parameter are not looked at again, because
                // the search runs on in_text and not on the result.
                result.append(units + position, static_cast<size_t>(start - position));
                Append(result, in_parameters[index]);
                // Tested before the flag is set below; the other way round, the first use would
                // already be reported as a repeat.
                if (used[index] && log) {
                    TALVIK_LOG_WARNING(log, s_file, s_namespace, s_className,
                                       "GetParameterizedMessage",
                                       "The parameter with index = %i has been used multiple "
                                       "times in error                             message %s\n.",
                                       index, Label());
                }
                used[index] = true;
                position = end + 1;
            } else if (index != -1) {
                // With two parameters, "%3%" gives index 2, which is out of range. The marker is
                // copied whole, signs included, and the search goes on after it.
                result.append(units + position, static_cast<size_t>(end + 1 - position));
                position = end + 1;
                if (log) {
                    TALVIK_LOG_WARNING(log, s_file, s_namespace, s_className,
                                       "GetParameterizedMessage",
                                       "The parameter with index = %i is out of range in error "
                                       "message %s\n.",
                                       index, Label());
                }
            } else {
                // No marker, so the closing sign is neither copied nor skipped: it may open the
                // next one. In "50% of %1%" the first pair encloses " of "; "50% of " is copied,
                // the search resumes at the second sign, and %1% is then found. With parameter 9
                // the result is "50% of 9".
                result.append(units + position, static_cast<size_t>(end - position));
                position = end;
            }
        }
        // Unused parameters can be told only now, after the whole text has been searched. Without
        // a log the check is skipped, as its sole effect is the warnings.
        if (log) {
            for (int i = 0; i < count; ++i) {
                if (!used[i]) {
                    TALVIK_LOG_WARNING(log, s_file, s_namespace, s_className,
                                       "GetParameterizedMessage",
                                       "The parameter with index = %i has not been used in error "
                                       "message %s\n.",
                                       i, Label());
                }
            }
        }
        return FromUnits(result.data(), result.size());
    } catch (...) {
        // An exception from building the text ends in this handler, and one from logging it is
        // swallowed as well.
        try {
            ErrorException::LogCurrentException(log, s_file, s_namespace, s_className,
                                                "GetParameterizedMessage", __LINE__);
            TALVIK_LOG_ERROR(log, s_file, s_namespace, s_className, "GetParameterizedMessage",
                             "Exception occurred while generating the parameterized error message "
                             "for error message \"%s\" with arguments [%s].",
                             in_text.GetAsAnsiString(Support::ENC_UTF_8).c_str(),
                             MessageParamsToString(in_parameters).c_str());
        } catch (...) {
            TALVIK_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
        }
        // The caller gets the text with its markers still in place, which says more than no
        // message at all.
        return in_text;
    }
}

}  // namespace DSI
}  // namespace Talvik
