#include "DSLogger.h"

#include <memory>

#include "DSFileLogger.h"
#include "DSIConnection.h"
#include "DSIDriver.h"
#include "DSProductHelper.h"
#include "FileHandler.h"
#include "Platform.h"
#include "TalvikSettingReader.h"

using Talvik::DSI::DSIConnection;
using Talvik::DSI::DSIConnSettingRequestMap;
using Talvik::DSI::DSIFileLogger;
using Talvik::Support::CriticalSectionLock;
using Talvik::Support::FileHandler;
using Talvik::Support::LogLevel;
using Talvik::Support::TalvikSettingReader;
using Talvik::Support::Variant;
using Talvik::Support::talvik_wstring;

namespace Talvik {
namespace DriverSupport {

DSFileLogger::~DSFileLogger() {}

namespace {

const Variant* Optional(const char* in_key, const DSIConnSettingRequestMap& in_settings)
{
    const Variant* value = nullptr;
    return DSIConnection::GetOptionalSetting(talvik_wstring(in_key), in_settings, &value) ? value
                                                                                         : nullptr;
}

}  // namespace

DSLogger::DSLogger(const talvik_wstring& in_logFileName)
    : DSILogger(), m_logFileName(in_logFileName), m_logPrefix(""), m_fileLogger(nullptr)
{
    m_logPrefix = DSI::DSIDriver::GetDriverLogPrefix();
    m_fileLogger = new DSFileLogger(m_logPrefix + m_logFileName);
}

DSLogger::~DSLogger() { delete m_fileLogger; }

void DSLogger::LogLine(LogLevel in_logLevel, const char* in_namespace, const char* in_className,
                       const char* in_functionName, const char* in_messageFormat, va_list in_args)
{
    // The caller has tested the level; an out-of-range one writes nothing.
    if (in_logLevel < Support::LOG_FATAL || in_logLevel > Support::LOG_TRACE)
        return;
    if (!IsInNamespace(GetLogNamespace(), in_namespace))
        return;
    CriticalSectionLock lock(m_criticalSection);
    m_fileLogger->LogLine(in_logLevel, in_namespace, in_className, in_functionName,
                          in_messageFormat, in_args);
}

void DSLogger::UpdateLoggingConfigs(const DSIConnSettingRequestMap& in_settings)
{
    const Variant* levelValue = Optional("LogLevel", in_settings);
    if (!levelValue)
        return;
    const LogLevel level = ConvertStringToLogLevel(levelValue->GetWStringValue());

    CriticalSectionLock lock(m_criticalSection);
    SetLogLevel(level);

    const Variant* usePrefix = Optional("UseLogPrefix", in_settings);
    if (usePrefix && usePrefix->GetBoolValue()) {
        if (m_logPrefix.GetLength() == 0 && Support::Platform::s_platform) {
            Support::Platform* platform = Support::Platform::s_platform;
            m_logPrefix = platform->GetCurrentUserName() + talvik_wstring("_") +
                          platform->GetDriverProcessId() + talvik_wstring("_");
        }
    } else {
        // Also clears a prefix that the driver-wide setting gave.
        m_logPrefix = talvik_wstring("");
    }

    const Variant* pathValue = Optional("LogPath", in_settings);
    std::string path = pathValue ? pathValue->GetStringValue() : std::string();
    if (path.empty())
        path = ".";
    if (path.back() != '/')
        path += "/";
    talvik_wstring filePath;
    filePath.SetFromUTF8(path);
    filePath += m_logPrefix;
    filePath += m_logFileName;

    const Variant* countValue = Optional("LogFileCount", in_settings);
    const uint32_t count = FileHandler::ConvertStringToMaxFileCount(
        countValue ? countValue->GetStringValue() : std::string(), DSI::DSI_DEFAULT_LOG_FILE_COUNT);
    const Variant* sizeValue = Optional("LogFileSize", in_settings);
    const uint32_t size = FileHandler::ConvertStringToMaxFileSize(
        sizeValue ? sizeValue->GetStringValue() : std::string(), DSI::DSI_DEFAULT_LOG_FILE_SIZE);

    // Made before the old one goes, so a failure keeps the old file logger.
    std::unique_ptr<DSFileLogger> next(
        new DSFileLogger(filePath, level, TalvikSettingReader::GetLogNamespace(), size, count));
    delete m_fileLogger;
    m_fileLogger = next.release();

    DSProductHelper::LogProductInfo(this);
}

void DSLogger::SetActivityId(const talvik_wstring&) {}

}  // namespace DriverSupport
}  // namespace Talvik
