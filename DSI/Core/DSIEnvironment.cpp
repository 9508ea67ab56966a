#include "DSIEnvironment.h"

#include "AttributeData.h"
#include "AutoPtr.h"
#include "DSIException.h"
#include "IDriver.h"
#include "IMessageSource.h"
#include "NumberConverter.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DSI {

using Support::AttributeData;
using Support::CriticalSectionLock;
using Support::talvik_wstring;

DSIEnvironment::DSIEnvironment(IDriver* in_driver)
    : m_warningListener(nullptr), m_driver(in_driver)
{
    SetDefaultPropertyValues();
}

DSIEnvironment::~DSIEnvironment()
{
    for (auto& entry : m_properties)
        delete entry.second;
    m_properties.clear();
}

void DSIEnvironment::SetDefaultPropertyValues()
{
    SetProperty(DSI_ENV_OUTPUT_NTS, AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_ENV_MAX_DRIVER_CONNECTIONS, AttributeData::MakeNewUInt16AttributeData(0));
    SetProperty(DSI_ENV_ODBC_VERSION, AttributeData::MakeNewInt32AttributeData(3));
    SetProperty(DSI_ENV_APPLICATION_KEY,
                AttributeData::MakeNewWStringAttributeData(talvik_wstring(std::string())));
    SetProperty(DSI_ENV_PRIVATE_DRIVER_LOCATION,
                AttributeData::MakeNewWStringAttributeData(talvik_wstring(std::string())));
}

Support::SharedPtr<Support::IMessageSource> DSIEnvironment::GetMessageSource()
{
    return m_driver->GetMessageSource();
}

IConnection* DSIEnvironment::CreateConnection(Support::ICredentials*)
{
    TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring("FuncNotSupported")));
}

Support::ILogger* DSIEnvironment::GetLog() { return m_driver->GetDriverLog(); }

AttributeData* DSIEnvironment::GetProperty(DSIEnvPropertyKey in_key)
{
    CriticalSectionLock lock(m_propertyLock);
    const auto found = m_properties.find(in_key);
    if (found == m_properties.end()) {
        ParamVector params;
        params.push_back(Support::NumberConverter::ConvertInt32ToWString(in_key));
        TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring("DSIEnvPropNotFound"),
                                  params));
    }
    return found->second;
}

void DSIEnvironment::SetProperty(DSIEnvPropertyKey in_key, AttributeData* in_value)
{
    Support::AutoPtr<AttributeData> value(in_value);
    Support::AutoPtr<AttributeData> old;
    {
        CriticalSectionLock lock(m_propertyLock);
        const auto found = m_properties.find(in_key);
        if (found == m_properties.end()) {
            m_properties[in_key] = value.Get();
            value.Detach();
            return;
        }
        if (in_key == DSI_ENV_OUTPUT_NTS) {
            if (value->GetInt32Value() == 0)
                TALVIK_THROW(Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD,
                                                     Support::DSI_ERROR,
                                                     talvik_wstring("EnvAttrOutputNtsNotSupported"),
                                                     -1, -1));
            return;
        }
        old.Attach(found->second);
        found->second = value.Detach();
    }
}

}  // namespace DSI
}  // namespace Talvik
