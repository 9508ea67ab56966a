/*
 * Decides for a connection which layer holds an attribute and routes reads and writes there: the
 * inherited map for values of the ODBC layer and for statement defaults, the DSI connection for
 * mapped and custom properties. A write passes the refusals, gets its type from the first table
 * that knows the id, is converted, stored by one of three paths and then announced to the
 * listeners. Reads follow a similar order of lookups and throw when nothing is found, except the
 * GetODBCAttribute pair, which may return null. The public entries take m_lock and the Held forms
 * expect it to be held. Some entries call others while holding it, so the lock has to admit its
 * own holder again.
 */
#include "ConnectionAttributes.h"

#include <sql.h>
#include <sqlext.h>

#include "AttributeData.h"
#include "AttributeErrors.h"
#include "Connection.h"
#include "ConnectionAttributesInfo.h"
#include "DSIConnProperties.h"
#include "DSIDriverSingleton.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "IDriver.h"
#include "ILogger.h"
#include "LocalizableString.h"
#include "NumberConverter.h"
#include "ODBCInternalException.h"
#include "StatementAttributes.h"
#include "StatementAttributesInfo.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using Support::AttributeData;
using Support::AutoPtr;
using Support::talvik_wstring;

namespace {

const char* const FILE_NAME = "Attributes/ConnectionAttributes.cpp";
const Talvik::DSI::DSIDriverPropertyKey TRANSLATION_ENABLED_PROPERTY = 37;

using AttributeErrors::InvalidAttrIdent;
using AttributeErrors::IsOn;
using AttributeErrors::Refused;

// A missing info value counts as 0, which for the two asynchronous checks in SetAttribute means
// the feature is not supported.
uint32_t UInt32Info(Connection& in_connection, SQLUSMALLINT in_infoType)
{
    const AttributeData* value = in_connection.GetInfo(in_infoType);
    return value ? value->GetUInt32Value() : 0;
}

}  // namespace

// in_connection must not be null, since its diagnostics manager is taken before the body runs and
// later receives the warnings. The defaults are stored at once, so the map is never read without
// them.
ConnectionAttributes::ConnectionAttributes(Connection* in_connection,
                                           EnvironmentAttributes* in_envAttributes)
    : Attributes(&in_connection->GetDiagManager()),
      m_connection(in_connection),
      m_envAttributes(in_envAttributes)
{
    SetDefaults();
}

ConnectionAttributes::~ConnectionAttributes() {}

// Runs both at construction and from Reset. StoreValue deletes what it replaces, so pointers
// obtained earlier for these ids are invalid afterwards.
void ConnectionAttributes::SetDefaults()
{
    Support::CriticalSectionLock lock(m_lock);
    StoreValue(SQL_ATTR_ASYNC_ENABLE, AttributeData::MakeNewUIntNativeAttributeData(0));
    StoreValue(SQL_ATTR_METADATA_ID, AttributeData::MakeNewUInt32AttributeData(SQL_FALSE));
    StoreValue(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, AttributeData::MakeNewUInt32AttributeData(0));
}

void ConnectionAttributes::Reset()
{
    Support::CriticalSectionLock lock(m_lock);
    // The DSI connection goes first: if its reset throws, the stored values here are still as they
    // were.
    m_connection->GetDSIConnection()->Reset();
    SetDefaults();
}

// Restricts just two on/off attributes to 0 and 1; a 2 for SQL_ATTR_METADATA_ID gives false, and
// SetODBCLayerAttribute refuses it. Other ids pass unchecked.
bool ConnectionAttributes::IsValueSupported(int32_t in_attribute, const AttributeData& in_value)
{
    if (in_attribute != SQL_ATTR_ASYNC_ENABLE && in_attribute != SQL_ATTR_METADATA_ID)
        return true;
    const uintptr_t value = in_value.GetUIntNativeValue();
    return value == 0 || value == 1;
}

