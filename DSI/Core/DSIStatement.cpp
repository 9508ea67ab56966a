#include "DSIStatement.h"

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

bool DSIStatement::GetLimits(DSIStmtPropertyKey in_key, bool& out_hasMax, uintptr_t& out_max,
                             bool& out_hasMin, uintptr_t& out_min, AttributeData*& out_maxValue,
                             AttributeData*& out_minValue)
{
    DSIStmtPropertyLimitKeys limits;
    if (!DSIStmtProperties::MapDSIStmtPropKeyToDSIStmtPropLimitations(in_key, limits))
        return false;
    out_maxValue = m_properties.Get(limits.first);
    out_minValue = m_properties.Get(limits.second);
    out_max = out_maxValue ? out_maxValue->GetUIntNativeValue() : 0;
    out_min = out_minValue ? out_minValue->GetUIntNativeValue() : 0;
    // A maximum of 0 means none.
    out_hasMax = out_maxValue && out_max != 0;
    out_hasMin = out_minValue != nullptr;
    return true;
}

AttributeData* DSIStatement::GetNewSimilarValue(DSIStmtPropertyKey in_key, AttributeData* in_value)
{
    if (m_properties.empty() || !in_value)
        return nullptr;
    bool hasMax = false;
    bool hasMin = false;
    uintptr_t max = 0;
    uintptr_t min = 0;
    AttributeData* maxValue = nullptr;
    AttributeData* minValue = nullptr;
    if (!GetLimits(in_key, hasMax, max, hasMin, min, maxValue, minValue))
        return nullptr;
    if (hasMax && hasMin && max == min)
        return nullptr;
    const uintptr_t value = in_value->GetUIntNativeValue();
    if (hasMax && value > max)
        return maxValue->Clone();
    if (hasMin && value < min)
        return minValue->Clone();
    return nullptr;
}

IConnection* DSIStatement::GetParentConnection()
{
    return m_parentConnection;
}

AttributeData* DSIStatement::GetProperty(DSIStmtPropertyKey in_key)
{
    AttributeData* value = m_properties.Get(in_key);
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
    if (!in_value)
        return false;
    const uintptr_t value = in_value->GetUIntNativeValue();
    if (in_key == DSI_STMT_RETRIEVE_DATA || in_key == DSI_STMT_NOSCAN)
        return value == 0 || value == 1;

    bool hasMax = false;
    bool hasMin = false;
    uintptr_t max = 0;
    uintptr_t min = 0;
    AttributeData* maxValue = nullptr;
    AttributeData* minValue = nullptr;
    if (!GetLimits(in_key, hasMax, max, hasMin, min, maxValue, minValue)) {
        TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR,
                                  talvik_wstring(L"DSIStmtPropLimitNotFound"), KeyParam(in_key)));
    }
    if (hasMax && hasMin && max == min)
        return value == max;
    if (hasMax && value > max)
        return false;
    if (hasMin && value < min)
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
    m_properties.TakeOwnership(in_key, in_value);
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
            m_properties.TakeOwnership(it->first, it->second->Clone());
    } catch (...) {
        ClearPropertyValues();
        throw;
    }
}

void DSIStatement::ClearPropertyValues()
{
    m_properties.DeleteClear();
}

}  // namespace DSI
}  // namespace Talvik
