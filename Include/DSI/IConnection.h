// IConnection: the data-store side of an ODBC connection handle. The ODBC
// layer calls it to check and complete settings, connect, read and write the
// connection properties (SQLGetInfo and the connection attributes), create
// statements and run transactions. The slot order of the operations is fixed.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "AttributeType.h"
#include "AutoValueMap.h"
#include "ConnectionSettingsRequest.h"
#include "DSIConnPropertyKey.h"
#include "DSIConnSettings.h"
#include "IWarningSource.h"
#include "Thread.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class AttributeData;
class ILogger;
class SqlCDataPool;
class SqlCDataTypeUtilities;
class SqlConverterFactory;
class SqlCTypeMetadataFactory;
class SqlDataFactory;
class SqlDataTypeUtilities;
class SqlTypeMetadataFactory;
class TypeConversionInfo;
}  // namespace Support

namespace DSI {

class IEnvironment;
class IMetadataFilterFactory;
class ISqlToCBulkConverterFactory;
class IStatement;
class ITransactionStateListener;

// Every property value, owned by the map.
typedef Support::AutoValueMap<DSIConnPropertyKey, Support::AttributeData> DSIConnPropertyMap;

class IConnection : public IWarningSource, public Support::IConversionFlagsSource {
public:
    // The credential keys.
    static const Support::talvik_wstring UID_KEY;  // "UID"
    static const Support::talvik_wstring PWD_KEY;  // "PWD"

    IConnection() {}
    ~IConnection() override {}

    // The connection-string keys that carry a behaviour; the base names
    // "LOCALE" for DEFAULT_CONN_STR_LOCALE and nothing else.
    virtual const DefaultConnStrBehaviourMap& GetDefaultConnStrBehaviour();

    virtual void BeginTransaction() = 0;
    // Empties out_properties (deleting its values), then fills it with copies.
    virtual void ClonePropertyMap(DSIConnPropertyMap& out_properties) = 0;
    virtual void Commit() = 0;

    // The base throws: a driver implements one of the two forms.
    virtual void Connect(const DSIConnSettingRequestMap& in_settings);
    // The base calls the first form with the request's settings.
    virtual void Connect(const ConnectionSettingsRequest& in_request);

    // Owned by the caller.
    virtual IStatement* CreateStatement() = 0;
    virtual void Disconnect() = 0;
    virtual Support::AttributeData* GetCustomProperty(int in_key) = 0;
    virtual Support::AttributeType GetCustomPropertyType(int in_key) = 0;
    virtual Support::talvik_wstring GetDataSourceName() = 0;
    virtual std::string GetLocale() = 0;
    virtual Support::ILogger* GetLog() = 0;
    // Borrowed.
    virtual IMetadataFilterFactory* GetMetadataFilterFactory() = 0;

    // Whether a value the connection cannot take has a close one it can,
    // which then replaces io_value. The base answers false.
    virtual bool GetNewSimilarValue(DSIConnPropertyKey in_key, Support::AttributeData& io_value);

    // All borrowed.
    virtual IEnvironment* GetParentEnvironment() = 0;
    // A key without a value throws "DSIConnPropNotFound".
    virtual Support::AttributeData* GetProperty(DSIConnPropertyKey in_key) = 0;
    virtual ISqlToCBulkConverterFactory* GetSqlToCBulkConverterFactory() = 0;
    virtual Support::SqlConverterFactory* GetSqlConverterFactory() = 0;
    virtual Support::SqlDataFactory* GetSqlDataFactory() = 0;
    virtual Support::SqlDataTypeUtilities* GetSqlDataTypeUtilities() = 0;
    virtual Support::SqlTypeMetadataFactory* GetSqlTypeMetadataFactory() = 0;
    virtual Support::SqlCDataTypeUtilities* GetSqlCDataTypeUtilities() = 0;
    virtual Support::SqlCTypeMetadataFactory* GetSqlCTypeMetadataFactory() = 0;
    virtual Support::TypeConversionInfo* GetTypeConversionInfo() = 0;
    virtual Support::SqlCDataPool* GetSqlCDataPool() = 0;
    virtual bool IsCustomProperty(int in_key) = 0;
    // Whether a setting's value is secret (written masked in logs).
    virtual bool IsSensitiveAttribute(const Support::talvik_wstring& in_key) = 0;