// Tells two failures apart: a known attribute that has no value raises NoDataException, an id no
// layer knows raises the invalid identifier error. The order matters, as an id of the ODBC layer
// must not reach the DSI connection.
AttributeData* ConnectionAttributes::GetAttributeData(int32_t in_attribute)
{
    if (in_attribute == SQL_ATTR_ANSI_APP)
        TALVIK_THROW(InvalidAttrIdent(in_attribute));
    if (ConnectionAttributesInfo::s_instance.IsNonDSIAttribute(in_attribute)) {
        AttributeData* value = FindValue(in_attribute);
        if (!value)
            TALVIK_THROW(NoDataException(talvik_wstring("AttrValNotFound")));
        return value;
    }
    DSI::DSIConnPropertyKey key;
    DSI::IConnection* dsiConnection = m_connection->GetDSIConnection();
    // key has no value until the mapping succeeds, so it is used inside this branch alone.
    if (DSI::DSIConnProperties::GetInstance().MapConnAttrKeyToDSIConnPropKey(in_attribute, key)) {
        // A mapped property without a value has nothing to write: no data.
        AttributeData* value = dsiConnection->GetProperty(key);
        if (!value)
            TALVIK_THROW(NoDataException(talvik_wstring("AttrValNotFound")));
        return value;
    }
    if (dsiConnection->IsCustomProperty(in_attribute))
        return dsiConnection->GetCustomProperty(in_attribute);
    TALVIK_THROW(InvalidAttrIdent(in_attribute));
}

// The result still belongs to the map or the DSI connection. The caller must not delete it, nor
// keep it across a later change of the same attribute.
AttributeData* ConnectionAttributes::GetAttribute(int32_t in_attribute)
{
    Support::CriticalSectionLock lock(m_lock);
    return GetAttributeHeld(in_attribute);
}

AttributeData* ConnectionAttributes::GetAttributeHeld(int32_t in_attribute)
{
    // Resetting is an action and leaves no stored value, so there is nothing to read back.
    if (in_attribute == SQL_ATTR_RESET_CONNECTION)
        TALVIK_THROW(InvalidAttrIdent(talvik_wstring("SQL_ATTR_RESET_CONNECTION")));
    // A statement attribute set on the connection, as its statements take it.
    if (StatementAttributesInfo::s_instance.IsStatementAttribute(in_attribute)) {
        if (AttributeData* value = FindValue(in_attribute))
            return value;
    }
    return GetAttributeData(in_attribute);
}

void ConnectionAttributes::GetAttribute(int32_t in_attribute, SQLPOINTER out_value,
                                        SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    // Held over both the lookup and the copy, so that no other thread can replace and delete the
    // value while it is written out.
    Support::CriticalSectionLock lock(m_lock);
    ExtractAttrData(&m_connection->GetDiagManager(), *GetAttribute(in_attribute), in_bufferLength,
                    out_value, out_length);
}

AttributeData* ConnectionAttributes::GetODBCAttribute(int32_t in_attribute)
{
    Support::CriticalSectionLock lock(m_lock);
    return GetODBCAttributeHeld(in_attribute);
}

// Null has two meanings here: the ODBC layer holds no value yet, or the attribute belongs to the
// DSI layer. Only an id that is in neither table throws, so callers must test the result before
// use.
AttributeData* ConnectionAttributes::GetODBCAttributeHeld(int32_t in_attribute)
{
    const StatementAttributesInfo& statementInfo = StatementAttributesInfo::s_instance;
    if (statementInfo.IsStatementAttribute(in_attribute))
        return statementInfo.IsNonDSIAttribute(in_attribute) ? FindValue(in_attribute) : nullptr;
    if (!ConnectionAttributesInfo::s_instance.IsConnectionAttribute(in_attribute))
        TALVIK_THROW(InvalidAttrIdent(in_attribute));
    if (!ConnectionAttributesInfo::s_instance.IsNonDSIAttribute(in_attribute))
        return nullptr;
    return FindValue(in_attribute);
}

bool ConnectionAttributes::IsConnectionAttributeSet(int32_t in_attribute)
{
    Support::CriticalSectionLock lock(m_lock);
    return IsConnectionAttributeSetHeld(in_attribute);
}

bool ConnectionAttributes::IsCustomAttribute(int32_t in_attribute)
{
    Support::CriticalSectionLock lock(m_lock);
    return m_connection->GetDSIConnection()->IsCustomProperty(in_attribute);
}

Support::AttributeType ConnectionAttributes::GetCustomAttributeType(int32_t in_attribute)
{
    // Asks first, so the DSI connection is queried for a type only when it has declared the id as
    // custom.
    if (!IsCustomAttribute(in_attribute))
        TALVIK_THROW(InvalidAttrIdent(in_attribute));
    return m_connection->GetDSIConnection()->GetCustomPropertyType(in_attribute);
}

