// The root exception: late message text and the current-exception helpers.
#include "ErrorException.h"

#include <exception>

#include "ILogger.h"
#include "IMessageSource.h"
#include "NumberConverter.h"
#include "QuoteText.h"
#include "trace.h"

namespace Talvik {
namespace Support {

namespace {

const talvik_wstring s_wrapperMessageKey(L"WrapperMessage");
const talvik_wstring s_unknownExceptionText(L"Unknown exception type.");

// The log level at which LogCurrentException reaches the logger (error).
const int s_errorLogLevel = 2;

// Double quotes around the text; each double quote inside gets a backslash.
talvik_wstring QuoteString(const talvik_wstring& in_text)
{
    talvik_wstring out(L"\"");
    AppendEscapedQuotes(out, in_text);
    out += talvik_wstring(L"\"");
    return out;
}

talvik_wstring NumberOrUnknown(int in_value)
{
    if (in_value == -1)
        return talvik_wstring(L"UNKNOWN");
    return NumberConverter::ConvertInt32ToWString(in_value);
}

LocalizableDiagnostic KeyDiagnostic(int in_componentId, const talvik_wstring& in_msgKey,
                                    const std::vector<talvik_wstring>& in_msgParams)
{
    return LocalizableDiagnostic(in_componentId, in_msgKey, in_msgParams);
}

}  // namespace

ErrorException::ErrorException(DiagState in_stateKey, int in_componentId,
                               const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum)
    : ErrorException(in_stateKey, in_componentId, in_msgKey, std::vector<talvik_wstring>(),
                     in_rowNum, in_colNum)
{
}

ErrorException::ErrorException(DiagState in_stateKey, int in_componentId,
                               const talvik_wstring& in_msgKey,
                               const std::vector<talvik_wstring>& in_msgParams, int in_rowNum,
                               int in_colNum)
    : m_stateKey(in_stateKey),
      m_nativeErrorCode(0),
      m_diagnostic(KeyDiagnostic(in_componentId, in_msgKey, in_msgParams)),
      m_rowNum(in_rowNum),
      m_colNum(in_colNum)
{
}

ErrorException::ErrorException(const SQLState& in_sqlState, int in_componentId,
                               const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum)
    : ErrorException(in_sqlState, in_componentId, in_msgKey, std::vector<talvik_wstring>(),
                     in_rowNum, in_colNum)
{
}

ErrorException::ErrorException(const SQLState& in_sqlState, int in_componentId,
                               const talvik_wstring& in_msgKey,
                               const std::vector<talvik_wstring>& in_msgParams, int in_rowNum,
                               int in_colNum)
    : m_stateKey(DIAG_GENERAL_ERROR),
      m_customState(in_sqlState),
      m_nativeErrorCode(0),
      m_diagnostic(KeyDiagnostic(in_componentId, in_msgKey, in_msgParams)),
      m_rowNum(in_rowNum),
      m_colNum(in_colNum)
{
}

ErrorException::ErrorException(bool, DiagState in_stateKey, int in_nativeErrorCode,
                               const talvik_wstring& in_msgText, int in_rowNum, int in_colNum)
    : m_stateKey(in_stateKey),
      m_nativeErrorCode(in_nativeErrorCode),
      m_msgText(in_msgText),
      m_diagnostic(in_msgText, in_nativeErrorCode),
      m_rowNum(in_rowNum),
      m_colNum(in_colNum)
{
}

ErrorException::ErrorException(bool, const SQLState& in_sqlState, int in_nativeErrorCode,
                               const talvik_wstring& in_msgText, int in_rowNum, int in_colNum)
    : m_stateKey(DIAG_GENERAL_ERROR),
      m_customState(in_sqlState),
      m_nativeErrorCode(in_nativeErrorCode),
      m_msgText(in_msgText),
      m_diagnostic(in_msgText, in_nativeErrorCode),
      m_rowNum(in_rowNum),
      m_colNum(in_colNum)
{
}

ErrorException::ErrorException(DiagState in_stateKey, const SQLState& in_sqlState,
                               int in_nativeErrorCode, const talvik_wstring& in_msgText,
                               int in_rowNum, int in_colNum)
    : m_stateKey(in_stateKey),
      m_customState(in_sqlState),
      m_nativeErrorCode(in_nativeErrorCode),
      m_msgText(in_msgText),
      m_diagnostic(in_msgText, in_nativeErrorCode),
      m_rowNum(in_rowNum),
      m_colNum(in_colNum)
{
}

ErrorException::ErrorException(DiagState in_stateKey, const LocalizableDiagnostic& in_diagnostic,
                               int in_rowNum, int in_colNum)
    : m_stateKey(in_stateKey),
      m_nativeErrorCode(0),
      m_diagnostic(in_diagnostic),
      m_rowNum(in_rowNum),
      m_colNum(in_colNum)
{
    InitFromPossiblyPreformattedMessage();
}

ErrorException::ErrorException(const SQLState& in_sqlState,
                               const LocalizableDiagnostic& in_diagnostic, int in_rowNum,
                               int in_colNum)
    : m_stateKey(DIAG_GENERAL_ERROR),
      m_customState(in_sqlState),
      m_nativeErrorCode(0),
      m_diagnostic(in_diagnostic),
      m_rowNum(in_rowNum),
      m_colNum(in_colNum)
{
    InitFromPossiblyPreformattedMessage();
}

ErrorException::ErrorException(DiagState in_stateKey, const SQLState& in_sqlState,
                               const LocalizableDiagnostic& in_diagnostic, int in_rowNum,
                               int in_colNum)
    : m_stateKey(in_stateKey),
      m_customState(in_sqlState),
      m_nativeErrorCode(0),
      m_diagnostic(in_diagnostic),
      m_rowNum(in_rowNum),
      m_colNum(in_colNum)
{
    InitFromPossiblyPreformattedMessage();
}

ErrorException::~ErrorException() {}

void ErrorException::InitFromPossiblyPreformattedMessage()
{
    if (m_diagnostic.IsPreFormatted()) {
        m_nativeErrorCode = m_diagnostic.GetNativeErrorCode();
        m_msgText = m_diagnostic.GetMessageKey();
    }
}

ErrorException ErrorException::CreateGeneralException(const LocalizableDiagnostic& in_diagnostic)
{
    return ErrorException(DIAG_GENERAL_ERROR, in_diagnostic);
}

ErrorException ErrorException::CreateGeneralException(const talvik_wstring& in_msgText,
                                                      int in_nativeErrorCode)
{
    return ErrorException(DIAG_GENERAL_ERROR,
                          LocalizableDiagnostic(in_msgText, in_nativeErrorCode));
}

const talvik_wstring& ErrorException::GetMessageKeyOrText() const
{
    if (!m_msgText.IsNull())
        return m_msgText;
    return m_diagnostic.GetMessageKey();
}

void ErrorException::GetMessageKeyOrText(talvik_wstring& out_keyOrText) const
{
    out_keyOrText = GetMessageKeyOrText();
}

const std::vector<talvik_wstring>& ErrorException::GetMessageParams() const
{
    const std::vector<LocalizableString>& parameters = m_diagnostic.GetMessageParameters();
    if (m_msgParams.empty() && !parameters.empty()) {
        std::vector<talvik_wstring> texts;
        texts.reserve(parameters.size());
        for (const LocalizableString& parameter : parameters)
            texts.push_back(parameter.GetStringForLogging());
        m_msgParams.swap(texts);
    }
    return m_msgParams;
}

void ErrorException::SetRowNumber(int in_rowNum, bool in_override)
{
    if (m_rowNum == -1 || in_override)
        m_rowNum = in_rowNum;
}

void ErrorException::SetColumnNumber(int in_colNum, bool in_override)
{
    if (m_colNum == -1 || in_override)
        m_colNum = in_colNum;
}

void ErrorException::LoadMessage(IMessageSource* in_source, const std::string& in_locale)
{
    if (!in_source) {
        m_msgText = talvik_wstring(L"Cannot create a message with a NULL message source");
        m_nativeErrorCode = -1;
        return;
    }
    int nativeErrorCode = 0;
    talvik_wstring text = m_diagnostic.GetLocalizedString(*in_source, in_locale, nativeErrorCode);
    m_msgText.Swap(text);
    m_nativeErrorCode = nativeErrorCode;
}

talvik_wstring ErrorException::GetMessageText(IMessageSource* in_source,
                                              const std::string& in_locale)
{
    if (m_msgText.IsNull())
        LoadMessage(in_source, in_locale);
    return m_msgText;
}

talvik_wstring ErrorException::GetMessageText(const SharedPtr<IMessageSource>& in_source,
                                              const std::string& in_locale)
{
    return GetMessageText(in_source.Get(), in_locale);
}

int ErrorException::GetNativeErrorCode(IMessageSource* in_source, const std::string& in_locale)
{
    if (m_msgText.IsNull())
        LoadMessage(in_source, in_locale);
    return m_nativeErrorCode;
}

int ErrorException::GetNativeErrorCode(const SharedPtr<IMessageSource>& in_source,
                                       const std::string& in_locale)
{
    return GetNativeErrorCode(in_source.Get(), in_locale);
}

talvik_wstring ErrorException::ToString() const
{
    if (!m_msgText.IsNull())
        return m_msgText;
    talvik_wstring out(L"Unformatted ErrorException: {Message=");
    out += QuoteString(m_diagnostic.GetStringForLogging());
    out += talvik_wstring(L" ComponentID=");
    out += NumberConverter::ConvertInt32ToWString(m_diagnostic.GetComponentID());
    out += talvik_wstring(L" RowNumber=");
    out += NumberOrUnknown(m_rowNum);
    out += talvik_wstring(L" ColumnNumber=");
    out += NumberOrUnknown(m_colNum);
    if (m_customState.IsSet()) {
        out += talvik_wstring(L" CustomState=");
        out += QuoteString(talvik_wstring(reinterpret_cast<const unsigned char*>(
                                              m_customState.c_str()),
                                          -3, ENC_UTF_8));
    }
    out += talvik_wstring(L" DiagState=");
    out += NumberConverter::ConvertInt32ToWString(m_stateKey);
    out += talvik_wstring(L"}");
    return out;
}

// The exception being handled ---------------------------------------------

talvik_wstring ErrorException::GetCurrentExceptionMessage(IMessageSource* in_source,
                                                          const std::string& in_locale)
{
    try {
        throw;
    } catch (ErrorException& e) {
        if (in_source)
            return e.GetMessageText(in_source, in_locale);
        return e.ToString();
    } catch (const std::exception& e) {
        return talvik_wstring(e.what());
    } catch (const std::string& e) {
        return talvik_wstring(e);
    } catch (const std::wstring& e) {
        return talvik_wstring(e);
    } catch (const talvik_wstring& e) {
        return e;
    } catch (const LocalizableString& e) {
        if (in_source)
            return e.GetLocalizedString(*in_source, in_locale);
        return e.GetStringForLogging();
    } catch (const char* e) {
        return talvik_wstring(e);
    } catch (const wchar_t* e) {
        return talvik_wstring(e);
    } catch (...) {
        return s_unknownExceptionText;
    }
}

talvik_wstring ErrorException::GetCurrentExceptionMessage(
    const SharedPtr<IMessageSource>& in_source, const std::string& in_locale)
{
    return GetCurrentExceptionMessage(in_source.Get(), in_locale);
}

talvik_wstring ErrorException::GetCurrentExceptionMessage()
{
    return GetCurrentExceptionMessage(static_cast<IMessageSource*>(nullptr), std::string());
}

LocalizableDiagnostic ErrorException::GetCurrentExceptionLocalizableDiagnostic(
    int in_nativeErrorCode)
{
    try {
        throw;
    } catch (const ErrorException& e) {
        return e.GetLocalizableDiagnostic();
    } catch (const LocalizableDiagnostic& e) {
        return e;
    } catch (const LocalizableString& e) {
        return LocalizableDiagnosticBuilder(SUPPORT_ERROR, s_wrapperMessageKey, 1)
            .AddParameter(e)
            .Build();
    } catch (const std::exception& e) {
        return LocalizableDiagnostic(talvik_wstring(e.what()), in_nativeErrorCode);
    } catch (const std::wstring& e) {
        return LocalizableDiagnostic(talvik_wstring(e), in_nativeErrorCode);
    } catch (const std::string& e) {
        return LocalizableDiagnostic(talvik_wstring(e), in_nativeErrorCode);
    } catch (const talvik_wstring& e) {
        return LocalizableDiagnostic(e, in_nativeErrorCode);
    } catch (const char* e) {
        return LocalizableDiagnostic(talvik_wstring(e), in_nativeErrorCode);
    } catch (const wchar_t* e) {
        return LocalizableDiagnostic(talvik_wstring(e), in_nativeErrorCode);
    } catch (...) {
        return LocalizableDiagnostic(s_unknownExceptionText, in_nativeErrorCode);
    }
}

ErrorException ErrorException::GetCurrentExceptionAsErrorException(int in_nativeErrorCode)
{
    try {
        throw;
    } catch (const ErrorException& e) {
        return e;
    } catch (...) {
        return ErrorException(DIAG_GENERAL_ERROR,
                              GetCurrentExceptionLocalizableDiagnostic(in_nativeErrorCode));
    }
}

void ErrorException::LogCurrentException(ILogger* in_logger, const char* in_file,
                                         const char* in_namespace, const char* in_className,
                                         const char* in_functionName, int in_line)
{
    bool toLogger = in_logger && in_logger->GetLogLevel() >= s_errorLogLevel;
    bool toTrace = talvik_trace_enabled(1);
    if (!toLogger && !toTrace)
        return;

    ErrorException e = GetCurrentExceptionAsErrorException(0);
    if (toTrace) {
        std::string text = e.ToString().GetAsAnsiString(ENC_UTF_8);
        talvik_trace(1, in_functionName, in_file, in_line, "Exception: %s", text.c_str());
    }
    if (in_logger)
        in_logger->LogError(in_namespace, in_className, in_functionName, e);
}

}  // namespace Support
}  // namespace Talvik
