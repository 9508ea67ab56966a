#include "Connection.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <new>

#include "AttributeData.h"
#include "Attributes.h"
#include "ConnectionNames.h"
#include "DSIConnProperties.h"
#include "DSIConnPropertyKey.h"
#include "DSIDriverProperties.h"
#include "DSIEnvProperties.h"
#include "DSIDriverSingleton.h"
#include "Environment.h"
#include "ErrorException.h"
#include "GeneralError.h"
#include "ICredentials.h"
#include "IConnection.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "ILogger.h"
#include "IMessageSource.h"
#include "LocalizableString.h"
#include "NumberConverter.h"
#include "ODBCInternalException.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

using Support::AttributeData;

namespace {

const char* const FILE_NAME = "Connection/Connection.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "Connection";

// Data-store driver property 12 set to 1 means every SQLGetData extension.
const Talvik::DSI::DSIDriverPropertyKey GETDATA_EXTENSIONS_PROPERTY = 12;

Support::EncodingType EncodingProperty(DSI::IConnection& in_connection, DSI::DSIConnPropertyKey in_key)
{
    return static_cast<Support::EncodingType>(in_connection.GetProperty(in_key)->GetInt16Value());
}

}  // namespace

Connection::Connection(Environment* in_environment, DSI::IConnection* in_dsiConnection,
                       Support::AutoPtr<Support::ICredentials>& io_credentials)
    : m_transactionManager(this),
      m_dsiConnection(in_dsiConnection),
      m_messageSource(in_dsiConnection->GetMessageSource()),
      m_diagManager(*m_messageSource, Support::talvik_wstring(""), Support::talvik_wstring("")),
      m_parentEnvironment(in_environment),
      m_log(in_dsiConnection->GetLog()),
      m_credentials(std::move(io_credentials)),
      m_appCharEncoding(Support::talvik_wstring::s_appCharEncoding),
      m_handle(nullptr)
{
    try {
        m_diagManager.SetODBCVersion(in_environment->GetDiagManager().GetODBCVersion());
        SeedInfoCache();
        m_dsiConnection->RegisterTransactionStateListener(&m_transactionManager);
        Support::SqlTypeMetadataFactory* typeFactory = m_dsiConnection->GetSqlTypeMetadataFactory();
        if (typeFactory) {
            typeFactory->SetSqlCharEncoding(
                EncodingProperty(*m_dsiConnection, DSI::DSI_CONN_STRING_DATA_ENCODING));
            typeFactory->SetSqlWCharEncoding(
                EncodingProperty(*m_dsiConnection, DSI::DSI_CONN_WIDE_STRING_DATA_ENCODING));
        }
    } catch (...) {
        for (auto& entry : m_infoCache)
            delete entry.second;
        throw;
    }
}

Connection::~Connection()
{
    delete m_dsiConnection;
    for (auto& entry : m_infoCache)
        delete entry.second;
}

void Connection::SeedInfoCache()
{
    m_infoCache[SQL_NEED_LONG_DATA_LEN] =
        AttributeData::MakeNewWStringAttributeData(Support::talvik_wstring("N"));
    m_infoCache[SQL_SCROLL_OPTIONS] = AttributeData::MakeNewUInt32AttributeData(SQL_SO_FORWARD_ONLY);
    m_infoCache[SQL_FETCH_DIRECTION] = AttributeData::MakeNewInt32AttributeData(SQL_FD_FETCH_NEXT);
    m_infoCache[SQL_LOCK_TYPES] = AttributeData::MakeNewInt32AttributeData(SQL_LCK_EXCLUSIVE);
    m_infoCache[SQL_ODBC_API_CONFORMANCE] = AttributeData::MakeNewInt16AttributeData(SQL_OAC_LEVEL2);
    m_infoCache[SQL_POS_OPERATIONS] = AttributeData::MakeNewInt32AttributeData(0);
    m_infoCache[SQL_POSITIONED_STATEMENTS] = AttributeData::MakeNewInt32AttributeData(0);
    m_infoCache[SQL_SCROLL_CONCURRENCY] = AttributeData::MakeNewInt32AttributeData(SQL_SCCO_READ_ONLY);
    m_infoCache[SQL_STATIC_SENSITIVITY] =
        AttributeData::MakeNewInt32AttributeData(SQL_SS_ADDITIONS | SQL_SS_DELETIONS);
    m_infoCache[SQL_ODBC_SAG_CLI_CONFORMANCE] = AttributeData::MakeNewInt16AttributeData(0);

    bool allExtensions = false;
    DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver();
    if (driver) {
        const AttributeData* value = driver->GetProperty(GETDATA_EXTENSIONS_PROPERTY);
        allExtensions = value && value->GetInt16Value() == 1;
    }
    m_infoCache[SQL_GETDATA_EXTENSIONS] = AttributeData::MakeNewUInt32AttributeData(
        allExtensions ? (SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BLOCK | SQL_GD_BOUND)
                      : SQL_GD_BLOCK);
}

