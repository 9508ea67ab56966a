#include "DSIMessageSource.h"

#include <climits>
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
    m_messageManager->SetVendorName(talvik_wstring(L"Talvik"));
    Support::TalvikSettingReader::RegisterListener(*this, s_messagesPathSetting);
}

DSIMessageSource::~DSIMessageSource()
{
    Support::TalvikSettingReader::UnregisterListener(*this, s_messagesPathSetting);
}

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
    RegisterMessages(in_fileName, std::vector<int>(1, in_componentId));
}

void DSIMessageSource::RegisterMessages(const std::string& in_fileName,
                                        const std::vector<int>& in_componentIds)
{
    m_messageManager->RegisterMessages(talvik_wstring(in_fileName), in_componentIds);
}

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

int DSIMessageSource::GetParameterIndex(const talvik_wstring& in_text, int in_position,
                                        int& out_start, int& out_end) const
{
    out_start = in_text.Find(talvik_wstring(L"%"), in_position);
    if (out_start < 0) {
        out_start = -1;
        out_end = -1;
        return -1;
    }
    out_end = in_text.Find(talvik_wstring(L"%"), out_start + 1);
    if (out_end < 0)
        out_end = -1;
    try {
        // A last "%" without a partner has the empty text, which is no number
        // either: it is logged like any other.
        const talvik_wstring between =
            out_end < 0 ? talvik_wstring(L"") : in_text.Substr(out_start + 1, out_end - out_start - 1);
        const intptr_t number = Support::NumberConverter::ConvertWStringToIntNative(between, true);
        // Numbers beyond int stay out of range rather than wrapping into it.
        if (number > INT_MAX)
            return INT_MAX;
        if (number < INT_MIN + 1)
            return INT_MIN;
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
        return -1;
    }
}

talvik_wstring DSIMessageSource::GetParameterizedMessage(
    const talvik_wstring& in_text, const std::vector<talvik_wstring>& in_parameters) const
{
    ILogger* log = DriverLog();
    try {
        const int closing = in_text.Find(talvik_wstring(L")"), 0);
        const std::string label = closing < 0 ? std::string()
                                              : AppNarrow(in_text.Substr(0, closing + 1));
        const int count = static_cast<int>(in_parameters.size());
        std::vector<bool> used(in_parameters.size(), false);
        talvik_wstring result(L"");
        int position = 0;
        while (position != -1) {
            int start = -1;
            int end = -1;
            const int index = GetParameterIndex(in_text, position, start, end);
            if (end == -1) {
                result += in_text.Substr(position);
                break;
            }
            if (index >= 0 && index < count) {
                result += in_text.Substr(position, start - position);
                result += in_parameters[index];
                if (used[index] && log) {
                    TALVIK_LOG_WARNING(log, s_file, s_namespace, s_className,
                                       "GetParameterizedMessage",
                                       "The parameter with index = %i has been used multiple "
                                       "times in error                             message %s\n.",
                                       index, label.c_str());
                }
                used[index] = true;
                position = end + 1;
            } else if (index != -1) {
                result += in_text.Substr(position, end + 1 - position);
                position = end + 1;
                if (log) {
                    TALVIK_LOG_WARNING(log, s_file, s_namespace, s_className,
                                       "GetParameterizedMessage",
                                       "The parameter with index = %i is out of range in error "
                                       "message %s\n.",
                                       index, label.c_str());
                }
            } else {
                result += in_text.Substr(position, end - position);
                position = end;
            }
        }
        if (log) {
            for (int i = 0; i < count; ++i) {
                if (!used[i]) {
                    TALVIK_LOG_WARNING(log, s_file, s_namespace, s_className,
                                       "GetParameterizedMessage",
                                       "The parameter with index = %i has not been used in error "
                                       "message %s\n.",
                                       i, label.c_str());
                }
            }
        }
        return result;
    } catch (...) {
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
        return in_text;
    }
}

}  // namespace DSI
}  // namespace Talvik
