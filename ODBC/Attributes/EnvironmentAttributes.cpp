/*
 * Keeps one environment's attributes and holds back all but the ODBC version until that version
 * has been set. Construction fills in defaults and the table of settable types; a later set checks
 * the id and value, passes the value to the data-store environment or to the base store, and then
 * tells the listeners. Reads choose between the same two places by the same key mapping. The
 * public getters and the setter take the store's lock, and the private lookup relies on that.
 */
#include "EnvironmentAttributes.h"

#include <sql.h>
#include <sqlext.h>

#include "AttributeData.h"
#include "DSIEnvProperties.h"
#include "DiagManager.h"
#include "Environment.h"
#include "ErrorException.h"
#include "IEnvironment.h"
#include "ILogger.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

using Support::AttributeData;

namespace {

const char* const FILE_NAME = "Attributes/EnvironmentAttributes.cpp";
const int32_t SQL_ATTR_DRIVER_UNICODE_TYPE_ID = 1065;

// The driver's Unicode type follows the driver manager's wide encoding.
uint32_t UnicodeTypeForEncoding(Support::EncodingType in_encoding)
{
    // Byte order makes no difference: ENC_UTF_16LE and ENC_UTF_16BE both give 1. An encoding
    // without a case gives 0.
    switch (in_encoding) {
    case Support::ENC_UTF_8:
        return 2;
    case Support::ENC_UTF_16LE:
    case Support::ENC_UTF_16BE:
        return 1;
    case Support::ENC_UTF_32LE:
    case Support::ENC_UTF_32BE:
        return 3;
    default:
        return 0;
    }
}

// A row here does not make an attribute settable. SetAttribute goes by m_attrTypes, so 203 has a
// name but is refused.
const std::map<int32_t, const char*> s_envAttrStrings = {
    {0, "SQL_MAX_DRIVER_CONNECTIONS"},
    {SQL_ATTR_ODBC_VERSION, "SQL_ATTR_ODBC_VERSION"},
    {SQL_ATTR_CONNECTION_POOLING, "SQL_ATTR_CONNECTION_POOLING"},
    {SQL_ATTR_CP_MATCH, "SQL_ATTR_CP_MATCH"},
    {203, "SQL_ATTR_APPLICATION_KEY"},
    {204, "SQL_ATTR_PRIVATE_DRIVER_LOCATION"},
    {SQL_ATTR_OUTPUT_NTS, "SQL_ATTR_OUTPUT_NTS"},
};

}  // namespace

// The base class takes the diagnostics before the body runs, so in_environment must be non-null
// and already able to return its DiagManager.
EnvironmentAttributes::EnvironmentAttributes(Environment* in_environment)
    : Attributes(&in_environment->GetDiagManager()),
      m_environment(in_environment),
      m_isODBCVersionSet(false)
{
    Initialize();
}

// A value without a type row can be read but not set: for SQL_ATTR_DRIVER_UNICODE_TYPE_ID
// SetAttribute throws CannotFindAttrType. A type row without a value, as with SQL_ATTR_OUTPUT_NTS,
// can be set but has nothing in the base store until then.
void EnvironmentAttributes::Initialize()
{
    StoreValue(SQL_ATTR_CONNECTION_POOLING, AttributeData::MakeNewUInt32AttributeData(0));
    StoreValue(SQL_ATTR_CP_MATCH, AttributeData::MakeNewUInt32AttributeData(0));
    StoreValue(SQL_ATTR_DRIVER_UNICODE_TYPE_ID,
               AttributeData::MakeNewUInt32AttributeData(
                   UnicodeTypeForEncoding(Support::talvik_wstring::s_driverManagerEncoding)));
    m_attrTypes[SQL_ATTR_ODBC_VERSION] = Support::ATTR_INT32;
    m_attrTypes[SQL_ATTR_OUTPUT_NTS] = Support::ATTR_INT32;
    m_attrTypes[SQL_ATTR_CONNECTION_POOLING] = Support::ATTR_UINT32;
    m_attrTypes[SQL_ATTR_CP_MATCH] = Support::ATTR_UINT32;
}

EnvironmentAttributes::~EnvironmentAttributes() {}

const char* EnvironmentAttributes::GetAttributeName(int32_t in_attribute)
{
    const auto found = s_envAttrStrings.find(in_attribute);
    return found == s_envAttrStrings.end() ? "Unknown Attribute" : found->second;
}