AttributeData* Connection::GetInfo(SQLUSMALLINT in_infoType)
{
    DSI::DSIDriverPropertyKey driverKey;
    if (DSI::DSIDriverProperties::GetInstance().MapDriverInfoKeyToDSIDriverPropKey(in_infoType,
                                                                                driverKey))
        return m_dsiConnection->GetParentEnvironment()->GetParentDriver()->GetProperty(driverKey);
    DSI::DSIEnvPropertyKey envKey;
    if (DSI::DSIEnvProperties::GetInstance().MapEnvInfoKeyToDSIEnvPropKey(in_infoType, envKey))
        return m_dsiConnection->GetParentEnvironment()->GetProperty(envKey);
    DSI::DSIConnPropertyKey connKey;
    if (DSI::DSIConnProperties::GetInstance().MapConnInfoKeyToDSIConnPropKey(in_infoType, connKey))
        return m_dsiConnection->GetProperty(connKey);
    Support::CriticalSectionLock lock(m_infoCacheLock);
    const auto found = m_infoCache.find(in_infoType);
    return found == m_infoCache.end() ? nullptr : found->second;
}

bool Connection::IsTransactionsSupported()
{
    const AttributeData* value = GetInfo(SQL_TXN_CAPABLE);
    return value && value->GetUInt16Value() != SQL_TC_NONE;
}

void Connection::EndStatementTransactions(SQLSMALLINT, bool)
{
    // The connection holds no statements yet: statement handles come with the
    // statement layer, which applies each ended transaction to its cursors.
}

void Connection::CacheAppCharEncoding()
{
    m_appCharEncoding = EncodingProperty(*m_dsiConnection, DSI::DSI_CONN_APP_CHAR_ENCODING);
}

SQLRETURN Connection::FinishCall(SQLRETURN in_code)
{
    if (in_code == SQL_SUCCESS && m_diagManager.HasWarning())
        return SQL_SUCCESS_WITH_INFO;
    return in_code;
}

void Connection::PostCurrentException(const char* in_function)
{
    try {
        try {
            throw;
        } catch (const Support::ErrorException& error) {
            TALVIK_LOG_ERROR(m_log, FILE_NAME, NS, CLS, in_function, error);
            m_diagManager.PostError(error);
        } catch (const std::bad_alloc&) {
            const Support::ErrorException error(Support::DIAG_MEM_ALLOC_ERR, Support::ODBC_ERROR,
                                                Support::talvik_wstring("MemAllocErr"), -1, -1);
            TALVIK_LOG_ERROR(m_log, FILE_NAME, NS, CLS, in_function, error);
            m_diagManager.PostError(error);
        }
    } catch (...) {
        const Support::ErrorException error = MakeGeneralErrorFromCurrentException();
        TALVIK_LOG_ERROR(m_log, FILE_NAME, NS, CLS, in_function, error);
        m_diagManager.PostError(error);
    }
}

SQLRETURN Connection::SQLEndTran(SQLSMALLINT in_handleType, SQLSMALLINT in_completionType)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLEndTran");
    try {
        Support::CriticalSectionLock lock(m_criticalSection);
        m_diagManager.Clear();
        if (!m_transactionManager.GetTransactionInProgress())
            return SQL_SUCCESS;
        SQLRETURN code;
        try {
            code = DoSQLEndTran(in_handleType, in_completionType);
        } catch (...) {
            m_transactionManager.OnSQLEndTranError();
            throw;
        }
        m_transactionManager.OnSQLEndTranSuccess();
        return FinishCall(code);
    } catch (...) {
        PostCurrentException("SQLEndTran");
        return SQL_ERROR;
    }
}