// The checks down to the read-only test look at the raw arguments, before a value exists; a
// refusal there leaves the connection unchanged. The lock is held to the end, so the change and
// its notification are one step for other threads.
void ConnectionAttributes::SetAttribute(int32_t in_attribute, SQLPOINTER in_value,
                                        SQLINTEGER in_length)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_connection->GetLog(), FILE_NAME, "Talvik::ODBC",
                                 "ConnectionAttributes", "SetAttribute");
    Support::CriticalSectionLock lock(m_lock);
    const ConnectionAttributesInfo& info = ConnectionAttributesInfo::s_instance;
    DSI::IConnection* dsiConnection = m_connection->GetDSIConnection();

    // Only switching on is checked; a 0 passes even where the connection lacks asynchronous
    // functions.
    if (in_attribute == SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE && IsOn(in_value) &&
        UInt32Info(*m_connection, SQL_ASYNC_DBC_FUNCTIONS) != 1)
        TALVIK_THROW(Refused(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "SetAsyncEnabNotSupported"));
    // ODBC 3 applications set these on each statement; ODBC 2 ones may set
    // them on the connection.
    if ((in_attribute == SQL_ATTR_ENABLE_AUTO_IPD || in_attribute == SQL_ATTR_APP_ROW_DESC ||
         in_attribute == SQL_ATTR_APP_PARAM_DESC) &&
        m_connection->GetDiagManager().IsAtLeastODBCVersion(SQL_OV_ODBC3))
        TALVIK_THROW(InvalidAttrIdent(in_attribute));
    if (in_attribute == SQL_ATTR_ASYNC_ENABLE && IsOn(in_value) &&
        UInt32Info(*m_connection, SQL_ASYNC_MODE) == SQL_AM_NONE)
        TALVIK_THROW(Refused(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "SetAsyncEnabNotSupported"));
    // Both translation attributes count as unknown unless the driver's property is exactly 1; a
    // missing driver or property is treated like a disabled one.
    if (in_attribute == SQL_ATTR_TRANSLATE_LIB || in_attribute == SQL_ATTR_TRANSLATE_OPTION) {
        DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver();
        const AttributeData* enabled =
            driver ? driver->GetProperty(TRANSLATION_ENABLED_PROPERTY) : nullptr;
        if (!enabled || enabled->GetUInt32Value() != 1)
            TALVIK_THROW(InvalidAttrIdent(in_attribute));
        // The first character is read only for SQL_NTS, when the text must be terminated. A null
        // pointer is not refused here.
        if (in_attribute == SQL_ATTR_TRANSLATE_LIB && in_value &&
            (in_length == 0 ||
             (in_length == SQL_NTS && *static_cast<const SQLWCHAR*>(in_value) == 0)))
            TALVIK_THROW(Refused(Support::DIAG_INVALID_ATTR_VAL, "InvalidAttrVal"));
    }
    const StatementAttributesInfo& statementInfo = StatementAttributesInfo::s_instance;
    // Both tables are asked, since the attribute may be a statement's. This comes before the type
    // lookup, so a read-only id gets its own message.
    if (info.IsReadOnlyAttribute(in_attribute) || statementInfo.IsReadOnlyAttribute(in_attribute))
        TALVIK_THROW(Refused(Support::DIAG_INVALID_ATTR_OPT_IDENT, "CannotSetReadOnlyAttr"));

    Support::AttributeType type;
    bool isStatementAttribute = false;
    // The connection's table has precedence: an id listed in both tables is handled as a
    // connection attribute and not as a statement default.
    if (info.IsConnectionAttribute(in_attribute)) {
        type = info.GetAttributeType(in_attribute);
    } else if (statementInfo.IsStatementAttribute(in_attribute)) {
        type = statementInfo.GetAttributeType(in_attribute);
        isStatementAttribute = true;
    } else if (dsiConnection->IsCustomProperty(in_attribute)) {
        type = dsiConnection->GetCustomPropertyType(in_attribute);
    } else {
        TALVIK_LOG_INFO(m_connection->GetLog(), FILE_NAME, "Talvik::ODBC", "ConnectionAttributes",
                        "SetAttribute", "Invalid attribute: %d", static_cast<int>(in_attribute));
        TALVIK_THROW(InvalidAttrIdent(in_attribute));
    }

    // The AutoPtr frees the value on each throw or early return below; Detach gives it up once a
    // store takes it over.
    AutoPtr<AttributeData> value(MakeNewAttrData(in_value, type, in_length));
    if (isStatementAttribute) {
        // Kept here as the default of the connection's statements.
        if (!StatementAttributes::IsValueSupported(in_attribute, value.Get())) {
            // Three outcomes: a supported value is stored, a substitutable one posts a warning,
            // and the rest are refused.
            if (!StatementAttributes::IsValueSubstituted(in_attribute, value.Get()))
                TALVIK_THROW(Refused(Support::DIAG_INVALID_ATTR_VAL, "InvalidAttrVal"));
            m_warningListener->PostWarning(Support::DIAG_OPT_VAL_CHANGED, Support::ODBC_ERROR,
                                           talvik_wstring("OptAttrValChangedWarn"), -1, -1);
            // Leaves before StoreValue and the notification, so the earlier default, if there was
            // one, stays in force and listeners hear nothing.
            return;
        }
        StoreValue(in_attribute, value.Detach());
    } else if (info.IsNonDSIAttribute(in_attribute))
        SetODBCLayerAttribute(in_attribute, value);
    else
        SetDataStoreAttribute(in_attribute, value);
    // Listeners get the application's argument, not the stored value, because one whose
    // AttributeChanged leads to SetAttribute converts it again. After a substitution by the DSI
    // connection they therefore see the requested value. They run with m_lock held.
    NotifyAttributeChanged(in_attribute, in_value, in_length);
}