    // True for "UID" and "PWD" in any case.
    virtual bool IsCredentialAttribute(const Support::talvik_wstring& in_key) const;
    // The access mode and autocommit take 0 and 1 only; every other key and
    // value is supported.
    virtual bool IsValueSupported(DSIConnPropertyKey in_key, const Support::AttributeData& in_value);
    // Whether the data store refuses the statement inside a transaction, so
    // that manual-commit mode must not open one for it. The base answers false.
    virtual bool IsRefusedInTransaction(const Support::talvik_wstring& in_sql);
    // The data store's session, where one execution at a time has it: whether
    // an execution has it now, asked by a call inside none (the thread that
    // took it may since run other calls). A thread that holds the
    // statement of that execution still (its lock, between its calls) acts
    // for it while in_acting: its transaction commands run on the session
    // at once, as the holder's own would, and leave the holder's results to
    // it. The base has no such session: false, and nothing to act for.
    virtual bool IsSessionHeldElsewhere();
    virtual void ActForSessionHolder(bool in_acting);
    // Whether an execution of another thread holds the session now, read
    // without waiting (a hint: the execution's own take of the session
    // decides). Inline and without a virtual call, as every execution asks:
    // false where the data store names no holder word.
    bool IsSessionExecutingElsewhere() const
    {
        const std::atomic<uint64_t>* word = m_sessionHolderWord;
        if (!word)
            return false;
        const uint64_t holder = word->load(std::memory_order_acquire);
        return holder != 0 && holder != Support::Thread::GetActingThreadId();
    }
    // Waits until no execution of another thread holds the session, without
    // taking it, within the calling statement's wait bound: its query
    // timeout (HYT00) and SQLCancel (HY008). The caller holds no lock that
    // the holder's next calls take. The session goes to the executions in
    // the order they asked for it: where this wait waited, the calling
    // thread keeps its place, so that an execution that gives the session
    // back and asks again at once does not pass it, until its next take of
    // the session or ReleaseSessionPlace. The caller lets the place go
    // before it waits for anything else (a thread that waits for the
    // session behind it may hold what it waits for). The base returns at
    // once and keeps nothing.
    virtual void WaitForSessionElsewhere();
    virtual void ReleaseSessionPlace();
    // What the data store's session has open after its last command, the
    // one answer of every call that asks (SQLEndTran, SQLDisconnect, the
    // isolation level, the autocommit switch): nothing (a transaction only
    // due is nothing), the application's transaction (autocommit off, or
    // its own text's block), or a block the data store opened for a cursor
    // of its own. Read without waiting, beside the session's holder.
    // UNTRACKED, the base: the data store does not say, and the ODBC side's
    // own account of the transaction stands.
    enum class OpenTransaction { UNTRACKED, NOTHING, APPLICATION, CURSOR };
    virtual OpenTransaction GetOpenTransaction();
    // The base answers true.
    virtual bool CanPrompt(const ConnectionSettingsRequest& in_request);
    // Asks the user for the settings; false means the user cancelled. The base
    // of this form throws.
    virtual bool PromptDialog(DSIConnSettingResponseMap& io_response,
                              DSIConnSettingRequestMap& io_settings, void* in_parentWindow,
                              PromptType in_promptType);
    // Runs the first form over a copy of the request's settings and, when the
    // dialog answered true, writes the copy back into the request.
    virtual bool PromptDialog(DSIConnSettingResponseMap& io_response,
                              ConnectionSettingsRequest& io_request, void* in_parentWindow,
                              PromptType in_promptType);

    // Borrowed; may be null.
    virtual void RegisterTransactionStateListener(ITransactionStateListener* in_listener) = 0;
    virtual void Reset() = 0;
    virtual void Rollback() = 0;
    // Takes ownership of the value, also when it throws.
    virtual void SetCustomProperty(int in_key, Support::AttributeData* in_value) = 0;
    // Takes ownership of the (non-null) value, also when it throws.
    virtual void SetProperty(DSIConnPropertyKey in_key, Support::AttributeData* in_value) = 0;
    virtual void ToNativeSQL(const Support::talvik_wstring& in_sql,
                             Support::talvik_wstring& out_nativeSql) = 0;

    // Records in io_response what in_settings lack. The base of this form
    // throws; the request form calls it with the request's settings.
    virtual void UpdateConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                          DSIConnSettingResponseMap& io_response);
    virtual void UpdateConnectionSettings(const ConnectionSettingsRequest& in_request,
                                          DSIConnSettingResponseMap& io_response);
    // The settings of the connection string handed back to the application;
    // the base leaves them alone.
    virtual void UpdateResultConnectionString(DSIConnSettingRequestMap& io_settings);

    // Called when a cancel reaches the connection, and when its pending cancel
    // is cleared.
    virtual void OnCancel() = 0;
    virtual void ClearCancel() = 0;

    virtual ConnectionSettingInfoMap& GetConnectionSettingInfo() = 0;
    virtual void SetAppDialogInfo(bool in_dialogAllowed, void* in_parentWindow) = 0;

    // Whether in_length is a nominal size that the data store itself
    // describes for values of the SQL type in_sqlType (a parameter or column
    // it cannot size), so that a parameter bound with it is not held to it.
    // The base answers false.
    virtual bool IsNominalLength(int16_t in_sqlType, uint64_t in_length);

    // The conversion flags: each is on when its property, read as UINT32
    // through GetProperty, is 1.
    bool ShouldNumericToStringKeepLeadingZero() override;
    bool ShouldNumericToStringTruncateZero() override;
    bool IsPaddingIntervalLeadingField() override;
    bool IsKeepTimestampZeroFraction() override;
    bool IsKeepTimeZeroFraction() override;

protected:
    // The acting thread id of the execution that holds the data store's
    // session (0: none), where one execution at a time has it; set and
    // cleared under the connection lock as the session is made and dropped.
    const std::atomic<uint64_t>* m_sessionHolderWord = nullptr;

private:
    bool IsFlagOn(DSIConnPropertyKey in_key);

    IConnection(const IConnection&) = delete;
    IConnection& operator=(const IConnection&) = delete;
};

}  // namespace DSI
}  // namespace Talvik