SQLRETURN Connection::DoSQLEndTran(SQLSMALLINT in_handleType, SQLSMALLINT in_completionType)
{
    TALVIK_ASSERT((SQL_HANDLE_ENV == in_handleType) || (SQL_HANDLE_DBC == in_handleType));
    if (in_completionType == SQL_COMMIT)
        m_transactionManager.CommitAllTransactions(false);
    else if (in_completionType == SQL_ROLLBACK)
        m_transactionManager.RollbackAllTransactions(false);
    else
        throw Support::ErrorException(Support::DIAG_INVALID_TRANSACTION_OPCODE, Support::ODBC_ERROR,
                                      Support::talvik_wstring("InvalidTransType"), -1, -1);
    if (in_handleType == SQL_HANDLE_DBC || !HasStatements())
        return SQL_SUCCESS;
    // Preserved cursors live on in a new transaction begun at once.
    const AttributeData* behaviour = GetInfo(in_completionType == SQL_COMMIT
                                                 ? SQL_CURSOR_COMMIT_BEHAVIOR
                                                 : SQL_CURSOR_ROLLBACK_BEHAVIOR);
    if (behaviour && behaviour->GetUInt16Value() == SQL_CB_PRESERVE)
        return m_transactionManager.BeginTransaction(nullptr) ? SQL_SUCCESS : SQL_ERROR;
    return SQL_SUCCESS;
}

SQLRETURN Connection::SQLGetInfoW(SQLUSMALLINT in_infoType, SQLPOINTER out_value,
                                  SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NS, CLS, "SQLGetInfoW");
    try {
        Support::CriticalSectionLock lock(m_criticalSection);
        m_diagManager.Clear();
        TALVIK_LOG_INFO(m_log, FILE_NAME, NS, CLS, "SQLGetInfoW", "InfoType: %s (%u)",
                        GetInfoTypeName(in_infoType), static_cast<unsigned>(in_infoType));
        DoSQLGetInfoW(in_infoType, out_value, in_bufferLength, out_length);
        return FinishCall(SQL_SUCCESS);
    } catch (...) {
        PostCurrentException("SQLGetInfoW");
        return SQL_ERROR;
    }
}

void Connection::DoSQLGetInfoW(SQLUSMALLINT in_infoType, SQLPOINTER out_value,
                               SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length)
{
    if (in_infoType == SQL_DRIVER_AWARE_POOLING_SUPPORTED || in_infoType == SQL_ASYNC_NOTIFICATION) {
        const SQLUINTEGER zero = 0;
        if (out_value)
            std::memcpy(out_value, &zero, sizeof(zero));
        if (out_length)
            *out_length = static_cast<SQLSMALLINT>(sizeof(zero));
        return;
    }
    const AttributeData* value = GetInfo(in_infoType);
    if (!value)
        throw Support::ErrorException(
            Support::DIAG_INVALID_INFO_TYPE, Support::ODBC_ERROR,
            Support::talvik_wstring("GetInfoPropNotFound"),
            std::vector<Support::talvik_wstring>{
                Support::NumberConverter::ConvertUInt16ToWString(in_infoType)},
            -1, -1);
    SQLINTEGER length = 0;
    if (in_infoType == SQL_CURSOR_SENSITIVITY) {
        SQLUINTEGER sensitivity = 0;
        Attributes::ExtractAttrData(&m_diagManager, *value, sizeof(sensitivity), &sensitivity,
                                    &length);
        if (out_value)
            std::memcpy(out_value, &sensitivity, sizeof(sensitivity));
        if (out_length)
            *out_length = static_cast<SQLSMALLINT>(sizeof(sensitivity));
        return;
    }
    Attributes::ExtractAttrData(&m_diagManager, *value, in_bufferLength, out_value, &length);
    if (out_length)
        *out_length = static_cast<SQLSMALLINT>(length);
}

}  // namespace ODBC
}  // namespace Talvik
