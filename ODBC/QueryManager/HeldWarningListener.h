// HeldWarningListener: passes posts on to the statement's diagnostics, or,
// while held, keeps them back in order until they are released (posted as
// they came) or dropped. The parameter walk converts a later group of sets
// while an earlier one is still running on the server; that group's warnings
// must not appear when the earlier group fails and the later one is never
// executed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "IWarningListener.h"

namespace Talvik {
namespace ODBC {

class HeldWarningListener : public Support::IWarningListener {
public:
    // in_target is borrowed and outlives this listener.
    explicit HeldWarningListener(Support::IWarningListener& in_target) : m_target(in_target) {}

    void Hold() { m_held = true; }
    // Stops holding and posts what was kept, in order.
    void Release();
    // Stops holding and forgets what was kept.
    void Drop() noexcept;

    const std::string& GetLocale() const override { return m_target.GetLocale(); }
    void SetLocale(const std::string& in_locale) override { m_target.SetLocale(in_locale); }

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

    void PostPreformattedError(Support::DiagState in_diagState, int in_nativeErrorCode,
                               const Support::talvik_wstring& in_msgText, int in_rowNum,
                               int in_colNum) override;
    void PostPreformattedError(const Support::SQLState& in_sqlState, int in_nativeErrorCode,
                               const Support::talvik_wstring& in_msgText, int in_rowNum,
                               int in_colNum) override;
    void PostPreformattedWarning(Support::DiagState in_diagState, int in_nativeErrorCode,
                                 const Support::talvik_wstring& in_msgText, int in_rowNum,
                                 int in_colNum) override;
    void PostPreformattedWarning(const Support::SQLState& in_sqlState, int in_nativeErrorCode,
                                 const Support::talvik_wstring& in_msgText, int in_rowNum,
                                 int in_colNum) override;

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

private:
    typedef std::function<void(Support::IWarningListener&)> Post;
    // Posts at once unless held; kept posts carry copies of their arguments.
    void Deliver(Post in_post);

    Support::IWarningListener& m_target;
    bool m_held = false;
    std::vector<Post> m_kept;
};

}  // namespace ODBC
}  // namespace Talvik
