// ConnectionSettingsRequest: how a connect or browse-connect request hands its
// settings to the data-store connection. The ODBC layer implements it. The
// slot order is fixed, and there is no virtual destructor: the request is
// never deleted through this interface.
#pragma once

#include "DSIConnSettings.h"

namespace Talvik {
namespace DSI {

class ConnectionSettingsRequest {
public:
    virtual void AddOrUpdateConnectionSetting(const Support::talvik_wstring& in_key,
                                              const Support::Variant& in_value) = 0;
    virtual const DSIConnSettingRequestMap& GetSettings() const = 0;
    // The settings of the request's ODBC section; the base throws
    // "FuncNotSupported" (HY000).
    virtual const DSIConnSettingRequestMap& GetOdbcSectionSettings() const;
    // The base answers false.
    virtual bool HasOdbcSettings() const;
    virtual bool IsUserInputSetting(const Support::talvik_wstring& in_key) const = 0;
    virtual void RemoveConnectionSetting(const Support::talvik_wstring& in_key) = 0;
    virtual bool AreSettingsModifiable() const = 0;

protected:
    ConnectionSettingsRequest() {}
    ~ConnectionSettingsRequest() {}
};

}  // namespace DSI
}  // namespace Talvik
