// The system's message source: turns message ids into texts through its
// message manager, puts the parameters at their markers ("%1%", "%2%", ...)
// and forgets what it read when the messages folder setting changes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IMessageSource.h"
#include "TalvikSettingReader.h"

namespace Talvik {
namespace DSI {

class DSIMessageManager;

class DSIMessageSource : public Support::IMessageSource,
                         private Support::TalvikSettingReader::Listener {
public:
    // Vendor "Talvik" until the driver names its own.
    explicit DSIMessageSource(bool in_isVendorPrefixed);
    ~DSIMessageSource() override;

    // The code of the key in the "en-US" locale, -1 when not delivered.
    int GetNativeErrorCode(const Support::talvik_wstring& in_messageKey,
                           int in_componentId) override;

    void LoadMessage(const std::string& in_locale, const Support::talvik_wstring& in_messageKey,
                     int in_componentId, Support::talvik_wstring& out_message) override;
    void LoadMessage(const std::string& in_locale, const Support::talvik_wstring& in_messageKey,
                     int in_componentId, Support::talvik_wstring& out_message,
                     int& out_nativeErrorCode) override;
    void LoadMessage(const std::string& in_locale, const Support::talvik_wstring& in_messageKey,
                     int in_componentId,
                     const std::vector<Support::talvik_wstring>& in_parameters,
                     Support::talvik_wstring& out_message) override;
    void LoadMessage(const std::string& in_locale, const Support::talvik_wstring& in_messageKey,
                     int in_componentId,
                     const std::vector<Support::talvik_wstring>& in_parameters,
                     Support::talvik_wstring& out_message, int& out_nativeErrorCode) override;

    void SetComponentName(int in_componentId, const Support::talvik_wstring& in_name);
    void SetVendorName(const Support::talvik_wstring& in_vendorName);
    void SetVendorStringPrefixed(bool in_isVendorPrefixed);
    void RegisterMessages(const std::string& in_fileName, int in_componentId);
    void RegisterMessages(const std::string& in_fileName, const std::vector<int>& in_componentIds);

    // Substitution alone, for tools and tests: markers of the text replaced by
    // the parameters, with the warnings of a bad marker logged.
    Support::talvik_wstring GetParameterizedMessage(
        const Support::talvik_wstring& in_text,
        const std::vector<Support::talvik_wstring>& in_parameters) const;

private:
    // The settings store calls this only for "ERRORMESSAGESPATH", with its
    // own mutex held: the manager is only marked, never locked, here.
    void OnSettingChanged(const std::string& in_setting, const std::string& in_oldValue,
                          const std::string& in_newValue) override;

    // The next marker at or after in_position: its two percent signs (-1
    // when missing) and its 0-based index, -1 when not a number.
    int GetParameterIndex(const Support::talvik_wstring& in_text, int in_position, int& out_start,
                          int& out_end) const;
    void LoadMessageImpl(const std::string& in_locale, const Support::talvik_wstring& in_messageKey,
                         int in_componentId,
                         const std::vector<Support::talvik_wstring>* in_parameters,
                         Support::talvik_wstring& out_message, int& out_nativeErrorCode);

    std::unique_ptr<DSIMessageManager> m_messageManager;
};

}  // namespace DSI
}  // namespace Talvik
