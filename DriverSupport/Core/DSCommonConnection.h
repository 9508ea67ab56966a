// DSCommonConnection: the connection base of the drivers built on this
// library. It fixes the order of a connect (logging keys, file data source,
// test key, name-length limits, IgnoreTransactions, the driver's connect,
// publication of the limits) and reads the keys every such driver shares.
#pragma once

#include <string>
#include <vector>

#include "AutoPtr.h"
#include "DSConnectionSettingProperties.h"
#include "DSIConnection.h"

namespace Talvik {
namespace DriverSupport {

class DSLogger;

class DSCommonConnection : public DSI::DSIConnection {
public:
    // The section of a file data source that is read.
    static const Support::talvik_wstring ODBC_SECTION;
    // Keys whose values are never shown (compared without regard to case).
    static const std::vector<std::string> SENSITIVE_SETTINGS;

    explicit DSCommonConnection(DSI::IEnvironment* in_environment);
    ~DSCommonConnection() override;

    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    using DSI::DSIConnection::Connect;
    void Connect(const DSI::ConnectionSettingsRequest& in_request) override;
    // SENSITIVE_SETTINGS, and the base's UID and PWD.
    bool IsSensitiveAttribute(const Support::talvik_wstring& in_key) override;
    using DSI::DSIConnection::UpdateConnectionSettings;
    void UpdateConnectionSettings(const DSI::ConnectionSettingsRequest& in_request,
                                  DSI::DSIConnSettingResponseMap& io_response) override;
    // Publishes the stored limits again after the driver's part of the reset.
    void DoReset() override;

    virtual bool IsTransactionIgnored() { return m_isTransactionIgnored; }
    // No aliases and all flags clear; a driver replaces it for its own lookups.
    virtual Support::AutoPtr<DSConnectionSettingProperties> GetConnectionSettingProperties(
        const DSI::DSIConnSettingRequestMap& in_settings);
    // The connection's logger, whose file the logging keys choose; none here.
    virtual DSLogger* GetDSLogger() { return nullptr; }
    virtual void HandleConnect(const DSI::DSIConnSettingRequestMap& in_settings) = 0;
    virtual void HandleDoReset() = 0;
    virtual void HandleUpdateConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                                DSI::DSIConnSettingResponseMap& io_response) = 0;
    virtual void ReadIgnoreTransactions(const DSI::DSIConnSettingRequestMap& in_settings,
                                        const DSConnectionSettingProperties& in_properties);
    virtual void ReadMaxCatalogNameLen(const DSI::DSIConnSettingRequestMap& in_settings,
                                       const DSConnectionSettingProperties& in_properties);
    virtual void ReadMaxColumnNameLen(const DSI::DSIConnSettingRequestMap& in_settings,
                                      const DSConnectionSettingProperties& in_properties);
    virtual void ReadMaxSchemaNameLen(const DSI::DSIConnSettingRequestMap& in_settings,
                                      const DSConnectionSettingProperties& in_properties);
    virtual void ReadMaxTableNameLen(const DSI::DSIConnSettingRequestMap& in_settings,
                                     const DSConnectionSettingProperties& in_properties);
    // The settings merged with the keys that ConfigsFromFileDSN takes from the
    // file FILEDSN names: io_fileSettings when a key came from the file, else
    // in_settings.
    virtual const DSI::DSIConnSettingRequestMap& ReadSettingsValuesFromFileDSN(
        const DSI::DSIConnSettingRequestMap& in_settings,
        const DSConnectionSettingProperties& in_properties,
        DSI::DSIConnSettingRequestMap& io_fileSettings);
    virtual void SetIdentiferMaxNameLenProperies();
    virtual void VerifyIgnoreTransactions(const DSI::DSIConnSettingRequestMap& in_settings,
                                          DSI::DSIConnSettingResponseMap& io_response);
    virtual void VerifyMaxCatalogNameLen(const DSI::DSIConnSettingRequestMap& in_settings,
                                         DSI::DSIConnSettingResponseMap& io_response);
    virtual void VerifyMaxColumnNameLen(const DSI::DSIConnSettingRequestMap& in_settings,
                                        DSI::DSIConnSettingResponseMap& io_response);
    virtual void VerifyMaxSchemaNameLen(const DSI::DSIConnSettingRequestMap& in_settings,
                                        DSI::DSIConnSettingResponseMap& io_response);
    virtual void VerifyMaxTableNameLen(const DSI::DSIConnSettingRequestMap& in_settings,
                                       DSI::DSIConnSettingResponseMap& io_response);

    // Fails the connect with an error that reports the setting ConfigValToTest
    // names (never the value of a sensitive one).
    void TestConfigValue(const DSI::DSIConnSettingRequestMap& in_settings,
                         const DSConnectionSettingProperties& in_properties);

private:
    void ReadMaxNameLen(const char* in_function, const char* in_key, const char* in_what,
                        Support::talvik_wstring& out_field,
                        const DSI::DSIConnSettingRequestMap& in_settings,
                        const DSConnectionSettingProperties& in_properties);

    Support::talvik_wstring m_maxCatalogNameLen;
    Support::talvik_wstring m_maxSchemaNameLen;
    Support::talvik_wstring m_maxTableNameLen;
    Support::talvik_wstring m_maxColumnNameLen;
    bool m_isTransactionIgnored;
};

}  // namespace DriverSupport
}  // namespace Talvik
