// PGOConnection: the driver's data-store connection. It publishes the fixed
// connection properties, turns a connection request into the settings record
// and an open server session, applies the access mode, runs transactions,
// hands out statement numbers and closes the session.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/DSCommonConnection.h"
#include "CriticalSection.h"
#include "PGOPropertyUtils.h"
#include "PGOSettings.h"
#include "core/json/JsonSerializer.h"

namespace Talvik {
namespace Support {
class ErrorException;
class IWarningListener;
}
namespace DriverSupport {
class DSLogger;
}

namespace PostgreSQLODBC {

class PGOClient;
class PGOCredentials;
class PGOIamClient;

// One member of a loaded authentication profile, as the key lookups see it.
struct PGOProfileMember {
    enum Kind { INTEGER, BOOLEAN, OTHER };
    Kind kind = OTHER;
    int64_t integer = 0;
    bool boolean = false;
    // The member's text (for OTHER its JSON text, strings without quotes).
    std::string text;
};

class PGOConnection : public DriverSupport::DSCommonConnection {
public:
    // The environment is borrowed and outlives the connection.
    explicit PGOConnection(DSI::IEnvironment* in_environment);
    ~PGOConnection() override;

    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    using DSCommonConnection::Connect;
    void Connect(const DSI::DSIConnSettingRequestMap& in_settings) override;
    DSI::IStatement* CreateStatement() override;
    // Closes the server session; without one nothing happens.
    void Disconnect() override;
    // The connection's own log, numbered by the process-wide count.
    Support::ILogger* GetLog() override;
    DriverSupport::DSLogger* GetDSLogger() override;
    // DSI_CONN_CONNECTION_DEAD is answered from the session's state.
    Support::AttributeData* GetProperty(DSI::DSIConnPropertyKey in_key) override;
    // DSI_CONN_ACCESS_MODE is also applied to the session.
    void SetProperty(DSI::DSIConnPropertyKey in_key, Support::AttributeData* in_value) override;
    // The driver's own secret keys and those of the bases.
    bool IsSensitiveAttribute(const Support::talvik_wstring& in_key) override;
    bool IsRefusedInTransaction(const Support::talvik_wstring& in_sql) override;
    // The session's execution turn; without a session, free.
    bool IsSessionHeldElsewhere() override;
    void ActForSessionHolder(bool in_acting) override;
    void WaitForSessionElsewhere() override;
    void ReleaseSessionPlace() override;
    // The session's transaction (PGOClient::GetOpenTransaction); without a
    // session, nothing.
    OpenTransaction GetOpenTransaction() override;
    // The MaxVarchar and MaxLongVarchar sizes of the character types and the
    // MaxBytea size of the binary ones, which describe text, unsized varchar
    // and bytea parameters and columns: the server's own types have no such limit.
    bool IsNominalLength(int16_t in_sqlType, uint64_t in_length) override;
    bool CanPrompt(const DSI::ConnectionSettingsRequest& in_request) override;
    using DSCommonConnection::PromptDialog;
    bool PromptDialog(DSI::DSIConnSettingResponseMap& io_response,
                      DSI::DSIConnSettingRequestMap& io_settings, void* in_parentWindow,
                      DSI::PromptType in_promptType) override;
    using DSCommonConnection::UpdateConnectionSettings;
    void UpdateConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                  DSI::DSIConnSettingResponseMap& io_response) override;

    void HandleConnect(const DSI::DSIConnSettingRequestMap& in_settings) override;
    void HandleDoReset() override;
    void HandleUpdateConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                        DSI::DSIConnSettingResponseMap& io_response) override;

    // Stores the fixed property values.
    void SetConnectionPropertyValues();
    // Sends the driver's version as the session's application name; a
    // failure is only logged.
    void SetDriverVersion();
    // The next statement number of this connection, from 1.
    uint32_t GetStatementID();
    // The next execution number of this connection, from 1: each data engine
    // takes one and identifies itself to the session's execution turn by it.
    int GetNextExecutionNumber();
    Support::IWarningListener* GetConnectionIWarningListener();
    bool AllowStatementToWait() const { return !m_settings.m_enforceSingleStatement; }
    bool UseMutipleStatements() const { return m_settings.m_useMultipleStatements; }

