// DSIConnection: the base of the driver's data-store connection. It owns the
// property map with its defaults, the connection's conversion machinery, the
// checks of connection settings, the locale, the data-source name and the
// catalog-argument filter factory.
#pragma once

#include <string>
#include <vector>

#include "AutoPtr.h"
#include "ConnectionSetting.h"
#include "CriticalSection.h"
#include "IConnection.h"
#include "IMetadataFilterFactory.h"
#include "ISqlToCBulkConverterFactory.h"
#include "TypedDataWrapper/UtilityFactory.h"

namespace Talvik {
namespace DSI {

class DSIConnection : public IConnection {
public:
    ~DSIConnection() override;

    // IWarningSource: the environment's message source, and the listener the
    // ODBC layer registers (borrowed).
    Support::SharedPtr<Support::IMessageSource> GetMessageSource() override;
    Support::IWarningListener* GetWarningListener() override;
    void RegisterWarningListener(Support::IWarningListener* in_listener) override;

    // The base supports no transactions: each throws "FuncNotSupported" (HY000).
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;

    void ClonePropertyMap(DSIConnPropertyMap& out_properties) override;

    // No custom properties: the readers throw "CustomPropNotFound";
    // SetCustomProperty deletes the value, then throws the same.
    Support::AttributeData* GetCustomProperty(int in_key) override;
    Support::AttributeType GetCustomPropertyType(int in_key) override;
    bool IsCustomProperty(int in_key) override;
    void SetCustomProperty(int in_key, Support::AttributeData* in_value) override;

    // The "DSN" setting, looked up once after construction or Reset; empty
    // when there is none.
    Support::talvik_wstring GetDataSourceName() override;
    // The "LOCALE" setting once known, else the driver-wide locale setting.
    std::string GetLocale() override;
    // The driver's log.
    Support::ILogger* GetLog() override;
    // Made by CreateMetadataFilterFactory on first use, then kept.
    IMetadataFilterFactory* GetMetadataFilterFactory() override;
    IEnvironment* GetParentEnvironment() override;

    // A key without a value throws "DSIConnPropNotFound" with the key's name.
    Support::AttributeData* GetProperty(DSIConnPropertyKey in_key) override;
    // Takes ownership. A current catalog that IsValidCatalog rejects throws
    // InvalidCatalogException (3D000, "InvalidCurrentCatalog") and leaves the
    // old one; Reset stores its default unchecked.
    void SetProperty(DSIConnPropertyKey in_key, Support::AttributeData* in_value) override;

    // The bulk converter factory, made once on first use (under a lock) as
    // the default multi-part factory over this connection; borrowed.
    ISqlToCBulkConverterFactory* GetSqlToCBulkConverterFactory() override;
    Support::SqlConverterFactory* GetSqlConverterFactory() override;
    Support::SqlDataFactory* GetSqlDataFactory() override;
    Support::SqlDataTypeUtilities* GetSqlDataTypeUtilities() override;
    Support::SqlTypeMetadataFactory* GetSqlTypeMetadataFactory() override;
    Support::SqlCDataTypeUtilities* GetSqlCDataTypeUtilities() override;
    // First applies DSI_CONN_APP_CHAR_ENCODING as the C character encoding
    // (once after construction or Reset).
    Support::SqlCTypeMetadataFactory* GetSqlCTypeMetadataFactory() override;
    Support::TypeConversionInfo* GetTypeConversionInfo() override;
    Support::SqlCDataPool* GetSqlCDataPool() override;

    // True for "UID" and "PWD" in any case.
    bool IsSensitiveAttribute(const Support::talvik_wstring& in_key) override;
    void RegisterTransactionStateListener(ITransactionStateListener* in_listener) override;
    // Stores every default again (through SetProperty), then DoReset. A Reset
    // inside a Reset is a broken invariant.
    void Reset() override;
    // Copies the text unchanged.
    void ToNativeSQL(const Support::talvik_wstring& in_sql,
                     Support::talvik_wstring& out_nativeSql) override;
    void OnCancel() override;
    void ClearCancel() override;
    ConnectionSettingInfoMap& GetConnectionSettingInfo() override;
    void SetAppDialogInfo(bool in_dialogAllowed, void* in_parentWindow) override;

    // The base makes a DSIDefaultMetadataFilterFactory over this connection.
    virtual IMetadataFilterFactory* CreateMetadataFilterFactory();
    // The derived connection's part of Reset.
    virtual void DoReset() = 0;
    // The base accepts every catalog.
    virtual bool IsValidCatalog(const Support::talvik_wstring& in_catalog);
    virtual bool IsDialogAllowed();
    virtual void* GetParentWindowHandle();

