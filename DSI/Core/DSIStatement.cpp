#include "DSIStatement.h"

#include <algorithm>

#include "AttributeData.h"
#include "DSIException.h"
#include "DSIStmtProperties.h"
#include "IConnection.h"
#include "IMessageSource.h"
#include "NumberConverter.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DSI {

using Support::AttributeData;
using Support::talvik_wstring;

namespace {

ParamVector KeyParam(int32_t in_key)
{
    return ParamVector(1, Support::NumberConverter::ConvertInt32ToWString(in_key));
}

}  // namespace

DSIStatement::DSIStatement(IConnection* in_parentConnection, bool in_setDefaultProperties)
    : m_warningListener(nullptr), m_parentConnection(in_parentConnection)
{
    if (!m_parentConnection)
        TALVIK_ABORT("Assertion Failed: %s", "in_parentConnection");
    if (in_setDefaultProperties)
        SetDefaultPropertyValuesAndLimitations();
}

DSIStatement::~DSIStatement()
{
    ClearPropertyValues();
}

Support::SharedPtr<Support::IMessageSource> DSIStatement::GetMessageSource()
{
    return m_parentConnection->GetMessageSource();
}

Support::IWarningListener* DSIStatement::GetWarningListener()
{
    return m_warningListener;
}

void DSIStatement::RegisterWarningListener(Support::IWarningListener* in_listener)
{
    m_warningListener = in_listener;
}

void DSIStatement::ClonePropertyMap(DSIStmtPropertyMap& out_properties)
{
    out_properties.DeleteClear();
    for (DSIStmtPropertyMap::const_iterator it = m_properties.begin(); it != m_properties.end(); ++it)
        out_properties.TakeOwnership(it->first, it->second->Clone());
}

AttributeData* DSIStatement::GetCustomProperty(int32_t in_key)
{
    TALVIK_THROW(DSIException(Support::DIAG_INVALID_ATTR_OPT_IDENT,
                              talvik_wstring(L"CustomPropNotFound"), KeyParam(in_key)));
}

Support::AttributeType DSIStatement::GetCustomPropertyType(int32_t in_key)
{
    return GetCustomProperty(in_key)->GetType();
}

Support::ILogger* DSIStatement::GetLog()
{
    return m_parentConnection->GetLog();
}

bool DSIStatement::GetLimits(DSIStmtPropertyKey in_key, Limits& out_limits)
{
    DSIStmtPropertyLimitKeys keys;
    if (!DSIStmtProperties::MapDSIStmtPropKeyToDSIStmtPropLimitations(in_key, keys))
        return false;
    out_limits.m_maxValue = m_properties.Get(keys.first);
    out_limits.m_minValue = m_properties.Get(keys.second);
    out_limits.m_max = out_limits.m_maxValue ? out_limits.m_maxValue->GetUIntNativeValue() : 0;
    out_limits.m_min = out_limits.m_minValue ? out_limits.m_minValue->GetUIntNativeValue() : 0;
    return true;
}

AttributeData* DSIStatement::GetNewSimilarValue(DSIStmtPropertyKey in_key, AttributeData* in_value)
{
    Limits limits;
    // A null value has no number to compare: no proposal, as for no limits.
    if (m_properties.empty() || !in_value || !GetLimits(in_key, limits) || limits.AreEqual())
        return nullptr;
    const uintptr_t value = in_value->GetUIntNativeValue();
    if (limits.HasMax() && value > limits.m_max)
        return limits.m_maxValue->Clone();
    if (limits.HasMin() && value < limits.m_min)
        return limits.m_minValue->Clone();
    return nullptr;
}

IConnection* DSIStatement::GetParentConnection()
{
    return m_parentConnection;
}

AttributeData* DSIStatement::GetProperty(DSIStmtPropertyKey in_key)
{
    AttributeData* value = static_cast<unsigned>(in_key) < HOT_KEY_COUNT ? m_hotValues[in_key]
                                                                         : m_properties.Get(in_key);
    if (!value) {
        TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR,
                                  talvik_wstring(L"DSIStmtPropNotFound"), KeyParam(in_key)));
    }
    return value;
}

bool DSIStatement::IsCustomProperty(int32_t)
{
    return false;
}

bool DSIStatement::IsValueSupported(DSIStmtPropertyKey in_key, AttributeData* in_value)
{
    // A null value has no number to read: refused rather than dereferenced.
    if (!in_value)
        return false;
    const uintptr_t value = in_value->GetUIntNativeValue();
    if (in_key == DSI_STMT_RETRIEVE_DATA || in_key == DSI_STMT_NOSCAN)
        return value == 0 || value == 1;

    Limits limits;
    if (!GetLimits(in_key, limits)) {
        TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR,
                                  talvik_wstring(L"DSIStmtPropLimitNotFound"), KeyParam(in_key)));
    }
    if (limits.AreEqual())
        return value == limits.m_max;
    if (limits.HasMax() && value > limits.m_max)
        return false;
    if (limits.HasMin() && value < limits.m_min)
        return false;
    return true;
}

void DSIStatement::NotifyCursorNameChange(const talvik_wstring&)
{
}

void DSIStatement::SetCustomProperty(int32_t in_key, AttributeData* in_value)
{
    delete in_value;
    TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring(L"CustomPropNotFound"),
                              KeyParam(in_key)));
}

void DSIStatement::SetProperty(DSIStmtPropertyKey in_key, AttributeData* in_value)
{
    StoreProperty(in_key, in_value);
}

void DSIStatement::StoreProperty(DSIStmtPropertyKey in_key, AttributeData* in_value)
{
    m_properties.TakeOwnership(in_key, in_value);
    if (static_cast<unsigned>(in_key) < HOT_KEY_COUNT)
        m_hotValues[in_key] = in_value;
}

void DSIStatement::OnCancel()
{
}

void DSIStatement::ClearCancel()
{
}

void DSIStatement::SetDefaultPropertyValuesAndLimitations()
{
    try {
        const Support::AutoValueMap<DSIStmtPropertyKey, AttributeData>& defaults =
            DSIStmtProperties::GetDefaultStatementProperties();
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            StoreProperty(it->first, it->second->Clone());
    } catch (...) {
        ClearPropertyValues();
        throw;
    }
}

void DSIStatement::ClearPropertyValues()
{
    m_properties.DeleteClear();
    std::fill(m_hotValues, m_hotValues + HOT_KEY_COUNT, nullptr);
}

}  // namespace DSI
}  // namespace Talvik
