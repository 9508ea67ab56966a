/*
 * Holds one statement's attributes and routes each id to the place that keeps it: the base store,
 * a property of the data-store statement, or a descriptor in use. A new statement starts from the
 * connection's values where they are set and usable, then listens to the connection's store, so
 * later changes to attributes both share, asynchronous execution aside, pass through the ordinary
 * setter. When the data store replaces a requested value with a similar one, the displaced value
 * is saved until RevertToSavedSettings puts it back. Setter, getters and revert take the store's
 * lock.
 */
#include "StatementAttributes.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <vector>

#include "AppDescriptor.h"
#include "AttributeData.h"
#include "AttributeErrors.h"
#include "AutoPtr.h"
#include "Connection.h"
#include "ConnectionAttributes.h"
#include "DSIConnPropertyKey.h"
#include "DSIStmtProperties.h"
#include "Descriptor.h"
#include "DiagManager.h"
#include "Driver.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "ILogger.h"
#include "IStatement.h"
#include "ImplParamDescriptor.h"
#include "ImplRowDescriptor.h"
#include "LocalizableString.h"
#include "NumberConverter.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "Statement.h"
#include "StatementAttributesInfo.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using Support::AttributeData;
using Support::AutoPtr;
using Support::talvik_wstring;

namespace {

const char* const FILE_NAME = "Attributes/StatementAttributes.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "StatementAttributes";

using AttributeErrors::InvalidAttrIdent;
using AttributeErrors::IsOn;
using AttributeErrors::Refused;

// The property, or null when the data-store connection holds no value for it.
AttributeData* FindConnectionProperty(DSI::IConnection& in_connection, DSI::DSIConnPropertyKey in_key)
{
    // A missing property becomes null so that each caller can decide: SetAutoIPDDefault falls back
    // to 0, while SetAttribute raises an internal error. Exceptions not derived from
    // ErrorException pass through.
    try {
        return in_connection.GetProperty(in_key);
    } catch (const Support::ErrorException&) {
        return nullptr;
    }
}

const StatementAttributesInfo& Info() { return StatementAttributesInfo::s_instance; }

}  // namespace

StatementAttributes::StatementAttributes(Statement& in_statement, Connection& in_connection)
    : Attributes(&in_statement.GetDiagManager()),
      m_statement(in_statement),
      m_connAttributes(in_connection.GetAttributes())
{
    SetAutoIPDDefault();
    m_connAttributes->ReadHeld([this](ConnectionAttributes& in_held) {
        SetODBCAttrDefaults(in_held);
        SetDSIStmtPropDefaults(in_held);
    });
    m_connAttributes->RegisterListener(this);
    try {
        // The timeout travels as the pointer's own value, the way an application passes an integer
        // attribute: 30 becomes the address 30. Going through SetAttribute lets the data store
        // refuse or adjust it, and coming after the connection's values lets a non-zero default
        // take precedence over them. Zero leaves the timeout as it is.
        const uint32_t timeout = in_connection.GetDefaultQueryTimeout();
        if (timeout != 0)
            SetAttribute(SQL_ATTR_QUERY_TIMEOUT,
                         reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(timeout)), 0);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the registration
        // has to be undone here. Otherwise the connection's store would keep a pointer to a
        // destroyed listener.
        m_connAttributes->UnregisterListener(this);
        throw;
    }
}

void StatementAttributes::DetachFromConnection()
{
    // A statement's free detaches before its destruction does again: the
    // second costs nothing.
    if (m_detached.load(std::memory_order_acquire))
        return;
    m_connAttributes->UnregisterListener(this);
    // Set only after unregistering, so a thread that reads true also knows the unregistration has
    // finished.
    m_detached.store(true, std::memory_order_release);
}

StatementAttributes::~StatementAttributes()
{
    // Listening ends before the saved values are freed, since a change from the connection can
    // reach SetAttribute and touch that map. Values still saved are deleted, not given back to the
    // data store.
    DetachFromConnection();
    for (auto& entry : m_savedAttributes)
        delete entry.second;
}