    const PGOSettings& GetSettings() const { return m_settings; }
    // Null until a connect opened a session.
    PGOClient* GetClient() const { return m_client.get(); }

    // The key lookups: the request first (a value counts when its text is not
    // empty), then a loaded authentication profile.
    bool GetOptionalSetting(const Support::talvik_wstring& in_key,
                            const DSI::DSIConnSettingRequestMap& in_settings,
                            const Support::Variant** out_value);
    bool GetOptionalSettingDefault(const Support::talvik_wstring& in_key,
                                   const DSI::DSIConnSettingRequestMap& in_settings,
                                   bool in_default);
    int32_t GetOptionalSettingDefault(const Support::talvik_wstring& in_key,
                                      const DSI::DSIConnSettingRequestMap& in_settings,
                                      int32_t in_default);
    // Throws "DSIReqSettingNotFound" (28000) naming the key.
    const Support::Variant& GetRequiredSetting(const Support::talvik_wstring& in_key,
                                               const DSI::DSIConnSettingRequestMap& in_settings);

    // The request as the last connect saw it, with the values taken from an
    // authentication profile.
    const DSI::DSIConnSettingRequestMap& GetConnectionSettings() const
    {
        return m_connectionSettings;
    }

    // Federated login. With IAM on, reads every federated-login key (and
    // resolves a named authentication profile, whose members then stand in
    // for absent keys); with it off, reads nothing else.
    void SetIamSettings(const DSI::DSIConnSettingRequestMap& in_settings, EncryptionMethod in_method);
    // With IAM on: temporary database credentials from the process-wide cache
    // or a fresh login, written into the settings record.
    void EnableIamAuthentication();

    // The process-wide credential cache. The lock is held only inside these
    // four, never across a login.
    std::string GetCacheKey(const PGOSettings& in_settings);
    // May remove an expired or incomplete entry.
    bool IsValidIamCachedSettings(const PGOSettings& in_settings);
    // Also consults DisableCache of this connection's own settings.
    bool GetIamCachedSettings(PGOCredentials& out_credentials, const PGOSettings& in_settings);
    void SetIamCachedSettings(const PGOCredentials& in_credentials, const PGOSettings& in_settings);
    // User and password always; host and port when the credentials carry them.
    void UpdateConnectionSettingsWithCredentials(const PGOCredentials& in_credentials);

    // The driver's bulk SQL-to-C converter factory (borrowed), made on the
    // first call and then kept until the connection is destroyed: statements
    // that ask at the same time get the same factory, and one in use is never
    // replaced.
    DSI::ISqlToCBulkConverterFactory* GetSqlToCBulkConverterFactory() override;

protected:
    // Federated login hands over the content of the profile it loaded. The
    // JSON null value loads nothing, except over a profile loaded before.
    void SetAuthProfile(const Zyl::Utils::Json::JsonValue& in_content);
    // Makes a new bulk factory over this connection; the caller owns it.
    // Null: the driver has no bulk factory (the getter throws "FuncNotSupported").
    virtual DSI::ISqlToCBulkConverterFactory* CreateSqlToCBulkConverterFactory();

private:
    friend struct PGOConnectionIamInspector;  // the tests' view of the login state

