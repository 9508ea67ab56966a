#include "DSIDriver.h"

#include <algorithm>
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
#include "TypedDataWrapper/UtilityFactory.h"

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
T ParseOr(T (*in_parse)(const std::string&, bool), const std::string& in_text, T in_fallback)
{
    try {
        return in_parse(in_text, true);
    } catch (const Support::ErrorException&) {
        return in_fallback;
    }
}

uint16_t ParseUInt16Or(const std::string& in_text, uint16_t in_fallback)
{
    return ParseOr<unsigned short>(&Support::NumberConverter::ConvertStringToUInt16, in_text,
                                   in_fallback);
}

// The number parser's native unsigned form reads 32 bits on every build; a
// count of MiB past 2^32 - 1 is no machine's memory and falls back like any
// other text the parser refuses, while the property stays pointer-sized.
uintptr_t ParseUIntNativeOr(const std::string& in_text, uintptr_t in_fallback)
{
    return ParseOr<unsigned int>(&Support::NumberConverter::ConvertStringToUIntNative, in_text,
                                 static_cast<unsigned int>(in_fallback));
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
    if (10 != snprintf(version, sizeof(version), "%02d.%02d.%04d", in_major, in_minor, in_build))
        TALVIK_ABORT("Assertion Failed: %s",
                     "10 == Talvik::Support::talvik_sprintf(version, sizeof(version), "
                     "\"%02d.%02d.%04d\", in_major, in_minor, in_build)");
    SetProperty(DSI_DRIVER_DRIVER_VER, AttributeData::MakeNewWStringAttributeData(
                                           talvik_wstring(std::string(version))));
}

void DSIDriver::SetMemoryManagerPropertyValues()
{
    const std::string strategyText = TalvikSettingReader::GetMemoryStrategy();
    const uint16_t strategy = strategyText.empty() ? 0 : ParseUInt16Or(strategyText, 0);
    SetProperty(DSI_DRIVER_MEMORY_MANAGER_STRATEGY,
                AttributeData::MakeNewUInt16AttributeData(
                    MemoryManager::IsValidMemoryStrategy(strategy) ? strategy : 2));

    const std::string limitText = TalvikSettingReader::GetMemoryLimit();
    uintptr_t limit = limitText.empty() ? 0 : ParseUIntNativeOr(limitText, 0);
    if (limit == 0)
        limit = 1024;
    SetProperty(DSI_DRIVER_MEMORY_MANAGER_MEMORY_LIMIT,
                AttributeData::MakeNewUIntNativeAttributeData(limit));

    const std::string percentText = TalvikSettingReader::GetMemoryThresholdPercent();
    uint16_t percent = percentText.empty() ? 80 : ParseUInt16Or(percentText, 80);
    if (percent > 100)
        percent = 80;
    SetProperty(DSI_DRIVER_MEMORY_MANAGER_THRESHOLD_PERCENT,
                AttributeData::MakeNewUInt16AttributeData(percent));

    const std::string swapText = TalvikSettingReader::GetSwapDiskLimit();
    SetProperty(DSI_DRIVER_MEMORY_MANAGER_SWAP_DISK_LIMIT,
                AttributeData::MakeNewUIntNativeAttributeData(
                    swapText.empty() ? 0 : ParseUIntNativeOr(swapText, 0)));
}

void DSIDriver::ClearPropertyValues()
{
    for (auto& entry : m_properties)
        delete entry.second;
    m_properties.clear();
    std::fill(m_hotValues, m_hotValues + HOT_KEY_COUNT, nullptr);
    std::fill(m_hasHotValue, m_hasHotValue + HOT_KEY_COUNT, false);
}

void DSIDriver::SetProperty(DSIDriverPropertyKey in_key, AttributeData* in_value)
{
    Support::AutoPtr<AttributeData> value(in_value);
    AttributeData*& slot = m_properties[in_key];
    AttributeData* old = slot;
    slot = value.Detach();
    if (in_key >= 0 && in_key < HOT_KEY_COUNT) {
        m_hotValues[in_key] = slot;
        m_hasHotValue[in_key] = true;
    }
    delete old;
}

AttributeData* DSIDriver::GetProperty(DSIDriverPropertyKey in_key)
{
    if (in_key >= 0 && in_key < HOT_KEY_COUNT && m_hasHotValue[in_key])
        return m_hotValues[in_key];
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
        m_driverLog.reset(new DSIFileLogger(GetDriverLogPrefix() + talvik_wstring("driver.log")));
    return m_driverLog.get();
}

Support::ICredentialFactory* DSIDriver::CreateCredentialFactory()
{
    return Support::SingletonWrapperT<Support::TalvikSecurity>::GetInstance()
        ->CreateCredentialFactory(GetDriverLog());
}

Support::UtilityFactory* DSIDriver::CreateUtilityFactory()
{
    return new Support::UtilityFactory();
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