    // Lookups in a settings map (names in any case).
    static bool GetOptionalSetting(const Support::talvik_wstring& in_name,
                                   const DSIConnSettingRequestMap& in_settings,
                                   const Support::Variant** out_value);
    static const Support::Variant& GetOptionalSettingOrDefault(
        const Support::talvik_wstring& in_name, const DSIConnSettingRequestMap& in_settings,
        const Support::Variant& in_default);
    // An absent name throws "DSIReqSettingNotFound" (28000).
    static const Support::Variant& GetRequiredSetting(const Support::talvik_wstring& in_name,
                                                      const DSIConnSettingRequestMap& in_settings);

    // True when the setting is present and, unless in_allowEmpty, not empty.
    // Otherwise records it in io_response (replacing an earlier record of the
    // name) as required or optional, labelled with its name, with the
    // suggested values ("?" when none are given), and answers false.
    static bool VerifyRequiredSetting(const Support::talvik_wstring& in_name,
                                      const DSIConnSettingRequestMap& in_settings,
                                      DSIConnSettingResponseMap& io_response,
                                      bool in_allowEmpty = false);
    static bool VerifyRequiredSetting(const Support::talvik_wstring& in_name,
                                      const DSIConnSettingRequestMap& in_settings,
                                      const std::vector<Support::Variant>& in_suggestedValues,
                                      DSIConnSettingResponseMap& io_response,
                                      bool in_allowEmpty = false);
    static bool VerifyOptionalSetting(const Support::talvik_wstring& in_name,
                                      const DSIConnSettingRequestMap& in_settings,
                                      DSIConnSettingResponseMap& io_response,
                                      bool in_allowEmpty = false);
    static bool VerifyOptionalSetting(const Support::talvik_wstring& in_name,
                                      const DSIConnSettingRequestMap& in_settings,
                                      const std::vector<Support::Variant>& in_suggestedValues,
                                      DSIConnSettingResponseMap& io_response,
                                      bool in_allowEmpty = false);

protected:
    // The environment must not be null. A driver passes true, so that every
    // property has its default before the conversion machinery is made.
    DSIConnection(IEnvironment* in_environment, bool in_setDefaultProperties);

    // Whether Reset is storing the defaults (SQL_ATTR_RESET_CONNECTION).
    bool IsBeingReset() const { return m_isBeingReset; }
    // Stores every default through the virtual SetProperty: first the catalog,
    // read-only, schema and stored-procedure groups, then the rest by type,
    // then copies of the driver's properties.
    void SetDefaultPropertyValues();
    // Deletes every property value.
    void ClearPropertyValues();
    // Keeps the settings that GetDefaultConnStrBehaviour names, and "DSN".
    void SetConnectionSettings(const DSIConnSettingRequestMap& in_settings);
    void SetLocaleIfNeeded(const DSIConnSettingRequestMap& in_settings);
    // The database wide-character encoding's name, "_", and the default
    // collation's name.
    void FindDefaultCollationSeq(Support::talvik_wstring& out_collationSeq);

    // The bulk SQL-to-C converter factory, deleted with the connection.
    Support::AutoPtr<ISqlToCBulkConverterFactory> m_bulkConverterFactory;

private:
    DSIConnection(const DSIConnection&) = delete;
    DSIConnection& operator=(const DSIConnection&) = delete;

    void StoreDefault(DSIConnPropertyKey in_key);
    static bool VerifySetting(Support::ConnectionSettingStatus in_status,
                              const Support::talvik_wstring& in_name,
                              const DSIConnSettingRequestMap& in_settings,
                              const std::vector<Support::Variant>& in_suggestedValues,
                              DSIConnSettingResponseMap& io_response, bool in_allowEmpty);

    // Held while the bulk converter factory is looked up and made.
    Support::CriticalSection m_bulkFactoryLock;
    DSIConnSettingRequestMap m_connectionSettings;
    DSIConnPropertyMap m_propertyMap;
    // The values the map holds, by key: statements read some at every
    // execution, found without a search of the map.
    Support::AttributeData* m_propertyValues[DSI_CONN_KEY_COUNT] = {};
    IEnvironment* m_environment;
    ITransactionStateListener* m_transactionStateListener;
    std::string m_locale;
    bool m_isLocaleSet;
    ConnectionSettingInfoMap m_connectionSettingInfo;
    bool m_isDialogAllowed;
    void* m_parentWindowHandle;
    Support::IWarningListener* m_warningListener;
    Support::talvik_wstring m_dataSourceName;
    Support::CriticalSection m_criticalSection;
    // Members go in reverse order: the filter factory, then the value model
    // from its pool to its converter factory.
    Support::ValueModelServices m_valueModel;
    Support::AutoPtr<IMetadataFilterFactory> m_metadataFilterFactory;
    bool m_isDataSourceNameSet;
    bool m_isBeingReset;
    bool m_isCCharEncodingSet;
};

}  // namespace DSI
}  // namespace Talvik