void EnvironmentAttributes::CheckFunctionSequenceError() const
{
    if (!m_isODBCVersionSet)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                                             Support::talvik_wstring("FuncSeqErr"), -1, -1));
}

AttributeData* EnvironmentAttributes::GetAttributeData(int32_t in_attribute)
{
    // The version itself is exempt, so asking for it when no value exists gives NoDataException,
    // not a sequence error.
    if (in_attribute != SQL_ATTR_ODBC_VERSION)
        CheckFunctionSequenceError();
    DSI::DSIEnvPropertyKey key;
    AttributeData* value = nullptr;
    if (DSI::DSIEnvProperties::GetInstance().MapEnvAttrKeyToDSIEnvPropKey(in_attribute, key))
        value = m_environment->GetDSIEnvironment()->GetProperty(key);
    else
        value = FindValue(in_attribute);
    if (!value)
        TALVIK_THROW(NoDataException(Support::talvik_wstring("AttrValNotFound")));
    return value;
}

AttributeData* EnvironmentAttributes::GetAttribute(int32_t in_attribute)
{
    Support::CriticalSectionLock lock(m_lock);
    return GetAttributeData(in_attribute);
}

void EnvironmentAttributes::GetAttribute(int32_t in_attribute, SQLPOINTER out_value,
                                         SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    Support::CriticalSectionLock lock(m_lock);
    // The copy to the caller's buffer is made under the lock, so another thread's SetAttribute
    // cannot replace the value halfway through.
    ExtractAttrData(&m_environment->GetDiagManager(), *GetAttributeData(in_attribute),
                    in_bufferLength, out_value, out_length);
}

void EnvironmentAttributes::SetAttribute(int32_t in_attribute, SQLPOINTER in_value,
                                         SQLINTEGER in_length)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_environment->GetLog(), FILE_NAME, "Talvik::ODBC",
                                 "EnvironmentAttributes", "SetAttribute");
    Support::CriticalSectionLock lock(m_lock);
    if (in_attribute != SQL_ATTR_ODBC_VERSION)
        CheckFunctionSequenceError();
    const auto type = m_attrTypes.find(in_attribute);
    if (type == m_attrTypes.end())
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("CannotFindAttrType")));

    // ODBC's rule: a failed call leaves the attribute as it was. So the version
    // is checked before the data-store environment takes it, and after a
    // refusal SQLGetEnvAttr answers the version still in force, the one the
    // diagnostics use.
    const uint32_t version = Support::VoidPtrConverter::GetUInt32FromVoidPtr(in_value);
    if (in_attribute == SQL_ATTR_ODBC_VERSION && version != SQL_OV_ODBC2 &&
        version != SQL_OV_ODBC3 && version != SQL_OV_ODBC3_80)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_ATTR_VAL, Support::ODBC_ERROR,
                                             Support::talvik_wstring("InvalidAttrVal"), -1, -1));

    Support::AutoPtr<AttributeData> value(MakeNewAttrData(in_value, type->second, in_length));
    DSI::DSIEnvPropertyKey key;
    // Detach hands the value to whichever side keeps it. If an earlier step throws, the AutoPtr
    // still frees it.
    if (DSI::DSIEnvProperties::GetInstance().MapEnvAttrKeyToDSIEnvPropKey(in_attribute, key))
        m_environment->GetDSIEnvironment()->SetProperty(key, value.Detach());
    else
        StoreValue(in_attribute, value.Detach());

    // The diagnostics and the flag follow only after the value was taken. If SetProperty or
    // StoreValue throws on the first attempt, the flag stays false and the other attributes stay
    // closed.
    if (in_attribute == SQL_ATTR_ODBC_VERSION) {
        TALVIK_LOG_INFO(m_environment->GetLog(), FILE_NAME, "Talvik::ODBC", "EnvironmentAttributes",
                        "SetAttribute", "Setting ODBC version to: %u", version);
        m_environment->GetDiagManager().SetODBCVersion(version);
        m_isODBCVersionSet = true;
    }
    NotifyAttributeChanged(in_attribute, in_value, in_length);
}

// Treats a change reported by another store like a call from the application: the same checks
// apply, it can throw, and this store's own listeners are told in turn.
void EnvironmentAttributes::AttributeChanged(int32_t in_attribute, void* in_value,
                                             int32_t in_length)
{
    SetAttribute(in_attribute, in_value, in_length);
}

}  // namespace ODBC
}  // namespace Talvik
