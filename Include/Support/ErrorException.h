// ErrorException: the root of the system's exceptions. It carries a message
// id whose text is made late, for a locale, and kept once made.
#pragma once

#include <string>
#include <vector>

#include "DiagState.h"
#include "LocalizableString.h"
#include "SQLState.h"
#include "SharedPtr.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class ILogger;
class IMessageSource;

class ErrorException {
public:
    // Key forms: an unlocalized diagnostic of the component and key; the text
    // is made on the first GetMessageText.
    ErrorException(DiagState in_stateKey, int in_componentId, const talvik_wstring& in_msgKey,
                   int in_rowNum = -1, int in_colNum = -1);
    ErrorException(DiagState in_stateKey, int in_componentId, const talvik_wstring& in_msgKey,
                   const std::vector<talvik_wstring>& in_msgParams, int in_rowNum = -1,
                   int in_colNum = -1);
    // With a custom SQLSTATE; the state key is DIAG_GENERAL_ERROR.
    ErrorException(const SQLState& in_sqlState, int in_componentId,
                   const talvik_wstring& in_msgKey, int in_rowNum = -1, int in_colNum = -1);
    ErrorException(const SQLState& in_sqlState, int in_componentId,
                   const talvik_wstring& in_msgKey, const std::vector<talvik_wstring>& in_msgParams,
                   int in_rowNum = -1, int in_colNum = -1);

    // Pre-formatted forms: the text is final. The leading flag only tells them
    // apart from the key forms; its value does not matter.
    ErrorException(bool in_isPreformatted, DiagState in_stateKey, int in_nativeErrorCode,
                   const talvik_wstring& in_msgText, int in_rowNum = -1, int in_colNum = -1);
    ErrorException(bool in_isPreformatted, const SQLState& in_sqlState, int in_nativeErrorCode,
                   const talvik_wstring& in_msgText, int in_rowNum = -1, int in_colNum = -1);
    ErrorException(DiagState in_stateKey, const SQLState& in_sqlState, int in_nativeErrorCode,
                   const talvik_wstring& in_msgText, int in_rowNum = -1, int in_colNum = -1);

    // Diagnostic forms; a pre-formatted diagnostic gives its text and code.
    ErrorException(DiagState in_stateKey, const LocalizableDiagnostic& in_diagnostic,
                   int in_rowNum = -1, int in_colNum = -1);
    ErrorException(const SQLState& in_sqlState, const LocalizableDiagnostic& in_diagnostic,
                   int in_rowNum = -1, int in_colNum = -1);
    ErrorException(DiagState in_stateKey, const SQLState& in_sqlState,
                   const LocalizableDiagnostic& in_diagnostic, int in_rowNum = -1,
                   int in_colNum = -1);

    ErrorException(const ErrorException& in_other) = default;
    ErrorException& operator=(const ErrorException& in_other) = default;
    virtual ~ErrorException();

    static ErrorException CreateGeneralException(const LocalizableDiagnostic& in_diagnostic);
    static ErrorException CreateGeneralException(const talvik_wstring& in_msgText,
                                                 int in_nativeErrorCode);

    DiagState GetStateKey() const { return m_stateKey; }
    void SetStateKey(DiagState in_stateKey) { m_stateKey = in_stateKey; }
    SQLState GetCustomState() const { return m_customState; }
    bool HasCustomState() const { return m_customState.IsSet(); }
    int GetComponentId() const { return m_diagnostic.GetComponentID(); }
    const LocalizableDiagnostic& GetLocalizableDiagnostic() const { return m_diagnostic; }

    // True once the message text is set (pre-formatted, or made).
    bool HasPreformattedMessage() const { return !m_msgText.IsNull(); }
    // The message text when there is one, else the key.
    const talvik_wstring& GetMessageKeyOrText() const;
    void GetMessageKeyOrText(talvik_wstring& out_keyOrText) const;

    bool HasMessageParams() const { return !m_diagnostic.GetMessageParameters().empty(); }
    // The parameters' log forms, built on the first call.
    const std::vector<talvik_wstring>& GetMessageParams() const;

    int GetRowNumber() const { return m_rowNum; }
    int GetColumnNumber() const { return m_colNum; }
    // The number is stored when the current one is -1 or in_override is true.
    void SetRowNumber(int in_rowNum, bool in_override);
    void SetColumnNumber(int in_colNum, bool in_override);

    // Makes the text anew (a null source gives a fixed text and code -1).
    void LoadMessage(IMessageSource* in_source, const std::string& in_locale);
    // The text, made on the first call and kept; later locales do not matter.
    talvik_wstring GetMessageText(IMessageSource* in_source, const std::string& in_locale);
    talvik_wstring GetMessageText(const SharedPtr<IMessageSource>& in_source,
                                  const std::string& in_locale);
    int GetNativeErrorCode(IMessageSource* in_source, const std::string& in_locale);
    int GetNativeErrorCode(const SharedPtr<IMessageSource>& in_source,
                           const std::string& in_locale);

    // Text for logs and traces.
    talvik_wstring ToString() const;

    // The exception being handled; call only inside a catch block.
    static talvik_wstring GetCurrentExceptionMessage(IMessageSource* in_source,
                                                     const std::string& in_locale);
    static talvik_wstring GetCurrentExceptionMessage(const SharedPtr<IMessageSource>& in_source,
                                                     const std::string& in_locale);
    static talvik_wstring GetCurrentExceptionMessage();
    static LocalizableDiagnostic GetCurrentExceptionLocalizableDiagnostic(
        int in_nativeErrorCode = 0);
    static ErrorException GetCurrentExceptionAsErrorException(int in_nativeErrorCode = 0);
    static void LogCurrentException(ILogger* in_logger, const char* in_file,
                                    const char* in_namespace, const char* in_className,
                                    const char* in_functionName, int in_line);

private:
    void InitFromPossiblyPreformattedMessage();

    DiagState m_stateKey;
    SQLState m_customState;
    int m_nativeErrorCode;
    talvik_wstring m_msgText;
    mutable std::vector<talvik_wstring> m_msgParams;
    LocalizableDiagnostic m_diagnostic;
    int m_rowNum;
    int m_colNum;
};

}  // namespace Support
}  // namespace Talvik