// The caller owns the result. SetODBCAttrDefaults comes here for each ODBC-only attribute the
// connection has no usable value for, so an id added to that list needs a case here, or creating a
// statement fails with the internal error.
AttributeData* StatementAttributes::GetNewODBCSpecDefaultValue(int32_t in_attribute)
{
    switch (in_attribute) {
    case SQL_ATTR_CONCURRENCY:
    case SQL_ROWSET_SIZE:
    case SQL_ATTR_RETRIEVE_DATA:
        return AttributeData::MakeNewUIntNativeAttributeData(1);
    case SQL_ATTR_CURSOR_SENSITIVITY:
    case SQL_ATTR_CURSOR_SCROLLABLE:
    case SQL_ATTR_QUERY_TIMEOUT:
    case SQL_ATTR_MAX_ROWS:
    case SQL_ATTR_NOSCAN:
    case SQL_ATTR_MAX_LENGTH:
    case SQL_ATTR_ASYNC_ENABLE:
    case SQL_ATTR_CURSOR_TYPE:
    case SQL_ATTR_USE_BOOKMARKS:
    case SQL_ATTR_ROW_NUMBER:
    case SQL_ATTR_ENABLE_AUTO_IPD:
    case SQL_ATTR_METADATA_ID:
        return AttributeData::MakeNewUIntNativeAttributeData(0);
    default:
        TALVIK_THROW(ODBCInternalException(talvik_wstring("ObtainDefaultStmtAttrValueFailed")));
    }
}

// For the attributes with a case, a null value counts as unsupported; for the rest the answer is
// true without looking at the value. SQL_ATTR_CONCURRENCY accepts only 1, SQL_ATTR_NOSCAN accepts
// 0 and 1. SetODBCAttrDefaults uses this to screen values taken from the connection, SetAttribute
// to screen those of the application.
bool StatementAttributes::IsValueSupported(int32_t in_attribute, const AttributeData* in_value)
{
    switch (in_attribute) {
    case SQL_ATTR_CURSOR_TYPE:
    case SQL_ATTR_USE_BOOKMARKS:
    case SQL_ATTR_CURSOR_SCROLLABLE:
        return in_value && in_value->GetUIntNativeValue() == 0;
    case SQL_ATTR_CONCURRENCY:
    case SQL_ATTR_CURSOR_SENSITIVITY:
        return in_value && in_value->GetUIntNativeValue() == 1;
    case SQL_ATTR_NOSCAN:
    case SQL_ATTR_ASYNC_ENABLE:
    case SQL_ATTR_RETRIEVE_DATA:
    case SQL_ATTR_ENABLE_AUTO_IPD:
    case SQL_ATTR_METADATA_ID:
        return in_value && in_value->GetUIntNativeValue() <= 1;
    default:
        return true;
    }
}

// Asked only after IsValueSupported said no, and decides between a warning and an error. A cursor
// type of 3 is unsupported but substituted, so SetAttribute warns and keeps the stored value; a
// concurrency of 7 is neither and is refused.
bool StatementAttributes::IsValueSubstituted(int32_t in_attribute, const AttributeData* in_value)
{
    if (in_attribute == SQL_ATTR_CURSOR_TYPE)
        return true;
    if (in_attribute != SQL_ATTR_CONCURRENCY || !in_value)
        return false;
    const SQLULEN value = in_value->GetUIntNativeValue();
    return value == SQL_CONCUR_LOCK || value == SQL_CONCUR_ROWVER || value == SQL_CONCUR_VALUES;
}

void StatementAttributes::SetAutoIPDDefault()
{
    Connection* connection = m_statement.GetParentConnection();
    DSI::IConnection& dsiConnection = *connection->GetDSIConnection();
    const AttributeData* autoIpd = FindConnectionProperty(dsiConnection, DSI::DSI_CONN_AUTO_IPD);
    if (autoIpd) {
        // Both conditions are needed for a default of 1: the data-store connection reports the
        // feature and the driver's semantics want it on from the start. The bool is stored as 0 or
        // 1.
        const bool enabled = autoIpd->GetUInt32Value() == 1 &&
                             Driver::GetDriverUnchecked()->GetSemantics().EnableAutoIPDByDefault(
                                 dsiConnection);
        StoreValue(SQL_ATTR_ENABLE_AUTO_IPD, AttributeData::MakeNewUIntNativeAttributeData(enabled));
    } else {
        StoreValue(SQL_ATTR_ENABLE_AUTO_IPD, GetNewODBCSpecDefaultValue(SQL_ATTR_ENABLE_AUTO_IPD));
    }
}