    struct FlagKey {
        const char* key;
        bool fallback;
        bool PGOSettings::*field;
    };
    // Each flag by the flag lookup, in the order given.
    void ReadFlags(std::initializer_list<FlagKey> in_flags,
                   const DSI::DSIConnSettingRequestMap& in_settings);
    // IAM and ssl_insecure: "off" reads false too.
    bool ReadSecurityFlag(const char* in_key, const DSI::DSIConnSettingRequestMap& in_settings);
    void ReadIdentityKeys(const DSI::DSIConnSettingRequestMap& in_settings, EncryptionMethod in_method);
    void ReadIamText(const char* in_key, const DSI::DSIConnSettingRequestMap& in_settings, std::string& io_field);
    void ReadIamWideText(const char* in_key, const DSI::DSIConnSettingRequestMap& in_settings,
                         Support::talvik_wstring& io_field);
    void ReadIamProtected(const char* in_key, const DSI::DSIConnSettingRequestMap& in_settings,
                          EncryptionMethod in_method, std::string& io_field);
    uint16_t ReadIamUInt16(const char* in_key, const DSI::DSIConnSettingRequestMap& in_settings);
    void ResolveAuthProfile();
    // The loaded profile's member of exactly this name; a null member, and
    // any member of content that is not an object, count as absent.
    bool FindProfileMember(const std::string& in_name, PGOProfileMember& out_member) const;
    // SSLmode require checks no certificate: federated login opens such a
    // session as verify-ca.
    void RequireVerifiedSslForIam();
    // The settings, then federated login, all within the login timeout (its
    // expiry is HYT00 naming the step that did not answer); the session's
    // connect gets what is left.
    void ReadSettingsAndLogIn(const DSI::DSIConnSettingRequestMap& in_settings, EncryptionMethod in_method);
    [[noreturn]] void ThrowLoginTimeout(uint32_t in_seconds);
    // A session that failed on its certificate check after require was
    // raised to verify-ca: says why, and names the setting for the CA.
    void ExplainIamCertificateFailure(const Support::ErrorException& in_error) const;
    // ConnectionTimeout, else the login timeout attribute; seconds, 0: none.
    uint32_t ReadLoginTimeout(const DSI::DSIConnSettingRequestMap& in_settings);
    void ReadSslMode(const DSI::DSIConnSettingRequestMap& in_settings);
    void ReadSettings(const DSI::DSIConnSettingRequestMap& in_settings, EncryptionMethod in_method);
    void ReadPassword(const DSI::DSIConnSettingRequestMap& in_settings, EncryptionMethod in_method);
    void ReadProxy(const DSI::DSIConnSettingRequestMap& in_settings, EncryptionMethod in_method);
    // The deciphered text of a connect-flow secret ("EPWD", "EPROXYPWD"), or empty (with
    // the error in the connection log) when it cannot be deciphered.
    std::string DecryptOrEmpty(const std::string& in_text, EncryptionMethod in_method);
    void ReadSizes(const DSI::DSIConnSettingRequestMap& in_settings);
    void ResolveFetchModeConflicts();
    void ReadMinTls(const DSI::DSIConnSettingRequestMap& in_settings);
    int32_t ReadPair(const char* in_first, const char* in_second,
                     const DSI::DSIConnSettingRequestMap& in_settings, int32_t in_default);
    void PublishServerProperties();
    void ApplyAccessMode(Support::AttributeData* in_value);
    // SQL_ATTR_TXN_ISOLATION: a level the driver offers (read committed,
    // serializable) is set for the session, or at connect when set before
    // it; the others are refused (HYC00), as is a change inside an open
    // transaction (HY011).
    void ApplyIsolation(Support::AttributeData* in_value);
    // Sets the session's isolation level; throws what the server answers.
    void SetSessionIsolation(uint32_t in_level);
    // The session's level as the server reports it; 0 when it cannot be
    // asked now (no session, another execution holds it, a failed
    // transaction).
    uint32_t ReadSessionIsolation();
    void RequireClient() const;

    PGOSettings m_settings;
    std::unique_ptr<DriverSupport::DSLogger> m_log;
    std::unique_ptr<PGOClient> m_client;
    std::unique_ptr<Support::IWarningListener> m_warningListener;
    std::vector<std::string> m_sensitiveKeys;
    std::atomic<uint32_t> m_statementId;
    std::atomic<uint32_t> m_executionCounter;
    // An isolation level set before the session opened, applied at connect.
    bool m_isolationRequested = false;
    // The authentication profile: loaded once, consulted by the lookups
    // after the request.
    bool m_hasAuthProfile = false;
    Zyl::Utils::Json::JsonValue m_authProfileJson;
    // From profile resolution or the login until the session is open.
    std::unique_ptr<PGOIamClient> m_iamClient;
    // The last connect asked for require and federated login made it verify-ca.
    bool m_sslRaisedForIam = false;
    DSI::DSIConnSettingRequestMap m_connectionSettings;
    // Held while the bulk factory is looked up and made.
    Support::CriticalSection m_bulkFactoryLock;

    // The credential cache of the process, the settings of the latest store
    // and the recursive lock over both.
    static std::unordered_map<std::string, PGOCredentials> s_iamCredentialsCache;
    static PGOSettings s_pgoSettings;
    static Support::CriticalSection s_criticalSection;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
