#include "DSIDriver.h"

#include <cstdio>

#include "AttributeData.h"
#include "DMCharacteristics.h"
#include "DSIException.h"
#include "DSIFileLogger.h"
#include "DSIMessageSource.h"
#include "MemoryManager.h"
#include "NumberConverter.h"
#include "Platform.h"
#include "SingletonWrapperT.h"
#include "SupportException.h"
#include "TalvikAbort.h"
#include "TalvikSecurity.h"
#include "TalvikSettingReader.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DSI {

using Support::AttributeData;
using Support::CriticalSectionLock;
using Support::TalvikSettingReader;
using Support::talvik_wstring;

talvik_wstring DSIDriver::s_driverLogPrefix;
Support::CriticalSection DSIDriver::s_logCriticalSection;

namespace {

// Parses a whole decimal number; text that is not one gives in_fallback.
template <typename T>
T ParseOr(const std::string& in_text, T in_fallback)
{
    try {
        return Support::NumberConverter::ConvertStringToType<T>(in_text.c_str(), true);
    } catch (const Support::ErrorException&) {
        return in_fallback;
    }
}

Support::EncodingType AppCharEncoding()
{
    Support::EncodingType encoding = Support::ENC_INVALID;
    try {
        encoding = TalvikSettingReader::GetAppCharEncoding();
    } catch (const Support::StartupInitException&) {
        encoding = Support::ENC_INVALID;
    }
    if (encoding == Support::ENC_INVALID) {
        talvik_wstring::InitializeAppCharEncoding();
        encoding = talvik_wstring::s_appCharEncoding;
    }
    return encoding;
}

}  // namespace

DSIDriver::DSIDriver()
    : m_driverLog(nullptr),
      m_msgSource(new DSIMessageSource(true)),
      m_instanceId(0),
      m_isUnloading(false)
{
    SetDefaultPropertyValues();
}

DSIDriver::~DSIDriver()
{
    ClearPropertyValues();
    delete m_driverLog;
}