void StatementAttributes::SetODBCAttrDefaults(ConnectionAttributes& in_connAttributes)
{
    for (int32_t attribute : Info().GetODBCOnlyAttributes()) {
        // SetAutoIPDDefault has already stored this one, and the general default of 0 would
        // overwrite it.
        if (attribute == SQL_ATTR_ENABLE_AUTO_IPD)
            continue;
        const AttributeData* fromConnection = in_connAttributes.GetODBCAttributeHeld(attribute);
        // A value the connection holds but a statement cannot accept is dropped quietly in favour
        // of the default, so it does not make statement creation fail.
        if (!fromConnection || !IsValueSupported(attribute, fromConnection))
            StoreValue(attribute, GetNewODBCSpecDefaultValue(attribute));
        else if (attribute == SQL_ATTR_METADATA_ID)
            StoreValue(attribute, AttributeData::MakeNewUIntNativeAttributeData(
                                      fromConnection->GetUIntNativeValue()));
        else
            StoreValue(attribute, fromConnection->Clone());
    }
}

void StatementAttributes::SetDSIStmtPropDefaults(ConnectionAttributes& in_connAttributes)
{
    DSI::IStatement* dsiStatement = m_statement.GetDSIStatement();
    for (int32_t attribute : Info().GetDSIOnlyAttributes()) {
        DSI::DSIStmtPropertyKey key;
        // Only values set on the connection are copied. For the others the data-store statement
        // keeps its own defaults.
        if (!DSI::DSIStmtProperties::MapStmtAttrKeyToDSIStmtPropKey(attribute, key) ||
            !in_connAttributes.IsConnectionAttributeSetHeld(attribute))
            continue;
        AutoPtr<AttributeData> copy(in_connAttributes.GetAttributeHeld(attribute)->Clone());
        // The data store must judge the value before it is handed over. An unsupported copy is
        // freed by the AutoPtr without an error or a warning.
        if (dsiStatement->IsValueSupported(key, copy.Get()))
            dsiStatement->SetProperty(key, copy.Detach());
    }
}

void StatementAttributes::AttributeChanged(int32_t in_attribute, void* in_value, int32_t in_length)
{
    // Switching asynchronous execution on the connection does not alter statements that already
    // exist; a new one picks the value up in SetODBCAttrDefaults.
    if (in_attribute == SQL_ATTR_ASYNC_ENABLE)
        return;
    // The connection's store reports its own attributes too. Those that are in neither statement
    // group are ignored, as SetAttribute could throw for them.
    if (Info().IsNonDSIAttribute(in_attribute) || Info().IsDSIOnlyAttribute(in_attribute))
        SetAttribute(in_attribute, in_value, in_length);
}

// Callers hold m_lock. The result is borrowed from the base store or the data-store statement and
// must not be deleted. The key is meaningful only when the mapping returns true, and custom
// properties are tried last.
AttributeData* StatementAttributes::GetAttributeData(int32_t in_attribute)
{
    if (Info().IsNonDSIAttribute(in_attribute)) {
        AttributeData* value = FindValue(in_attribute);
        if (!value)
            TALVIK_THROW(NoDataException(talvik_wstring("AttrValNotFound")));
        return value;
    }
    DSI::IStatement* dsiStatement = m_statement.GetDSIStatement();
    DSI::DSIStmtPropertyKey key;
    if (DSI::DSIStmtProperties::MapStmtAttrKeyToDSIStmtPropKey(in_attribute, key))
        return dsiStatement->GetProperty(key);
    if (dsiStatement->IsCustomProperty(in_attribute))
        return dsiStatement->GetCustomProperty(in_attribute);
    TALVIK_THROW(InvalidAttrIdent(in_attribute));
}

AttributeData* StatementAttributes::GetAttribute(int32_t in_attribute)
{
    Support::CriticalSectionLock lock(m_lock);
    return GetAttributeData(in_attribute);
}

