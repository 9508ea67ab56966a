// PGODelegatedWarningListener: the warning listener a connection registers
// for itself when nobody else did. It swallows every post: keyed posts only
// have their text looked up (and dropped), nothing is recorded or forwarded.
#pragma once

#include <string>
#include <vector>

#include "IWarningListener.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGODelegatedWarningListener : public Support::IWarningListener {
public:
    explicit PGODelegatedWarningListener(const std::string& in_locale) : m_locale(in_locale) {}
    ~PGODelegatedWarningListener() override {}

    const std::string& GetLocale() const override { return m_locale; }

    void PostError(Support::DiagState in_diagState, int in_componentId,
                   const Support::talvik_wstring& in_msgKey,
                   const std::vector<Support::talvik_wstring>& in_msgParams, int in_rowNum,
                   int in_colNum) override;
    void PostError(Support::DiagState in_diagState, int in_componentId,
                   const Support::talvik_wstring& in_msgKey, int in_rowNum,
                   int in_colNum) override;
    void PostError(const Support::SQLState& in_sqlState, int in_componentId,
                   const Support::talvik_wstring& in_msgKey,
                   const std::vector<Support::talvik_wstring>& in_msgParams, int in_rowNum,
                   int in_colNum) override;
    void PostError(const Support::SQLState& in_sqlState, int in_componentId,
                   const Support::talvik_wstring& in_msgKey, int in_rowNum,
                   int in_colNum) override;
    void PostError(const Support::ErrorException& in_exception) override;
    void PostPreformattedError(Support::DiagState, int, const Support::talvik_wstring&, int,
                               int) override {}
    void PostPreformattedError(const Support::SQLState&, int, const Support::talvik_wstring&, int,
                               int) override {}
    void PostPreformattedWarning(Support::DiagState, int, const Support::talvik_wstring&, int,
                                 int) override {}
    void PostPreformattedWarning(const Support::SQLState&, int, const Support::talvik_wstring&,
                                 int, int) override {}
    void PostWarning(Support::DiagState in_diagState, int in_componentId,
                     const Support::talvik_wstring& in_msgKey, int in_rowNum,
                     int in_colNum) override;
    void PostWarning(const Support::SQLState& in_sqlState, int in_componentId,
                     const Support::talvik_wstring& in_msgKey, int in_rowNum,
                     int in_colNum) override;
    void PostWarning(Support::DiagState in_diagState, int in_componentId,
                     const Support::talvik_wstring& in_msgKey,
                     const std::vector<Support::talvik_wstring>& in_msgParams, int in_rowNum,
                     int in_colNum) override;
    void PostWarning(const Support::SQLState& in_sqlState, int in_componentId,
                     const Support::talvik_wstring& in_msgKey,
                     const std::vector<Support::talvik_wstring>& in_msgParams, int in_rowNum,
                     int in_colNum) override;
    void PostWarning(const Support::ErrorException& in_exception,
                     Support::DiagState in_diagState) override;
    void PostWarning(const Support::ErrorException& in_exception,
                     const Support::SQLState& in_sqlState) override;

    void SetLocale(const std::string& in_locale) override { m_locale = in_locale; }

private:
    // Looks the text up in the driver's message source and drops it.
    void LoadAndDrop(int in_componentId, const Support::talvik_wstring& in_msgKey,
                     const std::vector<Support::talvik_wstring>* in_msgParams);
    void TouchMessageSource(const Support::ErrorException& in_exception);

    std::string m_locale;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