void DSIDriver::SetDefaultPropertyValues()
{
    SetProperty(DSI_DRIVER_ACTIVE_ENVIRONMENTS, AttributeData::MakeNewUInt16AttributeData(0));
    SetProperty(DSI_DRIVER_ALLOW_INCREASED_STMT_CONCURRENCY,
                AttributeData::MakeNewUInt32AttributeData(1));
    SetDefaultDriverVersion(10, 1, 23, 1193);
    SetProperty(DSI_DRIVER_DRIVER_NAME, AttributeData::MakeNewWStringAttributeData(
                                            talvik_wstring(std::string())));
    const bool underDataDirect =
        Support::SingletonWrapperT<Support::DMCharacteristics>::HasInstance() &&
        Support::SingletonWrapperT<Support::DMCharacteristics>::GetInstance()->GetDMName() ==
            Support::DDDM_NAME;
    SetProperty(DSI_DRIVER_DRIVER_ODBC_VER, AttributeData::MakeNewWStringAttributeData(
                                                talvik_wstring(underDataDirect ? "03.52" : "03.80")));
    SetProperty(DSI_DRIVER_XOPEN_CLI_YEAR,
                AttributeData::MakeNewWStringAttributeData(talvik_wstring("1995")));
    SetProperty(DSI_DRIVER_FILE_USAGE, AttributeData::MakeNewUInt16AttributeData(0));
    SetProperty(DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_FOR_LENGTH,
                AttributeData::MakeNewInt32AttributeData(65532));
    SetProperty(DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_CHUNK_SIZE,
                AttributeData::MakeNewInt32AttributeData(65532));
    SetProperty(DSI_DRIVER_MAXIMUM_PUSH_PARAM_DATA_CHUNK_SIZE,
                AttributeData::MakeNewInt32AttributeData(65532));
    SetProperty(DSI_DRIVER_NATIVE_SQL_ON_PREPARE, AttributeData::MakeNewInt32AttributeData(0));
    SetProperty(DSI_DRIVER_ODBC_INTERFACE_CONFORMANCE,
                AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_DRIVER_GETDATA_EXTENSIONS, AttributeData::MakeNewInt16AttributeData(1));
    SetProperty(DSI_DRIVER_STANDARD_CLI_CONFORMANCE, AttributeData::MakeNewUInt32AttributeData(2));
    SetProperty(DSI_DRIVER_NUMERIC_TO_STRING_KEEP_LEADING_ZERO,
                AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_DRIVER_NUMERIC_TO_STRING_TRUNCATE_ZERO,
                AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_DRIVER_PAD_INTERVAL_LEADING_FIELD, AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_DRIVER_KEEP_TIMESTAMP_ZERO_FRACTION,
                AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_DRIVER_KEEP_TIME_ZERO_FRACTION, AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_DRIVER_FILTER_CATALOG_RESULTS, AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_DRIVER_DESCRIBE_APPROX_NUMERIC_PRECISION,
                AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_DRIVER_DEFAULT_ENCODING_FOR_BINARY_CONVERSION,
                AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_DRIVER_ENCRYPT_SWAP_FILES, AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_DRIVER_UPDATE_SETTINGS_BEFORE_CONNECT,
                AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_DRIVER_AUTOCOMMIT_OFF_BEFORE_CONNECT,
                AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_DRIVER_EXECUTE_STATE_BY_RESULT, AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_DRIVER_ALLOW_TRANSLATION_ATTRIBUTES,
                AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_DRIVER_RESERVED_38, AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_DRIVER_USE_STDLIB_STRTOD, AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_DRIVER_STRING_DATA_ENCODING,
                AttributeData::MakeNewInt16AttributeData(static_cast<int16_t>(AppCharEncoding())));
    SetProperty(DSI_DRIVER_WIDE_STRING_DATA_ENCODING,
                AttributeData::MakeNewInt16AttributeData(Support::ENC_UTF_32LE));
    SetProperty(DSI_DRIVER_CONNECT_WITH_CREDENTIALS, AttributeData::MakeNewUInt32AttributeData(0));
    SetProperty(DSI_DRIVER_RESERVED_24, AttributeData::MakeNewWStringAttributeData(talvik_wstring()));
    SetProperty(DSI_DRIVER_ASYNC_DBC_FUNCTIONS, AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_DRIVER_ASYNC_MODE, AttributeData::MakeNewUInt32AttributeData(2));
    if (TalvikSettingReader::GetEncryptSwapFile() == "1")
        SetProperty(DSI_DRIVER_ENCRYPT_SWAP_FILES, AttributeData::MakeNewUInt32AttributeData(1));
    SetProperty(DSI_DRIVER_PREPARED_QUERY_LOG_LEVEL, AttributeData::MakeNewInt32AttributeData(4));
    SetMemoryManagerPropertyValues();
}

void DSIDriver::SetDefaultDriverVersion(int32_t in_major, int32_t in_minor, int32_t,
                                        int32_t in_build)
{
    char version[16];
    TALVIK_ASSERT(10 == snprintf(version, sizeof(version), "%02d.%02d.%04d", in_major, in_minor,
                                 in_build));
    SetProperty(DSI_DRIVER_DRIVER_VER, AttributeData::MakeNewWStringAttributeData(
                                           talvik_wstring(std::string(version))));
}