SQLULEN StatementAttributes::GetUIntNative(int32_t in_attribute)
{
    return GetAttribute(in_attribute)->GetUIntNativeValue();
}

void StatementAttributes::GetUIntNatives(int32_t in_first, SQLULEN& out_first,
                                         int32_t in_second, SQLULEN& out_second)
{
    // Both values are read under one hold of the lock, so another thread's SetAttribute cannot
    // change one of them between the two reads.
    Support::CriticalSectionLock lock(m_lock);
    out_first = GetAttributeData(in_first)->GetUIntNativeValue();
    out_second = GetAttributeData(in_second)->GetUIntNativeValue();
}

void StatementAttributes::GetAttribute(int32_t in_attribute, SQLPOINTER out_value,
                                       SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    Support::CriticalSectionLock lock(m_lock);
    if (Info().IsDescHeaderAttribute(in_attribute)) {
        GetDescHeaderAttr(in_attribute, out_value, out_length);
        return;
    }
    if (Info().IsDescHandleAttribute(in_attribute)) {
        GetDescHandleAttr(in_attribute, out_value);
        return;
    }
    ExtractAttrData(&m_statement.GetDiagManager(), *GetAttributeData(in_attribute), in_bufferLength,
                    out_value, out_length);
}

namespace {

// Follows the descriptors in use now, so after an explicit application descriptor was set, header
// attributes are read from and written to that one.
Descriptor* DescriptorOf(Statement& in_statement, StatementAttributesInfo::DescriptorKind in_kind)
{
    switch (in_kind) {
    case StatementAttributesInfo::DESC_ARD:
        return in_statement.GetARD();
    case StatementAttributesInfo::DESC_APD:
        return in_statement.GetAPD();
    case StatementAttributesInfo::DESC_IRD:
        return in_statement.GetIRD();
    default:
        return in_statement.GetIPD();
    }
}

}  // namespace

void StatementAttributes::GetDescHeaderAttr(int32_t in_attribute, SQLPOINTER out_value,
                                            SQLINTEGER* out_length)
{
    StatementAttributesInfo::DescriptorKind kind;
    int16_t field = 0;
    Info().GetDescHeaderField(in_attribute, kind, field);
    Descriptor* descriptor = DescriptorOf(m_statement, kind);
    if (Info().GetAttributeType(in_attribute) == Support::ATTR_POINTER) {
        int32_t length = 0;
        descriptor->GetHeaderField(field, out_value, &length);
        if (out_length)
            *out_length = static_cast<SQLINTEGER>(length);
        return;
    }
    // The integer fields have widths of their own; the attribute is an SQLULEN.
    unsigned char raw[sizeof(uint64_t)] = {0};
    int32_t width = 0;
    descriptor->GetHeaderField(field, raw, &width);
    SQLULEN value = 0;
    // A four-byte field is read through a uint32_t because its bytes would land in the wrong half
    // of a wider SQLULEN on a big-endian machine. A field holding 16 in four bytes thus comes back
    // as the SQLULEN 16, and the reported length is that of the SQLULEN, not of the field.
    if (width == static_cast<int32_t>(sizeof(uint32_t))) {
        uint32_t narrow = 0;
        std::memcpy(&narrow, raw, sizeof(narrow));
        value = narrow;
    } else {
        std::memcpy(&value, raw, sizeof(value));
    }
    if (out_value)
        std::memcpy(out_value, &value, sizeof(value));
    if (out_length)
        *out_length = static_cast<SQLINTEGER>(sizeof(value));
}

void StatementAttributes::GetDescHandleAttr(int32_t in_attribute, SQLPOINTER out_value)
{
    Descriptor* descriptor = nullptr;
    switch (in_attribute) {
    case SQL_ATTR_APP_ROW_DESC:
        descriptor = m_statement.GetARD();
        break;
    case SQL_ATTR_APP_PARAM_DESC:
        descriptor = m_statement.GetAPD();
        break;
    case SQL_ATTR_IMP_ROW_DESC:
        descriptor = m_statement.GetIRD();
        break;
    default:
        descriptor = m_statement.GetIPD();
        break;
    }
    // The application gets the handle it knows the descriptor by, not the address of the internal
    // object.
    void* handle = descriptor->GetHandle();
    if (out_value)
        std::memcpy(out_value, &handle, sizeof(handle));
}