// Takes ownership out of io_value only on the storing path; after a reset or a throw the caller's
// AutoPtr still deletes it.
void ConnectionAttributes::SetODBCLayerAttribute(int32_t in_attribute,
                                                 AutoPtr<AttributeData>& io_value)
{
    if (in_attribute == SQL_ATTR_RESET_CONNECTION) {
        if (io_value->GetUInt32Value() != SQL_RESET_CONNECTION_YES)
            TALVIK_THROW(Refused(Support::DIAG_INVALID_ATTR_VAL, "InvalidAttrVal"));
        // Refused before anything is touched, so a connection with statements keeps its whole
        // state.
        if (m_connection->HasStatements())
            TALVIK_THROW(ODBCInternalException(
                talvik_wstring("GenErr1"),
                std::vector<talvik_wstring>{talvik_wstring(
                    "SQL_ATTR_RESET_CONNECTION set when the connection has active statements.")}));
        Reset();
        return;
    }
    if (!IsValueSupported(in_attribute, *io_value))
        TALVIK_THROW(Refused(Support::DIAG_INVALID_ATTR_VAL, "InvalidAttrVal"));
    StoreValue(in_attribute, io_value.Detach());
}

void ConnectionAttributes::SetDataStoreAttribute(int32_t in_attribute,
                                                 AutoPtr<AttributeData>& io_value)
{
    DSI::IConnection* dsiConnection = m_connection->GetDSIConnection();
    DSI::DSIConnPropertyKey key;
    // An id without a property key goes over under its own number, without the value check made
    // below for mapped ones.
    if (!DSI::DSIConnProperties::GetInstance().MapConnAttrKeyToDSIConnPropKey(in_attribute, key)) {
        dsiConnection->SetCustomProperty(in_attribute, io_value.Detach());
        return;
    }
    if (!dsiConnection->IsValueSupported(key, *io_value)) {
        // A near value is accepted with a warning instead of an error; what io_value holds after
        // this call is what SetProperty receives.
        if (!dsiConnection->GetNewSimilarValue(key, *io_value))
            TALVIK_THROW(Refused(Support::DIAG_INVALID_ATTR_VAL, "InvalidAttrVal"));
        m_warningListener->PostWarning(Support::DIAG_OPT_VAL_CHANGED, Support::ODBC_ERROR,
                                       talvik_wstring("OptAttrValChangedWarn"), -1, -1);
    }
    dsiConnection->SetProperty(key, io_value.Detach());
}

// A change heard from another store is treated like a call by the application: it passes the same
// refusals, may throw, and is announced to this store's own listeners in turn.
void ConnectionAttributes::AttributeChanged(int32_t in_attribute, void* in_value, int32_t in_length)
{
    SetAttribute(in_attribute, in_value, in_length);
}

}  // namespace ODBC
}  // namespace Talvik