void DSIDriver::SetMemoryManagerPropertyValues()
{
    const std::string strategyText = TalvikSettingReader::GetMemoryStrategy();
    const uint16_t strategy = strategyText.empty() ? 0 : ParseOr<uint16_t>(strategyText, 0);
    SetProperty(DSI_DRIVER_MEMORY_MANAGER_STRATEGY,
                AttributeData::MakeNewUInt16AttributeData(
                    MemoryManager::IsValidMemoryStrategy(strategy) ? strategy : 2));

    const std::string limitText = TalvikSettingReader::GetMemoryLimit();
    uintptr_t limit = limitText.empty() ? 0 : ParseOr<uintptr_t>(limitText, 0);
    if (limit == 0)
        limit = 1024;
    SetProperty(DSI_DRIVER_MEMORY_MANAGER_MEMORY_LIMIT,
                AttributeData::MakeNewUIntNativeAttributeData(limit));

    const std::string percentText = TalvikSettingReader::GetMemoryThresholdPercent();
    uint16_t percent = percentText.empty() ? 80 : ParseOr<uint16_t>(percentText, 80);
    if (percent > 100)
        percent = 80;
    SetProperty(DSI_DRIVER_MEMORY_MANAGER_THRESHOLD_PERCENT,
                AttributeData::MakeNewUInt16AttributeData(percent));

    const std::string swapText = TalvikSettingReader::GetSwapDiskLimit();
    SetProperty(DSI_DRIVER_MEMORY_MANAGER_SWAP_DISK_LIMIT,
                AttributeData::MakeNewUIntNativeAttributeData(
                    swapText.empty() ? 0 : ParseOr<uintptr_t>(swapText, 0)));
}

void DSIDriver::ClearPropertyValues()
{
    for (auto& entry : m_properties)
        delete entry.second;
    m_properties.clear();
}

void DSIDriver::SetProperty(DSIDriverPropertyKey in_key, AttributeData* in_value)
{
    Support::AutoPtr<AttributeData> value(in_value);
    AttributeData*& slot = m_properties[in_key];
    AttributeData* old = slot;
    slot = value.Detach();
    delete old;
}

AttributeData* DSIDriver::GetProperty(DSIDriverPropertyKey in_key)
{
    const auto found = m_properties.find(in_key);
    if (found == m_properties.end()) {
        ParamVector params;
        params.push_back(Support::NumberConverter::ConvertInt32ToWString(in_key));
        TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring("DSIDriverPropNotFound"),
                                  params));
    }
    return found->second;
}

Support::SharedPtr<Support::IMessageSource> DSIDriver::GetMessageSource()
{
    return Support::SharedPtr<Support::IMessageSource>(m_msgSource.Get());
}

void DSIDriver::SetInstanceID(uint32_t in_instanceId)
{
    m_instanceId = in_instanceId;
    SetDriverLocation();
}

void DSIDriver::SetDriverLocation() { m_driverLocation = Support::DirectoryUtil::GetDirectoryPath(); }

Support::ILogger* DSIDriver::GetDriverLog()
{
    CriticalSectionLock lock(m_logLock);
    if (!m_driverLog)
        m_driverLog = new DSIFileLogger(GetDriverLogPrefix() + talvik_wstring("driver.log"));
    return m_driverLog;
}

Support::ICredentialFactory* DSIDriver::CreateCredentialFactory()
{
    return Support::SingletonWrapperT<Support::TalvikSecurity>::GetInstance()
        ->CreateCredentialFactory(GetDriverLog());
}

talvik_wstring DSIDriver::GetDriverLogPrefix()
{
    CriticalSectionLock lock(s_logCriticalSection);
    if (TalvikSettingReader::GetUseLogPrefix() && s_driverLogPrefix.GetLength() == 0) {
        Support::Platform* platform = Support::Platform::s_platform;
        TALVIK_ASSERT(platform);
        s_driverLogPrefix = platform->GetCurrentUserName() + talvik_wstring("_") +
                            platform->GetDriverProcessId() + talvik_wstring("_");
    }
    return s_driverLogPrefix;
}

void DSIDriver::SetDriverLogPrefix(const talvik_wstring& in_prefix)
{
    CriticalSectionLock lock(s_logCriticalSection);
    s_driverLogPrefix = in_prefix;
}

}  // namespace DSI
}  // namespace Talvik