void StatementAttributes::SetDescHeaderAttr(int32_t in_attribute, SQLPOINTER in_value)
{
    StatementAttributesInfo::DescriptorKind kind;
    int16_t field = 0;
    Info().GetDescHeaderField(in_attribute, kind, field);
    Descriptor* descriptor = DescriptorOf(m_statement, kind);
    if (Info().GetAttributeType(in_attribute) == Support::ATTR_POINTER) {
        descriptor->SetHeaderField(field, in_value);
        return;
    }
    // Integer fields are read through the address at their own width.
    const SQLULEN value = reinterpret_cast<uintptr_t>(in_value);
    // SetHeaderField receives an address, so the variable behind it must have the field's width.
    // The bind type is a 32-bit field; given the address of a 64-bit SQLULEN holding 24, a
    // four-byte read on a big-endian machine would yield 0.
    if (field == SQL_DESC_BIND_TYPE) {
        uint32_t narrow = static_cast<uint32_t>(value);
        descriptor->SetHeaderField(field, &narrow);
    } else {
        SQLULEN wide = value;
        descriptor->SetHeaderField(field, &wide);
    }
}

void StatementAttributes::SetDescHandleAttr(int32_t in_attribute, SQLPOINTER in_value)
{
    const bool isRow = in_attribute == SQL_ATTR_APP_ROW_DESC;
    // Null means going back to the statement's own implicit descriptor, so it is handled before
    // the handle lookup, where it would count as an unknown handle.
    if (!in_value) {
        if (isRow)
            m_statement.SetARDExplicitDescriptor(m_statement.GetImplicitARD());
        else
            m_statement.SetAPDExplicitDescriptor(m_statement.GetImplicitAPD());
        return;
    }
    AppDescriptor* descriptor = Driver::GetDriverUnchecked()->GetAppDescriptor(in_value);
    if (!descriptor)
        TALVIK_THROW(Refused(Support::DIAG_INVALID_ATTR_VAL, "InvalidAttrVal"));
    // An explicit descriptor may be shared between statements, but only within one connection. An
    // implicit one belongs to a single statement and is accepted only in its own role: the
    // implicit row descriptor cannot be set as the parameter descriptor.
    if (descriptor->IsExplicit()) {
        if (descriptor->GetParentConnection() != m_statement.GetParentConnection())
            TALVIK_THROW(Refused(Support::DIAG_INVALID_ATTR_VAL, "ExplAppDescHandleNotFromSameConn"));
    } else if (isRow ? !m_statement.IsOriginalImplicitARD(descriptor)
                     : !m_statement.IsOriginalImplicitAPD(descriptor)) {
        TALVIK_THROW(Refused(Support::DIAG_INVALID_USE_OF_AUTO_ALLOC_DSCPTR, "ImplicitAppDescHandleNotOrig"));
    }
    if (isRow)
        m_statement.SetARDExplicitDescriptor(descriptor);
    else
        m_statement.SetAPDExplicitDescriptor(descriptor);
}

