// IWarningListener: where the objects of one handle post their warnings and
// errors. The handle's diagnostics implement it; data-store objects and value
// converters only borrow it. The slot order of the operations is fixed.
#pragma once

#include <string>
#include <vector>

#include "DiagState.h"
#include "SQLState.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class ErrorException;

// Rows and columns are -1 when none applies. Message keys belong to the given
// component; the listener makes their texts in its locale.
class IWarningListener {
public:
    virtual ~IWarningListener() {}

    virtual const std::string& GetLocale() const = 0;

    virtual void PostError(DiagState in_diagState, int in_componentId,
                           const talvik_wstring& in_msgKey,
                           const std::vector<talvik_wstring>& in_msgParams, int in_rowNum,
                           int in_colNum) = 0;
    virtual void PostError(DiagState in_diagState, int in_componentId,
                           const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum) = 0;
    virtual void PostError(const SQLState& in_sqlState, int in_componentId,
                           const talvik_wstring& in_msgKey,
                           const std::vector<talvik_wstring>& in_msgParams, int in_rowNum,
                           int in_colNum) = 0;
    virtual void PostError(const SQLState& in_sqlState, int in_componentId,
                           const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum) = 0;
    virtual void PostError(const ErrorException& in_exception) = 0;

    virtual void PostPreformattedError(DiagState in_diagState, int in_nativeErrorCode,
                                       const talvik_wstring& in_msgText, int in_rowNum,
                                       int in_colNum) = 0;
    virtual void PostPreformattedError(const SQLState& in_sqlState, int in_nativeErrorCode,
                                       const talvik_wstring& in_msgText, int in_rowNum,
                                       int in_colNum) = 0;
    virtual void PostPreformattedWarning(DiagState in_diagState, int in_nativeErrorCode,
                                         const talvik_wstring& in_msgText, int in_rowNum,
                                         int in_colNum) = 0;
    virtual void PostPreformattedWarning(const SQLState& in_sqlState, int in_nativeErrorCode,
                                         const talvik_wstring& in_msgText, int in_rowNum,
                                         int in_colNum) = 0;

    virtual void PostWarning(DiagState in_diagState, int in_componentId,
                             const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum) = 0;
    virtual void PostWarning(const SQLState& in_sqlState, int in_componentId,
                             const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum) = 0;
    virtual void PostWarning(DiagState in_diagState, int in_componentId,
                             const talvik_wstring& in_msgKey,
                             const std::vector<talvik_wstring>& in_msgParams, int in_rowNum,
                             int in_colNum) = 0;
    virtual void PostWarning(const SQLState& in_sqlState, int in_componentId,
                             const talvik_wstring& in_msgKey,
                             const std::vector<talvik_wstring>& in_msgParams, int in_rowNum,
                             int in_colNum) = 0;
    // The exception's text and position under the given state.
    virtual void PostWarning(const ErrorException& in_exception, DiagState in_diagState) = 0;
    virtual void PostWarning(const ErrorException& in_exception, const SQLState& in_sqlState) = 0;

    virtual void SetLocale(const std::string& in_locale) = 0;
};

}  // namespace Support
}  // namespace Talvik