void StatementAttributes::SetAttribute(int32_t in_attribute, SQLPOINTER in_value,
                                       SQLINTEGER in_length)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_statement.GetLog(), FILE_NAME, NS, CLS, "SetAttribute");
    Support::CriticalSectionLock lock(m_lock);
    const StatementAttributesInfo& info = Info();
    Connection* connection = m_statement.GetParentConnection();

    // Only switching on is checked against the connection's asynchronous mode; switching off
    // passes even where the mode is SQL_AM_NONE or unknown.
    if (in_attribute == SQL_ATTR_ASYNC_ENABLE && IsOn(in_value)) {
        const AttributeData* mode = connection->GetInfo(SQL_ASYNC_MODE);
        if (!mode || mode->GetUInt32Value() == SQL_AM_NONE)
            TALVIK_THROW(Refused(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "SetAsyncEnabNotSupported"));
    }
    // Each read-only id other than the row number is reported as an implementation descriptor
    // handle, so a read-only attribute of another kind would need its own branch here.
    if (info.IsReadOnlyAttribute(in_attribute)) {
        if (in_attribute == SQL_ATTR_ROW_NUMBER)
            TALVIK_THROW(Refused(Support::DIAG_INVALID_ATTR_OPT_IDENT, "CannotSetReadOnlyAttr"));
        TALVIK_THROW(Refused(Support::DIAG_INVALID_USE_OF_AUTO_ALLOC_DSCPTR, "CannotSetImpDescHandle"));
    }
    // Descriptor attributes of both kinds end here. Their values live in the descriptors or in the
    // statement's choice of descriptor, so nothing is stored in this object and no listener is
    // told.
    if (info.IsDescHeaderAttribute(in_attribute)) {
        SetDescHeaderAttr(in_attribute, in_value);
        return;
    }
    if (info.IsDescHandleAttribute(in_attribute)) {
        SetDescHandleAttr(in_attribute, in_value);
        return;
    }
    if (in_attribute == SQL_ATTR_ENABLE_AUTO_IPD) {
        const AttributeData* autoIpd =
            FindConnectionProperty(*connection->GetDSIConnection(), DSI::DSI_CONN_AUTO_IPD);
        if (!autoIpd)
            TALVIK_THROW(ODBCInternalException(talvik_wstring("ObtainCheckingConnAttrFailed")));
        // Switching off is accepted even when the data store lacks the feature, since that asks
        // for nothing it cannot do.
        if (autoIpd->GetUInt32Value() == 0 && IsOn(in_value))
            TALVIK_THROW(Refused(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "AutoPopIpdNotSupported"));
    }

    DSI::IStatement* dsiStatement = m_statement.GetDSIStatement();
    Support::AttributeType type;
    // The standard table is consulted first, so a custom property with the id of a standard
    // attribute does not change that attribute's type.
    if (info.IsStatementAttribute(in_attribute)) {
        type = info.GetAttributeType(in_attribute);
    } else if (dsiStatement->IsCustomProperty(in_attribute)) {
        type = dsiStatement->GetCustomPropertyType(in_attribute);
    } else {
        TALVIK_LOG_INFO(m_statement.GetLog(), FILE_NAME, NS, CLS, "SetAttribute",
                        "Invalid attribute: %d", static_cast<int>(in_attribute));
        TALVIK_THROW(InvalidAttrIdent(in_attribute));
    }

    AutoPtr<AttributeData> value(MakeNewAttrData(in_value, type, in_length));
    if (info.IsNonDSIAttribute(in_attribute)) {
        if (!IsValueSupported(in_attribute, value.Get())) {
            if (!IsValueSubstituted(in_attribute, value.Get()))
                TALVIK_THROW(Refused(Support::DIAG_INVALID_ATTR_VAL, "InvalidAttrVal"));
            // Nothing is stored and no listener is told: the value already in force remains, and
            // the warning is the application's only sign of it.
            m_warningListener->PostWarning(Support::DIAG_OPT_VAL_CHANGED, Support::ODBC_ERROR,
                                           talvik_wstring("OptAttrValChangedWarn"), -1, -1);
            return;
        }
        // Only 0 and 1 get here: ODBC refuses any other value of
        // SQL_ATTR_ASYNC_ENABLE (HY024 above), which so leaves the switch as
        // the last accepted value set it rather than turning it off.
        const bool asyncOn = in_attribute == SQL_ATTR_ASYNC_ENABLE && value->GetUIntNativeValue() == 1;
        // Detach gives the value away, which is why asyncOn was read beforehand. The statement's
        // switch is changed after the store accepted the value, so the two agree if StoreValue
        // throws.
        StoreValue(in_attribute, value.Detach());
        if (in_attribute == SQL_ATTR_ASYNC_ENABLE)
            m_statement.SetAsyncEnabled(asyncOn);
    } else {
        SetDataStoreAttribute(in_attribute, value.Detach());
    }
    // Listeners receive the application's raw arguments, even where the data store took a similar
    // value in their place.
    NotifyAttributeChanged(in_attribute, in_value, in_length);
}

void StatementAttributes::SetDataStoreAttribute(int32_t in_attribute, AttributeData* in_value)
{
    // Ownership of in_value is taken at once, so the refusals below free it when they throw.
    AutoPtr<AttributeData> value(in_value);
    DSI::IStatement* dsiStatement = m_statement.GetDSIStatement();
    DSI::DSIStmtPropertyKey key;
    if (!DSI::DSIStmtProperties::MapStmtAttrKeyToDSIStmtPropKey(in_attribute, key)) {
        dsiStatement->SetCustomProperty(in_attribute, value.Detach());
        return;
    }
    if (dsiStatement->IsValueSupported(key, value.Get())) {
        // The application's own value now holds; nothing is to be given back.
        const auto saved = m_savedAttributes.find(in_attribute);
        if (saved != m_savedAttributes.end()) {
            delete saved->second;
            m_savedAttributes.erase(saved);
            m_hasSavedAttributes.store(!m_savedAttributes.empty(), std::memory_order_release);
        }
    } else {
        if (!StatementAttributesInfo::s_instance.IsModifiableAttribute(in_attribute))
            TALVIK_THROW(Refused(Support::DIAG_INVALID_ATTR_VAL, "InvalidAttrVal"));
        // The data store proposes the nearest value it can work with; null means it has none, and
        // the request fails with nothing changed.
        AutoPtr<AttributeData> substitute(dsiStatement->GetNewSimilarValue(key, value.Get()));
        if (substitute.IsNull())
            TALVIK_THROW(Refused(Support::DIAG_INVALID_ATTR_VAL, "InvalidAttrVal"));
        value = std::move(substitute);
        // The value in force is cloned before SetProperty at the end replaces it. With 10 in
        // force, 50 requested and 30 offered, 10 is saved, 30 is set and a warning is posted;
        // RevertToSavedSettings later restores 10.
        AutoPtr<AttributeData> previous(dsiStatement->GetProperty(key)->Clone());
        AttributeData*& slot = m_savedAttributes[in_attribute];
        // A new map entry starts as null, and deleting null does nothing.
        delete slot;
        slot = previous.Detach();
        m_hasSavedAttributes.store(true, std::memory_order_release);
        m_warningListener->PostWarning(Support::DIAG_OPT_VAL_CHANGED, Support::ODBC_ERROR,
                                       talvik_wstring("OptAttrValChangedWarn"), -1, -1);
    }
    dsiStatement->SetProperty(key, value.Detach());
}

void StatementAttributes::RevertToSavedSettings()
{
    // The flag lets the common case, with nothing saved, return without taking the lock. For that
    // it has to be updated wherever the map gains or loses entries.
    if (!m_hasSavedAttributes.load(std::memory_order_acquire))
        return;
    Support::CriticalSectionLock lock(m_lock);
    DSI::IStatement* dsiStatement = m_statement.GetDSIStatement();
    while (!m_savedAttributes.empty()) {
        const auto entry = m_savedAttributes.begin();
        const int32_t attribute = entry->first;
        AttributeData* value = entry->second;
        // The entry leaves the map before the value is passed on. If SetProperty throws, the
        // destructor then cannot delete a pointer that was already handed over.
        m_savedAttributes.erase(entry);
        DSI::DSIStmtPropertyKey key;
        if (DSI::DSIStmtProperties::MapStmtAttrKeyToDSIStmtPropKey(attribute, key))
            dsiStatement->SetProperty(key, value);
        else
            delete value;
    }
    // Cleared only once the map is empty, and still under the lock. If a SetProperty above throws,
    // the flag stays true and a later call works through the remaining entries.
    m_hasSavedAttributes.store(false, std::memory_order_release);
}

bool StatementAttributes::IsCustomAttribute(int32_t in_attribute)
{
    Support::CriticalSectionLock lock(m_lock);
    return m_statement.GetDSIStatement()->IsCustomProperty(in_attribute);
}

Support::AttributeType StatementAttributes::GetCustomAttributeType(int32_t in_attribute)
{
    // Standard attributes are refused here too unless the data store also declares them as custom;
    // their types come from StatementAttributesInfo.
    if (!IsCustomAttribute(in_attribute))
        TALVIK_THROW(InvalidAttrIdent(in_attribute));
    return m_statement.GetDSIStatement()->GetCustomPropertyType(in_attribute);
}

}  // namespace ODBC
}  // namespace Talvik
